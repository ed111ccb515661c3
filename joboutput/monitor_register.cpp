// Job registration with the document-monitor client: parameter check, record hand-over, name and kind gathering.
#include "joboutput/monitor_register.h"

#include <cstring>
#include <ctime>
#include <string>

#include "joboutput/fax_send_list.h"
#include "joboutput/monitor_binding.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "settings/text_format.h"
#include "win/records.h"
#include "win/resource.h"
#include "win/spooler.h"
#include "win/system.h"
#include "win/text.h"

namespace {

// Settings read by the registration.
constexpr WORD ID_MONITOR_VALUE = 320;
constexpr WORD ID_JOB_TYPE = 334;
// The value 1 takes precedence over ID_JOB_TYPE, which is then not read at all.
constexpr WORD ID_STORED_JOB = 336;
constexpr WORD ID_STORED_JOB_NAME = 338;
// The value 1 registers a job as a print even when its send list has recipients; an unreadable
// setting counts as 0 and leaves it a fax.
constexpr WORD ID_NO_FAX_JOB = 381;
constexpr WORD ID_OUTPUT_TRAY = 266;
constexpr WORD ID_BOX_TEXT = 435;
constexpr WORD ID_DELAY_HOUR = 451;
constexpr WORD ID_DELAY_MINUTE = 452;
constexpr WORD ID_DELAYED_FAX = 1800;
// 1 or 4 selects ID_USER_NAME_A and 5 or 6 selects ID_USER_NAME_B; other values leave the name to
// the fallbacks in UserName.
constexpr WORD ID_USER_NAME_SOURCE = 5127;
constexpr WORD ID_USER_NAME_A = 5121;
constexpr WORD ID_USER_NAME_B = 5150;

// Job types of setting 334.
constexpr LONG JOB_TYPE_1 = 1;
constexpr LONG JOB_TYPE_2 = 2;
constexpr LONG JOB_TYPE_3 = 3;
constexpr LONG JOB_TYPE_DELAYED = 4;

// Resource strings of the summaries; the renderer keeps the same texts as its strings 7-12.
#if defined(MIREL_BUILD_RENDER)
constexpr UINT kStrBase = 7;
#else
constexpr UINT kStrBase = 5139;
#endif
constexpr UINT STR_MORE_AFTER_LONG_NAME = kStrBase + 0;   // format with the count of further recipients
constexpr UINT STR_MORE_AFTER_SHORT_NAME = kStrBase + 1;  // the same for names below kShortNameBytes
constexpr UINT STR_MORE_AFTER_LONG_NUMBER = kStrBase + 2;
constexpr UINT STR_MORE_AFTER_NUMBER = kStrBase + 3;
constexpr UINT STR_CODE_PREFIX = kStrBase + 4;           // before an abbreviated-dial code
constexpr UINT STR_BOX_SEPARATOR = kStrBase + 5;          // between the box option name and its text

// Summary limits (bytes without terminator).
constexpr int kNameCutBytes = 30;
constexpr int kShortNameBytes = 25;
constexpr int kNumberCutBytes = 31;
// From this length on a number is cut again to kLongNumberCutBytes, which leaves 31 - 25 = 6 bytes
// of the summary field for the text appended to it.
constexpr int kLongNumberBytes = 29;
constexpr int kLongNumberCutBytes = 25;

constexpr int kResourceChars = 256;
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerDay = 86400;

bool Present(const char* text) { return text != nullptr && text[0] != 0; }

// Below the field's capacity, that is with room for the terminator.
bool Fits(const char* text, int fieldBytes) {
  // The scan stops at fieldBytes, so an unterminated buffer of that size is not read past its end.
  // With a 64-byte field, 63 bytes of text fit and 64 do not. The text must not be null, hence the
  // Present checks that come first in jmon_SubmitJob.
  return strnlen(text, static_cast<size_t>(fieldBytes)) < static_cast<size_t>(fieldBytes);
}

void CopyField(char* field, int fieldBytes, const char* text) {
  // A null text leaves the field as it was, which is all zeros in the record built by
  // jmon_SubmitJob.
  if (text != nullptr) jmon_CopyAnsiCut(field, fieldBytes, text);
}

// ---- Settings ---------------------------------------------------------------------------------------------

bool ReadInt(const MonitorJobSource& source, WORD id, LONG* value) {
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  LONG size = 0;
  if (ddm_GetSettingById(id, source.settings, source.printerData, &type, &size, slot) != DDM_OK) return false;
  // A text setting has an address in its slot (see ReadText), so reading that as a number would
  // give a meaningless value.
  if (type == DDM_WSTR || type == DDM_LOGFONT) return false;
  *value = ddm_TypedValueAsInt(type, slot);
  return true;
}

// An unreadable setting and a stored 0 look the same to the caller, so 0 has to stand for the
// default choice wherever this is used.
LONG IntOr0(const MonitorJobSource& source, WORD id) {
  LONG value = 0;
  return ReadInt(source, id, &value) ? value : 0;
}

// The text of a WSTR setting; empty when it cannot be read.
std::u16string ReadText(const MonitorJobSource& source, WORD id) {
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  LONG size = 0;
  if (ddm_GetSettingById(id, source.settings, source.printerData, &type, &size, slot) != DDM_OK) return {};
  if (type != DDM_WSTR || size <= 0) return {};
  const BYTE* field = nullptr;
  // The slot holds the address of the text, not its characters; memcpy reads it without relying on
  // the alignment of the byte array.
  std::memcpy(&field, slot, sizeof field);
  if (field == nullptr) return {};
  // The size is in bytes: 20 bytes make 10 characters, and the string gets an 11th for the
  // terminator before it is shrunk to the copied length.
  const int fieldChars = size / static_cast<int>(sizeof(WCHAR));
  std::u16string text(static_cast<size_t>(fieldChars) + 1, u'\0');
  const int count = util_CopyFieldText(text.data(), fieldChars + 1, field, fieldChars);
  text.resize(count > 0 ? static_cast<size_t>(count) : 0);
  return text;
}

// The model's option name of a setting's value (a scalar in its slot, or a text); empty when there is none.
std::u16string OptionName(const MonitorJobSource& source, WORD id, const void* value) {
  if (source.context == nullptr || source.context->model == nullptr) return {};
  WCHAR* name = nullptr;
  // Here 0 means success. The name arrives in a block that this function has to release, so it is
  // copied before mdb_FreeBlock.
  if (mdb_GetOptionName(source.context->model, source.context->linked, id, value, &name) != 0 || !name) {
    return {};
  }
  std::u16string text(name);
  mdb_FreeBlock(name);
  return text;
}

std::u16string ScalarOptionName(const MonitorJobSource& source, WORD id) {
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  LONG size = 0;
  if (ddm_GetSettingById(id, source.settings, source.printerData, &type, &size, slot) != DDM_OK) return {};
  if (type == DDM_WSTR || type == DDM_LOGFONT) return {};
  // A scalar is passed by the address of its slot, whereas a text value such as the box text is
  // passed as the text pointer itself.
  return OptionName(source, id, slot);
}

// ---- Texts ------------------------------------------------------------------------------------------------

std::string ToAnsi(const std::u16string& text) {
  if (text.empty()) return {};
  // CP_ACP is the code page that GetACP reports, so the lead-byte test in jmon_CopyAnsiCut fits
  // the bytes produced here.
  char* converted = util_WideToCodePageAlloc(CP_ACP, text.c_str());
  if (converted == nullptr) return {};
  std::string result(converted);
  util_FreeBuffer(converted);
  return result;
}

// Cut to at most `bytes` bytes without splitting a double-byte character.
std::string Cut(const std::string& text, int bytes) {
  // The extra byte takes the terminator: a cut to 30 bytes calls jmon_CopyAnsiCut with capacity
  // 31. The resize then drops the unused tail.
  std::string out(static_cast<size_t>(bytes) + 1, '\0');
  const int length = jmon_CopyAnsiCut(out.data(), bytes + 1, text.c_str());
  out.resize(static_cast<size_t>(length));
  return out;
}

std::u16string ResourceText(HMODULE resources, UINT id) {
  WCHAR text[kResourceChars] = {};
  if (resources == nullptr || LoadStringW(resources, id, text, kResourceChars) <= 0) return {};
  return text;
}

// A resource format filled with one number; the format is the resource file's, so it is read only through
// the positional formatter and only with the typed argument given here.
std::string FormatCount(HMODULE resources, UINT id, LONG count) {
  const std::u16string format = ResourceText(resources, id);
  // Without the format string the summary just goes without its suffix; the registration carries
  // on.
  if (format.empty()) return {};
  WCHAR text[kResourceChars] = {};
  util_FormatPositional(text, kResourceChars, format.c_str(), {FormatArg(count)});
  return ToAnsi(text);
}

std::u16string FieldText(const WCHAR* field, int chars) {
  // One character more than the field, so that a field filled to its full width still has room for
  // a terminator.
  std::u16string text(static_cast<size_t>(chars) + 1, u'\0');
  const int count = util_CopyFieldText(text.data(), chars + 1, field, chars);
  text.resize(count > 0 ? static_cast<size_t>(count) : 0);
  return text;
}

// Printer and port names from the printer's level-5 information, for those still empty.
void NamesFromPrinter(HANDLE printer, std::u16string* printerName, std::u16string* portName) {
  if (printer == nullptr) return;
  DWORD needed = 0;
  // This call is expected to fail for lack of a buffer; it is made for the size it leaves in
  // needed. If no size comes back, needed stays 0 and the next test ends the search.
  GetPrinterW(printer, 5, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_5W)) return;
  std::string buffer(needed, '\0');
  auto* bytes = reinterpret_cast<BYTE*>(buffer.data());
  if (!GetPrinterW(printer, 5, bytes, needed, &needed)) return;
  PRINTER_INFO_5W info = {};
  std::memcpy(&info, bytes, sizeof info);
  // The structure's pointers lead into the buffer, so the names are copied out before it goes
  // away. A name the caller already has is kept.
  if (printerName->empty() && info.pPrinterName != nullptr) *printerName = info.pPrinterName;
  if (portName->empty() && info.pPortName != nullptr) *portName = info.pPortName;
}

