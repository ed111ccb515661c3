// Geometry, visibility and enabling of windows, rectangle helpers, system metrics and colours, and the DPI seam.
#include <algorithm>
#include <atomic>

#include "user_internal.h"
#include "win/error.h"
#include "win/arithmetic.h"

namespace {

// One DPI for the whole process: the metrics and both DPI getters read it and plat_SetDpi writes
// it. It is atomic so that they need no lock.
std::atomic<UINT> g_dpi{USER_DEFAULT_SCREEN_DPI};

// The metrics of the default scheme at 96 DPI; `scaled` ones follow the DPI.
struct Metric {
  int index;
  int value;
  // False keeps the value as it stands at every DPI, as for the screen size, the plain borders and
  // the monitor count.
  bool scaled;
};
// Searched from the front by index, so the order of entries is free; an index with no entry
// answers 0.
constexpr Metric kMetrics[] = {
    {SM_CXSCREEN, 1920, false},   {SM_CYSCREEN, 1080, false},   {SM_CXVSCROLL, 17, true},
    {SM_CYHSCROLL, 17, true},     {SM_CYCAPTION, 23, true},     {SM_CXBORDER, 1, false},
    {SM_CYBORDER, 1, false},      {SM_CXDLGFRAME, 3, true},     {SM_CYDLGFRAME, 3, true},
    {SM_CXICON, 32, true},        {SM_CYICON, 32, true},        {SM_CXCURSOR, 32, true},
    {SM_CYCURSOR, 32, true},      {SM_CYMENU, 20, true},        {SM_CXFULLSCREEN, 1920, false},
    {SM_CYFULLSCREEN, 1017, false}, {SM_CYVSCROLL, 17, true},   {SM_CXHSCROLL, 17, true},
    {SM_CXFRAME, 4, true},        {SM_CYFRAME, 4, true},        {SM_CXDOUBLECLK, 4, true},
    {SM_CYDOUBLECLK, 4, true},    {SM_CXEDGE, 2, true},         {SM_CYEDGE, 2, true},
    {SM_CXSMICON, 16, true},      {SM_CYSMICON, 16, true},      {SM_CXMENUCHECK, 15, true},
    {SM_CYMENUCHECK, 15, true},   {SM_CMONITORS, 1, false},
};

// Both the getter and the setter check against this count, so the valid indexes are 0 to 30.
constexpr int kColourCount = 31;
// The lock guards the table once it is built. The constructor fills it without locking, since no
// other thread can reach the object before SchemeColours has finished making it.
struct Colours {
  std::mutex lock;
  COLORREF table[kColourCount];
  // The position in the list is the COLOR_ index itself, so an entry must not be moved:
  // COLOR_HIGHLIGHT is 13 and finds RGB(0, 120, 215), the fourteenth entry.
  Colours() {
    // The default scheme of current Windows versions.
    const COLORREF defaults[kColourCount] = {
        RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
        RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
        RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255),
        RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
        RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
        RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(0, 120, 215),
        RGB(240, 240, 240)};
    std::copy(std::begin(defaults), std::end(defaults), table);
  }
};

Colours& SchemeColours() {
  static Colours colours;
  return colours;
}

// The offset of a window's client origin on the screen.
POINT ScreenOrigin(HWND window) {
  POINT origin{0, 0};
  // A child's rectangle is relative to its parent and a top-level one's to the screen, so the
  // offsets are added up to the first window that is not a child. A child at (10,20) in a
  // top-level window at (100,50) gives (110,70). An unknown handle gives (0,0).
  for (auto w = usr_Get(window); w; w = (w->style & WS_CHILD) && w->parent ? usr_Get(w->parent) : nullptr) {
    origin.x += w->rect.left;
    origin.y += w->rect.top;
    if (!(w->style & WS_CHILD) || w->parent == nullptr) break;
  }
  return origin;
}

// Answers the earlier visibility, which ShowWindow passes on. A window already in the wanted state
// gets no message and no repaint.
bool SetVisible(HWND window, bool visible) {
  auto w = usr_Get(window);
  if (!w) return false;
  const bool was = (w->style & WS_VISIBLE) != 0;
  if (was == visible) return was;
  w->style = visible ? (w->style | WS_VISIBLE) : (w->style & ~WS_VISIBLE);
  // The reference is dropped before the window's procedure runs, because a handler may change or
  // destroy the window; what follows looks the handle up again.
  w.reset();
  usr_Call(window, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
  if (visible) {
    InvalidateRect(window, nullptr, TRUE);
  } else if (auto h = usr_Get(window); h && (h->style & WS_CHILD) && h->parent != nullptr) {
    // The parent repaints where the child was.
    const HWND parent = h->parent;
    // A child's rectangle is already in its parent's client coordinates, so it can be invalidated
    // there unchanged. It is copied before the reference goes.
    const RECT area = h->rect;
    h.reset();
    InvalidateRect(parent, &area, TRUE);
  }
  // Keyboard input must not stay with a window that was just hidden, nor with one inside it.
  if (!visible && GetFocus() != nullptr && (GetFocus() == window || IsChild(window, GetFocus()))) SetFocus(nullptr);
  return was;
}

// Takes a screen point and goes down only through visible windows that contain it, so a part of a
// child outside its parent is never hit. Disabled windows are found too.
HWND DeepestAt(HWND window, POINT screen) {
  auto w = usr_Get(window);
  if (!w || !(w->style & WS_VISIBLE)) return nullptr;
  RECT r;
  GetWindowRect(window, &r);
  if (!PtInRect(&r, screen)) return nullptr;
  // Copied so that the recursion does not hold this window's reference while it looks at the
  // children.
  const std::vector<HWND> children = w->children;
  w.reset();
  // The last child made is on top.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (HWND hit = DeepestAt(*it, screen)) return hit;
  }
  return window;
}

}  // namespace

