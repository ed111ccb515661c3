// The block steps of the JPEG coder: the integer forward transform of an 8 x 8 block, its quantisation, the
// Huffman symbols a block codes to, and the optimal table built from symbol counts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/types.h"

constexpr int kJpegBlockSize = 64;

// The transform of 8 rows of 8 samples (`stride` bytes apart), level-shifted by 128, with the accurate integer
// algorithm (13-bit constants, two extra bits between the passes, rows first): the 64 coefficients in natural
// order (row-major by vertical, then horizontal frequency), eight times their true size.
void cmp_JpegTransformBlock(const BYTE* samples, std::size_t stride, std::int32_t coefficients[kJpegBlockSize]);

// What the coefficients of one component are divided by: eight times the quantisation table's entry (natural
// order), to undo the transform's scale.
struct JpegDivisors {
  float of[kJpegBlockSize];
};
JpegDivisors cmp_JpegDivisors(const std::uint16_t quantisers[kJpegBlockSize]);

// Each coefficient divided by its divisor, rounded to the nearest integer, halves away from zero.
void cmp_JpegQuantiseBlock(const std::int32_t coefficients[kJpegBlockSize], const JpegDivisors& divisors,
                           std::int16_t quantised[kJpegBlockSize]);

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
