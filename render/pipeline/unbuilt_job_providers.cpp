// Stand-ins of the units the job pipeline calls that are not built yet: the PDEV check, the output stream and the
// settings snapshot. They are weak, so the unit's own definition replaces each as it lands; until then a job
// runs through its states and writes nothing.
#include <cstring>

#include "render/pipeline/job_pending.h"
#include "render/pipeline/render_pdev.h"
#include "win/windows.h"

#define MIREL_STANDIN __attribute__((weak))

MIREL_STANDIN int pdev_IsValid(const RenderPdev* pdev)
{
  if (pdev == nullptr || pdev->tag != kPdevTag) return 0;
  DWORD last = 0;
  std::memcpy(&last, reinterpret_cast<const BYTE*>(pdev) + kPdevBlockSize - sizeof last, sizeof last);
  return last == kPdevTag ? 1 : 0;
}

MIREL_STANDIN int job_CreateOutput(RenderPdev*) { return 0; }
MIREL_STANDIN int job_DestroyOutput(RenderPdev*) { return 0; }
MIREL_STANDIN int job_OpenOutput(RenderPdev*) { return 0; }
MIREL_STANDIN int job_CloseOutput(RenderPdev*) { return 0; }
MIREL_STANDIN int job_FreeCaptureFile(RenderPdev*) { return 0; }
MIREL_STANDIN int out_Flush(OutputStream*) { return 0; }
MIREL_STANDIN int job_OutputSink(void*, DWORD length, const BYTE*) { return static_cast<int>(length); }

MIREL_STANDIN int rset_BuildSnapshot(PrintSettingsSnapshot*, DWORD, void*, void*, const ModelCapabilities*) { return 0; }
MIREL_STANDIN DWORD rset_SnapshotPdlVersion(const PrintSettingsSnapshot*) { return 0x01010501; }
