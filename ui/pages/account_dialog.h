// The identification items of the device sheet and the account dialog (page 47): settings that exist once per
// account mode, the kind of user identification choosing what the user-id and passcode edits bind, the
// automatic user id, the passcode rules and the locks of a user who may not edit the printer. Both builds
// compile these handlers; the identification pages' tables use them.
#pragma once

#include "ui/core/button_actions.h"
#include "ui/core/edit_item.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_tables.h"
#include "win/types.h"

struct SheetState;

// Settings.
constexpr WORD ACCOUNT_SETTING_MODE = 5163;
constexpr WORD ACCOUNT_SETTING_KIND_0 = 5127;        // kind of user identification, mode 0
constexpr WORD ACCOUNT_SETTING_KIND_1 = 5178;        // mode 1
constexpr WORD ACCOUNT_SETTING_USER_ID_0 = 5121;
constexpr WORD ACCOUNT_SETTING_USER_ID_1 = 5150;
constexpr WORD ACCOUNT_SETTING_PASSCODE_0 = 5152;
constexpr WORD ACCOUNT_SETTING_PASSCODE_1 = 5148;
constexpr WORD ACCOUNT_SETTING_PASSCODE_0_SCRAMBLED = 5160;
constexpr WORD ACCOUNT_SETTING_PASSCODE_1_SCRAMBLED = 5161;
constexpr WORD ACCOUNT_SETTING_POPUP_0 = 5164;
constexpr WORD ACCOUNT_SETTING_POPUP_1 = 5165;
constexpr WORD ACCOUNT_SETTING_NAME_0 = 5179;
constexpr WORD ACCOUNT_SETTING_NAME_1 = 5180;
constexpr WORD ACCOUNT_SETTING_CODE_0 = 5181;
constexpr WORD ACCOUNT_SETTING_CODE_1 = 5182;
constexpr WORD ACCOUNT_SETTING_ENABLED = 5203;
constexpr WORD ACCOUNT_SETTING_5204 = 5204;
constexpr WORD ACCOUNT_SETTING_MIN_LENGTH = 4366;
constexpr WORD ACCOUNT_SETTING_4367 = 4367;
constexpr WORD ACCOUNT_SETTING_AUTO_USER_ID = 36887;  // shown only: user and computer name
constexpr WORD ACCOUNT_SETTING_NOTHING = SETTING_CLEARED_LABEL;  // 36916: the edit and its label hidden
// Controls.
constexpr LONG ACCOUNT_CONTROL_KIND = 1061;
constexpr LONG ACCOUNT_CONTROL_USER_ID = 1343;
constexpr LONG ACCOUNT_CONTROL_PASSCODE = 1347;
constexpr LONG ACCOUNT_CONTROL_POPUP_ADMIN = 3521;
constexpr LONG ACCOUNT_CONTROL_POPUP_USER = 3524;
constexpr LONG ACCOUNT_CONTROL_TEXT = 3523;
constexpr LONG ACCOUNT_CONTROL_NAME = 3531;
constexpr LONG ACCOUNT_CONTROL_CODE = 3532;
constexpr LONG ACCOUNT_CONTROL_CHECK_1 = 3525;
constexpr LONG ACCOUNT_CONTROL_CHECK_2 = 3526;
constexpr LONG ACCOUNT_CONTROL_CHECK_3 = 3527;
constexpr LONG ACCOUNT_CONTROL_NAME_GROUP = 3528;
constexpr LONG ACCOUNT_CONTROL_DEFAULTS = 3533;
constexpr LONG ACCOUNT_CONTROL_OK = 3534;
constexpr LONG ACCOUNT_PAGE = 47;
// Model capabilities.
constexpr DWORD ACCOUNT_CAP_AUTO_USER_ID = 0x1000000;   // kind 0 shows the automatic user id
constexpr DWORD ACCOUNT_CAP_ACCOUNT_DIALOG = 0x2000000; // page 46 with the account dialog
constexpr DWORD ACCOUNT_CAP_SCRAMBLED = 0x40000000;     // passcodes stored scrambled
constexpr DWORD ACCOUNT_CAP_SHORT_NAME = 0xFFFF002F;    // names of 8 characters
constexpr DWORD ACCOUNT_CAP_NO_NAME = 0xFFFF002C;       // no name and code for the passcode
// Strings.
constexpr UINT ACCOUNT_STRING_USER_ID_REQUIRED = 5191;
constexpr UINT ACCOUNT_STRING_CAPTION = 265;
// Buffers of the automatic user id.
constexpr int ACCOUNT_USER_NAME_CHARS = 264;
constexpr int ACCOUNT_COMPUTER_NAME_CHARS = 260;
constexpr int ACCOUNT_AUTO_ID_CHARS = ACCOUNT_USER_NAME_CHARS + ACCOUNT_COMPUTER_NAME_CHARS + 1;

