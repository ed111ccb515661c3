// The job's plan: the decoded switches the job pipeline decides by.
#include "render/pipeline/job_plan.h"

#include "render/pipeline/render_pdev.h"
#include "render/pipeline/rset_snapshot.h"
#include "settings/setting_dictionary.h"

namespace {
// Turns the PDEV's settings into the values the job pipeline branches on. A plan is filled mostly
// from the snapshot, with fax and store state added from the PDEV itself; settings read one at a
// time fall back to 0, which the resolution getters turn into the default. Nothing is cached, so a
// plan shows the state at the time of the call.
constexpr WORD kSettingResolutionX = 20;
constexpr WORD kSettingResolutionY = 21;
}  // namespace

LONG job_Setting(RenderPdev* pdev, WORD id)
{
  if (pdev == nullptr) return 0;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  if (rset_GetSettingById(id, &pdev->settings, pdev->printerData, &type, &size, slot) != DDM_OK) return 0;
  // The slot is converted as a number, so text and font settings are turned away first and read as
  // 0.
  if (type == DDM_WSTR || type == DDM_LOGFONT) return 0;
  return ddm_TypedValueAsInt(type, slot);
}

// An unreadable setting arrives as 0 and so becomes 600.
LONG job_ResolutionX(RenderPdev* pdev) { return job_EffectiveResolution(job_Setting(pdev, kSettingResolutionX)); }

LONG job_ResolutionY(RenderPdev* pdev) { return job_EffectiveResolution(job_Setting(pdev, kSettingResolutionY)); }

JobPlan job_ReadPlan(RenderPdev* pdev)
{
  const PrintSettingsSnapshot& snap = pdev->snapshot;
  JobPlan plan{};
  plan.pdlVersion = snap.pdlVersion;
  plan.colourMode = static_cast<LONG>(snap.colourMode);
  plan.sides = snap.sides;
  // A count of 0 becomes 1, so nUp is never 0.
  plan.nUp = snap.nup != 0 ? snap.nup : 1;
  plan.skipEmptyPages = snap.pageCopy != 0;
  plan.formRegistration = snap.formRegistration != 0;
  plan.formOverlay = snap.formOverlay != 0;
  plan.poster = snap.poster != 0;
  plan.booklet = snap.booklet != 0;
  plan.reverseOrder = snap.reverseOrder != 0;
  plan.pluginMode = snap.setting1343 != 0;
  plan.storePages = snap.storePages != 0 || pdev->job.storeRequest != 0;
  plan.deferredPrologue = snap.deferPrologue != 0;
  plan.insertSheet = snap.insertSheet != 0;
  plan.insertTray = snap.insertTray;
  plan.separators = snap.separator != 0;
  plan.perPageDuplex = snap.perPageDuplex != 0;
  plan.coverMode = snap.coverMode;
  plan.coverTray = snap.coverTray;
  plan.captureAppData = snap.capturedAppData != 0;
  plan.faxJob = pdev->faxModel != 0;
  plan.faxNoPages = plan.faxJob && job_Setting(pdev, 381) == 1;
  plan.faxCoverSheet = plan.faxJob && job_Setting(pdev, 376) == 1;
  // A fax broadcast and a form registration replay their stored pages at the end of the document.
  plan.faxBroadcast = plan.faxJob && pdev->faxJob.broadcast != 0;
  // Must follow the assignments of storePages and faxBroadcast: it overrides the first and depends
  // on the second.
  if (plan.faxBroadcast || plan.formRegistration) plan.storePages = TRUE;
  return plan;
}
