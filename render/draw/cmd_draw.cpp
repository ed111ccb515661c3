// Uncached commands: clipping, paths with the current point that B0 measures from, shapes, glyphs, images, raw
// data and the job, page and form operators.
#include <cstring>
#include <memory>
#include <new>

#include "render/draw/cmd_context.h"
#include "render/draw/pdl_forms.h"
#include "win/text.h"

namespace {

// One pixel is 16 units, so 40 becomes 2.5 pixels.
constexpr FLOAT kFixScale = 0.0625f;  // 28.4 to pixels
// Applied to values already found to be whole pixels, so the shift drops four zero bits and loses
// nothing: 48 becomes 3 and -32 becomes -2.
constexpr int kFixShift = 4;
constexpr DWORD kCountMax = 0xFFFF;   // path operators carry u16 counts
constexpr DWORD kGlyphRunMax = 0x7FFF;  // the code byte count (2 x codes) is a u16
constexpr DWORD kPointsPerSegment = 3;
constexpr BYTE kPaletteKindGrey = 10;
constexpr BYTE kPaletteKindRgb = 11;
constexpr BYTE kPaletteSentAhead = 15;
constexpr BYTE kCommentMax = 255;
constexpr WORD kNameMax = 0xFFFF;
constexpr FLOAT kIdentity[6] = {1, 0, 0, 1, 0, 0};

// Folds whatever nonzero code an encoder returns into the single -1 that callers of the command
// layer test for.
int Ok(int rc) { return rc != 0 ? -1 : 0; }

// One failing value is enough to reject the run, since an operator carries all its coordinates in
// the same form.
bool AllWholeFix(const LONG* xy, DWORD values) {
  for (DWORD i = 0; i < values; ++i) {
    if (!pdl_IsWholePixelFix(xy[i])) return false;
  }
  return true;
}

// The old coordinates stay in the context but mean nothing while the flag is 0; test the flag
// before reading them.
void Forget(CommandContext* ctx) { ctx->currentPointKnown = 0; }

// Takes whole pixels, not 28.4 values, so callers shift first.
void SetCurrent(CommandContext* ctx, LONG x, LONG y) {
  ctx->currentPointKnown = 1;
  ctx->currentX = x;
  ctx->currentY = y;
}

// Room for converted path values: a few points (a rectangle's, a line's) fit in the object itself, more take
// a block; null when that block cannot be had.
template <typename T>
class PathValues {
 public:
  // Members are initialised in the order they are declared, so heap_ must stay declared before
  // data_, which reads it.
  explicit PathValues(DWORD count)
      : heap_(count > kInline ? new (std::nothrow) T[count] : nullptr), data_(count > kInline ? heap_.get() : inline_) {}
  // A copy's data_ could still point into the inline array of the object it was copied from.
  PathValues(const PathValues&) = delete;
  PathValues& operator=(const PathValues&) = delete;
  explicit operator bool() const { return data_ != nullptr; }
  T* get() { return data_; }
  T& operator[](DWORD i) { return data_[i]; }

