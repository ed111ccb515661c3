// The host's command line: options with their defaults and the usage text.
#include "host/options.h"

#include <cstdio>
#include <cstring>

namespace {

struct OptionRow {
  const char* flag;
  std::string HostOptions::*field;
};

constexpr OptionRow kOptions[] = {
    {"--root", &HostOptions::root},     {"--driver", &HostOptions::driverDir}, {"--out", &HostOptions::output},
    {"--printer", &HostOptions::printer}, {"--model", &HostOptions::model},
    {"--script", &HostOptions::script},
};

}  // namespace

bool host_WantsHelp(int argc, char** argv)
{
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

bool host_ParseOptions(int argc, char** argv, HostOptions& options)
{
  for (int i = 1; i < argc; ++i) {
    const OptionRow* row = nullptr;
    for (const auto& candidate : kOptions) {
      if (std::strcmp(argv[i], candidate.flag) == 0) row = &candidate;
    }
    if (row == nullptr || i + 1 >= argc || argv[i + 1][0] == '\0') return false;
    options.*(row->field) = argv[++i];
  }
  return true;
}

void host_PrintUsage(std::FILE* out)
{
  std::fprintf(out,
               "usage: mirelhost [--root DIR] [--driver DIR] [--out FILE] [--printer NAME] [--model FILE] [--script FILE]\n"
               "  --root DIR      spool root that holds the registry, printers and jobs (default ./var)\n"
               "  --driver DIR    folder of the driver modules and their data (default: the build's)\n"
               "  --out FILE      job file to write (default job.prn)\n"
               "  --printer NAME  printer to install and print on (default \"mirel sample\")\n"
               "  --model FILE    the printer's model database file in the driver folder (default MIRELSMP.DDD)\n"
               "  --script FILE   a drawing script printed through the driver as the job (one GDI call a line, in points)\n"
               "  --help          print this text and exit\n");
}
