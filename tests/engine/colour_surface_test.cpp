// Transforms, colour translation from every DIB format into the device's BGR colours, palettes, and the
// engine's transfers on its own bitmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "win/ddi.h"
#include "win/ddi_services.h"

namespace { namespace MIREL_UNITY_ID {

// RGBQUAD keeps its bytes as blue, green, red and a spare, so the arguments are turned round here.
// Quad(0x12, 0x34, 0x56) lies in memory as 56 34 12 00 and is expected to translate to 0x123456.
RGBQUAD Quad(BYTE r, BYTE g, BYTE b)
{
  return RGBQUAD{b, g, r, 0};
}

TEST(EngineXlate, EveryFormatIntoDeviceBgr)
{
  const RGBQUAD table[4] = {Quad(0, 0, 0), Quad(255, 255, 255), Quad(0x12, 0x34, 0x56), Quad(0xFF, 0, 0)};
  // Given in the order red, green, blue. The cases that pass no masks at 16 bits expect the 5-5-5
  // layout instead.
  const DWORD masks565[3] = {0xF800, 0x07E0, 0x001F};
  struct Case {
    const char* name;
    ULONG format;
    ULONG entries;  // colour-table entries given
    const DWORD* masks;
    FLONG flags;
    // The expected length of the translation table: it follows the pixel depth, not the entries
    // given, so 4 entries at 4 bits still make a table of 16. Zero means no table, and the checks
    // on pulXlate are skipped.
    ULONG tableSize;
    ULONG in;
    ULONG out;
  };
  // Five- and six-bit fields widen to the full byte range. Mid blue is 16 of 31, and 16 * 255 / 31
  // rounds to 132, which is 0x84; a plain shift by three would give 0x80 and leave white short of
  // 0xFF.
  const Case cases[] = {
      {"1 bit, index 1", BMF_1BPP, 2, nullptr, XO_TABLE, 2, 1, 0xFFFFFF},
      {"4 bit, index 2", BMF_4BPP, 4, nullptr, XO_TABLE, 16, 2, 0x123456},
      {"4 bit, an index past the given entries is black", BMF_4BPP, 4, nullptr, XO_TABLE, 16, 9, 0},
      {"8 bit, index 3 is pure red", BMF_8BPP, 4, nullptr, XO_TABLE, 256, 3, 0xFF0000},
      {"8 bit, an index past the table", BMF_8BPP, 4, nullptr, XO_TABLE, 256, 300, 0},
      {"16 bit 5-5-5 white", BMF_16BPP, 0, nullptr, 0, 0, 0x7FFF, 0xFFFFFF},
      {"16 bit 5-5-5 pure red", BMF_16BPP, 0, nullptr, 0, 0, 0x7C00, 0xFF0000},
      {"16 bit 5-6-5 pure green", BMF_16BPP, 0, masks565, 0, 0, 0x07E0, 0x00FF00},
      {"16 bit 5-6-5 mid blue", BMF_16BPP, 0, masks565, 0, 0, 0x0010, 0x000084},
      {"24 bit is the device's own", BMF_24BPP, 0, nullptr, XO_TRIVIAL, 0, 0x00A1B2C3, 0x00A1B2C3},
      {"32 bit drops the fourth byte", BMF_32BPP, 0, nullptr, 0, 0, 0xFFA1B2C3, 0x00A1B2C3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    XLATEOBJ* x = plat_CreateXlate(k.format, table, k.entries, k.masks);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->flXlate, k.flags);
    EXPECT_EQ(x->cEntries, k.tableSize);
    EXPECT_EQ(x->iDstType, PAL_BGR);
    EXPECT_EQ(XLATEOBJ_iXlate(x, k.in), k.out);
    if (k.tableSize != 0) {
      ASSERT_NE(x->pulXlate, nullptr);
      // Entry 1 of the colour table is white and every indexed case passes at least two entries,
      // so this one value holds for all of them.
      EXPECT_EQ(x->pulXlate[1], 0xFFFFFFu);
      EXPECT_EQ(XLATEOBJ_cGetPalette(x, XO_SRCPALETTE, 0, nullptr), k.tableSize);
    }
    plat_DeleteXlate(x);
  }
  EXPECT_EQ(plat_CreateXlate(BMF_JPEG, nullptr, 0, nullptr), nullptr);
}

TEST(EngineXform, ClassesAndMappings)
{
  // One point goes in and one comes out; kind is the class the transform must report for its
  // matrix.
  struct Case {
    const char* name;
    XFORML xf;
    ULONG kind;
    ULONG mode;
    LONG in[2];
    LONG out[2];
  };
  // The matrix reads eM11, eM12, eM21, eM22, eDx, eDy, with x' = x*eM11 + y*eM21 + eDx and y' =
  // x*eM12 + y*eM22 + eDy. The quarter turn thus sends (10, 0) to (0, -10). 28.4 results carry a
  // factor of 16: 4096 * 2 * 16 = 131072, and back through the inverse 320 / 16 / 2 = 10.
  const Case cases[] = {
      {"identity", {1, 0, 0, 1, 0, 0}, GX_IDENTITY, XF_LTOL, {3, 4}, {3, 4}},
      {"offset", {1, 0, 0, 1, 5, -2}, GX_OFFSET, XF_LTOL, {3, 4}, {8, 2}},
      {"scale into 28.4", {2, 0, 0, 0.5f, 0, 0}, GX_SCALE, XF_LTOFX, {4096, 0}, {131072, 0}},
      {"quarter turn", {0, -1, 1, 0, 0, 0}, GX_GENERAL, XF_LTOL, {10, 0}, {0, -10}},
      {"inverse of a scale", {2, 0, 0, 4, 0, 0}, GX_SCALE, XF_INV_LTOL, {10, 8}, {5, 2}},
      {"28.4 back through the inverse", {2, 0, 0, 2, 0, 0}, GX_SCALE, XF_INV_FXTOL, {320, 160}, {10, 5}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    XFORMOBJ* xo = plat_CreateXform(&k.xf);
    XFORML back{};
    EXPECT_EQ(XFORMOBJ_iGetXform(xo, &back), k.kind);
    // A bitwise comparison: the matrix must come back exactly as it was given, with no rounding or
    // normalising on the way.
    EXPECT_EQ(std::memcmp(&back, &k.xf, sizeof back), 0);
    LONG out[2] = {};
    LONG in[2] = {k.in[0], k.in[1]};
    ASSERT_TRUE(XFORMOBJ_bApplyXform(xo, k.mode, 1, in, out));
    EXPECT_EQ(out[0], k.out[0]);
    EXPECT_EQ(out[1], k.out[1]);
    plat_DeleteXform(xo);
  }
  // The determinant is 1*0 - 0*0 = 0, so no inverse exists and the inverse mapping has to fail
  // rather than divide by zero.
  const XFORML flat{1, 0, 0, 0, 0, 0};
  XFORMOBJ* singular = plat_CreateXform(&flat);
  LONG p[2] = {1, 1};
  EXPECT_FALSE(XFORMOBJ_bApplyXform(singular, XF_INV_LTOL, 1, p, p));
  // 7 is none of the XF_ modes, and an unknown mode must be refused.
  EXPECT_FALSE(XFORMOBJ_bApplyXform(singular, 7, 1, p, p));
  plat_DeleteXform(singular);
}

// A 24-bit top-down engine bitmap and its surface.
struct Bitmap {
  // The zero width and null bits leave the row length and the memory to the engine. The handle is
  // owned by this object, so the pointer in so must not be used once the object has gone out of
  // scope.
  explicit Bitmap(LONG w, LONG h, ULONG format = BMF_24BPP, FLONG fl = BMF_TOPDOWN)
  {
    handle = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{w, h}, 0, format, fl, nullptr));
    so = EngLockSurface(handle);
  }
  ~Bitmap() { EngDeleteSurface(handle); }
  // Right for 24-bit surfaces only, as it steps 3 bytes a pixel and reads blue, green, red.
  // Starting at pvScan0 and adding the signed lDelta finds the row in either row order. On a
  // 6-pixel row, 18 bytes pad to 20, so pixel (5, 3) starts at byte 3*20 + 15 = 75.
  ULONG Pixel(LONG x, LONG y) const
  {
    const BYTE* p = static_cast<const BYTE*>(so->pvScan0) + y * so->lDelta + 3 * x;
    return static_cast<ULONG>(p[0] | (p[1] << 8) | (p[2] << 16));
  }
  HSURF handle;
  SURFOBJ* so;
};

TEST(EngineSurface, BitmapsAndDeviceSurfaces)
{
  Bitmap bottomUp(5, 3, BMF_8BPP, 0);
  ASSERT_NE(bottomUp.so, nullptr);
  EXPECT_EQ(bottomUp.so->iType, STYPE_BITMAP);
  EXPECT_EQ(bottomUp.so->lDelta, -8);  // rows padded to 4 bytes, last row first in memory
  // The top row is the last in memory, behind two rows of 8 bytes; three such rows make the 24
  // bytes of cjBits.
  EXPECT_EQ(static_cast<BYTE*>(bottomUp.so->pvScan0), static_cast<BYTE*>(bottomUp.so->pvBits) + 16);
  EXPECT_EQ(bottomUp.so->cjBits, 24u);

  HSURF device = EngCreateDeviceSurface(nullptr, SIZEL{100, 50}, BMF_24BPP);
  SURFOBJ* so = EngLockSurface(device);
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->iType, STYPE_DEVICE);
  EXPECT_EQ(so->pvBits, nullptr);
  RECTL all{0, 0, 100, 50};
  EXPECT_TRUE(EngEraseSurface(so, &all, 0xFFFFFF));
  // ROP 0 is blackness and needs neither source nor brush, so the refusal can only come from the
  // target, which has no bits the engine could write.
  EXPECT_FALSE(EngBitBlt(so, nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, nullptr, nullptr, 0x0000));
  EXPECT_TRUE(EngDeleteSurface(device));
  // The handle dies with the first delete; a second one must report failure.
  EXPECT_FALSE(EngDeleteSurface(device));
  EXPECT_EQ(EngCreateBitmap(SIZEL{0, 4}, 0, BMF_24BPP, 0, nullptr), nullptr);

