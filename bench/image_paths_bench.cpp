// The image path on the sample's photo (1200 x 1600, 24 bits): resolution reduction, the quarter turn, and the
// driver's JPEG compression (cmp_CompressJpeg, through a memory store and through the document's work file as
// the driver runs it) next to a plain libjpeg-turbo compression of the same pixels at the same settings
// (quality 83, baseline, optimised Huffman tables) into memory, and the colour step an image written directly
// goes through (with the sample printer's colour settings, and with the steps other settings enable).
// scripts/bench.sh reads the JPEG ratio from here.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "host/script.h"
#include "render/draw/clr_census.h"
#include "render/draw/clr_processor.h"
#include "render/draw/cmp_codes.h"
#include "render/draw/cmp_jpeg.h"
#include "render/draw/img_reduce.h"
#include "render/draw/img_rotate.h"
#include "render/draw/img_sink.h"
#include "render/draw/img_workfile_store.h"
#include "tests/render/plain_jpeg.h"
#include "win/layer.h"

namespace {

constexpr int kWidth = 1200, kHeight = 1600, kSeed = 7;
constexpr DWORD kRowBytes = kWidth * 3;
constexpr DWORD kImageBytes = kRowBytes * kHeight;

// The sample document's photo, as the driver receives it from the application.
const std::vector<BYTE>& Photo()
{
  static const std::vector<BYTE> pixels = [] {
    std::string dib;
    host_MakePhoto(kWidth, kHeight, kSeed, dib);
    return std::vector<BYTE>(dib.begin(), dib.end());
  }();
  return pixels;
}

// Reduced for printing at 300 dpi over the sample's 4300 x 5733 device pixels at 600 dpi would keep the size;
// a quarter-size print (1075 x 1433 device pixels) halves it.
void BM_Reduce(benchmark::State& state)
{
  const auto& photo = Photo();
  const DWORD targetWidth = static_cast<DWORD>(state.range(0)), targetHeight = targetWidth * kHeight / kWidth;
  std::vector<BYTE> row(targetWidth * 3);
  for (auto _ : state) {
    ImageReducer* reducer = img_CreateReducer();
    int rows = 0;
    if (img_InitReducer(reducer, 1, 600, 600, 300) == 1 &&
        img_BeginReduction(reducer, kWidth, kHeight, targetWidth, targetHeight) == 1) {
      for (int y = 0; y < kHeight; ++y) {
        if (img_ReduceRow(reducer, photo.data() + static_cast<std::size_t>(y) * kRowBytes, kRowBytes, 24) > 0) {
          img_GetReducedRow(reducer, row.data(), static_cast<DWORD>(row.size()));
          ++rows;
        }
      }
    }
    img_FreeReducer(reducer);
    if (rows == 0) state.SkipWithError("the reducer refused the sizes");
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kImageBytes));
}
BENCHMARK(BM_Reduce)->Arg(600)->Arg(300)->ArgName("width")->Unit(benchmark::kMillisecond);

void BM_Rotate(benchmark::State& state)
{
  const auto& photo = Photo();
  RotateBuffer* buffer = img_CreateRotateBuffer();
  for (auto _ : state) {
    BYTE* out = nullptr;
    benchmark::DoNotOptimize(img_RotateImage(buffer, kWidth, kHeight, kRowBytes, 24, photo.data(), 1, &out));
    benchmark::DoNotOptimize(out);
  }
  img_FreeRotateBuffer(buffer);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kImageBytes));
}
BENCHMARK(BM_Rotate)->Unit(benchmark::kMillisecond);

// cmp_CompressJpeg replaces the pixels by the stream, so each round starts from a fresh copy (not timed).
void RunCompressJpeg(benchmark::State& state, const ImageTempStore& store)
{
  const auto& photo = Photo();
  std::vector<BYTE> data(photo.size());
  DWORD coded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(data.data(), photo.data(), photo.size());
    state.ResumeTiming();
    BYTE kind = kColourRgb, compression = 1;
    DWORD length = kImageBytes;
    const int rc = cmp_CompressJpeg(&store, &kind, 24, kWidth, kHeight, &compression, &length, data.data());
    if (rc != kCmpCompressed) {
      state.SkipWithError("cmp_CompressJpeg failed");
      break;
    }
    coded = length;
  }
  state.counters["jpeg_bytes"] = coded;
}

