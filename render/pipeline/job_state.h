// The job state of one PDEV: where the job stands, its page and sheet counters and the page's colour census.
#pragma once

#include "render/draw/clr_census.h"
#include "render/pipeline/common_members.h"
#include "win/types.h"

// State word bits.
constexpr LONG JOB_OPEN = 0x0001;
constexpr LONG JOB_PAGES_STARTED = 0x0002;
constexpr LONG JOB_SIDE_IN_PROGRESS = 0x0004;
constexpr LONG JOB_LOGICAL_PAGE_OPEN = 0x0008;
constexpr LONG JOB_GEOMETRY_RESET = 0x0040;
constexpr LONG JOB_PAGE_DRAWN = 0x0080;
constexpr LONG JOB_ABORTED = 0x8000;

// Zero-filled when a job is initialised. Every counter is 32-bit, so that a job of more than 65535 sides or pages
// keeps counting instead of wrapping (the sides and page-number escapes answer the whole count; the annotation
// record's 16-bit page number takes its low half).
struct JobState {
  LONG state;             // the bits above
  LONG pageStore;         // 0x8000 store open, 0x0001 group open, 0x02-0x20 kept records, 0x40/0x80/0x100 flags
  LONG pageColour;        // 0 undecided, 1 monochrome, 2 colour, 3 other
  ColourCensus census;    // distinct colours of the current page
  DWORD sheets;           // sheets begun
  DWORD sides;            // physical sides finished, skipped backs included
  DWORD printedPages;     // logical pages placed on sides
  DWORD cellsUsed;        // logical pages on the current side
  DWORD sideOfSheet;      // sides of the current sheet already output
  DWORD firstGroup;       // number of the first page group of the open page store
  DWORD groupCount;       // page groups recorded
  LONG stampBracket;      // 1 inside the stamp bracket
  DWORD stampPlacement;   // 1 while a stamp transform is computed
  DWORD startTick;        // GetTickCount at job start
  LONG annotationBracket; // 1 inside the annotation bracket
  LONG imageRotation;     // 1 when the page's images are turned by 90 degrees
  DWORD paperRotated;     // the printable area was taken with width and height exchanged
  SHORT currentTray;      // tray code of the last page begin
  LONG pageKind;          // 2 for an application page, 0 or 1 for an inserted page
  LONG orientationCode;   // orientation code for the page begin
  LONG duplexValue;       // last duplex value sent with per-page duplex switching
  DWORD physicalPage;     // starts at 1; one more per printed side
  DWORD storeRequest;     // store the pages from the next SendPage on
  DWORD holdPageCount;    // logical pages are not counted on the side
};

// The job pipeline's own block of the PDEV: the document-monitor record of the job and the page's colour
// detection state.
struct JobBlock {
  RjobMonitorRecord monitor;  // job id and the monitor session of the job, if one was registered
  LONG* detectState;          // colour detection of the page (global block), or null
  BYTE reserved[48 - sizeof(RjobMonitorRecord) - sizeof(LONG*)];
};
static_assert(sizeof(JobBlock) == 48);
