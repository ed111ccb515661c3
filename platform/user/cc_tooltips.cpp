// Tooltip windows: tools (a rectangle of a window, or a whole window) with texts given, taken from a module's
// strings or asked of the tool's window; hit tests, tracking, and plat_ShowTooltipAt, which stands for a mouse
// resting at a point.
#include <algorithm>
#include <mutex>
#include <vector>

#include "cc_internal.h"
#include "win/sync.h"
#include "win/ui_driver.h"

namespace {

// Keeps a list of tools per tooltip window, finds the one for a point or a message, and shows its
// text in a small window. Show and Pop put a tip up and take it down, keep `current` in step and
// notify the tool's window. Tips come up through tracking or plat_ShowTooltipAt; relayed mouse
// events do nothing. `current` is an index into `tools`, so code that removes a tool must correct
// it. Notifications can run code that calls back in, so g_lock is not held while they are sent.
constexpr int kTextSlot = 80;  // characters a caller's text buffer is trusted to hold (TOOLINFOW has no size)

struct Tool {
  UINT flags = 0;
  HWND window = nullptr;
  // A number, or a window handle when flags has TTF_IDISHWND.
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE instance = nullptr;
  // The text comes from one of three places: the callback, else the resource, else `text`; SetText
  // keeps just one of them filled.
  bool callback = false;
  LPCWSTR resource = nullptr;  // a string id of `instance`
  std::u16string text;
  LPARAM param = 0;
};

struct TooltipState : ControlState {
  std::vector<Tool> tools;
  bool active = true;
  // Zero or less sets no limit.
  int maxWidth = -1;
  int delays[4] = {500, 5000, 500, 0};  // TTDT_AUTOMATIC, RESHOW, AUTOPOP, INITIAL slots as kept
  COLORREF back = CLR_DEFAULT;
  COLORREF fore = CLR_DEFAULT;
  int current = -1;  // the tool whose tip shows
  bool tracking = false;
  POINT trackAt{};
  std::u16string shown;
};

// Tooltip windows of the process, for plat_ShowTooltipAt.
std::mutex g_lock;
// A window enters at WM_CREATE and leaves at WM_NCDESTROY; hold g_lock around each use.
std::vector<HWND>& Tooltips() {
  static std::vector<HWND> all;
  return all;
}

bool SameTool(const Tool& t, HWND window, UINT_PTR id) { return t.window == window && t.id == id; }

int Find(const TooltipState& s, const TOOLINFOW* info) {
  if (info == nullptr) return -1;
  for (std::size_t i = 0; i < s.tools.size(); ++i) {
    if (SameTool(s.tools[i], info->hwnd, info->uId)) return static_cast<int>(i);
  }
  return -1;
}

// The older record ends before lParam, so that field is touched only when cbSize covers the whole
// TOOLINFOW.
bool SizeOk(const TOOLINFOW* info) { return info != nullptr && info->cbSize >= TTTOOLINFOW_V1_SIZE; }

void SetText(Tool& t, HINSTANCE instance, LPCWSTR text) {
  // The marker has to be tested first, as it is neither an id nor a string that could be read.
  t.callback = text == LPSTR_TEXTCALLBACKW;
  t.resource = nullptr;
  t.text.clear();
  if (t.callback) return;
  if (text != nullptr && IS_INTRESOURCE(text)) {
    t.resource = text;
    t.instance = instance;
  } else if (text != nullptr) {
    t.text = text;
  }
}

Tool FromInfo(const TOOLINFOW& info) {
  Tool t;
  t.flags = info.uFlags;
  t.window = info.hwnd;
  t.id = info.uId;
  t.rect = info.rect;
  t.instance = info.hinst;
  if (info.cbSize >= sizeof(TOOLINFOW)) t.param = info.lParam;
  SetText(t, info.hinst, info.lpszText);
  return t;
}

void ToInfo(const Tool& t, TOOLINFOW& info, bool withText) {
  info.uFlags = t.flags;
  info.hwnd = t.window;
  info.uId = t.id;
  info.rect = t.rect;
  info.hinst = t.instance;
  if (info.cbSize >= sizeof(TOOLINFOW)) info.lParam = t.param;
  if (!withText) return;
  if (t.callback) {
    info.lpszText = LPSTR_TEXTCALLBACKW;
  } else if (t.resource != nullptr) {
    info.lpszText = const_cast<LPWSTR>(t.resource);
  } else if (info.lpszText != nullptr && !IS_INTRESOURCE(info.lpszText)) {
    // The caller must have pointed lpszText at a buffer of at least kTextSlot characters; with
    // null the text is left out.
    cc_CopyOut(t.text, info.lpszText, kTextSlot);
  }
}

// The text a tool shows now: its own, its module's string, or the answer of its window to TTN_GETDISPINFOW.
std::u16string Resolve(HWND tooltip, const Tool& t) {
  if (!t.callback) return t.resource != nullptr ? cc_TextOf(t.instance, t.resource) : t.text;
  NMTTDISPINFOW note{};
  note.hdr = NMHDR{tooltip, t.id, TTN_GETDISPINFOW};
  note.uFlags = t.flags;
  note.lParam = t.param;
  SendMessageW(t.window, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&note));
  // No answer, or the marker again, gives an empty text instead of another question.
  if (note.lpszText == nullptr || note.lpszText == LPSTR_TEXTCALLBACKW) return {};
  if (IS_INTRESOURCE(note.lpszText)) return cc_TextOf(note.hinst, note.lpszText);
  if (note.lpszText == note.szText) {
    // A text that fills all 80 places has no terminator, so the search must stay inside szText.
    const std::u16string_view slot(note.szText, 80);
    return std::u16string(slot.substr(0, slot.find(u'\0')));
  }
  return note.lpszText;
}

