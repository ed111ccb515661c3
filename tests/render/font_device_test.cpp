// Device fonts: the metrics reader and its width tables, the device font list (duplicates and installed
// families left out), device font records with their IFIMETRICS, the font queries, the substitution scoring,
// the SHIFTJIS glyph set resource and device-font runs through the command layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/draw/font_device.h"
#include "render/draw/font_glyphset.h"
#include "render/draw/font_metrics.h"
#include "render/draw/font_metrics_layout.h"
#include "render/draw/font_query.h"
#include "render/draw/font_substitute.h"
#include "render/draw/glyph_records.h"
#include "render/draw/txt_device.h"
#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/render_pdev.h"
#include "tests/render/command_test_support.h"
#include "tests/settings/data/mdb/mdb_fixture.h"
#include "tools/mdbbuild/mdb_font.h"
#include "win/ddi_services.h"
#include "win/error.h"
#include "win/fonts.h"
#include "win/memory.h"

namespace { namespace MIREL_UNITY_ID {

using rendertest::CommandFixture;
using rendertest::Lines;

// Font data from its readable description, as the model builder writes it.
std::vector<BYTE> FontData(const std::string& json) { return mdbfont::FontData(mdbjson::Parse(json)); }

// A reader over the metrics block of font data (kept alive by the caller's vector).
FontMetricsReader Open(const std::vector<BYTE>& data, int* opened = nullptr)
{
  FontMetricsReader r;
  const int ok = font_OpenMetrics(data.data() + fontfmt::kLeadBytes, &r,
                                  static_cast<DWORD>(data.size() - fontfmt::kLeadBytes));
  if (opened != nullptr) *opened = ok;
  return r;
}

// Widths 2 x code for 32 .. 126; pairs, ranges and arrays for double-byte codes.
const char* kTables =
    R"({"face": "Tables", "id": "1A3", "first": 32, "widths": [)"
    R"(64,66,68,70,72,74,76,78,80,82,84,86,88,90,92,94,96,98,100,102,104,106,108,110,112,114,116,118,120,122,)"
    R"(124,126,128,130,132,134,136,138,140,142,144,146,148,150,152,154,156,158,160,162,164,166,168,170,172,174,)"
    R"(176,178,180,182,184,186,188,190,192,194,196,198,200,202,204,206,208,210,212,214,216,218,220,222,224,226,)"
    R"(228,230,232,234,236,238,240,242,244,246,248,250,252],)"
    R"("pairs": [[33088, 1000], [33089, 1001], [33090, 1002]], "ranges": [[33280, 33535, 500]],)"
    R"("arrays": [{"low": 33536, "widths": [700, 701, 702]}]})";

TEST(FontMetrics, WidthOfACodeFromEveryTable)
{
  const std::vector<BYTE> data = FontData(kTables);
  int opened = 0;
  FontMetricsReader r = Open(data, &opened);
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(r.fontId, 0x1A3);
  EXPECT_EQ(r.defaultWidth, 81);  // 0 in the block
  struct Case {
    const char* name;
    DWORD code;
    LONG width;
  };
  const Case cases[] = {
      {"'A' is entry 33 of the direct table", 'A', 130},
      {"the first direct code", 32, 64},
      {"the last direct code", 126, 252},
      {"the first pair", 0x8140, 1000},
      {"the last pair is compared too", 0x8142, 1002},
      {"a range", 0x8250, 500},
      {"an array", 0x8302, 702},
      {"past an array", 0x8303, -1},
      {"no table has it", 0x9000, -1},
      {"below the direct table", 31, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(font_GetCharWidth(&r, c.code), c.width);
  }
  // Without a pair table the ranges and arrays are still read.
  const std::vector<BYTE> noPairs =
      FontData(R"({"face": "R", "id": "1", "ranges": [[33280, 33535, 500]], "arrays": [{"low": 33536, "widths": [7]}]})");
  FontMetricsReader plain = Open(noPairs);
  EXPECT_EQ(font_GetCharWidth(&plain, 0x8250), 500);
  EXPECT_EQ(font_GetCharWidth(&plain, 0x8300), 7);
  EXPECT_EQ(font_GetCharWidth(&plain, 'A'), -1);
}

TEST(FontMetrics, FontIdIsHexadecimalText)
{
  struct Case {
    const char* text;
    LONG id;
  };
  const Case cases[] = {{"1A3", 0x1A3}, {"1a3", 0x1A3}, {"1G", -1}, {"", -1}, {"123456789", -1}, {"7FFFFFFF", 0x7FFFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(font_ParseFontId(c.text, static_cast<LONG>(std::strlen(c.text))), c.id);
  }
}

TEST(FontMetrics, HostileBlocksAreReadWithinTheirBounds)
{
  const std::vector<BYTE> whole = FontData(kTables);
  // Cut at every length: nothing is read outside the copy (the sanitizer would tell), and only the whole block
  // opens cleanly.
  for (size_t n = fontfmt::kLeadBytes; n < whole.size(); ++n) {
    std::vector<BYTE> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    int opened = 0;
    FontMetricsReader r = Open(cut, &opened);
    for (DWORD code : {65u, 0x8140u, 0x8142u, 0x8250u, 0x8302u}) (void)font_GetCharWidth(&r, code);
    if (n < fontfmt::kHeadBytes) {
      EXPECT_EQ(opened, 0) << n;
    }
  }
  // Table offsets that point past the block give no width.
  std::vector<BYTE> bad = whole;
  const DWORD widths = fontfmt::kLeadBytes + fontfmt::kWidthsOffset;
  bad[widths] = 0xF0;
  bad[widths + 1] = 0xFF;
  FontMetricsReader r = Open(bad);
  EXPECT_EQ(font_GetCharWidth(&r, 'A'), 0);
  EXPECT_FALSE(r.ok);
}

// ---- The device font list and records ----------------------------------------------------------------------

std::string FontRecord(int id, const std::string& name, const std::string& font)
{
  return R"({"type": 11, "id": )" + std::to_string(id) + R"(, "name1": ")" + name +
         R"(", "name2": "", "names1": [], "names2": [], "data": {"font": )" + font + R"(}, "flags": 0, "items": []})";
}

// A PDEV block with its tags, a heap and a model pair; device fonts loaded from the pair.
struct FontPdev {
  mdbtest::Pair pair;
  std::vector<std::uint64_t> block = std::vector<std::uint64_t>(kPdevBlockSize / 8 + 1, 0);
  RenderPdev* pdev;
  int loaded = 0;
  explicit FontPdev(const std::string& records) : pair(mdbtest::Source(records))
  {
    std::memcpy(block.data(), &kPdevTag, sizeof kPdevTag);
    std::memcpy(reinterpret_cast<BYTE*>(block.data()) + kPdevBlockSize - sizeof kPdevTag, &kPdevTag, sizeof kPdevTag);
    pdev = reinterpret_cast<RenderPdev*>(block.data());
    pdev->heap = HeapCreate(0, 0, 0);
    pdev->model = &pair.model;
    pdev->linked = &pair.linked;
    if (pair.status == MDB_OK) loaded = font_LoadDeviceFonts(pdev);
  }
  ~FontPdev()
  {
    font_FreeDeviceFonts(pdev);
    HeapDestroy(pdev->heap);
  }
  DHPDEV get() { return reinterpret_cast<DHPDEV>(pdev); }
  DeviceFontRecord* Record(DWORD i) { return pdev->deviceFonts->records[i]; }
};

std::u16string IfiName(const IFIMETRICS* ifi, PTRDIFF at)
{
  return std::u16string(reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + at));
}

