// The layout check of a window's controls as they stand: what a person would see as broken (controls on top of
// each other, captions cut by their control, controls beyond the window, tab titles cut, pictures drawn over
// other controls or cut by their frame, an owner-drawn combo's entry over its own drop-down button, values cut
// without an ellipsis, labels that lead to no control).
#include <algorithm>
#include <string>
#include <vector>

#include "ctl_common.h"
#include "user_internal.h"
#include "win/commctrl.h"
#include "win/gdi.h"
#include "win/gdi_raster.h"
#include "win/ui_driver.h"

#if MIREL_PLATFORM_NO_ENGINE
WINBASEAPI DWORD plat_CheckLayout(HWND, DWORD, PLAT_LAYOUT_CALLBACK, void*) { return 0; }
#else
namespace {

constexpr int kBoxSize = 13;       // a check box or radio circle, and the gap after it: as the button class draws
constexpr int kBoxGap = 4;
constexpr int kPushInset = 3;      // a push button's edge
constexpr int kGroupIndent = 8;    // a group box caption's indent on both sides
constexpr int kTabInset = 4;       // the least room a tab keeps on each side of its title
constexpr int kTitleChars = 256;
constexpr DWORD kTypeMask = 0x1F;  // SS_TYPEMASK and BS_TYPEMASK alike
constexpr int kEdgeSlack = 2;      // a drawing that reaches this near both ends of an edge runs along it
constexpr int kGrowPixels = 24;    // how far a picture's frame is grown to see whether it was cut
constexpr int kComboInset = 5;     // a drop-down combo's edge, inner margin and text indent, as the combo draws
constexpr int kCellGap = 3;        // the least room a tabbed list column keeps before the next one starts
constexpr int kLabelGap = 16;      // how far beside or below its label a control may start, in pixels
constexpr int kSunkenEdge = 2;     // a sunken static's edge: two lines, as the static class draws it

struct Placed {
  int id = 0;
  std::u16string cls;  // upper case
  DWORD style = 0;
  RECT rect{};         // in the window's client area
  std::u16string text;
  bool visible = false;
  HWND window = nullptr;
};

std::vector<Placed> Controls(HWND parent)
{
  std::vector<Placed> out;
  for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    Placed p;
    p.window = c;
    p.id = GetDlgCtrlID(c);
    WCHAR cls[64] = {};
    GetClassNameW(c, cls, 64);
    p.cls = usr_Upper(cls);
    p.style = static_cast<DWORD>(GetWindowLongPtrW(c, GWL_STYLE));
    p.visible = (p.style & WS_VISIBLE) != 0;
    GetWindowRect(c, &p.rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&p.rect), 2);
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(c)) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(c, text.data(), static_cast<int>(text.size()))));
    p.text = text;
    out.push_back(std::move(p));
  }
  return out;
}

bool IsGroupBox(const Placed& p) { return p.cls == u"BUTTON" && (p.style & kTypeMask) == BS_GROUPBOX; }
// The pages of a sheet and other child dialogs are checked for themselves, not as controls of their parent.
bool IsChildDialog(const Placed& p) { return p.cls == u"#32770"; }

// A static with no caption to show: an icon, bitmap or owner-drawn one, or an empty one a picture's owner paints
// through a procedure of its own. What it draws is what counts: one that draws nothing is never reported.
bool IsPicture(const Placed& p)
{
  if (p.cls != u"STATIC" || !p.visible) return false;
  const DWORD type = p.style & kTypeMask;
  if (type == SS_ICON || type == SS_BITMAP || type == SS_OWNERDRAW || type == SS_ENHMETAFILE) return true;
  if (!p.text.empty() || !(type <= SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP)) return false;
  // An empty text static draws only when its owner paints it in a procedure of its own.
  auto w = usr_Get(p.window);
  return w && w->windowClass && w->proc != w->windowClass->proc;
}

