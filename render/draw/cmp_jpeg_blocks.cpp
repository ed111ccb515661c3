// The block steps of the JPEG coder, written so that the compiler turns their loops into vector code, with SSE2
// where the build targets it and, on a processor that runs it, AVX2 (cmp_jpeg_blocks_avx2.cpp) for the busiest.
#include "render/draw/cmp_jpeg_blocks.h"

#include <cstring>

#include "render/draw/cmp_jpeg_runs.h"
#include "render/draw/cmp_jpeg_steps.h"

#if defined(__SSE2__)
#include "render/draw/cmp_jpeg_lanes.h"
#endif

using namespace cmp_jpeg_steps;


namespace {

// ---- The path -------------------------------------------------------------------------------------------------

#if defined(MIREL_JPEG_AVX2)
bool ProcessorRunsAvx2()
{
  __builtin_cpu_init();  // the processor's features, in case this runs before the run time's own constructors
  return __builtin_cpu_supports("avx2") != 0;
}

// Whether the steps take their AVX2 forms: decided once, by the processor, unless a test chooses.
bool& Avx2Chosen()
{
  static bool chosen = ProcessorRunsAvx2();
  return chosen;
}
#else
bool ProcessorRunsAvx2() { return false; }
bool& Avx2Chosen()
{
  static bool chosen = false;
  return chosen;
}
#endif

// ---- Forward transform ------------------------------------------------------------------------------------------
// The separable 8-point transform with 12 multiplications, constants scaled by 2^13: one pass over the rows,
// whose results keep two extra bits, then one over the columns, which takes them off with its own scale.
// The 8 x 8 array is worked on as eight lanes of eight: each pass reads in[k][lane], the k-th input of the
// 1-D transform numbered `lane`, and writes out[f][lane], its output of frequency f.

template <int kShift>
constexpr std::int32_t Descale(std::int32_t x)
{
  return (x + (1 << (kShift - 1))) >> kShift;
}

#if !defined(__SSE2__)
// kRows: the first pass (results scaled up by 2^kPass1Bits); otherwise the second (scaled back down).
template <bool kRows>
void TransformPass(const std::int32_t in[8][8], std::int32_t out[8][8])
{
  constexpr int kShift = kRows ? kConstBits - kPass1Bits : kConstBits + kPass1Bits;
  for (int l = 0; l < 8; ++l) {
    const std::int32_t s07 = in[0][l] + in[7][l], d07 = in[0][l] - in[7][l];
    const std::int32_t s16 = in[1][l] + in[6][l], d16 = in[1][l] - in[6][l];
    const std::int32_t s25 = in[2][l] + in[5][l], d25 = in[2][l] - in[5][l];
    const std::int32_t s34 = in[3][l] + in[4][l], d34 = in[3][l] - in[4][l];

    // Even part.
    const std::int32_t e0 = s07 + s34, e3 = s07 - s34;
    const std::int32_t e1 = s16 + s25, e2 = s16 - s25;
    if constexpr (kRows) {
      out[0][l] = (e0 + e1) * (1 << kPass1Bits);
      out[4][l] = (e0 - e1) * (1 << kPass1Bits);
    } else {
      out[0][l] = Descale<kPass1Bits>(e0 + e1);
      out[4][l] = Descale<kPass1Bits>(e0 - e1);
    }
    const std::int32_t rotation = (e2 + e3) * k0541;
    out[2][l] = Descale<kShift>(rotation + e3 * k0765);
    out[6][l] = Descale<kShift>(rotation - e2 * k1847);

    // Odd part.
    const std::int32_t z1 = (d34 + d07) * -k0899;
    const std::int32_t z2 = (d25 + d16) * -k2562;
    const std::int32_t common = (d34 + d16 + d25 + d07) * k1175;
    const std::int32_t z3 = (d34 + d16) * -k1961 + common;
    const std::int32_t z4 = (d25 + d07) * -k0390 + common;
    out[7][l] = Descale<kShift>(d34 * k0298 + z1 + z3);
    out[5][l] = Descale<kShift>(d25 * k2053 + z2 + z4);
    out[3][l] = Descale<kShift>(d16 * k3072 + z2 + z3);
    out[1][l] = Descale<kShift>(d07 * k1501 + z1 + z4);
  }
}

#endif

// Bit k of a block's mask stands for its coefficient at zigzag position k. The block lies in natural order, so
// its non-zero coefficients are found in natural order and their bits moved to zigzag order a byte at a time.
struct ZigzagMasks {
  std::uint64_t ofByte[8][256];  // the zigzag bits of natural positions 8b..8b+7 for each byte value
  constexpr ZigzagMasks() : ofByte()
  {
    int zigzagOf[kJpegBlockSize] = {};
    for (int k = 0; k < kJpegBlockSize; ++k) zigzagOf[kZigzag.natural[k]] = k;
    for (int b = 0; b < 8; ++b) {
      for (int v = 0; v < 256; ++v) {
        std::uint64_t bits = 0;
        for (int j = 0; j < 8; ++j) {
          if ((v >> j) & 1) bits |= std::uint64_t{1} << zigzagOf[8 * b + j];
        }
        ofByte[b][v] = bits;
      }
    }
  }
};
constexpr ZigzagMasks kMasks;

// The non-zero coefficients of a block in natural order, bit n for position n.
std::uint64_t NaturalMask(const std::int16_t* block)
{
#if defined(__SSE2__)
  std::uint64_t mask = 0;
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < kJpegBlockSize; i += 16) {
    const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i)), zero);
    const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + 8)), zero);
    const auto zeros = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
    mask |= static_cast<std::uint64_t>(~zeros & 0xFFFFu) << i;
  }
  return mask;
