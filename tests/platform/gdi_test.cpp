// Tests of the in-memory GDI objects: display capabilities, DIB conversion both ways, icons, palettes and
// the selection rules that decide when an object may be deleted.
#include "win/gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "win/error.h"
#include "win/resource.h"

namespace { namespace MIREL_UNITY_ID {

// A BITMAPINFO with a colour table, held in bytes.
std::vector<BYTE> DibInfo(LONG width, LONG height, WORD bits, const std::vector<RGBQUAD>& table)
{
  // Without a table there is still room for one RGBQUAD, because BITMAPINFO itself declares one
  // bmiColors element. A 24-bit description thus takes 40 + 4 = 44 bytes, one with four colours 40
  // + 16 = 56.
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + (table.empty() ? 1 : table.size()) * sizeof(RGBQUAD));
  // biClrUsed carries the table's length, so an 8-bit DIB may come with 3 or 4 colours instead of
  // the full 256. biSizeImage may stay 0 for BI_RGB.
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), width, height, 1, bits, BI_RGB, 0, 0, 0,
                     static_cast<DWORD>(table.size()), 0};
  std::memcpy(info.data(), &h, sizeof(h));
  if (!table.empty()) std::memcpy(info.data() + sizeof(h), table.data(), table.size() * sizeof(RGBQUAD));
  return info;
}

// The result points into the vector's storage, so the vector must stay alive and unresized while
// the pointer is in use.
const BITMAPINFO* Info(const std::vector<BYTE>& bytes) { return reinterpret_cast<const BITMAPINFO*>(bytes.data()); }

TEST(GdiDisplay, CapabilitiesOfATrueColourDisplay)
{
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  struct Case {
    int index;
    int expected;
  };
  // NUMCOLORS is -1 because the count applies to displays of at most 8 bits per pixel. The last
  // row is an index with no meaning, which must read as 0.
  const Case cases[] = {{BITSPIXEL, 32}, {PLANES, 1},        {NUMCOLORS, -1}, {SIZEPALETTE, 0},
                        {LOGPIXELSX, 96}, {TECHNOLOGY, DT_RASDISPLAY}, {12345, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(GetDeviceCaps(dc, c.index), c.expected);
  }
  EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
  // A released handle is dead: its capabilities read as 0 and a second release returns 0.
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 0);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(1)), nullptr);
}

// A palette DIB goes into a device bitmap and comes back as 24-bit pixels of the table's colours, whatever
// the source depth and row order.
TEST(GdiBitmaps, DibRoundTripThroughADeviceBitmap)
{
  // RGBQUAD stores blue, green, red, reserved, so {0, 0, 255, 0} is red.
  const RGBQUAD red{0, 0, 255, 0}, green{0, 255, 0, 0}, blue{255, 0, 0, 0}, white{255, 255, 255, 0};
  struct Case {
    const char* name;
    WORD bits;
    LONG height;  // negative: top-down
    std::vector<RGBQUAD> table;
    std::vector<BYTE> rows;  // 3 x 2 pixels, DWORD-padded rows in memory order
    std::vector<RGBQUAD> expectTopDown;  // pixels in visual order, top row first
  };
  // In the bottom-up rows the first four bytes are the lower line: 0, 1, 2 and a pad byte give
  // red, green, blue below, and 3, 3, 0 give white, white, red above. Packed pixels start at the
  // high bits: 0x01, 0x20 is 0, 1, 2 at 4 bits, and 0x40 is 0, 1, 0 at 1 bit.
  const std::vector<Case> cases = {
      {"8-bit bottom-up", 8, 2, {red, green, blue, white}, {0, 1, 2, 0, 3, 3, 0, 0}, {white, white, red, red, green, blue}},
      {"8-bit top-down", 8, -2, {red, green, blue, white}, {0, 1, 2, 0, 3, 3, 0, 0}, {red, green, blue, white, white, red}},
      {"4-bit", 4, 2, {red, green, blue, white}, {0x01, 0x20, 0, 0, 0x33, 0x30, 0, 0}, {white, white, white, red, green, blue}},
      {"1-bit", 1, 2, {red, white}, {0x40, 0, 0, 0, 0xE0, 0, 0, 0}, {white, white, white, red, white, red}},
  };
  HDC dc = GetDC(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BYTE> info = DibInfo(3, c.height, c.bits, c.table);
    // One header serves both as the size of the new bitmap and as the description of the source
    // rows. CBM_INIT is what makes the call read the rows.
    HBITMAP bitmap = CreateDIBitmap(dc, &Info(info)->bmiHeader, CBM_INIT, c.rows.data(), Info(info), DIB_RGB_COLORS);
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // A top-down source has height -2, but the bitmap reports the plain 2.
    EXPECT_EQ(bm.bmHeight, 2);

    // The negative height asks for top-down output, so the pixels arrive in the order of
    // expectTopDown.
    std::vector<BYTE> out = DibInfo(3, -2, 24, {});
    // Three 24-bit pixels take 9 bytes, padded to 12 per row. The expected channels are 0 or 255,
    // so a byte left at 0xAA shows up as a mismatch.
    std::vector<BYTE> pixels(2 * 12, 0xAA);
    ASSERT_EQ(GetDIBits(dc, bitmap, 0, 2, pixels.data(), reinterpret_cast<BITMAPINFO*>(out.data()), DIB_RGB_COLORS), 2);
    for (int i = 0; i < 6; ++i) {
      // Pixel 4, for example, is row 1, column 1, at byte 12 + 3 = 15.
      const BYTE* p = pixels.data() + (i / 3) * 12 + (i % 3) * 3;
      EXPECT_EQ(p[0], c.expectTopDown[i].rgbBlue) << i;
      EXPECT_EQ(p[1], c.expectTopDown[i].rgbGreen) << i;
      EXPECT_EQ(p[2], c.expectTopDown[i].rgbRed) << i;
    }
    EXPECT_TRUE(DeleteObject(bitmap));
  }
  ReleaseDC(nullptr, dc);
}

