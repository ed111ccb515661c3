// Colour processing, not built yet: colours pass unchanged and count as colour.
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
