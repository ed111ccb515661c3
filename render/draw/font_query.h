// The engine's font queries on the PDEV's device faces (DrvQueryFont, DrvQueryFontTree, DrvQueryFontData,
// DrvQueryAdvanceWidths); the bodies themselves are declared with the other entry bodies.
#pragma once

#include "win/types.h"

// A width of `width` font units at the scale `scale` (the 28.4 length of the vector (4096, 0) through the
// font transform), in 28.4 rounded to a whole pixel: ((scale x width) >> 12) + 8 with the low 4 bits
// cleared. The product is taken in 64 bits; a result past 32 bits is clamped.
LONG font_ScaleWidth(LONG scale, LONG width);
