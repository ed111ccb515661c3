// The recipient details dialogs (the box code and code-list checks, the prefix question at OK), the notice that
// a sender must be completed and the dial-option dialog, with their item tables.
#include "ui/fax/recipient_dialogs.h"

#include <cstring>
#include <iterator>

#include "settings/option_lists.h"
#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_values.h"
#include "ui/fax/fax_send_block.h"
#include "ui/fax/fax_subdialog.h"
#include "ui/pages/page_items.h"
#include "win/commctrl.h"
#include "win/memory.h"
#include "win/user.h"

namespace {

// Lets the user edit a recipient's details in sub-dialogs driven by item tables, where a row ties
// a control to its setting, class and handler. A handler does its own work and passes the message
// on to the standard one, which moves values between control and setting. Box codes and code lists
// that fail their check give way to the text last accepted, kept in the sheet state. OK first
// queries the items through a broadcast, then makes its own checks, and only then runs the
// button's action. The notice and dial-option dialogs use the same kind of tables with smaller
// handlers.
constexpr LONG kCaptionString = 265;
constexpr UINT kBoxCodeTexts[] = {5077, 5078, 5079};
constexpr int kMessageChars = 512;
// Nineteen commas separate twenty items.
constexpr int kCodeListMaxSeparators = 19;
// Together with the limit of four below, a code that is not empty must have exactly four
// characters.
constexpr size_t kBoxCodeLength = 4;
constexpr DWORD kBoxCodeLimit = 4;  // the setting holds four characters
constexpr DWORD kCodeListLimit = FAX_CODE_LIST_CHARS - 1;

// A row's own handler stands in for the one of its control class, so it calls this to get the
// standard behaviour. The answer is 0 when the class has no handler.
LONG_PTR ChainClass(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                    const void* classData)
{
  const ItemHandler classHandler = sheet_GetClassDefaultHandler(context);
  return classHandler != nullptr ? classHandler(context, message, wParam, lParam, item, classData) : 0;
}

// A setting that cannot be read counts as `fallback`, so callers choose the value that leads to
// the harmless branch.
LONG ReadNumber(const ItemContext* context, WORD id, LONG fallback)
{
  LONG value = 0;
  return ui_ReadSetting(context->settings, context->printerData, id, &value) ? value : fallback;
}

void Warn(HWND owner, LONG textId, LPCWSTR text)
{
  (void)uiu_ShowMessage(owner, kCaptionString, nullptr, MB_ICONWARNING | MB_OK, textId, text);
}

// Warning 5011: its format filled with the three texts it names; empty when it cannot be built.
std::u16string BoxCodeWarning()
{
  // Zeroed so that the buffers start as empty strings, because the results of the loads below are
  // ignored.
  WCHAR parts[std::size(kBoxCodeTexts)][UIU_DEFAULT_TEXT_CHARS] = {};
  for (size_t i = 0; i < std::size(kBoxCodeTexts); ++i)
    (void)uiu_LoadString(kBoxCodeTexts[i], parts[i], UIU_DEFAULT_TEXT_CHARS);
  WCHAR* text = nullptr;
  std::u16string out;
  if (uiu_FormatResourceString(nullptr, &text, kMessageChars, FAX_IDS_BOX_CODE, {parts[0], parts[1], parts[2]}) &&
      text != nullptr) {
    out = text;
  }
  // The formatter hands over a global block. It is released here whatever the formatter answered,
  // after the text has been copied into `out`.
  if (text != nullptr) GlobalFree(text);
  return out;
}

// An edit reports the loss of focus through WM_COMMAND, with the notification code in the high
// word of wParam.
bool IsKillFocus(UINT message, WPARAM wParam)
{
  return message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS;
}

// A refused text: the earlier one goes back into the setting and the edit, which gets the focus. After the OK
// query the focus passes the box radio first.
void RestoreText(ItemContext* context, UINT message, const PageItemRecord* item, WORD settingId,
                 const std::u16string& earlier, DWORD limit)
{
  HWND dialog = context->pageWindow;
  if (message == PAGE_MSG_SUBDIALOG_OK) (void)SetFocus(GetDlgItem(dialog, FAX_IDC_DETAILS_BOX_BOX));
  // The order matters: the setting is written first, the item's value is reloaded from it, and the
  // edit then shows that value. When the write or the reload fails, the direct SetDlgItemTextW
  // below still puts the earlier text into the edit.
  if (ui_WriteTextSetting(context->settings, settingId, earlier, limit) && sheet_ReloadItemValue(context, item))
    (void)ctl_ShowEditValue(context, item, ctl_GetItemEditSpec(item));
  (void)SetDlgItemTextW(dialog, static_cast<int>(item->controlId), earlier.c_str());
  // The edit's own rule and its undo put back this text too, not the refused one it took before this check.
  ctl_KeepSettingAsStoredText(context, item);
  (void)SetFocus(GetDlgItem(dialog, static_cast<int>(item->controlId)));
}

// The items of the dialog's table (the sheet's copy).
bool PageItems(const ItemContext* context, const PageItemRecord** items, LONG* count)
{
  const PageItemTable* table = sheet_GetPageTableCopy(context->pageWindow, context->pageIndex);
  // On false both outputs stay untouched, so the caller must set them beforehand.
  if (table == nullptr || table->items == nullptr) return false;
  *items = table->items;
  *count = static_cast<LONG>(table->itemCount);
  return true;
}

}  // namespace

