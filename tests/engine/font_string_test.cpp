// Engine fonts on a DejaVu face: metrics from its tables, glyph bits and outlines at two sizes and turned, the
// advances of a layout and the string object built from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "win/ddi.h"
#include "win/ddi_services.h"
#include "win/fonts.h"
#include "win/layer.h"
#include "win/system.h"
#include "win/text.h"

namespace { namespace MIREL_UNITY_ID {

constexpr double kUnitsPerEm = 2048;   // DejaVu Sans
constexpr double kCapHeight = 1493;    // its 'H'
constexpr double kAdvanceH = 1540;

LOGFONTW Face(LONG height, LONG escapement = 0)
{
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfEscapement = escapement;
  lf.lfWeight = 400;
  const char16_t name[] = u"DejaVu Sans";
  for (size_t i = 0; i < sizeof name / sizeof name[0]; ++i) lf.lfFaceName[i] = name[i];
  return lf;
}

struct Font {
  explicit Font(LONG height, LONG escapement = 0)
  {
    const LOGFONTW lf = Face(height, escapement);
    fo = plat_CreateFont(&lf, 600, 600, nullptr);
  }
  ~Font() { plat_DeleteFont(fo); }
  HGLYPH Glyph(WCHAR c)
  {
    HGLYPH hg = 0;
    plat_GetGlyphHandles(fo, &c, 1, &hg);
    return hg;
  }
  GLYPHDATA* Get(ULONG mode, WCHAR c)
  {
    HGLYPH hg = Glyph(c);
    void* out = nullptr;
    return FONTOBJ_cGetGlyphs(fo, mode, 1, &hg, &out) == 1 ? static_cast<GLYPHDATA*>(out) : nullptr;
  }
  FONTOBJ* fo;
};

bool Bit(const GLYPHBITS* gb, LONG x, LONG y)
{
  const LONG pitch = (gb->sizlBitmap.cx + 7) / 8;
  return (gb->aj[y * pitch + x / 8] >> (7 - x % 8)) & 1;
}

std::u16string Name(const IFIMETRICS* ifi, PTRDIFF offset)
{
  return std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + offset));
}

TEST(EngineFont, MetricsFromTheFaceTables)
{
  Font font(-40);
  ASSERT_NE(font.fo, nullptr) << "DejaVu Sans must be installed (scripts/setup.sh)";
  const IFIMETRICS* ifi = FONTOBJ_pifi(font.fo);
  ASSERT_NE(ifi, nullptr);
  EXPECT_EQ(ifi->fwdUnitsPerEm, 2048);
  EXPECT_EQ(Name(ifi, ifi->dpwszFamilyName), u"DejaVu Sans");
  EXPECT_EQ(Name(ifi, ifi->dpwszFaceName), u"DejaVu Sans");
  EXPECT_EQ(ifi->dpwszFamilyName, static_cast<PTRDIFF>(sizeof(IFIMETRICS)));
  EXPECT_GT(ifi->cjThis, sizeof(IFIMETRICS));
  EXPECT_EQ(ifi->usWinWeight, 400);
  EXPECT_EQ(ifi->jWinPitchAndFamily & 0x0F, 2);  // variable pitch
  EXPECT_EQ(ifi->fsSelection & FM_SEL_BOLD, 0);
  EXPECT_EQ(ifi->fwdCapHeight, kCapHeight);
  EXPECT_GT(ifi->fwdWinAscender, 0);
  EXPECT_GT(ifi->rclFontBox.top, 0);     // notional y is up
  EXPECT_LT(ifi->rclFontBox.bottom, 0);
  EXPECT_EQ(font.fo->flFontType & FO_TYPE_TRUETYPE, FO_TYPE_TRUETYPE);
  EXPECT_EQ(font.fo->sizLogResPpi.cx, 600);
  EXPECT_EQ(font.fo->ulStyleSize, 5u);  // 40 pixels at 600 dpi

  XFORML xf{};
  FONTOBJ_pxoGetXform(font.fo);
  EXPECT_EQ(XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font.fo), &xf), GX_SCALE);
  EXPECT_FLOAT_EQ(xf.eM11, 40 / kUnitsPerEm);
  EXPECT_FLOAT_EQ(xf.eM22, -40 / kUnitsPerEm);
  // (0, units per em) maps to one em up the page: 40 pixels in 28.4.
  POINTL em[1] = {{0, 2048}};
  POINTFIX fx[1] = {};
  ASSERT_TRUE(XFORMOBJ_bApplyXform(FONTOBJ_pxoGetXform(font.fo), XF_LTOFX, 1, em, fx));
  EXPECT_EQ(fx[0].x, 0);
  EXPECT_EQ(fx[0].y, -640);

  LOGFONTW bold = Face(-40);
  bold.lfWeight = 700;
  FONTOBJ* boldFont = plat_CreateFont(&bold, 600, 600, nullptr);
  ASSERT_NE(boldFont, nullptr);
  EXPECT_EQ(FONTOBJ_pifi(boldFont)->fsSelection & FM_SEL_BOLD, FM_SEL_BOLD);  // the real bold face
  EXPECT_EQ(boldFont->flFontType & FO_SIM_BOLD, 0u);
  plat_DeleteFont(boldFont);
}

