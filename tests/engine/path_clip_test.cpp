// Path and clip objects: figures enumerate as the driver interface documents them, rectangles come in every
// order, and a complex clip becomes a path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/ddi.h"
#include "win/ddi_services.h"

namespace { namespace MIREL_UNITY_ID {

// Exercises the engine's path and clip objects through the calls a driver makes on them. Paths are
// built from steps or direct calls, read back by Enumerate into records of flags and points, and
// compared by value, with Describe supplying the text for a mismatch. Clips are set from loose
// rectangles, read back by EnumerateClip and compared as the text Rects makes. Path coordinates
// are 28.4 fixed point, so 16 is one pixel, while clip rectangles are in whole pixels. Each test
// creates its own objects.
struct Record {
  FLONG flags;
  std::vector<POINTFIX> points;
  bool operator==(const Record& o) const
  {
    if (flags != o.flags || points.size() != o.points.size()) return false;
    for (size_t i = 0; i < points.size(); ++i) {
      if (points[i].x != o.points[i].x || points[i].y != o.points[i].y) return false;
    }
    return true;
  }
};

// Flags print in decimal and points as raw 28.4 values, so the points (0,0) and (160,0) come out
// as " 0,0 160,0" after the flags and a colon.
std::string Describe(const std::vector<Record>& records)
{
  std::string s;
  for (const Record& r : records) {
    s += "[" + std::to_string(r.flags) + ":";
    for (const POINTFIX& p : r.points) s += " " + std::to_string(p.x) + "," + std::to_string(p.y);
    s += "]";
  }
  return s;
}

// Rewinds the path first, so it can be called repeatedly on the same one. The points are copied
// out, which lets the records outlive the path.
std::vector<Record> Enumerate(PATHOBJ* path)
{
  std::vector<Record> out;
  PATHOBJ_vEnumStart(path);
  PATHDATA pd{};
  BOOL more = TRUE;
  while (more) {
    // The result says whether more records follow, not whether this one is valid. The last record
    // arrives together with FALSE, so it has to be stored before the loop tests the result.
    more = PATHOBJ_bEnum(path, &pd);
    if (pd.count == 0) break;
    out.push_back({pd.flags, std::vector<POINTFIX>(pd.pptfx, pd.pptfx + pd.count)});
  }
  return out;
}

// One step of building a path.
struct Step {
  char op;  // 'm' move, 'l' lines, 'b' Beziers, 'c' close
  std::vector<POINTFIX> points;
};

// The flags expected on a record that opens a figure; a later record of the same figure carries
// neither of them.
constexpr FLONG kBegin = PD_BEGINSUBPATH | PD_RESETSTYLE;

TEST(EnginePath, FiguresEnumerateAsDocumented)
{
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Record> expected;
    FLONG pathFlags;
    ULONG curves;
  };
  // The points a to d are the corners of a square 10 pixels wide, since 160 / 16 = 10. The point e
  // lies at half a pixel both ways, so the cases that use it expect no PO_ALL_INTEGERS.
  const POINTFIX a{0, 0}, b{160, 0}, c{160, 160}, d{0, 160}, e{8, 8};
  // The last number counts curves: a line adds one, three Bezier points add one together, and the
  // closing edge adds nothing. The closed square therefore expects 3, and one line followed by one
  // Bezier expects 2.
  const std::vector<Case> cases = {
      {"closed square of lines", {{'m', {a}}, {'l', {b, c, d}}, {'c', {}}},
       {{kBegin | PD_ENDSUBPATH | PD_CLOSEFIGURE, {a, b, c, d}}}, PO_ALL_INTEGERS, 3},
      {"open polyline", {{'m', {a}}, {'l', {b, c}}}, {{kBegin | PD_ENDSUBPATH, {a, b, c}}}, PO_ALL_INTEGERS, 2},
      {"Beziers right after the start", {{'m', {a}}, {'b', {b, c, d}}, {'c', {}}},
       {{kBegin | PD_BEZIERS | PD_ENDSUBPATH | PD_CLOSEFIGURE, {a, b, c, d}}}, PO_BEZIERS | PO_ALL_INTEGERS, 1},
      {"a line run then a Bezier run split in two records", {{'m', {a}}, {'l', {b}}, {'b', {c, d, e}}},
       {{kBegin, {a, b}}, {PD_BEZIERS | PD_ENDSUBPATH, {c, d, e}}}, PO_BEZIERS, 2},
      {"two figures", {{'m', {a}}, {'l', {b}}, {'c', {}}, {'m', {c}}, {'l', {d}}},
       {{kBegin | PD_ENDSUBPATH | PD_CLOSEFIGURE, {a, b}}, {kBegin | PD_ENDSUBPATH, {c, d}}}, PO_ALL_INTEGERS, 2},
      {"a lone move", {{'m', {e}}}, {{kBegin | PD_ENDSUBPATH, {e}}}, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PATHOBJ* path = EngCreatePath();
    ASSERT_NE(path, nullptr);
    for (const Step& s : k.steps) {
      BOOL ok = FALSE;
      switch (s.op) {
        case 'm': ok = PATHOBJ_bMoveTo(path, s.points[0]); break;
        case 'l': ok = PATHOBJ_bPolyLineTo(path, s.points.data(), static_cast<ULONG>(s.points.size())); break;
        case 'b': ok = PATHOBJ_bPolyBezierTo(path, s.points.data(), static_cast<ULONG>(s.points.size())); break;
        default: ok = PATHOBJ_bCloseFigure(path); break;
      }
      // Stops at the first refused step, because the comparisons below would mean nothing for a
      // half-built path.
      ASSERT_TRUE(ok);
    }
    const std::vector<Record> got = Enumerate(path);
    EXPECT_EQ(got, k.expected) << Describe(got);
    EXPECT_EQ(path->fl, k.pathFlags);
    EXPECT_EQ(path->cCurves, k.curves);
    // A second enumeration from the start gives the same records.
    EXPECT_EQ(Enumerate(path), got);
    EngDeletePath(path);
  }
}

// The curve count and the flags follow every change, also a move that replaces a lone point and the start point
// a closed figure lends the next one.
TEST(EnginePath, CurveCountAndFlagsFollowEveryChange)
{
  PATHOBJ* path = EngCreatePath();
  ASSERT_NE(path, nullptr);
  const POINTFIX off{8, 0};   // half a pixel
  const POINTFIX whole{16, 32};
  ASSERT_TRUE(PATHOBJ_bMoveTo(path, off));
  EXPECT_EQ(path->fl & PO_ALL_INTEGERS, 0u);
  ASSERT_TRUE(PATHOBJ_bMoveTo(path, whole));  // replaces the lone point
  EXPECT_NE(path->fl & PO_ALL_INTEGERS, 0u);
  // Two points after the move make two lines, so the count becomes 2. The three points of the
  // Bezier add one curve, giving 3.
  const POINTFIX line[2] = {{48, 48}, {64, 16}};
  ASSERT_TRUE(PATHOBJ_bPolyLineTo(path, line, 2));
  EXPECT_EQ(path->cCurves, 2u);
  // The last y is 120 / 16 = 7.5 pixels, and that single coordinate is enough to clear
  // PO_ALL_INTEGERS for the whole path.
  const POINTFIX curve[3] = {{80, 80}, {96, 96}, {112, 120}};
  ASSERT_TRUE(PATHOBJ_bPolyBezierTo(path, curve, 3));
  EXPECT_EQ(path->cCurves, 3u);
  EXPECT_NE(path->fl & PO_BEZIERS, 0u);
  EXPECT_EQ(path->fl & PO_ALL_INTEGERS, 0u);  // 120 is off the grid
  ASSERT_TRUE(PATHOBJ_bCloseFigure(path));
  // After the close a line starts a new figure at the closed one's start: one more line, no more.
  ASSERT_TRUE(PATHOBJ_bPolyLineTo(path, line, 1));
  EXPECT_EQ(path->cCurves, 4u);
  EngDeletePath(path);
}

TEST(EnginePath, BoundsAndRefusedInput)
{
  PATHOBJ* path = EngCreatePath();
  // All four extremes come from control points: x -40 and y 400 from the first, x 320 and y -24
  // from the second. The start (16,32) and the end (100,100) lie well inside, so bounds taken from
  // the end points alone would fail the checks below.
  const POINTFIX bezier[3] = {{-40, 400}, {320, -24}, {100, 100}};
  const POINTFIX two[2] = {{0, 0}, {1, 1}};
  // Points without a figure, and a Bezier run that is not whole curves, are refused.
  EXPECT_FALSE(PATHOBJ_bPolyLineTo(path, two, 2));
  ASSERT_TRUE(PATHOBJ_bMoveTo(path, POINTFIX{16, 32}));
  EXPECT_FALSE(PATHOBJ_bPolyBezierTo(path, two, 2));
  ASSERT_TRUE(PATHOBJ_bPolyBezierTo(path, bezier, 3));
  RECTFX bounds{};
  PATHOBJ_vGetBounds(path, &bounds);
  // Control points count in the bounds.
  EXPECT_EQ(bounds.xLeft, -40);
  EXPECT_EQ(bounds.yTop, -24);
  EXPECT_EQ(bounds.xRight, 320);
  EXPECT_EQ(bounds.yBottom, 400);
  plat_SetPathFlags(path, PO_ELLIPSE);
  EXPECT_NE(path->fl & PO_ELLIPSE, 0u);
  EngDeletePath(path);
}

// Collects the clip's rectangles in the given direction, at most perCall at a time. A small
// perCall forces several calls, so the order is also checked across batch boundaries.
std::vector<RECTL> EnumerateClip(CLIPOBJ* clip, ULONG direction, ULONG perCall)
{
  std::vector<RECTL> out;
  CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, direction, 0);
  // One ULONG holds the count and four hold each rectangle: perCall 3 gives 13 ULONGs, or 52
  // bytes. The size passed to CLIPOBJ_bEnum is in bytes.
  std::vector<ULONG> buffer(1 + 4 * perCall);
  BOOL more = TRUE;
  while (more) {
    more = CLIPOBJ_bEnum(clip, static_cast<ULONG>(buffer.size() * sizeof(ULONG)), buffer.data());
    const auto* run = reinterpret_cast<const ENUMRECTS*>(buffer.data());
    // A larger count would make the loop below read past the buffer's rectangles.
    EXPECT_LE(run->c, perCall);
    for (ULONG i = 0; i < run->c; ++i) out.push_back(run->arcl[i]);
  }
  return out;
}

std::string Rects(const std::vector<RECTL>& rects)
{
  std::string s;
  for (const RECTL& r : rects) {
    s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
  }
  return s;
}

TEST(EngineClip, RectanglesInEveryOrder)
{
  // Four cells of a 2 x 2 grid with gaps: (0,0) (20,0) / (0,20) (20,20), each 10 square.
  const RECTL cells[4] = {{20, 20, 30, 30}, {0, 0, 10, 10}, {0, 20, 10, 30}, {20, 0, 30, 10}};
  CLIPOBJ* clip = EngCreateClip();
  // The cells go in shuffled, so the expected orders can only come from the engine's own sorting.
  ASSERT_TRUE(plat_SetClipRegion(clip, cells, 4));
  EXPECT_EQ(clip->iDComplexity, DC_COMPLEX);
  EXPECT_EQ(clip->iFComplexity, FC_RECT4);
  EXPECT_EQ(Rects({clip->rclBounds}), "(0,0,30,30)");
  struct Case {
    const char* name;
    ULONG direction;
    const char* expected;
  };
  const Case cases[] = {
      {"right down", CD_RIGHTDOWN, "(0,0,10,10)(20,0,30,10)(0,20,10,30)(20,20,30,30)"},
      {"left down", CD_LEFTDOWN, "(20,0,30,10)(0,0,10,10)(20,20,30,30)(0,20,10,30)"},
      {"right up", CD_RIGHTUP, "(0,20,10,30)(20,20,30,30)(0,0,10,10)(20,0,30,10)"},
      {"left up", CD_LEFTUP, "(20,20,30,30)(0,20,10,30)(20,0,30,10)(0,0,10,10)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // One at a time needs at least four calls. Three at a time splits the four cells in the middle
    // of a row, which must not disturb the order.
    EXPECT_EQ(Rects(EnumerateClip(clip, k.direction, 1)), k.expected);
    EXPECT_EQ(Rects(EnumerateClip(clip, k.direction, 3)), k.expected);
  }
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 0), 4u);
  EngDeleteClip(clip);
}

