// Resources: the container check, FindResource/LoadResource, string tables and the checked dialog reader.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "win/error.h"
#include "win/module.h"
#include "win/resource.h"
#include "win/text.h"

// The ANSI conversion lives in the text unit of the layer; while it is absent, ANSI is UTF-8.
#pragma weak WideCharToMultiByte

namespace {

// LoadString cuts ids by this count: id 35 is slot 3 of block 35 / 16 + 1 = 3.
constexpr DWORD kStringsPerBlock = 16;
// Upper bound both for "#n" texts and for string ids, so that the later narrowing to a 16-bit
// ordinal loses nothing.
constexpr DWORD kMaxOrdinal = 0xFFFF;
constexpr std::size_t kMaxUtf8PerUnit = 3;  // a UTF-16 unit never needs more than 3 UTF-8 bytes

// A read-only view of bytes with checked reads.
struct Bytes {
  // Not owned: the bytes must outlive the view and every text pointer taken from it.
  const BYTE* data;
  std::uint64_t size;

  // Copies a T out with memcpy, so the offset needs no alignment; on failure `value` is left as it
  // was.
  template <typename T>
  [[nodiscard]] bool Read(std::uint64_t offset, T& value) const
  {
    // Subtracting after the first test cannot wrap, while offset + sizeof(T) could for a huge
    // offset.
    if (offset > size || size - offset < sizeof(T)) return false;
    std::memcpy(&value, data + offset, sizeof(T));
    return true;
  }

