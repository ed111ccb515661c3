// What the host tests share: a fresh root in a temporary folder, the host started on it with its output kept in
// files, the sheet script played by the sheets command, and settings read back from a DEVMODE it wrote through the
// data-access library of the driver folder.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/jobdump/page_raster.h"
#include "win/layer.h"
#include "win/resource.h"
#include "win/windows.h"

extern char** environ;

namespace hostfx {

// The printer the host installs.
inline constexpr char16_t kPrinter[] = u"mirel sample";
// Size of the DEVMODE the sheets write for the sample printer.
inline constexpr size_t kDevmodeBytes = 1592;

inline std::string ReadText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The wide text of a DEVMODE field as plain ASCII ('?' for any other character).
inline std::string FieldText(const std::string& bytes, size_t offset, size_t capacity)
{
  std::string text;
  for (size_t i = offset; i + 1 < offset + capacity && i + 1 < bytes.size(); i += 2) {
    const unsigned code = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (code == 0) break;
    text += code < 0x80 ? static_cast<char>(code) : '?';
  }
  return text;
}

// The wide text of a DEVMODE field as it stands.
inline std::u16string FieldWide(const std::string& bytes, size_t offset, size_t capacity)
{
  std::u16string text;
  for (size_t i = offset; i + 1 < offset + capacity && i + 1 < bytes.size(); i += 2) {
    const auto code = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (code == 0) break;
    text += code;
  }
  return text;
}

struct Outcome {
  int status = -1;  // as waitpid gives it
  std::string out;
  std::string err;
  [[nodiscard]] int Exit() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// A fresh folder /tmp/<name>-XXXXXX; "" when it cannot be made.
inline std::string MakeTempDir(const std::string& name)
{
  std::string pattern = "/tmp/" + name + "-XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// Starts the program with the arguments as given, its standard output and error written to the files; its
// process id, or -1 when it cannot be started.
inline pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& outPath,
                   const std::string& errPath)
{
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string exe = program;
  std::vector<std::string> copy = args;
  std::vector<char*> argv{exe.data()};
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Waits for a process started by Spawn and reads the output files it wrote.
inline Outcome WaitFor(pid_t pid, const std::string& outPath, const std::string& errPath)
{
  Outcome o;
  if (pid <= 0 || waitpid(pid, &o.status, 0) != pid) return o;
  o.out = ReadText(outPath);
  o.err = ReadText(errPath);
  return o;
}

// Runs the program to its end with its output in the files.
inline Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& outPath, const std::string& errPath)
{
  return WaitFor(Spawn(program, args, outPath, errPath), outPath, errPath);
}

// Calls `each(template id, control)` for every control of every dialog template of the driver's resource file
// (templates named by number); false when the file cannot be opened or its templates listed.
template <typename Each>
bool ForEachTemplateControl(const std::string& driverDir, Each each)
{
  const std::string file = driverDir + "/mirelres.xrs";
  const std::u16string wide(file.begin(), file.end());
  HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return false;
  std::vector<int> templates;
  const BOOL listed = EnumResourceNamesW(
      module, RT_DIALOG,
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
        if (IS_INTRESOURCE(name)) {
          reinterpret_cast<std::vector<int>*>(param)->push_back(static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
        }
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&templates));
  for (const int id : templates) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG);
    const void* data = found != nullptr ? LockResource(LoadResource(module, found)) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
    PLAT_DIALOG_INFO dialog{};
    if (data == nullptr || !plat_ReadDialogTemplate(data, size, &dialog)) continue;
    for (UINT i = 0; i < dialog.controlCount; ++i) {
      PLAT_DIALOG_CONTROL_INFO control{};
      if (plat_ReadDialogControl(data, size, i, &control)) each(id, control);
    }
  }
  FreeLibrary(module);
  return listed != FALSE;
}

// Writes page 1 of the sample document (the drawing script up to its first "page" line) to the file, for a job of
// one page; false when the sample cannot be read.
inline bool WriteSampleFirstPage(const std::string& sourceDir, const std::string& path)
{
  std::ifstream in(sourceDir + "/data/sample_document/sample.script");
  if (!in) return false;
  std::string page;
  for (std::string line; std::getline(in, line) && line.rfind("page", 0) != 0;) page += line + "\n";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << page;
  return true;
}

// The job listing's operator lines of the given name, without their offsets.
inline std::vector<std::string> Operators(const std::string& listing, const std::string& name)
{
  std::vector<std::string> found;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const size_t op = line.find(' ');
    if (op != std::string::npos && line.compare(op + 1, name.size() + 1, name + " ") == 0) {
      found.push_back(line.substr(op + 1));
    }
  }
  return found;
}

