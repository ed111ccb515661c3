// Placement transforms: the page matrix of an N-up cell, its turns, gutters and alignment, and unit changes.
#include "render/pipeline/lay_transform.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "render/pipeline/lay_imposition.h"

namespace {

constexpr FLOAT kPercent = 100.0f;

// Binding edges and alignment codes.
constexpr WORD kEdgeLeft = 1;
constexpr WORD kEdgeRight = 2;
constexpr WORD kEdgeBottom = 3;
constexpr WORD kEdgeTop = 4;
constexpr WORD kAlignCentre = 4;

// A corner of a cell, or a direction on the sheet: x 0 left, 1 right; y 0 lower, 1 upper (y up, as fed).
struct SheetStep {
  int x;
  int y;
};
// The corners of the cell at the reader's top left, top right, bottom right and bottom left (alignment codes 0-3),
// by the way the pages stand (lay_PageTurn): the sheet is read turned so that they stand upright.
constexpr SheetStep kReadCorners[kLayPageTurns][4] = {
    {{0, 1}, {1, 1}, {1, 0}, {0, 0}},  // upright
    {{0, 0}, {0, 1}, {1, 1}, {1, 0}},  // tops to the left
    {{1, 0}, {0, 0}, {0, 1}, {1, 1}},  // upside down
    {{1, 1}, {1, 0}, {0, 0}, {0, 1}},  // tops to the right
};
// The reader's right and up on the sheet, by the page turn.
constexpr SheetStep kReadRight[kLayPageTurns] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
constexpr SheetStep kReadUp[kLayPageTurns] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};

bool IsRotatedCellsCount(WORD nupCount)
{
  return nupCount == 2 || nupCount == 8 || nupCount == 32;
}

// One record's page in device units, exchanged for landscape; y up from the paper's lower edge.
struct DevicePage {
  FLOAT paperWidth;
  FLOAT paperLength;
  FLOAT left;
  FLOAT right;
  FLOAT topOffset;
  FLOAT high;  // upper printable edge
  FLOAT low;   // lower printable edge
};

DevicePage ToDevicePage(const LayPrintableArea& p, bool landscape, LONG resX, LONG resY)
{
  const LONG w = landscape ? p.paperLength : p.paperWidth;
  const LONG l = landscape ? p.paperWidth : p.paperLength;
  const LONG pw = landscape ? p.printableLength : p.printableWidth;
  const LONG pl = landscape ? p.printableWidth : p.printableLength;
  const LONG left = landscape ? p.topOffset : p.leftOffset;
  const LONG top = landscape ? p.leftOffset : p.topOffset;
  DevicePage d{};
  d.paperWidth = lay_TenthMmToDevice(w, resX);
  d.paperLength = lay_TenthMmToDevice(l, resY);
  d.left = lay_TenthMmToDevice(left, resX);
  d.right = d.left + lay_TenthMmToDevice(pw, resX);
  d.topOffset = lay_TenthMmToDevice(top, resY);
  d.high = d.paperLength - d.topOffset;
  d.low = d.high - lay_TenthMmToDevice(pl, resY);
  return d;
}

// Binding edge after mirroring for the back of a duplex sheet.
WORD BindingEdgeForSide(WORD edge, WORD duplexBinding, bool back)
{
  if (!back) {
    return edge;
  }
  if (duplexBinding == 2 && (edge == kEdgeLeft || edge == kEdgeRight)) {
    return edge == kEdgeLeft ? kEdgeRight : kEdgeLeft;
  }
  if (duplexBinding == 1 && (edge == kEdgeBottom || edge == kEdgeTop)) {
    return edge == kEdgeBottom ? kEdgeTop : kEdgeBottom;
  }
  return edge;
}

// Alignment factors (p, q): the shares of the cell's free space across and up the sheet that move the page from
// the corner it is placed at (the cell's upper left, or its lower left in a turned cell) to the corner the code
// names as the pages read. On the back of a duplex sheet the corner is mirrored across the axis the sheet turns
// over: left and right for duplex binding 2, top and bottom for binding 1. Centred (code 4) takes half of each.
bool AlignmentFactors(WORD code, WORD turn, bool turnedCell, WORD duplexBinding, bool back, FLOAT* p, FLOAT* q)
{
  const SheetStep anchor = turnedCell ? SheetStep{0, 0} : SheetStep{0, 1};
  if (code == kAlignCentre) {
    *p = 0.5f;
    *q = anchor.y == 0 ? 0.5f : -0.5f;
    return true;
  }
  if (code > kAlignCentre) {
    return false;
  }
  SheetStep corner = kReadCorners[turn % kLayPageTurns][code];
  if (back && duplexBinding == 2) {
    corner.x = 1 - corner.x;
  }
  if (back && duplexBinding == 1) {
    corner.y = 1 - corner.y;
  }
  *p = static_cast<FLOAT>(corner.x - anchor.x);
  *q = static_cast<FLOAT>(corner.y - anchor.y);
  return true;
}

