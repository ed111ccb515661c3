// Image output: conversion of engine surfaces into the printer's image forms and the image writers.
#include "render/draw/img_output.h"

#include <algorithm>
#include <cstring>

#include "render/draw/clr_census.h"
#include "render/draw/cmd_context.h"
#include "render/draw/cmp_compress.h"
#include "render/draw/cmp_jpeg.h"
#include "render/draw/clr_page.h"
#include "render/draw/clr_process.h"
#include "render/draw/clr_processor.h"
#include "render/draw/img_reduce.h"
#include "render/draw/img_rotate.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/render_pdev.h"
#include "win/windows.h"

namespace {

constexpr ULONG kWhite = 0xFFFFFF;
constexpr ULONG kNoSolidColour = 0xFFFFFFFF;
constexpr DWORD kMaxPaletteEntries = 256;
// An image whose converted pixels would pass the first size goes out in bands of rows of at most the second,
// each an image of its own placed under the one before: the converted block, the colour step and the coder
// then hold one band, not the whole picture. Smaller images (the sample's photo of 5.76 MB among them) go whole.
constexpr std::uint64_t kWholeImageBytes = std::uint64_t{8} << 20;
constexpr std::uint64_t kImageBandBytes = std::uint64_t{4} << 20;

// Releases a locked movable block (null is fine).
void FreeLocked(HGLOBAL* handle)
{
  if (*handle == nullptr) return;
  GlobalUnlock(*handle);
  GlobalFree(*handle);
  *handle = nullptr;
}

// A movable block of at least `bytes`, not zero-filled: the PDEV's kept block when it is large enough, else a
// new one (a kept block too small is freed; a larger one takes its place when the image is done).
HGLOBAL TakeBlock(HGLOBAL* keep, std::uint64_t bytes)
{
  if (keep != nullptr && *keep != nullptr && GlobalSize(*keep) >= bytes) {
    HGLOBAL block = *keep;
    *keep = nullptr;
    return block;
  }
  if (keep != nullptr && *keep != nullptr) {
    GlobalFree(*keep);
    *keep = nullptr;
  }
  return GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes));
}

// Where the extent lies in the surface: the origin and extent must stay within the bitmap.
bool ExtentInside(const SURFOBJ* surface, const SIZEL& size, const POINTL& origin)
{
  if (surface == nullptr || surface->pvScan0 == nullptr || size.cx <= 0 || size.cy <= 0) return false;
  if (origin.x < 0 || origin.y < 0) return false;
  return static_cast<std::int64_t>(origin.x) + size.cx <= surface->sizlBitmap.cx &&
         static_cast<std::int64_t>(origin.y) + size.cy <= surface->sizlBitmap.cy;
}

const BYTE* RowAt(const SURFOBJ* surface, LONG y)
{
  return static_cast<const BYTE*>(surface->pvScan0) + static_cast<std::ptrdiff_t>(y) * surface->lDelta;
}

// The raw value of pixel x of a row: an index for 1, 4 and 8 bits, the little-endian value otherwise.
ULONG RawPixel(const BYTE* row, LONG x, int bits)
{
  switch (bits) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
      return (x & 1) == 0 ? row[x >> 1] >> 4 : row[x >> 1] & 0x0Fu;
    case 8:
      return row[x];
    case 16:
      return row[2 * x] | (static_cast<ULONG>(row[2 * x + 1]) << 8);
    case 24:
      return row[3 * x] | (static_cast<ULONG>(row[3 * x + 1]) << 8) | (static_cast<ULONG>(row[3 * x + 2]) << 16);
    default:
      return row[4 * x] | (static_cast<ULONG>(row[4 * x + 1]) << 8) | (static_cast<ULONG>(row[4 * x + 2]) << 16) |
             (static_cast<ULONG>(row[4 * x + 3]) << 24);
  }
}

// The device colour (0x00BBGGRR as three bytes lowest first) of a raw pixel under the translation class.
ULONG DeviceColour(ULONG raw, int bits, ImageTranslation translation, XLATEOBJ* translate)
{
  if (bits <= 8) return translate != nullptr ? XLATEOBJ_iXlate(translate, raw) & kWhite : raw;
  switch (translation) {
    case ImageTranslation::None:
    case ImageTranslation::DropFourth:
      return raw & kWhite;
    case ImageTranslation::Swap:
      return ((raw & 0xFF) << 16) | (raw & 0xFF00) | ((raw >> 16) & 0xFF);
    case ImageTranslation::Translate:
      break;
  }
  return translate != nullptr ? XLATEOBJ_iXlate(translate, raw) & kWhite : raw & kWhite;
}

void PutColour(BYTE* out, ULONG colour)
{
  out[0] = static_cast<BYTE>(colour);
  out[1] = static_cast<BYTE>(colour >> 8);
  out[2] = static_cast<BYTE>(colour >> 16);
}

// Converts one source row into 3-byte device colours.
void ConvertRow24(const BYTE* row, LONG originX, LONG width, int bits, ImageTranslation translation,
                  XLATEOBJ* translate, BYTE* out)
{
  const BYTE* first = row + static_cast<std::ptrdiff_t>(originX) * (bits / 8);
  if (bits == 24 && translation == ImageTranslation::None) {
    std::memcpy(out, first, static_cast<size_t>(width) * 3);
    return;
  }
  if (bits == 32 && translation == ImageTranslation::DropFourth) {
    for (LONG x = 0; x < width; ++x) std::memcpy(out + 3 * x, first + 4 * x, 3);
    return;
  }
  for (LONG x = 0; x < width; ++x) {
    PutColour(out + 3 * static_cast<size_t>(x), DeviceColour(RawPixel(row, originX + x, bits), bits, translation,
                                                             translate));
  }
}