  HPALETTE palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  ASSERT_NE(palette, nullptr);
  EXPECT_TRUE(EngDeletePalette(palette));
  EXPECT_FALSE(EngDeletePalette(palette));
}

TEST(EngineSurface, TransfersOnEngineBitmaps)
{
  // Source: a 4-bit bitmap whose first row holds indexes 0, 1, 2, 3.
  Bitmap source(4, 2, BMF_4BPP);
  // The high half of a 4-bit byte is the left pixel: 0x01 holds indexes 0 and 1, 0x23 holds 2 and
  // 3.
  static_cast<BYTE*>(source.so->pvScan0)[0] = 0x01;
  static_cast<BYTE*>(source.so->pvScan0)[1] = 0x23;
  const RGBQUAD table[4] = {Quad(0, 0, 0), Quad(255, 255, 255), Quad(0x12, 0x34, 0x56), Quad(255, 0, 0)};
  XLATEOBJ* xlate = plat_CreateXlate(BMF_4BPP, table, 4, nullptr);

  Bitmap target(6, 4);
  RECTL all{0, 0, 6, 4};
  ASSERT_TRUE(EngEraseSurface(target.so, &all, 0x00FF00));
  EXPECT_EQ(target.Pixel(5, 3), 0x00FF00u);

  // Copy with translation to (1, 1).
  RECTL dest{1, 1, 5, 2};
  POINTL origin{0, 0};
  // Right and bottom edges are exclusive, so the four source pixels land on x 1 to 4 of row 1, and
  // the pixel at x 0 keeps the erase colour.
  ASSERT_TRUE(EngCopyBits(target.so, source.so, nullptr, xlate, &dest, &origin));
  EXPECT_EQ(target.Pixel(0, 1), 0x00FF00u);
  EXPECT_EQ(target.Pixel(1, 1), 0x000000u);
  EXPECT_EQ(target.Pixel(2, 1), 0xFFFFFFu);
  EXPECT_EQ(target.Pixel(3, 1), 0x123456u);
  EXPECT_EQ(target.Pixel(4, 1), 0xFF0000u);

  // A pattern copy with a solid brush, clipped to a rectangle.
  BRUSHOBJ* brush = plat_CreateSolidBrush(0x0000FF);
  CLIPOBJ* clip = EngCreateClip();
  const RECTL clipRect{0, 3, 2, 4};
  plat_SetClipRegion(clip, &clipRect, 1);
  // The target rectangle is the whole bitmap, but the clip leaves only x 0 and 1 of row 3. 0xF0 in
  // both halves copies the brush.
  ASSERT_TRUE(EngBitBlt(target.so, nullptr, nullptr, clip, nullptr, &all, nullptr, nullptr, brush, nullptr, 0xF0F0));
  EXPECT_EQ(target.Pixel(1, 3), 0x0000FFu);
  EXPECT_EQ(target.Pixel(2, 3), 0x00FF00u);

  // DSTINVERT, and BLACKNESS where a mask bit is set with the destination kept elsewhere.
  RECTL cell{5, 0, 6, 1};
  // 0x55 inverts the destination: green 0x00FF00 becomes 0xFF00FF.
  ASSERT_TRUE(EngBitBlt(target.so, nullptr, nullptr, nullptr, nullptr, &cell, nullptr, nullptr, nullptr, nullptr, 0x5555));
  EXPECT_EQ(target.Pixel(5, 0), 0xFF00FFu);
  Bitmap mask(2, 1, BMF_1BPP);
  static_cast<BYTE*>(mask.so->pvScan0)[0] = 0x80;  // first pixel set
  RECTL pair{0, 0, 2, 1};
  POINTL maskOrigin{0, 0};
  // The low byte of the ROP applies where the mask bit is set and the high byte where it is clear:
  // 0x00 blackens the first pixel, 0xAA keeps the second.
  ASSERT_TRUE(EngBitBlt(target.so, nullptr, mask.so, nullptr, nullptr, &pair, nullptr, &maskOrigin, nullptr, nullptr, 0xAA00));
  EXPECT_EQ(target.Pixel(0, 0), 0x000000u);
  EXPECT_EQ(target.Pixel(1, 0), 0x00FF00u);

  // A stretch into an inverted rectangle mirrors: source row 0 doubled across x, read right to left.
  Bitmap wide(8, 1);
  RECTL mirrored{8, 0, 0, 1};
  RECTL from{0, 0, 4, 1};
  ASSERT_TRUE(EngStretchBlt(wide.so, source.so, nullptr, nullptr, xlate, nullptr, nullptr, &mirrored, &from, nullptr, 0));
  // Source indexes 3, 3, 2, 2, 1, 1, 0, 0 after translation.
  const ULONG expected[8] = {0xFF0000, 0xFF0000, 0x123456, 0x123456, 0xFFFFFF, 0xFFFFFF, 0, 0};
  for (LONG x = 0; x < 8; ++x) EXPECT_EQ(wide.Pixel(x, 0), expected[x]) << x;

  // A source ROP without a source is refused.
  EXPECT_FALSE(EngBitBlt(target.so, nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, nullptr, nullptr, 0xCCCC));
  EngDeleteClip(clip);
  plat_DeleteBrush(brush);
  plat_DeleteXlate(xlate);
}

