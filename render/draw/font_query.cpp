// The engine's font queries on the PDEV's device faces. Every query checks the PDEV and the face index
// (1 .. the PDEV's device font count) first.
#include "render/draw/font_query.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "render/draw/font_device.h"
#include "render/draw/font_glyphset.h"
#include "render/draw/glyph_records.h"
#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/render_pdev.h"
#include "win/ddi_services.h"
#include "win/error.h"

namespace {

// Answers the engine's queries about device faces by scaling font-unit values from the face's
// record into device units. The font transform is measured by sending (4096, 0) and (0, 4096)
// through it, and the two lengths become the horizontal and vertical scales that font_ScaleWidth
// applies. The query bodies get the record through FaceOwner and FaceRecord, then hand over its
// stored tables or compute metrics from its IFIMETRICS and its metrics reader. The reader is
// optional, so glyph widths can fall back to the average width.
constexpr std::int64_t kWidthScaleShift = 12;
constexpr std::int64_t kHalfPixel = 8;
constexpr std::int64_t kPixelMask = ~std::int64_t{15};
// Must stay equal to 1 << kWidthScaleShift: the scale is the length of this many units, and the
// shift in font_ScaleWidth divides them out again.
constexpr LONG kUnitVector = 4096;
constexpr LONG kFixShift = 4;

// The PDEV when it is valid and the face index one of its device faces; null with ERROR_INVALID_PARAMETER.
RenderPdev* FaceOwner(DHPDEV dhpdev, ULONG face)
{
  auto* pdev = reinterpret_cast<RenderPdev*>(dhpdev);
  // The order matters: the PDEV is validated before its fields are read, and face 0 is refused
  // because records[face - 1] would wrap around. The index must fit both the PDEV's count and the
  // table's own count, and the slot must be filled.
  if (pdev_IsValid(pdev) == 0 || face == 0 || face > pdev->deviceFontCount || pdev->deviceFonts == nullptr ||
      face > pdev->deviceFonts->recordCount || pdev->deviceFonts->records[face - 1] == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return pdev;
}

// Does no checks of its own; call it with a PDEV and face that FaceOwner has accepted.
DeviceFontRecord* FaceRecord(RenderPdev* pdev, ULONG face) { return pdev->deviceFonts->records[face - 1]; }

// The 28.4 vector of `units` font units along x (or y) through the font transform.
POINTFIX Through(FONTOBJ* font, LONG x, LONG y)
{
  POINTL in{x, y};
  POINTFIX out{0, 0};
  // A failed transform yields the zero vector, so the scale becomes 0 and font_ScaleWidth then
  // gives 0 for any width.
  if (XFORMOBJ_bApplyXform(FONTOBJ_pxoGetXform(font), XF_LTOFX, 1, &in, &out) == FALSE) return POINTFIX{0, 0};
  return out;
}

// The scale: the 28.4 length of (4096, 0) through the font transform; `up` the same for (0, 4096).
LONG Scale(FONTOBJ* font)
{
  const POINTFIX v = Through(font, kUnitVector, 0);
  return txt_IntHypot(v.x, v.y);
}

LONG UpScale(FONTOBJ* font)
{
  const POINTFIX v = Through(font, 0, kUnitVector);
  return txt_IntHypot(v.x, v.y);
}

// The metrics width of a glyph handle's code, or the face's average width when the record has no metrics or
// the code is unknown.
LONG GlyphWidth(DeviceFontRecord* record, HGLYPH glyph)
{
  LONG width = -1;
  if (record->readerOpen) width = font_GetCharWidth(&record->reader, glyph & 0xFFFF);
  // A width of 0 from the tables is a real answer and is kept; a negative one selects the average.
  return width >= 0 ? width : font_RecordIfi(record)->fwdAveCharWidth;
}

POINTE Unit(FLOATL x, FLOATL y)
{
  const double length = std::hypot(x, y);
  // A zero vector has no direction and would divide by zero below.
  if (length == 0) return POINTE{0, 0};
  return POINTE{static_cast<FLOATL>(x / length), static_cast<FLOATL>(y / length)};
}

LONG FillDeviceMetrics(FONTOBJ* font, const IFIMETRICS& ifi, FD_DEVICEMETRICS* out)
{
  FD_DEVICEMETRICS m{};
  // Zeroed first, so that if the transform is not filled in, both unit vectors come out as (0, 0).
  XFORML x{};
  (void)XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font), &x);
  m.flRealizedType = FDM_TYPE_BM_SIDE_CONST;
  m.pteBase = Unit(x.eM11, x.eM12);
  m.pteSide = Unit(x.eM21, x.eM22);
  const LONG s = Scale(font);
  const LONG up = UpScale(font);
  // Whole pixels, set for constant-width faces; for others it keeps the 0 from the initialisation,
  // which tells the engine that advances vary.
  if ((ifi.flInfo & FM_INFO_CONSTANT_WIDTH) != 0) m.lD = font_ScaleWidth(s, ifi.fwdMaxCharInc) >> kFixShift;
  m.fxMaxAscender = font_ScaleWidth(up, ifi.fwdWinAscender);
  m.fxMaxDescender = font_ScaleWidth(up, ifi.fwdWinDescender);
  // Positions below the baseline are positive in the device's y.
  m.ptlUnderline1 = {0, -(font_ScaleWidth(up, ifi.fwdUnderscorePosition) >> kFixShift)};
  // The font's positions grow upwards, hence the minus sign. With up = 6144 a position of 300
  // gives 450, rounded to 448 in 28.4, which is 28 pixels, so y is -28, above the baseline.
  m.ptlStrikeOut = {0, -(font_ScaleWidth(up, ifi.fwdStrikeoutPosition) >> kFixShift)};
  m.ptlULThickness = {0, font_ScaleWidth(up, ifi.fwdUnderscoreSize) >> kFixShift};
  m.ptlSOThickness = {0, font_ScaleWidth(up, ifi.fwdStrikeoutSize) >> kFixShift};
  m.cxMax = static_cast<ULONG>(font_ScaleWidth(s, ifi.fwdMaxCharInc) >> kFixShift);
  // Both terms are already multiples of 16, so the shift loses nothing.
  m.cyMax = static_cast<ULONG>((m.fxMaxAscender + m.fxMaxDescender) >> kFixShift);
  std::memcpy(out, &m, sizeof m);
  return static_cast<LONG>(sizeof(FD_DEVICEMETRICS));
}

