// Compression choice by the preferred compression and the image's form, and the lossless compression run.
#include "render/draw/cmp_compress.h"

#include <cstdint>
#include <cstring>

#include "render/draw/cmp_binding.h"
#include "render/draw/cmp_jpeg.h"
#include "render/draw/img_lossless_coder.h"
#include "win/memory.h"

namespace {

// Picks a coding for an image by its form and the preferred compression, then replaces the pixels
// in place when the coding pays off. cmp_CompressImage chooses an id and passes it to
// cmp_ApplyCompression, which runs the lossless coder here or hands over to the JPEG or
// outside-library code. The lossless run codes into a buffer of the raw size, or row by row
// through the temp store when that buffer cannot be allocated. Whichever helper gets the coder
// must end it, through cmp_LosslessFinish or Abandon. Lossless failures leave the raw image
// usable, except a failed read-back from the store.
bool Is(const CompressionRequest& r, BYTE kind, BYTE bits) { return *r.colourKind == kind && r.bitsPerPixel == bits; }

// RGB 24, grey 8 and the two 8-bit palette forms: what the lossless coder takes.
bool LosslessForm(const CompressionRequest& r)
{
  return Is(r, kColourRgb, 24) || Is(r, kColourGrey, 8) || Is(r, kColourRgbPalette, 8) ||
         Is(r, kColourGreyPalette, 8);
}

bool JpegForm(const CompressionRequest& r)
{
  return Is(r, kColourRgb, 24) || Is(r, kColourGrey, 8) || Is(r, kColourGreyPalette, 8);
}

bool OneBitPalette(const CompressionRequest& r) { return Is(r, kColourRgbPalette, 1) || Is(r, kColourGreyPalette, 1); }

// Ends the coder and answers `result`.
int Abandon(LosslessCoder* coder, int result)
{
  cmp_LosslessFinish(coder, nullptr, 0);
  return result;
}

// The coder takes a signed size, so a room of 0x80000000 or more would turn negative without this
// cap.
LONG Room(DWORD bytes) { return static_cast<LONG>(bytes > 0x7FFFFFFFu ? 0x7FFFFFFFu : bytes); }

// The whole coding in one buffer of the raw size; a coding that does not fit is not smaller.
int CodeInMemory(LosslessCoder* coder, const BYTE* data, DWORD stride, WORD height, BYTE* out, DWORD raw,
                 DWORD* coded)
{
  DWORD used = 0;
  for (DWORD row = 0; row < height; ++row) {
    // Each row is offered only what is left of the buffer: with 3000 raw bytes and 1200 used, the
    // room is 1800.
    const LONG n = cmp_LosslessRow(coder, data + static_cast<std::size_t>(row) * stride, out + used, Room(raw - used));
    if (n < 0) {
      return Abandon(coder, kCmpNotSmaller);
    }
    used += static_cast<DWORD>(n);
  }
  const LONG end = cmp_LosslessFinish(coder, out + used, Room(raw - used));
  // No Abandon here, because cmp_LosslessFinish has already ended the coder.
  if (end < 0) {
    return kCmpNotSmaller;
  }
  *coded = used + static_cast<DWORD>(end);
  return kCmpCompressed;
}

// Without memory for the whole coding: two raw rows of scratch, the rows' output through the temp store.
int CodeThroughStore(LosslessCoder* coder, const ImageTempStore& store, BYTE* data, DWORD stride, WORD height,
                     DWORD raw, DWORD* coded)
{
  // Cannot overflow: the widest RGB row is 65535 x 3 = 196605 bytes, so the scratch is at most
  // 393210.
  const DWORD scratchBytes = 2 * stride;
  auto* scratch = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, scratchBytes));
  if (scratch == nullptr) {
    return Abandon(coder, kCmpNoScratch);
  }
  int result = kCmpCompressed;
  DWORD total = 0;
  if (store.prepare(store.context) != 0) {
    result = Abandon(coder, kCmpStreamFailed);
  }
  // `result` also guards the loop. A failure abandons the coder once, stops the rows and skips the
  // finish below.
  for (DWORD row = 0; row < height && result == kCmpCompressed; ++row) {
    const LONG n = cmp_LosslessRow(coder, data + static_cast<std::size_t>(row) * stride, scratch,
                                   static_cast<LONG>(scratchBytes));
    if (n < 0) {
      result = Abandon(coder, kCmpNotSmaller);
    } else if (n > 0 && store.write(store.context, total, scratch, static_cast<DWORD>(n)) != n) {
      result = Abandon(coder, kCmpStreamFailed);
    } else if ((total += static_cast<DWORD>(n)) >= raw) {
      result = Abandon(coder, kCmpNotSmaller);
    }
  }
  LONG end = 0;
  if (result == kCmpCompressed) {
    // The closing bytes stay in the scratch and never go to the store; they are appended after the
    // rows have been read back.
    end = cmp_LosslessFinish(coder, scratch, static_cast<LONG>(scratchBytes));
    // A coding as long as the raw data is dropped too. Passing this test also means that the
    // read-back and the closing bytes fit in `data`.
    if (end < 0 || static_cast<std::uint64_t>(total) + static_cast<DWORD>(end) >= raw) {
      result = kCmpNotSmaller;
    }
  }
  if (result == kCmpCompressed) {
    // Up to here `data` was only read. The read-back overwrites the pixels, so a failure can leave
    // them damaged and needs a code of its own that fails the image instead of sending it raw.
    if (total > 0 && store.read(store.context, 0, data, total) != static_cast<LONG>(total)) {
      result = kCmpReadBackFailed;
    } else {
      std::memcpy(data + total, scratch, static_cast<DWORD>(end));
      *coded = total + static_cast<DWORD>(end);
    }
  }
  GlobalFree(scratch);
  return result;
}

}  // namespace

