// Global blocks, private heaps and the allocation-failure seam of the Windows layer.
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// For n = 0 the answer is true and p is not read.
bool AllZero(const void* p, size_t n)
{
  const auto* b = static_cast<const BYTE*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

TEST(GlobalMemory, FixedAndMoveableBlocks)
{
  // GPTR asks for a fixed block filled with zeros; GHND further down asks for a moveable one, also
  // zeroed.
  HGLOBAL fixed = GlobalAlloc(GPTR, 100);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalLock(fixed), fixed);  // a fixed block's handle is its address
  EXPECT_TRUE(AllZero(fixed, 100));
  EXPECT_EQ(GlobalSize(fixed), 100u);
  EXPECT_EQ(GlobalHandle(fixed), fixed);

  HGLOBAL moveable = GlobalAlloc(GHND, 64);
  ASSERT_NE(moveable, nullptr);
  auto* p = static_cast<BYTE*>(GlobalLock(moveable));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), moveable);
  EXPECT_TRUE(AllZero(p, 64));
  // The locked address leads back to the handle, but an address one byte further in does not.
  EXPECT_EQ(GlobalHandle(p), moveable);
  EXPECT_EQ(GlobalHandle(p + 1), nullptr);  // an interior address is no block
  // A second lock gives the same address and raises the count to 2, so two unlocks are needed.
  EXPECT_EQ(GlobalLock(moveable), p);
  EXPECT_EQ(GlobalFlags(moveable) & GMEM_LOCKCOUNT, 2u);
  EXPECT_TRUE(GlobalUnlock(moveable));
  // GlobalUnlock returns FALSE both when the count reaches 0 and when the block was not locked;
  // the error code tells them apart. A nonzero code is planted here so that NO_ERROR proves the
  // call wrote it. The count runs 2 to 1 (TRUE), 1 to 0 (FALSE, NO_ERROR), then stays at 0 (FALSE,
  // ERROR_NOT_LOCKED).
  SetLastError(ERROR_INVALID_DATA);
  EXPECT_FALSE(GlobalUnlock(moveable));
  EXPECT_EQ(GetLastError(), NO_ERROR);
  EXPECT_FALSE(GlobalUnlock(moveable));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);

  // GlobalFree returns null on success and the handle itself on failure.
  EXPECT_EQ(GlobalFree(fixed), nullptr);
  EXPECT_EQ(GlobalFree(moveable), nullptr);
}

TEST(GlobalMemory, FreeOfUnknownHandlesFailsWithoutHarm)
{
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 16);
  ASSERT_NE(h, nullptr);
  // Four bytes into a live block: an address inside a block is not its handle.
  auto* interior = static_cast<BYTE*>(h) + 4;
  int onStack = 0;
  HANDLE heap = HeapCreate(0, 0, 0);
  // A block from a private heap is real memory, but it is not in the table of global blocks, so
  // the Global calls must turn it down.
  void* heapBlock = HeapAlloc(heap, 0, 8);

  struct Case {
    const char* name;
    HGLOBAL handle;
  };
  const Case cases[] = {{"interior address", interior}, {"stack address", &onStack}, {"heap block", heapBlock}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    // The refusal hands the same pointer back. The stack variable and the heap block must come
    // through untouched, since HeapDestroy still has to free the latter.
    EXPECT_EQ(GlobalFree(c.handle), c.handle);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalSize(c.handle), 0u);
    EXPECT_EQ(GlobalLock(c.handle), nullptr);
  }
  EXPECT_EQ(GlobalFree(h), nullptr);
  SetLastError(0);
  EXPECT_EQ(GlobalFree(h), h);  // the second free is refused, not done twice
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Freeing null gives null, the same answer as a successful free.
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  EXPECT_TRUE(HeapDestroy(heap));
}

