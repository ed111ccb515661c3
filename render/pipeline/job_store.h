// Page groups of the job: the page store opened on the job's output, the records that stand for commands whose
// operands are known only at replay, and the replay of a group into the real output.
#pragma once

#include <cstddef>

#include "render/draw/clr_census.h"
#include "render/pipeline/lay_matrix.h"
#include "render/pipeline/lay_transform.h"
#include "win/types.h"

struct RenderPdev;

// ---- Page-store word ----------------------------------------------------------------------------------------

constexpr LONG JOB_STORE_OPEN = 0x8000;
constexpr LONG JOB_GROUP_OPEN = 0x0001;
constexpr LONG JOB_KEEP_NO_EARLY_REPLAY = 0x02;  // the group waits for its regular replay
constexpr LONG JOB_KEEP_BEGIN_PAGE = 0x04;
constexpr LONG JOB_KEEP_PAGE_OUTPUT = 0x08;
constexpr LONG JOB_KEEP_END_PAGE = 0x10;
constexpr LONG JOB_KEEP_TRANSFORM = 0x20;
constexpr LONG JOB_KEEP_KINDS = 0x3e;
constexpr LONG JOB_TRANSFORM_FLAG_A = 0x40;  // copied into a transform record while set
constexpr LONG JOB_TRANSFORM_FLAG_B = 0x80;
constexpr LONG JOB_TRANSFORM_FLAG_C = 0x100;

// Store capacities: pages stored or a booklet, and the one-group stores of poster and colour detection.
constexpr DWORD JOB_STORE_CAPACITY_PAGES = 80;
constexpr DWORD JOB_STORE_CAPACITY_ONE = 1;

// Record kinds.
constexpr WORD JOB_RECORD_BEGIN_PAGE = 0;
constexpr WORD JOB_RECORD_PAGE_OUTPUT = 1;
constexpr WORD JOB_RECORD_END_PAGE = 2;
constexpr WORD JOB_RECORD_TRANSFORM = 3;
constexpr WORD JOB_RECORD_CLIP_RESET = 4;

// Replay filters: which records are turned back into operators.
constexpr DWORD JOB_REPLAY_BEGIN_PAGE = 0x01;
constexpr DWORD JOB_REPLAY_PAGE_OUTPUT = 0x02;
constexpr DWORD JOB_REPLAY_END_PAGE = 0x04;
constexpr DWORD JOB_REPLAY_TRANSFORM = 0x08;
constexpr DWORD JOB_REPLAY_CLIP_RESET = 0x10;
constexpr DWORD JOB_REPLAY_ALL = 0x1f;

// A partner number with this bit names no partner.
constexpr DWORD JOB_NO_PARTNER = 0x8000;
// A tray override of this value keeps the recorded tray.
constexpr LONG JOB_NO_TRAY_OVERRIDE = -1;

// ---- Records ------------------------------------------------------------------------------------------------

// One group's record: the page geometry when it began, its colour census and class when it ended.
struct PageGroupRecord {
  LayPrintableArea geometry;
  DWORD landscape;
  ColourCensus census;
  LONG colourClass;  // 0 undecided, 1 monochrome, 2 colour
};
static_assert(sizeof(PageGroupRecord) == 116);
static_assert(offsetof(PageGroupRecord, census) == 36 && offsetof(PageGroupRecord, colourClass) == 112);

// Kind 0: a page begin.
struct PageBeginRecord {
  BYTE colour;
  BYTE trayByte;
  BYTE paperCode;
  BYTE padding0;
  FLOAT width;   // millimetres
  FLOAT length;
  LayPrintableArea paper;  // the paper record of the layout state
  WORD trayValue;
  WORD padding1;
  LONG pageKind;
  LONG orientation;
  LONG duplex;
};
static_assert(sizeof(PageBeginRecord) == 60);
static_assert(offsetof(PageBeginRecord, paper) == 12 && offsetof(PageBeginRecord, trayValue) == 44);
static_assert(offsetof(PageBeginRecord, pageKind) == 48 && offsetof(PageBeginRecord, duplex) == 56);

// Kind 3: a page transform.
struct TransformRecord {
  LayMatrix matrix;
  LONG flagA;
  LONG flagB;
  LONG flagC;
  LayPrintableArea printable;
  DWORD landscape;
};
static_assert(sizeof(TransformRecord) == 72);
static_assert(offsetof(TransformRecord, flagA) == 24 && offsetof(TransformRecord, printable) == 36);
static_assert(offsetof(TransformRecord, landscape) == 68);

// ---- Job level ----------------------------------------------------------------------------------------------
// 0 on success, -1 on failure unless said otherwise.

// Needs pages started and no store: word 0x8000, the stream's store opened with 116-byte records.
int job_BeginPageStore(RenderPdev* pdev, DWORD firstNumber, DWORD capacity);
// Needs the word exactly 0x8000 and kinds a nonzero subset of 0x3e (plug-in mode adds 0x36): the page colour
// class set, the word kinds | 0x8001, the census restarted, the stream's group begun.
int job_BeginPageGroup(RenderPdev* pdev, DWORD number, LONG colourClass, LONG kinds, LONG censusCollect,
                       WORD censusLimit, LONG censusMode);
// Stores the class and census in the group record and ends the stream's group; bits 0x01-0x20 cleared. -1 with
// the group count unchanged when transform flags were still set.
int job_EndPageGroup(RenderPdev* pdev, DWORD number);
// job_EndPageGroup when a group is open, else 0.
int job_EndPageGroupIfOpen(RenderPdev* pdev, DWORD number);
// 0 without a store; -1 while a group is open; else the stream's store closed and the word 0.
int job_EndPageStore(RenderPdev* pdev);
int job_PutGroupGeometry(RenderPdev* pdev, const LayPrintableArea* area, DWORD landscape, DWORD number);
int job_GetGroupGeometry(RenderPdev* pdev, LayPrintableArea* area, DWORD* landscape, DWORD number);
int job_GetGroupColour(RenderPdev* pdev, DWORD number, LONG* colourClass, ColourCensus* census);

// The colour byte of a replayed page from its group and partner (JOB_NO_PARTNER for none); sets the page
// colour class.
int job_GetReplayColourByte(RenderPdev* pdev, DWORD number, DWORD partner, LONG colourMode, BYTE* colour);
// Replays group `number` into the output with the filter; a transform record is combined with `placement`
// (null: none). trayOverride JOB_NO_TRAY_OVERRIDE keeps the recorded tray. 0 without a store.
int job_ReplayGroup(RenderPdev* pdev, DWORD number, DWORD filter, const LayMatrix* placement, DWORD partner,
                    LONG colourMode, LONG trayOverride);
// Ends the open group of a one-group store, replays it with filter 1 and closes the store.
int job_ReplayFirstGroup(RenderPdev* pdev);
// The gate's early replay of a colour-detection group once the page's class is decided; 0 when not due.
int job_ReplayDetectedPage(RenderPdev* pdev);

// Writes a record of `kind` when the open group keeps it: 1 written, 0 not kept (the caller writes the
// operator), -1 failure.
int job_RecordIfKept(RenderPdev* pdev, LONG keepBit, WORD kind, WORD length, const void* payload);
