// Brushes: the driver's compact copy of a realised brush (DriverBrush, in memory the engine owns), the mix codes
// of raster operations, and the selection of a brush as printer state.
#pragma once

#include <cstddef>

#include "win/ddi.h"
#include "win/types.h"

struct RenderPdev;

// Brush targets.
constexpr BYTE BRUSH_TARGET_STROKE = 1;
constexpr BYTE BRUSH_TARGET_FILL = 2;

// Pattern formats of a DriverBrush: the surface's for 1, 4 and 8 bits; 16, 24 and 32-bit patterns are stored
// converted to 3-byte pixels.
constexpr DWORD BRUSH_FORMAT_1BPP = 1;
constexpr DWORD BRUSH_FORMAT_4BPP = 2;
constexpr DWORD BRUSH_FORMAT_8BPP = 3;
constexpr DWORD BRUSH_FORMAT_24BPP = 5;

// Hatch indices below this are the standard hatches, which store no rows.
constexpr DWORD BRUSH_FIRST_PATTERN = 6;
// A realisation larger than this is refused.
constexpr ULONG BRUSH_MAX_BYTES = 16u * 1024 * 1024;
// Patterns wider or higher than this cannot be sent.
constexpr LONG BRUSH_MAX_SIDE = 32767;

// The header of a realised brush; the pattern rows follow it, then the colour table.
struct DriverBrush {
  LONG width;          // the pattern surface's size
  LONG height;
  DWORD format;        // BRUSH_FORMAT_*
  DWORD flags;         // the surface's fjBitmap with BMF_TOPDOWN set: rows are stored top first
  DWORD colourCount;   // entries of the colour table (0x00RRGGBB each)
  DWORD colourOffset;  // of the colour table from the start of the record
  DWORD hatch;         // the engine's hatch index; below BRUSH_FIRST_PATTERN no rows are stored
  DWORD rowBytes;      // stored row length, a multiple of 4
  DWORD rowsOffset;    // of the first row from the start of the record
  DWORD size;          // of the whole record
};
static_assert(sizeof(DriverBrush) == 40);
static_assert(offsetof(DriverBrush, format) == 8 && offsetof(DriverBrush, colourCount) == 16);
static_assert(offsetof(DriverBrush, hatch) == 24);

// ROP3 to the printer's binary mix code 1-16 (13, copy pen, for a ROP3 that uses more than pattern and
// destination). The ROP4 form answers (mix of the background byte) x 256 + mix of the foreground byte.
[[nodiscard]] DWORD brush_Rop3ToMix(BYTE rop3);
[[nodiscard]] DWORD brush_Rop4ToMix(ROP4 rop4);
// Engine mix codes (foreground in bits 0-3, background in bits 8-11) to a ROP4; mix 0 (16) gives 0xFF.
[[nodiscard]] ROP4 brush_MixToRop4(MIX mix);

// Turns the brush into printer state for the target (BRUSH_TARGET_*): the raster operation of the ROP4's
// foreground byte when one is given, then a solid colour, a hatch, a one-bit or a colour pattern. A null brush
// only sets the raster operation of ROP4 0x5555. 1 selected, 0 failure.
[[nodiscard]] int brush_SelectBrush(RenderPdev* pdev, BYTE target, const POINTL* origin, BRUSHOBJ* brush,
                                    const ROP4* rop4);

// Page colour detection over width x height 3-byte pixels (blue, green, red), then colour processing of the
// graphics class into `out` (3 bytes a pixel, or 1 for a grey result). 1 colour, 2 grey, 0 failure.
[[nodiscard]] int brush_ProcessColours(RenderPdev* pdev, const BYTE* pixels, DWORD width, DWORD height, BYTE* out);
