// Buttons: what each message does to the check and pushed state and what the parent hears; automatic radio
// groups; owner drawing; and the picture a button paints of itself.
#include "ctl_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using namespace ctltest;

// Drives button controls with messages and checks four results: the check state, the notifications
// the parent receives, the owner-draw requests and the painted pixels. The first test is a table
// that replays a list of messages on a new button per row; the others walk through one situation
// step by step. Creating controls can itself produce notifications, so tests that compare them
// call Heard() once beforehand and discard the result. Painting is forced with UpdateWindow where
// draw requests are counted.
struct Msg {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// One row of the message table: the style to create with, the messages in sending order, and the
// state and notifications expected at the end.
struct Case {
  const char* name;
  DWORD style;
  std::vector<Msg> messages;
  UINT check;        // BM_GETCHECK afterwards
  // Codes in the order the parent must receive them; an empty list means it must hear nothing.
  std::vector<WORD> heard;
};

using Buttons = ControlTest;

TEST_F(Buttons, MessagesChangeStateAndNotifyAsDocumented) {
  const Msg click{BM_CLICK, 0, 0};
  // Clicks on an automatic three-state box go unchecked, checked, indeterminate and back to
  // unchecked, so two clicks end on indeterminate and three wrap round. Rows that send BM_SETCHECK
  // alone expect no notification, because setting the state from code is not a click.
  const Case cases[] = {
      {"auto check box toggles", BS_AUTOCHECKBOX, {click}, BST_CHECKED, {BN_CLICKED}},
      {"auto check box back", BS_AUTOCHECKBOX, {click, click}, BST_UNCHECKED, {BN_CLICKED, BN_CLICKED}},
      {"auto three-state cycles", BS_AUTO3STATE, {click, click}, BST_INDETERMINATE, {BN_CLICKED, BN_CLICKED}},
      {"auto three-state wraps", BS_AUTO3STATE, {click, click, click}, BST_UNCHECKED, {BN_CLICKED, BN_CLICKED, BN_CLICKED}},
      {"plain check box leaves its state to the owner", BS_CHECKBOX, {click}, BST_UNCHECKED, {BN_CLICKED}},
      {"owner sets a plain check box", BS_CHECKBOX, {{BM_SETCHECK, BST_CHECKED, 0}}, BST_CHECKED, {}},
      {"two-state box shows indeterminate as checked", BS_AUTOCHECKBOX, {{BM_SETCHECK, BST_INDETERMINATE, 0}}, BST_CHECKED, {}},
      {"three-state box keeps indeterminate", BS_3STATE, {{BM_SETCHECK, BST_INDETERMINATE, 0}}, BST_INDETERMINATE, {}},
      {"push button has no check", BS_PUSHBUTTON, {{BM_SETCHECK, BST_CHECKED, 0}, click}, BST_UNCHECKED, {BN_CLICKED}},
      {"space press and release click", BS_AUTOCHECKBOX, {{WM_KEYDOWN, VK_SPACE, 0}, {WM_KEYUP, VK_SPACE, 0}}, BST_CHECKED, {BN_CLICKED}},
      {"release outside the button does not click", BS_AUTOCHECKBOX,
       {{WM_LBUTTONDOWN, 1, MAKELPARAM(5, 5)}, {WM_LBUTTONUP, 0, MAKELPARAM(500, 5)}}, BST_UNCHECKED, {}},
      {"disabled button ignores a click", BS_AUTOCHECKBOX | WS_DISABLED, {click}, BST_UNCHECKED, {}},
      {"notify style reports focus", BS_PUSHBUTTON | BS_NOTIFY, {{WM_SETFOCUS, 0, 0}, {WM_KILLFOCUS, 0, 0}}, BST_UNCHECKED,
       {BN_SETFOCUS, BN_KILLFOCUS}},
      {"without it focus is silent", BS_PUSHBUTTON, {{WM_SETFOCUS, 0, 0}, {WM_KILLFOCUS, 0, 0}}, BST_UNCHECKED, {}},
      {"double click of a radio button", BS_RADIOBUTTON, {{WM_LBUTTONDBLCLK, 1, 0}}, BST_UNCHECKED, {BN_DOUBLECLICKED}},
      {"a group box is never pressed", BS_GROUPBOX, {click}, BST_UNCHECKED, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new button per row keeps check, push and focus state from leaking into the next one.
    HWND button = Make(u"BUTTON", c.style, u"Button");
    ASSERT_NE(button, nullptr);
    // Drops whatever creation caused, so the comparison below covers the row's messages alone.
    Heard();
    // SendMessageW returns after the button has handled the message, so the state can be read
    // straight after the loop.
    for (const Msg& m : c.messages) SendMessageW(button, m.message, m.wParam, m.lParam);
    EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), static_cast<LRESULT>(c.check));
    Notes expected;
    // The table holds bare codes; the control's id is added here because the parent hears pairs of
    // id and code.
    for (WORD code : c.heard) expected.emplace_back(kId, code);
    EXPECT_EQ(Heard(), expected);
    DestroyWindow(button);
  }
}

