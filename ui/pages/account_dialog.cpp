// The identification items shared by the device identification pages and the account dialog, and the account
// dialog's own table, procedure and buttons.
#include "ui/pages/account_dialog.h"

#include <cstring>
#include <string>

#include "settings/driver_context.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "settings/text_format.h"
#include "settings/user_store.h"
#include "ui/core/chosen_edit_item.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/subdialog_proc.h"
#include "ui/core/uiu_text_rules.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/class_handler.h"
#include "ui/pages/page_items.h"
#include "win/commctrl.h"
#include "win/system.h"
#include "win/windows.h"

namespace {

constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
// The item records store the address of this constant, so it has to be an object that lives as
// long as the table.
constexpr WORD kLabelFollows = ITEM_FLAG_LABEL_FOLLOWS;
constexpr int kMessageChars = 512;
constexpr int kUserIdReadChars = 33;
// The 24 characters of the long name form plus the terminator. dlg_CheckPasscodeLength also uses
// it as the cap when it reads the stored name.
constexpr int kNameReadChars = 25;

// ---- Edit field records (templates; each message works on its own copy) -------------------------------------

constexpr LONG kTextSingle[] = {9279, 0};
// The class lists here close with 0, because the rules and dlg_BuildAutoUserId pass on only the
// pointer and no length.
constexpr LONG kTextDouble[] = {9280, 0};
constexpr LONG kDigits[] = {9219, 0};
constexpr LONG kNoDouble[] = {9233, 0};
constexpr LONG kWideSingle[] = {9235, 9220, 0};

// Besides checking typed text, the two lists of this rule reach dlg_BuildAutoUserId through
// spec.textRule, so the automatic id obeys the same character rules as a typed one.
const TextRule gUserIdRule = {kTextSingle, kTextDouble, nullptr, nullptr, 425};
const TextRule gPasscodeRule = {kDigits, kNoDouble, nullptr, nullptr, 743};
const TextRule gWidePasscodeRule = {kWideSingle, kNoDouble, nullptr, nullptr, 738};
const TextRule gShortNameRule = {kTextSingle, kNoDouble, nullptr, nullptr, 445};
const TextRule gLongNameRule = {kTextSingle, kTextDouble, nullptr, nullptr, 425};

// The templates are never written: the handlers give the edit class a copy with this sheet's limit and flags.
const EditSpec gSpecU5 = {0x102, 31, &gUserIdRule, nullptr, 0xFF, nullptr};
// Same limit and rule as gSpecU5; only the flags differ. dlg_IdentityUserIdEditProc takes this one
// on ACCOUNT_PAGE and gSpecU5 on the other pages.
const EditSpec gSpecU47 = {0x302, 31, &gUserIdRule, nullptr, 0xFF, nullptr};
const EditSpec gSpecP5 = {0x202, 12, &gPasscodeRule, nullptr, 0xFF, nullptr};
// The account dialog's passcode accepts the wide rule, while gSpecP5 for the other pages keeps to
// kDigits. Both start from 12 characters.
const EditSpec gSpecP47 = {0x202, 12, &gWidePasscodeRule, nullptr, 0xFF, nullptr};
const EditSpec& kSpecU5 = gSpecU5;
const EditSpec& kSpecU47 = gSpecU47;
const EditSpec& kSpecP5 = gSpecP5;
const EditSpec& kSpecP47 = gSpecP47;
const EditSpec gSpecT32 = {0x202, 32, &gWidePasscodeRule, nullptr, 0xFF, nullptr};
// dlg_AccountModeItemProc picks this spec for models with ACCOUNT_CAP_SHORT_NAME and kSpecN24 for
// the rest, which is why the name item in the table has no class data.
const EditSpec kSpecN8 = {0x302, 8, &gShortNameRule, nullptr, 0xFF, nullptr};
const EditSpec kSpecN24 = {0x302, 24, &gLongNameRule, nullptr, 0xFF, nullptr};
// The 12 here also serves as the upper bound in the message of dlg_CheckPasscodeLength when the
// item's value range cannot be read.
const EditSpec gSpecPC = {0x2602, 12, &gPasscodeRule, nullptr, 0xFF, nullptr};
// An edit item's class data is the address of a cell that in turn holds the address of the spec,
// hence the extra pointer. The exported user id and passcode cells have the same shape.
const EditSpec* const gCellT32 = &gSpecT32;
const EditSpec* const gCellPC = &gSpecPC;

// ---- Mode table ---------------------------------------------------------------------------------------------

struct ModeRow {
  // Holds 0 or 1 only; dlg_AccountModeSetting turns any nonzero mode into 1 before it compares.
  BYTE mode;
  LONG control;
  WORD setting;
};
// Each control has one row per mode: ACCOUNT_CONTROL_CHECK_2, for example, stands for 5170 in mode
// 0 and 5171 in mode 1. The user id and the passcode have no rows, as their setting also depends
// on the kind of identification and comes from the IdentityChoice tables. A new control of the
// dialog that uses dlg_AccountModeItemProc needs both rows, or it runs as a plain class item.
constexpr ModeRow kModeRows[] = {
    {0, ACCOUNT_CONTROL_POPUP_ADMIN, ACCOUNT_SETTING_POPUP_0}, {1, ACCOUNT_CONTROL_POPUP_ADMIN, ACCOUNT_SETTING_POPUP_1},
    {0, ACCOUNT_CONTROL_POPUP_USER, ACCOUNT_SETTING_POPUP_0},  {1, ACCOUNT_CONTROL_POPUP_USER, ACCOUNT_SETTING_POPUP_1},
    {0, ACCOUNT_CONTROL_KIND, ACCOUNT_SETTING_KIND_0},         {1, ACCOUNT_CONTROL_KIND, ACCOUNT_SETTING_KIND_1},
    {0, ACCOUNT_CONTROL_TEXT, 5166},                          {1, ACCOUNT_CONTROL_TEXT, 5167},
    {0, ACCOUNT_CONTROL_NAME, ACCOUNT_SETTING_NAME_0},         {1, ACCOUNT_CONTROL_NAME, ACCOUNT_SETTING_NAME_1},
    {0, ACCOUNT_CONTROL_CODE, ACCOUNT_SETTING_CODE_0},         {1, ACCOUNT_CONTROL_CODE, ACCOUNT_SETTING_CODE_1},
    {0, ACCOUNT_CONTROL_CHECK_1, 5168},                       {1, ACCOUNT_CONTROL_CHECK_1, 5169},
    {0, ACCOUNT_CONTROL_CHECK_2, 5170},                       {1, ACCOUNT_CONTROL_CHECK_2, 5171},
    {0, ACCOUNT_CONTROL_CHECK_3, 5172},                       {1, ACCOUNT_CONTROL_CHECK_3, 5173},
};

// ---- Small helpers -----------------------------------------------------------------------------------------

SheetState* StateOf(const ItemContext* context) { return sheet_GetPageState(context->pageWindow); }

bool HasFlag(const ItemContext* context, DWORD capability)
{
  return uiu_HasModelFlag(StateOf(context), capability) != 0;
}

bool Read(const ItemContext* context, WORD id, LONG* value)
{
  return ui_ReadSetting(context->settings, context->printerData, id, value);
}

bool ReadMode(const ItemContext* context, LONG* mode) { return Read(context, ACCOUNT_SETTING_MODE, mode); }

// A text setting of the stores, at most `limit` characters. False when it cannot be read as a text.
bool ReadText(const ItemContext* context, WORD id, DWORD limit, std::u16string* text)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // A setting of another type is refused here, before the slot is read as a pointer. The caller's
  // text is left as it was in that case.
  if (ddm_GetSettingById(id, context->settings, context->printerData, &type, &size, slot) != DDM_OK ||
      type != DDM_WSTR) {
    return false;
  }
  const WCHAR* value = nullptr;
  // For DDM_WSTR the slot holds a pointer to the characters, not the characters themselves. It is
  // copied out bytewise because the slot is a plain byte array.
  std::memcpy(&value, slot, sizeof value);
  text->clear();
  // A null pointer reads as an empty text and still counts as success, so callers can tell an
  // empty value from an unreadable one.
  for (DWORD i = 0; value != nullptr && i < limit && value[i] != 0; ++i) text->push_back(value[i]);
  return true;
}

