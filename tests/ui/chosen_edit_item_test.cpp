// The copies of edit items run with an EditSpec chosen per message: one lasting copy per sheet and item (its
// handler and control), holding the EditSpec of the last message, so that the edit class finds the item typed in again by its
// address.
#include <gtest/gtest.h>

#include <vector>

#include "ui/core/chosen_edit_item.h"
#include "ui/core/page_engine.h"
#include "ui/core/sheet_state.h"

namespace { namespace MIREL_UNITY_ID {

EditSpec gShort = {0x302, 8, nullptr, nullptr, 0xFF, nullptr};
EditSpec gLong = {0x302, 24, nullptr, nullptr, 0xFF, nullptr};
const EditSpec* const gCell = &gShort;

PageItemRecord Item(LONG control)
{
  return PageItemRecord{control, 0, nullptr, CTL_CLASS_EDIT, nullptr, &gCell, PAGE_NONE, PAGE_NONE, nullptr};
}

// A sheet state freed at the end of the test.
struct Sheet {
  SheetState* state = sheet_CreateSheetState();
  ~Sheet() { (void)sheet_FreeSheetState(&state); }
};

TEST(ChosenEditItem, EachTableItemKeepsOneCopyWithTheLastSpec)
{
  Sheet sheet;
  ASSERT_NE(sheet.state, nullptr);
  const PageItemRecord user = Item(1001);
  const PageItemRecord code = Item(1002);
  ChosenEditItem* first = ctl_ChosenEditItem(sheet.state, user, gShort);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->item.controlId, 1001);
  EXPECT_EQ(first->item.classData, &first->cell);
  EXPECT_EQ(first->cell, &first->spec);
  EXPECT_EQ(first->spec.maxChars, 8u);

  ChosenEditItem* other = ctl_ChosenEditItem(sheet.state, code, gShort);
  EXPECT_NE(other, first);

  // The same item again, with another EditSpec: the same copy, now with that EditSpec; the table item stays as it was.
  ChosenEditItem* again = ctl_ChosenEditItem(sheet.state, user, gLong);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->spec.maxChars, 24u);
  EXPECT_EQ(user.classData, &gCell);
  EXPECT_EQ(gShort.maxChars, 8u);

  // The item of a page laid out again from a copy of its table: the same handler and control, the same copy.
  const PageItemRecord laidOutAgain = user;
  EXPECT_EQ(ctl_ChosenEditItem(sheet.state, laidOutAgain, gShort), first);
  EXPECT_EQ(ctl_ChosenEditItem(nullptr, user, gShort), nullptr);
}

// Every item of every sheet has a copy of its own, however many there are: a limit chosen for one reaches no other,
// and a copy keeps its address while others are added.
TEST(ChosenEditItem, NoItemOrSheetSharesACopy)
{
  Sheet one;
  Sheet two;
  ASSERT_NE(one.state, nullptr);
  ASSERT_NE(two.state, nullptr);
  std::vector<PageItemRecord> items;
  for (LONG control = 2000; control < 2040; ++control) items.push_back(Item(control));
  std::vector<ChosenEditItem*> copies;
  for (const PageItemRecord& item : items) copies.push_back(ctl_ChosenEditItem(one.state, item, gShort));
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(copies[i], nullptr);
    for (size_t k = 0; k < i; ++k) EXPECT_NE(copies[i], copies[k]);
    EXPECT_EQ(ctl_ChosenEditItem(one.state, items[i], gShort), copies[i]);
    EXPECT_EQ(copies[i]->item.controlId, items[i].controlId);
  }
  ChosenEditItem* theirs = ctl_ChosenEditItem(two.state, items.back(), gLong);
  EXPECT_NE(theirs, copies.back());
  EXPECT_EQ(copies.back()->spec.maxChars, 8u);
}

// The class handler is given the sheet's copy and its cell; without a sheet it still runs, on a copy for the
// message; without a handler or an item nothing runs.
TEST(ChosenEditItem, ClassHandlerGetsTheCopy)
{
  static bool cellIsClassData = false;
  static unsigned seenChars = 0;
  const ItemHandler handler = [](ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord* item,
                                 const void* data) -> LONG_PTR {
    cellIsClassData = item->classData == data;
    seenChars = (*static_cast<const EditSpec* const*>(data))->maxChars;
    return 7;
  };
  const PageItemRecord user = Item(1004);
  EXPECT_EQ(ctl_RunEditWithSpec(handler, gLong, nullptr, WM_COMMAND, 0, 0, &user), 7);
  EXPECT_TRUE(cellIsClassData);
  EXPECT_EQ(seenChars, 24u);
  EXPECT_EQ(ctl_RunEditWithSpec(nullptr, gLong, nullptr, WM_COMMAND, 0, 0, &user), 0);
  EXPECT_EQ(ctl_RunEditWithSpec(handler, gLong, nullptr, WM_COMMAND, 0, 0, nullptr), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
