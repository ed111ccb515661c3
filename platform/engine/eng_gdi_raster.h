// The software raster behind the drawing front: what a raster DC's drawing calls become once the front has
// taken their logical coordinates to device pixels. Every call is made under the front's lock.
#pragma once

#include <vector>

#include "eng_gdi_front.h"
#include "gdi_print_hooks.h"

// A source of a blit: a bitmap view with the colours its 1-bit pixels stand for when it is a 1-bit device
// bitmap, and the colour that becomes 1 on a 1-bit target.
struct RasterSource {
  GdiBitmapView view;
  bool monochrome;     // a 1-bit device bitmap: 0 and 1 take `zero` and `one`
  COLORREF zero;
  COLORREF one;
  COLORREF background;  // the source DC's background colour
  POINT origin;         // the source DC's device origin in the bitmap
};

// The source of a raster DC's bitmap as BitBlt reads it for a target DC (its text and background colours).
bool raster_SourceOfDc(HDC source, const DcState& target, RasterSource& out);

// The device pixels a path in 28.4 covers by the fill mode (a pixel is in when its centre is), as rectangles:
// rows of the same spans that follow one another make one rectangle each span.
std::vector<RECTL> raster_PathRegion(PATHOBJ* path, bool winding);
// Strokes and fills a path in device 28.4 with the DC's pen and brush.
BOOL raster_DrawPath(RasterDc* dc, PATHOBJ* path, bool stroke, bool fill);
// Rectangle and Ellipse over an ordered device rectangle (right and bottom excluded).
BOOL raster_Rectangle(RasterDc* dc, const RECTL& rect);
BOOL raster_Ellipse(RasterDc* dc, const RECTL& rect);
// A ROP3 without source over a device rectangle with the brush (null: the DC's own).
BOOL raster_PatBlt(RasterDc* dc, const RECTL& rect, const FrontObject* brush, DWORD rop);
// A ROP3 with a source: the target rectangle (a negative extent mirrors) from the source rectangle, sampled
// when the sizes differ. With `transparent`, source pixels of that colour are left out.
BOOL raster_Blt(RasterDc* dc, const RECTL& target, const RasterSource& source, const RECTL& from, DWORD rop,
                const COLORREF* transparent);
// Glyphs of a string in the text colour; the opaque rectangle and, in OPAQUE mode, the string's background box
// in the background colour first. `state` carries the clip of the call.
BOOL raster_Text(RasterDc* dc, const DcState& state, STROBJ* text, const RECTL* opaque);
COLORREF raster_GetPixel(RasterDc* dc, LONG x, LONG y);
COLORREF raster_SetPixel(RasterDc* dc, LONG x, LONG y, COLORREF colour);
// The bitmap a raster DC draws on as 8-bit RGB rows, top first; false for a DC without bits.
bool raster_ReadRgb(HDC dc, LONG& width, LONG& height, std::vector<BYTE>& rgb);
