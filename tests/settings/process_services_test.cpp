// Tests of the process services: numbered locks, module directory, the use-counted resource module, locale and
// operating-system answers, the application match, the service stubs and read-only mapping.
#include "settings/process_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data/mdb/mdb_fixture.h"
#include "settings/services_fixture.h"
#include "win/files.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/sync.h"
#include "win/system.h"

namespace { namespace MIREL_UNITY_ID {

using U16 = std::u16string;

constexpr const char16_t* kDriverDir = u"C:\\drv\\";
constexpr const char16_t* kDriverModule = u"C:\\drv\\mirelpu.dll";
constexpr const char16_t* kResourceFile = u"C:\\drv\\mirelres.xrs";

// A driver folder with the module (a resource container naming the resource file) and, optionally, the
// resource file; the module handle is stored as this DLL's.
class ProcessServicesTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // Clears answers cached by an earlier test; VersionTestsAreCachedOnce, for one, needs the
    // version tests unanswered when it starts.
    sys_ResetForTest();
    std::filesystem::create_directories(root_.Host(u"C:\\drv"));
    svc_test::WriteFile(root_.Host(kDriverModule), svc_test::StringContainer({{32767, u"mirelres.xrs"}}));
    module_ = LoadLibraryExW(kDriverModule, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
    sys_SetModuleInstance(module_);
  }
  void TearDown() override
  {
    // The services are reset first, while the module is still loaded, and the instance is cleared
    // before FreeLibrary so that it does not keep a freed handle. The temporary folder goes last,
    // when root_ is destroyed after TearDown.
    sys_ResetForTest();
    sys_SetModuleInstance(nullptr);
    if (module_ != nullptr) FreeLibrary(module_);
    plat_ResetLocale();
    plat_ResetOsVersion();
  }
  void WriteResourceFile()
  {
    // String 16 is the prefix of user paper names and 5146 the language id as decimal text;
    // ValuesFromTheResourceModule reads both. StringContainer puts id 5146 into block 5146 / 16 +
    // 1 = 322, at place 10.
    svc_test::WriteFile(root_.Host(kResourceFile), svc_test::StringContainer({{16, u"Custom"}, {5146, u"1041"}}));
  }

