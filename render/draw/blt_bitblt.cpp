// Bit-block transfer: fills, nothing, or an image, by the ROP4 of the call.
#include "render/draw/blt_bitblt.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "render/draw/clr_census.h"
#include "render/draw/cmd_context.h"
#include "render/draw/cmp_compress.h"
#include "render/draw/brush.h"
#include "render/draw/clr_page.h"
#include "render/draw/clr_process.h"
#include "render/draw/path_clip.h"
#include "render/draw/img_reduce.h"
#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/job_plan.h"
#include "render/pipeline/render_pdev.h"
#include "win/windows.h"

namespace {

// Turns a blit call into printer commands: the low 16 bits of the ROP4 choose between a filled
// rectangle, no drawing and an image. blt_BitBlt checks the device and the page, leaves operations
// with differing ROP4 halves to the engine in plugin mode, and dispatches the rest. Fills send
// clip, colour or brush, and then one rectangle. Images pass through clr_PrepareImage to
// blt_ImageBlt, which trims the extent, sets raster operation, brush and clip, tries a reduction
// and calls the writer. These steps share the PDEV's command context, so drawing state has to be
// sent before the drawing that uses it.
constexpr WORD kSettingTargetResolution = 350;
constexpr WORD kSettingReduction = 1302;
constexpr SHORT kReducerMode = 1;
constexpr BYTE kColourTargetFill = 2;
constexpr SHORT kFillRuleAlternate = 1;
constexpr SHORT kPaintFill = 2;
constexpr ULONG kNoSolidColour = 0xFFFFFFFF;

// ROP4 values that combine only pattern and destination: a brush fill.
constexpr DWORD kBrushRop4[] = {0x0505, 0x0A0A, 0x0F0F, 0x5050, 0x5555, 0x5A5A, 0x5F5F, 0xA0A0,
                                0xA5A5, 0xAAA0, 0xAAF0, 0xAFAF, 0xF0F0, 0xF5F5, 0xFAFA};
// std::binary_search in blt_ActionForRop4 needs ascending order; a value added out of place stops
// the build.
static_assert(std::is_sorted(std::begin(kBrushRop4), std::end(kBrushRop4)));

// Crossed edges count as empty too: when clip and rectangle miss each other, blt_IntersectClipRect
// can leave left 50 and right 40.
bool IsEmpty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// Sets the processed colour for the fill target: a grey result as one byte, else R, G, B from the B, G, R pixel.
int SetProcessedColour(RenderPdev* pdev, const BYTE pixel[3], int trustColour)
{
  BYTE out[3] = {};
  const RsetPdevSettings settings = pdev_Settings(pdev);
  const int result = clr_ProcessSolidColour(pdev->colour, pdev->jobBlock.detectState, pdev, &settings, pixel, out, 1,
                                            1, 0, CLR_CLASS_GRAPHICS, trustColour);
  if (result == -1) return -1;
  // Only -1 and grey are told apart here; any other result is sent as a colour. Grey uses just the
  // first byte of out.
  if (result == CLR_RESULT_GREY) return pdl_SetColour(pdev->commands, kColourTargetFill, kColourGrey, out);
  const BYTE rgb[3] = {out[2], out[1], out[0]};
  return pdl_SetColour(pdev->commands, kColourTargetFill, kColourRgb, rgb);
}

// A solid (black or white) or brush fill of the normalised rectangle.
BOOL Fill(RenderPdev* pdev, BltAction action, const SIZEL& extent, CLIPOBJ* clip, const RECTL& normalised,
          BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4)
{
  // Images still queued were drawn earlier, so they have to go out before the fill that may cover
  // them.
  if (img_FlushImageQueue(pdev, 1) != 0) return FALSE;
  // A rectangle clip that cuts a plain fill is applied to the rectangle instead of the printer.
  const int cut = blt_ClipCutsTarget(&extent, clip, &normalised);
  if (path_ApplyClip(pdev, cut != 0 ? nullptr : clip, &normalised) == 0) return FALSE;
  CommandContext* ctx = pdev->commands;
  if (action == BltAction::SolidFill) {
    // SolidFill stands for just two codes, so what is not 0x0000 is 0xFFFF, white. With three
    // equal bytes the B, G, R order makes no difference.
    const BYTE value = (rop4 & 0xFFFF) == kRop4Black ? 0x00 : 0xFF;
    const BYTE pixel[3] = {value, value, value};
    // Black and white go straight to processing, without the clr_DetectPdevColour call that mask
    // and brush colours get first.
    if (SetProcessedColour(pdev, pixel, 0) != 0) return FALSE;
    // The colour already holds the result of the operation, so it is simply copied to the page.
    // The brush branch sets no raster operation of its own because brush_SelectBrush derives one
    // from the ROP4.
    if (pdl_SetFillRule(ctx, kFillRuleAlternate) != 0 || pdl_SetRasterOp(ctx, kRasterOpMix, kMixCopyPen) != 0) {
      return FALSE;
    }
  } else {
    POINTL origin = brushOrigin != nullptr ? *brushOrigin : POINTL{0, 0};
    ROP4 mixRop = rop4;
    // For 0xAAF0 the low byte F0 becomes mix 13, copy pen, and the high byte AA makes the
    // background of a hatch or one-bit pattern see-through.
    if (brush_SelectBrush(pdev, BRUSH_TARGET_FILL, &origin, brush, &mixRop) == 0) return FALSE;
    if (pdl_SetFillRule(ctx, kFillRuleAlternate) != 0) return FALSE;
  }
  RECTL rect = normalised;
  // The clip was withheld from path_ApplyClip above, so it must be applied here or the fill would
  // spill over it. A rectangle from 0 to 100 under a clip from 20 to 60 is drawn from 20 to 60.
  if (cut != 0) blt_IntersectClipRect(clip, &rect, &normalised);
  if (IsEmpty(rect)) return TRUE;  // the clip leaves nothing of the rectangle
  return pdl_SetPaintMode(ctx, kPaintFill) == 0 && pdl_DrawRect(ctx, rect.left, rect.top, rect.right, rect.bottom) == 0
             ? TRUE
             : FALSE;
}

// Clamps v to [0, limit].
LONG ClampTo(LONG v, LONG limit)
{
  // std::clamp is undefined when its upper bound lies below the lower one, so the limit is raised
  // to 0 first. A mask of width 0 passes a limit of -1 and gets 0.
  return std::clamp<LONG>(v, 0, std::max<LONG>(limit, 0));
}

// The mono-mask fill colour: the brush's solid colour, seen by the page colour detection first.
int SetMaskColour(RenderPdev* pdev, BRUSHOBJ* brush)
{
  const ULONG c = brush->iSolidColor;
  // The low byte is blue: 0x00FF8000 gives the bytes 00, 80, FF, which is red FF, green 80, blue
  // 00.
  const BYTE pixel[3] = {static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16)};
  // Detection has to see the brush's own colour, because the processing that follows may turn it
  // into grey.
  if (clr_DetectPdevColour(pdev, pixel, 1, 1, nullptr, 0, kColourKindRgb, 24) != 0) return -1;
  return SetProcessedColour(pdev, pixel, 1);
}

}  // namespace

