// The layout check of a shown window, on what its controls draw and hold: a picture over another control, a
// picture cut by its frame, an owner-drawn entry over its combo's drop-down button, a value cut without an
// ellipsis or with one where it had room, a list with nothing in it, a picture at full contrast in or beside a
// dimmed control or against its row's text, controls edge to edge, a band above a dialog's buttons, a label in
// another state than its field, a label that leads to nothing.
#include <functional>
#include <string>
#include <vector>

#include "ctl_fixture.h"
#include "win/commctrl.h"
#include "win/ui_driver.h"

namespace { namespace MIREL_UNITY_ID {

using namespace ctltest;

// An owner-drawn combo's host that draws the chosen entry as the icon at an offset from the entry's left, or from
// its right when the offset is negative (an icon placed past the entry's end runs over the drop-down button).
HICON g_entryIcon = nullptr;
// With -8 the 16-pixel icon starts 8 pixels before the entry's right edge, so its other half lies
// beyond it.
int g_entryIconAt = 0;
// The host's procedure from before EntryIconHost or RowHost replaced it. Both pass on the messages
// they don't handle to it, and RestoreHost puts it back; null means the host is not replaced.
WNDPROC g_hostProc = nullptr;

// Installed on the host because a control sends WM_DRAWITEM to its parent, not to itself.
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

// An owner-drawn row as a driver draws one: a 10-pixel square icon, then the entry's text `g_rowGap` pixels after
// it, cut to `g_rowCut` characters and "..." when that is set (the owner's own ellipsis), and a black colour swatch
// when `g_rowSwatch` is set, whatever the row's state.
HICON g_rowIcon = nullptr;
// 0 starts the text on the pixel right after the icon.
int g_rowGap = 0;
// 0 leaves the text whole.
size_t g_rowCut = 0;
bool g_rowSwatch = false;

// Draws from left to right, with x moving past each part: swatch, icon, text. The globals choose
// the parts, so a case sets them before its control is created.
LRESULT CALLBACK RowHost(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_DRAWITEM) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    HDC dc = item->hDC;
    int x = item->rcItem.left + 2;
    if (g_rowSwatch) {
      // 12 pixels wide and 2 in from the row's top and bottom. The step of 16 leaves a gap of 4
      // before whatever follows.
      RECT swatch{x, item->rcItem.top + 2, x + 12, item->rcItem.bottom - 2};
      // Black even when the item is disabled, which is what the dimmed-control case needs. It is a
      // stock brush, so it is not deleted.
      FillRect(dc, &swatch, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      x += 16;
    }
    if (g_rowIcon != nullptr) {
      DrawIconEx(dc, x, item->rcItem.top, g_rowIcon, 10, 10, 0, nullptr, DI_NORMAL);
      x += 10 + g_rowGap;
    }
    // Neither message is told the buffer's size, so an entry has to fit in 127 characters and the
    // terminator.
    WCHAR text[128] = {};
    // Combos and list boxes fetch text with different messages; both work here because the
    // controls keep their strings (the HASSTRINGS styles).
    SendMessageW(item->hwndItem, item->CtlType == ODT_COMBOBOX ? CB_GETLBTEXT : LB_GETTEXT, item->itemID,
                 reinterpret_cast<LPARAM>(text));
    std::u16string shown = text;
    // A cut of 8 turns "Finisher C (booklet)" into "Finisher...", however much room the row has.
    if (g_rowCut > 0 && shown.size() > g_rowCut) shown = shown.substr(0, g_rowCut) + u"...";
    RECT r{x, item->rcItem.top, item->rcItem.right, item->rcItem.bottom};
    SetBkMode(dc, TRANSPARENT);
    // The text follows the disabled state, while the icon and swatch above do not.
    SetTextColor(dc, GetSysColor((item->itemState & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    // No ellipsis flag is given, so dots appear solely through g_rowCut.
    DrawTextW(dc, shown.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    return TRUE;
  }
  return CallWindowProcW(g_hostProc, window, message, wParam, lParam);
}

// Gives each case small builders for controls on host_ and turns the layout check's findings into
// strings that can be compared. A case builds its controls, Findings reads the result, and
// RestoreHost undoes any replaced procedure before the next case.
class LayoutCheck : public ControlTest {
 public:
  void SetUp() override
  {
    ControlTest::SetUp();
    resources_ = LoadLibraryExW(usrtest::Wide(PLRES_SAMPLE_XRS).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources_, nullptr);
    icon_ = LoadIconW(resources_, MAKEINTRESOURCEW(300));
    ASSERT_NE(icon_, nullptr);
    // A black square of 10 by 10 pixels, drawn to its edges.
    const BYTE mask[20] = {};
    // 20 bytes because each row of 10 one-bit pixels is padded to a 16-bit word: 2 bytes by 10
    // rows.
    const BYTE image[20] = {};
    square_ = CreateIcon(nullptr, 10, 10, 1, 1, mask, image);
    ASSERT_NE(square_, nullptr);
  }
  // Also runs when an assertion in SetUp stopped it halfway, hence the null checks.
  void TearDown() override
  {
    ControlTest::TearDown();
    if (icon_ != nullptr) DestroyIcon(icon_);
    if (square_ != nullptr) DestroyIcon(square_);
    if (resources_ != nullptr) FreeLibrary(resources_);
  }

  // The rectangle gives edges in the host's coordinates, while Make takes a width and height, so
  // the position is set by a separate move.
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
    // A static with SS_ICON can take on the icon's size when it receives one, so the rectangle is
    // applied again. The cut-icon case depends on an 8 by 8 frame around a 16 by 16 icon.
    MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    return control;
  }

  // The findings of the host as "<kind> <first> <second>".
  std::vector<std::string> Findings()
  {
    std::vector<std::string> out;
    // Finishes pending painting first, since the check judges what the controls have drawn.
    UpdateWindow(host_);
    // The callback captures nothing and reaches the vector through its context. It copies the
    // numbers into a string at once, so no finding pointer is kept after the call.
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
    // Set before the combo exists, so its first WM_DRAWITEM already finds them.
    g_entryIcon = icon_;
    g_entryIconAt = at;
    g_hostProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EntryIconHost)));
    // A combo's height includes its dropped list, so most of these 100 pixels are not part of the
    // closed field.
    HWND combo = Place(u"COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, u"", {20, 20, 160, 120}, 1);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Tray 1"));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
  }
  // An owner-drawn list (or drop-down list) of the entries whose rows RowHost draws; its first entry chosen.
  HWND OwnerRows(LPCWSTR className, RECT r, std::initializer_list<const char16_t*> entries)
  {
    // The caller sets the g_row values before calling this, because the control may ask for its
    // rows as soon as it is filled.
    g_hostProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RowHost)));
    // Selects the styles and the messages below; any other class name is treated as a list box.
    const bool combo = std::u16string_view(className) == u"COMBOBOX";
    HWND control = Place(className,
                         combo ? CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS
                               : LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_BORDER,
                         u"", r, 1);
    for (const char16_t* entry : entries) {
      SendMessageW(control, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    }
    SendMessageW(control, combo ? CB_SETCURSEL : LB_SETCURSEL, 0, 0);
    // Returned so that a case can disable the control or widen its drop-down list.
    return control;
  }
  // Must run between cases that replace the host's procedure. Without it, the second replacement
  // would save RowHost itself as the former procedure, and an unhandled message would call RowHost
  // again without end. Cases that replaced nothing leave g_hostProc null and skip that step.
  void RestoreHost()
  {
    g_rowIcon = nullptr;
    g_rowGap = 0;
    g_rowCut = 0;
    g_rowSwatch = false;
    if (g_hostProc != nullptr) SetWindowLongPtrW(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_hostProc));
    g_hostProc = nullptr;
  }

  HMODULE resources_ = nullptr;
  // A 16 by 16 icon lent to the statics and to EntryIconHost; the fixture destroys it.
  HICON icon_ = nullptr;
  // Filled to its edges, so the gap between it and a row's text is exactly g_rowGap.
  HICON square_ = nullptr;
};

