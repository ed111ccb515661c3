// Drawing calls of the front: on a printer DC each GDI call becomes the graphics module's Drv call that the
// route table names, with the engine objects (path, clip, brush, line attributes, string, font, bitmap and colour
// translation) built from the DC's state; on a raster DC the same device geometry goes to the software raster.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "../src/utf8.h"
#include "engine_internal.h"
#include "eng_gdi_front.h"
#include "eng_gdi_raster.h"
#include "gdi_print_hooks.h"
#include "win/error.h"

namespace {

// ---- Routes ----

enum class GdiCall {
  LineTo, Polyline, PolyBezier, Polygon, Rectangle, Ellipse, StrokePath, FillPath, StrokeAndFillPath,
  TextOut, PatBlt, FillRect, StretchDIBits, SetDIBitsToDevice, BitBlt,
};

// How a call reaches the driver:
//  Stroke        DrvStrokePath (nothing drawn with a null pen)
//  Fill          DrvFillPath (nothing drawn with a null brush)
//  StrokeOrFill  DrvStrokeAndFillPath with a pen and a brush, DrvStrokePath with a null brush, DrvFillPath with a
//                null pen. Rectangles and ellipses are paths, never blits, so that pens, joins and transforms
//                reach the driver as they are.
//  Text          DrvTextOut with the string laid out from the font's advances
//  Pattern       DrvBitBlt with the brush and the ROP3 as both halves of the ROP4, no source
//  Image         SRCCOPY: DrvCopyBits at the same size, DrvStretchBlt at another; other ROPs: DrvBitBlt at the
//                same size, DrvStretchBltROP at another
enum class Route { Stroke, Fill, StrokeOrFill, Text, Pattern, Image };

struct CallRoute {
  GdiCall call;
  Route route;
};
constexpr CallRoute kRoutes[] = {
    {GdiCall::LineTo, Route::Stroke},
    {GdiCall::Polyline, Route::Stroke},
    {GdiCall::PolyBezier, Route::Stroke},
    {GdiCall::Polygon, Route::StrokeOrFill},
    {GdiCall::Rectangle, Route::StrokeOrFill},
    {GdiCall::Ellipse, Route::StrokeOrFill},
    {GdiCall::StrokePath, Route::Stroke},
    {GdiCall::FillPath, Route::Fill},
    {GdiCall::StrokeAndFillPath, Route::StrokeOrFill},
    {GdiCall::TextOut, Route::Text},
    {GdiCall::PatBlt, Route::Pattern},
    {GdiCall::FillRect, Route::Pattern},
    {GdiCall::StretchDIBits, Route::Image},
    {GdiCall::SetDIBitsToDevice, Route::Image},
    {GdiCall::BitBlt, Route::Image},
};
constexpr bool RoutesInOrder()
{
  for (size_t i = 0; i < std::size(kRoutes); ++i) {
    if (static_cast<size_t>(kRoutes[i].call) != i) return false;
  }
  return true;
}
static_assert(RoutesInOrder(), "one route a call, in the order of GdiCall");

constexpr Route RouteOf(GdiCall call)
{
  return kRoutes[static_cast<size_t>(call)].route;
}

constexpr double kBezierCircle = 0.5522847498;  // control distance of a quarter circle as a cubic Bezier
constexpr LONG kMaxImageSide = 0x8000;

using Guard = std::lock_guard<std::recursive_mutex>;

template <typename Fn>
Fn Driver(PrinterDc* dc, ULONG index)
{
  return eng_FunctionAs<Fn>(front_DriverFunction(dc, index));
}

// Text as a recorder line shows it: UTF-8, at most the first 64 characters.
std::string RecordedText(LPCWSTR text, int count)
{
  constexpr int kShown = 64;
  if (text == nullptr || count <= 0) return {};
  return utf_ToUtf8Lenient(std::u16string_view(text, static_cast<size_t>(std::min(count, kShown))));
}

// Records a drawing call on the DC's recorder and makes sure a raster DC has its record.
void Record(HDC handle, const char* name, std::initializer_list<LONG> args)
{
  (void)front_FindAnyDc(handle);
  if (!front_Recording(handle)) return;
  std::string line = name;
  for (LONG a : args) line += " " + std::to_string(a);
  front_Record(handle, "%s", line.c_str());
}

// A DC in a page that can be drawn on; the last error set otherwise.
PrinterDc* PageDc(HDC handle)
{
  PrinterDc* dc = front_FindDc(handle);
  if (dc == nullptr || dc->informationOnly) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return dc;
}

// Device colour (0x00RRGGBB) of a COLORREF (0x00BBGGRR).
ULONG DeviceColour(COLORREF c)
{
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// ---- Engine objects of the DC's state ----

// The clip a driver receives for one drawing: the application's clip and the surface, as the engine always
// clips to the surface. DC_TRIVIAL when no clip is set and the drawing (its device bounds, when known) lies inside
// the surface; else the clip region cut to the surface: DC_RECT or DC_COMPLEX. Nothing is visible when it is empty.
struct ClipHolder {
  CLIPOBJ* clip = nullptr;
  bool visible = true;
  ClipHolder(const PrinterDc* dc, const DcState& s, const RECTL* drawing)
  {
    const SIZEL size = dc->surface != nullptr ? dc->surface->sizlBitmap : SIZEL{0, 0};
    const bool bounded = size.cx > 0 && size.cy > 0;
    const RECTL surface{0, 0, size.cx, size.cy};
    std::vector<RECTL> region;
    if (s.clipped) {
      for (const RECTL& c : s.clip) {
        const RECTL r = bounded ? RECTL{std::max<LONG>(c.left, 0), std::max<LONG>(c.top, 0), std::min(c.right, surface.right),
                                        std::min(c.bottom, surface.bottom)}
                                : c;
        if (r.left < r.right && r.top < r.bottom) region.push_back(r);
      }
      if (region.empty()) {
        visible = false;
        return;
      }
    } else if (bounded && (drawing == nullptr || !Inside(*drawing, surface))) {
      region.push_back(surface);
    }
    clip = EngCreateClip();
    if (clip != nullptr && !region.empty()) (void)plat_SetClipRegion(clip, region.data(), static_cast<ULONG>(region.size()));
  }
  ~ClipHolder()
  {
    if (clip != nullptr) EngDeleteClip(clip);
  }
  ClipHolder(const ClipHolder&) = delete;
  ClipHolder& operator=(const ClipHolder&) = delete;

  static bool Inside(const RECTL& r, const RECTL& outer)
  {
    return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right && r.bottom <= outer.bottom;
  }
};

// How far a stroke reaches past its path in device pixels: none for a cosmetic pen (its pixels are the path's),
// half the width of a geometric one, more at mitred joins and square caps.
LONG StrokeReach(const DcState& s)
{
  if ((s.pen->penStyle & PS_TYPE_MASK) != PS_GEOMETRIC) return 0;
  const XFORM m = front_LogicalToDevice(s);
  const double scale = std::sqrt(std::abs(static_cast<double>(m.eM11) * m.eM22 - static_cast<double>(m.eM12) * m.eM21));
  const double width = std::max(1.0, s.pen->penWidth * scale);
  const bool mitre = (s.pen->penStyle & PS_JOIN_MASK) == PS_JOIN_MITER;
  constexpr double kMiterLimit = 10.0;  // the limit the line attributes carry
  constexpr double kSquareCap = 1.5;    // a square cap's corner lies within 1.5 half widths
  return static_cast<LONG>(std::ceil(width / 2 * (mitre ? kMiterLimit : kSquareCap)));
}

// Device pixels that a 28.4 rectangle touches, grown by `by` pixels on every side.
RECTL PixelBounds(const RECTFX& r, LONG by)
{
  return RECTL{(r.xLeft >> 4) - by, (r.yTop >> 4) - by, (r.xRight >> 4) + 1 + by, (r.yBottom >> 4) + 1 + by};
}

// A brush object of a logical brush bound to the DC's surface, with what it keeps alive.
struct BrushHolder {
  BRUSHOBJ* brush = nullptr;
  HSURF pattern = nullptr;
  XLATEOBJ* xlate = nullptr;
  BrushHolder(PrinterDc* dc, const FrontObject* b, COLORREF background)
  {
    if (b == nullptr || b->brushStyle == BS_NULL) return;
    if (b->brushStyle == BS_HATCHED) {
      brush = plat_CreateHatchBrush(b->hatch, DeviceColour(b->colour), DeviceColour(background));
    } else if (b->brushStyle == BS_DIBPATTERN) {
      BITMAPINFOHEADER h{};
      std::memcpy(&h, b->packedDib.data(), sizeof h);
      const bool paletted = h.biBitCount <= 8;
      const ULONG colours = paletted ? (h.biClrUsed != 0 ? h.biClrUsed : 1u << h.biBitCount) : 0;
      std::vector<RGBQUAD> table(colours);
      if (colours != 0) std::memcpy(table.data(), b->packedDib.data() + sizeof h, colours * sizeof(RGBQUAD));
      const ULONG format = h.biBitCount == 1 ? BMF_1BPP : h.biBitCount == 4 ? BMF_4BPP : h.biBitCount == 8 ? BMF_8BPP
                           : h.biBitCount == 24 ? BMF_24BPP : BMF_32BPP;
      const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
      pattern = reinterpret_cast<HSURF>(EngCreateBitmap(
          SIZEL{h.biWidth, height}, 0, format, h.biHeight < 0 ? BMF_TOPDOWN : 0,
          const_cast<BYTE*>(b->packedDib.data()) + sizeof h + colours * sizeof(RGBQUAD)));
      xlate = plat_CreateXlate(format, table.data(), colours, nullptr);
      SURFOBJ* so = pattern != nullptr ? EngLockSurface(pattern) : nullptr;
      if (so != nullptr && xlate != nullptr) brush = plat_CreatePatternBrush(so, xlate);
      if (so != nullptr) EngUnlockSurface(so);
    } else {
      brush = plat_CreateSolidBrush(DeviceColour(b->colour));
    }
    if (brush != nullptr) plat_SetBrushTarget(brush, dc->surface);
  }
  ~BrushHolder()
  {
    if (brush != nullptr) plat_DeleteBrush(brush);
    if (xlate != nullptr) plat_DeleteXlate(xlate);
    if (pattern != nullptr) EngDeleteSurface(pattern);
  }
  BrushHolder(const BrushHolder&) = delete;
  BrushHolder& operator=(const BrushHolder&) = delete;
};

template <size_t N>
std::vector<ULONG> Lengths(const ULONG (&values)[N])
{
  return std::vector<ULONG>(std::begin(values), std::end(values));
}

// Line attributes of a pen; the style array lives in `styles`.
struct LineHolder {
  LINEATTRS attrs{};
  std::vector<FLOAT_LONG> styles;
  bool geometric = false;
  explicit LineHolder(const FrontObject* pen)
  {
    geometric = (pen->penStyle & PS_TYPE_MASK) == PS_GEOMETRIC;
    // Dash lengths of the built-in styles: in pixels for cosmetic lines; in pen widths for geometric lines, which
    // the driver receives in world units (the lengths times the width), so that a wide dash keeps its shape.
    static constexpr ULONG kDash[] = {18, 6};
    static constexpr ULONG kDot[] = {3, 3};
    static constexpr ULONG kDashDot[] = {9, 6, 3, 6};
    static constexpr ULONG kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    static constexpr ULONG kWideDash[] = {3, 1};
    static constexpr ULONG kWideDot[] = {1, 1};
    static constexpr ULONG kWideDashDot[] = {3, 1, 1, 1};
    static constexpr ULONG kWideDashDotDot[] = {3, 1, 1, 1, 1, 1};
    std::vector<ULONG> lengths;
    ULONG unit = 1;
    switch (pen->penStyle & PS_STYLE_MASK) {
      case PS_DASH: lengths = geometric ? Lengths(kWideDash) : Lengths(kDash); break;
      case PS_DOT: lengths = geometric ? Lengths(kWideDot) : Lengths(kDot); break;
      case PS_DASHDOT: lengths = geometric ? Lengths(kWideDashDot) : Lengths(kDashDot); break;
      case PS_DASHDOTDOT: lengths = geometric ? Lengths(kWideDashDotDot) : Lengths(kDashDotDot); break;
      case PS_USERSTYLE: lengths.assign(pen->dashes.begin(), pen->dashes.end()); break;
      default: break;
    }
    if (geometric && (pen->penStyle & PS_STYLE_MASK) != PS_USERSTYLE) unit = static_cast<ULONG>(std::max<LONG>(1, pen->penWidth));
    for (ULONG l : lengths) {
      FLOAT_LONG v{};
      if (geometric) v.e = static_cast<FLOATL>(l * unit); else v.l = static_cast<LONG>(l);
      styles.push_back(v);
    }
    attrs.fl = (geometric ? LA_GEOMETRIC : 0) | (styles.empty() ? 0 : LA_STYLED);
    switch (pen->penStyle & PS_JOIN_MASK) {
      case PS_JOIN_BEVEL: attrs.iJoin = JOIN_BEVEL; break;
      case PS_JOIN_MITER: attrs.iJoin = JOIN_MITER; break;
      default: attrs.iJoin = JOIN_ROUND; break;
    }
    switch (pen->penStyle & PS_ENDCAP_MASK) {
      case PS_ENDCAP_SQUARE: attrs.iEndCap = ENDCAP_SQUARE; break;
      case PS_ENDCAP_FLAT: attrs.iEndCap = ENDCAP_BUTT; break;
      default: attrs.iEndCap = ENDCAP_ROUND; break;
    }
    if (geometric) attrs.elWidth.e = static_cast<FLOATL>(pen->penWidth); else attrs.elWidth.l = 1;
    attrs.eMiterLimit = 10.0f;
    attrs.cstyle = static_cast<ULONG>(styles.size());
    attrs.pstyle = styles.empty() ? nullptr : styles.data();
  }
};

XFORML WorldXform(const DcState& s)
{
  const XFORM m = front_LogicalToDevice(s);
  return XFORML{m.eM11, m.eM12, m.eM21, m.eM22, m.eDx, m.eDy};
}

MIX MixOf(const DcState& s)
{
  return static_cast<MIX>(s.rop2) | (static_cast<MIX>(s.rop2) << 8);
}

bool PenDraws(const DcState& s)
{
  return s.pen != nullptr && (s.pen->penStyle & PS_STYLE_MASK) != PS_NULL;
}

bool BrushFills(const DcState& s)
{
  return s.brush != nullptr && s.brush->brushStyle != BS_NULL;
}

// The path to the driver by the call's route. A Drv call answering FALSE fails the GDI call; nothing to draw
// (null pen and brush, an empty clip) succeeds.
BOOL DrawPath(PrinterDc* dc, GdiCall call, PATHOBJ* path)
{
  const DcState& s = dc->state;
  const Route route = RouteOf(call);
  const bool stroke = PenDraws(s) && route != Route::Fill;
  const bool fill = BrushFills(s) && route != Route::Stroke;
  if (!stroke && !fill) return TRUE;
  RECTFX box{};
  PATHOBJ_vGetBounds(path, &box);
  const RECTL drawing = PixelBounds(box, stroke ? StrokeReach(s) : 0);
  ClipHolder clip(dc, s, &drawing);
  if (!clip.visible) return TRUE;
  BrushHolder fillBrush(dc, fill ? s.brush : nullptr, s.bkColour);
  FrontObject strokeAsBrush{};
  strokeAsBrush.kind = FrontKind::Brush;
  if (stroke) strokeAsBrush.colour = s.pen->colour;
  BrushHolder strokeBrush(dc, stroke ? &strokeAsBrush : nullptr, s.bkColour);
  const LineHolder line(stroke ? s.pen : Stock_BlackPenForAttrs());
  const XFORML world = WorldXform(s);
  XFORMOBJ* xo = plat_CreateXform(&world);
  POINTL origin{0, 0};
  const FLONG options = s.fillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
  LINEATTRS attrs = line.attrs;
  BOOL ok = FALSE;
  plat_EnterDevice(dc->hdev);
  if (stroke && fill) {
    auto fn = Driver<PFN_DrvStrokeAndFillPath>(dc, INDEX_DrvStrokeAndFillPath);
    ok = fn != nullptr && fn(dc->surface, path, clip.clip, xo, strokeBrush.brush, &attrs, fillBrush.brush, &origin,
                             MixOf(s), options);
  } else if (stroke) {
    auto fn = Driver<PFN_DrvStrokePath>(dc, INDEX_DrvStrokePath);
    ok = fn != nullptr && fn(dc->surface, path, clip.clip, xo, strokeBrush.brush, &origin, &attrs, MixOf(s));
  } else {
    auto fn = Driver<PFN_DrvFillPath>(dc, INDEX_DrvFillPath);
    ok = fn != nullptr && fn(dc->surface, path, clip.clip, fillBrush.brush, &origin, MixOf(s), options);
  }
  plat_LeaveDevice(dc->hdev);
  plat_DeleteXform(xo);
  return ok;
}

// Builds a path of one figure from logical points: lines, or Beziers after the first point.
PATHOBJ* FigurePath(const DcState& s, const POINT* points, size_t count, bool bezier, bool close)
{
  PATHOBJ* path = EngCreatePath();
  if (path == nullptr) return nullptr;
  // A rectangle's or a line's points stay on the stack.
  constexpr size_t kInlinePoints = 8;
  POINTFIX inlinePoints[kInlinePoints];
  std::vector<POINTFIX> heapPoints(count > kInlinePoints ? count : 0);
  POINTFIX* device = count > kInlinePoints ? heapPoints.data() : inlinePoints;
  for (size_t i = 0; i < count; ++i) device[i] = front_ToDevice(s, points[i].x, points[i].y);
  bool ok = PATHOBJ_bMoveTo(path, device[0]);
  if (count > 1) {
    ok = ok && (bezier ? PATHOBJ_bPolyBezierTo(path, device + 1, static_cast<ULONG>(count - 1))
                       : PATHOBJ_bPolyLineTo(path, device + 1, static_cast<ULONG>(count - 1)));
  }
  if (ok && close) ok = PATHOBJ_bCloseFigure(path);
  if (!ok) {
    EngDeletePath(path);
    return nullptr;
  }
  return path;
}

// Adds a figure to the open path bracket instead of drawing.
BOOL AddToBracket(FrontDc* dc, const POINT* points, size_t count, bool bezier, bool close)
{
  std::vector<POINTFIX> device(count);
  for (size_t i = 0; i < count; ++i) device[i] = front_ToDevice(dc->state, points[i].x, points[i].y);
  bool ok = PATHOBJ_bMoveTo(dc->path, device[0]);
  if (count > 1) {
    ok = ok && (bezier ? PATHOBJ_bPolyBezierTo(dc->path, device.data() + 1, static_cast<ULONG>(count - 1))
                       : PATHOBJ_bPolyLineTo(dc->path, device.data() + 1, static_cast<ULONG>(count - 1)));
  }
  if (ok && close) ok = PATHOBJ_bCloseFigure(dc->path);
  dc->figureOpen = ok && !close;
  return ok ? TRUE : FALSE;
}

// A figure drawn at once, or kept in the bracket while one is open.
BOOL Figure(HDC handle, GdiCall call, const POINT* points, size_t count, bool bezier, bool close, FLONG flags = 0)
{
  Guard guard(front_Lock());
  if (points == nullptr || count == 0 || (bezier && (count - 1) % 3 != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (RasterDc* raster = front_FindRasterDc(handle)) {
    if (raster->pathOpen) return AddToBracket(raster, points, count, bezier, close);
    PATHOBJ* path = FigurePath(raster->state, points, count, bezier, close);
    if (path == nullptr) return FALSE;
    const Route route = RouteOf(call);
    const BOOL ok = raster_DrawPath(raster, path, route != Route::Fill, route != Route::Stroke);
    EngDeletePath(path);
    return ok;
  }
  PrinterDc* dc = PageDc(handle);
  if (dc == nullptr) return FALSE;
  if (dc->pathOpen) return AddToBracket(dc, points, count, bezier, close);
  PATHOBJ* path = FigurePath(dc->state, points, count, bezier, close);
  if (path == nullptr) return FALSE;
  if (flags != 0) plat_SetPathFlags(path, flags);
  const BOOL ok = DrawPath(dc, call, path);
  EngDeletePath(path);
  return ok;
}

}  // namespace

// A pen whose attributes stand in when only a fill is drawn (the driver receives no line attributes then).
const FrontObject* Stock_BlackPenForAttrs()
{
  static const FrontObject pen = [] {
    FrontObject p{};
    p.kind = FrontKind::Pen;
    return p;
  }();
  return &pen;
}

// ---- Lines and shapes ----

WINBASEAPI BOOL MoveToEx(HDC handle, int x, int y, POINT* previous)
{
  Guard guard(front_Lock());
  Record(handle, "MoveToEx", {x, y});
  FrontDc* any = front_FindAnyDc(handle);
  if (any == nullptr) return FALSE;
  if (previous != nullptr) *previous = any->state.current;
  any->state.current = POINT{x, y};
  if (any->pathOpen) {
    const POINTFIX p = front_ToDevice(any->state, x, y);
    any->figureOpen = PATHOBJ_bMoveTo(any->path, p) != FALSE;
  }
  return TRUE;
}

WINBASEAPI BOOL LineTo(HDC handle, int x, int y)
{
  POINT from{};
  {
    Guard guard(front_Lock());
    Record(handle, "LineTo", {x, y});
    FrontDc* any = front_FindRasterDc(handle);
    PrinterDc* dc = any == nullptr ? PageDc(handle) : nullptr;
    if (any == nullptr) any = dc;
    if (any == nullptr) return FALSE;
    from = any->state.current;
    any->state.current = POINT{x, y};
    if (any->pathOpen && any->figureOpen) {
      const POINTFIX p = front_ToDevice(any->state, x, y);
      return PATHOBJ_bPolyLineTo(any->path, &p, 1);
    }
  }
  const POINT points[] = {from, POINT{x, y}};
  return Figure(handle, GdiCall::LineTo, points, 2, false, false);
}

WINBASEAPI BOOL Polyline(HDC dc, const POINT* points, int count)
{
  Record(dc, "Polyline", {count});
  if (count < 2) return FALSE;
  return Figure(dc, GdiCall::Polyline, points, static_cast<size_t>(count), false, false);
}

WINBASEAPI BOOL Polygon(HDC dc, const POINT* points, int count)
{
  Record(dc, "Polygon", {count});
  if (count < 2) return FALSE;
  return Figure(dc, GdiCall::Polygon, points, static_cast<size_t>(count), false, true);
}

WINBASEAPI BOOL PolyBezier(HDC dc, const POINT* points, DWORD count)
{
  Record(dc, "PolyBezier", {static_cast<LONG>(count)});
  if (count < 4) return FALSE;
  return Figure(dc, GdiCall::PolyBezier, points, count, true, false);
}

WINBASEAPI BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
  {
    Guard guard(front_Lock());
    Record(dc, "Rectangle", {left, top, right, bottom});
    RasterDc* raster = front_FindRasterDc(dc);
    if (raster != nullptr && !raster->pathOpen) {
      return raster_Rectangle(raster, front_RectToDevice(raster->state, left, top, right, bottom));
    }
  }
  const POINT points[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  return Figure(dc, GdiCall::Rectangle, points, 4, false, true);
}

WINBASEAPI BOOL Ellipse(HDC dc, int left, int top, int right, int bottom)
{
  {
    Guard guard(front_Lock());
    Record(dc, "Ellipse", {left, top, right, bottom});
    RasterDc* raster = front_FindRasterDc(dc);
    if (raster != nullptr && !raster->pathOpen) {
      return raster_Ellipse(raster, front_RectToDevice(raster->state, left, top, right, bottom));
    }
  }
  // Four quarter arcs from the rightmost point, clockwise on the page.
  const double cx = (left + right) / 2.0;
  const double cy = (top + bottom) / 2.0;
  const double rx = (right - left) / 2.0;
  const double ry = (bottom - top) / 2.0;
  const double kx = rx * kBezierCircle;
  const double ky = ry * kBezierCircle;
  auto p = [](double x, double y) { return POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))}; };
  const POINT points[] = {
      p(cx + rx, cy),
      p(cx + rx, cy + ky), p(cx + kx, cy + ry), p(cx, cy + ry),
      p(cx - kx, cy + ry), p(cx - rx, cy + ky), p(cx - rx, cy),
      p(cx - rx, cy - ky), p(cx - kx, cy - ry), p(cx, cy - ry),
      p(cx + kx, cy - ry), p(cx + rx, cy - ky), p(cx + rx, cy),
  };
  return Figure(dc, GdiCall::Ellipse, points, std::size(points), true, true, PO_ELLIPSE);
}