// ---- Checks ------------------------------------------------------------------------------------------------

int fax_IsBoxCodeAccepted(const std::u16string& code)
{
  // An empty code passes because the box code is optional. "12" is refused and "1234" is accepted.
  // Only the length is judged here; the characters are left to the edit's text rule.
  return code.empty() || code.size() >= kBoxCodeLength ? 1 : 0;
}

// Scans the list once, looking one character ahead, and answers the warning for the first rule
// broken. Items have at most two characters and are separated by commas. In "12,#5,0*" the counter
// reaches 2 at the end of each item and the commas set it back to 0, so the list is accepted. An
// empty list passes too; fax_DetailsOkProc deals with that case.
UINT fax_ScanCodeList(const std::u16string& list)
{
  int inItem = 0;  // characters of the current item
  int separators = 0;
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = list[i];
    // A null character stands for the end of the list, so the rules below can test it like any
    // other follower.
    const char16_t next = i + 1 < n ? list[i + 1] : u'\0';
    if (c == u',') {
      // A comma with nothing before it, as in ",1" or "1,,2", would leave an empty item.
      if (inItem == 0) return FAX_IDS_CODE_LIST;
      // The twentieth comma would open a twenty-first item. This has its own warning, as the items
      // themselves may be correct.
      if (++separators > kCodeListMaxSeparators) return FAX_IDS_CODE_LIST_ITEMS;
      inItem = 0;
      continue;
    }
    if (c == u'#') {
      // '#' may only open an item and needs one more character that is not '#', '*' or '0'. "#5"
      // passes, while "#", "5#" and "#0" are refused.
      if (inItem != 0 || next == u'\0' || next == u'#' || next == u'*' || next == u',' || next == u'0')
        return FAX_IDS_CODE_LIST;
      inItem = 1;
      continue;
    }
    // Only a leading zero is special: "05" and "0*" pass, "0" and "00" do not. In "10" the zero is
    // the second character, so it falls through to the general rule below.
    if (c == u'0' && inItem == 0) {
      if (next == u'\0' || next == u',' || next == u'0') return FAX_IDS_CODE_LIST;
      inItem = 1;
      continue;
    }
    // After '*' only another '*', a comma or the end may follow, so "1*" and "**" pass but "*1"
    // does not.
    if (c == u'*' && next != u'\0' && next != u',' && next != u'*') return FAX_IDS_CODE_LIST;
    // The item already has two characters, so this one would be the third, like the '3' in "123".
    if (inItem == 2) return FAX_IDS_CODE_LIST;
    ++inItem;
  }
  return FAX_CODE_LIST_OK;
}

// ---- Details dialogs ---------------------------------------------------------------------------------------

