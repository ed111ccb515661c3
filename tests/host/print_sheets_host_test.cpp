// The print build's document and device sheets of the sample printer walked tab by tab by the sheets command, a
// person's changes on the first page and its details dialogs, and the DEVMODE written at OK printed through the
// driver: the printed job carries the changes.
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Outcome;

class PrintSheetsHost : public hostfx::HostFixture {
 protected:
  // The number of tabs of a sheet: the pictures the sheets command takes of its pages when the sheet closes.
  [[nodiscard]] int TabCount(const std::string& kind) const
  {
    const std::string folder = dir_ + "/" + kind + "-pages";
    const Outcome run = Sheets(kind + "-count", kind, "cancel\n",
                               {"--snapshot", folder});
    EXPECT_EQ(run.Exit(), 0) << run.out << run.err;
    int pages = 0;
    while (std::filesystem::exists(folder + "/page-" + std::to_string(pages + 1) + ".png")) ++pages;
    return pages;
  }
  // Every tab in turn; the sheets command numbers tabs from 0.
  [[nodiscard]] static std::string Walk(int tabs)
  {
    std::string script;
    for (int i = 0; i < tabs; ++i) script += "tab " + std::to_string(i) + "\n";
    return script;
  }
  // A sheet run that closed with OK and met no control it could not use.
  static void ExpectCleanOk(const Outcome& run)
  {
    EXPECT_EQ(run.Exit(), 0) << run.out << run.err;
    EXPECT_NE(run.out.find("sheets: ok (result 1)"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("fault"), std::string::npos) << run.out;
  }
};

// The PJL lines a job starts with, up to the first line that is no PJL command.
std::vector<std::string> LeadingPjl(const std::string& job)
{
  std::vector<std::string> lines;
  const size_t start = job.find("@PJL");
  for (size_t at = start, end = 0; at != std::string::npos && (end = job.find('\n', at)) != std::string::npos;
       at = end + 1) {
    const std::string line = job.substr(at, end - at);
    if (line.rfind("@PJL", 0) != 0) break;
    lines.push_back(line);
  }
  return lines;
}

// The document sheet: every tab visited; on the first page three copies and secure print with its user and
// passcode typed into the job type's details dialog (a passcode with a letter is refused by name when the field is
// left, and the field is back for the digits), and poster printing in the details dialog; back on the first
// page, OK. The DEVMODE carries the choices, and the sample document printed with it asks the device for three
// copies held as a private job under the passcode.
TEST_F(PrintSheetsHost, DocumentSheetWalkedAndItsDevmodePrintsTheChanges)
{
  const int tabs = TabCount("document");
  ASSERT_GE(tabs, 2);
  const Outcome run = Sheets("walk", "document",
                             Walk(tabs) +
                                 "tab 0\n"
                                 "type 1011 \"3\"       # copies\n"
                                 "select 1699 1        # job type: secure print\n"
                                 "click 3833           # its details dialog\n"
                                 "type 1549 \"alice\"\n"
                                 "type 1550 \"1a\"     # a letter: refused when left, naming the field\n"
                                 "key tab\n"
                                 "answer ok\n"
                                 "type 1550 \"1234\"   # the field is back for the digits\n"
                                 "click 1092           # the dialog's OK\n"
                                 "click 1352           # the details dialog of the page\n"
                                 "click 1514           # poster\n"
                                 "click 1092\n" +
                                 Walk(tabs) + "tab 0\nok\n");
  ExpectCleanOk(run);
  EXPECT_NE(run.out.find("message 1: \"警告\" (style 0x30) answered ok: 暗証番号には"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("message 2:"), std::string::npos) << run.out;

  // Copies 3, job type 1 (secure print), layout 1 (poster), read back through the data-access library.
  ASSERT_EQ(Devmode("walk").size(), hostfx::kDevmodeBytes);
  hostfx::DevmodeReader devmode(driver_, Devmode("walk"));
  ASSERT_TRUE(devmode.Loaded());
  for (const auto& [id, value] : std::initializer_list<std::pair<WORD, LONG>>{{12, 3}, {334, 1}, {321, 1}}) {
    EXPECT_EQ(devmode.Value(id), value) << id;
  }

  ASSERT_FALSE(source_.empty());
  const Outcome job = Run("job", Args("job", {"--job-devmode", DevmodePath("walk"), "--script",
                                              source_ + "/data/sample_document/sample.script"}));
  ASSERT_EQ(job.Exit(), 0) << job.err;
  const std::vector<std::string> pjl = LeadingPjl(hostfx::ReadText(dir_ + "/job.prn"));
  for (const char* line : {"@PJL SET QTY=3", "@PJL SET HOLDTYPE=PRIVATE", "@PJL SET HOLDKEY=1234"}) {
    EXPECT_NE(std::find(pjl.begin(), pjl.end(), line), pjl.end()) << line;
  }
}

// The copies field on the real sheet takes no more digits than the sample model's copies range allows (1-999): of
// a typed "12345" the field keeps "123", so no range message is shown and the DEVMODE carries 123 copies.
TEST_F(PrintSheetsHost, CopiesFieldTakesOnlyTheDigitsOfTheModelsMaximum)
{
  const Outcome run = Sheets("copies", "document",
                             "tab 0\n"
                             "type 1011 \"12345\"\n"
                             "ok\n");
  ExpectCleanOk(run);
  EXPECT_EQ(run.out.find("message 1:"), std::string::npos) << run.out;  // no message
  ASSERT_EQ(Devmode("copies").size(), hostfx::kDevmodeBytes);
  hostfx::DevmodeReader devmode(driver_, Devmode("copies"));
  ASSERT_TRUE(devmode.Loaded());
  EXPECT_EQ(devmode.Value(12), 123);
}

// The device sheet: every tab visited, then OK.
TEST_F(PrintSheetsHost, DeviceSheetWalked)
{
  const int tabs = TabCount("device");
  ASSERT_GE(tabs, 1);
  ExpectCleanOk(Sheets("device", "device", Walk(tabs) + "ok\n"));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