WINBASEAPI BOOL GetWindowRect(HWND window, LPRECT rect) {
  if (window == usr_Desktop() && rect != nullptr) return GetClientRect(window, rect);
  auto w = usr_Get(window);
  if (!w || rect == nullptr) return FALSE;
  POINT origin{0, 0};
  // The parent's origin is used, not the window's own, because the rectangle already holds the
  // window's offset in its parent. With a parent at (100,50), (10,20)-(60,40) becomes
  // (110,70)-(160,90).
  if ((w->style & WS_CHILD) && w->parent != nullptr) origin = ScreenOrigin(w->parent);
  *rect = w->rect;
  OffsetRect(rect, origin.x, origin.y);
  return TRUE;
}

// The client area is as large as the whole window: no border or caption is taken off. ScreenOrigin
// relies on this when it uses the window's corner as its client origin.
WINBASEAPI BOOL GetClientRect(HWND window, LPRECT rect) {
  if (window == usr_Desktop() && rect != nullptr) {
    *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  auto w = usr_Get(window);
  if (!w || rect == nullptr) return FALSE;
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

WINBASEAPI BOOL ClientToScreen(HWND window, POINT* point) {
  if (!usr_Get(window) || point == nullptr) return FALSE;
  const POINT origin = ScreenOrigin(window);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

WINBASEAPI BOOL ScreenToClient(HWND window, POINT* point) {
  if (!usr_Get(window) || point == nullptr) return FALSE;
  const POINT origin = ScreenOrigin(window);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

// A null handle stands for the screen. From a window at (110,70) to one at (100,50), each point
// moves by (10,20). Null points still give the offset as the result.
WINBASEAPI int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  if ((from != nullptr && !usr_Get(from)) || (to != nullptr && !usr_Get(to))) return 0;
  const POINT a = from != nullptr ? ScreenOrigin(from) : POINT{0, 0};
  const POINT b = to != nullptr ? ScreenOrigin(to) : POINT{0, 0};
  const LONG dx = a.x - b.x;
  const LONG dy = a.y - b.y;
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // A result of 0 means either a failure or two windows with the same origin; clearing the last
  // error marks the second case.
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

WINBASEAPI BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
  auto w = usr_Get(window);
  if (!w) return FALSE;
  RECT r = w->rect;
  // Moving shifts all four edges and so keeps the size; the new size is then measured from the
  // moved corner. (10,10)-(50,30) moved to (100,20) at 60 by 40 passes through (100,20)-(140,40)
  // and ends as (100,20)-(160,60).
  if (!(flags & SWP_NOMOVE)) OffsetRect(&r, x - r.left, y - r.top);
  if (!(flags & SWP_NOSIZE)) {
    // A negative size is taken as 0, so the right edge never lies left of the left one.
    r.right = r.left + std::max(width, 0);
    r.bottom = r.top + std::max(height, 0);
  }
  // Compared before the new rectangle is stored, as afterwards there would be no difference to
  // see.
  const bool moved = r.left != w->rect.left || r.top != w->rect.top;
  const bool sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
                     (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
  w->rect = r;
  w.reset();
  // The rectangle is stored first, so handlers that ask for the geometry get the new one. A call
  // that changes nothing sends none of these messages.
  if (moved || sized) {
    WINDOWPOS pos{window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags};
    usr_Call(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  }
  if (moved) usr_Call(window, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
  if (sized) usr_Call(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right - r.left, r.bottom - r.top));
  if (flags & SWP_SHOWWINDOW) SetVisible(window, true);
  // With both flags set, the window is shown and then hidden again.
  if (flags & SWP_HIDEWINDOW) SetVisible(window, false);
  if ((moved || sized) && !(flags & SWP_NOREDRAW)) InvalidateRect(window, nullptr, TRUE);
  return TRUE;
}

WINBASEAPI BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

WINBASEAPI BOOL ShowWindow(HWND window, int command) {
  if (!usr_Get(window)) return FALSE;
  return SetVisible(window, command != SW_HIDE) ? TRUE : FALSE;
}

// Every window up to the top-level one must have the visible style; one hidden ancestor is enough
// for FALSE.
WINBASEAPI BOOL IsWindowVisible(HWND window) {
  for (auto w = usr_Get(window); w; w = usr_Get(w->parent)) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!(w->style & WS_CHILD) || w->parent == nullptr) return TRUE;
  }
  return FALSE;
}

// Answers whether the window was disabled before the call, not whether the call succeeded. An
// unchanged state sends no WM_ENABLE.
WINBASEAPI BOOL EnableWindow(HWND window, BOOL enable) {
  auto w = usr_Get(window);
  if (!w) return FALSE;
  const bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (wasDisabled == !enable) return wasDisabled;
  w->style = enable ? (w->style & ~WS_DISABLED) : (w->style | WS_DISABLED);
  w.reset();
  if (!enable) {
    const HWND focus = GetFocus();
    // The focus leaves the disabled window and its children before WM_ENABLE is sent.
    if (focus != nullptr && (focus == window || IsChild(window, focus))) SetFocus(nullptr);
  }
  usr_Call(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

WINBASEAPI BOOL IsWindowEnabled(HWND window) {
  auto w = usr_Get(window);
  return w && !(w->style & WS_DISABLED);
}

// The point is in the parent's client coordinates, as the children's rectangles are. Only direct,
// visible children count; a point on none of them answers the parent, one outside the client area
// null.
WINBASEAPI HWND ChildWindowFromPoint(HWND parent, POINT point) {
  auto w = usr_Get(parent);
  if (!w) return nullptr;
  RECT client{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  if (!PtInRect(&client, point)) return nullptr;
  for (HWND child : w->children) {
    auto c = usr_Get(child);
    if (c && (c->style & WS_VISIBLE) && PtInRect(&c->rect, point)) return child;
  }
  return parent;
}

WINBASEAPI HWND WindowFromPoint(POINT point) {
  const std::vector<HWND> top = usr_Queue().windows;
  for (auto it = top.rbegin(); it != top.rend(); ++it) {
    if (HWND hit = DeepestAt(*it, point)) return hit;
  }
  return nullptr;
}

// The right and bottom edges are outside: a rectangle from 0 to 10 holds 9 but not 10, so
// neighbours never share a point and an empty rectangle holds none.
WINBASEAPI BOOL PtInRect(const RECT* rect, POINT point) {
  return rect != nullptr && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
         point.y < rect->bottom;
}

WINBASEAPI BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (rect == nullptr) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

WINBASEAPI BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

WINBASEAPI BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

WINBASEAPI BOOL IsRectEmpty(const RECT* rect) {
  return rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top;
}

WINBASEAPI BOOL EqualRect(const RECT* a, const RECT* b) {
  return a != nullptr && b != nullptr && a->left == b->left && a->top == b->top && a->right == b->right &&
         a->bottom == b->bottom;
}

WINBASEAPI BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return FALSE;
  // Worked out in a local first, so the result may overwrite either input, as callers do.
  // Rectangles that only touch, such as 0 to 10 and 10 to 20, give an empty result and FALSE.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *out = RECT{};
    return FALSE;
  }
  *out = r;
  return TRUE;
}

WINBASEAPI BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return FALSE;
  // An empty rectangle is left out of the union; otherwise a zeroed one would stretch the result
  // to the origin.
  if (IsRectEmpty(a)) {
    *out = IsRectEmpty(b) ? RECT{} : *b;
  } else if (IsRectEmpty(b)) {
    *out = *a;
  } else {
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(out);
}

WINBASEAPI int GetSystemMetricsForDpi(int index, UINT dpi) {
  for (const Metric& m : kMetrics) {
    // MulDiv rounds to the nearest: 17 at 144 DPI is 25.5 and gives 26.
    if (m.index == index) return m.scaled ? MulDiv(m.value, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI) : m.value;
  }
  return 0;
}

WINBASEAPI int GetSystemMetrics(int index) { return GetSystemMetricsForDpi(index, g_dpi.load()); }

WINBASEAPI DWORD GetSysColor(int index) {
  if (index < 0 || index >= kColourCount) return 0;
  Colours& c = SchemeColours();
  std::lock_guard guard(c.lock);
  return c.table[index];
}

WINBASEAPI void plat_SetSysColor(int index, COLORREF colour) {
  if (index < 0 || index >= kColourCount) return;
  Colours& c = SchemeColours();
  std::lock_guard guard(c.lock);
  c.table[index] = colour;
}

WINBASEAPI UINT GetDpiForSystem() { return g_dpi.load(); }

WINBASEAPI UINT GetDpiForWindow(HWND window) {
  if (!usr_Get(window)) return 0;
  return g_dpi.load();
}

// Zero goes back to the default, so the stored DPI is never 0. Windows are not told; later metric
// calls simply use the new value.
WINBASEAPI void plat_SetDpi(UINT dpi) { g_dpi.store(dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi); }
