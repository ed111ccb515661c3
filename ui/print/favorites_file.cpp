// The favourites export and import file: [Header], [Sel Comment], one section per differing setting under its
// file key, [Paper Margin], [BinarySize] and the raw SPInfo block after "[Binary]\r\n" at the end.
#include "ui/print/favorites_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_descriptors.h"
#include "settings/paper_margins.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/trace_log.h"
#include "ui/core/uiu_values.h"
#include "ui/print/favorites_store.h"
#include "win/error.h"
#include "win/files.h"
#include "win/memory.h"
#include "win/profile.h"
#include "win/registry.h"
#include "win/system.h"
#include "win/text.h"

namespace {

constexpr const WCHAR* kHeader = u"Header";
constexpr const WCHAR* kComment = u"Sel Comment";
constexpr const WCHAR* kMargins = u"Paper Margin";
constexpr const WCHAR* kBinarySize = u"BinarySize";
constexpr const WCHAR* kFileVersion = u"100";
constexpr DWORD kMaxTextBytes = 0x10000;      // "Size" of a multi-line text
constexpr DWORD kValueChars = 32;
constexpr WORD kDdmVersionId = 257;
constexpr DWORD kMaxMarginLines = 255;
constexpr LONG kMaxMargin = 32767;

// ---- File keys ---------------------------------------------------------------------------------------------------

// A run of consecutive file keys naming consecutive setting ids.
struct KeyRun {
  WORD firstKey;
  WORD lastKey;
  WORD firstId;
};
// In table order: the first run holding an id gives its key.
constexpr KeyRun kKeyRuns[] = {
    {1, 25, 1},
    {257, 288, 257},     {289, 290, 1832},    {291, 303, 291},
    {304, 336, 304},     {337, 337, 1829},    {338, 346, 338},     {347, 347, 1831},    {348, 351, 348},
    {352, 377, 352},     {378, 378, 1830},    {379, 399, 379},
    {400, 414, 400},     {415, 434, 1834},    {435, 447, 435},
    {4097, 4104, 448},   {4105, 4124, 458},
    {449, 462, 1281},    {463, 463, 4129},    {464, 499, 1296},    {500, 512, 1335},
    {961, 972, 1348},
    {513, 548, 1793},    {549, 552, 1855},    {553, 568, 1861},
    {2305, 2528, 2305},
    {769, 800, 4097},    {801, 810, 4353},    {811, 812, 4366},    {813, 822, 4130},    {823, 823, 4368},
    {824, 825, 4140},    {826, 826, 4369},    {827, 827, 4142},
    {897, 928, 4609},
    {1025, 1025, 5121},  {1026, 1026, 1333},  {1027, 1027, 5123},  {1028, 1028, 1332},  {1029, 1029, 4365},
    {1030, 1031, 5126},  {1032, 1032, 1334},  {1033, 1036, 5129},  {1037, 1037, 456},   {1038, 1042, 5134},
    {1043, 1044, 1859},  {1045, 1054, 5141},  {1055, 1055, 457},   {1056, 1057, 5152},  {1058, 1058, 4363},
    {1059, 1061, 5155},  {1062, 1062, 4364},  {1063, 1111, 5159},
    {1281, 1281, 8201},  {1297, 1298, 8202},  {1307, 1310, 8204},  {1311, 1320, 5889},  {1321, 1330, 5909},
    {1331, 1340, 5929},  {1341, 1415, 6145},  {1416, 1425, 6401},  {1426, 1429, 8208},  {1430, 1439, 5899},
    {1536, 1545, 5919},  {1546, 1555, 5939},  {1556, 1556, 8212},  {1557, 1661, 6220},  {1662, 1671, 6411},
    {1672, 1673, 8213},
};

constexpr bool KeysAreUnique()
{
  for (size_t i = 0; i < std::size(kKeyRuns); ++i) {
    if (kKeyRuns[i].firstKey > kKeyRuns[i].lastKey) return false;
    for (size_t j = i + 1; j < std::size(kKeyRuns); ++j) {
      if (kKeyRuns[i].firstKey <= kKeyRuns[j].lastKey && kKeyRuns[j].firstKey <= kKeyRuns[i].lastKey) return false;
    }
  }
  return true;
}
static_assert(KeysAreUnique(), "a file key names one setting");

// Settings the file never carries: record bookkeeping, the device and model, the selection, the margins kept in
// their own section, paths of this computer and secrets.
struct IdSpan {
  WORD first;
  WORD last;
};
// What a file carries is an allow-list: the numbers of the document and its extension block, outside the fax
// job's entries, and of the texts only the stamp's name and text. Paths, folders, form names, fax entries and
// sender texts never come from a file: a file from elsewhere must not point the driver at files or send faxes.
constexpr IdSpan kFaxEntries[] = {{376, 381}, {1794, 1823}};
constexpr IdSpan kFileTexts[] = {{297, 297}, {299, 299}};
// Bookkeeping ids that are numbers.
constexpr IdSpan kNotInFile[] = {
    {1, 6},       {257, 261},   {374, 375},   {436, 436},   {439, 439},   {442, 442},
    {1793, 1793}, {1799, 1799}, {1824, 1828}, {1830, 1830}, {1856, 1858},
};

// ---- Small helpers -----------------------------------------------------------------------------------------------

bool ReadSlot(void* settings, WORD id, WORD* type, LONG* size, BYTE slot[kDdmValueSlotBytes])
{
  std::memset(slot, 0, kDdmValueSlotBytes);
  return settings != nullptr && ddm_GetSettingById(id, settings, nullptr, type, size, slot) == DDM_OK;
}

const WCHAR* SlotText(const BYTE slot[kDdmValueSlotBytes])
{
  const WCHAR* text = nullptr;
  std::memcpy(&text, slot, sizeof text);
  return text;
}

const WCHAR* ReadText(void* settings, WORD id)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes];
  return ReadSlot(settings, id, &type, &size, slot) && type == DDM_WSTR ? SlotText(slot) : nullptr;
}

