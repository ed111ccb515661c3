// Internal interface shared by the file units: file objects, the process's open-file table, attributes, times.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "handles.h"
#include "path_map.h"
#include "win/files.h"
#include "win/types.h"

// The file units are built with 64-bit offsets (_FILE_OFFSET_BITS=64 first in each); a unit without it would
// see other layouts of the records below.
static_assert(sizeof(off_t) == 8 && sizeof(ino_t) == 8, "define _FILE_OFFSET_BITS=64 before any include");

// Windows error codes the file units answer that the base header does not list.
constexpr DWORD kErrorNotSameDevice = 17;
constexpr DWORD kErrorDirectory = 267;
constexpr DWORD kErrorUserMappedFile = 1224;

// The access a handle holds, as far as sharing goes.
constexpr DWORD kAccessRead = 1;
constexpr DWORD kAccessWrite = 2;
constexpr DWORD kAccessDelete = 4;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Attributes the layer keeps itself (READONLY is the host's write permission, DIRECTORY the host's type).
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY;

struct FileKey {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator<(const FileKey& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
  bool operator==(const FileKey& o) const { return dev == o.dev && ino == o.ino; }
};

inline FileKey fs_KeyOf(const struct stat& st)
{
  return FileKey{st.st_dev, st.st_ino};
}

// An open file. Each handle has its own file pointer, as each CreateFileW call has on Windows.
struct FileObject : KernelObject {
  FileObject() : KernelObject(kHandleKindFile) {}
  ~FileObject() override;

  int fd = -1;
  std::string host;
  FileKey key;
  DWORD access = 0;  // kAccess* bits
  DWORD share = 0;   // FILE_SHARE_* bits
  bool deleteOnClose = false;
  std::mutex lock;   // guards the pointer
  std::uint64_t position = 0;
};

// The table of open files of the process, for sharing checks. The caller holds the lock from the check
// until the new handle is registered, so two opens cannot both pass.
std::unique_lock<std::mutex> fs_LockOpenFiles();
// Would an open with this access and share mode be refused by (or refuse) a handle already open?
bool fs_SharingConflicts(const FileKey& key, DWORD access, DWORD share);
// Is any handle open on the file? Does every open handle share delete?
bool fs_IsOpen(const FileKey& key);
bool fs_AllShareDelete(const FileKey& key);
// Views of the file mapped now (a mapped file cannot be cut).
bool fs_IsMapped(const FileKey& key);
void fs_AddMapped(const FileKey& key, int delta);

// Attributes the layer keeps per file (lock held).
DWORD fs_KeptAttributes(const FileKey& key);
void fs_SetKeptAttributes(const FileKey& key, DWORD attributes);
// The attributes of an entry as GetFileAttributesW answers them (takes the lock).
DWORD fs_AttributesOf(const struct stat& st);

// Windows error for an errno.
DWORD fs_ErrorFromErrno(int error);

// 100 ns ticks since 1601 and back.
FILETIME fs_FileTimeFromTimespec(const struct timespec& t);
struct timespec fs_TimespecFromFileTime(const FILETIME& t);
// Creation, access and write times of a host file (creation from the birth time where the host keeps one).
void fs_TimesOf(const std::string& host, const struct stat& st, FILETIME& creation, FILETIME& access, FILETIME& write);

// Opens a Windows path as CreateFileW does; the last error is set either way.
HANDLE fs_Open(LPCWSTR name, DWORD access, DWORD share, DWORD disposition, DWORD flagsAndAttributes);

// Wide text of an ANSI argument (code page of the process); FALSE with ERROR_INVALID_PARAMETER for null.
bool fs_WideFromAnsi(LPCSTR text, std::u16string& out);
