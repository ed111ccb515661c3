// INI profile files: reading values, keys, sections and section names, and writing keys and sections.
// 64-bit file offsets and inode numbers on 32-bit hosts too: the file units share records holding them.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "files_internal.h"
#include "win/error.h"
#include "win/files.h"
#include "win/profile.h"
#include "win/text.h"

namespace {

// A profile is a small text file; anything larger is refused rather than read into memory.
constexpr std::uint64_t kMaxProfileBytes = 16u * 1024u * 1024u;
// The marks are compared byte by byte, in file order, so the test in Load does not depend on the
// host's byte order.
constexpr unsigned char kUtf16Bom[] = {0xFF, 0xFE};
constexpr unsigned char kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
constexpr std::u16string_view kLineEnd = u"\r\n";
constexpr std::u16string_view kWindowsFolder = u"C:\\Windows\\";

// Load records which form the file had and Save writes the same form back, so changing one key
// does not change the encoding of the rest.
enum class Encoding { Ansi, Utf16, Utf8 };

struct Entry {
  // Index into Profile::lines, which lets a writer replace or erase exactly this line.
  size_t line = 0;
  std::u16string key;
  std::u16string value;
  bool hasValue = false;  // the line has '='
};

struct Section {
  std::u16string name;
  size_t header = 0;  // line of "[name]"
  // Exclusive bound: for the lines "[a]", "x=1", "[b]" section a has header 0 and end 2, and
  // section b has header 2 and end 3.
  size_t end = 0;     // first line after the section
  std::vector<Entry> entries;
};

struct Profile {
  bool exists = false;
  Encoding encoding = Encoding::Utf16;  // a new file is written as UTF-16LE with its mark
  // The lines without their line breaks are what Save writes. The sections are only an index into
  // them built by Parse, so their line numbers are stale once a line is inserted or erased.
  std::vector<std::u16string> lines;
  std::vector<Section> sections;
};

// One writer at a time within the process: a write reads, changes and rewrites the whole file.
std::mutex g_lock;

bool IsBlank(char16_t c)
{
  return c == u' ' || c == u'\t';
}

// Strips spaces and tabs only, at both ends. The result is a copy, so it stays valid when the
// source line is changed or moved.
std::u16string Trim(std::u16string_view s)
{
  size_t b = 0;
  size_t e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::u16string(s.substr(b, e - b));
}

std::u16string TrimEnd(std::u16string_view s)
{
  size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return std::u16string(s.substr(0, e));
}

// A bare name such as "app.ini" becomes "C:\Windows\app.ini". A name with a separator or a colon
// is passed on as given, so ".\app.ini" is not sent to the Windows folder.
std::u16string ProfilePath(LPCWSTR fileName)
{
  std::u16string_view name(fileName);
  if (name.find_first_of(u"\\/:") == std::u16string_view::npos) return std::u16string(kWindowsFolder) + std::u16string(name);
  return std::u16string(name);
}

// Builds the section index in one pass over the lines. Blank lines, comments and text before the
// first header get no entry but stay in the lines, so a later Save keeps them. Duplicate sections
// and keys are kept as separate records in file order.
void Parse(Profile& p)
{
  p.sections.clear();
  for (size_t i = 0; i < p.lines.size(); ++i) {
    std::u16string t = Trim(p.lines[i]);
    if (t.empty()) continue;
    if (t[0] == u'[') {
      // A section ends where the next header starts; the last one keeps the end set below, the
      // number of lines.
      if (!p.sections.empty()) p.sections.back().end = i;
      const size_t close = t.find(u']');
      Section s;
      // The second argument is a length: in "[ab]" the bracket closes at 3, so 2 characters are
      // taken from position 1. Without a ']' the rest of the line is the name.
      s.name = Trim(std::u16string_view(t).substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
      s.header = i;
      s.end = p.lines.size();
      p.sections.push_back(std::move(s));
      continue;
    }
    if (p.sections.empty() || t[0] == u';') continue;  // before any section, or a comment
    Entry e;
    e.line = i;
    // Only the first '=' separates, so "a=b=c" is key "a" with value "b=c".
    const size_t eq = t.find(u'=');
    if (eq == std::u16string::npos) {
      // A line without '=' is kept as a key with an empty value; hasValue tells it from "key="
      // when the section is listed.
      e.key = t;
    } else {
      e.key = Trim(std::u16string_view(t).substr(0, eq));
      e.value = Trim(std::u16string_view(t).substr(eq + 1));
      e.hasValue = true;
    }
    p.sections.back().entries.push_back(std::move(e));
  }
}

// Reads and parses a profile. ERROR_SUCCESS, also for a missing file (exists false); else the error.
DWORD Load(const std::u16string& path, Profile& p)
{
  p = Profile{};
  HANDLE h = fs_Open(path.c_str(), GENERIC_READ, kShareAll, OPEN_EXISTING, 0);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // A missing file is no error here: the profile stays empty with its default encoding, so
    // readers fall back to their defaults and a writer can create the file.
    return (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) ? ERROR_SUCCESS : err;
  }
  LARGE_INTEGER size{};
  std::vector<unsigned char> bytes;
  DWORD err = ERROR_SUCCESS;
  if (!GetFileSizeEx(h, &size)) {
    err = GetLastError();
  } else if (static_cast<std::uint64_t>(size.QuadPart) > kMaxProfileBytes) {
    // Checked before the buffer is sized. The limit also keeps the later casts of the byte count
    // to DWORD and int from losing bits.
    err = ERROR_FILE_INVALID;
  } else {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!bytes.empty() && !ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) {
      err = GetLastError();
    }
    // Keeps only the bytes that were really read; for an empty file got stays 0.
    bytes.resize(got);
  }
  CloseHandle(h);
  if (err != ERROR_SUCCESS) return err;
  p.exists = true;

