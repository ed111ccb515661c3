// Stamps: built-in records from resource strings, the user's seeded "Stamps" key and the stamp operations.
// The renderer reaches these stores through the data-access library only, so its build leaves them out.
#include "settings/stamps.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/paper_margins.h"
#include "settings/process_services.h"
#include "settings/system_utils.h"
#include "settings/user_store.h"
#include "win/error.h"
#include "win/resource.h"

namespace {

// The header asserts this as 308; ForEachStamp takes a value of exactly this size for a stamp, so
// changing StampRecord's size would make the stamps already stored invisible.
constexpr DWORD kRecordBytes = sizeof(StampRecord);
// Counts the terminator, so value names of up to 64 characters can be read. Names written by
// store_SaveStamp have at most 32.
constexpr DWORD kValueNameChars = 65;   // room for the value names of the enumeration
// Enough for the longest 32-bit value, "-2147483648", which has 11 characters.
constexpr int kNumberChars = 11;        // decimal text of a numeric font field
constexpr WORD kMachineRootItem = 0;    // which root of mdb_GetUserRegistryPath: header item 30
constexpr char16_t kUndefined[] = u"Undefined";

// A font part: numeric fields given by string id are read as decimal text.
struct StampFontPart {
  // The members ending in Id are string ids that BuildFont resolves, so the resource module
  // decides those values. The other members are copied as they stand.
  WORD heightId;
  WORD width;
  WORD escapementId;
  WORD orientationId;
  WORD weight;
  BYTE italic;
  BYTE underline;
  BYTE strikeOut;
  WORD charSetId;
  BYTE outPrecision;
  BYTE clipPrecision;
  BYTE quality;
  BYTE pitchAndFamily;
  WORD faceId;
};

// Members a to f go into layoutA to layoutF of the record, and the two ids are loaded as its name
// and text.
struct StampRow {
  WORD nameId;
  WORD textId;
  LONG a;
  SHORT b;
  LONG c;
  SHORT d;
  SHORT e;
  LONG f;
  StampFontPart font;
};

// Row 0 is the default stamp, rows 1-6 the built-ins.
static constexpr StampRow kRows[STAMP_BUILTIN_COUNT + 1] = {
    {1791, 1792, 13311, 1, 1, 0, 514, 0, {5149, 0, 5158, 5159, 700, 0, 0, 0, 1790, 0, 0, 2, 0, 1793}},
    {1794, 1795, 13311, 1, 1, 2, 514, 0, {5150, 0, 5160, 5161, 0, 0, 0, 0, 1790, 0, 0, 2, 0, 1796}},
    {1797, 1798, 13311, 1, 0, 1, 769, 0, {5151, 0, 5162, 5163, 700, 0, 0, 0, 1790, 0, 0, 2, 0, 1799}},
    {1800, 1801, 13311, 1, 0, 1, 769, 0, {5152, 0, 5164, 5165, 700, 0, 0, 0, 1790, 0, 0, 2, 0, 1802}},
    {1803, 1804, 13311, 1, 0, 1, 769, 0, {5153, 0, 5166, 5167, 700, 0, 0, 0, 1790, 0, 0, 2, 0, 1805}},
    {1806, 1807, 13311, 1, 1, 0, 514, 0, {5154, 0, 5168, 5169, 0, 0, 0, 0, 1790, 0, 0, 2, 0, 1808}},
    {1809, 1810, 13311, 1, 1, 0, 514, 0, {5155, 0, 5170, 5171, 0, 0, 0, 0, 1790, 0, 0, 2, 0, 1811}},
};
// The font of a new user stamp.
static constexpr StampFontPart kNewStampFont = {5156, 0, 5172, 5173, 400, 0, 0, 0, 1790, 0, 0, 2, 0, 1812};

// Returns max when no terminator lies within max characters. Callers pass the full field capacity
// and read that result as "unterminated".
size_t BoundedLength(const WCHAR* text, size_t max)
{
  size_t n = 0;
  while (n < max && text[n] != 0) ++n;
  return n;
}

// Copies the resource string (at most `chars` characters) or "Undefined" into a field of chars + 1.
void LoadText(WORD id, WCHAR* out, DWORD chars)
{
  // The whole field is cleared, not just ended, because records are written to the registry as raw
  // bytes and the tail would go with them.
  std::memset(out, 0, (chars + 1) * sizeof(WCHAR));
  const HMODULE module = sys_GetResourceModule();
  // LoadStringW takes the buffer size with the terminator and cuts longer texts to fit. It returns
  // 0 for a missing or empty string, and both then become "Undefined".
  if (module != nullptr && LoadStringW(module, id, out, static_cast<int>(chars + 1)) > 0) return;
  std::memset(out, 0, (chars + 1) * sizeof(WCHAR));
  // The array size includes the terminator: 10 characters, 20 bytes. The minimum keeps the copy
  // inside a field smaller than that, and the next line then ends it.
  std::memcpy(out, kUndefined, std::min<size_t>(sizeof kUndefined, (chars + 1) * sizeof(WCHAR)));
  out[chars] = 0;
}

// A missing string or module gives 0, which callers can't tell from a real zero. For a font
// height, GDI takes 0 as its default height.
LONG LoadNumber(WORD id)
{
  WCHAR text[kNumberChars + 1] = {};
  const HMODULE module = sys_GetResourceModule();
  if (module == nullptr || LoadStringW(module, id, text, kNumberChars + 1) <= 0) return 0;
  return util_WToI(text);
}

void BuildFont(LOGFONTW* out, const StampFontPart& part)
{
  std::memset(out, 0, sizeof *out);
  out->lfHeight = LoadNumber(part.heightId);
  out->lfWidth = part.width;
  out->lfEscapement = LoadNumber(part.escapementId);
  out->lfOrientation = LoadNumber(part.orientationId);
  out->lfWeight = part.weight;
  out->lfItalic = part.italic;
  out->lfUnderline = part.underline;
  out->lfStrikeOut = part.strikeOut;
  // LOGFONTW keeps the character set in one byte, so only the low 8 bits of the number survive.
  out->lfCharSet = static_cast<BYTE>(LoadNumber(part.charSetId));
  out->lfOutPrecision = part.outPrecision;
  out->lfClipPrecision = part.clipPrecision;
  out->lfQuality = part.quality;
  out->lfPitchAndFamily = part.pitchAndFamily;
  // STAMP_FACE_CHARS is 31 and LoadText writes one character more, which fills the 32 characters
  // of lfFaceName exactly.
  LoadText(part.faceId, out->lfFaceName, STAMP_FACE_CHARS);
}

// A name of 1-32 characters with its terminator inside the field.
bool NameValid(const WCHAR* name)
{
  // Looks at all 33 characters of the field: a result of 33 means there is no terminator, and 0
  // means an empty name. Both are refused.
  const size_t n = BoundedLength(name, STAMP_NAME_CHARS + 1);
  return n >= 1 && n <= STAMP_NAME_CHARS;
}

// Exact, case-sensitive comparison. An unterminated field matches nothing, and name must not be
// null because its length is taken unchecked.
bool NamesEqual(const WCHAR* field, LPCWSTR name)
{
  const size_t n = BoundedLength(field, STAMP_NAME_CHARS + 1);
  return n <= STAMP_NAME_CHARS && std::char_traits<char16_t>::length(name) == n &&
         std::char_traits<char16_t>::compare(field, name, n) == 0;
}

// Compares only up to the terminators, so leftover characters behind them don't count. The
// capacity must include the terminator's place.
bool FieldsEqual(const WCHAR* a, const WCHAR* b, size_t capacity)
{
  const size_t n = BoundedLength(a, capacity);
  return n == BoundedLength(b, capacity) && std::char_traits<char16_t>::compare(a, b, n) == 0;
}

// Every text of a record handed out ends inside its field.
void Terminate(StampRecord* record)
{
  // ForEachStamp checks only the name field, so a record read from the registry can still hold a
  // text or face name without a terminator.
  record->name[STAMP_NAME_CHARS] = 0;
  record->text[STAMP_TEXT_CHARS] = 0;
  record->font.lfFaceName[LF_FACESIZE - 1] = 0;
}

// Walks the stamps of the key: fn(value name, record) answers false to stop. STAMP_OK or STAMP_ENUM_ERROR.
int ForEachStamp(HKEY key, const std::function<bool(const WCHAR*, const StampRecord&)>& fn)
{
  // Values are addressed by index, so fn must not add or delete values of the key during the walk.
  // Callers that change the key do so after it returns.
  for (DWORD index = 0;; ++index) {
    WCHAR name[kValueNameChars] = {};
    // RegEnumValueW overwrites both sizes with the lengths it found, so they must be set again for
    // each value. Otherwise a short value would shrink the room for the next one.
    DWORD chars = kValueNameChars;
    DWORD type = 0;
    BYTE data[kRecordBytes] = {};
    DWORD bytes = kRecordBytes;
    const LONG rc = RegEnumValueW(key, index, name, &chars, nullptr, &type, data, &bytes);
    if (rc == ERROR_NO_MORE_ITEMS) return STAMP_OK;
    if (rc == ERROR_MORE_DATA) continue;  // a longer value or name is no stamp
    if (rc != ERROR_SUCCESS) return STAMP_ENUM_ERROR;
    // Size and type are the only marks of a stamp before its name is checked. A binary value of
    // 307 bytes, for example, is skipped without an error.
    if (type != REG_BINARY || bytes != kRecordBytes) continue;
    StampRecord record;
    std::memcpy(&record, data, kRecordBytes);
    if (!NameValid(record.name)) continue;
    // Stopping early is also STAMP_OK, so a caller that must know whether fn stopped the walk
    // needs a flag of its own.
    if (!fn(name, record)) return STAMP_OK;
  }
}

// The first stored stamp with the name; STAMP_OK with it, STAMP_NOT_FOUND or STAMP_ENUM_ERROR.
int FindStamp(HKEY key, LPCWSTR name, StampRecord* found, std::u16string* valueName)
{
  // Tells a match from a walk that reached the end, since ForEachStamp answers STAMP_OK for both.
  bool hit = false;
  const int rc = ForEachStamp(key, [&](const WCHAR* value, const StampRecord& record) {
    if (!NamesEqual(record.name, name)) return true;
    if (found != nullptr) *found = record;
    // This is the registry value's name, which can differ from the name inside the record.
    // Deleting or overwriting must use this one.
    if (valueName != nullptr) *valueName = value;
    hit = true;
    return false;
  });
  if (rc != STAMP_OK) return rc;
  return hit ? STAMP_OK : STAMP_NOT_FOUND;
}

// Counts every valid stamp in the key, seeded built-ins included: a key freshly seeded with six
// leaves room for 26 more under the limit of 32. On an enumeration error *count stays untouched.
int CountIn(HKEY key, DWORD* count)
{
  DWORD n = 0;
  const int rc = ForEachStamp(key, [&](const WCHAR*, const StampRecord&) {
    ++n;
    return true;
  });
  if (rc == STAMP_OK) *count = n;
  return rc;
}

// The built-in row of the name (1-6), or 0.
int BuiltinRowOf(LPCWSTR name)
{
  if (name == nullptr) return 0;
  // The names are loaded from the resources on each call, so what counts as a built-in name
  // follows the current resource module. Row 0, the default stamp, is left out, which frees 0 to
  // mean "no match".
  for (int row = 1; row <= STAMP_BUILTIN_COUNT; ++row) {
    WCHAR builtin[STAMP_NAME_CHARS + 1];
    LoadText(kRows[row].nameId, builtin, STAMP_NAME_CHARS);
    if (std::char_traits<char16_t>::length(name) == BoundedLength(builtin, STAMP_NAME_CHARS) &&
        std::char_traits<char16_t>::compare(builtin, name, BoundedLength(builtin, STAMP_NAME_CHARS)) == 0)
      return row;
  }
  return 0;
}

// Closes a key at scope end.
struct KeyGuard {
  // Callers pass the address of this member to store_OpenUserStamps. The struct must not be
  // copied, or both copies would close the same handle.
  HKEY key = nullptr;
  ~KeyGuard()
  {
    if (key != nullptr) RegCloseKey(key);
  }
};

// The machine-wide copy (HKLM \ header item 30 + "Stamps"), or null.
HKEY OpenMachineStamps(DriverContext* context)
{
  if (context == nullptr || context->model == nullptr) return nullptr;
  WCHAR* root = nullptr;
  if (mdb_GetUserRegistryPath(context->model, kMachineRootItem, &root) != MDB_OK || root == nullptr) return nullptr;
  // The subkey is appended without a separator, so the root has to end in a backslash. The string
  // is copied here, before the block is freed.
  const std::u16string path = std::u16string(root) + STAMP_SUBKEY;
  mdb_FreeBlock(root);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

// The same stamp: text, the six layout values, the font's fields but its quality, and the face name.
bool SameStamp(const StampRecord& x, const StampRecord& y)
{
  // Compared member by member rather than as raw bytes, because the reserved word, the font
  // quality and characters behind a terminator may differ in equal stamps. The names aren't
  // compared: callers have already looked the stamp up by name.
  const LOGFONTW& a = x.font;
  const LOGFONTW& b = y.font;
  return FieldsEqual(x.text, y.text, STAMP_TEXT_CHARS + 1) && x.layoutA == y.layoutA && x.layoutB == y.layoutB &&
         x.layoutC == y.layoutC && x.layoutD == y.layoutD && x.layoutE == y.layoutE && x.layoutF == y.layoutF &&
         a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
         a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
         a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
         a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
         a.lfPitchAndFamily == b.lfPitchAndFamily && FieldsEqual(a.lfFaceName, b.lfFaceName, LF_FACESIZE);
}

// What a built-in's name stood for when the user's key was seeded: the machine-wide copy's stamp of the name when
// there is one, else the built-in itself.
StampRecord SeededStamp(LPCWSTR name, int row, DriverContext* context)
{
  StampRecord seeded{};
  if (HKEY machine = OpenMachineStamps(context)) {
    // Any result but STAMP_OK, an enumeration error included, leads on to the built-in record
    // below, so this function has no failure to report.
    const int found = FindStamp(machine, name, &seeded, nullptr);
    RegCloseKey(machine);
    if (found == STAMP_OK) {
      Terminate(&seeded);
      return seeded;
    }
  }
  (void)store_BuildBuiltinStamp(&seeded, row);
  // The row must be 1 to 6 for this to be the named built-in; row 0 would yield the default stamp.
  return seeded;
}

// A built-in's name whose stamp in the user's key is no longer the seeded one: the user saved a stamp of their own
// over it (the new-stamp dialog asks first). That copy is the user's to delete, which brings the seeded stamp back.
// STAMP_OK with the value name; STAMP_BUILTIN when the stamp is the seeded one or not stored; the store's errors.
int UserCopyOfBuiltin(HKEY key, LPCWSTR name, DriverContext* context, std::u16string* valueName,
                      StampRecord* seeded)
{
  // The name must be a built-in's. *seeded is filled only once a stored stamp has been found, so
  // callers may use it after STAMP_OK but not after a store error.
  StampRecord stored{};
  const int found = FindStamp(key, name, &stored, valueName);
  if (found == STAMP_NOT_FOUND) return STAMP_BUILTIN;
  if (found != STAMP_OK) return found;
  *seeded = SeededStamp(name, BuiltinRowOf(name), context);
  // The content decides, not who saved it: a user's stamp that equals the seeded one still counts
  // as the built-in.
  return SameStamp(stored, *seeded) ? STAMP_BUILTIN : STAMP_OK;
}

}  // namespace

// ---- Built-in stamps ---------------------------------------------------------------------------------------------

int store_BuildBuiltinStamp(StampRecord* out, int row)
{
  if (out == nullptr || row < 0 || row > STAMP_BUILTIN_COUNT) return STAMP_NOT_FOUND;
  const StampRow& r = kRows[row];
  // Also zeroes the reserved word, so a built-in written to the registry carries no stray bytes.
  std::memset(out, 0, sizeof *out);
  LoadText(r.nameId, out->name, STAMP_NAME_CHARS);
  LoadText(r.textId, out->text, STAMP_TEXT_CHARS);
  out->layoutA = r.a;
  out->layoutB = r.b;
  out->layoutC = r.c;
  out->layoutD = r.d;
  out->layoutE = r.e;
  out->layoutF = r.f;
  BuildFont(&out->font, r.font);
  return STAMP_OK;
}

int store_BuildStampFont(LOGFONTW* out, int fontPart)
{
  if (out == nullptr || fontPart < 0 || fontPart > STAMP_NEW_FONT_PART) return STAMP_NOT_FOUND;
  // Part 7 lies outside kRows, whose rows end at 6, so it must be picked before the array is
  // indexed.
  BuildFont(out, fontPart == STAMP_NEW_FONT_PART ? kNewStampFont : kRows[fontPart].font);
  return STAMP_OK;
}

int store_IsBuiltinStampName(LPCWSTR name) { return BuiltinRowOf(name) != 0 ? 1 : 0; }

int store_ListBuiltinStampNames(WCHAR* buffer, DWORD* count, DWORD* size)
{
  if (size == nullptr) return STAMP_NOT_FOUND;
  std::u16string names;
  for (int row = 1; row <= STAMP_BUILTIN_COUNT; ++row) {
    WCHAR name[STAMP_NAME_CHARS + 1];
    LoadText(kRows[row].nameId, name, STAMP_NAME_CHARS);
    names.append(name, BoundedLength(name, STAMP_NAME_CHARS));
    names.push_back(0);
  }
  // The extra zero ends the multi-string. Six names of 5 characters need 6 * 6 + 1 = 37
  // characters, so 74 bytes.
  names.push_back(0);
  const DWORD needed = static_cast<DWORD>(names.size() * sizeof(WCHAR));
  // Either pointer being null makes this a size query, so a caller that passes a buffer but no
  // count gets no names.
  if (buffer == nullptr || count == nullptr) {
    *size = needed;
    return STAMP_OK;
  }
  // *size keeps the caller's value here, unlike in store_ListStampNames, which reports the needed
  // size in this case too.
  if (*size < needed) return STAMP_BUFFER_SMALL;
  std::memcpy(buffer, names.data(), needed);
  *size = needed;
  *count = STAMP_BUILTIN_COUNT;
  return STAMP_OK;
}

// ---- The user's key -------------------------------------------------------------------------------------------------

int store_OpenUserStamps(HKEY* key, HANDLE printer, DriverContext* context)
{
  if (key == nullptr) return STAMP_NOT_FOUND;
  *key = nullptr;
  WCHAR path[STORE_KEY_PATH_CHARS] = {};
  if (!store_GetUserSubkeyPath(printer, context, STAMP_SUBKEY, path, STORE_KEY_PATH_CHARS)) return STAMP_NOT_FOUND;
  // Full access, because callers write and delete stamps through this same handle.
  const LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, key);
  if (rc == ERROR_SUCCESS) return STAMP_OK;
  // Only a missing key may be seeded. After another error, such as denied access, the key may
  // exist with the user's stamps in it.
  if (rc != ERROR_FILE_NOT_FOUND) return STAMP_NO_KEY;
  // Once a machine-wide copy exists it is the only source: if copying it fails, the result is
  // STAMP_NO_KEY and the built-ins aren't tried.
  if (HKEY machine = OpenMachineStamps(context)) {
    HKEY created = nullptr;
    int result = STAMP_NO_KEY;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &created, nullptr) == ERROR_SUCCESS) {
      if (store_CopyRegistryTree(created, machine)) {
        *key = created;
        result = STAMP_OK;
      } else {
        // A half copy would stop the key from ever being seeded again.
        RegCloseKey(created);
        (void)store_DeleteRegistryTree(HKEY_CURRENT_USER, path);
      }
    }
    RegCloseKey(machine);
    return result;
  }
  return store_SeedBuiltinStamps(key, printer, context) == STAMP_OK ? STAMP_OK : STAMP_NO_KEY;
}

