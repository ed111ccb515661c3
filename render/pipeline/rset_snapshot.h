// The job's settings snapshot: the settings a job reads, decoded once per document and again at each new page
// group, so that the pipeline, the imposition and the encoders do not ask for settings on every page.
#pragma once

#include <cstddef>

#include "win/types.h"

struct LayLayoutState;
struct ModelCapabilities;

constexpr DWORD kSnapshotSize = 1368;
constexpr DWORD kSnapshotTextChars = 261;  // 260 characters and the terminator
constexpr DWORD kSnapshotAnnotationItems = 6;
constexpr DWORD kSnapshotSeparatorSheets = 20;

// Escape lock word bits.
constexpr WORD SNAP_LOCK_BATCH_ENDED = 0x0001;  // a settings batch ended
constexpr WORD SNAP_LOCK_REFUSING = 0x0010;     // settings batches are refused

// The decoded job settings. The job pipeline zero-fills the record at document start; a rebuild keeps the
// fields the escapes and the document start own (lock word, escape value, texts, printer handle, application
// value). Flags are 1 or 0.
struct PrintSettingsSnapshot {
  DWORD pdlVersion;  // packed 0x01MMmmrr, given by the caller
  WORD osMajor;      // 0 and 0 when the system does not answer
  WORD osMinor;
  DWORD colourMode;  // 0 decided per page, 1 monochrome, 2 colour
  DWORD nearGrey;    // setting 1289
  DWORD tone;        // settings 4129 and 5153 with colour decided per page
  WORD toneValue;    // low byte of setting 5126 while the tone flag is set
  WORD reserved0;
  DWORD toneKind;       // bits 8-11 of setting 5126: 0, 1 or 2
  WORD sides;           // 1 one-sided, 2 two-sided
  WORD nup;             // 1, 2, 4, 8, 16 or 32
  WORD deferPrologue;   // the job prologue is written at the end of the document
  WORD reserved1;
  DWORD pageCopy;       // setting 1334
  DWORD pageCopyZero;   // always 0
  DWORD poster;         // setting 321 is 1 with a known poster size
  WORD posterColumns;
  WORD posterRows;
  DWORD cutMarks;       // setting 1285, with a poster
  DWORD booklet;        // setting 321 is 2
  DWORD bookletKind;    // setting 446: 0, 1 or 2
  WORD bookletValue;    // sheets per signature: setting 4364 (kind 1) or 323 (kind 2)
  WORD reserved2;
  DWORD zero[2];
  DWORD printerFolded;  // the printer folds the booklet
  DWORD stampOnTop;
  DWORD stampBelow;
  DWORD stampFirstPageOnly;  // setting 1286
  DWORD stampPattern;        // setting 1287
  DWORD samePaper;           // setting 262 is 267
  DWORD plainLayout;
  DWORD reserved3;
  DWORD perPageDuplex;       // duplex may change from page to page
  LONG triState[2];          // settings 1293 and 1294 from PDL 1.7.1, else -1 and -1
  DWORD formRegistration;    // setting 336 is 1
  DWORD formOverlay;         // setting 339 is 1
  DWORD coverMode;           // 0 none, 1 first sheet from the cover tray, 2 separate blank cover sheet
  DWORD annotation;
  DWORD annotationInBooklet;
  SHORT annotationItems[kSnapshotAnnotationItems];  // settings 351-356, -1 while their switch is off
  DWORD colourProcessing;    // 0 when setting 1343 is on
  WORD setting326;
  WORD setting344;
  DWORD borderless;          // setting 383 is 1
  DWORD userMargins;         // setting 387 is 1
  WORD copies;               // setting 12
  WORD reserved4;
  DWORD storePages;          // the pages go to the page store
  DWORD jobCollation;        // the driver collates the copies
  DWORD reverseOrder;        // setting 1312
  DWORD capturedAppData;     // setting 1339 with the application value of escape 0x5030
  WORD coverTray;            // setting 407 or 333
  WORD escapeLock;           // SNAP_LOCK_*
  DWORD escapeValue;         // escape 0x502B
  DWORD capabilityFlag;      // capability mask 0x40000
  DWORD collate;             // dmCollate is 1
  DWORD setting1320;
  DWORD jobType;             // setting 334: 1, 2 or 3, else 0
  DWORD slipSheet;           // 0 none, 1 empty, 2 copy
  WCHAR documentName[kSnapshotTextChars];  // document start and escape 0x5023
  WCHAR secondText[kSnapshotTextChars];    // empty
  HANDLE printer;            // given at document start
  void* reservedPointer;     // null
  BYTE appValue[8];          // escape 0x5030
  DWORD insertSheet;         // setting 405
  DWORD separator;           // setting 406
  WORD insertTray;           // setting 408
  WORD separatorTray;        // setting 409
  WORD separatorSheets[kSnapshotSeparatorSheets];  // settings 1834-1853
  DWORD setting1343;
  BYTE reservedTail[24];
};
static_assert(sizeof(PrintSettingsSnapshot) == kSnapshotSize);
static_assert(offsetof(PrintSettingsSnapshot, sides) == 28);
static_assert(offsetof(PrintSettingsSnapshot, poster) == 44);
static_assert(offsetof(PrintSettingsSnapshot, stampOnTop) == 80);
static_assert(offsetof(PrintSettingsSnapshot, annotationItems) == 140);
static_assert(offsetof(PrintSettingsSnapshot, copies) == 168);
static_assert(offsetof(PrintSettingsSnapshot, escapeLock) == 190);
static_assert(offsetof(PrintSettingsSnapshot, escapeValue) == 192);
static_assert(offsetof(PrintSettingsSnapshot, documentName) == 216);
static_assert(offsetof(PrintSettingsSnapshot, printer) == 1264);
static_assert(offsetof(PrintSettingsSnapshot, appValue) == 1280);
static_assert(offsetof(PrintSettingsSnapshot, separatorSheets) == 1300);
static_assert(offsetof(PrintSettingsSnapshot, setting1343) == 1340);

