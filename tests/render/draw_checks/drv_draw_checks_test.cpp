// The checking bodies of the bit-block and path exports against recording stand-ins of the blit and path
// bodies: what each forwards (the argument table of the exports), and what it refuses before forwarding.
#include "render/pipeline/drv_draw_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "render/pipeline/drv_bodies.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// What the blit stand-in received; rectangles and points are copied, since the bodies may pass locals.
struct BlitCall {
  SURFOBJ* target;
  SURFOBJ* source;
  SURFOBJ* mask;
  CLIPOBJ* clip;
  XLATEOBJ* translate;
  // Kept as an address, since the exports are expected to hand on the caller's own rectangle and
  // not a copy.
  RECTL* targetRect;
  // Empty when the body was given a null rectangle, which keeps null apart from a rectangle of
  // zeros.
  std::optional<RECTL> sourceRect;
  std::optional<POINTL> sourcePoint;
  // The address is recorded beside the copy because the copy and blit exports hand on the caller's
  // own point, while a stretch makes one from a corner. It may point to a local that is gone after
  // the call, so compare it and do not read through it.
  POINTL* sourcePointAddress;
  POINTL* maskPoint;
  BRUSHOBJ* brush;
  POINTL* brushOrigin;
  ROP4 rop4;
};

// Pointers are stored as they came and compared for identity; nothing behind them is read after
// the call.
struct PathCall {
  SURFOBJ* surface;
  PATHOBJ* path;
  CLIPOBJ* clip;
  XFORMOBJ* transform;
  BRUSHOBJ* strokeBrush;
  LINEATTRS* lineAttributes;
  BRUSHOBJ* fillBrush;
  POINTL* brushOrigin;
  MIX mix;
  FLONG fillOptions;
  // Tells which of the three path exports made the call, since they share one body.
  ULONG mode;
};

std::optional<BlitCall> g_blit;
std::optional<PathCall> g_path;
constexpr BOOL kBodyAnswer = 7;  // tells the body's answer from a plain TRUE

std::optional<RECTL> Copy(const RECTL* r) { return r != nullptr ? std::optional<RECTL>(*r) : std::nullopt; }
std::optional<POINTL> Copy(const POINTL* p) { return p != nullptr ? std::optional<POINTL>(*p) : std::nullopt; }
// An empty record compares unequal to everything, and the test of a comes first so that an empty
// optional is never read.
bool Same(const std::optional<RECTL>& a, const RECTL& b)
{
  return a && a->left == b.left && a->top == b.top && a->right == b.right && a->bottom == b.bottom;
}
bool Same(const std::optional<POINTL>& a, const POINTL& b) { return a && a->x == b.x && a->y == b.y; }

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

// Takes the place of the real blit body under its own name and signature, so it must stay outside
// the unnamed namespace for the exports to link to it. It draws nothing, records its arguments and
// gives an answer that the exports must return unchanged.
BOOL blt_BitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translate,
                RECTL* targetRect, RECTL* sourceRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                POINTL* brushOrigin, ROP4 rop4)
{
  g_blit = BlitCall{target,           source,    mask,      clip,  translate,   targetRect, Copy(sourceRect),
                    Copy(sourcePoint), sourcePoint, maskPoint, brush, brushOrigin, rop4};
  return kBodyAnswer;
}

// Replaces the path body in the same way, at global scope and with a matching signature, and
// records its arguments in g_path.
BOOL path_DrawPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* strokeBrush,
                   LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush, POINTL* brushOrigin, MIX mix, FLONG fillOptions,
                   ULONG mode)
{
  g_path = PathCall{surface, path, clip, transform, strokeBrush, lineAttributes, fillBrush, brushOrigin, mix,
                    fillOptions, mode};
  return kBodyAnswer;
}

