// Speed of get and set by setting id for a bit flag, a byte lane, a text and a font record.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "win/records.h"

namespace {

struct Records {
  std::vector<BYTE> settings = std::vector<BYTE>(kSettingsRecordSize);
  std::vector<BYTE> printerData = std::vector<BYTE>(kPrinterDataSize);
};

constexpr WORD kBitFlag = 2491;   // extension-block bit flag, sixth word
constexpr WORD kLane = 393;       // bits 8-15 of the word at 356
constexpr WORD kText = 1795;      // 258-byte text of the extension block
constexpr WORD kFont = 357;       // second font record

void BM_GetById(benchmark::State& state) {
  Records r;
  const WORD id = static_cast<WORD>(state.range(0));
  BYTE slot[kDdmValueSlotBytes];
  WORD type = 0;
  LONG size = 0;
  for (auto _ : state) {
    const WORD status = ddm_GetSettingById(id, r.settings.data(), r.printerData.data(), &type, &size, slot);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(slot);
  }
}
BENCHMARK(BM_GetById)->Arg(kBitFlag)->Arg(kLane)->Arg(kText)->Arg(kFont);

void BM_SetById(benchmark::State& state) {
  Records r;
  const WORD id = static_cast<WORD>(state.range(0));
  static const WCHAR kTextValue[] = u"printer-server-01";
  LOGFONTW font{};
  std::memcpy(font.lfFaceName, u"Mono", 10);
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = DDM_BOOL;
  LONG size = 4;
  if (id == kLane) {
    type = DDM_ULONG;
    const DWORD v = 0x1200;
    std::memcpy(slot, &v, 4);
  } else if (id == kText) {
    type = DDM_WSTR;
    size = sizeof kTextValue;
    const WCHAR* p = kTextValue;
    std::memcpy(slot, &p, sizeof p);
  } else if (id == kFont) {
    type = DDM_LOGFONT;
    size = sizeof font;
    const LOGFONTW* p = &font;
    std::memcpy(slot, &p, sizeof p);
  } else {
    slot[0] = 1;
  }
  for (auto _ : state) {
    const WORD status = ddm_SetSettingById(id, r.settings.data(), r.printerData.data(), type, size, slot);
    benchmark::DoNotOptimize(status);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SetById)->Arg(kBitFlag)->Arg(kLane)->Arg(kText)->Arg(kFont);

}  // namespace
