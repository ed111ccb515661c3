// Start of a document: what the user interface does at STARTDOC, while it still runs in the application's
// process with the user's rights, before the renderer starts the job.
#include "ui/core/doc_start.h"

#include <climits>
#include <cstring>
#include <string>

#include "joboutput/fax_send_list.h"
#include "settings/driver_context.h"
#include "settings/extension_blocks.h"
#include "settings/fax_temp_files.h"
#include "settings/printer_data_chunks.h"
#include "settings/printer_data_store.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/system_utils.h"
#include "settings/text_format.h"
#include "ui/core/document_events.h"
#include "ui/core/job_resubmit.h"
#include "ui/core/print_auth.h"
#include "ui/core/printer_interface.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_callback.h"
#include "ui/core/uiu_values.h"
#include "win/files.h"
#include "win/memory.h"
#include "win/resource.h"
#include "win/system.h"
#include "win/user.h"

namespace {

constexpr int kResult_Go = 1;
constexpr int kResult_Stop = -1;
constexpr DWORD kNameChars = 260;             // names kept in the identity block and the job state
constexpr DWORD kComputerNameChars = 261;     // capacity GetComputerNameW is given, with the terminator
constexpr DWORD kPathSettingChars = 1024;     // read far enough that a long path is never taken cut short
constexpr DWORD kDateFormatChars = 12;
constexpr DWORD kTimeFormatChars = 10;
constexpr int kDateChars = 11;                // capacity of the date text with the terminator
constexpr int kTimeChars = 6;
constexpr int kUserTextLimit = 63;            // ANSI bytes of the user item
constexpr int kIdentityTextLimit = 31;        // ANSI bytes of the user-and-computer item
constexpr WCHAR kPipePrefix[] = u"\\\\.\\pipe\\";
constexpr WORD kBlobAskSize = 0;
constexpr WORD kBlobAskBytes = 1;
constexpr DWORD kFaxSheetMode = DM_PROMPT | DM_COPY | DM_MODIFY;
constexpr LONG kFaxResubmitOn = 1;

// At most `chars` characters of a text into a buffer of chars + 1, the rest zero.
void CopyName(WCHAR* out, DWORD chars, LPCWSTR text)
{
  DWORD i = 0;
  for (; text != nullptr && i < chars && text[i] != 0; ++i) out[i] = text[i];
  for (; i <= chars; ++i) out[i] = 0;
}

bool SettingIs(void* settings, void* printerData, WORD id, LONG expected)
{
  LONG value = 0;
  return ui_ReadSetting(settings, printerData, id, &value) && value == expected;
}

bool SettingOn(void* settings, WORD id)
{
  LONG value = 0;
  return ui_ReadSetting(settings, nullptr, id, &value) && value != 0;
}

// A wide-text setting that must be readable (an empty text is fine); false when it is not there.
bool ReadTextSetting(void* settings, WORD id, std::u16string* out)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(id, settings, nullptr, &type, &size, slot) != DDM_OK || type != DDM_WSTR) return false;
  const WCHAR* text = nullptr;
  std::memcpy(&text, slot, sizeof text);
  if (text == nullptr) return false;
  *out = ui_ReadTextSetting(settings, id, kPathSettingChars);
  return true;
}

// The application's DOCINFOW, when the input carries a pointer to one.
const DOCINFOW* DocInfoOf(const void* input, ULONG inputSize)
{
  if (input == nullptr || inputSize < sizeof(const DOCINFOW*)) return nullptr;
  const DOCINFOW* info = nullptr;
  std::memcpy(&info, input, sizeof info);
  return info;
}

// The names of the job: the document name into the state, and the identity block. False when the computer
// name or the printer's name cannot be had.
bool FillJobIdentity(HANDLE printer, DocumentJobState* state, const DOCINFOW* info)
{
  if (info->lpszDocName != nullptr) CopyName(state->documentName, kNameChars, info->lpszDocName);
  JobIdentityBlock identity{};
  DWORD size = kComputerNameChars;
  if (!GetComputerNameW(identity.computer, &size)) return false;
  CopyName(identity.document, kNameChars, state->documentName);
  (void)util_GetUserName(identity.user, kIdentityUserChars);
  BYTE* level1 = util_AllocPrinterInfo(printer, 1);
  if (level1 == nullptr) return false;
  PRINTER_INFO_1W printerInfo{};
  std::memcpy(&printerInfo, level1, sizeof printerInfo);
  CopyName(identity.printer, kNameChars, printerInfo.pName);
  GlobalFree(level1);
  std::memcpy(state->jobIdentity, &identity, sizeof identity);
  return true;
}

