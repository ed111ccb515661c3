// Tests of the area-averaging image reducer.
#include "render/draw/img_reduce.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/image_samples.h"
#include "win/memory.h"

namespace { namespace MIREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

// unique_ptr skips its deleter for a null pointer, so img_FreeReducer runs only for a reducer that
// was really created, including when an ASSERT leaves a test early.
struct ReducerDeleter {
  void operator()(ImageReducer* r) const { img_FreeReducer(r); }
};
using Reducer = std::unique_ptr<ImageReducer, ReducerDeleter>;

// The checks are EXPECT because gtest's ASSERT macros return without a value and cannot be used in
// a function that returns one. The resolutions are fixed at initialisation, so a test that varies
// them needs a new reducer for each case.
Reducer Ready(WORD x, WORD y, WORD target)
{
  Reducer r(img_CreateReducer());
  EXPECT_NE(r, nullptr);
  EXPECT_EQ(img_InitReducer(r.get(), 1, x, y, target), 1);
  return r;
}

// Feeds every source row and collects the output rows; fails the test on -1.
std::vector<Bytes> ReduceAll(const Bytes& image, int w, int h, int rw, int rh, int bpp)
{
  // The resolutions play no part in the choice of size here: rw and rh go straight to
  // img_BeginReduction, without img_ComputeReducedSize.
  Reducer r = Ready(600, 600, 300);
  EXPECT_EQ(img_BeginReduction(r.get(), w, h, rw, rh), 1);
  std::vector<Bytes> out;
  const size_t row = static_cast<size_t>(w) * bpp / 8;
  for (int y = 0; y < h; ++y) {
    // A positive result is the byte count of a finished output row, 0 means that more source rows
    // are needed, and -1 is a refusal. One fetch per source row is enough because rh never exceeds
    // h.
    const LONG n = img_ReduceRow(r.get(), image.data() + row * y, static_cast<DWORD>(row), bpp);
    EXPECT_GE(n, 0) << "row " << y;
    if (n > 0) {
      EXPECT_EQ(n, rw * bpp / 8);
      // The buffer has room for three bytes per pixel whatever bpp is, then shrinks to the n bytes
      // reported, so an 8-bit row compares without trailing zeros.
      Bytes b(static_cast<size_t>(rw) * 3);
      EXPECT_EQ(img_GetReducedRow(r.get(), b.data(), static_cast<DWORD>(b.size())), 1);
      b.resize(static_cast<size_t>(n));
      out.push_back(b);
    }
  }
  return out;
}

TEST(ImageReducer, ComputesReducedSize)
{
  struct Case {
    const char* name;
    WORD deviceX, deviceY, target;
    DWORD sourceW, sourceH, extentW, extentH;
    DWORD expectW, expectH;
  };
  // The size is extent x target / device resolution, held between source / 14 rounded up and the
  // source size, and never below 1. With a 3000 pixel source and an extent of 100 at equal
  // resolutions, 100 would mean factor 30, so 3000 / 14 = 214.3 gives 215. A target of 300 on a
  // 600 device gives 100 x 300 / 600 = 50.
  const Case cases[] = {
      {"factor 10 at equal resolutions", 600, 600, 600, 1000, 1000, 100, 100, 100, 100},
      {"factor capped at 14", 600, 600, 600, 3000, 3000, 100, 100, 215, 215},
      {"half the device resolution", 600, 600, 300, 600, 600, 100, 100, 50, 50},
      {"each axis its own resolution", 600, 300, 300, 600, 600, 100, 100, 50, 100},
      {"never more than the source", 600, 600, 600, 40, 30, 100, 100, 40, 30},
      {"at least one pixel", 600, 600, 1, 10, 10, 1, 1, 1, 1},
      {"extent times resolution past 32 bits", 600, 600, 1200, 60000, 60000, 4000000, 4000000, 60000, 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reducer r = Ready(c.deviceX, c.deviceY, c.target);
    DWORD w = 0, h = 0;
    ASSERT_EQ(img_ComputeReducedSize(r.get(), c.sourceW, c.sourceH, c.extentW, c.extentH, &w, &h), 1);
    EXPECT_EQ(w, c.expectW);
    EXPECT_EQ(h, c.expectH);
  }
}

TEST(ImageReducer, RefusesBadSetUp)
{
  Reducer fresh(img_CreateReducer());
  DWORD w = 0, h = 0;
  EXPECT_EQ(img_ComputeReducedSize(fresh.get(), 100, 100, 10, 10, &w, &h), 0) << "not initialised";
  // The second argument must be 1, as in Ready, and a zero resolution on either side of the
  // division is refused too; the call below has a zero vertical one.
  EXPECT_EQ(img_InitReducer(fresh.get(), 2, 600, 600, 300), 0);
  EXPECT_EQ(img_InitReducer(fresh.get(), 1, 600, 0, 300), 0);
  Reducer r = Ready(600, 600, 300);
  EXPECT_EQ(img_ComputeReducedSize(r.get(), 0, 100, 10, 10, &w, &h), 0);
  EXPECT_EQ(img_ComputeReducedSize(r.get(), 100, 100, 10, 0, &w, &h), 0);

  struct Case {
    const char* name;
    DWORD sw, sh, rw, rh;
    int expected;
  };
  // The limit is on the whole-number factor: 150 onto 10 is refused, while 149 onto 10, used in a
  // later test, is still accepted as 14.9. Both axes are checked separately.
  const Case cases[] = {
      {"factor 14", 140, 140, 10, 10, 1},
      {"factor 15 across", 150, 140, 10, 10, 0},
      {"factor 15 down", 140, 150, 10, 10, 0},
      {"reduced wider than the source", 10, 10, 11, 10, 0},
      {"zero size", 10, 0, 10, 1, 0},
      {"side past 16 bits", 70000, 10, 7000, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(img_BeginReduction(r.get(), c.sw, c.sh, c.rw, c.rh), c.expected);
  }
}

TEST(ImageReducer, BuildsSpans)
{
  struct Case {
    const char* name;
    DWORD source, target;
    std::vector<ReductionSpan> expected;
  };
  // Weights are in 256ths of a source pixel. For 10 onto 3 each target covers 3.33 pixels, so the
  // first ends a third of the way into pixel 3 (85) and the second takes the remaining 171. The
  // two weights of a shared pixel add up to 256, so no part of the source is lost or counted
  // twice.
  const Case cases[] = {
      {"3 onto 2", 3, 2, {{0, 256, 1, 128}, {1, 128, 2, 256}}},
      {"10 onto 3", 10, 3, {{0, 256, 3, 85}, {3, 171, 6, 170}, {6, 86, 9, 256}}},
      {"4 onto 2: no shared pixel", 4, 2, {{0, 256, 1, 256}, {2, 256, 3, 256}}},
      {"equal sizes copy", 3, 3, {{0, 256, 0, 256}, {1, 256, 1, 256}, {2, 256, 2, 256}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The map gets one entry per source pixel, but only the first c.target entries carry expected
    // values and are compared.
    std::vector<ReductionSpan> spans(c.source);
    img_BuildReductionMap(spans.data(), c.source, c.target);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(spans[i].firstIndex, c.expected[i].firstIndex);
      EXPECT_EQ(spans[i].firstWeight, c.expected[i].firstWeight);
      EXPECT_EQ(spans[i].lastIndex, c.expected[i].lastIndex);
      EXPECT_EQ(spans[i].lastWeight, c.expected[i].lastWeight);
    }
  }
}

TEST(ImageReducer, AveragesByWeight)
{
  // 3 x 3 onto 2 x 2, one byte per pixel. Across: (256 x a + 128 x b + 192) / 384 and
  // (128 x b + 256 x c + 192) / 384; down the same weights.
  const Bytes grey = {0, 90, 255,  //
                      0, 90, 255,  //
                      255, 255, 255};
  // Adding 192, half of 384, rounds to nearest: (128 x 90 + 192) / 384 = 30.5, cut to 30. Source
  // rows 0 and 1 are equal, so the first output row keeps the values 30 and 200 that the reduction
  // across gave.
  const std::vector<Bytes> out = ReduceAll(grey, 3, 3, 2, 2, 8);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], (Bytes{30, 200}));
  // Row 1 averages reduced row 1 (30, 200) at 128 with row 2 (255, 255) at 256.
  EXPECT_EQ(out[1], (Bytes{static_cast<std::uint8_t>((128 * 30 + 256 * 255 + 192) / 384),
                           static_cast<std::uint8_t>((128 * 200 + 256 * 255 + 192) / 384)}));
  // The three bytes of an RGB pixel average separately.
  const Bytes rgb = {0, 10, 20, 90, 100, 110, 255, 250, 245};
  // With a single source row the output is ready at once. The second byte of the left pixel is
  // (256 x 10 + 128 x 100 + 192) / 384 = 40.5, cut to 40.
  const std::vector<Bytes> row = ReduceAll(rgb, 3, 1, 2, 1, 24);
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0], (Bytes{30, 40, 50, 200, 200, 200}));
}

