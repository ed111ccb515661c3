// The device identification pages: their tables (fax build), dialog procedures and the handlers of the fax
// prefixes, the restore-defaults button and the account button.
#include "ui/pages/device_id_pages.h"

#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/account_dialog.h"
#include "ui/pages/class_handler.h"
#include "ui/pages/font_sub_dialog.h"
#include "ui/pages/page_items.h"
#include "ui/pages/user_sizes_dialog.h"
#include "win/commctrl.h"
#include "win/windows.h"
#if defined(MIREL_BUILD_FAX)
#include "ui/fax/fax_dial_rules.h"
#include "ui/fax/recipient_dialogs.h"
#else
#include "ui/core/dial_list_mode.h"
#endif

namespace {

// Runs two sheet pages through one procedure template, which finds the slot handler for a message
// and dispatches it with the page's index. In the fax build each page has its own item table, and
// many records are shared between them. Items with special behaviour wrap the class handler: the
// prefix edits pick one of two records by dial mode, the defaults button acts by whether the page
// is editable, and the account button's state is set again after each refresh. Activation of the
// first page and the defaults button both look at context->editable and the account-dialog
// capability.
constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
constexpr WORD kLabelFollows = ITEM_FLAG_LABEL_FOLLOWS;
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;

// Uses the context without a null test, as Read does, so callers must have tested it first.
bool HasFlag(const ItemContext* context, DWORD capability)
{
  return uiu_HasModelFlag(sheet_GetPageState(context->pageWindow), capability) != 0;
}

bool Read(const ItemContext* context, WORD id, LONG* value)
{
  return ui_ReadSetting(context->settings, context->printerData, id, value);
}

template <LONG Index>
INT_PTR PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam, SHORT kind)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  // A message without an entry returns 0 and is left to the dialog manager's default handling.
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, kind, &handler, &slot)) return 0;
  // Compares the handler and not the message, so the lookup alone decides which message means
  // activation. The replacement calls sheet_OnSetActive itself, so the standard activation still
  // takes place.
  if (Index == DEVICE_ID_PAGE && handler == sheet_OnSetActive) handler = dlg_OnSetActiveIdentityPage;
  return sheet_DispatchPageMessage(page, message, wParam, lParam, Index, kind, handler);
}

#if defined(MIREL_BUILD_FAX)
// ---- Fax prefixes by dial mode --------------------------------------------------------------------------------

constexpr LONG kDialSingle[] = {9228, 0};
// The lists end with 0; a further id goes in front of it.
constexpr LONG kDialForbidden[] = {9238, 0};
constexpr LONG kModelSingle[] = {9285, 0};
constexpr LONG kNoDouble[] = {9233, 0};
// DA and DC serve dial mode 0, DB and DD mode 1, by their records' places in the two tables below.
// Only the mode 0 rules carry the kDialForbidden list.
const TextRule gRuleDA = {kDialSingle, kNoDouble, kDialForbidden, nullptr, 5030};
const TextRule gRuleDB = {kModelSingle, kNoDouble, nullptr, nullptr, 5196};
const TextRule gRuleDC = {kDialSingle, kNoDouble, kDialForbidden, nullptr, 5031};
const TextRule gRuleDD = {kModelSingle, kNoDouble, nullptr, nullptr, 5197};
const EditSpec gSpecDA = {0x202, 5, &gRuleDA, nullptr, 0xFF, nullptr};
const EditSpec gSpecDB = {0x202, 5, &gRuleDB, nullptr, 0xFF, nullptr};
const EditSpec gSpecDC = {0x202, 5, &gRuleDC, nullptr, 0xFF, nullptr};
const EditSpec gSpecDD = {0x202, 5, &gRuleDD, nullptr, 0xFF, nullptr};
// The edit class data is the address of a pointer to a spec, so each spec needs such a cell.
const EditSpec* const gCellDA = &gSpecDA;
const EditSpec* const gCellDB = &gSpecDB;
const EditSpec* const gCellDC = &gSpecDC;
const EditSpec* const gCellDD = &gSpecDD;

constexpr SettingBinding kPrefix1[] = {{DEVICE_ID_SETTING_PREFIX_1, kEvalAll}};
constexpr SettingBinding kPrefix2[] = {{DEVICE_ID_SETTING_PREFIX_2, kEvalAll}};
// Both records name the same control and setting and differ only in their spec. Their order is the
// dial mode: the first for 0, the second for 1.
const PageItemRecord kPrefix1Items[] = {
    {DEVICE_ID_CONTROL_PREFIX_1, 1, kPrefix1, CTL_CLASS_EDIT, nullptr, &gCellDA, 4615, 9065, nullptr},
    {DEVICE_ID_CONTROL_PREFIX_1, 1, kPrefix1, CTL_CLASS_EDIT, nullptr, &gCellDB, 4615, 9065, nullptr}};
