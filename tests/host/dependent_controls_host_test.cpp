// The controls that only mean something while a choice is made, met where a person meets them: each dialog is
// opened with the choice off and read, the choice is made and the dialog read again. Paper names are read as the
// paper list shows them.
#include <filesystem>
#include <string>

#include "host_fixture.h"

namespace {
namespace MIREL_UNITY_ID {

using hostfx::Outcome;

class DependentControlsHost : public hostfx::HostFixture {
 protected:
  // Every control of `tag` listed with the state, e.g. {"1213 COMBOBOX", "1214 STATIC"}, reads `state` in the
  // report of the sheets run.
  static void ExpectState(const std::string& report, const std::string& tag, const std::vector<std::string>& controls,
                          const std::string& state)
  {
    for (const std::string& control : controls) {
      SCOPED_TRACE(tag + " " + control);
      EXPECT_NE(report.find("control " + tag + " " + control + " " + state), std::string::npos) << report;
    }
  }
  // A line of a run list: the sheets of `kind` played with `actions` (written to <dir>/<tag>.actions), what they
  // print to OutPath(tag), a document sheet's DEVMODE to DevmodePath(tag).
  [[nodiscard]] std::string SheetsLine(const std::string& tag, const std::string& kind, const std::string& actions,
                                       const std::string& more = "") const
  {
    const std::string file = dir_ + "/" + tag + ".actions";
    std::ofstream(file) << actions;
    std::string line = "sheets " + kind + more + " --actions \"" + file + "\" --stdout \"" + OutPath(tag) + "\"";
    if (kind == "document") line += " --devmode \"" + DevmodePath(tag) + "\"";
    return line + "\n";
  }
  // Off under the first tag, on under the second.
  static void ExpectFollows(const std::string& report, const std::string& off, const std::string& on,
                            const std::vector<std::string>& controls)
  {
    ExpectState(report, off, controls, "disabled");
    ExpectState(report, on, controls, "enabled");
  }
};

// The print build's document sheet: each dependent control dimmed while its choice is off and live once it is on.
// The paper list names the papers in Japanese, and the dialogs show the values they hold.
TEST_F(DependentControlsHost, PrintDialogsDimWhatTheirChoiceLeavesUnused)
{
  ASSERT_NO_FATAL_FAILURE(UseBookletFinisher());
  const Outcome run = Sheets("print", "document",
                             "tab 0\n"
                             "controls \"p1\"\n"
                             "click 1184         # manual zoom\n"
                             "select 1351 1      # two pages a sheet\n"
                             "select 1006 0      # the first paper of the list\n"
                             "controls \"p2\"\n"
                             "select 1351 0\n"
                             "click 1184\n"
                             "tab 1\n"
                             "click 1001         # inserts\n"
                             "controls \"feed0\"\n"
                             "click 1211\n"
                             "controls \"feed1\"\n"
                             "click 1091\n"
                             "click 1003         # finishing\n"
                             "controls \"fin0\"\n"
                             "click 1531\n"
                             "controls \"fin1\"\n"
                             "click 1091\n"
                             "click 1004         # banner sheet\n"
                             "controls \"ban0\"\n"
                             "select 1558 1\n"
                             "controls \"ban1\"\n"
                             "click 1091\n"
                             "tab 2\n"
                             "click 1091         # colour balance\n"
                             "controls \"bal0\"\n"
                             "click 1227\n"
                             "controls \"bal1\"\n"
                             "click 2\n"
                             "click 1088         # colour profiles\n"
                             "controls \"prof0\"\n"
                             "click 1192\n"
                             "controls \"prof1\"\n"
                             "click 2\n"
                             "tab 3\n"
                             "click 1091         # annotations\n"
                             "controls \"ann0\"\n"
                             "click 1369\n"
                             "controls \"ann1\"\n"
                             "click 1091\n"
                             "tab 0\n"
                             "click 1354         # page setup: binding\n"
                             "controls \"bind0\"\n"
                             "select 1006 1\n"
                             "controls \"bind1\"\n"
                             "click 2\n"
                             "click 1352         # details: layout\n"
                             "controls \"lay0\"\n"
                             "click 1514\n"
                             "controls \"lay1\"\n"
                             "click 1091\n"
                             "select 1013 2      # the booklet preset\n"
                             "click 1352\n"
                             "controls \"lay2\"\n"
                             "click 1505         # the shift, then its amount\n"
                             "controls \"lay3\"\n"
                             "click 1506\n"
                             "controls \"lay4\"\n"
                             "click 1091\n"
                             "cancel\n");
  ASSERT_EQ(run.Exit(), 0) << run.out << run.err;
  EXPECT_EQ(run.out.find("fault"), std::string::npos) << run.out;
  const std::string& r = run.out;

  // First page: at one page a sheet there is no page order, and without manual zoom no zoom to type.
  ExpectFollows(r, "p1", "p2", {"1107 COMBOBOX", "1176 STATIC", "1010 EDIT", "1177 STATIC"});
  EXPECT_NE(r.find("control p2 1006 COMBOBOX enabled items=31 selected=0 text=\"レター\""), std::string::npos) << r;
  // Inserts: the feed's paper, tray and type follow 給紙方法を指定する.
  ExpectFollows(r, "feed0", "feed1",
                {"1213 COMBOBOX", "1214 STATIC", "1210 COMBOBOX", "1209 STATIC", "2711 COMBOBOX", "2710 STATIC"});
  // Finishing: everything follows 仕上げを指定する.
  ExpectFollows(r, "fin0", "fin1",
                {"1529 COMBOBOX", "1528 STATIC", "1007 COMBOBOX", "1009 COMBOBOX", "1779 COMBOBOX", "1532 COMBOBOX",
                 "1533 BUTTON"});
  // The position radios and their frame are dimmed together while no finishing is chosen.
  ExpectState(r, "fin0", {"1522 BUTTON", "1780 RADIO", "1781 RADIO", "1782 RADIO"}, "disabled");
  // Banner sheet: its tray and paper follow the sheet; the duplex note is no model's of these and never shows.
  ExpectFollows(r, "ban0", "ban1", {"1560 COMBOBOX", "1559 STATIC", "1562 COMBOBOX", "1561 STATIC"});
  EXPECT_EQ(r.find(" 1573 STATIC"), std::string::npos) << r;
  // Colour balance: the colour, the level rows with their labels and the grid follow カラーバランスを調整する.
  ExpectFollows(r, "bal0", "bal1",
                {"1232 STATIC", "1226 COMBOBOX", "1233 STATIC", "2600 EDIT", "2603 msctls_updown32", "1234 STATIC",
                 "1235 STATIC", "2602 EDIT", "2607 STATIC"});
  // Colour profiles: nothing to choose under 使用しない.
  ExpectFollows(r, "prof0", "prof1", {"1196 COMBOBOX", "1193 STATIC", "1195 COMBOBOX", "1194 STATIC"});
  // Annotations: an item not printed has no position and no font.
  ExpectFollows(r, "ann0", "ann1", {"1603 RADIO", "1613 STATIC", "1581 COMBOBOX", "1580 STATIC", "1583 COMBOBOX"});
  // Binding margins: none under とじ位置 なし.
  ExpectFollows(r, "bind0", "bind1",
                {"1201 BUTTON", "1204 EDIT", "1202 STATIC", "1010 EDIT", "1203 STATIC", "1029 msctls_updown32"});
  // Layout: poster controls under ポスター, booklet controls under 製本 with the booklet frame and its unit always
  // shown; the split and unit counts are the model's.
  ExpectFollows(r, "lay0", "lay1", {"1476 COMBOBOX", "1475 STATIC", "1477 BUTTON"});
  ExpectState(r, "lay1", {"1498 BUTTON", "1496 RADIO", "1501 EDIT", "1503 STATIC", "2987 COMBOBOX"}, "disabled");
  ExpectFollows(r, "lay0", "lay2", {"1498 BUTTON", "1496 RADIO", "1507 RADIO", "1501 EDIT", "1503 STATIC"});
  EXPECT_NE(r.find("control lay0 1501 EDIT disabled text=\"5\""), std::string::npos) << r;
  EXPECT_NE(r.find("control lay0 1777 STATIC disabled text=\"製本単位の枚数: 15枚\""), std::string::npos) << r;
  ExpectState(r, "lay2", {"1476 COMBOBOX"}, "disabled");
  // The shift's amount, its range, unit and the unit row wait for 補正量を指定する as well as for the shift; the
  // booklet's two icons stand under the preview.
  const std::vector<std::string> amount = {"1509 EDIT", "1510 msctls_updown32", "1511 STATIC", "1533 STATIC",
                                           "1751 STATIC", "1752 RADIO", "1753 RADIO"};
  ExpectFollows(r, "lay3", "lay4", amount);
  ExpectState(r, "lay3", {"1506 BUTTON"}, "enabled");
  ExpectState(r, "lay2", {"1531 STATIC", "1508 STATIC"}, "enabled picture");
}

// The poster's and booklet's switches of the details dialog and the finishing's margin switch: ticked, kept over OK
// and reopening with their model's labels and range, and seen in the job: the poster's marks on every tile, the
// booklet (chosen by its radio on a printer whose finisher makes booklets) with its creep in the pages' placement,
// the printer's fold and the margin shift as the device's commands.
TEST_F(DependentControlsHost, LayoutSwitchesAreKeptAndReachTheJob)
{
  ASSERT_NO_FATAL_FAILURE(UseBookletFinisher());
  const std::string page = SampleFirstPage();
  ASSERT_FALSE(page.empty());
  const std::string booklet = SheetsLine("booklet-sheet", "document",
                                         "tab 0\n"
                                         "click 1352         # details: the booklet by its radio\n"
                                         "click 1515\n"
                                         "click 1505\n"
                                         "click 1506\n"
                                         "type 1509 \"3\"\n"
                                         "click 1521\n"
                                         "click 1092\n"
                                         "click 1352\n"
                                         "controls \"booklet\"\n"
                                         "click 1091\n"
                                         "tab 1\n"
                                         "click 1003         # finishing\n"
                                         "click 1531\n"
                                         "click 1533\n"
                                         "click 1092\n"
                                         "click 1003\n"
                                         "controls \"finishing\"\n"
                                         "click 1091\n"
                                         "ok\n");
  const std::string poster = SheetsLine("poster-sheet", "document",
                                        "tab 0\n"
                                        "click 1352\n"
                                        "click 1514\n"
                                        "click 1477\n"
                                        "click 1092\n"
                                        "click 1352\n"
                                        "controls \"poster\"\n"
                                        "click 1091\n"
                                        "ok\n");
  const auto print = [&](const std::string& tag, const std::string& devmode, const std::string& more) {
    return "--script \"" + page + "\" --job-devmode \"" + DevmodePath(devmode) + "\" --out \"" + dir_ + "/" + tag +
           ".prn\" --stdout \"" + OutPath(tag) + "\"" + more + "\n";
  };
  const Outcome run = RunList("switches", booklet + poster + print("booklet", "booklet-sheet", "") +
                                              print("plain-booklet", "booklet-sheet", " --set 1291=0") +
                                              print("poster", "poster-sheet", ""));
  ASSERT_EQ(run.Exit(), 0) << run.out << run.err;
  const std::string r = hostfx::ReadText(OutPath("booklet-sheet")) + hostfx::ReadText(OutPath("poster-sheet"));
  EXPECT_EQ(r.find("fault"), std::string::npos) << r;
  for (const char* line : {"control booklet 1505 BUTTON enabled check=1 text=\"ずれ補正をする(&I)\"",
                           "control booklet 1506 BUTTON enabled check=1 text=\"補正量を指定する(&F)\"",
                           "control booklet 1509 EDIT enabled text=\"3\"",
                           "control booklet 1511 STATIC enabled text=\"補正量(0 - 20 mm)(&W):\"",
                           "control booklet 1521 BUTTON enabled check=1 text=\"製本する(&B)\"",
                           "control finishing 1533 BUTTON enabled check=1 text=\"余白を調整する(&C)\"",
                           "control poster 1477 BUTTON enabled check=1 text=\"トンボを印刷する(&A)\""}) {
    EXPECT_NE(r.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << r;
  }

  const std::string job = hostfx::ReadText(OutPath("booklet"));
  EXPECT_NE(job.find("PJL \"@PJL SET BOOKLET=ON\""), std::string::npos) << job;
  EXPECT_NE(job.find("PJL \"@PJL SET BOOKLETFOLD=ON\""), std::string::npos) << job;
  EXPECT_NE(job.find("PJL \"@PJL SET MARGINSHIFT=AUTO\""), std::string::npos) << job;
  // 3 mm of creep shrinks the pages on their halves against the same booklet without it.
  const std::vector<std::string> creep = hostfx::Operators(job, "Aa");
  const std::vector<std::string> plain = hostfx::Operators(hostfx::ReadText(OutPath("plain-booklet")), "Aa");
  ASSERT_FALSE(creep.empty());
  EXPECT_EQ(creep.size(), plain.size());
  EXPECT_NE(creep, plain);
  // The marks' dash pattern once on each of the 2 x 2 tiles of the page.
  EXPECT_EQ(hostfx::Operators(hostfx::ReadText(OutPath("poster")), "AH").size(), 4u);
}

// The fax build, its document and device sheets in one host: the details' box fields follow the box mode (greyed
// numbers empty, a kept number back with its mode), the address book offers nothing on a fresh root and is dimmed,
// the form dialog shows its one form chosen, and the dial prefixes are named A and B on the device page as in the
// dial-option dialog.
TEST_F(DependentControlsHost, FaxDialogsDimWhatTheirChoiceLeavesUnused)
{
  const std::string document = SheetsLine("fax-document", "document",
                                          "tab 0\n"
                                          "controls \"page\"\n"
                                          "click 4022         # details\n"
                                          "controls \"none\"\n"
                                          "click 4403\n"
                                          "controls \"box\"\n"
                                          "type 4404 \"12\"\n"
                                          "key tab\n"
                                          "controls \"typed\"\n"
                                          "click 4402\n"
                                          "controls \"none2\"\n"
                                          "click 4403\n"
                                          "controls \"back\"\n"
                                          "click 4406\n"
                                          "controls \"list\"\n"
                                          "click 1091\n"
                                          "click 4023         # cover sheet, its settings, its form\n"
                                          "click 4024\n"
                                          "select 4103 1\n"
                                          "click 4105\n"
                                          "controls \"form\"\n"
                                          "click 1091\n"
                                          "click 1091\n"
                                          "cancel\n",
                                          " --interface fax");
  const std::string device = SheetsLine("fax-device", "device",
                                        "tab 0\n"
                                        "controls \"identity\"\n"
                                        "click 3477\n"
                                        "controls \"dial\"\n"
                                        "click 1091\n"
                                        "cancel\n",
                                        " --interface fax");
  const Outcome run = RunList("fax", document + device);
  ASSERT_EQ(run.Exit(), 0) << run.out << run.err;
  const std::string r = hostfx::ReadText(OutPath("fax-document")) + hostfx::ReadText(OutPath("fax-device"));
  EXPECT_EQ(r.find("fault"), std::string::npos) << r;

  const std::vector<std::string> box = {"4404 EDIT", "4414 STATIC", "4405 EDIT", "4415 STATIC"};
  const std::vector<std::string> list = {"4407 EDIT", "4416 STATIC", "4408 COMBOBOX", "4417 STATIC", "4409 EDIT",
                                         "4418 STATIC"};
  ExpectFollows(r, "none", "box", box);
  ExpectFollows(r, "none", "list", list);
  ExpectState(r, "box", list, "disabled");
  ExpectState(r, "list", box, "disabled");
  // The numbers of a mode not chosen are greyed empty, never a lone "0"; the box number shows again what it held
  // when its mode comes back.
  for (const char* tag : {"none", "none2"}) {
    for (const char* number : {"4404", "4407"}) {
      SCOPED_TRACE(std::string(tag) + " " + number);
      EXPECT_NE(r.find(std::string("control ") + tag + " " + number + " EDIT disabled sunken text=\"\"\n"),
                std::string::npos) << r;
    }
  }
  const auto shown = [&r](const std::string& tag) {
    const std::string start = "control " + tag + " 4404 EDIT enabled sunken text=";
    const size_t at = r.find(start);
    if (at == std::string::npos) return std::string("(not shown)");
    return r.substr(at + start.size(), r.find('\n', at) - at - start.size());
  };
  EXPECT_NE(shown("back"), "(not shown)");
  EXPECT_EQ(shown("back"), shown("typed"));
  ExpectState(r, "page", {"4008 COMBOBOX", "4035 STATIC"}, "disabled");
  // Every label and choice of the details carries its access key, as a Japanese dialog writes it.
  for (const char* line :
       {"4402 RADIO enabled check=1 group text=\"指定しない(&N)\"",
        "4403 RADIO enabled check=0 text=\"ボックス(&B)\"", "4415 STATIC disabled text=\"パスワード(&W):\"",
        "4406 RADIO enabled check=0 text=\"コードリスト(&D)\"", "4418 STATIC disabled text=\"コード(&C):\"",
        "4419 STATIC enabled text=\"テキスト1(&1):\"", "4420 STATIC enabled text=\"テキスト2(&2):\""}) {
    EXPECT_NE(r.find(std::string("control none ") + line + "\n"), std::string::npos) << line << "\n" << r;
  }
  EXPECT_NE(r.find("control form 4202 COMBOBOX enabled items=1 selected=0 text=\"MIRELCVR\""), std::string::npos) << r;
  EXPECT_NE(r.find("control identity 4615 STATIC enabled text=\"外線発信番号A(&1):\""), std::string::npos) << r;
  EXPECT_NE(r.find("control identity 4616 STATIC enabled text=\"外線発信番号B(&2):\""), std::string::npos) << r;
  EXPECT_NE(r.find("control dial 4804 STATIC enabled text=\"回線種別(外線発信番号&A):\""), std::string::npos) << r;
}

// A monochrome model of print and fax jobs (the gallery's mono variant) in one host: the way an account is checked
// follows 部門管理 (a combo's choice), the number list's trays stay listed and dimmed with their unused paper source,
// and the fax page's choices and their group captions follow the job's being sent as a fax.
TEST_F(DependentControlsHost, ChoicesOfCombosDimWhatTheyLeaveUnused)
{
  ASSERT_TRUE(MirrorDriverFolder("driver"));
  for (const char* file : {"MIRELSMA.DDD", "MIRELSMA.DDL", "MIRELSMA.XRS"}) {
    std::error_code ec;
    std::filesystem::copy_file(std::string(MIREL_GALLERY_MODELS) + "/" + file, driver_ + "/" + file, ec);
    ASSERT_FALSE(ec) << file << ": " << ec.message();
  }
  const std::string model = " --model MIRELSMA.DDD --printer \"Mirel mono\"";
  const std::string device = SheetsLine("mono-device", "device",
                                        "tab 0\n"
                                        "controls \"off\"\n"
                                        "select 3474 1      # accounts kept\n"
                                        "controls \"on\"\n"
                                        "cancel\n",
                                        model);
  const std::string document = SheetsLine("mono-document", "document",
                                          "tab 5              # the fax page\n"
                                          "controls \"print\"\n"
                                          "tab 0\n"
                                          "select 1699 5      # sent as a fax\n"
                                          "tab 5\n"
                                          "controls \"fax\"\n"
                                          "tab 2\n"
                                          "click 1004         # the number list\n"
                                          "controls \"list\"\n"
                                          "click 1091\n"
                                          "cancel\n",
                                          model);
  const Outcome run = RunList("mono", device + document);
  ASSERT_EQ(run.Exit(), 0) << run.out << run.err;
  const std::string r = hostfx::ReadText(OutPath("mono-device")) + hostfx::ReadText(OutPath("mono-document"));
  EXPECT_EQ(r.find("fault"), std::string::npos) << r;
  ExpectFollows(r, "off", "on", {"3486 COMBOBOX", "3485 STATIC"});
  ExpectFollows(r, "print", "fax", {"6000 BUTTON", "6001 RADIO", "6005 BUTTON", "6006 RADIO", "6009 BUTTON"});
  // A paper source not used shows its tray dimmed, its list kept.
  EXPECT_NE(r.find("control list 1629 COMBOBOX disabled items=5 selected=1 text=\"トレイ2\""), std::string::npos) << r;
  EXPECT_NE(r.find("control list 1628 COMBOBOX enabled items=5"), std::string::npos) << r;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
