// Tests of the compression choice and of the lossless compression run in memory and through the temp store.
#include "render/draw/cmp_compress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/draw/img_lossless_coder.h"
#include "render/image_samples.h"
#include "render/memory_store.h"
#include "win/memory.h"

namespace { namespace MIREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

// Each row fills one request and checks both answers of cmp_ChooseCompression: the id it writes
// and its return value.
TEST(CompressionChoice, FollowsThePreferenceAndTheImageForm)
{
  struct Case {
    const char* name;
    BYTE preferred, kind, bits;
    DWORD bytes;
    DWORD hasSource;
    // Both raster op fields matter to the JPEG rows: with kind 2 and code 0xCC grey stays JPEG
    // (4), while code 0x88 or kind 1 turns the choice to lossless (8).
    BYTE ropKind;
    DWORD ropCode;
    BYTE expected;
  };
  // The preference is a wish, not an order. A one-bit palette turns 8 or 4 into 7, an 8-bit RGB
  // palette turns 4 into 8, and a 4-bit palette, a missing source or fewer than 1024 data bytes
  // end in 1, no compression.
  const Case cases[] = {
      {"lossless: RGB", 8, kColourRgb, 24, 5000, 1, 2, 0xCC, 8},
      {"lossless: grey", 8, kColourGrey, 8, 5000, 1, 2, 0xCC, 8},
      {"lossless: RGB palette 8", 8, kColourRgbPalette, 8, 5000, 1, 2, 0xCC, 8},
      {"lossless: grey palette 8", 8, kColourGreyPalette, 8, 5000, 1, 2, 0xCC, 8},
      {"lossless: one-bit palette goes outside", 8, kColourRgbPalette, 1, 5000, 1, 2, 0xCC, 7},
      {"lossless: 4-bit palette", 8, kColourRgbPalette, 4, 5000, 1, 2, 0xCC, 1},
      {"JPEG: RGB copied", 4, kColourRgb, 24, 5000, 1, 2, 0xCC, 4},
      {"JPEG: grey copied", 4, kColourGrey, 8, 5000, 1, 2, 0xCC, 4},
      {"JPEG: grey palette copied", 4, kColourGreyPalette, 8, 5000, 1, 2, 0xCC, 4},
      {"JPEG: grey with another raster op", 4, kColourGrey, 8, 5000, 1, 2, 0x88, 8},
      {"JPEG: raster op of another kind", 4, kColourRgb, 24, 5000, 1, 1, 0xCC, 8},
      {"JPEG: RGB palette 8", 4, kColourRgbPalette, 8, 5000, 1, 2, 0xCC, 8},
      {"JPEG: one-bit palette goes outside", 4, kColourGreyPalette, 1, 5000, 1, 2, 0xCC, 7},
      {"outside mode 1", 7, kColourRgbPalette, 1, 5000, 1, 2, 0xCC, 7},
      {"outside mode 2", 6, kColourGreyPalette, 1, 5000, 1, 2, 0xCC, 6},
      {"outside mode 2 for RGB", 6, kColourRgb, 24, 5000, 1, 2, 0xCC, 1},
      {"outside mode 1 for grey", 7, kColourGrey, 8, 5000, 1, 2, 0xCC, 1},
      {"none preferred", 1, kColourRgb, 24, 5000, 1, 2, 0xCC, 1},
      {"unknown preference", 5, kColourRgb, 24, 5000, 1, 2, 0xCC, 1},
      {"1023 data bytes", 8, kColourRgb, 24, 1023, 1, 2, 0xCC, 1},
      {"1024 data bytes", 8, kColourRgb, 24, 1024, 1, 2, 0xCC, 8},
      {"no source", 8, kColourRgb, 24, 5000, 0, 2, 0xCC, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE kind = c.kind, compression = kCompressionNone;
    DWORD bytes = c.bytes;
    CompressionRequest r{};
    r.hasSource = c.hasSource;
    r.bitsPerPixel = c.bits;
    // The size is the same for every row, so the 1023 and 1024 byte rows differ in dataBytes
    // alone.
    r.width = 10;
    r.height = 10;
    r.compression = &compression;
    r.preferred = c.preferred;
    r.colourKind = &kind;
    r.dataBytes = &bytes;
    r.rasterOpKind = c.ropKind;
    r.rasterOpCode = c.ropCode;
    // No row expects 0xEE, so a call that leaves the id unwritten fails the check below.
    BYTE id = 0xEE;
    // The return value repeats the id in short: 1 when the id is 1, and 0 for every other choice.
    EXPECT_EQ(cmp_ChooseCompression(&r, nullptr, &id), c.expected == 1 ? 1 : 0);
    EXPECT_EQ(id, c.expected);
  }
}

// Runs the coder directly on the pixels, which gives the reference stream that the compression
// through cmp_CompressLossless must match byte for byte.
Bytes Coded(const Bytes& pixels, int w, int h, int bpp)
{
  // Room for a stream larger than its input: 90 x 40 RGB is 10800 bytes, so the buffer takes
  // 21664.
  Bytes out(pixels.size() * 2 + 64);
  ImageMemorySink memory{out.data(), static_cast<DWORD>(out.size()), 0};
  DWORD n = 0;
  // Rows are packed without padding: 90 pixels of 24 bits give a stride of 270 bytes. The check is
  // an EXPECT because an ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(cmp_LosslessEncodeImage(pixels.data(), w, h, w * bpp / 8, bpp, img_MemorySink(&memory), &n), 0);
  out.resize(n);
  return out;
}

// Allocations the lossless run makes before its output buffer: the coder and its rows.
constexpr DWORD kCoderAllocations = 2;

TEST(LosslessCompression, ReplacesTheDataInMemoryOrThroughTheStore)
{
  const int w = 90, h = 40;
  const Bytes photo = image_samples::Make(image_samples::Kind::Photo, w, h, 3);
  const Bytes expected = Coded(photo, w, h, 24);
  // A photo that did not shrink would be answered with kCmpNotSmaller, and neither path below
  // would be tested.
  ASSERT_LT(expected.size(), photo.size());
  for (bool throughStore : {false, true}) {
    SCOPED_TRACE(throughStore ? "through the store" : "in memory");
    MemoryStore memory;
    const ImageTempStore store = memory.Store();
    Bytes data = photo;
    BYTE compression = kCompressionNone;
    DWORD length = static_cast<DWORD>(data.size());
    if (throughStore) {
      // The coder and its rows are allocated as usual and the third allocation, the output buffer,
      // is refused, which sends the run through the store.
      plat_FailAllocationsAfter(kCoderAllocations, 1);
    }
    EXPECT_EQ(cmp_CompressLossless(&store, kColourRgb, w, h, &compression, &length, data.data()), kCmpCompressed);
    // Lifts the refusal before the checks and the next pass allocate anything.
    plat_FailAllocationsAfter(0, 0);
    EXPECT_EQ(compression, kCompressionLossless);
    ASSERT_EQ(length, expected.size());
    // The stream replaces the front of the caller's buffer; the vector keeps its full size, so
    // only the first length bytes count.
    EXPECT_EQ(Bytes(data.begin(), data.begin() + length), expected);
    // Shows which path ran: the store holds bytes only when the output buffer was refused.
    EXPECT_EQ(memory.bytes.empty(), !throughStore);
  }
}

TEST(LosslessCompression, ReportsWhyItDidNotCompress)
{
  const int w = 64, h = 32;
  const Bytes flat = image_samples::Make(image_samples::Kind::Gradient, w, h, 1);
  const Bytes noise = image_samples::Make(image_samples::Kind::Noise, w, h, 1);
  struct Case {
    const char* name;
    const Bytes* image;
    bool throughStore;
    DWORD extraFailures;  // allocations failing after the output buffer
    bool failPrepare, failWrite, failRead;
    int expected;
  };
  const Case cases[] = {
      {"noise in memory", &noise, false, 0, false, false, false, kCmpNotSmaller},
      {"noise through the store", &noise, true, 0, false, false, false, kCmpNotSmaller},
      {"no scratch either", &flat, true, 1, false, false, false, kCmpNoScratch},
      {"store cannot be made", &flat, true, 0, true, false, false, kCmpStreamFailed},
      {"store write fails", &flat, true, 0, false, true, false, kCmpStreamFailed},
      {"read-back fails", &flat, true, 0, false, false, true, kCmpReadBackFailed},
  };
  // Taken before the first case and compared after the last, so a block left behind on any of
  // these exits shows up.
  const SIZE_T live = plat_LiveGlobalBlocks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStore memory;
    memory.failPrepare = c.failPrepare;
    // Writes fail from this offset on: 0 refuses the first one, and 0xFFFFFFFF lies beyond
    // anything written here.
    memory.failWritesFrom = c.failWrite ? 0 : 0xFFFFFFFFu;
    memory.failRead = c.failRead;
    const ImageTempStore store = memory.Store();
    Bytes data = *c.image;
    BYTE compression = kCompressionNone;
    DWORD length = static_cast<DWORD>(data.size());
    if (c.throughStore) {
      // With no extra failure only the output buffer is refused; with one, the fourth allocation
      // fails too and the run ends in kCmpNoScratch.
      plat_FailAllocationsAfter(kCoderAllocations, 1 + c.extraFailures);
    }
    EXPECT_EQ(cmp_CompressLossless(&store, kColourGrey, w, h, &compression, &length, data.data()), c.expected);
    plat_FailAllocationsAfter(0, 0);
    EXPECT_EQ(compression, kCompressionNone);
    EXPECT_EQ(length, c.image->size());
    // After a failed read-back the pixels are not compared, so a caller may not count on them;
    // every other failure must leave them as they were.
    if (c.expected != kCmpReadBackFailed) {
      EXPECT_EQ(data, *c.image);
    }
  }
  EXPECT_EQ(plat_LiveGlobalBlocks(), live);
  BYTE compression = kCompressionNone;
  DWORD length = 100;
  Bytes data(100);
  // Grey at 10 x 11 needs 110 bytes and the length says 100.
  EXPECT_EQ(cmp_CompressLossless(nullptr, kColourGrey, 10, 11, &compression, &length, data.data()), kCmpBadArguments)
      << "fewer data bytes than rows";
}

// The inner codes are folded for the caller: a lossless read-back failure, kCmpReadBackFailed
// above, arrives here as kCmpTempStreamFailed.
TEST(ImageCompression, AnswersTheCallerInThreeWays)
{
  const int w = 90, h = 40;
  const Bytes photo = image_samples::Make(image_samples::Kind::Photo, w, h, 3);
  struct Case {
    const char* name;
    BYTE preferred;
    BYTE kind, bits;
    bool failRead;
    // Needed to make a lossless read-back fail, since that run turns to the store only without its
    // output buffer; the JPEG row reaches the store with memory to spare.
    bool noMemory;
    int expected;
    // JPEG also changes the colour kind, to kColourJpeg, while lossless keeps the kind it was
    // given.
    BYTE expectCompression, expectKind;
  };
  const Case cases[] = {
      {"lossless", 8, kColourRgb, 24, false, false, kCmpCompressed, kCompressionLossless, kColourRgb},
      {"JPEG", 4, kColourRgb, 24, false, false, kCmpCompressed, kCompressionJpeg, kColourJpeg},
      {"JPEG read-back fails", 4, kColourRgb, 24, true, false, kCmpTempStreamFailed, kCompressionNone, kColourRgb},
      {"lossless read-back fails", 8, kColourRgb, 24, true, true, kCmpTempStreamFailed, kCompressionNone, kColourRgb},
      {"one-bit coder not bound", 7, kColourRgbPalette, 1, false, false, kCmpNotCompressed, kCompressionNone,
       kColourRgbPalette},
      {"none", 1, kColourRgb, 24, false, false, kCmpNotCompressed, kCompressionNone, kColourRgb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStore memory;
    memory.failRead = c.failRead;
    const ImageTempStore store = memory.Store();
    Bytes data = photo;
    BYTE kind = c.kind, compression = kCompressionNone;
    DWORD bytes = static_cast<DWORD>(data.size());
    CompressionRequest r{};
    r.hasSource = 1;
    r.bitsPerPixel = c.bits;
    r.width = w;
    r.height = h;
    r.compression = &compression;
    r.preferred = c.preferred;
    r.colourKind = &kind;
    r.dataBytes = &bytes;
    r.tempStream = &store;
    // A plain source copy lets the JPEG preference stand; another raster op would give lossless
    // instead.
    r.rasterOpKind = kRasterOpKindRop3;
    r.rasterOpCode = kRop3SourceCopy;
    if (c.noMemory) {
      plat_FailAllocationsAfter(kCoderAllocations, 1);
    }
    EXPECT_EQ(cmp_CompressImage(&r, data.data()), c.expected);
    plat_FailAllocationsAfter(0, 0);
    EXPECT_EQ(compression, c.expectCompression);
    EXPECT_EQ(kind, c.expectKind);
    if (c.expected == kCmpCompressed) {
      EXPECT_LT(bytes, photo.size());
    } else {
      // Unless the image was compressed, the caller's byte count must still describe the original
      // data.
      EXPECT_EQ(bytes, photo.size());
    }
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
