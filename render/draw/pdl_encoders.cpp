// The encoders of the operator catalogue: opcode, then operands in order, through the byte writers.
#include "render/draw/pdl_encoders.h"

#include <cmath>
#include <cstdint>

#include "render/draw/pdl_opcodes.h"

namespace {

// Turns each drawing operator's arguments into stream bytes on a PdlWriter. An encoder with
// pointer arguments first rejects a missing array or an oversized glyph run, then chains the
// opcode and operands through a local Emit and returns its Done(). Emit holds the only state, the
// result of the writes so far, so a chain needs no test after each call. Numbers go out as given:
// the caller must already have picked a form whose operand widths hold them. Operators announcing
// raw data write only its length, and the caller must send exactly that many bytes next.
constexpr int kMatrixCount = 6;
constexpr FLOAT kComponentScale = 255.0f;
constexpr FLOAT kTenths = 10.0f;

// Collects the results of one operator's writes. After the first refused write nothing more is written, so a
// failed operator never leaves later operands behind a gap in the stream.
class Emit {
 public:
  // The writer is borrowed: Emit neither checks nor frees it, so it must outlive the chain.
  explicit Emit(PdlWriter* w) : w_(w) {}
  Emit& Op(PdlOpcode code) { return U16(code); }
  Emit& U8(DWORD v) { return Put(pdl_PutU8, v); }
  Emit& U16(DWORD v) { return Put(pdl_PutU16, v); }
  Emit& U32(DWORD v) { return Put(pdl_PutU32, v); }
  // Sign extension keeps the two's complement pattern: -2 becomes 0xFFFFFFFE, and its low half
  // FFFE is the 16-bit operand. There is no range test here, so the value must already lie in
  // -32768 to 32767.
  Emit& I16(LONG v) { return U16(static_cast<DWORD>(v)); }
  Emit& F32(FLOAT v) {
    // pdl_PutFloat takes a FLOAT and so cannot go through Put; the same test of r_ is repeated
    // here, as in VarInt and Bytes, to keep a failed chain silent.
    if (r_ == 0) r_ = pdl_PutFloat(w_, v);
    return *this;
  }
  Emit& VarInt(LONG v) {
    if (r_ == 0) r_ = pdl_PutVarInt(w_, v);
    return *this;
  }
  Emit& Bytes(const BYTE* b, DWORD n) {
    if (r_ == 0) r_ = pdl_PutBytes(w_, b, n);
    return *this;
  }
  // Reads six floats without a null test, so an encoder that receives a matrix pointer must reject
  // null before it gets here.
  Emit& Matrix(const FLOAT* m) {
    for (int i = 0; i < kMatrixCount; ++i) F32(m[i]);
    return *this;
  }
  Emit& I16Pairs(const LONG* xy, DWORD pairs) {
    // The test of r_ ends the loop at the first refusal instead of walking the rest of a long
    // array with calls that do nothing.
    for (DWORD i = 0; r_ == 0 && i < 2 * pairs; ++i) I16(xy[i]);
    return *this;
  }
  Emit& F32Pairs(const FLOAT* xy, DWORD pairs) {
    for (DWORD i = 0; r_ == 0 && i < 2 * pairs; ++i) F32(xy[i]);
    return *this;
  }
  // Kind byte, then the colour: one grey byte or R, G, B.
  Emit& Colour(BYTE kind, DWORD rgb) {
    U8(kind);
    if (kind == PDL_COLOUR_GREY) return U8(rgb & 0xFF);
    // The shifted values still carry the higher components: 0x123456 passes 0x12, 0x1234 and
    // 0x123456. The colour relies on each one's low byte being the one written, giving 12, 34, 56.
    if (kind == PDL_COLOUR_RGB) return U8(rgb >> 16).U8(rgb >> 8).U8(rgb);
    // The kind byte is already out when an unknown kind is found. Setting r_ makes the rest of the
    // chain write nothing and Done() report the failure.
    r_ = -1;
    return *this;
  }
  // The same colour as f32 components, each byte / 255.
  Emit& RealColour(BYTE kind, DWORD rgb) {
    U8(kind);
    if (kind == PDL_COLOUR_GREY) return F32(Component(rgb));
    if (kind == PDL_COLOUR_RGB) return F32(Component(rgb >> 16)).F32(Component(rgb >> 8)).F32(Component(rgb));
    r_ = -1;
    return *this;
  }
  // 0 means that no write was refused, which also holds when a loop had no elements to write.
  int Done() const { return r_; }