 private:
  // Counted in values, not points: 16 hold eight points. Two Bezier segments need 12 values and
  // stay inline, three need 18 and take a block.
  static constexpr DWORD kInline = 16;
  T inline_[kInline];
  std::unique_ptr<T[]> heap_;
  T* data_;
};

// The name in the ANSI code page without its terminator, at most `chars` characters (0 when the name is
// shorter). False when it cannot be converted or is too long for the u16 length operand.
bool AnsiName(const WCHAR* name, DWORD chars, std::unique_ptr<char[]>* out, WORD* length) {
  // A null name is an error, while an empty one is accepted and gives length 0.
  if (name == nullptr) return false;
  DWORD n = 0;
  while (n < chars && name[n] != 0) ++n;
  // WideCharToMultiByte fails when given a length of 0, so the empty name is handled apart; the
  // one-byte block gives the caller a non-null pointer.
  if (n == 0) {
    out->reset(new (std::nothrow) char[1]);
    *length = 0;
    return *out != nullptr;
  }
  // The first call, with no output buffer, just measures. The count passed in leaves out the
  // terminator, so neither the size nor the output includes one.
  const int need = WideCharToMultiByte(CP_ACP, 0, name, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  // The limit applies to the converted bytes, not the characters, because a character may take
  // more than one byte in a multibyte code page.
  if (need <= 0 || static_cast<DWORD>(need) > kNameMax) return false;
  out->reset(new (std::nothrow) char[need]);
  if (*out == nullptr) return false;
  if (WideCharToMultiByte(CP_ACP, 0, name, static_cast<int>(n), out->get(), need, nullptr, nullptr) != need) {
    return false;
  }
  *length = static_cast<WORD>(need);
  return true;
}

// Null counts as length 0 and is not reported here; AnsiName rejects the null pointer itself.
DWORD WideLength(const WCHAR* name) {
  DWORD n = 0;
  if (name != nullptr) {
    while (name[n] != 0) ++n;
  }
  return n;
}

const BYTE* AsBytes(const char* text) { return reinterpret_cast<const BYTE*>(text); }

}  // namespace

// ---- Clip, paths and shapes -------------------------------------------------------------------------------

int pdl_SetClipRect(CommandContext* ctx, LONG left, LONG top, LONG right, LONG bottom) {
  // The edges are taken as whole pixels: neither form applies the 28.4 scale, and the real form
  // serves rectangles outside the 16-bit range.
  if (pdl_RectFitsInt16(left, top, right, bottom)) return Ok(pdl_EncodeAB(&ctx->stream, left, top, right, bottom));
  return Ok(pdl_EncodeAb(&ctx->stream, static_cast<FLOAT>(left), static_cast<FLOAT>(top), static_cast<FLOAT>(right),
                         static_cast<FLOAT>(bottom)));
}

int pdl_ClipToPath(CommandContext* ctx) { return Ok(pdl_EncodeAC(&ctx->stream)); }

int pdl_ResetClip(CommandContext* ctx) { return Ok(pdl_EncodeAR(&ctx->stream)); }

int pdl_BeginPath(CommandContext* ctx) { return Ok(pdl_EncodeBA(&ctx->stream)); }

// The next pdl_LineTo cannot use B0 until a whole-pixel move or run makes the current point known
// again.
int pdl_CloseFigure(CommandContext* ctx) {
  Forget(ctx);
  return Ok(pdl_EncodeBC(&ctx->stream));
}

// Forgets the point as pdl_CloseFigure does, so a path started afterwards does not measure from
// this one's end.
int pdl_PaintPath(CommandContext* ctx) {
  Forget(ctx);
  return Ok(pdl_EncodeBD(&ctx->stream));
}

// Both coordinates must pass for the integer form. With x = 48 and y = 40 the point is (3, 2.5),
// so BB cannot carry it: Bb goes out and the current point is forgotten.
int pdl_MoveTo(CommandContext* ctx, LONG x, LONG y) {
  if (pdl_IsWholePixelFix(x) && pdl_IsWholePixelFix(y)) {
    SetCurrent(ctx, x >> kFixShift, y >> kFixShift);
    return Ok(pdl_EncodeBB(&ctx->stream, x >> kFixShift, y >> kFixShift));
  }
  Forget(ctx);
  return Ok(pdl_EncodeBb(&ctx->stream, static_cast<FLOAT>(x) * kFixScale, static_cast<FLOAT>(y) * kFixScale));
}

namespace {

// A run of `count` path operands of `perOperand` points each, in 28.4: when one point is not a whole pixel that
// fits, the real form carries them all and the current point is unknown; else `whole` gets the pixels and the
// current point becomes the last one.
template <typename Whole>
int PathPoints(CommandContext* ctx, DWORD count, DWORD perOperand, const LONG* xy,
               int (*real)(PdlWriter*, const FLOAT*, WORD), Whole whole) {
  // Checked before any arithmetic: it makes the later casts to WORD exact and keeps the value
  // count small, at most 2 * 3 * 65535 = 393210.
  if (count > kCountMax || (count > 0 && xy == nullptr)) return -1;
  // An empty run writes nothing and leaves the current point as it was.
  if (count == 0) return 0;
  const DWORD values = 2 * perOperand * count;
  if (!AllWholeFix(xy, values)) {
    // Comes before the allocation, so the point is unknown even when this branch fails.
    Forget(ctx);
    PathValues<FLOAT> f(values);
    if (!f) return -1;
    for (DWORD i = 0; i < values; ++i) f[i] = static_cast<FLOAT>(xy[i]) * kFixScale;
    return Ok(real(&ctx->stream, f.get(), static_cast<WORD>(count)));
  }
  PathValues<LONG> p(values);
  if (!p) return -1;
  for (DWORD i = 0; i < values; ++i) p[i] = xy[i] >> kFixShift;
  // Must run before SetCurrent: the callback from pdl_LineTo measures its differences from the
  // point where the previous operator ended, not from the end of this run.
  const int rc = whole(p.get(), static_cast<WORD>(count));
  // The last two values are the end of the run, for Bezier segments the final end point rather
  // than a control point.
  SetCurrent(ctx, p[values - 2], p[values - 1]);
  return Ok(rc);
}

}  // namespace

// Picks one of three operators: Bp when a coordinate is not a whole pixel that fits, B0 when the
// differences from a known current point fit 16 bits, and BP otherwise.
int pdl_LineTo(CommandContext* ctx, DWORD count, const LONG* xy) {
  return PathPoints(ctx, count, 1, xy, pdl_EncodeBp, [ctx](const LONG* p, WORD n) {
    // B0's differences need a known origin; without one the points go out absolute.
    if (ctx->currentPointKnown != 0 && pdl_DeltasFitInt16(ctx->currentX, ctx->currentY, p, n)) {
      return pdl_EncodeB0(&ctx->stream, ctx->currentX, ctx->currentY, p, n);
    }
    return pdl_EncodeBP(&ctx->stream, p, n);
  });
}

// The count is in segments, so two segments read 12 values from xy. There is no relative form
// here, but a whole-pixel run still leaves a known point that a following pdl_LineTo can measure
// from.
int pdl_BezierTo(CommandContext* ctx, DWORD segments, const LONG* xy) {
  return PathPoints(ctx, segments, kPointsPerSegment, xy, pdl_EncodeBu,
                    [ctx](const LONG* p, WORD n) { return pdl_EncodeBU(&ctx->stream, p, n); });
}

// Takes whole pixels; pdl_DrawRectFixed is the variant for 28.4 edges.
int pdl_DrawRect(CommandContext* ctx, LONG left, LONG top, LONG right, LONG bottom) {
  if (pdl_RectFitsInt16(left, top, right, bottom)) return Ok(pdl_EncodeCG(&ctx->stream, left, top, right, bottom));
  return Ok(pdl_EncodeCg(&ctx->stream, static_cast<FLOAT>(left), static_cast<FLOAT>(top), static_cast<FLOAT>(right),
                         static_cast<FLOAT>(bottom)));
}

// One fractional edge sends all four as reals: edges 32, 32, 64, 72 become 2, 2, 4 and 4.5 pixels.
int pdl_DrawRectFixed(CommandContext* ctx, LONG left, LONG top, LONG right, LONG bottom) {
  const LONG v[4] = {left, top, right, bottom};
  if (AllWholeFix(v, 4)) {
    return Ok(pdl_EncodeCG(&ctx->stream, left >> kFixShift, top >> kFixShift, right >> kFixShift,
                           bottom >> kFixShift));
  }
  return Ok(pdl_EncodeCg(&ctx->stream, static_cast<FLOAT>(left) * kFixScale, static_cast<FLOAT>(top) * kFixScale,
                         static_cast<FLOAT>(right) * kFixScale, static_cast<FLOAT>(bottom) * kFixScale));
}

int pdl_DrawEllipse(CommandContext* ctx, FLOAT cx, FLOAT cy, FLOAT rx, FLOAT ry, FLOAT start, FLOAT end) {
  return Ok(pdl_EncodeCc(&ctx->stream, cx, cy, rx, ry, start, end));
}

// ---- Text, glyphs and images ------------------------------------------------------------------------------

int pdl_DrawGlyphRun(CommandContext* ctx, LONG x, LONG y, DWORD count, DWORD perGlyph, const WORD* codes,
                     const FLOAT* advances) {
  if (count == 0) return 0;
  // Twice the limit is 65534, which still fits the 16-bit byte count; one glyph more would need
  // 65536.
  if (count > kGlyphRunMax || codes == nullptr) return -1;
  const WORD n = static_cast<WORD>(count);
  if (perGlyph == 0) {
    const FLOAT advance = advances != nullptr ? advances[0] : 0.0f;
    // The shared advance is tested together with the position, so a fractional advance alone is
    // enough to choose the real form.
    if (pdl_GlyphRunIsInteger(x, y, &advance, 1)) {
      return Ok(pdl_EncodeDC(&ctx->stream, x, y, static_cast<LONG>(advance), codes, n));
    }
    return Ok(pdl_EncodeDc(&ctx->stream, static_cast<FLOAT>(x), static_cast<FLOAT>(y), advance, codes, n));
  }
  // Advances lie between glyphs, so the last glyph has none; a run of one glyph needs no array and
  // may pass null.
  const DWORD steps = count - 1;
  if (steps > 0 && advances == nullptr) return -1;
  if (!pdl_GlyphRunIsInteger(x, y, advances, steps)) {
    return Ok(pdl_EncodeDd(&ctx->stream, static_cast<FLOAT>(x), static_cast<FLOAT>(y), advances, codes, n));
  }
  // A single glyph leaves no steps, yet one element is allocated so that the pointer handed on
  // refers to real storage.
  std::unique_ptr<LONG[]> whole(new (std::nothrow) LONG[steps > 0 ? steps : 1]);
  if (!whole) return -1;
  for (DWORD i = 0; i < steps; ++i) whole[i] = static_cast<LONG>(advances[i]);
  return Ok(pdl_EncodeDD(&ctx->stream, x, y, whole.get(), codes, n));
}

int pdl_BeginGlyphImage(CommandContext* ctx, FLOAT x, FLOAT y) {
  if (pdl_FitsInt16(x) && pdl_FitsInt16(y)) {
    return Ok(pdl_EncodeDE(&ctx->stream, static_cast<LONG>(x), static_cast<LONG>(y)));
  }
  return Ok(pdl_EncodeDEReal(&ctx->stream, x, y));
}

// DH takes the byte offset itself, DL the number of 64-byte units: offset 4096 goes out as 64. The
// division drops any remainder, so the offset has to be a multiple of the unit, as the start of a
// block is.
int pdl_BeginGlyphDownload(CommandContext* ctx, DWORD offset) {
  if (ctx->glyphUnits64 == 0) return Ok(pdl_EncodeDH(&ctx->stream, offset));
  // The largest accepted offset, 0x3FFFC0, divides to exactly 0xFFFF; anything above could be cut
  // by the cast to WORD.
  if (offset > kGlyphOffsetMax64) return -1;
  return Ok(pdl_EncodeDL(&ctx->stream, static_cast<WORD>(offset / kGlyphBlockUnit)));
}

// Two independent choices select one of four operators: integer or real position, and byte offset
// or 64-byte units. The addressing must agree with pdl_BeginGlyphDownload, which tests the same
// glyphUnits64 flag.
int pdl_DrawCachedGlyph(CommandContext* ctx, FLOAT x, FLOAT y, DWORD offset) {
  const bool whole = pdl_FitsInt16(x) && pdl_FitsInt16(y);
  // Converting a float outside the range of LONG is undefined, so 0 is converted instead when the
  // real form will be used.
  const auto ix = static_cast<LONG>(whole ? x : 0);
  const auto iy = static_cast<LONG>(whole ? y : 0);
  if (ctx->glyphUnits64 == 0) {
    return Ok(whole ? pdl_EncodeDI(&ctx->stream, ix, iy, offset) : pdl_EncodeDi(&ctx->stream, x, y, offset));
  }
  if (offset > kGlyphOffsetMax64) return -1;
  const auto units = static_cast<WORD>(offset / kGlyphBlockUnit);
  return Ok(whole ? pdl_EncodeDM(&ctx->stream, ix, iy, units) : pdl_EncodeDm(&ctx->stream, x, y, units));
}

int pdl_WriteTypedItem(CommandContext* ctx, DWORD type, const void* value, DWORD count) {
  return Ok(pdl_PutTypedItem(&ctx->stream, type, value, count));
}

int pdl_BeginMaskImage(CommandContext* ctx, FLOAT x, FLOAT y, WORD width, WORD height, BYTE polarity,
                       const FLOAT m[6], DWORD byteCount) {
  return Ok(pdl_EncodeCp(&ctx->stream, x, y, width, height, polarity, m, byteCount));
}

int pdl_BeginImage(CommandContext* ctx, PdlImageOperands* image) {
  if (image == nullptr) return -1;
  // Below the version gate, or for other colour kinds, the header goes to Cq unchanged with
  // whatever palette it carries.
  const bool palette = ctx->pdlVersion >= kPdlVersionPalette &&
                       (image->colourKind == kPaletteKindGrey || image->colourKind == kPaletteKindRgb);
  if (!palette) return Ok(pdl_EncodeCq(&ctx->stream, image));
  if (image->paletteBytes > 0 && image->palette == nullptr) return -1;
  GraphicsStateCache* c = ctx->cache;
  // The cache holds 256 entries of 3 bytes; a larger palette is sent and nothing is held.
  const bool fits = image->paletteEntries <= kPaletteCacheEntries && image->paletteBytes <= kPaletteCacheBytes;
  // The order of the tests matters: fits comes first, so memcmp never reads past the cache's
  // palette array. A held kind of 0 fails the second test.
  const bool same = fits && c->paletteKind == image->colourKind &&
                    static_cast<WORD>(c->paletteEntries) == image->paletteEntries &&
                    std::memcmp(c->palette, image->palette, image->paletteBytes) == 0;
  // With the cache switched off the palette is sent each time but still recorded below, so
  // switching it on again compares with the palette last sent.
  if (!(c->valid != 0 && same)) {
    if (pdl_EncodeAV(&ctx->stream, image->colourKind, image->paletteEntries, image->palette, image->paletteBytes) !=
        0) {
      return -1;
    }
    // Recording kind 0 for an oversized palette matters: the printer now has that one, so an image
    // using the earlier palette must send it again.
    c->paletteKind = fits ? image->colourKind : 0;
    c->paletteEntries = fits ? static_cast<SHORT>(image->paletteEntries) : 0;
    if (fits && image->paletteBytes > 0) std::memcpy(c->palette, image->palette, image->paletteBytes);
  }
  // The caller's header is changed in place for the one Cq call, so the four palette fields are
  // saved first.
  const BYTE kind = image->colourKind;
  const WORD entries = image->paletteEntries;
  const WORD bytes = image->paletteBytes;
  const BYTE* bytesAt = image->palette;
  // The palette has already travelled in AV or is still held. A 16-entry RGB image, with 48
  // palette bytes, therefore goes out as kind 15 with no entries and no bytes.
  image->colourKind = kPaletteSentAhead;
  image->paletteEntries = 0;
  image->paletteBytes = 0;
  image->palette = nullptr;
  const int rc = pdl_EncodeCq(&ctx->stream, image);
  // Restored before rc is looked at, so the caller gets its header back even when the write
  // failed.
  image->colourKind = kind;
  image->paletteEntries = entries;
  image->paletteBytes = bytes;
  image->palette = bytesAt;
  return Ok(rc);
}

int pdl_WriteRawData(CommandContext* ctx, const BYTE* bytes, DWORD length) {
  return Ok(pdl_PutBytes(&ctx->stream, bytes, length));
}

int pdl_WriteRawText(CommandContext* ctx, DWORD length, const BYTE* bytes) {
  return Ok(pdl_PutBytes(&ctx->stream, bytes, length));
}

// ---- Job, page and forms ----------------------------------------------------------------------------------

int pdl_BeginJob(CommandContext* ctx, BYTE a, BYTE b, BYTE c) { return Ok(pdl_EncodeEA(&ctx->stream, a, b, c)); }
int pdl_EndJob(CommandContext* ctx) { return Ok(pdl_EncodeEB(&ctx->stream)); }

int pdl_BeginPage(CommandContext* ctx, BYTE colourMode, BYTE trayCode, BYTE paperCode, FLOAT width, FLOAT height) {
  return Ok(pdl_EncodeEc(&ctx->stream, colourMode, trayCode, paperCode, width, height));
}

// Writes just the operator; the cached state is forgotten separately by pdl_EndPageState.
int pdl_EndPage(CommandContext* ctx) { return Ok(pdl_EncodeED(&ctx->stream)); }
int pdl_OutputPage(CommandContext* ctx) { return Ok(pdl_EncodeFB(&ctx->stream)); }
int pdl_InsertBlankPage(CommandContext* ctx) { return Ok(pdl_EncodeFC(&ctx->stream)); }
int pdl_EmitFE(CommandContext* ctx, BYTE value) { return Ok(pdl_EncodeFE(&ctx->stream, value)); }
int pdl_EmitFI(CommandContext* ctx, BYTE value) { return Ok(pdl_EncodeFI(&ctx->stream, value)); }

int pdl_WriteComment(CommandContext* ctx, BYTE length, const char* text) {
  if (text == nullptr) return -1;
  // A nonzero length is taken as given, without looking for a terminator, so the text must hold
  // that many bytes. The scan stops at 255, the largest BYTE, so the counter cannot wrap to 0.
  if (length == 0) {
    while (length < kCommentMax && text[length] != 0) ++length;
  }
  return Ok(pdl_EncodeEP(&ctx->stream, AsBytes(text), length));
}

// The name need not be terminated if it holds at least chars characters. The converted copy lives
// until the encoder has returned.
int pdl_SelectOverlayForm(CommandContext* ctx, DWORD chars, const WCHAR* name) {
  std::unique_ptr<char[]> ansi;
  WORD length = 0;
  if (!AnsiName(name, chars, &ansi, &length)) return -1;
  return Ok(pdl_EncodeEH(&ctx->stream, AsBytes(ansi.get()), length));
}

int pdl_BeginFormRegistration(CommandContext* ctx, DWORD chars, const WCHAR* name) {
  std::unique_ptr<char[]> ansi;
  WORD length = 0;
  if (!AnsiName(name, chars, &ansi, &length)) return -1;
  return Ok(pdl_EncodeEE(&ctx->stream, AsBytes(ansi.get()), length));
}

int pdl_EndFormRegistration(CommandContext* ctx) { return Ok(pdl_EncodeEF(&ctx->stream)); }

// There is no length parameter, so the name must be terminated; a null name ends in -1 through
// AnsiName. The form is sent with the identity matrix, which leaves positioning to the placement
// byte.
int pdl_DrawForm(CommandContext* ctx, BYTE placement, const WCHAR* name) {
  std::unique_ptr<char[]> ansi;
  WORD length = 0;
  if (!AnsiName(name, WideLength(name), &ansi, &length)) return -1;
  return Ok(pdl_EncodeEg(&ctx->stream, AsBytes(ansi.get()), length, kIdentity, placement));
}
