// The common controls and the scroll bar driven as a dialog procedure and a person would: messages, the state
// they leave, and the notifications the parent receives; tooltips found at a point; image lists; and the
// picture of a dialog written as PNG.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <png.h>

#include "user_fixture.h"
#include "win/commctrl.h"
#include "win/files.h"
#include "win/gdi_raster.h"
#include "win/layer.h"

namespace { namespace MIREL_UNITY_ID {

using usrtest::UserTest;

// What the parent heard: notifications by code, scroll messages by code and position.
struct Heard {
  UINT message;
  int code;  // WM_NOTIFY: the notification code; WM_HSCROLL / WM_VSCROLL: the request code
  int value;  // the position of a scroll message, iDelta of UDN_DELTAPOS, the item of a list or tree notice
  // Lets EXPECT_EQ compare whole logs and std::find look for one entry; two entries are equal when
  // message, code and value all agree.
  bool operator==(const Heard&) const = default;
};

// GoogleTest prints log entries through this operator when a comparison of logs fails.
std::ostream& operator<<(std::ostream& out, const Heard& h) {
  return out << "{" << h.message << ", " << h.code << ", " << h.value << "}";
}

// The state shared by a test and ParentProc: the procedure appends to heard and reads refuse and
// tipText, while the test sets the answers and empties the log.
struct Parent {
  std::vector<Heard> heard;
  std::vector<UINT> refuse;       // notification codes answered nonzero
  // Copied with its terminator into the szText array of TTN_GETDISPINFOW, so it must stay shorter
  // than that array's 80 characters.
  std::u16string tipText = u"from the callback";
  int lastDelta = 0;
};
// Null except between the end of Controls::SetUp and the start of TearDown. While it is null
// ParentProc records nothing and leaves every message to DefWindowProcW.
Parent* g_parent = nullptr;

// Reduces a notification to one number for the log. The code decides which structure lParam points
// to, so a code must be listed here before more than its NMHDR can be read.
int ValueOf(UINT code, LPARAM lParam) {
  if (code == UDN_DELTAPOS) return reinterpret_cast<NMUPDOWN*>(lParam)->iDelta;
  if (code == LVN_ITEMCHANGING || code == LVN_ITEMCHANGED || code == LVN_INSERTITEM || code == LVN_DELETEITEM ||
      code == LVN_COLUMNCLICK) {
    const auto* n = reinterpret_cast<NMLISTVIEW*>(lParam);
    // A column click concerns a column and not a row, so its number is in iSubItem; the other list
    // notices carry the row in iItem.
    return code == LVN_COLUMNCLICK ? n->iSubItem : n->iItem;
  }
  // These clicks yield 0 when the header names a sending window and -1 when it does not, so an
  // expected value of 0 also checks hwndFrom.
  if (code == NM_CLICK || code == NM_DBLCLK) return reinterpret_cast<NMHDR*>(lParam)->hwndFrom != nullptr ? 0 : -1;
  if (code == TVN_SELCHANGINGW || code == TVN_SELCHANGEDW || code == TVN_ITEMEXPANDINGW || code == TVN_ITEMEXPANDEDW) {
    return static_cast<int>(reinterpret_cast<NMTREEVIEWW*>(lParam)->action);
  }
  // Notices with nothing more to compare, such as TCN_SELCHANGE or TTN_SHOW, are logged with 0.
  return 0;
}

// Plays the parent: it fills in callback texts, logs the message, then answers from the refuse
// list. Messages other than notifications and scroll requests get the default handling.
LRESULT ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_parent != nullptr && message == WM_NOTIFY) {
    auto* note = reinterpret_cast<NMHDR*>(lParam);
    if (note->code == TTN_GETDISPINFOW) {
      auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
      std::copy(g_parent->tipText.begin(), g_parent->tipText.end(), info->szText);
      // std::copy brings over no terminator, so it is written right after the last character.
      info->szText[g_parent->tipText.size()] = 0;
      info->lpszText = info->szText;
    }
    // Callback texts of list and tree items: "asked" and the row.
    if (note->code == LVN_GETDISPINFOW) {
      auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
      // The row is added as a single character counted from '0', so row 0 gives "asked 0"; this
      // reads as a digit for rows 0 to 9.
      const std::u16string text = u"asked " + std::u16string(1, static_cast<char16_t>(u'0' + info->item.iItem));
      // The text goes into the buffer that the control supplied in pszText. It needs room for
      // eight characters: the seven of "asked 0" and the terminator.
      std::copy(text.begin(), text.end(), info->item.pszText);
      info->item.pszText[text.size()] = 0;
    }
    // Here the pointer itself is replaced instead of the buffer being filled. The literal lives as
    // long as the program, so the control can read it after this procedure has returned.
    if (note->code == TVN_GETDISPINFOW) reinterpret_cast<NMTVDISPINFOW*>(lParam)->item.pszText = const_cast<LPWSTR>(u"asked");
    // Logged before the answer is worked out, so a refused notification still appears in the log.
    g_parent->heard.push_back({WM_NOTIFY, static_cast<int>(note->code), ValueOf(note->code, lParam)});
    const auto& r = g_parent->refuse;
    // TRUE refuses the change for the notifications that ask first; 0 lets it go on.
    return std::find(r.begin(), r.end(), note->code) != r.end() ? TRUE : 0;
  }
  if (g_parent != nullptr && (message == WM_HSCROLL || message == WM_VSCROLL)) {
    // The position travels in the high word, 16 bits wide. The cast to short gives negative
    // positions back: -10 arrives as 0xFFF6 and is logged as -10.
    g_parent->heard.push_back({message, LOWORD(wParam), static_cast<short>(HIWORD(wParam))});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The fixture gives each test a visible parent window whose procedure logs into log_, plus helpers
// to create controls and send input. SendMessageW returns only after the message is handled, so
// the log can be read straight after an action.
class Controls : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    // A static local, so the class is registered once per process. A second RegisterClassW with
    // the same name would fail, and SetUp runs anew for each test.
    static const ATOM atom = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = ParentProc;
      wc.lpszClassName = u"CcTestParent";
      return RegisterClassW(&wc);
    }();
    ASSERT_NE(atom, 0);
    INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&init));
    // A popup at the screen's origin with no border or caption, so the parent's client coordinates
    // equal screen coordinates. The up-down and tooltip tests rely on this.
    parent_ = CreateWindowExW(0, u"CcTestParent", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    // Set once the window exists, so messages sent during its creation do not reach the log.
    g_parent = &log_;
  }
  // The pointer is cleared first: destroying the parent destroys its controls too, and whatever
  // they send then goes to the default procedure and not to log_.
  void TearDown() override {
    g_parent = nullptr;
    DestroyWindow(parent_);
    UserTest::TearDown();
  }
  // Creates a visible child of parent_. For a child window the menu argument of CreateWindowExW
  // carries the control's id, hence the cast from an integer to HMENU.
  HWND Make(LPCWSTR className, DWORD style, int x, int y, int w, int h, int id = 10) {
    return CreateWindowExW(0, className, nullptr, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  }
  // The parent's log since the last call.
  std::vector<Heard> Take() { return std::exchange(log_.heard, {}); }
  // A key pressed and released. The release matters to scroll bars, trackbars and up-down
  // controls, which report the end of the movement on WM_KEYUP.
  static void Press(HWND window, UINT key) {
    SendMessageW(window, WM_KEYDOWN, key, 0);
    SendMessageW(window, WM_KEYUP, key, 0);
  }
  // Both messages carry client coordinates of the window. Tests that want only the effect of the
  // press send WM_LBUTTONDOWN themselves.
  static void ClickAt(HWND window, int x, int y) {
    SendMessageW(window, WM_LBUTTONDOWN, 0, MAKELPARAM(x, y));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }

  HWND parent_ = nullptr;
  // The object g_parent points to while the test runs; tests change its refuse list directly.
  Parent log_;
};

constexpr UINT H = WM_HSCROLL;
constexpr UINT V = WM_VSCROLL;
constexpr UINT N = WM_NOTIFY;
// Notification codes are unsigned values above INT_MAX, and Heard holds an int. Without this cast
// the braced initialisers in the tables would be narrowing conversions and would not compile.
int Code(UINT code) { return static_cast<int>(code); }

// ---- Scroll bars ---------------------------------------------------------------------------------------------

