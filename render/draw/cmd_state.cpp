// State commands: the cached ones write their operator only when the value differs from the last one written
// (or the cache is off), and store the value after a successful write; the pattern and orientation commands
// are never cached but make the cached colour and pattern stale.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "render/draw/cmd_context.h"
#include "render/draw/pdl_forms.h"

namespace {

// Turns requests for graphics state into operators on ctx->stream and leaves out those that would
// change nothing, with ctx->cache standing for what the printer already holds. A cached setter
// compares the request through Suppressed, calls an encoder and records the new value for the next
// comparison. Several setters choose between an integer and a float operator by testing whether
// the operands fit. Solid colour and pattern displace each other, so setting one makes the other
// stale through kForgotten or a null patternBytes. The setters answer 0 when written or suppressed
// and -1 when encoding fails.
constexpr DWORD kForgotten = 0xFFFFFFFF;
constexpr BYTE kDashSolid = 1;
constexpr BYTE kDashArray = 6;
constexpr BYTE kNoDash = 255;
constexpr BYTE kColourGrey = 3;
constexpr BYTE kColourRgb = 4;
constexpr BYTE kBackgroundTransparent = 2;
constexpr WORD kSeeThroughSide = 8;
constexpr BYTE kSeeThroughRows[kSeeThroughSide] = {0xBB, 0xBB, 0xEE, 0xEE, 0xBB, 0xBB, 0xEE, 0xEE};
constexpr BYTE kFfBitA = 0x01;
constexpr BYTE kFfBitB = 0x04;
constexpr BYTE kFaSlotKind = 1;

// With valid at 0 nothing is held back, yet the setters still record what they write. `same` is
// computed by the caller beforehand, so the comparison runs even when the cache is off.
bool Suppressed(const CommandContext* ctx, bool same) { return ctx->cache->valid != 0 && same; }

// Floats compare as numbers, so a NaN never matches and the operator goes out.
bool SameFloat(FLOAT a, FLOAT b) { return a == b; }

// Compares bits, not numbers: 0.0 and -0.0 differ and the matrix goes out again, while a NaN with
// the same bits matches. The size is spelled out because the array parameters are plain pointers
// here.
bool SameMatrix(const FLOAT a[6], const FLOAT b[6]) { return std::memcmp(a, b, 6 * sizeof(FLOAT)) == 0; }

// The packed 0x00RRGGBB of a colour operand; a grey byte stands for g x 0x010101.
DWORD PackColour(BYTE kind, const BYTE* colour) {
  // A missing colour packs as 0, the same as black.
  if (colour == nullptr) return 0;
  // Grey 0x80 packs to 0x808080, just as RGB 80 80 80 does, which is why the setters compare the
  // kind along with the packed value.
  if (kind == kColourGrey) return colour[0] * 0x010101u;
  // The top byte stays 0, so no packed colour can equal kForgotten and a forgotten colour always
  // goes out again.
  return (static_cast<DWORD>(colour[0]) << 16) | (static_cast<DWORD>(colour[1]) << 8) | colour[2];
}

// Tests a point by passing it as both corners of a rectangle.
bool OriginFitsInt16(LONG x, LONG y) { return pdl_RectFitsInt16(x, y, x, y); }

// The cache owns the copy of the pattern bytes. The null left behind marks that no pattern is
// cached, so a later comparison cannot touch freed memory.
void DropPattern(GraphicsStateCache* c) {
  delete[] c->patternBytes;
  c->patternBytes = nullptr;
}

// A pattern replaces the solid colour in the printer.
void ForgetColourAndPattern(GraphicsStateCache* c) {
  c->colour = kForgotten;
  DropPattern(c);
}

}  // namespace

int pdl_SetTransform(CommandContext* ctx, const FLOAT m[6]) {
  // On a match nothing reaches the stream, so the cache has to agree with the transform the
  // printer really has.
  if (Suppressed(ctx, SameMatrix(ctx->cache->transform, m))) return 0;
  if (pdl_EncodeAa(&ctx->stream, m) != 0) return -1;
  std::memcpy(ctx->cache->transform, m, sizeof ctx->cache->transform);
  return 0;
}

