// One encoder per operator of the page-description stream: each writes its opcode and then its operands in
// order, and answers 0 when every byte was taken, -1 otherwise (the operator may then be partly written). The
// encoders neither look at the printer state nor choose a form; the caller picks the form (pdl_forms.h) and
// converts coordinates (28.4 values: >> 4 for integer forms, x 0.0625 for real forms).
#pragma once

#include "render/draw/pdl_writer.h"
#include "win/types.h"

// Colours: `kind` 3 (grey: the low byte of `rgb`) or 4 (RGB: `rgb` packed 0x00RRGGBB). Another kind fails
// after the bytes before the colour. Real forms send each component as byte / 255.

// ---- Graphics state, colour and clipping -----------------------------------------------------------------
[[nodiscard]] int pdl_EncodeAA(PdlWriter* w, const SHORT m[6]);
[[nodiscard]] int pdl_EncodeAa(PdlWriter* w, const FLOAT m[6]);
[[nodiscard]] int pdl_EncodeAB(PdlWriter* w, LONG left, LONG top, LONG right, LONG bottom);
[[nodiscard]] int pdl_EncodeAb(PdlWriter* w, FLOAT left, FLOAT top, FLOAT right, FLOAT bottom);
[[nodiscard]] int pdl_EncodeAC(PdlWriter* w);
[[nodiscard]] int pdl_EncodeAD(PdlWriter* w, LONG width);
[[nodiscard]] int pdl_EncodeAd(PdlWriter* w, FLOAT width);
[[nodiscard]] int pdl_EncodeAE(PdlWriter* w, BYTE cap);
[[nodiscard]] int pdl_EncodeAF(PdlWriter* w, BYTE join);
[[nodiscard]] int pdl_EncodeAG(PdlWriter* w, LONG limit);
[[nodiscard]] int pdl_EncodeAg(PdlWriter* w, FLOAT limit);
// Kind 1 (solid) writes the kind alone; kind 6 adds offset, count and the lengths.
[[nodiscard]] int pdl_EncodeAH(PdlWriter* w, BYTE kind, LONG offset, const LONG* lengths, BYTE count);
[[nodiscard]] int pdl_EncodeAh(PdlWriter* w, BYTE kind, FLOAT offset, const FLOAT* lengths, BYTE count);
[[nodiscard]] int pdl_EncodeAI(PdlWriter* w, BYTE value);
[[nodiscard]] int pdl_EncodeAJ(PdlWriter* w, BYTE rule);
[[nodiscard]] int pdl_EncodeAK(PdlWriter* w, BYTE mode);
[[nodiscard]] int pdl_EncodeAL(PdlWriter* w, BYTE kind, DWORD code);
[[nodiscard]] int pdl_EncodeAM(PdlWriter* w, BYTE target, BYTE kind, DWORD rgb);
[[nodiscard]] int pdl_EncodeAN(PdlWriter* w, LONG x, LONG y, BYTE target, BYTE kind, DWORD rgb, BYTE hatch);
[[nodiscard]] int pdl_EncodeAn(PdlWriter* w, FLOAT x, FLOAT y, BYTE target, BYTE kind, DWORD rgb, BYTE hatch);
// 1-bit pattern: (width + 7) / 8 bytes a row, height rows.
[[nodiscard]] int pdl_EncodeAO(PdlWriter* w, LONG x, LONG y, BYTE target, BYTE kind, DWORD rgb, WORD width,
                               WORD height, const BYTE* bits);
[[nodiscard]] int pdl_EncodeAo(PdlWriter* w, FLOAT x, FLOAT y, BYTE target, BYTE kind, DWORD rgb, WORD width,
                               WORD height, const BYTE* bits);
[[nodiscard]] int pdl_EncodeAP(PdlWriter* w, LONG x, LONG y, BYTE target, BYTE kind, WORD width, WORD height,
                               const BYTE* pixels, DWORD byteCount);
[[nodiscard]] int pdl_EncodeAQ(PdlWriter* w, BYTE target, BYTE mode, BYTE kind, DWORD rgb);
[[nodiscard]] int pdl_EncodeAR(PdlWriter* w);
[[nodiscard]] int pdl_EncodeAV(PdlWriter* w, BYTE kind, WORD entries, const BYTE* palette, WORD byteCount);

// ---- Paths ------------------------------------------------------------------------------------------------
// Points are x, y pairs: whole pixels (integer forms) or pixels (real forms).
[[nodiscard]] int pdl_EncodeBA(PdlWriter* w);
[[nodiscard]] int pdl_EncodeBB(PdlWriter* w, LONG x, LONG y);
[[nodiscard]] int pdl_EncodeBb(PdlWriter* w, FLOAT x, FLOAT y);
[[nodiscard]] int pdl_EncodeBC(PdlWriter* w);
[[nodiscard]] int pdl_EncodeBD(PdlWriter* w);
[[nodiscard]] int pdl_EncodeBP(PdlWriter* w, const LONG* xy, WORD count);
[[nodiscard]] int pdl_EncodeBp(PdlWriter* w, const FLOAT* xy, WORD count);
// The differences from the current point to the first point and between the points; -1 when one does not fit
// 32 bits (nothing written).
[[nodiscard]] int pdl_EncodeB0(PdlWriter* w, LONG currentX, LONG currentY, const LONG* xy, WORD count);
// Three points (two controls, the end) a segment.
[[nodiscard]] int pdl_EncodeBU(PdlWriter* w, const LONG* xy, WORD segments);
[[nodiscard]] int pdl_EncodeBu(PdlWriter* w, const FLOAT* xy, WORD segments);

