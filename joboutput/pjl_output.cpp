// The bounded ANSI output of the PJL writers.
#include "joboutput/pjl_output.h"

#include <cstring>
#include <string>

#include "joboutput/pjl_codes.h"
#include "win/text.h"

// Builds ANSI text in a caller's buffer without owning or growing it. Appends of single texts and
// pairs all end in pjl_AppendBytes, the one place that checks room and advances the length, so a
// text goes in whole or not at all. pjl_WideToAnsi stands apart and fills a plain char array.
PjlOutput pjl_MakeOutput(char* data, DWORD capacity)
{
  PjlOutput out{data, capacity, 0};
  if (data != nullptr && capacity > 0) data[0] = '\0';
  return out;
}

// The full-buffer test comes first because the unsigned subtraction after it would wrap. With
// capacity 10 and length 6, at most 10 - 6 - 1 = 3 bytes fit.
LONG pjl_AppendBytes(PjlOutput* out, const char* bytes, LONG count)
{
  if (count < 0) return PJL_ERR_LENGTH;
  if (out == nullptr || out->data == nullptr || (count > 0 && bytes == nullptr)) return PJL_ERR_COPY;
  // Room for the bytes and the terminator that follows them.
  if (out->length >= out->capacity || static_cast<DWORD>(count) > out->capacity - out->length - 1) return PJL_ERR_COPY;
  if (count > 0) std::memcpy(out->data + out->length, bytes, static_cast<size_t>(count));
  out->length += static_cast<DWORD>(count);
  out->data[out->length] = '\0';
  return count;
}

LONG pjl_CopyAnsi(PjlOutput* out, const char* text)
{
  if (text == nullptr) return PJL_ERR_COPY;
  return pjl_AppendBytes(out, text, static_cast<LONG>(std::strlen(text)));
}

bool pjl_WideToAnsi(LPCWSTR text, size_t maxChars, char* out, size_t capacity, size_t* length)
{
  if (text == nullptr || out == nullptr || capacity == 0) return false;
  size_t chars = 0;
  while (chars < maxChars && text[chars] != 0) ++chars;
  *length = 0;
  out[0] = '\0';
  if (chars == 0) return true;
  // An explicit character count means no terminator is converted, so one byte is held back for it.
  // Text that does not fit fails instead of being cut.
  const int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(chars), out, static_cast<int>(capacity - 1),
                                    nullptr, nullptr);
  if (n <= 0) return false;
  out[n] = '\0';
  *length = static_cast<size_t>(n);
  return true;
}

LONG pjl_AppendWide(PjlOutput* out, LPCWSTR text)
{
  if (text == nullptr) return PJL_ERR_COPY;
  const int wideChars = lstrlenW(text);
  if (wideChars == 0) return pjl_AppendBytes(out, "", 0);
  // The first call only measures, since one wide character may need several ANSI bytes.
  const int needed = WideCharToMultiByte(CP_ACP, 0, text, wideChars, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return PJL_ERR_NO_MEMORY;
  std::string ansi(static_cast<size_t>(needed), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, text, wideChars, ansi.data(), needed, nullptr, nullptr) != needed) {
    return PJL_ERR_NO_MEMORY;
  }
  return pjl_AppendBytes(out, ansi.data(), needed);
}

LONG pjl_AppendWidePair(PjlOutput* out, LPCWSTR first, LPCWSTR second)
{
  if (out == nullptr) return PJL_ERR_COPY;
  // Remembered so that a failing second text also removes the first.
  const DWORD start = out->length;
  LONG total = 0;
  for (LPCWSTR text : {first, second}) {
    if (text == nullptr) continue;
    const LONG n = pjl_AppendWide(out, text);
    if (n < 0) {
      pjl_Truncate(out, start);
      return n;
    }
    total += n;
  }
  return total;
}

void pjl_Truncate(PjlOutput* out, DWORD length)
{
  if (out == nullptr || out->data == nullptr || length > out->length) return;
  out->length = length;
  // At zero capacity there is no byte for a terminator.
  if (length < out->capacity) out->data[length] = '\0';
}