// Packs the indices of one row of 1, 4 or 8 bits from the origin, first pixel in the high bits; with `expand`
// 4-bit pixels become one byte each. Bits past the width stay 0.
void PackIndexRow(const BYTE* row, LONG originX, LONG width, int bits, bool expand, BYTE* out, size_t outBytes)
{
  std::memset(out, 0, outBytes);
  if (bits == 8 || ((originX * bits) % 8 == 0 && !expand)) {
    const size_t bytes = (static_cast<size_t>(width) * bits + 7) / 8;
    std::memcpy(out, row + static_cast<std::ptrdiff_t>(originX) * bits / 8, bytes);
    const int spare = static_cast<int>(bytes * 8 - static_cast<size_t>(width) * bits);
    if (spare > 0) out[bytes - 1] &= static_cast<BYTE>(0xFF << spare);
    return;
  }
  for (LONG x = 0; x < width; ++x) {
    const ULONG v = RawPixel(row, originX + x, bits);
    if (expand) {
      out[x] = static_cast<BYTE>(v);
    } else if (bits == 4) {
      out[x >> 1] |= static_cast<BYTE>((x & 1) == 0 ? v << 4 : v);
    } else {
      out[x >> 3] |= static_cast<BYTE>(v << (7 - (x & 7)));
    }
  }
}

// The palette of a 1-, 4- or 8-bit source from its translation's colour table, three bytes an entry; the
// all-black-and-white flag is cleared by any other colour. Null without a colour table.
BYTE* BuildPalette(XLATEOBJ* translate, int bits, DWORD* count, int* blackAndWhite)
{
  if (translate == nullptr || translate->pulXlate == nullptr || translate->cEntries == 0) return nullptr;
  const DWORD n = std::min<DWORD>({translate->cEntries, DWORD{1} << bits, kMaxPaletteEntries});
  auto* palette = static_cast<BYTE*>(GlobalAlloc(GPTR, 3 * n));
  if (palette == nullptr) return nullptr;
  for (DWORD i = 0; i < n; ++i) {
    const ULONG entry = translate->pulXlate[i] & kWhite;
    PutColour(palette + 3 * i, entry);
    if (entry != 0 && entry != kWhite) *blackAndWhite = 0;
  }
  *count = n;
  return palette;
}

BYTE PreferredCompression(const RenderPdev* pdev)
{
  return pdev->imageTemp != nullptr ? pdev->imageTemp->preferredCompression : kCompressionNone;
}

}  // namespace