TEST_F(Controls, ScrollBarReportsRequestsAndKeepsItsPositionWithinRangeAndPage) {
  const HWND bar = Make(WC_SCROLLBARW, SBS_HORZ, 0, 0, 200, 20);
  ASSERT_NE(bar, nullptr);
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &info));
  EXPECT_EQ(info.nMax, 0) << "a scroll bar control starts with an empty range";
  // Range 0 to 100 with a page of 10. The highest position is maximum - page + 1, here 100 - 10 +
  // 1 = 91.
  info = SCROLLINFO{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 5, 0};
  // SetScrollInfo answers the position after the change, unlike SetScrollPos, which answers the
  // previous one.
  EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &info, TRUE), 5);

  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT answer;
    int position;
    std::vector<Heard> heard;
  };
  // The rows run in order on one bar, each starting from the state the row before left. Setting 95
  // gives 91. The new range 0 to 50 keeps the page of 10, so the position drops to 50 - 10 + 1 =
  // 41 and stays there through the input rows.
  const Case cases[] = {
      {"set past the page's end clamps", SBM_SETPOS, 95, TRUE, 5, 91, {}},
      {"get the position", SBM_GETPOS, 0, 0, 91, 91, {}},
      {"a new range keeps the position inside", SBM_SETRANGE, 0, 50, 91, 41, {}},
      {"line down by key, then the end", WM_KEYDOWN, VK_RIGHT, 0, 0, 41, {{H, SB_LINEDOWN, 0}}},
      {"key up ends the scroll", WM_KEYUP, VK_RIGHT, 0, 0, 41, {{H, SB_ENDSCROLL, 0}}},
      {"page up by key", WM_KEYDOWN, VK_PRIOR, 0, 0, 41, {{H, SB_PAGEUP, 0}}},
      {"home asks for the top", WM_KEYDOWN, VK_HOME, 0, 0, 41, {{H, SB_TOP, 0}}},
      {"a click on the left arrow", WM_LBUTTONDOWN, 0, MAKELPARAM(5, 10), 0, 41, {{H, SB_LINEUP, 0}}},
      {"a click on the right arrow", WM_LBUTTONDOWN, 0, MAKELPARAM(195, 10), 0, 41, {{H, SB_LINEDOWN, 0}}},
      {"a click on the channel before the thumb", WM_LBUTTONDOWN, 0, MAKELPARAM(25, 10), 0, 41, {{H, SB_PAGEUP, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops whatever earlier steps logged, so the comparison below sees this row's messages alone.
    Take();
    EXPECT_EQ(SendMessageW(bar, c.message, c.wParam, c.lParam), c.answer);
    // Keys and clicks only send requests. ParentProc logs them without setting a new position, so
    // 41 stays 41.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.position) << "the bar never moves itself";
    EXPECT_EQ(Take(), c.heard);
  }
  int lo = -1, hi = -1;
  // SBM_GETRANGE writes through two pointers, one in each parameter; the -1 start values show that
  // both were written.
  SendMessageW(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 50);

  // Dragging the thumb tracks positions, then reports the final one and the end.
  SetScrollPos(bar, SB_CTL, 0, FALSE);
  Take();
  // At position 0 the thumb lies directly after the left arrow, so x = 22 takes hold of it and no
  // page request follows.
  SendMessageW(bar, WM_LBUTTONDOWN, 0, MAKELPARAM(22, 10));
  // x = 300 is past the end of the 200-pixel bar. The drag goes on outside the window and the
  // tracked position stops at 41.
  SendMessageW(bar, WM_MOUSEMOVE, 0, MAKELPARAM(300, 10));
  info = SCROLLINFO{sizeof info, SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(bar, SB_CTL, &info);
  EXPECT_EQ(info.nTrackPos, 41) << "dragged to the far end";
  // During the drag only the track position moves; nPos remains 0 because the parent has set
  // nothing.
  EXPECT_EQ(info.nPos, 0);
  SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(300, 10));
  EXPECT_EQ(Take(), (std::vector<Heard>{{H, SB_THUMBTRACK, 41}, {H, SB_THUMBPOSITION, 41}, {H, SB_ENDSCROLL, 0}}));

  // Records of another size and bar kinds that do not exist are refused.
  info.cbSize = 24;
  // The structure has seven 4-byte fields, 28 bytes in all, so 24 leaves out the last one.
  EXPECT_FALSE(GetScrollInfo(bar, SB_CTL, &info));
  EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &info, FALSE), 0);
  info.cbSize = sizeof info;
  EXPECT_EQ(SetScrollPos(parent_, SB_CTL, 3, FALSE), 0) << "SB_CTL of a window that is no scroll bar";
  // The bar kinds run from SB_HORZ, 0, to SB_BOTH, 3, so 7 names none of them.
  EXPECT_EQ(SetScrollPos(bar, 7, 3, FALSE), 0);
}

TEST_F(Controls, WindowBarsStartAtZeroToHundredOnceSet) {
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(parent_, SB_VERT, &info)) << "never set";
  // No range was given yet, so the default of 0 to 100 applies and 150 is cut to 100. The answer
  // is the previous position, 0.
  EXPECT_EQ(SetScrollPos(parent_, SB_VERT, 150, FALSE), 0);
  EXPECT_EQ(GetScrollPos(parent_, SB_VERT), 100);
  int lo = -1, hi = -1;
  EXPECT_TRUE(GetScrollRange(parent_, SB_VERT, &lo, &hi));
  EXPECT_EQ(hi, 100);
  // With no page set the position may use the whole range, so the -20 below stops at -10. The old
  // position 0 lies inside -10 to 10 and is what the next call returns.
  EXPECT_TRUE(SetScrollRange(parent_, SB_HORZ, -10, 10, FALSE));
  EXPECT_EQ(SetScrollPos(parent_, SB_HORZ, -20, FALSE), 0) << "the previous position";
  EXPECT_EQ(GetScrollPos(parent_, SB_HORZ), -10);
}

// ---- Trackbars -----------------------------------------------------------------------------------------------

TEST_F(Controls, TrackbarMovesByKeysAndClicksAndTellsTheParent) {
  const HWND bar = Make(TRACKBAR_CLASSW, TBS_AUTOTICKS, 0, 0, 216, 30);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 100);
  EXPECT_EQ(SendMessageW(bar, TBM_GETPAGESIZE, 0, 0), 20) << "a fifth of the range until one is set";
  // TBM_SETRANGE packs the minimum in the low word and the maximum in the high word. As no page
  // size is set yet, it follows the range: 200 / 5 = 40.
  SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 200));
  EXPECT_EQ(SendMessageW(bar, TBM_GETPAGESIZE, 0, 0), 40);
  // Answers the size it replaces. From here on the page is 25, whatever the range.
  EXPECT_EQ(SendMessageW(bar, TBM_SETPAGESIZE, 0, 25), 40);
  SendMessageW(bar, TBM_SETTICFREQ, 45, 0);
  EXPECT_EQ(SendMessageW(bar, TBM_GETNUMTICS, 0, 0), 6) << "0, 45, 90, 135, 180 and the end";

  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    int position;
    std::vector<Heard> heard;
  };
  // The rows build on each other: 500 is cut to 200, a line up gives 199, a page up 199 - 25 =
  // 174, and after End the click pages from 200 to 175. The new range of -10 to 10 then pulls 175
  // down to 10. Unlike a scroll bar the trackbar moves itself, and its line and page requests
  // carry position 0.
  const Case cases[] = {
      {"set sends nothing and clamps", TBM_SETPOS, TRUE, 500, 200, {}},
      {"line up", WM_KEYDOWN, VK_LEFT, 0, 199, {{H, TB_LINEUP, 0}}},
      {"release ends the track", WM_KEYUP, VK_LEFT, 0, 199, {{H, TB_ENDTRACK, 0}}},
      {"page up", WM_KEYDOWN, VK_PRIOR, 0, 174, {{H, TB_PAGEUP, 0}}},
      {"home", WM_KEYDOWN, VK_HOME, 0, 0, {{H, TB_TOP, 0}}},
      {"line up at the minimum stays", WM_KEYDOWN, VK_UP, 0, 0, {{H, TB_LINEUP, 0}}},
      {"end", WM_KEYDOWN, VK_END, 0, 200, {{H, TB_BOTTOM, 0}}},
      {"a click before the thumb pages", WM_LBUTTONDOWN, 0, MAKELPARAM(10, 15), 175, {{H, TB_PAGEUP, 0}}},
      {"negative ranges are signed words", TBM_SETRANGE, FALSE, MAKELPARAM(static_cast<WORD>(-10), 10), 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Take();
    SendMessageW(bar, c.message, c.wParam, c.lParam);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), c.position);
    EXPECT_EQ(Take(), c.heard);
  }
  EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0), -10);

  // A drag reports each position it passes, then the final one and the end; a vertical bar uses WM_VSCROLL.
  SendMessageW(bar, TBM_SETPOS, TRUE, -10);
  // The thumb's place is asked of the control, so the drag does not depend on how wide the thumb
  // or its margins are.
  RECT thumb{};
  SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  Take();
  SendMessageW(bar, WM_LBUTTONDOWN, 0, MAKELPARAM(thumb.left + 2, 15));
  // x = 500 is beyond the 216-pixel bar, so the one move jumps from -10 to the maximum and a
  // single TB_THUMBTRACK with 10 is reported.
  SendMessageW(bar, WM_MOUSEMOVE, 0, MAKELPARAM(500, 15));
  SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(500, 15));
  EXPECT_EQ(Take(), (std::vector<Heard>{{H, TB_THUMBTRACK, 10}, {H, TB_THUMBPOSITION, 10}, {H, TB_ENDTRACK, 0}}));

  // The vertical bar sends the same request codes, but under WM_VSCROLL; Press supplies both the
  // step and the end of the track.
  const HWND upright = Make(TRACKBAR_CLASSW, TBS_VERT, 250, 0, 30, 120, 11);
  Press(upright, VK_DOWN);
  EXPECT_EQ(Take(), (std::vector<Heard>{{V, TB_LINEDOWN, 0}, {V, TB_ENDTRACK, 0}}));
}

