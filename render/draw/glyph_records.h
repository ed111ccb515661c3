// Glyph records: a downloaded glyph as an outline (the engine's path of it) or as a bitmap (the engine's 1-bit
// rendering), built into a byte buffer that follows DE, DH or DL; their sizes for the glyph memory; and the
// decisions that pick the record kind and the coordinate width.
#pragma once

#include <cstdint>
#include <vector>

#include "win/ddi.h"
#include "win/types.h"

struct CompressionBinding;
struct RenderPdev;

// Glyph kinds (also part of the glyph memory key).
inline constexpr BYTE kGlyphKindOutline = 17;
inline constexpr BYTE kGlyphKindOutlineBlack = 18;  // the text colour is black while setting 1307 is on
inline constexpr BYTE kGlyphKindBitmap = 33;

// Outline record header bits.
inline constexpr DWORD kOutlineLengthMask = 0x3FFFF;  // bits 0-17: the record length
inline constexpr DWORD kOutlineRealPoints = 0x00200000;
inline constexpr DWORD kOutlineHint = 0x01000000;
inline constexpr DWORD kOutlineOldBold = 0x38000000;
inline constexpr DWORD kOutlineCountMax = 0xFFFF;  // point and operation counts travel as u16
// Bitmap record header bits; the length has the outline's 18 bits.
inline constexpr DWORD kBitmapRecord = 0x00400000;
inline constexpr DWORD kBitmapCompressed = 0x02000000;
inline constexpr DWORD kBitmapHeadBytes = 18;
inline constexpr LONG kBitmapWidthMax = 2040;  // row bytes travel as u8: 255 x 8 pixels
inline constexpr BYTE kOutlinePad = 0x22;
inline constexpr BYTE kBitmapPad = 0x11;

// Outline operations, one nibble each.
inline constexpr BYTE kOpBeginFigure = 1;
inline constexpr BYTE kOpLine = 2;
inline constexpr BYTE kOpBezier = 4;
inline constexpr BYTE kOpCloseFigure = 5;
inline constexpr BYTE kOpEndGlyph = 6;

// Measuring stops before a total past this many bytes.
inline constexpr DWORD kMeasureTotalMax = 0xFFFFFF;

// One glyph's path: points relative to the glyph origin in 28.4 and one operation per begin, line, Bezier
// (three points), close and the glyph's end.
struct GlyphOutline {
  std::vector<POINTFIX> points;
  std::vector<BYTE> operations;
};

// How an outline record is written.
struct OutlineForm {
  bool realPoints;  // f32 pixels; else i16 in 1/64 pixel
  bool plugin;      // plug-in mode: two extra points of the em size in points and the operations 1, 5, 1, 5
  bool hint;        // header bit 24
  FLOAT emPoints;   // the em size in points (plug-in mode, old-system bold)
  bool oldBold;     // simulated bold on a system older than 5.1: header bits 27-29 and the extras 1, 5, 1, 5
};

// The glyph's path from the engine (FO_PATHOBJ). 1, or 0 when the engine gives none or a Bezier run is not a
// whole number of segments.
int txt_GetGlyphOutline(FONTOBJ* font, HGLYPH glyph, GlyphOutline* outline);

// The outline record's length: 8 + bytes per point x points + (operations + 1) / 2, rounded up to 4, with the
// plug-in extras counted (2 points, 4 operations). 0 when the length does not fit 18 bits or a count does not
// fit 16 bits, so that the glyph goes as a bitmap instead.
DWORD txt_OutlineRecordLength(DWORD points, DWORD operations, const OutlineForm& form);
// The whole outline record into `out` (replaced). 1, or 0 when its length or counts cannot be expressed.
int txt_BuildOutlineRecord(const GlyphOutline& outline, const OutlineForm& form, std::vector<BYTE>* out);

