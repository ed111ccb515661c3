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

// Mutexes: kernel handles, owned by the thread that waited for one, which may wait again and must release as often.
// A named mutex is one across the processes of the layer's root, whatever the namespace its name starts with
// (Global\ or Local\: one namespace here). A process that ends while it owns one leaves it abandoned: the next
// wait for it answers WAIT_ABANDONED and owns it.
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
// A mutex, unnamed with a null name; with `initialOwner` the caller owns it at once. Another handle of a name this
// process holds already answers with ERROR_ALREADY_EXISTS as the last error (0 otherwise). Null with
// ERROR_INVALID_NAME for a name with a backslash after its namespace, ERROR_CANTOPEN when its lock file cannot be
// made.
WINBASEAPI HANDLE CreateMutexW(const void* security, BOOL initialOwner, LPCWSTR name);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own the mutex.
WINBASEAPI BOOL ReleaseMutex(HANDLE mutex);
// Waits for a mutex (the layer's only waitable object): WAIT_OBJECT_0 or WAIT_ABANDONED when the caller owns it,
// WAIT_TIMEOUT after `milliseconds` (INFINITE: no limit), WAIT_FAILED with ERROR_INVALID_HANDLE for a handle that
// is no mutex.
WINBASEAPI DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Test seams: the next initialisation of a critical section with a spin count fails; or the one after `skip`
// successful ones. plat_FailLockInitAfter(0xFFFFFFFF) disarms.
WINBASEAPI void plat_FailNextLockInit();
WINBASEAPI void plat_FailLockInitAfter(DWORD skip);
