// The whole sample document through the host's printing path in one process: a printer DC of the installed
// sample printer, the script's GDI calls through the graphics engine into the driver, the job spooled to its
// file. Also each of its three pages alone: seventy lines of text whose glyphs are downloaded, two thousand
// rectangles, and the photo; and the text page set in the printer's resident sans face instead.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "host/install.h"
#include "host/job.h"
#include "host/options.h"
#include "host/script.h"
#include "win/layer.h"
#include "win/spooler.h"

namespace {

namespace fs = std::filesystem;

// The host set up once per process: a spool root in a temporary folder, the printer installed, its device
// settings stored, and the sample split into its pages.
struct Host {
  HostOptions options;
  std::string dir;
  std::vector<std::string> scripts;  // 0: the whole document, 1-3: one page each
  bool ready = false;

  Host()
  {
    char pattern[] = "/tmp/mirel-bench-job-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir = pattern;
    options.root = dir + "/var";
    options.output = dir + "/job.prn";
    options.script = std::string(MIREL_SOURCE_DIR) + "/data/sample_document/sample.script";
    scripts.push_back(options.script);
    SplitPages();
    if (!plat_SetRoot(options.root.c_str()) || !host_InstallPrinter(options)) return;
    // The first run stores the device settings and checks the job; its listing goes nowhere.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    ready = host_RunDocumentJob(options);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(null);
    close(saved);
  }
  ~Host()
  {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }

  // The sample's pages as scripts of their own: each starts from the document's opening lines (font and text
  // state) and holds the lines of one page.
  void SplitPages()
  {
    std::ifstream in(options.script);
    std::string line;
    std::vector<std::string> pages(1);
    while (std::getline(in, line)) {
      if (line == "page") {
        pages.emplace_back();
      } else {
        pages.back() += line + '\n';
      }
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const std::string path = dir + "/page" + std::to_string(i + 1) + ".script";
      std::ofstream(path) << (i == 0 ? "" : pages[0].substr(0, pages[0].find("text "))) << pages[i];
      scripts.push_back(path);
    }
    // The text page again in the printer's own sans face: the lines go as runs of character codes.
    const std::string& first = pages[0];
    const std::string sans = "font \"Sans\"", device = "font \"Mirel Sans\"";
    const std::size_t at = first.find(sans);
    if (at != std::string::npos) {
      const std::string path = dir + "/page1-device-font.script";
      std::ofstream(path) << first.substr(0, at) << device << first.substr(at + sans.size());
      scripts.push_back(path);
    }
  }
};

Host& TheHost()
{
  static Host host;
  return host;
}

void BM_SampleJob(benchmark::State& state)
{
  Host& host = TheHost();
  const auto which = static_cast<std::size_t>(state.range(0));
  if (!host.ready || which >= host.scripts.size()) {
    state.SkipWithError("the host could not be set up");
    return;
  }
  const std::u16string printer(host.options.printer.begin(), host.options.printer.end());
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    bool printed = false;
    DWORD job = 0;
    if (!host_PrintScript(printer, host.scripts[which], printed, &job) || !printed) {
      state.SkipWithError("the document did not print");
      break;
    }
    // The spooled file is emptied so that the runs do not fill the disk.
    state.PauseTiming();
    char path[4096] = {};
    if (plat_GetJobFilePath(job, path, sizeof path)) {
      std::error_code ec;
      bytes = fs::file_size(path, ec);
      fs::resize_file(path, 0, ec);
    }
    state.ResumeTiming();
  }
  state.counters["job_bytes"] = static_cast<double>(bytes);
  static const char* const kNames[] = {"whole document", "page 1: text", "page 2: rectangles", "page 3: photo",
                                       "page 1 in the device face"};
  state.SetLabel(kNames[which]);
}
BENCHMARK(BM_SampleJob)->DenseRange(0, 4)->ArgName("pages")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
