// Imposition as the printer gets it: the sample document printed through the host on the sample printer, and
// the page begins (Ec), page transforms (Aa), trace comments and clip operators read from the job listing.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "tools/jobdump/page_raster.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Operators;
using hostfx::Outcome;

// The six values of an Aa line; all zero when the line is no transform.
std::array<float, 6> Matrix(const std::string& line)
{
  std::array<float, 6> m{};
  if (std::sscanf(line.c_str(), "Aa matrix=[%f %f %f %f %f %f]", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]) != 6) {
    m = {};
  }
  return m;
}

// The operator names of the listing in order.
std::vector<std::string> OperatorNames(const std::string& listing)
{
  std::vector<std::string> names;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string offset, name;
    if (line.rfind("  ", 0) != 0 && fields >> offset >> name) names.push_back(name);
  }
  return names;
}

size_t Count(const std::string& text, const std::string& what)
{
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class ImposeHost : public hostfx::HostFixture {
 protected:
  // Prints the sample document with the settings; the listing, or "" with the failure reported.
  std::string Print(const std::string& tag, const std::vector<std::string>& settings)
  {
    // On Letter, the paper the halves and tiles below are measured on (a Japanese system's default is A4).
    std::vector<std::string> args = {"--script", SampleScript(), "--set", "8=1"};
    for (const std::string& s : settings) args.insert(args.end(), {"--set", s});
    const Outcome run = Run(tag, Args(tag, args));
    EXPECT_EQ(run.Exit(), 0) << run.err;
    return run.Exit() == 0 ? run.out : std::string();
  }
  // The first sheet of the job printed under the tag as the viewer shows it at the resolution; false with the
  // failure reported.
  bool ViewFirstSheet(const std::string& tag, int dpi, int& width, int& height, std::vector<std::uint8_t>& rgb)
  {
    const std::string pages = dir_ + "/" + tag + "-pages";
    std::filesystem::create_directories(pages);
    const Outcome view = hostfx::RunProgram(MIREL_JOBDUMP, {"--png", pages, "--dpi", std::to_string(dpi),
                                                            dir_ + "/" + tag + ".prn"},
                                            dir_ + "/" + tag + ".view", dir_ + "/" + tag + ".viewerr");
    EXPECT_EQ(view.Exit(), 0) << view.err;
    const std::string read = view.Exit() == 0 ? view_ReadPng(pages + "/page-001.png", width, height, rgb) : "no view";
    EXPECT_EQ(read, "");
    return read.empty();
  }
};

// The output paper "Custom size" keeps the margins the model gives it: the page lands where it lands on the
// sample's standard paper, not moved onto the paper's corner as if the paper had no margins.
TEST_F(ImposeHost, CustomSizePaperKeepsItsMargins)
{
  const std::string standard = Print("standard", {});
  const std::string custom = Print("custom", {"262=256", "1863=2159", "1864=2794"});
  const std::vector<std::string> expected = Operators(standard, "Aa");
  const std::vector<std::string> placed = Operators(custom, "Aa");
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(placed.size(), expected.size());
  EXPECT_EQ(placed[0], expected[0]);
  EXPECT_EQ(Operators(custom, "Ec").size(), 3u);
}

// Reverse order on two sides skips the back of the odd last sheet with an empty page, but only where the
// model lets the tray and the paper print on both sides: the bypass and envelopes are one-sided in the sample.
TEST_F(ImposeHost, SkippedBackOnlyWhereTrayAndPaperPrintBothSides)
{
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    size_t sides;  // page begins: three pages and the skipped back when there is one
  };
  const Case cases[] = {
      {"tray 1, Letter", {"265=1"}, 4},
      {"bypass, Letter", {"265=4"}, 3},
      {"tray 1, envelope", {"265=1", "262=20"}, 3},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> settings = {"16=2", "1312=1"};
    settings.insert(settings.end(), c.settings.begin(), c.settings.end());
    const std::string listing = Print("duplex" + std::to_string(n++), settings);
    EXPECT_EQ(Operators(listing, "Ec").size(), c.sides);
    EXPECT_EQ(Count(listing, "skip backface of duplex"), c.sides == 4 ? 1u : 0u);
  }
}

