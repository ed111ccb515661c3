// The device-configuration client: sessions with the model's outside library, the mapping of device attributes
// and tray reports into setting values, the network address and the device's web page.
#include "ui/core/devcfg_client.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "settings/trace_log.h"
#include "ui/core/devcfg_library.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/tray_list.h"
#include "win/shell.h"
#include "win/windows.h"

// ---- Limits and model vocabulary -------------------------------------------------------------------------

namespace {

// Reads a device's configuration through an outside library and turns it into setting records the
// caller owns. A session loads the library, selects the device and serves attribute reads until it
// is closed. A retrieval first maps attributes into option and other records, then uses those
// options to decide which model tray each tray report belongs to, so this order is needed. Text
// records hold pointers to global memory, which must be freed only once. Other functions look up
// the device's address, open its web page and list the user's paper sizes. The remembered library
// path is state that sessions share.
constexpr int kPathChars = 520;
constexpr UINT kLanguageStringId = 5146;
constexpr int kLanguageDigits = 4;

// Model file name selectors and header items.
constexpr WORD kSelectorLibrary = 6;
constexpr WORD kSelectorLibraryAlt = 24;   // with capability bit 57
constexpr WORD kSelectorDeviceFile = 7;
constexpr WORD kSelectorDeviceData = 8;
constexpr WORD kHeaderItemText = 37;

// Capability bits.
constexpr int kCapOrientationByLarger = 31;
constexpr int kCapCommunity = 49;
constexpr int kCapSecondMedia = 54;
constexpr int kCapSnmpAndAltLibrary = 57;

// Record types.
constexpr WORD kTypeTray = 5;
constexpr WORD kTypePaper = 10;
constexpr WORD kTypePaperTypeName = 19;
constexpr WORD kTypeMapping = 22;
constexpr WORD kTypeTrayCondition = 23;
constexpr WORD kTypeMediaName = 25;
constexpr WORD kOptionCategory = 3;

// Setting ids and values.
constexpr WORD kIdPrinterName = 1;
constexpr WORD kIdDeviceName = 259;
constexpr WORD kPaperUnknown = 273;
constexpr WORD kPaperCustomRange = 275;
constexpr WORD kPaperTypeNone = 28;
constexpr WORD kMediaNone = 17;
// Inclusive ranges of values whose names may be followed by a user's own name; see MatchName.
constexpr WORD kPaperTypeCustomFirst = 13, kPaperTypeCustomLast = 17;
constexpr WORD kMediaCustomFirst = 11, kMediaCustomLast = 15;
constexpr WORD kUserPaperWidthFirst = 5889;
constexpr WORD kUserPaperLengthFirst = 5909;
constexpr WORD kUserPaperNameFirst = 5929;
// The codes jump from 266 to 287, so a row's code comes from this table and not from adding to the
// first.
constexpr WORD kUserPaperCodes[ADC_USER_PAPER_ROWS] = {262, 263, 264, 265, 266, 287, 288, 289, 290, 291,
                                                      292, 293, 294, 295, 296, 297, 298, 299, 300, 301};

// Tolerance of the size rule: 1 mm in thousandths of a millimetre.
constexpr LONG kSizeTolerance = 1000;
constexpr LONG kThousandthsPerTenth = 100;

// Flags of a mapping record.
constexpr WORD kFlagIndexArgument = 0x1;
// The attribute is still read, and a failed read still fails the record; only the value is left
// out. Applies to records read directly, not to mapped ones.
constexpr WORD kFlagNotStored = 0x8;
constexpr WORD kFlagVersion = 0x40;
constexpr WORD kFlagExact = 0x80;
constexpr WORD kFlagThreshold = 0x100;
constexpr WORD kFlagExactByte = 0x200;
constexpr WORD kFlagPacked = 0x400;
constexpr WORD kFlagValueMap = 0x800;
constexpr WORD kFlagValueMapMask = 0x1000;
// Not a kind that adc_GetDeviceValue reads: such a record goes to MapRuleValue.
constexpr BYTE kMethodMapped = 129;
constexpr size_t kPackedMaxAttributes = 32;

// Links of a tray condition.
constexpr BYTE kLinkOr = 2;

// Value types of settings (the typed-value codes).
constexpr WORD kTypeBool = 1, kTypeShort = 2, kTypeUShort = 3, kTypeLong = 4, kTypeULong = 5, kTypeText = 6,
               kTypeByte = 8, kTypeLong10 = 10;

// The web page: the device's built-in server over plain http, the address as host and "/" as path.
constexpr char16_t kWebScheme[] = u"http://";

}  // namespace

// A session: the library stays loaded from the open to the close, so no export is called after a free.
struct DeviceConfigSession {
  HMODULE library;
  HANDLE device;
  // The export pointers are null when the library lacks the export, so each is tested before its
  // call.
  DclSetAttribute setAttribute;
  DclSelectDevice selectDevice;
  DclGetValueNumber getBoolean;
  DclGetValueNumber getInteger;
  DclGetValueNumber getUInteger;
  DclGetValueString getString;
  DclGetTrayCount getTrayCount;
  DclGetTrayInfo getTrayInfo;
  DclCloseDevice closeDevice;
};

namespace {

// ---- Small helpers -----------------------------------------------------------------------------------------

bool Succeeded(DWORD status)
{
  // A warning still counts as success here; the session mode is checked more strictly in
  // OpenDeviceConfigSession.
  return status == DCL_STATUS_OK || status == DCL_STATUS_OK_WARNING;
}

bool HasCapability(DriverContext* driver, int bit)
{
  return driver != nullptr && driver->model != nullptr && mdb_HasCapability(driver->model, bit);
}

// The wide text in the ANSI code page; false when it has no exact ANSI form.
bool ToAnsi(LPCWSTR text, std::string& out)
{
  out.clear();
  // A null text becomes an empty string and counts as converted.
  if (text == nullptr) return true;
  // The length -1 makes the count include the terminator. WC_NO_BEST_FIT_CHARS stops a character
  // from turning into a lookalike, so a missing one sets `lossy` in the second call and the text
  // is refused.
  const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  std::vector<char> buffer(static_cast<size_t>(bytes));
  BOOL lossy = FALSE;
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, buffer.data(), bytes, nullptr, &lossy) <= 0 ||
      lossy) {
    return false;
  }
  out.assign(buffer.data());
  return true;
}

// An ANSI field of `bytes` bytes, terminated at the field's end whatever the library wrote, into `out`
// (`capacity` characters). False when it does not convert or fit.
bool FieldToWide(const char* field, size_t bytes, WCHAR* out, int capacity)
{
  // The library may fill the field to its last byte without a terminator; strnlen stops there.
  std::string text(field, strnlen(field, bytes));
  if (text.empty()) {
    out[0] = 0;
    return true;
  }
  // Gives 0 when the text needs more than `capacity` characters, so nothing is cut short silently.
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out, capacity);
  if (n <= 0) {
    out[0] = 0;
    return false;
  }
  out[capacity - 1] = 0;
  return true;
}

// Clears a buffer that held a secret; volatile so that the stores are not dropped.
void WipeText(WCHAR* text, size_t count)
{
  volatile WCHAR* p = text;
  for (size_t i = 0; i < count; ++i) p[i] = 0;
}

// Never looks past `limit` characters, and a null text has length 0.
size_t WideLength(LPCWSTR text, size_t limit)
{
  size_t n = 0;
  while (text != nullptr && n < limit && text[n] != 0) ++n;
  return n;
}

// A new zero-filled global copy of `count` characters of `text` with a terminator; null without memory.
WCHAR* CopyText(LPCWSTR text, size_t count)
{
  // The zero fill supplies the terminator, as only `count` characters are copied.
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (count + 1) * sizeof(WCHAR)));
  if (copy != nullptr && count > 0) std::memcpy(copy, text, count * sizeof(WCHAR));
  return copy;
}

// Copies the low `size` bytes of the number, at most 8, on a little-endian machine: 0x1234 with
// size 1 leaves 0x34.
void SetInteger(SettingValue& record, WORD id, WORD type, DWORD size, ULONGLONG value)
{
  record.settingId = id;
  record.valueType = type;
  record.size = size;
  std::memset(record.value, 0, sizeof record.value);
  std::memcpy(record.value, &value, std::min<size_t>(size, sizeof record.value));
}

// A text record owning its copy of `text` (cut to `maxChars` characters). False without memory.
bool SetText(SettingValue& record, WORD id, LPCWSTR text, size_t maxChars)
{
  const size_t n = WideLength(text, maxChars);
  // The copy is made before the record is touched, so a failure leaves the record as it was.
  WCHAR* copy = CopyText(text, n);
  if (copy == nullptr) return false;
  record.settingId = id;
  record.valueType = kTypeText;
  // The size is in bytes and counts the terminator: 3 characters give 8.
  record.size = static_cast<DWORD>((n + 1) * sizeof(WCHAR));
  std::memset(record.value, 0, sizeof record.value);
  // The value slot holds the pointer, not the characters. Copying a record copies the pointer
  // only, so the text may be freed through just one of the copies.
  std::memcpy(record.value, &copy, sizeof copy);
  return true;
}

