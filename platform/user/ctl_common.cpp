// Shared parts of the standard controls: state by window, notifications, fonts and measures, system-colour
// brushes and the small drawing helpers every control paints with.
#include "ctl_common.h"

#include "cc_internal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "win/arithmetic.h"
#include "win/gdi.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"
#include "win/error.h"
#include "win/resource.h"

namespace {

// Pixel measures used when there is no DC to measure with or drawing is compiled out: a line is 16
// high and text takes 7 for each UTF-16 unit.
constexpr int kFallbackLineHeight = 16;
constexpr int kFallbackCharWidth = 7;
constexpr int kColourCount = 31;
constexpr int kPointsPerInch = 72;
constexpr int kTabColumns = 8;

// The mutex guards the map only, not what is in the states. Shared ownership lets a control that
// is still handling a message keep its state after ctl_Detach has removed the entry.
struct StateTable {
  std::mutex lock;
  std::map<HWND, std::shared_ptr<CtlState>> states;
};

// Built on first use, so the order in which other static objects are initialized does not matter.
StateTable& States() {
  static StateTable table;
  return table;
}

#if CTL_DRAWING
// A memory DC with the control's font selected, for measuring.
class MeasureDc {
 public:
  // ctl_Font sends WM_GETFONT, so building one of these runs the control's window procedure.
  explicit MeasureDc(HWND control) : dc_(CreateCompatibleDC(nullptr)) {
    if (dc_ != nullptr) kept_ = SelectObject(dc_, ctl_Font(control));
  }
  // The earlier font goes back before the DC is deleted, so the control's font is not left
  // selected in it. The font itself is not deleted here: it belongs to the control or to the font
  // cache.
  ~MeasureDc() {
    if (dc_ == nullptr) return;
    SelectObject(dc_, kept_);
    DeleteDC(dc_);
  }
  MeasureDc(const MeasureDc&) = delete;
  MeasureDc& operator=(const MeasureDc&) = delete;
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ kept_ = nullptr;
};

int Width(HDC dc, std::u16string_view text) {
  if (text.empty()) return 0;
  SIZE size{};
  if (!GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size)) {
    return static_cast<int>(text.size()) * kFallbackCharWidth;
  }
  return size.cx;
}
#endif

}  // namespace

// An entry already present for this handle is replaced.
void ctl_Attach(HWND control, std::shared_ptr<CtlState> state) {
  StateTable& t = States();
  std::lock_guard guard(t.lock);
  t.states[control] = std::move(state);
}

// Returns null for a window without a state. The pointer returned shares ownership, so it stays
// usable if the window is destroyed during the caller's work.
std::shared_ptr<CtlState> ctl_Find(HWND control) {
  StateTable& t = States();
  std::lock_guard guard(t.lock);
  const auto it = t.states.find(control);
  return it != t.states.end() ? it->second : nullptr;
}

void ctl_Detach(HWND control) {
  // Declared before the guard because locals are destroyed in reverse order: the mutex is unlocked
  // first, and a state's destructor may then use the table without deadlocking.
  std::shared_ptr<CtlState> dropped;  // released outside the lock
  StateTable& t = States();
  std::lock_guard guard(t.lock);
  const auto it = t.states.find(control);
  if (it == t.states.end()) return;
  dropped = std::move(it->second);
  t.states.erase(it);
}

DWORD ctl_Style(HWND control) { return static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE)); }

// Writes the window's stored text directly instead of sending WM_SETTEXT, so the control's own
// procedure is not entered again.
void ctl_KeepText(HWND control, std::u16string_view text) {
  if (auto w = usr_Get(control); w && w->text != text) w->text.assign(text);
}