// ---- The path bracket ----

namespace {

// A DC that takes the path bracket: a raster DC, or a printer DC in a page.
FrontDc* BracketDc(HDC handle)
{
  FrontDc* any = front_FindAnyDc(handle);
  if (any != nullptr && any->raster) return any;
  return PageDc(handle);
}

}  // namespace

WINBASEAPI BOOL BeginPath(HDC handle)
{
  Guard guard(front_Lock());
  FrontDc* dc = BracketDc(handle);
  if (dc == nullptr) return FALSE;
  if (dc->path != nullptr) EngDeletePath(dc->path);
  dc->path = EngCreatePath();
  dc->pathOpen = dc->path != nullptr;
  dc->figureOpen = false;
  return dc->pathOpen ? TRUE : FALSE;
}

WINBASEAPI BOOL EndPath(HDC handle)
{
  Guard guard(front_Lock());
  FrontDc* dc = BracketDc(handle);
  if (dc == nullptr || !dc->pathOpen) return FALSE;
  dc->pathOpen = false;
  return TRUE;
}

WINBASEAPI BOOL CloseFigure(HDC handle)
{
  Guard guard(front_Lock());
  FrontDc* dc = BracketDc(handle);
  if (dc == nullptr || !dc->pathOpen || !dc->figureOpen) return FALSE;
  dc->figureOpen = false;
  return PATHOBJ_bCloseFigure(dc->path);
}

