// Window DCs: a dialog painted through its WM_PAINT handler draws on its window's backing bitmap, which
// GetPixel reads back and the PNG writer saves; a child draws at its offset inside its own rectangle, and a
// hidden one not at all.
#include <cstring>
#include <filesystem>
#include <string>

#include "user_fixture.h"
#include "win/files.h"
#include "win/gdi_raster.h"
#include "win/layer.h"

namespace { namespace MIREL_UNITY_ID {

using namespace usrtest;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr RECT kBox{10, 12, 60, 40};

INT_PTR CALLBACK PaintingProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message != WM_PAINT) return FALSE;
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(dialog, &paint);
  const HBRUSH red = CreateSolidBrush(kRed);
  FillRect(dc, &kBox, red);
  DeleteObject(red);
  LOGFONTW lf{};
  lf.lfHeight = -16;
  lf.lfWeight = 400;
  const char16_t face[] = u"DejaVu Sans";
  std::memcpy(lf.lfFaceName, face, sizeof face);
  const HFONT font = CreateFontIndirectW(&lf);
  const HGDIOBJ kept = SelectObject(dc, font);
  SetTextColor(dc, kBlue);
  SetBkMode(dc, TRANSPARENT);
  RECT text{150, 38, 290, 68};  // clear of the controls, which paint over their parent
  DrawTextW(dc, u"Mirel", -1, &text, DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, kept);
  DeleteObject(font);
  EndPaint(dialog, &paint);
  return TRUE;
}

using WindowDcs = UserTest;

TEST_F(WindowDcs, PaintedDialogIsReadBackAndWrittenAsPng) {
  const HWND dialog = CreateDialogParamW(module_, MAKEINTRESOURCEW(100), nullptr, PaintingProc, 0);
  ASSERT_NE(dialog, nullptr);
  ShowWindow(dialog, SW_SHOW);
  ASSERT_TRUE(UpdateWindow(dialog));

  const HDC dc = GetDC(dialog);
  ASSERT_NE(dc, nullptr);
  // The box in red, its right and bottom edges left out; around it the dialog's face colour from the erase.
  EXPECT_EQ(GetPixel(dc, kBox.left, kBox.top), kRed);
  EXPECT_EQ(GetPixel(dc, kBox.right - 1, kBox.bottom - 1), kRed);
  EXPECT_EQ(GetPixel(dc, kBox.right, kBox.bottom), GetSysColor(COLOR_3DFACE));
  // Some of the text's pixels are blue, and it stays inside its rectangle.
  int blue = 0;
  for (int y = 0; y < 50; ++y) {
    for (int x = 140; x < 300; ++x) {
      if (GetPixel(dc, x, y + 30) != kBlue) continue;
      ++blue;
      EXPECT_GE(x, 150);
      EXPECT_LT(y + 30, 68);
    }
  }
  EXPECT_GT(blue, 20);

  const std::string previous = plat_GetRoot();
  const std::string root = testing::TempDir() + "window_dcs_root";
  ASSERT_TRUE(plat_SetRoot(root.c_str()));
  std::filesystem::create_directories(root + "/c");
  ASSERT_TRUE(plat_WriteDcPng(dc, u"C:\\dialog.png"));
  const auto size = std::filesystem::file_size(root + "/c/dialog.png");
  EXPECT_GT(size, 100u);
  DeleteFileW(u"C:\\dialog.png");
  plat_SetRoot(previous.c_str());
  EXPECT_EQ(ReleaseDC(dialog, dc), 1);
  DestroyWindow(dialog);
}

TEST_F(WindowDcs, ChildDrawsAtItsOffsetInsideItsRectangleAndResizeKeepsTheDrawing) {
  const HWND dialog = CreateDialogParamW(module_, MAKEINTRESOURCEW(100), nullptr, PaintingProc, 0);
  ASSERT_NE(dialog, nullptr);
  const HWND edit = GetDlgItem(dialog, 1001);
  ASSERT_NE(edit, nullptr);
  RECT child{};
  GetWindowRect(edit, &child);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&child), 2);

  const HDC childDc = GetDC(edit);
  ASSERT_NE(childDc, nullptr);
  EXPECT_EQ(SetPixel(childDc, 0, 0, kRed), kRed);
  EXPECT_EQ(SetPixel(childDc, -1, 0, kRed), CLR_INVALID) << "left of the child";
  EXPECT_EQ(SetPixel(childDc, child.right - child.left, 0, kRed), CLR_INVALID) << "right of the child";
  ReleaseDC(edit, childDc);

  HDC dc = GetDC(dialog);
  EXPECT_EQ(GetPixel(dc, child.left, child.top), kRed);
  EXPECT_NE(GetPixel(dc, child.left - 1, child.top), kRed);
  ReleaseDC(dialog, dc);

  RECT frame{};
  GetWindowRect(dialog, &frame);
  ASSERT_TRUE(MoveWindow(dialog, frame.left, frame.top, 700, 500, FALSE));
  dc = GetDC(dialog);
  EXPECT_EQ(GetPixel(dc, child.left, child.top), kRed) << "the drawing survives the new size";
  EXPECT_NE(GetPixel(dc, 650, 450), CLR_INVALID) << "the bitmap follows the window";
  ReleaseDC(dialog, dc);
  DestroyWindow(dialog);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// A hidden control shows nothing: hiding it has its parent repaint where it was, and a hidden control that is
// told to redraw (its text changed) does not paint over its parent.
TEST_F(WindowDcs, HiddenControlLeavesItsParentsBackground) {
  const HWND dialog = CreateDialogParamW(module_, MAKEINTRESOURCEW(100), nullptr, PaintingProc, 0);
  ASSERT_NE(dialog, nullptr);
  const HWND edit = GetDlgItem(dialog, 1001);
  ASSERT_NE(edit, nullptr);
  RECT child{};
  GetWindowRect(edit, &child);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&child), 2);
  const POINT middle{(child.left + child.right) / 2, (child.top + child.bottom) / 2};
  InvalidateRect(dialog, nullptr, TRUE);
  UpdateWindow(dialog);
  HDC dc = GetDC(dialog);
  const COLORREF field = GetPixel(dc, middle.x, middle.y);
  ReleaseDC(dialog, dc);
  ASSERT_NE(field, GetSysColor(COLOR_3DFACE)) << "the visible edit draws its field";

  ShowWindow(edit, SW_HIDE);
  UpdateWindow(dialog);
  dc = GetDC(dialog);
  EXPECT_EQ(GetPixel(dc, middle.x, middle.y), GetSysColor(COLOR_3DFACE)) << "hidden: the parent shows through";
  ReleaseDC(dialog, dc);

  SetWindowTextW(edit, u"changed while hidden");
  InvalidateRect(edit, nullptr, TRUE);
  UpdateWindow(dialog);
  dc = GetDC(dialog);
  EXPECT_EQ(GetPixel(dc, middle.x, middle.y), GetSysColor(COLOR_3DFACE)) << "a hidden control painted itself";
  ReleaseDC(dialog, dc);
  DestroyWindow(dialog);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
