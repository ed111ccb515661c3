// Placement of a rotated box inside an area, and finishing positions between page-relative and device codes.
#pragma once

#include "win/types.h"

// A rotation with offset, and an optional tiling grid (columns and rows 0: no grid).
struct PlacementTransform {
  FLOAT m11;
  FLOAT m12;
  FLOAT m21;
  FLOAT m22;
  FLOAT offsetX;
  FLOAT offsetY;
  FLOAT cellWidth;
  FLOAT cellHeight;
  WORD columns;
  WORD rows;
};
static_assert(sizeof(PlacementTransform) == 36);

struct PlacementPoint {
  FLOAT x;
  FLOAT y;
};

// Placement modes and alignment bits.
constexpr WORD kPlaceTurnAboutCentre = 2;
constexpr WORD kAlignHorizontalMask = 0x0F00;
constexpr WORD kAlignLeft = 0x0100;
constexpr WORD kAlignCentre = 0x0200;
constexpr WORD kAlignRight = 0x0300;
constexpr WORD kAlignVerticalMask = 0x000F;
constexpr WORD kAlignTop = 0x0001;
constexpr WORD kAlignMiddle = 0x0002;
constexpr WORD kAlignBottom = 0x0003;
constexpr LONG kPlacementMaxTiles = 0x7FFFFFF;

// Builds the transform: 1 when aligned (non-zero alignment; the box is kept inside the area, and centred on it when
// larger), the tile count when tiling (alignment 0), -1 for a null transform or a tiling whose box has no extent.
LONG util_BuildPlacement(FLOAT areaWidth, FLOAT areaHeight, FLOAT boxWidth, FLOAT boxHeight, SHORT angle,
                         WORD mode, WORD alignment, PlacementTransform* out);
// Maps a point of the box into the area, in tile index's cell when there is a grid; 0, or -1 for a null
// argument or an index beyond the grid.
LONG util_PlacePoint(const PlacementTransform* transform, PlacementPoint point, LONG tileIndex,
                     PlacementPoint* out);

// The record the finishing translations work on.
struct PositionRecord {
  WORD orientation;    // setting 7: 1 portrait, 2 landscape
  WORD pagesPerSheet;  // setting 295
  WORD deviceCode;     // setting 267, 320 or 341
  WORD pageCode;       // setting 325, 326 or 344
};
static_assert(sizeof(PositionRecord) == 8);

constexpr WORD kStapleDeviceId = 320;
constexpr WORD kPunchDeviceId = 341;

// Edge position (setting 325) <-> device code (setting 267); 0 ok, 1 no translation.
int ddm_MapEdgePosition(const PositionRecord* record, WORD* deviceCode);
int ddm_EdgePositionFromDevice(WORD deviceCode, WORD* position);
// Page-relative staple (326) or punch (344) code <-> device code of 320 or 341; 0 ok, 1 no translation or an
// id that is neither 320 nor 341.
int ddm_MapFinishingPosition(WORD settingId, const PositionRecord* record, WORD* deviceCode);
int ddm_FinishingPositionFromDevice(WORD settingId, const PositionRecord* record, WORD* pageCode);