#else
  std::uint64_t mask = 0;
  for (int n = 0; n < kJpegBlockSize; ++n) mask |= static_cast<std::uint64_t>(block[n] != 0) << n;
  return mask;
#endif
}

// ---- Colour ---------------------------------------------------------------------------------------------------

// Converts one pixel after another, from pixel `i` on.
void ConvertPixels(const BYTE* rgb, DWORD i, DWORD width, BYTE* y, BYTE* cb, BYTE* cr)
{
  for (; i < width; ++i) {
    const std::int32_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    y[i] = static_cast<BYTE>((kYr * r + kYg * g + kYb * b + kLumaRound) >> 16);
    cb[i] = static_cast<BYTE>((kHalf * b - kCbR * r - kCbG * g + kChromaOffset) >> 16);
    cr[i] = static_cast<BYTE>((kHalf * r - kCrG * g - kCrB * b + kChromaOffset) >> 16);
  }
}

#if defined(__SSE2__)

// A 16-bit pair in each 32-bit lane: `low` (below 2^15) and `high`.
__m128i Pairs(__m128i low, __m128i high) { return _mm_or_si128(low, _mm_slli_epi32(high, 16)); }

// Each 32-bit lane a times its low half plus b times its high half.
__m128i Weigh(__m128i pairs, std::int32_t a, std::int32_t b)
{
  return _mm_madd_epi16(pairs, _mm_set1_epi32(static_cast<std::int32_t>(
                                   static_cast<std::uint16_t>(a) | (static_cast<std::uint32_t>(b) << 16))));
}