bool ReadNumber(void* settings, WORD id, LONG* value)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes];
  if (!ReadSlot(settings, id, &type, &size, slot) || type == DDM_WSTR || type == DDM_LOGFONT) return false;
  *value = ddm_TypedValueAsInt(type, slot);
  return true;
}

bool WriteString(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file)
{
  return WritePrivateProfileStringW(section, key, value, file) != FALSE;
}

bool WriteNumber(LPCWSTR section, LPCWSTR key, LONG value, LPCWSTR file)
{
  WCHAR text[kValueChars];
  wsprintfW(text, u"%ld", static_cast<long>(value));
  return WriteString(section, key, text, file);
}

bool WriteUnsigned(LPCWSTR section, LPCWSTR key, DWORD value, LPCWSTR file)
{
  WCHAR text[kValueChars];
  wsprintfW(text, u"%lu", static_cast<unsigned long>(value));
  return WriteString(section, key, text, file);
}

// A value read whole: false when missing or cut by the buffer.
bool ReadValue(LPCWSTR section, LPCWSTR key, LPCWSTR file, WCHAR* buffer, DWORD chars)
{
  SetLastError(ERROR_SUCCESS);
  const DWORD got = GetPrivateProfileStringW(section, key, nullptr, buffer, chars, file);
  return GetLastError() == ERROR_SUCCESS && got + 1 < chars;
}

// Decimal digits only, at most five, within a WORD.
bool ParseWord(const WCHAR* text, WORD* value)
{
  DWORD v = 0;
  size_t n = 0;
  for (; text[n] != 0; ++n) {
    if (text[n] < u'0' || text[n] > u'9' || n >= 5) return false;
    v = v * 10 + static_cast<DWORD>(text[n] - u'0');
  }
  if (n == 0 || v > 0xFFFF) return false;
  *value = static_cast<WORD>(v);
  return true;
}

bool InSpans(WORD id, const IdSpan* spans, size_t count)
{
  for (size_t i = 0; i < count; ++i) {
    if (id >= spans[i].first && id <= spans[i].last) return true;
  }
  return false;
}

// Lone line breaks in a part would start new lines of the profile: they travel as blanks.
std::u16string OneLine(const WCHAR* text, size_t length)
{
  std::u16string line(text, length);
  for (auto& c : line) {
    if (c == u'\r' || c == u'\n') c = u' ';
  }
  return line;
}

bool ReadWholeFile(LPCWSTR path, std::vector<BYTE>* bytes)
{
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= FAV_FILE_MAX_BYTES;
  if (ok) {
    bytes->resize(size);
    DWORD got = 0;
    ok = size == 0 || (ReadFile(file, bytes->data(), size, &got, nullptr) && got == size);
  }
  CloseHandle(file);
  return ok;
}

bool fav_WriteBinarySection(LPCWSTR path, const void* data, DWORD size)
{
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = SetFilePointer(file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER;
  ok = ok && WriteFile(file, FAV_FILE_BINARY_MARKER, FAV_FILE_BINARY_MARKER_BYTES, &written, nullptr) &&
       written == FAV_FILE_BINARY_MARKER_BYTES;
  ok = ok && WriteFile(file, data, size, &written, nullptr) && written == size;
  CloseHandle(file);
  return ok;
}

// "L%ld,R%ld,T%ld,B%ld" with every letter in its place and each number within 0 to 32767.
bool ParseMarginText(const WCHAR* text, LONG margins[MARGIN_SIDES])
{
  static constexpr WCHAR kLetters[] = {u'L', u'R', u'T', u'B'};
  static constexpr int kCallerIndex[] = {3, 2, 0, 1};  // caller order is top, bottom, right, left
  const WCHAR* p = text;
  for (int i = 0; i < MARGIN_SIDES; ++i) {
    if (*p++ != kLetters[i]) return false;
    LONG value = 0;
    int digits = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p, ++digits) {
      value = value * 10 + (*p - u'0');
      if (value > kMaxMargin) return false;
    }
    if (digits == 0) return false;
    if (i < MARGIN_SIDES - 1 && *p++ != u',') return false;
    margins[kCallerIndex[i]] = value;
  }
  return *p == 0;
}

struct MarginLine {
  std::u16string name;
  LONG margins[MARGIN_SIDES];
};

// Every line of [Paper Margin]; an absent section gives none. False for a cut or malformed section.
bool ReadMarginLines(LPCWSTR file, std::vector<MarginLine>* lines)
{
  std::vector<WCHAR> buffer(FAV_FILE_MARGIN_SECTION_CHARS, 0);
  const DWORD got = GetPrivateProfileSectionW(kMargins, buffer.data(), FAV_FILE_MARGIN_SECTION_CHARS, file);
  if (got + 2 >= FAV_FILE_MARGIN_SECTION_CHARS) return false;
  for (const WCHAR* line = buffer.data(); *line != 0; line += std::char_traits<char16_t>::length(line) + 1) {
    const WCHAR* equals = line;
    while (*equals != 0 && *equals != u'=') ++equals;
    if (*equals != u'=' || lines->size() >= kMaxMarginLines) return false;
    MarginLine entry{std::u16string(line, equals), {}};
    WORD code = 0;
    if (!ParseWord(entry.name.c_str(), &code) || !ParseMarginText(equals + 1, entry.margins)) return false;
    lines->push_back(std::move(entry));
  }
  return true;
}

