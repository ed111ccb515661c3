// Glyph records: outline and bitmap records of downloaded glyphs, and the choice between them.
#include "render/draw/glyph_records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/draw/cmp_binding.h"
#include "win/arithmetic.h"
#include "win/ddi_services.h"

namespace {

// A u32 header word, then the point count and the operation count as u16 each.
constexpr DWORD kOutlineHeadBytes = 8;
constexpr DWORD kPluginExtraPoints = 2;
constexpr DWORD kPluginExtraOperations = 4;
// Two whole bytes for the four extra operations, so the glyph's own operations start on a byte
// boundary and keep their nibble pairing.
constexpr BYTE kPluginOperationBytes[2] = {0x15, 0x15};  // 1, 5, 1, 5
constexpr DWORD kBitmapFormat = 1;
// Small glyphs: at most 40 points and cxMax at most Xres x 5 / 9 up to 600 dpi; above, 24000 / Yres points
// and 333 pixels.
constexpr LONG kSmallPointsLowRes = 40;
constexpr LONG kSmallResolutionLimit = 600;
constexpr LONG kSmallPointsProduct = 24000;
constexpr ULONG kSmallCxMaxHighRes = 333;
// Header item 26's bit that asks for outlines always is read by the caller; a unit of the page transform is
// 72 per inch give or take 0.0108, compared in 1/10000.
constexpr LONG kScaleTolerance = 108;
constexpr LONG kScaleUnits = 10000;
constexpr LONG kPointsPerInch = 72;
constexpr MIX kHintMix = 13;

// Big-endian, whatever the host's order. Bits above 16 are dropped, so callers bring the value
// into range first.
void PutU16(std::vector<BYTE>& out, DWORD v)
{
  out.push_back(static_cast<BYTE>(v >> 8));
  out.push_back(static_cast<BYTE>(v));
}

void PutU32(std::vector<BYTE>& out, DWORD v)
{
  PutU16(out, v >> 16);
  PutU16(out, v & 0xFFFF);
}

void PutF32(std::vector<BYTE>& out, FLOAT f)
{
  DWORD bits = 0;
  static_assert(sizeof bits == sizeof f);
  std::memcpy(&bits, &f, sizeof bits);
  PutU32(out, bits);
}

DWORD RoundUp4(DWORD n) { return (n + 3) & ~3u; }

// The vector (x, y) in font units through the font transform, in 28.4; false without a transform.
bool FontVector(FONTOBJ* font, LONG x, LONG y, POINTFIX* out)
{
  XFORMOBJ* xo = FONTOBJ_pxoGetXform(font);
  POINTL in{x, y};
  return xo != nullptr && XFORMOBJ_bApplyXform(xo, XF_LTOFX, 1, &in, out) != FALSE;
}

// Without metrics the answer is 0, the em vector collapses, and the sizes derived from it come out
// as 0 rather than as an error.
LONG UnitsPerEm(FONTOBJ* font)
{
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  return ifi != nullptr ? ifi->fwdUnitsPerEm : 0;
}

// The em's length through the font transform, in 28.4.
LONG EmLength(FONTOBJ* font)
{
  // The em is taken along the font's y axis and measured as a length, so rotated text gets the
  // same size as upright text.
  POINTFIX v{};
  if (!FontVector(font, 0, UnitsPerEm(font), &v)) return 0;
  return txt_IntHypot(v.x, v.y);
}

bool IsBold(FONTOBJ* font)
{
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  return (font->flFontType & FO_SIM_BOLD) != 0 || (ifi != nullptr && (ifi->fsSelection & FM_SEL_BOLD) != 0);
}

// A font that carries the TrueType flag as well does not count as raster only.
bool IsRasterOnly(FONTOBJ* font)
{
  return (font->flFontType & FO_TYPE_RASTER) != 0 && (font->flFontType & FO_TYPE_TRUETYPE) == 0;
}

}  // namespace

