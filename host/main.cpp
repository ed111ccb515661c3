// The host's main: sets up the machine's state in a spool root folder, installs the printer and runs the main
// job, or opens the printer's sheets.
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/install.h"
#include "host/job.h"
#include "host/job_list.h"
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

namespace {

// The document a run without --script prints: the sample document of the source tree, as the main job prints it.
constexpr const char* kSampleDocument = MIREL_SAMPLE_DOCUMENT;

// The root's own folders: the drive the driver's files and work files live on (the system folder and its
// temporary folder, where the documents' work files go), and the stores.
constexpr const char* kRootFolders[] = {"c", "c/Windows", "c/Windows/Temp", "spool", "spool/jobs", "registry"};

// A folder of the root replaced by a link is refused by name before anything is read or written through it.
bool RootFoldersAreOwn(const std::string& root)
{
  for (const char* folder : kRootFolders) {
    const std::string path = root + "/" + folder;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      std::fprintf(stderr,
                   "mirelhost: %s is a link; nothing of the spool root is reached through a link: remove the link, "
                   "or run with --root NEWDIR\n",
                   path.c_str());
      return false;
    }
  }
  return true;
}

// A file the host writes (the job file, the sheets' DEVMODE) never lands inside the root, whose files are the
// machine's stores: the folder it goes to is compared as the system resolves it.
bool OutsideRoot(const std::string& file, const char* what, const std::string& root)
{
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  char resolvedFolder[PATH_MAX];
  char resolvedRoot[PATH_MAX];
  if (realpath(folder.c_str(), resolvedFolder) == nullptr || realpath(root.c_str(), resolvedRoot) == nullptr) {
    return true;  // a folder that does not exist holds no store; the write names it when it fails
  }
  const std::string inside = std::string(resolvedFolder) + "/";
  const std::string base = std::string(resolvedRoot) + "/";
  if (inside.compare(0, base.size(), base) != 0) return true;
  std::fprintf(stderr, "mirelhost: the %s %s lies inside the spool root %s, whose files are the machine's stores; "
               "write it elsewhere\n", what, file.c_str(), root.c_str());
  return false;
}

// One run of the host on the root already set: a print, the sheets or the templates. Its exit status.
int RunOne(const HostOptions& given)
{
  HostOptions options = given;
  if (!plat_SelectLocale(host_LocaleId(options.locale))) {
    std::fprintf(stderr, "mirelhost: the layer cannot play locale %s (error %u)\n", options.locale.c_str(),
                 static_cast<unsigned>(GetLastError()));
    return 1;
  }
  const std::string root = plat_GetRoot();
  // A run that names no document prints the sample document, as the main job does; without it, nothing.
  const bool printing = options.sheets.empty() && !options.templates;
  if (printing && options.script.empty()) {
    struct stat st {};
    if (stat(kSampleDocument, &st) != 0 || !S_ISREG(st.st_mode)) {
      std::fprintf(stderr, "mirelhost: no document to print: --script FILE names one, and the sample document %s "
                   "is not there; nothing was printed\n", kSampleDocument);
      return 1;
    }
    options.script = kSampleDocument;
    std::fprintf(stderr, "mirelhost: no --script given: printing the sample document %s\n", kSampleDocument);
  }
  if (!(printing ? OutsideRoot(options.output, "job file", root)
                 : options.sheets.empty() || OutsideRoot(options.devmode, "DEVMODE file", root))) {
    return 1;
  }
  if (!host_InstallPrinter(options)) return 1;
  if (!options.sheets.empty()) return host_RunSheets(options) ? 0 : 1;
  if (options.templates) return host_RunTemplates(options) ? 0 : 1;
  return host_RunDocumentJob(options) ? 0 : 1;
}

}  // namespace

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
  const std::string root = plat_GetRoot();
  if (!RootFoldersAreOwn(root)) return 1;
  std::fprintf(stderr, "mirelhost: spool root %s is ready\n", root.c_str());
  if (!options.runList.empty()) return host_RunList(options, RunOne) ? 0 : 1;
  return RunOne(options);
}