// ---- Closed shapes and images -----------------------------------------------------------------------------
[[nodiscard]] int pdl_EncodeCc(PdlWriter* w, FLOAT cx, FLOAT cy, FLOAT rx, FLOAT ry, FLOAT start, FLOAT end);
[[nodiscard]] int pdl_EncodeCG(PdlWriter* w, LONG x0, LONG y0, LONG x1, LONG y1);
[[nodiscard]] int pdl_EncodeCg(PdlWriter* w, FLOAT x0, FLOAT y0, FLOAT x1, FLOAT y1);
// The mask bits (byteCount of them) follow as raw data.
[[nodiscard]] int pdl_EncodeCp(PdlWriter* w, FLOAT x, FLOAT y, WORD width, WORD height, BYTE polarity,
                               const FLOAT m[6], DWORD byteCount);

// The operands of an image header; the mask bytes and then the data bytes follow as raw data.
struct PdlImageOperands {
  FLOAT x, y;
  FLOAT transform[6];
  WORD width, height;
  BYTE maskFlag;           // 2: a mask plane of maskBytes follows
  DWORD maskBytes;
  BYTE dataFlag;           // 2: image data follows
  BYTE colourKind;         // 3, 4, 5, 10, 11, or 15 when AV sent the palette
  WORD paletteEntries;     // kinds 8-11
  WORD paletteBytes;
  const BYTE* palette;
  BYTE bitsPerComponent;
  BYTE compression;        // 1 none
  DWORD dataBytes;
};
// Cq, followed by the image descriptor when the data flag is 2 or the compression is not 1.
[[nodiscard]] int pdl_EncodeCq(PdlWriter* w, const PdlImageOperands* image);

// ---- Text and glyphs -------------------------------------------------------------------------------------
[[nodiscard]] int pdl_EncodeDA(PdlWriter* w, WORD fontId);
[[nodiscard]] int pdl_EncodeDb(PdlWriter* w, const FLOAT m[6]);
// Codes are u16 each; the byte count operand is 2 x count.
[[nodiscard]] int pdl_EncodeDC(PdlWriter* w, LONG x, LONG y, LONG advance, const WORD* codes, WORD count);
[[nodiscard]] int pdl_EncodeDc(PdlWriter* w, FLOAT x, FLOAT y, FLOAT advance, const WORD* codes, WORD count);
// One advance a glyph after the first: count - 1 of them.
[[nodiscard]] int pdl_EncodeDD(PdlWriter* w, LONG x, LONG y, const LONG* advances, const WORD* codes, WORD count);
[[nodiscard]] int pdl_EncodeDd(PdlWriter* w, FLOAT x, FLOAT y, const FLOAT* advances, const WORD* codes,
                               WORD count);
// DE in its integer and its real form (one opcode); a glyph record follows.
[[nodiscard]] int pdl_EncodeDE(PdlWriter* w, LONG x, LONG y);
[[nodiscard]] int pdl_EncodeDEReal(PdlWriter* w, FLOAT x, FLOAT y);
[[nodiscard]] int pdl_EncodeDH(PdlWriter* w, DWORD offset);
[[nodiscard]] int pdl_EncodeDL(PdlWriter* w, WORD offsetUnits);
[[nodiscard]] int pdl_EncodeDI(PdlWriter* w, LONG x, LONG y, DWORD offset);
[[nodiscard]] int pdl_EncodeDi(PdlWriter* w, FLOAT x, FLOAT y, DWORD offset);
[[nodiscard]] int pdl_EncodeDM(PdlWriter* w, LONG x, LONG y, WORD offsetUnits);
[[nodiscard]] int pdl_EncodeDm(PdlWriter* w, FLOAT x, FLOAT y, WORD offsetUnits);

// ---- Job, page and forms ---------------------------------------------------------------------------------
[[nodiscard]] int pdl_EncodeEA(PdlWriter* w, BYTE a, BYTE b, BYTE c);
[[nodiscard]] int pdl_EncodeEB(PdlWriter* w);
// Paper code 'Q' adds width and height, rounded to 0.1.
[[nodiscard]] int pdl_EncodeEc(PdlWriter* w, BYTE colourMode, BYTE trayCode, BYTE paperCode, FLOAT width,
                               FLOAT height);
[[nodiscard]] int pdl_EncodeED(PdlWriter* w);
// Names are ANSI bytes without a terminator.
[[nodiscard]] int pdl_EncodeEE(PdlWriter* w, const BYTE* name, WORD length);
[[nodiscard]] int pdl_EncodeEF(PdlWriter* w);
[[nodiscard]] int pdl_EncodeEH(PdlWriter* w, const BYTE* name, WORD length);
[[nodiscard]] int pdl_EncodeEg(PdlWriter* w, const BYTE* name, WORD length, const FLOAT m[6], BYTE placement);
[[nodiscard]] int pdl_EncodeEP(PdlWriter* w, const BYTE* text, BYTE length);

// ---- Output -----------------------------------------------------------------------------------------------
[[nodiscard]] int pdl_EncodeFA(PdlWriter* w, BYTE kind, WORD value);
[[nodiscard]] int pdl_EncodeFB(PdlWriter* w);
[[nodiscard]] int pdl_EncodeFC(PdlWriter* w);
[[nodiscard]] int pdl_EncodeFE(PdlWriter* w, BYTE value);
[[nodiscard]] int pdl_EncodeFF(PdlWriter* w, BYTE flags);
[[nodiscard]] int pdl_EncodeFH(PdlWriter* w, BYTE a, BYTE b);
[[nodiscard]] int pdl_EncodeFI(PdlWriter* w, BYTE value);