 private:
  // Shared path of the integer writes: the byte writer is passed as a function pointer and is
  // called only while no earlier write has failed.
  Emit& Put(int (*put)(PdlWriter*, DWORD), DWORD v) {
    if (r_ == 0) r_ = put(w_, v);
    return *this;
  }
  // Masks to the low byte first, so callers may pass a shifted colour whole: 0x336699 >> 8 is
  // 0x3366, its low byte 0x66 is 102, and 102 / 255 gives 0.4.
  static FLOAT Component(DWORD v) { return static_cast<FLOAT>(v & 0xFF) / kComponentScale; }
  PdlWriter* w_;
  // Starts at 0 and is never set back, so each operator needs a fresh Emit.
  int r_ = 0;
};

// Arguments are checked before the opcode, so that a bad call writes nothing.
bool Missing(const void* p, DWORD count) { return count > 0 && p == nullptr; }

// Glyph codes travel with a u16 byte count, so a run holds at most 32767 codes.
constexpr DWORD kMaxRunCodes = 0xFFFF / 2;
// A null pointer is accepted for an empty run, since no code is read then.
bool BadRun(const WORD* codes, WORD count) { return Missing(codes, count) || count > kMaxRunCodes; }

// For operators that consist of the opcode alone.
int Bare(PdlWriter* w, PdlOpcode code) { return Emit(w).Op(code).Done(); }

// Rows are padded to whole bytes: width 10 takes (10 + 7) / 8 = 2 bytes, so 3 rows take 6. The
// largest size, 8192 x 65535, still fits a DWORD.
DWORD MonoPatternBytes(WORD width, WORD height) { return (static_cast<DWORD>(width) + 7) / 8 * height; }

// Adds a half and floors, so 297.06 becomes 2970.6, then 2971, then 297.1. Negative halves round
// upwards: -0.25 gives -0.2.
FLOAT RoundToTenth(FLOAT v) { return std::floor(v * kTenths + 0.5f) / kTenths; }

}  // namespace

int pdl_EncodeAA(PdlWriter* w, const SHORT m[6]) {
  if (m == nullptr) return -1;
  Emit e(w);
  e.Op(PDL_OP_AA);
  for (int i = 0; i < kMatrixCount; ++i) e.I16(m[i]);
  return e.Done();
}
int pdl_EncodeAa(PdlWriter* w, const FLOAT m[6]) {
  return m == nullptr ? -1 : Emit(w).Op(PDL_OP_Aa).Matrix(m).Done();
}
// The edges are not range-tested here; pdl_RectFitsInt16 tells whether all four fit this form, and
// Ab carries them as reals.
int pdl_EncodeAB(PdlWriter* w, LONG left, LONG top, LONG right, LONG bottom) {
  return Emit(w).Op(PDL_OP_AB).I16(left).I16(top).I16(right).I16(bottom).Done();
}
int pdl_EncodeAb(PdlWriter* w, FLOAT left, FLOAT top, FLOAT right, FLOAT bottom) {
  return Emit(w).Op(PDL_OP_Ab).F32(left).F32(top).F32(right).F32(bottom).Done();
}
int pdl_EncodeAC(PdlWriter* w) { return Bare(w, PDL_OP_AC); }
int pdl_EncodeAD(PdlWriter* w, LONG width) { return Emit(w).Op(PDL_OP_AD).I16(width).Done(); }
int pdl_EncodeAd(PdlWriter* w, FLOAT width) { return Emit(w).Op(PDL_OP_Ad).F32(width).Done(); }
int pdl_EncodeAE(PdlWriter* w, BYTE cap) { return Emit(w).Op(PDL_OP_AE).U8(cap).Done(); }
int pdl_EncodeAF(PdlWriter* w, BYTE join) { return Emit(w).Op(PDL_OP_AF).U8(join).Done(); }
// The limit travels as a single byte, so this form can only express whole limits from 0 to 255; Ag
// carries a real one.
int pdl_EncodeAG(PdlWriter* w, LONG limit) { return Emit(w).Op(PDL_OP_AG).U8(static_cast<DWORD>(limit)).Done(); }
int pdl_EncodeAg(PdlWriter* w, FLOAT limit) { return Emit(w).Op(PDL_OP_Ag).F32(limit).Done(); }

