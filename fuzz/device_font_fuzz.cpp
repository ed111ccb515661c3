// Fuzz target: arbitrary bytes as a device font's data (the model database's type-11 font data) or as the
// SHIFTJIS glyph-set resource.
//
// Input: byte 0 selects the form. Even: the rest is font data, opened by the metrics reader, measured at a
// spread of codes, and built into a device font record and a name record. Odd: the rest is a glyph-set
// resource image, converted into a glyph set whose runs are walked.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/draw/font_device.h"
#include "render/draw/font_glyphset.h"
#include "render/draw/font_metrics.h"
#include "render/draw/font_metrics_layout.h"
#include "settings/model_db.h"
#include "win/ddi_services.h"
#include "win/memory.h"

namespace {

constexpr DWORD kCodes[] = {0, 32, 65, 126, 127, 255, 0x20AC, 0x8140, 0x82A0, 0x8302, 0xF041, 0xFFFF};

void FontData(const uint8_t* data, size_t size)
{
  static HANDLE heap = HeapCreate(0, 0, 0);
  if (size >= fontfmt::kLeadBytes) {
    FontMetricsReader reader;
    (void)font_OpenMetrics(data + fontfmt::kLeadBytes, &reader, static_cast<DWORD>(size - fontfmt::kLeadBytes));
    for (DWORD code : kCodes) (void)font_GetCharWidth(&reader, code);
  }
  MdbFont font;
  font.type = 11;
  font.id = 1;
  font.name1 = u"Fuzz face";
  font.data.assign(data, data + size);
  DeviceFontRecord* record = font_BuildFontRecord(heap, &font);
  if (record != nullptr) {
    const IFIMETRICS* ifi = font_RecordIfi(record);
    volatile ULONG sink = ifi->cjThis;
    (void)sink;
    for (const FD_KERNINGPAIR* k = font_RecordKerning(record); k != nullptr && k->wcFirst != 0; ++k) {
    }
    for (DWORD code : kCodes) (void)font_GetCharWidth(&record->reader, code);
    (void)HeapFree(heap, 0, record);
  }
  DeviceFontName name;
  (void)font_MakeNameRecord(&font, &name);
}

void GlyphSet(const uint8_t* data, size_t size)
{
  FD_GLYPHSET* set = font_GlyphSetFromResource(data, static_cast<ULONG>(size));
  if (set == nullptr) return;
  const auto* runs = reinterpret_cast<const WCRUN*>(reinterpret_cast<const BYTE*>(set) + offsetof(FD_GLYPHSET, awcrun));
  volatile HGLYPH sink = 0;
  for (ULONG r = 0; r < set->cRuns; ++r) {
    for (USHORT g = 0; g < runs[r].cGlyphs; ++g) sink = runs[r].phg[g];
  }
  (void)sink;
  EngFreeMem(set);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    FontData(data + 1, size - 1);
  } else {
    GlyphSet(data + 1, size - 1);
  }
  return 0;
}
