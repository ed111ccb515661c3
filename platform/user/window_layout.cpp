// The layout check of a window's controls as they stand: what a person would see as broken (controls on top of
// each other or edge to edge, captions cut by their control, controls beyond the window, tab titles cut, pictures
// drawn over other controls or cut by their frame, an owner-drawn combo's entry over its own drop-down button,
// values cut without an ellipsis or cut with one where the whole value had room, lists with nothing to choose,
// pictures at full contrast in or beside a dimmed control or against their text, a label in another state than
// its field, labels that lead to no control, an empty band above a dialog's buttons).
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../src/utf8.h"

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
constexpr int kBesideGap = 10;     // how close beside a control a picture stands that shows something of it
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

// Column headers drawn as sunken statics of one row: side by side they make one strip.
bool SunkenHeaders(const Placed& a, const Placed& b)
{
  auto sunken = [](const Placed& p) { return p.cls == u"STATIC" && (p.style & SS_SUNKEN) != 0; };
  return sunken(a) && sunken(b) && a.rect.top == b.rect.top && a.rect.bottom == b.rect.bottom;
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
  {
    const CtlCanvas canvas(source, width, height, false);
    if (canvas.Dc() != nullptr && paint(source, canvas.Dc())) {
      shot.bits = canvas.Words();
      shot.area = area;
    }
  }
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

// ---- What a list or combo box drew ------------------------------------------------------------------------------

constexpr int kFullContrast = 144;  // luminance apart from the background that reads as full black or colour
constexpr int kContrastPixels = 4;  // so many such pixels make a picture, not a stray pixel of an edge
constexpr int kPictureTextGap = 3;  // the least blank columns between a picture in a row and the row's text

int Luminance(DWORD pixel)
{
  const int r = static_cast<int>((pixel >> 16) & 0xFF);
  const int g = static_cast<int>((pixel >> 8) & 0xFF);
  const int b = static_cast<int>(pixel & 0xFF);
  return (r * 299 + g * 587 + b * 114) / 1000;
}

// A text a control drew: where it starts and how wide it drew it, in the control's client area.
struct DrawnText {
  std::u16string text;
  RECT rect{};  // DrawTextW's rectangle, or from the point of ExtTextOutW / TextOutW to the drawn width
  UINT format = 0;
};

struct DrawnIcon {
  POINT at{};
};

// One paint of a control into a picture of its own, with the texts and icons it drew (read by the DC's recorder).
struct Painted {
  RECT client{};
  std::vector<DWORD> bits;  // top-down rows of the client area
  std::vector<DrawnText> texts;
  std::vector<DrawnIcon> icons;
  [[nodiscard]] DWORD At(LONG x, LONG y) const
  {
    return bits[static_cast<size_t>(y) * static_cast<size_t>(client.right) + static_cast<size_t>(x)];
  }
  [[nodiscard]] bool Holds(LONG x, LONG y) const
  {
    return !bits.empty() && x >= 0 && y >= 0 && x < client.right && y < client.bottom;
  }
};

// "DrawTextW \"text\" l t r b format", "ExtTextOutW x y options \"text\"", "TextOutW x y \"text\"",
// "DrawIconEx x y w h flags": the calls the picture's recorder saw.
void ReadRecordedLine(void* context, const char* line)
{
  auto* painted = static_cast<Painted*>(context);
  const std::string_view text(line);
  const size_t open = text.find('"');
  const size_t close = text.rfind('"');
  if (text.starts_with("DrawIconEx ")) {
    DrawnIcon icon;
    long x = 0, y = 0;
    if (std::sscanf(line, "DrawIconEx %ld %ld", &x, &y) == 2) {
      icon.at = POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
      painted->icons.push_back(icon);
    }
    return;
  }
  if (open == std::string_view::npos || close <= open) return;
  DrawnText drawn;
  drawn.text = utf_ToUtf16Lenient(text.substr(open + 1, close - open - 1));
  long a = 0, b = 0, c = 0, d = 0;
  unsigned format = 0;
  if (text.starts_with("DrawTextW ")) {
    if (std::sscanf(line + close + 1, " %ld %ld %ld %ld %u", &a, &b, &c, &d, &format) != 5) return;
    drawn.rect = RECT{static_cast<LONG>(a), static_cast<LONG>(b), static_cast<LONG>(c), static_cast<LONG>(d)};
    drawn.format = format;
  } else if (text.starts_with("ExtTextOutW ") || text.starts_with("TextOutW ")) {
    if (std::sscanf(line + text.find(' ') + 1, "%ld %ld", &a, &b) != 2) return;
    drawn.rect = RECT{static_cast<LONG>(a), static_cast<LONG>(b), static_cast<LONG>(a), static_cast<LONG>(b)};
    drawn.format = DT_SINGLELINE;  // drawn from its point on: measured below
  } else {
    return;
  }
  painted->texts.push_back(std::move(drawn));
}

// The control painted alone into a picture of its client area's size, the recorder on its DC.
Painted PaintRecorded(HWND window, HWND control)
{
  Painted out;
  GetClientRect(control, &out.client);
  const LONG width = out.client.right;
  const LONG height = out.client.bottom;
  if (width <= 0 || height <= 0) return out;
  HDC source = GetDC(window);
  if (source == nullptr) return out;
  {
    const CtlCanvas canvas(source, width, height, true);
    if (HDC memory = canvas.Dc(); memory != nullptr) {
      plat_SetDcRecorder(memory, ReadRecordedLine, &out);
      SendMessageW(control, WM_PAINT, reinterpret_cast<WPARAM>(memory), 0);
      plat_SetDcRecorder(memory, nullptr, nullptr);
      // A text drawn from a point reaches as far as it is wide in the control's font, which its paint selects.
      for (DrawnText& t : out.texts) {
        if (t.rect.right == t.rect.left) t.rect.right = t.rect.left + ctl_TextWidth(control, t.text);
      }
      out.bits = canvas.Words();
    }
  }
  ReleaseDC(window, source);
  InvalidateRect(control, nullptr, TRUE);
  return out;
}

bool IsListOrCombo(const Placed& p) { return p.cls == u"COMBOBOX" || p.cls == u"LISTBOX"; }
bool IsOwnerDrawn(const Placed& p)
{
  if (p.cls == u"COMBOBOX") return (p.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
  return p.cls == u"LISTBOX" && (p.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}

// Where a list or combo box shows its entries' texts, in its client area: a drop-down combo's field left of its
// button, a list inside its border and left of its scroll bar.
RECT EntryRoom(const Placed& p)
{
  RECT room = ctl_InsideBorder(p.window);
  if (p.cls == u"COMBOBOX") {
    const RECT button = ctl_ComboButtonRect(p.window);
    if (!IsRectEmpty(&button)) {
      room = RECT{button.left - (button.right - button.left), button.top, button.left, button.bottom};
      RECT client{};
      GetClientRect(p.window, &client);
      room.left = client.left + 2;
    }
  } else if ((p.style & WS_VSCROLL) != 0 && SendMessageW(p.window, LB_GETCOUNT, 0, 0) * ctl_LineHeight(p.window) >
                                                room.bottom - room.top) {
    room.right -= GetSystemMetrics(SM_CXVSCROLL);
  }
  return room;
}

// The texts of the entries a list or combo box holds (a combo's chosen entry, a list's every entry), each cut at
// its tabs and carriage returns into the parts a row shows in its columns.
std::vector<std::u16string> EntryParts(const Placed& p)
{
  std::vector<std::u16string> parts;
  auto add = [&](int index) {
    WCHAR entry[kTitleChars] = {};
    if (plat_GetItemText(p.window, index, entry, kTitleChars) < 0) return;
    const std::u16string_view text(entry);
    size_t start = 0;
    while (start <= text.size()) {
      const size_t end = std::min(text.find_first_of(u"\t\r\n", start), text.size());
      if (end > start) parts.emplace_back(text.substr(start, end - start));
      start = end + 1;
    }
  };
  if (p.cls == u"COMBOBOX") {
    add(static_cast<int>(SendMessageW(p.window, CB_GETCURSEL, 0, 0)));
  } else {
    const auto count = static_cast<int>(SendMessageW(p.window, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) add(i);
  }
  return parts;
}

// A drawn text that ends in an ellipsis (three dots or the one character), or that DrawTextW shortened with one:
// the part drawn before it; nothing when the text was drawn whole.
bool CutWithEllipsis(HWND control, const DrawnText& t, std::u16string* before)
{
  std::u16string_view text(t.text);
  for (std::u16string_view dots : {std::u16string_view(u"..."), std::u16string_view(u"\u2026")}) {
    if (text.size() > dots.size() && text.ends_with(dots)) {
      *before = std::u16string(text.substr(0, text.size() - dots.size()));
      return true;
    }
  }
  constexpr UINT kPathEllipsis = 0x4000;
  constexpr UINT kWordEllipsis = 0x40000;
  constexpr UINT kEllipses = DT_END_ELLIPSIS | kPathEllipsis | kWordEllipsis;
  if ((t.format & kEllipses) != 0 && ctl_TextWidth(control, text) > t.rect.right - t.rect.left) {
    *before = std::u16string(text.substr(0, ctl_Fit(control, text, t.rect.right - t.rect.left)));
    return true;
  }
  return false;
}

// The values a list or combo box shows cut with an ellipsis though a person could have had them whole: the whole
// text fits the entry's room, or (too wide for it) does not fit where the list shows its entries (a drop-down
// list's width; a list box has none wider than itself).
void CheckEllipses(const Placed& p, const Painted& painted, Report& report)
{
  if (!IsListOrCombo(p) || painted.texts.empty()) return;
  const RECT room = EntryRoom(p);
  const std::vector<std::u16string> parts = EntryParts(p);
  const int dropped = p.cls == u"COMBOBOX" ? static_cast<int>(SendMessageW(p.window, CB_GETDROPPEDWIDTH, 0, 0)) : 0;
  for (const DrawnText& t : painted.texts) {
    std::u16string before;
    if ((t.format & DT_CALCRECT) != 0 || !CutWithEllipsis(p.window, t, &before) || before.empty()) continue;
    const auto whole = std::find_if(parts.begin(), parts.end(), [&](const std::u16string& part) {
      return part.size() > before.size() && part.starts_with(before);
    });
    if (whole == parts.end()) continue;
    const int width = ctl_TextWidth(p.window, *whole);
    const bool fits = width <= room.right - room.left - kComboInset;
    const bool listShowsIt = p.cls == u"COMBOBOX" && width <= dropped - GetSystemMetrics(SM_CXVSCROLL) - kComboInset;
    if (fits || !listShowsIt) report.Add(PLAT_LAYOUT_ELLIPSIS, p, nullptr, *whole);
  }
}

// An owner-drawn entry's text that runs past the room its combo or list shows entries in: cut by the drop-down
// button or the scroll bar without an ellipsis.
std::u16string OwnerTextBeyondRoom(const Placed& p, const Painted& painted)
{
  if (!IsOwnerDrawn(p)) return {};
  const RECT room = EntryRoom(p);
  for (const DrawnText& t : painted.texts) {
    if ((t.format & DT_CALCRECT) != 0 || t.rect.top >= room.bottom || t.rect.left >= room.right) continue;
    const int width = ctl_TextWidth(p.window, t.text);
    if (t.rect.left + width > room.right) return t.text;
  }
  return {};
}

// An icon an entry's row draws with no blank room between it and the row's text after it: read on the painted
// row from the icon's first drawn column to the text's first.
bool IconTouchesText(const Painted& painted, int rowHeight)
{
  for (const DrawnIcon& icon : painted.icons) {
    const LONG top = icon.at.y;
    const LONG bottom = std::min<LONG>(top + rowHeight, painted.client.bottom);
    const auto next = std::find_if(painted.texts.begin(), painted.texts.end(), [&](const DrawnText& t) {
      return (t.format & DT_CALCRECT) == 0 && t.rect.left > icon.at.x && t.rect.top < bottom &&
             t.rect.top + rowHeight > top && !t.text.empty();
    });
    if (next == painted.texts.end() || !painted.Holds(icon.at.x, top)) continue;
    // The row's background: what the row shows left of the icon, else its most common colour.
    std::map<DWORD, int> seen;
    for (LONG y = top; y < bottom; ++y) {
      for (LONG x = icon.at.x; x < std::min<LONG>(next->rect.right, painted.client.right); ++x) ++seen[painted.At(x, y)];
    }
    if (seen.empty()) continue;
    const DWORD background =
        std::max_element(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    auto inked = [&](LONG x) {
      for (LONG y = top; y < bottom; ++y) {
        if (painted.At(x, y) != background) return true;
      }
      return false;
    };
    LONG x = icon.at.x;
    const LONG end = std::min<LONG>(next->rect.right, painted.client.right);
    while (x < end && !inked(x)) ++x;  // the icon's first column
    while (x < end && inked(x)) ++x;   // past its last
    LONG gap = 0;
    while (x < end && !inked(x)) {
      ++gap;
      ++x;
    }
    if (x < end && gap < kPictureTextGap) return true;
  }
  return false;
}

// A system colour as a pixel of the pictures read here.
DWORD PixelOf(COLORREF colour)
{
  return (static_cast<DWORD>(GetRValue(colour)) << 16) | (static_cast<DWORD>(GetGValue(colour)) << 8) | GetBValue(colour);
}

// How many of the pixels stand at full contrast against the background.
int FullContrastAgainst(const std::vector<DWORD>& pixels, DWORD background)
{
  const int level = Luminance(background);
  return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [&](DWORD pixel) {
    return std::abs(Luminance(pixel) - level) > kFullContrast;
  }));
}

// How many of the pixels stand at full contrast against the most common colour among them.
int FullContrastPixels(const std::vector<DWORD>& pixels)
{
  std::map<DWORD, int> seen;
  for (DWORD pixel : pixels) ++seen[pixel & 0xFFFFFF];
  if (seen.empty()) return 0;
  const DWORD background =
      std::max_element(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  return FullContrastAgainst(pixels, background);
}

// A dimmed owner-drawn list or combo that draws a picture of an entry (an icon, a colour) at full contrast in the
// room of its entries, where its dimmed text stands grey.
bool DrawsFullContrastDimmed(const Placed& p, const Painted& painted)
{
  if (!IsOwnerDrawn(p) || IsWindowEnabled(p.window) || painted.bits.empty()) return false;
  const RECT room = EntryRoom(p);
  std::vector<DWORD> inside;
  for (LONG y = std::max<LONG>(room.top, 0); y < std::min(room.bottom, painted.client.bottom); ++y) {
    for (LONG x = std::max<LONG>(room.left, 0); x < std::min(room.right, painted.client.right); ++x) {
      inside.push_back(painted.At(x, y));
    }
  }
  return FullContrastPixels(inside) >= kContrastPixels;
}

// ---- Dimmed and live --------------------------------------------------------------------------------------------

bool IsPushButton(const Placed& p)
{
  const DWORD type = p.style & kTypeMask;
  return p.cls == u"BUTTON" && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

bool IsUpDown(const Placed& p) { return p.cls == usr_Upper(UPDOWN_CLASSW); }
bool IsReadOnlyEdit(const Placed& p) { return p.cls == u"EDIT" && (p.style & ES_READONLY) != 0; }
// A static that shows a text: one of the text types with something to read (not blanks alone).
bool IsTextStatic(const Placed& p)
{
  const DWORD type = p.style & kTypeMask;
  return p.cls == u"STATIC" && p.text.find_first_not_of(u" \u3000\r\n\t") != std::u16string::npos &&
         (type <= SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP);
}
// What a person reads as dimmed: a disabled control, or an edit that only shows its value.
bool LooksDimmed(const Placed& p) { return !IsWindowEnabled(p.window) || IsReadOnlyEdit(p); }

// A picture drawn at full contrast beside a control that is dimmed: a small picture (no taller than twice the
// control) on the control's row, its middle within the control's height, close before or after it (nearer than
// the gap between two columns of a page).
const Placed* DimmedBeside(const Placed& picture, const Drawn& drawn, const std::vector<Placed>& controls)
{
  if (drawn.set.empty()) return nullptr;
  std::vector<DWORD> ink;
  for (size_t i = 0; i < drawn.set.size() && i < drawn.pixels.size(); ++i) {
    if (drawn.set[i]) ink.push_back(drawn.pixels[i]);
  }
  // The ink is told against the window's background around it, not against itself.
  if (FullContrastAgainst(ink, PixelOf(GetSysColor(COLOR_3DFACE))) < kContrastPixels) return nullptr;
  const LONG middle = (picture.rect.top + picture.rect.bottom) / 2;
  for (const Placed& c : controls) {
    if (&c == &picture || !c.visible || IsGroupBox(c) || IsChildDialog(c) || IsPicture(c) || !LooksDimmed(c)) continue;
    const LONG height = c.rect.bottom - c.rect.top;
    if (middle < c.rect.top || middle >= c.rect.bottom || picture.rect.bottom - picture.rect.top > 2 * height) continue;
    const LONG gap = std::max(c.rect.left - picture.rect.right, picture.rect.left - c.rect.right);
    if (gap >= 0 && gap <= kBesideGap) return &c;
  }
  return nullptr;
}

// The field a label names: the nearest control after it on its row, else the nearest below it (texts, pictures and
// frames are no fields).
const Placed* FieldOf(const Placed& label, const std::vector<Placed>& controls)
{
  const Placed* beside = nullptr;
  const Placed* below = nullptr;
  const LONG rowSlack = (label.rect.bottom - label.rect.top) / 2 + 3;
  for (const Placed& c : controls) {
    if (&c == &label || !c.visible || IsGroupBox(c) || IsChildDialog(c) || c.cls == u"STATIC" || IsPushButton(c)) {
      continue;
    }
    const bool sameRow = std::abs(c.rect.top - label.rect.top) <= rowSlack &&
                         c.rect.left >= label.rect.left + (label.rect.right - label.rect.left) / 2 &&
                         c.rect.left <= label.rect.right + kLabelGap;
    const bool under = c.rect.top >= label.rect.top + (label.rect.bottom - label.rect.top) / 2 &&
                       c.rect.top <= label.rect.bottom + kLabelGap && c.rect.left < label.rect.right &&
                       c.rect.right > label.rect.left;
    if (sameRow && (beside == nullptr || c.rect.left < beside->rect.left)) beside = &c;
    if (under && (below == nullptr || c.rect.top < below->rect.top)) below = &c;
  }
  return beside != nullptr ? beside : below;
}

// The field a unit ("mm", "%") stands after: a number field or its up-down control just before it on its row.
const Placed* FieldBeforeUnit(const Placed& unit, const std::vector<Placed>& controls)
{
  const Placed* found = nullptr;
  for (const Placed& c : controls) {
    if (&c == &unit || !c.visible || !(c.cls == u"EDIT" || IsUpDown(c) || c.cls == u"COMBOBOX")) continue;
    const LONG middle = (unit.rect.top + unit.rect.bottom) / 2;
    if (middle < c.rect.top || middle >= c.rect.bottom || c.rect.right > unit.rect.left ||
        unit.rect.left - c.rect.right > kLabelGap / 2) {
      continue;
    }
    if (found == nullptr || c.rect.right > found->rect.right) found = &c;
  }
  return found;
}

// A label and its field in states a person reads as different: a live label before a dimmed field, or a dimmed
// label before a live field (a field that only shows its value goes with either).
bool StatesDiffer(const Placed& label, const Placed& field)
{
  const bool labelLive = IsWindowEnabled(label.window) != FALSE;
  const bool fieldLive = IsWindowEnabled(field.window) != FALSE;
  if (IsReadOnlyEdit(field) && fieldLive) return false;
  return labelLive != fieldLive;
}

// A short text right after a number field: its unit.
bool IsUnit(const Placed& p) { return IsTextStatic(p) && !IsLabel(p) && p.text.size() <= 4; }

// A heading: a short text static with no colon, nothing on its row, and controls set under it.
const Placed* HeadedField(const Placed& heading, const std::vector<Placed>& controls)
{
  constexpr size_t kHeadingChars = 8;
  if (!IsTextStatic(heading) || heading.text.size() > kHeadingChars ||
      heading.text.find_first_of(u":\uFF1A") != std::u16string::npos) {
    return nullptr;
  }
  for (const Placed& c : controls) {
    if (&c == &heading || !c.visible || IsChildDialog(c)) continue;
    const bool sameRow = c.rect.top < heading.rect.bottom && c.rect.bottom > heading.rect.top;
    if (sameRow && c.rect.left >= heading.rect.right) return nullptr;
  }
  const Placed* first = nullptr;
  for (const Placed& c : controls) {
    if (&c == &heading || !c.visible || IsGroupBox(c) || IsChildDialog(c) || c.cls == u"STATIC") continue;
    const bool under = c.rect.top >= heading.rect.bottom && c.rect.top <= heading.rect.bottom + kLabelGap &&
                       c.rect.left >= heading.rect.left && c.rect.left < heading.rect.right;
    if (under && (first == nullptr || c.rect.top < first->rect.top ||
                  (c.rect.top == first->rect.top && c.rect.left < first->rect.left))) {
      first = &c;
    }
  }
  return first;
}

// The first control a captioned group box holds (texts and pictures aside): what its caption names.
const Placed* GroupedField(const Placed& group, const std::vector<Placed>& controls)
{
  if (!IsGroupBox(group) || group.text.empty()) return nullptr;
  const Placed* first = nullptr;
  for (const Placed& c : controls) {
    if (&c == &group || !c.visible || IsGroupBox(c) || IsChildDialog(c) || c.cls == u"STATIC" ||
        !Contains(group.rect, c.rect)) {
      continue;
    }
    // Reading order: by rows (tops within a few pixels make one row), then from the left.
    constexpr LONG kRowSlack = 8;
    if (first == nullptr || c.rect.top < first->rect.top - kRowSlack ||
        (std::abs(c.rect.top - first->rect.top) <= kRowSlack && c.rect.left < first->rect.left)) {
      first = &c;
    }
  }
  return first;
}

void CheckStates(const std::vector<Placed>& controls, Report& report)
{
  for (const Placed& c : controls) {
    if (const Placed* field = c.visible ? GroupedField(c, controls) : nullptr; field != nullptr && StatesDiffer(c, *field)) {
      report.Add(PLAT_LAYOUT_STATE, c, field, c.text);
    }
    if (!c.visible || !IsTextStatic(c)) continue;
    const Placed* unitOf = IsUnit(c) ? FieldBeforeUnit(c, controls) : nullptr;
    const Placed* field = IsLabel(c) ? FieldOf(c, controls) : unitOf != nullptr ? unitOf : HeadedField(c, controls);
    if (field != nullptr && StatesDiffer(c, *field)) report.Add(PLAT_LAYOUT_STATE, c, field, c.text);
  }
}

// ---- Edges and bands --------------------------------------------------------------------------------------------

// Where a control draws: a text static's text within its frame as it aligns it, a check box's or radio button's box
// and caption, a picture's drawn pixels; any other control its whole frame.
RECT InkOf(const Placed& p, const Drawn& drawn)
{
  const DWORD type = p.style & kTypeMask;
  const int width = p.rect.right - p.rect.left;
  // A text static with nothing to say draws nothing.
  if (p.cls == u"STATIC" && p.text.empty() && !IsPicture(p) && (type <= SS_RIGHT || type == SS_SIMPLE ||
                                                                type == SS_LEFTNOWORDWRAP)) {
    return RECT{};
  }
  if (IsTextStatic(p)) {
    const UINT format = DT_EXPANDTABS | ((p.style & SS_NOPREFIX) ? DT_NOPREFIX : 0) |
                        (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK);
    const RECT m = Measure(p.window, p.text, format, width);
    const LONG inkWidth = std::min<LONG>(m.right - m.left, width);
    const LONG left = type == SS_CENTER  ? p.rect.left + (width - inkWidth) / 2
                      : type == SS_RIGHT ? p.rect.right - inkWidth
                                         : p.rect.left;
    return RECT{left, p.rect.top, left + inkWidth, std::min<LONG>(p.rect.top + (m.bottom - m.top), p.rect.bottom)};
  }
  if (p.cls == u"BUTTON" && !IsGroupBox(p) && (p.style & (BS_ICON | BS_BITMAP)) == 0 &&
      (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
       type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)) {
    const RECT text = p.text.empty() ? RECT{} : Measure(p.window, p.text, DT_SINGLELINE, 0);
    const LONG caption = p.text.empty() ? 0 : kBoxGap + text.right;
    // The box and the caption are set in the middle of the control's height.
    const LONG tall = std::min<LONG>(std::max<LONG>(kBoxSize, text.bottom), p.rect.bottom - p.rect.top);
    const LONG top = p.rect.top + (p.rect.bottom - p.rect.top - tall) / 2;
    return RECT{p.rect.left, top, std::min<LONG>(p.rect.left + kBoxSize + caption, p.rect.right), top + tall};
  }
  if (!drawn.set.empty()) {
    RECT ink{drawn.rect.right, drawn.rect.bottom, drawn.rect.left, drawn.rect.top};
    for (LONG y = drawn.rect.top; y < drawn.rect.bottom; ++y) {
      for (LONG x = drawn.rect.left; x < drawn.rect.right; ++x) {
        if (!drawn.At(x, y)) continue;
        ink = RECT{std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1), std::max(ink.bottom, y + 1)};
      }
    }
    return ink.left < ink.right ? ink : RECT{};
  }
  return p.rect;
}

// Whether two drawn areas meet edge to edge with no pixel between them (and do not lie on each other).
bool EdgeToEdge(const RECT& a, const RECT& b)
{
  if (IsRectEmpty(&a) || IsRectEmpty(&b)) return false;
  const bool rows = a.top < b.bottom && b.top < a.bottom;
  const bool columns = a.left < b.right && b.left < a.right;
  return (rows && (a.right == b.left || b.right == a.left)) || (columns && (a.bottom == b.top || b.bottom == a.top));
}

// Drawn edge to edge on purpose: an up-down control and the field it steps, and lines of text set one under the
// other (a text's height holds the room between its lines).
bool Attached(const Placed& a, const Placed& b)
{
  if ((IsUpDown(a) && b.cls == u"EDIT") || (IsUpDown(b) && a.cls == u"EDIT")) return true;
  const bool stacked = a.rect.bottom <= b.rect.top || b.rect.bottom <= a.rect.top;
  return stacked && IsTextStatic(a) && IsTextStatic(b);
}

// A dialog's OK and Cancel: the row of buttons at its foot, by their ids or their captions.
bool IsCloseButton(const Placed& p)
{
  constexpr int kOkIds[] = {IDOK, IDCANCEL, 1091, 1092};
  constexpr std::u16string_view kCaptions[] = {u"OK", u"キャンセル", u"Cancel"};
  return IsPushButton(p) && (std::find(std::begin(kOkIds), std::end(kOkIds), p.id) != std::end(kOkIds) ||
                             std::find(std::begin(kCaptions), std::end(kCaptions), p.text) != std::end(kCaptions));
}

// The blank band between a dialog's last control and its row of OK and Cancel, when it is taller than a row and the
// dialog's margin above the buttons: the room of rows the dialog hides, or a dialog taller than what it shows.
void CheckBand(HWND window, const std::vector<Placed>& controls, const std::vector<RECT>& ink, Report& report)
{
  // A sheet's buttons stand under its pages, whose free room is the sheet's, not a band of its own.
  if (std::any_of(controls.begin(), controls.end(), IsChildDialog)) return;
  const Placed* close = nullptr;
  for (const Placed& c : controls) {
    if (c.visible && IsCloseButton(c) && (close == nullptr || c.rect.top < close->rect.top)) close = &c;
  }
  if (close == nullptr) return;
  const Placed* last = nullptr;
  for (size_t i = 0; i < controls.size(); ++i) {
    const Placed& c = controls[i];
    if (!c.visible || IsChildDialog(c) || IsRectEmpty(&ink[i]) || c.rect.bottom > close->rect.top) continue;
    if (last == nullptr || c.rect.bottom > last->rect.bottom) last = &c;
  }
  if (last == nullptr) return;
  // The dialog's margin (7 units) and one row: a field or button 14 units high and the 4 units to the next.
  RECT room{0, 0, 0, 7 + 14 + 4};
  MapDialogRect(window, &room);
  const LONG band = close->rect.top - last->rect.bottom;
  if (band > room.bottom) {
    report.Add(PLAT_LAYOUT_BAND, *last, close, u"");
  }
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
  std::vector<RECT> ink(controls.size());
  for (size_t i = 0; i < controls.size() && !hiddenToo; ++i) {
    if (controls[i].visible && !IsChildDialog(controls[i])) ink[i] = InkOf(controls[i], drawn[i]);
  }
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
      if (IsListOrCombo(a)) {
        // An editable combo is a field a person types into; its list may well be empty.
        const bool typed = a.cls == u"COMBOBOX" && (a.style & 0x3) != CBS_DROPDOWNLIST;
        if (!typed && plat_GetItemCount(a.window) == 0) report.Add(PLAT_LAYOUT_EMPTY, a, nullptr, u"");
        const Painted painted = PaintRecorded(window, a.window);
        CheckEllipses(a, painted, report);
        if (const std::u16string beyond = OwnerTextBeyondRoom(a, painted); !beyond.empty()) {
          report.Add(PLAT_LAYOUT_VALUE, a, nullptr, beyond);
        }
        if (IconTouchesText(painted, ctl_LineHeight(a.window))) report.Add(PLAT_LAYOUT_TOUCHING, a, &a, u"");
        if (DrawsFullContrastDimmed(a, painted)) report.Add(PLAT_LAYOUT_DIMMED, a, &a, u"");
      }
      if (IsPicture(a)) {
        if (const Placed* dimmed = DimmedBeside(a, drawn[i], controls)) report.Add(PLAT_LAYOUT_DIMMED, a, dimmed, u"");
      }
    }
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const Placed& b = controls[j];
      RECT both{};
      if (!hiddenToo && b.visible && !IsChildDialog(b) && !IntersectRect(&both, &a.rect, &b.rect) && !Attached(a, b) &&
          !SunkenHeaders(a, b) && EdgeToEdge(ink[i], ink[j])) {
        report.Add(PLAT_LAYOUT_ADJACENT, a, &b, u"");
      }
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
  if (!hiddenToo) {
    CheckStates(controls, report);
    CheckBand(window, controls, ink, report);
  }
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
    case PLAT_LAYOUT_ELLIPSIS:
      line = u"ellipsis " + Number(f.first) + u": \"" + text + u"\" is cut though it has room";
      break;
    case PLAT_LAYOUT_EMPTY:
      line = u"empty " + Number(f.first) + u": shown with nothing to choose";
      break;
    case PLAT_LAYOUT_DIMMED:
      line = f.first == f.second ? u"dimmed " + Number(f.first) + u": dimmed but draws a picture at full contrast"
                                 : u"dimmed " + Number(f.first) + u" " + Number(f.second) +
                                       u": a picture at full contrast beside the dimmed " + Number(f.second);
      break;
    case PLAT_LAYOUT_TOUCHING:
      line = u"touching " + Number(f.first) + u": a row's picture touches its text";
      break;
    case PLAT_LAYOUT_ADJACENT:
      line = u"adjacent " + Number(f.first) + u" " + Number(f.second) + u": edge to edge, " + Where(f.firstRect) +
             u" and " + Where(f.secondRect);
      break;
    case PLAT_LAYOUT_BAND:
      line = u"band " + Number(f.first) + u" " + Number(f.second) + u": " +
             Number(f.secondRect.top - f.firstRect.bottom) + u" blank pixels above the buttons";
      break;
    case PLAT_LAYOUT_STATE:
      line = u"state " + Number(f.first) + u" " + Number(f.second) + u": \"" + text + u"\" is " +
             u"not in the state of " + Number(f.second);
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