// ---- Up-down controls ------------------------------------------------------------------------------------------

TEST_F(Controls, UpDownStepsAskTheParentAndShowThePositionInItsBuddy) {
  // The edit must be created directly before the up-down control, because UDS_AUTOBUDDY takes the
  // previous window as the buddy.
  const HWND edit = Make(u"EDIT", 0, 10, 10, 80, 20, 20);
  const HWND spin = Make(UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 0, 0, 16, 20, 21);
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), edit) << "the window before it";
  RECT buddy{}, me{};
  GetWindowRect(edit, &buddy);
  GetWindowRect(spin, &me);
  EXPECT_EQ(buddy.right, me.left) << "placed on the buddy's right edge, the buddy narrowed";
  // The edit spanned x = 10 to 90 before it was given a partner. The up-down control now ends at
  // 90 and the edit stops where the control begins.
  EXPECT_EQ(me.right, 90);
  // UDM_GETRANGE returns the maximum in the low word and the minimum in the high word.
  EXPECT_EQ(SendMessageW(spin, UDM_GETRANGE, 0, 0), MAKELRESULT(0, 100)) << "maximum 0, minimum 100";

  // At first the up arrow counts toward the maximum 0, which is where it already is.
  Take();
  // y = 2 lies in the upper half of the 20-pixel control, which is the up arrow.
  ClickAt(spin, 8, 2);
  // The notification carries the step before clamping, -1 from position 0 toward the maximum. The
  // position then stays 0, and the parent still hears a position and the end of the scroll.
  EXPECT_EQ(Take(), (std::vector<Heard>{{N, Code(UDN_DELTAPOS), -1}, {V, SB_THUMBPOSITION, 0}, {V, SB_ENDSCROLL, 0}}));

  // The 32-bit form takes the minimum in wParam and the maximum in lParam, the reverse of the
  // packed order in UDM_SETRANGE.
  SendMessageW(spin, UDM_SETRANGE32, 0, 2000);
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT answer;
    int position;
    const char* buddyText;
    std::vector<Heard> heard;
  };
  // The position and buddy text carry over from row to row. Steps are asked of the parent first;
  // setting the position or base by message sends nothing. The key and click rows send only the
  // press, so no SB_ENDSCROLL appears. UDM_SETBASE answers the old base, 10, or 0 when it refuses.
  // 2000 is 7 * 256 + 208, hence "0x07D0".
  const Case cases[] = {
      {"32-bit position answers the previous one", UDM_SETPOS32, 0, 1500, 0, 1500, "1,500", {}},
      {"up arrow by key", WM_KEYDOWN, VK_UP, 0, 0, 1501, "1,501", {{N, Code(UDN_DELTAPOS), 1}, {V, SB_THUMBPOSITION, 1501}}},
      {"down arrow by a click on the lower half", WM_LBUTTONDOWN, 0, MAKELPARAM(8, 15), 0, 1500, "1,500",
       {{N, Code(UDN_DELTAPOS), -1}, {V, SB_THUMBPOSITION, 1500}}},
      {"16-bit position clamps and answers the previous one", UDM_SETPOS, 0, 3000, 1500, 2000, "2,000", {}},
      {"16-bit read", UDM_GETPOS, 0, 0, MAKELRESULT(2000, 0), 2000, "2,000", {}},
      {"base 16", UDM_SETBASE, 16, 0, 10, 2000, "0x07D0", {}},
      {"a base of 7 is refused", UDM_SETBASE, 7, 0, 0, 2000, "0x07D0", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Take();
    const LRESULT answer = SendMessageW(spin, c.message, c.wParam, c.lParam);
    EXPECT_EQ(answer, c.answer);
    // Starts as TRUE so that the check below shows the control cleared it.
    BOOL error = TRUE;
    // The position is read back through the buddy's text, so "1,500" with its separator and
    // "0x07D0" must both be understood as numbers.
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), c.position);
    EXPECT_FALSE(error);
    EXPECT_EQ(usrtest::Text(edit), c.buddyText);
    EXPECT_EQ(Take(), c.heard);
  }
  // Back to decimal, so that the number typed below is read in base 10.
  SendMessageW(spin, UDM_SETBASE, 10, 0);

  // What a person typed into the buddy is the position; text that is no number is an error.
  SetWindowTextW(edit, u"12");
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS, 0, 0), MAKELRESULT(12, 0));
  SetWindowTextW(edit, u"twelve");
  // A nonzero high word marks the error in the 16-bit answer.
  EXPECT_NE(HIWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)), 0);
  BOOL error = FALSE;
  // With unreadable text in the buddy the last good position, 12, is still returned, and only the
  // flag tells the caller that it is not what the buddy shows.
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 12);
  EXPECT_TRUE(error);

  // A refused step changes nothing and reports no scroll.
  SendMessageW(spin, UDM_SETPOS32, 0, 7);
  log_.refuse = {UDN_DELTAPOS};
  Take();
  SendMessageW(spin, WM_KEYDOWN, VK_UP, 0);
  // Only the question is logged: no WM_VSCROLL follows a step the parent refused.
  EXPECT_EQ(Take(), (std::vector<Heard>{{N, Code(UDN_DELTAPOS), 1}}));
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 7);
  // The list applies to all controls of this parent, so leaving the code in it would also block
  // the steps of the next control.
  log_.refuse.clear();

  // With UDS_WRAP the maximum steps to the minimum.
  const HWND wrap = Make(UPDOWN_CLASSW, UDS_WRAP, 200, 0, 16, 20, 22);
  // The low word is the maximum, 5, and the high word the minimum, 1.
  SendMessageW(wrap, UDM_SETRANGE, 0, MAKELPARAM(5, 1));
  SendMessageW(wrap, UDM_SETPOS, 0, 5);
  ClickAt(wrap, 8, 2);
  EXPECT_EQ(SendMessageW(wrap, UDM_GETPOS, 0, 0), MAKELRESULT(1, 0));
  // Entries are pairs of seconds held and step size, in rising order of time. A single click uses
  // the first one, so 1 becomes 3; the step of 10 would need the button held for two seconds.
  UDACCEL accel[2] = {{0, 2}, {2, 10}};
  EXPECT_TRUE(SendMessageW(wrap, UDM_SETACCEL, 2, reinterpret_cast<LPARAM>(accel)));
  ClickAt(wrap, 8, 2);
  EXPECT_EQ(SendMessageW(wrap, UDM_GETPOS, 0, 0), MAKELRESULT(3, 0)) << "the first accelerator's step";
}

// ---- Tabs ------------------------------------------------------------------------------------------------------

