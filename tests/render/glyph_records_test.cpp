// Glyph records byte for byte, the coder's result only when it is not larger, the limits that switch between
// outline and bitmap, the kind decisions on engine fonts, and strings drawn through the command layer as DL +
// record + DM, DM alone, or DE + record, read back through the job dump.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "render/draw/cmp_binding.h"
#include "render/draw/font_query.h"
#include "render/draw/glyph_records.h"
#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/render_pdev.h"
#include "tests/render/command_test_support.h"
#include "win/ddi_services.h"
#include "win/error.h"

namespace { namespace MIREL_UNITY_ID {

using rendertest::B;
using rendertest::Bytes;
using rendertest::CommandFixture;
using rendertest::FirstDifference;
using rendertest::Lines;

// Elements 0 and 3 are the x and y scale. Both have the size 72 / 600 = 0.12, and y is negative
// because the page axis runs the other way. The page tests change these two to make a page count
// as scaled.
constexpr FLOAT kIdentityPage[6] = {0.12f, 0, 0, -0.12f, 0, 0};  // 72 / 600 a pixel: not scaled

// One closed square of 10 pixels: begin, three lines, close, end.
GlyphOutline Square()
{
  // Points are 28.4 fixed, so 160 is 10 pixels. Begin and each line use up one point, close and
  // end none, which is why 6 operations go with 4 points.
  GlyphOutline g;
  g.points = {{0, 0}, {160, 0}, {160, -160}, {0, -160}};
  g.operations = {kOpBeginFigure, kOpLine, kOpLine, kOpLine, kOpCloseFigure, kOpEndGlyph};
  return g;
}

TEST(GlyphRecords, OutlineRecordsByteForByte)
{
  // The form is positional: f32 points, plug-in mode, hint bit, size used for the extra points,
  // simulated bold. Plug-in mode gives f32 points even when the first flag is false.
  struct Case {
    const char* name;
    OutlineForm form;
    Bytes expected;
  };
  // In i16 form a 28.4 value is multiplied by 4: 160 becomes 640 = 0x0280 and -160 becomes 0xFD80.
  // Operations are packed two to a byte, the first in the high half, and the record is filled up
  // to a multiple of 4 with 0x22. The two extra points of the plug-in and bold forms go before the
  // glyph's own points, and their operations 1 5 1 5 before its own operations.
  const Case cases[] = {
      {"i16 points in 1/64 pixel: 8 + 16 + 3 = 27, one pad",
       {false, false, false, 0},
       B({0x00, 0x00, 0x00, 0x1C,  // length 28
          0x00, 0x04, 0x00, 0x06,  // 4 points, 6 operations
          0x00, 0x00, 0x00, 0x00, 0x02, 0x80, 0x00, 0x00, 0x02, 0x80, 0xFD, 0x80, 0x00, 0x00, 0xFD, 0x80,
          0x12, 0x22, 0x56,  // 1 2, 2 2, 5 6
          0x22})},
      {"hinted f32 points",
       {true, false, true, 0},
       B({0x01, 0x20, 0x00, 0x2C,  // hint, f32, length 8 + 32 + 3 = 43 -> 44
          0x00, 0x04, 0x00, 0x06,  //
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x41, 0x20, 0x00, 0x00, 0xC1, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC1, 0x20, 0x00, 0x00,
          0x12, 0x22, 0x56, 0x22})},
      {"plug-in mode: f32, 6 points, 10 operations, 8 + 48 + 5 = 61 -> 64",
       {false, true, false, 12.0f},
       B({0x00, 0x20, 0x00, 0x40,  //
          0x00, 0x06, 0x00, 0x0A,  //
          0x41, 0x40, 0x00, 0x00, 0x41, 0x40, 0x00, 0x00, 0x41, 0x40, 0x00, 0x00, 0x41, 0x40, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x41, 0x20, 0x00, 0x00, 0xC1, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC1, 0x20, 0x00, 0x00,
          0x15, 0x15,  // the extra operations 1 5 1 5
          0x12, 0x22, 0x56, 0x22, 0x22, 0x22})},
      {"simulated bold before 5.1: bits 27-29, the bounds' top left and that point moved by 2 points",
       {false, false, false, 2.0f, true},
       B({0x38, 0x00, 0x00, 0x28,  // 8 + 24 + 5 = 37 -> 40
          0x00, 0x06, 0x00, 0x0A,  //
          0x00, 0x00, 0xFD, 0x80, 0x00, 0x80, 0xFE, 0x00,  // (0, -10) and (2, -8) pixels in 1/64
          0x00, 0x00, 0x00, 0x00, 0x02, 0x80, 0x00, 0x00, 0x02, 0x80, 0xFD, 0x80, 0x00, 0x00, 0xFD, 0x80,
          0x15, 0x15, 0x12, 0x22, 0x56,  //
          0x22, 0x22, 0x22})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes record;
    ASSERT_EQ(txt_BuildOutlineRecord(Square(), c.form, &record), 1);
    EXPECT_EQ(record, c.expected) << FirstDifference(record, c.expected);
    // The length worked out from the counts must equal the built size. The caller passes the
    // glyph's own 4 points and 6 operations; the form adds the extras, so 6 and 10 here would
    // count them twice.
    EXPECT_EQ(txt_OutlineRecordLength(4, 6, c.form), c.expected.size());
  }
}

// A GLYPHBITS with its rows after the header.
struct Bits {
  // Holds header and rows in one allocation, because GLYPHBITS ends in an array that runs on past
  // the struct.
  std::vector<BYTE> block;
  Bits(LONG width, LONG height, LONG x, LONG y, BYTE fill)
  {
    // Rows are rounded up to whole bytes: 9 pixels take (9 + 7) / 8 = 2 bytes, so 10 rows take 20.
    const size_t data = static_cast<size_t>((width + 7) / 8) * height;
    block.assign(offsetof(GLYPHBITS, aj) + data + 1, fill);
    GLYPHBITS head{};
    head.ptlOrigin = {x, y};
    head.sizlBitmap = {width, height};
    // The copy stops at the offset of aj. Copying sizeof head would also overwrite the first row
    // bytes, already set to the fill value, with zeros.
    std::memcpy(block.data(), &head, offsetof(GLYPHBITS, aj));
  }
  // Points into the vector, so it is valid only while this Bits lives.
  const GLYPHBITS* get() const { return reinterpret_cast<const GLYPHBITS*>(block.data()); }
};

TEST(GlyphRecords, BitmapRecordWidthNineHeightTen)
{
  const Bits bits(9, 10, -1, -8, 0xA5);
  Bytes record;
  // A null binding means there is no coder, so the rows travel as they are.
  ASSERT_EQ(txt_BuildBitmapRecord(bits.get(), nullptr, &record), 1);
  Bytes expected = B({0x00, 0x40, 0x00, 0x28,  // bitmap, length 18 + 20 = 38 -> 40
                      0xBF, 0x80, 0x00, 0x00,  // origin x -1
                      0xC1, 0x00, 0x00, 0x00,  // origin y -8
                      0x00, 0x0A, 0x00, 0x09,  // height 10, width 9
                      0x02, 0x01});            // 2 bytes a row, format 1
  expected.insert(expected.end(), 20, 0xA5);
  // Bitmap records are filled up with 0x11, outline records with 0x22; here 38 bytes need two.
  expected.insert(expected.end(), {0x11, 0x11});
  EXPECT_EQ(record, expected) << FirstDifference(record, expected);
}

// A coder stand-in answering a fixed number of bytes.
struct FakeCoder {
  DWORD size = 0;
  int finished = 0;
};
// Global because the callbacks ignore their context pointer and read the wanted size from here.
FakeCoder g_coder;
int CoderInit(void*, DWORD, DWORD, DWORD, DWORD) { return 0; }
// Reports the length without handing over data; the bytes are fetched separately through CoderGet.
int CoderCompress(void*, const BYTE*, DWORD, DWORD* size)
{
  *size = g_coder.size;
  return 0;
}
int CoderGet(void*, BYTE* data)
{
  // 0xC7 differs from the 0xFF fill of the test bitmap, so the first data byte tells which version
  // was sent.
  std::memset(data, 0xC7, g_coder.size);
  return 0;
}
int CoderFinish(void*)
{
  ++g_coder.finished;
  return 0;
}

TEST(GlyphRecords, CoderResultOnlyWhenNotLarger)
{
  CompressionBinding binding{};
  binding.compressor = &g_coder;
  binding.initBitmap = CoderInit;
  binding.compressBitmap = CoderCompress;
  binding.getBitmap = CoderGet;
  binding.finishBitmap = CoderFinish;
  struct Case {
    const char* name;
    DWORD coded;
    DWORD header;
  };
  // The raw rows take 20 bytes. Coded to 5, the record is 18 + 5 = 23, filled up to 24; coded to
  // 20, it is 38, filled up to 40. At 21 the raw rows win and the length is 40 again, so only bit
  // 0x02000000 in the header tells the last two cases apart.
  const Case cases[] = {
      {"smaller: compressed, length from the coded size", 5, 0x02400000 | 24},
      {"equal: still compressed", 20, 0x02400000 | 40},
      {"larger: sent raw", 21, 0x00400000 | 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh coder for each case also sets the finish count back to 0, which the last check
    // relies on.
    g_coder = FakeCoder{c.coded, 0};
    const Bits bits(9, 10, 0, 0, 0xFF);
    Bytes record;
    ASSERT_EQ(txt_BuildBitmapRecord(bits.get(), &binding, &record), 1);
    ASSERT_GE(record.size(), 18u);
    // The header word is stored with its high byte first, whatever the byte order of the machine.
    EXPECT_EQ((DWORD{record[0]} << 24) | (record[1] << 16) | (record[2] << 8) | record[3], c.header);
    EXPECT_EQ(record.size(), c.header & kOutlineLengthMask);
    // The bitmap header is 18 bytes long, so index 18 is the first byte of row data.
    EXPECT_EQ(record[18], (c.header & kBitmapCompressed) != 0 ? 0xC7 : 0xFF);
    EXPECT_EQ(g_coder.finished, 1);  // the coder's work is finished either way
  }
}

// The length functions answer 0 for a record that cannot be expressed. The greatest 18-bit length
// is 262143, and it applies after filling up to a multiple of 4.
TEST(GlyphRecords, LimitsOfLengthCountsAndWidth)
{
  const OutlineForm i16{false, false, false, 0};
  const OutlineForm f32{true, false, false, 0};
  const OutlineForm plugin{false, true, false, 10};
  // Plug-in mode adds two points: 0xFFFE + 2 = 0x10000 no longer fits the 16-bit count.
  EXPECT_EQ(txt_OutlineRecordLength(65000, 6, i16), 260012u);
  EXPECT_EQ(txt_OutlineRecordLength(0xFFFF, 6, i16), 0u);      // 262151 bytes: past the 18-bit length
  EXPECT_EQ(txt_OutlineRecordLength(0x10000, 6, i16), 0u);    // 16-bit point count
  EXPECT_EQ(txt_OutlineRecordLength(0xFFFE, 6, plugin), 0u);  // the extras push the count past 16 bits
  EXPECT_EQ(txt_OutlineRecordLength(32767, 6, f32), 0u);      // past the 18-bit length
  // 2040 pixels make 255 bytes, the most a single byte can state. 18 + 255 = 273 is filled up by 3
  // to 276.
  EXPECT_EQ(txt_BitmapRecordLength(2040, 1), 18u + 255 + 3);
  EXPECT_EQ(txt_BitmapRecordLength(2041, 1), 0u);   // row bytes travel in one byte
  EXPECT_EQ(txt_BitmapRecordLength(2040, 1100), 0u);  // past the 18-bit length
  GlyphOutline huge;
  huge.points.assign(0x10000, POINTFIX{0, 0});
  huge.operations.assign(2, kOpEndGlyph);
  Bytes record;
  // The builders must refuse with 0 what the length functions refuse, rather than write a cut-off
  // count.
  EXPECT_EQ(txt_BuildOutlineRecord(huge, i16, &record), 0);
  const Bits wide(2041, 2, 0, 0, 0);
  EXPECT_EQ(txt_BuildBitmapRecord(wide.get(), nullptr, &record), 0);
}

// The first argument is a 16.16 factor, and the result is a whole number of pixels in 28.4, hence
// a multiple of 16. That is why the clamped value is 0x7FFFFFF0 and not 0x7FFFFFFF. For 4096,
// which is 1/16, a width of 7 gives 0.4375 pixel and rounds to 0, while 8 gives 0.5 and rounds to
// one pixel, 16.
TEST(FontQuery, WidthScaleIn64Bits)
{
  EXPECT_EQ(font_ScaleWidth(65536, 600), 9600);            // 600 pixels in 28.4
  EXPECT_EQ(font_ScaleWidth(65536 * 64, 40000), 40960000);  // the product needs 64 bits
  EXPECT_EQ(font_ScaleWidth(0x7FFFFFFF, 0x7FFFFFFF), 0x7FFFFFF0);  // clamped
  EXPECT_EQ(font_ScaleWidth(4096, 7), 0);   // under half a pixel
  EXPECT_EQ(font_ScaleWidth(4096, 8), 16);  // half a pixel rounds up
}

// ---- Engine fonts -------------------------------------------------------------------------------------------

struct EngineFont {
  // Owned by this struct, so do not copy it: both copies would delete the same font. The tests
  // declare it before the strings made from it, so it is deleted after them.
  FONTOBJ* fo = nullptr;
  EngineFont(LONG height, LONG weight = 400)
  {
    // The name is copied as raw bytes, terminator included. A negative height asks for the
    // character height in pixels, so -100 at 600 dpi is 100 x 72 / 600 = 12 points.
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    const char16_t name[] = u"DejaVu Sans";
    std::memcpy(lf.lfFaceName, name, sizeof name);
    fo = plat_CreateFont(&lf, 600, 600, nullptr);
  }
  ~EngineFont() { plat_DeleteFont(fo); }
};

// A baseline with every switch off and an unscaled page. Each test changes only the inputs it is
// about, so a new field whose zero value is not neutral must be set here.
GlyphDecisionInputs Inputs()
{
  GlyphDecisionInputs in{};
  in.outlineMinPoints = 20;
  in.xResolution = 600;
  in.yResolution = 600;
  in.hintMinPoints = 50;
  in.hintPixelLow = 7;
  in.hintPixelHigh = 16;
  std::memcpy(in.pageTransform, kIdentityPage, sizeof kIdentityPage);
  return in;
}

TEST(GlyphDecisions, OutlinesOrBitmaps)
{
  EngineFont twelve(-100);  // 12 points at 600 dpi
  EngineFont big(-250);     // 30 points
  ASSERT_NE(twelve.fo, nullptr);
  ASSERT_NE(big.fo, nullptr);
  EXPECT_EQ(txt_FontSizePoints(twelve.fo, 600), 12);
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(GlyphDecisionInputs&);
    FONTOBJ* font;
    int outlines;
  };
  // The size limit is 20 points: 12 falls below it and 30 does not. A scaled page or
  // outlinesAlways overrides a small size, and noOutlines overrides a large one.
  const Case cases[] = {
      {"12 points with setting 346 = 20: bitmap", [](GlyphDecisionInputs&) {}, twelve.fo, 0},
      {"30 points: outline", [](GlyphDecisionInputs&) {}, big.fo, 1},
      {"scaled page (2-up): outline",
       [](GlyphDecisionInputs& in) {
         // 0.085 x 600 = 51 units instead of 72, far outside the tolerance for an unscaled page.
         in.pageTransform[0] = 0.085f;
         in.pageTransform[3] = -0.085f;
       },
       twelve.fo, 1},
      {"model asks for outlines always", [](GlyphDecisionInputs& in) { in.outlinesAlways = TRUE; }, twelve.fo, 1},
      {"setting 1335: never outlines", [](GlyphDecisionInputs& in) { in.noOutlines = TRUE; }, big.fo, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from new inputs, so one change cannot leak into the next.
    GlyphDecisionInputs in = Inputs();
    c.change(in);
    EXPECT_EQ(txt_UseOutlines(in, c.font), c.outlines);
  }
  GlyphDecisionInputs in = Inputs();
  EXPECT_EQ(txt_IsSmallGlyph(in, twelve.fo), 1);
  in.pluginMode = TRUE;
  EXPECT_EQ(txt_IsSmallGlyph(in, twelve.fo), 0);
  EXPECT_EQ(txt_IsScaledPage(kIdentityPage, 600, 600), 0);
  // The kind depends on the hint setting and the colour together: colour 0 without the setting, or
  // another colour with it, gives the plain outline kind.
  EXPECT_EQ(txt_OutlineKind(Inputs(), 0), kGlyphKindOutline);
  in = Inputs();
  in.hintSetting = TRUE;
  EXPECT_EQ(txt_OutlineKind(in, 0), kGlyphKindOutlineBlack);
  EXPECT_EQ(txt_OutlineKind(in, 0x0000FF), kGlyphKindOutline);
}

TEST(GlyphDecisions, ScaledPageComparesTheTruncatedUnit)
{
  // A pixel at 600 dpi is 72 / 600 units; the unit along x is truncated to 1/10000 and then compared with 72.
  struct Case {
    const char* name;
    double unit;  // m11 x 600
    int scaled;
  };
  // In steps of 1/10000, 72 is 720000. 72.01085 truncates to 720108 and 108 steps are accepted;
  // 72.01095 truncates to 720109 and counts as scaled. Below 72, truncation moves the value away:
  // 71.98915 becomes 719891, 109 steps off. Rounding instead of truncating, or comparing before
  // truncating, would change these results.
  const Case cases[] = {
      {"exactly 72", 72.0, 0},
      {"0.0108 above, truncated", 72.01085, 0},
      {"0.0109 above", 72.01095, 1},
      {"below: 719892 is 108 off", 71.98925, 0},
      {"below: 719891 is 109 off, though the difference is 0.01085", 71.98915, 1},
      {"half size (4-up)", 36.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The near-limit units lie in the middle of a step, 0.00005 from its edges. Storing the value
    // as FLOAT shifts the unit by only about 0.000002, so it cannot cross an edge. The y scale
    // stays at -0.12, which leaves x to decide.
    const FLOAT page[6] = {static_cast<FLOAT>(c.unit / 600), 0, 0, -0.12f, 0, 0};
    EXPECT_EQ(txt_IsScaledPage(page, 600, 600), c.scaled);
  }
}

TEST(GlyphDecisions, OutlineHintNeedsEveryCondition)
{
  EngineFont small(-80);  // 80 pixels through the font, 9.6 through the page
  ASSERT_NE(small.fo, nullptr);
  GlyphDecisionInputs in = Inputs();
  in.hintSetting = TRUE;
  // 80 pixels x 0.12 = 9.6, rounded to 10. This size, not the 80 of the font, is held against the
  // bounds 7 and 16.
  EXPECT_EQ(txt_GlyphPixelSize(small.fo, in.pageTransform), 10);
  // 50 points equals hintMinPoints, so that lower limit is inclusive. Colour 0xFFFFFFFF is
  // accepted like black.
  EXPECT_EQ(txt_UseOutlineHint(in, small.fo, 13, 0, 50), 1);
  EXPECT_EQ(txt_UseOutlineHint(in, small.fo, 13, 0xFFFFFFFF, 60), 1);
  EXPECT_EQ(txt_UseOutlineHint(in, small.fo, 13, 0, 49), 0);         // too few points
  EXPECT_EQ(txt_UseOutlineHint(in, small.fo, 12, 0, 50), 0);         // another mix
  EXPECT_EQ(txt_UseOutlineHint(in, small.fo, 13, 0x808080, 50), 0);  // not black
  in.hintPixelHigh = 10;
  // With the upper bound at 10 the size equals it and the hint is refused.
  EXPECT_EQ(txt_UseOutlineHint(in, small.fo, 13, 0, 50), 0);  // strictly below the upper bound
  in = Inputs();
  EXPECT_EQ(txt_UseOutlineHint(in, small.fo, 13, 0, 50), 0);  // setting 1307 off
}

TEST(GlyphRecords, EngineOutlineOfALetter)
{
  EngineFont font(-100);
  ASSERT_NE(font.fo, nullptr);
  HGLYPH glyph = 0;
  ASSERT_TRUE(plat_GetGlyphHandles(font.fo, u"O", 1, &glyph));
  GlyphOutline outline;
  ASSERT_EQ(txt_GetGlyphOutline(font.fo, glyph, &outline), 1);
  ASSERT_GE(outline.operations.size(), 3u);
  EXPECT_EQ(outline.operations.front(), kOpBeginFigure);
  EXPECT_EQ(outline.operations.back(), kOpEndGlyph);
  size_t points = 0, figures = 0, closes = 0;
  for (BYTE op : outline.operations) {
    // Points used by an operation: a curve takes 3, a line or a begin 1, close and end none. The
    // sum must match the point list, since a record carries no other link between operations and
    // points.
    points += op == kOpBezier ? 3 : (op == kOpLine || op == kOpBeginFigure) ? 1 : 0;
    figures += op == kOpBeginFigure;
    closes += op == kOpCloseFigure;
  }
  EXPECT_EQ(points, outline.points.size());
  EXPECT_EQ(figures, 2u);  // the two rings of an O
  EXPECT_EQ(closes, 2u);
}

// ---- Strings through the command layer ----------------------------------------------------------------------

struct EngineString {
  // Owned here and deleted with the struct, so it must not be copied either.
  STROBJ* so = nullptr;
  EngineString(FONTOBJ* font, const std::u16string& text, ULONG batch = 0)
  {
    // A batch of 0 leaves the batch size at its default; 1 makes the string hand out its glyphs
    // one at a time.
    so = plat_CreateString(font, text.c_str(), static_cast<ULONG>(text.size()), POINTL{100, 200}, nullptr, batch);
  }
  ~EngineString() { plat_DeleteString(so); }
};

// The job only borrows the context and the font. With these inputs a 12-point font is drawn with
// bitmaps, unless a test changes the inputs or there is no glyph memory.
TextGlyphJob Job(CommandContext* ctx, FONTOBJ* font)
{
  TextGlyphJob job{};
  job.ctx = ctx;
  job.font = font;
  job.mix = 13;
  job.textColour = 0;
  job.in = Inputs();
  return job;
}

// The opcode (or "glyph ...") of each dump line.
std::vector<std::string> Ops(const Lines& lines)
{
  std::vector<std::string> ops;
  for (const std::string& line : lines) {
    const size_t start = line.find_first_not_of(' ');
    // Blank lines hold no opcode and would otherwise add an empty entry.
    if (start == std::string::npos) continue;
    const size_t end = line.find(' ', start);
    // A line with nothing after its opcode has no following space, so the rest of the line is
    // taken.
    ops.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
  }
  return ops;
}

std::string Join(const std::vector<std::string>& parts)
{
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : " ") + p;
  return s;
}

TEST(TextGlyphs, StoredOnceThenDrawnByReference)
{
  EngineFont font(-100);
  ASSERT_NE(font.fo, nullptr);
  CommandFixture f;
  EngineString first(font.fo, u"aba");
  ASSERT_EQ(txt_DrawStringGlyphs(Job(f.get(), font.fo), first.so), 0);
  const Lines lines = f.Take();
  // The first a and the b are each stored with DL and a record, then drawn with DM. The second a
  // is already in glyph memory and needs DM alone.
  EXPECT_EQ(Join(Ops(lines)), "DL glyph DM DL glyph DM DM") << Join(lines);
  // The same glyph later on the page: DM only; batch by batch gives the same.
  EngineString again(font.fo, u"ba", 1);
  ASSERT_EQ(txt_DrawStringGlyphs(Job(f.get(), font.fo), again.so), 0);
  // Take returns what was written since the last call, so the DL commands of the first string do
  // not appear again.
  EXPECT_EQ(Join(Ops(f.Take())), "DM DM");
}

TEST(TextGlyphs, DrawnOnceWithoutGlyphMemory)
{
  EngineFont font(-100);
  ASSERT_NE(font.fo, nullptr);
  struct Case {
    const char* name;
    DWORD memory;
    BOOL setting1343;
    const char* record;  // what the first glyph record line holds
  };
  // At 12 points a bitmap would be the choice, yet without glyph memory the record is an outline.
  // A 64-byte memory does exist, so a bitmap is built first; it then finds no room and is sent
  // with DE in the form it already has.
  const Case cases[] = {
      {"setting 1343: plug-in records, f32 with the extras", 0, TRUE, "coordinates=f32"},
      {"no glyph memory in the model", 0, FALSE, "coordinates=i16"},
      {"a memory too small for the record: drawn as the bitmap it was built as", 64, FALSE, "bitmap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandFixture f(rendertest::kPdl200, c.memory, c.setting1343);
    EngineString s(font.fo, u"aa");
    TextGlyphJob job = Job(f.get(), font.fo);
    // The setting goes in twice, to the fixture for the context and to the job for the record
    // form; the two must agree.
    job.in.pluginMode = c.setting1343;
    ASSERT_EQ(txt_DrawStringGlyphs(job, s.so), 0);
    const Lines lines = f.Take();
    // Nothing is kept between glyphs, so the second a sends its whole record again.
    EXPECT_EQ(Join(Ops(lines)), "DE glyph DE glyph") << Join(lines);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[1].find(c.record), std::string::npos) << lines[1];
  }
}

TEST(TextGlyphs, KeysTellFontsAndGlyphsApart)
{
  EngineFont one(-100);
  EngineFont two(-100);
  ASSERT_NE(one.fo, nullptr);
  ASSERT_NE(two.fo, nullptr);
  // Both fonts are created from the same description. iUniq is what differs, so the same letter
  // must be stored once for each font.
  ASSERT_NE(one.fo->iUniq, two.fo->iUniq);
  CommandFixture f;
  EngineString a(one.fo, u"a");
  EngineString b(two.fo, u"a");
  ASSERT_EQ(txt_DrawStringGlyphs(Job(f.get(), one.fo), a.so), 0);
  ASSERT_EQ(txt_DrawStringGlyphs(Job(f.get(), two.fo), b.so), 0);
  EXPECT_EQ(Join(Ops(f.Take())), "DL glyph DM DL glyph DM");
  // Glyph handles whose low 16 bits agree are still two glyphs.
  EXPECT_EQ(pdl_PlaceGlyph(f.get(), 0x10041, 7, kGlyphKindBitmap, 64, 1) >= 0, true);
  // 0x10041 and 0x00041 share the low word 0x0041. A key made by simply cutting the handle to 16
  // bits would find the wrong glyph here.
  EXPECT_EQ(pdl_FindCachedGlyph(f.get(), 0x00041, 7, kGlyphKindBitmap), -1);
}

TEST(TextGlyphs, WriteFailureFailsTheString)
{
  EngineFont font(-100);
  ASSERT_NE(font.fo, nullptr);
  for (size_t limit : {0, 3, 10}) {
    SCOPED_TRACE(limit);
    // A new fixture for each limit starts with empty glyph memory, so the letter must really be
    // written and the failure has to come back as -1.
    CommandFixture f;
    f.sink.limit = limit;
    EngineString s(font.fo, u"a");
    EXPECT_EQ(txt_DrawStringGlyphs(Job(f.get(), font.fo), s.so), -1);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

// ---- Entry bodies on a PDEV without device faces ------------------------------------------------------------

// A zeroed PDEV block with its tags: valid, with no device font.
struct TaggedPdev {
  // 64-bit elements give the block the alignment a structure with pointers needs; the extra
  // element covers a size that is not a multiple of 8.
  std::vector<std::uint64_t> block = std::vector<std::uint64_t>(kPdevBlockSize / 8 + 1, 0);
  TaggedPdev()
  {
    std::memcpy(block.data(), &kPdevTag, sizeof kPdevTag);
    // The same tag stands in the first and the last bytes of the block. An untagged block of equal
    // size is refused as a foreign device below.
    std::memcpy(reinterpret_cast<BYTE*>(block.data()) + kPdevBlockSize - sizeof kPdevTag, &kPdevTag, sizeof kPdevTag);
  }
  // The handle points into the vector, so this object must outlive every use of it.
  DHPDEV get() { return reinterpret_cast<DHPDEV>(block.data()); }
};

TEST(FontQuery, NoDeviceFaceIsOffered)
{
  TaggedPdev pdev;
  EngineFont font(-100);
  ASSERT_NE(font.fo, nullptr);
  for (ULONG face : {0u, 1u}) {
    SCOPED_TRACE(face);
    // Starts at 99 so that the check for 0 shows the call cleared it even though it failed.
    ULONG_PTR id = 99;
    // Cleared before each call, so an error left by an earlier one cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(font_QueryFont(pdev.get(), 0, face, &id), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(id, 0u);
    SetLastError(0);
    EXPECT_EQ(font_QueryFontTree(pdev.get(), 0, face, QFT_GLYPHSET, &id), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  GLYPHDATA data{};
  SetLastError(0);
  EXPECT_EQ(font_QueryFontData(pdev.get(), nullptr, QFD_GLYPHANDBITMAP, 0, &data, nullptr, 0), FD_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(font_QueryFontData(nullptr, font.fo, QFD_MAXEXTENTS, 0, nullptr, nullptr, 0), FD_ERROR);
  // Device and font are both present here, so it is the unknown mode 99 that must be refused.
  EXPECT_EQ(font_QueryFontData(pdev.get(), font.fo, 99, 0, &data, nullptr, 0), FD_ERROR);
  HGLYPH glyph = 65;
  LONG width = 0;
  // An engine font is not a font of this device, so its widths are refused just as for a null
  // font.
  EXPECT_FALSE(font_QueryAdvanceWidths(pdev.get(), font.fo, 0, &glyph, &width, 1));
  EXPECT_FALSE(font_QueryAdvanceWidths(pdev.get(), nullptr, 0, &glyph, &width, 1));
  EXPECT_EQ(txt_GetGlyphMode(pdev.get(), font.fo), FO_GLYPHBITS);
}

TEST(TextOut, RefusesMissingObjectsAndForeignDevices)
{
  TaggedPdev pdev;
  EngineFont font(-100);
  ASSERT_NE(font.fo, nullptr);
  EngineString s(font.fo, u"a");
  BRUSHOBJ* brush = plat_CreateSolidBrush(0);
  SURFOBJ surface{};
  surface.dhpdev = pdev.get();
  SURFOBJ foreign{};
  // As large as a real block but zeroed, so the tag check reads memory that exists and fails on
  // the contents alone.
  std::vector<std::uint64_t> other(kPdevBlockSize / 8 + 1, 0);
  foreign.dhpdev = reinterpret_cast<DHPDEV>(other.data());
  struct Case {
    const char* name;
    SURFOBJ* surface;
    STROBJ* str;
    FONTOBJ* font;
    BRUSHOBJ* brush;
  };
  // Each row takes away or replaces one argument of an otherwise complete call, so a refusal can
  // be traced to that argument.
  const Case cases[] = {
      {"no surface", nullptr, s.so, font.fo, brush},
      {"no string", &surface, nullptr, font.fo, brush},
      {"no font", &surface, s.so, nullptr, brush},
      {"no brush", &surface, s.so, font.fo, nullptr},
      {"not a PDEV", &foreign, s.so, font.fo, brush},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_FALSE(txt_TextOut(c.surface, c.str, c.font, nullptr, nullptr, nullptr, c.brush, nullptr, nullptr, 13));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // A PDEV marked failed draws nothing.
  reinterpret_cast<RenderPdev*>(pdev.get())->flags = PDEV_FAILED;
  // The objects are the ones the cases above passed when not under test, so the failed flag is
  // what makes this call refuse.
  EXPECT_FALSE(txt_TextOut(&surface, s.so, font.fo, nullptr, nullptr, nullptr, brush, nullptr, nullptr, 13));
  // The brush has no owner struct, so it is deleted by hand, after the last call that uses it.
  plat_DeleteBrush(brush);
}
