// Fax broadcast and cover sheets, the form-registration replay with its saved copy, and the capture hand-over.
#include "render/pipeline/job_fax.h"

#include <cstring>
#include <iterator>
#include <string>

#include "joboutput/fax_cover_layout.h"
#include "joboutput/monitor_register.h"
#include "render/draw/cmd_context.h"
#include "render/pipeline/common_members.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/job_header.h"
#include "render/pipeline/job_impose.h"
#include "render/pipeline/job_output.h"
#include "render/pipeline/job_pages.h"
#include "render/pipeline/job_plan.h"
#include "render/pipeline/job_store.h"
#include "render/pipeline/out_stream.h"
#include "render/pipeline/render_pdev.h"
#include "render/pipeline/rfax_cover.h"
#include "render/pipeline/rset_access.h"
#include "settings/fax_temp_files.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "win/windows.h"

namespace {

constexpr WORD kSettingStoredFax = 1800;
constexpr WORD kSettingSavedCopyFolder = 1829;
constexpr WORD kSettingFormName = 338;

// The cover sheet's page: an inserted page of the job's kind on tray 7, monochrome, orientation code 1.
constexpr WORD kCoverTray = 7;
constexpr BYTE kCoverColourByte = 1;
constexpr BYTE kCoverTrayByte = 0;
constexpr DWORD kCoverOrientation = 1;
constexpr FLOAT kPointsPerInch = 72.0F;
constexpr FLOAT kTenthMmPerInch = 254.0F;
constexpr FLOAT kTenthMmPerMm = 10.0F;
constexpr LONG kDefaultResolution = 600;
// The model query of a paper value (as the page begins make it).
constexpr WORD kQueryPaper = 0x8001;

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/' || c == u'\u00A5'; }

size_t Length(const WCHAR* text, size_t max)
{
  size_t n = 0;
  while (n < max && text[n] != 0) ++n;
  return n;
}

// A file name that names nothing but a file in its folder.
bool IsPlainName(const WCHAR* name, size_t max)
{
  const size_t n = Length(name, max + 1);
  if (n == 0 || n > max) return false;
  if ((n == 1 && name[0] == u'.') || (n == 2 && name[0] == u'.' && name[1] == u'.')) return false;
  for (size_t i = 0; i < n; ++i) {
    const WCHAR c = name[i];
    if (c < 0x20 || IsSeparator(c) || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
        c == u'|') {
      return false;
    }
  }
  return true;
}

// A folder on a local drive, named from its root: "X:" and a separator; no "..", no empty or "." walk tricks
// other than what a plain path has.
bool IsLocalAbsoluteFolder(const WCHAR* folder, size_t n)
{
  if (n < 3) return false;
  const WCHAR drive = folder[0];
  const bool letter = (drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z');
  if (!letter || folder[1] != u':' || !IsSeparator(folder[2])) return false;
  size_t start = 3;
  for (size_t i = 3; i <= n; ++i) {
    if (i == n || IsSeparator(folder[i])) {
      const size_t length = i - start;
      if (length == 2 && folder[start] == u'.' && folder[start + 1] == u'.') return false;
      for (size_t k = start; k < i; ++k) {
        const WCHAR c = folder[k];
        if (c < 0x20 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|') {
          return false;
        }
      }
      start = i + 1;
    }
  }
  return true;
}

// The folder box: OK goes on without the copy, Cancel stops.
int AskAboutFolder(HMODULE resources)
{
  WCHAR text[512] = {};
  WCHAR caption[128] = {};
  if (resources != nullptr) {
    (void)LoadStringW(resources, JOB_FOLDER_BOX_TEXT_ID, text, static_cast<int>(std::size(text)));
    (void)LoadStringW(resources, JOB_FOLDER_BOX_CAPTION_ID, caption, static_cast<int>(std::size(caption)));
  }
  const int answer = MessageBoxW(nullptr, text, caption, MB_OKCANCEL | MB_ICONWARNING | MB_SETFOREGROUND);
  return answer == IDOK ? JOB_FOLDER_GO_ON : JOB_FOLDER_CANCEL;
}

// Makes one folder; an existing one must be a folder and no link.
bool MakeFolder(const std::u16string& path)
{
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// The page transform of the cover sheet: device pixels from the paper's top left onto the sheet in units of
// 72 an inch from its lower left.
int SetCoverTransform(RenderPdev* pdev, LONG rx, LONG ry, FLOAT lengthTenthMm)
{
  const FLOAT m[6] = {kPointsPerInch / static_cast<FLOAT>(rx), 0, 0, -kPointsPerInch / static_cast<FLOAT>(ry), 0,
                      lengthTenthMm * kPointsPerInch / kTenthMmPerInch};
  return job_SetPageTransform(pdev, m);
}

// The job's paper as a page begin carries it: the model paper of the job's paper value (setting 262), its code
// and size in millimetres.
int JobPaperOperands(RenderPdev* pdev, BYTE* code, FLOAT* width, FLOAT* length)
{
  LayPrintableArea area{};
  job_GetPagePaper(pdev, &area);
  ModelRecord* record = nullptr;
  WORD value = static_cast<WORD>(area.paperValue);
  WORD type = 0;
  void* found = nullptr;
  if (pdev->model != nullptr &&
      mdb_QueryById(MDB_FULL, pdev->model, pdev->linked, kQueryPaper, &value, &type, &found) == MDB_OK) {
    record = static_cast<ModelRecord*>(found);
  }
  WORD w = 0, l = 0;
  const int chosen = job_ChoosePaperCode(record, area.paperWidth, area.paperLength, code, &w, &l);
  if (record != nullptr) (void)mdb_FreeRecord(&record, MDB_TYPE_OWN);
  if (chosen != 0) return -1;
  *width = static_cast<FLOAT>(w) / kTenthMmPerMm;
  *length = static_cast<FLOAT>(l) / kTenthMmPerMm;
  return 0;
}

// The paper code and size (millimetres) the cover sheet's page begin carries.
int CoverPaperOperands(RenderPdev* pdev, BYTE* code, FLOAT* width, FLOAT* length)
{
  const FaxJobSettings& fax = pdev->faxJob;
  if (fax.singlePage != 0 || fax.coverStyle == FAX_COVER_FORM_NAME) {
    CoverPaper paper{};
    SHORT pdlCode = 0;
    if (rfax_GetCoverPaper(pdev, &paper, &pdlCode, nullptr) != 0 || pdlCode < 0 || pdlCode > 0xFF) return -1;
    *code = static_cast<BYTE>(pdlCode);
    *width = static_cast<FLOAT>(paper.width) / kTenthMmPerMm;
    *length = static_cast<FLOAT>(paper.length) / kTenthMmPerMm;
    return 0;
  }
  if (fax.broadcast != 0) {
    if (fax.paperReady == 0 && job_PrepareFaxPaper(pdev) != 0) return -1;
    *code = fax.paperCode;
    *width = fax.paperWidth;
    *length = fax.paperLength;
    return 0;
  }
  return JobPaperOperands(pdev, code, width, length);
}

}  // namespace

// ---- Fax ------------------------------------------------------------------------------------------------

int job_ReadFaxSettings(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  FaxJobSettings& fax = pdev->faxJob;
  const DWORD paperReady = fax.paperReady;
  const FaxJobSettings kept = fax;
  fax = FaxJobSettings{};
  if (pdev->faxModel == 0) return 0;
  fax.singlePage = job_Setting(pdev, FAX_SETTING_SINGLE_PAGE) == 1 ? 1 : 0;
  if (job_Setting(pdev, FAX_SETTING_COVER_SHEET) == 1) {
    fax.coverStyle = job_Setting(pdev, FAX_SETTING_COVER_STYLE) != 0 ? FAX_COVER_FORM_NAME : FAX_COVER_FORM_FILE;
  }
  const LONG count = job_Setting(pdev, FAX_SETTING_RECIPIENT_COUNT);
  fax.recipientCount = count > 0 ? static_cast<DWORD>(count) : 0;
  fax.broadcast = job_Setting(pdev, FAX_SETTING_HIDE_RECIPIENTS) == 0 && fax.recipientCount >= 2 &&
                          fax.coverStyle != FAX_COVER_NONE && fax.singlePage == 0
                      ? 1
                      : 0;
  fax.storedFax = job_Setting(pdev, kSettingStoredFax) == 1 ? 1 : 0;
  // The paper of a broadcast is the job's; it stays once taken.
  if (paperReady != 0) {
    fax.paperReady = 1;
    fax.paperCode = kept.paperCode;
    fax.paperWidth = kept.paperWidth;
    fax.paperLength = kept.paperLength;
  }
  return 0;
}

int job_ReloadFaxData(RenderPdev* pdev, const BYTE* bytes, DWORD length)
{
  if (pdev == nullptr) return -1;
  if (pdev->faxModel == 0) return 0;
  (void)job_ReadFaxSettings(pdev);
  (void)rfax_FreeSendList(pdev);
  return rfax_LoadSendList(pdev, length, bytes);
}

int job_PrepareFaxPaper(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  FaxJobSettings& fax = pdev->faxJob;
  if (JobPaperOperands(pdev, &fax.paperCode, &fax.paperWidth, &fax.paperLength) != 0) return -1;
  fax.paperReady = 1;
  return 0;
}

int job_EmitCoverSheet(RenderPdev* pdev, const CoverRecipient* recipient)
{
  if (pdev == nullptr || recipient == nullptr || pdev->commands == nullptr) return -1;
  JobState& job = pdev->job;
  const LayoutState savedLayout = pdev->layout;
  job.state |= JOB_SIDE_IN_PROGRESS;

  BYTE code = 0;
  FLOAT width = 0, length = 0;
  int result = CoverPaperOperands(pdev, &code, &width, &length);
  job.pageKind = JOB_PAGE_APPLICATION;
  result |= job_SetPageColour(pdev, JOB_COLOUR_MONO);
  job.currentTray = static_cast<SHORT>(kCoverTray);
  if (result == 0) {
    result |= job_WriteBeginPage(pdev, kCoverColourByte, kCoverTrayByte, code, width, length, kCoverOrientation);
    result |= job_EmitPageValues(pdev);
    job.state |= JOB_LOGICAL_PAGE_OPEN;
    result |= job_WriteEventComment(pdev, JOB_EVENT_START_PAGE);
  }
  LONG rx = job_Setting(pdev, 20);
  LONG ry = job_Setting(pdev, 21);
  if (rx < 1) rx = kDefaultResolution;
  if (ry < 1) ry = rx;
  const DWORD style = pdev->faxJob.coverStyle;
  // A paper the device knows by its code goes without a size: the sheet's own length places the cover.
  FLOAT sheetLength = length * kTenthMmPerMm;
  if (sheetLength <= 0) {
    LayPrintableArea sheet{};
    job_GetPagePaper(pdev, &sheet);
    sheetLength = static_cast<FLOAT>(sheet.paperLength);
  }
  if (result == 0 && style == FAX_COVER_FORM_NAME) result |= rfax_WriteCoverFormReference(pdev);
  if (result == 0) result |= SetCoverTransform(pdev, rx, ry, sheetLength);
  if (result == 0 && style == FAX_COVER_FORM_FILE) result |= rfax_CopyCoverForm(pdev);
  // The form may leave its own transform behind: the cover geometry is set again for the texts.
  if (result == 0) result |= SetCoverTransform(pdev, rx, ry, sheetLength);
  if (result == 0) result |= rfax_WriteCoverText(pdev, recipient);
  if ((job.state & JOB_LOGICAL_PAGE_OPEN) != 0) {
    result |= job_WriteEventComment(pdev, JOB_EVENT_END_LOGICAL);
    job.state &= ~JOB_LOGICAL_PAGE_OPEN;
    result |= job_EmitPageOutput(pdev);
    result |= job_EmitEndPage(pdev);
    result |= job_WriteEventComment(pdev, JOB_EVENT_END_PHYSICAL);
  }
  pdev->layout = savedLayout;
  job.state &= ~JOB_SIDE_IN_PROGRESS;
  return result;
}

int job_EmitFirstCoverSheet(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  auto* recipient = static_cast<CoverRecipient*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(CoverRecipient)));
  if (recipient == nullptr) return -1;
  int result = rfax_GetRecipient(pdev, 0, recipient);
  if (result == 0) result = job_EmitCoverSheet(pdev, recipient);
  GlobalFree(recipient);
  return result;
}