LPCWSTR TextOf(const SettingValue& record)
{
  LPCWSTR text = nullptr;
  std::memcpy(&text, record.value, sizeof text);
  return text;
}

// Records with id 0 are unused slots and are passed over. The pointers are not cleared, so an
// array must go through here only once.
void FreeRecordTexts(SettingValue* records, DWORD count)
{
  for (DWORD i = 0; records != nullptr && i < count; ++i) {
    if (records[i].settingId != 0 && records[i].valueType == kTypeText) {
      if (WCHAR* text = const_cast<WCHAR*>(TextOf(records[i])); text != nullptr) GlobalFree(text);
    }
  }
}

void FreeRecords(std::vector<SettingValue>& records)
{
  FreeRecordTexts(records.data(), static_cast<DWORD>(records.size()));
  records.clear();
}

// The characters of a text setting's field, without its terminator; 0 when it is not a text setting.
size_t TextSettingChars(WORD id)
{
  WORD type = 0, exchangeType = 0, area = 0;
  LONG width = 0, maxBytes = 0;
  BYTE* field = nullptr;
  ULONGLONG offset = 0;
  (void)ddm_LookupSetting(id, &type, &exchangeType, &width, &maxBytes, nullptr, nullptr, &field, &offset, &area);
  // Less than room for one character and a terminator counts as no text field. A field of 64 bytes
  // gives 31 characters.
  if (type != kTypeText || maxBytes < static_cast<LONG>(2 * sizeof(WCHAR))) return 0;
  return static_cast<size_t>(maxBytes) / sizeof(WCHAR) - 1;
}

// A typed model value as a 64-bit number (signed types sign-extended).
LONGLONG ModelValueAsNumber(const MdbValue& value)
{
  // A value shorter than 8 bytes is filled up with zeros; the type then decides how much of it
  // counts. The bytes FF FF give -1 as a short and 65535 as an unsigned short.
  ULONGLONG raw = 0;
  std::memcpy(&raw, value.bytes.data(), std::min<size_t>(value.bytes.size(), sizeof raw));
  switch (value.type) {
    case kTypeShort: return static_cast<SHORT>(raw & 0xFFFF);
    case kTypeUShort: return static_cast<LONGLONG>(raw & 0xFFFF);
    case kTypeByte: return static_cast<LONGLONG>(raw & 0xFF);
    case kTypeBool: return (raw & 0xFFFFFFFFu) != 0 ? 1 : 0;
    case kTypeLong:
    case kTypeLong10: return static_cast<LONG>(raw & 0xFFFFFFFFu);
    default: return static_cast<LONGLONG>(raw & 0xFFFFFFFFu);
  }
}

bool IsNumberType(WORD type)
{
  return type == kTypeBool || type == kTypeShort || type == kTypeUShort || type == kTypeLong ||
         type == kTypeULong || type == kTypeByte || type == kTypeLong10;
}

// ---- The library -----------------------------------------------------------------------------------------

// The first library path of the process; a later session with another path is refused.
std::mutex g_pathLock;
// An empty string means that no path has been remembered yet; `g_pathLock` guards it.
WCHAR g_firstPath[kPathChars];

bool RememberLibraryPath(LPCWSTR path)
{
  std::lock_guard<std::mutex> lock(g_pathLock);
  if (g_firstPath[0] == 0) {
    const size_t n = WideLength(path, kPathChars - 1);
    std::memcpy(g_firstPath, path, n * sizeof(WCHAR));
    g_firstPath[n] = 0;
    return true;
  }
  // The comparison is exact, so the same file written in another letter case counts as another
  // path.
  const size_t n = WideLength(path, kPathChars);
  return n == WideLength(g_firstPath, kPathChars) && std::memcmp(path, g_firstPath, n * sizeof(WCHAR)) == 0;
}

