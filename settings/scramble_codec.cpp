// The string scramble and the base64 codec of protected texts.
#include "settings/scramble_codec.h"

#include <cstdint>

#include "settings/driver_config.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr BYTE kPad = '=';
constexpr int kNotBase64 = -1;

// Six-bit value of each byte, kNotBase64 for bytes outside the alphabet.
constexpr auto kDecodeTable = [] {
  struct Table {
    signed char v[256];
  } t{};
  for (int i = 0; i < 256; ++i) t.v[i] = kNotBase64;
  for (int i = 0; i < 64; ++i) t.v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  return t;
}();
static_assert(kDecodeTable.v[static_cast<unsigned char>('A')] == 0 && kDecodeTable.v[static_cast<unsigned char>('/')] == 63 &&
              kDecodeTable.v[static_cast<unsigned char>('=')] == kNotBase64);

bool IsSpace(BYTE c) { return c == ' ' || (c >= 9 && c <= 13); }

// Common argument checks of the three routines.
int CheckArgs(const BYTE* input, int length, const BYTE* output, const DWORD* written, int capacity)
{
  if (input == nullptr || output == nullptr || written == nullptr) return SCR_NULL_ARGUMENT;
  if (length <= 0 || capacity <= 0) return SCR_BAD_LENGTH;
  return SCR_OK;
}

// Reads the next significant character at or after *pos within the length; 0 when the text ends (its end or a
// zero byte).
BYTE NextSignificant(const BYTE* input, int length, int* pos)
{
  while (*pos < length && IsSpace(input[*pos])) ++*pos;
  if (*pos >= length) return 0;
  return input[(*pos)++];
}

// One pass of the decoder. With out null it only checks the text and counts the bytes, so that a text with a
// character outside the alphabet is refused before anything is written.
int DecodePass(const BYTE* input, int length, BYTE* out, DWORD* produced)
{
  DWORD n = 0;
  int pos = 0;
  for (;;) {
    BYTE c[4];
    int got = 0;
    for (; got < 4; ++got) {
      c[got] = NextSignificant(input, length, &pos);
      if (c[got] == 0) break;
      // '=' ends the text only in place 3 or 4.
      if (c[got] == kPad && got >= 2) break;
      if (kDecodeTable.v[c[got]] == kNotBase64) return SCR_BAD_CHARACTER;
    }
    if (got < 2) break;  // end of text or an incomplete group
    const DWORD v0 = static_cast<DWORD>(kDecodeTable.v[c[0]]);
    const DWORD v1 = static_cast<DWORD>(kDecodeTable.v[c[1]]);
    if (got == 2) {
      // A group cut after two characters gives a byte only when '=' closes it.
      if (c[2] == kPad) {
        if (out != nullptr) out[n] = static_cast<BYTE>((v0 << 2) | (v1 >> 4));
        ++n;
      }
      break;
    }
    const DWORD v2 = static_cast<DWORD>(kDecodeTable.v[c[2]]);
    if (got == 3) {
      if (c[3] == kPad) {
        if (out != nullptr) {
          out[n] = static_cast<BYTE>((v0 << 2) | (v1 >> 4));
          out[n + 1] = static_cast<BYTE>(((v1 & 0xF) << 4) | (v2 >> 2));
        }
        n += 2;
      }
      break;
    }
    const DWORD v3 = static_cast<DWORD>(kDecodeTable.v[c[3]]);
    if (out != nullptr) {
      out[n] = static_cast<BYTE>((v0 << 2) | (v1 >> 4));
      out[n + 1] = static_cast<BYTE>(((v1 & 0xF) << 4) | (v2 >> 2));
      out[n + 2] = static_cast<BYTE>(((v2 & 0x3) << 6) | v3);
    }
    n += 3;
  }
  *produced = n;
  return SCR_OK;
}

}  // namespace

int scr_XorScramble(const BYTE* input, int length, BYTE* output, DWORD* written, int capacity)
{
  if (const int rc = CheckArgs(input, length, output, written, capacity); rc != SCR_OK) return rc;
  if (capacity < length) return SCR_NO_ROOM;
  for (int i = 0; i < length; ++i) output[i] = static_cast<BYTE>(input[i] ^ drvcfg::kScrambleKey[i % 4]);
  *written = static_cast<DWORD>(length);
  return SCR_OK;
}

int scr_Base64Encode(const BYTE* input, int length, BYTE* output, DWORD* written, int capacity)
{
  if (const int rc = CheckArgs(input, length, output, written, capacity); rc != SCR_OK) return rc;
  const std::int64_t needed = (static_cast<std::int64_t>(length) + 2) / 3 * 4;
  if (capacity < needed) return SCR_NO_ROOM;
  DWORD n = 0;
  int i = 0;
  for (; i + 3 <= length; i += 3) {
    const DWORD v = (static_cast<DWORD>(input[i]) << 16) | (static_cast<DWORD>(input[i + 1]) << 8) | input[i + 2];
    output[n++] = static_cast<BYTE>(kAlphabet[(v >> 18) & 63]);
    output[n++] = static_cast<BYTE>(kAlphabet[(v >> 12) & 63]);
    output[n++] = static_cast<BYTE>(kAlphabet[(v >> 6) & 63]);
    output[n++] = static_cast<BYTE>(kAlphabet[v & 63]);
  }
  const int rest = length - i;
  if (rest > 0) {
    const DWORD v = (static_cast<DWORD>(input[i]) << 16) | (rest == 2 ? static_cast<DWORD>(input[i + 1]) << 8 : 0u);
    output[n++] = static_cast<BYTE>(kAlphabet[(v >> 18) & 63]);
    output[n++] = static_cast<BYTE>(kAlphabet[(v >> 12) & 63]);
    output[n++] = rest == 2 ? static_cast<BYTE>(kAlphabet[(v >> 6) & 63]) : kPad;
    output[n++] = kPad;
  }
  *written = n;
  return SCR_OK;
}

int scr_Base64Decode(const BYTE* input, int length, BYTE* output, DWORD* written, int capacity)
{
  if (const int rc = CheckArgs(input, length, output, written, capacity); rc != SCR_OK) return rc;
  const std::int64_t needed = (static_cast<std::int64_t>(length) + 3) / 4 * 3;
  if (capacity < needed) return SCR_NO_ROOM;
  DWORD count = 0;
  if (const int rc = DecodePass(input, length, nullptr, &count); rc != SCR_OK) return rc;
  // The check pass and the write pass read the same bytes, so count <= needed <= capacity.
  const int rc = DecodePass(input, length, output, &count);
  *written = count;
  return rc;
}
