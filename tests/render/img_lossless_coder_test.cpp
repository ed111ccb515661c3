// Tests of the lossless image coder against the reference decoder of lossless_decoder.h.
#include "render/draw/img_lossless_coder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "render/image_samples.h"
#include "render/lossless_decoder.h"
#include "win/memory.h"

namespace { namespace MIREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;
using lossless_reference::Decode;
using lossless_reference::Decoded;
using lossless_reference::Token;

// ---- Encoding helpers --------------------------------------------------------------------------------------

int Components(int bpp) { return bpp / 8; }

// Codes through the row and finish calls with roomy buffers, concatenating their outputs.
Bytes Encode(const Bytes& pixels, int width, int height, int bpp)
{
  // The declared height matters as well as the width: the coder takes at most that many rows, as
  // RefusesRowsAfterFailure shows for a height of 2.
  LosslessCoder* c = cmp_LosslessCreate(static_cast<DWORD>(width), static_cast<DWORD>(height), bpp);
  EXPECT_NE(c, nullptr);
  // EXPECT_NE records the failure but lets the function run on, so the null coder has to be turned
  // away here before a row is passed to it.
  if (c == nullptr) {
    return {};
  }
  Bytes out;
  // Eight bytes per pixel is twice the widest raw pixel (4 bytes at 32 bpp), and the fixed 4096
  // gives even a one-pixel row room. The same buffer serves every row because its bytes are copied
  // out before the next call.
  std::vector<BYTE> buffer(static_cast<size_t>(width) * 8 + 4096);
  const size_t row = static_cast<size_t>(width) * Components(bpp);
  for (int y = 0; y < height; ++y) {
    // Zero is a valid result: a row that only extends a pending run may give no bytes yet, and the
    // run comes out of a later row or the finish call.
    const LONG n = cmp_LosslessRow(c, pixels.data() + row * y, buffer.data(), static_cast<LONG>(buffer.size()));
    EXPECT_GE(n, 0) << "row " << y;
    if (n < 0) {
      // Finish also releases the coder, so it is called on this path too, with no output buffer;
      // otherwise the block would leak and disturb the live-block counts of other tests.
      cmp_LosslessFinish(c, nullptr, 0);
      return {};
    }
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
  const LONG n = cmp_LosslessFinish(c, buffer.data(), static_cast<LONG>(buffer.size()));
  EXPECT_GT(n, 0);
  // After a failed finish n is negative and the test still goes on, so the length is clamped to
  // keep the end of the range from falling before its start.
  out.insert(out.end(), buffer.begin(), buffer.begin() + (n > 0 ? n : 0));
  return out;
}

// Turns streams into text so that a mismatch prints as readable bytes. Each value takes two
// digits, a space and the terminating zero, which fill t exactly.
std::string Hex(const Bytes& b)
{
  std::string s;
  char t[4];
  for (std::uint8_t v : b) {
    std::snprintf(t, sizeof t, "%02X ", v);
    s += t;
  }
  return s;
}

// ---- Tests -------------------------------------------------------------------------------------------------

TEST(LosslessCoder, CodesKnownStreams)
{
  struct Case {
    const char* name;
    int width, height, bpp;
    Bytes pixels;
    Bytes expected;
  };
  // The cases also fix what lies left of the image: black for grey, so a grey 0 starts as a run
  // from the margin, and white for RGB, so a black RGB pixel must be coded as a difference.
  const Case cases[] = {
      // 0 (symbol 1: run from the left margin) 00 (length 1) 11111 111 (end) 11111 (padding to the byte).
      {"one black grey pixel", 1, 1, 8, {0x00}, {0x1F, 0xFF}},
      // 10 (pixel) 100 0 01 (+5) 11111 111 (end): sixteen bits, no padding.
      {"one grey pixel of 5", 1, 1, 8, {0x05}, {0xA1, 0xFF}},
      // A black RGB pixel: each component is 0 - 0xFF = -255, i.e. +1 modulo 256: 10 001 001 001, end, pad.
      {"one black RGB pixel", 1, 1, 24, {0, 0, 0}, {0x89, 0x3F, 0xFF}},
      // Grey 0, 0x80: run of 1 from the left margin (0 00), then 10 (pixel) 1111 0 110000 (+128), end.
      {"difference of +128", 2, 1, 8, {0x00, 0x80}, {0x17, 0xB0, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes got = Encode(c.pixels, c.width, c.height, c.bpp);
    EXPECT_EQ(Hex(got), Hex(c.expected));
    // Decoding as well checks the hand-worked bytes against the reference decoder, so an error
    // shared by the coder and the expected column would still show.
    const Decoded d = Decode(got, c.width, c.height, Components(c.bpp));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.pixels, c.pixels);
  }
}

TEST(LosslessCoder, RoundTripsSampleImages)
{
  using image_samples::Kind;
  struct Size {
    int width, height;
  };
  // One column has no neighbour to the side within the image, and one row has none above. At
  // 640x48 a flat image holds 30720 equal pixels, more than the 17057 that the longest run token
  // carries in the white-image test.
  const Size sizes[] = {{1, 1}, {1, 37}, {9, 1}, {33, 21}, {130, 65}, {640, 48}};
  const Kind kinds[] = {Kind::Flat, Kind::Gradient, Kind::Noise, Kind::Photo};
  for (int bpp : {8, 24, 32}) {
    for (Kind kind : kinds) {
      for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(bpp) + " bpp " + image_samples::KindName(kind) + " " +
                     std::to_string(s.width) + "x" + std::to_string(s.height));
        const Bytes pixels = image_samples::Make(kind, s.width, s.height, Components(bpp));
        const Bytes coded = Encode(pixels, s.width, s.height, bpp);
        const Decoded d = Decode(coded, s.width, s.height, Components(bpp));
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.pixels, pixels);
        // The same image always gives the same bytes.
        EXPECT_EQ(Encode(pixels, s.width, s.height, bpp), coded);
      }
    }
  }
}

