// Critical sections, interlocked operations, threads and process ids of the Windows layer.
#pragma once

#include "win/types.h"

// A critical section: recursive, owned by the thread that entered it. The layout keeps Windows' size (six
// pointer-sized-or-smaller fields) so records that embed one keep theirs; the lock itself lives in the
// block that `Impl` points to, made by the initialisers and freed by DeleteCriticalSection.
struct CRITICAL_SECTION {
  void* Impl;
  LONG LockCount;
  LONG RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;
static_assert(sizeof(CRITICAL_SECTION) == (sizeof(void*) == 8 ? 40 : 24));

// Initialises a section. The section must not be initialised already.
WINBASEAPI void InitializeCriticalSection(LPCRITICAL_SECTION section);
// As above with a spin count (kept, not used); FALSE with ERROR_NOT_ENOUGH_MEMORY when the section cannot
// be made, the section then left not initialised.
WINBASEAPI BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
WINBASEAPI DWORD SetCriticalSectionSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
// Enter waits for the section; the owner may enter again and must leave as often. Entering or leaving a
// section that is not initialised (or deleted), or leaving one the caller does not own, does nothing.
WINBASEAPI void EnterCriticalSection(LPCRITICAL_SECTION section);
WINBASEAPI BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
WINBASEAPI void LeaveCriticalSection(LPCRITICAL_SECTION section);
// Frees what the initialiser made; the section must not be held. Deleting twice does nothing.
WINBASEAPI void DeleteCriticalSection(LPCRITICAL_SECTION section);

// Interlocked operations on 32-bit values and pointers, sequentially consistent. Increment and decrement
// answer the new value; exchange and compare-exchange the old one.
WINBASEAPI LONG InterlockedIncrement(LONG volatile* target);
WINBASEAPI LONG InterlockedDecrement(LONG volatile* target);
WINBASEAPI LONG InterlockedExchange(LONG volatile* target, LONG value);
WINBASEAPI LONG InterlockedExchangeAdd(LONG volatile* target, LONG value);
WINBASEAPI LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);
WINBASEAPI PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value);
WINBASEAPI PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand);

// Sleep(0) gives up the rest of the time slice.
WINBASEAPI void Sleep(DWORD milliseconds);
WINBASEAPI DWORD GetCurrentThreadId();
WINBASEAPI DWORD GetCurrentProcessId();

// Test seams: the next initialisation of a critical section with a spin count fails; or the one after `skip`
// successful ones. plat_FailLockInitAfter(0xFFFFFFFF) disarms.
WINBASEAPI void plat_FailNextLockInit();
WINBASEAPI void plat_FailLockInitAfter(DWORD skip);
