// List and combo boxes: adding, sorting, finding and deleting items with their documented error answers, item
// data, single and multiple selection, keys (with WM_VKEYTOITEM), notifications, owner drawing, the drop-down
// cycle and the edit field of combo boxes, and what the UI driver reads of them.
#include <functional>

#include "ctl_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using namespace ctltest;

using Lists = ControlTest;
using Combos = ControlTest;

std::u16string ItemText(HWND control, int index) {
  WCHAR buffer[64] = {};
  const int n = plat_GetItemText(control, index, buffer, 64);
  return n < 0 ? u"<none>" : std::u16string(buffer, static_cast<std::size_t>(n));
}

// Serves both kinds of control: combo box callers pass CB_ADDSTRING. In a list without strings the
// same lParam would be stored as item data, so those tests send the message themselves.
LRESULT Add(HWND control, LPCWSTR text, UINT message = LB_ADDSTRING) {
  return SendMessageW(control, message, 0, reinterpret_cast<LPARAM>(text));
}

TEST_F(Lists, ItemsAnswerTheirIndexOrTheDocumentedErrors) {
  HWND list = Make(u"LISTBOX", LBS_SORT | LBS_NOTIFY, u"", 120, 100);
  EXPECT_EQ(Add(list, u"beta"), 0);
  EXPECT_EQ(Add(list, u"Alpha"), 0) << "sorted without case";
  EXPECT_EQ(Add(list, u"gamma"), 2);
  EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(u"zeta")), 1) << "insert does not sort";
  EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"omega")), 4);
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT answer;
  };
  // The list starts as Alpha, zeta, beta, gamma, omega, and the rows build on each other. The
  // search for "al" from 3 looks at omega, wraps and finds item 0. After item 2, beta, is
  // selected, deleting item 0 leaves four items and moves the selection to 1, so the later index 4
  // no longer exists.
  const Case cases[] = {
      {"count", LB_GETCOUNT, 0, 0, 5},
      {"insert beyond the end", LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>(u"x"), LB_ERR},
      {"text length", LB_GETTEXTLEN, 0, 0, 5},
      {"text length of no item", LB_GETTEXTLEN, 5, 0, LB_ERR},
      {"text of no item", LB_GETTEXT, static_cast<WPARAM>(-1), 0, LB_ERR},
      {"data of no item", LB_GETITEMDATA, 7, 0, LB_ERR},
      {"set data of no item", LB_SETITEMDATA, 7, 5, LB_ERR},
      {"find a prefix without case", LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"GAM"), 3},
      {"find wraps after the start", LB_FINDSTRING, 3, reinterpret_cast<LPARAM>(u"al"), 0},
      {"find nothing", LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"q"), LB_ERR},
      {"exact needs the whole text", LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"gam"), LB_ERR},
      {"exact without case", LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"OMEGA"), 4},
      {"select by prefix", LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"z"), 1},
      {"selection", LB_GETCURSEL, 0, 0, 1},
      {"select none", LB_SETCURSEL, static_cast<WPARAM>(-1), 0, LB_ERR},
      {"nothing selected", LB_GETCURSEL, 0, 0, LB_ERR},
      {"select beyond", LB_SETCURSEL, 5, 0, LB_ERR},
      {"select", LB_SETCURSEL, 2, 0, 2},
      {"single selection has no count", LB_GETSELCOUNT, 0, 0, LB_ERR},
      {"nor LB_SETSEL", LB_SETSEL, TRUE, 0, LB_ERR},
      {"selected?", LB_GETSEL, 2, 0, 1},
      {"delete answers what is left", LB_DELETESTRING, 0, 0, 4},
      {"delete no item", LB_DELETESTRING, 4, 0, LB_ERR},
      {"the selection moved up", LB_GETCURSEL, 0, 0, 1},
      {"tab stops need the style", LB_SETTABSTOPS, 0, 0, FALSE},
  };
  Heard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SendMessageW(list, c.message, c.wParam, c.lParam), c.answer);
  }
  EXPECT_EQ(Heard(), Notes{}) << "messages never notify";
  EXPECT_EQ(ItemText(list, 0), u"zeta");
  EXPECT_EQ(ItemText(list, 1), u"beta");
  EXPECT_EQ(ItemText(list, 9), u"<none>");
  WCHAR text[16] = {};
  // The answer of 5 leaves out the terminator, which the control writes as well; the comparison
  // below relies on it.
  EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(text)), 5);
  EXPECT_EQ(std::u16string(text), u"omega");
  EXPECT_EQ(plat_GetItemCount(list), 4);
  EXPECT_EQ(plat_GetSelectedItem(list), 1);
}

