// What the drawing side reads from objects of the other families: an image list takes an icon loaded from a
// resource file, and GetObjectW describes a font made by CreateFontIndirectW.
#include <cstring>
#include <string>

#include "user_fixture.h"
#include "win/commctrl.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"

namespace { namespace MIREL_UNITY_ID {

// The first test draws one icon twice over the same grey, once through a masked image list and
// once directly, and counts the pixels that differ. The second makes a font from a LOGFONTW and
// reads the description back whole, cut short and after the font is gone. Neither uses a fixture,
// so each test frees the handles it made.
TEST(ImageSources, ImageListTakesAResourceIconWithItsMask) {
  const HMODULE resources = LoadLibraryExW(usrtest::Wide(PLRES_SAMPLE_XRS).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(resources, nullptr);
  const HICON icon = LoadIconW(resources, MAKEINTRESOURCEW(300));
  ASSERT_NE(icon, nullptr);
  const HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR8 | ILC_MASK, 1, 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageList_AddIcon(list, icon), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 1);

  // Drawn over a colour, the list's image shows what the icon itself shows there.
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP byList = CreateCompatibleBitmap(screen, 16, 16);
  const HBITMAP byIcon = CreateCompatibleBitmap(screen, 16, 16);
  // A grey is neither black nor white, so a transparent pixel painted in either of those would
  // count as a difference.
  const HBRUSH grey = CreateSolidBrush(RGB(90, 90, 90));
  const RECT all{0, 0, 16, 16};
  HGDIOBJ kept = SelectObject(memory, byList);
  FillRect(memory, &all, grey);
  EXPECT_TRUE(ImageList_Draw(list, 0, memory, 0, 0, ILD_TRANSPARENT));
  SelectObject(memory, byIcon);
  FillRect(memory, &all, grey);
  EXPECT_TRUE(DrawIconEx(memory, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL));
  int differing = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Both bitmaps take turns in one memory context, and GetPixel reads the one selected at that
      // moment.
      SelectObject(memory, byList);
      const COLORREF a = GetPixel(memory, x, y);
      SelectObject(memory, byIcon);
      if (a != GetPixel(memory, x, y)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  // A bitmap cannot be deleted while a context holds it, so the original one goes back first.
  SelectObject(memory, kept);
  DeleteObject(byList);
  DeleteObject(byIcon);
  DeleteObject(grey);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  ImageList_Destroy(list);
  DestroyIcon(icon);
  FreeLibrary(resources);
}

TEST(ImageSources, GetObjectDescribesAFont) {
  LOGFONTW given{};
  given.lfHeight = -13;
  given.lfWeight = 700;
  // Ten characters and the terminator, 11 * 2 = 22 bytes. The rest of the structure is zero, which
  // lets memcmp compare it whole.
  std::memcpy(given.lfFaceName, u"Mirel Sans", 22);
  const HFONT font = CreateFontIndirectW(&given);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(GetObjectW(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));
  LOGFONTW read{};
  ASSERT_EQ(GetObjectW(font, sizeof read, &read), static_cast<int>(sizeof read));
  EXPECT_EQ(std::memcmp(&read, &given, sizeof read), 0);
  // A buffer of four bytes receives just the first member, lfHeight.
  LONG height = 0;
  EXPECT_EQ(GetObjectW(font, sizeof height, &height), static_cast<int>(sizeof height)) << "cut to the caller's size";
  EXPECT_EQ(height, -13);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(GetObjectW(font, sizeof read, &read), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
