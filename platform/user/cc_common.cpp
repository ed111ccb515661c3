// The common-control family's shared parts: control state, notifications, the painting kit, registration of
// the classes and InitCommonControlsEx.
#include <algorithm>
#include <mutex>

#include "cc_internal.h"
#include "win/error.h"
#include "win/gdi.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"
#include "win/resource.h"

namespace {

// Gives the common controls what they share: state bound to a window, messages to the parent, text
// helpers, painting and class registration. A control hands its state to cc_Attach, finds it again
// with cc_Find, and sends messages it leaves to the defaults to cc_DefaultProc, which frees the
// state when the window goes. Painting runs through cc_Paint, which prepares the DC and calls back
// a draw function that can use the fill, edge, arrow and text helpers. This property name is the
// link between window and state, so attaching, finding and freeing must all use it.
constexpr LPCWSTR kStateProp = u"PlatControlState";

}  // namespace

// Class procedures of the other cc_*.cpp files.
LRESULT cc_ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT cc_TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT cc_UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT cc_TabProc(HWND, UINT, WPARAM, LPARAM);
LRESULT cc_TooltipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT cc_ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT cc_TreeViewProc(HWND, UINT, WPARAM, LPARAM);

// The flag makes repeated calls harmless; a second caller on another thread waits until the first
// has registered all the classes.
void cc_RegisterClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    usr_RegisterBuiltinClass(WC_SCROLLBARW, cc_ScrollBarProc, 0);
    usr_RegisterBuiltinClass(TRACKBAR_CLASSW, cc_TrackbarProc, 0);
    usr_RegisterBuiltinClass(UPDOWN_CLASSW, cc_UpDownProc, 0);
    usr_RegisterBuiltinClass(WC_TABCONTROLW, cc_TabProc, 0);
    usr_RegisterBuiltinClass(TOOLTIPS_CLASSW, cc_TooltipProc, 0);
    usr_RegisterBuiltinClass(WC_LISTVIEWW, cc_ListViewProc, 0);
    usr_RegisterBuiltinClass(WC_TREEVIEWW, cc_TreeViewProc, 0);
  });
}

// Only the structure's size is checked. The class flags in it are not looked at: the whole
// built-in set is registered whatever was asked for.
WINBASEAPI BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  usr_EnsureBuiltins();
  return TRUE;
}

WINBASEAPI void InitCommonControls() { usr_EnsureBuiltins(); }

// ---- State ------------------------------------------------------------------------------------------------------

ControlState* cc_Find(HWND window) { return static_cast<ControlState*>(GetPropW(window, kStateProp)); }

// The window property holds a bare pointer and becomes the owner on success. If the window already
// has a state, that one is returned and the new one is destroyed, so callers must go on with the
// returned pointer, not one kept from before the call.
ControlState* cc_Attach(HWND window, std::unique_ptr<ControlState> state) {
  if (ControlState* found = cc_Find(window)) return found;
  // On failure the unique_ptr still owns the state and frees it; release() comes only after the
  // property is set.
  if (!SetPropW(window, kStateProp, state.get())) return nullptr;
  return state.release();
}

LRESULT cc_DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Each control paints its whole client area itself.
  if (message == WM_ERASEBKGND) return 1;
  // The property is removed before the state is deleted, so a later cc_Find gets null instead of a
  // dangling pointer. A control must not use its state after passing this message on. Without a
  // state this deletes null, which does nothing.
  if (message == WM_NCDESTROY) delete static_cast<ControlState*>(RemovePropW(window, kStateProp));
  return DefWindowProcW(window, message, wParam, lParam);
}

// ---- Notifications ------------------------------------------------------------------------------------------

