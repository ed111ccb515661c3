// The renderer's own common members: the printer channel, spooler forms, temporary names, the booklet line,
// the job owner, the bounded copies, and the renderer module itself loading by name.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/pipeline/common_members.h"
#include "settings/services_fixture.h"
#include "tests/render/sample_printer_record.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using svc_test::TempRoot;

// Runs the shared renderer helpers against the platform layer's spooler, file system and user
// name, with no page being rendered. The SpoolTest cases work through a sample printer that is
// installed and opened before each of them, and read the outcome from a spool file, a forms list
// or a returned block. The TempNameTest cases turn mounted folders into plain files to force each
// fallback. Several of the remaining cases fill a local buffer with a marker character first, so
// that a write outside the permitted range shows up. An injected write fault outlasts the call it
// was meant for, so it has to be cleared before the next step.
constexpr WCHAR kPrinter[] = u"Render Test Printer";

// A machine of its own with one installed printer, opened for use.
class SpoolTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // The handle opened below asks for PRINTER_ALL_ACCESS, which on Windows includes administering
    // the printer, and one test adds a form through it.
    plat_SetAdministrator(TRUE);
    // A test that stops at a failed ASSERT never reaches its own reset, so the fault is cleared
    // here and again in TearDown.
    plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    ASSERT_TRUE(rendertest::AddSamplePrinter(kPrinter));
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(kPrinter, &printer_, &all));
  }
  void TearDown() override
  {
    plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    // TearDown runs even when SetUp stopped at a failed ASSERT; the handle is still null if that
    // happened before the printer was opened.
    if (printer_ != nullptr) ClosePrinter(printer_);
  }
  // The bytes of the newest job's spool file.
  std::vector<char> LastJobBytes()
  {
    std::string path;
    // Later hits overwrite path, so the highest id below 64 that has a file wins. With no hit path
    // stays empty, the stream does not open and the result is an empty vector.
    for (DWORD id = 1; id < 64; ++id) {
      char host[4096] = {};
      if (plat_GetJobFilePath(id, host, sizeof host)) path = host;
    }
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Constructed before SetUp and destroyed after TearDown, so the printer is added, used and
  // closed within its lifetime.
  TempRoot root_;
  HANDLE printer_ = nullptr;
};

TEST_F(SpoolTest, ChannelTakesTheJobInPiecesOfAMillionBytes)
{
  // A short write of n bytes fails exactly the pieces longer than n, so the fault placed on the k-th call
  // pins that piece's size: 1,000,000, 1,000,000, then 500,000 for 2,500,000 bytes.
  struct Case {
    const char* name;
    DWORD fault;
    // The number of write calls let through before the fault acts: 0 hits the first piece, 2 the
    // third.
    DWORD skip;
    // A byte limit for a SHORT fault, an error code for a FAIL fault.
    DWORD value;
    BOOL ok;
  };
  // Two rows with neighbouring limits bracket one size: 1,000,000 passes and 999,999 fails, so the
  // first piece is exactly 1,000,000. The second has no such pair; with three pieces its size
  // follows as 2,500,000 - 1,000,000 - 500,000.
  const Case cases[] = {
      {"all pieces accepted", PLAT_WRITE_FAULT_NONE, 0, 0, 1},
      {"first piece is at most 1,000,000", PLAT_WRITE_FAULT_SHORT, 0, 1000000, 1},
      {"first piece is not below 1,000,000", PLAT_WRITE_FAULT_SHORT, 0, 999999, 0},
      {"third piece is at most 500,000", PLAT_WRITE_FAULT_SHORT, 2, 500000, 1},
      {"third piece is not below 500,000", PLAT_WRITE_FAULT_SHORT, 2, 499999, 0},
      {"second piece refused", PLAT_WRITE_FAULT_FAIL, 1, ERROR_DISK_FULL, 0},
  };
  std::vector<BYTE> job(2500000);
  // The pattern repeats every 256 bytes, and 1,000,000 leaves 64 modulo 256, so two pieces written
  // in the wrong order, or one written twice, would not compare equal.
  for (size_t i = 0; i < job.size(); ++i) job[i] = static_cast<BYTE>(i * 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE channel = util_OpenRawChannel(printer_, nullptr, u"doc");
    ASSERT_NE(channel, nullptr);
    // Set after the channel is open, so that skip counts from the first piece of this write.
    plat_SpoolerInjectWriteFault(c.fault, c.skip, c.value);
    // A value no piece can report, so the check below also proves that a failed write sets the
    // count to 0.
    DWORD written = 12345;
    EXPECT_EQ(util_WriteChannel(channel, job.data(), static_cast<DWORD>(job.size()), &written), c.ok);
    EXPECT_EQ(written, c.ok ? 500000u : 0u) << "the last piece reports what it wrote; a failure reports 0";
    // Cleared before the close, so that the close answers for what happened during the write and
    // not for a fault of its own.
    plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    // A piece the spooler refused fails its job: the close then reports it, and the job is dropped.
    EXPECT_EQ(util_CloseRawChannel(channel) != 0, c.fault != PLAT_WRITE_FAULT_FAIL);
    if (c.ok && c.fault == PLAT_WRITE_FAULT_NONE) {
      const std::vector<char> spooled = LastJobBytes();
      // Has to stop the test on a mismatch, because the memcmp below reads job.size() bytes from
      // both buffers.
      ASSERT_EQ(spooled.size(), job.size());
      EXPECT_EQ(std::memcmp(spooled.data(), job.data(), job.size()), 0);
    }
  }
}

