// The command layer: one command per operator family on a CommandContext, which chooses the integer or the real
// form of its operator and, for the printer's state, writes an operator only when the value differs from the
// last one written (the GraphicsStateCache). Every command answers 0, or -1 when a write failed or for the bad
// input it names.
#pragma once

#include <cstdint>

#include "render/draw/glyph_memory.h"
#include "render/draw/pdl_encoders.h"
#include "render/draw/pdl_writer.h"
#include "win/types.h"

// Packed PDL versions 0x01MMmmrr.
inline constexpr DWORD kPdlVersionGlyphUnits64 = 0x01010801;  // 1.8.1: DL/DM address the glyph memory in 64 bytes
inline constexpr DWORD kPdlVersionPalette = 0x01020000;       // 2.0.0: AV sends palettes ahead of the image
// Largest glyph offset the 64-byte operators can carry (0xFFFF units).
inline constexpr DWORD kGlyphOffsetMax64 = 0x3FFFC0;
// The AV cache holds at most 256 entries of 3 bytes.
inline constexpr DWORD kPaletteCacheEntries = 256;
inline constexpr DWORD kPaletteCacheBytes = 3 * kPaletteCacheEntries;
// A dash array's count travels in one byte.
inline constexpr DWORD kDashValuesMax = 255;

// The last value written for each piece of printer state. Reset values are chosen so that no request can equal
// them where the next operator must go out again.
struct GraphicsStateCache {
  DWORD valid;
  FLOAT transform[6];
  FLOAT lineWidth;
  DWORD lineJoin;
  DWORD lineCap;
  FLOAT miterLimit;
  DWORD pageOptionAI;
  SHORT fillRule;
  SHORT paintMode;
  SHORT rasterOpKind;
  DWORD rasterOpCode;
  BYTE colourTarget;
  BYTE colourKind;
  DWORD colour;  // 0x00RRGGBB; 0xFFFFFFFF forgotten
  BYTE dashKind;  // 255: none
  // The colour pattern last written; compared only while `patternBytes` holds a copy.
  LONG patternX, patternY;
  BYTE patternTarget, patternKind, patternBits;
  SHORT patternWidth, patternHeight;
  BYTE patternPlane;
  LONG patternByteCount;
  BYTE* patternBytes;  // owned copy or null
  BYTE backgroundTarget, backgroundKind, backgroundMode;
  DWORD backgroundColour;
  DWORD ffA, ffB;
  SHORT paletteEntries;
  BYTE paletteKind;  // 0: no palette held
  BYTE palette[kPaletteCacheBytes];
  SHORT faKind1, faOther;
  DWORD fontId;
  FLOAT fontMatrix[6];
  SHORT fhA, fhB;
};

// One per document. The stream is a byte sink with out_Write's shape, so the output stream plugs in unchanged.
struct CommandContext {
  DWORD pageReset;  // 1: page ends also rebuild the glyph memory and forget the font state
  DWORD glyphMemoryActive;
  GlyphMemoryMap* glyphMemory;  // owned
  DWORD glyphMemorySize;
  DWORD currentPointKnown;
  LONG currentX, currentY;  // whole pixels, the origin of B0's differences
  GraphicsStateCache* cache;  // owned
  PdlWriter stream;           // the stream itself is not owned
  DWORD glyphUnits64;         // DL/DM instead of DH/DI
  DWORD pdlVersion;           // packed; gates AV palettes
  DWORD noGlyphMemory;        // setting 1343: no glyph memory, AQ written every time
};

// ---- Context and control ----------------------------------------------------------------------------------
// The values that come from the job's settings: the packed PDL version (setting 8205, already clamped) and
// whether setting 1343 is on. The glyph memory size is the one the caller asks for (pdl_GlyphMemorySize).
struct CommandContextSettings {
  DWORD pdlVersion;
  BOOL noGlyphMemory;
};
// The glyph memory of a model: the model header's size rounded down to 64 and at most 0x400000, so that every
// offset can travel in the 64-byte operators; 0 (none) when setting 336 is 1 or setting 1343 is on.
DWORD pdl_GlyphMemorySize(DWORD headerSize, BOOL setting336, BOOL setting1343);
// Null when out of memory. Free with pdl_FreeCommandContext.
CommandContext* pdl_CreateCommandContext(const PdlWriter* stream, DWORD glyphMemorySize,
                                         const CommandContextSettings* settings);
// Frees the glyph memory, the cache and the context (null is fine); answers 0.
int pdl_FreeCommandContext(CommandContext* ctx);
// Answers the previous valid flag.
DWORD pdl_EnableStateCache(CommandContext* ctx, DWORD on);
void pdl_SetPageResetMode(CommandContext* ctx, DWORD first, DWORD reset);
void pdl_SetPdlVersion(CommandContext* ctx, DWORD packedVersion);
int pdl_ResetFontState(CommandContext* ctx);
// Page boundary: with the page-reset switch on, rebuilds the glyph memory (-1 when that fails) and forgets the
// font state; always forgets the drawing state.
[[nodiscard]] int pdl_EndPageState(CommandContext* ctx);

