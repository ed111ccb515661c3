// A fax sent from the host on the fax build as a person sends it: the document's start opens the fax-send sheet,
// the recipients are typed in it and the cover sheet switched on, and the job goes through the real document
// events; the job read back names the recipients in order behind their cover pages, and the send list and every
// other temporary file of the driver are gone afterwards.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "tools/jobdump/page_raster.h"

namespace { namespace MIREL_UNITY_ID {

namespace fs = std::filesystem;
using hostfx::Outcome;

class FaxHost : public hostfx::HostFixture {
 protected:
  // Prints page 1 of the sample through the fax build with the actions played in the sheet the start opens.
  Outcome Send(const std::string& tag, const std::string& actions, std::vector<std::string> extra = {})
  {
    const std::string file = dir_ + "/" + tag + ".actions";
    std::ofstream(file) << actions;
    std::vector<std::string> args = {"--script", SampleFirstPage(), "--interface", "fax"};
    if (!actions.empty()) args.insert(args.end(), {"--actions", file});
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(tag, Args(tag, args));
  }

  // The driver's temporary files ("QVF....tmp") left anywhere under the root.
  std::vector<std::string> LeftTemporaryFiles() const
  {
    std::vector<std::string> left;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (it->is_regular_file() && name.size() > 3 && (name.rfind("QVF", 0) == 0 || name.rfind("qvf", 0) == 0)) {
        left.push_back(it->path().string());
      }
    }
    return left;
  }

  // What the listing says of the fax, in order: each spool job's start ("job"), its destination lines ("N:number")
  // and its cover pages ("cover").
  static std::vector<std::string> FaxOutline(const std::string& listing)
  {
    std::vector<std::string> outline{"job"};
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("-------- spool job", 0) == 0) outline.push_back("job");
      const size_t number = line.find("@FANU=");
      if (number != std::string::npos) {
        outline.push_back("N:" + line.substr(number + 6, line.find('{', number) - number - 6));
      }
      if (line.find("Mirel fax cover form") != std::string::npos) outline.push_back("cover");
    }
    return outline;
  }
};

// The text of an operand of a listing line ("name=value"), up to the next space.
std::string Operand(const std::string& line, const std::string& name)
{
  const size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 2;
  return line.substr(from, line.find(' ', from) - from);
}

constexpr char kThreeRecipientsWithCover[] =
    "type 4018 \"0301111\"\n"
    "click 4003          # add\n"
    "type 4018 \"0302222\"\n"
    "click 4003\n"
    "type 4018 \"0303333\"\n"
    "click 4003\n"
    "click 4023          # cover sheet\n"
    "ok\n";