TEST_F(SpoolTest, EngineChannelIsThePdevPrinterAndClosesNothing)
{
  // The channel is the very handle passed in, so its release leaves the closing to the owner; here
  // TearDown closes it.
  EXPECT_EQ(util_UseEngineChannel(printer_), printer_);
  EXPECT_NE(util_ReleaseEngineChannel(printer_), 0);
  EXPECT_EQ(util_ReleaseEngineChannel(nullptr), 0);
  EXPECT_EQ(util_OpenRawChannel(nullptr, nullptr, u"doc"), nullptr);
}

TEST_F(SpoolTest, DriverDirectoryEndsBeforeTheDriverFileName)
{
  WCHAR* directory = sys_GetDriverDirectory(printer_);
  ASSERT_NE(directory, nullptr);
  // The trailing backslash stays, so a caller can append a file name directly.
  EXPECT_EQ(std::u16string(directory), std::u16string(PLAT_SPOOL_DRIVER_FOLDER) + u"\\");
  // The returned block belongs to the caller, who frees it with GlobalFree.
  GlobalFree(directory);
  EXPECT_EQ(sys_GetDriverDirectory(nullptr), nullptr);
}

TEST_F(SpoolTest, FormsByNumberNameAndSize)
{
  DWORD needed = 0, count = 0;
  // The first call has no buffer and just reports the bytes needed; the second fills a buffer of
  // that size.
  EnumFormsW(printer_, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> all(needed);
  ASSERT_TRUE(EnumFormsW(printer_, 1, all.data(), needed, &needed, &count));
  // The row "last" uses count as its form number; with no forms it would become number 0, which is
  // a bad argument.
  ASSERT_GT(count, 0u);

  struct Case {
    const char* name;
    DWORD number;
    int result;
  };
  // Form numbers start at 1, so number n is entry n - 1 of the enumeration and count is the last
  // valid one.
  const Case cases[] = {{"number 0", 0, CFG_FORM_BAD_ARGUMENT}, {"first", 1, CFG_FORM_FOUND},
                        {"last", count, CFG_FORM_FOUND}, {"count + 1", count + 1, CFG_FORM_NOT_FOUND}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A pointer that is neither null nor usable, so the null check below proves that a failed
    // lookup overwrites it.
    FORM_INFO_1W* form = reinterpret_cast<FORM_INFO_1W*>(1);
    EXPECT_EQ(cfg_GetSpoolerFormByNumber(printer_, c.number, &form), c.result);
    if (c.result != CFG_FORM_FOUND) {
      EXPECT_EQ(form, nullptr);
      continue;
    }
    FORM_INFO_1W entry;
    // Copied out because the byte buffer promises no alignment for the structure. The copied pName
    // still points into all, which must therefore outlive entry.
    std::memcpy(&entry, all.data() + (c.number - 1) * sizeof entry, sizeof entry);
    // The name lies directly behind the structure in the same block, so one GlobalFree releases
    // both.
    EXPECT_EQ(reinterpret_cast<BYTE*>(form->pName), reinterpret_cast<BYTE*>(form) + sizeof(FORM_INFO_1W));
    EXPECT_EQ(std::u16string(form->pName), std::u16string(entry.pName));
    // The block has a fixed size whatever the length of the name, which is why a long name has to
    // be cut.
    EXPECT_EQ(GlobalSize(form), CFG_FORM_BLOCK_BYTES);
    GlobalFree(form);
  }

  FORM_INFO_1W* form = nullptr;
  EXPECT_EQ(cfg_GetSpoolerFormByName(printer_, u"no such form", &form), CFG_FORM_NOT_FOUND);
  SHORT size[6] = {};
  // With neither a name nor a number there is nothing to look up, which is a bad argument and not
  // a missing form.
  EXPECT_EQ(cfg_GetSpoolerFormSize(printer_, nullptr, 0, size), CFG_FORM_BAD_ARGUMENT);
  ASSERT_EQ(cfg_GetSpoolerFormSize(printer_, u"A4", 0, size), CFG_FORM_FOUND);
  // The spooler keeps form sizes in thousandths of a millimetre and the result is in tenths: A4 is
  // 210000 wide, and 210000 / 100 = 2100.
  EXPECT_EQ(size[0], 2100);
  EXPECT_EQ(size[1], 2970);
}

TEST_F(SpoolTest, LongFormNameIsCutInsideItsBlock)
{
  const std::u16string longName = u"A form name of forty characters, exactly";
  ASSERT_EQ(longName.size(), 40u);
  FORM_INFO_1W added{};
  added.pName = const_cast<LPWSTR>(longName.c_str());
  added.Size = {100000, 200000};
  added.ImageableArea = {0, 0, 100000, 200000};
  ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&added)));
  DWORD needed = 0, count = 0;
  EnumFormsW(printer_, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> all(needed);
  ASSERT_TRUE(EnumFormsW(printer_, 1, all.data(), needed, &needed, &count));
  FORM_INFO_1W* form = nullptr;
  // The added form is expected at the end of the enumeration, so its number equals the count taken
  // after adding it.
  ASSERT_EQ(cfg_GetSpoolerFormByNumber(printer_, count, &form), CFG_FORM_FOUND);
  // 31 characters and the terminating zero make 32, so 9 of the 40 characters are dropped.
  EXPECT_EQ(std::u16string(form->pName), longName.substr(0, 31));
  GlobalFree(form);
  SHORT size[6] = {};
  // A null name selects the form by its number.
  ASSERT_EQ(cfg_GetSpoolerFormSize(printer_, nullptr, count, size), CFG_FORM_FOUND);
  // 100000 thousandths of a millimetre / 100 = 1000 tenths.
  EXPECT_EQ(size[0], 1000);
  EXPECT_EQ(size[5], 2000);
}