TEST_F(Lists, ItemDataIsKeptAndDeletedItemsAreReported) {
  HWND list = Make(u"LISTBOX", 0, u"", 120, 100);
  Add(list, u"a");
  Add(list, u"b");
  Add(list, u"c");
  EXPECT_EQ(SendMessageW(list, LB_SETITEMDATA, 1, 0x1234), TRUE);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 1, 0), 0x1234);
  // Item a has no data, so its deletion goes unreported. The value set on b stays with it as its
  // index drops from 1 to 0, and emptying the list then reports b but not c.
  SendMessageW(list, LB_DELETESTRING, 0, 0);
  EXPECT_TRUE(log_.deletes.empty()) << "no item data, no WM_DELETEITEM";
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  ASSERT_EQ(log_.deletes.size(), 1u);
  EXPECT_EQ(log_.deletes[0].CtlType, ODT_LISTBOX);
  EXPECT_EQ(log_.deletes[0].itemData, 0x1234u);
  EXPECT_EQ(log_.deletes[0].hwndItem, list);
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(Lists, ItemLimitAnswersErrSpaceAndTellsTheParent) {
  HWND list = Make(u"LISTBOX", 0, u"", 120, 100);
  HWND combo = Make(u"COMBOBOX", CBS_DROPDOWNLIST, u"", 120, 100, 0, 2);
  // The limit holds for each control by itself: the list and the combo box both take one item
  // before they refuse the second. The refusal is reported even though this list was made without
  // LBS_NOTIFY.
  plat_SetListItemLimit(1);
  EXPECT_EQ(Add(list, u"one"), 0);
  EXPECT_EQ(Add(combo, u"one", CB_ADDSTRING), 0);
  Heard();
  EXPECT_EQ(Add(list, u"two"), LB_ERRSPACE);
  EXPECT_EQ(Add(combo, u"two", CB_ADDSTRING), CB_ERRSPACE);
  // Zero lifts the limit, which would otherwise carry over to lists made later; the last add shows
  // that it is gone.
  plat_SetListItemLimit(0);
  EXPECT_EQ(Heard(), (Notes{{kId, LBN_ERRSPACE}, {2, CBN_ERRSPACE}}));
  EXPECT_EQ(Add(list, u"two"), 1);
}

TEST_F(Lists, MultipleSelectionAnswersItsOwnMessages) {
  HWND list = Make(u"LISTBOX", LBS_MULTIPLESEL | LBS_NOTIFY, u"", 120, 100);
  for (LPCWSTR t : {u"a", u"b", u"c", u"d"}) Add(list, t);
  EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 1, 0), LB_ERR);
  // LB_SETSEL takes the state in wParam and the index in lParam, the other way round from most
  // item messages. It also moves the caret, which is why LB_GETCURSEL answers 3 below; index -1
  // applies to all items.
  EXPECT_EQ(SendMessageW(list, LB_SETSEL, TRUE, 1), 0);
  EXPECT_EQ(SendMessageW(list, LB_SETSEL, TRUE, 3), 0);
  EXPECT_EQ(SendMessageW(list, LB_SETSEL, TRUE, 9), LB_ERR);
  EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 2);
  int selected[4] = {};
  EXPECT_EQ(SendMessageW(list, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(selected)), 2);
  EXPECT_EQ(selected[0], 1);
  EXPECT_EQ(selected[1], 3);
  EXPECT_EQ(SendMessageW(list, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(selected)), 1) << "only what fits";
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 3) << "the caret item";
  SendMessageW(list, LB_SETSEL, FALSE, static_cast<LPARAM>(-1));
  EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 0);
  // Both ends count, so 0 to 2 selects three items. The reversed range 2 to 1 then clears items 1
  // and 2 and leaves item 0.
  SendMessageW(list, LB_SELITEMRANGEEX, 0, 2);
  EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 3);
  SendMessageW(list, LB_SELITEMRANGEEX, 2, 1);
  EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 1) << "a reversed range clears";
  // A click toggles the item under it.
  Heard();
  RECT item{};
  ASSERT_EQ(SendMessageW(list, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&item)), 1);
  // Item 3 was cleared above, so the toggle selects it. The click also takes the focus, and that
  // is reported before the change of selection.
  SendMessageW(list, WM_LBUTTONDOWN, 1, MAKELPARAM(item.left + 2, item.top + 1));
  EXPECT_EQ(SendMessageW(list, LB_GETSEL, 3, 0), 1);
  EXPECT_EQ(Heard(), (Notes{{kId, LBN_SETFOCUS}, {kId, LBN_SELCHANGE}}));
}

