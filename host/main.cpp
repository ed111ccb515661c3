// The host's main: sets up the machine's state in a spool root folder, installs the printer and runs the main
// job, or opens the printer's sheets.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "host/fault_point.h"
#include "host/install.h"
#include "host/job.h"
#include "host/job_list.h"
#include "host/options.h"
#include "host/store_fault.h"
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

// A folder of the root replaced by a link is refused by name before anything is read or written through it.
bool RootFoldersAreOwn(const std::string& root)
{
  for (const char* folder : kHostRootFolders) {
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

// The driver's temporary files that live no longer than the call or job that made them, by the prefixes it makes
// them with in the machine's temporary folder: the graphics module's work files (QVP), the new copies of a
// document-property file (ndp), of a send list (fsl) and of the data-access library's file (dpf). A QVF file is
// one only when it holds a send list (a fax's job file, with the recipients' numbers): the other QVF files are
// document-property files that a DEVMODE kept by an application may still name.
constexpr const char* kTransientPrefixes[] = {"qvp", "ndp", "fsl", "dpf"};

bool IsDeadRunsFile(const std::filesystem::path& path)
{
  std::string name = path.filename().string();
  if (name.size() < 8) return false;  // a prefix, a digit and ".tmp"
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (name.compare(name.size() - 4, 4, ".tmp") != 0) return false;
  for (const char* prefix : kTransientPrefixes) {
    if (name.compare(0, 3, prefix) == 0) return true;
  }
  if (name.compare(0, 3, "qvf") != 0) return false;
  // The send list's tag "FDRL001" in UTF-16 opens a fax's job file; an empty one is a name made for a file that
  // was never written.
  static constexpr char kSendListTag[] = {'F', 0, 'D', 0, 'R', 0, 'L', 0, '0', 0, '0', 0, '1', 0};
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) == 0 && !ec) return true;
  char head[sizeof kSendListTag] = {};
  std::ifstream in(path, std::ios::binary);
  return in.read(head, sizeof head) && std::memcmp(head, kSendListTag, sizeof head) == 0;
}

// The new copy of a store (<store>.hive.tmp beside it) that a save killed before its rename left.
bool IsDeadStoreSave(const std::filesystem::path& path)
{
  const std::string name = path.filename().string();
  constexpr std::string_view kSuffix = ".hive.tmp";
  return name.size() > kSuffix.size() && name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

// Removes the files of one folder that the test names as a dead run's, telling each.
void SweepFolder(const std::string& folder, bool (*dead)(const std::filesystem::path&))
{
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_symlink(ec) && it->is_regular_file(ec) && dead(it->path())) {
      std::fprintf(stderr, "mirelhost: removed %s, which a run that did not end left behind\n", it->path().c_str());
      std::filesystem::remove(it->path(), ec);
    }
  }
}

// Every host on the root holds its lock shared for its life. The one that finds itself alone (the lock taken
// whole at once) removes what dead runs left in the temporary folder (a job file with a fax's recipients, a work
// file of a killed document) and the stores' new copies that a killed save left beside them, whether or not this
// run uses that store. With another host running nothing is removed: its files are in use.
void HoldRootAndSweep(const std::string& root)
{
  const int fd = open((root + "/host.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;  // kept for the process's life, closed by its end
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    char folder[4096] = {};
    if (plat_MapPath(u"C:\\Windows\\Temp", folder, sizeof folder)) SweepFolder(folder, IsDeadRunsFile);
    SweepFolder(root + "/registry", IsDeadStoreSave);
    SweepFolder(root + "/spool", IsDeadStoreSave);
  }
  while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
  }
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
  host_ArmFaultPoint(options.fault);
  int status = 0;
  if (!options.sheets.empty()) {
    status = host_RunSheets(options) ? 0 : 1;
  } else if (options.templates) {
    status = host_RunTemplates(options) ? 0 : 1;
  } else {
    status = host_RunDocumentJob(options) ? 0 : 1;
  }
  // A fault the run did not reach is not left for the next run of a list.
  host_DisarmFaultPoints();
  return status;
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
  HoldRootAndSweep(root);
  std::fprintf(stderr, "mirelhost: spool root %s is ready\n", root.c_str());
  if (!options.runList.empty()) return host_RunList(options, RunOne) ? 0 : 1;
  return RunOne(options);
}