void Enable(HWND page, LONG control, bool on) { EnableWindow(GetDlgItem(page, control), on ? TRUE : FALSE); }

// Items without a label carry PAGE_NONE in labelControlId, which must not be passed on as a
// control id.
void EnableWithLabel(HWND page, const PageItemRecord* item, bool on)
{
  Enable(page, item->controlId, on);
  if (item->labelControlId != PAGE_NONE) Enable(page, item->labelControlId, on);
}

// Only the first character decides, so a text of blanks counts as filled. The count is held to the
// 64 characters of the buffer, and a control that yields nothing leaves the zeroed buffer and
// reads as empty.
bool ControlEmpty(HWND page, LONG control, int chars)
{
  WCHAR text[64] = {};
  GetDlgItemTextW(page, control, text, chars < 64 ? chars : 64);
  return text[0] == 0;
}

void ShowWarning(HWND page, LPCWSTR text)
{
  (void)uiu_ShowMessage(page, ACCOUNT_STRING_CAPTION, nullptr, MB_OK | MB_ICONWARNING, UIU_NO_STRING, text);
}

// The setting has to be among the item's own bindings. When it is not, the second call is skipped
// and the active binding stays as it was.
bool BindSetting(HWND page, const PageItemRecord* item, WORD setting)
{
  LONG index = 0;
  return sheet_FindItemBinding(item, setting, &index) != 0 && sheet_SetActiveBindingIndex(page, item, index) != 0;
}

// The kind of identification shown by the page's item of control 1061: its value and the mode. False when the
// page has no such item or it has no active value.
bool KindOf(ItemContext* context, LONG* value)
{
  const PageItemRecord* kind =
      sheet_FindItemByControlId(context->pageWindow, sheet_GetContextPageIndex(context), ACCOUNT_CONTROL_KIND);
  const SettingValue* current = kind != nullptr ? sheet_GetActiveBindingValue(context, kind) : nullptr;
  // A missing item and an item without a value end alike: ChooseFor fails and both identity edits
  // hide themselves.
  if (current == nullptr) return false;
  *value = static_cast<SHORT>(ctl_ValueAsInt(current));
  return true;
}

void Hide(HWND page, const PageItemRecord* item)
{
  ShowWindow(GetDlgItem(page, item->controlId), SW_HIDE);
  if (item->labelControlId != PAGE_NONE) ShowWindow(GetDlgItem(page, item->labelControlId), SW_HIDE);
}

// Disabled when 5204 is 1 or 4367 is 2 or 3 (unread settings leave the edit as it is).
void DimByDeviceLocks(ItemContext* context, const PageItemRecord* item)
{
  // This helper only disables and never enables, so a handler that sets the enabled state itself
  // must call it afterwards.
  LONG value = 0;
  if (Read(context, ACCOUNT_SETTING_5204, &value) && value == 1) Enable(context->pageWindow, item->controlId, false);
  if (Read(context, ACCOUNT_SETTING_4367, &value) && (value == 2 || value == 3)) {
    Enable(context->pageWindow, item->controlId, false);
  }
}

void MaskPasscode(HWND page, LONG control) { SendDlgItemMessageW(page, control, EM_SETPASSWORDCHAR, u'*', 0); }

// ---- Table of the account dialog -----------------------------------------------------------------------------

constexpr SettingBinding kPopup[] = {{ACCOUNT_SETTING_POPUP_0, kEvalAll}, {ACCOUNT_SETTING_POPUP_1, kEvalAll}};
// These three arrays are shared with the identification pages. Through the pointers their length
// is lost, so the binding counts in kItems47 are written by hand and must follow any change to the
// arrays.
constexpr const SettingBinding* kKind = kAccountKindBindings;
constexpr const SettingBinding* kUserId = kAccountUserIdBindings;
constexpr const SettingBinding* kPasscode = kAccountPasscodeBindings;
constexpr SettingBinding kText[] = {{5166, kEvalAll}, {5167, kEvalAll}};
constexpr SettingBinding kName[] = {{ACCOUNT_SETTING_NAME_0, kEvalAll}, {ACCOUNT_SETTING_NAME_1, kEvalAll}};
constexpr SettingBinding kCode[] = {{ACCOUNT_SETTING_CODE_0, kEvalAll}, {ACCOUNT_SETTING_CODE_1, kEvalAll}};
constexpr SettingBinding kCheck1[] = {{5168, kEvalAll}, {5169, kEvalAll}};
constexpr SettingBinding kCheck2[] = {{5170, kEvalAll}, {5171, kEvalAll}};
constexpr SettingBinding kCheck3[] = {{5172, kEvalAll}, {5173, kEvalAll}};
// Both radio buttons form one group and use the same kPopup bindings; kItems47 therefore lists the
// group twice, once for each button.
constexpr LONG kPopupControls[] = {ACCOUNT_CONTROL_POPUP_ADMIN, ACCOUNT_CONTROL_POPUP_USER};
constexpr RadioGroupSpec kPopupGroup = {2, kPopupControls};
constexpr ListSpec kOptionList = {LIST_KIND_OPTIONS, 0, 0, 0, nullptr, nullptr, nullptr};
constexpr ButtonSpec kOkButton = {BUTTON_ACTION_OK, nullptr};
constexpr ButtonSpec kDefaultsButton = {BUTTON_ACTION_DEFAULTS, nullptr};

