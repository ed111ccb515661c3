// Tests of the JPEG compressor: streams decoded back with the library, grey inversion, failing writers.
#include "render/draw/cmp_jpeg.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/draw/cmp_jpeg_blocks.h"
#include "render/image_samples.h"
#include "render/jpeg_decoder.h"
#include "render/memory_store.h"
#include "render/plain_jpeg.h"
#include "win/memory.h"

namespace { namespace MIREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;
using jpeg_reference::DecodeJpeg;
using jpeg_reference::DecodeStrictly;
using jpeg_reference::Image;
using jpeg_reference::MeanError;
using jpeg_reference::Psnr;

Bytes Complemented(Bytes b)
{
  for (auto& v : b) v = static_cast<std::uint8_t>(~v);
  return b;
}

// The block steps' paths this machine runs: the tests of the steps run on each, so that the AVX2 forms and the
// baseline ones are held to the same results where the processor has both.
struct BlockPath {
  JpegBlockPath path;
  const char* name;
};
std::vector<BlockPath> PathsHere()
{
  std::vector<BlockPath> paths;
  const BlockPath all[] = {{JpegBlockPath::kBaseline, "baseline steps"}, {JpegBlockPath::kAvx2, "AVX2 steps"}};
  for (const BlockPath& p : all) {
    if (cmp_JpegRunsBlockPath(p.path)) paths.push_back(p);
  }
  return paths;
}

// Holds the steps to one path for a scope, then gives them back the one they had.
class OnBlockPath {
 public:
  explicit OnBlockPath(JpegBlockPath path) : before_(cmp_JpegBlockPath()) { EXPECT_TRUE(cmp_JpegUseBlockPath(path)); }
  ~OnBlockPath() { cmp_JpegUseBlockPath(before_); }
  OnBlockPath(const OnBlockPath&) = delete;
  OnBlockPath& operator=(const OnBlockPath&) = delete;

 private:
  JpegBlockPath before_;
};

// Every stream must be one the library loaded at run time reads without an error or a warning (a coder that
// misreads the library's layout writes corrupt entropy data, drawn as grey) and that decodes to the picture
// within what quality 83 loses. Both ways in: a picture held whole through the temp store, and rows asked for
// one at a time with the document's kept coefficient block (filled with other bytes before each picture).
TEST(JpegCompressor, StreamsDecodeCleanlyToThePictureWithTheLoadedLibrary)
{
  struct Case {
    const char* name;
    BYTE kind;
    image_samples::Kind image;
    int width, height;
    double minPsnr;  // decibels: what quality 83 keeps of the picture, with a margin
  };
  const Case cases[] = {
      {"RGB photo", kColourRgb, image_samples::Kind::Photo, 160, 90, 30},
      {"RGB gradient wrapping round, odd sizes", kColourRgb, image_samples::Kind::Gradient, 33, 71, 24},
      {"RGB photo, edges off the block grid both ways", kColourRgb, image_samples::Kind::Photo, 301, 203, 31},
      {"RGB photo, one column", kColourRgb, image_samples::Kind::Photo, 1, 515, 34},
      {"grey photo", kColourGrey, image_samples::Kind::Photo, 200, 120, 39},
      {"grey gradient, odd sizes", kColourGrey, image_samples::Kind::Gradient, 1027, 3, 39},
      {"grey photo, one row", kColourGrey, image_samples::Kind::Photo, 1531, 1, 44},
      {"grey flat", kColourGrey, image_samples::Kind::Flat, 64, 64, 40},
      {"grey noise, odd sizes", kColourGrey, image_samples::Kind::Noise, 45, 45, 28},
  };
  JpegMemory kept{};
  for (const Case& c : cases) {
    const int components = c.kind == kColourRgb ? 3 : 1;
    const Bytes input = image_samples::Make(c.image, c.width, c.height, components);
    for (bool whole : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (whole ? ", held whole" : ", row by row into a kept block"));
      MemoryStore memory;
      Bytes stream;
      if (whole) {
        Bytes data = input;
        const ImageTempStore store = memory.Store();
        BYTE kind = c.kind, compression = kCompressionNone;
        DWORD length = static_cast<DWORD>(data.size());
        const int rc = cmp_CompressJpeg(&store, &kind, components == 3 ? 24 : 8, static_cast<WORD>(c.width),
                                        static_cast<WORD>(c.height), &compression, &length, data.data());
        if (rc == kCmpNotSmaller) continue;  // tiny noise: the stream with its tables is larger
        ASSERT_EQ(rc, kCmpCompressed);
        EXPECT_EQ(kind, kColourJpeg);
        EXPECT_EQ(compression, kCompressionJpeg);
        ASSERT_LT(length, input.size());
        stream.assign(data.begin(), data.begin() + length);
      } else {
        if (kept.block != nullptr) std::memset(kept.block, 0xA5, kept.bytes);
        struct Rows {
          const Bytes* data;
          std::size_t stride;
        } rows{&input, static_cast<std::size_t>(c.width) * components};
        const JpegRowFn rowAt = [](void* context, DWORD row) -> const BYTE* {
          const auto* r = static_cast<const Rows*>(context);
          return r->data->data() + r->stride * row;
        };
        DWORD length = 0;
        ASSERT_EQ(cmp_JpegEncodeRows(c.kind, static_cast<DWORD>(c.width), static_cast<DWORD>(c.height), rowAt,
                                     &rows, memory.Sink(), &length, &kept),
                  kCmpCompressed);
        ASSERT_EQ(length, memory.bytes.size());
        stream = memory.bytes;
      }
      Image out;
      EXPECT_EQ(DecodeStrictly(stream.data(), static_cast<DWORD>(stream.size()), out), "");
      EXPECT_FALSE(out.progressive);
      ASSERT_EQ(out.width, c.width);
      ASSERT_EQ(out.height, c.height);
      ASSERT_EQ(out.components, components);
      EXPECT_GE(Psnr(out.pixels, input), c.minPsnr);
      // The written pieces are 4096 bytes each, back to back; only the last is shorter.
      ASSERT_FALSE(memory.writes.empty());
      for (size_t i = 0; i < memory.writes.size(); ++i) {
        EXPECT_EQ(memory.writes[i].first, i * kJpegPieceBytes);
        if (i + 1 < memory.writes.size()) {
          EXPECT_EQ(memory.writes[i].second, kJpegPieceBytes);
        }
      }
    }
  }
  cmp_FreeJpegMemory(&kept);

