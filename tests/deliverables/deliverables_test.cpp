// The deliverables as the system sees them: the libraries they need at run time, the names they export, the
// ordinals of the data-access library, and its start-up when it is loaded by name from its driver folder.
#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "win/error.h"
#include "win/layer.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/resource.h"
#include "win/spooler.h"

namespace fs = std::filesystem;

namespace { namespace MIREL_UNITY_ID {

// The deliverables of this build, in the driver folder.
std::vector<std::string> DeliverableFiles()
{
  std::vector<std::string> files;
  std::stringstream in(DELIV_NAMES);
  for (std::string name; std::getline(in, name, ':');) {
    if (!name.empty()) files.push_back(std::string(MIREL_TEST_DRIVER_DIR) + "/" + name + ".so");
  }
  return files;
}

std::string Output(const std::string& command)
{
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The names of an export list: the first word of each line that begins with a letter or an underscore.
std::set<std::string> ExportList(const std::string& path)
{
  std::set<std::string> names;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || !(std::isalpha(static_cast<unsigned char>(line[0])) || line[0] == '_')) continue;
    names.insert(line.substr(0, line.find_first_of(" \t")));
  }
  return names;
}

std::string ExportListOf(const std::string& file)
{
  const std::string name = fs::path(file).stem().string();
  const std::string source = MIREL_TEST_SOURCE_DIR;
  if (name == "mirelfu" || name == "mirelpu") return source + "/ui/core/mirelui.exports";
  if (name == "mirelrd") return source + "/render/pipeline/mirelrd.exports";
  return source + "/dataaccess/mireldm.exports";
}

const std::vector<std::string> kFiles = DeliverableFiles();

TEST(Deliverables, NeedNoLanguageRunTimeAndExportNothingBeyondTheirList)
{
  ASSERT_FALSE(kFiles.empty());
  ASSERT_FALSE(std::string(DELIV_READELF).empty()) << "readelf not found";
  for (const std::string& file : kFiles) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(fs::exists(file));
    // Shared library: [libc.so.6]
    std::vector<std::string> needed;
    for (const std::string& line : Lines(Output(std::string(DELIV_READELF) + " -d -W '" + file + "'"))) {
      if (line.find("(NEEDED)") == std::string::npos) continue;
      const size_t open = line.find('['), close = line.find(']');
      if (open != std::string::npos && close != std::string::npos) needed.push_back(line.substr(open + 1, close - open - 1));
    }
    EXPECT_FALSE(needed.empty());
    for (const std::string& library : needed) {
      EXPECT_NE(library.rfind("libstdc++", 0), 0u) << library;
      EXPECT_NE(library.rfind("libgcc_s", 0), 0u) << library;
    }
    // Num: Value Size Type Bind Vis Ndx Name: every defined global name is one of the list; nothing of the
    // run-time libraries linked in shows. Of the Windows layer a module takes only what Windows has: none of the
    // layer's own controls (plat_...), which are for hosts and tests.
    std::set<std::string> exported;
    for (const std::string& line : Lines(Output(std::string(DELIV_READELF) + " --dyn-syms -W '" + file + "'"))) {
      std::stringstream fields(line);
      std::string num, value, size, type, bind, vis, ndx, name;
      if (!(fields >> num >> value >> size >> type >> bind >> vis >> ndx >> name)) continue;
      if (num.empty() || num.back() != ':') continue;
      if (ndx == "UND") {
        EXPECT_NE(name.rfind("plat_", 0), 0u) << name;
        continue;
      }
      if (bind != "GLOBAL" && bind != "WEAK") continue;
      exported.insert(name.substr(0, name.find('@')));
    }
    const std::set<std::string> listed = ExportList(ExportListOf(file));
    for (const std::string& name : exported) EXPECT_EQ(listed.count(name), 1u) << name;
  }
}

// Every symbol of the libraries is resolved when they are loaded by name with their entries run.
TEST(Deliverables, LoadByNameFromTheDriverFolder)
{
  for (const std::string& file : kFiles) {
    const std::string name = fs::path(file).stem().string();
    SCOPED_TRACE(name);
    const std::u16string wide(name.begin(), name.end());
    HMODULE module = LoadLibraryW((wide + u".dll").c_str());
    ASSERT_NE(module, nullptr) << GetLastError() << " " << dlerror();
    EXPECT_TRUE(FreeLibrary(module));
  }
}

