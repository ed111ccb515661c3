// The registry of temporary files: one key per file under the process-wide base, and the clean-up of the
// files that earlier jobs left behind.
#include "render/pipeline/work_file.h"
#include "settings/process_services.h"
#include "win/windows.h"

namespace {

constexpr WCHAR kTempFileKey[] = u"TempFile\\";
constexpr DWORD kKeyChars = OUT_REGISTRY_BASE_CHARS + 16 + UTIL_TEMP_PATH_CHARS;
constexpr DWORD kTimeChars = 32;

// The base starts as the driver's own key; each document start may replace it with the model's.
WCHAR g_base[OUT_REGISTRY_BASE_CHARS] = u"Software\\Orvane\\QV MLQ Printer Driver\\";

// Copies the base under renderer lock 2.
void CopyBase(LPWSTR out) {
  sys_LockGlobal(SYS_LOCK_TEMP_FILES);
  lstrcpynW(out, g_base, OUT_REGISTRY_BASE_CHARS);
  sys_UnlockGlobal(SYS_LOCK_TEMP_FILES);
}

// base + "TempFile\" (+ the path as a key name); false when it does not fit.
bool FileKeyName(LPCWSTR path, LPWSTR key) {
  CopyBase(key);
  if (lstrlenW(key) + lstrlenW(kTempFileKey) + (path != nullptr ? lstrlenW(path) : 0) >= static_cast<int>(kKeyChars)) {
    return false;
  }
  lstrcatW(key, kTempFileKey);
  if (path != nullptr) {
    const int at = lstrlenW(key);
    lstrcatW(key, path);
    out_PathToKeyName(key + at);
  }
  return true;
}

void KeyNameToPath(LPWSTR name) {
  for (WCHAR* p = name; *p != u'\0'; ++p) {
    if (*p == u'/') *p = u'\\';
  }
}

// The process that registered a file, so that a later job tells its live work files from leftovers: the file
// sharing rules hold only within one process, and jobs of several processes share one registry.
constexpr WCHAR kWriterPidValue[] = u"WriterPid";
constexpr WCHAR kWriterStartValue[] = u"WriterStart";

// The creation time of a process, or false when it cannot be had.
bool ProcessCreation(HANDLE process, FILETIME* created) {
  FILETIME exited{}, kernel{}, user{};
  return GetProcessTimes(process, created, &exited, &kernel, &user) != FALSE;
}

bool RecordWriter(HKEY key) {
  const DWORD pid = GetCurrentProcessId();
  FILETIME created{};
  if (!ProcessCreation(GetCurrentProcess(), &created)) return false;
  return RegSetValueExW(key, kWriterPidValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pid), sizeof pid) ==
             ERROR_SUCCESS &&
         RegSetValueExW(key, kWriterStartValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&created),
                        sizeof created) == ERROR_SUCCESS;
}

// Whether another process that registered the entry still runs (the same process: same id and creation time).
// An entry without a writer on record is an old one: its file is judged by the sharing rules alone.
bool WriterRuns(HKEY list, LPCWSTR name) {
  HKEY key = nullptr;
  if (RegOpenKeyW(list, name, &key) != ERROR_SUCCESS) return false;
  DWORD pid = 0;
  FILETIME recorded{};
  DWORD type = 0;
  DWORD bytes = sizeof pid;
  bool known = RegQueryValueExW(key, kWriterPidValue, nullptr, &type, reinterpret_cast<BYTE*>(&pid), &bytes) ==
                   ERROR_SUCCESS &&
               type == REG_DWORD && bytes == sizeof pid;
  bytes = sizeof recorded;
  known = known &&
          RegQueryValueExW(key, kWriterStartValue, nullptr, &type, reinterpret_cast<BYTE*>(&recorded), &bytes) ==
              ERROR_SUCCESS &&
          bytes == sizeof recorded;
  RegCloseKey(key);
  // This process's own files answer to the sharing rules.
  if (!known || pid == GetCurrentProcessId()) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return false;
  FILETIME created{};
  DWORD code = 0;
  const bool runs = ProcessCreation(process, &created) && CompareFileTime(&created, &recorded) == 0 &&
                    GetExitCodeProcess(process, &code) != FALSE && code == STILL_ACTIVE;
  CloseHandle(process);
  return runs;
}