const PageItemRecord kPrefix2Items[] = {
    {DEVICE_ID_CONTROL_PREFIX_2, 1, kPrefix2, CTL_CLASS_EDIT, nullptr, &gCellDC, 4616, 9066, nullptr},
    {DEVICE_ID_CONTROL_PREFIX_2, 1, kPrefix2, CTL_CLASS_EDIT, nullptr, &gCellDD, 4616, 9066, nullptr}};
// Serves as the class data of a single edit, not as a page's table. The 2 is written by hand and
// must match the number of records.
const PageItemTable kPrefix1Table = {kPrefix1Items, 2, 0, nullptr, nullptr, 0};
const PageItemTable kPrefix2Table = {kPrefix2Items, 2, 0, nullptr, nullptr, 0};

// ---- Tables -------------------------------------------------------------------------------------------------

constexpr const SettingBinding* kMode = kAccountModeBindings;
constexpr const SettingBinding* kKind = kAccountKindBindings;
constexpr const SettingBinding* kUserId = kAccountUserIdBindings;
constexpr const SettingBinding* kPasscode = kAccountPasscodeBindings;
constexpr SettingBinding kFontsButton[] = {{36906, kEvalAll}};
constexpr SettingBinding kDialButton[] = {{36901, kEvalAll}};
constexpr SettingBinding k5138[] = {{5138, kEvalAll}};
constexpr SettingBinding k5153[] = {{5153, kEvalAll}};
constexpr SettingBinding k5177[] = {{5177, kEvalAll}};
constexpr SettingBinding k5186[] = {{DEVICE_ID_SETTING_5186, kEvalAll}};
constexpr SettingBinding k5204[] = {{ACCOUNT_SETTING_5204, kEvalAll}};
constexpr ListSpec kOptionList = {LIST_KIND_OPTIONS, 0, 0, 0, nullptr, nullptr, nullptr};

const SubDialogSpec kDialOptionsSpec = {&kFaxDialOptionsDialog, 0, 0};
constexpr ButtonSpec kFontsAction = {BUTTON_ACTION_SUBDIALOG, &kFontSubDialogSpec};
// The dialog's own procedure: it builds the working list of sizes the dialog edits.
constexpr ButtonSpec kSizesAction = {BUTTON_ACTION_SUBDIALOG, &kUserSizesOpen};
constexpr ButtonSpec kDialAction = {BUTTON_ACTION_SUBDIALOG, &kDialOptionsSpec};
constexpr ButtonSpec kAccountAction = {BUTTON_ACTION_SUBDIALOG, &kAccountDialogSpec};
constexpr ButtonSpec kDefaultsAction = {BUTTON_ACTION_DEFAULTS, nullptr};

// The records from here to kSizesItem stand in both page tables, so a change to one of them alters
// both pages.
constexpr PageItemRecord kModeItem = {3474, 1, kMode, CTL_CLASS_COMBO, nullptr, &kOptionList, 3473, 9300, nullptr};
constexpr PageItemRecord k5138Item = {1063, 1, k5138, CTL_CLASS_COMBO, nullptr, &kOptionList, 1301, 9063, nullptr};
constexpr PageItemRecord k5153Item = {3470, 1, k5153, CTL_CLASS_CHECK_BOX, nullptr, nullptr, 3470, 9064, nullptr};
// The class data is a table of two records and not a spec cell. dlg_DialModeEditProc has to stand
// in front of the edit class to replace it with the chosen record's spec; kPrefix2Item works the
// same way.
constexpr PageItemRecord kPrefix1Item = {DEVICE_ID_CONTROL_PREFIX_1, 1, kPrefix1, CTL_CLASS_EDIT,
                                         dlg_DialModeEditProc, &kPrefix1Table, 4615, 9065, nullptr};
constexpr PageItemRecord kPrefix2Item = {DEVICE_ID_CONTROL_PREFIX_2, 1, kPrefix2, CTL_CLASS_EDIT,
                                         dlg_DialModeEditProc, &kPrefix2Table, 4616, 9066, nullptr};
constexpr PageItemRecord kDialItem = {DEVICE_ID_CONTROL_DIAL_OPTIONS, 1, kDialButton, CTL_CLASS_PUSH_BUTTON, nullptr,
                                      &kDialAction, 3477, 9246, &kKeepEnabled};
constexpr PageItemRecord k5177Item = {3478, 1, k5177, CTL_CLASS_CHECK_BOX, nullptr, nullptr, 3478, 9248, nullptr};
constexpr PageItemRecord kSizesItem = {DEVICE_ID_CONTROL_SIZES, 0, nullptr, CTL_CLASS_PUSH_BUTTON, nullptr,
                                       &kSizesAction, PAGE_NONE, PAGE_NONE, &kKeepEnabled};

