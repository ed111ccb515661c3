// Drawing on printer DCs: each GDI call becomes the graphics module's Drv call that the route table names,
// with the engine objects (path, clip, brush, line attributes, string, font, bitmap and colour translation) built
// from the DC's state.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine_internal.h"
#include "eng_gdi_front.h"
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

struct ClipHolder {
  CLIPOBJ* clip = nullptr;
  bool visible = true;
  explicit ClipHolder(const DcState& s)
  {
    if (s.clipped && s.clip.empty()) {
      visible = false;
      return;
    }
    clip = EngCreateClip();
    if (clip != nullptr && s.clipped) (void)plat_SetClipRegion(clip, s.clip.data(), static_cast<ULONG>(s.clip.size()));
  }
  ~ClipHolder()
  {
    if (clip != nullptr) EngDeleteClip(clip);
  }
  ClipHolder(const ClipHolder&) = delete;
  ClipHolder& operator=(const ClipHolder&) = delete;
};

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

// Line attributes of a pen; the style array lives in `styles`.
struct LineHolder {
  LINEATTRS attrs{};
  std::vector<FLOAT_LONG> styles;
  bool geometric = false;
  explicit LineHolder(const FrontObject* pen)
  {
    geometric = (pen->penStyle & PS_TYPE_MASK) == PS_GEOMETRIC;
    // Dash lengths of the built-in styles, in style units (a pixel for cosmetic lines, the width for geometric).
    static constexpr ULONG kDash[] = {18, 6};
    static constexpr ULONG kDot[] = {3, 3};
    static constexpr ULONG kDashDot[] = {9, 6, 3, 6};
    static constexpr ULONG kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    std::vector<ULONG> lengths;
    switch (pen->penStyle & PS_STYLE_MASK) {
      case PS_DASH: lengths.assign(std::begin(kDash), std::end(kDash)); break;
      case PS_DOT: lengths.assign(std::begin(kDot), std::end(kDot)); break;
      case PS_DASHDOT: lengths.assign(std::begin(kDashDot), std::end(kDashDot)); break;
      case PS_DASHDOTDOT: lengths.assign(std::begin(kDashDotDot), std::end(kDashDotDot)); break;
      case PS_USERSTYLE: lengths.assign(pen->dashes.begin(), pen->dashes.end()); break;
      default: break;
    }
    for (ULONG l : lengths) {
      FLOAT_LONG v{};
      if (geometric) v.e = static_cast<FLOATL>(l); else v.l = static_cast<LONG>(l);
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
  return XFORML{s.world.eM11, s.world.eM12, s.world.eM21, s.world.eM22, s.world.eDx, s.world.eDy};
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
  ClipHolder clip(s);
  if ((!stroke && !fill) || !clip.visible) return TRUE;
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
  std::vector<POINTFIX> device(count);
  for (size_t i = 0; i < count; ++i) device[i] = front_ToDevice(s, points[i].x, points[i].y);
  bool ok = PATHOBJ_bMoveTo(path, device[0]);
  if (count > 1) {
    ok = ok && (bezier ? PATHOBJ_bPolyBezierTo(path, device.data() + 1, static_cast<ULONG>(count - 1))
                       : PATHOBJ_bPolyLineTo(path, device.data() + 1, static_cast<ULONG>(count - 1)));
  }
  if (ok && close) ok = PATHOBJ_bCloseFigure(path);
  if (!ok) {
    EngDeletePath(path);
    return nullptr;
  }
  return path;
}

// Adds a figure to the open path bracket instead of drawing.
BOOL AddToBracket(PrinterDc* dc, const POINT* points, size_t count, bool bezier, bool close)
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
  PrinterDc* dc = PageDc(handle);
  if (dc == nullptr) return FALSE;
  if (points == nullptr || count == 0 || (bezier && (count - 1) % 3 != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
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
  PrinterDc* dc = front_FindDc(handle);
  if (dc == nullptr) return FALSE;
  if (previous != nullptr) *previous = dc->state.current;
  dc->state.current = POINT{x, y};
  if (dc->pathOpen) {
    const POINTFIX p = front_ToDevice(dc->state, x, y);
    dc->figureOpen = PATHOBJ_bMoveTo(dc->path, p) != FALSE;
  }
  return TRUE;
}

WINBASEAPI BOOL LineTo(HDC handle, int x, int y)
{
  POINT from{};
  {
    Guard guard(front_Lock());
    PrinterDc* dc = PageDc(handle);
    if (dc == nullptr) return FALSE;
    from = dc->state.current;
    dc->state.current = POINT{x, y};
    if (dc->pathOpen && dc->figureOpen) {
      const POINTFIX p = front_ToDevice(dc->state, x, y);
      return PATHOBJ_bPolyLineTo(dc->path, &p, 1);
    }
  }
  const POINT points[] = {from, POINT{x, y}};
  return Figure(handle, GdiCall::LineTo, points, 2, false, false);
}

WINBASEAPI BOOL Polyline(HDC dc, const POINT* points, int count)
{
  if (count < 2) return FALSE;
  return Figure(dc, GdiCall::Polyline, points, static_cast<size_t>(count), false, false);
}

WINBASEAPI BOOL Polygon(HDC dc, const POINT* points, int count)
{
  if (count < 2) return FALSE;
  return Figure(dc, GdiCall::Polygon, points, static_cast<size_t>(count), false, true);
}

WINBASEAPI BOOL PolyBezier(HDC dc, const POINT* points, DWORD count)
{
  if (count < 4) return FALSE;
  return Figure(dc, GdiCall::PolyBezier, points, count, true, false);
}

WINBASEAPI BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
  const POINT points[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  return Figure(dc, GdiCall::Rectangle, points, 4, false, true);
}

WINBASEAPI BOOL Ellipse(HDC dc, int left, int top, int right, int bottom)
{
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

WINBASEAPI BOOL BeginPath(HDC handle)
{
  Guard guard(front_Lock());
  PrinterDc* dc = PageDc(handle);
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
  PrinterDc* dc = PageDc(handle);
  if (dc == nullptr || !dc->pathOpen) return FALSE;
  dc->pathOpen = false;
  return TRUE;
}

WINBASEAPI BOOL CloseFigure(HDC handle)
{
  Guard guard(front_Lock());
  PrinterDc* dc = PageDc(handle);
  if (dc == nullptr || !dc->pathOpen || !dc->figureOpen) return FALSE;
  dc->figureOpen = false;
  return PATHOBJ_bCloseFigure(dc->path);
}

namespace {

// Draws the path kept after EndPath and drops it, as the path calls do.
BOOL DrawKeptPath(HDC handle, GdiCall call)
{
  Guard guard(front_Lock());
  PrinterDc* dc = PageDc(handle);
  if (dc == nullptr) return FALSE;
  if (dc->path == nullptr || dc->pathOpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const BOOL ok = DrawPath(dc, call, dc->path);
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
  PrinterDc* dc = PageDc(handle);
  if (dc == nullptr) return FALSE;
  if (dc->path == nullptr || dc->pathOpen || (mode != RGN_AND && mode != RGN_COPY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The clip keeps each figure as the rectangle that bounds it: exact for rectangular figures, the usual clip
  // paths of documents.
  std::vector<RECTL> figures;
  PATHOBJ_vEnumStart(dc->path);
  PATHDATA pd{};
  BOOL more = TRUE;
  RECTL current{};
  bool open = false;
  while (more) {
    more = PATHOBJ_bEnum(dc->path, &pd);
    for (ULONG i = 0; i < pd.count; ++i) {
      const LONG x = (pd.pptfx[i].x + 8) >> 4;
      const LONG y = (pd.pptfx[i].y + 8) >> 4;
      if (!open || ((pd.flags & PD_BEGINSUBPATH) != 0 && i == 0)) {
        if (open) figures.push_back(current);
        current = RECTL{x, y, x, y};
        open = true;
      }
      current = RECTL{std::min(current.left, x), std::min(current.top, y), std::max(current.right, x),
                      std::max(current.bottom, y)};
    }
  }
  if (open) figures.push_back(current);
  std::vector<RECTL> result;
  DcState& s = dc->state;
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

// Realises the DC's font: a device face of the same name the driver reports, else an engine face.
FONTOBJ* RealizeFont(PrinterDc* dc)
{
  const LOGFONTW& lf = dc->state.font->font;
  const ULONG dpiX = dc->gdi.ulLogPixelsX != 0 ? dc->gdi.ulLogPixelsX : 96;
  const ULONG dpiY = dc->gdi.ulLogPixelsY != 0 ? dc->gdi.ulLogPixelsY : 96;
  const XFORML world = WorldXform(dc->state);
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

BOOL DrawText(HDC handle, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx)
{
  constexpr UINT kMaxGlyphs = 0x10000;
  Guard guard(front_Lock());
  PrinterDc* dc = PageDc(handle);
  if (dc == nullptr) return FALSE;
  if ((count > 0 && text == nullptr) || count > kMaxGlyphs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (count == 0 && (options & ETO_OPAQUE) == 0) return TRUE;
  DcState s = dc->state;  // ETO_CLIPPED narrows the clip of this call only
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
  ClipHolder clip(s);
  if (!clip.visible) return TRUE;
  FONTOBJ* font = RealizeFont(dc);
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
  FrontObject fore{};
  fore.kind = FrontKind::Brush;
  fore.colour = s.textColour;
  FrontObject back{};
  back.kind = FrontKind::Brush;
  back.colour = s.bkColour;
  BrushHolder foreBrush(dc, &fore, s.bkColour);
  BrushHolder backBrush(dc, (options & ETO_OPAQUE) != 0 ? &back : nullptr, s.bkColour);
  POINTL brushOrigin{0, 0};
  if (str != nullptr) {
    auto fn = Driver<PFN_DrvTextOut>(dc, INDEX_DrvTextOut);
    plat_EnterDevice(dc->hdev);
    ok = fn != nullptr && fn(dc->surface, str, font, clip.clip, nullptr,
                             (options & ETO_OPAQUE) != 0 && rect != nullptr ? &opaque : nullptr, foreBrush.brush,
                             backBrush.brush, &brushOrigin, R2_COPYPEN | (R2_COPYPEN << 8));
    plat_LeaveDevice(dc->hdev);
    plat_DeleteString(str);
  } else {
    ok = FALSE;
  }
  plat_DeleteFont(font);
  return ok;
}

}  // namespace

WINBASEAPI BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count)
{
  if (count < 0) return FALSE;
  return DrawText(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

WINBASEAPI BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                            const INT* dx)
{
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
  ClipHolder clip(dc->state);
  if (!clip.visible || target.left >= target.right || target.top >= target.bottom) return TRUE;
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
  ClipHolder clip(dc->state);
  if (!clip.visible || target.left >= target.right || target.top >= target.bottom) return TRUE;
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

WINBASEAPI BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop)
{
  Guard guard(front_Lock());
  PrinterDc* p = PageDc(dc);
  if (p == nullptr) return FALSE;
  if (UsesSource(rop)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECTL r = front_RectToDevice(p->state, x, y, x + width, y + height);
  return PatternBlt(dc, r, p->state.brush, rop);
}

WINBASEAPI int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
  Guard guard(front_Lock());
  PrinterDc* p = PageDc(dc);
  if (p == nullptr || rect == nullptr) return 0;
  const FrontObject* b = nullptr;
  const DWORD type = GetObjectType(brush);
  if (type == OBJ_BRUSH) b = reinterpret_cast<const FrontObject*>(brush);
  if (b == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const RECTL r = front_RectToDevice(p->state, rect->left, rect->top, rect->right, rect->bottom);
  return PatternBlt(dc, r, b, PATCOPY) ? 1 : 0;
}

WINBASEAPI int StretchDIBits(HDC handle, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                             int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                             DWORD rop)
{
  Guard guard(front_Lock());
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
  const RECTL target = front_RectToDevice(dc->state, xDest, yDest, xDest + destWidth, yDest + destHeight);
  return ImageBlt(dc, image, target, source, rop) ? srcHeight : 0;
}

WINBASEAPI int SetDIBitsToDevice(HDC handle, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                                 UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
  Guard guard(front_Lock());
  PrinterDc* dc = PageDc(handle);
  if (dc == nullptr) return 0;
  SourceImage image;
  LONG dibWidth = 0;
  LONG dibHeight = 0;
  if (usage != DIB_RGB_COLORS || !DibImage(info, bits, image, dibWidth, dibHeight) || startScan != 0 ||
      lines != static_cast<UINT>(dibHeight) || width == 0 || height == 0 || xSrc < 0 || ySrc < 0 ||
      static_cast<LONG>(width) > dibWidth - xSrc || static_cast<LONG>(height) > dibHeight - ySrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LONG w = static_cast<LONG>(width);
  const LONG h = static_cast<LONG>(height);
  const LONG top = info->bmiHeader.biHeight > 0 ? dibHeight - ySrc - h : ySrc;
  // The destination is in device pixels at the transformed origin; the image is not scaled.
  const POINTFIX at = front_ToDevice(dc->state, xDest, yDest);
  const LONG x = (at.x + 8) >> 4;
  const LONG y = (at.y + 8) >> 4;
  return ImageBlt(dc, image, RECTL{x, y, x + w, y + h}, RECTL{xSrc, top, xSrc + w, top + h}, SRCCOPY)
             ? static_cast<int>(lines)
             : 0;
}

WINBASEAPI BOOL BitBlt(HDC handle, int x, int y, int width, int height, HDC source, int xSrc, int ySrc, DWORD rop)
{
  if (source == nullptr) return PatBlt(handle, x, y, width, height, rop);
  GdiBitmapView view{};
  if (!gdi_ViewMemoryDcBitmap(source, &view)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Guard guard(front_Lock());
  PrinterDc* dc = PageDc(handle);
  if (dc == nullptr) return FALSE;
  if (width <= 0 || height <= 0 || xSrc < 0 || ySrc < 0 || width > view.width - xSrc || height > view.height - ySrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SourceImage image;
  // Memory-DC bitmaps of 16 and 32 bits keep blue, green, red in their low bytes: the 5-5-5 and 8-8-8 layouts.
  if (!image.Make(view.width, view.height, view.bitCount, view.rowBytes, view.bottomUp, view.bits, view.table, view.tableSize,
                  nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECTL target = front_RectToDevice(dc->state, x, y, x + width, y + height);
  return ImageBlt(dc, image, target, RECTL{xSrc, ySrc, xSrc + width, ySrc + height}, rop);
}