// The bindings of the identification items that dialog 47 and pages 5 and 46 of both builds share: the account
// mode, the kind of identification of each mode, the user id and the passcode (in the order their choice tables
// name them).
inline constexpr WORD ACCOUNT_EVAL_ALL = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
inline constexpr SettingBinding kAccountModeBindings[] = {{ACCOUNT_SETTING_MODE, ACCOUNT_EVAL_ALL}};
inline constexpr SettingBinding kAccountKindBindings[] = {{ACCOUNT_SETTING_KIND_0, ACCOUNT_EVAL_ALL},
                                                          {ACCOUNT_SETTING_KIND_1, ACCOUNT_EVAL_ALL}};
inline constexpr SettingBinding kAccountUserIdBindings[] = {{ACCOUNT_SETTING_AUTO_USER_ID, 0},
                                                            {ACCOUNT_SETTING_USER_ID_0, 0},
                                                            {ACCOUNT_SETTING_USER_ID_1, 0},
                                                            {ACCOUNT_SETTING_NOTHING, 0}};
inline constexpr SettingBinding kAccountPasscodeBindings[] = {{ACCOUNT_SETTING_PASSCODE_1, 0},
                                                              {ACCOUNT_SETTING_PASSCODE_0, 0},
                                                              {ACCOUNT_SETTING_PASSCODE_1_SCRAMBLED, 0},
                                                              {ACCOUNT_SETTING_PASSCODE_0_SCRAMBLED, 0},
                                                              {ACCOUNT_SETTING_NOTHING, 0}};

// A row of the binding choice of the user-id and passcode edits.
struct IdentityChoice {
  BYTE mode;
  SHORT kindSetting;  // the setting of control 1061 in that mode
  SHORT kindValue;
  SHORT setting;      // the setting to bind
};
extern const IdentityChoice kUserIdChoices[4];
// The cells of the user-id and passcode edits of page 5 and dialog 47 (their handlers pass the edit class a copy
// with the page's own limit and flags at every message).
extern const EditSpec* const kUserIdCell5;
extern const EditSpec* const kUserIdCell47;
extern const EditSpec* const kPasscodeCell5;
extern const EditSpec* const kPasscodeCell47;
extern const IdentityChoice kPasscodeChoices[4];

// The dialog as the sub-dialog of page 46's account button.
extern const DialogDefinition kAccountDialog;
extern const SubDialogSpec kAccountDialogSpec;

INT_PTR dlg_AccountDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The setting of the control in the account mode; 0 when the mode has no row for it.
WORD dlg_AccountModeSetting(LONG mode, LONG controlId);
// The pop-up flag of the current mode (5164, or 5165 in a nonzero mode). 1, 0 when a read fails.
int dlg_GetModePopupFlag(ItemContext* context, BYTE* flag);
// What the user-id or passcode edit binds for the kind of identification and the mode, with the condition under
// which the edit and its label are shown and whether the passcode is stored scrambled.
void dlg_ChooseIdentityBinding(const SheetState* state, LONG kindValue, LONG mode, const IdentityChoice* table,
                               LONG labelControlId, ShowCondition* condition, WORD* setting, int* scrambled);
// The automatic user id: the logged-on user's name (or "UnknownUser") and, unless user-only, "\" and the
// computer's name (or "UnknownHost"), names checked against the classes, cut so that its ANSI form holds at most
// `byteLimit` bytes without splitting a character. An id without an exact ANSI form is empty. 1, 0 for a null
// buffer or a capacity below ACCOUNT_AUTO_ID_CHARS.
int dlg_BuildAutoUserId(WORD byteLimit, const LONG* singleClasses, const LONG* doubleClasses, WORD flags,
                        int userOnly, WCHAR* out, int capacity);
// The account dialog's controls by the mode-1 pop-up flag, 5204 and 4367 (only for setting 5165).
void dlg_ApplyUserModeLocks(HWND page, ItemContext* context, WORD setting);
// The passcode's length against setting 4366 at OK: 1 accept, 0 refuse (with the message).
int dlg_CheckPasscodeLength(ItemContext* context, const PageItemRecord* item, WORD passcodeSetting, void* settings,
                            void* printerData);

LONG_PTR dlg_AccountModeItemProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_IdentityUserIdEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_IdentityPasscodeEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_AccountDialogPageItem(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_AccountDefaultsButtonProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