// Temporary names: each folder in turn is mounted on a plain file, so that it cannot take a file.
class TempNameTest : public ::testing::Test {
 protected:
  // Mounts the folder on a host folder that then turns into a plain file.
  void Refuse(const char16_t* folder)
  {
    // The counter gives each refused folder a host path of its own within one test.
    const std::string blocker = root_.Path() + "/blocker" + std::to_string(++blockers_);
    std::filesystem::create_directories(blocker);
    ASSERT_TRUE(plat_Mount(folder, blocker.c_str()));
    // Removing works because the folder is still empty, and it frees the name for the plain file
    // written next.
    std::filesystem::remove(blocker);
    std::ofstream(blocker) << "not a folder";
  }
  int blockers_ = 0;
  TempRoot root_;
};

TEST_F(TempNameTest, FallsBackThroughTheFoldersAndFailsWhenNoneTakesAFile)
{
  WCHAR path[UTIL_TEMP_PATH_CHARS] = {};
  ASSERT_EQ(util_MakeTempFileName(path), 1);
  // Searching from position 0 and expecting 0 is a test for the prefix; what follows it is left
  // open.
  EXPECT_EQ(std::u16string(path).rfind(u"C:\\Windows\\Temp\\QVP", 0), 0u) << std::string(path, path + lstrlenW(path));

  Refuse(u"C:\\Windows\\Temp");
  ASSERT_EQ(util_MakeTempFileNameEx(path, u"RP"), 1);
  EXPECT_EQ(std::u16string(path).rfind(u"C:\\Windows\\RP", 0), 0u);

  Refuse(u"C:\\Windows");
  Refuse(u"C:\\Windows\\System32");
  // Makes sure the path is not empty beforehand, so the check below shows that a failure empties
  // it.
  path[0] = u'x';
  EXPECT_EQ(util_MakeTempFileName(path), 0) << "no fixed fallback name";
  EXPECT_EQ(path[0], 0);
  EXPECT_EQ(util_MakeTempFileName(nullptr), 0);
}