TEST_F(FaxHost, ThreeRecipientsEnteredOnTheSheetGetTheirJobsWithCoverPages)
{
  const Outcome o = Send("three", kThreeRecipientsWithCover);
  ASSERT_EQ(o.Exit(), 0) << o.out << o.err;
  EXPECT_EQ(o.out.find("fault:"), std::string::npos) << o.out;
  EXPECT_EQ(FaxOutline(o.out), (std::vector<std::string>{"job", "N:0301111", "cover", "job", "N:0302222", "cover",
                                                          "job", "N:0303333", "cover"}))
      << o.out;
  EXPECT_TRUE(LeftTemporaryFiles().empty()) << LeftTemporaryFiles().front();
  // Every job read back whole: the reader refuses a paint before the page's paint mode, which the cover form
  // copied into each cover page once did; the form's comment keeps its quotes.
  EXPECT_EQ(o.out.find(" error: "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("EP count=22 text=\"\\\"Mirel fax cover form\\\"\""), std::string::npos) << o.out;
  // The cover page as the viewer draws it at 100 dpi: the form's rule across the head of the sheet (600 dpi
  // rows 300-330, columns 300-4660) under the cover texts.
  const Picture cover = ViewPage("three", 100);
  ASSERT_GT(cover.height, 700);
  int rule = 0;
  for (int x = 50; x < 777; ++x) rule += cover.At(x, 52)[0] < 100 ? 1 : 0;
  EXPECT_GT(rule, 700) << "the form's head rule";
  int texts = 0;
  for (int y = 60; y < 1000 && y < cover.height; ++y) {
    for (int x = 0; x < cover.width; ++x) texts += cover.At(x, y)[0] < 100 ? 1 : 0;
  }
  EXPECT_GT(texts, 500) << "the cover texts";
}

// A send list given on the command line is the job file the document events read: the same jobs, its copy is
// deleted with the job, and the user's own file stays.
TEST_F(FaxHost, ASendListFromTheCommandLineIsReadAsTheJobFile)
{
  // The send list as the fax-send sheet writes it: the header (tag, count) and an entry per recipient.
  std::string list(1442 + 742 * 3, '\0');
  const auto wide = [&list](size_t at, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) list[at + 2 * i] = text[i];
  };
  wide(0, "FDRL001");
  list[16] = 3;
  const char* numbers[] = {"0304444", "0305555", "0306666"};
  for (size_t i = 0; i < 3; ++i) wide(1442 + 742 * i + 2, numbers[i]);
  const std::string file = dir_ + "/send.lst";
  std::ofstream(file, std::ios::binary) << list;
  const Outcome o = Send("list", "", {"--fax-list", file, "--set", "376=1", "--set", "380=3"});
  ASSERT_EQ(o.Exit(), 0) << o.out << o.err;
  EXPECT_EQ(FaxOutline(o.out), (std::vector<std::string>{"job", "N:0304444", "cover", "job", "N:0305555", "cover",
                                                          "job", "N:0306666", "cover"}));
  EXPECT_TRUE(LeftTemporaryFiles().empty()) << LeftTemporaryFiles().front();
  EXPECT_TRUE(fs::exists(file));
}

