// The checking bodies of the bit-block and path exports.
#include "render/pipeline/drv_draw_checks.h"

#include "render/pipeline/drv_bodies.h"
#include "win/error.h"

namespace {

// Screens the arguments of seven drawing exports, then hands each call on to one of two shared
// bodies, or in one case of pdev_CopyBits to EngEraseSurface. A rejected call leaves through
// InvalidArguments, which sets the last error and returns FALSE, so a check fits in one return
// statement. The blit body takes both a source rectangle and a source point, while an export
// supplies one of them, so the other is built in a local that lives until the blit returns. The
// path exports differ in which stroke and fill arguments they leave null and in the mode constant
// they pass.
BOOL InvalidArguments()
{
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// Lines wider than a pixel are drawn through the world transform, so they need one.
bool StrokeArgumentsPresent(SURFOBJ* surface, PATHOBJ* path, XFORMOBJ* transform, LINEATTRS* lineAttributes)
{
  // lineAttributes has to be tested before the next line reads its fl. With LA_GEOMETRIC clear a
  // null transform passes; with it set the same call is refused.
  if (surface == nullptr || path == nullptr || lineAttributes == nullptr) return false;
  return (lineAttributes->fl & LA_GEOMETRIC) == 0 || transform != nullptr;
}

}  // namespace

BOOL pdev_CopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translate, RECTL* targetRect,
                   POINTL* sourcePoint)
{
  if (target == nullptr || source == nullptr || targetRect == nullptr) return InvalidArguments();
  // The engine reads back from the device surface (or a device bitmap): the page's bits are not kept, so the
  // copy is white.
  if (source->iType != STYPE_BITMAP) return EngEraseSurface(target, targetRect, BLT_ERASE_WHITE);
  // Reached with a bitmap source alone: any other source type has already returned through the
  // erase, whatever the type of the target.
  if (target->iType != STYPE_DEVICE) return InvalidArguments();
  // Source and target rectangle have the same size, so a plain copy does not scale: a target from
  // 10 to 110 gives a source from 10 to 110, both 100 wide.
  RECTL sourceRect = *targetRect;
  return blt_BitBlt(target, source, nullptr, clip, translate, targetRect, &sourceRect, sourcePoint, nullptr, nullptr,
                    nullptr, BLT_ROP4_SRCCOPY);
}

BOOL pdev_StretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translate,
                     COLORADJUSTMENT*, POINTL*, RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG)
{
  if (target == nullptr || sourceRect == nullptr) return InvalidArguments();
  // A source rectangle of (20, 30, 120, 80) gives the point (20, 30); the pointer was checked
  // above because it is read here.
  POINTL sourcePoint{sourceRect->left, sourceRect->top};
  return blt_BitBlt(target, source, mask, clip, translate, targetRect, sourceRect, &sourcePoint, maskPoint, nullptr,
                    nullptr, BLT_ROP4_SRCCOPY);
}

BOOL pdev_BitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translate,
                 RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin,
                 ROP4 rop4)
{
  // The source is not required, because a raster operation such as a pattern fill uses none.
  if (target == nullptr || targetRect == nullptr) return InvalidArguments();
  RECTL sourceRect = *targetRect;
  return blt_BitBlt(target, source, mask, clip, translate, targetRect, &sourceRect, sourcePoint, maskPoint, brush,
                    brushOrigin, rop4);
}

BOOL pdev_StretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translate,
                        COLORADJUSTMENT*, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                        POINTL* maskPoint, ULONG, BRUSHOBJ* brush, ROP4 rop4)
{
  if (target == nullptr || sourceRect == nullptr) return InvalidArguments();
  POINTL sourcePoint{sourceRect->left, sourceRect->top};
  return blt_BitBlt(target, source, mask, clip, translate, targetRect, sourceRect, &sourcePoint, maskPoint, brush,
                    halftoneOrigin, rop4);
}

BOOL pdev_StrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* brush,
                     POINTL* brushOrigin, LINEATTRS* lineAttributes, MIX mix)
{
  if (!StrokeArgumentsPresent(surface, path, transform, lineAttributes)) return InvalidArguments();
  // A stroke has no interior, so the fill brush is null and the fill options are 0.
  return path_DrawPath(surface, path, clip, transform, brush, lineAttributes, nullptr, brushOrigin, mix, 0,
                       PATH_STROKE);
}

BOOL pdev_FillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
                   FLONG options)
{
  if (surface == nullptr || path == nullptr) return InvalidArguments();
  // The three nulls are the transform, the stroke brush and the line attributes, which a fill has
  // no use for.
  return path_DrawPath(surface, path, clip, nullptr, nullptr, nullptr, brush, brushOrigin, mix, options, PATH_FILL);
}

BOOL pdev_StrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                            BRUSHOBJ* strokeBrush, LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush,
                            POINTL* brushOrigin, MIX mix, FLONG options)
{
  // The outline has the stricter needs, so the stroke test covers the fill as well.
  if (!StrokeArgumentsPresent(surface, path, transform, lineAttributes)) return InvalidArguments();
  return path_DrawPath(surface, path, clip, transform, strokeBrush, lineAttributes, fillBrush, brushOrigin, mix,
                       options, PATH_STROKE_AND_FILL);
}
