// The print build's device pages: the options and trays page 6 with its automatic tray retrieval switch, the
// identification pages 5 and 46 with the print build's own device switches, and the print build's handler of the
// feature list of page 13.
#pragma once

#include "ui/core/devcfg_client.h"
#include "ui/core/page_engine.h"
#include "win/types.h"

// Controls and settings of the print build's pages.
constexpr LONG PRINT_DEVICE_CONTROL_AUTO_RETRIEVAL = 1753;
constexpr LONG PRINT_DEVICE_CONTROL_FORMS_DATABASE = 3480;
constexpr LONG PRINT_DEVICE_CONTROL_5202 = 3483;
constexpr LONG PRINT_DEVICE_CONTROL_5203 = 3484;
constexpr LONG PRINT_DEVICE_CONTROL_5200 = 3481;
constexpr WORD PRINT_DEVICE_SETTING_AUTO_RETRIEVAL = 5199;
constexpr WORD PRINT_DEVICE_SETTING_5200 = 5200;
constexpr WORD PRINT_DEVICE_SETTING_FORMS_DATABASE = 5201;
constexpr WORD PRINT_DEVICE_SETTING_5202 = 5202;
constexpr WORD PRINT_DEVICE_SETTING_5203 = 5203;
// The tray paper lists rebuilt at each activation and after a retrieval.
constexpr WORD PRINT_DEVICE_FIRST_TRAY_PAPER = 6145;
constexpr WORD PRINT_DEVICE_LAST_TRAY_PAPER = 6159;

// The print build's tables of pages 6, 5 (template 501) and 46 (template 3580).
extern const PageItemTable kPage06PrintItems;
extern const PageItemTable kPage05PrintItems;
extern const PageItemTable kPage46PrintItems;

// ---- Page 6 ----------------------------------------------------------------------------------------------------

// List 1739: the trays refreshed from the device when the page opens; at each activation the tray paper lists are
// rebuilt and the first tray the list shows is chosen (8208). 0 after that choice was reloaded, 1 when the reload
// failed, else the class handler's answer.
LONG_PTR dlg_TrayListProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          const PageItemRecord* item, const void* classData);
// Combo 3742: follows the row chosen in list 1046; no follow-up warnings in this build.
LONG_PTR dlg_OptionValuePrintProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData);
// Button 1749: the retrieval, the page refreshed; 5199 is left to its check box and a failure keeps the device's
// address and community name.
LONG_PTR dlg_GetInfoButtonPrintProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const PageItemRecord* item, const void* classData);
// Check box 1753 (5199): checking it retrieves at once and stays checked only when that worked; at each refresh
// the switch is dropped while no device address is known.
LONG_PTR dlg_AutoRetrievalCheckProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const PageItemRecord* item, const void* classData);

// The print build's retrieval command: the client asked as on the fax build's page, the answer applied by
// pui_ApplyDeviceAnswer. The client's answer; 0 on any failure before the call.
int pui_GetInformationFromPrinter(ItemContext* context, const PageItemRecord* item);
// Applies an answer without the fax build's checks and warnings: the identity records, every option record and
// every other record proposed through the constraint engine, the tray records stored; each record only where the
// device answers may go (dlg_DeviceRecordRefusal, as for the trays of page 2). Then 1750 shows the address and the
// tray paper lists are rebuilt. 1; 0 without an answer, state or stores.
int pui_ApplyDeviceAnswer(ItemContext* context, const PageItemRecord* item, const DeviceConfigResult* answer);
// Switches 5199 off when no device address (8213) is stored, and then refreshes the page. The result of the last
// read or write (1 also when nothing was to be done; 0 when a read or the write failed).
int dlg_DropAutoRetrieval(ItemContext* context);

// ---- Pages 5 and 46 ----------------------------------------------------------------------------------------------

// Check box 3480 (5201): shown only while the model configuration has a DEVMODE-emulation section.
LONG_PTR dlg_FormsDatabaseCheckProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const PageItemRecord* item, const void* classData);
// Combo 3483 (5202): the combo class.
LONG_PTR dlg_Setting5202ComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData);

// ---- Page 13 -----------------------------------------------------------------------------------------------------

// List 3300: the trays refreshed from the device when the page opens, then the feature list's handler.
LONG_PTR dlg_FeatureListPrintProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData);
