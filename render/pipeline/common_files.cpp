// The renderer's file primitives, temporary file names and pixel, text and block conversions.
#include <cstring>

#include "render/pipeline/common_members.h"
#include "settings/setting_dictionary.h"
#include "win/windows.h"

namespace {

constexpr WCHAR kDefaultTempPrefix[] = u"QVP";
constexpr DWORD kSettingsRecordBytes = 5848;
constexpr DWORD kPixelBytes = 3;
constexpr BYTE kWhite = 0xFF;

bool Invalid(HANDLE file) { return file == INVALID_HANDLE_VALUE || file == nullptr; }

// A folder answer that fits the buffer (the length, not the size needed).
bool Fits(DWORD length, DWORD capacity) { return length > 0 && length < capacity; }

}  // namespace

// ---- Files ---------------------------------------------------------------------------------------------------

HANDLE util_OpenFile(LPCWSTR name, DWORD flags)
{
  if (name == nullptr) return INVALID_HANDLE_VALUE;
  const DWORD access = (flags & UTIL_FILE_READ_ONLY) ? GENERIC_READ : (GENERIC_READ | GENERIC_WRITE);
  const DWORD disposition = (flags & UTIL_FILE_CREATE) ? CREATE_ALWAYS : OPEN_ALWAYS;
  return CreateFileW(name, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL util_CloseFile(HANDLE file)
{
  if (Invalid(file)) return 0;
  return CloseHandle(file) ? 1 : 0;
}

BOOL util_ReadFile(HANDLE file, void* buffer, DWORD bytes, DWORD* read)
{
  if (read != nullptr) *read = 0;
  if (Invalid(file) || buffer == nullptr) return 0;
  if (bytes == 0) return 1;
  DWORD done = 0;
  if (!ReadFile(file, buffer, bytes, &done, nullptr)) return 0;
  if (read != nullptr) *read = done;
  return 1;
}

BOOL util_WriteFile(HANDLE file, const void* bytes, DWORD length, DWORD* written)
{
  if (written != nullptr) *written = 0;
  if (Invalid(file) || bytes == nullptr) return 0;
  if (length == 0) return 1;
  DWORD done = 0;
  if (!WriteFile(file, bytes, length, &done, nullptr)) return 0;
  if (written != nullptr) *written = done;
  return 1;
}

LONG util_SeekFile(HANDLE file, LONG offset)
{
  if (Invalid(file)) return -1;
  const DWORD at = SetFilePointer(file, offset, nullptr, FILE_BEGIN);
  return at == INVALID_SET_FILE_POINTER ? -1 : static_cast<LONG>(at);
}

LONG util_SeekFileEnd(HANDLE file)
{
  if (Invalid(file)) return -1;
  const DWORD at = SetFilePointer(file, 0, nullptr, FILE_END);
  return at == INVALID_SET_FILE_POINTER ? -1 : static_cast<LONG>(at);
}

// ---- Temporary file names ------------------------------------------------------------------------------------

int util_MakeTempFileNameEx(WCHAR* path, LPCWSTR prefix)
{
  if (path == nullptr) return 0;
  if (prefix == nullptr) prefix = kDefaultTempPrefix;
  WCHAR folder[UTIL_TEMP_PATH_CHARS] = {};
  using FolderFn = bool (*)(WCHAR*, DWORD);
  static constexpr FolderFn kFolders[] = {
      [](WCHAR* f, DWORD n) { return Fits(GetTempPathW(n, f), n); },
      [](WCHAR* f, DWORD n) { return Fits(GetWindowsDirectoryW(f, n), n); },
      [](WCHAR* f, DWORD n) { return Fits(GetSystemDirectoryW(f, n), n); },
      [](WCHAR* f, DWORD n) { return Fits(GetCurrentDirectoryW(n, f), n); },
  };
  for (FolderFn get : kFolders) {
    if (get(folder, UTIL_TEMP_PATH_CHARS) && GetTempFileNameW(folder, prefix, 0, path) != 0) return 1;
  }
  // No folder takes a file. A fixed name in the root of drive C would be shared by every job and every user,
  // so the caller gets a failure instead.
  path[0] = 0;
  return 0;
}

int util_MakeTempFileName(WCHAR* path) { return util_MakeTempFileNameEx(path, nullptr); }

// ---- Conversions ---------------------------------------------------------------------------------------------

void util_ForceNonWhiteToBlack(const BYTE* source, BYTE* destination, DWORD pixelsPerRow, DWORD rows)
{
  if (source == nullptr || destination == nullptr) return;
  const size_t pixels = static_cast<size_t>(pixelsPerRow) * rows;
  for (size_t i = 0; i < pixels; ++i) {
    const BYTE* s = source + i * kPixelBytes;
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
  if (out == nullptr || text == nullptr || capacityBytes < static_cast<int>(sizeof(WCHAR))) return 0;
  const int chars = MultiByteToWideChar(CP_ACP, 0, text, length, out, capacityBytes / static_cast<int>(sizeof(WCHAR)));
  const int bytes = chars > 0 ? chars * static_cast<int>(sizeof(WCHAR)) : 0;
  if (byteCount != nullptr) *byteCount = bytes;
  return bytes;
}

int util_AnsiToWideBuf(WCHAR* out, const char* text, int capacity)
{
  if (out == nullptr || text == nullptr) return 0;
  const int length = static_cast<int>(std::strlen(text));
  if (capacity < 1) capacity = length + 1;
  // The conversion runs into a buffer of its own, so that a text longer than the capacity is cut, not failed.
  WCHAR* whole = static_cast<WCHAR*>(GlobalAlloc(GPTR, (static_cast<size_t>(length) + 1) * sizeof(WCHAR)));
  if (whole == nullptr) {
    out[0] = 0;
    return 0;
  }
  int chars = length > 0 ? MultiByteToWideChar(CP_ACP, 0, text, length, whole, length + 1) : 0;
  if (chars < 0) chars = 0;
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
  std::memcpy(static_cast<BYTE*>(destination) + kDdmExtensionBase, static_cast<const BYTE*>(source) + kDdmExtensionBase,
              kSettingsRecordBytes - kDdmExtensionBase);
}