int store_SeedBuiltinStamps(HKEY* key, HANDLE printer, DriverContext* context)
{
  if (key == nullptr) return STAMP_NOT_FOUND;
  *key = nullptr;
  WCHAR path[STORE_KEY_PATH_CHARS] = {};
  WCHAR others[STORE_KEY_PATH_CHARS] = {};
  if (!store_GetUserSubkeyPath(printer, context, STAMP_SUBKEY, path, STORE_KEY_PATH_CHARS) ||
      !store_GetUserSubkeyPath(printer, context, STAMP_OTHERS_SUBKEY, others, STORE_KEY_PATH_CHARS))
    return STAMP_NOT_FOUND;
  HKEY stamps = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &stamps, nullptr) != ERROR_SUCCESS)
    return STAMP_NOT_FOUND;
  // "Others" is a subkey of "Stamps", so the version value in it never shows up when ForEachStamp
  // walks the values of "Stamps".
  HKEY version = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, others, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &version, nullptr) != ERROR_SUCCESS) {
    // Closed before the delete, because Windows keeps a deleted key until its last open handle is
    // closed.
    RegCloseKey(stamps);
    (void)store_DeleteRegistryTree(HKEY_CURRENT_USER, path);
    return STAMP_NOT_FOUND;
  }
  // "Stamp Version" with its terminator, as REG_SZ values are; readers take it with or without one.
  const DWORD versionBytes = static_cast<DWORD>((std::char_traits<char16_t>::length(STAMP_VERSION_TEXT) + 1) * 2);
  bool ok = RegSetValueExW(version, STAMP_VERSION_VALUE, 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(STAMP_VERSION_TEXT), versionBytes) == ERROR_SUCCESS;
  RegCloseKey(version);
  // The first failed write ends the loop, and a failed version write keeps it from starting.
  // Either way the whole key is removed below, so the next open finds it missing and seeds again.
  for (int row = 1; ok && row <= STAMP_BUILTIN_COUNT; ++row) {
    StampRecord record;
    (void)store_BuildBuiltinStamp(&record, row);
    ok = RegSetValueExW(stamps, record.name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record), kRecordBytes) ==
         ERROR_SUCCESS;
  }
  if (!ok) {
    RegCloseKey(stamps);
    (void)store_DeleteRegistryTree(HKEY_CURRENT_USER, path);  // "Others" with it
    return STAMP_WRITE_FAILED;
  }
  *key = stamps;
  return STAMP_OK;
}