// One record per control, with its bindings, control class, handler, class data and label. The
// handlers choose among the bindings at run time by mode and, for the user id and passcode, by the
// kind. The last record has no control: it gives dlg_AccountDialogPageItem the page's messages.
// dlg_AccountDefaultsButtonProc walks this table too, so a binding added here is also reset by
// that button.
const PageItemRecord kItems47[] = {
    {ACCOUNT_CONTROL_POPUP_ADMIN, 2, kPopup, CTL_CLASS_RADIO, dlg_AccountModeItemProc, &kPopupGroup, PAGE_NONE,
     9301, &kLabelFollows},
    {ACCOUNT_CONTROL_KIND, 2, kKind, CTL_CLASS_COMBO, dlg_AccountModeItemProc, &kOptionList, 1298, 9302,
     &kLabelFollows},
    {ACCOUNT_CONTROL_USER_ID, 4, kUserId, CTL_CLASS_EDIT, dlg_IdentityUserIdEditProc, &kUserIdCell47, 1299, 9303,
     &kLabelFollows},
    {ACCOUNT_CONTROL_PASSCODE, 5, kPasscode, CTL_CLASS_EDIT, dlg_IdentityPasscodeEditProc, &kPasscodeCell47, 1300, 9304,
     &kLabelFollows},
    {ACCOUNT_CONTROL_TEXT, 2, kText, CTL_CLASS_EDIT, dlg_AccountModeItemProc, &gCellT32, 3522, 9305,
     &kLabelFollows},
    {ACCOUNT_CONTROL_NAME, 2, kName, CTL_CLASS_EDIT, dlg_AccountModeItemProc, nullptr, 3529, 9252, &kLabelFollows},
    {ACCOUNT_CONTROL_CODE, 2, kCode, CTL_CLASS_EDIT, dlg_AccountModeItemProc, &gCellPC, 3530, 9253,
     &kLabelFollows},
    {ACCOUNT_CONTROL_POPUP_USER, 2, kPopup, CTL_CLASS_RADIO, dlg_AccountModeItemProc, &kPopupGroup, PAGE_NONE, 9306,
     &kLabelFollows},
    {ACCOUNT_CONTROL_CHECK_1, 2, kCheck1, CTL_CLASS_CHECK_BOX, dlg_AccountModeItemProc, nullptr, 3525, 9307,
     &kLabelFollows},
    {ACCOUNT_CONTROL_CHECK_2, 2, kCheck2, CTL_CLASS_CHECK_BOX, dlg_AccountModeItemProc, nullptr, 3526, 9308,
     &kLabelFollows},
    {ACCOUNT_CONTROL_CHECK_3, 2, kCheck3, CTL_CLASS_CHECK_BOX, dlg_AccountModeItemProc, nullptr, 3527, 9309,
     &kLabelFollows},
    {ACCOUNT_CONTROL_OK, 0, nullptr, CTL_CLASS_PUSH_BUTTON, nullptr, &kOkButton, PAGE_NONE, PAGE_NONE,
     &kLabelFollows},
    {ACCOUNT_CONTROL_DEFAULTS, 0, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_AccountDefaultsButtonProc, &kDefaultsButton,
     PAGE_NONE, PAGE_NONE, &kLabelFollows},
    {PAGE_NONE, 0, nullptr, 0, dlg_AccountDialogPageItem, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
};

// Pairs of a control and its help number, closed by a pair of zeros. A label and its control share
// a number: 1298 and 1061 both lead to 40070.
constexpr HelpMapEntry kHelp47[] = {
    {3521, 42510}, {1298, 40070}, {1061, 40070}, {1299, 40080}, {1343, 40080}, {1300, 40090}, {1347, 40090},
    {3522, 42530}, {3523, 42530}, {3529, 42580}, {3531, 42580}, {3530, 42590}, {3532, 42590}, {3524, 42520},
    {3525, 42540}, {3526, 42550}, {3527, 42560}, {3534, 1520},  {3533, 1540},  {1091, 1530},  {1341, 7777},
    {0, 0}};

// The binding of the edit (user id or passcode) for this message: the setting chosen by the kind of
// identification with its condition. False when the page shows no kind.
struct IdentityBinding {
  WORD setting;
  ShowCondition condition;
  int scrambled;
  // The mode the choice was made with, 0 when it could not be read. The handlers use it to pick
  // the kind setting and to dim in mode 0.
  LONG mode;
};

bool ChooseFor(ItemContext* context, const PageItemRecord* item, const IdentityChoice* table, IdentityBinding* out)
{
  LONG kind = 0;
  // Without a kind there is nothing to choose by, and the output is left untouched; the callers
  // then hide the edit and skip the edit class.
  if (!KindOf(context, &kind)) return false;
  out->mode = 0;
  // An unreadable mode is treated as mode 0; the reset guards against a value written by a failed
  // read.
  if (!ReadMode(context, &out->mode)) out->mode = 0;
  dlg_ChooseIdentityBinding(StateOf(context), kind, out->mode, table, item->labelControlId, &out->condition,
                            &out->setting, &out->scrambled);
  return true;
}

// The messages at which the edit class stores the edit's text: the page left, the sub-dialog's OK, focus lost.
bool IsEditCommit(UINT message, WPARAM wParam, LPARAM lParam)
{
  // The notification code is compared as unsigned because PSN_KILLACTIVE is a negative constant.
  if (message == WM_NOTIFY) return ctl_NotifyCode(message, lParam) == static_cast<UINT>(PSN_KILLACTIVE);
  // For a control's WM_COMMAND the high word carries the notification, so EN_KILLFOCUS is found
  // there.
  if (message == WM_COMMAND) return HIWORD(wParam) == EN_KILLFOCUS;
  return message == PAGE_MSG_SUBDIALOG_OK;
}

}  // namespace