void ctl_Notify(HWND control, WORD code) {
  HWND parent = GetParent(control);
  // GetParent returns the owner for a popup window, so the WS_CHILD test keeps an owner from being
  // notified as if it were a parent.
  if (parent == nullptr || !(ctl_Style(control) & WS_CHILD)) return;
  // The send is synchronous: when it returns, the parent's handler has run and may have changed or
  // even destroyed the control.
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

// Fonts are cached by face and pixel height and stay in the cache, so callers share the handle and
// must not delete it.
HFONT usr_DialogFont(LPCWSTR face, WORD points) {
#if CTL_DRAWING
  static std::mutex lock;
  static std::map<std::pair<std::u16string, int>, HFONT> fonts;
  // MulDiv rounds to nearest: 8 points at 96 DPI is 768 / 72 = 10.67, giving 11 pixels.
  const int pixels = MulDiv(points, static_cast<int>(GetDpiForSystem()), kPointsPerInch);
  std::u16string name = face != nullptr ? std::u16string(face) : std::u16string();
  // Leaves one unit for the terminator, which the zeroed LOGFONTW supplies after the copy below.
  if (name.size() >= LF_FACESIZE) name.resize(LF_FACESIZE - 1);
  std::lock_guard guard(lock);
  // The upper-cased name makes spellings that differ only in case share one font.
  auto key = std::make_pair(usr_Upper(name), pixels);
  if (auto it = fonts.find(key); it != fonts.end()) return it->second;
  LOGFONTW lf{};
  // A negative height asks for the character height; a positive one would mean the cell height,
  // which includes internal leading.
  lf.lfHeight = -pixels;
  lf.lfWeight = 400;
  std::memcpy(lf.lfFaceName, name.data(), name.size() * sizeof(WCHAR));
  HFONT font = CreateFontIndirectW(&lf);
  // A failed creation is not stored, so the next call tries again.
  if (font != nullptr) fonts.emplace(std::move(key), font);
  return font;
#else
  (void)face;
  (void)points;
  return nullptr;
#endif
}

HFONT ctl_Font(HWND control) {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  // Without a WM_SETFONT a control writes in the layer's default dialog face.
  return font != nullptr ? font : usr_DialogFont(u"MS Shell Dlg", 8);
}

int ctl_LineHeight(HWND control) {
#if CTL_DRAWING
  MeasureDc m(control);
  TEXTMETRICW tm{};
  if (m.dc() != nullptr && GetTextMetricsW(m.dc(), &tm) && tm.tmHeight > 0) return tm.tmHeight;
#else
  (void)control;
#endif
  return kFallbackLineHeight;
}

int ctl_TextWidth(HWND control, std::u16string_view text) {
#if CTL_DRAWING
  MeasureDc m(control);
  if (m.dc() != nullptr) return Width(m.dc(), text);
#else
  (void)control;
#endif
  return static_cast<int>(text.size()) * kFallbackCharWidth;
}

// Returns how many UTF-16 units from the start of the text fit in the width; a negative width
// gives 0.
std::size_t ctl_Fit(HWND control, std::u16string_view text, int width) {
#if CTL_DRAWING
  MeasureDc m(control);
  if (m.dc() != nullptr) {
    // The longest prefix that fits, by halving (widths grow with the prefix).
    std::size_t low = 0;
    std::size_t high = text.size();
    while (low < high) {
      // Rounded up so that each pass shrinks the range: with low 3 and high 4, rounding down would
      // give 3 again and loop forever. For five units of which three fit, mid is 3 (fits), then 4
      // (does not), and the search ends at 3.
      const std::size_t mid = (low + high + 1) / 2;
      if (Width(m.dc(), text.substr(0, mid)) <= width) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    return low;
  }
#else
  (void)control;
#endif
  // The width is raised to 0 before the cast, since a negative value would become a huge unsigned
  // count. A width of 50 gives 50 / 7 = 7 units.
  return std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::max(width, 0) / kFallbackCharWidth));
}

