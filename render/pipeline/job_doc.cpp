// Document control of the job pipeline: job initialisation and start, the end of the document, abort and
// release, and the per-job objects they create and free.
#include <cstring>

#include "render/draw/clr_census.h"
#include "render/draw/clr_process.h"
#include "render/draw/cmd_context.h"
#include "render/draw/cmp_binding.h"
#include "render/draw/font_substitute.h"
#include "render/draw/img_output.h"
#include "render/draw/img_queue.h"
#include "render/draw/img_rotate.h"
#include "render/pipeline/esc_escape.h"
#include "render/pipeline/img_plugin.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/job_collector.h"
#include "render/pipeline/job_fax.h"
#include "render/pipeline/job_header.h"
#include "render/pipeline/job_impose.h"
#include "render/pipeline/job_store.h"
#include "render/pipeline/job_output.h"
#include "render/pipeline/job_pages.h"
#include "render/pipeline/job_plan.h"
#include "render/pipeline/out_stream.h"
#include "render/pipeline/render_pdev.h"
#include "render/pipeline/rfax_cover.h"
#include "render/pipeline/rset_access.h"
#include "render/pipeline/rset_snapshot.h"
#include "joboutput/monitor_register.h"
#include "render/pipeline/work_file.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "win/windows.h"

namespace {

constexpr WORD kHeaderItemGlyphMemory = 6;
constexpr WORD kHeaderItemTempRegistryBase = 30;
constexpr WORD kModelStringCompressionLibrary = 5;
constexpr WORD kSettingCaptureAppData = 1339;
constexpr WORD kSettingImageCompression = 330;

// The command context writes into the job's output stream, which moves with it when a reset hands the job to
// another PDEV.
int OutputSink(void* stream, DWORD length, const BYTE* bytes)
{
  return out_Write(static_cast<OutputStream*>(stream), length, bytes);
}

void FreeBlob(RenderPdev* pdev, BYTE** bytes)
{
  if (*bytes != nullptr && pdev->heap != nullptr) HeapFree(pdev->heap, 0, *bytes);
  *bytes = nullptr;
}

// The insert sheet that ends the job: an empty page from its tray, on a sheet of its own (a printed front on
// that tray keeps its back blank first: a sheet break, or below PDL 1.9.3 an empty page when the cover tray and
// the paper print both sides, the rule of every inserted sheet's back).
int EmitInsertSheet(RenderPdev* pdev, const JobPlan& plan)
{
  int result = job_ResetCommandState(pdev, 1);
  if (pdev->job.currentTray == static_cast<SHORT>(plan.insertTray)) {
    result |= job_BlankBackSide(pdev, plan.insertTray, 2, job_NeedsBackSide(pdev, 2));
  }
  return result | job_EmitBlankPage(pdev, plan.insertTray);
}

// The 1-bit compression library of the model, once per job, serving both slots (Part of the job start).
void job_BindCompressionLibrary(RenderPdev* pdev, const JobPlan& plan)
{
  WCHAR* name = nullptr;
  if (pdev->model != nullptr && mdb_GetModelFileName(pdev->model, kModelStringCompressionLibrary, &name) == MDB_OK &&
      name != nullptr) {
    (void)cmp_BindJobCompression(plan.pdlVersion, plan.pluginMode, nullptr, name, &pdev->glyphCompression,
                                 &pdev->imageCompression);
  }
  if (name != nullptr) mdb_FreeBlock(name);
}

// One integer setting of the PDEV's settings written through the data-access library.
int SetIntSetting(RenderPdev* pdev, WORD id, LONG value)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  if (rset_GetSettingById(id, &pdev->settings, pdev->printerData, &type, &size, slot) != DDM_OK) return -1;
  return rset_SetSettingByType(&pdev->settings, pdev->printerData, id, type, value) == DDM_OK ? 0 : -1;
}

}  // namespace