namespace { namespace MIREL_UNITY_ID {

// Stand-in objects: only their addresses travel.
template <typename T>
T* Fake(int n)
{
  // Each type T has a storage of its own, and within one type a different n gives a different
  // address, so the two brushes need different numbers. n runs from 0 to 7. The bytes are no real
  // objects, so code under test may hand the pointers on but not use what they point to.
  static BYTE storage[8][64];
  return reinterpret_cast<T*>(storage[n]);
}

// The members are public because the table of refused calls reaches them through a DrawChecks
// reference from lambdas inside a derived test class, where protected access through the base type
// would not compile.
class DrawChecks : public ::testing::Test {
 public:
  void SetUp() override
  {
    g_blit.reset();
    g_path.reset();
    // The type is the one field filled in; it is what tells a device surface from a bitmap in the
    // checks.
    device_.iType = STYPE_DEVICE;
    bitmap_.iType = STYPE_BITMAP;
  }
  SURFOBJ device_{};
  SURFOBJ bitmap_{};
  CLIPOBJ* clip_ = Fake<CLIPOBJ>(0);
  XLATEOBJ* translate_ = Fake<XLATEOBJ>(1);
  BRUSHOBJ* brush_ = Fake<BRUSHOBJ>(2);
  BRUSHOBJ* fill_ = Fake<BRUSHOBJ>(3);
  PATHOBJ* path_ = Fake<PATHOBJ>(4);
  XFORMOBJ* transform_ = Fake<XFORMOBJ>(5);
  SURFOBJ* mask_ = Fake<SURFOBJ>(6);
  // 100 by 200, twice the 50 by 100 of the source. The corners and points of the fixture differ
  // from each other, so a mixed-up argument cannot pass by chance.
  RECTL target_{10, 20, 110, 220};
  RECTL source_{3, 4, 53, 104};
  POINTL sourcePoint_{7, 8};
  POINTL maskPoint_{1, 2};
  POINTL brushOrigin_{5, 6};
  // Differs from brushOrigin_, so a test can tell which of the two origins was forwarded.
  POINTL halftoneOrigin_{9, 9};
};

TEST_F(DrawChecks, CopyBitsToTheDeviceCopiesTheTargetRectangle)
{
  EXPECT_EQ(pdev_CopyBits(&device_, &bitmap_, clip_, translate_, &target_, &sourcePoint_), kBodyAnswer);
  ASSERT_TRUE(g_blit);
  EXPECT_EQ(g_blit->target, &device_);
  EXPECT_EQ(g_blit->source, &bitmap_);
  EXPECT_EQ(g_blit->mask, nullptr);
  EXPECT_EQ(g_blit->clip, clip_);
  EXPECT_EQ(g_blit->translate, translate_);
  EXPECT_EQ(g_blit->targetRect, &target_);
  // The export has no source rectangle of its own, so the body gets the values of the target, 10,
  // 20, 110, 220, and not a rectangle moved to the source point (7, 8).
  EXPECT_TRUE(Same(g_blit->sourceRect, target_));
  EXPECT_EQ(g_blit->sourcePointAddress, &sourcePoint_);
  EXPECT_EQ(g_blit->maskPoint, nullptr);
  EXPECT_EQ(g_blit->brush, nullptr);
  EXPECT_EQ(g_blit->brushOrigin, nullptr);
  // CC is the source-copy code; it stands in both bytes, so the copy does not depend on a mask.
  EXPECT_EQ(g_blit->rop4, 0xCCCCu);
}

TEST_F(DrawChecks, BitBltKeepsTheCallersBrushAndRop)
{
  // The two bytes of the ROP differ on purpose: CC copies the source where the mask is set, AA
  // leaves the target alone elsewhere. Swapping the bytes or repeating one of them would fail the
  // check below.
  EXPECT_EQ(pdev_BitBlt(&device_, &bitmap_, mask_, clip_, translate_, &target_, &sourcePoint_, &maskPoint_, brush_,
                        &brushOrigin_, 0xAACC),
            kBodyAnswer);
  ASSERT_TRUE(g_blit);
  EXPECT_EQ(g_blit->mask, mask_);
  EXPECT_TRUE(Same(g_blit->sourceRect, target_));
  EXPECT_EQ(g_blit->sourcePointAddress, &sourcePoint_);
  EXPECT_EQ(g_blit->maskPoint, &maskPoint_);
  EXPECT_EQ(g_blit->brush, brush_);
  EXPECT_EQ(g_blit->brushOrigin, &brushOrigin_);
  EXPECT_EQ(g_blit->rop4, 0xAACCu);
  // A blit without a source (a pattern fill) is forwarded as it is.
  g_blit.reset();
  // F0 is the pattern-copy code, which needs no source, so a null source is valid here although
  // CopyBits refuses one.
  EXPECT_EQ(pdev_BitBlt(&device_, nullptr, nullptr, clip_, nullptr, &target_, nullptr, nullptr, brush_, nullptr,
                        0xF0F0),
            kBodyAnswer);
  ASSERT_TRUE(g_blit);
  EXPECT_EQ(g_blit->source, nullptr);
}

TEST_F(DrawChecks, StretchesStartAtTheSourceRectanglesCorner)
{
  EXPECT_EQ(pdev_StretchBlt(&device_, &bitmap_, mask_, clip_, translate_, nullptr, &halftoneOrigin_, &target_,
                            &source_, &maskPoint_, 3),
            kBodyAnswer);
  ASSERT_TRUE(g_blit);
  EXPECT_TRUE(Same(g_blit->sourceRect, source_));
  // The corner of source_, and not sourcePoint_ (7, 8): a stretch receives no source point, so the
  // export derives it from the rectangle's left and top.
  EXPECT_TRUE(Same(g_blit->sourcePoint, POINTL{3, 4}));
  EXPECT_EQ(g_blit->maskPoint, &maskPoint_);
  EXPECT_EQ(g_blit->brush, nullptr);
  // The plain stretch has no brush, so the halftone origin it was given is not passed on.
  EXPECT_EQ(g_blit->brushOrigin, nullptr);
  EXPECT_EQ(g_blit->rop4, 0xCCCCu);

  // Without the reset, the record of the first stretch would satisfy the ASSERT after the second
  // call.
  g_blit.reset();
  EXPECT_EQ(pdev_StretchBltROP(&device_, &bitmap_, mask_, clip_, translate_, nullptr, &halftoneOrigin_, &target_,
                               &source_, &maskPoint_, 3, brush_, 0x5A5A),
            kBodyAnswer);
  ASSERT_TRUE(g_blit);
  EXPECT_TRUE(Same(g_blit->sourceRect, source_));
  EXPECT_TRUE(Same(g_blit->sourcePoint, POINTL{3, 4}));
  EXPECT_EQ(g_blit->brush, brush_);
  // With a brush in play the halftone origin takes the place of the brush origin, unlike in the
  // plain stretch above.
  EXPECT_EQ(g_blit->brushOrigin, &halftoneOrigin_);
  EXPECT_EQ(g_blit->rop4, 0x5A5Au);
}

// Reading back from the device surface or a device bitmap never reaches the blit body: the target is erased
// to white.
TEST_F(DrawChecks, CopyFromTheDeviceOnlyErases)
{
  // Two 24-bit pixels in one row: 6 bytes of pixels, padded to a multiple of 4, so 8 bytes in the
  // bitmap.
  HBITMAP handle = EngCreateBitmap(SIZEL{2, 1}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* bits = EngLockSurface(reinterpret_cast<HSURF>(handle));
  ASSERT_NE(bits, nullptr);
  RECTL all{0, 0, 2, 1};
  for (USHORT type : {STYPE_DEVICE, STYPE_DEVBITMAP}) {
    SCOPED_TRACE(type);
    // Filled with a value other than white before each round, so that white left by the first
    // source type cannot pass for the work of the second.
    std::memset(bits->pvBits, 0x12, bits->cjBits);
    SURFOBJ source{};
    source.iType = type;
    EXPECT_TRUE(pdev_CopyBits(bits, &source, nullptr, nullptr, &all, &sourcePoint_));
    EXPECT_FALSE(g_blit);
    const BYTE* p = static_cast<const BYTE*>(bits->pvScan0);
    // Covers the 6 pixel bytes; the padding behind them is left unchecked.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p[i], 0xFF) << i;
  }
  EngDeleteSurface(reinterpret_cast<HSURF>(handle));
}

TEST_F(DrawChecks, PathsForwardTheirModeAndOnlyTheirOwnArguments)
{
  // Cosmetic because its flags are zero, that is, without LA_GEOMETRIC.
  LINEATTRS cosmetic{};
  LINEATTRS geometric{};
  geometric.fl = LA_GEOMETRIC;

  // A cosmetic line needs no transform.
  EXPECT_EQ(pdev_StrokePath(&device_, path_, clip_, nullptr, brush_, &brushOrigin_, &cosmetic, R2_COPYPEN),
            kBodyAnswer);
  ASSERT_TRUE(g_path);
  EXPECT_EQ(g_path->mode, PATH_STROKE);
  EXPECT_EQ(g_path->strokeBrush, brush_);
  EXPECT_EQ(g_path->lineAttributes, &cosmetic);
  EXPECT_EQ(g_path->fillBrush, nullptr);
  EXPECT_EQ(g_path->transform, nullptr);
  // A stroke has no fill options, so the export supplies 0.
  EXPECT_EQ(g_path->fillOptions, 0u);
  EXPECT_EQ(g_path->brushOrigin, &brushOrigin_);
  EXPECT_EQ(g_path->mix, static_cast<MIX>(R2_COPYPEN));

  g_path.reset();
  // The options value 2 differs from the 0 of a stroke and the 1 used below, so a fixed value in
  // the export would be noticed.
  EXPECT_EQ(pdev_FillPath(&device_, path_, clip_, fill_, &brushOrigin_, R2_NOT, 2), kBodyAnswer);
  ASSERT_TRUE(g_path);
  EXPECT_EQ(g_path->mode, PATH_FILL);
  EXPECT_EQ(g_path->strokeBrush, nullptr);
  EXPECT_EQ(g_path->lineAttributes, nullptr);
  // A fill draws no line, so the line attributes, the stroke brush and the transform arrive as
  // null.
  EXPECT_EQ(g_path->transform, nullptr);
  EXPECT_EQ(g_path->fillBrush, fill_);
  EXPECT_EQ(g_path->fillOptions, 2u);

  g_path.reset();
  // The geometric line needs the transform here, and the body gets the stroke and the fill
  // arguments in one call.
  EXPECT_EQ(pdev_StrokeAndFillPath(&device_, path_, clip_, transform_, brush_, &geometric, fill_, &brushOrigin_,
                                   R2_COPYPEN, 1),
            kBodyAnswer);
  ASSERT_TRUE(g_path);
  EXPECT_EQ(g_path->mode, PATH_STROKE_AND_FILL);
  EXPECT_EQ(g_path->transform, transform_);
  EXPECT_EQ(g_path->strokeBrush, brush_);
  EXPECT_EQ(g_path->fillBrush, fill_);
  EXPECT_EQ(g_path->lineAttributes, &geometric);
  EXPECT_EQ(g_path->fillOptions, 1u);
}

// Every refused call answers FALSE with ERROR_INVALID_PARAMETER and reaches no body.
TEST_F(DrawChecks, RefusedCallsReachNoBody)
{
  LINEATTRS geometric{};
  geometric.fl = LA_GEOMETRIC;
  LINEATTRS cosmetic{};
  struct Case {
    const char* name;
    // A plain function pointer, which a lambda converts to only if it captures nothing; the
    // fixture and the two kinds of line therefore come in as parameters.
    BOOL (*call)(DrawChecks& t, LINEATTRS* geometric, LINEATTRS* cosmetic);
  };
  const Case cases[] = {
      {"copy without target",
       [](DrawChecks& t, LINEATTRS*, LINEATTRS*) {
         return pdev_CopyBits(nullptr, &t.bitmap_, nullptr, nullptr, &t.target_, &t.sourcePoint_);
       }},
      {"copy without source",
       [](DrawChecks& t, LINEATTRS*, LINEATTRS*) {
         return pdev_CopyBits(&t.device_, nullptr, nullptr, nullptr, &t.target_, &t.sourcePoint_);
       }},
      {"copy without target rectangle",
       [](DrawChecks& t, LINEATTRS*, LINEATTRS*) {
         return pdev_CopyBits(&t.device_, &t.bitmap_, nullptr, nullptr, nullptr, &t.sourcePoint_);
       }},
      {"copy from a bitmap to a bitmap",
       [](DrawChecks& t, LINEATTRS*, LINEATTRS*) {
         // With a bitmap at both ends no device surface is involved, and the copy is refused.
         SURFOBJ other{};
         other.iType = STYPE_BITMAP;
         return pdev_CopyBits(&other, &t.bitmap_, nullptr, nullptr, &t.target_, &t.sourcePoint_);
       }},
      {"copy from a bitmap to a device bitmap",
       [](DrawChecks& t, LINEATTRS*, LINEATTRS*) {
         SURFOBJ other{};
         // A device bitmap is no valid target for these bits either, although as a source it is
         // treated like the device and leads to the erase.
         other.iType = STYPE_DEVBITMAP;
         return pdev_CopyBits(&other, &t.bitmap_, nullptr, nullptr, &t.target_, &t.sourcePoint_);
       }},
      {"stretch without target",
       [](DrawChecks& t, LINEATTRS*, LINEATTRS*) {
         return pdev_StretchBlt(nullptr, &t.bitmap_, nullptr, nullptr, nullptr, nullptr, nullptr, &t.target_,
                                &t.source_, nullptr, 3);
       }},
      {"stretch without source rectangle",
       [](DrawChecks& t, LINEATTRS*, LINEATTRS*) {
         // Without the source rectangle there is no corner from which the start point could be
         // taken.
         return pdev_StretchBlt(&t.device_, &t.bitmap_, nullptr, nullptr, nullptr, nullptr, nullptr, &t.target_,
                                nullptr, nullptr, 3);
       }},
      {"blit without target",
       [](DrawChecks& t, LINEATTRS*, LINEATTRS*) {
         return pdev_BitBlt(nullptr, &t.bitmap_, nullptr, nullptr, nullptr, &t.target_, nullptr, nullptr, nullptr,
                            nullptr, 0xCCCC);
       }},
      {"blit without target rectangle",
       [](DrawChecks& t, LINEATTRS*, LINEATTRS*) {
         return pdev_BitBlt(&t.device_, &t.bitmap_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, 0xCCCC);
       }},
      {"stretch with ROP without source rectangle",
       [](DrawChecks& t, LINEATTRS*, LINEATTRS*) {
         return pdev_StretchBltROP(&t.device_, &t.bitmap_, nullptr, nullptr, nullptr, nullptr, nullptr, &t.target_,
                                   nullptr, nullptr, 3, nullptr, 0xCCCC);
       }},
      {"geometric stroke without transform",
       [](DrawChecks& t, LINEATTRS* g, LINEATTRS*) {
         // The width of a geometric line is given in world units, so it cannot be drawn without a
         // transform; the same call with a cosmetic line is accepted.
         return pdev_StrokePath(&t.device_, t.path_, nullptr, nullptr, nullptr, nullptr, g, R2_COPYPEN);
       }},
      {"stroke without line attributes",
       [](DrawChecks& t, LINEATTRS*, LINEATTRS*) {
         // The transform is supplied, so its absence cannot be what causes the refusal.
         return pdev_StrokePath(&t.device_, t.path_, nullptr, t.transform_, nullptr, nullptr, nullptr, R2_COPYPEN);
       }},
      {"stroke without path",
       [](DrawChecks& t, LINEATTRS*, LINEATTRS* c) {
         // Uses the cosmetic line, which needs no transform, so that the null transform is not
         // what gets the call refused.
         return pdev_StrokePath(&t.device_, nullptr, nullptr, nullptr, nullptr, nullptr, c, R2_COPYPEN);
       }},
      {"stroke without surface",
       [](DrawChecks& t, LINEATTRS*, LINEATTRS* c) {
         return pdev_StrokePath(nullptr, t.path_, nullptr, nullptr, nullptr, nullptr, c, R2_COPYPEN);
       }},
      {"fill without path",
       [](DrawChecks& t, LINEATTRS*, LINEATTRS*) {
         return pdev_FillPath(&t.device_, nullptr, nullptr, t.fill_, nullptr, R2_COPYPEN, 0);
       }},
      {"fill without surface",
       [](DrawChecks& t, LINEATTRS*, LINEATTRS*) {
         return pdev_FillPath(nullptr, t.path_, nullptr, t.fill_, nullptr, R2_COPYPEN, 0);
       }},
      {"geometric stroke and fill without transform",
       [](DrawChecks& t, LINEATTRS* g, LINEATTRS*) {
         // The fill part does not lift the rule for the line: a geometric stroke still needs its
         // transform.
         return pdev_StrokeAndFillPath(&t.device_, t.path_, nullptr, nullptr, nullptr, g, t.fill_, nullptr,
                                       R2_COPYPEN, 0);
       }},
      {"stroke and fill without line attributes",
       [](DrawChecks& t, LINEATTRS*, LINEATTRS*) {
         return pdev_StrokeAndFillPath(&t.device_, t.path_, nullptr, t.transform_, nullptr, nullptr, t.fill_, nullptr,
                                       R2_COPYPEN, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row, so a call that wrongly got through is reported under its own name and
    // not again in the rows after it.
    g_blit.reset();
    g_path.reset();
    // Clears the code left by the previous row; otherwise a call that fails without setting an
    // error would still pass the check below.
    SetLastError(ERROR_SUCCESS);
    // A call that reached a body would answer 7 and fail here, before the records are looked at.
    EXPECT_FALSE(c.call(*this, &geometric, &cosmetic));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(g_blit);
    EXPECT_FALSE(g_path);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
