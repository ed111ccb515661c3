// Placement of a booklet page onto one half of its sheet.
#include "render/pipeline/lay_booklet.h"

#include <algorithm>

namespace {

constexpr FLOAT kPointsPerTenth = kLayPdlUnitsPerInch / static_cast<FLOAT>(kLayTenthMmPerInch);

FLOAT Points(LONG tenths) { return static_cast<FLOAT>(tenths) * kPointsPerTenth; }

}  // namespace

int lay_BookletCellMatrix(const LayLayoutState* layout, const LayPrintableArea* page, DWORD pageLandscape,
                          DWORD cellSide, LayMatrix* out)
{
  if (layout == nullptr || page == nullptr || out == nullptr || cellSide > 1) return -1;
  const LayPrintableArea& sheet = layout->paper;
  const LONG rx = layout->resolutionX;
  const LONG ry = layout->resolutionY;
  if (rx < 1 || ry < 1 || sheet.printableWidth == 0 || sheet.printableLength == 0 || page->printableWidth == 0 ||
      page->printableLength == 0) {
    return -1;
  }
  // The sheet's printable area, y up from the paper's lower edge, split at half its length.
  const FLOAT x0 = Points(sheet.leftOffset);
  const FLOAT x1 = x0 + Points(sheet.printableWidth);
  const FLOAT top = Points(static_cast<LONG>(sheet.paperLength) - sheet.topOffset);
  const FLOAT bottom = top - Points(sheet.printableLength);
  const FLOAT middle = (top + bottom) / 2;
  const FLOAT y0 = cellSide == 1 ? middle : bottom;
  const FLOAT y1 = cellSide == 1 ? top : middle;
  // The page as drawn, in points: its width runs down the half, its height across it.
  const FLOAT drawnWidth = Points(pageLandscape != 0 ? page->printableLength : page->printableWidth);
  const FLOAT drawnHeight = Points(pageLandscape != 0 ? page->printableWidth : page->printableLength);
  const FLOAT s = std::min((y1 - y0) / drawnWidth, (x1 - x0) / drawnHeight);
  const FLOAT xc = (x0 + x1) / 2;
  const FLOAT yc = (y0 + y1) / 2;
  const FLOAT ux = kLayPdlUnitsPerInch / static_cast<FLOAT>(rx);
  const FLOAT uy = kLayPdlUnitsPerInch / static_cast<FLOAT>(ry);
  // Device x (to the page's right) runs down the sheet, device y (down the page) runs to the sheet's left.
  LayMatrix m = lay_Make(0, -ux * s, -uy * s, 0, xc + drawnHeight * s / 2, yc + drawnWidth * s / 2);
  if (layout->edgeChoice == 2) {
    lay_Append(&m, lay_Make(-1, 0, 0, -1, Points(sheet.paperWidth), Points(sheet.paperLength)));
  }
  *out = m;
  return 0;
}
