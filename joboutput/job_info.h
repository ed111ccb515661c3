// The job-information block ("@PJL COMMENT QVJOBINFO" lines): its writer record, the paged array of page
// records and the block writer, resumable at any buffer capacity.
#pragma once

#include <cstddef>

#include "win/types.h"

// Page record of one physical page.
struct JobInfoPage {
  LONG colourMode;   // 0 unknown, 1 colour, 2 monochrome, 3 empty page
  LONG colourCount;
  DWORD inputTray;
  LONG duplex;       // 0 simplex, 1 duplex, 2 tumble
  LONG orientation;  // 0 unknown, 1 portrait, 2 landscape, 3 reverse portrait, 4 reverse landscape
  DWORD position;
  char paperSize[16];  // ASCII, terminated
};
static_assert(sizeof(JobInfoPage) == 40);
static_assert(offsetof(JobInfoPage, paperSize) == 24);

// A table of blocks of elements, each block at most kPagedBlockBytes; elements are zero-filled.
constexpr DWORD kPagedBlockBytes = 64000;
struct PagedArray {
  BYTE** blocks;
  DWORD blockCount;      // blocks in use
  DWORD blocksAllocated; // slots of the table
  DWORD count;           // elements
  DWORD current;         // 1-based, 0 = none
  DWORD currentBlock;
  DWORD currentIndex;
  DWORD elementSize;
  DWORD perBlock;
  DWORD growth;          // elements added when the array is full
  DWORD lastBlockElements;  // elements the last block can hold
};

// New array with room for `capacity` elements; null when out of memory or for an element size of 0 or above
// one block.
PagedArray* pga_Create(DWORD capacity, DWORD elementSize, DWORD growth);
void pga_Free(PagedArray* array);
DWORD pga_Count(const PagedArray* array);
DWORD pga_Position(const PagedArray* array);
// The current element, or null when there is none.
void* pga_Current(const PagedArray* array);
// Copies the current element; 1, or 0 when there is none.
int pga_CopyCurrent(const PagedArray* array, void* out);
// Makes element n (1-based) current; 0 (nothing changed) when n is 0 or beyond the count.
int pga_Seek(PagedArray* array, DWORD n);
// Appends a zero-filled element (growing by the growth step) and makes it current; its pointer, or null.
void* pga_Append(PagedArray* array);

// Items 1-26 and page fields 27-33.
constexpr int JINF_ITEM_VERSION = 1;
constexpr int JINF_ITEM_BEGIN = 2;
constexpr int JINF_ITEM_PDLTYPE = 3;
constexpr int JINF_ITEM_JOBTYPE = 4;
constexpr int JINF_ITEM_STOREDJOBTYPE = 5;
constexpr int JINF_ITEM_JOBCOPIES = 6;
constexpr int JINF_ITEM_PAGECOPIES = 7;
constexpr int JINF_ITEM_DUPLEX = 8;
constexpr int JINF_ITEM_NUP = 9;
constexpr int JINF_ITEM_POSTER = 10;
constexpr int JINF_ITEM_BOOKLET = 11;
constexpr int JINF_ITEM_OUTTRAY = 12;
constexpr int JINF_ITEM_PAGEORDER = 13;
constexpr int JINF_ITEM_STAPLE = 14;
constexpr int JINF_ITEM_PUNCH = 15;
constexpr int JINF_ITEM_FOLD = 16;
constexpr int JINF_ITEM_SLIPSHEET = 17;
constexpr int JINF_ITEM_TONERSAVE = 18;
constexpr int JINF_ITEM_PHYSICALPAGES = 19;
constexpr int JINF_ITEM_LOGICALPAGES = 20;
constexpr int JINF_ITEM_ESTIMATEDSHEETS = 21;
constexpr int JINF_ITEM_PASSTHROUGH = 22;
constexpr int JINF_ITEM_PAGEINFOBEGIN = 23;
constexpr int JINF_ITEM_PAGEINFO = 24;
constexpr int JINF_ITEM_PAGEINFOEND = 25;
constexpr int JINF_ITEM_END = 26;
constexpr int JINF_FIELD_SIZE = 27;
constexpr int JINF_FIELD_MODE = 28;
constexpr int JINF_FIELD_COLORS = 29;
constexpr int JINF_FIELD_INTRAY = 30;
constexpr int JINF_FIELD_DUPLEX = 31;
constexpr int JINF_FIELD_ORIENTATION = 32;
constexpr int JINF_FIELD_POS = 33;
constexpr int JINF_SWITCHES = 33;

constexpr WORD JINF_STATUS_INCOMPLETE = 0x1;
constexpr int JINF_PDL_VERSION_CHARS = 64;
constexpr LONG JINF_ERR_NO_ROOM = -1;  // no buffer, or a line longer than the whole capacity

struct JobInfoWriter {
  PagedArray* pages;
  LONG pdlIndex;
  char pdlVersion[JINF_PDL_VERSION_CHARS + 1];
  LONG jobType, storedJobType, jobCopies, pageCopies, duplexType, nup, poster;
  LONG bookletType, bookletThreshold, outputTray, binNumber, pageOrder, staple;
  LONG punchHoles, punchPosition, fold, slipSheet, tonerSave;
  DWORD logicalPages, physicalPages, estimatedSheets;
  LONG passThrough;
  char lineEnd[2];
  DWORD lineEndLength;
  LONG switches[JINF_SWITCHES + 1];  // index 1-33
  DWORD pageCursor;
  DWORD pageCount;
  LONG resume;  // 0: block not started
  WORD status;
};

JobInfoWriter* jinf_Create(DWORD pageCapacity, DWORD growth);
void jinf_Destroy(JobInfoWriter* writer);
void jinf_SetPdlType(JobInfoWriter* writer, LONG pdlIndex, const char* version);
void jinf_SetJobType(JobInfoWriter* writer, LONG jobType);
void jinf_SetLineEnd(JobInfoWriter* writer, int crlf);
// Stores the value of an item (for items with two values, the second) and switches the item on; items of
// the page fields (27-33) are switched on only. 1, or 0 for an item without a value of its own.
int jinf_SetItem(JobInfoWriter* writer, int item, LONG value, LONG second);
// Appends a page record; 1, or 0 when memory runs out.
int jinf_AddPage(JobInfoWriter* writer, const JobInfoPage* page);

// Writes the switched-on items from where the last call stopped; lines are never split. *more is 1 when a
// line did not fit (call again with a fresh buffer), *status the status flags. The bytes written (no
// terminator), or JINF_ERR_NO_ROOM when there is no buffer or the next line is longer than the capacity.
[[nodiscard]] LONG jinf_WriteBlock(JobInfoWriter* writer, char* out, DWORD capacity, DWORD* more, WORD* status);