int pdl_EncodeAH(PdlWriter* w, BYTE kind, LONG offset, const LONG* lengths, BYTE count) {
  // The lengths matter only for a dash array, so other kinds may pass null whatever the count
  // says.
  if (kind == PDL_DASH_ARRAY && Missing(lengths, count)) return -1;
  Emit e(w);
  e.Op(PDL_OP_AH).U8(kind);
  // A reader learns from the kind byte whether more operands follow, so offset and count must stay
  // out for the other kinds.
  if (kind != PDL_DASH_ARRAY) return e.Done();
  e.I16(offset).U8(count);
  for (DWORD i = 0; i < count; ++i) e.I16(lengths[i]);
  return e.Done();
}
int pdl_EncodeAh(PdlWriter* w, BYTE kind, FLOAT offset, const FLOAT* lengths, BYTE count) {
  if (kind == PDL_DASH_ARRAY && Missing(lengths, count)) return -1;
  Emit e(w);
  e.Op(PDL_OP_Ah).U8(kind);
  if (kind != PDL_DASH_ARRAY) return e.Done();
  e.F32(offset).U8(count);
  for (DWORD i = 0; i < count; ++i) e.F32(lengths[i]);
  return e.Done();
}

int pdl_EncodeAI(PdlWriter* w, BYTE value) { return Emit(w).Op(PDL_OP_AI).U8(value).Done(); }
int pdl_EncodeAJ(PdlWriter* w, BYTE rule) { return Emit(w).Op(PDL_OP_AJ).U8(rule).Done(); }
int pdl_EncodeAK(PdlWriter* w, BYTE mode) { return Emit(w).Op(PDL_OP_AK).U8(mode).Done(); }
int pdl_EncodeAL(PdlWriter* w, BYTE kind, DWORD code) { return Emit(w).Op(PDL_OP_AL).U8(kind).U32(code).Done(); }
int pdl_EncodeAM(PdlWriter* w, BYTE target, BYTE kind, DWORD rgb) {
  return Emit(w).Op(PDL_OP_AM).U8(target).Colour(kind, rgb).Done();
}
int pdl_EncodeAN(PdlWriter* w, LONG x, LONG y, BYTE target, BYTE kind, DWORD rgb, BYTE hatch) {
  Emit e(w);
  e.Op(PDL_OP_AN).I16(x).I16(y).U8(target).Colour(kind, rgb);
  // An unknown colour kind or an earlier refused write ends here with -1, and the hatch byte is
  // not written.
  return e.Done() != 0 ? -1 : e.U8(hatch).Done();
}
int pdl_EncodeAn(PdlWriter* w, FLOAT x, FLOAT y, BYTE target, BYTE kind, DWORD rgb, BYTE hatch) {
  Emit e(w);
  e.Op(PDL_OP_An).F32(x).F32(y).U8(target).RealColour(kind, rgb);
  return e.Done() != 0 ? -1 : e.U8(hatch).Done();
}
int pdl_EncodeAO(PdlWriter* w, LONG x, LONG y, BYTE target, BYTE kind, DWORD rgb, WORD width, WORD height,
                 const BYTE* bits) {
  // Uses the same size as the write below, so the check covers exactly the bytes that will be
  // read. A pattern of zero width or height needs no bits and may pass null.
  if (Missing(bits, MonoPatternBytes(width, height))) return -1;
  Emit e(w);
  e.Op(PDL_OP_AO).I16(x).I16(y).U8(target).Colour(kind, rgb);
  if (e.Done() != 0) return -1;
  return e.U8(PDL_PATTERN_ONE_BIT).U16(width).U16(height).Bytes(bits, MonoPatternBytes(width, height)).Done();
}
int pdl_EncodeAo(PdlWriter* w, FLOAT x, FLOAT y, BYTE target, BYTE kind, DWORD rgb, WORD width, WORD height,
                 const BYTE* bits) {
  if (Missing(bits, MonoPatternBytes(width, height))) return -1;
  Emit e(w);
  e.Op(PDL_OP_Ao).F32(x).F32(y).U8(target).RealColour(kind, rgb);
  if (e.Done() != 0) return -1;
  return e.U8(PDL_PATTERN_ONE_BIT).U16(width).U16(height).Bytes(bits, MonoPatternBytes(width, height)).Done();
}
// The kind goes out as a plain byte, without the check that Colour makes, because the colours are
// in the pixels. byteCount is not derived from width and height, so the caller must pass a size
// that matches them.
int pdl_EncodeAP(PdlWriter* w, LONG x, LONG y, BYTE target, BYTE kind, WORD width, WORD height,
                 const BYTE* pixels, DWORD byteCount) {
  if (Missing(pixels, byteCount)) return -1;
  return Emit(w)
      .Op(PDL_OP_AP).I16(x).I16(y).U8(target).U8(kind).U8(PDL_COMPONENT_BITS).U16(width).U16(height)
      .U8(PDL_COLOUR_PATTERN_FORMAT).U32(byteCount).Bytes(pixels, byteCount)
      .Done();
}
int pdl_EncodeAQ(PdlWriter* w, BYTE target, BYTE mode, BYTE kind, DWORD rgb) {
  return Emit(w).Op(PDL_OP_AQ).U8(target).U8(mode).Colour(kind, rgb).Done();
}
int pdl_EncodeAR(PdlWriter* w) { return Bare(w, PDL_OP_AR); }
// The entry count and the byte count are separate operands and are not compared, so the caller
// must keep them in step.
int pdl_EncodeAV(PdlWriter* w, BYTE kind, WORD entries, const BYTE* palette, WORD byteCount) {
  if (Missing(palette, byteCount)) return -1;
  return Emit(w)
      .Op(PDL_OP_AV).U8(kind).U8(PDL_COMPONENT_BITS).U16(entries).U16(byteCount).Bytes(palette, byteCount)
      .Done();
}