TEST(EngineFont, GlyphBitsAtTwoSizesAndTurned)
{
  struct Case {
    const char* name;
    LONG em;
  };
  const Case sizes[] = {{"20 pixels", 20}, {"40 pixels", 40}};
  for (const Case& k : sizes) {
    SCOPED_TRACE(k.name);
    Font font(-k.em);
    ASSERT_NE(font.fo, nullptr);
    GLYPHDATA* gd = font.Get(FO_GLYPHBITS, u'H');
    ASSERT_NE(gd, nullptr);
    const GLYPHBITS* gb = gd->gdf.pgb;
    const double cap = kCapHeight * k.em / kUnitsPerEm;
    // 'H' stands on the baseline: the bitmap ends at the origin's row and is as high as the cap.
    EXPECT_EQ(gb->ptlOrigin.y + gb->sizlBitmap.cy, 0);
    EXPECT_EQ(gb->sizlBitmap.cy, static_cast<LONG>(std::ceil(cap)));
    EXPECT_GT(gb->ptlOrigin.x, 0);  // the left side bearing
    // The stems are inked near the top, the space between them is not; the crossbar is inked at mid height.
    const LONG midX = gb->sizlBitmap.cx / 2;
    EXPECT_TRUE(Bit(gb, 1, 1));
    EXPECT_FALSE(Bit(gb, midX, 1));
    EXPECT_TRUE(Bit(gb, midX, gb->sizlBitmap.cy / 2));
    EXPECT_EQ(gd->fxD, std::lround(kAdvanceH * k.em / kUnitsPerEm * 16));
    // The increment vector holds the same advance with its fraction.
    EXPECT_EQ(std::llround(static_cast<double>(gd->ptqD.x.QuadPart) / 4294967296.0), gd->fxD);
    EXPECT_EQ(gd->ptqD.y.QuadPart, 0);

    // The same glyph turned a quarter counter-clockwise lies left of its origin, rising up the page.
    Font turned(-k.em, 900);
    GLYPHDATA* td = turned.Get(FO_GLYPHBITS, u'H');
    ASSERT_NE(td, nullptr);
    const GLYPHBITS* tb = td->gdf.pgb;
    EXPECT_EQ(tb->sizlBitmap.cx, gb->sizlBitmap.cy);
    EXPECT_NEAR(tb->sizlBitmap.cy, gb->sizlBitmap.cx, 1);
    EXPECT_EQ(tb->ptlOrigin.x + tb->sizlBitmap.cx, 0);
    EXPECT_LT(tb->ptlOrigin.y, 0);
  }
}

