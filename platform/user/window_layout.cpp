// The layout check of a window's controls as they stand: what a person would see as broken (controls on top of
// each other, captions cut by their control, controls beyond the window, tab titles cut).
#include <algorithm>
#include <string>
#include <vector>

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
  for (size_t i = 0; i < controls.size(); ++i) {
    const Placed& a = controls[i];
    if (!a.visible && !hiddenToo) continue;
    if (!Contains(client, a.rect)) report.Add(PLAT_LAYOUT_OUTSIDE, a, nullptr, a.text);
    if (!CaptionFits(a)) report.Add(PLAT_LAYOUT_CAPTION, a, nullptr, a.text);
    if (a.visible && a.cls == usr_Upper(WC_TABCONTROLW)) CheckTabs(a, report);
    if (!a.visible || IsChildDialog(a)) continue;
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const Placed& b = controls[j];
      RECT both{};
      if (!b.visible || IsChildDialog(b) || !IntersectRect(&both, &a.rect, &b.rect)) continue;
      if ((IsGroupBox(a) && Contains(a.rect, b.rect)) || (IsGroupBox(b) && Contains(b.rect, a.rect))) continue;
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
