// The checking bodies of the bit-block and path exports: each checks the engine's arguments and forwards to
// the common blit body (blt_BitBlt) or the path body (path_DrawPath) with the arguments its export gives.
// A missing argument sets ERROR_INVALID_PARAMETER and answers FALSE without calling the body.
#pragma once

#include "win/ddi.h"
#include "win/ddi_services.h"
#include "win/types.h"

// The ROP4 of a plain copy (source in both halves).
constexpr ROP4 BLT_ROP4_SRCCOPY = 0xCCCC;
// Erasing a rectangle to white: the all-ones colour value.
constexpr ULONG BLT_ERASE_WHITE = 0xFFFFFFFF;

// Target, source and target rectangle present. A source that is not an engine bitmap (the device surface or
// a device bitmap) only has the target rectangle erased to white, with EngEraseSurface's answer. Otherwise
// the target must be the device surface; the blit gets a copy of the target rectangle as source rectangle,
// no mask point, brush or brush origin, and the copy ROP4.
BOOL pdev_CopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translate, RECTL* targetRect,
                   POINTL* sourcePoint);
// Target and source rectangle present; the blit gets the source rectangle, its top-left corner as source
// point, the mask point, no brush or brush origin, and the copy ROP4 (adjustment, halftone origin and mode
// are not used).
BOOL pdev_StretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translate,
                     COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                     POINTL* maskPoint, ULONG mode);
// Target and target rectangle present; the blit gets a copy of the target rectangle as source rectangle and
// the caller's source point, mask point, brush, brush origin and ROP4.
BOOL pdev_BitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translate,
                 RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin,
                 ROP4 rop4);
// Target and source rectangle present; the blit gets the source rectangle, its top-left corner, the mask
// point, the brush, the halftone origin as brush origin and the caller's ROP4.
BOOL pdev_StretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translate,
                        COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                        POINTL* maskPoint, ULONG mode, BRUSHOBJ* brush, ROP4 rop4);

// Surface, path and line attributes present, and the transform when the lines are geometric; path mode 1.
BOOL pdev_StrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* brush,
                     POINTL* brushOrigin, LINEATTRS* lineAttributes, MIX mix);
// Surface and path present; path mode 2.
BOOL pdev_FillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
                   FLONG options);
// As the stroke; path mode 3.
BOOL pdev_StrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                            BRUSHOBJ* strokeBrush, LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush,
                            POINTL* brushOrigin, MIX mix, FLONG options);