// A missing export gives a null pointer. The step through void (*)() makes the cast between unlike
// function types explicit.
template <typename Fn>
Fn Bind(HMODULE library, const char* name)
{
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

DWORD SetAttribute(DeviceConfigSession* s, const char* name, const void* value)
{
  return s->setAttribute != nullptr ? s->setAttribute(s->device, name, value) : DCL_STATUS_NO_EXPORT;
}

DWORD SetTextAttribute(DeviceConfigSession* s, const char* name, LPCWSTR text, bool* converted)
{
  std::string ansi;
  *converted = ToAnsi(text, ansi);
  return *converted ? SetAttribute(s, name, ansi.c_str()) : DCL_STATUS_NO_EXPORT;
}

// The language id of the resource module's string 5146 (decimal, at most 4 digits). False when missing.
bool LoadLanguageId(WORD* language)
{
  HMODULE resources = sys_GetResourceModule();
  WCHAR text[16] = {};
  if (resources == nullptr || LoadStringW(resources, kLanguageStringId, text, 16) <= 0) return false;
  DWORD value = 0;
  int digits = 0;
  // Four digits give at most 9999, which fits the WORD. "1033" gives 1033, and "10334" gives it as
  // well, because reading stops after the fourth digit.
  for (; digits < kLanguageDigits && text[digits] >= u'0' && text[digits] <= u'9'; ++digits) {
    value = value * 10 + static_cast<DWORD>(text[digits] - u'0');
  }
  if (digits == 0) return false;
  *language = static_cast<WORD>(value);
  return true;
}

// A setting of the window's current settings; false without a session or when it cannot be read.
bool ReadWindowSetting(HWND window, WORD id, WORD* type, BYTE slot[8])
{
  void* settings = nullptr;
  void* printerData = nullptr;
  if (window == nullptr || !sheet_GetSettingsStores(window, &settings, &printerData)) return false;
  LONG size = 0;
  return ddm_GetSettingById(id, settings, printerData, type, &size, slot) == DDM_OK;
}

// The pointer is borrowed from the slot: the callers here copy the text, read it or pass it on,
// and none of them frees it.
LPCWSTR SlotText(const BYTE slot[8])
{
  LPCWSTR text = nullptr;
  std::memcpy(&text, slot, sizeof text);
  return text;
}

// ---- Device attributes into setting values ----------------------------------------------------------------

struct Reader {
  DeviceConfigSession* session;
  // Passed with each attribute read; 0 unless the record has the index flag.
  WORD index;
};

bool ReadNumber(const Reader& r, int kind, const std::u16string& name, DWORD* value)
{
  return adc_GetDeviceValue(kind, r.session, reinterpret_cast<LPCWSTR>(name.c_str()), r.index, value) == 1;
}

// The setting value of a pair as the record's value (numbers masked to `mask`, texts copied).
bool StorePairValue(SettingValue& out, const MdbAttribute& rec, const MdbValue& value, ULONGLONG mask)
{
  if (rec.valueType == kTypeText) {
    if (value.type != kTypeText) return false;
    return SetText(out, rec.settingId, reinterpret_cast<LPCWSTR>(value.text.c_str()), ADC_TEXT_CHARS - 1);
  }
  if (!IsNumberType(value.type)) return false;
  // The mask cuts a sign-extended number down: -1 with mask 0xFF is stored as 255.
  SetInteger(out, rec.settingId, rec.valueType, rec.valueSize,
             static_cast<ULONGLONG>(ModelValueAsNumber(value)) & mask);
  return true;
}

// The value of a mapped record (device value type 129) by the first rule flag present; false when the record
// fails.
bool MapRuleValue(const Reader& r, const MdbAttribute& rec, WORD flags, SettingValue& out)
{
  const auto& names = rec.names;
  const auto& v = rec.values;
  // Values lie as device value, setting value, device value, setting value; a single one left at
  // the end is ignored.
  const size_t pairs = v.size() / 2;
  if (pairs == 0) return false;
  auto device = [&](size_t i) -> const MdbValue& { return v[2 * i]; };
  auto setting = [&](size_t i) -> const MdbValue& { return v[2 * i + 1]; };
  constexpr ULONGLONG kAll = ~0ULL;

  if (flags & kFlagVersion) {
    if (names.size() != 3) return false;
    DWORD part[3] = {};
    for (int i = 0; i < 3; ++i) {
      if (!ReadNumber(r, ADC_VALUE_INTEGER, names[static_cast<size_t>(i)], &part[i])) return false;
    }
    // Parts 1, 2 and 3 give (1 * 256 + 2) * 256 + 3 = 66051.
    const DWORD version = (part[0] * 256 + part[1]) * 256 + part[2];
    // Each pair serves versions below its device value, and the last pair takes the rest. With
    // 65536 and 131072 as device values, 66051 picks the second and 65535 the first. The pairs
    // need rising device values, since the first one found wins.
    size_t pick = pairs - 1;
    for (size_t i = 0; i < pairs; ++i) {
      if (static_cast<DWORD>(ModelValueAsNumber(device(i))) > version) {
        pick = i;
        break;
      }
    }
    return StorePairValue(out, rec, setting(pick), kAll);
  }
  // One integer attribute matched exactly against the pairs' device values; no match fails the record.
  auto exactValue = [&](ULONGLONG mask) {
    DWORD reading = 0;
    if (names.size() != 1 || !ReadNumber(r, ADC_VALUE_INTEGER, names[0], &reading)) return false;
    for (size_t i = 0; i < pairs; ++i) {
      // The mask limits the stored setting value, not the reading that is compared.
      if (static_cast<DWORD>(ModelValueAsNumber(device(i))) == reading) return StorePairValue(out, rec, setting(i), mask);
    }
    return false;
  };
  // The rules in the order they take precedence: 0x80, 0x100, 0x400, then 0x200.
  if (flags & kFlagExact) return exactValue(0xFFFF);
  if (flags & kFlagThreshold) {
    if (names.size() != 1) return false;
    DWORD reading = 0;
    if (!ReadNumber(r, ADC_VALUE_INTEGER, names[0], &reading)) return false;
    size_t pick = pairs - 1;
    for (size_t i = 0; i < pairs; ++i) {
      // Here the limit itself belongs to its pair, unlike the version rule: with limits 10, 20 and
      // 30, a reading of 10 picks the first, 11 the second and 99 the last. The comparison is
      // signed.
      if (ModelValueAsNumber(device(i)) >= static_cast<LONG>(reading)) {
        pick = i;
        break;
      }
    }
    return StorePairValue(out, rec, setting(pick), 0xFFFF);
  }
  if (flags & kFlagPacked) {
    // One bit per attribute of a 32-bit set: more attributes cannot be packed.
    if (names.empty() || names.size() > kPackedMaxAttributes) return false;
    DWORD bits = 0;
    for (size_t n = 0; n < names.size(); ++n) {
      DWORD on = 0;
      if (!ReadNumber(r, ADC_VALUE_BOOLEAN, names[n], &on)) return false;
      // The first and third attributes on and the second off give 1 + 4 = 5, so the order of the
      // names matters.
      if (on != 0) bits |= 1u << n;
    }
    for (size_t i = 0; i < pairs; ++i) {
      if (static_cast<DWORD>(ModelValueAsNumber(device(i))) == bits) return StorePairValue(out, rec, setting(i), 0xFF);
    }
    // A combination without a pair is stored as 0, while the exact rules fail the record.
    SetInteger(out, rec.settingId, rec.valueType, rec.valueSize, 0);
    return true;
  }
  if (flags & kFlagExactByte) return exactValue(0xFF);
  if (flags & kFlagValueMap) {
    if (names.size() != 1) return false;
    const WORD type = device(0).type;
    int kind = 0;
    if (type == kTypeBool) {
      kind = ADC_VALUE_BOOLEAN;
    } else if (type == kTypeULong) {
      kind = ADC_VALUE_UINTEGER;
    } else if (type == kTypeLong || type == kTypeLong10) {
      kind = ADC_VALUE_INTEGER;
    } else {
      return false;
    }
    DWORD reading = 0;
    if (!ReadNumber(r, kind, names[0], &reading)) return false;
    if (flags & kFlagValueMapMask) {
      // Here the first device value is a mask and the result is 1 when none of its bits are set:
      // with mask 2, a reading of 5 gives 1 and a reading of 6 gives 0.
      const DWORD masked = reading & static_cast<DWORD>(ModelValueAsNumber(device(0)));
      SetInteger(out, rec.settingId, rec.valueType, rec.valueSize, masked == 0 ? 1 : 0);
      return true;
    }
    // Brings each true reading to 1, the number ModelValueAsNumber gives for a true model value.
    const DWORD compared = kind == ADC_VALUE_BOOLEAN ? (reading != 0 ? 1u : 0u) : reading;
    for (size_t i = 0; i < pairs; ++i) {
      if (device(i).type == type && static_cast<DWORD>(ModelValueAsNumber(device(i))) == compared) {
        return StorePairValue(out, rec, setting(i), kAll);
      }
    }
    return false;
  }
  // A mapped record with none of the rule flags yields nothing.
  return false;
}

// One mapping record into `out`: true when it yields a record (an unused one with id 0 included).
bool MapAttributeRecord(const Reader& base, const MdbAttribute& rec, WORD flags, int mode, void* printerData,
                        SettingValue& out)
{
  std::memset(&out, 0, sizeof out);
  const BYTE method = rec.method;
  if (method != ADC_VALUE_BOOLEAN && method != ADC_VALUE_INTEGER && method != ADC_VALUE_UINTEGER &&
      method != ADC_VALUE_STRING && method != kMethodMapped) {
    return false;
  }
  // Quick mode takes the value from the stored printer data and does not ask the device for it. A
  // text is copied, so that the record owns it as in the other modes.
  if (mode == ADC_MODE_QUICK) {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    if (printerData == nullptr ||
        ddm_GetSettingById(rec.settingId, nullptr, printerData, &type, &size, slot) != DDM_OK) {
      return false;
    }
    if (type == kTypeText) return SetText(out, rec.settingId, SlotText(slot), ADC_TEXT_CHARS - 1);
    out.settingId = rec.settingId;
    out.valueType = type;
    out.size = static_cast<DWORD>(size);
    std::memcpy(out.value, slot, sizeof out.value);
    return true;
  }
  Reader r = base;
  r.index = (flags & kFlagIndexArgument) ? rec.extra : 0;
  if (method != kMethodMapped) {
    // A record read directly names exactly one attribute; only the mapped rules combine several.
    if (rec.names.size() != 1) return false;
    if (method == ADC_VALUE_STRING) {
      WCHAR text[ADC_TEXT_CHARS] = {};
      if (adc_GetDeviceValue(method, r.session, reinterpret_cast<LPCWSTR>(rec.names[0].c_str()), r.index, text) != 1) {
        return false;
      }
      // A value read but not to be stored leaves an unused record behind.
      if (flags & kFlagNotStored) return true;
      return SetText(out, rec.settingId, text, ADC_TEXT_CHARS - 1);
    }
    DWORD value = 0;
    if (!ReadNumber(r, method, rec.names[0], &value)) return false;
    if (flags & kFlagNotStored) return true;
    SetInteger(out, rec.settingId, rec.valueType, rec.valueSize, value);
    return true;
  }
  return MapRuleValue(r, rec, flags, out);
}

// Maps every mapping record into option records (category 3) and other records. False only without memory.
bool MapDeviceAttributes(DeviceConfigSession* session, DriverContext* driver, int mode, void* printerData,
                         std::vector<SettingValue>& options, std::vector<SettingValue>& others)
{
  if (mode == ADC_MODE_ADDRESS) return true;
  const WORD count = mdb_GetRecordCount(driver->model, kTypeMapping);
  // With 65535 records the WORD counter wraps to 0 after the last one; the test for 0 ends the
  // loop there.
  for (WORD position = 1; position <= count && position != 0; ++position) {
    ModelRecord* record = nullptr;
    // An unreadable record is left out and the rest are still mapped, unlike in ForEachRecord,
    // where the list must be complete.
    if (mdb_GetRecordAt(MDB_FULL, driver->model, driver->linked, kTypeMapping, position, &record) != MDB_OK ||
        record == nullptr) {
      continue;
    }
    WORD flags = 0;
    SettingValue value{};
    const auto* rec = static_cast<const MdbAttribute*>(record);
    const bool mapped = mdb_GetRecordFlags(record, &flags) == 0 &&
                        MapAttributeRecord(Reader{session, 0}, *rec, flags, mode, printerData, value);
    if (mapped) {
      if (value.settingId != 0) {
        trc_Printf(u"adc: mapping %u gives setting %u", static_cast<UINT>(record->id), static_cast<UINT>(value.settingId));
      }
      (rec->kind == kOptionCategory ? options : others).push_back(value);
    }
    mdb_FreeRecord(&record, MDB_TYPE_OWN);
  }
  return true;
}

// ---- Tray conditions ---------------------------------------------------------------------------------------

// Width in bytes of an option record of each condition type (0: any size, -1: a type that does not compare).
int ConditionSize(WORD type)
{
  switch (type) {
    case kTypeBool:
    case kTypeLong:
    case kTypeULong:
    case kTypeLong10: return 4;
    case kTypeShort:
    case kTypeUShort: return 2;
    case kTypeByte: return 1;
    case kTypeText: return 0;
    default: return -1;
  }
}

// One condition: 1 true, 0 false, -1 error.
int TestCondition(const MdbCondition& c, const SettingValue* options, DWORD optionCount)
{
  const SettingValue* fact = nullptr;
  for (DWORD i = 0; i < optionCount; ++i) {
    if (options[i].settingId != 0 && options[i].settingId == c.settingId) {
      fact = &options[i];
      break;
    }
  }
  // A setting that the options do not contain is an error and not a false condition, and ends the
  // whole evaluation.
  if (fact == nullptr) return -1;
  const WORD type = c.value.type;
  const int size = ConditionSize(type);
  // The option must have the condition's exact type and width; a different one is an error even if
  // the numbers agree.
  if (size < 0 || fact->valueType != type || (size > 0 && fact->size != static_cast<DWORD>(size))) return -1;
  const BYTE op = c.matchMode;
  if (op == 0 || op == 9 || op >= 13) return -1;
  const bool equalityOnly = type == kTypeBool || type == kTypeText;
  // Booleans and texts accept only 1 and 2, equal and unequal, because less and greater are not
  // worked out for them.
  if (equalityOnly && op != 1 && op != 2) return -1;
  if (!c.value.Present()) return 0;

  int order = 0;   // X compared with Y: -1, 0, 1
  if (type == kTypeText) {
    LPCWSTR x = TextOf(*fact);
    const std::u16string y = c.value.text;
    // For texts 1 only says unequal; a null option text equals nothing.
    order = (x != nullptr && std::u16string(x) == y) ? 0 : 1;
  } else {
    ULONGLONG raw = 0;
    std::memcpy(&raw, fact->value, static_cast<size_t>(size));
    MdbValue factValue;
    factValue.type = type;
    factValue.size = static_cast<DWORD>(size);
    // The option's bytes go through the same conversion as the model's value, so both sides are
    // extended alike.
    factValue.bytes.assign(fact->value, fact->value + size);
    const LONGLONG x = ModelValueAsNumber(factValue);
    const LONGLONG y = ModelValueAsNumber(c.value);
    const bool isSigned = type == kTypeShort || type == kTypeLong || type == kTypeLong10;
    if (isSigned) {
      order = x < y ? -1 : (x > y ? 1 : 0);
    } else {
      const auto ux = static_cast<ULONGLONG>(x), uy = static_cast<ULONGLONG>(y);
      order = ux < uy ? -1 : (ux > uy ? 1 : 0);
    }
  }
  switch (op) {
    case 2: return order != 0 ? 1 : 0;
    case 3: return order < 0 ? 1 : 0;
    case 4: return order <= 0 ? 1 : 0;
    case 5: return order > 0 ? 1 : 0;
    case 6: return order >= 0 ? 1 : 0;
    default: return order == 0 ? 1 : 0;   // 1, 7, 8, 10, 11, 12
  }
}

// A condition's link tells how the next one joins it; 3 and 4 both close the group.
bool EndsGroup(BYTE link)
{
  return link == 3 || link == 4;
}

// ---- Trays ---------------------------------------------------------------------------------------------------

struct NamedValue {
  WORD value;
  std::u16string name;
};

struct TrayModel {
  std::vector<DeviceModelPaper> papers;
  std::vector<NamedValue> paperTypes;
  std::vector<NamedValue> media;
  // `papers` of each tray points into `trayPapers`, so a copy of a TrayModel would still point
  // into the original.
  std::vector<DeviceModelTray> trays;
  std::vector<std::vector<WORD>> trayPapers;
};

// Reads every record of a type; false when any cannot be read (the lists must be complete).
template <typename Visit>
bool ForEachRecord(DriverContext* driver, WORD type, Visit visit)
{
  const WORD count = mdb_GetRecordCount(driver->model, type);
  for (WORD position = 1; position <= count && position != 0; ++position) {
    ModelRecord* record = nullptr;
    if (mdb_GetRecordAt(MDB_FULL, driver->model, driver->linked, type, position, &record) != MDB_OK ||
        record == nullptr) {
      return false;
    }
    // The record is released right after the visit, so the visitor has to copy what it keeps.
    const bool ok = visit(*record);
    mdb_FreeRecord(&record, MDB_TYPE_OWN);
    if (!ok) return false;
  }
  return true;
}

// The device's tray number for a model tray by the condition records (0 when none applies).
WORD DeviceTrayNumber(DriverContext* driver, WORD sourceValue, const std::vector<SettingValue>& options)
{
  const WORD count = mdb_GetRecordCount(driver->model, kTypeTrayCondition);
  WORD number = 0;
  for (WORD position = 1; position <= count && position != 0 && number == 0; ++position) {
    ModelRecord* record = nullptr;
    if (mdb_GetRecordAt(MDB_FULL, driver->model, driver->linked, kTypeTrayCondition, position, &record) != MDB_OK ||
        record == nullptr) {
      break;
    }
    const int holds = EvaluateTrayConditions(record, options.data(), static_cast<DWORD>(options.size()));
    if (holds > 0) {
      // In each triple the second entry is the model's source value and the third the device's
      // tray number. A holding record without this tray leaves the number at 0, so the search goes
      // on.
      for (const auto& triple : static_cast<const MdbConditionList*>(record)->triples) {
        if (triple[1] == sourceValue) {
          number = triple[2];
          break;
        }
      }
    }
    mdb_FreeRecord(&record, MDB_TYPE_OWN);
    // An error in the conditions ends the search, and the tray stays without a number.
    if (holds < 0) break;
  }
  return number;
}

bool ReadTrayModel(DriverContext* driver, bool secondMedia, const std::vector<SettingValue>& options, TrayModel& m)
{
  const bool papers = ForEachRecord(driver, kTypePaper, [&](const ModelRecord& r) {
    MdbSizePair size;
    if (mdb_GetPaperSize(&r, &size) != 0) return false;
    m.papers.push_back(DeviceModelPaper{r.id, size.width, size.length});
    return true;
  });
  const bool types = papers && ForEachRecord(driver, kTypePaperTypeName, [&](const ModelRecord& r) {
    m.paperTypes.push_back(NamedValue{r.id, static_cast<const MdbNamedEntry&>(r).text1});
    return true;
  });
  const bool media = types && (!secondMedia || ForEachRecord(driver, kTypeMediaName, [&](const ModelRecord& r) {
    m.media.push_back(NamedValue{r.id, static_cast<const MdbTextPair&>(r).text1});
    return true;
  }));
  const bool trays = media && ForEachRecord(driver, kTypeTray, [&](const ModelRecord& r) {
    const auto& tray = static_cast<const MdbTray&>(r);
    DeviceModelTray t{};
    t.sourceValue = r.id;
    // Rests on the options mapped from the device, so MapDeviceAttributes has to run first.
    t.deviceTray = DeviceTrayNumber(driver, r.id, options);
    t.minWidth = tray.minSize.width;
    t.minLength = tray.minSize.length;
    t.maxWidth = tray.maxSize.width;
    t.maxLength = tray.maxSize.length;
    m.trays.push_back(t);
    m.trayPapers.push_back(tray.paperIds);
    return true;
  });
  if (!trays) return false;
  // The pointers are set once both lists are complete and no longer grow.
  for (size_t i = 0; i < m.trays.size(); ++i) {
    m.trays[i].papers = m.trayPapers[i].data();
    m.trays[i].paperCount = static_cast<DWORD>(m.trayPapers[i].size());
  }
  return true;
}

// The name rule: the value of the device's name in `names`, `none` when nothing matches; a custom value
// (first-last) may carry the user's name in parentheses, copied into `userName`.
WORD MatchName(const std::vector<NamedValue>& names, const std::u16string& device, WORD first, WORD last,
               WORD none, bool bareCustomMatches, std::u16string& userName)
{
  userName.clear();
  for (const NamedValue& entry : names) {
    const bool custom = entry.value >= first && entry.value <= last;
    if (!custom) {
      if (device == entry.name) return entry.value;
      continue;
    }
    // A custom name only has to be the beginning: "Custom(Blue)" with the entry "Custom" gives the
    // entry's value and the user name "Blue".
    if (device.compare(0, entry.name.size(), entry.name) != 0) continue;
    const std::u16string rest = device.substr(entry.name.size());
    // The bare name of a custom entry counts for media but not for paper types; the callers choose
    // by `bareCustomMatches`.
    if (rest.empty()) return bareCustomMatches ? entry.value : none;
    // Any other text after the name means a different name that merely starts alike, such as
    // "Custom 10" against "Custom 1".
    if (rest[0] != u'(') continue;
    const size_t open = device.find(u'(');
    // Searching from the end keeps inner parentheses: "A(x(y))" gives "x(y)".
    const size_t close = device.rfind(u')');
    if (close == std::u16string::npos || close < open) return none;
    userName = device.substr(open + 1, close - open - 1);
    return entry.value;
  }
  return none;
}

struct TrayReport {
  // The two dimensions in thousandths of a millimetre, in the order the device reports them; a
  // negative one means unknown.
  LONG first;
  LONG second;
  std::u16string paperType;
  std::u16string media;
};

bool ReadTrayReports(DeviceConfigSession* s, bool secondMedia, std::vector<TrayReport>& reports)
{
  // A library without the tray exports makes the whole retrieval fail.
  if (s->getTrayCount == nullptr || s->getTrayInfo == nullptr) return false;
  DWORD count = 0;
  if (!Succeeded(s->getTrayCount(s->device, &count))) return false;
  // The tray index passed below is 16 bits wide, so only the low word counts.
  count &= 0xFFFF;
  for (DWORD i = 0; i < count; ++i) {
    BYTE buffer[DCL_TRAY_INFO_BYTES] = {};
    if (!Succeeded(s->getTrayInfo(s->device, static_cast<WORD>(i), buffer))) return false;
    TrayReport report{};
    std::memcpy(&report.first, buffer + DCL_TRAY_FIRST_DIMENSION, sizeof report.first);
    std::memcpy(&report.second, buffer + DCL_TRAY_SECOND_DIMENSION, sizeof report.second);
    WCHAR text[ADC_TEXT_CHARS] = {};
    if (!FieldToWide(reinterpret_cast<const char*>(buffer + DCL_TRAY_PAPER_TYPE), DCL_TRAY_PAPER_TYPE_BYTES, text,
                     ADC_TEXT_CHARS)) {
      return false;
    }
    report.paperType = reinterpret_cast<const char16_t*>(text);
    if (secondMedia) {
      if (!FieldToWide(reinterpret_cast<const char*>(buffer + DCL_TRAY_MEDIA), DCL_TRAY_MEDIA_BYTES, text,
                       ADC_TEXT_CHARS)) {
        return false;
      }
      report.media = reinterpret_cast<const char16_t*>(text);
    }
    reports.push_back(report);
  }
  return true;
}

// The records of one report into `out` (8 slots). False without memory.
bool MapTrayReport(const TrayReport& report, const DeviceModelTray& tray, const TrayModel& m, bool largerFirst,
                   bool secondMedia, DWORD userSizeCount, const DeviceUserPaperSize* userSizes, SettingValue* out)
{
  WORD ids[TRAY_SETTING_COLUMNS] = {};
  // A tray without a row of setting ids gives no records, which is no failure.
  if (!util_GetTraySettingRow(tray.sourceValue, ids)) return true;
  const LONG shorter = std::min(report.first, report.second);
  const LONG longer = std::max(report.first, report.second);
  // One negative dimension makes the size unknown; both dimension settings are then 0 and the
  // paper is reported as unknown.
  const bool known = report.first >= 0 && report.second >= 0;
  int n = 0;
  const WORD size = adc_ResolveTrayPaperSize(&tray, m.papers.data(), static_cast<DWORD>(m.papers.size()), shorter,
                                             longer, userSizeCount, userSizes);
  // At most 8 records follow: paper size, two dimensions, orientation, paper type with its name,
  // and media with its name. They are written from the front without gaps, so `n` counts them.
  SetInteger(out[n++], ids[0], kTypeUShort, 2, size);
  // Tenths of a millimetre in the 16-bit settings; a larger report than they hold stops at their top.
  auto tenths = [known](LONG thousandths) -> WORD {
    // 297000 becomes 2970; 7000000 would be 70000 and stops at 65535.
    return known ? static_cast<WORD>(std::min<LONG>(thousandths / kThousandthsPerTenth, 0xFFFF)) : 0;
  };
  SetInteger(out[n++], ids[4], kTypeUShort, 2, tenths(shorter));
  SetInteger(out[n++], ids[5], kTypeUShort, 2, tenths(longer));
  WORD orientation = 1;
  // Equal sides give 2. Otherwise capability 31 decides which side has to be larger for a 2: a
  // report of 297000 by 210000 gives 2 with it and 1 without.
  if (report.first == report.second) {
    orientation = 2;
  } else if (largerFirst) {
    orientation = report.first > report.second ? 2 : 1;
  } else {
    orientation = report.first < report.second ? 2 : 1;
  }
  SetInteger(out[n++], ids[1], kTypeUShort, 2, orientation);

  std::u16string user;
  const WORD type = MatchName(m.paperTypes, report.paperType, kPaperTypeCustomFirst, kPaperTypeCustomLast,
                              kPaperTypeNone, false, user);
  SetInteger(out[n++], ids[2], kTypeUShort, 2, type);
  WORD nameId = 0;
  // The user's name is stored only if the custom value has a setting for it, cut to the size of
  // that setting's field.
  if (!user.empty() && ctl_GetPaperTypeNameId(type, &nameId)) {
    if (!SetText(out[n++], nameId, reinterpret_cast<LPCWSTR>(user.c_str()), TextSettingChars(nameId))) return false;
  }
  if (secondMedia) {
    const WORD media = MatchName(m.media, report.media, kMediaCustomFirst, kMediaCustomLast, kMediaNone, true, user);
    SetInteger(out[n++], ids[3], kTypeUShort, 2, media);
    if (!user.empty() && ctl_GetMediaNameId(media, &nameId)) {
      if (!SetText(out[n++], nameId, reinterpret_cast<LPCWSTR>(user.c_str()), TextSettingChars(nameId))) return false;
    }
  }
  return true;
}

bool adc_RetrieveTrays(DeviceConfigSession* session, DriverContext* driver, const std::vector<SettingValue>& options,
                   DWORD userSizeCount, const DeviceUserPaperSize* userSizes, std::vector<SettingValue>& trays)
{
  const bool secondMedia = HasCapability(driver, kCapSecondMedia);
  TrayModel model;
  std::vector<TrayReport> reports;
  if (!ReadTrayModel(driver, secondMedia, options, model) || !ReadTrayReports(session, secondMedia, reports)) {
    return false;
  }
  // Sized for the largest number of records, so `next` cannot run past the end; slots left over
  // keep id 0.
  trays.assign(reports.size() * ADC_RECORDS_PER_TRAY, SettingValue{});
  SettingValue* next = trays.data();
  for (size_t i = 0; i < reports.size(); ++i) {
    // Reports come in device order and trays are numbered from 1: report 0 belongs to the model
    // tray whose number is 1. A number of 0, given when no condition applied, matches none.
    const WORD number = static_cast<WORD>(i + 1);
    const auto tray = std::find_if(model.trays.begin(), model.trays.end(),
                                   [&](const DeviceModelTray& t) { return t.deviceTray == number; });
    if (tray == model.trays.end()) continue;
    SettingValue slots[ADC_RECORDS_PER_TRAY] = {};
    const bool ok = MapTrayReport(reports[i], *tray, model, HasCapability(driver, kCapOrientationByLarger),
                                  secondMedia, userSizeCount, userSizes, slots);
    // Packed from the start of the array; the rest stays unused (id 0).
    for (const SettingValue& slot : slots) {
      if (slot.settingId != 0) *next++ = slot;
    }
    // Tested only after the slots have moved into `trays`, so that texts made before a failure are
    // freed with that list by the caller.
    if (!ok) return false;
  }
  return true;
}

// ---- Session request ------------------------------------------------------------------------------------------

struct RequestTexts {
  WCHAR library[kPathChars] = {};
  WCHAR* deviceFile = nullptr;
  WCHAR* deviceData = nullptr;
  WCHAR* headerText = nullptr;
  // Frees on the early return as well as after the open; the library path is a plain array.
  ~RequestTexts()
  {
    if (deviceFile != nullptr) GlobalFree(deviceFile);
    if (deviceData != nullptr) GlobalFree(deviceData);
    if (headerText != nullptr) GlobalFree(headerText);
  }
};

DeviceConfigSession* OpenForDriver(HWND window, DriverContext* driver, LPCWSTR portName, LPCWSTR deviceName,
                                   LPCWSTR printerName, int mode, LPCWSTR address)
{
  if (driver == nullptr || driver->model == nullptr) return nullptr;
  DeviceConfigSession* session = nullptr;
  {
    // The inner block ends the texts' life after the open, which has made its own ANSI copies by
    // then.
    RequestTexts texts;
    if (!adc_GetLibraryPath(driver, texts.library, kPathChars) ||
        mdb_GetModelFileName(driver->model, kSelectorDeviceFile, &texts.deviceFile) != MDB_OK ||
        mdb_GetModelFileName(driver->model, kSelectorDeviceData, &texts.deviceData) != MDB_OK ||
        mdb_ReadHeaderString(driver->model, kHeaderItemText, 0, &texts.headerText) != MDB_OK) {
      return nullptr;
    }
    const DeviceConfigRequest request{portName,         deviceName,       printerName,      texts.library,
                                      texts.deviceFile, texts.deviceData, texts.headerText, driver};
    session = OpenDeviceConfigSession(window, &request, mode, address);
  }
  return session;
}

}  // namespace