int pdl_EncodeBA(PdlWriter* w) { return Bare(w, PDL_OP_BA); }
int pdl_EncodeBB(PdlWriter* w, LONG x, LONG y) { return Emit(w).Op(PDL_OP_BB).I16(x).I16(y).Done(); }
int pdl_EncodeBb(PdlWriter* w, FLOAT x, FLOAT y) { return Emit(w).Op(PDL_OP_Bb).F32(x).F32(y).Done(); }
int pdl_EncodeBC(PdlWriter* w) { return Bare(w, PDL_OP_BC); }
int pdl_EncodeBD(PdlWriter* w) { return Bare(w, PDL_OP_BD); }
int pdl_EncodeBP(PdlWriter* w, const LONG* xy, WORD count) {
  if (Missing(xy, count)) return -1;
  return Emit(w).Op(PDL_OP_BP).U16(count).I16Pairs(xy, count).Done();
}
int pdl_EncodeBp(PdlWriter* w, const FLOAT* xy, WORD count) {
  if (Missing(xy, count)) return -1;
  return Emit(w).Op(PDL_OP_Bp).U16(count).F32Pairs(xy, count).Done();
}
int pdl_EncodeB0(PdlWriter* w, LONG currentX, LONG currentY, const LONG* xy, WORD count) {
  if (Missing(xy, count)) return -1;
  // Differences of two LONGs need 33 bits; one that does not fit a vint's 32 is refused before any byte.
  std::int64_t px = currentX;
  std::int64_t py = currentY;
  // A dry run over all differences, so that a refusal comes before the opcode. The 64-bit px and
  // py make each subtraction exact, whatever the signs of its operands.
  for (DWORD i = 0; i < count; ++i) {
    const std::int64_t dx = xy[2 * i] - px;
    const std::int64_t dy = xy[2 * i + 1] - py;
    if (dx < INT32_MIN || dx > INT32_MAX || dy < INT32_MIN || dy > INT32_MAX) return -1;
    px = xy[2 * i];
    py = xy[2 * i + 1];
  }
  Emit e(w);
  e.Op(PDL_OP_B0).U16(count);
  // Back to the current point, because the dry run left px and py at the last point.
  px = currentX;
  py = currentY;
  for (DWORD i = 0; i < count; ++i) {
    // The casts lose nothing, as the dry run bounded each difference. From (10, 10), the points
    // (15, 8) and (15, 20) are written as 5, -2 and then 0, 12.
    e.VarInt(static_cast<LONG>(xy[2 * i] - px)).VarInt(static_cast<LONG>(xy[2 * i + 1] - py));
    px = xy[2 * i];
    py = xy[2 * i + 1];
  }
  return e.Done();
}
int pdl_EncodeBU(PdlWriter* w, const LONG* xy, WORD segments) {
  if (Missing(xy, segments)) return -1;
  // The count operand is in segments while I16Pairs counts points: 2 segments write the number 2,
  // then 6 points, which are 12 values. The array must hold 6 values a segment.
  return Emit(w).Op(PDL_OP_BU).U16(segments).I16Pairs(xy, 3 * static_cast<DWORD>(segments)).Done();
}
int pdl_EncodeBu(PdlWriter* w, const FLOAT* xy, WORD segments) {
  if (Missing(xy, segments)) return -1;
  return Emit(w).Op(PDL_OP_Bu).U16(segments).F32Pairs(xy, 3 * static_cast<DWORD>(segments)).Done();
}

