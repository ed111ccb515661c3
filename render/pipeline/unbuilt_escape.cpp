// The escape body, not built yet: no escape is supported.
#include "render/pipeline/drv_bodies.h"
#include "win/windows.h"

ULONG esc_Escape(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}