void NotifyTool(HWND tooltip, const Tool& t, UINT code) {
  NMHDR note{tooltip, t.id, code};
  SendMessageW(t.window, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&note));
}

void Pop(HWND tooltip, TooltipState& s) {
  if (s.current < 0) return;
  const Tool t = s.tools[static_cast<std::size_t>(s.current)];
  // State is cleared before TTN_POP goes out: a Pop from inside that handler ends at once, and the
  // tool is told once per tip.
  s.current = -1;
  s.shown.clear();
  ShowWindow(tooltip, SW_HIDE);
  NotifyTool(tooltip, t, TTN_POP);
}

// Shows tool `index` with its tip's top left corner at a screen point.
void Show(HWND tooltip, TooltipState& s, int index, POINT at) {
  if (s.current >= 0) Pop(tooltip, s);
  // A copy, since Resolve and the notifications can run code that adds tools and moves the
  // vector's elements.
  const Tool t = s.tools[static_cast<std::size_t>(index)];
  s.shown = Resolve(tooltip, t);
  s.current = index;
  NotifyTool(tooltip, t, TTN_SHOW);
  // A text of 120 pixels gives 128; with a limit of 100 the window is 100 wide and the text still
  // takes one line.
  int width = cc_TextWidth(tooltip, s.shown) + 8;
  if (s.maxWidth > 0) width = std::min(width, s.maxWidth);
  SetWindowTextW(tooltip, s.shown.c_str());
  SetWindowPos(tooltip, nullptr, at.x, at.y, width, 18, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(tooltip, nullptr, TRUE);
}

// Whether a tool covers a point of `window`'s client area.
bool Covers(const Tool& t, HWND window, POINT client) {
  // The tool is the whole window, so neither the point nor rect counts.
  if (t.flags & TTF_IDISHWND) return reinterpret_cast<HWND>(t.id) == window;
  return t.window == window && PtInRect(&t.rect, client);
}

void DrawTip(const PaintKit& kit, void* context) {
#if !MIREL_PLATFORM_NO_ENGINE
  auto* s = static_cast<TooltipState*>(context);
  cc_Fill(kit.dc, kit.client, s->back == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : s->back);
  cc_Frame(kit.dc, kit.client, GetSysColor(COLOR_WINDOWFRAME));
  RECT text = kit.client;
  InflateRect(&text, -3, -1);
  cc_Text(kit.dc, s->shown, text, DT_SINGLELINE | DT_VCENTER,
          s->fore == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : s->fore);
#endif
}

}  // namespace

