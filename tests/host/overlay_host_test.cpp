// Stamps as a user sees them on paper: the sample document printed through the host with a built-in stamp, its
// job drawn by the job viewer, and the stamp's own colour looked for in the pictures. The user interface places
// the stamp from the positions the renderer answers, so a wrong resolution or transform in the renderer moves it
// off the page or out of scale.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "tools/jobdump/page_raster.h"

namespace { namespace MIREL_UNITY_ID {

namespace fs = std::filesystem;
using hostfx::Outcome;

constexpr int kDpi = 50;
constexpr int kSheetWidth = 425, kSheetHeight = 550;  // letter at 50 dpi

// Colours no other drawing of the sample has: built-in stamp 1's (FF3300) and the annotations' blue of the
// sample's colour list (3366CC, set as 373's COLORREF).
struct Rgb {
  std::uint8_t r, g, b;
};
constexpr Rgb kStampColour{255, 51, 0};
constexpr Rgb kAnnotationColour{51, 102, 204};
constexpr char kAnnotationBlue[] = "373=13395507";

// What the viewer draws in one colour on a sheet: how many pixels and their bounding box.
struct StampPixels {
  int count = 0;
  int left = kSheetWidth, top = kSheetHeight, right = -1, bottom = -1;
};

// The pixels of the colour in rows [fromRow, toRow) of a picture.
StampPixels FindColourInRows(int width, const std::vector<std::uint8_t>& rgb, Rgb colour, int fromRow, int toRow)
{
  StampPixels s;
  for (int y = fromRow; y < toRow; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
      if (p[0] != colour.r || p[1] != colour.g || p[2] != colour.b) continue;
      ++s.count;
      s.left = std::min(s.left, x);
      s.top = std::min(s.top, y);
      s.right = std::max(s.right, x);
      s.bottom = std::max(s.bottom, y);
    }
  }
  return s;
}

StampPixels FindColour(int width, int height, const std::vector<std::uint8_t>& rgb, Rgb colour)
{
  return FindColourInRows(width, rgb, colour, 0, height);
}

// A stamp tiled over the sheet reaches within an inch of each of its edges.
void ExpectTiled(const StampPixels& s)
{
  EXPECT_LT(s.left, kDpi);
  EXPECT_LT(s.top, kDpi);
  EXPECT_GT(s.right, kSheetWidth - kDpi);
  EXPECT_GT(s.bottom, kSheetHeight - kDpi);
}

class OverlayHost : public hostfx::HostFixture {
 protected:
  // Starts printing the sample document with the settings given to <dir>/<tag>.prn, on a spool root of its own
  // so that jobs can print side by side.
  [[nodiscard]] pid_t StartSample(const std::string& tag, const std::vector<std::string>& extra) const
  {
    std::vector<std::string> args = {"--root", dir_ + "/" + tag + "-var", "--driver", driver_, "--out",
                                     dir_ + "/" + tag + ".prn", "--script", SampleScript()};
    args.insert(args.end(), extra.begin(), extra.end());
    return Start(tag, args);
  }
  // Prints the sample document once per list of settings, the jobs side by side, as <prefix>0, <prefix>1 ...;
  // what each run ended with, in order.
  std::vector<Outcome> PrintSideBySide(const std::string& prefix, const std::vector<std::vector<std::string>>& jobs) const
  {
    std::vector<pid_t> runs;
    // On Letter, the paper the positions below are measured on (a Japanese system's default is A4).
    for (size_t i = 0; i < jobs.size(); ++i) {
      std::vector<std::string> job = jobs[i];
      job.insert(job.begin(), {"--set", "8=1"});
      runs.push_back(StartSample(prefix + std::to_string(i), job));
    }
    std::vector<Outcome> ended;
    for (size_t i = 0; i < jobs.size(); ++i) ended.push_back(Wait(prefix + std::to_string(i), runs[i]));
    return ended;
  }
  // Settings with built-in stamp 1 chosen.
  static std::vector<std::string> Stamped(std::vector<std::string> extra)
  {
    extra.insert(extra.begin(), {"--stamp", "1"});
    return extra;
  }

  struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
  };
  // The sheets the viewer draws of the job <dir>/<tag>.prn.
  std::vector<Picture> ReadSheets(const std::string& tag) const
  {
    std::vector<Picture> sheets;
    const std::string pages = dir_ + "/" + tag + "-pages";
    fs::create_directories(pages);
    const Outcome view = hostfx::RunProgram(MIREL_JOBDUMP,
                                            {"--png", pages, "--dpi", std::to_string(kDpi), dir_ + "/" + tag + ".prn"},
                                            dir_ + "/" + tag + ".view", dir_ + "/" + tag + ".viewerr");
    EXPECT_EQ(view.Exit(), 0) << view.err;
    for (int i = 1;; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/page-%03d.png", i);
      if (!fs::exists(pages + name)) break;
      Picture p;
      EXPECT_EQ(view_ReadPng(pages + name, p.width, p.height, p.rgb), "") << name;
      EXPECT_EQ(p.width, kSheetWidth);
      EXPECT_EQ(p.height, kSheetHeight);
      sheets.push_back(std::move(p));
    }
    return sheets;
  }
  // What of the colour is on each sheet.
  std::vector<StampPixels> ReadStamps(const std::string& tag, Rgb colour = kStampColour) const
  {
    std::vector<StampPixels> found;
    for (const Picture& p : ReadSheets(tag)) found.push_back(FindColour(p.width, p.height, p.rgb, colour));
    return found;
  }
};

// Built-in stamp 1 is its text, turned by its angle, in an ellipse at the page's centre. Below the page (the
// default) it lies in the middle of each sheet at 1-up, and on every sheet of 2-up, 4-up and booklet layouts,
// never in the sheet's top left corner. Over the page (1288 on) it is tiled over every sheet, a poster's
// tiles included.
TEST_F(OverlayHost, BuiltinStampsPrintWhereTheirPositionSaysOnEverySheet)
{
  enum Where { kCentred, kOnSheet, kTiled };
  // The cells of a sheet, in rows of halves or quarters of it, and which of them hold a page: each of those has
  // its own stamp, and an empty cell none.
  struct Cells {
    int rows = 0, columns = 0;
    std::vector<std::vector<bool>> paged;  // per sheet, the cells row by row
  };
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    size_t sheets;
    Where where;
    Cells cells = {};
  };
  // The sample's three pages: at 2-up pages 1 and 2 on sheet 1, page 3 on the lower half of sheet 2 (the left as
  // the sheet reads, turned a quarter clockwise); at 4-up row by row in the first three quarters of sheet 1, the
  // bottom right empty; as a booklet page 1 on the upper half of sheet 1 (page 4 is empty), pages 3 and 2 on
  // sheet 2.
  const Case cases[] = {
      {"one-up", {}, 3, kCentred},
      {"on top", {"--set", "1288=1"}, 3, kTiled},
      {"two-up", {"--set", "295=2"}, 2, kOnSheet, {2, 1, {{true, true}, {false, true}}}},
      {"four-up", {"--set", "295=4"}, 1, kOnSheet, {2, 2, {{true, true, true, false}}}},
      {"booklet", {"--set", "321=2"}, 2, kOnSheet, {2, 1, {{true, false}, {true, true}}}},
      {"two-up on top", {"--set", "295=2", "--set", "1288=1"}, 2, kTiled},
      // A 2 x 2 poster: the page and the tiles over it enlarged together onto four sheets a page.
      {"poster on top", {"--set", "321=1", "--set", "296=514", "--set", "1288=1"}, 12, kTiled},
      // A form registered from a booklet is its first page as drawn, the stamp with it.
      {"form of a booklet, on top", {"--set", "336=1", "--set", "321=2", "--set", "1288=1"}, 1, kTiled},
  };
  std::vector<std::vector<std::string>> jobs;
  for (const Case& c : cases) jobs.push_back(Stamped(c.extra));
  const std::vector<Outcome> printed = PrintSideBySide("stamp", jobs);
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(printed[n].Exit(), 0) << printed[n].err;
    const std::vector<Picture> pictures = ReadSheets("stamp" + std::to_string(n));
    std::vector<StampPixels> sheets;
    for (const Picture& p : pictures) sheets.push_back(FindColour(p.width, p.height, p.rgb, kStampColour));
    ASSERT_EQ(sheets.size(), c.sheets);
    for (size_t i = 0; i < sheets.size(); ++i) {
      SCOPED_TRACE("sheet " + std::to_string(i + 1));
      const StampPixels& s = sheets[i];
      ASSERT_GT(s.count, 0) << "no stamp on the sheet";
      if (c.where == kTiled) {
        ExpectTiled(s);
        continue;
      }
      // Nothing of the stamp lands in the sheet's top-left inch.
      EXPECT_FALSE(s.left < kDpi && s.top < kDpi) << s.left << "," << s.top;
      for (int cell = 0; c.cells.rows != 0 && cell < c.cells.rows * c.cells.columns; ++cell) {
        SCOPED_TRACE("cell " + std::to_string(cell + 1));
        const int row = cell / c.cells.columns, column = cell % c.cells.columns;
        const int top = kSheetHeight * row / c.cells.rows, bottom = kSheetHeight * (row + 1) / c.cells.rows;
        const int left = kSheetWidth * column / c.cells.columns;
        const int right = kSheetWidth * (column + 1) / c.cells.columns;
        int count = 0;
        for (int y = top; y < bottom; ++y) {
          for (int x = left; x < right; ++x) {
            const std::uint8_t* p = pictures[i].rgb.data() + (static_cast<size_t>(y) * kSheetWidth + x) * 3;
            if (p[0] == kStampColour.r && p[1] == kStampColour.g && p[2] == kStampColour.b) ++count;
          }
        }
        if (c.cells.paged[i][cell]) {
          EXPECT_GT(count, 0) << "a page without its stamp";
        } else {
          EXPECT_EQ(count, 0) << "a stamp in a cell without a page";
        }
      }
      if (c.where == kCentred) {
        EXPECT_NEAR((s.left + s.right) / 2, kSheetWidth / 2, 3);
        EXPECT_NEAR((s.top + s.bottom) / 2, kSheetHeight / 2, 3);
        // The ellipse holds the whole text: three glyphs of 60 points make a baseline of 2.5 inches, turned by
        // 45 degrees, so the frame is over 2.5 inches across and still not the page drawn at another scale.
        EXPECT_GE(s.right - s.left, 5 * kDpi / 2);
        EXPECT_LT(s.right - s.left, 7 * kDpi / 2);
      }
    }
  }
}