// Records a matrix without writing an operator. A later pdl_SetTransform with the same six values
// is then suppressed while the cache is valid.
void pdl_CacheTransform(CommandContext* ctx, const FLOAT m[6]) {
  std::memcpy(ctx->cache->transform, m, sizeof ctx->cache->transform);
}

void pdl_GetCachedTransform(const CommandContext* ctx, FLOAT m[6]) {
  std::memcpy(m, ctx->cache->transform, sizeof ctx->cache->transform);
}

int pdl_SetLineWidth(CommandContext* ctx, FLOAT width) {
  if (Suppressed(ctx, SameFloat(ctx->cache->lineWidth, width))) return 0;
  // The integer operator serves widths that pdl_FitsInt16 accepts, the float operator the others.
  // The cache keeps the float in both cases, so the form used does not affect the next comparison.
  const int rc = pdl_FitsInt16(width) ? pdl_EncodeAD(&ctx->stream, static_cast<LONG>(width))
                                      : pdl_EncodeAd(&ctx->stream, width);
  if (rc != 0) return -1;
  ctx->cache->lineWidth = width;
  return 0;
}

int pdl_SetLineCap(CommandContext* ctx, DWORD cap) {
  if (Suppressed(ctx, ctx->cache->lineCap == cap)) return 0;
  // Only the low byte goes out, but the whole DWORD is cached: 0x101 after 0x001 counts as a
  // change and writes the same byte again.
  if (pdl_EncodeAE(&ctx->stream, static_cast<BYTE>(cap)) != 0) return -1;
  ctx->cache->lineCap = cap;
  return 0;
}

int pdl_SetLineJoin(CommandContext* ctx, DWORD join) {
  if (Suppressed(ctx, ctx->cache->lineJoin == join)) return 0;
  if (pdl_EncodeAF(&ctx->stream, static_cast<BYTE>(join)) != 0) return -1;
  ctx->cache->lineJoin = join;
  return 0;
}

int pdl_SetMiterLimit(CommandContext* ctx, FLOAT limit) {
  if (Suppressed(ctx, SameFloat(ctx->cache->miterLimit, limit))) return 0;
  // The integer form is tested against 8 bits here, not the 16 bits used for the line width.
  const int rc = pdl_FitsInt8(limit) ? pdl_EncodeAG(&ctx->stream, static_cast<LONG>(limit))
                                     : pdl_EncodeAg(&ctx->stream, limit);
  if (rc != 0) return -1;
  ctx->cache->miterLimit = limit;
  return 0;
}

// Only the array kind uses offset and values; for the others both are dropped and the kind alone
// is compared. An array kind with too many values, or with a count but no values, falls back to
// solid, while a count of 0 stays an array.
int pdl_SetLineDash(CommandContext* ctx, BYTE kind, FLOAT offset, DWORD count, const FLOAT* values) {
  // A count past one byte would wrap into a different pattern; such a line is drawn solid.
  if (kind == kDashArray && (count > kDashValuesMax || (count > 0 && values == nullptr))) kind = kDashSolid;
  if (kind != kDashArray) {
    if (Suppressed(ctx, ctx->cache->dashKind == kind)) return 0;
    ctx->cache->dashKind = kind;
    return pdl_EncodeAH(&ctx->stream, kind, 0, nullptr, 0) != 0 ? -1 : 0;
  }
  // A dash array is never compared; afterwards no solid line is cached.
  ctx->cache->dashKind = kNoDash;
  // One operator carries the offset and all lengths in a single number form, so one value that
  // does not fit sends the whole dash as floats.
  bool whole = pdl_FitsInt16(offset);
  for (DWORD i = 0; whole && i < count; ++i) whole = pdl_FitsInt16(values[i]);
  if (!whole) return pdl_EncodeAh(&ctx->stream, kind, offset, values, static_cast<BYTE>(count)) != 0 ? -1 : 0;
  // The fixed array is large enough because a count above kDashValuesMax was already turned into a
  // solid line.
  LONG lengths[kDashValuesMax];
  for (DWORD i = 0; i < count; ++i) lengths[i] = static_cast<LONG>(values[i]);
  return pdl_EncodeAH(&ctx->stream, kind, static_cast<LONG>(offset), lengths, static_cast<BYTE>(count)) != 0 ? -1
                                                                                                            : 0;
}

