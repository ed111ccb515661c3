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

// Job header lines, page commands and comments; the job-information collector.
#include "render/pipeline/job_collector.h"
#include "render/pipeline/job_header.h"
#include "render/pipeline/job_pages.h"
