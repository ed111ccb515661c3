// Bit-block transfer: the common body of the four blit exports (declared with the other bodies) and its
// image path.
#pragma once

#include "render/draw/img_output.h"
#include "render/pipeline/rset_access.h"
#include "win/ddi.h"
#include "win/types.h"

struct RenderPdev;

// The ROP4 values the body knows by name.
constexpr DWORD kRop4Black = 0x0000;
constexpr DWORD kRop4White = 0xFFFF;
constexpr DWORD kRop4Nothing = 0xAAAA;
constexpr DWORD kRop4SourceCopy = 0xCCCC;
constexpr DWORD kRop4SourceOrNothing = 0xCCAA;

// What the body does with a ROP4 (low 16 bits).
enum class BltAction { SolidFill, BrushFill, Nothing, Image };
// The dispatch of the body; `hasSource` turns 0xCCAA without a source into 0xCCCC.
BltAction blt_ActionForRop4(DWORD rop4, bool hasSource);

// The image part of a blit. `extent` is the source extent (shrunk to the bitmap); `target` as passed,
// `normalised` ordered. 1 when the image was written or queued (or there was nothing to draw), else 0.
int blt_ImageBlt(RenderPdev* pdev, CLIPOBJ* clip, SURFOBJ* source, SURFOBJ* mask, SIZEL extent, POINTL sourceOrigin,
                 POINTL maskOrigin, const RECTL* target, const RECTL* normalised, XLATEOBJ* translate,
                 BRUSHOBJ* brush, POINTL* brushOrigin, int rasterOpKind, DWORD rasterOpCode);

// Decides whether the image is reduced, from the PDEV's settings (1302 on, 350 the target resolution, the job's
// resolution). 1 with the reducer and the reduced size in `state`, else 0 (nothing allocated).
int img_PrepareReduction(RenderPdev* pdev, ImageReduction* state, SURFOBJ* source,
                         const SIZEL* extent, const RECTL* target, int rasterOpKind, DWORD rasterOpCode);
// The same with the setting values given.
int img_DecideReduction(ImageReduction* state, SURFOBJ* source, const SIZEL* extent, const RECTL* target,
                        int rasterOpKind, DWORD rasterOpCode, LONG reductionOn, LONG targetResolution,
                        LONG xResolution, LONG yResolution);

// 1 when the source extent equals the target's, the clip is a rectangle and its bounds cut into the target.
int blt_ClipCutsTarget(const SIZEL* extent, const CLIPOBJ* clip, const RECTL* normalised);
// The intersection of the clip bounds and the rectangle (left > right or top > bottom when they miss).
void blt_IntersectClipRect(const CLIPOBJ* clip, RECTL* out, const RECTL* rect);
