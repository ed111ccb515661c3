// Colour processing, not built yet: colours and images pass unchanged and count as colour, and no image is
// queued for the enhancement library.
#include <cstddef>
#include <cstring>

#include "render/draw/clr_process.h"

int clr_ProcessSolidColour(ColourProcessor*, LONG*, RenderPdev*, const RsetPdevSettings*, const BYTE* pixels,
                           BYTE* out, DWORD width, DWORD height, DWORD, int, int)
{
  if (pixels == nullptr || out == nullptr) return -1;
  if (out != pixels) std::memcpy(out, pixels, std::size_t{3} * width * height);
  return CLR_RESULT_COLOUR;
}

int clr_PrepareImage(ColourProcessor*, ImageQueue*, const RsetPdevSettings*, RenderPdev*, const void*, DWORD, DWORD,
                     int, int, DWORD, int)
{
  return 0;
}

int clr_GetImageMode(ColourProcessor* processor) { return processor == nullptr ? -1 : CLR_IMAGE_DIRECT; }

int clr_ProcessImage(ColourProcessor*, const BYTE* pixels, BYTE* out, DWORD width, DWORD height,
                     const BYTE* palette, BYTE* outPalette, DWORD paletteCount, int colourKind, int, int)
{
  if (colourKind == 4 && pixels != nullptr && out != nullptr) {
    std::memmove(out, pixels, std::size_t{3} * width * height);
    return CLR_RESULT_COLOUR;
  }
  if (colourKind == 11 && palette != nullptr && outPalette != nullptr) {
    std::memmove(outPalette, palette, std::size_t{3} * paletteCount);
    return CLR_RESULT_COLOUR;
  }
  return -1;
}

int clr_ProcessQueuedImages(ColourProcessor*, ImageQueue*, int) { return 0; }