// A booklet page is its page reduced onto a half of the sheet, and what is drawn over it goes with it, moved and
// reduced by the creep as the page is. A stamp over the page (1288 on) fills the page's printable area where the
// page lands, and with N-up the whole half its pages share; nothing of it crosses onto the other half or the
// sheet's margin. The annotation (bottom right as shipped) sits in the same area's corner as the page reads it:
// the page turns onto the half with its top towards the sheet's left edge (read turned a quarter clockwise, the
// upper half is the right-hand page of a left-bound booklet) and its right towards the sheet's top. The sample's
// three pages: as a booklet, page 1 on the upper half of sheet 1 (its partner, page 4, is empty), pages 3 and 2
// on sheet 2; at 2-up, pages 1 and 2 on the upper half of sheet 1 and page 3 on the lower half of sheet 2.
TEST_F(OverlayHost, StampsAndAnnotationsOfABookletGoWithTheirHalf)
{
  struct Rect {
    int left, top, right, bottom;
  };
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    Rect upper, lower;         // the area the stamp fills on each half, sheet pixels
    bool halves[2][2];         // [sheet][upper, lower]: the half carries a page
  };
  // A page's printable area (8.17 x 10.67 in) turned onto the half's printable part at 0.653: from the printable
  // left edge to 1.2 in short of the printable right edge across, the half's printable height along. At 2-up the
  // half's printable part itself. A creep of 10 mm takes 0.6 in off the half's outer edge (10 mm over the
  // half-page ratio) and what the half holds shrinks to fit it.
  const std::vector<std::string> creep = {"--set", "1291=1", "--set", "1292=1", "--set", "324=100"};
  const std::vector<std::string> twoUp = {"--set", "295=2"};
  std::vector<std::string> twoUpCreep = twoUp;
  twoUpCreep.insert(twoUpCreep.end(), creep.begin(), creep.end());
  const Case cases[] = {
      {"booklet", {}, {8, 8, 356, 274}, {8, 275, 356, 541}, {{true, false}, {true, true}}},
      {"booklet, creep", creep, {8, 39, 316, 274}, {8, 275, 316, 511}, {{true, false}, {true, true}}},
      {"2-up booklet", twoUp, {8, 8, 416, 274}, {8, 275, 416, 541}, {{true, false}, {false, true}}},
      {"2-up booklet, creep", twoUpCreep, {8, 38, 370, 274}, {8, 275, 370, 511}, {{true, false}, {false, true}}},
  };
  const std::vector<std::string> annotations = {"--set", "1296=1", "--set", "1299=1", "--set", "1300=1",
                                                "--set", kAnnotationBlue};
  std::vector<std::vector<std::string>> jobs;
  for (const Case& c : cases) {
    jobs.push_back(Stamped({"--set", "321=2", "--set", "1288=1"}));
    jobs.back().insert(jobs.back().end(), annotations.begin(), annotations.end());
    jobs.back().insert(jobs.back().end(), c.extra.begin(), c.extra.end());
  }
  const std::vector<Outcome> printed = PrintSideBySide("booklet", jobs);
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(printed[n].Exit(), 0) << printed[n].err;
    const std::vector<Picture> sheets = ReadSheets("booklet" + std::to_string(n));
    ASSERT_EQ(sheets.size(), 2u);
    for (size_t i = 0; i < sheets.size(); ++i) {
      const Picture& p = sheets[i];
      const struct {
        const char* name;
        int from, to;
        const Rect& area;
      } halves[] = {{"upper half", 0, p.height / 2, c.upper}, {"lower half", p.height / 2, p.height, c.lower}};
      for (int h = 0; h < 2; ++h) {
        SCOPED_TRACE("sheet " + std::to_string(i + 1) + ", " + halves[h].name);
        const StampPixels s = FindColourInRows(p.width, p.rgb, kStampColour, halves[h].from, halves[h].to);
        const StampPixels a = FindColourInRows(p.width, p.rgb, kAnnotationColour, halves[h].from, halves[h].to);
        if (!c.halves[i][h]) {
          EXPECT_EQ(s.count, 0) << "a stamp on a half without a page";
          // The viewer draws device-font glyphs upright whatever the page's turn: the last glyph of an annotation
          // that ends at the fold may stand up to three rows over it, and nothing further.
          const int fold = p.height / 2;
          if (a.count != 0) {
            EXPECT_LE(h == 0 ? fold - a.top : a.bottom + 1 - fold, 3) << "an annotation on a half without a page";
          }
          continue;
        }
        ASSERT_GT(s.count, 0) << "no stamp on the half";
        ASSERT_GT(a.count, 0) << "no annotation on the half";
        const Rect& r = halves[h].area;
        EXPECT_NEAR(s.left, r.left, 2);
        EXPECT_NEAR(s.top, r.top, 2);
        EXPECT_NEAR(s.right, r.right, 2);
        EXPECT_NEAR(s.bottom, r.bottom, 2);
        // One line, turned with the page, in the area's corner: along its right edge (the page's bottom as it
        // reads), on whichever side of it the viewer draws the turned glyphs, and ending at its top (the page's
        // right).
        EXPECT_LE(a.left, r.right + 3);
        EXPECT_GE(a.right, r.right - 3);
        EXPECT_NEAR(a.top, r.top, 3);
        EXPECT_LT(a.right - a.left, kDpi / 4);
        EXPECT_GT(a.bottom - a.top, kDpi / 2);
      }
    }
    // At 2-up the upper half of sheet 1 is the half page of pages 1 and 2 laid out as on a sheet of their own
    // (page 1 on the left as it reads), turned onto the half as a booklet page is (its top along the sheet's left
    // edge): the pages stand upside down, page 2 (its filled rectangles) left of the sheet's middle and page 1
    // (its text) right of it (what of the tiled stamp's edges looks like page 2's red is far less).
    if (c.halves[0][0] && !c.halves[1][0]) {
      const Picture& p = sheets[0];
      int filled[2] = {}, text[2] = {};
      for (int y = 0; y < p.height / 2; ++y) {
        for (int x = 0; x < p.width; ++x) {
          const std::uint8_t* px = p.rgb.data() + (static_cast<size_t>(y) * p.width + x) * 3;
          const bool stamp = px[0] == kStampColour.r && px[1] == kStampColour.g && px[2] == kStampColour.b;
          filled[x * 2 / p.width] += !stamp && px[0] > 150 && px[1] < 110 && px[2] < 110 ? 1 : 0;
          text[x * 2 / p.width] += px[0] + px[1] + px[2] < 150 ? 1 : 0;
        }
      }
      EXPECT_GT(filled[0], 10 * filled[1] + 1000) << "page 2 is not on the left";
      EXPECT_GT(text[1], 10 * text[0] + 1000) << "page 1 is not on the right";
    }
  }
}