TEST(ImageReducer, KeepsConstantImagesAndCopiesUnreducedAxes)
{
  struct Case {
    const char* name;
    int w, h, rw, rh;
  };
  const Case cases[] = {
      {"both axes", 97, 53, 13, 7},
      {"factor 14.9 down: 16 buffered rows", 20, 149, 20, 10},
      {"only across", 30, 9, 7, 9},
      {"only down", 9, 30, 9, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes constant(static_cast<size_t>(c.w) * c.h * 3);
    // The pattern repeats every three bytes, so each pixel is 10, 200, 77. Any rounding drift or
    // mix-up between the three bytes would show as a changed value.
    for (size_t i = 0; i < constant.size(); ++i) constant[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 10 : (i % 3 == 1 ? 200 : 77));
    const std::vector<Bytes> out = ReduceAll(constant, c.w, c.h, c.rw, c.rh, 24);
    ASSERT_EQ(out.size(), static_cast<size_t>(c.rh));
    for (const Bytes& row : out) {
      // Since all pixels are equal, the first rw pixels of the source serve as the expected output
      // row.
      EXPECT_EQ(row, Bytes(constant.begin(), constant.begin() + static_cast<long>(c.rw) * 3));
    }
  }
  // An axis that is not reduced is copied: rows that vary only across pass unchanged when only rows are
  // merged, and the same holds down the columns.
  const Bytes across = image_samples::Make(image_samples::Kind::Gradient, 16, 1, 3);
  Bytes stripes;
  for (int y = 0; y < 28; ++y) stripes.insert(stripes.end(), across.begin(), across.end());
  for (const Bytes& row : ReduceAll(stripes, 16, 28, 16, 3, 24)) {
    EXPECT_EQ(row, across);
  }
  Bytes bands;
  // Each band is one row of 40 pixels with a single value; the largest, 4 x 50 = 200, still fits a
  // byte.
  for (int y = 0; y < 5; ++y) bands.insert(bands.end(), 40 * 3, static_cast<std::uint8_t>(y * 50));
  const std::vector<Bytes> rows = ReduceAll(bands, 40, 5, 4, 5, 24);
  ASSERT_EQ(rows.size(), 5u);
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(rows[y], Bytes(12, static_cast<std::uint8_t>(y * 50)));
  }
}

