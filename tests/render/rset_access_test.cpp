// The renderer's binding of the data-access library: the real library found beside a stand-in renderer
// module, stand-ins that lack an entry or answer offsets outside their store, and the settings code working
// through the binding.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "render/pipeline/rset_access.h"
#include "settings/process_services.h"
#include "settings/services_fixture.h"
#include "settings/setting_dictionary.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using svc_test::TempRoot;

// The settings record is two blocks in a row, the DEVMODE part of 1592 bytes and the extension
// block of 4256: 1592 + 4256 = 5848. The offsets in the cases below depend on both limits.
constexpr size_t kSettingsBytes = 5848;
constexpr size_t kPrinterDataBytes = 5440;
// An id with no setting behind it: writing it through the variadic setter answers -1, reading it
// as an integer gives 0.
constexpr WORD kUnknownId = 600;

// The environment variable wins over the folder compiled in, so one test program can run against
// another build of the library.
std::string DriverFolder()
{
  const char* d = std::getenv("MIREL_DRIVER_DIR");
  return d != nullptr ? d : MIREL_TEST_DRIVER_DIR;
}

// A renderer module stand-in (a data file with string 32766) in a folder of the machine, next to a library.
class BindingTest : public ::testing::Test {
 protected:
  // The binding and the module instance belong to the process, so what a test leaves, even after a
  // failed ASSERT, is undone here. The instance is cleared before the modules are freed, else it
  // would name a freed one; the reset drops the cached module folder, so the next test does not
  // look in this one's.
  void TearDown() override
  {
    while (rset_GetDataAccessUseCount() > 0) rset_ReleaseDataAccess();
    sys_SetModuleInstance(nullptr);
    for (HMODULE m : modules_) FreeLibrary(m);
    sys_ResetForTest();
  }