TEST_F(Controls, TabSelectionByClickAsksFirstAndSetCurSelIsSilent) {
  const HWND tab = Make(WC_TABCONTROLW, 0, 0, 0, 300, 150);
  const char16_t* names[] = {u"Paper", u"Finishing", u"Colour"};
  for (int i = 0; i < 3; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<LPWSTR>(names[i]);
    // The data 100, 101, 102 is distinct per tab, so the 101 read back later proves that the
    // second tab was returned.
    item.lParam = 100 + i;
    // Index 99 is past the end, so the tab goes last and the answer is the index it really got.
    EXPECT_EQ(SendMessageW(tab, TCM_INSERTITEMW, 99, reinterpret_cast<LPARAM>(&item)), i) << "appended";
  }
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0) << "the first tab inserted is selected";
  EXPECT_EQ(SendMessageW(tab, TCM_SETCURSEL, 2, 0), 0);
  // The valid indices are 0 to 2. The refused 3 leaves the selection at 2, as the refusal test
  // further down confirms.
  EXPECT_EQ(SendMessageW(tab, TCM_SETCURSEL, 3, 0), -1);
  // The log is empty although tabs were inserted and the selection was set twice: only the user's
  // input notifies the parent.
  EXPECT_EQ(Take(), std::vector<Heard>{});

  RECT second{};
  ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)));
  // The click point is taken from the tab's own rectangle, three pixels inside it, because tab
  // widths depend on the text.
  const LPARAM inSecond = MAKELPARAM(second.left + 3, second.top + 3);
  TCHITTESTINFO hit{{second.left + 3, second.top + 3}, 0};
  EXPECT_EQ(SendMessageW(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);

  log_.refuse = {TCN_SELCHANGING};
  SendMessageW(tab, WM_LBUTTONDOWN, 0, inSecond);
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 2) << "refused";
  // A refusal ends the exchange after the question, with no TCN_SELCHANGE.
  EXPECT_EQ(Take(), (std::vector<Heard>{{N, Code(TCN_SELCHANGING), 0}}));
  log_.refuse.clear();
  SendMessageW(tab, WM_LBUTTONDOWN, 0, inSecond);
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Take(), (std::vector<Heard>{{N, Code(TCN_SELCHANGING), 0}, {N, Code(TCN_SELCHANGE), 0}}));
  Press(tab, VK_RIGHT);
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 2);

  WCHAR text[16] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = text;
  // The size counts the terminator, so 5 leaves four characters of "Finishing".
  item.cchTextMax = 5;
  ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(std::u16string(text), u"Fini") << "cut to the buffer";
  EXPECT_EQ(item.lParam, 101);
  // The third tab was selected at index 2; removing the first one shifts it to index 1 while it
  // stays selected.
  EXPECT_TRUE(SendMessageW(tab, TCM_DELETEITEM, 0, 0));
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 1) << "the selection moves with its tab";
  // This deletes the selected tab itself. The remaining tab does not take over, and the selection
  // becomes -1.
  EXPECT_TRUE(SendMessageW(tab, TCM_DELETEITEM, 1, 0));
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), -1);

  RECT area{0, 0, 300, 150};
  // FALSE turns the control's rectangle into the area left for the page, and TRUE does the
  // reverse, so the two calls together must give back the starting rectangle.
  SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  EXPECT_GT(area.top, 0);
  SendMessageW(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&area));
  const RECT whole{0, 0, 300, 150};
  EXPECT_TRUE(EqualRect(&area, &whole));
}

// ---- List views ------------------------------------------------------------------------------------------------

class ListView : public Controls {
 protected:
  // Adds a report view with four columns to the base fixture. The first is an untitled 25-pixel
  // column; the destination texts go into the second.
  void SetUp() override {
    Controls::SetUp();
    list_ = Make(WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 300, 200, 4002);
    ASSERT_NE(list_, nullptr);
    const char16_t* titles[] = {u"", u"Destination", u"Name", u"Company"};
    for (int i = 0; i < 4; ++i) {
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
      column.pszText = const_cast<LPWSTR>(titles[i]);
      // The columns span x = 0 to 25, 25 to 115, 115 to 205 and 205 to 295. The click and pixel
      // tests below use these borders.
      column.cx = i == 0 ? 25 : 90;
      EXPECT_EQ(SendMessageW(list_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column)), i);
    }
  }
  // Appends a row and returns its index. Insertion sets only the row's first column, so the
  // destination needs a second message for subitem 1.
  int Add(const std::u16string& destination, LPARAM param) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    // An index beyond the count puts the row at the end; the message's answer tells where that
    // was.
    item.iItem = 1000;
    item.pszText = const_cast<LPWSTR>(u"");
    item.lParam = param;
    const int at = static_cast<int>(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    item.iSubItem = 1;
    item.pszText = const_cast<LPWSTR>(destination.c_str());
    SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
    return at;
  }
  // Reads a cell through a zeroed buffer, so a cell without text comes back as an empty string. Up
  // to 63 characters fit beside the terminator.
  std::u16string TextAt(int index, int subItem) {
    WCHAR text[64] = {};
    LVITEMW item{};
    item.iSubItem = subItem;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  void SetSelected(int index, bool on) {
    LVITEMW state{};
    // The mask limits the change to the selected bit, so focus and the other state bits are left
    // as they are.
    state.stateMask = LVIS_SELECTED;
    state.state = on ? LVIS_SELECTED : 0;
    SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&state));
  }
  std::vector<int> Selected() {
    std::vector<int> out;
    // The search starts after the index it is given, so -1 begins at row 0, and each hit becomes
    // the next start. The loop ends when the message answers -1, and the rows come out in
    // ascending order.
    for (int i = -1; (i = static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;) {
      out.push_back(i);
    }
    return out;
  }
  HWND list_ = nullptr;
};

TEST_F(ListView, RowsKeepInsertionOrderAndSubitemTexts) {
  Take();
  // The rows hold "01" to "05" with the data 10 to 14, so text and data can each identify a row
  // after deleting and sorting.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Add(u"0" + std::u16string(1, u'1' + i), 10 + i), i);
  EXPECT_EQ(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0), 5);
  EXPECT_EQ(TextAt(2, 1), u"03");
  EXPECT_EQ(TextAt(2, 3), u"") << "a subitem never set";
  // Only the first entry is compared: inserting row 0 is what the parent hears first.
  EXPECT_EQ(Take().front(), (Heard{N, Code(LVN_INSERTITEM), 0}));

  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = 4;
  ASSERT_TRUE(SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(item.lParam, 14);
  // Five rows have the indices 0 to 4, so 5 is the first one that must fail.
  item.iItem = 5;
  EXPECT_FALSE(SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));

  LVFINDINFOW find{};
  find.flags = LVFI_PARAM;
  find.lParam = 13;
  // A start of -1 searches from the first row. The data 13 belongs to the fourth row, index 3.
  EXPECT_EQ(SendMessageW(list_, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 3);

  // Deleting rows 1 and 3, last first, keeps the others in order.
  SetSelected(1, true);
  SetSelected(3, true);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
  EXPECT_EQ(SendMessageW(list_, LVM_GETSELECTEDCOUNT, 0, 0), 2);
  Take();
  // The order matters: deleting row 1 first would move "04" from row 3 to row 2, and the second
  // deletion would then take "05" instead.
  for (int i : {3, 1}) EXPECT_TRUE(SendMessageW(list_, LVM_DELETEITEM, static_cast<WPARAM>(i), 0));
  EXPECT_EQ(Take(), (std::vector<Heard>{{N, Code(LVN_DELETEITEM), 3}, {N, Code(LVN_DELETEITEM), 1}}));
  EXPECT_EQ(TextAt(0, 1), u"01");
  EXPECT_EQ(TextAt(1, 1), u"03");
  EXPECT_EQ(TextAt(2, 1), u"05");

  // A sort by the items' data, here descending.
  SendMessageW(list_, LVM_SORTITEMS, 0,
               reinterpret_cast<LPARAM>(+[](LPARAM a, LPARAM b, LPARAM) { return a > b ? -1 : a < b ? 1 : 0; }));
  // The rows left have the data 10, 12 and 14. The callback puts larger data first, so "05" with
  // 14 leads.
  EXPECT_EQ(TextAt(0, 1), u"05");

  // Delete-all asks once; a parent that answers 0 hears of every item.
  Take();
  EXPECT_TRUE(SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0));
  // One LVN_DELETEALLITEMS and one LVN_DELETEITEM for each of the three rows make four.
  EXPECT_EQ(Take().size(), 4u);
  EXPECT_EQ(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0), 0);

  // A callback text is asked of the parent each time it is needed.
  LVITEMW callback{};
  callback.mask = LVIF_TEXT;
  callback.pszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&callback));
  // The row stores no text of its own; the answer is built in ParentProc from the row number.
  EXPECT_EQ(TextAt(0, 0), u"asked 0");
}

