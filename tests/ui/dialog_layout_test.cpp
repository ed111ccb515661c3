// The layout check over every dialog template of the driver's resource file: each template is laid out as the
// driver opens it (dialog units, the template's own font, list entries measured by the pages' rule) and looked
// at for what a person would see as broken: visible controls on top of each other, captions cut, a combo box
// whose entries make it taller than its row, a control outside its dialog. A finding fails the check unless
// dialog_layout_allow.txt beside this file lists it with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ui/core/page_engine.h"
#include "win/gdi_raster.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

constexpr int kBoxSize = 13;       // a check box or radio circle, and the gap after it: as the button class draws
constexpr int kBoxGap = 4;
constexpr int kPushInset = 3;      // a push button's edge
constexpr int kGroupIndent = 8;    // a group box caption's indent on both sides
constexpr DWORD kTypeMask = 0x1F;  // SS_TYPEMASK and BS_TYPEMASK alike

BOOL CollectTemplate(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param)
{
  if (IS_INTRESOURCE(name)) {
    reinterpret_cast<std::vector<int>*>(param)->push_back(static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
  }
  return TRUE;
}

// Owner-drawn list entries get the height the pages give them (icon lists are taller).
INT_PTR CALLBACK LayoutProc(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
  if (message == WM_MEASUREITEM && lParam != 0) {
    auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    measure->itemHeight = ctl_GetListEntryHeight(dialog, measure->CtlID);
    return TRUE;
  }
  return FALSE;
}

struct Placed {
  int id = 0;
  std::u16string cls;  // upper case
  DWORD style = 0;
  RECT rect{};         // in the dialog's client area
  std::u16string text;
  bool visible = false;
  HWND window = nullptr;
};

std::u16string Upper(std::u16string s)
{
  for (auto& c : s) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return s;
}

std::string Narrow(const std::u16string& s)
{
  std::string out;
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<size_t>(std::max(n, 0)));
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::vector<Placed> Controls(HWND dialog)
{
  std::vector<Placed> out;
  for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    Placed p;
    p.window = c;
    p.id = GetDlgCtrlID(c);
    WCHAR cls[64] = {};
    GetClassNameW(c, cls, 64);
    p.cls = Upper(cls);
    p.style = static_cast<DWORD>(GetWindowLongPtrW(c, GWL_STYLE));
    p.visible = (p.style & WS_VISIBLE) != 0;
    GetWindowRect(c, &p.rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&p.rect), 2);
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(c)) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(c, text.data(), static_cast<int>(text.size()))));
    p.text = text;
    out.push_back(std::move(p));
  }
  return out;
}

bool IsGroupBox(const Placed& p) { return p.cls == u"BUTTON" && (p.style & kTypeMask) == BS_GROUPBOX; }

bool Contains(const RECT& outer, const RECT& inner)
{
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The text's extent in the control's font: DrawTextW's measure with the format the control draws with.
RECT Measure(const Placed& p, const std::u16string& text, UINT format, int width)
{
  HDC dc = GetDC(p.window);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(p.window, WM_GETFONT, 0, 0));
  HGDIOBJ kept = font != nullptr ? SelectObject(dc, font) : nullptr;
  RECT r{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
  if (kept != nullptr) SelectObject(dc, kept);
  ReleaseDC(p.window, dc);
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
    const RECT r = Measure(p, p.text, format, width);
    return r.right <= width && r.bottom <= height;
  }
  if (p.cls != u"BUTTON" || (p.style & (BS_ICON | BS_BITMAP)) != 0) return true;
  const UINT line = (p.style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (p.style & BS_PUSHLIKE)) {
    const int inset = kPushInset + (type == BS_DEFPUSHBUTTON ? 1 : 0);
    const RECT r = Measure(p, p.text, line, width - 2 * inset);
    return r.right <= width - 2 * inset && r.bottom <= height;
  }
  if (type == BS_GROUPBOX) return Measure(p, p.text, DT_SINGLELINE, width).right <= width - 2 * kGroupIndent;
  if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
      type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
    const int room = width - kBoxSize - kBoxGap;
    const RECT r = Measure(p, p.text, line, room);
    return r.right <= room && r.bottom <= height;
  }
  return true;
}

