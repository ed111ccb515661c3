// Text output: the body of DrvTextOut. Text in a device face, or in a TrueType face a device face substitutes,
// goes as runs of character codes (DA, Db, DC/DD); other glyphs go as glyph records, stored in the printer's
// glyph memory and drawn by reference (DL/DH then DM/DI) or drawn once (DE).
#include <algorithm>
#include <vector>

#include "render/draw/cmd_context.h"
#include "render/draw/cmp_codes.h"
#include "render/draw/glyph_records.h"
#include "render/draw/brush.h"
#include "render/draw/clr_page.h"
#include "render/draw/clr_process.h"
#include "render/draw/path_clip.h"
#include "render/draw/txt_device.h"
#include "render/draw/img_queue.h"
#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/job_plan.h"
#include "render/pipeline/render_pdev.h"
#include "settings/model_db.h"
#include "settings/setting_dictionary.h"
#include "win/ddi_services.h"
#include "win/error.h"

namespace {

// Settings and model values the text path reads.
constexpr WORD kSettingOutlineMinPoints = 346;
constexpr WORD kSettingFaxNoPages = 381;
constexpr WORD kSettingNoOutlines = 1335;
constexpr WORD kSettingOutlineHint = 1307;
constexpr WORD kModelHintPixelLow = 0x8008;
constexpr WORD kModelHintPixelHigh = 0x8009;
constexpr WORD kModelHintMinPoints = 0x800A;
constexpr LONG kDefaultHintPixelLow = 7;
constexpr LONG kDefaultHintPixelHigh = 16;
constexpr LONG kDefaultHintMinPoints = 50;
constexpr WORD kHeaderItemModelFlags = 26;
constexpr DWORD kModelFlagOutlinesAlways = 0x2000;
constexpr int kDetectRgb = 4;  // page colour detection of 24-bit pixels
constexpr int kDetectRgbBits = 24;
constexpr WORD kOldSystemMajor = 5;  // systems before 5.1
constexpr WORD kOldSystemMinor = 1;

constexpr BYTE kTargetFill = BRUSH_TARGET_FILL;
constexpr SHORT kFillRuleText = 1;
constexpr SHORT kPaintModeText = 2;
constexpr SHORT kRasterOpMix = 1;

LONG ModelValue(RenderPdev* pdev, WORD id, LONG fallback)
{
  if (pdev->model == nullptr) return fallback;
  MdbValueCopy* copy = nullptr;
  WORD type = 0;
  if (mdb_ReadDefaultValue(pdev->model, pdev->linked, id, &copy, &type) != 0 || copy == nullptr) return fallback;
  LONG value = fallback;
  if (copy->value.Present() && type != 6) value = ddm_TypedValueAsInt(type, copy->value.Data());
  ModelRecord* record = copy;
  (void)mdb_FreeRecord(&record, MDB_TYPE_OWN);
  return value;
}

GlyphDecisionInputs ReadInputs(RenderPdev* pdev)
{
  GlyphDecisionInputs in{};
  in.pluginMode = job_ReadPlan(pdev).pluginMode;
  in.noOutlines = job_Setting(pdev, kSettingNoOutlines) != 0;
  in.outlinesAlways =
      pdev->model != nullptr && (mdb_GetHeaderItem(pdev->model, kHeaderItemModelFlags, 4, 0) & kModelFlagOutlinesAlways);
  in.hintSetting = job_Setting(pdev, kSettingOutlineHint) != 0;
  in.outlineMinPoints = job_Setting(pdev, kSettingOutlineMinPoints) & 0xFF;
  in.xResolution = job_ResolutionX(pdev);
  in.yResolution = job_ResolutionY(pdev);
  in.hintMinPoints = ModelValue(pdev, kModelHintMinPoints, kDefaultHintMinPoints);
  in.hintPixelLow = ModelValue(pdev, kModelHintPixelLow, kDefaultHintPixelLow);
  in.hintPixelHigh = ModelValue(pdev, kModelHintPixelHigh, kDefaultHintPixelHigh);
  pdl_GetCachedTransform(pdev->commands, in.pageTransform);
  // Simulated bold glyphs carry extras for systems before 5.1; an unknown system (0.0) is not one of them.
  const WORD major = pdev->snapshot.osMajor;
  in.oldSystem = major != 0 && (major < kOldSystemMajor ||
                                (major == kOldSystemMajor && pdev->snapshot.osMinor < kOldSystemMinor));
  return in;
}

// A rectangle filled with a brush: its selection for the fill target with the mix's raster operations, the
// even-odd rule, then CG.
int FillRect(RenderPdev* pdev, BRUSHOBJ* brush, POINTL* origin, MIX mix, const RECTL& r, bool paintMode)
{
  ROP4 rop4 = brush_MixToRop4(mix);
  if (brush_SelectBrush(pdev, BRUSH_TARGET_FILL, origin, brush, &rop4) == 0) return -1;
  CommandContext* ctx = pdev->commands;
  if (pdl_SetFillRule(ctx, kFillRuleText) != 0) return -1;
  if (paintMode && pdl_SetPaintMode(ctx, kPaintModeText) != 0) return -1;
  return pdl_DrawRect(ctx, std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                      std::max(r.top, r.bottom));
}

// AK 2, AL 1 with the mix, the text colour as a processed fill colour (or the stamp's see-through pattern).
int SetTextColour(RenderPdev* pdev, BRUSHOBJ* brush, MIX mix)
{
  CommandContext* ctx = pdev->commands;
  if (pdl_SetPaintMode(ctx, kPaintModeText) != 0) return -1;
  if (pdl_SetRasterOp(ctx, kRasterOpMix, mix & 0xFF) != 0) return -1;
  const ULONG colour = brush->iSolidColor == 0xFFFFFFFF ? 0 : brush->iSolidColor;
  const BYTE pixel[3] = {static_cast<BYTE>(colour), static_cast<BYTE>(colour >> 8), static_cast<BYTE>(colour >> 16)};
  BYTE out[3] = {};
  // The text colour counts for the page's colour as a brush's does, and its test then answers the processing.
  if (clr_DetectPdevColour(pdev, pixel, 1, 1, nullptr, 0, kDetectRgb, kDetectRgbBits) != 0) return -1;
  const RsetPdevSettings settings = pdev_Settings(pdev);
  const int result = clr_ProcessSolidColour(pdev->colour, pdev->jobBlock.detectState, pdev, &settings, pixel, out,
                                            1, 1, 0, CLR_CLASS_TEXT, 1);
  if (result == -1) return -1;
  const BYTE rgb[3] = {out[2], out[1], out[0]};
  if (job_IsOverlayDrawing(pdev) && job_IsStampPatterned(pdev)) {
    return pdl_SetSeeThroughPattern(ctx, kTargetFill, result == CLR_RESULT_GREY ? out : rgb);
  }
  if (result == CLR_RESULT_GREY) return pdl_SetColour(ctx, kTargetFill, kColourGrey, out);
  return pdl_SetColour(ctx, kTargetFill, kColourRgb, rgb);
}

}  // namespace

