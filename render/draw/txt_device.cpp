// Device-font text: the plan of a text call, the glyph test and the runs of codes.
#include "render/draw/txt_device.h"

#include <algorithm>
#include <vector>

#include "render/draw/cmd_context.h"
#include "render/draw/font_substitute.h"
#include "render/pipeline/job_plan.h"
#include "render/pipeline/render_pdev.h"
#include "win/ddi_services.h"
#include "win/error.h"
#include "win/text.h"

namespace {

constexpr WORD kSettingTrueTypeOption = 17;
constexpr WORD kSettingFontSubstitution = 292;
constexpr LONG kTrueTypeAsGlyphs = 1;
constexpr LONG kNoDeviceFonts = 1;
constexpr WORD kIdSelectBit = 0x1;
constexpr DWORD kRunMax = 32767;
constexpr WCHAR kPrivateLast = 0xEFFF;  // characters above it are cut to their low 12 bits
constexpr WORD kPrivateMask = 0x0FFF;
constexpr HGLYPH kCodeMax = 0xFFFF;  // a device face's codes, one or two bytes

void SetMatrix(FONTOBJ* font, DeviceTextPlan* plan)
{
  XFORML x{};
  (void)XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font), &x);
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  const FLOAT u = ifi != nullptr && ifi->fwdUnitsPerEm > 0 ? static_cast<FLOAT>(ifi->fwdUnitsPerEm) : 1000.0f;
  plan->matrix[0] = u * x.eM11;
  plan->matrix[1] = u * x.eM12;
  plan->matrix[2] = -u * x.eM21;
  plan->matrix[3] = -u * x.eM22;
  plan->matrix[4] = 0;
  plan->matrix[5] = 0;
}

void TakeRecord(const DeviceFontRecord* record, DeviceTextPlan* plan)
{
  plan->hasRecord = TRUE;
  plan->charset = record->charset;
  plan->reader = record->reader;
  plan->readerOpen = record->readerOpen;
}

// One piece of at most 32767 glyphs on one line: DC with one advance when the steps are equal (or there are
// at most two glyphs), else DD with each step.
int DrawLine(CommandContext* ctx, const GLYPHPOS* glyphs, const WORD* codes, DWORD count)
{
  const LONG x = glyphs[0].ptl.x;
  const LONG y = glyphs[0].ptl.y;
  if (count < 2) return pdl_DrawGlyphRun(ctx, x, y, count, 0, codes, nullptr);
  std::vector<FLOAT> steps(count - 1);
  bool equal = true;
  for (DWORD i = 1; i < count; ++i) {
    steps[i - 1] = static_cast<FLOAT>(glyphs[i].ptl.x - glyphs[i - 1].ptl.x);
    equal = equal && steps[i - 1] == steps[0];
  }
  return pdl_DrawGlyphRun(ctx, x, y, count, equal ? 0 : 1, codes, steps.data());
}

}  // namespace

WORD txt_DeviceCode(BYTE charset, DWORD code, WCHAR wc)
{
  if (charset == kCharsetShiftJis) {
    const WCHAR printed = font_FaceCharacter(charset, wc);
    return printed != wc ? static_cast<WORD>(printed) : static_cast<WORD>(code);
  }
  if (code > kPrivateLast) return static_cast<WORD>(code & kPrivateMask);
  return static_cast<WORD>(code);
}

