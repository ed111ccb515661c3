// The command layer as the drawing bodies drive it: filled rectangles and stroked paths of a page of shapes,
// and text lines whose glyphs are downloaded once into glyph memory and then drawn from it.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/memory_sink.h"
#include "render/draw/cmd_context.h"
#include "render/draw/glyph_records.h"

namespace {

constexpr DWORD kPdlVersion = 0x01020000;
constexpr DWORD kGlyphMemoryBytes = 1024 * 1024;
constexpr DWORD kFontKey = 1;
constexpr int kShapesPerPage = 1000;

struct Context {
  MemorySink sink;
  CommandContext* ctx;
  explicit Context(DWORD glyphMemory = 0)
  {
    const CommandContextSettings settings{kPdlVersion, FALSE};
    ctx = pdl_CreateCommandContext(&sink.writer, glyphMemory, &settings);
  }
  ~Context() { pdl_FreeCommandContext(ctx); }
};

// A page of shapes: `shape(i)` writes the i-th one; the sink is emptied before each page.
template <typename Shape>
void RunShapes(benchmark::State& state, Context& c, Shape shape)
{
  for (auto _ : state) {
    c.sink.bytes.clear();
    int rc = 0;
    for (int i = 0; i < kShapesPerPage; ++i) rc |= shape(i);
    benchmark::DoNotOptimize(rc);
  }
  state.SetItemsProcessed(state.iterations() * kShapesPerPage);
}

// The red squares of the sample's second page: fill rule, raster operation and colour stay cached, each square
// is AK and CG.
void BM_FilledRectangles(benchmark::State& state)
{
  Context c;
  const BYTE red[3] = {200, 60, 60};
  RunShapes(state, c, [&](int i) {
    const LONG x = 300 + (i % 40) * 104, y = 400 + (i / 40) * 117;
    return pdl_SetFillRule(c.ctx, 1) | pdl_SetRasterOp(c.ctx, 1, 13) | pdl_SetColour(c.ctx, 2, 4, red) |
           pdl_SetPaintMode(c.ctx, 2) | pdl_DrawRect(c.ctx, x, y, x + 83, y + 83);
  });
}
BENCHMARK(BM_FilledRectangles);

// The outlined squares: each one a closed path of four points in 28.4, stroked with a thin pen.
void BM_StrokedPaths(benchmark::State& state)
{
  Context c;
  const BYTE blue[3] = {20, 40, 160};
  RunShapes(state, c, [&](int i) {
    // Corners at fractional pixels, as the engine hands them over.
    const LONG x = (300 + (i % 40) * 104) * 16 + 5, y = (3500 + (i / 40) * 117) * 16 + 11, s = 83 * 16 + 5;
    const LONG rest[6] = {x + s, y, x + s, y + s, x, y + s};
    return pdl_SetLineWidth(c.ctx, 4.1667f) | pdl_SetColour(c.ctx, 1, 4, blue) | pdl_BeginPath(c.ctx) |
           pdl_MoveTo(c.ctx, x, y) | pdl_LineTo(c.ctx, 3, rest) | pdl_CloseFigure(c.ctx) | pdl_SetPaintMode(c.ctx, 1) |
           pdl_PaintPath(c.ctx);
  });
}
BENCHMARK(BM_StrokedPaths);

// A glyph outline of a letter's size: two contours of lines and curves, about fifty points.
GlyphOutline LetterOutline(int seed)
{
  GlyphOutline o;
  for (int contour = 0; contour < 2; ++contour) {
    o.operations.push_back(kOpBeginFigure);
    o.points.push_back(POINTFIX{(seed + contour * 40) * 16, -contour * 300});
    for (int i = 0; i < 8; ++i) {
      o.operations.push_back(kOpLine);
      o.points.push_back(POINTFIX{(seed + i * 13) * 16 + 7, -(i * 29 + contour * 200) * 16 - 3});
      o.operations.push_back(kOpBezier);
      for (int k = 1; k <= 3; ++k) o.points.push_back(POINTFIX{(seed + i * 13 + k * 3) * 16, -(i * 29 + k * 5) * 16});
    }
    o.operations.push_back(kOpCloseFigure);
  }
  o.operations.push_back(kOpEndGlyph);
  return o;
}

void BM_OutlineRecord(benchmark::State& state)
{
  const GlyphOutline outline = LetterOutline(3);
  const OutlineForm form{state.range(0) != 0, false, false, 10};
  std::vector<BYTE> record;
  for (auto _ : state) benchmark::DoNotOptimize(txt_BuildOutlineRecord(outline, form, &record));
  state.SetLabel(state.range(0) != 0 ? "f32 points" : "i16 points");
}
BENCHMARK(BM_OutlineRecord)->Arg(0)->Arg(1);

// Lines of sixty glyphs from an alphabet of seventy: each glyph is looked up in glyph memory, downloaded (DL
// and its record) the first time, and drawn from memory (DM) at its place on the line.
void BM_DownloadedGlyphText(benchmark::State& state)
{
  constexpr int kAlphabet = 70, kGlyphsPerLine = 60;
  std::vector<std::vector<BYTE>> records(kAlphabet);
  const OutlineForm form{true, false, false, 10};
  for (int g = 0; g < kAlphabet; ++g) (void)txt_BuildOutlineRecord(LetterOutline(g), form, &records[g]);
  const BYTE black[3] = {0, 0, 0};
  Context c(kGlyphMemoryBytes);
  std::uint64_t line = 0;
  for (auto _ : state) {
    c.sink.bytes.clear();
    int rc = pdl_SetPaintMode(c.ctx, 2) | pdl_SetRasterOp(c.ctx, 1, 13) | pdl_SetColour(c.ctx, 2, 4, black);
    for (int i = 0; i < kGlyphsPerLine; ++i) {
      const DWORD glyph = static_cast<DWORD>((i * 7 + line * 3) % kAlphabet) + 1;
      std::int64_t at = pdl_FindCachedGlyph(c.ctx, glyph, kFontKey, kGlyphKindOutline);
      if (at < 0) {
        const auto& record = records[glyph - 1];
        at = pdl_PlaceGlyph(c.ctx, glyph, kFontKey, kGlyphKindOutline, static_cast<DWORD>(record.size()), 1);
        rc |= pdl_BeginGlyphDownload(c.ctx, static_cast<DWORD>(at)) |
              pdl_WriteTypedItem(c.ctx, 8, record.data(), static_cast<DWORD>(record.size()));
      }
      rc |= pdl_DrawCachedGlyph(c.ctx, 368.0f + i * 27, 401.0f + (line % 70) * 87, static_cast<DWORD>(at));
    }
    ++line;
    benchmark::DoNotOptimize(rc);
  }
  state.SetItemsProcessed(state.iterations() * kGlyphsPerLine);
}
BENCHMARK(BM_DownloadedGlyphText);

}  // namespace