// A value of the file for a setting of the given type, checked against the type's range, into a slot.
bool ParseSettingValue(LPCWSTR section, LPCWSTR file, WORD type, BYTE slot[kDdmValueSlotBytes])
{
  DWORD raw = 0;
  if (!fav_ReadFileNumber(section, u"Data", file, &raw)) return false;
  const auto value = static_cast<LONG>(raw);
  std::memset(slot, 0, kDdmValueSlotBytes);
  switch (type) {
    case DDM_BOOL:
    case DDM_LONG:
    case DDM_ULONG:
    case DDM_FLONG: std::memcpy(slot, &raw, sizeof raw); return true;
    case DDM_SHORT: {
      if (value < -32768 || value > 32767) return false;
      const auto v = static_cast<SHORT>(value);
      std::memcpy(slot, &v, sizeof v);
      return true;
    }
    case DDM_USHORT: {
      if (value < 0 || value > 0xFFFF) return false;
      const auto v = static_cast<WORD>(value);
      std::memcpy(slot, &v, sizeof v);
      return true;
    }
    case DDM_BYTE: {
      if (value < 0 || value > 0xFF) return false;
      const auto v = static_cast<BYTE>(value);
      std::memcpy(slot, &v, sizeof v);
      return true;
    }
    default: return false;
  }
}

// A number slot of the given type as a signed number; false for a type that holds no number.
bool SlotNumber(WORD type, const void* slot, LONG* value)
{
  switch (type) {
    case DDM_BOOL:
    case DDM_LONG:
    case DDM_ULONG:
    case DDM_FLONG: std::memcpy(value, slot, sizeof *value); return true;
    case DDM_SHORT: {
      SHORT v = 0;
      std::memcpy(&v, slot, sizeof v);
      *value = v;
      return true;
    }
    case DDM_USHORT: {
      WORD v = 0;
      std::memcpy(&v, slot, sizeof v);
      *value = v;
      return true;
    }
    case DDM_BYTE: {
      BYTE v = 0;
      std::memcpy(&v, slot, sizeof v);
      *value = v;
      return true;
    }
    default: return false;
  }
}

// A setting with a list takes only a value its list holds, whatever the list's shape: a setting the model
// describes one of the model's values (on/off, enumerations and single values alike), a range a value between
// its limits and on its step, a list of the driver's own one of its items.
bool ValueOffered(const FavoriteFileScope* scope, WORD id, WORD type, const BYTE slot[kDdmValueSlotBytes])
{
  LONG value = 0;
  if (!SlotNumber(type, slot, &value)) return false;
  WORD modelShape = 0, count = 0, error = 0;
  const WCHAR* name = nullptr;
  ModelRecord* record = nullptr;
  const bool modelFeature = mdb_GetFeatureInfo(scope->context, id, &modelShape, &count, &name, &record, &error) != 0;
  if (modelFeature) mdb_ReleaseRecord(record);
  if (modelFeature && modelShape != DDM_SHAPE_RANGE_STEP && modelShape != DDM_SHAPE_RANGE) {
    return mdb_IsValueOffered(scope->context, id, slot) != 0;
  }
  OptionList* list = ddm_BuildOptionList(scope->printer, scope->context, id, sys_GetResourceModule(), 0, nullptr,
                                         scope->current, scope->printerData, nullptr);
  if (list == nullptr) return !modelFeature;  // no list: any value of its type
  const WORD shape = ddm_OptionListShape(list);
  const LONG items = ddm_OptionListCount(list);
  const auto item = [list](LONG index, LONG* out) {
    const void* itemSlot = ddm_OptionListItemValue(list, index);
    return itemSlot != nullptr && SlotNumber(list->valueType, itemSlot, out);
  };
  bool offered = false;
  if (shape == DDM_SHAPE_RANGE_STEP || shape == DDM_SHAPE_RANGE) {
    LONG low = 0, high = 0, step = 0;
    offered = item(0, &low) && item(1, &high) && value >= low && value <= high;
    if (offered && shape == DDM_SHAPE_RANGE_STEP && item(2, &step) && step > 1) {
      offered = (static_cast<long long>(value) - low) % step == 0;
    }
  } else {
    for (LONG i = 0; i < items && !offered; ++i) {
      LONG option = 0;
      offered = item(i, &option) && option == value;
    }
  }
  ddm_FreeOptionList(list);
  return offered;
}

// The section of one setting: "Data", or the multi-line form for a text.
bool WriteSettingSection(WORD key, WORD type, const BYTE slot[kDdmValueSlotBytes], LPCWSTR file)
{
  WCHAR section[kValueChars];
  wsprintfW(section, u"%u", static_cast<unsigned>(key));
  if (type == DDM_WSTR) {
    // A text field may sit at an odd offset of the record: copy it out a character at a time.
    const auto* bytes = reinterpret_cast<const BYTE*>(SlotText(slot));
    if (bytes == nullptr) return false;
    std::u16string text;
    for (WCHAR c = 0;; bytes += sizeof c) {
      std::memcpy(&c, bytes, sizeof c);
      if (c == 0) break;
      text.push_back(c);
    }
    return fav_WriteMultiLineText(section, type, text.c_str(), file) != 0;
  }
  WCHAR text[kValueChars];
  return ddm_FormatValueText(type, slot, text, kValueChars) != nullptr && WriteString(section, u"Data", text, file);
}