struct Target {
  FLOAT left;
  FLOAT right;
  FLOAT low;   // "top"
  FLOAT high;  // "bottom"
};

// Moves the bound edge inwards until it keeps the gutter from the paper edge; the opposite edge follows
// unless the area shrinks instead.
void ApplyGutter(const CellLayout* cell, WORD edge, FLOAT gutter, Target* t)
{
  FLOAT move = 0;
  switch (edge) {
  case kEdgeLeft:
    move = gutter - t->left;
    if (move > 0) {
      t->left += move;
      t->right += cell->shrink ? 0 : move;
    }
    break;
  case kEdgeRight:
    move = gutter - (cell->targetPaperWidth - t->right);
    if (move > 0) {
      t->right -= move;
      t->left -= cell->shrink ? 0 : move;
    }
    break;
  case kEdgeBottom:
    move = gutter - t->low;
    if (move > 0) {
      t->low += move;
      t->high += cell->shrink ? 0 : move;
    }
    break;
  case kEdgeTop:
    move = gutter - (cell->targetPaperLength - t->high);
    if (move > 0) {
      t->high -= move;
      t->low -= cell->shrink ? 0 : move;
    }
    break;
  default:
    break;
  }
}

bool Turns180(const CellLayout* cell)
{
  return (cell->rotate180 == 1 && cell->landscape) || (cell->rotate180 == 2 && !cell->landscape) ||
         cell->rotate180 == 3;
}

}  // namespace

FLOAT lay_TenthMmToDevice(LONG value, LONG resolution)
{
  return static_cast<FLOAT>(value) * static_cast<FLOAT>(resolution) / static_cast<FLOAT>(kLayTenthMmPerInch);
}

int lay_BuildCellLayout(const LayJobView* job, const LayLayoutState* layout, CellLayout* out)
{
  if (job == nullptr || layout == nullptr || out == nullptr) {
    return -1;
  }
  const LONG rx = layout->resolutionX;
  const LONG ry = layout->resolutionY;
  const LayPrintableArea& pa = layout->printable;
  const LayPrintableArea& paper = layout->paper;
  // Any zero here would put an infinity or NaN into the matrix.
  if (rx < 1 || ry < 1 || layout->nupColumns == 0 || layout->nupRows == 0 || pa.printableWidth == 0 ||
      pa.printableLength == 0 || paper.printableWidth == 0 || paper.printableLength == 0) {
    return -1;
  }
  const bool land = layout->landscape != 0;
  *out = CellLayout{};
  const DevicePage page = ToDevicePage(pa, land, rx, ry);
  // The target is the sheet as it is fed; a landscape page turns onto it through the cell rotation.
  const DevicePage target = ToDevicePage(paper, false, rx, ry);
  out->paperWidth = page.paperWidth;
  out->paperLength = page.paperLength;
  out->printLeft = page.left;
  out->printBottom = page.high;
  out->printRight = page.right;
  out->printTop = page.low;
  out->printTopOffset = page.topOffset;
  out->targetPaperWidth = target.paperWidth;
  out->targetPaperLength = target.paperLength;
  out->targetLeft = target.left;
  out->targetBottom = target.high;
  out->targetRight = target.right;
  out->targetTop = target.low;
  out->rotate180 = layout->rotate180;
  out->scaling = layout->scaling;
  out->scale = layout->scale;
  out->landscape = land ? 1 : 0;
  out->orientation = layout->orientation;
  out->duplexBinding = layout->duplexBinding;
  out->nupOrder = layout->nupOrder;
  out->nupCount = layout->nupCount;
  out->rotatedCells = IsRotatedCellsCount(layout->nupCount) ? 1 : 0;
  out->columns = layout->nupColumns;
  out->rows = layout->nupRows;
  out->cellRotation = layout->cellRotation;
  out->bindingEdge = layout->bindingEdge;
  out->gutterFront = layout->gutterFront;
  out->gutterBack = layout->gutterBack;
  out->shrink = layout->shrink;
  out->alignment = layout->alignment;
  if (layout->bookletNup && layout->nupCount != 0) {
    // Facing half pages mirror across the fold: along the x of the pages on them as they read, or along their y
    // where they stand crosswise on the half.
    const WORD turn = lay_PageTurn(layout->landscape, layout->orientation, layout->cellRotation);
    out->alignment = lay_AlignmentCode(job->printedPages / layout->nupCount, turn % 2, layout->alignment);
  }
  // Margins in the axis they are used on: with landscape the bottom margin runs across, the left one along.
  out->marginLeft = lay_TenthMmToDevice(pa.marginLeft, land ? ry : rx);
  out->marginRight = lay_TenthMmToDevice(pa.marginRight, rx);
  out->marginTop = lay_TenthMmToDevice(pa.marginTop, ry);
  out->marginBottom = lay_TenthMmToDevice(pa.marginBottom, land ? rx : ry);
  out->imageShift = layout->imageShift;
  out->shiftX = lay_TenthMmToDevice(layout->shiftX, rx);
  out->shiftY = lay_TenthMmToDevice(layout->shiftY, ry);
  out->posterVariant = job->posterVariant;
  out->resolutionX = static_cast<FLOAT>(rx);
  out->resolutionY = static_cast<FLOAT>(ry);
  return 0;
}