// Converts to floats so that pdl_SetLineDash makes all the decisions. Values in the 16-bit range
// convert exactly, and the integer operator gets them back unchanged.
int pdl_SetLineDashInt(CommandContext* ctx, BYTE kind, LONG offset, DWORD count, const LONG* values) {
  // Without values the count becomes 0, so an array kind goes out as an empty array instead of
  // falling back to solid.
  if (count > 0 && values == nullptr) count = 0;
  std::unique_ptr<FLOAT[]> floats;
  if (count > 0) {
    floats.reset(new (std::nothrow) FLOAT[count]);
    if (!floats) return 0;
    for (DWORD i = 0; i < count; ++i) floats[i] = static_cast<FLOAT>(values[i]);
  }
  // With a count of 0 the pointer is null, which pdl_SetLineDash accepts.
  return pdl_SetLineDash(ctx, kind, static_cast<FLOAT>(offset), count, floats.get());
}

int pdl_EmitAI(CommandContext* ctx, DWORD value) {
  if (Suppressed(ctx, ctx->cache->pageOptionAI == value)) return 0;
  if (pdl_EncodeAI(&ctx->stream, static_cast<BYTE>(value)) != 0) return -1;
  ctx->cache->pageOptionAI = value;
  return 0;
}

int pdl_SetFillRule(CommandContext* ctx, SHORT rule) {
  if (Suppressed(ctx, ctx->cache->fillRule == rule)) return 0;
  if (pdl_EncodeAJ(&ctx->stream, static_cast<BYTE>(rule)) != 0) return -1;
  ctx->cache->fillRule = rule;
  return 0;
}

int pdl_SetPaintMode(CommandContext* ctx, SHORT mode) {
  if (Suppressed(ctx, ctx->cache->paintMode == mode)) return 0;
  if (pdl_EncodeAK(&ctx->stream, static_cast<BYTE>(mode)) != 0) return -1;
  ctx->cache->paintMode = mode;
  return 0;
}

int pdl_SetRasterOp(CommandContext* ctx, SHORT kind, DWORD code) {
  GraphicsStateCache* c = ctx->cache;
  // Kind and code form one state; a change in either sends both again.
  if (Suppressed(ctx, c->rasterOpKind == kind && c->rasterOpCode == code)) return 0;
  if (pdl_EncodeAL(&ctx->stream, static_cast<BYTE>(kind), code) != 0) return -1;
  c->rasterOpKind = kind;
  c->rasterOpCode = code;
  // The printer resets its colour with a new raster operation.
  c->colour = kForgotten;
  return 0;
}

void pdl_GetCachedRasterOp(const CommandContext* ctx, SHORT* kind, DWORD* code) {
  if (kind != nullptr) *kind = ctx->cache->rasterOpKind;
  if (code != nullptr) *code = ctx->cache->rasterOpCode;
}

int pdl_SetColour(CommandContext* ctx, BYTE target, BYTE kind, const BYTE* colour) {
  GraphicsStateCache* c = ctx->cache;
  const DWORD packed = PackColour(kind, colour);
  // All three parts must match. After a pattern or a new raster operation the cached colour is
  // kForgotten, so this test fails and the colour is written.
  if (Suppressed(ctx, c->colourTarget == target && c->colourKind == kind && c->colour == packed)) return 0;
  if (pdl_EncodeAM(&ctx->stream, target, kind, packed) != 0) return -1;
  c->colourTarget = target;
  c->colourKind = kind;
  c->colour = packed;
  // The solid colour displaces the pattern, so the same pattern requested next has to be sent
  // again.
  DropPattern(c);
  return 0;
}

