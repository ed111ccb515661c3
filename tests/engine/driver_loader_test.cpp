// The loader with a recording stand-in driver: enabled through its function table, it receives a path, a clip,
// a string with its glyph bits and outlines, a brush realised on demand and a colour translation, and reads
// them through the object services.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "win/ddi.h"
#include "win/ddi_services.h"
#include "win/error.h"
#include "win/module.h"

namespace { namespace MIREL_UNITY_ID {

using LogFn = const char* (*)();
using ClearFn = void (*)();

// Casts by way of void (*)(), the neutral function type compilers accept without a mismatch
// warning. Nothing checks Fn against the real function, so the caller must name its true
// signature.
template <typename Fn>
Fn As(PFN fn)
{
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(fn));
}

// Widens each char to one UTF-16 unit without decoding anything, so it suits ASCII paths only.
std::u16string Path(const char* text)
{
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// A loaded stand-in with one enabled device and its surface.
class StandinDriver : public ::testing::Test {
 protected:
  // The order matters: the driver must be loaded before its device is enabled, and the device
  // before its surface. A failed ASSERT leaves the later members null, which TearDown relies on.
  void SetUp() override
  {
    const std::u16string file = Path(ENGINE_STANDIN);
    driver_ = plat_LoadGraphicsDriver(file.c_str());
    ASSERT_NE(driver_, nullptr);
    // The stand-in's own log functions, from the module the loader holds.
    HMODULE module = LoadLibraryW(file.c_str());
    log_ = As<LogFn>(GetProcAddress(module, "standin_Log"));
    clear_ = As<ClearFn>(GetProcAddress(module, "standin_ClearLog"));
    // Gives back only the use taken a few lines above. The loader's own use keeps the module
    // mapped, so log_ and clear_ stay callable until the driver is unloaded.
    FreeLibrary(module);
    ASSERT_NE(log_, nullptr);
    // The handle is just the number 1, with no open object behind it. gdi_ and dev_ are filled by
    // this call and checked in EnabledThroughItsTable.
    hdev_ = plat_EnableDevice(driver_, nullptr, nullptr, reinterpret_cast<HANDLE>(1), &gdi_, &dev_);
    ASSERT_NE(hdev_, nullptr);
    HSURF surface = plat_EnableDeviceSurface(hdev_);
    so_ = EngLockSurface(surface);
    ASSERT_NE(so_, nullptr);
  }

  // Also runs after a SetUp that stopped halfway, and after a test that released something itself,
  // hence the null checks. The device goes first, since disabling it calls into the driver that
  // the unload then lets go.
  void TearDown() override
  {
    if (hdev_ != nullptr) plat_DisableDevice(hdev_);
    if (driver_ != nullptr) plat_UnloadGraphicsDriver(driver_);
  }

  std::string TakeLog()
  {
    std::string s = log_();
    clear_();
    return s;
  }

  // Fetches a driver function as the engine would, by its table index. The index and Fn must
  // belong together; an index the driver did not fill gives null.
  template <typename Fn>
  Fn Function(ULONG index)
  {
    return As<Fn>(plat_GetDriverFunction(driver_, index));
  }

  PLAT_DRIVER* driver_ = nullptr;
  HDEV hdev_ = nullptr;
  // The surface of hdev_, valid only while the device is enabled. It goes away with the device, so
  // the fixture does not delete it.
  SURFOBJ* so_ = nullptr;
  GDIINFO gdi_{};
  DEVINFO dev_{};
  LogFn log_ = nullptr;
  ClearFn clear_ = nullptr;
};

TEST_F(StandinDriver, EnabledThroughItsTable)
{
  // Nothing has cleared the log yet, so it still holds all that SetUp caused.
  const std::string log = TakeLog();
  // The version is logged in hex. The size 16 is that of DRVENABLEDATA on a 64-bit build: two
  // 4-byte ULONGs and an 8-byte pointer.
  EXPECT_NE(log.find("DrvEnableDriver version 20000 size 16\n"), std::string::npos) << log;
  EXPECT_NE(log.find("DrvEnablePDEV caps 320 devinfo 312 hdev 1 printer 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("DrvCompletePDEV same hdev 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("DrvEnableSurface\n"), std::string::npos) << log;
  EXPECT_EQ(plat_GetDriverVersion(driver_), DDI_DRIVER_VERSION_NT5);
  // The same 25 indexes, in the same order, that the renderer's own test expects of its table.
  const ULONG indices[] = {0, 7, 1, 2, 3, 4, 18, 20, 19, 23, 26, 27, 28, 53, 32, 14, 15, 16, 12, 33, 35, 24, 34, 37, 69};
  for (ULONG i : indices) EXPECT_NE(plat_GetDriverFunction(driver_, i), nullptr) << i;
  // An entry the driver leaves out and an index far beyond the table both read as null, so a
  // caller can probe without knowing the range.
  EXPECT_EQ(plat_GetDriverFunction(driver_, INDEX_DrvPaint), nullptr);
  EXPECT_EQ(plat_GetDriverFunction(driver_, 500), nullptr);
  EXPECT_EQ(gdi_.ulTechnology, DT_RASPRINTER);
  EXPECT_NE(dev_.hpalDefault, nullptr);
  // The surface belongs to the device with the hooks it was given.
  EXPECT_EQ(so_->iType, STYPE_DEVICE);
  EXPECT_EQ(so_->hdev, hdev_);
  EXPECT_EQ(so_->dhpdev, plat_GetDevicePdev(hdev_));
  EXPECT_EQ(plat_GetSurfaceHooks(so_->hsurf), 0x24EBu);
}

TEST_F(StandinDriver, UnloadDisablesTheDriver)
{
  plat_DisableDevice(hdev_);
  // Keeps TearDown from disabling the same device a second time.
  hdev_ = nullptr;
  std::string log = TakeLog();
  EXPECT_NE(log.find("DrvDisableSurface deleted 1\nDrvDisablePDEV tag 1\n"), std::string::npos) << log;
  // A use of our own keeps the module, and its log, after the loader lets go.
  const std::u16string file = Path(ENGINE_STANDIN);
  HMODULE module = LoadLibraryW(file.c_str());
  ASSERT_NE(module, nullptr);
  plat_UnloadGraphicsDriver(driver_);
  driver_ = nullptr;
  // The whole text is compared: the earlier TakeLog emptied the log, so unloading must cause this
  // one call and no other. Without the extra use taken above, log_ would point into a module
  // already unmapped.
  EXPECT_EQ(TakeLog(), "DrvDisableDriver\n");
  FreeLibrary(module);
}

TEST(DriverLoader, RefusalsAndMissingDrivers)
{
  // Clears the thread's error so that the code read below must have been set by the failed load.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(plat_LoadGraphicsDriver(u"no_such_driver.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  const std::u16string refusing = Path(ENGINE_STANDIN_REFUSING);
  EXPECT_EQ(plat_LoadGraphicsDriver(refusing.c_str()), nullptr);
  // The refusal has to survive the cleanup: the loader lets the module go before it returns, and
  // the error must still be the driver's level, not something left by the release.
  EXPECT_EQ(GetLastError(), ERROR_BAD_DRIVER_LEVEL);
  // The refused module was let go: nothing holds it.
  EXPECT_EQ(GetModuleHandleW(refusing.c_str()), nullptr);
}

TEST_F(StandinDriver, ResourcesOfTheDriverModule)
{
  const std::u16string file = Path(ENGINE_STANDIN);
  HMODULE module = LoadLibraryW(file.c_str());
  ULONG size = 0;
  const auto* bytes = static_cast<const BYTE*>(EngFindResource(module, 6, 260, &size));
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(size, 4u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[3], 4);
  // The same name under another type is a miss. size still holds 4 from the first search, so the
  // zero below shows it is written on failure too.
  EXPECT_EQ(EngFindResource(module, 7, 260, &size), nullptr);
  EXPECT_EQ(size, 0u);
  FreeLibrary(module);
}

TEST_F(StandinDriver, PathAndComplexClipReachTheDriver)
{
  PATHOBJ* path = EngCreatePath();
  // Path points are 28.4 fixed point, 16 to the pixel: 320 is 20 pixels and 160 is 10.
  const POINTFIX lines[2] = {{320, 0}, {320, 160}};
  const POINTFIX curve[3] = {{200, 200}, {100, 200}, {0, 160}};
  PATHOBJ_bMoveTo(path, POINTFIX{0, 0});
  PATHOBJ_bPolyLineTo(path, lines, 2);
  PATHOBJ_bPolyBezierTo(path, curve, 3);
  PATHOBJ_bCloseFigure(path);
  CLIPOBJ* clip = EngCreateClip();
  const RECTL region[2] = {{0, 0, 10, 10}, {5, 10, 15, 12}};
  plat_SetClipRegion(clip, region, 2);
  // Drops the lines from SetUp, so the comparison below can cover the whole log.
  TakeLog();
  auto fill = Function<PFN_DrvFillPath>(INDEX_DrvFillPath);
  plat_EnterDevice(hdev_);
  ASSERT_TRUE(fill(so_, path, clip, nullptr, nullptr, 0x0D0D, FP_WINDINGMODE));
  plat_LeaveDevice(hdev_);
  // The path comes in two records, as lines and curves cannot share one: flags 5 open the figure,
  // 1a marks Beziers that end and close it. The bounds reach y 200 because they take in the
  // control points, although the curve itself peaks at 160 + 0.75 * 40 = 190. The clip's bounds
  // unite both rectangles, and as a path its corners are in 28.4: 5 * 16 = 80, 12 * 16 = 192.
  EXPECT_EQ(TakeLog(),
            "DrvFillPath mix d0d options 2 fl 1 curves 3 bounds 0,0,320,200 pdev 1\n"
            " pd 5 3 0,0 320,0 320,160\n"
            " pd 1a 3 200,200 100,200 0,160\n"
            " clip 3 bounds 0,0,15,12\n"
            " rect 0,0,10,10\n"
            " rect 5,10,15,12\n"
            " clip path\n"
            " pd f 4 0,0 160,0 160,160 0,160\n"
            " pd f 4 80,160 240,160 240,192 80,192\n");

  LINEATTRS la{};
  la.fl = LA_GEOMETRIC;
  la.iJoin = JOIN_MITER;
  la.iEndCap = ENDCAP_SQUARE;
  // elWidth is a union. A geometric line reads the float member e, a cosmetic one the integer, so
  // the choice must agree with la.fl.
  la.elWidth.e = 2.5f;
  // A null matrix stands for the identity, which the driver sees as the class 0, GX_IDENTITY.
  XFORMOBJ* xo = plat_CreateXform(nullptr);
  auto stroke = Function<PFN_DrvStrokePath>(INDEX_DrvStrokePath);
  ASSERT_TRUE(stroke(so_, path, nullptr, xo, nullptr, nullptr, &la, 0x0D0D));
  const std::string log = TakeLog();
  // Only the first line is compared. Join 2 and cap 1 are the values of JOIN_MITER and
  // ENDCAP_SQUARE, and styles 0 follows from the zeroed LINEATTRS, which has no dash array.
  EXPECT_EQ(log.substr(0, log.find('\n')), "DrvStrokePath mix d0d la 1 join 2 cap 1 styles 0 xform 0");
  plat_DeleteXform(xo);
  EngDeleteClip(clip);
  EngDeletePath(path);
}

TEST_F(StandinDriver, StringWithGlyphBitsAndOutlines)
{
  LOGFONTW lf{};
  // A negative height asks for the size of the em, here 40 pixels; a positive one would mean the
  // height of the character cell.
  lf.lfHeight = -40;
  const char16_t name[] = u"DejaVu Sans";
  // The count includes the terminating zero, which is copied along with the name.
  for (size_t i = 0; i < sizeof name / sizeof name[0]; ++i) lf.lfFaceName[i] = name[i];
  FONTOBJ* font = plat_CreateFont(&lf, 600, 600, nullptr);
  ASSERT_NE(font, nullptr);
  const char16_t text[] = u"Hl";
  STROBJ* str = plat_CreateString(font, text, 2, POINTL{10, 60}, nullptr, 1);
  ASSERT_NE(str, nullptr);
  BRUSHOBJ* fore = plat_CreateSolidBrush(0x112233);
  TakeLog();
  auto textOut = Function<PFN_DrvTextOut>(INDEX_DrvTextOut);
  ASSERT_TRUE(textOut(so_, str, font, nullptr, nullptr, nullptr, fore, nullptr, nullptr, 0x0D0D));
  const std::string log = TakeLog();
  // 'H' advances 1540 of 2048 units: 30 pixels at 40; both glyphs sit on the baseline at y 60.
  EXPECT_NE(log.find("DrvTextOut glyphs 2 accel 3 mix d0d face DejaVu Sans fore 112233\n"), std::string::npos) << log;
  // Only the start of each run is matched, up to the position and the word bits, so the test does
  // not pin what the log says of the rasterised glyph. The second run starts at 10 + 30 = 40.
  EXPECT_NE(log.find(" run 1 10,60 bits "), std::string::npos) << log;
  EXPECT_NE(log.find(" path 11\n run 1 40,60 bits "), std::string::npos) << log;
  plat_DeleteBrush(fore);
  plat_DeleteString(str);
  plat_DeleteFont(font);
}

TEST_F(StandinDriver, DeviceFontsComeFromTheDriver)
{
  LOGFONTW lf{};
  lf.lfHeight = -50;
  TakeLog();
  FONTOBJ* font = plat_CreateDeviceFont(hdev_, 1, &lf, 600, 600, nullptr);
  ASSERT_NE(font, nullptr);
  // The face, then its glyph set (QFT_GLYPHSET), as the system asks for them.
  EXPECT_EQ(TakeLog(), "DrvQueryFont 1\nDrvQueryFontTree 1 3\n");
  EXPECT_EQ(font->iFace, 1u);
  EXPECT_EQ(font->flFontType, FO_TYPE_DEVICE);
  EXPECT_EQ(font->cxMax, 30u);  // 600 of 1000 units at 50 pixels an em
  EXPECT_EQ(FONTOBJ_pifi(font)->fwdUnitsPerEm, 1000);
  XFORML xf{};
  XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font), &xf);
  // 50 pixels over 1000 units an em is 0.05. The vertical scale is negative because font units
  // grow upwards and device rows downwards.
  EXPECT_FLOAT_EQ(xf.eM11, 0.05f);
  EXPECT_FLOAT_EQ(xf.eM22, -0.05f);
  // The device draws its own glyphs; a driver that cannot print a character with them gets the glyph of the
  // system's face for it, at the font's size: 'A' about 36 of 50 pixels high.
  HGLYPH hg = 'A';
  void* glyph = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &hg, &glyph), 1u);
  EXPECT_NEAR(static_cast<GLYPHDATA*>(glyph)->gdf.pgb->sizlBitmap.cy, 36, 2);
  // The glyph handles are the driver's glyph set's: the codes of the face, measured by those codes. A
  // character the set lacks is the system face's (the character under the top bit, measured by that face: a
  // full-width letter is an em wide); one no face has takes the face's default character.
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<HGLYPH> handles;
    std::vector<LONG> x;
    size_t measured;  // widths the driver is asked for
  };
  // Every string starts at x 7, so the positions show the advances: 10 for A, 20 for a kanji, and
  // 50, a full em, for U+FF21 from the system face. That last one is measured without the driver,
  // so its string asks for one width instead of two. U+0378 becomes the default character '?',
  // which is the driver's own and is counted.
  const Case cases[] = {
      {"ASCII as its bytes", u"AB", {'A', 'B'}, {7, 17}, 2},
      {"kanji as their Shift-JIS codes, full width", u"\u65E5\u672C!", {0x93FA, 0x967B, '!'}, {7, 27, 47}, 3},
      {"a character the set lacks", u"\uFF21A", {0x8000FF21, 'A'}, {7, 57}, 1},
      {"a character no face has", u"\u0378A", {'?', 'A'}, {7, 17}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TakeLog();
    STROBJ* str = plat_CreateString(font, c.text.data(), static_cast<ULONG>(c.text.size()), POINTL{7, 9}, nullptr, 0);
    ASSERT_NE(str, nullptr);
    for (size_t i = 0; i < c.handles.size(); ++i) {
      EXPECT_EQ(str->pgp[i].hg, c.handles[i]) << i;
      EXPECT_EQ(str->pgp[i].ptl.x, c.x[i]) << i;
      EXPECT_EQ(str->pgp[i].pgdf, nullptr);
    }
    // The exact text proves that the widths of a string are asked for in one call and not glyph by
    // glyph.
    EXPECT_EQ(TakeLog(), "DrvQueryAdvanceWidths mode 0 count " + std::to_string(c.measured) + " face 1\n");
    // An outline must be had for each kind of handle: a byte, a Shift-JIS code, a system-face
    // character under the top bit and the default character.
    hg = c.handles[0];
    EXPECT_EQ(FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 1, &hg, &glyph), 1u);
    plat_DeleteString(str);
  }
  plat_DeleteFont(font);
  EXPECT_EQ(plat_CreateDeviceFont(hdev_, 2, &lf, 600, 600, nullptr), nullptr);
}