TEST_F(Lists, KeysClicksAndTheOwnersKeyHandling) {
  struct Case {
    const char* name;
    DWORD style;
    // -1 leaves the key to the list, -2 says that the owner has dealt with it, and an index of 0
    // or more names the item to select.
    LRESULT keyAnswer;  // what the owner answers to WM_VKEYTOITEM
    int selected;       // after Down from item 0
    bool askedOwner;
    Notes heard;
  };
  const Case cases[] = {
      {"down with notify", LBS_NOTIFY, -1, 1, false, {{kId, LBN_SELCHANGE}}},
      {"down without notify", 0, -1, 1, false, {}},
      {"owner leaves the key to the list", LBS_NOTIFY | LBS_WANTKEYBOARDINPUT, -1, 1, true, {{kId, LBN_SELCHANGE}}},
      {"owner handled it", LBS_NOTIFY | LBS_WANTKEYBOARDINPUT, -2, 0, true, {}},
      {"owner picks item 2", LBS_NOTIFY | LBS_WANTKEYBOARDINPUT, 2, 2, true, {{kId, LBN_SELCHANGE}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND list = Make(u"LISTBOX", c.style, u"", 120, 100);
    for (LPCWSTR t : {u"a", u"b", u"c"}) Add(list, t);
    // Down has to start from item 0, which is also the caret position the owner is expected to
    // receive with the key. Setting it by message notifies no one.
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    log_.keyAnswer = c.keyAnswer;
    log_.keys.clear();
    Heard();
    SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), c.selected);
    EXPECT_EQ(Heard(), c.heard);
    if (c.askedOwner) {
      EXPECT_EQ(log_.keys, (std::vector<std::pair<WORD, WORD>>{{VK_DOWN, 0}}));
    } else {
      EXPECT_TRUE(log_.keys.empty());
    }
    DestroyWindow(list);
  }
  // Back to the default answer, so that nothing from the last row reaches the lists made below.
  log_.keyAnswer = -1;
  HWND list = Make(u"LISTBOX", LBS_NOTIFY, u"", 120, 100);
  for (LPCWSTR t : {u"apple", u"banana", u"blueberry"}) Add(list, t);
  SendMessageW(list, WM_CHAR, u'b', 0);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  // The search ignores case and begins after the selected item: from banana at 1 it finds
  // blueberry at 2, where a search from the top would stay on banana.
  SendMessageW(list, WM_CHAR, u'B', 0);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2) << "the next item with that letter";
  RECT item{};
  SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
  Heard();
  ASSERT_TRUE(plat_Click(list));  // the centre: below the items, nothing happens
  SendMessageW(list, WM_LBUTTONDOWN, 1, MAKELPARAM(5, item.top + 1));
  SendMessageW(list, WM_LBUTTONDBLCLK, 1, MAKELPARAM(5, item.top + 1));
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Heard(), (Notes{{kId, LBN_SETFOCUS}, {kId, LBN_SELCHANGE}, {kId, LBN_DBLCLK}}));
  const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, item.top + 1));
  EXPECT_EQ(hit, MAKELRESULT(0, 0));
  // The high word tells whether the point lies outside the items; at 95 of 100 pixels it is below
  // the third one.
  EXPECT_EQ(HIWORD(SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 95))), 1) << "below the items";
}