// The application blob the renderer holds, when it has one; a failure keeps what the state had.
void ReadApplicationBlob(HDC dc, DocumentJobState* state)
{
  DWORD size = 0;
  if (!doc_SendEscape(dc, DRVESC_GET_APP_BLOB, &kBlobAskSize, sizeof kBlobAskSize, &size, sizeof size) || size == 0 ||
      size > INT_MAX) {
    return;
  }
  auto* blob = static_cast<BYTE*>(GlobalAlloc(GPTR, size));
  if (blob == nullptr) return;
  if (!doc_SendEscape(dc, DRVESC_GET_APP_BLOB, &kBlobAskBytes, sizeof kBlobAskBytes, blob, size)) {
    GlobalFree(blob);
    return;
  }
  if (state->appBlob != nullptr) GlobalFree(state->appBlob);
  if (state->tmbInfo != nullptr) GlobalFree(state->tmbInfo);
  state->appBlob = blob;
  state->appBlobLength = size;
  state->tmbInfo = nullptr;
  state->tmbInfoLength = 0;
}

bool IsPipeName(const std::u16string& path)
{
  const size_t prefix = std::char_traits<char16_t>::length(kPipePrefix);
  if (path.size() < prefix) return false;
  for (size_t i = 0; i < prefix; ++i) {
    WCHAR c = path[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<WCHAR>(c - u'A' + u'a');
    if (c != kPipePrefix[i]) return false;
  }
  return true;
}

// The stored blocks of the job: the extension block inside the settings, the TMBInfo when asked for and the
// SPInfo. Only a document-property file of our own (a QVF temporary file) is read; otherwise, or when that
// fails, the user's or the printer's store; the defaults when nothing is stored.
void LoadJobBlocks(HANDLE printer, DriverContext* context, DocumentJobState* state, bool withTmbInfo)
{
  void* extension = state->settings + UI_DEVMODE_BYTES;
  void* tmbInfo = nullptr;
  DWORD tmbLength = 0;
  void* spInfo = nullptr;
  DWORD spLength = 0;
  void** tmbOut = withTmbInfo ? &tmbInfo : nullptr;
  DWORD* tmbLengthOut = withTmbInfo ? &tmbLength : nullptr;
  const std::u16string file = ui_ReadTextSetting(state->settings, SHEET_SETTING_DOCPROP_FILE, kPathSettingChars);
  bool loaded = !file.empty() && !IsPipeName(file) && store_IsQvfTempPath(file.c_str()) &&
                store_LoadDocPropBlocks(printer, context, file.c_str(), SHEET_STORE_DOCPROP_FILE, nullptr, extension,
                                        tmbOut, tmbLengthOut, &spInfo, &spLength) != 0;
  if (!loaded) {
    const int store = SettingIs(state->settings, nullptr, SHEET_SETTING_USER_BLOCKS, 1) ? SHEET_STORE_USER_REGISTRY
                                                                                         : SHEET_STORE_PRINTER_DATA;
    loaded = store_LoadDocPropBlocks(printer, context, nullptr, store, nullptr, extension, tmbOut, tmbLengthOut,
                                     &spInfo, &spLength) != 0;
  }
  if (!loaded) {
    (void)dmx_BuildDefaultExtensionBlock(printer, extension);
    return;
  }
  if (withTmbInfo) {
    state->tmbInfo = static_cast<BYTE*>(tmbInfo);
    state->tmbInfoLength = tmbLength;
  }
  state->spInfo = static_cast<BYTE*>(spInfo);
  state->spInfoLength = spLength;
}

// The TMBInfo becomes a copy of the application blob when none was stored; false when memory runs out.
bool TakeBlobAsTmbInfo(DocumentJobState* state)
{
  if (state->tmbInfo != nullptr || state->appBlob == nullptr) return true;
  auto* copy = static_cast<BYTE*>(GlobalAlloc(GPTR, state->appBlobLength));
  if (copy == nullptr) return false;
  std::memcpy(copy, state->appBlob, state->appBlobLength);
  state->tmbInfo = copy;
  state->tmbInfoLength = state->appBlobLength;
  return true;
}

// The optional outside service is asked whether it takes the job; it never does, so nothing follows. False
// when the model or the setting it is asked with is missing.
bool AskServiceHook(DriverContext* context, void* settings)
{
  if (context->model == nullptr) return false;
  std::u16string text;
  if (!ReadTextSetting(settings, DOC_SETTING_SERVICE_TEXT, &text)) return false;
  ModelCapabilities caps{};
  (void)mdb_ReadCapabilityWords(context->model, &caps);
  (void)sys_ExtSvcIsTarget(&caps, text.c_str());
  return true;
}

#if defined(MIREL_BUILD_FAX)
bool WantsFaxResubmission(void* settings, void* printerData)
{
  LONG kind = 0;
  return SettingIs(settings, printerData, DOC_SETTING_FAX_RESUBMIT, kFaxResubmitOn) &&
         ui_ReadSetting(settings, printerData, DOC_SETTING_FAX_RESUBMIT_KIND, &kind) && (kind == 1 || kind == 2);
}
#endif

#if defined(MIREL_BUILD_FAX)
// The job file of setting 375 (the one the fax-send sheet wrote, or one of ours the application handed in) is
// the job's from here: whatever ends the job, printed or not, deletes it with the job's state, so the recipients'
// numbers in it never outlive the job.
void AdoptFaxJobFile(DocumentJobState* state)
{
  const std::u16string path = ui_ReadTextSetting(state->settings, SHEET_SETTING_FAX_JOB_FILE, kPathSettingChars);
  if (path.empty() || path.size() >= DOC_PATH_CHARS || !store_IsQvfTempPath(path.c_str())) return;
  std::memset(state->jobFilePath, 0, sizeof state->jobFilePath);
  std::memcpy(state->jobFilePath, path.c_str(), path.size() * sizeof(WCHAR));
}
#endif

// What the job still needs from the user, in order; the first refusal stops the asking.
int AskForJob(HANDLE printer, HDC dc, DocumentJobState* state)
{
  DriverContext* context = state->context;
#if defined(MIREL_BUILD_FAX)
  if (state->faxJob != 0) {
    const int sheet = doc_RunFaxSendSheet(printer, dc, state->settings, state->documentName);
    AdoptFaxJobFile(state);
    if (sheet == kResult_Stop) return kResult_Stop;
  }
#else
  (void)dc;
#endif
  if (doc_CheckSecurePrintPasscode(state->settings, state->printerData, context) == 0) return kResult_Stop;
  if (ui_PromptPrintAuthentication(printer, state->settings, state->printerData, context, 1) == 0) {
    return kResult_Stop;
  }
#if defined(MIREL_BUILD_FAX)
  if (state->faxJob != 0 && WantsFaxResubmission(state->settings, state->printerData)) {
    (void)doc_ResubmitStoredJob(printer, state->settings, state->documentName, state->printerData, context);
  }
#endif
  return kResult_Go;
}

// Loads a format string; false when it is missing.
bool LoadFormat(UINT id, WCHAR* out, int capacity)
{
  const HMODULE resources = sys_GetResourceModule();
  return resources != nullptr && LoadStringW(resources, id, out, capacity) > 0;
}

// The locale's date order: 0 month first, 1 day first, 2 year first (also when it cannot be read).
int LocaleDateOrder()
{
  WCHAR text[4] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDATE, text, 4) <= 0) return 2;
  if (text[1] == 0 && text[0] >= u'0' && text[0] <= u'2') return text[0] - u'0';
  return 2;
}

}  // namespace

