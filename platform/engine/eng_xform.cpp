// Transform objects and colour translation from every DIB format into the device's PAL_BGR colours.
#include <cmath>
#include <cstring>
#include <new>

#include "engine_internal.h"
#include "win/error.h"

namespace {

// Creates, queries and frees two kinds of object, handed out as pointers to their public records:
// 2D transforms, and translations from a source format's pixel values to 0x00RRGGBB colours. Each
// private struct has the public record as its first member, so the same address casts back to it.
// A transform keeps its coefficients as doubles and maps points forward, or through an inverse
// worked out on each call. A translation settles its source type at creation, with a filled table
// for up to 8 bits or channel masks for deeper formats, and lookups read that state without
// changing it.
struct EngXform {
  XFORMOBJ obj;
  double m[6];  // m11, m12, m21, m22, dx, dy
};

EngXform* XformOf(XFORMOBJ* pxo)
{
  return reinterpret_cast<EngXform*>(pxo);
}

LONG RoundToLong(double v)
{
  // lround takes halves away from zero, whatever the rounding mode: 2.5 becomes 3 and -2.5 becomes
  // -3.
  return static_cast<LONG>(std::lround(v));
}

ULONG g_xlateUniq = 0;

EngXlate* XlateOf(XLATEOBJ* pxlo)
{
  return reinterpret_cast<EngXlate*>(pxlo);
}

ULONG FromRgbQuad(const RGBQUAD& q)
{
  return static_cast<ULONG>(q.rgbBlue) | (static_cast<ULONG>(q.rgbGreen) << 8) | (static_cast<ULONG>(q.rgbRed) << 16);
}

// The component a mask selects, widened to 8 bits by repeating its high bits.
ULONG Component(ULONG value, DWORD mask)
{
  // Without this test an empty mask would send the search for its lowest set bit past bit 31.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  int bits = 0;
  while (shift + bits < 32 && ((mask >> (shift + bits)) & 1u) != 0) ++bits;
  ULONG v = (value & mask) >> shift;
  if (bits >= 8) return v >> (bits - 8);
  ULONG out = 0;
  int filled = 0;
  // Repeating v until at least 8 bits are filled, then dropping the excess, maps full scale to
  // 255. A 5-bit 0x10 is 0x210 after two rounds, 10 bits long, and the final shift by 2 leaves
  // 0x84.
  while (filled < 8) {
    out = (out << bits) | v;
    filled += bits;
  }
  return out >> (filled - 8);
}

}  // namespace

WINBASEAPI XFORMOBJ* plat_CreateXform(const XFORML* pxf)
{
  auto* x = new (std::nothrow) EngXform{};
  if (x == nullptr) return nullptr;
  const XFORML id{1, 0, 0, 1, 0, 0};
  const XFORML& f = pxf != nullptr ? *pxf : id;
  x->m[0] = f.eM11;
  x->m[1] = f.eM12;
  x->m[2] = f.eM21;
  x->m[3] = f.eM22;
  x->m[4] = f.eDx;
  x->m[5] = f.eDy;
  return &x->obj;
}

WINBASEAPI void plat_DeleteXform(XFORMOBJ* pxo)
{
  delete XformOf(pxo);
}

WINBASEAPI ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform)
{
  EngXform* x = XformOf(pxo);
  if (x == nullptr) return GX_IDENTITY;
  const double* m = x->m;
  if (pxform != nullptr) {
    *pxform = {static_cast<FLOATL>(m[0]), static_cast<FLOATL>(m[1]), static_cast<FLOATL>(m[2]),
               static_cast<FLOATL>(m[3]), static_cast<FLOATL>(m[4]), static_cast<FLOATL>(m[5])};
  }
  // Tested from the most general class down, so a matrix that both scales and moves reports
  // GX_SCALE, not GX_OFFSET.
  if (m[1] != 0 || m[2] != 0) return GX_GENERAL;
  if (m[0] != 1 || m[3] != 1) return GX_SCALE;
  if (m[4] != 0 || m[5] != 0) return GX_OFFSET;
  return GX_IDENTITY;
}

