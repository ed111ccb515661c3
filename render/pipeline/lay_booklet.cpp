// Placement of a booklet page onto one half of its sheet.
#include "render/pipeline/lay_booklet.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr FLOAT kPointsPerTenth = kLayPdlUnitsPerInch / static_cast<FLOAT>(kLayTenthMmPerInch);

FLOAT Points(LONG tenths) { return static_cast<FLOAT>(tenths) * kPointsPerTenth; }

// Alignment factors by code 0-4 in the page's own frame: the share of the free space left of the page and
// above it.
constexpr WORD kAlignCentre = 4;
constexpr FLOAT kAlignAcross[5] = {0, 1, 1, 0, 1};
constexpr FLOAT kAlignDown[5] = {0, 0, 1, 1, 1};

// The 180-degree choice (setting 437): 1 landscape pages, 2 portrait pages, 3 every page.
bool Turns180(WORD choice, bool landscape)
{
  return (choice == 1 && landscape) || (choice == 2 && !landscape) || choice == 3;
}

}  // namespace

int lay_BookletCellMatrix(const LayLayoutState* layout, const LayPrintableArea* page, DWORD pageLandscape,
                          DWORD cellSide, DWORD pageIndex, LayMatrix* out)
{
  if (layout == nullptr || page == nullptr || out == nullptr || cellSide > 1) return -1;
  const LayPrintableArea& sheet = layout->paper;
  const LONG rx = layout->resolutionX;
  const LONG ry = layout->resolutionY;
  if (rx < 1 || ry < 1 || sheet.printableWidth == 0 || sheet.printableLength == 0 || page->printableWidth == 0 ||
      page->printableLength == 0) {
    return -1;
  }
  const bool nup = layout->bookletNup != 0;
  // The sheet's printable area, y up from the paper's lower edge, split at half its length.
  const FLOAT x0 = Points(sheet.leftOffset);
  const FLOAT x1 = x0 + Points(sheet.printableWidth);
  const FLOAT top = Points(static_cast<LONG>(sheet.paperLength) - sheet.topOffset);
  const FLOAT bottom = top - Points(sheet.printableLength);
  const FLOAT middle = (top + bottom) / 2;
  FLOAT y0 = cellSide == 1 ? middle : bottom;
  FLOAT y1 = cellSide == 1 ? top : middle;
  // Creep: the half gives up its outer edge, away from the fold.
  if (layout->booklet1291 != 0 && layout->booklet1292 != 0 && layout->creep != 0) {
    const FLOAT r = nup ? lay_HalfPageRatio(x1 - x0, top - bottom)
                        : lay_HalfPageRatio(Points(sheet.printableWidth), Points(sheet.printableLength));
    if (!(r > 0)) return -1;
    const FLOAT cut = std::min(Points(layout->creep) / r, (y1 - y0) / 2);
    (cellSide == 1 ? y1 : y0) += cellSide == 1 ? -cut : cut;
  }
  // The half as the page sees it: its width runs down the sheet, its height across it to the left.
  const FLOAT halfWidth = y1 - y0;
  const FLOAT halfHeight = x1 - x0;
  // The page as drawn, in points.
  const FLOAT drawnWidth = Points(pageLandscape != 0 ? page->printableLength : page->printableWidth);
  const FLOAT drawnHeight = Points(pageLandscape != 0 ? page->printableWidth : page->printableLength);
  const FLOAT s = std::min(halfWidth / drawnWidth, halfHeight / drawnHeight);
  // Its place in the half, from the half's upper-left corner as the page sees it: aligned by the parity of the
  // page (a booklet with N-up fills its half, and the code only tells the edge choice), then shifted. Every page
  // stands on its half as a portrait page does, a landscape one too: the two pages of a spread mirror each other
  // across the fold, left and right as they read, and keep the same height.
  const WORD alignment = nup ? (layout->edgeChoice == 1 ? 0 : 2) : layout->alignment;
  const WORD code = lay_AlignmentCode(pageIndex, 0, alignment);
  FLOAT across = kAlignAcross[code] * (halfWidth - drawnWidth * s);
  FLOAT down = kAlignDown[code] * (halfHeight - drawnHeight * s);
  if (code == kAlignCentre) {
    across /= 2;
    down /= 2;
  }
  if (!nup && layout->imageShift == 1) {
    across += Points(layout->shiftX);
    down -= Points(layout->shiftY);
  }
  const FLOAT ux = kLayPdlUnitsPerInch / static_cast<FLOAT>(rx);
  const FLOAT uy = kLayPdlUnitsPerInch / static_cast<FLOAT>(ry);
  // The page's top turns towards the sheet's left edge, as a landscape page's does: device x (to the page's right)
  // runs up the sheet, device y (down the page) to the sheet's right, from the half's lower-left corner. Read
  // turned a quarter clockwise, the upper half is then the right-hand page of the spread.
  LayMatrix m = lay_Make(0, ux * s, uy * s, 0, x0 + down, y0 + across);
  if (!nup && Turns180(layout->rotate180, pageLandscape != 0)) {
    // The page turns within its own place: its far corner comes to its origin.
    LayMatrix turned = lay_Make(-1, 0, 0, -1, drawnWidth / ux, drawnHeight / uy);
    lay_Append(&turned, m);
    m = turned;
  }
  if (layout->edgeChoice == 2) {
    lay_Append(&m, lay_Make(-1, 0, 0, -1, Points(sheet.paperWidth), Points(sheet.paperLength)));
  }
  *out = m;
  return 0;
}

