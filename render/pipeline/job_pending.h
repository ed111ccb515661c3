// Calls of the job pipeline into units that are being built alongside it (PDEV check, output stream, settings
// snapshot, job header lines and the job-information collector). Each has a stand-in in
// unbuilt_job_providers.cpp until its unit lands; this header then gives way to the unit's own.
#pragma once

#include "win/types.h"

struct RenderPdev;
struct PrintSettingsSnapshot;
struct ModelCapabilities;

// PDEV: 1 when the pointer is a PDEV tagged at both ends.
int pdev_IsValid(const RenderPdev* pdev);

// Output stream of the job.
int job_CreateOutput(RenderPdev* pdev);
int job_DestroyOutput(RenderPdev* pdev);
int job_OpenOutput(RenderPdev* pdev);
int job_CloseOutput(RenderPdev* pdev);
int job_FreeCaptureFile(RenderPdev* pdev);
struct OutputStream;
int out_Flush(OutputStream* stream);
// The byte sink of the job's command context.
int job_OutputSink(void* pdev, DWORD length, const BYTE* bytes);

// Settings snapshot.
int rset_BuildSnapshot(PrintSettingsSnapshot* snapshot, DWORD pdlVersion, void* settings, void* printerData,
                       const ModelCapabilities* caps);
DWORD rset_SnapshotPdlVersion(const PrintSettingsSnapshot* snapshot);

// Job header lines, page commands and comments.
DWORD job_GetPdlVersion(RenderPdev* pdev);
int job_WriteJobHeader(RenderPdev* pdev, DWORD recipient);
int job_WriteJobEpilogue(RenderPdev* pdev);
constexpr int JOB_EVENT_START_PAGE = 1;
constexpr int JOB_EVENT_END_LOGICAL = 2;
constexpr int JOB_EVENT_END_PHYSICAL = 3;
constexpr int JOB_EVENT_END_JOB = 4;
constexpr int JOB_EVENT_END_WITHOUT_PAGE_END = 5;
constexpr int JOB_EVENT_END_WITH_NUP_LEFT = 6;
constexpr int JOB_EVENT_SKIP_BACKFACE = 7;
int job_WriteEventComment(RenderPdev* pdev, int event);
int job_EmitPageStart(RenderPdev* pdev);
int job_EmitPageOutput(RenderPdev* pdev);
int job_EmitEndPage(RenderPdev* pdev);
int job_EmitPageValues(RenderPdev* pdev);
int job_DrawFormOverlay(RenderPdev* pdev);

// Job-information collector.
int jic_Create(RenderPdev* pdev);
void jic_Destroy(RenderPdev* pdev);
