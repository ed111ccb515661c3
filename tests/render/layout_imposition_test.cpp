// Tests of the imposition arithmetic: cell orders, orientation codes, booklet sides and signatures.
#include "render/pipeline/lay_imposition.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace { namespace MIREL_UNITY_ID {

TEST(CellOrder, EveryStateOnAThreeByTwoGrid)
{
  struct Case {
    WORD state;
    DWORD index;
    DWORD column;
    DWORD row;
  };
  // The rows show three bits in the state: 1 fills columns before rows, 2 starts from the last
  // column, 4 starts from the last row. State 5 is 4 + 1, so index 4 lands in column 4 / 2 = 2 and
  // row 1 - 4 % 2 = 1.
  const Case cases[] = {
      {0, 1, 1, 0}, {1, 1, 0, 1}, {2, 1, 1, 0}, {3, 1, 2, 1}, {4, 1, 1, 1}, {5, 1, 0, 0}, {6, 1, 1, 1}, {7, 1, 2, 0},
      {0, 4, 1, 1}, {1, 4, 2, 0}, {2, 4, 1, 1}, {3, 4, 0, 0}, {4, 4, 1, 0}, {5, 4, 2, 1}, {6, 4, 1, 0}, {7, 4, 0, 1},
      {0, 6, 0, 0},  // the index wraps round the grid
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state) + " index " + std::to_string(c.index));
    // 99 lies outside the grid, so a call that answers 0 without writing its outputs fails the
    // comparisons below.
    DWORD column = 99;
    DWORD row = 99;
    ASSERT_EQ(lay_CellPosition(c.state, c.index, 3, 2, &column, &row), 0);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(row, c.row);
  }
  DWORD column = 0;
  DWORD row = 0;
  EXPECT_EQ(lay_CellPosition(8, 0, 3, 2, &column, &row), -1);
  EXPECT_EQ(lay_CellPosition(0, 0, 0, 2, &column, &row), -1);
  EXPECT_EQ(lay_CellPosition(0, 0, 3, 0, &column, &row), -1);
}

// Which way a page's top points once placed: the turn of a page laid out in the other orientation (setting 294
// against setting 7) and the turn of its cell add up.
TEST(CellOrder, PageTurnAddsTheLayoutTurnAndTheCellTurn)
{
  struct Case {
    const char* name;
    DWORD landscape;
    WORD orientation;
    WORD cellRotation;
    WORD turn;
  };
  // In quarter turns, with tops left as one and tops right as three, the result is landscape -
  // orientation + cellRotation modulo 4. A portrait page laid out landscape gives -1, tops right,
  // and a turned cell brings it back to upright.
  const Case cases[] = {
      {"portrait page, straight cell", 0, 0, 0, kLayTurnUpright},
      {"portrait page, turned cell", 0, 0, 1, kLayTurnTopLeft},
      {"landscape page laid out landscape", 1, 1, 1, kLayTurnTopLeft},
      {"landscape page, straight cell", 1, 1, 0, kLayTurnUpright},
      {"portrait page laid out landscape, turned cell", 0, 1, 1, kLayTurnUpright},
      {"portrait page laid out landscape, straight cell", 0, 1, 0, kLayTurnTopRight},
      {"landscape page laid out portrait, straight cell", 1, 0, 0, kLayTurnTopLeft},
      {"landscape page laid out portrait, turned cell", 1, 0, 1, kLayTurnUpsideDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lay_PageTurn(c.landscape, c.orientation, c.cellRotation), c.turn);
  }
}

