// Paths and the device clip through the path body: the clip state through a page and its cached path, the
// shapes drawn as one operator, long point runs, pen styles at two resolutions, and writes that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/draw/brush.h"
#include "render/draw/path_clip.h"
#include "render/pipeline/drv_bodies.h"
#include "tests/render/draw_pdev_fixture.h"
#include "win/ddi_services.h"

namespace { namespace MIREL_UNITY_ID {

using drawtest::Lines;

// Gives whole pixels in 28.4 fixed point, sixteen units to the pixel, so Fix(10) is 160. Path
// points need it; clip rectangles are given in plain pixels.
constexpr LONG Fix(LONG pixels) { return pixels * 16; }
constexpr ULONG kBlue = 0x000000FF;  // device colour 0x00RRGGBB

// These deleters tie each engine object to the call that frees it, so a test that leaves early
// through an ASSERT still releases its paths, clips and brush.
struct PathDeleter {
  void operator()(PATHOBJ* p) const { EngDeletePath(p); }
};
using Path = std::unique_ptr<PATHOBJ, PathDeleter>;
struct ClipDeleter {
  void operator()(CLIPOBJ* c) const { EngDeleteClip(c); }
};
using Clip = std::unique_ptr<CLIPOBJ, ClipDeleter>;
struct BrushDeleter {
  void operator()(BRUSHOBJ* b) const { plat_DeleteBrush(b); }
};
using Brush = std::unique_ptr<BRUSHOBJ, BrushDeleter>;

// A closed figure through the points (28.4).
void AddFigure(PATHOBJ* path, const std::vector<POINTFIX>& points)
{
  // Needs at least one point. An ASSERT here leaves just this helper, so a failed call marks the
  // test as failed while the caller carries on with an unfinished path.
  ASSERT_TRUE(PATHOBJ_bMoveTo(path, points[0]));
  ASSERT_TRUE(PATHOBJ_bPolyLineTo(path, points.data() + 1, static_cast<ULONG>(points.size() - 1)));
  ASSERT_TRUE(PATHOBJ_bCloseFigure(path));
}

// A rectangle in pixels, a horizontal edge first.
Path RectPath(LONG l, LONG t, LONG r, LONG b)
{
  Path path(EngCreatePath());
  // The order is top left, top right, bottom right, bottom left, and closing the figure supplies
  // the left edge. The horizontal first edge matters: the shapes test shows that a rectangle
  // starting with a vertical edge is written as a general path instead of CG.
  AddFigure(path.get(), {{Fix(l), Fix(t)}, {Fix(r), Fix(t)}, {Fix(r), Fix(b)}, {Fix(l), Fix(b)}});
  return path;
}

Clip RectClip(std::vector<RECTL> rects)
{
  Clip clip(EngCreateClip());
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns one.
  EXPECT_TRUE(plat_SetClipRegion(clip.get(), rects.data(), static_cast<ULONG>(rects.size())));
  return clip;
}

LINEATTRS Cosmetic()
{
  LINEATTRS la{};
  // The width is a union: a pen without LA_GEOMETRIC holds it in the integer member l, a geometric
  // one in the float member e. With cstyle left at zero the pen is solid.
  la.elWidth.l = 1;
  return la;
}

LINEATTRS Geometric(FLOAT width)
{
  LINEATTRS la{};
  // This flag makes elWidth, the style array and the style state floats. Tests that add dashes to
  // this pen must fill the e members, not l.
  la.fl = LA_GEOMETRIC;
  la.iJoin = JOIN_MITER;
  la.iEndCap = ENDCAP_BUTT;
  la.elWidth.e = width;
  la.eMiterLimit = 10.0F;
  return la;
}

class PathDrawTest : public drawtest::DrawPdevTest {
 protected:
  void SetUp() override
  {
    // The base fixture is set up before the brush is made, and TearDown undoes the two in reverse,
    // so the brush is gone before the base fixture is taken down.
    DrawPdevTest::SetUp();
    brush_.reset(plat_CreateSolidBrush(kBlue));
  }
  void TearDown() override
  {
    brush_.reset();
    DrawPdevTest::TearDown();
  }

