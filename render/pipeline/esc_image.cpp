// Escape 4210: compressed images an application sends straight to the printer, chunk by chunk. The first chunk
// opens an image header on the page; every chunk's bytes go into the job unchanged.
#include <algorithm>
#include <cstring>

#include "render/draw/clr_census.h"
#include "render/draw/cmd_context.h"
#include "render/draw/img_queue.h"
#include "render/draw/path_clip.h"
#include "render/pipeline/esc_escape.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/render_pdev.h"
#include "win/records.h"

namespace {

// The chunk record (byte offsets from the payload start).
constexpr DWORD kChunkTotal = 0;
constexpr DWORD kChunkDescription = 8;
constexpr DWORD kChunkImageBytes = 12;
constexpr DWORD kChunkOffset = 16;
constexpr DWORD kChunkLength = 20;
constexpr DWORD kChunkImageId = 24;
constexpr DWORD kChunkRotation = 26;
constexpr DWORD kChunkPlacement = 36;
constexpr DWORD kChunkHeadSize = 40;
// The image description.
constexpr DWORD kDescX = 4;
constexpr DWORD kDescY = 6;
constexpr DWORD kDescWidth = 8;
constexpr DWORD kDescHeight = 10;
constexpr DWORD kDescReserved = 12;  // two words that must be 0
constexpr DWORD kDescImageWidth = 16;
constexpr DWORD kDescImageHeight = 18;
constexpr DWORD kDescData = 20;
constexpr DWORD kDescBitmapInfo = 24;
constexpr DWORD kDescRop = 28;
constexpr DWORD kDescSize = 32;
constexpr DWORD kPlacementSize = 8;  // four u16
constexpr DWORD kRopSourceCopy = 0xCC0020;
constexpr SHORT kRopKindThreeOperand = 2;

constexpr DWORD kCompressionJpeg = 4;
constexpr DWORD kCompressionPng = 5;
constexpr BYTE kKindRgb = 4;
constexpr BYTE kKindJpeg = 5;
constexpr BYTE kKindRgbPalette = 11;
constexpr BYTE kJpegBits = 4;
constexpr BYTE kPngBits = 8;
constexpr BYTE kImageDataFollows = 2;
constexpr DWORD kPaletteMax = 256;
// A raw-data write carries at most this many bytes; a longer chunk goes in pieces.
constexpr DWORD kChunkPiece = 0xFF00;

constexpr WORD kFeatureImages = 0x1102;

struct Chunk {
  DWORD imageBytes;
  DWORD offset;
  DWORD length;
  WORD imageId;
  WORD rotation;
  const BYTE* data;
  // From the description.
  WORD x, y, width, height;
  WORD imageWidth, imageHeight;
  DWORD rop;
  BITMAPINFOHEADER info;
  const BYTE* colourTable;  // RGBQUAD entries after the header, for 8-bit images
  DWORD colours;
  bool placed;
  WORD placement[4];
};

DWORD U32(const BYTE* p, DWORD at) { return esc_ReadU32(p + at); }
WORD U16(const BYTE* p, DWORD at) { return esc_ReadU16(p + at); }

// `length` bytes at `offset` lie inside a payload of `total` bytes.
bool Inside(DWORD offset, ULONGLONG length, DWORD total) { return offset <= total && length <= total - offset; }

// The chunk's records, every offset and length inside the payload. 0, or the escape's answer for a refusal.
LONG ReadChunk(ULONG inSize, const BYTE* in, Chunk* c)
{
  if (in == nullptr || inSize < kChunkHeadSize) return -1;
  const DWORD total = U32(in, kChunkTotal);
  if (total != inSize) return ESC_APP_BAD_RECORD;
  const DWORD description = U32(in, kChunkDescription);
  if (description == 0 || !Inside(description, kDescSize, total)) return ESC_APP_BAD_VALUE;
  const BYTE* d = in + description;
  c->imageBytes = U32(in, kChunkImageBytes);
  if (c->imageBytes > kEscImageMaxBytes) return ESC_APP_BAD_VALUE;
  c->offset = U32(in, kChunkOffset);
  c->length = U32(in, kChunkLength);
  c->imageId = U16(in, kChunkImageId);
  c->rotation = U16(in, kChunkRotation);
  c->x = U16(d, kDescX);
  c->y = U16(d, kDescY);
  c->width = U16(d, kDescWidth);
  c->height = U16(d, kDescHeight);
  c->imageWidth = U16(d, kDescImageWidth);
  c->imageHeight = U16(d, kDescImageHeight);
  c->rop = U32(d, kDescRop);
  if (c->rop != kRopSourceCopy) return 0;
  const DWORD data = U32(d, kDescData);
  if (!Inside(data, c->length, total)) return ESC_APP_BAD_RECORD;
  c->data = in + data;
  const DWORD info = U32(d, kDescBitmapInfo);
  if (!Inside(info, sizeof(BITMAPINFOHEADER), total)) return ESC_APP_BAD_VALUE;
  std::memcpy(&c->info, in + info, sizeof c->info);
  c->colourTable = nullptr;
  c->colours = 0;
  if (c->info.biBitCount == 8) {
    c->colours = c->info.biClrUsed != 0 ? c->info.biClrUsed : kPaletteMax;
    if (c->colours > kPaletteMax) return ESC_APP_BAD_VALUE;
    if (!Inside(info + sizeof(BITMAPINFOHEADER), ULONGLONG{c->colours} * 4, total)) return ESC_APP_BAD_VALUE;
    c->colourTable = in + info + sizeof(BITMAPINFOHEADER);
  }
  if (U16(d, kDescReserved) != 0 || U16(d, kDescReserved + 2) != 0) return ESC_APP_BAD_VALUE;
  const DWORD placement = U32(in, kChunkPlacement);
  c->placed = placement != 0;
  if (c->placed) {
    if (!Inside(placement, kPlacementSize, total)) return ESC_APP_BAD_VALUE;
    std::memcpy(c->placement, in + placement, sizeof c->placement);
  }
  return 1;
}

// The image checks: the header's size is the description's, a quarter turn, JPEG or PNG data.
LONG CheckImage(const Chunk& c)
{
  if (c.info.biWidth != c.imageWidth || c.info.biHeight != c.imageHeight) return ESC_APP_BAD_VALUE;
  if (c.rotation != 0 && c.rotation != 90 && c.rotation != 180 && c.rotation != 270) return ESC_APP_BAD_VALUE;
  if (c.info.biCompression == kCompressionJpeg) return 1;
  if (c.info.biCompression != kCompressionPng) return ESC_APP_BAD_VALUE;
  return c.info.biBitCount == 24 || c.info.biBitCount == 8 ? 1 : ESC_APP_BAD_VALUE;
}

// Writes bytes of image data in pieces a raw write takes.
int WriteData(CommandContext* ctx, const BYTE* bytes, DWORD length)
{
  while (length > 0) {
    const DWORD piece = std::min(length, kChunkPiece);
    if (pdl_WriteRawData(ctx, bytes, piece) != 0) return -1;
    bytes += piece;
    length -= piece;
  }
  return 0;
}

// An image dropped before its data was complete: the bytes its header declared are made up with zeros, so
// that the job stays readable past it.
int PadDroppedImage(RenderPdev* pdev)
{
  AppEscapeArea& area = pdev->appEscape;
  int result = 0;
  if (area.currentImage != 0 && area.receivedBytes < area.expectedBytes && pdev->commands != nullptr) {
    static const BYTE kZeros[4096] = {};
    DWORD left = area.expectedBytes - area.receivedBytes;
    while (left > 0 && result == 0) {
      const DWORD piece = std::min<DWORD>(left, sizeof kZeros);
      result = pdl_WriteRawData(pdev->commands, kZeros, piece);
      left -= piece;
    }
  }
  area.currentImage = 0;
  area.expectedBytes = 0;
  area.receivedBytes = 0;
  return result;
}

// The clip of a placed image: its rectangle, or the page's printable area; the drawing layer's clip state
// follows it.
int ClipForImage(RenderPdev* pdev, const Chunk& c)
{
  RECTL rect{0, 0, pdev->printable.width, pdev->printable.length};
  if (c.placed) {
    rect = {c.placement[0], c.placement[1], static_cast<LONG>(c.placement[0]) + c.placement[2],
            static_cast<LONG>(c.placement[1]) + c.placement[3]};
  }
  if (pdl_ResetClip(pdev->commands) != 0) return -1;
  path_ResetClipState(pdev);
  if (pdl_SetClipRect(pdev->commands, rect.left, rect.top, rect.right, rect.bottom) != 0) return -1;
  pdev->clip.state = PATH_CLIP_RECT;
  pdev->clip.rect = rect;
  return 0;
}

int BeginImage(RenderPdev* pdev, const Chunk& c, DWORD expected)
{
  if (ClipForImage(pdev, c) != 0) return -1;
  if (pdl_SetRasterOp(pdev->commands, kRopKindThreeOperand, (c.rop >> 16) & 0xFF) != 0) return -1;
  PdlImageOperands image{};
  image.x = static_cast<FLOAT>(c.x);
  image.y = static_cast<FLOAT>(c.y);
  if (esc_RotationTransform(c.rotation, c.imageWidth, c.imageHeight, c.width, c.height, image.transform) != 0) {
    return -1;
  }
  image.width = c.imageWidth;
  image.height = c.imageHeight;
  image.dataFlag = kImageDataFollows;
  image.compression = static_cast<BYTE>(c.info.biCompression);
  image.dataBytes = expected;
  BYTE palette[kPaletteMax * 3] = {};
  if (c.info.biCompression == kCompressionJpeg) {
    image.colourKind = kKindJpeg;
    image.bitsPerComponent = kJpegBits;
  } else if (c.info.biBitCount == 24) {
    image.colourKind = kKindRgb;
    image.bitsPerComponent = kPngBits;
  } else {
    // The colour table's entries (blue, green, red, reserved) as red, green, blue.
    for (DWORD i = 0; i < c.colours; ++i) {
      palette[i * 3] = c.colourTable[i * 4 + 2];
      palette[i * 3 + 1] = c.colourTable[i * 4 + 1];
      palette[i * 3 + 2] = c.colourTable[i * 4];
    }
    image.colourKind = kKindRgbPalette;
    image.bitsPerComponent = kPngBits;
    image.paletteEntries = static_cast<WORD>(c.colours);
    image.paletteBytes = static_cast<WORD>(c.colours * 3);
    image.palette = palette;
  }
  return pdl_BeginImage(pdev->commands, &image);
}

// The sequence rules: 1 for a chunk that goes on (first says whether it opens the image), else the answer.
LONG FollowSequence(RenderPdev* pdev, const Chunk& c, bool* first)
{
  AppEscapeArea& area = pdev->appEscape;
  *first = false;
  if (c.offset == 0 && c.imageId == 0) {
    // A new image: an unfinished one is dropped.
    if (area.currentImage != 0 && PadDroppedImage(pdev) != 0) return -1;
    area.imageCounter = static_cast<WORD>(area.imageCounter >= kEscImageIdLast ? 1 : area.imageCounter + 1);
    area.currentImage = area.imageCounter;
    area.expectedBytes = c.imageBytes;
    area.receivedBytes = 0;
    *first = true;
  } else if (area.currentImage == 0 || c.imageId != area.currentImage) {
    if (area.currentImage != 0) (void)PadDroppedImage(pdev);
    return ESC_APP_BAD_RECORD;
  }
  if (c.offset != area.receivedBytes) return ESC_APP_BAD_RECORD;
  if (static_cast<ULONGLONG>(area.receivedBytes) + c.length > area.expectedBytes) {
    // More than the image declared: it stays current but can never complete (received above expected), and the
    // bytes a header already declared are made up now.
    const WORD current = area.currentImage;
    if (!*first) (void)PadDroppedImage(pdev);
    area.currentImage = current;
    area.expectedBytes = 0;
    area.receivedBytes = 1;
    return ESC_APP_BAD_RECORD;
  }
  return 1;
}

}  // namespace

