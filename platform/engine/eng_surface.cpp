// Surfaces of the engine (device surfaces and engine bitmaps), palettes, and the transfers the engine does on
// its own bitmaps: erase, bit-block transfer with every ROP4, copy and stretch.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "engine_internal.h"
#include "win/error.h"

namespace {

// Surfaces and palettes are handed out as handles that are the objects' own addresses, and two
// sets, each under its own mutex, record which addresses are live, so a handle is looked up before
// it is used. The transfers work on surfaces that pass HasBits: they put the target rectangle in
// order, cut it to surface and clip with ClippedParts, then go pixel by pixel through eng_GetPixel
// and eng_PutPixel. Those two check nothing, so bounds and format must be settled first. Raster
// operations are evaluated bitwise by eng_ApplyRop3 and cut to the pixel width before they are
// stored.
constexpr ROP4 kRopSrcCopy = 0xCCCC;
// A brush whose iSolidColor holds this value has no single colour, and EngBitBlt refuses it when
// the ROP needs a pattern.
constexpr ULONG kNoSolidColour = 0xFFFFFFFFu;

std::mutex g_surfacesLock;
// Guarded by g_surfacesLock, as is the counter below; membership is what makes a surface handle
// valid.
std::set<EngSurface*> g_surfaces;
ULONG g_surfaceUniq = 0;

// Colours are filled for PAL_INDEXED alone; the masks are kept in red, green, blue order whatever
// the mode.
struct EngPalette {
  ULONG mode;
  std::vector<ULONG> colours;
  FLONG masks[3];
};
std::mutex g_palettesLock;
std::set<EngPalette*> g_palettes;

// The surface is zeroed and enters the set before its creator fills it in. On failure no error
// code is set here, so the callers set it.
EngSurface* NewSurface()
{
  auto* s = new (std::nothrow) EngSurface{};
  if (s == nullptr) return nullptr;
  s->obj.hsurf = reinterpret_cast<HSURF>(s);
  std::lock_guard<std::mutex> guard(g_surfacesLock);
  s->obj.iUniq = ++g_surfaceUniq;
  g_surfaces.insert(s);
  return s;
}

// The gate for direct pixel access. A device surface fails it by its type, and an unknown format
// fails because it has 0 bits a pixel.
bool HasBits(const SURFOBJ* pso)
{
  return pso != nullptr && pso->iType == STYPE_BITMAP && pso->pvScan0 != nullptr && eng_FormatBits(pso->iBitmapFormat) != 0;
}

// Swaps reversed edges, so {10, 0, 4, 5} becomes {4, 0, 10, 5}. EngStretchBlt must take the
// mirroring from the caller's rectangle, since it is lost here.
RECTL Normalised(const RECTL& r)
{
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

// Right and bottom edges are exclusive, so rectangles that merely touch do not intersect. The
// output is written even when the result is false.
bool Intersect(const RECTL& a, const RECTL& b, RECTL& out)
{
  out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return out.left < out.right && out.top < out.bottom;
}

// The parts of the rectangle that the clip and the surface leave.
std::vector<RECTL> ClippedParts(const SURFOBJ* pso, CLIPOBJ* pco, const RECTL& rect)
{
  std::vector<RECTL> parts;
  RECTL onSurface{};
  if (!Intersect(rect, RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy}, onSurface)) return parts;
  // Without a clip, or with a trivial one, the surface's own bounds are the sole limit.
  if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL) {
    parts.push_back(onSurface);
    return parts;
  }
  if (pco->iDComplexity == DC_RECT) {
    RECTL r{};
    if (Intersect(onSurface, pco->rclBounds, r)) parts.push_back(r);
    return parts;
  }
  CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_ANY, 0);
  // Laid out as a count followed by rectangles, the form CLIPOBJ_bEnum fills; up to 16 rectangles
  // arrive in each call.
  struct {
    ULONG c;
    RECTL arcl[16];
  } run;
  BOOL more = TRUE;
  // The last batch can still carry rectangles when the enumeration returns FALSE, so each batch is
  // handled before the result is tested.
  while (more) {
    more = CLIPOBJ_bEnum(pco, sizeof run, reinterpret_cast<ULONG*>(&run));
    for (ULONG i = 0; i < run.c; ++i) {
      RECTL r{};
      if (Intersect(onSurface, run.arcl[i], r)) parts.push_back(r);
    }
  }
  return parts;
}

