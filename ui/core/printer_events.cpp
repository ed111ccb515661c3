// The printer events and the driver upgrade: the user-mode mark, the printer id, the driver's forms, the stored
// settings rewritten in the current format, "SupportJobOwnerTool" and the font table; the per-user data purged
// when a printer or connection goes.
#include "ui/core/printer_events.h"

#include <cstring>
#include <initializer_list>

#include "settings/driver_context.h"
#include "settings/extension_blocks.h"
#include "settings/printer_data_store.h"
#include "settings/system_utils.h"
#include "settings/user_store.h"
#include "ui/core/export_frame.h"
#include "ui/core/printer_interface.h"
#include "ui/core/sheet_callback.h"
#include "win/error.h"
#include "win/memory.h"
#include "win/spooler.h"

namespace {

constexpr const WCHAR* kNDevSizeName = u"N_DevSize";

// A printer handle and the driver context opened on it, both closed at scope end.
struct OpenedPrinter {
  HANDLE printer = nullptr;
  DriverContext* context = nullptr;
  OpenedPrinter() = default;
  OpenedPrinter(const OpenedPrinter&) = delete;
  OpenedPrinter& operator=(const OpenedPrinter&) = delete;
  ~OpenedPrinter()
  {
    if (context != nullptr) (void)mdb_CloseDriverContext(context);
    if (printer != nullptr) ClosePrinter(printer);
  }
  // Opens the printer (full access when asked, else the default) and, when `withContext`, its driver context.
  bool Open(LPCWSTR name, bool fullAccess, bool withContext)
  {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (name == nullptr || !OpenPrinterW(name, &printer, fullAccess ? &all : nullptr)) {
      printer = nullptr;
      return false;
    }
    if (!withContext) return true;
    context = mdb_OpenDriverContext(printer);
    return context != nullptr;
  }
};

// Global blocks handed out by the block loader, freed at scope end.
struct LoadedBlocks {
  void* faxList = nullptr;
  void* tmbInfo = nullptr;
  DWORD tmbLength = 0;
  void* spInfo = nullptr;
  DWORD spLength = 0;
  LoadedBlocks() = default;
  LoadedBlocks(const LoadedBlocks&) = delete;
  LoadedBlocks& operator=(const LoadedBlocks&) = delete;
  ~LoadedBlocks()
  {
    for (void* block : {faxList, tmbInfo, spInfo}) {
      if (block != nullptr) GlobalFree(block);
    }
  }
  // The fax list's bytes as its count gives them; 0 without a list.
  DWORD FaxListBytes() const
  {
    if (faxList == nullptr) return 0;
    WORD count = 0;
    std::memcpy(&count, static_cast<const BYTE*>(faxList) + FAX_LIST_COUNT_OFFSET, sizeof count);
    return FAX_LIST_HEADER_BYTES + FAX_LIST_RECIPIENT_BYTES * count;
  }
};

// A global block of `bytes` zero bytes, freed at scope end.
struct ZeroBlock {
  void* p;
  explicit ZeroBlock(DWORD bytes) : p(GlobalAlloc(GPTR, bytes)) {}
  ~ZeroBlock()
  {
    if (p != nullptr) GlobalFree(p);
  }
  ZeroBlock(const ZeroBlock&) = delete;
  ZeroBlock& operator=(const ZeroBlock&) = delete;
};

// The stored printer id, or a new one made and written when the printer has none.
void EnsurePrinterId(HANDLE printer)
{
  BYTE id[STORE_PRINTER_ID_BYTES] = {};
  if (store_ReadPrinterId(printer, id)) return;
  if (store_MakePrinterId(printer, id)) (void)store_WritePrinterId(printer, id);
}

BOOL RefreshPrinterData(HANDLE printer, DriverContext* context)
{
  ZeroBlock printerData(UI_PRINTER_DATA_BYTES);
  if (printerData.p == nullptr) return FALSE;
  if (!store_LoadPrinterData(printer, printerData.p, context)) return FALSE;
  return store_SavePrinterData(printer, printerData.p, context, TRUE) ? TRUE : FALSE;
}

// Whether the printer holds an extension block at all (its size value), readable or not.
bool HasStoredExtensionBlock(HANDLE printer)
{
  DWORD type = 0;
  DWORD needed = 0;
  return GetPrinterDataW(printer, kNDevSizeName, &type, nullptr, 0, &needed) != ERROR_FILE_NOT_FOUND;
}

BOOL RefreshStoredBlocks(HANDLE printer, DriverContext* context)
{
  ZeroBlock extension(NDEV_BLOCK_BYTES);
  if (extension.p == nullptr) return FALSE;
  LoadedBlocks blocks;
  if (!store_LoadDocPropBlocks(printer, context, nullptr, STORE_CODE_PRINTER_DATA, &blocks.faxList, extension.p,
                               &blocks.tmbInfo, &blocks.tmbLength, &blocks.spInfo, &blocks.spLength)) {
    // Defaults only for a printer that has no blocks yet: stored blocks that cannot be read stay as they are
    // (their recipients and information blocks would go with a rewrite), and the refresh fails.
    if (HasStoredExtensionBlock(printer) || !dmx_BuildDefaultExtensionBlock(printer, extension.p)) return FALSE;
  }
  return store_SaveDocPropBlocks(printer, context, nullptr, STORE_CODE_PRINTER_DATA, blocks.faxList,
                                 blocks.FaxListBytes(), extension.p, blocks.tmbInfo, blocks.tmbLength,
                                 blocks.spInfo, blocks.spLength)
             ? TRUE
             : FALSE;
}

void RunPrinterEvent(LPCWSTR printerName, int event)
{
  OpenedPrinter opened;
  switch (event) {
    case UI_PRINTER_EVENT_ADD_CONNECTION:
      if (opened.Open(printerName, true, false)) (void)store_WriteUserModeDriverValue(opened.printer);
      break;
    case UI_PRINTER_EVENT_DELETE_CONNECTION:
    case UI_PRINTER_EVENT_DELETE:
      if (opened.Open(printerName, false, true)) (void)store_PurgeUserKeys(opened.printer, opened.context);
      break;
    case UI_PRINTER_EVENT_INITIALIZE:
      if (!opened.Open(printerName, true, true)) break;
      (void)store_WriteUserModeDriverValue(opened.printer);
      EnsurePrinterId(opened.printer);
      (void)ui_RefreshPrinterStores(opened.printer, opened.context, TRUE);
      (void)ui_AddDriverForms(opened.printer, opened.context);
      break;
    default:
      break;
  }
}

BOOL UpgradePrinter(DWORD level, BYTE* upgradeInfo)
{
  DRIVER_UPGRADE_INFO_1 info{};
  if (upgradeInfo != nullptr) std::memcpy(&info, upgradeInfo, sizeof info);
  if (level != 1 || upgradeInfo == nullptr || info.pPrinterName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The printer is opened as the caller only: a denied full-access open is the answer, never a reason to act
  // as some other process's user.
  OpenedPrinter opened;
  if (!opened.Open(info.pPrinterName, true, false)) {
    const DWORD error = GetLastError();
    SetLastError(error != ERROR_SUCCESS ? error : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  opened.context = mdb_OpenDriverContext(opened.printer);
  if (opened.context == nullptr) return FALSE;
  EnsurePrinterId(opened.printer);
  (void)ui_AddDriverForms(opened.printer, opened.context);
  return ui_RefreshPrinterStores(opened.printer, opened.context, TRUE);
}

}  // namespace

BOOL ui_RefreshPrinterStores(HANDLE printer, DriverContext* context, BOOL full)
{
  if (printer == nullptr || context == nullptr) return FALSE;
  if (full) {
    if (!RefreshPrinterData(printer, context) || !RefreshStoredBlocks(printer, context)) return FALSE;
    const DWORD tool = mdb_ModelHasCapability(context->model, UI_CAPABILITY_JOB_OWNER_TOOL) ? 1 : 0;
    if (SetPrinterDataW(printer, UI_JOB_OWNER_TOOL_VALUE, REG_DWORD, reinterpret_cast<const BYTE*>(&tool),
                        sizeof tool) != ERROR_SUCCESS) {
      return FALSE;
    }
  }
  (void)store_EnsureFontSubTable(printer, nullptr, context);
  return TRUE;
}

BOOL DrvPrinterEvent(LPWSTR printerName, int driverEvent, DWORD, LPARAM)
{
  ExportFrame frame(u"DrvPrinterEvent");
  RunPrinterEvent(printerName, driverEvent);
  return frame.Leave(u"DrvPrinterEvent", TRUE);
}

BOOL DrvUpgradePrinter(DWORD level, BYTE* upgradeInfo)
{
  ExportFrame frame(u"DrvUpgradePrinter");
  const BOOL result = UpgradePrinter(level, upgradeInfo);
  return frame.Leave(u"DrvUpgradePrinter RetValue = %d", result, true);
}