// ---- Glyph memory -----------------------------------------------------------------------------------------
[[nodiscard]] int pdl_CreateGlyphMemory(CommandContext* ctx, DWORD size);
int pdl_FreeGlyphMemory(CommandContext* ctx);
[[nodiscard]] int pdl_ResetGlyphMemory(CommandContext* ctx);
int pdl_HasGlyphMemory(const CommandContext* ctx);
// The glyph's offset (it becomes the most recently used), -1 when not stored or no memory.
std::int64_t pdl_FindCachedGlyph(CommandContext* ctx, DWORD glyphKey, DWORD fontKey, BYTE kind);
// commit 0: the offset a glyph of byteSize would take, nothing changed; commit 1: places it there. -1 when
// there is no memory, no room, or no block record.
std::int64_t pdl_PlaceGlyph(CommandContext* ctx, DWORD glyphKey, DWORD fontKey, BYTE kind, DWORD byteSize,
                            DWORD commit);

// ---- Cached state commands --------------------------------------------------------------------------------
[[nodiscard]] int pdl_SetTransform(CommandContext* ctx, const FLOAT m[6]);
void pdl_CacheTransform(CommandContext* ctx, const FLOAT m[6]);
void pdl_GetCachedTransform(const CommandContext* ctx, FLOAT m[6]);
[[nodiscard]] int pdl_SetLineWidth(CommandContext* ctx, FLOAT width);
[[nodiscard]] int pdl_SetLineCap(CommandContext* ctx, DWORD cap);
[[nodiscard]] int pdl_SetLineJoin(CommandContext* ctx, DWORD join);
[[nodiscard]] int pdl_SetMiterLimit(CommandContext* ctx, FLOAT limit);
// Kind 6: a dash array, always written; more than 255 values are drawn solid. Other kinds: cached by kind.
[[nodiscard]] int pdl_SetLineDash(CommandContext* ctx, BYTE kind, FLOAT offset, DWORD count, const FLOAT* values);
[[nodiscard]] int pdl_SetLineDashInt(CommandContext* ctx, BYTE kind, LONG offset, DWORD count, const LONG* values);
[[nodiscard]] int pdl_EmitAI(CommandContext* ctx, DWORD value);
[[nodiscard]] int pdl_SetFillRule(CommandContext* ctx, SHORT rule);
[[nodiscard]] int pdl_SetPaintMode(CommandContext* ctx, SHORT mode);
[[nodiscard]] int pdl_SetRasterOp(CommandContext* ctx, SHORT kind, DWORD code);
void pdl_GetCachedRasterOp(const CommandContext* ctx, SHORT* kind, DWORD* code);
// colour: 1 byte (kind 3, grey) or 3 bytes R, G, B (kind 4).
[[nodiscard]] int pdl_SetColour(CommandContext* ctx, BYTE target, BYTE kind, const BYTE* colour);
[[nodiscard]] int pdl_SetColourPattern(CommandContext* ctx, LONG x, LONG y, BYTE target, BYTE kind, BYTE bits,
                                       SHORT width, SHORT height, BYTE plane, LONG byteCount, const BYTE* bytes);
[[nodiscard]] int pdl_SetPatternBackground(CommandContext* ctx, BYTE target, BYTE kind, BYTE mode,
                                           const BYTE* colour);
[[nodiscard]] int pdl_EmitFF(CommandContext* ctx, DWORD a, DWORD b);
[[nodiscard]] int pdl_EmitFA(CommandContext* ctx, BYTE kind, WORD value);
[[nodiscard]] int pdl_EmitFH(CommandContext* ctx, DWORD a, DWORD b);
[[nodiscard]] int pdl_SelectFont(CommandContext* ctx, DWORD fontId);
[[nodiscard]] int pdl_SetFontMatrix(CommandContext* ctx, const FLOAT m[6]);

// ---- Uncached state: patterns and orientation -------------------------------------------------------------
[[nodiscard]] int pdl_SetHatchPattern(CommandContext* ctx, LONG x, LONG y, BYTE target, BYTE kind, BYTE hatch,
                                      const BYTE* colour);
[[nodiscard]] int pdl_SetMonoPattern(CommandContext* ctx, LONG x, LONG y, BYTE target, BYTE kind,
                                     const BYTE* colour, WORD width, WORD height, const BYTE* bits);
// colour: R, G, B.
[[nodiscard]] int pdl_SetSeeThroughPattern(CommandContext* ctx, BYTE target, const BYTE* colour);
// Kinds 1-4; -1 for another.
[[nodiscard]] int pdl_SetPageOrientation(CommandContext* ctx, DWORD kind);

