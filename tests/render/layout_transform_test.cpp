// Tests of the placement transforms: matrix products, cells, turns, gutters, alignment and unit changes.
#include "render/pipeline/lay_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "render/layout_fixture.h"
#include "render/pipeline/lay_booklet.h"
#include "render/pipeline/lay_matrix.h"

namespace { namespace MIREL_UNITY_ID {

using layout_test::Pdl;
using layout_test::SheetLayout;
using layout_test::SimplexJob;

constexpr float kTol = 0.02f;

void ExpectMatrix(const LayMatrix& got, const LayMatrix& want)
{
  EXPECT_NEAR(got.a, want.a, 1e-4f);
  EXPECT_NEAR(got.b, want.b, 1e-4f);
  EXPECT_NEAR(got.c, want.c, 1e-4f);
  EXPECT_NEAR(got.d, want.d, 1e-4f);
  EXPECT_NEAR(got.e, want.e, 1e-3f);
  EXPECT_NEAR(got.f, want.f, 1e-3f);
}

// Where a point of the drawn page (device units from its printable top-left) lands.
struct Point {
  float x;
  float y;
};
Point Map(const LayMatrix& m, float x, float y)
{
  Point p{};
  lay_Apply(&m, x, y, &p.x, &p.y);
  return p;
}

float Device(float tenths, float resolution = 600)
{
  return tenths * resolution / 254.0f;
}

TEST(PlacementMatrix, ProductAppliesTheLeftMatrixFirst)
{
  struct Case {
    const char* name;
    LayMatrix first;
    LayMatrix second;
    LayMatrix want;
  };
  const Case cases[] = {
      {"translate then scale", {1, 0, 0, 1, 10, 20}, {2, 0, 0, 3, 0, 0}, {2, 0, 0, 3, 20, 60}},
      {"scale then translate", {2, 0, 0, 3, 0, 0}, {1, 0, 0, 1, 10, 20}, {2, 0, 0, 3, 10, 20}},
      {"turn then translate", {0, 1, -1, 0, 0, 0}, {1, 0, 0, 1, 5, 0}, {0, 1, -1, 0, 5, 0}},
      {"translate then turn", {1, 0, 0, 1, 5, 0}, {0, 1, -1, 0, 0, 0}, {0, 1, -1, 0, 0, 5}},
      {"full", {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {25, 28, 57, 64, 100, 112}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayMatrix out;
    lay_Multiply(&c.first, &c.second, &out);
    ExpectMatrix(out, c.want);
    // In place, as the placement code appends.
    LayMatrix m = c.first;
    lay_Append(&m, c.second);
    ExpectMatrix(m, c.want);
  }
}

TEST(PlacementMatrix, EditsActOnTheRightParts)
{
  LayMatrix m = lay_Make(2, 0, 0, 3, 0, 0);
  lay_Translate(&m, 1, 1);  // the translation goes through the linear part
  ExpectMatrix(m, {2, 0, 0, 3, 2, 3});

  m = lay_Make(1, 2, 3, 4, 5, 6);
  lay_ScaleLinear(&m, 10, 100);
  ExpectMatrix(m, {10, 200, 30, 400, 5, 6});
  lay_FlipY(&m);
  ExpectMatrix(m, {10, 200, -30, -400, 5, 6});
  lay_Identity(&m);
  ExpectMatrix(m, {1, 0, 0, 1, 0, 0});
}

TEST(CellTransform, OnePageUpLandsOnItsPrintableAreaAtSeventyTwoUnitsPerInch)
{
  const LayLayoutState layout = SheetLayout();
  const LayJobView job = SimplexJob();
  LayMatrix m;
  ASSERT_EQ(lay_CellTransform(&job, &m, &layout, 0, 0), 0);
  // 72 / 600 on x, y turned upwards.
  EXPECT_NEAR(m.a, 0.12f, 1e-5f);
  EXPECT_NEAR(m.d, -0.12f, 1e-5f);
  EXPECT_NEAR(m.b, 0.0f, 1e-6f);
  EXPECT_NEAR(m.c, 0.0f, 1e-6f);
  const Point topLeft = Map(m, 0, 0);
  EXPECT_NEAR(topLeft.x, Pdl(50), kTol);
  EXPECT_NEAR(topLeft.y, Pdl(2920), kTol);
  const Point bottomRight = Map(m, Device(2000), Device(2870));
  EXPECT_NEAR(bottomRight.x, Pdl(2050), kTol);
  EXPECT_NEAR(bottomRight.y, Pdl(50), kTol);
}

TEST(CellTransform, RefusesWhatWouldNotGiveAFiniteMatrix)
{
  struct Case {
    const char* name;
    DWORD cell;
    DWORD side;
    void (*spoil)(LayLayoutState&);
  };
  const Case cases[] = {
      {"cell 32", 32, 0, [](LayLayoutState&) {}},
      {"side 2", 0, 2, [](LayLayoutState&) {}},
      {"zero resolution", 0, 0, [](LayLayoutState& s) { s.resolutionY = 0; }},
      {"no columns", 0, 0, [](LayLayoutState& s) { s.nupColumns = 0; }},
      {"zero printable width", 0, 0, [](LayLayoutState& s) { s.printable.printableWidth = 0; }},
      {"zero paper length", 0, 0, [](LayLayoutState& s) { s.paper.printableLength = 0; }},
      {"zero scale", 0, 0,
       [](LayLayoutState& s) {
         s.scaling = 1;
         s.scale = 0;
       }},
  };
  const LayJobView job = SimplexJob();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayLayoutState layout = SheetLayout();
    c.spoil(layout);
    LayMatrix m = lay_Make(7, 7, 7, 7, 7, 7);
    EXPECT_EQ(lay_CellTransform(&job, &m, &layout, c.cell, c.side), -1);
  }
}

TEST(CellTransform, FourUpFillsRowByRowFromTheTopLeftAtHalfSize)
{
  LayLayoutState layout = SheetLayout();
  layout.nupCount = 4;
  layout.nupColumns = 2;
  layout.nupRows = 2;
  const LayJobView job = SimplexJob();
  struct Case {
    DWORD cell;
    int column;
    int row;
  };
  const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("cell " + std::to_string(c.cell));
    LayMatrix m;
    ASSERT_EQ(lay_CellTransform(&job, &m, &layout, c.cell, 0), 0);
    // min(1000 / 2000, 1435 / 2870) = 0.5 of 72 / 600.
    EXPECT_NEAR(m.a, 0.06f, 1e-5f);
    EXPECT_NEAR(m.d, -0.06f, 1e-5f);
    const Point topLeft = Map(m, 0, 0);
    EXPECT_NEAR(topLeft.x, Pdl(50.0f + 1000.0f * c.column), kTol);
    EXPECT_NEAR(topLeft.y, Pdl(2920.0f - 1435.0f * c.row), kTol);
    const Point bottomRight = Map(m, Device(2000), Device(2870));
    EXPECT_NEAR(bottomRight.x, Pdl(1050.0f + 1000.0f * c.column), kTol);
    EXPECT_NEAR(bottomRight.y, Pdl(1485.0f - 1435.0f * c.row), kTol);
  }
}

TEST(CellTransform, ScalingAlignmentAndBackSides)
{
  // Half size leaves 100 mm across and 143.5 mm along the page to align in.
  struct Case {
    const char* name;
    WORD alignment;
    WORD duplexBinding;
    WORD bindingEdge;
    DWORD side;
    float x;  // top-left of the page, 0.1 mm
    float y;
  };
  const Case cases[] = {
      {"top left", 0, 0, 0, 0, 50, 2920},
      {"top right", 1, 0, 0, 0, 1050, 2920},
      {"bottom right", 2, 0, 0, 0, 1050, 1485},
      {"bottom left", 3, 0, 0, 0, 50, 1485},
      {"centred", 4, 0, 0, 0, 550, 2202.5f},
      {"simplex second side keeps its code", 1, 0, 0, 1, 1050, 2920},
      {"back of a long-edge sheet mirrors right to left", 1, 2, 1, 1, 50, 2920},
      {"front of a long-edge sheet keeps right", 1, 2, 1, 0, 1050, 2920},
      {"back of a short-edge sheet mirrors top to bottom", 1, 1, 3, 1, 1050, 1485},
  };
  const LayJobView job = SimplexJob();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayLayoutState layout = SheetLayout();
    layout.scaling = 1;
    layout.scale = 50;
    layout.alignment = c.alignment;
    layout.duplexBinding = c.duplexBinding;
    layout.bindingEdge = c.bindingEdge;
    LayMatrix m;
    ASSERT_EQ(lay_CellTransform(&job, &m, &layout, 0, c.side), 0);
    EXPECT_NEAR(m.a, 0.06f, 1e-5f);
    const Point p = Map(m, 0, 0);
    EXPECT_NEAR(p.x, Pdl(c.x), kTol);
    EXPECT_NEAR(p.y, Pdl(c.y), kTol);
  }
}

TEST(CellTransform, HalfTurnByChoiceAndOrientation)
{
  struct Case {
    WORD choice;
    DWORD landscape;
    bool turned;
  };
  const Case cases[] = {{0, 0, false}, {1, 0, false}, {2, 0, true}, {3, 0, true},
                        {1, 1, true},  {2, 1, false}, {3, 1, true}};
  const LayJobView job = SimplexJob();
  for (const Case& c : cases) {
    SCOPED_TRACE("choice " + std::to_string(c.choice) + " landscape " + std::to_string(c.landscape));
    LayLayoutState layout = SheetLayout(254);
    layout.rotate180 = c.choice;
    layout.landscape = c.landscape;
    layout.orientation = static_cast<WORD>(c.landscape);
    layout.cellRotation = static_cast<WORD>(c.landscape);
    LayMatrix plain;
    LayMatrix m;
    layout.rotate180 = 0;
    ASSERT_EQ(lay_CellTransform(&job, &plain, &layout, 0, 0), 0);
    layout.rotate180 = c.choice;
    ASSERT_EQ(lay_CellTransform(&job, &m, &layout, 0, 0), 0);
    // A half turn sends the drawing's first corner where its opposite corner went.
    const float w = c.landscape ? 2870.0f : 2000.0f;
    const float h = c.landscape ? 2000.0f : 2870.0f;
    const Point first = Map(m, 0, 0);
    const Point opposite = Map(plain, c.turned ? w : 0, c.turned ? h : 0);
    EXPECT_NEAR(first.x, opposite.x, kTol);
    EXPECT_NEAR(first.y, opposite.y, kTol);
  }
}

TEST(CellTransform, GutterShiftsOrShrinksTheArea)
{
  struct Case {
    const char* name;
    WORD shrink;
    WORD duplexBinding;
    DWORD side;
    float left;   // 0.1 mm
    float scale;  // of 72 / 254
  };
  const Case cases[] = {
      {"front, shifted", 0, 0, 0, 200, 1.0f},
      {"front, shrunk", 1, 0, 0, 200, 1850.0f / 2000.0f},
      {"back of a long-edge sheet binds on the right", 0, 2, 1, -100, 1.0f},
      {"back of a long-edge sheet, shrunk", 1, 2, 1, 50, 1850.0f / 2000.0f},
  };
  const LayJobView job = SimplexJob();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayLayoutState layout = SheetLayout(254);
    layout.bindingEdge = 1;
    layout.gutterFront = 200;
    layout.gutterBack = 200;
    layout.shrink = c.shrink;
    layout.duplexBinding = c.duplexBinding;
    LayMatrix m;
    ASSERT_EQ(lay_CellTransform(&job, &m, &layout, 0, c.side), 0);
    EXPECT_NEAR(m.a, c.scale * 72.0f / 254.0f, 1e-5f);
    EXPECT_NEAR(Map(m, 0, 0).x, Pdl(c.left), kTol);
  }
}