// A booklet of the three-page sample on Letter: four booklet pages on two sides, the outermost sheet first with
// the left edge bound. The first side carries page 1 alone (its partner, page 4, is empty) in half 1 of the
// sheet, the half towards the larger y of the page-description space (away from the paper's lower edge); the
// second side carries page 3 in half 1 and page 2 in half 0. Each page fills its half across, turned by 90
// degrees with its top towards the sheet's left edge (read turned a quarter clockwise, half 1 is the right-hand
// page, as page 1 of a left-bound booklet is); where it leaves room along, it is aligned by its parity, and the
// creep takes the half's outer edge.
TEST_F(ImposeHost, BookletHalvesTakeTheirPagesWithAlignmentTurnShiftAndCreep)
{
  constexpr float kLow = 11.9055f;     // the paper's printable left and lower edges (points, y up)
  constexpr float kMiddle = 396.0f;    // the fold
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    float page1[6];  // Aa of page 1, then of page 2
    float page2[6];
  };
  const Case cases[] = {
      // Alignment 0: each page at its half's top as it reads (the sheet's left edge); page 1 from the fold.
      {"plain", {}, {0, 0.0783614f, 0.0783614f, 0, kLow, kMiddle}, {0, 0.0783614f, 0.0783614f, 0, kLow, kLow}},
      // 10 mm creep over the half-page ratio leaves the outer edge: page 2 starts higher and is smaller; page 1
      // keeps the fold.
      {"creep",
       {"1291=1", "1292=1", "324=100"},
       {0, 0.0695054f, 0.0695054f, 0, kLow, kMiddle},
       {0, 0.0695054f, 0.0695054f, 0, kLow, 55.3143f}},
      // Landscape pages leave room along their half: page 1 (even) keeps code 0, page 2 (odd) takes code 3.
      {"landscape parity", {"7=2"}, {0, 0.06f, 0.06f, 0, kLow, kMiddle}, {0, 0.06f, 0.06f, 0, 306, kLow}},
      // Every page turned by 180 degrees, shifted 10 mm right and 5 mm up as it reads (up the sheet, and
      // towards its left edge).
      {"turned and shifted",
       {"437=3", "459=1", "460=100", "461=50"},
       {0, -0.0783614f, -0.0783614f, 0, 499.369f, 808.441f},
       {0, -0.0783614f, -0.0783614f, 0, 499.369f, 424.346f}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> settings = {"321=2", "16=2"};
    settings.insert(settings.end(), c.settings.begin(), c.settings.end());
    const std::string listing = Print("booklet" + std::to_string(n++), settings);
    const std::vector<std::string> transforms = Operators(listing, "Aa");
    // Page 1 alone, then page 3 and page 2 on the second side.
    ASSERT_EQ(transforms.size(), 3u) << listing.substr(0, 2000);
    const std::array<float, 6> first = Matrix(transforms[0]);
    const std::array<float, 6> second = Matrix(transforms[2]);
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(first[i], c.page1[i], 0.01f) << "page 1, value " << i << ": " << transforms[0];
      EXPECT_NEAR(second[i], c.page2[i], 0.01f) << "page 2, value " << i << ": " << transforms[2];
    }
    EXPECT_EQ(Operators(listing, "Ec").size(), 2u);
  }
}

// Two pages a sheet on portrait Letter: the sheet goes out portrait (its Ec names Letter, and the sample's
// page-description version sends no page orientation), the pages stacked on it, each turned by 90 degrees into
// its half; the viewer draws the sheet as it is fed. Page 1 takes the lower half (the left one as the sheet reads,
// turned a quarter clockwise), its text lines running across the half's columns, where on a page of its own they
// run across the rows of its upper half.
TEST_F(ImposeHost, TwoUpPagesAreTurnedAndStackedOnThePortraitSheet)
{
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    bool turned;
  };
  const Case cases[] = {{"1-up", {}, false}, {"2-up", {"295=2"}, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = "turn" + std::to_string(n++);
    const std::string listing = Print(tag, c.settings);
    ASSERT_FALSE(listing.empty());
    EXPECT_NE(Operators(listing, "Ec")[0].find("paper=81 width=215.9 height=279.4"), std::string::npos);
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(ViewFirstSheet(tag, 100, width, height, rgb));
    EXPECT_LT(width, height);
    // Runs of columns and of rows of page 1's half that hold dark (text) pixels.
    const int from = c.turned ? height / 2 : 0;
    std::vector<bool> columns(static_cast<size_t>(width)), rows(static_cast<size_t>(height / 2));
    for (int y = 0; y < height / 2; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = rgb.data() + (static_cast<size_t>(from + y) * width + x) * 3;
        if (p[0] + p[1] + p[2] >= 300) continue;
        columns[static_cast<size_t>(x)] = true;
        rows[static_cast<size_t>(y)] = true;
      }
    }
    const auto runs = [](const std::vector<bool>& v) {
      int count = 0;
      for (size_t i = 0; i < v.size(); ++i) count += v[i] && (i == 0 || !v[i - 1]) ? 1 : 0;
      return count;
    };
    // The half shows some 35 of the page's seventy lines, printed in the printer's resident face by
    // default; at 100 dpi the viewer draws a line's descenders onto the next line's capitals, so a run of dark
    // rows may hold two lines: half of them still shows as runs of their own.
    const int lines = 15;
    EXPECT_EQ(runs(columns) > lines, c.turned) << runs(columns);
    EXPECT_EQ(runs(rows) > lines, !c.turned) << runs(rows);
  }
}

