// UTF-8 <-> UTF-16 conversion for the layer's own use.
#include "utf8.h"

namespace {

// Converts between UTF-8 and UTF-16 one code point at a time: each direction decodes, checks and
// then re-encodes through an append helper. Strict calls stop at the first malformed sequence and
// return false, with out holding what was converted so far; lenient calls put this character in
// its place and go on. The input must not view the output string, which is cleared first.
constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(char32_t c, std::string& out)
{
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC takes this branch and becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(char32_t c, std::u16string& out)
{
  if (c >= 0x10000) {
    // The 20 bits left are split in halves: U+1F600 gives 0xF600, hence D83D and DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

}  // namespace

bool utf_ToUtf8(std::u16string_view text, std::string& out, bool strict)
{
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Reverses the split in AppendUtf16; the extra ++i consumes the low surrogate.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (strict) return false;
      c = kReplacement;
    }
    AppendUtf8(c, out);
  }
  return true;
}

bool utf_ToUtf16(std::string_view text, std::u16string& out, bool strict)
{
  out.clear();
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    char32_t c = 0;
    // The smallest code point that needs this sequence length, used to refuse overlong forms: C0
    // 80 decodes to 0, below 0x80.
    char32_t min = 0;
    if (b0 < 0x80) {
      c = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      extra = 1;
      c = b0 & 0x1F;
      min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2;
      c = b0 & 0x0F;
      min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3;
      c = b0 & 0x07;
      min = 0x10000;
    } else {
      if (strict) return false;
      AppendUtf16(kReplacement, out);
      ++i;
      continue;
    }
    // i is below the size, so the subtraction cannot wrap. A sequence cut off by the end of the
    // text skips the loop and leaves used at 1.
    bool valid = extra <= text.size() - i - 1;
    size_t used = 1;
    for (size_t k = 1; valid && k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      c = (c << 6) | (b & 0x3F);
      ++used;
    }
    if (valid && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
    if (!valid) {
      if (strict) return false;
      AppendUtf16(kReplacement, out);
      // Only the bytes accepted so far are skipped. In E2 82 41 the 41 is no continuation byte, so
      // one replacement is written and 41 is then read as A.
      i += used;
      continue;
    }
    AppendUtf16(c, out);
    i += used;
  }
  return true;
}

std::string utf_ToUtf8Lenient(std::u16string_view text)
{
  std::string out;
  (void)utf_ToUtf8(text, out, false);
  return out;
}

std::u16string utf_ToUtf16Lenient(std::string_view text)
{
  std::u16string out;
  (void)utf_ToUtf16(text, out, false);
  return out;
}
