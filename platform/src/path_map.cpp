// Windows paths mapped to host paths: drives under the root, mounted host folders, the current folder.
// 64-bit file offsets and inode numbers on 32-bit hosts too: the file units share records holding them.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include "path_map.h"
#include "registry_store.h"
#include "utf8.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "win/error.h"
#include "win/layer.h"

namespace {

constexpr char16_t kSep = u'\\';
constexpr char16_t kAltSep = u'/';
// Longest Windows path the layer resolves (the long-path limit of Windows, in characters).
constexpr size_t kMaxWindowsPath = 32767;
constexpr std::u16string_view kDefaultCurrentDirectory = u"C:\\Windows\\System32";
// Characters Windows refuses in a file name, besides the control characters.
constexpr std::u16string_view kForbiddenNameChars = u"<>:\"|?*";

struct Mount {
  char16_t drive;                      // upper case
  std::vector<std::u16string> parts;   // components below the drive
  std::string host;                    // absolute, normalised host folder
};

std::mutex g_lock;
std::vector<Mount> g_mounts;
std::u16string g_currentDirectory{kDefaultCurrentDirectory};

struct ParsedPath {
  char16_t drive = 0;
  std::vector<std::u16string> parts;
  bool trailingSeparator = false;
};

bool IsLetter(char16_t c)
{
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsSep(char16_t c)
{
  return c == kSep || c == kAltSep;
}

bool SamePrefix(const std::vector<std::u16string>& parts, const Mount& m)
{
  if (parts.size() < m.parts.size()) return false;
  for (size_t i = 0; i < m.parts.size(); ++i) {
    if (!pm_EqualNoCase(parts[i], m.parts[i])) return false;
  }
  return true;
}

// Windows drops trailing dots and blanks from a name ("a.txt." is "a.txt"); doing the same keeps two
// spellings from naming two host files.
std::u16string TrimName(std::u16string_view name)
{
  size_t n = name.size();
  while (n > 0 && (name[n - 1] == u'.' || name[n - 1] == u' ')) --n;
  return std::u16string(name.substr(0, n));
}

// Splits a path into drive and components, relative ones joined to the current folder. In strict mode a
// ".." above a drive root or out of a mount's folder is refused and names are checked; else (the lexical
// full-path service) ".." stops at the root.
DWORD ParseWindowsPath(std::u16string_view path, bool strict, const std::u16string& current, ParsedPath& out)
{
  if (path.empty()) return strict ? ERROR_BAD_PATHNAME : ERROR_INVALID_NAME;
  if (path.size() > kMaxWindowsPath) return ERROR_FILENAME_EXCED_RANGE;
  if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) return ERROR_BAD_PATHNAME;  // UNC, \\?\, \\.\ .

  ParsedPath cur;
  {
    // The current folder is always stored absolute ("C:\..."), so this cannot recurse further.
    std::u16string_view c = current;
    cur.drive = pm_Upper(c[0]);
    size_t i = 2;
    while (i < c.size()) {
      while (i < c.size() && IsSep(c[i])) ++i;
      size_t j = i;
      while (j < c.size() && !IsSep(c[j])) ++j;
      if (j > i) cur.parts.emplace_back(c.substr(i, j - i));
      i = j;
    }
  }

  std::u16string_view rest;
  if (path.size() >= 2 && IsLetter(path[0]) && path[1] == u':') {
    out.drive = pm_Upper(path[0]);
    rest = path.substr(2);
    if (rest.empty() || !IsSep(rest[0])) {
      // "X:name" is relative to the current folder when X is its drive, else to X's root.
      if (out.drive == cur.drive) out.parts = cur.parts;
    }
  } else if (IsSep(path[0])) {
    out.drive = cur.drive;
    rest = path;
  } else {
    out.drive = cur.drive;
    out.parts = cur.parts;
    rest = path;
  }

  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSep(rest[i])) ++i;
    size_t j = i;
    while (j < rest.size() && !IsSep(rest[j])) ++j;
    if (j == i) break;
    std::u16string_view name = rest.substr(i, j - i);
    i = j;
    if (name == u".") continue;
    if (name == u"..") {
      if (out.parts.empty()) {
        if (strict) return ERROR_BAD_PATHNAME;
        continue;
      }
      if (strict) {
        for (const Mount& m : g_mounts) {
          if (m.drive == out.drive && m.parts.size() == out.parts.size() && SamePrefix(out.parts, m)) {
            return ERROR_BAD_PATHNAME;
          }
        }
      }
      out.parts.pop_back();
      continue;
    }
    if (strict) {
      std::u16string trimmed = TrimName(name);
      if (trimmed.empty()) return ERROR_INVALID_NAME;
      for (char16_t c : trimmed) {
        if (c < 0x20 || kForbiddenNameChars.find(c) != std::u16string_view::npos) return ERROR_INVALID_NAME;
      }
      out.parts.push_back(std::move(trimmed));
    } else {
      out.parts.emplace_back(name);
    }
  }
  out.trailingSeparator = !rest.empty() && IsSep(rest.back()) && !out.parts.empty();
  return ERROR_SUCCESS;
}