bool WriteHeader(const FavoriteFileScope* scope, void* favorite, LPCWSTR name, LPCWSTR file)
{
  const WCHAR* model = ReadText(favorite, FAV_ID_MODEL_NAME);
  LONG driver = 0, ddm = 0;
  if (model == nullptr || !ReadNumber(favorite, FAV_ID_FORMAT_VERSION, &driver) ||
      !ReadNumber(favorite, kDdmVersionId, &ddm)) {
    return false;
  }
  if (!WriteString(kHeader, u"Model Name", model, file) ||
      !WriteNumber(kHeader, u"DRVVersion", static_cast<WORD>(driver), file) ||
      !WriteNumber(kHeader, u"DDMVersion", static_cast<WORD>(ddm), file)) {
    return false;
  }
  ModelHeader header;
  if (scope->context != nullptr && scope->context->model != nullptr &&
      mdb_ReadHeader(scope->context->model, &header) == MDB_OK &&
      !WriteUnsigned(kHeader, u"DDDVersion", mdb_PackVersion(header.major, header.minor, header.value), file)) {
    return false;
  }
  const std::u16string selName = OneLine(name, std::min<size_t>(lstrlenW(name), FAV_FILE_NAME_CHARS - 1));
  return WriteString(kHeader, u"FavoriteFileVersion", kFileVersion, file) &&
         WriteUnsigned(kHeader, u"Lang", GetUserDefaultLangID(), file) &&
         WriteString(kHeader, u"Sel Name", selName.c_str(), file);
}

bool WriteSettings(void* favorite, void* base, LPCWSTR file)
{
  const WCHAR* stamp = ReadText(favorite, FAV_ID_STAMP_NAME);
  const bool stamps = stamp != nullptr && stamp[0] != 0;
  for (int row = 0; row < FAV_FILE_RANGE_ROWS; ++row) {
    WORD area = 0;
    if (!fav_GetRangeArea(row, &area) || (area != DDM_AREA_DEVMODE && area != DDM_AREA_EXTENSION)) continue;
    for (int index = 0;; ++index) {
      const WORD id = fav_GetRangeSettingId(row, index);
      if (id == 0) break;
      WORD type = 0, baseType = 0;
      LONG size = 0;
      BYTE value[kDdmValueSlotBytes], baseValue[kDdmValueSlotBytes];
      if (!ReadSlot(favorite, id, &type, &size, value) || !ReadSlot(base, id, &baseType, &size, baseValue)) {
        return false;
      }
      if (type == DDM_LOGFONT || InSpans(id, kNotInFile, std::size(kNotInFile))) continue;
      if (fav_SettingIdToFileKey(id, nullptr) && !fav_IsFileSetting(id)) continue;
      if (!stamps && fav_IsStampSettingId(id)) continue;
      const int order = fav_CompareSettingValues(type, value, baseValue);
      if (order == 2) return false;
      if (order == 0) continue;
      WORD key = 0;
      if (!fav_SettingIdToFileKey(id, &key)) {
        trc_Printf(u"favourite export: setting %u differs but has no file key; left out", static_cast<unsigned>(id));
        continue;
      }
      if (!WriteSettingSection(key, type, value, file)) return false;
    }
  }
  return true;
}

bool WriteMargins(const FavoriteFileScope* scope, DWORD number, void* favorite, LPCWSTR file)
{
  LONG own = 0, orientation = MARGIN_PORTRAIT;
  if (!ReadNumber(favorite, FAV_ID_OWN_MARGINS, &own) || own != 1) return true;
  if (!ReadNumber(favorite, FAV_ID_ORIENTATION, &orientation)) return false;
  HKEY key = nullptr;
  if (!fav_OpenMarginKey(scope->printer, scope->context, number, &key)) return false;
  const DWORD count = fav_ReadMarginCount(scope->printer, scope->context, number);
  bool ok = true;
  DWORD written = 0;
  // "Num" sits among the margin values; values that are no margins are passed over.
  for (DWORD index = 0; ok && written < count && index <= count; ++index) {
    WCHAR name[FAV_MARGIN_NAME_CHARS] = {};
    LONG margins[MARGIN_SIDES] = {};
    if (!fav_EnumMarginValue(key, index, static_cast<int>(orientation), name, margins)) continue;
    WCHAR text[4 * kValueChars];
    wsprintfW(text, u"L%ld,R%ld,T%ld,B%ld", static_cast<long>(margins[3]), static_cast<long>(margins[2]),
              static_cast<long>(margins[0]), static_cast<long>(margins[1]));
    ok = WriteString(kMargins, name, text, file);
    ++written;
  }
  RegCloseKey(key);
  return ok && written == count;
}

bool NumberTaken(const FavoriteFileScope* scope, const WORD* stored, LONG number)
{
  for (LONG i = 0; i < scope->capacity && stored[i] != 0; ++i) {
    if (stored[i] == number) return true;
  }
  for (LONG i = 0; scope->listed != nullptr && i < scope->listedCount; ++i) {
    if (scope->listed[i] == number) return true;
  }
  return false;
}

