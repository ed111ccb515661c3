// Building an engine path of many short figures, as a drawing of many separate strokes does: the cost of a
// figure must not grow with the figures before it (the complexity fit reads O(N)).
#include <benchmark/benchmark.h>

#include "win/ddi_services.h"
#include "win/windows.h"

namespace {

constexpr int kFewestFigures = 1 << 10;
constexpr int kMostFigures = 1 << 16;

void BuildFigures(benchmark::State& state)
{
  const auto figures = static_cast<LONG>(state.range(0));
  for (auto _ : state) {
    PATHOBJ* path = EngCreatePath();
    for (LONG i = 0; i < figures; ++i) {
      const POINTFIX start{(i % 500) << 4, (i % 700) << 4};
      const POINTFIX end{start.x + 160, start.y + 8};  // off the pixel grid, as transformed points are
      (void)PATHOBJ_bMoveTo(path, start);
      (void)PATHOBJ_bPolyLineTo(path, &end, 1);
    }
    benchmark::DoNotOptimize(path->cCurves);
    EngDeletePath(path);
  }
  state.SetComplexityN(figures);
}
BENCHMARK(BuildFigures)->RangeMultiplier(4)->Range(kFewestFigures, kMostFigures)->Complexity(benchmark::oN);

}  // namespace