  // Makes C:\<folder> hold `library` under `name` and a module naming it; answers that module, now the
  // renderer's own.
  HMODULE Install(const std::u16string& folder, const std::string& library, const std::string& name)
  {
    const std::u16string windows = u"C:\\" + folder;
    const std::string host = root_.Host(windows.c_str());
    // The folder must exist before the copy. The copy fails if the file is already there, so a
    // test uses each folder name once.
    std::filesystem::create_directories(host);
    // A copy: the layer resolves no path through a link that leaves the machine's root.
    std::filesystem::copy_file(library, host + "/" + name);
    // The library's name is widened char by char, which is right for ASCII names only.
    svc_test::WriteFile(host + "/mirelrd.dll",
                        svc_test::StringContainer({{RSET_LIBRARY_NAME_STRING, std::u16string(name.begin(), name.end())}}));
    HMODULE module = LoadLibraryExW((windows + u"\\mirelrd.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function answers a
    // module.
    EXPECT_NE(module, nullptr);
    modules_.push_back(module);
    sys_ResetForTest();  // the module folder is cached once per process
    sys_SetModuleInstance(module);
    return module;
  }

  TempRoot root_;
  std::vector<HMODULE> modules_;
  // Parentheses give a zero-filled vector of that many bytes; braces would take the number as a
  // single element.
  std::vector<BYTE> settings_ = std::vector<BYTE>(kSettingsBytes);
  std::vector<BYTE> printerData_ = std::vector<BYTE>(kPrinterDataBytes);
};

// Reads a text setting. The slot receives a pointer, not characters, and memcpy takes it out
// without assuming the slot's alignment. The slot starts as zeros, so a call that writes nothing
// there yields a null text.
WORD ReadText(WORD id, void* settings, void* printerData, const WCHAR** text)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  const WORD status = rset_GetSettingById(id, settings, printerData, &type, &size, slot);
  std::memcpy(text, slot, sizeof *text);
  return status;
}

TEST_F(BindingTest, LibraryStaysLoadedUntilTheLastPdevReleasesIt)
{
  const HMODULE self = Install(u"good", DriverFolder() + "/mireldm.so", "mireldm.so");
  ASSERT_EQ(rset_BindDataAccess(self), 1);
  ASSERT_EQ(rset_BindDataAccess(self), 1);
  EXPECT_EQ(rset_GetDataAccessUseCount(), 2);
  // Holds plain pointers to the fixture's buffers, so these must not be resized while it is in
  // use.
  const RsetPdevSettings pdev{settings_.data(), printerData_.data()};

  rset_ReleaseDataAccess();
  EXPECT_EQ(rset_SetShortSetting(&pdev, 12, 3), DDM_OK) << "the second PDEV still holds the library";
  EXPECT_EQ(rset_GetShortSetting(&pdev, 12), 3);

  rset_ReleaseDataAccess();
  EXPECT_EQ(rset_GetDataAccessUseCount(), 0);
  // With the count at 0 the setter reports the failure, but the getter can only answer 0, which a
  // stored 0 would look like too. The 3 read above shows that this 0 comes from the missing
  // binding.
  EXPECT_EQ(rset_SetShortSetting(&pdev, 12, 4), DDM_ERR_FAILED);
  EXPECT_EQ(rset_GetShortSetting(&pdev, 12), 0);
}

TEST_F(BindingTest, IncompleteLibraryFailsAndALaterCompleteOneBinds)
{
  const HMODULE partial = Install(u"partial", MIREL_TEST_DMA_PARTIAL, "partialdm.so");
  EXPECT_EQ(rset_BindDataAccess(partial), 0);
  EXPECT_EQ(rset_GetDataAccessUseCount(), 0);
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  EXPECT_EQ(rset_GetSettingById(12, settings_.data(), printerData_.data(), &type, &size, slot), DDM_ERR_FAILED)
      << "a library without both entries is not kept half-bound";

  // The second Install also resets the cached module folder; without that the search could go on
  // in the folder of the partial library.
  const HMODULE good = Install(u"good", DriverFolder() + "/mireldm.so", "mireldm.so");
  EXPECT_EQ(rset_BindDataAccess(good), 1);
  EXPECT_EQ(rset_GetDataAccessUseCount(), 1);
}

TEST_F(BindingTest, NoModuleOrNoLibraryFileFails)
{
  EXPECT_EQ(rset_BindDataAccess(nullptr), 0);
  const HMODULE self = Install(u"good", DriverFolder() + "/mireldm.so", "mireldm.so");
  // Removed after Install, so the module still names a library and only the file is absent.
  std::filesystem::remove(root_.Host(u"C:\\good\\mireldm.so"));
  EXPECT_EQ(rset_BindDataAccess(self), 0);
  EXPECT_EQ(rset_GetDataAccessUseCount(), 0);
}

TEST_F(BindingTest, TextsComeBackAsPointersIntoTheirStore)
{
  ASSERT_EQ(rset_BindDataAccess(Install(u"good", DriverFolder() + "/mireldm.so", "mireldm.so")), 1);
  struct Case {
    const char* name;
    WORD id;
    bool inPrinterData;
    // Counted from the start of the whole record, so an extension block offset includes the 1592
    // bytes before it.
    size_t offset;  // from the record's start
  };
  const Case cases[] = {
      {"model name, DEVMODE part", 259, false, 224},
      {"extension block text", 1795, false, 1592 + 4},
      {"PrinterData text", 5121, true, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string text = u"abc";
    // The size is in bytes with the terminator: three characters and a zero, 4 x 2 = 8.
    ASSERT_EQ(rset_SetSettingArgs(settings_.data(), printerData_.data(), c.id, DDM_WSTR, 8, text.c_str()), 0);
    const WCHAR* got = nullptr;
    ASSERT_EQ(ReadText(c.id, settings_.data(), printerData_.data(), &got), DDM_OK);
    const BYTE* base = c.inPrinterData ? printerData_.data() : settings_.data();
    // Comparing addresses proves that the text is not a copy: a change in the store shows through
    // the pointer.
    EXPECT_EQ(reinterpret_cast<const BYTE*>(got), base + c.offset);
    EXPECT_EQ(std::u16string(got), text);
  }
}

TEST_F(BindingTest, SharedSettingsCodeWorksThroughTheBinding)
{
  ASSERT_EQ(rset_BindDataAccess(Install(u"good", DriverFolder() + "/mireldm.so", "mireldm.so")), 1);
  // Custom width and length (1863, 1864) written by the variadic setter, read by a shared access helper.
  ASSERT_EQ(ddm_SetSettingArgs(settings_.data(), printerData_.data(), 1863, DDM_SHORT, 2, 2100), 0);
  ASSERT_EQ(ddm_SetSettingArgs(settings_.data(), printerData_.data(), 1864, DDM_SHORT, 2, 2970), 0);
  SHORT w = 0, l = 0;
  EXPECT_EQ(ddm_GetCustomPaperSize(settings_.data(), printerData_.data(), &w, &l), 1);
  EXPECT_EQ(w, 2100);
  EXPECT_EQ(l, 2970);
  EXPECT_EQ(ddm_SetSettingArgs(settings_.data(), printerData_.data(), kUnknownId, DDM_SHORT, 2, 1), -1);

  const RsetPdevSettings pdev{settings_.data(), printerData_.data()};
  EXPECT_EQ(rset_SetSettingByType(settings_.data(), printerData_.data(), 6, DDM_ULONG, 0x1234), DDM_OK);
  EXPECT_EQ(rset_GetIntSetting(&pdev, 6), 0x1234);
  // A type beyond a word is refused, not cut to the word it ends with.
  EXPECT_EQ(rset_SetSettingByType(settings_.data(), printerData_.data(), 6, 0x10000 | DDM_ULONG, 0x5678), DDM_ERR_TYPE);
  EXPECT_EQ(rset_GetIntSetting(&pdev, 6), 0x1234);
  EXPECT_EQ(rset_GetIntSetting(&pdev, kUnknownId), 0);
  EXPECT_EQ(rset_GetIntSetting(&pdev, 12), 0) << "a SHORT setting is not read as a 32-bit value";
}

TEST_F(BindingTest, OffsetsOutsideTheirStoreAreRefused)
{
  ASSERT_EQ(rset_BindDataAccess(Install(u"rogue", MIREL_TEST_DMA_ROGUE, "roguedm.so")), 1);
  using SetAnswer = void (*)(WORD, LONG, ULONGLONG, WORD);
  // Finds the library only because the bind above has loaded it. The handle adds no reference, so
  // it is not freed here.
  HMODULE rogue = GetModuleHandleW(u"C:\\rogue\\roguedm.so");
  ASSERT_NE(rogue, nullptr);
  auto setAnswer = reinterpret_cast<SetAnswer>(reinterpret_cast<void (*)()>(GetProcAddress(rogue, "standin_SetAnswer")));
  ASSERT_NE(setAnswer, nullptr);
  struct Case {
    const char* name;
    WORD type;
    LONG size;
    // Counted from the start of its own area, unlike the offsets of the text test: 0 is the
    // DEVMODE part, 1 the extension block, 2 PrinterData.
    ULONGLONG offset;
    WORD area;
    bool printerData;
    WORD status;
  };
  // A value fits when offset + size stays within its area: 1590 + 2 = 1592 just does, 1590 + 4 =
  // 1594 does not, and 5400 + 92 = 5492 passes the 5440 of PrinterData. The huge offset plus 2
  // wraps to 0 in 64 bits, so a check that simply adds the two would let it through.
  const Case cases[] = {
      {"last two bytes of the DEVMODE part", DDM_WSTR, 2, 1590, 0, true, DDM_OK},
      {"past the DEVMODE part", DDM_WSTR, 4, 1590, 0, true, DDM_ERR_FAILED},
      {"past the extension block", DDM_WSTR, 2, 4256, 1, true, DDM_ERR_FAILED},
      {"font record reaching past PrinterData", DDM_LOGFONT, 92, 5400, 2, true, DDM_ERR_FAILED},
      {"PrinterData missing", DDM_WSTR, 2, 0, 2, false, DDM_ERR_FAILED},
      {"huge offset", DDM_WSTR, 2, ~0ull - 1, 2, true, DDM_ERR_FAILED},
      {"integer values pass untouched", DDM_LONG, 4, 99999, 0, true, DDM_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setAnswer(c.type, c.size, c.offset, c.area);
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    EXPECT_EQ(rset_GetSettingById(1, settings_.data(), c.printerData ? printerData_.data() : nullptr, &type, &size,
                                  slot),
              c.status);
  }
}

// Uses no fixture and binds nothing, so it depends on TearDown having released every binding of
// the tests run before it.
TEST(RsetUnbound, AlwaysOnIdReadsWithoutTheLibraryAndEverythingElseFails)
{
  std::vector<BYTE> settings(kSettingsBytes);
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  ASSERT_EQ(rset_GetSettingById(kDdmAlwaysOnId, settings.data(), nullptr, &type, &size, slot), DDM_OK);
  EXPECT_EQ(type, DDM_BOOL);
  EXPECT_EQ(size, 4);
  BOOL value = 0;
  std::memcpy(&value, slot, sizeof value);
  EXPECT_EQ(value, 1);

  EXPECT_EQ(rset_GetSettingById(12, settings.data(), nullptr, &type, &size, slot), DDM_ERR_FAILED);
  EXPECT_EQ(rset_SetSettingById(12, settings.data(), nullptr, DDM_SHORT, 2, slot), DDM_ERR_FAILED);
  const RsetPdevSettings pdev{settings.data(), nullptr};
  EXPECT_EQ(rset_GetStringSetting(&pdev, 259), nullptr);
  // The variadic setter reports failure as -1, not as a DDM status, so callers cannot compare its
  // answer with DDM_ERR_FAILED.
  EXPECT_EQ(rset_SetSettingArgs(nullptr, nullptr, 12, DDM_SHORT, 2, 1), -1);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