bool doc_SendEscape(HDC dc, ULONG code, const void* in, size_t inSize, void* out, size_t outSize)
{
  if (inSize > INT_MAX || outSize > INT_MAX) return false;
  return ExtEscape(dc, static_cast<int>(code), static_cast<int>(inSize), static_cast<LPCSTR>(in),
                   static_cast<int>(outSize), static_cast<LPSTR>(out)) > 0;
}

int doc_StartDocPre(HANDLE printer, HDC dc, ULONG inputSize, void* input)
{
  if (dc == nullptr) return kResult_Stop;
  DocumentJobState* state = doc_FindJobState(printer);
  if (state == nullptr) return kResult_Stop;
  (void)doc_FreeJobBuffers(state);
  (void)doc_ResetJobState(state);
  DriverContext* context = state->context;
  if (context == nullptr) return kResult_Stop;

  state->documentStarted = 1;
  if (!doc_SendEscape(dc, DRVESC_UI_PRESENT, &state->documentStarted, sizeof state->documentStarted, nullptr, 0)) {
    return kResult_Stop;
  }
  if (!doc_SendEscape(dc, DRVESC_GET_SETTINGS, nullptr, 0, state->settings, sizeof state->settings)) {
    return kResult_Stop;
  }
  if (const DOCINFOW* info = DocInfoOf(input, inputSize); info != nullptr && !FillJobIdentity(printer, state, info)) {
    return kResult_Stop;
  }
  // In the browser's protected mode nothing this process writes for the user reaches the user's own store, so
  // the user's fax keys and settings are left as they are.
  if (!store_LoadPrinterData(printer, state->printerData, context)) return kResult_Stop;
  state->printerDataLoaded = 1;
  (void)util_GetUserName(state->userName, DOC_USER_CHARS);
  if (!doc_SendEscape(dc, DRVESC_GET_APP_ESC_STATE, nullptr, 0, state->appEscapeState, sizeof state->appEscapeState)) {
    return kResult_Stop;
  }
  ReadApplicationBlob(dc, state);
  store_CleanFaxTempFiles(context, nullptr, nullptr);

  int result = kResult_Go;
  const bool withTmbInfo = state->appBlob != nullptr || SettingOn(state->settings, DOC_SETTING_LOAD_TMBINFO);
  LoadJobBlocks(printer, context, state, withTmbInfo);
  if (withTmbInfo) {
    if (!TakeBlobAsTmbInfo(state)) result = kResult_Stop;
    if (!AskServiceHook(context, state->settings)) return kResult_Stop;
  }
  if (!doc_SendEscape(dc, DRVESC_QUERY_FAX_MODEL, nullptr, 0, &state->faxJob, sizeof state->faxJob)) {
    return kResult_Stop;
  }
  if (result == kResult_Go) result = AskForJob(printer, dc, state);

  // Whatever the user answered, the renderer gets the settings as they now stand.
  (void)doc_NormalizeJobSettings(context, state->settings, state->printerData);
  if (!doc_SendEscape(dc, DRVESC_SET_SETTINGS, state->settings, sizeof state->settings, nullptr, 0)) {
    result = kResult_Stop;
  }
  (void)doc_FillAnnotationInfo(state->annotation, printer, dc, state->settings, state->printerData,
                               state->documentName, context);
  return result;
}

