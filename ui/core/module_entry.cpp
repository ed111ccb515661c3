// Entry of the printer-interface module: it keeps its own module handle for the lookups that need it.
#include "win/windows.h"

static HINSTANCE g_uiModule;

extern "C" BOOL mirel_UiDllEntry(HINSTANCE module, DWORD reason, LPVOID)
{
  if (reason == DLL_PROCESS_ATTACH) g_uiModule = module;
  return TRUE;
}