// Column headers drawn as sunken statics side by side, the right one set over the left one's right edge: the
// strip they share is no wider than that edge, so a person sees one line between two headers, not an overlap.
bool SharesSunkenEdge(const Placed& a, const Placed& b, const RECT& both)
{
  auto sunken = [](const Placed& p) { return p.cls == u"STATIC" && (p.style & SS_SUNKEN) != 0; };
  if (!sunken(a) || !sunken(b) || a.rect.top != b.rect.top || a.rect.bottom != b.rect.bottom) return false;
  if (both.right - both.left > kSunkenEdge) return false;
  const RECT& left = a.rect.left <= b.rect.left ? a.rect : b.rect;
  const RECT& right = a.rect.left <= b.rect.left ? b.rect : a.rect;
  return both.left == right.left && both.right == left.right;
}

bool Contains(const RECT& outer, const RECT& inner)
{
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The text's extent in the control's font: DrawTextW's measure with the format the control draws with.
RECT Measure(HWND window, const std::u16string& text, UINT format, int width)
{
  HDC dc = GetDC(window);
  RECT r{0, 0, width, 0};
  if (dc == nullptr) return r;
  const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  HGDIOBJ kept = font != nullptr ? SelectObject(dc, font) : nullptr;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
  if (kept != nullptr) SelectObject(dc, kept);
  ReleaseDC(window, dc);
  return r;
}

// Whether the caption fits the room the control draws it in; statics wrap as they draw.
bool CaptionFits(const Placed& p)
{
  const int width = p.rect.right - p.rect.left;
  const int height = p.rect.bottom - p.rect.top;
  if (p.text.empty()) return true;
  const DWORD type = p.style & kTypeMask;
  if (p.cls == u"STATIC") {
    UINT format = DT_EXPANDTABS | ((p.style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
    if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) {
      format |= DT_SINGLELINE;
    } else if (type <= SS_RIGHT) {
      format |= DT_WORDBREAK;
    } else {
      return true;  // pictures, frames and owner-drawn statics have no caption to cut
    }
    const RECT r = Measure(p.window, p.text, format, width);
    return r.right <= width && r.bottom <= height;
  }
  if (p.cls != u"BUTTON" || (p.style & (BS_ICON | BS_BITMAP)) != 0) return true;
  const UINT line = (p.style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (p.style & BS_PUSHLIKE)) {
    const int inset = kPushInset + (type == BS_DEFPUSHBUTTON ? 1 : 0);
    const RECT r = Measure(p.window, p.text, line, width - 2 * inset);
    return r.right <= width - 2 * inset && r.bottom <= height;
  }
  if (type == BS_GROUPBOX) return Measure(p.window, p.text, DT_SINGLELINE, width).right <= width - 2 * kGroupIndent;
  if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
      type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
    const int room = width - kBoxSize - kBoxGap;
    const RECT r = Measure(p.window, p.text, line, room);
    return r.right <= room && r.bottom <= height;
  }
  return true;
}

struct Report {
  PLAT_LAYOUT_CALLBACK callback;
  void* context;
  DWORD count = 0;
  void Add(DWORD kind, const Placed& a, const Placed* b, const std::u16string& text, int tab = -1)
  {
    PLAT_LAYOUT_FINDING f{};
    f.kind = kind;
    f.first = a.id;
    f.firstRect = a.rect;
    f.tab = tab;
    if (b != nullptr) {
      f.second = b->id;
      f.secondRect = b->rect;
    }
    const size_t n = std::min<size_t>(text.size(), PLAT_LAYOUT_TEXT_CHARS - 1);
    std::copy_n(text.begin(), n, f.text);
    ++count;
    if (callback != nullptr) callback(context, &f);
  }
};

// A part of a window's client area as it is drawn now, one word a pixel, read by client coordinates.
struct Shot {
  RECT area{};
  std::vector<DWORD> bits;  // bottom-up rows, as the DIB section holds them
  [[nodiscard]] bool Holds(const RECT& r) const
  {
    return !bits.empty() && r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
  }
  [[nodiscard]] DWORD At(LONG x, LONG y) const
  {
    const LONG width = area.right - area.left;
    return bits[static_cast<size_t>(area.bottom - 1 - y) * width + (x - area.left)];
  }
};

// A picture of `area`'s size, read back as a shot of `area` after `paint` drew into it (given the window's DC and
// the picture's own, whose origin is the area's top left corner); empty when `paint` fails.
template <typename Paint>
Shot Picture(HWND window, const RECT& area, Paint&& paint)
{
  Shot shot;
  const LONG width = area.right - area.left;
  const LONG height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return shot;
  HDC source = GetDC(window);
  if (source == nullptr) return shot;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(source);
  HBITMAP section = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (memory != nullptr && section != nullptr && bits != nullptr) {
    HGDIOBJ kept = SelectObject(memory, section);
    if (paint(source, memory)) {
      const auto* words = static_cast<const DWORD*>(bits);
      shot.bits.assign(words, words + static_cast<size_t>(width) * static_cast<size_t>(height));
      shot.area = area;
    }
    SelectObject(memory, kept);
  }
  if (section != nullptr) DeleteObject(section);
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(window, source);
  return shot;
}

// Only the part looked at is copied: a copy of the whole window for every picture costs more than the check.
Shot Capture(HWND window, const RECT& area)
{
  return Picture(window, area, [&](HDC source, HDC memory) {
    return BitBlt(memory, 0, 0, area.right - area.left, area.bottom - area.top, source, area.left, area.top,
                  SRCCOPY) != FALSE;
  });
}

// Which pixels of a picture's rectangle its own painting changed over the window's background, and whether the
// picture goes on beyond its frame.
struct Drawn {
  RECT rect{};
  std::vector<bool> set;       // row by row over the rectangle
  std::vector<DWORD> pixels;   // what was shown there, row by row
  bool cut = false;
  [[nodiscard]] bool At(int x, int y) const
  {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom &&
           set[static_cast<size_t>(y - rect.top) * (rect.right - rect.left) + (x - rect.left)];
  }
  [[nodiscard]] bool Any(const RECT& area) const
  {
    for (LONG y = std::max(area.top, rect.top); y < std::min(area.bottom, rect.bottom); ++y) {
      for (LONG x = std::max(area.left, rect.left); x < std::min(area.right, rect.right); ++x) {
        if (At(x, y)) return true;
      }
    }
    return false;
  }
};

// Paints one control over the background with its frame grown by `grow` pixels to the right and below (and as
// much to the left and above for a centred picture), without telling anyone of the change: what the picture
// draws where its frame ended is what the frame cut off.
Shot PaintGrown(HWND window, HWND control, const RECT& client, int grow, bool centred)
{
  auto w = usr_Get(control);
  if (!w) return {};
  const RECT kept = w->rect;
  w->rect.right += grow;
  w->rect.bottom += grow;
  if (centred) {
    w->rect.left -= grow;
    w->rect.top -= grow;
  }
  w.reset();
  InvalidateRect(control, nullptr, TRUE);
  UpdateWindow(control);
  const RECT area{std::max<LONG>(kept.left - (centred ? grow : 0), 0), std::max<LONG>(kept.top - (centred ? grow : 0), 0),
                  std::min<LONG>(kept.right + grow, client.right), std::min<LONG>(kept.bottom + grow, client.bottom)};
  Shot shot = Capture(window, area);
  if (auto again = usr_Get(control)) again->rect = kept;
  return shot;
}

// Whether a picture painted in a grown frame draws beyond its own while what its frame showed stays as it was:
// a picture made to its frame's size (stretched, or a fill or preview of the frame) changes or runs along a whole
// new edge, and is not cut. A centred picture's frame grows on every side, another's to the right and below.
bool DrawsBeyond(const Shot& grown, const Shot& before, const Shot& background, const Drawn& normal, const RECT& client,
                 int grow, bool centred)
{
  const RECT& frame = normal.rect;
  const LONG lead = centred ? grow : 0;
  const RECT outer{std::max<LONG>(frame.left - lead, 0), std::max<LONG>(frame.top - lead, 0),
                   std::min<LONG>(frame.right + grow, client.right), std::min<LONG>(frame.bottom + grow, client.bottom)};
  if (!grown.Holds(outer) || !before.Holds(outer) || !background.Holds(outer)) return false;
  size_t at = 0;
  for (LONG y = frame.top; y < frame.bottom; ++y) {
    for (LONG x = frame.left; x < frame.right; ++x) {
      if (at >= normal.pixels.size() || grown.At(x, y) != normal.pixels[at++]) return false;
    }
  }
  // Drawn by the picture: neither what was there (a neighbour the grown frame did not erase) nor the window's own
  // background (what the grown frame's erasing put there).
  auto changed = [&](LONG x, LONG y) { return grown.At(x, y) != before.At(x, y) && grown.At(x, y) != background.At(x, y); };
  bool beyond = false;
  for (LONG y = outer.top; y < outer.bottom && !beyond; ++y) {
    for (LONG x = outer.left; x < outer.right && !beyond; ++x) {
      const bool outside = x < frame.left || x >= frame.right || y < frame.top || y >= frame.bottom;
      beyond = outside && changed(x, y);
    }
  }
  if (!beyond) return false;
  // Along a whole new edge (within a few pixels of its ends): the picture follows its frame.
  auto along = [&](LONG length, auto&& drawnAt) {
    LONG first = -1;
    LONG last = -1;
    for (LONG i = 0; i < length; ++i) {
      if (!drawnAt(i)) continue;
      if (first < 0) first = i;
      last = i;
    }
    return first >= 0 && first <= kEdgeSlack && last >= length - 1 - kEdgeSlack;
  };
  const LONG height = outer.bottom - outer.top;
  const LONG width = outer.right - outer.left;
  const bool right = outer.right == frame.right + grow &&
                     along(height, [&](LONG i) { return changed(outer.right - 1, outer.top + i); });
  const bool bottom = outer.bottom == frame.bottom + grow &&
                      along(width, [&](LONG i) { return changed(outer.left + i, outer.bottom - 1); });
  const bool left = centred && outer.left == frame.left - grow &&
                    along(height, [&](LONG i) { return changed(outer.left, outer.top + i); });
  const bool top = centred && outer.top == frame.top - grow &&
                   along(width, [&](LONG i) { return changed(outer.left + i, outer.top); });
  return !right && !bottom && !left && !top;
}

// A picture's frame grown by the check's band on every side, within the client area.
RECT Band(const RECT& frame, const RECT& client)
{
  return RECT{std::max<LONG>(frame.left - kGrowPixels, 0), std::max<LONG>(frame.top - kGrowPixels, 0),
              std::min<LONG>(frame.right + kGrowPixels, client.right),
              std::min<LONG>(frame.bottom + kGrowPixels, client.bottom)};
}

// Whether the picture's drawing reaches an edge of its frame that a grown frame moves: only such a picture can
// have been cut there.
bool ReachesEdge(const Drawn& d, bool centred)
{
  const RECT& r = d.rect;
  for (LONG y = r.top; y < r.bottom; ++y) {
    if (d.At(r.right - 1, y) || (centred && d.At(r.left, y))) return true;
  }
  for (LONG x = r.left; x < r.right; ++x) {
    if (d.At(x, r.bottom - 1) || (centred && d.At(x, r.top))) return true;
  }
  return false;
}

// The window's background alone (read only around the pictures: reading the whole window costs more than the
// check), then each picture painted over it in paint order and compared, then each that reaches an edge of its
// frame again in a grown frame; the window and its controls are left to be painted again.
std::vector<Drawn> DrawnPictures(HWND window, const std::vector<Placed>& controls, const RECT& client)
{
  std::vector<Drawn> out(controls.size());
  std::vector<HWND> pictures;
  for (const Placed& p : controls) {
    if (IsPicture(p)) pictures.push_back(p.window);
  }
  if (pictures.empty()) return out;
  usr_EnsureWindowDcs();
  InvalidateRect(window, nullptr, TRUE);
  SendMessageW(window, WM_PAINT, 0, 0);
  pictures = usr_PaintOrder(pictures);
  auto indexOf = [&](HWND picture) {
    return static_cast<size_t>(
        std::find_if(controls.begin(), controls.end(), [&](const Placed& p) { return p.window == picture; }) -
        controls.begin());
  };
  std::vector<Shot> background(controls.size());
  for (HWND picture : pictures) {
    const size_t i = indexOf(picture);
    background[i] = Capture(window, Band(controls[i].rect, client));
  }
  for (HWND picture : pictures) {
    const size_t i = indexOf(picture);
    RECT r{};
    if (!IntersectRect(&r, &controls[i].rect, &client) || !background[i].Holds(r)) continue;
    InvalidateRect(picture, nullptr, TRUE);
    UpdateWindow(picture);
    const Shot shown = Capture(window, r);
    if (!shown.Holds(r)) continue;
    Drawn& d = out[i];
    d.rect = r;
    d.set.assign(static_cast<size_t>(r.right - r.left) * static_cast<size_t>(r.bottom - r.top), false);
    for (LONG y = r.top; y < r.bottom; ++y) {
      for (LONG x = r.left; x < r.right; ++x) {
        d.set[static_cast<size_t>(y - r.top) * (r.right - r.left) + (x - r.left)] = shown.At(x, y) != background[i].At(x, y);
        d.pixels.push_back(shown.At(x, y));
      }
    }
  }
  for (HWND picture : pictures) {
    const size_t i = indexOf(picture);
    Drawn& d = out[i];
    // Icons and bitmaps of a static are drawn in the middle of the frame.
    const DWORD type = controls[i].style & kTypeMask;
    const bool centred = (controls[i].style & SS_CENTERIMAGE) != 0 || type == SS_ICON || type == SS_BITMAP;
    if (d.set.empty() || !EqualRect(&d.rect, &controls[i].rect) || !ReachesEdge(d, centred)) continue;
    const Shot before = Capture(window, Band(controls[i].rect, client));
    const Shot grown = PaintGrown(window, picture, client, kGrowPixels, centred);
    d.cut = DrawsBeyond(grown, before, background[i], d, client, kGrowPixels, centred);
  }
  // What the check painted over is drawn again when the window next paints.
  InvalidateRect(window, nullptr, TRUE);
  for (const Placed& p : controls) InvalidateRect(p.window, nullptr, TRUE);
  return out;
}

// The first shown value wider than its room: a drop-down list's chosen entry (owner-drawn ones draw their own),
// or a cell of the entries a tabbed list box shows, measured against the room up to the next column.
std::u16string CutValue(const Placed& p)
{
  const int width = p.rect.right - p.rect.left;
  if (p.cls == u"COMBOBOX") {
    constexpr DWORD kKind = 0x3;
    if ((p.style & kKind) != CBS_DROPDOWNLIST || (p.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0) return {};
    const int room = width - GetSystemMetrics(SM_CXVSCROLL) - kComboInset;
    return ctl_TextWidth(p.window, p.text) > room ? p.text : std::u16string();
  }
  if (p.cls != u"LISTBOX" || (p.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0) return {};
  const std::vector<int> stops = ctl_ListTabStops(p.window);
  if (stops.empty()) return {};
  RECT inner{};
  GetClientRect(p.window, &inner);
  const auto count = static_cast<int>(SendMessageW(p.window, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    WCHAR entry[kTitleChars] = {};
    if (plat_GetItemText(p.window, i, entry, kTitleChars) < 0) continue;
    const std::u16string_view text(entry);
    size_t start = 0;
    for (size_t column = 0; start <= text.size(); ++column) {
      const size_t tab = std::min(text.find(u'\t', start), text.size());
      const int left = column == 0 ? 0 : stops[std::min(column, stops.size()) - 1];
      const int right = column < stops.size() && tab < text.size() ? stops[column] - kCellGap
                                                                   : inner.right - GetSystemMetrics(SM_CXVSCROLL);
      if (ctl_TextWidth(p.window, text.substr(start, tab - start)) > right - left) return std::u16string(text);
      if (tab == text.size()) break;
      start = tab + 1;
    }
  }
  return {};
}

// Whether an owner-drawn drop-down combo's own drawing of its chosen entry (an icon or picture of the entry) runs
// over its drop-down button: the button as shown against the button as the combo draws it alone. Answers the
// button's rectangle in the window's client area when it does.
bool OwnerDrawsOverArrow(HWND window, const Placed& p, RECT* where)
{
  constexpr DWORD kKind = 0x3;
  if (p.cls != u"COMBOBOX" || (p.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) == 0 ||
      (p.style & kKind) == CBS_SIMPLE) {
    return false;
  }
  RECT button = ctl_ComboButtonRect(p.window);
  if (IsRectEmpty(&button)) return false;
  MapWindowPoints(p.window, window, reinterpret_cast<POINT*>(&button), 2);
  usr_EnsureWindowDcs();
  InvalidateRect(p.window, nullptr, TRUE);
  UpdateWindow(p.window);
  const Shot shown = Capture(window, button);
  // The button alone, drawn the same way into a picture of its own size.
  const bool enabled = IsWindowEnabled(p.window) != FALSE;
  const Shot alone = Picture(window, button, [&](HDC, HDC memory) {
    ctl_DrawComboButton(memory, RECT{0, 0, button.right - button.left, button.bottom - button.top}, false, enabled);
    return true;
  });
  InvalidateRect(p.window, nullptr, TRUE);
  if (!shown.Holds(button) || !alone.Holds(button)) return false;
  const bool over = shown.bits != alone.bits;
  if (over && where != nullptr) *where = button;
  return over;
}

// A caption a person reads as a label for what follows: a text static ending in a colon (its access key aside).
bool IsLabel(const Placed& p)
{
  const DWORD type = p.style & kTypeMask;
  if (p.cls != u"STATIC" || !(type <= SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP)) return false;
  std::u16string_view text(p.text);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\u3000')) text.remove_suffix(1);
  return !text.empty() && (text.back() == u':' || text.back() == u'\uFF1A');
}

// Whether a visible control stands beside the label on its row (starting after it) or under it.
bool LeadsToControl(const Placed& label, const std::vector<Placed>& controls)
{
  for (const Placed& c : controls) {
    if (&c == &label || !c.visible || IsGroupBox(c) || IsChildDialog(c) || IsLabel(c)) continue;
    const bool sameRow = c.rect.top < label.rect.bottom && c.rect.bottom > label.rect.top &&
                         c.rect.left >= label.rect.left + (label.rect.right - label.rect.left) / 2 &&
                         c.rect.left <= label.rect.right + kLabelGap;
    const bool below = c.rect.top >= label.rect.top + (label.rect.bottom - label.rect.top) / 2 &&
                       c.rect.top <= label.rect.bottom + kLabelGap && c.rect.left < label.rect.right &&
                       c.rect.right > label.rect.left;
    if (sameRow || below) return true;
  }
  return false;
}

// Each tab's title measured in the tab control's font against the tab's own rectangle and the control's width.
void CheckTabs(const Placed& p, Report& report)
{
  const auto count = static_cast<int>(SendMessageW(p.window, TCM_GETITEMCOUNT, 0, 0));
  const int width = p.rect.right - p.rect.left;
  for (int i = 0; i < count; ++i) {
    WCHAR title[kTitleChars] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = title;
    item.cchTextMax = kTitleChars;
    RECT r{};
    if (!SendMessageW(p.window, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)) ||
        !SendMessageW(p.window, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r))) {
      continue;
    }
    const std::u16string text = title;
    const int needed = Measure(p.window, text, DT_SINGLELINE | DT_NOPREFIX, 0).right + 2 * kTabInset;
    if (needed > r.right - r.left || r.right > width) report.Add(PLAT_LAYOUT_TAB, p, nullptr, text, i);
  }
}

// The access key of a caption: the character after its single "&", upper case; 0 when it has none. Only the
// captions a person reads as such count: buttons and text statics (not those drawn without prefixes).
char16_t AccessKey(const Placed& p)
{
  const DWORD type = p.style & kTypeMask;
  const bool caption = (p.cls == u"BUTTON" && (p.style & (BS_ICON | BS_BITMAP)) == 0) ||
                       (p.cls == u"STATIC" && (p.style & SS_NOPREFIX) == 0 &&
                        (type <= SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP));
  if (!caption) return 0;
  for (size_t i = 0; i + 1 < p.text.size(); ++i) {
    if (p.text[i] != u'&') continue;
    if (p.text[i + 1] != u'&') return p.text[i + 1] >= u'a' && p.text[i + 1] <= u'z' ? p.text[i + 1] - 32 : p.text[i + 1];
    ++i;
  }
  return 0;
}

// Each access key leads to one control: a second visible caption with the key of an earlier one is reported.
void CheckAccessKeys(const std::vector<Placed>& controls, Report& report)
{
  for (size_t i = 0; i < controls.size(); ++i) {
    const char16_t key = controls[i].visible ? AccessKey(controls[i]) : 0;
    if (key == 0) continue;
    for (size_t j = 0; j < i; ++j) {
      if (controls[j].visible && AccessKey(controls[j]) == key) {
        report.Add(PLAT_LAYOUT_KEY, controls[i], &controls[j], controls[i].text);
        break;
      }
    }
  }
}

}  // namespace

WINBASEAPI DWORD plat_CheckLayout(HWND window, DWORD flags, PLAT_LAYOUT_CALLBACK callback, void* context)
{
  if (!IsWindow(window)) return 0;
  Report report{callback, context};
  RECT client{};
  GetClientRect(window, &client);
  const bool hiddenToo = (flags & PLAT_LAYOUT_HIDDEN_TOO) != 0;
  const std::vector<Placed> controls = Controls(window);
  // What the pictures draw is looked at on shown windows; a template laid out alone has nothing to draw.
  const std::vector<Drawn> drawn = hiddenToo ? std::vector<Drawn>(controls.size()) : DrawnPictures(window, controls, client);
  for (size_t i = 0; i < controls.size(); ++i) {
    const Placed& a = controls[i];
    if (!a.visible && !hiddenToo) continue;
    if (!Contains(client, a.rect)) report.Add(PLAT_LAYOUT_OUTSIDE, a, nullptr, a.text);
    if (!CaptionFits(a)) report.Add(PLAT_LAYOUT_CAPTION, a, nullptr, a.text);
    if (a.visible && a.cls == usr_Upper(WC_TABCONTROLW)) CheckTabs(a, report);
    if (!a.visible || IsChildDialog(a)) continue;
    if (!hiddenToo) {
      if (drawn[i].cut) report.Add(PLAT_LAYOUT_CLIPPED, a, nullptr, u"");
      if (const std::u16string cut = CutValue(a); !cut.empty()) report.Add(PLAT_LAYOUT_VALUE, a, nullptr, cut);
      if (Placed arrow = a; OwnerDrawsOverArrow(window, a, &arrow.rect)) report.Add(PLAT_LAYOUT_PICTURE, a, &arrow, u"");
      if (IsLabel(a) && !LeadsToControl(a, controls)) report.Add(PLAT_LAYOUT_LABEL, a, nullptr, a.text);
    }
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const Placed& b = controls[j];
      RECT both{};
      if (!b.visible || IsChildDialog(b) || !IntersectRect(&both, &a.rect, &b.rect)) continue;
      if ((IsGroupBox(a) && Contains(a.rect, b.rect)) || (IsGroupBox(b) && Contains(b.rect, a.rect))) continue;
      if (SharesSunkenEdge(a, b, both)) continue;
      // A picture on a shown window counts where it draws: over the other control, or not at all.
      const Drawn* picture = !drawn[i].set.empty() ? &drawn[i] : !drawn[j].set.empty() ? &drawn[j] : nullptr;
      if (!hiddenToo && (IsPicture(a) || IsPicture(b))) {
        if (picture != nullptr && picture->Any(both)) {
          const bool first = picture == &drawn[i];
          report.Add(PLAT_LAYOUT_PICTURE, first ? a : b, first ? &b : &a, u"");
        }
        continue;
      }
      const bool combo = a.cls == u"COMBOBOX" || b.cls == u"COMBOBOX";
      report.Add(combo ? PLAT_LAYOUT_COMBO : PLAT_LAYOUT_OVERLAP, a, &b, u"");
    }
  }
  CheckAccessKeys(controls, report);
  return report.count;
}
#endif