int img_FormatBits(ULONG format)
{
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

ImageTranslation img_TranslationClass(XLATEOBJ* translate, int bits)
{
  if (bits <= 8) return ImageTranslation::None;
  if (bits == 16) return ImageTranslation::Translate;
  if (translate == nullptr) return bits == 32 ? ImageTranslation::DropFourth : ImageTranslation::None;
  const ULONG r = XLATEOBJ_iXlate(translate, 0x0000FF);
  const ULONG g = XLATEOBJ_iXlate(translate, 0x00FF00);
  const ULONG b = XLATEOBJ_iXlate(translate, 0xFF0000);
  const ULONG a = XLATEOBJ_iXlate(translate, 0xFF000000);
  if (r == 0x0000FF && g == 0x00FF00 && b == 0xFF0000) {
    if (a == 0) return bits == 24 ? ImageTranslation::Translate : ImageTranslation::DropFourth;
    if (a == 0xFF000000 && bits == 24) return ImageTranslation::None;
    return ImageTranslation::Translate;
  }
  if (r == 0xFF0000 && g == 0x00FF00 && b == 0x0000FF && a == 0) return ImageTranslation::Swap;
  return ImageTranslation::Translate;
}

BYTE* img_ConvertSource(SURFOBJ* source, const SIZEL* size, const POINTL* origin, XLATEOBJ* translate, int form,
                        HGLOBAL* handle, const ImageReduction* reduction, BYTE preferred)
{
  return img_ConvertSourceInto(source, size, origin, translate, form, handle, reduction, preferred, nullptr);
}

void img_ReturnImageBlock(HGLOBAL* handle, HGLOBAL* keep)
{
  if (handle == nullptr || *handle == nullptr) return;
  if (keep == nullptr || *keep != nullptr) {
    FreeLocked(handle);
    return;
  }
  GlobalUnlock(*handle);
  *keep = *handle;
  *handle = nullptr;
}

void img_FreeImageBlock(HGLOBAL* keep)
{
  if (keep == nullptr || *keep == nullptr) return;
  GlobalFree(*keep);
  *keep = nullptr;
}

BYTE* img_ConvertSourceInto(SURFOBJ* source, const SIZEL* size, const POINTL* origin, XLATEOBJ* translate, int form,
                            HGLOBAL* handle, const ImageReduction* reduction, BYTE preferred, HGLOBAL* keep)
{
  if (handle == nullptr) return nullptr;
  *handle = nullptr;
  if (size == nullptr || origin == nullptr || !ExtentInside(source, *size, *origin)) return nullptr;
  const int bits = img_FormatBits(source->iBitmapFormat);
  if (bits == 0) return nullptr;
  const ImageTranslation translation = img_TranslationClass(translate, bits);
  const LONG width = size->cx;
  const LONG height = size->cy;
  const bool reduce = form == kConvertImage && bits > 8 && reduction != nullptr && reduction->active != 0 &&
                      reduction->reducer != nullptr;
  const bool expand = form == kConvertImage && bits == 4 && preferred != kCompressionNone;
  const std::uint64_t outWidth = reduce ? reduction->width : static_cast<std::uint64_t>(width);
  const std::uint64_t outHeight = reduce ? reduction->height : static_cast<std::uint64_t>(height);
  std::uint64_t rowBytes = 0;
  if (form == kConvertOneBit) rowBytes = (outWidth + 7) / 8;
  else if (expand) rowBytes = outWidth;
  else rowBytes = (outWidth * static_cast<std::uint64_t>(bits <= 8 ? bits : 24) + 7) / 8;
  const std::uint64_t total = rowBytes * outHeight + (expand ? 1 : 0);
  if (outWidth == 0 || outHeight == 0 || outWidth > kImageMaxSide || outHeight > kImageMaxSide ||
      total > kImageMaxBytes) {
    return nullptr;
  }

  // Every row below is written whole (the one-bit rows are cleared before their bits are set), so the block
  // needs no zero fill.
  HGLOBAL block = TakeBlock(keep, total);
  if (block == nullptr) return nullptr;
  auto* out = static_cast<BYTE*>(GlobalLock(block));
  if (out != nullptr && expand) out[total - 1] = 0;  // the spare byte after the expanded rows
  // A converted 24-bit row waits here while the reducer takes it.
  BYTE* scratch = reduce ? static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(width) * 3)) : nullptr;
  if (out == nullptr || (reduce && scratch == nullptr)) {
    if (scratch != nullptr) GlobalFree(scratch);
    FreeLocked(&block);
    return nullptr;
  }

  bool ok = true;
  std::uint64_t reducedRows = 0;
  for (LONG y = 0; y < height && ok; ++y) {
    const BYTE* row = RowAt(source, origin->y + y);
    BYTE* dest = out + (reduce ? 0 : static_cast<size_t>(rowBytes) * y);
    if (form == kConvertOneBit) {
      std::memset(dest, 0, static_cast<size_t>(rowBytes));
      for (LONG x = 0; x < width; ++x) {
        const ULONG colour = DeviceColour(RawPixel(row, origin->x + x, bits), bits, translation, translate);
        if (colour == kWhite) dest[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
      }
    } else if (bits <= 8) {
      PackIndexRow(row, origin->x, width, bits, expand, dest, static_cast<size_t>(rowBytes));
    } else if (!reduce) {
      ConvertRow24(row, origin->x, width, bits, translation, translate, dest);
    } else {
      ConvertRow24(row, origin->x, width, bits, translation, translate, scratch);
      const LONG done = img_ReduceRow(reduction->reducer, scratch, static_cast<DWORD>(width) * 3, 24);
      if (done < 0 || (done > 0 && reducedRows >= outHeight)) {
        ok = false;
      } else if (done > 0) {
        BYTE* reduced = out + static_cast<size_t>(rowBytes * reducedRows);
        (void)img_GetReducedRow(reduction->reducer, reduced, static_cast<DWORD>(rowBytes));
        // A reducer narrower than the row leaves its tail to us.
        const std::uint64_t given = std::uint64_t{reduction->reducer->targetWidth} * 3;
        if (given < rowBytes) std::memset(reduced + given, 0, static_cast<size_t>(rowBytes - given));
        ++reducedRows;
      }
    }
  }
  // A reducer that ends short repeats its last row rather than leave black rows.
  for (; ok && reduce && reducedRows > 0 && reducedRows < outHeight; ++reducedRows) {
    std::memcpy(out + rowBytes * reducedRows, out + rowBytes * (reducedRows - 1), static_cast<size_t>(rowBytes));
  }
  if (reduce && reducedRows == 0) ok = false;
  if (scratch != nullptr) GlobalFree(scratch);
  if (!ok) {
    FreeLocked(&block);
    return nullptr;
  }
  *handle = block;
  return out;
}

BYTE* img_ConvertMask(SURFOBJ* mask, const SIZEL* size, const POINTL* origin, HGLOBAL* handle)
{
  if (handle == nullptr) return nullptr;
  *handle = nullptr;
  if (mask == nullptr || mask->pvScan0 == nullptr || size == nullptr || origin == nullptr || size->cx <= 0 ||
      size->cy <= 0 || mask->iBitmapFormat != BMF_1BPP || origin->x < 0 || origin->y < 0) {
    return nullptr;
  }
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(size->cx) + 7) / 8;
  const std::uint64_t total = rowBytes * static_cast<std::uint64_t>(size->cy);
  if (total > kImageMaxBytes) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(total));
  if (block == nullptr) return nullptr;
  auto* out = static_cast<BYTE*>(GlobalLock(block));
  if (out == nullptr) {
    FreeLocked(&block);
    return nullptr;
  }
  // Pixels past the mask bitmap stay 0: a smaller mask never makes the rows read outside it.
  const LONG rows = static_cast<LONG>(std::min<std::int64_t>(size->cy, std::int64_t{mask->sizlBitmap.cy} - origin->y));
  const LONG cols = static_cast<LONG>(std::min<std::int64_t>(size->cx, std::int64_t{mask->sizlBitmap.cx} - origin->x));
  for (LONG y = 0; y < rows; ++y) {
    const BYTE* row = RowAt(mask, origin->y + y);
    PackIndexRow(row, origin->x, cols > 0 ? cols : 0, 1, false, out + rowBytes * y, static_cast<size_t>(rowBytes));
  }
  *handle = block;
  return out;
}