const EditSpec* const kUserIdCell5 = &gSpecU5;
const EditSpec* const kUserIdCell47 = &gSpecU47;
const EditSpec* const kPasscodeCell5 = &gSpecP5;
const EditSpec* const kPasscodeCell47 = &gSpecP47;

// Each row reads mode, kind setting, kind value, chosen setting. Kind 7 in mode 1 finds the last
// row: ACCOUNT_SETTING_USER_ID_1, with a condition on ACCOUNT_SETTING_KIND_1. Kind 0 gives the
// automatic id in both modes. Any other kind matches no row and ends as ACCOUNT_SETTING_NOTHING.
const IdentityChoice kUserIdChoices[4] = {
    {0, ACCOUNT_SETTING_KIND_0, 0, static_cast<SHORT>(ACCOUNT_SETTING_AUTO_USER_ID)},
    {1, ACCOUNT_SETTING_KIND_1, 0, static_cast<SHORT>(ACCOUNT_SETTING_AUTO_USER_ID)},
    {0, ACCOUNT_SETTING_KIND_0, 7, ACCOUNT_SETTING_USER_ID_0},
    {1, ACCOUNT_SETTING_KIND_1, 7, ACCOUNT_SETTING_USER_ID_1}};
// Same layout as kUserIdChoices, but kinds 0 and 7 lead to the same passcode; only the mode
// decides which one. The scrambled settings are not listed, since dlg_ChooseIdentityBinding swaps
// them in afterwards.
const IdentityChoice kPasscodeChoices[4] = {{0, ACCOUNT_SETTING_KIND_0, 0, ACCOUNT_SETTING_PASSCODE_0},
                                            {1, ACCOUNT_SETTING_KIND_1, 0, ACCOUNT_SETTING_PASSCODE_1},
                                            {0, ACCOUNT_SETTING_KIND_0, 7, ACCOUNT_SETTING_PASSCODE_0},
                                            {1, ACCOUNT_SETTING_KIND_1, 7, ACCOUNT_SETTING_PASSCODE_1}};

const PageItemTable kPage47Items = {kItems47, sizeof kItems47 / sizeof kItems47[0], 42570, kHelp47, nullptr, 0};
const DialogDefinition kAccountDialog = {3520, dlg_AccountDialogProc, ACCOUNT_PAGE, PAGE_NONE, 0};
const SubDialogSpec kAccountDialogSpec = {&kAccountDialog, 0, 0};

INT_PTR dlg_AccountDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  return sheet_SubDialogProc<ACCOUNT_PAGE>(page, message, wParam, lParam);
}

WORD dlg_AccountModeSetting(LONG mode, LONG controlId)
{
  const BYTE row = mode != 0 ? 1 : 0;
  for (const ModeRow& r : kModeRows) {
    if (r.mode == row && r.control == controlId) return r.setting;
  }
  // 0 tells the caller that the control has no setting per mode, and dlg_AccountModeItemProc then
  // leaves the message to the class handler.
  return 0;
}

// Returns 1 only when both the mode and that mode's popup setting could be read; otherwise the
// flag keeps the caller's value, so the result must be tested before the flag is used.
int dlg_GetModePopupFlag(ItemContext* context, BYTE* flag)
{
  if (context == nullptr || flag == nullptr) return 0;
  LONG mode = 0;
  LONG value = 0;
  if (!ReadMode(context, &mode)) return 0;
  // Relies on ACCOUNT_SETTING_POPUP_1 following directly after ACCOUNT_SETTING_POPUP_0.
  if (!Read(context, static_cast<WORD>(ACCOUNT_SETTING_POPUP_0 + (mode != 0 ? 1 : 0)), &value)) return 0;
  *flag = static_cast<BYTE>(value);
  return 1;
}

// Turns kind and mode into the setting an identity edit stands for, plus the condition under which
// it is shown. It starts from "nothing", looks for a row, withdraws it if the model lacks the
// automatic id, and last exchanges passcodes for their scrambled form. It touches no control, so
// it gives the same answer at every message.
void dlg_ChooseIdentityBinding(const SheetState* state, LONG kindValue, LONG mode, const IdentityChoice* table,
                               LONG labelControlId, ShowCondition* condition, WORD* setting, int* scrambled)
{
  WORD chosen = ACCOUNT_SETTING_NOTHING;
  SHORT conditionSetting = 0;
  const SHORT value = static_cast<SHORT>(kindValue);
  // The table carries no length: it must have exactly four rows, or be null, which leaves the
  // choice at ACCOUNT_SETTING_NOTHING.
  for (int i = 0; table != nullptr && i < 4; ++i) {
    if (table[i].kindValue == value && table[i].mode == static_cast<BYTE>(mode)) {
      chosen = static_cast<WORD>(table[i].setting);
      conditionSetting = table[i].kindSetting;
      break;
    }
  }
  // Kind 0 exists only on models with ACCOUNT_CAP_AUTO_USER_ID. Without it the row just found is
  // dropped, for the passcode table as well as for the user id table.
  if (value == 0 && !uiu_HasModelFlag(state, ACCOUNT_CAP_AUTO_USER_ID)) {
    chosen = ACCOUNT_SETTING_NOTHING;
    conditionSetting = 0;
  }
  int isScrambled = 0;
  // Must come after the lookup, as it tests the chosen setting. User ids and
  // ACCOUNT_SETTING_NOTHING pass through unchanged with the scrambled mark at 0.
  if ((chosen == ACCOUNT_SETTING_PASSCODE_1 || chosen == ACCOUNT_SETTING_PASSCODE_0) &&
      uiu_HasModelFlag(state, ACCOUNT_CAP_SCRAMBLED)) {
    chosen = chosen == ACCOUNT_SETTING_PASSCODE_1 ? ACCOUNT_SETTING_PASSCODE_1_SCRAMBLED
                                                  : ACCOUNT_SETTING_PASSCODE_0_SCRAMBLED;
    isScrambled = 1;
  }
  // Each output is optional; a null pointer simply skips it.
  if (setting != nullptr) *setting = chosen;
  if (scrambled != nullptr) *scrambled = isScrambled;
  if (condition != nullptr) *condition = ShowCondition{ACCOUNT_CONTROL_KIND, conditionSetting, 1, value, labelControlId};
}

