// Window records and messages: the tree and its destruction order, slots, texts and properties, subclassing,
// sends from another thread, timers on the layer's clock, the paint cycle, focus and geometry.
#include <atomic>
#include <thread>

#include <gmock/gmock.h>

#include "user_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using usrtest::Text;

// What a focus message's receiver saw: the message, its wParam and GetFocus at that moment.
struct FocusNote {
  HWND window;
  UINT message;
  HWND named;
  HWND focus;
  bool operator==(const FocusNote&) const = default;
};

struct Trace {
  std::vector<std::pair<HWND, UINT>> messages;
  std::vector<BOOL> inSend;
  RECT painted{};
  std::vector<FocusNote> focus;
  HWND keeper = nullptr;  // takes the focus back when it loses it, as a field that refuses its text does
};
Trace* g_trace = nullptr;

LRESULT TracingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_trace != nullptr) {
    switch (message) {
      case WM_DESTROY:
      case WM_NCDESTROY:
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        g_trace->messages.emplace_back(window, message);
        g_trace->focus.push_back({window, message, reinterpret_cast<HWND>(wParam), GetFocus()});
        if (message == WM_KILLFOCUS && window == g_trace->keeper) SetFocus(window);
        break;
      case WM_MOVE:
      case WM_SIZE:
      case WM_TIMER:
      case WM_ENABLE:
        g_trace->messages.emplace_back(window, message);
        break;
      case WM_USER:
        g_trace->inSend.push_back(InSendMessage());
        return static_cast<LRESULT>(wParam) * 2;
      case WM_PAINT: {
        g_trace->messages.emplace_back(window, message);
        PAINTSTRUCT paint;
        EXPECT_NE(BeginPaint(window, &paint), nullptr);
        g_trace->painted = paint.rcPaint;
        EndPaint(window, &paint);
        return 0;
      }
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class Windows : public usrtest::UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    static const ATOM atom = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = TracingProc;
      wc.lpszClassName = u"Tracing";
      return RegisterClassW(&wc);
    }();
    ASSERT_NE(atom, 0);
    g_trace = &trace_;
    top_ = CreateWindowExW(0, u"tracing", u"Top", WS_OVERLAPPED | WS_VISIBLE, 100, 50, 400, 300, nullptr, nullptr,
                           nullptr, nullptr);
    child_ = Child(top_, 11, 10, 20);
    grandchild_ = Child(child_, 12, 5, 5);
    ASSERT_NE(grandchild_, nullptr);
  }
  void TearDown() override {
    if (IsWindow(top_)) DestroyWindow(top_);
    g_trace = nullptr;
    UserTest::TearDown();
  }
  static HWND Child(HWND parent, int id, int x, int y) {
    return CreateWindowExW(0, u"Tracing", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, y, 100, 50, parent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  }
  std::vector<HWND> MessagesOf(UINT kind) const {
    std::vector<HWND> out;
    for (auto& [w, m] : trace_.messages) {
      if (m == kind) out.push_back(w);
    }
    return out;
  }

  Trace trace_;
  HWND top_ = nullptr;
  HWND child_ = nullptr;
  HWND grandchild_ = nullptr;
};