// On a 0 return the outline may already hold part of the path, so its content counts only after a
// 1.
int txt_GetGlyphOutline(FONTOBJ* font, HGLYPH glyph, GlyphOutline* outline)
{
  if (font == nullptr || outline == nullptr) return 0;
  outline->points.clear();
  outline->operations.clear();
  void* data = nullptr;
  if (FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 1, &glyph, &data) != 1 || data == nullptr) return 0;
  PATHOBJ* path = static_cast<GLYPHDATA*>(data)->gdf.ppo;
  if (path == nullptr) return 0;
  PATHOBJ_vEnumStart(path);
  BOOL more = TRUE;
  // PATHOBJ_bEnum returns FALSE together with the last batch, so each batch is handled before
  // `more` is tested again.
  while (more) {
    PATHDATA pd{};
    more = PATHOBJ_bEnum(path, &pd);
    if (pd.count == 0 && (pd.flags & PD_ENDSUBPATH) == 0) continue;
    const POINTFIX* p = pd.pptfx;
    ULONG n = pd.count;
    if (n != 0 && p == nullptr) return 0;
    // The start point belongs to the begin operation and leaves the count before the Bezier check:
    // a batch of 7 points that begins a subpath and carries curves is 1 start point and 2 curves.
    if ((pd.flags & PD_BEGINSUBPATH) != 0 && n != 0) {
      outline->operations.push_back(kOpBeginFigure);
      outline->points.push_back(*p);
      ++p;
      --n;
    }
    if ((pd.flags & PD_BEZIERS) != 0) {
      if (n % 3 != 0) return 0;
      for (ULONG i = 0; i < n; i += 3) outline->operations.push_back(kOpBezier);
    } else {
      for (ULONG i = 0; i < n; ++i) outline->operations.push_back(kOpLine);
    }
    outline->points.insert(outline->points.end(), p, p + n);
    // A subpath that ends without the close flag gets no operation; the next begin or the glyph's
    // end follows it directly.
    if ((pd.flags & PD_ENDSUBPATH) != 0 && (pd.flags & PD_CLOSEFIGURE) != 0) {
      outline->operations.push_back(kOpCloseFigure);
    }
  }
  // Written for an empty path too, so a blank glyph still has one operation and gives a record of
  // 8 + 1 bytes, padded to 12.
  outline->operations.push_back(kOpEndGlyph);
  return 1;
}

DWORD txt_OutlineRecordLength(DWORD points, DWORD operations, const OutlineForm& form)
{
  const bool real = form.realPoints || form.plugin;
  const bool extras = form.plugin || form.oldBold;
  // Summed in 64 bits so that a count near the DWORD limit cannot wrap to a small one. For 5
  // points and 7 operations: 8 + 20 + 4 = 32 bytes with i16 points; in plug-in mode 7 points and
  // 11 operations, 8 + 56 + 6 = 70, rounded to 72.
  const std::uint64_t p = static_cast<std::uint64_t>(points) + (extras ? kPluginExtraPoints : 0);
  const std::uint64_t o = static_cast<std::uint64_t>(operations) + (extras ? kPluginExtraOperations : 0);
  if (p > kOutlineCountMax || o > kOutlineCountMax) return 0;
  const std::uint64_t length = (kOutlineHeadBytes + (real ? 8 : 4) * p + (o + 1) / 2 + 3) & ~std::uint64_t{3};
  return length <= kOutlineLengthMask ? static_cast<DWORD>(length) : 0;
}