// Tries the configured setting, then the caller's name, then the logged-on user, moving on while
// the name is empty. If all of them are empty, jmon_SubmitJob refuses the job with
// MON_TEXT_MISSING.
std::u16string UserName(const MonitorJobSource& source) {
  std::u16string name;
  const LONG from = IntOr0(source, ID_USER_NAME_SOURCE);
  if (from == 1 || from == 4) name = ReadText(source, ID_USER_NAME_A);
  if (from == 5 || from == 6) name = ReadText(source, ID_USER_NAME_B);
  if (name.empty() && source.userName != nullptr) name = source.userName;
  if (name.empty()) {
    WCHAR logged[MON_USER_BYTES] = {};
    if (util_GetUserName(logged, MON_USER_BYTES)) name = logged;
  }
  return name;
}

// The two fax summaries of the current recipient; false when the recipient is not in the list.
bool FaxSummaries(const MonitorJobSource& source, DWORD count, std::string* recipients, std::string* numbers) {
  // Recipient numbers start at 1 and list indexes at 0, so recipient 3 is entry 2; number 0 is
  // taken as the first recipient.
  const DWORD index = source.recipientNumber > 0 ? source.recipientNumber - 1 : 0;
  FaxRecipient entry = {};
  if (!fjob_GetSendListEntry(source.sendList, index, &entry)) return false;
  const LONG further = static_cast<LONG>(count) - 1;

  std::string name = Cut(ToAnsi(FieldText(entry.name, FAX_NAME_CHARS)), kNameCutBytes);
  if (count > 1) {
    // The length compared is that of the name after its cut to 30 bytes, in ANSI bytes: 24 takes
    // the short-name format, 25 the long-name one. With three recipients the number filled in is
    // 2.
    const UINT format = static_cast<int>(name.size()) < kShortNameBytes ? STR_MORE_AFTER_SHORT_NAME
                                                                        : STR_MORE_AFTER_LONG_NAME;
    name += FormatCount(source.resources, format, further);
  }
  // Cut after formatting so that a long name never fails the registration.
  *recipients = Cut(name, MON_SUMMARY_BYTES - 1);

  std::u16string wideNumber = FieldText(entry.number, FAX_NUMBER_CHARS);
  // The prefix goes on before the cut, so it counts towards the 31 bytes and towards the
  // long-number test below.
  if (entry.kind == FAX_KIND_CODE) wideNumber = ResourceText(source.resources, STR_CODE_PREFIX) + wideNumber;
  std::string number = Cut(ToAnsi(wideNumber), kNumberCutBytes);
  if (count > 1) {
    // A 28-byte number stays whole and leaves 3 bytes for the appended text; one of 29 bytes is
    // shortened to 25 and leaves 6. The final cut bounds the result whatever the length of the
    // resource text.
    if (static_cast<int>(number.size()) >= kLongNumberBytes) {
      number = Cut(number, kLongNumberCutBytes) + ToAnsi(ResourceText(source.resources, STR_MORE_AFTER_LONG_NUMBER));
    } else {
      number += ToAnsi(ResourceText(source.resources, STR_MORE_AFTER_NUMBER));
    }
  }
  *numbers = Cut(number, MON_SUMMARY_BYTES - 1);
  return true;
}

