// Colour processing of the renderer's colours: grey conversion of neutral colours, brightness and contrast,
// tone object, profiles, colour matrices and forcing to black, as the document's settings ask.
#pragma once

#include "win/types.h"

struct RenderPdev;
struct ColourProcessor;
struct ImageQueue;
struct RsetPdevSettings;

// Creates the document's processor from its settings: matrices, grey gains, tone object or profiles, and the
// image-enhancement library (the driver folder joined with model string 4, its data file string 1). A profile
// that cannot be used is reported with resource string 1 of `resources`. 0 ok; -1 bad arguments; -2 no memory;
// -3 / -4 first / second profile refused and the user chose to cancel (nothing is left allocated).
[[nodiscard]] int clr_CreateColourProcessor(ColourProcessor** out, const RsetPdevSettings* settings,
                                            HMODULE resources, HANDLE printer);
// Frees the objects (a shared profile once), ends the enhancement handle and unloads the library: 0, -1 null.
int clr_FreeColourProcessor(ColourProcessor* processor);

// Object classes of a solid colour.
constexpr int CLR_CLASS_TEXT = 0;
constexpr int CLR_CLASS_GRAPHICS = 1;
// Results.
constexpr int CLR_RESULT_COLOUR = 1;
constexpr int CLR_RESULT_GREY = 2;

// Processes width x height 3-byte pixels (blue, green, red) of one fill, brush or text colour into `out`
// (3 bytes a pixel; 1 byte, the density, for a grey result). With `trustColour` the detection state of the
// last test answers whether the pixels are neutral. 2 grey, 1 colour, -1 failure, -5 too large. Without a
// processor the pixels are copied as they are (colour).
[[nodiscard]] int clr_ProcessSolidColour(ColourProcessor* processor, LONG* detectState, RenderPdev* pdev,
                                         const RsetPdevSettings* settings, const BYTE* pixels, BYTE* out,
                                         DWORD width, DWORD height, DWORD unused, int objectClass,
                                         int trustColour);

// Image modes.
constexpr int CLR_IMAGE_DIRECT = 3;
constexpr int CLR_IMAGE_QUEUED = 4;  // the image goes to the enhancement queue

// Chooses the steps of the next image and its enhancement group (flushing the document's queue when a group
// ends). `groupTag` tells apart the callers whose images may form one group. 0 (also without a processor), or
// -1 when a needed flush failed.
[[nodiscard]] int clr_PrepareImage(ColourProcessor* processor, ImageQueue* queue, const RsetPdevSettings* settings,
                                   RenderPdev* pdev, const void* bits, DWORD width, DWORD height, int bitsPerPixel,
                                   int rasterOpKind, DWORD rasterOpCode, int groupTag);
// 4 when the current image goes to the enhancement queue, else 3; -1 for null.
[[nodiscard]] int clr_GetImageMode(ColourProcessor* processor);
// Processes an image written directly: kind 4 takes width x height 3-byte pixels into `out`, kind 11 the
// `paletteCount` 3-byte entries of `palette` into `outPalette` (either may be its input: the steps work in
// place). 2 grey (one byte a pixel or entry), 1 colour, -1 or -5 failure. Without a processor the pixels or the entries are copied as they are (colour).
[[nodiscard]] int clr_ProcessImage(ColourProcessor* processor, const BYTE* pixels, BYTE* out, DWORD width,
                                   DWORD height, const BYTE* palette, BYTE* outPalette, DWORD paletteCount,
                                   int colourKind, int bits, int allBlackAndWhite);
// The enhancement passes over the queued images; `groupEnd` 0 when the flush is forced by a memory shortage
// (the library then sees nothing). 0 ok (also without a processor: nothing to apply), -1 queue failure, -2 no
// memory, -6 the library failed.
[[nodiscard]] int clr_ProcessQueuedImages(ColourProcessor* processor, ImageQueue* queue, int groupEnd);
