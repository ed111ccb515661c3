// The job state machine of the renderer: document and page control over the PDEV's JobState. Every function
// answers 0 on success and -1 on failure unless said otherwise.
#pragma once

#include "win/types.h"

struct RenderPdev;

// Document initialisation: snapshot, PDL version, layout and job state cleared, printer handle kept.
int job_InitJob(RenderPdev* pdev, HANDLE printer);
// Start of document: the per-job objects, the collector and the output.
int job_StartDoc(RenderPdev* pdev, LPCWSTR documentName);
// 1 when the job is open and its pages have started, else 0.
int job_IsPageStarted(RenderPdev* pdev);
// The gate at the top of every drawing call: opens the logical page when none is open.
int job_EnsurePageForDrawing(RenderPdev* pdev);
// Ends the logical page.
int job_SendPage(RenderPdev* pdev);
// End of job: replay, job-information block, trailer.
int job_EndDoc(RenderPdev* pdev);
// Abort: no trailer; the output is closed and the job resources freed.
int job_AbortJob(RenderPdev* pdev);
// Forgets the job: the output destroyed and the job resources freed.
int job_ReleaseJob(RenderPdev* pdev);
// A reset moves the job from `replaced` to `continuing`: -1 when it cannot go on.
int job_NoteResetPdev(RenderPdev* continuing, RenderPdev* replaced);
// Prepares the application override record at enable.
int job_InitOverrideState(RenderPdev* pdev);
