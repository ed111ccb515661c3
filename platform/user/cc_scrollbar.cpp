// Scroll bars: the "SCROLLBAR" control (SB_CTL) with its SBM_* messages, keys, clicks and thumb drag, and the
// standard bars of any window (SB_HORZ, SB_VERT), which keep state only. The bar reports what the user asked
// for to its parent and never moves itself: the owner sets the position.
#include <algorithm>
#include <map>
#include <mutex>

#include "cc_internal.h"
#include "win/error.h"

namespace {

// Keeps the range, page and position of scroll bars and turns keys and mouse input into scroll
// codes for the owner. A control's Bar lives in its window's state, and a window's own two bars
// live in a map guarded by g_lock; WithBar finds either for the exported functions. Changes of
// range, page or position go through Apply, which brings the three back into agreement. LayOut
// turns a position into pixels for painting and clicks, and PositionAt turns a dragged thumb back
// into a position.
struct Bar {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  // The position under the thumb during a drag; pos stays where the owner put it, and SIF_TRACKPOS
  // reads this one.
  int trackPos = 0;
  UINT arrows = ESB_ENABLE_BOTH;
  bool shown = true;
};

// The highest position the page leaves reachable.
int Highest(const Bar& b) { return std::max(b.min, b.max - std::max<int>(static_cast<int>(b.page) - 1, 0)); }

// Applies the SIF_* parts of a record; the position answered.
int Apply(Bar& b, const SCROLLINFO& info) {
  // The range goes first, then the page, then the position, because each is limited by the ones
  // before it: with 0 to 100 and a page of 10 the highest position is 100 - 9 = 91, so a request
  // for 95 ends at 91.
  if (info.fMask & SIF_RANGE) {
    b.min = info.nMin;
    // A maximum below the minimum becomes the minimum, so the range holds at least one position
    // and the clamp below gets ordered limits.
    b.max = std::max(info.nMin, info.nMax);
  }
  if (info.fMask & SIF_PAGE) b.page = info.nPage;
  // Counted in 64 bits, since a range over all of int has more positions than an int can hold.
  const auto span = static_cast<long long>(b.max) - b.min + 1;
  if (static_cast<long long>(b.page) > span) b.page = static_cast<UINT>(span);
  if (info.fMask & SIF_POS) b.pos = info.nPos;
  // Done even without SIF_POS, so that a smaller range or a larger page pulls the old position in.
  b.pos = std::clamp(b.pos, b.min, Highest(b));
  return b.pos;
}

void Read(const Bar& b, SCROLLINFO& info) {
  if (info.fMask & SIF_RANGE) {
    info.nMin = b.min;
    info.nMax = b.max;
  }
  if (info.fMask & SIF_PAGE) info.nPage = b.page;
  if (info.fMask & SIF_POS) info.nPos = b.pos;
  if (info.fMask & SIF_TRACKPOS) info.nTrackPos = b.trackPos;
}

struct ScrollBarState : ControlState {
  Bar bar;
  bool dragging = false;
  int grab = 0;  // offset of the mouse inside the thumb while dragging
};

// Standard bars of windows that are not scroll bar controls; a window that went is dropped on the next look.
struct StandardBars {
  Bar bars[2];
  // Set by the first writing call for that bar; until then reads of it fail, even if the window's
  // other bar is in use.
  bool set[2] = {false, false};
};
std::mutex g_lock;
// Callers hold g_lock for as long as they use the map or a reference into it.
std::map<HWND, StandardBars>& Standard() {
  static std::map<HWND, StandardBars> bars;
  return bars;
}

bool IsScrollBarControl(HWND window) {
  WCHAR name[32] = {};
  GetClassNameW(window, name, 32);
  return usr_Upper(name) == u"SCROLLBAR";
}

// Runs `use` on the bar a SetScroll*/GetScroll* call names; false (with the last error) when there is none.
template <typename F>
bool WithBar(HWND window, int kind, bool forWrite, F use) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (kind == SB_CTL) {
    ScrollBarState* s = IsScrollBarControl(window) ? cc_State<ScrollBarState>(window) : nullptr;
    if (s == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    use(s->bar);
    return true;
  }
  if (kind != SB_HORZ && kind != SB_VERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Held while `use` runs, so `use` must not call a scroll function for a standard bar: the mutex
  // is not recursive.
  std::lock_guard guard(g_lock);
  auto& all = Standard();
  std::erase_if(all, [](const auto& entry) { return !IsWindow(entry.first); });
  auto found = all.find(window);
  if (found == all.end()) {
    // A read adds no entry: GetScrollInfo then answers FALSE and GetScrollPos 0.
    if (!forWrite) return false;
    found = all.emplace(window, StandardBars{}).first;
    // A window's own bars start with the range 0 to 100.
    for (Bar& b : found->second.bars) b.max = 100;
  }
  const auto slot = static_cast<std::size_t>(kind);
  if (!forWrite && !found->second.set[slot]) return false;
  found->second.set[slot] = true;
  use(found->second.bars[slot]);
  return true;
}

void Redraw(HWND window, int kind, BOOL redraw) {
  if (kind == SB_CTL && redraw) InvalidateRect(window, nullptr, TRUE);
}

// ---- The control ----------------------------------------------------------------------------------------------

bool Vertical(HWND bar) { return (GetWindowLongW(bar, GWL_STYLE) & SBS_VERT) != 0; }

// Geometry along the bar: arrow length, channel and thumb.
struct Layout {
  int length;  // of the whole bar
  int arrow;
  int thumbStart;
  int thumbLength;
};

// For a bar 16 wide and 200 long with range 0 to 100, page 10 and position 50, the arrows take 16
// each and the channel 168; the thumb is 168 * 10 / 101 = 16 long and starts at 16 + 152 * 50 / 91
// = 99.
Layout LayOut(HWND window, const Bar& b, int position) {
  RECT r{};
  GetClientRect(window, &r);
  const bool vertical = Vertical(window);
  const int length = vertical ? r.bottom : r.right;
  const int across = vertical ? r.right : r.bottom;
  Layout l{length, std::min(across, length / 2), 0, 0};
  const int channel = std::max(0, length - 2 * l.arrow);
  const long long span = static_cast<long long>(b.max) - b.min + 1;
  // Without a page the thumb is as long as the bar is wide; with one it is the page's share of the
  // range, but at least 8 pixels.
  l.thumbLength = b.page == 0 ? std::min(across, channel)
                              : static_cast<int>(std::max<long long>(8, channel * static_cast<long long>(b.page) / span));
  l.thumbLength = std::min(l.thumbLength, channel);
  const long long room = channel - l.thumbLength;
  // At least 1, as a page that fills the range leaves no steps to divide by.
  const long long steps = std::max(1, Highest(b) - b.min);
  l.thumbStart = l.arrow + static_cast<int>(room * (static_cast<long long>(position) - b.min) / steps);
  return l;
}

// The reverse of LayOut, used for dragging; the lengths it takes from there do not depend on the
// position passed. In the example at LayOut a thumb start of 92 gives 91 * 76 / 152 = 45, and 168
// or more gives 91.
int PositionAt(HWND window, const Bar& b, int thumbStart) {
  const Layout l = LayOut(window, b, b.min);
  // Kept at 1 or more, because it is the divisor below even when the thumb fills the channel.
  const int room = std::max(1, l.length - 2 * l.arrow - l.thumbLength);
  const long long steps = Highest(b) - b.min;
  const int at = static_cast<int>(b.min + steps * std::clamp(thumbStart - l.arrow, 0, room) / room);
  return std::clamp(at, b.min, Highest(b));
}

void DrawBar(const PaintKit& kit, void* context) {
#if !MIREL_PLATFORM_NO_ENGINE
  auto* s = static_cast<ScrollBarState*>(context);
  const bool vertical = Vertical(kit.window);
  const Layout l = LayOut(kit.window, s->bar, s->dragging ? s->bar.trackPos : s->bar.pos);
  auto span = [&](int from, int to) {
    return vertical ? RECT{0, from, kit.client.right, to} : RECT{from, 0, to, kit.client.bottom};
  };
  cc_FillSys(kit.dc, kit.client, COLOR_SCROLLBAR);
  const bool enabled = IsWindowEnabled(kit.window) != FALSE;
  const RECT first = span(0, l.arrow);
  const RECT last = span(l.length - l.arrow, l.length);
  for (const RECT* arrow : {&first, &last}) {
    cc_FillSys(kit.dc, *arrow, COLOR_3DFACE);
    cc_Edge(kit.dc, *arrow, true);
    const bool off = !enabled || (arrow == &first ? (s->bar.arrows & ESB_DISABLE_LTUP) : (s->bar.arrows & ESB_DISABLE_RTDN));
    cc_Arrow(kit.dc, *arrow, (vertical ? 0 : 2) + (arrow == &first ? 0 : 1),
             GetSysColor(off ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  }
  if (enabled && s->bar.max > s->bar.min && l.thumbLength > 0) {
    const RECT thumb = span(l.thumbStart, l.thumbStart + l.thumbLength);
    cc_FillSys(kit.dc, thumb, COLOR_3DFACE);
    cc_Edge(kit.dc, thumb, true);
  }
#endif
}

}  // namespace

LRESULT cc_ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ScrollBarState* s = cc_State<ScrollBarState>(window);
  if (s == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  Bar& b = s->bar;
  const bool vertical = Vertical(window);
  switch (message) {
    case SBM_SETPOS: {
      const int previous = b.pos;
      SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0};
      Apply(b, info);
      if (lParam) InvalidateRect(window, nullptr, TRUE);
      return previous;
    }
    case SBM_GETPOS:
      return b.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      const int previous = b.pos;
      // Page and position are not in the mask, yet Apply may still cut both to fit the new range.
      SCROLLINFO info{sizeof info, SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, 0};
      Apply(b, info);
      if (message == SBM_SETRANGEREDRAW) InvalidateRect(window, nullptr, TRUE);
      return previous;
    }
    case SBM_GETRANGE:
      if (wParam != 0) *reinterpret_cast<int*>(wParam) = b.min;
      if (lParam != 0) *reinterpret_cast<int*>(lParam) = b.max;
      return 0;
    case SBM_ENABLE_ARROWS:
      b.arrows = static_cast<UINT>(wParam) & ESB_DISABLE_BOTH;
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case SBM_SETSCROLLINFO: {
      const auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
      if (info == nullptr || info->cbSize != sizeof(SCROLLINFO)) return b.pos;
      const int pos = Apply(b, *info);
      if (wParam) InvalidateRect(window, nullptr, TRUE);
      return pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
      if (info == nullptr || info->cbSize != sizeof(SCROLLINFO)) return FALSE;
      Read(b, *info);
      return TRUE;
    }
    case WM_GETDLGCODE:
      // Asks a dialog to leave the arrow keys to the bar instead of moving the focus with them.
      return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      WORD code;
      switch (wParam) {
        case VK_LEFT: case VK_UP: code = SB_LINEUP; break;
        case VK_RIGHT: case VK_DOWN: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return 0;
      }
      cc_Scroll(window, vertical, code, 0);
      return 0;
    }
    case WM_KEYUP:
      if (wParam == VK_LEFT || wParam == VK_UP || wParam == VK_RIGHT || wParam == VK_DOWN || wParam == VK_PRIOR ||
          wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END) {
        cc_Scroll(window, vertical, SB_ENDSCROLL, 0);
      }
      return 0;
    case WM_LBUTTONDOWN: {
      const int at = vertical ? cc_Y(lParam) : cc_X(lParam);
      // With arrows of 16, length 200 and a thumb from 99 to 115, a click at 10 is a line up, 50 a
      // page up, 150 a page down, and 105 takes the thumb with a grab of 6.
      const Layout l = LayOut(window, b, b.pos);
      WORD code;
      if (at < l.arrow) {
        if (b.arrows & ESB_DISABLE_LTUP) return 0;
        code = SB_LINEUP;
      } else if (at >= l.length - l.arrow) {
        if (b.arrows & ESB_DISABLE_RTDN) return 0;
        code = SB_LINEDOWN;
      } else if (at < l.thumbStart) {
        code = SB_PAGEUP;
      } else if (at >= l.thumbStart + l.thumbLength) {
        code = SB_PAGEDOWN;
      } else {
        s->dragging = true;
        s->grab = at - l.thumbStart;
        // Without a move before the release, SB_THUMBPOSITION then reports the unchanged position.
        b.trackPos = b.pos;
        // Keeps moves and the release coming here when the mouse leaves the bar.
        SetCapture(window);
        return 0;
      }
      cc_Scroll(window, vertical, code, 0);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->dragging) {
        const int at = vertical ? cc_Y(lParam) : cc_X(lParam);
        // Taking off the grab keeps the same point of the thumb under the mouse.
        b.trackPos = PositionAt(window, b, at - s->grab);
        cc_Scroll(window, vertical, SB_THUMBTRACK, b.trackPos);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->dragging) {
        // Cleared before the parent hears of the release, so a repaint from then on draws the
        // thumb at pos.
        s->dragging = false;
        ReleaseCapture();
        cc_Scroll(window, vertical, SB_THUMBPOSITION, b.trackPos);
      }
      // Sent after clicks on the arrows and the channel as well as after a drag.
      cc_Scroll(window, vertical, SB_ENDSCROLL, 0);
      return 0;
    case WM_PAINT:
      cc_Paint(window, DrawBar, s);
      return 0;
    default:
      return cc_DefaultProc(window, message, wParam, lParam);
  }
}

