// The software raster of memory, display and window DCs: pixel values and colour matching, brushes, coverage
// of shapes (scan conversion at pixel centres), mixes and raster operations, blits with colour conversion,
// glyphs and single pixels.
#include "eng_gdi_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "engine_internal.h"
#include "win/error.h"

namespace {

constexpr int kBezierSteps = 16;      // segments of a flattened Bezier
constexpr LONG kMaxCoverageSide = 0x8000;
constexpr double kFarCoordinate = 1e6;  // beyond every bitmap's pixels
constexpr LONG kHatchSide = 8;

// ---- Pixel formats ----

// How pixel values of a bitmap stand for colours.
struct Format {
  WORD bitCount = 0;
  const RGBQUAD* table = nullptr;
  ULONG tableSize = 0;
  bool monochrome = false;
};

Format FormatOf(const GdiBitmapView& v, bool monochrome)
{
  return Format{v.bitCount, v.table, v.tableSize, monochrome};
}

ULONG ValueMask(WORD bits)
{
  return bits >= 32 ? 0xFFFFFFFFu : bits == 24 ? 0x00FFFFFFu : (1u << bits) - 1;
}

// A bitmap as an engine surface for the engine's pixel accessors: rows from the top.
SURFOBJ SurfaceOf(const GdiBitmapView& v, BYTE* bits)
{
  SURFOBJ so{};
  so.sizlBitmap = SIZEL{v.width, v.height};
  so.iType = STYPE_BITMAP;
  switch (v.bitCount) {
    case 1: so.iBitmapFormat = BMF_1BPP; break;
    case 4: so.iBitmapFormat = BMF_4BPP; break;
    case 8: so.iBitmapFormat = BMF_8BPP; break;
    case 16: so.iBitmapFormat = BMF_16BPP; break;
    case 24: so.iBitmapFormat = BMF_24BPP; break;
    default: so.iBitmapFormat = BMF_32BPP; break;
  }
  so.lDelta = v.bottomUp ? -v.rowBytes : v.rowBytes;
  so.pvScan0 = v.bottomUp ? bits + static_cast<size_t>(v.height - 1) * static_cast<size_t>(v.rowBytes) : bits;
  so.cjBits = static_cast<ULONG>(v.rowBytes) * static_cast<ULONG>(v.height);
  so.pvBits = bits;
  return so;
}

BYTE Red(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
BYTE Green(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
BYTE Blue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// The nearest table entry (the first of equals), by the sum of squared differences.
ULONG NearestEntry(const Format& f, COLORREF c)
{
  ULONG best = 0;
  int bestDistance = 1 << 30;
  for (ULONG i = 0; i < f.tableSize; ++i) {
    const int dr = Red(c) - f.table[i].rgbRed;
    const int dg = Green(c) - f.table[i].rgbGreen;
    const int db = Blue(c) - f.table[i].rgbBlue;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

ULONG PixelOf(const Format& f, COLORREF c)
{
  switch (f.bitCount) {
    case 1:
    case 4:
    case 8: return NearestEntry(f, c);
    case 16: return static_cast<ULONG>((Blue(c) >> 3) | ((Green(c) >> 3) << 5) | ((Red(c) >> 3) << 10));
    default: return static_cast<ULONG>(Blue(c)) | (static_cast<ULONG>(Green(c)) << 8) | (static_cast<ULONG>(Red(c)) << 16);
  }
}

COLORREF ColourOf(const Format& f, ULONG v)
{
  switch (f.bitCount) {
    case 1:
    case 4:
    case 8: {
      if (v >= f.tableSize) return 0;
      const RGBQUAD& q = f.table[v];
      return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    case 16: {
      auto five = [](ULONG c) { return static_cast<BYTE>((c << 3) | (c >> 2)); };
      return RGB(five((v >> 10) & 0x1F), five((v >> 5) & 0x1F), five(v & 0x1F));
    }
    default: return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
}

bool SameTable(const Format& a, const Format& b)
{
  return a.tableSize == b.tableSize &&
         (a.tableSize == 0 || std::memcmp(a.table, b.table, a.tableSize * sizeof(RGBQUAD)) == 0);
}

// ---- Target ----

// The bitmap a raster DC draws on, with the DC's clip in bitmap pixels.
struct Target {
  GdiRasterTarget raw{};
  SURFOBJ so{};
  Format format;
  std::vector<RECTL> clip;  // bitmap pixels; empty: nothing is drawn
  ULONG mask = 0;

  // DC device pixel to bitmap pixel.
  LONG X(LONG x) const { return x + raw.origin.x; }
  LONG Y(LONG y) const { return y + raw.origin.y; }
  bool Visible(LONG bx, LONG by) const
  {
    return std::any_of(clip.begin(), clip.end(), [&](const RECTL& r) {
      return bx >= r.left && bx < r.right && by >= r.top && by < r.bottom;
    });
  }
  // The device rectangle that holds every visible pixel.
  RECTL DeviceBounds() const
  {
    RECTL b{0, 0, 0, 0};
    for (const RECTL& r : clip) {
      if (b.left == b.right) b = r;
      b = RECTL{std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right),
                std::max(b.bottom, r.bottom)};
    }
    return RECTL{b.left - raw.origin.x, b.top - raw.origin.y, b.right - raw.origin.x, b.bottom - raw.origin.y};
  }
  // The part of a shape's device bounds that can be drawn: coverage is kept to it.
  RECTL Limit(const RECTL& shape) const
  {
    const RECTL b = DeviceBounds();
    const RECTL r{std::max(b.left, shape.left), std::max(b.top, shape.top), std::min(b.right, shape.right),
                  std::min(b.bottom, shape.bottom)};
    return r.left < r.right && r.top < r.bottom ? r : RECTL{0, 0, 0, 0};
  }
};

RECTL Grown(const RECTL& r, LONG by)
{
  return RECTL{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

bool Intersect(const RECTL& a, const RECTL& b, RECTL& out)
{
  out = RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
  return out.left < out.right && out.top < out.bottom;
}

// Opens the DC's bitmap with the clip of `state`; false when the DC has no bits (a display DC).
bool OpenTarget(RasterDc* dc, const DcState& state, Target& t)
{
  if (!gdi_LockDcTarget(dc->handle, &t.raw)) return false;
  t.so = SurfaceOf(t.raw.view, t.raw.bits);
  t.format = FormatOf(t.raw.view, t.raw.monochrome);
  t.mask = ValueMask(t.raw.view.bitCount);
  const RECTL visible{t.raw.visible.left, t.raw.visible.top, t.raw.visible.right, t.raw.visible.bottom};
  if (!state.clipped) {
    RECTL r{};
    if (Intersect(visible, visible, r)) t.clip.push_back(r);
    return true;
  }
  for (const RECTL& c : state.clip) {
    const RECTL shifted{t.X(c.left), t.Y(c.top), t.X(c.right), t.Y(c.bottom)};
    RECTL r{};
    if (Intersect(shifted, visible, r)) t.clip.push_back(r);
  }
  return true;
}

// ---- Brushes ----

// A brush realised for a target: a solid value or a tile of values aligned to the DC's device origin.
struct Pattern {
  bool null = true;
  POINT origin{0, 0};
  ULONG solid = 0;
  LONG width = 0;
  LONG height = 0;
  std::vector<ULONG> values;
  std::vector<BYTE> keep;  // 1 where a transparent hatch leaves the target as it is

  bool Tiled() const { return width > 0; }
  ULONG At(LONG x, LONG y, bool& skip) const
  {
    skip = false;
    if (!Tiled()) return solid;
    const LONG px = (((x - origin.x) % width) + width) % width;
    const LONG py = (((y - origin.y) % height) + height) % height;
    const size_t i = static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px);
    skip = !keep.empty() && keep[i] != 0;
    return values[i];
  }
};

Pattern SolidPattern(const Target& t, COLORREF colour)
{
  Pattern p;
  p.null = false;
  p.solid = PixelOf(t.format, colour);
  return p;
}

Pattern RealizeBrush(const Target& t, const FrontObject* b, const DcState& s)
{
  Pattern p;
  p.origin = s.brushOrg;
  if (b == nullptr || b->brushStyle == BS_NULL) return p;
  if (b->brushStyle == BS_HATCHED) {
    p.null = false;
    p.width = p.height = kHatchSide;
    const ULONG fore = PixelOf(t.format, b->colour);
    const ULONG back = PixelOf(t.format, s.bkColour);
    for (LONG y = 0; y < kHatchSide; ++y) {
      for (LONG x = 0; x < kHatchSide; ++x) {
        const bool on = eng_HatchBit(b->hatch, x, y);
        p.values.push_back(on ? fore : back);
        // In TRANSPARENT mode the hatch's gaps leave the target.
        p.keep.push_back(!on && s.bkMode == TRANSPARENT ? 1 : 0);
      }
    }
    return p;
  }
  if (b->brushStyle == BS_DIBPATTERN && b->packedDib.size() >= sizeof(BITMAPINFOHEADER)) {
    // The packed DIB was checked when the brush was made.
    BITMAPINFOHEADER h{};
    std::memcpy(&h, b->packedDib.data(), sizeof h);
    const ULONG colours = h.biBitCount <= 8 ? (h.biClrUsed != 0 ? h.biClrUsed : 1u << h.biBitCount) : 0;
    std::vector<RGBQUAD> table(colours);
    if (colours != 0) std::memcpy(table.data(), b->packedDib.data() + sizeof h, colours * sizeof(RGBQUAD));
    GdiBitmapView v{};
    v.width = h.biWidth;
    v.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    v.bitCount = h.biBitCount;
    v.rowBytes = static_cast<LONG>((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4);
    v.bottomUp = h.biHeight > 0;
    v.table = table.data();
    v.tableSize = colours;
    BYTE* bits = const_cast<BYTE*>(b->packedDib.data()) + sizeof h + colours * sizeof(RGBQUAD);
    const SURFOBJ so = SurfaceOf(v, bits);
    const Format f = FormatOf(v, false);
    p.null = false;
    p.width = v.width;
    p.height = v.height;
    for (LONG y = 0; y < v.height; ++y) {
      for (LONG x = 0; x < v.width; ++x) p.values.push_back(PixelOf(t.format, ColourOf(f, eng_GetPixel(&so, x, y))));
    }
    return p;
  }
  return SolidPattern(t, b->colour);
}

// A null brush draws nothing with an operation that reads the pattern; the others ignore it.
bool UsablePattern(const Target& t, Pattern& p, BYTE rop3)
{
  if (!p.null) return true;
  if ((((rop3 >> 4) ^ rop3) & 0x0F) != 0) return false;
  p = SolidPattern(t, 0);
  return true;
}

// The ROP3 of a mix (ROP2) with the pen or brush as the pattern: bit (P << 1 | D) of (mix - 1).
BYTE Rop3OfMix(int mix)
{
  const int code = mix - 1;
  BYTE rop3 = 0;
  for (int i = 0; i < 8; ++i) {
    const int p = (i >> 2) & 1;
    const int d = i & 1;
    if (((code >> (p * 2 + d)) & 1) != 0) rop3 = static_cast<BYTE>(rop3 | (1 << i));
  }
  return rop3;
}

// ---- Coverage ----

// The pixels a shape covers, in DC device pixels, kept inside the target's visible bounds.
struct Coverage {
  RECTL box{};
  std::vector<BYTE> on;

  explicit Coverage(const RECTL& bounds) : box(bounds)
  {
    if (box.right - box.left > kMaxCoverageSide) box.right = box.left + kMaxCoverageSide;
    if (box.bottom - box.top > kMaxCoverageSide) box.bottom = box.top + kMaxCoverageSide;
    if (box.right < box.left) box.right = box.left;
    if (box.bottom < box.top) box.bottom = box.top;
    on.assign(static_cast<size_t>(box.right - box.left) * static_cast<size_t>(box.bottom - box.top), 0);
  }
  size_t Index(LONG x, LONG y) const
  {
    return static_cast<size_t>(y - box.top) * static_cast<size_t>(box.right - box.left) +
           static_cast<size_t>(x - box.left);
  }
  bool Inside(LONG x, LONG y) const { return x >= box.left && x < box.right && y >= box.top && y < box.bottom; }
  void Set(LONG x, LONG y)
  {
    if (Inside(x, y)) on[Index(x, y)] = 1;
  }
  bool Has(LONG x, LONG y) const { return Inside(x, y) && on[Index(x, y)] != 0; }
  void Span(LONG y, LONG x0, LONG x1)
  {
    if (y < box.top || y >= box.bottom) return;
    x0 = std::max(x0, box.left);
    x1 = std::min(x1, box.right);
    for (LONG x = x0; x < x1; ++x) on[Index(x, y)] = 1;
  }
  void Rect(const RECTL& r)
  {
    for (LONG y = std::max(r.top, box.top); y < std::min(r.bottom, box.bottom); ++y) Span(y, r.left, r.right);
  }
  void Remove(const Coverage& other)
  {
    for (LONG y = box.top; y < box.bottom; ++y) {
      for (LONG x = box.left; x < box.right; ++x) {
        if (other.Has(x, y)) on[Index(x, y)] = 0;
      }
    }
  }
};

// Paints the covered pixels with the pattern through the ROP3 (no source).
void Paint(Target& t, const Coverage& c, const Pattern& p, BYTE rop3)
{
  if (p.null) return;
  for (LONG y = c.box.top; y < c.box.bottom; ++y) {
    for (LONG x = c.box.left; x < c.box.right; ++x) {
      if (c.on[c.Index(x, y)] == 0) continue;
      const LONG bx = t.X(x);
      const LONG by = t.Y(y);
      if (!t.Visible(bx, by)) continue;
      bool skip = false;
      const ULONG value = p.At(x, y, skip);
      if (skip) continue;
      const ULONG d = eng_GetPixel(&t.so, bx, by);
      eng_PutPixel(&t.so, bx, by, eng_ApplyRop3(rop3, value, 0, d) & t.mask);
    }
  }
}

// ---- Scan conversion ----

struct Pt {
  double x;
  double y;
};
using Figure = std::vector<Pt>;

// The spans [x0, x1) of pixel row y whose centres the figures (each closed) cover by the fill mode.
void RowSpans(const std::vector<Figure>& figures, LONG y, bool winding, std::vector<std::pair<LONG, LONG>>& spans)
{
  struct Crossing {
    double x;
    int direction;
  };
  std::vector<Crossing> crossings;
  const double yc = y + 0.5;
  for (const Figure& f : figures) {
    for (size_t i = 0; i < f.size(); ++i) {
      const Pt& a = f[i];
      const Pt& b = f[(i + 1) % f.size()];
      if (a.y == b.y) continue;
      const bool down = a.y < b.y;
      const double top = down ? a.y : b.y;
      const double bottom = down ? b.y : a.y;
      if (yc < top || yc >= bottom) continue;
      crossings.push_back(Crossing{a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y), down ? 1 : -1});
    }
  }
  std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
  spans.clear();
  int inside = 0;
  for (size_t i = 0; i + 1 < crossings.size(); ++i) {
    inside += winding ? crossings[i].direction : 1;
    const bool filled = winding ? inside != 0 : (inside % 2) != 0;
    if (!filled) continue;
    // Pixels whose centre lies in [x0, x1).
    const LONG x0 = static_cast<LONG>(std::ceil(crossings[i].x - 0.5));
    const LONG x1 = static_cast<LONG>(std::ceil(crossings[i + 1].x - 0.5));
    if (x0 >= x1) continue;
    if (!spans.empty() && spans.back().second >= x0) {
      spans.back().second = std::max(spans.back().second, x1);
    } else {
      spans.emplace_back(x0, x1);
    }
  }
}

// Fills figures (each closed) by the fill mode: a pixel is inside when its centre is.
void FillFigures(Coverage& c, const std::vector<Figure>& figures, bool winding)
{
  std::vector<std::pair<LONG, LONG>> spans;
  for (LONG y = c.box.top; y < c.box.bottom; ++y) {
    RowSpans(figures, y, winding, spans);
    for (const auto& [x0, x1] : spans) c.Span(y, x0, x1);
  }
}

void Disc(Coverage& c, Pt centre, double radius)
{
  const LONG top = static_cast<LONG>(std::floor(centre.y - radius));
  const LONG bottom = static_cast<LONG>(std::ceil(centre.y + radius));
  for (LONG y = top; y <= bottom; ++y) {
    const double dy = y + 0.5 - centre.y;
    const double half = radius * radius - dy * dy;
    if (half < 0) continue;
    const double w = std::sqrt(half);
    c.Span(y, static_cast<LONG>(std::ceil(centre.x - w - 0.5)), static_cast<LONG>(std::ceil(centre.x + w - 0.5)));
  }
}

// A one-pixel line from a to b, b excluded, as Bresenham steps it; `dashes` (on, off, ... lengths) split the
// pixels between the line and its gaps, counting on from `step`.
void ThinLine(Coverage& line, Coverage* gaps, POINTL a, POINTL b, const std::vector<ULONG>& dashes, ULONG& step)
{
  ULONG period = 0;
  for (ULONG d : dashes) period += d;
  const LONG dx = std::abs(b.x - a.x);
  const LONG dy = -std::abs(b.y - a.y);
  const LONG sx = a.x < b.x ? 1 : -1;
  const LONG sy = a.y < b.y ? 1 : -1;
  LONG err = dx + dy;
  LONG x = a.x;
  LONG y = a.y;
  while (x != b.x || y != b.y) {
    bool on = true;
    if (period != 0) {
      ULONG at = step % period;
      size_t i = 0;
      while (at >= dashes[i]) at -= dashes[i++];
      on = i % 2 == 0;
    }
    ++step;
    if (on) line.Set(x, y); else if (gaps != nullptr) gaps->Set(x, y);
    const LONG e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// A wide line: the band of the segment with round ends.
void WideLine(Coverage& c, Pt a, Pt b, double width)
{
  const double half = width / 2;
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  if (length > 0) {
    const double nx = -(b.y - a.y) / length * half;
    const double ny = (b.x - a.x) / length * half;
    FillFigures(c, {Figure{{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}},
                true);
  }
  Disc(c, a, half);
  Disc(c, b, half);
}

// One dash of a wide line from a to b with the pen's end cap: a flat cap ends at the point, a square one half
// the width past it, a round one with a half disc.
void WideDash(Coverage& c, Pt a, Pt b, double width, DWORD cap)
{
  const double half = width / 2;
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  if (length > 0) {
    const double ux = (b.x - a.x) / length;
    const double uy = (b.y - a.y) / length;
    if (cap == PS_ENDCAP_SQUARE) {
      a = Pt{a.x - ux * half, a.y - uy * half};
      b = Pt{b.x + ux * half, b.y + uy * half};
    }
    const double nx = -uy * half;
    const double ny = ux * half;
    FillFigures(c, {Figure{{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}},
                true);
  }
  if (cap == PS_ENDCAP_ROUND) {
    Disc(c, a, half);
    Disc(c, b, half);
  }
}

// Dash lengths of a geometric pen in device pixels, as the engine hands them to a driver: the built-in styles in
// pen widths, a user style in logical units, both scaled as the width is; empty for an unbroken line.
std::vector<double> WideDashesOf(const DcState& s, double width)
{
  const FrontObject* pen = s.pen;
  if ((pen->penStyle & PS_TYPE_MASK) != PS_GEOMETRIC) return {};
  std::vector<double> d;
  switch (pen->penStyle & PS_STYLE_MASK) {
    case PS_DASH: d = {3, 1}; break;
    case PS_DOT: d = {1, 1}; break;
    case PS_DASHDOT: d = {3, 1, 1, 1}; break;
    case PS_DASHDOTDOT: d = {3, 1, 1, 1, 1, 1}; break;
    case PS_USERSTYLE: {
      d.assign(pen->dashes.begin(), pen->dashes.end());
      if (d.size() % 2 != 0) d.insert(d.end(), pen->dashes.begin(), pen->dashes.end());
      double total = 0;
      for (double v : d) total += v;
      if (total <= 0) return {};
      // Logical units to pixels by the pen's own scale (its width in pixels over its logical width).
      const double scale = width / std::max<double>(1, pen->penWidth);
      for (double& v : d) v *= scale;
      return d;
    }
    default: return {};
  }
  for (double& v : d) v *= width;
  return d;
}

// Where a figure's stroke stands in its dash pattern: the dash (even index) or gap (odd) it is in and how much of
// it is left.
struct DashPlace {
  size_t index = 0;
  double left = -1;  // none yet: the pattern starts with its first dash
};

// Strokes a figure's segment from a to b with a dashed wide pen: the pattern runs on from `place` and each dash
// that falls on the segment is drawn with the pen's caps. The dashes' total is above 0.
void WideDashedSegment(Coverage& c, Pt a, Pt b, double width, DWORD cap, const std::vector<double>& dashes,
                       DashPlace& place)
{
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  if (place.left < 0) place = DashPlace{0, dashes[0]};
  const auto at = [&](double t) { return Pt{a.x + (b.x - a.x) * t / length, a.y + (b.y - a.y) * t / length}; };
  double t = 0;
  while (t < length) {
    while (place.left <= 0) {
      place.index = (place.index + 1) % dashes.size();
      place.left = dashes[place.index];
    }
    const double step = std::min(place.left, length - t);
    if (place.index % 2 == 0) WideDash(c, at(t), at(t + step), width, cap);
    t += step;
    place.left -= step;
  }
}

// Dash lengths of the cosmetic styles, in pixels.
std::vector<ULONG> DashesOf(const FrontObject* pen)
{
  switch (pen->penStyle & PS_STYLE_MASK) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    case PS_USERSTYLE: {
      std::vector<ULONG> d(pen->dashes.begin(), pen->dashes.end());
      if (std::all_of(d.begin(), d.end(), [](ULONG v) { return v == 0; })) d.clear();
      if (d.size() % 2 != 0) d.insert(d.end(), pen->dashes.begin(), pen->dashes.end());
      return d;
    }
    default: return {};
  }
}

bool PenDraws(const DcState& s)
{
  return s.pen != nullptr && (s.pen->penStyle & PS_STYLE_MASK) != PS_NULL;
}

// The pen's width in device pixels: 1 for a cosmetic pen, else the logical width scaled by the transform.
double PenWidth(const DcState& s)
{
  if (s.pen == nullptr || s.pen->penWidth <= 1) return 1;
  const XFORM m = front_LogicalToDevice(s);
  const double scale = std::sqrt(std::abs(static_cast<double>(m.eM11) * m.eM22 - static_cast<double>(m.eM12) * m.eM21));
  return std::max(1.0, s.pen->penWidth * scale);
}

// Strokes figures with the DC's pen into `line` (and the gaps of a styled cosmetic pen into `gaps`).
void StrokeFigures(const DcState& s, const std::vector<Figure>& figures, const std::vector<bool>& closed,
                   Coverage& line, Coverage& gaps)
{
  const double width = PenWidth(s);
  const std::vector<ULONG> dashes = width <= 1 ? DashesOf(s.pen) : std::vector<ULONG>{};
  const std::vector<double> wideDashes = width > 1 ? WideDashesOf(s, width) : std::vector<double>{};
  const DWORD cap = s.pen->penStyle & PS_ENDCAP_MASK;
  auto pixel = [](Pt p) { return POINTL{static_cast<LONG>(std::floor(p.x)), static_cast<LONG>(std::floor(p.y))}; };
  for (size_t f = 0; f < figures.size(); ++f) {
    const Figure& fig = figures[f];
    const size_t segments = closed[f] ? fig.size() : fig.size() - 1;
    ULONG step = 0;
    DashPlace place;
    for (size_t i = 0; i < segments; ++i) {
      const Pt a = fig[i];
      const Pt b = fig[(i + 1) % fig.size()];
      if (width <= 1) {
        ThinLine(line, &gaps, pixel(a), pixel(b), dashes, step);
      } else if (!wideDashes.empty()) {
        WideDashedSegment(line, a, b, width, cap, wideDashes, place);
      } else {
        WideLine(line, Pt{a.x, a.y}, Pt{b.x, b.y}, width);
      }
    }
  }
}

// Paints a stroke: the pen's colour through the mix, and the gaps of a styled pen in the background colour
// in OPAQUE mode.
void PaintStroke(Target& t, const DcState& s, const Coverage& line, const Coverage& gaps)
{
  const BYTE rop3 = Rop3OfMix(s.rop2);
  Paint(t, line, SolidPattern(t, s.pen->colour), rop3);
  if (s.bkMode == OPAQUE) Paint(t, gaps, SolidPattern(t, s.bkColour), rop3);
}

// The figures of a path in device pixels (pixel centres at .5), Beziers flattened.
void FiguresOf(PATHOBJ* path, std::vector<Figure>& figures, std::vector<bool>& closed)
{
  PATHOBJ_vEnumStart(path);
  PATHDATA pd{};
  BOOL more = TRUE;
  auto pt = [](POINTFIX p) { return Pt{p.x / 16.0 + 0.5, p.y / 16.0 + 0.5}; };
  while (more) {
    more = PATHOBJ_bEnum(path, &pd);
    ULONG i = 0;
    if ((pd.flags & PD_BEGINSUBPATH) != 0 && pd.count > 0) {
      figures.push_back(Figure{pt(pd.pptfx[0])});
      closed.push_back(false);
      i = 1;
    }
    if (figures.empty()) continue;
    Figure& f = figures.back();
    if ((pd.flags & PD_BEZIERS) != 0) {
      for (; i + 2 < pd.count; i += 3) {
        const Pt p0 = f.back();
        const Pt p1 = pt(pd.pptfx[i]);
        const Pt p2 = pt(pd.pptfx[i + 1]);
        const Pt p3 = pt(pd.pptfx[i + 2]);
        for (int k = 1; k <= kBezierSteps; ++k) {
          const double u = static_cast<double>(k) / kBezierSteps;
          const double v = 1 - u;
          f.push_back(Pt{v * v * v * p0.x + 3 * v * v * u * p1.x + 3 * v * u * u * p2.x + u * u * u * p3.x,
                         v * v * v * p0.y + 3 * v * v * u * p1.y + 3 * v * u * u * p2.y + u * u * u * p3.y});
        }
      }
    } else {
      for (; i < pd.count; ++i) f.push_back(pt(pd.pptfx[i]));
    }
    if ((pd.flags & PD_CLOSEFIGURE) != 0) closed.back() = true;
  }
}

// Whether a pixel centre lies in the ellipse of the box (continuous coordinates).
bool InEllipse(double cx, double cy, double rx, double ry, LONG x, LONG y)
{
  if (rx <= 0 || ry <= 0) return false;
  const double dx = (x + 0.5 - cx) / rx;
  const double dy = (y + 0.5 - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

void EllipseCoverage(Coverage& c, const RECTL& box, double inset)
{
  const double cx = (box.left + box.right) / 2.0;
  const double cy = (box.top + box.bottom) / 2.0;
  const double rx = (box.right - box.left) / 2.0 - inset;
  const double ry = (box.bottom - box.top) / 2.0 - inset;
  for (LONG y = box.top; y < box.bottom; ++y) {
    for (LONG x = box.left; x < box.right; ++x) {
      if (InEllipse(cx, cy, rx, ry, x, y)) c.Set(x, y);
    }
  }
}

}  // namespace

// ---- Regions ----

std::vector<RECTL> raster_PathRegion(PATHOBJ* path, bool winding)
{
  std::vector<Figure> figures;
  std::vector<bool> closed;
  FiguresOf(path, figures, closed);
  double top = 0;
  double bottom = 0;
  bool any = false;
  for (const Figure& f : figures) {
    for (const Pt& p : f) {
      top = any ? std::min(top, p.y) : p.y;
      bottom = any ? std::max(bottom, p.y) : p.y;
      any = true;
    }
  }
  std::vector<RECTL> out;
  if (!any) return out;
  // Rows of the same spans that follow one another become one rectangle each span.
  std::vector<std::pair<LONG, LONG>> spans;
  std::vector<std::pair<LONG, LONG>> previous;
  size_t previousStart = 0;
  const LONG last = static_cast<LONG>(std::ceil(bottom));
  for (LONG y = static_cast<LONG>(std::floor(top)); y <= last; ++y) {
    RowSpans(figures, y, winding, spans);
    if (!spans.empty() && spans == previous && out[previousStart].bottom == y) {
      for (size_t i = previousStart; i < out.size(); ++i) out[i].bottom = y + 1;
      continue;
    }
    previousStart = out.size();
    for (const auto& [x0, x1] : spans) out.push_back(RECTL{x0, y, x1, y + 1});
    previous = spans;
  }
  return out;
}

// ---- Shapes ----

BOOL raster_DrawPath(RasterDc* dc, PATHOBJ* path, bool stroke, bool fill)
{
  const DcState& s = dc->state;
  Target t;
  if (!OpenTarget(dc, s, t)) return TRUE;
  std::vector<Figure> figures;
  std::vector<bool> closed;
  FiguresOf(path, figures, closed);
  double left = 0, top = 0, right = 0, bottom = 0;
  bool first = true;
  for (const Figure& f : figures) {
    for (const Pt& p : f) {
      left = first ? p.x : std::min(left, p.x);
      top = first ? p.y : std::min(top, p.y);
      right = first ? p.x : std::max(right, p.x);
      bottom = first ? p.y : std::max(bottom, p.y);
      first = false;
    }
  }
  if (first) return TRUE;
  // The figures' bounds with the pen's reach beyond, cut far outside any bitmap so that sizes stay sane.
  const LONG reach = static_cast<LONG>(std::ceil(PenWidth(s))) + 1;
  auto side = [](double v) { return static_cast<LONG>(std::clamp(v, -kFarCoordinate, kFarCoordinate)); };
  const RECTL bounds = t.Limit(Grown(RECTL{side(std::floor(left)), side(std::floor(top)), side(std::ceil(right)),
                                           side(std::ceil(bottom))}, reach));
  if (fill) {
    Coverage area(bounds);
    FillFigures(area, figures, s.fillMode == WINDING);
    Paint(t, area, RealizeBrush(t, s.brush, s), Rop3OfMix(s.rop2));
  }
  if (stroke && PenDraws(s)) {
    Coverage line(bounds);
    Coverage gaps(bounds);
    StrokeFigures(s, figures, closed, line, gaps);
    PaintStroke(t, s, line, gaps);
  }
  return TRUE;
}

BOOL raster_Rectangle(RasterDc* dc, const RECTL& r)
{
  const DcState& s = dc->state;
  Target t;
  if (!OpenTarget(dc, s, t)) return TRUE;
  const RECTL bounds = t.Limit(Grown(r, static_cast<LONG>(std::ceil(PenWidth(s))) + 1));
  if (!PenDraws(s)) {
    // Without a pen the filled area is a pixel narrower and shorter.
    Coverage area(bounds);
    area.Rect(RECTL{r.left, r.top, r.right - 1, r.bottom - 1});
    Paint(t, area, RealizeBrush(t, s.brush, s), Rop3OfMix(s.rop2));
    return TRUE;
  }
  // The frame's one-pixel path runs through the outer pixels; a wider pen grows about it (inside the box for
  // PS_INSIDEFRAME).
  const LONG w = static_cast<LONG>(std::lround(PenWidth(s)));
  const bool inside = (s.pen->penStyle & PS_STYLE_MASK) == PS_INSIDEFRAME;
  const LONG out = inside ? 0 : (w - 1) / 2;
  const LONG in = inside ? w - 1 : w / 2;
  const RECTL outer{r.left - out, r.top - out, r.right + out, r.bottom + out};
  const RECTL inner{r.left + in + 1, r.top + in + 1, r.right - 1 - in, r.bottom - 1 - in};
  Coverage area(bounds);
  area.Rect(inner);
  Paint(t, area, RealizeBrush(t, s.brush, s), Rop3OfMix(s.rop2));
  Coverage frame(bounds);
  Coverage gaps(bounds);
  if (w <= 1) {
    const std::vector<Figure> box = {Figure{{double(r.left), double(r.top)},
                                            {double(r.right - 1), double(r.top)},
                                            {double(r.right - 1), double(r.bottom - 1)},
                                            {double(r.left), double(r.bottom - 1)}}};
    StrokeFigures(s, box, {true}, frame, gaps);
  } else {
    frame.Rect(outer);
    Coverage hole(bounds);
    hole.Rect(inner);
    frame.Remove(hole);
  }
  PaintStroke(t, s, frame, gaps);
  return TRUE;
}

BOOL raster_Ellipse(RasterDc* dc, const RECTL& r)
{
  const DcState& s = dc->state;
  Target t;
  if (!OpenTarget(dc, s, t)) return TRUE;
  const RECTL bounds = t.Limit(Grown(r, static_cast<LONG>(std::ceil(PenWidth(s))) + 1));
  Coverage area(bounds);
  if (!PenDraws(s)) {
    EllipseCoverage(area, RECTL{r.left, r.top, r.right - 1, r.bottom - 1}, 0);
    Paint(t, area, RealizeBrush(t, s.brush, s), Rop3OfMix(s.rop2));
    return TRUE;
  }
  const double w = PenWidth(s);
  const bool insideFrame = (s.pen->penStyle & PS_STYLE_MASK) == PS_INSIDEFRAME;
  const LONG grow = insideFrame ? 0 : static_cast<LONG>(w - 1) / 2;
  const RECTL outerBox{r.left - grow, r.top - grow, r.right + grow, r.bottom + grow};
  Coverage frame(bounds);
  EllipseCoverage(frame, outerBox, 0);
  EllipseCoverage(area, outerBox, w);
  frame.Remove(area);
  Paint(t, area, RealizeBrush(t, s.brush, s), Rop3OfMix(s.rop2));
  Paint(t, frame, SolidPattern(t, s.pen->colour), Rop3OfMix(s.rop2));
  return TRUE;
}

// ---- Blits ----

BOOL raster_PatBlt(RasterDc* dc, const RECTL& rect, const FrontObject* brush, DWORD rop)
{
  const DcState& s = dc->state;
  Target t;
  if (!OpenTarget(dc, s, t)) return TRUE;
  Coverage area(t.Limit(rect));
  area.Rect(rect);
  const BYTE rop3 = static_cast<BYTE>((rop >> 16) & 0xFF);
  Pattern p = RealizeBrush(t, brush != nullptr ? brush : s.brush, s);
  if (!UsablePattern(t, p, rop3)) return TRUE;
  Paint(t, area, p, rop3);
  return TRUE;
}

bool raster_SourceOfDc(HDC source, const DcState& target, RasterSource& out)
{
  GdiRasterTarget raw{};
  if (!gdi_LockDcTarget(source, &raw)) return false;
  const FrontDc* dc = front_FindAnyDc(source);
  out.view = raw.view;
  out.monochrome = raw.monochrome;
  out.zero = target.textColour;
  out.one = target.bkColour;
  out.background = dc != nullptr ? dc->state.bkColour : 0x00FFFFFF;
  out.origin = raw.origin;
  return true;
}

BOOL raster_Blt(RasterDc* dc, const RECTL& target, const RasterSource& source, const RECTL& from, DWORD rop,
                const COLORREF* transparent)
{
  const DcState& s = dc->state;
  Target t;
  if (!OpenTarget(dc, s, t)) return TRUE;
  const RECTL dst{std::min(target.left, target.right), std::min(target.top, target.bottom),
                  std::max(target.left, target.right), std::max(target.top, target.bottom)};
  const bool mirrorX = (target.right < target.left) != (from.right < from.left);
  const bool mirrorY = (target.bottom < target.top) != (from.bottom < from.top);
  const RECTL src{std::min(from.left, from.right), std::min(from.top, from.bottom), std::max(from.left, from.right),
                  std::max(from.top, from.bottom)};
  const LONG dw = dst.right - dst.left;
  const LONG dh = dst.bottom - dst.top;
  const LONG sw = src.right - src.left;
  const LONG sh = src.bottom - src.top;
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return TRUE;
  BYTE* sourceBits = const_cast<BYTE*>(source.view.bits);
  const SURFOBJ so = SurfaceOf(source.view, sourceBits);
  const Format sf = FormatOf(source.view, source.monochrome);
  const BYTE rop3 = static_cast<BYTE>((rop >> 16) & 0xFF);
  Pattern p = RealizeBrush(t, s.brush, s);
  if (!UsablePattern(t, p, rop3)) return TRUE;
  const ULONG sourceBackground = PixelOf(sf, source.background);
  // Pixel values of the source as the target stores them.
  auto convert = [&](ULONG v) -> ULONG {
    const bool sourceOne = sf.bitCount == 1;
    const bool targetOne = t.format.bitCount == 1;
    if (sourceOne && source.monochrome && !(targetOne && t.format.monochrome)) {
      return PixelOf(t.format, v != 0 ? source.one : source.zero);
    }
    if (targetOne && t.format.monochrome && !(sourceOne && source.monochrome)) {
      return v == sourceBackground ? 1 : 0;
    }
    if (sf.bitCount == t.format.bitCount && (sf.bitCount > 8 || SameTable(sf, t.format) ||
                                             (sourceOne && source.monochrome))) {
      return v;
    }
    return PixelOf(t.format, ColourOf(sf, v));
  };
  // The whole source is read before the target is written, so that an overlapping copy reads old pixels.
  Coverage area(t.Limit(dst));
  area.Rect(dst);
  struct Write {
    LONG x;
    LONG y;
    ULONG s;
  };
  std::vector<Write> writes;
  for (LONG y = area.box.top; y < area.box.bottom; ++y) {
    for (LONG x = area.box.left; x < area.box.right; ++x) {
      if (!area.Has(x, y) || !t.Visible(t.X(x), t.Y(y))) continue;
      LONG ox = x - dst.left;
      LONG oy = y - dst.top;
      if (mirrorX) ox = dw - 1 - ox;
      if (mirrorY) oy = dh - 1 - oy;
      // The source pixel under the centre of the target pixel.
      const LONG sx = src.left + (dw == sw ? ox : static_cast<LONG>((2 * static_cast<LONGLONG>(ox) + 1) * sw / (2 * static_cast<LONGLONG>(dw))));
      const LONG sy = src.top + (dh == sh ? oy : static_cast<LONG>((2 * static_cast<LONGLONG>(oy) + 1) * sh / (2 * static_cast<LONGLONG>(dh))));
      const LONG bx = sx + source.origin.x;
      const LONG by = sy + source.origin.y;
      if (bx < 0 || by < 0 || bx >= source.view.width || by >= source.view.height) continue;
      const ULONG v = eng_GetPixel(&so, bx, by);
      if (transparent != nullptr && ColourOf(sf, v) == (*transparent & 0x00FFFFFF)) continue;
      writes.push_back(Write{x, y, convert(v)});
    }
  }
  for (const Write& w : writes) {
    const LONG bx = t.X(w.x);
    const LONG by = t.Y(w.y);
    bool skip = false;
    const ULONG pattern = p.At(w.x, w.y, skip);
    const ULONG d = eng_GetPixel(&t.so, bx, by);
    eng_PutPixel(&t.so, bx, by, eng_ApplyRop3(rop3, pattern, w.s, d) & t.mask);
  }
  return TRUE;
}

// ---- Text ----

BOOL raster_Text(RasterDc* dc, const DcState& s, STROBJ* text, const RECTL* opaque)
{
  Target t;
  if (!OpenTarget(dc, s, t)) return TRUE;
  // Glyphs reach beyond the advance box by their side bearings and overhangs: a cell's height around it holds them.
  const RECTL& box = text->rclBkGround;
  RECTL bounds = t.Limit(Grown(box, std::max<LONG>(1, box.bottom - box.top)));
  if (opaque != nullptr) {
    const RECTL o = t.Limit(*opaque);
    if (o.left < o.right) {
      bounds = bounds.left < bounds.right ? RECTL{std::min(bounds.left, o.left), std::min(bounds.top, o.top),
                                                  std::max(bounds.right, o.right), std::max(bounds.bottom, o.bottom)}
                                          : o;
    }
  }
  const BYTE copy = Rop3OfMix(R2_COPYPEN);
  if (opaque != nullptr) {
    Coverage area(bounds);
    area.Rect(*opaque);
    Paint(t, area, SolidPattern(t, s.bkColour), copy);
  }
  if (s.bkMode == OPAQUE && text->cGlyphs > 0) {
    Coverage area(bounds);
    area.Rect(box);
    Paint(t, area, SolidPattern(t, s.bkColour), copy);
  }
  Coverage ink(bounds);
  STROBJ_vEnumStart(text);
  BOOL more = TRUE;
  while (more) {
    ULONG count = 0;
    GLYPHPOS* glyphs = nullptr;
    more = STROBJ_bEnum(text, &count, &glyphs);
    for (ULONG i = 0; i < count && glyphs != nullptr; ++i) {
      const GLYPHPOS& g = glyphs[i];
      if (g.pgdf == nullptr || g.pgdf->pgb == nullptr) continue;
      const GLYPHBITS* bits = g.pgdf->pgb;
      const LONG pitch = (bits->sizlBitmap.cx + 7) / 8;
      for (LONG y = 0; y < bits->sizlBitmap.cy; ++y) {
        for (LONG x = 0; x < bits->sizlBitmap.cx; ++x) {
          if ((bits->aj[y * pitch + x / 8] & (0x80 >> (x % 8))) == 0) continue;
          ink.Set(g.ptl.x + bits->ptlOrigin.x + x, g.ptl.y + bits->ptlOrigin.y + y);
        }
      }
    }
  }
  Paint(t, ink, SolidPattern(t, s.textColour), copy);
  return TRUE;
}

// ---- Pixels ----

COLORREF raster_GetPixel(RasterDc* dc, LONG x, LONG y)
{
  Target t;
  if (!OpenTarget(dc, dc->state, t) || !t.Visible(t.X(x), t.Y(y))) return CLR_INVALID;
  return ColourOf(t.format, eng_GetPixel(&t.so, t.X(x), t.Y(y)));
}

COLORREF raster_SetPixel(RasterDc* dc, LONG x, LONG y, COLORREF colour)
{
  Target t;
  if (!OpenTarget(dc, dc->state, t) || !t.Visible(t.X(x), t.Y(y))) return CLR_INVALID;
  const ULONG v = PixelOf(t.format, colour);
  eng_PutPixel(&t.so, t.X(x), t.Y(y), v);
  return ColourOf(t.format, v);
}

bool raster_ReadRgb(HDC dc, LONG& width, LONG& height, std::vector<BYTE>& rgb)
{
  GdiRasterTarget raw{};
  if (!gdi_LockDcTarget(dc, &raw)) return false;
  const SURFOBJ so = SurfaceOf(raw.view, raw.bits);
  const Format f = FormatOf(raw.view, raw.monochrome);
  width = raw.view.width;
  height = raw.view.height;
  rgb.clear();
  rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      const COLORREF c = ColourOf(f, eng_GetPixel(&so, x, y));
      rgb.insert(rgb.end(), {Red(c), Green(c), Blue(c)});
    }
  }
  return true;
}