TEST(CellTransform, TurnedPagesFillTheSheetTheyAreTurnedOnto)
{
  struct Case {
    const char* name;
    DWORD landscape;
    WORD orientation;
    WORD cellRotation;
    float width;  // the drawn page's printable size, 0.1 mm
    float height;
  };
  // Cell rotation as the layout sets it for one page up: on for a landscape orientation.
  const Case cases[] = {
      {"landscape page", 1, 1, 1, 2870, 2000},
      {"landscape drawing placed upright", 1, 0, 0, 2870, 2000},
      {"portrait drawing placed across", 0, 1, 1, 2000, 2870},
  };
  const LayJobView job = SimplexJob();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayLayoutState layout = SheetLayout(254);
    layout.landscape = c.landscape;
    layout.orientation = c.orientation;
    layout.cellRotation = c.cellRotation;
    LayMatrix m;
    ASSERT_EQ(lay_CellTransform(&job, &m, &layout, 0, 0), 0);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Point corner : {Map(m, 0, 0), Map(m, c.width, 0), Map(m, 0, c.height), Map(m, c.width, c.height)}) {
      minX = std::min(minX, corner.x);
      maxX = std::max(maxX, corner.x);
      minY = std::min(minY, corner.y);
      maxY = std::max(maxY, corner.y);
    }
    // Each ends up upright on the portrait sheet and fills its printable area.
    EXPECT_NEAR(maxX - minX, Pdl(2000), kTol);
    EXPECT_NEAR(maxY - minY, Pdl(2870), kTol);
    EXPECT_GE(minX, Pdl(50) - kTol);
    EXPECT_LE(maxX, Pdl(2050) + kTol);
    EXPECT_GE(minY, Pdl(50) - kTol);
    EXPECT_LE(maxY, Pdl(2920) + kTol);
    EXPECT_NEAR(maxY, Pdl(2920), kTol);  // aligned at the top
    EXPECT_NEAR(minX, Pdl(50), kTol);    // and at the left
  }
}

