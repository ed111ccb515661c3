// File handles: CreateFileW with share modes and dispositions, reading, writing, the pointer, size and times.
// 64-bit file offsets and inode numbers on 32-bit hosts too: the file units share records holding them.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <vector>

#include "files_fault.h"
#include "registry_store.h"
#include "files_internal.h"
#include "win/error.h"
#include "win/files.h"
#include "win/text.h"

namespace {

// FILETIME of the Unix epoch: 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochTicks = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;
// The FILETIME conversions below go through this tick length, so anything finer than 100 ns is cut
// off.
constexpr std::int64_t kNanosPerTick = 100;

// Specific access rights that carry read, write or delete (the generic ones are in win/files.h).
constexpr DWORD kFileReadData = 0x0001;
constexpr DWORD kFileWriteData = 0x0002;
constexpr DWORD kFileAppendData = 0x0004;
// fs_Open refuses an access value with a bit outside this mask, before it resolves the name.
constexpr DWORD kMaxAccessBits = 0xF01F01FFu | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL;
// Largest count one read or write call moves; ssize_t must hold it on a 32-bit host.
constexpr size_t kMaxChunk = 0x40000000;

// Guards the four maps below. Where a file's own lock is needed too, that one is taken first, as
// SetEndOfFile does; the reverse order could deadlock with it.
std::mutex g_openLock;
// The pointers do not own their objects: fs_Open adds one when an open succeeds and ~FileObject
// takes it out. An entry whose list runs empty is erased, so a key found here means the file is
// open. Opens by other processes are not seen.
std::map<FileKey, std::vector<const FileObject*>> g_open;
// Count of mappings for each file; fs_AddMapped drops the entry when the count falls to zero.
std::map<FileKey, int> g_mapped;
// Attributes that the mode bits of the host file cannot express, held in memory by file identity
// rather than by name. A file without an entry has none.
std::map<FileKey, DWORD> g_kept;
// Host paths of files to unlink when their last handle closes.
std::map<FileKey, std::string> g_deletePending;

// Folds generic and specific rights into the three bits that the sharing rules and the handle
// checks use. GENERIC_READ | DELETE becomes kAccessRead | kAccessDelete; append access alone
// counts as full write access; GENERIC_EXECUTE alone gives no bit, so ReadFile refuses such a
// handle.
DWORD AccessBits(DWORD access, DWORD flags)
{
  DWORD bits = 0;
  if ((access & (GENERIC_READ | GENERIC_ALL | kFileReadData)) != 0) bits |= kAccessRead;
  if ((access & (GENERIC_WRITE | GENERIC_ALL | kFileWriteData | kFileAppendData)) != 0) bits |= kAccessWrite;
  if ((access & (DELETE | GENERIC_ALL)) != 0 || (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0) bits |= kAccessDelete;
  return bits;
}

// Callers return on null without setting an error of their own. The shared pointer they hold keeps
// the object and its descriptor alive for the whole call, even if another thread closes the handle
// meanwhile.
std::shared_ptr<FileObject> GetFile(HANDLE file)
{
  return hdl_GetAs<FileObject>(file, kHandleKindFile);
}

BOOL Fail(DWORD error)
{
  SetLastError(error);
  return FALSE;
}

// On failure errno is still that of fstat, and callers translate it at once; size is left as it
// was.
[[nodiscard]] bool FileSize(int fd, std::uint64_t& size)
{
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// Moves a handle's pointer; ERROR_SUCCESS or the error. The caller holds the file's lock.
DWORD MovePointer(FileObject& f, std::int64_t distance, DWORD method, std::uint64_t& result)
{
  std::int64_t base = 0;
  switch (method) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = static_cast<std::int64_t>(f.position); break;
    case FILE_END: {
      std::uint64_t size = 0;
      if (!FileSize(f.fd, size)) return fs_ErrorFromErrno(errno);
      base = static_cast<std::int64_t>(size);
      break;
    }
    default: return ERROR_INVALID_PARAMETER;
  }
  // Tests for overflow before adding, since signed overflow is undefined. With base 10 and
  // distance INT64_MAX the first test compares 10 with 0 and refuses the move.
  if ((distance > 0 && base > INT64_MAX - distance) || (distance < 0 && base < INT64_MIN - distance)) {
    return ERROR_INVALID_PARAMETER;
  }
  const std::int64_t target = base + distance;
  // From base 3 a distance of -5 gives -2 and ends here. A target past the end of the file is
  // accepted, because the size is not consulted for an upper limit.
  if (target < 0) return ERROR_NEGATIVE_SEEK;
  result = static_cast<std::uint64_t>(target);
  return ERROR_SUCCESS;
}

}  // namespace

// ---- Open-file table, attributes, times -------------------------------------------------------------------

FileObject::~FileObject()
{
  {
    // The lock covers both the removal from the table and the unlink, so no fs_Open can register
    // the same file between them. The descriptor is closed only after this block: while it is open
    // the file's identity cannot pass to a new file, which keeps the comparison with key below
    // meaningful.
    std::lock_guard<std::mutex> guard(g_openLock);
    auto it = g_open.find(key);
    if (it != g_open.end()) {
      auto& list = it->second;
      list.erase(std::remove(list.begin(), list.end(), this), list.end());
      // The mark outlives this handle: if another handle is still open, the file stays until that
      // one closes too. When a path is already pending, emplace keeps the earlier one.
      if (deleteOnClose) g_deletePending.emplace(key, host);
      if (list.empty()) {
        g_open.erase(it);
        // The file goes with its last handle, and only when the name still holds this same file.
        auto pending = g_deletePending.find(key);
        if (pending != g_deletePending.end()) {
          struct stat st {};
          // lstat looks at the name itself, so a symbolic link put in its place is not taken for
          // the file.
          if (::lstat(pending->second.c_str(), &st) == 0 && fs_KeyOf(st) == key && S_ISREG(st.st_mode)) {
            ::unlink(pending->second.c_str());
            // Without this, a later file that is given the same identity would inherit the
            // attributes of the deleted one.
            g_kept.erase(key);
          }
          g_deletePending.erase(pending);
        }
      }
    }
  }
  // fs_Open stores the descriptor in the object only once it can no longer fail, and closes it
  // itself on the earlier error paths, so it is not closed twice.
  if (fd >= 0) ::close(fd);
}

// The query functions and the kept-attribute functions below do not lock; their caller holds this
// lock across the question and whatever it does with the answer. fs_AddMapped and fs_AttributesOf
// lock for themselves and must not be called with it held, as the mutex is not recursive.
std::unique_lock<std::mutex> fs_LockOpenFiles()
{
  return std::unique_lock<std::mutex>(g_openLock);
}

// Takes the kAccess bits for access, not the raw Windows rights. A new open must agree with each
// handle already on the file, in both directions. If a reader shares only FILE_SHARE_READ, a
// second open for writing conflicts on the write test; a second reader that also shares reading
// passes.
bool fs_SharingConflicts(const FileKey& key, DWORD access, DWORD share)
{
  auto it = g_open.find(key);
  if (it == g_open.end()) return false;
  for (const FileObject* other : it->second) {
    // Each side must share what the other one asks for.
    if ((access & kAccessRead) != 0 && (other->share & FILE_SHARE_READ) == 0) return true;
    if ((access & kAccessWrite) != 0 && (other->share & FILE_SHARE_WRITE) == 0) return true;
    if ((access & kAccessDelete) != 0 && (other->share & FILE_SHARE_DELETE) == 0) return true;
    if ((other->access & kAccessRead) != 0 && (share & FILE_SHARE_READ) == 0) return true;
    if ((other->access & kAccessWrite) != 0 && (share & FILE_SHARE_WRITE) == 0) return true;
    if ((other->access & kAccessDelete) != 0 && (share & FILE_SHARE_DELETE) == 0) return true;
  }
  return false;
}

bool fs_IsOpen(const FileKey& key)
{
  return g_open.count(key) != 0;
}

// True for a file that nobody has open, as there is no handle to object.
bool fs_AllShareDelete(const FileKey& key)
{
  auto it = g_open.find(key);
  if (it == g_open.end()) return true;
  return std::all_of(it->second.begin(), it->second.end(),
                     [](const FileObject* f) { return (f->share & FILE_SHARE_DELETE) != 0; });
}

bool fs_IsMapped(const FileKey& key)
{
  auto it = g_mapped.find(key);
  return it != g_mapped.end() && it->second > 0;
}

// Pass a positive delta when a mapping is made and the matching negative one when it goes; the
// count is what stops fs_Open and SetEndOfFile from cutting a mapped file short.
void fs_AddMapped(const FileKey& key, int delta)
{
  std::lock_guard<std::mutex> guard(g_openLock);
  int& n = g_mapped[key];
  n += delta;
  if (n <= 0) g_mapped.erase(key);
}

DWORD fs_KeptAttributes(const FileKey& key)
{
  auto it = g_kept.find(key);
  return it == g_kept.end() ? 0 : it->second;
}

void fs_SetKeptAttributes(const FileKey& key, DWORD attributes)
{
  // Bits outside kKeptAttributes are dropped here, so callers may pass a whole flags word. A
  // result of zero removes the entry instead of storing it.
  attributes &= kKeptAttributes;
  if (attributes == 0) {
    g_kept.erase(key);
  } else {
    g_kept[key] = attributes;
  }
}

// Joins the kept attributes with those read from the mode. Read-only comes from the owner's write
// bit: a regular file with mode 0400 and nothing kept reports FILE_ATTRIBUTE_READONLY, one with
// 0600 reports FILE_ATTRIBUTE_NORMAL, which is given only when no other bit is set.
DWORD fs_AttributesOf(const struct stat& st)
{
  DWORD attributes = 0;
  {
    std::lock_guard<std::mutex> guard(g_openLock);
    attributes = fs_KeptAttributes(fs_KeyOf(st));
  }
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  if (S_ISLNK(st.st_mode)) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    attributes |= FILE_ATTRIBUTE_DEVICE;
  }
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// EIO maps to a write fault whatever the operation was; ReadFile therefore chooses its own codes
// and does not call this.
DWORD fs_ErrorFromErrno(int error)
{
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return kErrorNotSameDevice;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_ACCESS_DENIED;  // EACCES, EPERM, EISDIR, EROFS, ELOOP (a link met at open)
  }
}

