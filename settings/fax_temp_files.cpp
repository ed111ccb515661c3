// The user interface's QVF temporary files: the check of their paths, and the fax records of them in the user's
// registry with their clean-up.
#include "settings/fax_temp_files.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "win/error.h"
#include "win/files.h"
#include "win/registry.h"
#include "win/system.h"
#include "win/text.h"

namespace {

constexpr DWORD kQvfMaxHexDigits = 8;  // GetTempFileNameW numbers are 32-bit
constexpr WCHAR kQvfSuffix[] = u".tmp";

bool IsHexDigit(WCHAR c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

// Compares the first `count` characters ignoring the case of Latin letters only, as file names compare here.
bool SameLettersNoCase(const WCHAR* a, const WCHAR* b, size_t count)
{
  for (size_t i = 0; i < count; ++i) {
    WCHAR x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<WCHAR>(x - u'a' + u'A');
    if (y >= u'a' && y <= u'z') y = static_cast<WCHAR>(y - u'a' + u'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

int store_IsQvfTempPath(LPCWSTR path)
{
  if (path == nullptr) return 0;
  size_t length = 0;
  while (length <= QVF_PATH_MAX_CHARS && path[length] != 0) ++length;
  if (length == 0 || length > QVF_PATH_MAX_CHARS) return 0;

  WCHAR folder[MAX_PATH] = {};
  const DWORD folderChars = GetTempPathW(MAX_PATH, folder);
  if (folderChars == 0 || folderChars >= MAX_PATH || folder[folderChars - 1] != u'\\') return 0;
  if (length <= folderChars || !SameLettersNoCase(path, folder, folderChars)) return 0;

  // The name: "QVF", 1-8 hex digits, ".tmp"; nothing else, so no separator either.
  const WCHAR* name = path + folderChars;
  const size_t nameChars = length - folderChars;
  const size_t prefixChars = std::char_traits<char16_t>::length(QVF_FILE_PREFIX);
  const size_t suffixChars = std::size(kQvfSuffix) - 1;
  if (nameChars < prefixChars + 1 + suffixChars || nameChars > prefixChars + kQvfMaxHexDigits + suffixChars) return 0;
  if (!SameLettersNoCase(name, QVF_FILE_PREFIX, prefixChars) ||
      !SameLettersNoCase(name + nameChars - suffixChars, kQvfSuffix, suffixChars)) {
    return 0;
  }
  for (size_t i = prefixChars; i < nameChars - suffixChars; ++i) {
    if (!IsHexDigit(name[i])) return 0;
  }

  // What exists under that name must be a plain file: a link could lead anywhere.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
    return (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 ? 1 : 0;
  }
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND ? 1 : 0;
}

// The renderer reaches the fax records through the data-access library only, so its build leaves them out.
#if !defined(MIREL_BUILD_RENDER)

namespace {

constexpr WORD kRootItemA = 0;   // header item 30
constexpr WORD kRootItemB = 1;   // header item 33
constexpr ULONGLONG kTicksPerSecond = 10000000;  // FILETIME counts 100 ns
constexpr int kMaxWindowDepth = 256;             // a parent chain longer than this is a loop

BOOL AliveByDefault(HWND) { return TRUE; }
HWND NoParent(HWND) { return nullptr; }
HINSTANCE NoInstance(HWND) { return nullptr; }
constexpr FaxWindowOps kDefaultOps{AliveByDefault, NoParent, NoInstance};
FaxWindowOps g_ops = kDefaultOps;

ULONGLONG HandleBits(const void* handle) { return static_cast<ULONGLONG>(reinterpret_cast<std::uintptr_t>(handle)); }

template <typename H>
H HandleOf(ULONGLONG bits)
{
  return reinterpret_cast<H>(static_cast<std::uintptr_t>(bits));
}

ULONGLONG Ticks(const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

bool HasPrefix(const WCHAR* name)
{
  return std::char_traits<char16_t>::length(name) >= FAX_TEMP_VALUE_PREFIX_CHARS &&
         std::char_traits<char16_t>::compare(name, FAX_TEMP_VALUE_PREFIX, FAX_TEMP_VALUE_PREFIX_CHARS) == 0;
}

// The recorded path when it ends inside its field; empty otherwise.
std::u16string RecordPath(const FaxTempRecord& record)
{
  size_t n = 0;
  while (n < FAX_TEMP_PATH_CHARS && record.path[n] != 0) ++n;
  return n < FAX_TEMP_PATH_CHARS ? std::u16string(record.path, n) : std::u16string();
}

bool EqualNoCase(const std::u16string& a, const std::u16string& b)
{
  return a.size() == b.size() && lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

enum class FileState { Missing, Present, Unknown };

FileState LookAt(const std::u16string& path, WIN32_FILE_ATTRIBUTE_DATA* data)
{
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, data)) return FileState::Present;
  const DWORD error = GetLastError();
  // Only a name that is not there is gone; a file held by someone or not ours to look at is not.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileState::Missing : FileState::Unknown;
}

bool OldEnough(const WIN32_FILE_ATTRIBUTE_DATA& data)
{
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG written = Ticks(data.ftLastWriteTime);
  const ULONGLONG current = Ticks(now);
  return current >= written && current - written >= FAX_TEMP_MAX_AGE_SECONDS * kTicksPerSecond;
}

enum class Verdict { Keep, DropRecord };

// What to do with one record; deletes its file when that is due and safe.
Verdict Judge(const FaxTempRecord& record)
{
  const std::u16string path = RecordPath(record);
  if (path.empty()) return Verdict::DropRecord;  // a damaged record names no file of ours
  WIN32_FILE_ATTRIBUTE_DATA data{};
  switch (LookAt(path, &data)) {
    case FileState::Missing: return Verdict::DropRecord;
    case FileState::Unknown: return Verdict::Keep;
    case FileState::Present: break;
  }
  const HWND window = HandleOf<HWND>(record.window);
  if (g_ops.isWindow(window) && HandleBits(g_ops.getInstance(window)) == record.instance) return Verdict::Keep;
  if (!OldEnough(data)) return Verdict::Keep;
  if (!store_IsQvfTempPath(path.c_str())) return Verdict::DropRecord;  // not ours to delete: forget it
  if (DeleteFileW(path.c_str())) return Verdict::DropRecord;
  // A file that could not be deleted keeps its record for the next clean-up.
  return LookAt(path, &data) == FileState::Missing ? Verdict::DropRecord : Verdict::Keep;
}

// The model's root text of a header item; empty when it cannot be read.
std::u16string ModelRoot(DriverContext* context, WORD which)
{
  if (context == nullptr || context->model == nullptr) return {};
  WCHAR* text = nullptr;
  if (mdb_GetUserRegistryPath(context->model, which, &text) != MDB_OK || text == nullptr) return {};
  std::u16string root(text);
  mdb_FreeBlock(text);
  return root;
}

std::u16string ValueName(DWORD n)
{
  char digits[16] = {};
  std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(n));
  std::u16string name(FAX_TEMP_VALUE_PREFIX);
  for (const char* c = digits; *c != 0; ++c) name.push_back(static_cast<char16_t>(*c));
  return name;
}

}  // namespace

void store_SetFaxWindowOps(const FaxWindowOps* ops)
{
  if (ops == nullptr || ops->isWindow == nullptr || ops->getParent == nullptr || ops->getInstance == nullptr)
    g_ops = kDefaultOps;
  else
    g_ops = *ops;
}

int store_CleanFaxTempKey(LPCWSTR keyPath)
{
  if (keyPath == nullptr || keyPath[0] == 0) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
  int dropped = 0;
  for (DWORD index = 0;;) {
    WCHAR name[FAX_TEMP_NAME_CHARS] = {};
    DWORD chars = FAX_TEMP_NAME_CHARS;
    DWORD type = 0;
    BYTE data[FAX_TEMP_RECORD_BYTES] = {};
    DWORD bytes = sizeof data;
    const LONG rc = RegEnumValueW(key, index, name, &chars, nullptr, &type, data, &bytes);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_MORE_DATA) {  // a name too long or no record of ours
      ++index;
      continue;
    }
    if (rc != ERROR_SUCCESS) break;
    if (!HasPrefix(name) || type != REG_BINARY || bytes != FAX_TEMP_RECORD_BYTES) {
      ++index;
      continue;
    }
    FaxTempRecord record;
    std::memcpy(&record, data, sizeof record);
    if (Judge(record) == Verdict::DropRecord && RegDeleteValueW(key, name) == ERROR_SUCCESS) {
      ++dropped;
      index = 0;  // indices shift after a deletion
      continue;
    }
    ++index;
  }
  RegCloseKey(key);
  return dropped;
}

void store_CleanFaxTempFiles(DriverContext* context, LPCWSTR rootA, LPCWSTR rootB)
{
  if (context == nullptr && (rootA == nullptr || rootB == nullptr)) return;
  const std::u16string a = rootA != nullptr ? std::u16string(rootA) : ModelRoot(context, kRootItemA);
  const std::u16string b = rootB != nullptr ? std::u16string(rootB) : ModelRoot(context, kRootItemB);
  if (!a.empty()) (void)store_CleanFaxTempKey((a + FAX_TEMP_KEY_A_SUFFIX).c_str());
  if (!b.empty()) (void)store_CleanFaxTempKey((b + FAX_TEMP_KEY_B_SUFFIX).c_str());
}

void store_RegisterFaxTempFile(DriverContext* context, HWND window, LPCWSTR path, DWORD /*unused*/)
{
  if (context == nullptr || path == nullptr || path[0] == 0) return;
  const std::u16string file(path);
  if (file.size() >= FAX_TEMP_PATH_CHARS) return;
  const std::u16string rootB = ModelRoot(context, kRootItemB);
  store_CleanFaxTempFiles(context, nullptr, nullptr);
  if (rootB.empty()) return;

  HWND top = window;
  for (int depth = 0; top != nullptr && depth < kMaxWindowDepth; ++depth) {
    HWND parent = g_ops.getParent(top);
    if (parent == nullptr) break;
    top = parent;
  }
  FaxTempRecord record{};
  std::memcpy(record.path, file.c_str(), (file.size() + 1) * sizeof(WCHAR));
  record.window = HandleBits(top);
  record.instance = HandleBits(top != nullptr ? g_ops.getInstance(top) : nullptr);

  const std::u16string keyPath = rootB + FAX_TEMP_KEY_B_SUFFIX;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  // The same file of the same window is recorded once.
  for (DWORD index = 0;; ++index) {
    WCHAR name[FAX_TEMP_NAME_CHARS] = {};
    DWORD chars = FAX_TEMP_NAME_CHARS;
    DWORD type = 0;
    BYTE data[FAX_TEMP_RECORD_BYTES] = {};
    DWORD bytes = sizeof data;
    const LONG rc = RegEnumValueW(key, index, name, &chars, nullptr, &type, data, &bytes);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(key);
      return;
    }
    if (!HasPrefix(name) || type != REG_BINARY || bytes != FAX_TEMP_RECORD_BYTES) continue;
    FaxTempRecord stored;
    std::memcpy(&stored, data, sizeof stored);
    if (stored.window == record.window && stored.instance == record.instance && EqualNoCase(RecordPath(stored), file)) {
      RegCloseKey(key);
      return;
    }
  }
  for (DWORD n = 1; n != 0; ++n) {
    const std::u16string name = ValueName(n);
    DWORD type = 0;
    DWORD bytes = 0;
    const LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &bytes);
    if (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) continue;
    if (rc == ERROR_FILE_NOT_FOUND)
      (void)RegSetValueExW(key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record), sizeof record);
    break;
  }
  RegCloseKey(key);
}

#endif  // !MIREL_BUILD_RENDER