BltAction blt_ActionForRop4(DWORD rop4, bool hasSource)
{
  DWORD code = rop4 & 0xFFFF;
  if (code == kRop4SourceOrNothing && !hasSource) code = kRop4SourceCopy;
  if (code == kRop4Black || code == kRop4White) return BltAction::SolidFill;
  if (code == kRop4Nothing) return BltAction::Nothing;
  // Both halves must match an entry: 0xF0F0 and 0xAAF0 are brush fills, while 0xCCF0 falls through
  // to the image path. Image is the default for unlisted codes, whether or not there is a source.
  if (std::binary_search(std::begin(kBrushRop4), std::end(kBrushRop4), code)) return BltAction::BrushFill;
  return BltAction::Image;
}

int blt_ClipCutsTarget(const SIZEL* extent, const CLIPOBJ* clip, const RECTL* normalised)
{
  if (extent == nullptr || clip == nullptr || normalised == nullptr) return 0;
  // Widened before subtracting, since the distance between two LONG coordinates can exceed 31
  // bits.
  const std::int64_t width = std::int64_t{normalised->right} - normalised->left;
  const std::int64_t height = std::int64_t{normalised->bottom} - normalised->top;
  // An extent taken from a reversed rectangle is negative and never equals the ordered width, -100
  // against 100 for example. The answer is then 0 and Fill leaves the clipping to path_ApplyClip.
  if (extent->cx != width || extent->cy != height || clip->iDComplexity != DC_RECT) return 0;
  const RECTL& b = clip->rclBounds;
  // Edges that merely coincide do not cut; at least one bound must lie strictly inside the
  // rectangle.
  return b.left > normalised->left || b.top > normalised->top || b.right < normalised->right ||
                 b.bottom < normalised->bottom
             ? 1
             : 0;
}