FILETIME fs_FileTimeFromTimespec(const struct timespec& t)
{
  // One second after the Unix epoch gives 10000000 + 116444736000000000 = 116444736010000000
  // ticks. A time before 1601 would be negative and becomes 0 on the next line.
  const std::int64_t ticks =
      static_cast<std::int64_t>(t.tv_sec) * kTicksPerSecond + t.tv_nsec / kNanosPerTick + kEpochTicks;
  const auto u = static_cast<std::uint64_t>(std::max<std::int64_t>(ticks, 0));
  return FILETIME{static_cast<DWORD>(u & 0xFFFFFFFFu), static_cast<DWORD>(u >> 32)};
}

struct timespec fs_TimespecFromFileTime(const FILETIME& t)
{
  const std::uint64_t u = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  // Ticks above INT64_MAX cannot come from a real date; clamp rather than wrap.
  const std::int64_t ticks = static_cast<std::int64_t>(std::min<std::uint64_t>(u, INT64_MAX)) - kEpochTicks;
  std::int64_t seconds = ticks / kTicksPerSecond;
  std::int64_t rest = ticks % kTicksPerSecond;
  // Division rounds toward zero, but tv_nsec may not be negative. One tick before the Unix epoch
  // is -1: seconds 0 and rest -1 become seconds -1 and rest 9999999, thus 999999900 ns.
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>(rest * kNanosPerTick);
  return ts;
}