// ---- Stamp operations ---------------------------------------------------------------------------------------------

int store_ListStampNames(HANDLE printer, WCHAR* buffer, DWORD* count, DWORD* size, DriverContext* context)
{
  if (size == nullptr) return STAMP_NOT_FOUND;
  KeyGuard key;
  // The fallback follows the rules of store_ListBuiltinStampNames: it needs both buffer and count
  // to copy names and never copies a part of the list.
  if (store_OpenUserStamps(&key.key, printer, context) != STAMP_OK) return store_ListBuiltinStampNames(buffer, count, size);
  std::u16string names;
  DWORD listed = 0;
  const int rc = ForEachStamp(key.key, [&](const WCHAR*, const StampRecord& record) {
    names.append(record.name, BoundedLength(record.name, STAMP_NAME_CHARS));
    names.push_back(0);
    // The name is appended before this test, so the 32nd is still listed and the walk stops after
    // it.
    return ++listed < STAMP_MAX_USER_STAMPS;
  });
  if (rc != STAMP_OK) return rc;
  names.push_back(0);
  const DWORD needed = static_cast<DWORD>(names.size() * sizeof(WCHAR));
  // *size is both input and output, so the caller's capacity must be saved before the needed size
  // replaces it.
  const DWORD capacity = *size;
  *size = needed;
  if (buffer == nullptr) return STAMP_OK;
  if (capacity >= needed) {
    std::memcpy(buffer, names.data(), needed);
    if (count != nullptr) *count = listed;
    return STAMP_OK;
  }
  // Copy the whole names that fit, still ended by an empty string.
  DWORD copied = 0;
  DWORD used = 0;
  for (size_t pos = 0; pos < names.size() && names[pos] != 0;) {
    const size_t n = std::char_traits<char16_t>::length(names.c_str() + pos) + 1;
    // n includes the name's terminator, and one more character is kept for the closing empty
    // string. With "A" and "BCD", 14 bytes are needed; at a capacity of 12, "A" fits (6 bytes),
    // "BCD" would reach 14, and the loop stops with one name copied.
    if ((used + n + 1) * sizeof(WCHAR) > capacity) break;
    std::memcpy(buffer + used, names.data() + pos, n * sizeof(WCHAR));
    used += static_cast<DWORD>(n);
    pos += n;
    ++copied;
  }
  // Fails only when the buffer can't hold a single character, and then nothing is written.
  if ((used + 1) * sizeof(WCHAR) <= capacity) buffer[used] = 0;
  if (count != nullptr) *count = copied;
  return STAMP_BUFFER_SMALL;
}

