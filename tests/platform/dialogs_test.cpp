// Dialogs from templates: modal runs under a script and without one, the owner's state, boxes inside a
// dialog, keyboard navigation (Tab order, groups, default button) and dialog units.
#include "user_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using usrtest::Click;
using usrtest::Faults;
using usrtest::Text;
using usrtest::Type;
using usrtest::UserTest;

constexpr int kName = 1001;
constexpr int kStaple = 1002;
constexpr int kPortrait = 1003;
constexpr int kLandscape = 1004;
constexpr int kDetails = 1005;
constexpr int kHidden = 1006;
constexpr int kTrackbar = 1007;

// What the settings dialog saw: the commands it received and the state at OK.
struct Log {
  std::vector<std::pair<int, int>> commands;  // (id, code)
  std::string nameAtOk;
  UINT stapleAtOk = 0;
  int boxAnswer = 0;
  bool askOnStaple = false;
  bool keepOpen = false;  // a modeless dialog under test stays open on OK and Cancel
  // The name field refuses what it holds when it loses the focus and takes the focus back: 1 without a word, 2
  // with a message box.
  int refuseName = 0;
  HWND focusAtKill = nullptr;  // GetFocus as the name field lost it
};

INT_PTR SettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* log = reinterpret_cast<Log*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (log == nullptr && message != WM_INITDIALOG) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      SetDlgItemTextW(dialog, kName, u"start");
      CheckRadioButton(dialog, kPortrait, kLandscape, kPortrait);
      return TRUE;
    case WM_COMMAND:
      log->commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
      if (LOWORD(wParam) == kName && HIWORD(wParam) == EN_KILLFOCUS && log->refuseName != 0) {
        log->focusAtKill = GetFocus();
        if (log->refuseName == 2) MessageBoxW(dialog, u"Not a name", u"Settings", MB_OK | MB_ICONWARNING);
        SetFocus(GetDlgItem(dialog, kName));
      }
      if (LOWORD(wParam) == kStaple && HIWORD(wParam) == BN_CLICKED && log->askOnStaple) {
        log->boxAnswer = MessageBoxW(dialog, u"Staple every copy?", u"Settings", MB_YESNO | MB_ICONINFORMATION);
      } else if (LOWORD(wParam) == IDOK) {
        log->nameAtOk = Text(GetDlgItem(dialog, kName));
        log->stapleAtOk = IsDlgButtonChecked(dialog, kStaple);
        if (!log->keepOpen) EndDialog(dialog, 7);
      } else if (LOWORD(wParam) == IDCANCEL && !log->keepOpen) {
        EndDialog(dialog, IDCANCEL);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeOwner() {
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"DialogOwner";
    return RegisterClassW(&wc);
  }();
  EXPECT_NE(atom, 0);
  return CreateWindowExW(0, u"DialogOwner", u"Owner", WS_OVERLAPPED | WS_VISIBLE, 100, 50, 600, 400, nullptr, nullptr,
                         nullptr, nullptr);
}

using Dialogs = UserTest;

TEST_F(Dialogs, ScriptedModalDialogTypesChecksAndClosesWithItsResult) {
  HWND owner = MakeOwner();
  bool ownerDisabled = false;
  auto whileOpen = [&](HWND dialog) {
    ownerDisabled = !IsWindowEnabled(owner);
    EXPECT_EQ(GetParent(dialog), owner);
    EXPECT_EQ(GetActiveWindow(), dialog);
  };
  Type(kName, u"Letter");
  Click(kStaple);
  usrtest::Call(&whileOpen);
  Click(IDOK);
  Log log;
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(100), owner, SettingsProc, reinterpret_cast<LPARAM>(&log)), 7);
  EXPECT_EQ(log.nameAtOk, "Letter");  // typing replaced the text set at initialisation
  EXPECT_EQ(log.stapleAtOk, BST_CHECKED);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(plat_FindDialog(MAKEINTRESOURCEW(100)), nullptr);  // destroyed
  // Typing changed the edit once per character after the select-all; the click came as BN_CLICKED.
  const auto changes = std::count(log.commands.begin(), log.commands.end(), std::make_pair(kName, int{EN_CHANGE}));
  EXPECT_EQ(changes, 1 + 6);  // the text set at initialisation, then six characters
  EXPECT_NE(std::find(log.commands.begin(), log.commands.end(), std::make_pair(kStaple, int{BN_CLICKED})),
            log.commands.end());
  DestroyWindow(owner);
}

