// Numbered per-user registry lists of the fax pages (column widths, recently used files, senders) and the two
// stored forms of the saved sender.
#include "ui/fax/fax_registry_lists.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "settings/process_services.h"
#include "settings/system_utils.h"
#include "settings/trace_log.h"
#include "win/windows.h"

namespace {

constexpr int kNumberChars = 12;  // decimal digits of an int and a terminator
// The largest sender value read: far above any record's 968 bytes, far below what a damaged hive could claim.
constexpr DWORD kMaxRecordValueBytes = 64 * 1024;

// A global block freed when the holder goes.
template <typename T>
class GlobalBlock {
 public:
  explicit GlobalBlock(size_t bytes) : p_(static_cast<T*>(GlobalAlloc(GPTR, bytes))) {}
  ~GlobalBlock()
  {
    if (p_ != nullptr) GlobalFree(p_);
  }
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  T* Get() const { return p_; }

 private:
  T* p_;
};

// An open key closed when the holder goes.
class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey()
  {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  bool Open(LPCWSTR path, REGSAM access)
  {
    return path != nullptr && RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, access, &key_) == ERROR_SUCCESS;
  }
  bool OpenOrCreate(LPCWSTR path)
  {
    if (Open(path, KEY_ALL_ACCESS)) return true;
    return path != nullptr && RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                              &key_, nullptr) == ERROR_SUCCESS;
  }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The value name "%s%d" of entry n in a global block sized to the base name; null when memory runs out.
class ValueName {
 public:
  explicit ValueName(LPCWSTR base)
      : baseChars_(std::char_traits<char16_t>::length(base)), name_((baseChars_ + kNumberChars) * sizeof(WCHAR))
  {
    if (name_.Get() != nullptr) std::memcpy(name_.Get(), base, baseChars_ * sizeof(WCHAR));
  }
  bool Ok() const { return name_.Get() != nullptr; }
  LPCWSTR Of(int n)
  {
    char digits[kNumberChars] = {};
    const int length = std::snprintf(digits, sizeof digits, "%d", n);
    for (int i = 0; i <= length; ++i) name_.Get()[baseChars_ + static_cast<size_t>(i)] = static_cast<WCHAR>(digits[i]);
    return name_.Get();
  }

 private:
  size_t baseChars_;
  GlobalBlock<WCHAR> name_;
};

// The path with the second form's suffix, in a global block; null when memory runs out.
WCHAR* SecondFormPath(LPCWSTR keyPath)
{
  const size_t chars = std::char_traits<char16_t>::length(keyPath);
  auto* path = static_cast<WCHAR*>(GlobalAlloc(GPTR, (chars + std::size(kFaxSecondFormSuffix)) * sizeof(WCHAR)));
  if (path == nullptr) return nullptr;
  std::memcpy(path, keyPath, chars * sizeof(WCHAR));
  std::memcpy(path + chars, kFaxSecondFormSuffix, sizeof kFaxSecondFormSuffix);
  return path;
}

// Reads a REG_SZ value whole into the buffer, which it must fill only with the text and a terminator.
bool ReadStringValue(HKEY key, LPCWSTR name, WCHAR* buffer, DWORD bufferBytes)
{
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return false;
  if (type != REG_SZ || bytes % sizeof(WCHAR) != 0 || bytes > bufferBytes) return false;
  std::memset(buffer, 0, bufferBytes);
  DWORD read = bytes;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &read) != ERROR_SUCCESS ||
      type != REG_SZ || read != bytes)
    return false;
  // A value stored without its terminator needs one more unit.
  const DWORD units = read / sizeof(WCHAR);
  if (units > 0 && buffer[units - 1] == 0) return true;
  return read + sizeof(WCHAR) <= bufferBytes;
}