TEST(CellTransform, TurnedCellsAlignWithinTheirOwnCell)
{
  // Landscape pages four up turn in their cells and fill them; no alignment may push one into its neighbour.
  const LayJobView job = SimplexJob();
  for (WORD alignment = 0; alignment <= 4; ++alignment) {
    for (DWORD cell = 0; cell < 4; ++cell) {
      SCOPED_TRACE("alignment " + std::to_string(alignment) + " cell " + std::to_string(cell));
      LayLayoutState layout = SheetLayout(254);
      layout.landscape = 1;
      layout.orientation = 1;
      layout.cellRotation = 1;
      layout.nupCount = 4;
      layout.nupColumns = 2;
      layout.nupRows = 2;
      layout.alignment = alignment;
      LayMatrix m;
      ASSERT_EQ(lay_CellTransform(&job, &m, &layout, cell, 0), 0);
      float minX = 1e9f, minY = 1e9f;
      for (const Point corner : {Map(m, 0, 0), Map(m, 2870, 0), Map(m, 0, 2000), Map(m, 2870, 2000)}) {
        minX = std::min(minX, corner.x);
        minY = std::min(minY, corner.y);
      }
      // Cells of 100 x 143.5 mm from the sheet's printable corner; which cell a page takes is the order's.
      const float cellLeft = std::round((minX - Pdl(50)) / Pdl(1000));
      const float cellLow = std::round((minY - Pdl(50)) / Pdl(1435));
      EXPECT_NEAR(minX, Pdl(50 + 1000 * cellLeft), kTol);
      EXPECT_NEAR(minY, Pdl(50 + 1435 * cellLow), kTol);
    }
  }
}