std::u16string JoinWindows(const ParsedPath& p)
{
  std::u16string s;
  s += p.drive;
  s += u':';
  if (p.parts.empty()) {
    s += kSep;
    return s;
  }
  for (const auto& part : p.parts) {
    s += kSep;
    s += part;
  }
  return s;
}

std::string NormaliseHost(const char* hostFolder)
{
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(hostFolder, ec);
  if (ec) return {};
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Finds the entry of a folder whose name matches case-insensitively: the exact name first, then the first
// match in byte order so that the choice does not depend on the order of the folder.
std::optional<std::string> FindEntry(const std::string& folder, const std::u16string& name, const std::string& utf8)
{
  struct stat st {};
  if (::lstat((folder + "/" + utf8).c_str(), &st) == 0) return utf8;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = ::readdir(dir)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    std::u16string wide;
    if (!pm_ToUtf16(entry, wide) || !pm_EqualNoCase(wide, name)) continue;
    if (!best || entry < *best) best = entry;
  }
  ::closedir(dir);
  return best;
}

// The host folder of a drive: <root>/<letter>, made on first use.
DWORD DriveFolder(char16_t drive, std::string& out)
{
  const char* root = plat_GetRoot();
  if (root == nullptr) return ERROR_PATH_NOT_FOUND;
  out = std::string(root) + "/" + static_cast<char>(drive - u'A' + 'a');
  struct stat st {};
  if (::lstat(out.c_str(), &st) != 0) {
    if (::mkdir(out.c_str(), 0700) != 0 && errno != EEXIST) return ERROR_PATH_NOT_FOUND;
    if (::lstat(out.c_str(), &st) != 0) return ERROR_PATH_NOT_FOUND;
  }
  if (S_ISLNK(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (!S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_SUCCESS;
}

bool IsBelow(const std::string& path, const std::string& folder, std::string& rest)
{
  if (path == folder) {
    rest.clear();
    return true;
  }
  if (folder == "/") {
    rest = path.substr(1);
    return true;
  }
  if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/') {
    rest = path.substr(folder.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

// ---- Exported controls ------------------------------------------------------------------------------------

WINBASEAPI BOOL plat_Mount(LPCWSTR windowsFolder, const char* hostFolder)
{
  if (windowsFolder == nullptr || hostFolder == nullptr || *hostFolder == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string host = NormaliseHost(hostFolder);
  struct stat st {};
  if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  ParsedPath p;
  std::u16string_view path(windowsFolder);
  // A mount is always given absolute; the current folder plays no part.
  if (path.size() < 3 || !IsLetter(path[0]) || path[1] != u':' || !IsSep(path[2])) {
    SetLastError(ERROR_BAD_PATHNAME);
    return FALSE;
  }
  if (DWORD err = ParseWindowsPath(path, true, g_currentDirectory, p); err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }
  if (p.parts.empty()) {
    SetLastError(ERROR_BAD_PATHNAME);  // a whole drive is the root's, not a mount's
    return FALSE;
  }
  g_mounts.erase(std::remove_if(g_mounts.begin(), g_mounts.end(),
                                [&](const Mount& m) {
                                  return m.drive == p.drive && m.parts.size() == p.parts.size() &&
                                         SamePrefix(p.parts, m);
                                }),
                 g_mounts.end());
  g_mounts.push_back(Mount{p.drive, p.parts, host});
  return TRUE;
}

WINBASEAPI void plat_UnmountAll()
{
  std::lock_guard<std::mutex> guard(g_lock);
  g_mounts.clear();
}

WINBASEAPI BOOL plat_MapPath(LPCWSTR windowsPath, char* hostPath, DWORD capacity)
{
  ResolvedPath r;
  DWORD err = pm_Resolve(windowsPath, r);
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }
  if (hostPath == nullptr || r.host.size() + 1 > capacity) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(hostPath, r.host.c_str(), r.host.size() + 1);
  return TRUE;
}

WINBASEAPI BOOL plat_UnmapPath(const char* hostPath, LPWSTR windowsPath, DWORD capacity)
{
  if (hostPath == nullptr || *hostPath == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string host = NormaliseHost(hostPath);
  const char* rootText = plat_GetRoot();
  std::string root = rootText != nullptr ? rootText : "";

  std::u16string result;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // The deepest folder that holds the path wins: a mount inside the root is reached through the mount.
    const Mount* best = nullptr;
    std::string bestRest;
    for (const Mount& m : g_mounts) {
      std::string rest;
      if (IsBelow(host, m.host, rest) && (best == nullptr || m.host.size() > best->host.size())) {
        best = &m;
        bestRest = rest;
      }
    }
    std::string rootRest;
    bool inRoot = !root.empty() && IsBelow(host, root, rootRest);
    std::string rest;
    ParsedPath p;
    if (best != nullptr && (!inRoot || best->host.size() >= root.size())) {
      p.drive = best->drive;
      p.parts = best->parts;
      rest = bestRest;
    } else if (inRoot) {
      size_t slash = rootRest.find('/');
      std::string drive = rootRest.substr(0, slash);
      if (drive.size() != 1 || drive[0] < 'a' || drive[0] > 'z') {
        SetLastError(ERROR_BAD_PATHNAME);
        return FALSE;
      }
      p.drive = static_cast<char16_t>(u'A' + (drive[0] - 'a'));
      rest = slash == std::string::npos ? std::string() : rootRest.substr(slash + 1);
    } else {
      SetLastError(ERROR_BAD_PATHNAME);
      return FALSE;
    }
    size_t i = 0;
    while (i < rest.size()) {
      size_t j = rest.find('/', i);
      if (j == std::string::npos) j = rest.size();
      std::u16string part;
      if (j > i) {
        if (!pm_ToUtf16(std::string_view(rest).substr(i, j - i), part)) {
          SetLastError(ERROR_BAD_PATHNAME);
          return FALSE;
        }
        p.parts.push_back(std::move(part));
      }
      i = j + 1;
    }
    result = JoinWindows(p);
  }
  if (windowsPath == nullptr || result.size() + 1 > capacity) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(windowsPath, result.c_str(), (result.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

// ---- Internal interface -----------------------------------------------------------------------------------

DWORD pm_Resolve(LPCWSTR windowsPath, ResolvedPath& out)
{
  out = ResolvedPath{};
  if (windowsPath == nullptr) return ERROR_INVALID_PARAMETER;
  ParsedPath p;
  std::string base;
  std::vector<std::u16string> below;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (DWORD err = ParseWindowsPath(windowsPath, true, g_currentDirectory, p); err != ERROR_SUCCESS) return err;
    const Mount* best = nullptr;
    for (const Mount& m : g_mounts) {
      if (m.drive == p.drive && SamePrefix(p.parts, m) && (best == nullptr || m.parts.size() > best->parts.size())) {
        best = &m;
      }
    }
    if (best != nullptr) {
      base = best->host;
      below.assign(p.parts.begin() + static_cast<std::ptrdiff_t>(best->parts.size()), p.parts.end());
    } else {
      below = p.parts;
    }
  }
  out.windows = JoinWindows(p);
  if (base.empty()) {
    if (DWORD err = DriveFolder(p.drive, base); err != ERROR_SUCCESS) return err;
  }
  if (p.parts.empty() == false) out.lastName = p.parts.back();

  std::string cur = base;
  bool walking = true;  // every folder so far exists
  out.parentHost = cur;
  out.parentExists = true;
  if (below.empty()) {
    out.isRoot = true;
    out.host = cur;
    if (::lstat(cur.c_str(), &out.st) != 0) return ERROR_PATH_NOT_FOUND;
    out.exists = true;
    return ERROR_SUCCESS;
  }
  for (size_t i = 0; i < below.size(); ++i) {
    std::string utf8;
    if (!pm_ToUtf8(below[i], utf8)) return ERROR_INVALID_NAME;
    const bool last = i + 1 == below.size();
    if (last) {
      out.parentHost = cur;
      out.parentExists = walking;
    }
    std::string name = utf8;
    bool found = false;
    if (walking) {
      if (auto entry = FindEntry(cur, below[i], utf8)) {
        name = *entry;
        found = true;
      }
    }
    cur += "/";
    cur += name;
    if (!found) {
      walking = false;
      continue;
    }
    struct stat st {};
    if (::lstat(cur.c_str(), &st) != 0) {
      walking = false;
      continue;
    }
    // Links are never followed: one could lead out of the root. The link is noted by its path, so that whoever
    // meets the refusal can tell the person which name is a link rather than that access was denied.
    if (S_ISLNK(st.st_mode)) {
      out.host = cur;
      regstore::NoteFileFault(cur, static_cast<LONG>(ERROR_CANT_RESOLVE_FILENAME));
      return ERROR_CANT_RESOLVE_FILENAME;
    }
    if (last) {
      out.exists = true;
      out.st = st;
    } else if (!S_ISDIR(st.st_mode)) {
      walking = false;
    }
  }
  out.host = cur;
  if (out.host.size() >= PATH_MAX) return ERROR_FILENAME_EXCED_RANGE;
  return ERROR_SUCCESS;
}

DWORD pm_FullPath(std::u16string_view path, std::u16string& out)
{
  std::lock_guard<std::mutex> guard(g_lock);
  ParsedPath p;
  if (DWORD err = ParseWindowsPath(path, false, g_currentDirectory, p); err != ERROR_SUCCESS) return err;
  out = JoinWindows(p);
  if (p.trailingSeparator) out += kSep;
  return ERROR_SUCCESS;
}

std::u16string pm_GetCurrentDirectory()
{
  std::lock_guard<std::mutex> guard(g_lock);
  return g_currentDirectory;
}

void pm_SetCurrentDirectory(const std::u16string& fullPath)
{
  std::lock_guard<std::mutex> guard(g_lock);
  std::u16string p = fullPath;
  while (p.size() > 3 && IsSep(p.back())) p.pop_back();
  g_currentDirectory = p;
}

bool pm_IsProtectedHostFolder(const std::string& host)
{
  const char* root = plat_GetRoot();
  if (root != nullptr) {
    std::string rest;
    if (IsBelow(host, root, rest) && rest.find('/') == std::string::npos) return true;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  for (const Mount& m : g_mounts) {
    if (m.host == host) return true;
  }
  return false;
}

bool pm_ToUtf8(std::u16string_view text, std::string& out)
{
  return utf_ToUtf8(text, out, true);
}

bool pm_ToUtf16(std::string_view text, std::u16string& out)
{
  return utf_ToUtf16(text, out, true);
}

char16_t pm_Upper(char16_t c)
{
  // ASCII, Latin-1, Latin Extended-A pairs, Greek, Cyrillic and full-width letters: the names a driver meets.
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    if (c >= 0x139 && c <= 0x148) return (c & 1) == 0 ? static_cast<char16_t>(c - 1) : c;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) == 0 ? static_cast<char16_t>(c - 1) : c;
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c & 1) == 1 ? static_cast<char16_t>(c - 1) : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);
  return c;
}

bool pm_EqualNoCase(std::u16string_view a, std::u16string_view b)
{
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (pm_Upper(a[i]) != pm_Upper(b[i])) return false;
  }
  return true;
}

int pm_CompareNoCase(std::u16string_view a, std::u16string_view b)
{
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = pm_Upper(a[i]);
    const char16_t y = pm_Upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

DWORD pm_CopyOut(std::u16string_view text, LPWSTR buffer, DWORD capacity)
{
  const auto needed = static_cast<DWORD>(text.size() + 1);
  if (buffer == nullptr || capacity < needed) return needed;
  std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
  buffer[text.size()] = 0;
  return needed - 1;
}