int job_ReplayFaxBroadcast(RenderPdev* pdev)
{
  if (pdev == nullptr || pdev->commands == nullptr) return -1;
  auto* recipient = static_cast<CoverRecipient*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(CoverRecipient)));
  if (recipient == nullptr) return -1;
  const DWORD cached = pdl_EnableStateCache(pdev->commands, 0);
  const bool cover = pdev->faxJob.coverStyle != FAX_COVER_NONE;
  int result = 0;
  for (DWORD i = 0; i < pdev->faxJob.recipientCount; ++i) {
    int r = cover ? rfax_GetRecipient(pdev, i, recipient) : 0;
    if (i > 0 && job_OpenRecipientChannel(pdev, pdev->snapshot.documentName) != 0) {
      result = -1;
      continue;
    }
    // Every recipient's job is written whole, header to trailer, even after a failure on the way; its channel
    // is closed whatever happened, so no spool job stays open.
    if (r == 0) r |= job_WriteJobHeader(pdev, i);
    if (r == 0 && cover) r |= job_EmitCoverSheet(pdev, recipient);
    if (r == 0) r |= job_ReplayStoredPages(pdev);
    if (r == 0) r |= job_WriteJobEpilogue(pdev);
    if (pdev->output != nullptr) r |= out_Flush(pdev->output);
    r |= job_CloseRecipientChannel(pdev);
    if (r == 0 && pdev->jobBlock.monitor.registration != nullptr) {
      (void)jmon_LaunchMonitor(pdev->jobBlock.monitor.registration);
      pdev->jobBlock.monitor.registration = nullptr;
    }
    result |= r;
  }
  (void)pdl_EnableStateCache(pdev->commands, cached);
  GlobalFree(recipient);
  return result;
}