// Pages laid out in the other orientation (setting 294) turn onto the sheet once more than their cells do, and
// may stand with their tops to the left, upside down or to the right. Whichever way they stand, the alignment
// puts a half-size page in the corner of its cell that the code names as the page reads, and the page's own
// top-left corner is its top-left there: for every page and layout orientation, one and two pages a sheet.
TEST(CellTransform, AlignmentGoesAsThePagesRead)
{
  struct Layout {
    const char* name;
    DWORD landscape;
    WORD orientation;
    WORD nup;
  };
  const Layout layouts[] = {
      {"portrait", 0, 0, 1},         {"portrait, 2-up", 0, 0, 2},          {"landscape", 1, 1, 1},
      {"landscape, 2-up", 1, 1, 2},  {"portrait laid out landscape", 0, 1, 1},
      {"portrait laid out landscape, 2-up", 0, 1, 2}, {"landscape laid out portrait", 1, 0, 1},
      {"landscape laid out portrait, 2-up", 1, 0, 2},
  };
  const char* const codes[] = {"top left", "top right", "bottom right", "bottom left", "centred"};
  const LayJobView job = SimplexJob();
  for (const Layout& l : layouts) {
    for (WORD code = 0; code <= 4; ++code) {
      SCOPED_TRACE(std::string(l.name) + ", " + codes[code]);
      LayLayoutState layout = SheetLayout(254);
      layout.landscape = l.landscape;
      layout.orientation = l.orientation;
      layout.nupCount = l.nup;
      layout.nupRows = l.nup;
      layout.cellRotation = static_cast<WORD>((l.orientation != 0) != (l.nup == 2) ? 1 : 0);
      layout.scaling = 1;
      layout.scale = 50;
      layout.alignment = code;
      const WORD turn = lay_PageTurn(layout.landscape, layout.orientation, layout.cellRotation);
      LayMatrix m;
      ASSERT_EQ(lay_CellTransform(&job, &m, &layout, 0, 0), 0);
      const float w = l.landscape ? 2870.0f : 2000.0f;
      const float h = l.landscape ? 2000.0f : 2870.0f;
      float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
      for (const Point corner : {Map(m, 0, 0), Map(m, w, 0), Map(m, 0, h), Map(m, w, h)}) {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
      }
      // The cell the page takes: the whole printable area, or one of its halves one above the other.
      const float cellLow = l.nup == 2 && minY >= Pdl(1485) - kTol ? Pdl(1485) : Pdl(50);
      const float cellHigh = l.nup == 2 ? cellLow + Pdl(1435) : Pdl(2920);
      // The room left on each side of the page in the cell, named as the page reads.
      const float left = minX - Pdl(50), right = Pdl(2050) - maxX, low = minY - cellLow, high = cellHigh - maxY;
      const float top[4] = {high, left, low, right}, bottom[4] = {low, right, high, left};
      const float atLeft[4] = {left, low, right, high}, atRight[4] = {right, high, left, low};
      const bool wantTop = code == 0 || code == 1, wantLeft = code == 0 || code == 3;
      if (code == 4) {
        EXPECT_NEAR(top[turn], bottom[turn], kTol);
        EXPECT_NEAR(atLeft[turn], atRight[turn], kTol);
      } else {
        EXPECT_NEAR(wantTop ? top[turn] : bottom[turn], 0, kTol);
        EXPECT_NEAR(wantLeft ? atLeft[turn] : atRight[turn], 0, kTol);
      }
      EXPECT_GE(std::min({top[turn], bottom[turn], atLeft[turn], atRight[turn]}), -kTol) << "out of its cell";
      // The drawing's first corner is the page's top left as it reads.
      const Point first = Map(m, 0, 0);
      const float firstTop[4] = {maxY - first.y, first.x - minX, first.y - minY, maxX - first.x};
      const float firstLeft[4] = {first.x - minX, first.y - minY, maxX - first.x, maxY - first.y};
      EXPECT_NEAR(firstTop[turn], 0, kTol);
      EXPECT_NEAR(firstLeft[turn], 0, kTol);
    }
  }
}