  // The check itself: a stream whose entropy data is damaged is refused, as is one cut short.
  const Bytes photo = image_samples::Make(image_samples::Kind::Photo, 96, 64, 3);
  MemoryStore memory;
  DWORD length = 0;
  ASSERT_EQ(cmp_JpegEncode(kColourRgb, 96, 64, photo.data(), memory.Sink(), &length), kCmpCompressed);
  Image out;
  ASSERT_EQ(DecodeStrictly(memory.bytes.data(), length, out), "");
  Bytes damaged = memory.bytes;
  for (size_t i = damaged.size() / 2; i < damaged.size() - 2; i += 7) damaged[i] = 0xFF;
  EXPECT_NE(DecodeStrictly(damaged.data(), static_cast<DWORD>(damaged.size()), out), "");
  EXPECT_NE(DecodeStrictly(memory.bytes.data(), length / 2, out), "");
}

TEST(JpegCompressor, SendsGreyAsDensity)
{
  const int w = 120, h = 80;
  const Bytes grey = image_samples::Make(image_samples::Kind::Photo, w, h, 1);
  {
    SCOPED_TRACE("grey");
    Bytes data = grey;
    MemoryStore memory;
    const ImageTempStore store = memory.Store();
    BYTE kind = kColourGrey, compression = kCompressionNone;
    DWORD length = static_cast<DWORD>(data.size());
    ASSERT_EQ(cmp_ApplyJpeg(&store, &kind, 8, w, h, &compression, &length, data.data(), nullptr, 0), kCmpCompressed);
    EXPECT_EQ(kind, kColourJpeg);
    const Image out = DecodeJpeg(data.data(), length);
    EXPECT_LT(MeanError(out.pixels, Complemented(grey)), 4.0);
  }
  {
    SCOPED_TRACE("grey palette");
    // A reversed ramp as palette: index i is grey 255 - i.
    Bytes palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = static_cast<std::uint8_t>(255 - i);
    Bytes data = grey;
    MemoryStore memory;
    const ImageTempStore store = memory.Store();
    BYTE kind = kColourGreyPalette, compression = kCompressionNone;
    DWORD length = static_cast<DWORD>(data.size());
    ASSERT_EQ(cmp_ApplyJpeg(&store, &kind, 8, w, h, &compression, &length, data.data(), palette.data(), 256),
              kCmpCompressed);
    const Image out = DecodeJpeg(data.data(), length);
    // Mapped (255 - v), then complemented: the decoded luminance is the index itself.
    EXPECT_LT(MeanError(out.pixels, grey), 4.0);
  }
}