TEST_F(Lists, OwnerDrawnListsMeasureSortByTheOwnerAndDrawEachItem) {
  // Set before the list is made, since a fixed-height list asks for its height once, during
  // creation. The host adds the item's index to this value, so item 0 is 20 high and item 1 is 21.
  log_.measureHeight = 20;
  HWND fixed = Make(u"LISTBOX", LBS_OWNERDRAWFIXED | LBS_SORT, u"", 120, 100);
  ASSERT_EQ(log_.measures.size(), 1u);
  EXPECT_EQ(log_.measures[0].CtlType, ODT_LISTBOX);
  EXPECT_EQ(log_.measures[0].itemID, 0u);
  EXPECT_EQ(SendMessageW(fixed, LB_GETITEMHEIGHT, 0, 0), 20);
  // Without strings the item is its data: sorted by WM_COMPAREITEM, found by its value.
  SendMessageW(fixed, LB_ADDSTRING, 0, 30);
  SendMessageW(fixed, LB_ADDSTRING, 0, 10);
  SendMessageW(fixed, LB_ADDSTRING, 0, 20);
  EXPECT_EQ(SendMessageW(fixed, LB_GETITEMDATA, 0, 0), 10);
  EXPECT_EQ(SendMessageW(fixed, LB_GETITEMDATA, 2, 0), 30);
  EXPECT_EQ(SendMessageW(fixed, LB_FINDSTRING, static_cast<WPARAM>(-1), 20), 1);
  // For an item without a string LB_GETTEXT copies the item data itself, so the buffer must hold a
  // ULONG_PTR and the answer is its size in bytes.
  ULONG_PTR data = 0;
  EXPECT_EQ(SendMessageW(fixed, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(&data)), static_cast<LRESULT>(sizeof(ULONG_PTR)));
  EXPECT_EQ(data, 20u);
  EXPECT_EQ(plat_GetItemText(fixed, 0, nullptr, 0), -1) << "no text to read";
  SendMessageW(fixed, LB_SETCURSEL, 1, 0);
  // Earlier draw requests are dropped, and the whole list is then painted once, so three requests
  // mean one per item. The list does not have the focus, so the selected item carries ODS_SELECTED
  // and no other state.
  log_.draws.clear();
  InvalidateRect(fixed, nullptr, TRUE);
  UpdateWindow(fixed);
  ASSERT_EQ(log_.draws.size(), 3u);
  for (UINT i = 0; i < 3; ++i) {
    EXPECT_EQ(log_.draws[i].itemID, i);
    EXPECT_EQ(log_.draws[i].rcItem.top, static_cast<LONG>(20 * i));
    EXPECT_EQ(log_.draws[i].itemState, i == 1 ? ODS_SELECTED : 0u);
  }
  EXPECT_EQ(log_.draws[1].itemData, 20u);

  // Variable heights: each added item is measured, and item rectangles stack them.
  log_.measures.clear();
  HWND variable = Make(u"LISTBOX", LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, u"", 120, 100, 0, 2);
  Add(variable, u"first");
  Add(variable, u"second");
  // This style measures as items are added, not at creation: two items, two requests. The heights
  // 20 and 21 stack, which puts the second item at 20 to 41.
  ASSERT_EQ(log_.measures.size(), 2u);
  EXPECT_EQ(SendMessageW(variable, LB_GETITEMHEIGHT, 1, 0), 21);
  RECT second{};
  SendMessageW(variable, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
  EXPECT_EQ(second.top, 20);
  EXPECT_EQ(second.bottom, 41);
  EXPECT_EQ(ItemText(variable, 1), u"second");
  EXPECT_EQ(SendMessageW(variable, LB_SETITEMHEIGHT, 0, 300), LB_ERR) << "above 255";
}

// A list box with WS_VSCROLL and more items than whole rows draws its bar at the right and scrolls by the bar's
// arrows and channel, the wheel, WM_VSCROLL and LB_SETTOPINDEX, never past its last whole page; its bar's record
// follows the top item.
TEST_F(Lists, LongListsScrollByTheirBarTheWheelAndTheirMessages) {
  HWND list = Make(u"LISTBOX", WS_VSCROLL | LBS_NOTIFY, u"", 120, 100);
  for (int i = 0; i < 20; ++i) {
    const std::u16string text = u"item " + std::u16string(1, static_cast<char16_t>(u'a' + i));
    Add(list, reinterpret_cast<LPCWSTR>(text.c_str()));
  }
  RECT client{};
  GetClientRect(list, &client);
  // Integer division counts whole rows, so a row cut off at the bottom does not count towards the
  // page.
  const int rows = client.bottom / static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(rows, 1);
  ASSERT_LT(rows, 20);
  // The highest top index that still fills the page: with 6 rows it would be 14, showing items 14
  // to 19.
  const int last = 20 - rows;
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &info));
  // The scroll range is inclusive, so 20 items run from 0 to 19 and the page is given in rows, not
  // pixels.
  EXPECT_EQ(info.nMax, 19);
  EXPECT_EQ(info.nPage, static_cast<UINT>(rows));
  EXPECT_EQ(info.nPos, 0);

  // The bar: raised arrows at both ends, the channel between, items narrowed to its left.
  InvalidateRect(host_, nullptr, TRUE);
  UpdateWindow(host_);
  // The bar is painted inside the client area, so its left edge is worked out from the client
  // width. Items are expected to end at this column.
  const int bar = client.right - GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_EQ(PixelOf(list, client.right - 8, client.bottom - 30), GetSysColor(COLOR_SCROLLBAR));
  EXPECT_EQ(PixelOf(list, client.right - 8, 4), GetSysColor(COLOR_3DFACE));
  RECT item{};
  SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.right, bar);

  const auto top = [list] { return static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0)); };
  // Sends the release with the press, so that no arrow or channel stays held when the next case
  // starts.
  const auto click = [list](int x, int y) {
    SendMessageW(list, WM_LBUTTONDOWN, 1, MAKELPARAM(x, y));  // MK_LBUTTON
    SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  };
  struct Case {
    const char* name;
    std::function<void()> act;
    int top;
  };
  // The cases follow one another on the same list. The arrow moves by one row, the channel by a
  // page and a wheel notch of 120 by three rows. The expected rows + 3 must not exceed the last
  // top index 20 - rows, so the table holds for up to 8 rows (11 against 12); with 9 the list
  // would stop at 11 where 12 is expected.
  const Case cases[] = {
      {"the down arrow", [&] { click(client.right - 4, client.bottom - 4); }, 1},
      {"the channel below the thumb", [&] { click(client.right - 4, client.bottom - 20); }, 1 + rows},
      {"the up arrow", [&] { click(client.right - 4, 4); }, rows},
      {"the wheel turned towards the user", [&] { SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0); }, rows + 3},
      {"the wheel turned away", [&] { SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0); }, rows},
      {"the thumb dropped", [&] { SendMessageW(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5), 0); }, 5},
      {"to the bottom", [&] { SendMessageW(list, WM_VSCROLL, SB_BOTTOM, 0); }, last},
      {"down past the end", [&] { SendMessageW(list, WM_VSCROLL, SB_PAGEDOWN, 0); }, last},
      {"to the top", [&] { SendMessageW(list, WM_VSCROLL, SB_TOP, 0); }, 0},
      {"the last item asked to the top", [&] { EXPECT_EQ(SendMessageW(list, LB_SETTOPINDEX, 19, 0), 0); }, last},
      {"the thumb dragged half way", [&] {
         const int thumb = client.bottom - GetSystemMetrics(SM_CYVSCROLL) - 4;  // low in the thumb at the last top
         SendMessageW(list, WM_LBUTTONDOWN, 1, MAKELPARAM(client.right - 4, thumb));
         // Moving 1000 pixels up goes far past the channel and pins the list to the top. Returning
         // to the grip point restores the last top index, so the position follows from the
         // distance to where the thumb was taken. The button stays down for the next case, which
         // releases it.
         SendMessageW(list, WM_MOUSEMOVE, 1, MAKELPARAM(client.right - 4, thumb - 1000));
         EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0) << "the list follows the thumb while it moves";
         SendMessageW(list, WM_MOUSEMOVE, 1, MAKELPARAM(client.right - 4, thumb));
       }, last},
      {"the thumb released at the top", [&] { SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(client.right - 4, -300)); }, 0},
      {"a later move without the thumb", [&] { SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(client.right - 4, 90)); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_EQ(top(), c.top);
    // The scroll record is read after every case, because the bar and its record could drift apart
    // when the list scrolls by its own means.
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &info));
    EXPECT_EQ(info.nPos, c.top);
  }
  // A click on the first row shown selects the item scrolled there.
  SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(last), 0);
  // The first row on screen is item last, not item 0, so the hit test must add the top index.
  click(5, 2);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), last);

  // A list whose items all fit shows no bar unless LBS_DISABLENOSCROLL keeps it.
  for (const DWORD keep : {0u, static_cast<unsigned>(LBS_DISABLENOSCROLL)}) {
    HWND shortList = Make(u"LISTBOX", WS_VSCROLL | keep, u"", 120, 100);
    Add(shortList, u"one");
    SendMessageW(shortList, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(item.right, keep != 0 ? bar : client.right) << keep;
  }
}

