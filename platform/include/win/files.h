// Files, folders, temporary files and read-only file mapping, on Windows paths mapped under the layer's root.
//
// Every path is a Windows path ("C:\Windows\Temp\x.tmp"; forward slashes are accepted) and resolves through
// plat_MapPath (win/layer.h): names match case-insensitively, "." and ".." are lexical, UNC and device paths
// are refused, and a symbolic link met on the way answers ERROR_ACCESS_DENIED (links are never followed).
#pragma once

#include <cstddef>

#include "win/handles.h"
#include "win/records.h"
#include "win/types.h"

// Access rights.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD GENERIC_EXECUTE = 0x20000000u;
constexpr DWORD GENERIC_ALL = 0x10000000u;
constexpr DWORD DELETE = 0x00010000u;

// Share modes.
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

// Creation dispositions.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

// Attributes and flags.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
// Not a plain file or folder of the disk: a character or block device, a pipe or a socket.
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x00000040;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
// Opens a symbolic link itself instead of its target. The layer never follows links, so with this flag a
// final link component is refused with ERROR_ACCESS_DENIED rather than opened; without it, the same.
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// File pointer.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// MoveFileExW flags.
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;

// File mapping.
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_COPY = 0x0001;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;

// GetFileType answers.
constexpr DWORD FILE_TYPE_UNKNOWN = 0x0000;
constexpr DWORD FILE_TYPE_DISK = 0x0001;

#ifndef MIREL_LARGE_INTEGER_DEFINED
#define MIREL_LARGE_INTEGER_DEFINED
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;
static_assert(sizeof(LARGE_INTEGER) == 8);
#endif

#ifndef MIREL_SECURITY_ATTRIBUTES_DEFINED
#define MIREL_SECURITY_ATTRIBUTES_DEFINED
struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
#endif

// Position of an explicit-offset read or write; the layer's handles are synchronous, the event is ignored.
struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

// What FindFirstFileW / FindNextFileW fill in, 592 bytes as on Windows.
struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using PWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
static_assert(sizeof(WIN32_FIND_DATAW) == 592);
static_assert(offsetof(WIN32_FIND_DATAW, ftLastWriteTime) == 20 && offsetof(WIN32_FIND_DATAW, nFileSizeHigh) == 28);
static_assert(offsetof(WIN32_FIND_DATAW, cFileName) == 44 && offsetof(WIN32_FIND_DATAW, cAlternateFileName) == 564);

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0, GetFileExMaxInfoLevel = 1 };
struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};
using LPWIN32_FILE_ATTRIBUTE_DATA = WIN32_FILE_ATTRIBUTE_DATA*;
static_assert(sizeof(WIN32_FILE_ATTRIBUTE_DATA) == 36 && offsetof(WIN32_FILE_ATTRIBUTE_DATA, nFileSizeLow) == 32);

// Opening. INVALID_HANDLE_VALUE with the last error on failure: ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_FILE_EXISTS (CREATE_NEW), ERROR_ACCESS_DENIED (a folder, a read-only file opened for writing, a link),
// ERROR_SHARING_VIOLATION (an open handle of the process does not share what is asked, or asks what this
// open does not share). CREATE_ALWAYS and OPEN_ALWAYS set ERROR_ALREADY_EXISTS on success when the file
// existed, else ERROR_SUCCESS. FILE_FLAG_DELETE_ON_CLOSE deletes the file when its last handle closes.
WINBASEAPI HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
// The ANSI form: the name is converted from the ANSI code page.
WINBASEAPI HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);

// Reading and writing at the file pointer (or at the OVERLAPPED offset, which leaves the pointer after the
// data). A read at the end succeeds with 0 bytes. The count out-parameter is set to 0 first.
WINBASEAPI BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
WINBASEAPI BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                          LPOVERLAPPED overlapped);
// Moves the pointer. Without distanceHigh the distance is a signed 32-bit value and a result past 4 GiB fails;
// failure answers INVALID_SET_FILE_POINTER with the last error set (ERROR_NEGATIVE_SEEK before the start),
// a success that happens to equal it sets ERROR_SUCCESS.
WINBASEAPI DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
WINBASEAPI BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPointer, DWORD method);
// Cuts or extends the file at the pointer.
WINBASEAPI BOOL SetEndOfFile(HANDLE file);
WINBASEAPI DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
WINBASEAPI BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
WINBASEAPI BOOL FlushFileBuffers(HANDLE file);

// Write faults for tests. Each step of writing a plain file counts once: a WriteFile call, a FlushFileBuffers
// call, a MoveFileExW call, and in the layer's own store files the data write, the flush of the new file, its
// rename into place and the flush of its folder. After `skipSteps` good steps the next one meets the fault:
//   PLAT_WRITE_FAULT_FAIL: the step does nothing and fails with last error `value`;
//   PLAT_WRITE_FAULT_SHORT: a data write writes at most `value` bytes and answers success with that count
//                           (other steps go through);
//   PLAT_WRITE_FAULT_KILL: a data write writes at most `value` bytes, then the process is killed (SIGKILL);
//                          at any other step the process is killed before the step.
// The fault fires once; PLAT_WRITE_FAULT_NONE clears a pending one.
constexpr DWORD PLAT_WRITE_FAULT_NONE = 0;
constexpr DWORD PLAT_WRITE_FAULT_FAIL = 1;
constexpr DWORD PLAT_WRITE_FAULT_SHORT = 2;
constexpr DWORD PLAT_WRITE_FAULT_KILL = 3;
WINBASEAPI void plat_InjectFileWriteFault(DWORD kind, DWORD skipSteps, DWORD value);
// The same, counting only the steps on files whose host path holds `pathPart` (a name's prefix, "spooler.hive"):
// the fault meets the write of that file whatever else the run writes before it.
WINBASEAPI void plat_InjectFileWriteFaultOn(const char* pathPart, DWORD kind, DWORD skipSteps, DWORD value);
// Open faults for tests: after `skipOpens` good opens of a store's lock file (a registry or spooler hive's, for
// reading or writing), the next one fails as the host's open fails with `hostError` (an errno value: EMFILE,
// EIO, EACCES, ENOSPC ...), once; 0 clears a pending one.
WINBASEAPI void plat_InjectStoreLockFault(DWORD skipOpens, int hostError);
WINBASEAPI DWORD GetFileType(HANDLE file);
// Times as FILETIME (100 ns since 1601, UTC). Null pointers are skipped; SetFileTime changes access and last
// write times (creation time is kept as the host has none to set).
WINBASEAPI BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
WINBASEAPI BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                            const FILETIME* lastWrite);