void FillGlyphData(FONTOBJ* font, DeviceFontRecord* record, HGLYPH glyph, GLYPHDATA* data)
{
  const IFIMETRICS* ifi = font_RecordIfi(record);
  const LONG w = GlyphWidth(record, glyph);
  const LONG s = Scale(font);
  const LONG up = UpScale(font);
  const POINTFIX along = Through(font, kUnitVector, 0);
  // Clears the low halves of ptqD too; the code below sets just the high halves, which hold the
  // 28.4 part.
  std::memset(data, 0, sizeof *data);
  data->hg = glyph;
  data->fxD = font_ScaleWidth(s, w);
  // The ink is taken to span the whole advance, starting at the origin, and its top and bottom
  // come from the font's box, not from the single glyph.
  data->fxAB = data->fxD;
  data->fxA = 0;
  data->fxInkTop = font_ScaleWidth(up, ifi->rclFontBox.top);
  data->fxInkBottom = font_ScaleWidth(up, ifi->rclFontBox.bottom);
  // The advance as a vector, scaled by the signed components of the baseline direction, while fxD
  // uses its length. For text turned by 90 degrees x is 0 and y carries the advance.
  data->ptqD.x.u.HighPart = font_ScaleWidth(along.x, w);
  data->ptqD.y.u.HighPart = font_ScaleWidth(along.y, w);
}

}  // namespace

LONG font_ScaleWidth(LONG scale, LONG width)
{
  // Adding half a pixel before clearing the low 4 bits rounds to the nearest pixel. With scale
  // 6144 and width 100: 614400 >> 12 = 150, plus 8 is 158, cleared to 144, which is 9 pixels.
  const std::int64_t w = ((static_cast<std::int64_t>(scale) * width) >> kWidthScaleShift) + kHalfPixel;
  const std::int64_t rounded = w & kPixelMask;
  // The upper clamp is masked as well so that it remains a whole pixel; INT32_MIN is already a
  // multiple of 16.
  if (rounded > INT32_MAX) return static_cast<LONG>(INT32_MAX & kPixelMask);
  if (rounded < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(rounded);
}

IFIMETRICS* font_QueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG face, ULONG_PTR* id)
{
  // Cleared before the checks, so the caller reads 0 on failure too.
  if (id != nullptr) *id = 0;
  RenderPdev* pdev = FaceOwner(dhpdev, face);
  return pdev != nullptr ? font_RecordIfi(FaceRecord(pdev, face)) : nullptr;
}

PVOID font_QueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG face, ULONG mode, ULONG_PTR* id)
{
  if (id != nullptr) *id = 0;
  RenderPdev* pdev = FaceOwner(dhpdev, face);
  if (pdev == nullptr) return nullptr;
  DeviceFontRecord* record = FaceRecord(pdev, face);
  if (mode == QFT_KERNPAIRS) return font_RecordKerning(record);
  if (mode == QFT_GLYPHSET) {
    return record->charset == kCharsetShiftJis ? font_GetShiftJisGlyphSet() : font_GetSharedGlyphSet();
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

LONG font_QueryFontData(DHPDEV dhpdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data, PVOID buffer,
                        ULONG size)
{
  // The PDEV is checked here, ahead of FaceOwner, because FaceOwner needs font->iFace and so
  // cannot run until the font is known to be non-null.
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
  RenderPdev* pdev = FaceOwner(dhpdev, font->iFace);
  if (pdev == nullptr) return FD_ERROR;
  DeviceFontRecord* record = FaceRecord(pdev, font->iFace);
  if (mode == QFD_GLYPHANDBITMAP) {
    FillGlyphData(font, record, glyph, data);
    return 0;
  }
  // A null buffer asks for the size needed. The face has been checked by now, so a bad face gives
  // FD_ERROR instead of a size.
  if (buffer == nullptr) return static_cast<LONG>(sizeof(FD_DEVICEMETRICS));
  if (size < sizeof(FD_DEVICEMETRICS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FD_ERROR;
  }
  return FillDeviceMetrics(font, *font_RecordIfi(record), static_cast<FD_DEVICEMETRICS*>(buffer));
}

BOOL font_QueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths, ULONG count)
{
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RenderPdev* pdev = FaceOwner(dhpdev, font->iFace);
  if (pdev == nullptr) return FALSE;
  if (mode != QAW_GETWIDTHS && mode != QAW_GETEASYWIDTHS) return FALSE;
  // An empty request succeeds even with null arrays, so this test has to precede the pointer
  // check.
  if (count == 0) return TRUE;
  if (glyphs == nullptr || widths == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DeviceFontRecord* record = FaceRecord(pdev, font->iFace);
  // The transform is the same for the whole run, so it is measured once. Being a length, the scale
  // gives advances along the baseline whatever the rotation.
  const LONG s = Scale(font);
  auto* out = static_cast<USHORT*>(widths);
  for (ULONG i = 0; i < count; ++i) out[i] = static_cast<USHORT>(font_ScaleWidth(s, GlyphWidth(record, glyphs[i])));
  return TRUE;
}
