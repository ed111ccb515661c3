// The escapes' plain answers for the direct path, where no layout is set up and no page store runs: the
// layout read from the PDEV's layout state, overlays placed in the page's own device space; fax data goes to
// the job pipeline.
#include <cstring>

#include "render/pipeline/esc_seams.h"
#include "render/pipeline/job_fax.h"
#include "render/pipeline/job_pages.h"
#include "render/pipeline/lay_transform.h"
#include "render/pipeline/render_pdev.h"

static_assert(sizeof(LayLayoutState) <= sizeof(LayoutState), "the decoded layout opens the layout state");

int esc_ReadLayoutState(const RenderPdev* pdev, LayLayoutState* layout)
{
  if (pdev == nullptr || layout == nullptr) return 0;
  std::memcpy(layout, &pdev->layout, sizeof *layout);
  // Set up at the first page: a layout without a resolution has not been set up.
  return layout->resolutionX != 0 && layout->resolutionY != 0 ? 1 : 0;
}

int esc_PlaceOverlayOrigin(RenderPdev* pdev, LONG x, LONG y)
{
  LayLayoutState layout{};
  // The direct path draws each logical page in the sheet's own device space: the origin needs no transform.
  if (esc_ReadLayoutState(pdev, &layout) == 0) return 0;
  const LayJobView view{static_cast<WORD>(pdev->snapshot.sides), 1, 0, 0, pdev->job.printedPages};
  LayMatrix m{};
  if (lay_StampTransform(&view, &layout, x, y, FALSE, &m) != 0) return -1;
  const FLOAT transform[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  return job_SetPageTransform(pdev, transform);
}

// The cell of a booklet N-up page belongs to the page store's replay, which the direct path never runs.
int esc_PlaceStampCell(RenderPdev*) { return -1; }

// The job pipeline re-reads its fax settings and takes the send list.
int esc_LoadFaxSendList(RenderPdev* pdev, const BYTE* bytes, DWORD length)
{
  return job_ReloadFaxData(pdev, bytes, length);
}

// Booklets with N-up are laid out by the page store's replay only.
int esc_BookletScale(const RenderPdev*, FLOAT*) { return 0; }
