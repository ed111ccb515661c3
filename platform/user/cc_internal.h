// Shared parts of the common-control classes (cc_*.cpp): the state record each control keeps beside its
// window, notifications to the parent, and the small painting kit their pictures are drawn with.
#pragma once

#include <memory>
#include <string>

#include "user_internal.h"
#include "win/commctrl.h"
#include "win/gdi.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"

// Registers the common-control classes and the scroll bar with the built-in classes (once a process).
void cc_RegisterClasses();

// ---- State ----------------------------------------------------------------------------------------------------

// The state of one control, owned by its window (a property freed at WM_NCDESTROY by cc_DefaultProc).
struct ControlState {
  virtual ~ControlState() = default;
};

// The control's state of type T, made on first use; null for a window that is gone.
template <typename T>
T* cc_State(HWND window);
// Attaches `state` unless one is there; the state kept.
ControlState* cc_Attach(HWND window, std::unique_ptr<ControlState> state);
ControlState* cc_Find(HWND window);

template <typename T>
T* cc_State(HWND window) {
  if (ControlState* found = cc_Find(window)) return dynamic_cast<T*>(found);
  if (!IsWindow(window)) return nullptr;
  return dynamic_cast<T*>(cc_Attach(window, std::make_unique<T>()));
}

// What every control does with the messages it leaves: no background erase (the picture covers the client
// area), frees its state at WM_NCDESTROY, then DefWindowProcW.
LRESULT cc_DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Notifications --------------------------------------------------------------------------------------------

// Fills hwndFrom, idFrom and code, and sends WM_NOTIFY to the control's parent (or owner); the answer, 0 with
// no parent.
LRESULT cc_Notify(HWND control, UINT code, NMHDR* header);
// NM_SETFOCUS or NM_KILLFOCUS for WM_SETFOCUS / WM_KILLFOCUS; 0.
LRESULT cc_FocusNotice(HWND control, UINT message);
// WM_HSCROLL or WM_VSCROLL to the parent: the code in the low word, the position in the high one, the control.
void cc_Scroll(HWND control, bool vertical, WORD code, int position);

// The text a control shows for a string given as a pointer or a resource id of `instance`.
std::u16string cc_TextOf(HINSTANCE instance, LPCWSTR text);
// Copies text into a caller's buffer of `capacity` characters, cut and terminated; nothing for a null buffer.
void cc_CopyOut(const std::u16string& text, LPWSTR buffer, int capacity);

inline int cc_X(LPARAM lParam) { return static_cast<short>(LOWORD(static_cast<DWORD>(lParam))); }
inline int cc_Y(LPARAM lParam) { return static_cast<short>(HIWORD(static_cast<DWORD>(lParam))); }

// ---- Painting -------------------------------------------------------------------------------------------------
// Without the drawing engine (the 32-bit build) a control has no picture: cc_Paint validates and returns.

struct PaintKit {
  HWND window;
  HDC dc;
  RECT client;
};
// Runs `draw` between BeginPaint and EndPaint with the control's font selected, transparent text in the
// window-text colour. `draw` is a plain function so that the 32-bit build never calls the engine.
void cc_Paint(HWND window, void (*draw)(const PaintKit& kit, void* context), void* context);
// The width in pixels of a line of text in the control's font (the layer's default when it has none), as it is
// drawn; without the drawing engine an estimate of six pixels a character.
int cc_TextWidth(HWND window, const std::u16string& text);
#if !MIREL_PLATFORM_NO_ENGINE
void cc_Fill(HDC dc, const RECT& rect, COLORREF colour);
void cc_FillSys(HDC dc, const RECT& rect, int colourIndex);
// A one-pixel frame, and a raised (or sunken) edge of light and shadow.
void cc_Frame(HDC dc, const RECT& rect, COLORREF colour);
void cc_Edge(HDC dc, const RECT& rect, bool raised);
// A filled triangle pointing up, down, left or right (0-3) centred in the rectangle.
void cc_Arrow(HDC dc, const RECT& rect, int direction, COLORREF colour);
void cc_Text(HDC dc, const std::u16string& text, RECT rect, UINT format, COLORREF colour);
#endif