LRESULT ctl_DrawItem(HWND control, UINT type, UINT item, UINT action, UINT state, HDC dc, const RECT& rect,
                     ULONG_PTR data) {
  HWND parent = GetParent(control);
  if (parent == nullptr) return 0;
  // The structure lives on this stack frame, so the parent may use its address only while it
  // handles the message.
  DRAWITEMSTRUCT draw{type, static_cast<UINT>(GetDlgCtrlID(control)), item, action, state, control, dc, rect, data};
  return SendMessageW(parent, WM_DRAWITEM, static_cast<WPARAM>(draw.CtlID), reinterpret_cast<LPARAM>(&draw));
}

// The height passed in is the default: it comes back unchanged if there is no parent or the parent
// leaves itemHeight alone.
UINT ctl_MeasureItem(HWND control, UINT type, UINT item, UINT height, ULONG_PTR data) {
  HWND parent = GetParent(control);
  MEASUREITEMSTRUCT measure{type, static_cast<UINT>(GetDlgCtrlID(control)), item, 0, height, data};
  if (parent != nullptr) {
    SendMessageW(parent, WM_MEASUREITEM, static_cast<WPARAM>(measure.CtlID), reinterpret_cast<LPARAM>(&measure));
  }
  return measure.itemHeight;
}

WINBASEAPI HBRUSH GetSysColorBrush(int index) {
#if CTL_DRAWING
  if (index < 0 || index >= kColourCount) return nullptr;
  // One brush per index and colour: a changed scheme colour gets a brush of its own; earlier ones stay valid.
  static std::mutex lock;
  static std::map<std::pair<int, COLORREF>, HBRUSH> brushes;
  const COLORREF colour = GetSysColor(index);
  std::lock_guard guard(lock);
  // The lookup inserts a null entry for a new pair. If creating the brush fails, the null stays
  // and the next call retries. The map keeps the brushes, so callers must not delete them.
  auto& brush = brushes[{index, colour}];
  if (brush == nullptr) brush = CreateSolidBrush(colour);
  return brush;
#else
  (void)index;
  return nullptr;
#endif
}