TEST(EngineFont, OutlinesInDeviceSpace)
{
  struct Case {
    const char* name;
    LONG em;
    LONG escapement;
    WCHAR c;
    int figures;
    bool beziers;
  };
  const Case cases[] = {
      {"H, 20 pixels", 20, 0, u'H', 1, false},
      {"H, 40 pixels", 40, 0, u'H', 1, false},
      {"O has two figures of curves", 40, 0, u'O', 2, true},
      {"H turned", 40, 900, u'H', 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Font font(-k.em, k.escapement);
    GLYPHDATA* gd = font.Get(FO_PATHOBJ, k.c);
    ASSERT_NE(gd, nullptr);
    PATHOBJ* path = gd->gdf.ppo;
    EXPECT_EQ((path->fl & PO_BEZIERS) != 0, k.beziers);
    int figures = 0;
    PATHOBJ_vEnumStart(path);
    PATHDATA pd{};
    BOOL more = TRUE;
    while (more) {
      more = PATHOBJ_bEnum(path, &pd);
      if (pd.flags & PD_BEGINSUBPATH) ++figures;
      if (pd.flags & PD_ENDSUBPATH) {
        EXPECT_NE(pd.flags & PD_CLOSEFIGURE, 0u);
      }
      if (pd.flags & PD_BEZIERS) {
        EXPECT_EQ((pd.count - ((pd.flags & PD_BEGINSUBPATH) ? 1 : 0)) % 3, 0u);
      }
    }
    EXPECT_EQ(figures, k.figures);
    RECTFX bounds{};
    PATHOBJ_vGetBounds(path, &bounds);
    const LONG cap = std::lround(kCapHeight * k.em / kUnitsPerEm * 16);
    if (k.c == u'H' && k.escapement == 0) {
      // Twelve corners, eleven lines and the closing one; from the baseline up to the cap height.
      EXPECT_EQ(path->cCurves, 11u);
      EXPECT_EQ(bounds.yBottom, 0);
      EXPECT_NEAR(bounds.yTop, -cap, 1);
    } else if (k.escapement == 900) {
      EXPECT_EQ(bounds.xRight, 0);
      EXPECT_NEAR(bounds.xLeft, -cap, 1);
      EXPECT_LT(bounds.yBottom, 0);
    }
  }
}

// Fonts realised and read on several threads at once give what one thread gets: FreeType is shared.
// The faces the driver's resources and models name are not installed here: the match takes fontconfig's best
// face for the name and its character set, and a character that face lacks is drawn with the first face of
// fontconfig's sorted list that covers it. Japanese text never falls back to one repeated missing-glyph box.
TEST(EngineFont, FacesTheMachineLacksDrawJapaneseWithAFaceThatCoversIt)
{
  struct Case {
    const char* name;
    const char16_t* face;
    BYTE charset;
  };
  const Case cases[] = {
      {"dialog face", u"MS UI Gothic", 1},
      {"stamp face, Japanese character set", u"MS Gothic", 128},
      {"stamp face by its Japanese name", u"ＭＳ ゴシック", 128},
      {"Latin face", u"Arial", 0},
  };
  const WCHAR text[] = u"\u793E\u5916\u79D8";  // the text of built-in stamp 1
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LOGFONTW lf{};
    lf.lfHeight = -40;
    lf.lfCharSet = c.charset;
    for (size_t i = 0; c.face[i] != 0 && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = c.face[i];
    FONTOBJ* fo = plat_CreateFont(&lf, 600, 600, nullptr);
    ASSERT_NE(fo, nullptr);
    HGLYPH glyphs[3] = {};
    ASSERT_TRUE(plat_GetGlyphHandles(fo, text, 3, glyphs));
    EXPECT_NE(glyphs[0], glyphs[1]);
    EXPECT_NE(glyphs[1], glyphs[2]);
    EXPECT_NE(glyphs[0], glyphs[2]);
    POINTFIX advances[3] = {};
    ASSERT_TRUE(plat_GetGlyphAdvances(fo, glyphs, 3, advances));
    for (int i = 0; i < 3; ++i) {
      EXPECT_NE(glyphs[i], 0u) << "character " << i << " has only the missing glyph";
      // Full-width characters: one em (40 pixels, 28.4) each.
      EXPECT_NEAR(advances[i].x, 40 * 16, 16) << i;
      void* out = nullptr;
      HGLYPH hg = glyphs[i];
      ASSERT_EQ(FONTOBJ_cGetGlyphs(fo, FO_PATHOBJ, 1, &hg, &out), 1u);
      RECTFX bounds{};
      PATHOBJ_vGetBounds(static_cast<GLYPHDATA*>(out)->gdf.ppo, &bounds);
      EXPECT_GT(bounds.xRight - bounds.xLeft, 20 * 16) << "character " << i << " drew no shape of its size";
    }
    plat_DeleteFont(fo);
  }
}

// A face name fontconfig's rules know (the fax cover sheet's faces among them) is offered as installed, so the
// driver finds a font for it; a name no rule knows is not. The system faces among them are listed as families
// too, once each, so that a face list shows the face a setting names (a stamp's "MS Gothic"); a name the rules
// know only as a metric alias ("Helvetica") is offered when asked for but not listed. A Japanese system lists a
// face by its Japanese name where it has one ("ＭＳ ゴシック", "IPAゴシック") and finds it by either name; a Western
// one lists the same faces by their Latin names. A face installed twice (a link to its file) is listed once.
TEST(EngineFont, FaceNamesTheRulesKnowAreOfferedAsInstalled)
{
  struct Case {
    const char16_t* face;
    bool offered;
    const char16_t* japanese;  // the family name listed and enumerated; null: not listed
    const char16_t* western;
  };
  const Case cases[] = {
      {u"MS UI Gothic", true, u"MS UI Gothic", u"MS UI Gothic"},
      {u"MS Gothic", true, u"ＭＳ ゴシック", u"MS Gothic"},
      {u"ＭＳ ゴシック", true, u"ＭＳ ゴシック", u"MS Gothic"},
      {u"MS Mincho", true, u"ＭＳ 明朝", u"MS Mincho"},
      {u"IPAGothic", true, u"IPAゴシック", u"IPAGothic"},
      {u"IPAゴシック", true, u"IPAゴシック", u"IPAGothic"},
      {u"Arial", true, u"Arial", u"Arial"},
      {u"DejaVu Sans", true, u"DejaVu Sans", u"DejaVu Sans"},
      {u"Helvetica", true, nullptr, nullptr},
      {u"Mirel No Such Face", false, nullptr, nullptr},
  };
  using Names = std::vector<std::u16string>;
  const auto collect = [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM data) -> int {
    reinterpret_cast<Names*>(data)->emplace_back(lf->lfFaceName);
    return 1;
  };
  for (const LCID locale : {LCID{0x0411}, LCID{0x0409}}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(plat_SelectLocale(locale));
    const bool japanese = locale == 0x0411;
    Names families;
    EnumFontFamiliesW(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&families));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.face, c.face + std::char_traits<char16_t>::length(c.face)));
      const char16_t* listed = japanese ? c.japanese : c.western;
      Names found;
      EnumFontFamiliesW(nullptr, c.face, collect, reinterpret_cast<LPARAM>(&found));
      EXPECT_EQ(!found.empty(), c.offered);
      if (listed != nullptr) {
        EXPECT_EQ(std::count(families.begin(), families.end(), std::u16string(listed)), 1);
        EXPECT_EQ(std::count(found.begin(), found.end(), std::u16string(listed)), static_cast<long>(found.size()));
      } else {
        EXPECT_EQ(std::count(families.begin(), families.end(), std::u16string(c.face)), 0);
      }
    }
    // The list reads as the system sorts names: without case, a full-width letter with its half-width form.
    for (size_t i = 1; i < families.size(); ++i) {
      EXPECT_NE(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | NORM_IGNOREWIDTH, families[i - 1].c_str(), -1,
                               families[i].c_str(), -1),
                CSTR_GREATER_THAN)
          << i;
    }
  }
  ASSERT_TRUE(plat_SelectLocale(0x0411));
}

