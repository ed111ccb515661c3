// The bytes the job pipeline writes around the drawing operators: the job prologue (PJL header, version lines,
// job-begin operators, identity comments), the job epilogue (end-of-job operator, job-information block,
// trailer), the PDL version of the job and the trace comments inside the page-description stream. Every
// writer answers 0 on success and -1 on failure; the bytes go through the PDEV's command context.
#pragma once

#include <cstddef>
#include <string>

#include "win/types.h"

struct RenderPdev;

// A wide text of at most `maxChars` characters (it need not be terminated within them) in the ANSI code page;
// empty for null or a text that does not convert.
std::string job_ToAnsi(const WCHAR* text, size_t maxChars);

// ---- PDL version ----------------------------------------------------------------------------------------
// Packed 0x01MMmmrr; versions compare as unsigned numbers.
inline constexpr DWORD kPdlVersionLowest = 0x01010501;   // 1.5.1
inline constexpr DWORD kPdlVersionHighest = 0x0102000D;  // 2.0.13
inline constexpr DWORD kPdlGatePageValues = 0x01010701;  // 1.7.1: FF and AI at each page begin
inline constexpr DWORD kPdlGateOneBitCoder = 0x01010801; // 1.8.1: the 1-bit compression library
inline constexpr DWORD kPdlGateSecondCoder = 0x01010901; // 1.9.1: second compression slot; plug-in ceiling
inline constexpr DWORD kPdlGateOverlayForm = 0x01010902; // 1.9.2: EH in the prologue
inline constexpr DWORD kPdlGateBlankBack = 0x01010903;   // 1.9.3: FC for a blank back
inline constexpr DWORD kPdlGateEmptyEject = 0x01020000;  // 2.0.0: FE 17 instead of FB for an empty page
inline constexpr DWORD kPdlGateOrientation = 0x01020006; // 2.0.6: AA after each Ec
inline constexpr DWORD kPdlGateDuplexSwitch = 0x01020008; // 2.0.8: per-page duplex switching (FH)

// Holds a packed version to the range the driver speaks.
DWORD job_ClampPdlVersion(DWORD packed);
// The job's PDL version: setting 8205 held to the range when setting 1332 is on, else the lowest version.
DWORD job_GetPdlVersion(RenderPdev* pdev);
// 1 when the snapshot's PDL version is at least `gate`, else 0.
int job_IsPdlVersionAtLeast(const RenderPdev* pdev, DWORD gate);

// ---- Per-copy header table (private escape 0x5025) ------------------------------------------------------
// The table as the PDEV keeps it: one zero-filled block holding this record and, behind it, the sender's
// slots (count x slotSize bytes) and the count placeholder offsets.
struct JobHeaderTable {
  DWORD count;       // slots
  DWORD slotSize;    // bytes of one slot: a u32 length and that many header bytes
  BYTE* slots;       // the first slot
  DWORD* offsets;    // one placeholder offset per slot, from the start of the slot's header bytes; 0 none
};
static_assert(sizeof(JobHeaderTable) == 8 + 2 * sizeof(void*));

// ---- Trace comments -------------------------------------------------------------------------------------
// Flags of job_WriteTraceComment.
inline constexpr DWORD JOB_COMMENT_START_TICK = 1;  // record the job's start tick first
inline constexpr DWORD JOB_COMMENT_ELAPSED = 2;     // "[<n>ms]" since the start tick
inline constexpr DWORD JOB_COMMENT_STAMP = 4;       // local time, document name and port name
// One EP operator carries at most this many bytes.
inline constexpr DWORD kJobCommentPiece = 255;

// Event comments.
inline constexpr int JOB_EVENT_START_PAGE = 1;          // "StartPage"
inline constexpr int JOB_EVENT_END_LOGICAL = 2;         // "EndPage of Logical"
inline constexpr int JOB_EVENT_END_PHYSICAL = 3;        // "EndPage of Physical"
inline constexpr int JOB_EVENT_END_JOB = 4;             // "EndJob"
inline constexpr int JOB_EVENT_END_WITHOUT_PAGE_END = 5;  // "EndJob without EndPage"
inline constexpr int JOB_EVENT_END_WITH_NUP_LEFT = 6;     // "EndJob with left Nup"
inline constexpr int JOB_EVENT_SKIP_BACKFACE = 7;         // "skip backface of duplex"
inline constexpr int JOB_EVENT_MARK = 8;                // no text: the elapsed time alone

// Writes "\"<time><names><elapsed><text>\"" (ANSI text) as EP operators of at most 255 bytes each.
[[nodiscard]] int job_WriteTraceComment(RenderPdev* pdev, const char* text, DWORD flags);
// One of the event comments above with the elapsed block; -1 for another event number.
[[nodiscard]] int job_WriteEventComment(RenderPdev* pdev, int event);
// The three prologue comments: time and names, the model and system identity, the driver's build.
[[nodiscard]] int job_WriteIdentityComments(RenderPdev* pdev);

// ---- Prologue and epilogue ------------------------------------------------------------------------------
// `recipient` picks the per-copy header slot and, for a fax broadcast, the recipient. A booklet the printer
// folds gets the side count of the job's printed pages written into the header's placeholder.
[[nodiscard]] int job_WriteJobHeader(RenderPdev* pdev, DWORD recipient);
// header 1: the PJL header (the per-copy slot when a header table is held, else one built now); header 0:
// the trailer (with the job-information block when the model asks for it).
[[nodiscard]] int job_WritePjlBlock(RenderPdev* pdev, int header, DWORD recipient);
// The side count written into a per-copy header's booklet placeholder: the booklet sides of the printed pages.
DWORD job_HeaderBookletSides(const RenderPdev* pdev);
[[nodiscard]] int job_WriteVersionLines(RenderPdev* pdev);
[[nodiscard]] int job_BeginPdlJob(RenderPdev* pdev);
[[nodiscard]] int job_BeginFormRegistration(RenderPdev* pdev);
[[nodiscard]] int job_EndFormRegistration(RenderPdev* pdev);
[[nodiscard]] int job_SelectOverlayForm(RenderPdev* pdev);
// Eg with the overlay form at a page begin.
[[nodiscard]] int job_DrawFormOverlay(RenderPdev* pdev);
[[nodiscard]] int job_EmitFaValue(RenderPdev* pdev);
// "EndJob" comment, EB, the collector's job items and the trailer.
[[nodiscard]] int job_WriteJobEpilogue(RenderPdev* pdev);

// The two version lines as text, for tests and the trace: the PDL version line and the system line.
// Answers the bytes written (no terminator), or -1 when `capacity` is too small.
int job_FormatVersionLines(DWORD pdlVersion, char* out, size_t capacity);
