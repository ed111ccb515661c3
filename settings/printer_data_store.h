// The 5440-byte PrinterData record in printer data: load with defaults, user settings and upgrade, save with
// full access, "SPLUserModePrinterDriver", the forms helpers and the GetUpgradedPrinterData export.
#pragma once

#include "win/records.h"
#include "win/types.h"

struct DriverContext;

constexpr const WCHAR* STORE_USER_MODE_DRIVER_VALUE = u"SPLUserModePrinterDriver";
constexpr WORD STORE_USER_SPLIT_VERSION = 16389;  // records from this driver version on keep user settings apart
constexpr WORD STORE_MODEL_STRING_USER_MODE_DRIVER = 2;

// Fills the 5440-byte record: the stored record with the user's settings, converted when older, else the
// model's defaults; the configuration's enforced values last. 1 ok, 0 failure or null arguments.
[[nodiscard]] int store_LoadPrinterData(HANDLE printer, void* printerData, DriverContext* context);
// Writes "SPLUserModePrinterDriver"; with the flag also the record (printer-wide, its user blocks set to the
// model defaults, through a handle opened with full access). The caller's record ends as it began whether or
// not the write was allowed. 1 only when the record was saved.
[[nodiscard]] int store_SavePrinterData(HANDLE printer, void* printerData, DriverContext* context, BOOL save);
// Writes model string 2 as "SPLUserModePrinterDriver" (REG_SZ) through a second handle with full access. 1 ok.
[[nodiscard]] int store_WriteUserModeDriverValue(HANDLE printer);

// Every default of a PrinterData record (header, the model's defaults of the record's settings, the
// configuration's defaults). The default-settings builder takes this over once it is linked into the driver.
// 1 ok, 0 failure.
[[nodiscard]] int store_BuildDefaultPrinterData(DriverContext* context, void* printerData);
// Converts a stored record of another format version into `output` with the version converter: 0 converted,
// 1 current version copied, 2 the model's defaults, -1 when no record could be made (the load then builds the
// defaults itself).
[[nodiscard]] int store_UpgradeStoredPrinterData(const BYTE* stored, DWORD storedBytes, void* output,
                                                 DriverContext* context);

// The export. Null buffer with *size 0: *size = 5440 and 1. Buffer with *size >= 5440: the upgraded record
// and 1 (0 when it cannot be loaded). Anything else: 0 and *size untouched.
MIREL_EXPORT BOOL GetUpgradedPrinterData(HANDLE printer, LPBYTE buffer, LPDWORD size);

// ---- Forms -----------------------------------------------------------------------------------------------------

constexpr int CFG_FORMS_OK = 1;
constexpr int CFG_FORMS_BEYOND = 2;
constexpr int CFG_FORMS_SPOOLER = 3;
constexpr int CFG_FORMS_BAD = 10;
constexpr int CFG_PAPER_FOUND = 1;
constexpr int CFG_PAPER_NOT_FOUND = 2;
constexpr int CFG_PAPER_NO_FORM = 10;
constexpr WORD CFG_CUSTOM_FORM_INDEX = 256;

// EnumFormsW level 1 into a new global block (GlobalFree). Low 16 bits: 1 ok, 3 spooler error or no forms,
// 10 out of memory or bad arguments.
int cfg_EnumFormsAlloc(HANDLE printer, FORM_INFO_1W** forms, DWORD* needed, DWORD* count);
// The name of the 1-based form in a new global string. 1 ok, 2 beyond the count, 3 no forms or spooler error,
// 10 bad argument or no memory.
int cfg_GetFormNameAtIndex(HANDLE printer, DWORD index, WCHAR** name);
WCHAR* cfg_FormNameAtIndex(HANDLE printer, DWORD index);
// The model paper of a 1-based form: 256 for the custom index when the custom paper is allowed and dmFields has
// both DM_PAPERLENGTH and DM_PAPERWIDTH, else the value of the first paper option whose text equals the form's
// name (the printer's driver context is opened for the call). 1 found, 2 not found, 10 no form name or no
// driver context.
int cfg_PaperIdFromFormIndex(HANDLE printer, void* settings, void* printerData, DWORD index, WORD* paperId);
// The same through a context the caller holds open on the printer's model (null: one is opened for the call), so
// that a caller asking at every page does not open and read the model each time. The form's name is still asked
// of the spooler at every call, so a form added or changed meanwhile is seen.
int cfg_PaperIdFromFormIndexIn(DriverContext* context, HANDLE printer, void* settings, void* printerData,
                               DWORD index, WORD* paperId);