int job_DeleteFaxDataFile(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  RsetPdevSettings settings = pdev_Settings(pdev);
  const WCHAR* path = rset_GetStringSetting(&settings, FAX_SETTING_DATA_FILE);
  if (path == nullptr || path[0] == 0) return 0;
  // The setting comes from the document's settings: anything but our own job file is not ours to delete.
  if (store_IsQvfTempPath(path) == 0) return 0;
  return DeleteFileW(path) || GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
}

// ---- Form registration and the saved copy ----------------------------------------------------------------

int job_EndFormRegistrationJob(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  int result = job_EndPageGroupIfOpen(pdev, pdev->job.sides);
  const bool copy = pdev->snapshot.escapeValue == 0;
  if (copy && job_BeginSavedCopy(pdev) != 0) return -1;
  if (result == 0) result |= job_ReplayFormRegistration(pdev);
  if (copy) result |= job_EndSavedCopy(pdev);
  return result;
}

int job_ReplayFormRegistration(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  int result = job_WriteJobHeader(pdev, 0);
  if (result == 0) {
    result |= job_ReplayGroup(pdev, pdev->job.firstGroup, JOB_REPLAY_BEGIN_PAGE, nullptr, JOB_NO_PARTNER,
                              static_cast<LONG>(pdev->snapshot.colourMode), JOB_NO_TRAY_OVERRIDE);
  }
  if (result == 0) result |= job_EndFormRegistration(pdev);
  if (result == 0) result |= job_WriteJobEpilogue(pdev);
  return result;
}

