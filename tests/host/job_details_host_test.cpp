// What a person chooses for a job on the sample printer reaches the job it prints: the job-type details dialogs
// (delayed print, box store, secure print), the colour mode and adjustments, the pages a sheet, the trays, and the
// identification of the device sheet. Each test plays its sheets and prints in one host (a list of runs) and
// reads the PJL lines of the jobs.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Outcome;

class JobDetailsHost : public hostfx::HostFixture {
 protected:
  // A run-list line that plays the actions in the document or device sheet; its report goes to OutPath(tag) and a
  // document sheet's DEVMODE to DevmodePath(tag).
  [[nodiscard]] std::string SheetsLine(const std::string& tag, const std::string& kind, const std::string& actions) const
  {
    const std::string file = dir_ + "/" + tag + ".actions";
    std::ofstream(file) << actions;
    std::string line = "sheets " + kind + " --actions \"" + file + "\" --stdout \"" + OutPath(tag) + "\"";
    if (kind == "document") line += " --devmode \"" + DevmodePath(tag) + "\"";
    return line + "\n";
  }
  // A run-list line printing page 1 of the sample with the DEVMODE the sheet run `sheet` wrote.
  [[nodiscard]] std::string PrintWith(const std::string& tag, const std::string& sheet) const
  {
    return "--job-devmode \"" + DevmodePath(sheet) + "\" " + PrintLine(tag, SampleFirstPage());
  }
  // The PJL command lines at the head of the job <tag>.prn, as the device reads them (Shift-JIS bytes and all).
  [[nodiscard]] std::vector<std::string> Pjl(const std::string& tag) const
  {
    const std::string job = hostfx::ReadText(dir_ + "/" + tag + ".prn");
    std::vector<std::string> lines;
    for (size_t at = job.find("@PJL"), end = 0; at != std::string::npos && (end = job.find('\n', at)) != std::string::npos;
         at = end + 1) {
      const std::string line = job.substr(at, end - at);
      if (line.rfind("@PJL", 0) != 0) break;
      lines.push_back(line);
    }
    return lines;
  }
  static void ExpectSheetOk(const std::string& report)
  {
    EXPECT_NE(report.find("sheets: ok (result 1)"), std::string::npos) << report;
    EXPECT_EQ(report.find("fault"), std::string::npos) << report;
  }
  static void ExpectLines(const std::vector<std::string>& pjl, const std::vector<std::string>& wanted)
  {
    for (const std::string& line : wanted) {
      EXPECT_NE(std::find(pjl.begin(), pjl.end(), line), pjl.end()) << line;
    }
  }
  // The value of the first line that starts with the command, or "(none)".
  static std::string ValueOf(const std::vector<std::string>& pjl, const std::string& command)
  {
    for (const std::string& line : pjl) {
      if (line.rfind(command, 0) == 0) return line.substr(command.size());
    }
    return "(none)";
  }
};