TEST_F(Windows, RecordsHoldTreeSlotsTextsAndProperties) {
  EXPECT_EQ(GetParent(grandchild_), child_);
  EXPECT_EQ(GetAncestor(grandchild_, GA_ROOT), top_);
  EXPECT_TRUE(IsChild(top_, grandchild_));
  EXPECT_EQ(GetDlgCtrlID(child_), 11);
  EXPECT_EQ(GetWindow(top_, GW_CHILD), child_);
  EXPECT_EQ(Text(top_), "Top");
  SetWindowTextW(child_, u"renamed");
  EXPECT_EQ(GetWindowTextLengthW(child_), 7);
  WCHAR cut[4];
  EXPECT_EQ(GetWindowTextW(child_, cut, 4), 3);
  EXPECT_EQ(std::u16string(cut), u"ren");

  EXPECT_EQ(SetWindowLongPtrW(child_, GWLP_USERDATA, 42), 0);
  EXPECT_EQ(GetWindowLongPtrW(child_, GWLP_USERDATA), 42);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(child_, DWLP_USER), 0);  // no extra bytes in this class
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  EXPECT_TRUE(SetPropW(child_, u"Session", reinterpret_cast<HANDLE>(0x55)));
  EXPECT_EQ(GetPropW(child_, u"SESSION"), reinterpret_cast<HANDLE>(0x55));
  EXPECT_EQ(RemovePropW(child_, u"session"), reinterpret_cast<HANDLE>(0x55));
  EXPECT_EQ(GetPropW(child_, u"Session"), nullptr);
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  EXPECT_EQ(CreateWindowExW(0, u"Tracing", nullptr, WS_CHILD, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(Windows, DestroySendsDestroyParentFirstAndNcDestroyChildrenFirst) {
  trace_.messages.clear();
  ASSERT_TRUE(DestroyWindow(top_));
  EXPECT_EQ(MessagesOf(WM_DESTROY), (std::vector<HWND>{top_, child_, grandchild_}));
  EXPECT_EQ(MessagesOf(WM_NCDESTROY), (std::vector<HWND>{grandchild_, child_, top_}));
  EXPECT_FALSE(IsWindow(top_));
  EXPECT_FALSE(IsWindow(grandchild_));
  EXPECT_EQ(SendMessageW(child_, WM_USER, 1, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

WNDPROC g_previous = nullptr;
LRESULT UpperCasing(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT && lParam != 0) {
    std::u16string text(reinterpret_cast<LPCWSTR>(lParam));
    for (auto& c : text) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    return CallWindowProcW(g_previous, window, message, wParam, reinterpret_cast<LPARAM>(text.c_str()));
  }
  return CallWindowProcW(g_previous, window, message, wParam, lParam);
}

TEST_F(Windows, SubclassingChainsToThePreviousProcedure) {
  g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(child_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(UpperCasing)));
  EXPECT_EQ(g_previous, TracingProc);
  SetWindowTextW(child_, u"tray 2");
  EXPECT_EQ(Text(child_), "TRAY 2");
  EXPECT_EQ(SendMessageW(child_, WM_USER, 21, 0), 42);  // the rest still reaches the original procedure
}

TEST_F(Windows, HandlerTellsASendFromAnotherThread) {
  std::atomic<LRESULT> answer{0};
  std::atomic<bool> done{false};
  std::thread other([&] {
    answer = SendMessageW(child_, WM_USER, 5, 0);
    done = true;
  });
  // The window's thread answers the send when it looks at its queue.
  while (!done) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }
  other.join();
  EXPECT_EQ(answer, 10);
  SendMessageW(child_, WM_USER, 1, 0);
  EXPECT_EQ(trace_.inSend, (std::vector<BOOL>{TRUE, FALSE}));
  // A posted message from another thread arrives in order.
  std::thread poster([&] { PostMessageW(child_, WM_USER + 1, 7, 0); });
  poster.join();
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, child_);
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(Windows, TimersFollowTheLayersClock) {
  plat_SetClock(1700000000, 0);
  ASSERT_EQ(SetTimer(child_, 5, 100, nullptr), 5u);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  plat_AdvanceClock(100);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, child_);
  EXPECT_EQ(msg.wParam, 5u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));  // re-armed, not due yet
  plat_AdvanceClock(150);
  EXPECT_TRUE(KillTimer(child_, 5));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(KillTimer(child_, 5));
  plat_ClearClock();
}

TEST_F(Windows, PaintCycleDeliversTheUpdateAreaOnce) {
  // Creation left nothing to paint; an invalidated area comes back as one WM_PAINT, validated by BeginPaint.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  trace_.messages.clear();
  const RECT area{10, 10, 30, 20};
  InvalidateRect(child_, &area, TRUE);
  RECT update;
  EXPECT_TRUE(GetUpdateRect(child_, &update, FALSE));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  DispatchMessageW(&msg);
  EXPECT_TRUE(EqualRect(&trace_.painted, &area));
  // The parent has no WS_CLIPCHILDREN: the grandchild under the area follows with its own part of it.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, grandchild_);
  DispatchMessageW(&msg);
  const RECT part{5, 5, 25, 15};
  EXPECT_TRUE(EqualRect(&trace_.painted, &part));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  InvalidateRect(child_, nullptr, FALSE);
  UpdateWindow(child_);  // the window, then its children
  EXPECT_EQ(MessagesOf(WM_PAINT), (std::vector<HWND>{child_, grandchild_, child_, grandchild_}));
  EXPECT_FALSE(GetUpdateRect(child_, &update, FALSE));
}