// Cancelling the sheet cancels the document; nothing is left behind. Before it, an abbreviated code the device
// cannot have ("0": codes run from 1 to the model's highest, 999) is refused once when the user clicks elsewhere,
// and the edit gives way to what it showed before, so the next click passes without a second warning; a code in
// the range ("5") is taken.
TEST_F(FaxHost, ACancelledSheetPrintsNothingAndLeavesNoFile)
{
  const Outcome o = Send("cancel",
                         "select 4016 1       # abbreviated code\n"
                         "type 4018 \"0\"\n"
                         "click 4019\n"
                         "answer ok\n"
                         "click 4021\n"
                         "controls \"refused\"\n"
                         "type 4018 \"5\"\n"
                         "click 4019\n"
                         "controls \"taken\"\n"
                         "select 4016 0\n"
                         "type 4018 \"0301111\"\nclick 4003\ncancel\n");
  EXPECT_NE(o.Exit(), 0) << o.out << o.err;
  EXPECT_NE(o.err.find("cannot be started"), std::string::npos) << o.err;
  EXPECT_EQ(o.out.find("fault:"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("message 1: "), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("message 2: "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("control taken 4018 EDIT enabled sunken text=\"5\"\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("control refused 4018 EDIT enabled sunken text=\"\"\n"), std::string::npos) << o.out;
  EXPECT_TRUE(LeftTemporaryFiles().empty()) << LeftTemporaryFiles().front();
}

// The sample print of the cover-sheet dialog sends one page through the same document events: one spool job, to
// the first recipient only, with its cover page; its list and property files are gone afterwards. Before it, the
// time fields and the cover sheet's settings are dimmed, labels and all, until their box is ticked.
TEST_F(FaxHost, TheCoverSheetSamplePrintSendsOnePageToTheFirstRecipient)
{
  const Outcome o = Sheets("sample", "document",
                           "type 4018 \"0301111\"\n"
                           "click 4003\n"
                           "type 4018 \"0302222\"\n"
                           "click 4003\n"
                           "controls \"off\"\n"
                           "click 4010          # timed send\n"
                           "click 4023          # cover sheet\n"
                           "controls \"on\"\n"
                           "click 4024          # its settings\n"
                           "click 4101          # sample print\n"
                           "answer ok           # send the sample to the first recipient\n"
                           "click 1091\n"
                           "cancel\n",
                           {"--interface", "fax"});
  EXPECT_EQ(o.Exit(), 0) << o.out << o.err;
  EXPECT_NE(o.out.find("sheets: cancelled"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("fault:"), std::string::npos) << o.out;
  // Hour, minute (edits, up-downs and labels), day, and the cover sheet's settings button.
  for (const char* control : {"4011 EDIT", "4012 msctls_updown32", "4032 STATIC", "4015 EDIT", "4014 msctls_updown32",
                              "4036 STATIC", "4013 COMBOBOX", "4037 STATIC", "4024 BUTTON"}) {
    SCOPED_TRACE(control);
    EXPECT_NE(o.out.find(std::string("control off ") + control + " disabled"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(std::string("control on ") + control + " enabled"), std::string::npos) << o.out;
  }
  std::vector<std::string> jobs;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(root_ + "/spool/jobs", ec)) {
    jobs.push_back(hostfx::ReadText(e.path().string()));
  }
  ASSERT_EQ(jobs.size(), 1u) << o.out << o.err;
  EXPECT_NE(jobs[0].find("@FANU=0301111"), std::string::npos);
  EXPECT_EQ(jobs[0].find("0302222"), std::string::npos);
  EXPECT_NE(jobs[0].find("Mirel fax cover form"), std::string::npos);
  EXPECT_TRUE(LeftTemporaryFiles().empty()) << LeftTemporaryFiles().front();
}

// The cover page's texts reach the cover's device font (the sample's Shift-JIS face) as codes it has: no label
// (the resources' Japanese labels) turns into "?" on the way, whatever the system's code page, and the viewer
// draws each Japanese label as glyphs where the job places it. The recipient's name and company, the cover's
// title and comment and the sender's company and address, typed in Japanese as a Japanese user types them, are
// kept by the edits and printed; the sender's company, typed 50 bytes long, is held to its 40 bytes (20
// double-byte characters) as it is typed. The company, the comment and the address are typed over two lines
// (Enter between them, which those fields refused) and print as two lines, one under the other.
TEST_F(FaxHost, TheCoverLabelsReachTheDeviceWithoutQuestionMarks)
{
  const Outcome o = Send("labels",
                         "type 4018 \"0301111\"\n"
                         "type 4019 \"山田太郎\"     # name\n"
                         "type 4021 \"ミレル商事\r営業部\"   # company over two lines\n"
                         "click 4003\n"
                         "click 4023          # cover sheet\n"
                         "click 4024          # its settings\n"
                         "type 4107 \"四半期報告\"   # title\n"
                         "type 4108 \"よろしく\rお願いします\"\n"
                         "click 4106          # the sender dialog\n"
                         "click 4319          # a new sender\n"
                         "type 4302 \"佐藤花子\"\n"
                         "type 4303 \"あいうえおかきくけこさしすせそたちつてとなにぬねの\"\n"
                         "type 4304 \"東京都千代田区丸の内一丁目\r三番二号\"\n"
                         "controls \"sender\"\n"
                         "click 4320          # save\n"
                         "click 1092\n"
                         "controls \"cover\"\n"
                         "click 1092\n"
                         "ok\n");
  ASSERT_EQ(o.Exit(), 0) << o.out << o.err;
  EXPECT_NE(o.out.find("control sender 4303 EDIT enabled sunken text=\"あいうえおかきくけこさしすせそたちつてと\"\n"),
            std::string::npos) << o.out;
  EXPECT_NE(o.out.find("control cover 4116 COMBOBOX enabled items=2 selected=0 text=\"佐藤花子\""), std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("control sender 4304 EDIT enabled sunken text=\"東京都千代田区丸の内一丁目\\r\\n三番二号\"\n"),
            std::string::npos) << o.out;
  EXPECT_NE(o.out.find("control cover 4108 EDIT enabled sunken text=\"よろしく\\r\\nお願いします\"\n"), std::string::npos)
      << o.out;
  struct Run {
    double x, y, width, em;
  };
  std::vector<Run> japanese;
  std::vector<std::pair<std::string, double>> runs;  // each run's codes and its baseline
  std::string codes;
  std::istringstream in(o.out);
  bool cover = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find("Mirel fax cover form") != std::string::npos) cover = true;
    if (line.find("EndPage") != std::string::npos) cover = false;
    if (!cover || line.find(" Dd ") == std::string::npos) continue;
    const std::string run = Operand(line, "codes");
    EXPECT_EQ(run.find("003F"), std::string::npos) << line;
    codes += run + ";";
    runs.emplace_back(run, std::stod(Operand(line, "y")));
    // A label with double-byte codes: its box is its advances wide and a full-width advance (one em) high.
    bool doubleByte = false;
    std::istringstream each(run);
    for (std::string code; std::getline(each, code, ',');) doubleByte = doubleByte || std::stoul(code, nullptr, 16) > 0xFF;
    if (doubleByte) {
      Run r{std::stod(Operand(line, "x")), std::stod(Operand(line, "y")), 0, 0};
      std::istringstream advances(Operand(line, "advances"));
      for (std::string a; std::getline(advances, a, ',');) {
        r.width += std::stod(a);
        r.em = std::max(r.em, std::stod(a));
      }
      japanese.push_back(r);
    }
  }
  // "宛先:" and "コメント:" as Shift-JIS codes.
  EXPECT_NE(codes.find("88B6,90E6,003A;"), std::string::npos) << codes;
  EXPECT_NE(codes.find("8352,8381,8393,8367,003A;"), std::string::npos) << codes;
  EXPECT_EQ(o.out.find("message 1: "), std::string::npos) << o.out;
  for (const char* typed : {"8E52,9363,91BE,9859",          // 山田太郎
                            "837E,838C,838B,8FA4,8E96",     // ミレル商事
                            "8E6C,94BC,8AFA,95F1,8D90",     // 四半期報告
                            "82E6,82EB,82B5,82AD",          // よろしく
                            // the sender's company, あ to と and no further
                            ";82A0,82A2,82A4,82A6,82A8,82A9,82AB,82AD,82AF,82B1,82B3,82B5,82B7,82B9,82BB,82BD,82BF,82C2,"
                            "82C4,82C6;",
                            // 東京都千代田区丸の内一丁目, the sender's address
                            "938C,8B9E,9373,90E7,91E3,9363,8BE6,8ADB,82CC,93E0,88EA,929A,96DA"}) {
    EXPECT_NE(codes.find(typed), std::string::npos) << typed << " in " << codes;
  }
  ASSERT_GT(japanese.size(), 3u) << o.out;
  // The second line of each two-line text is a run of its own, lower on the page than its first line, and no line
  // break reaches the device as a character.
  EXPECT_EQ(codes.find("000D"), std::string::npos) << codes;
  EXPECT_EQ(codes.find("000A"), std::string::npos) << codes;
  const auto baseline = [&](const std::string& line) {
    for (const auto& [run, y] : runs) {
      if (run == line) return y;
    }
    return -1.0;
  };
  struct TwoLines {
    const char* first;
    const char* second;
  };
  const TwoLines twoLines[] = {
      {"837E,838C,838B,8FA4,8E96", "8963,8BC6,9594"},                                   // ミレル商事 / 営業部
      {"82E6,82EB,82B5,82AD", "82A8,8AE8,82A2,82B5,82DC,82B7"},                         // よろしく / お願いします
      {"938C,8B9E,9373,90E7,91E3,9363,8BE6,8ADB,82CC,93E0,88EA,929A,96DA", "8E4F,94D4,93F1,8D86"},  // ... / 三番二号
  };
  for (const TwoLines& t : twoLines) {
    SCOPED_TRACE(t.second);
    ASSERT_GT(baseline(t.first), 0.0) << codes;
    EXPECT_GT(baseline(t.second), baseline(t.first)) << codes;
  }

  // The viewer at 100 dots per inch: the job's 600 dpi positions are six times smaller.
  const std::string pages = dir_ + "/labels-pages";
  fs::create_directories(pages);
  const Outcome view = hostfx::RunProgram(MIREL_JOBDUMP, {"--png", pages, "--dpi", "100", dir_ + "/labels.prn"},
                                          dir_ + "/labels.view", dir_ + "/labels.viewerr");
  ASSERT_EQ(view.Exit(), 0) << view.err;
  EXPECT_EQ(view.err.find("page 1: not drawn"), std::string::npos) << view.err;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  ASSERT_EQ(view_ReadPng(pages + "/page-001.png", width, height, rgb), "");
  for (const Run& r : japanese) {
    SCOPED_TRACE("label at " + std::to_string(r.x) + "," + std::to_string(r.y));
    int dark = 0;
    for (int y = static_cast<int>((r.y - r.em) / 6); y <= static_cast<int>(r.y / 6); ++y) {
      for (int x = static_cast<int>(r.x / 6); x <= static_cast<int>((r.x + r.width) / 6); ++x) {
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        const std::uint8_t* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
        if (p[0] + p[1] + p[2] < 300) ++dark;
      }
    }
    EXPECT_GT(dark, 20);
  }
}

// On a Western system (code page 1252) a Japanese cover comment is refused once, as the person leaves it, with
// the fax texts' own warning, which speaks of the typed text (it named a password, a field the fax dialogs do not
// have); the dialog goes on (the warning repeated itself while the refused text stayed in the edit).
TEST_F(FaxHost, ARefusedCoverCommentIsWarnedOfOnceAsTypedText)
{
  const Outcome o = Sheets("refused", "document",
                           "click 4023          # cover sheet\n"
                           "click 4024          # its settings\n"
                           "type 4108 \"よろしく\"\n"
                           "click 4107          # on to the title\n"
                           "answer ok\n"
                           "click 1091\n"
                           "cancel\n",
                           {"--interface", "fax", "--locale", "en"});
  EXPECT_EQ(o.out.find("fault"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("message 2: "), std::string::npos) << o.out;
  const size_t first = o.out.find("message 1: ");
  ASSERT_NE(first, std::string::npos) << o.out;
  const std::string message = o.out.substr(first, o.out.find('\n', first) - first);
  EXPECT_NE(message.find("入力した文字列に使用できない文字が含まれています。"), std::string::npos) << message;
  EXPECT_EQ(message.find("パスワード"), std::string::npos) << message;
}

// The recipient details a person sets in the details dialog reach the recipient's destination line (a code list
// with a code too long is refused once, its earlier text back; it warned again at every answer): the dialog
// opens with "none" chosen among the box modes; the code list (mode 2) with its items 1 and 23 under list number 3
// becomes "{1" + list number 0003 + method 0 + the items filled to four digits + "}", and send option 1 becomes
// "{32}"; a second recipient's box 12 with its code 1234 becomes "{4" + 0012 + 1234 + "}" (the box number took no
// value while the model gave it no range), and its two texts "{5memo 1}" and "{6memo 2}". A timed send at 07:05
// today puts its time and day in the job's header, its minute typed last and OK pressed with the focus still in the
// field.
TEST_F(FaxHost, TheDetailsDialogsAndTheSendTimeReachTheJob)
{
  const Outcome o = Send("details",
                         "click 4010          # timed send at 07:05\n"
                         "type 4011 \"7\"\n"
                         "type 4018 \"0301111\"\n"
                         "click 4022          # details\n"
                         "controls \"details\"\n"
                         "click 4406          # code list\n"
                         "type 4407 \"3\"       # its list number\n"
                         "type 4409 \"1,2,345\"  # a code too long: refused once\n"
                         "click 4401\n"
                         "answer ok\n"
                         "type 4409 \"1,23\"\n"
                         "select 4401 1       # send option 1\n"
                         "click 1092\n"
                         "click 4003          # add\n"
                         "type 4018 \"0302222\"\n"
                         "click 4022\n"
                         "click 4403          # box 12 with its code\n"
                         "type 4404 \"12\"\n"
                         "type 4405 \"1234\"\n"
                         "type 4411 \"memo 1\"    # and the two texts\n"
                         "type 4412 \"memo 2\"\n"
                         "click 1092\n"
                         "click 4003\n"
                         "type 4015 \"5\"       # the minute typed last: OK with the focus in its field\n"
                         "ok\n"
                         "answer ok           # the same options for every recipient\n");
  ASSERT_EQ(o.Exit(), 0) << o.out << o.err;
  EXPECT_EQ(o.out.find("fault:"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("control details 4402 RADIO enabled check=1"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\"@FANU=0301111{10003000010023}{20}{32}\""), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\"@PJL SET FAXSENDTIME=07:05\""), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\"@PJL SET FAXSENDDAY=0\""), std::string::npos) << o.out;  // today
  EXPECT_NE(o.out.find("message 1: \"警告\" (style 0x30) answered ok: コードの入力が正しくありません。"), std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("\"@FANU=0302222{400121234}{20}{30}{5memo 1}{6memo 2}\""), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("message 3: "), std::string::npos) << o.out;
}

// The cover-sheet dialog opened from the fax page of the document sheet shows its preview: the white page with
// the cover texts drawn on it in the cover faces that the machine's fonts resolve. On the freshly installed
// printer a cover sheet drawn from a form takes the form the driver ships as soon as it is chosen: the cover sheet
// names it and its OK takes it without a form browsed for; the form dialog lists it, shows its folder, and both
// dialogs take it with OK; the form's label is dimmed exactly when its field is, and the form button while the
// built-in cover sheet is chosen.
TEST_F(FaxHost, TheCoverSheetDialogPreviewShowsThePageWithItsTexts)
{
  const std::string folder = dir_ + "/cover-snaps";
  const Outcome o = Sheets("preview", "document",
                           "type 4018 \"0301111\"\n"
                           "click 4003\n"
                           "click 4023          # cover sheet\n"
                           "click 4024          # its settings\n"
                           "type 4107 \"QUARTERLY FIGURES\"\n"
                           "snapshot\n"
                           "controls \"built-in\"\n"
                           "select 4103 1       # a cover sheet from a form: the model's own is named\n"
                           "controls \"form-kind\"\n"
                           "click 1092          # and taken at once\n"
                           "click 4024\n"
                           "click 4105          # the form dialog\n"
                           "select 4202 0       # the form the driver ships\n"
                           "controls \"forms\"\n"
                           "click 1092\n"
                           "controls \"taken\"\n"
                           "click 1092          # the cover sheet takes the form\n"
                           "cancel\n",
                           {"--interface", "fax", "--snapshot", folder});
  ASSERT_EQ(o.Exit(), 0) << o.out << o.err;
  EXPECT_EQ(o.out.find("fault"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("message 1: "), std::string::npos) << "no form refused: " << o.out;
  EXPECT_NE(o.out.find("control form-kind 4104 EDIT enabled sunken text=\"MIRELCVR\""), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("control taken 4104 EDIT enabled sunken text=\"MIRELCVR\""), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("control forms 4202 COMBOBOX enabled items=1 selected=0 text=\"MIRELCVR\""),
            std::string::npos) << o.out;
  // The report writes a backslash of a control's text as two.
  const std::string driverFolder = "C:\\\\Windows\\\\System32\\\\spool\\\\drivers\\\\x64\\\\3";
  EXPECT_NE(o.out.find("control forms 4201 EDIT enabled sunken text=\"" + driverFolder + "\""), std::string::npos)
      << o.out;
  // The state word after the control's class on its line of a listing.
  const auto state = [&](const std::string& tag, const std::string& control) {
    const size_t at = o.out.find("control " + tag + " " + control + " ");
    if (at == std::string::npos) return std::string("absent");
    const size_t from = at + tag.size() + control.size() + 10;
    return o.out.substr(from, o.out.find(' ', from) - from);
  };
  for (const char* tag : {"built-in", "form-kind"}) {
    SCOPED_TRACE(tag);
    EXPECT_NE(state(tag, "4104 EDIT"), "absent") << o.out;
    EXPECT_EQ(state(tag, "4129 STATIC"), state(tag, "4104 EDIT")) << o.out;
  }
  // The built-in cover sheet has no form file to choose.
  EXPECT_EQ(state("built-in", "4105 BUTTON"), "disabled") << o.out;
  EXPECT_EQ(state("form-kind", "4105 BUTTON"), "enabled") << o.out;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  ASSERT_EQ(view_ReadPng(folder + "/4100.png", width, height, rgb), "") << o.out;
  // The preview is the dialog's right-hand picture above the sample-print button: the page is the pure white
  // area there, and the texts are the dark pixels inside it.
  const auto at = [&](int x, int y) {
    return &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
  };
  int left = width, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height * 3 / 4; ++y) {
    for (int x = width * 63 / 100; x < width; ++x) {
      const std::uint8_t* p = at(x, y);
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  }
  ASSERT_GT(right - left, width / 4) << "the white page";
  ASSERT_GT(bottom - top, height / 3) << "the white page";
  size_t dark = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const std::uint8_t* p = at(x, y);
      if (p[0] + p[1] + p[2] < 300) ++dark;
    }
  }
  EXPECT_GT(dark, 200u) << "the cover texts and rules on the page";
}

