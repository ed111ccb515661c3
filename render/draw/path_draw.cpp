// Stroking and filling paths: the body of the three path entry points, with rectangles and ellipses drawn as
// shapes of their own, the path segments, and the pen's line operators.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "render/draw/brush.h"
#include "render/draw/cmd_context.h"
#include "render/draw/img_queue.h"
#include "render/draw/path_clip.h"
#include "render/draw/pdl_opcodes.h"
#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/job_plan.h"
#include "render/pipeline/render_pdev.h"
#include "win/ddi_services.h"
#include "win/windows.h"

namespace {

// Line and Bezier operators carry 16-bit counts.
constexpr DWORD kMaxLinePoints = 65535;
constexpr DWORD kMaxBezierSegments = 65535;
constexpr DWORD kBezierRun = 21845;  // 3 x 21845 = 65535 points a run

constexpr FLOAT kFixToPixel = 0.0625F;
constexpr FLOAT kMinMiterLimit = 1.0F;
constexpr FLOAT kFullCircle = 360.0F;
constexpr SHORT kFillAlternate = 1;
constexpr SHORT kFillWinding = 2;
// Cosmetic style units: setting 467 gives the units of a style step at 600 dpi (1-24; 24 otherwise).
constexpr WORD kSettingResolution = 20;
constexpr WORD kSettingStyleUnits = 467;
constexpr LONG kStyleUnitsDefault = 24;
constexpr LONG kStyleUnitsMax = 24;
constexpr FLOAT kStyleBaseResolution = 600.0F;
constexpr DWORD kAlternateDash[2] = {1, 1};

enum class PathKind { kEllipse = 1, kRectangle = 2, kGeneral = 3 };

struct Shape {
  PathKind kind;
  POINTFIX corners[4];  // the rectangle's points, when the path is one
};

// Line operator codes of the engine's join and cap codes.
struct CodeRow {
  ULONG engine;
  DWORD printer;
};
constexpr CodeRow kJoins[] = {{JOIN_ROUND, 2}, {JOIN_BEVEL, 3}, {JOIN_MITER, 1}};
constexpr CodeRow kCaps[] = {{ENDCAP_ROUND, 2}, {ENDCAP_SQUARE, 3}, {ENDCAP_BUTT, 1}};

bool Lookup(const CodeRow* rows, std::size_t count, ULONG engine, DWORD* printer)
{
  for (std::size_t i = 0; i < count; ++i) {
    if (rows[i].engine == engine) {
      *printer = rows[i].printer;
      return true;
    }
  }
  return false;
}

RenderPdev* PdevOf(SURFOBJ* surface)
{
  RenderPdev* pdev = surface != nullptr ? reinterpret_cast<RenderPdev*>(surface->dhpdev) : nullptr;
  return pdev_IsValid(pdev) != 0 ? pdev : nullptr;
}

bool IsIdentity(XFORMOBJ* transform)
{
  if (transform == nullptr) return true;
  XFORML m{};
  return XFORMOBJ_iGetXform(transform, &m) == GX_IDENTITY;
}

bool Styled(const LINEATTRS* pen) { return pen->cstyle != 0 && pen->pstyle != nullptr; }

// Whether the printer's own shape can stand for the stroked path: an unstyled cosmetic pen, or a geometric one
// for a rectangle in an identity transform.
bool PenAllows(const LINEATTRS* pen, XFORMOBJ* transform, PathKind kind)
{
  if (pen == nullptr || Styled(pen)) return false;
  if ((pen->fl & LA_GEOMETRIC) == 0) return true;
  return kind == PathKind::kRectangle && IsIdentity(transform);
}

// A closed figure of four points with a horizontal first edge: (x0, y0), (x1, y0), (x1, y2), (x0, y2).
bool IsRectangle(const PATHDATA& pd)
{
  if (pd.count != 4 || pd.pptfx == nullptr || (pd.flags & PD_BEZIERS) != 0 || (pd.flags & PD_CLOSEFIGURE) == 0) {
    return false;
  }
  const POINTFIX* p = pd.pptfx;
  return p[1].y == p[0].y && p[2].x == p[1].x && p[3].x == p[0].x && p[3].y == p[2].y;
}

Shape path_Classify(PATHOBJ* path, ULONG mode, const LINEATTRS* pen, XFORMOBJ* transform)
{
  Shape shape{PathKind::kGeneral, {}};
  const bool stroked = mode != PATH_FILL;
  if ((path->fl & PO_ELLIPSE) != 0 && (!stroked || PenAllows(pen, transform, PathKind::kEllipse))) {
    shape.kind = PathKind::kEllipse;
    return shape;
  }
  PATHOBJ_vEnumStart(path);
  PATHDATA pd{};
  const BOOL more = PATHOBJ_bEnum(path, &pd);
  if (!IsRectangle(pd) || more) return shape;
  if (stroked && !PenAllows(pen, transform, PathKind::kRectangle)) return shape;
  std::memcpy(shape.corners, pd.pptfx, sizeof shape.corners);
  shape.kind = PathKind::kRectangle;
  return shape;
}

// A rectangle of no width or no height: its stroke is drawn with round joins.
bool Degenerate(const Shape& shape)
{
  return shape.corners[1].x == shape.corners[0].x || shape.corners[2].y == shape.corners[1].y;
}

// The clip for one path. A filled rectangle under a rectangle clip that cuts it is intersected with the clip
// here (`cut`) and drawn with no clip at all.
bool ClipForPath(RenderPdev* pdev, PATHOBJ* path, CLIPOBJ* clip, const Shape& shape, ULONG mode, RECTL* cut,
                 bool* intersect)
{
  RECTFX b{};
  PATHOBJ_vGetBounds(path, &b);
  const RECTL bounds{b.xLeft >> 4, b.yTop >> 4, (b.xRight >> 4) + 1, (b.yBottom >> 4) + 1};
  if (job_KeepsClipForOverlay(pdev) != 0) return true;
  if (job_IsOverlayDrawing(pdev) != 0) return path_ApplyClip(pdev, nullptr, nullptr) == 1;
  if (mode == PATH_FILL && shape.kind == PathKind::kRectangle && clip != nullptr && clip->iDComplexity == DC_RECT) {
    const RECTL clipRect = path_NormaliseRect(clip->rclBounds);
    if (path_RectInside(bounds, clipRect) == 0) {
      *cut = clipRect;
      *intersect = true;
      return path_ApplyClip(pdev, nullptr, nullptr) == 1;
    }
  }
  return path_ApplyClip(pdev, clip, &bounds) == 1;
}

bool path_DrawEllipse(CommandContext* ctx, PATHOBJ* path, ULONG mode)
{
  RECTFX b{};
  PATHOBJ_vGetBounds(path, &b);
  const FLOAT rx = static_cast<FLOAT>(b.xRight - b.xLeft) * kFixToPixel / 2;
  const FLOAT ry = static_cast<FLOAT>(b.yBottom - b.yTop) * kFixToPixel / 2;
  if (pdl_SetPaintMode(ctx, static_cast<SHORT>(mode)) != 0) return false;
  if (rx > 0 && ry > 0) {
    const FLOAT cx = static_cast<FLOAT>(b.xLeft) * kFixToPixel + rx;
    const FLOAT cy = static_cast<FLOAT>(b.yTop) * kFixToPixel + ry;
    return pdl_DrawEllipse(ctx, cx, cy, rx, ry, 0, kFullCircle) == 0;
  }
  return pdl_DrawRectFixed(ctx, b.xLeft, b.yTop, b.xRight, b.yBottom) == 0;
}

bool path_DrawRectangle(CommandContext* ctx, const Shape& shape, ULONG mode, const RECTL* cut)
{
  // x from the fourth and second points, y from the second and fourth, in 28.4.
  LONG left = shape.corners[3].x;
  LONG right = shape.corners[1].x;
  LONG top = shape.corners[1].y;
  LONG bottom = shape.corners[3].y;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (left == right && top == bottom) {
    right += 1;
    bottom += 1;
  }
  if (cut != nullptr) {
    left = std::max(left, cut->left * 16);
    top = std::max(top, cut->top * 16);
    right = std::min(right, cut->right * 16);
    bottom = std::min(bottom, cut->bottom * 16);
    // Wholly outside the clip: nothing of it shows.
    if (left >= right || top >= bottom) return true;
  }
  if (pdl_SetPaintMode(ctx, static_cast<SHORT>(mode)) != 0) return false;
  return pdl_DrawRectFixed(ctx, left, top, right, bottom) == 0;
}

bool path_DrawGeneral(CommandContext* ctx, PATHOBJ* path, ULONG mode)
{
  if (path_EmitPath(ctx, path, nullptr, 0, nullptr) != 1) return false;
  return (pdl_SetPaintMode(ctx, static_cast<SHORT>(mode)) | pdl_PaintPath(ctx)) == 0;
}

// A geometric pen's width and dashes are in world units while the path comes in device pixels: the
// transform's area scale brings them to pixels, and the page transform stays as it is (painting in the pen's
// transform would move every point a second time).
FLOAT PenScale(XFORMOBJ* transform)
{
  if (transform == nullptr) return 1.0F;
  XFORML x{};
  const ULONG kind = XFORMOBJ_iGetXform(transform, &x);
  if (kind == GX_IDENTITY || kind == GX_OFFSET) return 1.0F;
  const double area = kind == GX_SCALE ? static_cast<double>(x.eM11) * x.eM22
                                       : static_cast<double>(x.eM11) * x.eM22 - static_cast<double>(x.eM12) * x.eM21;
  return static_cast<FLOAT>(std::sqrt(std::fabs(area)));
}

// The pen as drawn: a copy in device units, with round joins for a rectangle of no width or height. The
// engine's attributes are never changed.
struct DevicePen {
  LINEATTRS attributes;
  std::vector<FLOAT_LONG> style;
};

void MakeDevicePen(const LINEATTRS* engine, XFORMOBJ* transform, bool roundJoin, DevicePen* out)
{
  out->attributes = *engine;
  if (roundJoin) out->attributes.iJoin = JOIN_ROUND;
  if ((engine->fl & LA_GEOMETRIC) == 0) return;
  const FLOAT scale = PenScale(transform);
  if (scale == 1.0F) return;
  out->attributes.elWidth.e = engine->elWidth.e * scale;
  out->attributes.elStyleState.e = engine->elStyleState.e * scale;
  if (!Styled(engine)) return;
  out->style.assign(engine->pstyle, engine->pstyle + engine->cstyle);
  for (FLOAT_LONG& v : out->style) v.e *= scale;
  out->attributes.pstyle = out->style.data();
}

bool SelectFillRule(CommandContext* ctx, FLONG options)
{
  if (options == FP_ALTERNATEMODE) return pdl_SetFillRule(ctx, kFillAlternate) == 0;
  if (options == FP_WINDINGMODE) return pdl_SetFillRule(ctx, kFillWinding) == 0;
  return false;
}

const LONG* Coordinates(const POINTFIX* points)
{
  static_assert(sizeof(POINTFIX) == 2 * sizeof(LONG) && offsetof(POINTFIX, y) == sizeof(LONG));
  return &points->x;
}

// The segments of one record: a move for its first point when it begins a figure, then lines or Beziers in
// runs the 16-bit counts can carry, and a close when it ends a closed figure.
bool EmitRecord(CommandContext* ctx, DWORD flags, DWORD count, const POINTFIX* points, BOOL* drawn)
{
  if (count == 0 || points == nullptr) return true;
  DWORD at = 0;
  if ((flags & PD_BEGINSUBPATH) != 0) {
    if (pdl_MoveTo(ctx, points[0].x, points[0].y) != 0) return false;
    at = 1;
  }
  const DWORD remaining = count - at;
  if ((flags & PD_BEZIERS) != 0) {
    if (remaining % 3 != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    const DWORD segments = remaining / 3;
    const DWORD run = segments > kMaxBezierSegments ? kBezierRun : segments;
    for (DWORD done = 0; done < segments;) {
      const DWORD n = std::min(run, segments - done);
      if (pdl_BezierTo(ctx, n, Coordinates(points + at + 3 * done)) != 0) return false;
      done += n;
    }
  } else {
    for (DWORD done = 0; done < remaining;) {
      const DWORD n = std::min(kMaxLinePoints, remaining - done);
      if (pdl_LineTo(ctx, n, Coordinates(points + at + done)) != 0) return false;
      done += n;
    }
  }
  if (remaining != 0) *drawn = TRUE;
  if ((flags & PD_ENDSUBPATH) != 0 && (flags & PD_CLOSEFIGURE) != 0 && pdl_CloseFigure(ctx) != 0) return false;
  return true;
}

LONG StyleUnits(RenderPdev* pdev)
{
  const LONG units = job_Setting(pdev, kSettingStyleUnits);
  return units >= 1 && units <= kStyleUnitsMax ? units : kStyleUnitsDefault;
}

LONG Resolution(RenderPdev* pdev)
{
  const LONG dpi = job_Setting(pdev, kSettingResolution);
  // Without a print quality in the settings the device's own resolution stands in.
  return dpi > 0 ? dpi : pdev->logicalResolution;
}

// LA_STARTGAP begins the style with a gap: the array turns one place, the last value first.
void StartWithGap(std::vector<FLOAT>& values)
{
  if (values.size() < 2) return;
  const FLOAT last = values.back();
  values.pop_back();
  values.insert(values.begin(), last);
}

int SetDashes(CommandContext* ctx, std::vector<FLOAT>& values, FLONG fl, FLOAT offset)
{
  if ((fl & LA_STARTGAP) != 0) StartWithGap(values);
  return pdl_SetLineDash(ctx, PDL_DASH_ARRAY, offset, static_cast<DWORD>(values.size()), values.data());
}

int SetGeometricPen(CommandContext* ctx, const LINEATTRS* pen)
{
  DWORD join = 0;
  DWORD cap = 0;
  if (!Lookup(kJoins, std::size(kJoins), pen->iJoin, &join) || !Lookup(kCaps, std::size(kCaps), pen->iEndCap, &cap)) {
    return -1;
  }
  const FLOAT limit = pen->eMiterLimit < kMinMiterLimit ? kMinMiterLimit : pen->eMiterLimit;
  int result = pdl_SetLineJoin(ctx, join) | pdl_SetLineCap(ctx, cap) | pdl_SetMiterLimit(ctx, limit) |
               pdl_SetLineWidth(ctx, pen->elWidth.e);
  if (result != 0) return -1;
  if (!Styled(pen)) return pdl_SetLineDash(ctx, PDL_DASH_SOLID, 0, 0, nullptr);
  std::vector<FLOAT> values(pen->cstyle);
  for (ULONG i = 0; i < pen->cstyle; ++i) values[i] = pen->pstyle[i].e;
  return SetDashes(ctx, values, pen->fl, pen->elStyleState.e);
}

int SetCosmeticPen(RenderPdev* pdev, const LINEATTRS* pen)
{
  CommandContext* ctx = pdev->commands;
  if (pdl_SetLineWidth(ctx, static_cast<FLOAT>(pen->elWidth.l)) != 0) return -1;
  const FLOAT offset = static_cast<FLOAT>(pen->elStyleState.l);
  if ((pen->fl & LA_ALTERNATE) != 0) {
    std::vector<FLOAT> values(std::begin(kAlternateDash), std::end(kAlternateDash));
    return pdl_SetLineDash(ctx, PDL_DASH_ARRAY, offset, static_cast<DWORD>(values.size()), values.data());
  }
  if (!Styled(pen)) return pdl_SetLineDash(ctx, PDL_DASH_SOLID, 0, 0, nullptr);
  // Style steps are scaled in a copy; the engine's array stays as it is.
  const FLOAT factor = static_cast<FLOAT>(StyleUnits(pdev)) * static_cast<FLOAT>(Resolution(pdev)) /
                       kStyleBaseResolution;
  std::vector<FLOAT> values(pen->cstyle);
  for (ULONG i = 0; i < pen->cstyle; ++i) values[i] = static_cast<FLOAT>(pen->pstyle[i].l) * factor;
  return SetDashes(ctx, values, pen->fl, offset);
}

BOOL Fail(DWORD error)
{
  SetLastError(error);
  return FALSE;
}

}  // namespace

int path_EmitPath(CommandContext* ctx, PATHOBJ* path, const PathCopyEntry* entries, DWORD entryCount, BOOL* drawn)
{
  BOOL any = FALSE;
  if (drawn != nullptr) *drawn = FALSE;
  if (ctx == nullptr || (path == nullptr && entries == nullptr && entryCount != 0)) return 0;
  if (pdl_BeginPath(ctx) != 0) return 0;
  if (path != nullptr) {
    PATHOBJ_vEnumStart(path);
    PATHDATA pd{};
    BOOL more = TRUE;
    while (more) {
      more = PATHOBJ_bEnum(path, &pd);
      if (pd.count == 0) break;
      if (!EmitRecord(ctx, pd.flags, pd.count, pd.pptfx, &any)) return 0;
    }
  } else {
    for (DWORD i = 0; i < entryCount; ++i) {
      if (!EmitRecord(ctx, entries[i].flags, entries[i].count, entries[i].points, &any)) return 0;
    }
  }
  if (drawn != nullptr) *drawn = any;
  return 1;
}

int path_SetLineAttributes(RenderPdev* pdev, const LINEATTRS* attributes)
{
  if (pdev == nullptr || pdev->commands == nullptr || attributes == nullptr) return 0;
  const int result = (attributes->fl & LA_GEOMETRIC) != 0 ? SetGeometricPen(pdev->commands, attributes)
                                                          : SetCosmeticPen(pdev, attributes);
  return result == 0 ? 1 : 0;
}

BOOL path_DrawPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* strokeBrush,
                   LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush, POINTL* brushOrigin, MIX mix, FLONG fillOptions,
                   ULONG mode)
{
  RenderPdev* pdev = PdevOf(surface);
  if (pdev == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if ((pdev->flags & PDEV_FAILED) != 0) return FALSE;
  if (path == nullptr || mode < PATH_STROKE || mode > PATH_STROKE_AND_FILL) return Fail(ERROR_INVALID_PARAMETER);
  if (mode != PATH_FILL && lineAttributes == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (job_EnsurePageForDrawing(pdev) != 0) return FALSE;
  if (img_FlushImageQueue(pdev, IMG_FLUSH_GROUP_END) != 0) return FALSE;
  CommandContext* ctx = pdev->commands;
  if (ctx == nullptr) return FALSE;

  const Shape shape = path_Classify(path, mode, lineAttributes, transform);
  RECTL cut{};
  bool intersect = false;
  if (!ClipForPath(pdev, path, clip, shape, mode, &cut, &intersect)) return FALSE;

  const ROP4 rop4 = brush_MixToRop4(mix);
  if (mode != PATH_FILL) {
    DevicePen pen{};
    MakeDevicePen(lineAttributes, transform, shape.kind == PathKind::kRectangle && Degenerate(shape), &pen);
    if (path_SetLineAttributes(pdev, &pen.attributes) != 1) return FALSE;
    if (brush_SelectBrush(pdev, BRUSH_TARGET_STROKE, brushOrigin, strokeBrush, &rop4) != 1) return FALSE;
  }
  if (mode != PATH_STROKE) {
    if (brush_SelectBrush(pdev, BRUSH_TARGET_FILL, brushOrigin, fillBrush, &rop4) != 1) return FALSE;
    if (!SelectFillRule(ctx, fillOptions)) return FALSE;
  }

  bool drawn = false;
  switch (shape.kind) {
    case PathKind::kEllipse:
      drawn = path_DrawEllipse(ctx, path, mode);
      break;
    case PathKind::kRectangle:
      drawn = path_DrawRectangle(ctx, shape, mode, intersect ? &cut : nullptr);
      break;
    case PathKind::kGeneral:
      drawn = path_DrawGeneral(ctx, path, mode);
      break;
  }
  return drawn ? TRUE : FALSE;
}
