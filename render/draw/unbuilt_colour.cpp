// Colour processing, not built yet: every colour and image passes unchanged and no image is queued for the
// enhancement library.
#include <cstring>

#include "render/draw/draw_services.h"

// Passes pixels through as they are, while the queue and preparation entries answer 0 without
// reading their arguments. The two processing entries copy what the caller hands in and report a
// colour result, or -1 when they cannot. Sizes are widened to size_t before multiplying, so a
// large width times height does not wrap at 32 bits.
int clr_ProcessSolidColour(ColourProcessor*, LONG*, RenderPdev*, void*, const BYTE* pixels, BYTE* out, DWORD width,
                           DWORD height, DWORD, int, int)
{
  if (pixels == nullptr || out == nullptr) return -1;
  // memmove allows `out` to be the same buffer as `pixels`.
  std::memmove(out, pixels, static_cast<size_t>(width) * height * 3);
  return kColourResultColour;
}

int clr_PrepareImage(ColourProcessor*, ImageQueue*, void*, RenderPdev*, const void*, DWORD, DWORD, int, int, DWORD,
                     int)
{
  return 0;
}

int clr_GetImageMode(ColourProcessor* processor) { return processor == nullptr ? -1 : kImageModeDirect; }

int clr_ProcessImage(ColourProcessor*, const BYTE* pixels, BYTE* out, DWORD width, DWORD height,
                     const BYTE* palette, BYTE* outPalette, DWORD paletteCount, int colourKind, int, int)
{
  // Kind 4 carries its colours in the pixels, three bytes each.
  if (colourKind == 4 && pixels != nullptr && out != nullptr) {
    std::memmove(out, pixels, static_cast<size_t>(width) * height * 3);
    return kColourResultColour;
  }
  // For kind 11 only the palette is copied and `out` stays untouched; 256 entries make 768 bytes.
  if (colourKind == 11 && palette != nullptr && outPalette != nullptr) {
    std::memmove(outPalette, palette, static_cast<size_t>(paletteCount) * 3);
    return kColourResultColour;
  }
  return -1;
}

int clr_ProcessQueuedImages(ColourProcessor*, ImageQueue*, int) { return 0; }