// The settings sections between [Sel Comment] and [Paper Margin] or [BinarySize], set into the record.
int ReadSettings(const FavoriteFileScope* scope, LPCWSTR file, WORD ddmVersion, void* settings,
                 FavImportRefusal* refusal)
{
  std::vector<WCHAR> names(FAV_FILE_SECTION_NAMES_CHARS, 0);
  const DWORD got = GetPrivateProfileSectionNamesW(names.data(), FAV_FILE_SECTION_NAMES_CHARS, file);
  if (got + 2 >= FAV_FILE_SECTION_NAMES_CHARS) return FAV_IMPORT_UNREADABLE;
  int position = 0;
  for (const WCHAR* name = names.data(); *name != 0;
       name += std::char_traits<char16_t>::length(name) + 1, ++position) {
    // The export writes [Header] and [Sel Comment] first; anything else there is no file of ours.
    if (position == 0 || position == 1) {
      if (lstrcmpiW(name, position == 0 ? kHeader : kComment) != 0) return FAV_IMPORT_BAD_HEADER;
      continue;
    }
    if (lstrcmpiW(name, kMargins) == 0 || lstrcmpiW(name, kBinarySize) == 0) break;
    WORD key = 0, id = 0;
    // A setting outside the allow-list refuses the file: paths, folders and fax entries never come from one.
    const bool known = ParseWord(name, &key) && fav_FileKeyToSettingId(key, &id, ddmVersion);
    *refusal = FavImportRefusal{key, known ? id : static_cast<WORD>(0)};
    if (!known || !fav_IsFileSetting(id)) return FAV_IMPORT_FORBIDDEN_SETTING;
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes];
    if (!ReadSlot(scope->current, id, &type, &size, slot) || type == DDM_LOGFONT) return FAV_IMPORT_BAD_SETTING;
    WCHAR* text = nullptr;
    if (type == DDM_WSTR) {
      text = fav_ReadMultiLineText(name, file);
      if (text == nullptr) return FAV_IMPORT_BAD_SETTING;
      size = static_cast<LONG>((std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR));
      std::memset(slot, 0, sizeof slot);
      std::memcpy(slot, &text, sizeof text);
    } else if (!ParseSettingValue(name, file, type, slot) || !ValueOffered(scope, id, type, slot)) {
      return FAV_IMPORT_BAD_SETTING;
    }
    const WORD status = ddm_SetSettingById(id, settings, nullptr, type, size, slot);
    if (text != nullptr) GlobalFree(text);
    if (status != DDM_OK) return FAV_IMPORT_BAD_SETTING;
  }
  return FAV_IMPORT_OK;
}

}  // namespace

// ---- File keys ---------------------------------------------------------------------------------------------------

int fav_SettingIdToFileKey(WORD id, WORD* key)
{
  for (const KeyRun& run : kKeyRuns) {
    const DWORD last = static_cast<DWORD>(run.firstId) + (run.lastKey - run.firstKey);
    if (id >= run.firstId && id <= last) {
      if (key != nullptr) *key = static_cast<WORD>(run.firstKey + (id - run.firstId));
      return 1;
    }
  }
  return 0;
}

int fav_FileKeyToSettingId(WORD key, WORD* id, WORD ddmVersion)
{
  if (ddmVersion == FAV_FILE_DDM_VERSION_OLD_KEYS && ((key >= 448 && key <= 450) || (key >= 1281 && key <= 1330))) {
    if (id != nullptr) *id = key;
    return 1;
  }
  for (const KeyRun& run : kKeyRuns) {
    if (key >= run.firstKey && key <= run.lastKey) {
      if (id != nullptr) *id = static_cast<WORD>(run.firstId + (key - run.firstKey));
      return 1;
    }
  }
  return 0;
}

int fav_IsFileSetting(WORD id)
{
  const SettingIndexEntry entry = ddm_IndexOf(id);
  if (entry.row < 0 || entry.slot == kDdmNoSlot) return 0;
  const WORD area = g_ddmSettingRanges[entry.row].area;
  if (area != DDM_AREA_DEVMODE && area != DDM_AREA_EXTENSION) return 0;
  if (!fav_SettingIdToFileKey(id, nullptr) || InSpans(id, kNotInFile, std::size(kNotInFile)) ||
      InSpans(id, kFaxEntries, std::size(kFaxEntries))) {
    return 0;
  }
  const SHORT type = g_ddmSettingRanges[entry.row].slots[entry.slot].type;
  if (type == DDM_WSTR) return InSpans(id, kFileTexts, std::size(kFileTexts)) ? 1 : 0;
  return type == DDM_LOGFONT ? 0 : 1;
}

int fav_GetRangeArea(int row, WORD* area)
{
  if (row < 0 || row >= FAV_FILE_RANGE_ROWS || g_ddmSettingRanges[row].slots == nullptr || area == nullptr) return 0;
  *area = g_ddmSettingRanges[row].area;
  return 1;
}

WORD fav_GetRangeSettingId(int row, int index)
{
  if (row < 0 || row >= FAV_FILE_RANGE_ROWS || index < 0) return 0;
  const SettingSlot* slots = g_ddmSettingRanges[row].slots;
  for (int i = 0; slots != nullptr && slots[i].id != 0; ++i) {
    if (i == index) return static_cast<WORD>(slots[i].id);
  }
  return 0;
}

// ---- Multi-line texts, numbers and the binary part ---------------------------------------------------------------

int fav_WriteMultiLineText(LPCWSTR section, WORD type, LPCWSTR text, LPCWSTR file)
{
  if (type != DDM_WSTR || text == nullptr) return 0;
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0 || !WriteUnsigned(section, u"Size", static_cast<DWORD>(bytes), file)) return 0;
  const size_t length = std::char_traits<char16_t>::length(text);
  DWORD parts = 0;
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < length && !(text[end] == u'\r' && end + 1 < length && text[end + 1] == u'\n')) ++end;
    WCHAR key[kValueChars];
    wsprintfW(key, u"String%lu", static_cast<unsigned long>(++parts));
    if (!WriteString(section, key, OneLine(text + start, end - start).c_str(), file)) return 0;
    if (end >= length) break;
    start = end + 2;
  }
  return WriteUnsigned(section, u"Num", parts, file) ? 1 : 0;
}

