// The job viewer's page: an RGB raster, a scanline polygon filler without anti-aliasing, and PNG files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ViewPoint {
  double x, y;
};
// Figures of a shape, each closed implicitly.
using ViewFigures = std::vector<std::vector<ViewPoint>>;

struct ViewRgb {
  std::uint8_t r, g, b;
};

class PageRaster {
 public:
  PageRaster(int width, int height);  // white
  int Width() const { return width_; }
  int Height() const { return height_; }
  void Set(int x, int y, ViewRgb c);
  ViewRgb Get(int x, int y) const;
  const std::vector<std::uint8_t>& Rgb() const { return rgb_; }

 private:
  int width_, height_;
  std::vector<std::uint8_t> rgb_;
};

// Hands span(y, left, right) every run of pixels [left, right) of row y, within width x height, whose centres
// the figures cover under the even-odd rule or the non-zero winding rule.
void view_Cover(const ViewFigures& figures, bool evenOdd, int width, int height,
                const std::function<void(int, int, int)>& span);
// The same spans marked with 1 in mask (width x height, grown to that size when smaller).
void view_CoverMask(const ViewFigures& figures, bool evenOdd, int width, int height, std::vector<std::uint8_t>& mask);

// A paint over the area of view pixel (x, y), so that a fine pattern keeps its share of ink at any resolution
// instead of being sampled at one point. The pixel's square, mapped to device space from `corner` along
// `across` and `down` (one pixel right and one down), is sampled once a device pixel, at most 16 x 16 times;
// `at(device, colour)` gives the paint at a device point, false where it is see-through. The pixel takes the
// mean colour of the painted samples when their share passes the pixel's place in a 4 x 4 ordered dither, so
// that a see-through pattern keeps its colour and its density; false: the pixel stays as it is.
template <typename At>
bool view_AreaPaint(int x, int y, ViewPoint corner, ViewPoint across, ViewPoint down, const At& at, ViewRgb& out) {
  constexpr int kMaxSamples = 16;
  static constexpr int kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const auto steps = [](ViewPoint v) {
    const double length = v.x * v.x + v.y * v.y;
    int n = 1;
    while (n < kMaxSamples && static_cast<double>(n) * n < length) ++n;
    return n;
  };
  const int nx = steps(across), ny = steps(down);
  unsigned r = 0, g = 0, b = 0, painted = 0;
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const double u = (i + 0.5) / nx, v = (j + 0.5) / ny;
      ViewRgb c;
      if (!at(ViewPoint{corner.x + u * across.x + v * down.x, corner.y + u * across.y + v * down.y}, c)) continue;
      ++painted;
      r += c.r;
      g += c.g;
      b += c.b;
    }
  }
  const unsigned n = static_cast<unsigned>(nx * ny);
  if (painted == 0 || 32 * painted < (2 * static_cast<unsigned>(kDither[y & 3][x & 3]) + 1) * n) return false;
  out = {static_cast<std::uint8_t>((r + painted / 2) / painted), static_cast<std::uint8_t>((g + painted / 2) / painted),
         static_cast<std::uint8_t>((b + painted / 2) / painted)};
  return true;
}

// "" or what failed.
std::string view_WritePng(const std::string& path, const PageRaster& page);
std::string view_ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb);