ULONG FormatMask(ULONG iFormat)
{
  const ULONG bits = eng_FormatBits(iFormat);
  // Shifting a 32-bit value by 32 is undefined, so the full width is its own case; 8 bits give
  // 0xFF.
  return bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
}

// The ROP byte is a truth table indexed by pattern*4 + source*2 + destination. Shifting by 2 lines
// up entries that differ in the source bit alone, and 0x33 keeps the four pairs. For 0xCC, 0x33 ^
// 0xCC is 0xFF, so the source counts; for 0xF0, 0x3C ^ 0xF0 is 0xCC, which leaves 0 under the
// mask.
bool RopUsesSource(BYTE rop3)
{
  return (((rop3 >> 2) ^ rop3) & 0x33) != 0;
}

// The same test for the pattern bit, whose entries lie 4 apart: 0xF0 gives 0xFF & 0x0F, so the
// pattern counts, while 0xCC gives 0xC0 & 0x0F, which is 0.
bool RopUsesPattern(BYTE rop3)
{
  return (((rop3 >> 4) ^ rop3) & 0x0F) != 0;
}

}  // namespace

// Adds one term for each set table bit, working on all 32 bit positions at once. For 0xCC the
// entries 2, 3, 6 and 7 are set; together they cover every p and d with s set, so the result is s.
// Inverting operations such as 0x55 also set bits above the pixel's width, so the caller must mask
// the result.
ULONG eng_ApplyRop3(BYTE rop3, ULONG p, ULONG s, ULONG d)
{
  ULONG result = 0;
  for (int i = 0; i < 8; ++i) {
    if (((rop3 >> i) & 1) == 0) continue;
    result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return result;
}

// A result of 0 marks a format the engine cannot address, which EngCreateBitmap and HasBits rely
// on to reject it.
ULONG eng_FormatBits(ULONG iFormat)
{
  switch (iFormat) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

// The caller must have checked HasBits and the coordinates. lDelta is negative for a bottom-up
// bitmap, hence the signed row offset from pvScan0.
ULONG eng_GetPixel(const SURFOBJ* pso, LONG x, LONG y)
{
  const BYTE* row = static_cast<const BYTE*>(pso->pvScan0) + static_cast<LONG_PTR>(y) * pso->lDelta;
  switch (pso->iBitmapFormat) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1, bit 5.
    case BMF_1BPP: return (row[x / 8] >> (7 - x % 8)) & 1u;
    // The even pixel of a pair sits in the high four bits.
    case BMF_4BPP: return (x % 2 == 0) ? (row[x / 2] >> 4) : (row[x / 2] & 15u);
    case BMF_8BPP: return row[x];
    case BMF_16BPP: return static_cast<ULONG>(row[2 * x] | (row[2 * x + 1] << 8));
    case BMF_24BPP:
      return static_cast<ULONG>(row[3 * x]) | (static_cast<ULONG>(row[3 * x + 1]) << 8) |
             (static_cast<ULONG>(row[3 * x + 2]) << 16);
    default: {
      ULONG v = 0;
      std::memcpy(&v, row + 4 * x, 4);
      return v;
    }
  }
}

// Mirrors the layouts of eng_GetPixel, under the same preconditions; a change to one needs the
// other. Below 8 bits a pixel the neighbours in the byte are read and kept.
void eng_PutPixel(SURFOBJ* pso, LONG x, LONG y, ULONG value)
{
  BYTE* row = static_cast<BYTE*>(pso->pvScan0) + static_cast<LONG_PTR>(y) * pso->lDelta;
  switch (pso->iBitmapFormat) {
    case BMF_1BPP: {
      const BYTE bit = static_cast<BYTE>(0x80u >> (x % 8));
      row[x / 8] = static_cast<BYTE>((value & 1u) ? (row[x / 8] | bit) : (row[x / 8] & ~bit));
      break;
    }
    case BMF_4BPP:
      row[x / 2] = static_cast<BYTE>((x % 2 == 0) ? ((row[x / 2] & 0x0F) | ((value & 15u) << 4))
                                                  : ((row[x / 2] & 0xF0) | (value & 15u)));
      break;
    case BMF_8BPP: row[x] = static_cast<BYTE>(value); break;
    case BMF_16BPP:
      row[2 * x] = static_cast<BYTE>(value);
      row[2 * x + 1] = static_cast<BYTE>(value >> 8);
      break;
    case BMF_24BPP:
      row[3 * x] = static_cast<BYTE>(value);
      row[3 * x + 1] = static_cast<BYTE>(value >> 8);
      row[3 * x + 2] = static_cast<BYTE>(value >> 16);
      break;
    default: std::memcpy(row + 4 * x, &value, 4); break;
  }
}

// The address is compared with the set and not dereferenced, so an unknown handle yields null. The
// lock covers the lookup alone; the caller must keep the surface from being deleted while using
// the pointer.
EngSurface* eng_SurfaceFromHandle(HSURF hsurf)
{
  auto* s = reinterpret_cast<EngSurface*>(hsurf);
  std::lock_guard<std::mutex> guard(g_surfacesLock);
  if (s == nullptr || g_surfaces.count(s) == 0) return nullptr;
  return s;
}

WINBASEAPI HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat)
{
  if (sizl.cx <= 0 || sizl.cy <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  EngSurface* s = NewSurface();
  if (s == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  s->obj.dhsurf = dhsurf;
  s->obj.sizlBitmap = sizl;
  s->obj.iBitmapFormat = iFormatCompat;
  // pvScan0 stays null, so HasBits turns this surface away from the engine's pixel loops.
  s->obj.iType = STYPE_DEVICE;
  return s->obj.hsurf;
}

WINBASEAPI HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits)
{
  const ULONG bits = eng_FormatBits(iFormat);
  constexpr LONG kMaxSide = 1 << 16;
  if (bits == 0 || sizl.cx <= 0 || sizl.cy <= 0 || sizl.cx > kMaxSide || sizl.cy > kMaxSide || lWidth < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, giving 8 words or 32
  // bytes.
  const LONG natural = static_cast<LONG>(((static_cast<ULONG>(sizl.cx) * bits + 31) / 32) * 4);
  const LONG stride = lWidth == 0 ? natural : lWidth;
  // A caller's stride may skip that padding but must hold the pixels, 30 bytes in the same
  // example.
  if (stride < static_cast<LONG>((static_cast<ULONG>(sizl.cx) * bits + 7) / 8)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(sizl.cy);
  EngSurface* s = NewSurface();
  if (s == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  BYTE* data = static_cast<BYTE*>(pvBits);
  if (data == nullptr) {
    s->owned = new (std::nothrow) BYTE[size];
    if (s->owned == nullptr) {
      // The surface is already registered, so it has to leave the set as well as be freed.
      EngDeleteSurface(s->obj.hsurf);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // Zero-filled even with BMF_NOZEROINIT: no uninitialised byte ever reaches a driver.
    std::memset(s->owned, 0, size);
    // When the caller supplies the bits, owned stays null and deleting the surface leaves that
    // memory alone.
    data = s->owned;
  }
  SURFOBJ& o = s->obj;
  o.sizlBitmap = sizl;
  o.cjBits = static_cast<ULONG>(size);
  o.pvBits = data;
  o.iBitmapFormat = iFormat;
  o.iType = STYPE_BITMAP;
  o.fjBitmap = static_cast<USHORT>(fl & BMF_TOPDOWN);
  if (fl & BMF_TOPDOWN) {
    o.pvScan0 = data;
    o.lDelta = stride;
  } else {
    // Row 0 is the last row in memory and the stride runs backwards: with 5 rows of 32 bytes,
    // pvScan0 is data + 128 and row 4 starts at data.
    o.pvScan0 = data + size - static_cast<size_t>(stride);
    o.lDelta = -stride;
  }
  return reinterpret_cast<HBITMAP>(o.hsurf);
}

WINBASEAPI BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks)
{
  EngSurface* s = eng_SurfaceFromHandle(hsurf);
  EngDevice* device = eng_Device(hdev);
  if (s == nullptr || device == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  s->obj.hdev = hdev;
  // The driver's device handle is copied into the surface, so the device must have its dhpdev
  // before surfaces are associated with it.
  s->obj.dhpdev = device->dhpdev;
  s->hooks = flHooks;
  return TRUE;
}

// Leaving the set under the lock lets just one of two concurrent callers find the surface; the
// other gets ERROR_INVALID_HANDLE. The memory is freed after the lock is released.
WINBASEAPI BOOL EngDeleteSurface(HSURF hsurf)
{
  EngSurface* s = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_surfacesLock);
    auto it = g_surfaces.find(reinterpret_cast<EngSurface*>(hsurf));
    if (it == g_surfaces.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    s = *it;
    g_surfaces.erase(it);
  }
  delete[] s->owned;
  delete s;
  return TRUE;
}

// Takes no lock and keeps no count: the result points into the surface and ends with
// EngDeleteSurface. That is why unlocking has nothing to do.
WINBASEAPI SURFOBJ* EngLockSurface(HSURF hsurf)
{
  EngSurface* s = eng_SurfaceFromHandle(hsurf);
  return s != nullptr ? &s->obj : nullptr;
}

WINBASEAPI void EngUnlockSurface(SURFOBJ*)
{
}

WINBASEAPI FLONG plat_GetSurfaceHooks(HSURF hsurf)
{
  EngSurface* s = eng_SurfaceFromHandle(hsurf);
  return s != nullptr ? s->hooks : 0;
}

WINBASEAPI HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                     FLONG flBlue)
{
  constexpr ULONG kMaxColours = 1u << 16;
  // The colour table is checked for indexed palettes alone, as the other modes ignore it.
  if ((iMode != PAL_INDEXED && iMode != PAL_BITFIELDS && iMode != PAL_RGB && iMode != PAL_BGR && iMode != PAL_CMYK) ||
      (iMode == PAL_INDEXED && (cColors > kMaxColours || (cColors != 0 && pulColors == nullptr)))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* p = new (std::nothrow) EngPalette{};
  if (p == nullptr) return nullptr;
  p->mode = iMode;
  // The colours are copied, so the caller's array need not outlive the call.
  if (iMode == PAL_INDEXED) p->colours.assign(pulColors, pulColors + cColors);
  p->masks[0] = flRed;
  p->masks[1] = flGreen;
  p->masks[2] = flBlue;
  std::lock_guard<std::mutex> guard(g_palettesLock);
  g_palettes.insert(p);
  return reinterpret_cast<HPALETTE>(p);
}

WINBASEAPI BOOL EngDeletePalette(HPALETTE hpal)
{
  auto* p = reinterpret_cast<EngPalette*>(hpal);
  {
    std::lock_guard<std::mutex> guard(g_palettesLock);
    if (g_palettes.erase(p) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  delete p;
  return TRUE;
}

WINBASEAPI BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor)
{
  if (pso == nullptr || prcl == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A surface without addressable bits reports success with nothing drawn.
  if (!HasBits(pso)) return TRUE;
  for (const RECTL& r : ClippedParts(pso, nullptr, Normalised(*prcl))) {
    for (LONG y = r.top; y < r.bottom; ++y) {
      for (LONG x = r.left; x < r.right; ++x) eng_PutPixel(pso, x, y, iColor & FormatMask(pso->iBitmapFormat));
    }
  }
  return TRUE;
}

WINBASEAPI BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                          RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                          ROP4 rop4)
{
  // The low byte applies where the mask is set and the high byte where it is clear. Equal bytes,
  // as in 0xCCCC, make the mask irrelevant, so it is then neither required nor read.
  const BYTE fore = static_cast<BYTE>(rop4 & 0xFF);
  const BYTE back = static_cast<BYTE>((rop4 >> 8) & 0xFF);
  const bool masked = fore != back;
  const bool needSource = RopUsesSource(fore) || RopUsesSource(back);
  const bool needPattern = RopUsesPattern(fore) || RopUsesPattern(back);
  // Operands are required only if one of the two ROPs depends on them, so a pattern fill may pass
  // a null source. A needed pattern must be a solid colour.
  if (!HasBits(psoTrg) || prclTrg == nullptr || (needSource && (!HasBits(psoSrc) || pptlSrc == nullptr)) ||
      (masked && (psoMask == nullptr || psoMask->iBitmapFormat != BMF_1BPP || !HasBits(psoMask))) ||
      (needPattern && (pbo == nullptr || pbo->iSolidColor == kNoSolidColour))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECTL target = Normalised(*prclTrg);
  const ULONG mask = FormatMask(psoTrg->iBitmapFormat);
  const ULONG pattern = needPattern ? pbo->iSolidColor : 0;
  const POINTL maskOrigin = pptlMask != nullptr ? *pptlMask : POINTL{0, 0};
  for (const RECTL& r : ClippedParts(psoTrg, pco, target)) {
    // The source is read whole before the target is written, so that an overlapping copy reads old pixels.
    const LONG w = r.right - r.left;
    std::vector<ULONG> source;
    if (needSource) {
      source.assign(static_cast<size_t>(w) * static_cast<size_t>(r.bottom - r.top), 0);
      for (LONG y = r.top; y < r.bottom; ++y) {
        for (LONG x = r.left; x < r.right; ++x) {
          // Offsets count from the unclipped target, not from the part, so clipping does not shift
          // the picture: with target.left 10 and source x 100, a part starting at 14 reads from
          // 104.
          const LONG sx = pptlSrc->x + (x - target.left);
          const LONG sy = pptlSrc->y + (y - target.top);
          // Pixels outside the source enter the ROP as 0 and skip the colour translation.
          ULONG v = 0;
          if (sx >= 0 && sy >= 0 && sx < psoSrc->sizlBitmap.cx && sy < psoSrc->sizlBitmap.cy) {
            v = eng_GetPixel(psoSrc, sx, sy);
            if (pxlo != nullptr) v = XLATEOBJ_iXlate(pxlo, v);
          }
          source[static_cast<size_t>(y - r.top) * static_cast<size_t>(w) + static_cast<size_t>(x - r.left)] = v;
        }
      }
    }
    for (LONG y = r.top; y < r.bottom; ++y) {
      for (LONG x = r.left; x < r.right; ++x) {
        BYTE rop = fore;
        if (masked) {
          const LONG mx = maskOrigin.x + (x - target.left);
          const LONG my = maskOrigin.y + (y - target.top);
          // Outside the mask's bitmap a pixel counts as clear and takes the background ROP.
          const bool set = mx >= 0 && my >= 0 && mx < psoMask->sizlBitmap.cx && my < psoMask->sizlBitmap.cy &&
                           eng_GetPixel(psoMask, mx, my) != 0;
          rop = set ? fore : back;
        }
        const ULONG s = needSource ? source[static_cast<size_t>(y - r.top) * static_cast<size_t>(w) +
                                            static_cast<size_t>(x - r.left)]
                                   : 0;
        const ULONG d = eng_GetPixel(psoTrg, x, y);
        eng_PutPixel(psoTrg, x, y, eng_ApplyRop3(rop, pattern, s, d) & mask);
      }
    }
  }
  (void)pptlBrush;  // a solid pattern has no origin
  return TRUE;
}

WINBASEAPI BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                            POINTL* pptlSrc)
{
  // 0xCC depends on neither pattern nor mask, so those arguments can be null.
  return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, kRopSrcCopy);
}

WINBASEAPI BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                              COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                              POINTL* pptlMask, ULONG iMode)
{
  if (!HasBits(psoDest) || !HasBits(psoSrc) || prclDest == nullptr || prclSrc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECTL dst = Normalised(*prclDest);
  const bool mirrorX = prclDest->right < prclDest->left;
  const bool mirrorY = prclDest->bottom < prclDest->top;
  const LONG dw = dst.right - dst.left;
  const LONG dh = dst.bottom - dst.top;
  const LONG sw = prclSrc->right - prclSrc->left;
  const LONG sh = prclSrc->bottom - prclSrc->top;
  // An empty rectangle is a success with nothing to draw, and leaving here also keeps the
  // divisions below from dividing by zero.
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return TRUE;
  const ULONG mask = FormatMask(psoDest->iBitmapFormat);
  for (const RECTL& r : ClippedParts(psoDest, pco, dst)) {
    for (LONG y = r.top; y < r.bottom; ++y) {
      LONG oy = y - dst.top;
      // Mirroring reverses the offset within the target: in a height of 4, row 0 samples as row 3.
      if (mirrorY) oy = dh - 1 - oy;
      // The source pixel under the centre of the target pixel.
      const LONG sy = prclSrc->top + static_cast<LONG>((2 * static_cast<LONGLONG>(oy) + 1) * sh / (2 * static_cast<LONGLONG>(dh)));
      for (LONG x = r.left; x < r.right; ++x) {
        LONG ox = x - dst.left;
        if (mirrorX) ox = dw - 1 - ox;
        // Shrinking 4 pixels to 2 takes source pixels 1 and 3; enlarging 2 to 4 takes 0, 0, 1, 1.
        // The products are 64-bit so that large sizes do not overflow.
        const LONG sx = prclSrc->left + static_cast<LONG>((2 * static_cast<LONGLONG>(ox) + 1) * sw / (2 * static_cast<LONGLONG>(dw)));
        // Unlike EngBitBlt, which reads such pixels as 0, this leaves the target pixel unchanged.
        if (sx < 0 || sy < 0 || sx >= psoSrc->sizlBitmap.cx || sy >= psoSrc->sizlBitmap.cy) continue;
        if (psoMask != nullptr && HasBits(psoMask)) {
          // The mask is addressed by the source offset, so it is stretched along with the picture;
          // where it is clear or ends, the target keeps its pixel.
          const LONG mx = (pptlMask != nullptr ? pptlMask->x : 0) + (sx - prclSrc->left);
          const LONG my = (pptlMask != nullptr ? pptlMask->y : 0) + (sy - prclSrc->top);
          if (mx < 0 || my < 0 || mx >= psoMask->sizlBitmap.cx || my >= psoMask->sizlBitmap.cy ||
              eng_GetPixel(psoMask, mx, my) == 0) {
            continue;
          }
        }
        ULONG v = eng_GetPixel(psoSrc, sx, sy);
        if (pxlo != nullptr) v = XLATEOBJ_iXlate(pxlo, v);
        eng_PutPixel(psoDest, x, y, v & mask);
      }
    }
  }
  (void)pca;
  (void)pptlHTOrg;
  (void)iMode;
  return TRUE;
}
