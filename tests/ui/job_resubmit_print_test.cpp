// A stored job file printed again through the spooler on the sample printer: a fresh header, the payload copied
// in reads of 512 bytes, the tail of the model's framing, and an aborted job on every failure.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "joboutput/pjl_trailer.h"
#include "settings/driver_context.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/job_resubmit.h"
#include "win/spooler.h"

namespace {

const std::string kUel = "\x1b%-12345X";
const std::string kSwitch = kUel + "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\r\n";
const std::string kFileTrailer = kUel + "@PJL EOJ\r\n" + kUel;

class StoredJobPrint : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    uitest::SheetOnSample::SetUp();
    source_ = std::make_unique<uitest::SourceSnapshot>(state_->driver);
    ASSERT_TRUE(source_->Ok());
    WCHAR temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    folder_ = temp;
    path_ = folder_ + u"stored.prn";
  }
  void TearDown() override
  {
    plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    (void)DeleteFileW(path_.c_str());
    source_.reset();
    uitest::SheetOnSample::TearDown();
  }
  void Store(const std::string& bytes)
  {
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
    const DWORD id = StartDocPrinterW(driver_.Printer(), 1, reinterpret_cast<LPBYTE>(&info));
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(AbortPrinter(driver_.Printer()));
    return id + 1;
  }
  // The spool bytes of a job; "<none>" when the job is gone.
  std::string Spooled(DWORD job)
  {
    char path[1024] = {};
    if (!plat_GetJobFilePath(job, path, sizeof path)) return "<none>";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<none>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int Resubmit(LPCWSTR path)
  {
    return doc_ResubmitJobFile(state_->driver, static_cast<SettingsRecord*>(source_->Get()->settings),
                               source_->Get()->printerData, path, uitest::kPrinter, u"FILE:", 0);
  }
  std::string Trailer()
  {
    char out[64] = {};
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
  for (const size_t payloadBytes : {512u, 513u}) {
    SCOPED_TRACE(payloadBytes);
    std::string payload(payloadBytes, 'p');
    payload.front() = ')';
    Store(kSwitch + payload + kFileTrailer);
    const DWORD job = NextJobId();
    ASSERT_EQ(Resubmit(path_.c_str()), 0);
    const std::string spooled = Spooled(job);
    ASSERT_TRUE(spooled.starts_with(kUel)) << spooled.substr(0, 40);
    const std::string tail = payload + kUel + "@PJL EOJ\r\n" + Trailer();
    ASSERT_GT(spooled.size(), tail.size());
    EXPECT_EQ(spooled.substr(spooled.size() - tail.size()), tail);
  }
}

TEST_F(StoredJobPrint, FailuresLeaveNoJob)
{
  Store(kSwitch + "payload" + kUel + std::string(1030, 'x'));  // final UEL too far from the end
  DWORD job = NextJobId();
  EXPECT_EQ(Resubmit(path_.c_str()), -1);
  EXPECT_EQ(Spooled(job), "<none>");

  Store(kSwitch + std::string(2000, 'p') + kFileTrailer);
  job = NextJobId();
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
    EXPECT_EQ(Resubmit(c.path.c_str()), -2);
    EXPECT_EQ(Spooled(job), "<none>");
  }
}

}  // namespace