// Four pixels from `rgb` (sixteen bytes read): luminance and colour differences in 32-bit lanes, before the
// final shift.
[[gnu::always_inline]] inline void ConvertFour(const BYTE* rgb, __m128i& y, __m128i& cb, __m128i& cr)
{
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb));
  // One pixel a 32-bit lane.
  const __m128i pixels = _mm_unpacklo_epi64(_mm_unpacklo_epi32(v, _mm_srli_si128(v, 3)),
                                            _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9)));
  const __m128i byte = _mm_set1_epi32(0xFF);
  const __m128i red = _mm_and_si128(pixels, byte);
  const __m128i green = _mm_and_si128(_mm_srli_epi32(pixels, 8), byte);
  const __m128i blue = _mm_and_si128(_mm_srli_epi32(pixels, 16), byte);
  const __m128i redGreen = Pairs(red, green), blueGreen = Pairs(blue, green);
  // Green's luminance factor is above 2^15: half of it in each pair.
  y = _mm_add_epi32(_mm_add_epi32(Weigh(redGreen, kYr, kYg / 2), Weigh(blueGreen, kYb, kYg - kYg / 2)),
                    _mm_set1_epi32(kLumaRound));
  // The colour differences' factor of one half is 2^15: a shift.
  const __m128i offset = _mm_set1_epi32(kChromaOffset);
  cb = _mm_add_epi32(_mm_add_epi32(Weigh(redGreen, -kCbR, -kCbG), _mm_slli_epi32(blue, 15)), offset);
  cr = _mm_add_epi32(_mm_add_epi32(Weigh(blueGreen, -kCrB, -kCrG), _mm_slli_epi32(red, 15)), offset);
}

void StoreEight(BYTE* out, __m128i first, __m128i second)
{
  const __m128i words = _mm_packs_epi32(_mm_srai_epi32(first, 16), _mm_srai_epi32(second, 16));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

#endif

}  // namespace

bool cmp_JpegRunsBlockPath(JpegBlockPath path) { return path == JpegBlockPath::kBaseline || ProcessorRunsAvx2(); }

JpegBlockPath cmp_JpegBlockPath() { return Avx2Chosen() ? JpegBlockPath::kAvx2 : JpegBlockPath::kBaseline; }

bool cmp_JpegUseBlockPath(JpegBlockPath path)
{
  if (!cmp_JpegRunsBlockPath(path)) return false;
  Avx2Chosen() = path == JpegBlockPath::kAvx2;
  return true;
}

void cmp_JpegConvertRow(const BYTE* rgb, DWORD width, BYTE* y, BYTE* cb, BYTE* cr)
{
  DWORD i = 0;
#if defined(MIREL_JPEG_AVX2)
  if (Avx2Chosen()) i = ConvertRowAvx2(rgb, width, y, cb, cr);
#endif
#if defined(__SSE2__)
  // Eight pixels a round; the second group's sixteen-byte read stays within the row.
  for (; i + 10 <= width; i += 8) {
    __m128i y0, cb0, cr0, y1, cb1, cr1;
    ConvertFour(rgb + 3 * i, y0, cb0, cr0);
    ConvertFour(rgb + 3 * i + 12, y1, cb1, cr1);
    StoreEight(y + i, y0, y1);
    StoreEight(cb + i, cb0, cb1);
    StoreEight(cr + i, cr0, cr1);
  }
#endif
  ConvertPixels(rgb, i, width, y, cb, cr);
}

void cmp_JpegExtendRow(BYTE* row, DWORD width, DWORD padded) { std::memset(row + width, row[width - 1], padded - width); }

void cmp_JpegHalveRows(const BYTE* upper, const BYTE* lower, DWORD outWidth, BYTE* out)
{
  DWORD i = 0;
#if defined(__SSE2__)
  const __m128i evenBytes = _mm_set1_epi16(0xFF), bias = _mm_set_epi16(2, 1, 2, 1, 2, 1, 2, 1);
  const auto pairSums = [&](const BYTE* row) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    return _mm_add_epi16(_mm_and_si128(v, evenBytes), _mm_srli_epi16(v, 8));
  };
  for (; i + 8 <= outWidth; i += 8) {
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(pairSums(upper + 2 * i), pairSums(lower + 2 * i)), bias);
    const __m128i means = _mm_srli_epi16(sum, 2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(means, means));
  }
