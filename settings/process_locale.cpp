// Process services answered from the system: locale-derived defaults, operating-system version tests, the
// browser's protected mode, the application-record match and read-only file mapping.
#include <cstring>
#include <iterator>

#include "settings/model_db.h"
#include "settings/process_services.h"
#include "settings/system_utils.h"
#include "settings/text_format.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/system.h"
#include "win/text.h"

namespace {

// Table groups run from 0 to 4 and flags are 0 or 1, so no row's value can be taken for this
// marker.
constexpr BYTE kNotComputed = 255;
// Counts the terminator; GetLocaleInfoW fails rather than cutting a longer code short.
constexpr int kCountryChars = 8;
// The render build leaves out the protected-mode and application-match code, the only users of
// this constant and the next; the attribute keeps that build free of warnings.
[[maybe_unused]] constexpr WORD kAppRecordType = 24;
[[maybe_unused]] constexpr WCHAR kBrowserLibrary[] = u"ieframe.dll";

struct CountryRow {
  DWORD code;
  BYTE group;
  BYTE flag;
};
// Country groups and flags by the locale's country code, sorted by code. Codes not listed are group 0, flag 0.
constexpr CountryRow kCountries[] = {
    {1, 4, 0},   {2, 4, 0},   {7, 0, 0},   {20, 0, 0},  {27, 0, 0},  {30, 0, 0},  {31, 0, 0},  {32, 0, 0},
    {33, 0, 0},  {34, 0, 0},  {36, 0, 0},  {39, 0, 0},  {40, 0, 0},  {41, 0, 0},  {43, 0, 0},  {44, 0, 0},
    {45, 0, 0},  {46, 0, 0},  {47, 0, 0},  {48, 0, 0},  {49, 0, 0},  {51, 3, 0},  {52, 3, 0},  {54, 3, 0},
    {55, 3, 0},  {56, 3, 0},  {57, 3, 0},  {58, 3, 0},  {60, 2, 0},  {61, 0, 0},  {62, 2, 0},  {63, 2, 0},
    {64, 0, 0},  {65, 2, 0},  {66, 2, 0},  {81, 1, 0},  {82, 2, 0},  {84, 2, 0},  {86, 2, 1},  {90, 0, 0},
    {91, 0, 0},  {212, 0, 0}, {351, 0, 0}, {353, 0, 0}, {358, 0, 0}, {359, 0, 0}, {420, 0, 0}, {593, 3, 0},
    {852, 2, 1}, {886, 2, 0},
};
static_assert(sizeof(kCountries) / sizeof(kCountries[0]) == 50);
// Runs at compile time and wants strictly rising codes, so a duplicate row fails the build as
// well. FindCountry scans from the front and does not itself need the order.
constexpr bool CountriesSorted()
{
  for (size_t i = 1; i < sizeof(kCountries) / sizeof(kCountries[0]); ++i) {
    if (kCountries[i - 1].code >= kCountries[i].code) return false;
  }
  return true;
}
static_assert(CountriesSorted());

// Country codes whose paper region is 1 (letter sizes).
struct CodeRange {
  DWORD first;
  DWORD last;
};
// Both ends of a range count. Codes 55 and 593 fall in the gaps between ranges and so stay metric.
constexpr CodeRange kLetterRegion[] = {{1, 2}, {50, 54}, {56, 59}, {500, 592}, {594, 599}};

// Locale caches, guarded by the locale lock.
WORD g_paperRegion;
BYTE g_countryGroup = kNotComputed;
BYTE g_countryFlag = kNotComputed;

// Version caches, guarded by the version lock.
struct VersionCache {
  // Kept apart from the answer because 0 is a valid answer and could not also mean "not asked
  // yet".
  bool computed;
  int answer;
};
VersionCache g_xp;
VersionCache g_vista;
#if !defined(MIREL_BUILD_RENDER)
VersionCache g_win8;
#endif

// Holds a numbered lock until the end of the scope, so the early returns below release it too.
// Copying is barred because a copy would leave the lock a second time.
class SlotGuard {
 public:
  explicit SlotGuard(int slot) : slot_(slot) { sys_LockGlobal(slot_); }
  ~SlotGuard() { sys_UnlockGlobal(slot_); }
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;