// Faces: a variable-pitch face with widths and kerning, its duplicate, a face named like an installed family,
// a SHIFTJIS face without widths, and a fixed-pitch symbol face.
const std::string kFaces =
    FontRecord(1, "Sans A",
               R"({"face": "Sans A", "family": "Sans", "id": "100", "pitchFamily": 33, "weight": 0, "flags": 6,
                   "ascent": 900, "descent": 250, "lineGap": 100, "defaultChar": 200, "breakChar": 0,
                   "first": 32, "widths": [250, 300, -5, 400], "kerning": [[65, 86, -80], [128, 65, -20]]})") +
    "," + FontRecord(2, "Sans A copy", R"({"face": "Sans A", "id": "101", "first": 32, "widths": [1]})") + "," +
    FontRecord(3, "Installed Face", R"({"face": "Installed Face", "id": "102", "first": 32, "widths": [1]})") + "," +
    FontRecord(4, "Mincho", R"({"face": "Mincho", "id": "400", "charset": 128, "pitchFamily": 16, "weight": 1200,
                               "maximumWidth": 1000})") +
    "," + FontRecord(5, "Symbols", R"({"face": "Symbols", "id": "500", "charset": 2, "pitchFamily": 48,
                                      "maximumWidth": 600, "averageWidth": 0, "first": 32, "widths": [600, 600]})");

class DeviceFonts : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const PLAT_FONT_FACE installed[] = {{u"Installed Face", u"Installed Face", u"Regular", TRUETYPE_FONTTYPE}};
    plat_SetFontFaces(installed, 1);
  }
  void TearDown() override { plat_SetFontFaces(nullptr, 0); }
};

TEST_F(DeviceFonts, ListLeavesOutDuplicatesAndInstalledFamilies)
{
  FontPdev f(kFaces);
  ASSERT_EQ(f.pair.status, MDB_OK);
  ASSERT_EQ(f.loaded, 1);
  EXPECT_EQ(f.pdev->deviceFontCount, 3u);
  const DeviceFontTable& t = *f.pdev->deviceFonts;
  EXPECT_EQ(std::vector<WORD>(t.offeredIds, t.offeredIds + 3), (std::vector<WORD>{1, 4, 5}));
  EXPECT_EQ(t.nameCount, 5u);
  EXPECT_EQ(std::u16string(t.names[2].face), u"Installed Face");
  EXPECT_EQ(t.names[3].charset, kCharsetShiftJis);
  EXPECT_EQ(t.names[3].fontId, 0x400u);
  WORD id = 0;
  ASSERT_EQ(font_GetDeviceFontId(f.pdev, nullptr, 4, &id, TRUE), 1);
  EXPECT_EQ(id, 0x500);
  EXPECT_EQ(font_GetDeviceFontId(f.pdev, nullptr, 5, &id, TRUE), 0);
}