int store_CountStamps(HANDLE printer, DWORD* count, DriverContext* context)
{
  if (count == nullptr) return STAMP_NOT_FOUND;
  KeyGuard key;
  const int opened = store_OpenUserStamps(&key.key, printer, context);
  if (opened != STAMP_OK) return opened;
  return CountIn(key.key, count);
}

int store_GetStamp(HANDLE printer, LPCWSTR name, StampRecord* out, int builtinOnly, DriverContext* context)
{
  if (out == nullptr) return STAMP_NOT_FOUND;
  if (name == nullptr) return store_BuildBuiltinStamp(out, STAMP_DEFAULT_ROW);
  // This path never reads the user's stamps, so a copy the user saved over a built-in is ignored.
  // An unknown name still answers STAMP_OK, with the default stamp.
  if (builtinOnly) return store_BuildBuiltinStamp(out, BuiltinRowOf(name));  // row 0 (the default) when none
  KeyGuard key;
  // Without the user's key a built-in can still be served from the resources; other names report
  // STAMP_NO_KEY.
  if (store_OpenUserStamps(&key.key, printer, context) != STAMP_OK) {
    const int row = BuiltinRowOf(name);
    return row != 0 ? store_BuildBuiltinStamp(out, row) : STAMP_NO_KEY;
  }
  StampRecord found;
  // The stored stamp wins even for a built-in's name. With the key open there is no fallback, so a
  // built-in that isn't stored there gives STAMP_NOT_FOUND.
  const int rc = FindStamp(key.key, name, &found, nullptr);
  if (rc != STAMP_OK) return rc;
  Terminate(&found);
  *out = found;
  return STAMP_OK;
}