// Builds the user name, or user and computer name joined by a backslash, then cuts it to byteLimit
// bytes: user1 on PC7 gives user1\PC7, 9 bytes, which fits a limit of 31 whole. Returns 0 only for
// an unusable buffer. A result of 1 can still come with an empty text, when the final cut fails.
int dlg_BuildAutoUserId(WORD byteLimit, const LONG* singleClasses, const LONG* doubleClasses, WORD flags,
                        int userOnly, WCHAR* out, int capacity)
{
  if (out == nullptr || capacity < ACCOUNT_AUTO_ID_CHARS) return 0;
  out[0] = 0;
  WCHAR user[ACCOUNT_USER_NAME_CHARS] = {};
  // A name that cannot be read and one with characters the edit would not accept are both replaced
  // as a whole, never repaired character by character.
  if (util_GetUserName(user, ACCOUNT_USER_NAME_CHARS) == 0 ||
      uiu_ValidateTextChars(user, singleClasses, doubleClasses, nullptr, nullptr, flags, 0) == 0) {
    std::u16string_view unknown = u"UnknownUser";
    unknown.copy(user, unknown.size());
    // string_view::copy writes no terminator, and a rejected longer name would otherwise still
    // show behind the 11 characters of the substitute.
    user[unknown.size()] = 0;
  }
  std::u16string id(user);
  if (!userOnly) {
    WCHAR computer[ACCOUNT_COMPUTER_NAME_CHARS] = {};
    // GetComputerNameW takes the buffer size in characters here and overwrites it with the length,
    // so it has to be set before the call.
    DWORD size = ACCOUNT_COMPUTER_NAME_CHARS;
    std::u16string host;
    if (GetComputerNameW(computer, &size) &&
        uiu_ValidateTextChars(computer, singleClasses, doubleClasses, nullptr, nullptr, flags, 0) != 0) {
      host = computer;
    } else {
      host = u"UnknownHost";
    }
    id += u"\\";
    id += host;
  }
  // Joined within the buffer: both parts are bounded by their own buffers.
  const size_t length = id.size() < static_cast<size_t>(capacity) - 1 ? id.size() : static_cast<size_t>(capacity) - 1;
  id.copy(out, length);
  // copy adds no terminator; length was held to capacity - 1 so that this position is still inside
  // the buffer.
  out[length] = 0;
  int cut = 0;
  if (uiu_TruncateToBytes(byteLimit, out, &cut) == 0) out[0] = 0;  // no exact ANSI form: nothing undefined shown
  return 1;
}

// Sets the enabled state of the whole dialog for mode 1. dlg_AccountModeItemProc calls it for each
// of its items, but only the radio items carry ACCOUNT_SETTING_POPUP_1, so the other calls return
// at once.
void dlg_ApplyUserModeLocks(HWND page, ItemContext* context, WORD setting)
{
  if (context == nullptr || setting != ACCOUNT_SETTING_POPUP_1) return;
  LONG device = 0;
  LONG level = 0;
  LONG popup = 0;
  // All three values are needed for a decision; if one cannot be read, the controls stay as they
  // are.
  if (!Read(context, ACCOUNT_SETTING_5204, &device) || !Read(context, ACCOUNT_SETTING_4367, &level) ||
      !Read(context, ACCOUNT_SETTING_POPUP_1, &popup)) {
    return;
  }
  constexpr LONG kIdentity[] = {ACCOUNT_CONTROL_KIND, ACCOUNT_CONTROL_USER_ID, ACCOUNT_CONTROL_PASSCODE};
  constexpr LONG kChecks[] = {ACCOUNT_CONTROL_CHECK_1, ACCOUNT_CONTROL_CHECK_2, ACCOUNT_CONTROL_CHECK_3};
  // With the popup on, the identity and text fields are locked and only the three check boxes can
  // be used; with it off, the check boxes are locked instead.
  if (popup != 0) {
    for (LONG control : kIdentity) Enable(page, control, false);
    Enable(page, ACCOUNT_CONTROL_TEXT, false);
    Enable(page, ACCOUNT_CONTROL_NAME, false);
    Enable(page, ACCOUNT_CONTROL_CODE, false);
    for (LONG control : kChecks) Enable(page, control, true);
    return;
  }
  for (LONG control : kChecks) Enable(page, control, false);
  bool identity = true;
  bool text = true;
  // 5204 at 1 or 4367 at 3 locks both groups, 4367 at 2 only the identity fields, at 1 only the
  // text. With 5204 at 0 and 4367 at 2, for example, kind, user id and passcode are dimmed while
  // ACCOUNT_CONTROL_TEXT stays usable.
  if (device == 1 || level == 3) {
    identity = false;
    text = false;
  } else if (level == 2) {
    identity = false;
  } else if (level == 1) {
    text = false;
  }
  for (LONG control : kIdentity) Enable(page, control, identity);
  Enable(page, ACCOUNT_CONTROL_TEXT, text);
  // The code is only ever disabled here. When the name is enabled, the name item's own handler
  // decides about the code from whether a name is filled in.
  if (device != 0) {
    Enable(page, ACCOUNT_CONTROL_NAME, true);
  } else {
    Enable(page, ACCOUNT_CONTROL_NAME, false);
    Enable(page, ACCOUNT_CONTROL_CODE, false);
  }
}

