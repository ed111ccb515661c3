// The printer's lossless image format (compression id 8): 8-bit grey or palette rows and 24/32-bit colour
// rows coded into one bit stream of runs from five reference positions and left-neighbour differences.
#pragma once

#include <cstdint>

#include "render/draw/img_sink.h"
#include "win/types.h"

// Coder states; a coder not working refuses every further row.
constexpr LONG kLosslessWorking = 1;
constexpr LONG kLosslessRefused = 0;    // more rows than declared
constexpr LONG kLosslessOverflow = -4;  // a byte did not fit the caller's buffer

// The rows keep this many margin bytes before and after them (far references reach 8 bytes back and two
// four-byte pixels plus one beyond the end), and a coded row buffer may not pass 65535 bytes with them.
constexpr DWORD kLosslessMarginBefore = 8;
constexpr DWORD kLosslessMarginAfter = 12;
constexpr DWORD kLosslessMaxRowBuffer = 65535;

// Longest run one token carries; a longer run goes on in tokens of symbol 1.
constexpr DWORD kLosslessMaxRunToken = 17057;
constexpr int kLosslessListSize = 5;

// Reference kinds: which already known pixel a run repeats.
enum LosslessRef : BYTE {
  kRefLeft = 0,     // same row, one column left
  kRefUp = 1,       // previous row, same column
  kRefUpLeft = 2,   // previous row, one column left
  kRefUpRight = 3,  // previous row, one column right
  kRefFar = 4,      // 1 byte per pixel: same row, eight columns left; else previous row, two columns right
};

struct LosslessBitWriter {
  int pendingBits;  // 0-7 bits waiting in the high end of `bits`
  BYTE bits;
  int table;        // symbol table in use, 0 or 1
  BYTE* out;
  LONG capacity;
  LONG written;     // whole bytes written in this call
};

struct LosslessCoder {
  LONG state;
  DWORD declaredHeight;  // 0 = no limit
  DWORD rowsCoded;
  DWORD width;
  DWORD rowLength;       // width, or width x 4 (a 24-bit pixel sits in four bytes, the fourth the margin)
  DWORD bytesPerPixel;   // components coded per pixel token: 1, 3 or 4
  BYTE margin;           // 0x00 for one byte per pixel, else 0xFF
  BYTE* previousRow;     // each row buffer points past its leading margin bytes
  BYTE* currentRow;
  BYTE* rowBlock;        // the block holding both row buffers
  LosslessBitWriter writer;
  // The pending run: 64 bits, because a run carried across rows may cover every pixel of the image.
  std::uint64_t runLength;
  int runPosition;       // list position 1-5 of its reference
  int adjust;            // 1 after a run token shorter than the longest, else 0
  BYTE list[kLosslessListSize];
};

// A coder for rows of `width` pixels of `bitsPerPixel` 8, 24 or 32; `height` rows at most (0 = no limit).
// Null for other bits, a row that with its margins passes 65535 bytes, or no memory.
[[nodiscard]] LosslessCoder* cmp_LosslessCreate(DWORD width, DWORD height, int bitsPerPixel);

// Codes one source row (width bytes; width x 3 bytes R, G, B as stored; width x 4 bytes) into `out` and
// answers the whole bytes it completed there (a partial byte stays in the coder), or -1 when the coder is not
// working, the row is one more than declared, or the output did not fit (the coder then stays failed).
[[nodiscard]] LONG cmp_LosslessRow(LosslessCoder* coder, const BYTE* row, BYTE* out, LONG capacity);

// Writes the pending run, the end code and the padding into `out`, answers the bytes written (-1 when they
// do not fit or the coder had failed) and frees the coder. With no buffer it only frees the coder (-1).
LONG cmp_LosslessFinish(LosslessCoder* coder, BYTE* out, LONG capacity);

// Codes a whole image of packed rows (`stride` bytes apart) into `sink`, in order from offset 0. Answers 0
// with the coded length in `*codedLength`; -1 for bad arguments, a coder that cannot be made (see
// cmp_LosslessCreate) or no memory; -2 when the sink refused a write.
[[nodiscard]] LONG cmp_LosslessEncodeImage(const BYTE* pixels, DWORD width, DWORD height, DWORD stride,
                                           int bitsPerPixel, const ImageSink& sink, DWORD* codedLength);