LRESULT cc_TooltipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TooltipState* s = cc_State<TooltipState>(window);
  if (s == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  // Means a tool record only for messages that carry one; read it after SizeOk has passed.
  auto* info = reinterpret_cast<TOOLINFOW*>(lParam);
  switch (message) {
    case WM_CREATE: {
      std::lock_guard guard(g_lock);
      Tooltips().push_back(window);
      return 0;
    }
    case WM_NCDESTROY: {
      {
        std::lock_guard guard(g_lock);
        std::erase(Tooltips(), window);
      }
      return cc_DefaultProc(window, message, wParam, lParam);
    }
    case TTM_ADDTOOLW: {
      if (!SizeOk(info)) return FALSE;
      const int at = Find(*s, info);
      // A known tool is replaced in its place, so `current` and the other indexes stay right.
      if (at >= 0) s->tools[static_cast<std::size_t>(at)] = FromInfo(*info);
      else s->tools.push_back(FromInfo(*info));
      return TRUE;
    }
    case TTM_DELTOOLW: {
      const int at = SizeOk(info) ? Find(*s, info) : -1;
      if (at < 0) return 0;
      // Pop reads the tool by index, so it comes before the erase.
      if (s->current == at) Pop(window, *s);
      // Later tools move down by one: with tool 3 showing, deleting tool 1 makes it 2.
      if (s->current > at) --s->current;
      s->tools.erase(s->tools.begin() + at);
      return 0;
    }
    case TTM_NEWTOOLRECTW: {
      const int at = SizeOk(info) ? Find(*s, info) : -1;
      if (at >= 0) s->tools[static_cast<std::size_t>(at)].rect = info->rect;
      return 0;
    }
    case TTM_UPDATETIPTEXTW: {
      const int at = SizeOk(info) ? Find(*s, info) : -1;
      if (at < 0) return 0;
      Tool& t = s->tools[static_cast<std::size_t>(at)];
      // Without a module in the record the tool keeps the one it had.
      SetText(t, info->hinst != nullptr ? info->hinst : t.instance, info->lpszText);
      if (s->current == at) {
        s->shown = Resolve(window, t);
        SetWindowTextW(window, s->shown.c_str());
        InvalidateRect(window, nullptr, TRUE);
      }
      return 0;
    }
    case TTM_GETTOOLINFOW: {
      const int at = SizeOk(info) ? Find(*s, info) : -1;
      if (at < 0) return FALSE;
      ToInfo(s->tools[static_cast<std::size_t>(at)], *info, true);
      return TRUE;
    }
    case TTM_SETTOOLINFOW: {
      const int at = SizeOk(info) ? Find(*s, info) : -1;
      if (at >= 0) s->tools[static_cast<std::size_t>(at)] = FromInfo(*info);
      return 0;
    }
    case TTM_GETTEXTW: {
      const int at = SizeOk(info) ? Find(*s, info) : -1;
      if (at < 0 || info->lpszText == nullptr || IS_INTRESOURCE(info->lpszText)) return 0;
      // wParam is the buffer's size; 0 falls back to kTextSlot, and larger values are cut so that
      // they fit an int.
      const int capacity = wParam != 0 ? static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)) : kTextSlot;
      cc_CopyOut(Resolve(window, s->tools[static_cast<std::size_t>(at)]), info->lpszText, capacity);
      return 0;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(s->tools.size());
    case TTM_ENUMTOOLSW:
      if (!SizeOk(info) || wParam >= s->tools.size()) return FALSE;
      ToInfo(s->tools[wParam], *info, true);
      return TRUE;
    case TTM_GETCURRENTTOOLW:
      if (s->current < 0) return FALSE;
      if (SizeOk(info)) ToInfo(s->tools[static_cast<std::size_t>(s->current)], *info, true);
      return TRUE;
    case TTM_HITTESTW: {
      auto* hit = reinterpret_cast<TTHITTESTINFOW*>(lParam);
      if (hit == nullptr) return FALSE;
      // Where tools overlap, the one added first wins.
      for (const Tool& t : s->tools) {
        if (Covers(t, hit->hwnd, hit->pt)) {
          if (hit->ti.cbSize >= TTTOOLINFOW_V1_SIZE) ToInfo(t, hit->ti, true);
          return TRUE;
        }
      }
      return FALSE;
    }
    case TTM_ACTIVATE:
      s->active = wParam != 0;
      if (!s->active) Pop(window, *s);
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      const int previous = s->maxWidth;
      s->maxWidth = static_cast<int>(lParam);
      return previous;
    }
    case TTM_GETMAXTIPWIDTH:
      return s->maxWidth;
    case TTM_SETDELAYTIME:
      if (wParam < 4) s->delays[wParam] = cc_X(lParam);
      return 0;
    case TTM_GETDELAYTIME:
      return wParam < 4 ? s->delays[wParam] : 0;
    case TTM_SETTIPBKCOLOR:
      s->back = static_cast<COLORREF>(wParam);
      return 0;
    case TTM_SETTIPTEXTCOLOR:
      s->fore = static_cast<COLORREF>(wParam);
      return 0;
    case TTM_GETTIPBKCOLOR:
      return s->back == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : s->back;
    case TTM_GETTIPTEXTCOLOR:
      return s->fore == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : s->fore;
    case TTM_POP:
      Pop(window, *s);
      return 0;
    case TTM_TRACKPOSITION:
      // Kept even when nothing is tracked, so a position sent before TTM_TRACKACTIVATE is where
      // the tip comes up.
      s->trackAt = POINT{cc_X(lParam), cc_Y(lParam)};
      // Each move shows the tip anew, so the tool gets TTN_POP and TTN_SHOW every time.
      if (s->tracking && s->current >= 0) Show(window, *s, s->current, s->trackAt);
      return 0;
    case TTM_TRACKACTIVATE: {
      const int at = SizeOk(info) ? Find(*s, info) : -1;
      if (wParam && at >= 0) {
        s->tracking = true;
        Show(window, *s, at, s->trackAt);
      } else if (!wParam) {
        s->tracking = false;
        Pop(window, *s);
      }
      return 0;
    }
    case TTM_RELAYEVENT:
    case TTM_UPDATE:
    case TTM_POPUP:
      return 0;
    case TTM_WINDOWFROMPOINT:
      return reinterpret_cast<LRESULT>(WindowFromPoint(*reinterpret_cast<const POINT*>(lParam)));
    case WM_PAINT:
      cc_Paint(window, DrawTip, s);
      return 0;
    default:
      return cc_DefaultProc(window, message, wParam, lParam);
  }
}