#if defined(DELIV_BUILD32)
constexpr char16_t kDataAccess[] = u"mireldm32.dll";
constexpr char kDataAccessFile[] = "mireldm32.so";
#else
constexpr char16_t kDataAccess[] = u"mireldm.dll";
constexpr char kDataAccessFile[] = "mireldm.so";
#endif

// Outside programs bind the data-access exports by ordinal, in the order of the library's export table.
TEST(DataAccessLibrary, AnswersItsOrdinals)
{
  static constexpr const char* kOrdinals[] = {
      nullptr,
      "DMA_AccessibleData",   "DMA_ApplyData",         "DMA_CheckAndUpdateNonDev", "DMA_DeleteData",
      "DMA_EnumDMAID_ByTargetInfo", "DMA_ExtractDocProp", "DMA_ExtractDocPropEx", "DMA_ExtractOneTime",
      "DMA_ExtractOneTimeEx", "DMA_GetFaxAddressNum",  "DMA_GetLogFontData",      "DMA_GetNameFromInfo",
      "DMA_GetStringData",    "DMA_GetStringData_StrLength", "DMA_GetUserSettingInfo", "DMA_GetValue",
      "DMA_QueryStructSize",  "DMA_ReplaceDocProp",    "DMA_SetFaxAddressNum",    "DMA_SetLogFontData",
      "DMA_SetStringData",    "DMA_SetStringData_StrLength", "DMA_SetUserSettingInfo", "DMA_SetValue",
      "DllMain",              "dma_GetValue",          "dma_SetValue",
  };
  HMODULE module = LoadLibraryW(kDataAccess);
  ASSERT_NE(module, nullptr);
  for (WORD ordinal = 1; ordinal < std::size(kOrdinals); ++ordinal) {
    SCOPED_TRACE(kOrdinals[ordinal]);
    const FARPROC byName = GetProcAddress(module, kOrdinals[ordinal]);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)), byName);
  }
  for (WORD missing : {WORD{0}, static_cast<WORD>(std::size(kOrdinals)), WORD{0xFFFF}}) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(missing)), nullptr) << missing;
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }
  EXPECT_TRUE(FreeLibrary(module));
}

// A function of a loaded library that it does not export, found through the library file's symbol table: the
// library's own copy, with its own state. A C++ name matches by its mangled form "_Z<length><name>".
template <typename Ehdr, typename Shdr, typename Sym>
std::uint64_t SymbolValue(const std::vector<char>& image, const std::string& name)
{
  if (image.size() < sizeof(Ehdr)) return 0;
  Ehdr eh;
  std::memcpy(&eh, image.data(), sizeof eh);
  const std::string mangled = "_Z" + std::to_string(name.size()) + name;
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    Shdr sh;
    if (eh.e_shoff + (i + 1) * sizeof(Shdr) > image.size()) return 0;
    std::memcpy(&sh, image.data() + eh.e_shoff + i * sizeof(Shdr), sizeof sh);
    if (sh.sh_type != SHT_SYMTAB || sh.sh_link >= eh.e_shnum) continue;
    Shdr strings;
    std::memcpy(&strings, image.data() + eh.e_shoff + sh.sh_link * sizeof(Shdr), sizeof strings);
    if (sh.sh_offset + sh.sh_size > image.size() || strings.sh_offset + strings.sh_size > image.size()) return 0;
    for (std::uint64_t at = 0; at + sizeof(Sym) <= sh.sh_size; at += sizeof(Sym)) {
      Sym sym;
      std::memcpy(&sym, image.data() + sh.sh_offset + at, sizeof sym);
      if (sym.st_name >= strings.sh_size || sym.st_value == 0) continue;
      const char* text = image.data() + strings.sh_offset + sym.st_name;
      const std::string symbol(text, strnlen(text, strings.sh_size - sym.st_name));
      // Not a part split off by the optimiser ("<name>.cold"), which cannot be called on its own.
      if (symbol.find('.') != std::string::npos) continue;
      if (symbol == name || symbol.rfind(mangled, 0) == 0) return sym.st_value;
    }
  }
  return 0;
}

