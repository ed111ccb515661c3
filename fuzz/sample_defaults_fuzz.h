// The sample printer's model pair and default settings for the fuzz targets that work against them.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "settings/default_settings.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/settings_records.h"
#include "win/layer.h"
#include "win/spooler.h"

namespace fuzzsample {

struct Sample {
  ModelDatabase model{};
  ModelDatabase linked{};
  DriverContext context{};
  std::vector<BYTE> defaults = std::vector<BYTE>(kSettingsRecordSize);
  std::vector<BYTE> printerData = std::vector<BYTE>(kPrinterDataSize);
  bool defaultsBuilt = false;  // false without a readable model: the defaults are then what was left
  std::vector<BYTE> modelImage;
  std::vector<BYTE> linkedImage;
};

inline std::vector<BYTE> ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample model pair from the build's driver folder next to the target's folder; without it the context
// holds closed readers and the model queries fail, which the code under test must survive as well.
inline std::string DriverFolder()
{
  if (const char* dir = std::getenv("MIREL_DRIVER_DIR")) return dir;
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return ".";
  std::string path(exe, static_cast<size_t>(n));
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/')) + "/driver";
}

// A new sample: the pair opened from its images and the defaults built for a printer of the given name.
inline Sample* Load(LPCWSTR printerName)
{
  auto* sample = new Sample;
  const std::string folder = DriverFolder();
  sample->modelImage = ReadFile(folder + "/MIRELSMP.DDD");
  sample->linkedImage = ReadFile(folder + "/MIRELSMP.DDL");
  if (!sample->modelImage.empty() &&
      mdb_OpenPairFromImages(sample->modelImage.data(), static_cast<DWORD>(sample->modelImage.size()),
                             sample->linkedImage.empty() ? nullptr : sample->linkedImage.data(),
                             static_cast<DWORD>(sample->linkedImage.size()), &sample->model,
                             &sample->linked) == MDB_OK) {
    sample->context.model = &sample->model;
    sample->context.linked = &sample->linked;
  }
  sample->defaultsBuilt = ddm_BuildDefaultSettings(&sample->context, sample->defaults.data(),
                                                   sample->printerData.data(), printerName) == 1;
  return sample;
}

// A printer of the sample model installed in the layer's root (which must be set); false when it cannot be.
inline bool InstallPrinter(LPCWSTR printerName)
{
  PLAT_PRINTER_SETUP setup{};
  setup.pPrinterName = printerName;
  setup.pDriverName = u"fuzz driver";
  setup.pDriverPath = u"mirelrd.dll";
  setup.pDataFile = u"MIRELSMP.DDD";
  setup.pConfigFile = u"mirelpu.dll";
  return plat_AddPrinter(&setup) != FALSE;
}

// The driver folder mounted at its Windows path and a printer of the sample model installed; the process stops
// when it cannot be, as nothing could be tested.
inline void AddPrinter(LPCWSTR printerName)
{
  if (!plat_Mount(PLAT_SPOOL_DRIVER_FOLDER, DriverFolder().c_str()) || !InstallPrinter(printerName)) std::abort();
}

}  // namespace fuzzsample
