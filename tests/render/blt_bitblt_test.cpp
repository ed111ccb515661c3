// Bit-block transfer: the ROP4 dispatch, fills, the image path's edge cases, the rotation switch and the
// reduction decision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "render/draw/blt_bitblt.h"
#include "render/draw/img_reduce.h"
#include "render/pipeline/drv_bodies.h"
#include "tests/render/image_test_support.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using imagetest::PdevHarness;
using imagetest::ReadImages;
using imagetest::Surface;

// Drives the blit entry point with hand-built surfaces and rectangles, then checks what reached
// the command sink, either as text lines or as parsed images. Tests that draw build a harness and
// attach its device to a surface, and table loops that draw build a new one for each case so that
// output cannot carry over. The first and last tests call the decision functions directly: which
// action a ROP4 code selects, and whether a source is reduced. Return values are checked along
// with the output, since a call may succeed and draw nothing.
TEST(BitBlt, Rop4Table)
{
  struct Case {
    DWORD rop4;
    bool source;
    BltAction action;
  };
  // A code that leaves the destination alone selects nothing, and bits above the low 16 do not
  // change that, as 0x1AAAA shows. 0xCCAA stays an image action even without a source.
  std::vector<Case> cases = {
      {0x0000, true, BltAction::SolidFill},   {0xFFFF, false, BltAction::SolidFill},
      {0xAAAA, true, BltAction::Nothing},     {0xCCAA, false, BltAction::Image},
      {0xCCAA, true, BltAction::Image},       {0xCCCC, true, BltAction::Image},
      {0xB8B8, true, BltAction::Image},       {0x00FF, true, BltAction::Image},
      {0x1AAAA, true, BltAction::Nothing},
  };
  // Each hex digit here is 0, 5, A or F, so its two bit pairs are equal and the result does not
  // depend on the source pixels. The rows still pass true for the source, to show that its
  // presence does not turn a brush fill into an image.
  for (DWORD brush : {0x0505, 0x0A0A, 0x0F0F, 0x5050, 0x5555, 0x5A5A, 0x5F5F, 0xA0A0, 0xA5A5, 0xAAA0, 0xAAF0,
                      0xAFAF, 0xF0F0, 0xF5F5, 0xFAFA}) {
    cases.push_back({brush, true, BltAction::BrushFill});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rop4);
    EXPECT_EQ(blt_ActionForRop4(c.rop4, c.source), c.action);
  }
}

// Ties a device surface to a harness through dhpdev, which is how the blit finds its printer
// state. The harness has to outlive every call made with the surface.
struct Blt {
  PdevHarness h;
  SURFOBJ device{};
  Blt() { device.dhpdev = reinterpret_cast<DHPDEV>(h.pdev); }
  // Collects the operator codes through the optional output of ReadImages and drops the parsed
  // images; the whole sink is read again on each call.
  std::vector<std::string> Codes() {
    std::vector<std::string> codes;
    (void)ReadImages(h.cmd.sink.bytes, &codes);
    return codes;
  }
};

TEST(BitBlt, SolidFillsUseTheNormalisedRectangleAndACuttingRectangleClip)
{
  Blt b;
  // Left exceeds right and top exceeds bottom; the fill must come out as 10, 5 to 40, 30.
  RECTL inverted{40, 30, 10, 5};
  ASSERT_EQ(blt_BitBlt(&b.device, nullptr, nullptr, nullptr, nullptr, &inverted, &inverted, nullptr, nullptr,
                       nullptr, nullptr, 0x0000),
            TRUE);
  // Equal extents and a rectangle clip inside the target: the fill is cut to the clip, not the printer.
  RECTL target{0, 0, 100, 100};
  CLIPOBJ clip{};
  clip.iDComplexity = DC_RECT;
  // The clip reaches down to 200 but the target ends at 100, so the expected fill is the
  // intersection: 20, 10 to 60, 100.
  clip.rclBounds = RECTL{20, 10, 60, 200};
  ASSERT_EQ(blt_BitBlt(&b.device, nullptr, nullptr, &clip, nullptr, &target, &target, nullptr, nullptr, nullptr,
                       nullptr, 0xFFFF),
            TRUE);
  // The second fill changes only the colour: the cache keeps rule, raster operation and paint mode.
  EXPECT_EQ(b.h.cmd.Take(), (rendertest::Lines{"AM target=2 kind=4 colour=000000", "AJ rule=1", "AL kind=1 code=13",
                                               "AK mode=2", "CG x0=10 y0=5 x1=40 y1=30",
                                               "AM target=2 kind=4 colour=FFFFFF", "CG x0=20 y0=10 x1=60 y1=100"}));
}