// Images built to reach each reference kind, the table switch both ways and long runs across rows.
TEST(LosslessCoder, RoundTripsStructuredImages)
{
  struct Case {
    const char* name;
    int width, height, bpp;
    // A plain function pointer, so the lambdas below cannot capture; they get the size and the
    // components per pixel as arguments.
    Bytes (*make)(int w, int h, int comps);
  };
  const Case cases[] = {
      {"period-8 grey stripes (far)", 64, 12, 8,
       [](int w, int h, int) {
         Bytes p(static_cast<size_t>(w) * h);
         // Values go from 1 to 7 * 31 + 1 = 218 without wrapping. Neighbours in a row always
         // differ, so the first row repeats only 8 pixels back; 64 is a multiple of 8, so the
         // stripes line up in the rows below.
         for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>((i % 8) * 31 + 1);
         return p;
       }},
      {"diagonals (up-left, up-right)", 50, 40, 24,
       [](int w, int h, int comps) {
         Bytes p(static_cast<size_t>(w) * h * comps);
         // Adding 100 keeps the dividend of % 3 non-negative: the smallest x - y is 0 - 39. The
         // largest value is 4 * 40 + 2 * 7 + 2 = 176, so nothing wraps.
         for (int y = 0; y < h; ++y)
           for (int x = 0; x < w; ++x)
             for (int c = 0; c < comps; ++c)
               p[(static_cast<size_t>(y) * w + x) * comps + c] =
                   static_cast<std::uint8_t>(((x + y) % 5) * 40 + ((x - y + 100) % 3) * 7 + c);
         return p;
       }},
      {"noise rows then flat rows (table switches)", 40, 30, 8,
       [](int w, int h, int comps) {
         Bytes p = image_samples::Make(image_samples::Kind::Noise, w, h, comps);
         // Rows 0 to 14 stay noise. This loop flattens everything from row 15, and the next one
         // overwrites rows 22 to 29 with alternating 200 and 9, so their order matters.
         for (size_t i = static_cast<size_t>(w) * (h / 2) * comps; i < p.size(); ++i) p[i] = 9;
         for (size_t i = static_cast<size_t>(w) * (h * 3 / 4) * comps; i < p.size(); ++i)
           p[i] = static_cast<std::uint8_t>((i / comps) % 2 ? 9 : 200);
         return p;
       }},
      {"one odd pixel after 99999 black (pending run past 16 bits)", 1000, 100, 8,
       [](int w, int h, int) {
         // Black equals the left margin of a grey image, so the run starts at the first pixel and
         // crosses every row end. Its 99999 pixels exceed 65535, the most a 16-bit counter holds.
         Bytes p(static_cast<size_t>(w) * h, 0);
         p.back() = 0x42;
         return p;
       }},
      {"far reference on colour rows", 30, 6, 32,
       [](int w, int h, int comps) {
         Bytes p(static_cast<size_t>(w) * h * comps);
         // Pixel (x, y) equals (x + 2, y - 1), since x + 2 + 2(y - 1) = x + 2y. The direct
         // neighbours are 13 or more steps away, so below the first row a match lies two pixels to
         // the right in the row above, except in the last two columns.
         for (int y = 0; y < h; ++y)
           for (int x = 0; x < w; ++x)
             for (int c = 0; c < comps; ++c)
               p[(static_cast<size_t>(y) * w + x) * comps + c] = static_cast<std::uint8_t>((x + 2 * y) * 13 + c);
         return p;
       }},
  };
  // Only the round trip is checked here, not which tokens the coder chose; the table switch has
  // its own test below.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes pixels = c.make(c.width, c.height, Components(c.bpp));
    const Bytes coded = Encode(pixels, c.width, c.height, c.bpp);
    const Decoded d = Decode(coded, c.width, c.height, Components(c.bpp));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.pixels, pixels);
  }
}