TEST_F(TempNameTest, OpenForCreateAndReadOnlyTruncatesAndRefusesWrites)
{
  WCHAR path[UTIL_TEMP_PATH_CHARS] = {};
  ASSERT_EQ(util_MakeTempFileName(path), 1);
  HANDLE f = util_OpenFile(path, 0);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_EQ(util_WriteFile(f, "hello", 5, &n), 1);
  EXPECT_EQ(util_SeekFileEnd(f), 5);
  // From offset 1 the four bytes read next are "ello", the last of the five written.
  EXPECT_EQ(util_SeekFile(f, 1), 1);
  char buffer[8] = {};
  ASSERT_EQ(util_ReadFile(f, buffer, 4, &n), 1);
  // Built from n, since the read puts no terminating zero behind the data.
  EXPECT_EQ(std::string(buffer, n), "ello");
  EXPECT_EQ(util_CloseFile(f), 1);

  f = util_OpenFile(path, UTIL_FILE_CREATE_ALWAYS | UTIL_FILE_READ_ONLY);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_EQ(util_SeekFileEnd(f), 0) << "created anew";
  EXPECT_EQ(util_WriteFile(f, "x", 1, &n), 0);
  // n still held 4 from the read above, so this shows that the refused write resets it.
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(util_CloseFile(f), 1);
  EXPECT_EQ(util_CloseFile(INVALID_HANDLE_VALUE), 0);
  EXPECT_EQ(util_OpenFile(nullptr, 0), INVALID_HANDLE_VALUE);
}

