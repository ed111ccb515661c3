// Tests of the image compressors writing into a real work file: streams read back and decoded, the file
// reused from image to image, and a work file that fails in the middle of an image.
#include "render/draw/img_workfile_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render/compression_request.h"
#include "render/draw/cmp_compress.h"
#include "render/image_samples.h"
#include "render/jpeg_decoder.h"
#include "render/lossless_decoder.h"
#include "win/layer.h"
#include "win/memory.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using image_samples::Kind;

// Allocations the lossless run makes before its output buffer: the coder and its rows.
constexpr DWORD kCoderAllocations = 2;

Bytes Complemented(Bytes b)
{
  for (auto& v : b) v = static_cast<std::uint8_t>(~v);
  return b;
}

// One image to compress: its form, its pixels and the header fields the request points at.
struct Image {
  BYTE preferred, kind, bits;
  WORD width, height;
  Bytes pixels;
  Bytes data;
  BYTE colourKind = 0, compression = kCompressionNone;
  DWORD bytes = 0;

  Image(BYTE p, BYTE k, Kind sample, WORD w, WORD h)
      : preferred(p), kind(k), bits(k == kColourRgb ? 24 : 8), width(w), height(h),
        pixels(image_samples::Make(sample, w, h, k == kColourRgb ? 3 : 1))
  {
  }
  int Compress(const ImageTempStore* store, bool withoutMemory)
  {
    data = pixels;
    colourKind = kind;
    compression = kCompressionNone;
    bytes = static_cast<DWORD>(data.size());
    CompressionRequest r = SourceCopyRequest(preferred, bits, width, height, &colourKind, &compression, &bytes);
    r.tempStream = store;
    // Without memory for a whole coding the lossless coder goes through the store.
    if (withoutMemory) plat_FailAllocationsAfter(kCoderAllocations, 1);
    const int answer = cmp_CompressImage(&r, data.data());
    plat_FailAllocationsAfter(0, 0);
    return answer;
  }
  // The pixels the coded data decodes to, in the form they were given.
  Bytes Decoded() const
  {
    const Bytes coded(data.begin(), data.begin() + bytes);
    const int components = kind == kColourRgb ? 3 : 1;
    if (compression == kCompressionLossless) {
      return lossless_reference::Decode(coded, width, height, components).pixels;
    }
    const jpeg_reference::Image out = jpeg_reference::DecodeJpeg(coded.data(), bytes);
    if (out.width != width || out.height != height || out.components != components) return {};
    // Grey goes out as density.
    return kind == kColourGrey ? Complemented(out.pixels) : out.pixels;
  }
};

class WorkFileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/mirel-imgstore-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    plat_ResetMessageBoxes();
    ASSERT_EQ(out_InitWorkFile(&file_, 0, nullptr), 0);
  }
  void TearDown() override
  {
    (void)out_DeleteWorkFile(&file_);
    plat_ResetMessageBoxes();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
public:
  // The work file's handle swapped for one that can only read / only write the same file.
  void Reopen(DWORD access)
  {
    ASSERT_TRUE(CloseHandle(file_.handle));
    file_.handle = CreateFileW(file_.name, access, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file_.handle, INVALID_HANDLE_VALUE);
  }

  std::string root_;
  WorkFile file_{};
};

TEST_F(WorkFileStoreTest, CodedImagesRoundTripThroughOneReusedFile)
{
  struct Case {
    const char* name;
    BYTE preferred, kind;
    Kind sample;
    WORD width, height;
    bool withoutMemory;
    BYTE compression;
    double meanError;  // 0: exact
  };
  // Largest first, so that later images read back only their own stream from a longer file.
  const Case cases[] = {
      {"JPEG of RGB", kCompressionJpeg, kColourRgb, Kind::Photo, 300, 200, false, kCompressionJpeg, 6.0},
      {"JPEG of grey", kCompressionJpeg, kColourGrey, Kind::Photo, 200, 120, false, kCompressionJpeg, 6.0},
      {"lossless RGB row by row", kCompressionLossless, kColourRgb, Kind::Photo, 90, 40, true, kCompressionLossless, 0},
      {"lossless grey row by row", kCompressionLossless, kColourGrey, Kind::Gradient, 64, 32, true,
       kCompressionLossless, 0},
      {"lossless in memory", kCompressionLossless, kColourRgb, Kind::Flat, 50, 50, false, kCompressionLossless, 0},
  };
  const ImageTempStore store = img_WorkFileStore(&file_);
  std::u16string name;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image image(c.preferred, c.kind, c.sample, c.width, c.height);
    ASSERT_EQ(image.Compress(&store, c.withoutMemory), kCmpCompressed);
    EXPECT_EQ(image.compression, c.compression);
    EXPECT_EQ(image.colourKind, c.compression == kCompressionJpeg ? kColourJpeg : c.kind);
    ASSERT_LT(image.bytes, image.pixels.size());
    const Bytes decoded = image.Decoded();
    ASSERT_EQ(decoded.size(), image.pixels.size());
    if (c.meanError == 0) {
      EXPECT_EQ(decoded, image.pixels);
    } else {
      EXPECT_LT(jpeg_reference::MeanError(decoded, image.pixels), c.meanError);
    }
    // The file made for the first image serves every later one.
    ASSERT_EQ(out_CheckWorkFile(&file_), 1);
    if (name.empty()) name = file_.name;
    EXPECT_EQ(std::u16string(file_.name), name);
  }
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
}