int pdl_EncodeCc(PdlWriter* w, FLOAT cx, FLOAT cy, FLOAT rx, FLOAT ry, FLOAT start, FLOAT end) {
  return Emit(w).Op(PDL_OP_Cc).F32(cx).F32(cy).F32(rx).F32(ry).F32(start).F32(end).Done();
}
int pdl_EncodeCG(PdlWriter* w, LONG x0, LONG y0, LONG x1, LONG y1) {
  return Emit(w).Op(PDL_OP_CG).I16(x0).I16(y0).I16(x1).I16(y1).Done();
}
int pdl_EncodeCg(PdlWriter* w, FLOAT x0, FLOAT y0, FLOAT x1, FLOAT y1) {
  return Emit(w).Op(PDL_OP_Cg).F32(x0).F32(y0).F32(x1).F32(y1).Done();
}
int pdl_EncodeCp(PdlWriter* w, FLOAT x, FLOAT y, WORD width, WORD height, BYTE polarity, const FLOAT m[6],
                 DWORD byteCount) {
  if (m == nullptr) return -1;
  return Emit(w).Op(PDL_OP_Cp).F32(x).F32(y).U16(width).U16(height).U8(polarity).Matrix(m).U32(byteCount).Done();
}

int pdl_EncodeCq(PdlWriter* w, const PdlImageOperands* image) {
  if (image == nullptr) return -1;
  // The same conditions as the writing below, tested early so that a missing palette fails before
  // the opcode. A palette that would not be written may be null; changing one set of conditions
  // means changing the other.
  if (image->dataFlag == PDL_DATA_PRESENT || image->compression != PDL_COMPRESSION_NONE) {
    const bool palette = image->colourKind >= PDL_COLOUR_FIRST_PALETTE && image->colourKind <= PDL_COLOUR_LAST_PALETTE;
    if (palette && Missing(image->palette, image->paletteBytes)) return -1;
  }
  Emit e(w);
  e.Op(PDL_OP_Cq).F32(image->x).F32(image->y).Matrix(image->transform).U16(image->width).U16(image->height);
  e.U8(image->maskFlag);
  // The mask length is present only with its flag, so an image without a mask goes straight from
  // the mask flag to the data flag.
  if (image->maskFlag == PDL_MASK_PRESENT) e.U8(0).U32(image->maskBytes);
  e.U8(image->dataFlag);
  // Without data and without compression the header ends at the data flag. A compression other
  // than none still gets the descriptor, even when the flag says that no data is present.
  if (image->dataFlag != PDL_DATA_PRESENT && image->compression == PDL_COMPRESSION_NONE) return e.Done();
  e.U8(image->colourKind);
  // Only kinds in the palette range carry their palette inline; any other kind goes from the kind
  // byte straight to the image format.
  if (image->colourKind >= PDL_COLOUR_FIRST_PALETTE && image->colourKind <= PDL_COLOUR_LAST_PALETTE) {
    e.U8(PDL_COMPONENT_BITS).U16(image->paletteEntries).U16(image->paletteBytes);
    e.Bytes(image->palette, image->paletteBytes);
  }
  return e.U8(PDL_IMAGE_FORMAT).U8(image->bitsPerComponent).U8(image->compression).U32(image->dataBytes).Done();
}

int pdl_EncodeDA(PdlWriter* w, WORD fontId) { return Emit(w).Op(PDL_OP_DA).U16(fontId).Done(); }
int pdl_EncodeDb(PdlWriter* w, const FLOAT m[6]) {
  return m == nullptr ? -1 : Emit(w).Op(PDL_OP_Db).Matrix(m).Done();
}

