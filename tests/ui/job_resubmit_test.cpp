// The payload of a stored job file: its language switch, its final UEL within the last 1024 bytes and whether
// it ends with a job-information block. Built into the tests of both user-interface builds.
#include <string>

#include "tests/ui/sheet_fixture.h"
#include "ui/core/job_resubmit.h"

namespace { namespace MIREL_UNITY_ID {

using namespace std::string_literals;

// Feeds small hand-built files to doc_FindJobPayload and checks the size, payload start, kind and
// final UEL offset it reports, or that it returns 0. The fixture's Open writes the bytes, reopens
// the file for reading and keeps that handle until the next Open or TearDown, so a test can pass
// the result straight on without closing it.
const std::string kUel = "\x1b%-12345X";
// Holds no language switch; the cases append their own, and one leaves it out to be refused.
const std::string kHead = kUel + "@PJL JOB NAME=\"stored\"\r\n@PJL SET RESOLUTION=600\r\n";
const std::string kTrailer = kUel + "@PJL EOJ\r\n" + kUel;
const std::string kJobInfoTail =
    kUel + "@PJL COMMENT QVJOBINFO START\n@PJL COMMENT PAGES=1\n@PJL COMMENT QVJOBINFO END\n@PJL EOJ\n" + kUel;

class JobPayload : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(driver_.Missing(), "");
    ASSERT_TRUE(module_.Ready());
    WCHAR temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    path_ = std::u16string(temp) + u"stored-job.prn";
  }
  void TearDown() override
  {
    // The handle was opened with share mode 0, so the file can be deleted only after it is closed.
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    (void)DeleteFileW(path_.c_str());
  }
  // Writes the bytes and opens them for reading.
  HANDLE Open(const std::string& bytes)
  {
    // The previous case's handle shares nothing and would make the rewrite of the same path fail.
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    HANDLE out = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(out, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(out);
    // A new handle, so reading starts at offset 0.
    file_ = CreateFileW(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file_, INVALID_HANDLE_VALUE);
    return file_;
  }

  uitest::SampleDriver driver_;
  // Built from driver_, so it must stay declared after it: members are initialised in declaration
  // order.
  uitest::StartedModule module_{driver_};
  std::u16string path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

TEST_F(JobPayload, FindsTheSwitchTheFinalUelAndTheKind)
{
  const std::string payload(700, 'P');
  // 13 + 1011 characters, line end not counted. This is the longest line accepted here; the
  // refused one below has 1025.
  const std::string longLine = "@PJL COMMENT " + std::string(1011, 'c');  // 1024 bytes
  struct Case {
    const char* name;
    std::string head;
    std::string tail;
    int kind;
  };
  // The tail takes precedence over the switch: an ENTER LANGUAGE line followed by a
  // job-information tail is reported as JOBINFO.
  const Case cases[] = {
      {"@PL> switch", kHead + "@PL>PCLXL\n", kTrailer, JOBFILE_KIND_PL},
      {"enter language", kHead + "@PJL ENTER LANGUAGE=PCLXL\r\n", kTrailer, JOBFILE_KIND_ENTER_LANGUAGE},
      {"job-information block", kHead + "@PJL ENTER LANGUAGE=PCLXL\n", kJobInfoTail, JOBFILE_KIND_JOBINFO},
      {"1024-byte line ended by CR LF", kHead + longLine + "\r\n@PL>X\n", kTrailer, JOBFILE_KIND_PL},
      {"1024-byte line ended by LF", kHead + longLine + "\n@PL>X\n", kTrailer, JOBFILE_KIND_PL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = c.head + payload + c.tail;
    DWORD size = 0;
    DWORD start = 0;
    DWORD uel = 0;
    int kind = 0;
    ASSERT_EQ(doc_FindJobPayload(Open(bytes), &size, &start, &kind, &uel), 1);
    EXPECT_EQ(size, bytes.size());
    // The payload starts right after the line feed of the switch line.
    EXPECT_EQ(start, c.head.size());
    EXPECT_EQ(kind, c.kind);
    // The standard trailer has two UELs, at 28 and 9 bytes before the end; the last one must be
    // reported.
    EXPECT_EQ(uel, bytes.size() - kUel.size());
  }
}

TEST_F(JobPayload, RefusesFilesWithoutAPayloadItCanBound)
{
  const std::string body = kHead + "@PJL ENTER LANGUAGE=PCLXL\n";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // In the 1030-byte case the UEL starts 1039 bytes before the end. The s suffix keeps the text
  // after the zero byte, where a plain literal would stop. In the case with only a leading UEL,
  // nothing marks the payload's end.
  const Case cases[] = {
      {"no language switch", kHead + "payload" + kTrailer},
      {"final UEL more than 1024 bytes before the end", body + "payload" + kUel + std::string(1030, 'x')},
      {"zero byte after the final UEL", body + "payload" + kUel + "\0end"s},
      {"1024-byte line not ended", kHead + std::string(1024, 'c') + "x\n@PL>X\n" + kTrailer},
      {"only a UEL before the switch", kUel + "\n@PL>X\npayload"},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD size = 0;
    DWORD start = 0;
    DWORD uel = 0;
    int kind = 0;
    EXPECT_EQ(doc_FindJobPayload(Open(c.bytes), &size, &start, &kind, &uel), 0);
  }
  // An invalid handle is refused before the null result pointers matter.
  EXPECT_EQ(doc_FindJobPayload(INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
