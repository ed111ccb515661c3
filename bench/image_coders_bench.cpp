// Speed of the lossless image coder and of JPEG compression over photo-like, flat and noisy images.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/draw/cmp_jpeg.h"
#include "render/draw/img_lossless_coder.h"
#include "render/draw/img_sink.h"
#include "tests/render/image_samples.h"

namespace {

// A width divisible by 4 keeps unpadded rows on a 4-byte boundary at each depth used here: at 24
// bits a row is 1024 * 3 = 3072 bytes.
constexpr int kWidth = 1024;
constexpr int kHeight = 256;

// The second benchmark argument is cast unchecked, so the "image" lists registered below must hold
// valid Kind values.
image_samples::Kind KindOf(const benchmark::State& state) { return static_cast<image_samples::Kind>(state.range(1)); }

// Counts the bytes; the coders' own work is what is measured.
LONG CountBytes(void* context, DWORD, const BYTE*, DWORD length)
{
  *static_cast<std::uint64_t*>(context) += length;
  // Returning the full length reports the whole block as taken, though nothing is stored.
  return static_cast<LONG>(length);
}

void BM_LosslessEncode(benchmark::State& state)
{
  const int bpp = static_cast<int>(state.range(0));
  const std::vector<std::uint8_t> pixels = image_samples::Make(KindOf(state), kWidth, kHeight, bpp / 8);
  std::uint64_t total = 0;
  for (auto _ : state) {
    DWORD length = 0;
    // The stride is in bytes and matches the tightly packed samples, 4096 at 32 bits.
    const LONG rc = cmp_LosslessEncodeImage(pixels.data(), kWidth, kHeight, kWidth * (bpp / 8), bpp,
                                            ImageSink{CountBytes, &total}, &length);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(length);
  }
  // Throughput counts pixel bytes going in, not coded bytes: 1024 * 256 * 3 = 786432 a round at 24
  // bits.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
}
// The product gives 3 * 4 = 12 runs; the list order fixes range(0) as depth and range(1) as image
// kind.
BENCHMARK(BM_LosslessEncode)->ArgsProduct({{8, 24, 32}, {0, 1, 2, 3}})->ArgNames({"bpp", "image"});

void BM_JpegEncode(benchmark::State& state)
{
  // Any depth other than 24 runs as one-byte grey, so a new depth in the argument list needs its
  // own case here.
  const bool rgb = state.range(0) == 24;
  const std::vector<std::uint8_t> pixels = image_samples::Make(KindOf(state), kWidth, kHeight, rgb ? 3 : 1);
  std::uint64_t total = 0;
  for (auto _ : state) {
    DWORD length = 0;
    const int rc = cmp_JpegEncode(rgb ? kColourRgb : kColourGrey, kWidth, kHeight, pixels.data(),
                                  ImageSink{CountBytes, &total}, &length);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(length);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
}
BENCHMARK(BM_JpegEncode)->ArgsProduct({{8, 24}, {0, 3}})->ArgNames({"bpp", "image"});

}  // namespace
