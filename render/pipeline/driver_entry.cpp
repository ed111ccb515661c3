// Entry of the graphics module: it only stores the module handle.
#include "win/windows.h"

static HINSTANCE g_renderModule;

extern "C" BOOL mirel_RenderDllEntry(HINSTANCE module, DWORD reason, LPVOID)
{
  if (reason == DLL_PROCESS_ATTACH) g_renderModule = module;
  return TRUE;
}