TEST(LosslessCoder, SwitchesTablesWhenPixelsOrRunsDominate)
{
  // Noise rows make pixel tokens dominate (switch to table 1). Below them, each odd row alternates short
  // runs from the row above and from the left: the two kinds take turns at the front of the list, so every
  // run is sent as symbol 1 and the coder switches back to table 0.
  const int w = 60, h = 40;
  Bytes p = image_samples::Make(image_samples::Kind::Noise, w, h, 1);
  for (int y = h / 2; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (y % 2 == 0) {
        p[i] = static_cast<std::uint8_t>(x * 4);
      } else {
        // Row 20 is a ramp, so row 21 reads 0 4 8, then 8 8 8, then 24 28 32, then 32 32 32. The
        // row must be filled from left to right, because p[i - 1] has to hold its final value
        // already.
        p[i] = (x / 3) % 2 == 0 || x == 0 ? p[i - w] : p[i - 1];
      }
    }
  }
  const Decoded d = Decode(Encode(p, w, h, 8), w, h, 1);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.pixels, p);
  // The round trip would also pass if the coder never changed tables, so the switch tokens are
  // counted: one to table 1 and one back make two.
  int switches = 0;
  for (const Token& t : d.tokens) switches += t.what == 's' ? 1 : 0;
  EXPECT_GE(switches, 2);
}

TEST(LosslessCoder, WhiteImageIsOneLeftRunInLongestTokens)
{
  const int w = 300, h = 150;  // 45000 pixels: 17057 + 17057 + 10886
  const Bytes white(static_cast<size_t>(w) * h * 3, 0xFF);
  const Decoded d = Decode(Encode(white, w, h, 24), w, h, 3);
  ASSERT_TRUE(d.ok) << d.error;
  // Three runs and the end token. The count is asserted first because the lines below index the
  // tokens. White equals the RGB left margin, so even the first pixel belongs to the run, and row
  // ends do not break it.
  ASSERT_EQ(d.tokens.size(), 4u);
  const std::uint32_t lengths[] = {17057, 17057, 10886};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.tokens[i].what, 'r');
    EXPECT_EQ(d.tokens[i].symbol, 1);
    EXPECT_EQ(d.tokens[i].length, lengths[i]);
  }
  EXPECT_EQ(d.tokens[3].what, 'e');
}