TEST_F(Buttons, StateReportsPushedCheckedAndFocus) {
  HWND button = Make(u"BUTTON", BS_AUTOCHECKBOX, u"Box");
  SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(button, BM_SETSTATE, TRUE, 0);
  SetFocus(button);
  // The three states are separate bits in one value: 1 for checked, 4 for pushed and 8 for focus
  // give 13.
  EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0), static_cast<LRESULT>(BST_CHECKED | BST_PUSHED | BST_FOCUS));
  SendMessageW(button, BM_SETSTATE, FALSE, 0);
  SetFocus(nullptr);
  // Pushing and releasing through BM_SETSTATE is not a click, so the automatic check box has not
  // toggled.
  EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  // The dialog manager's BM_SETSTYLE changes the type and keeps the rest.
  SendMessageW(button, BM_SETSTYLE, BS_AUTORADIOBUTTON, TRUE);
  // The mask picks out the type bits, and WS_CHILD stands for the rest of the style, which must
  // survive the change.
  EXPECT_EQ(GetWindowLongW(button, GWL_STYLE) & (BS_TYPEMASK | WS_CHILD), static_cast<LONG>(BS_AUTORADIOBUTTON | WS_CHILD));
  // A picture is swapped and answered per type.
  const auto first = reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(0x1000));
  // BM_SETIMAGE answers with the previous picture: nothing the first time, then the handle just
  // stored when it is replaced by 0.
  EXPECT_EQ(SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(first)), 0);
  EXPECT_EQ(SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(first));
  EXPECT_EQ(SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0), 0);
}

TEST_F(Buttons, AutomaticRadioButtonsClearTheRestOfTheirGroupOnly) {
  // Creation order matters here. A group runs from a control with WS_GROUP up to the next one that
  // has it, so A, B and C form one group and D starts another. The last argument is the id the
  // parent hears.
  HWND a = Make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, u"A", 120, 24, 0, 1);
  HWND b = Make(u"BUTTON", BS_AUTORADIOBUTTON, u"B", 120, 24, 0, 2);
  HWND plain = Make(u"BUTTON", BS_RADIOBUTTON, u"C", 120, 24, 0, 3);
  HWND other = Make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, u"D", 120, 24, 0, 4);
  // Both are checked before the clicks, so that a wrongly cleared button would show. BM_SETCHECK
  // leaves the other buttons alone.
  SendMessageW(plain, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
  Heard();
  ASSERT_TRUE(plat_Click(a));
  // A was checked by the click before, so this one must both check B and clear A.
  ASSERT_TRUE(plat_Click(b));
  EXPECT_EQ(plat_GetCheck(a), static_cast<int>(BST_UNCHECKED));
  EXPECT_EQ(plat_GetCheck(b), static_cast<int>(BST_CHECKED));
  EXPECT_EQ(plat_GetCheck(plain), static_cast<int>(BST_CHECKED)) << "not automatic: its owner clears it";
  EXPECT_EQ(plat_GetCheck(other), static_cast<int>(BST_CHECKED)) << "another group";
  // Two entries for two clicks: A losing its check is not reported to the parent.
  EXPECT_EQ(Heard(), (Notes{{1, BN_CLICKED}, {2, BN_CLICKED}}));
  // A window that is not a button answers -1, which cannot be confused with BST_UNCHECKED, 0.
  EXPECT_EQ(plat_GetCheck(host_), -1);
}