int job_BuildSnapshot(RenderPdev* pdev, DWORD pdlVersion, BOOL heldAppData)
{
  if (pdev == nullptr) return -1;
  ModelCapabilities caps{};
  if (pdev->model != nullptr) (void)mdb_ReadCapabilityWords(pdev->model, &caps);
  // The application's data is captured with the job: setting 1339 reads as on while the blob is held, and
  // the user's value comes back once the settings are decoded.
  int result = 0;
  LONG saved = 0;
  bool lifted = false;
  if (heldAppData && pdev->applicationBlob.bytes != nullptr) {
    saved = job_Setting(pdev, kSettingCaptureAppData);
    lifted = saved != 1;
    if (lifted && SetIntSetting(pdev, kSettingCaptureAppData, 1) != 0) return -1;
  }
  result |= rset_BuildSnapshot(&pdev->snapshot, pdlVersion, &pdev->settings, pdev->printerData, &caps);
  if (lifted) result |= SetIntSetting(pdev, kSettingCaptureAppData, saved);
  // The blob of escape 0x5041 asks for the pages to be stored.
  if (pdev->furtherBlob.bytes != nullptr) pdev->snapshot.storePages = 1;
  return result;
}

void job_SelectFontTable(RenderPdev* pdev)
{
  (void)font_SelectSubstitutionTable(font_AliasTableOfModel(pdev != nullptr ? pdev->model : nullptr));
}

int job_InitJob(RenderPdev* pdev, HANDLE printer)
{
  if (pdev == nullptr) return -1;
  int result = 0;
  std::memset(&pdev->snapshot, 0, sizeof pdev->snapshot);
  const DWORD pdlVersion = job_GetPdlVersion(pdev);
  result |= job_BuildSnapshot(pdev, pdlVersion, FALSE);
  // Fax data left from an earlier job goes; the new list comes by its escape.
  if (pdev->faxModel != 0) (void)rfax_FreeSendList(pdev);
  (void)job_ReadFaxSettings(pdev);
  std::memset(&pdev->layout, 0, sizeof pdev->layout);
  std::memset(&pdev->job, 0, sizeof pdev->job);
  pdev->channel.printer = printer;
  pdev->snapshot.printer = printer;
  // Device-font substitution uses the alias table the model asks for.
  job_SelectFontTable(pdev);
  // Not built here: the fax data of an earlier job (the fax unit owns it).
  result |= job_CreateOutput(pdev);
  return result;
}

int job_StartDoc(RenderPdev* pdev, LPCWSTR documentName)
{
  if (pdev == nullptr) return -1;
  pdev->job.state &= ~JOB_ABORTED;
  const JobPlan plan = job_ReadPlan(pdev);
  int result = 0;

  // The command context writes into the job's output; the form registration keeps no glyphs on the device.
  const DWORD glyphMemory =
      pdl_GlyphMemorySize(pdev->model != nullptr ? mdb_GetHeaderItem(pdev->model, kHeaderItemGlyphMemory, 4, 0) : 0,
                          plan.formRegistration, plan.pluginMode);
  const PdlWriter writer{OutputSink, pdev->output};
  const CommandContextSettings commandSettings{plan.pdlVersion, plan.pluginMode};
  if (pdev->commands != nullptr) (void)pdl_FreeCommandContext(pdev->commands);
  pdev->commands = pdl_CreateCommandContext(&writer, glyphMemory, &commandSettings);
  if (pdev->commands == nullptr) result = -1;
  if (pdev->jobBlock.detectState == nullptr && clr_CreateDetectState(&pdev->jobBlock.detectState) != 0) result = -1;
  // The image store takes the compression setting; plug-in mode sends its images uncompressed.
  const LONG imageCompression = plan.pluginMode ? 0 : job_Setting(pdev, kSettingImageCompression);
  if (pdev->imageTemp == nullptr &&
      img_CreateImageStore(&pdev->imageTemp, &pdev->imageQueue, imageCompression, sys_GetResourceModule()) != 0) {
    result = -1;
  }
  if (!plan.pluginMode && pdev->rotation == nullptr) pdev->rotation = img_CreateRotateBuffer();

  if (pdev->model != nullptr) {
    WCHAR* base = mdb_GetHeaderString(pdev->model, kHeaderItemTempRegistryBase, 0);
    if (base != nullptr) {
      (void)out_SetTempFileRegistryBase(base);
      mdb_FreeBlock(base);
    }
  }
  pdev->job.startTick = GetTickCount();
  job_BindCompressionLibrary(pdev, plan);

  pdev->job.state = JOB_OPEN;
  pdev->job.pageStore = 0;
  util_CopyWideBounded(pdev->snapshot.documentName, documentName != nullptr ? documentName : u"",
                       kSnapshotTextChars - 1);
  result |= jic_Create(pdev);
  if (result == 0) result = job_OpenOutput(pdev);
  return result;
}