  std::u16string text;
  if (bytes.size() >= sizeof kUtf16Bom && std::memcmp(bytes.data(), kUtf16Bom, sizeof kUtf16Bom) == 0) {
    p.encoding = Encoding::Utf16;
    const size_t units = (bytes.size() - sizeof kUtf16Bom) / 2;  // an odd last byte is no character
    text.resize(units);
    for (size_t i = 0; i < units; ++i) {
      const size_t at = sizeof kUtf16Bom + 2 * i;
      // Joins the low byte first whatever the host's byte order: the bytes 41 00 give 0x0041. With
      // 7 bytes in the file, 5 follow the mark and make 2 units.
      text[i] = static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
    }
  } else {
    UINT codePage = CP_ACP;
    size_t skip = 0;
    // Without a mark the text is taken in the ANSI code page. This includes an existing empty
    // file, which is therefore written back as ANSI, while a missing one starts as UTF-16.
    p.encoding = Encoding::Ansi;
    if (bytes.size() >= sizeof kUtf8Bom && std::memcmp(bytes.data(), kUtf8Bom, sizeof kUtf8Bom) == 0) {
      codePage = CP_UTF8;
      skip = sizeof kUtf8Bom;
      p.encoding = Encoding::Utf8;
    }
    const auto* src = reinterpret_cast<const char*>(bytes.data()) + skip;
    const int count = static_cast<int>(bytes.size() - skip);
    if (count > 0) {
      // The first call only measures; the second must produce the same count, or the file is
      // refused as not being text.
      const int n = MultiByteToWideChar(codePage, 0, src, count, nullptr, 0);
      if (n <= 0) return ERROR_FILE_INVALID;
      text.resize(static_cast<size_t>(n));
      if (MultiByteToWideChar(codePage, 0, src, count, text.data(), n) != n) return ERROR_FILE_INVALID;
    }
  }
  size_t start = 0;
  // Splits at '\n' and drops one '\r' before it, so both line-end styles are read. A break at the
  // end of the text adds no empty line: "a\r\nb\r\n" gives two lines, as does "a\r\nb".
  while (start < text.size()) {
    size_t nl = text.find(u'\n', start);
    if (nl == std::u16string::npos) nl = text.size();
    std::u16string line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    p.lines.push_back(std::move(line));
    start = nl + 1;
  }
  Parse(p);
  return ERROR_SUCCESS;
}

