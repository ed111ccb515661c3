// Print-time authentication: the outside authentication component asked for the user ID, account ID and
// password of a job, its reply stored into the job's settings, the character-set texts it shows, and the
// driver's own dialog (template 3550) with its field rules.
#pragma once

#include <string>

#include "settings/system_utils.h"
#include "win/shell.h"
#include "win/windows.h"

struct ModelDatabase;

// The component's interface as laid out in memory: the three methods every component has, two the driver never
// calls, then the field description (a field name and three NUL-terminated texts ended by a further NUL) and
// the prompt (the three field names in the same form; the reply goes to a buffer of the given size). A negative
// prompt answer means the user gave nothing.
struct AuthComponent;
struct AuthComponentVtbl {
  HRESULT (*QueryInterface)(AuthComponent* self, const IID* iid, void** object);
  ULONG (*AddRef)(AuthComponent* self);
  ULONG (*Release)(AuthComponent* self);
  HRESULT (*Reserved1)(AuthComponent* self);
  HRESULT (*Reserved2)(AuthComponent* self);
  HRESULT (*SetFieldDescription)(AuthComponent* self, const char* name, const char* description);
  HRESULT (*RunPrompt)(AuthComponent* self, HWND owner, const char* names, char* reply, LONG replyBytes);
};
struct AuthComponent {
  const AuthComponentVtbl* vtbl;
};

constexpr int AUTH_REPLY_BYTES = 1024;
constexpr int AUTH_ANSI_STRING_CHARS = 512;

// 1 when the three values were stored, else 0.
int ui_QueryAuthComponent(HWND owner, void* settings, void* printerData, ModelDatabase* reader);
// The reply's three items "name=value", each NUL-terminated, read within `replyBytes` (at most 1024): the
// values go to the user ID (5174), the account ID (5176) and the password (5175, always stored protected).
// An item without its terminator or "=", or a value longer than its field, stores nothing at all. 1 when all
// three were stored.
int ui_AuthStoreReply(const char* reply, int replyBytes, void* settings, void* printerData, ModelDatabase* reader);
// String 9266 followed by the first range list, "," when both are not empty, and the second range list made
// into "from-to" pairs. Lists are zero-terminated string ids. 1, 0 when a string is missing.
int ui_AuthBuildCharsetText(std::string* out, const UINT* singleByteIds, const UINT* doubleByteIds);
// The ANSI text of a resource string of at most 512 characters; false when it is missing.
bool ui_AuthLoadAnsiString(UINT id, std::string* out);

struct DriverContext;

// Whether the job may go on as far as authentication goes: nothing asked when setting 5203 is off or the
// prompt switch (5164 with AccountMode 0, else 5165) is 0; the outside component when 5186 asks for it and it
// is present; otherwise the driver's dialog when the device takes an identification (ddm_NeedAuthDialog).
// 1 go on, 0 stop (a cancelled dialog, a failed component, missing resources).
int ui_PromptPrintAuthentication(HANDLE printer, void* settings, void* printerData, DriverContext* context,
                                 int printFlag);

// ---- The driver's dialog ----------------------------------------------------------------------------------

constexpr UINT AUTH_DIALOG_TEMPLATE = 3550;
constexpr int AUTH_ID_USER_LABEL = 1299;
constexpr int AUTH_ID_PASSWORD_LABEL = 1300;
constexpr int AUTH_ID_ACCOUNT_LABEL = 3522;
constexpr int AUTH_ID_PAIR_FIRST_LABEL = 3529;
constexpr int AUTH_ID_PAIR_SECOND_LABEL = 3530;
constexpr int AUTH_ID_MODE_LABEL = 3551;
constexpr int AUTH_ID_USER = 1343;
constexpr int AUTH_ID_PASSWORD = 1347;
constexpr int AUTH_ID_ACCOUNT = 3523;
constexpr int AUTH_ID_PAIR_FIRST = 3531;
constexpr int AUTH_ID_PAIR_SECOND = 3532;
constexpr int AUTH_ID_MODE_IDS = 3552;   // radio: user ID, password and account
constexpr int AUTH_ID_MODE_PAIR = 3553;  // radio: the identification pair
constexpr int AUTH_ID_OK = 1092;
constexpr int AUTH_ID_CANCEL = 1091;
constexpr int AUTH_ID_HELP = 1341;

// Rule flags beside those of uiu_ValidateTextChars.
constexpr WORD AUTH_FIELD_SCRAMBLED = 0x2000;  // stored scrambled (util_Base64Text)

// How one text field of the dialog is checked and stored. Range lists are zero-terminated string ids.
struct AuthFieldRule {
  int control;
  WORD settingId;
  WORD flags;        // passed whole to uiu_ValidateTextChars
  WORD maxChars;
  const LONG* singleRanges;
  const LONG* doubleRanges;
};

// The dialog's parameter: the copies it works on and how it was asked for.
struct AuthDialogContext {
  HANDLE printer;
  void* settings;     // the settings copy (5848 bytes)
  void* printerData;  // the PrinterData copy (5440 bytes)
  DriverContext* driver;
  DWORD strict;
  DWORD modeZero;     // 1 when AccountMode is 0
  // Kept by the procedure.
  DWORD warningOpen;  // a field warning is on screen
  const AuthFieldRule* pairFirstRule;
};

// The rule of an edit of the dialog on the model (the pair's first field depends on capability bit 47); null
// for another control.
const AuthFieldRule* ui_AuthFieldRuleOf(DriverContext* driver, int control);
// The model's minimum (option 1 of the setting's feature) and maximum (option 2) length; a model without the
// feature leaves 0 and the field rule's maximum. 1, 0 when they cannot be read.
int ui_AuthGetFieldLimits(DriverContext* driver, WORD settingId, LONG* minimum, LONG* maximum);
// Checks the edit's text against the rule and the model's limits and stores it (scrambled with
// AUTH_FIELD_SCRAMBLED) into the context's settings copy. A refused text is warned about (one warning at a
// time), the edit gets the focus and shows the stored value again. 1 stored, 0 refused.
int ui_AuthCommitField(HWND dialog, int control, AuthDialogContext* context, const AuthFieldRule* rule,
                       WORD settingId, int strict);
// The procedure of template 3550; its parameter is an AuthDialogContext.
INT_PTR ui_AuthDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the dialog over copies of the settings and PrinterData; on OK they are copied back and, unless the
// process is in the browser's protected mode or at low integrity, the authentication block is saved for the
// user. Without the print flag the user's saved block is shown first. 1 OK, 2 cancelled, -1 failure.
int ui_RunAuthenticationDialog(HANDLE printer, void* settings, void* printerData, DriverContext* context, int strict,
                               int modeZero, int printFlag);