namespace {

std::u16string Number(long value)
{
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string Where(const RECT& r)
{
  return u"(" + Number(r.left) + u"," + Number(r.top) + u")-(" + Number(r.right) + u"," + Number(r.bottom) + u")";
}

}  // namespace

WINBASEAPI int plat_FormatLayoutFinding(const PLAT_LAYOUT_FINDING* finding, LPWSTR buffer, int capacity)
{
  if (finding == nullptr || buffer == nullptr || capacity <= 0) return 0;
  const PLAT_LAYOUT_FINDING& f = *finding;
  // One line: the line breaks of a caption are shown as spaces.
  std::u16string text(f.text, std::find(f.text, f.text + PLAT_LAYOUT_TEXT_CHARS, u'\0'));
  std::replace_if(text.begin(), text.end(), [](char16_t c) { return c < u' '; }, u' ');
  std::u16string line;
  switch (f.kind) {
    case PLAT_LAYOUT_OVERLAP:
    case PLAT_LAYOUT_COMBO:
      line = (f.kind == PLAT_LAYOUT_COMBO ? u"combo " : u"overlap ") + Number(f.first) + u" " + Number(f.second) +
             u": " + Where(f.firstRect) + u" and " + Where(f.secondRect);
      break;
    case PLAT_LAYOUT_CAPTION:
      line = u"caption " + Number(f.first) + u": \"" + text + u"\" does not fit " + Where(f.firstRect);
      break;
    case PLAT_LAYOUT_TAB:
      line = u"tab " + Number(f.first) + u" " + Number(f.tab) + u": \"" + text + u"\" is cut";
      break;
    case PLAT_LAYOUT_PICTURE:
      // A control's own picture over another part of itself (an entry's icon over a combo's arrow) names it once.
      line = f.first == f.second && f.first > 0
                 ? u"picture " + Number(f.first) + u": drawn over its own drop-down button " + Where(f.secondRect)
                 : u"picture " + Number(f.first) + u" " + Number(f.second) + u": drawn over " + Where(f.secondRect);
      break;
    case PLAT_LAYOUT_CLIPPED:
      line = u"clipped " + Number(f.first) + u": the picture runs into the edge of " + Where(f.firstRect);
      break;
    case PLAT_LAYOUT_VALUE:
      line = u"value " + Number(f.first) + u": \"" + text + u"\" is cut in " + Where(f.firstRect);
      break;
    case PLAT_LAYOUT_LABEL:
      line = u"label " + Number(f.first) + u": \"" + text + u"\" leads to no control";
      break;
    case PLAT_LAYOUT_KEY:
      line = u"key " + Number(f.first) + u" " + Number(f.second) + u": \"" + text + u"\" has the access key of " +
             Number(f.second);
      break;
    default:
      line = u"outside " + Number(f.first) + u": " + Where(f.firstRect) + u" beyond the window";
      break;
  }
  return usr_CopyText(line, buffer, capacity);
}