// The binding counts 2, 4 and 5 are written by hand and must match the lengths of kKind, kUserId
// and kPasscode, whose arrays are defined elsewhere.
const PageItemRecord kItems05[] = {
    kModeItem,
    {ACCOUNT_CONTROL_KIND, 2, kKind, CTL_CLASS_COMBO, dlg_AccountModeItemProc, &kOptionList, 1298, 9060,
     &kLabelFollows},
    {ACCOUNT_CONTROL_USER_ID, 4, kUserId, CTL_CLASS_EDIT, dlg_IdentityUserIdEditProc, &kUserIdCell5, 1299, 9061,
     &kLabelFollows},
    {DEVICE_ID_CONTROL_FONTS, 1, kFontsButton, CTL_CLASS_PUSH_BUTTON, nullptr, &kFontsAction, PAGE_NONE, PAGE_NONE,
     &kLabelFollows},
    kSizesItem,
    {ACCOUNT_CONTROL_PASSCODE, 5, kPasscode, CTL_CLASS_EDIT, dlg_IdentityPasscodeEditProc, &kPasscodeCell5, 1300, 9062,
     &kLabelFollows},
    {DEVICE_ID_CONTROL_DEFAULTS, 0, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_DeviceDefaultsButtonProc, &kDefaultsAction,
     PAGE_NONE, PAGE_NONE, &kLabelFollows},
    k5138Item,
    k5153Item,
    kPrefix1Item,
    kPrefix2Item,
    kDialItem,
    k5177Item,
};

// Has an account button that opens a dialog where the other page has kind, user id and passcode
// fields of its own. Its defaults button carries no flags, unlike the one in kItems05.
const PageItemRecord kItems46[] = {
    {3479, 1, k5186, CTL_CLASS_CHECK_BOX, nullptr, nullptr, 3479, 9262, nullptr},
    kModeItem,
    {3486, 1, k5204, CTL_CLASS_COMBO, nullptr, &kOptionList, 3485, 9313, nullptr},
    {DEVICE_ID_CONTROL_ACCOUNT, 0, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_AccountButtonProc, &kAccountAction, PAGE_NONE,
     PAGE_NONE, &kLabelFollows},
    {DEVICE_ID_CONTROL_FONTS, 1, kFontsButton, CTL_CLASS_PUSH_BUTTON, nullptr, &kFontsAction, PAGE_NONE, PAGE_NONE,
     &kLabelFollows},
    kSizesItem,
    {DEVICE_ID_CONTROL_DEFAULTS, 0, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_DeviceDefaultsButtonProc, &kDefaultsAction,
     PAGE_NONE, PAGE_NONE, nullptr},
    k5138Item,
    k5153Item,
    kPrefix1Item,
    kPrefix2Item,
    kDialItem,
    k5177Item,
};

// Pairs of control id and help id, ended by {0, 0}. A label and its control share one help id, as
// 3473 and 3474 do with 42420.
constexpr HelpMapEntry kHelp05[] = {
    {1298, 40070}, {1061, 40070}, {1299, 40080}, {1343, 40080}, {1300, 40090}, {1347, 40090}, {1301, 40100},
    {1063, 40100}, {3470, 40110}, {1064, 4030},  {1065, 4040},  {1090, 1540},  {3473, 42420}, {3474, 42420},
    {4610, 40020}, {4615, 40020}, {4611, 40030}, {4616, 40030}, {3477, 41100}, {3478, 41200}, {0, 0}};
constexpr HelpMapEntry kHelp46[] = {
    {3473, 42420}, {3474, 42420}, {3581, 42410}, {1301, 40100}, {1063, 40100}, {3470, 40110}, {1064, 4030},
    {1065, 4040},  {1090, 1540},  {3479, 42430}, {4610, 40020}, {4615, 40020}, {4611, 40030}, {4616, 40030},
    {3477, 41100}, {3478, 41200}, {3485, 42480}, {3486, 42480}, {0, 0}};
#endif

}  // namespace

#if defined(MIREL_BUILD_FAX)
// The count comes from the array, so a record added to kItems05 needs no change here.
const PageItemTable kPage05Items = {kItems05, sizeof kItems05 / sizeof kItems05[0], 9999, kHelp05, nullptr, 0};
const PageItemTable kPage46Items = {kItems46, sizeof kItems46 / sizeof kItems46[0], 9999, kHelp46, nullptr, 0};
#endif

INT_PTR dlg_IdentityPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  return PageProc<DEVICE_ID_PAGE>(page, message, wParam, lParam, PAGE_KIND_SHEET);
}