TEST_F(Buttons, OwnerDrawnButtonAsksItsParentWithWhatChanged) {
  HWND button = Make(u"BUTTON", BS_OWNERDRAW, u"Owner", 80, 30);
  // Painting is normally put off until the message queue is idle; this makes the first draw
  // request arrive now.
  UpdateWindow(host_);
  ASSERT_EQ(log_.draws.size(), 1u);
  // Read before the next paint, since a growing list may move its entries.
  const DRAWITEMSTRUCT& whole = log_.draws[0];
  EXPECT_EQ(whole.CtlType, ODT_BUTTON);
  EXPECT_EQ(whole.CtlID, static_cast<UINT>(kId));
  EXPECT_EQ(whole.itemAction, ODA_DRAWENTIRE);
  EXPECT_EQ(whole.itemState, 0u);
  EXPECT_EQ(whole.hwndItem, button);
  EXPECT_NE(whole.hDC, nullptr);
  EXPECT_EQ(whole.rcItem.right, 80);
  EXPECT_EQ(whole.rcItem.bottom, 30);

  SendMessageW(button, BM_SETSTATE, TRUE, 0);
  UpdateWindow(button);
  ASSERT_EQ(log_.draws.size(), 2u);
  // A change of the pushed state alone asks for the selection to be redrawn, not the whole button.
  EXPECT_EQ(log_.draws[1].itemAction, ODA_SELECT);
  EXPECT_EQ(log_.draws[1].itemState, ODS_SELECTED);

  SendMessageW(button, BM_SETSTATE, FALSE, 0);
  SetFocus(button);
  // The release and the focus change are both pending when this paints, so they arrive as a single
  // request, the third.
  UpdateWindow(button);
  ASSERT_EQ(log_.draws.size(), 3u);
  EXPECT_EQ(log_.draws[2].itemAction, ODA_DRAWENTIRE) << "a select and a focus change together redraw it all";
  EXPECT_EQ(log_.draws[2].itemState, ODS_FOCUS);

  EnableWindow(button, FALSE);
  UpdateWindow(button);
  // The comparison is exact, so the focus bit from the step before must be gone as well. Using the
  // last entry leaves the number of requests open.
  EXPECT_EQ(log_.draws.back().itemState, ODS_DISABLED);
}

TEST_F(Buttons, GroupBoxFramesShowOverTheControlsInsideAndLeaveThemWhole) {
  // The group first in Z order, as templates give it; a check box inside reaches its right edge.
  HWND group = Make(u"BUTTON", BS_GROUPBOX, u"Font", 120, 60, 0, 1);
  // Covers x from 60 to 129 and y from 40 to 59, so it runs past the group's last column, 119, and
  // overlaps its frame there.
  HWND box = CreateWindowExW(0, u"BUTTON", u"See-through", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 60, 40, 70, 20,
                             host_, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(2)), nullptr, nullptr);
  EXPECT_NE(GetWindowLongW(group, GWL_EXSTYLE) & WS_EX_TRANSPARENT, 0) << "a group box is transparent";
  // Sampled at y 20, above the check box's top at 40, so it gives the frame's colour where nothing
  // overlaps it.
  const COLORREF edge = PixelOf(group, 119, 20);
  // Without this check, a frame that was never painted would match itself in the rows below.
  EXPECT_NE(edge, GetSysColor(COLOR_BTNFACE));
  struct Case {
    const char* name;
    HWND control;
    int x, y;
    COLORREF colour;
  };
  // Coordinates belong to the control named in the row, so 4, 10 lies within the check box, not
  // the group.
  const Case cases[] = {
      {"the frame's right edge where the check box lies", group, 119, 42, edge},
      {"the frame's right edge beside it", group, 119, 50, edge},
      {"the check box's box inside the frame", box, 4, 10, GetSysColor(COLOR_WINDOW)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PixelOf(c.control, c.x, c.y), c.colour);
  }
}

TEST_F(Buttons, ButtonsPaintTheirFaceFrameAndCheck) {
  HWND push = Make(u"BUTTON", BS_DEFPUSHBUTTON, u"OK", 80, 24, 0, 1);
  // The empty caption matters: label text is drawn in the same colour as the tick and would blur
  // the pixel counts.
  HWND box = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 50, 20, 20, host_,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(2)), nullptr, nullptr);
  EXPECT_EQ(PixelOf(push, 0, 0), GetSysColor(COLOR_WINDOWFRAME)) << "the default button's frame";
  // Half-way across but close to the top, which misses both the frame and the centred caption.
  EXPECT_EQ(PixelOf(push, 40, 3), GetSysColor(COLOR_BTNFACE));
  // The baseline takes in any pixels of this colour the empty box already has, so the tick is
  // measured as a difference.
  const int unchecked = CountOf(box, GetSysColor(COLOR_WINDOWTEXT));
  SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  const int checked = CountOf(box, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_GT(checked, unchecked + 10) << "the tick";
  SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
  // An exact match, unlike the margin of 10 above: unchecking must wipe the whole tick and leave
  // no stray pixels.
  EXPECT_EQ(CountOf(box, GetSysColor(COLOR_WINDOWTEXT)), unchecked);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
