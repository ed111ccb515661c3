// Text in the printer's resident fonts through the driver's text path (txt_DrawStringGlyphs with the call's
// device plan): the seventy lines of the sample's text page, each a string of the engine's layout, drawn as
// runs of character codes (DA, Db, DC/DD) into a command context. The device faces are those of the sample
// model, loaded from the built driver folder as a PDEV loads them. Two cases: text in the device face itself,
// and TrueType text that the device face substitutes, where each character is first tested against the face's
// code page and widths.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/memory_sink.h"
#include "render/draw/cmd_context.h"
#include "render/draw/font_device.h"
#include "render/draw/glyph_records.h"
#include "render/draw/txt_device.h"
#include "render/pipeline/render_pdev.h"
#include "settings/model_db.h"
#include "win/ddi_services.h"
#include "win/memory.h"

namespace {

constexpr DWORD kPdlVersion = 0x01020000;
constexpr ULONG kDpi = 600;
constexpr LONG kPointSize = 10;
constexpr ULONG kSansFace = 1;  // "Mirel Sans", the model's first device face

// The text lines of the sample document's first page: origin in points and the text.
struct TextLine {
  double x, y;
  std::u16string text;
};

std::vector<TextLine> SampleLines()
{
  std::vector<TextLine> lines;
  std::ifstream in(std::string(MIREL_SOURCE_DIR) + "/data/sample_document/sample.script");
  std::string line;
  while (std::getline(in, line) && line != "page") {
    if (line.rfind("text ", 0) != 0) continue;
    const size_t open = line.find('"'), close = line.rfind('"');
    if (open == std::string::npos || close <= open) continue;
    TextLine t{};
    if (std::sscanf(line.c_str(), "text %lf %lf", &t.x, &t.y) != 2) continue;
    for (size_t i = open + 1; i < close; ++i) t.text.push_back(static_cast<char16_t>(static_cast<unsigned char>(line[i])));
    lines.push_back(std::move(t));
  }
  return lines;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A PDEV block with the sample model's device fonts, a 10-point engine font for the layout, and the page's
// strings at 600 dpi.
struct TextSetup {
  ModelDatabase model{};
  ModelDatabase linked{};
  std::vector<std::uint64_t> block = std::vector<std::uint64_t>(kPdevBlockSize / 8 + 1, 0);
  RenderPdev* pdev = reinterpret_cast<RenderPdev*>(block.data());
  FONTOBJ* font = nullptr;
  std::vector<STROBJ*> strings;
  ULONG glyphs = 0;
  bool opened = false;
  const char* error = nullptr;

  TextSetup()
  {
    pdev->heap = HeapCreate(0, 0, 0);
    const std::u16string path = Wide(std::string(MIREL_DEFAULT_DRIVER_DIR) + "/MIRELSMP.DDD");
    opened = mdb_OpenPair(path.c_str(), &model, &linked) == MDB_OK;
    if (!opened) {
      error = "the sample model is not in the driver folder";
      return;
    }
    pdev->model = &model;
    pdev->linked = &linked;
    if (font_LoadDeviceFonts(pdev) != 1 || pdev->deviceFontCount < kSansFace) {
      error = "the sample model's device fonts did not load";
      return;
    }
    LOGFONTW lf{};
    lf.lfHeight = -(kPointSize * static_cast<LONG>(kDpi) + 36) / 72;
    const char16_t face[] = u"DejaVu Sans";
    std::memcpy(lf.lfFaceName, face, sizeof face);
    font = plat_CreateFont(&lf, kDpi, kDpi, nullptr);
    if (font == nullptr) {
      error = "no engine font for the layout";
      return;
    }
    for (const TextLine& line : SampleLines()) {
      const POINTL origin{static_cast<LONG>(line.x * kDpi / 72), static_cast<LONG>(line.y * kDpi / 72)};
      STROBJ* s = plat_CreateString(font, line.text.c_str(), static_cast<ULONG>(line.text.size()), origin, nullptr, 0);
      if (s == nullptr) {
        error = "the engine could not lay out a line";
        return;
      }
      strings.push_back(s);
      glyphs += static_cast<ULONG>(line.text.size());
    }
    if (strings.empty()) error = "no text lines in the sample document";
  }
  ~TextSetup()
  {
    for (STROBJ* s : strings) plat_DeleteString(s);
    if (font != nullptr) plat_DeleteFont(font);
    font_FreeDeviceFonts(pdev);
    if (opened) (void)mdb_ClosePair(&model, &linked);
    HeapDestroy(pdev->heap);
  }

  // The plan of a call in the device face: the layout font stands in for the engine's device font object
  // (face index and type) while the plan is made.
  bool DevicePlan(DeviceTextPlan* plan)
  {
    const ULONG face = font->iFace;
    const FLONG type = font->flFontType;
    font->iFace = kSansFace;
    font->flFontType |= FO_TYPE_DEVICE;
    const int made = txt_PlanDeviceText(pdev, font, plan);
    font->iFace = face;
    font->flFontType = type;
    return made == 1 && plan->deviceFont && plan->fontId != 0;
  }

  // The plan of TrueType text that the substitution table sends to the device face: its record's charset and
  // widths, its plain id and the font's matrix, as txt_PlanDeviceText takes them.
  bool SubstitutePlan(DeviceTextPlan* plan)
  {
    if (!DevicePlan(plan)) return false;
    plan->deviceFont = FALSE;
    plan->hasRecord = TRUE;
    plan->fontId = static_cast<WORD>(pdev->deviceFonts->records[kSansFace - 1]->fontId);
    return plan->readerOpen != 0;
  }
};

TextSetup& Setup()
{
  static TextSetup setup;
  return setup;
}

// A page of the seventy lines; the sink is emptied before each page.
void BM_DeviceFontText(benchmark::State& state)
{
  TextSetup& s = Setup();
  if (s.error != nullptr) {
    state.SkipWithError(s.error);
    return;
  }
  const bool substitute = state.range(0) != 0;
  DeviceTextPlan plan{};
  if (!(substitute ? s.SubstitutePlan(&plan) : s.DevicePlan(&plan))) {
    state.SkipWithError("no device plan for the face");
    return;
  }
  MemorySink sink;
  const CommandContextSettings settings{kPdlVersion, FALSE};
  CommandContext* ctx = pdl_CreateCommandContext(&sink.writer, 0, &settings);
  TextGlyphJob job{};
  job.ctx = ctx;
  job.font = s.font;
  job.mix = 13;
  job.in.xResolution = static_cast<LONG>(kDpi);
  job.in.yResolution = static_cast<LONG>(kDpi);
  job.in.pageTransform[0] = 0.12f;
  job.in.pageTransform[3] = -0.12f;
  job.device = &plan;
  for (auto _ : state) {
    sink.bytes.clear();
    int rc = 0;
    for (STROBJ* str : s.strings) rc |= txt_DrawStringGlyphs(job, str);
    if (rc != 0) {
      state.SkipWithError("a line failed");
      break;
    }
    benchmark::DoNotOptimize(sink.bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * s.glyphs);
  state.counters["page_bytes"] = static_cast<double>(sink.bytes.size());
  state.SetLabel(substitute ? "TrueType text the device face substitutes" : "device face");
  (void)pdl_FreeCommandContext(ctx);
}
BENCHMARK(BM_DeviceFontText)->Arg(0)->Arg(1)->ArgName("substitute");

}  // namespace