// Keeps the standard activation, since PageProc exchanges the handler only for DEVICE_ID_PAGE.
INT_PTR dlg_IdentityAltPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  return PageProc<DEVICE_ID_ALT_PAGE>(page, message, wParam, lParam, PAGE_KIND_SHEET);
}

// The standard activation runs first and its result is returned in every case; the defaults button
// is adjusted afterwards, so that this state is the one that stays. On an editable page the button
// is left as the activation set it.
INT_PTR dlg_OnSetActiveIdentityPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                    DispatchFrame* frame)
{
  const INT_PTR result = sheet_OnSetActive(page, message, wParam, lParam, pageIndex, frame);
  if (frame == nullptr || frame->context == nullptr || frame->context->editable != 0) return result;
  ItemContext* context = frame->context;
  LONG mode = 0;
  // Dims the button only when the model lacks the account dialog and the mode was read as 0. A
  // mode that cannot be read leaves the button enabled.
  const bool dim = !HasFlag(context, ACCOUNT_CAP_ACCOUNT_DIALOG) && Read(context, ACCOUNT_SETTING_MODE, &mode) &&
                   mode == 0;
  EnableWindow(GetDlgItem(page, DEVICE_ID_CONTROL_DEFAULTS), dim ? FALSE : TRUE);
  return result;
}

// The result picks one of the two records in the prefix tables, so it must be 0 or 1: a failed
// query counts as 0 and any non-zero flag becomes 1. The fax build asks by window, the other by
// page state.
int dlg_ModelDialMode(HWND page)
{
  int mode = 0;
#if defined(MIREL_BUILD_FAX)
  if (fax_GetModelDialModeFlag(page, &mode) == 0) mode = 0;
#else
  if (pui_GetDialListMode(sheet_GetPageState(page), &mode) == 0) mode = 0;
#endif
  return mode != 0 ? 1 : 0;
}

// Needs an item whose class data is a PageItemTable; the cast is not checked. The dial mode is
// asked for at each message, so the edit's rule follows the mode without any stored choice.
LONG_PTR dlg_DialModeEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  const auto* table = item != nullptr ? static_cast<const PageItemTable*>(item->classData) : nullptr;
  const PageItemRecord* sub =
      context != nullptr ? sheet_GetSubItem(table, dlg_ModelDialMode(context->pageWindow)) : nullptr;
  if (sub == nullptr) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  // The chosen record replaces both the item and its class data, so the edit class sees an
  // ordinary edit with one spec.
  return dlg_RunClassHandler(context, message, wParam, lParam, sub, sub->classData);
}

// Splits the click three ways: an editable page leaves it to the class handler and its defaults
// action, a page that is not editable calls sheet_RestoreDefaultsProc directly, and with the
// account-dialog capability such a page does nothing.
LONG_PTR dlg_DeviceDefaultsButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const PageItemRecord* item, const void* classData)
{
  if (message != WM_COMMAND) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  // Must come before HasFlag, which uses the context and the page state. The click then ends with
  // 1 and nothing is restored.
  if (context == nullptr || sheet_GetPageState(context->pageWindow) == nullptr) return 1;
  if (context->editable != 0) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  if (HasFlag(context, ACCOUNT_CAP_ACCOUNT_DIALOG)) return 0;
  return sheet_RestoreDefaultsProc(context, message, wParam, lParam, item, classData);
}

// The class handler runs first, because it may set the button's state on a refresh, and the tests
// below have the last word. Its result is returned on every path.
LONG_PTR dlg_AccountButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData)
{
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  if (context == nullptr || item == nullptr || !ctl_IsPageRefresh(message, lParam)) return result;
  HWND button = GetDlgItem(context->pageWindow, item->controlId);
  LONG value = 0;
  // An unreadable setting leaves the button as the class handler left it.
  if (!Read(context, ACCOUNT_SETTING_ENABLED, &value)) return result;
  if (value == 0) {
    EnableWindow(button, FALSE);
    return result;
  }
  LONG withAuth = 0;
  // The setting is read only when the authentication component is present; without it, a stored
  // non-zero value does not disable the button.
  if (sheet_GetAuthComponentPresent(sheet_GetPageState(context->pageWindow)) != 0 &&
      Read(context, DEVICE_ID_SETTING_5186, &withAuth) && withAuth != 0) {
    EnableWindow(button, FALSE);
    return result;
  }
  LONG device = 0;
  LONG level = 0;
  // Both settings must be readable, or the state stays as it was. 0 with level 3 disables the
  // button; 1 with level 3, or 0 with level 2, enables it.
  if (Read(context, ACCOUNT_SETTING_5204, &device) && Read(context, ACCOUNT_SETTING_4367, &level)) {
    EnableWindow(button, device == 0 && level == 3 ? FALSE : TRUE);
  }
  return result;
}