  BOOL Fill(PATHOBJ* path, CLIPOBJ* clip)
  {
    // The brush goes in the fill slot, after the pen; Stroke passes the same brush in the slot
    // before the pen. A fill has no transform and no line attributes.
    return path_DrawPath(&surface_, path, clip, nullptr, nullptr, nullptr, brush_.get(), nullptr, R2_COPYPEN,
                         FP_WINDINGMODE, PATH_FILL);
  }
  BOOL Stroke(PATHOBJ* path, CLIPOBJ* clip, LINEATTRS* pen, XFORMOBJ* transform = nullptr)
  {
    return path_DrawPath(&surface_, path, clip, transform, brush_.get(), pen, nullptr, nullptr, R2_COPYPEN, 0,
                         PATH_STROKE);
  }
  // The lines written, without the pen and brush state that precedes the drawing.
  Lines Drawing()
  {
    Lines out;
    for (const std::string& line : Take()) {
      // The comparison is case sensitive, which matters for widths: "AD width=2" is dropped, but a
      // fractional "Ad width=2.5" would stay. The join, cap and miter lines (AF, AE, AG) and the
      // paint mode (AK) also stay, so geometric pens show them in the expected output.
      const std::string code = line.substr(0, 2);
      if (code != "AL" && code != "AM" && code != "AJ" && code != "AD" && code != "AH") out.push_back(line);
    }
    return out;
  }