LRESULT cc_Notify(HWND control, UINT code, NMHDR* header) {
  // The header may be the first member of a larger notification structure, whose address the
  // parent then receives. SendMessageW returns only after the parent has handled it, so the
  // structure can live on the caller's stack and carry answers back. The parent may run any code
  // meanwhile, even destroy the control.
  HWND parent = GetParent(control);
  header->hwndFrom = control;
  header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  header->code = code;
  if (parent == nullptr) return 0;
  return SendMessageW(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

// A message other than WM_SETFOCUS is reported as a lost focus. The parent's answer is dropped.
LRESULT cc_FocusNotice(HWND control, UINT message) {
  NMHDR note{};
  cc_Notify(control, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &note);
  return 0;
}

void cc_Scroll(HWND control, bool vertical, WORD code, int position) {
  HWND parent = GetParent(control);
  if (parent == nullptr) return;
  // The position travels in the high word, so only its low 16 bits arrive: 70000 reaches the
  // parent as 4464.
  SendMessageW(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(position)),
               reinterpret_cast<LPARAM>(control));
}

std::u16string cc_TextOf(HINSTANCE instance, LPCWSTR text) {
  // The callback marker is not a real address and must be caught before the copy at the end would
  // read from it.
  if (text == nullptr || text == LPSTR_TEXTCALLBACKW) return {};
  if (IS_INTRESOURCE(text)) {
    WCHAR buffer[512] = {};
    const int n = LoadStringW(instance, static_cast<UINT>(reinterpret_cast<UINT_PTR>(text)), buffer, 512);
    // A string that cannot be loaded gives empty text. A loaded one is limited to 511 characters
    // by the buffer.
    return std::u16string(buffer, static_cast<std::size_t>(std::max(n, 0)));
  }
  return text;
}

void cc_CopyOut(const std::u16string& text, LPWSTR buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return;
  // Capacity includes the terminator: "Hello" into 4 units becomes "Hel" and a zero.
  const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity - 1));
  std::copy_n(text.begin(), n, buffer);
  buffer[n] = 0;
}

// ---- Painting -----------------------------------------------------------------------------------------------

#if MIREL_PLATFORM_NO_ENGINE
void cc_Paint(HWND window, void (*)(const PaintKit&, void*), void*) { ValidateRect(window, nullptr); }
// Without a drawing engine there is no font to measure with, so each UTF-16 unit counts as 6
// pixels. The engine version falls back to the same estimate.
int cc_TextWidth(HWND, const std::u16string& text) { return static_cast<int>(text.size()) * 6; }
#else
namespace {

// The font of controls that were given none: the dialog font's size on the layer's default face.
HFONT DefaultFont() {
  // Created on first use and then shared by every control without a font, so a caller may select
  // it but must not delete it.
  static HFONT font = [] {
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = 400;
    return CreateFontIndirectW(&lf);
  }();
  return font;
}

}  // namespace

// The context pointer is passed to the draw function untouched. That function gets the whole
// client rectangle, while the DC from BeginPaint clips to the part that needs painting.
void cc_Paint(HWND window, void (*draw)(const PaintKit& kit, void* context), void* context) {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(window, &paint);
  if (dc == nullptr) return;
  PaintKit kit{window, dc, {}};
  GetClientRect(window, &kit.client);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  const HGDIOBJ keptFont = SelectObject(dc, font != nullptr ? font : DefaultFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  draw(kit, context);
  // The font goes back before EndPaint gives up the DC, so no control's font stays selected in it.
  if (keptFont != nullptr) SelectObject(dc, keptFont);
  EndPaint(window, &paint);
}

int cc_TextWidth(HWND window, const std::u16string& text) {
  const int estimate = static_cast<int>(text.size()) * 6;
  const HDC dc = GetDC(window);
  if (dc == nullptr) return estimate;
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  // Uses the same font choice as cc_Paint; otherwise the measured width would not match the drawn
  // text.
  const HGDIOBJ keptFont = SelectObject(dc, font != nullptr ? font : DefaultFont());
  SIZE size{};
  const bool measured = GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size) != FALSE;
  if (keptFont != nullptr) SelectObject(dc, keptFont);
  ReleaseDC(window, dc);
  return measured ? static_cast<int>(size.cx) : estimate;
}

