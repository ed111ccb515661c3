// Entry of the printer-interface module: the process locks, this module's handle (so that its folder, its
// resource file and the model configuration beside it are found wherever the host lives) and the hooks the
// shared settings and job-output code need from this build.
#include "joboutput/monitor_register.h"
#include "joboutput/pjl_header.h"
#include "settings/constraint_engine.h"
#include "settings/constraint_rules.h"
#include "settings/driver_context.h"
#include "settings/fax_temp_files.h"
#include "settings/message_services.h"
#include "settings/process_services.h"
#include "settings/trace_log.h"
#include "ui/core/msg_texts.h"
#include "ui/core/printer_interface.h"
#include "win/windows.h"

namespace {

HINSTANCE WindowInstance(HWND window)
{
  return reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
}

// The window queries the clean-up of the fax temporary files needs to tell a live owner from a gone one.
constexpr FaxWindowOps kFaxWindowOps{&IsWindow, &GetParent, &WindowInstance};

void InstallModuleHooks()
{
  cst_SetJobMonitorProbe(&jmon_IsMonitorAvailable);
  // The constraint engine shows its messages and writes its value records through the user interface.
  const MsgServices services = MSG_SERVICES_TABLE;
  cst_SetMessageServices(&services);
  store_SetFaxWindowOps(&kFaxWindowOps);
  pjl_SetPaperRangeTest(&ui_TestPaperRange);
#if defined(MIREL_BUILD_FAX)
  trc_SetTraceDll(TraceDll::FaxUi);
  cst_SetFaxBuild(true);
#endif
}

}  // namespace

BOOL DllInitialize(HINSTANCE module, DWORD reason, LPVOID)
{
  // The C run-time's own initialisers and finalisers run through the loader before and after this entry.
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      sys_InitAllGlobalLocks();
      sys_SetModuleInstance(module);
      InstallModuleHooks();
      break;
    case DLL_PROCESS_DETACH:
      cst_SetMessageServices(nullptr);
      sys_DeleteAllGlobalLocks();
      break;
    default:
      break;
  }
  return TRUE;
}

// The address the loader runs as the module's entry.
extern "C" BOOL mirel_UiDllEntry(HINSTANCE module, DWORD reason, LPVOID reserved)
{
  return DllInitialize(module, reason, reserved);
}

int ui_TestPaperRange(HANDLE, ModelDatabase* model, ModelDatabase* linked, const MdbCondition* condition,
                      void* settings, void* printerData)
{
  if (model == nullptr || condition == nullptr || settings == nullptr) return -1;
  // The constraint engine needs only the two readers of a context for a paper-range condition.
  DriverContext context{model, linked, nullptr, nullptr, nullptr};
  const ResolveContext rc{&context, settings, printerData};
  switch (cst_EvalCondition(&rc, nullptr, *condition, nullptr)) {
    case 1: return 1;
    case 0: return 0;
    default: return -1;
  }
}