// The access and write times come from st, but the birth time is asked by name. A caller whose st
// came from a descriptor must check that the name still holds the same file, as GetFileTime does.
// An empty host skips the question.
void fs_TimesOf(const std::string& host, const struct stat& st, FILETIME& creation, FILETIME& access, FILETIME& write)
{
  access = fs_FileTimeFromTimespec(st.st_atim);
  write = fs_FileTimeFromTimespec(st.st_mtim);
  struct statx sx {};
  // statx can succeed without supplying a birth time, so the returned mask is tested as well.
  if (!host.empty() && ::statx(AT_FDCWD, host.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 &&
      (sx.stx_mask & STATX_BTIME) != 0) {
    struct timespec b {};
    b.tv_sec = static_cast<time_t>(sx.stx_btime.tv_sec);
    b.tv_nsec = static_cast<long>(sx.stx_btime.tv_nsec);
    creation = fs_FileTimeFromTimespec(b);
  } else {
    // Without a birth time the earlier of change and write time is the best guess.
    creation = fs_FileTimeFromTimespec(st.st_ctim.tv_sec < st.st_mtim.tv_sec ? st.st_ctim : st.st_mtim);
  }
}

bool fs_WideFromAnsi(LPCSTR text, std::u16string& out)
{
  if (text == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // A length of -1 makes the count include the terminator, which the final resize removes: "abc"
  // gives 4 and leaves 3 characters. An empty string gives 1 and leaves out empty, with success.
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return false;
  out.assign(static_cast<size_t>(n), u'\0');
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n) != n) return false;
  out.resize(static_cast<size_t>(n - 1));
  return true;
}