void blt_IntersectClipRect(const CLIPOBJ* clip, RECTL* out, const RECTL* rect)
{
  if (out == nullptr || rect == nullptr) return;
  *out = *rect;
  if (clip == nullptr) return;
  out->left = std::max(rect->left, clip->rclBounds.left);
  out->top = std::max(rect->top, clip->rclBounds.top);
  out->right = std::min(rect->right, clip->rclBounds.right);
  out->bottom = std::min(rect->bottom, clip->rclBounds.bottom);
}

int img_DecideReduction(ImageReduction* state, SURFOBJ* source, const SIZEL* extent, const RECTL* target,
                        int rasterOpKind, DWORD rasterOpCode, LONG reductionOn, LONG targetResolution,
                        LONG xResolution, LONG yResolution)
{
  if (state == nullptr || source == nullptr || extent == nullptr || target == nullptr) return 0;
  if (rasterOpKind != kRasterOpRop3 || rasterOpCode != kRop3SourceCopy) return 0;
  if (source->iBitmapFormat < BMF_16BPP || source->iBitmapFormat > BMF_32BPP) return 0;
  if (reductionOn == 0 || targetResolution == 0) return 0;
  // Saturates instead of wrapping: 70000 becomes 65535 and -1 becomes 0.
  auto asWord = [](LONG v) { return static_cast<WORD>(std::clamp<LONG>(v, 0, 0xFFFF)); };
  // The reducer belongs to this function until it is stored in state, so each refusal from here on
  // has to free it.
  ImageReducer* reducer = img_CreateReducer();
  if (reducer == nullptr) return 0;
  if (img_InitReducer(reducer, kReducerMode, asWord(xResolution), asWord(yResolution), asWord(targetResolution)) ==
      0) {
    img_FreeReducer(reducer);
    return 0;
  }
  // The extent on the page, whatever the direction it is drawn in.
  const std::uint64_t extentWidth = std::llabs(std::int64_t{target->right} - target->left);
  const std::uint64_t extentHeight = std::llabs(std::int64_t{target->bottom} - target->top);
  DWORD width = 0;
  DWORD height = 0;
  const auto cap = [](std::uint64_t v) { return static_cast<DWORD>(std::min<std::uint64_t>(v, 0xFFFFFFFFu)); };
  // The casts need a positive extent, which blt_ImageBlt ensures before it asks. A size that is
  // smaller in neither direction is refused: for a 100 x 100 source, 100 x 100 is dropped but 50 x
  // 100 goes ahead.
  if (img_ComputeReducedSize(reducer, static_cast<DWORD>(extent->cx), static_cast<DWORD>(extent->cy),
                             cap(extentWidth), cap(extentHeight), &width, &height) == 0 ||
      (width >= static_cast<DWORD>(extent->cx) && height >= static_cast<DWORD>(extent->cy))) {
    img_FreeReducer(reducer);
    return 0;
  }
  // Ownership of the reducer passes to the caller. The active field is not touched here;
  // blt_ImageBlt sets it once img_BeginReduction has succeeded.
  state->reducer = reducer;
  state->width = width;
  state->height = height;
  return 1;
}