TEST(CellTransform, PluginSpaceGoesBackToDevicePixelsFromThePaperTop)
{
  const LayLayoutState layout = SheetLayout();
  const LayJobView job = SimplexJob();
  LayMatrix m;
  ASSERT_EQ(lay_CellTransform(&job, &m, &layout, 0, 0), 0);
  lay_ToPluginSpace(&m, 600, 600, 2970);
  ExpectMatrix(m, {1, 0, 0, 1, Device(50), Device(50)});
}

TEST(StampTransform, MovesTheOriginByThePosition)
{
  struct Case {
    const char* name;
    BOOL further;
    Point want;  // where the printable top-left corner of the paper goes, device units y up
  };
  const Case cases[] = {
      {"position only", FALSE, {80, 2880}},
      {"with the further offset", TRUE, {110, 2920}},
  };
  const LayLayoutState layout = SheetLayout(254);
  const LayJobView job = SimplexJob();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayMatrix m;
    ASSERT_EQ(lay_StampTransform(&job, &layout, 30, 40, c.further, &m), 0);
    const Point p = Map(m, 50, 2920);
    EXPECT_NEAR(p.x, c.want.x, kTol);
    EXPECT_NEAR(p.y, c.want.y, kTol);
  }
  LayMatrix m;
  EXPECT_EQ(lay_StampTransform(&job, &layout, 0x7FFFFFFF, 0, FALSE, &m), -1);
}

