// Statics: notifications with and without SS_NOTIFY, pictures by type, owner drawing, and what each style
// paints.
#include "ctl_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using namespace ctltest;

using Statics = ControlTest;

// Both passes send the same input, so a difference in what is heard can come only from SS_NOTIFY.
// The comparison covers order as well as content: click, double click, disable, enable.
TEST_F(Statics, NotifyStyleReportsClicksAndEnabling) {
  struct Case {
    const char* name;
    DWORD style;
    Notes heard;
  };
  const Case cases[] = {
      {"with SS_NOTIFY", SS_NOTIFY, {{kId, STN_CLICKED}, {kId, STN_DBLCLK}, {kId, STN_DISABLE}, {kId, STN_ENABLE}}},
      {"without", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND label = Make(u"STATIC", c.style, u"Label");
    EXPECT_EQ(SendMessageW(label, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    // Drops whatever was heard up to now, so that the comparison below sees only the notes of the
    // four steps that follow.
    Heard();
    ASSERT_TRUE(plat_Click(label));
    // Sent directly, because the single click above yields only STN_CLICKED; the 1 is MK_LBUTTON.
    SendMessageW(label, WM_LBUTTONDBLCLK, 1, 0);
    // The label starts enabled, so disabling comes first: enabling an enabled window changes
    // nothing and would give no STN_ENABLE.
    EnableWindow(label, FALSE);
    EnableWindow(label, TRUE);
    EXPECT_EQ(Heard(), c.heard);
    DestroyWindow(label);
  }
}

TEST_F(Statics, PicturesAreTakenOnlyByStaticsOfTheirType) {
  // Loaded as data, the module serves its resources without its entry point being run.
  const HMODULE resources = LoadLibraryExW(usrtest::Wide(PLRES_SAMPLE_XRS).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(resources, nullptr);
  const HICON icon = LoadIconW(resources, MAKEINTRESOURCEW(300));
  const HBITMAP bitmap = LoadBitmapW(resources, MAKEINTRESOURCEW(200));
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(bitmap, nullptr);

  HWND iconStatic = Make(u"STATIC", SS_ICON, u"", 50, 50, 0, 1);
  HWND text = Make(u"STATIC", SS_LEFT, u"Text", 50, 50, 0, 2);
  HWND picture = Make(u"STATIC", SS_BITMAP, u"", 50, 50, 0, 3);
  // STM_SETICON returns the icon it replaces, so 0 here means that there was none before.
  EXPECT_EQ(SendMessageW(iconStatic, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0), 0);
  EXPECT_EQ(SendMessageW(iconStatic, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(icon));
  EXPECT_EQ(SendMessageW(iconStatic, STM_GETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(icon));
  EXPECT_EQ(SendMessageW(iconStatic, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  EXPECT_EQ(SendMessageW(iconStatic, STM_SETICON, 0, 0), reinterpret_cast<LRESULT>(icon)) << "the previous icon";
  EXPECT_EQ(SendMessageW(text, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0), 0);
  EXPECT_EQ(SendMessageW(text, STM_GETICON, 0, 0), 0) << "a text static shows no icon";
  // A 0 from the set could mean a refusal or merely no earlier picture; the get that follows tells
  // them apart.
  EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)), 0);
  EXPECT_EQ(SendMessageW(picture, STM_GETIMAGE, IMAGE_ICON, 0), 0);

  // A bitmap static takes the bitmap's size and shows it.
  EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
  EXPECT_EQ(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bitmap));
  RECT r{};
  GetClientRect(picture, &r);
  BITMAP bm{};
  // The expected size is read from the bitmap itself; it replaces the 50 x 50 the static was made
  // with.
  ASSERT_TRUE(GetObjectW(bitmap, sizeof bm, &bm));
  EXPECT_EQ(r.right, bm.bmWidth);
  EXPECT_EQ(r.bottom, bm.bmHeight);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ kept = SelectObject(memory, bitmap);
  const COLORREF corner = GetPixel(memory, 0, 0);
  // A bitmap can be selected into only one memory DC at a time, so it is released before the
  // static has to paint it.
  SelectObject(memory, kept);
  DeleteDC(memory);
  EXPECT_EQ(PixelOf(picture, 0, 0), corner);

  // The window goes before the bitmap it still shows.
  DestroyWindow(picture);
  DeleteObject(bitmap);
  DestroyIcon(icon);
  FreeLibrary(resources);
}

TEST_F(Statics, StylesPaintTextWhereTheyAlignItAndFillWhatTheyName) {
  // The leftmost text pixel of a wide static moves right from left to centre to right alignment.
  auto firstInk = [&](DWORD style) {
    HWND label = Make(u"STATIC", style, u"Mirel", 200, 20);
    InvalidateRect(host_, nullptr, TRUE);
    UpdateWindow(host_);
    HDC dc = GetDC(label);
    int first = -1;
    for (int x = 0; x < 200 && first < 0; ++x) {
      for (int y = 0; y < 20; ++y) {
        if (GetPixel(dc, x, y) != GetSysColor(COLOR_BTNFACE)) {
          first = x;
          break;
        }
      }
    }
    ReleaseDC(label, dc);
    DestroyWindow(label);
    return first;
  };
  const int left = firstInk(SS_LEFT);
  const int centre = firstInk(SS_CENTER);
  const int right = firstInk(SS_RIGHT);
  // Rules out the -1 of a blank label, which would pass the upper bound below.
  EXPECT_GE(left, 0);
  EXPECT_LT(left, 5);
  // A text 60 pixels wide, for example, would start near 0, 70 and 140 in the 200-pixel label, so
  // each step clears the margin of 40.
  EXPECT_GT(centre, left + 40);
  EXPECT_GT(right, centre + 40);

  HWND black = Make(u"STATIC", SS_BLACKRECT, u"", 20, 20);
  EXPECT_EQ(PixelOf(black, 10, 10), GetSysColor(COLOR_WINDOWFRAME));
  DestroyWindow(black);
  HWND frame = Make(u"STATIC", SS_WHITEFRAME, u"", 20, 20);
  // x = 0 lies on the frame's left edge, while (10, 10) is the middle of the 20 x 20 static.
  EXPECT_EQ(PixelOf(frame, 0, 10), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(PixelOf(frame, 10, 10), GetSysColor(COLOR_BTNFACE)) << "inside the frame: the parent's background";
}

TEST_F(Statics, OwnerDrawnStaticAsksItsParent) {
  HWND owner = Make(u"STATIC", SS_OWNERDRAW, u"", 40, 16);
  // Makes the pending paint happen now, so the draw request is logged before it is checked.
  UpdateWindow(host_);
  // Stops the test here if nothing was logged, since the lines below index the first entry.
  ASSERT_EQ(log_.draws.size(), 1u);
  EXPECT_EQ(log_.draws[0].CtlType, ODT_STATIC);
  EXPECT_EQ(log_.draws[0].hwndItem, owner);
  EXPECT_EQ(log_.draws[0].itemAction, ODA_DRAWENTIRE);
  EXPECT_EQ(log_.draws[0].rcItem.right, 40);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