int cmp_ChooseCompression(const CompressionRequest* request, const BYTE* data, BYTE* id)
{
  if (id == nullptr) {
    return 1;
  }
  *id = kCompressionNone;
  if (request == nullptr || request->colourKind == nullptr || request->dataBytes == nullptr) {
    return 1;
  }
  const CompressionRequest& r = *request;
  const BYTE p = r.preferred;
  const bool known = p == kCompressionLossless || p == kCompressionJpeg || p == kCompressionOutsideMode1 ||
                     p == kCompressionOutsideMode2;
  // The size limit applies to the data as it stands before any coding.
  if (r.hasSource != 1 || !known || *r.dataBytes < kCompressMinBytes) {
    return 1;
  }
  bool matched = false;
  if (p == kCompressionLossless && LosslessForm(r)) {
    *id = kCompressionLossless;
    matched = true;
  } else if (p == kCompressionJpeg) {
    // JPEG only where the image replaces what lies under it; other raster ops need exact pixels.
    if (JpegForm(r) && r.rasterOpKind == kRasterOpKindRop3 && r.rasterOpCode == kRop3SourceCopy) {
      *id = kCompressionJpeg;
      matched = true;
    } else if (LosslessForm(r)) {
      *id = kCompressionLossless;
      matched = true;
    }
  }
  // One-bit palette images also come here when another preference found no form to use: with
  // lossless preferred, such an image gets the outside mode 1 id.
  if ((p == kCompressionOutsideMode1 || !matched) && OneBitPalette(r)) {
    *id = kCompressionOutsideMode1;
  }
  // Runs after the test above, which has already set mode 1 for this preference, and replaces it
  // with mode 2.
  if (p == kCompressionOutsideMode2 && OneBitPalette(r)) {
    *id = kCompressionOutsideMode2;
  }
  return *id == kCompressionNone ? 1 : 0;
}

