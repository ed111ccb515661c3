// Brushes: realisation of the engine's brushes into DriverBrush records, the mix codes of raster operations in
// both directions, and brush selection as printer colour, hatch or pattern state.
#include "render/draw/brush.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/draw/clr_page.h"
#include "render/draw/clr_process.h"
#include "render/draw/cmd_context.h"
#include "render/draw/pdl_opcodes.h"
#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/render_pdev.h"
#include "win/ddi_services.h"
#include "win/windows.h"

namespace {

// Stores the engine's pattern and hatch brushes as self-contained records and later turns a brush
// into printer state. brush_RealizeBrush writes header, rows and colour table into one block;
// brush_SelectBrush fetches and checks that block, sets the mix and sends a hatch, one-bit pattern
// or colour pattern. Solid brushes need no record and go out as a plain colour or, for patterned
// stamps, a see-through pattern. Colours that are drawn opaquely pass through
// brush_ProcessColours, which shows them to the page's colour detection before converting them.
// The mix functions translate between ROP codes and the 1-16 mix codes by one table.
constexpr ULONG kRealizedColour = 0xFFFFFFFF;  // iSolidColor of a brush the driver realises
constexpr ROP4 kRop4NotDestination = 0x5555;
constexpr DWORD kMixNotDestination = 6;
constexpr DWORD kMixDestination = 11;          // destination unchanged: a hatch's background lets it show
constexpr DWORD kMixCopyPen = 13;
constexpr SHORT kRasterOpMix = 1;              // AL kind of the binary mixes
constexpr BYTE kHatchCodeBase = 2;             // hatch index 0-5 is sent as 2-7
constexpr BYTE kBackgroundOpaque = 1;
constexpr BYTE kBackgroundTransparent = 2;
constexpr BYTE kPatternPlanes = 1;
constexpr int kDetectRgb = 4;
constexpr int kDetectRgbBits = 24;

// ROP3 values that use only pattern and destination, in the order of their mix codes 1-16.
constexpr BYTE kMixRop3[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                               0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};

// Strictly rising values also rule out duplicates, so the lookup in brush_Rop3ToMix can match one
// entry at most.
constexpr bool MixTableAscends()
{
  for (int i = 1; i < 16; ++i) {
    if (kMixRop3[i] <= kMixRop3[i - 1]) return false;
  }
  return true;
}
static_assert(MixTableAscends(), "each ROP3 maps to one mix");

// The three bytes of a pixel in memory (blue, green, red) from a device colour 0x00RRGGBB, and back to the
// R, G, B order of the colour operators.
void ColourToPixel(DWORD colour, BYTE pixel[3])
{
  pixel[0] = static_cast<BYTE>(colour);
  pixel[1] = static_cast<BYTE>(colour >> 8);
  pixel[2] = static_cast<BYTE>(colour >> 16);
}

void PixelToRgb(const BYTE pixel[3], BYTE rgb[3])
{
  rgb[0] = pixel[2];
  rgb[1] = pixel[1];
  rgb[2] = pixel[0];
}

const BYTE* RecordBytes(const DriverBrush* brush) { return reinterpret_cast<const BYTE*>(brush); }

// A realised record read back from the engine: its table and rows must lie inside it.
bool RecordHolds(const DriverBrush* brush)
{
  // Worked out in 64 bits so that large offsets or counts cannot wrap around and appear to fit.
  const std::uint64_t table = std::uint64_t{brush->colourOffset} + std::uint64_t{4} * brush->colourCount;
  if (brush->size < sizeof(DriverBrush) || table > brush->size) return false;
  // A hatch has no rows, so its size and row fields are not tested.
  if (brush->hatch < BRUSH_FIRST_PATTERN) return true;
  if (brush->width <= 0 || brush->height <= 0) return false;
  const std::uint64_t rows = std::uint64_t{brush->rowsOffset} + std::uint64_t{brush->rowBytes} * brush->height;
  // The rows may not overlap the header. Whether one row is long enough for its pixels is left to
  // the pattern functions, which know the format.
  return brush->rowsOffset >= sizeof(DriverBrush) && rows <= brush->size;
}

DWORD TableEntry(const DriverBrush* brush, DWORD index)
{
  DWORD value = 0;
  // Copied bytewise because the table's offset comes from the record and need not be aligned for a
  // DWORD.
  std::memcpy(&value, RecordBytes(brush) + brush->colourOffset + std::size_t{4} * index, sizeof value);
  return value;
}

const BYTE* Row(const DriverBrush* brush, LONG y)
{
  return RecordBytes(brush) + brush->rowsOffset + std::size_t{brush->rowBytes} * static_cast<DWORD>(y);
}

// One colour through detection and processing: the R, G, B bytes (or the grey byte) and its colour kind.
struct SelectedColour {
  BYTE bytes[3];
  BYTE kind;
};

// A grey result fills only the first byte and leaves the others 0. A failure in
// brush_ProcessColours arrives as 0, matches neither result code and ends in false.
bool ProcessColour(RenderPdev* pdev, DWORD colour, SelectedColour* out)
{
  BYTE pixel[3];
  ColourToPixel(colour, pixel);
  BYTE processed[3] = {};
  const int result = brush_ProcessColours(pdev, pixel, 1, 1, processed);
  if (result == CLR_RESULT_GREY) {
    *out = SelectedColour{{processed[0], 0, 0}, PDL_COLOUR_GREY};
    return true;
  }
  if (result != CLR_RESULT_COLOUR) return false;
  out->kind = PDL_COLOUR_RGB;
  PixelToRgb(processed, out->bytes);
  return true;
}

// The background of a hatch or one-bit pattern: see-through where the ROP4 leaves the destination under the
// background, else the processed colour, opaque.
bool SetBackground(RenderPdev* pdev, BYTE target, const ROP4* rop4, DWORD colour)
{
  CommandContext* ctx = pdev->commands;
  // The high byte of the ROP4 governs the background: AA is mix 11, destination unchanged, so
  // 0xAAF0 gives a see-through background. That colour goes out unprocessed and is not shown to
  // the page's detection. A null ROP4 means opaque.
  if (rop4 != nullptr && brush_Rop3ToMix(static_cast<BYTE>(*rop4 >> 8)) == kMixDestination) {
    BYTE pixel[3];
    BYTE rgb[3];
    ColourToPixel(colour, pixel);
    PixelToRgb(pixel, rgb);
    return pdl_SetPatternBackground(ctx, target, PDL_COLOUR_RGB, kBackgroundTransparent, rgb) == 0;
  }
  SelectedColour background{};
  if (!ProcessColour(pdev, colour, &background)) return false;
  return pdl_SetPatternBackground(ctx, target, background.kind, kBackgroundOpaque, background.bytes) == 0;
}

int SelectSolid(RenderPdev* pdev, BYTE target, DWORD colour)
{
  CommandContext* ctx = pdev->commands;
  // Both conditions are needed; a stamp without a pattern takes the ordinary colour path below.
  if (job_IsOverlayDrawing(pdev) != 0 && job_IsStampPatterned(pdev) != 0) {
    // A patterned stamp is drawn see-through: the colour is counted for the page and never sent plain.
    BYTE pixel[3];
    BYTE rgb[3];
    ColourToPixel(colour, pixel);
    if (clr_DetectPdevColour(pdev, pixel, 1, 1, nullptr, 0, kDetectRgb, kDetectRgbBits) != 0) return 0;
    PixelToRgb(pixel, rgb);
    return pdl_SetSeeThroughPattern(ctx, target, rgb) == 0 ? 1 : 0;
  }
  SelectedColour selected{};
  if (!ProcessColour(pdev, colour, &selected)) return 0;
  return pdl_SetColour(ctx, target, selected.kind, selected.bytes) == 0 ? 1 : 0;
}

int SelectHatch(RenderPdev* pdev, BYTE target, POINTL origin, const DriverBrush* brush, const ROP4* rop4)
{
  // Entry 0 is the background and entry 1 the lines, so a record made without a colour table is
  // refused here.
  if (brush->colourCount < 2) return 0;
  if (!SetBackground(pdev, target, rop4, TableEntry(brush, 0))) return 0;
  SelectedColour hatch{};
  if (!ProcessColour(pdev, TableEntry(brush, 1), &hatch)) return 0;
  // The caller has already checked that the index is below BRUSH_FIRST_PATTERN; index 3 is sent as
  // 5.
  const BYTE code = static_cast<BYTE>(kHatchCodeBase + brush->hatch);
  return pdl_SetHatchPattern(pdev->commands, origin.x, origin.y, target, hatch.kind, code, hatch.bytes) == 0 ? 1 : 0;
}

int SelectMonoPattern(RenderPdev* pdev, BYTE target, POINTL origin, const DriverBrush* brush, const ROP4* rop4)
{
  if (brush->colourCount < 2 || brush->width > BRUSH_MAX_SIDE || brush->height > BRUSH_MAX_SIDE) return 0;
  // The table is read the other way round from a hatch: entry 1 is the background and entry 0 the
  // pattern colour.
  if (!SetBackground(pdev, target, rop4, TableEntry(brush, 1))) return 0;
  SelectedColour colour{};
  if (!ProcessColour(pdev, TableEntry(brush, 0), &colour)) return 0;
  // Rows go out packed to whole bytes, top row first.
  const std::size_t packed = (static_cast<std::size_t>(brush->width) + 7) / 8;
  // Keeps the copy below from reading past a row whose recorded length is too short for its width.
  if (packed > brush->rowBytes) return 0;
  std::vector<BYTE> bits(packed * static_cast<std::size_t>(brush->height));
  for (LONG y = 0; y < brush->height; ++y) std::memcpy(bits.data() + packed * y, Row(brush, y), packed);
  return pdl_SetMonoPattern(pdev->commands, origin.x, origin.y, target, colour.kind, colour.bytes,
                            static_cast<WORD>(brush->width), static_cast<WORD>(brush->height), bits.data()) == 0
             ? 1
             : 0;
}

DWORD BitsPerPixel(DWORD format)
{
  switch (format) {
    case BRUSH_FORMAT_4BPP: return 4;
    case BRUSH_FORMAT_8BPP: return 8;
    case BRUSH_FORMAT_24BPP: return 24;
    default: return 0;
  }
}

// The pattern's pixels as 3-byte pixels, top row first and unpadded; palette indices past the table take its
// last entry.
void ExpandPattern(const DriverBrush* brush, DWORD bits, BYTE* out)
{
  // Callers must rule out an empty table for palette formats, because a count of 0 would wrap
  // around here. The 24-bit path never uses this value.
  const DWORD last = brush->colourCount - 1;
  for (LONG y = 0; y < brush->height; ++y) {
    const BYTE* row = Row(brush, y);
    for (LONG x = 0; x < brush->width; ++x, out += 3) {
      if (bits == 24) {
        std::memcpy(out, row + std::size_t{3} * x, 3);
        continue;
      }
      // In the 4-bit format the left pixel is the high half of the byte: 0x3A holds index 3, then
      // index 10.
      DWORD index = bits == 8 ? row[x] : (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
      if (index > last) index = last;
      ColourToPixel(TableEntry(brush, index), out);
    }
  }
}

int SelectColourPattern(RenderPdev* pdev, BYTE target, POINTL origin, const DriverBrush* brush)
{
  const DWORD bits = BitsPerPixel(brush->format);
  if (bits == 0 || brush->width > BRUSH_MAX_SIDE || brush->height > BRUSH_MAX_SIDE) return 0;
  if (bits != 24 && brush->colourCount == 0) return 0;
  // The printer takes (24 / bits) x the stored row bytes x height: the pixels, then zero bytes.
  const std::uint64_t length = std::uint64_t{24 / bits} * brush->rowBytes * static_cast<DWORD>(brush->height);
  // For a width of 5 and a height of 8 at 8 bits the stored rows are 8 bytes, so length is 3 x 8 x
  // 8 = 192 and pixels is 3 x 5 x 8 = 120. The last 72 bytes stay zero.
  const std::uint64_t pixels = std::uint64_t{3} * static_cast<DWORD>(brush->width) * static_cast<DWORD>(brush->height);
  // The first test also proves that each stored row holds its pixels, which ExpandPattern relies
  // on. The second keeps the length within the LONG passed to the printer call.
  if (length < pixels || length > 0x7FFFFFFF) return 0;
  std::vector<BYTE> source(static_cast<std::size_t>(pixels));
  ExpandPattern(brush, bits, source.data());
  std::vector<BYTE> data(static_cast<std::size_t>(length), 0);
  const int result = brush_ProcessColours(pdev, source.data(), static_cast<DWORD>(brush->width),
                                          static_cast<DWORD>(brush->height), data.data());
  if (result != CLR_RESULT_COLOUR && result != CLR_RESULT_GREY) return 0;
  const bool grey = result == CLR_RESULT_GREY;
  // Grey takes one byte per pixel instead of three, so a length of 192 is sent as 64.
  const LONG count = static_cast<LONG>(grey ? length / 3 : length);
  return pdl_SetColourPattern(pdev->commands, origin.x, origin.y, target, grey ? PDL_COLOUR_GREY : PDL_COLOUR_RGB,
                              PDL_COMPONENT_BITS, static_cast<SHORT>(brush->width), static_cast<SHORT>(brush->height),
                              kPatternPlanes, count, data.data()) == 0
             ? 1
             : 0;
}

// Bits of a stored row for a pattern surface format; 0 for a format that cannot be realised.
std::uint64_t RowBits(ULONG format, std::uint64_t width)
{
  switch (format) {
    case BMF_1BPP: return width;
    case BMF_4BPP: return width * 4;
    case BMF_8BPP: return width * 8;
    case BMF_16BPP:
    case BMF_24BPP:
    case BMF_32BPP: return width * 24;
    default: return 0;
  }
}

// Bits of a source row as the surface holds it.
std::uint64_t SourceRowBits(ULONG format, std::uint64_t width)
{
  switch (format) {
    case BMF_16BPP: return width * 16;
    case BMF_32BPP: return width * 32;
    default: return RowBits(format, width);
  }
}

DWORD StoredFormat(ULONG format)
{
  return format == BMF_16BPP || format == BMF_24BPP || format == BMF_32BPP ? BRUSH_FORMAT_24BPP
                                                                           : static_cast<DWORD>(format);
}

void CopyRow(ULONG format, const BYTE* source, BYTE* target, LONG width, std::size_t rowBytes, XLATEOBJ* translate)
{
  // Indexed rows are copied unchanged, padding included; their colours are looked up later in the
  // record's table. This is why the caller requires a stride of at least rowBytes for them.
  if (format == BMF_1BPP || format == BMF_4BPP || format == BMF_8BPP) {
    std::memcpy(target, source, rowBytes);
    return;
  }
  for (LONG x = 0; x < width; ++x, target += 3) {
    if (format == BMF_24BPP) {
      std::memcpy(target, source + std::size_t{3} * x, 3);
      continue;
    }
    ULONG pixel = 0;
    if (format == BMF_16BPP) {
      WORD value = 0;
      std::memcpy(&value, source + std::size_t{2} * x, sizeof value);
      pixel = value;
    } else {
      std::memcpy(&pixel, source + std::size_t{4} * x, sizeof pixel);
    }
    // The translation yields a device colour, which is then stored blue first like the 24-bit
    // pixels.
    ColourToPixel(XLATEOBJ_iXlate(translate, pixel), target);
  }
}

BOOL Refuse(DWORD error)
{
  SetLastError(error);
  return FALSE;
}

}  // namespace

DWORD brush_Rop3ToMix(BYTE rop3)
{
  for (DWORD i = 0; i < 16; ++i) {
    if (kMixRop3[i] == rop3) return i + 1;
  }
  // ROP3 codes that are not in the table, such as those that use a source, are treated as a copy
  // of the pattern.
  return kMixCopyPen;
}

DWORD brush_Rop4ToMix(ROP4 rop4)
{
  // The background mix goes in the high byte: 0xAAF0 becomes 11 x 256 + 13, or 0x0B0D.
  return brush_Rop3ToMix(static_cast<BYTE>(rop4 >> 8)) * 256 + brush_Rop3ToMix(static_cast<BYTE>(rop4));
}

ROP4 brush_MixToRop4(MIX mix)
{
  // Only four bits of each code are kept, so mix 16 arrives as 0 and must map to FF; codes 1-15
  // index the table directly. 0x0B0D turns back into 0xAAF0.
  const auto rop3 = [](DWORD code) -> ROP4 { return code == 0 ? 0xFF : kMixRop3[code - 1]; };
  return (rop3((mix >> 8) & 0x0F) << 8) | rop3(mix & 0x0F);
}

BOOL brush_RealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ* translate, ULONG hatch)
{
  if (brush == nullptr || target == nullptr || pattern == nullptr || translate == nullptr ||
      pdev_IsValid(reinterpret_cast<const RenderPdev*>(target->dhpdev)) == 0) {
    return Refuse(ERROR_INVALID_PARAMETER);
  }
  const ULONG format = pattern->iBitmapFormat;
  const LONG width = pattern->sizlBitmap.cx;
  const LONG height = pattern->sizlBitmap.cy;
  if (width < 0 || height < 0) return Refuse(ERROR_INVALID_PARAMETER);
  const bool rows = hatch >= BRUSH_FIRST_PATTERN;
  std::uint64_t rowBytes = 0;
  if (rows) {
    // One pixel's width is enough to tell an unsupported format, since RowBits returns 0 for it at
    // any width.
    if (RowBits(format, 1) == 0) return Refuse(ERROR_NOT_SUPPORTED);
    // Rounded up to whole 32-bit units: 5 pixels of a 16-bit surface are stored as 120 bits, which
    // take 16 bytes.
    rowBytes = (RowBits(format, static_cast<std::uint64_t>(width)) + 31) / 32 * 4;
  }
  // Without a translation table the record has no colours. Hatches and one-bit or palette patterns
  // are then refused on selection, while 24-bit ones need none.
  const DWORD count = (translate->flXlate & XO_TABLE) != 0 && translate->pulXlate != nullptr ? translate->cEntries : 0;
  const std::uint64_t rowSpace = rows ? rowBytes * static_cast<std::uint64_t>(height) : 0;
  const std::uint64_t size = sizeof(DriverBrush) + rowSpace + std::uint64_t{4} * count;
  // The sum is 64 bits wide and is tested before it is narrowed for the allocation and the header
  // fields.
  if (size > BRUSH_MAX_BYTES) return Refuse(ERROR_NOT_ENOUGH_MEMORY);

  // The rows are read through the surface's stride: every source row must hold its pixels.
  const std::uint64_t sourceRow = (SourceRowBits(format, static_cast<std::uint64_t>(width)) + 7) / 8;
  // A negative lDelta means that the rows run upwards in memory; only its magnitude counts for the
  // length of a row.
  const std::uint64_t stride = pattern->lDelta < 0 ? 0 - static_cast<std::int64_t>(pattern->lDelta)
                                                   : static_cast<std::uint64_t>(pattern->lDelta);
  const bool sourceReadable = pattern->pvScan0 != nullptr && stride >= sourceRow &&
                              (format > BMF_8BPP || stride >= rowBytes);
  // Hatches and empty patterns copy no rows, so their surface bits may be missing.
  if (rows && height > 0 && width > 0 && !sourceReadable) return Refuse(ERROR_INVALID_PARAMETER);

  auto* record = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(brush, static_cast<ULONG>(size)));
  if (record == nullptr) return Refuse(ERROR_NOT_ENOUGH_MEMORY);
  DriverBrush head{};
  head.width = width;
  head.height = height;
  head.format = StoredFormat(format);
  // The copy loop writes the top row first whatever the direction of the surface, so the stored
  // rows are always top-down.
  head.flags = static_cast<DWORD>(pattern->fjBitmap) | BMF_TOPDOWN;
  head.colourCount = count;
  // The table follows the rows. Places are kept as offsets from the start of the record, so it
  // holds no pointers to the pattern or the translation.
  head.colourOffset = static_cast<DWORD>(sizeof(DriverBrush) + rowSpace);
  head.hatch = hatch;
  head.rowBytes = static_cast<DWORD>(rowBytes);
  head.rowsOffset = sizeof(DriverBrush);
  head.size = static_cast<DWORD>(size);
  std::memcpy(record, &head, sizeof head);
  if (count != 0) std::memcpy(record + head.colourOffset, translate->pulXlate, std::size_t{4} * count);
  // An empty pattern is still realised, with its header and table only, but RecordHolds turns it
  // down when it is selected.
  if (rows && width > 0) {
    const auto* scan0 = static_cast<const BYTE*>(pattern->pvScan0);
    for (LONG y = 0; y < height; ++y) {
      // Scan 0 is the top row, and a signed stride reaches the next one in either direction.
      const BYTE* source = scan0 + static_cast<std::ptrdiff_t>(y) * pattern->lDelta;
      CopyRow(format, source, record + head.rowsOffset + rowBytes * static_cast<std::uint64_t>(y), width,
              static_cast<std::size_t>(rowBytes), translate);
    }
  }
  brush->pvRbrush = record;
  return TRUE;
}