// PDL versions (packed 0x01MMmmrr) the decoding depends on.
constexpr DWORD kSnapPdlLowest = 0x01010501;       // 1.5.1
constexpr DWORD kSnapPdlTriState = 0x01010701;     // 1.7.1: settings 1293 and 1294 are sent
constexpr DWORD kSnapPdlBannerSheet = 0x01020000;  // 2.0.0: a separate banner sheet
constexpr DWORD kSnapPdlPageDuplex = 0x01020008;   // 2.0.8: duplex may change per page

// Decodes the job's settings into the snapshot (the record is not cleared: the fields the escapes and the
// document start own are kept). `printerData` may be null; the reads that need it then count as off. 0, or -1
// for a null snapshot or settings record or when dmDuplex is not 1, 2 or 3 (the fields decoded before stay).
[[nodiscard]] int rset_BuildSnapshot(PrintSettingsSnapshot* snapshot, DWORD pdlVersion, void* settings,
                                     void* printerData, const ModelCapabilities* caps);
// Cover-sheet mode and tray, insert sheet and separator sheets; reads the snapshot's PDL version and job type.
// 0, or -1 for a null argument.
int rset_DecodeCoverSheets(PrintSettingsSnapshot* snapshot, void* settings, const ModelCapabilities* caps);
// Annotation flags and the six item values. 0, or -1 for a null argument.
int rset_DecodeAnnotations(PrintSettingsSnapshot* snapshot, void* settings, const ModelCapabilities* caps);
// Decodes the layout settings of the job into the layout state's decoded fields (the paper, printable area and
// resolution are the pipeline's). 0, or -1 for a null argument or any value out of its range; the fields
// decoded before the failure stay.
[[nodiscard]] int rset_DecodeLayout(LayLayoutState* layout, const PrintSettingsSnapshot* snapshot, void* settings,
                                    const ModelCapabilities* caps);
// The PDL version of the job: the one given when setting 1332 is on, else the lowest (1.5.1).
DWORD rset_ChoosePdlVersion(DWORD pdlVersion, void* settings, void* printerData);
