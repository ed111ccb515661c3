// Both user-interface modules loaded by name from their driver folder: exactly their entry points, and the
// folder, configuration and resources of their own wherever the host program lives.
#include <elf.h>

#include <fstream>
#include <set>
#include <sstream>

#include "tests/ui/sample_driver.h"
#include "ui/core/document_events.h"

namespace { namespace MIREL_UNITY_ID {

using uitest::SampleDriver;

// The names the module's export list gives, without their ordinals.
std::set<std::string> ListedExports()
{
  const char* source = std::getenv("MIREL_SOURCE_DIR");
  std::ifstream in(std::string(source != nullptr ? source : ".") + "/ui/core/mirelui.exports");
  std::set<std::string> names;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name;
    if (words >> name) names.insert(name);
  }
  return names;
}

// The global symbols a shared object defines in its dynamic symbol table.
std::set<std::string> DefinedExports(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  Elf64_Ehdr eh{};
  if (file.size() < sizeof eh) return names;
  std::memcpy(&eh, file.data(), sizeof eh);
  auto section = [&](size_t i) {
    Elf64_Shdr sh{};
    const size_t at = eh.e_shoff + i * sizeof sh;
    if (at + sizeof sh <= file.size()) std::memcpy(&sh, file.data() + at, sizeof sh);
    return sh;
  };
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr symbols = section(i);
    if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize != sizeof(Elf64_Sym)) continue;
    const Elf64_Shdr strings = section(symbols.sh_link);
    for (size_t k = 1; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym sym{};
      const size_t at = symbols.sh_offset + k * sizeof sym;
      if (at + sizeof sym > file.size()) break;
      std::memcpy(&sym, file.data() + at, sizeof sym);
      const unsigned bind = ELF64_ST_BIND(sym.st_info);
      if (sym.st_shndx == SHN_UNDEF || sym.st_shndx == SHN_ABS || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      if (strings.sh_offset + sym.st_name < file.size()) names.insert(file.c_str() + strings.sh_offset + sym.st_name);
    }
  }
  return names;
}

template <typename F>
F Bind(HMODULE module, const char* name)
{
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

struct Build {
  const char16_t* module;
  const char* file;
};
constexpr Build kBuilds[] = {{u"mirelpu.dll", "mirelpu.so"}, {u"mirelfu.dll", "mirelfu.so"}};

class ModuleByName : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(driver_.Missing(), "") << "build the driver files first"; }
  SampleDriver driver_;
};

TEST_F(ModuleByName, ExportsExactlyTheListedEntryPoints)
{
  const std::set<std::string> listed = ListedExports();
  ASSERT_TRUE(listed.count("DllInitialize") == 1 && listed.count("DrvDocumentEvent") == 1);
  for (const Build& b : kBuilds) {
    SCOPED_TRACE(b.file);
    EXPECT_EQ(DefinedExports(driver_.Host() + "/" + b.file), listed);
    HMODULE module = LoadLibraryW(b.module);
    ASSERT_NE(module, nullptr) << GetLastError();
    for (const std::string& name : listed) EXPECT_NE(GetProcAddress(module, name.c_str()), nullptr) << name;
    FreeLibrary(module);
  }
}

// The model configuration lies beside the module, not beside the host program: an enforced value of the
// PrinterData only reaches the answer when the module finds its own folder.
TEST_F(ModuleByName, ReadsTheConfigurationOfItsOwnFolder)
{
  constexpr WORD kSideTray = 4108;
  struct Case {
    const char* line;
    LONG expected;
  };
  for (const Build& b : kBuilds) {
    HMODULE module = LoadLibraryW(b.module);
    ASSERT_NE(module, nullptr) << GetLastError();
    auto getUpgraded = Bind<BOOL (*)(HANDLE, BYTE*, DWORD*)>(module, "GetUpgradedPrinterData");
    ASSERT_NE(getUpgraded, nullptr);
    for (const Case& c : {Case{"Option_SideTray.enforced=on\n", 1}, Case{"Option_SideTray.enforced=off\n", 0}}) {
      SCOPED_TRACE(std::string(b.file) + " " + c.line);
      driver_.WriteConfig(c.line);
      std::vector<BYTE> printerData(kPrinterDataSize);
      DWORD size = kPrinterDataSize;
      ASSERT_TRUE(getUpgraded(driver_.Printer(), printerData.data(), &size));
      WORD type = 0;
      LONG bytes = 0;
      BYTE slot[8] = {};
      ASSERT_EQ(ddm_GetSettingById(kSideTray, nullptr, printerData.data(), &type, &bytes, slot), DDM_OK);
      EXPECT_EQ(ddm_TypedValueAsInt(type, slot), c.expected);
    }
    FreeLibrary(module);
  }
}

// The document events run in the application's process: CREATEDCPRE answers the hand-over, the POST event
// frees it and DELETEDC ends the state; the module stays loaded while its DC lives.
TEST_F(ModuleByName, AnswersTheHandoverAtDcCreation)
{
  using EventFn = int (*)(HANDLE, HDC, int, ULONG, void*, ULONG, void*);
  for (const Build& b : kBuilds) {
    SCOPED_TRACE(b.file);
    HMODULE module = LoadLibraryW(b.module);
    ASSERT_NE(module, nullptr) << GetLastError();
    auto event = Bind<EventFn>(module, "DrvDocumentEvent");
    ASSERT_NE(event, nullptr);
    DOCEVENT_CREATEDCPRE create{};
    DEVMODEW* handover = nullptr;
    ASSERT_EQ(event(driver_.Printer(), nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof create, &create,
                    sizeof handover, &handover),
              1);
    ASSERT_NE(handover, nullptr);
    const auto* bytes = reinterpret_cast<const BYTE*>(handover);
    EXPECT_EQ(handover->dmSize + handover->dmDriverExtra, DOC_HANDOVER_BYTES);
    EXPECT_EQ(uitest::At<WORD>(bytes, 5848), DOC_HANDOVER_MARKER);
    EXPECT_EQ(uitest::At<WORD>(bytes, 220), kDriverVersion);
    // Pinned by the state: the caller's own use can go and the module stays.
    FreeLibrary(module);
    ASSERT_EQ(GetModuleHandleW(b.module), module);
    // A use of the test's own again, so that the module does not leave while DELETEDC runs inside it.
    ASSERT_EQ(LoadLibraryW(b.module), module);
    EXPECT_EQ(event(driver_.Printer(), nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof handover, &handover, 0, nullptr),
              1);
    EXPECT_EQ(event(driver_.Printer(), nullptr, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr), 1);
    FreeLibrary(module);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
