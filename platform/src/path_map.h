// Internal interface of the path mapping: Windows paths to host paths under the root or a mount.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "win/types.h"

// The file units are built with 64-bit offsets (_FILE_OFFSET_BITS=64 first in each); a unit without it would
// see other layouts of the records below.
static_assert(sizeof(off_t) == 8 && sizeof(ino_t) == 8, "define _FILE_OFFSET_BITS=64 before any include");

// A Windows path resolved to its host path. Only `host` and the flags are meaningful after a failure.
struct ResolvedPath {
  std::string host;            // host path of the whole Windows path
  std::string parentHost;      // host path of the folder that holds the last component
  std::u16string windows;      // the absolute Windows path, normalised ("C:\A\b.txt")
  std::u16string lastName;     // last component as given (empty for a drive root)
  bool exists = false;         // the last component exists (as an entry that is not a link)
  bool parentExists = false;   // every folder above the last component exists
  bool isRoot = false;         // the path names a drive root or a mount's folder
  struct stat st {};           // lstat of the last component when it exists
};

// Resolves an absolute or relative Windows path (relative ones against the current folder). Answers
// ERROR_SUCCESS or the error to report: ERROR_INVALID_PARAMETER (null), ERROR_BAD_PATHNAME (UNC and device
// paths, ".." above a drive or mount), ERROR_INVALID_NAME (a forbidden character, an empty name),
// ERROR_ACCESS_DENIED (a symbolic link on the way or at the end), ERROR_FILENAME_EXCED_RANGE.
[[nodiscard]] DWORD pm_Resolve(LPCWSTR windowsPath, ResolvedPath& out);

// Absolute Windows path of a path, lexically: "." and ".." resolved (".." above a drive root stays at the
// root), separators made '\', a trailing separator kept. ERROR_SUCCESS, ERROR_INVALID_NAME (empty) or
// ERROR_BAD_PATHNAME (UNC and device paths, which the layer has no place for).
[[nodiscard]] DWORD pm_FullPath(std::u16string_view path, std::u16string& out);

// The process's current folder and its setter (the caller checks that the folder exists).
std::u16string pm_GetCurrentDirectory();
void pm_SetCurrentDirectory(const std::u16string& fullPath);

// UTF-16 <-> UTF-8 for host names; FALSE for an unpaired surrogate or malformed UTF-8.
[[nodiscard]] bool pm_ToUtf8(std::u16string_view text, std::string& out);
[[nodiscard]] bool pm_ToUtf16(std::string_view text, std::u16string& out);

// Case folding used for every name comparison of the layer (paths, INI sections and keys).
char16_t pm_Upper(char16_t c);
bool pm_EqualNoCase(std::u16string_view a, std::u16string_view b);
// Compares two names case-insensitively, for ordering listings: <0, 0, >0.
int pm_CompareNoCase(std::u16string_view a, std::u16string_view b);

// Copies a text into a caller's buffer with the size protocol of the folder queries: when the capacity is too
// small answers the size needed with the terminator (and writes nothing), else the length without it.
DWORD pm_CopyOut(std::u16string_view text, LPWSTR buffer, DWORD capacity);

// Is the host path the host folder of a mount or of a drive (never removed, never moved)?
bool pm_IsProtectedHostFolder(const std::string& host);