TEST(LosslessCoder, CreateChecksDepthAndRowLength)
{
  struct Case {
    const char* name;
    DWORD width;
    int bpp;
    bool made;
  };
  // The colour limits follow from 4 bytes per pixel, for 24 bits too: 16378 * 4 = 65512 stays
  // within 65515, while 16379 * 4 = 65516 does not.
  const Case cases[] = {
      {"8 bits", 10, 8, true},
      {"24 bits", 10, 24, true},
      {"32 bits", 10, 32, true},
      {"1 bit", 10, 1, false},
      {"16 bits", 10, 16, false},
      {"no pixels", 0, 8, false},
      {"grey row of 65515 bytes fits", 65515, 8, true},
      {"grey row of 65516 bytes does not", 65516, 8, false},
      {"RGB row of 16378 slots fits", 16378, 24, true},
      {"RGB row of 16379 slots does not", 16379, 24, false},
      {"32-bit row of 16379 does not", 16379, 32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LosslessCoder* coder = cmp_LosslessCreate(c.width, 1, c.bpp);
    EXPECT_EQ(coder != nullptr, c.made);
    // Runs for the refused cases as well, so finish must accept a null coder.
    cmp_LosslessFinish(coder, nullptr, 0);
  }
}

TEST(LosslessCoder, RefusesRowsAfterFailure)
{
  const Bytes row = image_samples::Make(image_samples::Kind::Noise, 64, 1, 1);
  BYTE out[1024];
  // Each block below ends in a failed finish, and the count taken here is compared at the end to
  // show that the coder is released even then.
  const SIZE_T live = plat_LiveGlobalBlocks();
  {
    SCOPED_TRACE("one row more than declared");
    LosslessCoder* c = cmp_LosslessCreate(64, 2, 8);
    ASSERT_NE(c, nullptr);
    EXPECT_GE(cmp_LosslessRow(c, row.data(), out, sizeof out), 0);
    EXPECT_GE(cmp_LosslessRow(c, row.data(), out, sizeof out), 0);
    EXPECT_EQ(cmp_LosslessRow(c, row.data(), out, sizeof out), -1);
    EXPECT_EQ(c->state, kLosslessRefused);
    EXPECT_EQ(cmp_LosslessFinish(c, out, sizeof out), -1);
  }
  {
    SCOPED_TRACE("output overflow");
    // The height of 0 does not get the first row refused: the state checked below is overflow, not
    // refused.
    LosslessCoder* c = cmp_LosslessCreate(64, 0, 8);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(cmp_LosslessRow(c, row.data(), out, 10), -1);
    EXPECT_EQ(c->state, kLosslessOverflow);
    // The failure sticks. Although this buffer is roomy, output of the earlier row is lost, so the
    // stream can no longer be completed.
    EXPECT_EQ(cmp_LosslessRow(c, row.data(), out, sizeof out), -1);
    EXPECT_EQ(cmp_LosslessFinish(c, out, sizeof out), -1);
  }
  {
    SCOPED_TRACE("finish that does not fit");
    LosslessCoder* c = cmp_LosslessCreate(1, 1, 8);
    ASSERT_NE(c, nullptr);
    const BYTE zero = 0;
    // The black pixel is held as a pending run, so the row gives no bytes. Finish then needs the
    // two bytes 1F FF of the first known stream and gets room for one.
    EXPECT_EQ(cmp_LosslessRow(c, &zero, out, sizeof out), 0);
    EXPECT_EQ(cmp_LosslessFinish(c, out, 1), -1);
  }
  EXPECT_EQ(plat_LiveGlobalBlocks(), live);
}

// Any split of the output buffers gives the same stream: the partial byte stays in the coder.
TEST(LosslessCoder, RowOutputsConcatenate)
{
  const int w = 21, h = 13;
  const Bytes pixels = image_samples::Make(image_samples::Kind::Photo, w, h, 3);
  const Bytes whole = Encode(pixels, w, h, 24);
  ImageMemorySink memory{nullptr, 0, 0};
  // Sized to the expected stream exactly, with no spare byte for the encoder to ask for.
  Bytes buffer(whole.size());
  memory.buffer = buffer.data();
  memory.capacity = static_cast<DWORD>(buffer.size());
  DWORD length = 0;
  ASSERT_EQ(cmp_LosslessEncodeImage(pixels.data(), w, h, w * 3, 24, img_MemorySink(&memory), &length), 0);
  EXPECT_EQ(length, whole.size());
  EXPECT_EQ(buffer, whole);
}

// An image sink that stores nothing and fails once a write would end past the budget in the
// context: with 1000, a write of 200 at offset 800 passes and one at 900 fails. The context must
// point to a DWORD that outlives the encoding.
LONG FailAfter(void* context, DWORD offset, const BYTE*, DWORD length)
{
  auto* budget = static_cast<DWORD*>(context);
  if (offset + length > *budget) {
    return -1;
  }
  return static_cast<LONG>(length);
}

TEST(LosslessCoder, EncodeImageReportsFailures)
{
  const int w = 100, h = 50;
  const Bytes pixels = image_samples::Make(image_samples::Kind::Noise, w, h, 1);
  const SIZE_T live = plat_LiveGlobalBlocks();
  // Starts at a value other than 0, so that the check after the first failure proves the call
  // reset it.
  DWORD length = 99;
  {
    SCOPED_TRACE("writer fails in mid-image");
    DWORD budget = 1000;
    EXPECT_EQ(cmp_LosslessEncodeImage(pixels.data(), w, h, w, 8, ImageSink{FailAfter, &budget}, &length), -2);
    EXPECT_EQ(length, 0u);
  }
  {
    SCOPED_TRACE("no memory for the coder");
    // A budget far above the size of this image rules out the writer, whose failure gives -2, as
    // the cause.
    DWORD budget = 1u << 30;
    plat_FailAllocations(1);
    EXPECT_EQ(cmp_LosslessEncodeImage(pixels.data(), w, h, w, 8, ImageSink{FailAfter, &budget}, &length), -1);
    // Clears the injected failure so that it cannot reach the allocations of the next block.
    plat_FailAllocationsAfter(0, 0);
  }
  {
    SCOPED_TRACE("no memory for the scratch");
    DWORD budget = 1u << 30;
    // Fails later than in the block above, so what was already allocated has to be given back; the
    // live count at the end checks that.
    plat_FailAllocationsAfter(2, 1);
    EXPECT_EQ(cmp_LosslessEncodeImage(pixels.data(), w, h, w, 8, ImageSink{FailAfter, &budget}, &length), -1);
    plat_FailAllocationsAfter(0, 0);
  }
  {
    SCOPED_TRACE("stride shorter than a row");
    DWORD budget = 1u << 30;
    // A grey row takes 100 bytes and the stride is 99, so rows would overlap; the call reports -1,
    // not the writer's -2.
    EXPECT_EQ(cmp_LosslessEncodeImage(pixels.data(), w, h, w - 1, 8, ImageSink{FailAfter, &budget}, &length), -1);
  }
  EXPECT_EQ(plat_LiveGlobalBlocks(), live);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
