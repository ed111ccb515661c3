// The module entry hands the fax clean-up the window queries: with them a record whose window is gone lets its
// old file go; before, every window counts as alive. Built into the tests of both user-interface builds.
#include "settings/fax_temp_files.h"
#include "tests/ui/sheet_fixture.h"

namespace { namespace MIREL_UNITY_ID {

constexpr char16_t kKey[] = u"Software\\Mirel\\HookTest\\TempFile";
constexpr ULONGLONG kTicksPerDay = 86400ULL * 10000000ULL;

class FaxWindowHooks : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(driver_.Missing(), "");
    ASSERT_TRUE(module_.Ready());
  }
  // A QVF file of the temporary folder, last written eight days ago, recorded for the window.
  std::u16string RecordOldFile(HWND window)
  {
    WCHAR temp[MAX_PATH] = {};
    EXPECT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::u16string path = std::u16string(temp) + u"QVF7A.tmp";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG ticks = ((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime) - 8 * kTicksPerDay;
    const FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);
    FaxTempRecord record{};
    std::memcpy(record.path, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    record.window = reinterpret_cast<std::uintptr_t>(window);
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, u"FdrlInfo_1", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record), sizeof record),
              ERROR_SUCCESS);
    RegCloseKey(key);
    return path;
  }

  uitest::SampleDriver driver_;
  uitest::StartedModule module_{driver_};
};

TEST_F(FaxWindowHooks, AttachInstallsTheWindowQueriesOfTheFaxCleanUp)
{
  HWND closed = uitest::MakeWindow(u"fax sheet", nullptr);
  ASSERT_NE(closed, nullptr);
  DestroyWindow(closed);
  const std::u16string path = RecordOldFile(closed);

  store_SetFaxWindowOps(nullptr);
  EXPECT_EQ(store_CleanFaxTempKey(kKey), 0) << "without the queries the window counts as alive";
  EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);

  ASSERT_TRUE(DllInitialize(sys_GetModuleInstance(), DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(store_CleanFaxTempKey(kKey), 1);
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