int doc_CheckSecurePrintPasscode(void* settings, void* printerData, DriverContext* context)
{
  if (!SettingIs(settings, printerData, DOC_SETTING_JOB_TYPE, DOC_JOB_TYPE_SECURE)) return 1;
  const int longForm =
      context != nullptr && mdb_ModelHasCapability(context->model, DOC_CAP_LONG_PASSCODE) != 0 ? 1 : 0;
  if (ddm_CheckSecurePrintPasscode(settings, printerData, longForm, nullptr, nullptr) == 1) return 1;
  const int answer = uiu_ShowMessage(GetActiveWindow(), DOC_IDS_WARNING_CAPTION, nullptr, MB_OKCANCEL | MB_ICONWARNING,
                                     DOC_IDS_PASSCODE_WARNING, nullptr);
  if (answer != IDOK) return 0;
  // A job that cannot become a normal one does not print as a secure job with a bad passcode either.
  return ui_WriteSettingOwnType(settings, printerData, DOC_SETTING_JOB_TYPE, DOC_JOB_TYPE_NORMAL) ? 1 : 0;
}

#if defined(MIREL_BUILD_FAX)
int doc_RunFaxSendSheet(HANDLE printer, HDC, void* settings, LPCWSTR documentName)
{
  const std::u16string jobFile = ui_ReadTextSetting(settings, SHEET_SETTING_FAX_JOB_FILE, kPathSettingChars);
  if (!jobFile.empty()) {
    // Only a job file of our own that still exists means the recipients are chosen.
    if (store_IsQvfTempPath(jobFile.c_str()) && GetFileAttributesW(jobFile.c_str()) != INVALID_FILE_ATTRIBUTES) {
      return kResult_Go;
    }
    if (!ui_WriteTextSetting(settings, SHEET_SETTING_FAX_JOB_FILE, u"")) return kResult_Stop;
  }
  if (SettingIs(settings, nullptr, DOC_SETTING_FAX_NO_SHEET, 1)) return kResult_Go;
  auto* copy = static_cast<BYTE*>(GlobalAlloc(GPTR, kSettingsRecordSize));
  if (copy == nullptr) return kResult_Stop;
  std::memcpy(copy, settings, kSettingsRecordSize);
  const LONG answer = ui_ShowFaxSendSheet(GetActiveWindow(), printer, documentName, copy,
                                          static_cast<DEVMODEW*>(settings), kFaxSheetMode);
  if (answer == CPSUI_OK) std::memcpy(settings, copy, kSettingsRecordSize);
  GlobalFree(copy);
  return answer == CPSUI_OK ? kResult_Go : kResult_Stop;
}
#endif

