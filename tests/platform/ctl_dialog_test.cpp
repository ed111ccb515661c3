// A dialog of every standard control from a resource template: driven by a script through the UI driver, given
// the template's font, and painted whole on its window bitmap, which is written to a PNG.
#include <filesystem>
#include <string>

#include "ctl_fixture.h"
#include "win/layer.h"

namespace { namespace MIREL_UNITY_ID {

using namespace usrtest;

// Runs dialog template 300 through one dialog procedure twice: as a modal dialog answered by a
// script, then as a modeless one whose fonts, pixels and PNG are checked. The caller's Answers
// travels as the init parameter into DWLP_USER, collects notifications while the dialog lives and
// takes the control states when OK arrives. The script calls come before the dialog is opened,
// because the modal call does not return until the procedure ends it. A second group of tests
// checks the clipping of BeginPaint and the system colour brushes.
constexpr int kName = 3001;
constexpr int kStaple = 3002;
constexpr int kPortrait = 3003;
constexpr int kLandscape = 3004;
constexpr int kTrays = 3005;
constexpr int kSizes = 3006;
constexpr int kIcon = 3008;
constexpr int kNotes = 3010;

// The starting 9 and -9 match no button state and no list answer (LB_ERR is -1), so a field the OK
// branch did not write cannot pass for an unchecked box or an empty selection.
struct Answers {
  std::string name;
  std::string notes;
  UINT staple = 9;
  UINT landscape = 9;
  int tray = -9;
  int size = -9;
  std::vector<std::pair<int, WORD>> heard;
};

INT_PTR CALLBACK ControlsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* answers = reinterpret_cast<Answers*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      // The script picks by index, so the order matters: tray 2 is Tray 2 and size 2 is Letter.
      // Both lists are given in alphabetical order, so a sorting style would not change the
      // indexes.
      for (LPCWSTR tray : {u"Automatic", u"Tray 1", u"Tray 2"}) {
        SendDlgItemMessageW(dialog, kTrays, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(tray));
      }
      for (LPCWSTR size : {u"A4", u"A5", u"Letter"}) {
        SendDlgItemMessageW(dialog, kSizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
      }
      SendDlgItemMessageW(dialog, kSizes, CB_SETCURSEL, 0, 0);
      CheckRadioButton(dialog, kPortrait, kLandscape, kPortrait);
      return TRUE;
    case WM_COMMAND:
      // The user slot reads null until WM_INITDIALOG has stored lParam, so a notification sent
      // while the dialog is still being built is turned away here instead of being written through
      // a null pointer.
      if (answers == nullptr) return FALSE;
      answers->heard.emplace_back(LOWORD(wParam), HIWORD(wParam));
      if (LOWORD(wParam) == IDOK) {
        // The controls are read before EndDialog, since their windows no longer exist once
        // DialogBoxParamW has returned.
        answers->name = Text(GetDlgItem(dialog, kName));
        answers->notes = Text(GetDlgItem(dialog, kNotes));
        answers->staple = IsDlgButtonChecked(dialog, kStaple);
        answers->landscape = IsDlgButtonChecked(dialog, kLandscape);
        answers->tray = static_cast<int>(SendDlgItemMessageW(dialog, kTrays, LB_GETCURSEL, 0, 0));
        answers->size = static_cast<int>(SendDlgItemMessageW(dialog, kSizes, CB_GETCURSEL, 0, 0));
        EndDialog(dialog, IDOK);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

bool Heard(const Answers& a, int id, WORD code) {
  return std::find(a.heard.begin(), a.heard.end(), std::make_pair(id, code)) != a.heard.end();
}

using ControlDialog = UserTest;

TEST_F(ControlDialog, ScriptFillsEveryControlAndTheDialogReadsThem) {
  Answers answers;
  Type(kName, u"Ann");
  Click(kStaple);
  Click(kLandscape);
  Select(kTrays, 2);
  Select(kSizes, 2);
  Type(kNotes, u"a\rb");
  Click(IDOK);
  const INT_PTR result =
      DialogBoxParamW(module_, MAKEINTRESOURCEW(300), nullptr, ControlsProc, reinterpret_cast<LPARAM>(&answers));
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(answers.name, "Ann");
  EXPECT_EQ(answers.notes, "a\r\nb");
  EXPECT_EQ(answers.staple, BST_CHECKED);
  EXPECT_EQ(answers.landscape, BST_CHECKED);
  EXPECT_EQ(answers.tray, 2);
  EXPECT_EQ(answers.size, 2);
  EXPECT_TRUE(Heard(answers, kName, EN_CHANGE));
  EXPECT_TRUE(Heard(answers, kStaple, BN_CLICKED));
  EXPECT_TRUE(Heard(answers, kTrays, LBN_SELCHANGE));
  EXPECT_TRUE(Heard(answers, kSizes, CBN_SELENDOK));
  EXPECT_TRUE(Heard(answers, kNotes, EN_CHANGE));
}

TEST_F(ControlDialog, ControlsTakeTheTemplateFontAndThePageIsWrittenAsPng) {
  Answers answers;
  const HWND dialog =
      CreateDialogParamW(module_, MAKEINTRESOURCEW(300), nullptr, ControlsProc, reinterpret_cast<LPARAM>(&answers));
  ASSERT_NE(dialog, nullptr);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  for (int id : {kName, kStaple, kTrays, kSizes, kNotes, IDOK}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, id, WM_GETFONT, 0, 0)), font);
  }
  // The template's icon, at its own size.
  const HWND icon = GetDlgItem(dialog, kIcon);
  EXPECT_NE(SendMessageW(icon, STM_GETICON, 0, 0), 0);
  RECT iconRect{};
  GetClientRect(icon, &iconRect);
  EXPECT_TRUE(iconRect.right == 16 || iconRect.right == 32) << iconRect.right;