int img_PrepareReduction(RenderPdev* pdev, ImageReduction* state, SURFOBJ* source,
                         const SIZEL* extent, const RECTL* target, int rasterOpKind, DWORD rasterOpCode)
{
  if (pdev == nullptr) return 0;
  // The settings are read only for images the reduction can apply to.
  if (rasterOpKind != kRasterOpRop3 || rasterOpCode != kRop3SourceCopy || source == nullptr ||
      source->iBitmapFormat < BMF_16BPP || source->iBitmapFormat > BMF_32BPP) {
    return 0;
  }
  // The target resolution keeps only its low 16 bits, and a value of 0 after that turns the
  // reduction off.
  return img_DecideReduction(state, source, extent, target, rasterOpKind, rasterOpCode,
                             job_Setting(pdev, kSettingReduction),
                             static_cast<WORD>(job_Setting(pdev, kSettingTargetResolution)),
                             job_ResolutionX(pdev), job_ResolutionY(pdev));
}

int blt_ImageBlt(RenderPdev* pdev, CLIPOBJ* clip, SURFOBJ* source, SURFOBJ* mask, SIZEL extent, POINTL sourceOrigin,
                 POINTL maskOrigin, const RECTL* target, const RECTL* normalised, XLATEOBJ* translate,
                 BRUSHOBJ* brush, POINTL* brushOrigin, int rasterOpKind, DWORD rasterOpCode)
{
  if (pdev == nullptr || pdev->commands == nullptr || target == nullptr || normalised == nullptr) return 0;
  if (source != nullptr) {
    // Without a colour translation only 24-bit pixels are accepted.
    if (translate == nullptr && source->iBitmapFormat != BMF_24BPP) return 0;
    // Columns left of the bitmap are taken off the extent: origin -10 with extent 100 becomes
    // origin 0 with extent 90. Rows are treated the same way below.
    if (sourceOrigin.x < 0) {
      extent.cx += sourceOrigin.x;
      sourceOrigin.x = 0;
    }
    if (sourceOrigin.y < 0) {
      extent.cy += sourceOrigin.y;
      sourceOrigin.y = 0;
    }
    // Trims to what the bitmap holds: width 100, origin 80 and extent 50 leave 20. An origin past
    // the edge gives zero or less, which the emptiness test below catches.
    extent.cx = static_cast<LONG>(std::min<std::int64_t>(extent.cx, std::int64_t{source->sizlBitmap.cx} - sourceOrigin.x));
    extent.cy = static_cast<LONG>(std::min<std::int64_t>(extent.cy, std::int64_t{source->sizlBitmap.cy} - sourceOrigin.y));
  }
  // Nothing of the source, or no area on the page: nothing to draw (and no division by a zero extent).
  if (extent.cx <= 0 || extent.cy <= 0 || target->left == target->right || target->top == target->bottom) return 1;
  if (mask != nullptr) {
    maskOrigin.x = ClampTo(maskOrigin.x, mask->sizlBitmap.cx - 1);
    maskOrigin.y = ClampTo(maskOrigin.y, mask->sizlBitmap.cy - 1);
  }

  // Asked only after trimming, so the test sees the pixels that will really be read. The answer
  // steers the raster operation, the brush handling and the choice of writer, and these three must
  // agree.
  const int mono = img_IsMonoMask(source, &extent, &sourceOrigin, translate, brush, brushOrigin, rasterOpKind,
                                  rasterOpCode);
  CommandContext* ctx = pdev->commands;
  // A mono mask is painted as a plain copy of the brush colour; its own operation code travels to
  // img_WriteMonoMask instead.
  if (pdl_SetRasterOp(ctx, mono != 0 ? kRasterOpMix : static_cast<SHORT>(rasterOpKind),
                      mono != 0 ? kMixCopyPen : rasterOpCode) != 0) {
    return 0;
  }
  if (brush != nullptr) {
    if (mono == 0) {
      // The null ROP4 keeps brush_SelectBrush from replacing the raster operation set just above.
      // It also means that hatches and one-bit patterns get an opaque background.
      if (brush_SelectBrush(pdev, BRUSH_TARGET_FILL, brushOrigin, brush, nullptr) == 0) return 0;
    } else if (SetMaskColour(pdev, brush) != 0) {
      return 0;
    }
  }
  // Images for the enhancement library carry their own clip into the queue.
  if (clr_GetImageMode(pdev->colour) != CLR_IMAGE_QUEUED && path_ApplyClip(pdev, clip, normalised) == 0) return 0;

  // Starts out as the unreduced image, so the width and height are valid for the transform even if
  // no reduction takes place.
  ImageReduction reduction{0, nullptr, static_cast<DWORD>(extent.cx), static_cast<DWORD>(extent.cy)};
  if (img_PrepareReduction(pdev, &reduction, source, &extent, target, rasterOpKind, rasterOpCode) == 1) {
    if (img_BeginReduction(reduction.reducer, static_cast<DWORD>(extent.cx), static_cast<DWORD>(extent.cy),
                           reduction.width, reduction.height) == 1) {
      reduction.active = 1;
    } else {
      // A reduction that cannot start falls back to the full size. The reducer stays in the record
      // and is still freed after the write.
      reduction.width = static_cast<DWORD>(extent.cx);
      reduction.height = static_cast<DWORD>(extent.cy);
    }
  }
  // The sign is kept, so a target drawn right to left has a negative width. Zero was ruled out
  // above, which makes the divisions below valid.
  const double targetWidth = static_cast<double>(std::int64_t{target->right} - target->left);
  const double targetHeight = static_cast<double>(std::int64_t{target->bottom} - target->top);
  // Source pixels per target unit: 200 pixels over a target from 0 to 400 give 0.5, and over one
  // from 400 to 0 they give -0.5.
  const FLOAT transform[6] = {static_cast<FLOAT>(reduction.width / targetWidth), 0, 0,
                              static_cast<FLOAT>(reduction.height / targetHeight), 0, 0};

  // A masked ROP4 is never turned: the mask and the image must stay aligned.
  const LONG rotation = pdev->job.imageRotation;
  if (rasterOpKind == kRasterOpRop4) pdev->job.imageRotation = 0;
  const int written =
      mono != 0 ? img_WriteMonoMask(pdev, source, &extent, &sourceOrigin, target, translate, transform,
                                    static_cast<BYTE>(rasterOpCode), &reduction)
                : img_WriteImage(pdev, source, mask, &extent, &sourceOrigin, &maskOrigin, target, translate,
                                 transform, clip, &reduction);
  // Put back whether or not the write succeeded, otherwise later images of the job would lose
  // their rotation.
  pdev->job.imageRotation = rotation;
  // Freed only now because both writers are handed the reduction record.
  if (reduction.reducer != nullptr) img_FreeReducer(reduction.reducer);
  return written;
}