// ---- Sessions --------------------------------------------------------------------------------------------------

int adc_JoinLibraryPath(LPCWSTR directory, LPCWSTR fileName, WCHAR* path, DWORD capacity)
{
  if (directory == nullptr || fileName == nullptr || path == nullptr || capacity == 0) return 0;
  const std::u16string name = reinterpret_cast<const char16_t*>(fileName);
  // Only a bare file name of the driver folder: no folder part, no drive, no parent step.
  if (name.empty() || name.find_first_of(u"\\/:") != std::u16string::npos || name == u"." ||
      name.find(u"..") != std::u16string::npos) {
    return 0;
  }
  // The parts are joined without a separator, so `directory` has to end with one.
  const size_t folder = WideLength(directory, kPathChars);
  // The 1 is for the terminator: a folder of 20 characters and a name of 8 need a capacity of 29.
  if (folder == 0 || folder + name.size() + 1 > capacity) return 0;
  std::memcpy(path, directory, folder * sizeof(WCHAR));
  std::memcpy(path + folder, name.c_str(), name.size() * sizeof(WCHAR));
  path[folder + name.size()] = 0;
  return 1;
}

int adc_GetLibraryPath(DriverContext* driver, WCHAR* path, DWORD capacity)
{
  if (driver == nullptr || driver->model == nullptr || path == nullptr || capacity == 0) return 0;
  // The path is empty on each failure after this point.
  path[0] = 0;
  WCHAR directory[SYS_MODULE_DIR_CHARS] = {};
  // The size is given in bytes here, while `capacity` counts characters.
  if (!sys_GetModuleDirectory(directory, sizeof directory)) return 0;
  const WORD selector = HasCapability(driver, kCapSnmpAndAltLibrary) ? kSelectorLibraryAlt : kSelectorLibrary;
  WCHAR* name = nullptr;
  if (mdb_GetModelFileName(driver->model, selector, &name) != MDB_OK || name == nullptr) return 0;
  const int joined = adc_JoinLibraryPath(directory, name, path, capacity);
  GlobalFree(name);
  return joined;
}