TEST(JpegCompressor, LeavesImagesThatDoNotShrink)
{
  const int w = 32, h = 8;  // 256 bytes of noise: the stream with its tables is larger
  const Bytes noise = image_samples::Make(image_samples::Kind::Noise, w, h, 1);
  struct Case {
    const char* name;
    BYTE kind;
    Bytes palette;
    Bytes expectData;
    BYTE expectKind;
  };
  Bytes identity(256);
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<std::uint8_t>(i);
  const Case cases[] = {
      {"grey comes back exactly", kColourGrey, {}, noise, kColourGrey},
      {"a grey palette image stays mapped", kColourGreyPalette, identity, noise, kColourGrey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = noise;
    MemoryStore memory;
    const ImageTempStore store = memory.Store();
    BYTE kind = c.kind, compression = kCompressionNone;
    DWORD length = static_cast<DWORD>(data.size());
    EXPECT_EQ(cmp_ApplyJpeg(&store, &kind, 8, w, h, &compression, &length, data.data(),
                            c.palette.empty() ? nullptr : c.palette.data(), static_cast<WORD>(c.palette.size())),
              kCmpNotCompressed);
    EXPECT_EQ(data, c.expectData);
    EXPECT_EQ(kind, c.expectKind);
    EXPECT_EQ(length, noise.size());
    EXPECT_EQ(compression, kCompressionNone);
  }
  // The compressor itself says why.
  Bytes data = noise;
  MemoryStore memory;
  const ImageTempStore store = memory.Store();
  BYTE kind = kColourGrey, compression = kCompressionNone;
  DWORD length = static_cast<DWORD>(data.size());
  EXPECT_EQ(cmp_CompressJpeg(&store, &kind, 8, w, h, &compression, &length, data.data()), kCmpNotSmaller);
}

TEST(JpegCompressor, FailuresEndInCodesNotInTheProcess)
{
  const int w = 300, h = 200;
  const Bytes photo = image_samples::Make(image_samples::Kind::Noise, w, h, 3);
  // Where the whole stream ends, to fail the write of its last, short piece.
  DWORD streamLength = 0;
  {
    MemoryStore probe;
    ASSERT_EQ(cmp_JpegEncode(kColourRgb, w, h, photo.data(), probe.Sink(), &streamLength),
              kCmpCompressed);
    ASSERT_GT(streamLength, 3 * kJpegPieceBytes);
  }
  struct Case {
    const char* name;
    DWORD failWritesFrom;
    bool failPrepare, failRead;
    int expectCompress;
    int expectApply;
  };
  const Case cases[] = {
      {"writer fails in mid-image", 2 * kJpegPieceBytes + 10, false, false, kCmpStreamFailed, kCmpNotCompressed},
      {"writer fails on the last piece", streamLength - 1, false, false, kCmpStreamFailed, kCmpNotCompressed},
      {"writer fails at once", 0, false, false, kCmpStreamFailed, kCmpNotCompressed},
      {"store cannot be made", 0xFFFFFFFFu, true, false, kCmpStreamFailed, kCmpNotCompressed},
      {"read-back fails", 0xFFFFFFFFu, false, true, kCmpReadBackFailed, kCmpTempStreamFailed},
  };
  for (const Case& c : cases) {
    for (bool apply : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (apply ? " (apply)" : ""));
      MemoryStore memory;
      memory.failWritesFrom = c.failWritesFrom;
      memory.failPrepare = c.failPrepare;
      memory.failRead = c.failRead;
      const ImageTempStore store = memory.Store();
      Bytes data = photo;
      BYTE kind = kColourRgb, compression = kCompressionNone;
      DWORD length = static_cast<DWORD>(data.size());
      const int rc = apply ? cmp_ApplyJpeg(&store, &kind, 24, w, h, &compression, &length, data.data(), nullptr, 0)
                           : cmp_CompressJpeg(&store, &kind, 24, w, h, &compression, &length, data.data());
      EXPECT_EQ(rc, apply ? c.expectApply : c.expectCompress);
      EXPECT_EQ(kind, kColourRgb);
      EXPECT_EQ(compression, kCompressionNone);
      EXPECT_EQ(length, photo.size());
    }
  }
}

TEST(JpegCompressor, LibraryErrorsComeBackAsCoderFailure)
{
  // Wider than the format allows: the library reports an error through the error exit.
  const DWORD w = 65501;
  const Bytes row(w, 0x80);
  MemoryStore memory;
  DWORD length = 99;
  EXPECT_EQ(cmp_JpegEncode(kColourGrey, w, 1, row.data(), memory.Sink(), &length),
            kCmpCoderFailed);
  EXPECT_EQ(length, 0u);
  // And the next compression works as usual.
  const Bytes small = image_samples::Make(image_samples::Kind::Gradient, 64, 64, 1);
  EXPECT_EQ(cmp_JpegEncode(kColourGrey, 64, 64, small.data(), memory.Sink(), &length),
            kCmpCompressed);
  EXPECT_GT(length, 0u);
}

