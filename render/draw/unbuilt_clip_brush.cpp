// The clip and brush services of the blit and image units, not built yet: no printer clip is set (drawing is
// unclipped), no clip path can be copied and a brush selects nothing.
#include "render/draw/draw_services.h"

int path_ApplyClip(RenderPdev* pdev, CLIPOBJ*, const RECTL*) { return pdev != nullptr ? 1 : 0; }

int path_SetClip(RenderPdev* pdev, CLIPOBJ*, PATHOBJ*, const RECTL*, const BYTE*, LONG, LONG)
{
  return pdev != nullptr ? 1 : 0;
}

int path_CopyClipPath(PATHOBJ*, BYTE** copy, LONG* bytes, LONG* count)
{
  if (copy != nullptr) *copy = nullptr;
  if (bytes != nullptr) *bytes = 0;
  if (count != nullptr) *count = 0;
  return 0;
}

int brush_SelectBrush(RenderPdev* pdev, int, POINTL*, BRUSHOBJ*, ROP4*) { return pdev != nullptr ? 1 : 0; }