BOOL blt_BitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translate,
                RECTL* targetRect, RECTL* sourceRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                POINTL* brushOrigin, ROP4 rop4)
{
  if (target == nullptr || targetRect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECTL normalised = path_NormaliseRect(*targetRect);
  // Taken from the rectangle as passed, not the ordered one, so reversed edges give a negative
  // extent.
  const RECTL& extentRect = sourceRect != nullptr ? *sourceRect : *targetRect;
  const std::int64_t extentWidth = std::int64_t{extentRect.right} - extentRect.left;
  const std::int64_t extentHeight = std::int64_t{extentRect.bottom} - extentRect.top;
  auto* pdev = reinterpret_cast<RenderPdev*>(target->dhpdev);
  if (pdev_IsValid(pdev) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((pdev->flags & PDEV_FAILED) != 0) return FALSE;
  if (job_EnsurePageForDrawing(pdev) == -1) return FALSE;
  if (pdev->commands == nullptr) return FALSE;

  const DWORD foreground = rop4 & 0xFF;
  const DWORD background = (rop4 >> 8) & 0xFF;
  // Differing halves mean separate foreground and background operations. Queued images are flushed
  // first so that they stay beneath what the engine draws.
  if (foreground != background && job_ReadPlan(pdev).pluginMode) {
    if (img_FlushImageQueue(pdev, 1) != 0) return FALSE;
    return EngBitBlt(target, source, mask, clip, translate, targetRect, sourcePoint, maskPoint, brush, brushOrigin,
                     rop4);
  }
  // Extents beyond 32 bits are no image the printer could take.
  if (extentWidth > 0x7FFFFFFF || extentHeight > 0x7FFFFFFF || extentWidth < -0x7FFFFFFF ||
      extentHeight < -0x7FFFFFFF) {
    return FALSE;
  }
  const SIZEL extent{static_cast<LONG>(extentWidth), static_cast<LONG>(extentHeight)};
  const BltAction action = blt_ActionForRop4(rop4, source != nullptr);
  switch (action) {
    case BltAction::SolidFill:
    case BltAction::BrushFill:
      return Fill(pdev, action, extent, clip, normalised, brush, brushOrigin, rop4);
    case BltAction::Nothing:
      // A blit that draws nothing still flushes the queue, and it fails if the flush does.
      return img_FlushImageQueue(pdev, 1) == 0 ? TRUE : FALSE;
    case BltAction::Image:
      break;
  }

  // Equal halves: the mask has no part in the operation.
  if (foreground == background) {
    mask = nullptr;
    maskPoint = nullptr;
  }
  const bool masked = mask != nullptr && maskPoint != nullptr;
  const int kind = masked ? kRasterOpRop4 : kRasterOpRop3;
  // Unmasked, the low byte alone is the ROP3, so 0xCCCC becomes 0xCC. With both a mask and its
  // origin the full pair is kept, as in 0xAACC.
  const DWORD code = masked ? (rop4 & 0xFFFF) : foreground;
  if (!masked) mask = nullptr;
  const int bits = source != nullptr ? img_FormatBits(source->iBitmapFormat) : 0;
  const RsetPdevSettings settings = pdev_Settings(pdev);
  // Negative extents become 0 before the unsigned casts, where -1 would turn into a huge size.
  // blt_ImageBlt later reports such a blit as done without drawing.
  if (clr_PrepareImage(pdev->colour, pdev->imageQueue, &settings, pdev,
                       source != nullptr ? source->pvBits : nullptr, static_cast<DWORD>(std::max<LONG>(extent.cx, 0)),
                       static_cast<DWORD>(std::max<LONG>(extent.cy, 0)), bits, kind, code, 3) != 0) {
    return FALSE;
  }
  const POINTL sourceOrigin = sourcePoint != nullptr ? *sourcePoint : POINTL{0, 0};
  const POINTL maskOrigin = maskPoint != nullptr ? *maskPoint : POINTL{0, 0};
  // The target goes along twice: as passed it carries the drawing direction, while the ordered
  // copy serves the clip.
  return blt_ImageBlt(pdev, clip, source, mask, extent, sourceOrigin, maskOrigin, targetRect, &normalised, translate,
                      brush, brushOrigin, kind, code) != 0
             ? TRUE
             : FALSE;
}
