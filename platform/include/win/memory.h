// Global memory blocks shared by every module of the process, and private heaps.
#pragma once

#include "win/types.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// A global block: GlobalAlloc answers null with ERROR_NOT_ENOUGH_MEMORY on failure; a fixed block's handle
// is its address. GlobalFree answers null on success and the handle back on failure.
WINBASEAPI HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
WINBASEAPI HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
WINBASEAPI HGLOBAL GlobalFree(HGLOBAL mem);
WINBASEAPI LPVOID GlobalLock(HGLOBAL mem);
WINBASEAPI BOOL GlobalUnlock(HGLOBAL mem);
WINBASEAPI SIZE_T GlobalSize(HGLOBAL mem);
WINBASEAPI HGLOBAL GlobalHandle(LPCVOID p);
WINBASEAPI HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
WINBASEAPI HLOCAL LocalFree(HLOCAL mem);

constexpr DWORD HEAP_NO_SERIALIZE = 0x00000001;
constexpr DWORD HEAP_GENERATE_EXCEPTIONS = 0x00000004;
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

// A private heap: HeapDestroy frees every block still allocated from it.
WINBASEAPI HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize);
WINBASEAPI BOOL HeapDestroy(HANDLE heap);
WINBASEAPI LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
WINBASEAPI LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID mem, SIZE_T bytes);
WINBASEAPI BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID mem);
WINBASEAPI SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID mem);
WINBASEAPI HANDLE GetProcessHeap();
