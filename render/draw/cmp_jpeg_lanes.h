// The JPEG coder's vector transform and quantisation, written once for two widths of vector: __m128i, eight
// 16-bit lanes (one block), and __m256i, sixteen in two 128-bit halves (two blocks side by side, the left one
// in the low half). Every instruction used here works within 128-bit halves, so the halves never mix: the wide
// form is the narrow one twice over, to the bit. cmp_jpeg_blocks.cpp takes the narrow form; cmp_jpeg_blocks_avx2.cpp
// includes this after switching its target to AVX2 and takes the wide one (and the narrow one, VEX-encoded).
// Everything is internal to the file that includes it, so neither file's copy can stand in for the other's.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "render/draw/cmp_jpeg_steps.h"

namespace cmp_jpeg_steps {
namespace {

template <class V>
constexpr bool kWide = sizeof(V) == 32;

// The float vector of the same width.
template <bool kWideFloats>
struct FloatVector {
  using Type = __m128;
};
template <>
struct FloatVector<true> {
  using Type = __m256;
};
template <class V>
using FloatsOf = typename FloatVector<kWide<V>>::Type;

// `name`: one instruction on either width, by the name of its intrinsic without the _mm or _mm256 prefix;
// `params` the function's parameters, `args` the intrinsic's arguments, then the template's parameters.
#define MIREL_LANES(name, op, params, args, ...)            \
  template <__VA_ARGS__>                                    \
  [[gnu::always_inline]] inline V name params               \
  {                                                         \
    if constexpr (kWide<V>) return _mm256_##op args;        \
    else return _mm_##op args;                              \
  }
MIREL_LANES(Add16, add_epi16, (V a, V b), (a, b), class V)
MIREL_LANES(Sub16, sub_epi16, (V a, V b), (a, b), class V)
MIREL_LANES(Add32, add_epi32, (V a, V b), (a, b), class V)
MIREL_LANES(Madd, madd_epi16, (V a, V b), (a, b), class V)
MIREL_LANES(PackSigned32, packs_epi32, (V a, V b), (a, b), class V)
MIREL_LANES(Low16, unpacklo_epi16, (V a, V b), (a, b), class V)
MIREL_LANES(High16, unpackhi_epi16, (V a, V b), (a, b), class V)
MIREL_LANES(Low32, unpacklo_epi32, (V a, V b), (a, b), class V)
MIREL_LANES(High32, unpackhi_epi32, (V a, V b), (a, b), class V)
MIREL_LANES(Low64, unpacklo_epi64, (V a, V b), (a, b), class V)
MIREL_LANES(High64, unpackhi_epi64, (V a, V b), (a, b), class V)
// Shifts by a constant count kBits: left, arithmetic right, logical right.
MIREL_LANES(ShiftLeft16, slli_epi16, (V a), (a, kBits), int kBits, class V)
MIREL_LANES(ShiftRight16, srai_epi16, (V a), (a, kBits), int kBits, class V)
MIREL_LANES(ShiftRightLogical16, srli_epi16, (V a), (a, kBits), int kBits, class V)
MIREL_LANES(ShiftRight32, srai_epi32, (V a), (a, kBits), int kBits, class V)
// Every lane x.
MIREL_LANES(Every32, set1_epi32, (std::int32_t x), (x), class V)
MIREL_LANES(Every16, set1_epi16, (std::int16_t x), (x), class V)
#undef MIREL_LANES

template <class V>
[[gnu::always_inline]] inline V Xor(V a, V b)
{
  if constexpr (kWide<V>) return _mm256_xor_si256(a, b);
  else return _mm_xor_si128(a, b);
}

// ---- Forward transform --------------------------------------------------------------------------------------------
// The two passes on a lane a 1-D transform: the rotations as pairs of products summed in 32 bits, each output's
// factors for the four differences folded into one constant per difference.

constexpr std::int32_t kOdd7[4] = {k0298 - k0899 - k1961 + k1175, k1175 - k1961, k1175, k1175 - k0899};
constexpr std::int32_t kOdd5[4] = {k1175, k1175 - k2562, k2053 - k2562 - k0390 + k1175, k1175 - k0390};
constexpr std::int32_t kOdd3[4] = {k1175 - k1961, k3072 - k2562 - k1961 + k1175, k1175 - k2562, k1175};
constexpr std::int32_t kOdd1[4] = {k1175 - k0899, k1175, k1175 - k0390, k1501 - k0899 - k0390 + k1175};

// Pairs (a, b) in every 32-bit lane: multiplied with pairs (x, y) and summed, a x + b y.
template <class V>
[[gnu::always_inline]] inline V Pair(std::int32_t a, std::int32_t b)
{
  return Every32<V>(static_cast<std::int32_t>(static_cast<std::uint16_t>(a) |
                                              (static_cast<std::uint32_t>(static_cast<std::uint16_t>(b)) << 16)));
}

template <int kShift, class V>
[[gnu::always_inline]] inline V DescalePacked(V low, V high)
{
  const V round = Every32<V>(1 << (kShift - 1));
  return PackSigned32(ShiftRight32<kShift>(Add32(low, round)), ShiftRight32<kShift>(Add32(high, round)));
}

// a x + b y for the lanes of x and y, rounded down by kShift bits.
template <int kShift, class V>
[[gnu::always_inline]] inline V Rotate(V x, V y, V factors)
{
  return DescalePacked<kShift>(Madd(Low16(x, y), factors), Madd(High16(x, y), factors));
}

// c[0] d34 + c[1] d16 + c[2] d25 + c[3] d07, rounded down by kShift bits; the differences come interleaved.
template <int kShift, class V>
[[gnu::always_inline]] inline V OddOutput(const V pairs[4], const std::int32_t c[4])
{
  const V first = Pair<V>(c[0], c[1]), second = Pair<V>(c[2], c[3]);
  return DescalePacked<kShift>(Add32(Madd(pairs[0], first), Madd(pairs[2], second)),
                               Add32(Madd(pairs[1], first), Madd(pairs[3], second)));
}

// kRows: the first pass (results scaled up by 2^kPass1Bits); otherwise the second (scaled back down).
template <bool kRows, class V>
[[gnu::always_inline]] inline void TransformPass(V x[8])
{
  constexpr int kShift = kRows ? kConstBits - kPass1Bits : kConstBits + kPass1Bits;
  const V s07 = Add16(x[0], x[7]), d07 = Sub16(x[0], x[7]);
  const V s16 = Add16(x[1], x[6]), d16 = Sub16(x[1], x[6]);
  const V s25 = Add16(x[2], x[5]), d25 = Sub16(x[2], x[5]);
  const V s34 = Add16(x[3], x[4]), d34 = Sub16(x[3], x[4]);
  const V e0 = Add16(s07, s34), e3 = Sub16(s07, s34);
  const V e1 = Add16(s16, s25), e2 = Sub16(s16, s25);
  if constexpr (kRows) {
    x[0] = ShiftLeft16<kPass1Bits>(Add16(e0, e1));
    x[4] = ShiftLeft16<kPass1Bits>(Sub16(e0, e1));
  } else {
    const V round = Every16<V>(1 << (kPass1Bits - 1));
    x[0] = ShiftRight16<kPass1Bits>(Add16(Add16(e0, e1), round));
    x[4] = ShiftRight16<kPass1Bits>(Add16(Sub16(e0, e1), round));
  }
  x[2] = Rotate<kShift>(e2, e3, Pair<V>(k0541, k0541 + k0765));
  x[6] = Rotate<kShift>(e2, e3, Pair<V>(k0541 - k1847, k0541));
  const V pairs[4] = {Low16(d34, d16), High16(d34, d16), Low16(d25, d07), High16(d25, d07)};
  x[7] = OddOutput<kShift>(pairs, kOdd7);
  x[5] = OddOutput<kShift>(pairs, kOdd5);
  x[3] = OddOutput<kShift>(pairs, kOdd3);
  x[1] = OddOutput<kShift>(pairs, kOdd1);
}

// Rows become columns, in each 128-bit half: x[i] lane j takes x[j] lane i.
template <class V>
[[gnu::always_inline]] inline void Transpose(V x[8])
{
  V a[8], b[8];
  for (int i = 0; i < 4; ++i) {
    a[2 * i] = Low16(x[2 * i], x[2 * i + 1]);
    a[2 * i + 1] = High16(x[2 * i], x[2 * i + 1]);
  }
  for (int i = 0; i < 2; ++i) {
    b[4 * i] = Low32(a[4 * i], a[4 * i + 2]);
    b[4 * i + 1] = High32(a[4 * i], a[4 * i + 2]);
    b[4 * i + 2] = Low32(a[4 * i + 1], a[4 * i + 3]);
    b[4 * i + 3] = High32(a[4 * i + 1], a[4 * i + 3]);
  }
  for (int i = 0; i < 4; ++i) {
    x[2 * i] = Low64(b[i], b[i + 4]);
    x[2 * i + 1] = High64(b[i], b[i + 4]);
  }
}

// The transform of the blocks whose rows x[0..7] hold, level-shifted: x[v] becomes their coefficients of
// vertical frequency v, a lane a horizontal frequency.
template <class V>
[[gnu::always_inline]] inline void TransformRows(V x[8])
{
  Transpose(x);  // x[column], a lane a row
  TransformPass<true>(x);
  Transpose(x);  // x[row], a lane a horizontal frequency
  TransformPass<false>(x);
}

// ---- Quantisation -------------------------------------------------------------------------------------------------
// The quotient of |c| + 4q by 8q is that of ((|c| + 4q) >> 3) by q, an integer n below 2^12 by q <= 255. Then
// (n + 0.5) / q lies at least 1 / 2q (>= 2^-9) from any integer, and the product by the single-precision
// inverse errs by less than 2^-11: truncating it gives the quotient exactly. Every width and order of the
// steps rounds each product once, the same way, so every path gives the same quotients.

// The quotients of 32-bit lanes n by q, given 1 / q.
template <class V>
[[gnu::always_inline]] inline V Quotients(V n, FloatsOf<V> inverse)
{
  if constexpr (kWide<V>) {
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(n), _mm256_set1_ps(0.5f)), inverse));
  } else {
    return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(n), _mm_set1_ps(0.5f)), inverse));
  }
}

// The coefficients `c` quantised by the divisors `bias` (lane for lane), `lowInverse` (for the lanes the low
// unpack takes: 0-3 of each half) and `highInverse` (4-7).
template <class V>
[[gnu::always_inline]] inline V Quantise(V c, V bias, FloatsOf<V> lowInverse, FloatsOf<V> highInverse)
{
  const V zero = Every32<V>(0);
  const V sign = ShiftRight16<15>(c);
  const V magnitude = Sub16(Xor(c, sign), sign);
  const V scaled = ShiftRightLogical16<3>(Add16(magnitude, bias));
  const V q = PackSigned32(Quotients(Low16(scaled, zero), lowInverse), Quotients(High16(scaled, zero), highInverse));
  return Sub16(Xor(q, sign), sign);
}

}  // namespace
}  // namespace cmp_jpeg_steps
