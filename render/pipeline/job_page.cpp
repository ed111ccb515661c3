// Page control of the job pipeline: the first page of the job, the lazy page gate of the drawing calls, the side
// a page lands on, and the ends of logical and physical pages.
#include "render/draw/clr_process.h"
#include "render/draw/cmd_context.h"
#include "render/pipeline/esc_escape.h"
#include "render/pipeline/img_plugin.h"
#include "render/pipeline/job_collector.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/job_fax.h"
#include "render/pipeline/job_impose.h"
#include "render/pipeline/job_store.h"
#include "render/pipeline/job_header.h"
#include "render/pipeline/job_pages.h"
#include "render/pipeline/job_plan.h"
#include "render/pipeline/render_pdev.h"
#include "render/pipeline/rset_snapshot.h"
#include "settings/process_services.h"
#include "settings/system_utils.h"

namespace {

constexpr DWORD kCapTrayFromSource = 0x10;
constexpr WORD kSettingDefaultSource = 13;
constexpr WORD kSettingPaperSource = 265;
constexpr WORD kSettingTrayRule = 457;
constexpr LONG kSourceFromPaperSource = 15;
constexpr LONG kPaperSourceFromSource = 258;

// After the first side a new sheet begins when the sheet's sides are used up or a change forces one.
void job_CountSheet(JobState& job, bool firstSide, bool change, DWORD sides)
{
  if (firstSide || !(change || job.sideOfSheet >= sides)) return;
  job.sheets += 1;
  job.sideOfSheet = 0;
}

}  // namespace

SHORT job_SelectTray(RenderPdev* pdev)
{
  ModelCapabilities caps{};
  if (pdev->model != nullptr) (void)mdb_ReadCapabilityWords(pdev->model, &caps);
  LONG tray = 0;
  bool source = false;
  if (mdb_TestCapabilityBit(&caps, kCapTrayFromSource) != 0 && job_Setting(pdev, kSettingTrayRule) != 2) {
    tray = job_Setting(pdev, kSettingDefaultSource);
    source = tray != kSourceFromPaperSource;
    if (!source) tray = job_Setting(pdev, kSettingPaperSource);
  } else {
    tray = job_Setting(pdev, kSettingPaperSource);
    source = tray == kPaperSourceFromSource;
    if (source) tray = job_Setting(pdev, kSettingDefaultSource);
  }
  // A tray the user chose by its source replaces the cover tray: cover kind 1 ends there.
  if (source) {
    pdev->layout.coverActive = 0;
    pdev->layout.coverEnded = 1;
  }
  return static_cast<SHORT>(tray);
}

int job_BeginFirstPage(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  JobState& job = pdev->job;
  job.state |= JOB_PAGES_STARTED;
  int result = 0;
  // The application's overrides (escapes 4211 and 4212) go over the settings, and the settings, which may also
  // have changed by escapes of the user interface since the document started, are decoded again. The values the
  // overrides replaced come back when the job's resources are freed.
  result |= esc_ApplyOverrides(pdev);
  result |= job_BuildSnapshot(pdev, pdev->snapshot.pdlVersion, TRUE);
  job.sheets = 0;
  job.sides = 0;
  job.cellsUsed = 0;
  job.sideOfSheet = 0;
  job.firstGroup = 0;
  job.groupCount = 0;
  job.stampBracket = 0;
  job.annotationBracket = 0;
  job.physicalPage = 1;
  result |= job_SetUpLayout(pdev);
  job.orientationCode = job_OrientationCode(pdev);
  // The colour processor reads the settings as the pages will see them; a profile the user refuses stops here.
  if (pdev->colour == nullptr) {
    const RsetPdevSettings settings = pdev_Settings(pdev);
    if (clr_CreateColourProcessor(&pdev->colour, &settings, sys_GetResourceModule(), pdev->printer) != 0) {
      result = -1;
    }
  }

  const JobPlan plan = job_ReadPlan(pdev);
  if (plan.booklet && job_SignatureSheets(pdev) == 0) {
    // Signatures of no sheets cannot be planned: refused before anything is printed.
    result = -1;
  } else {
    result |= job_ResetCommandState(pdev, 1);
    // A form registration and a fax broadcast store their pages; a broadcast's cover sheets take the job's
    // paper as it is now.
    if (plan.faxBroadcast) result |= job_PrepareFaxPaper(pdev);
    const bool stored = plan.formRegistration || plan.faxBroadcast;
    if (result == 0 && !stored && !plan.deferredPrologue) result |= job_WriteJobHeader(pdev, 0);
    if (result == 0 && !stored && plan.faxCoverSheet) {
      result |= job_EmitFirstCoverSheet(pdev);
      // Without the application's pages the cover sheet is the job's page.
      if (result == 0 && plan.faxNoPages) job.printedPages += 1;
    }
    // A separate blank cover sheet goes ahead of the pages, with its back left blank; stored pages get it at
    // their replay.
    if (result == 0 && plan.coverMode == 2 && !plan.storePages && !plan.booklet) {
      result |= job_EmitBlankPage(pdev, plan.coverTray);
      result |= job_BlankBackSide(pdev, plan.coverTray, 2, job_NeedsBackSide(pdev, 2));
    }
  }
  if (result != 0) (void)job_AbortJob(pdev);
  return result;
}

