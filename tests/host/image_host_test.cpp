// Pictures as a user sees them on paper: an application that draws a picture with a negative width or height
// asks for it mirrored, and the printed page shows it so. The job is drawn by the job viewer and the corner
// colours of each picture are read from it.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Outcome;

constexpr int kDpi = 72;  // one viewer pixel a point

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
// The picture's four pixels: red, blue on top; green, yellow below.
constexpr Rgb kTopLeft{255, 0, 0}, kTopRight{0, 0, 255}, kBottomLeft{0, 255, 0}, kBottomRight{255, 255, 0};

using ImageHost = hostfx::HostFixture;

TEST_F(ImageHost, APictureDrawnWithANegativeExtentIsMirrored)
{
  const std::string ppm = dir_ + "/corners.ppm";
  {
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n2 2\n255\n";
    for (const Rgb& c : {kTopLeft, kTopRight, kBottomLeft, kBottomRight}) out << c.r << c.g << c.b;
  }
  struct Case {
    const char* name;
    int left, top, right, bottom;  // as the application passes them, in points
    Rgb topLeft, bottomRight;      // what the page shows in the box's corners
  };
  const Case cases[] = {
      {"as drawn", 72, 72, 216, 216, kTopLeft, kBottomRight},
      {"negative width", 432, 72, 288, 216, kTopRight, kBottomLeft},
      {"negative height", 72, 432, 216, 288, kBottomLeft, kTopRight},
      {"both negative", 432, 432, 288, 288, kBottomRight, kTopLeft},
  };
  std::string script;
  for (const Case& c : cases) {
    script += "image " + std::to_string(c.left) + " " + std::to_string(c.top) + " " + std::to_string(c.right) + " " +
              std::to_string(c.bottom) + " ppm " + ppm + "\n";
  }
  const std::string path = dir_ + "/mirror.script";
  std::ofstream(path) << script;
  const Outcome run = Run("mirror", Args("mirror", {"--script", path}));
  ASSERT_EQ(run.Exit(), 0) << run.err;

  const Picture page = ViewPage("mirror", kDpi);
  ASSERT_FALSE(page.rgb.empty());
  const auto at = [&](int x, int y) {
    const std::uint8_t* p = page.At(x, y);
    return Rgb{p[0], p[1], p[2]};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A quarter of the way in from the box's top-left and bottom-right corners, whichever way it was drawn.
    const int left = std::min(c.left, c.right), right = std::max(c.left, c.right);
    const int top = std::min(c.top, c.bottom), bottom = std::max(c.top, c.bottom);
    const int qx = (right - left) / 4, qy = (bottom - top) / 4;
    EXPECT_TRUE(at(left + qx, top + qy) == c.topLeft);
    EXPECT_TRUE(at(right - qx, bottom - qy) == c.bottomRight);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