class DataAccessStartUp : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const char* driverDir = std::getenv("MIREL_DRIVER_DIR");
    ASSERT_NE(driverDir, nullptr);
    driverDir_ = fs::canonical(driverDir);
    // The program runs from a folder of its own, and the layer's root is a fresh one in which the driver folder
    // is the build's.
    char pattern[] = "/tmp/mirel-startup-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    keptCwd_ = fs::current_path();
    fs::current_path(root_);
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    ASSERT_TRUE(plat_Mount(PLAT_SPOOL_DRIVER_FOLDER, driverDir_.c_str()));
    std::ifstream in(driverDir_ / kDataAccessFile, std::ios::binary);
    image_.assign(std::istreambuf_iterator<char>(in), {});
  }
  void TearDown() override
  {
    if (module_ != nullptr) FreeLibrary(module_);
    plat_UnmountAll();
    fs::current_path(keptCwd_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // The address of one of the library's own functions.
  template <typename F>
  F Own(const char* name)
  {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(GetProcAddress(module_, "DllMain")), &info) == 0) return nullptr;
    std::uint64_t value = 0;
    if (image_.size() > EI_CLASS && image_[EI_CLASS] == ELFCLASS64) {
      value = SymbolValue<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(image_, name);
    } else {
      value = SymbolValue<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(image_, name);
    }
    if (value == 0) return nullptr;
    return reinterpret_cast<F>(static_cast<char*>(info.dli_fbase) + value);
  }

  fs::path driverDir_;
  fs::path root_;
  fs::path keptCwd_;
  std::vector<char> image_;
  HMODULE module_ = nullptr;
};

// Loaded by name, the library answers its own folder, the driver folder, for the module directory, and finds its
// resource file and the model's configuration there, not in the folder of the program that loaded it.
TEST_F(DataAccessStartUp, FindsItsOwnFolderConfigurationAndResources)
{
  module_ = LoadLibraryW(kDataAccess);
  ASSERT_NE(module_, nullptr);
  const auto getDirectory = Own<int (*)(WCHAR*, DWORD)>("sys_GetModuleDirectory");
  const auto getResources = Own<HMODULE (*)()>("sys_GetResourceModule");
  ASSERT_NE(getDirectory, nullptr) << "no symbol table";
  ASSERT_NE(getResources, nullptr);

  WCHAR file[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(module_, file, MAX_PATH), 0u);
  std::u16string folder(file);
  folder.resize(folder.find_last_of(u'\\') + 1);
  WCHAR directory[260] = {};
  ASSERT_EQ(getDirectory(directory, sizeof directory), 1);
  EXPECT_EQ(std::u16string(directory), folder);
  EXPECT_EQ(folder, std::u16string(PLAT_SPOOL_DRIVER_FOLDER) + u"\\");

#if !defined(DELIV_BUILD32)  // the data files are made by the outer build only
  const HMODULE resources = getResources();
  ASSERT_NE(resources, nullptr);
  WCHAR resourceFile[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(resources, resourceFile, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(resourceFile), folder + u"mirelres.xrs");

  // A printer of the sample model: the library names the model's configuration file in its own folder.
  PLAT_PRINTER_SETUP setup{};
  setup.pPrinterName = u"Start-up";
  setup.pDriverName = u"Mirel test driver";
  setup.pDriverPath = u"mirelrd.dll";
  setup.pDataFile = u"MIRELSMP.DDD";
  setup.pConfigFile = u"mirelpu.dll";
  ASSERT_TRUE(plat_AddPrinter(&setup));
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(u"Start-up", &printer, nullptr));
  const auto openContext = Own<void* (*)(HANDLE)>("mdb_OpenDriverContext");
  const auto closeContext = Own<int (*)(void*)>("mdb_CloseDriverContext");
  const auto configPath = Own<WCHAR* (*)(void*)>("cfg_GetModelCfgPath");
  ASSERT_TRUE(openContext != nullptr && closeContext != nullptr && configPath != nullptr);
  void* context = openContext(printer);
  ASSERT_NE(context, nullptr);
  WCHAR* path = configPath(context);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::u16string(path), folder + u"MIRELSMP.cfg");
  GlobalFree(path);
  (void)closeContext(context);
  ClosePrinter(printer);
#endif
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
