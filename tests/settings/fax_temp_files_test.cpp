// Fax temporary-file records: registration once per file and window, and the clean-up by file age, window life,
// folder, naming and links.
#include "settings/fax_temp_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "settings/model_db.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// Checks how fax temporary-file records are written and cleaned up, using registry keys and files
// that the tests create themselves. The fixture opens a driver context on a test printer, finds
// the temporary folder and routes the store's window queries to fakes that read g_windows. Tests
// plant records directly with PutRecord or through store_RegisterFaxTempFile, run the clean-up,
// then compare what Records and Exists still find. A window is alive for the store while its
// handle is in g_windows, so a test fills that map before it registers or cleans.
constexpr char16_t kPrinter[] = u"Faxer";
constexpr char16_t kKey[] = u"Software\\Mirel\\Test\\TempFile";
// FILETIME counts units of 100 ns, so a second has 10,000,000 of them and a day 864,000,000,000.
constexpr ULONGLONG kTicksPerDay = 86400ULL * 10000000ULL;

HWND Window(std::uintptr_t n) { return reinterpret_cast<HWND>(n); }
HINSTANCE Instance(std::uintptr_t n) { return reinterpret_cast<HINSTANCE>(n); }

// The windows the test pretends exist: window -> {instance, parent}.
struct FakeWindow {
  HINSTANCE instance;
  HWND parent;
};
// Shared by the three fakes below and emptied in SetUp, so no window survives from one test to the
// next.
std::map<HWND, FakeWindow> g_windows;
BOOL FakeIsWindow(HWND w) { return g_windows.count(w) != 0 ? TRUE : FALSE; }
// The count check comes first because operator[] would insert an unknown handle and so make it a
// live window. A null parent marks a top-level window.
HWND FakeParent(HWND w) { return g_windows.count(w) != 0 ? g_windows[w].parent : nullptr; }
HINSTANCE FakeInstance(HWND w) { return g_windows.count(w) != 0 ? g_windows[w].instance : nullptr; }
// Has static storage, so the pointer handed to store_SetFaxWindowOps stays valid for the whole
// run.
constexpr FaxWindowOps kFakeOps{FakeIsWindow, FakeParent, FakeInstance};

class FaxTempFilesTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // A failed assertion here skips the test body but not TearDown, which is why TearDown checks
    // context_ for null.
    for (const char* f : {"MIRELSMP.DDD", "MIRELSMP.DDL", "MIRELSMP.XRS"}) ASSERT_TRUE(folder_.CopyFromBuild(f)) << f;
    printer_ = folder_.Install(kPrinter, u"MIRELSMP.DDD");
    ASSERT_NE(printer_, nullptr);
    context_ = mdb_OpenDriverContext(printer_);
    ASSERT_NE(context_, nullptr);
    WCHAR temp[MAX_PATH] = {};
    // GetTempPathW ends the path with a backslash, so the tests append file names to temp_
    // directly.
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    temp_ = temp;
    g_windows.clear();
    store_SetFaxWindowOps(&kFakeOps);
  }
  void TearDown() override
  {
    // Takes the fakes out again so that later tests in the same program do not query g_windows.
    store_SetFaxWindowOps(nullptr);
    if (context_ != nullptr) (void)mdb_CloseDriverContext(context_);
  }
  // A file last written `days` ago.
  static void MakeFile(const std::u16string& path, double days)
  {
    // CREATE_ALWAYS empties a file left by an earlier run, and write access is what lets
    // SetFileTime work on this handle.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << std::string(path.begin(), path.end());
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // Joins the two halves into one 64-bit count before subtracting, so a borrow crosses the
    // 32-bit boundary correctly. For 8 days it takes off 6,912,000,000,000 ticks.
    const ULONGLONG ticks = ((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime) -
                            static_cast<ULONGLONG>(days * static_cast<double>(kTicksPerDay));
    const FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // Sets the last-write time alone; the null arguments leave the creation and access times as
    // they are.
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
    CloseHandle(h);
  }
  static bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  // Writes a record without going through store_RegisterFaxTempFile, so a test can plant paths and
  // windows of its own choosing. The path and its terminator must fit in r.path, because the copy
  // is not bounded.
  static void PutRecord(const std::u16string& key, const std::u16string& name, const std::u16string& path, HWND window,
                        HINSTANCE instance)
  {
    FaxTempRecord r{};
    std::memcpy(r.path, path.c_str(), (path.size() + 1) * 2);
    r.window = reinterpret_cast<std::uintptr_t>(window);
    r.instance = reinterpret_cast<std::uintptr_t>(instance);
    HKEY k = nullptr;
    // Opens the key if it exists and creates it otherwise, so repeated calls gather their values
    // under one key.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(&r), sizeof r), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  // Returns the values of a key by name. A missing key gives an empty map, so callers cannot tell
  // it from a key without values.
  static std::map<std::u16string, FaxTempRecord> Records(const std::u16string& key)
  {
    std::map<std::u16string, FaxTempRecord> out;
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return out;
    // Nothing is deleted during the walk, so the indexes stay stable. Any failure ends it, be it
    // the end of the list or a value longer than a record.
    for (DWORD i = 0;; ++i) {
      WCHAR name[260];
      // RegEnumValueW overwrites both sizes with the lengths it found, so they are set afresh in
      // each round.
      DWORD chars = 260;
      FaxTempRecord r{};
      DWORD bytes = sizeof r;
      if (RegEnumValueW(k, i, name, &chars, nullptr, nullptr, reinterpret_cast<BYTE*>(&r), &bytes) != ERROR_SUCCESS) break;
      out[name] = r;
    }
    RegCloseKey(k);
    return out;
  }
  std::u16string KeyB()
  {
    WCHAR* root = nullptr;
    // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
    EXPECT_EQ(mdb_GetUserRegistryPath(context_->model, 1, &root), MDB_OK);
    std::u16string key = std::u16string(root) + FAX_TEMP_KEY_B_SUFFIX;
    // The string already holds its own copy, so the block can be released before returning.
    mdb_FreeBlock(root);
    return key;
  }

  ctxtest::DriverFolder folder_;
  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
  std::u16string temp_;
};

TEST_F(FaxTempFilesTest, CleanUpByAgeWindowFolderAndName)
{
  const HWND live = Window(0x100);
  const HWND gone = Window(0x200);
  g_windows[live] = {Instance(0x10), nullptr};
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  // The fates of record and file are separate, because a record can be dropped while the file it
  // names must stay.
  struct Case {
    const char* name;
    std::u16string path;
    double days;           // < 0: no file
    HWND window;
    HINSTANCE instance;
    bool recordStays;
    bool fileStays;
  };
  // Ages of 6 and 8 days lie on either side of the limit for closed programs. A live window with a
  // matching instance keeps even a 30-day-old file, while a different instance behind the same
  // handle counts as closed. A missing file loses its record even though the window is alive.
  const Case cases[] = {
      {"file deleted by hand", temp_ + u"QVF1.tmp", -1, live, Instance(0x10), false, false},
      {"live window keeps an old file", temp_ + u"QVF2.tmp", 30, live, Instance(0x10), true, true},
      {"closed program, 6 days", temp_ + u"QVF3.tmp", 6, gone, Instance(0x10), true, true},
      {"closed program, 8 days", temp_ + u"QVFA4.TMP", 8, gone, Instance(0x10), false, false},
      {"window handle reused by another module", temp_ + u"QVF5.tmp", 8, live, Instance(0x99), false, false},
      {"outside the temporary folder", u"C:\\Data\\QVF6.tmp", 8, gone, Instance(0x10), false, true},
      {"not named like ours", temp_ + u"report.tmp", 8, gone, Instance(0x10), false, true},
      {"a folder in between", temp_ + u"QVF7.tmp\\..\\QVF8.tmp", 8, gone, Instance(0x10), false, true},
  };
  int n = 1;
  for (const Case& c : cases) {
    // The path with dot dot leads to QVF8.tmp, so that file is made to show that the clean-up does
    // not follow it.
    if (c.days >= 0) MakeFile(c.name == std::string("a folder in between") ? temp_ + u"QVF8.tmp" : c.path, c.days);
    // The digit is computed from '0' + n, which gives FdrlInfo_1 to FdrlInfo_8 here and would stop
    // being a digit after nine cases.
    PutRecord(kKey, u"FdrlInfo_" + std::u16string(1, static_cast<char16_t>(u'0' + n++)), c.path, c.window, c.instance);
  }
  // A value one character off the prefix is no record, even for a missing file; nor is a value of 543 bytes.
  PutRecord(kKey, u"FdrlInfoX1", temp_ + u"QVF99.tmp", gone, nullptr);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  std::vector<BYTE> cut(FAX_TEMP_RECORD_BYTES - 1);
  ASSERT_EQ(RegSetValueExW(key, u"FdrlInfo_short", 0, REG_BINARY, cut.data(), static_cast<DWORD>(cut.size())), ERROR_SUCCESS);
  // A record whose path has no terminator names no file: the record goes, nothing else is touched.
  std::vector<BYTE> unterminated(FAX_TEMP_RECORD_BYTES, 0x41);
  // Full length, so the size check passes and the missing terminator is what has to be noticed.
  ASSERT_EQ(RegSetValueExW(key, u"FdrlInfo_raw", 0, REG_BINARY, unterminated.data(), FAX_TEMP_RECORD_BYTES), ERROR_SUCCESS);
  RegCloseKey(key);

  // Six of the eight cases lose their record, and FdrlInfo_raw is the seventh.
  EXPECT_EQ(store_CleanFaxTempKey(kKey), 7);
  const auto left = Records(kKey);
  // Restarting the counter rebuilds the same value names in the same order as when they were
  // written.
  n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string value = u"FdrlInfo_" + std::u16string(1, static_cast<char16_t>(u'0' + n++));
    EXPECT_EQ(left.count(value) != 0, c.recordStays);
    const std::u16string file = c.name == std::string("a folder in between") ? temp_ + u"QVF8.tmp" : c.path;
    EXPECT_EQ(Exists(file), c.fileStays);
  }
  EXPECT_EQ(left.count(u"FdrlInfoX1"), 1u);
  EXPECT_EQ(left.count(u"FdrlInfo_short"), 1u);
  EXPECT_EQ(left.count(u"FdrlInfo_raw"), 0u);
  EXPECT_EQ(store_CleanFaxTempKey(u"Software\\Mirel\\NoSuchKey"), 0) << "a missing key is not created";
  HKEY none = nullptr;
  // Opening without creating proves that the clean-up left no key behind.
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Mirel\\NoSuchKey", 0, KEY_READ, &none), ERROR_SUCCESS);
}

