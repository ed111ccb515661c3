// A stamp made on the stamp page of the sample printer by the sheet script: the new-stamp dialog takes the typed
// Japanese name and text (the text held to its bytes in the system's code page), the DEVMODE written after OK
// carries them, and a page printed with that DEVMODE draws the stamp's text, as the job reader lists it.
// Built-in stamp 1 prints its Japanese characters as shapes of their own. Every built-in stamp prints inside the
// page, and inside its cell when several pages share a sheet, from A4 down to a postcard.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host_fixture.h"
#include "tools/jobdump/job_view.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Outcome;

// Offsets of the stamp's name and text in the DEVMODE, with their capacities in bytes.
constexpr size_t kNameOffset = 382;
constexpr size_t kNameBytes = 66;
constexpr size_t kTextOffset = 448;
constexpr size_t kTextBytes = 130;
// The face of the stamp's font (the face name of its LOGFONTW).
constexpr size_t kFaceOffset = 616;
constexpr size_t kFaceBytes = 64;

// The glyphs a job's listing defines and draws: each glyph outline it defines ("length=... points=..."), and
// each glyph it places (DI), by the offset of the glyph it names.
struct JobGlyphs {
  std::vector<std::string> outlines;
  std::vector<std::string> placed;
};

JobGlyphs ListedGlyphs(const std::string& listing)
{
  JobGlyphs glyphs;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (const size_t at = line.find("glyph outline "); at != std::string::npos) {
      glyphs.outlines.push_back(line.substr(at + 14, line.find(" operations") - at - 14));
    }
    if (line.find(" DI ") != std::string::npos) glyphs.placed.push_back(line.substr(line.find("offset=")));
  }
  return glyphs;
}

using StampHost = hostfx::HostFixture;

// A stamp text of 40 double-byte characters (80 bytes of code page 932), typed as a Japanese user types it; the
// text field holds 64 bytes, so the first 32 characters are kept.
constexpr char kTypedText[] = "社外秘扱いの書類ですので取り扱いには十分ご注意ください。よろしくお願いします。";
constexpr char16_t kKeptText[] = u"社外秘扱いの書類ですので取り扱いには十分ご注意ください。よろしく";

TEST_F(StampHost, AStampMadeOnTheStampPagePrintsWithTheJob)
{
  const Outcome sheets = Sheets("stamp", "document",
                                "tab 3                # stamps and annotations\n"
                                "select 1361 1        # built-in stamp 1, kept under its Japanese name\n"
                                "click 1359\n"
                                "click 1408\n"
                                "click 1358           # a new stamp\n"
                                "type 1369 \"ホストの印\"\n"
                                "type 1388 \"" + std::string(kTypedText) + "\"\n"
                                "click 1408           # the dialog's OK: the stamp is stored and chosen\n"
                                "ok\n");
  ASSERT_EQ(sheets.Exit(), 0) << sheets.out << sheets.err;
  EXPECT_NE(sheets.out.find("sheets: ok (result 1)"), std::string::npos) << sheets.out;
  EXPECT_EQ(sheets.out.find("fault"), std::string::npos) << sheets.out;
  EXPECT_EQ(sheets.out.find("message 1: "), std::string::npos) << sheets.out;
  const std::string bytes = Devmode("stamp");
  ASSERT_EQ(bytes.size(), hostfx::kDevmodeBytes);
  EXPECT_EQ(hostfx::FieldWide(bytes, kNameOffset, kNameBytes), u"ホストの印");
  EXPECT_EQ(hostfx::FieldWide(bytes, kTextOffset, kTextBytes), kKeptText);
  // The face the new stamp took is kept under the name the face list shows on a Japanese system.
  EXPECT_EQ(hostfx::FieldWide(bytes, kFaceOffset, kFaceBytes), u"ＭＳ ゴシック");

  // A line printed with that DEVMODE: its only text is the stamp, drawn glyph by glyph in a face of that name,
  // each of the 32 characters kept placed and each of its 26 different characters defined once, as a shape of its
  // own.
  const std::string script = dir_ + "/line.script";
  std::ofstream(script) << "line 10 10 20 20\n";
  const Outcome print = Run("print", Args("job", {"--script", script, "--job-devmode", DevmodePath("stamp")}));
  ASSERT_EQ(print.Exit(), 0) << print.err;
  const JobGlyphs glyphs = ListedGlyphs(print.out);
  EXPECT_EQ(glyphs.placed.size(), 32u) << print.out;
  EXPECT_EQ(std::set<std::string>(glyphs.placed.begin(), glyphs.placed.end()).size(), 26u) << print.out;
  EXPECT_EQ(glyphs.outlines.size(), 26u) << print.out;
  for (const std::string& o : glyphs.outlines) EXPECT_EQ(o.find("points=0"), std::string::npos) << o;
}

