// The job's plan: the decoded switches the job pipeline decides by.
#include "render/pipeline/job_plan.h"

#include "render/pipeline/job_pending.h"
#include "render/pipeline/render_pdev.h"
#include "settings/setting_dictionary.h"

namespace {

BOOL On(RenderPdev* pdev, WORD id) { return job_Setting(pdev, id) != 0 ? TRUE : FALSE; }

}  // namespace

LONG job_Setting(RenderPdev* pdev, WORD id)
{
  if (pdev == nullptr) return 0;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  if (rset_GetSettingById(id, &pdev->settings, pdev->printerData, &type, &size, slot) != DDM_OK) return 0;
  if (type == DDM_WSTR || type == DDM_LOGFONT) return 0;
  return ddm_TypedValueAsInt(type, slot);
}

JobPlan job_ReadPlan(RenderPdev* pdev)
{
  JobPlan plan{};
  plan.pdlVersion = rset_SnapshotPdlVersion(&pdev->snapshot);
  if (plan.pdlVersion < kPdlVersionLowest) plan.pdlVersion = kPdlVersionLowest;
  const LONG colour = job_Setting(pdev, 270);
  plan.colourMode = colour == 1 ? 1 : colour == 2 ? 2 : colour == 3 && !On(pdev, 1289) ? 2 : 0;
  const LONG duplex = job_Setting(pdev, 16);
  plan.sides = duplex == 2 || duplex == 3 ? 2 : 1;
  const LONG nUp = job_Setting(pdev, 295);
  plan.nUp = nUp == 2 || nUp == 4 || nUp == 8 || nUp == 16 || nUp == 32 ? static_cast<DWORD>(nUp) : 1;
  plan.skipEmptyPages = On(pdev, 1334);
  plan.formRegistration = job_Setting(pdev, 336) == 1;
  plan.formOverlay = job_Setting(pdev, 339) == 1;
  const LONG layout = job_Setting(pdev, 321);
  plan.poster = layout == 1;
  plan.booklet = layout == 2;
  plan.reverseOrder = On(pdev, 1312);
  const BOOL collateByDriver = job_Setting(pdev, 12) > 1 && job_Setting(pdev, 18) == 1;
  plan.pluginMode = On(pdev, 1343);
  plan.storePages = plan.reverseOrder || collateByDriver || plan.pluginMode || pdev->job.storeRequest != 0;
  plan.deferredPrologue = plan.formRegistration;
  plan.insertSheet = job_Setting(pdev, 405) == 1;
  plan.separators = job_Setting(pdev, 406) == 1;
  plan.perPageDuplex = On(pdev, 1350) && On(pdev, 4103) && plan.pdlVersion >= 0x01020008;
  plan.faxJob = pdev->faxModel != 0;
  plan.faxNoPages = plan.faxJob && job_Setting(pdev, 381) == 1;
  plan.faxCoverSheet = plan.faxJob && job_Setting(pdev, 376) == 1;
  return plan;
}

int job_IsDirectPath(const JobPlan& plan)
{
  // Per-page colour detection records each page until its colour is known, so it needs the page store too.
  return plan.nUp == 1 && !plan.formRegistration && !plan.storePages && !plan.booklet && !plan.poster &&
                 !plan.separators && plan.colourMode != 0 && !plan.faxCoverSheet
             ? 1
             : 0;
}
