// The escapes' seams into the job pipeline: the layout read from the PDEV's layout state, overlays placed in
// the page's cell (on a booklet N-up page: on its half page), fax data handed to the job pipeline.
#include <cstring>

#include "render/pipeline/esc_seams.h"
#include "render/pipeline/job_fax.h"
#include "render/pipeline/job_impose.h"
#include "render/pipeline/job_pages.h"
#include "render/pipeline/job_plan.h"
#include "render/pipeline/job_store.h"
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
  // On a booklet N-up page a stamp over the side and an annotation go onto the side's half, where the group's
  // replay puts the whole half on the sheet.
  if (layout.bookletNup != 0 && (pdev->job.stampPlacement != 0 || pdev->job.annotationBracket != 0)) {
    return job_PlaceOnBookletHalf(pdev, x, y, FALSE);
  }
  const LayJobView view{static_cast<WORD>(pdev->snapshot.sides), 1, 0, 0, pdev->job.printedPages};
  LayMatrix m{};
  if (lay_StampTransform(&view, &layout, x, y, FALSE, &m) != 0) return -1;
  // The placement is in device units, y up from the paper's lower edge. The printer takes its page transform in
  // page-description units, from the page's own printable corner, as every other page transform. A booklet's
  // page or a poster's page whose transforms are kept for the replay stays in its own drawing space: the replay
  // takes it onto its half or its tiles, and into page-description units, as it does the page's drawing. (Other
  // kept transforms, the plug-in's, are replayed as they were recorded.)
  CellLayout page{};
  const LayJobView pageView{view.duplex, 0, 0, 0, view.printedPages};
  if (lay_BuildCellLayout(&pageView, &layout, &page) != 0) return -1;
  const LONG kept = JOB_GROUP_OPEN | JOB_KEEP_TRANSFORM;
  const JobPlan plan = job_ReadPlan(pdev);
  if ((pdev->job.pageStore & kept) == kept && (plan.booklet || plan.poster)) {
    lay_ToPageSpace(&page, &m);
  } else {
    lay_ToPdlSpace(&page, &m);
  }
  const FLOAT transform[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  return job_SetPageTransform(pdev, transform);
}

int esc_PlaceStampCell(RenderPdev* pdev) { return job_PlaceOnBookletHalf(pdev, 0, 0, TRUE); }

int esc_PlaceAnnotationOnHalf(RenderPdev* pdev) { return job_PlaceOnBookletHalf(pdev, 0, 0, FALSE); }

// The job pipeline re-reads its fax settings and takes the send list.
int esc_LoadFaxSendList(RenderPdev* pdev, const BYTE* bytes, DWORD length)
{
  return job_ReloadFaxData(pdev, bytes, length);
}

int esc_BookletScale(const RenderPdev* pdev, FLOAT* scale)
{
  LayLayoutState layout{};
  if (pdev == nullptr || scale == nullptr || esc_ReadLayoutState(pdev, &layout) == 0 || layout.bookletNup == 0) {
    return 0;
  }
  LayMatrix cell{};
  FLOAT d = 0;
  if (job_BookletHalfCell(pdev, &cell, &d) != 0 || !(d > 0)) return 0;
  *scale = d;
  return 1;
}