TEST(GlobalMemory, ReAllocKeepsContentsAndZeroesGrowth)
{
  // A fixed block grows only when it may move.
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 4);
  // The handle of a fixed block is its address, so it can be written without a lock.
  std::memcpy(fixed, "abcd", 4);
  SetLastError(0);
  EXPECT_EQ(GlobalReAlloc(fixed, 8, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  // Shrinking needs no move and is allowed with no flags. It cuts "abcd" down to "ab".
  EXPECT_EQ(GlobalReAlloc(fixed, 2, 0), fixed);
  EXPECT_EQ(GlobalSize(fixed), 2u);
  // The size goes from 2 to 16, so 2 bytes are kept and 14 must be zero. The "cd" dropped by the
  // shrink must not come back.
  HGLOBAL grown = GlobalReAlloc(fixed, 16, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(std::memcmp(grown, "ab", 2), 0);
  EXPECT_TRUE(AllZero(static_cast<BYTE*>(grown) + 2, 14));
  EXPECT_EQ(GlobalFree(grown), nullptr);

  // A moveable block keeps its handle; a locked one moves only with GMEM_MOVEABLE; 0 bytes discards it.
  HGLOBAL m = GlobalAlloc(GMEM_MOVEABLE, 4);
  // The lock taken here stays in force through the next two calls, which try to grow a locked
  // block.
  std::memcpy(GlobalLock(m), "wxyz", 4);
  EXPECT_EQ(GlobalReAlloc(m, 4096, 0), nullptr);
  // The handle survives the move, but addresses from earlier locks do not count on it; the block
  // is unlocked and locked again before its contents are read.
  EXPECT_EQ(GlobalReAlloc(m, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), m);
  GlobalUnlock(m);
  auto* p = static_cast<BYTE*>(GlobalLock(m));
  EXPECT_EQ(std::memcmp(p, "wxyz", 4), 0);
  EXPECT_TRUE(AllZero(p + 4, 4092));
  GlobalUnlock(m);
  EXPECT_EQ(GlobalReAlloc(m, 0, GMEM_MOVEABLE), m);
  // The whole flag word equals GMEM_DISCARDED, so the lock count is 0 as well. The handle still
  // exists but has no memory, and a lock fails with ERROR_DISCARDED.
  EXPECT_EQ(GlobalFlags(m), GMEM_DISCARDED);
  EXPECT_EQ(GlobalLock(m), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DISCARDED);
  // A discarded block comes back to life under the same handle when it is given a size again.
  EXPECT_EQ(GlobalReAlloc(m, 8, GMEM_MOVEABLE | GMEM_ZEROINIT), m);
  EXPECT_TRUE(AllZero(GlobalLock(m), 8));
  EXPECT_EQ(LocalFree(m), nullptr);  // local and global blocks are one family
  // After the free the handle is unknown, so it cannot be revived the way a discarded one can.
  EXPECT_EQ(GlobalReAlloc(m, 8, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(GlobalMemory, FailureSeamAndOversizeRequests)
{
  // The starting count is compared at the end, so blocks held elsewhere in the process do not
  // disturb the test.
  const SIZE_T live = plat_LiveGlobalBlocks();
  // Lets one allocation through and fails the next two: the GHND block succeeds, the GPTR block
  // and HeapCreate fail, and LocalAlloc succeeds again. The seam thus covers heaps as well as
  // global blocks.
  plat_FailAllocationsAfter(1, 2);
  HGLOBAL first = GlobalAlloc(GHND, 8);  // a moveable block counts once, its handle record included
  EXPECT_NE(first, nullptr);
  SetLastError(0);
  EXPECT_EQ(GlobalAlloc(GPTR, 8), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(HeapCreate(0, 0, 0), nullptr);
  HGLOBAL after = LocalAlloc(LPTR, 8);
  EXPECT_NE(after, nullptr);
  GlobalFree(first);
  LocalFree(after);

  plat_FailAllocations(1);
  EXPECT_EQ(GlobalAlloc(GHND, 8), nullptr);
  plat_FailAllocations(0);
  // One byte past the limit is refused. The next request is the largest SIZE_T, where adding even
  // a small header would wrap round to a tiny size.
  EXPECT_EQ(GlobalAlloc(GPTR, PLAT_MAX_BLOCK_BYTES + 1), nullptr);
  EXPECT_EQ(GlobalAlloc(GPTR, static_cast<SIZE_T>(-1)), nullptr);
  // The failed requests must not leave a block or a handle record behind in the count.
  EXPECT_EQ(plat_LiveGlobalBlocks(), live);
}

TEST(PrivateHeap, BlocksSizesAndErrors)
{
  // The second argument is the initial size and a maximum of 0 means the heap can grow, so a block
  // of 16680 bytes fits although it exceeds 8192.
  HANDLE heap = HeapCreate(0, 8192, 0);
  ASSERT_NE(heap, nullptr);
  auto* p = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 16680));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 16680));
  EXPECT_EQ(HeapSize(heap, 0, p), 16680u);
  p[0] = 7;
  // Use q from here on, as the block may have moved. The marker in byte 0 shows that the contents
  // came along, and the 3320 added bytes must be zero.
  auto* q = static_cast<BYTE*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 20000));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q[0], 7);
  EXPECT_TRUE(AllZero(q + 16680, 20000 - 16680));
  // The refused growth leaves q valid with its old size; it is freed further down.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, q, 30000), nullptr);

  HANDLE other = HeapCreate(0, 0, 0);
  EXPECT_FALSE(HeapFree(other, 0, q));  // a block of another heap
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // HeapSize reports failure as the largest SIZE_T, not as 0.
  EXPECT_EQ(HeapSize(other, 0, q), static_cast<SIZE_T>(-1));
  EXPECT_TRUE(HeapFree(heap, 0, q));
  EXPECT_FALSE(HeapFree(heap, 0, q));
  // Freeing null succeeds, unlike freeing a block twice.
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  EXPECT_TRUE(HeapDestroy(other));
  EXPECT_FALSE(HeapDestroy(other));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(HeapAlloc(other, 0, 8), nullptr);
  EXPECT_FALSE(HeapDestroy(GetProcessHeap()));

  // A heap with a maximum refuses what would take it beyond that size.
  HANDLE small = HeapCreate(0, 0, 100);
  // 60 bytes fit under the maximum of 100, but 60 + 60 = 120 do not. Once the first block is freed
  // the same request fits again, so freed bytes must be taken off the heap's total.
  void* a = HeapAlloc(small, 0, 60);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(HeapAlloc(small, 0, 60), nullptr);
  EXPECT_TRUE(HeapFree(small, 0, a));
  // This block is left in the heap; HeapDestroy has to free it.
  EXPECT_NE(HeapAlloc(small, 0, 60), nullptr);
  EXPECT_TRUE(HeapDestroy(small));
  EXPECT_TRUE(HeapDestroy(heap));
}