WCHAR* fav_ReadMultiLineText(LPCWSTR section, LPCWSTR file)
{
  DWORD size = 0, parts = 0;
  if (!fav_ReadFileNumber(section, u"Size", file, &size) || !fav_ReadFileNumber(section, u"Num", file, &parts) ||
      size == 0 || parts == 0 || size > kMaxTextBytes || parts > size) {
    return nullptr;
  }
  const DWORD room = size + 3;
  auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, room * sizeof(WCHAR)));
  if (text == nullptr) return nullptr;
  DWORD used = 0;
  for (DWORD i = 1; i <= parts; ++i) {
    WCHAR key[kValueChars];
    wsprintfW(key, u"String%lu", static_cast<unsigned long>(i));
    // Each part and its CR LF must fit the room the size announced; a cut part refuses the text.
    if (room - used < 3 || !ReadValue(section, key, file, text + used, room - used - 2)) {
      GlobalFree(text);
      return nullptr;
    }
    used += static_cast<DWORD>(std::char_traits<char16_t>::length(text + used));
    if (i < parts) {
      text[used++] = u'\r';
      text[used++] = u'\n';
    }
  }
  text[used] = 0;
  return text;
}

int fav_ReadFileNumber(LPCWSTR section, LPCWSTR key, LPCWSTR file, DWORD* value)
{
  WCHAR text[FAV_FILE_NUMBER_CHARS] = {};
  if (value == nullptr || !ReadValue(section, key, file, text, FAV_FILE_NUMBER_CHARS)) return 0;
  char ascii[FAV_FILE_NUMBER_CHARS] = {};
  for (DWORD i = 0; text[i] != 0; ++i) {
    if (text[i] > 0x7F) return 0;
    ascii[i] = static_cast<char>(text[i]);
  }
  return uiu_ParseDecimal(ascii, value);
}

int fav_ReadBinarySection(LPCWSTR file, BYTE** block, DWORD* size)
{
  if (block == nullptr || size == nullptr) return 0;
  *block = nullptr;
  *size = 0;
  DWORD declared = 0;
  WCHAR probe[FAV_FILE_NUMBER_CHARS] = {};
  SetLastError(ERROR_SUCCESS);
  (void)GetPrivateProfileStringW(kBinarySize, u"SPInfo", nullptr, probe, FAV_FILE_NUMBER_CHARS, file);
  if (probe[0] == 0) {
    // No size: no block, unless the section is there with something else in it.
    WCHAR lines[4] = {};
    return GetPrivateProfileSectionW(kBinarySize, lines, 4, file) == 0 ? 1 : 0;
  }
  if (!fav_ReadFileNumber(kBinarySize, u"SPInfo", file, &declared)) return 0;
  if (declared == 0) return 1;
  std::vector<BYTE> bytes;
  if (!ReadWholeFile(file, &bytes)) return 0;
  // The block is the file's last `declared` bytes, right after the marker: a marker inside a comment or a
  // size beyond the file cannot move it.
  if (declared > bytes.size() || bytes.size() - declared < FAV_FILE_BINARY_MARKER_BYTES) return 0;
  const size_t start = bytes.size() - declared;
  if (std::memcmp(bytes.data() + start - FAV_FILE_BINARY_MARKER_BYTES, FAV_FILE_BINARY_MARKER,
                  FAV_FILE_BINARY_MARKER_BYTES) != 0) {
    return 0;
  }
  auto* copy = static_cast<BYTE*>(GlobalAlloc(GPTR, declared));
  if (copy == nullptr) return 0;
  std::memcpy(copy, bytes.data() + start, declared);
  *block = copy;
  *size = declared;
  return 1;
}

// ---- Export and import -------------------------------------------------------------------------------------------

int fav_ExportFavorite(const FavoriteFileScope* scope, DWORD number, void* favorite, LPCWSTR name,
                           LPCWSTR comment, LPCWSTR path)
{
  if (scope == nullptr || favorite == nullptr || name == nullptr || comment == nullptr || path == nullptr) return 0;
  // The file is made beside its target and renamed into place, so a failed export leaves the old file whole.
  std::u16string folder(path);
  const size_t slash = folder.find_last_of(u"\\/");
  folder = slash == std::u16string::npos ? u"." : folder.substr(0, slash == 0 ? 1 : slash);
  WCHAR temporary[MAX_PATH] = {};
  if (GetTempFileNameW(folder.c_str(), u"fav", 0, temporary) == 0) return 0;
  void* base = GlobalAlloc(GPTR, kSettingsRecordSize);
  BYTE* spInfo = nullptr;
  DWORD spSize = 0;
  bool ok = base != nullptr &&
            fav_ReadFavorite(scope->printer, scope->context, scope->current, scope->printerData,
                             FAV_NUMBER_FALLBACK, base, nullptr, nullptr, nullptr, nullptr, nullptr,
                             scope->capacity) &&
            fav_ReadFavorite(scope->printer, scope->context, nullptr, nullptr, number, nullptr, nullptr, nullptr,
                             nullptr, &spInfo, &spSize, scope->capacity);
  const std::u16string ownComment(comment, std::min<size_t>(lstrlenW(comment), FAV_FILE_COMMENT_CHARS - 1));
  ok = ok && WriteHeader(scope, favorite, name, temporary) &&
       fav_WriteMultiLineText(kComment, DDM_WSTR, ownComment.c_str(), temporary) &&
       WriteSettings(favorite, base, temporary) && WriteMargins(scope, number, favorite, temporary);
  if (ok && spInfo != nullptr && spSize != 0) {
    ok = WriteUnsigned(kBinarySize, u"SPInfo", spSize, temporary) && fav_WriteBinarySection(temporary, spInfo, spSize);
  }
  if (spInfo != nullptr) GlobalFree(spInfo);
  if (base != nullptr) GlobalFree(base);
  ok = ok && MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!ok) (void)DeleteFileW(temporary);
  return ok ? 1 : 0;
}