  // True when a terminated UTF-16 text starts at `offset` (even) and ends inside the bytes.
  [[nodiscard]] bool HasText(std::uint64_t offset) const
  {
    if (offset % 2 != 0) return false;
    // Steps by whole UTF-16 units, so a zero byte that is half of a character does not count as
    // the terminator. An offset at or past the end finds no text.
    for (std::uint64_t at = offset; at + 2 <= size; at += 2) {
      if (data[at] == 0 && data[at + 1] == 0) return true;
    }
    return false;
  }
};

// Case-insensitive comparison of a name in the container (upper case, terminated) with a caller's name.
bool SameName(Bytes container, DWORD offset, LPCWSTR name)
{
  // Both texts advance together and the loop ends at the first difference, so `name` is not read
  // past its own terminator.
  for (std::uint64_t at = offset;; at += 2, ++name) {
    WORD c = 0;
    if (!container.Read(at, c)) return false;
    char16_t n = *name;
    // Only the caller's side is folded, and only a to z: "Logo" matches a stored "LOGO", but a
    // stored lower-case letter matches nothing.
    if (n >= u'a' && n <= u'z') n = static_cast<char16_t>(n - u'a' + u'A');
    if (c != n) return false;
    if (c == 0) return true;
  }
}

// A type or name argument: an ordinal, "#123" (an ordinal written as text) or a name.
struct Key {
  // Ordinal 0 is kept free to mean "named", here and in the directory entries; `name` is null
  // exactly when the ordinal counts. The name is borrowed from the caller.
  WORD ordinal;
  LPCWSTR name;
};

// Sorts a caller's argument into one of the two forms. False for null, ordinal 0, an empty name,
// and a "#" text that is not a decimal number from 1 to 65535.
bool ParseKey(LPCWSTR value, Key& key)
{
  if (value == nullptr) return false;
  // This test must come before the pointer is read, as a small integer passed as a pointer has no
  // text behind it.
  if (IS_INTRESOURCE(value)) {
    key = {static_cast<WORD>(reinterpret_cast<ULONG_PTR>(value)), nullptr};
    return key.ordinal != 0;
  }
  if (value[0] == u'#') {
    DWORD n = 0;
    const WCHAR* p = value + 1;
    if (*p == 0) return false;
    for (; *p != 0; ++p) {
      if (*p < u'0' || *p > u'9') return false;
      n = n * 10 + static_cast<DWORD>(*p - u'0');
      // Checked after each digit, so n stays below 655360 and cannot overflow however long the
      // text is: "#65536" is refused at its last digit.
      if (n > kMaxOrdinal) return false;
    }
    key = {static_cast<WORD>(n), nullptr};
    return n != 0;
  }
  key = {0, value};
  return *value != 0;
}

bool Matches(Bytes container, WORD ordinal, DWORD nameOffset, const Key& key)
{
  // An entry with an ordinal is not compared by name, since its name offset then has no meaning.
  if (key.name == nullptr) return ordinal == key.ordinal;
  return ordinal == 0 && SameName(container, nameOffset, key.name);
}

struct Found {
  // Counted from the start of the container; FindIn turns it into the address that serves as the
  // handle.
  std::uint64_t entryOffset;
  XRS_ENTRY entry;
};

// The directory entry of (type, name) in the wanted language, then neutral, then the first one held.
// The error is that of FindResourceExW when nothing matches.
DWORD Find(Bytes container, const Key& type, const Key& name, WORD language, bool exactLanguage, Found& found)
{
  XRS_HEADER header{};
  if (!container.Read(0, header)) return ERROR_RESOURCE_DATA_NOT_FOUND;
  // Remembers that the type matched somewhere, which decides between the two "not found" codes at
  // the end.
  bool typeSeen = false;
  bool haveAny = false;
  bool haveNeutral = false;
  Found any{};
  Found neutral{};
  for (DWORD i = 0; i < header.entryCount; ++i) {
    const std::uint64_t at = header.entriesOffset + static_cast<std::uint64_t>(i) * sizeof(XRS_ENTRY);
    XRS_ENTRY e{};
    if (!container.Read(at, e)) return ERROR_RESOURCE_DATA_NOT_FOUND;
    if (!Matches(container, e.typeOrdinal, e.typeNameOffset, type)) continue;
    typeSeen = true;
    if (!Matches(container, e.nameOrdinal, e.nameOffset, name)) continue;
    // An exact hit ends the scan at once; the neutral and first entries are only noted, because a
    // better one may still follow.
    if (exactLanguage && e.language == language) {
      found = {at, e};
      return ERROR_SUCCESS;
    }
    if (!haveNeutral && e.language == LANG_NEUTRAL) {
      neutral = {at, e};
      haveNeutral = true;
    }
    if (!haveAny) {
      any = {at, e};
      haveAny = true;
    }
  }
  if (haveNeutral) {
    found = neutral;
    return ERROR_SUCCESS;
  }
  if (haveAny) {
    found = any;
    return ERROR_SUCCESS;
  }
  return typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
}

bool ContainerOf(HMODULE module, Bytes& container)
{
  DWORD size = 0;
  const BYTE* data = plat_GetModuleResources(module, &size);
  if (data == nullptr) return false;
  container = {data, size};
  return true;
}

// Common path of both FindResource calls: parse the two keys, get the module's container, search
// the directory. Each step that fails sets its own last error.
HRSRC FindIn(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, bool exactLanguage)
{
  Key typeKey{};
  Key nameKey{};
  if (!ParseKey(type, typeKey)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (!ParseKey(name, nameKey)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  Bytes container{};
  if (!ContainerOf(module, container)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  Found found{};
  if (const DWORD error = Find(container, typeKey, nameKey, language, exactLanguage, found);
      error != ERROR_SUCCESS) {
    SetLastError(error);
    return nullptr;
  }
  // The handle is the address of the directory entry, as on Windows.
  return reinterpret_cast<HRSRC>(const_cast<BYTE*>(container.data + found.entryOffset));
}

// The directory entry behind a resource handle of the module; false for a handle that is not one of its entries.
bool EntryOf(HMODULE module, HRSRC resource, Bytes& container, XRS_ENTRY& entry)
{
  if (resource == nullptr || !ContainerOf(module, container)) return false;
  XRS_HEADER header{};
  if (!container.Read(0, header)) return false;
  const auto at = reinterpret_cast<const BYTE*>(resource);
  // Tested before the subtraction below, which would wrap to a huge unsigned offset for an address
  // under the directory.
  if (at < container.data + header.entriesOffset) return false;
  const std::uint64_t offset = static_cast<std::uint64_t>(at - container.data);
  const std::uint64_t index = (offset - header.entriesOffset) / sizeof(XRS_ENTRY);
  // The remainder test refuses an address inside an entry, the index test one behind the last
  // entry. A handle of another module's container fails here or above.
  if (index >= header.entryCount || (offset - header.entriesOffset) % sizeof(XRS_ENTRY) != 0) return false;
  return container.Read(offset, entry);
}

// The text of string `id` inside the module: its characters (not terminated) and length.
bool FindString(HINSTANCE module, UINT id, const WCHAR*& text, WORD& length)
{
  if (id > kMaxOrdinal) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  const HRSRC block = FindResourceW(module, MAKEINTRESOURCEW(id / kStringsPerBlock + 1), RT_STRING);
  if (block == nullptr) return false;
  const DWORD size = SizeofResource(module, block);
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, block)));
  if (data == nullptr) return false;
  Bytes bytes{data, size};
  std::uint64_t at = 0;
  // A block is a run of strings, each a 16-bit length and then that many UTF-16 units, so a slot
  // is reached by stepping over those before it. With lengths 5, 0 and 2, slot 3 starts at 12 + 2
  // + 6 = 20.
  for (UINT k = 0; k < id % kStringsPerBlock; ++k) {
    WORD skip = 0;
    if (!bytes.Read(at, skip)) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return false;
    }
    at += 2 + static_cast<std::uint64_t>(skip) * 2;
  }
  // A successful Read proves that two bytes exist at `at`, so size - at - 2 cannot wrap; the rest
  // must hold the whole string.
  if (!bytes.Read(at, length) || (size - at - 2) / 2 < length) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  if (length == 0) {
    // An empty slot of a block is a string that does not exist.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  text = reinterpret_cast<const WCHAR*>(data + at + 2);
  return true;
}

// Offset 0 means "no text" and succeeds with a null pointer; another offset must lead to a
// terminated text inside the bytes. The result points into the template, not to a copy.
bool OffsetText(Bytes bytes, DWORD offset, LPCWSTR& text)
{
  text = nullptr;
  if (offset == 0) return true;
  if (!bytes.HasText(offset)) return false;
  text = reinterpret_cast<LPCWSTR>(bytes.data + offset);
  return true;
}

bool DialogHeader(LPCVOID data, DWORD size, XRS_DIALOG_HEADER& header)
{
  // Texts are handed out as WCHAR pointers into the template, and HasText checks only that the
  // offset is even, so the start address must be even too.
  if (data == nullptr || reinterpret_cast<ULONG_PTR>(data) % 2 != 0) return false;
  Bytes bytes{static_cast<const BYTE*>(data), size};
  if (!bytes.Read(0, header) || header.signature != XRS_DIALOG_SIGNATURE) return false;
  // Computed in 64 bits so that a large control count cannot wrap to a small end. Without controls
  // the offset is not looked at.
  const std::uint64_t end = header.controlsOffset + static_cast<std::uint64_t>(header.controlCount) *
                                                        sizeof(XRS_DIALOG_CONTROL);
  return header.controlCount == 0 || end <= size;
}

}  // namespace

