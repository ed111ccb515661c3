// Page colour detection on a PDEV: the census functions wired to the job's page colour class.
#include "render/draw/clr_page.h"

#include "render/draw/clr_census.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/render_pdev.h"

namespace {

// These adapters take the PDEV as an untyped pointer and cast it back, so the context stored
// beside them must be a RenderPdev.
int IsKnown(void* pdev) { return job_IsPageColourKnown(static_cast<RenderPdev*>(pdev)); }
int ExactTest(void* pdev) { return job_UseExactGreyTest(static_cast<RenderPdev*>(pdev)); }
int Mark(void* pdev) { return job_MarkPageColour(static_cast<RenderPdev*>(pdev)); }

}  // namespace

int clr_DetectPdevColour(RenderPdev* pdev, const BYTE* pixels, DWORD width, DWORD height, const BYTE* palette,
                         DWORD paletteCount, int kind, int bits)
{
  // Null gives the same -1 as a failed test; the check comes first because the state and census
  // are reached through the PDEV.
  if (pdev == nullptr) return -1;
  // This lives on the stack, so its address is valid only until the call below returns.
  const PageColourJob job{pdev, IsKnown, ExactTest, Mark};
  return clr_DetectPageColour(pdev->jobBlock.detectState, &pdev->job.census, &job, pixels, width, height, palette,
                              paletteCount, kind, bits);
}
