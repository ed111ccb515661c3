// Records and codes of the printer-interface entry points as the system passes them to this DLL: the
// document-properties and device-properties headers, the DevQueryPrintEx block, the property-sheet host's
// info block and the document-event codes.
#pragma once

#include <cstddef>

#include "win/compstui.h"
#include "win/gdi_print.h"
#include "win/records.h"
#include "win/types.h"

// fMode bits beyond the DEVMODE conversion bits of win/records.h.
constexpr DWORD UI_DM_ADVANCED = 0x10;
constexpr DWORD UI_DM_NOPERMISSION = 0x20;
constexpr DWORD UI_DM_USER_DEFAULT = 0x40;
constexpr DWORD UI_DM_ADVANCED_MODE = UI_DM_ADVANCED | DM_PROMPT | DM_COPY;  // 0x16

// The header DocumentProperties-style calls build for the sheets and for the merge without user interface.
struct DOCUMENTPROPERTYHEADER {
  WORD cbSize;
  WORD Reserved;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
  PDEVMODEW pdmIn;
  PDEVMODEW pdmOut;
  DWORD cbOut;
  DWORD fMode;
};
static_assert(sizeof(DOCUMENTPROPERTYHEADER) == 48);
static_assert(offsetof(DOCUMENTPROPERTYHEADER, hPrinter) == 8 && offsetof(DOCUMENTPROPERTYHEADER, cbOut) == 40);

constexpr WORD DPS_NOPERMISSION = 0x1;
struct DEVICEPROPERTYHEADER {
  WORD cbSize;
  WORD Flags;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
};
static_assert(sizeof(DEVICEPROPERTYHEADER) == 24 && offsetof(DEVICEPROPERTYHEADER, pszPrinterName) == 16);

struct DEVQUERYPRINT_INFO {
  WORD cbSize;
  WORD Level;
  HANDLE hPrinter;
  PDEVMODEW pDevMode;
  LPWSTR pszErrorStr;
  DWORD cchErrorStr;
  DWORD cchNeeded;
};
static_assert(sizeof(DEVQUERYPRINT_INFO) == 40 && offsetof(DEVQUERYPRINT_INFO, cchErrorStr) == 32);

// The property-sheet host's block for the sheet callbacks: win/compstui.h.

// DrvQueryColorProfile.
constexpr ULONG QCP_DEVICEPROFILE = 0;
constexpr ULONG QCP_SOURCEPROFILE = 1;
constexpr ULONG QCP_PROFILEDISK = 2;

// Document events and their answers: win/gdi_print.h.

// The input of CREATEDCPRE.
struct DOCEVENT_CREATEDCPRE {
  LPWSTR pszDriver;
  LPWSTR pszDevice;
  PDEVMODEW pdm;
  BOOL bIC;
};
static_assert(sizeof(DOCEVENT_CREATEDCPRE) == 32 && offsetof(DOCEVENT_CREATEDCPRE, pdm) == 16);
