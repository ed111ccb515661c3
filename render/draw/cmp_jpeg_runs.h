// The walk that turns a block's non-zero AC coefficients into Huffman symbols, for the baseline and the AVX2
// counting of symbols alike. Internal to the file that includes it: cmp_jpeg_blocks_avx2.cpp includes it after
// switching its target to AVX2, so that the walk is compiled with, and inlined into, its AVX2 caller.
#pragma once

#include <cstdint>

#include "render/draw/cmp_jpeg_blocks.h"

namespace cmp_jpeg_steps {
namespace {

constexpr int kMaxAcBits = 10;  // an 8-bit sample's AC coefficient

// Adds the AC symbols of a block to `counts`: `mask` has bit k set for each non-zero coefficient at zigzag
// position k (the DC's bit clear), `sizeAt(k)` gives that coefficient's size. A run of zeros and the size of the
// coefficient that ends it, sixteen zeros as 0xF0, the end of the block as 0. Answers false at a coefficient of
// more than ten bits.
template <class SizeAt>
[[gnu::always_inline]] inline bool CountRuns(std::uint64_t mask, SizeAt sizeAt, std::uint64_t counts[256])
{
  int last = 0;  // zigzag position of the last coefficient coded, the DC to begin with
  while (mask != 0) {
    const int k = __builtin_ctzll(mask);
    mask &= mask - 1;
    int run = k - last - 1;
    for (; run > 15; run -= 16) ++counts[0xF0];
    const int bits = sizeAt(k);
    if (bits > kMaxAcBits) return false;
    ++counts[(run << 4) + bits];
    last = k;
  }
  if (last < kJpegBlockSize - 1) ++counts[0];  // end of block
  return true;
}

}  // namespace
}  // namespace cmp_jpeg_steps
