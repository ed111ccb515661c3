// Fax temporary-file records in the user's registry and their clean-up.
// The renderer reaches these stores through the data-access library only, so its build leaves them out.
#if !defined(MIREL_BUILD_RENDER)
#include "settings/fax_temp_files.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "win/error.h"
#include "win/files.h"
#include "win/registry.h"
#include "win/system.h"
#include "win/text.h"

namespace {

constexpr WORD kRootItemA = 0;   // header item 30
constexpr WORD kRootItemB = 1;   // header item 33
constexpr ULONGLONG kTicksPerSecond = 10000000;  // FILETIME counts 100 ns
constexpr int kMaxWindowDepth = 256;             // a parent chain longer than this is a loop
constexpr DWORD kMaxHexDigits = 8;               // GetTempFileNameW numbers are 32-bit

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

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

// Is the recorded path a file name of ours directly inside the temporary folder: "QVF", 1-8 hex digits,
// ".tmp"? The path is taken as recorded (GetTempFileNameW writes it so), never normalised, so no "..", second
// separator or other folder can lead elsewhere.
bool IsOurTempFile(const std::u16string& path)
{
  WCHAR folder[MAX_PATH] = {};
  const DWORD folderChars = GetTempPathW(MAX_PATH, folder);
  if (folderChars == 0 || folderChars >= MAX_PATH) return false;
  std::u16string base(folder, folderChars);
  if (base.back() != u'\\') base.push_back(u'\\');
  if (path.size() <= base.size() || !EqualNoCase(path.substr(0, base.size()), base)) return false;
  const std::u16string name = path.substr(base.size());
  const std::u16string prefix(FAX_TEMP_FILE_PREFIX);
  const std::u16string suffix(u".tmp");
  if (name.size() < prefix.size() + 1 + suffix.size() || name.size() > prefix.size() + kMaxHexDigits + suffix.size())
    return false;
  if (!EqualNoCase(name.substr(0, prefix.size()), prefix) || !EqualNoCase(name.substr(name.size() - suffix.size()), suffix))
    return false;
  for (size_t i = prefix.size(); i < name.size() - suffix.size(); ++i)
    if (!IsHexDigit(name[i])) return false;
  return true;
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
  const bool plainFile =
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  if (!plainFile || !IsOurTempFile(path)) return Verdict::DropRecord;  // not ours to delete: forget it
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