// Reads settings out of a DEVMODE file through the driver folder's data-access library.
class DevmodeReader {
 public:
  DevmodeReader(const std::string& driverDir, const std::string& devmodeBytes)
      : settings_(5848, 0), printerData_(5440, 0)
  {
    library_ = dlopen((driverDir + "/mireldm.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ != nullptr) get_ = reinterpret_cast<GetValue>(dlsym(library_, "dma_GetValue"));
    std::memcpy(settings_.data(), devmodeBytes.data(), std::min(devmodeBytes.size(), settings_.size()));
  }
  ~DevmodeReader()
  {
    if (library_ != nullptr) dlclose(library_);
  }
  DevmodeReader(const DevmodeReader&) = delete;
  DevmodeReader& operator=(const DevmodeReader&) = delete;

  [[nodiscard]] bool Loaded() const { return get_ != nullptr; }
  // The setting's value as a number (the first bytes of its value, up to four), or nothing when it is not read.
  [[nodiscard]] std::optional<LONG> Value(WORD id)
  {
    if (get_ == nullptr) return std::nullopt;
    WORD type = 0, area = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    if (get_(id, settings_.data(), printerData_.data(), &type, &size, slot, &area) != 0) return std::nullopt;
    LONG value = 0;
    std::memcpy(&value, slot, static_cast<size_t>(std::clamp<LONG>(size, 0, sizeof value)));
    return value;
  }

 private:
  using GetValue = WORD (*)(WORD, void*, void*, WORD*, LONG*, void*, WORD*);
  void* library_ = nullptr;
  GetValue get_ = nullptr;
  std::vector<BYTE> settings_;
  std::vector<BYTE> printerData_;
};

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override
  {
    dir_ = MakeTempDir("mirel-host");
    ASSERT_FALSE(dir_.empty());
    root_ = dir_ + "/var";
    const char* driver = std::getenv("MIREL_DRIVER_DIR");
    ASSERT_NE(driver, nullptr);
    driver_ = driver;
    if (const char* source = std::getenv("MIREL_SOURCE_DIR")) source_ = source;
  }
  void TearDown() override
  {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The arguments every printing run takes: the root, the driver folder and the job file <dir>/<tag>.prn.
  [[nodiscard]] std::vector<std::string> Args(const std::string& tag, std::vector<std::string> extra = {}) const
  {
    std::vector<std::string> args = {"--root", root_, "--driver", driver_, "--out", dir_ + "/" + tag + ".prn"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // Starts the host with the arguments as given and its output in <dir>/<tag>.out and .err.
  [[nodiscard]] pid_t Start(const std::string& tag, const std::vector<std::string>& args) const
  {
    return Spawn(MIREL_HOST_EXE, args, OutPath(tag), ErrPath(tag));
  }

  [[nodiscard]] Outcome Wait(const std::string& tag, pid_t pid) const { return WaitFor(pid, OutPath(tag), ErrPath(tag)); }

  [[nodiscard]] std::string OutPath(const std::string& tag) const { return dir_ + "/" + tag + ".out"; }
  [[nodiscard]] std::string ErrPath(const std::string& tag) const { return dir_ + "/" + tag + ".err"; }

  [[nodiscard]] Outcome Run(const std::string& tag, const std::vector<std::string>& args) const
  {
    return Wait(tag, Start(tag, args));
  }

  // One line of a list of runs: a print of the script with the settings (ID=VALUE each) into <dir>/<tag>.prn,
  // its job listing to OutPath(tag).
  [[nodiscard]] std::string PrintLine(const std::string& tag, const std::string& script,
                                      const std::vector<std::string>& settings = {}) const
  {
    std::string line = "--script \"" + script + "\" --out \"" + dir_ + "/" + tag + ".prn\" --stdout \"" + OutPath(tag) + "\"";
    for (const std::string& s : settings) line += " --set " + s;
    return line + "\n";
  }
  // Plays the lines in one host on this root (--runs, the list written to <dir>/<tag>.runs).
  [[nodiscard]] Outcome RunList(const std::string& tag, const std::string& lines) const
  {
    const std::string file = dir_ + "/" + tag + ".runs";
    std::ofstream(file) << lines;
    return Run(tag, {"--root", root_, "--driver", driver_, "--runs", file});
  }

  // Plays a sheet script with the sheets command on this root: `kind` is "document" or "device", the script is
  // written to <dir>/<tag>.actions, and a document sheet's DEVMODE goes to <dir>/<tag>.bin (Devmode(tag)).
  [[nodiscard]] Outcome Sheets(const std::string& tag, const std::string& kind, const std::string& script,
                               std::vector<std::string> extra = {}) const
  {
    const std::string actions = dir_ + "/" + tag + ".actions";
    std::ofstream(actions) << script;
    std::vector<std::string> args = {"sheets", kind, "--root", root_, "--driver", driver_, "--actions", actions};
    if (kind == "document") args.insert(args.end(), {"--devmode", DevmodePath(tag)});
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(tag, args);
  }
  [[nodiscard]] std::string DevmodePath(const std::string& tag) const { return dir_ + "/" + tag + ".bin"; }
  [[nodiscard]] std::string Devmode(const std::string& tag) const { return ReadText(DevmodePath(tag)); }

  // The sample document's drawing script in the source tree.
  [[nodiscard]] std::string SampleScript() const { return source_ + "/data/sample_document/sample.script"; }

  // Page 1 of the sample document as a script of its own, <dir>/page1.script; "" when the test's environment
  // names no source tree.
  [[nodiscard]] std::string SampleFirstPage() const
  {
    const std::string path = dir_ + "/page1.script";
    return !source_.empty() && WriteSampleFirstPage(source_, path) ? path : std::string();
  }

  // Makes <dir>/<name> a copy of the built driver folder, file by file, to which a test adds outside libraries,
  // and points the following runs at it; false with the failure reported when a file cannot be placed.
  bool MirrorDriverFolder(const std::string& name)
  {
    const std::string folder = dir_ + "/" + name;
    std::filesystem::create_directories(folder);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(driver_)) {
      if (!entry.is_regular_file()) continue;
      const std::string to = folder + "/" + entry.path().filename().string();
      // The layer takes no symbolic link: a hard link where the file system allows one, else a copy.
      std::filesystem::create_hard_link(entry.path(), to, ec);
      if (ec) std::filesystem::copy_file(entry.path(), to, ec);
      if (ec) {
        ADD_FAILURE() << to << ": " << ec.message();
        return false;
      }
    }
    driver_ = folder;
    return true;
  }

  // Points the following runs at a copy of the driver folder whose model configuration installs the finisher
  // with the booklet unit, so that a booklet can be chosen on the sheets (the sample's finisher B makes none).
  void UseBookletFinisher()
  {
    ASSERT_TRUE(MirrorDriverFolder("booklet-driver"));
    const std::string file = driver_ + "/MIRELSMP.cfg";
    std::string config = ReadText(file);
    const std::string from = "Option_Finisher.default=FinisherB";
    const size_t at = config.find(from);
    ASSERT_NE(at, std::string::npos) << config;
    config.replace(at, from.size(), "Option_Finisher.default=FinisherC_Booklet");
    // The copy is a link to the build's file: it is replaced, not written through.
    std::filesystem::remove(file);
    std::ofstream(file, std::ios::binary) << config;
  }

  // A field of the installed printer's DRIVER_INFO_2W (the file name only), read through the layer on the same
  // root; "" when the printer or its driver is missing.
  [[nodiscard]] std::u16string InstalledDriverFile(LPWSTR DRIVER_INFO_2W::*field) const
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
      if (info.*field != nullptr) {
        file = info.*field;
        file.erase(0, file.rfind(u'\\') + 1);
      }
    }
    ClosePrinter(h);
    return file;
  }

  // A page of the job <dir>/<tag>.prn as the job viewer draws it at `dpi` (page 1 is the first).
  struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // rows of red, green, blue
    [[nodiscard]] const std::uint8_t* At(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
  };
  [[nodiscard]] Picture ViewPage(const std::string& tag, int dpi, int page = 1) const
  {
    // The viewer makes the folder of its pages itself, as a person running it expects.
    const std::string pages = dir_ + "/" + tag + "-view/pages";
    const Outcome view = RunProgram(MIREL_JOBDUMP, {"--png", pages, "--dpi", std::to_string(dpi), dir_ + "/" + tag + ".prn"},
                                    dir_ + "/" + tag + ".view", dir_ + "/" + tag + ".viewerr");
    EXPECT_EQ(view.Exit(), 0) << view.err;
    char name[32];
    std::snprintf(name, sizeof name, "/page-%03d.png", page);
    Picture p;
    EXPECT_EQ(view_ReadPng(pages + name, p.width, p.height, p.rgb), "") << name;
    return p;
  }

  std::string dir_;
  std::string root_;
  std::string driver_;
  std::string source_;  // the source tree, when the test's environment names it
};

}  // namespace hostfx
