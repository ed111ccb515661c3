// Image output: every bitmap format and translation class written as Cq and read back, compression, rotation,
// masks, mono masks, the size limits, the queue and its flush, and the movable blocks they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "render/draw/blt_bitblt.h"
#include "render/draw/cmd_context.h"
#include "render/draw/cmp_codes.h"
#include "render/draw/cmp_compress.h"
#include "render/draw/cmp_jpeg.h"
#include "render/draw/img_output.h"
#include "render/draw/img_queue.h"
#include "tests/render/image_test_support.h"
#include "tests/render/lossless_decoder.h"
#include "tests/render/memory_store.h"
#include "tests/render/sample_renderer.h"
#include "win/memory.h"

namespace { namespace MIREL_UNITY_ID {

using imagetest::Bytes;
using imagetest::LiveBesideKeptBlock;
using imagetest::LockedPixels;
using imagetest::RgbHeader;
using imagetest::PdevHarness;
using imagetest::ReadImages;
using imagetest::StreamImage;
using imagetest::Surface;

// Passed as the matrix by every test that does not check scaling, so the operands it looks at
// depend only on the target and the pixels.
const FLOAT kIdentity[6] = {1, 0, 0, 1, 0, 0};

// A pixel value of the format for sample (x, y): indices cycle through the palette, deeper pixels vary every
// byte so that a channel taken from the wrong place shows.
ULONG SampleRaw(int bits, LONG x, LONG y)
{
  // Samples next to each other differ by 7 across and 13 down. Both steps are odd, so at one bit
  // the picture is a checkerboard, and a read that is one column or one row off inverts it. Sample
  // (3, 1) gives n = 21 + 13 + 1 = 35: bit 1, nibble 3, byte 35.
  const ULONG n = static_cast<ULONG>(x * 7 + y * 13 + 1);
  switch (bits) {
    case 1: return n & 1;
    case 4: return n & 0xF;
    case 8: return n & 0xFF;
    // The multiplier is odd, so two values of n that differ in their low 16 bits still differ
    // after the product is cut to 16 bits. The wrap of the unsigned product is intended and well
    // defined.
    case 16: return (n * 2654435761u) & 0xFFFF;
    case 24: return (n * 2654435761u) & 0xFFFFFF;
    default: return n * 2654435761u;
  }
}

// Writes one pixel without touching its neighbours in the same byte. The value must already fit
// the depth: at 1 and 4 bits it is shifted in unmasked, and extra bits would spill over the pixels
// to the left.
void PutRaw(BYTE* row, LONG x, int bits, ULONG v)
{
  switch (bits) {
    case 1:
      // The leftmost pixel is the top bit. For x = 3 the cleared bit is 0x80 >> 3 = 0x10, and v is
      // moved up by 4 to the same place.
      row[x >> 3] = static_cast<BYTE>((row[x >> 3] & ~(0x80 >> (x & 7))) | (v << (7 - (x & 7))));
      break;
    case 4:
      // Even pixels take the high nibble and odd ones the low nibble, the other half being kept.
      row[x >> 1] = static_cast<BYTE>((x & 1) == 0 ? (row[x >> 1] & 0x0F) | (v << 4) : (row[x >> 1] & 0xF0) | v);
      break;
    default:
      // Lowest byte first, so a 24-bit value 0xRRGGBB lies in memory as blue, green, red.
      for (int b = 0; b < bits / 8; ++b) row[x * (bits / 8) + b] = static_cast<BYTE>(v >> (8 * b));
  }
}

void Fill(Surface& s, int bits)
{
  // Covers the whole bitmap, not just the region a test writes, so that a wrong origin picks up
  // real but different samples instead of zeros. Only pixels are set; the bytes that pad a row are
  // left alone.
  for (LONG y = 0; y < s.so->sizlBitmap.cy; ++y) {
    for (LONG x = 0; x < s.so->sizlBitmap.cx; ++x) PutRaw(s.Row(y), x, bits, SampleRaw(bits, x, y));
  }
}

std::vector<RGBQUAD> Palette(int count)
{
  std::vector<RGBQUAD> colours(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // RGBQUAD holds blue, green, red in that order. Entry 1 is blue 3, green 254, red 6, three
    // different values, so a swapped channel shows. An entry depends on its index alone and not on
    // the count, which lets a test compare entry 1 of any palette with Palette(2)[1].
    colours[static_cast<size_t>(i)] = RGBQUAD{static_cast<BYTE>(i * 3), static_cast<BYTE>(255 - i),
                                              static_cast<BYTE>(i * 5 + 1), 0};
  }
  return colours;
}

// What the printer must receive for the source region: packed indices (expanded to bytes when asked) or the
// engine's translation of every pixel as blue, green, red bytes.
Bytes Expected(int bits, XLATEOBJ* xlate, POINTL origin, SIZEL size, bool expand)
{
  // Built from SampleRaw and not from the surface, so it is right only for surfaces filled by
  // Fill. Rows follow each other with no padding to four bytes.
  Bytes out;
  for (LONG y = 0; y < size.cy; ++y) {
    if (bits <= 8) {
      const int outBits = expand ? 8 : bits;
      // Rounded up to whole bytes and zeroed first, so the unused bits at the end of a row are
      // expected to be 0. Eleven pixels take 2 bytes at 1 bit, 6 bytes at 4 bits and 11 bytes when
      // expanded.
      Bytes row(static_cast<size_t>((size.cx * outBits + 7) / 8), 0);
      for (LONG x = 0; x < size.cx; ++x) {
        const ULONG v = SampleRaw(bits, origin.x + x, origin.y + y);
        if (outBits == 8) row[static_cast<size_t>(x)] = static_cast<BYTE>(v);
        else PutRaw(row.data(), x, outBits, v);
      }
      out.insert(out.end(), row.begin(), row.end());
    } else {
      for (LONG x = 0; x < size.cx; ++x) {
        // The translation yields a colour with blue in its lowest byte, hence the three pushes
        // from the low byte up. A fourth byte, if there is one, is dropped.
        const ULONG c = XLATEOBJ_iXlate(xlate, SampleRaw(bits, origin.x + x, origin.y + y));
        out.push_back(static_cast<BYTE>(c));
        out.push_back(static_cast<BYTE>(c >> 8));
        out.push_back(static_cast<BYTE>(c >> 16));
      }
    }
  }
  return out;
}

// Writes with the reduction's size equal to the source's and with the identity matrix, whatever
// the size of the target. Returns what img_WriteImage returns: the tests take 1 as written and 0
// as not written. Tests that need another matrix or reduction call img_WriteImage themselves.
int WriteWhole(PdevHarness& h, SURFOBJ* source, XLATEOBJ* xlate, SIZEL size, POINTL origin, const RECTL& target,
               SURFOBJ* mask = nullptr, POINTL maskOrigin = {0, 0})
{
  ImageReduction reduction{0, nullptr, static_cast<DWORD>(size.cx), static_cast<DWORD>(size.cy)};
  return img_WriteImage(h.pdev, source, mask, &size, &origin, &maskOrigin, &target, xlate, kIdentity, nullptr,
                        &reduction);
}

// Each case writes an 11 x 3 region out of a 17 x 5 surface, so columns and rows outside the
// region exist on at least one side and would show if they were read. The translation class is
// checked apart from the bytes, so a case fails even when the wrong class happens to give the
// right colours.
TEST(ImageOutput, EveryFormatAndTranslationClassIsWrittenAsItsDeviceColours)
{
  const DWORD masks565[3] = {0xF800, 0x07E0, 0x001F};
  const DWORD straight[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  const DWORD swapped[3] = {0x0000FF, 0x00FF00, 0xFF0000};
  const DWORD rotated[3] = {0x00FF00, 0x0000FF, 0xFF0000};
  struct Case {
    const char* name;
    ULONG format;
    int bits;
    const DWORD* masks;
    LONG compression;  // setting 330
    ImageTranslation translation;
    int kind;
    int bpc;
    POINTL origin;
  };
  // Kind 11 goes with the indexed formats, which carry a palette, and kind 4 with those sent as
  // three colour bytes. The "4 bits expanded" case differs from the packed one in the setting:
  // with 1 the indices go out a byte each, although an image this small is still written
  // uncompressed.
  const Case cases[] = {
      {"1 bit, origin inside a byte", BMF_1BPP, 1, nullptr, 0, ImageTranslation::None, 11, 1, {3, 1}},
      {"4 bits packed", BMF_4BPP, 4, nullptr, 0, ImageTranslation::None, 11, 4, {1, 0}},
      {"4 bits expanded", BMF_4BPP, 4, nullptr, 1, ImageTranslation::None, 11, 8, {1, 2}},
      {"8 bits", BMF_8BPP, 8, nullptr, 0, ImageTranslation::None, 11, 8, {2, 1}},
      {"16 bits 5-6-5", BMF_16BPP, 16, masks565, 0, ImageTranslation::Translate, 4, 8, {1, 1}},
      {"24 bits as they are", BMF_24BPP, 24, nullptr, 0, ImageTranslation::None, 4, 8, {2, 0}},
      {"24 bits translated", BMF_24BPP, 24, straight, 0, ImageTranslation::Translate, 4, 8, {0, 1}},
      {"24 bits swapped", BMF_24BPP, 24, swapped, 0, ImageTranslation::Swap, 4, 8, {1, 1}},
      {"24 bits other order", BMF_24BPP, 24, rotated, 0, ImageTranslation::Translate, 4, 8, {1, 1}},
      {"32 bits fourth byte dropped", BMF_32BPP, 32, nullptr, 0, ImageTranslation::DropFourth, 4, 8, {1, 2}},
      {"32 bits swapped", BMF_32BPP, 32, swapped, 0, ImageTranslation::Swap, 4, 8, {0, 0}},
      {"32 bits other order", BMF_32BPP, 32, rotated, 0, ImageTranslation::Translate, 4, 8, {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdevHarness h(c.compression);
    // The furthest regions end at column 3 + 11 = 14 and row 2 + 3 = 5, just inside the surface.
    Surface source(c.format, 17, 5);
    Fill(source, c.bits);
    auto xlate = imagetest::MakeXlate(c.format, c.bits <= 8 ? Palette(1 << c.bits) : std::vector<RGBQUAD>{},
                                      c.masks);
    EXPECT_EQ(img_TranslationClass(xlate.get(), c.bits), c.translation);
    const SIZEL size{11, 3};
    // Twice the size of the region, so a writer that took width and height from the target instead
    // of the source would give 22 and 6.
    const RECTL target{100, 200, 122, 206};
    ASSERT_EQ(WriteWhole(h, source.so, xlate.get(), size, c.origin, target), 1);
    const auto images = ReadImages(h.cmd.sink.bytes);
    ASSERT_EQ(images.size(), 1u);
    const StreamImage& image = images[0];
    EXPECT_EQ(image.code, "Cq");
    EXPECT_EQ(image.Op("x"), 100);
    EXPECT_EQ(image.Op("y"), 200);
    EXPECT_EQ(image.Op("width"), 11);
    EXPECT_EQ(image.Op("height"), 3);
    EXPECT_EQ(image.Op("kind"), c.kind);
    EXPECT_EQ(image.Op("bpc"), c.bpc);
    EXPECT_EQ(image.Op("compression"), kCompressionNone);
    // Expansion is expected where a 4-bit source is announced with 8 bits per component. The sizes
    // that follow are 6 bytes at 1 bit, 18 packed and 33 expanded at 4 bits, 33 at 8 bits, and 99
    // for the colour formats.
    const Bytes expected = Expected(c.bits, xlate.get(), c.origin, size, c.bpc == 8 && c.bits == 4);
    EXPECT_EQ(image.Op("databytes"), static_cast<double>(expected.size()));
    EXPECT_EQ(rendertest::FirstDifference(image.data, expected), "");
    if (c.kind == 11) {
      // The palette: the translation's table, three bytes an entry, lowest byte first.
      ASSERT_EQ(image.palette.size(), 3u << c.bits);
      EXPECT_EQ(image.palette[3], Palette(2)[1].rgbBlue);
      EXPECT_EQ(image.palette[4], Palette(2)[1].rgbGreen);
      EXPECT_EQ(image.palette[5], Palette(2)[1].rgbRed);
    }
  }
}

// Goes through the independent reference decoder instead of comparing coded bytes, so the coder
// may change its choices as long as the pixels come back.
TEST(ImageOutput, LosslessImagesDecodeBackToTheirPixels)
{
  PdevHarness h(1);
  Surface source(BMF_24BPP, 40, 20);
  for (LONG y = 0; y < 20; ++y) {
    // The channels cannot run into each other: x * 6 reaches 234 and y * 12 reaches 228, both
    // under 256, and the third byte is a constant 0x40. Such regular rows compress well, which the
    // size check below relies on.
    for (LONG x = 0; x < 40; ++x) PutRaw(source.Row(y), x, 24, static_cast<ULONG>((x * 6) | (y * 12) << 8 | 0x400000));
  }
  auto xlate = imagetest::MakeXlate(BMF_24BPP);
  ASSERT_EQ(WriteWhole(h, source.so, xlate.get(), SIZEL{40, 20}, POINTL{0, 0}, RECTL{0, 0, 40, 20}), 1);
  const auto images = ReadImages(h.cmd.sink.bytes);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].Op("compression"), kCompressionLossless);
  EXPECT_LT(images[0].data.size(), 40u * 20 * 3);
  const auto decoded = lossless_reference::Decode(images[0].data, 40, 20, 3);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  Bytes written;
  // The source rows can be compared directly because this translation leaves 24-bit pixels as they
  // are. Only 40 * 3 bytes of each row are taken.
  for (LONG y = 0; y < 20; ++y) written.insert(written.end(), source.Row(y), source.Row(y) + 40 * 3);
  EXPECT_EQ(rendertest::FirstDifference(decoded.pixels, written), "");
}

// A 24-bit picture of more than 8 MiB goes out in bands of at most 4 MiB of rows (932 rows of 4500 bytes), each
// placed where its first row falls in the target as passed: here scaled by 2 and mirrored upwards, so band k
// starts (rows before it) / -2 device units from the top. On a turned page the picture stays whole.
TEST(ImageOutput, LargePicturesGoInBandsPlacedRowByRow)
{
  constexpr LONG kWidth = 1500, kHeight = 2000;
  struct Case {
    const char* name;
    LONG rotation;
    std::vector<LONG> rows;
  };
  // The number of entries in rows is also the number of images expected. The picture is 1500 *
  // 2000 * 3 = 9,000,000 bytes, above 8 MiB = 8,388,608, and 4 MiB / 4500 gives 932 whole rows,
  // leaving 2000 - 2 * 932 = 136 for the last band.
  const Case cases[] = {{"upright page: bands", 0, {932, 932, 136}}, {"turned page: whole", 1, {kWidth}}};
  Surface source(BMF_24BPP, kWidth, kHeight);
  Fill(source, 24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdevHarness h;
    h.pdev->job.imageRotation = c.rotation;
    auto xlate = imagetest::MakeXlate(BMF_24BPP);
    // Top 3000 lies above bottom 2000 in value, so the picture runs towards smaller y. It covers
    // 1000 units for 2000 rows, which agrees with the -2 in the matrix.
    const RECTL target{100, 3000, 850, 2000};
    const FLOAT scale[6] = {2, 0, 0, -2, 0, 0};
    ImageReduction reduction{0, nullptr, static_cast<DWORD>(kWidth), static_cast<DWORD>(kHeight)};
    const SIZEL size{kWidth, kHeight};
    const POINTL origin{0, 0};
    ASSERT_EQ(img_WriteImage(h.pdev, source.so, nullptr, &size, &origin, &origin, &target, xlate.get(), scale,
                             nullptr, &reduction),
              1);
    const auto images = ReadImages(h.cmd.sink.bytes);
    ASSERT_EQ(images.size(), c.rows.size());
    // The turned picture is one image whose width is the source's height. Its pixels are not
    // compared here; the test of rotated pages does that on a small picture.
    if (c.rotation != 0) {
      EXPECT_EQ(images[0].Op("width"), kHeight);
      continue;
    }
    LONG first = 0;
    for (size_t k = 0; k < images.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(images[k].Op("width"), kWidth);
      EXPECT_EQ(images[k].Op("height"), c.rows[k]);
      EXPECT_EQ(images[k].Op("x"), 100);
      // The bands start at 3000, then 3000 - 932 / 2 = 2534, then 3000 - 1864 / 2 = 2068. The top
      // is the target's as passed; a writer that sorted the rectangle first would count from 2000.
      EXPECT_EQ(images[k].Op("y"), 3000 - first / 2.0);
      EXPECT_EQ(images[k].ops.at("matrix"), (std::vector<double>{2, 0, 0, -2, 0, 0}));
      // Each band must hold the source rows from first on, so a band that repeated or skipped a
      // row at the seam fails here even when its height is right.
      EXPECT_TRUE(images[k].data == Expected(24, xlate.get(), POINTL{0, first}, SIZEL{kWidth, c.rows[k]}, false));
      first += c.rows[k];
    }
  }
}

// Both sides have to exceed 64 pixels for the turn. The second case has a tall side but a width of
// exactly 64, which pins the limit as exclusive and shows that one long side is not enough.
TEST(ImageOutput, RotatedPagesTurnImagesAboveSixtyFourPixelsASide)
{
  struct Case {
    const char* name;
    LONG width, height;
    bool turned;
  };
  const Case cases[] = {{"65 x 66 turns", 65, 66, true}, {"64 x 100 stays", 64, 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdevHarness h;
    h.pdev->job.imageRotation = 1;
    Surface source(BMF_24BPP, c.width, c.height);
    Fill(source, 24);
    auto xlate = imagetest::MakeXlate(BMF_24BPP);
    const RECTL target{10, 20, 10 + 2 * c.width, 20 + 2 * c.height};
    ImageReduction reduction{0, nullptr, static_cast<DWORD>(c.width), static_cast<DWORD>(c.height)};
    const SIZEL size{c.width, c.height};
    const POINTL origin{0, 0};
    // Half a source pixel for each device unit, matching a target twice the size of the picture.
    const FLOAT half[6] = {0.5f, 0, 0, 0.5f, 0, 0};
    ASSERT_EQ(img_WriteImage(h.pdev, source.so, nullptr, &size, &origin, &origin, &target, xlate.get(), half,
                             nullptr, &reduction),
              1);
    const auto images = ReadImages(h.cmd.sink.bytes);
    ASSERT_EQ(images.size(), 1u);
    const StreamImage& image = images[0];
    const Bytes straight = Expected(24, xlate.get(), origin, size, false);
    if (!c.turned) {
      EXPECT_EQ(image.Op("width"), c.width);
      EXPECT_EQ(image.ops.at("matrix"), (std::vector<double>{0.5, 0, 0, 0.5, 0, 0}));
      EXPECT_EQ(image.data, straight);
      continue;
    }
    EXPECT_EQ(image.Op("width"), c.height);
    EXPECT_EQ(image.Op("height"), c.width);
    EXPECT_EQ(image.Op("x"), 10);
    // The turned image is anchored at the left edge and the bottom of the target, 20 + 2 * 66 =
    // 152, and its matrix swaps the axes with one sign reversed. Anchor and matrix belong
    // together: changing one without the other moves the picture off its target.
    EXPECT_EQ(image.Op("y"), target.bottom);
    EXPECT_EQ(image.ops.at("matrix"), (std::vector<double>{0, 0.5, -0.5, 0, 0, 0}));
    // Destination row i, column height - 1 - j holds source column i of row j.
    ASSERT_EQ(image.data.size(), straight.size());
    for (LONG j = 0; j < c.height; ++j) {
      for (LONG i = 0; i < c.width; ++i) {
        const size_t from = 3 * static_cast<size_t>(j * c.width + i);
        // For the 65 x 66 picture, source pixel (0, 0) lands in row 0, column 65, at byte 195, and
        // pixel (0, 65) from the last row lands at byte 0. Destination rows are therefore height
        // pixels long, not width.
        const size_t to = 3 * static_cast<size_t>(i * c.height + (c.height - 1 - j));
        ASSERT_EQ(std::memcmp(&image.data[to], &straight[from], 3), 0) << i << "," << j;
      }
    }
  }
}

// The mask is offset and ends before the image does on both axes. Image column x takes mask column
// x + 2, and row y takes mask row y + 1.
TEST(ImageOutput, MaskRowsFollowTheHeaderAndAMaskSmallerThanTheImageReadsNothingOutside)
{
  PdevHarness h;
  Surface source(BMF_24BPP, 12, 4);
  Fill(source, 24);
  Surface mask(BMF_1BPP, 10, 3);
  // Sixteen bits are set in a row of ten, so the padding bits are ones too. Code that read on past
  // column 9 would produce ones where the expected bytes have zeros.
  for (LONG y = 0; y < 3; ++y) std::memset(mask.Row(y), 0xFF, 2);
  auto xlate = imagetest::MakeXlate(BMF_24BPP);
  ASSERT_EQ(WriteWhole(h, source.so, xlate.get(), SIZEL{12, 4}, POINTL{0, 0}, RECTL{0, 0, 12, 4}, mask.so,
                       POINTL{2, 1}),
            1);
  const auto images = ReadImages(h.cmd.sink.bytes);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].Op("mask"), 2);
  // Twelve columns round up to 2 bytes, times 4 image rows. The size follows the image and not the
  // smaller mask.
  EXPECT_EQ(images[0].Op("maskbytes"), 8);
  // Mask columns 2-9 and rows 1-2 exist: 8 bits in the first two rows, nothing after.
  EXPECT_EQ(images[0].mask, (Bytes{0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

// Checks the decision first and then, where it is yes, the mask written for it. The decision needs
// one of the two raster operations, a solid brush colour, and black and white as the only colours
// used.
TEST(ImageOutput, BlackAndWhiteSourcesWithASolidBrushAreMonoMasks)
{
  struct Case {
    const char* name;
    ULONG format;
    std::vector<RGBQUAD> palette;
    DWORD rop3;
    ULONG brushColour;
    int expected;
    int polarity;
  };
  const RGBQUAD black{0, 0, 0, 0}, white{255, 255, 255, 0}, red{0, 0, 255, 0};
  // The polarity depends on both the operation and the palette order: E2 gives 1 with white first
  // and 0 with black first, while B8 gives 1 with black first. In the 8-bit case the palette holds
  // red as well, but no pixel uses index 2, so it is the pixels that decide there. In the 1-bit
  // case a red entry is enough for a no.
  const Case cases[] = {
      {"B8 on black and white", BMF_1BPP, {black, white}, 0xB8, 0x0000FF, 1, 1},
      {"E2 with white first", BMF_1BPP, {white, black}, 0xE2, 0x0000FF, 1, 1},
      {"E2 with black first", BMF_1BPP, {black, white}, 0xE2, 0x0000FF, 1, 0},
      {"a red entry", BMF_1BPP, {black, red}, 0xB8, 0x0000FF, 0, 0},
      {"another ROP3", BMF_1BPP, {black, white}, 0xCC, 0x0000FF, 0, 0},
      {"no solid colour", BMF_1BPP, {black, white}, 0xB8, 0xFFFFFFFF, 0, 0},
      {"8 bits black and white pixels", BMF_8BPP, {black, white, red}, 0xB8, 0x00FF00, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdevHarness h;
    Surface source(c.format, 9, 2);
    const bool oneBit = c.format == BMF_1BPP;
    if (oneBit) {
      // Nine pixels need a second byte, of which only the top bit counts.
      for (LONG y = 0; y < 2; ++y) source.Row(y)[0] = 0xA5, source.Row(y)[1] = 0x80;
    } else {
      for (LONG y = 0; y < 2; ++y) {
        for (LONG x = 0; x < 9; ++x) source.Row(y)[x] = static_cast<BYTE>((x + y) & 1);
      }
    }
    auto xlate = imagetest::MakeXlate(c.format, c.palette);
    // The deleter frees the brush at the end of every round, including those left early through
    // continue.
    std::unique_ptr<BRUSHOBJ, void (*)(BRUSHOBJ*)> brush(plat_CreateSolidBrush(c.brushColour), plat_DeleteBrush);
    const SIZEL size{9, 2};
    const POINTL origin{0, 0};
    EXPECT_EQ(img_IsMonoMask(source.so, &size, &origin, xlate.get(), brush.get(), nullptr, 2, c.rop3), c.expected);
    if (c.expected == 0) continue;
    const RECTL target{5, 6, 14, 8};
    ASSERT_EQ(img_WriteMonoMask(h.pdev, source.so, &size, &origin, &target, xlate.get(), kIdentity,
                                static_cast<BYTE>(c.rop3), nullptr),
              1);
    const auto images = ReadImages(h.cmd.sink.bytes);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].code, "Cp");
    EXPECT_EQ(images[0].Op("polarity"), c.polarity);
    EXPECT_EQ(images[0].Op("count"), 4);
    // A one-bit source goes as it is; a deeper one has a bit set where the pixel is white.
    EXPECT_EQ(images[0].data, oneBit ? (Bytes{0xA5, 0x80, 0xA5, 0x80}) : (Bytes{0x55, 0x00, 0xAA, 0x80}));
  }
}

// Every refusal has to happen without a trace: no image in the stream and no global block left
// over. The count is taken once before all the attempts, so a leak in any of them shows at the
// end.
TEST(ImageOutput, SizesBeyondTheHeaderAndSourcesOutsideTheBitmapAreRefusedCleanly)
{
  PdevHarness h;
  Surface source(BMF_24BPP, 8, 8);
  auto xlate = imagetest::MakeXlate(BMF_24BPP);
  const SIZEL size{8, 8};
  const POINTL origin{0, 0};
  const RECTL target{0, 0, 8, 8};
  const SIZE_T live = plat_LiveGlobalBlocks();
  // 70000 does not fit sixteen bits. The source region itself is valid, so only the reduced size
  // can be the ground for refusing.
  ImageReduction wide{0, nullptr, 70000, 8};
  EXPECT_EQ(img_WriteImage(h.pdev, source.so, nullptr, &size, &origin, &origin, &target, xlate.get(), kIdentity,
                           nullptr, &wide),
            0);
  HGLOBAL handle = nullptr;
  // One column too many: columns 0 to 7 exist and the region would need column 8. The next attempt
  // reaches the same column by moving the origin to 1 instead of widening the region.
  const SIZEL past{9, 8};
  EXPECT_EQ(img_ConvertSource(source.so, &past, &origin, xlate.get(), kConvertImage, &handle, nullptr, 1), nullptr);
  const POINTL outside{1, 0};
  EXPECT_EQ(img_ConvertSource(source.so, &size, &outside, xlate.get(), kConvertImage, &handle, nullptr, 1), nullptr);
  // A palette source without a colour table has nothing to say what its indices are.
  Surface indexed(BMF_8BPP, 8, 8);
  ImageReduction whole{0, nullptr, 8, 8};
  EXPECT_EQ(img_WriteImage(h.pdev, indexed.so, nullptr, &size, &origin, &origin, &target, nullptr, kIdentity,
                           nullptr, &whole),
            0);
  EXPECT_TRUE(ReadImages(h.cmd.sink.bytes).empty());
  EXPECT_EQ(LiveBesideKeptBlock(h), live);
}

// The PDEV keeps the block of one image for the next; a later image written into it must carry none of the
// earlier pixels: not in the padding bits of its rows, not past its own size.
TEST(ImageOutput, AnImageInTheKeptBlockCarriesNothingOfTheImageBefore)
{
  struct Case {
    const char* name;
    ULONG format;
    int bits;
    LONG compression;  // setting 330
    SIZEL size;
    POINTL origin;
  };
  // The first two cases end a row inside a byte: 11 pixels leave 5 spare bits in the second byte,
  // and 7 nibbles leave half of the fourth. Those spare bits must be 0 although the block held
  // ones.
  const Case cases[] = {
      {"1 bit, rows ending inside a byte", BMF_1BPP, 1, 0, {11, 5}, {3, 1}},
      {"4 bits packed, odd width", BMF_4BPP, 4, 0, {7, 4}, {1, 0}},
      {"4 bits expanded", BMF_4BPP, 4, 1, {9, 3}, {0, 2}},
      {"8 bits", BMF_8BPP, 8, 0, {5, 6}, {2, 1}},
      {"24 bits, smaller than the block", BMF_24BPP, 24, 0, {6, 2}, {1, 1}},
  };
  Surface white(BMF_24BPP, 40, 30);
  // All ones is the pattern that makes leftovers visible, since spare bits and unused bytes are
  // expected to be zero or absent.
  for (LONG y = 0; y < 30; ++y) std::memset(white.Row(y), 0xFF, 40 * 3);
  auto whiteXlate = imagetest::MakeXlate(BMF_24BPP);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdevHarness h(c.compression);
    ASSERT_EQ(WriteWhole(h, white.so, whiteXlate.get(), SIZEL{40, 30}, POINTL{0, 0}, RECTL{0, 0, 40, 30}), 1);
    // Without a kept block the second image would start from fresh memory and the comparison would
    // prove nothing.
    ASSERT_NE(h.pdev->imageBlock, nullptr);
    Surface source(c.format, 16, 8);
    Fill(source, c.bits);
    auto xlate = imagetest::MakeXlate(c.format, c.bits <= 8 ? Palette(1 << c.bits) : std::vector<RGBQUAD>{});
    ASSERT_EQ(WriteWhole(h, source.so, xlate.get(), c.size, c.origin, RECTL{0, 0, c.size.cx, c.size.cy}), 1);
    const auto images = ReadImages(h.cmd.sink.bytes);
    // Both images are in the stream, as the sink is not emptied between them; the one under test
    // is the second.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[1].Op("compression"), kCompressionNone);
    const Bytes expected = Expected(c.bits, xlate.get(), c.origin, c.size, c.compression == 1 && c.bits == 4);
    EXPECT_EQ(rendertest::FirstDifference(images[1].data, expected), "");
  }
}

// A smooth colour picture (JPEG codes it small) of the format, every pixel distinct in each channel's place.
void FillSmooth(Surface& s, int bits)
{
  for (LONG y = 0; y < s.so->sizlBitmap.cy; ++y) {
    for (LONG x = 0; x < s.so->sizlBitmap.cx; ++x) {
      // The channels change slowly, and each by its own rule, so swapped channels still show.
      // Pixel (10, 16) is 20 | 2 << 8 | 26 << 16 = 0x1A0214. At 16 bits only the two low bytes are
      // stored.
      PutRaw(s.Row(y), x, bits, static_cast<ULONG>((x * 2 % 256) | (y / 8 % 256) << 8 | ((x + y) % 256) << 16));
    }
  }
}

// The engine's translation of the region as blue, green, red bytes, read back from the surface.
Bytes DeviceColours(Surface& s, int bits, XLATEOBJ* xlate, POINTL origin, SIZEL size)
{
  Bytes out;
  for (LONG y = 0; y < size.cy; ++y) {
    const BYTE* row = s.Row(origin.y + y);
    for (LONG x = 0; x < size.cx; ++x) {
      ULONG raw = 0;
      // Joins the bytes lowest first, the inverse of PutRaw for whole-byte depths. It does not
      // work for 1 or 4 bits, where bits / 8 is 0 and every pixel would read as 0.
      for (int b = 0; b < bits / 8; ++b) raw |= static_cast<ULONG>(row[(origin.x + x) * (bits / 8) + b]) << (8 * b);
      const ULONG c = XLATEOBJ_iXlate(xlate, raw);
      out.insert(out.end(), {static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16)});
    }
  }
  return out;
}

// With JPEG chosen, a colour picture is coded from the engine's surface rows (converted as the coder asks for
// them) into the very stream the whole converted picture gives, over several bands of rows and in every
// translation class, and the PDEV keeps no block of the picture's size afterwards. A raster operation other
// than a copy still gets the lossless coder.
TEST(ImageOutput, JpegPicturesAreCodedFromTheSurfaceRowsAsFromTheWholePicture)
{
  const DWORD masks565[3] = {0xF800, 0x07E0, 0x001F};
  const DWORD swapped[3] = {0x0000FF, 0x00FF00, 0xFF0000};
  struct Case {
    const char* name;
    ULONG format;
    int bits;
    const DWORD* masks;
    SIZEL surface;
    SIZEL size;
    POINTL origin;
    DWORD rop;
    bool masked;
  };
  // The regions are chosen by how their rows lie in memory. From column 3 they have to be gathered
  // row by row; at full width from column 0 with 120 * 3 = 360 bytes they follow each other
  // without a gap; at 41 pixels a row is 123 bytes and one padding byte comes before the next,
  // which must not get into the picture.
  const Case cases[] = {
      {"24 bits as they are, three bands of rows", BMF_24BPP, 24, nullptr, {130, 2010}, {120, 2000}, {3, 5}, 0xCC,
       false},
      {"24 bits, the surface's own rows from the left edge, three bands", BMF_24BPP, 24, nullptr, {120, 2010},
       {120, 2000}, {0, 7}, 0xCC, false},
      {"24 bits from the left edge, rows padded to four bytes", BMF_24BPP, 24, nullptr, {41, 40}, {41, 33}, {0, 3},
       0xCC, false},
      {"32 bits swapped", BMF_32BPP, 32, swapped, {50, 40}, {41, 33}, {2, 1}, 0xCC, false},
      {"16 bits translated", BMF_16BPP, 16, masks565, {50, 40}, {41, 33}, {1, 3}, 0xCC, false},
      {"with a mask", BMF_24BPP, 24, nullptr, {50, 40}, {41, 33}, {1, 3}, 0xCC, true},
      {"painted over: lossless", BMF_24BPP, 24, nullptr, {50, 40}, {41, 33}, {1, 3}, 0x88, false},
  };
  Surface mask(BMF_1BPP, 50, 40);
  // Even and odd rows differ, so a mask taken one row off does not match. Seven bytes cover the 50
  // columns.
  for (LONG y = 0; y < 40; ++y) std::memset(mask.Row(y), y % 2 == 0 ? 0xA5 : 0x3C, 7);
  // The coder writes through the document's temp file: a layer root of the test's own holds its folder.
  const svc_test::TempRoot root;
  std::u16string temp;
  std::string host;
  rendertest::MakeTemporaryFolder(&temp, &host);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdevHarness h(2);
    // The raster operation has to be in force before the image is written, because it takes part
    // in choosing the coder: 0xCC is a plain copy, while 0x88 combines the source with what is
    // already on the page.
    ASSERT_EQ(pdl_SetRasterOp(h.cmd.get(), kRasterOpRop3, c.rop), 0);
    Surface source(c.format, c.surface.cx, c.surface.cy);
    FillSmooth(source, c.bits);
    auto xlate = imagetest::MakeXlate(c.format, {}, c.masks);
    const RECTL target{0, 0, c.size.cx, c.size.cy};
    SURFOBJ* maskSurface = c.masked ? mask.so : nullptr;
    ASSERT_EQ(WriteWhole(h, source.so, xlate.get(), c.size, c.origin, target, maskSurface, POINTL{2, 1}), 1);
    const auto images = ReadImages(h.cmd.sink.bytes);
    ASSERT_EQ(images.size(), 1u);
    const Bytes pixels = DeviceColours(source, c.bits, xlate.get(), c.origin, c.size);
    if (c.masked) {
      // The mask goes as it goes with an uncompressed picture.
      PdevHarness plain;
      ASSERT_EQ(WriteWhole(plain, source.so, xlate.get(), c.size, c.origin, target, maskSurface, POINTL{2, 1}), 1);
      const auto uncompressed = ReadImages(plain.cmd.sink.bytes);
      ASSERT_EQ(uncompressed.size(), 1u);
      EXPECT_EQ(images[0].Op("mask"), 2);
      EXPECT_EQ(images[0].mask, uncompressed[0].mask);
      EXPECT_FALSE(images[0].mask.empty());
    }
    if (c.rop != kRop3SourceCopy) {
      EXPECT_EQ(images[0].Op("compression"), kCompressionLossless);
      const auto decoded = lossless_reference::Decode(images[0].data, c.size.cx, c.size.cy, 3);
      ASSERT_TRUE(decoded.ok) << decoded.error;
      EXPECT_EQ(rendertest::FirstDifference(decoded.pixels, pixels), "");
      continue;
    }
    MemoryStore whole;
    DWORD length = 0;
    // The reference stream: the same pixels, converted beforehand and given to the coder in one
    // piece. Comparing the streams byte for byte is stricter than decoding both and shows any
    // change in how the bands are joined.
    ASSERT_EQ(cmp_JpegEncode(kColourRgb, static_cast<DWORD>(c.size.cx), static_cast<DWORD>(c.size.cy),
                             pixels.data(), whole.Sink(), &length),
              kCmpCompressed);
    EXPECT_EQ(images[0].Op("compression"), kCompressionJpeg);
    EXPECT_EQ(images[0].Op("kind"), kColourJpeg);
    EXPECT_EQ(rendertest::FirstDifference(images[0].data, whole.bytes), "");
    ASSERT_NE(h.pdev->imageBlock, nullptr);
    // The block that stays has to be smaller than the converted picture, 720,000 bytes for the
    // large cases and 41 * 33 * 3 = 4059 for the small ones. A conversion of the whole picture
    // before coding would fail here.
    EXPECT_LT(GlobalSize(h.pdev->imageBlock), pixels.size());
  }
}

// The pictures of one document share the coder's band and coefficient blocks: each is coded as it would be
// alone, whether its rows are copied or read from the surface, larger or smaller than the one before, whatever
// the kept blocks hold (other bytes are written over them before each picture).
TEST(ImageOutput, JpegPicturesOfOneDocumentShareTheCodersBlocks)
{
  struct Case {
    const char* name;
    SIZEL surface;
    SIZEL size;
    POINTL origin;
    bool topDown;
  };
  // The order matters, because each picture meets the blocks left by the one before: sizes go
  // down, up, up again and finally down to 30 x 20. Rows narrower than their surface are copied;
  // those of full width are read where they lie.
  const Case cases[] = {
      {"rows copied into the band", {130, 900}, {120, 880}, {3, 5}, true},
      {"the surface's rows, smaller", {64, 48}, {64, 40}, {0, 8}, true},
      {"rows copied, larger than both", {400, 700}, {397, 690}, {1, 2}, true},
      {"the surface's rows, larger again", {512, 1100}, {512, 1100}, {0, 0}, true},
      {"a bottom-up surface's rows, three bands", {400, 1500}, {400, 1490}, {0, 4}, false},
      {"rows of a bottom-up surface copied", {130, 300}, {120, 290}, {3, 5}, false},
      {"rows copied, one band", {33, 21}, {30, 20}, {2, 1}, true},
  };
  const svc_test::TempRoot root;
  std::u16string temp;
  std::string host;
  rendertest::MakeTemporaryFolder(&temp, &host);
  // One harness serves all the rounds. Creating it inside the loop would give each picture new
  // blocks and take away what the test is about.
  PdevHarness h(2);
  ASSERT_EQ(pdl_SetRasterOp(h.cmd.get(), kRasterOpRop3, kRop3SourceCopy), 0);
  auto xlate = imagetest::MakeXlate(BMF_24BPP);
  ImageTempStream* kept = h.pdev->imageTemp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Before the first picture there is no block yet, hence the null checks. Afterwards the bytes
    // are overwritten, so a coder that relied on old contents, or on zeroed memory, gives a
    // different stream.
    if (kept->sourceBand != nullptr) std::memset(kept->sourceBand, 0x5A, kept->sourceBandBytes);
    if (kept->jpegMemory.block != nullptr) std::memset(kept->jpegMemory.block, 0xA5, kept->jpegMemory.bytes);
    Surface source(BMF_24BPP, c.surface.cx, c.surface.cy, c.topDown);
    // A negative lDelta means that the rows are stored bottom-up. The check makes sure that the
    // surface really has the layout the case is named for.
    ASSERT_EQ(source.so->lDelta < 0, !c.topDown);
    FillSmooth(source, 24);
    // Leaves only this round's picture in the sink, so that images[0] is the one to compare.
    h.cmd.sink.bytes.clear();
    ASSERT_EQ(WriteWhole(h, source.so, xlate.get(), c.size, c.origin, RECTL{0, 0, c.size.cx, c.size.cy}), 1);
    const auto images = ReadImages(h.cmd.sink.bytes);
    ASSERT_EQ(images.size(), 1u);
    const Bytes pixels = DeviceColours(source, 24, xlate.get(), c.origin, c.size);
    MemoryStore whole;
    DWORD length = 0;
    ASSERT_EQ(cmp_JpegEncode(kColourRgb, static_cast<DWORD>(c.size.cx), static_cast<DWORD>(c.size.cy),
                             pixels.data(), whole.Sink(), &length),
              kCmpCompressed);
    EXPECT_EQ(images[0].Op("compression"), kCompressionJpeg);
    EXPECT_EQ(rendertest::FirstDifference(images[0].data, whole.bytes), "");
    EXPECT_NE(kept->jpegMemory.block, nullptr);
  }
}

// A page's colour census counts colours in the order the picture's rows meet it, top row first, also when a
// bottom-up surface's rows would be coded as they lie.
TEST(ImageOutput, JpegPicturesOfABottomUpSurfaceMeetTheColourCensusTopRowFirst)
{
  const svc_test::TempRoot root;
  std::u16string temp;
  std::string host;
  rendertest::MakeTemporaryFolder(&temp, &host);
  const LONG w = 64, h = 48;
  Surface source(BMF_24BPP, w, h, false);
  ASSERT_LT(source.so->lDelta, 0);
  for (LONG y = 0; y < h; ++y) {
    // Each row has one colour and there are 12 of them, repeating down the page. No byte carries
    // into the next: the highest is 0x10 + 11 * 0x0B = 0x89. Read from the top the census meets
    // steps 0, 1, 2 and so on; read from the bottom it would begin with row 47, step 11, and give
    // the reverse order.
    for (LONG x = 0; x < w; ++x) PutRaw(source.Row(y), x, 24, static_cast<ULONG>(0x102030 + 0x0B0503 * (y % 12)));
  }
  auto xlate = imagetest::MakeXlate(BMF_24BPP);
  const auto census = [&](LONG compression) {
    PdevHarness harness(compression);
    // Inside this lambda the checks are EXPECT and not ASSERT, since ASSERT leaves through a plain
    // return and the lambda has to return a value.
    EXPECT_EQ(pdl_SetRasterOp(harness.cmd.get(), kRasterOpRop3, kRop3SourceCopy), 0);
    EXPECT_EQ(clr_ResetColourCensus(&harness.pdev->job.census, 1, kCensusMaxLimit, 0), 0);
    EXPECT_EQ(WriteWhole(harness, source.so, xlate.get(), SIZEL{w, h}, POINTL{0, 0}, RECTL{0, 0, w, h}), 1);
    const auto images = ReadImages(harness.cmd.sink.bytes);
    EXPECT_EQ(images.size(), 1u);
    if (!images.empty()) {
      EXPECT_EQ(images[0].Op("compression"), compression == 2 ? kCompressionJpeg : kCompressionNone);
    }
    const ColourCensus& c = harness.pdev->job.census;
    // Copied out while the harness is alive, because the census belongs to its PDEV and the
    // harness ends with the lambda.
    return std::vector<DWORD>(c.slots, c.slots + c.count);
  };
  const std::vector<DWORD> whole = census(0);
  // Makes sure that the reference saw all the colours. Without it two empty censuses would pass as
  // equal.
  EXPECT_EQ(whole.size(), 12u);
  EXPECT_EQ(census(2), whole);
}

// Coded from the surface rows, a failed allocation either fails the picture cleanly or leaves it whole.
TEST(ImageOutput, JpegPicturesFromTheSurfaceRowsSurviveFailedAllocations)
{
  const svc_test::TempRoot root;
  std::u16string temp;
  std::string host;
  rendertest::MakeTemporaryFolder(&temp, &host);
  Surface source(BMF_24BPP, 60, 40);
  FillSmooth(source, 24);
  auto xlate = imagetest::MakeXlate(BMF_24BPP);
  const Bytes pixels = DeviceColours(source, 24, xlate.get(), POINTL{0, 0}, SIZEL{60, 40});
  // Each round fails a single allocation, one further on than the round before. Once skip is past
  // the last allocation the picture needs, it is simply written.
  for (DWORD skip = 0; skip < 6; ++skip) {
    SCOPED_TRACE(skip);
    PdevHarness h(2);
    ASSERT_EQ(pdl_SetRasterOp(h.cmd.get(), kRasterOpRop3, kRop3SourceCopy), 0);
    // Taken after the harness is set up, so its own blocks belong to the baseline and only those
    // of the picture can make a difference.
    const SIZE_T live = plat_LiveGlobalBlocks();
    plat_FailAllocationsAfter(skip, 1);
    const int written = WriteWhole(h, source.so, xlate.get(), SIZEL{60, 40}, POINTL{0, 0}, RECTL{0, 0, 60, 40});
    // The failures are switched off before any check runs, so they cannot reach beyond the write
    // being tested.
    plat_FailAllocations(0);
    EXPECT_EQ(LiveBesideKeptBlock(h), live);
    const auto images = ReadImages(h.cmd.sink.bytes);
    // The return value and the stream have to agree: a failed picture leaves no image behind, and
    // a written one appears exactly once.
    ASSERT_EQ(images.size(), written == 1 ? 1u : 0u);
    if (written == 1 && images[0].Op("compression") == kCompressionNone) {
      EXPECT_EQ(images[0].data, pixels);
    }
  }
}

// Runs the same walk of failures over an indexed picture with setting 1. Some rounds may still
// succeed, so a result of 1 is accepted; what may not happen is a leaked block, or a failure that
// has already put an image into the stream.
TEST(ImageOutput, AllocationFailuresFailTheImageAndLeaveNoBlockBehind)
{
  Surface source(BMF_8BPP, 40, 30);
  Fill(source, 8);
  auto xlate = imagetest::MakeXlate(BMF_8BPP, Palette(256));
  for (DWORD skip = 0; skip < 8; ++skip) {
    SCOPED_TRACE(skip);
    PdevHarness h(1);
    const SIZE_T live = plat_LiveGlobalBlocks();
    plat_FailAllocationsAfter(skip, 1);
    const int written = WriteWhole(h, source.so, xlate.get(), SIZEL{40, 30}, POINTL{0, 0}, RECTL{0, 0, 40, 30});
    plat_FailAllocations(0);
    EXPECT_EQ(LiveBesideKeptBlock(h), live);
    if (written == 0) {
      EXPECT_TRUE(ReadImages(h.cmd.sink.bytes).empty());
    }
  }
}

// ---- Queue ----------------------------------------------------------------------------------------------------

TEST(ImageQueue, QueuedImagesWaitUnlockedAndAreWrittenInOrderBeforeWhatFollows)
{
  PdevHarness h;
  const SIZE_T live = plat_LiveGlobalBlocks();
  CLIPOBJ clip{};
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = RECTL{0, 0, 50, 50};
  for (BYTE value : {0x11, 0x22}) {
    BYTE* pixels = nullptr;
    HGLOBAL handle = LockedPixels(12, value, &pixels);
    const ImageHeader header = RgbHeader(2, 2);
    const RECTL target{0, 0, 2, 2};
    ASSERT_EQ(img_QueueImage(h.pdev->imageQueue, &clip, &target, &header, &pixels, &handle), 0);
    // Success hands the block over: both of the caller's variables are cleared, and the caller
    // must not free the pixels any more.
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(handle, nullptr);
  }
  ASSERT_EQ(h.pdev->imageQueue->count, 2u);
  // GMEM_LOCKCOUNT selects the lock count from the flags. Zero means that the block can be moved
  // while it waits, so a pointer kept from before queueing is of no use; the next line checks that
  // the queue holds none either.
  EXPECT_EQ(GlobalFlags(h.pdev->imageQueue->first->pixels) & GMEM_LOCKCOUNT, 0u);
  EXPECT_EQ(h.pdev->imageQueue->first->lockedPixels, nullptr);
  // Only the ends of the queue can be removed.
  QueuedImage* middle = nullptr;
  (void)img_PeekFirst(h.pdev->imageQueue, &middle);
  // The same variable serves as input and output. The first step reaches the second record and
  // returns 0; from there no record follows and the result is 1.
  EXPECT_EQ(img_NextRecord(middle, &middle), 0);
  EXPECT_EQ(img_NextRecord(middle, &middle), 1);

  ASSERT_EQ(img_FlushImageQueue(h.pdev, 1), 0);
  ASSERT_EQ(pdl_SetPaintMode(h.pdev->commands, 2), 0);
  // Drawn after the flush so that the last code in the stream can show that both images came
  // before it.
  ASSERT_EQ(pdl_DrawRect(h.pdev->commands, 0, 0, 5, 5), 0);
  std::vector<std::string> codes;
  const auto images = ReadImages(h.cmd.sink.bytes, &codes);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].data, Bytes(12, 0x11));
  EXPECT_EQ(images[1].data, Bytes(12, 0x22));
  EXPECT_EQ(codes.back(), "CG");
  EXPECT_EQ(h.pdev->imageQueue->count, 0u);
  // Compared with the plain count, without setting a kept block aside: flushing frees the pixels
  // of both images and their records.
  EXPECT_EQ(plat_LiveGlobalBlocks(), live);
}