TEST_F(Lists, TabStopsPlaceColumnsAndSelectedItemsShowTheHighlight) {
  HWND list = Make(u"LISTBOX", LBS_USETABSTOPS, u"", 200, 60);
  const int stops[] = {80};  // dialog units: 120 pixels with the system font's 8-pixel unit width / 4 ... = 160
  EXPECT_EQ(SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops)), TRUE);
  Add(list, u"\tX");
  RECT item{};
  SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
  InvalidateRect(host_, nullptr, TRUE);
  UpdateWindow(host_);
  HDC dc = GetDC(list);
  int first = -1;
  // Walks the columns from the left and stops at the first with a text-coloured pixel, the left
  // edge of the X. The inner break leaves the rows, and the condition on first then ends the
  // columns.
  for (int x = 0; x < 200 && first < 0; ++x) {
    for (int y = item.top; y < item.bottom; ++y) {
      if (GetPixel(dc, x, y) == GetSysColor(COLOR_WINDOWTEXT)) {
        first = x;
        break;
      }
    }
  }
  ReleaseDC(list, dc);
  // Tab stops are in dialog units, quarters of the base unit width: 80 * 8 / 4 = 160 for a width
  // of 8. The X may start up to 7 pixels further right, which leaves room for its side bearing.
  const int stop = MulDiv(80, LOWORD(GetDialogBaseUnits()), 4);
  EXPECT_GE(first, stop);
  EXPECT_LT(first, stop + 8);
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  // The point lies in the gap left by the tab, so it shows the item's background and not the text.
  EXPECT_EQ(PixelOf(list, 5, item.top + 2), GetSysColor(COLOR_HIGHLIGHT));
}