TEST_F(ListView, SelectionChangesAskTheParentAndClicksFollowThem) {
  for (int i = 0; i < 3; ++i) Add(u"n", i);
  struct Case {
    const char* name;
    int item;
    UINT state;
    bool refuse;
    std::vector<int> selected;
    std::vector<Heard> heard;
  };
  // The rows share one list, so each expected selection includes what earlier rows did. Index -1
  // means all items; row 0 is already selected by then and stays silent, while rows 1 and 2 each
  // ask and then tell.
  const Case cases[] = {
      {"select one", 0, LVIS_SELECTED, false, {0},
       {{N, Code(LVN_ITEMCHANGING), 0}, {N, Code(LVN_ITEMCHANGED), 0}}},
      {"selecting again changes nothing", 0, LVIS_SELECTED, false, {0}, {}},
      {"a refusal keeps the state", 2, LVIS_SELECTED, true, {0}, {{N, Code(LVN_ITEMCHANGING), 2}}},
      {"select every item", -1, LVIS_SELECTED, false, {0, 1, 2},
       {{N, Code(LVN_ITEMCHANGING), 1}, {N, Code(LVN_ITEMCHANGED), 1},
        {N, Code(LVN_ITEMCHANGING), 2}, {N, Code(LVN_ITEMCHANGED), 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Take();
    // The refusal covers this one message and is lifted right after it, so the later rows start
    // with a parent that agrees.
    if (c.refuse) log_.refuse = {LVN_ITEMCHANGING};
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED;
    state.state = c.state;
    EXPECT_EQ(SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(c.item), reinterpret_cast<LPARAM>(&state)),
              c.refuse ? FALSE : TRUE);
    log_.refuse.clear();
    EXPECT_EQ(Selected(), c.selected);
    EXPECT_EQ(Take(), c.heard);
  }

  // A click on the second row leaves it alone selected and focused, then says NM_CLICK.
  RECT row{LVIR_BOUNDS, 0, 0, 0};
  // The rectangle's left field goes in as the LVIR_ code that says which part is wanted, and is
  // overwritten with the result.
  ASSERT_TRUE(SendMessageW(list_, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row)));
  Take();
  // 30 pixels in is past the 25-pixel first column, so the click lands on the second column and
  // must still select the row.
  SendMessageW(list_, WM_LBUTTONDOWN, 0, MAKELPARAM(row.left + 30, row.top + 2));
  EXPECT_EQ(Selected(), (std::vector<int>{1}));
  EXPECT_EQ(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 1);
  const std::vector<Heard> heard = Take();
  // heard.back() below needs at least one entry, so an empty log has to stop the test here.
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), (Heard{N, Code(NM_CLICK), 0}));
  // All three rows were selected before the click, so row 2 must have reported losing its
  // selection.
  EXPECT_NE(std::find(heard.begin(), heard.end(), Heard{N, Code(LVN_ITEMCHANGED), 2}), heard.end());

  // Down arrow moves the selection; a click on a column title reports the column.
  Press(list_, VK_DOWN);
  EXPECT_EQ(Selected(), (std::vector<int>{2}));
  Take();
  // y = 5 is in the header and x = 125 lies between 115 and 205, which is column 2.
  SendMessageW(list_, WM_LBUTTONDOWN, 0, MAKELPARAM(25 + 90 + 10, 5));
  EXPECT_EQ(Take().back(), (Heard{N, Code(LVN_COLUMNCLICK), 2}));

  // With LVS_SINGLESEL selecting one item clears the other.
  SetWindowLongW(list_, GWL_STYLE, GetWindowLongW(list_, GWL_STYLE) | static_cast<LONG>(LVS_SINGLESEL));
  // Row 2 was selected by the key before. Nothing deselects it by hand, so only the
  // single-selection style can clear it.
  SetSelected(0, true);
  EXPECT_EQ(Selected(), (std::vector<int>{0}));
}

TEST_F(ListView, ColumnsWidthsImagesAndStyles) {
  EXPECT_EQ(SendMessageW(list_, LVM_GETCOLUMNWIDTH, 1, 0), 90);
  EXPECT_TRUE(SendMessageW(list_, LVM_SETCOLUMNWIDTH, 3, MAKELPARAM(120, 0)));
  EXPECT_EQ(SendMessageW(list_, LVM_GETCOLUMNWIDTH, 3, 0), 120);
  // Columns 0 to 3 exist, so 4 is the first invalid index.
  EXPECT_FALSE(SendMessageW(list_, LVM_SETCOLUMNWIDTH, 4, MAKELPARAM(10, 0)));
  WCHAR title[32] = {};
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT;
  column.pszText = title;
  column.cchTextMax = 32;
  ASSERT_TRUE(SendMessageW(list_, LVM_GETCOLUMNW, 2, reinterpret_cast<LPARAM>(&column)));
  EXPECT_EQ(std::u16string(title), u"Name");

  const HIMAGELIST small = ImageList_Create(16, 16, ILC_COLOR8 | ILC_MASK, 3, 0);
  // Answers the image list it replaces, which is null the first time.
  EXPECT_EQ(SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small)), 0);
  EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(list_, LVM_GETIMAGELIST, LVSIL_SMALL, 0)), small);
  // wParam is the mask of bits to change and lParam their new values; the answer is the previous
  // extended style, here 0.
  EXPECT_EQ(SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT), 0);
  EXPECT_EQ(SendMessageW(list_, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), LVS_EX_FULLROWSELECT);
  EXPECT_EQ(SendMessageW(list_, LVM_GETVIEW, 0, 0), LVS_REPORT);
  // The view is told to forget the image list before it is destroyed, so it never holds a dead
  // handle.
  SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
  ImageList_Destroy(small);
}

TEST_F(ListView, CellAndHeaderTextsStayInsideTheirColumns) {
  // The text is far wider than its 90-pixel column and the name cell beside it is empty, so any
  // spill would show up there.
  Add(u"Headquarters, third floor, accounts department, fax room", 1);
  RECT row{};
  row.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessageW(list_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
  InvalidateRect(parent_, nullptr, TRUE);
  // Paints at once instead of waiting for the message loop; the pixels below are read straight
  // from the window.
  UpdateWindow(parent_);
  HDC dc = GetDC(list_);
  // Counts the pixels in the window-text colour within a box whose right and bottom edges are
  // excluded. A count above zero means that text was drawn there.
  const auto inked = [&](int left, int right, int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) n += GetPixel(dc, x, y) == GetSysColor(COLOR_WINDOWTEXT) ? 1 : 0;
    }
    return n;
  };
  struct Case {
    const char* name;
    int left, right;
    bool ink;
  };
  // The ranges follow the column borders. The header check starts at 170, well past the short
  // title "Name" that begins near 115, so ink there would have to come from another title.
  const Case cases[] = {
      {"the destination's own column", 25, 115, true},
      {"the empty name column beside it", 115, 205, false},
      {"the header of the name column holds only its title", 170, 205, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The word "header" in the case's name selects the band of pixels: from 0 down to the first
    // row's top for the header, otherwise the row itself. Renaming a case can therefore change
    // what it measures.
    const bool header = std::string_view(c.name).find("header") != std::string_view::npos;
    EXPECT_EQ(inked(c.left, c.right, header ? 0 : row.top, header ? row.top : row.bottom) > 0, c.ink);
  }
  ReleaseDC(list_, dc);

  // A bordered view draws its frame round all it shows.
  HWND framed = Make(WC_LISTVIEWW, LVS_REPORT | WS_BORDER, 0, 210, 200, 80, 4003);
  InvalidateRect(parent_, nullptr, TRUE);
  UpdateWindow(parent_);
  dc = GetDC(framed);
  // The midpoints of the four sides of the 200 x 80 view, so the frame takes its outermost pixels.
  for (const POINT p : {POINT{0, 40}, POINT{199, 40}, POINT{100, 0}, POINT{100, 79}}) {
    EXPECT_EQ(GetPixel(dc, p.x, p.y), GetSysColor(COLOR_WINDOWFRAME)) << p.x << "," << p.y;
  }
  ReleaseDC(framed, dc);
}

// ---- Tree views ------------------------------------------------------------------------------------------------