// The face a font is made of names its family as the font lists do: in the user's language where the face's name
// table has it, so that a table keyed by the listed name (the font substitution table) finds the face.
TEST(EngineFont, TheFaceNamesItsFamilyInTheUsersLanguage)
{
  for (const LCID locale : {LCID{0x0411}, LCID{0x0409}}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(plat_SelectLocale(locale));
    LOGFONTW lf{};
    lf.lfHeight = -40;
    lf.lfCharSet = 128;
    const char16_t name[] = u"IPAGothic";
    std::copy(std::begin(name), std::end(name), lf.lfFaceName);
    FONTOBJ* fo = plat_CreateFont(&lf, 600, 600, nullptr);
    ASSERT_NE(fo, nullptr);
    const IFIMETRICS* ifi = FONTOBJ_pifi(fo);
    ASSERT_NE(ifi, nullptr);
    EXPECT_EQ(Name(ifi, ifi->dpwszFamilyName), locale == 0x0411 ? u"IPAゴシック" : u"IPAGothic");
    plat_DeleteFont(fo);
  }
  ASSERT_TRUE(plat_SelectLocale(0x0411));
}

TEST(EngineFont, ThreadsShareTheRasterizer)
{
  const auto render = [](std::vector<LONG>& sizes) {
    Font font(-30);
    for (WCHAR c = u'A'; c <= u'Z'; ++c) {
      GLYPHDATA* gd = font.Get(FO_GLYPHBITS, c);
      GLYPHDATA* outline = font.Get(FO_PATHOBJ, c);
      sizes.push_back(gd != nullptr ? gd->gdf.pgb->sizlBitmap.cx * 1000 + gd->gdf.pgb->sizlBitmap.cy : -1);
      sizes.push_back(outline != nullptr ? static_cast<LONG>(outline->gdf.ppo->cCurves) : -1);
    }
  };
  std::vector<LONG> alone;
  render(alone);
  std::vector<std::vector<LONG>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back(render, std::ref(r));
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, alone);
}