TEST_F(Combos, DropDownListCycleAndKeys) {
  HWND combo = Make(u"COMBOBOX", CBS_DROPDOWNLIST | CBS_SORT, u"", 120, 150);
  RECT r{};
  GetClientRect(combo, &r);
  EXPECT_LT(r.bottom, 40) << "the window is the selection field";
  RECT dropped{};
  EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)), TRUE);
  EXPECT_EQ(dropped.bottom - dropped.top, 150) << "the template's height is the dropped list's";
  // Sorting gives A4, Legal, Letter, the order in which the indexes below are to be read.
  for (LPCWSTR t : {u"Letter", u"A4", u"Legal"}) Add(combo, t, CB_ADDSTRING);
  EXPECT_EQ(ItemText(combo, 0), u"A4");
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(Text(combo), "Legal");
  EXPECT_EQ(SendMessageW(combo, CB_GETEDITSEL, 0, 0), CB_ERR) << "no edit field";
  EXPECT_EQ(SendMessageW(combo, CB_SETEDITSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 7, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR) << "an index beyond clears the selection";
  EXPECT_EQ(Text(combo), "");
  // The field has no free text: setting it looks for an item with that text, without regard to
  // case, and "letter" selects item 2. A text that no item has is refused with CB_ERR.
  EXPECT_TRUE(SetWindowTextW(combo, u"letter"));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2) << "the text picks its item";
  EXPECT_EQ(SendMessageW(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"B5")), CB_ERR);

  struct Step {
    const char* name;
    WPARAM key;
    int selected;
    bool droppedAfter;
    std::vector<WORD> heard;
  };
  // The steps run on one combo box and begin with item 2 selected. Up in the open list already
  // changes the selection to 1 and Enter confirms it; on the closed list the arrows select
  // directly. At the last item Down changes nothing and so reports nothing.
  const Step steps[] = {
      {"F4 drops the list", 0x73, 2, true, {CBN_DROPDOWN}},
      {"up moves in the list", VK_UP, 1, true, {CBN_SELCHANGE}},
      {"Enter takes it", VK_RETURN, 1, false, {CBN_SELENDOK, CBN_CLOSEUP}},
      {"down on the closed list", VK_DOWN, 2, false, {CBN_SELCHANGE}},
      {"down at the end", VK_DOWN, 2, false, {}},
      {"F4 again", 0x73, 2, true, {CBN_DROPDOWN}},
      {"Escape cancels", VK_ESCAPE, 2, false, {CBN_SELENDCANCEL, CBN_CLOSEUP}},
  };
  Heard();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    SendMessageW(combo, WM_KEYDOWN, s.key, 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), s.selected);
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), s.droppedAfter ? TRUE : FALSE);
    Notes expected;
    for (WORD code : s.heard) expected.emplace_back(kId, code);
    EXPECT_EQ(Heard(), expected);
  }
  // Losing the focus with the list down cancels it.
  SetFocus(combo);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  // Drops the reports of gaining the focus and opening the list, so that the closing order stands
  // alone: cancel, close, then loss of the focus.
  Heard();
  SetFocus(nullptr);
  EXPECT_EQ(Heard(), (Notes{{kId, CBN_SELENDCANCEL}, {kId, CBN_CLOSEUP}, {kId, CBN_KILLFOCUS}}));
  EXPECT_EQ(SendMessageW(combo, CB_SETMINVISIBLE, 10, 0), TRUE);
  EXPECT_EQ(SendMessageW(combo, CB_GETMINVISIBLE, 0, 0), 10);
  EXPECT_EQ(SendMessageW(combo, CB_SETMINVISIBLE, 0, 0), FALSE);
  // The driver selects as a person does.
  Heard();
  ASSERT_TRUE(plat_SelectItem(combo, 0));
  EXPECT_EQ(plat_GetSelectedItem(combo), 0);
  // The focus was given up above, so the driver's selection begins with CBN_SETFOCUS. It ends with
  // CBN_SELENDOK but opens no list.
  EXPECT_EQ(Heard(), (Notes{{kId, CBN_SETFOCUS}, {kId, CBN_SELCHANGE}, {kId, CBN_SELENDOK}}));
  // A disabled field goes grey, as a disabled edit does, so that it does not read as a live choice.
  SetFocus(nullptr);
  EXPECT_EQ(PixelOf(combo, 80, r.bottom / 2), GetSysColor(COLOR_WINDOW));
  EnableWindow(combo, FALSE);
  EXPECT_EQ(PixelOf(combo, 80, r.bottom / 2), GetSysColor(COLOR_BTNFACE));
}