// The compressor's settings and its own destination and coefficient store change nothing of the coding: its
// streams are the library's own at quality 83, baseline, optimised tables, byte for byte, for pictures whose
// blocks reach every kind of symbol: long zero runs (a run of sixteen), a last coefficient that is not zero (no
// end of block), the largest coefficients and DC steps, edge blocks, grey and colour.
TEST(JpegCompressor, StreamsAreTheLibrarysOwnToTheByte)
{
  // Cosines: each 8 x 8 block one frequency of the transform, block k of a row the k-th in natural order, so
  // that a block's one coefficient follows a run of every length.
  enum class Pattern { Sample, PixelChecks, ColumnStripes, BlockChecks, Cosines };
  struct Case {
    const char* name;
    Pattern pattern;
    image_samples::Kind kind;
    int width, height, components;
  };
  const Case cases[] = {
      {"RGB photo", Pattern::Sample, image_samples::Kind::Photo, 160, 90, 3},
      {"RGB noise, edges off the block grid", Pattern::Sample, image_samples::Kind::Noise, 33, 17, 3},
      {"grey noise", Pattern::Sample, image_samples::Kind::Noise, 40, 24, 1},
      {"grey gradient", Pattern::Sample, image_samples::Kind::Gradient, 301, 203, 1},
      {"flat RGB pixel", Pattern::Sample, image_samples::Kind::Flat, 1, 1, 3},
      {"pixel checks: the last coefficient and the largest", Pattern::PixelChecks, {}, 64, 40, 1},
      {"RGB pixel checks", Pattern::PixelChecks, {}, 50, 34, 3},
      {"column stripes: runs of more than fifteen zeros", Pattern::ColumnStripes, {}, 48, 40, 3},
      {"black and white blocks: the largest DC steps", Pattern::BlockChecks, {}, 136, 24, 1},
      {"RGB black and white blocks", Pattern::BlockChecks, {}, 72, 40, 3},
      {"one frequency a block: runs of every length", Pattern::Cosines, {}, 512, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes input = c.pattern == Pattern::Sample ? image_samples::Make(c.kind, c.width, c.height, c.components)
                                               : Bytes(static_cast<size_t>(c.width) * c.height * c.components);
    for (int y = 0; c.pattern != Pattern::Sample && y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        bool white = false;
        if (c.pattern == Pattern::PixelChecks) white = ((x + y) & 1) != 0;
        if (c.pattern == Pattern::ColumnStripes) white = (x & 1) != 0;
        if (c.pattern == Pattern::BlockChecks) white = (((x / 8) + (y / 8)) & 1) != 0;
        int value = white ? 255 : 0;
        if (c.pattern == Pattern::Cosines) {
          const int k = (x / 8) % 64;
          const double pi = 3.14159265358979323846;
          value = static_cast<int>(128 + 100 * std::cos((2 * (x % 8) + 1) * (k % 8) * pi / 16) *
                                             std::cos((2 * (y % 8) + 1) * (k / 8) * pi / 16));
        }
        for (int k = 0; k < c.components; ++k) {
          input[(static_cast<size_t>(y) * c.width + x) * c.components + k] = static_cast<std::uint8_t>(value);
        }
      }
    }
    const BYTE kind = c.components == 3 ? kColourRgb : kColourGrey;
    const std::size_t stride = static_cast<std::size_t>(c.width) * c.components;
    const Bytes library = plain_jpeg::Compress(
        c.width, c.height, kJpegQuality, true, [&](int y) { return input.data() + stride * y; }, c.components);
    for (const BlockPath& p : PathsHere()) {
      SCOPED_TRACE(p.name);
      const OnBlockPath on(p.path);
      MemoryStore ours;
      DWORD length = 0;
      ASSERT_EQ(cmp_JpegEncode(kind, static_cast<DWORD>(c.width), static_cast<DWORD>(c.height), input.data(),
                               ours.Sink(), &length),
                kCmpCompressed);
      EXPECT_EQ(length, library.size());
      EXPECT_TRUE(ours.bytes == library) << "the stream differs from the library's own";
    }
  }
}