int txt_BuildOutlineRecord(const GlyphOutline& outline, const OutlineForm& form, std::vector<BYTE>* out)
{
  if (out == nullptr) return 0;
  // Capped one above the u16 limit, so an oversized outline fails the length check instead of
  // being cut to a plausible count.
  const DWORD points = static_cast<DWORD>(std::min<size_t>(outline.points.size(), 0x10000));
  const DWORD operations = static_cast<DWORD>(std::min<size_t>(outline.operations.size(), 0x10000));
  const DWORD length = txt_OutlineRecordLength(points, operations, form);
  // Refused before `out` is touched, so the caller's buffer keeps its content.
  if (length == 0) return 0;
  const bool real = form.realPoints || form.plugin;
  std::vector<BYTE>& r = *out;
  r.clear();
  r.reserve(length);
  // Simulated bold on the old systems takes the plug-in extras' place (plug-in mode keeps its own).
  const bool oldBold = form.oldBold && !form.plugin;
  const bool extras = form.plugin || oldBold;
  // The length includes this header and the padding; it was checked to fit 18 bits, so it cannot
  // run into the flag bits.
  PutU32(r, length | (real ? kOutlineRealPoints : 0) | (form.hint ? kOutlineHint : 0) | (oldBold ? kOutlineOldBold : 0));
  const DWORD extraPoints = extras ? kPluginExtraPoints : 0;
  const DWORD extraOperations = extras ? kPluginExtraOperations : 0;
  PutU16(r, points + extraPoints);
  PutU16(r, operations + extraOperations);
  const auto putPoint = [&](double x, double y) {  // 28.4
    // A coordinate of 24 (1.5 pixels) goes out as 1.5f or as 96. The i16 form spans -512 to just
    // under 512 pixels, hence the choice by txt_IsSmallGlyph.
    if (real) {
      PutF32(r, static_cast<FLOAT>(x * 0.0625));
      PutF32(r, static_cast<FLOAT>(y * 0.0625));
    } else {
      // 1/64 pixel: the 28.4 value x 4.
      PutU16(r, static_cast<DWORD>(static_cast<LONG>(std::lround(x * 4))) & 0xFFFF);
      PutU16(r, static_cast<DWORD>(static_cast<LONG>(std::lround(y * 4))) & 0xFFFF);
    }
  };
  if (form.plugin) {
    // Two points whose coordinates are all the em size. They are already in points, so they bypass
    // putPoint and its scaling from 28.4.
    for (int i = 0; i < 4; ++i) PutF32(r, form.emPoints);
  } else if (oldBold) {
    // The top left of the glyph's bounds, and that point moved by the em size in points along x and y.
    LONG left = 0, top = 0;
    // Bezier control points count too, so the bounds may reach beyond the visible curve. An
    // outline without points leaves the corner at 0, 0.
    for (size_t i = 0; i < outline.points.size(); ++i) {
      left = i == 0 ? outline.points[i].x : std::min(left, outline.points[i].x);
      top = i == 0 ? outline.points[i].y : std::min(top, outline.points[i].y);
    }
    // Brought to 28.4 because putPoint divides it out again: 12 points is 192 here and adds 12.0
    // to an f32 coordinate.
    const double em = static_cast<double>(form.emPoints) * 16;
    putPoint(left, top);
    putPoint(left + em, top + em);
  }
  for (const POINTFIX& pt : outline.points) putPoint(pt.x, pt.y);
  if (extras) r.insert(r.end(), std::begin(kPluginOperationBytes), std::end(kPluginOperationBytes));
  // First operation in the high nibble: 1, 2, 2, 5, 6 becomes 0x12 0x25 0x60, an odd count leaving
  // the last low nibble 0.
  for (size_t i = 0; i < outline.operations.size(); i += 2) {
    const BYTE high = static_cast<BYTE>(outline.operations[i] << 4);
    const BYTE low = i + 1 < outline.operations.size() ? (outline.operations[i + 1] & 0x0F) : 0;
    r.push_back(high | low);
  }
  r.resize(length, kOutlinePad);
  return 1;
}

DWORD txt_BitmapRecordLength(LONG width, LONG height)
{
  if (width < 0 || height < 0 || width > kBitmapWidthMax || height > 0xFFFF) return 0;
  // A glyph of 13 x 20 pixels has 2 bytes per row, so 40 of data and 18 of head, 58, rounded to
  // 60.
  const std::uint64_t data = static_cast<std::uint64_t>((width + 7) / 8) * static_cast<std::uint64_t>(height);
  const std::uint64_t length = (kBitmapHeadBytes + data + 3) & ~std::uint64_t{3};
  return length <= kOutlineLengthMask ? static_cast<DWORD>(length) : 0;
}

