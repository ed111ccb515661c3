// Path and brush bodies, not built yet: each answers "not supported".
#include "render/draw/path_clip.h"
#include "render/pipeline/drv_bodies.h"
#include "win/windows.h"

BOOL path_DrawPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*, MIX, FLONG,
                   ULONG)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

BOOL brush_RealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

void path_ResetClipState(RenderPdev*) {}