DeviceConfigSession* OpenDeviceConfigSession(HWND window, const DeviceConfigRequest* request, int mode,
                                             LPCWSTR address)
{
  if (request == nullptr || request->libraryPath == nullptr || mode < ADC_MODE_RETRIEVE || mode > ADC_MODE_QUICK) {
    return nullptr;
  }
  // The path is fixed by the first request that gets here, even if its library then fails to load.
  if (!RememberLibraryPath(request->libraryPath)) return nullptr;
  std::string deviceFile, deviceData, port, deviceName, headerText;
  // All texts are converted before the library is loaded, so a text without an ANSI form needs no
  // cleanup.
  if (!ToAnsi(request->deviceFile, deviceFile) || !ToAnsi(request->deviceDataFile, deviceData) ||
      !ToAnsi(request->portName, port) || !ToAnsi(request->deviceName, deviceName) ||
      !ToAnsi(request->headerText, headerText)) {
    return nullptr;
  }
  // With this flag Windows looks for the library's own dependencies in the library's folder first,
  // which calls for a full path.
  HMODULE library = LoadLibraryExW(request->libraryPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) return nullptr;
  auto* s = static_cast<DeviceConfigSession*>(GlobalAlloc(GPTR, sizeof(DeviceConfigSession)));
  auto open = Bind<DclOpenDevice>(library, DCL_EXPORT_OPEN);
  if (s == nullptr || open == nullptr) {
    if (s != nullptr) GlobalFree(s);
    FreeLibrary(library);
    return nullptr;
  }
  s->library = library;
  s->setAttribute = Bind<DclSetAttribute>(library, DCL_EXPORT_SET);
  s->selectDevice = Bind<DclSelectDevice>(library, DCL_EXPORT_SELECT);
  s->getBoolean = Bind<DclGetValueNumber>(library, DCL_EXPORT_BOOLEAN);
  s->getInteger = Bind<DclGetValueNumber>(library, DCL_EXPORT_INTEGER);
  s->getUInteger = Bind<DclGetValueNumber>(library, DCL_EXPORT_UINTEGER);
  s->getString = Bind<DclGetValueString>(library, DCL_EXPORT_STRING);
  s->getTrayCount = Bind<DclGetTrayCount>(library, DCL_EXPORT_TRAY_COUNT);
  s->getTrayInfo = Bind<DclGetTrayInfo>(library, DCL_EXPORT_TRAY_INFO);
  s->closeDevice = Bind<DclCloseDevice>(library, DCL_EXPORT_CLOSE);
  s->device = open(deviceFile.c_str(), deviceData.c_str(), 0);
  if (s->device == nullptr) {
    FreeLibrary(library);
    GlobalFree(s);
    return nullptr;
  }

  bool ok = true;
  WORD language = 0;
  ok = LoadLanguageId(&language) && Succeeded(SetAttribute(s, DCL_ATTR_LANGUAGE, &language));
  // An attribute is passed as a bare pointer without a size, so the variable's width matters:
  // language and mode are 16 bits, the SNMP version, timeout and retries 32.
  const WORD mode16 = static_cast<WORD>(mode);
  ok = ok && SetAttribute(s, DCL_ATTR_MODE, &mode16) == DCL_STATUS_OK;
  // Only the address and quick modes try the stored address. The answers are dropped, so a library
  // that rejects these attributes does not stop the session.
  if (ok && (mode == ADC_MODE_ADDRESS || mode == ADC_MODE_QUICK) && address != nullptr && address[0] != 0) {
    bool converted = false;
    (void)SetTextAttribute(s, DCL_ATTR_TRY_ADDRESS, address, &converted);
    WORD type = 0;
    BYTE slot[8] = {};
    if (HasCapability(request->driver, kCapSnmpAndAltLibrary) && ReadWindowSetting(window, ADC_ID_SNMP_VERSION, &type, slot)) {
      const DWORD version = ddm_TypedValueAsUInt(type, slot);
      (void)SetAttribute(s, DCL_ATTR_SNMP_VERSION, &version);
    }
    // Quick mode asks for a timeout of 1 and no retries, to give up early on a device that is
    // silent.
    if (mode == ADC_MODE_QUICK) {
      const DWORD timeout = 1, retries = 0;
      (void)SetAttribute(s, DCL_ATTR_TIMEOUT, &timeout);
      (void)SetAttribute(s, DCL_ATTR_RETRIES, &retries);
    }
  }
  if (ok && HasCapability(request->driver, kCapCommunity)) {
    WORD type = 0;
    BYTE slot[8] = {};
    // With this capability the setting must exist as a text; otherwise the session is not opened.
    ok = ReadWindowSetting(window, ADC_ID_COMMUNITY_NAME, &type, slot) && type == kTypeText;
    bool converted = false;
    // The community name is a secret of the device: it is handed over, never traced.
    if (ok) (void)SetTextAttribute(s, DCL_ATTR_COMMUNITY, SlotText(slot), &converted);
  }
  ok = ok && s->selectDevice != nullptr &&
       Succeeded(s->selectDevice(s->device, window, port.c_str(), deviceName.c_str(), headerText.c_str()));
  // The device handle is open by now, so the full close is used and not the short cleanup above.
  if (!ok) {
    trc_Printf(u"adc: the device session could not be opened (mode %d)", mode);
    (void)adc_CloseDeviceConfigSession(s);
    return nullptr;
  }
  return s;
}

