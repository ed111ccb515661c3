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
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host_fixture.h"
#include "tools/jobdump/job_view.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::FieldText;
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

// Rows of the stamp list right after a stamp was made in the new-stamp dialog: the new stamp's row (after the
// "none" row and the six built-in stamps) chooses it again after another row was chosen, and the "none" row leaves
// the document without a stamp, its first-page-only box dimmed.
TEST_F(StampHost, TheListsRowsChooseTheirStampRightAfterTheDialog)
{
  struct Case {
    const char* tag;
    const char* made;  // the new stamp's name (the cases share the user's store)
    const char* choices;
    std::u16string name;
    const char* text;
    const char* box;  // the state of the box that places the stamp on the first page only
  };
  const Case cases[] = {
      {"again", "最初の印", "select 1361 1        # a built-in stamp\nselect 1361 7        # the new stamp's row\n",
       u"最初の印", "ONE", "enabled"},
      {"none", "Second", "select 1361 0        # none\n", u"", "", "disabled"},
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
    EXPECT_EQ(FieldText(bytes, kTextOffset, kTextBytes), c.text);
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
// Low enough for the many sheets of the layouts, fine enough to see a cell's margin.
constexpr int kCellViewDpi = 25;

// Every built-in stamp prints inside the page's printable area and, with several pages a sheet, inside its own cell
// (one page a sheet, so that ink past its cell lands on bare paper): on A4, A5, B5, a postcard and the smallest
// paper the sample takes, upright and landscape, at 1-, 2- and 4-up. A user's stamp a little larger than the page
// (「複製禁止」 at 120 points on A4: boxed 4,870 dots across a 4,762-dot area) is centred on it and cut at the page's
// printable edges, both of which it reaches; aligned right as chosen it would begin off the sheet's left edge.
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
  // The stamp's frame covers the page's top edge from side to side, where no page colour shows: the page's top
  // lies as far in as its sides (A4 keeps the same margin on every side).
  const Box printable{area.left, area.left, area.right, area.bottom};
  EXPECT_TRUE(ink.Inside(printable)) << "stamp " << ink << " page " << printable;
  EXPECT_NEAR(ink.left, printable.left, 1) << "stamp " << ink << " page " << printable;
  EXPECT_NEAR(ink.right, printable.right, 1) << "stamp " << ink << " page " << printable;
  EXPECT_LT(ink.right, width - 1);
}

// A stamp made on the stamp page, larger than the page (200 points), prints with the job: the new-stamp dialog takes
// the typed Japanese name and text (the text held to its bytes in the system's code page), the DEVMODE written
// after OK carries them, and a page printed with that DEVMODE draws the stamp's text, as the job reader lists it.
// Printed one, two and four pages a sheet over pages one of which is empty, and built-in stamp 1 tiled over the
// sheet (繰り返し印刷) one and four pages a sheet: each page takes its own stamp, the empty one too, cut at the page's
// printable area (no ink on the paper between the cells or in the paper's margins; it reaches both edges of a page
// of its own). The tiles cover the sheet's printable area, the empty page's place with it, from its corner to its
// far edges and no further. The layouts' DEVMODEs are those the sheet gives as it applies them.
TEST_F(StampHost, AStampMadeOnTheStampPagePrintsWithTheJobCutAtItsPage)
{
  struct Layout {
    const char* tag;
    int perSheet;
    int pages;  // the last but one is empty
    bool tiled;
  };
  // One page a sheet last: OK gives its DEVMODE.
  const Layout layouts[] = {{"tiled1", 1, 2, true}, {"tiled4", 4, 4, true}, {"two", 2, 4, false},
                            {"four", 4, 8, false},  {"stamp", 1, 2, false}};
  const auto select = [](int perSheet) {
    return "select 1351 " + std::to_string(perSheet == 1 ? 0 : perSheet == 2 ? 1 : 2) + "\n";
  };
  std::string actions = "painting off\n"
                        "autoanswer ok        # four pages a sheet change the page order\n"
                        "tab 3                # stamps and annotations\n"
                        "select 1361 1        # built-in stamp 1, kept under its Japanese name\n"
                        "click 1359\n"
                        "click 1405           # tiled over the sheet\n"
                        "click 1408\n"
                        "tab 0\n";
  for (const Layout& l : layouts) {
    if (l.tiled) actions += select(l.perSheet) + "devmode \"" + DevmodePath(l.tag) + "\"\n";
  }
  actions += select(1) +
             "tab 3\n"
             "click 1358           # a new stamp\n"
             "type 1369 \"ホストの印\"\n"
             "type 1388 \"" + std::string(kTypedText) + "\"\n"
             "select 1390 19       # 200 points\n"
             "click 1408           # the dialog's OK: the stamp is stored and chosen\n"
             "tab 0\n";
  for (const Layout& l : layouts) {
    if (!l.tiled && l.perSheet != 1) actions += select(l.perSheet) + "devmode \"" + DevmodePath(l.tag) + "\"\n";
  }
  actions += select(1) + "ok\n";
  const Outcome session = Sheets("stamp", "document", actions);
  ASSERT_EQ(session.Exit(), 0) << session.out << session.err;
  EXPECT_NE(session.out.find("sheets: ok (result 1)"), std::string::npos) << session.out;
  EXPECT_EQ(session.out.find("fault"), std::string::npos) << session.out;
  // The only messages tell of the page order that four pages a sheet take.
  const std::string& shown = session.out;
  for (size_t at = shown.find("\nmessage "); at != std::string::npos; at = shown.find("\nmessage ", at + 1)) {
    EXPECT_NE(shown.substr(at, shown.find('\n', at + 1) - at).find("ページ集約"), std::string::npos) << shown;
  }
  const std::string bytes = Devmode("stamp");
  ASSERT_EQ(bytes.size(), hostfx::kDevmodeBytes);
  EXPECT_EQ(hostfx::FieldWide(bytes, kNameOffset, kNameBytes), u"ホストの印");
  EXPECT_EQ(hostfx::FieldWide(bytes, kTextOffset, kTextBytes), kKeptText);
  // The face the new stamp took is kept under the name the face list shows on a Japanese system.
  EXPECT_EQ(hostfx::FieldWide(bytes, kFaceOffset, kFaceBytes), u"ＭＳ ゴシック");
  // The tiling box ticked in the stamp dialog is what each layout's DEVMODE says of the tiles.
  for (const Layout& l : layouts) {
    hostfx::DevmodeReader read(driver_, Devmode(l.tag));
    EXPECT_EQ(read.Value(1288), std::optional<LONG>(l.tiled ? 1 : 0)) << l.tag;
  }

  // A line printed with that DEVMODE (its listing kept), and the pages of each layout.
  const std::string line = dir_ + "/line.script";
  std::ofstream(line) << "line 10 10 20 20\n";
  std::string runs = "--script \"" + line + "\" --job-devmode \"" + DevmodePath("stamp") + "\" --out \"" + dir_ +
                     "/line.prn\" --stdout \"" + OutPath("line") + "\"\n";
  for (const Layout& l : layouts) {
    const std::string script = dir_ + "/" + l.tag + ".script";
    {
      std::ofstream out(script);
      for (int page = 1; page <= l.pages; ++page) {
        out << (page > 1 ? "page\n" : "") << (page == l.pages - 1 ? "" : kPageScript);
      }
    }
    runs += "--script \"" + script + "\" --no-listing --job-devmode \"" + DevmodePath(l.tag) + "\" --out \"" + dir_ +
            "/" + l.tag + ".prn\"\n";
  }
  const Outcome printed = RunList("prints", runs);
  ASSERT_EQ(printed.Exit(), 0) << printed.err;

  // The line's only text is the stamp, drawn glyph by glyph in a face of that name, each of the 32 characters kept
  // placed and each of its 26 different characters defined once, as a shape of its own.
  const std::string listing = hostfx::ReadText(OutPath("line"));
  const JobGlyphs glyphs = ListedGlyphs(listing);
  EXPECT_EQ(glyphs.placed.size(), 32u) << listing;
  EXPECT_EQ(std::set<std::string>(glyphs.placed.begin(), glyphs.placed.end()).size(), 26u) << listing;
  EXPECT_EQ(glyphs.outlines.size(), 26u) << listing;
  for (const std::string& o : glyphs.outlines) EXPECT_EQ(o.find("points=0"), std::string::npos) << o;

  // Where the page's colour and the stamp's ink are on each sheet.
  struct Sheet {
    int width = 0, height = 0;
    std::vector<bool> page, ink;
    [[nodiscard]] Box BoxOf(const std::vector<bool>& v, const Box& within) const
    {
      Box b;
      for (int y = std::max(within.top, 0); y <= std::min(within.bottom, height - 1); ++y) {
        for (int x = std::max(within.left, 0); x <= std::min(within.right, width - 1); ++x) {
          if (v[static_cast<size_t>(y) * width + x]) b.Add(x, y);
        }
      }
      return b;
    }
    [[nodiscard]] Box Whole() const { return Box{0, 0, width - 1, height - 1}; }
    [[nodiscard]] int InkIn(const Box& b) const
    {
      int n = 0;
      for (int y = std::max(b.top, 0); y <= std::min(b.bottom, height - 1); ++y) {
        for (int x = std::max(b.left, 0); x <= std::min(b.right, width - 1); ++x) {
          n += ink[static_cast<size_t>(y) * width + x] ? 1 : 0;
        }
      }
      return n;
    }
  };
  const auto view = [&](const std::string& tag) {
    std::vector<Sheet> out;
    const std::string job = hostfx::ReadText(dir_ + "/" + tag + ".prn");
    std::vector<JobViewPage> pages;
    std::string error;
    JobViewOptions options;
    options.dpi = kCellViewDpi;
    EXPECT_EQ(jobview_DrawJob(std::vector<unsigned char>(job.begin(), job.end()), options, pages, &error), 0) << error;
    for (const JobViewPage& p : pages) {
      Sheet s;
      s.width = p.raster.Width();
      s.height = p.raster.Height();
      s.page.resize(static_cast<size_t>(s.width) * s.height);
      s.ink.resize(s.page.size());
      const std::uint8_t* c = p.raster.Rgb().data();
      for (size_t i = 0; i < s.page.size(); ++i, c += 3) {
        const bool paper = c[0] == 255 && c[1] == 255 && c[2] == 255;
        s.page[i] = c[0] == kPageColour[0] && c[1] == kPageColour[1] && c[2] == kPageColour[2];
        s.ink[i] = !paper && !s.page[i];
      }
      out.push_back(std::move(s));
    }
    return out;
  };
  std::map<std::string, std::vector<Sheet>> viewed;
  for (const Layout& l : layouts) viewed[l.tag] = view(l.tag);
  // The sheet's printable area, where a page of its own paints (the second; the first is the empty one); the cells
  // of two and four pages a sheet, where the pages of the first sheet, all drawn on, paint in the halves or
  // quarters of the sheet.
  ASSERT_EQ(viewed["stamp"].size(), 2u);
  const Sheet& drawn = viewed["stamp"][1];
  const Box printable = drawn.BoxOf(drawn.page, drawn.Whole());
  ASSERT_FALSE(printable.Empty());
  std::map<int, std::vector<Box>> cells = {{1, {printable}}};
  for (const char* tag : {"two", "four"}) {
    ASSERT_FALSE(viewed[tag].empty());
    const Sheet& s = viewed[tag][0];
    const int count = tag == std::string("two") ? 2 : 4;
    const int cols = count == 4 ? 2 : 1, rows = count / cols;
    for (int c = 0; c < count; ++c) {
      const Box part{s.width * (c % cols) / cols, s.height * (c / cols) / rows,
                     s.width * (c % cols + 1) / cols - 1, s.height * (c / cols + 1) / rows - 1};
      cells[count].push_back(s.BoxOf(s.page, part));
      ASSERT_FALSE(cells[count].back().Empty()) << tag << " cell " << c + 1;
    }
  }
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.tag);
    const std::vector<Sheet>& sheets = viewed[l.tag];
    ASSERT_EQ(sheets.size(), static_cast<size_t>(l.pages / l.perSheet));
    for (size_t n = 0; n < sheets.size(); ++n) {
      SCOPED_TRACE("sheet " + std::to_string(n + 1));
      const Sheet& s = sheets[n];
      const Box ink = s.BoxOf(s.ink, s.Whole());
      ASSERT_FALSE(ink.Empty()) << "no stamp";
      const int total = s.InkIn(s.Whole());
      int inside = 0;
      for (const Box& b : l.tiled ? std::vector<Box>{printable} : cells[l.perSheet]) inside += s.InkIn(b);
      EXPECT_EQ(inside, total) << "stamp ink outside the " << (l.tiled ? "printable area" : "pages' areas");
      // Every cell carries stamp ink: each page its own stamp, the empty page's place too.
      for (size_t c = 0; c < cells[l.perSheet].size(); ++c) {
        EXPECT_GT(s.InkIn(cells[l.perSheet][c]), 0) << "cell " << c + 1;
      }
      if (l.tiled) {
        // From the printable area's corner to its far edges.
        EXPECT_LE(ink.left, printable.left + 1) << ink << " in " << printable;
        EXPECT_LE(ink.top, printable.top + 1) << ink << " in " << printable;
        EXPECT_GE(ink.right, printable.right - 1) << ink << " in " << printable;
        EXPECT_GE(ink.bottom, printable.bottom - 1) << ink << " in " << printable;
      } else if (l.perSheet == 1) {
        // Larger than the page, the stamp is cut at both of its side edges.
        EXPECT_LE(ink.left, printable.left + 1) << ink << " in " << printable;
        EXPECT_GE(ink.right, printable.right - 1) << ink << " in " << printable;
      }
    }
  }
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
