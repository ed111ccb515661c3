// Fuzz target: arbitrary bytes as an application's DEVMODE, of any declared size, merged into the sample
// printer's defaults (both operations, with and without the trace and emulation path) and converted.
//
// Input: the whole input is the DEVMODE. The merge is told the real byte count; the conversion, which like
// Windows trusts the DEVMODE's own sizes, gets a zero-padded buffer that holds what the DEVMODE declares.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "settings/default_settings.h"
#include "settings/devmode_merge.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/settings_records.h"

namespace {

constexpr size_t kMaxDeclaredBytes = 0x20000;  // two 16-bit sizes add up to less than this

struct Sample {
  ModelDatabase model{};
  ModelDatabase linked{};
  DriverContext context{};
  std::vector<BYTE> defaults = std::vector<BYTE>(kSettingsRecordSize);
  std::vector<BYTE> printerData = std::vector<BYTE>(kPrinterDataSize);
  std::vector<BYTE> modelImage;
  std::vector<BYTE> linkedImage;
};

Sample* g_sample = nullptr;

std::vector<BYTE> ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample model pair from the build's driver folder next to the target's folder; without it the context
// holds closed readers and the model queries fail, which the merge must survive as well.
std::string DriverFolder()
{
  if (const char* dir = std::getenv("MIREL_DRIVER_DIR")) return dir;
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return ".";
  std::string path(exe, static_cast<size_t>(n));
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/')) + "/driver";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  g_sample = new Sample;
  const std::string folder = DriverFolder();
  g_sample->modelImage = ReadFile(folder + "/MIRELSMP.DDD");
  g_sample->linkedImage = ReadFile(folder + "/MIRELSMP.DDL");
  if (!g_sample->modelImage.empty() &&
      mdb_OpenPairFromImages(g_sample->modelImage.data(), static_cast<DWORD>(g_sample->modelImage.size()),
                             g_sample->linkedImage.empty() ? nullptr : g_sample->linkedImage.data(),
                             static_cast<DWORD>(g_sample->linkedImage.size()), &g_sample->model,
                             &g_sample->linked) == MDB_OK) {
    g_sample->context.model = &g_sample->model;
    g_sample->context.linked = &g_sample->linked;
  }
  (void)ddm_BuildDefaultSettings(&g_sample->context, g_sample->defaults.data(), g_sample->printerData.data(),
                                 u"Fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Sample& s = *g_sample;
  // An exact-size copy, so that any read past the input is caught.
  std::vector<BYTE> input(data, data + size);
  std::vector<BYTE> output(kSettingsRecordSize);
  std::vector<BYTE> printerData = s.printerData;
  for (WORD op : {DDM_MERGE_OP_VALIDATE, DDM_MERGE_OP_STRICT}) {
    for (int logged = 0; logged < 2; ++logged) {
      output = s.defaults;
      (void)ddm_MergeDevmodeBytes(&s.context, reinterpret_cast<SettingsRecord*>(output.data()), input.data(),
                                  input.size(), printerData.data(), nullptr, op, logged);
    }
  }
  // The entries without a byte count rely on the DEVMODE's own sizes, as Windows callers guarantee them.
  if (size >= DDM_MERGE_HEADER_BYTES) {
    const size_t declared = ddm_DeclaredDevmodeBytes(reinterpret_cast<const DEVMODEW*>(input.data()));
    std::vector<BYTE> padded(std::max({size, declared, size_t{kPublicDevmodeSize}}), 0);
    if (padded.size() <= kMaxDeclaredBytes) {
      std::memcpy(padded.data(), data, size);
      const auto* devmode = reinterpret_cast<const DEVMODEW*>(padded.data());
      output = s.defaults;
      (void)ddm_MergeDevmodeLogged(&s.context, reinterpret_cast<SettingsRecord*>(output.data()), devmode,
                                   printerData.data(), nullptr, DDM_MERGE_OP_STRICT);
      std::vector<BYTE> converted(kDriverDevmodeSize);
      LONG convertedSize = kDriverDevmodeSize;
      (void)dmx_ConvertDevmode(u"Fuzz", &s.context, devmode, reinterpret_cast<DEVMODEW*>(converted.data()),
                               &convertedSize, kConvertModeConvert);
    }
  }
  return 0;
}
