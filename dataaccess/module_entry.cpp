// Entry of the data-access library. The library is linked without an entry point: nothing runs on load.
#include "win/windows.h"

MIREL_EXPORT BOOL DllMain(HINSTANCE, DWORD, LPVOID)
{
  return TRUE;
}
