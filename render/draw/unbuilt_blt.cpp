// The bit-block body, not built yet: answers "not supported".
#include "render/pipeline/drv_bodies.h"
#include "win/windows.h"

BOOL blt_BitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                POINTL*, ROP4)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