int cmp_ApplyCompression(const CompressionRequest* request, BYTE* data, BYTE id)
{
  if (request == nullptr || data == nullptr || request->colourKind == nullptr || request->dataBytes == nullptr ||
      request->compression == nullptr) {
    return kCmpNotCompressed;
  }
  const CompressionRequest& r = *request;
  int result = kCmpNotCompressed;
  switch (id) {
    case kCompressionLossless:
      result = cmp_CompressLossless(r.tempStream, *r.colourKind, r.width, r.height, r.compression, r.dataBytes, data);
      break;
    case kCompressionJpeg:
      return cmp_ApplyJpeg(r.tempStream, r.colourKind, r.bitsPerPixel, r.width, r.height, r.compression,
                           r.dataBytes, data, r.palette, r.paletteCount);
    case kCompressionOutsideMode1:
    case kCompressionOutsideMode2:
      // Each failure of the outside coder becomes "not compressed", since it leaves the data as it
      // was.
      return cmp_CompressBitmapOutside(id, r.binding, *r.colourKind, r.bitsPerPixel, r.width, r.height,
                                       r.compression, r.dataBytes, data) == kCmpCompressed
                 ? kCmpCompressed
                 : kCmpNotCompressed;
    default:
      return kCmpNotCompressed;
  }
  // Only codes with the 0x1000 bit fail the image: kCmpReadBackFailed (0x1005) has it, while
  // kCmpStreamFailed (5) does not and the image goes out raw.
  if ((result & kCmpTempStreamFailed) != 0) {
    return kCmpTempStreamFailed;
  }
  return result == kCmpCompressed ? kCmpCompressed : kCmpNotCompressed;
}

int cmp_CompressImage(const CompressionRequest* request, BYTE* data)
{
  BYTE id = kCompressionNone;
  if (cmp_ChooseCompression(request, data, &id) != 0) {
    return kCmpNotCompressed;
  }
  return cmp_ApplyCompression(request, data, id);
}

int cmp_CompressLossless(const ImageTempStore* store, BYTE colourKind, WORD width, WORD height, BYTE* compression,
                         DWORD* length, BYTE* data)
{
  if (compression == nullptr || length == nullptr || data == nullptr || width == 0 || height == 0) {
    return kCmpBadArguments;
  }
  // Every kind other than RGB is taken as one byte per pixel; cmp_ChooseCompression lets only such
  // forms through to this coder.
  const int bits = colourKind == kColourRgb ? 24 : 8;
  const DWORD stride = static_cast<DWORD>(width) * static_cast<DWORD>(bits / 8);
  // 64 bits are needed because 196605 x 65535 exceeds a DWORD. Once the product is known to be no
  // larger than *length, narrowing it loses nothing. A 100 x 10 RGB image has a stride of 300 and
  // 3000 raw bytes.
  const std::uint64_t raw64 = static_cast<std::uint64_t>(stride) * height;
  if (raw64 > *length) {
    return kCmpBadArguments;
  }
  const DWORD raw = static_cast<DWORD>(raw64);
  LosslessCoder* coder = cmp_LosslessCreate(width, height, bits);
  if (coder == nullptr) {
    return kCmpCoderFailed;
  }
  DWORD coded = 0;
  int result = kCmpCompressed;
  auto* out = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, raw));
  if (out != nullptr) {
    // The coder reads `data` while writing to `out`, so the pixels stay whole until the coding is
    // known to fit.
    result = CodeInMemory(coder, data, stride, height, out, raw, &coded);
    if (result == kCmpCompressed) {
      std::memcpy(data, out, coded);
    }
    GlobalFree(out);
  } else if (store == nullptr || store->prepare == nullptr || store->write == nullptr || store->read == nullptr) {
    // With neither a buffer nor a complete store the coder still has to be ended.
    result = Abandon(coder, kCmpStreamFailed);
  } else {
    result = CodeThroughStore(coder, *store, data, stride, height, raw, &coded);
  }
  if (result == kCmpCompressed) {
    *length = coded;
    *compression = kCompressionLossless;
  }
  return result;
}
