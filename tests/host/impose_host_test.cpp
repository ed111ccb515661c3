// Imposition as the printer gets it: the sample document printed through the host on the sample printer, and
// the page begins (Ec), page transforms (Aa), trace comments and clip operators read from the job listing.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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

// ---- pages a sheet as a person reads them ---------------------------------------------------------------------

// The colour of numbered page k (from 0, below 32): one of the saturated mixes of four levels a channel, no grey,
// none dark enough to pass for the black marker in a page's top-left corner.
constexpr std::uint8_t kColourLevels[4] = {0, 85, 170, 255};
constexpr int kColouredPages = 32;

std::array<std::uint8_t, 3> PageColour(int k)
{
  int n = 0;
  for (int mix = 63; mix >= 0; --mix) {
    const std::uint8_t r = kColourLevels[mix >> 4], g = kColourLevels[(mix >> 2) & 3], b = kColourLevels[mix & 3];
    if ((r == g && g == b) || std::max({r, g, b}) < 170) continue;
    if (n++ == k) return {r, g, b};
  }
  return {0, 0, 0};
}

// The page (from 0) whose colour the pixel has, or -1.
int PageOfPixel(const std::uint8_t* px)
{
  static const auto pageOfMix = [] {
    std::array<int, 64> table;
    table.fill(-1);
    for (int k = 0; k < kColouredPages; ++k) {
      const auto c = PageColour(k);
      table[static_cast<size_t>(c[0] / 85 * 16 + c[1] / 85 * 4 + c[2] / 85)] = k;
    }
    return table;
  }();
  for (int i = 0; i < 3; ++i) {
    if (px[i] % 85 != 0) return -1;
  }
  return pageOfMix[static_cast<size_t>(px[0] / 85 * 16 + px[1] / 85 * 4 + px[2] / 85)];
}

// A drawing script of numbered pages: each page filled with its colour over all of its printable area, with a
// black square in its top-left corner to show which way up it lands.
std::string NumberedPages(int pages)
{
  std::string script;
  for (int k = 0; k < pages; ++k) {
    const auto c = PageColour(k);
    script += std::string(k > 0 ? "page\n" : "") + "pen none\nbrush solid " + std::to_string(c[0]) + " " +
              std::to_string(c[1]) + " " + std::to_string(c[2]) + "\nrect -100 -100 2000 2000\n" +
              "brush solid 0 0 0\nrect -100 -100 150 150\n";
  }
  return script;
}

// How a sheet holds its pages, read off its pixels: which way the pages are turned (all alike, or -1), and the
// centre of each page found on the sheet as turned to be read, with the size of the sheet so turned.
struct SheetReading {
  enum Turn { kUpright = 0, kTopLeft = 1, kUpsideDown = 2, kTopRight = 3 };  // where the pages' tops point
  int turn = -1;
  double width = 0, height = 0;
  std::map<int, std::pair<double, double>> centres;  // page number (from 1) to its centre as read
};

SheetReading ReadSheet(int width, int height, const std::vector<std::uint8_t>& rgb)
{
  struct Box {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
  };
  const auto at = [&](int x, int y) { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; };
  const auto black = [&](int x, int y) { return at(x, y)[0] == 0 && at(x, y)[1] == 0 && at(x, y)[2] == 0; };
  std::map<int, Box> boxes;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int page = PageOfPixel(at(x, y));
      if (page < 0) continue;
      Box& b = boxes[page];
      b = Box{std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
    }
  }
  SheetReading r;
  bool alike = true;
  for (const auto& [k, b] : boxes) {
    // The corner of the page's box that holds the marker, in the order of the turns.
    const bool marked[4] = {black(b.left + 1, b.top + 1), black(b.left + 1, b.bottom - 1),
                            black(b.right - 1, b.bottom - 1), black(b.right - 1, b.top + 1)};
    int turn = -1;
    for (int t = 0; t < 4; ++t) {
      if (marked[t]) turn = turn == -1 ? t : 4;
    }
    alike = alike && turn >= 0 && turn < 4 && (r.centres.empty() || turn == r.turn);
    if (!alike) break;
    r.turn = turn;
    const double x = (b.left + b.right + 1) / 2.0, y = (b.top + b.bottom + 1) / 2.0;
    const double w = width, h = height;
    // The centre on the sheet turned so that the pages stand upright.
    const std::pair<double, double> read[4] = {{x, y}, {h - y, x}, {w - x, h - y}, {y, w - x}};
    r.centres[k + 1] = read[turn];
  }
  if (!alike) return SheetReading{};
  const bool crosswise = r.turn == SheetReading::kTopLeft || r.turn == SheetReading::kTopRight;
  r.width = crosswise ? height : width;
  r.height = crosswise ? width : height;
  return r;
}

