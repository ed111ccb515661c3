// Shared parts of the standard controls: the state each control window keeps, notifications to the parent, the
// control's font and text measures, and the painting helpers that draw on the window DC.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "user_internal.h"

// Drawing exists only with the drawing engine (the 32-bit build has none: controls keep their state, send their
// notifications and owner-draw requests, and draw nothing themselves).
#define CTL_DRAWING (!MIREL_PLATFORM_NO_ENGINE)

// The state of one control window, found by its handle while the window lives.
struct CtlState {
  virtual ~CtlState() = default;
};
void ctl_Attach(HWND control, std::shared_ptr<CtlState> state);
std::shared_ptr<CtlState> ctl_Find(HWND control);
void ctl_Detach(HWND control);
template <typename T>
std::shared_ptr<T> ctl_Get(HWND control) {
  return std::dynamic_pointer_cast<T>(ctl_Find(control));
}

DWORD ctl_Style(HWND control);
// Keeps the window record's text equal to what the control shows (for readers of the record).
void ctl_KeepText(HWND control, std::u16string_view text);
// WM_COMMAND (id, code) to the parent; nothing for a window without one.
void ctl_Notify(HWND control, WORD code);

// The control's font (WM_GETFONT), or the layer's default control font when none was set.
HFONT ctl_Font(HWND control);
// Height of a line of the control's font in pixels (16 without the drawing engine).
int ctl_LineHeight(HWND control);
// Text widths in the control's font (characters are 7 pixels wide without the drawing engine): the width of a
// text, and how many characters from its start fit in `width` pixels.
int ctl_TextWidth(HWND control, std::u16string_view text);
std::size_t ctl_Fit(HWND control, std::u16string_view text, int width);

// The tab stops a list box with LBS_USETABSTOPS draws its entries' columns at, in pixels; none for other lists.
std::vector<int> ctl_ListTabStops(HWND list);

// WM_DRAWITEM to the parent with a DRAWITEMSTRUCT; the parent's answer.
LRESULT ctl_DrawItem(HWND control, UINT type, UINT item, UINT action, UINT state, HDC dc, const RECT& rect,
                     ULONG_PTR data);
// WM_MEASUREITEM to the parent; the height it set (the proposed height when it set none).
UINT ctl_MeasureItem(HWND control, UINT type, UINT item, UINT height, ULONG_PTR data);

// One paint of a control: BeginPaint (or the DC a caller passed in wParam), the control's font selected, the
// background brush and colours from the parent's WM_CTLCOLOR* answer or the system colours.
class CtlPaint {
 public:
  CtlPaint(HWND control, WPARAM dcParam, UINT colourMessage, int defaultBackground);
  ~CtlPaint();
  CtlPaint(const CtlPaint&) = delete;
  CtlPaint& operator=(const CtlPaint&) = delete;
  HDC dc = nullptr;
  RECT client{};
  HBRUSH background = nullptr;
  bool enabled = true;
  bool focused = false;

 private:
  HWND control_;
  bool began_ = false;
  int saved_ = 0;
  PAINTSTRUCT paint_{};
};

// The client area inside the border a control draws itself (the layer's windows have no frame): two pixels for
// WS_EX_CLIENTEDGE, one for WS_BORDER.
RECT ctl_InsideBorder(HWND control);

// A vertical scroll bar a control draws inside its own client area (the layer's windows have no non-client
// area), over `count` rows of which `page` show from row `top`. From the top: the up arrow (as tall as the bar is
// wide, or half the bar when that is shorter), the channel above the thumb, the thumb, the channel below it and
// the down arrow.
struct CtlBarParts {
  int arrow;
  int thumbTop;
  int thumbBottom;
};
CtlBarParts ctl_BarParts(const RECT& bar, int count, int page, int top);
// What a click at height `y` asks for: SB_LINEUP / SB_LINEDOWN on the arrows, SB_PAGEUP / SB_PAGEDOWN on the
// channel, SB_THUMBTRACK on the thumb.
WORD ctl_BarHit(const RECT& bar, int count, int page, int top, int y);
// The top row for the thumb's top dragged to `thumbTop`.
int ctl_BarThumbRow(const RECT& bar, int count, int page, int thumbTop);

#if CTL_DRAWING
// The channel, the two arrows raised, and the thumb while there is more than a page to scroll.
void ctl_PaintBar(HDC dc, const RECT& bar, int count, int page, int top, bool enabled);
void ctl_Fill(HDC dc, const RECT& rect, int colourIndex);
// A 3-D edge two pixels wide: raised (light top-left) or sunken (dark top-left).
void ctl_Edge(HDC dc, const RECT& rect, bool sunken);
void ctl_Frame(HDC dc, const RECT& rect, int colourIndex);
// A dotted frame of the focus.
void ctl_FocusFrame(HDC dc, const RECT& rect);
// A drop-down combo box's button, in the combo's client coordinates (empty for a simple combo or another
// control), and the button as the combo draws it: face, edge (sunken while pushed) and arrow.
RECT ctl_ComboButtonRect(HWND combo);
void ctl_DrawComboButton(HDC dc, const RECT& button, bool pushed, bool enabled);
// DrawTextW in a system colour (or the DC's text colour with colourIndex -1), transparent background.
void ctl_Text(HDC dc, std::u16string_view text, RECT rect, UINT format, int colourIndex);
// The pixel size of a bitmap (IMAGE_BITMAP) or icon (IMAGE_ICON, IMAGE_CURSOR); {0, 0} when unknown.
SIZE ctl_ImageSize(UINT type, HANDLE image);
// Draws the picture centred in the rectangle.
void ctl_DrawImage(HDC dc, UINT type, HANDLE image, const RECT& rect);
// Draws text with tab stops at the given pixel offsets from the left of the rectangle (every 8 average
// characters past the last stop).
void ctl_TabbedText(HDC dc, HWND control, std::u16string_view text, const RECT& rect, const std::vector<int>& stops);
// A picture of 32-bit pixels in width by height, selected into a memory DC like `like` for drawing on; Words()
// copies its pixels out, rows top-down or (topDown false) bottom-up. Dc() is null where it could not be made.
class CtlCanvas {
 public:
  CtlCanvas(HDC like, LONG width, LONG height, bool topDown);
  ~CtlCanvas();
  CtlCanvas(const CtlCanvas&) = delete;
  CtlCanvas& operator=(const CtlCanvas&) = delete;
  [[nodiscard]] HDC Dc() const { return kept_ != nullptr ? memory_ : nullptr; }
  [[nodiscard]] std::vector<DWORD> Words() const;

 private:
  HDC memory_ = nullptr;
  HBITMAP section_ = nullptr;
  HGDIOBJ kept_ = nullptr;
  void* bits_ = nullptr;
  size_t count_ = 0;
};
#endif