// Returns 1 when the code may stay and 0 when it is refused. It passes early if the popup is on,
// the name is empty or 5204 is 0; only after that is the stored code decoded and measured. The
// stores are parameters of their own, so they need not be those of the context.
int dlg_CheckPasscodeLength(ItemContext* context, const PageItemRecord* item, WORD passcodeSetting, void* settings,
                            void* printerData)
{
  if (context == nullptr || item == nullptr) return 0;
  const WORD popupId = passcodeSetting == ACCOUNT_SETTING_CODE_1 ? ACCOUNT_SETTING_POPUP_1 : ACCOUNT_SETTING_POPUP_0;
  LONG popup = 0;
  if (!ui_ReadSetting(settings, printerData, popupId, &popup)) return 0;
  if (popup == 1) return 1;
  // A name, 5204 or passcode that cannot be read refuses: the check must not pass on what it could not see.
  ItemContext stores = *context;
  // ReadText takes its stores from a context, so a local copy is pointed at the caller's stores
  // and the real context stays unchanged.
  stores.settings = settings;
  stores.printerData = printerData;
  std::u16string name;
  // The name setting is reached by its distance of 15 from the popup setting of the same mode, so
  // renumbering either of them breaks this check.
  if (!ReadText(&stores, static_cast<WORD>(popupId + 15), kNameReadChars, &name)) return 0;
  if (name.empty()) return 1;
  LONG device = 0;
  if (!ui_ReadSetting(settings, printerData, ACCOUNT_SETTING_5204, &device)) return 0;
  if (device == 0) return 1;
  LONG minimum = 0;
  LONG rangeMinimum = 0;
  LONG rangeMaximum = 0;
  if (!ui_ReadSetting(settings, printerData, ACCOUNT_SETTING_MIN_LENGTH, &minimum)) return 0;
  // The range supplies only the upper figure for the message; the test itself uses the minimum
  // alone.
  if (sheet_GetItemValueRange(context, item, &rangeMinimum, &rangeMaximum) == 0) rangeMaximum = gSpecPC.maxChars;
  std::u16string stored;
  if (!ReadText(&stores, passcodeSetting, 256, &stored)) return 0;
  LONG length = 0;
  WCHAR* plain = nullptr;
  // The setting holds Base64 text, which is longer than the passcode, so the length is taken from
  // the decoded form. An empty or undecodable value counts as length 0 and is refused whenever the
  // minimum is above 0.
  if (!stored.empty() && util_Base64Text(2, stored.c_str(), &plain) != 0 && plain != nullptr) {
    length = static_cast<LONG>(std::char_traits<WCHAR>::length(plain));
    // The length is taken first because this loop erases the text. The volatile pointer keeps the
    // compiler from dropping writes to memory that is about to be freed.
    for (volatile WCHAR* p = plain; *p != 0; ++p) *p = 0;  // the clear passcode does not outlive the check
  }
  // Freed whether or not the call reported success, as long as it handed out a buffer.
  if (plain != nullptr) util_FreeBuffer(plain);
  // With a minimum of 4, the code 1234 passes and 123 goes on to the warning.
  if (length >= minimum) return 1;
  const WCHAR* label = nullptr;
  (void)sheet_GetSettingLabel(context, passcodeSetting, &label);
  WCHAR* text = nullptr;
  // If the message cannot be built, the code is still refused, only without a warning. The
  // formatted text belongs to this method and is released with GlobalFree.
  if (uiu_FormatLengthRange(&text, kMessageChars, UIU_STRING_DIGITS_RANGE, UIU_STRING_DIGITS_EXACT,
                            label != nullptr ? label : u"", minimum, rangeMaximum) != 0) {
    ShowWarning(context->pageWindow, text);
    GlobalFree(text);
  }
  return 0;
}

// Handler of the items whose setting depends on the mode alone. At a refresh it first binds the
// item to the setting of the current mode, then lets the control class work, and last corrects the
// enabled state, which the class does not know about.
LONG_PTR dlg_AccountModeItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  HWND page = context->pageWindow;
  LONG mode = 0;
  const WORD setting = ReadMode(context, &mode) ? dlg_AccountModeSetting(mode, item->controlId) : 0;
  if (setting == 0) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  const bool refresh = ctl_IsPageRefresh(message, lParam);
  // Has to precede the class handler, which would otherwise show the value of the previously bound
  // mode.
  if (refresh) (void)BindSetting(page, item, setting);
  // The length check runs before the class handler, and a refusal returns 1 without calling it.
  if (message == PAGE_MSG_SUBDIALOG_OK && item->controlId == ACCOUNT_CONTROL_CODE &&
      HasFlag(context, ACCOUNT_CAP_ACCOUNT_DIALOG) &&
      dlg_CheckPasscodeLength(context, item, setting, context->settings, context->printerData) == 0) {
    return 1;
  }
  LONG_PTR result = 0;
  if (item->controlId == ACCOUNT_CONTROL_NAME) {
    const EditSpec& spec = HasFlag(context, ACCOUNT_CAP_SHORT_NAME) ? kSpecN8 : kSpecN24;
    result = ctl_RunEditWithSpec(dlg_RunClassHandler, spec, context, message, wParam, lParam, item);
  } else {
    result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  }
  if (item->controlId == ACCOUNT_CONTROL_CODE) MaskPasscode(page, item->controlId);
  // The locks apply only at a refresh of a sheet that is not editable. Models with the account
  // dialog follow dlg_ApplyUserModeLocks; on the others the item is dimmed in mode 0, or when
  // ACCOUNT_SETTING_ENABLED is 0.
  if (refresh && context->editable == 0) {
    if (HasFlag(context, ACCOUNT_CAP_ACCOUNT_DIALOG)) {
      dlg_ApplyUserModeLocks(page, context, setting);
    } else {
      LONG enabled = 0;
      if (Read(context, ACCOUNT_SETTING_ENABLED, &enabled) && (mode == 0 || enabled == 0)) {
        EnableWithLabel(page, item, false);
      }
    }
  }
  if (setting == ACCOUNT_SETTING_NAME_0 || setting == ACCOUNT_SETTING_NAME_1) {
    // Done at each message the name item receives, not just at a refresh, so that the code edit
    // follows the name while it is typed.
    Enable(page, ACCOUNT_CONTROL_CODE, !ControlEmpty(page, item->controlId, kNameReadChars));
  }
  return result;
}