// Where each page of a sheet lands as a person reads the sheet, for every order on every grid of the N-up
// counts and every way the pages may stand: the sheet is read turned so that they stand upright (row 0 of the
// grid is at its lower edge).
TEST(CellOrder, EveryOrderReadsAsItsNameOnEveryGrid)
{
  struct Order {
    WORD value;
    const char* name;
    bool fromRight;
    bool down;  // down the column first, else across the row
  };
  // Values 0 and 9 expect the same reading as 1, so an unset or unknown order still places the
  // pages, left to right and then down.
  const Order orders[] = {
      {0, "none chosen", false, false},  {1, "left to right", false, false}, {2, "right to left", true, false},
      {3, "top left across", false, false}, {4, "top left down", false, true},  {5, "top right across", true, false},
      {6, "top right down", true, true},   {9, "unknown", false, false},
  };
  struct Grid {
    WORD columns;
    WORD rows;
  };
  const Grid grids[] = {{1, 1}, {1, 2}, {2, 2}, {2, 4}, {4, 4}, {4, 8}};
  const char* const turns[] = {" upright", " tops left", " upside down", " tops right"};
  for (const Order& o : orders) {
    for (const Grid& g : grids) {
      for (WORD turn = 0; turn < kLayPageTurns; ++turn) {
        SCOPED_TRACE(std::string(o.name) + " on " + std::to_string(g.columns) + " x " + std::to_string(g.rows) +
                     turns[turn]);
        // The grid as read: a sheet read turned by a quarter shows its rows as columns.
        const bool crosswise = turn % 2 != 0;
        const DWORD across = crosswise ? g.rows : g.columns;
        const DWORD down = crosswise ? g.columns : g.rows;
        const WORD state = lay_CellOrderState(o.value, turn);
        // On the 2 x 4 grid with tops left, the sheet reads 4 across and 2 down. Page 6 (i = 5)
        // then belongs at x = 5 % 4 = 1, y = 5 / 4 = 1 when going across, and at x = 5 / 2 = 2, y
        // = 5 % 2 = 1 when going down.
        for (DWORD i = 0; i < across * down; ++i) {
          DWORD column = 99, row = 99;
          // Must end the test on failure: with row still at 99 the unsigned subtractions below
          // would wrap.
          ASSERT_EQ(lay_CellPosition(state, i, g.columns, g.rows, &column, &row), 0);
          const DWORD fromTop = g.rows - 1 - row, fromRight = g.columns - 1 - column;
          // Both tables are indexed by turn. With tops left, the sheet's left edge is the reader's
          // top, so the column counts downwards, and row 0, the lower edge, lies at the reader's
          // left.
          const DWORD readX[kLayPageTurns] = {column, row, fromRight, fromTop};
          const DWORD readY[kLayPageTurns] = {fromTop, column, row, fromRight};
          DWORD wantX = o.down ? i / down : i % across;
          const DWORD wantY = o.down ? i % down : i / across;
          if (o.fromRight) wantX = across - 1 - wantX;
          EXPECT_EQ(readX[turn], wantX) << "page " << i + 1;
          EXPECT_EQ(readY[turn], wantY) << "page " << i + 1;
        }
      }
    }
  }
}