TEST(PrivateHeap, DestroyFreesEveryBlockLeftInIt)
{
  // The leak checker at exit shows it when HeapDestroy misses a block.
  HANDLE heap = HeapCreate(0, 0, 0);
  // The sizes run from 32 to 131, so the blocks differ in size.
  for (int i = 0; i < 100; ++i) ASSERT_NE(HeapAlloc(heap, 0, 32 + i), nullptr);
  EXPECT_TRUE(HeapDestroy(heap));

  void* fromProcessHeap = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 12);
  ASSERT_NE(fromProcessHeap, nullptr);
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, fromProcessHeap));
}

TEST(GlobalMemory, ThreadsShareOneTable)
{
  // Blocks made on one thread are freed on another, as the spooler and the driver do.
  std::vector<HGLOBAL> made(4000);
  std::vector<std::thread> threads;
  // Thread t fills the indices t, t + 4, t + 8 and so on. No two threads write the same element,
  // so the vector needs no lock and the contention is in the allocator's table alone.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Odd indices become moveable blocks and even ones fixed, so both kinds enter the table at
      // the same time.
      for (int i = t; i < 4000; i += 4) made[i] = GlobalAlloc((i & 1) != 0 ? GHND : GPTR, 16);
    });
  // The handles must be complete before the second set of threads reads them.
  for (auto& th : threads) th.join();
  threads.clear();
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Thread t frees the stripe 3 - t: the first one takes the indices 3, 7, 11 and so on, which
      // the fourth thread had made.
      for (int i = 3 - t; i < 4000; i += 4) EXPECT_EQ(GlobalFree(made[i]), nullptr);
    });
  for (auto& th : threads) th.join();
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