BOOL txt_TextOut(SURFOBJ* surface, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                 BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin, MIX mix)
{
  if (surface == nullptr || str == nullptr || font == nullptr || foreground == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* pdev = reinterpret_cast<RenderPdev*>(surface->dhpdev);
  if (pdev_IsValid(pdev) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((pdev->flags & PDEV_FAILED) != 0) return FALSE;
  if (pdev->faxModel != 0 && job_Setting(pdev, kSettingFaxNoPages) == 1) return TRUE;
  if (job_EnsurePageForDrawing(pdev) != 0 || pdev->commands == nullptr) return FALSE;
  // Queued images go out first so that the text lands above them; a failed flush lost images, so the text
  // call fails too.
  if (img_FlushImageQueue(pdev, 1) != 0) return FALSE;
  const bool overlay = job_IsOverlayDrawing(pdev) != 0;
  if (job_KeepsClipForOverlay(pdev) == 0 && path_ApplyClip(pdev, overlay ? nullptr : clip, nullptr) == 0) {
    return FALSE;
  }
  if (opaque != nullptr && FillRect(pdev, opaqueBrush, brushOrigin, mix, *opaque, true) != 0) return FALSE;

  TextGlyphJob job{};
  job.ctx = pdev->commands;
  job.font = font;
  job.mix = mix;
  job.textColour = foreground->iSolidColor;
  job.in = ReadInputs(pdev);
  job.binding = pdev->glyphCompression;
  DeviceTextPlan devicePlan{};
  if (txt_PlanDeviceText(pdev, font, &devicePlan) == 0) return FALSE;
  job.device = &devicePlan;
  if (SetTextColour(pdev, foreground, mix) != 0 || txt_DrawStringGlyphs(job, str) != 0) return FALSE;

  if (extra != nullptr) {
    for (const RECTL* r = extra; r->left != 0 || r->top != 0 || r->right != 0 || r->bottom != 0; ++r) {
      if (FillRect(pdev, foreground, brushOrigin, mix, *r, false) != 0) return FALSE;
    }
  }
  return TRUE;
}

ULONG txt_GetGlyphMode(DHPDEV, FONTOBJ*) { return FO_GLYPHBITS; }