TEST_F(Dialogs, DialogLeftWithoutInputEndsWithMinusOneAndSaysWhy) {
  expectFaults_ = true;
  HWND owner = MakeOwner();
  Log log;
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(100), owner, SettingsProc, reinterpret_cast<LPARAM>(&log)), -1);
  const auto faults = Faults();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("#100"), std::string::npos) << faults[0];
  EXPECT_NE(faults[0].find("Settings"), std::string::npos) << faults[0];
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST_F(Dialogs, MissingTemplateFailsWithMinusOne) {
  Log log;
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(999), nullptr, SettingsProc, reinterpret_cast<LPARAM>(&log)), -1);
  EXPECT_EQ(CreateDialogParamW(module_, MAKEINTRESOURCEW(999), nullptr, SettingsProc, 0), nullptr);
}

TEST_F(Dialogs, BoxInsideADialogRunsModalOverItAndTakesTheNextStep) {
  Log log;
  log.askOnStaple = true;
  HWND boxOwner = nullptr;
  bool dialogDisabled = false;
  auto inBox = [&](HWND box) {
    boxOwner = GetParent(box);
    dialogDisabled = !IsWindowEnabled(boxOwner);
    EXPECT_EQ(Text(GetDlgItem(box, 0xFFFF)), "Staple every copy?");
  };
  Click(kStaple);
  usrtest::Call(&inBox);
  Click(IDYES);  // the innermost modal window is the box now
  Click(IDOK);
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(100), nullptr, SettingsProc, reinterpret_cast<LPARAM>(&log)), 7);
  EXPECT_EQ(log.boxAnswer, IDYES);
  EXPECT_TRUE(dialogDisabled);
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  HWND recordedOwner = nullptr;
  int answer = 0;
  plat_GetMessageBox(0, nullptr, 0, nullptr, 0, nullptr, &recordedOwner, &answer);
  EXPECT_EQ(recordedOwner, boxOwner);
  EXPECT_EQ(answer, IDYES);
}

TEST_F(Dialogs, BoxesShowTheIconOfTheirStyleWithTheTextBesideIt) {
  struct Case {
    const char* name;
    UINT style;
    bool icon;
    POINT inside;  // a point of the disc or triangle clear of its mark
    COLORREF colour;
  };
  const Case cases[] = {
      {"stop", MB_ICONHAND, true, {6, 16}, RGB(0xD8, 0x24, 0x24)},
      {"question", MB_ICONQUESTION, true, {6, 16}, RGB(0x1E, 0x5A, 0xC8)},
      {"warning", MB_ICONWARNING, true, {8, 26}, RGB(0xF8, 0xD0, 0x20)},
      {"information", MB_ICONINFORMATION, true, {6, 16}, RGB(0x1E, 0x5A, 0xC8)},
      {"none", MB_OK, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool seen = false;
    auto inBox = [&](HWND box) {
      seen = true;
      HWND text = GetDlgItem(box, 0xFFFF);
      HWND icon = GetDlgItem(box, 0xFFFE);
      ASSERT_NE(text, nullptr);
      ASSERT_EQ(icon != nullptr, c.icon);
      RECT textAt{};
      GetWindowRect(text, &textAt);
      if (!c.icon) return;
      RECT iconAt{};
      GetWindowRect(icon, &iconAt);
      EXPECT_EQ(iconAt.right - iconAt.left, 32);
      EXPECT_GT(textAt.left, iconAt.right) << "the text stands right of the icon";
      EXPECT_GE(textAt.top, iconAt.top) << "a one-line text is centred on the icon";
      InvalidateRect(box, nullptr, TRUE);
      UpdateWindow(box);
      HDC dc = GetDC(icon);
      EXPECT_EQ(GetPixel(dc, c.inside.x, c.inside.y), c.colour);
      EXPECT_EQ(GetPixel(dc, 0, 0), GetSysColor(COLOR_3DFACE)) << "the corner shows the face";
      ReleaseDC(icon, dc);
    };
    usrtest::Call(&inBox);
    Click(IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, u"Paper is out.", u"Printer", MB_OK | c.style), IDOK);
    EXPECT_TRUE(seen);
  }
}

