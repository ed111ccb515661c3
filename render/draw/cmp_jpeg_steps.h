// What the baseline and the AVX2 forms of the JPEG coder's block steps (cmp_jpeg_blocks.cpp,
// cmp_jpeg_blocks_avx2.cpp) share: the fixed-point constants, and the AVX2 steps' entry points, which the
// baseline steps call when the processor runs AVX2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/draw/cmp_jpeg_blocks.h"

// GCC and clang on x86-64 build the AVX2 forms, as functions for that target alone; any other build has the
// baseline steps only.
#if defined(__x86_64__) && defined(__GNUC__)
#define MIREL_JPEG_AVX2 1
#endif

namespace cmp_jpeg_steps {

// ---- Colour: 16-bit fixed point -----------------------------------------------------------------------------------
constexpr std::int32_t RgbFix(double x) { return static_cast<std::int32_t>(x * 65536 + 0.5); }
constexpr std::int32_t kYr = RgbFix(0.29900), kYg = RgbFix(0.58700), kYb = RgbFix(0.11400);
constexpr std::int32_t kCbR = RgbFix(0.16874), kCbG = RgbFix(0.33126), kHalf = RgbFix(0.5);
constexpr std::int32_t kCrG = RgbFix(0.41869), kCrB = RgbFix(0.08131);
constexpr std::int32_t kLumaRound = 1 << 15, kChromaOffset = (128 << 16) + (1 << 15) - 1;
static_assert(kHalf == 1 << 15);

// ---- Transform: the accurate integer algorithm ----------------------------------------------------------------
constexpr int kConstBits = 13;  // the factors' scale
constexpr int kPass1Bits = 2;   // the extra bits the first pass keeps

constexpr std::int32_t Fix(double x) { return static_cast<std::int32_t>(x * (1 << kConstBits) + 0.5); }

// The rotations' factors, named by their values.
constexpr std::int32_t k0298 = Fix(0.298631336), k0390 = Fix(0.390180644), k0541 = Fix(0.541196100);
constexpr std::int32_t k0765 = Fix(0.765366865), k0899 = Fix(0.899976223), k1175 = Fix(1.175875602);
constexpr std::int32_t k1501 = Fix(1.501321110), k1847 = Fix(1.847759065), k1961 = Fix(1.961570560);
constexpr std::int32_t k2053 = Fix(2.053119869), k2562 = Fix(2.562915447), k3072 = Fix(3.072711026);

// ---- Coefficient order ----------------------------------------------------------------------------------------
// The zigzag order: position k of a block's coded sequence is natural position kZigzag.natural[k].
struct ZigzagOrder {
  int natural[kJpegBlockSize];
  constexpr ZigzagOrder() : natural()
  {
    int k = 0;
    for (int diagonal = 0; diagonal < 15; ++diagonal) {
      const int low = diagonal < 8 ? 0 : diagonal - 7, high = diagonal < 8 ? diagonal : 7;
      for (int i = 0; i <= high - low; ++i) {
        const int row = diagonal % 2 == 1 ? low + i : high - i;  // odd diagonals run down and left
        natural[k++] = row * 8 + (diagonal - row);
      }
    }
  }
};
constexpr ZigzagOrder kZigzag;

#if defined(MIREL_JPEG_AVX2)
// Converts the pixels of a row from the first on, sixteen at a time, as far as whole rounds go without reading
// past the row; answers how many it converted.
DWORD ConvertRowAvx2(const BYTE* rgb, DWORD width, BYTE* y, BYTE* cb, BYTE* cr);
void QuantiseBlockAvx2(const std::int16_t coefficients[kJpegBlockSize], const JpegDivisors& divisors,
                       std::int16_t quantised[kJpegBlockSize]);
void CodeBlockPairAvx2(const BYTE* samples, std::size_t stride, const JpegDivisors& divisors,
                       std::int16_t left[kJpegBlockSize], std::int16_t right[kJpegBlockSize]);
bool CountAcSymbolsAvx2(const std::int16_t quantised[kJpegBlockSize], std::uint64_t counts[256]);
#endif

}  // namespace cmp_jpeg_steps
