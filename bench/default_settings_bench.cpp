// Speed of building the sample model's default settings (every setting's default looked up in the model by
// id), of upgrading a DEVMODE from an older release onto them, and of one record looked up by id.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/default_settings.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/settings_records.h"
#include "settings/version_conversion.h"

namespace {

constexpr WORD kFeatureType = 4;
constexpr WORD kLastFeatureId = 1811;  // late in the sample's feature rows

struct Sample {
  ModelDatabase model{};
  ModelDatabase linked{};
  DriverContext context{};
  bool opened = false;

  Sample()
  {
    const std::string host = std::string(MIREL_DEFAULT_DRIVER_DIR) + "/MIRELSMP.DDD";
    const std::u16string path(host.begin(), host.end());
    opened = mdb_OpenPair(path.c_str(), &model, &linked) == MDB_OK;
    context.model = &model;
    context.linked = &linked;
  }
  ~Sample()
  {
    if (opened) (void)mdb_ClosePair(&model, &linked);
  }
};

void BM_BuildDefaultSettings(benchmark::State& state)
{
  Sample s;
  if (!s.opened) state.SkipWithError("the sample model is not in the driver folder");
  std::vector<BYTE> settings(kSettingsRecordSize), printerData(kPrinterDataSize);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ddm_BuildDefaultSettings(&s.context, settings.data(), printerData.data(), u"Bench"));
  }
}
BENCHMARK(BM_BuildDefaultSettings)->Unit(benchmark::kMillisecond);

// A DEVMODE of the release before the current one: the upgrade builds the defaults and converts onto them.
void BM_UpgradeOlderDevmode(benchmark::State& state)
{
  Sample s;
  if (!s.opened) state.SkipWithError("the sample model is not in the driver folder");
  std::vector<BYTE> defaults(kSettingsRecordSize), printerData(kPrinterDataSize), output(kSettingsRecordSize);
  (void)ddm_BuildDefaultSettings(&s.context, defaults.data(), printerData.data(), u"Bench");
  std::vector<BYTE> input(defaults.begin(), defaults.begin() + kDriverDevmodeSize);
  constexpr size_t kDriverVersionAt = 66;
  const WORD older = 0x0400;
  std::memcpy(input.data() + kDriverVersionAt, &older, sizeof older);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        dmx_UpgradeDevMode(reinterpret_cast<const DEVMODEW*>(input.data()), output.data(), u"Bench", &s.context));
  }
}
BENCHMARK(BM_UpgradeOlderDevmode)->Unit(benchmark::kMillisecond);

void BM_RecordById(benchmark::State& state)
{
  Sample s;
  if (!s.opened) state.SkipWithError("the sample model is not in the driver folder");
  for (auto _ : state) {
    ModelRecord* record = nullptr;
    if (mdb_GetRecordById(MDB_HEAD_ONLY, &s.model, &s.linked, kFeatureType, kLastFeatureId, 0, &record) == MDB_OK) {
      mdb_FreeRecord(&record, MDB_TYPE_OWN);
    }
  }
}
BENCHMARK(BM_RecordById);

}  // namespace