// Handler of the user id edit on all pages that show it. The kind and mode choose between the
// typed id, the automatic id and no setting at all. The order matters: bind, take the limit from
// the new binding, check at OK, skip pointless commits, run the edit class, then write the
// automatic id and the enabled state over what the class has done.
LONG_PTR dlg_IdentityUserIdEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  HWND page = context->pageWindow;
  IdentityBinding binding{};
  if (!ChooseFor(context, item, kUserIdChoices, &binding)) {
    Hide(page, item);
    return 0;
  }
  const bool inDialog = sheet_GetContextPageIndex(context) == ACCOUNT_PAGE;
  // A copy, because the limit is changed below while the template is shared by all sheets.
  EditSpec spec = inDialog ? kSpecU47 : kSpecU5;
  const bool refresh = ctl_IsPageRefresh(message, lParam);
  bool shown = false;
  if (refresh) {
    if (BindSetting(page, item, binding.setting) &&
        sheet_ShowIfCondition(context, page, item, &binding.condition) != 0) {
      shown = true;
    }
  }
  // Read after the binding step, since a refresh may just have changed it; in other messages it
  // gives the binding of the last refresh.
  const WORD active = static_cast<WORD>(sheet_GetActiveSettingId(page, item));
  if (active != 0 && active != ACCOUNT_SETTING_NOTHING) {
    LONG minimum = 0;
    LONG maximum = 0;
    // The range of the bound setting replaces the 31 of the template, but only when it gives a
    // positive maximum.
    if (sheet_GetItemValueRange(context, item, &minimum, &maximum) != 0 && maximum > 0) {
      spec.maxChars = static_cast<DWORD>(maximum);
    }
    // EM_LIMITTEXT restricts what the user types, not text already set, so it is sent at the
    // refresh that shows the edit.
    if (shown) SendDlgItemMessageW(page, item->controlId, EM_LIMITTEXT, spec.maxChars, 0);
  }
  if (message == PAGE_MSG_SUBDIALOG_OK && HasFlag(context, ACCOUNT_CAP_ACCOUNT_DIALOG)) {
    BYTE popup = 0;
    // A user id is demanded only if the popup is known to be off. With the popup on, or its
    // setting unreadable, an empty edit is let through.
    if (dlg_GetModePopupFlag(context, &popup) != 0 && popup == 0 &&
        ControlEmpty(page, item->controlId, kUserIdReadChars)) {
      WCHAR* text = nullptr;
      if (uiu_FormatResourceString(nullptr, &text, kMessageChars, ACCOUNT_STRING_USER_ID_REQUIRED, {}) != 0) {
        ShowWarning(page, text);
        GlobalFree(text);
      }
      // Returning 1 before the edit class runs keeps the empty text from being stored.
      return 1;
    }
  }
  // The automatic id is shown only, and with user identification off the edit stands for no setting: in both
  // cases leaving the page, closing the sub-dialog or the edit losing the focus has nothing to store (the edit
  // class would refuse the empty text without a word and hold the page).
  if ((active == ACCOUNT_SETTING_AUTO_USER_ID || active == ACCOUNT_SETTING_NOTHING) &&
      IsEditCommit(message, wParam, lParam)) {
    return 0;
  }
  const LONG_PTR result = ctl_RunEditWithSpec(dlg_RunClassHandler, spec, context, message, wParam, lParam, item);
  if (!refresh) return result;
  // Written after the edit class has run, because the class fills the control at a refresh and
  // would replace the id. The text is only displayed and no setting is changed.
  if (active == ACCOUNT_SETTING_AUTO_USER_ID) {
    WCHAR id[ACCOUNT_AUTO_ID_CHARS] = {};
    const TextRule* rule = spec.textRule;
    (void)dlg_BuildAutoUserId(static_cast<WORD>(spec.maxChars), rule->singleAllowed, rule->doubleAllowed, spec.flags,
                              HasFlag(context, ACCOUNT_CAP_ACCOUNT_DIALOG) ? 1 : 0, id, ACCOUNT_AUTO_ID_CHARS);
    SetDlgItemTextW(page, item->controlId, id);
  }
  BYTE popup = 0;
  const int popupRead = dlg_GetModePopupFlag(context, &popup);
  LONG enabled = 0;
  if (Read(context, ACCOUNT_SETTING_ENABLED, &enabled)) {
    // The popup flag counts only if it was read. When ACCOUNT_SETTING_ENABLED itself cannot be
    // read, this whole block is skipped and the edit keeps its state.
    if ((popupRead != 0 && popup == 1) || enabled == 0) {
      Enable(page, item->controlId, false);
    } else {
      Enable(page, item->controlId, true);
      // The automatic id is read-only rather than disabled, so it can still be selected and
      // copied. FALSE must be sent too, or the edit would stay locked after a change to kind 7.
      SendDlgItemMessageW(page, item->controlId, EM_SETREADONLY, active == ACCOUNT_SETTING_AUTO_USER_ID ? TRUE : FALSE, 0);
    }
    LONG holds = 0;
    // In mode 0 of a sheet that is not editable this overrides the enabling above, and takes the
    // label along.
    if (context->editable == 0 && binding.mode == 0 &&
        sheet_TestCondition(context, page, item, &binding.condition, &holds) != 0 && holds != 0) {
      EnableWithLabel(page, item, false);
    }
  }
  // Comes last because the code above may have enabled the edit, and the device locks must win.
  DimByDeviceLocks(context, item);
  return result;
}

// Handler of the passcode edit, built like dlg_IdentityUserIdEditProc. It adds the scrambled form,
// clears the passcode when the kind changes, and masks the text. The clearing is done before the
// edit class runs, so that the class already finds the empty value.
LONG_PTR dlg_IdentityPasscodeEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  HWND page = context->pageWindow;
  IdentityBinding binding{};
  if (!ChooseFor(context, item, kPasscodeChoices, &binding)) {
    Hide(page, item);
    return 0;
  }
  const bool inDialog = sheet_GetContextPageIndex(context) == ACCOUNT_PAGE;
  EditSpec spec = inDialog ? kSpecP47 : kSpecP5;
  const bool refresh = ctl_IsPageRefresh(message, lParam);
  if (refresh && BindSetting(page, item, binding.setting)) {
    (void)sheet_ShowIfCondition(context, page, item, &binding.condition);
  }
  const WORD active = static_cast<WORD>(sheet_GetActiveSettingId(page, item));
  // The scrambled form is this sheet's own: set from the active binding at every message.
  if (active == ACCOUNT_SETTING_PASSCODE_1_SCRAMBLED || active == ACCOUNT_SETTING_PASSCODE_0_SCRAMBLED) {
    spec.flags |= EDIT_FLAG_PROTECTED;
  }
  // A new kind of identification clears the mode's passcode.
  const WORD kindSetting = binding.mode != 0 ? ACCOUNT_SETTING_KIND_1 : ACCOUNT_SETTING_KIND_0;
  // Only PAGE_MSG_REFRESH counts, not the activation of the page, so merely returning to the page
  // does not wipe a stored passcode.
  if (message == PAGE_MSG_REFRESH && sheet_IsSettingChanged(context, kindSetting) && active != 0 &&
      active != ACCOUNT_SETTING_NOTHING) {
    static const WCHAR kEmpty[] = u"";
    const WCHAR* empty = kEmpty;
    BYTE slot[kDdmValueSlotBytes] = {};
    // As in ReadText, a text value travels as a pointer inside the slot. The size passed with it
    // covers just the terminator.
    std::memcpy(slot, &empty, sizeof empty);
    if (ddm_SetSettingById(active, context->settings, context->printerData, DDM_WSTR, sizeof kEmpty, slot) != 0) {
      // If the store refuses the empty text, the method stops before the change is recorded or the
      // edit cleared.
      return 1;
    }
    (void)ctl_AppendChangedIds(context, &active, 1);
    context->changeStatus = 1;
    SetDlgItemTextW(page, item->controlId, u"");
  }
  const LONG_PTR result = ctl_RunEditWithSpec(dlg_RunClassHandler, spec, context, message, wParam, lParam, item);
  // Repeated after each message that gets this far, so the mask is in place whatever the edit
  // class has done to the control.
  MaskPasscode(page, item->controlId);
  if (!refresh) return result;
  SHORT state = 0;
  (void)sheet_GetSettingDisplayState(page, active, &state, nullptr);
  // On an editable sheet only the device locks can dim the edit. Otherwise a hidden setting hides
  // the edit with its label, and a shown one is dimmed by the rule below.
  if (context->editable != 0) {
    if (state != CTL_STATE_HIDDEN) DimByDeviceLocks(context, item);
  } else if (state == CTL_STATE_HIDDEN) {
    Hide(page, item);
  } else {
    LONG holds = 0;
    if (sheet_TestCondition(context, page, item, &binding.condition, &holds) != 0 && holds != 0) {
      LONG enabled = 1;
      const bool modeOne = active == ACCOUNT_SETTING_PASSCODE_1 || active == ACCOUNT_SETTING_PASSCODE_1_SCRAMBLED;
      // A mode 0 passcode is always dimmed here. A mode 1 passcode, scrambled or not, is dimmed
      // only if ACCOUNT_SETTING_ENABLED was read and is 0; an unreadable value leaves it usable.
      if (!modeOne || (Read(context, ACCOUNT_SETTING_ENABLED, &enabled) && enabled == 0)) {
        EnableWithLabel(page, item, false);
      }
    }
  }
  return result;
}