// Checks the container as a whole: header, directory, names and data ranges. LoadResource adds an
// entry's data offset without testing it again, so it depends on these checks having passed.
WINBASEAPI BOOL plat_CheckResourceContainer(const BYTE* data, DWORD size)
{
  Bytes c{data, size};
  XRS_HEADER h{};
  const bool sound = [&] {
    if (data == nullptr || !c.Read(0, h)) return false;
    if (std::memcmp(h.magic, XRS_MAGIC, sizeof(XRS_MAGIC)) != 0) return false;
    if (h.version == 0 || h.version > XRS_VERSION) return false;
    // The header may be longer than the known struct and the buffer longer than the file, but
    // neither may be shorter.
    if (h.headerSize < sizeof(XRS_HEADER) || h.fileSize < h.headerSize || h.fileSize > size) return false;
    // From here reads are bound to the declared file size, so a name cannot find its terminator in
    // bytes behind the file.
    const Bytes file{data, h.fileSize};
    const std::uint64_t dirEnd = h.entriesOffset + static_cast<std::uint64_t>(h.entryCount) * sizeof(XRS_ENTRY);
    if (h.entriesOffset < h.headerSize || dirEnd > h.fileSize) return false;
    for (DWORD i = 0; i < h.entryCount; ++i) {
      XRS_ENTRY e{};
      if (!file.Read(h.entriesOffset + static_cast<std::uint64_t>(i) * sizeof(XRS_ENTRY), e)) return false;
      if (e.typeOrdinal == 0 && !file.HasText(e.typeNameOffset)) return false;
      if (e.nameOrdinal == 0 && !file.HasText(e.nameOffset)) return false;
      // Data are 4-byte aligned so that LockResource answers a pointer every record can be read through.
      if (e.dataOffset % 4 != 0 || e.dataOffset > h.fileSize || h.fileSize - e.dataOffset < e.dataSize) {
        return false;
      }
    }
    return true;
  }();
  if (!sound) SetLastError(ERROR_BAD_FORMAT);
  return sound ? TRUE : FALSE;
}

WINBASEAPI HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
  // Name and type come in the opposite order to FindResourceExW. With the exact match off the
  // language passed is not used: a neutral entry wins, then the first one.
  return FindIn(module, type, name, LANG_NEUTRAL, false);
}