int adc_CloseDeviceConfigSession(DeviceConfigSession* session)
{
  if (session == nullptr) return 0;
  // The order matters: the close export is code inside the library, so it has to run before
  // FreeLibrary, and the session's memory goes last.
  if (session->closeDevice != nullptr && session->device != nullptr) (void)session->closeDevice(session->device);
  if (session->library != nullptr) FreeLibrary(session->library);
  GlobalFree(session);
  return 1;
}

// `value` must point to ADC_TEXT_CHARS characters for a string and to a DWORD for the number
// kinds. Once the attribute's name is converted, a failed string read leaves an empty text; a
// failed number read writes nothing.
int adc_GetDeviceValue(int kind, DeviceConfigSession* session, LPCWSTR attribute, WORD index, void* value)
{
  if (session == nullptr || attribute == nullptr || value == nullptr) return 0;
  std::string name;
  if (!ToAnsi(attribute, name)) return 0;
  if (kind == ADC_VALUE_STRING) {
    auto* out = static_cast<WCHAR*>(value);
    out[0] = 0;
    if (session->getString == nullptr) return 0;
    char buffer[DCL_STRING_BYTES] = {};
    if (!Succeeded(session->getString(session->device, name.c_str(), index, buffer))) return 0;
    // Terminated at the buffer's end whatever the library wrote; the text must fit 255 characters.
    WCHAR wide[DCL_STRING_BYTES + 1] = {};
    // One character more than the buffer has bytes, so a completely filled buffer still gets its
    // terminator.
    if (!FieldToWide(buffer, DCL_STRING_BYTES, wide, DCL_STRING_BYTES + 1)) return 0;
    const size_t n = WideLength(wide, DCL_STRING_BYTES + 1);
    // A longer text is refused rather than cut.
    if (n >= static_cast<size_t>(ADC_TEXT_CHARS)) return 0;
    std::memcpy(out, wide, (n + 1) * sizeof(WCHAR));
    const bool secret = name == DCL_ATTR_COMMUNITY;
    trc_Printf(u"adc: %s = %s", attribute, secret ? u"(not traced)" : out);
    return 1;
  }
  DclGetValueNumber read = kind == ADC_VALUE_BOOLEAN    ? session->getBoolean
                           : kind == ADC_VALUE_INTEGER  ? session->getInteger
                           : kind == ADC_VALUE_UINTEGER ? session->getUInteger
                                                        : nullptr;
  if (read == nullptr) return 0;
  DWORD number = 0;
  if (!Succeeded(read(session->device, name.c_str(), index, &number))) return 0;
  std::memcpy(value, &number, sizeof number);
  return 1;
}

// ---- Retrieval -------------------------------------------------------------------------------------------------

