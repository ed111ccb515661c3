// Tests of the placement transform and of the edge, staple and punch position translations.
#include "settings/placement_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace { namespace MIREL_UNITY_ID {

// Checks how a box is turned, aligned or tiled in an area, and how edge, staple and punch
// positions translate between page codes and device codes. The placement tests fill a transform
// with util_BuildPlacement, whose result is the tile count or -1, and then send points of the box
// through util_PlacePoint with a tile index. The position tests take each expected row through
// both directions, under layouts from two shared tables, so a translation and its inverse are held
// to the same codes. util_PlacePoint and the position calls report success as 0, unlike
// util_BuildPlacement with its positive count.
constexpr float kTolerance = 1e-3f;

TEST(Placement, TurnedBoxCentredInArea) {
  PlacementTransform t{};
  // The turn makes the extent 50 x 100 before the alignment uses it, so the width centred here is
  // 50 and the height 100.
  ASSERT_EQ(util_BuildPlacement(300, 300, 100, 50, 90, 0, kAlignCentre | kAlignMiddle, &t), 1);
  EXPECT_NEAR(t.offsetX, 125, kTolerance);  // (300 - 50) / 2
  EXPECT_NEAR(t.offsetY, 200, kTolerance);  // 100 from the turn, 100 from the centring
  EXPECT_EQ(t.columns, 0);
  EXPECT_EQ(t.rows, 0);
  // The box's far corner (100, 50) lands at the turned box's left edge, 50 wide and 100 high.
  PlacementPoint p{};
  ASSERT_EQ(util_PlacePoint(&t, {100, 50}, 0, &p), 0);
  // The turn is x' = x cos + y sin and y' = y cos - x sin, with y growing downwards. At 90 degrees
  // (100, 50) becomes (50, -100), and the offset is added after that.
  EXPECT_NEAR(p.x, 125 + 50, kTolerance);
  EXPECT_NEAR(p.y, 200 - 100, kTolerance);
}

TEST(Placement, AlignmentsAndModes) {
  struct Case {
    const char* name;
    SHORT angle;
    WORD mode;
    WORD alignment;
    float offsetX;
    float offsetY;
  };
  // A 100 x 50 box in a 300 x 200 area.
  static constexpr Case kCases[] = {
      {"left top, no turn", 0, 0, kAlignLeft | kAlignTop, 0, 0},
      {"right bottom, no turn", 0, 0, kAlignRight | kAlignBottom, 200, 150},
      {"centre middle, no turn", 0, 0, kAlignCentre | kAlignMiddle, 100, 75},
      {"minus 90, left top", -90, 0, kAlignLeft | kAlignTop, 50, 0},
      {"turn about centre 90", 90, kPlaceTurnAboutCentre, kAlignLeft | kAlignTop, 25, 75},
      {"turn about centre 180", 180, kPlaceTurnAboutCentre, kAlignLeft | kAlignTop, 100, 50},
  };
  // At -90 degrees x' = -y spans -50 to 0, so even a left-aligned box needs an x offset of 50.
  // Turned about its centre by 90 degrees, (50, 25) goes to (25, -50), and the offset brings it
  // back: 50 - 25 = 25 and 25 + 50 = 75.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PlacementTransform t{};
    ASSERT_EQ(util_BuildPlacement(300, 200, 100, 50, c.angle, c.mode, c.alignment, &t), 1);
    EXPECT_NEAR(t.offsetX, c.offsetX, kTolerance);
    EXPECT_NEAR(t.offsetY, c.offsetY, kTolerance);
  }
  // Turning about the centre maps the centre onto itself.
  PlacementTransform t{};
  // At 37 degrees both the sine and the cosine terms count, while a quarter or half turn makes one
  // of them zero.
  ASSERT_EQ(util_BuildPlacement(300, 200, 100, 50, 37, kPlaceTurnAboutCentre, kAlignLeft | kAlignTop, &t), 1);
  PlacementPoint p{};
  ASSERT_EQ(util_PlacePoint(&t, {50, 25}, 0, &p), 0);
  EXPECT_NEAR(p.x, 50, kTolerance);
  EXPECT_NEAR(p.y, 25, kTolerance);
}

