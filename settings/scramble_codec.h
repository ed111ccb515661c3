// The string scramble and the base64 codec of protected texts (declared for every module in joboutput/scramble.h).
#pragma once

#include "win/types.h"

// Status codes shared by the three routines.
constexpr int SCR_OK = 0;
constexpr int SCR_NULL_ARGUMENT = -1;   // null input, output or count pointer
constexpr int SCR_BAD_LENGTH = -2;      // input length or capacity of 0 or less
constexpr int SCR_NO_ROOM = -3;         // capacity too small; nothing written
constexpr int SCR_BAD_CHARACTER = -4;   // base64 text with a character outside the alphabet; nothing written

// Output byte i = input byte i XOR key byte (i mod 4); needs capacity >= length, writes length bytes.
[[nodiscard]] int scr_XorScramble(const BYTE* input, int length, BYTE* output, DWORD* written, int capacity);
// Base64 (standard alphabet, '=' padding, no line breaks, no terminator): 4 x ceil(length / 3) bytes.
[[nodiscard]] int scr_Base64Encode(const BYTE* input, int length, BYTE* output, DWORD* written, int capacity);
// Decodes base64 text of `length` bytes; needs capacity >= ceil(length / 4) x 3. White space (9-13, 32) is
// skipped; decoding stops at a zero byte, at '=' in place 3 or 4, or at an incomplete group. A character
// outside the alphabet is refused with SCR_BAD_CHARACTER and nothing is written.
[[nodiscard]] int scr_Base64Decode(const BYTE* input, int length, BYTE* output, DWORD* written, int capacity);
