// Work files (temporary files with a tracked position and size and a retry box for failed writes), the
// registry of temporary files that lets the next job remove what an aborted one left, the chain of typed
// records inside a work file, and the growable array of the page-store indexes.
#pragma once

#include <cstddef>

#include "render/pipeline/file_primitives.h"
#include "win/types.h"

// ---- Work file ----------------------------------------------------------------------------------------------

struct WorkFile {
  HMODULE resourceModule;              // source of the retry-box texts; may be null
  HANDLE handle;                       // INVALID_HANDLE_VALUE when closed
  WCHAR name[UTIL_TEMP_PATH_CHARS];    // full path; empty when none
  DWORD size;                          // highest offset written (the logical length)
  DWORD position;                      // current offset
  LONG usable;                         // 1 after a create; 0 before, and after a cancelled write
};

// With cleanUp first removes leftovers of earlier jobs (out_RemoveLeftoverTempFiles); then resets the record
// and stores the module. 0 (-1 for a null record).
int out_InitWorkFile(WorkFile* file, int cleanUp, HMODULE resourceModule);
// Deletes a previous file, makes a temporary name, creates the file (read/write, no sharing) and registers
// it. 0, or -1 with the name cleared when the file cannot be created.
int out_CreateWorkFile(WorkFile* file);
// Closes and deletes the file; its registry entry goes only with the file. Resets the record (module kept).
// -1 when the close or the delete failed.
int out_DeleteWorkFile(WorkFile* file);
// Empties an open, usable file for reuse: size and position 0 (the file keeps its blocks for the next writes;
// reads stop at the size written); name, handle and registry entry stay. 0, or -1 when the file is not open and
// usable or cannot be positioned.
int out_EmptyWorkFile(WorkFile* file);
// 1 when open and usable, else -1.
int out_CheckWorkFile(const WorkFile* file);
// Writes at the current position (-1 at once for a write ending beyond 4 GiB); a failed write asks the retry
// box: OK writes the rest again, Cancel marks the file unusable. The bytes written, or -1.
int out_WriteWorkFile(WorkFile* file, const void* bytes, DWORD length);
// Reads at the current position, only within the written size. The bytes read, or -1.
int out_ReadWorkFile(WorkFile* file, void* buffer, DWORD length);
// Moves to offset (0..size) / to the end (the size written). The new position, or -1 (position unchanged).
LONGLONG out_SeekWorkFile(WorkFile* file, LONGLONG offset);
LONGLONG out_SeekWorkFileEnd(WorkFile* file);
// The written size, or -1 when the file is not open and usable.
LONGLONG out_GetWorkFileSize(const WorkFile* file);
// Shows the retry box and answers the button (IDCANCEL for a null file).
int out_ShowWorkFileRetryBox(const WorkFile* file);

// ---- Temporary-file registry -------------------------------------------------------------------------------

constexpr DWORD OUT_REGISTRY_BASE_CHARS = 128;  // with the terminator

// Replaces the process-wide base (ends with '\'). -1 for null or a text of more than 127 characters (the base
// stays as it was).
int out_SetTempFileRegistryBase(LPCWSTR base);
// Copies the base (capacity in characters). 0, or -1 when it does not fit.
int out_GetTempFileRegistryBase(LPWSTR out, DWORD capacity);
// Every '\' of the path becomes '/' in place (a key name cannot hold '\').
void out_PathToKeyName(LPWSTR path);
// Creates the file's key with the registration time as its default value; 0 or -1.
int out_RegisterTempFile(LPCWSTR path);
// Deletes the file's key; 0 or -1.
int out_UnregisterTempFile(LPCWSTR path);
// Deletes the files that earlier jobs registered and left behind, with their keys. Only the driver's own
// temporary files directly inside its temporary folders are deleted; other entries are dropped without
// touching their files; a file still in use keeps its entry. 0 when the enumeration ran to its end.
int out_RemoveLeftoverTempFiles();

// ---- Record chain --------------------------------------------------------------------------------------------

constexpr DWORD OUT_NO_RECORD = 0xFFFFFFFFu;
constexpr int OUT_CHAIN_END = 3;

// The 8-byte header of a record in the file (little-endian).
struct ChainRecordHeader {
  WORD kind;
  WORD length;   // payload bytes
  LONG link;     // bytes from this record to the next of the chain; 0 for the last
};
static_assert(sizeof(ChainRecordHeader) == 8);
static_assert(offsetof(ChainRecordHeader, length) == 2 && offsetof(ChainRecordHeader, link) == 4);

struct RecordCursor {
  SHORT state;          // 0 idle, 1 reading, 2 writing
  DWORD first;          // first record offset, OUT_NO_RECORD for none
  DWORD lastOrNext;     // last record while writing, next record while reading
  DWORD end;
  DWORD readPosition;
};

// The span of a chain: where its bytes start and end, and its first record.
struct RecordRange {
  DWORD start;
  DWORD end;
  DWORD firstRecord;
};
static_assert(sizeof(RecordRange) == 12);

void out_CursorInit(RecordCursor* cursor);
int out_CursorBeginWrite(RecordCursor* cursor, WorkFile* file);
// Appends a record at the end of everything written, back-patching the previous record's link. 0 or -1.
int out_CursorAppend(RecordCursor* cursor, WorkFile* file, WORD kind, WORD length, const void* payload);
// The first record offset (-1 when the chain has none), or -1 outside writing.
LONGLONG out_CursorEndWrite(RecordCursor* cursor, WorkFile* file);
int out_CursorBeginRead(RecordCursor* cursor, const RecordRange* range);
// Reads up to max raw bytes before the next record. The count read (0 on the next record), or -1.
int out_CursorReadBytes(RecordCursor* cursor, WorkFile* file, DWORD max, void* buffer);
// Reads the header of the next record: 0, OUT_CHAIN_END at the end, -1 when the cursor is not on a record or
// the header is damaged (a link that goes backwards or past the end).
int out_CursorNextRecord(RecordCursor* cursor, WorkFile* file, ChainRecordHeader* header);
// Reads exactly length payload bytes. 0 or -1.
int out_CursorReadData(RecordCursor* cursor, WorkFile* file, DWORD length, void* buffer);
int out_CursorEndRead(RecordCursor* cursor);

// ---- Growable array ------------------------------------------------------------------------------------------

struct GrowArray {
  DWORD capacity;      // elements allocated
  DWORD elementSize;
  DWORD growthStep;    // the initial capacity
  BYTE* elements;      // zero-filled global memory
};

void out_InitArray(GrowArray* array);
// Both sizes nonzero; -1 (all fields zero) when the block cannot be made.
int out_CreateArray(GrowArray* array, DWORD elementSize, DWORD capacity);
// Adds growthStep zero-filled elements; -1 with the array unchanged when memory or the size runs out.
int out_GrowArray(GrowArray* array);
DWORD out_ArrayCapacity(const GrowArray* array);
DWORD out_ArrayElementSize(const GrowArray* array);
// Copy one element in / out / zero it. -1 for an index at or beyond the capacity.
int out_PutArrayElement(GrowArray* array, DWORD index, const void* element);
int out_GetArrayElement(const GrowArray* array, DWORD index, void* element);
int out_ClearArrayElement(GrowArray* array, DWORD index);
void out_FreeArray(GrowArray* array);