// Seconds from now until hour:minute, the next day when that time has passed.
DWORD DelayUntil(__time64_t now, BYTE hour, BYTE minute) {
  struct tm local = {};
  if (_localtime64_s(&local, &now) != 0) return 0;
  // Both times are seconds since local midnight. For 01:15 asked at 23:30:00, target is 4500 and
  // current 84600; the difference of -80100 plus 86400 gives 6300 seconds, that is 1 hour 45
  // minutes.
  const long target = static_cast<long>(hour) * kSecondsPerHour + static_cast<long>(minute) * kSecondsPerMinute;
  const long current = static_cast<long>(local.tm_hour) * kSecondsPerHour +
                       static_cast<long>(local.tm_min) * kSecondsPerMinute + local.tm_sec;
  long delay = target - current;
  // A target equal to the current second counts as passed and gives a full day, not 0.
  if (target <= current) delay += kSecondsPerDay;
  return static_cast<DWORD>(delay);
}

}  // namespace

// Returns the bytes copied without the terminator. A null text gives an empty string, while a null
// buffer or a capacity below 1 writes nothing.
int jmon_CopyAnsiCut(char* out, int capacity, const char* text) {
  if (out == nullptr || capacity <= 0) return 0;
  int length = 0;
  if (text != nullptr) {
    const UINT codePage = GetACP();
    while (text[length] != 0) {
      // A lead byte directly before the terminator counts as one byte; taken as two, the scan
      // would step over the terminator and read on.
      const int width =
          (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[length])) && text[length + 1] != 0) ? 2 : 1;
      // The last byte is kept for the terminator. With capacity 5, three single bytes followed by
      // a double-byte character stop at 3, because 3 + 2 exceeds 4; half a character is not
      // copied.
      if (length + width > capacity - 1) break;
      length += width;
    }
    std::memcpy(out, text, static_cast<size_t>(length));
  }
  out[length] = 0;
  return length;
}