TEST(BookletLine, FillsItsSlotOnlyWhenTheLineFits)
{
  struct Case {
    const char* name;
    DWORD offset;
    DWORD room;
    int result;
    const char* expected;
  };
  // Without JOBATTR mode the line is "@BKTP=" and the count: 8 bytes for 12.
  const Case cases[] = {
      {"offset 0 writes nothing", 0, 20, 1, "....................."},
      {"room for the line", 3, 8, 1, "...@BKTP=12.........."},
      {"one byte too small", 3, 7, 0, "....................."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[22];
    std::memset(buffer, '.', 21);
    buffer[21] = 0;
    // At offset 3 the eight bytes fill positions 3 to 10 and the dot at 11 survives: no
    // terminating zero is written, and room does not count one. With 7 bytes of room nothing is
    // written, not even a part of the line.
    EXPECT_EQ(pjl_WriteBookletLine(nullptr, nullptr, 12, c.offset, buffer, c.room), c.result);
    EXPECT_STREQ(buffer, c.expected);
  }
}

TEST(JobOwner, KeepsTheFirst64CharactersOfTheUserName)
{
  struct Case {
    size_t length;
    size_t kept;
  };
  for (const Case& c : {Case{5, 5}, Case{64, 64}, Case{70, 64}}) {
    SCOPED_TRACE(c.length);
    std::u16string name;
    for (size_t i = 0; i < c.length; ++i) name += static_cast<char16_t>(u'a' + i % 26);
    plat_SetUserName(name.c_str());
    // Four characters more than the helper may use; the marker in them reveals a write past the
    // end.
    WCHAR owner[RJOB_OWNER_CHARS + 4];
    std::fill(std::begin(owner), std::end(owner), u'#');
    EXPECT_EQ(rjob_GetJobOwner(nullptr, 0, owner), 0);
    EXPECT_EQ(std::u16string(owner), name.substr(0, c.kept));
    EXPECT_EQ(owner[RJOB_OWNER_CHARS], u'#') << "nothing beyond the 65 characters";
  }
  plat_SetUserName(nullptr);
}

// The renderer runs under the system account in the spooler: the job's owner is the user the spooler recorded
// when the application started the job, not the account the renderer runs as.
TEST_F(SpoolTest, JobOwnerIsTheUserWhoSentTheJob)
{
  plat_SetUserName(u"alice");
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"owned"), nullptr, nullptr};
  const DWORD job = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(job, 0u);
  // From here the current account differs from the one that started the job, so "alice" can come
  // only from the job's record.
  plat_SetUserName(u"SYSTEM");
  WCHAR owner[RJOB_OWNER_CHARS] = {};
  EXPECT_EQ(rjob_GetJobOwner(printer_, job, owner), 0);
  EXPECT_EQ(std::u16string(owner), u"alice");
  // No job to ask: the account itself, and the system account names nobody.
  EXPECT_EQ(rjob_GetJobOwner(printer_, 0, owner), 0);
  EXPECT_EQ(std::u16string(owner), u"UnknownUser");
  plat_SetUserName(nullptr);
  (void)EndDocPrinter(printer_);
}

TEST(BoundedCopies, CopyZeroFillsTheRestAndStopsBeforeTheLastCharacter)
{
  struct Case {
    const char16_t* source;
    size_t capacity;
    std::u16string expected;  // the whole destination of 6 characters
  };
  // The explicit length of 6 keeps the embedded zeros in the expected strings. A capacity of 0
  // writes nothing, and a null source counts as empty: with capacity 3 it gives three zeros and
  // leaves three markers.
  const Case cases[] = {
      {u"abc", 6, std::u16string(u"abc\0\0\0", 6)},
      {u"abcdefgh", 6, std::u16string(u"abcde\0", 6)},
      {u"abc", 0, std::u16string(u"######", 6)},
      {nullptr, 3, std::u16string(u"\0\0\0###", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    WCHAR out[6];
    std::fill(std::begin(out), std::end(out), u'#');
    util_CopyWideBounded(out, c.source, c.capacity);
    EXPECT_EQ(std::u16string(out, 6), c.expected);
  }
  WCHAR wide[4];
  // The capacity of 4 includes the terminating zero, the returned 3 does not.
  EXPECT_EQ(util_AnsiToWideBuf(wide, "abcdef", 4), 3);
  EXPECT_EQ(std::u16string(wide), u"abc");
}

TEST(PixelConversions, OnlyPureWhiteStaysWhite)
{
  const BYTE source[] = {255, 255, 255, 255, 255, 254, 0, 0, 0, 10, 200, 30};
  BYTE out[sizeof source];
  // Two rows of two 3-byte pixels lie back to back without row padding, 12 bytes in all. The
  // second pixel, 255 255 254, misses white by one and turns black.
  util_ForceNonWhiteToBlack(source, out, 2, 2);
  const BYTE expected[] = {255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
}

TEST(RendererModule, LoadsByNameFromItsDriverFolder)
{
  for (const char16_t* name : {u"mirelrd.dll", u"mireldm.dll"}) {
    SCOPED_TRACE(std::string(name, name + lstrlenW(name)));
    // The name carries no folder, so the module search itself has to find the driver folder.
    HMODULE module = LoadLibraryW(name);
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_TRUE(FreeLibrary(module));
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
