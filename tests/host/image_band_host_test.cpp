// A picture too large to convert whole goes out in bands of rows, each an image placed under the one before.
// Printed one image pixel to a device pixel without compression, the bands carry the picture's rows in order and
// stand edge to edge: the page gets what one whole image would give it.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "tools/jobdump/job_view.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Outcome;

// 10.8 MB of pixels, past what the driver converts whole; its bands hold 699 rows of 6000 bytes (4 MiB).
constexpr int kWidth = 2000, kHeight = 1800;
constexpr int kBandRows = 699;

// A pattern that tells rows and columns apart, as the printer gets it: blue, green, red.
void Pixel(int x, int y, unsigned char bgr[3])
{
  bgr[0] = static_cast<unsigned char>((x ^ y) & 255);
  bgr[1] = static_cast<unsigned char>((7 * x + y) % 253);
  bgr[2] = static_cast<unsigned char>((x + 3 * y) % 251);
}

// Smooth ramps, as a photograph has, which JPEG keeps close.
void SmoothPixel(int x, int y, unsigned char bgr[3])
{
  bgr[0] = static_cast<unsigned char>(x / 8);
  bgr[1] = static_cast<unsigned char>(y / 8);
  bgr[2] = static_cast<unsigned char>((x + y) / 16);
}

// The picture as a binary PPM file (red, green, blue) and a script that prints it one pixel to a device pixel:
// 240 x 216 points at 600 dpi are 2000 x 1800 device pixels.
std::string WritePicture(const std::string& dir, const std::string& tag, void (*pixel)(int, int, unsigned char*))
{
  const std::string ppm = dir + "/" + tag + ".ppm";
  std::ofstream out(ppm, std::ios::binary);
  out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
  std::string row(static_cast<size_t>(kWidth) * 3, '\0');
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      unsigned char bgr[3];
      pixel(x, y, bgr);
      row[3 * static_cast<size_t>(x)] = static_cast<char>(bgr[2]);
      row[3 * static_cast<size_t>(x) + 1] = static_cast<char>(bgr[1]);
      row[3 * static_cast<size_t>(x) + 2] = static_cast<char>(bgr[0]);
    }
    out << row;
  }
  const std::string script = dir + "/" + tag + ".script";
  std::ofstream(script) << "image 72 72 312 288 ppm " << ppm << "\n";
  return script;
}

struct ListedImage {
  unsigned long dataOffset = 0;
  double y = 0, x = 0, scaleY = 0;
  long width = 0, height = 0, compression = 0;
  unsigned long bytes = 0;
};

double Field(const std::string& line, const std::string& name)
{
  const size_t at = line.find(" " + name + "=");
  return at == std::string::npos ? -1 : std::strtod(line.c_str() + at + name.size() + 2, nullptr);
}

// The image operators of a listing with where their data starts in the job file.
std::vector<ListedImage> Images(const std::string& listing)
{
  std::vector<ListedImage> images;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" Cq ") != std::string::npos) {
      ListedImage image;
      image.x = Field(line, "x");
      image.y = Field(line, "y");
      const size_t matrix = line.find("matrix=[");
      if (matrix != std::string::npos) {
        std::istringstream values(line.substr(matrix + 8));
        double ignored = 0;
        values >> ignored >> ignored >> ignored >> image.scaleY;
      }
      image.width = static_cast<long>(Field(line, "width"));
      image.height = static_cast<long>(Field(line, "height"));
      image.compression = static_cast<long>(Field(line, "compression"));
      image.bytes = static_cast<unsigned long>(Field(line, "databytes"));
      images.push_back(image);
    } else if (line.find(" data image ") != std::string::npos && !images.empty()) {
      images.back().dataOffset = std::strtoul(line.c_str(), nullptr, 16);
    }
  }
  return images;
}

class ImageBandHost : public hostfx::HostFixture {};