LayPrintableArea lay_BookletHalfSheet(const LayLayoutState* layout)
{
  LayPrintableArea half{};
  if (layout == nullptr) return half;
  const LayPrintableArea& sheet = layout->paper;
  half.paperValue = sheet.paperValue;
  half.paperWidth = static_cast<WORD>(sheet.printableLength / 2);
  half.paperLength = sheet.printableWidth;
  half.printableWidth = half.paperWidth;
  half.printableLength = half.paperLength;
  half.valid = 1;
  return half;
}

int lay_BookletNupCell(const LayJobView* job, const LayLayoutState* layout, DWORD cell, LayMatrix* out)
{
  if (job == nullptr || layout == nullptr || out == nullptr) return -1;
  // The cells divide the half page as they would a sheet of its own; a turn by 180 degrees, the image shift
  // and the binding belong to the whole sheet and are left out.
  LayLayoutState half = *layout;
  half.paper = lay_BookletHalfSheet(layout);
  half.rotate180 = 0;
  half.imageShift = 0;
  half.bindingEdge = 0;
  half.duplexBinding = 0;
  half.bookletNup = 1;
  LayJobView view = *job;
  view.placingStamp = 0;
  view.posterVariant = 0;
  LayMatrix m{};
  CellLayout c{};
  if (lay_CellTransform(&view, &m, &half, cell, 0) != 0 || lay_BuildCellLayout(&view, &half, &c) != 0) return -1;
  lay_ToPdlSpace(&c, &m);
  // From the half page's points (y up from its lower edge) to its device units (y down from its top).
  const FLOAT rx = static_cast<FLOAT>(layout->resolutionX) / kLayPdlUnitsPerInch;
  const FLOAT ry = static_cast<FLOAT>(layout->resolutionY) / kLayPdlUnitsPerInch;
  lay_Append(&m, lay_Make(rx, 0, 0, -ry, 0, lay_TenthMmToDevice(half.paper.paperLength, layout->resolutionY)));
  *out = m;
  return 0;
}

int lay_BookletPageOnHalf(const LayJobView* job, const LayLayoutState* layout, LayMatrix* out, FLOAT* scale)
{
  if (job == nullptr || layout == nullptr || out == nullptr) return -1;
  // One cell over the whole half: the page turns into it as a single page turns onto a sheet.
  LayLayoutState one = *layout;
  one.nupCount = 1;
  one.nupColumns = 1;
  one.nupRows = 1;
  one.nupOrder = 0;
  one.cellRotation = layout->orientation == 1 ? 1 : 0;
  one.scaling = 0;
  one.scale = 100;
  LayMatrix m{};
  if (lay_BookletNupCell(job, &one, 0, &m) != 0) return -1;
  const FLOAT area = std::fabs(m.a * m.d - m.b * m.c);
  if (!(area > 0) || !std::isfinite(area)) return -1;
  if (scale != nullptr) *scale = std::sqrt(area);
  *out = m;
  return 0;
}
