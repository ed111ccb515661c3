// The sample printer installed with the fax build's interface module, and its first document page played by the
// sheets command: paper, zoom, the paper-detail sub-sheet's output size and margins, the tips of the printer
// picture, and the DEVMODE written at OK.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "win/layer.h"
#include "win/windows.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr char16_t kPrinter[] = u"mirel sample";

std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct HostRun {
  int exit = -1;
  std::string out;
  std::string err;
};

class FirstPageHost : public ::testing::Test {
 protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/mirel-first-page-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    root_ = dir_ + "/var";
    const char* driver = std::getenv("MIREL_DRIVER_DIR");
    ASSERT_NE(driver, nullptr);
    driver_ = driver;
  }
  void TearDown() override
  {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs the host on the test's root and driver folder with its output kept in <dir>/host.out and .err.
  HostRun Host(std::vector<std::string> args) const
  {
    args.insert(args.end(), {"--root", root_, "--driver", driver_});
    const std::string out = dir_ + "/host.out";
    const std::string err = dir_ + "/host.err";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string exe = MIREL_HOST_EXE;
    std::vector<char*> argv{exe.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    HostRun run;
    int status = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exit = WEXITSTATUS(status);
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
  }

  // The interface module the installed printer names, read through the layer on the same root.
  std::u16string InstalledInterface() const
  {
    EXPECT_TRUE(plat_SetRoot(root_.c_str()));
    HANDLE h = nullptr;
    if (!OpenPrinterW(kPrinter, &h, nullptr)) return {};
    DWORD needed = 0;
    GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    std::u16string file;
    DRIVER_INFO_2W info{};
    if (needed >= sizeof info && GetPrinterDriverW(h, nullptr, 2, buffer.data(), needed, &needed)) {
      std::memcpy(&info, buffer.data(), sizeof info);
      file = info.pConfigFile;
      file.erase(0, file.rfind(u'\\') + 1);
    }
    ClosePrinter(h);
    return file;
  }

  std::string dir_;
  std::string root_;
  std::string driver_;
};

// The printer is installed with the interface the command line names, and re-installed when that changes; a
// word that names no interface is refused with the usage.
TEST_F(FirstPageHost, InterfaceOptionChoosesThePrintersInterfaceModule)
{
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit;
    const char* message;
    const char16_t* installed;
  };
  const std::string cancel = dir_ + "/cancel.actions";
  std::ofstream(cancel) << "cancel\n";
  const Case cases[] = {
      {"the default", {"sheets", "device", "--actions", cancel}, 0, "with model MIRELSMP.DDD and the print interface",
       u"mirelpu.dll"},
      {"fax", {"sheets", "device", "--actions", cancel, "--interface", "fax"}, 0, "another model or interface",
       u"mirelfu.dll"},
      {"fax again", {"sheets", "device", "--actions", cancel, "--interface", "fax"}, 0,
       "is installed with model MIRELSMP.DDD and the fax interface", u"mirelfu.dll"},
      {"no such interface", {"--interface", "scan"}, 2, "usage: mirelhost", u"mirelfu.dll"},
      {"no word", {"--interface"}, 2, "usage: mirelhost", u"mirelfu.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostRun run = Host(c.args);
    EXPECT_EQ(run.exit, c.exit) << run.out << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(InstalledInterface(), c.installed);
  }
}

// Page 1 of the fax build played as a person uses it: the paper, manual zoom at 150 %, the binding edge on the
// output size tab of the paper-detail sub-sheet; the DEVMODE written at OK carries each choice (read back through
// the data-access library) and the tips over the printer picture name the paper loaded in each tray.
TEST_F(FirstPageHost, SheetScriptSetsPaperZoomAndOutputSizeAndTheTipsNameEachTraysPaper)
{
  const std::string actions = dir_ + "/first.actions";
  std::ofstream(actions) << "answer ok         # the start-up warning of the sample's custom size\n"
                            "tab 1\n"
                            "select 1006 5     # paper size: A4\n"
                            "click 1184        # manual zoom\n"
                            "type 1010 \"150\"\n"
                            "tips 1187\n"
                            "click 1354        # the paper-detail sub-sheet\n"
                            "select 1006 1     # output size: binding on the left edge\n"
                            "click 1           # the sub-sheet's OK\n"
                            "ok\n";
  const std::string devmode = dir_ + "/first.bin";
  const HostRun run = Host({"sheets", "document", "--interface", "fax", "--actions", actions, "--devmode", devmode});
  ASSERT_EQ(run.exit, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("sheets: ok (result 1)"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("fault"), std::string::npos) << run.out;
  for (const char* tip : {"tip 1187 261: A4Plain paper\n", "tip 1187 262: LetterPlain paper\n",
                          "tip 1187 265: A4Thick paper\n", "tip 1187 4: Manual feed (bypass)\n"}) {
    EXPECT_NE(run.out.find(tip), std::string::npos) << tip << run.out;
  }

  const std::string bytes = ReadFile(devmode);
  ASSERT_EQ(bytes.size(), 1592u);
  using GetValue = WORD (*)(WORD, void*, void*, WORD*, LONG*, void*, WORD*);
  void* library = dlopen((driver_ + "/mireldm.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto get = reinterpret_cast<GetValue>(dlsym(library, "dma_GetValue"));
  ASSERT_NE(get, nullptr);
  std::vector<BYTE> settings(5848, 0);
  std::vector<BYTE> printerData(5440, 0);
  std::memcpy(settings.data(), bytes.data(), bytes.size());
  struct Expected {
    WORD id;
    LONG value;
  };
  // Paper A4, manual zoom on at 150 %, the output paper as the document's, binding on the left edge.
  for (const Expected& e : {Expected{8, 9}, Expected{1281, 1}, Expected{263, 150}, Expected{262, 267},
                            Expected{267, 1}}) {
    SCOPED_TRACE(e.id);
    WORD type = 0, area = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    ASSERT_EQ(get(e.id, settings.data(), printerData.data(), &type, &size, slot, &area), 0);
    LONG value = 0;
    std::memcpy(&value, slot, static_cast<size_t>(std::min<LONG>(size, sizeof value)));
    EXPECT_EQ(value, e.value);
  }
  dlclose(library);
}

}  // namespace