CtlPaint::CtlPaint(HWND control, WPARAM dcParam, UINT colourMessage, int defaultBackground) : control_(control) {
  // A nonzero parameter is a DC supplied by the sender of WM_PAINT; BeginPaint is then skipped,
  // and began_ stops the destructor from calling EndPaint.
  if (dcParam != 0) {
    dc = reinterpret_cast<HDC>(dcParam);
  } else {
    dc = BeginPaint(control, &paint_);
    began_ = true;
  }
  // These are filled in before the null DC check because an owner-drawn button reads them even
  // when there is no DC.
  GetClientRect(control, &client);
  enabled = IsWindowEnabled(control) != FALSE;
  focused = GetFocus() == control;
#if CTL_DRAWING
  if (dc == nullptr) return;
  // The destructor goes back to this saved state, which undoes the font and colours set here, the
  // parent's changes and objects a painter leaves selected, such as the brush in PaintCheck.
  saved_ = SaveDC(dc);
  SelectObject(dc, ctl_Font(control));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(defaultBackground == COLOR_WINDOW ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
  SetBkColor(dc, GetSysColor(defaultBackground));
  HWND parent = GetParent(control);
  // Sent after the default colours are set, so that what the parent sets in the DC wins. The brush
  // it returns remains the parent's; a null answer falls back to the system brush.
  if (parent != nullptr && colourMessage != 0) {
    background = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, colourMessage, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
  }
  if (background == nullptr) background = GetSysColorBrush(defaultBackground);
#else
  (void)colourMessage;
  (void)defaultBackground;
#endif
}

CtlPaint::~CtlPaint() {
#if CTL_DRAWING
  // Must come before EndPaint, after which a DC from BeginPaint may no longer be used.
  if (dc != nullptr && saved_ != 0) RestoreDC(dc, saved_);
#endif
  if (began_) EndPaint(control_, &paint_);
}

#if CTL_DRAWING
void ctl_Fill(HDC dc, const RECT& rect, int colourIndex) { FillRect(dc, &rect, GetSysColorBrush(colourIndex)); }

// Draws two nested one-pixel frames, so content has to stay two pixels inside the rectangle.
// Sunken puts the shadow colours at the top and left, raised at the bottom and right.
void ctl_Edge(HDC dc, const RECT& r, bool sunken) {
  const int outerLight = sunken ? COLOR_3DSHADOW : COLOR_3DLIGHT;
  const int outerDark = sunken ? COLOR_3DHIGHLIGHT : COLOR_3DDKSHADOW;
  const int innerLight = sunken ? COLOR_3DDKSHADOW : COLOR_3DHIGHLIGHT;
  const int innerDark = sunken ? COLOR_3DLIGHT : COLOR_3DSHADOW;
  auto frame = [&](RECT at, int light, int dark) {
    ctl_Fill(dc, RECT{at.left, at.top, at.right, at.top + 1}, light);
    ctl_Fill(dc, RECT{at.left, at.top, at.left + 1, at.bottom}, light);
    // Drawn after the light sides, so the dark colour takes the bottom-left and top-right corners
    // they share.
    ctl_Fill(dc, RECT{at.left, at.bottom - 1, at.right, at.bottom}, dark);
    ctl_Fill(dc, RECT{at.right - 1, at.top, at.right, at.bottom}, dark);
  };
  frame(r, outerLight, outerDark);
  frame(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, innerLight, innerDark);
}

void ctl_Frame(HDC dc, const RECT& rect, int colourIndex) { FrameRect(dc, &rect, GetSysColorBrush(colourIndex)); }

void ctl_FocusFrame(HDC dc, const RECT& r) {
  // Every other pixel of the frame, in the text colour.
  const COLORREF colour = GetSysColor(COLOR_WINDOWTEXT);
  // Right and bottom are exclusive, hence the minus one. Pixels are set, not inverted, so painting
  // the frame twice does not erase it.
  for (int x = r.left; x < r.right; x += 2) {
    SetPixel(dc, x, r.top, colour);
    SetPixel(dc, x, r.bottom - 1, colour);
  }
  for (int y = r.top; y < r.bottom; y += 2) {
    SetPixel(dc, r.left, y, colour);
    SetPixel(dc, r.right - 1, y, colour);
  }
}

void ctl_Text(HDC dc, std::u16string_view text, RECT rect, UINT format, int colourIndex) {
  if (text.empty()) return;
  // A negative index keeps the DC's current text colour, such as one chosen by the parent; 0 is a
  // real colour index and cannot serve for that.
  const COLORREF kept = colourIndex >= 0 ? SetTextColor(dc, GetSysColor(colourIndex)) : 0;
  const int mode = SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, format);
  SetBkMode(dc, mode);
  if (colourIndex >= 0) SetTextColor(dc, kept);
}