int pdl_SetColourPattern(CommandContext* ctx, LONG x, LONG y, BYTE target, BYTE kind, BYTE bits, SHORT width,
                         SHORT height, BYTE plane, LONG byteCount, const BYTE* bytes) {
  if (byteCount < 0 || (byteCount > 0 && bytes == nullptr)) return -1;
  GraphicsStateCache* c = ctx->cache;
  // The null test comes first and the byte counts are compared before memcmp, so the comparison
  // stays inside the cached copy. Position counts too: the same bytes at another origin are a new
  // pattern.
  const bool same = c->patternBytes != nullptr && c->patternX == x && c->patternY == y && c->patternTarget == target &&
                    c->patternKind == kind && c->patternBits == bits && c->patternWidth == width &&
                    c->patternHeight == height && c->patternPlane == plane && c->patternByteCount == byteCount &&
                    std::memcmp(c->patternBytes, bytes, static_cast<size_t>(byteCount)) == 0;
  if (Suppressed(ctx, same)) return 0;
  if (pdl_EncodeAP(&ctx->stream, x, y, target, kind, static_cast<WORD>(width), static_cast<WORD>(height), bytes,
                   static_cast<DWORD>(byteCount)) != 0) {
    return -1;
  }
  DropPattern(c);
  c->colour = kForgotten;
  // Without a copy nothing is compared, so the next pattern goes out again.
  c->patternBytes = new (std::nothrow) BYTE[byteCount > 0 ? byteCount : 1];
  if (c->patternBytes == nullptr) return 0;
  if (byteCount > 0) std::memcpy(c->patternBytes, bytes, static_cast<size_t>(byteCount));
  c->patternX = x;
  c->patternY = y;
  c->patternTarget = target;
  c->patternKind = kind;
  c->patternBits = bits;
  c->patternWidth = width;
  c->patternHeight = height;
  c->patternPlane = plane;
  c->patternByteCount = byteCount;
  return 0;
}

int pdl_SetPatternBackground(CommandContext* ctx, BYTE target, BYTE kind, BYTE mode, const BYTE* colour) {
  GraphicsStateCache* c = ctx->cache;
  const DWORD packed = PackColour(kind, colour);
  const bool same = c->backgroundTarget == target && c->backgroundKind == kind && c->backgroundMode == mode &&
                    c->backgroundColour == packed;
  // A non-zero noGlyphMemory forces the operator out even when the cache matches.
  if (ctx->noGlyphMemory == 0 && Suppressed(ctx, same)) return 0;
  if (pdl_EncodeAQ(&ctx->stream, target, mode, kind, packed) != 0) return -1;
  c->backgroundTarget = target;
  c->backgroundKind = kind;
  c->backgroundMode = mode;
  c->backgroundColour = packed;
  return 0;
}

int pdl_EmitFF(CommandContext* ctx, DWORD a, DWORD b) {
  GraphicsStateCache* c = ctx->cache;
  if (Suppressed(ctx, c->ffA == a && c->ffB == b)) return 0;
  // Only zero or non-zero reaches the printer: a = 1, b = 2 gives 0x01 | 0x04 = 0x05. The cache
  // compares the full values, so a going from 1 to 2 writes the same flags again.
  const BYTE flags = static_cast<BYTE>((a != 0 ? kFfBitA : 0) | (b != 0 ? kFfBitB : 0));
  if (pdl_EncodeFF(&ctx->stream, flags) != 0) return -1;
  c->ffA = a;
  c->ffB = b;
  return 0;
}

int pdl_EmitFA(CommandContext* ctx, BYTE kind, WORD value) {
  // Kind 1 has its own slot and the other kinds share one. The reference makes the test and the
  // store use the same slot.
  SHORT& slot = kind == kFaSlotKind ? ctx->cache->faKind1 : ctx->cache->faOther;
  // The slot is signed. A stored 0xFFFF reads back as -1 and would never equal 65535 without the
  // cast to WORD.
  if (Suppressed(ctx, static_cast<WORD>(slot) == value)) return 0;
  if (pdl_EncodeFA(&ctx->stream, kind, value) != 0) return -1;
  slot = static_cast<SHORT>(value);
  return 0;
}

