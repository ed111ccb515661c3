// Entry of the data-access library.
#include "win/windows.h"

MIREL_EXPORT BOOL DllMain(HINSTANCE, DWORD, LPVOID)
{
  return TRUE;
}