WINBASEAPI int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw) {
  if (info == nullptr || info->cbSize != sizeof(SCROLLINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int pos = 0;
  if (!WithBar(window, bar, true, [&](Bar& b) { pos = Apply(b, *info); })) return 0;
  Redraw(window, bar, redraw);
  return pos;
}

WINBASEAPI BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) {
  if (info == nullptr || info->cbSize != sizeof(SCROLLINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithBar(window, bar, false, [&](Bar& b) { Read(b, *info); }) ? TRUE : FALSE;
}

WINBASEAPI int SetScrollPos(HWND window, int bar, int position, BOOL redraw) {
  int previous = 0;
  const SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, position, 0};
  if (!WithBar(window, bar, true, [&](Bar& b) {
        previous = b.pos;
        Apply(b, info);
      })) {
    return 0;
  }
  Redraw(window, bar, redraw);
  return previous;
}

WINBASEAPI int GetScrollPos(HWND window, int bar) {
  int pos = 0;
  // The result of WithBar is not needed: without a bar pos keeps its 0.
  WithBar(window, bar, false, [&](Bar& b) { pos = b.pos; });
  return pos;
}

WINBASEAPI BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw) {
  const SCROLLINFO info{sizeof info, SIF_RANGE, minimum, maximum, 0, 0, 0};
  if (!WithBar(window, bar, true, [&](Bar& b) { Apply(b, info); })) return FALSE;
  Redraw(window, bar, redraw);
  return TRUE;
}

WINBASEAPI BOOL GetScrollRange(HWND window, int bar, int* minimum, int* maximum) {
  int lo = 0;
  int hi = 0;
  const bool found = WithBar(window, bar, false, [&](Bar& b) {
    lo = b.min;
    hi = b.max;
  });
  // A live window without such a bar still succeeds with 0 and 0; a window that is gone fails.
  if (!found && !IsWindow(window)) return FALSE;
  if (minimum != nullptr) *minimum = lo;
  if (maximum != nullptr) *maximum = hi;
  return TRUE;
}

WINBASEAPI BOOL EnableScrollBar(HWND window, UINT bar, UINT arrows) {
  if (bar == static_cast<UINT>(SB_BOTH)) {
    return EnableScrollBar(window, SB_HORZ, arrows) && EnableScrollBar(window, SB_VERT, arrows);
  }
  if (!WithBar(window, static_cast<int>(bar), true, [&](Bar& b) { b.arrows = arrows & ESB_DISABLE_BOTH; })) return FALSE;
  Redraw(window, static_cast<int>(bar), TRUE);
  return TRUE;
}

WINBASEAPI BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
  if (bar == SB_BOTH) return ShowScrollBar(window, SB_HORZ, show) && ShowScrollBar(window, SB_VERT, show);
  // For a control the window itself is shown or hidden; the comma drops ShowWindow's answer, which
  // tells the earlier visibility and not success.
  if (bar == SB_CTL) return IsWindow(window) ? (ShowWindow(window, show ? SW_SHOW : SW_HIDE), TRUE) : FALSE;
  return WithBar(window, bar, true, [&](Bar& b) { b.shown = show != FALSE; }) ? TRUE : FALSE;
}
