// The host's list of runs: each line one run of the host, played in turn in this process, so that a walk through
// many prints and sheet sessions pays for the process, the root and the installation once.
#include "host/job_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "win/layer.h"

namespace {

constexpr char kStdoutFlag[] = "--stdout";

// The options a line starts from: where the list runs (root, driver folder, locale, printer, model, interface
// module); everything a run does is the line's own.
HostOptions LineDefaults(const HostOptions& outer)
{
  HostOptions o;
  o.root = outer.root;
  o.driverDir = outer.driverDir;
  o.locale = outer.locale;
  o.printer = outer.printer;
  o.model = outer.model;
  o.interfaceModule = outer.interfaceModule;
  return o;
}

// Standard output sent to a file for one run, and back when it ends.
class StdoutToFile {
 public:
  explicit StdoutToFile(const std::string& file)
  {
    if (file.empty()) return;
    std::fflush(stdout);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::fprintf(stderr, "mirelhost: cannot write %s: %s\n", file.c_str(), std::strerror(errno));
      failed_ = true;
      return;
    }
    saved_ = dup(STDOUT_FILENO);
    if (saved_ < 0 || dup2(fd, STDOUT_FILENO) < 0) failed_ = true;
    close(fd);
  }
  ~StdoutToFile()
  {
    if (saved_ < 0) return;
    std::fflush(stdout);
    (void)dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StdoutToFile(const StdoutToFile&) = delete;
  StdoutToFile& operator=(const StdoutToFile&) = delete;
  [[nodiscard]] bool Failed() const { return failed_; }

 private:
  int saved_ = -1;
  bool failed_ = false;
};

// Parses a line's words into the run's options (the list's own words taken out); false with the reason on stderr.
bool ParseLine(const HostOptions& outer, std::vector<std::string> words, HostOptions& run, std::string& stdoutFile)
{
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == kStdoutFlag) {
      if (i + 1 >= words.size() || words[i + 1].empty()) {
        std::fprintf(stderr, "mirelhost: --stdout needs a file\n");
        return false;
      }
      stdoutFile = words[i + 1];
      words.erase(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(i) + 2);
      --i;
    } else if (words[i] == "--runs" || words[i] == "--root") {
      std::fprintf(stderr, "mirelhost: %s belongs to the list's command line, not to a line of it\n",
                   words[i].c_str());
      return false;
    }
  }
  std::vector<char*> argv;
  std::string program = "mirelhost";
  argv.push_back(program.data());
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  run = LineDefaults(outer);
  if (!host_ParseOptions(static_cast<int>(argv.size()) - 1, argv.data(), run)) {
    std::fprintf(stderr, "mirelhost: the line is no command line of the host (see --help)\n");
    return false;
  }
  return true;
}

}  // namespace

bool host_SplitRunLine(const std::string& line, std::vector<std::string>& words, std::string& error)
{
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          word += line[i++];
        } else {
          word += c;
        }
      }
      if (!closed) {
        error = "a quote is left open";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
    }
    words.push_back(word);
  }
  return true;
}

bool host_RunList(const HostOptions& outer, int (*runOne)(const HostOptions&))
{
  std::ifstream in(outer.runList);
  if (!in) {
    std::fprintf(stderr, "mirelhost: cannot read the run list %s\n", outer.runList.c_str());
    return false;
  }
  bool all = true;
  unsigned run = 0;
  unsigned lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    std::vector<std::string> words;
    std::string error;
    const bool split = host_SplitRunLine(line, words, error);
    if (split && (words.empty() || words[0].rfind('#', 0) == 0)) continue;
    ++run;
    std::fprintf(stderr, "mirelhost: run %u (line %u of %s): %s\n", run, lineNumber, outer.runList.c_str(),
                 line.c_str());
    HostOptions options;
    std::string stdoutFile;
    int status = 2;
    if (!split) {
      std::fprintf(stderr, "mirelhost: %s\n", error.c_str());
    } else if (ParseLine(outer, words, options, stdoutFile)) {
      StdoutToFile redirect(stdoutFile);
      status = redirect.Failed() ? 1 : runOne(options);
    }
    std::fprintf(stderr, "mirelhost: run %u %s (exit %d)\n", run, status == 0 ? "succeeded" : "failed", status);
    if (status != 0) all = false;
  }
  if (run == 0) {
    std::fprintf(stderr, "mirelhost: the run list %s holds no run\n", outer.runList.c_str());
    return false;
  }
  return all;
}
