// The print build's document and device sheets of the sample printer walked tab by tab by the sheets command, a
// person's changes on the first page and its details dialogs, and the DEVMODE written at OK printed through the
// driver: the printed job carries the changes.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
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
// Before the walk, the choices that only show once another is made, with the DEVMODE OK would give then: the
// punch's position (right, then top), the fold's side and opening (outside and right, then inside and left) and
// the slip sheets of the insert dialog, printed from tray 2, reach the job as the device's commands, and so do
// the grouped output, the image quality and the inserted sheets' tray of the feature list. The booklet radio is
// refused naming the finisher that makes none; colour matched by the system is the DEVMODE's ICM method, and the
// grey correction ticked turns a page of near greys into a grey page. After the walk, three copies, collated and not, and a front cover are chosen on the paper source page, each written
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
  // The booklet's refusal and the punch's move of the output ask once before the walk; then 裏面 and the passcode.
  EXPECT_NE(run.out.find("message 1: \"警告\" (style 0x30) answered ok: レイアウト を 製本 にすることはできません。"
                         "次の設定と同時に使用できません。\n\nフィニッシャー : フィニッシャーB\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("message 2: \"警告\" (style 0x41) answered ok: パンチ を 2穴 にすると"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("message 3: \"警告\" (style 0x30) answered ok: バナーシート の 裏面 は、"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("message 4: \"警告\" (style 0x30) answered ok: 暗証番号には"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("message 5:"), std::string::npos) << run.out;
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

  // No booklet; ICM by the system (DMICMMETHOD_SYSTEM) with its DEVMODE field; grey correction on.
  {
    hostfx::DevmodeReader choices(driver_, Devmode("choices"));
    ASSERT_TRUE(choices.Loaded());
    EXPECT_EQ(choices.Value(321), 0);
    EXPECT_EQ(choices.Value(22), 2);
    EXPECT_EQ(choices.Value(1289), 1);
  }

  const std::string two = source_ + "/tests/host/data/two_pages.script";
  const std::string grey = dir_ + "/grey.script";
  std::ofstream(grey) << "pen none\nbrush solid 120 124 120\nrect 72 120 172 170\n";
  std::string prints;
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"choices",
       {"@PJL SET PUNCH=1", "@PJL SET PUNCHPOSITION=RIGHT", "@PJL SET FOLD=2", "@PJL SET FOLDSIDE=OUTSIDE",
        "@PJL SET FOLDOPEN=RIGHT", "@PJL SET SLIPSHEET=PRINT", "@PJL SET SLIPSHEETTRAY=3", "@PJL SET OUTPUTMODE=GROUP",
        "@PJL SET IMAGEQUALITY=HIGH", "@PJL SET INSERTTRAY=3"}},
      {"more-choices", {"@PJL SET PUNCHPOSITION=TOP", "@PJL SET FOLDSIDE=INSIDE", "@PJL SET FOLDOPEN=LEFT"}},
  };
  for (const auto& [tag, lines] : expected) prints += PrintWith(tag + "-job", two, tag);
  prints += PrintWith("grey-off", grey, "") + PrintWith("grey-on", grey, "choices");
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
                  print("blank", three, covered, {"332=2", "1332=1", "8205=16908288"}) + prints);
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