WINBASEAPI BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut)
{
  EngXform* x = XformOf(pxo);
  if (x == nullptr || (cPoints != 0 && (pvIn == nullptr || pvOut == nullptr)) || iMode > XF_INV_FXTOL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const double* m = x->m;
  const bool inverse = iMode == XF_INV_LTOL || iMode == XF_INV_FXTOL;
  double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
  if (inverse) {
    const double det = a * d - b * c;
    if (det == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The inverse offset is the original one put through the inverted matrix and negated. With a
    // scale of 2 and dx of 10, ia is 0.5 and ie is -5, so 30 maps back to 10.
    const double ie = -(e * ia + f * ic), iff = -(e * ib + f * id);
    a = ia, b = ib, c = ic, d = id, e = ie, f = iff;
  }
  // Fixed-point values carry 4 fraction bits: XF_LTOFX turns a result of 1.5 into 24, and
  // XF_INV_FXTOL divides its input by 16 before the inverse is applied.
  const double inScale = iMode == XF_INV_FXTOL ? 1.0 / 16 : 1.0;
  const double outScale = iMode == XF_LTOFX ? 16.0 : 1.0;
  // Points of both kinds are two LONGs; the output may be the input.
  auto* in = static_cast<const LONG*>(pvIn);
  auto* out = static_cast<LONG*>(pvOut);
  for (ULONG i = 0; i < cPoints; ++i) {
    // Both coordinates are read before either is written, which is what lets the output overwrite
    // the input.
    const double px = in[2 * i] * inScale;
    const double py = in[2 * i + 1] * inScale;
    const double qx = (px * a + py * c + e) * outScale;
    const double qy = (px * b + py * d + f) * outScale;
    out[2 * i] = RoundToLong(qx);
    out[2 * i + 1] = RoundToLong(qy);
  }
  return TRUE;
}

WINBASEAPI XLATEOBJ* plat_CreateXlate(ULONG iSrcFormat, const RGBQUAD* colours, ULONG count, const DWORD* masks)
{
  const ULONG bits = eng_FormatBits(iSrcFormat);
  if (bits == 0 || (bits <= 8 && colours == nullptr && count != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* x = new (std::nothrow) EngXlate{};
  if (x == nullptr) return nullptr;
  x->table = new std::vector<ULONG>();
  x->srcFormat = iSrcFormat;
  XLATEOBJ& o = x->obj;
  o.iUniq = ++g_xlateUniq;
  o.iDstType = static_cast<USHORT>(PAL_BGR);
  if (bits <= 8) {
    x->table->assign(size_t{1} << bits, 0);
    // Entries past count stay 0 and surplus colours are ignored: 4 bits with a count of 20 uses
    // the first 16.
    for (ULONG i = 0; i < count && i < x->table->size(); ++i) (*x->table)[i] = FromRgbQuad(colours[i]);
    o.flXlate = XO_TABLE;
    o.iSrcType = static_cast<USHORT>(PAL_INDEXED);
    o.cEntries = static_cast<ULONG>(x->table->size());
    // This points into the vector's storage, so the table must not be resized while the object is
    // in use.
    o.pulXlate = x->table->data();
  } else if (bits == 16) {
    const bool given = masks != nullptr && (masks[0] | masks[1] | masks[2]) != 0;
    // The masks are kept in the order red, green, blue. The default is 5 bits for each channel,
    // with the top bit of the pixel unused.
    x->masks[0] = given ? masks[0] : 0x7C00;
    x->masks[1] = given ? masks[1] : 0x03E0;
    x->masks[2] = given ? masks[2] : 0x001F;
    o.iSrcType = static_cast<USHORT>(PAL_BITFIELDS);
  } else if (masks != nullptr && (masks[0] | masks[1] | masks[2]) != 0) {
    // 24 and 32 bits with masks: each channel is taken from its mask, as a bit-field source would be.
    for (int i = 0; i < 3; ++i) x->masks[i] = masks[i];
    o.iSrcType = static_cast<USHORT>(PAL_BITFIELDS);
  } else if (bits == 24) {
    o.flXlate = XO_TRIVIAL;
    o.iSrcType = static_cast<USHORT>(PAL_BGR);
  } else {
    o.iSrcType = static_cast<USHORT>(PAL_BGR);
  }
  return &x->obj;
}

WINBASEAPI void plat_DeleteXlate(XLATEOBJ* pxlo)
{
  EngXlate* x = XlateOf(pxlo);
  if (x == nullptr) return;
  // EngXlate holds its table by raw pointer and has no destructor, so the table has to be freed
  // before its owner.
  delete x->table;
  delete x;
}

WINBASEAPI ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor)
{
  EngXlate* x = XlateOf(pxlo);
  if (x == nullptr) return iColor;
  switch (eng_FormatBits(x->srcFormat)) {
    case 1:
    case 4:
    case 8:
      return iColor < x->table->size() ? (*x->table)[iColor] : 0;
    case 16:
      return Component(iColor, x->masks[2]) | (Component(iColor, x->masks[1]) << 8) |
             (Component(iColor, x->masks[0]) << 16);
    case 24:
      if (x->masks[0] != 0) break;
      return iColor;
    default:
      if (x->masks[0] != 0) break;
      return iColor & 0x00FFFFFFu;  // the fourth byte of a 32-bit pixel carries no colour
  }
  return Component(iColor, x->masks[2]) | (Component(iColor, x->masks[1]) << 8) |
         (Component(iColor, x->masks[0]) << 16);
}

WINBASEAPI ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal)
{
  EngXlate* x = XlateOf(pxlo);
  if (x == nullptr || (iPal != XO_SRCPALETTE && iPal != XO_DESTPALETTE)) return 0;
  if (iPal == XO_DESTPALETTE) return 0;  // the device palette is PAL_BGR: no entries
  // Sources above 8 bits have an empty table and therefore report 0 entries.
  const ULONG n = static_cast<ULONG>(x->table->size());
  if (cPal == 0 || pPal == nullptr) return n;
  const ULONG c = cPal < n ? cPal : n;
  if (c != 0) std::memcpy(pPal, x->table->data(), c * sizeof(ULONG));
  return c;
}
