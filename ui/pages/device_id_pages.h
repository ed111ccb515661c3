// The device identification pages: page 5 (the account mode, the kind of user identification, user id and
// passcode, device settings, the fax prefixes and the buttons to the font substitution, user paper sizes and
// dial-option dialogs) and page 46, which a model with the account dialog shows instead and which opens the
// account dialog for the identification fields. Both builds compile the handlers.
#pragma once

#include "ui/core/page_engine.h"
#include "win/types.h"

constexpr LONG DEVICE_ID_PAGE = 5;
constexpr LONG DEVICE_ID_ALT_PAGE = 46;
constexpr WORD DEVICE_ID_SETTING_5186 = 5186;
constexpr WORD DEVICE_ID_SETTING_PREFIX_1 = 5141;
constexpr WORD DEVICE_ID_SETTING_PREFIX_2 = 5143;
constexpr LONG DEVICE_ID_CONTROL_DEFAULTS = 1090;
constexpr LONG DEVICE_ID_CONTROL_FONTS = 1064;
constexpr LONG DEVICE_ID_CONTROL_SIZES = 1065;
constexpr LONG DEVICE_ID_CONTROL_DIAL_OPTIONS = 3477;
constexpr LONG DEVICE_ID_CONTROL_ACCOUNT = 3581;
constexpr LONG DEVICE_ID_CONTROL_PREFIX_1 = 4610;
constexpr LONG DEVICE_ID_CONTROL_PREFIX_2 = 4611;
constexpr UINT DEVICE_ID_TEMPLATE = 4702;
constexpr UINT DEVICE_ID_ALT_TEMPLATE = 4703;

INT_PTR dlg_IdentityPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_IdentityAltPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// The set-active slot of page 5: the standard activation, then button 1090 by the edit rule.
INT_PTR dlg_OnSetActiveIdentityPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                    DispatchFrame* frame);

// The dial mode of the model: 1 when its own code rules apply, 0 otherwise (also when it cannot be asked).
int dlg_ModelDialMode(HWND page);

LONG_PTR dlg_DialModeEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_DeviceDefaultsButtonProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_AccountButtonProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