void BM_CompressJpegMemoryStore(benchmark::State& state)
{
  std::vector<BYTE> scratch(kImageBytes);
  ImageMemorySink memory{scratch.data(), kImageBytes, 0};
  const ImageTempStore store{&memory, [](void* m) -> LONG {
                               static_cast<ImageMemorySink*>(m)->length = 0;
                               return 0;
                             },
                             img_MemorySinkWrite, img_MemorySinkRead};
  RunCompressJpeg(state, store);
}
BENCHMARK(BM_CompressJpegMemoryStore)->Unit(benchmark::kMillisecond);

// As the driver runs it: the stream goes through the document's temporary work file and is read back.
void BM_CompressJpegWorkFile(benchmark::State& state)
{
  char root[] = "/tmp/mirel-bench-XXXXXX";
  WorkFile file{};
  if (mkdtemp(root) == nullptr || !plat_SetRoot(root) || out_InitWorkFile(&file, 0, nullptr) != 0) {
    state.SkipWithError("no work file");
    return;
  }
  RunCompressJpeg(state, img_WorkFileStore(&file));
  (void)out_DeleteWorkFile(&file);
  std::string cleanUp = std::string("rm -rf '") + root + "'";
  (void)std::system(cleanUp.c_str());
}
BENCHMARK(BM_CompressJpegWorkFile)->Unit(benchmark::kMillisecond);

// Plain libjpeg-turbo: the same pixels, quality, baseline and optimised tables, into memory.
void BM_PlainLibjpegTurbo(benchmark::State& state)
{
  const auto& photo = Photo();
  std::size_t coded = 0;
  for (auto _ : state) {
    coded = plain_jpeg::Compress(kWidth, kHeight, kJpegQuality, true, [&](int y) {
              return photo.data() + static_cast<std::size_t>(y) * kRowBytes;
            }).size();
  }
  state.counters["jpeg_bytes"] = static_cast<double>(coded);
}
BENCHMARK(BM_PlainLibjpegTurbo)->Unit(benchmark::kMillisecond);

// The colour processor as the renderer makes it from a printer's settings, and the image's steps chosen as
// for a directly written 24-bit copy.
struct ColourCase {
  const char* name;
  ClrSettings settings;
};

ColourCase ColourCaseOf(int64_t which)
{
  ColourCase c{"sample printer", ClrSettings{}};
  // The sample printer: colour mode "Auto colour" (0) by its configuration; brightness, saturation and
  // contrast off (0); no tone object, profiles or enhancement (the model leaves those settings out: 0).
  switch (which) {
    case 1:
      c.name = "tone object 6500 K, gamma 2.2";
      c.settings.toneKind = 1;
      c.settings.whitePoint = 1;
      c.settings.gamma = 3;
      break;
    case 2:
      c.name = "brightness +10, contrast +20";
      c.settings.classMask = 7;
      c.settings.adjust[0][0] = 10;
      c.settings.adjust[0][2] = 20;
      break;
    case 3:
      c.name = "greyscale";
      c.settings.monochrome = 1;
      break;
    default:
      break;
  }
  return c;
}

// The colour step of img_WriteImage on the photo: the processor works on the converted pixels in place. Each
// round starts from a fresh copy (not timed).
void BM_ColourProcessImage(benchmark::State& state)
{
  const ColourCase c = ColourCaseOf(state.range(0));
  ColourProcessor* processor = nullptr;
  if (clr_CreateColourProcessorFrom(&processor, &c.settings, nullptr, nullptr, nullptr) != 0 ||
      clr_PrepareImageWith(processor, nullptr, nullptr, c.settings.monochrome, c.settings.enhance, 0, kWidth, kHeight,
                           24, 2, 0xCC, 1) != 0) {
    state.SkipWithError("no colour processor");
    clr_FreeColourProcessor(processor);
    return;
  }
  const auto& photo = Photo();
  std::vector<BYTE> pixels(photo.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(pixels.data(), photo.data(), photo.size());
    state.ResumeTiming();
    const int result = clr_ProcessImage(processor, pixels.data(), pixels.data(), kWidth, kHeight, nullptr, nullptr,
                                        0, kColourKindRgb, 24, 0);
    if (result != CLR_RESULT_COLOUR && result != CLR_RESULT_GREY) {
      state.SkipWithError("clr_ProcessImage failed");
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  clr_FreeColourProcessor(processor);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kImageBytes));
  state.SetLabel(c.name);
}
BENCHMARK(BM_ColourProcessImage)->DenseRange(0, 3)->ArgName("settings")->Unit(benchmark::kMillisecond);

}  // namespace
