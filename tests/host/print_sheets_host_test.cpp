// The print build's document and device sheets of the sample printer walked tab by tab by the sheets command, a
// person's changes on the first page and its details dialogs, and the DEVMODE written at OK printed through the
// driver: the printed job carries the changes.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Outcome;

class PrintSheetsHost : public hostfx::HostFixture {
 protected:
  // The number of tabs of a sheet, as the sheets command names them when it is asked for a tab beyond the last
  // (a cheaper question than a picture of every page).
  [[nodiscard]] int TabCount(const std::string& kind) const
  {
    const Outcome run = Sheets(kind + "-count", kind, "tab 99\ncancel\n");
    const std::string said = "the sheet has no tab 99 (its ";
    const size_t at = run.out.find(said);
    EXPECT_NE(at, std::string::npos) << run.out << run.err;
    return at == std::string::npos ? 0 : std::atoi(run.out.c_str() + at + said.size());
  }
  // One line of a run list: the sheets of `kind` played with `actions`, what they print to OutPath(tag), a
  // document sheet's DEVMODE to DevmodePath(tag).
  [[nodiscard]] std::string SheetsLine(const std::string& tag, const std::string& kind,
                                       const std::string& actions) const
  {
    const std::string file = dir_ + "/" + tag + ".actions";
    std::ofstream(file) << actions;
    std::string line = "sheets " + kind + " --actions \"" + file + "\" --stdout \"" + OutPath(tag) + "\"";
    if (kind == "document") line += " --devmode \"" + DevmodePath(tag) + "\"";
    return line + "\n";
  }
  // One print of the script in a run list: with the DEVMODE of `devmode` (none: "") and the settings given, the
  // job to <dir>/<tag>.prn and its listing to OutPath(tag).
  [[nodiscard]] std::string PrintWith(const std::string& tag, const std::string& script, const std::string& devmode,
                                      const std::string& settings = "") const
  {
    const std::string given = devmode.empty() ? "" : " --job-devmode \"" + DevmodePath(devmode) + "\"";
    return "--script \"" + script + "\"" + given + settings + " --out \"" + dir_ + "/" + tag + ".prn\" --stdout \"" +
           OutPath(tag) + "\"\n";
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

// The commands of a job's listing ("PJL" lines, without their quotes and offsets).
std::vector<std::string> PjlOf(const std::string& listing)
{
  std::vector<std::string> lines;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(" PJL \"");
    if (at != std::string::npos && line.size() > at + 7) lines.push_back(line.substr(at + 6, line.size() - at - 7));
  }
  return lines;
}

bool Holds(const std::vector<std::string>& lines, const std::string& line)
{
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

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
// Before the walk, the choices that only show once another is made, with the DEVMODE OK would give then: the
// punch's position (right, then top), the fold's side and opening (outside and right, then inside and left) and
// the slip sheets of the insert dialog, printed from tray 2, reach the job as the device's commands, and so do
// the grouped output, the image quality and the inserted sheets' tray of the feature list. The booklet radio is
// refused naming the finisher that makes none; colour matched by the system is the DEVMODE's ICM method, and the
// grey correction ticked turns a page of near greys into a grey page.
TEST_F(PrintSheetsHost, DocumentSheetWalkedAndItsDevmodePrintsTheChanges)
{
  const int tabs = TabCount("document");
  ASSERT_GE(tabs, 2);
  const auto take = [&](const std::string& tag) { return "devmode \"" + DevmodePath(tag) + "\"\n"; };
  const std::string choices =
      "tab 0\n"
      "click 1352           # details: a booklet, which this printer's finisher cannot make\n"
      "click 1515\n"
      "answer ok\n"
      "click 1092\n"
      "tab 1\n"
      "select 1214 2        # output in groups\n"
      "select 1019 1        # 2 holes, on the right: the output moves to the finisher\n"
      "answer ok\n"
      "click 1764\n"
      "select 1020 1        # half fold, outside, opening to the right\n"
      "click 1766\n"
      "click 1768\n"
      "click 1001           # slip sheets, printed, from tray 2\n"
      "click 1211\n"
      "select 1213 1\n"
      "select 1210 1\n"
      "click 1092\n"
      "tab 2\n"
      "select 1080 2        # the finest image quality, colour matched by the system, grey correction\n"
      "select 1093 2\n"
      "click 1353\n"
      "tab 4\n"
      "select 3300 3        # the inserted sheets from tray 2\n"
      "select 3303 1\n"
      "tab 1\n" +
      take("choices") +
      "click 1769           # the holes on top, the fold inside, opening to the left\n"
      "click 1765\n"
      "click 1767\n" +
      take("more-choices");
  const Outcome run = Sheets("walk", "document",
                             choices + Walk(tabs) +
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
  // The booklet's refusal and the punch's move of the output ask once before the walk; then the passcode.
  EXPECT_NE(run.out.find("message 1: \"警告\" (style 0x30) answered ok: レイアウト を 製本 にすることはできません。"
                         "次の設定と同時に使用できません。\n\nフィニッシャー : フィニッシャーB\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("message 2: \"警告\" (style 0x41) answered ok: パンチ を 2穴 にすると"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("message 3: \"警告\" (style 0x30) answered ok: 暗証番号には"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("message 4:"), std::string::npos) << run.out;
  // No booklet; ICM by the system (DMICMMETHOD_SYSTEM) with its DEVMODE field; grey correction on.
  {
    hostfx::DevmodeReader choices(driver_, Devmode("choices"));
    ASSERT_TRUE(choices.Loaded());
    EXPECT_EQ(choices.Value(321), 0);
    EXPECT_EQ(choices.Value(22), 2);
    EXPECT_EQ(choices.Value(1289), 1);
  }

  // Copies 3, job type 1 (secure print), layout 1 (poster), read back through the data-access library.
  ASSERT_EQ(Devmode("walk").size(), hostfx::kDevmodeBytes);
  hostfx::DevmodeReader devmode(driver_, Devmode("walk"));
  ASSERT_TRUE(devmode.Loaded());
  for (const auto& [id, value] : std::initializer_list<std::pair<WORD, LONG>>{{12, 3}, {334, 1}, {321, 1}}) {
    EXPECT_EQ(devmode.Value(id), value) << id;
  }

  ASSERT_FALSE(source_.empty());
  const std::string two = source_ + "/tests/host/data/two_pages.script";
  const std::string grey = dir_ + "/grey.script";
  std::ofstream(grey) << "pen none\nbrush solid 120 124 120\nrect 72 120 172 170\n";
  std::string prints = PrintWith("job", source_ + "/data/sample_document/sample.script", "walk");
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"choices",
       {"@PJL SET PUNCH=1", "@PJL SET PUNCHPOSITION=RIGHT", "@PJL SET FOLD=2", "@PJL SET FOLDSIDE=OUTSIDE",
        "@PJL SET FOLDOPEN=RIGHT", "@PJL SET SLIPSHEET=PRINT", "@PJL SET SLIPSHEETTRAY=3", "@PJL SET OUTPUTMODE=GROUP",
        "@PJL SET IMAGEQUALITY=HIGH", "@PJL SET INSERTTRAY=3"}},
      {"more-choices", {"@PJL SET PUNCHPOSITION=TOP", "@PJL SET FOLDSIDE=INSIDE", "@PJL SET FOLDOPEN=LEFT"}},
  };
  for (const auto& [tag, lines] : expected) prints += PrintWith(tag + "-job", two, tag);
  prints += PrintWith("grey-off", grey, "") + PrintWith("grey-on", grey, "choices");
  const Outcome printed = RunList("prints", prints);
  ASSERT_EQ(printed.Exit(), 0) << printed.err;
  const std::vector<std::string> pjl = LeadingPjl(hostfx::ReadText(dir_ + "/job.prn"));
  for (const char* line : {"@PJL SET QTY=3", "@PJL SET HOLDTYPE=PRIVATE", "@PJL SET HOLDKEY=1234"}) {
    EXPECT_NE(std::find(pjl.begin(), pjl.end(), line), pjl.end()) << line;
  }
  for (const auto& [tag, lines] : expected) {
    SCOPED_TRACE(tag);
    const std::vector<std::string> job = PjlOf(hostfx::ReadText(OutPath(tag + "-job")));
    for (const std::string& line : lines) EXPECT_TRUE(Holds(job, line)) << line;
  }
  // A page of near greys is a colour page, and a grey one under grey correction.
  EXPECT_EQ(hostfx::Operators(hostfx::ReadText(OutPath("grey-off")), "Ec"),
            std::vector<std::string>{"Ec colour=2 tray=2 paper=5"});
  const std::vector<std::string> greyOn = hostfx::Operators(hostfx::ReadText(OutPath("grey-on")), "Ec");
  ASSERT_EQ(greyOn.size(), 1u);
  EXPECT_EQ(greyOn[0].rfind("Ec colour=1 ", 0), 0u) << greyOn[0];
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

// The device sheet: every tab visited, then the installed options of a black-and-white printer without a
// finisher, with the high-capacity tray but no side tray; OK. The tray list then lists the trays those options
// give, and so does the document sheet's paper source; the document sheet offers no colour and no finishing, and
// the job of an application that asks for colour, staples, holes, a fold and the finisher's tray is grey, without
// any finishing, to the main tray.
TEST_F(PrintSheetsHost, DeviceSheetWalkedAndItsOptionsDecideTheDocumentSheetsChoices)
{
  const int tabs = TabCount("device");
  ASSERT_GE(tabs, 1);
  const Outcome device = Sheets("device", "device",
                                Walk(tabs) +
                                    "tab 0\n"
                                    "select 3483 1        # black and white only\n"
                                    "tab 1\n"
                                    "select 1046 3        # no finisher\n"
                                    "select 3742 0\n"
                                    "select 1046 1        # the high-capacity tray\n"
                                    "select 3742 1\n"
                                    "entries \"fitted\"\n"
                                    "ok\n");
  ExpectCleanOk(device);
  const auto listed = [](const std::string& report, const std::string& tag, int control) {
    std::vector<std::string> entries;
    std::istringstream in(report);
    const std::string head = "entry " + tag + " " + std::to_string(control) + " ";
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(head, 0) == 0) entries.push_back(line.substr(line.find(": ") + 2));
    }
    return entries;
  };
  EXPECT_EQ(listed(device.out, "fitted", 1739),
            (std::vector<std::string>{"トレイ1", "トレイ2", "トレイ3", "トレイ4(大容量)"}));

  ASSERT_FALSE(source_.empty());
  const std::string two = source_ + "/tests/host/data/two_pages.script";
  const Outcome run = RunList("options", SheetsLine("offered", "document",
                                                    "entries \"p0\"\n"
                                                    "tab 1\n"
                                                    "entries \"p1\"\n"
                                                    "cancel\n") +
                                             PrintWith("asked", two, "",
                                                       " --set 270=2 --set 15=2 --set 320=1 --set 341=1 "
                                                       "--set 448=2 --set 331=2"));
  ASSERT_EQ(run.Exit(), 0) << run.err;
  const std::string offered = hostfx::ReadText(OutPath("offered"));
  EXPECT_NE(offered.find("sheets: cancelled (result 0)"), std::string::npos) << offered;
  EXPECT_EQ(offered.find("message 1:"), std::string::npos) << offered;
  EXPECT_EQ(listed(offered, "p1", 1016), (std::vector<std::string>{"自動選択", "トレイ1", "トレイ2", "トレイ3",
                                                                   "トレイ4(大容量)", "手差しトレイ", "インサーター"}));
  EXPECT_EQ(listed(offered, "p1", 1015), (std::vector<std::string>{"自動", "本体トレイ"}));
  for (const int finishing : {1018, 1019, 1020}) {
    EXPECT_EQ(listed(offered, "p1", finishing), std::vector<std::string>{"オフ"}) << finishing;
  }
  EXPECT_EQ(listed(offered, "p0", 1615), (std::vector<std::string>{"自動(カラー/白黒)", "グレースケール"}));
  const std::string asked = hostfx::ReadText(OutPath("asked"));
  const std::vector<std::string> pjl = PjlOf(asked);
  EXPECT_TRUE(Holds(pjl, "@PJL SET RENDERMODE=GRAYSCALE")) << asked;
  EXPECT_TRUE(Holds(pjl, "@PJL SET OUTBIN=12")) << asked;
  for (const char* command : {"@PJL SET STAPLE=", "@PJL SET PUNCH", "@PJL SET FOLD", "@PJL SET OUTBIN=2"}) {
    EXPECT_TRUE(std::none_of(pjl.begin(), pjl.end(), [&](const std::string& l) { return l.rfind(command, 0) == 0; }))
        << command << "\n" << asked;
  }
  for (const std::string& page : hostfx::Operators(asked, "Ec")) {
    EXPECT_EQ(page.rfind("Ec colour=1 ", 0), 0u) << page;
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
