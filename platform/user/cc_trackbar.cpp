// Trackbars: a range, a position, line and page sizes, tick marks and a selection range; keys, clicks on the
// channel and thumb drags move the position and report to the parent by WM_HSCROLL / WM_VSCROLL.
#include <algorithm>
#include <set>

#include "cc_internal.h"

namespace {

// Drawing, hit testing and TBM_GETTHUMBRECT share this width, so a click lands on the thumb as
// painted.
constexpr int kThumbWidth = 11;  // along the channel
constexpr int kMargin = 8;       // from the ends of the control to the channel's ends

// After a range or position message min <= pos <= max holds, and ThumbStart and PositionAt count
// on it. The buddies are windows the control stores and hands back.
struct TrackbarState : ControlState {
  int min = 0;
  int max = 100;
  int pos = 0;
  int line = 1;
  int page = 20;
  bool pageSet = false;  // until TBM_SETPAGESIZE the page is a fifth of the range
  int frequency = 1;
  std::set<int> tics;  // set by TBM_SETTIC
  int selStart = 0;
  int selEnd = 0;
  HWND buddies[2] = {nullptr, nullptr};
  bool dragging = false;
  // How far along the thumb the button went down; drags subtract it, so the thumb does not jump to
  // the pointer.
  int grab = 0;
};

bool Vertical(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & TBS_VERT) != 0; }

// Run after every range change. The range is put right first, because std::clamp needs its lower
// bound not above its upper one: a minimum of 50 with a maximum of 20 becomes 50..50, and pos
// becomes 50. A range of 10..60 gives a page of 10 until the parent sets its own.
void Clamp(TrackbarState& s) {
  if (s.max < s.min) s.max = s.min;
  s.pos = std::clamp(s.pos, s.min, s.max);
  if (!s.pageSet) s.page = (s.max - s.min) / 5;
}

// The channel's extent along the control, and the thumb's start for a position.
int ChannelLength(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  // At least 1, even for a control shorter than its two margins. A control 200 long has a channel
  // of 200 - 16 = 184.
  return std::max(1, (Vertical(window) ? r.bottom : r.right) - 2 * kMargin);
}

// Scales the position to the room left once the thumb's own width is taken off. With a channel of
// 184 the room is 173, so position 50 of 0..100 starts at 8 + 173 * 50 / 100 = 94. The span is at
// least 1, so an empty range does not divide by zero.
int ThumbStart(HWND window, const TrackbarState& s, int position) {
  const int room = std::max(0, ChannelLength(window) - kThumbWidth);
  const long long span = std::max(1, s.max - s.min);
  return kMargin + static_cast<int>(room * (static_cast<long long>(position) - s.min) / span);
}

// The inverse of ThumbStart. Here the room is the divisor and so is at least 1; adding half of it
// rounds to the nearest position: a start of 94 gives (100 * 86 + 86) / 173 = 50. The clamp
// handles a pointer dragged past either end.
int PositionAt(HWND window, const TrackbarState& s, int thumbStart) {
  const int room = std::max(1, ChannelLength(window) - kThumbWidth);
  const long long span = s.max - s.min;
  return std::clamp(static_cast<int>(s.min + (span * (thumbStart - kMargin) + room / 2) / room), s.min, s.max);
}