// Rows of the stamp list right after a stamp was made in the new-stamp dialog: the new stamp's row (after the
// "none" row and the six built-in stamps) chooses it again after another row was chosen, and the "none" row leaves
// the document without a stamp, its first-page-only box dimmed. A stamp made under a built-in's name (社外秘,
// after the question whether to overwrite it) is the user's to delete: its delete button is enabled, and after
// the deletion the built-in's row prints the built-in's own text again.
TEST_F(StampHost, TheListsRowsChooseTheirStampRightAfterTheDialog)
{
  struct Case {
    const char* tag;
    const char* made;  // the new stamp's name (the cases share the user's store)
    const char* choices;
    std::u16string name;
    std::u16string text;
    const char* box;  // the state of the box that places the stamp on the first page only
  };
  const Case cases[] = {
      {"again", "最初の印", "select 1361 1        # a built-in stamp\nselect 1361 7        # the new stamp's row\n",
       u"最初の印", u"ONE", "enabled"},
      {"none", "Second", "select 1361 0        # none\n", u"", u"", "disabled"},
      {"builtin", "社外秘",
       "answer ok            # overwrite the built-in of that name\n"
       "controls \"mine\"\n"
       "click 1360           # delete the stamp made\n"
       "answer ok\n"
       "select 1361 1        # the built-in's row\n",
       u"社外秘", u"社外秘", "enabled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const Outcome sheets = Sheets(c.tag, "document",
                                  std::string("tab 3\n"
                                              "click 1358\n"
                                              "type 1369 \"") +
                                      c.made +
                                      "\"\n"
                                      "type 1388 \"ONE\"\n"
                                      "click 1408\n" +
                                      c.choices + "controls \"rows\"\nok\n");
    ASSERT_EQ(sheets.Exit(), 0) << sheets.out << sheets.err;
    EXPECT_EQ(sheets.out.find("fault"), std::string::npos) << sheets.out;
    EXPECT_NE(sheets.out.find(std::string("control rows 1362 BUTTON ") + c.box + " "), std::string::npos) << sheets.out;
    const std::string bytes = Devmode(c.tag);
    ASSERT_EQ(bytes.size(), hostfx::kDevmodeBytes);
    EXPECT_EQ(hostfx::FieldWide(bytes, kNameOffset, kNameBytes), c.name);
    EXPECT_EQ(hostfx::FieldWide(bytes, kTextOffset, kTextBytes), c.text);
    if (std::string(c.tag) == "builtin") {
      EXPECT_NE(sheets.out.find("control mine 1360 BUTTON enabled "), std::string::npos) << sheets.out;
      EXPECT_NE(sheets.out.find("message 2: "), std::string::npos) << "the overwrite and delete questions";
      EXPECT_EQ(sheets.out.find("message 3: "), std::string::npos) << sheets.out;
    }
  }
}

