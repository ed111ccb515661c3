// The job state machine of the renderer: document and page control over the PDEV's JobState. Every function
// answers 0 on success and -1 on failure unless said otherwise; steps combine their sub-results with OR.
#pragma once

#include "win/types.h"

struct RenderPdev;

// ---- Document ----------------------------------------------------------------------------------------------

// Document initialisation: snapshot, PDL version, layout and job state cleared, printer handle kept, output
// created.
int job_InitJob(RenderPdev* pdev, HANDLE printer);
// The job's settings decoded into the snapshot at `pdlVersion`: with `heldAppData`, setting 1339 reads as on
// while the application's data of escape 4216 is held; the blob of escape 0x5041 turns page storing on.
int job_BuildSnapshot(RenderPdev* pdev, DWORD pdlVersion, BOOL heldAppData);
// Makes the device-font alias table the model asks for current (15 or 7 groups).
void job_SelectFontTable(RenderPdev* pdev);
// Start of document: the per-job objects, the collector and the output opened on the engine's channel.
int job_StartDoc(RenderPdev* pdev, LPCWSTR documentName);
// End of job: pending pages, epilogue and trailer, output closed, job resources freed. -1 when the job was
// aborted or not open, or when a step of the ending failed (the job is ended all the same).
int job_EndDoc(RenderPdev* pdev);
// Abort: no epilogue and no trailer; the output is closed and the job resources freed. -1 when already
// aborted or not open.
int job_AbortJob(RenderPdev* pdev);
// Forgets the job: printer handle and both state words cleared, the output destroyed, the job resources freed.
int job_ReleaseJob(RenderPdev* pdev);
// Frees the per-job objects (command context, detection state, compression, escape blobs ...); -1 when a free
// reports failure.
int job_FreeJobResources(RenderPdev* pdev);
// A reset moves the job from `replaced` to `continuing`: -1 when it cannot go on.
int job_NoteResetPdev(RenderPdev* continuing, RenderPdev* replaced);
// Prepares the application override record at enable.
int job_InitOverrideState(RenderPdev* pdev);

// ---- Pages -------------------------------------------------------------------------------------------------

// 1 when the job is open and its pages have started, else 0.
int job_IsPageStarted(RenderPdev* pdev);
// Once per job, at the first logical page: settings rebuilt, layout set up, prologue written.
int job_BeginFirstPage(RenderPdev* pdev);
// Opens the current logical page (and the side it lands on when none is in progress).
int job_OpenPage(RenderPdev* pdev);
// The gate at the top of every drawing call: opens the logical page when none is open. -1 when nothing may
// be drawn (the PDEV is marked failed when the job is broken).
int job_EnsurePageForDrawing(RenderPdev* pdev);
// Ends the logical page.
int job_SendPage(RenderPdev* pdev);
// Ends the logical page; the side ends with it when its cells are full.
int job_EndLogicalPage(RenderPdev* pdev);
// Ends the side: page output, page end, the side counted.
int job_EndPhysicalPage(RenderPdev* pdev);
// Side preparation at the first drawing of a page when no side is in progress: tray, colour, page begin.
int job_PreparePage(RenderPdev* pdev);
// The logical page opens on the side: comment, page values, image rotation.
int job_BeginPhysicalPage(RenderPdev* pdev);
// The tray value of the next side (setting 13 or 265 by the model's rule); taking setting 13 ends cover kind 1.
SHORT job_SelectTray(RenderPdev* pdev);
// Forgets the command layer's font state (with `reset`, or with form overlay on) and ends its page state.
int job_ResetCommandState(RenderPdev* pdev, int reset);

// ---- Escape words ------------------------------------------------------------------------------------------

int job_SetStoreRequest(RenderPdev* pdev, DWORD value);
DWORD job_GetStoreRequest(RenderPdev* pdev);
int job_SetPageCountHold(RenderPdev* pdev, DWORD value);

// ---- Overlays ----------------------------------------------------------------------------------------------

constexpr int JOB_OVERLAY_STAMP = 1;
constexpr int JOB_OVERLAY_ANNOTATION = 2;
// Turns the stamp or annotation bracket on or off; needs the job open, its pages started and a side in
// progress. Turning the stamp bracket on with no stamp configured answers -1 with the bracket on.
int job_SetOverlayState(RenderPdev* pdev, int which, int on);
// 1 while the drawing calls draw an overlay (colour processing skipped, no page opened), else 0.
int job_IsOverlayDrawing(RenderPdev* pdev);
// 1 when the overlay being drawn keeps the device clip as it is, else 0.
int job_KeepsClipForOverlay(RenderPdev* pdev);
// Inside the stamp bracket with a stamp configured: the see-through pattern setting; else 0.
int job_IsStampPatterned(RenderPdev* pdev);

// ---- Page colour class -------------------------------------------------------------------------------------

constexpr LONG JOB_COLOUR_UNDECIDED = 0;
constexpr LONG JOB_COLOUR_MONO = 1;
constexpr LONG JOB_COLOUR_COLOUR = 2;
constexpr LONG JOB_COLOUR_OTHER = 3;
// Sets the class (0-3); -1 for another value.
int job_SetPageColour(RenderPdev* pdev, LONG colourClass);
// 0 while the job is open, its pages started, a side in progress and the class undecided; else 1.
int job_IsPageColourKnown(RenderPdev* pdev);
// While undecided: 1 unless the near-grey test is chosen; else 0.
int job_UseExactGreyTest(RenderPdev* pdev);
// Marks the page as colour; -1 when the class is decided or no side is in progress.
int job_MarkPageColour(RenderPdev* pdev);
