// The AVX2 forms of the JPEG coder's busiest block steps, compiled for that target alone: the baseline steps
// (cmp_jpeg_blocks.cpp) call them only on a processor that runs AVX2. Their results are the baseline's to the bit.
#include "render/draw/cmp_jpeg_steps.h"

#if defined(MIREL_JPEG_AVX2)

#include <immintrin.h>

#include <cstdint>

// Everything below is compiled for AVX2. The headers the vector steps need are read before the switch, and no
// inline function of theirs is used here, so none compiled for AVX2 can stand in for the baseline's copy.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// After the switch, so that their templates are compiled for AVX2 here.
#include "render/draw/cmp_jpeg_lanes.h"
#include "render/draw/cmp_jpeg_runs.h"

namespace cmp_jpeg_steps {
namespace {

// A pair of 16-bit factors (a, b) in every 32-bit lane: multiplied with pairs (x, y) and summed, a x + b y.
__m256i Factors(std::int32_t a, std::int32_t b) { return Pair<__m256i>(a, b); }

// ---- Colour -------------------------------------------------------------------------------------------------------

// Eight pixels: four from `low` in the low 128-bit half, four from `high` in the high one (twelve bytes of each
// used, sixteen read). Answers luminance and colour differences a pixel a 32-bit lane, before the final shift.
[[gnu::always_inline]] inline void ConvertEight(const BYTE* low, const BYTE* high, __m256i& y, __m256i& cb,
                                                __m256i& cr)
{
  const __m256i v = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
  // (red, green) and (blue, green) as 16-bit pairs, a pixel a 32-bit lane; the byte shuffle works within each
  // half, and an index of -1 gives a zero byte.
  const __m256i redGreen = _mm256_shuffle_epi8(
      v, _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1,  //
                          0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1));
  const __m256i blueGreen = _mm256_shuffle_epi8(
      v, _mm256_setr_epi8(2, -1, 1, -1, 5, -1, 4, -1, 8, -1, 7, -1, 11, -1, 10, -1,  //
                          2, -1, 1, -1, 5, -1, 4, -1, 8, -1, 7, -1, 11, -1, 10, -1));
  // Green's luminance factor is above 2^15: half of it in each pair.
  y = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(redGreen, Factors(kYr, kYg / 2)),
                                        _mm256_madd_epi16(blueGreen, Factors(kYb, kYg - kYg / 2))),
                       _mm256_set1_epi32(kLumaRound));
  // The colour differences' factor of one half, 2^15, is no 16-bit factor but -2^15 is: its product is taken
  // off. The sums are the baseline's, exact in 32 bits.
  const __m256i offset = _mm256_set1_epi32(kChromaOffset), minusHalf = Factors(-kHalf, 0);
  cb = _mm256_sub_epi32(_mm256_add_epi32(_mm256_madd_epi16(redGreen, Factors(-kCbR, -kCbG)), offset),
                        _mm256_madd_epi16(blueGreen, minusHalf));
  cr = _mm256_sub_epi32(_mm256_add_epi32(_mm256_madd_epi16(blueGreen, Factors(-kCrB, -kCrG)), offset),
                        _mm256_madd_epi16(redGreen, minusHalf));
}

// Sixteen results, pixels 0-3 and 8-11 in `first` (low half, high half) and 4-7 and 12-15 in `second`, stored
// as bytes in pixel order: the packs work within halves, so each half packs to eight pixels in order.
[[gnu::always_inline]] inline void StoreSixteen(BYTE* out, __m256i first, __m256i second)
{
  const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(first, 16), _mm256_srai_epi32(second, 16));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
}

// ---- AC symbols ---------------------------------------------------------------------------------------------------

// Where natural position n of a block lies among its 64 sizes packed to bytes: sixteen words of sizes a vector,
// two vectors packed to one of bytes a time, and the pack works within 128-bit halves, so that a vector of
// bytes holds words 0-7 of its first vector, 0-7 of its second, then 8-15 of each.
constexpr int PackedAt(int n)
{
  const int vector = n / 16, word = n % 16;
  return 32 * (vector / 2) + 16 * (word / 8) + 8 * (vector % 2) + word % 8;
}

// The byte shuffles that put the packed sizes in zigzag order, 32 positions a vector. Output vector o gathers
// from four sources: packed vector p as it is (s = 2p) and with its halves swapped (s = 2p + 1), which offer in
// output half h the packed chunk of sixteen 2p + (h xor swapped). A control byte picks the byte wanted from that
// chunk, or a zero (-128) when the byte lies in another.
struct ZigzagShuffles {
  std::int8_t control[2][4][32];
  constexpr ZigzagShuffles() : control()
  {
    for (int o = 0; o < 2; ++o) {
      for (int s = 0; s < 4; ++s) {
        for (int i = 0; i < 32; ++i) {
          const int at = PackedAt(kZigzag.natural[32 * o + i]), chunk = 2 * (s / 2) + ((i / 16) ^ (s % 2));
          control[o][s][i] = static_cast<std::int8_t>(at / 16 == chunk ? at % 16 : -128);
        }
      }
    }
  }
};
constexpr ZigzagShuffles kZigzagShuffles;

