// Entry of the graphics module: it stores the module handle and installs the hooks the shared code calls back.
#include "joboutput/monitor_register.h"
#include "joboutput/pjl_header.h"
#include "render/pipeline/common_members.h"
#include "settings/constraint_rules.h"
#include "settings/process_services.h"
#include "win/windows.h"

// No lock exists yet (the driver enable creates them), so the module store runs unlocked.
extern "C" BOOL mirel_RenderDllEntry(HINSTANCE module, DWORD reason, LPVOID)
{
  if (reason == DLL_PROCESS_ATTACH) {
    sys_SetModuleInstance(module);
    pjl_SetPaperRangeTest(&rset_PaperRangeTest);
    cst_SetJobMonitorProbe(&jmon_IsMonitorAvailable);
  }
  return TRUE;
}