// Annotations (user, page counter, date) print once, as one line, at their position (bottom right as shipped)
// on every sheet, with or without a stamp; a stamp tiled over the page (1288 on) covers the whole sheet and
// leaves the annotation where it would be without it. With several pages a sheet they belong to the sheet, at
// the same place and size, not to the cell of its last page.
TEST_F(OverlayHost, AnnotationsPrintOnceAtTheirPositionBesideAStamp)
{
  struct Case {
    const char* name;
    bool stamp;
    std::vector<std::string> extra;
    bool tiled;  // stamp tiles reach every corner of the sheet
    size_t sheets;
  };
  const std::vector<std::string> annotations = {"--set", "1296=1", "--set", "1299=1", "--set", "1300=1",
                                                "--set", kAnnotationBlue};
  const Case cases[] = {
      {"annotations alone", false, {}, false, 3},
      {"under a tiled stamp", true, {"--set", "1288=1"}, true, 3},
      {"with a stamp below the page", true, {}, false, 3},
      {"2-up", false, {"--set", "295=2"}, false, 2},
      {"4-up under a tiled stamp", true, {"--set", "295=4", "--set", "1288=1"}, true, 1},
  };
  std::vector<std::vector<std::string>> jobs;
  for (const Case& c : cases) {
    std::vector<std::string> extra = annotations;
    extra.insert(extra.end(), c.extra.begin(), c.extra.end());
    jobs.push_back(c.stamp ? Stamped(extra) : extra);
  }
  const std::vector<Outcome> printed = PrintSideBySide("note", jobs);
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.name);
    const std::string tag = "note" + std::to_string(n);
    ASSERT_EQ(printed[n].Exit(), 0) << printed[n].err;
    const std::vector<StampPixels> notes = ReadStamps(tag, kAnnotationColour);
    const std::vector<StampPixels> stamps = ReadStamps(tag);
    ASSERT_EQ(notes.size(), c.sheets);
    for (size_t i = 0; i < notes.size(); ++i) {
      SCOPED_TRACE("sheet " + std::to_string(i + 1));
      const StampPixels& a = notes[i];
      ASSERT_GT(a.count, 0) << "no annotation on the sheet";
      // One line in the bottom-right corner of the sheet: not tiled, not moved by the stamp's placement.
      EXPECT_GT(a.left, kSheetWidth / 2);
      EXPECT_GT(a.top, kSheetHeight * 9 / 10);
      EXPECT_LE(a.right, kSheetWidth);
      EXPECT_LT(a.bottom - a.top, kDpi / 4);
      EXPECT_GT(a.right - a.left, kDpi) << "not at the size of a page of its own";
      if (c.stamp) {
        EXPECT_GT(stamps[i].count, 0) << "no stamp on the sheet";
      }
      if (c.tiled) ExpectTiled(stamps[i]);
    }
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