// Laid-out pages as a person sees them printed: a band drawn past page 1's right edge stays in page 1's cell
// (the engine clips every drawing to the page), a square filled through a triangle clip path prints a
// triangle, a 2-point dashed line with flat caps shows its gaps, and the hatches of page 2 show at a
// resolution below the printer's, where one point a pixel falls between their lines.
TEST_F(ImposeHost, LaidOutPagesKeepTheirDrawingsClipsDashesAndHatches)
{
  struct Case {
    const char* name;
    const char* setting;
    bool quarters;  // page 1's cell is the upper left quarter, else the lower half (the left as the sheet reads)
  };
  const Case cases[] = {{"2-up", "295=2", false}, {"4-up", "295=4", true}};
  const std::string script = dir_ + "/cells.script";
  std::ofstream(script) << "pen none\nbrush solid 255 0 0\nrect 400 100 900 160\n"
                           "save\nbeginpath\nmoveto 100 300\nlineto 300 300\nlineto 100 500\nclosefigure\nendpath\n"
                           "clippath\nbrush solid 0 0 255\nrect 100 300 300 500\nrestore\n"
                           "pen 2 0 0 0 dash flat\nline 100 650 500 650\n"
                           "page\npen none\nbrush hatch 2 0 160 0\nrect 100 100 500 300\nbrush hatch 3 0 160 0\n"
                           "rect 100 400 500 600\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::string("cells") + c.setting;
    const Outcome run = Run(tag, Args(tag, {"--script", script, "--set", c.setting, "--no-listing"}));
    ASSERT_EQ(run.Exit(), 0) << run.err;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(ViewFirstSheet(tag, 300, width, height, rgb));
    size_t red = 0, redOutside = 0, blue = 0, green = 0;
    int left = width, right = 0, top = height, bottom = 0;
    std::vector<int> darkRows(static_cast<size_t>(height)), darkColumns(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
        if (p[0] > 200 && p[1] < 60 && p[2] < 60) {
          ++red;
          redOutside += c.quarters ? y >= height / 2 || x >= width / 2 : y < height / 2;
        } else if (p[0] < 60 && p[1] < 60 && p[2] > 200) {
          ++blue;
          left = std::min(left, x), right = std::max(right, x + 1), top = std::min(top, y), bottom = std::max(bottom, y + 1);
        } else if (p[0] < 80 && p[1] < 80 && p[2] < 80) {
          ++darkRows[static_cast<size_t>(y)];
          ++darkColumns[static_cast<size_t>(x)];
        } else if (p[1] > p[0] + 20 && p[1] > p[2] + 20) {
          ++green;
        }
      }
    }
    EXPECT_GT(red, 0u);
    EXPECT_EQ(redOutside, 0u) << "of " << red;
    // A triangle covers half of the box that bounds it; the square all of it.
    ASSERT_GT(blue, 0u);
    const double share = static_cast<double>(blue) / ((right - left) * (bottom - top));
    EXPECT_GT(share, 0.4);
    EXPECT_LT(share, 0.6);
    // Along the dashed line's middle (the darkest row, or column where the page is turned), the dashes are runs
    // apart.
    const auto darkest = [](const std::vector<int>& v) { return std::max_element(v.begin(), v.end()); };
    const bool across = *darkest(darkRows) >= *darkest(darkColumns);
    const int line = static_cast<int>(across ? darkest(darkRows) - darkRows.begin() : darkest(darkColumns) - darkColumns.begin());
    int dashes = 0;
    bool inDash = false;
    for (int i = 0; i < (across ? width : height); ++i) {
      const std::uint8_t* p = rgb.data() + (across ? static_cast<size_t>(line) * width + i : static_cast<size_t>(i) * width + line) * 3;
      const bool on = p[0] < 80 && p[1] < 80 && p[2] < 80;
      dashes += on && !inDash ? 1 : 0;
      inDash = on;
    }
    EXPECT_GT(dashes, 20);
    // Page 2's two hatched boxes (on their opaque background), a green tint of their lines' share of each pixel.
    EXPECT_GT(green, 10000u);
  }
}

