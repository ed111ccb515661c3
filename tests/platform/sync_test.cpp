// Critical sections, mutexes, interlocked operations and the lock-initialisation seam of the Windows layer.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "win/handles.h"
#include "win/layer.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

TEST(CriticalSection, RecursiveAndExclusive)
{
  CRITICAL_SECTION cs{};
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // the owner re-enters, as lock 1's getter does
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  EXPECT_EQ(cs.RecursionCount, 3);

  // Another thread can neither take it nor release it while this one holds it.
  std::thread other([&] {
    EXPECT_FALSE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);
  });
  other.join();
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread stillHeld([&] { EXPECT_FALSE(TryEnterCriticalSection(&cs)); });
  stillHeld.join();
  LeaveCriticalSection(&cs);
  std::thread free([&] {
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);
  });
  free.join();
  DeleteCriticalSection(&cs);
  DeleteCriticalSection(&cs);
  EnterCriticalSection(&cs);  // a deleted section is inert
  LeaveCriticalSection(&cs);
}

TEST(CriticalSection, GuardsACounterAcrossThreads)
{
  CRITICAL_SECTION cs{};
  InitializeCriticalSection(&cs);
  long plain = 0;
  LONG interlocked = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&cs);
        ++plain;
        LeaveCriticalSection(&cs);
        InterlockedIncrement(&interlocked);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(plain, 40000);
  EXPECT_EQ(interlocked, 40000);
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, InitFailureSeam)
{
  CRITICAL_SECTION a{}, b{}, c{};
  plat_FailNextLockInit();
  SetLastError(0);
  EXPECT_FALSE(InitializeCriticalSectionAndSpinCount(&a, 4000));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(InitializeCriticalSectionAndSpinCount(&a, 4000));  // only the one
  plat_FailLockInitAfter(1);
  EXPECT_TRUE(InitializeCriticalSectionAndSpinCount(&b, 4000));
  EXPECT_FALSE(InitializeCriticalSectionAndSpinCount(&c, 4000));
  EXPECT_TRUE(InitializeCriticalSectionAndSpinCount(&c, 4000));
  for (CRITICAL_SECTION* s : {&a, &b, &c}) DeleteCriticalSection(s);
}

TEST(Interlocked, AnswersOldOrNewValues)
{
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, -4), 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 5);  // no match: unchanged
  EXPECT_EQ(v, 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 5), 5);
  EXPECT_EQ(v, 1);
  int x = 0, y = 0;
  PVOID p = &x;
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &y, nullptr), &x);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &y, &x), &x);
  EXPECT_EQ(InterlockedExchangePointer(&p, nullptr), &y);
  EXPECT_EQ(p, nullptr);
}

TEST(ThreadIds, DifferPerThreadAndStayPerProcess)
{
  const DWORD mine = GetCurrentThreadId();
  EXPECT_EQ(GetCurrentThreadId(), mine);
  DWORD theirs = 0, theirProcess = 0;
  std::thread t([&] {
    theirs = GetCurrentThreadId();
    theirProcess = GetCurrentProcessId();
  });
  t.join();
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(theirProcess, GetCurrentProcessId());
}

// A mutex is owned by the thread that waited for it, as often as it waited; another thread waits or times out.
// A named one is one across processes: a child waits for the parent to release it, and a child that ends while
// owning it leaves it abandoned to the next waiter.
TEST(Mutex, OwnedByItsThreadAndSharedByNameAcrossProcesses)
{
  const std::string before = plat_GetRoot();
  char pattern[] = "/tmp/mirel-mutex-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  ASSERT_TRUE(plat_SetRoot(pattern));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Global\\MirelTest");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE same = CreateMutexW(nullptr, FALSE, u"MirelTest");
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << "one namespace";
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(same, 0), WAIT_OBJECT_0) << "the owner waits again";
  std::thread other([&] {
    EXPECT_EQ(WaitForSingleObject(mutex, 20), WAIT_TIMEOUT);
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  });
  other.join();
  EXPECT_TRUE(ReleaseMutex(same));
  EXPECT_TRUE(ReleaseMutex(mutex));

  // A child that waits while the parent owns it gets it once the parent lets go; one that ends owning it
  // leaves it abandoned.
  int go[2];
  int seen[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(seen), 0);
  const pid_t waiter = fork();
  ASSERT_GE(waiter, 0);
  if (waiter == 0) {
    close(go[1]);
    close(seen[0]);
    char byte = 0;
    if (read(go[0], &byte, 1) != 1) _exit(3);
    HANDLE child = CreateMutexW(nullptr, FALSE, u"MirelTest");
    const bool busy = WaitForSingleObject(child, 0) == WAIT_TIMEOUT;  // the parent owns it
    if (write(seen[1], "s", 1) != 1 || !busy) _exit(1);
    _exit(WaitForSingleObject(child, INFINITE) == WAIT_OBJECT_0 && ReleaseMutex(child) ? 0 : 2);
  }
  close(go[0]);
  close(seen[1]);
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  char byte = 0;
  EXPECT_EQ(read(seen[0], &byte, 1), 1);
  close(seen[0]);
  EXPECT_TRUE(ReleaseMutex(mutex));
  int status = 0;
  ASSERT_EQ(waitpid(waiter, &status, 0), waiter);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const pid_t owner = fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    HANDLE child = CreateMutexW(nullptr, TRUE, u"MirelTest");
    _exit(child != nullptr ? 0 : 1);
  }
  ASSERT_EQ(waitpid(owner, &status, 0), owner);
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0) << "released whole this time";
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(CloseHandle(same));
  EXPECT_TRUE(CloseHandle(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_FAILED);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"Global\\a\\b"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  ASSERT_TRUE(plat_SetRoot(before.c_str()));
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
