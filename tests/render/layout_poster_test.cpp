// Tests of the poster grid: the tiles' order and transforms, and the cutting marks with their pen.
#include "render/pipeline/poster_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "render/layout_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using layout_test::Pdl;
using layout_test::SheetLayout;
using layout_test::SimplexJob;

// In units of 1/72 inch. A tenth of a millimetre is about 0.28 units, so an offset wrong by a
// single tenth still fails.
constexpr float kTol = 0.05f;

// Landscape sets three fields together, because the page, the layout and the cell have to agree. A
// value without a grid leaves 0 columns and 0 rows in the layout.
LayLayoutState PosterLayout(WORD value, DWORD landscape = 0)
{
  LayLayoutState layout = SheetLayout();
  poster_GridOf(value, &layout.posterColumns, &layout.posterRows);
  layout.landscape = landscape;
  layout.orientation = static_cast<WORD>(landscape);
  layout.cellRotation = static_cast<WORD>(landscape);
  return layout;
}

TEST(PosterGrid, GridsBySettingValue)
{
  struct Case {
    WORD value;
    WORD columns;
    WORD rows;
  };
  // The value cannot simply be split into its bytes: 258 is 1 * 256 + 2 and gives 2 columns by 1
  // row, yet 259 is 1 * 256 + 3 and gives 1 column by 3 rows. Unknown values must write zeros over
  // the 9s set below.
  const Case cases[] = {{258, 2, 1}, {259, 1, 3}, {260, 1, 4}, {514, 2, 2},
                        {771, 3, 3}, {1028, 4, 4}, {0, 0, 0},  {515, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    WORD columns = 9;
    WORD rows = 9;
    poster_GridOf(c.value, &columns, &rows);
    EXPECT_EQ(columns, c.columns);
    EXPECT_EQ(rows, c.rows);
  }
}

TEST(PosterGrid, FourByFourWalksRowsFromTheTopOfThePage)
{
  const LayLayoutState layout = PosterLayout(1028);
  const LayJobView job = SimplexJob();
  PosterGrid grid{};
  ASSERT_EQ(job_SetUpPosterGrid(&job, &layout, &grid), 0);
  EXPECT_EQ(grid.rowMajor, 1);
  // Rows are numbered from the bottom, so a walk from the top of the page starts at row 3 and
  // steps down by one.
  EXPECT_EQ(grid.firstRow, 3);
  EXPECT_EQ(grid.rowStep, -1);
  // Four times the page on the virtual page of four by four printable areas.
  EXPECT_NEAR(grid.transform.a, 0.48f, 1e-4f);
  // One pixel is 72 / 600 = 0.12 units, and four times that is 0.48. The sign is negative because
  // page rows run down while the sheet's y axis runs up.
  EXPECT_NEAR(grid.transform.d, -0.48f, 1e-4f);
  EXPECT_NEAR(grid.stepWidth, Pdl(2000), kTol);
  EXPECT_NEAR(grid.stepHeight, Pdl(2870), kTol);

  struct Case {
    DWORD tile;
    int column;
    int row;
  };
  // Tile 9 is in the third row walked, 9 / 4 = 2, so its row is 3 - 2 = 1 and its column 9 % 4 =
  // 1.
  const Case cases[] = {{0, 0, 3}, {1, 1, 3}, {3, 3, 3}, {4, 0, 2}, {9, 1, 1}, {15, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("tile " + std::to_string(c.tile));
    LayMatrix m;
    ASSERT_EQ(job_PosterTileTransform(&grid, c.tile, &m), 0);
    // A tile's matrix is the grid's, moved left by whole columns and down by whole rows, which
    // brings that part of the poster onto the sheet.
    EXPECT_NEAR(grid.transform.e - m.e, c.column * grid.stepWidth, kTol);
    EXPECT_NEAR(grid.transform.f - m.f, c.row * grid.stepHeight, kTol);
  }
  // The first tile puts the page's top-left corner on the sheet's printable top-left corner.
  LayMatrix first;
  // The page's top edge is at 50 + 4 * 2870 on the virtual page; moving down three rows leaves 50
  // + 2870 = 2920.
  ASSERT_EQ(job_PosterTileTransform(&grid, 0, &first), 0);
  float x = 0;
  float y = 0;
  lay_Apply(&first, 0, 0, &x, &y);
  EXPECT_NEAR(x, Pdl(50), kTol);
  EXPECT_NEAR(y, Pdl(2920), kTol);
  LayMatrix m;
  EXPECT_EQ(job_PosterTileTransform(&grid, 16, &m), -1);
}

TEST(PosterGrid, TwoByOneTurnsThePageAcrossTwoSheets)
{
  struct Case {
    const char* name;
    DWORD landscape;
    float width;  // the drawn page, device units at 600 dpi
    float height;
    WORD rowMajor;
  };
  const Case cases[] = {
      {"portrait", 0, 2000 * 600 / 254.0f, 2870 * 600 / 254.0f, 0},
      {"landscape", 1, 2870 * 600 / 254.0f, 2000 * 600 / 254.0f, 1},
  };
  const LayJobView job = SimplexJob();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayLayoutState layout = PosterLayout(258, c.landscape);
    PosterGrid grid{};
    ASSERT_EQ(job_SetUpPosterGrid(&job, &layout, &grid), 0);
    EXPECT_EQ(grid.rowMajor, c.rowMajor);
    // The enlarged page lies in the strip of two sheets' printable areas side by side.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    // The transform may turn or flip the page, so which corner becomes the lowest or leftmost is
    // not known beforehand; all four are mapped.
    for (const float px : {0.0f, c.width}) {
      for (const float py : {0.0f, c.height}) {
        float x = 0;
        float y = 0;
        lay_Apply(&grid.transform, px, py, &x, &y);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    }
    EXPECT_GE(minX, Pdl(50) - kTol);
    EXPECT_LE(maxX, Pdl(4050) + kTol);
    EXPECT_GE(minY, Pdl(50) - kTol);
    EXPECT_LE(maxY, Pdl(2920) + kTol);
    // This shows the page's long side lies across the strip. An upright portrait page no taller
    // than 2870 would be at most 2000 wide if it kept its proportions.
    EXPECT_GT(maxX - minX, Pdl(2000));  // wider than one sheet
    LayMatrix m;
    EXPECT_EQ(job_PosterTileTransform(&grid, 0, &m), 0);
    EXPECT_EQ(job_PosterTileTransform(&grid, 1, &m), 0);
    EXPECT_EQ(job_PosterTileTransform(&grid, 2, &m), -1);
  }
}

TEST(PosterGrid, RefusesWhatCannotBeWalked)
{
  const LayJobView job = SimplexJob();
  LayLayoutState layout = PosterLayout(514);
  PosterGrid grid{};
  layout.posterColumns = 0;
  EXPECT_EQ(job_SetUpPosterGrid(&job, &layout, &grid), -1);
  layout = PosterLayout(1028);
  // 20000 fits in 16 bits, but 4 * 20000 = 80000 does not.
  layout.paper.printableWidth = 20000;  // four of them overflow the record
  EXPECT_EQ(job_SetUpPosterGrid(&job, &layout, &grid), -1);

  struct Case {
    const char* name;
    LayMatrix transform;
  };
  // A walk needs page axes that stay parallel to the sheet's. The first matrix slants the page,
  // the second flattens it to no height.
  const Case slanted[] = {
      {"a and b both set", {1, 1, 0, 1, 0, 0}},
      {"c and d both zero", {1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : slanted) {
    SCOPED_TRACE(c.name);
    PosterGrid g{};
    g.transform = c.transform;
    g.columns = 2;
    g.rows = 2;
    EXPECT_EQ(job_SetPosterWalk(&g), -1);
  }
  PosterGrid g{};
  g.transform = lay_Make(1, 0, 0, -1, 0, 0);
  EXPECT_EQ(job_SetPosterWalk(&g), -1);  // no rows or columns
  g.columns = 2;
  g.rows = 2;
  ASSERT_EQ(job_SetPosterWalk(&g), 0);
  g.lastColumn = 0;  // a walk that turns back too early never reaches column 1
  LayMatrix m;
  EXPECT_EQ(job_PosterTileTransform(&g, 0, &m), 0);
  // Tile 1 is within the four tiles of the grid, so it is the altered walk that makes this fail.
  EXPECT_EQ(job_PosterTileTransform(&g, 1, &m), -1);
}

TEST(PosterMarks, PenByResolution)
{
  struct Case {
    LONG rx;
    LONG ry;
    DWORD width;
    DWORD dash;
    DWORD gap;
  };
  // The width grows by one pixel per 300 dpi of the mean resolution: 1200 x 600 averages 900 and
  // gives 3. Dash and gap are 1/15 and 1/60 of rx, here 80 and 20. A resolution of 0 gets the pen
  // of 600.
  const Case cases[] = {
      {1200, 1200, 4, 80, 20}, {600, 600, 2, 40, 10}, {0, 0, 2, 40, 10}, {300, 300, 1, 20, 5}, {1200, 600, 3, 80, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rx) + " x " + std::to_string(c.ry));
    PosterMarkPen pen{};
    job_SetMarkPen(c.rx, c.ry, c.rx, &pen);
    EXPECT_EQ(pen.lineWidth, c.width);
    EXPECT_EQ(pen.dash[0], c.dash);
    EXPECT_EQ(pen.dash[1], c.gap);
    EXPECT_EQ(pen.dashOffset, 0u);
    EXPECT_EQ(pen.dashKind, 6);
    EXPECT_EQ(pen.join, 2);
    EXPECT_EQ(pen.cap, 2);
    EXPECT_EQ(pen.paintMode, 1);
    EXPECT_EQ(pen.ropKind, 1);
    EXPECT_EQ(pen.ropCode, 13);
    EXPECT_EQ(pen.colourKind, 4);
    EXPECT_EQ(pen.rgb[0] | pen.rgb[1] | pen.rgb[2], 0);
  }
}

TEST(PosterMarks, CornersAndCentresAtTwelveHundredDpi)
{
  const LayLayoutState sheet = SheetLayout(1200);
  const LayJobView job = SimplexJob();
  PosterMarks marks{};
  // At 1200 dpi, 2000 tenths are 2000 * 1200 / 254 = 9448 pixels, rounded down. Half the pen width
  // of 4 insets the marks by 2, so the right edge is 9446 and a mark there ends at 9446 - 472 =
  // 8974. The bottom centre mark starts at 9448 / 2 - 472 / 2 = 4488.
  ASSERT_EQ(poster_ComputeMarks(&job, &sheet, &marks), 0);
  EXPECT_EQ(marks.pen.lineWidth, 4u);
  EXPECT_EQ(marks.pen.dash[0], 80u);
  EXPECT_EQ(marks.pen.dash[1], 20u);
  // Printable area 9448 x 13559 pixels, marks 472 pixels (10 mm) long, inset 2 for the pen.
  const PosterMarkStroke want[kPosterMarkStrokes] = {
      {2, 13557, 474, 13557},     {2, 13557, 2, 13085},       // lower left
      {2, 2, 474, 2},             {2, 2, 2, 474},             // upper left
      {9446, 13557, 8974, 13557}, {9446, 13557, 9446, 13085}, // lower right
      {9446, 2, 8974, 2},         {9446, 2, 9446, 474},       // upper right
      {4488, 13557, 4960, 13557},                             // bottom centre
      {4488, 2, 4960, 2},                                     // top centre
      {2, 7015, 2, 6543},                                     // left centre
      {9446, 7015, 9446, 6543},                               // right centre
  };
  for (DWORD i = 0; i < kPosterMarkStrokes; ++i) {
    SCOPED_TRACE("stroke " + std::to_string(i));
    // Strokes are held in sixteenths of a pixel, so the inset of 2 is stored as 32.
    EXPECT_EQ(marks.strokes[i].x0, want[i].x0 * 16);
    EXPECT_EQ(marks.strokes[i].y0, want[i].y0 * 16);
    EXPECT_EQ(marks.strokes[i].x1, want[i].x1 * 16);
    EXPECT_EQ(marks.strokes[i].y1, want[i].y1 * 16);
  }
  // The marks are drawn over the whole paper at its own size.
  EXPECT_NEAR(marks.pageTransform.a, 0.06f, 1e-5f);
  float x = 0;
  float y = 0;
  // Pixel 0, 0 is the top-left of the printable area, 50 from the left and 2970 - 50 = 2920 from
  // the bottom.
  lay_Apply(&marks.pageTransform, 0, 0, &x, &y);
  EXPECT_NEAR(x, Pdl(50), kTol);
  EXPECT_NEAR(y, Pdl(2920), kTol);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
