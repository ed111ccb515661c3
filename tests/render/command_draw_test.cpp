// The uncached commands, read back through the job dump: the current point that decides between B0 and BP,
// the integer or real form of clips, shapes and glyphs, glyph offsets in 64-byte units, raw data, job and form
// operators, and the glyph memory the context owns.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/render/command_test_support.h"

namespace { namespace MIREL_UNITY_ID {

using rendertest::B;
using rendertest::CommandFixture;
using rendertest::Lines;

using Command = std::function<int(CommandContext*)>;

// Coordinates here count sixteenths of a pixel, so Fix(1) is 16 and Fix(1) + 8 is one and a half
// pixels. A value that is not a multiple of 16 has no whole-pixel form.
constexpr LONG Fix(LONG pixels) { return pixels * 16; }

// One scenario: the commands run on a fresh context and the dump lines they must leave. Results of
// several calls are joined with |, so the total is 0 only if every call returned 0.
struct SequenceCase {
  const char* name;
  Command commands;
  Lines expected;
};

// A fresh fixture per case keeps the current point and cached state of one case out of the next. A
// failed ASSERT returns from this helper, so the remaining cases of the table are then not run.
void RunSequences(const SequenceCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].name);
    CommandFixture f;
    ASSERT_NE(f.get(), nullptr);
    ASSERT_EQ(cases[i].commands(f.get()), 0);
    EXPECT_EQ(f.Take(), cases[i].expected);
  }
}

// B0 sends each point as the difference from the one before it, so it needs a known whole-pixel
// starting point and differences that fit 16 bits. Otherwise the points go out absolute, as BP or,
// with a fraction, as Bp.
TEST(CommandDraw, RelativeLinesOnlyFromAKnownCurrentPoint) {
  // The arrays are static so that lambdas without a capture can name them. The point is given
  // twice to show that a delta counts from the previous point, not from the start: from (100,100)
  // the deltas are (64,-10) and then (0,0).
  static const LONG kNear[] = {Fix(164), Fix(90), Fix(164), Fix(90)};
  static const LONG kHalf[] = {Fix(1) + 8, Fix(2)};
  // From x=-20000 this is a step of 40000, beyond the signed 16-bit maximum of 32767, although
  // both ends fit on their own. That is why the absolute integer form is expected and not the real
  // one.
  static const LONG kFar[] = {Fix(20000), Fix(0)};
  // Only the last of the three points becomes the current point: 164-110=54 and 90-100=-10 are the
  // deltas of the line that follows.
  static const LONG kCurve[] = {Fix(1), Fix(2), Fix(3), Fix(4), Fix(110), Fix(100)};
  // A quarter pixel in the end point alone, 84/16=5.25, turns the whole curve into the real form.
  static const LONG kRealCurve[] = {Fix(1), Fix(2), Fix(3), Fix(4), Fix(5) + 4, Fix(6)};
  const SequenceCase cases[] = {
      {"no current point yet",
       [](CommandContext* c) { return pdl_BeginPath(c) | pdl_LineTo(c, 2, kNear); },
       {"BA", "BP count=2 points=(164,90) (164,90)"}},
      {"after a whole move",
       [](CommandContext* c) { return pdl_MoveTo(c, Fix(100), Fix(100)) | pdl_LineTo(c, 2, kNear); },
       {"BB x=100 y=100", "B0 count=2 deltas=(64,-10) (0,0)"}},
      {"after a real move",
       [](CommandContext* c) { return pdl_MoveTo(c, Fix(16) + 8, Fix(3)) | pdl_LineTo(c, 2, kNear); },
       {"Bb x=16.5 y=3", "BP count=2 points=(164,90) (164,90)"}},
      {"lines continue from the last point",
       [](CommandContext* c) { return pdl_LineTo(c, 2, kNear) | pdl_LineTo(c, 2, kNear); },
       {"BP count=2 points=(164,90) (164,90)", "B0 count=2 deltas=(0,0) (0,0)"}},
      {"a real point forgets it",
       [](CommandContext* c) {
         // The half-pixel point is not kept rounded as a starting point, so the whole-pixel line
         // after it goes out absolute again.
         return pdl_MoveTo(c, 0, 0) | pdl_LineTo(c, 1, kHalf) | pdl_LineTo(c, 2, kNear);
       },
       {"BB x=0 y=0", "Bp count=1 points=(1.5,2)", "BP count=2 points=(164,90) (164,90)"}},
      {"a step past 16 bits",
       [](CommandContext* c) { return pdl_MoveTo(c, Fix(-20000), 0) | pdl_LineTo(c, 1, kFar); },
       {"BB x=-20000 y=0", "BP count=1 points=(20000,0)"}},
      {"close and paint forget it",
       [](CommandContext* c) {
         return pdl_MoveTo(c, 0, 0) | pdl_CloseFigure(c) | pdl_LineTo(c, 2, kNear) | pdl_PaintPath(c) |
                pdl_LineTo(c, 2, kNear);
       },
       {"BB x=0 y=0", "BC", "BP count=2 points=(164,90) (164,90)", "BD", "BP count=2 points=(164,90) (164,90)"}},
      {"a whole curve sets it",
       [](CommandContext* c) { return pdl_BezierTo(c, 1, kCurve) | pdl_LineTo(c, 2, kNear); },
       {"BU segments=1 points=(1,2) (3,4) (110,100)", "B0 count=2 deltas=(54,-10) (0,0)"}},
      {"a real curve forgets it",
       [](CommandContext* c) {
         return pdl_MoveTo(c, 0, 0) | pdl_BezierTo(c, 1, kRealCurve) | pdl_LineTo(c, 2, kNear);
       },
       {"BB x=0 y=0", "Bu segments=1 points=(1,2) (3,4) (5.25,6)", "BP count=2 points=(164,90) (164,90)"}},
  };
  RunSequences(cases, std::size(cases));
}

