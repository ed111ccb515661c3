// The ordinal table of a module: parsing the build's "<ordinal> <name>" lines and looking an ordinal up.
#include "module_ordinals.h"

#include <algorithm>

namespace {

// Turns the raw bytes of a module's ordinal section into a vector of entries and searches that
// vector by number. The parser cuts the text at line feeds, has each piece checked as a whole, and
// hands over the entries only once all lines have passed. Lookups then scan the vector in file
// order.
constexpr std::size_t kMaxNameChars = 255;
constexpr unsigned long kMaxOrdinal = 0xFFFF;
constexpr std::size_t kMaxOrdinalDigits = 5;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

// One line without its line feed; false when it is not "<ordinal> <name>".
bool ParseLine(const char* line, std::size_t length, ModuleOrdinal* entry)
{
  std::size_t at = 0;
  unsigned long ordinal = 0;
  while (at < length && IsDigit(line[at]) && at < kMaxOrdinalDigits) ordinal = ordinal * 10 + (line[at++] - '0');
  // The digit loop stops after five, so "65536" fails the range check, while "123456" fails here
  // because a digit stands where the blank must be.
  if (at == 0 || ordinal == 0 || ordinal > kMaxOrdinal || at >= length || line[at] != ' ') return false;
  const std::size_t nameAt = ++at;
  if (at >= length || !IsNameStart(line[at])) return false;
  while (at < length && IsNameChar(line[at])) ++at;
  // The name must reach the line's end, so a trailing blank or carriage return is refused.
  if (at != length || length - nameAt > kMaxNameChars) return false;
  entry->ordinal = static_cast<WORD>(ordinal);
  entry->name.assign(line + nameAt, length - nameAt);
  return true;
}

}  // namespace

bool mod_ParseOrdinalTable(const BYTE* data, std::size_t size, std::vector<ModuleOrdinal>* table)
{
  table->clear();
  if (data == nullptr) return size == 0;
  const char* text = reinterpret_cast<const char*>(data);
  const std::size_t end = std::find(text, text + size, '\0') - text;
  // Entries gather here so that a failure midway leaves the caller's table empty, not half filled.
  std::vector<ModuleOrdinal> parsed;
  for (std::size_t at = 0; at < end;) {
    const std::size_t lineEnd = std::find(text + at, text + end, '\n') - text;
    if (lineEnd == end) return false;  // every line ends with its line feed
    ModuleOrdinal entry;
    if (!ParseLine(text + at, lineEnd - at, &entry)) return false;
    // Compares values, not spellings: "7" and "007" clash.
    const bool taken = std::any_of(parsed.begin(), parsed.end(),
                                   [&](const ModuleOrdinal& o) { return o.ordinal == entry.ordinal; });
    if (taken) return false;
    parsed.push_back(std::move(entry));
    at = lineEnd + 1;
  }
  *table = std::move(parsed);
  return true;
}

const char* mod_FindOrdinal(const std::vector<ModuleOrdinal>& table, WORD ordinal)
{
  for (const ModuleOrdinal& o : table) {
    // The pointer belongs to the table's entry and dangles once the table is changed or destroyed.
    if (o.ordinal == ordinal) return o.name.c_str();
  }
  return nullptr;
}