namespace {

// Everything of a file read and checked, before any of it is stored.
struct ParsedFile {
  BYTE* block = nullptr;
  DWORD blockSize = 0;
  LONG orientation = MARGIN_PORTRAIT;
  std::vector<MarginLine> margins;
  FavImportRefusal refusal{};  // the section read last while the settings are read
  ~ParsedFile()
  {
    if (block != nullptr) GlobalFree(block);
  }
};

constexpr DWORD kNameReadChars = 2 * FAV_FILE_NAME_CHARS;

// Whether the file is larger than an import reads.
bool LargerThanImports(LPCWSTR path)
{
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  CloseHandle(file);
  return size != INVALID_FILE_SIZE && (high != 0 || size > FAV_FILE_MAX_BYTES);
}

// Steps 2 to 5 and the checks of the binary part and the margins; `settings` holds the base on entry.
int ParseFile(const FavoriteFileScope* scope, LPCWSTR path, void* settings, WCHAR name[FAV_FILE_NAME_CHARS],
              WCHAR comment[FAV_FILE_COMMENT_CHARS], ParsedFile* parsed)
{
  // The refusal says what is wrong with the file: empty, too large, no favourites file, another model's.
  std::vector<BYTE> probe;
  if (!ReadWholeFile(path, &probe)) return LargerThanImports(path) ? FAV_IMPORT_TOO_LARGE : FAV_IMPORT_UNREADABLE;
  if (probe.empty()) return FAV_IMPORT_EMPTY;
  // Names are read with room to spare, so that one of the full 32 characters comes back and a longer one is
  // told apart from a missing one: a long model name is another model's, a long favourite name is named.
  WCHAR model[kNameReadChars] = {};
  const WCHAR* ours = ReadText(scope->current, FAV_ID_MODEL_NAME);
  if (!ReadValue(kHeader, u"Model Name", path, model, kNameReadChars) || model[0] == 0) return FAV_IMPORT_BAD_HEADER;
  if (ours == nullptr || lstrcmpW(model, ours) != 0) return FAV_IMPORT_OTHER_MODEL;
  DWORD driver = 0, ddm = 0;
  WCHAR selName[kNameReadChars] = {};
  if (!fav_ReadFileNumber(kHeader, u"DRVVersion", path, &driver) || driver > 0xFFFF ||
      !fav_ReadFileNumber(kHeader, u"DDMVersion", path, &ddm) || ddm > 0xFFFF) {
    return FAV_IMPORT_BAD_HEADER;
  }
  // A missing line and an empty name give no name; a name cut by the room to spare is longer than 32.
  SetLastError(ERROR_SUCCESS);
  const DWORD nameChars = GetPrivateProfileStringW(kHeader, u"Sel Name", nullptr, selName, kNameReadChars, path);
  const DWORD nameStatus = GetLastError();
  if (nameStatus == ERROR_FILE_NOT_FOUND || (nameStatus == ERROR_SUCCESS && selName[0] == 0)) {
    return FAV_IMPORT_NO_NAME;
  }
  if (nameStatus != ERROR_SUCCESS || nameChars + 1 >= kNameReadChars ||
      std::char_traits<char16_t>::length(selName) >= FAV_FILE_NAME_CHARS) {
    return FAV_IMPORT_LONG_NAME;
  }
  WCHAR* selComment = fav_ReadMultiLineText(kComment, path);
  if (selComment == nullptr) return FAV_IMPORT_BAD_COMMENT;
  const size_t commentLength = std::char_traits<char16_t>::length(selComment);
  const bool commentFits = commentLength < FAV_FILE_COMMENT_CHARS;
  if (commentFits) std::memcpy(comment, selComment, (commentLength + 1) * sizeof(WCHAR));
  GlobalFree(selComment);
  if (!commentFits) return FAV_IMPORT_LONG_COMMENT;
  std::memcpy(name, selName, FAV_FILE_NAME_CHARS * sizeof(WCHAR));

  // This printer's device name, the file's settings and its versions over the base.
  const WCHAR* device = ReadText(scope->current, FAV_ID_DEVICE_NAME);
  if (device != nullptr) {
    const WCHAR* text = device;
    BYTE slot[kDdmValueSlotBytes] = {};
    std::memcpy(slot, &text, sizeof text);
    const auto bytes = static_cast<LONG>((std::char_traits<char16_t>::length(device) + 1) * sizeof(WCHAR));
    if (ddm_SetSettingById(FAV_ID_DEVICE_NAME, settings, nullptr, DDM_WSTR, bytes, slot) != DDM_OK) {
      return FAV_IMPORT_BASE;
    }
  }
  if (const int code = ReadSettings(scope, path, static_cast<WORD>(ddm), settings, &parsed->refusal);
      code != FAV_IMPORT_OK) {
    return code;
  }
  parsed->refusal = FavImportRefusal{};
  const WORD driverVersion = static_cast<WORD>(driver), ddmVersion = static_cast<WORD>(ddm);
  if (ddm_SetSettingById(FAV_ID_FORMAT_VERSION, settings, nullptr, DDM_USHORT, 2, &driverVersion) != DDM_OK ||
      ddm_SetSettingById(kDdmVersionId, settings, nullptr, DDM_USHORT, 2, &ddmVersion) != DDM_OK) {
    return FAV_IMPORT_BAD_HEADER;
  }
  if (!fav_ReadBinarySection(path, &parsed->block, &parsed->blockSize)) return FAV_IMPORT_BAD_BINARY;
  if (!ReadMarginLines(path, &parsed->margins) || !ReadNumber(settings, FAV_ID_ORIENTATION, &parsed->orientation)) {
    return FAV_IMPORT_BAD_MARGINS;
  }
  return FAV_IMPORT_OK;
}

}  // namespace

