// What the spooler tells the driver about a printer (created, connected, deleted, upgraded) and the refresh of
// the printer's stored data those occasions run.
#pragma once

#include <cstddef>

#include "win/types.h"

struct DriverContext;

// Event codes of DrvPrinterEvent; any other code changes nothing.
constexpr int UI_PRINTER_EVENT_ADD_CONNECTION = 1;
constexpr int UI_PRINTER_EVENT_DELETE_CONNECTION = 2;
constexpr int UI_PRINTER_EVENT_INITIALIZE = 3;
constexpr int UI_PRINTER_EVENT_DELETE = 4;

// The upgrade block of level 1.
struct DRIVER_UPGRADE_INFO_1 {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
};
static_assert(sizeof(DRIVER_UPGRADE_INFO_1) == 16 || sizeof(void*) == 4);
static_assert(offsetof(DRIVER_UPGRADE_INFO_1, pOldDriverDirectory) == sizeof(void*));

// "SupportJobOwnerTool" follows this capability bit of the model.
constexpr DWORD UI_CAPABILITY_JOB_OWNER_TOOL = 0xFFFF0000u + 43u;
constexpr const WCHAR* UI_JOB_OWNER_TOOL_VALUE = u"SupportJobOwnerTool";

// Without the full flag: the font substitution table is made when missing. With it: the PrinterData and the
// printer's stored blocks (extension block, fax list, TMBInfo, SPInfo) are loaded and saved again, so that an
// older stored format is rewritten in the current one, then "SupportJobOwnerTool" and the font table. TRUE
// when every step succeeded; FALSE for a null printer or context or at the first failing step.
BOOL ui_RefreshPrinterStores(HANDLE printer, DriverContext* context, BOOL full);