// Pictures coded one after the other with one kept coefficient block give the streams each gives with blocks of
// its own, whatever the block held before (it is filled with other bytes before each picture); a picture that
// fits takes no new block, and a failed allocation or a library error leaves the block usable.
TEST(JpegCompressor, AKeptCoefficientBlockCodesEveryPictureAsItsOwnBlocksWould)
{
  struct Case {
    const char* name;
    BYTE kind;
    image_samples::Kind image;
    DWORD width, height;
    bool sameBlock;  // the picture fits in the block the one before left
  };
  const Case cases[] = {
      {"first RGB photo", kColourRgb, image_samples::Kind::Photo, 160, 90, false},
      {"smaller grey, edges off the block grid", kColourGrey, image_samples::Kind::Noise, 33, 17, true},
      {"larger RGB noise: the block grows", kColourRgb, image_samples::Kind::Noise, 301, 203, false},
      {"one pixel", kColourRgb, image_samples::Kind::Flat, 1, 1, true},
      {"RGB gradient of the same size as before the pixel", kColourRgb, image_samples::Kind::Gradient, 301, 203,
       true},
  };
  JpegMemory memory{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int components = c.kind == kColourRgb ? 3 : 1;
    const Bytes input = image_samples::Make(c.image, static_cast<int>(c.width), static_cast<int>(c.height), components);
    MemoryStore own;
    DWORD ownLength = 0;
    ASSERT_EQ(cmp_JpegEncode(c.kind, c.width, c.height, input.data(), own.Sink(), &ownLength), kCmpCompressed);
    const BYTE* before = memory.block;
    if (memory.block != nullptr) std::memset(memory.block, 0xA5, memory.bytes);
    MemoryStore kept;
    DWORD keptLength = 0;
    const std::size_t stride = static_cast<std::size_t>(c.width) * components;
    struct Rows {
      const Bytes* data;
      std::size_t stride;
    } rows{&input, stride};
    const JpegRowFn rowAt = [](void* context, DWORD row) -> const BYTE* {
      const auto* r = static_cast<const Rows*>(context);
      return r->data->data() + r->stride * row;
    };
    ASSERT_EQ(cmp_JpegEncodeRows(c.kind, c.width, c.height, rowAt, &rows, kept.Sink(), &keptLength, &memory),
              kCmpCompressed);
    EXPECT_EQ(keptLength, ownLength);
    EXPECT_EQ(kept.bytes, own.bytes);
    ASSERT_NE(memory.block, nullptr);
    EXPECT_EQ(memory.block == before, c.sameBlock);
  }

  // Compressing a picture held whole through a store that keeps a block uses that block.
  {
    const Bytes input = image_samples::Make(image_samples::Kind::Photo, 120, 80, 3);
    MemoryStore own;
    DWORD ownLength = 0;
    ASSERT_EQ(cmp_JpegEncode(kColourRgb, 120, 80, input.data(), own.Sink(), &ownLength), kCmpCompressed);
    Bytes data = input;
    MemoryStore temp;
    ImageTempStore store = temp.Store();
    store.jpegMemory = &memory;
    const BYTE* before = memory.block;
    std::memset(memory.block, 0xA5, memory.bytes);
    BYTE kind = kColourRgb, compression = kCompressionNone;
    DWORD length = static_cast<DWORD>(data.size());
    ASSERT_EQ(cmp_CompressJpeg(&store, &kind, 24, 120, 80, &compression, &length, data.data()), kCmpCompressed);
    EXPECT_EQ(memory.block, before);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + length), own.bytes);
  }

  // A library error (wider than the format allows) and a refused block end in a coder failure; the block that
  // was there stays, and the next picture is coded as usual.
  const BYTE* block = memory.block;
  const Bytes wide(65501, 0x80);
  const JpegRowFn sameRow = [](void* context, DWORD) -> const BYTE* { return static_cast<const BYTE*>(context); };
  MemoryStore failed;
  DWORD length = 99;
  EXPECT_EQ(cmp_JpegEncodeRows(kColourGrey, 65501, 1, sameRow, const_cast<BYTE*>(wide.data()), failed.Sink(),
                               &length, &memory),
            kCmpCoderFailed);
  EXPECT_EQ(memory.block, block);
  cmp_FreeJpegMemory(&memory);
  EXPECT_EQ(memory.block, nullptr);
  EXPECT_EQ(memory.bytes, 0u);
  const SIZE_T live = plat_LiveGlobalBlocks();
  const Bytes small = image_samples::Make(image_samples::Kind::Gradient, 64, 64, 1);
  plat_FailAllocationsAfter(0, 1);
  EXPECT_EQ(cmp_JpegEncodeRows(kColourGrey, 64, 64, sameRow, const_cast<BYTE*>(small.data()), failed.Sink(), &length,
                               &memory),
            kCmpCoderFailed);
  plat_FailAllocations(0);
  EXPECT_EQ(memory.block, nullptr);
  EXPECT_EQ(plat_LiveGlobalBlocks(), live);
  EXPECT_EQ(cmp_JpegEncodeRows(kColourGrey, 64, 64, sameRow, const_cast<BYTE*>(small.data()), failed.Sink(), &length,
                               &memory),
            kCmpCompressed);
  cmp_FreeJpegMemory(&memory);
}

