// Read-only file mapping: CreateFileMappingW, MapViewOfFile and UnmapViewOfFile.
// 64-bit file offsets and inode numbers on 32-bit hosts too: the file units share records holding them.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>

#include "files_internal.h"
#include "win/error.h"
#include "win/files.h"

namespace {

// Views start at multiples of the allocation granularity of Windows.
constexpr std::uint64_t kAllocationGranularity = 64 * 1024;

// Holds what a view needs: the open file and the number of bytes that views may reach, fixed when
// the mapping is created.
struct MappingObject : KernelObject {
  MappingObject() : KernelObject(kHandleKindMapping) {}
  std::shared_ptr<FileObject> file;  // keeps the file open (and its sharing in force) while mapped
  std::uint64_t size = 0;
};

// A view's share in its mapping, and through it in the file, so both outlive their closed handles
// until UnmapViewOfFile. The length is kept because munmap needs it and the Windows call does not
// pass it.
struct View {
  std::shared_ptr<MappingObject> mapping;
  size_t length = 0;
};

// Guards g_views, which is keyed by base address, the one thing UnmapViewOfFile is given.
std::mutex g_viewLock;
std::map<std::uintptr_t, View> g_views;

}  // namespace

WINBASEAPI HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES /*security*/, DWORD protect,
                                     DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR /*name*/)
{
  auto fail = [](DWORD error) -> HANDLE {
    SetLastError(error);
    return nullptr;
  };
  // Memory backed by the paging file (no file) is not offered: the driver maps files only.
  if (file == INVALID_HANDLE_VALUE) return fail(ERROR_INVALID_HANDLE);
  auto f = hdl_GetAs<FileObject>(file, kHandleKindFile);
  if (!f) return nullptr;
  if (protect != PAGE_READONLY) return fail(ERROR_INVALID_PARAMETER);
  if ((f->access & kAccessRead) == 0) return fail(ERROR_ACCESS_DENIED);
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) return fail(fs_ErrorFromErrno(errno));
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  // The two halves form one 64-bit size: high 1 and low 0 ask for 4 GiB. Zero in both means the
  // whole file, which an empty file cannot satisfy.
  const std::uint64_t asked = (static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  if (asked == 0 && fileSize == 0) return fail(ERROR_FILE_INVALID);
  // A read-only mapping cannot grow the file.
  if (asked > fileSize) return fail(ERROR_INVALID_PARAMETER);
  auto mapping = std::make_shared<MappingObject>();
  mapping->file = f;
  mapping->size = asked == 0 ? fileSize : asked;
  HANDLE h = hdl_Add(std::move(mapping));
  SetLastError(ERROR_SUCCESS);
  return h;
}

WINBASEAPI LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                                SIZE_T bytesToMap)
{
  auto fail = [](DWORD error) -> LPVOID {
    SetLastError(error);
    return nullptr;
  };
  auto m = hdl_GetAs<MappingObject>(mapping, kHandleKindMapping);
  if (!m) return nullptr;
  if ((desiredAccess & (FILE_MAP_WRITE | FILE_MAP_COPY)) != 0) return fail(ERROR_ACCESS_DENIED);
  if ((desiredAccess & FILE_MAP_READ) == 0) return fail(ERROR_INVALID_PARAMETER);
  const std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
  // An offset of 65536 passes, 4096 does not. Refusing an offset at or past the end also means
  // that at least one byte is left to map.
  if (offset % kAllocationGranularity != 0 || offset >= m->size) return fail(ERROR_INVALID_PARAMETER);
  const std::uint64_t available = m->size - offset;
  // With a mapping of 100000 bytes and offset 65536, a request of 0 maps the remaining 34464
  // bytes, and 34465 is refused.
  const std::uint64_t length = bytesToMap == 0 ? available : bytesToMap;
  if (length > available || length > SIZE_MAX) return fail(ERROR_INVALID_PARAMETER);

  // Counted before mmap, so that there is no moment at which the view exists but fs_IsMapped does
  // not know of it; a failed mmap takes the count back.
  fs_AddMapped(m->file->key, 1);
  void* base = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, m->file->fd,
                      static_cast<off_t>(offset));
  if (base == MAP_FAILED) {
    fs_AddMapped(m->file->key, -1);
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  std::lock_guard<std::mutex> guard(g_viewLock);
  g_views[reinterpret_cast<std::uintptr_t>(base)] = View{m, static_cast<size_t>(length)};
  SetLastError(ERROR_SUCCESS);
  return base;
}

WINBASEAPI BOOL UnmapViewOfFile(LPCVOID baseAddress)
{
  View view;
  {
    std::lock_guard<std::mutex> guard(g_viewLock);
    auto it = g_views.find(reinterpret_cast<std::uintptr_t>(baseAddress));
    if (it == g_views.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    // The entry goes before munmap: once the address is free, another thread's MapViewOfFile may
    // get the same one and register it, and a later erase would remove that new view.
    view = std::move(it->second);
    g_views.erase(it);
  }
  ::munmap(const_cast<void*>(baseAddress), view.length);
  // The count drops only after the pages are gone, and the key is still reachable because the
  // local view holds the mapping.
  fs_AddMapped(view.mapping->file->key, -1);
  return TRUE;
}