CtlCanvas::CtlCanvas(HDC like, LONG width, LONG height, bool topDown) {
  if (width <= 0 || height <= 0) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height in the header makes the first row in memory the top one.
  info.bmiHeader.biHeight = topDown ? -height : height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  memory_ = CreateCompatibleDC(like);
  section_ = CreateDIBSection(like, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
  if (memory_ == nullptr || section_ == nullptr || bits_ == nullptr) return;
  // At 32 bits a pixel rows need no padding, so the bitmap is exactly width times height DWORDs.
  count_ = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Reached only when everything was created, so a non-null kept_ also marks a usable canvas for
  // Words and the destructor.
  kept_ = SelectObject(memory_, section_);
}

CtlCanvas::~CtlCanvas() {
  // A bitmap cannot be deleted while it is selected in a DC, so it is taken out first.
  if (kept_ != nullptr) SelectObject(memory_, kept_);
  if (section_ != nullptr) DeleteObject(section_);
  if (memory_ != nullptr) DeleteDC(memory_);
}

std::vector<DWORD> CtlCanvas::Words() const {
  if (kept_ == nullptr) return {};
  const auto* words = static_cast<const DWORD*>(bits_);
  // A copy, so it outlives the canvas.
  return {words, words + count_};
}

SIZE ctl_ImageSize(UINT type, HANDLE image) {
  if (image == nullptr) return SIZE{};
  BITMAP bm{};
  if (type == IMAGE_BITMAP) return GetObjectW(image, sizeof bm, &bm) ? SIZE{bm.bmWidth, bm.bmHeight} : SIZE{};
  // An icon of the resource family carries its size; one made by the drawing side has bitmaps.
  const DWORD keep = GetLastError();
  const PLAT_ICON* record = plat_GetIconRecord(static_cast<HICON>(image));
  // Measuring an image leaves the caller's last error as it was, whether or not a record was
  // found.
  SetLastError(keep);
  if (record != nullptr) return SIZE{record->width, record->height};
  ICONINFO info{};
  if (!GetIconInfo(static_cast<HICON>(image), &info)) {
    SetLastError(keep);
    return SIZE{};
  }
  SIZE size{};
  // A monochrome icon's mask holds the AND and XOR halves one above the other.
  if (GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bm, &bm)) {
    // A monochrome mask of 32 by 64 thus gives an icon of 32 by 32.
    size = SIZE{bm.bmWidth, info.hbmColor != nullptr ? bm.bmHeight : bm.bmHeight / 2};
  }
  // GetIconInfo creates these bitmaps for the caller, who must delete them or leak two handles per
  // call.
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return size;
}

void ctl_DrawImage(HDC dc, UINT type, HANDLE image, const RECT& rect) {
  const SIZE size = ctl_ImageSize(type, image);
  // Covers a null image as well, whose size comes back as zero.
  if (size.cx == 0) return;
  // The image is centred, not scaled; one larger than the rectangle sticks out on both sides.
  const int x = (rect.left + rect.right - size.cx) / 2;
  const int y = (rect.top + rect.bottom - size.cy) / 2;
  if (type != IMAGE_BITMAP) {
    // Zero sizes without DI_DEFAULTSIZE draw the icon at its own size.
    DrawIconEx(dc, x, y, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL);
    return;
  }
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ kept = SelectObject(source, image);
  BitBlt(dc, x, y, size.cx, size.cy, source, 0, 0, SRCCOPY);
  SelectObject(source, kept);
  DeleteDC(source);
}

