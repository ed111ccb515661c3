// jobdump: prints a job file as its text lines and operators, one line each with its byte offset, or draws its
// pages into PNG files.
//
// Usage: jobdump <job file>
//        jobdump --png <dir> [--dpi N] [--job-dpi N] [--offset X,Y] <job file>
// Exit status 0 for a whole stream, 1 for a malformed one (the last line names the offset and the reason; the
// pages before the fault are still drawn), 2 for a usage or file error. With --png each physical page becomes
// <dir>/page-NNN.png at N dots per inch (100 when not given; the folder is made when missing); what a page holds that cannot be drawn is named
// on stderr once per page. --job-dpi gives the resolution of the job's pixels when no PJL line names it (600).
// --offset gives where the printer's printable area starts on the sheet, in millimetres from its top left
// (0,0 when not given), so that a page lands where the application put it on the paper; a page transform in the
// job (Aa) places the drawing on the sheet itself and takes over from it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/jobdump/job_reader.h"
#include "tools/jobdump/job_view.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: jobdump [--png <dir> [--dpi N] [--job-dpi N] [--offset X,Y]] <job file>\n");
  return 2;
}

bool Number(const char* text, double low, double high, double& out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(v >= low && v <= high)) return false;
  out = v;
  return true;
}

// "X,Y" in millimetres, each within a sheet's reach.
bool Offset(const std::string& text, JobViewOptions& options) {
  constexpr double kMaxOffsetMm = 100;
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  const std::string x = text.substr(0, comma), y = text.substr(comma + 1);
  return Number(x.c_str(), 0, kMaxOffsetMm, options.offsetXMm) && Number(y.c_str(), 0, kMaxOffsetMm, options.offsetYMm);
}

}  // namespace

int main(int argc, char** argv) {
  std::string pngDir;
  std::string file;
  JobViewOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--png" && i + 1 < argc) {
      pngDir = argv[++i];
    } else if (arg == "--dpi" && i + 1 < argc) {
      if (!Number(argv[++i], 10, 2400, options.dpi)) return Usage();
    } else if (arg == "--job-dpi" && i + 1 < argc) {
      if (!Number(argv[++i], 50, 9600, options.jobDpi)) return Usage();
    } else if (arg == "--offset" && i + 1 < argc) {
      if (!Offset(argv[++i], options)) return Usage();
    } else if (file.empty() && !arg.empty() && arg[0] != '-') {
      file = arg;
    } else {
      return Usage();
    }
  }
  if (file.empty()) return Usage();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "jobdump: cannot open %s\n", file.c_str());
    return 2;
  }
  const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (pngDir.empty()) {
    std::string out;
    const int status = jobdump_DumpStream(data, out);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return status;
  }
  std::error_code made;
  std::filesystem::create_directories(pngDir, made);
  if (made) {
    std::fprintf(stderr, "jobdump: cannot make the folder %s: %s\n", pngDir.c_str(), made.message().c_str());
    return 2;
  }
  std::vector<JobViewPage> pages;
  std::string error;
  const int status = jobview_DrawJob(data, options, pages, &error);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/page-%03zu.png", i + 1);
    const std::string fault = view_WritePng(pngDir + name, pages[i].raster);
    if (!fault.empty()) {
      std::fprintf(stderr, "jobdump: %s\n", fault.c_str());
      return 2;
    }
    for (const std::string& what : pages[i].unknown) {
      std::fprintf(stderr, "page %zu: not drawn: %s\n", i + 1, what.c_str());
    }
  }
  if (status != 0) std::fprintf(stderr, "%s", error.c_str());
  return status;
}