int txt_BuildBitmapRecord(const GLYPHBITS* bits, const CompressionBinding* binding, std::vector<BYTE>* out)
{
  if (bits == nullptr || out == nullptr) return 0;
  const LONG width = bits->sizlBitmap.cx;
  const LONG height = bits->sizlBitmap.cy;
  // The raw size has to fit even when a coder is given, since any coder failure falls back to the
  // raw data.
  DWORD length = txt_BitmapRecordLength(width, height);
  if (length == 0) return 0;
  const DWORD rowBytes = static_cast<DWORD>((width + 7) / 8);
  const DWORD raw = rowBytes * static_cast<DWORD>(height);
  const BYTE* data = bits->aj;
  DWORD dataBytes = raw;
  std::vector<BYTE> coded;
  bool compressed = false;
  if (binding != nullptr && raw != 0) {
    // The coder writes its result over the bitmap it was given, so it works on a copy.
    coded.assign(data, data + raw);
    DWORD size = 0;
    if (cmp_InitBitmap(binding, kOutsideMode1, static_cast<DWORD>(width), static_cast<DWORD>(height), rowBytes) ==
        0) {
      // The size is tested before the result is fetched, because `coded` has room for `raw` bytes
      // only. Once the init succeeded, the finish call runs whichever step failed.
      if (cmp_CompressBitmap(binding, coded.data(), static_cast<DWORD>(height), &size) == 0 && size <= raw &&
          cmp_GetBitmap(binding, coded.data()) == 0) {
        compressed = true;
        dataBytes = size;
      }
      (void)cmp_FinishBitmap(binding);
    }
  }
  if (compressed) length = RoundUp4(kBitmapHeadBytes + dataBytes);
  std::vector<BYTE>& r = *out;
  r.clear();
  r.reserve(length);
  // The head adds up to kBitmapHeadBytes: 4 for this word, 8 for the origin, 4 for height and
  // width, 1 for the row bytes and 1 for the format.
  PutU32(r, kBitmapRecord | length | (compressed ? kBitmapCompressed : 0));
  PutF32(r, static_cast<FLOAT>(bits->ptlOrigin.x));
  PutF32(r, static_cast<FLOAT>(bits->ptlOrigin.y));
  PutU16(r, static_cast<DWORD>(height));
  PutU16(r, static_cast<DWORD>(width));
  r.push_back(static_cast<BYTE>(rowBytes));
  r.push_back(static_cast<BYTE>(kBitmapFormat));
  const BYTE* from = compressed ? coded.data() : data;
  r.insert(r.end(), from, from + dataBytes);
  r.resize(length, kBitmapPad);
  return 1;
}

// ---- Decisions ----------------------------------------------------------------------------------------------

LONG txt_IntHypot(LONG x, LONG y)
{
  // Doubles keep the squares from overflowing; the length is truncated and held at the largest
  // LONG.
  const double h = std::hypot(static_cast<double>(x), static_cast<double>(y));
  return h >= 2147483647.0 ? 0x7FFFFFFF : static_cast<LONG>(h);
}

LONG txt_FontSizePoints(FONTOBJ* font, LONG yResolution)
{
  if (font == nullptr || yResolution <= 0) return 0;
  // The fraction of a pixel is dropped before MulDiv rounds: at 600 dpi an em of 105.875 pixels
  // counts as 105, which is 12.6 and gives 13. txt_EmSizePoints keeps the fraction and gives about
  // 12.7.
  const LONG pixels = EmLength(font) >> 4;
  return MulDiv(pixels, kPointsPerInch, yResolution);
}

FLOAT txt_EmSizePoints(FONTOBJ* font, LONG xResolution)
{
  if (font == nullptr || xResolution <= 0) return 0.0f;
  return static_cast<FLOAT>(EmLength(font)) * 0.0625f * kPointsPerInch / static_cast<FLOAT>(xResolution);
}

LONG txt_GlyphPixelSize(FONTOBJ* font, const FLOAT m[6])
{
  if (font == nullptr) return 0;
  POINTFIX v{};
  if (!FontVector(font, 0, UnitsPerEm(font), &v)) return 0;
  // Only the linear part of the matrix applies, since the em is a distance and not a position.
  // With 0.12 on the diagonal an em of 100 pixels gives 12.
  const double x = v.x * 0.0625 * m[0] + v.y * 0.0625 * m[2];
  const double y = v.x * 0.0625 * m[1] + v.y * 0.0625 * m[3];
  return static_cast<LONG>(std::lround(std::hypot(x, y)));
}

