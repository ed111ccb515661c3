// The command layer on its hot paths: state commands of consecutive drawing calls that the cache suppresses,
// and glyph lookups and placements in a glyph memory that is full and evicting.
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "render/draw/cmd_context.h"
#include "render/draw/glyph_memory.h"
#include "bench/memory_sink.h"

namespace {

// The state of one stroked path, repeated unchanged: every command after the first round is suppressed.
void BM_UnchangedDrawingState(benchmark::State& state) {
  MemorySink sink;
  const CommandContextSettings settings{0x01020000, FALSE};
  CommandContext* ctx = pdl_CreateCommandContext(&sink.writer, 0, &settings);
  const FLOAT m[6] = {1, 0, 0, 1, 0, 0};
  const BYTE black[3] = {0, 0, 0};
  for (auto _ : state) {
    sink.bytes.clear();
    int rc = pdl_SetTransform(ctx, m) | pdl_SetLineWidth(ctx, 2) | pdl_SetLineCap(ctx, 2) |
             pdl_SetLineJoin(ctx, 1) | pdl_SetRasterOp(ctx, 1, 13) | pdl_SetColour(ctx, 1, 4, black) |
             pdl_SetPaintMode(ctx, 1);
    benchmark::DoNotOptimize(rc);
  }
  pdl_FreeCommandContext(ctx);
}
BENCHMARK(BM_UnchangedDrawingState);

// Glyphs of a text page: most are found, some are placed and evict the least recently used.
void BM_GlyphMemory(benchmark::State& state) {
  GlyphMemoryMap* map = gmm_Create(static_cast<DWORD>(state.range(0)));
  std::mt19937 random(7);
  std::uniform_int_distribution<int> glyphs(1, 400), sizes(40, 700);
  for (auto _ : state) {
    const auto glyph = static_cast<WORD>(glyphs(random));
    std::uint64_t at = 0;
    if (gmm_Find(map, glyph, 1, 17, &at) != GlyphMapStatus::Ok) {
      const auto size = static_cast<DWORD>(sizes(random));
      if (gmm_Place(map, glyph, 1, 17, size, false, &at) == GlyphMapStatus::Ok) {
        benchmark::DoNotOptimize(gmm_Place(map, glyph, 1, 17, size, true, &at));
      }
    }
    benchmark::DoNotOptimize(at);
  }
  gmm_Free(map);
}
BENCHMARK(BM_GlyphMemory)->Arg(64 * 1024)->Arg(1024 * 1024);

}  // namespace
