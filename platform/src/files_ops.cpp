// Whole-file and folder operations, attributes, machine folders, full paths and temporary file names.
// 64-bit file offsets and inode numbers on 32-bit hosts too: the file units share records holding them.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files_fault.h"
#include "files_internal.h"
#include "registry_store.h"
#include "win/error.h"
#include "win/files.h"
#include "win/layer.h"

namespace {

// Carries out the Windows calls that work on whole files and folders by name. A path is first
// resolved to a host path with its stat data, then checked against Windows rules, and only then
// does a host call change anything; a failure becomes a Windows last error. Checks against open
// handles share the process's open-file lock, which must be held from the check to the host call.
// CopyFileW and DeleteFileW take that lock themselves, so MoveFileExW has to let go of it before
// it falls back on them. The temporary-name code claims a name by creating the file.
constexpr std::u16string_view kWindowsDirectory = u"C:\\Windows";
constexpr std::u16string_view kSystemDirectory = u"C:\\Windows\\System32";
constexpr std::u16string_view kTempDirectory = u"C:\\Windows\\Temp\\";
constexpr size_t kTempPrefixChars = 3;
// Highest temporary number, and also the mask for a caller's number and the count of names tried.
// Its longest hex form has four digits.
constexpr UINT kTempNumbers = 0xFFFF;
constexpr size_t kCopyChunk = 64 * 1024;

// Sets the last error and yields FALSE in one expression. Functions whose failure value is 0 or
// INVALID_FILE_ATTRIBUTES set the error themselves.
BOOL Fail(DWORD error)
{
  SetLastError(error);
  return FALSE;
}

DWORD Resolve(LPCWSTR name, ResolvedPath& r)
{
  return pm_Resolve(name, r);
}

// Windows callers tell a missing file from a missing folder by the code, so the parent decides
// which one they get.
DWORD MissingError(const ResolvedPath& r)
{
  return r.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Makes every folder of a Windows folder path that is missing (used for the machine's own folders, the drive's
// folder first). The first that cannot be made (a file in its place, a root or folder that refuses it) is noted
// with its host path as a store fault would be, so that a caller failing later for want of it (a document whose
// work file has no folder) can name it.
void EnsureFolder(std::u16string_view path)
{
  // The caller's last error is put back at the end, because the lookups and CreateDirectoryW below
  // may change it.
  const DWORD lastError = GetLastError();
  std::vector<std::u16string> folders{std::u16string(path.substr(0, 3))};  // "C:\\", the drive's folder
  // Lists the folders from the top down, since each needs its parent: "C:\Windows\Temp" gives
  // "C:\", "C:\Windows" and "C:\Windows\Temp".
  for (size_t j = path.find(u'\\', 3);; j = path.find(u'\\', j + 1)) {
    folders.emplace_back(path.substr(0, j == std::u16string_view::npos ? path.size() : j));
    if (j == std::u16string_view::npos) break;
  }
  for (const std::u16string& folder : folders) {
    ResolvedPath r;
    const DWORD err = Resolve(folder.c_str(), r);
    if (err == ERROR_SUCCESS && r.exists && S_ISDIR(r.st.st_mode)) continue;
    if (err == ERROR_SUCCESS && !r.exists && CreateDirectoryW(folder.c_str(), nullptr)) continue;
    // GetLastError is read only when CreateDirectoryW was the step that failed; in the other cases
    // the reason is the resolve error or a non-folder in the way.
    const DWORD why = err != ERROR_SUCCESS ? err : r.exists ? ERROR_PATH_NOT_FOUND : GetLastError();
    // A drive folder that cannot be made does not resolve: it is <root>/<letter>.
    const char* root = plat_GetRoot();
    const std::string host = !r.host.empty() ? r.host
                                             : std::string(root != nullptr ? root : ".") + "/" +
                                                   static_cast<char>(folder[0] | 0x20);
    // Reasons other than a denied access are all noted as a missing path.
    regstore::NoteFileFault(host, static_cast<LONG>(why == ERROR_ACCESS_DENIED ? ERROR_ACCESS_DENIED
                                                                                : ERROR_PATH_NOT_FOUND));
    // The folders further down lie inside this one, so trying them would only fail again.
    break;
  }
  SetLastError(lastError);
}

// Copies the bytes of one open descriptor to another.
[[nodiscard]] bool CopyBytes(int from, int to)
{
  std::vector<unsigned char> buffer(kCopyChunk);
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0) {
      // A signal may interrupt the call before any byte is moved; that is no failure, so the read
      // is repeated.
      if (errno == EINTR) continue;
      return false;
    }
    // End of input. An empty source gets here at once and counts as copied.
    if (n == 0) return true;
    ssize_t done = 0;
    // write may take less than it was given: of 65536 bytes it may accept 40000, and the next
    // round then sends the other 25536 from that offset.
    while (done < n) {
      const ssize_t w = ::write(to, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

}  // namespace

// ---- Files ------------------------------------------------------------------------------------------------

WINBASEAPI BOOL DeleteFileW(LPCWSTR name)
{
  ResolvedPath r;
  if (DWORD err = Resolve(name, r); err != ERROR_SUCCESS) return Fail(err);
  if (!r.exists) return Fail(MissingError(r));
  if (!S_ISREG(r.st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  // A missing owner write bit is how the layer shows READONLY, and Windows refuses to delete such
  // a file. The host would not, because unlink looks at the folder's permissions.
  if ((r.st.st_mode & S_IWUSR) == 0) return Fail(ERROR_ACCESS_DENIED);
  // Held through the unlink, so that no new handle without delete sharing can be registered
  // between the check and the removal.
  auto guard = fs_LockOpenFiles();
  const FileKey key = fs_KeyOf(r.st);
  if (!fs_AllShareDelete(key)) return Fail(ERROR_SHARING_VIOLATION);
  if (::unlink(r.host.c_str()) != 0) return Fail(fs_ErrorFromErrno(errno));
  // The host may give a freed inode number to a new file, which would then inherit these
  // attributes. While a handle is still open the file lives on without its name, and its
  // attributes stay.
  if (!fs_IsOpen(key)) fs_SetKeptAttributes(key, 0);
  return TRUE;
}

WINBASEAPI BOOL DeleteFileA(LPCSTR name)
{
  std::u16string wide;
  if (!fs_WideFromAnsi(name, wide)) return FALSE;
  return DeleteFileW(wide.c_str());
}

// Tries a host rename first and copies only when the two names lie on different host file systems.
// The checks run from cheap to binding: flags, paths, protected folders, the test fault, and then,
// under the open-file lock, the handles on both files.
WINBASEAPI BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags)
{
  if ((flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) != 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  ResolvedPath from;
  ResolvedPath to;
  if (DWORD err = Resolve(existing, from); err != ERROR_SUCCESS) return Fail(err);
  if (DWORD err = Resolve(target, to); err != ERROR_SUCCESS) return Fail(err);
  if (!from.exists) return Fail(MissingError(from));
  if (from.isRoot || to.isRoot || pm_IsProtectedHostFolder(from.host)) return Fail(ERROR_ACCESS_DENIED);
  if (!to.parentExists) return Fail(ERROR_PATH_NOT_FOUND);

  // Sits ahead of the lock and of every host change, so an injected failure leaves both names as
  // they were.
  if (const fault::Hit hit = fault::TakeFileStep(fault::Step::kRename, to.host); hit.kind == PLAT_WRITE_FAULT_FAIL) {
    // Noted with the file it was to replace, as a failed write is: its new bytes did not take its place.
    if (hit.value == ERROR_DISK_FULL || hit.value == ERROR_WRITE_FAULT) {
      regstore::NoteFileFault(to.host, static_cast<LONG>(hit.value));
    }
    return Fail(hit.value);
  }
  // With write-through the new name is on disk when the call returns: the folder is flushed after the rename.
  const bool writeThrough = (flags & MOVEFILE_WRITE_THROUGH) != 0;
  // Syncing the file alone would not secure its new name, which is an entry of the folder. A
  // failure is reported although the rename itself has already happened.
  auto flushFolder = [&]() -> BOOL {
    if (!writeThrough) return TRUE;
    const int dir = ::open(to.parentHost.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) ::close(dir);
    return ok ? TRUE : Fail(ERROR_WRITE_FAULT);
  };

  auto guard = fs_LockOpenFiles();
  const FileKey fromKey = fs_KeyOf(from.st);
  if (!fs_AllShareDelete(fromKey)) return Fail(ERROR_SHARING_VIOLATION);

  std::string targetHost = to.host;
  // Device and inode are compared, not text, so "a.txt" to "A.TXT" is seen as one file and not
  // refused as an existing target.
  if (to.exists && fs_KeyOf(to.st) == fromKey) {
    // The same entry under another case: rename it to the case given.
    std::string given;
    if (!pm_ToUtf8(to.lastName, given)) return Fail(ERROR_INVALID_NAME);
    targetHost = to.parentHost + "/" + given;
    if (::rename(from.host.c_str(), targetHost.c_str()) != 0) return Fail(fs_ErrorFromErrno(errno));
    return TRUE;
  }
  if (to.exists) {
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return Fail(ERROR_ALREADY_EXISTS);
    if (!S_ISREG(to.st.st_mode) || !S_ISREG(from.st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if ((to.st.st_mode & S_IWUSR) == 0) return Fail(ERROR_ACCESS_DENIED);
    // Stricter than for the source: any open handle on the file to be replaced refuses the move,
    // even one that shares delete.
    if (fs_IsOpen(fs_KeyOf(to.st))) return Fail(ERROR_SHARING_VIOLATION);
    if (::rename(from.host.c_str(), targetHost.c_str()) != 0) return Fail(fs_ErrorFromErrno(errno));
    return flushFolder();
  }
  // No replacing here: another process may have made the name since it was resolved.
  if (::renameat2(AT_FDCWD, from.host.c_str(), AT_FDCWD, targetHost.c_str(), RENAME_NOREPLACE) == 0) {
    return flushFolder();
  }
  // Saved at once, since later calls may overwrite errno.
  const int e = errno;
  if (e == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
  // Only a regular file may be copied across, and only if the caller allowed it; a folder keeps
  // the EXDEV error.
  if (e != EXDEV || (flags & MOVEFILE_COPY_ALLOWED) == 0 || !S_ISREG(from.st.st_mode)) return Fail(fs_ErrorFromErrno(e));
  // CopyFileW and DeleteFileW lock the same non-recursive mutex, so holding it here would
  // deadlock.
  guard.unlock();
  // Across host file systems (a mount and the root): copy, then take the source away.
  if (!CopyFileW(existing, target, TRUE)) return FALSE;
  if (!DeleteFileW(existing)) {
    // Read before the copy is deleted, because that delete can set a last error of its own.
    const DWORD err = GetLastError();
    DeleteFileW(target);
    return Fail(err);
  }
  return TRUE;
}

// Without the replace flag an existing target fails with ERROR_ALREADY_EXISTS.
WINBASEAPI BOOL MoveFileW(LPCWSTR existing, LPCWSTR target)
{
  return MoveFileExW(existing, target, MOVEFILE_COPY_ALLOWED);
}

// Copies through two layer handles, so the sharing rules apply to both ends: others may still read
// the source, while the target is shared with nobody until it is complete.
WINBASEAPI BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists)
{
  HANDLE in = fs_Open(existing, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  if (in == INVALID_HANDLE_VALUE) return FALSE;
  auto source = hdl_GetAs<FileObject>(in, kHandleKindFile);
  struct stat st {};
  if (!source || ::fstat(source->fd, &st) != 0) {
    CloseHandle(in);
    return Fail(ERROR_READ_FAULT);
  }
  DWORD attributes = 0;
  {
    // The lock covers just this lookup; the fs_Open that follows works on the open-file table
    // itself.
    auto guard = fs_LockOpenFiles();
    attributes = fs_KeptAttributes(source->key);
  }
  HANDLE out = fs_Open(target, GENERIC_WRITE, 0, failIfExists ? CREATE_NEW : CREATE_ALWAYS, attributes);
  if (out == INVALID_HANDLE_VALUE) {
    // Kept aside so that closing the source cannot replace the reason the target did not open.
    const DWORD err = GetLastError();
    CloseHandle(in);
    return Fail(err);
  }
  auto sink = hdl_GetAs<FileObject>(out, kHandleKindFile);
  const bool copied = sink && CopyBytes(source->fd, sink->fd);
  if (copied) {
    // Set after the last write, which would otherwise move the modification time on again.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(sink->fd, times);
    // READONLY travels as missing write bits: a 0444 source gives a 0444 copy. The mode goes last,
    // and the open descriptor is not affected by it.
    if ((st.st_mode & S_IWUSR) == 0) ::fchmod(sink->fd, st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) & 07777);
  }
  CloseHandle(out);
  CloseHandle(in);
  if (!copied) {
    // A partial copy is not left behind. The handles are closed first, because the target's own
    // handle does not share delete and would block this.
    DeleteFileW(target);
    return Fail(ERROR_WRITE_FAULT);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// ---- Folders ----------------------------------------------------------------------------------------------

WINBASEAPI BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES /*security*/)
{
  ResolvedPath r;
  if (DWORD err = Resolve(name, r); err != ERROR_SUCCESS) return Fail(err);
  if (r.exists) return Fail(ERROR_ALREADY_EXISTS);
  if (!r.parentExists) return Fail(ERROR_PATH_NOT_FOUND);
  if (::mkdir(r.host.c_str(), 0700) != 0) {
    // EEXIST is still possible after the check above, when another process makes the name in
    // between.
    return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : fs_ErrorFromErrno(errno));
  }
  return TRUE;
}

WINBASEAPI BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security)
{
  std::u16string wide;
  if (!fs_WideFromAnsi(name, wide)) return FALSE;
  return CreateDirectoryW(wide.c_str(), security);
}

WINBASEAPI BOOL RemoveDirectoryW(LPCWSTR name)
{
  ResolvedPath r;
  if (DWORD err = Resolve(name, r); err != ERROR_SUCCESS) return Fail(err);
  if (!r.exists) return Fail(MissingError(r));
  if (!S_ISDIR(r.st.st_mode)) return Fail(kErrorDirectory);
  if (r.isRoot || pm_IsProtectedHostFolder(r.host)) return Fail(ERROR_ACCESS_DENIED);
  // The current folder is in use, as on Windows.
  std::u16string current = pm_GetCurrentDirectory();
  ResolvedPath cur;
  // Compared by device and inode, so another spelling of the current folder is recognised too.
  if (Resolve(current.c_str(), cur) == ERROR_SUCCESS && cur.exists && fs_KeyOf(cur.st) == fs_KeyOf(r.st)) {
    return Fail(ERROR_SHARING_VIOLATION);
  }
  if (::rmdir(r.host.c_str()) != 0) {
    // POSIX lets rmdir report a folder that is not empty with either code.
    return Fail(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : fs_ErrorFromErrno(errno));
  }
  return TRUE;
}

// ---- Attributes -------------------------------------------------------------------------------------------

WINBASEAPI DWORD GetFileAttributesW(LPCWSTR name)
{
  ResolvedPath r;
  if (DWORD err = Resolve(name, r); err != ERROR_SUCCESS) {
    SetLastError(err);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (!r.exists) {
    SetLastError(MissingError(r));
    return INVALID_FILE_ATTRIBUTES;
  }
  return fs_AttributesOf(r.st);
}

WINBASEAPI DWORD GetFileAttributesA(LPCSTR name)
{
  std::u16string wide;
  if (!fs_WideFromAnsi(name, wide)) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(wide.c_str());
}

WINBASEAPI BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID information)
{
  if (level != GetFileExInfoStandard || information == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  ResolvedPath r;
  if (DWORD err = Resolve(name, r); err != ERROR_SUCCESS) return Fail(err);
  if (!r.exists) return Fail(MissingError(r));
  // Filled locally and copied at the end, so a failing call leaves the caller's buffer untouched.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  data.dwFileAttributes = fs_AttributesOf(r.st);
  fs_TimesOf(r.host, r.st, data.ftCreationTime, data.ftLastAccessTime, data.ftLastWriteTime);
  if (!S_ISDIR(r.st.st_mode)) {
    // Windows takes the size in two halves: 5368709120 bytes (5 GiB) become high 1 and low
    // 1073741824. Folders keep 0.
    const auto size = static_cast<std::uint64_t>(r.st.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  std::memcpy(information, &data, sizeof data);
  return TRUE;
}

WINBASEAPI BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes)
{
  ResolvedPath r;
  if (DWORD err = Resolve(name, r); err != ERROR_SUCCESS) return Fail(err);
  if (!r.exists) return Fail(MissingError(r));
  if (r.isRoot) return Fail(ERROR_ACCESS_DENIED);
  const mode_t mode = r.st.st_mode & 07777;
  // Setting READONLY turns 0644 into 0444. Clearing it gives back the owner's write bit alone, so
  // 0466 becomes 0666 but 0444 becomes 0644.
  const mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH))
                                                                     : (mode | S_IWUSR);
  if (wanted != mode && ::chmod(r.host.c_str(), wanted) != 0) return Fail(fs_ErrorFromErrno(errno));
  // Taken only after chmod has succeeded, so a refused mode change leaves the kept attributes
  // alone.
  auto guard = fs_LockOpenFiles();
  fs_SetKeptAttributes(fs_KeyOf(r.st), attributes);
  return TRUE;
}

// ---- Machine folders and full paths -----------------------------------------------------------------------

WINBASEAPI UINT GetWindowsDirectoryW(LPWSTR buffer, UINT capacity)
{
  return pm_CopyOut(kWindowsDirectory, buffer, capacity);
}

WINBASEAPI UINT GetSystemDirectoryW(LPWSTR buffer, UINT capacity)
{
  return pm_CopyOut(kSystemDirectory, buffer, capacity);
}

WINBASEAPI DWORD GetTempPathW(DWORD capacity, LPWSTR buffer)
{
  // The folder is made on demand, without the final backslash that the returned text carries. The
  // answer is the same if it cannot be made.
  EnsureFolder(kTempDirectory.substr(0, kTempDirectory.size() - 1));
  return pm_CopyOut(kTempDirectory, buffer, capacity);
}

WINBASEAPI DWORD GetCurrentDirectoryW(DWORD capacity, LPWSTR buffer)
{
  return pm_CopyOut(pm_GetCurrentDirectory(), buffer, capacity);
}

WINBASEAPI BOOL SetCurrentDirectoryW(LPCWSTR path)
{
  if (path == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  ResolvedPath r;
  if (DWORD err = Resolve(path, r); err != ERROR_SUCCESS) return Fail(err);
  if (!r.exists) return Fail(MissingError(r));
  if (!S_ISDIR(r.st.st_mode)) return Fail(kErrorDirectory);
  // Stores the resolved Windows path and not the caller's text, which may be relative to the
  // folder being left.
  pm_SetCurrentDirectory(r.windows);
  return TRUE;
}

WINBASEAPI DWORD GetFullPathNameW(LPCWSTR name, DWORD capacity, LPWSTR buffer, LPWSTR* filePart)
{
  if (filePart != nullptr) *filePart = nullptr;
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string full;
  if (DWORD err = pm_FullPath(name, full); err != ERROR_SUCCESS) {
    SetLastError(err);
    return 0;
  }
  const DWORD n = pm_CopyOut(full, buffer, capacity);
  // The file part points into the caller's buffer, so it is set only when the text fitted. For
  // "C:\a\b.txt" the last backslash is at 4 and the pointer goes to index 5; a path ending in a
  // backslash has no file part.
  if (n < capacity && buffer != nullptr && filePart != nullptr && full.back() != u'\\') {
    const size_t slash = full.rfind(u'\\');
    *filePart = buffer + slash + 1;
  }
  return n;
}

// ---- Temporary file names ---------------------------------------------------------------------------------

WINBASEAPI UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR tempFileName)
{
  if (folder == nullptr || tempFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string base(folder);
  if (base.empty()) base = u".";
  if (base.back() != u'\\' && base.back() != u'/') base += u'\\';
  if (prefix != nullptr) {
    std::u16string_view p(prefix);
    base.append(p.substr(0, kTempPrefixChars));
  }
  // Upper-case hex without padding: folder "C:\T", prefix "abc" and number 26 give
  // "C:\T\abc1A.tmp".
  auto nameOf = [&](UINT number) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", number);
    std::u16string name = base;
    for (const char* c = hex; *c != '\0'; ++c) name += static_cast<char16_t>(*c);
    name += u".tmp";
    return name;
  };
  auto store = [&](const std::u16string& name) {
    if (name.size() + 1 > MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return false;
    }
    std::memcpy(tempFileName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    return true;
  };

  // A number from the caller only shapes the name: no file is created or looked for. The low 16
  // bits count, so 0x1001A gives "1A".
  if (unique != 0) {
    const UINT number = unique & kTempNumbers;
    if (!store(nameOf(number))) return 0;
    SetLastError(ERROR_SUCCESS);
    return number;
  }
  // Tested with the longest number before the search, so that no file is created whose name could
  // not be handed back.
  if (nameOf(kTempNumbers).size() + 1 > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  // Start from a number that differs from call to call so that callers rarely walk the same names.
  static std::atomic<UINT> s_next{static_cast<UINT>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ static_cast<long long>(::getpid()))};
  // Yields 1 to 65535 and never 0, which is the failure result.
  UINT number = (s_next.fetch_add(1) % kTempNumbers) + 1;
  for (UINT tries = 0; tries < kTempNumbers; ++tries) {
    const std::u16string name = nameOf(number);
    // CREATE_NEW makes the test and the claim one step: of two callers trying the same name, only
    // one gets the file. It stays behind, empty, for the caller to use.
    HANDLE h = fs_Open(name.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      if (!store(name)) return 0;
      SetLastError(ERROR_SUCCESS);
      return number;
    }
    const DWORD err = GetLastError();
    // A name in use (as a file or as a folder) moves on to the next number; anything else is final.
    if (err != ERROR_FILE_EXISTS && err != ERROR_ACCESS_DENIED) return 0;
    // Access denied can mean a folder of that name or a parent that refuses new files. If the name
    // does not exist it is the latter, and no other number would help.
    if (err == ERROR_ACCESS_DENIED && GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    // Wraps from 65535 to 1, so the loop meets each number once before giving up.
    number = number % kTempNumbers + 1;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}