WINBASEAPI HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language)
{
  return FindIn(module, type, name, language, true);
}

WINBASEAPI BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW callback, LONG_PTR param)
{
  Key typeKey{};
  Bytes container{};
  XRS_HEADER header{};
  if (callback == nullptr || !ParseKey(type, typeKey)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!ContainerOf(module, container) || !container.Read(0, header)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  // A name held in several languages is reported once.
  std::vector<std::u16string> seenNames;
  // Ordinals and names are remembered apart, since an entry has either one or the other.
  std::vector<WORD> seenOrdinals;
  bool any = false;
  for (DWORD i = 0; i < header.entryCount; ++i) {
    XRS_ENTRY e{};
    if (!container.Read(header.entriesOffset + static_cast<std::uint64_t>(i) * sizeof(XRS_ENTRY), e)) break;
    if (!Matches(container, e.typeOrdinal, e.typeNameOffset, typeKey)) continue;
    // Set before the callback runs, so an enumeration that the callback stops still answers TRUE.
    any = true;
    BOOL more = TRUE;
    if (e.nameOrdinal != 0) {
      if (std::find(seenOrdinals.begin(), seenOrdinals.end(), e.nameOrdinal) != seenOrdinals.end()) continue;
      seenOrdinals.push_back(e.nameOrdinal);
      more = callback(module, type, MAKEINTRESOURCEW(e.nameOrdinal), param);
    } else {
      // The string constructor below reads up to the terminator, so there must be one inside the
      // container.
      if (!container.HasText(e.nameOffset)) continue;
      std::u16string name(reinterpret_cast<const char16_t*>(container.data + e.nameOffset));
      if (std::find(seenNames.begin(), seenNames.end(), name) != seenNames.end()) continue;
      seenNames.push_back(name);
      // The callback gets a local copy that is gone after the call; it must copy the name to keep
      // it.
      more = callback(module, type, name.data(), param);
    }
    if (!more) break;
  }
  if (!any) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return any ? TRUE : FALSE;
}

WINBASEAPI HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
  Bytes container{};
  XRS_ENTRY entry{};
  if (!EntryOf(module, resource, container, entry)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // A pointer into the module's own container, which LockResource passes through unchanged;
  // callers must not write to it or free it.
  return const_cast<BYTE*>(container.data + entry.dataOffset);
}

WINBASEAPI LPVOID LockResource(HGLOBAL data)
{
  return data;
}

WINBASEAPI DWORD SizeofResource(HMODULE module, HRSRC resource)
{
  Bytes container{};
  XRS_ENTRY entry{};
  if (!EntryOf(module, resource, container, entry)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return entry.dataSize;
}

WINBASEAPI BOOL FreeResource(HGLOBAL data)
{
  // Resource data live as long as their module; there is nothing to free.
  return FALSE;
}

// Answers the number of characters without the terminator, or 0 when the string is not found. A
// text that is too long is cut to fit.
WINBASEAPI int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int capacity)
{
  if (buffer == nullptr || capacity < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const WCHAR* text = nullptr;
  WORD length = 0;
  const bool found = FindString(module, id, text, length);
  if (capacity == 0) {
    // The read-only text itself goes back through the buffer argument.
    LPCWSTR pointer = found ? text : nullptr;
    // With capacity 0 `buffer` is really the address of a pointer and must have room for one. The
    // text it then receives is not terminated, so the returned length is needed.
    std::memcpy(buffer, &pointer, sizeof(pointer));
    return found ? length : 0;
  }
  if (!found) {
    buffer[0] = 0;
    return 0;
  }
  // One place is kept for the terminator: 5 characters fit whole in a capacity of 6, but a
  // capacity of 5 takes 4.
  const int count = length < capacity ? length : capacity - 1;
  std::memcpy(buffer, text, static_cast<std::size_t>(count) * sizeof(WCHAR));
  buffer[count] = 0;
  return count;
}

WINBASEAPI int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int capacity)
{
  // Unlike LoadStringW, a capacity of 0 is refused here, as there is no stored ANSI text to point
  // to.
  if (buffer == nullptr || capacity <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Done before the lookup so that each later return of 0 leaves an empty string.
  buffer[0] = 0;
  const WCHAR* text = nullptr;
  WORD length = 0;
  if (!FindString(module, id, text, length)) return 0;
  std::u16string wide(text, length);
  // The weak symbol has a null address when nothing defines it; the code after this block then
  // does the conversion itself.
  if (&WideCharToMultiByte != nullptr) {
    // Convert whole, then cut at a character boundary of the code page.
    std::string whole(static_cast<std::size_t>(length) * kMaxUtf8PerUnit + 1, '\0');
    int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), length, whole.data(), static_cast<int>(whole.size()),
                                nullptr, nullptr);
    if (n <= 0) return 0;
    // Drop whole wide characters from the end until the conversion fits.
    std::size_t keep = wide.size();
    // Bytes per character vary, so the shorter text is converted anew each round until n leaves
    // room for the terminator.
    while (n >= capacity && keep > 0) {
      --keep;
      // If the first unit dropped is a low surrogate, its high half goes too: with a pair at units
      // 2 and 3, keep falls from 4 to 3 and then to 2.
      if (keep > 0 && wide[keep] >= 0xDC00 && wide[keep] <= 0xDFFF) --keep;
      n = keep == 0 ? 0
                    : WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(keep), whole.data(),
                                          static_cast<int>(whole.size()), nullptr, nullptr);
    }
    std::memcpy(buffer, whole.data(), static_cast<std::size_t>(n));
    buffer[n] = 0;
    return n;
  }
  std::string out;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400 +
      // 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    }
    std::string one;
    if (c < 0x80) {
      one += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes carry 5 + 6 bits: U+00E9 becomes C3 A9.
      one += static_cast<char>(0xC0 | (c >> 6));
      one += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes carry 4 + 6 + 6 bits: U+20AC becomes E2 82 AC.
      one += static_cast<char>(0xE0 | (c >> 12));
      one += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      one += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      one += static_cast<char>(0xF0 | (c >> 18));
      one += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      one += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      one += static_cast<char>(0x80 | (c & 0x3F));
    }
    // Characters go in whole or not at all, and >= keeps a byte for the terminator: with capacity
    // 4, "a" and a three-byte character would need 5, so only "a" is kept.
    if (out.size() + one.size() >= static_cast<std::size_t>(capacity)) break;
    out += one;
  }
  std::memcpy(buffer, out.data(), out.size());
  buffer[out.size()] = 0;
  return static_cast<int>(out.size());
}