// On MON_OK the open session passes to the caller, who has to close it or give it to
// jmon_LaunchMonitor; on failures past the pointer check *session is null. jobId needs room for
// MON_COMBINED_ID_BYTES and is filled before the hand-over, so it may hold an id even when the
// result is a failure.
int jmon_SubmitJob(MonitorSession* session, char* jobId, const MonitorJobParams* params) {
  if (session == nullptr || jobId == nullptr || params == nullptr) return MON_TEXT_MISSING;
  *session = nullptr;
  const MonitorJobParams& p = *params;

  // 1. The texts the class needs, the class, then the lengths.
  if (!Present(p.portName) || !Present(p.documentName) || !Present(p.printerName) || !Present(p.userName)) {
    return MON_TEXT_MISSING;
  }
  if (p.jobClass == MON_CLASS_PRINT) {
    if (!Present(p.kindText)) return MON_TEXT_MISSING;
  } else if (p.jobClass == MON_CLASS_FAX) {
    // The summaries are required for a fax alone, as kindText is for a print; a text belonging to
    // the other class may be null and is not looked at.
    if (!Present(p.faxRecipients) || !Present(p.faxNumbers)) return MON_TEXT_MISSING;
  } else {
    return MON_BAD_CLASS;
  }
  // Over-long texts are refused here, not shortened; jmon_RegisterJob cuts its texts to these
  // limits beforehand.
  if (!Fits(p.portName, MON_PORT_BYTES) || !Fits(p.documentName, MON_DOCUMENT_BYTES) ||
      !Fits(p.printerName, MON_PRINTER_BYTES) || !Fits(p.userName, MON_USER_BYTES)) {
    return MON_TEXT_TOO_LONG;
  }
  // The class is tested first because kindText may be null for a fax, and Fits would read through
  // it.
  if (p.jobClass == MON_CLASS_PRINT && !Fits(p.kindText, MON_KIND_TEXT_BYTES)) return MON_TEXT_TOO_LONG;
  if (p.jobClass == MON_CLASS_FAX &&
      (!Fits(p.faxRecipients, MON_SUMMARY_BYTES) || !Fits(p.faxNumbers, MON_SUMMARY_BYTES))) {
    return MON_TEXT_TOO_LONG;
  }

  // 2. Session and ids.
  MonitorSession opened = jmon_OpenSession(0);
  if (opened == nullptr) return MON_CLIENT_FAILED;
  char clientId[MON_JOB_ID_BYTES] = {};
  char clientJobId[MON_JOB_ID_BYTES] = {};
  // Fits confirms that both ids are terminated within their buffers before strlen runs over them.
  if (!jmon_CreateClientId(opened, clientId) || !Fits(clientId, MON_JOB_ID_BYTES) ||
      !jmon_CreateJobId(opened, clientJobId) || !Fits(clientJobId, MON_JOB_ID_BYTES)) {
    // From here on each failure closes the session; otherwise its use count would remain and keep
    // the client library loaded.
    jmon_CloseSession(opened);
    return MON_CLIENT_FAILED;
  }
  const size_t clientLength = std::strlen(clientId);
  const size_t jobLength = std::strlen(clientJobId);
  // The 1 is the dot, and >= keeps a byte for the terminator. Two ids of the greatest length, 63
  // bytes, need 63 + 1 + 63 + 1 = 128 bytes.
  if (clientLength + 1 + jobLength >= static_cast<size_t>(MON_COMBINED_ID_BYTES)) {
    jmon_CloseSession(opened);
    return MON_TEXT_TOO_LONG;
  }
  char combined[MON_COMBINED_ID_BYTES] = {};
  std::memcpy(combined, clientId, clientLength);
  combined[clientLength] = '.';
  std::memcpy(combined + clientLength + 1, clientJobId, jobLength);
  // The last + 1 copies the terminator, which is there because combined starts zeroed and the
  // length test left room for it.
  std::memcpy(jobId, combined, clientLength + 1 + jobLength + 1);

  // 3. The entry, timed under the time lock.
  MonitorJobRecord record = {};
  MonitorJobEntry& entry = record.entry;
  sys_LockGlobal(SYS_LOCK_TIME);
  const __time64_t now = _time64(nullptr);
  entry.registeredAt = static_cast<DWORD>(static_cast<ULONGLONG>(now) & 0xFFFFFFFFu);
  // Uses the same reading of the clock as registeredAt, so the delay counts from the registration
  // time. Other kinds keep the 0 from the initialisation.
  if (p.entryKind == MON_KIND_DELAYED_PRINT) entry.delaySeconds = DelayUntil(now, p.hour, p.minute);
  sys_UnlockGlobal(SYS_LOCK_TIME);
  entry.size = MON_ENTRY_BYTES;
  entry.entryKind = p.entryKind;
  CopyField(entry.portName, MON_PORT_BYTES, p.portName);
  // The field takes at most 63 bytes, so a longer combined id is cut here, although jobId received
  // it whole.
  CopyField(entry.jobId, MON_JOB_ID_BYTES, combined);
  CopyField(entry.documentName, MON_DOCUMENT_BYTES, p.documentName);
  if (p.jobClass == MON_CLASS_FAX) {
    CopyField(entry.faxRecipients, MON_SUMMARY_BYTES, p.faxRecipients);
    CopyField(entry.faxNumbers, MON_SUMMARY_BYTES, p.faxNumbers);
  } else {
    // A fax leaves value and kindText zero, just as a print leaves both summaries empty.
    entry.value = p.value;
    CopyField(entry.kindText, MON_KIND_TEXT_BYTES, p.kindText);
  }

  // 4. Header and hand-over.
  MonitorJobHeader& header = record.header;
  header.size = MON_HEADER_BYTES;
  header.entryCount = 1;
  header.word3 = MON_HEADER_WORD_3;
  header.word11 = MON_HEADER_WORD_11;
  CopyField(header.portName, MON_PORT_BYTES, p.portName);
  CopyField(header.printerName, MON_PRINTER_BYTES, p.printerName);
  CopyField(header.userName, MON_USER_BYTES, p.userName);
  // Points into the local record, so the address is good only until this function returns; the
  // client has to take what it needs during jmon_SetJobRecord.
  header.first.entries = &record.entry;
  if (!jmon_SetJobRecord(opened, &header)) {
    jmon_CloseSession(opened);
    return MON_CLIENT_FAILED;
  }
  *session = opened;
  return MON_OK;
}