int job_OpenPage(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  JobState& job = pdev->job;
  if ((job.state & JOB_ABORTED) != 0 || pdev->commands == nullptr || (job.state & JOB_OPEN) == 0 ||
      (job.state & JOB_LOGICAL_PAGE_OPEN) != 0) {
    return -1;
  }
  if ((job.state & JOB_PAGES_STARTED) == 0) {
    (void)job_BeginFirstPage(pdev);
    if ((job.state & JOB_ABORTED) != 0) return -1;
  }
  const JobPlan plan = job_ReadPlan(pdev);
  if (plan.faxNoPages) return 0;
  // A reset PDEV may bring another paper: the areas are taken again from it.
  int result = 0;
  if ((job.state & JOB_GEOMETRY_RESET) != 0) {
    result |= job_ComputePrintableArea(pdev);
    result |= job_ComputePaperArea(pdev);
  }
  if ((job.state & JOB_SIDE_IN_PROGRESS) == 0) result |= job_PreparePage(pdev);
  if (result == 0) result |= job_BeginPhysicalPage(pdev);
  if (result != 0) (void)job_AbortJob(pdev);
  return result;
}

int job_EnsurePageForDrawing(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  JobState& job = pdev->job;
  if ((job.state & JOB_ABORTED) != 0) return -1;
  if ((job.state & JOB_OPEN) == 0) {
    pdev->flags |= PDEV_FAILED;
    return -1;
  }
  job.state |= JOB_PAGE_DRAWN;
  // An overlay is drawn into the page the user interface brackets; it opens none.
  if (job_IsOverlayDrawing(pdev) != 0) return 0;
  if ((job.state & JOB_LOGICAL_PAGE_OPEN) == 0) {
    if (job_OpenPage(pdev) != 0) {
      pdev->flags |= PDEV_FAILED;
      return -1;
    }
    // A fax job that prints none of the application's pages: nothing to draw on.
    if ((job.state & JOB_LOGICAL_PAGE_OPEN) == 0) return -1;
  }
  // A page whose colour is decided goes out at once: its group is replayed with the class it ended with.
  if (job_ReplayDetectedPage(pdev) != 0) {
    (void)job_AbortJob(pdev);
    pdev->flags |= PDEV_FAILED;
    return -1;
  }
  return 0;
}

int job_SendPage(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  JobState& job = pdev->job;
  if ((job.state & JOB_ABORTED) != 0 || pdev->commands == nullptr) return -1;
  const JobPlan plan = job_ReadPlan(pdev);
  if (plan.faxNoPages) {
    // The first page still starts the job (and its cover sheet when one is configured).
    if ((job.state & JOB_PAGES_STARTED) == 0 && job.printedPages == 0) return job_BeginFirstPage(pdev);
    return 0;
  }
  // With the store request of escape 0x5040 the pages from the next one on are stored (the plan reads it), on
  // the layout the PDEV has now.
  int result = job_EndLogicalPage(pdev);
  if (result == 0 && job.storeRequest != 0 && (job.state & JOB_PAGES_STARTED) != 0) result |= job_ReplaceLayout(pdev);
  if (result != 0) (void)job_AbortJob(pdev);
  return result;
}

int job_EndLogicalPage(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  JobState& job = pdev->job;
  const JobPlan plan = job_ReadPlan(pdev);
  if ((job.state & JOB_LOGICAL_PAGE_OPEN) == 0) {
    if (plan.skipEmptyPages) return 0;
    // An empty page is output all the same: the gate opens it; what was drawn stays as it was.
    const LONG drawn = job.state & JOB_PAGE_DRAWN;
    if (job_EnsurePageForDrawing(pdev) != 0) return -1;
    job.state = (job.state & ~JOB_PAGE_DRAWN) | drawn;
    if ((job.state & JOB_LOGICAL_PAGE_OPEN) == 0) return -1;
  }
  int result = job_WriteEventComment(pdev, JOB_EVENT_END_LOGICAL);
  job.state &= ~(JOB_LOGICAL_PAGE_OPEN | JOB_GEOMETRY_RESET);
  if (job.holdPageCount == 0) {
    if (job.storeRequest == 0) job.printedPages += 1;
    job.cellsUsed += 1;
    if (job.cellsUsed >= plan.nUp) result |= job_EndPhysicalPage(pdev);
  }
  return result;
}