// A form registration laid out several pages a sheet registers its first side as it is laid out: N-up cells
// on the sheet, a booklet's or a poster's first page on its own.
TEST_F(ImposeHost, FormRegistrationOfLaidOutPagesRegistersTheFirstSide)
{
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    size_t transforms;
  };
  const Case cases[] = {
      {"2-up", {"295=2"}, 2},
      {"4-up", {"295=4"}, 3},  // the sample's three pages in three of the four cells
      {"booklet", {"321=2", "16=2"}, 1},
      {"poster with marks", {"321=1", "296=514", "1285=1"}, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> settings = {"336=1"};
    settings.insert(settings.end(), c.settings.begin(), c.settings.end());
    const std::string listing = Print("form" + std::to_string(n++), settings);
    EXPECT_EQ(Operators(listing, "EE").size(), 1u);
    EXPECT_EQ(Operators(listing, "Ec").size(), 1u);
    EXPECT_EQ(Operators(listing, "Aa").size(), c.transforms);
    const std::vector<std::string> names = OperatorNames(listing);
    EXPECT_EQ(std::count(names.begin(), names.end(), "EF"), 1);
  }
}

// Poster cut marks on each tile start from a clip reset sent as an operator, after the page's own drawing with
// its clip: the marks reach the sheet's edges on every tile.
TEST_F(ImposeHost, PosterMarksResetTheClipOnEveryTile)
{
  const std::string script = dir_ + "/clipped.script";
  std::ofstream(script) << "clip 100 100 300 300\nbrush solid 0 0 0\npen none\nrect 50 50 400 400\n";
  const Outcome run =
      Run("poster", Args("poster", {"--script", script, "--set", "321=1", "--set", "296=514", "--set", "1285=1"}));
  ASSERT_EQ(run.Exit(), 0) << run.err;
  const std::vector<std::string> names = OperatorNames(run.out);
  size_t tiles = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] != "AH") continue;  // the marks' dashes
    ++tiles;
    // Back from the dash pattern to the marks' transform: a clip reset in between.
    bool reset = false;
    for (size_t j = i; j > 0 && names[j] != "Aa"; --j) reset = reset || names[j] == "AR";
    EXPECT_TRUE(reset) << "tile " << tiles;
  }
  EXPECT_EQ(tiles, 4u);
}

// Twelve pages on two-sided sheets with the first sheet from the cover tray (banner sheet 1), laid out as a
// booklet or a poster. The cover sheet's front, which feeds it, names the cover tray, and so does its back when
// that tray prints both sides; a booklet with a tray that cannot makes page 1 a single first sheet, and the job
// still prints. Booklet signatures printed one by one take the cover for the first only; a poster's cover sheet
// holds the first page's first tiles, its other tiles and pages come from the page's own tray.
TEST_F(ImposeHost, LaidOutPagesTakeOneCoverSheetFromTheCoverTray)
{
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    size_t sides;
    std::vector<std::string> cover;  // trays of the first sides; the later ones come from the plain tray
  };
  const std::string both = "tray=3", one = "tray=4", plain = "tray=2";
  const Case cases[] = {
      {"booklet, cover tray prints both sides", {"321=2", "333=1"}, 6, {both, both}},
      {"booklet, one-sided cover tray", {"321=2", "333=4"}, 7, {one}},
      {"booklet signatures of one sheet", {"321=2", "333=1", "446=2", "323=1"}, 6, {both, both}},
      {"poster of four tiles", {"321=1", "296=514", "333=1"}, 48, {both, both}},
  };
  const std::string script = dir_ + "/twelve.script";
  {
    std::ofstream out(script);
    for (int page = 1; page <= 12; ++page) out << (page > 1 ? "page\n" : "") << "text 100 100 \"" << page << "\"\n";
  }
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = "cover" + std::to_string(n++);
    std::vector<std::string> args = {"--script", script};
    for (const char* setting : {"16=2", "332=1"}) args.insert(args.end(), {"--set", setting});
    for (const std::string& setting : c.settings) args.insert(args.end(), {"--set", setting});
    const Outcome run = Run(tag, Args(tag, args));
    EXPECT_EQ(run.Exit(), 0) << run.err;
    std::vector<std::string> trays;
    for (const std::string& begin : Operators(run.out, "Ec")) {
      const size_t at = begin.find("tray=");
      trays.push_back(at == std::string::npos ? begin : begin.substr(at, begin.find(' ', at) - at));
    }
    std::vector<std::string> expected(c.sides, plain);
    std::copy(c.cover.begin(), c.cover.end(), expected.begin());
    EXPECT_EQ(trays, expected);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
