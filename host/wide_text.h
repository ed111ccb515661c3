// Texts of the command line and the scripts as the layer's wide texts, and back.
#pragma once

#include <string>

#include "win/types.h"

// The text in the code page (CP_ACP for options, CP_UTF8 for scripts) as UTF-16; empty when it cannot be read.
std::u16string host_Widen(const std::string& text, UINT codePage);
// A terminated wide text as UTF-8; empty for null.
std::string host_Narrow(const WCHAR* text);
