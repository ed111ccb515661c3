// The user's registry keys of the fax lists: the model's per-user path of a selector followed by a sub-key.
#pragma once

#include <string>

#include "win/types.h"

// Selectors of the per-user path.
constexpr WORD FAX_USER_PATH_MODEL = 0;    // the model's path
constexpr WORD FAX_USER_PATH_PRINTER = 1;  // the printer's path

// The path of the window's sheet for the selector followed by `subkey`; empty when the model gives none.
std::u16string fax_UserKeyPath(HWND window, WORD selector, const std::u16string& subkey);
// The same with the sub-key from a resource string; empty when the string is missing.
std::u16string fax_UserKeyPathOfString(HWND window, WORD selector, UINT subkeyId);
