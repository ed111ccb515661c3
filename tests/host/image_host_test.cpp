// Pictures as a user sees them on paper: an application that draws a picture with a negative width or height
// asks for it mirrored, and the printed page shows it so; a picture read from a BMP file, its rows stored
// bottom-up or top-down, prints as the same picture. The job is drawn by the job viewer and the corner colours of
// each picture are read from it.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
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
  // The same picture as 24-bit BMP files, its rows stored bottom-up (a positive height) and top-down.
  const auto bmp = [&](const char* name, bool topDown) {
    const std::string path = dir_ + "/" + name;
    std::string file = "BM";
    const auto put = [&](std::uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) file += static_cast<char>(i < 4 ? v >> (8 * i) & 0xFF : 0);
    };
    for (const std::uint32_t v : {54u + 16u, 0u, 54u, 40u, 2u, topDown ? 0xFFFFFFFEu : 2u}) put(v, 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(16, 4);
    put(0, 16);
    const std::pair<Rgb, Rgb> rows[] = {{kBottomLeft, kBottomRight}, {kTopLeft, kTopRight}};
    for (int i = 0; i < 2; ++i) {
      const auto& [a, b] = rows[topDown ? 1 - i : i];
      file += {static_cast<char>(a.b), static_cast<char>(a.g), static_cast<char>(a.r), static_cast<char>(b.b),
               static_cast<char>(b.g), static_cast<char>(b.r), 0, 0};
    }
    std::ofstream(path, std::ios::binary) << file;
    return path;
  };
  const std::string bottomUp = bmp("corners.bmp", false), topDown = bmp("corners-top-down.bmp", true);
  struct Case {
    const char* name;
    int left, top, right, bottom;  // as the application passes them, in points
    Rgb topLeft, bottomRight;      // what the page shows in the box's corners
    std::string picture = "";  // the PPM file when empty
  };
  const Case cases[] = {
      {"as drawn", 72, 72, 216, 216, kTopLeft, kBottomRight},
      {"negative width", 432, 72, 288, 216, kTopRight, kBottomLeft},
      {"negative height", 72, 432, 216, 288, kBottomLeft, kTopRight},
      {"both negative", 432, 432, 288, 288, kBottomRight, kTopLeft},
      {"a BMP of bottom-up rows", 72, 600, 168, 696, kTopLeft, kBottomRight, "bmp " + bottomUp},
      {"a BMP of top-down rows, negative width", 528, 600, 432, 696, kTopRight, kBottomLeft, "bmp " + topDown},
  };
  std::string script;
  for (const Case& c : cases) {
    script += "image " + std::to_string(c.left) + " " + std::to_string(c.top) + " " + std::to_string(c.right) + " " +
              std::to_string(c.bottom) + " " + (c.picture.empty() ? "ppm " + ppm : c.picture) + "\n";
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
