// The engine's font queries. Every query checks the PDEV and the face index (1 .. the PDEV's device font
// count) first; a model offers no device faces yet, so the count is 0 and every face is refused as the
// engine expects for a printer without resident fonts.
#include "render/draw/font_query.h"

#include <cstdint>

#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/render_pdev.h"
#include "win/error.h"

namespace {

constexpr std::int64_t kWidthScaleShift = 12;
constexpr std::int64_t kHalfPixel = 8;
constexpr std::int64_t kPixelMask = ~std::int64_t{15};

// The PDEV when it is valid and the face index one of its device faces; null with ERROR_INVALID_PARAMETER.
RenderPdev* FaceOwner(DHPDEV dhpdev, ULONG face)
{
  auto* pdev = reinterpret_cast<RenderPdev*>(dhpdev);
  if (pdev_IsValid(pdev) == 0 || face == 0 || face > pdev->deviceFontCount || pdev->deviceFonts == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return pdev;
}

}  // namespace

LONG font_ScaleWidth(LONG scale, LONG width)
{
  const std::int64_t w = ((static_cast<std::int64_t>(scale) * width) >> kWidthScaleShift) + kHalfPixel;
  const std::int64_t rounded = w & kPixelMask;
  if (rounded > INT32_MAX) return static_cast<LONG>(INT32_MAX & kPixelMask);
  if (rounded < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(rounded);
}

IFIMETRICS* font_QueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG face, ULONG_PTR* id)
{
  if (id != nullptr) *id = 0;
  (void)FaceOwner(dhpdev, face);
  return nullptr;
}

PVOID font_QueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG face, ULONG mode, ULONG_PTR* id)
{
  if (id != nullptr) *id = 0;
  if (FaceOwner(dhpdev, face) == nullptr) return nullptr;
  if (mode != QFT_KERNPAIRS && mode != QFT_GLYPHSET) SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

LONG font_QueryFontData(DHPDEV dhpdev, FONTOBJ* font, ULONG mode, HGLYPH, GLYPHDATA* data, PVOID, ULONG)
{
  if (pdev_IsValid(reinterpret_cast<RenderPdev*>(dhpdev)) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FD_ERROR;
  }
  // Without a font there is nothing to measure: FD_ERROR, as for any other failure, and never a size of 0
  // that the engine could take for an empty answer.
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FD_ERROR;
  }
  if (mode == QFD_GLYPHANDBITMAP && data == nullptr) return 0;
  if (mode != QFD_GLYPHANDBITMAP && mode != QFD_MAXEXTENTS) return FD_ERROR;
  if (FaceOwner(dhpdev, font->iFace) == nullptr) return FD_ERROR;
  return FD_ERROR;
}

BOOL font_QueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* font, ULONG mode, HGLYPH*, PVOID, ULONG count)
{
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (FaceOwner(dhpdev, font->iFace) == nullptr) return FALSE;
  if (mode > 1) return FALSE;
  return count == 0 ? TRUE : FALSE;
}
