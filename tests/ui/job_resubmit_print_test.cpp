// A stored job file printed again through the spooler on the sample printer: a fresh header, the payload copied
// in reads of 512 bytes, the tail of the model's framing, the job registered with the document monitor when
// asked, and an aborted job on every failure.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "joboutput/monitor_binding.h"
#include "joboutput/pjl_trailer.h"
#include "settings/driver_context.h"
#include "settings/setting_dictionary.h"
#include "tests/joboutput/monitor_standins/standin_fixture.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/job_resubmit.h"
#include "ui/core/setting_io.h"
#include "win/spooler.h"

namespace { namespace MIREL_UNITY_ID {

// Runs doc_ResubmitJobFile on job files written by the tests and checks the return code and the
// bytes left in the spool. Each test calls Store to write a file, NextJobId to predict the coming
// job's id, Resubmit to print, and Spooled to read the result back by that id. The prediction
// holds only while no other job starts in between. Settings and printer data come from one
// snapshot, which the monitor test changes before it prints.
const std::string kUel = "\x1b%-12345X";
const std::string kSwitch = kUel + "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\r\n";
const std::string kFileTrailer = kUel + "@PJL EOJ\r\n" + kUel;

class StoredJobPrint : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    uitest::SheetOnSample::SetUp();
    // The snapshot is taken from the driver that the base SetUp puts in state_, so the base has to
    // run first.
    source_ = std::make_unique<uitest::SourceSnapshot>(state_->driver);
    ASSERT_TRUE(source_->Ok());
    WCHAR temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    folder_ = temp;
    // GetTempPathW returns a path ending in a backslash, so the file name is appended directly.
    path_ = folder_ + u"stored.prn";
  }
  void TearDown() override
  {
    // A test that stops at an ASSERT skips its remaining lines, so an armed write fault is cleared
    // here before it can reach the next test.
    plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    (void)DeleteFileW(path_.c_str());
    // Released while the driver it was taken from is still there, before the base class tears
    // down.
    source_.reset();
    uitest::SheetOnSample::TearDown();
  }
  void Store(const std::string& bytes)
  {
    // CREATE_ALWAYS cuts an existing file to nothing, so a shorter file keeps no bytes of a longer
    // one. Share mode 0 means the handle must be closed before the file is opened for printing.
    HANDLE out = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(out);
  }
  // The id the next job of the printer gets.
  DWORD NextJobId()
  {
    DOC_INFO_1W info{const_cast<LPWSTR>(u"probe"), nullptr, nullptr};
    // Starts a probe job and aborts it at once. Ids are taken to be consecutive: a probe with id 7
    // makes the function return 8.
    const DWORD id = StartDocPrinterW(driver_.Printer(), 1, reinterpret_cast<LPBYTE>(&info));
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(AbortPrinter(driver_.Printer()));
    return id + 1;
  }
  // The spool bytes of a job; "<none>" when the job is gone.
  std::string Spooled(DWORD job)
  {
    char path[1024] = {};
    // Both a job without a path and a file that does not open give the marker, so an empty spool
    // file, read as "", stays distinct from a missing job.
    if (!plat_GetJobFilePath(job, path, sizeof path)) return "<none>";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<none>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int Resubmit(LPCWSTR path, DriverContext* driver = nullptr)
  {
    // A driver passed in replaces only the context; settings and printer data still come from the
    // fixture's snapshot.
    return doc_ResubmitJobFile(driver != nullptr ? driver : state_->driver,
                               static_cast<SettingsRecord*>(source_->Get()->settings), source_->Get()->printerData,
                               path, uitest::kPrinter, u"FILE:", 0);
  }
  std::string Trailer()
  {
    char out[64] = {};
    // The expected trailer is built from the fixture's own model, not spelled out. A count of zero
    // or less fails the check and yields an empty string instead of a huge length.
    const LONG bytes = pjl_WriteTrailer(state_->driver->model, state_->driver->linked, out, sizeof out);
    EXPECT_GT(bytes, 0);
    return std::string(out, static_cast<size_t>(bytes > 0 ? bytes : 0));
  }

  std::unique_ptr<uitest::SourceSnapshot> source_;
  std::u16string folder_;
  std::u16string path_;
};

TEST_F(StoredJobPrint, PayloadGoesOutBetweenAFreshHeaderAndTheStandardTrailer)
{
  ASSERT_EQ(doc_GetFramingKind(state_->driver), JOBFILE_KIND_PL);  // the sample model ends jobs plainly
  // Counted from the payload's start, 512 bytes end exactly on a read boundary and 513 put one
  // byte into the next read.
  for (const size_t payloadBytes : {512u, 513u}) {
    SCOPED_TRACE(payloadBytes);
    std::string payload(payloadBytes, 'p');
    // With identical bytes throughout, an extra p in the output would still match the tail. The
    // distinct first byte makes such a shift visible.
    payload.front() = ')';
    Store(kSwitch + payload + kFileTrailer);
    const DWORD job = NextJobId();
    ASSERT_EQ(Resubmit(path_.c_str()), 0);
    const std::string spooled = Spooled(job);
    ASSERT_TRUE(spooled.starts_with(kUel)) << spooled.substr(0, 40);
    // The stored file's bytes go out up to its final UEL, including its own EOJ line; that last
    // UEL is replaced by the model's trailer.
    const std::string tail = payload + kUel + "@PJL EOJ\r\n" + Trailer();
    // Strictly greater, so something precedes the payload, and the subtraction below cannot wrap
    // around.
    ASSERT_GT(spooled.size(), tail.size());
    EXPECT_EQ(spooled.substr(spooled.size() - tail.size()), tail);
  }
}

TEST_F(StoredJobPrint, FailuresLeaveNoJob)
{
  // The UEL starts 1030 + 9 = 1039 bytes before the end, outside the last 1024.
  Store(kSwitch + "payload" + kUel + std::string(1030, 'x'));  // final UEL too far from the end
  DWORD job = NextJobId();
  EXPECT_EQ(Resubmit(path_.c_str()), -1);
  EXPECT_EQ(Spooled(job), "<none>");

  Store(kSwitch + std::string(2000, 'p') + kFileTrailer);
  job = NextJobId();
  // Armed after the probe, so it is the resubmit that meets it. The 2000-byte payload needs four
  // reads of 512, so the job takes several writes.
  plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_FAIL, 2, ERROR_DISK_FULL);
  EXPECT_EQ(Resubmit(path_.c_str()), -1);
  EXPECT_EQ(Spooled(job), "<none>");

