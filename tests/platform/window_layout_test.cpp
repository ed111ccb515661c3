// The layout check of a shown window, on what its controls draw and hold: a picture over another control, a
// picture cut by its frame, an owner-drawn entry over its combo's drop-down button, a value cut without an
// ellipsis, a label that leads to nothing.
#include <functional>
#include <string>
#include <vector>

#include "ctl_fixture.h"
#include "win/ui_driver.h"

namespace { namespace MIREL_UNITY_ID {

using namespace ctltest;

// An owner-drawn combo's host that draws the chosen entry as the icon at an offset from the entry's left, or from
// its right when the offset is negative (an icon placed past the entry's end runs over the drop-down button).
HICON g_entryIcon = nullptr;
int g_entryIconAt = 0;
WNDPROC g_hostProc = nullptr;

LRESULT CALLBACK EntryIconHost(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_DRAWITEM) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    const int x = g_entryIconAt >= 0 ? item->rcItem.left + g_entryIconAt : item->rcItem.right + g_entryIconAt;
    DrawIconEx(item->hDC, x, item->rcItem.top, g_entryIcon, 16, 16, 0, nullptr, DI_NORMAL);
    return TRUE;
  }
  return CallWindowProcW(g_hostProc, window, message, wParam, lParam);
}

class LayoutCheck : public ControlTest {
 public:
  void SetUp() override
  {
    ControlTest::SetUp();
    resources_ = LoadLibraryExW(usrtest::Wide(PLRES_SAMPLE_XRS).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources_, nullptr);
    icon_ = LoadIconW(resources_, MAKEINTRESOURCEW(300));
    ASSERT_NE(icon_, nullptr);
  }
  void TearDown() override
  {
    ControlTest::TearDown();
    if (icon_ != nullptr) DestroyIcon(icon_);
    if (resources_ != nullptr) FreeLibrary(resources_);
  }

  HWND Place(LPCWSTR className, DWORD style, LPCWSTR text, RECT r, int id)
  {
    HWND control = Make(className, style, text, r.right - r.left, r.bottom - r.top, 0, id);
    MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    return control;
  }

  // An icon static at the rectangle; the icon is 16 by 16, drawn in the middle.
  HWND Icon(RECT r, int id)
  {
    HWND control = Place(u"STATIC", SS_ICON, u"", r, id);
    SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(icon_), 0);
    MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    return control;
  }

  // The findings of the host as "<kind> <first> <second>".
  std::vector<std::string> Findings()
  {
    std::vector<std::string> out;
    UpdateWindow(host_);
    plat_CheckLayout(
        host_, 0,
        [](void* context, const PLAT_LAYOUT_FINDING* f) {
          static_cast<std::vector<std::string>*>(context)->push_back(std::to_string(f->kind) + " " +
                                                                     std::to_string(f->first) + " " +
                                                                     std::to_string(f->second));
        },
        &out);
    return out;
  }

  // An owner-drawn drop-down list of one entry, chosen, whose icon the host draws `at` pixels into the entry.
  void EntryIconCombo(int at)
  {
    g_entryIcon = icon_;
    g_entryIconAt = at;
    g_hostProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EntryIconHost)));
    HWND combo = Place(u"COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, u"", {20, 20, 160, 120}, 1);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Tray 1"));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
  }
  void RestoreHost()
  {
    if (g_hostProc != nullptr) SetWindowLongPtrW(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_hostProc));
    g_hostProc = nullptr;
  }

  HMODULE resources_ = nullptr;
  HICON icon_ = nullptr;
};

