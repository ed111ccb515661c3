// Work files with injected write failures and the retry box, the temporary-file registry and its clean-up of
// leftovers, the record chain and the growable array.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "render/pipeline/work_file.h"
#include "win/layer.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

namespace fs = std::filesystem;

constexpr LONGLONG kTenOClock = 1797242400;  // 2026-12-14 10:00:00 UTC
// The trailing backslash is part of the value: tests append a file name directly, as in temp +
// u"QVP1A2.TMP", and prefix checks rely on it too.
constexpr WCHAR kTempFolder[] = u"C:\\Windows\\Temp\\";

// Widens each char separately, so it is right for ASCII text only; the bytes of a multi-byte
// character would become separate code units.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A fresh machine root per test, no scripted boxes, the default registry base.
class WorkFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/mirel-work-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    plat_ResetMessageBoxes();
    ASSERT_EQ(out_SetTempFileRegistryBase(u"Software\\Orvane\\QV MLQ Printer Driver\\"), 0);
    // TearDown deletes file_ whether or not the test created a work file, so the record has to be
    // initialised for every test.
    ASSERT_EQ(out_InitWorkFile(&file_, 0, nullptr), 0);
  }
  // The work file goes first, while the root its path maps to still exists. The boxes and the
  // clock belong to the process and not to the fixture, so they are reset here lest the next test
  // inherit them.
  void TearDown() override {
    (void)out_DeleteWorkFile(&file_);
    plat_ResetMessageBoxes();
    plat_ClearClock();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A backslash separates levels in a registry path, so the file's path is stored with slashes to
  // stay a single key name. For C:\a\b.tmp the key ends in TempFile\C:/a/b.tmp.
  static std::u16string KeyOf(const std::u16string& path) {
    std::u16string key = u"Software\\Orvane\\QV MLQ Printer Driver\\TempFile\\" + path;
    // Starts at the first character of the appended path, so the backslashes of the base remain
    // level separators.
    for (size_t i = key.size() - path.size(); i < key.size(); ++i) {
      if (key[i] == u'\\') key[i] = u'/';
    }
    return key;
  }
  // Any failure to open the key counts as absent, not just a missing key.
  static bool KeyExists(const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, KeyOf(path).c_str(), &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  static bool FileExists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  // Leaves an empty file that nobody holds open, which is what a leftover of an ended job looks
  // like to the clean-up. The path is handed back so that a caller can create and name the file in
  // one statement.
  static std::u16string MakeFile(const std::u16string& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    return path;
  }
  // Makes the next writes fail: the work file's handle is swapped for a read-only one on the same file.
  void BreakWrites() {
    // The old handle must be closed before the file is opened again, because the new open asks for
    // no sharing. Name, size and position in the record stay as they were, so the next write fails
    // at the handle and not at a check of the record.
    ASSERT_TRUE(CloseHandle(file_.handle));
    file_.handle = CreateFileW(file_.name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file_.handle, INVALID_HANDLE_VALUE);
  }
  // Reads through the host path with stdio, so it works while file_ holds the file open and does
  // not move that handle's offset. A file that cannot be opened gives an empty string.
  std::string Contents() {
    char host[1024];
    EXPECT_TRUE(plat_MapPath(file_.name, host, sizeof host));
    std::string out;
    if (FILE* f = std::fopen(host, "rb")) {
      char buf[256];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
      std::fclose(f);
    }
    return out;
  }

  std::string root_;
  WorkFile file_{};
};

// Follows one work file through its whole life. The size is the highest offset written, reads and
// seeks are held to it, and the registry entry lives exactly as long as the file.
TEST_F(WorkFileTest, CreateWriteReadSeekAndDeleteWithItsRegistryEntry) {
  // A fixed clock and a zero offset make the stamp in the registry predictable; with the machine's
  // own time the comparison below could not be exact.
  plat_SetTimeZoneOffset(0);
  plat_SetClock(kTenOClock, 0);
  ASSERT_EQ(out_CreateWorkFile(&file_), 0);
  // A copy is needed because deleting the work file empties file_.name, and the checks at the end
  // still need the path.
  const std::u16string name(file_.name);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(name.rfind(std::u16string(kTempFolder) + u"QVP", 0), 0u) << "made in the temporary folder";
  EXPECT_EQ(out_CheckWorkFile(&file_), 1);
  ASSERT_TRUE(KeyExists(name));
  WCHAR stamp[64];
  // The registry call counts bytes, not characters: 64 characters of two bytes are 128.
  DWORD bytes = sizeof stamp;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, KeyOf(name).c_str(), &key), ERROR_SUCCESS);
  // A null value name reads the key's default value, which is where the time stamp is kept.
  ASSERT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(stamp), &bytes), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(std::u16string(stamp), u"[2026,12/14,10:00:00]");

  ASSERT_EQ(out_WriteWorkFile(&file_, "0123456789", 10), 10);
  EXPECT_EQ(out_GetWorkFileSize(&file_), 10);
  // A null buffer is accepted only with a length of zero; with a length of 3 the write is refused.
  EXPECT_EQ(out_WriteWorkFile(&file_, nullptr, 0), 0);
  EXPECT_EQ(out_WriteWorkFile(&file_, nullptr, 3), -1);
  char buffer[16] = {};
  // The position stands at 10, which is also the size, so even one byte is too many and the answer
  // is -1, not a short count.
  EXPECT_EQ(out_ReadWorkFile(&file_, buffer, 1), -1) << "nothing beyond the written size";
  ASSERT_EQ(out_SeekWorkFile(&file_, 4), 4);
  // Two bytes at offset 4 replace the digits 4 and 5, which gives 0123ab6789, and the position
  // moves on to 6.
  ASSERT_EQ(out_WriteWorkFile(&file_, "ab", 2), 2);  // inside: the size stays
  EXPECT_EQ(out_GetWorkFileSize(&file_), 10);
  ASSERT_EQ(out_SeekWorkFile(&file_, 0), 0);
  ASSERT_EQ(out_ReadWorkFile(&file_, buffer, 10), 10);
  EXPECT_EQ(std::string(buffer, 10), "0123ab6789");
  EXPECT_EQ(out_ReadWorkFile(&file_, buffer, 1), -1);
  // Offset 10, the size itself, is still a valid place to seek to; 11 is the first one refused.
  EXPECT_EQ(out_SeekWorkFile(&file_, 11), -1);
  EXPECT_EQ(out_SeekWorkFile(&file_, -1), -1);
  EXPECT_EQ(file_.position, 10u) << "a refused seek leaves the position";
  EXPECT_EQ(out_SeekWorkFileEnd(&file_), 10);

  ASSERT_EQ(out_DeleteWorkFile(&file_), 0);
  EXPECT_FALSE(FileExists(name));
  EXPECT_FALSE(KeyExists(name));
  EXPECT_EQ(out_CheckWorkFile(&file_), -1);
  EXPECT_EQ(file_.name[0], u'\0');
}