// The coder's block steps against the library's own coding of a grey picture whose blocks are each one kind of
// content: the quantised coefficients read back from the library's stream and the Huffman tables it wrote,
// built here from the counts of the coder's own blocks.
TEST(JpegCompressor, BlockStepsGiveTheLibrarysCoefficientsAndTables)
{
  enum Kind { Black, White, MidGrey, VerticalEdge, HorizontalEdge, PixelChecks, Noise, Ramp, kKinds };
  constexpr int kSide = 64;
  Bytes picture(kSide * kSide);
  std::uint32_t seed = 12345;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int kind = (x / 8 + y / 8 * 3) % kKinds, u = x % 8, v = y % 8;
      int value = 0;
      switch (kind) {
        case Black: value = 0; break;
        case White: value = 255; break;
        case MidGrey: value = 128; break;
        case VerticalEdge: value = u < 3 ? 0 : 255; break;
        case HorizontalEdge: value = v < 5 ? 255 : 0; break;
        case PixelChecks: value = (u + v) % 2 == 0 ? 0 : 255; break;
        case Noise: value = static_cast<int>(seed >> 24); break;
        default: value = 16 * (u + v) + 8; break;
      }
      picture[static_cast<size_t>(y) * kSide + x] = static_cast<std::uint8_t>(value);
    }
  }
  Bytes stream = plain_jpeg::Compress(
      kSide, kSide, kJpegQuality, true, [&](int y) { return picture.data() + kSide * y; }, 1);

  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, stream.data(), static_cast<unsigned long>(stream.size()));
  ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
  ASSERT_NE(arrays, nullptr);
  std::uint16_t quantisers[kJpegBlockSize];
  for (int n = 0; n < kJpegBlockSize; ++n) quantisers[n] = info.quant_tbl_ptrs[0]->quantval[n];
  const JpegDivisors divisors = cmp_JpegDivisors(quantisers);
  for (const BlockPath& p : PathsHere()) {
    SCOPED_TRACE(p.name);
    const OnBlockPath on(p.path);
    std::uint64_t dcCounts[256] = {}, acCounts[256] = {};
    int lastDc = 0;
    for (int by = 0; by < kSide / 8; ++by) {
      const JBLOCKARRAY row = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), arrays[0],
                                                           static_cast<JDIMENSION>(by), 1, FALSE);
      for (int bx = 0; bx < kSide / 8; ++bx) {
        SCOPED_TRACE("block " + std::to_string(bx) + ", " + std::to_string(by));
        std::int16_t coefficients[kJpegBlockSize], quantised[kJpegBlockSize];
        cmp_JpegTransformBlock(picture.data() + static_cast<size_t>(by) * 8 * kSide + bx * 8, kSide, coefficients);
        cmp_JpegQuantiseBlock(coefficients, divisors, quantised);
        EXPECT_TRUE(std::equal(quantised, quantised + kJpegBlockSize, row[0][bx]));
        if (bx % 2 == 0) {  // the block and the next one as a pair
          std::int16_t left[kJpegBlockSize], right[kJpegBlockSize];
          cmp_JpegCodeBlockPair(picture.data() + static_cast<size_t>(by) * 8 * kSide + bx * 8, kSide, divisors, left,
                                right);
          EXPECT_TRUE(std::equal(left, left + kJpegBlockSize, row[0][bx])) << "left of a pair";
          EXPECT_TRUE(std::equal(right, right + kJpegBlockSize, row[0][bx + 1])) << "right of a pair";
        }
        ++dcCounts[cmp_JpegBitsOf(quantised[0] - lastDc)];
        lastDc = quantised[0];
        ASSERT_TRUE(cmp_JpegCountAcSymbols(quantised, acCounts));
      }
    }
    struct Table {
      const char* name;
      const std::uint64_t* counts;
      const JHUFF_TBL* library;
    };
    for (const Table& t :
         {Table{"DC", dcCounts, info.dc_huff_tbl_ptrs[0]}, Table{"AC", acCounts, info.ac_huff_tbl_ptrs[0]}}) {
      SCOPED_TRACE(t.name);
      BYTE lengths[17], symbols[256];
      const int count = cmp_JpegOptimalTable(t.counts, lengths, symbols);
      EXPECT_TRUE(std::equal(lengths + 1, lengths + 17, t.library->bits + 1));
      ASSERT_GT(count, 1);
      EXPECT_TRUE(std::equal(symbols, symbols + count, t.library->huffval));
    }
  }
  jpeg_destroy_decompress(&info);
}