int job_IsPageStarted(RenderPdev* pdev)
{
  if (pdev == nullptr) return 0;
  const LONG both = JOB_OPEN | JOB_PAGES_STARTED;
  return (pdev->job.state & both) == both ? 1 : 0;
}

int job_EndDoc(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  JobState& job = pdev->job;
  if ((job.state & JOB_ABORTED) != 0 || (job.state & JOB_OPEN) == 0) return -1;
  int result = 0;
  if ((job.state & JOB_LOGICAL_PAGE_OPEN) != 0) {
    result |= job_WriteEventComment(pdev, JOB_EVENT_END_WITHOUT_PAGE_END);
    result |= job_EndLogicalPage(pdev);
    if ((job.state & JOB_LOGICAL_PAGE_OPEN) != 0) return -1;
  }
  if ((job.state & JOB_SIDE_IN_PROGRESS) != 0) {
    result |= job_WriteEventComment(pdev, JOB_EVENT_END_WITH_NUP_LEFT);
    result |= job_EndPhysicalPage(pdev);
    if ((job.state & JOB_SIDE_IN_PROGRESS) != 0) return -1;
  }
  // A page failure on the way aborted the job: nothing more is written.
  if ((job.state & JOB_ABORTED) != 0) return -1;
  const JobPlan plan = job_ReadPlan(pdev);
  // A printed front in reverse order (or collated by the driver below PDL 1.9.3) gets its empty back.
  if (job_NeedsBackSide(pdev, 1) != 0) result |= job_SkipBackface(pdev, TRUE);
  job.sheets += 1;
  // The image plug-in renders the replayed pages; without it they cannot be printed.
  if (plan.pluginMode && job.printedPages != 0 && result == 0 && img_LoadPlugin(pdev) != 0) result = -1;

  if (job.printedPages != 0) {
    if ((job.pageStore & JOB_STORE_OPEN) != 0) {
      if (plan.formRegistration) {
        if (result == 0) result |= job_EndFormRegistrationJob(pdev);
      } else if (plan.faxBroadcast) {
        if (result == 0) result |= job_ReplayFaxBroadcast(pdev);
      } else {
        // The job with the application's data goes into a file for the outside service; a file that cannot
        // be made leaves the job on the channel.
        const bool captured = plan.captureAppData && result == 0 && job_BeginCapture(pdev) == 0;
        if (result == 0 && plan.deferredPrologue) result |= job_WriteJobHeader(pdev, 0);
        if (result == 0) result |= job_ReplayStoredPages(pdev);
        if (result == 0) result |= job_WriteJobEpilogue(pdev);
        if (captured) result |= job_FinishCapture(pdev);
      }
      result |= job_EndPageStore(pdev);
    } else {
      if (plan.insertSheet) result |= EmitInsertSheet(pdev, plan);
      result |= job_WriteJobEpilogue(pdev);
    }
    if (plan.faxJob) result |= job_DeleteFaxDataFile(pdev);
  }
  // Pages stored at the request of escape 0x5040 alone count as none printed: their store goes with the job.
  if (job.printedPages == 0 && (job.pageStore & JOB_STORE_OPEN) != 0) result |= job_EndPageStore(pdev);
  // The channel is flushed on its own first: the last spool write must count, and closing reports nothing.
  // (A fax broadcast closed its channels itself.)
  if (out_HasChannel(pdev->output)) result |= out_Flush(pdev->output);
  result |= job_CloseOutput(pdev);
  if (result == 0 && job.printedPages != 0 && pdev->jobBlock.monitor.registration != nullptr) {
    (void)jmon_LaunchMonitor(pdev->jobBlock.monitor.registration);
  }
  result |= job_FreeJobResources(pdev);
  job.state &= ~(JOB_OPEN | JOB_PAGES_STARTED);
  return result;
}