TEST_F(WorkFileTest, EndIsTheWrittenSizeWhereverTheHandleStands) {
  ASSERT_EQ(out_CreateWorkFile(&file_), 0);
  ASSERT_EQ(out_WriteWorkFile(&file_, "0123456789", 10), 10);
  ASSERT_EQ(out_SeekWorkFile(&file_, 4), 4);
  ASSERT_EQ(out_WriteWorkFile(&file_, "ab", 2), 2);
  // The last write ended at 6, so only a seek to the recorded size of 10 lets XY follow the 9 and
  // not overwrite the 6 and 7.
  ASSERT_EQ(out_SeekWorkFileEnd(&file_), 10);
  ASSERT_EQ(out_WriteWorkFile(&file_, "XY", 2), 2);
  EXPECT_EQ(Contents(), "0123ab6789XY");

  // A handle opened again stands at offset 0 while the record says 12: the end still takes the next write.
  ASSERT_TRUE(CloseHandle(file_.handle));
  file_.handle = CreateFileW(file_.name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file_.handle, INVALID_HANDLE_VALUE);
  ASSERT_EQ(out_SeekWorkFileEnd(&file_), 12);
  ASSERT_EQ(out_WriteWorkFile(&file_, "Z", 1), 1);
  EXPECT_EQ(Contents(), "0123ab6789XYZ");
  EXPECT_EQ(out_GetWorkFileSize(&file_), 13);

  // Offsets are 32-bit: a write that would end beyond them is refused before a byte or a box.
  file_.size = 0xFFFFFFFEu;
  // Size and position are set by hand so that no file of 4 GiB is needed. 4294967294 plus 7 passes
  // the 32-bit maximum of 4294967295; a sum that wrapped round would look like a small, valid end.
  file_.position = 0xFFFFFFFEu;
  EXPECT_EQ(out_WriteWorkFile(&file_, "toolong", 7), -1);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  EXPECT_EQ(file_.position, 0xFFFFFFFEu);
  EXPECT_EQ(out_CheckWorkFile(&file_), 1) << "nothing was tried, so nothing was given up";
  EXPECT_EQ(Contents(), "0123ab6789XYZ");
}

