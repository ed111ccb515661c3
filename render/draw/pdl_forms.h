// The choice between the integer and the real form of an operator: an operator goes out in its integer form
// only when every operand of its family passes the test here; otherwise the real form carries them all.
#pragma once

#include "win/types.h"

// A float without fraction within -32768..32767 (line width, dash values, glyph positions). NaN fails.
bool pdl_FitsInt16(FLOAT x);
// A float without fraction within -128..127 (the miter limit travels in one byte).
bool pdl_FitsInt8(FLOAT x);
// A 28.4 value that is a whole pixel and whose pixel count fits 16 bits (path points, 28.4 rectangles).
bool pdl_IsWholePixelFix(LONG fix);
// All four whole-pixel coordinates within -32768..32767.
bool pdl_RectFitsInt16(LONG left, LONG top, LONG right, LONG bottom);
// Every step from the current point through the points (x, y pairs in whole pixels) within -32768..32767.
bool pdl_DeltasFitInt16(LONG currentX, LONG currentY, const LONG* xy, DWORD count);
// A text advance counts as whole when its fraction is below 0.0001.
bool pdl_IsWholeAdvance(FLOAT advance);
// A glyph run (DC/DD) goes out in integer form only when its position fits 16 bits and every advance is whole
// and fits 16 bits; else the i16 operands would wrap.
bool pdl_GlyphRunIsInteger(LONG x, LONG y, const FLOAT* advances, DWORD count);