TEST_F(DeviceFonts, RecordsCarryIfiMetricsWidthsAndKerning)
{
  FontPdev f(kFaces);
  ASSERT_EQ(f.loaded, 1);
  DeviceFontRecord* sans = f.Record(0);
  EXPECT_EQ(sans->version, kDeviceFontVersion);
  EXPECT_EQ(sans->fontId, 0x100u);
  // Widths: the array for 32..35 (a negative entry as 0), the default character's entry elsewhere (its offset
  // 200 is past the array and is kept at the last entry).
  EXPECT_EQ(sans->widths[32], 250);
  EXPECT_EQ(sans->widths[34], 0);
  EXPECT_EQ(sans->widths[35], 400);
  EXPECT_EQ(sans->widths[0], 400);
  EXPECT_EQ(sans->widths[200], 400);

  const IFIMETRICS* ifi = font_RecordIfi(sans);
  EXPECT_EQ(ifi->dpwszFaceName, 192);
  EXPECT_EQ(IfiName(ifi, ifi->dpwszFaceName), u"Sans A");
  EXPECT_EQ(IfiName(ifi, ifi->dpwszFamilyName), u"Sans");
  EXPECT_EQ(IfiName(ifi, ifi->dpwszStyleName), u"");
  EXPECT_EQ(ifi->dpwszFamilyName, 192 + 16);  // "Sans A" and its terminator: 14 bytes, padded to 16
  EXPECT_EQ(ifi->dpFontSim, 192 + 16 + 12);  // right after "Sans" and its terminator, padded to 12
  EXPECT_EQ(ifi->cjThis, static_cast<ULONG>(ifi->dpFontSim) + 72);  // FONTSIM and three FONTDIFF
  EXPECT_EQ(ifi->flInfo, FM_INFO_RIGHT_HANDED | FM_INFO_NOT_CONTIGUOUS | FM_INFO_ARB_XFORMS);
  EXPECT_EQ(ifi->jWinPitchAndFamily, kFamilySwiss | kPitchVariable);
  EXPECT_EQ(ifi->usWinWeight, 400);  // 0 in the record
  EXPECT_EQ(ifi->fsSelection, FM_SEL_UNDERSCORE | FM_SEL_STRIKEOUT);
  EXPECT_EQ(ifi->fwdUnitsPerEm, 1000);
  EXPECT_EQ(ifi->fwdWinAscender, 900);
  EXPECT_EQ(ifi->fwdWinDescender, 250);
  EXPECT_EQ(ifi->fwdMacDescender, -250);
  EXPECT_EQ(ifi->fwdMacLineGap, 100);
  EXPECT_EQ(ifi->fwdAveCharWidth, (250 + 300 + 0 + 400 + 2) / 4);  // the rounded mean over first..last
  EXPECT_EQ(ifi->fwdMaxCharInc, ifi->fwdAveCharWidth);
  EXPECT_EQ(ifi->chFirstChar, 32);
  EXPECT_EQ(ifi->chLastChar, 35);
  EXPECT_EQ(ifi->wcFirstChar, 0);
  EXPECT_EQ(ifi->wcLastChar, 0x2122);  // the highest character of code page 1252
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ifi->achVendId), 4), "Unkn");
  EXPECT_EQ(ifi->panose.bWeight, 5);
  EXPECT_EQ(ifi->cKerningPairs, 2u);
  FONTSIM sim;
  std::memcpy(&sim, reinterpret_cast<const BYTE*>(ifi) + ifi->dpFontSim, sizeof sim);
  FONTDIFF bold;
  std::memcpy(&bold, reinterpret_cast<const BYTE*>(ifi) + ifi->dpFontSim + sim.dpBold, sizeof bold);
  EXPECT_EQ(bold.usWinWeight, 700);
  EXPECT_EQ(bold.fwdAveCharWidth, ifi->fwdAveCharWidth + 1);
  EXPECT_TRUE(bold.fsSelection & FM_SEL_BOLD);

  const FD_KERNINGPAIR* pairs = font_RecordKerning(sans);
  ASSERT_NE(pairs, nullptr);
  EXPECT_EQ(pairs[0].wcFirst, u'A');
  EXPECT_EQ(pairs[0].fwdKern, -80);
  EXPECT_EQ(pairs[1].wcFirst, 0x20AC);  // 0x80 of code page 1252
  EXPECT_EQ(pairs[2].wcFirst, 0);       // the closing pair

  // A SHIFTJIS face without widths: every code half the fixed width; double-byte fixed pitch; weight 1200 as 400.
  DeviceFontRecord* mincho = f.Record(1);
  const IFIMETRICS* m = font_RecordIfi(mincho);
  EXPECT_EQ(mincho->widths[65], 500);
  EXPECT_EQ(mincho->widths[255], 500);
  EXPECT_EQ(m->flInfo & (FM_INFO_DBCS_FIXED_PITCH | FM_INFO_CONSTANT_WIDTH), FM_INFO_DBCS_FIXED_PITCH);
  EXPECT_EQ(m->usWinWeight, 400);
  EXPECT_EQ(m->chBreakChar, 0x20);
  EXPECT_EQ(m->wcDefaultChar, 0xFF65);
  EXPECT_EQ(m->wcLastChar, 0xFFE5);
  EXPECT_EQ(font_RecordKerning(mincho), nullptr);
  // Fixed pitch of another charset: constant width.
  EXPECT_TRUE(font_RecordIfi(f.Record(2))->flInfo & FM_INFO_CONSTANT_WIDTH);
  EXPECT_EQ(font_RecordIfi(f.Record(2))->panose.bProportion, 9);
}