// An owned popup is a top-level window of its own: it is painted while shown, whatever its owner (hidden here,
// as a dialog's hidden owner is) and whatever the owner's child it was created on; the owner's hidden child
// beside it still gets nothing.
TEST_F(Windows, AShownPopupIsPaintedUnderAHiddenOwner) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  ShowWindow(top_, SW_HIDE);
  const HWND onTop = CreateWindowExW(0, u"Tracing", u"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 40, top_, nullptr,
                                     nullptr, nullptr);
  const HWND onChild = CreateWindowExW(0, u"Tracing", u"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 40, grandchild_,
                                       nullptr, nullptr, nullptr);
  ASSERT_NE(onChild, nullptr);
  trace_.messages.clear();
  for (HWND w : {onTop, onChild, child_}) InvalidateRect(w, nullptr, TRUE);
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_THAT(MessagesOf(WM_PAINT), ::testing::UnorderedElementsAre(onTop, onChild));
  EXPECT_TRUE(GetUpdateRect(child_, nullptr, FALSE)) << "the hidden child's area waits until it is shown";
  DestroyWindow(onChild);
  DestroyWindow(onTop);
}

TEST_F(Windows, FocusNotifiesBothSidesAndLeavesADisabledWindow) {
  SetFocus(child_);
  trace_.messages.clear();
  EXPECT_EQ(SetFocus(grandchild_), child_);
  EXPECT_EQ(trace_.messages, (std::vector<std::pair<HWND, UINT>>{{child_, WM_KILLFOCUS}, {grandchild_, WM_SETFOCUS}}));
  EnableWindow(child_, FALSE);  // the focus was below it
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(SetFocus(grandchild_), nullptr);  // refused under a disabled ancestor
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_NE(EnableWindow(child_, TRUE), FALSE);  // it was disabled
}

// The focus moves before WM_KILLFOCUS: the window losing it reads the one getting it from GetFocus as from its
// wParam, and WM_SETFOCUS names the one that lost it. A window that takes the focus back in its kill-focus handler
// keeps it, and the window the move was for hears nothing of it.
TEST_F(Windows, FocusMovesBeforeTheLosingWindowHearsOfIt) {
  HWND other = Child(top_, 13, 60, 20);
  SetFocus(child_);
  trace_.focus.clear();
  EXPECT_EQ(SetFocus(other), child_);
  EXPECT_EQ(trace_.focus,
            (std::vector<FocusNote>{{child_, WM_KILLFOCUS, other, other}, {other, WM_SETFOCUS, child_, other}}));
  EXPECT_EQ(GetFocus(), other);

  trace_.focus.clear();
  trace_.keeper = other;
  EXPECT_EQ(SetFocus(grandchild_), other);
  trace_.keeper = nullptr;
  EXPECT_EQ(GetFocus(), other);
  EXPECT_EQ(trace_.focus,
            (std::vector<FocusNote>{{other, WM_KILLFOCUS, grandchild_, grandchild_},
                                    {other, WM_SETFOCUS, grandchild_, other}}));

  trace_.focus.clear();
  SetFocus(nullptr);
  EXPECT_EQ(trace_.focus, (std::vector<FocusNote>{{other, WM_KILLFOCUS, nullptr, nullptr}}));
  DestroyWindow(other);
}

TEST_F(Windows, GeometryMapsBetweenWindowsAndNotifiesMoves) {
  POINT p{1, 2};
  ClientToScreen(grandchild_, &p);
  EXPECT_EQ(p.x, 100 + 10 + 5 + 1);
  EXPECT_EQ(p.y, 50 + 20 + 5 + 2);
  POINT points[2] = {{0, 0}, {3, 4}};
  const int offset = MapWindowPoints(grandchild_, top_, points, 2);
  EXPECT_EQ(points[1].x, 18);
  EXPECT_EQ(points[1].y, 29);
  EXPECT_EQ(offset, MAKELONG(15, 25));
  trace_.messages.clear();
  MoveWindow(child_, 30, 40, 100, 60, FALSE);
  EXPECT_EQ(MessagesOf(WM_MOVE), (std::vector<HWND>{child_}));
  EXPECT_EQ(MessagesOf(WM_SIZE), (std::vector<HWND>{child_}));
  RECT r;
  GetWindowRect(grandchild_, &r);
  EXPECT_EQ(r.left, 100 + 30 + 5);
  EXPECT_EQ(ChildWindowFromPoint(top_, POINT{35, 45}), child_);
  EXPECT_EQ(WindowFromPoint(POINT{136, 96}), grandchild_);
  ShowWindow(child_, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(grandchild_));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
