// Writes the sample printer's default settings as the user interface builds them: the SettingsRecord, the
// PrinterData record and the model's three capability words, one after the other, into the file named on the
// command line. The renderer's tests read them back, since the renderer carries no default builder.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "settings/default_settings.h"
#include "settings/driver_context.h"
#include "settings/system_utils.h"
#include "tests/settings/data/config/ctx_fixture.h"

namespace { namespace MIREL_UNITY_ID {

constexpr const char* kSampleFiles[] = {"MIRELSMP.DDD", "MIRELSMP.DDL", "MIRELSMP.XRS", "mirelres.xrs"};

int Fail(const char* what)
{
  std::fprintf(stderr, "sample_defaults: %s\n", what);
  return 1;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

int main(int argc, char** argv)
{
  if (argc != 3) return Fail("usage: sample_defaults <built driver folder> <output file>");
  ::setenv("MIREL_DRIVER_DIR", argv[1], 1);
  std::vector<BYTE> settings(svc_test::kSettingsBytes);
  std::vector<BYTE> printerData(svc_test::kPrinterDataBytes);
  ModelCapabilities caps{};
  {
    ctxtest::DriverFolder folder;
    for (const char* file : kSampleFiles) {
      if (!folder.CopyFromBuild(file)) return Fail("the sample model is not built");
    }
    HANDLE printer = folder.Install(u"Sample", u"MIRELSMP.DDD");
    if (printer == nullptr) return Fail("the sample printer cannot be installed");
    ctxtest::Context context(mdb_OpenDriverContext(printer));
    if (context.p == nullptr) return Fail("the sample printer's driver context cannot be opened");
    if (ddm_BuildDefaultSettings(context.p, settings.data(), printerData.data(), u"Sample") != 1) {
      return Fail("the defaults cannot be built");
    }
    if (mdb_ReadCapabilityWords(context.p->model, &caps) != 1) return Fail("no capability words");
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) return Fail("the output cannot be written");
  const bool written = std::fwrite(settings.data(), 1, settings.size(), out) == settings.size() &&
                       std::fwrite(printerData.data(), 1, printerData.size(), out) == printerData.size() &&
                       std::fwrite(&caps, 1, sizeof caps, out) == sizeof caps;
  return (std::fclose(out) == 0 && written) ? 0 : Fail("the output cannot be written");
}