// The bitmap record's length for a raw bitmap, 18 + data rounded up to 4; 0 when the glyph is wider than 2040
// pixels or the length does not fit 18 bits.
DWORD txt_BitmapRecordLength(LONG width, LONG height);
// The whole bitmap record of the engine's glyph into `out`. With a binding the coder's result is taken when it
// is not larger than the raw bitmap (the coder's work is finished either way). 1, or 0 for a glyph that
// cannot be expressed.
int txt_BuildBitmapRecord(const GLYPHBITS* bits, const CompressionBinding* binding, std::vector<BYTE>* out);

// ---- Decisions ----------------------------------------------------------------------------------------------

// What the decisions read of the job and the font, gathered once per text call.
struct GlyphDecisionInputs {
  BOOL pluginMode;         // setting 1343
  BOOL noOutlines;         // setting 1335
  BOOL outlinesAlways;     // bit 0x2000 of model header item 26
  BOOL hintSetting;        // setting 1307
  LONG outlineMinPoints;   // setting 346 (a byte)
  LONG xResolution;        // setting 20
  LONG yResolution;        // setting 21
  LONG hintMinPoints;      // model value of 0x800A (50)
  LONG hintPixelLow;       // model value of 0x8008 (7)
  LONG hintPixelHigh;      // model value of 0x8009 (16)
  FLOAT pageTransform[6];  // the cached page transform
  BOOL oldSystem;          // the system is known and older than 5.1
};

// The integer length of a 28.4 vector, in 28.4.
LONG txt_IntHypot(LONG x, LONG y);
// The font size in points: the em through the font transform, in whole pixels, scaled to 72 per inch of
// the Y resolution.
LONG txt_FontSizePoints(FONTOBJ* font, LONG yResolution);
// The em size in points (float) for the plug-in extras.
FLOAT txt_EmSizePoints(FONTOBJ* font, LONG xResolution);
// The font height in pixels through the page transform, rounded.
LONG txt_GlyphPixelSize(FONTOBJ* font, const FLOAT pageTransform[6]);
// 1 when the page transform scales (N-up and the like): a unit differs from 72 per inch by more than 0.0108.
int txt_IsScaledPage(const FLOAT pageTransform[6], LONG xResolution, LONG yResolution);
// 1 when outline records are used for the font.
int txt_UseOutlines(const GlyphDecisionInputs& in, FONTOBJ* font);
// 1 when the glyphs may take i16 coordinates.
int txt_IsSmallGlyph(const GlyphDecisionInputs& in, FONTOBJ* font);
// 1 when the outline hint (header bit 24) applies to a glyph of `points` points.
int txt_UseOutlineHint(const GlyphDecisionInputs& in, FONTOBJ* font, MIX mix, ULONG textColour, DWORD points);
// 17, or 18 when setting 1307 is on and the text colour is black.
BYTE txt_OutlineKind(const GlyphDecisionInputs& in, ULONG textColour);
// The outline form of the font's glyphs (hint decided per glyph).
OutlineForm txt_OutlineFormOf(const GlyphDecisionInputs& in, FONTOBJ* font);

// ---- Drawing ------------------------------------------------------------------------------------------------

struct CommandContext;
struct DeviceTextPlan;

// One text call's glyph drawing: where the operators go, the font, the mix and the brush colour as they came
// (0xFFFFFFFF for a realised brush), the decision inputs and the glyph coder (may be null).
struct TextGlyphJob {
  CommandContext* ctx;
  FONTOBJ* font;
  MIX mix;
  ULONG textColour;
  GlyphDecisionInputs in;
  const CompressionBinding* binding;
  DeviceTextPlan* device;  // device fonts of the call; null: none considered
};

// Draws the string's glyphs, all positions at once or batch by batch: runs of glyphs a device face can print
// as runs of codes, the others as glyph records, stored in the glyph memory and drawn by reference when the
// context has one, else drawn once with DE. A glyph that does not fit the memory is drawn once too. 0, or -1
// when a write or the engine failed (or the font is a device font and the call has no device plan).
int txt_DrawStringGlyphs(const TextGlyphJob& job, STROBJ* str);