// Reads a REG_BINARY value whole and copies its first min(size, capacity) bytes into the zero-filled buffer: an
// older or a later release's record of another size still gives what it holds. False when the value is missing,
// of another type or larger than any record (kMaxRecordValueBytes), which no sender list ever wrote.
bool ReadBinaryValue(HKEY key, LPCWSTR name, void* buffer, DWORD capacity)
{
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return false;
  if (type != REG_BINARY || bytes > kMaxRecordValueBytes) return false;
  std::vector<BYTE> whole(bytes);
  DWORD read = bytes;
  if (RegQueryValueExW(key, name, nullptr, &type, whole.data(), &read) != ERROR_SUCCESS || type != REG_BINARY ||
      read > bytes) {
    return false;
  }
  std::memset(buffer, 0, capacity);
  std::memcpy(buffer, whole.data(), std::min(read, capacity));
  return true;
}

// Deletes values from..FAX_LIST_MAX_ENTRIES of one key while the deletions succeed.
void DeleteValuesAfter(HKEY key, ValueName& name, int from)
{
  for (int n = from; n <= FAX_LIST_MAX_ENTRIES; ++n) {
    if (RegDeleteValueW(key, name.Of(n)) != ERROR_SUCCESS) break;
  }
}

bool NamesEqual(const FaxSenderInfo& a, const FaxSenderInfo& b)
{
  for (int i = 0; i < FAX_SENDER_NAME_CHARS; ++i) {
    if (a.name[i] != b.name[i]) return false;
    if (a.name[i] == 0) return true;
  }
  return true;
}

void TerminateField(WCHAR* field, int chars) { field[chars - 1] = 0; }

// Stored bytes come from outside: every text of a record handed out ends inside its field.
void TerminateFields(FaxSenderInfo& record)
{
  TerminateField(record.name, FAX_SENDER_NAME_CHARS);
  TerminateField(record.text1820, FAX_SENDER_TEXT1820_CHARS);
  TerminateField(record.text1821, FAX_SENDER_TEXT1821_CHARS);
  TerminateField(record.text1822, FAX_SENDER_TEXT1822_CHARS);
  TerminateField(record.text1823, FAX_SENDER_TEXT1823_CHARS);
  TerminateField(record.text1876, FAX_SENDER_TEXT1876_CHARS);
}

// Takes the second form's text 1876 into the record; clears the flag when that text is set and the second form
// does not confirm the first.
void MergeSecondForm(FaxSenderInfo& record, const BYTE* firstForm, const FaxSenderInfo& second)
{
  std::memset(record.text1876, 0, sizeof record.text1876);
  int chars = 0;
  while (chars < FAX_SENDER_TEXT1876_COPY_CHARS && second.text1876[chars] != 0) {
    record.text1876[chars] = second.text1876[chars];
    ++chars;
  }
  if (chars == 0) return;
  if (std::memcmp(&second, firstForm, FAX_SENDER_FIRST_FORM_BYTES) != 0 || second.confirmed == 0)
    record.confirmed = 0;
}

bool SkipWrite(LPCWSTR keyPath)
{
  if (!fax_RegistryWritesBlocked()) return false;
  (void)trc_Printf(u"fax list under %s not saved: low integrity or protected mode", keyPath);
  return true;
}

}  // namespace

int fax_RegistryWritesBlocked()
{
  return sys_IsIeProtectedMode() == 1 || util_GetIntegrityLevel() == INTEGRITY_LOW ? 1 : 0;
}

int fax_ReadStringList(LPCWSTR keyPath, LPCWSTR baseName, WCHAR* const* buffers, DWORD bufferBytes, int count)
{
  if (baseName == nullptr || buffers == nullptr || bufferBytes < sizeof(WCHAR)) return 0;
  OpenKey key;
  if (!key.Open(keyPath, KEY_READ)) return 0;
  ValueName name(baseName);
  if (!name.Ok()) return FAX_LIST_NO_MEMORY;
  int read = 0;
  while (read < count && buffers[read] != nullptr &&
         ReadStringValue(key.Get(), name.Of(read + 1), buffers[read], bufferBytes))
    ++read;
  return read;
}

int fax_WriteStringList(LPCWSTR keyPath, LPCWSTR baseName, const WCHAR* const* texts, int count)
{
  if (keyPath == nullptr || baseName == nullptr || (texts == nullptr && count > 0)) return 0;
  if (SkipWrite(keyPath)) return 1;
  OpenKey key;
  if (!key.OpenOrCreate(keyPath)) return 0;
  ValueName name(baseName);
  if (!name.Ok()) return 0;
  for (int n = 1; n <= count; ++n) {
    const WCHAR* text = texts[n - 1] != nullptr ? texts[n - 1] : u"";
    const auto bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR));
    if (RegSetValueExW(key.Get(), name.Of(n), 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) !=
        ERROR_SUCCESS)
      return 0;
  }
  DeleteValuesAfter(key.Get(), name, count + 1);
  return 1;
}