// Each stamp dialog opens with its stamp's face chosen in the face list, though the machine has no font of that
// name: the layer lists the system faces its font rules stand in for, by their Japanese names as a Japanese system
// does. The new stamp takes the default font's face; built-in stamp 1 is in "MS Gothic", stamp 5 in "MS Mincho",
// shown as "ＭＳ ゴシック" and "ＭＳ 明朝". After the dialogs close the page shows no label of a field it hides (the
// save-copy labels stood there alone).
// The angle field of the new-stamp dialog keeps an angle typed within -90 to 90 degrees, in degrees (it is stored
// in tenths), and moves the trackbar to it; one beyond the range or letters get one message that gives the range,
// and the angle it had stays. The stamp made prints at the angle last typed (read from the matrix its text is drawn
// with); a typed angle was refused without a word and 45 degrees printed. It prints at the size typed into the
// size list's field, one the list does not offer.
TEST_F(StampHost, EachStampDialogShowsItsFaceAndTheNewStampPrintsAtTheTypedAngle)
{
  struct Case {
    const char* label;
    const char* opener;
    const char* face;
  };
  const Case cases[] = {
      {"new", "click 1358            # a new stamp\n", "ＭＳ ゴシック"},
      {"built-in-1", "select 1361 1\nclick 1359            # edit\n", "ＭＳ ゴシック"},
      {"built-in-5", "select 1361 5\nclick 1359\n", "ＭＳ 明朝"},
  };
  std::string script = "tab 3\n";
  for (const Case& c : cases) script += std::string(c.opener) + "controls \"" + c.label + "\"\nclick 1091\n";
  script += "controls \"page\"\n"
            "click 1358\n"
            "type 1369 \"角度\"\n"
            "type 1388 \"ANGLE\"\n"
            "type 1397 \"30\"\n"
            "click 1369\n"
            "controls \"thirty\"\n"
            "type 1397 \"400\"\n"
            "click 1369\n"
            "answer ok\n"
            "controls \"beyond\"\n"
            "type 1397 \"abc\"\n"
            "click 1369\n"
            "answer ok\n"
            "controls \"letters\"\n"
            "type 1390 \"33\"            # a size the list does not offer\n"
            "type 1397 \"-30\"\n"
            "click 1408\n"
            "ok\n";
  const std::string actions = dir_ + "/stamps.actions";
  std::ofstream(actions) << script;
  const std::string line = dir_ + "/line.script";
  std::ofstream(line) << "line 10 10 20 20\n";
  std::string print = PrintLine("print", line);
  print.insert(print.size() - 1, " --job-devmode \"" + DevmodePath("angle") + "\"");
  const Outcome runs = RunList("stamps", "sheets document --actions \"" + actions + "\" --devmode \"" +
                                             DevmodePath("angle") + "\" --stdout \"" + OutPath("sheets") + "\"\n" + print);
  const std::string sheets = hostfx::ReadText(OutPath("sheets"));
  ASSERT_EQ(runs.Exit(), 0) << runs.err << sheets;
  EXPECT_EQ(sheets.find("fault"), std::string::npos) << sheets;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string prefix = std::string("control ") + c.label + " 1371 COMBOBOX enabled ";
    const size_t at = sheets.find(prefix);
    ASSERT_NE(at, std::string::npos) << sheets;
    const std::string found = sheets.substr(at, sheets.find('\n', at) - at);
    EXPECT_EQ(found.find("selected=-1"), std::string::npos) << found;
    EXPECT_NE(found.find(std::string("text=\"") + c.face + "\""), std::string::npos) << found;
  }
  EXPECT_NE(sheets.find("control page 1361 "), std::string::npos) << sheets;
  // After the dialogs the save-copy group's labels stand with their fields, never alone, and are dimmed with them
  // (the boxes they serve are off).
  const auto state = [&](const std::string& control) {
    const size_t at = sheets.find("control page " + control + " ");
    if (at == std::string::npos) return std::string("absent");
    const size_t from = sheets.find(' ', at + 14 + control.size()) + 1;
    return sheets.substr(from, sheets.find(' ', from) - from);
  };
  for (const auto& [label, field] : {std::pair{"1538", "1539"}, std::pair{"1541", "1542"}, std::pair{"1545", "1546"}}) {
    EXPECT_EQ(state(label), state(field)) << label << "\n" << sheets;
    EXPECT_NE(state(field), "enabled") << field << "\n" << sheets;
  }

  for (const char* label : {"thirty", "beyond", "letters"}) {
    SCOPED_TRACE(label);
    EXPECT_NE(sheets.find(std::string("control ") + label + " 1397 EDIT enabled text=\"30\"\n"), std::string::npos)
        << sheets;
    EXPECT_NE(sheets.find(std::string("control ") + label + " 1383 msctls_trackbar32 enabled position=30 "),
              std::string::npos)
        << sheets;
  }
  // One message for each refused text, giving the range.
  EXPECT_NE(sheets.find("message 2: "), std::string::npos) << sheets;
  EXPECT_EQ(sheets.find("message 3: "), std::string::npos) << sheets;
  size_t ranges = 0;
  for (size_t at = sheets.find("-90 から 90"); at != std::string::npos; at = sheets.find("-90 から 90", at + 1)) ++ranges;
  EXPECT_EQ(ranges, 2u) << sheets;

  // The stamp's text is drawn with the font matrix [a b; c d] of a turn by the angle: b = -sin, a = cos.
  const std::string listing = hostfx::ReadText(OutPath("print"));
  const size_t at = listing.find(" Db matrix=[");
  ASSERT_NE(at, std::string::npos) << listing;
  double a = 0, b = 0;
  ASSERT_EQ(std::sscanf(listing.c_str() + at, " Db matrix=[%lf %lf", &a, &b), 2) << listing.substr(at, 60);
  EXPECT_NEAR(std::atan2(-b, a) * 180 / std::acos(-1.0), -30, 0.5) << listing.substr(at, 60);
  // Its length is the size typed, 33 points at 600 dots an inch; the DEVMODE's merge put such a size back to the
  // list's default (96 points).
  EXPECT_NEAR(std::hypot(a, b), 33.0 * 600 / 72, 1.0) << listing.substr(at, 60);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// Where a page may print and where its stamp landed on the sheet, in pixels of the viewer's picture.