TEST_F(Dialogs, UnscriptedBoxIsAFaultWhenScriptsAreRequired) {
  expectFaults_ = true;
  plat_RequireScriptedBoxes(TRUE);
  EXPECT_EQ(MessageBoxW(nullptr, u"Replace the file?", u"Save", MB_YESNO), IDNO);
  const auto faults = Faults();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("Replace the file?"), std::string::npos);
  plat_RequireScriptedBoxes(FALSE);
  EXPECT_EQ(MessageBoxW(nullptr, u"again", u"Save", MB_YESNO), IDNO);
  EXPECT_EQ(Faults().size(), 1u);
}

class DialogKeys : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    log_.keepOpen = true;
    dialog_ = CreateDialogParamW(module_, MAKEINTRESOURCEW(100), nullptr, SettingsProc, reinterpret_cast<LPARAM>(&log_));
    ASSERT_NE(dialog_, nullptr);
    ShowWindow(dialog_, SW_SHOW);  // the template has no WS_VISIBLE
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    UserTest::TearDown();
  }
  HWND Item(int id) const { return GetDlgItem(dialog_, id); }
  DWORD Look(int id) const { return static_cast<DWORD>(GetWindowLongW(Item(id), GWL_STYLE)) & BS_TYPEMASK; }

  HWND dialog_ = nullptr;
  Log log_;
};

TEST_F(DialogKeys, InitialFocusIsTheFirstTabStopWithItsNotification) {
  EXPECT_EQ(GetFocus(), Item(kName));
  EXPECT_NE(std::find(log_.commands.begin(), log_.commands.end(), std::make_pair(kName, int{EN_SETFOCUS})),
            log_.commands.end());
  EXPECT_EQ(plat_FindControl(MAKEINTRESOURCEW(100), kStaple), Item(kStaple));
  // A control class nobody registered still opens, under its own class name.
  WCHAR name[32];
  GetClassNameW(Item(kTrackbar), name, 32);
  EXPECT_EQ(std::u16string(name), u"msctls_trackbar32");
}

TEST_F(DialogKeys, FocusMovesAlongTabStopsGroupsAndWraps) {
  struct Case {
    const char* name;
    int from;
    UINT key;
    BOOL shift;
    int to;
  };
  // Tab order: name, staple, portrait (the group's Tab stop), OK, Cancel; the disabled and the hidden control
  // and the radio without WS_TABSTOP are skipped.
  const Case cases[] = {
      {"tab to the check box", kName, VK_TAB, FALSE, kStaple},
      {"tab into the radio group", kStaple, VK_TAB, FALSE, kPortrait},
      {"tab skips disabled and hidden", kPortrait, VK_TAB, FALSE, IDOK},
      {"tab wraps", IDCANCEL, VK_TAB, FALSE, kName},
      {"shift tab wraps back", kName, VK_TAB, TRUE, IDCANCEL},
      {"arrow moves in the group", kPortrait, VK_DOWN, FALSE, kLandscape},
      {"arrow wraps in the group", kLandscape, VK_DOWN, FALSE, kPortrait},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(c.from)), TRUE);
    ASSERT_EQ(GetFocus(), Item(c.from));
    ASSERT_TRUE(plat_PressKey(nullptr, c.key, c.shift));
    EXPECT_EQ(GetFocus(), Item(c.to));
  }
  // Moving with an arrow checks the automatic radio button and clears the other.
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kPortrait), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kLandscape), BST_UNCHECKED);
  (void)kDetails;
  (void)kHidden;
}

TEST_F(DialogKeys, DefaultButtonFollowsFocusedPushButtonsAndEnterPressesIt) {
  EXPECT_EQ(SendMessageW(dialog_, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
  EXPECT_EQ(Look(IDOK), BS_DEFPUSHBUTTON);
  SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDCANCEL)), TRUE);
  EXPECT_EQ(Look(IDCANCEL), BS_DEFPUSHBUTTON);
  EXPECT_EQ(Look(IDOK), BS_PUSHBUTTON);
  SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(kName)), TRUE);
  EXPECT_EQ(Look(IDOK), BS_DEFPUSHBUTTON);
  EXPECT_EQ(Look(IDCANCEL), BS_PUSHBUTTON);

  log_.commands.clear();
  plat_PressKey(nullptr, VK_RETURN, FALSE);   // from the edit: the default button
  plat_PressKey(nullptr, VK_ESCAPE, FALSE);
  EXPECT_EQ(log_.commands, (std::vector<std::pair<int, int>>{{IDOK, BN_CLICKED}, {IDCANCEL, BN_CLICKED}}));
}

