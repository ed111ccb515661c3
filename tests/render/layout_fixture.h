// A portrait sheet with centred printable area, the layout most placement tests start from.
#pragma once

#include "render/pipeline/lay_transform.h"

namespace layout_test {

// 210 x 297 mm with a 5 mm border; margins equal to the printable offsets.
inline LayPrintableArea SheetArea()
{
  LayPrintableArea p{};
  p.paperValue = 9;
  p.paperWidth = 2100;
  p.paperLength = 2970;
  p.printableWidth = 2000;
  p.printableLength = 2870;
  p.leftOffset = 50;
  p.topOffset = 50;
  p.marginLeft = 50;
  p.marginRight = 50;
  p.marginTop = 50;
  p.marginBottom = 50;
  p.valid = 1;
  return p;
}

inline LayLayoutState SheetLayout(WORD resolution = 600)
{
  LayLayoutState s{};
  s.printable = SheetArea();
  s.paper = SheetArea();
  s.scale = 100;
  s.nupCount = 1;
  s.nupColumns = 1;
  s.nupRows = 1;
  s.resolutionX = resolution;
  s.resolutionY = resolution;
  s.posterColumns = 1;
  s.posterRows = 1;
  return s;
}

inline LayJobView SimplexJob()
{
  LayJobView j{};
  j.duplex = 1;
  return j;
}

// Tenths of a millimetre at 72 units per inch.
inline float Pdl(float tenths)
{
  return tenths * 72.0f / 254.0f;
}

}  // namespace layout_test