int pdl_EmitFH(CommandContext* ctx, DWORD a, DWORD b) {
  GraphicsStateCache* c = ctx->cache;
  // Cut to the low byte before comparing, so 0x1FF and 0xFF count as the same value, just as they
  // do in the operator.
  const SHORT lowA = static_cast<SHORT>(a & 0xFF);
  const SHORT lowB = static_cast<SHORT>(b & 0xFF);
  if (Suppressed(ctx, c->fhA == lowA && c->fhB == lowB)) return 0;
  if (pdl_EncodeFH(&ctx->stream, static_cast<BYTE>(lowA), static_cast<BYTE>(lowB)) != 0) return -1;
  c->fhA = lowA;
  c->fhB = lowB;
  return 0;
}

int pdl_SelectFont(CommandContext* ctx, DWORD fontId) {
  if (Suppressed(ctx, ctx->cache->fontId == fontId)) return 0;
  if (pdl_EncodeDA(&ctx->stream, static_cast<WORD>(fontId)) != 0) return -1;
  ctx->cache->fontId = fontId;
  return 0;
}

int pdl_SetFontMatrix(CommandContext* ctx, const FLOAT m[6]) {
  if (Suppressed(ctx, SameMatrix(ctx->cache->fontMatrix, m))) return 0;
  if (pdl_EncodeDb(&ctx->stream, m) != 0) return -1;
  std::memcpy(ctx->cache->fontMatrix, m, sizeof ctx->cache->fontMatrix);
  return 0;
}

// ---- Uncached state ---------------------------------------------------------------------------------------

int pdl_SetHatchPattern(CommandContext* ctx, LONG x, LONG y, BYTE target, BYTE kind, BYTE hatch,
                        const BYTE* colour) {
  const DWORD packed = PackColour(kind, colour);
  const int rc = OriginFitsInt16(x, y)
                     ? pdl_EncodeAN(&ctx->stream, x, y, target, kind, packed, hatch)
                     : pdl_EncodeAn(&ctx->stream, static_cast<FLOAT>(x), static_cast<FLOAT>(y), target, kind, packed,
                                    hatch);
  // Done whether or not the write succeeded. After a failure the worst result is one colour or
  // pattern operator sent again.
  ForgetColourAndPattern(ctx->cache);
  return rc != 0 ? -1 : 0;
}

int pdl_SetMonoPattern(CommandContext* ctx, LONG x, LONG y, BYTE target, BYTE kind, const BYTE* colour, WORD width,
                       WORD height, const BYTE* bits) {
  // Missing bits are accepted only for a pattern with a zero side, which has no rows to read.
  if (bits == nullptr && width != 0 && height != 0) return -1;
  const DWORD packed = PackColour(kind, colour);
  const int rc = OriginFitsInt16(x, y)
                     ? pdl_EncodeAO(&ctx->stream, x, y, target, kind, packed, width, height, bits)
                     : pdl_EncodeAo(&ctx->stream, static_cast<FLOAT>(x), static_cast<FLOAT>(y), target, kind, packed,
                                    width, height, bits);
  ForgetColourAndPattern(ctx->cache);
  return rc != 0 ? -1 : 0;
}

int pdl_SetSeeThroughPattern(CommandContext* ctx, BYTE target, const BYTE* colour) {
  // The transparent background goes out before the pattern, and a failure here stops the pattern
  // from being sent. The background may be suppressed by the cache; the pattern never is.
  if (pdl_SetPatternBackground(ctx, target, kColourRgb, kBackgroundTransparent, colour) != 0) return -1;
  return pdl_SetMonoPattern(ctx, 0, 0, target, kColourRgb, colour, kSeeThroughSide, kSeeThroughSide,
                            kSeeThroughRows);
}

int pdl_SetPageOrientation(CommandContext* ctx, DWORD kind) {
  static constexpr SHORT kMatrices[4][6] = {
      {1, 0, 0, -1, 0, 0},
      {-1, 0, 0, 1, 0, 0},
      {0, 1, 1, 0, 0, 0},
      {0, -1, -1, 0, 0, 0},
  };
  // Kinds count from 1, so kind 3 takes row 2 of the table, the one that swaps x and y. Anything
  // outside 1 to 4 is refused before the table is indexed.
  if (kind < 1 || kind > 4) return -1;
  return pdl_EncodeAA(&ctx->stream, kMatrices[kind - 1]) != 0 ? -1 : 0;
}
