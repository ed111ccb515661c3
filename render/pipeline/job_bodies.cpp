// The document and page bodies behind DrvStartDoc, DrvStartPage, DrvSendPage and DrvEndDoc: the PDEV's document
// flags around the job pipeline.
#include "render/draw/img_queue.h"
#include "render/draw/path_clip.h"
#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/render_pdev.h"
#include "settings/trace_log.h"
#include "win/windows.h"

namespace {

constexpr DWORD kTraceStartDoc = 0x80000;
constexpr DWORD kTraceStartPage = 0x100000;
constexpr WCHAR kInputDevmode[] = u"<INPUT  DEVMODE>";

// The PDEV of a document call: null (FALSE, no error code) without a surface, null with ERROR_INVALID_PARAMETER
// when the surface's PDEV is not a valid one.
RenderPdev* DocumentPdev(SURFOBJ* surface)
{
  if (surface == nullptr) return nullptr;
  auto* pdev = reinterpret_cast<RenderPdev*>(surface->dhpdev);
  if (pdev_IsValid(pdev) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return pdev;
}

void TraceSettings(RenderPdev* pdev, DWORD category)
{
  (void)trc_DumpSettingValues(category, kInputDevmode, &pdev->settings, pdev->printerData);
}

}  // namespace

BOOL pdev_StartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId)
{
  // The settings are traced only once the PDEV is known to be one.
  RenderPdev* pdev = DocumentPdev(surface);
  if (pdev == nullptr) return FALSE;
  TraceSettings(pdev, kTraceStartDoc);
  const bool stillOpen = (pdev->flags & PDEV_DOC_OPEN) != 0;
  pdev->flags |= PDEV_DOC_OPEN;
  if (jobId != 0) pdev->jobId = jobId;
  // A job carried over from the PDEV this one replaces goes on.
  if ((pdev->flags & PDEV_CARRIED_OVER) != 0) return TRUE;
  // A document that was never ended would lose its objects to the new one: they are released first.
  if (stillOpen) (void)job_ReleaseJob(pdev);
  int result = job_InitJob(pdev, pdev->printer);
  result |= job_StartDoc(pdev, documentName);
  rjob_InitMonitorRecord(&pdev->jobBlock.monitor, nullptr, pdev->jobId);
  pdev->flags &= ~(PDEV_PAGES_STARTED | PDEV_PAGE_OPEN);
  if (result != 0) {
    pdev->flags |= PDEV_FAILED;
    return FALSE;
  }
  return TRUE;
}

BOOL pdev_StartPage(SURFOBJ* surface)
{
  RenderPdev* pdev = DocumentPdev(surface);
  if (pdev == nullptr) return FALSE;
  TraceSettings(pdev, kTraceStartPage);
  if ((pdev->flags & PDEV_FAILED) != 0) return FALSE;
  if ((pdev->flags & PDEV_PAGE_OPEN) != 0) return TRUE;
  if (job_IsPageStarted(pdev) == 0) pdev->flags |= PDEV_PAGES_STARTED;
  // The page is opened in the job by its first drawing call; the clip is set again before that call.
  path_ResetClipState(pdev);
  pdev->flags |= PDEV_PAGE_OPEN;
  pdev->flags &= ~PDEV_CARRIED_OVER;
  return TRUE;
}

BOOL pdev_SendPage(SURFOBJ* surface)
{
  RenderPdev* pdev = DocumentPdev(surface);
  if (pdev == nullptr) return FALSE;
  BOOL result = TRUE;
  const LONG pagesStarted = JOB_PAGES_STARTED | JOB_ABORTED;
  if ((pdev->job.state & pagesStarted) == JOB_PAGES_STARTED && img_FlushImageQueue(pdev, 1) != 0) result = FALSE;
  if (job_SendPage(pdev) != 0) result = FALSE;
  pdev->flags &= ~PDEV_PAGE_OPEN;
  return result;
}

BOOL pdev_EndDoc(SURFOBJ* surface, FLONG flags)
{
  RenderPdev* pdev = DocumentPdev(surface);
  if (pdev == nullptr) return FALSE;
  BOOL result = TRUE;
  if ((flags & ED_ABORTDOC) != 0) {
    (void)job_AbortJob(pdev);
  } else if ((pdev->flags & PDEV_PAGES_STARTED) != 0) {
    // A job whose pages, trailer or spool writes failed did not print: the caller is told.
    if (job_EndDoc(pdev) != 0) result = FALSE;
  }
  (void)job_ReleaseJob(pdev);
  pdev->flags &= ~(PDEV_DOC_OPEN | PDEV_PAGES_STARTED | PDEV_CARRIED_OVER);
  return result;
}
