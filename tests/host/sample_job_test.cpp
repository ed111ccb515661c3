// The sample document printed through the host and its job drawn with the job viewer (jobdump --png): the
// three pages come out with nothing the viewer cannot draw, and the text lines, the rectangles and the photo
// lie where the drawing script put them on the sheet. The viewer shares no code with the driver, so a fault in
// the placement on either side shows here.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "tools/jobdump/page_raster.h"

namespace { namespace MIREL_UNITY_ID {

namespace fs = std::filesystem;

// Pictures at 100 dpi. No offset is given: the job's page transform places the printable area on the sheet.
constexpr double kDpi = 100;
constexpr int kLetterWidth = 850, kLetterHeight = 1100;  // 215.9 x 279.4 mm at 100 dpi
constexpr int kPages = 3;

// A script position in points, in picture pixels.
int Px(double points) { return static_cast<int>(std::lround(points * kDpi / 72)); }

struct Rgb {
  int r, g, b;
};

struct Page {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb At(int x, int y) const {
    const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    return {p[0], p[1], p[2]};
  }
  bool White(int x, int y) const {
    const Rgb c = At(x, y);
    return c.r == 255 && c.g == 255 && c.b == 255;
  }
  // Pixels of the box [x0, x1) x [y0, y1) for which the test holds.
  template <typename Test>
  int Count(int x0, int y0, int x1, int y1, Test test) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += test(At(x, y)) ? 1 : 0;
    }
    return n;
  }
  int NotWhite(int x0, int y0, int x1, int y1) const {
    return Count(x0, y0, x1, y1, [](Rgb c) { return c.r != 255 || c.g != 255 || c.b != 255; });
  }
};

bool Dark(Rgb c) { return c.r < 128 && c.g < 128 && c.b < 128; }
bool Red(Rgb c) { return c.r == 200 && c.g == 60 && c.b == 60; }
bool Blue(Rgb c) { return c.r == 20 && c.g == 40 && c.b == 160; }

using hostfx::Outcome;

class SampleJob : public ::testing::Test {
 protected:
  // One print and one drawing serve every test of the suite.
  static void SetUpTestSuite()
  {
    dir_ = hostfx::MakeTempDir("mirel-sample");
    ASSERT_FALSE(dir_.empty());
    const char* driver = std::getenv("MIREL_DRIVER_DIR");
    const char* source = std::getenv("MIREL_SOURCE_DIR");
    ASSERT_NE(driver, nullptr);
    ASSERT_NE(source, nullptr);
    const std::string job = dir_ + "/job.prn";
    // On Letter, the paper these checks measure (a Japanese system's default paper is A4).
    const Outcome print = hostfx::RunProgram(
        MIREL_HOST_EXE,
        {"--root", dir_ + "/var", "--driver", driver, "--out", job, "--script",
         std::string(source) + "/data/sample_document/sample.script", "--set", "8=1"},
        dir_ + "/host.out", dir_ + "/host.err");
    ASSERT_EQ(print.Exit(), 0) << print.err;
    fs::create_directories(dir_ + "/pages");
    const Outcome view = hostfx::RunProgram(MIREL_JOBDUMP, {"--png", dir_ + "/pages", "--dpi", "100", job},
                                            dir_ + "/view.out", dir_ + "/view.err");
    viewExit_ = view.Exit();
    viewMessages_ = view.err;
    for (int i = 1; i <= kPages + 1; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/pages/page-%03d.png", i);
      Page page;
      if (!fs::exists(dir_ + name)) break;
      EXPECT_EQ(view_ReadPng(dir_ + name, page.width, page.height, page.rgb), "") << name;
      pages_.push_back(std::move(page));
    }
  }
  static void TearDownTestSuite()
  {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
    pages_.clear();
  }
  void SetUp() override
  {
    ASSERT_EQ(pages_.size(), static_cast<std::size_t>(kPages));
    for (const Page& p : pages_) {
      ASSERT_EQ(p.width, kLetterWidth);
      ASSERT_EQ(p.height, kLetterHeight);
    }
  }

  static std::string dir_;
  static int viewExit_;
  static std::string viewMessages_;
  static std::vector<Page> pages_;
};

std::string SampleJob::dir_;
int SampleJob::viewExit_ = -1;
std::string SampleJob::viewMessages_;
std::vector<Page> SampleJob::pages_;

TEST_F(SampleJob, EveryPageIsDrawnWithNothingUnknown)
{
  EXPECT_EQ(viewExit_, 0) << viewMessages_;
  EXPECT_EQ(viewMessages_, "");
}

// Seventy lines of 10-point text from (56, 60) pt, one every 10.5 pt: ink on each line between its baseline
// and its cap height, nothing left of the margin, above the first line or below the last.
TEST_F(SampleJob, TextLinesStandOnTheirBaselines)
{
  const Page& p = pages_[0];
  constexpr int kLines = 70;
  for (int line = 0; line < kLines; ++line) {
    SCOPED_TRACE("line " + std::to_string(line + 1));
    const double baseline = 60 + 10.5 * line;
    EXPECT_GT(p.Count(Px(56), Px(baseline - 7), Px(56 + 150), Px(baseline), Dark), 50);
  }
  EXPECT_EQ(p.NotWhite(0, 0, kLetterWidth, Px(50)), 0) << "above the first line";
  EXPECT_EQ(p.NotWhite(0, Px(784.5 + 4), kLetterWidth, kLetterHeight), 0) << "below the last line";
  EXPECT_EQ(p.NotWhite(0, 0, Px(56) - 2, kLetterHeight), 0) << "left of the margin";
  // The first letter's stem ("I") starts at the margin.
  EXPECT_GT(p.Count(Px(56) - 1, Px(53), Px(56) + 3, Px(60), Dark), 0);
}

