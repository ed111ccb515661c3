// The job viewer as a person uses it on jobs the sample printer printed: a grey the job sends shows as the
// grey the document drew (the printer takes grey as a density of ink), a colour sent on a page printed in black and
// white shows in the grey the printer gives it, device text on a page that N-up or a booklet turns is turned with
// its page, and a line of device text at a low resolution is drawn with every stem as wide as the others. All
// prints are one list of runs of the host.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Operators;
using hostfx::Outcome;

using JobViewHost = hostfx::HostFixture;

// A 64 x 32 picture whose left half is grey 40 and right half grey 220, as a binary PPM.
std::string GreyPicture()
{
  std::string ppm = "P6\n64 32\n255\n";
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) ppm.append(3, static_cast<char>(x < 32 ? 40 : 220));
  }
  return ppm;
}

TEST_F(JobViewHost, GreysShowAsDrawnAndDeviceTextTurnsWithItsPage)
{
  constexpr int kDpi = 72;  // a pixel a point
  const std::string picture = dir_ + "/grey.ppm";
  std::ofstream(picture, std::ios::binary) << GreyPicture();
  const std::string greys = dir_ + "/greys.script";
  // A light grey box, line and text (neutral greys sent as grey, setting 455 = 3, on a colour printer), and the
  // picture over (72, 400)-(200, 464) printed in black and white.
  std::ofstream(greys) << "pen none\nbrush solid 200 200 200\nrect 72 72 272 172\npen 6 200 200 200\n"
                          "line 72 220 272 220\nfont \"Mirel Sans\" 40\ntextcolor 200 200 200\nbkmode transparent\n"
                          "align left baseline\ntext 72 300 \"Grey\"\nimage 72 400 200 464 ppm \""
                       << picture << "\"\n";
  const std::string turned = dir_ + "/turned.script";
  std::ofstream(turned) << "font \"Mirel Sans\" 24\nalign left baseline\ntext 72 100 \"IIIIIIIIIIII\"\n";
  // A red box over (72, 72)-(272, 172) and, below it, a line of twenty-four l at 10 points.
  const std::string colours = dir_ + "/colours.script";
  std::ofstream(colours) << "pen none\nbrush solid 200 60 60\nrect 72 72 272 172\nfont \"Mirel Sans\" 10\n"
                            "textcolor 0 0 0\nbkmode transparent\nalign left baseline\n"
                            "text 72 300 \"llllllllllllllllllllllll\"\n";
  struct Case {
    const char* tag;
    std::string script;
    std::vector<std::string> settings;
    const char* sent;  // an operator of the listing that shows how the grey went
  };
  const Case cases[] = {
      {"greys", greys, {"270=2", "455=3"}, "AM target=2 kind=3 colour=37"},
      {"raw", greys, {"270=1", "330=0"}, "kind=3 format=1 bpc=8 compression=1 "},
      {"lossless", greys, {"270=1", "330=1"}, "kind=3 format=1 bpc=8 compression=8 "},
      {"jpeg", greys, {"270=1", "330=2"}, "kind=5 format=1 bpc=8 compression=4 "},
      {"two-up", turned, {"295=2"}, "DA font=257"},
      {"booklet", turned, {"321=2"}, "DA font=257"},
      // Greyscale: the red box goes out as red on a page begun in black and white.
      {"greyscale", colours, {"270=1"}, "Ec colour=1 "},
      {"colour", colours, {"270=2"}, "AM target=2 kind=4 colour=C83C3C"},
  };
  std::string list;
  for (const Case& c : cases) list += PrintLine(c.tag, c.script, c.settings);
  const Outcome runs = RunList("views", list);
  ASSERT_EQ(runs.Exit(), 0) << runs.err;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::string listing = hostfx::ReadText(OutPath(c.tag));
    EXPECT_NE(listing.find(c.sent), std::string::npos) << listing;
    if (c.script == colours) {
      // The box in the printer's grey of red (200, 60, 60) on the greyscale page, (200 x 77 + 60 x 151 + 60 x 28)
      // / 256 = 102, and red on the colour page.
      const Picture sheet = ViewPage(c.tag, kDpi);
      ASSERT_FALSE(sheet.rgb.empty());
      const std::uint8_t* box = sheet.At(172, 122);
      const bool grey = std::string(c.tag) == "greyscale";
      EXPECT_EQ(static_cast<int>(box[0]), grey ? 102 : 200);
      EXPECT_EQ(static_cast<int>(box[1]), grey ? 102 : 60);
      EXPECT_EQ(static_cast<int>(box[2]), grey ? 102 : 60);
      if (grey) continue;
      // At 100 dpi each l of the line is one stem, and every stem is as wide as the first: a row through the
      // middle of the letters crosses 24 runs of ink of one width.
      constexpr int kLowDpi = 100;
      const Picture low = ViewPage(c.tag, kLowDpi, 1);
      ASSERT_FALSE(low.rgb.empty());
      const int row = 300 * kLowDpi / 72 - 4;
      std::vector<int> stems;
      int run = 0;
      for (int x = 72 * kLowDpi / 72 - 4; x < 300 * kLowDpi / 72; ++x) {
        if (low.At(x, row)[0] < 128) {
          ++run;
        } else if (run > 0) {
          stems.push_back(run);
          run = 0;
        }
      }
      ASSERT_EQ(stems.size(), 24u);
      for (size_t i = 1; i < stems.size(); ++i) EXPECT_EQ(stems[i], stems[0]) << "stem " << i + 1;
      continue;
    }
    const Picture page = ViewPage(c.tag, kDpi);
    ASSERT_FALSE(page.rgb.empty());
    const auto grey = [&page](int x, int y) { return static_cast<int>(page.At(x, y)[0]); };
    if (c.script == greys) {
      // The picture's halves as drawn, within what JPEG keeps of them.
      const int tolerance = std::string(c.tag) == "jpeg" ? 8 : 1;
      EXPECT_NEAR(grey(100, 432), 40, tolerance);
      EXPECT_NEAR(grey(172, 432), 220, tolerance);
      if (std::string(c.tag) != "greys") continue;
      EXPECT_NEAR(grey(172, 122), 200, 1);  // the box
      EXPECT_NEAR(grey(172, 220), 200, 1);  // the line
      // The text's ink is as light as the box.
      int darkest = 255;
      for (int y = 270; y < 300; ++y) {
        for (int x = 72; x < 160; ++x) darkest = std::min(darkest, grey(x, y));
      }
      EXPECT_NEAR(darkest, 200, 1);
      continue;
    }
    // Twelve capital I on the turned page: a line running down or up the sheet whose letters lie across it,
    // each a bar as long as a capital is high (an upright I would be a bar two pixels wide, the line a thin
    // column of them).
    int left = page.width, right = 0, top = page.height, bottom = 0;
    for (int y = 0; y < page.height; ++y) {
      for (int x = 0; x < page.width; ++x) {
        if (grey(x, y) >= 128) continue;
        left = std::min(left, x), right = std::max(right, x + 1), top = std::min(top, y), bottom = std::max(bottom, y + 1);
      }
    }
    ASSERT_LT(left, right);
    EXPECT_GT(bottom - top, 3 * (right - left));
    EXPECT_GE(right - left, 8) << "the letters are bars " << right - left << " pixels across";
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