int job_BuildSavedCopyPath(const WCHAR* folder, const WCHAR* name, const WCHAR* extension, WCHAR* path)
{
  if (folder == nullptr || name == nullptr || extension == nullptr || path == nullptr) return 0;
  const size_t folderChars = Length(folder, JOB_SAVED_COPY_PATH_CHARS);
  if (folderChars >= JOB_SAVED_COPY_PATH_CHARS || !IsLocalAbsoluteFolder(folder, folderChars)) return 0;
  if (!IsPlainName(name, JOB_SAVED_COPY_NAME_CHARS) || !IsPlainName(extension, JOB_SAVED_COPY_EXTENSION_CHARS)) {
    return 0;
  }
  std::u16string whole(folder, folderChars);
  if (!IsSeparator(whole.back())) whole += u'\\';
  whole += name;
  whole += u'.';
  whole += extension;
  if (whole.size() >= JOB_SAVED_COPY_PATH_CHARS) return 0;
  std::memcpy(path, whole.c_str(), (whole.size() + 1) * sizeof(WCHAR));
  return 1;
}

int job_BeginSavedCopy(RenderPdev* pdev)
{
  if (pdev == nullptr || pdev->output == nullptr) return -1;
  WCHAR folder[JOB_SAVED_COPY_PATH_CHARS] = {};
  WCHAR name[JOB_SAVED_COPY_NAME_CHARS + 1] = {};
  rfax_CopyTextSetting(pdev, kSettingSavedCopyFolder, folder, sizeof folder);
  rfax_CopyTextSetting(pdev, kSettingFormName, name, sizeof name);
  // No folder: the job is registered without a copy.
  if (folder[0] == 0) return 0;
  // Only a local folder named from its drive is created or written into.
  WCHAR path[JOB_SAVED_COPY_PATH_CHARS] = {};
  if (job_BuildSavedCopyPath(folder, name[0] != 0 ? name : u"x", u"x", path) == 0) return -1;
  const HMODULE resources = sys_GetResourceModule();
  const int created = job_CreateFolderPath(resources, folder);
  if (created == JOB_FOLDER_CANCEL) return -1;
  if (created == JOB_FOLDER_GO_ON) return 0;
  WCHAR extension[JOB_SAVED_COPY_EXTENSION_CHARS + 1] = {};
  if (resources == nullptr ||
      LoadStringW(resources, JOB_SAVED_COPY_EXTENSION_ID, extension, static_cast<int>(std::size(extension))) <= 0) {
    return -1;
  }
  WCHAR shortFolder[JOB_SAVED_COPY_PATH_CHARS] = {};
  const DWORD shortChars = GetShortPathNameW(folder, shortFolder, JOB_SAVED_COPY_PATH_CHARS);
  const WCHAR* base = shortChars > 0 && shortChars < JOB_SAVED_COPY_PATH_CHARS ? shortFolder : folder;
  if (job_BuildSavedCopyPath(base, name, extension, path) == 0) return -1;
  pdev->output->failureTextId = OUT_SAVED_COPY_TEXT_ID;
  // The copy must begin: a registration whose copy was asked for and cannot be made fails.
  return out_BeginSavedCopy(pdev->output, path) == 0 ? 0 : -1;
}

