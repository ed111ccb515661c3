// Critical sections, interlocked operations, sleeping and thread and process ids.
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "win/error.h"
#include "win/sync.h"

namespace {

// Builds critical sections on a heap-allocated recursive mutex, with the public fields kept as
// bookkeeping beside it. A section must be initialised before use; entering takes the mutex first
// and then updates the counts and owner, and leaving undoes that in reverse. The interlocked calls
// are sequentially consistent compiler atomics. A global countdown lets a caller make a chosen
// spin-count initialisation fail.
constexpr DWORD kLockInitDisarmed = 0xFFFFFFFFu;

struct SectionImpl {
  std::recursive_mutex mutex;
};

// Countdown of successful spin-count initialisations before one fails; kLockInitDisarmed: none fails.
std::atomic<DWORD> g_lockInitCountdown{kLockInitDisarmed};

// With the countdown at 2, two calls return false and the third returns true and disarms it. The
// exchange reloads n when another thread got in first, so one armed countdown yields one failure.
bool LockInitShouldFail()
{
  DWORD n = g_lockInitCountdown.load();
  while (n != kLockInitDisarmed) {
    const DWORD next = n == 0 ? kLockInitDisarmed : n - 1;
    if (g_lockInitCountdown.compare_exchange_weak(n, next)) return n == 0;
  }
  return false;
}

// The owner field is read by threads that do not own the section, so every access is atomic.
HANDLE OwnerOf(CRITICAL_SECTION* s)
{
  return std::atomic_ref<HANDLE>(s->OwningThread).load();
}

void SetOwner(CRITICAL_SECTION* s, HANDLE owner)
{
  std::atomic_ref<HANDLE>(s->OwningThread).store(owner);
}

HANDLE ThisThread()
{
  // The thread id itself is used as the owner value; it is a tag for comparison, not a handle to
  // open or close.
  return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId()));
}

SectionImpl* ImplOf(CRITICAL_SECTION* s)
{
  return s == nullptr ? nullptr : static_cast<SectionImpl*>(std::atomic_ref<void*>(s->Impl).load());
}

// Bookkeeping after the caller has taken the mutex.
void Entered(CRITICAL_SECTION* s)
{
  // Runs with the mutex held, so the plain counters need no atomics. Only the outermost entry
  // records the owner; nested ones just count.
  if (s->RecursionCount++ == 0) SetOwner(s, ThisThread());
  ++s->LockCount;
}

BOOL Init(CRITICAL_SECTION* s, DWORD spinCount)
{
  if (s == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* impl = new (std::nothrow) SectionImpl;
  if (impl == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  s->LockCount = 0;
  s->RecursionCount = 0;
  s->OwningThread = nullptr;
  s->LockSemaphore = nullptr;
  s->SpinCount = spinCount;
  // Stored last, so a thread that sees the mutex through ImplOf also sees the fields reset above.
  std::atomic_ref<void*>(s->Impl).store(impl);
  return TRUE;
}

}  // namespace

// Does not consult the failure countdown, which belongs to the spin-count form.
WINBASEAPI void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
  (void)Init(section, 0);
}

WINBASEAPI BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount)
{
  if (LockInitShouldFail()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return Init(section, spinCount);
}

WINBASEAPI DWORD SetCriticalSectionSpinCount(LPCRITICAL_SECTION section, DWORD spinCount)
{
  if (section == nullptr) return 0;
  const auto old = static_cast<DWORD>(section->SpinCount);
  // The value is kept for reporting only: entering a section locks the mutex without reading it.
  section->SpinCount = spinCount;
  return old;
}

WINBASEAPI void EnterCriticalSection(LPCRITICAL_SECTION section)
{
  SectionImpl* impl = ImplOf(section);
  if (impl == nullptr) return;
  impl->mutex.lock();
  Entered(section);
}

WINBASEAPI BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
  SectionImpl* impl = ImplOf(section);
  if (impl == nullptr || !impl->mutex.try_lock()) return FALSE;
  Entered(section);
  return TRUE;
}

WINBASEAPI void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
  SectionImpl* impl = ImplOf(section);
  if (impl == nullptr || OwnerOf(section) != ThisThread()) return;  // a stray leave must not unlock another's
  --section->LockCount;
  // The owner is cleared while the mutex is still held. After the unlock another thread may have
  // entered, and a late store would wipe out its ownership. A section entered twice keeps its
  // owner until the second leave.
  if (--section->RecursionCount == 0) SetOwner(section, nullptr);
  impl->mutex.unlock();
}

WINBASEAPI void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
  if (section == nullptr) return;
  // The exchange hands the mutex to one caller, so a repeated delete gets null. No thread may
  // still hold or await the section here, since the mutex is destroyed.
  auto* impl = static_cast<SectionImpl*>(std::atomic_ref<void*>(section->Impl).exchange(nullptr));
  delete impl;
  section->LockCount = 0;
  section->RecursionCount = 0;
  section->OwningThread = nullptr;
}

WINBASEAPI LONG InterlockedIncrement(LONG volatile* target)
{
  return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}

WINBASEAPI LONG InterlockedDecrement(LONG volatile* target)
{
  return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}

WINBASEAPI LONG InterlockedExchange(LONG volatile* target, LONG value)
{
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

// Returns the value before the addition: with 5 in the target, adding 3 stores 8 and returns 5.
// Increment and decrement return the new value instead.
WINBASEAPI LONG InterlockedExchangeAdd(LONG volatile* target, LONG value)
{
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}

WINBASEAPI LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand)
{
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;  // on failure the builtin stored the value it found
}

WINBASEAPI PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value)
{
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

WINBASEAPI PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand)
{
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

WINBASEAPI void Sleep(DWORD milliseconds)
{
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

WINBASEAPI DWORD GetCurrentThreadId()
{
  // Cached per thread, so the system call is made once and later owner checks are cheap.
  thread_local const auto id = static_cast<DWORD>(::syscall(SYS_gettid));
  return id;
}

WINBASEAPI DWORD GetCurrentProcessId()
{
  return static_cast<DWORD>(::getpid());
}

WINBASEAPI void plat_FailNextLockInit()
{
  g_lockInitCountdown.store(0);
}

WINBASEAPI void plat_FailLockInitAfter(DWORD skip)
{
  // A skip of 0 fails the next spin-count initialisation; 0xFFFFFFFF equals kLockInitDisarmed and
  // so turns the failure off.
  g_lockInitCountdown.store(skip);
}
