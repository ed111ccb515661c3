// The installable options and trays page of the device sheet (page 6): the option list with its value combo, the
// per-tray paper, orientation, type and second media combos following the tray selector, the user names of custom
// media, the device address, the follow-ups of option changes, the question on leaving without a fax option, and
// the command that asks the device for its configuration and applies the answer. Also the checks that keep a
// device answer to the settings it may change (shared with the print build's tray refresh).
#pragma once

#include "ui/core/ctl_classes.h"
#include "ui/core/devcfg_client.h"
#include "ui/core/page_engine.h"
#include "win/types.h"

// Page, controls and settings.
constexpr LONG OPTIONS_PAGE_INDEX = 6;
constexpr LONG OPTIONS_CONTROL_LIST = 1046;
constexpr LONG OPTIONS_CONTROL_VALUE = 3742;
constexpr LONG OPTIONS_CONTROL_TRAYS = 1739;
constexpr LONG OPTIONS_CONTROL_PAPER = 1743;
constexpr LONG OPTIONS_CONTROL_ORIENTATION = 1744;
constexpr LONG OPTIONS_CONTROL_TYPE = 1741;
constexpr LONG OPTIONS_CONTROL_TYPE_NAME = 1752;
constexpr LONG OPTIONS_CONTROL_TYPE_NAME_LABEL = 1748;
constexpr LONG OPTIONS_CONTROL_MEDIA = 5055;
constexpr LONG OPTIONS_CONTROL_MEDIA_NAME = 5056;
constexpr LONG OPTIONS_CONTROL_MEDIA_NAME_LABEL = 5057;
constexpr LONG OPTIONS_CONTROL_GET_INFO = 1749;
constexpr LONG OPTIONS_CONTROL_ADDRESS = 1750;
constexpr LONG OPTIONS_CONTROL_HIDDEN = 1753;
constexpr WORD OPTIONS_SETTING_TRAY = 8208;
constexpr WORD OPTIONS_SETTING_WARNED_OPTION = 4111;
constexpr WORD OPTIONS_SETTING_FAX_KIT = 4125;
constexpr WORD OPTIONS_SETTING_INTERNET_FAX = 4142;
constexpr WORD OPTIONS_SETTING_HARD_DISK = 4099;
constexpr WORD OPTIONS_SETTING_DIAL_FIRST = 5141;
constexpr WORD OPTIONS_SETTING_DIAL_SECOND = 5143;
constexpr WORD OPTIONS_SETTING_RETRIEVE = 36895;
constexpr WORD OPTIONS_SETTING_NO_NAME = 36916;
constexpr int OPTIONS_OPTION_COUNT = 59;
// Paper value of a tray that may be shown but not chosen.
constexpr WORD OPTIONS_PAPER_CUSTOM_RANGE = 275;
// Messages.
constexpr LONG OPTIONS_IDS_CAPTION = 265;
constexpr LONG OPTIONS_IDS_OPTION_ENABLED = 5023;
constexpr LONG OPTIONS_IDS_NO_FAX_OPTION = 5215;
constexpr LONG OPTIONS_IDS_NO_DEVICE_OPTIONS = 4638;
constexpr UINT OPTIONS_IDS_TAB_STOP = 2014;
constexpr LONG OPTIONS_IDS_RETRIEVE_KEY = 9251;
// Model capabilities.
constexpr DWORD OPTIONS_CAP_COMMUNITY = 0xFFFF0031;
constexpr DWORD OPTIONS_CAP_SNMP_VERSION = 0xFFFF0039;
constexpr DWORD OPTIONS_CAP_FAX_OPTIONS = 0xFFFF0040;

// The 59 option settings of list 1046 and combo 3742, in binding order.
inline constexpr WORD kDeviceOptionIds[OPTIONS_OPTION_COUNT] = {
    4355, 4097, 4362, 4098, 4359, 4099, 4101, 4102, 4103, 4105, 4106, 4107, 4108, 4109, 4110, 4111, 4112, 4125, 4142, 4113,
    4114, 4115, 4116, 4117, 4118, 4119, 4120, 4363, 4121, 4122, 4364, 4100, 4130, 4131, 4132, 4133, 4134, 4135, 4136, 4137,
    4138, 4139, 4368, 4356, 4358, 4124, 4126, 4127, 4128, 4360, 4361, 4353, 4354, 4357, 4366, 4367, 4365, 4140, 4369};

// The dialog procedure of the page (page kind 1, page index 6).
INT_PTR dlg_OptionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Item handlers (the page engine's convention; each chains to the class default handler unless said otherwise).
// The four per-tray combos: the binding of the tray chosen in 8208; 275 of combo 1743 shown only while chosen.
LONG_PTR dlg_TraySettingProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData);
// Edit 1752: the user name of the paper type chosen in 1741, shown disabled (hidden with 1741).
LONG_PTR dlg_TrayTypeNameProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData);
// Edit 5056: the user name of the second media chosen in 5055.
LONG_PTR dlg_TrayMediaNameProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData);
// Edit 1750: the stored device address and community name forgotten after a change of options or trays.
LONG_PTR dlg_DeviceAddressProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData);
// Button 1749: its caption, and the retrieval command followed by a refresh of the whole page.
LONG_PTR dlg_GetInfoButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData);
// Check box 1753: its setting kept hidden.
LONG_PTR dlg_HideSettingProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData);
// List 1046: the class with this sheet's own copy of its ListSpec, the tab stop taken from string 2014.
LONG_PTR dlg_OptionListInitProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData);
// Combo 3742 of both builds: at the page's activation and refresh it follows the row of list 1046.
void dlg_FollowOptionRow(ItemContext* context, UINT message, LPARAM lParam, const PageItemRecord* item);
// Combo 3742: follows the row of list 1046; the follow-ups of changes of 4111 and 4125.
LONG_PTR dlg_OptionValueProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData);
// The page-level item: at PSN_KILLACTIVE, 1 (stay) when neither fax option is installed and the user cancels the
// question, else 0. Does not chain.
LONG_PTR dlg_CheckFaxOptionsOnLeave(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const PageItemRecord* item, const void* classData);