LONG_PTR fax_PrefixComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  HWND dialog = context->pageWindow;
  SheetState* state = sheet_GetPageState(dialog);
  // Recorded once at opening, so that a later choice in the dialog does not change it. An
  // unreadable prefix counts as 0, that is, as none chosen. fax_DetailsOkProc uses the same flag
  // to decide whether to ask its question.
  if (message == WM_INITDIALOG && state != nullptr)
    (void)sheet_SetRecipientFlagWasClear(state, ReadNumber(context, FAX_SET_PREFIX, 0) == 0 ? 1 : 0);
  // The display state is set again at each refresh and page activation, since the option list may
  // have been evaluated anew in between.
  if ((message == PAGE_MSG_REFRESH || ctl_NotifyCode(message, lParam) == PSN_SETACTIVE) && state != nullptr) {
    // "No prefix" stays out of reach once a prefix was chosen before the dialog opened.
    const SHORT noPrefixState = sheet_GetRecipientFlagWasClear(state) != 0 ? 0 : CTL_STATE_DISABLED;
    const OptionList* list = sheet_GetActiveOptionList(dialog, item);
    if (list != nullptr && list->items != nullptr) {
      static const BYTE kZero[8] = {};
      for (LONG i = 0; i < list->count; ++i) {
        // All eight bytes of the value are compared, so a zero is recognised whatever the width of
        // the number stored there.
        if (std::memcmp(list->items[i].value, kZero, sizeof kZero) == 0)
          (void)sheet_SetOptionDisplayState(dialog, FAX_SET_PREFIX, i, noPrefixState);
      }
    }
  }
  // The class handler comes last so that it works with the display states just set.
  return ChainClass(context, message, wParam, lParam, item, classData);
}

namespace {

// The refusal of a checked text: 0 accepted, else the warning (FAX_IDS_BOX_CODE is composed).
UINT BoxCodeRefusal(const std::u16string& code) { return fax_IsBoxCodeAccepted(code) ? 0 : FAX_IDS_BOX_CODE; }

// Both checked edits: the text last accepted is kept in the sheet state; the class handler stores what was typed
// and the check then looks at the setting. A refused text gives way to the one last accepted.
LONG_PTR CheckedEdit(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                     const void* classData, WORD settingId, DWORD limit, WCHAR* accepted, size_t capacity,
                     UINT (*refusal)(const std::u16string&))
{
  const auto remember = [&](const std::u16string& text) {
    // This test must come first: without a sheet state the capacity is 0, and `capacity - 1` below
    // would wrap around.
    if (accepted == nullptr) return;
    // Cuts the text so that the terminating null fits. With a capacity of 5, four characters are
    // copied and the null goes to index 4.
    const size_t n = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(accepted, text.data(), n * sizeof(WCHAR));
    accepted[n] = 0;
  };
  // The text the dialog opens with is the first one a refusal can go back to.
  if (message == WM_INITDIALOG) remember(ui_ReadTextSetting(context->settings, settingId, limit));
  if (message != PAGE_MSG_SUBDIALOG_OK && !IsKillFocus(message, wParam))
    return ChainClass(context, message, wParam, lParam, item, classData);
  // The class handler must run before the check, because it stores the typed text in the setting.
  // Read any earlier, the setting would still hold the previous text.
  const LONG_PTR answer = ChainClass(context, message, wParam, lParam, item, classData);
  const std::u16string now = ui_ReadTextSetting(context->settings, settingId, limit);
  const UINT warning = refusal(now);
  if (warning == 0) {
    // Only a text that passed is remembered. The class handler's own answer is returned unchanged,
    // so a refusal by its rule still reaches the caller.
    remember(now);
    return answer;
  }
  // The earlier text is back before the warning: its box takes the focus, and the check that starts then finds
  // a text that passes instead of warning again at every answer.
  RestoreText(context, message, item, settingId, accepted != nullptr ? std::u16string(accepted) : std::u16string(),
              limit);
  // The warning belongs to a lost focus. During the OK query the answer 1 alone reports the
  // refusal.
  if (message != PAGE_MSG_SUBDIALOG_OK) {
    // The box-code warning has texts inserted and is passed as a finished string with
    // UIU_NO_STRING; a code-list warning is passed by its string id with no text.
    const std::u16string text = warning == FAX_IDS_BOX_CODE ? BoxCodeWarning() : std::u16string();
    (void)ctl_RefuseField(context->pageWindow, item->controlId, nullptr,
                          warning == FAX_IDS_BOX_CODE ? UIU_NO_STRING : static_cast<LONG>(warning),
                          text.empty() ? nullptr : text.c_str());
  }
  // A nonzero answer means refused; fax_DetailsOkProc then leaves the dialog open.
  return 1;
}

}  // namespace

