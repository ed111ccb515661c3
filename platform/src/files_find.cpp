// Folder enumeration: FindFirstFileW, FindNextFileW and FindClose over a snapshot of the folder.
// 64-bit file offsets and inode numbers on 32-bit hosts too: the file units share records holding them.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "files_internal.h"
#include "win/error.h"
#include "win/files.h"

namespace {

// Answers a folder search from a snapshot: FindFirstFileW resolves the folder, collects the
// matching records in a FindObject and hands out the first, and FindNextFileW copies out the rest
// one by one. Entries made, renamed or deleted after the first call therefore do not change a
// running search. Fill builds a record from a host entry, and Match applies the Windows wildcard
// rules. The object's lock guards the cursor, since the records no longer change once the handle
// exists. FindClose drops the handle and ends the search.
struct FindObject : KernelObject {
  FindObject() : KernelObject(kHandleKindFind, false) {}
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
  std::mutex lock;
};

// Windows wildcards: '*' any run, '?' one character; a pattern ending in ".*" also matches a name without
// a dot ("*.*" matches everything, "a.*" matches "a").
bool Match(std::u16string_view pattern, std::u16string_view name)
{
  // One point of return is enough, because only the latest '*' is ever widened. With "a*c" on
  // "abcc" the star first takes nothing; 'b' fails against 'c' and widens it to "b"; the first 'c'
  // matches but uses up the pattern too early, so the star grows to "bc" and the last 'c'
  // completes the match.
  size_t p = 0;
  size_t n = 0;
  size_t starP = std::u16string_view::npos;
  size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pm_Upper(pattern[p]) == pm_Upper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // Reached when the name runs out before a dot was matched: "*.*" on "abc" stops at index 1 with
  // exactly ".*" left.
  if (p + 2 == pattern.size() && pattern[p] == u'.' && pattern[p + 1] == u'*') return true;
  return p == pattern.size();
}

bool HasWildcards(std::u16string_view s)
{
  return s.find_first_of(u"*?") != std::u16string_view::npos;
}

[[nodiscard]] bool Fill(const std::string& host, const std::u16string& name, WIN32_FIND_DATAW& data)
{
  struct stat st {};
  // lstat describes a symbolic link itself, not its target. A name of MAX_PATH units is already
  // too long, since cFileName must also hold the terminating null.
  if (::lstat(host.c_str(), &st) != 0 || name.size() >= MAX_PATH) return false;
  data = WIN32_FIND_DATAW{};
  data.dwFileAttributes = fs_AttributesOf(st);
  fs_TimesOf(host, st, data.ftCreationTime, data.ftLastAccessTime, data.ftLastWriteTime);
  if (S_ISREG(st.st_mode)) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  std::memcpy(data.cFileName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  return true;
}

}  // namespace

WINBASEAPI HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data)
{
  auto fail = [](DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  };
  if (pattern == nullptr || data == nullptr) return fail(ERROR_INVALID_PARAMETER);
  std::u16string text(pattern);
  std::replace(text.begin(), text.end(), u'/', u'\\');
  const size_t slash = text.rfind(u'\\');
  std::u16string folder;
  std::u16string mask;
  if (slash == std::u16string::npos) {
    // "X:mask" or a bare mask: relative to the current folder.
    const size_t colon = text.size() >= 2 && text[1] == u':' ? 2 : 0;
    folder = text.substr(0, colon) + u".";
    mask = text.substr(colon);
  } else {
    // The backslash stays with the folder: "C:\*" must search "C:\", the root, while a bare "C:"
    // would mean the current folder of that drive.
    folder = text.substr(0, slash + 1);
    mask = text.substr(slash + 1);
  }
  // A pattern ending in a separator, such as "C:\dir\", names no entry to look for.
  if (mask.empty()) return fail(ERROR_FILE_NOT_FOUND);

  ResolvedPath dir;
  if (DWORD err = pm_Resolve(folder.c_str(), dir); err != ERROR_SUCCESS) return fail(err);
  if (!dir.exists || !S_ISDIR(dir.st.st_mode)) return fail(ERROR_PATH_NOT_FOUND);

  auto find = std::make_shared<FindObject>();
  // Only a drive root is three characters long ("C:\"), and a root lists no "." or "..".
  const bool driveRoot = dir.windows.size() == 3;
  if (!HasWildcards(mask)) {
    // A plain name is a lookup of that one entry, case-insensitively, as the path mapping finds it.
    ResolvedPath one;
    if (DWORD err = pm_Resolve((folder + u"\\" + mask).c_str(), one); err != ERROR_SUCCESS) return fail(err);
    if (!one.exists) return fail(ERROR_FILE_NOT_FOUND);
    const size_t cut = one.host.rfind('/');
    std::u16string shown;
    if (!pm_ToUtf16(one.host.substr(cut + 1), shown)) return fail(ERROR_FILE_NOT_FOUND);
    if (one.isRoot) shown = one.lastName;
    WIN32_FIND_DATAW entry{};
    if (!Fill(one.host, shown, entry)) return fail(ERROR_FILE_NOT_FOUND);
    find->entries.push_back(entry);
  } else {
    if (!driveRoot) {
      for (const char16_t* dots : {u".", u".."}) {
        WIN32_FIND_DATAW entry{};
        // The dot entries must pass the mask too: "*" lists both, "*.txt" neither.
        if (Match(mask, dots) && Fill(dir.host, dots, entry)) find->entries.push_back(entry);
      }
    }
    std::vector<WIN32_FIND_DATAW> found;
    if (DIR* d = ::opendir(dir.host.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::u16string wide;
        // Names that are not UTF-16 text, or too long for the record, cannot be shown to Windows code.
        if (!pm_ToUtf16(name, wide) || !Match(mask, wide)) continue;
        WIN32_FIND_DATAW entry{};
        // An entry deleted between readdir and the lstat in Fill is left out, and the listing goes
        // on.
        if (Fill(dir.host + "/" + name, wide, entry)) found.push_back(entry);
      }
      ::closedir(d);
    }
    std::sort(found.begin(), found.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
      return pm_CompareNoCase(a.cFileName, b.cFileName) < 0;
    });
    // Sorted on their own and then appended, so that "." and ".." stay in front.
    find->entries.insert(find->entries.end(), found.begin(), found.end());
  }
  if (find->entries.empty()) return fail(ERROR_FILE_NOT_FOUND);
  std::memcpy(data, &find->entries[0], sizeof *data);
  // Entry 0 has just been handed out, so FindNextFileW goes on from 1.
  find->next = 1;
  SetLastError(ERROR_SUCCESS);
  return hdl_Add(std::move(find));
}

WINBASEAPI BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data)
{
  auto f = hdl_GetAs<FindObject>(find, kHandleKindFind);
  if (!f) return FALSE;
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Threads sharing a handle take turns here, so each record is given out once.
  std::lock_guard<std::mutex> guard(f->lock);
  if (f->next >= f->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  std::memcpy(data, &f->entries[f->next++], sizeof *data);
  return TRUE;
}

WINBASEAPI BOOL FindClose(HANDLE find)
{
  return hdl_Remove(find, kHandleKindFind) ? TRUE : FALSE;
}
