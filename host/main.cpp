// The host's main: sets up the machine's state in a spool root folder, installs the printer and runs the main
// job.
#include <cstdio>

#include "host/install.h"
#include "host/job.h"
#include "host/options.h"
#include "host/script.h"
#include "win/windows.h"
#include "win/layer.h"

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
  if (!plat_SetRoot(options.root.c_str())) {
    std::fprintf(stderr, "mirelhost: cannot set up the spool root %s (error %u)\n", options.root.c_str(),
                 static_cast<unsigned>(GetLastError()));
    return 1;
  }
  std::fprintf(stderr, "mirelhost: spool root %s is ready\n", plat_GetRoot());
  if (!host_InstallPrinter(options)) return 1;
  if (!host_RunMainJob(options)) return 1;
  if (!options.script.empty()) {
    // The main job's file stands whatever becomes of the script.
    const std::u16string printer(options.printer.begin(), options.printer.end());
    bool printed = false;
    if (!host_PrintScript(printer, options.script, printed)) return 1;
    if (printed) std::fprintf(stderr, "mirelhost: the script %s is printed\n", options.script.c_str());
  }
  return 0;
}
