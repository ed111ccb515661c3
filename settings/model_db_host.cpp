// The model database reader's seam to the process: file loading, blocks, ANSI text, string libraries,
// lock 0 and the locale answers. Each function is the one place to change when its service moves.
#include "settings/model_db_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "settings/process_services.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/resource.h"
#include "win/text.h"

namespace {

constexpr DWORD kMaxFileBytes = 0x7FFFFFFF;  // lengths are held in a DWORD cursor with room to add
constexpr DWORD kStringLibraryFlags = DONT_RESOLVE_DLL_REFERENCES | LOAD_WITH_ALTERED_SEARCH_PATH;

struct Lock0 {
  Lock0() { mdbh_Lock0(); }
  ~Lock0() { mdbh_Unlock0(); }
  Lock0(const Lock0&) = delete;
  Lock0& operator=(const Lock0&) = delete;
};

std::string HostPath(const std::u16string& path)
{
  std::string out;
  for (char16_t c : path) {
    if (c >= 0x80) return std::string();  // host paths given to the reader are ASCII
    out += static_cast<char>(c);
  }
  return out;
}

// A host path ("/..."), as the layer's loader also accepts them: read with the C library.
int LoadHostFile(const std::string& host, BYTE** data, DWORD* length)
{
  int status = 1;
  FILE* f = host.empty() ? nullptr : std::fopen(host.c_str(), "rb");
  if (f == nullptr) return status;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    if (size >= 0 && static_cast<unsigned long>(size) <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0) {
      BYTE* block = static_cast<BYTE*>(mdbh_Alloc(static_cast<SIZE_T>(size)));
      if (block == nullptr) {
        status = 4;
      } else if (std::fread(block, 1, static_cast<SIZE_T>(size), f) == static_cast<SIZE_T>(size)) {
        *data = block;
        *length = static_cast<DWORD>(size);
        status = 0;
      } else {
        mdbh_Free(block);
      }
    }
  }
  std::fclose(f);
  return status;
}

// A Windows path: opened for shared reading and read whole into a block. (A read-only view copied out and
// unmapped gives the same bytes, but the unmapping of a view costs the process a flush of its address
// translations on every processor it ran on, and the document events load the model on every page.)
int LoadMappedFile(LPCWSTR path, BYTE** data, DWORD* length)
{
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  int status = 1;
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  if (size == 0 && high == 0) {
    *data = static_cast<BYTE*>(mdbh_Alloc(0));  // an empty file maps to nothing; its header check fails
    *length = 0;
    status = *data != nullptr ? 0 : 4;
  } else if (size != INVALID_FILE_SIZE && high == 0 && size <= kMaxFileBytes) {
    BYTE* block = static_cast<BYTE*>(mdbh_Alloc(size));
    DWORD done = 0;
    while (block != nullptr && done < size) {
      DWORD n = 0;
      if (!ReadFile(file, block + done, size - done, &n, nullptr) || n == 0) break;
      done += n;
    }
    if (block == nullptr) {
      status = 4;
    } else if (done != size) {
      mdbh_Free(block);  // the file changed under the reader: no model
    } else {
      *data = block;
      *length = size;
      status = 0;
    }
  }
  CloseHandle(file);
  return status;
}

}  // namespace

int mdbh_LoadFile(LPCWSTR path, BYTE** data, DWORD* length)
{
  *data = nullptr;
  *length = 0;
  if (path == nullptr || path[0] == 0) return 1;
  Lock0 lock;
  if (path[0] == u'/') return LoadHostFile(HostPath(path), data, length);
  return LoadMappedFile(path, data, length);
}

void* mdbh_Alloc(SIZE_T bytes)
{
  return GlobalAlloc(GPTR, bytes == 0 ? 1 : bytes);
}

void mdbh_Free(void* block)
{
  if (block != nullptr) GlobalFree(block);
}

WCHAR* mdbh_CopyText(const std::u16string& text)
{
  auto* out = static_cast<WCHAR*>(mdbh_Alloc((text.size() + 1) * sizeof(WCHAR)));
  if (out != nullptr && !text.empty()) std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
  return out;
}

std::u16string mdbh_AnsiToWide(const BYTE* text, SIZE_T length)
{
  SIZE_T n = 0;
  while (n < length && text[n] != 0) ++n;
  if (n == 0) return std::u16string();
  // Printable ASCII reads the same in every code page, and most names are nothing else: they are widened here
  // rather than through the code page's tables.
  if (std::all_of(text, text + n, [](BYTE b) { return b >= 0x20 && b < 0x7F; })) return std::u16string(text, text + n);
  const auto* source = reinterpret_cast<LPCSTR>(text);
  // No code page makes more characters than bytes, so one pass into room for n characters does; the measuring
  // pass stays for a conversion that asks for more all the same.
  std::u16string out(n, u'\0');
  int chars = MultiByteToWideChar(CP_ACP, 0, source, static_cast<int>(n), out.data(), static_cast<int>(n));
  if (chars <= 0) {
    chars = MultiByteToWideChar(CP_ACP, 0, source, static_cast<int>(n), nullptr, 0);
    if (chars <= 0) return std::u16string();
    out.assign(static_cast<size_t>(chars), u'\0');
    chars = MultiByteToWideChar(CP_ACP, 0, source, static_cast<int>(n), out.data(), chars);
  }
  out.resize(chars > 0 ? static_cast<size_t>(chars) : 0);
  return out;
}

HMODULE mdbh_LoadStringLibrary(const std::u16string& path)
{
  return LoadLibraryExW(path.c_str(), nullptr, kStringLibraryFlags);
}

void mdbh_FreeStringLibrary(HMODULE library)
{
  if (library != nullptr) FreeLibrary(library);
}

int mdbh_LoadString(HMODULE library, UINT id, WCHAR* buffer, int capacity)
{
  if (buffer == nullptr || capacity <= 0) return 0;
  buffer[0] = 0;
  int n = LoadStringW(library, id, buffer, capacity);
  return n > 0 ? n : 0;
}

void mdbh_Lock0()
{
  sys_LockGlobal(SYS_LOCK_MODEL_DB);
}

void mdbh_Unlock0()
{
  sys_UnlockGlobal(SYS_LOCK_MODEL_DB);
}

WORD mdbh_GetPaperRegion(int flag)
{
  return sys_GetPaperRegion(flag);
}

BYTE mdbh_GetCountryGroup(int flag)
{
  return sys_GetCountryGroup(flag);
}

BYTE mdbh_GetCountryFlag()
{
  return sys_GetCountryFlag();
}

BOOL mdbh_GetResourceLangId(WORD* langId)
{
  return sys_GetResourceLangId(langId) != 0 ? TRUE : FALSE;
}