LONG_PTR fax_BoxCodeEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  // Without a sheet state the check still runs, but nothing is remembered and a refused code gives
  // way to an empty text.
  SheetState* state = sheet_GetPageState(context->pageWindow);
  return CheckedEdit(context, message, wParam, lParam, item, classData, FAX_SET_BOX_CODE, kBoxCodeLimit,
                     state != nullptr ? state->faxAcceptedBoxCode : nullptr,
                     state != nullptr ? std::size(state->faxAcceptedBoxCode) : 0, BoxCodeRefusal);
}

// Runs the same check with fax_ScanCodeList as the refusal. CheckedEdit takes 0 as accepted, so
// FAX_CODE_LIST_OK has to be 0.
LONG_PTR fax_CodeListEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  SheetState* state = sheet_GetPageState(context->pageWindow);
  return CheckedEdit(context, message, wParam, lParam, item, classData, FAX_SET_CODE_LIST, kCodeListLimit,
                     state != nullptr ? state->faxAcceptedCodeList : nullptr,
                     state != nullptr ? std::size(state->faxAcceptedCodeList) : 0, fax_ScanCodeList);
}

LONG_PTR fax_BoxModeFieldProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  ItemHandler handler = sheet_GetClassDefaultHandler(context);
  // The code-list mode is the default, which is how the list option's combo gets it without a case
  // of its own. A new row for the box mode needs a case below.
  WORD mode = FAX_BOX_MODE_CODE_LIST;
  bool number = false;
  switch (item != nullptr ? item->controlId : PAGE_NONE) {
    case FAX_IDC_DETAILS_BOX_NUMBER: mode = FAX_BOX_MODE_BOX; number = true; break;
    case FAX_IDC_DETAILS_LIST_NUMBER: number = true; break;
    case FAX_IDC_DETAILS_BOX_CODE: mode = FAX_BOX_MODE_BOX; handler = fax_BoxCodeEditProc; break;
    case FAX_IDC_DETAILS_CODE_LIST: handler = fax_CodeListEditProc; break;
    default: break;
  }
  LONG chosen = 0;
  // The result is 1 when the field's own mode is chosen, 0 when another one is, and -1 when the
  // message is no refresh or the mode cannot be read. With the box mode chosen, the box number
  // gets 1 and the code list 0.
  const int on = context != nullptr && ctl_IsPageRefresh(message, lParam) &&
                         ui_ReadSetting(context->settings, context->printerData, FAX_SET_BOX_MODE, &chosen)
                     ? (chosen == mode ? 1 : 0)
                     : -1;
  // The chosen handler is passed along rather than called here, so the two checked edits keep
  // their checks while their enabling follows the mode.
  const LONG_PTR result = sheet_DependentItemProc(context, message, wParam, lParam, item, classData, handler, on);
  // A number field of a box mode not chosen is greyed empty, not as a meaningless "0"; the setting keeps what was
  // typed, so it shows again when its mode comes back (a disabled edit commits nothing).
  if (on == 0 && number) {
    if (HWND control = GetDlgItem(context->pageWindow, item->controlId)) SetWindowTextW(control, u"");
  }
  return result;
}