#endif
  for (; i < outWidth; ++i) {
    const int sum = upper[2 * i] + upper[2 * i + 1] + lower[2 * i] + lower[2 * i + 1];
    out[i] = static_cast<BYTE>((sum + 1 + static_cast<int>(i & 1)) >> 2);
  }
}

#if defined(__SSE2__)

void cmp_JpegTransformBlock(const BYTE* samples, std::size_t stride, std::int16_t coefficients[kJpegBlockSize])
{
  const __m128i zero = _mm_setzero_si128(), centre = _mm_set1_epi16(128);
  __m128i x[8];
  for (int y = 0; y < 8; ++y) {
    const __m128i row = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + stride * static_cast<unsigned>(y)));
    x[y] = _mm_sub_epi16(_mm_unpacklo_epi8(row, zero), centre);
  }
  TransformRows(x);
  for (int v = 0; v < 8; ++v) _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + 8 * v), x[v]);
}

#else

void cmp_JpegTransformBlock(const BYTE* samples, std::size_t stride, std::int16_t coefficients[kJpegBlockSize])
{
  std::int32_t columns[8][8];  // columns[x][y]: the sample at row y, column x, level-shifted
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) columns[x][y] = samples[stride * y + x] - 128;
  }
  std::int32_t rowFrequencies[8][8];  // [u][y]: horizontal frequency u of row y
  TransformPass<true>(columns, rowFrequencies);
  std::int32_t rows[8][8];  // [y][u]
  for (int y = 0; y < 8; ++y) {
    for (int u = 0; u < 8; ++u) rows[y][u] = rowFrequencies[u][y];
  }
  std::int32_t out[8][8];  // [v][u]
  TransformPass<false>(rows, out);
  for (int v = 0; v < 8; ++v) {
    for (int u = 0; u < 8; ++u) coefficients[8 * v + u] = static_cast<std::int16_t>(out[v][u]);
  }
}

#endif

JpegDivisors cmp_JpegDivisors(const std::uint16_t quantisers[kJpegBlockSize])
{
  JpegDivisors d{};
  for (int n = 0; n < kJpegBlockSize; ++n) {
    d.bias[n] = static_cast<std::int16_t>(4 * quantisers[n]);
    d.inverse[n] = 1.0f / static_cast<float>(quantisers[n]);
  }
  return d;
}

// The vector forms' exactness is argued in cmp_jpeg_lanes.h; the plain one computes the same products.
void cmp_JpegQuantiseBlock(const std::int16_t coefficients[kJpegBlockSize], const JpegDivisors& divisors,
                           std::int16_t quantised[kJpegBlockSize])
{
#if defined(MIREL_JPEG_AVX2)
  if (Avx2Chosen()) return QuantiseBlockAvx2(coefficients, divisors, quantised);
#endif
#if defined(__SSE2__)
  for (int n = 0; n < kJpegBlockSize; n += 8) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + n));
    const __m128i bias = _mm_loadu_si128(reinterpret_cast<const __m128i*>(divisors.bias + n));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(quantised + n),
                     Quantise(c, bias, _mm_loadu_ps(divisors.inverse + n), _mm_loadu_ps(divisors.inverse + n + 4)));
  }
#else
  for (int n = 0; n < kJpegBlockSize; ++n) {
    const int c = coefficients[n];
    const int scaled = ((c < 0 ? -c : c) + divisors.bias[n]) >> 3;
    const auto q = static_cast<int>((static_cast<float>(scaled) + 0.5f) * divisors.inverse[n]);
    quantised[n] = static_cast<std::int16_t>(c < 0 ? -q : q);
  }
#endif
}

void cmp_JpegCodeBlockPair(const BYTE* samples, std::size_t stride, const JpegDivisors& divisors,
                           std::int16_t left[kJpegBlockSize], std::int16_t right[kJpegBlockSize])
{
#if defined(MIREL_JPEG_AVX2)
  if (Avx2Chosen()) return CodeBlockPairAvx2(samples, stride, divisors, left, right);
#endif
  std::int16_t coefficients[kJpegBlockSize];
  cmp_JpegTransformBlock(samples, stride, coefficients);
  cmp_JpegQuantiseBlock(coefficients, divisors, left);
  cmp_JpegTransformBlock(samples + 8, stride, coefficients);
  cmp_JpegQuantiseBlock(coefficients, divisors, right);
}