// The store of a work file that breaks itself: at the nth write (the retry box then cancels the file), or
// before its first read.
struct BreakingStore {
  WorkFileStoreTest* test;
  WorkFile* file;
  int breakAtWrite;  // 0: never
  bool breakReads;
  int writes = 0;
  void (*reopen)(BreakingStore*, DWORD access);

  static LONG Write(void* c, DWORD offset, const BYTE* b, DWORD n)
  {
    auto* s = static_cast<BreakingStore*>(c);
    if (++s->writes == s->breakAtWrite) s->reopen(s, GENERIC_READ);
    return img_WorkFileWrite(s->file, offset, b, n);
  }
  static LONG Read(void* c, DWORD offset, BYTE* b, DWORD n)
  {
    auto* s = static_cast<BreakingStore*>(c);
    if (s->breakReads) {
      s->breakReads = false;
      s->reopen(s, GENERIC_WRITE);
    }
    return img_WorkFileRead(s->file, offset, b, n);
  }
  static LONG Prepare(void* c) { return img_WorkFilePrepare(static_cast<BreakingStore*>(c)->file); }
  ImageTempStore Store() { return ImageTempStore{this, Prepare, Write, Read, nullptr}; }
};

TEST_F(WorkFileStoreTest, AFileFailingMidImageEndsInACodeAndTheNextImageGetsANewFile)
{
  struct Case {
    const char* name;
    BYTE preferred, kind;
    Kind sample;
    int breakAtWrite;
    bool breakReads;
    int answer;
    bool keepsData;
  };
  const Case cases[] = {
      // A write that fails is sent raw; grey data is given back exactly as it was (not as density).
      {"JPEG of grey, second piece", kCompressionJpeg, kColourGrey, Kind::Noise, 2, false, kCmpNotCompressed, true},
      {"JPEG of RGB, first piece", kCompressionJpeg, kColourRgb, Kind::Noise, 1, false, kCmpNotCompressed, true},
      {"lossless, third row", kCompressionLossless, kColourRgb, Kind::Photo, 3, false, kCmpNotCompressed, true},
      // A stream that cannot be read back fails the image.
      {"JPEG read-back", kCompressionJpeg, kColourRgb, Kind::Photo, 0, true, kCmpTempStreamFailed, false},
      {"lossless read-back", kCompressionLossless, kColourGrey, Kind::Photo, 0, true, kCmpTempStreamFailed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat_ResetMessageBoxes();
    BreakingStore breaking{this, &file_, c.breakAtWrite, c.breakReads, 0,
                           [](BreakingStore* s, DWORD access) { s->test->Reopen(access); }};
    const ImageTempStore store = breaking.Store();
    Image image(c.preferred, c.kind, c.sample, 300, 100);
    EXPECT_EQ(image.Compress(&store, c.preferred == kCompressionLossless), c.answer);
    EXPECT_EQ(image.compression, kCompressionNone);
    EXPECT_EQ(image.bytes, image.pixels.size());
    if (c.keepsData) {
      EXPECT_EQ(image.data, image.pixels);
      EXPECT_EQ(image.colourKind, c.kind);
      // The retry box was shown and cancelled: the file is given up.
      EXPECT_EQ(plat_GetMessageBoxCount(), 1u);
      EXPECT_EQ(out_CheckWorkFile(&file_), -1);
    } else {
      Reopen(GENERIC_READ | GENERIC_WRITE);
    }
    // The next image starts over (in a new file after a cancelled write).
    breaking.breakAtWrite = 0;
    Image next(kCompressionLossless, kColourRgb, Kind::Photo, 90, 40);
    ASSERT_EQ(next.Compress(&store, true), kCmpCompressed);
    EXPECT_EQ(next.Decoded(), next.pixels);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
