// The printer-interface exports that answer DEVMODE, capability and colour-profile requests, the property-sheet
// entry points (the sheets themselves are not part of this build yet), and the "DsDriver" capabilities.
#include <cstring>

#include "settings/device_capabilities.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/settings_records.h"
#include "ui/core/export_frame.h"
#include "ui/core/printer_interface.h"
#include "ui/core/setting_io.h"
#include "win/memory.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace {

constexpr WCHAR kInvalidDevmodeText[] = u"Invalid DEVMODE structure.";
constexpr WORD kColorProfileHeaderItem = 13;
constexpr WCHAR kDsDriverKey[] = u"DsDriver";
constexpr WCHAR kDuplexValue[] = u"printDuplexSupported";
constexpr WCHAR kStaplingValue[] = u"printStaplingSupported";
constexpr WORD kIdOptionDuplex = 4103;
constexpr WORD kIdOptionFinisher = 4359;
constexpr WORD kIdStaplerA = 4101;
constexpr WORD kIdStaplerB = 4116;
constexpr WORD kIdStapleUnit = 5134;

// Closes a driver context at scope end.
struct ContextGuard {
  DriverContext* p;
  explicit ContextGuard(DriverContext* context) : p(context) {}
  ~ContextGuard()
  {
    if (p != nullptr) (void)mdb_CloseDriverContext(p);
  }
  ContextGuard(const ContextGuard&) = delete;
  ContextGuard& operator=(const ContextGuard&) = delete;
};

DriverContext* OpenContextByName(LPCWSTR printerName)
{
  HANDLE printer = nullptr;
  if (!OpenPrinterW(printerName, &printer, nullptr)) return nullptr;
  DriverContext* context = mdb_OpenDriverContext(printer);
  ClosePrinter(printer);
  return context;
}

LONG QueryColorProfile(HANDLE printer, PDEVMODEW devmode, ULONG queryMode, void* profile, ULONG* size,
                       ULONG* profileFlags)
{
  if (printer == nullptr || devmode == nullptr || profile == nullptr || size == nullptr || profileFlags == nullptr ||
      queryMode != QCP_DEVICEPROFILE) {
    return FALSE;
  }
  ContextGuard context(mdb_OpenDriverContext(printer));
  if (context.p == nullptr) return FALSE;
  WCHAR* name = nullptr;
  if (mdb_ReadHeaderString(context.p->model, kColorProfileHeaderItem, 0, &name) != 0 || name == nullptr) {
    if (name != nullptr) GlobalFree(name);
    return FALSE;
  }
  size_t length = 0;
  while (name[length] != 0) ++length;
  const ULONG needed = static_cast<ULONG>((length + 1) * sizeof(WCHAR));
  BOOL result = FALSE;
  if (*size < needed) {
    *size = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
  } else {
    std::memcpy(profile, name, needed);
    *profileFlags = QCP_PROFILEDISK;
    result = TRUE;
  }
  GlobalFree(name);
  return result;
}

BOOL ConvertDevMode(LPWSTR printerName, PDEVMODEW input, PDEVMODEW output, LONG* size, DWORD mode)
{
  if (printerName == nullptr || size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (*size < UI_DEVMODE_BYTES) {
    *size = UI_DEVMODE_BYTES;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  ContextGuard context(OpenContextByName(printerName));
  if (context.p == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const LONG answer = dmx_ConvertDevmode(printerName, context.p, input, output, size, static_cast<LONG>(mode));
  return answer == -1 || answer == -2 ? FALSE : TRUE;
}

}  // namespace

LONG DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam)
{
  ExportFrame frame(u"DrvDocumentPropertySheets");
  LONG result = UI_RESULT_FAILED;
  // The sheet path needs the property-sheet callback, which this build does not carry yet.
  if (info == nullptr && lParam != 0) {
    result = ui_MergeDocumentProperties(reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam));
  }
  return frame.Leave(u"DrvDocumentPropertySheets RetValue = %ld", result);
}