// ---- Opening ----------------------------------------------------------------------------------------------

HANDLE fs_Open(LPCWSTR name, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
  auto fail = [](DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  };
  // The disposition test relies on the five values being consecutive, from CREATE_NEW to
  // TRUNCATE_EXISTING.
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING || (share & ~kShareAll) != 0 ||
      (access & ~kMaxAccessBits) != 0) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  const DWORD bits = AccessBits(access, flags);
  if (disposition == TRUNCATE_EXISTING && (bits & kAccessWrite) == 0) return fail(ERROR_INVALID_PARAMETER);
  // The caller's own access is tested for delete here because AccessBits has already set
  // kAccessDelete on account of this very flag.
  if ((flags & FILE_FLAG_DELETE_ON_CLOSE) != 0 && (bits & kAccessWrite) == 0 && (access & DELETE) == 0 &&
      (access & GENERIC_ALL) == 0) {
    // Windows asks for delete access with this flag; a handle opened only to read may not take the file away.
    return fail(ERROR_INVALID_PARAMETER);
  }

  // The object is made before the lock is taken: on a failure it goes after the lock is released, as its
  // destructor takes the lock itself.
  auto object = std::make_shared<FileObject>();
  object->access = bits;
  object->share = share;
  object->deleteOnClose = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;

  // Resolving under the lock keeps what was found true until the open is registered.
  auto guard = fs_LockOpenFiles();
  ResolvedPath r;
  if (DWORD err = pm_Resolve(name, r); err != ERROR_SUCCESS) return fail(err);
  if (r.isRoot) return fail(ERROR_ACCESS_DENIED);
  const bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  bool existed = r.exists;
  int fd = -1;
  if (existed) {
    // Directories, links and devices stop here, so each file handle made by this function refers
    // to a regular file.
    if (!S_ISREG(r.st.st_mode)) return fail(ERROR_ACCESS_DENIED);
    if (disposition == CREATE_NEW) return fail(ERROR_FILE_EXISTS);
    const bool readOnly = (r.st.st_mode & S_IWUSR) == 0;
    // A read-only file can still be opened for reading, but not for writing or deletion, nor
    // emptied by CREATE_ALWAYS with read access.
    if (readOnly && ((bits & (kAccessWrite | kAccessDelete)) != 0 || truncate)) return fail(ERROR_ACCESS_DENIED);
    const FileKey key = fs_KeyOf(r.st);
    // These checks come before the open and the truncation, so a refused call leaves the contents
    // untouched.
    if (fs_SharingConflicts(key, bits, share)) return fail(ERROR_SHARING_VIOLATION);
    if (truncate && fs_IsMapped(key)) return fail(kErrorUserMappedFile);
    // Truncation needs a writable descriptor even if the caller did not ask to write. The
    // descriptor may thus allow more than the handle, and ReadFile and WriteFile go by the access
    // bits in the object.
    const int mode = ((bits & kAccessWrite) != 0 || truncate) ? O_RDWR : O_RDONLY;
    fd = ::open(r.host.c_str(), mode | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(fs_ErrorFromErrno(errno));
    if (truncate && ::ftruncate(fd, 0) != 0) {
      // close may overwrite errno, so it is saved first.
      const int e = errno;
      ::close(fd);
      return fail(fs_ErrorFromErrno(e));
    }
  } else {
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
      return fail(r.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    }
    if (!r.parentExists) return fail(ERROR_PATH_NOT_FOUND);
    // Files under the root are the user's own, as a profile's files are on Windows: the umask may not open them
    // to others.
    const mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) != 0 ? 0400 : 0600;
    // O_EXCL makes the open fail with ERROR_FILE_EXISTS if another process creates the name after
    // it was resolved. O_RDWR works even with mode 0400, since the mode restricts later opens and
    // not the one that creates the file.
    fd = ::open(r.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return fail(fs_ErrorFromErrno(errno));
  }
  struct stat st {};
  // The identity is taken from the descriptor, so the table records the file really opened,
  // whatever the name refers to by now.
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return fail(fs_ErrorFromErrno(e));
  }
  object->fd = fd;
  object->host = r.host;
  object->key = fs_KeyOf(st);
  // A new or emptied file takes the attributes of this call; a file merely opened keeps those it
  // had.
  if (!existed || truncate) fs_SetKeptAttributes(object->key, flags & kKeptAttributes);
  // Must happen under the same hold of the lock as the sharing check, or two conflicting opens
  // could both pass it.
  g_open[object->key].push_back(object.get());
  // Released before the object is handed on: were it destroyed in there, its destructor would need
  // this lock.
  guard.unlock();

  HANDLE handle = hdl_Add(std::move(object));
  const bool alreadyThere = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  // The last error is set on success too: OPEN_ALWAYS on an existing file returns a valid handle
  // together with ERROR_ALREADY_EXISTS.
  SetLastError(alreadyThere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

WINBASEAPI HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES /*security*/,
                              DWORD disposition, DWORD flagsAndAttributes, HANDLE /*templateFile*/)
{
  return fs_Open(name, access, shareMode, disposition, flagsAndAttributes);
}