TEST_F(Combos, EditableFieldTypesUnderItsLimitAndFollowsTheSelection) {
  HWND combo = Make(u"COMBOBOX", CBS_DROPDOWN, u"", 120, 150);
  for (LPCWSTR t : {u"one", u"two"}) Add(combo, t, CB_ADDSTRING);
  EXPECT_EQ(SendMessageW(combo, CB_LIMITTEXT, 4, 0), TRUE);
  Heard();
  ASSERT_TRUE(plat_TypeText(combo, u"hello"));
  EXPECT_EQ(Text(combo), "hell");
  // The driver gives the field the focus before it types. Four characters fit under the limit and
  // give a pair of notifications each; the fifth is refused and gives none.
  Notes typed{{kId, CBN_SETFOCUS}};
  for (int i = 0; i < 4; ++i) {
    typed.emplace_back(kId, CBN_EDITUPDATE);
    typed.emplace_back(kId, CBN_EDITCHANGE);
  }
  EXPECT_EQ(Heard(), typed);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  // Selecting an item replaces the typed text with the item's own.
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(Text(combo), "two");
  DWORD start = 9, end = 9;
  SendMessageW(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 3u) << "the item's text is selected whole";
  // Both positions are packed into lParam, the start in the low word and the end in the high word.
  EXPECT_EQ(SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(1, 2)), TRUE);
  ASSERT_TRUE(plat_GetTextSelection(combo, &start, &end));
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(end, 2u);
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(Text(combo), "") << "no selection empties the field";
  EXPECT_EQ(SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"T")), 1);
  EXPECT_EQ(SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"x")), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1) << "a failed search keeps the selection";
  // The data is what makes the deletion below show up in the host's record, as items without data
  // are not reported.
  SendMessageW(combo, CB_SETITEMDATA, 0, 77);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 0, 0), 77);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 5, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 0, 0), 1);
  ASSERT_EQ(log_.deletes.size(), 1u);
  EXPECT_EQ(log_.deletes[0].CtlType, ODT_COMBOBOX);
}