TEST(OrientationCode, ByKindOfJob)
{
  struct Case {
    const char* name;
    LayOrientationInput in;
    DWORD code;
  };
  // In N-up the last field, the cell rotation, decides in place of the landscape flag: landscape 1
  // with rotation 0 gives 1. A turned poster swaps 1 and 3. The last booklet row would give 4 by
  // its landscape flag of 0, but its rotation of 1 makes it 1.
  const Case cases[] = {
      {"portrait", {0, 0, 0, 1, 0, 0, 0, 0}, 1},
      {"landscape", {0, 0, 0, 1, 0, 0, 1, 1}, 3},
      {"odd landscape value", {0, 0, 0, 1, 0, 0, 2, 0}, 0},
      {"n-up takes the cell rotation", {0, 0, 0, 4, 0, 0, 1, 0}, 1},
      {"n-up turned cells", {0, 0, 0, 2, 0, 0, 0, 1}, 3},
      {"turned poster, portrait", {0, 0, 0, 1, 1, 0, 0, 0}, 3},
      {"turned poster, landscape", {0, 0, 0, 1, 1, 0, 1, 1}, 1},
      {"booklet edge 1 portrait", {1, 0, 1, 2, 0, 0, 0, 1}, 3},
      {"booklet edge 1 landscape", {1, 0, 1, 2, 0, 0, 1, 0}, 2},
      {"booklet edge 2 portrait", {1, 0, 2, 2, 0, 0, 0, 0}, 4},
      {"booklet edge 2 landscape", {1, 0, 2, 2, 0, 0, 1, 0}, 1},
      {"booklet n-up takes the cell rotation", {1, 1, 2, 4, 0, 0, 0, 1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lay_OrientationCode(&c.in), c.code);
  }
}

using Sides = std::vector<std::pair<LONG, LONG>>;
constexpr LONG E = kLayEmptyPage;

// Takes the number of sides from job_BookletSideCount, so comparing the result checks the count
// and the page order together.
Sides BookletSides(DWORD first, DWORD last, BOOL firstSingle, WORD edgeChoice, BOOL outermostFirst)
{
  const LayBookletRange range{first, last};
  Sides sides;
  const DWORD count = job_BookletSideCount(first, last, firstSingle);
  for (DWORD i = 0; i < count; ++i) {
    sides.emplace_back(job_BookletPageAt(&range, i, 0, firstSingle, edgeChoice, outermostFirst),
                       job_BookletPageAt(&range, i, 1, firstSingle, edgeChoice, outermostFirst));
  }
  return sides;
}

TEST(Booklet, PagesOfEachSide)
{
  struct Case {
    const char* name;
    DWORD first;
    DWORD last;
    BOOL firstSingle;
    WORD edgeChoice;
    BOOL outermostFirst;
    Sides sides;
  };
  // Without a single first sheet, a range is filled up to a multiple of four and the pages of a
  // side add up to a constant: 0 + 7, 6 + 1, 2 + 5, 4 + 3, swapping places on every second side.
  // Pages 0 to 5 fill up to 8, so the partners 7 and 6 are empty. A single first sheet takes pages
  // 0 and 1 alone, and pages 2 to 7 pair up to 9.
  const Case cases[] = {
      {"8 pages, innermost first", 0, 7, FALSE, 2, FALSE, {{4, 3}, {2, 5}, {6, 1}, {0, 7}}},
      {"8 pages, outermost first", 0, 7, FALSE, 2, TRUE, {{0, 7}, {6, 1}, {2, 5}, {4, 3}}},
      {"8 pages, other edge", 0, 7, FALSE, 1, TRUE, {{7, 0}, {1, 6}, {5, 2}, {3, 4}}},
      {"6 pages leave the outer sheet half empty", 0, 5, FALSE, 2, TRUE, {{0, E}, {E, 1}, {2, 5}, {4, 3}}},
      {"8 pages with a single first sheet", 0, 7, TRUE, 2, FALSE, {{5, 4}, {3, 6}, {7, 2}, {1, E}, {0, E}}},
      {"a later signature", 8, 15, FALSE, 2, TRUE, {{8, 15}, {14, 9}, {10, 13}, {12, 11}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BookletSides(c.first, c.last, c.firstSingle, c.edgeChoice, c.outermostFirst), c.sides);
  }
  const LayBookletRange range{0, 7};
  EXPECT_EQ(job_BookletPageAt(&range, 4, 0, FALSE, 2, TRUE), E);  // past the last side
  EXPECT_EQ(job_BookletPageAt(&range, 0, 2, FALSE, 2, TRUE), E);  // no third position
  // The range holds 2^32 pages, two to a side, hence 2^31 sides; last - first + 1 in 32 bits would
  // be 0.
  EXPECT_EQ(job_BookletSideCount(0, 0xFFFFFFFFu, FALSE), 0x80000000u);  // the sum does not wrap
}

TEST(Booklet, SignaturesSplitTheSheetsEvenly)
{
  struct Case {
    const char* name;
    DWORD pages;
    DWORD k;
    BOOL reverse;
    std::vector<std::pair<DWORD, DWORD>> ranges;
  };
  // Four pages go on a sheet, so 40 pages need 10 sheets. At most 3 per signature makes 4
  // signatures of 3, 3, 2 and 2 sheets, or 12, 12, 8 and 8 pages. 37 pages also need 10 sheets and
  // split alike. Reversing changes the order of the ranges, not their bounds.
  const Case cases[] = {
      {"40 pages, 3 sheets", 40, 3, FALSE, {{0, 11}, {12, 23}, {24, 31}, {32, 39}}},
      {"reverse order", 40, 3, TRUE, {{32, 39}, {24, 31}, {12, 23}, {0, 11}}},
      {"the last range ends at the last page", 37, 3, FALSE, {{0, 11}, {12, 23}, {24, 31}, {32, 36}}},
      {"one page", 1, 1, FALSE, {{0, 0}}},
      {"one signature", 10, 8, FALSE, {{0, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayBookletRange ranges[8]{};
    const LONG n = job_PlanSignatures(c.pages, c.k, c.reverse, ranges, 8);
    ASSERT_EQ(n, static_cast<LONG>(c.ranges.size()));
    for (LONG i = 0; i < n; ++i) {
      EXPECT_EQ(ranges[i].first, c.ranges[i].first) << i;
      EXPECT_EQ(ranges[i].last, c.ranges[i].second) << i;
    }
  }
  LayBookletRange ranges[2]{};
  EXPECT_EQ(job_PlanSignatures(40, 0, FALSE, ranges, 2), -1);  // no division by a zero signature size
  EXPECT_EQ(job_PlanSignatures(0, 3, FALSE, ranges, 2), -1);
  EXPECT_EQ(job_PlanSignatures(40, 3, FALSE, ranges, 2), -1);  // four ranges do not fit
  // One sheet per signature would need 2^30 ranges, and pages + 3 in 32 bits would wrap to 2.
  EXPECT_EQ(job_PlanSignatures(0xFFFFFFFFu, 1, FALSE, ranges, 2), -1);
}

TEST(Booklet, SignatureCompleteness)
{
  struct Case {
    DWORD pages;
    DWORD k;
    BOOL firstRange;
    BOOL firstSingle;
    BOOL complete;
  };
  // A full signature has 4 * 3 = 12 pages. With a single first sheet the first range is full at
  // 10, as that sheet carries two pages instead of four; later ranges still need 12. With k at 0
  // even 100 pages are not complete.
  const Case cases[] = {
      {12, 3, FALSE, FALSE, TRUE}, {11, 3, FALSE, FALSE, FALSE}, {10, 3, TRUE, TRUE, TRUE},
      {10, 3, FALSE, TRUE, FALSE}, {9, 3, TRUE, TRUE, FALSE},   {100, 0, FALSE, FALSE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pages) + " pages, k " + std::to_string(c.k));
    EXPECT_EQ(job_IsSignatureComplete(c.pages, c.k, c.firstRange, c.firstSingle), c.complete);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