int img_IsMonoMask(SURFOBJ* source, const SIZEL* size, const POINTL* origin, XLATEOBJ* translate, BRUSHOBJ* brush,
                   POINTL*, int rasterOpKind, DWORD code)
{
  const DWORD rop3 = code & 0xFF;
  if (rasterOpKind != kRasterOpRop3 || (rop3 != kRopMonoMaskB8 && rop3 != kRopMonoMaskE2)) return 0;
  if (brush == nullptr || brush->iSolidColor == kNoSolidColour) return 0;
  if (size == nullptr || origin == nullptr || !ExtentInside(source, *size, *origin)) return 0;
  const int bits = img_FormatBits(source->iBitmapFormat);
  if (bits == 0) return 0;
  if (bits <= 8 && translate == nullptr) return 0;
  auto blackOrWhite = [](ULONG c) { return c == 0 || c == kWhite; };
  if (bits == 1) {
    return blackOrWhite(XLATEOBJ_iXlate(translate, 0) & kWhite) && blackOrWhite(XLATEOBJ_iXlate(translate, 1) & kWhite)
               ? 1
               : 0;
  }
  const ImageTranslation translation = img_TranslationClass(translate, bits);
  for (LONG y = 0; y < size->cy; ++y) {
    const BYTE* row = RowAt(source, origin->y + y);
    for (LONG x = 0; x < size->cx; ++x) {
      if (!blackOrWhite(DeviceColour(RawPixel(row, origin->x + x, bits), bits, translation, translate))) return 0;
    }
  }
  return 1;
}

int img_WriteMonoMask(RenderPdev* pdev, SURFOBJ* source, const SIZEL* size, const POINTL* origin,
                      const RECTL* target, XLATEOBJ* translate, const FLOAT transform[6], BYTE rop3,
                      const ImageReduction*)
{
  if (pdev == nullptr || pdev->commands == nullptr || source == nullptr || size == nullptr || target == nullptr ||
      transform == nullptr) {
    return 0;
  }
  const int bits = img_FormatBits(source->iBitmapFormat);
  BYTE polarity = rop3 == kRopMonoMaskB8 ? 1 : 0;
  if (bits == 1 && translate != nullptr && (XLATEOBJ_iXlate(translate, 0) & kWhite) != 0) {
    polarity = rop3 != kRopMonoMaskB8 ? 1 : 0;
  }
  // A one-bit source goes as it is; deeper ones become a bit per white pixel.
  HGLOBAL handle = nullptr;
  BYTE* rows = img_ConvertSource(source, size, origin, translate, bits == 1 ? kConvertImage : kConvertOneBit,
                                 &handle, nullptr, kCompressionNone);
  if (rows == nullptr) return 0;
  const DWORD bytes = static_cast<DWORD>((static_cast<std::uint64_t>(size->cx) + 7) / 8 * size->cy);
  const int written =
      pdl_BeginMaskImage(pdev->commands, static_cast<FLOAT>(target->left), static_cast<FLOAT>(target->top),
                         static_cast<WORD>(size->cx), static_cast<WORD>(size->cy), polarity, transform, bytes) |
      pdl_WriteRawData(pdev->commands, rows, bytes);
  FreeLocked(&handle);
  return written == 0 ? 1 : 0;
}

int img_RotateForPage(RenderPdev* pdev, ImageHeader* header, int bitsPerPixel, const RECTL* target, BYTE** data)
{
  if (pdev == nullptr || header == nullptr || data == nullptr || *data == nullptr) return 0;
  if (pdev->job.imageRotation == 0 || pdev->rotation == nullptr || header->width <= kRotateMinSide ||
      header->height <= kRotateMinSide) {
    return 0;
  }
  const DWORD rowBytes = static_cast<DWORD>((std::uint64_t{header->width} * bitsPerPixel + 7) / 8);
  BYTE* turned = nullptr;
  if (img_RotateImage(pdev->rotation, header->width, header->height, rowBytes, bitsPerPixel, *data, 1, &turned) !=
      0) {
    return 0;
  }
  FLOAT m[6];
  std::memcpy(m, header->transform, sizeof m);
  const FLOAT oldHeight = header->height;
  std::swap(header->width, header->height);
  if (target != nullptr) {
    header->x = static_cast<FLOAT>(target->left);
    header->y = static_cast<FLOAT>(target->bottom);
  } else if (m[3] != 0) {
    header->y = header->y + oldHeight / m[3];
  }
  const FLOAT turnedMatrix[6] = {-m[1], m[0], -m[3], m[2], 0, 0};
  std::memcpy(header->transform, turnedMatrix, sizeof turnedMatrix);
  *data = turned;
  return 1;
}