// Gathers the names, decides between fax and print, and leaves checking and hand-over to
// jmon_SubmitJob. A non-null result is an open session that the caller must end, normally through
// jmon_LaunchMonitor. Once the arguments pass, jobId is cleared, so a null result comes with an
// empty id.
MonitorSession jmon_RegisterJob(const MonitorJobSource* source, char* jobId, DWORD jobIdBytes) {
  if (source == nullptr || jobId == nullptr || jobIdBytes == 0 || source->settings == nullptr) return nullptr;
  std::memset(jobId, 0, jobIdBytes);
  const MonitorJobSource& s = *source;

  std::u16string printerName = s.printerName != nullptr ? s.printerName : u"";
  std::u16string portName = s.portName != nullptr ? s.portName : u"";
  // The printer is queried only if a name is missing, and only the missing one is filled in.
  if (printerName.empty() || portName.empty()) NamesFromPrinter(s.printer, &printerName, &portName);
  // Every text is cut to its field here, so that a long name shortens the entry instead of failing it.
  const std::string printer = Cut(ToAnsi(printerName), MON_PRINTER_BYTES - 1);
  const std::string port = Cut(ToAnsi(portName), MON_PORT_BYTES - 1);
  const std::string user = Cut(ToAnsi(UserName(s)), MON_USER_BYTES - 1);
  const std::string document =
      Cut(ToAnsi(s.documentName != nullptr ? s.documentName : u""), MON_DOCUMENT_BYTES - 1);

  MonitorJobParams params = {};
  // params borrows the buffers of these strings, so they must stay alive and unchanged until
  // jmon_SubmitJob has returned.
  params.portName = port.c_str();
  params.documentName = document.c_str();
  params.printerName = printer.c_str();
  params.userName = user.c_str();

  // Declared outside the branches because params keeps pointers into them up to the call of
  // jmon_SubmitJob.
  std::string recipients;
  std::string numbers;
  std::string kindText;
  FaxListHeader listHeader = {};
  // A send list without entries counts as no list, and the job is registered as a print.
  const bool hasRecipients =
      s.sendList != nullptr && fjob_GetSendListHeader(s.sendList, &listHeader) && listHeader.count > 0;
  if (hasRecipients && IntOr0(s, ID_NO_FAX_JOB) != 1) {
    params.jobClass = MON_CLASS_FAX;
    params.entryKind = IntOr0(s, ID_DELAYED_FAX) == 1 ? MON_KIND_DELAYED_FAX : MON_KIND_FAX;
    // A recipient that is not in the list ends the registration. A summary that comes out empty
    // does so later, when jmon_SubmitJob finds the text missing.
    if (!FaxSummaries(s, listHeader.count, &recipients, &numbers)) return nullptr;
    params.faxRecipients = recipients.c_str();
    params.faxNumbers = numbers.c_str();
  } else {
    params.jobClass = MON_CLASS_PRINT;
    std::u16string text;
    if (IntOr0(s, ID_STORED_JOB) == 1) {
      params.entryKind = MON_KIND_STORED_JOB;
      text = ReadText(s, ID_STORED_JOB_NAME);
    } else {
      // An unreadable job type reads as 0 and so ends in the default case, a plain print.
      switch (IntOr0(s, ID_JOB_TYPE)) {
        case JOB_TYPE_1: params.entryKind = MON_KIND_JOB_TYPE_1; break;
        case JOB_TYPE_2: params.entryKind = MON_KIND_JOB_TYPE_2; break;
        case JOB_TYPE_3: params.entryKind = MON_KIND_JOB_TYPE_3; break;
        case JOB_TYPE_DELAYED:
          params.entryKind = MON_KIND_DELAYED_PRINT;
          params.hour = static_cast<BYTE>(IntOr0(s, ID_DELAY_HOUR));
          params.minute = static_cast<BYTE>(IntOr0(s, ID_DELAY_MINUTE));
          break;
        default: params.entryKind = MON_KIND_PRINT; break;
      }
      if (params.entryKind == MON_KIND_JOB_TYPE_3) {
        const std::u16string box = ReadText(s, ID_BOX_TEXT);
        // The box text serves twice: as the value whose option name is looked up and as the last
        // part of the result. Parts that cannot be read are empty and drop out.
        text = OptionName(s, ID_BOX_TEXT, box.c_str()) + ResourceText(s.resources, STR_BOX_SEPARATOR) + box;
      } else {
        text = ScalarOptionName(s, ID_OUTPUT_TRAY);
        // Keeps the option name up to its first carriage return: "Tray 1\rUpper" becomes "Tray 1".
        const size_t cr = text.find(u'\r');
        if (cr != std::u16string::npos) text.resize(cr);
      }
    }
    // If no text was found, kindText is empty and jmon_SubmitJob turns the print down with
    // MON_TEXT_MISSING.
    kindText = Cut(ToAnsi(text), MON_KIND_TEXT_BYTES - 1);
    params.kindText = kindText.c_str();
    // Any non-zero setting is handed over as 1.
    params.value = IntOr0(s, ID_MONITOR_VALUE) != 0 ? 1 : 0;
  }

  MonitorSession session = nullptr;
  char combined[MON_COMBINED_ID_BYTES] = {};
  // No session needs closing on this path, since jmon_SubmitJob closes its own when it fails.
  if (jmon_SubmitJob(&session, combined, &params) != MON_OK) return nullptr;
  const size_t length = strnlen(combined, sizeof combined);
  // The terminator needs a byte too: a 40-byte id requires jobIdBytes of at least 41.
  if (length >= jobIdBytes) {
    // A job whose id cannot reach the header is not left registered.
    (void)jmon_CloseSession(session);
    return nullptr;
  }
  std::memcpy(jobId, combined, length + 1);
  return session;
}

// Uses up the session: after this call the handle must not be used again, whatever the result. The
// monitor runs before the close because closing the last session frees the library that holds the
// code being called.
int jmon_LaunchMonitor(MonitorSession session) {
  if (session == nullptr) return MON_TEXT_MISSING;
  const int ran = jmon_ExecSession(session);
  // The session is closed even when the monitor did not run, so that its use of the library is given back.
  const int closed = jmon_CloseSession(session);
  // Both steps must succeed, so a failed close reports MON_CLIENT_FAILED even if the monitor ran.
  return ran != 0 && closed != 0 ? MON_OK : MON_CLIENT_FAILED;
}

// Tests by really opening a session and closing it again, so a registered client that will not
// load or start counts as unavailable. With no other session open, this loads and frees the
// library each time.
int jmon_IsMonitorAvailable() {
  MonitorSession session = jmon_OpenSession(0);
  if (session == nullptr) return 0;
  return jmon_CloseSession(session) != 0 ? 1 : 0;
}