FLOAT lay_CellScale(const CellLayout* cell, FLOAT cellWidth, FLOAT cellHeight)
{
  if (cell->scaling) {
    return 1.0f;
  }
  const FLOAT pageWidth = cell->printRight - cell->printLeft;
  const FLOAT pageHeight = cell->printBottom - cell->printTop;
  const int turns = (cell->landscape ? 1 : 0) + (cell->orientation ? 1 : 0) + (cell->cellRotation ? 1 : 0);
  if (turns % 2 != 0) {
    return std::min(cellWidth / pageHeight, cellHeight / pageWidth);
  }
  return std::min(cellWidth / pageWidth, cellHeight / pageHeight);
}

int lay_CellTransformOf(const CellLayout* cell, DWORD column, DWORD row, DWORD side, BOOL toPdl, LayMatrix* out)
{
  if (cell == nullptr || out == nullptr || side > 1 || cell->columns == 0 || cell->rows == 0 ||
      column >= cell->columns || row >= cell->rows || (cell->scaling && cell->scale == 0)) {
    return -1;
  }
  const bool back = side == 1 && cell->duplexBinding != 0;
  LayMatrix m;
  lay_Identity(&m);

  // Origin: the page's printable corner onto the placement margins.
  const FLOAT s = cell->landscape ? cell->marginBottom : cell->marginLeft;
  const FLOAT t = cell->landscape ? cell->marginLeft : cell->marginTop;
  lay_Append(&m, lay_Make(1, 0, 0, 1, s - cell->printLeft, -(t - cell->paperLength + cell->printBottom)));

  Target target{cell->targetLeft, cell->targetRight, cell->targetTop, cell->targetBottom};
  if (cell->bindingEdge != 0) {
    const WORD edge = BindingEdgeForSide(cell->bindingEdge, cell->duplexBinding, back);
    const FLOAT gutterTenths = back ? cell->gutterBack : cell->gutterFront;
    const FLOAT res = (edge == kEdgeLeft || edge == kEdgeRight) ? cell->resolutionX : cell->resolutionY;
    ApplyGutter(cell, edge, gutterTenths * res / static_cast<FLOAT>(kLayTenthMmPerInch), &target);
  }
  // The way the pages stand on the sheet: the image shift and the alignment go as they read.
  const WORD turn = lay_PageTurn(cell->landscape, cell->orientation, cell->cellRotation);
  if (cell->imageShift == 1) {
    const SheetStep right = kReadRight[turn];
    const SheetStep up = kReadUp[turn];
    const FLOAT dx = cell->shiftX * static_cast<FLOAT>(right.x) + cell->shiftY * static_cast<FLOAT>(up.x);
    const FLOAT dy = cell->shiftX * static_cast<FLOAT>(right.y) + cell->shiftY * static_cast<FLOAT>(up.y);
    target.left += dx;
    target.right += dx;
    target.low += dy;
    target.high += dy;
  }
  if (Turns180(cell)) {
    lay_Append(&m, lay_Make(-1, 0, 0, -1, cell->printRight + cell->printLeft, cell->printTop + cell->printBottom));
  }
  const FLOAT scale = cell->scaling ? static_cast<FLOAT>(cell->scale) / kPercent : 1.0f;

  // The page's printable area to the origin, turned when the page and the layout differ in orientation; the
  // page then spans x 0..w, y -h..0 (its top-left corner at the origin).
  LayMatrix n;
  if (cell->orientation == 0 && cell->landscape) {
    n = lay_Make(0, 1, -1, 0, cell->printBottom, -cell->printRight);
  } else if (cell->orientation == 1 && !cell->landscape) {
    n = lay_Make(0, -1, 1, 0, -cell->printTop, cell->printLeft);
  } else {
    n = lay_Make(1, 0, 0, 1, -cell->printLeft, -cell->printBottom);
  }
  n = lay_Make(n.a * scale, n.b * scale, n.c * scale, n.d * scale, n.e * scale, n.f * scale);

  // Row 0 is the lower row on the sheet (y up), column 0 the left one: the order states count so.
  const FLOAT targetWidth = target.right - target.left;
  const FLOAT targetHeight = target.high - target.low;
  const FLOAT cellWidth = targetWidth / static_cast<FLOAT>(cell->columns);
  const FLOAT cellHeight = targetHeight / static_cast<FLOAT>(cell->rows);
  const FLOAT pageWidth = cell->printRight - cell->printLeft;
  const FLOAT pageHeight = cell->printBottom - cell->printTop;
  if (!(cellWidth > 0) || !(cellHeight > 0) || !(pageWidth > 0) || !(pageHeight > 0)) {
    return -1;
  }
  const FLOAT cellLeft = target.left + static_cast<FLOAT>(column) * cellWidth;
  const FLOAT cellLower = target.low + static_cast<FLOAT>(row) * cellHeight;
  const FLOAT cellUpper = cellLower + cellHeight;
  const FLOAT k = lay_CellScale(cell, cellWidth, cellHeight);
  const bool turned = cell->cellRotation != 0;
  lay_Append(&n, turned ? lay_Make(0, k, -k, 0, cellLeft, cellLower) : lay_Make(k, 0, 0, k, cellLeft, cellUpper));
  lay_Append(&m, n);

  // Alignment in the free space of the cell.
  FLOAT p = 0;
  FLOAT q = 0;
  if (AlignmentFactors(cell->alignment, turn, turned, cell->duplexBinding, back, &p, &q)) {
    // The page's extent as it lies in the cell: a quarter turn exchanges width and height.
    const bool crosswise = turn % 2 != 0;
    const FLOAT across = crosswise ? pageHeight : pageWidth;
    const FLOAT along = crosswise ? pageWidth : pageHeight;
    const FLOAT dx = p * (cellWidth - scale * across * k);
    const FLOAT dy = q * (cellHeight - scale * along * k);
    lay_Append(&m, lay_Make(1, 0, 0, 1, dx, dy));
  }

  // The turned 2 x 1 poster: a quarter turn of the placed area onto the target's lower-left corner.
  if (cell->posterVariant == 1) {
    lay_Append(&m, lay_Make(0, 1, -1, 0, target.left + target.high, target.low - target.left));
  } else if (cell->posterVariant == 2) {
    lay_Append(&m, lay_Make(0, -1, 1, 0, target.left - target.low, target.right + target.low));
  }

  if (toPdl) {
    lay_ToPdlSpace(cell, &m);
  }
  *out = m;
  return 0;
}