LONG_PTR fax_DetailsOkProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  // Only a click is checked; other messages go straight to the button's standard handler.
  if (message == WM_COMMAND) {
    HWND dialog = context->pageWindow;
    const PageItemRecord* items = nullptr;
    LONG count = 0;
    // The edits commit and check their texts during this broadcast, so it must come before the
    // settings are read below. A nonzero answer means an item refused, and returning 0 here skips
    // the button's OK action.
    if (PageItems(context, &items, &count) &&
        sheet_BroadcastToItems(context, PAGE_MSG_SUBDIALOG_OK, 0, 0, items, count, 0) != 0) {
      return 0;
    }
    // The short dialog has no code list to correct, so only the full one asks for it.
    HWND codeList = GetDlgItem(dialog, FAX_IDC_DETAILS_CODE_LIST);
    // An empty list passes fax_ScanCodeList, so it is caught here, and only while the code-list
    // mode is chosen. With the box mode an empty list is no obstacle.
    if (codeList != nullptr &&
        ui_ReadTextSetting(context->settings, FAX_SET_CODE_LIST, kCodeListLimit).empty() &&
        ReadNumber(context, FAX_SET_BOX_MODE, 0) == FAX_BOX_MODE_CODE_LIST) {
      Warn(dialog, static_cast<LONG>(FAX_IDS_CODE_LIST), nullptr);
      (void)SetFocus(codeList);
      return 0;
    }
    const SheetState* state = sheet_GetPageState(dialog);
    // Asks only when the prefix went from 0 at opening to another value: 0 to 2 asks, 1 to 2 does
    // not. Any answer but OK leads back to the prefix combo and keeps the dialog open.
    if (state != nullptr && sheet_GetRecipientFlagWasClear(state) != 0 && ReadNumber(context, FAX_SET_PREFIX, 0) != 0 &&
        uiu_ShowMessage(dialog, kCaptionString, nullptr, MB_ICONINFORMATION | MB_OKCANCEL,
                        static_cast<LONG>(FAX_IDS_PREFIX_CHOSEN), nullptr) != IDOK) {
      (void)SetFocus(GetDlgItem(dialog, FAX_IDC_DETAILS_PREFIX));
      return 0;
    }
  }
  return ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
}

// ---- Notice and dial options -------------------------------------------------------------------------------

LONG_PTR fax_NoticeTextProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord*, const void*)
{
  // This handler's row has no control, so it fills the text control itself, once, when the dialog
  // starts.
  if (context == nullptr || message != WM_INITDIALOG) return 0;
  WCHAR text[kMessageChars] = {};
  (void)uiu_LoadString(FAX_IDS_NOTICE, text, kMessageChars);
  (void)SetDlgItemTextW(context->pageWindow, FAX_IDC_NOTICE_TEXT, text);
  return 0;
}

// Nothing is checked here; the row's button specification makes the standard handler end the
// dialog.
LONG_PTR fax_NoticeOkProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          const PageItemRecord* item, const void* classData)
{
  return ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
}

LONG_PTR fax_DialOptionsApplyProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  // The button's action has to run first. It puts the defaults back, and they would otherwise
  // overwrite the option written below.
  const LONG_PTR answer = ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
  if (message != WM_COMMAND || ReadNumber(context, FAX_SET_DIAL_PREFIX_USED, 0) != 1) return answer;
  // With the prefix in use the second prefix's option stays on, whatever the defaults say.
  if (ui_WriteSettingOwnType(context->settings, context->printerData, FAX_SET_DIAL_OPTION_B, 1)) {
    const WORD changed[] = {FAX_SET_DIAL_OPTION_B};
    (void)ctl_AppendChangedIds(context, changed, 1);
    (void)sheet_SetChangeStatus(context, 1);
  }
  return answer;
}

// ---- Item tables -------------------------------------------------------------------------------------------