TEST(GdiBitmaps, PaletteSectionTakesTheNearestColourAndBadShapesAreRefused)
{
  // The table holds black, a red of 250 and a light grey of 250, none of which equals a source
  // pixel below, so an exact match cannot satisfy the test.
  const std::vector<BYTE> info = DibInfo(2, 1, 8, {{0, 0, 0, 0}, {0, 0, 250, 0}, {250, 250, 250, 0}});
  void* bits = nullptr;
  // The section supplies its own pixel memory and returns its address in bits. That address is
  // good until the section is deleted.
  HBITMAP section = CreateDIBSection(nullptr, Info(info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(section, nullptr);
  ASSERT_NE(bits, nullptr);
  const std::vector<BYTE> source = DibInfo(2, 1, 24, {});
  // In blue, green, red order the first pixel differs from entry 1 by 10, 10 and 50, and from
  // black by 10, 10 and 200, so index 1 is nearest. The second is 10 away from entry 2 in each
  // channel. Two bytes pad the row to 8.
  const BYTE rgb[8] = {10, 10, 200, 240, 240, 240, 0, 0};  // reddish, near white
  EXPECT_EQ(SetDIBits(nullptr, section, 0, 1, rgb, Info(source), DIB_RGB_COLORS), 1);
  EXPECT_EQ(static_cast<BYTE*>(bits)[0], 1);
  EXPECT_EQ(static_cast<BYTE*>(bits)[1], 2);
  DIBSECTION ds{};
  EXPECT_EQ(GetObjectW(section, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  EXPECT_EQ(ds.dsBmih.biBitCount, 8);
  // A null buffer asks for the size needed, which for a section is that of DIBSECTION and not of
  // BITMAP.
  EXPECT_EQ(GetObjectW(section, 0, nullptr), static_cast<int>(sizeof(DIBSECTION)));
  EXPECT_TRUE(DeleteObject(section));

  struct Case {
    int width, height;
    UINT planes, bits;
  };
  // The rows hold a zero width, a negative height, two planes and a depth of 7. In the last one
  // 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32-bit arithmetic, so the size has to be
  // checked before it is used.
  const Case bad[] = {{0, 1, 1, 1}, {1, -1, 1, 1}, {1, 1, 2, 1}, {1, 1, 1, 7}, {0x10000, 0x10000, 1, 32}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(CreateBitmap(c.width, c.height, c.planes, c.bits, nullptr), nullptr);
  }
  EXPECT_FALSE(DeleteObject(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(GdiIcons, IconKeepsCopiesOfItsBitmapsAndIsDestroyedOnce)
{
  // A row of 4 one-bit pixels is rounded up to 16 bits, so the second row starts at byte 2.
  const BYTE mask[4] = {0xF0, 0, 0x0F, 0};  // 2 rows of 4 pixels, WORD-padded
  BYTE colour[2 * 16];
  // The 32 byte values all differ, so swapped rows or shifted pixels would fail the comparison.
  for (int i = 0; i < 32; ++i) colour[i] = static_cast<BYTE>(i);
  HICON icon = CreateIcon(nullptr, 4, 2, 1, 32, mask, colour);
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  EXPECT_TRUE(info.fIcon);
  // An icon's hotspot is its centre, here 4 / 2 = 2.
  EXPECT_EQ(info.xHotspot, 2u);
  BYTE gotMask[4] = {};
  BYTE gotColour[32] = {};
  EXPECT_EQ(GetBitmapBits(info.hbmMask, sizeof(gotMask), gotMask), 4);
  EXPECT_EQ(GetBitmapBits(info.hbmColor, sizeof(gotColour), gotColour), 32);
  EXPECT_EQ(std::memcmp(gotMask, mask, 4), 0);
  EXPECT_EQ(std::memcmp(gotColour, colour, 32), 0);
  // The copies belong to the caller and outlive the icon.
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_EQ(GetBitmapBits(info.hbmMask, sizeof(gotMask), gotMask), 4);
  EXPECT_TRUE(DeleteObject(info.hbmMask));
  EXPECT_TRUE(DeleteObject(info.hbmColor));
  EXPECT_EQ(CreateIcon(nullptr, 4, 2, 1, 32, nullptr, colour), nullptr);
  // Both bitmaps are null; an icon cannot be made without its mask.
  ICONINFO noMask{TRUE, 0, 0, nullptr, nullptr};
  EXPECT_EQ(CreateIconIndirect(&noMask), nullptr);
}

TEST(GdiPalettes, EntriesSelectionAndDeletion)
{
  // The two leading WORDs take 4 bytes and the entries 3 * 4, 16 in total. LOGPALETTE declares a
  // single entry, so a longer palette needs such a block.
  std::vector<BYTE> block(offsetof(LOGPALETTE, palPalEntry) + 3 * sizeof(PALETTEENTRY));
  const WORD head[2] = {PALETTE_VERSION, 3};
  std::memcpy(block.data(), head, sizeof(head));
  const PALETTEENTRY entries[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  std::memcpy(block.data() + 4, entries, sizeof(entries));
  HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(block.data()));
  ASSERT_NE(palette, nullptr);

  // A null buffer asks for the number of entries.
  EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 3u);
  PALETTEENTRY got[3] = {};
  // Five entries are asked for from index 1 but two remain, so got[1] is the palette's entry 2. A
  // start equal to the count, as below, gives 0.
  EXPECT_EQ(GetPaletteEntries(palette, 1, 5, got), 2u);
  EXPECT_EQ(got[1].peRed, 7);
  EXPECT_EQ(GetPaletteEntries(palette, 3, 1, got), 0u);
  WORD count = 0;
  EXPECT_EQ(GetObjectW(palette, sizeof(count), &count), 2);
  EXPECT_EQ(count, 3);

  HDC dc = GetDC(nullptr);
  HPALETTE previous = SelectPalette(dc, palette, FALSE);
  EXPECT_EQ(previous, GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(RealizePalette(dc), 3u);
  EXPECT_FALSE(DeleteObject(palette)) << "a selected palette stays";
  // The default palette must go back into the DC first, since the palette cannot be deleted while
  // selected.
  EXPECT_EQ(SelectPalette(dc, previous, FALSE), palette);
  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_TRUE(DeleteObject(previous)) << "stock objects are never deleted";
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(RealizePalette(dc), GDI_ERROR);

  // Two header WORDs and two more for one 4-byte entry: the block does hold the entry it
  // announces, so the version is the sole reason for refusal.
  const WORD badVersion[4] = {0x200, 1, 0, 0};
  const WORD noEntries[4] = {PALETTE_VERSION, 0, 0, 0};
  EXPECT_EQ(CreatePalette(reinterpret_cast<const LOGPALETTE*>(badVersion)), nullptr);
  EXPECT_EQ(CreatePalette(reinterpret_cast<const LOGPALETTE*>(noEntries)), nullptr);
}

TEST(GdiObjects, ABitmapLivesInOneMemoryDcAtATime)
{
  HDC first = CreateCompatibleDC(nullptr);
  HDC second = CreateCompatibleDC(first);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetObjectType(first), OBJ_MEMDC);
  HBITMAP bitmap = CreateCompatibleBitmap(first, 8, 8);
  ASSERT_NE(bitmap, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(bitmap, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
  EXPECT_EQ(bm.bmBitsPixel, 1) << "compatible with the initial monochrome bitmap";

  // The returned bitmap is the one the memory DC started with. It is kept because selecting it
  // again is how the test takes its own bitmap out.
  HGDIOBJ stock = SelectObject(first, bitmap);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(SelectObject(second, bitmap), nullptr);
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(SelectObject(first, stock), bitmap);
  EXPECT_NE(SelectObject(second, bitmap), nullptr);
  // The bitmap is still selected here. Deleting the DC lets go of it, which is why the
  // DeleteObject that follows succeeds.
  EXPECT_TRUE(DeleteDC(second));
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(first));
  EXPECT_FALSE(DeleteDC(first));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