int job_EndPhysicalPage(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  JobState& job = pdev->job;
  if ((job.state & JOB_LOGICAL_PAGE_OPEN) != 0) return -1;
  const JobPlan plan = job_ReadPlan(pdev);
  int result = 0;
  if (plan.poster && !plan.formRegistration && pdev->snapshot.cutMarks != 0) result |= job_DrawPosterMarks(pdev);
  if (!plan.formRegistration) {
    result |= job_EmitPageOutput(pdev);
    result |= job_EmitEndPage(pdev);
    result |= job_WriteEventComment(pdev, JOB_EVENT_END_PHYSICAL);
  }
  if (plan.pluginMode) img_RestorePdlVersion(pdev);
  if (plan.reverseOrder && plan.separators) result |= job_EmitSeparators(pdev);
  if ((job.pageStore & JOB_GROUP_OPEN) != 0 && job_EndSideGroup(pdev) != 0) return -1;
  // The collector's record of the side, with the paper its begin carried.
  if (pdev->collector != nullptr) result |= jic_AddPage(pdev, pdev->customPaper != 0 ? TRUE : FALSE);
  job.sides += 1;
  job.cellsUsed = 0;
  job.sideOfSheet += 1;
  job.physicalPage += 1;
  job.state &= ~(JOB_SIDE_IN_PROGRESS | JOB_PAGE_DRAWN);
  return result;
}

int job_PreparePage(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  JobState& job = pdev->job;
  const JobPlan plan = job_ReadPlan(pdev);
  job.state |= JOB_SIDE_IN_PROGRESS;
  // An application's colour override decides the page's colour class instead of the settings.
  LONG colourClass = plan.colourMode == 1   ? JOB_COLOUR_MONO
                     : plan.colourMode == 2 ? JOB_COLOUR_COLOUR
                     : plan.colourMode == 0 ? JOB_COLOUR_UNDECIDED
                                            : JOB_COLOUR_OTHER;
  (void)esc_OverrideColourClass(pdev, &colourClass);
  int result = job_SetPageColour(pdev, colourClass);
  result |= job_ResetCommandState(pdev, 0);
  // Booklets and N-up keep the orientation of their first page.
  const bool firstSide = job.sides == 0 && job.sideOfSheet == 0;
  if (firstSide || !(plan.booklet || plan.nUp > 1)) job.orientationCode = job_OrientationCode(pdev);

  // A tray or paper change after the first side starts a new sheet; a printed front then keeps a blank back.
  const SHORT tray = job_PrepareTray(pdev, plan);
  const BOOL paperChanged = job_PaperChanged(pdev);
  const bool change = job_DetectSheetChange(pdev, plan, tray, paperChanged) != FALSE;
  if (change && plan.sides == 2) result |= job_SkipBackface(pdev, job_NeedsBackSide(pdev, 0));
  job_CountSheet(job, firstSide, change, plan.sides);
  if (plan.separators && job.sideOfSheet == 0) {
    // The group of the page comes first, so that the separator ahead of it belongs to it; in reverse order
    // the separators follow the page (at its physical end).
    result |= job_OpenSeparatorGroup(pdev, plan);
    if (!plan.reverseOrder) result |= job_EmitSeparators(pdev);
  }
  result |= job_OpenSideGroup(pdev, plan);
  job.state |= JOB_SIDE_IN_PROGRESS;
  job.currentTray = tray;
  if (plan.pluginMode) img_LimitPdlVersion(pdev);
  result |= job_SwitchDuplex(pdev, paperChanged);
  result |= job_EmitPageStart(pdev);
  return result;
}

int job_BeginPhysicalPage(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  pdev->job.state |= JOB_LOGICAL_PAGE_OPEN;
  const JobPlan plan = job_ReadPlan(pdev);
  int result = job_WriteEventComment(pdev, JOB_EVENT_START_PAGE);
  if (plan.formOverlay) result |= job_DrawFormOverlay(pdev);
  result |= job_SetCellTransform(pdev);
  result |= job_EmitPageValues(pdev);
  if (!plan.pluginMode) pdev->job.imageRotation = job_DecideImageRotation(pdev);
  return result;
}

int job_ResetCommandState(RenderPdev* pdev, int reset)
{
  if (pdev == nullptr || pdev->commands == nullptr) return -1;
  const JobPlan plan = job_ReadPlan(pdev);
  if (reset != 0 || plan.formOverlay) {
    (void)pdl_ResetFontState(pdev->commands);
    // Replays draw pages out of order: the glyph memory is rebuilt at every page end for them.
    const DWORD replayed = plan.poster || plan.booklet || plan.reverseOrder ? 1 : 0;
    pdl_SetPageResetMode(pdev->commands, 1, replayed);
  }
  return pdl_EndPageState(pdev->commands);
}