namespace {

// CheckedEdit acts on the first two of these events as well, so the edit's own rule and the extra
// check meet at the same moments.
constexpr BYTE kEditEvents = EDIT_CHECK_ON_KILLFOCUS | EDIT_CHECK_ON_SUBDIALOG_OK | EDIT_CHECK_ON_LEAVE;
// These lists carry no count, so the 0 at the end has to stay.
constexpr LONG kBoxCodeClasses[] = {9219, 0};
constexpr LONG kCodeListClasses[] = {9230, 0};
constexpr LONG kTextClasses[] = {9229, 0};
constexpr LONG kNoDoubleClasses[] = {9233, 0};
const TextRule g_boxCodeRule{kBoxCodeClasses, kNoDoubleClasses, nullptr, nullptr, 5040};
const TextRule g_codeListRule{kCodeListClasses, kNoDoubleClasses, nullptr, nullptr, 5012};
const TextRule g_text1Rule{kTextClasses, kNoDoubleClasses, nullptr, nullptr, 5038};
const TextRule g_text2Rule{kTextClasses, kNoDoubleClasses, nullptr, nullptr, 5039};
const NumberFormat g_plainNumber{0, 0};
const EditSpec g_boxNumberSpec{EDIT_FLAG_NUMBER | EDIT_FLAG_NO_SIGN, 3, nullptr, &g_plainNumber, kEditEvents, nullptr};
const EditSpec g_listNumberSpec{EDIT_FLAG_NUMBER | EDIT_FLAG_NO_SIGN, 2, nullptr, &g_plainNumber, kEditEvents, nullptr};
// The 4 must agree with kBoxCodeLimit, with which CheckedEdit reads and restores the same setting.
const EditSpec g_boxCodeSpec{EDIT_FLAG_TEXT | EDIT_FLAG_LENIENT, 4, &g_boxCodeRule, nullptr, kEditEvents, nullptr};
// 59 is the longest list fax_ScanCodeList accepts: 20 items of two characters plus 19 commas.
const EditSpec g_codeListSpec{EDIT_FLAG_TEXT | EDIT_FLAG_LENIENT, 59, &g_codeListRule, nullptr, kEditEvents, nullptr};
const EditSpec g_text1Spec{EDIT_FLAG_TEXT | EDIT_FLAG_LENIENT, 20, &g_text1Rule, nullptr, kEditEvents, nullptr};
const EditSpec g_text2Spec{EDIT_FLAG_TEXT | EDIT_FLAG_LENIENT, 20, &g_text2Rule, nullptr, kEditEvents, nullptr};
// Edit rows take the address of such a pointer, while combos and buttons take their specification
// directly. Class data is an untyped pointer, so the compiler would not notice a mix-up.
const EditSpec* const g_boxNumberCell = &g_boxNumberSpec;
const EditSpec* const g_listNumberCell = &g_listNumberSpec;
const EditSpec* const g_boxCodeCell = &g_boxCodeSpec;
const EditSpec* const g_codeListCell = &g_codeListSpec;
const EditSpec* const g_text1Cell = &g_text1Spec;
const EditSpec* const g_text2Cell = &g_text2Spec;
const ListSpec kComboLayout{LIST_KIND_OPTIONS, 0, 0, 0, nullptr, nullptr, nullptr};
constexpr LONG kBoxModeButtons[] = {FAX_IDC_DETAILS_BOX_NONE, FAX_IDC_DETAILS_BOX_BOX, FAX_IDC_DETAILS_BOX_LIST};
// The 3 is the number of buttons in the array above and must change with it.
constexpr RadioGroupSpec kBoxModeGroup = {3, kBoxModeButtons};

constexpr WORD kEval = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
// Each of these arrays has one entry, matching the 1 that stands before it in the item rows.
constexpr SettingBinding kBindPrefix[] = {{FAX_SET_PREFIX, kEval}};
constexpr SettingBinding kBindSendOption[] = {{FAX_SET_SEND_OPTION, kEval}};
constexpr SettingBinding kBindBoxMode[] = {{FAX_SET_BOX_MODE, kEval}};
constexpr SettingBinding kBindBoxNumber[] = {{FAX_SET_BOX_NUMBER, kEval}};
constexpr SettingBinding kBindBoxCode[] = {{FAX_SET_BOX_CODE, kEval}};
constexpr SettingBinding kBindListNumber[] = {{FAX_SET_CODE_LIST_NUMBER, kEval}};
constexpr SettingBinding kBindListOption[] = {{FAX_SET_CODE_LIST_OPTION, kEval}};
constexpr SettingBinding kBindCodeList[] = {{FAX_SET_CODE_LIST, kEval}};
constexpr SettingBinding kBindText1[] = {{FAX_SET_EXTRA_TEXT1, kEval}};
constexpr SettingBinding kBindText2[] = {{FAX_SET_EXTRA_TEXT2, kEval}};
constexpr SettingBinding kBindOptionA[] = {{FAX_SET_DIAL_OPTION_A, kEval}};
constexpr SettingBinding kBindOptionB[] = {{FAX_SET_DIAL_OPTION_B, kEval}};
constexpr SettingBinding kBindOptionNone[] = {{FAX_SET_DIAL_OPTION_NONE, kEval}};

constexpr ButtonSpec kOkButton{BUTTON_ACTION_OK, nullptr};
constexpr ButtonSpec kDefaultsButton{BUTTON_ACTION_DEFAULTS, nullptr};
constexpr ButtonSpec kEndButton{BUTTON_ACTION_END_DIALOG, nullptr};
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;

// This row and the four after it are copied into both the full and the short table, so a change
// here affects both dialogs.
const PageItemRecord kPrefixRow = {FAX_IDC_DETAILS_PREFIX, 1, kBindPrefix, CTL_CLASS_COMBO, fax_PrefixComboProc,
                                   &kComboLayout, 4421, 9161, nullptr};
const PageItemRecord kSendOptionRow = {FAX_IDC_DETAILS_SEND_OPTION, 1, kBindSendOption, CTL_CLASS_COMBO, nullptr,
                                       &kComboLayout, 4410, 9172, nullptr};
const PageItemRecord kText1Row = {FAX_IDC_DETAILS_TEXT1, 1, kBindText1, CTL_CLASS_EDIT, nullptr, &g_text1Cell, 4419,
                                  9178, nullptr};
const PageItemRecord kText2Row = {FAX_IDC_DETAILS_TEXT2, 1, kBindText2, CTL_CLASS_EDIT, nullptr, &g_text2Cell, 4420,
                                  9179, nullptr};
const PageItemRecord kOkRow = {PAGE_CONTROL_OK, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_DetailsOkProc, &kOkButton,
                               PAGE_NONE, PAGE_NONE, &kKeepEnabled};

// The three radio buttons share one setting and one group. The five fields that depend on it use
// fax_BoxModeFieldProc, which tells them apart by control id.
const PageItemRecord kDetailsItems[] = {
    kPrefixRow,
    kSendOptionRow,
    {FAX_IDC_DETAILS_BOX_NONE, 1, kBindBoxMode, CTL_CLASS_RADIO, nullptr, &kBoxModeGroup, PAGE_NONE, PAGE_NONE,
     nullptr},
    {FAX_IDC_DETAILS_BOX_BOX, 1, kBindBoxMode, CTL_CLASS_RADIO, nullptr, &kBoxModeGroup, PAGE_NONE, PAGE_NONE,
     nullptr},
    {FAX_IDC_DETAILS_BOX_LIST, 1, kBindBoxMode, CTL_CLASS_RADIO, nullptr, &kBoxModeGroup, PAGE_NONE, PAGE_NONE,
     nullptr},
    {FAX_IDC_DETAILS_BOX_NUMBER, 1, kBindBoxNumber, CTL_CLASS_EDIT, fax_BoxModeFieldProc, &g_boxNumberCell, 4414,
     9173, nullptr},
    {FAX_IDC_DETAILS_BOX_CODE, 1, kBindBoxCode, CTL_CLASS_EDIT, fax_BoxModeFieldProc, &g_boxCodeCell, 4415, 9174,
     nullptr},
    {FAX_IDC_DETAILS_LIST_NUMBER, 1, kBindListNumber, CTL_CLASS_EDIT, fax_BoxModeFieldProc, &g_listNumberCell, 4416,
     9175, nullptr},
    {FAX_IDC_DETAILS_LIST_OPTION, 1, kBindListOption, CTL_CLASS_COMBO, fax_BoxModeFieldProc, &kComboLayout, 4417, 9176,
     nullptr},
    {FAX_IDC_DETAILS_CODE_LIST, 1, kBindCodeList, CTL_CLASS_EDIT, fax_BoxModeFieldProc, &g_codeListCell, 4418, 9177,
     nullptr},
    kText1Row,
    kText2Row,
    kOkRow,
};

// There are no box or code-list rows here, so the OK handler finds no code-list edit and skips
// that check.
const PageItemRecord kShortDetailsItems[] = {kPrefixRow, kSendOptionRow, kText1Row, kText2Row, kOkRow};

// Pairs of control id and help number; the {0, 0} pair marks the end and must stay last.
constexpr HelpMapEntry kDetailsHelp[] = {
    {4422, 30900}, {4421, 30900}, {4401, 38200}, {4410, 38200}, {4404, 38600}, {4414, 38600}, {4405, 38700},
    {4415, 38700}, {4407, 38900}, {4416, 38900}, {4408, 39100}, {4417, 39100}, {4409, 39200}, {4418, 39200},
    {4411, 39300}, {4419, 39300}, {4412, 39400}, {4420, 39400}, {4402, 38400}, {4403, 38500}, {4406, 38800},
    {4413, 38300}, {1092, 1520},  {1091, 1530},  {1090, 1540},  {1341, 7777},  {0, 0}};
// Holds the entries of the full map whose controls the short dialog has, with the same help
// numbers.
constexpr HelpMapEntry kShortDetailsHelp[] = {
    {4422, 30900}, {4421, 30900}, {4401, 38200}, {4410, 38200}, {4411, 39300}, {4419, 39300}, {4412, 39400},
    {4420, 39400}, {1092, 1520},  {1091, 1530},  {1090, 1540},  {1341, 7777},  {0, 0}};

// The first row names no control and is there only to bring its handler the start of the dialog.
const PageItemRecord kNoticeItems[] = {
    {PAGE_NONE, 0, nullptr, 0, fax_NoticeTextProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {PAGE_CONTROL_OK, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_NoticeOkProc, &kEndButton, PAGE_NONE, PAGE_NONE,
     &kKeepEnabled},
};

// The combos rely on their class handler alone; only the defaults button needs its own, to keep
// the second option on.
const PageItemRecord kDialOptionItems[] = {
    {FAX_IDC_DIAL_OPTION_A, 1, kBindOptionA, CTL_CLASS_COMBO, nullptr, &kComboLayout, 4804, 9067, nullptr},
    {FAX_IDC_DIAL_OPTION_B, 1, kBindOptionB, CTL_CLASS_COMBO, nullptr, &kComboLayout, 4805, 9068, nullptr},
    {FAX_IDC_DIAL_OPTION_NONE, 1, kBindOptionNone, CTL_CLASS_COMBO, nullptr, &kComboLayout, 4806, 9069, nullptr},
    {PAGE_CONTROL_DEFAULTS, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_DialOptionsApplyProc, &kDefaultsButton, PAGE_NONE,
     PAGE_NONE, nullptr},
};

constexpr HelpMapEntry kDialOptionHelp[] = {{4801, 40040}, {4804, 40040}, {4802, 40050}, {4805, 40050},
                                            {4803, 40060}, {4806, 40060}, {1092, 1520},  {1091, 1530},
                                            {1090, 1540},  {1341, 7777},  {0, 0}};

// Both details dialogs share this number.
constexpr DWORD kDetailsHelpId = 39500;
constexpr DWORD kDialOptionsHelpId = 41300;

}  // namespace

// The count is taken from the array, so rows can be added or removed without a second edit.
const PageItemTable kPage31Items = {kDetailsItems, static_cast<DWORD>(std::size(kDetailsItems)), kDetailsHelpId,
                                    kDetailsHelp, nullptr, 0};
const PageItemTable kPage49Items = {kShortDetailsItems, static_cast<DWORD>(std::size(kShortDetailsItems)),
                                    kDetailsHelpId, kShortDetailsHelp, nullptr, 0};
// The notice has no help, hence the 0 and the null map.
const PageItemTable kPage57Items = {kNoticeItems, static_cast<DWORD>(std::size(kNoticeItems)), 0, nullptr, nullptr, 0};
const PageItemTable kPage45Items = {kDialOptionItems, static_cast<DWORD>(std::size(kDialOptionItems)),
                                    kDialOptionsHelpId, kDialOptionHelp, nullptr, 0};

// The page index appears twice, for the dialog procedure and for the definition, and both must
// name the same page.
const DialogDefinition kFaxDetailsDialog = {4400, fax_SubDialogProc<FAX_PAGE_DETAILS>, FAX_PAGE_DETAILS, PAGE_NONE,
                                            0};
const DialogDefinition kFaxShortDetailsDialog = {4423, fax_SubDialogProc<FAX_PAGE_SHORT_DETAILS>,
                                                 FAX_PAGE_SHORT_DETAILS, PAGE_NONE, 0};
const DialogDefinition kFaxNoticeDialog = {3880, fax_SubDialogProc<FAX_PAGE_NOTICE>, FAX_PAGE_NOTICE, PAGE_NONE, 0};
const DialogDefinition kFaxDialOptionsDialog = {4800, fax_SubDialogProc<FAX_PAGE_DIAL_OPTIONS>, FAX_PAGE_DIAL_OPTIONS,
                                                PAGE_NONE, 0};