TEST(EngineString, LayoutFromTheAdvances)
{
  Font font(-20);
  ASSERT_NE(font.fo, nullptr);
  const std::u16string text = u"HiH";
  std::vector<HGLYPH> handles(text.size());
  ASSERT_TRUE(plat_GetGlyphHandles(font.fo, text.data(), 3, handles.data()));
  EXPECT_NE(handles[0], 0u);
  EXPECT_EQ(handles[0], handles[2]);
  std::vector<POINTFIX> advances(3);
  ASSERT_TRUE(plat_GetGlyphAdvances(font.fo, handles.data(), 3, advances.data()));
  EXPECT_EQ(advances[0].x, std::lround(kAdvanceH * 20 / kUnitsPerEm * 16));
  EXPECT_EQ(advances[0].y, 0);

  struct Case {
    const char* name;
    ULONG batch;
    std::vector<ULONG> runs;
  };
  const Case cases[] = {{"all at once", 0, {3}}, {"in runs of two", 2, {2, 1}}, {"one by one", 1, {1, 1, 1}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    STROBJ* str = plat_CreateString(font.fo, text.data(), 3, POINTL{100, 50}, nullptr, k.batch);
    ASSERT_NE(str, nullptr);
    EXPECT_EQ(str->cGlyphs, 3u);
    EXPECT_EQ(str->flAccel, SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL);
    EXPECT_EQ(str->pgp != nullptr, k.batch == 0);
    EXPECT_EQ(std::u16string(str->pwszOrg), text);
    std::vector<ULONG> runs;
    std::vector<GLYPHPOS> all;
    STROBJ_vEnumStart(str);
    BOOL more = TRUE;
    while (more) {
      ULONG c = 0;
      GLYPHPOS* pos = nullptr;
      more = STROBJ_bEnum(str, &c, &pos);
      runs.push_back(c);
      all.insert(all.end(), pos, pos + c);
    }
    EXPECT_EQ(runs, k.runs);
    ASSERT_EQ(all.size(), 3u);
    // Origins are the summed 28.4 advances rounded to whole pixels.
    LONG pen = 100 * 16;
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(all[i].hg, handles[i]);
      // The glyph's bits come with its position, the same the font hands out.
      HGLYPH hg = handles[i];
      void* data = nullptr;
      ASSERT_EQ(FONTOBJ_cGetGlyphs(font.fo, FO_GLYPHBITS, 1, &hg, &data), 1u);
      ASSERT_NE(all[i].pgdf, nullptr);
      EXPECT_EQ(all[i].pgdf->pgb, static_cast<GLYPHDATA*>(data)->gdf.pgb);
      EXPECT_EQ(all[i].ptl.x, (pen + 8) >> 4);
      EXPECT_EQ(all[i].ptl.y, 50);
      pen += advances[i].x;
    }
    EXPECT_LE(str->rclBkGround.left, 100);
    EXPECT_GE(str->rclBkGround.right, (pen + 8) >> 4);
    EXPECT_LT(str->rclBkGround.top, 50);
    EXPECT_GT(str->rclBkGround.bottom, 50);
    plat_DeleteString(str);
  }

  // Given positions are kept as they are.
  const POINTL given[2] = {{5, 7}, {30, 9}};
  STROBJ* placed = plat_CreateString(font.fo, text.data(), 2, POINTL{5, 7}, given, 0);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->flAccel, 0u);
  EXPECT_EQ(placed->pgp[1].ptl.x, 30);
  EXPECT_EQ(placed->pgp[1].ptl.y, 9);
  plat_DeleteString(placed);
}

