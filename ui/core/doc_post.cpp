// Hand-over of a job's data to the renderer after its start of document: what the user interface confirms,
// reads, registers and builds for the job, and the one bracketed batch of private escapes that delivers it.
#include "ui/core/doc_post.h"

#include <cstring>
#include <string>

#include "joboutput/fax_send_list.h"
#include "joboutput/monitor_register.h"
#include "joboutput/pjl_header.h"
#include "joboutput/pjl_trailer.h"
#include "render/pipeline/esc_state.h"
#include "settings/driver_context.h"
#include "settings/fax_temp_files.h"
#include "settings/printer_data_chunks.h"
#include "settings/process_services.h"
#include "settings/settings_records.h"
#include "settings/system_utils.h"
#include "ui/core/doc_start.h"
#include "ui/core/document_events.h"
#include "ui/core/fax_job_file.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_callback.h"
#include "win/memory.h"
#include "win/resource.h"
#include "win/spooler.h"
#include "win/user.h"

namespace {

constexpr int kGo = 1;
constexpr int kStop = -1;
constexpr WORD kLockOpen = 0;
constexpr WORD kLockClose = 1;
constexpr DWORD kDeviceNameChars = 32;
constexpr DWORD kFaxCoverOn = 1;

LONG SettingOr0(DocumentJobState* state, WORD id)
{
  LONG value = 0;
  return ui_ReadSetting(state->settings, state->printerData, id, &value) ? value : 0;
}

bool On(DocumentJobState* state, WORD id) { return SettingOr0(state, id) != 0; }

DWORD ReadU32(const BYTE* at)
{
  DWORD value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void WriteU32(BYTE* at, DWORD value) { std::memcpy(at, &value, sizeof value); }

// The ids block's count; 0 without one.
DWORD MonitorIdCount(const void* ids)
{
  if (ids == nullptr) return 0;
  WORD count = 0;
  std::memcpy(&count, ids, sizeof count);
  return count;
}

// The fax job's send list as the job-output writers take it; null for a job without one.
BYTE* LoadSendList(DocumentJobState* state)
{
  if (state->jobFileBytes == nullptr) return nullptr;
  return fjob_LoadSendList(state->printer, nullptr, state->jobFileSize, state->jobFileBytes, nullptr);
}

// The PJL header context of header n: the state's settings and names, the library lines, the recipients the
// header names and the job's monitor id.
void MakeHeaderContext(DocumentJobState* state, const FaxDestinationRange* range, DWORD monitorPresent, DWORD n,
                       PjlHeaderContext* context)
{
  std::memset(context, 0, sizeof *context);
  context->settings = reinterpret_cast<SettingsRecord*>(state->settings);
  context->printerData = state->printerData;
  context->documentName = state->documentName;
  context->printer = state->printer;
  context->libraryLines = 1;
  context->faxRange = range;
  const DWORD ids = MonitorIdCount(state->monitorJobIds);
  if (ids == 0) return;
  // A print job has one monitor job for all its copies: its id heads each of them.
  const DWORD index = n < ids ? n : 0;
  const char* id = static_cast<const char*>(state->monitorJobIds) + DOC_MONITOR_IDS_HEAD + index * DOC_MONITOR_ID_BYTES;
  context->monitorIdFlag = monitorPresent;
  (void)jmon_CopyAnsiCut(context->monitorJobId, PJL_MONITOR_ID_BYTES, id);
}

// The end of a build: the send list freed, and the new block either dropped after a failure or put in the
// place of the one the state held. 1, or -1 for the failure.
int TakeBuilt(int result, BYTE* list, void* block, void** owned)
{
  (void)fjob_FreeSendList(list);
  if (result != kGo) {
    GlobalFree(block);
    return kStop;
  }
  if (*owned != nullptr) GlobalFree(*owned);
  *owned = block;
  return kGo;
}

}  // namespace

int doc_SelectFaxJobs(DocumentJobState* state, DocFaxJobs* out)
{
  if (out == nullptr) return 0;
  *out = DocFaxJobs{};
  if (state == nullptr || state->faxJob == 0 || state->jobFileBytes == nullptr) return 0;
  // The job file's bytes are a global block of their own size, as the send-list readers take them.
  FaxListHeader header{};
  if (!fjob_CheckSendList(state->jobFileBytes, state->jobFileSize) ||
      !fjob_GetSendListHeader(state->jobFileBytes, &header)) {
    return 0;
  }
  out->present = header.count;
  const LONG recipients = SettingOr0(state, DOC_SETTING_FAX_RECIPIENTS);
  const DWORD wanted = recipients > 0 ? static_cast<DWORD>(recipients) : 0;
  if (SettingOr0(state, DOC_SETTING_FAX_ONE_JOB) != 0) {
    out->count = 1;
    out->firstNumber = wanted;
  } else {
    // Never more jobs than the list has recipients: a job past them would name no one.
    out->count = wanted < out->present ? wanted : out->present;
    out->firstNumber = 1;
  }
  // The renderer sends the job once per recipient only with a cover sheet (setting 376), two recipients or more
  // and the application's pages (setting 381 not 1); every other fax job goes out once, with the header of its
  // first slot, which must then name every recipient.
  out->perRecipient = SettingOr0(state, DOC_SETTING_FAX_ONE_JOB) == 0 && out->count >= 2 &&
                              SettingOr0(state, DOC_SETTING_FAX_RESUBMIT) == static_cast<LONG>(kFaxCoverOn) &&
                              SettingOr0(state, DOC_SETTING_FAX_NO_SHEET) != 1
                          ? TRUE
                          : FALSE;
  return 1;
}

size_t doc_JobHeaderTableBytes(const void* table)
{
  if (table == nullptr) return 0;
  const auto* head = static_cast<const BYTE*>(table);
  const ULONGLONG count = ReadU32(head);
  const ULONGLONG slot = ReadU32(head + 4);
  return static_cast<size_t>(DOC_HEADER_TABLE_HEAD + count * (slot + DOC_HEADER_LENGTH_BYTES));
}

int doc_StartDocPost(HANDLE printer, HDC dc)
{
  if (dc == nullptr) return kStop;
  int result = doc_ConfirmSharedPrinter(printer, dc);
#if defined(MIREL_BUILD_FAX)
  if (result == kGo) result = doc_ReadFaxJobFile(printer, dc);
#endif
  if (result != kGo) return result;
  // A job whose registration failed is printed all the same, without monitor ids.
  (void)doc_RegisterMonitorJobs(printer);
  return doc_SendJobData(printer, dc);
}

int doc_ConfirmSharedPrinter(HANDLE printer, HDC dc)
{
  DocumentJobState* state = doc_FindJobState(printer);
  if (state == nullptr || state->documentStarted == 0) return kStop;
  DWORD jobState = 0;
  if (!doc_SendEscape(dc, DRVESC_QUERY_JOB_STATE, nullptr, 0, &jobState, sizeof jobState)) return kStop;
  state->rendererJobState = jobState;
  if (jobState == 0 || SettingOr0(state, DOC_SETTING_SHARED_WARNING) != 1) return kGo;
  BYTE* info = util_AllocPrinterInfo(printer, 5);
  if (info == nullptr) return kGo;
  PRINTER_INFO_5W level5{};
  std::memcpy(&level5, info, sizeof level5);
  GlobalFree(info);
  constexpr DWORD kSharedNetwork = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK;
  if ((level5.Attributes & kSharedNetwork) != kSharedNetwork) return kGo;
  WCHAR text[DOC_SHARED_WARNING_CHARS + 1] = {};
  const HMODULE resources = sys_GetResourceModule();
  if (resources != nullptr) (void)LoadStringW(resources, DOC_IDS_SHARED_PRINTER, text, DOC_SHARED_WARNING_CHARS + 1);
  const std::u16string caption = ui_ReadTextSetting(state->settings, DOC_SETTING_DEVICE_NAME, kDeviceNameChars);
  const int answer = MessageBoxW(GetActiveWindow(), text, caption.c_str(), MB_ICONWARNING | MB_OKCANCEL);
  state->warningAsked = 1;
  // Only the user's OK lets the job go: a box that could not be shown confirmed nothing.
  return answer == IDOK ? kGo : kStop;
}

#if defined(MIREL_BUILD_FAX)
int doc_ReadFaxJobFile(HANDLE printer, HDC)
{
  DocumentJobState* state = doc_FindJobState(printer);
  if (state == nullptr) return kStop;
  if (state->faxJob == 0) return kGo;
  const std::u16string path =
      ui_ReadTextSetting(state->settings, SHEET_SETTING_FAX_JOB_FILE, QVF_PATH_MAX_CHARS + 1);
  // A job that sends none of the application's pages (setting 381) may come without recipients: the renderer
  // then has no send list to take.
  if (path.empty() && SettingOr0(state, DOC_SETTING_FAX_NO_SHEET) == 1) return kGo;
  BYTE* bytes = nullptr;
  DWORD size = 0;
  if (path.size() >= DOC_PATH_CHARS || doc_LoadFaxJobFile(path.c_str(), &bytes, &size) != FAXJOB_OK) return kStop;
  if (state->jobFileBytes != nullptr) GlobalFree(state->jobFileBytes);
  state->jobFileBytes = bytes;
  state->jobFileSize = size;
  std::memset(state->jobFilePath, 0, sizeof state->jobFilePath);
  std::memcpy(state->jobFilePath, path.c_str(), path.size() * sizeof(WCHAR));
  return kGo;
}
#endif

int doc_RegisterMonitorJobs(HANDLE printer)
{
  DocumentJobState* state = doc_FindJobState(printer);
  if (state == nullptr || state->context == nullptr) return kGo;
  if (!On(state, DOC_SETTING_MONITOR_DEFAULT) || !On(state, DOC_SETTING_MONITOR_REQUEST) ||
      !On(state, DOC_SETTING_JOB_HEADERS) || jmon_IsMonitorAvailable() == 0) {
    return kGo;
  }
  DocFaxJobs fax{};
  const bool isFax = doc_SelectFaxJobs(state, &fax) != 0;
  const DWORD count = isFax ? fax.count : 1;
  auto* ids = static_cast<BYTE*>(GlobalAlloc(GPTR, count * DOC_MONITOR_ID_BYTES + DOC_MONITOR_IDS_HEAD));
  if (ids == nullptr) return kGo;
  const WORD count16 = static_cast<WORD>(count);
  std::memcpy(ids, &count16, sizeof count16);
  BYTE* list = isFax ? LoadSendList(state) : nullptr;
  MonitorJobSource source{};
  source.resources = sys_GetResourceModule();
  source.context = state->context;
  source.settings = state->settings;
  source.printerData = state->printerData;
  source.printer = state->printer;
  source.documentName = state->documentName;
  source.sendList = list;
  int result = kGo;
  for (DWORD n = 0; n < count && result == kGo; ++n) {
    source.recipientNumber = isFax ? fax.firstNumber + n : 0;
    char* id = reinterpret_cast<char*>(ids + DOC_MONITOR_IDS_HEAD + n * DOC_MONITOR_ID_BYTES);
    const MonitorSession session = jmon_RegisterJob(&source, id, DOC_MONITOR_ID_BYTES);
    if (session == nullptr || jmon_LaunchMonitor(session) != MON_OK) result = kStop;
  }
  return TakeBuilt(result, list, ids, &state->monitorJobIds);
}

int doc_BuildJobHeaderTable(HANDLE printer, HDC dc)
{
  DocumentJobState* state = doc_FindJobState(printer);
  if (state == nullptr || !On(state, DOC_SETTING_JOB_HEADERS)) return kGo;
  DWORD faxModel = 0;
  if (!doc_SendEscape(dc, DRVESC_QUERY_FAX_MODEL, nullptr, 0, &faxModel, sizeof faxModel)) return kGo;
  DriverContext* context = state->context;
  if (context == nullptr) return kGo;
  auto* settings = reinterpret_cast<SettingsRecord*>(state->settings);
  const LONG slot = pjl_GetHeaderSize(printer, settings, context->model, context->linked, state->spInfo,
                                      state->spInfoLength);
  // The slot holds the length word and a header of at most S - 4 bytes.
  if (slot <= static_cast<LONG>(DOC_HEADER_LENGTH_BYTES)) return kGo;

  DocFaxJobs fax{};
  const bool isFax = doc_SelectFaxJobs(state, &fax) != 0;
  const LONG copies = SettingOr0(state, DOC_SETTING_COPIES);
  const DWORD count = isFax ? fax.count : (copies > 1 ? static_cast<DWORD>(copies) : 1);
  // A table the renderer would refuse would fail the batch: without one it builds its own header.
  const ULONGLONG sent = DOC_HEADER_TABLE_HEAD + static_cast<ULONGLONG>(count) * (static_cast<ULONGLONG>(slot) + 4);
  if (count == 0 || count > kJobHeaderMaxSlots || static_cast<DWORD>(slot) > kJobHeaderMaxSlotSize ||
      sent - DOC_HEADER_TABLE_HEAD > kJobHeaderMaxBytes) {
    return kGo;
  }
  const auto slotSize = static_cast<DWORD>(slot);
  const size_t blockBytes = static_cast<size_t>(count) * (slotSize + 8) + DOC_HEADER_TABLE_HEAD;
  auto* table = static_cast<BYTE*>(GlobalAlloc(GPTR, blockBytes));
  if (table == nullptr) return kGo;
  const DWORD valuesAt = DOC_HEADER_TABLE_HEAD + slotSize * count;
  WriteU32(table, count);
  WriteU32(table + 4, slotSize);
  WriteU32(table + 8, DOC_HEADER_TABLE_HEAD);
  WriteU32(table + 12, valuesAt);

  BYTE* list = isFax ? LoadSendList(state) : nullptr;
  const DWORD monitorPresent =
      MonitorIdCount(state->monitorJobIds) != 0 ? static_cast<DWORD>(jmon_IsMonitorAvailable()) : 0;
  int result = kGo;
  for (DWORD n = 0; n < count; ++n) {
    FaxDestinationRange range{};
    if (list != nullptr && fax.present != 0) {
      const DWORD only = fax.perRecipient ? n : 0;
      range.first = static_cast<WORD>(only);
      range.last = static_cast<WORD>(fax.perRecipient ? only : fax.present - 1);
      range.sendList = list;
      range.listBytes = fjob_SendListBytes(fax.present);
    }
    PjlHeaderContext header{};
    MakeHeaderContext(state, range.sendList != nullptr ? &range : nullptr, monitorPresent, n, &header);
    BYTE* at = table + DOC_HEADER_TABLE_HEAD + static_cast<size_t>(n) * slotSize;
    // Written with the slot's room after its length word, so that no header runs into the next slot.
    const LONG length = pjl_WriteHeader(context->model, context->linked, &header, state->spInfo, state->spInfoLength,
                                        reinterpret_cast<char*>(at + DOC_HEADER_LENGTH_BYTES),
                                        slotSize - DOC_HEADER_LENGTH_BYTES);
    if (length < 0 || static_cast<DWORD>(length) > slotSize - DOC_HEADER_LENGTH_BYTES) {
      result = kStop;
      break;
    }
    WriteU32(at, static_cast<DWORD>(length));
    WriteU32(table + valuesAt + n * sizeof(DWORD), header.placeholderOffset);
  }
  return TakeBuilt(result, list, table, &state->jobHeaders);
}

int doc_SendJobData(HANDLE printer, HDC dc)
{
  DocumentJobState* state = doc_FindJobState(printer);
  if (state == nullptr) return kStop;
  if (state->documentStarted == 0) return kGo;
  // The renderer's settings as they stand after its start of document; kept only when they came whole.
  auto* current = static_cast<BYTE*>(GlobalAlloc(GPTR, kSettingsRecordSize));
  if (current != nullptr) {
    if (doc_SendEscape(dc, DRVESC_GET_SETTINGS, nullptr, 0, current, kSettingsRecordSize)) {
      std::memcpy(state->settings, current, kSettingsRecordSize);
    }
    GlobalFree(current);
  }
  bool ok = doc_BuildJobHeaderTable(printer, dc) == kGo;
  auto send = [&](ULONG code, const void* bytes, size_t size) {
    ok = doc_SendEscape(dc, code, bytes, size, nullptr, 0) && ok;
  };

  send(DRVESC_SETTINGS_LOCK, &kLockOpen, sizeof kLockOpen);
  if (state->context != nullptr) {
    const int flag = mdb_ModelHasCapability(state->context->model, DOC_CAP_REGION_FROM_COUNTRY) != 0 ? 1 : 0;
    const WORD region = sys_GetPaperRegion(flag);
    send(DRVESC_SET_COUNTRY_CLASS, &region, sizeof region);
  } else {
    ok = false;
  }
  send(DRVESC_SET_DOCUMENT_NAME, state->documentName, sizeof state->documentName);
  send(DRVESC_SET_SETTINGS, state->settings, sizeof state->settings);
  send(DRVESC_SET_PRINTER_DATA, state->printerData, sizeof state->printerData);
  send(DRVESC_SET_ANNOTATION, state->annotation, sizeof state->annotation);
  send(DRVESC_SET_APP_ESC_STATE, state->appEscapeState, sizeof state->appEscapeState);
  if (state->warningAsked != 0) send(DRVESC_SET_WARNING_ACCEPTED, &state->warningAsked, sizeof state->warningAsked);
  if (state->faxJob != 0 && state->jobFileBytes != nullptr) {
    send(DRVESC_SET_FAX_LIST, state->jobFileBytes, state->jobFileSize);
  }
  if (state->jobHeaders != nullptr) {
    send(DRVESC_SET_JOB_HEADERS, state->jobHeaders, doc_JobHeaderTableBytes(state->jobHeaders));
  }
  send(DRVESC_SET_JOB_IDENTITY, state->jobIdentity, sizeof state->jobIdentity);
  if (state->spInfo != nullptr) send(DRVESC_SET_SPINFO, state->spInfo, state->spInfoLength);
  send(DRVESC_SETTINGS_LOCK, &kLockClose, sizeof kLockClose);
  return ok ? kGo : kStop;
}
