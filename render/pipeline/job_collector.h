// The renderer's job-information collector: the JobInfoWriter of a document, its job items filled at the end
// of the job, one page record per physical page and the block handed to the job trailer in pieces.
#pragma once

#include "win/types.h"

struct RenderPdev;
struct PagedArray;

// The writer starts with room for this many page records and grows by as many.
inline constexpr DWORD kJicPageCapacity = 100;
inline constexpr DWORD kJicPageGrowth = 100;
// One call of the block writer fills at most this many bytes.
inline constexpr DWORD kJicBlockBytes = 513;
// Size text of a page record: at most 15 characters and the terminator.
inline constexpr DWORD kJicSizeTextBytes = 16;
// INTRAY value of a tray code the table does not know.
inline constexpr DWORD kJicUnknownTray = 0x8000;

// Creates the writer (page capacity 100, growth 100) when the PDEV has none and sets LF line ends. 0, -1
// when it cannot be made.
[[nodiscard]] int jic_Create(RenderPdev* pdev);
// Destroys the writer and clears the pointer.
void jic_Destroy(RenderPdev* pdev);
DWORD jic_BlockBufferSize();
// The next piece of the block into `buffer` (jic_BlockBufferSize bytes): its byte count, *more 1 while pieces
// remain; -1 without a writer or buffer, or when the writer fails.
[[nodiscard]] LONG jic_WriteBlock(RenderPdev* pdev, char* buffer, DWORD* more);
// The job items, from the snapshot, the job's duplex and N-up and its counters. Nothing without a writer.
void jic_SetJobItems(RenderPdev* pdev);
// Appends the record of the page just ended: the size text of the page's paper (job_GetPagePaper; '*' first
// when `marked`, as for a custom size: RenderPdev::customPaper), mode, colours, input tray and duplex. 0, -1
// without a writer or when memory runs out; in a form registration job only the first page gets a record.
[[nodiscard]] int jic_AddPage(RenderPdev* pdev, BOOL marked);
// Appends one zero-filled element to the array; 1, or 0 when memory runs out.
int jic_AppendRecord(PagedArray* array);

// The INTRAY value of a tray code.
DWORD jic_MapTray(LONG trayCode);
// "%d.%dX%d.%d" of a size in tenths of a millimetre, the smaller side first ("*" first when marked), cut to
// the 16-byte field. Answers the characters written.
int jic_FormatSize(LONG width, LONG length, BOOL marked, char (&text)[kJicSizeTextBytes]);