// A character beyond the BMP is one glyph: its surrogate pair takes one handle (at its first unit, the second unit
// standing for no glyph and advancing nothing) and one glyph of the string. 𠀋 (U+2000B) comes from the face that
// has it, with its full-width advance; 𠮷 (U+20BB7), which no face of the machine has, is the one missing glyph;
// a high surrogate with nothing after it stays a glyph of its own. The text the string carries is the text given.
TEST(EngineString, SurrogatePairIsOneGlyph)
{
  Font font(-20);
  ASSERT_NE(font.fo, nullptr);
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<bool> glyphAt;  // which units start a glyph
    int wideAt;                 // the unit of the full-width glyph, -1 for none
    int missingAt;              // the unit of the missing glyph, -1 for none
  };
  const Case cases[] = {
      {"a character a face has", u"H\U0002000BH", {true, true, false, true}, 1, -1},
      {"a character no face has", u"H\U00020BB7H", {true, true, false, true}, -1, 1},
      {"two pairs side by side", u"\U0002000B\U00020BB7", {true, false, true, false}, 0, 2},
      {"a high surrogate at the end", u"H\xD840", {true, true}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ULONG units = static_cast<ULONG>(c.text.size());
    std::vector<HGLYPH> handles(units);
    std::vector<POINTFIX> advances(units);
    ASSERT_TRUE(plat_GetGlyphHandles(font.fo, c.text.data(), units, handles.data()));
    ASSERT_TRUE(plat_GetGlyphAdvances(font.fo, handles.data(), units, advances.data()));
    ULONG glyphs = 0;
    for (ULONG i = 0; i < units; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(handles[i] != HGLYPH_INVALID, c.glyphAt[i]);
      if (!c.glyphAt[i]) {
        EXPECT_EQ(advances[i].x, 0);
      }
      glyphs += c.glyphAt[i] ? 1 : 0;
    }
    if (c.wideAt >= 0) {
      EXPECT_NE(handles[c.wideAt], 0u);
      EXPECT_NEAR(advances[c.wideAt].x, 20 * 16, 16);  // one em of 20 pixels
    }
    if (c.missingAt >= 0) {
      EXPECT_EQ(handles[c.missingAt], 0u);
    }

    STROBJ* str = plat_CreateString(font.fo, c.text.data(), units, POINTL{0, 50}, nullptr, 0);
    ASSERT_NE(str, nullptr);
    EXPECT_EQ(str->cGlyphs, glyphs);
    EXPECT_EQ(std::u16string(str->pwszOrg), c.text);
    // Each glyph stands where the advances of the units before it end.
    LONG pen = 0;
    for (ULONG i = 0, k = 0; i < units; ++i) {
      if (c.glyphAt[i]) {
        EXPECT_EQ(str->pgp[k].hg, handles[i]);
        EXPECT_EQ(str->pgp[k].ptl.x, (pen + 8) >> 4);
        ++k;
      }
      pen += advances[i].x;
    }
    plat_DeleteString(str);
  }
}

// The family a driver reads in jWinPitchAndFamily is the one the system's font configuration gives the requested
// name, whichever face stands in for it: Times New Roman is a serif face even where a differently named face
// draws it.
TEST(EngineFont, FamilyClassOfTheRequestedFace)
{
  struct Case {
    const char16_t* name;
    BYTE family;
  };
  constexpr BYTE kRoman = 0x10, kSwiss = 0x20, kModern = 0x30;
  const Case cases[] = {
      {u"Times New Roman", kRoman}, {u"Serif", kRoman},        {u"DejaVu Serif", kRoman},
      {u"Arial", kSwiss},           {u"DejaVu Sans", kSwiss},  {u"Courier New", kModern},
  };
  for (const Case& c : cases) {
    const std::u16string name(c.name);
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    LOGFONTW lf{};
    lf.lfHeight = -50;
    name.copy(lf.lfFaceName, LF_FACESIZE - 1);
    FONTOBJ* fo = plat_CreateFont(&lf, 600, 600, nullptr);
    ASSERT_NE(fo, nullptr);
    EXPECT_EQ(FONTOBJ_pifi(fo)->jWinPitchAndFamily & 0xF0, c.family);
    plat_DeleteFont(fo);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