TEST(BitBlt, NothingStillWritesTheQueuedImages)
{
  Blt b;
  BYTE* pixels = nullptr;
  // Three bytes hold the single pixel at 8 bits per component, matching dataBytes below.
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 3);
  pixels = static_cast<BYTE*>(GlobalLock(handle));
  ImageHeader header{};
  header.width = header.height = 1;
  header.maskFlag = 1;
  header.sourceFlag = 2;
  header.colourKind = 4;
  header.format = 1;
  header.bitsPerComponent = 8;
  header.compression = 1;
  header.dataBytes = 3;
  CLIPOBJ clip{};
  const RECTL target{0, 0, 1, 1};
  ASSERT_EQ(img_QueueImage(b.h.pdev->imageQueue, &clip, &target, &header, &pixels, &handle), 0);
  RECTL rect{0, 0, 5, 5};
  // 0xAAAA leaves the destination unchanged, yet the call must still empty the queue, so that the
  // earlier image is written.
  ASSERT_EQ(blt_BitBlt(&b.device, nullptr, nullptr, nullptr, nullptr, &rect, &rect, nullptr, nullptr, nullptr,
                       nullptr, 0xAAAA),
            TRUE);
  const auto codes = b.Codes();
  // Guards the call to back(), which needs at least one code.
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), "Cq");
  // CG is the rectangle operator seen in the fill test; none may appear, because the blit itself
  // draws nothing.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "CG"), 0);
  EXPECT_EQ(b.h.pdev->imageQueue->count, 0u);
}

TEST(BitBlt, ImageEdgeCasesDrawNothingOrPlaceTheImageAsPassed)
{
  struct Case {
    const char* name;
    RECTL target;
    RECTL source;
    POINTL origin;
    BOOL result;
    int images;
    std::vector<double> matrix;
    double width;
  };
  // The bitmap is 16 by 10. The first matrix entry is the source width used divided by the signed
  // target width: 10/20 gives 0.5, and the mirrored target gives 10/-20. An origin of -4 leaves 6
  // of 10 columns, hence 0.6. An origin of 8 leaves 8 of the 32 asked for, hence 0.25. An origin
  // of 16 leaves no columns, which still counts as success.
  const Case cases[] = {
      {"stretched", {0, 0, 20, 10}, {0, 0, 10, 10}, {0, 0}, TRUE, 1, {0.5, 0, 0, 1, 0, 0}, 10},
      {"mirrored", {20, 0, 0, 10}, {0, 0, 10, 10}, {0, 0}, TRUE, 1, {-0.5, 0, 0, 1, 0, 0}, 10},
      {"negative origin shrinks", {0, 0, 10, 10}, {0, 0, 10, 10}, {-4, 0}, TRUE, 1, {0.6f, 0, 0, 1, 0, 0}, 6},
      {"origin past the bitmap", {0, 0, 10, 10}, {0, 0, 10, 10}, {16, 0}, TRUE, 0, {}, 0},
      {"empty target", {5, 5, 5, 10}, {0, 0, 10, 10}, {0, 0}, TRUE, 0, {}, 0},
      {"extent limited to the bitmap", {0, 0, 32, 10}, {0, 0, 32, 10}, {8, 0}, TRUE, 1, {0.25, 0, 0, 1, 0, 0}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Blt b;
    Surface source(BMF_24BPP, 16, 10);
    // The call takes non-const pointers, so it gets copies and the table stays as written.
    RECTL target = c.target;
    RECTL sourceRect = c.source;
    POINTL origin = c.origin;
    ASSERT_EQ(blt_BitBlt(&b.device, source.so, nullptr, nullptr, nullptr, &target, &sourceRect, &origin, nullptr,
                         nullptr, nullptr, 0xCCCC),
              c.result);
    const auto images = ReadImages(b.h.cmd.sink.bytes);
    ASSERT_EQ(images.size(), static_cast<size_t>(c.images));
    // Rows without an image have an empty matrix, and images[0] would not exist.
    if (c.images == 0) continue;
    const auto& m = images[0].ops.at("matrix");
    ASSERT_EQ(m.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(m[i], c.matrix[i], 1e-6) << i;
    EXPECT_EQ(images[0].Op("width"), c.width);
    // The x position is the left value as passed, so the mirrored row expects 20, not the smaller
    // edge 0.
    EXPECT_EQ(images[0].Op("x"), c.target.left);
  }
}

TEST(BitBlt, PalettesAndMissingTranslationsAreRefusedWithoutDrawing)
{
  Blt b;
  Surface indexed(BMF_8BPP, 4, 4);
  RECTL rect{0, 0, 4, 4};
  POINTL origin{0, 0};
  // The source has 8-bit palette indices and the call passes no translation for them, so it must
  // fail.
  EXPECT_EQ(blt_BitBlt(&b.device, indexed.so, nullptr, nullptr, nullptr, &rect, &rect, &origin, nullptr, nullptr,
                       nullptr, 0xCCCC),
            FALSE);
  RECTL huge{0, 0, 0x7FFFFFFF, 4};
  // The source width would be 4294967294, more than a LONG can hold; this call must fail as well.
  RECTL hugeSource{-0x7FFFFFFF, 0, 0x7FFFFFFF, 4};
  EXPECT_EQ(blt_BitBlt(&b.device, indexed.so, nullptr, nullptr, nullptr, &huge, &hugeSource, &origin, nullptr,
                       nullptr, nullptr, 0xCCCC),
            FALSE);
  EXPECT_TRUE(ReadImages(b.h.cmd.sink.bytes).empty());
  // A zeroed surface has a null dhpdev and so no printer behind it. Even a solid fill, which needs
  // no source, is refused, with the last error set.
  SURFOBJ stranger{};
  EXPECT_EQ(blt_BitBlt(&stranger, nullptr, nullptr, nullptr, nullptr, &rect, &rect, nullptr, nullptr, nullptr,
                       nullptr, 0),
            FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(BitBlt, MaskedRop4NeverTurnsTheImageAndKeepsThePagesRotationSwitch)
{
  // Both outcomes are run because the rotation switch must read 1 again after a failed call as
  // well as after a successful one.
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing);
    Blt b;
    b.h.pdev->job.imageRotation = 1;
    // Width and height differ so that a turned image would show: its width would be 80 instead of
    // the 70 expected below.
    Surface source(BMF_24BPP, 70, 80);
    Surface mask(BMF_1BPP, 70, 80);
    RECTL rect{0, 0, 70, 80};
    POINTL origin{0, 0};
    // The raster operation goes out; the image operator does not fit.
    if (failing) b.h.cmd.sink.limit = 24;
    // In 0xAACC the low byte copies the source where the mask is set, and the high byte keeps the
    // destination where it is clear.
    const BOOL result = blt_BitBlt(&b.device, source.so, mask.so, nullptr, nullptr, &rect, &rect, &origin, &origin,
                                   nullptr, nullptr, 0xAACC);
    EXPECT_EQ(result, failing ? FALSE : TRUE);
    EXPECT_EQ(b.h.pdev->job.imageRotation, 1);
    if (failing) continue;
    const auto images = ReadImages(b.h.cmd.sink.bytes);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].Op("width"), 70);
    EXPECT_EQ(images[0].Op("mask"), 2);
  }
}

