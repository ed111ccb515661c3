// The renderer's pixel, text and block conversions.
#include <cstring>

#include "render/pipeline/common_members.h"
#include "settings/setting_dictionary.h"
#include "win/windows.h"

namespace {

// Converts pixel rows, ANSI and wide text, and memory blocks for the renderer. The functions share
// no state and can be called in any order. Those that fill a caller's buffer do nothing, or report
// zero, when that buffer is null.
constexpr DWORD kSettingsRecordBytes = 5848;
constexpr DWORD kPixelBytes = 3;
constexpr BYTE kWhite = 0xFF;

}  // namespace

// ---- Conversions ---------------------------------------------------------------------------------------------

void util_ForceNonWhiteToBlack(const BYTE* source, BYTE* destination, DWORD pixelsPerRow, DWORD rows)
{
  if (source == nullptr || destination == nullptr) return;
  const size_t pixels = static_cast<size_t>(pixelsPerRow) * rows;
  for (size_t i = 0; i < pixels; ++i) {
    const BYTE* s = source + i * kPixelBytes;
    // One byte below 255 is enough for black: 255, 255, 254 becomes 0, 0, 0. The pixel is read in
    // full before it is written, so source and destination may be the same buffer.
    const BYTE v = (s[0] == kWhite && s[1] == kWhite && s[2] == kWhite) ? kWhite : 0;
    std::memset(destination + i * kPixelBytes, v, kPixelBytes);
  }
}

void util_InvertBytes(const BYTE* source, BYTE* destination, DWORD bytesPerRow, DWORD rows)
{
  if (source == nullptr || destination == nullptr) return;
  const size_t bytes = static_cast<size_t>(bytesPerRow) * rows;
  for (size_t i = 0; i < bytes; ++i) destination[i] = static_cast<BYTE>(~source[i]);
}

int util_AnsiToWide(WCHAR* out, int capacityBytes, int* byteCount, const char* text, int length)
{
  if (byteCount != nullptr) *byteCount = 0;
  // A capacity below one character must stop here: passed on as 0, it would make
  // MultiByteToWideChar return the size needed and write nothing.
  if (out == nullptr || text == nullptr || capacityBytes < static_cast<int>(sizeof(WCHAR))) return 0;
  // An odd capacity rounds down, so 7 bytes hold 3 characters. Text that does not fit fails as a
  // whole and gives 0. No terminator is added; one is written only if `length` covers it or is -1.
  const int chars = MultiByteToWideChar(CP_ACP, 0, text, length, out, capacityBytes / static_cast<int>(sizeof(WCHAR)));
  const int bytes = chars > 0 ? chars * static_cast<int>(sizeof(WCHAR)) : 0;
  if (byteCount != nullptr) *byteCount = bytes;
  return bytes;
}

int util_AnsiToWideBuf(WCHAR* out, const char* text, int capacity)
{
  if (out == nullptr || text == nullptr) return 0;
  const int length = static_cast<int>(std::strlen(text));
  // Without a capacity the caller vouches that `out` holds the text's length plus one.
  if (capacity < 1) capacity = length + 1;
  // The conversion runs into a buffer of its own, so that a text longer than the capacity is cut, not failed.
  WCHAR* whole = static_cast<WCHAR*>(GlobalAlloc(GPTR, (static_cast<size_t>(length) + 1) * sizeof(WCHAR)));
  if (whole == nullptr) {
    out[0] = 0;
    return 0;
  }
  int chars = length > 0 ? MultiByteToWideChar(CP_ACP, 0, text, length, whole, length + 1) : 0;
  if (chars < 0) chars = 0;
  // Keeps one place for the terminator: with capacity 5, ten characters are cut to 4 and out[4]
  // becomes 0.
  if (chars > capacity - 1) chars = capacity - 1;
  std::memcpy(out, whole, static_cast<size_t>(chars) * sizeof(WCHAR));
  out[chars] = 0;
  GlobalFree(whole);
  return chars;
}

void util_CopyWideBounded(WCHAR* destination, LPCWSTR source, size_t capacity)
{
  if (destination == nullptr || capacity == 0) return;
  size_t i = 0;
  if (source != nullptr) {
    for (; i + 1 < capacity && source[i] != 0; ++i) destination[i] = source[i];
  }
  for (; i < capacity; ++i) destination[i] = 0;
}

size_t util_StrLenBounded(const char* bytes, size_t maximum)
{
  if (bytes == nullptr) return 0;
  size_t n = 0;
  while (n < maximum && bytes[n] != 0) ++n;
  return n;
}

// On success the old pointer is dead and the caller must go on with the returned one.
void* util_ResizeGlobalBlock(void* block, size_t oldLength, size_t newSize)
{
  void* grown = GlobalAlloc(GPTR, newSize);
  if (grown == nullptr) return nullptr;
  if (block != nullptr) {
    std::memcpy(grown, block, oldLength < newSize ? oldLength : newSize);
    GlobalFree(block);
  }
  return grown;
}

int util_IsAtLeast(DWORD a, DWORD b) { return a >= b ? 1 : 0; }

void rset_CopyExtensionBlock(void* destination, const void* source)
{
  if (destination == nullptr || source == nullptr) return;
  // Bytes below the extension base keep the destination's own values. Both pointers must address
  // whole records that do not overlap.
  std::memcpy(static_cast<BYTE*>(destination) + kDdmExtensionBase, static_cast<const BYTE*>(source) + kDdmExtensionBase,
              kSettingsRecordBytes - kDdmExtensionBase);
}
