// The ordinal table of a module: the exports that outside programs may also bind by number.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "win/types.h"

// The section of a module file that holds the table, written at build time from the module's export list.
inline constexpr char kModuleOrdinalSection[] = ".mirel.ordinals";

struct ModuleOrdinal {
  WORD ordinal;
  std::string name;
};

// Parses a table: lines "<ordinal> <name>" ended by a line feed, ordinals 1-65535 in decimal, each at most once,
// names of letters, digits and underscores not beginning with a digit; the text ends at its first zero byte or
// at the end of the bytes. Any other line makes the whole table void: false, and no ordinals.
bool mod_ParseOrdinalTable(const BYTE* data, std::size_t size, std::vector<ModuleOrdinal>* table);

// The name exported under the ordinal, null when the table has none.
const char* mod_FindOrdinal(const std::vector<ModuleOrdinal>& table, WORD ordinal);