  Brush brush_;
};

// ---- The clip state machine --------------------------------------------------------------------------------

TEST_F(PathDrawTest, ClipStateThroughAPageWithItsCachedPath)
{
  Path rect = RectPath(10, 10, 20, 20);
  Clip complex = RectClip({{0, 0, 50, 30}, {0, 30, 80, 60}});
  path_ResetClipState(pdev_);

  ASSERT_TRUE(Fill(rect.get(), complex.get()));
  const Lines first = Drawing();
  // Stops the test before front() and first[1] are read from a list that is too short.
  ASSERT_GE(first.size(), 4u);
  EXPECT_EQ(first.front(), "AR") << "a page start resets the device clip before the first clip";
  EXPECT_EQ(first[1], "BA");
  EXPECT_NE(std::find(first.begin(), first.end(), "AC"), first.end());
  EXPECT_EQ(pdev_->clip.state, PATH_CLIP_PATH);
  EXPECT_EQ(pdev_->clip.path.subpathCount, 2u);
  // Each of the two rectangles is a subpath of four points. A subpath record counts as two units
  // of 8 bytes and a point as one, so the copy takes (4 + 8) * 8 = 96 bytes.
  EXPECT_EQ(pdev_->clip.path.byteLength, (2u * 2 + 8) * 8);

  // Neither the clip nor the paint mode has changed since the first fill, so both are left out and
  // just the rectangle remains.
  ASSERT_TRUE(Fill(rect.get(), complex.get()));
  EXPECT_EQ(Drawing(), (Lines{"CG x0=10 y0=10 x1=20 y1=20"})) << "the same clip path writes nothing";

  // A new page: the cached copy is dropped and the same clip is sent again after AR.
  path_ResetClipState(pdev_);
  // Resetting the clip alone would not bring back the first output. The cached paint mode has to
  // be forgotten too, or the AK line would be missing from the comparison with first.
  ASSERT_EQ(pdl_EndPageState(pdev_->commands), 0);
  EXPECT_EQ(pdev_->clip.path.entries, nullptr);
  ASSERT_TRUE(Fill(rect.get(), complex.get()));
  EXPECT_EQ(Drawing(), first);

  // Another complex clip replaces the cached one.
  Clip other = RectClip({{0, 0, 40, 30}, {0, 30, 80, 60}});
  ASSERT_TRUE(Fill(rect.get(), other.get()));
  const Lines replaced = Drawing();
  ASSERT_FALSE(replaced.empty());
  // The new region lies inside the old one, yet the device clip is reset first. A path clip is
  // replaced, not narrowed in place as a rectangle clip can be.
  EXPECT_EQ(replaced.front(), "AR");
  EXPECT_EQ(pdev_->clip.state, PATH_CLIP_PATH);
}

TEST_F(PathDrawTest, RectangleClipsWriteOnlyWhatChanges)
{
  // The rows are steps of one sequence, not independent cases: each starts from the device clip
  // left by the row before, so reordering them changes what is expected.
  struct Case {
    const char* name;
    RECTL clip;
    Lines clipLines;  // what precedes the drawing
    LONG state;
  };
  // The drawing is a stroked rectangle of (10, 10)-(20, 20) pixels: its bounds are (10, 10, 21, 21).
  const Case cases[] = {
      {"a first clip", {0, 0, 15, 100}, {"AB left=0 top=0 right=15 bottom=100"}, PATH_CLIP_RECT},
      {"the same clip", {0, 0, 15, 100}, {}, PATH_CLIP_RECT},
      {"a narrower clip inside it", {0, 5, 15, 100}, {"AB left=0 top=5 right=15 bottom=100"}, PATH_CLIP_RECT},
      {"a wider clip", {0, 0, 18, 100}, {"AR", "AB left=0 top=0 right=18 bottom=100"}, PATH_CLIP_RECT},
      {"a clip given right to left", {18, 100, 0, 0}, {}, PATH_CLIP_RECT},
      {"a clip that holds the drawing", {0, 0, 40, 40}, {"AR"}, PATH_CLIP_NONE},
      {"again one that holds it", {5, 5, 30, 30}, {}, PATH_CLIP_NONE},
  };
  Path rect = RectPath(10, 10, 20, 20);
  LINEATTRS pen = Cosmetic();
  // The device clip can be narrowed by another AB, but widening needs AR first. Going from
  // right=15 to right=18 therefore writes AR and AB, while top=5 inside the old clip writes AB
  // alone. {18, 100, 0, 0} is the same area as {0, 0, 18, 100} once its edges are ordered, so it
  // writes nothing. {0, 0, 40, 40} holds the drawing's bounds, so the clip is dropped with a
  // single AR.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clip clip(EngCreateClip());
    // The engine's clip object as given (plat_SetClipRegion would normalise it).
    clip->iDComplexity = DC_RECT;
    clip->rclBounds = c.clip;
    ASSERT_TRUE(Stroke(rect.get(), clip.get(), &pen));
    Lines expected = c.clipLines;
    expected.push_back("CG x0=10 y0=10 x1=20 y1=20");
    Lines drawn = Drawing();
    std::erase(drawn, std::string("AK mode=1"));  // cached: only the first case writes it
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(pdev_->clip.state, c.state);
  }
}

TEST_F(PathDrawTest, AResetThatFailsFailsTheCallAndKeepsTheState)
{
  Path rect = RectPath(10, 10, 20, 20);
  Clip clip = RectClip({{0, 0, 15, 100}});
  LINEATTRS pen = Cosmetic();
  ASSERT_TRUE(Stroke(rect.get(), clip.get(), &pen));
  ASSERT_EQ(pdev_->clip.state, PATH_CLIP_RECT);
  (void)Take();

  // Each of these clips needs AR before anything else, because none can be reached by narrowing
  // the rectangle already set. The write that fails is thus the reset itself.
  struct Case {
    const char* name;
    CLIPOBJ* clip;
  };
  Clip trivial(EngCreateClip());
  Clip wider = RectClip({{0, 0, 18, 100}});
  Clip complex = RectClip({{0, 0, 50, 30}, {0, 30, 80, 60}});
  const Case cases[] = {{"no clip", nullptr}, {"a trivial clip", trivial.get()}, {"a wider rectangle", wider.get()},
                        {"a complex clip", complex.get()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailWrites();
    EXPECT_FALSE(Stroke(rect.get(), c.clip, &pen));
    // The state may change only after the reset has been written. If it were cleared early, a
    // later unclipped drawing would skip AR and be cut by the old rectangle. It also gives the
    // next case the same starting point.
    EXPECT_EQ(pdev_->clip.state, PATH_CLIP_RECT) << "the device still has its clip";
    AllowWrites();
  }
  // With writes working again, the same unclipped stroke must still send AR, which shows that the
  // earlier failures did not lose track of the device clip.
  ASSERT_TRUE(Stroke(rect.get(), nullptr, &pen));
  const Lines lines = Drawing();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "AR");
  EXPECT_EQ(pdev_->clip.state, PATH_CLIP_NONE);
}

TEST_F(PathDrawTest, AClipPathWithoutRoomIsSentEveryTime)
{
  Path rect = RectPath(10, 10, 20, 20);
  Clip complex = RectClip({{0, 0, 50, 30}, {0, 30, 80, 60}});
  const HANDLE heap = pdev_->heap;
  pdev_->heap = nullptr;  // no heap: no copy can be kept
  // The second pass is the one that matters: with no kept copy there is nothing to compare the
  // clip with, so the path has to be sent again rather than taken as already set. The missing copy
  // does not fail the drawing.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(Fill(rect.get(), complex.get()));
    const Lines codes = Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), "AC"), codes.end());
    EXPECT_EQ(pdev_->clip.path.entries, nullptr);
  }
  pdev_->heap = heap;
}