TEST(EngineServices, GlyphSetAndResources)
{
  // Code page 0 gives the Western set of the single-byte faces: each character's handle is its 1252 byte.
  FD_GLYPHSET* set = EngComputeGlyphSet(0, 0, 256);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->cGlyphsSupported, 256u);
  EXPECT_EQ(set->awcrun[0].wcLow, 0);
  // Finds the run that holds the character and reads its handle by the offset from wcLow. The
  // upper end of a run is exclusive, and -1 stands for a character in no run.
  const auto handle = [&](WCHAR c) -> LONG {
    for (ULONG r = 0; r < set->cRuns; ++r) {
      const WCRUN& run = set->awcrun[r];
      if (c >= run.wcLow && c < run.wcLow + run.cGlyphs) return static_cast<LONG>(run.phg[c - run.wcLow]);
    }
    return -1;
  };
  struct Case {
    WCHAR c;
    LONG hg;
  };
  // The characters above 0xFF show that handles follow the code page and not Unicode: U+20AC has
  // the byte 0x80 in 1252. Full-width A has no byte there, so no run may hold it.
  const Case cases[] = {{u'A', 0x41}, {0x00E9, 0xE9}, {0x20AC, 0x80}, {0x201C, 0x93}, {0x201D, 0x94}, {0xFF21, -1}};
  for (const Case& c : cases) EXPECT_EQ(handle(c.c), c.hg) << std::hex << static_cast<unsigned>(c.c);
  for (ULONG r = 1; r < set->cRuns; ++r) EXPECT_GT(set->awcrun[r].wcLow, set->awcrun[r - 1].wcLow);  // in order
  // The glyph set belongs to the caller, who gives it back with EngFreeMem.
  EngFreeMem(set);
  EXPECT_EQ(EngComputeGlyphSet(0, 0, 0), nullptr);
  // 0xFF00 + 0x200 = 0x10100 runs past the last 16-bit character, so the range is refused as a
  // whole.
  EXPECT_EQ(EngComputeGlyphSet(0, 0xFF00, 0x200), nullptr);
  // Starts at a nonzero value so that the check below proves a failed search writes zero.
  ULONG size = 7;
  EXPECT_EQ(EngFindResource(nullptr, 6, 260, &size), nullptr);
  EXPECT_EQ(size, 0u);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