TEST(ImageReducer, RefusesRowsBeyondTheSourceAndFreesEverything)
{
  // Taken before any reducer exists and compared after both inner scopes have closed, so the count
  // covers the reducers and their working buffers.
  const SIZE_T live = plat_LiveGlobalBlocks();
  {
    Reducer r = Ready(600, 600, 300);
    ASSERT_EQ(img_BeginReduction(r.get(), 4, 2, 2, 1), 1);
    const Bytes row(12, 5);
    // Two source rows merge into one, so the first only accumulates and returns 0.
    EXPECT_EQ(img_ReduceRow(r.get(), row.data(), 12, 24), 0);
    EXPECT_EQ(img_ReduceRow(r.get(), row.data(), 11, 24), -1) << "short row";
    EXPECT_EQ(img_ReduceRow(r.get(), row.data(), 12, 16), -1) << "bits";
    // The two refused calls above did not count as rows: this is still the second row, and it
    // completes the output with 2 pixels x 3 bytes = 6.
    EXPECT_EQ(img_ReduceRow(r.get(), row.data(), 12, 24), 6);
    EXPECT_EQ(img_ReduceRow(r.get(), row.data(), 12, 24), -1) << "a third row of two";
    // Beginning again starts a fresh reduction.
    ASSERT_EQ(img_BeginReduction(r.get(), 4, 1, 2, 1), 1);
    EXPECT_EQ(img_ReduceRow(r.get(), row.data(), 12, 24), 6);
  }
  {
    Reducer r = Ready(600, 600, 300);
    // Set after Ready has created the reducer, so the forced failure falls inside
    // img_BeginReduction.
    plat_FailAllocationsAfter(2, 1);
    EXPECT_EQ(img_BeginReduction(r.get(), 40, 40, 20, 20), 0);
    plat_FailAllocationsAfter(0, 0);
    const Bytes row(120, 5);
    // A begin that ran out of memory leaves the reducer allocated but idle; rows are refused until
    // a later begin succeeds.
    EXPECT_EQ(img_ReduceRow(r.get(), row.data(), 120, 24), -1) << "no reduction running";
  }
  EXPECT_EQ(plat_LiveGlobalBlocks(), live);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