TEST_F(PathDrawTest, StoredCopiesKeepAQueuedImagesClip)
{
  Path clipPath(EngCreatePath());
  AddFigure(clipPath.get(), {{0, 0}, {Fix(30), 0}, {Fix(30), Fix(30)}, {0, Fix(30)}});
  // A triangle after the rectangle gives the subpaths different lengths, four and three points, so
  // the copy's size is (4 + 7) * 8 = 88 bytes.
  AddFigure(clipPath.get(), {{Fix(40), 0}, {Fix(50), Fix(10)}, {Fix(40), Fix(20)}});
  PathCopy copy{};
  ASSERT_EQ(path_CopyClipPath(clipPath.get(), &copy), 1);
  EXPECT_EQ(copy.subpathCount, 2u);
  EXPECT_EQ(copy.byteLength, (2u * 2 + 7) * 8);
  // Records and points share one block: the records come first and the points follow, packed in
  // order. The second subpath's points therefore start four points past the end of the two
  // records, and freeing entries frees them all.
  EXPECT_EQ(copy.entries[1].points, reinterpret_cast<POINTFIX*>(copy.entries + 2) + 4);

  ASSERT_EQ(path_SetClip(pdev_, nullptr, nullptr, nullptr, &copy), 1);
  const Lines first = Take();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back(), "AC");
  EXPECT_EQ(path_CopiesEqual(&copy, &pdev_->clip.path), 1);
  EXPECT_NE(pdev_->clip.path.entries, copy.entries) << "the PDEV keeps a copy of its own";
  // The caller's copy is compared by content with the one the PDEV holds, so setting it again
  // writes nothing even though the two have different addresses.
  ASSERT_EQ(path_SetClip(pdev_, nullptr, nullptr, nullptr, &copy), 1);
  EXPECT_TRUE(Take().empty());

  // The same path from the engine is the same clip.
  Clip clip(EngCreateClip());
  clip->iDComplexity = DC_COMPLEX;
  // Here the clip comes as an engine path, not as records, and it still matches the cached copy,
  // so both forms must compare alike.
  ASSERT_EQ(path_SetClip(pdev_, clip.get(), clipPath.get(), nullptr, nullptr), 1);
  EXPECT_TRUE(Take().empty());

  // A copy without records stands for no clip.
  const PathCopy none{};
  ASSERT_EQ(path_SetClip(pdev_, nullptr, nullptr, nullptr, &none), 1);
  EXPECT_EQ(Take(), (Lines{"AR"}));
  // The copy made by path_CopyClipPath belongs to the caller, who frees it; the PDEV works from
  // its own block.
  GlobalFree(copy.entries);
}

// ---- Shapes ---------------------------------------------------------------------------------------------------

TEST_F(PathDrawTest, AFilledRectangleIsOneOperator)
{
  Path rect = RectPath(0, 0, 100, 50);
  ASSERT_TRUE(Fill(rect.get(), nullptr));
  // Uses Take() rather than Drawing(), so the brush state is checked as well, with its order: it
  // precedes the paint mode and the rectangle.
  EXPECT_EQ(Take(), (Lines{"AL kind=1 code=13", "AM target=2 kind=4 colour=0000FF", "AJ rule=2", "AK mode=2",
                           "CG x0=0 y0=0 x1=100 y1=50"}));
}