// One block of pixels goes through every refusal and is then queued, which works only if no
// refusal took it or freed it.
TEST(ImageQueue, ARefusedImageStaysWithTheCallerAndAFailedFlushEmptiesTheQueue)
{
  PdevHarness h;
  BYTE* pixels = nullptr;
  HGLOBAL handle = LockedPixels(12, 0x33, &pixels);
  const ImageHeader header = RgbHeader(2, 2);
  const RECTL target{0, 0, 2, 2};
  CLIPOBJ odd{};
  // Not one of the complexity values DC_TRIVIAL, DC_RECT and DC_COMPLEX. It is refused with -1,
  // like a missing clip; a failed allocation is told apart by -2.
  odd.iDComplexity = 9;
  EXPECT_EQ(img_QueueImage(h.pdev->imageQueue, nullptr, &target, &header, &pixels, &handle), -1);
  EXPECT_EQ(img_QueueImage(h.pdev->imageQueue, &odd, &target, &header, &pixels, &handle), -1);
  EXPECT_NE(pixels, nullptr);
  EXPECT_NE(handle, nullptr);
  CLIPOBJ trivial{};
  trivial.iDComplexity = DC_TRIVIAL;
  plat_FailAllocations(1);
  EXPECT_EQ(img_QueueImage(h.pdev->imageQueue, &trivial, &target, &header, &pixels, &handle), -2);
  plat_FailAllocations(0);
  EXPECT_EQ(h.pdev->imageQueue->count, 0u);
  // The same pixels that were refused before are accepted now, and the queue owns them from here
  // on. That is why the failed flush below has to empty the queue itself: the caller has no handle
  // left.
  ASSERT_EQ(img_QueueImage(h.pdev->imageQueue, &trivial, &target, &header, &pixels, &handle), 0);
  // The stream refuses the image: the flush fails and nothing stays queued.
  h.cmd.sink.limit = 0;
  EXPECT_EQ(img_FlushImageQueue(h.pdev, 1), -1);
  EXPECT_EQ(h.pdev->imageQueue->count, 0u);
  EXPECT_EQ(h.pdev->imageQueue->first, nullptr);
}