// Whatever its alignment and turn, a placed box lies inside its area, and one larger than the area is centred on it
// so that both edges cut the same: right-aligned it would start at area - width, left of the area.
TEST(Placement, PlacedBoxStaysInsideItsArea) {
  struct Case {
    const char* name;
    float areaWidth, areaHeight, width, height;
    SHORT angle;
    WORD mode;
    WORD alignment;
    float left, top;  // where the placed box's span starts
  };
  static constexpr Case kCases[] = {
      {"a framed text wider than the page, right top", 4762, 6817, 4800, 1300, 0, 1, kAlignRight | kAlignTop, -19, 0},
      {"a fitting box, right bottom, stays flush", 4762, 6817, 2400, 1300, 0, 1, kAlignRight | kAlignBottom, 2362,
       5517},
      {"turned past a quarter, left top", 300, 300, 100, 50, 135, 0, kAlignLeft | kAlignTop, 0, 0},
      {"a circle taller than the area, centre top", 400, 200, 260, 260, 45, kPlaceTurnAboutCentre,
       kAlignCentre | kAlignTop, 70, -30},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PlacementTransform t{};
    ASSERT_EQ(util_BuildPlacement(c.areaWidth, c.areaHeight, c.width, c.height, c.angle, c.mode, c.alignment, &t), 1);
    // The span the box covers: its turned corners, or a circle's square about its turned centre.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    // A box turned about its centre is measured as a circle, whose span does not change with the
    // angle. The turned corners of the 260 x 260 box would span 260 x 1.414 = 367.7 at 45 degrees.
    const bool circle = c.mode == kPlaceTurnAboutCentre;
    const PlacementPoint centre{c.width / 2, c.height / 2};
    const PlacementPoint corners[] = {{0, 0}, {c.width, 0}, {0, c.height}, {c.width, c.height}};
    for (const PlacementPoint& corner : corners) {
      PlacementPoint p{};
      ASSERT_EQ(util_PlacePoint(&t, circle ? centre : corner, 0, &p), 0);
      // p is the placed centre here, so the corner's unturned distance from the centre is added to
      // get a corner of the circle's square.
      if (circle) p = {p.x + corner.x - centre.x, p.y + corner.y - centre.y};
      left = std::min(left, p.x);
      top = std::min(top, p.y);
      right = std::max(right, p.x);
      bottom = std::max(bottom, p.y);
    }
    // Wider than kTolerance because the coordinates reach 6817, where neighbouring floats are
    // already about 0.0005 apart.
    EXPECT_NEAR(left, c.left, 1e-2f);
    EXPECT_NEAR(top, c.top, 1e-2f);
    // An oversized box has to stick out: 4800 centred on 4762 runs from -19 to 4781, 19 past
    // either edge.
    if (c.width <= c.areaWidth && c.height <= c.areaHeight) {
      EXPECT_LE(right, c.areaWidth + 1e-2f);
      EXPECT_LE(bottom, c.areaHeight + 1e-2f);
    }
  }
}

