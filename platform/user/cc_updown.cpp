// Up-down controls: a range (16- and 32-bit messages), a position, a buddy window that shows it with
// UDS_SETBUDDYINT, a base and accelerators; a press on an arrow asks UDN_DELTAPOS and reports the new position
// by WM_VSCROLL / WM_HSCROLL.
#include <algorithm>
#include <vector>

#include "cc_internal.h"

namespace {

// Runs an up-down control as a window procedure over a UpDownState kept for the window. Mouse and
// arrow-key messages go to Step, which takes over a number typed into the buddy, sends
// UDN_DELTAPOS, moves the position, rewrites the buddy and reports the scroll; the UDM_ messages
// read and set the same state directly. With UDS_SETBUDDYINT the buddy's text and pos are two
// copies of one value, so Step and the position queries call TakeBuddyValue before they use pos.
// The range may run backwards, with lower above upper, and both the limits and the arrow
// directions allow for that.
struct UpDownState : ControlState {
  // With these starting values the range runs backwards from 100 to 0, so until a range is set the
  // up arrow subtracts and the down arrow adds.
  int lower = 100;  // the minimum, as Windows starts it
  int upper = 0;    // the maximum
  int pos = 0;
  int base = 10;
  HWND buddy = nullptr;
  // Step reads only the first entry's nInc. UDM_SETACCEL refuses an empty list, so this default of
  // one entry with step 1 stays until a real list replaces it.
  std::vector<UDACCEL> accels{UDACCEL{0, 1}};
  bool pressed = false;
};

DWORD Style(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }
bool Horizontal(HWND window) { return (Style(window) & UDS_HORZ) != 0; }

// std::clamp needs its low bound not to exceed its high bound, so the ends are sorted first; a
// range of 100 to 0 limits values just as 0 to 100 does.
int Clamp(const UpDownState& s, int value) {
  return std::clamp(value, std::min(s.lower, s.upper), std::max(s.lower, s.upper));
}

// Builds the text from the last digit forwards, inserting each one at the front. Base 16 gives at
// least four digits after 0x, so 255 becomes 0x00FF; base 10 is signed and grouped by thousands
// unless UDS_NOTHOUSANDS is set.
std::u16string Format(HWND window, const UpDownState& s) {
  std::u16string out;
  if (s.base == 16) {
    const char* digits = "0123456789ABCDEF";
    // The unsigned cast gives a negative position its two's complement digits, so -1 shows as
    // 0xFFFFFFFF with no minus sign.
    auto value = static_cast<unsigned>(s.pos);
    do {
      out.insert(out.begin(), static_cast<char16_t>(digits[value % 16]));
      value /= 16;
    } while (value != 0);
    while (out.size() < 4) out.insert(out.begin(), u'0');
    return u"0x" + out;
  }
  // Widened before negating, because the lowest int has no positive counterpart in int.
  long long value = s.pos < 0 ? -static_cast<long long>(s.pos) : s.pos;
  const bool group = !(Style(window) & UDS_NOTHOUSANDS);
  int digits = 0;
  do {
    // The comma goes in before the fourth, seventh and later digits counted from the right, and
    // not before the first: 1234567 becomes 1,234,567 and 123 stays as it is.
    if (group && digits != 0 && digits % 3 == 0) out.insert(out.begin(), u',');
    out.insert(out.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
    ++digits;
  } while (value != 0);
  if (s.pos < 0) out.insert(out.begin(), u'-');
  return out;
}

// The buddy's text as a position of the control's base; false when it is not a number.
bool ParseBuddy(const UpDownState& s, int* value) {
  if (s.buddy == nullptr) return false;
  // Room for 63 characters and the terminator; longer buddy text is cut there before parsing.
  WCHAR text[64] = {};
  GetWindowTextW(s.buddy, text, 64);
  std::u16string t(text);
  // Removing commas lets the grouped text that Format writes be read back, so 1,234 parses as
  // 1234.
  std::erase(t, u',');
  std::erase(t, u' ');
  std::size_t at = 0;
  const bool negative = !t.empty() && t[0] == u'-';
  if (negative) ++at;
  // The 0x prefix is optional and comes after a minus sign. If nothing follows the sign or prefix,
  // the check below reports that there is no number.
  if (s.base == 16 && t.size() >= at + 2 && t[at] == u'0' && (t[at + 1] == u'x' || t[at + 1] == u'X')) at += 2;
  if (at >= t.size()) return false;
  long long v = 0;
  for (; at < t.size(); ++at) {
    const char16_t c = t[at];
    int digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (s.base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (s.base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else return false;
    // The limit is tested after each digit, so v is at most 0x7FFFFFFF before the next
    // multiplication by 10 or 16 and cannot overflow a long long.
    v = v * s.base + digit;
    if (v > 0x7FFFFFFF) return false;
  }
  *value = static_cast<int>(negative ? -v : v);
  return true;
}

void ShowInBuddy(HWND window, const UpDownState& s) {
  if (s.buddy != nullptr && (Style(window) & UDS_SETBUDDYINT)) SetWindowTextW(s.buddy, Format(window, s).c_str());
}

// With UDS_SETBUDDYINT, a number typed into the buddy becomes the position; false when the buddy holds none.
bool TakeBuddyValue(HWND window, UpDownState& s) {
  // True here means that the stored position stands on its own, with no buddy text to consult.
  if (!(Style(window) & UDS_SETBUDDYINT) || s.buddy == nullptr) return true;
  int typed = 0;
  if (!ParseBuddy(s, &typed)) return false;
  // The typed number is limited to the range but the buddy is not rewritten here: 500 typed with a
  // range of 0 to 100 sets pos to 100.
  s.pos = Clamp(s, typed);
  return true;
}

// Returns the former buddy, as UDM_SETBUDDY must. A null buddy detaches the control without moving
// any window.
HWND SetBuddy(HWND window, UpDownState& s, HWND buddy) {
  const HWND previous = s.buddy;
  s.buddy = buddy;
  const DWORD style = Style(window);
  if (buddy != nullptr && (style & (UDS_ALIGNLEFT | UDS_ALIGNRIGHT))) {
    // The control takes its place on the buddy's edge and the buddy gives up that much width.
    RECT b{}, me{};
    GetWindowRect(buddy, &b);
    GetWindowRect(window, &me);
    const HWND parent = GetParent(buddy);
    // GetWindowRect gives screen coordinates while MoveWindow wants the parent's for a child
    // window; the count of 2 maps both corners of the rectangle in one call.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&b), 2);
    const int width = me.right - me.left;
    const int height = b.bottom - b.top;
    if (style & UDS_ALIGNRIGHT) {
      // With a buddy spanning 10 to 110 and a control 16 wide, the control moves to 94 and the
      // buddy keeps a width of 84.
      MoveWindow(window, b.right - width, b.top, width, height, TRUE);
      MoveWindow(buddy, b.left, b.top, std::max<int>(0, b.right - b.left - width), height, TRUE);
    } else {
      MoveWindow(window, b.left, b.top, width, height, TRUE);
      MoveWindow(buddy, b.left + width, b.top, std::max<int>(0, b.right - b.left - width), height, TRUE);
    }
  }
  ShowInBuddy(window, s);
  return previous;
}

// A press of the up (toward the maximum) or down arrow.
void Step(HWND window, UpDownState& s, bool up) {
  // The result is ignored on purpose of the flow: when the buddy holds no number, stepping goes on
  // from the last stored position.
  TakeBuddyValue(window, s);
  const int increment = static_cast<int>(s.accels.empty() ? 1 : s.accels.front().nInc);
  NMUPDOWN note{};
  note.iPos = s.pos;
  // Up means toward upper, so the sign flips when upper is below lower: with a range of 100 to 0,
  // up gives -increment.
  note.iDelta = (s.upper >= s.lower) == up ? increment : -increment;
  // Sent while pos is still unchanged. A nonzero answer cancels the step, and a handler may also
  // alter iDelta, which is read back below.
  if (cc_Notify(window, UDN_DELTAPOS, &note.hdr) != 0) return;
  const int lo = std::min(s.lower, s.upper);
  const int hi = std::max(s.lower, s.upper);
  // Added as long long, since a handler can return a delta that would overflow int.
  long long next = static_cast<long long>(s.pos) + note.iDelta;
  if (next < lo || next > hi) {
    // Wrapping lands on the opposite end however far the step overshoots: in 0 to 100, a step of 5
    // from 98 gives 0, not 2.
    if (Style(window) & UDS_WRAP) next = next < lo ? hi : lo;
    else next = std::clamp<long long>(next, lo, hi);
  }
  s.pos = static_cast<int>(next);
  ShowInBuddy(window, s);
  InvalidateRect(window, nullptr, TRUE);
  // Sent last, so a handler of the scroll message already finds the new position in both the state
  // and the buddy.
  cc_Scroll(window, !Horizontal(window), SB_THUMBPOSITION, s.pos);
}

void DrawUpDown(const PaintKit& kit, void* context) {
#if !MIREL_PLATFORM_NO_ENGINE
  // The split at half the client area must match the hit test in WM_LBUTTONDOWN, or a press would
  // act on the other arrow.
  const bool horizontal = Horizontal(kit.window);
  RECT first = kit.client;
  RECT second = kit.client;
  if (horizontal) {
    first.right = second.left = kit.client.right / 2;
  } else {
    first.bottom = second.top = kit.client.bottom / 2;
  }
  const COLORREF ink = GetSysColor(IsWindowEnabled(kit.window) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  for (const RECT* r : {&first, &second}) {
    cc_FillSys(kit.dc, *r, COLOR_3DFACE);
    cc_Edge(kit.dc, *r, true);
  }
  // Vertical: up on top, down below. Horizontal: left (down) then right (up).
  cc_Arrow(kit.dc, first, horizontal ? 2 : 0, ink);
  cc_Arrow(kit.dc, second, horizontal ? 3 : 1, ink);
  (void)context;
#endif
}

}  // namespace

LRESULT cc_UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  UpDownState* s = cc_State<UpDownState>(window);
  if (s == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      if (Style(window) & UDS_AUTOBUDDY) SetBuddy(window, *s, GetWindow(window, GW_HWNDPREV));
      return 0;
    case UDM_SETRANGE:
      // The low word is the maximum, the high word the minimum, each a signed 16-bit number.
      s->upper = cc_X(lParam);
      s->lower = cc_Y(lParam);
      return 0;
    case UDM_GETRANGE:
      return MAKELRESULT(static_cast<WORD>(s->upper), static_cast<WORD>(s->lower));
    case UDM_SETRANGE32:
      s->lower = static_cast<int>(wParam);
      s->upper = static_cast<int>(lParam);
      return 0;
    case UDM_GETRANGE32:
      if (wParam != 0) *reinterpret_cast<int*>(wParam) = s->lower;
      if (lParam != 0) *reinterpret_cast<int*>(lParam) = s->upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      const int previous = s->pos;
      // The 16-bit message carries its position as a signed low word, the 32-bit one uses the
      // whole lParam; both are limited to the range.
      s->pos = Clamp(*s, message == UDM_SETPOS ? cc_X(lParam) : static_cast<int>(lParam));
      ShowInBuddy(window, *s);
      InvalidateRect(window, nullptr, TRUE);
      // The old position goes back as an unsigned word for UDM_SETPOS, so -1 is returned as 65535
      // and the caller has to sign-extend it.
      return message == UDM_SETPOS ? static_cast<LRESULT>(static_cast<WORD>(previous)) : previous;
    }
    case UDM_GETPOS: {
      const bool valid = TakeBuddyValue(window, *s);
      // The high word is the error flag: 1 when the buddy holds no number, with the last stored
      // position still in the low word.
      return MAKELRESULT(static_cast<WORD>(s->pos), valid ? 0 : 1);
    }
    case UDM_GETPOS32: {
      const bool valid = TakeBuddyValue(window, *s);
      if (lParam != 0) *reinterpret_cast<BOOL*>(lParam) = valid ? FALSE : TRUE;
      return s->pos;
    }
    case UDM_SETBUDDY:
      return reinterpret_cast<LRESULT>(SetBuddy(window, *s, reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(s->buddy);
    case UDM_SETBASE: {
      // Zero reports a refused base; a successful change returns the previous base, 10 or 16.
      if (wParam != 10 && wParam != 16) return 0;
      const int previous = s->base;
      s->base = static_cast<int>(wParam);
      ShowInBuddy(window, *s);
      return previous;
    }
    case UDM_GETBASE:
      return s->base;
    case UDM_SETACCEL: {
      const auto* accels = reinterpret_cast<const UDACCEL*>(lParam);
      if (accels == nullptr || wParam == 0) return FALSE;
      s->accels.assign(accels, accels + wParam);
      return TRUE;
    }
    case UDM_GETACCEL: {
      auto* out = reinterpret_cast<UDACCEL*>(lParam);
      const std::size_t n = std::min<std::size_t>(wParam, s->accels.size());
      if (out != nullptr) std::copy_n(s->accels.begin(), n, out);
      // Returns the full number of entries even when fewer were copied, so a caller can pass a
      // count of 0 to learn the size it needs.
      return static_cast<LRESULT>(s->accels.size());
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      if ((Style(window) & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) Step(window, *s, wParam == VK_UP);
      return 0;
    case WM_KEYUP:
      if ((Style(window) & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) {
        cc_Scroll(window, !Horizontal(window), SB_ENDSCROLL, s->pos);
      }
      return 0;
    case WM_LBUTTONDOWN: {
      if (!IsWindowEnabled(window)) return 0;
      RECT r{};
      GetClientRect(window, &r);
      const bool up = Horizontal(window) ? cc_X(lParam) >= r.right / 2 : cc_Y(lParam) < r.bottom / 2;
      s->pressed = true;
      Step(window, *s, up);
      return 0;
    }
    case WM_LBUTTONUP:
      // The end of scrolling is reported only for a press that began on this control, not for a
      // button released over it after a press elsewhere.
      if (s->pressed) {
        s->pressed = false;
        cc_Scroll(window, !Horizontal(window), SB_ENDSCROLL, s->pos);
      }
      return 0;
    case WM_PAINT:
      cc_Paint(window, DrawUpDown, s);
      return 0;
    default:
      return cc_DefaultProc(window, message, wParam, lParam);
  }
}
