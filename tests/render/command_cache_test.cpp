// The graphics-state cache of the command layer, read back through the job dump: each state operator goes out
// once while its value is unchanged, again when the cache is off, after the resets at page boundaries and after
// the commands that make the printer's state stale.
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/render/command_test_support.h"

namespace { namespace MIREL_UNITY_ID {

using rendertest::CommandFixture;
using rendertest::Lines;

using Command = std::function<int(CommandContext*)>;

const FLOAT kShift[6] = {1, 0, 0, 1, 10, 20};
const BYTE kRed[3] = {0xFF, 0, 0};
const BYTE kPattern[6] = {1, 2, 3, 4, 5, 6};

struct StateCase {
  const char* name;
  Command command;
  const char* line;  // the dump line of the one operator it writes
  bool drawingState;  // written again after every page boundary
};

const StateCase kStateCases[] = {
    {"transform", [](CommandContext* c) { return pdl_SetTransform(c, kShift); }, "Aa matrix=[1 0 0 1 10 20]", true},
    {"whole width", [](CommandContext* c) { return pdl_SetLineWidth(c, 2); }, "AD width=2", true},
    {"real width", [](CommandContext* c) { return pdl_SetLineWidth(c, 2.5f); }, "Ad width=2.5", true},
    {"cap", [](CommandContext* c) { return pdl_SetLineCap(c, 2); }, "AE cap=2", true},
    {"join", [](CommandContext* c) { return pdl_SetLineJoin(c, 3); }, "AF join=3", true},
    {"miter in a byte", [](CommandContext* c) { return pdl_SetMiterLimit(c, 10); }, "AG limit=10", true},
    {"miter as a float", [](CommandContext* c) { return pdl_SetMiterLimit(c, 200); }, "Ag limit=200", true},
    {"solid dash", [](CommandContext* c) { return pdl_SetLineDash(c, 1, 0, 0, nullptr); }, "AH kind=1", true},
    {"page option", [](CommandContext* c) { return pdl_EmitAI(c, 1); }, "AI value=1", true},
    {"fill rule", [](CommandContext* c) { return pdl_SetFillRule(c, 2); }, "AJ rule=2", true},
    {"paint mode", [](CommandContext* c) { return pdl_SetPaintMode(c, 3); }, "AK mode=3", true},
    {"raster operation", [](CommandContext* c) { return pdl_SetRasterOp(c, 2, 204); }, "AL kind=2 code=204", true},
    {"colour", [](CommandContext* c) { return pdl_SetColour(c, 2, 4, kRed); }, "AM target=2 kind=4 colour=FF0000",
     true},
    {"colour pattern", [](CommandContext* c) { return pdl_SetColourPattern(c, 1, 2, 2, 4, 8, 2, 1, 1, 6, kPattern); },
     "AP x=1 y=2 target=2 kind=4 bits=8 width=2 height=1 format=1 count=6 pixels=6B", true},
    {"pattern background", [](CommandContext* c) { return pdl_SetPatternBackground(c, 2, 4, 1, kRed); },
     "AQ target=2 mode=1 kind=4 colour=FF0000", true},
    {"FF", [](CommandContext* c) { return pdl_EmitFF(c, 1, 1); }, "FF flags=5", true},
    {"FA", [](CommandContext* c) { return pdl_EmitFA(c, 1, 600); }, "FA kind=1 value=600", false},
    {"FH", [](CommandContext* c) { return pdl_EmitFH(c, 1, 2); }, "FH a=1 b=2", false},
    {"font", [](CommandContext* c) { return pdl_SelectFont(c, 7); }, "DA font=7", false},
    {"font matrix", [](CommandContext* c) { return pdl_SetFontMatrix(c, kShift); }, "Db matrix=[1 0 0 1 10 20]",
     false},
};

TEST(CommandCache, EachStateOperatorOnceWhileUnchangedAndEveryTimeWithTheCacheOff) {
  for (const StateCase& c : kStateCases) {
    SCOPED_TRACE(c.name);
    CommandFixture on;
    ASSERT_NE(on.get(), nullptr);
    ASSERT_EQ(c.command(on.get()), 0);
    ASSERT_EQ(c.command(on.get()), 0);
    EXPECT_EQ(on.Take(), Lines({c.line}));

    CommandFixture off;
    EXPECT_EQ(pdl_EnableStateCache(off.get(), 0), 1u);
    ASSERT_EQ(c.command(off.get()), 0);
    ASSERT_EQ(c.command(off.get()), 0);
    EXPECT_EQ(off.Take(), Lines({c.line, c.line}));
    // Back on, the cache compares against what was written while it was off.
    EXPECT_EQ(pdl_EnableStateCache(off.get(), 1), 0u);
    ASSERT_EQ(c.command(off.get()), 0);
    EXPECT_EQ(off.Take(), Lines{});
  }
}

// A page boundary forgets the drawing state always and the font state only with the page-reset switch on.
TEST(CommandCache, PageBoundaryForgetsDrawingStateAndWithResetTheFontState) {
  for (DWORD pageReset : {1u, 0u}) {
    for (const StateCase& c : kStateCases) {
      SCOPED_TRACE(std::string(c.name) + (pageReset ? " with page reset" : " without page reset"));
      CommandFixture f;
      pdl_SetPageResetMode(f.get(), 0, pageReset);
      ASSERT_EQ(c.command(f.get()), 0);
      ASSERT_EQ(pdl_EndPageState(f.get()), 0);
      ASSERT_EQ(c.command(f.get()), 0);
      const bool fontState = std::string(c.line).rfind("D", 0) == 0 || std::string(c.line).rfind("FA", 0) == 0 ||
                             std::string(c.line).rfind("FH", 0) == 0;
      const bool again = c.drawingState || (fontState && pageReset != 0);
      EXPECT_EQ(f.Take(), again ? Lines({c.line, c.line}) : Lines({c.line}));
    }
  }
}

// The reset values are ones no request equals: a zero width and a zero miter limit go out after a boundary, and
// the fill rule and paint mode (never sent as 0) stay suppressed at 0.
TEST(CommandCache, ValuesAfterAPageBoundary) {
  CommandFixture f;
  ASSERT_EQ(pdl_EndPageState(f.get()), 0);
  ASSERT_EQ(pdl_SetLineWidth(f.get(), 0), 0);
  ASSERT_EQ(pdl_SetMiterLimit(f.get(), 0), 0);
  ASSERT_EQ(pdl_SetFillRule(f.get(), 0), 0);
  ASSERT_EQ(pdl_SetPaintMode(f.get(), 0), 0);
  ASSERT_EQ(pdl_SetLineCap(f.get(), 0), 0);
  EXPECT_EQ(f.Take(), Lines({"AD width=0", "AG limit=0", "AE cap=0"}));
  // A NaN never equals what was sent.
  const FLOAT nan = std::numeric_limits<FLOAT>::quiet_NaN();
  ASSERT_EQ(pdl_SetLineWidth(f.get(), nan), 0);
  ASSERT_EQ(pdl_SetLineWidth(f.get(), nan), 0);
  EXPECT_EQ(f.Take().size(), 2u);
}

TEST(CommandCache, ColourAgainAfterStateThatReplacesIt) {
  const BYTE grey[1] = {0x80};
  const BYTE greyRgb[3] = {0x80, 0x80, 0x80};
  const BYTE full[1] = {0xFF};
  const BYTE bits[1] = {0xAA};
  struct Case {
    const char* name;
    Command between;
    Lines expected;
  };
  const Case cases[] = {
      {"nothing", [](CommandContext*) { return 0; }, {"AM target=2 kind=3 colour=80"}},
      {"same raster operation", [](CommandContext* c) { return pdl_SetRasterOp(c, 0, 0); },
       {"AM target=2 kind=3 colour=80"}},
      {"new raster operation", [](CommandContext* c) { return pdl_SetRasterOp(c, 1, 13); },
       {"AM target=2 kind=3 colour=80", "AL kind=1 code=13", "AM target=2 kind=3 colour=80"}},
      {"same colour as RGB", [&](CommandContext* c) { return pdl_SetColour(c, 2, 4, greyRgb); },
       {"AM target=2 kind=3 colour=80", "AM target=2 kind=4 colour=808080", "AM target=2 kind=3 colour=80"}},
      {"other target", [&](CommandContext* c) { return pdl_SetColour(c, 1, 3, grey); },
       {"AM target=2 kind=3 colour=80", "AM target=1 kind=3 colour=80", "AM target=2 kind=3 colour=80"}},
      {"hatch", [&](CommandContext* c) { return pdl_SetHatchPattern(c, 0, 0, 2, 3, 6, grey); },
       {"AM target=2 kind=3 colour=80", "AN x=0 y=0 target=2 kind=3 colour=80 hatch=6",
        "AM target=2 kind=3 colour=80"}},
      {"mono pattern off the i16 range", [&](CommandContext* c) { return pdl_SetMonoPattern(c, 40000, 0, 2, 3, full, 8, 1, bits); },
       {"AM target=2 kind=3 colour=80", "Ao x=40000 y=0 target=2 kind=3 colour=1 format=1 width=8 height=1 bits=1B",
        "AM target=2 kind=3 colour=80"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandFixture f;
    ASSERT_EQ(pdl_SetColour(f.get(), 2, 3, grey), 0);
    ASSERT_EQ(c.between(f.get()), 0);
    ASSERT_EQ(pdl_SetColour(f.get(), 2, 3, grey), 0);
    EXPECT_EQ(f.Take(), c.expected);
  }
}

// The cache keeps its own copy of a colour pattern: a caller that changes its buffer in place gets a new AP, and
// a solid colour or a hatch in between drops the copy.
TEST(CommandCache, ColourPatternIsComparedAgainstItsOwnCopy) {
  const BYTE red[3] = {0xFF, 0, 0};
  struct Case {
    const char* name;
    std::function<int(CommandContext*, BYTE*)> between;
    size_t patterns;
  };
  const Case cases[] = {
      {"unchanged in another buffer", [](CommandContext*, BYTE*) { return 0; }, 1},
      {"changed in place", [](CommandContext*, BYTE* b) { b[5] ^= 1; return 0; }, 2},
      {"solid colour between", [&](CommandContext* c, BYTE*) { return pdl_SetColour(c, 2, 4, red); }, 2},
      {"hatch between", [&](CommandContext* c, BYTE*) { return pdl_SetHatchPattern(c, 0, 0, 2, 4, 2, red); }, 2},
      {"page boundary", [](CommandContext* c, BYTE*) { return pdl_EndPageState(c); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandFixture f;
    BYTE pixels[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(pdl_SetColourPattern(f.get(), 0, 0, 2, 4, 8, 2, 1, 1, 6, pixels), 0);
    ASSERT_EQ(c.between(f.get(), pixels), 0);
    const std::vector<BYTE> again(pixels, pixels + 6);
    ASSERT_EQ(pdl_SetColourPattern(f.get(), 0, 0, 2, 4, 8, 2, 1, 1, 6, again.data()), 0);
    size_t count = 0;
    for (const std::string& line : f.Take()) count += line.rfind("AP ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(count, c.patterns);
  }
}

TEST(CommandCache, DashArraysAreNeverSuppressedAndLongOnesDrawSolid) {
  CommandFixture f;
  const FLOAT dash[2] = {30, 10};
  ASSERT_EQ(pdl_SetLineDash(f.get(), 6, 0, 2, dash), 0);
  ASSERT_EQ(pdl_SetLineDash(f.get(), 6, 0, 2, dash), 0);
  ASSERT_EQ(pdl_SetLineDash(f.get(), 1, 0, 0, nullptr), 0);
  ASSERT_EQ(pdl_SetLineDash(f.get(), 1, 0, 0, nullptr), 0);
  const LONG ints[2] = {3, 1};
  ASSERT_EQ(pdl_SetLineDashInt(f.get(), 6, 1, 2, ints), 0);
  const FLOAT half[1] = {2.5f};
  ASSERT_EQ(pdl_SetLineDash(f.get(), 6, 0, 1, half), 0);
  // 256 values cannot be counted in one byte: the line is drawn solid rather than with a wrapped count of 0.
  const std::vector<FLOAT> many(256, 4.0f);
  ASSERT_EQ(pdl_SetLineDash(f.get(), 6, 0, 256, many.data()), 0);
  const std::vector<FLOAT> most(255, 4.0f);
  ASSERT_EQ(pdl_SetLineDash(f.get(), 6, 0, 255, most.data()), 0);
  const Lines lines = f.Take();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "AH kind=6 offset=0 count=2 lengths=30,10");
  EXPECT_EQ(lines[1], lines[0]);
  EXPECT_EQ(lines[2], "AH kind=1");
  EXPECT_EQ(lines[3], "AH kind=6 offset=1 count=2 lengths=3,1");
  EXPECT_EQ(lines[4], "Ah kind=6 offset=0 count=1 lengths=2.5");
  EXPECT_EQ(lines[5], "AH kind=1");
  EXPECT_EQ(lines[6].rfind("AH kind=6 offset=0 count=255 ", 0), 0u);
}

// A write the stream refuses leaves the cached value as it was, so the next request writes again.
TEST(CommandCache, RefusedWriteKeepsTheOldValue) {
  CommandFixture f;
  f.sink.limit = 0;
  EXPECT_EQ(pdl_SetLineWidth(f.get(), 3), -1);
  EXPECT_EQ(pdl_SelectFont(f.get(), 9), -1);
  f.sink.limit = static_cast<size_t>(-1);
  ASSERT_EQ(pdl_SetLineWidth(f.get(), 3), 0);
  ASSERT_EQ(pdl_SelectFont(f.get(), 9), 0);
  EXPECT_EQ(f.Take(), Lines({"AD width=3", "DA font=9"}));
}

TEST(CommandCache, PatternBackgroundEveryTimeWithoutGlyphMemorySetting) {
  CommandFixture f(rendertest::kPdl200, 4096, TRUE);
  ASSERT_EQ(pdl_SetPatternBackground(f.get(), 1, 3, 2, kRed), 0);
  ASSERT_EQ(pdl_SetPatternBackground(f.get(), 1, 3, 2, kRed), 0);
  EXPECT_EQ(f.Take().size(), 2u);
  EXPECT_EQ(pdl_HasGlyphMemory(f.get()), 0);
}

TEST(CommandCache, SeeThroughPattern) {
  CommandFixture f;
  ASSERT_EQ(pdl_SetSeeThroughPattern(f.get(), 2, kRed), 0);
  EXPECT_EQ(f.Take(), Lines({"AQ target=2 mode=2 kind=4 colour=FF0000",
                             "AO x=0 y=0 target=2 kind=4 colour=FF0000 format=1 width=8 height=8 bits=8B"}));
}

// From 2.0.0 a palette goes ahead in AV and is not sent again while unchanged; the header then carries kind 15
// and the caller's header is left as it came. The cache takes at most 256 entries.
TEST(CommandCache, ImagePalettes) {
  struct Case {
    const char* name;
    DWORD version;
    WORD entries;
    size_t palettes;  // AV operators for two equal images
  };
  const Case cases[] = {
      {"two equal palettes", rendertest::kPdl200, 2, 1},
      {"256 entries are held", rendertest::kPdl200, 256, 1},
      {"257 entries are sent each time", rendertest::kPdl200, 257, 2},
      {"before 2.0.0 the palette stays in the header", rendertest::kPdl180, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandFixture f(c.version);
    std::vector<BYTE> palette(3u * c.entries, 0x40);
    PdlImageOperands image{0, 0, {1, 0, 0, 1, 0, 0}, 1, 1, 1, 0, 2, 11, c.entries,
                           static_cast<WORD>(palette.size()), palette.data(), 8, 1, 1};
    const BYTE pixel = 1;
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(pdl_BeginImage(f.get(), &image), 0);
      ASSERT_EQ(pdl_WriteRawData(f.get(), &pixel, 1), 0);
      EXPECT_EQ(image.colourKind, 11);
      EXPECT_EQ(image.palette, palette.data());
      EXPECT_EQ(image.paletteEntries, c.entries);
    }
    size_t av = 0, kind15 = 0;
    for (const std::string& line : f.Take()) {
      EXPECT_NE(line, "(malformed stream)");
      av += line.rfind("AV ", 0) == 0 ? 1 : 0;
      kind15 += line.rfind("Cq ", 0) == 0 && line.find(" kind=15 ") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(av, c.palettes);
    EXPECT_EQ(kind15, c.version >= rendertest::kPdl200 ? 2u : 0u);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