WINBASEAPI HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile)
{
  std::u16string wide;
  if (!fs_WideFromAnsi(name, wide)) return INVALID_HANDLE_VALUE;
  return CreateFileW(wide.c_str(), access, shareMode, security, disposition, flagsAndAttributes, templateFile);
}

// ---- Reading and writing ----------------------------------------------------------------------------------

WINBASEAPI BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
  // Cleared before anything can fail, so the caller reads 0 after a failed call.
  if (bytesRead != nullptr) *bytesRead = 0;
  auto f = GetFile(file);
  if (!f) return FALSE;
  if (bytesRead == nullptr && overlapped == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if ((f->access & kAccessRead) == 0) return Fail(ERROR_ACCESS_DENIED);
  if (buffer == nullptr && bytesToRead != 0) return Fail(ERROR_INVALID_PARAMETER);

  // Held through the whole transfer, so two threads reading through one handle get successive
  // ranges and not the same one.
  std::lock_guard<std::mutex> guard(f->lock);
  std::uint64_t offset = f->position;
  if (overlapped != nullptr) offset = (static_cast<std::uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset;
  // Keeps offset + done within the signed range of a 64-bit off_t throughout the loop.
  if (offset > static_cast<std::uint64_t>(INT64_MAX) - bytesToRead) return Fail(ERROR_INVALID_PARAMETER);
  size_t done = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  // pread may return fewer bytes than asked; the loop goes on until the request is filled or the
  // end is reached.
  while (done < bytesToRead) {
    const size_t chunk = std::min<size_t>(bytesToRead - done, kMaxChunk);
    const ssize_t n = ::pread(f->fd, out + done, chunk, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // The position has not been moved yet, so a failed read leaves it where it was even if
      // earlier chunks arrived.
      return Fail(errno == EISDIR ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  // The pointer also moves after a read at an explicit offset, to the end of what was read.
  f->position = offset + done;
  if (overlapped != nullptr) {
    overlapped->Internal = 0;
    overlapped->InternalHigh = done;
    // A read at an explicit offset past the end reports the end, as on Windows.
    if (done == 0 && bytesToRead != 0) return Fail(ERROR_HANDLE_EOF);
  }
  // Without an OVERLAPPED the end of the file is not an error: the call succeeds with a count of
  // 0.
  if (bytesRead != nullptr) *bytesRead = static_cast<DWORD>(done);
  return TRUE;
}

WINBASEAPI BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                          LPOVERLAPPED overlapped)
{
  if (bytesWritten != nullptr) *bytesWritten = 0;
  auto f = GetFile(file);
  if (!f) return FALSE;
  if (bytesWritten == nullptr && overlapped == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if ((f->access & kAccessWrite) == 0) return Fail(ERROR_ACCESS_DENIED);
  if (buffer == nullptr && bytesToWrite != 0) return Fail(ERROR_INVALID_PARAMETER);

  // A full disk is noted with the file as a store fault would be: whoever fails with it far from this call (a
  // job whose work file could not grow) can still say which file met it.
  const fault::Hit hit = fault::TakeFileStep(fault::Step::kData, f->host);
  // This check comes before the lock and before any byte is written, so a failure here leaves the
  // file and the pointer as they were.
  if (hit.kind == PLAT_WRITE_FAULT_FAIL) {
    if (hit.value == ERROR_DISK_FULL) regstore::NoteFileFault(f->host, static_cast<LONG>(ERROR_DISK_FULL));
    return Fail(hit.value);
  }
  // From here on the shortened count is the request, and the total reported to the caller is
  // measured against it.
  bytesToWrite = static_cast<DWORD>(fault::DataLimit(hit, bytesToWrite));

  std::lock_guard<std::mutex> guard(f->lock);
  std::uint64_t offset = f->position;
  if (overlapped != nullptr) offset = (static_cast<std::uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset;
  if (offset > static_cast<std::uint64_t>(INT64_MAX) - bytesToWrite) return Fail(ERROR_INVALID_PARAMETER);
  size_t done = 0;
  const auto* in = static_cast<const unsigned char*>(buffer);
  while (done < bytesToWrite) {
    const size_t chunk = std::min<size_t>(bytesToWrite - done, kMaxChunk);
    const ssize_t n = ::pwrite(f->fd, in + done, chunk, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      const DWORD err = (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
      // Unlike ReadFile, a failed write keeps its progress. If 0x60000000 bytes are asked and the
      // disk fills after the first chunk of 0x40000000, the pointer moves by 0x40000000 and that
      // count is reported with the failure.
      f->position = offset + done;
      if (bytesWritten != nullptr) *bytesWritten = static_cast<DWORD>(done);
      if (err == ERROR_DISK_FULL) regstore::NoteFileFault(f->host, static_cast<LONG>(err));
      return Fail(err);
    }
    done += static_cast<size_t>(n);
  }
  f->position = offset + done;
  if (overlapped != nullptr) {
    overlapped->Internal = 0;
    overlapped->InternalHigh = done;
  }
  if (bytesWritten != nullptr) *bytesWritten = static_cast<DWORD>(done);
  fault::AfterData(hit);
  return TRUE;
}

// ---- Pointer, size, flush, type ---------------------------------------------------------------------------

WINBASEAPI DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method)
{
  auto f = GetFile(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  // Without a high part the distance is a signed 32-bit value, so -1 steps back one byte.
  std::int64_t move = distance;
  if (distanceHigh != nullptr) {
    // The low half must go in unsigned, or its sign would overwrite the high half. High 0 with low
    // 0x80000000 means 2 GiB forward; high -1 with low -10 means 10 bytes back.
    move = static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                     static_cast<DWORD>(distance));
  }
  std::lock_guard<std::mutex> guard(f->lock);
  std::uint64_t target = 0;
  DWORD err = MovePointer(*f, move, method, target);
  // Without the high part the answer must fit in 32 bits and differ from the failure value.
  if (err == ERROR_SUCCESS && distanceHigh == nullptr && target >= INVALID_SET_FILE_POINTER) {
    err = ERROR_INVALID_PARAMETER;
  }
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return INVALID_SET_FILE_POINTER;
  }
  f->position = target;
  if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(target >> 32);
  // With a high part the low half of a valid position may equal INVALID_SET_FILE_POINTER; the
  // caller tells the two apart by the last error, so it has to be cleared.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(target & 0xFFFFFFFFu);
}

WINBASEAPI BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPointer, DWORD method)
{
  auto f = GetFile(file);
  if (!f) return FALSE;
  std::lock_guard<std::mutex> guard(f->lock);
  std::uint64_t target = 0;
  // On failure neither the pointer nor newPointer changes.
  if (DWORD err = MovePointer(*f, distance.QuadPart, method, target); err != ERROR_SUCCESS) return Fail(err);
  f->position = target;
  if (newPointer != nullptr) newPointer->QuadPart = static_cast<LONGLONG>(target);
  return TRUE;
}

WINBASEAPI BOOL SetEndOfFile(HANDLE file)
{
  auto f = GetFile(file);
  if (!f) return FALSE;
  if ((f->access & kAccessWrite) == 0) return Fail(ERROR_ACCESS_DENIED);
  std::lock_guard<std::mutex> guard(f->lock);
  {
    // A view beyond the new end would fault on its next read. Only a mapped file needs its size asked.
    auto open = fs_LockOpenFiles();
    if (fs_IsMapped(f->key)) {
      std::uint64_t size = 0;
      if (!FileSize(f->fd, size)) return Fail(fs_ErrorFromErrno(errno));
      // Only shrinking is refused; a mapped file may keep its size or grow.
      if (f->position < size) return Fail(kErrorUserMappedFile);
    }
  }
  // A pointer past the end extends the file, and the added range reads as zeros.
  if (::ftruncate(f->fd, static_cast<off_t>(f->position)) != 0) {
    return Fail(errno == EFBIG || errno == ENOSPC ? ERROR_DISK_FULL : fs_ErrorFromErrno(errno));
  }
  return TRUE;
}

WINBASEAPI DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh)
{
  auto f = GetFile(file);
  if (!f) return INVALID_FILE_SIZE;
  std::uint64_t size = 0;
  if (!FileSize(f->fd, size)) {
    SetLastError(fs_ErrorFromErrno(errno));
    return INVALID_FILE_SIZE;
  }
  if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
  // A size whose low half equals INVALID_FILE_SIZE is valid, and only the cleared last error shows
  // it.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

WINBASEAPI BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size)
{
  auto f = GetFile(file);
  if (!f) return FALSE;
  if (size == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::uint64_t n = 0;
  if (!FileSize(f->fd, n)) return Fail(fs_ErrorFromErrno(errno));
  size->QuadPart = static_cast<LONGLONG>(n);
  return TRUE;
}

WINBASEAPI BOOL FlushFileBuffers(HANDLE file)
{
  auto f = GetFile(file);
  if (!f) return FALSE;
  if ((f->access & kAccessWrite) == 0) return Fail(ERROR_ACCESS_DENIED);
  // A flush that fails lost the file's bytes as a failed write does: it is noted with the file in the same way.
  if (const fault::Hit hit = fault::TakeFileStep(fault::Step::kFlush, f->host); hit.kind == PLAT_WRITE_FAULT_FAIL) {
    if (hit.value == ERROR_DISK_FULL || hit.value == ERROR_WRITE_FAULT) {
      regstore::NoteFileFault(f->host, static_cast<LONG>(hit.value));
    }
    return Fail(hit.value);
  }
  if (::fsync(f->fd) != 0) {
    // Errors other than lack of space are reported as a write fault, because what matters to the
    // caller is that the data may not have reached the disk.
    const DWORD err = errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
    regstore::NoteFileFault(f->host, static_cast<LONG>(err));
    return Fail(err);
  }
  return TRUE;
}

// A file handle is enough for the answer, as fs_Open admits nothing but regular files.
WINBASEAPI DWORD GetFileType(HANDLE file)
{
  if (!GetFile(file)) return FILE_TYPE_UNKNOWN;
  SetLastError(ERROR_SUCCESS);
  return FILE_TYPE_DISK;
}

// ---- Times ------------------------------------------------------------------------------------------------

WINBASEAPI BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite)
{
  auto f = GetFile(file);
  if (!f) return FALSE;
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) return Fail(fs_ErrorFromErrno(errno));
  FILETIME c{}, a{}, w{};
  fs_TimesOf(f->host, st, c, a, w);
  // The birth time read by name belongs to this file only while the name still holds it.
  struct stat byName {};
  // If the name is gone or now holds another file, the creation time falls back to the same
  // estimate that fs_TimesOf uses without a birth time.
  if (::lstat(f->host.c_str(), &byName) != 0 || !(fs_KeyOf(byName) == f->key)) {
    c = fs_FileTimeFromTimespec(st.st_ctim.tv_sec < st.st_mtim.tv_sec ? st.st_ctim : st.st_mtim);
  }
  if (creation != nullptr) *creation = c;
  if (lastAccess != nullptr) *lastAccess = a;
  if (lastWrite != nullptr) *lastWrite = w;
  return TRUE;
}

// The creation time is accepted but not applied, as futimens sets only the access and write times.
WINBASEAPI BOOL SetFileTime(HANDLE file, const FILETIME* /*creation*/, const FILETIME* lastAccess,
                            const FILETIME* lastWrite)
{
  auto f = GetFile(file);
  if (!f) return FALSE;
  if ((f->access & kAccessWrite) == 0) return Fail(ERROR_ACCESS_DENIED);
  // A null pointer, or a time of all zeros or all ones, leaves that time as it is.
  auto pick = [](const FILETIME* t) {
    struct timespec ts {};
    const bool keep = t == nullptr || (t->dwLowDateTime == 0 && t->dwHighDateTime == 0) ||
                      (t->dwLowDateTime == 0xFFFFFFFFu && t->dwHighDateTime == 0xFFFFFFFFu);
    if (keep) {
      ts.tv_nsec = UTIME_OMIT;
    } else {
      ts = fs_TimespecFromFileTime(*t);
    }
    return ts;
  };
  // futimens expects the access time first and the write time second.
  const struct timespec times[2] = {pick(lastAccess), pick(lastWrite)};
  if (::futimens(f->fd, times) != 0) return Fail(fs_ErrorFromErrno(errno));
  return TRUE;
}
