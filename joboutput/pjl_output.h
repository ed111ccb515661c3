// The bounded ANSI output of the PJL writers: a buffer with its capacity and the text primitives over it.
#pragma once

#include <cstddef>

#include "win/types.h"

// An output buffer. `length` counts the bytes written (no terminator); every write leaves a terminator after
// the last byte, so a write needs room for its bytes plus one. A null `data` or a write past the capacity
// fails with PJL_ERR_COPY and leaves the buffer as it was.
struct PjlOutput {
  char* data;
  DWORD capacity;
  DWORD length;
};

// A new output over a caller's buffer, terminated at its start when there is room.
PjlOutput pjl_MakeOutput(char* data, DWORD capacity);

// Appends `count` bytes; the count, or PJL_ERR_COPY / PJL_ERR_LENGTH.
[[nodiscard]] LONG pjl_AppendBytes(PjlOutput* out, const char* bytes, LONG count);
// Appends an ANSI text up to its terminator; its length or a code.
[[nodiscard]] LONG pjl_CopyAnsi(PjlOutput* out, const char* text);
// Converts a wide text to ANSI (CP_ACP) and appends it; its ANSI length, PJL_ERR_NO_MEMORY when the conversion
// fails, or the codes of pjl_AppendBytes.
[[nodiscard]] LONG pjl_AppendWide(PjlOutput* out, LPCWSTR text);
// Both texts one after the other (either may be null); the total, or the first failure (nothing appended).
[[nodiscard]] LONG pjl_AppendWidePair(PjlOutput* out, LPCWSTR first, LPCWSTR second);
// Cuts the output back to `length` bytes (a failed line is taken back whole).
void pjl_Truncate(PjlOutput* out, DWORD length);

// A wide text in the ANSI code page; false when it cannot be converted.
[[nodiscard]] bool pjl_WideToAnsi(LPCWSTR text, size_t maxChars, char* out, size_t capacity, size_t* length);
