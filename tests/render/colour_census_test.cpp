// Tests of the grey tests, page colour detection and the page colour census.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/draw/clr_census.h"

namespace { namespace MIREL_UNITY_ID {

using Bytes = std::vector<BYTE>;

// Pixels in memory order (blue, green, red).
Bytes Pixels(std::initializer_list<DWORD> rgb)
{
  // Each value is written as 0xRRGGBB and its low byte goes out first, so 0x646860 becomes the
  // bytes 0x60, 0x68, 0x64. Rows get no padding: in an image of width 1 the second row starts at
  // byte 3.
  Bytes out;
  for (DWORD v : rgb) {
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
    out.push_back(static_cast<BYTE>(v >> 16));
  }
  return out;
}

// A pixel is near grey when each channel lies close enough to the mean of the three. The cases fix
// the distance at 5 up to a mean of 191 and at 2 from 192 on. 255, 250, 255 has the mean 253.33,
// so its 250 is 3.33 away and fails, while the same spread would pass at mean 100.
TEST(ColourGreyTest, NearGreyByMeanBand)
{
  struct Case {
    BYTE a, b, c;
    int expected;
  };
  static constexpr Case kCases[] = {
      {100, 104, 96, 1},                       // mean 100, tolerance 5
      {200, 204, 196, 0},                      // mean 200, tolerance 2
      {200, 202, 198, 1},                      // within 2
      {0, 0, 0, 1},       {60, 68, 60, 0},     // mean 62.67: 68 is past 67.67
      {60, 67, 60, 1},    {189, 189, 195, 1},  // mean 191: still the band of tolerance 5
      {190, 190, 196, 0},                      // mean 192: the top band, tolerance 2
      {255, 250, 255, 0}, {255, 255, 254, 1},
  };
  for (const Case& c : kCases) {
    // Without the casts the stream would print each BYTE as a character instead of a number.
    SCOPED_TRACE(testing::Message() << int(c.a) << "," << int(c.b) << "," << int(c.c));
    EXPECT_EQ(clr_IsNearGrey(c.a, c.b, c.c), c.expected);
  }
}

TEST(ColourGreyTest, RgbPixels)
{
  // The expected values are the state codes used throughout these tests: 1 for colour, 2 for
  // exactly grey, 3 for grey within the tolerance and 4 for input that cannot be tested.
  struct Case {
    const char* name;
    Bytes pixels;
    DWORD width, height;
    int test;
    LONG expected;
  };
  // With height 0 no pixel is looked at, so the red one in the buffer does not count and the
  // answer is the grey code of the requested test. The near-grey pixel 0x646860 has the channels
  // 100, 104 and 96, at most 4 from their mean of 100.
  const Case kCases[] = {
      {"grey exact", Pixels({0x000000, 0x808080, 0xFFFFFF}), 3, 1, kGreyTestExact, 2},
      {"last pixel tinted, exact", Pixels({0x000000, 0x808080, 0x808081}), 3, 1, kGreyTestExact, 1},
      {"near grey, tolerance", Pixels({0x646860, 0x808080}), 1, 2, kGreyTestTolerance, 3},
      {"colour, tolerance", Pixels({0x808080, 0xFF0000}), 2, 1, kGreyTestTolerance, 1},
      {"height 0 exact", Pixels({0xFF0000}), 1, 0, kGreyTestExact, 2},
      {"height 0 tolerance", Pixels({0xFF0000}), 1, 0, kGreyTestTolerance, 3},
      {"unknown test", Pixels({0xFF0000}), 1, 1, 3, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clr_TestRgbPixels(c.pixels.data(), c.width, c.height, c.test), c.expected);
  }
}

TEST(ColourGreyTest, PalettePixels)
{
  // Palettes have the same blue, green, red layout as pixels, so the same helper builds them.
  const Bytes blackWhite = Pixels({0x000000, 0xFFFFFF});
  const Bytes redGrey = Pixels({0xFF0000, 0x808080});
  // Entry 1 has the channels 132, 128 and 128 with the mean 129.33. The largest distance is 2.67,
  // inside the tolerance of 5, so the tolerance test passes it and the exact test does not.
  const Bytes greyTint = Pixels({0x808080, 0x848080});  // entry 1 near grey, not exactly grey
  struct Case {
    const char* name;
    Bytes indices;
    DWORD width, height;
    const Bytes* palette;
    int bits, test;
    LONG expected;
  };
  // Except with the black and white palette, the redGrey cases turn on which entries the pixels
  // use: entry 0 is red and entry 1 grey, so the result tells which index was read. 0x80 has only
  // bit 7 set and picks entry 1, 0x7F has it clear and picks entry 0. An index equal to the entry
  // count, here 2, is already out of range.
  const Case kCases[] = {
      {"black and white palette, any pixels", {0xFF, 0x00}, 8, 2, &blackWhite, 1, kGreyTestExact, 2},
      {"1 bit: first pixel from bit 7 (entry 1)", {0x80}, 1, 1, &redGrey, 1, kGreyTestExact, 2},
      {"1 bit: first pixel from bit 7 (entry 0)", {0x7F}, 1, 1, &redGrey, 1, kGreyTestExact, 1},
      {"4 bits: high nibble first", {0x10}, 1, 1, &redGrey, 4, kGreyTestExact, 2},
      {"4 bits: the low nibble is the second pixel", {0x10}, 2, 1, &redGrey, 4, kGreyTestExact, 1},
      // Rows of 3 four-bit pixels take 2 bytes: the red entry is the first pixel of row 2.
      {"4 bits: rows padded to whole bytes", {0x11, 0x10, 0x01, 0x10}, 3, 2, &redGrey, 4, kGreyTestExact, 1},
      {"8 bits, grey pixels only", {1, 1, 1}, 3, 1, &redGrey, 8, kGreyTestExact, 2},
      {"near-grey entry, exact", {1}, 1, 1, &greyTint, 8, kGreyTestExact, 1},
      {"near-grey palette, tolerance", {1}, 1, 1, &greyTint, 8, kGreyTestTolerance, 3},
      {"colour entry used, tolerance", {0}, 1, 1, &redGrey, 8, kGreyTestTolerance, 1},
      {"index beyond the palette", {1, 2}, 2, 1, &redGrey, 8, kGreyTestExact, 4},
      {"2 bits", {0}, 1, 1, &redGrey, 2, kGreyTestExact, 4},
      {"unknown test", {0}, 1, 1, &redGrey, 8, 0, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The count passed is in entries of three bytes, not in bytes.
    EXPECT_EQ(clr_TestPalettePixels(c.indices.data(), c.width, c.height, c.palette->data(),
                                    static_cast<DWORD>(c.palette->size() / 3), c.bits, c.test),
              c.expected);
  }
}

// A job whose colour class is open until a page is marked.
struct FakeJob {
  // Answer of the first hook: nonzero once the job's colour class is decided.
  int known = 0;
  // Nonzero asks for the exact grey test, zero for the one with tolerance.
  int exact = 1;
  // What the marking hook returns; anything but 0 stands for a failure.
  int markResult = 0;
  // Counts the calls of the marking hook, failed ones included.
  int marks = 0;
  // The returned hooks hold a pointer to this object, so it must stay alive and in place while
  // they are used. The lambdas capture nothing and get the job back from their void* argument.
  PageColourJob Hooks()
  {
    return {this, [](void* j) { return static_cast<FakeJob*>(j)->known; },
            [](void* j) { return static_cast<FakeJob*>(j)->exact; },
            [](void* j) {
              auto* job = static_cast<FakeJob*>(j);
              ++job->marks;
              // Only a successful mark closes the class; after a failure a later page would still
              // be tested.
              if (job->markResult == 0) job->known = 1;
              return job->markResult;
            }};
  }
};

// Detection tests pixels only while the job's class is open, marks the job when it finds colour,
// and writes the outcome into the state. State 4 therefore means that nothing was tested, which is
// an error only while the class is still open.
TEST(ColourDetect, MarksTheFirstColourAndRecordsTheTest)
{
  const Bytes colour = Pixels({0x808080, 0x00FF00});
  const Bytes nearGrey = Pixels({0x646860});
  const Bytes blackWhite = Pixels({0x000000, 0xFFFFFF});
  // The bits 10101010 alternate between entry 1 and entry 0 over the eight pixels.
  const Bytes indices = {0xAA};
  struct Case {
    const char* name;
    int known, exact, markResult;
    const Bytes* pixels;
    DWORD width;
    const Bytes* palette;
    int kind, bits;
    int expected;
    LONG state;
    int marks;
  };
  // Kind 4 is tested straight from its 24-bit pixels, kind 11 needs a palette, and kind 3 is
  // refused with -1. The same kind 3 returns 0 once the class is known, because then no test is
  // needed. When marking fails the state still says colour, as the test itself succeeded.
  const Case kCases[] = {
      {"colour pixels mark the page", 0, 1, 0, &colour, 2, nullptr, 4, 24, 0, 1, 1},
      {"class already known: nothing tested", 1, 1, 0, &colour, 2, nullptr, 4, 24, 0, 4, 0},
      {"tolerance test on near grey", 0, 0, 0, &nearGrey, 1, nullptr, 4, 24, 0, 3, 0},
      {"exact test on near grey", 0, 1, 0, &nearGrey, 1, nullptr, 4, 24, 0, 1, 1},
      {"marking fails", 0, 1, -1, &colour, 2, nullptr, 4, 24, -1, 1, 1},
      {"black and white palette", 0, 1, 0, &indices, 8, &blackWhite, 11, 1, 0, 2, 0},
      {"untestable kind while open", 0, 1, 0, &colour, 2, nullptr, 3, 8, -1, 4, 0},
      {"palette kind without a palette", 0, 1, 0, &indices, 8, nullptr, 11, 1, -1, 4, 0},
      {"untestable kind once known", 1, 1, 0, &colour, 2, nullptr, 3, 8, 0, 4, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The initialisers follow the member order known, exact, markResult; marks keeps its default
    // of 0.
    FakeJob job{c.known, c.exact, c.markResult};
    const PageColourJob hooks = job.Hooks();
    // No case expects 0, so a call that left the state unwritten would show.
    LONG state = 0;
    const DWORD count = c.palette ? static_cast<DWORD>(c.palette->size() / 3) : 0;
    EXPECT_EQ(clr_DetectPageColour(&state, nullptr, &hooks, c.pixels->data(), c.width, 1,
                                   c.palette ? c.palette->data() : nullptr, count, c.kind, c.bits),
              c.expected);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(job.marks, c.marks);
  }
}

// The census counts colours over all pages, so it must see pixels even when the grey test is
// skipped. The first page adds red and closes the class, the second adds blue while its red is
// already there, and white is ignored: two colours and a single mark.
TEST(ColourDetect, FeedsACollectingCensusEvenOnceTheClassIsKnown)
{
  FakeJob job;
  const PageColourJob hooks = job.Hooks();
  ColourCensus census{};
  ASSERT_EQ(clr_ResetColourCensus(&census, 1, 15, kCensusIgnoreWhite), 0);
  LONG state = 0;
  const Bytes first = Pixels({0xFF0000, 0xFFFFFF});
  const Bytes second = Pixels({0x0000FF, 0xFF0000});
  ASSERT_EQ(clr_DetectPageColour(&state, &census, &hooks, first.data(), 2, 1, nullptr, 0, 4, 24), 0);
  ASSERT_EQ(clr_DetectPageColour(&state, &census, &hooks, second.data(), 2, 1, nullptr, 0, 4, 24), 0);
  EXPECT_EQ(state, 4) << "the second call found the class decided";
  EXPECT_EQ(census.count, 2);
  EXPECT_EQ(job.marks, 1);
}

// A step may reuse the state of the last detection instead of reading the pixels again. The
// trusted cases pair a state with a pixel that contradicts it, so the result shows which of the
// two was used.
TEST(ColourDetect, StepsTrustTheLastDetection)
{
  const Bytes grey = Pixels({0x404040});
  const Bytes colour = Pixels({0x404041});
  struct Case {
    const char* name;
    LONG state;
    const Bytes* pixels;
    int kind, bits, trust;
    int expected;
  };
  // State 3 is not enough even when trusted, because near grey may still hold tinted pixels such
  // as 0x404041; the exact test then finds colour. State 4 holds no finding, so the pixels decide
  // there too.
  const Case kCases[] = {
      {"trusted colour state", 1, &grey, 4, 24, 1, 1},
      {"untrusted colour state tests the pixels", 1, &grey, 4, 24, 0, 2},
      {"trusted exact grey state", 2, &colour, 4, 24, 1, 2},
      {"untrusted grey state tests the pixels", 2, &colour, 4, 24, 0, 1},
      {"tolerance grey state tests exactly", 3, &colour, 4, 24, 1, 1},
      {"not tested: pixels decide", 4, &grey, 4, 24, 1, 2},
      {"cannot test a palette", 4, &grey, 11, 8, 1, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clr_CheckGreyForSteps(&c.state, c.pixels->data(), 1, 1, c.kind, c.bits, c.trust), c.expected);
  }
}

// A new state starts at 0, and freeing it also clears the caller's pointer, which is why both
// calls take the address of the pointer.
TEST(ColourDetect, StateLifecycle)
{
  LONG* state = nullptr;
  ASSERT_EQ(clr_CreateDetectState(&state), 0);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(*state, 0);
  EXPECT_EQ(clr_FreeDetectState(&state), 0);
  EXPECT_EQ(state, nullptr);
  EXPECT_EQ(clr_CreateDetectState(nullptr), -1);
  EXPECT_EQ(clr_FreeDetectState(nullptr), -1);
}

class Census : public ::testing::Test {
 protected:
  ColourCensus census_{};
  // ASSERT_EQ returns only from this helper, so a test goes on after a failed reset, with the
  // failure recorded.
  void Reset(LONG mode, WORD limit = kCensusMaxLimit) { ASSERT_EQ(clr_ResetColourCensus(&census_, 1, limit, mode), 0); }
  BYTE Code(BYTE page = kPageCodeColour)
  {
    // The filler 0xEE is none of the expected codes, so it shows when the call writes nothing.
    // EXPECT_EQ is used because ASSERT_EQ cannot stand in a function that returns a value.
    BYTE out = 0xEE;
    EXPECT_EQ(clr_GetCensusColourCode(&census_, page, &out), 0);
    return out;
  }
  // Adds n consecutive values from first on. They are new to the census only if the range does not
  // overlap values added before, so callers choose separate starts.
  void AddDistinct(DWORD n, DWORD first = 0x010000)
  {
    for (DWORD i = 0; i < n; ++i) ASSERT_EQ(clr_AddCensusColour(&census_, first + i), 0);
  }
};

TEST_F(Census, ResetChecksTheLimit)
{
  EXPECT_EQ(clr_ResetColourCensus(&census_, 1, 16, 0), -1);
  EXPECT_EQ(clr_ResetColourCensus(nullptr, 1, 15, 0), -1);
  // The census is dirtied first, so that the checks below prove the reset clears both the count
  // and the slots.
  census_.count = 9;
  census_.slots[3] = 5;
  ASSERT_EQ(clr_ResetColourCensus(&census_, 1, 15, 2), 0);
  EXPECT_EQ(census_.count, 0);
  for (DWORD slot : census_.slots) EXPECT_EQ(slot, kCensusEmptySlot);
}

// White is skipped and both greys fall together with black, so one slot holding 0 is left. The
// colour code has the count in its high four bits and the page code 2 in the low ones: 1 x 16 + 2
// = 18.
TEST_F(Census, BlackTextOnWhitePaperIsOneColour)
{
  Reset(kCensusGreyAsBlack);
  for (DWORD v : {0xFFFFFFu, 0x000000u, 0x808080u, 0xFFFFFFu, 0x333333u})
    ASSERT_EQ(clr_AddCensusColour(&census_, v), 0);
  EXPECT_EQ(census_.count, 1);
  EXPECT_EQ(census_.slots[0], 0u);
  EXPECT_EQ(Code(), 1 * 16 + 2);
}

TEST_F(Census, ModesDecideWhatCounts)
{
  struct Case {
    const char* name;
    LONG mode;
    WORD count;
  };
  // White, black, a grey, a colour, the colour again.
  static constexpr Case kCases[] = {
      {"white ignored", kCensusIgnoreWhite, 3},
      {"every colour", kCensusEveryColour, 4},
      {"greys as black", kCensusGreyAsBlack, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset(c.mode);
    for (DWORD v : {0xFFFFFFu, 0x000000u, 0x777777u, 0x123456u, 0x123456u}) {
      ASSERT_EQ(clr_AddCensusColour(&census_, v), 0);
    }
    EXPECT_EQ(census_.count, c.count);
  }
  // The reset takes an unknown mode without complaint; it is refused only when a colour is added.
  Reset(7);
  EXPECT_EQ(clr_AddCensusColour(&census_, 0x123456), -1);
}

// Fifteen is the most that fits into the high four bits: 15 x 16 + 2 = 242. The sixteenth colour
// stops the census with its count left at 16, and the code falls back to the plain page code 2.
TEST_F(Census, FifteenColoursCountSixteenStop)
{
  Reset(kCensusEveryColour);
  AddDistinct(15);
  EXPECT_EQ(census_.collect, 1);
  EXPECT_EQ(Code(), 15 * 16 + 2);
  EXPECT_EQ(Code(1), 1) << "only the colour code carries the count";
  AddDistinct(1, 0x800000);
  EXPECT_EQ(census_.collect, 0);
  EXPECT_EQ(census_.count, 16);
  EXPECT_EQ(Code(), 2);
  // Adding to a stopped census still returns 0, as AddDistinct asserts, so callers need not check
  // for the stop themselves.
  AddDistinct(3, 0x900000);
  EXPECT_EQ(census_.count, 16) << "a stopped census counts nothing more";
  EXPECT_EQ(clr_StopColourCensus(nullptr), -1);
}

TEST_F(Census, ImageRowsThroughThePalette)
{
  const Bytes palette = Pixels({0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
  const Bytes greyPalette = {0x00, 0x80, 0xFF};
  struct Case {
    const char* name;
    Bytes pixels;
    DWORD width, height;
    int bits, rgb;
    const Bytes* palette;
    int result;
    WORD count;
  };
  // In the odd-width case the rows hold the entries 1, 2, 3 and 4, 4, 4, four colours; reading the
  // pad nibbles would add entry 0 as a fifth. When index 5 is refused, the colour counted before
  // it stays, so a failed call can leave the census changed.
  const Case kCases[] = {
      {"1 bit: entries 0 and 1", {0x40, 0x00}, 3, 2, 1, 1, &palette, 0, 2},
      {"1 bit: only entry 0", {0x00, 0x00}, 9, 1, 1, 1, &palette, 0, 1},
      {"4 bits, odd width: the pad nibble is no pixel", {0x12, 0x30, 0x44, 0x40}, 3, 2, 4, 1, &palette, 0, 4},
      {"8 bits", {0, 1, 1, 2}, 4, 1, 8, 1, &palette, 0, 3},
      {"8 bits beyond the palette", {0, 5}, 2, 1, 8, 1, &palette, -1, 1},
      {"grey palette", {0, 1, 2, 1}, 4, 1, 8, 0, &greyPalette, 0, 3},
      {"24 bits", Pixels({0x000000, 0x123456, 0x123456, 0xABCDEF}), 2, 2, 24, 1, nullptr, 0, 3},
      {"24 bits grey form: one byte a pixel", {0x00, 0x80, 0x80, 0x20}, 2, 2, 24, 0, nullptr, 0, 3},
      {"palette bits without a palette", {0}, 1, 1, 8, 1, nullptr, -1, 0},
      {"unknown depth", {0}, 1, 1, 16, 1, &palette, -1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset(kCensusEveryColour);
    // Grey palettes have one byte an entry, the others three.
    const DWORD count = c.palette ? static_cast<DWORD>(c.palette->size() / (c.rgb ? 3 : 1)) : 0;
    EXPECT_EQ(clr_AddCensusRows(&census_, c.pixels.data(), c.width, c.height, c.bits, c.rgb,
                                c.palette ? c.palette->data() : nullptr, count),
              c.result);
    EXPECT_EQ(census_.count, c.count);
  }
}

// Pixels come blue first, so blue ends up in the top byte of the census value, the reverse of the
// notation Pixels takes.
TEST_F(Census, ValueIsFirstByteHighest)
{
  Reset(kCensusEveryColour);
  const Bytes pixel = {0x11, 0x22, 0x33};
  ASSERT_EQ(clr_AddCensusRows(&census_, pixel.data(), 1, 1, 24, 1, nullptr, 0), 0);
  EXPECT_EQ(census_.slots[0], 0x112233u);
}

TEST_F(Census, MergeOfPageCensuses)
{
  struct Case {
    const char* name;
    DWORD targetColours, sourceColours, sourceFirst;  // distinct values from 0x010000 / sourceFirst
    WORD count;
    LONG collect;
  };
  // The first target holds 0x010000 to 0x010009 and the source 0x010005 to 0x01000E, together 15
  // values. Starting one higher makes 16 and stops the target. A source that is itself full stops
  // the target whatever that one held.
  static constexpr Case kCases[] = {
      {"overlap keeps fifteen", 10, 10, 0x010005, 15, 1},
      {"sixteen together stop", 10, 10, 0x010006, 16, 0},
      {"full source stops the target", 1, 16, 0x200000, 16, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset(kCensusEveryColour);
    AddDistinct(c.targetColours);
    ColourCensus source{};
    ASSERT_EQ(clr_ResetColourCensus(&source, 1, 15, kCensusEveryColour), 0);
    for (DWORD i = 0; i < c.sourceColours; ++i) ASSERT_EQ(clr_AddCensusColour(&source, c.sourceFirst + i), 0);
    EXPECT_EQ(clr_MergeColourCensus(&census_, &source), 0);
    EXPECT_EQ(census_.count, c.count);
    EXPECT_EQ(census_.collect, c.collect);
  }
  ColourCensus stopped{};
  ASSERT_EQ(clr_ResetColourCensus(&stopped, 0, 15, kCensusEveryColour), 0);
  Reset(kCensusEveryColour);
  AddDistinct(2);
  // Stopping by hand keeps the two colours counted so far, so a wrongly merged third would show in
  // the count.
  ASSERT_EQ(clr_StopColourCensus(&census_), 0);
  ColourCensus source{};
  ASSERT_EQ(clr_ResetColourCensus(&source, 1, 15, kCensusEveryColour), 0);
  AddDistinct(0);
  ASSERT_EQ(clr_AddCensusColour(&source, 0x777777), 0);
  EXPECT_EQ(clr_MergeColourCensus(&census_, &source), 0);
  EXPECT_EQ(census_.count, 2) << "a target that does not collect takes nothing";
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