// What a person types on the fax page as they send: a number added twice is asked about and added again (after
// the first add the emptied field kept the number as its own, and the same number typed again was dropped
// without a word); a number or name with characters the device does not take is refused once with the reason
// (it was refused without one). The Browse buttons take the file chosen: an address book, and a cover form in a
// folder with a dot in its name, which the cover page then prints on (the chooser's path was never stored).
TEST_F(FaxHost, TypedEntriesAreTakenOrRefusedWithTheReasonAndBrowseTakesTheFile)
{
  fs::create_directories(root_ + "/c/my.forms");
  fs::copy_file(driver_ + "/MIRELCVR.FRM", root_ + "/c/my.forms/COVER.FRM");
  fs::create_directories(root_ + "/c/books");
  std::ofstream(root_ + "/c/books/office.mab");
  const Outcome o = Send("typed",
                         "type 4018 \"0301111\"\n"
                         "click 4003          # add\n"
                         "type 4018 \"0301111\"\n"
                         "click 4003          # the same number again\n"
                         "answer ok\n"
                         "type 4018 \"12-3\"\n"
                         "click 4003\n"
                         "answer ok\n"
                         "type 4018 \"12#\"\n"
                         "click 4003\n"
                         "answer ok\n"
                         "type 4019 \"ｱｲｳ\"     # a name in half-width katakana\n"
                         "click 4021\n"
                         "answer ok\n"
                         "controls \"refused\"\n"
                         "choose \"C:\\\\books\\\\office.mab\"\n"
                         "click 4009          # address book: Browse\n"
                         "controls \"book\"\n"
                         "click 4023          # cover sheet\n"
                         "click 4024          # its settings\n"
                         "select 4103 1       # from a form\n"
                         "click 4105\n"
                         "choose \"C:\\\\my.forms\\\\COVER.FRM\"\n"
                         "click 4209          # Browse\n"
                         "click 1092\n"
                         "controls \"form\"\n"
                         "click 1092\n"
                         "ok\n");
  ASSERT_EQ(o.Exit(), 0) << o.out << o.err;
  EXPECT_EQ(o.out.find("fault:"), std::string::npos) << o.out;
  const auto message = [&](int n) {
    const size_t at = o.out.find("message " + std::to_string(n) + ": ");
    return at == std::string::npos ? std::string() : o.out.substr(at, o.out.find('\n', at) - at);
  };
  EXPECT_NE(message(1).find("同じ宛先"), std::string::npos) << o.out;
  for (int n : {2, 3}) EXPECT_NE(message(n).find("ファクス番号に使用できない文字"), std::string::npos) << o.out;
  EXPECT_NE(message(4).find("使用できない文字"), std::string::npos) << o.out;
  EXPECT_EQ(message(5), "") << o.out;
  for (const char* field : {"4018", "4019"}) {
    EXPECT_NE(o.out.find(std::string("control refused ") + field + " EDIT enabled sunken text=\"\"\n"), std::string::npos)
        << o.out;
  }
  EXPECT_NE(o.out.find("control book 4008 COMBOBOX enabled items=0 selected=-1 text=\"C:\\\\books\\\\office.mab\"\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("control form 4104 EDIT enabled sunken text=\"COVER\"\n"), std::string::npos) << o.out;
  size_t numbers = 0;
  for (size_t at = o.out.find("\"@FANU="); at != std::string::npos; at = o.out.find("\"@FANU=", at + 1)) {
    EXPECT_EQ(o.out.compare(at, 15, "\"@FANU=0301111{"), 0) << o.out.substr(at, 30);
    ++numbers;
  }
  EXPECT_EQ(numbers, 2u) << o.out;
  EXPECT_NE(o.out.find(" Eg count=5 name=\"COVER\""), std::string::npos) << "the cover page on the chosen form";
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
