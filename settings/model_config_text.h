// Reading sections of the model configuration file as "key=value" lines, shared by the administrator
// configuration and the DEVMODE-emulation map.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

constexpr DWORD CFG_MAX_FILE_BYTES = 4u << 20;  // a larger file is not read

// The file's size in bytes; 0 when it is missing, empty, a folder or larger than CFG_MAX_FILE_BYTES.
DWORD cfg_ConfigFileBytes(LPCWSTR path);
// 1 when the file has a section of that name (ignoring case), with its name as written in `found`.
int cfg_HasSection(LPCWSTR path, LPCWSTR section, DWORD fileBytes, std::u16string* found);
// The lines of a section (comments left out); empty when the section is missing or empty.
std::vector<std::u16string> cfg_ReadSectionLines(LPCWSTR path, LPCWSTR section, DWORD fileBytes);
// The value after `key` (which ends with its '=') when the line begins with it ignoring case and is longer;
// null otherwise.
const WCHAR* cfg_MatchKey(const std::u16string& line, const std::u16string& key);
