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

StampPixels FindColour(int width, int height, const std::vector<std::uint8_t>& rgb, Rgb colour)
{
  StampPixels s;
  for (int y = 0; y < height; ++y) {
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
  // The same with built-in stamp 1.
  [[nodiscard]] pid_t StartStamped(const std::string& tag, std::vector<std::string> extra) const
  {
    extra.insert(extra.begin(), {"--stamp", "1"});
    return StartSample(tag, extra);
  }

  // What of the colour is on each sheet the viewer draws of the job <dir>/<tag>.prn.
  std::vector<StampPixels> ReadStamps(const std::string& tag, Rgb colour = kStampColour) const
  {
    std::vector<StampPixels> sheets;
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
      int width = 0, height = 0;
      std::vector<std::uint8_t> rgb;
      EXPECT_EQ(view_ReadPng(pages + name, width, height, rgb), "") << name;
      EXPECT_EQ(width, kSheetWidth);
      EXPECT_EQ(height, kSheetHeight);
      sheets.push_back(FindColour(width, height, rgb, colour));
    }
    return sheets;
  }
};

// Built-in stamp 1 is its text, turned by its angle, in an ellipse at the page's centre. Below the page (the
// default) it lies in the middle of each sheet at 1-up, and on every sheet of 2-up, 4-up and booklet layouts,
// never in the sheet's top left corner. Over the page (1288 on) it is tiled over every sheet, in a booklet over
// each page's half.
TEST_F(OverlayHost, BuiltinStampsPrintWhereTheirPositionSaysOnEverySheet)
{
  enum Where { kCentred, kOnSheet, kTiled, kTiledOnHalf };
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    size_t sheets;
    Where where;
  };
  const Case cases[] = {
      {"one-up", {}, 3, kCentred},
      {"on top", {"--set", "1288=1"}, 3, kTiled},
      {"two-up", {"--set", "295=2"}, 2, kOnSheet},
      {"four-up", {"--set", "295=4"}, 1, kOnSheet},
      {"booklet", {"--set", "321=2"}, 2, kOnSheet},
      {"two-up on top", {"--set", "295=2", "--set", "1288=1"}, 2, kTiled},
      {"booklet on top", {"--set", "321=2", "--set", "1288=1"}, 2, kTiledOnHalf},
  };
  // The jobs print side by side; each is read when it has ended.
  std::vector<pid_t> runs;
  for (size_t i = 0; i < std::size(cases); ++i) runs.push_back(StartStamped("stamp" + std::to_string(i), cases[i].extra));
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.name);
    const std::string tag = "stamp" + std::to_string(n);
    const Outcome print = Wait(tag, runs[n]);
    ASSERT_EQ(print.Exit(), 0) << print.err;
    const std::vector<StampPixels> sheets = ReadStamps(tag);
    ASSERT_EQ(sheets.size(), c.sheets);
    for (size_t i = 0; i < sheets.size(); ++i) {
      SCOPED_TRACE("sheet " + std::to_string(i + 1));
      const StampPixels& s = sheets[i];
      ASSERT_GT(s.count, 0) << "no stamp on the sheet";
      if (c.where == kTiled) {
        ExpectTiled(s);
        continue;
      }
      if (c.where == kTiledOnHalf) {
        // The tiles of a booklet page cover its half of the sheet at the page's scale, not a corner of it.
        EXPECT_GT(s.right - s.left, kSheetWidth / 2);
        EXPECT_GT(s.bottom - s.top, kSheetHeight / 3);
        continue;
      }
      // Nothing of the stamp lands in the sheet's top-left inch.
      EXPECT_FALSE(s.left < kDpi && s.top < kDpi) << s.left << "," << s.top;
      if (c.where == kCentred) {
        EXPECT_NEAR((s.left + s.right) / 2, kSheetWidth / 2, 3);
        EXPECT_NEAR((s.top + s.bottom) / 2, kSheetHeight / 2, 3);
        // The ellipse holds the whole text: three glyphs of 96 points make a baseline of 4 inches, turned by
        // 45 degrees, so the frame is over 4 inches across and still not the page drawn at another scale.
        EXPECT_GE(s.right - s.left, 4 * kDpi);
        EXPECT_LT(s.right - s.left, 5 * kDpi);
      }
    }
  }
}

// Annotations (user, page counter, date) print once, as one line, at their position (bottom right as shipped)
// on every sheet, with or without a stamp; a stamp tiled over the page (1288 on) covers the whole sheet and
// leaves the annotation where it would be without it.
TEST_F(OverlayHost, AnnotationsPrintOnceAtTheirPositionBesideAStamp)
{
  struct Case {
    const char* name;
    bool stamp;
    std::vector<std::string> extra;
    bool tiled;  // stamp tiles reach every corner of the sheet
  };
  const std::vector<std::string> annotations = {"--set", "1296=1", "--set", "1299=1", "--set", "1300=1",
                                                "--set", kAnnotationBlue};
  const Case cases[] = {
      {"annotations alone", false, {}, false},
      {"under a tiled stamp", true, {"--set", "1288=1"}, true},
      {"with a stamp below the page", true, {}, false},
  };
  std::vector<pid_t> runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::vector<std::string> extra = annotations;
    extra.insert(extra.end(), cases[i].extra.begin(), cases[i].extra.end());
    const std::string tag = "note" + std::to_string(i);
    runs.push_back(cases[i].stamp ? StartStamped(tag, extra) : StartSample(tag, extra));
  }
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.name);
    const std::string tag = "note" + std::to_string(n);
    const Outcome print = Wait(tag, runs[n]);
    ASSERT_EQ(print.Exit(), 0) << print.err;
    const std::vector<StampPixels> notes = ReadStamps(tag, kAnnotationColour);
    const std::vector<StampPixels> stamps = ReadStamps(tag);
    ASSERT_EQ(notes.size(), 3u);
    for (size_t i = 0; i < notes.size(); ++i) {
      SCOPED_TRACE("sheet " + std::to_string(i + 1));
      const StampPixels& a = notes[i];
      ASSERT_GT(a.count, 0) << "no annotation on the sheet";
      // One line in the bottom-right corner of the sheet: not tiled, not moved by the stamp's placement.
      EXPECT_GT(a.left, kSheetWidth / 2);
      EXPECT_GT(a.top, kSheetHeight * 9 / 10);
      EXPECT_LE(a.right, kSheetWidth);
      EXPECT_LT(a.bottom - a.top, kDpi / 4);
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