// Tick positions as drawn: the ends, the automatic ones every `frequency` and those set one by one.
std::vector<int> Tics(HWND window, const TrackbarState& s) {
  std::vector<int> out;
  const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  if (style & TBS_NOTICKS) return out;
  out.push_back(s.min);
  // A frequency of zero or less would keep the loop below from ever reaching the maximum.
  if ((style & TBS_AUTOTICKS) && s.frequency > 0) {
    // Counted in 64 bits, so the step past a maximum near the top of int does not overflow.
    for (long long t = static_cast<long long>(s.min) + s.frequency; t < s.max; t += s.frequency) {
      out.push_back(static_cast<int>(t));
    }
  }
  for (int t : s.tics) {
    // Ticks left outside by a later range change stay in the set and show again if the range grows
    // back.
    if (t > s.min && t < s.max) out.push_back(t);
  }
  if (s.max != s.min) out.push_back(s.max);
  // std::unique drops adjacent duplicates only, hence the sort. Range 0..10 with a frequency of 4
  // and ticks set at 4 and 7 collects 0, 4, 8, 4, 7, 10 and returns 0, 4, 7, 8, 10.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Moves the position by a user's action and tells the parent.
void Move(HWND window, TrackbarState& s, WORD code, int to) {
  const int before = s.pos;
  s.pos = std::clamp(to, s.min, s.max);
  if (s.pos != before) InvalidateRect(window, nullptr, TRUE);
  // The other codes send 0, so the parent has to ask for the position with TBM_GETPOS.
  const bool carriesPosition = code == TB_THUMBTRACK || code == TB_THUMBPOSITION;
  cc_Scroll(window, Vertical(window), code, carriesPosition ? s.pos : 0);
}

void DrawTrackbar(const PaintKit& kit, void* context) {
#if !MIREL_PLATFORM_NO_ENGINE
  auto* s = static_cast<TrackbarState*>(context);
  const bool vertical = Vertical(kit.window);
  const int across = vertical ? kit.client.right : kit.client.bottom;
  const int middle = across / 2;
  // Takes coordinates along and across the channel and swaps them for a vertical bar, so the
  // drawing below is written once for both directions.
  auto box = [&](int alongFrom, int alongTo, int acrossFrom, int acrossTo) {
    return vertical ? RECT{acrossFrom, alongFrom, acrossTo, alongTo} : RECT{alongFrom, acrossFrom, alongTo, acrossTo};
  };
  cc_FillSys(kit.dc, kit.client, COLOR_3DFACE);
  const int length = ChannelLength(kit.window);
  const RECT channel = box(kMargin, kMargin + length, middle - 2, middle + 2);
  cc_FillSys(kit.dc, channel, COLOR_WINDOW);
  cc_Edge(kit.dc, channel, false);
  const int room = std::max(0, length - kThumbWidth);
  const long long span = std::max(1, s->max - s->min);
  for (int t : Tics(kit.window, *s)) {
    // Half a thumb width further than ThumbStart, which puts the tick under the thumb's middle:
    // position 50 in the example of 94 has its tick at 99.
    const int at = kMargin + kThumbWidth / 2 + static_cast<int>(room * (static_cast<long long>(t) - s->min) / span);
    cc_FillSys(kit.dc, box(at, at + 1, across - 4, across - 1), COLOR_BTNTEXT);
  }
  if (!(GetWindowLongW(kit.window, GWL_STYLE) & TBS_NOTHUMB)) {
    const int start = ThumbStart(kit.window, *s, s->pos);
    const RECT thumb = box(start, start + kThumbWidth, middle - 8, middle + 8);
    cc_FillSys(kit.dc, thumb, IsWindowEnabled(kit.window) ? COLOR_3DFACE : COLOR_3DLIGHT);
    cc_Edge(kit.dc, thumb, true);
  }
#endif
}

}  // namespace

