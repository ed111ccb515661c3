// The callback through which the common property-sheet host runs every sheet of the driver (device, document
// and fax-send sheets): the sheet's state and session at INIT, its pages, the title and icon, and DESTROY; also
// the driver's forms, the saving of the device settings, the fax-send sheet and the binding of the host.
#pragma once

#include "ui/core/interface_records.h"
#include "win/commctrl.h"
#include "win/compstui.h"
#include "win/types.h"

struct DriverContext;
struct SheetSession;

constexpr WORD SHEET_HEADER_FLAGS = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;           // 6
constexpr WORD SHEET_HEADER_FLAGS_FAX_SEND = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_USEHICON;   // 10
constexpr ULONG_PTR SHEET_ICON_ID = 64082;
constexpr UINT SHEET_IDS_TITLE = 5098;         // put in front of the printer name (fax build)
constexpr DWORD SHEET_TITLE_CHARS = 127;

constexpr WORD SHEET_SETTING_DOCPROP_FILE = 374;
constexpr WORD SHEET_SETTING_FAX_JOB_FILE = 375;
constexpr WORD SHEET_SETTING_USER_BLOCKS = 439;   // byte: 1 the blocks are kept per user
constexpr WORD SHEET_SETTING_NO_FAX_PAGE = 5177;  // nonzero: the document sheet has no fax page
constexpr WORD SHEET_SETTING_MONITOR_DEFAULT = 8201;
constexpr WORD SHEET_SETTING_DRIVER_VERSION = 8204;
constexpr WORD SHEET_SETTING_USER_PAPER_WIDTH = 5889;   // + slot, 20 slots
constexpr WORD SHEET_SETTING_USER_PAPER_LENGTH = 5909;  // + slot
constexpr int SHEET_USER_PAPER_SLOTS = 20;
constexpr UINT SHEET_MODEL_REGISTRY_ROOT_ITEM = 30;

// Where the extension blocks of a sheet are kept (store codes of the block writer and reader).
constexpr int SHEET_STORE_DOCPROP_FILE = 0;   // reading the file of setting 374
constexpr int SHEET_STORE_FILE = 1;           // writing the document-property file
constexpr int SHEET_STORE_PRINTER_DATA = 2;
constexpr int SHEET_STORE_USER_REGISTRY = 3;
// UserSettingInfo selectors of a document sheet's OK.
constexpr WORD SHEET_USER_INFO_PER_USER = 2;
constexpr WORD SHEET_USER_INFO_PRINTER_WIDE = 0x102;

// The page callback every caller gives: keeps every page (answers 1).
UINT ui_KeepPageCallback(HWND window, UINT message, PROPSHEETPAGEW* page);

// The sheet callback of sheet kind 1, 2 or 4. `header` is the host's lParamInit: a DEVICEPROPERTYHEADER for
// kind 1, a DOCUMENTPROPERTYHEADER for kinds 2 and 4. INIT: 1 or -1 (the session freed on every failure);
// GET_INFO_HEADER and DESTROY: 1; SET_RESULT: 0 (the caller's part); any other reason or no session: -1.
LONG ui_PropertySheetCallback(int kind, PROPSHEETUI_INFO* info, LPARAM lParam, LPARAM header,
                              LPFNPSPCALLBACKW pageCallback);
// The state and session of a new sheet of the printer, with the input DEVMODE (may be null) merged; null on
// failure (nothing kept).
[[nodiscard]] SheetSession* ui_BeginSheetSession(HANDLE printer, const DEVMODEW* input, DWORD mode);
// Frees the sheet state with what it owns, then the session. Null allowed.
void ui_DestroySheetSession(SheetSession* session);
// SET_RESULT of the device sheets: the user's settings, the PrinterData (when the sheet may edit it and no newer
// driver stored one, and the stored one could be read) and the "DsDriver" values (when the sheet may edit), in
// that order, stopping at the first that fails. TRUE when every step that ran succeeded; FALSE for a null session
// or a failed step.
// On failure the last error is that of the first step that failed.
BOOL ui_SaveDeviceSettings(SheetSession* session);
// Tells the person (a warning, caption 265) that something was not saved: resource string `stringId` with `what`
// (the file or the printer) and the reason of `error` in words.
void ui_ShowSaveFailure(HWND owner, UINT stringId, LPCWSTR what, DWORD error);
// Resource strings of the messages of ui_ShowSaveFailure.
constexpr UINT SHEET_IDS_DEVICE_NOT_SAVED = 9410;     // the printer's device settings; printer name, reason
constexpr UINT SHEET_IDS_SEND_LIST_NOT_SAVED = 9411;  // the fax send list; file, reason
constexpr UINT SHEET_IDS_BLOCKS_NOT_SAVED = 9412;     // the document's settings blocks; file or printer, reason
// Adds the model's papers the spooler does not know as printer forms; 1, or 0 when one AddFormW failed (the
// others are still added).
int ui_AddDriverForms(HANDLE printer, DriverContext* context);
// Runs the host ("compstui.dll", bound for this call only) with the callback; the host's answer, or -1 (and
// *result untouched) when the library or its entry is missing.
LONG ui_RunCommonPropertySheet(HWND owner, PFNPROPSHEETUI callback, LPARAM lParam, DWORD* result);

#if defined(MIREL_BUILD_FAX)
// The fax-send sheet at the start of a fax job: with DM_PROMPT the host's answer, else the merge without user
// interface. `output` receives the 5848-byte settings record.
LONG ui_ShowFaxSendSheet(HWND owner, HANDLE printer, LPCWSTR title, void* output, DEVMODEW* input, DWORD mode);
// The host's callback of the fax-send sheet.
LONG ui_FaxSendSheetCallback(PROPSHEETUI_INFO* info, LPARAM lParam);
#endif