namespace {

// Draws the path kept after EndPath and drops it, as the path calls do.
BOOL DrawKeptPath(HDC handle, GdiCall call)
{
  Guard guard(front_Lock());
  FrontDc* dc = BracketDc(handle);
  if (dc == nullptr) return FALSE;
  if (dc->path == nullptr || dc->pathOpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Route route = RouteOf(call);
  const BOOL ok = dc->raster ? raster_DrawPath(static_cast<RasterDc*>(dc), dc->path, route != Route::Fill,
                                               route != Route::Stroke)
                             : DrawPath(static_cast<PrinterDc*>(dc), call, dc->path);
  EngDeletePath(dc->path);
  dc->path = nullptr;
  return ok;
}

}  // namespace

WINBASEAPI BOOL StrokePath(HDC dc)
{
  return DrawKeptPath(dc, GdiCall::StrokePath);
}

WINBASEAPI BOOL FillPath(HDC dc)
{
  return DrawKeptPath(dc, GdiCall::FillPath);
}

WINBASEAPI BOOL StrokeAndFillPath(HDC dc)
{
  return DrawKeptPath(dc, GdiCall::StrokeAndFillPath);
}

WINBASEAPI BOOL SelectClipPath(HDC handle, int mode)
{
  Guard guard(front_Lock());
  FrontDc* dc = BracketDc(handle);
  if (dc == nullptr) return FALSE;
  if (dc->path == nullptr || dc->pathOpen || (mode != RGN_AND && mode != RGN_COPY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The clip is the region the path covers by the DC's fill mode, to the pixel: a triangle clips as a triangle.
  DcState& s = dc->state;
  const std::vector<RECTL> figures = raster_PathRegion(dc->path, s.fillMode == WINDING);
  std::vector<RECTL> result;
  for (const RECTL& f : figures) {
    if (mode == RGN_COPY || !s.clipped) {
      result.push_back(f);
      continue;
    }
    for (const RECTL& c : s.clip) {
      RECTL i{std::max(c.left, f.left), std::max(c.top, f.top), std::min(c.right, f.right), std::min(c.bottom, f.bottom)};
      if (i.left < i.right && i.top < i.bottom) result.push_back(i);
    }
  }
  s.clipped = true;
  s.clip = std::move(result);
  EngDeletePath(dc->path);
  dc->path = nullptr;
  return TRUE;
}

// ---- Text ----

namespace {

FONTOBJ* RealizeNew(FrontDc* any)
{
  const LOGFONTW& lf = any->state.font->font;
  const XFORML world = front_FontXform(any->state);
  if (any->raster) return plat_CreateFont(&lf, kRasterDpi, kRasterDpi, &world);
  auto* dc = static_cast<PrinterDc*>(any);
  const ULONG dpiX = dc->gdi.ulLogPixelsX != 0 ? dc->gdi.ulLogPixelsX : 96;
  const ULONG dpiY = dc->gdi.ulLogPixelsY != 0 ? dc->gdi.ulLogPixelsY : 96;
  auto query = Driver<PFN_DrvQueryFont>(dc, INDEX_DrvQueryFont);
  for (ULONG face = 1; query != nullptr && face <= dc->dev.cFonts; ++face) {
    ULONG_PTR id = 0;
    const IFIMETRICS* ifi = query(plat_GetDevicePdev(dc->hdev), 0, face, &id);
    if (ifi == nullptr || ifi->dpwszFaceName <= 0 || static_cast<ULONG>(ifi->dpwszFaceName) >= ifi->cjThis) continue;
    const auto* name = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFaceName);
    const size_t room = (ifi->cjThis - static_cast<ULONG>(ifi->dpwszFaceName)) / sizeof(WCHAR);
    size_t i = 0;
    while (i < room && i < LF_FACESIZE && name[i] != 0 && name[i] == lf.lfFaceName[i]) ++i;
    if (i < room && i < LF_FACESIZE && name[i] == 0 && lf.lfFaceName[i] == 0) {
      return plat_CreateDeviceFont(dc->hdev, face, &lf, dpiX, dpiY, &world);
    }
  }
  return plat_CreateFont(&lf, dpiX, dpiY, &world);
}

}  // namespace

FONTOBJ* front_RealizeFont(FrontDc* any)
{
  RealizedFont* kept = any->realized.fonts;
  constexpr size_t kKept = RealizedFonts::kKept;
  const LOGFONTW& lf = any->state.font->font;
  const XFORML world = front_FontXform(any->state);
  const HDEV device = any->raster ? nullptr : static_cast<PrinterDc*>(any)->hdev;
  size_t at = 0;
  while (at < kKept && kept[at].font != nullptr &&
         !(kept[at].device == device && std::memcmp(&kept[at].from, &lf, sizeof lf) == 0 &&
           std::memcmp(&kept[at].world, &world, sizeof world) == 0)) {
    ++at;
  }
  if (at == kKept || kept[at].font == nullptr) {
    FONTOBJ* font = RealizeNew(any);
    if (font == nullptr) return nullptr;
    if (at == kKept) {
      at = kKept - 1;
      plat_DeleteFont(kept[at].font);
    }
    kept[at] = RealizedFont{font, lf, world, device};
  }
  // The one used now goes first.
  std::rotate(kept, kept + at, kept + at + 1);
  return kept[0].font;
}

namespace {

// The underline and strikeout bars of a string in a font that asks for them: along the string's advance run,
// where the face puts them and as thick (at least a pixel), for the driver as extra rectangles ending with an
// all-zero one. Only text along the x axis has bars that are rectangles.
std::vector<RECTL> TextBars(const LOGFONTW& lf, FONTOBJ* font, const STROBJ& str, POINTL baseline)
{
  std::vector<RECTL> bars;
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  XFORML fx{};
  if ((lf.lfUnderline == 0 && lf.lfStrikeOut == 0) || ifi == nullptr || str.cGlyphs == 0) return bars;
  (void)XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font), &fx);
  if (fx.eM22 == 0 || fx.eM12 != 0 || fx.eM21 != 0) return bars;
  const auto bar = [&](FWORD position, FWORD size) {
    // Font units, y up, to device pixels, y down: the bar's top lies `position` above the baseline.
    const LONG top = baseline.y + static_cast<LONG>(std::lround(position * fx.eM22));
    const LONG thickness = std::max<LONG>(1, static_cast<LONG>(std::lround(std::fabs(size * fx.eM22))));
    bars.push_back(RECTL{str.rclBkGround.left, top, str.rclBkGround.right, top + thickness});
  };
  if (lf.lfUnderline != 0) bar(ifi->fwdUnderscorePosition, ifi->fwdUnderscoreSize);
  if (lf.lfStrikeOut != 0) bar(ifi->fwdStrikeoutPosition, ifi->fwdStrikeoutSize);
  bars.push_back(RECTL{0, 0, 0, 0});
  return bars;
}

BOOL DrawText(HDC handle, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx)
{
  constexpr UINT kMaxGlyphs = 0x10000;
  Guard guard(front_Lock());
  RasterDc* raster = front_FindRasterDc(handle);
  PrinterDc* dc = raster == nullptr ? PageDc(handle) : nullptr;
  FrontDc* any = raster != nullptr ? static_cast<FrontDc*>(raster) : dc;
  if (any == nullptr) return FALSE;
  if ((count > 0 && text == nullptr) || count > kMaxGlyphs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (count == 0 && (options & ETO_OPAQUE) == 0) return TRUE;
  DcState s = any->state;  // ETO_CLIPPED narrows the clip of this call only
  if ((options & ETO_CLIPPED) != 0 && rect != nullptr) {
    const RECTL r = front_RectToDevice(s, rect->left, rect->top, rect->right, rect->bottom);
    std::vector<RECTL> out;
    const std::vector<RECTL> base = s.clipped ? s.clip : std::vector<RECTL>{r};
    for (const RECTL& c : base) {
      RECTL i{std::max(c.left, r.left), std::max(c.top, r.top), std::min(c.right, r.right), std::min(c.bottom, r.bottom)};
      if (i.left < i.right && i.top < i.bottom) out.push_back(i);
    }
    s.clipped = true;
    s.clip = std::move(out);
  }
  if (s.clipped && s.clip.empty()) return TRUE;
  FONTOBJ* font = front_RealizeFont(any);
  if (font == nullptr) return FALSE;
  std::vector<HGLYPH> glyphs(count);
  std::vector<POINTFIX> advances(count);
  BOOL ok = count == 0 || (plat_GetGlyphHandles(font, text, count, glyphs.data()) &&
                           plat_GetGlyphAdvances(font, glyphs.data(), count, advances.data()));
  // The origin by the alignment: the left, centre or right of the run; its top, baseline or bottom.
  const POINTFIX start = front_ToDevice(s, x, y);
  FIX width = 0;
  FIX widthY = 0;
  for (UINT i = 0; i < count; ++i) {
    width += advances[i].x;
    widthY += advances[i].y;
  }
  FIX shiftX = 0;
  FIX shiftY = 0;
  if ((s.textAlign & TA_HORZ_MASK) == TA_CENTER) {
    shiftX = -width / 2;
    shiftY = -widthY / 2;
  } else if ((s.textAlign & TA_HORZ_MASK) == TA_RIGHT) {
    shiftX = -width;
    shiftY = -widthY;
  }
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  XFORML fx{};
  (void)XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font), &fx);
  if ((s.textAlign & TA_VERT_MASK) == TA_TOP && ifi != nullptr) {
    // Notional ascender up the em (y up) to device pixels.
    shiftX += static_cast<FIX>(std::lround(-ifi->fwdWinAscender * fx.eM21 * 16));
    shiftY += static_cast<FIX>(std::lround(-ifi->fwdWinAscender * fx.eM22 * 16));
  } else if ((s.textAlign & TA_VERT_MASK) == TA_BOTTOM && ifi != nullptr) {
    shiftX += static_cast<FIX>(std::lround(ifi->fwdWinDescender * fx.eM21 * 16));
    shiftY += static_cast<FIX>(std::lround(ifi->fwdWinDescender * fx.eM22 * 16));
  }
  const POINTL origin{(start.x + shiftX + 8) >> 4, (start.y + shiftY + 8) >> 4};
  std::vector<POINTL> placed;
  if (dx != nullptr) {
    // Given advances in logical units along the baseline.
    LONG along = 0;
    for (UINT i = 0; i < count; ++i) {
      const POINTFIX p = front_ToDevice(s, x + along, y);
      placed.push_back(POINTL{(p.x + shiftX + 8) >> 4, (p.y + shiftY + 8) >> 4});
      along += dx[i];
    }
  }
  STROBJ* str = ok ? plat_CreateString(font, text, count, origin, placed.empty() ? nullptr : placed.data(), 0)
                   : nullptr;
  RECTL opaque{};
  if ((options & ETO_OPAQUE) != 0 && rect != nullptr) {
    opaque = front_RectToDevice(s, rect->left, rect->top, rect->right, rect->bottom);
  }
  if (raster != nullptr) {
    ok = str != nullptr && raster_Text(raster, s, str, (options & ETO_OPAQUE) != 0 && rect != nullptr ? &opaque : nullptr);
    if (str != nullptr) plat_DeleteString(str);
    return ok;
  }
  FrontObject fore{};
  fore.kind = FrontKind::Brush;
  fore.colour = s.textColour;
  FrontObject back{};
  back.kind = FrontKind::Brush;
  back.colour = s.bkColour;
  // The opaque rectangle: the one the call gives, else, in the opaque background mode, the text's background box.
  const bool opaqueRect = (options & ETO_OPAQUE) != 0 && rect != nullptr;
  const bool opaqueBox = !opaqueRect && s.bkMode == OPAQUE && str != nullptr && count > 0;
  if (opaqueBox) opaque = str->rclBkGround;
  const std::vector<RECTL> extra = str != nullptr && s.font != nullptr ? TextBars(s.font->font, font, *str, origin)
                                                                      : std::vector<RECTL>{};
  // What the call paints: the string's box, the opaque rectangle and the underline and strike-out bars.
  RECTL drawing = str != nullptr ? str->rclBkGround : RECTL{};
  auto add = [&drawing](const RECTL& r) {
    drawing = RECTL{std::min(drawing.left, std::min(r.left, r.right)), std::min(drawing.top, std::min(r.top, r.bottom)),
                    std::max(drawing.right, std::max(r.left, r.right)), std::max(drawing.bottom, std::max(r.top, r.bottom))};
  };
  if (opaqueRect || opaqueBox) add(opaque);
  for (const RECTL& r : extra) add(r);
  ClipHolder clip(dc, s, &drawing);
  if (!clip.visible) {
    if (str != nullptr) plat_DeleteString(str);
    return ok;
  }
  BrushHolder foreBrush(dc, &fore, s.bkColour);
  BrushHolder backBrush(dc, (options & ETO_OPAQUE) != 0 || opaqueBox ? &back : nullptr, s.bkColour);
  POINTL brushOrigin{0, 0};
  if (str != nullptr) {
    auto fn = Driver<PFN_DrvTextOut>(dc, INDEX_DrvTextOut);
    plat_EnterDevice(dc->hdev);
    ok = fn != nullptr && fn(dc->surface, str, font, clip.clip, extra.empty() ? nullptr : const_cast<RECTL*>(extra.data()),
                             opaqueRect || opaqueBox ? &opaque : nullptr,
                             foreBrush.brush, backBrush.brush, &brushOrigin, R2_COPYPEN | (R2_COPYPEN << 8));
    plat_LeaveDevice(dc->hdev);
    plat_DeleteString(str);
  } else {
    ok = FALSE;
  }
  return ok;
}

}  // namespace

