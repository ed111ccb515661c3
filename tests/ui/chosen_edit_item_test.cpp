// The copies of edit items run with an EditSpec chosen per message: one lasting copy per item (its handler and
// control), holding the EditSpec of the last message, so that the edit class finds the item typed in again by its
// address.
#include <gtest/gtest.h>

#include <thread>

#include "ui/core/chosen_edit_item.h"
#include "ui/core/page_engine.h"

namespace { namespace MIREL_UNITY_ID {

EditSpec gShort = {0x302, 8, nullptr, nullptr, 0xFF, nullptr};
EditSpec gLong = {0x302, 24, nullptr, nullptr, 0xFF, nullptr};
EditSpec* const gCell = &gShort;

PageItemRecord Item(LONG control)
{
  return PageItemRecord{control, 0, nullptr, CTL_CLASS_EDIT, nullptr, &gCell, PAGE_NONE, PAGE_NONE, nullptr};
}

TEST(ChosenEditItem, EachTableItemKeepsOneCopyWithTheLastSpec)
{
  const PageItemRecord user = Item(1001);
  const PageItemRecord code = Item(1002);
  ChosenEditItem& first = ctl_ChosenEditItem(user, gShort);
  EXPECT_EQ(first.item.controlId, 1001);
  EXPECT_EQ(first.item.classData, &first.cell);
  EXPECT_EQ(first.cell, &first.spec);
  EXPECT_EQ(first.spec.maxChars, 8u);

  ChosenEditItem& other = ctl_ChosenEditItem(code, gShort);
  EXPECT_NE(&other, &first);

  // The same item again, with another EditSpec: the same copy, now with that EditSpec; the table item stays as it was.
  ChosenEditItem& again = ctl_ChosenEditItem(user, gLong);
  EXPECT_EQ(&again, &first);
  EXPECT_EQ(again.spec.maxChars, 24u);
  EXPECT_EQ(user.classData, &gCell);
  EXPECT_EQ(gShort.maxChars, 8u);

  // The item of a page laid out again from a copy of its table: the same handler and control, the same copy.
  const PageItemRecord laidOutAgain = user;
  EXPECT_EQ(&ctl_ChosenEditItem(laidOutAgain, gShort), &first);
}

// Another thread has copies of its own: a limit chosen there does not reach this thread's copy.
TEST(ChosenEditItem, ThreadsHaveCopiesOfTheirOwn)
{
  const PageItemRecord user = Item(1003);
  ChosenEditItem& mine = ctl_ChosenEditItem(user, gShort);
  const ChosenEditItem* theirs = nullptr;
  std::thread([&] { theirs = &ctl_ChosenEditItem(user, gLong); }).join();
  EXPECT_NE(theirs, &mine);
  EXPECT_EQ(mine.spec.maxChars, 8u);
}

// The class handler is given the copy and its cell; without a handler or an item nothing runs.
TEST(ChosenEditItem, ClassHandlerGetsTheCopy)
{
  static const PageItemRecord* seen = nullptr;
  static const void* seenData = nullptr;
  const ItemHandler handler = [](ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord* item,
                                 const void* data) -> LONG_PTR {
    seen = item;
    seenData = data;
    return 7;
  };
  const PageItemRecord user = Item(1004);
  EXPECT_EQ(ctl_RunEditWithSpec(handler, gLong, nullptr, WM_COMMAND, 0, 0, &user), 7);
  ChosenEditItem& copy = ctl_ChosenEditItem(user, gLong);
  EXPECT_EQ(seen, &copy.item);
  EXPECT_EQ(seenData, &copy.cell);
  EXPECT_EQ(ctl_RunEditWithSpec(nullptr, gLong, nullptr, WM_COMMAND, 0, 0, &user), 0);
  EXPECT_EQ(ctl_RunEditWithSpec(handler, gLong, nullptr, WM_COMMAND, 0, 0, nullptr), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