TEST(EngineClip, RegionsBecomeBands)
{
  struct Case {
    const char* name;
    std::vector<RECTL> rects;
    BYTE complexity;
    const char* bands;
  };
  // In the overlapping case rows 0 to 10 meet only the first square (x 0 to 20), rows 10 to 20
  // meet both (x 0 to 30), and rows 20 to 30 only the second (x 10 to 30). That gives three bands.
  // Neighbours that touch and have equal spans collapse into a single rectangle.
  const std::vector<Case> cases = {
      {"nothing given", {}, DC_TRIVIAL, ""},
      {"one rectangle, given inverted", {{10, 40, 0, 20}}, DC_RECT, "(0,20,10,40)"},
      {"two overlapping squares", {{0, 0, 20, 20}, {10, 10, 30, 30}}, DC_COMPLEX,
       "(0,0,20,10)(0,10,30,20)(10,20,30,30)"},
      {"side by side rectangles merge", {{0, 0, 10, 10}, {10, 0, 20, 10}}, DC_RECT, "(0,0,20,10)"},
      {"stacked equal spans join", {{0, 0, 10, 10}, {0, 10, 10, 20}}, DC_RECT, "(0,0,10,20)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CLIPOBJ* clip = EngCreateClip();
    // The empty case passes a count of 0, which has to succeed and leave a trivial clip.
    ASSERT_TRUE(plat_SetClipRegion(clip, k.rects.data(), static_cast<ULONG>(k.rects.size())));
    EXPECT_EQ(clip->iDComplexity, k.complexity);
    if (k.complexity != DC_TRIVIAL) {
      // DC_RECT clips are read from rclBounds, complex ones by enumeration.
      const std::vector<RECTL> got =
          k.complexity == DC_RECT ? std::vector<RECTL>{clip->rclBounds} : EnumerateClip(clip, CD_RIGHTDOWN, 8);
      EXPECT_EQ(Rects(got), k.bands);
    }
    EngDeleteClip(clip);
  }
}

TEST(EngineClip, ComplexClipAsPath)
{
  // Pixels become 28.4 values in the path: 5, 10 and 15 turn into 80, 160 and 240. Each rectangle
  // is expected as its own closed figure, starting at the top left and running along the top edge
  // first.
  const RECTL rects[2] = {{0, 0, 10, 5}, {5, 5, 15, 10}};
  CLIPOBJ* clip = EngCreateClip();
  ASSERT_TRUE(plat_SetClipRegion(clip, rects, 2));
  PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
  ASSERT_NE(path, nullptr);
  const std::vector<Record> expected = {
      {kBegin | PD_ENDSUBPATH | PD_CLOSEFIGURE, {{0, 0}, {160, 0}, {160, 80}, {0, 80}}},
      {kBegin | PD_ENDSUBPATH | PD_CLOSEFIGURE, {{80, 80}, {240, 80}, {240, 160}, {80, 160}}},
  };
  const std::vector<Record> got = Enumerate(path);
  EXPECT_EQ(got, expected) << Describe(got);
  // The path is the caller's to delete, separately from the clip it was made from.
  EngDeletePath(path);

  // A rectangle clip has no path.
  ASSERT_TRUE(plat_SetClipRegion(clip, rects, 1));
  EXPECT_EQ(CLIPOBJ_ppoGetPath(clip), nullptr);
  EngDeleteClip(clip);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
