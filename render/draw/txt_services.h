// What text output calls of the image queue, clip, brush and colour-processing units, with the signatures those
// units are built to. Until a unit lands, its weak stand-in (unbuilt_text_services.cpp) answers.
#pragma once

#include "win/ddi.h"
#include "win/types.h"

struct RenderPdev;
struct ColourProcessor;

// Writes the queued images; 0 ok, -1 failure.
int img_FlushImageQueue(RenderPdev* pdev, int groupEnd);
// Brings the printer clip in line with the clip object (null: no clip). 1 ok, 0 failure.
int path_ApplyClip(RenderPdev* pdev, CLIPOBJ* clip, const RECTL* bounds);
// Turns the brush into printer state for the target (2: fill); with a ROP4 the raster operation too. 1, or 0.
int brush_SelectBrush(RenderPdev* pdev, int target, POINTL* brushOrigin, BRUSHOBJ* brush, ROP4* rop4);
// Processes width x height B, G, R pixels of a solid colour into `out`: 2 grey (one byte), 1 colour (B, G, R),
// -1 failure.
int clr_ProcessSolidColour(ColourProcessor* processor, LONG* detectState, RenderPdev* pdev, void* settings,
                           const BYTE* pixels, BYTE* out, DWORD width, DWORD height, DWORD unused, int colourClass,
                           int trustColour);