int brush_SelectBrush(RenderPdev* pdev, BYTE target, const POINTL* origin, BRUSHOBJ* brush, const ROP4* rop4)
{
  if (pdev == nullptr || pdev->commands == nullptr) return 0;
  CommandContext* ctx = pdev->commands;
  if (brush == nullptr) {
    // With no brush the only operation that still makes sense is inverting the destination, which
    // needs no pattern; 0x5555 is sent as mix 6.
    if (rop4 == nullptr || *rop4 != kRop4NotDestination) return 0;
    return pdl_SetRasterOp(ctx, kRasterOpMix, kMixNotDestination) == 0 ? 1 : 0;
  }
  // A solid brush is told by its colour: a realised pattern can carry any hatch index.
  const bool solid = brush->iSolidColor != kRealizedColour;
  const DriverBrush* realized = nullptr;
  if (!solid) {
    realized = static_cast<const DriverBrush*>(BRUSHOBJ_pvGetRbrush(brush));
    // The record is checked before anything is sent, so an unusable one leaves the printer's
    // raster operation as it was.
    if (realized == nullptr || !RecordHolds(realized)) return 0;
  }
  // Only the low byte, the foreground operation, sets the mix; the hatch and one-bit paths use the
  // high byte for the background. A null ROP4 leaves the raster operation that the caller has set,
  // as blt_ImageBlt does.
  if (rop4 != nullptr && pdl_SetRasterOp(ctx, kRasterOpMix, brush_Rop3ToMix(static_cast<BYTE>(*rop4))) != 0) return 0;
  if (solid) return SelectSolid(pdev, target, brush->iSolidColor);
  const POINTL at = origin != nullptr ? *origin : POINTL{0, 0};
  if (realized->hatch < BRUSH_FIRST_PATTERN) return SelectHatch(pdev, target, at, realized, rop4);
  if (realized->format == BRUSH_FORMAT_1BPP) return SelectMonoPattern(pdev, target, at, realized, rop4);
  return SelectColourPattern(pdev, target, at, realized);
}

int brush_ProcessColours(RenderPdev* pdev, const BYTE* pixels, DWORD width, DWORD height, BYTE* out)
{
  if (pdev == nullptr || pixels == nullptr || out == nullptr) return 0;
  // Runs before the conversion so that the page is judged by the original colours, even when the
  // result turns out grey.
  if (clr_DetectPdevColour(pdev, pixels, width, height, nullptr, 0, kDetectRgb, kDetectRgbBits) != 0) return 0;
  RsetPdevSettings settings = pdev_Settings(pdev);
  const int result = clr_ProcessSolidColour(pdev->colour, pdev->jobBlock.detectState, pdev, &settings, pixels, out,
                                            width, height, 0, CLR_CLASS_GRAPHICS, 1);
  // Any other result is folded into 0, so callers have a single failure value to test.
  return result == CLR_RESULT_COLOUR || result == CLR_RESULT_GREY ? result : 0;
}
