// The steps of the JPEG coder on samples and blocks: colour conversion, chroma averaging, the integer forward
// transform of an 8 x 8 block, its quantisation, the Huffman symbols a block codes to, and the optimal table
// built from symbol counts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/types.h"

constexpr int kJpegBlockSize = 64;

// The instruction sets the block steps are written for. Each step takes the widest one the processor runs; the
// results are the same to the bit on every path.
enum class JpegBlockPath { kBaseline, kAvx2 };

// Whether this build and this processor run `path`.
bool cmp_JpegRunsBlockPath(JpegBlockPath path);

// The path the steps take now.
JpegBlockPath cmp_JpegBlockPath();

// Makes the steps take `path` from now on, for tests that compare the paths; answers false, changing nothing,
// when the processor does not run it. Not to be called while a picture is being coded.
bool cmp_JpegUseBlockPath(JpegBlockPath path);

// Converts `width` RGB pixels to luminance and the two colour differences (16-bit fixed point; luminance rounded
// half up, the differences just below a half so that none reaches 256).
void cmp_JpegConvertRow(const BYTE* rgb, DWORD width, BYTE* y, BYTE* cb, BYTE* cr);

// Repeats a row's last sample (of `width`) up to `padded` samples.
void cmp_JpegExtendRow(BYTE* row, DWORD width, DWORD padded);

// `outWidth` samples, each the mean of a 2 x 2 of two rows, rounded alternately down and up along the row.
void cmp_JpegHalveRows(const BYTE* upper, const BYTE* lower, DWORD outWidth, BYTE* out);

// The transform of 8 rows of 8 samples (`stride` bytes apart), level-shifted by 128, with the accurate integer
// algorithm (13-bit constants, two extra bits between the passes, rows first): the 64 coefficients in natural
// order (row-major by vertical, then horizontal frequency), eight times their true size.
void cmp_JpegTransformBlock(const BYTE* samples, std::size_t stride, std::int16_t coefficients[kJpegBlockSize]);

// A component's quantisation table (natural order) in the form the quantiser uses.
struct JpegDivisors {
  std::int16_t bias[kJpegBlockSize];  // 4 q: half of the divisor 8 q
  float inverse[kJpegBlockSize];      // 1 / q
};
JpegDivisors cmp_JpegDivisors(const std::uint16_t quantisers[kJpegBlockSize]);

// Each coefficient divided by eight times its quantiser (undoing the transform's scale), rounded to the nearest
// integer, halves away from zero.
void cmp_JpegQuantiseBlock(const std::int16_t coefficients[kJpegBlockSize], const JpegDivisors& divisors,
                           std::int16_t quantised[kJpegBlockSize]);

// Transforms and quantises two horizontally adjacent blocks (sixteen samples a row, `stride` bytes apart) into
// `left` and `right`: what cmp_JpegTransformBlock and then cmp_JpegQuantiseBlock give each.
void cmp_JpegCodeBlockPair(const BYTE* samples, std::size_t stride, const JpegDivisors& divisors,
                           std::int16_t left[kJpegBlockSize], std::int16_t right[kJpegBlockSize]);

// Adds the AC symbols of a quantised block (natural order) to `counts` (256 entries): a run of zeros and the
// size of the coefficient that ends it, sixteen zeros as 0xF0, the end of the block as 0. Answers false when a
// coefficient needs more than ten bits (none of an 8-bit picture does).
bool cmp_JpegCountAcSymbols(const std::int16_t quantised[kJpegBlockSize], std::uint64_t counts[256]);

// The size category of a value: the number of bits of its magnitude, 0 for 0.
inline int cmp_JpegBitsOf(int value)
{
  const auto magnitude = static_cast<unsigned>(value < 0 ? -value : value);
  return magnitude == 0 ? 0 : 32 - __builtin_clz(magnitude);
}

// The optimal Huffman table for symbol counts (256 entries), codes at most 16 bits long and no code of all ones:
// `lengths[n]` codes of n bits (n = 1..16, `lengths[0]` 0) and the symbols in order of code length, then of
// value, in `symbols`. Answers the number of symbols (those counted at least once).
int cmp_JpegOptimalTable(const std::uint64_t counts[256], BYTE lengths[17], BYTE symbols[256]);