// Delayed print at 14:30 with a typed document name and a job memo, box store in box 12 under passcode 9876, and secure print for
// user 「鈴木」 under the application's document name (its passcode left empty first: refused at OK by name; the name
// typed before that choice is dimmed with its label and goes nowhere). The jobs carry the time, box, passcodes, user
// and names beside the hold type; names go out in Shift-JIS.
TEST_F(JobDetailsHost, TheJobTypeDetailsReachTheJob)
{
  ASSERT_FALSE(SampleFirstPage().empty());
  const Outcome run = RunList(
      "jobtypes",
      SheetsLine("delay", "document",
                 "tab 0\nselect 1699 4\nclick 3833\n"
                 "type 3371 \"14\"\ntype 3374 \"30\"\ntype 1552 \"月次報告\"\nclick 1092\n"
                 "tab 4\nclick 3292\ntype 3294 \"Confirm\"   # a job memo (letters)\nok\n") +
          PrintWith("delay-job", "delay") +
          SheetsLine("box", "document",
                     "tab 0\nselect 1699 3\nclick 3833\n"
                     "type 1557 \"12\"\ntype 1558 \"9876\"\ntype 1552 \"見積\"\nclick 1092\nok\n") +
          PrintWith("box-job", "box") +
          SheetsLine("secure", "document",
                     "tab 0\nselect 1699 1\nclick 3833\n"
                     "type 1549 \"鈴木\"\ntype 1552 \"不要\"\n"
                     "select 1553 1      # the application's document name: the typed one is dimmed\n"
                     "controls \"dimmed\"\n"
                     "click 1092\nanswer ok          # no passcode\n"
                     "type 1550 \"2468\"\nclick 1092\nok\n") +
          PrintWith("secure-job", "secure"));
  ASSERT_EQ(run.Exit(), 0) << run.err;
  for (const char* sheet : {"delay", "box", "secure"}) {
    SCOPED_TRACE(sheet);
    ExpectSheetOk(hostfx::ReadText(OutPath(sheet)));
  }
  const std::string secureSheet = hostfx::ReadText(OutPath("secure"));
  EXPECT_NE(secureSheet.find("message 1: \"警告\" (style 0x30) answered ok: 暗証番号には"), std::string::npos);
  EXPECT_NE(secureSheet.find("control dimmed 1552 EDIT disabled"), std::string::npos) << secureSheet;
  EXPECT_NE(secureSheet.find("control dimmed 1548 STATIC disabled"), std::string::npos) << secureSheet;

  const std::vector<std::string> delay = Pjl("delay-job");
  ExpectLines(delay, {"@PJL SET HOLD=4", "@PJL SET HOLDTYPE=DELAY", "@PJL SET HOLDJOBNAME=\x8C\x8E\x8E\x9F\x95\xF1\x8D\x90",
                      "@PJL SET JOBMEMO=Confirm"});
  // Today's or tomorrow's date, whichever comes first at 14:30.
  const std::string time = ValueOf(delay, "@PJL SET HOLDTIME=");
  EXPECT_EQ(time.size(), 16u) << time;
  EXPECT_TRUE(time.size() > 6 && time.compare(time.size() - 6, 6, ":14:30") == 0) << time;

  ExpectLines(Pjl("box-job"), {"@PJL SET HOLD=3", "@PJL SET HOLDTYPE=STORE", "@PJL SET HOLDBOX=12",
                               "@PJL SET HOLDKEY=9876", "@PJL SET HOLDJOBNAME=\x8C\xA9\x90\xCF"});

  const std::vector<std::string> secure = Pjl("secure-job");
  ExpectLines(secure, {"@PJL SET HOLD=1", "@PJL SET HOLDTYPE=PRIVATE", "@PJL SET HOLDUSER=\x97\xE9\x96\xD8",
                       "@PJL SET HOLDKEY=2468"});
  EXPECT_EQ(ValueOf(secure, "@PJL SET HOLDJOBNAME="), ValueOf(secure, "@PJL SET JOBNAME="));
  EXPECT_EQ(ValueOf(secure, "@PJL SET HOLDTIME="), "(none)");
}