TEST_F(FaxTempFilesTest, LinksAndBusyFilesAreNotGone)
{
  // A link named like ours in the temporary folder, pointing at a file elsewhere: neither is deleted.
  const std::u16string outside = u"C:\\precious.tmp";
  MakeFile(outside, 30);
  char outsideHost[4096] = {};
  char tempHost[4096] = {};
  // The link is made with std::filesystem, which needs host paths rather than the Windows-style
  // ones.
  ASSERT_TRUE(plat_MapPath(outside.c_str(), outsideHost, sizeof outsideHost));
  ASSERT_TRUE(plat_MapPath(temp_.c_str(), tempHost, sizeof tempHost));
  const std::filesystem::path link = std::filesystem::path(tempHost) / "QVFB.tmp";
  std::filesystem::create_symlink(outsideHost, link);
  // Window 0x300 is not in g_windows and the target is 30 days old, so age and window both allow
  // deletion and the link itself must prevent it.
  PutRecord(kKey, u"FdrlInfo_1", temp_ + u"QVFB.tmp", Window(0x300), nullptr);

  // A file another program holds open without sharing still exists.
  const std::u16string busy = temp_ + u"QVFC.tmp";
  MakeFile(busy, 1);
  // Share mode 0 makes other opens fail, which the clean-up must not mistake for a missing file.
  HANDLE held = CreateFileW(busy.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // With a live, matching window, the record could go only if the file were judged missing.
  g_windows[Window(0x400)] = {Instance(0x40), nullptr};
  PutRecord(kKey, u"FdrlInfo_2", busy, Window(0x400), Instance(0x40));

  (void)store_CleanFaxTempKey(kKey);
  CloseHandle(held);
  // is_symlink looks at the link itself, so this holds only if the link was not removed.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(Exists(outside));
  EXPECT_EQ(Records(kKey).count(u"FdrlInfo_2"), 1u);
}

// The one check of QVF paths that every module handed such a path relies on.
TEST_F(FaxTempFilesTest, QvfPathCheck)
{
  char tempHost[4096] = {};
  ASSERT_TRUE(plat_MapPath(temp_.c_str(), tempHost, sizeof tempHost));
  const std::filesystem::path folder(tempHost);
  MakeFile(temp_ + u"QVF4.tmp", 0);
  MakeFile(u"C:\\precious.tmp", 0);
  char outsideHost[4096] = {};
  ASSERT_TRUE(plat_MapPath(u"C:\\precious.tmp", outsideHost, sizeof outsideHost));
  std::filesystem::create_symlink(outsideHost, folder / "QVF2.tmp");
  // The target is never created, so a check that follows the link would see no file, as with an
  // unused name, which is accepted.
  std::filesystem::create_symlink(folder / "nowhere", folder / "QVF5.tmp");
  std::filesystem::create_directory(folder / "QVF3.tmp");
  std::filesystem::create_directory(folder / "sub");
  std::u16string lower = temp_;
  // Folds ASCII letters only, as 'A' + 32 is 'a'.
  for (char16_t& c : lower) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;

  struct Case {
    const char* name;
    std::u16string path;
    int expected;
  };
  // One to eight hex digits are accepted: qvfabcdef01 has eight, while none or nine are refused.
  // The file need not exist, but whatever does exist under the name must be a plain file.
  const Case cases[] = {
      {"a name GetTempFileNameW makes, no file yet", temp_ + u"QVF1A2B.tmp", 1},
      {"an existing plain file", temp_ + u"QVF4.tmp", 1},
      {"letters in either case", lower + u"qvfabcdef01.TMP", 1},
      {"no digits", temp_ + u"QVF.tmp", 0},
      {"nine digits", temp_ + u"QVF123456789.tmp", 0},
      {"not hex", temp_ + u"QVF12G.tmp", 0},
      {"wrong prefix", temp_ + u"QVG12.tmp", 0},
      {"prefix not at the start", temp_ + u"xQVF12.tmp", 0},
      {"wrong extension", temp_ + u"QVF12.tmpx", 0},
      {"fixed fallback name", u"c:\\qvfdp.tmp", 0},
      {"in a subfolder", temp_ + u"sub\\QVF12.tmp", 0},
      {"dot dot", temp_ + u"..\\Temp\\QVF12.tmp", 0},
      {"dot dot after the name", temp_ + u"QVF7.tmp\\..\\QVF8.tmp", 0},
      {"forward slash", temp_ + u"QVF12.tmp/x", 0},
      {"outside the temporary folder", u"C:\\Data\\QVF12.tmp", 0},
      {"folder name runs on", temp_.substr(0, temp_.size() - 1) + u"QVF12.tmp", 0},
      {"relative", u"QVF12.tmp", 0},
      {"the temporary folder itself", temp_, 0},
      {"empty", u"", 0},
      {"a symbolic link to a file elsewhere", temp_ + u"QVF2.tmp", 0},
      {"a dangling symbolic link", temp_ + u"QVF5.tmp", 0},
      {"a folder", temp_ + u"QVF3.tmp", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(store_IsQvfTempPath(c.path.c_str()), c.expected);
  }
  EXPECT_EQ(store_IsQvfTempPath(nullptr), 0);
  // 129 characters without a terminator: refused without reading past them.
  const std::u16string longer = temp_ + u"QVF1.tmp" + std::u16string(129 - temp_.size() - 8, u'A');
  // Copying begin to end leaves out the string's own terminator, so a read at index 129 would fall
  // outside the vector.
  std::vector<WCHAR> unterminated(longer.begin(), longer.end());
  EXPECT_EQ(store_IsQvfTempPath(unterminated.data()), 0);
}

TEST_F(FaxTempFilesTest, RegistersOncePerFileAndTopLevelWindow)
{
  const HWND top = Window(0x500);
  const HWND child = Window(0x510);
  const HWND other = Window(0x600);
  g_windows[top] = {Instance(0x50), nullptr};
  // The child has its own instance, 0x51, so the checks below can tell whether it or its parent
  // was recorded.
  g_windows[child] = {Instance(0x51), top};
  g_windows[other] = {Instance(0x60), nullptr};
  const std::u16string file = temp_ + u"QVFD.tmp";
  MakeFile(file, 0);

  // Registered through the child, yet the record must carry the window and instance of top.
  store_RegisterFaxTempFile(context_, child, file.c_str(), 0);
  std::u16string upper = file;
  for (char16_t& c : upper) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  store_RegisterFaxTempFile(context_, top, upper.c_str(), 0);  // same file, same top-level window
  store_RegisterFaxTempFile(context_, other, file.c_str(), 0);
  auto records = Records(KeyB());
  // Three calls leave two records: the second differs from the first only in letter case and child
  // window, while the third has another top-level window.
  ASSERT_EQ(records.size(), 2u);
  ASSERT_EQ(records.count(u"FdrlInfo_1"), 1u);
  ASSERT_EQ(records.count(u"FdrlInfo_2"), 1u);
  EXPECT_EQ(records[u"FdrlInfo_1"].window, 0x500u) << "the top-level ancestor owns the file";
  EXPECT_EQ(records[u"FdrlInfo_1"].instance, 0x50u);
  EXPECT_EQ(std::u16string(records[u"FdrlInfo_1"].path), file);
  EXPECT_EQ(records[u"FdrlInfo_2"].window, 0x600u);

  // Once the file is gone, the next registration cleans both records away before adding its own.
  ASSERT_TRUE(DeleteFileW(file.c_str()));
  const std::u16string next = temp_ + u"QVFE.tmp";
  MakeFile(next, 0);
  store_RegisterFaxTempFile(context_, other, next.c_str(), 0);
  records = Records(KeyB());
  // Number 1 is free again once both stale records are gone, so the new record takes it.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(std::u16string(records[u"FdrlInfo_1"].path), next);

  // Explicit roots name both keys; the prefix of key A is "Fendral\TempFile".
  PutRecord(u"Software\\RootAFendral\\TempFile", u"FdrlInfo_1", temp_ + u"QVFF.tmp", other, nullptr);
  PutRecord(u"Software\\RootBTempFile", u"FdrlInfo_1", temp_ + u"QVFF.tmp", other, nullptr);
  // Roots and suffixes are joined without a separator, hence RootAFendral and RootBTempFile.
  // QVFF.tmp was never created, so both records are stale although their window is alive.
  store_CleanFaxTempFiles(nullptr, u"Software\\RootA", u"Software\\RootB");
  EXPECT_TRUE(Records(u"Software\\RootAFendral\\TempFile").empty());
  EXPECT_TRUE(Records(u"Software\\RootBTempFile").empty());
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
