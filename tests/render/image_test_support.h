// A PDEV of the image tests (tagged block, command context over a byte sink, image store, detection state,
// rotation buffer, a job with its logical page open), engine surfaces and translations, and the images of
// the stream read back through the job dump.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/draw/clr_census.h"
#include "render/draw/cmp_codes.h"
#include "render/draw/img_output.h"
#include "render/draw/img_queue.h"
#include "render/draw/img_rotate.h"
#include "render/pipeline/job_state.h"
#include "render/pipeline/render_pdev.h"
#include "tests/render/command_test_support.h"
#include "tools/jobdump/job_reader.h"
#include "win/ddi_services.h"
#include "win/memory.h"

namespace imagetest {

using rendertest::Bytes;

struct PdevHarness {
  std::vector<std::uint64_t> block = std::vector<std::uint64_t>(kPdevBlockSize / 8);
  RenderPdev* pdev = reinterpret_cast<RenderPdev*>(block.data());
  rendertest::CommandFixture cmd{rendertest::kPdl180};

  explicit PdevHarness(LONG compressionSetting = 0) {
    static_assert(kPdevBlockSize % 8 == 0);
    pdev->tag = kPdevTag;
    std::memcpy(reinterpret_cast<BYTE*>(block.data()) + kPdevBlockSize - 4, &kPdevTag, 4);
    pdev->commands = cmd.get();
    (void)clr_CreateDetectState(&pdev->jobBlock.detectState);
    (void)img_CreateImageStore(&pdev->imageTemp, &pdev->imageQueue, compressionSetting, nullptr);
    pdev->rotation = img_CreateRotateBuffer();
    pdev->job.state = JOB_OPEN | JOB_LOGICAL_PAGE_OPEN;
  }
  ~PdevHarness() {
    img_FreeImageBlock(&pdev->imageBlock);
    (void)img_FreeImageStore(&pdev->imageTemp, &pdev->imageQueue);
    img_FreeRotateBuffer(pdev->rotation);
    (void)clr_FreeDetectState(&pdev->jobBlock.detectState);
  }
  PdevHarness(const PdevHarness&) = delete;
  PdevHarness& operator=(const PdevHarness&) = delete;
};

// Live global blocks leaving out the blocks the PDEV keeps for its next image (a queued image may take the
// first; the JPEG coder's band and coefficients stay with the document).
inline SIZE_T LiveBesideKeptBlock(const PdevHarness& h) {
  const ImageTempStream* temp = h.pdev->imageTemp;
  return plat_LiveGlobalBlocks() - (h.pdev->imageBlock != nullptr ? 1 : 0) -
         (temp != nullptr && temp->sourceBand != nullptr ? 1 : 0) -
         (temp != nullptr && temp->jpegMemory.block != nullptr ? 1 : 0);
}

// An engine bitmap (top-down unless asked otherwise), locked while the object lives; rows are written through
// Row().
struct Surface {
  HSURF handle = nullptr;
  SURFOBJ* so = nullptr;
  Surface(ULONG format, LONG width, LONG height, bool topDown = true) {
    handle = reinterpret_cast<HSURF>(
        EngCreateBitmap(SIZEL{width, height}, 0, format, topDown ? BMF_TOPDOWN : 0, nullptr));
    so = EngLockSurface(handle);
  }
  ~Surface() {
    EngUnlockSurface(so);
    EngDeleteSurface(handle);
  }
  BYTE* Row(LONG y) { return static_cast<BYTE*>(so->pvScan0) + static_cast<std::ptrdiff_t>(y) * so->lDelta; }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
};

struct XlateDeleter {
  void operator()(XLATEOBJ* x) const { plat_DeleteXlate(x); }
};
using Xlate = std::unique_ptr<XLATEOBJ, XlateDeleter>;

inline Xlate MakeXlate(ULONG format, const std::vector<RGBQUAD>& colours = {}, const DWORD* masks = nullptr) {
  return Xlate(plat_CreateXlate(format, colours.empty() ? nullptr : colours.data(),
                                static_cast<ULONG>(colours.size()), masks));
}

// The header of an uncompressed RGB image as the image writer fills it, placed at (1, 2).
inline ImageHeader RgbHeader(WORD width, WORD height)
{
  ImageHeader header{};
  header.x = 1;
  header.y = 2;
  const FLOAT m[6] = {1, 0, 0, 1, 0, 0};
  std::memcpy(header.transform, m, sizeof m);
  header.width = width;
  header.height = height;
  header.maskFlag = 1;
  header.sourceFlag = 2;
  header.colourKind = kColourRgb;
  header.format = 1;
  header.bitsPerComponent = 8;
  header.compression = kCompressionNone;
  header.dataBytes = 3u * width * height;
  return header;
}

// A movable block of `bytes` bytes of `value`, locked (as the image writer hands pixels to the queue).
inline HGLOBAL LockedPixels(DWORD bytes, BYTE value, BYTE** pixels)
{
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, bytes);
  *pixels = static_cast<BYTE*>(GlobalLock(handle));
  std::memset(*pixels, value, bytes);
  return handle;
}

// One image or mask operator of the stream with its operands and the bytes that follow it.
struct StreamImage {
  std::string code;
  std::map<std::string, std::vector<double>> ops;
  Bytes palette;
  Bytes mask;
  Bytes data;
  double Op(const std::string& name) const {
    auto it = ops.find(name);
    return it == ops.end() || it->second.empty() ? -1 : it->second[0];
  }
};

inline Bytes Slice(const Bytes& stream, const JobOperand& at) {
  return Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at.offset),
               stream.begin() + static_cast<std::ptrdiff_t>(at.offset + at.size));
}

// The operator codes of the stream in order, and its image operators.
inline std::vector<StreamImage> ReadImages(const Bytes& stream, std::vector<std::string>* codes = nullptr) {
  std::vector<StreamImage> images;
  std::string error;
  const std::vector<unsigned char> bytes(stream.begin(), stream.end());
  jobdump_ReadStream(
      bytes,
      [&](const JobItem& item) {
        if (codes != nullptr) codes->push_back(item.code);
        if (item.code != "Cq" && item.code != "Cp") return;
        StreamImage image;
        image.code = item.code;
        for (const auto& [name, operand] : item.operands) image.ops[name] = operand.values;
        if (auto it = item.operands.find("palette"); it != item.operands.end()) image.palette = Slice(stream, it->second);
        if (auto it = item.data.find("image mask"); it != item.data.end()) image.mask = Slice(stream, it->second);
        if (auto it = item.data.find("image"); it != item.data.end()) image.data = Slice(stream, it->second);
        if (auto it = item.data.find("mask image"); it != item.data.end()) image.data = Slice(stream, it->second);
        images.push_back(std::move(image));
      },
      &error);
  return images;
}

}  // namespace imagetest
