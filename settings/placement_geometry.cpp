// Placement transforms of rotated boxes and the finishing-position translation tables.
#include "settings/placement_geometry.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr double kPi = 3.1415926536;
constexpr float kMaxGridSide = 65535.0f;

// How N-up and orientation turn the page: straight (0), turned (1), or no translation (-1).
int PageTurn(const PositionRecord& r) {
  const WORD n = r.pagesPerSheet;
  const bool odd = n == 1 || n == 4 || n == 16;   // N-up that keeps the page's direction
  const bool even = n == 2 || n == 8 || n == 32;  // N-up that turns it by 90 degrees
  if (r.orientation == 1) return odd ? 0 : even ? 1 : -1;
  if (r.orientation == 2) return even ? 0 : odd ? 1 : -1;
  return -1;
}

struct FinishingRow {
  WORD pageCode;
  WORD straight;
  WORD turned;
};

// Edge positions 1-4 (row = position - 1).
constexpr FinishingRow kEdgeRows[] = {
    {1, 6, 5},
    {2, 8, 4},
    {3, 1, 3},
    {4, 2, 7},
};

// Staple page codes hold a position number in each byte.
constexpr FinishingRow kStapleRows[] = {
    {0, 0, 0},       {257, 3, 5},     {514, 7, 1},     {771, 1, 3},     {1028, 5, 7},    {259, 2, 4},
    {260, 4, 6},     {516, 6, 8},     {515, 8, 2},     {1542, 9, 9},    {1799, 10, 10},  {2056, 11, 11},
    {2313, 13, 14},  {2570, 15, 12},  {2827, 12, 13},  {3084, 14, 15},
};

constexpr FinishingRow kPunchRows[] = {
    {0, 0, 0}, {257, 2, 3}, {514, 4, 1}, {771, 1, 2}, {1028, 3, 4}, {1542, 5, 5},
};

struct FinishingTable {
  const FinishingRow* rows;
  int count;
};

bool TableFor(WORD settingId, FinishingTable* table) {
  if (settingId == kStapleDeviceId) {
    *table = {kStapleRows, static_cast<int>(std::size(kStapleRows))};
    return true;
  }
  if (settingId == kPunchDeviceId) {
    *table = {kPunchRows, static_cast<int>(std::size(kPunchRows))};
    return true;
  }
  return false;
}

// How far a placed box covering [low, high] along one axis moves to lie inside [0, area]. A box longer than the
// area is centred on it, so that both edges cut the same and its middle stays on the page.
float ShiftInside(float low, float high, float area) {
  if (high - low > area) return (area - (high - low)) / 2 - low;
  if (low < 0) return -low;
  if (high > area) return area - high;
  return 0;
}

// A float extent as a grid side: NaN and negatives give 0, huge values the 16-bit maximum.
WORD GridSide(float extent) {
  if (!(extent > 0.0f)) return 0;
  return static_cast<WORD>(extent > kMaxGridSide ? kMaxGridSide : extent);
}

}  // namespace