int adc_RetrieveDeviceConfiguration(HWND owner, DriverContext* driver, LPCWSTR portName, LPCWSTR deviceName,
                                    LPCWSTR printerName, void* printerData, DWORD userSizeCount,
                                    const DeviceUserPaperSize* userSizes, int mode, LPCWSTR storedAddress,
                                    DeviceConfigResult** result)
{
  if (result == nullptr) return 0;
  *result = nullptr;
  if (driver == nullptr || driver->model == nullptr || (userSizeCount > 0 && userSizes == nullptr)) return 0;
  DeviceConfigSession* session = OpenForDriver(owner, driver, portName, deviceName, printerName, mode, storedAddress);
  if (session == nullptr) return 0;

  // `head` repeats the address and the community name, so that the texts of both can be freed with
  // the other lists on failure.
  std::vector<SettingValue> head, options, others, trays;
  // Zeroed records have id 0, which `single` below reads as not retrieved.
  SettingValue address{}, community{}, snmp{};
  bool ok = true;
  // Only a full retrieval reads these three; in the other modes their pointers in the result stay
  // null.
  if (mode == ADC_MODE_RETRIEVE) {
    WCHAR text[ADC_TEXT_CHARS] = {};
    ok = adc_GetDeviceValue(ADC_VALUE_STRING, session, u"_QVWENR_NetworkAddress", 0, text) == 1 &&
         SetText(address, ADC_ID_NETWORK_ADDRESS, text, ADC_TEXT_CHARS - 1);
    if (ok) head.push_back(address);
    if (ok && HasCapability(driver, kCapCommunity)) {
      ok = adc_GetDeviceValue(ADC_VALUE_STRING, session, u"_QVWENR_CommunityName", 0, text) == 1 &&
           SetText(community, ADC_ID_COMMUNITY_NAME, text, ADC_TEXT_CHARS - 1);
      // Runs on success and on failure alike; the record keeps its own copy.
      WipeText(text, ADC_TEXT_CHARS);
      if (ok) head.push_back(community);
    }
    if (ok && HasCapability(driver, kCapSnmpAndAltLibrary)) {
      DWORD version = 0;
      ok = adc_GetDeviceValue(ADC_VALUE_INTEGER, session, u"_QVWENR_SNMPVersion", 0, &version) == 1;
      SetInteger(snmp, ADC_ID_SNMP_VERSION, kTypeByte, 1, version & 0xFF);
    }
  }
  // Options first: the tray step tests them to number the model's trays.
  ok = ok && MapDeviceAttributes(session, driver, mode, printerData, options, others);
  ok = ok && adc_RetrieveTrays(session, driver, options, userSizeCount, userSizes, trays);
  (void)adc_CloseDeviceConfigSession(session);

  // Zero-filled, so pointers and counts that are not set below read as null and 0.
  auto* out = ok ? static_cast<DeviceConfigResult*>(GlobalAlloc(GPTR, sizeof(DeviceConfigResult))) : nullptr;
  // Hands over ownership by copying the records with their text pointers; the texts themselves are
  // not duplicated.
  auto copyArray = [&](const std::vector<SettingValue>& from, SettingValue** to, DWORD* count) {
    if (from.empty()) return true;
    *to = static_cast<SettingValue*>(GlobalAlloc(GPTR, from.size() * sizeof(SettingValue)));
    if (*to == nullptr) return false;
    std::memcpy(*to, from.data(), from.size() * sizeof(SettingValue));
    *count = static_cast<DWORD>(from.size());
    return true;
  };
  auto single = [&](const SettingValue& from, SettingValue** to) {
    if (from.settingId == 0) return true;
    *to = static_cast<SettingValue*>(GlobalAlloc(GPTR, sizeof(SettingValue)));
    if (*to == nullptr) return false;
    **to = from;
    return true;
  };
  bool built = out != nullptr;
  if (built) {
    // From here the result owns every text; a failed allocation frees only what the result holds.
    built = single(address, &out->networkAddress) && single(community, &out->communityName) &&
            single(snmp, &out->snmpVersion) && copyArray(options, &out->options, &out->optionCount) &&
            copyArray(trays, &out->trays, &out->trayCount) && copyArray(others, &out->others, &out->otherCount);
    if (!built) {
      // Texts still only in the lists are freed below; clear the copies so they are not freed twice.
      auto drop = [](SettingValue*& records, DWORD& count) {
        // Only the arrays go here. Their text pointers are the same ones the lists still hold, and
        // those are freed right after.
        if (records != nullptr) GlobalFree(records);
        records = nullptr;
        count = 0;
      };
      DWORD one = 1;
      drop(out->networkAddress, one);
      drop(out->communityName, one);
      drop(out->snmpVersion, one);
      drop(out->options, out->optionCount);
      drop(out->trays, out->trayCount);
      drop(out->others, out->otherCount);
      GlobalFree(out);
      out = nullptr;
    }
  }
  // On failure the lists are still the owners and free the texts. After a success they are simply
  // dropped, because the result now owns them.
  if (!built) {
    FreeRecords(head);
    FreeRecords(options);
    FreeRecords(others);
    FreeRecords(trays);
    return 0;
  }
  *result = out;
  return 1;
}

int adc_FreeRetrievalResult(DeviceConfigResult* result)
{
  if (result == nullptr) return 0;
  // Frees the texts before the array that holds their pointers. The single records count as arrays
  // of one.
  auto drop = [](SettingValue* records, DWORD count) {
    if (records == nullptr) return;
    FreeRecordTexts(records, count);
    GlobalFree(records);
  };
  drop(result->networkAddress, 1);
  drop(result->communityName, 1);
  drop(result->snmpVersion, 1);
  drop(result->options, result->optionCount);
  drop(result->trays, result->trayCount);
  drop(result->others, result->otherCount);
  GlobalFree(result);
  return 1;
}

// ---- Mapping rules ------------------------------------------------------------------------------------------------

WORD adc_ResolveTrayPaperSize(const DeviceModelTray* tray, const DeviceModelPaper* papers, DWORD paperCount,
                              LONG shorter, LONG longer, DWORD userSizeCount, const DeviceUserPaperSize* userSizes)
{
  if (shorter < 0 || longer < 0) return kPaperUnknown;
  auto within = [](LONGLONG a, LONGLONG b, LONGLONG tolerance) { return a - b <= tolerance && b - a <= tolerance; };
  auto accepts = [&](WORD code) {
    return tray != nullptr && tray->papers != nullptr &&
           std::find(tray->papers, tray->papers + tray->paperCount, code) != tray->papers + tray->paperCount;
  };
  // The first pass takes exact sizes only, so a close neighbour cannot win over an exact match
  // listed later. The second allows 1 mm: 210500 against a paper width of 2100 tenths, or 210000,
  // is 500 off and passes.
  for (const LONGLONG tolerance : {LONGLONG{0}, LONGLONG{kSizeTolerance}}) {
    for (DWORD i = 0; papers != nullptr && i < paperCount; ++i) {
      // User-defined papers are compared further down with the sizes the caller gives.
      if (ddm_IsUserPaperSlot(papers[i].code)) continue;
      if (within(papers[i].width * 100LL, shorter, tolerance) && within(papers[i].length * 100LL, longer, tolerance)) {
        if (accepts(papers[i].code)) return papers[i].code;
        // A size match the tray does not accept ends this pass; papers further down the list are
        // not tried in it.
        break;
      }
    }
  }
  // User sizes are not checked against the tray's list of papers.
  for (DWORD i = 0; userSizes != nullptr && i < userSizeCount; ++i) {
    if (within(userSizes[i].width * 100LL, shorter, kSizeTolerance) &&
        within(userSizes[i].length * 100LL, longer, kSizeTolerance)) {
      return userSizes[i].paperCode;
    }
  }
  if (tray != nullptr) {
    // The limits of a tray are compared in whole tenths, so the report is rounded down first:
    // 297080 counts as 2970.
    const LONG width = shorter / kThousandthsPerTenth, length = longer / kThousandthsPerTenth;
    if (width >= tray->minWidth && width <= tray->maxWidth && length >= tray->minLength && length <= tray->maxLength) {
      return kPaperCustomRange;
    }
  }
  return kPaperUnknown;
}

int EvaluateTrayConditions(const ModelRecord* conditionRecord, const SettingValue* options, DWORD optionCount)
{
  if (conditionRecord == nullptr || conditionRecord->type != kTypeTrayCondition) return -1;
  const auto& c = static_cast<const MdbConditionList*>(conditionRecord)->conditions;
  // A record without conditions holds even when there are no options.
  if (c.empty()) return 1;
  if (options == nullptr || optionCount == 0) return -1;
  const size_t n = c.size();
  size_t i = 0;
  int counted = 0;
  while (i < n) {
    // The link of a condition joins it to the next one. An error stops everything, but conditions
    // skipped by a decided group are not tested and cannot cause one.
    const int holds = TestCondition(c[i], options, optionCount);
    if (holds < 0) return -1;
    const BYTE link = c[i].op;
    if (holds > 0) {
      ++counted;
      if (EndsGroup(link)) return counted;
      // One true member decides a chain of OR links, so the rest of it is skipped. With links 2,
      // 2, 3, a true first condition leaves `j` on the third, whose link ends the group, and 1 is
      // returned.
      if (link == kLinkOr) {
        size_t j = i + 1;
        while (j < n && c[j].op == kLinkOr) ++j;
        if (j < n && EndsGroup(c[j].op)) return counted;
        i = j + 1;
        continue;
      }
      ++i;
      continue;
    }
    if (link == kLinkOr) {
      ++i;
      continue;
    }
    // A false condition abandons its group: on after the group's end, or with the next condition.
    size_t end = i;
    while (end < n && !EndsGroup(c[end].op)) ++end;
    if (end < n) {
      // Counting starts again with the next group. With links 1, 3, 4, a true first and a false
      // second condition drop the first count, and a true third returns 1.
      i = end + 1;
      counted = 0;
    } else {
      ++i;
    }
  }
  return counted > 0 ? counted : 0;
}

