// Job control not built yet: every step fails, so nothing is written.
#include "render/pipeline/job_control.h"
#include "render/pipeline/render_pdev.h"

int job_InitJob(RenderPdev*, HANDLE) { return -1; }
int job_StartDoc(RenderPdev*, LPCWSTR) { return -1; }
int job_IsPageStarted(RenderPdev*) { return 0; }
int job_EnsurePageForDrawing(RenderPdev*) { return -1; }
int job_SendPage(RenderPdev*) { return -1; }
int job_EndDoc(RenderPdev*) { return -1; }
int job_AbortJob(RenderPdev*) { return -1; }
int job_ReleaseJob(RenderPdev*) { return 0; }
int job_NoteResetPdev(RenderPdev*, RenderPdev*) { return -1; }
int job_InitOverrideState(RenderPdev*) { return 0; }
