// The print build's paper source and finishing page (the second document tab): its item table, its dialog
// procedure, the handlers of the paper source combo and of the buttons that open the finishing dialogs, the
// offers and confirmations around the manual feed, and the tray refresh from the device when a page opens.
#pragma once

#include "ui/core/devcfg_client.h"
#include "ui/core/page_engine.h"
#include "win/types.h"

// Page, controls and settings.
constexpr LONG SOURCE_PAGE_INDEX = 2;
constexpr LONG SOURCE_CONTROL_COMBO = 1016;
constexpr LONG SOURCE_CONTROL_BUTTON_2832 = 2832;
constexpr LONG SOURCE_CONTROL_BUTTON_1008 = 1008;
constexpr LONG SOURCE_CONTROL_BUTTON_1004 = 1004;
constexpr LONG SOURCE_CONTROL_BUTTON_1003 = 1003;
constexpr WORD SOURCE_SETTING_PAPER_SOURCE = 265;
constexpr WORD SOURCE_SETTING_STAPLE = 320;
constexpr WORD SOURCE_SETTING_PUNCH = 341;
constexpr WORD SOURCE_SETTING_448 = 448;
constexpr WORD SOURCE_SETTING_DEVICE_REFRESH = 5199;
constexpr LONG SOURCE_VALUE_MANUAL_FEED = 4;
constexpr LONG SOURCE_VALUE_AUTO = 7;
// Message strings of the offers and the confirmation.
constexpr UINT SOURCE_IDS_OFFER_MANUAL = 5189;
constexpr UINT SOURCE_IDS_OFFER_AUTO = 5190;
constexpr UINT SOURCE_IDS_OFFER_AUTO_MEDIA = 5193;
constexpr UINT SOURCE_IDS_CONFIRM_FIRST = 9394;
constexpr UINT SOURCE_IDS_CONFIRM_SECOND = 9395;
// The caption of the offers: they ask (Yes or No), so they are titled and marked as questions, not warnings.
constexpr LONG SOURCE_IDS_QUESTION_CAPTION = 9397;
// Model capabilities.
constexpr DWORD SOURCE_CAP_SECOND_MEDIA = 0xFFFF0000 + 54;
constexpr DWORD SOURCE_CAP_DEVICE_TRAYS = 0xFFFF0000 + 57;
constexpr DWORD SOURCE_CAP_CONFIRM_MANUAL = 0xFFFF0000 + 59;

// The dialog procedure of the page (page kind 1, page index 2).
INT_PTR dlg_SourceFinishingPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// WM_INITDIALOG: the sheet page's initialisation, then the printer picture's tooltips. The initialisation's answer;
// 1 without work for any other message.
INT_PTR dlg_OnInitSourceFinishingPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                      DispatchFrame* frame);

// Combo 1016: the options' states evaluated before a refresh, the trays refreshed from the device at
// WM_INITDIALOG, then the combo class.
LONG_PTR dlg_SourceComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData);
// Button 2832: the manual feed offered before dialog 40 opens.
LONG_PTR dlg_Button2832Proc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData);
// Button 1008: the automatic source offered, or the manual feed confirmed, before dialog 41 opens.
LONG_PTR dlg_Button1008Proc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData);
// Button 1004: the sub-item of the sheet's dial-list mode (dialog 21, 37 or 48) handed to the button class.
LONG_PTR dlg_Button1004Proc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData);
// Button 1003: dialog 20, opened by itself after a refresh that chose a staple, punch or 448 value needing it.
LONG_PTR dlg_Button1003Proc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData);

// Offers `value` of the setting (asked with string `messageId`, Yes writes it and selects it in the combo
// `controlId`). 1 handled (also when nothing was to be done or the user declined), 0 failure.
int dlg_OfferSourceValue(ItemContext* context, const PageItemRecord* item, WORD settingId, LONG controlId, LONG value,
                         UINT messageId);
// Asks OK/Cancel when the manual feed is chosen and offered; *goOn is 0 when the user cancelled. 1 handled,
// 0 failure.
int dlg_ConfirmSourceValue4(ItemContext* context, const PageItemRecord* item, int* goOn);

// Brings the device's current trays into the settings when the model has capability bit 57 and setting 5199 is
// on (a quick retrieval at the stored address 8213). The retrieval's answer; 0 when nothing was retrieved.
int pui_RefreshTraysFromDevice(ItemContext* context, const PageItemRecord* item);
// Writes the tray records of a retrieval into the stores in order. A record is taken only for a tray setting (the
// tray ranges of the lists, or the paper width or length of a tray), in the setting's own value type (or its
// exchange type) and size, with a value the setting's model option list offers (any value of that type when the
// model lists none) and a text that fits its field; anything else is left out with a trace line. The number of
// records written.
DWORD pui_ApplyDeviceTrays(DriverContext* driver, void* settings, void* printerData, const SettingValue* records,
                           DWORD count);
