// File primitives of the renderer and its temporary file names.
#include "render/pipeline/file_primitives.h"

#include "win/windows.h"

namespace {

constexpr WCHAR kDefaultPrefix[] = u"QVP";
constexpr WCHAR kTempExtension[] = u".TMP";
// GetTempFileNameW uses at most the first three characters of a prefix, so the check of a finished
// name compares the same number.
constexpr int kPrefixChars = 3;
constexpr int kMaxHexDigits = 4;  // temporary numbers run to 0xFFFF

using FolderFn = DWORD (*)(LPWSTR buffer, DWORD capacity);

// The four system calls disagree on argument order: the temporary and current folder calls take
// the capacity first. These wrappers give them one signature so they can share a table.
DWORD TempFolder(LPWSTR buffer, DWORD capacity) { return GetTempPathW(capacity, buffer); }
DWORD WindowsFolder(LPWSTR buffer, DWORD capacity) { return GetWindowsDirectoryW(buffer, capacity); }
DWORD SystemFolder(LPWSTR buffer, DWORD capacity) { return GetSystemDirectoryW(buffer, capacity); }
DWORD CurrentFolder(LPWSTR buffer, DWORD capacity) { return GetCurrentDirectoryW(capacity, buffer); }

// The folders tried for a temporary file, in order.
constexpr FolderFn kTempFolders[] = {TempFolder, WindowsFolder, SystemFolder, CurrentFolder};

// The folder without a trailing backslash; false when it cannot be read.
bool ReadFolder(FolderFn fn, WCHAR (&folder)[UTIL_TEMP_PATH_CHARS]) {
  const DWORD n = fn(folder, UTIL_TEMP_PATH_CHARS);
  // A return of 0 is a failure, and a count at or above the capacity is the size the call would
  // have needed, so the buffer holds no usable folder then.
  if (n == 0 || n >= UTIL_TEMP_PATH_CHARS) return false;
  const int length = lstrlenW(folder);
  // GetTempPathW ends its text with a backslash, the other calls only for a drive root. Without it
  // "C:\" becomes "C:", which is what precedes the last backslash in "C:\QVP1.TMP".
  if (length > 0 && folder[length - 1] == u'\\') folder[length - 1] = u'\0';
  return true;
}

bool IsHexDigit(WCHAR c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

bool IsOwnFileName(LPCWSTR name) {
  if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, name, kPrefixChars, kDefaultPrefix, kPrefixChars) !=
      CSTR_EQUAL) {
    return false;
  }
  // The scan stops at the terminator at the latest, since that is no hex digit. "QVP1A2F.TMP"
  // gives four digits and passes; "QVP.TMP" gives none and "QVP12345.TMP" five, so both are
  // refused.
  int digits = 0;
  while (IsHexDigit(name[kPrefixChars + digits])) ++digits;
  return digits >= 1 && digits <= kMaxHexDigits && lstrcmpiW(name + kPrefixChars + digits, kTempExtension) == 0;
}

}  // namespace

HANDLE util_OpenFile(LPCWSTR name, DWORD flags) {
  if (name == nullptr) return INVALID_HANDLE_VALUE;
  const DWORD access = (flags & UTIL_FILE_READ_ONLY) != 0 ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // OPEN_ALWAYS creates a missing file even for read-only access, so a valid handle does not prove
  // that the file was there before.
  const DWORD disposition = (flags & UTIL_FILE_CREATE_ALWAYS) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
  return CreateFileW(name, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int util_CloseFile(HANDLE file) {
  if (file == INVALID_HANDLE_VALUE) return 0;
  return CloseHandle(file) ? 1 : 0;
}

int util_ReadFile(HANDLE file, void* buffer, DWORD bytes, DWORD* done) {
  DWORD n = 0;
  // A read at the end of the file succeeds with fewer bytes than asked, so a caller that needs
  // them all must compare *done with its count.
  const bool ok = file != INVALID_HANDLE_VALUE && buffer != nullptr &&
                  (bytes == 0 || ReadFile(file, buffer, bytes, &n, nullptr));
  if (done != nullptr) *done = ok ? n : 0;
  return ok ? 1 : 0;
}

int util_WriteFile(HANDLE file, const void* bytes, DWORD length, DWORD* done) {
  DWORD n = 0;
  const bool ok = file != INVALID_HANDLE_VALUE && bytes != nullptr &&
                  (length == 0 || WriteFile(file, bytes, length, &n, nullptr));
  if (done != nullptr) *done = ok ? n : 0;
  return ok ? 1 : 0;
}

LONGLONG util_SeekFile(HANDLE file, LONGLONG offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  if (file == INVALID_HANDLE_VALUE || !SetFilePointerEx(file, distance, &position, FILE_BEGIN)) return -1;
  return position.QuadPart;
}

LONGLONG util_SeekFileEnd(HANDLE file) {
  LARGE_INTEGER distance;
  distance.QuadPart = 0;
  LARGE_INTEGER position;
  // Moving by 0 from the end returns the file size. The position stays at the end, so a reader
  // must seek back first.
  if (file == INVALID_HANDLE_VALUE || !SetFilePointerEx(file, distance, &position, FILE_END)) return -1;
  return position.QuadPart;
}

int util_MakeTempFileNameEx(LPWSTR path, LPCWSTR prefix) {
  if (path == nullptr) return 0;
  const LPCWSTR p = prefix != nullptr ? prefix : kDefaultPrefix;
  for (FolderFn fn : kTempFolders) {
    WCHAR folder[UTIL_TEMP_PATH_CHARS];
    const DWORD n = fn(folder, UTIL_TEMP_PATH_CHARS);
    // The number 0 lets GetTempFileNameW choose a free number and create the empty file, which the
    // caller then has to delete. A folder that fails only moves the loop on to the next.
    if (n > 0 && n < UTIL_TEMP_PATH_CHARS && GetTempFileNameW(folder, p, 0, path) != 0) return 1;
  }
  // No folder takes a file. A fixed name in the root of drive C would be shared by every job and every user,
  // so the caller gets a failure instead.
  path[0] = 0;
  return 0;
}

int util_MakeTempFileName(LPWSTR path) { return util_MakeTempFileNameEx(path, nullptr); }

int util_IsOwnTempFileName(LPCWSTR path) {
  if (path == nullptr) return 0;
  // Only a path already in its plain full form: "..", "." or doubled separators could point elsewhere.
  WCHAR full[UTIL_TEMP_PATH_CHARS];
  const DWORD n = GetFullPathNameW(path, UTIL_TEMP_PATH_CHARS, full, nullptr);
  // A relative name such as "QVP1.TMP" expands to a longer text and fails this comparison.
  if (n == 0 || n >= UTIL_TEMP_PATH_CHARS || lstrcmpW(full, path) != 0) return 0;
  const LPCWSTR slash = wcsrchr(path, u'\\');
  if (slash == nullptr || !IsOwnFileName(slash + 1)) return 0;
  // For "C:\Temp\QVP1.TMP" this is 7, the length of "C:\Temp". Requiring equal lengths below keeps
  // a subfolder or a folder that merely starts alike from matching.
  const int folderChars = static_cast<int>(slash - path);
  for (FolderFn fn : kTempFolders) {
    WCHAR folder[UTIL_TEMP_PATH_CHARS];
    if (ReadFolder(fn, folder) && lstrlenW(folder) == folderChars &&
        CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, folder, folderChars, path, folderChars) == CSTR_EQUAL) {
      return 1;
    }
  }
  return 0;
}
