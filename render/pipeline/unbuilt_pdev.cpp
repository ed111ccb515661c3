// PDEV and surface bodies not built yet: each answers "not supported".
#include "render/pipeline/drv_bodies.h"
#include "win/windows.h"

// The buffers passed in are left unwritten, so after the null return they hold only what the
// caller put there.
DHPDEV pdev_EnablePdev(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*, HDEV, LPWSTR, HANDLE)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

void pdev_CompletePdev(DHPDEV, HDEV)
{
  // With no return value, the last error is the only sign of failure.
  SetLastError(ERROR_NOT_SUPPORTED);
}

BOOL pdev_ResetPdev(DHPDEV, DHPDEV)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  // Neither PDEV has been touched, so no state has moved between them.
  return FALSE;
}

void pdev_DisablePdev(DHPDEV)
{
  SetLastError(ERROR_NOT_SUPPORTED);
}

HSURF pdev_EnableSurface(DHPDEV)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

void pdev_DisableSurface(DHPDEV)
{
  SetLastError(ERROR_NOT_SUPPORTED);
}