  ShowWindow(dialog, SW_SHOW);
  UpdateWindow(dialog);
  HDC dc = GetDC(dialog);
  ASSERT_NE(dc, nullptr);
  // Takes x and y from the control's outer corner, border included: the window rectangle comes in
  // screen coordinates and is mapped to the dialog's client area as two points. So (0, 0) of the
  // notes box is its edge, not its text.
  auto pixelAt = [&](int id, int x, int y) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return GetPixel(dc, r.left + x, r.top + y);
  };
  EXPECT_EQ(GetPixel(dc, 2, 2), GetSysColor(COLOR_3DFACE)) << "the dialog's face";
  EXPECT_EQ(pixelAt(kTrays, 100, 70), GetSysColor(COLOR_WINDOW)) << "the list's background below its items";
  EXPECT_EQ(pixelAt(kNotes, 0, 0), GetSysColor(COLOR_3DSHADOW)) << "the sunken edge";
  EXPECT_EQ(pixelAt(IDOK, 0, 0), GetSysColor(COLOR_WINDOWFRAME)) << "the default button";

  // The root is shared state, so the old value is kept to be put back at the end. Under the new
  // root drive C is the directory c, which is made before the PNG is written.
  const std::string previous = plat_GetRoot();
  const std::string root = testing::TempDir() + "controls_root";
  ASSERT_TRUE(plat_SetRoot(root.c_str()));
  std::filesystem::create_directories(root + "/c");
  ASSERT_TRUE(plat_WriteDcPng(dc, u"C:\\controls.png"));
  EXPECT_GT(std::filesystem::file_size(root + "/c/controls.png"), 1000u);
  std::filesystem::remove_all(root);
  plat_SetRoot(previous.c_str());
  ReleaseDC(dialog, dc);
  DestroyWindow(dialog);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

using Painting = ctltest::ControlTest;

LRESULT FillEverythingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  const RECT all{0, 0, 100, 100};
  FillRect(dc, &all, GetSysColorBrush(COLOR_HIGHLIGHT));
  EndPaint(window, &paint);
  return 0;
}

TEST_F(Painting, BeginPaintKeepsDrawingInsideTheUpdateArea) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = FillEverythingProc;
  wc.lpszClassName = u"FillEverything";
  // Static, so the class is registered once even if the test runs again in the same process.
  static const ATOM atom = RegisterClassW(&wc);
  ASSERT_NE(atom, 0);
  HWND child = CreateWindowExW(0, u"FillEverything", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, host_, nullptr,
                               nullptr, nullptr);
  // Uses up the child's first full paint; otherwise the later update area would still be the whole
  // window.
  UpdateWindow(host_);
  HDC dc = GetDC(child);
  const RECT all{0, 0, 100, 100};
  FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
  const RECT part{10, 10, 20, 20};
  // The child now holds one colour all over, and pixels 10 to 19 in both directions are
  // invalidated. The procedure still fills 100 by 100, so the unchanged pixels at (25, 15) and (5,
  // 5) show the clipping at work.
  InvalidateRect(child, &part, FALSE);
  UpdateWindow(child);
  EXPECT_EQ(GetPixel(dc, 15, 15), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(GetPixel(dc, 25, 15), GetSysColor(COLOR_WINDOW)) << "outside the update area";
  EXPECT_EQ(GetPixel(dc, 5, 5), GetSysColor(COLOR_WINDOW));
  ReleaseDC(child, dc);
}

TEST_F(Painting, SystemColourBrushesFollowTheScheme) {
  const HBRUSH face = GetSysColorBrush(COLOR_3DFACE);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), face) << "one brush per colour";
  EXPECT_EQ(GetSysColorBrush(-1), nullptr);
  EXPECT_EQ(GetSysColorBrush(99), nullptr);
  const COLORREF kept = GetSysColor(COLOR_3DFACE);
  plat_SetSysColor(COLOR_3DFACE, RGB(1, 2, 3));
  const HBRUSH changed = GetSysColorBrush(COLOR_3DFACE);
  EXPECT_NE(changed, face);
  HWND box = Make(u"STATIC", SS_LEFT, u"", 20, 20);
  EXPECT_EQ(PixelOf(box, 5, 5), RGB(1, 2, 3)) << "controls paint with the scheme's colours";
  // The scheme would outlast the test, so the colour is put back; the check below then finds the
  // first brush again under its old colour.
  plat_SetSysColor(COLOR_3DFACE, kept);
  EXPECT_EQ(GetSysColorBrush(COLOR_3DFACE), face);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