int fav_CheckFavoriteFile(const FavoriteFileScope* scope, LPCWSTR path, void* settings,
                          WCHAR name[FAV_FILE_NAME_CHARS], WCHAR comment[FAV_FILE_COMMENT_CHARS])
{
  if (scope == nullptr || path == nullptr || settings == nullptr || name == nullptr || comment == nullptr) {
    return FAV_IMPORT_UNREADABLE;
  }
  ParsedFile parsed;
  return ParseFile(scope, path, settings, name, comment, &parsed);
}

int fav_ImportFavorite(const FavoriteFileScope* scope, LPCWSTR path, void* settings,
                           WCHAR name[FAV_FILE_NAME_CHARS], WCHAR comment[FAV_FILE_COMMENT_CHARS], DWORD* number,
                           int* error, FavImportRefusal* refusal)
{
  if (refusal != nullptr) *refusal = FavImportRefusal{};
  auto fail = [&](int code) {
    if (error != nullptr) *error = code;
    return 0;
  };
  if (error != nullptr) *error = FAV_IMPORT_OK;
  if (scope == nullptr || path == nullptr || settings == nullptr || name == nullptr || comment == nullptr ||
      number == nullptr || scope->capacity <= 0 || scope->capacity > FAV_MAX_CAPACITY) {
    return fail(FAV_IMPORT_NO_NUMBER);
  }
  // A number free both in the stored list and in the caller's (pending) list.
  WORD stored[FAV_MAX_CAPACITY] = {};
  (void)fav_ReadIndexList(scope->printer, scope->context, stored, scope->capacity);
  LONG free = -1;
  for (LONG n = 1; n <= scope->capacity && free < 0; ++n) {
    if (!NumberTaken(scope, stored, n)) free = n;
  }
  if (free < 0) return fail(FAV_IMPORT_NO_NUMBER);
  if (!fav_ReadFavorite(scope->printer, scope->context, scope->current, scope->printerData, FAV_NUMBER_FALLBACK,
                        settings, nullptr, nullptr, nullptr, nullptr, nullptr, scope->capacity)) {
    return fail(FAV_IMPORT_BASE);
  }
  ParsedFile parsed;
  if (const int code = ParseFile(scope, path, settings, name, comment, &parsed); code != FAV_IMPORT_OK) {
    if (refusal != nullptr) *refusal = parsed.refusal;
    return fail(code);
  }

  // Stored under a number no list holds; a failed write removes the whole key again.
  const auto target = static_cast<DWORD>(free);
  const DWORD flag = FAV_FLAG_USER;
  bool ok = fav_DeleteFavorite(scope->printer, scope->context, target) &&
            fav_WriteFavorite(scope->printer, scope->context, target, settings, name, comment, &flag, parsed.block,
                              &parsed.blockSize);
  for (const MarginLine& line : parsed.margins) {
    ok = ok && fav_WriteMarginValue(scope->printer, scope->context, target, static_cast<int>(parsed.orientation),
                                    line.name.c_str(), line.margins);
  }
  if (ok && !parsed.margins.empty()) {
    ok = fav_WriteMarginCount(scope->printer, scope->context, target, static_cast<DWORD>(parsed.margins.size()));
  }
  if (!ok) {
    (void)fav_DeleteFavorite(scope->printer, scope->context, target);
    return fail(FAV_IMPORT_STORE);
  }
  *number = target;
  return 1;
}

// ---- Routines of the export path ---------------------------------------------------------------------------------

int uiu_RemoveChars(WCHAR* text, LPCWSTR characters)
{
  if (text == nullptr || characters == nullptr) return 0;
  char* ansi = nullptr;
  int length = 0;
  if (!uiu_WideToAnsiExact(text, &ansi, &length)) return 0;
  char* remove = nullptr;
  int removeLength = 0;
  if (!uiu_WideToAnsiExact(characters, &remove, &removeLength)) {
    GlobalFree(ansi);
    return 0;
  }
  for (const char* c = remove; *c != 0; ++c) {
    char* p = ansi;
    while (*p != 0) {
      if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] != 0) {
        p += 2;
      } else if (*p == *c) {
        std::memmove(p, p + 1, std::strlen(p + 1) + 1);
      } else {
        ++p;
      }
    }
  }
  GlobalFree(remove);
  WCHAR* wide = nullptr;
  int wideLength = 0;
  const int ok = uiu_AnsiToWide(ansi, &wide, &wideLength);
  GlobalFree(ansi);
  if (!ok || wide == nullptr) return 0;
  // The result is never longer than the text it replaces.
  const size_t n = std::char_traits<char16_t>::length(wide);
  std::memcpy(text, wide, (n + 1) * sizeof(WCHAR));
  GlobalFree(wide);
  return 1;
}

void util_CreateDirectoryPath(LPCWSTR path)
{
  if (path == nullptr) return;
  const size_t length = std::char_traits<char16_t>::length(path);
  if (length == 0 || length >= MAX_PATH) return;
  std::u16string whole(path, length);
  const size_t drive = whole.find(u'\\');
  if (drive != std::u16string::npos) {
    for (size_t at = whole.find(u'\\', drive + 1); at != std::u16string::npos; at = whole.find(u'\\', at + 1)) {
      (void)CreateDirectoryW(whole.substr(0, at).c_str(), nullptr);
    }
  }
  (void)CreateDirectoryW(whole.c_str(), nullptr);
}