int doc_ResubmitStoredJob(HANDLE printer, void* settings, LPCWSTR, void* printerData, DriverContext* context)
{
  const std::u16string path = ui_ReadTextSetting(settings, DOC_SETTING_STORED_JOB_FILE, kPathSettingChars);
  if (path.empty()) return kResult_Go;
  LPCWSTR printerName = nullptr;
  LPCWSTR portName = nullptr;
  BYTE* info = util_AllocPrinterInfo(printer, 5);
  if (info != nullptr) {
    PRINTER_INFO_5W level5{};
    std::memcpy(&level5, info, sizeof level5);
    printerName = level5.pPrinterName;
    portName = level5.pPortName;
  } else if ((info = util_AllocPrinterInfo(printer, 2)) != nullptr) {
    PRINTER_INFO_2W level2{};
    std::memcpy(&level2, info, sizeof level2);
    printerName = level2.pPrinterName;
    portName = level2.pPortName;
  }
  if (info == nullptr) return kResult_Stop;
  const int printed = doc_ResubmitJobFile(context, static_cast<SettingsRecord*>(settings), printerData, path.c_str(),
                                          printerName, portName, 0);
  GlobalFree(info);
  return printed == 0 ? kResult_Go : kResult_Stop;
}

int doc_FormatAnnotationDateTime(const SYSTEMTIME& local, WCHAR* date, WCHAR* time)
{
  constexpr UINT kDateFormats[] = {DOC_IDS_DATE_MDY, DOC_IDS_DATE_DMY, DOC_IDS_DATE_YMD};
  if (date != nullptr) {
    WCHAR format[kDateFormatChars] = {};
    WCHAR month[4] = {};
    WCHAR day[4] = {};
    if (!LoadFormat(kDateFormats[LocaleDateOrder()], format, kDateFormatChars)) return 0;
    (void)wsprintfW(month, u"%02d", static_cast<int>(local.wMonth % 100));
    (void)wsprintfW(day, u"%02d", static_cast<int>(local.wDay % 100));
    (void)util_FormatPositional(date, kDateChars, format, {static_cast<LONG>(local.wYear), month, day});
  }
  if (time != nullptr) {
    WCHAR format[kTimeFormatChars] = {};
    WCHAR hour[4] = {};
    WCHAR minute[4] = {};
    if (!LoadFormat(DOC_IDS_TIME_FORMAT, format, kTimeFormatChars)) return 0;
    (void)wsprintfW(hour, u"%02d", static_cast<int>(local.wHour % 100));
    (void)wsprintfW(minute, u"%02d", static_cast<int>(local.wMinute % 100));
    (void)util_FormatPositional(time, kTimeChars, format, {hour, minute});
  }
  return 1;
}

int doc_FillAnnotationInfo(void* annotation, HANDLE, HDC, void* settings, void* printerData, LPCWSTR documentName,
                           DriverContext* context)
{
  if (annotation == nullptr) return 1;
  // Cleared first: a text left from the last document would count as present for the renderer.
  AnnotationInfo info{};
  bool any = false;
  WCHAR user[DOC_USER_CHARS] = {};
  bool haveUser = false;
  if (SettingOn(settings, DOC_SETTING_ANNOTATE_USER)) {
    haveUser = util_GetUserName(user, DOC_USER_CHARS) != 0;
    (void)doc_CopyTextLimited(user, info.user, kUserTextLimit);
    any = true;
  }
  if (SettingOn(settings, DOC_SETTING_ANNOTATE_USER + 1)) {
    if (!haveUser) (void)util_GetUserName(user, DOC_USER_CHARS);
    std::u16string text = user;
    const bool userOnly = context != nullptr && mdb_ModelHasCapability(context->model, DOC_CAP_USER_ONLY) != 0;
    if (!userOnly) {
      WCHAR computer[kComputerNameChars] = {};
      DWORD size = kComputerNameChars;
      text += u'\\';
      text += GetComputerNameW(computer, &size) ? computer : DOC_UNKNOWN_HOST;
    }
    (void)doc_CopyTextLimited(text.c_str(), info.identity, kIdentityTextLimit);
    any = true;
  }
  if (SettingOn(settings, DOC_SETTING_ANNOTATE_USER + 2)) {
    CopyName(info.document, kNameChars, documentName);
    any = true;
  }
  if (SettingOn(settings, DOC_SETTING_ANNOTATE_USER + 3)) any = true;
  const bool date = SettingOn(settings, DOC_SETTING_ANNOTATE_TIME - 1);
  const bool time = SettingOn(settings, DOC_SETTING_ANNOTATE_TIME);
  if (date || time) {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    (void)doc_FormatAnnotationDateTime(local, date ? info.date : nullptr, time ? info.time : nullptr);
    any = true;
  }
  (void)printerData;
  info.flag = any ? 1 : 0;
  std::memcpy(annotation, &info, sizeof info);
  return 1;
}