 private:
  int slot_;
};

// The user locale's country code; false when the locale cannot be read.
bool ReadCountryCode(DWORD* code)
{
  WCHAR text[kCountryChars] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, kCountryChars) <= 0) return false;
  LONG value = 0;
  if (!util_ParseNumber(text, &value) || value < 0) return false;
  *code = static_cast<DWORD>(value);
  return true;
}

const CountryRow* FindCountry(DWORD code)
{
  for (const CountryRow& row : kCountries) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// The version pair counts only on the first call for a cache; later calls return the stored answer
// whatever they pass. Each cache must therefore belong to one fixed pair. The lock is held during
// the query, so two threads cannot both fill it.
int CachedVersionTest(VersionCache* cache, DWORD major, DWORD minor)
{
  SlotGuard guard(SYS_LOCK_OS_VERSION);
  if (!cache->computed) {
    cache->answer = util_IsOsVersionAtLeast(major, minor);
    cache->computed = true;
  }
  return cache->answer;
}

}  // namespace

// ---- Locale ------------------------------------------------------------------------------------------------

WORD sys_GetPaperRegion(int flag)
{
  // Answered without the lock or the cache, so a region set through sys_SetCountryClass does not
  // show for flag 0.
  if (flag == 0) return PAPER_REGION_METRIC;
  SlotGuard guard(SYS_LOCK_LOCALE);
  // Zero means not worked out yet. An unreadable locale is stored as metric and not tried again.
  // Code 1 lies in the range 1 to 2 and gives letter; code 44 lies in no range and gives metric.
  if (g_paperRegion == 0) {
    DWORD code = 0;
    WORD region = PAPER_REGION_METRIC;
    if (ReadCountryCode(&code)) {
      for (const CodeRange& r : kLetterRegion) {
        if (code >= r.first && code <= r.last) region = PAPER_REGION_LETTER;
      }
    }
    g_paperRegion = region;
  }
  return g_paperRegion;
}

BYTE sys_GetCountryGroup(int flag)
{
  SlotGuard guard(SYS_LOCK_LOCALE);
  if (g_countryGroup == kNotComputed) {
    // The first call's answer, with its flag mapping, stays for the life of the process.
    DWORD code = 0;
    if (!ReadCountryCode(&code)) {
      g_countryGroup = COUNTRY_UNREADABLE;
    } else {
      const CountryRow* row = FindCountry(code);
      BYTE group = row != nullptr ? row->group : 0;
      // With a nonzero flag, code 86 (group 2) is stored as 1 and code 52 (group 3) as 0. If that
      // was the first call, a later call with flag 0 still gets the mapped value.
      if (flag != 0 && group == 2) group = 1;
      else if (flag != 0 && group == 3) group = 0;
      g_countryGroup = group;
    }
  }
  return g_countryGroup;
}

BYTE sys_GetCountryFlag()
{
  SlotGuard guard(SYS_LOCK_LOCALE);
  if (g_countryFlag == kNotComputed) {
    DWORD code = 0;
    if (!ReadCountryCode(&code)) {
      g_countryFlag = COUNTRY_UNREADABLE;
    } else {
      const CountryRow* row = FindCountry(code);
      g_countryFlag = row != nullptr ? row->flag : 0;
    }
  }
  return g_countryFlag;
}

int sys_SetCountryClass(int region)
{
  // Other values are refused and leave the cache alone. An accepted one replaces a region already
  // read from the locale; the country group and flag keep their own values.
  if (region != PAPER_REGION_LETTER && region != PAPER_REGION_METRIC) return 0;
  SlotGuard guard(SYS_LOCK_LOCALE);
  g_paperRegion = static_cast<WORD>(region);
  return 1;
}

// ---- Operating system --------------------------------------------------------------------------------------

int util_GetOsClass(WORD* osClass)
{
  if (osClass == nullptr) return -1;
  OSVERSIONINFOW info{};
  // GetVersionExW fails unless the structure's size is filled in first.
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info)) return -1;
  // 256 to 258 are the Windows 9x line and 512 to 514 the NT line. A platform that is neither
  // keeps the value 0, and the call still returns 1.
  constexpr WORD kWin95 = 257, kWin98 = 258, kWin3x = 256, kNt4 = 513, kNt3 = 512, kNt5 = 514;
  WORD value = 0;
  if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    // Version 4.10 gives 258 and 4.0 gives 257; a major version below 4 falls through to 256.
    if (info.dwMajorVersion > 4 || (info.dwMajorVersion == 4 && info.dwMinorVersion > 0)) value = kWin98;
    else if (info.dwMajorVersion == 4) value = kWin95;
    else value = kWin3x;
  } else if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    if (info.dwMajorVersion == 4) value = kNt4;
    else if (info.dwMajorVersion < 4) value = kNt3;
    else value = kNt5;
  }
  *osClass = value;
  return 1;
}