class TreeView : public Controls {
 protected:
  void SetUp() override {
    Controls::SetUp();
    tree_ = Make(WC_TREEVIEWW, TVS_HASBUTTONS | TVS_LINESATROOT, 0, 0, 250, 200, 1759);
    ASSERT_NE(tree_, nullptr);
  }
  // Sends the text alone and returns the new item's handle, or null when the control refuses.
  // Unless told otherwise the item goes last among its parent's children.
  HTREEITEM Insert(HTREEITEM parent, const char16_t* text, HTREEITEM after = TVI_LAST) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<LPWSTR>(text);
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  }
  // For codes that name one place in the tree, such as TVGN_ROOT or TVGN_CARET, the tests pass a
  // null item.
  HTREEITEM Next(UINT code, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  std::u16string TextOf(HTREEITEM item) {
    WCHAR text[64] = {};
    TVITEMW get{};
    get.mask = TVIF_TEXT | TVIF_HANDLE;
    get.hItem = item;
    get.pszText = text;
    get.cchTextMax = 64;
    SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get));
    return text;
  }
  UINT State(HTREEITEM item) {
    // The mask 0xFFFF asks for all the low state bits; callers pick out the ones they need.
    return static_cast<UINT>(SendMessageW(tree_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), 0xFFFF));
  }
  HWND tree_ = nullptr;
};

TEST_F(TreeView, ItemsNavigateExpandAndSelectWithNotifications) {
  const HTREEITEM paper = Insert(TVI_ROOT, u"Paper");
  const HTREEITEM size = Insert(paper, u"* Size : A4");
  const HTREEITEM type = Insert(paper, u"Type : Plain");
  const HTREEITEM colour = Insert(TVI_ROOT, u"Colour");
  // Inserted last but placed first, so the top level reads Basic, Paper, Colour, with the two
  // settings under Paper.
  const HTREEITEM first = Insert(TVI_ROOT, u"Basic", TVI_FIRST);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(Insert(reinterpret_cast<HTREEITEM>(0x7777), u"x"), nullptr) << "an unknown parent";
  // The refused insertion is not counted: three top-level items and two children.
  EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 5);

  struct Nav {
    UINT code;
    HTREEITEM from;
    HTREEITEM to;
  };
  // Paper is still collapsed here, so the next visible item after it is Colour and not its child.
  const Nav navs[] = {{TVGN_ROOT, nullptr, first}, {TVGN_NEXT, first, paper}, {TVGN_NEXT, colour, nullptr},
                      {TVGN_PREVIOUS, colour, paper}, {TVGN_CHILD, paper, size}, {TVGN_PARENT, type, paper},
                      {TVGN_PARENT, paper, nullptr}, {TVGN_NEXTVISIBLE, paper, colour}};
  for (const Nav& n : navs) {
    SCOPED_TRACE(n.code);
    EXPECT_EQ(Next(n.code, n.from), n.to);
  }
  EXPECT_EQ(TextOf(size), u"* Size : A4");
  const HTREEITEM asked = Insert(colour, LPSTR_TEXTCALLBACKW);
  EXPECT_EQ(TextOf(asked), u"asked") << "a callback text comes from the parent";
  // Colour has to be childless again for the expansion that must fail below, and the count goes
  // back to the five items expected at the end.
  SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(asked));

  // The first expansion by message is announced and marks the item; later ones by message are not.
  Take();
  EXPECT_TRUE(SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(paper)));
  EXPECT_EQ(Take(), (std::vector<Heard>{{N, Code(TVN_ITEMEXPANDINGW), TVE_EXPAND}, {N, Code(TVN_ITEMEXPANDEDW), TVE_EXPAND}}));
  EXPECT_EQ(State(paper) & (TVIS_EXPANDED | TVIS_EXPANDEDONCE), TVIS_EXPANDED | TVIS_EXPANDEDONCE);
  EXPECT_EQ(Next(TVGN_NEXTVISIBLE, paper), size);
  // The item already carries TVIS_EXPANDEDONCE, so collapsing it by message sends nothing.
  EXPECT_TRUE(SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(paper)));
  EXPECT_EQ(Take(), std::vector<Heard>{});
  EXPECT_FALSE(SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(colour))) << "no children";

  // A user's expansion is always asked, and may be refused.
  log_.refuse = {TVN_ITEMEXPANDINGW};
  RECT row{};
  // TVM_GETITEMRECT expects the item's handle in the first bytes of the rectangle it will fill.
  // Copying the bytes puts it there without writing a handle through a RECT pointer.
  std::memcpy(&row, &paper, sizeof paper);
  // TRUE asks for the rectangle of the text alone, so a point 8 pixels to its left falls on the
  // expand button.
  ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&row)));
  SendMessageW(tree_, WM_LBUTTONDOWN, 0, MAKELPARAM(row.left - 8, row.top + 5));
  EXPECT_EQ(State(paper) & TVIS_EXPANDED, 0u);
  const std::vector<Heard> clicked = Take();
  // A click may bring other notices with it, so the log is searched for the question instead of
  // being compared as a whole.
  EXPECT_NE(std::find(clicked.begin(), clicked.end(), Heard{N, Code(TVN_ITEMEXPANDINGW), TVE_EXPAND}), clicked.end());
  log_.refuse.clear();

  // Selection: asked first, then told; a refusal keeps the caret; selecting shows the item.
  EXPECT_TRUE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(type)));
  // The exact match also shows that opening Paper, needed to make the selected child visible, sent
  // no expansion notices. The action is TVC_UNKNOWN because a message and not the user made the
  // change.
  EXPECT_EQ(Take(), (std::vector<Heard>{{N, Code(TVN_SELCHANGINGW), TVC_UNKNOWN}, {N, Code(TVN_SELCHANGEDW), TVC_UNKNOWN}}));
  EXPECT_EQ(Next(TVGN_CARET, nullptr), type);
  EXPECT_NE(State(paper) & TVIS_EXPANDED, 0u);
  EXPECT_NE(State(type) & TVIS_SELECTED, 0u);
  log_.refuse = {TVN_SELCHANGINGW};
  // The message answers FALSE when the parent refuses, and the caret stays on the old item.
  EXPECT_FALSE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(colour)));
  EXPECT_EQ(Next(TVGN_CARET, nullptr), type);
  log_.refuse.clear();
  Press(tree_, VK_UP);
  EXPECT_EQ(Next(TVGN_CARET, nullptr), size);
  Press(tree_, VK_LEFT);
  EXPECT_EQ(Next(TVGN_CARET, nullptr), paper) << "left goes to the parent";

  EXPECT_TRUE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(colour)));
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE, nullptr), colour);

  // Deleting everything announces every item.
  Take();
  EXPECT_TRUE(SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  // One deletion notice for each of the five items and nothing else, not even for the selection
  // that goes with them.
  EXPECT_EQ(Take().size(), 5u);
  EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(Next(TVGN_CARET, nullptr), nullptr);
}