int img_EmitImage(CommandContext* ctx, const ImageHeader* header, const BYTE* mask, const BYTE* data)
{
  if (ctx == nullptr || header == nullptr) return -1;
  PdlImageOperands image{};
  image.x = header->x;
  image.y = header->y;
  std::memcpy(image.transform, header->transform, sizeof image.transform);
  image.width = header->width;
  image.height = header->height;
  image.maskFlag = header->maskFlag;
  image.maskBytes = header->maskBytes;
  image.dataFlag = header->sourceFlag;
  image.colourKind = header->colourKind;
  image.paletteEntries = header->paletteCount;
  image.paletteBytes = header->paletteBytes;
  image.palette = header->palette;
  image.bitsPerComponent = header->bitsPerComponent;
  image.compression = header->compression;
  image.dataBytes = header->dataBytes;
  int result = pdl_BeginImage(ctx, &image);
  if (result == 0 && header->maskFlag == 2) {
    result = mask != nullptr ? pdl_WriteRawData(ctx, mask, header->maskBytes) : -1;
  }
  if (result == 0 && header->sourceFlag == 2) {
    result = data != nullptr ? pdl_WriteRawData(ctx, data, header->dataBytes) : -1;
  }
  return result;
}

namespace {

// The converted image of one blt and everything the writer owns for it.
struct ImageParts {
  HGLOBAL pixels = nullptr;
  HGLOBAL mask = nullptr;
  BYTE* palette = nullptr;
  HGLOBAL* keep = nullptr;  // the PDEV's kept block, where the pixels' block goes back
  ~ImageParts()
  {
    img_ReturnImageBlock(&pixels, keep);
    FreeLocked(&mask);
    if (palette != nullptr) GlobalFree(palette);
  }
};

// Colour processing of a directly written image, in place: the pixels (RGB) or the palette come back
// processed, grey results as one byte a pixel or entry at their start.
bool ProcessColours(RenderPdev* pdev, ImageHeader* header, BYTE* pixels, ImageParts* parts, int bits,
                    int blackAndWhite)
{
  const bool rgb = header->colourKind == kColourRgb;
  const int result = clr_ProcessImage(pdev->colour, pixels, rgb ? pixels : nullptr, header->width, header->height,
                                      parts->palette, rgb ? nullptr : parts->palette, header->paletteCount,
                                      header->colourKind, bits, blackAndWhite);
  if (result != CLR_RESULT_COLOUR && result != CLR_RESULT_GREY) return false;
  if (result == CLR_RESULT_GREY && rgb) {
    header->colourKind = kColourGrey;
    header->dataBytes /= 3;
  } else if (result == CLR_RESULT_GREY) {
    header->colourKind = kColourGreyPalette;
    header->paletteBytes = header->paletteCount;
  }
  return true;
}

// Rows of 24-bit colour for the JPEG coder, made from the engine's surface a band at a time as the coder asks
// for them: converted, tested for the page's colour and colour-processed as the whole picture would be, so that
// no converted copy of the whole picture is made (the coder keeps its own coefficients of it).
constexpr std::uint64_t kSourceBandBytes = std::uint64_t{256} << 10;

struct SourceRows {
  RenderPdev* pdev;
  SURFOBJ* source;
  POINTL origin;
  LONG width;
  LONG height;
  int bits;
  ImageTranslation translation;
  XLATEOBJ* translate;
  BYTE* band;  // null when the coder reads the surface's rows themselves
  LONG bandRows;
  LONG first;  // the picture's row at the band's start, -1 before the first band
  enum class Outcome { Rows, Failed, Grey } outcome;
};

size_t SourceRowBytes(const SourceRows& s) { return static_cast<size_t>(s.width) * 3; }

// Whether the colour step of a directly written colour picture leaves every pixel as it is: no processor, or
// none of the steps that change pixels (tone, profiles, matrix, densities) chosen for it.
bool ColourStepKeepsPixels(const ColourProcessor* processor)
{
  constexpr WORD kChanging =
      kClrImageTone | kClrImageProfileBefore | kClrImageProfileAfter | kClrImageMatrix | kClrImageDensity;
  return processor == nullptr || (processor->imageSteps & kChanging) == 0;
}

// Whether the surface's rows are already the coder's rows: device colours as stored, one row right after the
// other from the picture's left edge, and a colour step that changes nothing. Then nothing is copied. A band of
// such rows is one run of pixels for the page's colour test; in a bottom-up surface the run holds the band's
// rows last first, which the test answers alike (any pixel not grey makes the page colour) as long as no colour
// census, which counts colours in the order met, is being taken.
bool SurfaceRowsAreCoderRows(const SourceRows& s)
{
  const LONG rowBytes = static_cast<LONG>(SourceRowBytes(s));
  const bool topDown = s.source->lDelta == rowBytes;
  const bool bottomUp = s.source->lDelta == -rowBytes && s.pdev->job.census.collect == 0;
  return s.bits == 24 && s.translation == ImageTranslation::None && s.origin.x == 0 && (topDown || bottomUp) &&
         ColourStepKeepsPixels(s.pdev->colour);
}

// The lowest address of rows first .. first + count - 1 of the picture in the surface.
const BYTE* LowestRow(const SourceRows& s, LONG first, LONG count)
{
  return RowAt(s.source, s.origin.y + (s.source->lDelta < 0 ? first + count - 1 : first));
}

bool FillBand(SourceRows* s, LONG first)
{
  const LONG count = std::min(s->bandRows, s->height - first);
  const DWORD width = static_cast<DWORD>(s->width);
  if (s->band == nullptr) {
    if (clr_DetectPdevColour(s->pdev, LowestRow(*s, first, count), width, static_cast<DWORD>(count), nullptr, 0,
                             kColourRgb, 24) != 0) {
      s->outcome = SourceRows::Outcome::Failed;
      return false;
    }
    s->first = first;
    return true;
  }
  for (LONG y = 0; y < count; ++y) {
    ConvertRow24(RowAt(s->source, s->origin.y + first + y), s->origin.x, s->width, s->bits, s->translation,
                 s->translate, s->band + SourceRowBytes(*s) * static_cast<size_t>(y));
  }
  if (clr_DetectPdevColour(s->pdev, s->band, width, static_cast<DWORD>(count), nullptr, 0, kColourRgb, 24) != 0) {
    s->outcome = SourceRows::Outcome::Failed;
    return false;
  }
  const int result = clr_ProcessImage(s->pdev->colour, s->band, s->band, width, static_cast<DWORD>(count), nullptr,
                                      nullptr, 0, kColourRgb, 24, 0);
  if (result != CLR_RESULT_COLOUR) {
    // Grey results are one byte a pixel and coded as densities: such pictures go the whole way.
    s->outcome = result == CLR_RESULT_GREY ? SourceRows::Outcome::Grey : SourceRows::Outcome::Failed;
    return false;
  }
  s->first = first;
  return true;
}

const BYTE* SourceRowAt(void* context, DWORD row)
{
  auto* s = static_cast<SourceRows*>(context);
  const LONG y = static_cast<LONG>(row);
  if ((s->first < 0 || y < s->first || y >= s->first + s->bandRows) && !FillBand(s, y)) return nullptr;
  if (s->band == nullptr) return RowAt(s->source, s->origin.y + y);
  return s->band + SourceRowBytes(*s) * static_cast<size_t>(y - s->first);
}

// Whether the picture would be coded as JPEG colour as it stands: 24-bit colour at full size, written directly
// (not queued, not turned), replacing what lies under it, large enough to be compressed, with JPEG preferred.
bool JpegFromSource(RenderPdev* pdev, SURFOBJ* source, const SIZEL* size, const POINTL* origin,
                    const ImageReduction* reduction, BYTE preferred)
{
  if (source == nullptr || origin == nullptr || preferred != kCompressionJpeg || pdev->imageTemp == nullptr ||
      img_FormatBits(source->iBitmapFormat) <= 8 || reduction->active != 0 || pdev->job.imageRotation != 0 ||
      clr_GetImageMode(pdev->colour) == CLR_IMAGE_QUEUED || !ExtentInside(source, *size, *origin) ||
      reduction->width != static_cast<DWORD>(size->cx) || reduction->height != static_cast<DWORD>(size->cy)) {
    return false;
  }
  const std::uint64_t raw = std::uint64_t{reduction->width} * 3 * reduction->height;
  if (raw < kCompressMinBytes || raw > kImageMaxBytes) return false;
  SHORT opKind = 0;
  DWORD opCode = 0;
  pdl_GetCachedRasterOp(pdev->commands, &opKind, &opCode);
  return opKind == kRasterOpKindRop3 && opCode == kRop3SourceCopy;
}

// Codes the picture as JPEG from its source rows and writes it: 1 written, 0 failed, -1 when it is to go the
// whole way instead (a grey colour step, a stream not smaller than the pixels, a coder or store failure that the
// whole way answers by sending the pixels as they are).
int WriteJpegFromSource(RenderPdev* pdev, SURFOBJ* source, const SIZEL* size, const POINTL* origin,
                        XLATEOBJ* translate, ImageHeader* header, const BYTE* maskRows)
{
  header->colourKind = kColourRgb;
  header->bitsPerComponent = 8;
  header->dataBytes = static_cast<DWORD>(size->cx) * 3 * static_cast<DWORD>(size->cy);
  const int bits = img_FormatBits(source->iBitmapFormat);
  SourceRows rows{pdev, source, *origin, size->cx, size->cy, bits, img_TranslationClass(translate, bits), translate,
                  nullptr, 0, -1, SourceRows::Outcome::Rows};
  rows.bandRows = static_cast<LONG>(
      std::clamp<std::uint64_t>(kSourceBandBytes / SourceRowBytes(rows), 1, static_cast<std::uint64_t>(size->cy)));
  ImageTempStream* temp = pdev->imageTemp;
  if (!SurfaceRowsAreCoderRows(rows)) {
    // The band is the document's, kept for its next picture.
    const size_t bandBytes = SourceRowBytes(rows) * static_cast<size_t>(rows.bandRows);
    if (temp->sourceBandBytes < bandBytes) {
      if (temp->sourceBand != nullptr) GlobalFree(temp->sourceBand);
      temp->sourceBandBytes = 0;
      temp->sourceBand = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, bandBytes));
      if (temp->sourceBand == nullptr) return -1;
      temp->sourceBandBytes = bandBytes;
    }
    rows.band = temp->sourceBand;
  }
  const ImageTempStore store = img_TempStore(temp);
  DWORD length = 0;
  int result = -1;
  // The first band comes before the coder starts: a grey step is known before anything is coded.
  if (FillBand(&rows, 0) && store.prepare(store.context) == 0 &&
      cmp_JpegEncodeRows(kColourRgb, static_cast<DWORD>(size->cx), static_cast<DWORD>(size->cy), SourceRowAt, &rows,
                         ImageSink{store.write, store.context}, &length, store.jpegMemory) == kCmpCompressed &&
      length < header->dataBytes) {
    result = 0;
  }
  if (rows.outcome == SourceRows::Outcome::Failed) return 0;
  if (result != 0) return -1;

  // The stream comes back from the store into a block of its own size, then goes out after the header.
  HGLOBAL block = TakeBlock(&pdev->imageBlock, length);
  auto* data = block != nullptr ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
  if (data == nullptr) {
    if (block != nullptr) GlobalFree(block);
    return 0;
  }
  if (store.read(store.context, 0, data, length) == static_cast<LONG>(length)) {
    header->compression = kCompressionJpeg;
    header->colourKind = kColourJpeg;
    header->dataBytes = length;
    result = img_EmitImage(pdev->commands, header, maskRows, data) == 0 ? 1 : 0;
  }
  img_ReturnImageBlock(&block, &pdev->imageBlock);
  return result == 1 ? 1 : 0;
}