// Returns -1 when the version cannot be read and 0 for the older classes. *value is written only
// together with the answer 1, and may be null.
int util_IsWin98OrNt5OrLater(WORD* value)
{
  WORD osClass = 0;
  if (util_GetOsClass(&osClass) != 1) return -1;
  if (osClass == 256 || osClass == 257 || osClass == 512 || osClass == 513) return 0;
  if (value != nullptr) *value = 512;
  return 1;
}

int util_IsOsVersionAtLeast(DWORD major, DWORD minor)
{
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  info.dwMajorVersion = major;
  info.dwMinorVersion = minor;
  // The system compares the major version first and looks at the minor only when the majors are
  // equal. So 6.0 passes a test for 5.1 although its minor 0 is below 1.
  ULONGLONG condition = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  condition = VerSetConditionMask(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION, condition) ? 1 : 0;
}

int util_IsWinXpOrLater() { return CachedVersionTest(&g_xp, 5, 1); }
int util_IsVistaOrLater() { return CachedVersionTest(&g_vista, 6, 0); }

#if !defined(MIREL_BUILD_RENDER)
// Guarded like the others; nothing depends on it being unguarded.
int util_IsWin8OrLater() { return CachedVersionTest(&g_win8, 6, 2); }

// Every step that cannot be carried out answers 0, the same as "not protected".
int sys_IsIeProtectedMode()
{
  if (!util_IsVistaOrLater()) return 0;
  // Only the system's own copy: a bare name would also find a file planted in the driver or current folder
  // and run it in this process.
  WCHAR path[MAX_PATH] = {};
  const UINT folderChars = GetSystemDirectoryW(path, MAX_PATH);
  // The library name counts 12 with its terminator and the backslash adds one, so the folder may
  // have at most 247 characters. When the buffer is too short, GetSystemDirectoryW returns the
  // size it needs, which this test also turns away.
  if (folderChars == 0 || folderChars + std::size(kBrowserLibrary) + 1 > MAX_PATH) return 0;
  path[folderChars] = u'\\';
  // The byte count includes the terminator, which ends the path.
  std::memcpy(path + folderChars + 1, kBrowserLibrary, sizeof kBrowserLibrary);
  HMODULE library = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) return 0;
  using ProtectedModeProc = HRESULT (*)(BOOL*);
  // Starts as FALSE so that a missing export, or a call that writes nothing, ends as 0.
  BOOL result = FALSE;
  if (FARPROC proc = GetProcAddress(library, "IEIsProtectedModeProcess"); proc != nullptr) {
    // Only the answer written through the pointer counts, not the call's own code.
    ProtectedModeProc isProtected = nullptr;
    // The bytes of the pointer are copied instead of casting between unrelated function types; the
    // assertion makes sure both have the same size.
    static_assert(sizeof(isProtected) == sizeof(proc));
    std::memcpy(&isProtected, &proc, sizeof(proc));
    (void)isProtected(&result);
  }
  // The function pointer is dead from here on, so the call has to come before this.
  FreeLibrary(library);
  return result != FALSE ? 1 : 0;
}

// ---- Application match -------------------------------------------------------------------------------------

