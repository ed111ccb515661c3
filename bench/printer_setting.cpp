// mirelsetting: sets values in the default document settings of an installed printer, as a user does in its
// printing preferences, so that a benchmark can print the sample with, say, JPEG image compression.
//
// Usage: mirelsetting --root DIR [--driver DIR] [--printer NAME] ID=VALUE...
// Each ID is a setting id of the document settings and VALUE a whole number. Exit status 0 when every value
// is stored, 1 when one cannot be, 2 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "win/layer.h"
#include "win/windows.h"

namespace {

int Usage()
{
  std::fprintf(stderr, "usage: mirelsetting --root DIR [--driver DIR] [--printer NAME] ID=VALUE...\n");
  return 2;
}

struct Assignment {
  WORD id;
  long value;
};

bool Parse(const char* text, Assignment& out)
{
  char* end = nullptr;
  const long id = std::strtol(text, &end, 10);
  if (end == text || *end != '=' || id <= 0 || id > 0xFFFF) return false;
  const char* value = end + 1;
  out.value = std::strtol(value, &end, 10);
  out.id = static_cast<WORD>(id);
  return end != value && *end == '\0';
}

}  // namespace

int main(int argc, char** argv)
{
  std::string root, driver = MIREL_DEFAULT_DRIVER_DIR, printerName = "mirel sample";
  std::vector<Assignment> assignments;
  for (int i = 1; i < argc; ++i) {
    Assignment a{};
    if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
      root = argv[++i];
    } else if (std::strcmp(argv[i], "--driver") == 0 && i + 1 < argc) {
      driver = argv[++i];
    } else if (std::strcmp(argv[i], "--printer") == 0 && i + 1 < argc) {
      printerName = argv[++i];
    } else if (Parse(argv[i], a)) {
      assignments.push_back(a);
    } else {
      return Usage();
    }
  }
  if (root.empty() || assignments.empty()) return Usage();
  // The driver folder is mounted where the printer's driver files are looked for, as the host mounts it.
  if (!plat_SetRoot(root.c_str()) || !plat_Mount(PLAT_SPOOL_DRIVER_FOLDER, driver.c_str())) {
    std::fprintf(stderr, "mirelsetting: cannot use the spool root %s with the driver folder %s\n", root.c_str(),
                 driver.c_str());
    return 1;
  }
  const std::u16string name(printerName.begin(), printerName.end());
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.c_str(), &printer, &access)) {
    std::fprintf(stderr, "mirelsetting: printer \"%s\" cannot be opened (error %u)\n", printerName.c_str(),
                 static_cast<unsigned>(GetLastError()));
    return 1;
  }
  DriverContext* context = mdb_OpenDriverContext(printer);
  // The whole working record, whose first part is the DEVMODE the printer stores.
  std::vector<BYTE> record(kSettingsRecordSize);
  LONG size = kDriverDevmodeSize, converted = 0;
  PRINTER_INFO_2W* info =
      context == nullptr ? nullptr
                         : dmx_GetPrinterDefaultDevmode(printer, context, reinterpret_cast<DEVMODEW*>(record.data()),
                                                        &size, &converted);
  bool ok = info != nullptr;
  for (const Assignment& a : assignments) {
    if (!ok) break;
    WORD type = 0, exchange = 0, area = 0;
    LONG width = 0, maxBytes = 0;
    BYTE* field = nullptr;
    ULONGLONG offset = 0;
    // Only values inside the DEVMODE travel with it.
    ok = ddm_LookupSetting(a.id, &type, &exchange, &width, &maxBytes, record.data(), nullptr, &field, &offset, &area) ==
             DDM_OK &&
         field != nullptr && field >= record.data() && field + width <= record.data() + kDriverDevmodeSize &&
         ddm_SetSettingArgs(record.data(), nullptr, a.id, type, width, static_cast<int>(a.value)) == 0;
    if (!ok) std::fprintf(stderr, "mirelsetting: setting %u cannot be set in the printer's DEVMODE\n", a.id);
  }
  if (ok) {
    info->pDevMode = reinterpret_cast<DEVMODEW*>(record.data());
    ok = SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(info), 0) != FALSE;
    if (!ok) std::fprintf(stderr, "mirelsetting: the printer refused the settings (error %u)\n", static_cast<unsigned>(GetLastError()));
  } else if (info == nullptr) {
    std::fprintf(stderr, "mirelsetting: the printer's default settings cannot be read\n");
  }
  if (info != nullptr) GlobalFree(info);
  if (context != nullptr) (void)mdb_CloseDriverContext(context);
  ClosePrinter(printer);
  return ok ? 0 : 1;
}
