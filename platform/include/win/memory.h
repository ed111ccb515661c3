// Global memory blocks shared by every module of the process, and private heaps.
#pragma once

#include "win/types.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_NOCOMPACT = 0x0010;
constexpr UINT GMEM_NODISCARD = 0x0020;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DISCARDABLE = 0x0100;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT GMEM_DISCARDED = 0x4000;
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LMEM_MODIFY = 0x0080;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
constexpr UINT LHND = LMEM_MOVEABLE | LMEM_ZEROINIT;

constexpr DWORD ERROR_DISCARDED = 157;
constexpr DWORD ERROR_NOT_LOCKED = 158;

// The largest block the layer hands out; a larger request fails as out of memory rather than reaching the
// C library with a size no driver needs (a corrupt size field should fail cleanly, also under ASan).
constexpr SIZE_T PLAT_MAX_BLOCK_BYTES = static_cast<SIZE_T>(0x7FFFFFFFu);

// A global block: GlobalAlloc answers null with ERROR_NOT_ENOUGH_MEMORY on failure; a fixed block's handle
// is its address, a moveable block's handle is not, and GlobalLock gives its address. Local* are the same
// blocks (one heap, as on 32-bit Windows).
//
// GlobalFree answers null on success and the handle back with ERROR_INVALID_HANDLE for a handle it does not
// know (already freed, an interior pointer, a heap block): never a double free. It frees locked blocks too.
// GlobalReAlloc keeps a fixed block in place unless the flags carry GMEM_MOVEABLE, so growing one without
// it fails; a moveable block keeps its handle and moves only while unlocked or when GMEM_MOVEABLE is given.
// Resizing a moveable block to 0 discards it (GlobalLock then answers null with ERROR_DISCARDED).
WINBASEAPI HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
WINBASEAPI HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
WINBASEAPI HGLOBAL GlobalFree(HGLOBAL mem);
WINBASEAPI LPVOID GlobalLock(HGLOBAL mem);
// TRUE while a moveable block stays locked; FALSE with NO_ERROR when its count reaches 0, FALSE with
// ERROR_NOT_LOCKED when it was not locked. A fixed block has no count: TRUE.
WINBASEAPI BOOL GlobalUnlock(HGLOBAL mem);
// Bytes of the block; 0 with ERROR_INVALID_HANDLE for an unknown handle.
WINBASEAPI SIZE_T GlobalSize(HGLOBAL mem);
// GMEM_DISCARDED and the lock count; GMEM_INVALID_HANDLE for an unknown handle.
WINBASEAPI UINT GlobalFlags(HGLOBAL mem);
// The handle of a block from its address; null with ERROR_INVALID_HANDLE when none starts there.
WINBASEAPI HGLOBAL GlobalHandle(LPCVOID p);
WINBASEAPI HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
WINBASEAPI HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags);
WINBASEAPI HLOCAL LocalFree(HLOCAL mem);
WINBASEAPI LPVOID LocalLock(HLOCAL mem);
WINBASEAPI BOOL LocalUnlock(HLOCAL mem);
WINBASEAPI SIZE_T LocalSize(HLOCAL mem);

constexpr DWORD HEAP_NO_SERIALIZE = 0x00000001;
constexpr DWORD HEAP_GENERATE_EXCEPTIONS = 0x00000004;
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
constexpr DWORD HEAP_REALLOC_IN_PLACE_ONLY = 0x00000010;

// A private heap: HeapDestroy frees every block still allocated from it; the process heap cannot be
// destroyed. HeapFree and HeapSize of a block the heap does not hold fail (FALSE / (SIZE_T)-1) with
// ERROR_INVALID_PARAMETER; HeapAlloc and HeapReAlloc answer null with ERROR_NOT_ENOUGH_MEMORY. A heap with a
// maximum size refuses blocks that would take it beyond that size.
WINBASEAPI HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize);
WINBASEAPI BOOL HeapDestroy(HANDLE heap);
WINBASEAPI LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
WINBASEAPI LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID mem, SIZE_T bytes);
WINBASEAPI BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID mem);
WINBASEAPI SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID mem);
WINBASEAPI HANDLE GetProcessHeap();

// Test seams. After `skip` more successful allocations, the next `count` allocations fail as out of memory.
// One call is one allocation: GlobalAlloc / LocalAlloc (moveable ones too), HeapAlloc, a GlobalReAlloc or
// HeapReAlloc that grows a block, HeapCreate. (0, 0) clears it.
WINBASEAPI void plat_FailAllocationsAfter(DWORD skip, DWORD count);
// The next `count` allocations fail: plat_FailAllocationsAfter(0, count).
WINBASEAPI void plat_FailAllocations(DWORD count);
// Global and local blocks alive now, so a test can see that an operation freed what it made.
WINBASEAPI SIZE_T plat_LiveGlobalBlocks();