  svc_test::TempRoot root_;
  HMODULE module_ = nullptr;
};

TEST(GlobalLocks, SlotsBeyondTheTableAndFailedInitAreNoOps)
{
  EXPECT_EQ(sys_InitGlobalLock(-1), 0);
  EXPECT_EQ(sys_InitGlobalLock(SYS_LOCK_COUNT), 0);
  sys_LockGlobal(SYS_LOCK_COUNT);  // skipped silently
  sys_UnlockGlobal(-1);

  // The slot is emptied first because an initialised lock answers 1 straight away, and the forced
  // failure could not show.
  sys_DeleteGlobalLock(SYS_LOCK_LOCALE);
  plat_FailNextLockInit();
  EXPECT_EQ(sys_InitGlobalLock(SYS_LOCK_LOCALE), 0);
  sys_LockGlobal(SYS_LOCK_LOCALE);  // not initialised: no effect, and no unbalanced leave either
  sys_UnlockGlobal(SYS_LOCK_LOCALE);
  EXPECT_EQ(sys_InitGlobalLock(SYS_LOCK_LOCALE), 1);
  EXPECT_EQ(sys_InitGlobalLock(SYS_LOCK_LOCALE), 1);  // already initialised
  sys_DeleteGlobalLock(SYS_LOCK_LOCALE);
  sys_DeleteGlobalLock(SYS_LOCK_LOCALE);  // twice is harmless
}

TEST(GlobalLocks, ExcludeOtherThreadsAndReenterLockOne)
{
  sys_InitAllGlobalLocks();
  long counter = 0;
  auto work = [&counter] {
    for (int i = 0; i < 20000; ++i) {
      sys_LockGlobal(SYS_LOCK_MODEL_DB);
      // counter is a plain long, so the read, the add and the write can interleave if the lock
      // lets two threads in. A lost update leaves the total under 4 * 20000 = 80000.
      counter = counter + 1;
      sys_UnlockGlobal(SYS_LOCK_MODEL_DB);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 80000);

  // Lock 1 is entered again by its holder (the resource getter calls the acquirer under it).
  sys_LockGlobal(SYS_LOCK_MODULE);
  EXPECT_EQ(sys_GetResourceUseCount(), sys_GetResourceUseCount());
  sys_UnlockGlobal(SYS_LOCK_MODULE);

  EXPECT_EQ(sys_InitGlyphSetLock(), 1);
  sys_LockGlyphSet();
  sys_UnlockGlyphSet();
  sys_DeleteGlyphSetLock();
  sys_LockGlyphSet();  // gone: no effect
  sys_DeleteAllGlobalLocks();
}

TEST_F(ProcessServicesTest, ModuleDirectoryNeedsRoomForAFullPath)
{
  // The size is in bytes: 259 characters are 518 bytes, one character short of a full path of 260.
  // The call refuses and leaves the buffer alone, although the directory itself takes just 7
  // characters.
  WCHAR small[259];
  std::fill(std::begin(small), std::end(small), u'#');
  EXPECT_EQ(sys_GetModuleDirectory(small, 518), 0);
  EXPECT_EQ(small[0], u'#');

  std::vector<WCHAR> exact(260, u'#');
  ASSERT_EQ(sys_GetModuleDirectory(exact.data(), 520), 1);
  EXPECT_EQ(U16(exact.data()), kDriverDir);
  EXPECT_EQ(exact[259], 0);
  EXPECT_EQ(sys_GetModuleInstance(), module_);
}

TEST_F(ProcessServicesTest, ResourceModuleUseCount)
{
  WriteResourceFile();
  struct Step {
    const char* name;
    void (*op)();
    DWORD uses;
    bool loaded;
  };
  // The rows run in order on one count, so each starts from the uses the row before left. The
  // getter takes a use when the count is 0 and none while the module is held. Each acquire adds
  // one, so a later acquire and release go from 1 to 2 and back, and the module stays loaded.
  const Step steps[] = {
      {"release at 0 changes nothing", sys_ReleaseResourceModule, 0, false},
      {"first acquire loads", sys_AcquireResourceModule, 1, true},
      {"second acquire", sys_AcquireResourceModule, 2, true},
      {"release keeps it", sys_ReleaseResourceModule, 1, true},
      {"last release frees", sys_ReleaseResourceModule, 0, false},
      {"getter loads with a use of its own", [] { (void)sys_GetResourceModule(); }, 1, true},
      {"an export's acquire", sys_AcquireResourceModule, 2, true},
      {"and release leave it loaded", sys_ReleaseResourceModule, 1, true},
      {"getter again takes no use", [] { (void)sys_GetResourceHandle(); }, 1, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.op();
    EXPECT_EQ(sys_GetResourceUseCount(), s.uses);
    // Peek without taking a use: the getter only loads when nothing is held.
    if (s.loaded) {
      EXPECT_NE(sys_GetResourceModule(), nullptr);
    }
    EXPECT_EQ(sys_GetResourceUseCount(), s.uses);
  }
}

TEST_F(ProcessServicesTest, ValuesFromTheResourceModule)
{
  WriteResourceFile();
  WORD lang = 0;
  EXPECT_EQ(sys_GetResourceLangId(&lang), 1);
  EXPECT_EQ(lang, 1041);
  EXPECT_EQ(sys_GetResourceLangId(nullptr), 0);
  WCHAR name[USER_PAPER_NAME_CHARS];
  // The index counts from 0 and the printed number from 1, so 0 gives "Custom1" and 19 gives
  // "Custom20".
  EXPECT_EQ(ddm_FormatUserPaperName(0, name), 1);
  EXPECT_EQ(U16(name), u"Custom1");
  EXPECT_EQ(ddm_FormatUserPaperName(19, name), 1);
  EXPECT_EQ(U16(name), u"Custom20");
  EXPECT_EQ(ddm_FormatUserPaperName(0, nullptr), 0);
}

TEST_F(ProcessServicesTest, MissingResourceFileFallsBack)
{
  // A failed load takes no use, so there is nothing to release, and the later acquire goes from 0
  // to 1.
  sys_AcquireResourceModule();
  EXPECT_EQ(sys_GetResourceUseCount(), 0u);
  EXPECT_EQ(sys_GetResourceModule(), nullptr);
  WORD lang = 7;
  EXPECT_EQ(sys_GetResourceLangId(&lang), 0);
  WCHAR name[USER_PAPER_NAME_CHARS];
  EXPECT_EQ(ddm_FormatUserPaperName(2, name), 1);
  EXPECT_EQ(U16(name), u"\u30E6\u30FC\u30B6\u30FC\u5B9A\u7FA93");
  // The next call tries again and finds the file.
  WriteResourceFile();
  sys_AcquireResourceModule();
  EXPECT_EQ(sys_GetResourceUseCount(), 1u);
  sys_ReleaseResourceModule();
}

TEST_F(ProcessServicesTest, CountryAnswersByCode)
{
  struct Case {
    DWORD code;
    WORD region;
    BYTE group;
    BYTE groupMapped;
    BYTE flag;
  };
  // With mapping, group 2 becomes 1 and 3 becomes 0, while 0, 1 and 4 stay. The flag is 1 for 86
  // and 852 only; 886 shares their group but not the flag. Some codes sit on range edges: 49 gives
  // region 2 and 50 gives 1, 593 gives 2 and 594 gives 1.
  const Case cases[] = {
      {1, 1, 4, 4, 0},   {2, 1, 4, 4, 0},   {55, 2, 3, 0, 0},  {593, 2, 3, 0, 0}, {52, 1, 3, 0, 0},
      {60, 2, 2, 1, 0},  {86, 2, 2, 1, 1},  {852, 2, 2, 1, 1}, {81, 2, 1, 1, 0},  {49, 2, 0, 0, 0},
      {999, 2, 0, 0, 0}, {500, 1, 0, 0, 0}, {594, 1, 0, 0, 0}, {50, 1, 0, 0, 0},  {886, 2, 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    plat_SetCountryCode(c.code);
    // The answers are cached, so each new code needs a reset before the first question, or the row
    // would get the previous row's answers.
    sys_ResetForTest();
    EXPECT_EQ(sys_GetPaperRegion(0), PAPER_REGION_METRIC);
    EXPECT_EQ(sys_GetPaperRegion(1), c.region);
    EXPECT_EQ(sys_GetCountryGroup(0), c.group);
    EXPECT_EQ(sys_GetCountryFlag(), c.flag);
    // Drops the unmapped group so that the mapped question comes first. For code 60 the answer is
    // then 1, and asking for the unmapped group afterwards still gives 1, not 2.
    sys_ResetForTest();
    EXPECT_EQ(sys_GetCountryGroup(1), c.groupMapped);
    EXPECT_EQ(sys_GetCountryGroup(0), c.groupMapped);  // the first answer stays
  }
}

TEST_F(ProcessServicesTest, UnreadableLocaleAndTheRendererRegion)
{
  plat_SetLocaleReadable(FALSE);
  EXPECT_EQ(sys_GetPaperRegion(1), PAPER_REGION_METRIC);
  EXPECT_EQ(sys_GetCountryGroup(0), COUNTRY_UNREADABLE);
  EXPECT_EQ(sys_GetCountryFlag(), COUNTRY_UNREADABLE);
  EXPECT_EQ(sys_SetCountryClass(3), 0);
  EXPECT_EQ(sys_SetCountryClass(PAPER_REGION_LETTER), 1);
  EXPECT_EQ(sys_GetPaperRegion(1), PAPER_REGION_LETTER);
}

TEST_F(ProcessServicesTest, OperatingSystemClasses)
{
  struct Case {
    DWORD major;
    DWORD minor;
    DWORD platform;
    WORD osClass;
    int modern;
  };
  // In these rows the class has the platform in its high byte (1 for WIN32_WINDOWS, 2 for NT) and
  // a version step in the low one: 4.10 gives 0x102 = 258, 10.0 on NT gives 0x202 = 514. The
  // unknown platform 7 gets class 0 but still counts as modern.
  const Case cases[] = {
      {4, 0, VER_PLATFORM_WIN32_WINDOWS, 257, 0}, {4, 10, VER_PLATFORM_WIN32_WINDOWS, 258, 1},
      {3, 95, VER_PLATFORM_WIN32_WINDOWS, 256, 0}, {4, 0, VER_PLATFORM_WIN32_NT, 513, 0},
      {3, 51, VER_PLATFORM_WIN32_NT, 512, 0},    {10, 0, VER_PLATFORM_WIN32_NT, 514, 1},
      {5, 0, 7, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << "/" << c.platform);
    plat_SetOsVersion(c.major, c.minor, 1, c.platform);
    // Starts at 0xFFFF so that the class 0 of platform 7 is seen to be written, not left over.
    WORD osClass = 0xFFFF;
    EXPECT_EQ(util_GetOsClass(&osClass), 1);
    EXPECT_EQ(osClass, c.osClass);
    WORD v = 0;
    EXPECT_EQ(util_IsWin98OrNt5OrLater(&v), c.modern);
    if (c.modern == 1) {
      EXPECT_EQ(v, 512);
    }
  }
  EXPECT_EQ(util_GetOsClass(nullptr), -1);
  plat_SetOsVersionReadable(FALSE);
  WORD v = 0;
  EXPECT_EQ(util_GetOsClass(&v), -1);
  EXPECT_EQ(util_IsWin98OrNt5OrLater(&v), -1);
  EXPECT_EQ(util_IsVistaOrLater(), 0);  // the failed test is what stays cached
  plat_SetOsVersionReadable(TRUE);
  EXPECT_EQ(util_IsVistaOrLater(), 0);
}

TEST_F(ProcessServicesTest, VersionTestsAreCachedOnce)
{
  plat_SetOsVersion(6, 1, 7601, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(util_IsWinXpOrLater(), 1);
  EXPECT_EQ(util_IsVistaOrLater(), 1);
  EXPECT_EQ(util_IsWin8OrLater(), 0);
  EXPECT_EQ(util_IsOsVersionAtLeast(6, 2), 0);
  // The version changes in mid-test: util_IsWin8OrLater keeps the 0 it found under 6.1, while
  // util_IsOsVersionAtLeast reads the version again and turns from 0 to 1.
  plat_SetOsVersion(10, 0, 19045, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(util_IsWin8OrLater(), 0);  // cached
  EXPECT_EQ(util_IsOsVersionAtLeast(6, 2), 1);
  EXPECT_EQ(sys_IsIeProtectedMode(), 0);  // no browser library on this system
}

// The browser's library is taken from the system folder only: a copy planted in the driver folder or in the
// current folder never runs in the process.
TEST_F(ProcessServicesTest, ProtectedModeTestLoadsOnlyTheSystemsLibrary)
{
  namespace fs = std::filesystem;
  plat_SetOsVersion(6, 1, 7601, VER_PLATFORM_WIN32_NT);
  const fs::path standin = SVC_BROWSER_STANDIN;
  const fs::path planted = fs::path(root_.Path()) / "planted";
  const fs::path mountedDriverFolder = root_.Host(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3");
  for (const fs::path& folder : {planted, mountedDriverFolder}) {
    fs::create_directories(folder);
    fs::copy_file(standin, folder / "ieframe.dll");
  }
  const char* oldDriverDir = std::getenv("MIREL_DRIVER_DIR");
  // Kept as a copy because setenv may invalidate the pointer that getenv returned.
  const std::string keptDriverDir = oldDriverDir != nullptr ? oldDriverDir : "";
  const fs::path keptCwd = fs::current_path();
  setenv("MIREL_DRIVER_DIR", planted.c_str(), 1);
  fs::current_path(planted);
  const int plantedAnswer = sys_IsIeProtectedMode();
  const fs::path systemCopy = root_.Host(u"C:\\Windows\\System32\\ieframe.dll");
  fs::create_directories(systemCopy.parent_path());
  fs::copy_file(standin, systemCopy);
  // The same file answers 1 from the system folder. This proves that the earlier 0 came from
  // leaving the planted copies unloaded, and that a 0 is not remembered.
  const int systemAnswer = sys_IsIeProtectedMode();
  // The current folder and the variable are put back before the checks, because root_ removes the
  // planted folder at the end and later tests would otherwise run in a deleted directory.
  fs::current_path(keptCwd);
  if (oldDriverDir != nullptr) {
    setenv("MIREL_DRIVER_DIR", keptDriverDir.c_str(), 1);
  } else {
    unsetenv("MIREL_DRIVER_DIR");
  }
  EXPECT_EQ(plantedAnswer, 0);
  EXPECT_EQ(systemAnswer, 1);
}

TEST(ApplicationMatch, NamesAndStarPatterns)
{
  struct Case {
    const char16_t* record;
    const char16_t* program;
    int expected;
  };
  // After a leading star the rest may stand anywhere in the program name, whatever the case:
  // "*WORD" is found inside winword.exe and "*Word" at the start of WORDPAD.EXE. Without the star
  // the whole name must match, so "winword" misses winword.exe. A null record name does not match.
  const Case cases[] = {
      {u"*WORD", u"winword.exe", 1},   {u"excel.exe", u"EXCEL.EXE", 1}, {u"excel.exe", u"excel2.exe", 0},
      {u"*xyz", u"ab", 0},             {u"*", u"anything.exe", 1},      {u"*Word", u"WORDPAD.EXE", 1},
      {u"winword", u"winword.exe", 0}, {nullptr, u"a.exe", 0},
  };
  for (const Case& c : cases) {
    // Shows the first character of the record and three of the program. For u"ab" the third is the
    // terminator, so a program name in the table needs at least two characters.
    SCOPED_TRACE(testing::Message() << (c.record ? std::string(c.record, c.record + 1) : "null") << " / "
                                    << std::string(c.program, c.program + 3));
    EXPECT_EQ(sys_ApplicationNameMatches(c.record, c.program), c.expected);
  }
}

TEST(ApplicationMatch, FirstMatchingRecordOfTheModel)
{
  // The running program is settings_tests.
  auto app = [](int id, const char* name) {
    return "{\"type\": 24, \"id\": " + std::to_string(id) + ", \"name\": \"" + name +
           "\", \"items\": [{\"id\": 7, \"value\": {\"t\": 2, \"v\": 2}}]}";
  };
  // Record 1 fails and "*TESTS" matches. Record 3 names the program exactly but comes later, so
  // the answer is id 2: order wins over the closer match.
  mdbtest::Pair match(mdbtest::Source(app(1, "excel.exe") + "," + app(2, "*TESTS") + "," + app(3, "settings_tests")));
  mdbtest::Pair none(mdbtest::Source(app(1, "excel.exe") + "," + app(2, "settings_tests.exe")));
  mdbtest::Pair empty(mdbtest::Source(""));
  ASSERT_EQ(match.status, 0);
  EXPECT_EQ(sys_MatchApplicationRecord(&match.model, &match.linked), 2);
  EXPECT_EQ(sys_MatchApplicationRecord(&none.model, &none.linked), 0);
  EXPECT_EQ(sys_MatchApplicationRecord(&empty.model, &empty.linked), 0);
}

TEST(OutsideService, AnswersNotAvailable)
{
  svc_test::Records r;
  void* request = nullptr;
  EXPECT_EQ(sys_ExtSvcCreateRequest(1, r.settings.data(), nullptr, &request), EXTSVC_BAD_ARGUMENT);
  EXPECT_EQ(sys_ExtSvcCreateRequest(0, r.settings.data(), r.printerData.data(), &request), EXTSVC_BAD_ARGUMENT);
  EXPECT_EQ(sys_ExtSvcCreateRequest(1, r.settings.data(), r.printerData.data(), &request), EXTSVC_UNAVAILABLE);
  EXPECT_EQ(request, nullptr);
  EXPECT_EQ(sys_ExtSvcIsTarget(nullptr, u"model"), 0);
  EXPECT_EQ(sys_ExtSvcUnavailable(), -100);
  EXPECT_EQ(sys_ExtSvcExecute(), -101);
  EXPECT_EQ(sys_ExtSvcFreeRequest(nullptr), -1);
  // A request record frees the buffer its second field holds, and itself.
  void* record = GlobalAlloc(GPTR, 16);
  void* buffer = GlobalAlloc(GPTR, 40);
  // The second field lies sizeof(void*) bytes in, and GPTR left the first one zero. The successful
  // call below releases both blocks, so the test must not free them again.
  std::memcpy(static_cast<BYTE*>(record) + sizeof(void*), &buffer, sizeof(buffer));
  EXPECT_EQ(sys_ExtSvcFreeRequest(record), 1);
  EXPECT_EQ(util_StubFalse(nullptr), 0);
  EXPECT_EQ(util_StubTrue(nullptr), 1);
}

TEST_F(ProcessServicesTest, MapsWholeFilesReadOnly)
{
  const std::vector<BYTE> bytes = {'M', 'D', 'B', 0, 1, 2, 3};
  svc_test::WriteFile(root_.Host(u"C:\\drv\\model.ddd"), bytes);
  const void* view = nullptr;
  const void* again = nullptr;
  DWORD size = 0;
  ASSERT_EQ(util_MapFileReadOnly(u"C:\\drv\\model.ddd", &view, &again, &size), 1);
  // Both outputs hold one address, so a single UnmapViewOfFile gives the view back.
  EXPECT_EQ(view, again);
  ASSERT_EQ(size, bytes.size());
  EXPECT_EQ(std::memcmp(view, bytes.data(), bytes.size()), 0);
  EXPECT_TRUE(UnmapViewOfFile(view));
  // The handles are closed: the file can go at once.
  EXPECT_EQ(util_DeleteFile(u"C:\\drv\\model.ddd"), 1);
  EXPECT_EQ(util_MapFileReadOnly(u"C:\\drv\\model.ddd", &view, &again, nullptr), 0);
  svc_test::WriteFile(root_.Host(u"C:\\drv\\empty.ddd"), {});
  EXPECT_EQ(util_MapFileReadOnly(u"C:\\drv\\empty.ddd", &view, &again, nullptr), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