// The AC symbols of single blocks, on every path: the end of the block only when the last coefficient is zero,
// runs of sixteen zeros before a longer one's symbol, sizes up to ten bits, and no answer for an AC coefficient
// of eleven (the DC, counted elsewhere, may have them).
TEST(JpegCompressor, AcSymbolsOfEachKindOfBlock)
{
  struct Coefficient {
    int natural;  // position in natural order
    int value;
  };
  struct Case {
    const char* name;
    std::vector<Coefficient> coefficients;
    bool counted;
    std::vector<int> symbols;  // those counted, in any order
  };
  // Natural positions 1, 8, 16, 26 and 63 are zigzag positions 1, 2, 3, 18 and 63.
  const Case cases[] = {
      {"all zero", {}, true, {0x00}},
      {"DC alone, of eleven bits", {{0, -2047}}, true, {0x00}},
      {"first AC", {{1, 1}}, true, {0x01, 0x00}},
      {"sizes one to ten, negative too", {{1, -3}, {8, 1023}, {16, -512}}, true, {0x02, 0x0A, 0x0A, 0x00}},
      {"last coefficient: three runs of sixteen, then fourteen", {{63, -1}}, true, {0xF0, 0xF0, 0xF0, 0xE1}},
      {"runs before the first and the last", {{16, 5}, {63, 2}}, true, {0x23, 0xF0, 0xF0, 0xF0, 0xB2}},
      {"a run of exactly sixteen", {{1, 1}, {26, 7}}, true, {0x01, 0xF0, 0x03, 0x00}},
      {"an AC coefficient of eleven bits", {{8, 1024}}, false, {}},
      {"a negative one", {{63, -1024}}, false, {}},
  };
  for (const BlockPath& p : PathsHere()) {
    SCOPED_TRACE(p.name);
    const OnBlockPath on(p.path);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::int16_t block[kJpegBlockSize] = {};
      for (const Coefficient& k : c.coefficients) block[k.natural] = static_cast<std::int16_t>(k.value);
      std::uint64_t counts[256] = {};
      ASSERT_EQ(cmp_JpegCountAcSymbols(block, counts), c.counted);
      if (!c.counted) continue;
      std::uint64_t expected[256] = {};
      for (int symbol : c.symbols) ++expected[symbol];
      EXPECT_TRUE(std::equal(counts, counts + 256, expected));
    }
  }
}

// Colour conversion gives every path the same samples at any width, whole rounds of every width or not, and
// writes nothing past the row: the first pixels are the corners of the colour cube (the extremes of each
// output), the rest noise.
TEST(JpegCompressor, ColourConversionIsTheSameOnEveryPathAtEveryWidth)
{
  const BYTE corners[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                          255, 255, 0, 255, 0, 255, 0, 255, 255, 255, 255, 255};
  constexpr BYTE kUntouched = 0xA5;
  for (const DWORD width : {1u, 7u, 8u, 10u, 16u, 17u, 18u, 33u, 34u, 35u, 50u, 61u, 1003u}) {
    SCOPED_TRACE("width " + std::to_string(width));
    Bytes rgb = image_samples::Make(image_samples::Kind::Noise, static_cast<int>(width), 1, 3, width);
    std::copy(corners, corners + std::min<std::size_t>(sizeof corners, rgb.size()), rgb.begin());
    std::vector<Bytes> outputs;
    for (const BlockPath& p : PathsHere()) {
      const OnBlockPath on(p.path);
      Bytes out(3 * (width + 1), kUntouched);  // y, cb, cr, each a sample longer than the row
      cmp_JpegConvertRow(rgb.data(), width, out.data(), out.data() + width + 1, out.data() + 2 * (width + 1));
      for (int k = 1; k <= 3; ++k) EXPECT_EQ(out[k * (width + 1) - 1], kUntouched) << p.name;
      if (!outputs.empty()) {
        EXPECT_TRUE(out == outputs.front()) << p.name << " differs from the baseline";
      }
      outputs.push_back(out);
    }
  }
}