int store_StampExists(HANDLE printer, LPCWSTR name, DriverContext* context)
{
  if (name == nullptr) return STAMP_NOT_FOUND;
  const bool builtin = store_IsBuiltinStampName(name) != 0;
  KeyGuard key;
  const int opened = store_OpenUserStamps(&key.key, printer, context);
  if (opened != STAMP_OK) return builtin ? STAMP_BUILTIN : opened;
  if (builtin) {
    std::u16string valueName;
    StampRecord seeded;
    const int copy = UserCopyOfBuiltin(key.key, name, context, &valueName, &seeded);
    // Enumeration errors are folded into STAMP_BUILTIN here, because the name itself is known to
    // be a built-in's.
    return copy == STAMP_OK ? STAMP_OK : STAMP_BUILTIN;
  }
  return FindStamp(key.key, name, nullptr, nullptr);
}

int store_DeleteStamp(HANDLE printer, LPCWSTR name, DriverContext* context)
{
  if (name == nullptr) return STAMP_NOT_FOUND;
  const bool builtin = store_IsBuiltinStampName(name) != 0;
  KeyGuard key;
  if (store_OpenUserStamps(&key.key, printer, context) != STAMP_OK) return builtin ? STAMP_BUILTIN : STAMP_NO_KEY;
  std::u16string valueName;
  if (builtin) {
    // Only the user's own stamp under a built-in's name goes, and the built-in comes back in its place.
    StampRecord seeded;
    const int copy = UserCopyOfBuiltin(key.key, name, context, &valueName, &seeded);
    if (copy == STAMP_BUILTIN) return STAMP_BUILTIN;
    if (copy != STAMP_OK) return STAMP_DELETE_FAILED;
    // Overwrites the value in place instead of deleting it, so the name stays in the list and the
    // number of stamps doesn't change.
    return RegSetValueExW(key.key, valueName.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(&seeded),
                          kRecordBytes) == ERROR_SUCCESS
               ? STAMP_OK
               : STAMP_DELETE_FAILED;
  }
  const int rc = FindStamp(key.key, name, nullptr, &valueName);
  if (rc == STAMP_NOT_FOUND) return STAMP_NOT_FOUND;
  if (rc != STAMP_OK) return STAMP_DELETE_FAILED;
  return RegDeleteValueW(key.key, valueName.c_str()) == ERROR_SUCCESS ? STAMP_OK : STAMP_DELETE_FAILED;
}