bool cmp_JpegCountAcSymbols(const std::int16_t quantised[kJpegBlockSize], std::uint64_t counts[256])
{
#if defined(MIREL_JPEG_AVX2)
  if (Avx2Chosen()) return CountAcSymbolsAvx2(quantised, counts);
#endif
  const std::uint64_t natural = NaturalMask(quantised);
  std::uint64_t mask = 0;
  for (int b = 0; b < 8; ++b) mask |= kMasks.ofByte[b][(natural >> (8 * b)) & 0xFF];
  return CountRuns(
      mask & ~std::uint64_t{1}, [&](int k) { return cmp_JpegBitsOf(quantised[kZigzag.natural[k]]); }, counts);
}

// The code lengths by repeatedly joining the two least frequent entries (the larger value first among equal
// counts), with one reserved entry of count 1 so that no symbol's code is all ones; lengths beyond 16 bits
// are then folded back by moving pairs of leaves up the tree, and the reserved code is taken off the longest
// length. Symbols are listed by their first code length, then by value.
int cmp_JpegOptimalTable(const std::uint64_t counts[256], BYTE lengths[17], BYTE symbols[256])
{
  constexpr int kEntries = 257;
  std::uint64_t frequency[kEntries];
  int codeLength[kEntries];
  int next[kEntries];  // the entries joined in one subtree, chained
  for (int i = 0; i < 256; ++i) frequency[i] = counts[i];
  frequency[256] = 1;
  for (int i = 0; i < kEntries; ++i) {
    codeLength[i] = 0;
    next[i] = -1;
  }
  for (;;) {
    int v1 = -1, v2 = -1;
    for (int i = 0; i < kEntries; ++i) {
      if (frequency[i] != 0 && (v1 < 0 || frequency[i] <= frequency[v1])) v1 = i;
    }
    for (int i = 0; i < kEntries; ++i) {
      if (i != v1 && frequency[i] != 0 && (v2 < 0 || frequency[i] <= frequency[v2])) v2 = i;
    }
    if (v2 < 0) break;
    frequency[v1] += frequency[v2];
    frequency[v2] = 0;
    for (int i = v1;; i = next[i]) {
      ++codeLength[i];
      if (next[i] < 0) {
        next[i] = v2;
        break;
      }
    }
    for (int i = v2; i >= 0; i = next[i]) ++codeLength[i];
  }

  int perLength[kEntries + 1] = {};  // a code can be at most 256 bits long before folding
  int longest = 0;
  for (int i = 0; i < kEntries; ++i) {
    if (codeLength[i] == 0) continue;
    ++perLength[codeLength[i]];
    if (codeLength[i] > longest) longest = codeLength[i];
  }
  for (int n = longest; n > 16; --n) {
    while (perLength[n] > 0) {
      int j = n - 2;
      while (perLength[j] == 0) --j;
      perLength[n] -= 2;  // two leaves of length n become one of length n - 1 ...
      ++perLength[n - 1];
      perLength[j + 1] += 2;  // ... and the other the child of a former leaf of length j
      --perLength[j];
    }
  }
  int n = 16;
  while (n > 0 && perLength[n] == 0) --n;
  if (n > 0) --perLength[n];  // the reserved entry's code

  lengths[0] = 0;
  for (int i = 1; i <= 16; ++i) lengths[i] = static_cast<BYTE>(perLength[i]);
  int count = 0;
  for (int length = 1; length <= longest; ++length) {
    for (int s = 0; s < 256; ++s) {
      if (codeLength[s] == length) symbols[count++] = static_cast<BYTE>(s);
    }
  }
  return count;
}