int lay_CellTransform(const LayJobView* job, LayMatrix* out, const LayLayoutState* layout, DWORD cell, DWORD side)
{
  if (job == nullptr || out == nullptr || layout == nullptr || cell >= kLayMaxCells || side > 1) {
    return -1;
  }
  CellLayout c;
  if (lay_BuildCellLayout(job, layout, &c) != 0) {
    return -1;
  }
  const WORD state = lay_CellOrderState(c.nupOrder, lay_PageTurn(c.landscape, c.orientation, c.cellRotation));
  DWORD column = 0;
  DWORD row = 0;
  if (lay_CellPosition(state, cell, c.columns, c.rows, &column, &row) != 0) {
    return -1;
  }
  const BOOL toPdl = (layout->bookletNup || job->placingStamp) ? FALSE : TRUE;
  return lay_CellTransformOf(&c, column, row, side, toPdl, out);
}

WORD lay_AlignmentCode(DWORD pageIndex, WORD turn, WORD alignment)
{
  static constexpr WORD kOddTurned[4] = {3, 2, 1, 0};
  static constexpr WORD kOddStraight[4] = {1, 0, 3, 2};
  if (alignment > kAlignCentre) {
    return kAlignCentre;
  }
  if (pageIndex % 2 == 0 || alignment == kAlignCentre) {
    return alignment;
  }
  return turn ? kOddTurned[alignment] : kOddStraight[alignment];
}

FLOAT lay_HalfPageRatio(FLOAT a, FLOAT b)
{
  if (!(a > 0) || !(b > 0)) {
    return 0;
  }
  return std::min(a / b, b * 0.5f / a);
}