// A complex clip goes into the queue as a copy of its path and comes back as the printer clip of its image.
TEST(ImageQueue, ComplexClipsTravelWithTheirImage)
{
  PdevHarness h;
  const SIZE_T live = plat_LiveGlobalBlocks();
  CLIPOBJ* clip = EngCreateClip();
  const RECTL parts[2] = {{0, 0, 10, 10}, {20, 20, 30, 30}};
  // Two rectangles that do not touch cannot be given as one, so the clip becomes DC_COMPLEX and
  // takes the path route.
  ASSERT_TRUE(plat_SetClipRegion(clip, parts, 2));
  ASSERT_EQ(clip->iDComplexity, DC_COMPLEX);
  BYTE* pixels = nullptr;
  HGLOBAL handle = LockedPixels(12, 0x44, &pixels);
  const ImageHeader header = RgbHeader(2, 2);
  const RECTL target{0, 0, 30, 30};
  ASSERT_EQ(img_QueueImage(h.pdev->imageQueue, clip, &target, &header, &pixels, &handle), 0);
  // Deleted before the flush on purpose. A queue that kept a pointer to the clip instead of a copy
  // of its path would now be using a freed object.
  EngDeleteClip(clip);
  ASSERT_NE(h.pdev->imageQueue->first->geometry.clipPath, nullptr);
  ASSERT_EQ(img_FlushImageQueue(h.pdev, 1), 0);
  std::vector<std::string> codes;
  const auto images = ReadImages(h.cmd.sink.bytes, &codes);
  ASSERT_EQ(images.size(), 1u);
  const auto path = std::find(codes.begin(), codes.end(), "BA");
  const auto image = std::find(codes.begin(), codes.end(), "Cq");
  // If the path were missing, find would return the end, which is not before the image, so this
  // check covers both presence and order.
  EXPECT_LT(path, image);
  EXPECT_EQ(plat_LiveGlobalBlocks(), live);
}