// Clips, rectangles, glyph runs and cached glyphs take the integer operator while their values are
// whole and within 16 bits, and the lower-case real one as soon as one value is not: 32767 gives
// AB, 32768 gives Ab. An advance of 6.00001 still counts as whole.
TEST(CommandDraw, IntegerOrRealForms) {
  // The dump's count is in bytes, two per code, so two glyphs show count=4. With one advance per
  // glyph a run of three carries n=2, as nothing follows the last glyph.
  const WORD codes[3] = {0x41, 0x42, 0x43};
  const SequenceCase cases[] = {
      {"clip in range", [](CommandContext* c) { return pdl_SetClipRect(c, 0, 0, 32767, 100); },
       {"AB left=0 top=0 right=32767 bottom=100"}},
      {"clip past 16 bits", [](CommandContext* c) { return pdl_SetClipRect(c, 0, 0, 32768, 100); },
       {"Ab left=0 top=0 right=32768 bottom=100"}},
      {"clip to path and back", [](CommandContext* c) { return pdl_ClipToPath(c) | pdl_ResetClip(c); }, {"AC", "AR"}},
      {"rectangle", [](CommandContext* c) { return pdl_DrawRect(c, 10, 20, 30, 40); }, {"CG x0=10 y0=20 x1=30 y1=40"}},
      {"rectangle past 16 bits", [](CommandContext* c) { return pdl_DrawRect(c, -32769, 0, 1, 1); },
       {"Cg x0=-32769 y0=0 x1=1 y1=1"}},
      {"28.4 rectangle", [](CommandContext* c) { return pdl_DrawRectFixed(c, Fix(1), Fix(2), Fix(3), Fix(4)); },
       {"CG x0=1 y0=2 x1=3 y1=4"}},
      {"28.4 rectangle with a fraction",
       [](CommandContext* c) { return pdl_DrawRectFixed(c, Fix(1), Fix(2), Fix(3) + 8, Fix(4)); },
       {"Cg x0=1 y0=2 x1=3.5 y1=4"}},
      {"ellipse", [](CommandContext* c) { return pdl_DrawEllipse(c, 10, 20, 5, 5, 0, 360); },
       {"Cc cx=10 cy=20 rx=5 ry=5 start=0 end=360"}},
      {"orientation 3", [](CommandContext* c) { return pdl_SetPageOrientation(c, 3); },
       {"AA m11=0 m12=1 m21=1 m22=0 dx=0 dy=0"}},
      {"one advance", [&](CommandContext* c) { const FLOAT a = 12; return pdl_DrawGlyphRun(c, 10, 20, 2, 0, codes, &a); },
       {"DC x=10 y=20 kind=1 advance=12 count=4 codes=0041,0042"}},
      {"no advance", [&](CommandContext* c) { return pdl_DrawGlyphRun(c, 10, 20, 1, 0, codes, nullptr); },
       {"DC x=10 y=20 kind=1 advance=0 count=2 codes=0041"}},
      {"advance with a fraction",
       [&](CommandContext* c) { const FLOAT a = 12.5f; return pdl_DrawGlyphRun(c, 10, 20, 2, 0, codes, &a); },
       {"Dc x=10 y=20 kind=1 advance=12.5 count=4 codes=0041,0042"}},
      {"advances per glyph",
       [&](CommandContext* c) { const FLOAT a[2] = {5, 6.00001f}; return pdl_DrawGlyphRun(c, 1, 2, 3, 1, codes, a); },
       {"DD x=1 y=2 kind=2 n=2 advances=5,6 count=6 codes=0041,0042,0043"}},
      {"one real advance makes the run real",
       [&](CommandContext* c) { const FLOAT a[2] = {5, 6.5f}; return pdl_DrawGlyphRun(c, 1, 2, 3, 1, codes, a); },
       {"Dd x=1 y=2 kind=2 n=2 advances=5,6.5 count=6 codes=0041,0042,0043"}},
      {"cached glyph, whole position", [](CommandContext* c) { return pdl_DrawCachedGlyph(c, 1, 2, 4160); },
       {"DM x=1 y=2 units=65"}},
      {"cached glyph, real position", [](CommandContext* c) { return pdl_DrawCachedGlyph(c, 1.5f, 2, 64); },
       {"Dm x=1.5 y=2 units=1"}},
      {"job and page",
       [](CommandContext* c) {
         // The paper argument is a character code, 'Q' being 81, and the width of 2100.04 goes out
         // as 2100.
         return pdl_BeginJob(c, 2, 1, 0) | pdl_BeginPage(c, 2, 1, 'Q', 2100.04f, 2970) | pdl_EmitFI(c, 3) |
                pdl_OutputPage(c) | pdl_EndPage(c) | pdl_InsertBlankPage(c) | pdl_EmitFE(c, 17) | pdl_EndJob(c);
       },
       {"EA value=0x90", "Ec colour=2 tray=1 paper=81 width=2100 height=2970", "FI value=3", "FB", "ED", "FC",
        "FE value=17", "EB"}},
      {"forms",
       [](CommandContext* c) {
         // The number passed with a form name limits it: 2 with OVERLAY sends only OV.
         return pdl_BeginFormRegistration(c, 5, u"FORM1") | pdl_EndFormRegistration(c) |
                pdl_SelectOverlayForm(c, 2, u"OVERLAY") | pdl_DrawForm(c, 0, u"F");
       },
       {"EE count=5 name=\"FORM1\"", "EF", "EH select=1 count=2 name=\"OV\"",
        "Eg count=1 name=\"F\" matrix=[1 0 0 1 0 0] placement=0"}},
      {"comment up to its terminator", [](CommandContext* c) { return pdl_WriteComment(c, 0, "page 1"); },
       {"EP count=6 text=\"page 1\""}},
  };
  RunSequences(cases, std::size(cases));
}