enum class Leftover { kGone, kDeleted, kInUse, kForeign };

// What to do with one registered path. Only the driver's own temporary file, met as a plain file and not in
// use, is deleted; an entry naming anything else is dropped and its file left alone.
Leftover Examine(LPCWSTR path) {
  if (util_IsOwnTempFileName(path) == 0) return Leftover::kForeign;
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Leftover::kGone : Leftover::kForeign;
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return Leftover::kForeign;
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Leftover::kGone;
    // Held open by a running job (a work file shares nothing): its owner deletes it.
    return error == ERROR_SHARING_VIOLATION ? Leftover::kInUse : Leftover::kForeign;
  }
  CloseHandle(h);
  return DeleteFileW(path) ? Leftover::kDeleted : Leftover::kInUse;
}

}  // namespace

int out_SetTempFileRegistryBase(LPCWSTR base) {
  if (base == nullptr || lstrlenW(base) >= static_cast<int>(OUT_REGISTRY_BASE_CHARS)) return -1;
  sys_LockGlobal(SYS_LOCK_TEMP_FILES);
  lstrcpynW(g_base, base, OUT_REGISTRY_BASE_CHARS);
  sys_UnlockGlobal(SYS_LOCK_TEMP_FILES);
  return 0;
}

int out_GetTempFileRegistryBase(LPWSTR out, DWORD capacity) {
  if (out == nullptr) return -1;
  WCHAR base[OUT_REGISTRY_BASE_CHARS];
  CopyBase(base);
  if (static_cast<DWORD>(lstrlenW(base)) >= capacity) return -1;
  lstrcpyW(out, base);
  return 0;
}

void out_PathToKeyName(LPWSTR path) {
  if (path == nullptr) return;
  for (WCHAR* p = path; *p != u'\0'; ++p) {
    if (*p == u'\\') *p = u'/';
  }
}

int out_RegisterTempFile(LPCWSTR path) {
  WCHAR key[kKeyChars];
  if (path == nullptr || !FileKeyName(path, key)) return -1;
  HKEY h = nullptr;
  if (RegCreateKeyW(HKEY_LOCAL_MACHINE, key, &h) != ERROR_SUCCESS) return -1;
  SYSTEMTIME now;
  GetLocalTime(&now);
  WCHAR stamp[kTimeChars];
  wnsprintfW(stamp, kTimeChars, u"[%04d,%02d/%02d,%02d:%02d:%02d]", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
  const LONG set = RegSetValueW(h, nullptr, REG_SZ, stamp, static_cast<DWORD>(lstrlenW(stamp) * sizeof(WCHAR)));
  const bool writer = set == ERROR_SUCCESS && RecordWriter(h);
  RegCloseKey(h);
  return writer ? 0 : -1;
}

int out_UnregisterTempFile(LPCWSTR path) {
  WCHAR key[kKeyChars];
  if (path == nullptr || !FileKeyName(path, key)) return -1;
  return RegDeleteKeyW(HKEY_LOCAL_MACHINE, key) == ERROR_SUCCESS ? 0 : -1;
}

int out_RemoveLeftoverTempFiles() {
  WCHAR keyName[kKeyChars];
  if (!FileKeyName(nullptr, keyName)) return -1;
  HKEY list = nullptr;
  if (RegOpenKeyW(HKEY_LOCAL_MACHINE, keyName, &list) != ERROR_SUCCESS) return -1;
  int result = 0;
  DWORD index = 0;
  while (true) {
    WCHAR name[UTIL_TEMP_PATH_CHARS + 1];
    const LONG status = RegEnumKeyW(list, index, name, UTIL_TEMP_PATH_CHARS + 1);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) {
      result = -1;
      break;
    }
    WCHAR path[UTIL_TEMP_PATH_CHARS + 1];
    lstrcpyW(path, name);
    KeyNameToPath(path);
    if (WriterRuns(list, name) || Examine(path) == Leftover::kInUse) {
      ++index;
      continue;
    }
    if (RegDeleteKeyW(list, name) != ERROR_SUCCESS) {
      result = -1;
      ++index;  // step over it, or the enumeration would meet it forever
      continue;
    }
    index = 0;  // deleting renumbers the keys
  }
  RegCloseKey(list);
  return result;
}
