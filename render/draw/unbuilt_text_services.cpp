// Weak stand-ins of the units text output calls and that are not built yet: no image is queued, the clip and
// brushes set nothing, and colours pass unchanged. A unit's own definition replaces its stand-in at link time.
#include <cstring>

#include "render/draw/txt_services.h"

__attribute__((weak)) int img_FlushImageQueue(RenderPdev* pdev, int) { return pdev != nullptr ? 0 : -1; }

__attribute__((weak)) int path_ApplyClip(RenderPdev* pdev, CLIPOBJ*, const RECTL*) { return pdev != nullptr ? 1 : 0; }

__attribute__((weak)) int brush_SelectBrush(RenderPdev* pdev, int, POINTL*, BRUSHOBJ*, ROP4*)
{
  return pdev != nullptr ? 1 : 0;
}

__attribute__((weak)) int clr_ProcessSolidColour(ColourProcessor*, LONG*, RenderPdev*, void*, const BYTE* pixels,
                                                 BYTE* out, DWORD width, DWORD height, DWORD, int, int)
{
  if (pixels == nullptr || out == nullptr) return -1;
  std::memmove(out, pixels, static_cast<size_t>(width) * height * 3);
  return 1;
}
