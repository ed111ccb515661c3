// Fuzz target: arbitrary bytes as the model configuration file, read as the administrator configuration of the
// sample model (its section or [default]: comment, flags, values written into the sample's settings) and as the
// DEVMODE-emulation map, which is applied to the settings and to an application's DEVMODE.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/layer_root_fuzz.h"
#include "fuzz/sample_defaults_fuzz.h"
#include "settings/devmode_emulation.h"
#include "settings/model_config.h"

namespace {

constexpr WCHAR kModelName[] = u"Mirel C4520 MFP";
// Settings the sample configuration names, and ids around and past the table's ends.
constexpr WORD kSettings[] = {0, 1, 8, 13, 259, 265, 270, 295, 334, 437, 1804, 4097, 0x7FFF, 0x8001, 0xFFFF};

fuzzsample::Sample* g_sample = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  (void)fuzzroot::Root();
  g_sample = fuzzsample::Load(u"Fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::u16string path = fuzzroot::WriteFile("MIRELSMP.cfg", data, size);
  if (path.empty()) return 0;
  WCHAR section[64] = {};
  (void)cfg_ChooseSection(kModelName, path.c_str(), section, 64);
  if (WCHAR* comment = cfg_ReadModelComment(kModelName, path.c_str())) GlobalFree(comment);
  std::vector<BYTE> settings = g_sample->defaults;
  std::vector<BYTE> printerData = g_sample->printerData;
  if (ModelConfig* config = cfg_LoadModelConfig(kModelName, path.c_str())) {
    for (WORD id : kSettings) {
      SHORT flags = 0;
      (void)cfg_GetAdminFlags(id, config, &flags);
      (void)cfg_IsSettingEnforced(id, config);
      for (WORD type : {WORD{1}, WORD{2}, WORD{3}, WORD{4}, WORD{5}, WORD{9}}) {
        BYTE slot[8] = {};
        (void)cfg_GetAdminValue(id, config, slot, type);
      }
    }
    for (int mode : {CFG_APPLY_DEFAULTS_AND_ENFORCED, CFG_APPLY_ENFORCED}) {
      (void)cfg_ApplyAdminSettings(config, settings.data(), printerData.data(), mode);
    }
    cfg_FreeModelConfig(config);
  }
  if (DmeMap* map = dme_LoadMap(path.c_str(), DME_SECTION_NUMBER)) {
    (void)cfg_IsDmeActive(map);
    (void)dme_IsFormsDatabaseOn(map);
    for (int item = -1; item <= DME_ITEM_COUNT; ++item) {
      (void)dme_GetMerge(map, item);
      (void)dme_GetMode(map, item);
      WORD count = 0;
      DmeValuePair* pairs = nullptr;
      if (dme_GetChangedPairs(map, item, &count, &pairs) == 1 && pairs != nullptr) GlobalFree(pairs);
    }
    (void)dme_ApplyToDevmode(map, settings.data());
    // An application's DEVMODE, public part only, cut at every size the emulation must respect.
    for (DWORD bytes : {DWORD{64}, DWORD{70}, DWORD{156}, DWORD{220}}) {
      std::vector<BYTE> devmode(bytes);
      if (bytes >= 70) {
        const WORD dmSize = static_cast<WORD>(bytes);
        std::memcpy(devmode.data() + 68, &dmSize, sizeof dmSize);
      }
      (void)dme_ApplyToApplicationDevmode(map, reinterpret_cast<DEVMODEW*>(devmode.data()), bytes);
    }
    DWORD fields = 0;
    (void)dme_ComputeFields(map, 0xFFFFFFFF, 1, &fields);
    dme_FreeMap(map);
  }
  return 0;
}