// The right and bottom edges are exclusive, as FillRect takes them. The one-pixel strips in
// cc_Edge depend on this.
void cc_Fill(HDC dc, const RECT& rect, COLORREF colour) {
  const HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void cc_FillSys(HDC dc, const RECT& rect, int colourIndex) { cc_Fill(dc, rect, GetSysColor(colourIndex)); }

void cc_Frame(HDC dc, const RECT& rect, COLORREF colour) {
  const HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &rect, brush);
  DeleteObject(brush);
}

void cc_Edge(HDC dc, const RECT& rect, bool raised) {
  // Below two pixels the light and dark lines would fall on each other.
  if (rect.right - rect.left < 2 || rect.bottom - rect.top < 2) return;
  const COLORREF light = GetSysColor(COLOR_3DHIGHLIGHT);
  const COLORREF dark = GetSysColor(COLOR_3DSHADOW);
  const COLORREF topLeft = raised ? light : dark;
  const COLORREF bottomRight = raised ? dark : light;
  cc_Fill(dc, RECT{rect.left, rect.top, rect.right, rect.top + 1}, topLeft);
  cc_Fill(dc, RECT{rect.left, rect.top, rect.left + 1, rect.bottom}, topLeft);
  // Drawn after the top and left lines, so the bottom-left and top-right corner pixels take this
  // second colour.
  cc_Fill(dc, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, bottomRight);
  cc_Fill(dc, RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, bottomRight);
}

void cc_Arrow(HDC dc, const RECT& rect, int direction, COLORREF colour) {
  const int cx = (rect.left + rect.right) / 2;
  const int cy = (rect.top + rect.bottom) / 2;
  // A quarter of the shorter side, at least 1. In a 16 by 16 rectangle at the origin size is 4 and
  // the centre (8, 8), so the upward arrow has its base from (4, 10) to (12, 10) and its tip at
  // (8, 5).
  const int size = std::max(1, std::min(rect.right - rect.left, rect.bottom - rect.top) / 4);
  POINT p[3];
  // 0 points up, 1 down, 2 left, and other values right.
  switch (direction) {
    case 0: p[0] = {cx - size, cy + size / 2}; p[1] = {cx + size, cy + size / 2}; p[2] = {cx, cy - size / 2 - 1}; break;
    case 1: p[0] = {cx - size, cy - size / 2}; p[1] = {cx + size, cy - size / 2}; p[2] = {cx, cy + size / 2 + 1}; break;
    case 2: p[0] = {cx + size / 2, cy - size}; p[1] = {cx + size / 2, cy + size}; p[2] = {cx - size / 2 - 1, cy}; break;
    default: p[0] = {cx - size / 2, cy - size}; p[1] = {cx - size / 2, cy + size}; p[2] = {cx + size / 2 + 1, cy}; break;
  }
  const HBRUSH brush = CreateSolidBrush(colour);
  const HPEN pen = CreatePen(PS_SOLID, 1, colour);
  const HGDIOBJ keptBrush = SelectObject(dc, brush);
  const HGDIOBJ keptPen = SelectObject(dc, pen);
  Polygon(dc, p, 3);
  // The old objects must be selected again first, because a brush or pen still selected in a DC
  // must not be deleted.
  SelectObject(dc, keptBrush);
  SelectObject(dc, keptPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void cc_Text(HDC dc, const std::u16string& text, RECT rect, UINT format, COLORREF colour) {
  if (text.empty()) return;
  const COLORREF kept = SetTextColor(dc, colour);
  // DT_NOPREFIX shows '&' as itself rather than underlining the next letter. The rectangle is a
  // copy, so changes DrawTextW makes to it do not reach the caller.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format | DT_NOPREFIX);
  SetTextColor(dc, kept);
}
#endif