namespace {

// Common tail of the text operators. It continues the caller's Emit, so a failure in the position
// or the advances also stops the codes. BadRun must have passed first: 32767 codes give a byte
// count of 65534, while 32768 would give 65536, which no longer fits the u16.
int Codes(Emit& e, const WORD* codes, WORD count) {
  e.U16(2 * static_cast<DWORD>(count));
  for (DWORD i = 0; i < count; ++i) e.U16(codes[i]);
  return e.Done();
}

}  // namespace

int pdl_EncodeDC(PdlWriter* w, LONG x, LONG y, LONG advance, const WORD* codes, WORD count) {
  if (BadRun(codes, count)) return -1;
  Emit e(w);
  // One advance serves the whole run; the marker byte before it distinguishes this layout from the
  // advance list that DD writes.
  e.Op(PDL_OP_DC).I16(x).I16(y).U8(PDL_RUN_ONE_ADVANCE).I16(advance);
  return Codes(e, codes, count);
}
int pdl_EncodeDc(PdlWriter* w, FLOAT x, FLOAT y, FLOAT advance, const WORD* codes, WORD count) {
  if (BadRun(codes, count)) return -1;
  Emit e(w);
  e.Op(PDL_OP_Dc).F32(x).F32(y).U8(PDL_RUN_ONE_ADVANCE).F32(advance);
  return Codes(e, codes, count);
}
int pdl_EncodeDD(PdlWriter* w, LONG x, LONG y, const LONG* advances, const WORD* codes, WORD count) {
  // The test for zero keeps count - 1 from wrapping to a huge number. A run of 4 codes has 3
  // advances; a run of 1 or 0 has none, so advances may then be null.
  const DWORD n = count > 0 ? count - 1u : 0;
  if (BadRun(codes, count) || Missing(advances, n)) return -1;
  Emit e(w);
  e.Op(PDL_OP_DD).I16(x).I16(y).U8(PDL_RUN_ADVANCES).U16(n);
  for (DWORD i = 0; i < n; ++i) e.I16(advances[i]);
  return Codes(e, codes, count);
}
int pdl_EncodeDd(PdlWriter* w, FLOAT x, FLOAT y, const FLOAT* advances, const WORD* codes, WORD count) {
  const DWORD n = count > 0 ? count - 1u : 0;
  if (BadRun(codes, count) || Missing(advances, n)) return -1;
  Emit e(w);
  e.Op(PDL_OP_Dd).F32(x).F32(y).U8(PDL_RUN_ADVANCES).U16(n);
  for (DWORD i = 0; i < n; ++i) e.F32(advances[i]);
  return Codes(e, codes, count);
}
int pdl_EncodeDE(PdlWriter* w, LONG x, LONG y) {
  return Emit(w).Op(PDL_OP_DE).I16(x).I16(y).U8(PDL_GLYPH_IMAGE_KIND).U16(0).U16(PDL_GLYPH_IMAGE_COUNT).Done();
}
// The zero operand widens to a float along with the position, so the operands take 15 bytes
// instead of 9. The opcode and the kind byte match the integer form, and nothing written here
// marks which one was used.
int pdl_EncodeDEReal(PdlWriter* w, FLOAT x, FLOAT y) {
  return Emit(w).Op(PDL_OP_DE).F32(x).F32(y).U8(PDL_GLYPH_IMAGE_KIND).F32(0.0f).U16(PDL_GLYPH_IMAGE_COUNT).Done();
}
int pdl_EncodeDH(PdlWriter* w, DWORD offset) { return Emit(w).Op(PDL_OP_DH).U32(offset).Done(); }
// Two bytes of offset against the four of DH. The value is already in units when it arrives;
// nothing is converted here, nor in DM and Dm.
int pdl_EncodeDL(PdlWriter* w, WORD offsetUnits) { return Emit(w).Op(PDL_OP_DL).U16(offsetUnits).Done(); }
int pdl_EncodeDI(PdlWriter* w, LONG x, LONG y, DWORD offset) {
  return Emit(w).Op(PDL_OP_DI).I16(x).I16(y).U32(offset).Done();
}
int pdl_EncodeDi(PdlWriter* w, FLOAT x, FLOAT y, DWORD offset) {
  return Emit(w).Op(PDL_OP_Di).F32(x).F32(y).U32(offset).Done();
}
int pdl_EncodeDM(PdlWriter* w, LONG x, LONG y, WORD offsetUnits) {
  return Emit(w).Op(PDL_OP_DM).I16(x).I16(y).U16(offsetUnits).Done();
}
int pdl_EncodeDm(PdlWriter* w, FLOAT x, FLOAT y, WORD offsetUnits) {
  return Emit(w).Op(PDL_OP_Dm).F32(x).F32(y).U16(offsetUnits).Done();
}