// Forty by twenty-five 10-point squares every 12.5 x 14 pt: filled red from (48, 60) pt, outlined blue from
// (48, 430) pt with nothing inside.
TEST_F(SampleJob, RectanglesLieOnTheirGrid)
{
  const Page& p = pages_[1];
  struct Cell {
    int column, row;
  };
  const Cell cells[] = {{0, 0}, {39, 0}, {0, 24}, {39, 24}, {17, 11}, {23, 5}};
  for (const Cell& c : cells) {
    SCOPED_TRACE("column " + std::to_string(c.column) + ", row " + std::to_string(c.row));
    const double left = 48 + 12.5 * c.column, filledTop = 60 + 14.0 * c.row, strokedTop = 430 + 14.0 * c.row;
    // Filled: red all over but a pixel's rounding at the edges, white in the gaps to the right and below.
    EXPECT_EQ(p.Count(Px(left) + 1, Px(filledTop) + 1, Px(left + 10) - 1, Px(filledTop + 10) - 1, Red),
              (Px(left + 10) - Px(left) - 2) * (Px(filledTop + 10) - Px(filledTop) - 2));
    EXPECT_EQ(p.NotWhite(Px(left + 10) + 1, Px(filledTop) + 2, Px(left + 12.5) - 1, Px(filledTop + 8)), 0);
    EXPECT_EQ(p.NotWhite(Px(left) + 2, Px(filledTop + 10) + 1, Px(left + 8), Px(filledTop + 14) - 1), 0);
    // Stroked: a blue line along each edge, white inside.
    EXPECT_GT(p.Count(Px(left) - 1, Px(strokedTop) + 3, Px(left) + 2, Px(strokedTop + 7), Blue), 0) << "left edge";
    EXPECT_GT(p.Count(Px(left + 10) - 2, Px(strokedTop) + 3, Px(left + 10) + 1, Px(strokedTop + 7), Blue), 0)
        << "right edge";
    EXPECT_GT(p.Count(Px(left) + 3, Px(strokedTop) - 1, Px(left + 7), Px(strokedTop) + 2, Blue), 0) << "top edge";
    EXPECT_EQ(p.NotWhite(Px(left) + 3, Px(strokedTop) + 3, Px(left + 10) - 3, Px(strokedTop + 10) - 3), 0);
  }
  // Nothing past the last column and row of either grid.
  const int right = Px(48 + 12.5 * 39 + 10) + 2;
  EXPECT_EQ(p.NotWhite(right, 0, kLetterWidth, kLetterHeight), 0);
  EXPECT_EQ(p.NotWhite(0, Px(60 + 14 * 24 + 10) + 2, kLetterWidth, Px(430) - 2), 0);
  EXPECT_EQ(p.NotWhite(0, Px(430 + 14 * 24 + 10) + 2, kLetterWidth, kLetterHeight), 0);
}

// The 1200 x 1600 photo stretched over (40, 40)-(556, 728) pt: every pixel inside is painted and none outside;
// sky at the top, with its sun left of the middle, ground at the bottom (the photo is not turned or mirrored).
TEST_F(SampleJob, PhotoCoversItsRectangle)
{
  const Page& p = pages_[2];
  const int left = Px(40), top = Px(40), right = Px(556), bottom = Px(728);
  const int inside = (right - left - 2) * (bottom - top - 2);
  EXPECT_EQ(p.NotWhite(left + 1, top + 1, right - 1, bottom - 1), inside);
  EXPECT_EQ(p.NotWhite(0, 0, kLetterWidth, top - 1), 0) << "above";
  // Below it only the Japanese line: 14 points of the device's Gothic face on the baseline at 760 pt.
  EXPECT_EQ(p.NotWhite(0, bottom + 1, kLetterWidth, Px(760 - 14)), 0) << "below";
  EXPECT_GT(p.Count(left, Px(760 - 12), left + Px(14 * 8), Px(760), Dark), 300) << "the Japanese line";
  EXPECT_EQ(p.NotWhite(0, Px(760 + 4), kLetterWidth, kLetterHeight), 0) << "below the Japanese line";
  EXPECT_EQ(p.NotWhite(0, 0, left - 1, kLetterHeight), 0) << "left";
  EXPECT_EQ(p.NotWhite(right + 1, 0, kLetterWidth, kLetterHeight), 0) << "right";
  const int width = right - left, height = bottom - top;
  auto sky = [](Rgb c) { return c.b > c.g && c.b > 150; };
  auto ground = [](Rgb c) { return c.b < 100; };
  const int band = width * (height / 10);
  EXPECT_GT(p.Count(left, top + height / 3, right, top + height / 3 + height / 10, sky), band * 9 / 10);
  EXPECT_GT(p.Count(left, bottom - height / 10, right, bottom, ground), band * 9 / 10);
  // Seed 7 puts the sun's centre a fifth of the way down and 0.32 of the way across; none in the right quarter.
  auto sun = [](Rgb c) { return c.r > 230 && c.g > 230; };
  const int sunX = left + static_cast<int>(0.32 * width), sunY = top + height / 5;
  EXPECT_GT(p.Count(sunX - 5, sunY - 5, sunX + 5, sunY + 5, sun), 50);
  EXPECT_EQ(p.Count(right - width / 4, top, right, top + height / 2, sun), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
