// The printer-interface entry points of both user-interface builds and the internal operations behind the
// ones that answer without a user interface.
#pragma once

#include <cstdarg>

#include "ui/core/interface_records.h"
#include "win/types.h"

struct DriverContext;
struct MdbCondition;
struct ModelDatabase;

// ---- Exports (ordinals in ui/core/mirelui.exports; GetUpgradedPrinterData lives with the PrinterData store)

// Module entry: locks 0-6 and the module handle at process attach, the module-start hooks; TRUE always.
MIREL_EXPORT BOOL DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved);
// With a host block: the document sheets and their result. Without: the merge of the header in lParam.
MIREL_EXPORT LONG DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam);
MIREL_EXPORT LONG DrvDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam);
MIREL_EXPORT BOOL PrinterProperties(HWND owner, HANDLE printer);
// 1592 for fMode 0 or no output; else 1 (IDOK), 2 (IDCANCEL) or a negative failure.
MIREL_EXPORT LONG DrvDocumentProperties(HWND owner, HANDLE printer, LPWSTR deviceName, PDEVMODEW output,
                                        PDEVMODEW input, DWORD mode);
MIREL_EXPORT LONG DrvAdvancedDocumentProperties(HWND owner, HANDLE printer, LPWSTR deviceName, PDEVMODEW output,
                                                PDEVMODEW input);
MIREL_EXPORT BOOL DrvConvertDevMode(LPWSTR printerName, PDEVMODEW input, PDEVMODEW output, LONG* size,
                                    DWORD mode);
MIREL_EXPORT BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info);
MIREL_EXPORT DWORD DrvDeviceCapabilities(HANDLE printer, LPWSTR deviceName, WORD capability, void* output,
                                         PDEVMODEW devmode);
MIREL_EXPORT BOOL DrvQueryColorProfile(HANDLE printer, PDEVMODEW devmode, ULONG queryMode, void* profile,
                                       ULONG* size, ULONG* profileFlags);
MIREL_EXPORT BOOL DrvPrinterEvent(LPWSTR printerName, int driverEvent, DWORD flags, LPARAM lParam);
MIREL_EXPORT BOOL DrvUpgradePrinter(DWORD level, BYTE* upgradeInfo);
MIREL_EXPORT int DrvDocumentEvent(HANDLE printer, HDC dc, int event, ULONG inputSize, void* input,
                                  ULONG outputSize, void* output);

// ---- Internal operations -----------------------------------------------------------------------------------

constexpr LONG UI_DEVMODE_BYTES = 1592;
constexpr LONG UI_PUBLIC_DEVMODE_BYTES = 220;
constexpr LONG UI_PRINTER_DATA_BYTES = 5440;
constexpr LONG UI_RESULT_FAILED = -1;
constexpr LONG UI_IDOK = 1;
constexpr LONG UI_IDCANCEL = 2;

// The merge without user interface: 1, -1, or 1592 for a size query. Never writes beyond the caller's global
// block when its size is known.
LONG ui_MergeDocumentProperties(DOCUMENTPROPERTYHEADER* header);
// From Windows 8 on, dmColor of an input whose dmFields has DM_COLOR replaces the merged one; 1, 0 when a
// read or write fails. The input is read only within the bytes it declares.
int ui_KeepInputColour(const DEVMODEW* input, void* merged);
// The sheets' result with DM_PROMPT (-1 when the host cannot run), else the merge's.
LONG ui_DocumentPropertiesByHeader(HWND owner, HANDLE printer, LPWSTR deviceName, PDEVMODEW output,
                                   PDEVMODEW input, DWORD mode);

// Expands %! (resource string by id), %s, %c, %d, %u, %x, %X; other characters after % are copied. Writes at
// most capacity - 1 characters and a terminator; *needed (when given) is the full length plus 1. Without an
// output only the needed count is made. Answers the characters written.
int ui_FormatErrorText(HMODULE resource, WCHAR* out, DWORD capacity, DWORD* needed, LPCWSTR format, ...);
int ui_FormatErrorTextV(HMODULE resource, WCHAR* out, DWORD capacity, DWORD* needed, LPCWSTR format,
                        va_list args);

// "printDuplexSupported" and "printStaplingSupported" under the printer-data key "DsDriver"; 1 when both
// were written, else 0.
int ui_PublishDsDriverCapabilities(HANDLE printer, void* printerData);

// The longest path settings 374 and 375 hold (characters without the terminator).
constexpr DWORD UI_DOCPROP_PATH_CHARS = 128;
constexpr int UI_TEMP_KIND_DOCUMENT = 2;
constexpr int UI_TEMP_KIND_FAX_SEND = 4;
// A new "QVF" temporary file in the temporary folder (else the Windows, system or current folder); its full
// path goes to `path` (MAX_PATH characters). FALSE, with nothing created, when no folder can be had or the
// path would not fit UI_DOCPROP_PATH_CHARS; no fixed fallback name is ever used.
BOOL ui_MakeDocPropTempFileName(WCHAR* path, int kind);
// The same in a given folder.
BOOL ui_MakeTempFileInFolder(LPCWSTR folder, WCHAR* path);

// The custom-paper range test of the job-output writer (match mode 9), answered by the constraint engine:
// 1 met, 0 not, negative on error.
int ui_TestPaperRange(HANDLE printer, ModelDatabase* model, ModelDatabase* linked, const MdbCondition* condition,
                      void* settings, void* printerData);