// The fields are added, not masked, so b must stay within 0 to 3 and c within 0 to 15 or they
// spill into the field above. For example 1, 2, 5 gives 64 + 32 + 5 = 101.
int pdl_EncodeEA(PdlWriter* w, BYTE a, BYTE b, BYTE c) {
  // One byte: a in bits 6-7, b in bits 4-5, c in bits 0-3.
  return Emit(w).Op(PDL_OP_EA).U8(static_cast<DWORD>(a) * 64 + static_cast<DWORD>(b) * 16 + c).Done();
}
int pdl_EncodeEB(PdlWriter* w) { return Bare(w, PDL_OP_EB); }
int pdl_EncodeEc(PdlWriter* w, BYTE colourMode, BYTE trayCode, BYTE paperCode, FLOAT width, FLOAT height) {
  Emit e(w);
  e.Op(PDL_OP_Ec).U8(colourMode).U8(trayCode).U8(paperCode);
  // For any other paper code the sizes are ignored and left out of the stream.
  if (paperCode == PDL_PAPER_CUSTOM) e.F32(RoundToTenth(width)).F32(RoundToTenth(height));
  return e.Done();
}
int pdl_EncodeED(PdlWriter* w) { return Bare(w, PDL_OP_ED); }
int pdl_EncodeEE(PdlWriter* w, const BYTE* name, WORD length) {
  if (Missing(name, length)) return -1;
  return Emit(w).Op(PDL_OP_EE).U16(length).Bytes(name, length).Done();
}
int pdl_EncodeEF(PdlWriter* w) { return Bare(w, PDL_OP_EF); }
// The selector goes before the length, so the name starts two bytes later than in EE.
int pdl_EncodeEH(PdlWriter* w, const BYTE* name, WORD length) {
  if (Missing(name, length)) return -1;
  return Emit(w).Op(PDL_OP_EH).U16(PDL_OVERLAY_SELECT).U16(length).Bytes(name, length).Done();
}
int pdl_EncodeEg(PdlWriter* w, const BYTE* name, WORD length, const FLOAT m[6], BYTE placement) {
  // Both pointers are tested before the opcode; a name of length 0 may be null, but the matrix is
  // required in every case.
  if (Missing(name, length) || m == nullptr) return -1;
  return Emit(w).Op(PDL_OP_Eg).U16(length).Bytes(name, length).Matrix(m).U8(placement).Done();
}
// The length is a single byte here, not the u16 used for names, which limits the text to 255
// bytes.
int pdl_EncodeEP(PdlWriter* w, const BYTE* text, BYTE length) {
  if (Missing(text, length)) return -1;
  return Emit(w).Op(PDL_OP_EP).U8(length).Bytes(text, length).Done();
}

int pdl_EncodeFA(PdlWriter* w, BYTE kind, WORD value) { return Emit(w).Op(PDL_OP_FA).U8(kind).U16(value).Done(); }
int pdl_EncodeFB(PdlWriter* w) { return Bare(w, PDL_OP_FB); }
int pdl_EncodeFC(PdlWriter* w) { return Bare(w, PDL_OP_FC); }
int pdl_EncodeFE(PdlWriter* w, BYTE value) { return Emit(w).Op(PDL_OP_FE).U8(value).Done(); }
int pdl_EncodeFF(PdlWriter* w, BYTE flags) { return Emit(w).Op(PDL_OP_FF).U8(flags).Done(); }
// The two values go out as separate bytes, unlike EA, which packs its three into one.
int pdl_EncodeFH(PdlWriter* w, BYTE a, BYTE b) { return Emit(w).Op(PDL_OP_FH).U8(a).U8(b).Done(); }
int pdl_EncodeFI(PdlWriter* w, BYTE value) { return Emit(w).Op(PDL_OP_FI).U8(value).Done(); }