int job_EndSavedCopy(RenderPdev* pdev)
{
  if (pdev == nullptr || pdev->output == nullptr) return -1;
  if (pdev->output->mode != OUT_MODE_CHANNEL_AND_FILE) return 0;
  return out_EndSavedCopy(pdev->output);
}

int job_CreateFolderPath(HMODULE resources, const WCHAR* path)
{
  if (path == nullptr || path[0] == 0) return 0;
  const size_t n = Length(path, JOB_SAVED_COPY_PATH_CHARS);
  const std::u16string whole(path, n);
  size_t i = 0;
  if (n >= 2 && path[1] == u':') {
    i = 2;
    if (i < n && IsSeparator(path[i])) ++i;
  } else if (n >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // A share: its server and share name are no folders to make.
    i = 2;
    for (int parts = 0; parts < 2 && i < n; ++parts) {
      while (i < n && !IsSeparator(path[i])) ++i;
      if (i < n) ++i;
    }
  }
  for (; i < n; ++i) {
    if (!IsSeparator(path[i]) || i == 0 || IsSeparator(path[i - 1])) continue;
    if (!MakeFolder(whole.substr(0, i))) return AskAboutFolder(resources);
  }
  if (!IsSeparator(path[n - 1]) && !MakeFolder(whole)) return AskAboutFolder(resources);
  return 0;
}

// ---- Hand-over ----------------------------------------------------------------------------------------

namespace {

JobServiceRequest g_serviceRequest = &util_ServiceRequestStub;

}  // namespace

void job_SetHandOverService(JobServiceRequest request)
{
  g_serviceRequest = request != nullptr ? request : &util_ServiceRequestStub;
}

int job_HandOverCaptureFile(RenderPdev* pdev)
{
  if (pdev == nullptr || pdev->capture.name == nullptr) return -1;
  DWORD handOvers = 0;
  std::memcpy(&handOvers, pdev->snapshot.appValue + 4, sizeof handOvers);
  if (handOvers == 0) return -1;
  // Without the outside service the stub answers that it does not apply: nothing is sent.
  return g_serviceRequest(nullptr, 1, pdev->capture.name) == JOB_SERVICE_TOOK_FILE ? 0 : -1;
}

int job_FinishCapture(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  int result = job_EndCapture(pdev);
  if (result != 0) return result;
  // A job nobody took would be lost with its file: it is printed as it was captured.
  if (job_HandOverCaptureFile(pdev) == 0) return 0;
  return job_SendCaptureFile(pdev);
}