// Drawing of list 1046: the list class's entry with the two columns of dlg_DrawOptionLineText.
LONG_PTR dlg_DrawOptionListItem(ItemContext* context, DRAWITEMSTRUCT* draw, const PageItemRecord* item,
                                const ListSpec* spec, int mode);
int dlg_DrawOptionLineText(ItemContext* context, const PageItemRecord* item, DRAWITEMSTRUCT* draw, int mode, int x,
                           int y);
// The tab stop of list 1046 in dialog units: string 2014 when it loads, else 102.
WORD dlg_GetOptionTabStop();

// Follow-ups of a change made through combo 3742 (`item`): the warning when 4111 was switched on; the dial
// settings 5141 and 5143 emptied when the fax kit 4125 was switched off. 1 done or nothing to do, 0 failure.
int dlg_WarnOptionEnabled(ItemContext* context, const PageItemRecord* item);
int dlg_ClearFaxDialSettings(ItemContext* context, const PageItemRecord* item);

// The setting id of the active binding of the item of `controlId` on the context's page: 1, 0 when the item or
// its value is missing.
int dlg_GetItemActiveSetting(const ItemContext* context, LONG controlId, WORD* settingId);

// Asks the device for its configuration (mode 1) and applies the answer to the settings: address records, then
// the option records through the constraint engine, the other records likewise, the tray records directly, the
// address shown in 1750 and every position-1 tray list rebuilt. The client's answer; 0 on any failure before the
// call.
int GetInformationFromPrinter(ItemContext* context, const PageItemRecord* item);
// The retrieval command of both builds: asks the device (dlg_RetrieveDeviceAnswer) and hands a received answer to
// `apply` for the item, then frees it. The client's answer.
using DeviceAnswerApply = int (*)(ItemContext* context, const PageItemRecord* item, const DeviceConfigResult* answer);
int dlg_RetrieveAndApplyDeviceAnswer(ItemContext* context, const PageItemRecord* item, DeviceAnswerApply apply);
// Steps of the retrieval command before the answer is applied: 1750 emptied, the model and printer names and the
// user paper sizes read, the client asked in mode 1. The client's answer; *answer the result to apply (the caller
// frees it with adc_FreeRetrievalResult), null when there is none or the answer is 0.
int dlg_RetrieveDeviceAnswer(ItemContext* context, DeviceConfigResult** answer);
// Applies a retrieval's answer for the item (the command button): the identity records stored directly, the
// option records (only the page's options; without capability bit 64 after the first one or two that name the
// device) and the other records proposed through the constraint engine, each only in its setting's type, size and
// offered values, then the tray records within the tray ranges, the address shown and the tray paper lists rebuilt.
// 1 applied; 0 when the answer names no installed device or fax option (warning 4638, only the identity records
// stored) or on missing stores.
int dlg_ApplyDeviceAnswer(ItemContext* context, const PageItemRecord* item, const DeviceConfigResult* answer);

// ---- Device answers ------------------------------------------------------------------------------------------------

// Kinds of setting a device record may reach.
constexpr int DEVICE_RECORD_OPTION = 0;  // the installable options of the page
constexpr int DEVICE_RECORD_TRAY = 1;    // the tray ranges, or a tray paper's width or length
constexpr int DEVICE_RECORD_ANY = 2;     // any stored setting

// Null when the record may be written as it stands: a setting of the kind, in the setting's own value type (or
// its exchange type) and size, with a value the setting's model option list offers (any value when the model
// lists none) and a text that fits its field. Else why not.
LPCWSTR dlg_DeviceRecordRefusal(DriverContext* driver, void* settings, void* printerData, const SettingValue& record,
                                int kind);
// Writes the tray records of a retrieval into the stores in order, each only when dlg_DeviceRecordRefusal lets it
// (a trace line for every record left out). The number of records written.
DWORD dlg_ApplyDeviceTrays(DriverContext* driver, void* settings, void* printerData, const SettingValue* records,
                           DWORD count);
// One device record proposed for the item through the constraint engine when dlg_DeviceRecordRefusal lets it
// (a trace line, without the value, when not); the first changed id in *firstChanged. False when left out.
bool dlg_ProposeDeviceRecord(ItemContext* context, const PageItemRecord* item, const SettingValue& record, int kind,
                             WORD* firstChanged);
// An identity record of an answer (address, community name, SNMP version) stored directly when it is the setting
// `expectedId` and passes dlg_DeviceRecordRefusal.
void dlg_StoreDeviceIdentity(const ItemContext* context, const SettingValue* record, WORD expectedId);
