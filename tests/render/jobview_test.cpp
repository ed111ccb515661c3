// The job viewer (jobdump --png) draws jobs composed with the renderer's encoders; the pictures are read back
// from the PNG files and checked at a few pixels. The viewer shares no code with the writer, so a fault on
// either side shows.
#include <gtest/gtest.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "pdl_test_support.h"
#include "plain_jpeg.h"
#include "render/draw/cmp_codes.h"
#include "render/draw/img_lossless_coder.h"
#include "render/draw/pdl_encoders.h"
#include "render/draw/pdl_opcodes.h"
#include "tools/jobdump/job_view.h"
#include "tools/jobdump/page_raster.h"
#include "tools/jobdump/view_lossless_decoder.h"

namespace { namespace MIREL_UNITY_ID {

using rendertest::Bytes;
using rendertest::VectorSink;
using Draw = std::function<int(PdlWriter*)>;

constexpr DWORD kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0, kWhite = 0xFFFFFF;

// The colour byte of a page begun in colour and of one begun in black and white.
constexpr BYTE kColourPage = 2, kMonochromePage = 1;

// A job of one 10 x 10 mm page at 600 dpi (236 x 236 pixels) around the drawing, begun in colour.
Bytes Job(const Draw& draw, BYTE colourByte = kColourPage) {
  VectorSink sink;
  const std::string header = "\x1B%-12345X@PJL SET RESOLUTION=600\n";
  int r = pdl_PutBytes(&sink.writer, reinterpret_cast<const BYTE*>(header.data()), static_cast<DWORD>(header.size()));
  r |= pdl_EncodeEA(&sink.writer, 2, 1, 0) | pdl_EncodeEc(&sink.writer, colourByte, 2, PDL_PAPER_CUSTOM, 10, 10);
  r |= draw(&sink.writer);
  r |= pdl_EncodeFB(&sink.writer) | pdl_EncodeED(&sink.writer) | pdl_EncodeEB(&sink.writer);
  EXPECT_EQ(r, 0);
  return sink.bytes;
}

struct Picture {
  int status = -1;
  std::string messages;  // stderr of the tool
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  DWORD At(int x, int y) const {
    const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    return (DWORD{p[0]} << 16) | (DWORD{p[1]} << 8) | p[2];
  }
};

// Runs the tool over the job into a fresh folder and reads its first page back.
Picture RunViewer(const Bytes& job, const char* dpi = "600") {
  Picture out;
  char dir[] = "/tmp/mirel-jobview-XXXXXX";
  if (mkdtemp(dir) == nullptr) return out;
  const std::string jobPath = std::string(dir) + "/job.bin", errPath = std::string(dir) + "/err.txt";
  if (FILE* f = std::fopen(jobPath.c_str(), "wb")) {
    std::fwrite(job.data(), 1, job.size(), f);
    std::fclose(f);
  }
  const std::string command = std::string("'") + MIREL_JOBDUMP + "' --png '" + dir + "' --dpi " + dpi + " '" +
                              jobPath + "' 2>'" + errPath + "'";
  const int rc = std::system(command.c_str());
  out.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  if (FILE* f = std::fopen(errPath.c_str(), "rb")) {
    char chunk[512];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.messages.append(chunk, n);
    std::fclose(f);
  }
  const std::string page = std::string(dir) + "/page-001.png";
  EXPECT_EQ(view_ReadPng(page, out.width, out.height, out.rgb), "");
  std::remove(page.c_str());
  std::remove(jobPath.c_str());
  std::remove(errPath.c_str());
  rmdir(dir);
  return out;
}

// One pixel, or with a box: some pixel of it (any) or every pixel (all) has the colour, each channel within
// the tolerance.
struct Probe {
  int x, y;
  DWORD rgb;
  int w = 1, h = 1;
  bool all = true;
  int tolerance = 0;
};

bool Near(DWORD a, DWORD b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

struct Case {
  const char* name;
  Draw draw;
  std::vector<Probe> probes;
};

int Square(PdlWriter* w, LONG x0, LONG y0, LONG x1, LONG y1) {
  const LONG rest[] = {x1, y0, x1, y1, x0, y1};
  return pdl_EncodeBB(w, x0, y0) | pdl_EncodeBP(w, rest, 3) | pdl_EncodeBC(w);
}

// Two nested squares drawn the same way round: the inner one is a hole only under the even-odd rule.
int NestedSquares(PdlWriter* w, BYTE rule) {
  return pdl_EncodeAM(w, 2, PDL_COLOUR_RGB, kRed) | pdl_EncodeAJ(w, rule) | pdl_EncodeBA(w) |
         Square(w, 20, 20, 120, 120) | Square(w, 50, 50, 90, 90) | pdl_EncodeAK(w, 2) | pdl_EncodeBD(w);
}

// An image at (x, y) whose matrix takes device offsets to image pixels, as the renderer writes it.
int PlacedImage(PdlWriter* w, FLOAT x, FLOAT y, const std::array<FLOAT, 6>& m, BYTE kind, WORD width, WORD height,
                BYTE compression, const Bytes& data, const Bytes& palette = {}) {
  PdlImageOperands image{};
  image.x = x;
  image.y = y;
  std::copy(m.begin(), m.end(), image.transform);
  image.width = width;
  image.height = height;
  image.maskFlag = 1;
  image.dataFlag = PDL_DATA_PRESENT;
  image.colourKind = kind;
  image.paletteEntries = static_cast<WORD>(kind == PDL_COLOUR_PALETTE_GREY ? palette.size() : palette.size() / 3);
  image.paletteBytes = static_cast<WORD>(palette.size());
  image.palette = palette.data();
  image.bitsPerComponent = 8;
  image.compression = compression;
  image.dataBytes = static_cast<DWORD>(data.size());
  return pdl_EncodeCq(w, &image) | pdl_PutBytes(w, data.data(), static_cast<DWORD>(data.size()));
}

// An image at (100, 100), each pixel drawn `scale` device pixels wide and high.
int Image(PdlWriter* w, BYTE kind, WORD width, WORD height, BYTE compression, const Bytes& data,
          const Bytes& palette = {}, FLOAT scale = 20) {
  return PlacedImage(w, 100, 100, {1 / scale, 0, 0, 1 / scale, 0, 0}, kind, width, height, compression, data, palette);
}

// The four quadrant probes of a 2 x 2 image at (100, 100) scaled by 20.
std::vector<Probe> Quadrants(DWORD a, DWORD b, DWORD c, DWORD d) {
  return {{110, 110, a}, {130, 110, b}, {110, 130, c}, {130, 130, d}, {95, 95, kWhite}, {145, 145, kWhite}};
}

Bytes Lossless(const Bytes& pixels, DWORD width, DWORD height, int bits) {
  LosslessCoder* coder = cmp_LosslessCreate(width, height, bits);
  EXPECT_NE(coder, nullptr);
  Bytes out(4096);
  LONG used = 0;
  const DWORD row = width * static_cast<DWORD>(bits / 8);
  for (DWORD y = 0; y < height; ++y) {
    const LONG n = cmp_LosslessRow(coder, pixels.data() + y * row, out.data() + used, static_cast<LONG>(out.size()) - used);
    EXPECT_GE(n, 0);
    used += n;
  }
  const LONG n = cmp_LosslessFinish(coder, out.data() + used, static_cast<LONG>(out.size()) - used);
  EXPECT_GE(n, 0);
  out.resize(static_cast<std::size_t>(used + n));
  return out;
}

// A flat JPEG whose every pixel codes the three samples given, in this order.
Bytes Jpeg(int width, int height, BYTE s0, BYTE s1, BYTE s2) {
  Bytes row;
  for (int x = 0; x < width; ++x) row.insert(row.end(), {s0, s1, s2});
  return plain_jpeg::Compress(width, height, 95, false, [&](int) { return row.data(); });
}

// Glyph records as the renderer lays them out: an 8 x 8 solid bitmap, and a 20-pixel square outline.
int SolidBitmapGlyph(PdlWriter* w) {
  const BYTE head[] = {0x00, 0x40, 0x00, 28};
  int r = pdl_PutBytes(w, head, 4) | pdl_PutFloat(w, 0) | pdl_PutFloat(w, -8) | pdl_PutU16(w, 8) | pdl_PutU16(w, 8) |
          pdl_PutU8(w, 1) | pdl_PutU8(w, 1);
  for (int i = 0; i < 8; ++i) r |= pdl_PutU8(w, 0xFF);
  return r | pdl_PutU8(w, 0x11) | pdl_PutU8(w, 0x11);
}
int SquareOutlineGlyph(PdlWriter* w) {
  int r = pdl_PutU32(w, 28) | pdl_PutU16(w, 4) | pdl_PutU16(w, 6);
  const LONG xy[] = {0, 0, 20 * 64, 0, 20 * 64, 20 * 64, 0, 20 * 64};
  for (LONG v : xy) r |= pdl_PutU16(w, static_cast<DWORD>(v));
  const BYTE ops[] = {0x12, 0x22, 0x56, 0x22};
  return r | pdl_PutBytes(w, ops, 4);
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class JobView : public testing::TestWithParam<Case> {};

TEST_P(JobView, DrawsTheFeatureWhereTheOperatorsPutIt) {
  const Case& c = GetParam();
  const Picture p = RunViewer(Job(c.draw));
  ASSERT_EQ(p.status, 0) << p.messages;
  EXPECT_EQ(p.messages, "");
  ASSERT_EQ(p.width, 236);
  ASSERT_EQ(p.height, 236);
  for (const Probe& probe : c.probes) {
    SCOPED_TRACE("probe at " + std::to_string(probe.x) + "," + std::to_string(probe.y));
    int hits = 0;
    for (int y = probe.y; y < probe.y + probe.h; ++y) {
      for (int x = probe.x; x < probe.x + probe.w; ++x) hits += Near(p.At(x, y), probe.rgb, probe.tolerance) ? 1 : 0;
    }
    if (probe.all) {
      EXPECT_EQ(hits, probe.w * probe.h) << std::hex << "found " << p.At(probe.x, probe.y);
    } else {
      EXPECT_GT(hits, 0);
    }
  }
}

// Image pixels and palette entries come blue first, as the driver's 24-bit surfaces hold them: red, green,
// blue and yellow.
const Bytes kFourColours = {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF};

INSTANTIATE_TEST_SUITE_P(
    Features, JobView,
    testing::Values(
        Case{"EvenOddFillLeavesTheInnerSquareOpen", [](PdlWriter* w) { return NestedSquares(w, 1); },
             {{30, 30, kRed}, {70, 70, kWhite}, {10, 10, kWhite}, {119, 119, kRed}, {121, 121, kWhite}}},
        Case{"WindingFillFillsTheInnerSquare", [](PdlWriter* w) { return NestedSquares(w, 2); },
             {{30, 30, kRed}, {70, 70, kRed}}},
        Case{"ClipRectangleBoundsAFill",
             [](PdlWriter* w) {
               return pdl_EncodeAM(w, 2, PDL_COLOUR_RGB, kBlue) | pdl_EncodeAB(w, 40, 40, 80, 80) |
                      pdl_EncodeAK(w, 2) | pdl_EncodeCG(w, 0, 0, 200, 200) | pdl_EncodeAR(w) |
                      pdl_EncodeAM(w, 2, PDL_COLOUR_RGB, kGreen) | pdl_EncodeCG(w, 150, 150, 160, 160);
             },
             {{40, 40, kBlue, 40, 40}, {39, 60, kWhite}, {80, 60, kWhite}, {20, 20, kWhite}, {155, 155, kGreen}}},
        Case{"ClipPathBoundsAFill",
             [](PdlWriter* w) {
               const LONG tri[] = {200, 20, 20, 200};
               return pdl_EncodeBA(w) | pdl_EncodeBB(w, 20, 20) | pdl_EncodeBP(w, tri, 2) | pdl_EncodeBC(w) |
                      pdl_EncodeAK(w, 2) | pdl_EncodeAC(w) | pdl_EncodeAM(w, 2, PDL_COLOUR_GREY, 0x30) |
                      pdl_EncodeCG(w, 0, 0, 236, 236);
             },
             {{30, 30, 0xCFCFCF}, {150, 150, kWhite}, {100, 30, 0xCFCFCF}}},
        Case{"HorizontalHatchIsTransparentBetweenItsLines",
             [](PdlWriter* w) {
               return pdl_EncodeAN(w, 0, 0, 2, PDL_COLOUR_RGB, kBlack, 2) | pdl_EncodeAK(w, 2) |
                      pdl_EncodeCG(w, 0, 0, 64, 64);
             },
             {{0, 8, kBlack, 64, 1}, {0, 16, kBlack, 64, 1}, {0, 9, kWhite, 64, 7}, {0, 64, kWhite, 64, 1}}},
        Case{"HatchBackgroundFillsTheGapsWhenOpaque",
             [](PdlWriter* w) {
               return pdl_EncodeAQ(w, 2, 1, PDL_COLOUR_RGB, kGreen) |
                      pdl_EncodeAN(w, 0, 0, 2, PDL_COLOUR_RGB, kBlack, 3) | pdl_EncodeAK(w, 2) |
                      pdl_EncodeCG(w, 0, 0, 64, 64);
             },
             {{8, 0, kBlack, 1, 64}, {9, 0, kGreen, 7, 64}}},
        Case{"DashedWideStroke",
             [](PdlWriter* w) {
               const LONG dash[] = {20, 20};
               const LONG end[] = {180, 100};
               return pdl_EncodeAM(w, 1, PDL_COLOUR_RGB, kBlack) | pdl_EncodeAD(w, 10) |
                      pdl_EncodeAH(w, PDL_DASH_ARRAY, 0, dash, 2) | pdl_EncodeBA(w) | pdl_EncodeBB(w, 20, 100) |
                      pdl_EncodeBP(w, end, 1) | pdl_EncodeAK(w, 1) | pdl_EncodeBD(w);
             },
             {{25, 96, kBlack, 10, 8}, {45, 96, kWhite, 10, 8}, {65, 96, kBlack, 10, 8}, {25, 90, kWhite, 10, 4}}},
        Case{"PaletteImageInline",
             [](PdlWriter* w) { return Image(w, PDL_COLOUR_PALETTE_RGB, 2, 2, 1, {0, 1, 2, 3}, kFourColours); },
             Quadrants(kRed, kGreen, kBlue, 0xFFFF00)},
        Case{"PaletteImageFromAV",
             [](PdlWriter* w) {
               return pdl_EncodeAV(w, PDL_COLOUR_PALETTE_RGB, 4, kFourColours.data(), 12) |
                      Image(w, PDL_COLOUR_PALETTE_SENT, 2, 2, 1, {3, 2, 1, 0});
             },
             Quadrants(0xFFFF00, kBlue, kGreen, kRed)},
        // A red-green row stretched over (100, 100)-(140, 120), turned as the renderer turns images for the
        // page: one column of two pixels from the bottom left corner, with the matrix turned alike.
        Case{"TurnedImageCoversItsTargetTheRightWayRound",
             [](PdlWriter* w) {
               return PlacedImage(w, 100, 120, {0, 0.05f, -0.05f, 0, 0, 0}, PDL_COLOUR_RGB, 1, 2, 1,
                                  {0, 0, 0xFF, 0, 0xFF, 0});
             },
             {{100, 100, kRed, 20, 20}, {120, 100, kGreen, 20, 20}, {100, 99, kWhite, 40, 1},
              {100, 120, kWhite, 40, 1}, {140, 100, kWhite, 1, 20}}},
        // A 2 x 2 image over the target (140, 100)-(100, 140) given right to left: mirrored.
        Case{"MirroredImage",
             [](PdlWriter* w) {
               return PlacedImage(w, 140, 100, {-0.05f, 0, 0, 0.05f, 0, 0}, PDL_COLOUR_PALETTE_RGB, 2, 2, 1,
                                  {0, 1, 2, 3}, kFourColours);
             },
             Quadrants(kGreen, kRed, 0xFFFF00, kBlue)},
        Case{"LosslessColourImage",
             [](PdlWriter* w) {
               const Bytes bgr = {0, 0, 0xFF, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0x57, 0x34, 0x12};
               return Image(w, PDL_COLOUR_RGB, 2, 2, 8, Lossless(bgr, 2, 2, 24));
             },
             Quadrants(kRed, 0x123456, kWhite, 0x123457)},
        Case{"LosslessGreyImageOfRunsAndSteps",
             [](PdlWriter* w) {
               Bytes grey;
               for (int i = 0; i < 40 * 12; ++i) grey.push_back(static_cast<BYTE>(i / 40 % 3 == 0 ? 0x40 : i % 40 * 6));
               return Image(w, PDL_COLOUR_GREY, 40, 12, 8, Lossless(grey, 40, 12, 8), {}, 2);
             },
             // Grey samples are densities: 0x40 of ink shows as 0xBF.
             {{100, 100, 0xBFBFBF, 80, 2}, {115, 109, 0xD5D5D5}, {179, 121, 0x151515}, {100, 107, 0xBFBFBF, 80, 1}}},
        // A grey the job sends is a density of ink (0 white, 255 black) in every form the renderer writes it: a
        // fill colour, the pixels of a grey pattern, a grey image and a palette of grey entries; grey JPEG data
        // codes lightness, as JPEG does.
        Case{"GreyFillAndPatternAreDensities",
             [](PdlWriter* w) {
               const BYTE pattern[] = {0x00, 0xFF, 0xFF, 0x00};
               return pdl_EncodeAM(w, 2, PDL_COLOUR_GREY, 0x33) | pdl_EncodeAK(w, 2) | pdl_EncodeCG(w, 10, 10, 60, 60) |
                      pdl_EncodeAP(w, 0, 0, 2, PDL_COLOUR_GREY, 2, 2, pattern, 4) | pdl_EncodeCG(w, 100, 10, 140, 50);
             },
             {{10, 10, 0xCCCCCC, 50, 50}, {100, 10, kWhite}, {101, 10, kBlack}, {100, 11, kBlack}, {101, 11, kWhite}}},
        Case{"GreyImageIsADensity",
             [](PdlWriter* w) { return Image(w, PDL_COLOUR_GREY, 2, 2, 1, {0x00, 0x40, 0xC0, 0xFF}); },
             Quadrants(kWhite, 0xBFBFBF, 0x3F3F3F, kBlack)},
        Case{"GreyPaletteEntriesAreDensities",
             [](PdlWriter* w) {
               return Image(w, PDL_COLOUR_PALETTE_GREY, 2, 2, 1, {3, 2, 1, 0}, {0x00, 0x40, 0xC0, 0xFF});
             },
             Quadrants(kBlack, 0x3F3F3F, 0xBFBFBF, kWhite)},
        Case{"GreyJpegCodesLightness",
             [](PdlWriter* w) {
               const Bytes row(16, 0xD0);
               return Image(w, kColourJpeg, 16, 16, 4,
                            plain_jpeg::Compress(16, 16, 95, false, [&](int) { return row.data(); }, 1), {}, 2);
             },
             {{101, 101, 0xD0D0D0, 30, 30, true, 4}, {133, 133, kWhite}}},
        Case{"JpegImage", [](PdlWriter* w) { return Image(w, PDL_COLOUR_RGB, 16, 16, 4, Jpeg(16, 16, 0x60, 0x20, 0xC0), {}, 2); },
             {{101, 101, 0xC02060, 30, 30, true, 6}, {133, 133, kWhite}}},
        Case{"MaskImagePaintsTheBrushWhereTheBitDiffersFromThePolarity",
             [](PdlWriter* w) {
               const FLOAT m[6] = {0.1f, 0, 0, 0.1f, 0, 0};  // each bit 10 device pixels wide and high
               const BYTE bits[] = {0xF0};
               return pdl_EncodeAM(w, 2, PDL_COLOUR_RGB, kRed) | pdl_EncodeCp(w, 20, 200, 8, 1, 0, m, 1) |
                      pdl_PutBytes(w, bits, 1) | pdl_EncodeCp(w, 20, 210, 8, 1, 1, m, 1) | pdl_PutBytes(w, bits, 1);
             },
             {{20, 200, kRed, 40, 10}, {60, 200, kWhite, 40, 10}, {20, 210, kWhite, 40, 10}, {60, 210, kRed, 40, 10}}},
        Case{"GlyphStoredOnceAndDrawnTwice",
             [](PdlWriter* w) {
               return pdl_EncodeAM(w, 2, PDL_COLOUR_RGB, kBlack) | pdl_EncodeDL(w, 1) | SolidBitmapGlyph(w) |
                      pdl_EncodeDM(w, 50, 58, 1) | pdl_EncodeDm(w, 150, 58, 1);
             },
             {{50, 50, kBlack, 8, 8}, {150, 50, kBlack, 8, 8}, {100, 50, kWhite, 8, 8}, {50, 58, kWhite, 8, 1}}},
        Case{"OutlineGlyphDrawnAtOnce",
             [](PdlWriter* w) {
               return pdl_EncodeAM(w, 2, PDL_COLOUR_RGB, kGreen) | pdl_EncodeDE(w, 100, 150) | SquareOutlineGlyph(w);
             },
             {{100, 150, kGreen, 20, 20}, {121, 160, kWhite}, {99, 160, kWhite}}},
        Case{"DeviceFontRunAtItsSizeAndAdvance",
             [](PdlWriter* w) {
               const FLOAT m[6] = {40, 0, 0, 40, 0, 0};  // 40 pixels an em, upright, as the renderer writes it
               const WORD codes[] = {'H', 'H'};
               return pdl_EncodeAM(w, 2, PDL_COLOUR_RGB, kBlack) | pdl_EncodeDA(w, 0x11) | pdl_EncodeDb(w, m) |
                      pdl_EncodeDC(w, 20, 120, 60, codes, 2);
             },
             // Two capital letters about 29 pixels high on the baseline y = 120, 60 pixels apart.
             {{20, 92, kBlack, 40, 28, false}, {80, 92, kBlack, 40, 28, false}, {60, 80, kWhite, 20, 40},
              {140, 80, kWhite, 90, 40}, {20, 60, kWhite, 120, 25}, {20, 121, kWhite, 120, 20}}},
        // The same face on a page the transform turns by 90 degrees (as N-up and booklets turn their pages):
        // device x runs up the picture and device y to the right, so the run of two capital I from device
        // (20, 120) reads upwards, each letter a bar lying across the picture's x from 91 to 120, the first
        // about 207 pixels down and the second 60 above it; nothing stands upright at the moved positions.
        Case{"DeviceFontRunTurnsWithThePage",
             [](PdlWriter* w) {
               const FLOAT turn[6] = {0, 0.12f, 0.12f, 0, 0, 0};  // 600 device pixels an inch to 72 units
               const FLOAT m[6] = {40, 0, 0, 40, 0, 0};
               const WORD codes[] = {'I', 'I'};
               return pdl_EncodeAa(w, turn) | pdl_EncodeAM(w, 2, PDL_COLOUR_RGB, kBlack) | pdl_EncodeDA(w, 0x11) |
                      pdl_EncodeDb(w, m) | pdl_EncodeDC(w, 20, 120, 60, codes, 2);
             },
             {{95, 200, kBlack, 22, 14, false}, {95, 140, kBlack, 22, 14, false}, {95, 180, kWhite, 40, 8},
              {121, 130, kWhite, 40, 100}, {60, 130, kWhite, 30, 100}}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(JobViewNotes, NamesWhatItCannotDrawOncePerPage) {
  const Bytes job = Job([](PdlWriter* w) {
    return Image(w, PDL_COLOUR_RGB, 2, 2, 6, {1, 2, 3}) | Image(w, PDL_COLOUR_RGB, 2, 2, 6, {1, 2, 3}) |
           pdl_EncodeAL(w, 2, 0x66);
  });
  const Picture p = RunViewer(job);
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.messages, "page 1: not drawn: image compression 6\npage 1: not drawn: raster operation 2:102 (drawn as a copy)\n");
}

// A device-font run whose font matrix no printer would take is named, not drawn, and costs no fault.
TEST(JobViewNotes, DeviceFontRunsOfWildMatricesAreNamed) {
  struct MatrixCase {
    const char* name;
    std::array<FLOAT, 6> matrix;
    const char* note;  // "" when the run is drawn
  };
  const FLOAT nan = std::numeric_limits<FLOAT>::quiet_NaN();
  const MatrixCase cases[] = {
      {"flat", {40, 40, 40, 40, 0, 0}, "device-font run without a font size"},
      {"not a number", {nan, 0, 0, 40, 0, 0}, "device-font run without a font size"},
      {"beyond the page", {50000, 0, 0, 50000, 0, 0}, "device-font run larger than the viewer draws"},
      {"stretched along the line", {1e6f, 0, 0, 0.01f, 0, 0}, "device-font glyph larger than the viewer draws"},
      {"turned and slanted", {0, -40, 40, 10, 0, 0}, ""},
  };
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes job = Job([&](PdlWriter* w) {
      const WORD codes[] = {'W', 'g'};
      return pdl_EncodeDA(w, 0x11) | pdl_EncodeDb(w, c.matrix.data()) | pdl_EncodeDC(w, 100, 100, 30, codes, 2);
    });
    std::vector<JobViewPage> pages;
    ASSERT_EQ(jobview_DrawJob(job, JobViewOptions{100, 600}, pages, nullptr), 0);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].unknown, std::string(c.note).empty() ? std::vector<std::string>{}
                                                            : std::vector<std::string>{c.note});
  }
}

// A page begun in black and white prints the colours sent on it in grey, each by its lightness (77, 151 and 28
// parts of 256 of red, green and blue): red, green and blue boxes in three greys, a neutral grey as it is, the
// paper white; the same boxes on a colour page in their colours. A colour page whose census counted colours
// (n x 16 + 2) is a colour page too.
TEST(JobViewColour, MonochromePagesShowTheGreyThePrinterPrints) {
  const Draw boxes = [](PdlWriter* w) {
    return pdl_EncodeAK(w, 2) | pdl_EncodeAM(w, 2, PDL_COLOUR_RGB, kRed) | pdl_EncodeCG(w, 0, 0, 50, 50) |
           pdl_EncodeAM(w, 2, PDL_COLOUR_RGB, kGreen) | pdl_EncodeCG(w, 60, 0, 110, 50) |
           pdl_EncodeAM(w, 2, PDL_COLOUR_RGB, kBlue) | pdl_EncodeCG(w, 120, 0, 170, 50) |
           pdl_EncodeAM(w, 2, PDL_COLOUR_RGB, 0x808080) | pdl_EncodeCG(w, 0, 60, 50, 110);
  };
  const auto grey = [](DWORD level) { return (level << 16) | (level << 8) | level; };
  struct Case {
    const char* name;
    BYTE colourByte;
    DWORD red, green, blue;
  };
  const Case cases[] = {{"black and white", kMonochromePage, grey(76), grey(150), grey(27)},
                        {"colour", kColourPage, kRed, kGreen, kBlue},
                        {"colour with a census", 3 * 16 + kColourPage, kRed, kGreen, kBlue}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture p = RunViewer(Job(boxes, c.colourByte));
    ASSERT_EQ(p.status, 0) << p.messages;
    EXPECT_EQ(p.At(25, 25), c.red);
    EXPECT_EQ(p.At(85, 25), c.green);
    EXPECT_EQ(p.At(145, 25), c.blue);
    EXPECT_EQ(p.At(25, 85), grey(0x80));
    EXPECT_EQ(p.At(200, 200), kWhite);
  }
}

TEST(JobViewNotes, PicturesFollowTheChosenResolutionAndAMalformedTailKeepsTheWholePages) {
  Bytes job = Job([](PdlWriter* w) { return pdl_EncodeAM(w, 2, PDL_COLOUR_RGB, kRed) | pdl_EncodeAK(w, 2) |
                                            pdl_EncodeCG(w, 0, 0, 118, 118); });
  job.insert(job.end(), {'C', 'q', 0x41});  // an image header cut short
  const Picture p = RunViewer(job, "100");
  EXPECT_EQ(p.status, 1);
  EXPECT_NE(p.messages.find("error: "), std::string::npos);
  ASSERT_EQ(p.width, 39);  // 10 mm at 100 dpi
  EXPECT_EQ(p.At(5, 5), kRed);
  EXPECT_EQ(p.At(25, 25), kWhite);
}

// A sheet the job names by the device's code is drawn at that paper's size, upright; a custom size at its own;
// a code the device does not list as A4.
TEST(JobViewNotes, SheetsNamedByCodeHaveTheirPapersSize) {
  struct Case {
    const char* name;
    BYTE code;
    FLOAT width, height;  // the custom size's operands
    int pixelsWide, pixelsHigh;  // at 20 dpi
  };
  const Case cases[] = {{"Letter", 2, 0, 0, 170, 220},   {"A3", 4, 0, 0, 234, 331},
                        {"B5", 10, 0, 0, 143, 202},      {"custom", PDL_PAPER_CUSTOM, 100, 148, 79, 117},
                        {"unlisted", 7, 0, 0, 165, 234}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorSink sink;
    int r = pdl_EncodeEA(&sink.writer, 2, 1, 0) | pdl_EncodeEc(&sink.writer, 1, 2, c.code, c.width, c.height);
    r |= pdl_EncodeFB(&sink.writer) | pdl_EncodeED(&sink.writer) | pdl_EncodeEB(&sink.writer);
    ASSERT_EQ(r, 0);
    std::vector<JobViewPage> pages;
    ASSERT_EQ(jobview_DrawJob(sink.bytes, JobViewOptions{20, 600}, pages, nullptr), 0);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].raster.Width(), c.pixelsWide);
    EXPECT_EQ(pages[0].raster.Height(), c.pixelsHigh);
  }
}

// The decoder against the smallest streams whose bits are known, and streams it must refuse.
TEST(ViewLosslessDecoder, DecodesKnownStreamsAndRefusesBrokenOnes) {
  struct DecodeCase {
    const char* name;
    Bytes data;
    std::uint32_t width, height;
    int bytesPerPixel;
    Bytes pixels;       // when it decodes
    bool refused;
  };
  const DecodeCase cases[] = {
      // Run of one from the left reference (the margin, 0), then the end code and padding.
      {"OnePixelRunOfTheMargin", {0x1F, 0xFF}, 1, 1, 1, {0}, false},
      // Pixel token 10, difference +1 (001), then end: 10 001 11111 111 + padding.
      {"OnePixelDifference", {0x8F, 0xFF}, 1, 1, 1, {1}, false},
      {"EndBeforeTheLastPixel", {0x1F, 0xFF}, 2, 1, 1, {}, true},
      {"DataEndsInsideAToken", {0x1F}, 1, 1, 1, {}, true},
      {"RunPastTheLastPixel", {0x43, 0xFF, 0xFF}, 1, 1, 1, {}, true},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> out;
    const std::string fault = view_DecodeLossless(c.data.data(), c.data.size(), c.width, c.height, c.bytesPerPixel, out);
    if (c.refused) {
      EXPECT_NE(fault, "");
    } else {
      EXPECT_EQ(fault, "");
      EXPECT_EQ(out, c.pixels);
    }
  }
}

// The renderer's coder and the viewer's decoder agree on long runs across rows, far references and table
// switches: a white 24-bit image wider than one run token, and grey rows that favour pixel tokens.
TEST(ViewLosslessDecoder, ReadsWhatTheRenderersCoderWrites) {
  struct CoderCase {
    const char* name;
    DWORD width, height;
    int bits;
    std::function<BYTE(DWORD x, DWORD y, int k)> sample;
  };
  const CoderCase cases[] = {
      {"WhiteRunsLongerThanAToken", 9000, 3, 24, [](DWORD, DWORD, int) -> BYTE { return 0xFF; }},
      {"NoisyGreyThenFlat", 64, 20, 8,
       [](DWORD x, DWORD y, int) -> BYTE { return static_cast<BYTE>(y < 10 ? (x * 37 + y * 11) ^ (x >> 2) : x / 9); }},
      {"ColourStripes", 33, 9, 24,
       [](DWORD x, DWORD y, int k) -> BYTE { return static_cast<BYTE>((x / 8 + y + k * 50) * 40); }},
  };
  for (const CoderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int bpp = c.bits / 8;
    Bytes pixels;
    for (DWORD y = 0; y < c.height; ++y) {
      for (DWORD x = 0; x < c.width; ++x) {
        for (int k = 0; k < bpp; ++k) pixels.push_back(c.sample(x, y, k));
      }
    }
    LosslessCoder* coder = cmp_LosslessCreate(c.width, c.height, c.bits);
    ASSERT_NE(coder, nullptr);
    Bytes coded(pixels.size() * 2 + 64);
    LONG used = 0;
    for (DWORD y = 0; y < c.height; ++y) {
      const LONG n = cmp_LosslessRow(coder, pixels.data() + y * c.width * bpp, coded.data() + used,
                                     static_cast<LONG>(coded.size()) - used);
      ASSERT_GE(n, 0);
      used += n;
    }
    const LONG n = cmp_LosslessFinish(coder, coded.data() + used, static_cast<LONG>(coded.size()) - used);
    ASSERT_GE(n, 0);
    std::vector<std::uint8_t> out;
    EXPECT_EQ(view_DecodeLossless(coded.data(), static_cast<std::size_t>(used + n), c.width, c.height, bpp, out), "");
    EXPECT_TRUE(out == pixels);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// Every cut of a job of many features, and every byte of it flipped, is drawn without a fault (the sanitizers
// watch the reads) and keeps the pages drawn before the damage.
TEST(JobViewNotes, CutOrDamagedJobsAreDrawnSafely) {
  const Bytes job = Job([](PdlWriter* w) {
    const FLOAT m[6] = {0.25f, 0, 0, 0.25f, 0, 0};
    const BYTE bits[] = {0xA5, 0x5A};
    const LONG dash[] = {6, 4};
    const LONG curve[] = {60, 0, 90, 40, 120, 120};
    return NestedSquares(w, 2) | pdl_EncodeAN(w, 3, 3, 2, PDL_COLOUR_RGB, kBlue, 7) |
           pdl_EncodeAO(w, 1, 1, 1, PDL_COLOUR_GREY, 0x20, 8, 2, bits) | pdl_EncodeAH(w, PDL_DASH_ARRAY, 2, dash, 2) |
           pdl_EncodeAE(w, 2) | pdl_EncodeAF(w, 2) | pdl_EncodeAD(w, 5) | pdl_EncodeBA(w) | pdl_EncodeBB(w, 10, 10) |
           pdl_EncodeBU(w, curve, 1) | pdl_EncodeAK(w, 3) | pdl_EncodeBD(w) |
           pdl_EncodeCc(w, 100, 100, 40, 20, 0, 360) |
           Image(w, PDL_COLOUR_PALETTE_RGB, 2, 2, 1, {0, 1, 2, 3}, kFourColours) |
           Image(w, PDL_COLOUR_RGB, 2, 2, 8, Lossless({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 2, 2, 24)) |
           Image(w, PDL_COLOUR_RGB, 8, 8, 4, Jpeg(8, 8, 10, 20, 30)) | pdl_EncodeCp(w, 5, 5, 16, 1, 1, m, 2) |
           pdl_PutBytes(w, bits, 2) | pdl_EncodeDL(w, 1) | SolidBitmapGlyph(w) | pdl_EncodeDM(w, 9, 9, 1) |
           pdl_EncodeDE(w, 30, 30) | SquareOutlineGlyph(w) | pdl_EncodeAB(w, 10, 10, 50, 50) |
           pdl_EncodeCG(w, 0, 0, 100, 100);
  });
  const JobViewOptions options{30, 600};
  for (std::size_t cut = 0; cut <= job.size(); ++cut) {
    std::vector<JobViewPage> pages;
    std::string error;
    jobview_DrawJob(Bytes(job.begin(), job.begin() + static_cast<std::ptrdiff_t>(cut)), options, pages, &error);
    EXPECT_LE(pages.size(), 1u);
  }
  for (std::size_t at = 0; at < job.size(); ++at) {
    for (BYTE flip : {0xFF}) {
      Bytes damaged = job;
      damaged[at] ^= flip;
      std::vector<JobViewPage> pages;
      std::string error;
      jobview_DrawJob(damaged, options, pages, &error);
    }
  }
  std::vector<JobViewPage> pages;
  EXPECT_EQ(jobview_DrawJob(job, options, pages, nullptr), 0);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(pages[0].unknown.empty()) << pages[0].unknown.front();
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