WINBASEAPI BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count)
{
  front_Record(dc, "TextOutW %d %d \"%s\"", x, y, RecordedText(text, count).c_str());
  if (count < 0) return FALSE;
  return DrawText(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

WINBASEAPI BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                            const INT* dx)
{
  front_Record(dc, "ExtTextOutW %d %d %u \"%s\"", x, y, options,
               RecordedText(text, static_cast<int>(std::min<UINT>(count, INT32_MAX))).c_str());
  return DrawText(dc, x, y, options, rect, text, count, dx);
}

// ---- Blits ----

namespace {

ROP4 Rop4Of(DWORD rop)
{
  const ULONG rop3 = (rop >> 16) & 0xFF;
  return (rop3 << 8) | rop3;
}

// Whether the ROP3 reads the source / the pattern.
bool UsesSource(DWORD rop)
{
  const ULONG r = (rop >> 16) & 0xFF;
  return ((r >> 2) & 0x33) != (r & 0x33);
}

bool UsesPattern(DWORD rop)
{
  const ULONG r = (rop >> 16) & 0xFF;
  return ((r >> 4) & 0x0F) != (r & 0x0F);
}

BOOL PatternBlt(HDC handle, const RECTL& target, const FrontObject* brushObject, DWORD rop)
{
  PrinterDc* dc = PageDc(handle);
  if (dc == nullptr) return FALSE;
  if (target.left >= target.right || target.top >= target.bottom) return TRUE;
  ClipHolder clip(dc, dc->state, &target);
  if (!clip.visible) return TRUE;
  BrushHolder brush(dc, brushObject, dc->state.bkColour);
  RECTL rect = target;
  POINTL origin{0, 0};
  auto fn = Driver<PFN_DrvBitBlt>(dc, INDEX_DrvBitBlt);
  plat_EnterDevice(dc->hdev);
  const BOOL ok = fn != nullptr && fn(dc->surface, nullptr, nullptr, clip.clip, nullptr, &rect, nullptr, nullptr,
                                      brush.brush, &origin, Rop4Of(rop));
  plat_LeaveDevice(dc->hdev);
  return ok;
}

// A source image as an engine bitmap over the caller's bits, with its colour translation.
struct SourceImage {
  HSURF handle = nullptr;
  SURFOBJ* surface = nullptr;
  XLATEOBJ* xlate = nullptr;
  ~SourceImage()
  {
    if (xlate != nullptr) plat_DeleteXlate(xlate);
    if (surface != nullptr) EngUnlockSurface(surface);
    if (handle != nullptr) EngDeleteSurface(handle);
  }
  bool Make(LONG width, LONG height, WORD bitCount, LONG rowBytes, bool bottomUp, const void* bits,
            const RGBQUAD* table, ULONG tableSize, const DWORD* masks)
  {
    ULONG format = 0;
    switch (bitCount) {
      case 1: format = BMF_1BPP; break;
      case 4: format = BMF_4BPP; break;
      case 8: format = BMF_8BPP; break;
      case 16: format = BMF_16BPP; break;
      case 24: format = BMF_24BPP; break;
      case 32: format = BMF_32BPP; break;
      default: return false;
    }
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide || bits == nullptr) return false;
    handle = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{width, height}, rowBytes, format, bottomUp ? 0 : BMF_TOPDOWN,
                                                     const_cast<void*>(bits)));
    surface = handle != nullptr ? EngLockSurface(handle) : nullptr;
    xlate = plat_CreateXlate(format, table, tableSize, masks);
    return surface != nullptr && xlate != nullptr;
  }
};