TEST_F(DeviceFonts, MalformedRecordsFailTheLoadAndLeaveNothing)
{
  struct Case {
    const char* name;
    std::string records;
  };
  const Case cases[] = {
      {"font data shorter than its lead", R"({"type": 11, "id": 1, "name1": "X", "names1": [], "names2": [], "data": "0100", "flags": 0, "items": []})"},
      {"a head cut short", R"({"type": 11, "id": 1, "name1": "X", "names1": [], "names2": [], "data": "010000000000000000", "flags": 0, "items": []})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontPdev f(c.records);
    ASSERT_EQ(f.pair.status, MDB_OK);
    EXPECT_EQ(f.loaded, 0);
    EXPECT_EQ(f.pdev->deviceFonts, nullptr);
    EXPECT_EQ(f.pdev->deviceFontCount, 0u);
  }
  FontPdev none("");
  EXPECT_EQ(none.loaded, 1);
  EXPECT_EQ(none.pdev->deviceFontCount, 0u);
  DEVINFO info{};
  info.lfDefaultFont.lfHeight = 7;
  EXPECT_EQ(font_GetDefaultFont(none.pdev, &info), 0);
  EXPECT_EQ(info.lfDefaultFont.lfHeight, 7);
}

// ---- Queries ------------------------------------------------------------------------------------------------

// An engine font whose transform maps one font unit to one pixel (DejaVu Sans has 2048 units per em), made to
// stand for device face 1.
struct UnitFont {
  FONTOBJ* fo = nullptr;
  explicit UnitFont(ULONG face)
  {
    LOGFONTW lf{};
    lf.lfHeight = -2048;
    const char16_t name[] = u"DejaVu Sans";
    std::memcpy(lf.lfFaceName, name, sizeof name);
    fo = plat_CreateFont(&lf, 72, 72, nullptr);
    if (fo != nullptr) fo->iFace = face;
  }
  ~UnitFont() { plat_DeleteFont(fo); }
};

TEST_F(DeviceFonts, QueriesAnswerTheOfferedFaces)
{
  FontPdev f(kFaces);
  ASSERT_EQ(f.loaded, 1);
  for (ULONG face : {0u, 4u}) {
    SCOPED_TRACE(face);
    ULONG_PTR id = 9;
    SetLastError(0);
    EXPECT_EQ(font_QueryFont(f.get(), 0, face, &id), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(id, 0u);
  }
  EXPECT_EQ(font_QueryFont(f.get(), 0, 1, nullptr), font_RecordIfi(f.Record(0)));
  EXPECT_EQ(font_QueryFontTree(f.get(), 0, 1, QFT_KERNPAIRS, nullptr), font_RecordKerning(f.Record(0)));
  SetLastError(0);
  EXPECT_EQ(font_QueryFontTree(f.get(), 0, 1, QFT_LIGATURES, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_EQ(font_InitSharedGlyphSet(), 1);
  EXPECT_EQ(font_QueryFontTree(f.get(), 0, 1, QFT_GLYPHSET, nullptr), font_GetSharedGlyphSet());

  UnitFont font(1);
  ASSERT_NE(font.fo, nullptr);
  // One unit per pixel: a width of 250 is 250 pixels in 28.4; an unknown code takes the average width.
  HGLYPH glyphs[] = {32, 0x10020, 200};
  USHORT widths[3] = {};
  ASSERT_TRUE(font_QueryAdvanceWidths(f.get(), font.fo, QAW_GETWIDTHS, glyphs, widths, 3));
  EXPECT_EQ(widths[0], 250 * 16);
  EXPECT_EQ(widths[1], 250 * 16);  // the low 16 bits of the handle
  EXPECT_EQ(widths[2], font_RecordIfi(f.Record(0))->fwdAveCharWidth * 16);
  EXPECT_FALSE(font_QueryAdvanceWidths(f.get(), font.fo, 2, glyphs, widths, 3));
  EXPECT_TRUE(font_QueryAdvanceWidths(f.get(), font.fo, QAW_GETWIDTHS, nullptr, nullptr, 0));

  GLYPHDATA data{};
  EXPECT_EQ(font_QueryFontData(f.get(), font.fo, QFD_GLYPHANDBITMAP, 33, &data, nullptr, 0), 0);
  EXPECT_EQ(data.hg, 33u);
  EXPECT_EQ(data.fxD, 300 * 16);
  EXPECT_EQ(data.fxInkTop, 900 * 16);
  EXPECT_EQ(data.ptqD.x.u.HighPart, 300 * 16);
  FD_DEVICEMETRICS metrics{};
  EXPECT_EQ(font_QueryFontData(f.get(), font.fo, QFD_MAXEXTENTS, 0, nullptr, &metrics, sizeof metrics), 124);
  EXPECT_EQ(metrics.fxMaxAscender, 900 * 16);
  EXPECT_EQ(metrics.fxMaxDescender, 250 * 16);
  EXPECT_EQ(metrics.lD, 0);  // variable pitch
  EXPECT_EQ(font_QueryFontData(f.get(), font.fo, QFD_MAXEXTENTS, 0, nullptr, &metrics, 100), FD_ERROR);
  font.fo->iFace = 4;
  EXPECT_EQ(font_QueryFontData(f.get(), font.fo, QFD_MAXEXTENTS, 0, nullptr, &metrics, sizeof metrics), FD_ERROR);
  font_FreeSharedGlyphSet();
}

// ---- Substitution -------------------------------------------------------------------------------------------

DeviceFontName Name(const char16_t* face, BYTE charset, BYTE pitchFamily, WORD weight = 400, BYTE italic = 0)
{
  DeviceFontName n{};
  std::u16string s(face);
  std::memcpy(n.face, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  n.charset = charset;
  n.pitchAndFamily = pitchFamily;
  n.weight = weight;
  n.italic = italic;
  return n;
}

std::u16string SubTable(std::initializer_list<const char16_t*> strings)
{
  std::u16string t;
  for (const char16_t* s : strings) {
    t += s;
    t += u'\0';
  }
  t += u'\0';
  return t;
}

TEST(FontSubstitution, ByTheTableThenByFamily)
{
  const DeviceFontName names[] = {
      Name(u"Mirel Sans", 0, 0x21),         Name(u"Mirel Sans", 0, 0x21, 400, 1), Name(u"Mirel Mono", 0, 0x30),
      Name(u"ＭＳ ゴシック", 128, 0x31),    Name(u"ITC Bookman", 0, 0x11),        Name(u"Dutch", 0, 0x11),
  };
  const std::u16string table = SubTable({u"Arial", u"Mirel Sans", u"Gone", u"Missing Face", u"Mono", u"Mirel Mono"});
  struct Case {
    const char* name;
    SubstituteFace face;
    BOOL byFamily;
    DWORD groups;  // alias table: 0 seven groups, 1 fifteen
    WORD expected;
  };
  const Case cases[] = {
      {"the table names the face", {u"Arial", 0, 0x22, 400, FALSE}, FALSE, 1, 0},
      {"an italic face takes the italic record", {u"Arial", 0, 0x22, 400, TRUE}, FALSE, 1, 1},
      {"a face the printer lacks is no substitute", {u"Gone", 0, 0x22, 400, FALSE}, FALSE, 1, kNoSubstitute},
      {"charsets of another kind", {u"Mono", 128, 0x31, 400, FALSE}, FALSE, 1, kNoSubstitute},
      {"no entry and no family match asked", {u"Bookman", 0, 0x12, 400, FALSE}, FALSE, 1, kNoSubstitute},
      {"the alias group of Bookman", {u"Bookman", 0, 0x12, 400, FALSE}, TRUE, 1, 4},
      {"seven groups: Bookman has no group, pitch and family decide", {u"Bookman", 0, 0x22, 400, FALSE}, TRUE, 0, 0},
      {"a whole name equal counts most", {u"dutch", 0, 0x22, 400, FALSE}, TRUE, 0, 5},
      {"the vertical form never takes the horizontal face", {u"@ＭＳ ゴシック", 128, 0x31, 400, FALSE}, TRUE, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(font_SelectSubstitutionTable(c.groups), 1);
    EXPECT_EQ(font_FindSubstitute(names, std::size(names), table.c_str(), c.face, c.byFamily), c.expected);
  }
  ASSERT_EQ(font_SelectSubstitutionTable(1), 1);
}

TEST(FontSubstitution, AliasTables)
{
  WCHAR name[40];
  ASSERT_EQ(font_SelectSubstitutionTable(0), 1);
  EXPECT_EQ(font_GetAlias(1, 0, 0, nullptr, 0), 7);
  ASSERT_EQ(font_GetAlias(2, 4, 3, name, 40), 1);  // the fifth of seven is the sans group
  EXPECT_EQ(std::u16string(name), u"Helvetica");
  ASSERT_EQ(font_GetAlias(2, 1, 0, name, 40), 1);  // the second of seven is the vertical first group
  EXPECT_EQ(std::u16string(name), u"@QV リョービ 本明朝-L");
  EXPECT_EQ(font_GetAlias(2, 7, 0, name, 40), 0);
  ASSERT_EQ(font_SelectSubstitutionTable(1), 1);
  EXPECT_EQ(font_GetAlias(1, 0, 0, nullptr, 0), 15);
  ASSERT_EQ(font_GetAlias(2, 14, 5, name, 40), 1);
  EXPECT_EQ(std::u16string(name), u"Paratino");
  EXPECT_EQ(font_GetAlias(2, 14, 6, name, 40), 0);
  ASSERT_EQ(font_GetAlias(2, 10, 9, name, 6), 1);  // cut to the room
  EXPECT_EQ(std::u16string(name), u"Times");
  EXPECT_EQ(font_SelectSubstitutionTable(2), 0);
}

// ---- The SHIFTJIS glyph set resource -------------------------------------------------------------------------

std::vector<BYTE> GlyphSetImage(std::vector<std::pair<WORD, std::vector<DWORD>>> runs, DWORD declaredRuns = 0xFFFFFFFF)
{
  std::vector<BYTE> b;
  auto u16 = [&](DWORD v) {
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
  };
  auto u32 = [&](DWORD v) {
    u16(v);
    u16(v >> 16);
  };
  DWORD total = 0;
  for (const auto& r : runs) total += static_cast<DWORD>(r.second.size());
  u32(999);
  u32(GS_16BIT_HANDLES);
  u32(total);
  u32(declaredRuns == 0xFFFFFFFF ? static_cast<DWORD>(runs.size()) : declaredRuns);
  for (const auto& r : runs) {
    u16(r.first);
    u16(static_cast<DWORD>(r.second.size()));
    u32(0);
  }
  for (const auto& r : runs) {
    for (DWORD h : r.second) u32(h);
  }
  return b;
}

TEST(GlyphSetResource, RunsAndHandlesCheckedAgainstTheSize)
{
  const std::vector<BYTE> image = GlyphSetImage({{0x20, {0x20, 0x21}}, {0xFF61, {0xA1, 0xA2, 0xA3}}});
  FD_GLYPHSET* set = font_GlyphSetFromResource(image.data(), static_cast<ULONG>(image.size()));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->cRuns, 2u);
  EXPECT_EQ(set->flAccel, GS_16BIT_HANDLES);
  EXPECT_EQ(set->cGlyphsSupported, 5u);
  const WCRUN* runs = reinterpret_cast<const WCRUN*>(reinterpret_cast<const BYTE*>(set) + offsetof(FD_GLYPHSET, awcrun));
  EXPECT_EQ(runs[1].wcLow, 0xFF61);
  EXPECT_EQ(runs[1].cGlyphs, 3);
  EXPECT_EQ(runs[1].phg[2], 0xA3u);
  EXPECT_EQ(runs[0].phg[1], 0x21u);
  EngFreeMem(set);

  struct Case {
    const char* name;
    std::vector<BYTE> image;
  };
  const Case bad[] = {
      {"more runs than the size holds", GlyphSetImage({{0x20, {1}}}, 1000)},
      {"a run past U+FFFF", GlyphSetImage({{0xFFFF, {1, 2}}})},
      {"handles cut off", std::vector<BYTE>(image.begin(), image.end() - 1)},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(font_GlyphSetFromResource(c.image.data(), static_cast<ULONG>(c.image.size())), nullptr);
  }
  for (size_t n = 0; n < image.size(); ++n) {
    FD_GLYPHSET* cut = font_GlyphSetFromResource(image.data(), static_cast<ULONG>(n));
    EXPECT_EQ(cut, nullptr) << n;
    EngFreeMem(cut);
  }
}

// A SHIFTJIS face prints the yen sign as its 0x5C and the no-break space as its space: its glyph set gains them
// with those handles (so the engine measures them as the face prints them), each where it belongs in the runs.
TEST(GlyphSetResource, ShiftJisFacesListTheCharactersTheyPrintAsOthers)
{
  // The handle of a character in the set, 0 when it is not there.
  const auto handle = [](const FD_GLYPHSET* set, WCHAR c) -> HGLYPH {
    const auto* bytes = reinterpret_cast<const BYTE*>(set);
    const auto* runs = reinterpret_cast<const WCRUN*>(bytes + offsetof(FD_GLYPHSET, awcrun));
    for (ULONG i = 0; i < set->cRuns; ++i) {
      if (c >= runs[i].wcLow && c < runs[i].wcLow + runs[i].cGlyphs) return runs[i].phg[c - runs[i].wcLow];
    }
    return 0;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<WORD, std::vector<DWORD>>> runs;
    BYTE charset;
    HGLYPH yen, space;  // the handles of U+00A5 and U+00A0 after
    ULONG runCount;
  };
  const Case cases[] = {
      {"both added between runs", {{0x20, {0x20, 0x21}}, {0x5C, {0x5C}}, {0xFF61, {0xA1}}}, kCharsetShiftJis, 0x5C,
       0x20, 5},
      {"the yen sign kept where the set has it", {{0x20, {0x20}}, {0xA5, {0x81}}}, kCharsetShiftJis, 0x81, 0x20, 3},
      {"no yen sign without a 0x5C", {{0x20, {0x20}}}, kCharsetShiftJis, 0, 0x20, 2},
      {"a Western face as it is", {{0x20, {0x20}}, {0x5C, {0x5C}}}, kCharsetAnsi, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BYTE> image = GlyphSetImage(c.runs);
    FD_GLYPHSET* read = font_GlyphSetFromResource(image.data(), static_cast<ULONG>(image.size()));
    FD_GLYPHSET* set = font_WithPrintedCharacters(read, c.charset);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(handle(set, 0x00A5), c.yen);
    EXPECT_EQ(handle(set, 0x00A0), c.space);
    EXPECT_EQ(handle(set, 0x20), 0x20u);
    EXPECT_EQ(set->cRuns, c.runCount);
    EngFreeMem(set);
  }
  EXPECT_EQ(font_WithPrintedCharacters(nullptr, kCharsetShiftJis), nullptr);
}

// ---- Device-font runs ---------------------------------------------------------------------------------------

DeviceTextPlan Plan(BYTE charset, WORD fontId = 0x100)
{
  DeviceTextPlan p{};
  p.considered = TRUE;
  p.deviceFont = TRUE;
  p.charset = charset;
  p.fontId = fontId;
  const FLOAT m[6] = {50, 0, 0, 50, 0, 0};
  std::memcpy(p.matrix, m, sizeof m);
  return p;
}

// The plan of a TrueType face that a device face with this font data substitutes.
DeviceTextPlan SubstitutePlan(BYTE charset, const std::vector<BYTE>& data)
{
  DeviceTextPlan plan = Plan(charset);
  plan.deviceFont = FALSE;
  plan.hasRecord = TRUE;
  plan.reader = Open(data);
  plan.readerOpen = TRUE;
  return plan;
}

std::vector<GLYPHPOS> At(std::initializer_list<POINTL> points)
{
  std::vector<GLYPHPOS> g;
  for (const POINTL& p : points) g.push_back(GLYPHPOS{0, nullptr, p});
  return g;
}

std::string Op(const std::string& line)
{
  const size_t start = line.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : line.substr(start, line.find(' ', start) - start);
}

TEST(DeviceRuns, RunsOfCodesByTheirSteps)
{
  struct Case {
    const char* name;
    std::vector<GLYPHPOS> glyphs;
    FLONG accel;
    std::vector<std::string> ops;
    const char* detail;  // in the last line
  };
  const Case cases[] = {
      {"equal steps", At({{10, 50}, {20, 50}, {30, 50}}), 0, {"DA", "Db", "DC"}, "advance=10"},
      {"unequal steps", At({{10, 50}, {20, 50}, {35, 50}}), 0, {"DA", "Db", "DD"}, "advances=10,15"},
      {"two glyphs", At({{10, 50}, {17, 50}}), 0, {"DA", "Db", "DC"}, "advance=7"},
      {"one glyph", At({{10, 50}}), 0, {"DA", "Db", "DC"}, "advance=0"},
      {"not on one line", At({{10, 50}, {20, 60}, {30, 70}}), 0, {"DA", "Db", "DC", "DC", "DC"}, "x=30 y=70"},
      {"horizontal by the flag", At({{10, 50}, {20, 60}}), SO_HORIZONTAL, {"DA", "Db", "DC"}, "x=10 y=50"},
  };
  const WCHAR text[] = u"ABC";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandFixture f;
    ASSERT_EQ(txt_DrawDeviceRun(f.get(), Plan(0), c.accel, c.glyphs.data(), text, static_cast<ULONG>(c.glyphs.size())), 0);
    const Lines lines = f.Take();
    std::vector<std::string> ops;
    for (const std::string& l : lines) ops.push_back(Op(l));
    EXPECT_EQ(ops, c.ops);
    EXPECT_NE(lines.front().find("font=257"), std::string::npos) << lines.front();  // the id with bit 0
    EXPECT_NE(lines.back().find(c.detail), std::string::npos) << lines.back();
  }
}

TEST(DeviceRuns, CodesByCharset)
{
  // `code` is the character's code in the face (its glyph handle, or its conversion); `sent` what DC carries.
  struct Case {
    const char* name;
    BYTE charset;
    DWORD code;
    WCHAR wc;
    WORD sent;
  };
  const Case cases[] = {
      {"yen in a SHIFTJIS face", kCharsetShiftJis, 0xA5, 0x00A5, 0x5C},
      {"no-break space in a SHIFTJIS face", kCharsetShiftJis, 0xA0, 0x00A0, 0x20},
      {"yen elsewhere", kCharsetAnsi, 0xA5, 0x00A5, 0xA5},
      {"a private symbol in a SYMBOL face", kCharsetSymbol, 0xF041, 0xF041, 0x041},
      {"a private character in another face", kCharsetAnsi, 0xF041, 0xF041, 0x041},
      {"past the symbols", kCharsetSymbol, 0xF141, 0xF141, 0x141},
      {"the last code kept", kCharsetAnsi, 0xEFFF, 0xEFFF, 0xEFFF},
      {"a full-width form outside SHIFTJIS", kCharsetGb2312, 0xFF21, 0xFF21, 0xF21},
      {"a full-width form in a SHIFTJIS face", kCharsetShiftJis, 0x8260, 0xFF21, 0x8260},
      {"a kanji in a SHIFTJIS face", kCharsetShiftJis, 0x93FA, 0x65E5, 0x93FA},
      {"a user-defined code in a SHIFTJIS face", kCharsetShiftJis, 0xF040, 0xE000, 0xF040},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(txt_DeviceCode(c.charset, c.code, c.wc), c.sent);
  }
  CommandFixture f;
  std::vector<GLYPHPOS> one = At({{0, 0}});
  const WCHAR yen = 0x00A5;
  ASSERT_EQ(txt_DrawDeviceRun(f.get(), Plan(kCharsetShiftJis), 0, one.data(), &yen, 1), 0);
  EXPECT_NE(f.Take().back().find("codes=005C"), std::string::npos);
}

// What a run sends: a device face's glyph handles (its own codes), a substituted TrueType face's characters
// converted to the face's code page; both the same codes for the same text.
TEST(DeviceRuns, CodesFromHandlesOrConversion)
{
  struct Case {
    const char* name;
    BYTE charset;
    BOOL deviceFont;
    std::vector<HGLYPH> handles;
    std::u16string text;
    const char* codes;
  };
  const Case cases[] = {
      {"Shift-JIS face, handles from its glyph set", kCharsetShiftJis, TRUE, {0x93FA, 0x967B, 0x8CEA},
       u"\u65E5\u672C\u8A9E", "codes=93FA,967B,8CEA"},
      {"Shift-JIS substitute, converted through 932", kCharsetShiftJis, FALSE, {7, 8, 9},
       u"\u65E5\u672C\u8A9E", "codes=93FA,967B,8CEA"},
      {"Western face, handles are 1252 bytes", kCharsetAnsi, TRUE, {0x93, 0x94, 0x80}, u"\u201C\u201D\u20AC",
       "codes=0093,0094,0080"},
      {"Western substitute, converted through 1252", kCharsetAnsi, FALSE, {7, 8, 9}, u"\u201C\u201D\u20AC",
       "codes=0093,0094,0080"},
      // A handle beyond the face's codes stands for a character its glyph set lacks: converted as the glyph test
      // converted it.
      {"Shift-JIS face, a character its set lacks", kCharsetShiftJis, TRUE, {0x93FA, 0x800000A5, 0x967B},
       u"\u65E5\u00A5\u672C", "codes=93FA,005C,967B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTextPlan plan = Plan(c.charset);
    plan.deviceFont = c.deviceFont;
    std::vector<GLYPHPOS> glyphs = At({{0, 0}, {10, 0}, {20, 0}});
    for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i].hg = c.handles[i];
    CommandFixture f;
    ASSERT_EQ(txt_DrawDeviceRun(f.get(), plan, 0, glyphs.data(), c.text.data(), 3), 0);
    const std::string line = f.Take().back();
    EXPECT_NE(line.find(c.codes), std::string::npos) << line;
  }
}

TEST(DeviceRuns, DoubleByteCodesUnderCodePage932)
{
  // A SHIFTJIS face with widths for 'A' to the backslash (0x5C) and, by pair, for the hiragana A (0x82A0 in code
  // page 932): as the substitute of a TrueType face and as the resident face itself, the same answers. A
  // character the code page has only as its default character is not the face's, whichever face it is.
  std::string widths = "500";
  for (int code = 'B'; code <= '\\'; ++code) widths += ",500";
  const std::vector<BYTE> data = FontData(R"({"face": "M", "id": "400", "charset": 128, "first": 65, "widths": [)" +
                                          widths + R"(], "pairs": [[33440, 1000]]})");
  DeviceTextPlan plan = SubstitutePlan(kCharsetShiftJis, data);
  struct Case {
    const char* name;
    WCHAR wc;
    int usable;
  };
  const Case cases[] = {
      {"a single byte with a width", u'A', 1},
      {"a double-byte code found in the pairs", 0x3042, 1},
      {"a double-byte code without a width", 0x4E9C, 0},
      {"a character code page 932 lacks", 0x20AC, 0},
      {"an accented letter code page 932 lacks", 0x00E9, 0},
      {"the yen sign, printed as the face's 0x5C", 0x00A5, 1},
  };
  for (const BOOL device : {FALSE, TRUE}) {
    plan.deviceFont = device;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (device ? " (resident face)" : " (substitute)"));
      EXPECT_EQ(txt_CanUseDeviceFont(&plan, c.wc), c.usable);
    }
  }
  plan.hasRecord = FALSE;
  EXPECT_EQ(txt_CanUseDeviceFont(&plan, u'A'), 0);
}

TEST(DeviceRuns, LongRunsGoInPiecesOf32767)
{
  const ULONG count = 40000;
  std::vector<GLYPHPOS> glyphs(count);
  std::vector<WCHAR> text(count, u'a');
  for (ULONG i = 0; i < count; ++i) glyphs[i].ptl = {static_cast<LONG>(i % 2000), 100};
  CommandFixture f;
  ASSERT_EQ(txt_DrawDeviceRun(f.get(), Plan(0), SO_HORIZONTAL, glyphs.data(), text.data(), count), 0);
  std::vector<std::string> ops;
  std::vector<std::string> lines = f.Take();
  for (const std::string& l : lines) ops.push_back(Op(l));
  // Each piece has its own steps: equal steps (with the wrap at 2000) would not be, so both are DD.
  EXPECT_EQ(ops, (std::vector<std::string>{"DA", "Db", "DD", "DD"}));
  EXPECT_NE(lines[2].find("n=32766"), std::string::npos);
  EXPECT_NE(lines[3].find("x=767 "), std::string::npos) << lines[3].substr(0, 80);  // glyph 32767 starts piece two
  EXPECT_NE(lines[3].find("n=7232"), std::string::npos);
}

TEST(DeviceRuns, TrueTypeTextSplitsBetweenDeviceCodesAndGlyphs)
{
  // A TrueType face substituted by a device face whose widths have 'a' but not 'b'.
  const std::vector<BYTE> data = FontData(R"({"face": "D", "id": "100", "first": 97, "widths": [500]})");
  LOGFONTW lf{};
  lf.lfHeight = -100;
  const char16_t face[] = u"DejaVu Sans";
  std::memcpy(lf.lfFaceName, face, sizeof face);
  FONTOBJ* font = plat_CreateFont(&lf, 600, 600, nullptr);
  ASSERT_NE(font, nullptr);
  DeviceTextPlan plan = SubstitutePlan(kCharsetAnsi, data);
  STROBJ* str = plat_CreateString(font, u"aab", 3, POINTL{100, 200}, nullptr, 0);
  ASSERT_NE(str, nullptr);
  CommandFixture f;
  TextGlyphJob job{};
  job.ctx = f.get();
  job.font = font;
  job.mix = 13;
  job.in.xResolution = 600;
  job.in.yResolution = 600;
  job.in.outlineMinPoints = 20;
  job.in.pageTransform[0] = 0.12f;
  job.in.pageTransform[3] = -0.12f;
  job.device = &plan;
  ASSERT_EQ(txt_DrawStringGlyphs(job, str), 0);
  std::vector<std::string> ops;
  for (const std::string& l : f.Take()) ops.push_back(Op(l));
  EXPECT_EQ(ops, (std::vector<std::string>{"DA", "Db", "DC", "DL", "glyph", "DM"}));
  // Glyph-index text never goes to the device face.
  str->flAccel |= SO_GLYPHINDEX_TEXTOUT;
  ASSERT_EQ(txt_DrawStringGlyphs(job, str), 0);
  ops.clear();
  for (const std::string& l : f.Take()) ops.push_back(Op(l));
  EXPECT_EQ(ops, (std::vector<std::string>{"DL", "glyph", "DM", "DM", "DM"}));
  plat_DeleteString(str);

  // A character beyond the BMP (U+2000B, a surrogate pair) is one glyph between the two a's: the a after it is
  // still the face's code, and the pair no device code at all.
  str = plat_CreateString(font, u"a\U0002000Ba", 4, POINTL{100, 200}, nullptr, 0);
  ASSERT_NE(str, nullptr);
  ASSERT_EQ(str->cGlyphs, 3u);
  ASSERT_EQ(txt_DrawStringGlyphs(job, str), 0);
  std::vector<std::string> lines = f.Take();
  ops.clear();
  for (const std::string& l : lines) ops.push_back(Op(l));
  EXPECT_EQ(ops, (std::vector<std::string>{"DC", "DL", "glyph", "DM", "DC"}));
  EXPECT_NE(lines.back().find("codes=0061"), std::string::npos) << lines.back();
  plat_DeleteString(str);
  plat_DeleteFont(font);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