// Rebuilds the whole file from the lines alone and ignores the section index. Each line, the last
// included, gets "\r\n", so a file read with bare '\n' comes out with the longer form.
DWORD Save(const std::u16string& path, const Profile& p)
{
  std::u16string text;
  for (const auto& line : p.lines) {
    text += line;
    text += kLineEnd;
  }
  std::vector<unsigned char> bytes;
  if (p.encoding == Encoding::Utf16) {
    bytes.assign(std::begin(kUtf16Bom), std::end(kUtf16Bom));
    for (char16_t c : text) {
      bytes.push_back(static_cast<unsigned char>(c & 0xFF));
      bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
  } else {
    const UINT codePage = p.encoding == Encoding::Utf8 ? CP_UTF8 : CP_ACP;
    if (p.encoding == Encoding::Utf8) bytes.assign(std::begin(kUtf8Bom), std::end(kUtf8Bom));
    if (!text.empty()) {
      const int count = static_cast<int>(text.size());
      const int n = WideCharToMultiByte(codePage, 0, text.data(), count, nullptr, 0, nullptr, nullptr);
      if (n <= 0) return ERROR_NO_UNICODE_TRANSLATION;
      // The converted text goes behind the mark: at is 3 for UTF-8 and 0 for ANSI.
      const size_t at = bytes.size();
      bytes.resize(at + static_cast<size_t>(n));
      if (WideCharToMultiByte(codePage, 0, text.data(), count, reinterpret_cast<char*>(bytes.data() + at), n,
                              nullptr, nullptr) != n) {
        return ERROR_NO_UNICODE_TRANSLATION;
      }
    }
  }
  // The same limit as in Load, so a profile that was written can be read again. Conversion and
  // size are checked before the file is opened, because CREATE_ALWAYS empties it; a refusal up to
  // here leaves the old contents alone.
  if (bytes.size() > kMaxProfileBytes) return ERROR_FILE_INVALID;
  HANDLE h = fs_Open(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD written = 0;
  DWORD err = ERROR_SUCCESS;
  if (!bytes.empty() && !WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
    err = GetLastError();
  }
  CloseHandle(h);
  return err;
}

// The first match wins, so with two sections of one name only the upper one is read or changed.
// The pointer leads into p.sections and holds until that vector changes.
Section* FindSection(Profile& p, std::u16string_view name)
{
  for (auto& s : p.sections) {
    if (pm_EqualNoCase(s.name, name)) return &s;
  }
  return nullptr;
}

// Of duplicate keys the first in the file is found, the same one a write replaces.
const Entry* FindKey(const Section& s, std::u16string_view key)
{
  for (const auto& e : s.entries) {
    if (pm_EqualNoCase(e.key, key)) return &e;
  }
  return nullptr;
}

// A list of names "a\0b\0\0". When it does not fit, the last name is cut, the list still ends in two
// terminators and the answer is size - 2.
DWORD ListOut(const std::vector<std::u16string>& names, LPWSTR buffer, DWORD size)
{
  std::u16string all;
  for (const auto& n : names) {
    all += n;
    all += u'\0';
  }
  // One more place is needed for the terminator that closes the list. "ab" and "cd" take 6
  // characters, so a size of 7 fits and answers 6; a size of 6 copies 4 ("ab", a terminator, "c"),
  // adds two terminators and answers 4.
  if (all.size() + 1 <= size) {
    std::memcpy(buffer, all.data(), all.size() * sizeof(WCHAR));
    buffer[all.size()] = 0;
    // An empty list has no name whose terminator could be the first of the two, so the second is
    // put in here when there is room.
    if (all.empty() && size >= 2) buffer[1] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(all.size());
  }
  SetLastError(ERROR_MORE_DATA);
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  std::memcpy(buffer, all.data(), (size - 2) * sizeof(WCHAR));
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

// A single value, cut to size - 1 characters when it does not fit.
DWORD ValueOut(std::u16string_view value, LPWSTR buffer, DWORD size)
{
  // Strictly less, to leave a place for the terminator. The size must be at least 1, or size - 1
  // below would wrap around; the callers return early on 0. The last error is left alone when the
  // value fits, so the caller sets it.
  if (value.size() < size) {
    std::memcpy(buffer, value.data(), value.size() * sizeof(WCHAR));
    buffer[value.size()] = 0;
    return static_cast<DWORD>(value.size());
  }
  std::memcpy(buffer, value.data(), (size - 1) * sizeof(WCHAR));
  buffer[size - 1] = 0;
  SetLastError(ERROR_MORE_DATA);
  return size - 1;
}

// Takes off one pair of equal quotes, single or double. A lone quote or an unequal pair stays, and
// blanks inside the quotes survive, which is how a value can keep blanks that Parse would trim.
std::u16string Unquote(const std::u16string& value)
{
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Texts that would break the line structure of the file (a line break, a ']' in a section name, a '=' in
// a key) are refused: written as they stand they would plant other sections or keys in the file.
bool HasLineBreak(std::u16string_view s)
{
  return s.find_first_of(u"\r\n") != std::u16string_view::npos;
}

bool ValidSection(LPCWSTR section)
{
  std::u16string_view s(section);
  return !HasLineBreak(s) && s.find(u']') == std::u16string_view::npos;
}

// Judges the trimmed key, since that is what gets written. A leading '[' or ';' is refused because
// Parse would read the line back as a header or a comment.
bool ValidKey(LPCWSTR key)
{
  const std::u16string k = Trim(key);
  return !k.empty() && !HasLineBreak(k) && k.find(u'=') == std::u16string::npos && k[0] != u'[' && k[0] != u';';
}

// The line after the last non-blank line of a section: where a new key goes.
size_t InsertionLine(const Profile& p, const Section& s)
{
  size_t at = s.header + 1;
  for (size_t i = s.header + 1; i < s.end; ++i) {
    if (!Trim(p.lines[i]).empty()) at = i + 1;
  }
  return at;
}

// The answer of GetPrivateProfileStringW from a parsed profile.
DWORD GetFromProfile(Profile& p, LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size)
{
  if (section == nullptr) {
    std::vector<std::u16string> names;
    for (const auto& s : p.sections) names.push_back(s.name);
    const DWORD n = ListOut(names, buffer, size);
    // Set after ListOut, which sets the last error itself and would overwrite this one.
    if (!p.exists) SetLastError(ERROR_FILE_NOT_FOUND);
    return n;
  }
  const Section* s = FindSection(p, section);
  if (key == nullptr) {
    std::vector<std::u16string> keys;
    if (s != nullptr) {
      for (const auto& e : s->entries) keys.push_back(e.key);
    }
    const DWORD n = ListOut(keys, buffer, size);
    if (s == nullptr) SetLastError(ERROR_FILE_NOT_FOUND);
    return n;
  }
  const Entry* e = s != nullptr ? FindKey(*s, key) : nullptr;
  if (e == nullptr) {
    // The default loses its trailing blanks, as the documentation warns.
    const std::u16string fallback = TrimEnd(defaultValue != nullptr ? defaultValue : u"");
    const DWORD n = ValueOut(fallback, buffer, size);
    // Only when the default fitted; otherwise the ERROR_MORE_DATA from ValueOut must remain.
    if (fallback.size() < size) SetLastError(ERROR_FILE_NOT_FOUND);
    return n;
  }
  // Set before ValueOut, so that its ERROR_MORE_DATA for a cut value is not lost.
  SetLastError(ERROR_SUCCESS);
  return ValueOut(Unquote(e->value), buffer, size);
}


BOOL Fail(DWORD error)
{
  SetLastError(error);
  return FALSE;
}


}  // namespace

WINBASEAPI DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                                          DWORD size, LPCWSTR fileName)
{
  if (buffer == nullptr || fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The output helpers need room for at least one terminator.
  if (size == 0) return 0;
  std::lock_guard<std::mutex> guard(g_lock);
  Profile p;
  // A file that cannot be read (held by another handle, too large, not text) answers as a missing one, with
  // its own error.
  const DWORD err = Load(ProfilePath(fileName), p);
  if (err != ERROR_SUCCESS) {
    // Load may have failed halfway, after filling in some fields; a fresh profile makes the answer
    // that of an empty one.
    p = Profile{};
    const DWORD n = GetFromProfile(p, section, key, defaultValue, buffer, size);
    // Last, because GetFromProfile has set an error of its own by now.
    SetLastError(err);
    return n;
  }
  return GetFromProfile(p, section, key, defaultValue, buffer, size);
}

// Reads leading decimal digits after an optional sign and stops at the first other character:
// "12abc" gives 12 and "abc" gives 0. The default is used only when the key or the file cannot be
// had, not for text that is no number.
WINBASEAPI UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName)
{
  if (section == nullptr || key == nullptr || fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<UINT>(defaultValue);
  }
  std::u16string value;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    Profile p;
    if (Load(ProfilePath(fileName), p) != ERROR_SUCCESS) return static_cast<UINT>(defaultValue);
    const Section* s = FindSection(p, section);
    const Entry* e = s != nullptr ? FindKey(*s, key) : nullptr;
    if (e == nullptr) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return static_cast<UINT>(defaultValue);
    }
    value = Unquote(e->value);
  }
  SetLastError(ERROR_SUCCESS);
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == u'-' || value[i] == u'+')) negative = value[i++] == u'-';
  std::uint64_t number = 0;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
    // Clamped at each digit, so a long number stays at UINT32_MAX; the 64-bit sum has room for ten
    // times that plus 9.
    number = std::min<std::uint64_t>(number * 10 + (value[i] - u'0'), UINT32_MAX);
  }
  // A value below zero reads as 0, as documented.
  if (negative) return 0;
  return static_cast<UINT>(number);
}