void ctl_TabbedText(HDC dc, HWND control, std::u16string_view text, const RECT& rect, const std::vector<int>& stops) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // At least 1 per character, so the division below never has a zero divisor.
  const int column = std::max<int>(tm.tmAveCharWidth, 1) * kTabColumns;
  int x = rect.left;
  std::size_t stop = 0;
  for (std::size_t start = 0; start <= text.size();) {
    // Without a further tab, find returns npos, and the minimum turns that into the end of the
    // text.
    const std::size_t tab = std::min(text.find(u'\t', start), text.size());
    const std::u16string_view piece = text.substr(start, tab - start);
    RECT at{x, rect.top, rect.right, rect.bottom};
    ctl_Text(dc, piece, at, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, -1);
    if (tab == text.size()) break;
    // Measured from rect.left, as the stops are. The width uses the control's font, so the DC must
    // have the same font selected for the pieces to line up.
    const int end = x + ctl_TextWidth(control, piece) - rect.left;
    while (stop < stops.size() && stops[stop] <= end) ++stop;
    // Past the last stop the text moves to the next multiple of the column: with a column of 56,
    // an end of 60 gives 112, and so does an end of exactly 56.
    x = rect.left + (stop < stops.size() ? stops[stop++] : (end / column + 1) * column);
    start = tab + 1;
  }
}
void ctl_PaintBar(HDC dc, const RECT& bar, int count, int page, int top, bool enabled) {
  const CtlBarParts parts = ctl_BarParts(bar, count, page, top);
  ctl_Fill(dc, bar, COLOR_SCROLLBAR);
  // When all rows fit or the control is disabled, the arrows are greyed and no thumb is drawn.
  const bool scrolls = enabled && count > page;
  const RECT up{bar.left, bar.top, bar.right, bar.top + parts.arrow};
  const RECT down{bar.left, bar.bottom - parts.arrow, bar.right, bar.bottom};
  for (const RECT& arrow : {up, down}) {
    ctl_Fill(dc, arrow, COLOR_3DFACE);
    ctl_Edge(dc, arrow, false);
    cc_Arrow(dc, arrow, arrow.top == bar.top ? 0 : 1, GetSysColor(scrolls ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  }
  if (scrolls) {
    const RECT thumb{bar.left, parts.thumbTop, bar.right, parts.thumbBottom};
    ctl_Fill(dc, thumb, COLOR_3DFACE);
    ctl_Edge(dc, thumb, false);
  }
}
#endif

// Example: a bar 16 wide and 200 high with count 100, page 20 and top 40 has arrows of 16, a
// channel of 168, a thumb of 168 * 20 / 100 = 33 and 80 steps. The thumb starts at 16 + 135 * 40 /
// 80 = 83 and ends at 116.
CtlBarParts ctl_BarParts(const RECT& bar, int count, int page, int top) {
  const int length = bar.bottom - bar.top;
  // On a short bar the arrows share the length: 16 wide and 20 high gives two arrows of 10 and no
  // channel.
  CtlBarParts p{std::min(bar.right - bar.left, length / 2), 0, 0};
  const int channel = std::max(0, length - 2 * p.arrow);
  count = std::max(1, count);
  // At least 8 pixels so that it can be grabbed, but never longer than the channel.
  const int thumb = std::min(channel, std::max(8, channel * std::min(page, count) / count));
  // At least 1 to avoid dividing by zero; when everything fits, the thumb fills the channel and
  // its offset is 0.
  const int steps = std::max(1, count - page);
  p.thumbTop = bar.top + p.arrow + (channel - thumb) * std::clamp(top, 0, steps) / steps;
  p.thumbBottom = p.thumbTop + thumb;
  return p;
}

// Only y is tested, so the caller checks x. Ends are exclusive: in the example of ctl_BarParts, 83
// hits the thumb, 116 pages down and 184 is the lower arrow.
WORD ctl_BarHit(const RECT& bar, int count, int page, int top, int y) {
  const CtlBarParts p = ctl_BarParts(bar, count, page, top);
  if (y < bar.top + p.arrow) return SB_LINEUP;
  if (y >= bar.bottom - p.arrow) return SB_LINEDOWN;
  if (y < p.thumbTop) return SB_PAGEUP;
  if (y >= p.thumbBottom) return SB_PAGEDOWN;
  return SB_THUMBTRACK;
}

int ctl_BarThumbRow(const RECT& bar, int count, int page, int thumbTop) {
  // Top may be 0 here because the thumb's length does not depend on it.
  const CtlBarParts p = ctl_BarParts(bar, count, page, 0);
  const int travel = (bar.bottom - bar.top) - 2 * p.arrow - (p.thumbBottom - p.thumbTop);
  const int steps = std::max(0, count - page);
  if (travel <= 0 || steps == 0) return 0;
  const int offset = std::clamp(thumbTop - (bar.top + p.arrow), 0, travel);
  // The inverse of ctl_BarParts, rounded to nearest: a thumb at 83 has offset 67, and (67 * 80 +
  // 67) / 135 = 40, the original top. Plain truncation would give 39 and shift the row.
  return (offset * steps + travel / 2) / travel;
}

RECT ctl_InsideBorder(HWND control) {
  RECT r{};
  GetClientRect(control, &r);
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(control, GWL_EXSTYLE));
  // A client edge takes precedence, so a control with both styles is inset by 2, not 3.
  const int inset = (exStyle & WS_EX_CLIENTEDGE) ? 2 : (ctl_Style(control) & WS_BORDER) ? 1 : 0;
  InflateRect(&r, -inset, -inset);
  return r;
}
