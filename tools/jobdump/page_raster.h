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

// "" or what failed.
std::string view_WritePng(const std::string& path, const PageRaster& page);
std::string view_ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb);