// Greyscale chosen on the colour tab goes out as greyscale; the adjustment sub-sheet takes brightness 20 and
// saturation -20 and refuses a contrast of 999 by its range, and a per-object brightness is kept apart from the
// single one. The pages-a-sheet list offers only what prints, up to 32; and every tray has its own code.
TEST_F(JobDetailsHost, ColourLayoutAndTrayChoicesReachTheJob)
{
  ASSERT_FALSE(SampleFirstPage().empty());
  const std::string page = SampleFirstPage();
  const Outcome run = RunList(
      "choices",
      SheetsLine("colour", "document",
                 "tab 0\ncontrols \"first\"\n"
                 "tab \"カラー\"\nselect 1079 1      # greyscale\n"
                 "click 1087\n"
                 "type 1094 \"20\"\ntype 1099 \"-20\"\ntype 1103 \"999\"\n"
                 "click 1311          # the range warning takes this press\nanswer ok\nclick 1311\n"
                 "select 1098 1\ntype 1094 \"35\"\ncontrols \"adjust\"\nclick 1\nok\n") +
          PrintWith("grey", "colour") + PrintLine("tray2", page, {"265=3"}) + PrintLine("manual", page, {"265=4"}) +
          PrintLine("nup32", page, {"295=32"}));
  ASSERT_EQ(run.Exit(), 0) << run.err;
  const std::string sheet = hostfx::ReadText(OutPath("colour"));
  ExpectSheetOk(sheet);
  EXPECT_NE(sheet.find("message 1: \"警告\" (style 0x30) answered ok: コントラスト は -100 から 100 の範囲で"),
            std::string::npos) << sheet;
  EXPECT_EQ(sheet.find("message 2:"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("control first 1351 COMBOBOX enabled items=6 "), std::string::npos) << sheet;

  hostfx::DevmodeReader devmode(driver_, Devmode("colour"));
  ASSERT_TRUE(devmode.Loaded());
  const std::pair<WORD, LONG> values[] = {{270, 1}, {274, 20}, {278, -20}, {282, 0}, {1314, 1}, {272, 1}, {276, 35}};
  for (const auto& [id, value] : values) {
    const std::optional<LONG> read = devmode.Value(id);
    ASSERT_TRUE(read.has_value()) << id;
    EXPECT_EQ(static_cast<SHORT>(*read), value) << id;  // all of them 16-bit settings, the adjustments signed
  }
  EXPECT_EQ(ValueOf(Pjl("grey"), "@PJL SET RENDERMODE="), "GRAYSCALE");

  const auto tray = [this](const std::string& tag) {
    const std::vector<std::string> begins = hostfx::Operators(hostfx::ReadText(OutPath(tag)), "Ec");
    if (begins.empty()) return std::string("(no page)");
    const size_t at = begins.front().find("tray=");
    return begins.front().substr(at, begins.front().find(' ', at) - at);
  };
  EXPECT_EQ(tray("tray2"), "tray=4");
  EXPECT_EQ(tray("manual"), "tray=7");
  EXPECT_FALSE(hostfx::Operators(hostfx::ReadText(OutPath("nup32")), "Ec").empty());
}

// The device sheet's identification: user ID and password with user information sent per job, then the
// department management with a department ID and password. Each job carries the identification of the mode.
TEST_F(JobDetailsHost, TheIdentificationOfTheDeviceSheetReachesTheJob)
{
  ASSERT_FALSE(SampleFirstPage().empty());
  ASSERT_TRUE(MirrorDriverFolder("driver"));  // the job-owner line needs the model's PJL string library
  std::error_code ec;
  std::filesystem::copy_file(PJL_STRINGS_STANDIN, driver_ + "/MIRELPJL.so", ec);
  ASSERT_FALSE(ec) << ec.message();
  const std::string page = SampleFirstPage();
  const Outcome run = RunList(
      "ids", SheetsLine("user", "device",
                        "tab 0\nclick 3484          # user information with each job\n"
                        "select 1061 1\ntype 1343 \"tanaka\"\ntype 1347 \"4321\"\nok\n") +
                 PrintLine("user-job", page) +
                 SheetsLine("department", "device",
                            "tab 0\nselect 3474 1      # department management\n"
                            "select 1061 1\ntype 1343 \"D0042\"\ntype 1347 \"8765\"\ncontrols \"dept\"\nok\n") +
                 PrintLine("department-job", page));
  ASSERT_EQ(run.Exit(), 0) << run.err;
  ExpectSheetOk(hostfx::ReadText(OutPath("user")));
  const std::string department = hostfx::ReadText(OutPath("department"));
  ExpectSheetOk(department);
  EXPECT_NE(department.find("control dept 1061 COMBOBOX enabled items=2 selected=1 text=\"部門IDとパスワード\""),
            std::string::npos) << department;

  const std::vector<std::string> user = Pjl("user-job");
  ExpectLines(user, {"@PJL SET USERID=tanaka", "@PJL SET USERKEY=4321"});
  EXPECT_EQ(ValueOf(user, "@PJL SET ACCOUNTID="), "(none)");
  const std::vector<std::string> dept = Pjl("department-job");
  ExpectLines(dept, {"@PJL SET ACCOUNTID=D0042", "@PJL SET ACCOUNTKEY=8765"});
  EXPECT_EQ(ValueOf(dept, "@PJL SET USERID="), "(none)");
}

// The fax build sends a user paper size saved in the device sheet (slot 3, 「はがき大」 100 x 148 mm) at its size: the
// send sheet that opens at the start of the fax takes the paper as chosen, with no warning that it was changed.
TEST_F(JobDetailsHost, ASavedUserSizeIsFaxedAtItsSize)
{
  const std::string send = dir_ + "/send.actions";
  std::ofstream(send) << "ok\n";
  // Every run of the list on the fax build's printer.
  const auto onFax = [](std::string line) { return line.insert(line.size() - 1, " --interface fax"); };
  const Outcome run = RunList(
      "fax-user-size",
      onFax(SheetsLine("slot", "device",
                 "tab 0\nclick 1065\nselect 1286 2\ntype 1010 \"100\"\ntype 1011 \"148\"\ntype 1204 \"はがき大\"\n"
                 "click 1306\nok\n")) +
          onFax(SheetsLine("fax", "document",
                           "type 4018 \"0301111\"\nclick 4003\ntab 1\nselect 1006 13\ncontrols \"paper\"\nok\n")) +
          "--interface fax --job-devmode \"" + DevmodePath("fax") + "\" --actions \"" + send + "\" --script \"" + source_ +
          "/tests/host/data/two_pages.script\" --out \"" + dir_ + "/fax-job.prn\" --stdout \"" + OutPath("fax-job") + "\"\n");
  ASSERT_EQ(run.Exit(), 0) << run.err;
  const std::string sheet = hostfx::ReadText(OutPath("fax"));
  ExpectSheetOk(sheet);
  EXPECT_NE(sheet.find("control paper 1006 COMBOBOX enabled items=31 selected=13 text=\"はがき大 100 x 148 mm\""),
            std::string::npos) << sheet;
  const std::string job = hostfx::ReadText(OutPath("fax-job"));
  EXPECT_EQ(job.find("message "), std::string::npos) << job.substr(0, 2000);
  const std::vector<std::string> pages = hostfx::Operators(job, "Ec");
  ASSERT_EQ(pages.size(), 2u) << job.substr(0, 2000);
  for (const std::string& page : pages) EXPECT_NE(page.find(" paper=81 width=100 height=148"), std::string::npos) << page;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