// Quantisation is exact division rounded half away from zero, for every quantiser and every coefficient the
// transform can give (an 8-bit block's coefficient is below 2^14 in size, eight times over).
TEST(JpegCompressor, QuantisationRoundsEveryQuotientExactly)
{
  for (const BlockPath& p : PathsHere()) {
    SCOPED_TRACE(p.name);
    const OnBlockPath on(p.path);
    for (int q = 1; q <= 255; ++q) {
      std::uint16_t quantisers[kJpegBlockSize];
      std::fill(quantisers, quantisers + kJpegBlockSize, static_cast<std::uint16_t>(q));
      const JpegDivisors divisors = cmp_JpegDivisors(quantisers);
      int wrong = 0;
      for (int first = -16384; first <= 16384; first += kJpegBlockSize) {
        std::int16_t in[kJpegBlockSize], out[kJpegBlockSize];
        for (int n = 0; n < kJpegBlockSize; ++n) in[n] = static_cast<std::int16_t>(std::min(first + n, 16384));
        cmp_JpegQuantiseBlock(in, divisors, out);
        for (int n = 0; n < kJpegBlockSize; ++n) {
          const int c = in[n], rounded = ((c < 0 ? -c : c) + 4 * q) / (8 * q);
          wrong += out[n] != (c < 0 ? -rounded : rounded);
        }
      }
      EXPECT_EQ(wrong, 0) << "quantiser " << q;
    }
  }
}

// Counts that would give codes longer than 16 bits are folded to 16; the code stays complete but for the one
// code of all ones, and every counted symbol gets a code.
TEST(JpegCompressor, OptimalTablesKeepCodesWithinSixteenBits)
{
  struct Case {
    const char* name;
    std::vector<std::uint64_t> counts;  // of symbols 0, 1, ...
  };
  std::vector<std::uint64_t> fibonacci{1, 1};
  while (fibonacci.size() < 40) fibonacci.push_back(fibonacci[fibonacci.size() - 1] + fibonacci[fibonacci.size() - 2]);
  const Case cases[] = {
      {"one symbol", {5}},
      {"two symbols", {1, 1000}},
      {"Fibonacci counts: a tree 39 deep before folding", fibonacci},
      {"all 256 symbols once", std::vector<std::uint64_t>(256, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t counts[256] = {};
    std::copy(c.counts.begin(), c.counts.end(), counts);
    BYTE lengths[17], symbols[256];
    const int count = cmp_JpegOptimalTable(counts, lengths, symbols);
    EXPECT_EQ(count, static_cast<int>(c.counts.size()));
    EXPECT_EQ(lengths[0], 0);
    std::uint32_t codeSpace = 0;  // in units of 2^-16
    int listed = 0;
    int lengthOf[256] = {};
    for (int n = 1; n <= 16; ++n) {
      codeSpace += static_cast<std::uint32_t>(lengths[n]) << (16 - n);
      for (int i = 0; i < lengths[n]; ++i) lengthOf[symbols[listed++]] = n;
    }
    EXPECT_EQ(listed, count);
    ASSERT_GT(count, 0);
    // Complete once the all-ones code of the longest length is added back.
    const int longest = lengthOf[symbols[count - 1]];
    EXPECT_EQ(codeSpace + (1u << (16 - longest)), 1u << 16);
    for (size_t symbol = 0; symbol < c.counts.size(); ++symbol) EXPECT_GT(lengthOf[symbol], 0) << symbol;
  }
}

TEST(JpegCompressor, RefusesBadArguments)
{
  Bytes data(100, 1);
  MemoryStore memory;
  const ImageTempStore store = memory.Store();
  BYTE kind = kColourRgb, compression = kCompressionNone;
  DWORD length = 99;  // fewer bytes than 10 x 10 grey... RGB needs 300
  EXPECT_EQ(cmp_CompressJpeg(&store, &kind, 24, 10, 10, &compression, &length, data.data()), kCmpBadArguments);
  length = 100;
  EXPECT_EQ(cmp_CompressJpeg(nullptr, &kind, 24, 10, 10, &compression, &length, data.data()), kCmpBadArguments);
  EXPECT_EQ(cmp_CompressJpeg(&store, &kind, 24, 0, 10, &compression, &length, data.data()), kCmpBadArguments);
  // A grey palette image whose index reaches past the palette is left as it is.
  Bytes palette(4, 0);
  data[50] = 4;
  kind = kColourGreyPalette;
  const Bytes before = data;
  EXPECT_EQ(cmp_ApplyJpeg(&store, &kind, 8, 10, 10, &compression, &length, data.data(), palette.data(), 4),
            kCmpNotCompressed);
  EXPECT_EQ(data, before);
  EXPECT_EQ(kind, kColourGreyPalette);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