// The image writer of one image whose top edge lies at `top` in device units (the target's top, or a band's).
int WriteImageAt(RenderPdev* pdev, SURFOBJ* source, SURFOBJ* mask, const SIZEL* size, const POINTL* origin,
                 const POINTL* maskOrigin, const RECTL* target, FLOAT top, XLATEOBJ* translate,
                 const FLOAT transform[6], CLIPOBJ* clip, const ImageReduction* reduction)
{
  const std::uint64_t width = reduction->width;
  const std::uint64_t height = reduction->height;
  if (width == 0 || height == 0 || width > kImageMaxSide || height > kImageMaxSide) return 0;

  ImageHeader header{};
  header.x = static_cast<FLOAT>(target->left);
  header.y = top;
  std::memcpy(header.transform, transform, sizeof header.transform);
  header.width = static_cast<WORD>(width);
  header.height = static_cast<WORD>(height);
  header.maskFlag = mask != nullptr ? 2 : 1;
  header.maskBytes = mask != nullptr ? static_cast<DWORD>((width + 7) / 8 * height) : 0;
  header.sourceFlag = source != nullptr ? 2 : 1;
  header.format = 1;
  header.compression = kCompressionNone;
  const int mode = clr_GetImageMode(pdev->colour);

  ImageParts parts;
  parts.keep = &pdev->imageBlock;
  BYTE* maskRows = nullptr;
  if (mask != nullptr) {
    maskRows = img_ConvertMask(mask, size, maskOrigin, &parts.mask);
    if (maskRows == nullptr) return 0;
  }

  BYTE preferred = PreferredCompression(pdev);
  if (JpegFromSource(pdev, source, size, origin, reduction, preferred)) {
    const int written = WriteJpegFromSource(pdev, source, size, origin, translate, &header, maskRows);
    if (written >= 0) return written;
  }
  int bits = 0;
  BYTE* pixels = nullptr;
  int blackAndWhite = 0;
  DWORD paletteCount = 0;
  if (source != nullptr) {
    bits = img_FormatBits(source->iBitmapFormat);
    if (bits == 0) return 0;
    if (bits == 4 && preferred != kCompressionNone) {
      bits = 8;
      preferred = kCompressionLossless;  // an expanded image is compressed as if lossless were preferred
    } else if (bits > 8) {
      bits = 24;
    }
    header.colourKind = bits <= 8 ? kColourRgbPalette : kColourRgb;
    header.bitsPerComponent = static_cast<BYTE>(std::min(bits, 8));
    const std::uint64_t dataBytes = (static_cast<std::uint64_t>(bits) * width + 7) / 8 * height;
    if (dataBytes > kImageMaxBytes) return 0;
    header.dataBytes = static_cast<DWORD>(dataBytes);

    pixels = img_ConvertSourceInto(source, size, origin, translate, kConvertImage, &parts.pixels, reduction,
                                   PreferredCompression(pdev), parts.keep);
    bool secondTry = false;
    if (pixels == nullptr && mode == CLR_IMAGE_QUEUED) {
      // Queued images hold memory: writing them frees it for this one, which then goes out directly.
      if (img_FlushImageQueue(pdev, 0) != 0) return 0;
      pixels = img_ConvertSourceInto(source, size, origin, translate, kConvertImage, &parts.pixels, reduction,
                                     PreferredCompression(pdev), parts.keep);
      secondTry = true;
      if (pixels == nullptr || header.colourKind == kColourRgbPalette) return 0;
    }
    if (pixels == nullptr) return 0;
    if (header.colourKind == kColourRgbPalette) {
      SHORT opKind = 0;
      DWORD opCode = 0;
      pdl_GetCachedRasterOp(pdev->commands, &opKind, &opCode);
      blackAndWhite = opKind == kRasterOpRop3 && opCode == kRop3SourceCopy ? 0 : 1;
      parts.palette = BuildPalette(translate, img_FormatBits(source->iBitmapFormat), &paletteCount, &blackAndWhite);
      if (parts.palette == nullptr) return 0;  // no colour table: nothing says what the indices are
      header.paletteEntryBits = 8;
      header.paletteCount = static_cast<WORD>(paletteCount);
      header.paletteBytes = static_cast<WORD>(3 * paletteCount);
      header.palette = parts.palette;
    }
    if (clr_DetectPdevColour(pdev, pixels, header.width, header.height, parts.palette, paletteCount, header.colourKind,
                     bits) != 0) {
      return 0;
    }
    if (mode == CLR_IMAGE_QUEUED && !secondTry) {
      CLIPOBJ none{};
      none.iDComplexity = DC_TRIVIAL;
      const int queued = img_QueueImage(pdev->imageQueue, clip != nullptr ? clip : &none, target, &header, &pixels,
                                        &parts.pixels);
      if (queued == kImgOk) return 1;
      if (queued != kImgNoMemory || img_FlushImageQueue(pdev, 0) != 0) return 0;
    }
    if (!ProcessColours(pdev, &header, pixels, &parts, bits, blackAndWhite)) return 0;
  }

  BYTE* data = pixels;
  if (data != nullptr) {
    const int rotateBits = header.bitsPerComponent * (header.colourKind == kColourRgb ? 3 : 1);
    (void)img_RotateForPage(pdev, &header, rotateBits, target, &data);
    ImageTempStore store{};
    if (pdev->imageTemp != nullptr) store = img_TempStore(pdev->imageTemp);
    SHORT opKind = 0;
    DWORD opCode = 0;
    pdl_GetCachedRasterOp(pdev->commands, &opKind, &opCode);
    BYTE compression = header.compression;
    BYTE kind = header.colourKind;
    DWORD dataBytes = header.dataBytes;
    const CompressionRequest request{1,
                                     static_cast<BYTE>(kind == kColourRgb ? 24 : header.bitsPerComponent),
                                     header.width,
                                     header.height,
                                     &compression,
                                     pdev->imageTemp != nullptr ? preferred : kCompressionNone,
                                     &kind,
                                     &dataBytes,
                                     &store,
                                     static_cast<BYTE>(opKind),
                                     opCode,
                                     header.palette,
                                     header.paletteEntryBits,
                                     header.paletteCount,
                                     header.paletteBytes,
                                     pdev->imageCompression};
    if (cmp_CompressImage(&request, data) == kCmpTempStreamFailed) return 0;
    header.compression = compression;
    header.colourKind = kind;
    header.dataBytes = dataBytes;
  }
  return img_EmitImage(pdev->commands, &header, maskRows, data) == 0 ? 1 : 0;
}

