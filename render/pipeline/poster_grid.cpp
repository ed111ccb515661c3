// Poster tiles: the grid over the virtual page, the walk from tile to tile and the cutting marks of a sheet.
#include "render/pipeline/poster_grid.h"

#include <cstdint>

namespace {

struct PosterGridRow {
  WORD value;
  WORD columns;
  WORD rows;
};
constexpr PosterGridRow kPosterGrids[] = {
    {258, 2, 1}, {259, 1, 3}, {260, 1, 4}, {514, 2, 2}, {771, 3, 3}, {1028, 4, 4},
};

constexpr LONG kDefaultResolution = 600;
constexpr FLOAT kPenPoints = 0.25f;
constexpr LONG kDashUnits = 40;  // at 600 dpi
constexpr LONG kGapUnits = 10;
constexpr LONG kDashBase = 600;
constexpr LONG kMarkLength = 100;  // 0.1 mm
constexpr LONG kFixOne = 16;       // 28.4 fixed point
constexpr BYTE kRoundJoinCap = 2;
constexpr BYTE kDashKind = 6;
constexpr BYTE kPaintStroke = 1;
constexpr BYTE kRopKind = 1;
constexpr BYTE kRopCopyPen = 13;
constexpr BYTE kColourRgb = 4;

int Sign(FLOAT v)
{
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Enlarges one record's printable area to the virtual page; false when it does not fit its fields.
bool Enlarge(LayPrintableArea* p, std::uint32_t printableWidth, std::uint32_t printableLength)
{
  const std::uint32_t width = printableWidth + 2u * p->leftOffset;
  const std::uint32_t length = printableLength + 2u * p->topOffset;
  if (width > 0xFFFF || length > 0xFFFF) {
    return false;
  }
  p->printableWidth = static_cast<WORD>(printableWidth);
  p->printableLength = static_cast<WORD>(printableLength);
  p->paperWidth = static_cast<WORD>(width);
  p->paperLength = static_cast<WORD>(length);
  return true;
}

LONG ToFix(LONG v)
{
  return v * kFixOne;
}

}  // namespace

void poster_GridOf(WORD value, WORD* columns, WORD* rows)
{
  *columns = 0;
  *rows = 0;
  for (const PosterGridRow& g : kPosterGrids) {
    if (g.value == value) {
      *columns = g.columns;
      *rows = g.rows;
      return;
    }
  }
}

int job_SetUpPosterGrid(const LayJobView* job, const LayLayoutState* layout, PosterGrid* grid)
{
  if (job == nullptr || layout == nullptr || grid == nullptr) {
    return -1;
  }
  const WORD cols = layout->posterColumns;
  const WORD rows = layout->posterRows;
  if (cols == 0 || rows == 0 || cols > kPosterMaxSide || rows > kPosterMaxSide) {
    return -1;
  }
  *grid = PosterGrid{};
  grid->columns = cols;
  grid->rows = rows;
  // The 2 x 1 grid turns the page: the virtual page is one printable length wide and two widths long.
  const bool turned = cols == 2 && rows == 1;
  const std::uint32_t pw = layout->paper.printableWidth;
  const std::uint32_t pl = layout->paper.printableLength;
  LayLayoutState virt = *layout;
  if (!Enlarge(&virt.paper, turned ? pl : cols * pw, turned ? 2 * pw : rows * pl)) {
    return -1;
  }
  virt.nupCount = 1;
  virt.nupColumns = 1;
  virt.nupRows = 1;
  LayJobView view = *job;
  view.placingStamp = 0;
  view.posterVariant = turned ? (layout->landscape ? 2 : 1) : 0;
  if (lay_CellTransform(&view, &grid->transform, &virt, 0, 0) != 0) {
    return -1;
  }
  const LONG rx = layout->resolutionX;
  const LONG ry = layout->resolutionY;
  if (rx < 1 || ry < 1) {
    return -1;
  }
  grid->stepWidth = lay_TenthMmToDevice(static_cast<LONG>(pw), rx) * kLayPdlUnitsPerInch / static_cast<FLOAT>(rx);
  grid->stepHeight = lay_TenthMmToDevice(static_cast<LONG>(pl), ry) * kLayPdlUnitsPerInch / static_cast<FLOAT>(ry);
  return job_SetPosterWalk(grid);
}

int job_SetPosterWalk(PosterGrid* grid)
{
  if (grid == nullptr || grid->columns == 0 || grid->rows == 0) {
    return -1;
  }
  const LayMatrix& m = grid->transform;
  // Exactly one nonzero value in each row of the linear part: the page is placed straight or by a quarter turn.
  if ((m.a != 0) == (m.b != 0) || (m.c != 0) == (m.d != 0)) {
    return -1;
  }
  grid->firstColumn = 0;
  grid->lastColumn = grid->columns - 1u;
  grid->columnStep = 1;
  if (Sign(m.b) * Sign(m.c) > 0) {
    // A quarter turn: down the columns, rows from the first up.
    grid->rowMajor = 0;
    grid->firstRow = 0;
    grid->lastRow = grid->rows - 1u;
    grid->rowStep = 1;
  } else {
    // Along the rows, from the last row (the top of the page) down to the first.
    grid->rowMajor = 1;
    grid->firstRow = grid->rows - 1u;
    grid->lastRow = 0;
    grid->rowStep = -1;
  }
  return 0;
}

int job_PosterTileTransform(const PosterGrid* grid, DWORD n, LayMatrix* out)
{
  if (grid == nullptr || out == nullptr || grid->columns == 0 || grid->rows == 0 ||
      n >= DWORD{grid->columns} * grid->rows) {
    return -1;
  }
  const LONG column = grid->rowMajor ? static_cast<LONG>(n % grid->columns) : static_cast<LONG>(n / grid->rows);
  const LONG row = grid->rowMajor ? static_cast<LONG>(n / grid->columns) : static_cast<LONG>(n % grid->rows);
  const LONG targetColumn = grid->firstColumn + column * grid->columnStep;
  const LONG targetRow = grid->firstRow + row * grid->rowStep;
  if (targetColumn < 0 || targetRow < 0) {
    return -1;
  }
  // Step the walk from its start; a walk whose ends disagree with the grid does not reach the tile.
  LONG c = grid->firstColumn;
  LONG r = grid->firstRow;
  for (DWORD i = 0; i < n; ++i) {
    if (grid->rowMajor) {
      if (c == grid->lastColumn) {
        c = grid->firstColumn;
        r += grid->rowStep;
      } else {
        c += grid->columnStep;
      }
    } else if (r == grid->lastRow) {
      r = grid->firstRow;
      c += grid->columnStep;
    } else {
      r += grid->rowStep;
    }
  }
  if (c != targetColumn || r != targetRow) {
    return -1;
  }
  *out = grid->transform;
  out->e -= static_cast<FLOAT>(targetColumn) * grid->stepWidth;
  out->f -= static_cast<FLOAT>(targetRow) * grid->stepHeight;
  return 0;
}

void job_SetMarkPen(LONG resolutionX, LONG resolutionY, LONG dashResolution, PosterMarkPen* pen)
{
  const LONG rx = resolutionX == 0 ? kDefaultResolution : resolutionX;
  const LONG ry = resolutionY == 0 ? kDefaultResolution : resolutionY;
  const LONG rd = dashResolution < 1 ? kDefaultResolution : dashResolution;
  // A quarter point on each axis; the width is their rounded mean.
  const LONG u = static_cast<LONG>(static_cast<FLOAT>(rx) * kPenPoints / kLayPdlUnitsPerInch);
  const LONG v = static_cast<LONG>(static_cast<FLOAT>(ry) * kPenPoints / kLayPdlUnitsPerInch);
  *pen = PosterMarkPen{};
  pen->lineWidth = static_cast<DWORD>((u + v + 1) / 2);
  pen->join = kRoundJoinCap;
  pen->cap = kRoundJoinCap;
  pen->dashKind = kDashKind;
  pen->paintMode = kPaintStroke;
  pen->dashOffset = 0;
  // The same dash length at any resolution.
  pen->dash[0] = static_cast<DWORD>(rd * kDashUnits / kDashBase);
  pen->dash[1] = static_cast<DWORD>(rd * kGapUnits / kDashBase);
  pen->ropKind = kRopKind;
  pen->ropCode = kRopCopyPen;
  pen->colourKind = kColourRgb;
}

int poster_ComputeMarks(const LayJobView* job, const LayLayoutState* layout, PosterMarks* marks)
{
  if (job == nullptr || layout == nullptr || marks == nullptr) {
    return -1;
  }
  *marks = PosterMarks{};
  LayLayoutState whole;
  lay_WholePaperLayout(layout, &whole);
  LayJobView view = *job;
  view.placingStamp = 0;
  view.posterVariant = 0;
  if (lay_CellTransform(&view, &marks->pageTransform, &whole, 0, 0) != 0) {
    return -1;
  }
  const LONG rx = layout->resolutionX;
  const LONG ry = layout->resolutionY;
  job_SetMarkPen(rx, ry, rx, &marks->pen);

  const LONG u = static_cast<LONG>(static_cast<FLOAT>(rx) * kPenPoints / kLayPdlUnitsPerInch);
  const LONG v = static_cast<LONG>(static_cast<FLOAT>(ry) * kPenPoints / kLayPdlUnitsPerInch);
  const LONG h = kMarkLength * rx / kLayTenthMmPerInch;
  const LONG l = kMarkLength * ry / kLayTenthMmPerInch;
  const bool land = layout->landscape != 0;
  const LONG pw = land ? layout->paper.printableLength : layout->paper.printableWidth;
  const LONG pl = land ? layout->paper.printableWidth : layout->paper.printableLength;
  const LONG W = pw * rx / kLayTenthMmPerInch;
  const LONG L = pl * ry / kLayTenthMmPerInch;
  // Half the pen inside the area, so the whole line shows.
  const LONG w = static_cast<LONG>((static_cast<FLOAT>(u) + 1.999f) / 2);
  const LONG a = static_cast<LONG>((static_cast<FLOAT>(v) + 1.999f) / 2);
  const LONG bottom = L - a;
  const LONG right = W - w;
  const PosterMarkStroke strokes[kPosterMarkStrokes] = {
      {w, bottom, w + h, bottom},              // lower left
      {w, bottom, w, bottom - l},
      {w, a, w + h, a},                        // upper left
      {w, a, w, a + l},
      {right, bottom, right - h, bottom},      // lower right
      {right, bottom, right, bottom - l},
      {right, a, right - h, a},                // upper right
      {right, a, right, a + l},
      {W / 2 - h / 2, bottom, W / 2 + h / 2, bottom},  // bottom centre
      {W / 2 - h / 2, a, W / 2 + h / 2, a},            // top centre
      {w, L / 2 + l / 2, w, L / 2 - l / 2},            // left centre
      {right, L / 2 + l / 2, right, L / 2 - l / 2},    // right centre
  };
  for (DWORD i = 0; i < kPosterMarkStrokes; ++i) {
    const PosterMarkStroke& s = strokes[i];
    marks->strokes[i] = PosterMarkStroke{ToFix(s.x0), ToFix(s.y0), ToFix(s.x1), ToFix(s.y1)};
  }
  return 0;
}