WINBASEAPI HWND plat_ShowTooltipAt(POINT screen, LPWSTR text, int capacity) {
  std::vector<HWND> tooltips;
  {
    std::lock_guard guard(g_lock);
    // Work goes on with a copy, because the messages sent below may create or destroy tooltip
    // windows, whose handlers take the same lock.
    tooltips = Tooltips();
  }
  const DWORD thread = GetCurrentThreadId();
  // Tool state is read directly below, so only this thread's windows are kept; a destroyed window
  // answers thread 0 and drops out too.
  std::erase_if(tooltips, [&](HWND t) { return GetWindowThreadProcessId(t, nullptr) != thread; });
  // Tips shown before go away first, so that they do not cover the point.
  for (HWND t : tooltips) SendMessageW(t, TTM_POP, 0, 0);
  // The caller finds an empty text when no tool covers the point.
  cc_CopyOut(u"", text, capacity);
  // Goes from the innermost window outwards, so a child's tool wins over its parent's, and stops
  // before the desktop.
  for (HWND at = WindowFromPoint(screen); at != nullptr && at != usr_Desktop(); at = GetAncestor(at, GA_PARENT)) {
    POINT client = screen;
    ScreenToClient(at, &client);
    for (HWND t : tooltips) {
      auto* s = dynamic_cast<TooltipState*>(cc_Find(t));
      if (s == nullptr || !s->active) continue;
      for (std::size_t i = 0; i < s->tools.size(); ++i) {
        if (!Covers(s->tools[i], at, client) || !IsWindowVisible(s->tools[i].window)) continue;
        // The offset puts the tip below the point: 100, 100 gives 102, 120.
        Show(t, *s, static_cast<int>(i), POINT{screen.x + 2, screen.y + 20});
        // Show has resolved the text already, so a callback tool is not asked twice.
        cc_CopyOut(s->shown, text, capacity);
        return t;
      }
    }
  }
  return nullptr;
}