TEST_F(StandinDriver, BrushesRealisedOnDemand)
{
  struct Case {
    const char* name;
    ULONG hatch;
    const char* expected;
  };
  // Format 1 is one bit a pixel. Index 0 of the colours is the last argument of
  // plat_CreateHatchBrush and index 1 the one before it. The row is the first of the pattern:
  // empty for the horizontal hatch, its leftmost pixel for the diagonal, one pixel of the upright
  // line for the cross.
  const Case cases[] = {
      {"horizontal hatch", HS_HORIZONTAL, " brush hatch 0 format 1 8x8 colours 00ff00 0000ff row 00"},
      {"forward diagonal hatch", HS_FDIAGONAL, " brush hatch 2 format 1 8x8 colours 00ff00 0000ff row 80"},
      {"cross hatch", HS_CROSS, " brush hatch 4 format 1 8x8 colours 00ff00 0000ff row 08"},
  };
  auto blt = Function<PFN_DrvBitBlt>(INDEX_DrvBitBlt);
  RECTL rect{0, 0, 10, 10};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    BRUSHOBJ* brush = plat_CreateHatchBrush(k.hatch, 0x0000FF, 0x00FF00);
    // Ties the brush to the surface whose driver will realise it. It must come before the drawing
    // call, as the driver asks for the realisation from inside DrvBitBlt.
    plat_SetBrushTarget(brush, so_);
    TakeLog();
    ASSERT_TRUE(blt(so_, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, brush, nullptr, 0xF0F0));
    std::string log = TakeLog();
    EXPECT_NE(log.find("DrvRealizeBrush hatch " + std::to_string(k.hatch) + " pattern 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(k.expected) + "\n"), std::string::npos) << log;
    // Realised once: the second use reads the kept realisation.
    ASSERT_TRUE(blt(so_, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, brush, nullptr, 0xF0F0));
    log = TakeLog();
    EXPECT_EQ(log.find("DrvRealizeBrush"), std::string::npos) << log;
    plat_DeleteBrush(brush);
  }

  // A 24-bit pattern surface with its translation.
  HSURF pattern = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{3, 2}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
  SURFOBJ* pso = EngLockSurface(pattern);
  // The blue byte of the top left pixel, which the log must show again as row ab.
  static_cast<BYTE*>(pso->pvScan0)[0] = 0xAB;
  XLATEOBJ* xlate = plat_CreateXlate(BMF_24BPP, nullptr, 0, nullptr);
  BRUSHOBJ* brush = plat_CreatePatternBrush(pso, xlate);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush), nullptr);  // no target, no driver to realise it
  plat_SetBrushTarget(brush, so_);
  TakeLog();
  ASSERT_TRUE(blt(so_, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, brush, nullptr, 0xF0F0));
  const std::string log = TakeLog();
  EXPECT_NE(log.find("DrvRealizeBrush hatch 6 pattern 5\n"), std::string::npos) << log;
  // The brush is no hatch, so the number is 6, one past the last HS_ style. Format 5 is 24 bits,
  // and with no table the colours 0 and 1 pass through unchanged.
  EXPECT_NE(log.find(" brush hatch 6 format 5 3x2 colours 000000 000001 row ab\n"), std::string::npos) << log;
  // The brush was made from the surface and the translation, so it is released before them.
  plat_DeleteBrush(brush);
  plat_DeleteXlate(xlate);
  EngDeleteSurface(pattern);

  BRUSHOBJ* solid = plat_CreateSolidBrush(0x123456);
  plat_SetBrushTarget(solid, so_);
  // A solid brush has no realisation even with a target set; a driver tells it by its colour, read
  // through BRUSHOBJ_ulGetBrushColor.
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(solid), nullptr);
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(solid), 0x123456u);
  plat_DeleteBrush(solid);
}