TEST_F(ImageBandHost, ALargePictureGoesInBandsThatJoinIntoIt)
{
  const std::string script = WritePicture(dir_, "large", Pixel);
  const Outcome o = Run("large", Args("large", {"--script", script}));
  ASSERT_EQ(o.Exit(), 0) << o.err;

  const std::vector<ListedImage> images = Images(o.out);
  ASSERT_EQ(images.size(), 3u) << "two full bands and the rest";
  const std::string job = hostfx::ReadText(dir_ + "/large.prn");
  long row = 0;
  for (size_t k = 0; k < images.size(); ++k) {
    SCOPED_TRACE("band " + std::to_string(k));
    const ListedImage& band = images[k];
    EXPECT_EQ(band.width, kWidth);
    EXPECT_EQ(band.height, k < 2 ? kBandRows : kHeight - 2 * kBandRows);
    EXPECT_EQ(band.x, images[0].x);
    ASSERT_GT(band.scaleY, 0.0);
    EXPECT_NEAR(band.y, images[0].y + row / band.scaleY, 0.01) << "under the band before, edge to edge";
    ASSERT_EQ(band.compression, 1);
    ASSERT_EQ(band.bytes, 3ul * kWidth * static_cast<unsigned long>(band.height));
    ASSERT_LE(band.dataOffset + band.bytes, job.size());
    long wrong = 0, firstRow = -1;
    for (long y = 0; y < band.height; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        unsigned char bgr[3];
        Pixel(x, static_cast<int>(row + y), bgr);
        const char* got = job.data() + band.dataOffset + (static_cast<size_t>(y) * kWidth + x) * 3;
        if (static_cast<unsigned char>(got[0]) != bgr[0] || static_cast<unsigned char>(got[1]) != bgr[1] ||
            static_cast<unsigned char>(got[2]) != bgr[2]) {
          if (wrong++ == 0) firstRow = y;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "first wrong pixel in row " << firstRow << " of the band";
    row += band.height;
  }
  EXPECT_EQ(row, kHeight);
}

// With JPEG chosen the driver codes each band of the large picture from the application's pixels as it goes; the
// viewer shows the JPEG page as it shows the page printed without compression, within JPEG's loss.
TEST_F(ImageBandHost, AJpegPictureLooksInTheViewerAsThePictureItself)
{
  const std::string script = WritePicture(dir_, "smooth", SmoothPixel);
  std::vector<JobViewPage> pages[2];
  const char* tags[2] = {"plain", "jpeg"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(tags[k]);
    std::vector<std::string> extra{"--script", script};
    if (k == 1) extra.insert(extra.end(), {"--set", "330=2"});
    const Outcome o = Run(tags[k], Args(tags[k], extra));
    ASSERT_EQ(o.Exit(), 0) << o.err;
    const std::vector<ListedImage> images = Images(o.out);
    ASSERT_EQ(images.size(), 3u);
    for (const ListedImage& band : images) EXPECT_EQ(band.compression, k == 1 ? 4 : 1);
    const std::string job = hostfx::ReadText(dir_ + "/" + tags[k] + ".prn");
    std::string error;
    ASSERT_EQ(jobview_DrawJob(std::vector<unsigned char>(job.begin(), job.end()), JobViewOptions{}, pages[k], &error),
              0)
        << error;
    ASSERT_EQ(pages[k].size(), 1u);
  }
  const PageRaster& plain = pages[0][0].raster;
  const PageRaster& jpeg = pages[1][0].raster;
  ASSERT_EQ(plain.Rgb().size(), jpeg.Rgb().size());
  long picture = 0, far = 0;
  double error = 0;
  for (size_t i = 0; i < plain.Rgb().size(); ++i) {
    if (plain.Rgb()[i] == 255 && jpeg.Rgb()[i] == 255) continue;  // the paper around the picture
    const int d = std::abs(plain.Rgb()[i] - jpeg.Rgb()[i]);
    ++picture;
    error += d;
    if (d > 12) ++far;
  }
  // 2000 x 1800 device pixels are about 333 x 300 at the viewer's 100 dpi.
  EXPECT_GT(picture, 3L * 300 * 280);
  EXPECT_LT(error / static_cast<double>(picture), 2.0);
  EXPECT_EQ(far, 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