// Each 32-bit lane's float exponent field.
__m256i Exponents(__m256i n) { return _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(n)), 23); }

// The sizes of sixteen coefficients, a 16-bit lane each. A magnitude up to 2^15 is exact as a float, whose
// exponent field is then 126 plus the magnitude's bit count; zero's is 0, which the subtraction saturates to 0.
__m256i SizesOfSixteen(const std::int16_t* coefficients)
{
  const __m256i magnitude = _mm256_abs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients)));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i exponents = _mm256_packs_epi32(Exponents(_mm256_unpacklo_epi16(magnitude, zero)),
                                               Exponents(_mm256_unpackhi_epi16(magnitude, zero)));
  return _mm256_subs_epu16(exponents, _mm256_set1_epi16(126));
}

}  // namespace

DWORD ConvertRowAvx2(const BYTE* rgb, DWORD width, BYTE* y, BYTE* cb, BYTE* cr)
{
  DWORD i = 0;
  // The last read of a round starts at its pixel 12 and ends four bytes past its pixel 15: two pixels to spare.
  for (; i + 18 <= width; i += 16) {
    const BYTE* p = rgb + 3 * i;
    __m256i y0, cb0, cr0, y1, cb1, cr1;
    ConvertEight(p, p + 24, y0, cb0, cr0);       // pixels 0-3 and 8-11
    ConvertEight(p + 12, p + 36, y1, cb1, cr1);  // pixels 4-7 and 12-15
    StoreSixteen(y + i, y0, y1);
    StoreSixteen(cb + i, cb0, cb1);
    StoreSixteen(cr + i, cr0, cr1);
  }
  return i;
}

void QuantiseBlockAvx2(const std::int16_t coefficients[kJpegBlockSize], const JpegDivisors& divisors,
                       std::int16_t quantised[kJpegBlockSize])
{
  // Sixteen coefficients a step, eight in each half; the low unpack takes lanes 0-3 of each half, the
  // coefficients n..n+3 and n+8..n+11, the high one n+4..n+7 and n+12..n+15.
  for (int n = 0; n < kJpegBlockSize; n += 16) {
    const float* inverse = divisors.inverse + n;
    const __m256 lowInverse = _mm256_set_m128(_mm_loadu_ps(inverse + 8), _mm_loadu_ps(inverse));
    const __m256 highInverse = _mm256_set_m128(_mm_loadu_ps(inverse + 12), _mm_loadu_ps(inverse + 4));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + n));
    const __m256i bias = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(divisors.bias + n));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(quantised + n), Quantise(c, bias, lowInverse, highInverse));
  }
}

void CodeBlockPairAvx2(const BYTE* samples, std::size_t stride, const JpegDivisors& divisors,
                       std::int16_t left[kJpegBlockSize], std::int16_t right[kJpegBlockSize])
{
  // Sixteen samples a row widened in order: the left block's eight in the low half, the right one's in the high.
  const __m256i centre = _mm256_set1_epi16(128);
  __m256i x[8];
  for (int y = 0; y < 8; ++y) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + stride * static_cast<unsigned>(y)));
    x[y] = _mm256_sub_epi16(_mm256_cvtepu8_epi16(row), centre);
  }
  TransformRows(x);
  // Row v of both blocks: the divisors of row v in each half.
  for (int v = 0; v < 8; ++v) {
    const __m256i bias =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(divisors.bias + 8 * v)));
    const __m256 lowInverse = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(divisors.inverse + 8 * v));
    const __m256 highInverse = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(divisors.inverse + 8 * v + 4));
    const __m256i q = Quantise(x[v], bias, lowInverse, highInverse);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(left + 8 * v), _mm256_castsi256_si128(q));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(right + 8 * v), _mm256_extracti128_si256(q, 1));
  }
}

bool CountAcSymbolsAvx2(const std::int16_t quantised[kJpegBlockSize], std::uint64_t counts[256])
{
  const __m256i first = _mm256_packus_epi16(SizesOfSixteen(quantised), SizesOfSixteen(quantised + 16));
  const __m256i second = _mm256_packus_epi16(SizesOfSixteen(quantised + 32), SizesOfSixteen(quantised + 48));
  const __m256i sources[4] = {first, _mm256_permute2x128_si256(first, first, 1), second,
                              _mm256_permute2x128_si256(second, second, 1)};
  const __m256i zero = _mm256_setzero_si256();
  alignas(32) std::uint8_t sizes[kJpegBlockSize];  // zigzag order
  std::uint64_t nonZero = 0;
  for (int o = 0; o < 2; ++o) {
    __m256i zigzag = zero;
    for (int s = 0; s < 4; ++s) {
      const __m256i control = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kZigzagShuffles.control[o][s]));
      zigzag = _mm256_or_si256(zigzag, _mm256_shuffle_epi8(sources[s], control));
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(sizes + 32 * o), zigzag);
    const auto zeros = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(zigzag, zero)));
    nonZero |= std::uint64_t{~zeros} << (32 * o);
  }
  return CountRuns(nonZero & ~std::uint64_t{1}, [&](int k) { return static_cast<int>(sizes[k]); }, counts);
}

}  // namespace cmp_jpeg_steps

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
