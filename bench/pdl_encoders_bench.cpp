// The operator encoders on their hot paths: long paths in absolute and relative form, glyph runs and vints,
// written into a memory sink as the output stream's buffer takes them.
#include <vector>

#include <benchmark/benchmark.h>

#include "render/draw/pdl_encoders.h"
#include "bench/memory_sink.h"

namespace {

std::vector<LONG> Zigzag(int points) {
  std::vector<LONG> xy;
  for (int i = 0; i < points; ++i) {
    xy.push_back(100 + i * 3);
    xy.push_back(i % 2 == 0 ? 200 : 180);
  }
  return xy;
}

void BM_AbsoluteLines(benchmark::State& state) {
  const auto xy = Zigzag(static_cast<int>(state.range(0)));
  MemorySink sink;
  for (auto _ : state) {
    sink.bytes.clear();
    benchmark::DoNotOptimize(pdl_EncodeBP(&sink.writer, xy.data(), static_cast<WORD>(state.range(0))));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sink.bytes.size()));
}
BENCHMARK(BM_AbsoluteLines)->Arg(16)->Arg(1000);

void BM_RelativeLines(benchmark::State& state) {
  const auto xy = Zigzag(static_cast<int>(state.range(0)));
  MemorySink sink;
  for (auto _ : state) {
    sink.bytes.clear();
    benchmark::DoNotOptimize(pdl_EncodeB0(&sink.writer, 100, 200, xy.data(), static_cast<WORD>(state.range(0))));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sink.bytes.size()));
}
BENCHMARK(BM_RelativeLines)->Arg(16)->Arg(1000);

void BM_GlyphRun(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<WORD> codes(n, 0x41);
  std::vector<LONG> advances(n > 0 ? n - 1 : 0, 12);
  MemorySink sink;
  for (auto _ : state) {
    sink.bytes.clear();
    benchmark::DoNotOptimize(pdl_EncodeDD(&sink.writer, 10, 20, advances.data(), codes.data(), static_cast<WORD>(n)));
  }
}
BENCHMARK(BM_GlyphRun)->Arg(8)->Arg(200);

void BM_VarInt(benchmark::State& state) {
  BYTE out[5];
  DWORD v = 0;  // walks through magnitudes of every length and both signs
  for (auto _ : state) {
    benchmark::DoNotOptimize(pdl_EncodeVarInt(static_cast<LONG>(v), out));
    v = v * 7 + 12345;
  }
}
BENCHMARK(BM_VarInt);

}  // namespace