  // Only a local regular file is read.
  struct Case {
    const char* name;
    std::u16string path;
  };
  const Case cases[] = {
      {"missing", folder_ + u"no-such.prn"},
      {"folder", folder_},
      {"network path", u"\\\\server\\share\\stored.prn"},
      {"device path", u"\\\\.\\PIPE\\stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    job = NextJobId();
    // A refused path gives -2, while the unusable payload and the failed write above give -1.
    EXPECT_EQ(Resubmit(c.path.c_str()), -2);
    EXPECT_EQ(Spooled(job), "<none>");
  }
}

// The sample's model file with the bit of header item 26 that ends jobs with a job-information block.
TEST_F(StoredJobPrint, FileWithItsOwnJobInformationTailOnAModelThatEndsJobsSo)
{
  const std::string model = driver_.Host() + "/MIRELSMP.DDD";
  std::string bytes;
  {
    std::ifstream in(model, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const DWORD item26 = 4391442;  // the sample's value
  // The value is searched for as its four bytes in memory order. The first match is taken to be
  // the header item; the framing check below confirms the right place was changed.
  const std::string pattern(reinterpret_cast<const char*>(&item26), sizeof item26);
  const size_t at = bytes.find(pattern);
  ASSERT_NE(at, std::string::npos);
  // Sets one bit: 0x00430212 becomes 0x00470212. The size stays four bytes, so later offsets in
  // the file do not move.
  const DWORD framed = item26 | 0x40000;
  bytes.replace(at, sizeof framed, reinterpret_cast<const char*>(&framed), sizeof framed);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // driver context is opened from it.
  std::ofstream(model, std::ios::binary | std::ios::trunc) << bytes;
  DriverContext* driver = mdb_OpenDriverContext(driver_.Printer());
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(doc_GetFramingKind(driver), JOBFILE_KIND_JOBINFO);

  const std::string payload(700, 'p');
  const std::string tail =
      kUel + "@PJL COMMENT QVJOBINFO START\n@PJL COMMENT PAGES=1\n@PJL COMMENT QVJOBINFO END\n@PJL EOJ\n" + kUel;
  Store(kSwitch + payload + tail);
  const DWORD job = NextJobId();
  EXPECT_EQ(Resubmit(path_.c_str(), driver), 0);
  const std::string spooled = Spooled(job);
  // A fresh header, then the payload through the end of the file: the file's own tail, no second one.
  ASSERT_TRUE(spooled.starts_with(kUel)) << spooled.substr(0, 40);
  EXPECT_TRUE(spooled.ends_with(payload + tail));
  // First and last occurrence at the same place means one block; the check above rules out that
  // there is none.
  EXPECT_EQ(spooled.find("QVJOBINFO START"), spooled.rfind("QVJOBINFO START"));
  EXPECT_EQ(mdb_CloseDriverContext(driver), 1);
}

#if defined(MON_STANDIN_DIR)
TEST_F(StoredJobPrint, RegisteredWithTheDocumentMonitorWhenAsked)
{
  // The stand-in client installed on this machine.
  ASSERT_TRUE(plat_Mount(montest::kClientFolder, MON_STANDIN_DIR));
  const std::string work = driver_.Host() + "/monitor";
  std::filesystem::create_directories(work);
  setenv("MON_STANDIN_CALLS", (work + "/calls.txt").c_str(), 1);
  setenv("MON_STANDIN_RECORD", (work + "/record.bin").c_str(), 1);
  char host[4096] = {};
  ASSERT_TRUE(plat_MapPath(u"C:\\Velmor\\Marlet\\marlet.exe", host, sizeof host));
  // An ofstream does not create folders, so the parent has to exist first.
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream(host) << "client";
  HKEY key = nullptr;
  // Written to the 32-bit registry view; a reader of the 64-bit view would not find it there.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kMonClientKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const std::string library = montest::ClientLibrary(montest::kExtended);
  // The null name sets the key's default value to the client program; the second pair names the
  // library.
  for (const auto& [name, value] : {std::pair<const char*, std::string>{nullptr, montest::kClientProgram},
                                    {kMonClientLibraryValue, library}}) {
    // The length of a REG_SZ value includes its terminating zero, hence the extra byte.
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
  }
  RegCloseKey(key);

  void* settings = source_->Get()->settings;
  void* printerData = source_->Get()->printerData;
  const std::u16string name = u"Invoices";
  const WCHAR* text = name.c_str();
  // The snapshot's settings are changed in place, so Resubmit passes this text on. It is expected
  // in the record as both document and kind text.
  ASSERT_TRUE(ddm_SetSettingTyped(338, settings, printerData, -1, DDM_WSTR, &text));
  Store(kSwitch + std::string(600, 'p') + kFileTrailer);
  struct Case {
    const char* name;
    LONG monitor, monitorJob;
    bool registered;
  };
  const Case cases[] = {
      {"both on", 1, 1, true},
      {"8201 off", 0, 1, false},
      {"1321 off", 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the "dataex" line of the first case would still be found in the two that must
    // not register. Removing a file that does not exist is no error.
    std::filesystem::remove(work + "/calls.txt");
    std::filesystem::remove(work + "/record.bin");
    ASSERT_TRUE(ui_WriteSettingOwnType(settings, printerData, 8201, c.monitor));
    ASSERT_TRUE(ui_WriteSettingOwnType(settings, printerData, 1321, c.monitorJob));
    const DWORD job = NextJobId();
    // Printing succeeds whether or not the job is registered.
    EXPECT_EQ(Resubmit(path_.c_str()), 0);
    const std::string calls = montest::ReadHostFile(work + "/calls.txt");
    EXPECT_EQ(calls.find("dataex") != std::string::npos, c.registered) << calls;
    // The monitor binding must be released after each job, registered or not.
    EXPECT_EQ(jmon_GetBindingUseCount(), 0u);
    if (!c.registered) continue;
    // Registered as a stored job, then its monitor runs once the job is spooled.
    EXPECT_TRUE(calls.ends_with("dataex 608\nexec\nuninit\n")) << calls;
    const std::string record = montest::ReadHostFile(work + "/record.bin");
    // The first entry follows the header. Offsets below without entry lie in the header, the
    // others count from the entry.
    const size_t entry = MON_HEADER_BYTES;
    EXPECT_EQ(montest::Text(record, 276, MON_PRINTER_BYTES), "Mirel Sample");
    // The user name depends on the machine, so only its presence is checked.
    EXPECT_NE(montest::Text(record, 532, MON_USER_BYTES), "");
    EXPECT_EQ(montest::U32(record, entry + 4), MON_KIND_STORED_JOB);
    EXPECT_EQ(montest::Text(record, entry + 12, MON_PORT_BYTES), "FILE:");
    EXPECT_EQ(montest::Text(record, entry + 272, MON_JOB_ID_BYTES), "CL01.JB0001");
    EXPECT_EQ(montest::Text(record, entry + 336, MON_DOCUMENT_BYTES), "Invoices");
    EXPECT_EQ(montest::Text(record, entry + 732, MON_KIND_TEXT_BYTES), "Invoices");
    EXPECT_NE(Spooled(job), "<none>");
  }
  // The environment belongs to the whole process and would carry over into later tests.
  unsetenv("MON_STANDIN_CALLS");
  unsetenv("MON_STANDIN_RECORD");
  plat_UnmountAll();
  // Unmounting everything also dropped the driver folder, so it is mounted again before the
  // fixture is torn down.
  ASSERT_TRUE(plat_Mount(PLAT_SPOOL_DRIVER_FOLDER, driver_.Host().c_str()));
}
#endif

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
