// Colour processing of the renderer's colours: grey conversion of neutral colours, brightness and contrast,
// tone object, profiles, colour matrices and forcing to black, as the document's settings ask.
#pragma once

#include "win/types.h"

struct RenderPdev;
struct ColourProcessor;
struct RsetPdevSettings;

// Object classes of a solid colour.
constexpr int CLR_CLASS_TEXT = 0;
constexpr int CLR_CLASS_GRAPHICS = 1;
// Results.
constexpr int CLR_RESULT_COLOUR = 1;
constexpr int CLR_RESULT_GREY = 2;

// Processes width x height 3-byte pixels (blue, green, red) of one fill, brush or text colour into `out`
// (3 bytes a pixel; 1 byte, the density, for a grey result). With `trustColour` the detection state of the
// last test answers whether the pixels are neutral. 2 grey, 1 colour, -1 failure.
[[nodiscard]] int clr_ProcessSolidColour(ColourProcessor* processor, LONG* detectState, RenderPdev* pdev,
                                         const RsetPdevSettings* settings, const BYTE* pixels, BYTE* out,
                                         DWORD width, DWORD height, DWORD unused, int objectClass,
                                         int trustColour);