// Setting 3 gives the same preference as 0, while 1 and 2 each have their own. Creation is all or
// nothing: after a failed allocation both pointers are still null, so the caller has nothing to
// free.
TEST(ImageQueue, StoreChoosesTheDocumentsCompressionAndFreesOnlyWhatItHas)
{
  struct Case {
    LONG setting;
    BYTE preferred;
  };
  for (const Case c : {Case{0, 1}, Case{1, 8}, Case{2, 4}, Case{3, 1}}) {
    SCOPED_TRACE(c.setting);
    ImageTempStream* stream = nullptr;
    ImageQueue* queue = nullptr;
    ASSERT_EQ(img_CreateImageStore(&stream, &queue, c.setting, nullptr), 0);
    EXPECT_EQ(stream->preferredCompression, c.preferred);
    // Freeing also clears the caller's two pointers, so the next round starts from null.
    EXPECT_EQ(img_FreeImageStore(&stream, &queue), 0);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(queue, nullptr);
  }
  EXPECT_EQ(img_CreateImageStore(nullptr, nullptr, 0, nullptr), -1);
  EXPECT_EQ(img_FreeImageStore(nullptr, nullptr), -1);
  ImageTempStream* stream = nullptr;
  ImageQueue* queue = nullptr;
  plat_FailAllocations(1);
  EXPECT_EQ(img_CreateImageStore(&stream, &queue, 1, nullptr), -2);
  plat_FailAllocations(0);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(queue, nullptr);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