LONG esc_ImageChunk(RenderPdev* pdev, ULONG inSize, const BYTE* in)
{
  EscFeatureRow row{};
  if (pdev->appEscape.protocolOn == 0 || esc_FindFeature(pdev, kFeatureImages, &row) == 0) return 0;
  Chunk c{};
  // Every check comes before the sequence moves, so that a refused chunk never leaves an image half declared.
  LONG answer = ReadChunk(inSize, in, &c);
  if (answer != 1) return answer;
  answer = CheckImage(c);
  if (answer != 1) return answer;
  if (job_EnsurePageForDrawing(pdev) != 0 || pdev->commands == nullptr) return -1;
  // The page's queued images go first; flushed before the sequence moves, so that a failure leaves no image
  // current without its header.
  if (img_FlushImageQueue(pdev, 1) != 0) return -1;
  bool first = false;
  answer = FollowSequence(pdev, c, &first);
  if (answer != 1) return answer;
  AppEscapeArea& area = pdev->appEscape;
  const WORD id = area.currentImage;
  if (first && BeginImage(pdev, c, area.expectedBytes) != 0) {
    area.currentImage = 0;  // no header went out: nothing to make up
    return -1;
  }
  area.receivedBytes += c.length;
  if (WriteData(pdev->commands, c.data, c.length) != 0) return -1;
  if (area.receivedBytes == area.expectedBytes) {
    area.currentImage = 0;
    area.expectedBytes = 0;
    area.receivedBytes = 0;
  }
  // The renderer never sees the image's colours: the page counts as colour and its census stops.
  if (job_IsPageColourKnown(pdev) == 0) (void)job_MarkPageColour(pdev);
  (void)clr_StopColourCensus(&pdev->job.census);
  return id;
}