TEST(Placement, TilingGrid) {
  PlacementTransform t{};
  // A tile that fits only in part still counts: 300 / 100 gives 3 columns, and 200 / 90 = 2.2 is
  // rounded up to 3 rows.
  ASSERT_EQ(util_BuildPlacement(300, 200, 100, 90, 0, 0, 0, &t), 9);
  EXPECT_EQ(t.columns, 3);
  EXPECT_EQ(t.rows, 3);
  PlacementPoint p{};
  // Tiles are numbered row by row from 0, so index 5 with 3 columns is column 5 % 3 = 2 and row 5
  // / 3 = 1. The valid range ends at 8, which is why 9 is refused below.
  ASSERT_EQ(util_PlacePoint(&t, {10, 20}, 5, &p), 0);  // column 2, row 1
  EXPECT_NEAR(p.x, 10 + 200, kTolerance);
  EXPECT_NEAR(p.y, 20 + 90, kTolerance);
  EXPECT_EQ(util_PlacePoint(&t, {0, 0}, 9, &p), -1);
  EXPECT_EQ(util_PlacePoint(&t, {0, 0}, -1, &p), -1);
  // A 90-degree turn tiles by the turned extent.
  ASSERT_EQ(util_BuildPlacement(300, 200, 100, 50, 90, 0, 0, &t), 6 * 2);
  // Past 90 degrees the extent takes the cosine's magnitude: a half turn tiles like no turn, 135 degrees by
  // (100 + 90) x 0.7071 = 134.35 on each side.
  struct Case {
    SHORT angle;
    LONG tiles;
    // 0 stands for a cell of the unturned size, 100 x 90.
    float cell;  // width and height of a cell
  };
  static constexpr Case kTurns[] = {{180, 9, 0}, {-180, 9, 0}, {135, 3 * 2, 134.35f}, {-135, 3 * 2, 134.35f}};
  for (const Case& c : kTurns) {
    SCOPED_TRACE(c.angle);
    // For 135 degrees, 300 / 134.35 = 2.2 rounds up to 3 columns and 200 / 134.35 = 1.5 to 2 rows.
    ASSERT_EQ(util_BuildPlacement(300, 200, 100, 90, c.angle, 0, 0, &t), c.tiles);
    EXPECT_NEAR(t.cellWidth, c.cell != 0 ? c.cell : 100, 1e-2f);
    EXPECT_NEAR(t.cellHeight, c.cell != 0 ? c.cell : 90, 1e-2f);
  }
  // Centred, a box turned by 135 degrees keeps its extent inside the area.
  ASSERT_EQ(util_BuildPlacement(300, 300, 100, 50, 135, 0, kAlignCentre | kAlignMiddle, &t), 1);
  EXPECT_NEAR(t.offsetX, (300 - 106.066f) / 2, 1e-2f);
  EXPECT_NEAR(t.offsetY, 70.711f + (300 - 106.066f) / 2, 1e-2f);

  EXPECT_EQ(util_BuildPlacement(300, 200, 0, 0, 0, 0, 0, &t), -1) << "a box without extent cannot tile";
  // The product would be 4,294,836,225, past the 2,147,483,647 that a 32-bit LONG holds. The
  // column count has its own limit, checked next.
  EXPECT_EQ(util_BuildPlacement(1e9f, 1e9f, 1, 1, 0, 0, 0, &t), kPlacementMaxTiles) << "65535 x 65535 is capped";
  EXPECT_EQ(t.columns, 65535);
  EXPECT_EQ(util_BuildPlacement(300, 200, 100, 50, 0, 0, 0, nullptr), -1);
  EXPECT_EQ(util_PlacePoint(nullptr, {0, 0}, 0, &p), -1);
  EXPECT_EQ(util_PlacePoint(&t, {0, 0}, 0, nullptr), -1);
}

struct Translation {
  WORD orientation;
  WORD pages;
  WORD page;
  WORD device;
};

// Straight: portrait 1/4/16 or landscape 2/8/32. Turned: landscape 1/4/16 or portrait 2/8/32.
constexpr WORD kStraight[][2] = {{1, 1}, {1, 4}, {1, 16}, {2, 2}, {2, 8}, {2, 32}};
// Together the two tables cover orientations 1 and 2 with each of 1, 2, 4, 8, 16 and 32 pages
// once. They must keep the same number of rows, because the loops choose between them with a
// conditional expression that needs one array type.
constexpr WORD kTurned[][2] = {{2, 1}, {2, 4}, {2, 16}, {1, 2}, {1, 8}, {1, 32}};

TEST(FinishingPositions, EdgeBothDirections) {
  struct Row {
    WORD position;
    WORD straight;
    WORD turned;
  };
  // The device codes 0 to 8 each belong to a single position, whichever column they stand in. That
  // is why the way back needs no layout, and why 9 is the first code it refuses.
  static constexpr Row kRows[] = {{0, 0, 0}, {1, 6, 5}, {2, 8, 4}, {3, 1, 3}, {4, 2, 7}};
  for (const Row& r : kRows) {
    for (int turned = 0; turned < 2; ++turned) {
      for (const auto& layout : turned ? kTurned : kStraight) {
        SCOPED_TRACE(testing::Message() << "position " << r.position << " orientation " << layout[0] << " pages "
                                        << layout[1]);
        const PositionRecord rec{layout[0], layout[1], 0, r.position};
        // Starts as a value no row expects, so a call that reports success without writing its
        // result fails the comparison.
        WORD device = 0xFFFF;
        ASSERT_EQ(ddm_MapEdgePosition(&rec, &device), 0);
        EXPECT_EQ(device, turned ? r.turned : r.straight);
        WORD back = 0xFFFF;
        ASSERT_EQ(ddm_EdgePositionFromDevice(device, &back), 0);
        EXPECT_EQ(back, r.position);
      }
    }
  }
  WORD out = 0;
  const PositionRecord fivePosition{1, 1, 0, 5};
  // Failure is 1 here, not -1. Position 5 lies past the last one, 4, and the next record fails on
  // its 6 pages, which neither layout table has.
  EXPECT_EQ(ddm_MapEdgePosition(&fivePosition, &out), 1);
  const PositionRecord sixUp{1, 6, 0, 1};
  EXPECT_EQ(ddm_MapEdgePosition(&sixUp, &out), 1);
  EXPECT_EQ(ddm_EdgePositionFromDevice(9, &out), 1);
  EXPECT_EQ(ddm_EdgePositionFromDevice(1, nullptr), 1);
}