TEST(BookletGeometry, AlignmentCodeByPageParity)
{
  struct Case {
    DWORD page;
    WORD turn;
    WORD alignment;
    WORD want;
  };
  const Case cases[] = {
      {0, 0, 1, 1}, {2, 1, 3, 3}, {1, 1, 0, 3}, {1, 1, 2, 1}, {1, 0, 0, 1},
      {1, 0, 3, 2}, {1, 0, 4, 4}, {0, 0, 7, 4}, {3, 1, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.turn) + "/" + std::to_string(c.alignment));
    EXPECT_EQ(lay_AlignmentCode(c.page, c.turn, c.alignment), c.want);
  }
}

TEST(BookletGeometry, HalfPageRatio)
{
  EXPECT_FLOAT_EQ(lay_HalfPageRatio(2000, 4000), 0.5f);
  EXPECT_FLOAT_EQ(lay_HalfPageRatio(4000, 2000), 0.25f);
  EXPECT_FLOAT_EQ(lay_HalfPageRatio(0, 2000), 0.0f);
}

// A stamp or annotation over a booklet N-up side covers the whole page on its half: the drawn page fits the
// half page (device units, y down from the half's top) at the booklet scale, upright or turned by its
// orientation, unmirrored; the scale is the half's size over the page's along the axis that limits it.
TEST(BookletGeometry, WholePageFitsItsHalfAtTheBookletScale)
{
  struct Case {
    const char* name;
    WORD orientation;
    WORD alignment;
    float width;   // the page as drawn, 0.1 mm
    float height;
  };
  const Case cases[] = {
      {"portrait page", 0, 0, 2000, 2870},
      {"landscape page", 1, 0, 2870, 2000},
      {"portrait page centred", 0, 4, 2000, 2870},
  };
  // The half of a 2000 x 2870 printable sheet: 1435 wide and 2000 long in its own frame.
  const float halfWidth = Device(1435);
  const float halfLength = Device(2000);
  const float scale = std::min(1435.0f / 2000.0f, 2000.0f / 2870.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayLayoutState layout = SheetLayout();
    layout.bookletNup = 1;
    layout.nupCount = 2;
    layout.nupColumns = 1;
    layout.nupRows = 2;
    layout.cellRotation = static_cast<WORD>(1 - c.orientation);
    layout.orientation = c.orientation;
    layout.landscape = c.orientation;
    layout.alignment = c.alignment;
    const LayJobView job = SimplexJob();
    LayMatrix m{};
    float d = 0;
    ASSERT_EQ(lay_BookletPageOnHalf(&job, &layout, &m, &d), 0);
    EXPECT_NEAR(d, scale, 1e-4f);
    EXPECT_GT(m.a * m.d - m.b * m.c, 0);  // not mirrored
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (const Point corner : {Point{0, 0}, Point{Device(c.width), 0}, Point{0, Device(c.height)},
                               Point{Device(c.width), Device(c.height)}}) {
      const Point p = Map(m, corner.x, corner.y);
      left = std::min(left, p.x);
      right = std::max(right, p.x);
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
    EXPECT_GE(left, -0.5f);
    EXPECT_GE(top, -0.5f);
    EXPECT_LE(right, halfWidth + 0.5f);
    EXPECT_LE(bottom, halfLength + 0.5f);
    // The page's longer side runs along the half's length and fills it.
    EXPECT_NEAR(bottom - top, halfLength, 1.0f);
    EXPECT_NEAR(right - left, std::min(c.width, c.height) * scale * 600 / 254, 1.0f);
    if (c.alignment == 4) {
      EXPECT_NEAR(left, halfWidth - right, 1.0f);
    }
  }
  LayLayoutState layout = SheetLayout();
  layout.bookletNup = 1;
  layout.printable.printableWidth = 0;
  LayMatrix m{};
  const LayJobView job = SimplexJob();
  EXPECT_EQ(lay_BookletPageOnHalf(&job, &layout, &m, nullptr), -1);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
