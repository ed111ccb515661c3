// UTF-8 <-> UTF-16 conversion for the layer's own use (host file names, hive files, module paths).
#pragma once

#include <string>
#include <string_view>

// Strict conversions refuse a lone surrogate, a malformed or overlong sequence and answer false; lenient ones
// put U+FFFD in its place and always succeed.
[[nodiscard]] bool utf_ToUtf8(std::u16string_view text, std::string& out, bool strict);
[[nodiscard]] bool utf_ToUtf16(std::string_view text, std::u16string& out, bool strict);

// Lenient forms for text that is only shown or looked up.
std::string utf_ToUtf8Lenient(std::u16string_view text);
std::u16string utf_ToUtf16Lenient(std::string_view text);