TEST_F(TreeView, LongTreesDrawTheirBorderAndScrollByTheirBarTheWheelAndTheSelection) {
  // A second, smaller tree with a border; the Insert and Next helpers work on tree_, so messages
  // go to this one directly.
  HWND tree = Make(WC_TREEVIEWW, TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER, 0, 0, 180, 110, 1760);
  ASSERT_NE(tree, nullptr);
  std::vector<HTREEITEM> items;
  for (int i = 0; i < 20; ++i) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<LPWSTR>(u"setting");
    items.push_back(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert))));
  }
  RECT client{};
  GetClientRect(tree, &client);
  const int height = static_cast<int>(SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0));
  const int rows = static_cast<int>(SendMessageW(tree, TVM_GETVISIBLECOUNT, 0, 0));
  // The client area includes the border here, so two of its 110 pixels are lost. With a row height
  // of 16, for example, (110 - 2) / 16 gives 6 whole rows.
  EXPECT_EQ(rows, (client.bottom - 2) / height) << "whole rows inside the one-pixel border";
  // The highest first row that still fills the page: with 6 rows showing, 20 - 6 = 14.
  const int last = 20 - rows;

  // The border, the bar at the right inside it, the rows narrowed to its left and below the border.
  InvalidateRect(parent_, nullptr, TRUE);
  UpdateWindow(parent_);
  HDC dc = GetDC(tree);
  EXPECT_EQ(GetPixel(dc, 0, 50), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(GetPixel(dc, 90, client.bottom - 1), GetSysColor(COLOR_WINDOWFRAME));
  // Nine pixels from the right edge is about the middle of the bar, and 30 from the bottom is
  // above the down arrow. The tree is at its top, so the thumb is higher up and the channel shows.
  EXPECT_EQ(GetPixel(dc, client.right - 9, client.bottom - 30), GetSysColor(COLOR_SCROLLBAR));
  EXPECT_EQ(GetPixel(dc, client.right - 9, 5), GetSysColor(COLOR_3DFACE)) << "the up arrow";
  ReleaseDC(tree, dc);
  RECT row{};
  std::memcpy(&row, &items[0], sizeof items[0]);
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row)));
  EXPECT_EQ(row.top, 1);
  // The row gives up the width of the scroll bar and one pixel of border on the right.
  EXPECT_EQ(row.right, client.right - 1 - GetSystemMetrics(SM_CXVSCROLL));

  // Turns the first visible handle into its index in items; a handle that is not found would give
  // 20, which no case expects.
  const auto top = [&] {
    const HTREEITEM first = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
    return static_cast<int>(std::find(items.begin(), items.end(), first) - items.begin());
  };
  const int barX = client.right - 5;
  struct Case {
    const char* name;
    std::function<void()> act;
    int top;
  };
  // The cases run in order on one tree. The top goes from 0 to 1 by the arrow, on by a whole page
  // to 1 + rows, and back by one to rows. A wheel notch of 120 moves three rows. In the last case
  // the selection starts at item 0 and moves down rows times to the item just below the page,
  // which scrolls it by one.
  const Case cases[] = {
      {"the down arrow", [&] { ClickAt(tree, barX, client.bottom - 4); }, 1},
      {"the channel below the thumb", [&] { ClickAt(tree, barX, client.bottom - 20); }, 1 + rows},
      {"the up arrow", [&] { ClickAt(tree, barX, 4); }, rows},
      {"the wheel turned towards the user", [&] { SendMessageW(tree, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0); }, rows + 3},
      {"the wheel turned away", [&] { SendMessageW(tree, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0); }, rows},
      {"the thumb dropped", [&] { SendMessageW(tree, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5), 0); }, 5},
      {"down past the end", [&] { SendMessageW(tree, WM_VSCROLL, SB_BOTTOM, 0); SendMessageW(tree, WM_VSCROLL, SB_PAGEDOWN, 0); }, last},
      {"the thumb dragged to the top", [&] {
         const int thumb = client.bottom - 1 - 17 - 4;  // near the thumb's bottom at the last position
         // The 1 in wParam says that the left button is down, as it is throughout a drag.
         SendMessageW(tree, WM_LBUTTONDOWN, 1, MAKELPARAM(barX, thumb));
         // y = -200 is far above the window, so the thumb must stop at the top, position 0.
         SendMessageW(tree, WM_MOUSEMOVE, 1, MAKELPARAM(barX, -200));
         SendMessageW(tree, WM_LBUTTONUP, 0, MAKELPARAM(barX, -200));
       }, 0},
      {"the last item made visible", [&] { SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(items[19])); }, last},
      {"the first item selected", [&] { SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(items[0])); }, 0},
      {"the selection moved down past the page by keys", [&] { for (int i = 0; i < rows; ++i) Press(tree, VK_DOWN); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_EQ(top(), c.top);
  }
}

// ---- Tooltips --------------------------------------------------------------------------------------------------

TEST_F(Controls, TooltipAtAPointIsTheToolUnderItWithItsText) {
  const HWND picture = Make(u"STATIC", 0, 100, 100, 80, 60, 1187);
  const HWND button = Make(u"BUTTON", 0, 10, 200, 60, 20, 1);
  const HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent_, nullptr, nullptr, nullptr);
  ASSERT_NE(tip, nullptr);
  // Answers the previous width, where -1 stands for no limit.
  EXPECT_EQ(SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 256), -1);

  // A tool on part of the page over the picture (as the printer picture's trays are), and a whole window.
  TOOLINFOW tray{};
  tray.cbSize = sizeof tray;
  tray.uFlags = TTF_SUBCLASS;
  tray.hwnd = parent_;
  // A tool is identified by its window and this id together; the later messages that change or
  // delete it must pass the same pair.
  tray.uId = 257;
  // In client coordinates of the tool's window, the parent. It covers the left half of the picture
  // control, yet the tool belongs to the parent.
  tray.rect = RECT{100, 100, 140, 130};
  tray.lpszText = const_cast<LPWSTR>(u"");
  EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tray)));
  tray.lpszText = const_cast<LPWSTR>(u"Tray 2: A4, plain paper");
  SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tray));
  TOOLINFOW whole{};
  whole.cbSize = sizeof whole;
  // With TTF_IDISHWND the id is a window handle and the whole window is the tool, so no rectangle
  // is given.
  whole.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  whole.hwnd = parent_;
  whole.uId = reinterpret_cast<UINT_PTR>(button);
  // The text is not stored; the tooltip asks the tool's window for it, and ParentProc answers with
  // tipText.
  whole.lpszText = LPSTR_TEXTCALLBACKW;
  EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&whole)));
  TOOLINFOW small = whole;
  small.cbSize = 40;
  EXPECT_FALSE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&small))) << "a record too small";
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 2);

  struct Case {
    const char* name;
    POINT at;
    bool shows;
    const char* text;
  };
  // The tray spans x = 100 to 140, so 110 is on it and 150 is beside it though still over the
  // picture. (20, 205) lies in the button at 10 to 70 by 200 to 220.
  const Case cases[] = {
      {"over the tray, inside the picture", {110, 110}, true, "Tray 2: A4, plain paper"},
      {"in the picture beside the tray", {150, 110}, false, ""},
      {"over the button, text from its parent", {20, 205}, true, "from the callback"},
      {"nowhere", {390, 290}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Take();
    // Starts with a character in it, so an empty expected text is met only if the call clears the
    // buffer.
    WCHAR text[80] = {u'?'};
    const HWND shown = plat_ShowTooltipAt(c.at, text, 80);
    EXPECT_EQ(shown, c.shows ? tip : nullptr);
    EXPECT_EQ(usrtest::Narrow(text), c.text);
    // Checked in both directions: a point with no tool must also hide the tip that an earlier case
    // showed.
    EXPECT_EQ(IsWindowVisible(tip) != FALSE, c.shows);
    if (c.shows) {
      // The log can also hold the request for the callback text, so TTN_SHOW is searched for.
      const std::vector<Heard> heard = Take();
      EXPECT_NE(std::find(heard.begin(), heard.end(), Heard{N, Code(TTN_SHOW), 0}), heard.end());
      EXPECT_TRUE(SendMessageW(tip, TTM_GETCURRENTTOOLW, 0, 0));
    }
  }
  (void)picture;

  // The tool's rectangle moves; the hit test and the text follow it.
  tray.rect = RECT{150, 100, 180, 130};
  SendMessageW(tip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tray));
  WCHAR text[80] = {};
  // x = 155 was outside the old rectangle and is inside the new one, 150 to 180.
  EXPECT_EQ(plat_ShowTooltipAt(POINT{155, 110}, text, 80), tip);
  TTHITTESTINFOW hit{};
  hit.hwnd = parent_;
  hit.pt = POINT{155, 110};
  hit.ti.cbSize = sizeof(TOOLINFOW);
  EXPECT_TRUE(SendMessageW(tip, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit)));
  EXPECT_EQ(hit.ti.uId, 257u);
  TOOLINFOW get{};
  get.cbSize = sizeof get;
  get.hwnd = parent_;
  get.uId = 257;
  get.lpszText = text;
  SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&get));
  EXPECT_EQ(usrtest::Narrow(text), "Tray 2: A4, plain paper");

  // An inactive tooltip shows nothing; a deleted tool is gone.
  SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
  EXPECT_EQ(plat_ShowTooltipAt(POINT{155, 110}, text, 80), nullptr);
  // Switched on again first, so that the null answer below comes from the deleted tool and not
  // from the inactive tip.
  SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
  SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tray));
  EXPECT_EQ(plat_ShowTooltipAt(POINT{155, 110}, text, 80), nullptr);
  // The button's tool is the one left; deleting the tray did not touch it.
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  DestroyWindow(tip);
}

// ---- Image lists -----------------------------------------------------------------------------------------------