TEST_F(LayoutCheck, SeesWhatThePicturesValuesAndLabelsShow)
{
  // Kinds are turned into decimal text to match what Findings builds: "<kind> 1 2" names controls
  // 1 and 2, and a second number of 0 means that no other control is involved.
  const std::string picture = std::to_string(PLAT_LAYOUT_PICTURE);
  const std::string clipped = std::to_string(PLAT_LAYOUT_CLIPPED);
  const std::string value = std::to_string(PLAT_LAYOUT_VALUE);
  const std::string label = std::to_string(PLAT_LAYOUT_LABEL);
  const std::string overlap = std::to_string(PLAT_LAYOUT_OVERLAP);
  const std::string ellipsis = std::to_string(PLAT_LAYOUT_ELLIPSIS);
  const std::string empty = std::to_string(PLAT_LAYOUT_EMPTY);
  const std::string dimmed = std::to_string(PLAT_LAYOUT_DIMMED);
  const std::string touching = std::to_string(PLAT_LAYOUT_TOUCHING);
  const std::string adjacent = std::to_string(PLAT_LAYOUT_ADJACENT);
  const std::string band = std::to_string(PLAT_LAYOUT_BAND);
  const std::string state = std::to_string(PLAT_LAYOUT_STATE);
  struct Case {
    const char* name;
    // Receives the fixture, because a lambda in this table has no access to the running test.
    std::function<void(LayoutCheck&)> build;
    // Compared whole and in order, so an empty list demands that nothing at all is reported.
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"an icon drawn over a button",
       [](LayoutCheck& t) {
         // The frame is 32 wide and the icon 16, so the drawing covers 28 to 44 both ways. The
         // button starts at x 40 and y 30 and is really covered, not just crossed by the frame.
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
         // The field is 60 pixels wide, and the drop-down button takes part of that.
         HWND combo = t.Place(u"COMBOBOX", CBS_DROPDOWNLIST | CBS_HASSTRINGS, u"", {20, 20, 80, 120}, 1);
         SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A value far wider than the field"));
         SendMessageW(combo, CB_SETCURSEL, 0, 0);
       },
       {value + " 1 0"}},
      {"a tabbed list's column wider than its room",
       [](LayoutCheck& t) {
         HWND list = t.Place(u"LISTBOX", LBS_USETABSTOPS | LBS_HASSTRINGS | WS_VSCROLL, u"", {20, 20, 300, 120}, 1);
         // The stop is too near for "A long first column", whose text runs past it; the list is
         // reported once, not per row.
         const int stop = 20;  // dialog units
         SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
         SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Short\tSecond"));
         SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A long first column\tSecond"));
       },
       {value + " 1 0"}},
      {"a tabbed list whose columns fit",
       [](LayoutCheck& t) {
         HWND list = t.Place(u"LISTBOX", LBS_USETABSTOPS | LBS_HASSTRINGS | WS_VSCROLL, u"", {20, 20, 300, 120}, 1);
         // The same long text and list size as above with the stop moved out, so the distance of
         // the stop alone removes the finding.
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
         // The first field starts 4 pixels to the right of its label, the second 4 pixels below
         // its own; either position counts as a label's field.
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
         // They share x 60 to 100. Neither draws a picture, so the kind is overlap and not
         // picture.
         t.Place(u"STATIC", SS_LEFT, u"One", {20, 20, 100, 44}, 1);
         t.Place(u"BUTTON", BS_PUSHBUTTON, u"Two", {60, 20, 140, 44}, 2);
       },
       {overlap + " 1 2"}},
      {"sunken column headers sharing one edge",
       [](LayoutCheck& t) {
         t.Place(u"STATIC", SS_LEFT | SS_SUNKEN, u"Face", {20, 20, 100, 44}, 1);
         // Starts at 98 while the first header ends at 100. Sunken statics may share 2 pixels of
         // border; the last case shares 4 and is reported.
         t.Place(u"STATIC", SS_LEFT | SS_SUNKEN, u"Font", {98, 20, 200, 44}, 2);
       },
       {}},
      {"a list's value cut with an ellipsis though the list has room for it",
       [](LayoutCheck& t) {
         // The list is 280 pixels wide, enough for the whole entry, so the drawn "Finisher..."
         // hides text needlessly.
         g_rowCut = 8;
         t.OwnerRows(u"LISTBOX", {20, 20, 300, 80}, {u"Finisher C (booklet)"});
       },
       {ellipsis + " 1 0"}},
      {"a list's value drawn whole",
       [](LayoutCheck& t) { t.OwnerRows(u"LISTBOX", {20, 20, 300, 80}, {u"Finisher C (booklet)"}); },
       {}},
      {"a combo's value cut with an ellipsis, too wide for its field and for its drop-down list",
       [](LayoutCheck& t) {
         // Draws "Fini..." in a 70-pixel combo whose dropped list is no wider, so the full value
         // cannot be read anywhere.
         g_rowCut = 4;
         t.OwnerRows(u"COMBOBOX", {20, 20, 90, 120}, {u"Finisher C with its booklet maker"});
       },
       {ellipsis + " 1 0"}},
      {"the same combo with a drop-down list wide enough to show it",
       [](LayoutCheck& t) {
         g_rowCut = 4;
         HWND combo = t.OwnerRows(u"COMBOBOX", {20, 20, 90, 120}, {u"Finisher C with its booklet maker"});
         // The field still shows "Fini...", but opening the list now reveals the whole entry,
         // which is enough to clear the finding.
         SendMessageW(combo, CB_SETDROPPEDWIDTH, 340, 0);
       },
       {}},
      {"a drop-down list with nothing to choose, and a typed combo with no entries yet",
       [](LayoutCheck& t) {
         // This type can only be chosen from, so having no entries makes it useless. The second
         // combo also accepts typed text and is not reported.
         t.Place(u"COMBOBOX", CBS_DROPDOWNLIST | CBS_HASSTRINGS, u"", {20, 20, 160, 120}, 1);
         t.Place(u"COMBOBOX", CBS_DROPDOWN | CBS_HASSTRINGS, u"", {20, 60, 160, 160}, 2);
       },
       {empty + " 1 0"}},
      {"a dimmed combo whose entry draws a swatch at full contrast",
       [](LayoutCheck& t) {
         g_rowSwatch = true;
         // Disabling greys the text, but RowHost keeps the swatch black. The combo draws the
         // swatch itself, so it is named as both controls.
         EnableWindow(t.OwnerRows(u"COMBOBOX", {20, 20, 200, 120}, {u"Black"}), FALSE);
       },
       {dimmed + " 1 1"}},
      {"a live combo with the same swatch",
       [](LayoutCheck& t) {
         g_rowSwatch = true;
         t.OwnerRows(u"COMBOBOX", {20, 20, 200, 120}, {u"Black"});
       },
       {}},
      {"an icon at full contrast beside a dimmed field",
       [](LayoutCheck& t) {
         t.Icon({20, 20, 52, 52}, 1);
         // Disables the field alone; the icon beside it stays enabled and keeps its full contrast.
         // The finding names the icon first and the field second.
         EnableWindow(t.Place(u"EDIT", WS_BORDER, u"4.2", {60, 24, 140, 48}, 2), FALSE);
       },
       {dimmed + " 1 2"}},
      {"the icon beside a live field",
       [](LayoutCheck& t) {
         t.Icon({20, 20, 52, 52}, 1);
         t.Place(u"EDIT", WS_BORDER, u"4.2", {60, 24, 140, 48}, 2);
       },
       {}},
      {"a row's icon against its text",
       [](LayoutCheck& t) {
         g_rowIcon = t.square_;
         // With g_rowGap at 0 the text rectangle begins where the icon ends, and since one control
         // draws both, it is named twice.
         t.OwnerRows(u"LISTBOX", {20, 20, 300, 80}, {u"A4 portrait"});
       },
       {touching + " 1 1"}},
      {"a row's icon with room before its text",
       [](LayoutCheck& t) {
         g_rowIcon = t.square_;
         g_rowGap = 4;
         t.OwnerRows(u"LISTBOX", {20, 20, 300, 80}, {u"A4 portrait"});
       },
       {}},
      {"two buttons edge to edge",
       [](LayoutCheck& t) {
         t.Place(u"BUTTON", BS_PUSHBUTTON, u"One", {20, 20, 100, 44}, 1);
         // Starts at x 100, where the first button ends. Right edges are exclusive, so no pixel is
         // shared and this is adjacency, not overlap.
         t.Place(u"BUTTON", BS_PUSHBUTTON, u"Two", {100, 20, 180, 44}, 2);
       },
       {adjacent + " 1 2"}},
      {"two buttons apart, and a number field with its up-down control",
       [](LayoutCheck& t) {
         t.Place(u"BUTTON", BS_PUSHBUTTON, u"One", {20, 20, 100, 44}, 1);
         // 4 pixels after the first button is enough to count as apart.
         t.Place(u"BUTTON", BS_PUSHBUTTON, u"Two", {104, 20, 184, 44}, 2);
         t.Place(u"EDIT", WS_BORDER, u"5", {20, 60, 80, 84}, 3);
         // Touches its field at x 80 just as the two buttons above touch at 100, but an up-down
         // control belongs against its field and is not reported.
         t.Place(UPDOWN_CLASSW, 0, u"", {80, 60, 96, 84}, 4);
       },
       {}},
      {"a band far taller than a row above the buttons",
       [](LayoutCheck& t) {
         // Ends at y 40 while the buttons start at 250, leaving 210 empty pixels above buttons
         // that are 24 high. The finding names this control and IDOK, which is 1.
         t.Place(u"STATIC", SS_LEFT, u"Nothing below", {20, 20, 200, 40}, 5);
         t.Place(u"BUTTON", BS_DEFPUSHBUTTON, u"OK", {200, 250, 280, 274}, IDOK);
         t.Place(u"BUTTON", BS_PUSHBUTTON, u"Cancel", {290, 250, 370, 274}, IDCANCEL);
       },
       {band + " 5 1"}},
      {"the buttons under the last row",
       [](LayoutCheck& t) {
         // Leaves 10 pixels above the same buttons, which counts as normal spacing.
         t.Place(u"STATIC", SS_LEFT, u"Last row", {20, 220, 200, 240}, 5);
         t.Place(u"BUTTON", BS_DEFPUSHBUTTON, u"OK", {200, 250, 280, 274}, IDOK);
         t.Place(u"BUTTON", BS_PUSHBUTTON, u"Cancel", {290, 250, 370, 274}, IDCANCEL);
       },
       {}},
      {"a live label before a dimmed field, and a live unit after one",
       [](LayoutCheck& t) {
         t.Place(u"STATIC", SS_LEFT, u"Top:", {20, 20, 80, 44}, 1);
         EnableWindow(t.Place(u"EDIT", WS_BORDER, u"4.2", {84, 20, 160, 44}, 2), FALSE);
         // The unit after the field is tied to it like the label before it, so each gives its own
         // finding, with the text first and the field second.
         t.Place(u"STATIC", SS_LEFT, u"mm", {164, 24, 200, 44}, 3);
       },
       {state + " 1 2", state + " 3 2"}},
      {"a label and unit dimmed with their field, and a live label before a field that only shows its value",
       [](LayoutCheck& t) {
         EnableWindow(t.Place(u"STATIC", SS_LEFT, u"Top:", {20, 20, 80, 44}, 1), FALSE);
         EnableWindow(t.Place(u"EDIT", WS_BORDER, u"4.2", {84, 20, 160, 44}, 2), FALSE);
         EnableWindow(t.Place(u"STATIC", SS_LEFT, u"mm", {164, 24, 200, 44}, 3), FALSE);
         t.Place(u"STATIC", SS_LEFT, u"Address:", {20, 60, 100, 84}, 4);
         // Read-only is not disabled: the field still shows a live value, so a live label in front
         // of it is in the matching state.
         t.Place(u"EDIT", WS_BORDER | ES_READONLY, u"10.0.0.1", {104, 60, 220, 84}, 5);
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
    // Comes before the controls are destroyed, so the host handles their removal with its own
    // procedure and the next case starts from default globals.
    RestoreHost();
    // Asks for the first child afresh each time, because a destroyed window can no longer lead to
    // its sibling. Emptying the host lets the next case reuse the same ids without finding
    // leftovers.
    for (HWND child = GetWindow(host_, GW_CHILD); child != nullptr; child = GetWindow(host_, GW_CHILD)) {
      DestroyWindow(child);
    }
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