// Covers both ways out of a failed write. OK repeats the write until it succeeds, and Cancel marks
// the work file unusable, after which every later read, write, seek or size query answers -1.
TEST_F(WorkFileTest, RetryBoxOkWritesTheRestAgainAndCancelMakesTheFileUnusable) {
  ASSERT_EQ(out_CreateWorkFile(&file_), 0);
  ASSERT_EQ(out_WriteWorkFile(&file_, "head", 4), 4);

  // OK after the failure is mended: the same bytes land at the same place.
  BreakWrites();
  // The handler is a plain function pointer and cannot capture, so the file and the call counter
  // reach it through the context argument.
  struct Mend {
    WorkFile* file;
    int calls = 0;
  } mend{&file_};
  plat_SetMessageBoxHandler(
      [](void* context, HWND, LPCWSTR, LPCWSTR, UINT) -> int {
        auto* m = static_cast<Mend*>(context);
        ++m->calls;
        CloseHandle(m->file->handle);
        // The new handle stands at offset 0, so the retry has to return to offset 4 by itself. If
        // it wrote where the handle stands, the file would hold "tail" and not "headtail".
        m->file->handle = CreateFileW(m->file->name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        return IDOK;
      },
      &mend);
  ASSERT_EQ(out_WriteWorkFile(&file_, "tail", 4), 4);
  EXPECT_EQ(mend.calls, 1);
  EXPECT_EQ(Contents(), "headtail");
  EXPECT_EQ(out_GetWorkFileSize(&file_), 8);
  // Without this the handler would go on mending the file, and the scripted answers below could
  // not lead to a failure.
  plat_SetMessageBoxHandler(nullptr, nullptr);

  // The box the user saw: built-in texts (no resource module), drive letter of the file.
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  WCHAR caption[64];
  WCHAR text[512];
  UINT style = 0;
  ASSERT_TRUE(plat_GetMessageBox(0, caption, 64, text, 512, &style, nullptr, nullptr));
  EXPECT_EQ(std::u16string(caption), u"警告");
  EXPECT_EQ(std::u16string(text),
            u"印刷作業ファイルに書き込めませんでした。\nCドライブに十分な空きがあるかどうか確認してください。\n\n"
            u"[OK]を押すと再試行します。\n[キャンセル]を押すと印刷を中止します。");
  EXPECT_EQ(style, MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND);

  // OK twice without a mend, then nobody answers: the unattended box cancels and the file is given up.
  BreakWrites();
  const int script[] = {IDOK, IDOK};
  plat_SetMessageBoxScript(script, 2);
  EXPECT_EQ(out_WriteWorkFile(&file_, "more", 4), -1);
  // One box from the mended write, two answered by the script and one left unanswered make four;
  // the last has index 3.
  EXPECT_EQ(plat_GetMessageBoxCount(), 4u);
  int answer = 0;
  ASSERT_TRUE(plat_GetMessageBox(3, nullptr, 0, nullptr, 0, nullptr, nullptr, &answer));
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_EQ(out_CheckWorkFile(&file_), -1);
  char buffer[4];
  EXPECT_EQ(out_SeekWorkFile(&file_, 0), -1);
  EXPECT_EQ(out_ReadWorkFile(&file_, buffer, 1), -1);
  EXPECT_EQ(out_GetWorkFileSize(&file_), -1);
  EXPECT_EQ(out_WriteWorkFile(&file_, "x", 1), -1);
  EXPECT_EQ(plat_GetMessageBoxCount(), 4u) << "an unusable file shows no more boxes";
}

// The resource text contains %s, %d and %% on purpose. They must reach the box unchanged, with
// nothing but the drive letter filled in; used as a format string, the text would fetch arguments
// that nobody passed.
TEST_F(WorkFileTest, RetryBoxTextFromResourcesIsNotUsedAsAFormat) {
  HMODULE module = LoadLibraryExW(Wide(MIREL_RETRY_BOX_XRS).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  struct Case {
    const char16_t* name;
    const char16_t* expected;
  };
  // The drive letter is shown in upper case, so d: becomes D. A share path or an empty name has no
  // drive letter, and a blank takes its place, hence the three spaces in a row.
  const Case cases[] = {
      {u"d:\\jobs\\QVP1.TMP", u"Cannot write %s%d to drive D (100%% full)"},
      {u"C:\\QVP2.TMP", u"Cannot write %s%d to drive C (100%% full)"},
      {u"\\\\server\\share\\x", u"Cannot write %s%d to drive   (100%% full)"},
      {u"", u"Cannot write %s%d to drive   (100%% full)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    plat_ResetMessageBoxes();
    WorkFile box{};
    ASSERT_EQ(out_InitWorkFile(&box, 0, module), 0);
    // The name alone decides the text, so no file is created. No answer is scripted either, which
    // is why each box ends in IDCANCEL.
    lstrcpynW(box.name, c.name, UTIL_TEMP_PATH_CHARS);
    EXPECT_EQ(out_ShowWorkFileRetryBox(&box), IDCANCEL);
    WCHAR caption[64];
    WCHAR text[256];
    ASSERT_TRUE(plat_GetMessageBox(0, caption, 64, text, 256, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::u16string(caption), u"Work file");
    EXPECT_EQ(std::u16string(text), c.expected);
  }
  EXPECT_EQ(out_ShowWorkFileRetryBox(nullptr), IDCANCEL);
  FreeLibrary(module);
}

TEST_F(WorkFileTest, RegistryBaseKeepsTheOldOneForNullOrOverlongTexts) {
  WCHAR base[OUT_REGISTRY_BASE_CHARS];
  ASSERT_EQ(out_SetTempFileRegistryBase(u"Software\\Model\\"), 0);
  EXPECT_EQ(out_SetTempFileRegistryBase(nullptr), -1);
  // 128 characters are refused, while 127 (126 letters and the backslash) are accepted below.
  // After both refusals the base set first is still in force.
  EXPECT_EQ(out_SetTempFileRegistryBase(std::u16string(128, u'x').c_str()), -1);
  ASSERT_EQ(out_GetTempFileRegistryBase(base, OUT_REGISTRY_BASE_CHARS), 0);
  EXPECT_EQ(std::u16string(base), u"Software\\Model\\");
  const std::u16string longest = std::u16string(126, u'y') + u"\\";
  ASSERT_EQ(out_SetTempFileRegistryBase(longest.c_str()), 0);
  ASSERT_EQ(out_GetTempFileRegistryBase(base, OUT_REGISTRY_BASE_CHARS), 0);
  EXPECT_EQ(std::u16string(base), longest);
  // The base of 127 characters does not fit into 10, and the call fails.
  EXPECT_EQ(out_GetTempFileRegistryBase(base, 10), -1);

  // An array and not a pointer to a literal, since the conversion changes the text in place.
  WCHAR path[] = u"C:\\a\\b.tmp";
  out_PathToKeyName(path);
  EXPECT_EQ(std::u16string(path), u"C:/a/b.tmp");
}

// Registers one file of each kind and runs the clean-up once. A file is deleted only if its path
// proves it to be a temporary file of the driver's own; other entries lose their key but keep
// their file, and a file in use keeps both.
TEST_F(WorkFileTest, CleanUpDeletesOnlyOwnLeftoversAndDropsOtherEntries) {
  const std::u16string temp(kTempFolder);
  WCHAR made[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, made), 0u);  // makes the folder
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Windows\\Temp\\sub", nullptr));
  struct Entry {
    const char* name;
    std::u16string path;
    bool fileStays;
    bool keyStays;
  };
  const std::u16string leftover = MakeFile(temp + u"QVP1A2.TMP");
  const std::u16string outside = MakeFile(u"C:\\Data\\QVP1.TMP");
  const std::u16string nested = MakeFile(u"C:\\Windows\\Temp\\sub\\QVP2.TMP");
  const std::u16string foreignName = MakeFile(temp + u"report.doc");
  // As text this path starts with the temporary folder, but the two steps up lead to
  // C:\Data\QVP1.TMP, the same file as outside. A mere prefix comparison would delete it.
  const std::u16string climbing = temp + u"..\\..\\Data\\QVP1.TMP";
  const std::u16string gone = temp + u"QVP99.TMP";
  // A link in the temporary folder that points at a file elsewhere.
  const std::u16string target = MakeFile(u"C:\\Data\\QVP3.TMP");
  // The link is made with the host's file system, so both paths have to be mapped to host paths
  // first.
  char targetHost[1024];
  char linkHost[1024];
  ASSERT_TRUE(plat_MapPath(target.c_str(), targetHost, sizeof targetHost));
  ASSERT_TRUE(plat_MapPath((temp + u"QVP3.TMP").c_str(), linkHost, sizeof linkHost));
  fs::create_symlink(targetHost, linkHost);
  const std::u16string link = temp + u"QVP3.TMP";
  // A work file of a running job: held open without sharing.
  ASSERT_EQ(out_CreateWorkFile(&file_), 0);
  const std::u16string held(file_.name);

  const Entry entries[] = {
      {"own leftover", leftover, false, false},
      {"outside the temporary folders", outside, true, false},
      {"in a sub-folder", nested, true, false},
      {"not a temporary name", foreignName, true, false},
      {"climbing out with ..", climbing, true, false},
      {"already gone", gone, false, false},
      {"a link", link, true, false},
      {"held open", held, true, true},
  };
  for (const Entry& e : entries) {
    // Creating the work file has already registered the held one, so only the others are entered
    // by hand.
    if (e.path != held) {
      ASSERT_EQ(out_RegisterTempFile(e.path.c_str()), 0) << e.name;
    }
  }
  // An entry that has to stay because its file is in use is no failure: the answer is still 0.
  ASSERT_EQ(out_RemoveLeftoverTempFiles(), 0);
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(KeyExists(e.path), e.keyStays);
  }
  EXPECT_FALSE(FileExists(leftover));
  EXPECT_TRUE(FileExists(outside));
  EXPECT_TRUE(FileExists(nested));
  EXPECT_TRUE(FileExists(foreignName));
  // Both ends of the link are checked, since a deletion could hit either the link or the file it
  // points at.
  EXPECT_TRUE(FileExists(target));
  EXPECT_TRUE(fs::is_symlink(linkHost));
  EXPECT_TRUE(FileExists(held));
  EXPECT_EQ(out_CheckWorkFile(&file_), 1);

  // The job ends; a later clean-up finds nothing more to do.
  ASSERT_EQ(out_DeleteWorkFile(&file_), 0);
  EXPECT_FALSE(KeyExists(held));
  EXPECT_EQ(out_RemoveLeftoverTempFiles(), 0);
}

// A job in another process holds its work file open, but the sharing rules do not reach across processes: the
// clean-up of a job starting meanwhile leaves the file of a running writer alone and removes it once that
// writer has ended without cleaning up.
TEST_F(WorkFileTest, CleanUpLeavesTheWorkFilesOfAJobRunningInAnotherProcess) {
  // One pipe carries the file's name to the parent, the other the signal to end. The child waits
  // on the second, so its work file is certain to be open during the parent's first clean-up.
  int toParent[2];
  int toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child must leave through _exit. Returning from the test body would run TearDown in the
  // child as well and remove the root folder the parent is still using.
  if (child == 0) {
    WorkFile own{};
    const bool made = out_InitWorkFile(&own, 0, nullptr) == 0 && out_CreateWorkFile(&own) == 0;
    WCHAR name[UTIL_TEMP_PATH_CHARS] = {};
    // If the file could not be made, the name stays empty but is sent all the same, so the parent
    // fails on the empty name and does not wait in vain.
    if (made) lstrcpynW(name, own.name, UTIL_TEMP_PATH_CHARS);
    char done = 0;
    const bool told = write(toParent[1], name, sizeof name) == static_cast<ssize_t>(sizeof name) &&
                      read(toChild[0], &done, 1) == 1;
    // Ends as a killed job would: the file and its entry stay behind.
    _exit(made && told && out_CheckWorkFile(&own) == 1 ? 0 : 1);
  }
  // The parent has to close its own copy of the write end; otherwise a child that died early would
  // leave the read below waiting for ever, not returning 0.
  close(toParent[1]);
  close(toChild[0]);
  WCHAR name[UTIL_TEMP_PATH_CHARS] = {};
  ASSERT_EQ(read(toParent[0], name, sizeof name), static_cast<ssize_t>(sizeof name));
  const std::u16string held(name);
  ASSERT_FALSE(held.empty());
  ASSERT_TRUE(KeyExists(held));

  EXPECT_EQ(out_RemoveLeftoverTempFiles(), 0);
  EXPECT_TRUE(FileExists(held));
  EXPECT_TRUE(KeyExists(held));

  const char go = 1;
  ASSERT_EQ(write(toChild[1], &go, 1), 1);
  int status = 0;
  // The child must have ended before the second clean-up, as only then is its file a leftover. Its
  // exit code also reports whether its own check of the work file still passed after the first
  // clean-up.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer's file was taken from it";
  close(toParent[0]);
  close(toChild[1]);

  EXPECT_EQ(out_RemoveLeftoverTempFiles(), 0);
  EXPECT_FALSE(FileExists(held));
  EXPECT_FALSE(KeyExists(held));
}

TEST_F(WorkFileTest, TempNamesFallBackToTheWindowsFolderAndAreRecognisedAsOwn) {
  // A file where the temporary folder should be: no name can be made there.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Windows", nullptr));
  // An ordinary file occupies the folder's name, so the name has to be made one level up, in
  // C:\Windows.
  MakeFile(u"C:\\Windows\\Temp");
  WCHAR name[UTIL_TEMP_PATH_CHARS];
  ASSERT_EQ(util_MakeTempFileName(name), 1);
  EXPECT_EQ(std::u16string(name).rfind(u"C:\\Windows\\QVP", 0), 0u) << std::string(name, name + lstrlenW(name));
  EXPECT_EQ(util_IsOwnTempFileName(name), 1);
  EXPECT_EQ(util_MakeTempFileNameEx(nullptr, nullptr), 0);

  struct Case {
    const char16_t* path;
    int own;
  };
  // An own name is QVP, a few hexadecimal digits and .TMP, directly inside an accepted folder. So
  // qvp1f.tmp passes, while no digits, the letter G or a further extension do not. System32 is
  // accepted but its sub-folder is not, nor is a bare name without a folder.
  const Case cases[] = {
      {u"C:\\Windows\\qvp1f.tmp", 1},          // names compare without case
      {u"C:\\Windows\\QVP12345.TMP", 0},       // more digits than a temporary number has
      {u"C:\\Windows\\QVP.TMP", 0},
      {u"C:\\Windows\\QVPG1.TMP", 0},
      {u"C:\\Windows\\QVP1.TMP.lnk", 0},
      {u"C:\\Windows\\\\QVP1.TMP", 0},        // not in its plain form
      {u"C:\\Windows\\System32\\QVP1.TMP", 1},
      {u"C:\\Windows\\System32\\drivers\\QVP1.TMP", 0},
      {u"QVP1.TMP", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    EXPECT_EQ(util_IsOwnTempFileName(c.path), c.own);
  }
}

TEST_F(WorkFileTest, CleanUpWithoutAnyRegistrationFails) {
  EXPECT_EQ(out_RemoveLeftoverTempFiles(), -1);  // no list key yet
  ASSERT_EQ(out_InitWorkFile(&file_, 1, nullptr), 0) << "a job starts even so";
}

// ---- Record chain ------------------------------------------------------------------------------------------

struct ReadItem {
  std::string raw;        // raw bytes before the record
  WORD kind;
  std::string payload;
};

// Reads a whole chain: raw span, record, raw span, record ... up to the end.
std::vector<ReadItem> ReadChain(WorkFile* file, const RecordRange& range, std::string& tail) {
  RecordCursor cursor;
  out_CursorInit(&cursor);
  EXPECT_EQ(out_CursorBeginRead(&cursor, &range), 0);
  std::vector<ReadItem> items;
  std::string raw;
  while (true) {
    // Smaller than most spans in these tests, so that one span takes several calls: "between"
    // arrives as 3, 3 and 1 bytes.
    char buffer[3];
    int n;
    while ((n = out_CursorReadBytes(&cursor, file, sizeof buffer, buffer)) > 0) raw.append(buffer, n);
    // Zero marks the end of the span; a negative answer also ends the loop above and is caught
    // here.
    EXPECT_EQ(n, 0);
    ChainRecordHeader header;
    const int next = out_CursorNextRecord(&cursor, file, &header);
    if (next == OUT_CHAIN_END) break;
    EXPECT_EQ(next, 0);
    // EXPECT_EQ does not leave the function, so without this a damaged chain could keep the loop
    // running on an invalid header.
    if (next != 0) break;
    std::string payload(header.length, '\0');
    EXPECT_EQ(out_CursorReadData(&cursor, file, header.length, payload.data()), 0);
    items.push_back({raw, header.kind, payload});
    raw.clear();
  }
  tail = raw;
  EXPECT_EQ(out_CursorEndRead(&cursor), 0);
  return items;
}

TEST_F(WorkFileTest, RecordChainRoundTripsWithRawBytesBetweenRecords) {
  ASSERT_EQ(out_CreateWorkFile(&file_), 0);
  ASSERT_EQ(out_WriteWorkFile(&file_, "pre", 3), 3);  // before the chain's span
  RecordCursor cursor;
  out_CursorInit(&cursor);
  ASSERT_EQ(out_CursorBeginWrite(&cursor, &file_), 0);
  // Three bytes precede the chain, so start is 3. With the 4 raw bytes of "lead" the first record
  // lies at 7.
  const DWORD start = file_.size;
  EXPECT_EQ(out_CursorBeginWrite(&cursor, &file_), -1) << "only from idle";
  ASSERT_EQ(out_WriteWorkFile(&file_, "lead", 4), 4);
  ASSERT_EQ(out_CursorAppend(&cursor, &file_, 1, 5, "first"), 0);
  ASSERT_EQ(out_WriteWorkFile(&file_, "between", 7), 7);
  // A record without payload is valid and may pass a null pointer; the call with length 2 and a
  // null pointer further down is refused and adds nothing to the chain.
  ASSERT_EQ(out_CursorAppend(&cursor, &file_, 2, 0, nullptr), 0);
  ASSERT_EQ(out_CursorAppend(&cursor, &file_, 3, 2, "zz"), 0);
  ASSERT_EQ(out_WriteWorkFile(&file_, "end", 3), 3);
  EXPECT_EQ(out_CursorAppend(&cursor, &file_, 4, 2, nullptr), -1);
  const LONGLONG first = out_CursorEndWrite(&cursor, &file_);
  ASSERT_EQ(first, start + 4);
  EXPECT_EQ(out_CursorAppend(&cursor, &file_, 4, 0, nullptr), -1) << "only while writing";

  // The first record's link spans its own 13 bytes and the 7 raw bytes after it.
  ASSERT_EQ(out_SeekWorkFile(&file_, first), first);
  ChainRecordHeader header;
  ASSERT_EQ(out_ReadWorkFile(&file_, &header, sizeof header), 8);
  EXPECT_EQ(header.kind, 1);
  EXPECT_EQ(header.length, 5);
  // A link counts from the start of its own record, so 20 leads from offset 7 to the second record
  // at 27.
  EXPECT_EQ(header.link, 8 + 5 + 7);

  std::string tail;
  // The span runs from 3 to the file's end at 48, and the first record is named separately because
  // raw bytes come before it.
  const RecordRange range{start, file_.size, static_cast<DWORD>(first)};
  const std::vector<ReadItem> items = ReadChain(&file_, range, tail);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].raw, "lead");
  EXPECT_EQ(items[0].kind, 1);
  EXPECT_EQ(items[0].payload, "first");
  EXPECT_EQ(items[1].raw, "between");
  EXPECT_EQ(items[1].kind, 2);
  EXPECT_EQ(items[1].payload, "");
  EXPECT_EQ(items[2].raw, "");
  EXPECT_EQ(items[2].payload, "zz");
  EXPECT_EQ(tail, "end");
}

TEST_F(WorkFileTest, ChainWithoutRecordsIsOneRawSpan) {
  ASSERT_EQ(out_CreateWorkFile(&file_), 0);
  RecordCursor cursor;
  out_CursorInit(&cursor);
  ASSERT_EQ(out_CursorBeginWrite(&cursor, &file_), 0);
  ASSERT_EQ(out_WriteWorkFile(&file_, "only raw", 8), 8);
  // No record was appended, so there is no first offset to return. The reader is told the same
  // through OUT_NO_RECORD.
  EXPECT_EQ(out_CursorEndWrite(&cursor, &file_), -1);
  std::string tail;
  const RecordRange range{0, file_.size, OUT_NO_RECORD};
  EXPECT_TRUE(ReadChain(&file_, range, tail).empty());
  EXPECT_EQ(tail, "only raw");
  EXPECT_EQ(out_CursorEndRead(&cursor), -1) << "not reading";
}

TEST_F(WorkFileTest, DamagedLinksAndLengthsAreRefused) {
  ASSERT_EQ(out_CreateWorkFile(&file_), 0);
  struct Case {
    const char* name;
    ChainRecordHeader header;
    DWORD end;
  };
  // Each header gives kind, length and link. The record lies at 0 and the file is 64 bytes long: a
  // payload of 60 after the 8-byte header would end at 68, and a link of 4 points before the
  // payload's end at 16. The last case shortens the range, not the file, so the range is the limit
  // that counts.
  const Case cases[] = {
      {"link backwards", {1, 0, -8}, 64},
      {"link into its own payload", {1, 8, 4}, 64},
      {"link past the end", {1, 0, 100}, 64},
      {"payload past the end", {1, 60, 0}, 64},
      {"header cut by the end", {1, 0, 0}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(out_SeekWorkFile(&file_, 0), 0);
    ASSERT_EQ(out_WriteWorkFile(&file_, &c.header, sizeof c.header), 8);
    const std::vector<BYTE> fill(56, 0);
    ASSERT_EQ(out_WriteWorkFile(&file_, fill.data(), 56), 56);
    RecordCursor cursor;
    out_CursorInit(&cursor);
    const RecordRange range{0, c.end, 0};
    ASSERT_EQ(out_CursorBeginRead(&cursor, &range), 0);
    ChainRecordHeader header;
    EXPECT_EQ(out_CursorNextRecord(&cursor, &file_, &header), -1);
    // A refused record must not move the cursor.
    EXPECT_EQ(cursor.readPosition, 0u);
  }
}

// ---- Growable array ----------------------------------------------------------------------------------------

TEST(GrowArray, GrowsBySteps_KeepsContents_AndChecksIndexes) {
  GrowArray array;
  out_InitArray(&array);
  EXPECT_EQ(out_ArrayCapacity(&array), 0u);
  EXPECT_EQ(out_CreateArray(&array, 0, 4), -1);
  EXPECT_EQ(out_CreateArray(&array, 12, 0), -1);
  // The product is exactly 2 to the power of 32, which a 32-bit size would wrap to 0.
  EXPECT_EQ(out_CreateArray(&array, 0x10000, 0x10000), -1) << "4 GiB does not fit";
  // The last argument is both the first capacity and the step: 2 elements now, then 4 and 6 after
  // the two calls to grow. Index 2 is therefore refused until the array has grown.
  ASSERT_EQ(out_CreateArray(&array, 12, 2), 0);
  const BYTE a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_EQ(out_PutArrayElement(&array, 1, a), 0);
  EXPECT_EQ(out_PutArrayElement(&array, 2, a), -1);
  ASSERT_EQ(out_GrowArray(&array), 0);
  ASSERT_EQ(out_GrowArray(&array), 0);
  EXPECT_EQ(out_ArrayCapacity(&array), 6u);
  EXPECT_EQ(out_ArrayElementSize(&array), 12u);
  BYTE b[12];
  ASSERT_EQ(out_GetArrayElement(&array, 1, b), 0);
  EXPECT_EQ(std::memcmp(a, b, 12), 0);
  ASSERT_EQ(out_GetArrayElement(&array, 5, b), 0);
  EXPECT_EQ(b[0] | b[11], 0) << "new elements are zero";
  ASSERT_EQ(out_ClearArrayElement(&array, 1), 0);
  ASSERT_EQ(out_GetArrayElement(&array, 1, b), 0);
  EXPECT_EQ(b[0], 0);
  // Valid indexes are 0 to 5, so the capacity itself is the first one refused.
  EXPECT_EQ(out_GetArrayElement(&array, 6, b), -1);
  EXPECT_EQ(out_ClearArrayElement(&array, 6), -1);
  out_FreeArray(&array);
  EXPECT_EQ(out_ArrayCapacity(&array), 0u);
  // A freed array has no element size or step left to grow by; it has to be created again, as is
  // done below with the same record.
  EXPECT_EQ(out_GrowArray(&array), -1);
  EXPECT_EQ(out_ArrayElementSize(nullptr), 0u);

  // Capacities beyond 16 bits: a page store of many groups.
  ASSERT_EQ(out_CreateArray(&array, 1, 40000), 0);
  ASSERT_EQ(out_GrowArray(&array), 0);
  EXPECT_EQ(out_ArrayCapacity(&array), 80000u);
  // Elements are one byte here, so only the first byte of a is stored. Index 79999 is far above
  // 65535 and would land elsewhere if it were cut to 16 bits.
  ASSERT_EQ(out_PutArrayElement(&array, 79999, a), 0);
  out_FreeArray(&array);

  ASSERT_EQ(out_CreateArray(&array, 8, 4), 0);
  // Makes the allocation for the growth fail. The array keeps its 4 elements and still has to be
  // freed.
  plat_FailAllocations(1);
  EXPECT_EQ(out_GrowArray(&array), -1);
  EXPECT_EQ(out_ArrayCapacity(&array), 4u) << "unchanged when memory runs out";
  out_FreeArray(&array);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
