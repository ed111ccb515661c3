// The print build's document and device sheets of the sample printer walked tab by tab by the sheets command, a
// person's changes on the first page and its details dialogs, and the DEVMODE written at OK printed through the
// driver: the printed job carries the changes.
#include <algorithm>
#include <filesystem>
#include <fstream>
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

// The page begins (Ec) of a job listing as "tray colour" pairs, in order.
std::vector<std::string> PageBegins(const std::string& listing)
{
  std::vector<std::string> begins;
  for (const std::string& op : hostfx::Operators(listing, "Ec")) {
    const size_t tray = op.find("tray="), colour = op.find("colour=");
    begins.push_back(op.substr(tray + 5, op.find(' ', tray) - tray - 5) + " " +
                     op.substr(colour + 7, op.find(' ', colour) - colour - 7));
  }
  return begins;
}

// The document sheet: every tab visited; on the first page three copies and secure print with its user and
// passcode typed into the job type's details dialog (a passcode with a letter is refused by name when the field is
// left, and the field is back for the digits), and poster printing in the details dialog; back on the first
// page, OK. The DEVMODE carries the choices, and the sample document printed with it asks the device for three
// copies held as a private job under the passcode.
// Before that, three copies, collated and not, and a front cover are chosen on the paper source page, each written
// as the DEVMODE OK would give then and printed with a document of three pages: the box 部単位で印刷 shows the
// collation of the DEVMODE the sheet opens on (ticked), and unticked once clicked; in 表紙/合紙... 表面 with トレイ2
// (shown again when the dialog is reopened) feeds the document's first page from that tray (tray code 4; the
// others from 自動選択, 2), and 裏面, a blank cover sheet the printer takes only from version 2.0.0 of its page
// language (these jobs are 1.5.1), is refused by name and leaves the choice as it was. The printer, with its hard
// disk, collates itself: collated copies are QTY=3 and uncollated ones COPIES=3 (each page three times). Without
// the hard disk, and with a page language the device reports above 1.1.8.2, the driver collates: QTY=1 and the
// three pages three times in order. Reopened on the DEVMODE of the cover, the sheet shows the box unticked and the
// dialog 表面 from トレイ2; and 裏面 printed where the page language takes it (2.0.0, chosen and reported) puts a
// blank sheet from トレイ2 before the document. The reopening and the prints are one list of runs of the host.
TEST_F(PrintSheetsHost, DocumentSheetWalkedAndItsDevmodePrintsTheChanges)
{
  ASSERT_FALSE(source_.empty());
  const int tabs = TabCount("document");
  ASSERT_GE(tabs, 2);
  const std::string collated = DevmodePath("collated"), covered = DevmodePath("covered");
  const Outcome run = Sheets("walk", "document",
                             Walk(tabs) +
                                 "tab 0\n"
                                 "type 1011 \"3\"\n"
                                 "tab 1\n"
                                 "controls \"collated\"\n"
                                 "devmode \"" + collated + "\"\n"
                                 "click 1031           # 部単位で印刷 off\n"
                                 "controls \"uncollated\"\n"
                                 "click 1004           # 表紙/合紙...\n"
                                 "select 1558 2        # 裏面: refused\n"
                                 "answer ok\n"
                                 "controls \"refused\"\n"
                                 "select 1558 1        # 表面\n"
                                 "select 1560 2        # from トレイ2\n"
                                 "click 1092\n"
                                 "click 1004\n"
                                 "controls \"covers\"\n"
                                 "click 1091\n"
                                 "devmode \"" + covered + "\"\n"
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
  EXPECT_NE(run.out.find("message 1: \"警告\" (style 0x30) answered ok: バナーシート の 裏面 は、"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("message 2: \"警告\" (style 0x30) answered ok: 暗証番号には"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("message 3:"), std::string::npos) << run.out;
  for (const char* control : {"control collated 1031 BUTTON enabled check=1", "control uncollated 1031 BUTTON enabled check=0",
                              "control refused 1558 COMBOBOX enabled items=3 selected=0 text=\"オフ\"",
                              "control covers 1558 COMBOBOX enabled items=3 selected=1 text=\"表面\"",
                              "control covers 1560 COMBOBOX enabled items=5 selected=2 text=\"トレイ2\""}) {
    EXPECT_NE(run.out.find(control), std::string::npos) << control;
  }

  // Copies 3, job type 1 (secure print), layout 1 (poster), read back through the data-access library; copies 3
  // collated, and copies 3 not collated with the front cover from tray value 3 (トレイ2).
  struct Written {
    std::string file;
    std::vector<std::pair<WORD, LONG>> values;
  };
  const Written written[] = {{DevmodePath("walk"), {{12, 3}, {334, 1}, {321, 1}, {18, 0}}},
                             {collated, {{12, 3}, {18, 1}, {332, 0}}},
                             {covered, {{12, 3}, {18, 0}, {332, 1}, {333, 3}}}};
  for (const Written& w : written) {
    SCOPED_TRACE(w.file);
    const std::string bytes = hostfx::ReadText(w.file);
    ASSERT_EQ(bytes.size(), hostfx::kDevmodeBytes);
    hostfx::DevmodeReader devmode(driver_, bytes);
    ASSERT_TRUE(devmode.Loaded());
    for (const auto& [id, value] : w.values) EXPECT_EQ(devmode.Value(id), value) << id;
  }

  // Three pages, the first with a colour picture.
  const std::string three = dir_ + "/three.script";
  std::ofstream(three) << "brush solid 200 0 0\nrect 72 72 144 144\npage\ntext 72 100 \"2\"\npage\ntext 72 100 \"3\"\n";
  const auto print = [&](const std::string& tag, const std::string& script, const std::string& devmode,
                         std::vector<std::string> settings = {}) {
    std::string line = PrintLine(tag, script, std::move(settings));
    return line.insert(line.size() - 1, " --job-devmode \"" + devmode + "\"");
  };
  // The sheet reopened on the DEVMODE with the box unticked and the front cover, then cancelled.
  const std::string reopen = dir_ + "/reopen.actions";
  std::ofstream(reopen) << "tab 1\ncontrols \"reopened\"\nclick 1004\ncontrols \"reopened\"\nclick 1091\ncancel\n";
  const Outcome jobs = RunList(
      "jobs", "sheets document --actions \"" + reopen + "\" --job-devmode \"" + covered + "\" --devmode \"" +
                  DevmodePath("reopened") + "\" --stdout \"" + OutPath("reopened") + "\"\n" +
                  print("job", source_ + "/data/sample_document/sample.script", DevmodePath("walk")) +
                  print("collated", three, collated) + print("covered", three, covered) +
                  // The printer without its hard disk (ハードディスク なし on the device sheet), and its page language
                  // as the device reports it (2.0.0).
                  print("driver", three, collated, {"4099=0", "8205=16908288"}) +
                  // 裏面 where the page language allows it: a blank sheet from トレイ2 before the document.
                  print("blank", three, covered, {"332=2", "1332=1", "8205=16908288"}));
  ASSERT_EQ(jobs.Exit(), 0) << jobs.err;
  const std::string reopened = hostfx::ReadText(OutPath("reopened"));
  for (const char* control : {"control reopened 1031 BUTTON enabled check=0",
                              "control reopened 1558 COMBOBOX enabled items=3 selected=1 text=\"表面\"",
                              "control reopened 1560 COMBOBOX enabled items=5 selected=2 text=\"トレイ2\""}) {
    EXPECT_NE(reopened.find(control), std::string::npos) << control << "\n" << reopened;
  }
  const std::vector<std::string> pjl = LeadingPjl(hostfx::ReadText(dir_ + "/job.prn"));
  for (const char* line : {"@PJL SET COPIES=3", "@PJL SET HOLDTYPE=PRIVATE", "@PJL SET HOLDKEY=1234"}) {
    EXPECT_NE(std::find(pjl.begin(), pjl.end(), line), pjl.end()) << line;
  }

  struct Case {
    const char* tag;
    const char* copies;
    std::vector<std::string> pages;  // "tray colour" of each page begin
  };
  const std::vector<std::string> document = {"2 2", "2 1", "2 1"};
  std::vector<std::string> threeTimes;
  for (int copy = 0; copy < 3; ++copy) threeTimes.insert(threeTimes.end(), document.begin(), document.end());
  const Case cases[] = {
      {"collated", "@PJL SET QTY=3", document},
      {"covered", "@PJL SET COPIES=3", {"4 2", "2 1", "2 1"}},
      {"driver", "@PJL SET QTY=1", threeTimes},
      {"blank", "@PJL SET COPIES=3", {"4 1", "2 2", "2 1", "2 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::string listing = hostfx::ReadText(OutPath(c.tag));
    const std::vector<std::string> lines = LeadingPjl(hostfx::ReadText(dir_ + "/" + c.tag + ".prn"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.copies), lines.end()) << listing.substr(0, 600);
    EXPECT_EQ(PageBegins(listing), c.pages);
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