// ---- Clip, paths and shapes (points in 28.4 unless named whole pixels) ------------------------------------
[[nodiscard]] int pdl_SetClipRect(CommandContext* ctx, LONG left, LONG top, LONG right, LONG bottom);
[[nodiscard]] int pdl_ClipToPath(CommandContext* ctx);
[[nodiscard]] int pdl_ResetClip(CommandContext* ctx);
[[nodiscard]] int pdl_BeginPath(CommandContext* ctx);
[[nodiscard]] int pdl_CloseFigure(CommandContext* ctx);
[[nodiscard]] int pdl_PaintPath(CommandContext* ctx);
[[nodiscard]] int pdl_MoveTo(CommandContext* ctx, LONG x, LONG y);
// xy holds count (x, y) pairs; at most 65535 points.
[[nodiscard]] int pdl_LineTo(CommandContext* ctx, DWORD count, const LONG* xy);
// xy holds 3 points a segment; at most 65535 segments.
[[nodiscard]] int pdl_BezierTo(CommandContext* ctx, DWORD segments, const LONG* xy);
[[nodiscard]] int pdl_DrawRect(CommandContext* ctx, LONG left, LONG top, LONG right, LONG bottom);
[[nodiscard]] int pdl_DrawRectFixed(CommandContext* ctx, LONG left, LONG top, LONG right, LONG bottom);
[[nodiscard]] int pdl_DrawEllipse(CommandContext* ctx, FLOAT cx, FLOAT cy, FLOAT rx, FLOAT ry, FLOAT start,
                                  FLOAT end);

// ---- Text, glyphs and images ------------------------------------------------------------------------------
// perGlyph 0: one advance (advances[0], or 0 when null); 1: count - 1 advances. At most 32767 glyphs.
[[nodiscard]] int pdl_DrawGlyphRun(CommandContext* ctx, LONG x, LONG y, DWORD count, DWORD perGlyph,
                                   const WORD* codes, const FLOAT* advances);
[[nodiscard]] int pdl_BeginGlyphImage(CommandContext* ctx, FLOAT x, FLOAT y);
[[nodiscard]] int pdl_BeginGlyphDownload(CommandContext* ctx, DWORD offset);
[[nodiscard]] int pdl_DrawCachedGlyph(CommandContext* ctx, FLOAT x, FLOAT y, DWORD offset);
[[nodiscard]] int pdl_WriteTypedItem(CommandContext* ctx, DWORD type, const void* value, DWORD count);
[[nodiscard]] int pdl_BeginMaskImage(CommandContext* ctx, FLOAT x, FLOAT y, WORD width, WORD height,
                                     BYTE polarity, const FLOAT m[6], DWORD byteCount);
// From PDL 2.0.0 a palette image's palette goes ahead in AV (unless the same one is held) and the header carries
// kind 15; the caller's header is left as it came.
[[nodiscard]] int pdl_BeginImage(CommandContext* ctx, PdlImageOperands* image);
[[nodiscard]] int pdl_WriteRawData(CommandContext* ctx, const BYTE* bytes, DWORD length);
[[nodiscard]] int pdl_WriteRawText(CommandContext* ctx, DWORD length, const BYTE* bytes);

// ---- Job, page and forms ----------------------------------------------------------------------------------
[[nodiscard]] int pdl_BeginJob(CommandContext* ctx, BYTE a, BYTE b, BYTE c);
[[nodiscard]] int pdl_EndJob(CommandContext* ctx);
[[nodiscard]] int pdl_BeginPage(CommandContext* ctx, BYTE colourMode, BYTE trayCode, BYTE paperCode, FLOAT width,
                                FLOAT height);
[[nodiscard]] int pdl_EndPage(CommandContext* ctx);
[[nodiscard]] int pdl_OutputPage(CommandContext* ctx);
[[nodiscard]] int pdl_InsertBlankPage(CommandContext* ctx);
[[nodiscard]] int pdl_EmitFE(CommandContext* ctx, BYTE value);
[[nodiscard]] int pdl_EmitFI(CommandContext* ctx, BYTE value);
// length 0: the text up to its terminator; at most 255 bytes go out.
[[nodiscard]] int pdl_WriteComment(CommandContext* ctx, BYTE length, const char* text);
// Names are converted with the ANSI code page, up to the terminator (at most `chars` characters).
[[nodiscard]] int pdl_SelectOverlayForm(CommandContext* ctx, DWORD chars, const WCHAR* name);
[[nodiscard]] int pdl_BeginFormRegistration(CommandContext* ctx, DWORD chars, const WCHAR* name);
[[nodiscard]] int pdl_EndFormRegistration(CommandContext* ctx);
[[nodiscard]] int pdl_DrawForm(CommandContext* ctx, BYTE placement, const WCHAR* name);