TEST_F(Controls, ImageListCutsStripsKeepsMasksAndDraws) {
  constexpr COLORREF kMagenta = RGB(255, 0, 255);
  constexpr COLORREF kRed = RGB(255, 0, 0);
  constexpr COLORREF kBlue = RGB(0, 0, 255);
  const HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 2, 2);
  ASSERT_NE(list, nullptr);
  // An image list needs a width above zero.
  EXPECT_EQ(ImageList_Create(0, 4, ILC_COLOR24, 1, 1), nullptr);

  // A strip of two 4 x 4 images: red with a magenta corner, then blue.
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP strip = CreateCompatibleBitmap(screen, 8, 4);
  HGDIOBJ kept = SelectObject(memory, strip);
  for (int y = 0; y < 4; ++y) {
    // Only the pixel at (0, 0) gets the mask colour, which makes the corner easy to check after
    // drawing.
    for (int x = 0; x < 8; ++x) SetPixel(memory, x, y, x < 4 ? (x == 0 && y == 0 ? kMagenta : kRed) : kBlue);
  }
  // A bitmap can be selected into just one device context at a time, so it is taken out before the
  // image list uses it.
  SelectObject(memory, kept);
  // The 8-pixel strip is cut by the list's image width into 8 / 4 = 2 images. The answer is the
  // index of the first one added.
  EXPECT_EQ(ImageList_AddMasked(list, strip, kMagenta), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 4);

  // Drawn over green: the masked corner keeps the green.
  const HBITMAP target = CreateCompatibleBitmap(screen, 10, 10);
  kept = SelectObject(memory, target);
  const HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  const RECT all{0, 0, 10, 10};
  FillRect(memory, &all, green);
  EXPECT_TRUE(ImageList_Draw(list, 0, memory, 2, 2, ILD_TRANSPARENT));
  // The image was drawn at (2, 2), so this pixel is its masked corner and the next one to the
  // right is its first red pixel.
  EXPECT_EQ(GetPixel(memory, 2, 2), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(memory, 3, 2), kRed);
  EXPECT_TRUE(ImageList_Draw(list, 1, memory, 6, 6, ILD_NORMAL));
  // Image 1 starts at (6, 6) and is 4 pixels wide, so (9, 9) is its last pixel and also the
  // target's.
  EXPECT_EQ(GetPixel(memory, 9, 9), kBlue);
  EXPECT_FALSE(ImageList_Draw(list, 2, memory, 0, 0, ILD_NORMAL)) << "no such image";

  // An icon of image 0 comes back through ReplaceIcon with its mask.
  const HICON icon = ImageList_GetIcon(list, 0, ILD_NORMAL);
  ASSERT_NE(icon, nullptr);
  // -1 means append; the list held the images 0 and 1, so the new one gets index 2.
  EXPECT_EQ(ImageList_ReplaceIcon(list, -1, icon), 2);
  // Wipes the earlier drawings, so the green found below is fresh background showing through the
  // mask.
  FillRect(memory, &all, green);
  EXPECT_TRUE(ImageList_Draw(list, 2, memory, 0, 0, ILD_TRANSPARENT));
  EXPECT_EQ(GetPixel(memory, 0, 0), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(memory, 1, 1), kRed);
  // Only the indices 0 to 2 exist at this point; 7 neither replaces nor appends.
  EXPECT_EQ(ImageList_ReplaceIcon(list, 7, icon), -1);
  DestroyIcon(icon);

  EXPECT_TRUE(ImageList_Remove(list, 0));
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  EXPECT_TRUE(ImageList_RemoveAll(list));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  EXPECT_TRUE(ImageList_Destroy(list));
  // A handle already destroyed is recognised and refused, and its count below reads as 0.
  EXPECT_FALSE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);

  // The target is deselected before it is deleted, because a bitmap still selected into a device
  // context cannot be deleted.
  SelectObject(memory, kept);
  DeleteObject(green);
  DeleteObject(target);
  DeleteObject(strip);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

// ---- The picture of a dialog -------------------------------------------------------------------------------------

struct Picture {
  int width = 0;
  int height = 0;
  // Three bytes for each pixel, red first, rows from top to bottom with no padding between them.
  std::vector<BYTE> rgb;
  // The byte offset is (y * width + x) * 3: in a picture 10 wide, (2, 1) starts at byte 36. The
  // coordinates are not checked and must lie inside the picture.
  COLORREF At(int x, int y) const {
    const BYTE* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    return RGB(p[0], p[1], p[2]);
  }
};

// Reads a PNG into packed RGB through libpng's simplified interface. Any failure returns an empty
// picture of width 0, which the size assertions in the caller catch before a pixel is looked up.
Picture ReadPng(const std::string& path) {
  Picture out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  // Set between the two read calls: it makes libpng convert whatever the file holds to 8-bit RGB,
  // and PNG_IMAGE_SIZE below computes the buffer from it.
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, as At expects. After a failed read the partly
  // filled picture is thrown away.
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) out = Picture{};
  return out;
}

// TRUE for WM_INITDIALOG lets the system set the default focus; FALSE leaves all other messages to
// the dialog's default handling.
INT_PTR QuietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

TEST_F(Controls, DialogPictureShowsItsControlsStateInThePng) {
  const HWND dialog = CreateDialogParamW(module_, MAKEINTRESOURCEW(100), nullptr, QuietProc, 0);
  ASSERT_NE(dialog, nullptr);
  ShowWindow(dialog, SW_SHOW);
  const HWND track = GetDlgItem(dialog, 1007);
  SendMessageW(track, TBM_SETPOS, TRUE, 100);
  RECT thumb{};
  SendMessageW(track, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  // Treats the rectangle as two points and moves both from the trackbar's to the dialog's
  // coordinates, which are those of the picture.
  MapWindowPoints(track, dialog, reinterpret_cast<POINT*>(&thumb), 2);

  // A report list with its second row selected across the whole row.
  const HWND list = CreateWindowExW(0, WC_LISTVIEWW, nullptr, WS_CHILD | WS_VISIBLE | LVS_REPORT, 5, 5, 140, 80,
                                    dialog, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(4002)), nullptr, nullptr);
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH;
  // Wider than the 140-pixel list, so the row reaches across the whole view.
  column.cx = 150;
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  // Without this style only the text would be highlighted, and the pixel checked 100 to the right
  // would not be.
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  for (int i = 0; i < 2; ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<LPWSTR>(u"0123");
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  LVITEMW state{};
  state.stateMask = state.state = LVIS_SELECTED;
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
  RECT row{LVIR_BOUNDS, 0, 0, 0};
  SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
  MapWindowPoints(list, dialog, reinterpret_cast<POINT*>(&row), 2);

  // The root is a setting of the whole process, so the old value is kept and put back after the
  // picture is read.
  const std::string previous = plat_GetRoot();
  const std::string root = testing::TempDir() + "common_controls_root";
  ASSERT_TRUE(plat_SetRoot(root.c_str()));
  // Drive C: maps to the folder "c" under the root, which must exist before the file is written
  // there.
  std::filesystem::create_directories(root + "/c");
  ASSERT_TRUE(plat_WriteWindowPng(dialog, u"C:\\settings.png"));
  const Picture picture = ReadPng(root + "/c/settings.png");
  // Restored before the checks on the picture, since a failing ASSERT would leave the test early.
  plat_SetRoot(previous.c_str());

  RECT client{};
  GetClientRect(dialog, &client);
  ASSERT_EQ(picture.width, client.right);
  ASSERT_EQ(picture.height, client.bottom);
  EXPECT_EQ(picture.At(2, 2), GetSysColor(COLOR_3DFACE)) << "the dialog's face";
  // The thumb at the maximum: its face inside a light top-left edge, at the trackbar's right end.
  EXPECT_EQ(picture.At(thumb.left, thumb.top + 3), GetSysColor(COLOR_3DHIGHLIGHT));
  // The middle of the thumb, well inside the light edge that the line above looks at.
  EXPECT_EQ(picture.At((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2), GetSysColor(COLOR_3DFACE));
  // The selected row in the highlight colour at its far end, the first row in the window colour.
  EXPECT_EQ(picture.At(row.left + 100, row.top + 8), GetSysColor(COLOR_HIGHLIGHT));
  // Eight pixels above the second row's top is inside the first row, which is not selected.
  EXPECT_EQ(picture.At(row.left + 100, row.top - 8), GetSysColor(COLOR_WINDOW));
  DestroyWindow(dialog);
  // The handle no longer names a window, so the call must report failure.
  EXPECT_FALSE(plat_WriteWindowPng(dialog, u"C:\\gone.png"));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