// Rows of a band when the image is banded, else 0. Only plain 24-bit images are banded: a mask, a palette, a
// reduction, the enhancement queue (which sees a picture whole) and a turned page keep the image whole.
std::uint64_t BandRows(RenderPdev* pdev, SURFOBJ* source, SURFOBJ* mask, const SIZEL* size,
                       const FLOAT transform[6], const ImageReduction* reduction)
{
  if (source == nullptr || mask != nullptr || reduction->active != 0 || img_FormatBits(source->iBitmapFormat) <= 8 ||
      transform[3] == 0 || pdev->job.imageRotation != 0 || clr_GetImageMode(pdev->colour) == CLR_IMAGE_QUEUED) {
    return 0;
  }
  if (size->cx <= 0 || size->cy <= 0 || reduction->width != static_cast<DWORD>(size->cx) ||
      reduction->height != static_cast<DWORD>(size->cy)) {
    return 0;
  }
  const std::uint64_t rowBytes = std::uint64_t{reduction->width} * 3;
  if (rowBytes * reduction->height <= kWholeImageBytes) return 0;
  return std::max<std::uint64_t>(1, kImageBandBytes / rowBytes);
}

}  // namespace

int img_WriteImage(RenderPdev* pdev, SURFOBJ* source, SURFOBJ* mask, const SIZEL* size, const POINTL* origin,
                   const POINTL* maskOrigin, const RECTL* target, XLATEOBJ* translate, const FLOAT transform[6],
                   CLIPOBJ* clip, const ImageReduction* reduction)
{
  if (pdev == nullptr || pdev->commands == nullptr || size == nullptr || target == nullptr || transform == nullptr ||
      reduction == nullptr) {
    return 0;
  }
  const std::uint64_t rows = BandRows(pdev, source, mask, size, transform, reduction);
  if (rows == 0 || origin == nullptr) {
    return WriteImageAt(pdev, source, mask, size, origin, maskOrigin, target, static_cast<FLOAT>(target->top),
                        translate, transform, clip, reduction);
  }
  // Band k's first row r lies r / sy device units under the target's top (sy: image rows per device unit).
  const std::uint64_t height = reduction->height;
  for (std::uint64_t first = 0; first < height; first += rows) {
    const LONG count = static_cast<LONG>(std::min(rows, height - first));
    const SIZEL bandSize{size->cx, count};
    const POINTL bandOrigin{origin->x, origin->y + static_cast<LONG>(first)};
    const ImageReduction band{0, nullptr, reduction->width, static_cast<DWORD>(count)};
    const FLOAT top = static_cast<FLOAT>(target->top + static_cast<double>(first) / transform[3]);
    if (WriteImageAt(pdev, source, mask, &bandSize, &bandOrigin, maskOrigin, target, top, translate, transform, clip,
                     &band) == 0) {
      return 0;
    }
  }
  return 1;
}