TEST(BitBlt, OnlyDeepSourceCopiesWithReductionOnAreReduced)
{
  struct Case {
    const char* name;
    ULONG format;
    int kind;
    DWORD code;
    LONG on;
    LONG dpi;
    int reduced;
    DWORD width;
  };
  // Only the first row passes every condition. Its 1000 source pixels cover 1000 device pixels at
  // 600 dpi, so a 300 dpi goal needs 1000 * 300 / 600 = 500. With a goal of 600 dpi the image
  // already fits and is left alone.
  const Case cases[] = {
      {"24 bits at 300 of 600 dpi", BMF_24BPP, 2, 0xCC, 1, 300, 1, 500},
      {"8 bits never", BMF_8BPP, 2, 0xCC, 1, 300, 0, 0},
      {"reduction off", BMF_24BPP, 2, 0xCC, 0, 300, 0, 0},
      {"no target resolution", BMF_32BPP, 2, 0xCC, 1, 0, 0, 0},
      {"another raster op", BMF_16BPP, 2, 0x66, 1, 300, 0, 0},
      {"masked", BMF_24BPP, 3, 0xAACC, 1, 300, 0, 0},
      {"already small enough", BMF_24BPP, 2, 0xCC, 1, 600, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface source(c.format, 4, 4);
    // The extent is passed separately from the 4 by 4 bitmap, and the expected width of 500
    // follows from it.
    const SIZEL extent{1000, 1000};
    // A mirrored target counts by its size.
    const RECTL target{1000, 0, 0, 1000};
    ImageReduction state{0, nullptr, 1000, 1000};
    EXPECT_EQ(img_DecideReduction(&state, source.so, &extent, &target, c.kind, c.code, c.on, c.dpi, 600, 600),
              c.reduced);
    if (c.reduced == 0) {
      // A refusal leaves the pointer null, so there is nothing to free on this path.
      EXPECT_EQ(state.reducer, nullptr);
      continue;
    }
    EXPECT_EQ(state.width, c.width);
    // A positive decision leaves a reducer in the state, and the caller has to free it.
    img_FreeReducer(state.reducer);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