// Sends a source image by the Image route.
BOOL ImageBlt(PrinterDc* dc, SourceImage& image, RECTL target, RECTL source, DWORD rop)
{
  if (target.left == target.right || target.top == target.bottom) return TRUE;
  const RECTL drawing{std::min(target.left, target.right), std::min(target.top, target.bottom),
                      std::max(target.left, target.right), std::max(target.top, target.bottom)};
  ClipHolder clip(dc, dc->state, &drawing);
  if (!clip.visible) return TRUE;
  // A target with right < left or bottom < top mirrors the image: the driver gets it as it is, stretched.
  const bool sameSize = target.right - target.left == source.right - source.left &&
                        target.bottom - target.top == source.bottom - source.top;
  BrushHolder brush(dc, UsesPattern(rop) ? dc->state.brush : nullptr, dc->state.bkColour);
  POINTL sourcePoint{source.left, source.top};
  POINTL origin{0, 0};
  BOOL ok = FALSE;
  plat_EnterDevice(dc->hdev);
  if (rop == SRCCOPY && sameSize) {
    auto fn = Driver<PFN_DrvCopyBits>(dc, INDEX_DrvCopyBits);
    ok = fn != nullptr && fn(dc->surface, image.surface, clip.clip, image.xlate, &target, &sourcePoint);
  } else if (rop == SRCCOPY) {
    auto fn = Driver<PFN_DrvStretchBlt>(dc, INDEX_DrvStretchBlt);
    constexpr ULONG kColorOnColor = 3;
    ok = fn != nullptr && fn(dc->surface, image.surface, nullptr, clip.clip, image.xlate, nullptr, &origin, &target,
                             &source, nullptr, kColorOnColor);
  } else if (sameSize) {
    auto fn = Driver<PFN_DrvBitBlt>(dc, INDEX_DrvBitBlt);
    ok = fn != nullptr && fn(dc->surface, image.surface, nullptr, clip.clip, image.xlate, &target, &sourcePoint,
                             nullptr, brush.brush, &origin, Rop4Of(rop));
  } else {
    auto fn = Driver<PFN_DrvStretchBltROP>(dc, INDEX_DrvStretchBltROP);
    constexpr ULONG kColorOnColor = 3;
    ok = fn != nullptr && fn(dc->surface, image.surface, nullptr, clip.clip, image.xlate, nullptr, &origin, &target,
                             &source, nullptr, kColorOnColor, brush.brush, Rop4Of(rop));
  }
  plat_LeaveDevice(dc->hdev);
  return ok;
}