TEST_F(DialogKeys, DriverRefusesWhatAPersonCouldNotUse) {
  expectFaults_ = true;
  EXPECT_FALSE(plat_Click(Item(kDetails)));   // disabled
  EXPECT_FALSE(plat_TypeText(Item(kHidden), u"x"));  // hidden
  EXPECT_EQ(Faults().size(), 2u);
  EnableWindow(Item(kDetails), TRUE);
  log_.commands.clear();
  EXPECT_TRUE(plat_Click(Item(kDetails)));
  EXPECT_EQ(GetFocus(), Item(kDetails));
  ASSERT_FALSE(log_.commands.empty());
  EXPECT_EQ(log_.commands.back(), std::make_pair(kDetails, int{BN_CLICKED}));
}

// A field that refuses what it holds keeps the focus that Tab or a click would move: its kill-focus handler finds
// the focus already on the control it goes to and takes it back. A click whose press a message box took is lost
// (the person's press went to the box); a refusal without a box lets it go on.
TEST_F(DialogKeys, AFieldThatRefusesKeepsTheFocusAndABoxTakesTheClick) {
  struct Case {
    const char* name;
    int refuse;
    bool tab;       // Tab away, else click the check box
    bool clicked;   // the check box was clicked
  };
  const Case cases[] = {
      {"tab, refused without a word", 1, true, false},
      {"tab, refused with a box", 2, true, false},
      {"click, refused with a box", 2, false, false},
      {"click, refused without a word", 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(kName)), TRUE);
    CheckDlgButton(dialog_, kStaple, BST_UNCHECKED);
    log_.commands.clear();
    log_.focusAtKill = nullptr;
    log_.refuseName = c.refuse;
    const DWORD boxes = plat_GetMessageBoxCount();
    if (c.tab) {
      ASSERT_TRUE(plat_PressKey(nullptr, VK_TAB, FALSE));
    } else {
      ASSERT_TRUE(plat_Click(Item(kStaple)));
    }
    log_.refuseName = 0;
    EXPECT_EQ(log_.focusAtKill, Item(kStaple)) << "the focus moved before the field heard of it";
    EXPECT_EQ(GetFocus(), Item(kName));
    EXPECT_EQ(plat_GetMessageBoxCount() - boxes, c.refuse == 2 ? 1u : 0u);
    EXPECT_EQ(IsDlgButtonChecked(dialog_, kStaple), c.clicked ? BST_CHECKED : BST_UNCHECKED);
  }
}

TEST_F(DialogKeys, DialogUnitsFollowTheTemplateFontAndTheDpi) {
  // 8 points at 96 DPI: base units 6 x 13.
  RECT r{4, 8, 8, 16};
  ASSERT_TRUE(MapDialogRect(dialog_, &r));
  EXPECT_EQ(r.left, 6);
  EXPECT_EQ(r.top, 13);
  EXPECT_EQ(r.right, 12);
  EXPECT_EQ(r.bottom, 26);
  RECT item;
  GetWindowRect(Item(kName), &item);
  RECT frame;
  GetWindowRect(dialog_, &frame);
  EXPECT_EQ(item.left - frame.left, MulDiv(50, 6, 4));
  EXPECT_EQ(item.top - frame.top, MulDiv(7, 13, 8));

  plat_SetDpi(144);
  HWND scaled = CreateDialogParamW(module_, MAKEINTRESOURCEW(100), nullptr, SettingsProc, reinterpret_cast<LPARAM>(&log_));
  RECT big{4, 8, 0, 0};
  MapDialogRect(scaled, &big);
  EXPECT_EQ(big.left, 9);    // 8 points at 144 DPI: 16 px em, 19 px cells, 9 px average width
  EXPECT_EQ(big.top, 19);
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), MulDiv(17, 144, 96));
  DestroyWindow(scaled);
  plat_SetDpi(96);
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
