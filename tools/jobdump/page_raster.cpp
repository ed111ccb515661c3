/*
 * Keeps a page as packed 8-bit RGB rows, turns closed polygons into horizontal pixel runs, and
 * carries such buffers to and from PNG through libpng. The filler gives its runs to a callback,
 * and the mask variant is just a callback that writes ones. The PNG functions hand libpng row
 * pointers into one contiguous buffer and return failures as text.
 */
#include "tools/jobdump/page_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <png.h>

PageRaster::PageRaster(int width, int height)
    : width_(width), height_(height), rgb_(static_cast<std::size_t>(width) * height * 3, 0xFF) {}

// Points off the page are dropped. On a page 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 3
// = 69.
void PageRaster::Set(int x, int y, ViewRgb c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* p = rgb_.data() + (static_cast<std::size_t>(y) * width_ + x) * 3;
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

ViewRgb PageRaster::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0xFF, 0xFF, 0xFF};
  const std::uint8_t* p = rgb_.data() + (static_cast<std::size_t>(y) * width_ + x) * 3;
  return {p[0], p[1], p[2]};
}

// Cuts the edges with each row's centre line, sorts the crossings by x and walks them from left to
// right with a winding count.
void view_Cover(const ViewFigures& figures, bool evenOdd, int width, int height,
                const std::function<void(int, int, int)>& span) {
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  double top = 1e300, bottom = -1e300;
  for (const auto& f : figures) {
    for (std::size_t i = 0; i < f.size(); ++i) {
      const ViewPoint a = f[i];
      const ViewPoint b = f[(i + 1) % f.size()];
      // A NaN would break the ordering that std::sort relies on, and an infinity would spoil the
      // interpolation.
      if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
      // A horizontal edge never crosses a centre line, and its zero height would divide by zero
      // below.
      if (a.y == b.y) continue;
      if (a.y < b.y) {
        edges.push_back({a.x, a.y, b.x, b.y, 1});
      } else {
        edges.push_back({b.x, b.y, a.x, a.y, -1});
      }
      top = std::min({top, a.y, b.y});
      bottom = std::max({bottom, a.y, b.y});
    }
  }
  if (edges.empty()) return;
  // Clamping comes before the cast, as a double outside int's range has no defined conversion. A
  // shape wholly above or below the page leaves firstRow > lastRow.
  const int firstRow = static_cast<int>(std::clamp(std::floor(top), 0.0, static_cast<double>(height)));
  const int lastRow = static_cast<int>(std::clamp(std::ceil(bottom), -1.0, height - 1.0));
  std::vector<std::pair<double, int>> cross;
  for (int y = firstRow; y <= lastRow; ++y) {
    const double yc = y + 0.5;
    cross.clear();
    for (const Edge& e : edges) {
      // Half-open in y, so a centre line through a vertex where two edges meet going down counts
      // one crossing, not two.
      if (yc < e.y0 || yc >= e.y1) continue;
      cross.emplace_back(e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir);
    }
    std::sort(cross.begin(), cross.end());
    int winding = 0;
    for (std::size_t i = 0; i + 1 < cross.size(); ++i) {
      // Two squares wound alike over x 0-4 and 2-6 cross at 0, 2, 4, 6. Non-zero counts 1, 2, 1
      // and gives three touching runs; even-odd leaves out 2-4.
      winding += evenOdd ? 1 : cross[i].second;
      const bool inside = evenOdd ? (winding & 1) != 0 : winding != 0;
      if (!inside) continue;
      // Pixels whose centre lies in [left, right).
      const double left = std::max(0.0, std::ceil(cross[i].first - 0.5));
      // Crossings at 2.5 and 5.5 give pixels 2, 3 and 4. The next shape starting at 5.5 takes
      // pixel 5, so neighbours neither overlap nor leave a gap.
      const double right = std::min(static_cast<double>(width), std::ceil(cross[i + 1].first - 0.5));
      if (left < right) span(y, static_cast<int>(left), static_cast<int>(right));
    }
  }
}

void view_CoverMask(const ViewFigures& figures, bool evenOdd, int width, int height, std::vector<std::uint8_t>& mask) {
  // Only added elements are zeroed: marks already in the mask stay, so calls of one size build a
  // union.
  mask.resize(static_cast<std::size_t>(width) * height, 0);
  view_Cover(figures, evenOdd, width, height, [&](int y, int left, int right) {
    std::fill(mask.begin() + static_cast<std::ptrdiff_t>(y) * width + left,
              mask.begin() + static_cast<std::ptrdiff_t>(y) * width + right, 1);
  });
}

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string view_WritePng(const std::string& path, const PageRaster& page) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return "cannot create " + path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return "no memory for the PNG writer";
  }
  // Built before setjmp, because a longjmp must not skip the destructor of an object made after
  // it.
  std::vector<png_bytep> rows(static_cast<std::size_t>(page.Height()));
  for (int y = 0; y < page.Height(); ++y) {
    rows[y] = const_cast<png_bytep>(page.Rgb().data() + static_cast<std::size_t>(y) * page.Width() * 3);
  }
  // libpng reports errors by jumping back here with a non-zero result, so the structs are freed on
  // this path too.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "PNG write failed for " + path;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, page.Width(), page.Height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return "";
}

// The outputs count only when the answer is empty: a late failure can leave them already changed.
std::string view_ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return "cannot open " + path;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return "no memory for the PNG reader";
  }
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return "PNG read failed for " + path;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  // These conversions bring the accepted colour types to 8-bit RGB. They must be set before
  // png_read_update_info, which makes the row size below reflect them.
  png_set_strip_16(png);
  png_set_palette_to_rgb(png);
  png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  png_read_update_info(png, info);
  width = static_cast<int>(png_get_image_width(png, info));
  height = static_cast<int>(png_get_image_height(png, info));
  // The row pointers are spaced width * 3 bytes apart, so a longer row would run into the next one
  // and past the buffer's end.
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 3) {
    png_destroy_read_struct(&png, &info, nullptr);
    return "unexpected PNG layout in " + path;
  }
  rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
  rows.resize(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows[y] = rgb.data() + static_cast<std::size_t>(y) * width * 3;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return "";
}