LRESULT cc_TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TrackbarState* s = cc_State<TrackbarState>(window);
  if (s == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  auto redraw = [&](bool yes) {
    if (yes) InvalidateRect(window, nullptr, TRUE);
  };
  switch (message) {
    case TBM_GETPOS:
      return s->pos;
    case TBM_GETRANGEMIN:
      return s->min;
    case TBM_GETRANGEMAX:
      return s->max;
    case TBM_SETPOS:
    case TBM_SETPOSNOTIFY:
      s->pos = std::clamp(static_cast<int>(lParam), s->min, s->max);
      // TBM_SETPOSNOTIFY redraws whatever wParam holds; TBM_SETPOS leaves the choice to the
      // caller.
      redraw(message == TBM_SETPOSNOTIFY || wParam != 0);
      if (message == TBM_SETPOSNOTIFY) cc_Scroll(window, Vertical(window), TB_THUMBPOSITION, s->pos);
      return 0;
    case TBM_SETRANGE:
      // The low word is the minimum, the high word the maximum, each a signed 16-bit number.
      s->min = cc_X(lParam);
      s->max = cc_Y(lParam);
      Clamp(*s);
      redraw(wParam != 0);
      return 0;
    case TBM_SETRANGEMIN:
      s->min = static_cast<int>(lParam);
      // The limit just set wins and pushes the other: a minimum of 150 on 0..100 gives 150..150.
      if (s->min > s->max) s->max = s->min;
      Clamp(*s);
      redraw(wParam != 0);
      return 0;
    case TBM_SETRANGEMAX:
      s->max = static_cast<int>(lParam);
      // Must come before Clamp, which would raise the maximum back to the old minimum and lose the
      // value just asked for.
      if (s->max < s->min) s->min = s->max;
      Clamp(*s);
      redraw(wParam != 0);
      return 0;
    case TBM_SETTIC:
      // A tick at either end is accepted, though Tics adds the ends by itself; setting the same
      // tick twice keeps one and still returns TRUE.
      if (static_cast<int>(lParam) < s->min || static_cast<int>(lParam) > s->max) return FALSE;
      s->tics.insert(static_cast<int>(lParam));
      return TRUE;
    case TBM_GETTIC: {
      // Index into the ticks set one by one, in order; -1 when there is none of that index.
      if (wParam >= s->tics.size()) return -1;
      return *std::next(s->tics.begin(), static_cast<std::ptrdiff_t>(wParam));
    }
    case TBM_CLEARTICS:
      s->tics.clear();
      redraw(wParam != 0);
      return 0;
    case TBM_GETNUMTICS:
      // Counts the ticks as drawn, ends and automatic ones included, so it is not the bound for a
      // TBM_GETTIC index.
      return static_cast<LRESULT>(Tics(window, *s).size());
    case TBM_SETTICFREQ:
      // Zero or a negative number switches the automatic ticks off.
      s->frequency = static_cast<int>(wParam);
      redraw(true);
      return 0;
    case TBM_SETPAGESIZE: {
      const int previous = s->page;
      s->page = static_cast<int>(lParam);
      // From here on Clamp leaves the page alone when the range changes.
      s->pageSet = true;
      return previous;
    }
    case TBM_GETPAGESIZE:
      return s->page;
    case TBM_SETLINESIZE: {
      const int previous = s->line;
      s->line = static_cast<int>(lParam);
      return previous;
    }
    case TBM_GETLINESIZE:
      return s->line;
    case TBM_SETSEL:
      s->selStart = cc_X(lParam);
      s->selEnd = cc_Y(lParam);
      redraw(wParam != 0);
      return 0;
    case TBM_SETSELSTART:
      s->selStart = static_cast<int>(lParam);
      redraw(wParam != 0);
      return 0;
    case TBM_SETSELEND:
      s->selEnd = static_cast<int>(lParam);
      redraw(wParam != 0);
      return 0;
    case TBM_GETSELSTART:
      return s->selStart;
    case TBM_GETSELEND:
      return s->selEnd;
    case TBM_CLEARSEL:
      s->selStart = s->selEnd = 0;
      redraw(wParam != 0);
      return 0;
    case TBM_GETTHUMBRECT:
    case TBM_GETCHANNELRECT: {
      auto* out = reinterpret_cast<RECT*>(lParam);
      if (out == nullptr) return 0;
      RECT r{};
      GetClientRect(window, &r);
      const bool vertical = Vertical(window);
      const int middle = (vertical ? r.right : r.bottom) / 2;
      const int from = message == TBM_GETTHUMBRECT ? ThumbStart(window, *s, s->pos) : kMargin;
      const int to = message == TBM_GETTHUMBRECT ? from + kThumbWidth : kMargin + ChannelLength(window);
      // Half the thickness across the channel. These are the numbers DrawTrackbar uses, so change
      // both together. A horizontal control of 200 by 30 reports its channel as 8, 13, 192, 17.
      const int half = message == TBM_GETTHUMBRECT ? 8 : 2;
      *out = vertical ? RECT{middle - half, from, middle + half, to} : RECT{from, middle - half, to, middle + half};
      return 0;
    }
    case TBM_SETBUDDY: {
      HWND& slot = s->buddies[wParam ? 0 : 1];
      const HWND previous = slot;
      slot = reinterpret_cast<HWND>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case TBM_GETBUDDY:
      return reinterpret_cast<LRESULT>(s->buddies[wParam ? 0 : 1]);
    case WM_GETDLGCODE:
      // Makes a dialog pass the arrow keys here instead of moving the focus with them.
      return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      // Left and up move toward the minimum, right and down toward the maximum.
      switch (wParam) {
        case VK_LEFT: case VK_UP: Move(window, *s, TB_LINEUP, s->pos - s->line); break;
        case VK_RIGHT: case VK_DOWN: Move(window, *s, TB_LINEDOWN, s->pos + s->line); break;
        case VK_PRIOR: Move(window, *s, TB_PAGEUP, s->pos - s->page); break;
        case VK_NEXT: Move(window, *s, TB_PAGEDOWN, s->pos + s->page); break;
        case VK_HOME: Move(window, *s, TB_TOP, s->min); break;
        case VK_END: Move(window, *s, TB_BOTTOM, s->max); break;
        default: break;
      }
      return 0;
    }
    case WM_KEYUP:
      if (wParam == VK_LEFT || wParam == VK_UP || wParam == VK_RIGHT || wParam == VK_DOWN || wParam == VK_PRIOR ||
          wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END) {
        // Closes the run of notifications that the key's presses, repeats included, sent through
        // Move.
        cc_Scroll(window, Vertical(window), TB_ENDTRACK, 0);
      }
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(window);
      const int at = Vertical(window) ? cc_Y(lParam) : cc_X(lParam);
      const int start = ThumbStart(window, *s, s->pos);
      // Compares with the thumb's present extent. With the thumb at 94..104 a press at 90 pages
      // up, one at 105 pages down, and one at 100 starts a drag with a grab of 6.
      if (at < start) {
        Move(window, *s, TB_PAGEUP, s->pos - s->page);
      } else if (at >= start + kThumbWidth) {
        Move(window, *s, TB_PAGEDOWN, s->pos + s->page);
      } else {
        s->dragging = true;
        s->grab = at - start;
        // Keeps the moves and the button's release coming here when the pointer leaves the
        // control.
        SetCapture(window);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->dragging) {
        const int at = Vertical(window) ? cc_Y(lParam) : cc_X(lParam);
        Move(window, *s, TB_THUMBTRACK, PositionAt(window, *s, at - s->grab));
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->dragging) {
        s->dragging = false;
        ReleaseCapture();
        // The last WM_MOUSEMOVE already set the position; this repeats it as the final one, ahead
        // of TB_ENDTRACK.
        Move(window, *s, TB_THUMBPOSITION, s->pos);
      }
      cc_Scroll(window, Vertical(window), TB_ENDTRACK, 0);
      return 0;
    case WM_PAINT:
      cc_Paint(window, DrawTrackbar, s);
      return 0;
    default:
      return cc_DefaultProc(window, message, wParam, lParam);
  }
}