// Lists the section's entries as "key=value", with the blanks around key and value gone but quotes
// kept, unlike the single-value readers. Comments and blank lines do not appear, as Parse makes no
// entries for them.
WINBASEAPI DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName)
{
  if (section == nullptr || buffer == nullptr || fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (size == 0) return 0;
  std::lock_guard<std::mutex> guard(g_lock);
  Profile p;
  if (DWORD err = Load(ProfilePath(fileName), p); err != ERROR_SUCCESS) {
    buffer[0] = 0;
    SetLastError(err);
    return 0;
  }
  const Section* s = FindSection(p, section);
  std::vector<std::u16string> lines;
  if (s != nullptr) {
    for (const auto& e : s->entries) lines.push_back(e.hasValue ? e.key + u"=" + e.value : e.key);
  }
  const DWORD n = ListOut(lines, buffer, size);
  if (s == nullptr) SetLastError(ERROR_FILE_NOT_FOUND);
  return n;
}

WINBASEAPI DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName)
{
  if (buffer == nullptr || fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (size == 0) return 0;
  // A null section asks for the names. The lock must not be held here, as the called function
  // takes it and a std::mutex cannot be locked twice by one thread.
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, size, fileName);
}

// A null key deletes the whole section, a null value deletes the key, and otherwise the line is
// replaced or added. The lock spans Load to Save, so two threads cannot lose each other's changes.
WINBASEAPI BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName)
{
  if (section == nullptr && key == nullptr && value == nullptr) return TRUE;  // a flush: nothing is cached
  if (section == nullptr || fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!ValidSection(section) || (key != nullptr && !ValidKey(key)) ||
      (value != nullptr && HasLineBreak(value))) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const std::u16string path = ProfilePath(fileName);
  std::lock_guard<std::mutex> guard(g_lock);
  Profile p;
  if (DWORD err = Load(path, p); err != ERROR_SUCCESS) return Fail(err);
  Section* s = FindSection(p, section);
  if (key == nullptr) {
    // Nothing to delete counts as success, and returning before Save avoids creating a missing
    // file or rewriting an unchanged one.
    if (s == nullptr) return TRUE;
    // From the header up to the next header, so comments and blank lines of the section go with
    // it.
    p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(s->header),
                  p.lines.begin() + static_cast<std::ptrdiff_t>(s->end));
  } else if (value == nullptr) {
    if (s == nullptr) return TRUE;
    std::vector<size_t> drop;
    for (const auto& e : s->entries) {
      if (pm_EqualNoCase(e.key, Trim(key))) drop.push_back(e.line);
    }
    if (drop.empty()) return TRUE;
    for (auto it = drop.rbegin(); it != drop.rend(); ++it) p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(*it));
  } else {
    const std::u16string line = Trim(key) + u"=" + value;
    if (s == nullptr) {
      p.lines.push_back(u"[" + std::u16string(section) + u"]");
      p.lines.push_back(line);
    } else if (const Entry* e = FindKey(*s, Trim(key))) {
      // Replaces the line in place, which keeps the order of the keys.
      p.lines[e->line] = line;
    } else {
      p.lines.insert(p.lines.begin() + static_cast<std::ptrdiff_t>(InsertionLine(p, *s)), line);
    }
  }
  if (DWORD err = Save(path, p); err != ERROR_SUCCESS) return Fail(err);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR fileName)
{
  if (section == nullptr || fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // Must come before the lock is taken, because the called function locks g_lock itself.
  if (lines == nullptr) return WritePrivateProfileStringW(section, nullptr, nullptr, fileName);
  if (!ValidSection(section)) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<std::u16string> body;
  // Walks texts that each end in a terminator, up to an empty one: "a=1\0b=2\0\0" is read at 0 and
  // 4 and stops at 8. The input must therefore end in two terminators.
  for (LPCWSTR at = lines; *at != 0; at += std::char_traits<char16_t>::length(at) + 1) {
    std::u16string line(at);
    const std::u16string t = Trim(line);
    // A line opening with '[' would start another section when the file is read again. The whole
    // input is checked before the file is touched, so a refusal changes nothing.
    if (HasLineBreak(line) || (!t.empty() && t[0] == u'[')) return Fail(ERROR_INVALID_PARAMETER);
    body.push_back(std::move(line));
  }
  const std::u16string path = ProfilePath(fileName);
  std::lock_guard<std::mutex> guard(g_lock);
  Profile p;
  if (DWORD err = Load(path, p); err != ERROR_SUCCESS) return Fail(err);
  Section* s = FindSection(p, section);
  if (s == nullptr) {
    p.lines.push_back(u"[" + std::u16string(section) + u"]");
    p.lines.insert(p.lines.end(), body.begin(), body.end());
  } else {
    // The header line stays as it was written; what follows it up to the next header, comments
    // included, gives way to the new lines.
    auto first = p.lines.begin() + static_cast<std::ptrdiff_t>(s->header + 1);
    auto last = p.lines.begin() + static_cast<std::ptrdiff_t>(s->end);
    // Erasing invalidates both iterators, so the insertion uses the position that erase returns.
    first = p.lines.erase(first, last);
    p.lines.insert(first, body.begin(), body.end());
  }
  if (DWORD err = Save(path, p); err != ERROR_SUCCESS) return Fail(err);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