TEST_F(StandinDriver, ColourTranslationFromEveryDepth)
{
  // Written in memory order, blue first: {0x56, 0x34, 0x12, 0} is the colour 123456 and {0, 0,
  // 255, 0} is red.
  const RGBQUAD table[4] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0x56, 0x34, 0x12, 0}, {0, 0, 255, 0}};
  struct Case {
    const char* name;
    ULONG format;
    std::vector<BYTE> row;
    const char* expected;
  };
  // Each row holds four pixels. 0x50 is 0101 in its high half, so the 1-bit indexes are 0, 1, 0,
  // 1. 16-bit pixels are little-endian: 00 7C is 0x7C00, full red in 5-5-5. In 32 bits the fourth
  // byte is dropped, so 4, 5, 6, 7 reads 060504. The flag is 2 for a table, 1 for a trivial
  // translation and 0 for a computed one.
  const Case cases[] = {
      {"1 bit", BMF_1BPP, {0x50}, " xlate fl 2 000000 ffffff 000000 ffffff"},
      {"4 bit", BMF_4BPP, {0x01, 0x23}, " xlate fl 2 000000 ffffff 123456 ff0000"},
      {"8 bit", BMF_8BPP, {3, 2, 1, 0}, " xlate fl 2 ff0000 123456 ffffff 000000"},
      {"16 bit", BMF_16BPP, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F}, " xlate fl 0 ff0000 00ff00 0000ff ffffff"},
      {"24 bit", BMF_24BPP, {0x33, 0x22, 0x11, 0, 0, 0, 0xFF, 0xFF, 0xFF, 1, 2, 3},
       " xlate fl 1 112233 000000 ffffff 030201"},
      {"32 bit", BMF_32BPP, {0x33, 0x22, 0x11, 0xFF, 0, 0, 0, 0, 1, 1, 1, 9, 4, 5, 6, 7},
       " xlate fl 0 112233 000000 010101 060504"},
  };
  auto blt = Function<PFN_DrvBitBlt>(INDEX_DrvBitBlt);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HSURF source = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{4, 1}, 0, k.format, BMF_TOPDOWN, nullptr));
    SURFOBJ* src = EngLockSurface(source);
    // The bitmap is a single row, so the bytes can be copied in one piece; no row exceeds the scan
    // line of four pixels, padded to 4 bytes.
    std::memcpy(src->pvScan0, k.row.data(), k.row.size());
    // The colour table is passed for every format, but the expected colours above 8 bits come from
    // the pixel values alone.
    XLATEOBJ* xlate = plat_CreateXlate(k.format, table, 4, nullptr);
    RECTL rect{0, 0, 4, 1};
    POINTL origin{0, 0};
    TakeLog();
    ASSERT_TRUE(blt(so_, src, nullptr, nullptr, xlate, &rect, &origin, nullptr, nullptr, nullptr, 0xCCCC));
    const std::string log = TakeLog();
    EXPECT_NE(log.find(std::string(k.expected) + "\n"), std::string::npos) << log;
    plat_DeleteXlate(xlate);
    EngDeleteSurface(source);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
