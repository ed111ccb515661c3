// Section and key reading of the model configuration file through the profile API.
#include "settings/model_config_text.h"

#include "win/windows.h"

namespace {

// Only A to Z change. Any other letter in a key has to match exactly, whereas cfg_HasSection
// compares names through lstrcmpiW, which folds more than ASCII.
WCHAR FoldAscii(WCHAR c)
{
  return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c;
}

// Buffer of 2s + 2 bytes for a file of s bytes: every text of the file fits, in either encoding.
std::vector<WCHAR> ListBuffer(DWORD fileBytes)
{
  return std::vector<WCHAR>(static_cast<size_t>(fileBytes) + 1 + 1);
}

}  // namespace

DWORD cfg_ConfigFileBytes(LPCWSTR path)
{
  if (path == nullptr) return 0;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return 0;
  // A nonzero high half means 4 GB or more. It is refused before the low half is looked at, or a
  // file of 4 GB and 10 bytes would pass as one of 10 bytes.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || data.nFileSizeHigh != 0) return 0;
  if (data.nFileSizeLow > CFG_MAX_FILE_BYTES) return 0;
  return data.nFileSizeLow;
}

int cfg_HasSection(LPCWSTR path, LPCWSTR section, DWORD fileBytes, std::u16string* found)
{
  if (path == nullptr || section == nullptr || fileBytes == 0) return 0;
  std::vector<WCHAR> names = ListBuffer(fileBytes);
  // The call fills the buffer with NUL-terminated names one after another and an empty one behind
  // the last, which is where the loop stops.
  const DWORD n = GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()), path);
  for (DWORD i = 0; i < n && names[i] != 0;) {
    const WCHAR* name = &names[i];
    const size_t length = std::char_traits<char16_t>::length(name);
    if (lstrcmpiW(name, section) == 0) {
      if (found != nullptr) found->assign(name, length);
      return 1;
    }
    i += static_cast<DWORD>(length) + 1;
  }
  return 0;
}

std::vector<std::u16string> cfg_ReadSectionLines(LPCWSTR path, LPCWSTR section, DWORD fileBytes)
{
  std::vector<std::u16string> lines;
  if (path == nullptr || section == nullptr || fileBytes == 0) return lines;
  std::vector<WCHAR> text = ListBuffer(fileBytes);
  const DWORD n = GetPrivateProfileSectionW(section, text.data(), static_cast<DWORD>(text.size()), path);
  for (DWORD i = 0; i < n && text[i] != 0;) {
    const size_t length = std::char_traits<char16_t>::length(&text[i]);
    lines.emplace_back(&text[i], length);
    // Steps over the line and its terminator: a line of 7 characters at 0 puts the next one at 8.
    i += static_cast<DWORD>(length) + 1;
  }
  return lines;
}

const WCHAR* cfg_MatchKey(const std::u16string& line, const std::u16string& key)
{
  // A line that is just the key, such as "A=" for key "A=", has no value and gives null, so a
  // returned text is never empty.
  if (key.empty() || line.size() <= key.size()) return nullptr;
  for (size_t i = 0; i < key.size(); ++i) {
    if (FoldAscii(line[i]) != FoldAscii(key[i])) return nullptr;
  }
  // The result points into the line's own buffer and is valid only while that string lives
  // unchanged.
  return line.c_str() + key.size();
}