TEST(FinishingPositions, StapleAndPunchBothDirections) {
  struct Row {
    // Staple (320) and punch (341) share page codes but not device codes: straight, page 257 is 3
    // for one and 2 for the other.
    WORD settingId;
    WORD page;
    WORD straight;
    WORD turned;
  };
  static constexpr Row kRows[] = {
      {320, 0, 0, 0},      {320, 257, 3, 5},    {320, 514, 7, 1},    {320, 771, 1, 3},    {320, 1028, 5, 7},
      {320, 259, 2, 4},    {320, 260, 4, 6},    {320, 516, 6, 8},    {320, 515, 8, 2},    {320, 1542, 9, 9},
      {320, 1799, 10, 10}, {320, 2056, 11, 11}, {320, 2313, 13, 14}, {320, 2570, 15, 12}, {320, 2827, 12, 13},
      {320, 3084, 14, 15}, {341, 0, 0, 0},      {341, 257, 2, 3},    {341, 514, 4, 1},    {341, 771, 1, 2},
      {341, 1028, 3, 4},   {341, 1542, 5, 5},
  };
  for (const Row& r : kRows) {
    for (int turned = 0; turned < 2; ++turned) {
      for (const auto& layout : turned ? kTurned : kStraight) {
        SCOPED_TRACE(testing::Message() << r.settingId << " page " << r.page << " orientation " << layout[0]
                                        << " pages " << layout[1]);
        const PositionRecord toDevice{layout[0], layout[1], 0, r.page};
        WORD device = 0xFFFF;
        ASSERT_EQ(ddm_MapFinishingPosition(r.settingId, &toDevice, &device), 0);
        EXPECT_EQ(device, turned ? r.turned : r.straight);
        // The record's third field is the device code and the fourth the page code. Each direction
        // reads one of them, so the other is left 0 and cannot supply the answer.
        const PositionRecord toPage{layout[0], layout[1], device, 0};
        WORD page = 0xFFFF;
        // Unlike the edge positions, this way back needs the layout: staple device code 5 is page
        // 1028 when straight but 257 when turned. Within one setting and one column each code
        // occurs once, which keeps the inverse unambiguous.
        ASSERT_EQ(ddm_FinishingPositionFromDevice(r.settingId, &toPage, &page), 0);
        EXPECT_EQ(page, r.page);
      }
    }
  }
}

TEST(FinishingPositions, NoTranslation) {
  struct Case {
    const char* name;
    WORD settingId;
    PositionRecord record;
  };
  // Each record has to fail in both directions. The layout and setting cases therefore carry codes
  // that translate elsewhere, and the unknown-code cases pair a bad page code with the first
  // device code past the range, 16 for staples and 6 for punching.
  static constexpr Case kCases[] = {
      {"6 pages per sheet", 320, {2, 6, 3, 257}},
      {"orientation 0", 320, {0, 1, 3, 257}},
      {"unknown staple page code", 320, {1, 1, 16, 258}},
      {"unknown punch page code", 341, {1, 1, 6, 259}},
      {"setting 325 is no finishing id", 325, {1, 1, 1, 257}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The marker shows that a refused translation leaves the caller's value untouched.
    WORD out = 0xBEEF;
    EXPECT_EQ(ddm_MapFinishingPosition(c.settingId, &c.record, &out), 1);
    EXPECT_EQ(ddm_FinishingPositionFromDevice(c.settingId, &c.record, &out), 1);
    EXPECT_EQ(out, 0xBEEF);
  }
  WORD out = 0;
  EXPECT_EQ(ddm_MapFinishingPosition(320, nullptr, &out), 1);
  // Device code 3 and page code 257 are each other's translation in this straight layout, so one
  // record serves both directions.
  const PositionRecord rec{2, 2, 3, 257};
  EXPECT_EQ(ddm_FinishingPositionFromDevice(320, &rec, nullptr), 1);
  // The example of a landscape page with 2 pages per sheet.
  ASSERT_EQ(ddm_MapFinishingPosition(320, &rec, &out), 0);
  EXPECT_EQ(out, 3);
  ASSERT_EQ(ddm_FinishingPositionFromDevice(320, &rec, &out), 0);
  EXPECT_EQ(out, 257);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
