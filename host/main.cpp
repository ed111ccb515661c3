// The host's main: sets up the machine's state in a spool root folder, installs the printer and runs the main
// job, or opens the printer's sheets.
#include <cstdio>

#include "host/install.h"
#include "host/job.h"
#include "host/options.h"
#include "host/sheets.h"
#include "win/windows.h"
#include "win/layer.h"

// fontconfig keeps a few bytes of its parsed configuration for the life of the process (the printer DC's font
// matching reads it): a sanitized build's leak checker is told so.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
  HostOptions options;
  if (host_WantsHelp(argc, argv)) {
    host_PrintUsage(stdout);
    return 0;
  }
  if (!host_ParseOptions(argc, argv, options)) {
    host_PrintUsage(stderr);
    return 2;
  }
  if (!plat_SelectLocale(host_LocaleId(options.locale))) {
    std::fprintf(stderr, "mirelhost: the layer cannot play locale %s (error %u)\n", options.locale.c_str(),
                 static_cast<unsigned>(GetLastError()));
    return 1;
  }
  if (!plat_SetRoot(options.root.c_str())) {
    std::fprintf(stderr, "mirelhost: cannot set up the spool root %s (error %u)\n", options.root.c_str(),
                 static_cast<unsigned>(GetLastError()));
    return 1;
  }
  std::fprintf(stderr, "mirelhost: spool root %s is ready\n", plat_GetRoot());
  if (!host_InstallPrinter(options)) return 1;
  if (!options.sheets.empty()) return host_RunSheets(options) ? 0 : 1;
  if (options.templates) return host_RunTemplates(options) ? 0 : 1;
  // With a document the driver prints it; without one the job is the header and trailer alone.
  if (!options.script.empty()) return host_RunDocumentJob(options) ? 0 : 1;
  return host_RunMainJob(options) ? 0 : 1;
}