int txt_PlanDeviceText(RenderPdev* pdev, FONTOBJ* font, DeviceTextPlan* plan)
{
  *plan = DeviceTextPlan{};
  if (pdev == nullptr || font == nullptr) return 0;
  const DeviceFontTable* table = pdev->deviceFonts;
  plan->deviceFont = (font->flFontType & FO_TYPE_DEVICE) != 0 ? TRUE : FALSE;
  if (plan->deviceFont) {
    if (font->iFace == 0 || font->iFace > pdev->deviceFontCount || table == nullptr ||
        font->iFace > table->recordCount || table->records[font->iFace - 1] == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const DeviceFontRecord* record = table->records[font->iFace - 1];
    plan->considered = TRUE;
    TakeRecord(record, plan);
    plan->fontId = font_StyleDeviceId(static_cast<WORD>(record->fontId), font->flFontType, FONTOBJ_pifi(font));
    SetMatrix(font, plan);
    // A face without an id cannot be selected on the printer.
    if (static_cast<WORD>(record->fontId) == 0) return 0;
    return 1;
  }
  const JobPlan job = job_ReadPlan(pdev);
  plan->considered = !job.pluginMode && job_Setting(pdev, kSettingFontSubstitution) != kNoDeviceFonts ? TRUE : FALSE;
  plan->glyphIndexOnly = job_Setting(pdev, kSettingTrueTypeOption) == kTrueTypeAsGlyphs ? TRUE : FALSE;
  if (!plan->considered || plan->glyphIndexOnly) return 1;
  const WORD index = txt_FindSubstituteFont(pdev, font);
  WORD plain = 0;
  if (index == kNoSubstitute || !font_GetDeviceFontId(pdev, font, index, &plain, TRUE)) return 1;
  for (DWORD i = 0; table != nullptr && i < table->recordCount; ++i) {
    const DeviceFontRecord* record = table->records[i];
    if (record != nullptr && static_cast<WORD>(record->fontId) == plain) {
      TakeRecord(record, plan);
      break;
    }
  }
  WORD styled = 0;
  if (plan->hasRecord && font_GetDeviceFontId(pdev, font, index, &styled, FALSE)) plan->fontId = styled;
  SetMatrix(font, plan);
  return 1;
}

int txt_CanUseDeviceFont(DeviceTextPlan* plan, char32_t character)
{
  if (!plan->hasRecord || plan->fontId == 0) return 0;
  // A character beyond the BMP has no code in a face's code page (its conversion gives the default character).
  if (character > 0xFFFF) return 0;
  const auto wc = static_cast<WCHAR>(character);
  DWORD code = 0;
  BOOL usedDefault = FALSE;
  if (!font_CharCode(plan->charset, font_FaceCharacter(plan->charset, wc), &code, &usedDefault)) {
    // A character the face's code page has only as its default character is not the face's: it goes as a
    // glyph, or the printer prints the default character in its place. One the code page gives no answer
    // for at all stays with a device face (the engine has nothing better), and goes as a glyph otherwise.
    return plan->deviceFont && !usedDefault ? 1 : 0;
  }
  if (!plan->readerOpen) return 0;
  return font_GetCharWidth(&plan->reader, code) > 0 ? 1 : 0;
}

int txt_DrawDeviceRun(CommandContext* ctx, const DeviceTextPlan& plan, FLONG accel, const GLYPHPOS* glyphs,
                      const WCHAR* text, ULONG count)
{
  if (count == 0) return 0;
  if (ctx == nullptr || glyphs == nullptr || plan.fontId == 0) return -1;
  // A device face's glyph handles are its codes (the engine took them from the face's glyph set), but for a
  // character the set lacks (a handle beyond the codes); the glyphs of a substituted TrueType face are its own.
  // Characters without a code of the face's are converted as the glyph test did.
  std::vector<WORD> codes(count);
  for (ULONG i = 0; i < count; ++i) {
    const WCHAR wc = text != nullptr ? text[i] : static_cast<WCHAR>(glyphs[i].hg & 0xFFFF);
    DWORD code = glyphs[i].hg & 0xFFFF;
    const bool faceCode = plan.deviceFont && glyphs[i].hg <= kCodeMax;
    if (!faceCode && !font_CharCode(plan.charset, font_FaceCharacter(plan.charset, wc), &code)) code = wc;
    codes[i] = txt_DeviceCode(plan.charset, code, wc);
  }
  if (pdl_SelectFont(ctx, plan.fontId | kIdSelectBit) != 0 || pdl_SetFontMatrix(ctx, plan.matrix) != 0) return -1;
  const bool oneLine = (accel & SO_HORIZONTAL) != 0 ||
                       std::all_of(glyphs, glyphs + count, [&](const GLYPHPOS& g) { return g.ptl.y == glyphs[0].ptl.y; });
  if (!oneLine) {
    for (ULONG i = 0; i < count; ++i) {
      if (pdl_DrawGlyphRun(ctx, glyphs[i].ptl.x, glyphs[i].ptl.y, 1, 0, &codes[i], nullptr) != 0) return -1;
    }
    return 0;
  }
  // The operators carry at most 32767 codes: longer runs go in pieces, each from its own first glyph.
  for (ULONG start = 0; start < count; start += kRunMax) {
    const DWORD n = std::min<DWORD>(kRunMax, count - start);
    if (DrawLine(ctx, glyphs + start, codes.data() + start, n) != 0) return -1;
  }
  return 0;
}