LONG DrvDevicePropertySheets(PROPSHEETUI_INFO*, LPARAM)
{
  ExportFrame frame(u"DrvDevicePropertySheets");
  return frame.Leave(u"DrvDevicePropertySheets RetValue = %ld", UI_RESULT_FAILED);
}

BOOL PrinterProperties(HWND, HANDLE)
{
  // The device sheets need the property-sheet host: answered as when it cannot run.
  ExportFrame frame(u"PrinterProperties");
  return frame.Leave(u"PrinterProperties RetValue = %d", FALSE);
}

BOOL DrvConvertDevMode(LPWSTR printerName, PDEVMODEW input, PDEVMODEW output, LONG* size, DWORD mode)
{
  ExportFrame frame(u"DrvConvertDevMode");
  const BOOL result = ConvertDevMode(printerName, input, output, size, mode);
  return frame.Leave(u"DrvConvertDevMode RetValue = %d", result, true);
}

BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info)
{
  ExportFrame frame(u"DevQueryPrintEx");
  BOOL result = FALSE;
  if (info != nullptr) {
    result = TRUE;
    if (info->pDevMode != nullptr && !dmx_CheckDevmodeHeader(info->pDevMode)) {
      // The text is built in (no resource string); without an error buffer only the needed count is told.
      DWORD needed = 0;
      (void)ui_FormatErrorText(nullptr, info->pszErrorStr, info->cchErrorStr, &needed, kInvalidDevmodeText);
      info->cchNeeded = needed;
      result = FALSE;
    }
  }
  return frame.Leave(u"DevQueryPrintEx RetValue = %d", result);
}

DWORD DrvDeviceCapabilities(HANDLE printer, LPWSTR, WORD capability, void* output, PDEVMODEW devmode)
{
  ExportFrame frame(u"DrvDeviceCapabilities");
  const LONG answer = cap_DispatchCapability(printer, nullptr, capability, output, devmode);
  return static_cast<DWORD>(frame.Leave(u"DrvDeviceCapabilities RetValue = 0x%08lX", answer));
}

BOOL DrvQueryColorProfile(HANDLE printer, PDEVMODEW devmode, ULONG queryMode, void* profile, ULONG* size,
                          ULONG* profileFlags)
{
  ExportFrame frame(u"DrvQueryColorProfile");
  const BOOL result = QueryColorProfile(printer, devmode, queryMode, profile, size, profileFlags);
  return frame.Leave(u"DrvQueryColorProfile RetValue = %d", result);
}

int ui_PublishDsDriverCapabilities(HANDLE printer, void* printerData)
{
  LONG duplex = 0;
  (void)ui_ReadSetting(nullptr, printerData, kIdOptionDuplex, &duplex);
  const BYTE duplexByte = duplex != 0 ? 1 : 0;
  const bool duplexWritten =
      SetPrinterDataExW(printer, kDsDriverKey, kDuplexValue, REG_BINARY, &duplexByte, 1) == ERROR_SUCCESS;
  LONG finisher = 0;
  if (!ui_ReadSetting(nullptr, printerData, kIdOptionFinisher, &finisher)) return 0;
  LONG staplerA = 0, staplerB = 0, unit = 0;
  (void)ui_ReadSetting(nullptr, printerData, kIdStaplerA, &staplerA);
  (void)ui_ReadSetting(nullptr, printerData, kIdStaplerB, &staplerB);
  (void)ui_ReadSetting(nullptr, printerData, kIdStapleUnit, &unit);
  const BYTE stapling = (staplerA != 0 || staplerB != 0 || finisher != 0) && unit == 1 ? 1 : 0;
  const bool staplingWritten =
      SetPrinterDataExW(printer, kDsDriverKey, kStaplingValue, REG_BINARY, &stapling, 1) == ERROR_SUCCESS;
  return duplexWritten && staplingWritten ? 1 : 0;
}