struct Box {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  void Add(int x, int y)
  {
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
  }
  [[nodiscard]] bool Empty() const { return right < 0; }
  [[nodiscard]] bool Inside(const Box& b) const
  {
    return left >= b.left && top >= b.top && right <= b.right && bottom <= b.bottom;
  }
};

std::ostream& operator<<(std::ostream& out, const Box& b)
{
  return out << "[" << b.left << "," << b.top << " - " << b.right << "," << b.bottom << "]";
}

// The page paints its whole sheet in this colour: the paint is cut at the printable area, so where it lands is where
// the page may print, its cell at N-up. The stamp's ink is whatever is neither paper nor page.
constexpr std::uint8_t kPageColour[3] = {220, 230, 255};
constexpr char kPageScript[] = "pen none\nbrush solid 220 230 255\nrect 0 0 2000 2000\n";
constexpr int kViewDpi = 50;

// Every built-in stamp prints inside the page's printable area and, with several pages a sheet, inside its own cell
// (one page a sheet, so that ink past its cell lands on bare paper): on A4, A5, B5, a postcard and the smallest
// paper the sample takes, upright and landscape, at 1-, 2- and 4-up. A user's stamp a little larger than the page
// (「複製禁止」 at 120 points on A4: boxed 4,870 dots across a 4,762-dot area) is centred on it, both its ends on the
// sheet; aligned right as chosen it would begin off the sheet's left edge.
TEST_F(StampHost, BuiltinStampsPrintInsideThePageAndItsCell)
{
  const std::string page = dir_ + "/page.script";
  std::ofstream(page) << kPageScript;
  // A paper 148 mm long as an application asks for a paper of its own size: the DEVMODE's fields name the paper's
  // length and width (DM_PAPERLENGTH | DM_PAPERWIDTH) instead of a form. A postcard is 100 mm wide; the smallest
  // custom size the sample takes, 90 mm.
  const auto ownSize = [](int tenthsWide) {
    return "--set 6=" + std::to_string(0x780ff0f) + " --set 8=256 --set 9=1480 --set 10=" + std::to_string(tenthsWide);
  };
  struct Layout {
    const char* name;
    std::string settings;
  };
  // A page sits in its cell as it sits on a sheet of its own, scaled: inside its cell is inside its page too.
  const Layout layouts[] = {
      {"A4, 2-up", "--set 8=9 --set 295=2"},
      {"A5", "--set 8=11"},
      {"B5, landscape, 2-up", "--set 8=13 --set 7=2 --set 295=2"},
      {"postcard, landscape, 4-up", ownSize(1000) + " --set 7=2 --set 295=4"},
      {"90 x 148 mm", ownSize(900)},
  };
  struct Print {
    std::string name;
    std::string job;
  };
  std::vector<Print> prints;
  std::string list;
  for (const Layout& l : layouts) {
    for (int stamp = 1; stamp <= 6; ++stamp) {
      prints.push_back({std::string(l.name) + ", stamp " + std::to_string(stamp),
                        dir_ + "/" + std::to_string(prints.size()) + ".prn"});
      list += "--script " + page + " --no-listing --stamp " + std::to_string(stamp) + " " + l.settings + " --out " +
              prints.back().job + "\n";
    }
  }
  const std::string oversized = dir_ + "/oversized.prn";
  list += "--script " + page + " --no-listing --stamp 3 --set 8=9 --set 306=120 --out " + oversized + "\n";
  std::ofstream(dir_ + "/stamps.runs") << list;
  const Outcome o = Run("stamps", {"--root", root_, "--driver", driver_, "--runs", dir_ + "/stamps.runs"});
  ASSERT_EQ(o.Exit(), 0) << o.err;

  // The page's area and the stamp's ink on the single sheet of a job.
  const auto view = [](const std::string& file, Box& area, Box& ink, int& width) {
    const std::string job = hostfx::ReadText(file);
    std::vector<JobViewPage> sheets;
    std::string error;
    JobViewOptions options;
    options.dpi = kViewDpi;
    ASSERT_EQ(jobview_DrawJob(std::vector<unsigned char>(job.begin(), job.end()), options, sheets, &error), 0) << error;
    ASSERT_EQ(sheets.size(), 1u);
    const PageRaster& r = sheets[0].raster;
    width = r.Width();
    const std::uint8_t* c = r.Rgb().data();
    for (int y = 0; y < r.Height(); ++y) {
      for (int x = 0; x < r.Width(); ++x, c += 3) {
        if (c[0] == 255 && c[1] == 255 && c[2] == 255) continue;
        (c[0] == kPageColour[0] && c[1] == kPageColour[1] && c[2] == kPageColour[2] ? area : ink).Add(x, y);
      }
    }
    ASSERT_FALSE(area.Empty());
    ASSERT_FALSE(ink.Empty()) << "no stamp";
  };
  for (const Print& p : prints) {
    SCOPED_TRACE(p.name);
    Box area, ink;
    int width = 0;
    ASSERT_NO_FATAL_FAILURE(view(p.job, area, ink, width));
    EXPECT_TRUE(ink.Inside(area)) << "stamp " << ink << " page " << area;
  }
  SCOPED_TRACE("a user's stamp larger than the page");
  Box area, ink;
  int width = 0;
  ASSERT_NO_FATAL_FAILURE(view(oversized, area, ink, width));
  EXPECT_LT(ink.left, area.left);
  EXPECT_GT(ink.right, area.right);
  EXPECT_NEAR(ink.left + ink.right, area.left + area.right, 2) << "stamp " << ink << " page " << area;
  EXPECT_GT(ink.left, 0) << "cut at the sheet's edge";
  EXPECT_LT(ink.right, width - 1) << "cut at the sheet's edge";
}

// Built-in stamp 1 is Japanese text ("社外秘"): printed over a page that holds no text of its own, the job's only
// glyphs are the stamp's, and each of its three characters is a shape of its own. A machine that matched the
// stamp's face to a font without those characters printed one missing-glyph shape three times.
TEST_F(StampHost, BuiltInStampOnePrintsItsThreeJapaneseCharacters)
{
  const std::string script = dir_ + "/line.script";
  std::ofstream(script) << "line 10 10 20 20\n";
  const Outcome print = Run("stamp1", Args("stamp1", {"--script", script, "--stamp", "1"}));
  ASSERT_EQ(print.Exit(), 0) << print.err;
  const JobGlyphs glyphs = ListedGlyphs(print.out);
  ASSERT_EQ(glyphs.outlines.size(), 3u) << print.out;
  EXPECT_EQ(std::set<std::string>(glyphs.placed.begin(), glyphs.placed.end()).size(), 3u) << print.out;
  EXPECT_EQ(std::set<std::string>(glyphs.outlines.begin(), glyphs.outlines.end()).size(), 3u) << print.out;
  for (const std::string& o : glyphs.outlines) EXPECT_EQ(o.find("points=0"), std::string::npos) << o;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