int store_CanAddStamp(HANDLE printer, LPCWSTR name, DriverContext* context)
{
  if (name == nullptr) return STAMP_OK;
  // Checked before the key is opened, so a built-in's name is refused even if its stamp isn't
  // stored. store_SaveStamp has no such check and does replace a stamp under a built-in's name.
  if (store_IsBuiltinStampName(name)) return STAMP_NAME_USED;
  KeyGuard key;
  const int opened = store_OpenUserStamps(&key.key, printer, context);
  if (opened != STAMP_OK) return opened;
  const int found = FindStamp(key.key, name, nullptr, nullptr);
  if (found == STAMP_OK) return STAMP_NAME_USED;
  if (found != STAMP_NOT_FOUND) return found;
  DWORD count = 0;
  const int counted = CountIn(key.key, &count);
  if (counted != STAMP_OK) return counted;
  return count >= STAMP_MAX_USER_STAMPS ? STAMP_FULL : STAMP_OK;
}

int store_SaveStamp(HANDLE printer, const StampRecord* stamp, DriverContext* context)
{
  // The name must not be empty; the text only needs a terminator within its 65 characters.
  if (stamp == nullptr || !NameValid(stamp->name) ||
      BoundedLength(stamp->text, STAMP_TEXT_CHARS + 1) > STAMP_TEXT_CHARS)
    return STAMP_NOT_FOUND;
  KeyGuard key;
  const int opened = store_OpenUserStamps(&key.key, printer, context);
  if (opened != STAMP_OK) return opened;
  std::u16string oldValue;
  const int found = FindStamp(key.key, stamp->name, nullptr, &oldValue);
  if (found != STAMP_OK && found != STAMP_NOT_FOUND) return found;
  // The limit applies to new names only, so a user with 32 stamps can still save over one of them.
  if (found == STAMP_NOT_FOUND) {
    DWORD count = 0;
    const int counted = CountIn(key.key, &count);
    if (counted != STAMP_OK) return counted;
    if (count >= STAMP_MAX_USER_STAMPS) return STAMP_FULL;
  }
  StampRecord record = *stamp;
  // Bytes after each terminator are not the caller's to leak into the store.
  const size_t nameChars = BoundedLength(record.name, STAMP_NAME_CHARS);
  // Clears from the terminator to the end of the field: for a name of 5 characters, the remaining
  // 28 characters or 56 bytes.
  std::memset(record.name + nameChars, 0, (STAMP_NAME_CHARS + 1 - nameChars) * sizeof(WCHAR));
  // The new value is written before the old one is removed, so a failed write leaves the earlier
  // stamp in place.
  if (RegSetValueExW(key.key, record.name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record), kRecordBytes) !=
      ERROR_SUCCESS)
    return STAMP_WRITE_FAILED;
  // A stamp stored under another value name is replaced, not kept twice.
  if (found == STAMP_OK && oldValue != std::u16string(record.name)) (void)RegDeleteValueW(key.key, oldValue.c_str());
  return STAMP_OK;
}

int store_CompareStamp(HANDLE printer, const StampRecord* stamp, DriverContext* context)
{
  if (stamp == nullptr || !NameValid(stamp->name)) return STAMP_NOT_FOUND;
  KeyGuard key;
  const int opened = store_OpenUserStamps(&key.key, printer, context);
  if (opened != STAMP_OK) return opened;
  StampRecord stored;
  const int found = FindStamp(key.key, stamp->name, &stored, nullptr);
  // A missing stamp has its own code here, which keeps it apart from the STAMP_NOT_FOUND given for
  // an invalid argument or a missing key path.
  if (found == STAMP_NOT_FOUND) return STAMP_NOT_STORED;
  if (found != STAMP_OK) return found;
  return SameStamp(*stamp, stored) ? STAMP_OK : STAMP_DIFFERENT;
}