void lay_ToPdlSpace(const CellLayout* cell, LayMatrix* m)
{
  // Drawing origin at the printable corner, then y up from the paper's lower edge, then 72 units per inch.
  LayMatrix r = lay_Make(1, 0, 0, 1, cell->printLeft, cell->printTopOffset);
  lay_Append(&r, lay_Make(1, 0, 0, -1, 0, cell->paperLength));
  lay_Append(&r, *m);
  lay_Append(&r, lay_Make(kLayPdlUnitsPerInch / cell->resolutionX, 0, 0, kLayPdlUnitsPerInch / cell->resolutionY,
                          0, 0));
  *m = r;
}

void lay_ToPageSpace(const CellLayout* cell, LayMatrix* m)
{
  // Into the paper's y-up space as lay_ToPdlSpace goes, then back out of it by the same flip and corner.
  LayMatrix r = lay_Make(1, 0, 0, -1, cell->printLeft, cell->paperLength - cell->printTopOffset);
  lay_Append(&r, *m);
  lay_Append(&r, lay_Make(1, 0, 0, -1, -cell->printLeft, cell->paperLength - cell->printTopOffset));
  *m = r;
}

void lay_OffsetTransform(LayMatrix* m, FLOAT x, FLOAT y, BOOL tenthMm, LONG resolutionX, LONG resolutionY)
{
  if (tenthMm) {
    x = x * static_cast<FLOAT>(resolutionX) / static_cast<FLOAT>(kLayTenthMmPerInch);
    y = y * static_cast<FLOAT>(resolutionY) / static_cast<FLOAT>(kLayTenthMmPerInch);
  }
  lay_Append(m, lay_Make(1, 0, 0, 1, x, y));
}

void lay_ToPluginSpace(LayMatrix* m, LONG resolutionX, LONG resolutionY, LONG paperLength)
{
  const FLOAT rx = static_cast<FLOAT>(resolutionX) / kLayPdlUnitsPerInch;
  const FLOAT ry = static_cast<FLOAT>(resolutionY) / kLayPdlUnitsPerInch;
  const FLOAT length = lay_TenthMmToDevice(paperLength, resolutionY);
  *m = lay_Make(rx * m->a, -ry * m->b, rx * m->c, -ry * m->d, rx * m->e, length - ry * m->f);
}

void lay_ReplayTransform(const LayMatrix* recorded, const LayMatrix* placement, LayMatrix* out)
{
  lay_Multiply(recorded, placement, out);
}

int lay_StampTransform(const LayJobView* job, const LayLayoutState* layout, LONG x, LONG y, BOOL furtherOffset,
                       LayMatrix* out)
{
  if (job == nullptr || layout == nullptr || out == nullptr || layout->resolutionX < 1 ||
      layout->resolutionY < 1) {
    return -1;
  }
  LayLayoutState copy;
  lay_WholePaperLayout(layout, &copy);
  // The position in 0.1 mm moves the margins the origin step reads; landscape reads them crosswise.
  const std::int64_t dx = std::int64_t{x} * kLayTenthMmPerInch / layout->resolutionX;
  const std::int64_t dy = std::int64_t{y} * kLayTenthMmPerInch / layout->resolutionY;
  SHORT& across = copy.landscape ? copy.printable.marginBottom : copy.printable.marginLeft;
  SHORT& along = copy.landscape ? copy.printable.marginLeft : copy.printable.marginTop;
  const std::int64_t newAcross = across + dx;
  const std::int64_t newAlong = along + dy;
  if (newAcross < SHRT_MIN || newAcross > SHRT_MAX || newAlong < SHRT_MIN || newAlong > SHRT_MAX) {
    return -1;
  }
  across = static_cast<SHORT>(newAcross);
  along = static_cast<SHORT>(newAlong);
  copy.rotate180 = 0;
  LayJobView view = *job;
  view.placingStamp = 1;
  if (lay_CellTransform(&view, out, &copy, 0, 0) != 0) {
    return -1;
  }
  if (furtherOffset) {
    lay_OffsetTransform(out, static_cast<FLOAT>(x), static_cast<FLOAT>(y), FALSE, 0, 0);
  }
  return 0;
}

void lay_WholePaperLayout(const LayLayoutState* layout, LayLayoutState* out)
{
  *out = *layout;
  out->printable = layout->paper;
  out->scaling = 0;
  out->scale = 100;
  out->nupCount = 1;
  out->nupColumns = 1;
  out->nupRows = 1;
  out->cellRotation = layout->orientation == 1 ? 1 : 0;
  out->bookletNup = 0;
}
