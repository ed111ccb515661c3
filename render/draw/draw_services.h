// What the blit and image units call of the clip, brush and colour-processing units: declared here with the
// signatures those units are built to, defined by them (stand-ins that do nothing until they land).
#pragma once

#include "win/ddi.h"
#include "win/types.h"

struct RenderPdev;
struct ImageQueue;
struct ColourProcessor;

// ---- Clip and brush ---------------------------------------------------------------------------------------------

// Brings the printer clip in line with the clip object (null: no clip) for drawing within `bounds` (whole
// pixels, may be null). 1 ok, 0 failure.
int path_ApplyClip(RenderPdev* pdev, CLIPOBJ* clip, const RECTL* bounds);
// The full form: the clip from `path` or from a stored path copy (`storedBytes` long, `storedCount`
// subpaths) when the clip is complex. 1 ok, 0 failure.
int path_SetClip(RenderPdev* pdev, CLIPOBJ* clip, PATHOBJ* path, const RECTL* bounds, const BYTE* stored,
                 LONG storedBytes, LONG storedCount);
// A stored copy of the path on the global heap (freed with GlobalFree): 1, or 0 on failure.
int path_CopyClipPath(PATHOBJ* path, BYTE** copy, LONG* bytes, LONG* count);

constexpr int kBrushTargetStroke = 1;
constexpr int kBrushTargetFill = 2;
// Turns the brush into printer state for the target; with a ROP4 the raster operation too. 1, or 0.
int brush_SelectBrush(RenderPdev* pdev, int target, POINTL* brushOrigin, BRUSHOBJ* brush, ROP4* rop4);

// ---- Colour processing ------------------------------------------------------------------------------------------

constexpr int kColourClassText = 0;
constexpr int kColourClassGraphics = 1;
constexpr int kColourResultColour = 1;
constexpr int kColourResultGrey = 2;
constexpr int kImageModeDirect = 3;
constexpr int kImageModeQueued = 4;

// Processes `width` x `height` 3-byte pixels of a fill, brush or text colour into `out` (3 bytes a pixel, or 1
// for a grey result). 2 grey, 1 colour, -1 failure.
int clr_ProcessSolidColour(ColourProcessor* processor, LONG* detectState, RenderPdev* pdev, void* settings,
                           const BYTE* pixels, BYTE* out, DWORD width, DWORD height, DWORD unused, int colourClass,
                           int trustColour);
// Chooses the steps of the next image and its enhancement group (flushing the queue when a group ends).
// 0, or -1 when a needed flush failed.
int clr_PrepareImage(ColourProcessor* processor, ImageQueue* queue, void* settings, RenderPdev* pdev,
                     const void* bits, DWORD width, DWORD height, int bitsPerPixel, int rasterOpKind,
                     DWORD rasterOpCode, int groupTag);
// 4 when the current image goes to the enhancement queue, else 3; -1 for null.
int clr_GetImageMode(ColourProcessor* processor);
// Processes an image written directly: kind 4 takes `width` x `height` 3-byte pixels into `out`, kind 11 the
// `paletteCount` 3-byte entries of `palette` into `outPalette`. 2 grey (one byte a pixel or entry), 1 colour,
// -1 or -5 failure.
int clr_ProcessImage(ColourProcessor* processor, const BYTE* pixels, BYTE* out, DWORD width, DWORD height,
                     const BYTE* palette, BYTE* outPalette, DWORD paletteCount, int colourKind, int bits,
                     int allBlackAndWhite);
// The enhancement passes over the queued images. 0 ok, -1, -2 or -6.
int clr_ProcessQueuedImages(ColourProcessor* processor, ImageQueue* queue, int groupEnd);