TEST_F(PathDrawTest, ShapesAndGeneralPaths)
{
  // In the expected lines a run counts the points after the start, as deltas from the point
  // before, and the closing edge is left to BC: a rectangle is three deltas. CG takes whole
  // pixels, while fractions need Cg, as in the zero-size fill whose far corner is one 28.4 unit
  // away, 7 + 1/16 = 7.0625.
  struct Case {
    const char* name;
    std::function<Path()> path;
    ULONG mode;
    LINEATTRS pen;
    Lines drawing;
  };
  LINEATTRS dashed = Cosmetic();
  static FLOAT_LONG dashes[2];
  dashes[0].l = 3;
  dashes[1].l = 1;
  dashed.cstyle = 2;
  dashed.pstyle = dashes;
  // Four quarter curves whose control points lie on the bounding box, as the engine's ellipses do.
  const auto ellipse = [](LONG l, LONG t, LONG r, LONG b) {
    Path p(EngCreatePath());
    // Halving after the conversion keeps half pixels: for l + r = 1 the centre is 8 units, or half
    // a pixel.
    const LONG cx = Fix(l + r) / 2, cy = Fix(t + b) / 2;
    // Runs from the middle of the right edge through bottom, left and top back to the start. Each
    // group of three is two control points, both on a corner of the box, and an end point on the
    // middle of an edge. For (10, 20)-(30, 60) the filled result is the centre (20, 40) with radii
    // 10 and 20.
    const POINTFIX curves[12] = {{Fix(r), Fix(b)}, {Fix(r), Fix(b)}, {cx, Fix(b)}, {Fix(l), Fix(b)}, {Fix(l), Fix(b)},
                                 {Fix(l), cy},     {Fix(l), Fix(t)}, {Fix(l), Fix(t)}, {cx, Fix(t)}, {Fix(r), Fix(t)},
                                 {Fix(r), Fix(t)}, {Fix(r), cy}};
    EXPECT_TRUE(PATHOBJ_bMoveTo(p.get(), POINTFIX{Fix(r), cy}));
    EXPECT_TRUE(PATHOBJ_bPolyBezierTo(p.get(), curves, 12));
    EXPECT_TRUE(PATHOBJ_bCloseFigure(p.get()));
    plat_SetPathFlags(p.get(), PO_ELLIPSE);
    return p;
  };
  const Case cases[] = {
      {"a stroked rectangle with a dashed pen is a path", [] { return RectPath(0, 0, 100, 50); }, PATH_STROKE, dashed,
       {"BA", "BB x=0 y=0", "B0 count=3 deltas=(100,0) (0,50) (-100,0)", "BC", "AK mode=1", "BD"}},
      {"a stroked rectangle with a solid pen", [] { return RectPath(0, 0, 100, 50); }, PATH_STROKE, Cosmetic(),
       {"AK mode=1", "CG x0=0 y0=0 x1=100 y1=50"}},
      {"a geometric pen in the identity keeps the rectangle", [] { return RectPath(0, 0, 100, 50); }, PATH_STROKE,
       Geometric(2), {"AF join=1", "AE cap=1", "AG limit=10", "AK mode=1", "CG x0=0 y0=0 x1=100 y1=50"}},
      {"a zero-size rectangle fills a 1/16 pixel", [] { return RectPath(7, 9, 7, 9); }, PATH_FILL, Cosmetic(),
       {"AK mode=2", "Cg x0=7 y0=9 x1=7.0625 y1=9.0625"}},
      {"a rectangle starting with a vertical edge is a path",
       [] {
         Path p(EngCreatePath());
         AddFigure(p.get(), {{0, 0}, {0, Fix(5)}, {Fix(5), Fix(5)}, {Fix(5), 0}});
         return p;
       },
       PATH_FILL, Cosmetic(), {"BA", "BB x=0 y=0", "B0 count=3 deltas=(0,5) (5,0) (0,-5)", "BC", "AK mode=2", "BD"}},
      {"two rectangles are a path",
       [] {
         Path p = RectPath(0, 0, 2, 2);
         AddFigure(p.get(), {{Fix(4), 0}, {Fix(6), 0}, {Fix(6), Fix(2)}, {Fix(4), Fix(2)}});
         return p;
       },
       PATH_FILL, Cosmetic(),
       {"BA", "BB x=0 y=0", "B0 count=3 deltas=(2,0) (0,2) (-2,0)", "BC", "BB x=4 y=0",
        "B0 count=3 deltas=(2,0) (0,2) (-2,0)", "BC", "AK mode=2", "BD"}},
      {"a filled ellipse", [=] { return ellipse(10, 20, 30, 60); }, PATH_FILL, Cosmetic(),
       {"AK mode=2", "Cc cx=20 cy=40 rx=10 ry=20 start=0 end=360"}},
      {"an ellipse of no height is a rectangle", [=] { return ellipse(10, 20, 30, 20); }, PATH_FILL, Cosmetic(),
       {"AK mode=2", "CG x0=10 y0=20 x1=30 y1=20"}},
      {"an ellipse stroked with a geometric pen is a path", [=] { return ellipse(0, 0, 4, 4); }, PATH_STROKE,
       Geometric(1), {"AF join=1", "AE cap=1", "AG limit=10", "BA", "BB x=4 y=2",
                      "BU segments=4 points=(4,4) (4,4) (2,4) (0,4) (0,4) (0,2) (0,0) (0,0) (2,0) (4,0) (4,0) (4,2)",
                      "BC", "AK mode=1", "BD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Path path = c.path();
    // The table is const and Stroke takes a pointer to a pen that can be changed, so each case
    // works on its own copy. Fills ignore it.
    LINEATTRS pen = c.pen;
    const BOOL ok = c.mode == PATH_FILL ? Fill(path.get(), nullptr) : Stroke(path.get(), nullptr, &pen);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Drawing(), c.drawing);
    // Forget the cached paint mode and pen, so that every case shows them.
    ASSERT_EQ(pdl_EndPageState(pdev_->commands), 0);
  }
}

TEST_F(PathDrawTest, AFilledRectangleUnderACuttingRectangleClipIsIntersected)
{
  Path rect = RectPath(0, 0, 100, 50);
  Clip cut = RectClip({{20, 10, 60, 200}});
  ASSERT_TRUE(Fill(rect.get(), cut.get()));
  // The rectangle and clip are intersected before writing: left is max(0, 20), top max(0, 10),
  // right min(100, 60) and bottom min(50, 200).
  EXPECT_EQ(Drawing(), (Lines{"AK mode=2", "CG x0=20 y0=10 x1=60 y1=50"}));
  EXPECT_EQ(pdev_->clip.state, PATH_CLIP_NONE) << "no device clip for it";

  // Wholly outside the clip: nothing is drawn.
  Clip away = RectClip({{200, 200, 300, 300}});
  // An empty intersection counts as success, not as an error, and not even the paint mode is
  // written.
  ASSERT_TRUE(Fill(rect.get(), away.get()));
  EXPECT_EQ(Drawing(), Lines{});
}

TEST_F(PathDrawTest, DegenerateRectanglesAreStrokedWithRoundJoins)
{
  struct Case {
    const char* name;
    LONG l, t, r, b;
    std::string join;
  };
  const Case cases[] = {
      {"no width", 5, 5, 5, 40, "AF join=2"},
      {"no height", 5, 5, 40, 5, "AF join=2"},
      {"a real rectangle", 5, 5, 40, 40, "AF join=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Path path = RectPath(c.l, c.t, c.r, c.b);
    LINEATTRS pen = Geometric(3);
    ASSERT_TRUE(Stroke(path.get(), nullptr, &pen));
    // The join is the first line written for the pen. A miter pen normally gives join=1, but a
    // rectangle without width or height must give join=2, with the change kept out of the caller's
    // LINEATTRS.
    EXPECT_EQ(Take().front(), c.join);
    EXPECT_EQ(pen.iJoin, JOIN_MITER) << "the engine's attributes stay";
    ASSERT_EQ(pdl_EndPageState(pdev_->commands), 0);
  }
}

TEST_F(PathDrawTest, LongRunsAreSplitToTheOperatorCounts)
{
  // Runs hold at most 65535 points or segments. A longer line run is cut at that limit, leaving
  // 65536 = 65535 + 1. A longer Bezier run is instead cut into pieces of 21845 segments, which is
  // 65535 / 3, so 65536 = 3 * 21845 + 1.
  struct Case {
    const char* name;
    bool beziers;
    ULONG points;  // after the first
    Lines runs;    // the count of each run
  };
  const Case cases[] = {
      {"65535 points in one run", false, 65535, {"count=65535"}},
      {"65536 points in two", false, 65536, {"count=65535", "count=1"}},
      {"65535 segments in one run", true, 3 * 65535, {"segments=65535"}},
      {"65536 segments in runs of 21845", true, 3 * 65536,
       {"segments=21845", "segments=21845", "segments=21845", "segments=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Path path(EngCreatePath());
    std::vector<POINTFIX> points(c.points);
    for (ULONG i = 0; i < c.points; ++i) points[i] = POINTFIX{Fix(static_cast<LONG>(i % 100)), Fix(static_cast<LONG>(i % 7))};
    // The start lies far from the other points, so the first step is about 20000 pixels while
    // later ones stay below 100. The filter below accepts either line operator, BP or B0.
    ASSERT_TRUE(PATHOBJ_bMoveTo(path.get(), POINTFIX{Fix(20000), Fix(20000)}));
    ASSERT_TRUE(c.beziers ? PATHOBJ_bPolyBezierTo(path.get(), points.data(), c.points)
                          : PATHOBJ_bPolyLineTo(path.get(), points.data(), c.points));
    BOOL drawn = FALSE;
    ASSERT_EQ(path_EmitPath(pdev_->commands, path.get(), nullptr, 0, &drawn), 1);
    EXPECT_TRUE(drawn);
    Lines runs;
    for (const std::string& line : Take()) {
      const std::string code = line.substr(0, 2);
      // Keeps the first field after the code: "BU segments=1 points=..." becomes "segments=1". The
      // point lists are too long to compare here.
      if (code == "BP" || code == "B0" || code == "BU") runs.push_back(line.substr(3, line.find(' ', 3) - 3));
    }
    EXPECT_EQ(runs, c.runs);
  }
}

TEST_F(PathDrawTest, ABezierRecordOfAnOddCountIsRefused)
{
  POINTFIX points[5] = {{0, 0}, {16, 16}, {32, 0}, {48, 16}, {64, 0}};
  // A Bezier segment takes three points, and this record carries four, one too many. The records
  // are passed directly, without an engine path, and the last argument may be null when the caller
  // does not need to know whether anything was drawn.
  const PathCopyEntry entries[2] = {{PD_BEGINSUBPATH, 1, points}, {PD_BEZIERS | PD_ENDSUBPATH, 4, points + 1}};
  SetLastError(0);
  EXPECT_EQ(path_EmitPath(pdev_->commands, nullptr, entries, 2, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- Pens -----------------------------------------------------------------------------------------------------

TEST_F(PathDrawTest, CosmeticStylesGrowWithTheResolution)
{
  struct Case {
    const char* name;
    LONG dpi;
    LONG units;  // setting 467
    FLONG fl;
    std::string dash;
  };
  // The style is 3,1. With default units one style unit is 24 at 600 dpi and 12 at 300 dpi, giving
  // 72,24 and 36,12; with 6 units at 600 dpi it is 6, giving 18,6. A start gap moves the last
  // length to the front, and the alternate style ignores the array and the scaling.
  const Case cases[] = {
      {"600 dpi, default units", 600, 0, 0, "AH kind=6 offset=0 count=2 lengths=72,24"},
      {"300 dpi, default units", 300, 0, 0, "AH kind=6 offset=0 count=2 lengths=36,12"},
      {"600 dpi, 6 units", 600, 6, 0, "AH kind=6 offset=0 count=2 lengths=18,6"},
      {"300 dpi, 25 units is the default", 300, 25, 0, "AH kind=6 offset=0 count=2 lengths=36,12"},
      {"a start gap turns the array", 600, 0, LA_STARTGAP, "AH kind=6 offset=0 count=2 lengths=24,72"},
      {"alternate", 600, 0, LA_ALTERNATE, "AH kind=6 offset=0 count=2 lengths=1,1"},
  };
  FLOAT_LONG style[2];
  style[0].l = 3;
  style[1].l = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(20, c.dpi);
    Set(467, c.units);
    LINEATTRS pen = Cosmetic();
    pen.fl = c.fl;
    pen.cstyle = 2;
    pen.pstyle = style;
    // The second call catches scaling done in the caller's array: lengths multiplied in place
    // would come out multiplied twice.
    for (int call = 0; call < 2; ++call) {
      ASSERT_EQ(path_SetLineAttributes(pdev_, &pen), 1);
      Lines lines = Take();
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), c.dash) << "call " << call;
    }
    EXPECT_EQ(style[0].l, 3);
    EXPECT_EQ(style[1].l, 1);
  }
  LINEATTRS solid = Cosmetic();
  // A solid pen after a dashed one must send its own AH line, or the device would go on dashing.
  ASSERT_EQ(path_SetLineAttributes(pdev_, &solid), 1);
  EXPECT_EQ(Take().back(), "AH kind=1");
}

TEST_F(PathDrawTest, GeometricPensSetEveryLineOperator)
{
  FLOAT_LONG style[3];
  style[0].e = 4.0F;
  style[1].e = 2.0F;
  style[2].e = 1.0F;
  LINEATTRS pen = Geometric(2.5F);
  pen.iJoin = JOIN_BEVEL;
  pen.iEndCap = ENDCAP_SQUARE;
  // A miter limit below 1 is raised to 1, as the expected AG line shows.
  pen.eMiterLimit = 0.5F;
  pen.fl |= LA_STARTGAP;
  pen.cstyle = 3;
  pen.pstyle = style;
  pen.elStyleState.e = 2.0F;
  ASSERT_EQ(path_SetLineAttributes(pdev_, &pen), 1);
  // The start gap rotates the odd-length array by one, 4,2,1 to 1,4,2, rather than swapping pairs.
  // The style state becomes the offset, and the fractional width uses Ad instead of AD.
  EXPECT_EQ(Take(), (Lines{"AF join=3", "AE cap=3", "AG limit=1", "Ad width=2.5", "AH kind=6 offset=2 count=3 lengths=1,4,2"}));
  EXPECT_EQ(style[0].e, 4.0F) << "the engine's style array is not turned";

  // An unknown join value makes the call fail rather than fall back to some default.
  pen.iJoin = 7;
  EXPECT_EQ(path_SetLineAttributes(pdev_, &pen), 0);
}

TEST_F(PathDrawTest, AGeometricPenIsScaledToDevicePixelsByItsTransform)
{
  // A page transform is in force before the pens are set, and its output is discarded, so that the
  // cases can show the pen being scaled without this transform being replaced.
  const FLOAT page[6] = {0.12F, 0, 0, -0.12F, 0, 792};
  ASSERT_EQ(pdl_SetTransform(pdev_->commands, page), 0);
  (void)Take();
  struct Case {
    const char* name;
    XFORML transform;
    Lines pen;
  };
  // Width 2 and dashes (4, 2) from 1 in world units.
  const Case cases[] = {
      {"a scale of 2 by 8 draws 4 times as wide", {2, 0, 0, 8, 5, 7},
       {"AD width=8", "AH kind=6 offset=4 count=2 lengths=16,8"}},
      {"a turn keeps the width", {0, 1, -1, 0, 0, 0}, {"AD width=2", "AH kind=6 offset=1 count=2 lengths=4,2"}},
  };
  FLOAT_LONG style[2];
  style[0].e = 4.0F;
  style[1].e = 2.0F;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XFORMOBJ* transform = plat_CreateXform(&c.transform);
    Path path(EngCreatePath());
    ASSERT_TRUE(PATHOBJ_bMoveTo(path.get(), POINTFIX{0, 0}));
    const POINTFIX to{Fix(10), Fix(10)};
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(path.get(), &to, 1));
    LINEATTRS pen = Geometric(2);
    pen.cstyle = 2;
    pen.pstyle = style;
    pen.elStyleState.e = 1.0F;
    ASSERT_TRUE(Stroke(path.get(), nullptr, &pen, transform));
    Lines lines;
    for (const std::string& line : Take()) {
      const std::string code = line.substr(0, 2);
      // Aa passes the filter although no case expects it, so a transform written around the stroke
      // would fail the comparison.
      if (code == "AD" || code == "Ad" || code == "AH" || code == "Aa") lines.push_back(line);
    }
    EXPECT_EQ(lines, c.pen) << "the page transform is not touched";
    EXPECT_EQ(pen.elWidth.e, 2.0F);
    EXPECT_EQ(style[0].e, 4.0F);
    plat_DeleteXform(transform);
  }
}

TEST_F(PathDrawTest, CallsThatCannotDraw)
{
  Path rect = RectPath(0, 0, 10, 10);
  SURFOBJ stranger{};
  // The surface is zeroed and has no tie to the fixture's PDEV, so the call must be refused before
  // anything is drawn.
  EXPECT_FALSE(path_DrawPath(&stranger, rect.get(), nullptr, nullptr, nullptr, nullptr, brush_.get(), nullptr,
                             R2_COPYPEN, FP_ALTERNATEMODE, PATH_FILL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(path_DrawPath(&surface_, rect.get(), nullptr, nullptr, nullptr, nullptr, brush_.get(), nullptr,
                             R2_COPYPEN, 7, PATH_FILL))
      << "an unknown fill mode";
  pdev_->flags |= PDEV_FAILED;
  EXPECT_FALSE(Fill(rect.get(), nullptr));
  // The flag is cleared again so that the next refusal can come from the closed job alone and not
  // from the failed PDEV.
  pdev_->flags &= ~PDEV_FAILED;
  pdev_->job.state = 0;
  EXPECT_FALSE(Fill(rect.get(), nullptr)) << "no job open";
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