LONG util_BuildPlacement(FLOAT areaWidth, FLOAT areaHeight, FLOAT boxWidth, FLOAT boxHeight, SHORT angle,
                         WORD mode, WORD alignment, PlacementTransform* out) {
  if (!out) return -1;
  const double a = angle * kPi / 180.0;
  const float sn = static_cast<float>(std::sin(a));
  const float cs = static_cast<float>(std::cos(a));
  const float w = boxWidth;
  const float h = boxHeight;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  float extentW = w;
  float extentH = h;
  if (mode == kPlaceTurnAboutCentre) {
    // Turning about the centre moves the box's corner; these offsets put the centre back.
    offsetX = -(w / 2 * cs + h / 2 * sn - w / 2);
    offsetY = -(-w / 2 * sn + h / 2 * cs - h / 2);
  } else {
    // Turning about the corner: shift the turned box back into the positive quadrant.
    const float positiveSine = angle < 0 ? -sn : sn;
    if (angle < 0) {
      offsetX = positiveSine * h;
    } else {
      offsetY = sn * w;
    }
    // Past 90 degrees the cosine turns negative while the box still spans its magnitude.
    const float cosineSize = std::fabs(cs);
    extentW = w * cosineSize + h * positiveSine;
    extentH = w * positiveSine + h * cosineSize;
  }

  *out = {};
  out->m11 = cs;
  out->m12 = sn;
  out->m21 = -sn;
  out->m22 = cs;

  if (alignment != 0) {
    switch (alignment & kAlignHorizontalMask) {
      case kAlignCentre: offsetX += (areaWidth - extentW) / 2; break;
      case kAlignRight: offsetX += areaWidth - extentW; break;
      default: break;
    }
    switch (alignment & kAlignVerticalMask) {
      case kAlignMiddle: offsetY += (areaHeight - extentH) / 2; break;
      case kAlignBottom: offsetY += areaHeight - extentH; break;
      default: break;
    }
    // The placed box stays inside the area: one wider than the area would otherwise start left of it (area -
    // width goes negative) and print off the sheet or into the next page's cell. What the box covers before the
    // offset: turned about its centre, its own extent around the turned centre (the frame turned so is a circle);
    // otherwise the span of its turned corners.
    float lowX = 0, highX = 0, lowY = 0, highY = 0;
    if (mode == kPlaceTurnAboutCentre) {
      lowX = w / 2 * cs + h / 2 * sn - w / 2;
      lowY = -w / 2 * sn + h / 2 * cs - h / 2;
      highX = lowX + w;
      highY = lowY + h;
    } else {
      const PlacementPoint corners[] = {{w * cs, -w * sn}, {h * sn, h * cs}, {w * cs + h * sn, -w * sn + h * cs}};
      for (const PlacementPoint& c : corners) {
        lowX = std::min(lowX, c.x);
        highX = std::max(highX, c.x);
        lowY = std::min(lowY, c.y);
        highY = std::max(highY, c.y);
      }
    }
    out->offsetX = offsetX + ShiftInside(lowX + offsetX, highX + offsetX, areaWidth);
    out->offsetY = offsetY + ShiftInside(lowY + offsetY, highY + offsetY, areaHeight);
    return 1;
  }

  // Tiling: a box without extent would need an endless grid.
  if (!(extentW > 0.0f) || !(extentH > 0.0f)) return -1;
  out->offsetX = offsetX;
  out->offsetY = offsetY;
  out->cellWidth = extentW;
  out->cellHeight = extentH;
  out->columns = GridSide(std::ceil(areaWidth / extentW));
  out->rows = GridSide(std::ceil(areaHeight / extentH));
  const long long tiles = static_cast<long long>(out->columns) * out->rows;
  return static_cast<LONG>(tiles > kPlacementMaxTiles ? kPlacementMaxTiles : tiles);
}

LONG util_PlacePoint(const PlacementTransform* transform, PlacementPoint point, LONG tileIndex,
                     PlacementPoint* out) {
  if (!transform || !out) return -1;
  const PlacementTransform& t = *transform;
  PlacementPoint p{point.x * t.m11 + point.y * t.m12 + t.offsetX, point.x * t.m21 + point.y * t.m22 + t.offsetY};
  if (t.columns != 0 && t.rows != 0) {
    const long long tiles = static_cast<long long>(t.columns) * t.rows;
    if (tileIndex < 0 || tileIndex >= tiles) return -1;
    p.x += t.cellWidth * static_cast<float>(tileIndex % t.columns);
    p.y += t.cellHeight * static_cast<float>(tileIndex / t.columns);
  }
  *out = p;
  return 0;
}

int ddm_MapEdgePosition(const PositionRecord* record, WORD* deviceCode) {
  if (!record || !deviceCode) return 1;
  if (record->pageCode == 0) {
    *deviceCode = 0;
    return 0;
  }
  const int turn = PageTurn(*record);
  if (turn < 0 || record->pageCode > std::size(kEdgeRows)) return 1;
  const FinishingRow& row = kEdgeRows[record->pageCode - 1];
  *deviceCode = turn ? row.turned : row.straight;
  return 0;
}

int ddm_EdgePositionFromDevice(WORD deviceCode, WORD* position) {
  if (!position) return 1;
  // Each device code belongs to one edge whichever way the page is turned.
  static constexpr WORD kEdgeOfDevice[] = {0, 3, 4, 3, 2, 1, 1, 4, 2};
  if (deviceCode >= std::size(kEdgeOfDevice)) return 1;
  *position = kEdgeOfDevice[deviceCode];
  return 0;
}

int ddm_MapFinishingPosition(WORD settingId, const PositionRecord* record, WORD* deviceCode) {
  FinishingTable table;
  if (!record || !deviceCode || !TableFor(settingId, &table)) return 1;
  const int turn = PageTurn(*record);
  if (turn < 0) return 1;
  for (int i = 0; i < table.count; ++i) {
    if (table.rows[i].pageCode == record->pageCode) {
      *deviceCode = turn ? table.rows[i].turned : table.rows[i].straight;
      return 0;
    }
  }
  return 1;
}

int ddm_FinishingPositionFromDevice(WORD settingId, const PositionRecord* record, WORD* pageCode) {
  FinishingTable table;
  if (!record || !pageCode || !TableFor(settingId, &table)) return 1;
  const int turn = PageTurn(*record);
  if (turn < 0) return 1;
  for (int i = 0; i < table.count; ++i) {
    if ((turn ? table.rows[i].turned : table.rows[i].straight) == record->deviceCode) {
      *pageCode = table.rows[i].pageCode;
      return 0;
    }
  }
  return 1;
}