WINBASEAPI BOOL plat_ReadDialogTemplate(LPCVOID data, DWORD size, PLAT_DIALOG_INFO* dialog)
{
  XRS_DIALOG_HEADER h{};
  if (dialog == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Bytes bytes{static_cast<const BYTE*>(data), size};
  PLAT_DIALOG_INFO info{};
  // DialogHeader must come first, because it rejects null or misaligned data before a text is
  // looked up. A missing caption or font name gives a null pointer, not an error.
  if (!DialogHeader(data, size, h) || !OffsetText(bytes, h.captionOffset, info.caption) ||
      !OffsetText(bytes, h.fontNameOffset, info.fontName)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  info.style = h.style;
  info.exStyle = h.exStyle;
  info.x = h.x;
  info.y = h.y;
  info.cx = h.cx;
  info.cy = h.cy;
  info.fontPointSize = h.fontPointSize;
  // The upper limit for the index of plat_ReadDialogControl. The result is gathered in `info`, so
  // a failed call leaves the caller's struct untouched.
  info.controlCount = h.controlCount;
  *dialog = info;
  return TRUE;
}

// Keeps no state between calls: the header is checked anew each time, so controls can be read in
// any order. The class and text pointers lead into `data` and live only as long as it does.
WINBASEAPI BOOL plat_ReadDialogControl(LPCVOID data, DWORD size, UINT index, PLAT_DIALOG_CONTROL_INFO* control)
{
  XRS_DIALOG_HEADER h{};
  if (control == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!DialogHeader(data, size, h)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (index >= h.controlCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Bytes bytes{static_cast<const BYTE*>(data), size};
  XRS_DIALOG_CONTROL c{};
  PLAT_DIALOG_CONTROL_INFO info{};
  // A control must have a class, so offset 0 is refused here although OffsetText would accept it;
  // its text may be absent and is then null.
  if (!bytes.Read(h.controlsOffset + static_cast<std::uint64_t>(index) * sizeof(c), c) || c.classOffset == 0 ||
      !OffsetText(bytes, c.classOffset, info.className) || !OffsetText(bytes, c.textOffset, info.text)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  info.id = c.id;
  info.style = c.style;
  info.exStyle = c.exStyle;
  info.x = c.x;
  info.y = c.y;
  info.cx = c.cx;
  info.cy = c.cy;
  info.textOrdinal = c.textOrdinal;
  *control = info;
  return TRUE;
}