int job_AbortJob(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  JobState& job = pdev->job;
  if ((job.state & JOB_ABORTED) != 0 || (job.state & JOB_OPEN) == 0) return -1;
  job.state |= JOB_ABORTED;
  (void)job_CloseOutput(pdev);
  (void)job_FreeJobResources(pdev);
  job.state &= ~(JOB_OPEN | JOB_PAGES_STARTED);
  return 0;
}

int job_ReleaseJob(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  pdev->channel.printer = nullptr;
  pdev->job.state = 0;
  pdev->job.pageStore = 0;
  int result = job_DestroyOutput(pdev);
  result |= job_FreeJobResources(pdev);
  jic_Destroy(pdev);
  return result;
}

int job_FreeJobResources(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  // The settings the application's overrides replaced go back.
  int result = esc_RestoreOverrides(pdev);
  if (pdev->colour != nullptr) {
    if (clr_FreeColourProcessor(pdev->colour) != 0) result = -1;
    pdev->colour = nullptr;
  }
  (void)rfax_FreeSendList(pdev);
  if (pdev->imageTemp != nullptr || pdev->imageQueue != nullptr) {
    if (img_FreeImageStore(&pdev->imageTemp, &pdev->imageQueue) != 0) result = -1;
  }
  if (pdev->rotation != nullptr) {
    img_FreeRotateBuffer(pdev->rotation);
    pdev->rotation = nullptr;
  }
  img_FreeImageBlock(&pdev->imageBlock);
  if (pdev->jobBlock.detectState != nullptr && clr_FreeDetectState(&pdev->jobBlock.detectState) != 0) result = -1;
  if (pdev->jobBlock.monitor.registration != nullptr) {
    if (rjmon_EndRegistration(pdev->jobBlock.monitor.registration) != RJMON_ENDED) result = -1;
    pdev->jobBlock.monitor.registration = nullptr;
  }
  if (pdev->commands != nullptr) {
    result |= pdl_FreeCommandContext(pdev->commands);
    pdev->commands = nullptr;
  }
  (void)cmp_UnbindJobCompression(&pdev->glyphCompression, &pdev->imageCompression);
  FreeBlob(pdev, &pdev->jobIdRecords);
  FreeBlob(pdev, &pdev->tmbInfo.bytes);
  pdev->tmbInfo.length = 0;
  FreeBlob(pdev, &pdev->applicationBlob.bytes);
  pdev->applicationBlob.length = 0;
  FreeBlob(pdev, &pdev->spInfo.bytes);
  pdev->spInfo.length = 0;
  FreeBlob(pdev, &pdev->furtherBlob.bytes);
  pdev->furtherBlob.length = 0;
  esc_FreeDocumentBlocks(pdev);
  result |= job_FreeCaptureFile(pdev);
  result |= img_FreePlugin(pdev);
  return result;
}

int job_NoteResetPdev(RenderPdev* continuing, RenderPdev* replaced)
{
  if (continuing == nullptr || replaced == nullptr) return -1;
  if ((replaced->job.state & JOB_ABORTED) != 0) return -1;
  if ((continuing->job.state & (JOB_ABORTED | JOB_LOGICAL_PAGE_OPEN)) != 0) return -1;
  continuing->job.state |= JOB_GEOMETRY_RESET;
  return 0;
}

int job_InitOverrideState(RenderPdev* pdev) { return esc_InitAppEscapeState(pdev); }
