// Document and page bodies not built yet: each answers "not supported".
#include "render/pipeline/drv_bodies.h"
#include "win/windows.h"

BOOL pdev_StartDoc(SURFOBJ*, LPWSTR, DWORD)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

BOOL pdev_StartPage(SURFOBJ*)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

BOOL pdev_SendPage(SURFOBJ*)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

BOOL pdev_EndDoc(SURFOBJ*, FLONG)
{
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
