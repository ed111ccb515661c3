// The host's command line: sets up the machine's state in a spool root folder and runs the main job.
#include <cstdio>
#include <cstring>
#include <string>

#include "win/windows.h"
#include "win/layer.h"

namespace {

struct HostOptions {
  std::string root = "./var";
  std::string driverDir = MIREL_DEFAULT_DRIVER_DIR;
  std::string output = "job.prn";
};

void PrintUsage()
{
  std::fprintf(stderr,
               "usage: mirelhost [--root DIR] [--driver DIR] [--out FILE]\n"
               "  --root DIR    spool root that holds the registry, printers and jobs (default ./var)\n"
               "  --driver DIR  folder of the driver modules and their data (default: the build's)\n"
               "  --out FILE    job file to write (default job.prn)\n");
}

bool ParseOptions(int argc, char** argv, HostOptions& options)
{
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(arg, "--root") == 0 && hasValue) {
      options.root = argv[++i];
    } else if (std::strcmp(arg, "--driver") == 0 && hasValue) {
      options.driverDir = argv[++i];
    } else if (std::strcmp(arg, "--out") == 0 && hasValue) {
      options.output = argv[++i];
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv)
{
  HostOptions options;
  if (!ParseOptions(argc, argv, options)) {
    PrintUsage();
    return 2;
  }
  if (!plat_SetRoot(options.root.c_str())) {
    std::fprintf(stderr, "mirelhost: cannot set up the spool root %s (error %u)\n", options.root.c_str(),
                 static_cast<unsigned>(GetLastError()));
    return 1;
  }
  std::fprintf(stderr, "mirelhost: spool root %s is ready\n", plat_GetRoot());
  return 0;
}
