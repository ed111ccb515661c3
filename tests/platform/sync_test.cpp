// Critical sections, interlocked operations and the lock-initialisation seam of the Windows layer.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