TEST_F(Combos, SimpleComboShowsItsListAndOwnerDrawnComboDrawsItsField) {
  HWND simple = Make(u"COMBOBOX", CBS_SIMPLE, u"", 120, 120);
  for (LPCWSTR t : {u"one", u"two"}) Add(simple, t, CB_ADDSTRING);
  RECT r{};
  GetClientRect(simple, &r);
  EXPECT_EQ(r.bottom, 120) << "a simple combo keeps its height: its list shows";
  const int field = static_cast<int>(SendMessageW(simple, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  const int item = static_cast<int>(SendMessageW(simple, CB_GETITEMHEIGHT, 0, 0));
  Heard();
  // The y position is the middle of the second row: the field's height, 6 pixels of frame around
  // it, 1 for the list's border, one full item and half of the next. With both heights at 16 this
  // is 16 + 6 + 1 + 16 + 8 = 47.
  SendMessageW(simple, WM_LBUTTONDOWN, 1, MAKELPARAM(10, field + 6 + 1 + item + item / 2));
  EXPECT_EQ(SendMessageW(simple, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Text(simple), "two");
  EXPECT_EQ(Heard(), (Notes{{kId, CBN_SETFOCUS}, {kId, CBN_SELCHANGE}}));
  EXPECT_EQ(SendMessageW(simple, CB_SHOWDROPDOWN, TRUE, 0), TRUE);
  EXPECT_EQ(SendMessageW(simple, CB_GETDROPPEDSTATE, 0, 0), FALSE) << "nothing to drop";

  log_.measureHeight = 18;
  log_.measures.clear();
  HWND owner = Make(u"COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, u"", 120, 120, 0, 2);
  // An owner-drawn combo box asks twice while it is made. The field comes as item -1, for which
  // the host adds nothing, so both answers are 18 and the closed window is 18 + 6 = 24 high.
  ASSERT_EQ(log_.measures.size(), 2u);
  EXPECT_EQ(log_.measures[0].itemID, static_cast<UINT>(-1)) << "the selection field first";
  EXPECT_EQ(log_.measures[1].itemID, 0u);
  EXPECT_EQ(SendMessageW(owner, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 18);
  GetClientRect(owner, &r);
  EXPECT_EQ(r.bottom, 18 + 6);
  // Without CBS_HASSTRINGS the number itself becomes the item data, and the draw request hands it
  // back.
  SendMessageW(owner, CB_ADDSTRING, 0, 1234);
  SendMessageW(owner, CB_SETCURSEL, 0, 0);
  // The list is closed, so the one request that follows is for the field. It names the selected
  // item, and ODS_COMBOBOXEDIT tells the owner that it is not drawing a list row.
  log_.draws.clear();
  UpdateWindow(owner);
  ASSERT_EQ(log_.draws.size(), 1u);
  EXPECT_EQ(log_.draws[0].CtlType, ODT_COMBOBOX);
  EXPECT_EQ(log_.draws[0].itemID, 0u);
  EXPECT_EQ(log_.draws[0].itemData, 1234u);
  EXPECT_NE(log_.draws[0].itemState & ODS_COMBOBOXEDIT, 0u);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