// The pages of a grid of cells as read, row by row ("1 2 / 3 4"; "-" for an empty cell, "?" for a cell two pages
// share).
std::string GridText(const std::vector<std::vector<int>>& cells)
{
  std::string text;
  for (size_t row = 0; row < cells.size(); ++row) {
    text += row > 0 ? " / " : "";
    for (size_t column = 0; column < cells[row].size(); ++column) {
      const int page = cells[row][column];
      text += column > 0 ? " " : "";
      text += page == 0 ? std::string("-") : page < 0 ? std::string("?") : std::to_string(page);
    }
  }
  return text;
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
  // Draws the job file <tag>.prn with the viewer at the resolution into <dir>/<tag>-pages; false with the failure
  // reported.
  bool View(const std::string& tag, int dpi)
  {
    const std::string pages = dir_ + "/" + tag + "-pages";
    std::filesystem::create_directories(pages);
    const Outcome view = hostfx::RunProgram(MIREL_JOBDUMP, {"--png", pages, "--dpi", std::to_string(dpi),
                                                            dir_ + "/" + tag + ".prn"},
                                            dir_ + "/" + tag + ".view", dir_ + "/" + tag + ".viewerr");
    EXPECT_EQ(view.Exit(), 0) << view.err;
    return view.Exit() == 0;
  }
  // Every sheet of the job file <tag>.prn as the viewer shows it at the resolution, read by one viewer run: how it
  // holds the numbered pages.
  std::vector<SheetReading> ReadSheets(const std::string& tag, int dpi)
  {
    std::vector<SheetReading> sheets;
    if (!View(tag, dpi)) return sheets;
    for (int n = 1;; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "/page-%03d.png", n);
      const std::string path = dir_ + "/" + tag + "-pages" + name;
      if (!std::filesystem::exists(path)) break;
      int width = 0, height = 0;
      std::vector<std::uint8_t> rgb;
      EXPECT_EQ(view_ReadPng(path, width, height, rgb), "") << name;
      sheets.push_back(ReadSheet(width, height, rgb));
    }
    return sheets;
  }
  // The first sheet of the job printed under the tag as the viewer shows it at the resolution; false with the
  // failure reported.
  bool ViewFirstSheet(const std::string& tag, int dpi, int& width, int& height, std::vector<std::uint8_t>& rgb)
  {
    const std::string read =
        View(tag, dpi) ? view_ReadPng(dir_ + "/" + tag + "-pages/page-001.png", width, height, rgb) : "no view";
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
      // Landscape pages leave room along their half: page 1 (even) keeps code 0, page 2 (odd) takes code 1, its
      // mirror across the fold, where they leave none: both keep to the top of their half as they read.
      {"landscape parity", {"7=2"}, {0, 0.06f, 0.06f, 0, kLow, kMiddle}, {0, 0.06f, 0.06f, 0, kLow, kLow}},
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

// Two pages a sheet on portrait Letter: the sheet goes out portrait (its Ec names Letter by its code, and the
// sample's page-description version sends no page orientation), the pages stacked on it, each turned by 90 degrees
// into its half; the viewer draws the sheet as it is fed. Page 1 takes the lower half (the left one as the sheet reads,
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
    // Letter goes by its code: the output paper "as the document" is the document's Letter, no custom size.
    const std::string begin = Operators(listing, "Ec")[0];
    EXPECT_EQ(begin.substr(begin.find(" paper=")), " paper=2") << begin;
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
  const std::string both = "tray=3", one = "tray=7", plain = "tray=2";  // tray 1, the manual feed, automatic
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


// Numbered pages printed with the layouts a person makes on the first page and in its details dialog: every
// ページの配置 (294: 自動, 横向きで回転, 縦向きで回転) with portrait and landscape pages, at every pages-a-sheet value
// the sample offers, each with one of the orders the sheet offers there, and every order where the pages stand
// upside down or with their tops to the right (laid out in the other orientation, 8 and 32 a sheet); every order
// on every grid, whichever way the pages stand, is the placement's own test (CellOrder). Then 32 a sheet as an
// application asks for it, and booklets bound on either edge, with the 印刷位置 左上 and 左下. One sheet session
// makes every choice; each layout's DEVMODE is the one the sheet gives when its settings are applied, and the last
// one the one OK gives. Where each page landed is read from the printed sheet's pixels with the sheet held so that
// its pages stand upright, and compared with what the order's name says; the two pages of each booklet spread
// stand level, at the edge 印刷位置 names.
TEST_F(ImposeHost, PagesLandInTheOrderTheirNameSaysForEveryLayout)
{
  struct Order {
    int value;  // setting 264
    const char* name;
    bool fromRight;
    bool downFirst;
  };
  const std::vector<Order> twoUpOrders = {{1, "左から右", false, false}, {2, "右から左", true, false}};
  const std::vector<Order> gridOrders = {{3, "左上から右へ", false, false},
                                         {4, "左上から下へ", false, true},
                                         {5, "右上から左へ", true, false},
                                         {6, "右上から下へ", true, true}};
  // The layouts in the order the sheet session makes them. Laid out in the other orientation (横向きで回転 with
  // landscape pages, 縦向きで回転 with portrait ones) the pages turn once more onto the sheet: at 2, 8 and 32 a sheet
  // they then stand upside down, or with their tops to the right, where 自動 stands them upright or tops left.
  struct Layout {
    int setting294;
    const char* name;
    bool landscape;
    bool turnedLayout;
  };
  const Layout layouts[] = {{1, "横向きで回転", false, false}, {2, "縦向きで回転", false, true},
                            {2, "縦向きで回転", true, false},  {1, "横向きで回転", true, true},
                            {0, "自動", true, false},          {0, "自動", false, false}};
  const int counts[] = {2, 4, 8, 16, 32};
  struct NupCase {
    std::string tag, name;
    int layout;
    int count;
    Order order;
    int orderIndex;  // in the order list the sheet shows
    int turn;        // which way the pages stand on the sheet as fed (SheetReading::Turn)
  };
  std::vector<NupCase> nups;
  for (int l = 0; l < static_cast<int>(std::size(layouts)); ++l) {
    const Layout& layout = layouts[l];
    for (int n = 0; n < static_cast<int>(std::size(counts)); ++n) {
      const int count = counts[n];
      const bool twoUp = count == 2;
      const std::vector<Order>& orders = twoUp ? twoUpOrders : gridOrders;
      const bool oddCount = count == 2 || count == 8 || count == 32;
      // Portrait pages stand upright four and sixteen a sheet, tops left where two, eight or 32 share it; landscape
      // pages the other way round. The turned layout turns the second kind by a further half turn.
      int turn = layout.landscape != oddCount ? SheetReading::kTopLeft : SheetReading::kUpright;
      if (layout.turnedLayout && oddCount) {
        turn = layout.landscape ? SheetReading::kUpsideDown : SheetReading::kTopRight;
      }
      // 自動 at 2, 8 and 16 a sheet; 横向きで回転 with portrait pages and 縦向きで回転 with landscape ones, which lay
      // them out as 自動 does, at 2; the other orientation at 2, 4, 8 and 32, with the first two orders at 8 and the
      // last two at 32. One order elsewhere, turning with the layout and the pages-a-sheet value.
      const bool automatic = layout.setting294 == 0;
      const bool shown = automatic              ? count == 2 || count == 8 || count == 16
                         : layout.turnedLayout ? count != 16
                                               : count == 2;
      if (!shown) continue;
      for (int o = 0; o < static_cast<int>(orders.size()); ++o) {
        const bool chosen = layout.turnedLayout && count == 8   ? o < 2
                            : layout.turnedLayout && count == 32 ? o >= 2
                                                                 : o == (n + l) % static_cast<int>(orders.size());
        if (!chosen) continue;
        nups.push_back({"nup" + std::to_string(nups.size()),
                        std::string(layout.name) + (layout.landscape ? " landscape " : " portrait ") +
                            std::to_string(count) + "-up " + orders[static_cast<size_t>(o)].name,
                        l, count, orders[static_cast<size_t>(o)], o, turn});
      }
    }
  }
  struct BookletCase {
    std::string tag, name;
    int edge;  // setting 322
    bool landscape;
    int position;  // setting 382: 0 左上, 3 左下
    std::vector<std::string> sides;  // left | right of each side as read, in the order they print
  };
  // Bound on the left, the outer sheet shows the last page left of the fold and page 1 right of it, the cover;
  // its inside pages 2 and 7; and so on inwards. Bound on the right, the mirror. The sample prints the
  // outermost sheet first.
  const std::vector<std::string> leftBound = {"8 | 1", "2 | 7", "6 | 3", "4 | 5"};
  const std::vector<std::string> rightBound = {"1 | 8", "7 | 2", "3 | 6", "5 | 4"};
  const BookletCase booklets[] = {{"booklet0", "左開き portrait", 0, false, 0, leftBound},
                                  {"booklet1", "左開き landscape", 0, true, 0, leftBound},
                                  {"booklet2", "右開き portrait", 1, false, 0, rightBound},
                                  {"booklet3", "右開き landscape", 1, true, 0, rightBound},
                                  {"booklet4", "右開き landscape, 左下", 1, true, 3, rightBound}};

  // The sheet session: each layout made as a person makes it, its DEVMODE written as the sheet applies it. A
  // dialog is opened only to change what it shows (the sheet opens on 自動, 左開き and 左上).
  std::string actions = "painting off\nautoanswer ok\ntab 0\n";
  int shown294 = 0, shownEdge = 0, shownPosition = 0;
  const auto choose294 = [&](int value) {
    if (value != shown294) actions += "click 1352\nselect 2984 " + std::to_string(value) + "\nclick 1092\n";
    shown294 = value;
  };
  int shownLayout = -1, shownCount = -1;
  for (const NupCase& c : nups) {
    const Layout& layout = layouts[c.layout];
    if (c.layout != shownLayout) {
      actions += std::string("click ") + (layout.landscape ? "3837" : "3836") + "\n";
      choose294(layout.setting294);
      shownLayout = c.layout;
      shownCount = -1;
    }
    if (c.count != shownCount) {
      const int index = static_cast<int>(std::find(std::begin(counts), std::end(counts), c.count) - std::begin(counts));
      actions += "select 1351 " + std::to_string(index + 1) + "\n";
      shownCount = c.count;
    }
    actions += "select 1107 " + std::to_string(c.orderIndex) + "\ndevmode \"" + DevmodePath(c.tag) + "\"\n";
  }
  // Booklets from the 製本 favourite, one page a half, with their binding and position.
  actions += "select 1351 0\n";
  choose294(0);
  actions += "select 1013 1\n";
  for (const BookletCase& b : booklets) {
    actions += std::string("click ") + (b.landscape ? "3837" : "3836") + "\n";
    if (b.edge != shownEdge) {
      actions += std::string("click 1352\nclick ") + (b.edge == 0 ? "1496" : "1497") + "\nclick 1092\n";
    }
    if (b.position != shownPosition) {
      actions += "click 1354\ntab 1\nselect 1648 " + std::to_string(b.position) + "\nclick 1\n";
    }
    shownEdge = b.edge;
    shownPosition = b.position;
    actions += "devmode \"" + DevmodePath(b.tag) + "\"\n";
  }
  actions += "ok\n";
  const Outcome session = Sheets("layouts", "document", actions);
  ASSERT_EQ(session.Exit(), 0) << session.out << session.err;
  ASSERT_NE(session.out.find("sheets: ok"), std::string::npos) << session.out;
  EXPECT_EQ(session.out.find("fault"), std::string::npos) << session.out;
  // Each DEVMODE holds the layout chosen; OK gives the last one.
  {
    hostfx::DevmodeReader read(driver_, Devmode("layouts"));
    ASSERT_TRUE(read.Loaded());
    hostfx::DevmodeReader last(driver_, Devmode(booklets[std::size(booklets) - 1].tag));
    for (const WORD id : {WORD{7}, WORD{294}, WORD{295}, WORD{321}, WORD{322}, WORD{382}}) {
      EXPECT_EQ(read.Value(id), last.Value(id)) << id;
    }
  }
  for (const NupCase& c : nups) {
    SCOPED_TRACE(c.name);
    hostfx::DevmodeReader read(driver_, Devmode(c.tag));
    EXPECT_EQ(read.Value(7), layouts[c.layout].landscape ? 2 : 1);
    EXPECT_EQ(read.Value(294), layouts[c.layout].setting294);
    EXPECT_EQ(read.Value(295), c.count);
    EXPECT_EQ(read.Value(264), c.order.value);
  }
  for (const BookletCase& b : booklets) {
    SCOPED_TRACE(b.name);
    hostfx::DevmodeReader read(driver_, Devmode(b.tag));
    EXPECT_EQ(read.Value(321), 2);
    EXPECT_EQ(read.Value(322), b.edge);
    EXPECT_EQ(read.Value(382), b.position);
    EXPECT_EQ(read.Value(7), b.landscape ? 2 : 1);
  }

  std::map<int, std::string> scripts;
  for (int pages : {2, 4, 8, 16, 32}) {
    scripts[pages] = dir_ + "/pages" + std::to_string(pages) + ".script";
    std::ofstream(scripts[pages]) << NumberedPages(pages);
  }
  // 32 a sheet as an application asks for it: it turns its protocol on and asks before it draws.
  const std::string application = dir_ + "/application.script";
  std::ofstream(application) << "escape 4209 0800000001000000\nescape 4212 0800000004132000\n" << NumberedPages(32);
  // One host plays every print.
  std::string runs;
  const auto run = [&](const std::string& tag, const std::string& script, const std::string& devmode) {
    runs += "--script \"" + script + "\" --out \"" + dir_ + "/" + tag + ".prn\" --no-listing --job-devmode \"" +
            devmode + "\"\n";
  };
  for (const NupCase& c : nups) run(c.tag, scripts[c.count], DevmodePath(c.tag));
  run("application", application, DevmodePath(nups[0].tag));
  for (const BookletCase& b : booklets) run(b.tag, scripts[8], DevmodePath(b.tag));
  const Outcome played = RunList("order", runs);
  ASSERT_EQ(played.Exit(), 0) << played.err;

  // The jobs one after another, as a printer takes them, drawn by one viewer run: a sheet for each N-up job, four
  // for each booklet.
  {
    std::ofstream all(dir_ + "/order.prn", std::ios::binary);
    for (const NupCase& c : nups) all << hostfx::ReadText(dir_ + "/" + c.tag + ".prn");
    all << hostfx::ReadText(dir_ + "/application.prn");
    for (const BookletCase& b : booklets) all << hostfx::ReadText(dir_ + "/" + b.tag + ".prn");
  }
  const std::vector<SheetReading> sheets = ReadSheets("order", 25);
  ASSERT_EQ(sheets.size(), nups.size() + 1 + 4 * std::size(booklets));
  auto sheet = sheets.begin();
  const auto readGrid = [](const SheetReading& r, int count, bool landscape, const Order& order) {
    // The grid as read: portrait pages two across a sheet of two, landscape ones two down.
    const std::map<int, std::pair<int, int>> portraitGrid = {{2, {2, 1}}, {4, {2, 2}}, {8, {4, 2}}, {16, {4, 4}},
                                                             {32, {8, 4}}};
    auto [across, down] = portraitGrid.at(count);
    if (landscape) std::swap(across, down);
    std::vector<std::vector<int>> want(static_cast<size_t>(down), std::vector<int>(static_cast<size_t>(across)));
    std::vector<std::vector<int>> got = want;
    for (int k = 0; k < count; ++k) {
      int column = order.downFirst ? k / down : k % across;
      const int row = order.downFirst ? k % down : k / across;
      if (order.fromRight) column = across - 1 - column;
      want[static_cast<size_t>(row)][static_cast<size_t>(column)] = k + 1;
    }
    for (const auto& [page, centre] : r.centres) {
      const int column = std::clamp(static_cast<int>(centre.first * across / r.width), 0, across - 1);
      const int row = std::clamp(static_cast<int>(centre.second * down / r.height), 0, down - 1);
      int& cell = got[static_cast<size_t>(row)][static_cast<size_t>(column)];
      cell = cell == 0 ? page : -1;
    }
    EXPECT_EQ(GridText(got), GridText(want));
  };
  for (const NupCase& c : nups) {
    SCOPED_TRACE(c.name);
    const SheetReading& r = *sheet++;
    ASSERT_EQ(static_cast<int>(r.centres.size()), c.count) << "pages found on the sheet";
    EXPECT_EQ(r.turn, c.turn);
    if (r.turn >= 0) readGrid(r, c.count, layouts[c.layout].landscape, c.order);
  }
  {
    SCOPED_TRACE("32-up by the application");
    const SheetReading& r = *sheet++;
    ASSERT_EQ(r.centres.size(), 32u) << "pages found on the sheet";
    EXPECT_EQ(r.turn, SheetReading::kTopLeft);
    if (r.turn >= 0) readGrid(r, 32, false, gridOrders[0]);
  }
  for (const BookletCase& b : booklets) {
    SCOPED_TRACE(b.name);
    std::vector<std::string> sides;
    for (size_t side = 0; side < b.sides.size(); ++side) {
      const SheetReading& r = *sheet++;
      std::string text = "?";
      if (r.turn >= 0 && r.centres.size() == 2) {
        const auto& [first, second] = std::pair(*r.centres.begin(), *r.centres.rbegin());
        const bool firstLeft = first.second.first < second.second.first;
        text = std::to_string(firstLeft ? first.first : second.first) + " | " +
               std::to_string(firstLeft ? second.first : first.first);
        // The spread's two pages stand level, at the top or the bottom of the sheet as it reads where they leave
        // room (landscape pages use half the height of their half).
        EXPECT_NEAR(first.second.second, second.second.second, 1.5) << "side " << side + 1;
        if (b.landscape) {
          const double y = first.second.second / r.height;
          EXPECT_EQ(b.position == 0 ? y < 0.4 : y > 0.6, true) << "side " << side + 1 << " at " << y;
        }
      }
      sides.push_back(text);
    }
    EXPECT_EQ(sides, b.sides);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