int txt_IsScaledPage(const FLOAT m[6], LONG xResolution, LONG yResolution)
{
  // Summing both terms covers upright pages and quarter turns alike, as one of the two is then 0,
  // and fabs covers mirroring. At 600 dpi 0.12 gives 72; a half-size page gives 36 and counts as
  // scaled.
  const double a = std::fabs(static_cast<double>(m[0]) * xResolution + static_cast<double>(m[2]) * yResolution);
  const double b = std::fabs(static_cast<double>(m[1]) * xResolution + static_cast<double>(m[3]) * yResolution);
  // The unit is truncated to 1/10000 before it is compared, not the difference: 71.98915 is 719891, 109 off.
  const auto off = [](double v) {
    const double scaled = v * kScaleUnits;
    // Tested before the cast, which would be undefined for a value too large for the integer type.
    if (scaled >= 2147483647.0) return true;
    return std::llabs(static_cast<std::int64_t>(scaled) - std::int64_t{kPointsPerInch} * kScaleUnits) > kScaleTolerance;
  };
  return off(a) || off(b) ? 1 : 0;
}

int txt_UseOutlines(const GlyphDecisionInputs& in, FONTOBJ* font)
{
  // These refusals outrank the reasons for outlines below, so even outlinesAlways does not
  // override them.
  if (font == nullptr || in.noOutlines || IsRasterOnly(font)) return 0;
  if (in.outlinesAlways || txt_IsScaledPage(in.pageTransform, in.xResolution, in.yResolution) ||
      (font->flFontType & FO_SIM_BOLD) != 0) {
    return 1;
  }
  return txt_FontSizePoints(font, in.yResolution) > (in.outlineMinPoints & 0xFF) ? 1 : 0;
}

int txt_IsSmallGlyph(const GlyphDecisionInputs& in, FONTOBJ* font)
{
  if (font == nullptr || in.pluginMode || in.yResolution <= 0) return 0;
  const LONG points = txt_FontSizePoints(font, in.yResolution);
  if (in.yResolution <= kSmallResolutionLimit) {
    // 600 dpi gives 333, and 24000 / 600 gives 40, so both limits meet those of the branch below
    // at the boundary.
    const std::int64_t cxLimit = static_cast<std::int64_t>(in.xResolution) * 5 / 9;
    return points <= kSmallPointsLowRes && static_cast<std::int64_t>(font->cxMax) <= cxLimit ? 1 : 0;
  }
  return points <= kSmallPointsProduct / in.yResolution && font->cxMax <= kSmallCxMaxHighRes ? 1 : 0;
}

int txt_UseOutlineHint(const GlyphDecisionInputs& in, FONTOBJ* font, MIX mix, ULONG textColour, DWORD points)
{
  if (font == nullptr || !in.hintSetting || mix != kHintMix || IsBold(font)) return 0;
  if (textColour != 0 && textColour != 0xFFFFFFFF) return 0;
  if (static_cast<LONG>(points) < in.hintMinPoints) return 0;
  const LONG pixels = txt_GlyphPixelSize(font, in.pageTransform);
  // Both bounds are exclusive: with 7 and 16 the hint applies to sizes 8 to 15.
  return pixels > in.hintPixelLow && pixels < in.hintPixelHigh ? 1 : 0;
}

BYTE txt_OutlineKind(const GlyphDecisionInputs& in, ULONG textColour)
{
  // The kind is part of the glyph memory key, so while the setting is on, a glyph stored for black
  // text is not found for another colour. A realised brush (0xFFFFFFFF) counts as not black.
  return in.hintSetting && textColour == 0 ? kGlyphKindOutlineBlack : kGlyphKindOutline;
}

// The font must not be null. `hint` stays false for the caller to set per glyph, and `oldBold` may
// be set along with `plugin`, in which case the record builder lets `plugin` win.
OutlineForm txt_OutlineFormOf(const GlyphDecisionInputs& in, FONTOBJ* font)
{
  OutlineForm form{};
  form.plugin = in.pluginMode != FALSE;
  form.realPoints = form.plugin || txt_IsSmallGlyph(in, font) == 0;
  form.oldBold = in.oldSystem && (font->flFontType & FO_SIM_BOLD) != 0;
  form.emPoints = form.plugin || form.oldBold ? txt_EmSizePoints(font, in.xResolution) : 0.0f;
  return form;
}