// Reads a BITMAPINFO into an image over `bits`; false for a header this front does not take.
bool DibImage(const BITMAPINFO* info, const void* bits, SourceImage& image, LONG& width, LONG& height)
{
  if (info == nullptr || bits == nullptr) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const bool paletted = h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8;
  if (h.biSize < sizeof h || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) ||
      (h.biCompression == BI_BITFIELDS && h.biBitCount != 16 && h.biBitCount != 32) ||
      h.biClrUsed > (paletted ? (1u << h.biBitCount) : 0u) || h.biHeight == INT32_MIN) {
    return false;
  }
  width = h.biWidth;
  height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  const ULONG colours = paletted ? (h.biClrUsed != 0 ? h.biClrUsed : 1u << h.biBitCount) : 0;
  DWORD masks[3] = {};
  if (h.biCompression == BI_BITFIELDS) std::memcpy(masks, info->bmiColors, sizeof masks);
  return image.Make(width, height, h.biBitCount, 0, h.biHeight > 0, bits, info->bmiColors, colours,
                    h.biCompression == BI_BITFIELDS ? masks : nullptr);
}

}  // namespace

namespace {

// A caller's DIB as a raster source (BI_RGB); false for a header the raster does not take.
bool DibSource(const BITMAPINFO* info, const void* bits, COLORREF background, RasterSource& out)
{
  if (info == nullptr || bits == nullptr) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const bool paletted = h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8;
  const bool direct = h.biBitCount == 16 || h.biBitCount == 24 || h.biBitCount == 32;
  const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (h.biSize < sizeof h || h.biCompression != BI_RGB || (!paletted && !direct) || h.biPlanes != 1 ||
      h.biClrUsed > (paletted ? (1u << h.biBitCount) : 0u) || h.biHeight == INT32_MIN || h.biWidth <= 0 ||
      height == 0 || h.biWidth > kMaxImageSide || height > kMaxImageSide) {
    return false;
  }
  out.view = GdiBitmapView{h.biWidth, height, h.biBitCount,
                           static_cast<LONG>((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4),
                           h.biHeight > 0, static_cast<const BYTE*>(bits), info->bmiColors,
                           paletted ? (h.biClrUsed != 0 ? h.biClrUsed : 1u << h.biBitCount) : 0};
  out.monochrome = false;
  out.zero = 0;
  out.one = 0x00FFFFFF;
  out.background = background;
  out.origin = POINT{0, 0};
  return true;
}

// The device rectangle of a logical one, corners kept in order so that a negative extent mirrors.
RECTL CornersToDevice(const DcState& s, LONG x, LONG y, LONG width, LONG height)
{
  const POINTFIX a = front_ToDevice(s, x, y);
  const POINTFIX b = front_ToDevice(s, x + width, y + height);
  return RECTL{(a.x + 8) >> 4, (a.y + 8) >> 4, (b.x + 8) >> 4, (b.y + 8) >> 4};
}

// BitBlt, StretchBlt and TransparentBlt: to a raster DC from any raster DC; to a printer DC from a memory DC.
BOOL Blit(HDC handle, int x, int y, int width, int height, HDC source, int xSrc, int ySrc, int srcWidth,
          int srcHeight, DWORD rop, const COLORREF* transparent)
{
  Guard guard(front_Lock());
  if (RasterDc* raster = front_FindRasterDc(handle)) {
    RasterSource src{};
    const FrontDc* from = front_FindAnyDc(source);
    if (from == nullptr || !raster_SourceOfDc(source, raster->state, src)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    return raster_Blt(raster, CornersToDevice(raster->state, x, y, width, height), src,
                      CornersToDevice(from->state, xSrc, ySrc, srcWidth, srcHeight), rop, transparent);
  }
  if (transparent != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  GdiBitmapView view{};
  if (!gdi_ViewMemoryDcBitmap(source, &view)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  PrinterDc* dc = PageDc(handle);
  if (dc == nullptr) return FALSE;
  if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0 || xSrc < 0 || ySrc < 0 ||
      srcWidth > view.width - xSrc || srcHeight > view.height - ySrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SourceImage image;
  // Memory-DC bitmaps of 16 and 32 bits keep blue, green, red in their low bytes: the 5-5-5 and 8-8-8 layouts.
  if (!image.Make(view.width, view.height, view.bitCount, view.rowBytes, view.bottomUp, view.bits, view.table,
                  view.tableSize, nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECTL target = front_RectToDevice(dc->state, x, y, x + width, y + height);
  return ImageBlt(dc, image, target, RECTL{xSrc, ySrc, xSrc + srcWidth, ySrc + srcHeight}, rop);
}

}  // namespace

WINBASEAPI BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop)
{
  Guard guard(front_Lock());
  Record(dc, "PatBlt", {x, y, width, height, static_cast<LONG>(rop)});
  if (UsesSource(rop)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (RasterDc* raster = front_FindRasterDc(dc)) {
    return raster_PatBlt(raster, front_RectToDevice(raster->state, x, y, x + width, y + height), nullptr, rop);
  }
  PrinterDc* p = PageDc(dc);
  if (p == nullptr) return FALSE;
  const RECTL r = front_RectToDevice(p->state, x, y, x + width, y + height);
  return PatternBlt(dc, r, p->state.brush, rop);
}

WINBASEAPI int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
  Guard guard(front_Lock());
  if (rect != nullptr) Record(dc, "FillRect", {rect->left, rect->top, rect->right, rect->bottom});
  RasterDc* raster = front_FindRasterDc(dc);
  PrinterDc* p = raster == nullptr ? PageDc(dc) : nullptr;
  if ((p == nullptr && raster == nullptr) || rect == nullptr) return 0;
  const FrontObject* b = nullptr;
  const DWORD type = GetObjectType(brush);
  if (type == OBJ_BRUSH) b = reinterpret_cast<const FrontObject*>(brush);
  if (b == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (raster != nullptr) {
    const RECTL r = front_RectToDevice(raster->state, rect->left, rect->top, rect->right, rect->bottom);
    return raster_PatBlt(raster, r, b, PATCOPY) ? 1 : 0;
  }
  const RECTL r = front_RectToDevice(p->state, rect->left, rect->top, rect->right, rect->bottom);
  return PatternBlt(dc, r, b, PATCOPY) ? 1 : 0;
}

WINBASEAPI int StretchDIBits(HDC handle, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                             int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                             DWORD rop)
{
  Guard guard(front_Lock());
  Record(handle, "StretchDIBits", {xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight,
                                   static_cast<LONG>(rop)});
  if (RasterDc* raster = front_FindRasterDc(handle)) {
    RasterSource src{};
    if (usage != DIB_RGB_COLORS || !DibSource(info, bits, raster->state.bkColour, src) || srcWidth <= 0 ||
        srcHeight <= 0 || xSrc < 0 || ySrc < 0 || xSrc > src.view.width - srcWidth ||
        ySrc > src.view.height - srcHeight) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const LONG top = src.view.bottomUp ? src.view.height - ySrc - srcHeight : ySrc;
    return raster_Blt(raster, CornersToDevice(raster->state, xDest, yDest, destWidth, destHeight), src,
                      RECTL{xSrc, top, xSrc + srcWidth, top + srcHeight}, rop, nullptr)
               ? srcHeight
               : 0;
  }
  PrinterDc* dc = PageDc(handle);
  if (dc == nullptr) return 0;
  SourceImage image;
  LONG width = 0;
  LONG height = 0;
  if (usage != DIB_RGB_COLORS || !DibImage(info, bits, image, width, height) || srcWidth <= 0 || srcHeight <= 0 ||
      xSrc < 0 || ySrc < 0 || xSrc > width - srcWidth || ySrc > height - srcHeight) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A bottom-up DIB counts its source rows from the bottom.
  const LONG top = info->bmiHeader.biHeight > 0 ? height - ySrc - srcHeight : ySrc;
  const RECTL source{xSrc, top, xSrc + srcWidth, top + srcHeight};
  // The corners keep their order: a negative width or height mirrors the picture.
  const RECTL target = CornersToDevice(dc->state, xDest, yDest, destWidth, destHeight);
  return ImageBlt(dc, image, target, source, rop) ? srcHeight : 0;
}

WINBASEAPI int SetDIBitsToDevice(HDC handle, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                                 UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
  Guard guard(front_Lock());
  Record(handle, "SetDIBitsToDevice", {xDest, yDest, static_cast<LONG>(width), static_cast<LONG>(height), xSrc, ySrc});
  RasterDc* raster = front_FindRasterDc(handle);
  PrinterDc* dc = raster == nullptr ? PageDc(handle) : nullptr;
  if (dc == nullptr && raster == nullptr) return 0;
  SourceImage image;
  RasterSource src{};
  LONG dibWidth = 0;
  LONG dibHeight = 0;
  bool read = false;
  if (raster != nullptr) {
    read = DibSource(info, bits, raster->state.bkColour, src);
    dibWidth = src.view.width;
    dibHeight = src.view.height;
  } else {
    read = DibImage(info, bits, image, dibWidth, dibHeight);
  }
  if (usage != DIB_RGB_COLORS || !read || startScan != 0 || lines != static_cast<UINT>(dibHeight) || width == 0 ||
      height == 0 || xSrc < 0 || ySrc < 0 || static_cast<LONG>(width) > dibWidth - xSrc ||
      static_cast<LONG>(height) > dibHeight - ySrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LONG w = static_cast<LONG>(width);
  const LONG h = static_cast<LONG>(height);
  const LONG top = info->bmiHeader.biHeight > 0 ? dibHeight - ySrc - h : ySrc;
  // The destination is in device pixels at the transformed origin; the image is not scaled.
  const POINTFIX at = front_ToDevice(raster != nullptr ? raster->state : dc->state, xDest, yDest);
  const LONG x = (at.x + 8) >> 4;
  const LONG y = (at.y + 8) >> 4;
  const RECTL target{x, y, x + w, y + h};
  const RECTL source{xSrc, top, xSrc + w, top + h};
  const BOOL ok = raster != nullptr ? raster_Blt(raster, target, src, source, SRCCOPY, nullptr)
                                    : ImageBlt(dc, image, target, source, SRCCOPY);
  return ok ? static_cast<int>(lines) : 0;
}

WINBASEAPI BOOL BitBlt(HDC handle, int x, int y, int width, int height, HDC source, int xSrc, int ySrc, DWORD rop)
{
  if (source == nullptr) return PatBlt(handle, x, y, width, height, rop);
  Record(handle, "BitBlt", {x, y, width, height, xSrc, ySrc, static_cast<LONG>(rop)});
  return Blit(handle, x, y, width, height, source, xSrc, ySrc, width, height, rop, nullptr);
}

WINBASEAPI BOOL StretchBlt(HDC handle, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
                           int srcWidth, int srcHeight, DWORD rop)
{
  if (source == nullptr) return PatBlt(handle, x, y, width, height, rop);
  Record(handle, "StretchBlt", {x, y, width, height, xSrc, ySrc, srcWidth, srcHeight, static_cast<LONG>(rop)});
  return Blit(handle, x, y, width, height, source, xSrc, ySrc, srcWidth, srcHeight, rop, nullptr);
}

WINBASEAPI BOOL TransparentBlt(HDC handle, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
                               int srcWidth, int srcHeight, UINT transparent)
{
  Record(handle, "TransparentBlt", {x, y, width, height, xSrc, ySrc, srcWidth, srcHeight, static_cast<LONG>(transparent)});
  // Documented to refuse mirroring.
  if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const COLORREF key = transparent;
  return Blit(handle, x, y, width, height, source, xSrc, ySrc, srcWidth, srcHeight, SRCCOPY, &key);
}

// ---- Pixels ----

WINBASEAPI COLORREF GetPixel(HDC dc, int x, int y)
{
  Guard guard(front_Lock());
  FrontDc* any = front_FindAnyDc(dc);
  if (any == nullptr || !any->raster) return CLR_INVALID;
  auto* raster = static_cast<RasterDc*>(any);
  const POINTFIX p = front_ToDevice(raster->state, x, y);
  return raster_GetPixel(raster, (p.x + 8) >> 4, (p.y + 8) >> 4);
}

WINBASEAPI COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour)
{
  Guard guard(front_Lock());
  Record(dc, "SetPixel", {x, y, static_cast<LONG>(colour)});
  RasterDc* raster = front_FindRasterDc(dc);
  if (raster == nullptr) return CLR_INVALID;
  const POINTFIX p = front_ToDevice(raster->state, x, y);
  return raster_SetPixel(raster, (p.x + 8) >> 4, (p.y + 8) >> 4, colour);
}

// ---- Frames and inversions ----

WINBASEAPI int FrameRect(HDC dc, const RECT* rect, HBRUSH brush)
{
  if (rect == nullptr) return 0;
  front_Record(dc, "FrameRect %d %d %d %d", rect->left, rect->top, rect->right, rect->bottom);
  if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  // Four bands of one unit; the sides stop short of the top and bottom bands so that no pixel is painted twice.
  const RECT bands[] = {{rect->left, rect->top, rect->right, rect->top + 1},
                        {rect->left, rect->bottom - 1, rect->right, rect->bottom},
                        {rect->left, rect->top + 1, rect->left + 1, rect->bottom - 1},
                        {rect->right - 1, rect->top + 1, rect->right, rect->bottom - 1}};
  Guard guard(front_Lock());
  FrontDc* any = front_FindAnyDc(dc);
  if (any == nullptr) return 0;
  const PLAT_DC_RECORDER recorder = std::exchange(any->recorder, nullptr);
  int ok = 1;
  for (const RECT& band : bands) {
    if (band.right > band.left && band.bottom > band.top && FillRect(dc, &band, brush) == 0) ok = 0;
  }
  any->recorder = recorder;
  return ok;
}

WINBASEAPI BOOL InvertRect(HDC dc, const RECT* rect)
{
  if (rect == nullptr) return FALSE;
  return PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}