TEST(CommandDraw, LongCommentIsCutAt255Bytes) {
  CommandFixture f;
  const std::string text(300, 'x');
  ASSERT_EQ(pdl_WriteComment(f.get(), 0, text.c_str()), 0);
  // Two operator letters and one count byte come before the text. The count byte holds at most
  // 255, which sets the cut for the 300 characters.
  ASSERT_EQ(f.sink.bytes.size(), 3u + 255u);
  EXPECT_EQ(f.sink.bytes[2], 0xFF);
}

// Glyph offsets in 64-byte units reach 0xFFFF units; one more cannot be expressed and nothing is written.
TEST(CommandDraw, GlyphOffsetsBy64ByteMode) {
  struct Case {
    const char* name;
    DWORD version;
    DWORD offset;
    int rc;
    rendertest::Bytes download;
  };
  // The unit form is DL with a big-endian 16-bit number: 0x3FFFC0/64 is 0xFFFF, 4160/64 is 65 or
  // 0x41, and 0x400000/64 would need a 17th bit. The older version sends DH with the byte offset
  // in four bytes, so there 0x400000 goes through.
  const Case cases[] = {
      {"last unit", rendertest::kPdl200, 0x3FFFC0, 0, B({0x44, 0x4C, 0xFF, 0xFF})},
      {"past the last unit", rendertest::kPdl200, 0x400000, -1, {}},
      {"4160 in units", rendertest::kPdl200, 4160, 0, B({0x44, 0x4C, 0x00, 0x41})},
      {"byte offsets before 1.8.1", 0x01010800, 0x400000, 0, B({0x44, 0x48, 0x00, 0x40, 0x00, 0x00})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandFixture f(c.version);
    EXPECT_EQ(pdl_BeginGlyphDownload(f.get(), c.offset), c.rc);
    EXPECT_EQ(f.sink.bytes, c.download);
    // Cleared so that the last check sees only what drawing the glyph wrote.
    f.sink.bytes.clear();
    EXPECT_EQ(pdl_DrawCachedGlyph(f.get(), 1, 2, c.offset), c.rc);
    EXPECT_EQ(f.sink.bytes.empty(), c.rc != 0);
  }
}

// Raw text takes a 32-bit length: a header text past 64 KB goes out whole.
TEST(CommandDraw, RawTextAndDataPast16Bits) {
  CommandFixture f;
  const std::vector<BYTE> text(70000, 'A');
  ASSERT_EQ(pdl_WriteRawText(f.get(), static_cast<DWORD>(text.size()), text.data()), 0);
  ASSERT_EQ(pdl_WriteRawData(f.get(), text.data(), 5), 0);
  // The sum is exactly 70000 + 5, so neither call adds an operator or a length of its own.
  EXPECT_EQ(f.sink.bytes.size(), 70005u);
}

// Each command must return -1; the added 1 turns that into the 0 RunSequences asks for, while a
// call that wrongly succeeded would give 1. The empty list demands that nothing was written.
TEST(CommandDraw, BadArgumentsFailWithoutWriting) {
  const SequenceCase cases[] = {
      {"orientation 0", [](CommandContext* c) { return pdl_SetPageOrientation(c, 0) + 1; }, {}},
      {"orientation 5", [](CommandContext* c) { return pdl_SetPageOrientation(c, 5) + 1; }, {}},
      {"too many points", [](CommandContext* c) {
         // The array holds a single point, so the count has to be refused before the points are
         // read.
         static const LONG p[2] = {0, 0};
         return pdl_LineTo(c, 0x10000, p) + 1;
       }, {}},
      {"glyph run too long", [](CommandContext* c) {
         // At two bytes per code, 0x8000 glyphs make 65536 bytes, one more than a 16-bit count can
         // hold.
         static const WORD codes[1] = {1};
         return pdl_DrawGlyphRun(c, 0, 0, 0x8000, 0, codes, nullptr) + 1;
       }, {}},
      {"per-glyph advances missing", [](CommandContext* c) {
         static const WORD codes[2] = {1, 2};
         return pdl_DrawGlyphRun(c, 0, 0, 2, 1, codes, nullptr) + 1;
       }, {}},
  };
  RunSequences(cases, std::size(cases));
}

// The glyph memory the context owns: its size, the switch that leaves it out, and its rebuild at a page
// boundary only with the page-reset switch on.
TEST(CommandDraw, GlyphMemoryOfTheContext) {
  struct SizeCase {
    DWORD header;
    BOOL s336, s1343;
    DWORD expected;
  };
  // Sizes round down to whole 64-byte units, 1000 to 15*64=960, and stop at 0x400000. Either flag
  // alone brings the size to 0.
  const SizeCase sizes[] = {
      {1000, FALSE, FALSE, 960}, {0x800000, FALSE, FALSE, 0x400000}, {4096, TRUE, FALSE, 0}, {4096, FALSE, TRUE, 0},
  };
  for (const SizeCase& s : sizes) EXPECT_EQ(pdl_GlyphMemorySize(s.header, s.s336, s.s1343), s.expected);

  CommandFixture none(rendertest::kPdl200, 4096, TRUE);
  EXPECT_EQ(pdl_HasGlyphMemory(none.get()), 0);
  EXPECT_EQ(pdl_PlaceGlyph(none.get(), 1, 1, 17, 10, 0), -1);

  // Asked directly for more than 64-byte units can address, the memory is held at 0x400000.
  CommandFixture big(rendertest::kPdl200, 0x1000000);
  // Placement starts at the top of the memory: 0x400000 less one 64-byte unit is 0x3FFFC0, the
  // highest offset that 16 bits of units can express.
  EXPECT_EQ(pdl_PlaceGlyph(big.get(), 1, 1, 17, 64, 1), 0x3FFFC0);

  for (DWORD reset : {1u, 0u}) {
    SCOPED_TRACE(reset);
    CommandFixture f;
    pdl_SetPageResetMode(f.get(), 1, reset);
    ASSERT_EQ(pdl_HasGlyphMemory(f.get()), 1);
    // 100 bytes take two units, 128 bytes, and 3968 is 128 below 4096. Placing the same glyph
    // again returns the same offset instead of taking more room.
    EXPECT_EQ(pdl_PlaceGlyph(f.get(), 5, 3, 33, 100, 0), 3968);
    EXPECT_EQ(pdl_PlaceGlyph(f.get(), 5, 3, 33, 100, 1), 3968);
    EXPECT_EQ(pdl_FindCachedGlyph(f.get(), 5, 3, 33), 3968);
    ASSERT_EQ(pdl_EndPageState(f.get()), 0);
    // With the switch on, the glyph is forgotten at the boundary and the lookup gives -1; with it
    // off, the old offset stays valid.
    EXPECT_EQ(pdl_FindCachedGlyph(f.get(), 5, 3, 33), reset != 0 ? -1 : 3968);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