TEST_F(LayoutCheck, SeesWhatThePicturesValuesAndLabelsShow)
{
  const std::string picture = std::to_string(PLAT_LAYOUT_PICTURE);
  const std::string clipped = std::to_string(PLAT_LAYOUT_CLIPPED);
  const std::string value = std::to_string(PLAT_LAYOUT_VALUE);
  const std::string label = std::to_string(PLAT_LAYOUT_LABEL);
  const std::string overlap = std::to_string(PLAT_LAYOUT_OVERLAP);
  struct Case {
    const char* name;
    std::function<void(LayoutCheck&)> build;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"an icon drawn over a button",
       [](LayoutCheck& t) {
         t.Icon({20, 20, 52, 52}, 1);
         t.Place(u"BUTTON", BS_PUSHBUTTON, u"OK", {40, 30, 120, 54}, 2);
       },
       {picture + " 1 2"}},
      {"an icon whose frame only touches a button is no overlap",
       [](LayoutCheck& t) {
         t.Icon({20, 20, 52, 52}, 1);
         t.Place(u"BUTTON", BS_PUSHBUTTON, u"OK", {60, 20, 140, 44}, 2);
       },
       {}},
      {"an icon cut by its frame", [](LayoutCheck& t) { t.Icon({20, 20, 28, 28}, 1); }, {clipped + " 1 0"}},
      {"an icon with room around it", [](LayoutCheck& t) { t.Icon({20, 20, 52, 52}, 1); }, {}},
      {"a drop-down list's value wider than its field",
       [](LayoutCheck& t) {
         HWND combo = t.Place(u"COMBOBOX", CBS_DROPDOWNLIST | CBS_HASSTRINGS, u"", {20, 20, 80, 120}, 1);
         SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A value far wider than the field"));
         SendMessageW(combo, CB_SETCURSEL, 0, 0);
       },
       {value + " 1 0"}},
      {"a tabbed list's column wider than its room",
       [](LayoutCheck& t) {
         HWND list = t.Place(u"LISTBOX", LBS_USETABSTOPS | LBS_HASSTRINGS | WS_VSCROLL, u"", {20, 20, 300, 120}, 1);
         const int stop = 20;  // dialog units
         SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
         SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Short\tSecond"));
         SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A long first column\tSecond"));
       },
       {value + " 1 0"}},
      {"a tabbed list whose columns fit",
       [](LayoutCheck& t) {
         HWND list = t.Place(u"LISTBOX", LBS_USETABSTOPS | LBS_HASSTRINGS | WS_VSCROLL, u"", {20, 20, 300, 120}, 1);
         const int stop = 100;
         SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
         SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A long first column\tSecond"));
       },
       {}},
      {"a label with nothing after it",
       [](LayoutCheck& t) { t.Place(u"STATIC", SS_LEFT, u"Zoom:", {20, 20, 140, 44}, 1); },
       {label + " 1 0"}},
      {"a label with its field beside it, and one with its field below it",
       [](LayoutCheck& t) {
         t.Place(u"STATIC", SS_LEFT, u"Name:", {20, 20, 100, 44}, 1);
         t.Place(u"EDIT", WS_BORDER, u"", {104, 20, 200, 44}, 2);
         t.Place(u"STATIC", SS_LEFT, u"Number:", {20, 60, 140, 84}, 3);
         t.Place(u"EDIT", WS_BORDER, u"", {20, 88, 200, 112}, 4);
       },
       {}},
      {"an owner-drawn entry's icon over its combo's own drop-down button",
       [](LayoutCheck& t) { t.EntryIconCombo(-8); },
       {picture + " 1 1"}},
      {"an owner-drawn entry's icon within the entry",
       [](LayoutCheck& t) { t.EntryIconCombo(2); },
       {}},
      {"two text controls on each other stay an overlap",
       [](LayoutCheck& t) {
         t.Place(u"STATIC", SS_LEFT, u"One", {20, 20, 100, 44}, 1);
         t.Place(u"BUTTON", BS_PUSHBUTTON, u"Two", {60, 20, 140, 44}, 2);
       },
       {overlap + " 1 2"}},
      {"sunken column headers sharing one edge",
       [](LayoutCheck& t) {
         t.Place(u"STATIC", SS_LEFT | SS_SUNKEN, u"Face", {20, 20, 100, 44}, 1);
         t.Place(u"STATIC", SS_LEFT | SS_SUNKEN, u"Font", {98, 20, 200, 44}, 2);
       },
       {}},
      {"sunken headers set further into each other overlap",
       [](LayoutCheck& t) {
         t.Place(u"STATIC", SS_LEFT | SS_SUNKEN, u"Face", {20, 20, 100, 44}, 1);
         t.Place(u"STATIC", SS_LEFT | SS_SUNKEN, u"Font", {96, 20, 200, 44}, 2);
       },
       {overlap + " 1 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.build(*this);
    EXPECT_EQ(Findings(), c.found);
    RestoreHost();
    for (HWND child = GetWindow(host_, GW_CHILD); child != nullptr; child = GetWindow(host_, GW_CHILD)) {
      DestroyWindow(child);
    }
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