// ---- Address and web page ------------------------------------------------------------------------------------------

int adc_LookupNetworkAddress(HWND window, DriverContext* driver, LPCWSTR portName, LPCWSTR deviceName,
                             LPCWSTR printerName, LPCWSTR storedAddress, WCHAR* address)
{
  // `address` has to hold ADC_TEXT_CHARS characters; it stays empty when no session can be opened.
  if (address == nullptr) return 0;
  address[0] = 0;
  DeviceConfigSession* session =
      OpenForDriver(window, driver, portName, deviceName, printerName, ADC_MODE_ADDRESS, storedAddress);
  if (session == nullptr) return 0;
  const int ok = adc_GetDeviceValue(ADC_VALUE_STRING, session, u"_QVWENR_NetworkAddress", 0, address);
  (void)adc_CloseDeviceConfigSession(session);
  return ok;
}

namespace {

bool IsHexDigit(char16_t c)
{
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A host name of letters, digits and hyphens in dot-separated labels of 1-63 characters (an IPv4 literal is
// one too), at most 253 characters.
bool IsHostName(const std::u16string& host)
{
  if (host.empty() || host.size() > 253) return false;
  size_t label = 0;
  char16_t previous = u'.';
  for (char16_t c : host) {
    if (c == u'.') {
      // Rejects an empty label, as in "a..b", and a label that ends in a hyphen.
      if (label == 0 || previous == u'-') return false;
      label = 0;
    } else {
      const bool alnum = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
      if (!alnum && !(c == u'-' && label > 0)) return false;
      if (++label > 63) return false;
    }
    previous = c;
  }
  // A dot at the very end leaves `label` at 0, so it is rejected.
  return label > 0 && previous != u'-';
}

// An IPv6 literal: hexadecimal groups of at most 4 digits separated by colons (at most one "::"), with an
// optional dotted IPv4 tail; no zone.
bool IsIpv6Literal(const std::u16string& host)
{
  // 45 characters is the longest form, six full groups with a dotted tail; without a colon it
  // cannot be an IPv6 literal.
  if (host.size() < 2 || host.size() > 45 || host.find(u':') == std::u16string::npos) return false;
  int groups = 0;
  bool compressed = false;
  size_t i = 0;
  if (host.compare(0, 2, u"::") == 0) {
    compressed = true;
    i = 2;
  } else if (host[0] == u':') {
    return false;
  }
  while (i < host.size()) {
    size_t j = i;
    while (j < host.size() && IsHexDigit(host[j])) ++j;
    // The hex scan also swallows the first decimal part, so the tail is taken from `i`, where the
    // group began.
    if (j < host.size() && host[j] == u'.') {
      // The IPv4 tail counts as two groups and must end the literal.
      const std::u16string tail = host.substr(i);
      int parts = 0;
      size_t k = 0;
      // Running up to and including the tail's size lets a dot at the end show up as an empty
      // part, which is rejected.
      while (k <= tail.size()) {
        size_t e = tail.find(u'.', k);
        if (e == std::u16string::npos) e = tail.size();
        if (e == k || e - k > 3) return false;
        int value = 0;
        for (size_t d = k; d < e; ++d) {
          if (tail[d] < u'0' || tail[d] > u'9') return false;
          value = value * 10 + (tail[d] - u'0');
        }
        if (value > 255) return false;
        ++parts;
        k = e + 1;
      }
      if (parts != 4) return false;
      groups += 2;
      i = host.size();
      break;
    }
    // No digits here means a stray character or a third colon; more than 4 digits do not fit a
    // group.
    if (j == i || j - i > 4) return false;
    ++groups;
    if (j == host.size()) {
      i = j;
      break;
    }
    if (host[j] != u':') return false;
    if (j + 1 < host.size() && host[j + 1] == u':') {
      if (compressed) return false;
      compressed = true;
      i = j + 2;
      // A literal may end in "::" but not in a single colon, which the other branch rejects.
      if (i == host.size()) break;
    } else {
      i = j + 1;
      if (i == host.size()) return false;
    }
  }
  // The "::" stands for at least one group, so at most 7 may be written out; without it all 8 must
  // be there.
  return compressed ? groups <= 7 : groups == 8;
}

}  // namespace

int adc_BuildWebPageAddress(LPCWSTR address, WCHAR* url, DWORD capacity)
{
  if (address == nullptr || url == nullptr || capacity == 0) return 0;
  url[0] = 0;
  const std::u16string host = reinterpret_cast<const char16_t*>(address);
  std::u16string page;
  // The text goes into the address only if the whole of it is a host name or an IPv6 literal, so a
  // path, a port or a user part never gets in.
  if (IsHostName(host)) {
    page = std::u16string(kWebScheme) + host + u"/";
  } else if (IsIpv6Literal(host)) {
    // The brackets keep the literal's colons apart from a port separator.
    page = std::u16string(kWebScheme) + u"[" + host + u"]/";
  } else {
    return 0;
  }
  // A host of 7 characters needs a capacity of 16: 7 for the scheme, 7 for the host, the slash and
  // the terminator.
  if (page.size() + 1 > capacity) return 0;
  std::memcpy(url, page.c_str(), (page.size() + 1) * sizeof(WCHAR));
  return 1;
}

int adc_OpenDeviceWebPage(HWND page)
{
  SheetState* state = sheet_GetPageState(page);
  void* settings = nullptr;
  void* printerData = nullptr;
  if (state == nullptr || !sheet_GetSettingsStores(page, &settings, &printerData)) return 0;
  LPCWSTR texts[3] = {};
  // The order fixes the use below: 0 is the stored address, 1 the device name, 2 the printer name.
  const WORD ids[3] = {ADC_ID_NETWORK_ADDRESS, kIdDeviceName, kIdPrinterName};
  for (int i = 0; i < 3; ++i) {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    // All three have to be readable texts; one missing setting ends the attempt.
    if (ddm_GetSettingById(ids[i], settings, printerData, &type, &size, slot) != DDM_OK || type != kTypeText) return 0;
    texts[i] = SlotText(slot);
  }
  WCHAR address[ADC_TEXT_CHARS] = {};
  if (!adc_LookupNetworkAddress(page, state->driver, state->portName, texts[1], texts[2], texts[0], address)) return 0;
  // The scheme, two brackets and the slash add 10 characters, so 16 more than the address buffer
  // is enough.
  WCHAR url[ADC_TEXT_CHARS + 16] = {};
  if (!adc_BuildWebPageAddress(address, url, ADC_TEXT_CHARS + 16)) {
    trc_Printf(u"adc: the device's address is no host name, the web page is not opened");
    return 0;
  }
  const INT_PTR answer = reinterpret_cast<INT_PTR>(ShellExecuteW(page, u"open", url, u"", u"", SW_SHOW));
  // ShellExecute reports success with a value above 32.
  return answer > 32 ? 1 : 0;
}

// ---- User paper sizes --------------------------------------------------------------------------------------------------

int adc_GetUserPaperSizeEntry(DWORD* index, void* printerData, WORD* paperCode, DWORD* width, DWORD* length,
                              const WCHAR** name)
{
  // An `*index` of 0 asks for the number of rows and requires that all outputs are null; otherwise
  // rows count from 1.
  if (index == nullptr) return 0;
  if (*index == 0) {
    if (paperCode != nullptr || width != nullptr || length != nullptr || name != nullptr) return 0;
    *index = ADC_USER_PAPER_ROWS;
    return 1;
  }
  if (*index > static_cast<DWORD>(ADC_USER_PAPER_ROWS) || printerData == nullptr || paperCode == nullptr ||
      width == nullptr || length == nullptr || name == nullptr) {
    return 0;
  }
  // Index 6 is row 5: settings 5894, 5914 and 5934 and paper code 287.
  const WORD row = static_cast<WORD>(*index - 1);
  WORD type = 0;
  LONG size = 0;
  BYTE w[8] = {}, l[8] = {}, n[8] = {};
  // The outputs are written as they are read, so after a failure the earlier ones may already be
  // changed.
  if (ddm_GetSettingById(static_cast<WORD>(kUserPaperWidthFirst + row), nullptr, printerData, &type, &size, w) != DDM_OK) {
    return 0;
  }
  *width = ddm_TypedValueAsUInt(type, w);
  if (ddm_GetSettingById(static_cast<WORD>(kUserPaperLengthFirst + row), nullptr, printerData, &type, &size, l) != DDM_OK) {
    return 0;
  }
  *length = ddm_TypedValueAsUInt(type, l);
  // The name goes out as the pointer from the slot, not as a copy.
  if (ddm_GetSettingById(static_cast<WORD>(kUserPaperNameFirst + row), nullptr, printerData, &type, &size, n) != DDM_OK ||
      type != kTypeText) {
    return 0;
  }
  *name = SlotText(n);
  *paperCode = kUserPaperCodes[row];
  return 1;
}