int fax_ReadRecordList(LPCWSTR keyPath, LPCWSTR baseName, FaxSenderInfo* records, int count)
{
  if (baseName == nullptr || records == nullptr || count < 1) return 0;
  OpenKey first;
  if (!first.Open(keyPath, KEY_READ)) return 0;
  const auto slots = static_cast<size_t>(count);
  GlobalBlock<BYTE> firstForms(slots * FAX_SENDER_FIRST_FORM_BYTES);
  GlobalBlock<FaxSenderInfo> secondForms(slots * sizeof(FaxSenderInfo));
  ValueName name(baseName);
  if (firstForms.Get() == nullptr || secondForms.Get() == nullptr || !name.Ok()) return FAX_LIST_NO_MEMORY;

  int read = 0;
  while (read < count && ReadBinaryValue(first.Get(), name.Of(read + 1),
                                         firstForms.Get() + static_cast<size_t>(read) * FAX_SENDER_FIRST_FORM_BYTES,
                                         FAX_SENDER_FIRST_FORM_BYTES))
    ++read;

  WCHAR* path = SecondFormPath(keyPath);
  if (path == nullptr) return FAX_LIST_NO_MEMORY;
  OpenKey second;
  const bool hasSecond = second.Open(path, KEY_READ);
  GlobalFree(path);
  if (hasSecond) {
    for (int n = 1; n <= count; ++n) {
      FaxSenderInfo& slot = secondForms.Get()[n - 1];
      if (!ReadBinaryValue(second.Get(), name.Of(n), &slot, FAX_SENDER_SECOND_FORM_BYTES))
        std::memset(&slot, 0, sizeof slot);
    }
  }

  for (int k = 0; k < read; ++k) {
    const BYTE* firstForm = firstForms.Get() + static_cast<size_t>(k) * FAX_SENDER_FIRST_FORM_BYTES;
    FaxSenderInfo& record = records[k];
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, firstForm, FAX_SENDER_FIRST_FORM_BYTES);
    record.confirmed = 1;
    for (int n = 0; n < count; ++n) {
      if (NamesEqual(secondForms.Get()[n], record)) MergeSecondForm(record, firstForm, secondForms.Get()[n]);
    }
    TerminateFields(record);
  }
  return read;
}

int fax_WriteRecordList(LPCWSTR keyPath, LPCWSTR baseName, const FaxSenderInfo* records, int count)
{
  if (keyPath == nullptr || baseName == nullptr || (records == nullptr && count > 0)) return 0;
  if (SkipWrite(keyPath)) return 1;
  OpenKey first;
  if (!first.OpenOrCreate(keyPath)) return 0;
  WCHAR* path = SecondFormPath(keyPath);
  if (path == nullptr) return 0;
  OpenKey second;
  const bool opened = second.OpenOrCreate(path);
  GlobalFree(path);
  ValueName name(baseName);
  if (!opened || !name.Ok()) return 0;
  for (int n = 1; n <= count; ++n) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&records[n - 1]);
    if (RegSetValueExW(first.Get(), name.Of(n), 0, REG_BINARY, bytes, FAX_SENDER_FIRST_FORM_BYTES) !=
            ERROR_SUCCESS ||
        RegSetValueExW(second.Get(), name.Of(n), 0, REG_BINARY, bytes, FAX_SENDER_SECOND_FORM_BYTES) !=
            ERROR_SUCCESS)
      return 0;
  }
  for (int n = count + 1; n <= FAX_LIST_MAX_ENTRIES; ++n) {
    const bool firstGone = RegDeleteValueW(first.Get(), name.Of(n)) == ERROR_SUCCESS;
    const bool secondGone = RegDeleteValueW(second.Get(), name.Of(n)) == ERROR_SUCCESS;
    if (!firstGone && !secondGone) break;
  }
  return 1;
}