int sys_ApplicationNameMatches(LPCWSTR recordName, LPCWSTR programName)
{
  if (recordName == nullptr || programName == nullptr) return 0;
  // Without a leading star the whole name must be equal, ignoring case.
  if (recordName[0] != u'*') return lstrcmpiW(recordName, programName) == 0 ? 1 : 0;
  // After a star the rest may stand anywhere in the program name. "*word" against "WinWord.exe"
  // has lengths 4 and 11, tries starts 0 to 7 and hits at 3. A lone star has length 0 and matches
  // every name.
  const int patternLength = lstrlenW(recordName + 1);
  const int nameLength = lstrlenW(programName);
  // Upper-casing works in place, so both strings are copied first and the caller's stay unchanged.
  // If either allocation fails, the answer is 0.
  auto* pattern = static_cast<WCHAR*>(GlobalAlloc(GPTR, (static_cast<SIZE_T>(patternLength) + 1) * sizeof(WCHAR)));
  auto* name = static_cast<WCHAR*>(GlobalAlloc(GPTR, (static_cast<SIZE_T>(nameLength) + 1) * sizeof(WCHAR)));
  int match = 0;
  if (pattern != nullptr && name != nullptr) {
    std::memcpy(pattern, recordName + 1, static_cast<size_t>(patternLength) * sizeof(WCHAR));
    std::memcpy(name, programName, static_cast<size_t>(nameLength) * sizeof(WCHAR));
    CharUpperBuffW(pattern, static_cast<DWORD>(patternLength));
    CharUpperBuffW(name, static_cast<DWORD>(nameLength));
    // A pattern longer than the name never enters the loop and gives no match.
    for (int start = 0; start + patternLength <= nameLength && match == 0; ++start) {
      if (std::memcmp(name + start, pattern, static_cast<size_t>(patternLength) * sizeof(WCHAR)) == 0) match = 1;
    }
  }
  util_FreeBuffer(pattern);
  util_FreeBuffer(name);
  return match;
}

// Returns the 1-based position of the first matching record, or 0 when there is none or the
// program name cannot be had.
BYTE sys_MatchApplicationRecord(ModelDatabase* reader, ModelDatabase* linked)
{
  WCHAR* program = util_GetProgramFileName();
  if (program == nullptr) return 0;
  BYTE answer = 0;
  const WORD count = mdb_GetRecordCount(reader, kAppRecordType);
  // The limit of 255 keeps the position within the BYTE that is returned; a match further on is
  // not looked for.
  for (WORD position = 1; position <= count && position <= 255 && answer == 0; ++position) {
    ModelRecord* record = nullptr;
    // A record that cannot be read ends the search instead of being skipped.
    if (mdb_GetRecordAt(1, reader, linked, kAppRecordType, position, &record) != 0 || record == nullptr) break;
    // The type is checked before the cast to MdbValueList, which is valid only for a record of
    // that kind.
    if (record->type == kAppRecordType &&
        sys_ApplicationNameMatches(static_cast<const MdbValueList*>(record)->name.c_str(), program)) {
      answer = static_cast<BYTE>(position);
    }
    (void)mdb_FreeRecord(&record, kAppRecordType);
  }
  util_FreeBuffer(program);
  return answer;
}
#endif  // !MIREL_BUILD_RENDER

// ---- Files -------------------------------------------------------------------------------------------------

int util_MapFileReadOnly(LPCWSTR path, const void** view, const void** viewAgain, DWORD* size)
{
  // On every failure the outputs stay untouched. On success both pointers hold the same single
  // view, so it must be unmapped only once.
  if (path == nullptr || view == nullptr || viewAgain == nullptr) return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  const DWORD bytes = GetFileSize(file, nullptr);
  HANDLE mapping = nullptr;
  const void* base = nullptr;
  if (bytes != INVALID_FILE_SIZE) {
    // Zero sizes map the whole file. An empty file cannot be mapped, so it ends as a failure here.
    mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping != nullptr) base = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  }
  // The view keeps what it needs; both handles are closed in every case.
  if (mapping != nullptr) CloseHandle(mapping);
  CloseHandle(file);
  if (base == nullptr) return 0;
  *view = base;
  *viewAgain = base;
  if (size != nullptr) *size = bytes;
  return 1;
}

int util_DeleteFile(LPCWSTR path) { return DeleteFileW(path) ? 1 : 0; }

void sys_ResetLocaleCachesForTest()
{
  // Both guards last to the end of the function, so the version lock is taken while the locale
  // lock is held. Code that needs both must keep this order to avoid a deadlock.
  SlotGuard locale(SYS_LOCK_LOCALE);
  // Also drops a region set through sys_SetCountryClass; the next query reads the locale again.
  g_paperRegion = 0;
  g_countryGroup = kNotComputed;
  g_countryFlag = kNotComputed;
  SlotGuard version(SYS_LOCK_OS_VERSION);
  g_xp = VersionCache{};
  g_vista = VersionCache{};
#if !defined(MIREL_BUILD_RENDER)
  g_win8 = VersionCache{};
#endif
}