// Whole files. DeleteFileW answers ERROR_ACCESS_DENIED for a folder or a read-only file and
// ERROR_SHARING_VIOLATION when an open handle does not share delete.
WINBASEAPI BOOL DeleteFileW(LPCWSTR name);
WINBASEAPI BOOL DeleteFileA(LPCSTR name);
// Moves a file or folder; an existing target answers ERROR_ALREADY_EXISTS unless MOVEFILE_REPLACE_EXISTING
// (files only; a target open in the process answers ERROR_SHARING_VIOLATION). A file goes across host file
// systems (a mount and the root) only with MOVEFILE_COPY_ALLOWED, which MoveFileW implies. A name that
// differs only in case renames the entry to the new case.
WINBASEAPI BOOL MoveFileW(LPCWSTR existing, LPCWSTR target);
WINBASEAPI BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
// Copies a file with its attributes; with failIfExists an existing target answers ERROR_FILE_EXISTS.
WINBASEAPI BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);

// Folders. CreateDirectoryW answers ERROR_ALREADY_EXISTS for an existing name and ERROR_PATH_NOT_FOUND when the
// parent is missing; RemoveDirectoryW answers ERROR_DIR_NOT_EMPTY for a folder with entries.
WINBASEAPI BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security);
WINBASEAPI BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security);
WINBASEAPI BOOL RemoveDirectoryW(LPCWSTR name);

// Attributes: INVALID_FILE_ATTRIBUTES with the last error when the name does not exist. A file with no other
// attribute answers FILE_ATTRIBUTE_NORMAL. READONLY is the host's missing write permission; the other
// settable attributes (HIDDEN, SYSTEM, ARCHIVE, TEMPORARY) are kept by the layer per path while it runs.
WINBASEAPI DWORD GetFileAttributesW(LPCWSTR name);
WINBASEAPI DWORD GetFileAttributesA(LPCSTR name);
WINBASEAPI BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID information);
WINBASEAPI BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes);

// Enumeration. The pattern's last component may hold '*' and '?' (matched case-insensitively); "." and ".."
// are listed for a folder that is not a drive root, as on Windows. FindFirstFileW answers
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when nothing matches; FindNextFileW answers FALSE with
// ERROR_NO_MORE_FILES at the end.
WINBASEAPI HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
WINBASEAPI BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
WINBASEAPI BOOL FindClose(HANDLE find);

// Folders of the machine. Size protocol: when the capacity (characters) is too small the answer is the size
// needed including the terminator and nothing is written; else the length written without it.
// "C:\Windows", "C:\Windows\System32", "C:\Windows\Temp\" (with its trailing backslash; created when missing).
WINBASEAPI UINT GetWindowsDirectoryW(LPWSTR buffer, UINT capacity);
WINBASEAPI UINT GetSystemDirectoryW(LPWSTR buffer, UINT capacity);
WINBASEAPI DWORD GetTempPathW(DWORD capacity, LPWSTR buffer);
// The process's current folder, "C:\Windows\System32" until set (the folder must exist).
WINBASEAPI DWORD GetCurrentDirectoryW(DWORD capacity, LPWSTR buffer);
WINBASEAPI BOOL SetCurrentDirectoryW(LPCWSTR path);
// Makes a path absolute against the current folder and resolves "." and ".." lexically. Same size protocol;
// filePart (optional) points at the last component in the buffer, or null when the path ends in a separator.
// UNC and device paths answer 0 with ERROR_BAD_PATHNAME.
WINBASEAPI DWORD GetFullPathNameW(LPCWSTR name, DWORD capacity, LPWSTR buffer, LPWSTR* filePart);

// Temporary file names: "<folder>\<up to 3 prefix characters><hex number>.TMP". With unique 0 the layer picks
// a number not in use, creates the empty file and answers the number; with a nonzero unique it only forms the
// name and answers that number. 0 with the last error on failure: ERROR_PATH_NOT_FOUND for a missing folder,
// ERROR_FILENAME_EXCED_RANGE when the name would not fit in MAX_PATH characters (the buffer must hold that
// many), ERROR_FILE_EXISTS when every number is taken.
WINBASEAPI UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR tempFileName);

// Read-only mapping of a whole file. CreateFileMappingW takes a file handle opened with GENERIC_READ,
// PAGE_READONLY and a maximum size of 0 (the file's size; an empty file answers null with
// ERROR_FILE_INVALID). MapViewOfFile maps it with FILE_MAP_READ from an offset (0 or a page multiple) for a
// count of bytes (0 = to the end). Writes through a view fault, as on Windows. A mapping keeps the file open.
WINBASEAPI HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD maximumSizeHigh,
                                     DWORD maximumSizeLow, LPCWSTR name);
WINBASEAPI LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                                SIZE_T bytesToMap);
WINBASEAPI BOOL UnmapViewOfFile(LPCVOID baseAddress);