// Work for the dialog as a whole, reached through the last record of kItems47. It locks every
// control in mode 0 when the sheet is not editable, and removes the name fields on models that
// have none.
LONG_PTR dlg_AccountDialogPageItem(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord*,
                                   const void*)
{
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  const bool activation = ctl_NotifyCode(message, lParam) == PSN_SETACTIVE;
  if (activation && context->editable == 0) {
    LONG mode = 0;
    if (ReadMode(context, &mode) && mode == 0) {
      constexpr LONG kControls[] = {ACCOUNT_CONTROL_KIND,    ACCOUNT_CONTROL_USER_ID,    ACCOUNT_CONTROL_PASSCODE,
                                    ACCOUNT_CONTROL_TEXT,    ACCOUNT_CONTROL_NAME,       ACCOUNT_CONTROL_CODE,
                                    ACCOUNT_CONTROL_CHECK_1, ACCOUNT_CONTROL_CHECK_2,    ACCOUNT_CONTROL_CHECK_3,
                                    ACCOUNT_CONTROL_POPUP_ADMIN, ACCOUNT_CONTROL_POPUP_USER, ACCOUNT_CONTROL_DEFAULTS,
                                    ACCOUNT_CONTROL_OK};
      // OK and the defaults button are in the list too, so in this state the dialog can only be
      // looked at.
      for (LONG control : kControls) Enable(page, control, false);
    }
  }
  // Repeated at every refresh as well as at activation, as the item handlers run then and could
  // bring the controls back.
  if ((activation || message == PAGE_MSG_REFRESH) && HasFlag(context, ACCOUNT_CAP_NO_NAME)) {
    ShowWindow(GetDlgItem(page, ACCOUNT_CONTROL_NAME_GROUP), SW_HIDE);
    // The loop needs the name and code settings of both modes to be numbered without a gap, with
    // ACCOUNT_SETTING_CODE_1 last.
    for (WORD id = ACCOUNT_SETTING_NAME_0; id <= ACCOUNT_SETTING_CODE_1; ++id) {
      (void)sheet_SetSettingDisplayState(page, id, CTL_STATE_HIDDEN);
    }
    ShowWindow(GetDlgItem(page, ACCOUNT_CONTROL_NAME), SW_HIDE);
    ShowWindow(GetDlgItem(page, ACCOUNT_CONTROL_CODE), SW_HIDE);
  }
  return 0;
}

// On a click, resets the settings bound to the page's items to their defaults, limited to those of
// the current mode. Other messages go to the class handler. It returns 1 if a needed pointer, the
// mode or the item list is missing, or if a reset fails.
LONG_PTR dlg_AccountDefaultsButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const PageItemRecord* item, const void* classData)
{
  if (message != WM_COMMAND) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  if (context == nullptr || item == nullptr || context->driver == nullptr || context->settings == nullptr ||
      context->printerData == nullptr) {
    return 1;
  }
  HWND page = context->pageWindow;
  const LONG pageIndex = sheet_GetContextPageIndex(context);
  LONG mode = 0;
  if (!ReadMode(context, &mode)) return 1;
  // Moving the focus first makes an edit in use send its EN_KILLFOCUS now. Coming after the reset,
  // that message could store the old text over the default.
  SetFocus(GetDlgItem(page, item->controlId));
  const PageItemRecord* items = nullptr;
  LONG count = 0;
  if (sheet_GetPageItems(page, pageIndex, &items, &count) == 0) return 1;
  for (LONG i = 0; i < count; ++i) {
    const PageItemRecord& each = items[i];
    if (each.controlId == PAGE_NONE || each.bindingCount <= 0 || each.bindings == nullptr) continue;
    // All bindings of the item are visited, not just the active one; the filter below then picks
    // those that belong to the mode.
    for (LONG b = 0; b < each.bindingCount; ++b) {
      const WORD id = each.bindings[b].settingId;
      if (id >= SETTING_UI_FIRST) continue;  // shown-only ids have no stored value
      const bool user = store_IsUserSettingId(id) != 0;
      // Mode 0 resets only settings outside the user store and mode 1 only those in it. The popup
      // settings occur under both radio items and are simply reset twice.
      if ((mode == 0 && user) || (mode == 1 && !user)) continue;
      if (ddm_ResetSettingToDefault(context->driver, context->settings, id, context->printerData) == 0) return 1;
    }
  }
  context->changeStatus = 1;
  return 0;
}
