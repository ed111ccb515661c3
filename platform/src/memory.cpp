// Global and local memory blocks, private heaps and the allocation-failure seam.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include <sys/mman.h>

#include "win/error.h"
#include "win/memory.h"

namespace {

constexpr UINT kLockCountMax = GMEM_LOCKCOUNT;
constexpr SIZE_T kHeapSizeFailed = static_cast<SIZE_T>(-1);
constexpr SIZE_T kHugePageBytes = SIZE_T{2} * 1024 * 1024;

// The tables keep addresses inverted, so that the leak checker does not count a block as reachable through
// them: a block the driver forgets to free is still reported as a leak.
using Hidden = std::uintptr_t;
Hidden Hide(const void* p)
{
  return ~reinterpret_cast<Hidden>(p);
}
void* Reveal(Hidden h)
{
  return reinterpret_cast<void*>(~h);
}

// A global block. A fixed block is keyed by its data address; a moveable block by a handle record of its
// own, whose address is the handle (so handle and data never coincide). A discarded block has no data.
struct GlobalBlock {
  Hidden data = Hide(nullptr);
  SIZE_T size = 0;
  bool moveable = false;
  UINT locks = 0;
  void* Data() const { return Reveal(data); }
};

struct MoveableHandle {
  int unused;
};

// The tables live until the process ends (never destroyed), so that a module's static destructor that frees
// a block at exit still finds them.
struct GlobalTables {
  std::mutex lock;
  std::unordered_map<Hidden, GlobalBlock> blocks;      // handle -> block
  std::unordered_map<Hidden, Hidden> moveableByData;  // data of a moveable block -> its handle
};

GlobalTables& Globals()
{
  static auto* tables = new GlobalTables;
  return *tables;
}

struct Heap {
  std::unordered_map<Hidden, SIZE_T> blocks;  // block -> bytes
  SIZE_T maximum = 0;                         // 0: grows without limit
  SIZE_T used = 0;
};

struct HeapTables {
  std::mutex lock;
  std::unordered_set<Hidden> heaps;
  Heap process;
};

HeapTables& Heaps()
{
  static auto* tables = new HeapTables;
  return *tables;
}

// Allocation-failure seam: checked without a lock while unarmed, the common case.
std::atomic<bool> g_failArmed{false};
std::mutex g_failLock;
DWORD g_failSkip = 0;
DWORD g_failCount = 0;

bool ShouldFail()
{
  if (!g_failArmed.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> guard(g_failLock);
  if (g_failSkip > 0) {
    --g_failSkip;
    return false;
  }
  if (g_failCount > 0) {
    if (--g_failCount == 0) g_failArmed.store(false, std::memory_order_release);
    return true;
  }
  g_failArmed.store(false, std::memory_order_release);
  return false;
}

// Whether a request for new memory fails: too large, or the seam says so. Each call that needs new memory
// asks once, so a test counts one allocation per GlobalAlloc, HeapAlloc, growing reallocation or HeapCreate.
bool Refused(SIZE_T bytes)
{
  return bytes > PLAT_MAX_BLOCK_BYTES || ShouldFail();
}

// Every byte the layer hands out comes from here; a zero-byte block still gets a unique address. Blocks of an
// image's size are laid on huge pages where the system lets a process ask for them: a 6 MB image buffer then
// costs three page faults instead of some fifteen hundred, which cost more than the copies into it.
void* RawAlloc(SIZE_T bytes, bool zero)
{
  const SIZE_T n = bytes == 0 ? 1 : bytes;
  if (n >= kHugePageBytes) {
    const SIZE_T whole = (n + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* p = nullptr;
    if (whole >= n && posix_memalign(&p, kHugePageBytes, whole) == 0) {
      (void)madvise(p, whole, MADV_HUGEPAGE);
      if (zero) std::memset(p, 0, n);
      return p;
    }
  }
  return zero ? std::calloc(1, n) : std::malloc(n);
}

// A new copy of `old` (oldSize bytes) in `bytes`, the grown part zeroed on request, the old one freed; null
// when out of memory, the old block then untouched.
void* RawResize(void* old, SIZE_T oldSize, SIZE_T bytes, bool zero)
{
  void* fresh = RawAlloc(bytes, false);
  if (fresh == nullptr) return nullptr;
  std::memcpy(fresh, old, oldSize < bytes ? oldSize : bytes);
  if (zero && bytes > oldSize) std::memset(static_cast<BYTE*>(fresh) + oldSize, 0, bytes - oldSize);
  std::free(old);
  return fresh;
}

std::nullptr_t Fail(DWORD code)
{
  SetLastError(code);
  return nullptr;
}

// The block behind a handle, or null (the caller holds the global lock).
GlobalBlock* FindBlock(GlobalTables& g, HGLOBAL mem)
{
  if (mem == nullptr) return nullptr;
  auto it = g.blocks.find(Hide(mem));
  return it == g.blocks.end() ? nullptr : &it->second;
}

}  // namespace

WINBASEAPI HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
  const bool zero = (flags & GMEM_ZEROINIT) != 0;
  if (Refused(bytes)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  GlobalTables& g = Globals();
  std::lock_guard<std::mutex> guard(g.lock);
  if ((flags & GMEM_MOVEABLE) == 0) {
    void* data = RawAlloc(bytes, zero);
    if (data == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    g.blocks[Hide(data)] = GlobalBlock{Hide(data), bytes, false, 0};
    return data;
  }
  // A moveable block of 0 bytes starts out discarded, as Windows makes it.
  void* data = nullptr;
  if (bytes > 0) {
    data = RawAlloc(bytes, zero);
    if (data == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  void* handle = RawAlloc(sizeof(MoveableHandle), true);
  if (handle == nullptr) {
    std::free(data);
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  g.blocks[Hide(handle)] = GlobalBlock{Hide(data), bytes, true, 0};
  if (data != nullptr) g.moveableByData[Hide(data)] = Hide(handle);
  return handle;
}

WINBASEAPI HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags)
{
  GlobalTables& g = Globals();
  std::lock_guard<std::mutex> guard(g.lock);
  GlobalBlock* b = FindBlock(g, mem);
  if (b == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if ((flags & GMEM_MODIFY) != 0) return mem;  // attributes only; the layer keeps none that matter
  const bool zero = (flags & GMEM_ZEROINIT) != 0;
  const bool mayMove = (flags & GMEM_MOVEABLE) != 0;
  void* old = b->Data();

  if (!b->moveable) {
    if (bytes <= b->size) {  // shrinks in place
      b->size = bytes;
      return mem;
    }
    if (!mayMove || Refused(bytes)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    void* data = RawResize(old, b->size, bytes, zero);
    if (data == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    g.blocks.erase(Hide(mem));
    g.blocks[Hide(data)] = GlobalBlock{Hide(data), bytes, false, 0};
    return data;
  }

  if (bytes == 0) {  // discards the data; the handle stays valid
    if (old != nullptr) {
      g.moveableByData.erase(Hide(old));
      std::free(old);
    }
    b->data = Hide(nullptr);
    b->size = 0;
    return mem;
  }
  if (old != nullptr && bytes <= b->size) {
    b->size = bytes;
    return mem;
  }
  if ((old != nullptr && b->locks > 0 && !mayMove) || Refused(bytes)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  void* data = old == nullptr ? RawAlloc(bytes, zero) : RawResize(old, b->size, bytes, zero);
  if (data == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  if (old != nullptr) g.moveableByData.erase(Hide(old));
  b->data = Hide(data);
  b->size = bytes;
  g.moveableByData[Hide(data)] = Hide(mem);
  return mem;
}

WINBASEAPI HGLOBAL GlobalFree(HGLOBAL mem)
{
  if (mem == nullptr) return nullptr;
  GlobalTables& g = Globals();
  std::lock_guard<std::mutex> guard(g.lock);
  GlobalBlock* b = FindBlock(g, mem);
  if (b == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return mem;
  }
  void* data = b->Data();
  const bool moveable = b->moveable;
  g.blocks.erase(Hide(mem));
  if (moveable) {
    if (data != nullptr) g.moveableByData.erase(Hide(data));
    std::free(mem);
  }
  std::free(data);
  return nullptr;
}

WINBASEAPI LPVOID GlobalLock(HGLOBAL mem)
{
  GlobalTables& g = Globals();
  std::lock_guard<std::mutex> guard(g.lock);
  GlobalBlock* b = FindBlock(g, mem);
  if (b == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (!b->moveable) return b->Data();
  if (b->Data() == nullptr) return Fail(ERROR_DISCARDED);
  if (b->locks < kLockCountMax) ++b->locks;  // saturates, as the count's byte does
  return b->Data();
}

WINBASEAPI BOOL GlobalUnlock(HGLOBAL mem)
{
  GlobalTables& g = Globals();
  std::lock_guard<std::mutex> guard(g.lock);
  GlobalBlock* b = FindBlock(g, mem);
  if (b == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!b->moveable) return TRUE;
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b->locks > 0) return TRUE;
  SetLastError(NO_ERROR);
  return FALSE;
}

WINBASEAPI SIZE_T GlobalSize(HGLOBAL mem)
{
  GlobalTables& g = Globals();
  std::lock_guard<std::mutex> guard(g.lock);
  GlobalBlock* b = FindBlock(g, mem);
  if (b == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return b->size;
}

WINBASEAPI UINT GlobalFlags(HGLOBAL mem)
{
  GlobalTables& g = Globals();
  std::lock_guard<std::mutex> guard(g.lock);
  GlobalBlock* b = FindBlock(g, mem);
  if (b == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return GMEM_INVALID_HANDLE;
  }
  return (b->moveable && b->Data() == nullptr ? GMEM_DISCARDED : 0) | b->locks;
}

WINBASEAPI HGLOBAL GlobalHandle(LPCVOID p)
{
  GlobalTables& g = Globals();
  std::lock_guard<std::mutex> guard(g.lock);
  if (p != nullptr) {
    auto m = g.moveableByData.find(Hide(p));
    if (m != g.moveableByData.end()) return Reveal(m->second);
    GlobalBlock* b = FindBlock(g, const_cast<void*>(p));
    if (b != nullptr && !b->moveable) return const_cast<void*>(p);
  }
  return Fail(ERROR_INVALID_HANDLE);
}

WINBASEAPI HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
  return GlobalAlloc(flags, bytes);
}

WINBASEAPI HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags)
{
  return GlobalReAlloc(mem, bytes, flags);
}

WINBASEAPI HLOCAL LocalFree(HLOCAL mem)
{
  return GlobalFree(mem);
}

WINBASEAPI LPVOID LocalLock(HLOCAL mem)
{
  return GlobalLock(mem);
}

WINBASEAPI BOOL LocalUnlock(HLOCAL mem)
{
  return GlobalUnlock(mem);
}

WINBASEAPI SIZE_T LocalSize(HLOCAL mem)
{
  return GlobalSize(mem);
}

// ---- private heaps ----

namespace {

// The heap behind a handle, or null (the caller holds the heap lock).
Heap* FindHeap(HeapTables& t, HANDLE heap)
{
  if (heap == &t.process) return &t.process;
  return heap != nullptr && t.heaps.count(Hide(heap)) != 0 ? static_cast<Heap*>(heap) : nullptr;
}

bool FitsHeap(const Heap& h, SIZE_T oldBytes, SIZE_T newBytes)
{
  if (h.maximum == 0 || newBytes <= oldBytes) return true;
  const SIZE_T grow = newBytes - oldBytes;
  return grow <= h.maximum && h.used <= h.maximum - grow;
}

}  // namespace

WINBASEAPI HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize)
{
  if (maximumSize != 0 && initialSize > maximumSize) return Fail(ERROR_INVALID_PARAMETER);
  if (Refused(0)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  auto* h = new (std::nothrow) Heap;
  if (h == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  h->maximum = maximumSize;
  HeapTables& t = Heaps();
  std::lock_guard<std::mutex> guard(t.lock);
  t.heaps.insert(Hide(h));
  return h;
}

WINBASEAPI BOOL HeapDestroy(HANDLE heap)
{
  HeapTables& t = Heaps();
  Heap* h = nullptr;
  {
    std::lock_guard<std::mutex> guard(t.lock);
    if (heap == nullptr || heap == &t.process || t.heaps.erase(Hide(heap)) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    h = static_cast<Heap*>(heap);
  }
  for (const auto& [block, bytes] : h->blocks) std::free(Reveal(block));
  delete h;
  return TRUE;
}

WINBASEAPI LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes)
{
  HeapTables& t = Heaps();
  std::lock_guard<std::mutex> guard(t.lock);
  Heap* h = FindHeap(t, heap);
  if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (!FitsHeap(*h, 0, bytes) || Refused(bytes)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  void* p = RawAlloc(bytes, (flags & HEAP_ZERO_MEMORY) != 0);
  if (p == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  h->blocks[Hide(p)] = bytes;
  h->used += bytes;
  return p;
}

WINBASEAPI LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID mem, SIZE_T bytes)
{
  HeapTables& t = Heaps();
  std::lock_guard<std::mutex> guard(t.lock);
  Heap* h = FindHeap(t, heap);
  if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
  auto it = mem == nullptr ? h->blocks.end() : h->blocks.find(Hide(mem));
  if (it == h->blocks.end()) return Fail(ERROR_INVALID_PARAMETER);
  const SIZE_T old = it->second;
  if (bytes <= old) {  // shrinks in place
    it->second = bytes;
    h->used -= old - bytes;
    return mem;
  }
  if ((flags & HEAP_REALLOC_IN_PLACE_ONLY) != 0 || !FitsHeap(*h, old, bytes) || Refused(bytes))
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  void* p = RawResize(mem, old, bytes, (flags & HEAP_ZERO_MEMORY) != 0);
  if (p == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  h->blocks.erase(it);
  h->blocks[Hide(p)] = bytes;
  h->used += bytes - old;
  return p;
}

WINBASEAPI BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID mem)
{
  if (mem == nullptr) return TRUE;  // as Windows: freeing null is a success
  HeapTables& t = Heaps();
  std::lock_guard<std::mutex> guard(t.lock);
  Heap* h = FindHeap(t, heap);
  if (h == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto it = h->blocks.find(Hide(mem));
  if (it == h->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  h->used -= it->second;
  h->blocks.erase(it);
  std::free(mem);
  return TRUE;
}

WINBASEAPI SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID mem)
{
  HeapTables& t = Heaps();
  std::lock_guard<std::mutex> guard(t.lock);
  Heap* h = FindHeap(t, heap);
  if (h == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return kHeapSizeFailed;
  }
  auto it = mem == nullptr ? h->blocks.end() : h->blocks.find(Hide(mem));
  if (it == h->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kHeapSizeFailed;
  }
  return it->second;
}

WINBASEAPI HANDLE GetProcessHeap()
{
  return &Heaps().process;
}

WINBASEAPI void plat_FailAllocationsAfter(DWORD skip, DWORD count)
{
  std::lock_guard<std::mutex> guard(g_failLock);
  g_failSkip = skip;
  g_failCount = count;
  g_failArmed.store(count > 0, std::memory_order_release);
}

WINBASEAPI void plat_FailAllocations(DWORD count)
{
  plat_FailAllocationsAfter(0, count);
}

WINBASEAPI SIZE_T plat_LiveGlobalBlocks()
{
  GlobalTables& g = Globals();
  std::lock_guard<std::mutex> guard(g.lock);
  return g.blocks.size();
}