// The findings of one template, each "<template> <kind> <ids>" with what it saw after a colon.
std::vector<std::pair<std::string, std::string>> CheckTemplate(HMODULE module, int id, HWND owner)
{
  std::vector<std::pair<std::string, std::string>> out;
  const std::string name = std::to_string(id);
  HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(id), owner, LayoutProc, 0);
  if (dialog == nullptr) {
    out.emplace_back(name + " opens", "the template does not open");
    return out;
  }
  RECT client{};
  GetClientRect(dialog, &client);
  const std::vector<Placed> controls = Controls(dialog);
  auto where = [](const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
  };
  for (size_t i = 0; i < controls.size(); ++i) {
    const Placed& a = controls[i];
    const std::string ida = std::to_string(a.id);
    if (!Contains(client, a.rect)) {
      out.emplace_back(name + " outside " + ida, where(a.rect) + " beyond the dialog's " + where(client));
    }
    if (!CaptionFits(a)) out.emplace_back(name + " caption " + ida, "\"" + Narrow(a.text) + "\" does not fit " + where(a.rect));
    if (!a.visible) continue;
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const Placed& b = controls[j];
      RECT both{};
      if (!b.visible || !IntersectRect(&both, &a.rect, &b.rect)) continue;
      if ((IsGroupBox(a) && Contains(a.rect, b.rect)) || (IsGroupBox(b) && Contains(b.rect, a.rect))) continue;
      const bool combo = a.cls == u"COMBOBOX" || b.cls == u"COMBOBOX";
      out.emplace_back(name + (combo ? " combo " : " overlap ") + ida + " " + std::to_string(b.id),
                       where(a.rect) + " and " + where(b.rect));
    }
  }
  DestroyWindow(dialog);
  return out;
}

// The reviewed exceptions: "<template> <kind> <ids>  # reason", one a line.
std::map<std::string, std::string> AllowList()
{
  std::map<std::string, std::string> out;
  std::ifstream in(std::string(MIREL_TEST_SOURCE_DIR) + "/tests/ui/dialog_layout_allow.txt");
  std::string line;
  while (std::getline(in, line)) {
    const size_t hash = line.find('#');
    std::string key = line.substr(0, hash);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (key.empty()) continue;
    std::string reason = hash == std::string::npos ? "" : line.substr(hash + 1);
    out[key] = reason;
  }
  return out;
}

TEST(DialogLayout, EveryTemplateIsLaidOutCleanly)
{
  const std::string file = std::string(MIREL_TEST_DRIVER_DIR) + "/mirelres.xrs";
  std::u16string wide(file.begin(), file.end());
  HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << file;
  std::vector<int> templates;
  ASSERT_TRUE(EnumResourceNamesW(module, RT_DIALOG, CollectTemplate, reinterpret_cast<LONG_PTR>(&templates)));
  HWND owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 1200, 1000, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);

  const std::map<std::string, std::string> allowed = AllowList();
  for (const auto& [key, reason] : allowed) EXPECT_FALSE(reason.empty()) << "allow-list entry without a reason: " << key;
  std::set<std::string> seen;
  std::ostringstream unlisted;
  for (const int id : templates) {
    for (const auto& [key, detail] : CheckTemplate(module, id, owner)) {
      seen.insert(key);
      if (!allowed.contains(key)) unlisted << "  " << key << ": " << detail << "\n";
    }
  }
  EXPECT_TRUE(unlisted.str().empty()) << "layout findings not in the allow-list:\n" << unlisted.str();
  for (const auto& [key, reason] : allowed) {
    EXPECT_TRUE(seen.contains(key)) << "allow-list entry no longer found (remove it): " << key;
  }
  DestroyWindow(owner);
  FreeLibrary(module);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
