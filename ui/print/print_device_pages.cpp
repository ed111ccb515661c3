// The print build's device pages: the item tables of pages 6, 5 and 46, the handlers of the tray list, the value
// combo, the retrieval button and the automatic retrieval switch of page 6, the retrieval command that applies a
// device's answer without the fax build's checks, the forms-database switch of pages 5 and 46, and the feature
// list's handler of page 13.
#include "ui/print/print_device_pages.h"

#include <array>
#include <cstring>
#include <iterator>
#include <string>

#include "settings/devmode_emulation.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/option_lists.h"
#include "settings/setting_dictionary.h"
#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_registry.h"
#include "ui/core/pic_core.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/tray_list.h"
#include "ui/pages/account_dialog.h"
#include "ui/pages/class_handler.h"
#include "ui/pages/device_id_pages.h"
#include "ui/pages/device_options_page.h"
#include "ui/pages/feature_page.h"
#include "ui/pages/font_sub_dialog.h"
#include "ui/pages/user_sizes_dialog.h"
#include "ui/print/paper_source_page.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

// Every binding built in this file carries both flags, so one change here reaches all of these
// items; the account bindings aliased further down bring their own.
constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
constexpr WORD kLabelFollows = ITEM_FLAG_LABEL_FOLLOWS;
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;
// The width of a tray value as dlg_TrayListProc copies and stores it. It has to agree with the
// DDM_USHORT type passed in the same call.
constexpr LONG kTrayValueBytes = 2;

// ---- Page 6 ------------------------------------------------------------------------------------------------------

// The bindings of the ranges [first, first + count) in order.
template <size_t N>
constexpr std::array<SettingBinding, N> Ranges(std::initializer_list<std::pair<WORD, WORD>> ranges)
{
  // Value-initialized, so if the ranges add up to fewer than N entries, the rest stay as bindings
  // with id 0. N is written by hand at each use and should equal the sum of the range counts.
  std::array<SettingBinding, N> out{};
  size_t at = 0;
  for (const auto& range : ranges) {
    // The second condition stops a range that would run past the array. For kOthers the ranges 4,
    // 6, 1 and 2 fill exactly 13 places: 4609 to 4612, 4614 to 4619, then 4613, then 4621 and
    // 4622, in the order written and not sorted.
    for (WORD n = 0; n < range.second && at < N; ++n) out[at++] = {static_cast<WORD>(range.first + n), kEvalAll};
  }
  return out;
}

constexpr std::array<SettingBinding, OPTIONS_OPTION_COUNT> OptionBindings()
{
  std::array<SettingBinding, OPTIONS_OPTION_COUNT> out{};
  // Binding i belongs to option i of kDeviceOptionIds. The option list and the value combo both
  // use this array, so a position means the same option in either item.
  for (int i = 0; i < OPTIONS_OPTION_COUNT; ++i) out[static_cast<size_t>(i)] = {kDeviceOptionIds[i], kEvalAll};
  return out;
}

constexpr auto kOptions = OptionBindings();
// Two blocks of 15: 6145 to 6159 and 6220 to 6234. The first block is the range whose option lists
// RebuildTrayPaperLists builds anew. Orientation and paper type have the same shape, each starting
// 15 ids after the one before: 6160 and 6235, 6175 and 6250.
constexpr auto kPaper = Ranges<30>({{6145, 15}, {6220, 15}});
constexpr auto kOrientation = Ranges<30>({{6160, 15}, {6235, 15}});
constexpr auto kPaperType = Ranges<30>({{6175, 15}, {6250, 15}});
// One unbroken block, 6295 to 6324, where the three arrays above have two blocks of 15. The count
// is 30 in all four.
constexpr auto kMedia = Ranges<30>({{6295, 30}});
// The no-name setting takes the first place and the real names follow, here 6401 to 6405 and for
// the media 6411 to 6415, so a name's position is one higher than its offset in its id range.
constexpr auto kTypeNames = Ranges<6>({{OPTIONS_SETTING_NO_NAME, 1}, {6401, 5}});
constexpr auto kMediaNames = Ranges<6>({{OPTIONS_SETTING_NO_NAME, 1}, {6411, 5}});
constexpr auto kOthers = Ranges<13>({{4609, 4}, {4614, 6}, {4613, 1}, {4621, 2}});
constexpr SettingBinding kTraySelector[] = {{OPTIONS_SETTING_TRAY, kEvalAll}};
constexpr SettingBinding kRetrieve[] = {{OPTIONS_SETTING_RETRIEVE, kEvalAll}};
constexpr SettingBinding kAddress[] = {{ADC_ID_NETWORK_ADDRESS, kEvalAll}};
constexpr SettingBinding kAutoRetrieval[] = {{PRINT_DEVICE_SETTING_AUTO_RETRIEVAL, kEvalAll}};
constexpr SettingBinding kBind8210[] = {{8210, kEvalAll}};
constexpr SettingBinding kBind4129[] = {{4129, kEvalAll}};

// Takes the binding count of a table row from the array's type, so the count cannot drift from the
// array when ids are added or removed.
template <size_t N>
constexpr LONG Count(const std::array<SettingBinding, N>&)
{
  return static_cast<LONG>(N);
}

// Not constant expressions: the draw callbacks travel as untyped pointers.
const ListSpec kOptionRows = {LIST_KIND_ROWS, LIST_ROW_NAME | LIST_ROW_VALUE, 102,
                              LIST_FLAG_DOUBLE_CLICK | LIST_FLAG_DRAW_CALLBACK, nullptr,
                              reinterpret_cast<const void*>(dlg_DrawOptionListItem), nullptr};
const ListSpec kTrayRows = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_DRAW_CALLBACK, nullptr,
                            reinterpret_cast<const void*>(ctl_OwnerDrawTrayListHandler), nullptr};
constexpr ListSpec kPlainCombo = {LIST_KIND_OPTIONS, 0, 0, 0, nullptr, nullptr, nullptr};
// Action 0 with no target: the button's spec names nothing to open or run. The retrieval behind
// the button comes from dlg_GetInfoButtonPrintProc, after the class handler has returned.
constexpr ButtonSpec kNoAction = {0, nullptr};

// The media names (24 characters) and the device address (42, never committed from the page).
const LONG kNameSingle[] = {9235, 9220, 9221, 0};
// The id lists of the text rules end with a 0 entry; a new id goes in front of it.
const LONG kNameDouble[] = {9222, 0};
const TextRule gNameRule = {kNameSingle, kNameDouble, nullptr, nullptr, 425};
const EditSpec gNameEdit = {0x302, 24, &gNameRule, nullptr, 0xFF, nullptr};
const LONG kAddressSingle[] = {9225, 0};
const LONG kAddressDouble[] = {9233, 0};
const TextRule gAddressRule = {kAddressSingle, kAddressDouble, nullptr, nullptr, PAGE_NONE};
const EditSpec gAddressEdit = {EDIT_FLAG_TEXT, 42, &gAddressRule, nullptr, 0, nullptr};
// The edit items take the address of a pointer to the spec, not of the spec itself. These cells
// exist to be pointed at and must outlive the tables, hence their place at namespace scope.
const EditSpec* const kNameEditCell = &gNameEdit;
const EditSpec* const kAddressEditCell = &gAddressEdit;

// Several items may share bindings: the option list and the value combo both have kOptions, the
// retrieval button and status 1738 both have kRetrieve. The last three rows have class 0, no
// handler and no class data, and bring only their bindings to the page. Rows whose handler is null
// leave everything to the engine.
const PageItemRecord kItems06[] = {
    {OPTIONS_CONTROL_LIST, Count(kOptions), kOptions.data(), CTL_CLASS_LIST, dlg_OptionListInitProc, &kOptionRows,
     PAGE_NONE, PAGE_NONE, nullptr},
    {OPTIONS_CONTROL_VALUE, Count(kOptions), kOptions.data(), CTL_CLASS_COMBO, dlg_OptionValuePrintProc, &kPlainCombo,
     3741, 9088, nullptr},
    {1310, 0, nullptr, 0, pic_HandlePictureItem, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {OPTIONS_CONTROL_TRAYS, 1, kTraySelector, CTL_CLASS_LIST, dlg_TrayListProc, &kTrayRows, 1740, 9089, nullptr},
    {OPTIONS_CONTROL_PAPER, Count(kPaper), kPaper.data(), CTL_CLASS_COMBO, dlg_TraySettingProc, &kPlainCombo, 1745,
     9090, nullptr},
    {OPTIONS_CONTROL_ORIENTATION, Count(kOrientation), kOrientation.data(), CTL_CLASS_COMBO, dlg_TraySettingProc,
     &kPlainCombo, 1746, 9091, nullptr},
    {OPTIONS_CONTROL_TYPE, Count(kPaperType), kPaperType.data(), CTL_CLASS_COMBO, dlg_TraySettingProc, &kPlainCombo,
     1747, 9092, nullptr},
    {OPTIONS_CONTROL_TYPE_NAME, Count(kTypeNames), kTypeNames.data(), CTL_CLASS_EDIT, dlg_TrayTypeNameProc,
     &kNameEditCell, PAGE_NONE, PAGE_NONE, &kLabelFollows},
    {OPTIONS_CONTROL_MEDIA, Count(kMedia), kMedia.data(), CTL_CLASS_COMBO, dlg_TraySettingProc, &kPlainCombo,
     PAGE_NONE, PAGE_NONE, nullptr},
    {OPTIONS_CONTROL_MEDIA_NAME, Count(kMediaNames), kMediaNames.data(), CTL_CLASS_EDIT, dlg_TrayMediaNameProc,
     &kNameEditCell, OPTIONS_CONTROL_MEDIA_NAME_LABEL, PAGE_NONE, nullptr},
    {OPTIONS_CONTROL_GET_INFO, 1, kRetrieve, CTL_CLASS_PUSH_BUTTON, dlg_GetInfoButtonPrintProc, &kNoAction, PAGE_NONE,
     PAGE_NONE, nullptr},
    {1738, 1, kRetrieve, CTL_CLASS_STATUS, nullptr, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {OPTIONS_CONTROL_ADDRESS, 1, kAddress, CTL_CLASS_EDIT, dlg_DeviceAddressProc, &kAddressEditCell, 1751, PAGE_NONE,
     nullptr},
    {PRINT_DEVICE_CONTROL_AUTO_RETRIEVAL, 1, kAutoRetrieval, CTL_CLASS_CHECK_BOX, dlg_AutoRetrievalCheckProc, nullptr,
     1753, 9312, nullptr},
    {PAGE_NONE, 1, kBind8210, 0, nullptr, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {1013, 1, kBind4129, 0, nullptr, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {1189, Count(kOthers), kOthers.data(), 0, nullptr, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
};

// Pairs of control and help topic, ended by {0, 0}. Neighbouring controls share a topic, as 1740
// and 1739 both lead to 50010, so a new control needs its own pair even when the topic exists
// already.
constexpr HelpMapEntry kHelp06[] = {
    {1050, 5000},  {1046, 5000},  {3740, 50080}, {3741, 50080}, {3742, 50080}, {1310, 5010},  {1330, 5010},
    {1740, 50010}, {1739, 50010}, {1749, 50020}, {1745, 50030}, {1743, 50030}, {1746, 50040}, {1744, 50040},
    {1747, 50050}, {1741, 50050}, {1748, 50060}, {1752, 50060}, {1751, 50070}, {1750, 50070}, {1753, 50090},
    {1090, 1540},  {0, 0}};
// Ended by PAGE_NONE, unlike the help maps and the id lists of the text rules, which end with
// zeros.
const LONG kNoEdit06[] = {1050, 3740, 1748, PAGE_NONE};

// ---- Pages 5 and 46 ------------------------------------------------------------------------------------------------

constexpr const SettingBinding* kMode = kAccountModeBindings;
constexpr const SettingBinding* kKind = kAccountKindBindings;
constexpr const SettingBinding* kUserId = kAccountUserIdBindings;
constexpr const SettingBinding* kPasscode = kAccountPasscodeBindings;
constexpr SettingBinding kFontsButton[] = {{36906, kEvalAll}};
constexpr SettingBinding k5138[] = {{5138, kEvalAll}};
constexpr SettingBinding k5153[] = {{5153, kEvalAll}};
constexpr SettingBinding k5186[] = {{DEVICE_ID_SETTING_5186, kEvalAll}};
constexpr SettingBinding k5204[] = {{ACCOUNT_SETTING_5204, kEvalAll}};
constexpr SettingBinding k5200[] = {{PRINT_DEVICE_SETTING_5200, kEvalAll}};
constexpr SettingBinding k5201[] = {{PRINT_DEVICE_SETTING_FORMS_DATABASE, kEvalAll}};
constexpr SettingBinding k5202[] = {{PRINT_DEVICE_SETTING_5202, kEvalAll}};
constexpr SettingBinding k5203[] = {{PRINT_DEVICE_SETTING_5203, kEvalAll}};

// The second field depends on the action: a sub-dialog action carries the spec of the dialog to
// open, the defaults action carries nothing.
constexpr ButtonSpec kFontsAction = {BUTTON_ACTION_SUBDIALOG, &kFontSubDialogSpec};
constexpr ButtonSpec kSizesAction = {BUTTON_ACTION_SUBDIALOG, &kUserSizesOpen};
constexpr ButtonSpec kAccountAction = {BUTTON_ACTION_SUBDIALOG, &kAccountDialogSpec};
constexpr ButtonSpec kDefaultsAction = {BUTTON_ACTION_DEFAULTS, nullptr};

// The items both pages share, and the print build's four switches (the first item and the last three).
constexpr PageItemRecord k5203Item = {PRINT_DEVICE_CONTROL_5203, 1, k5203, CTL_CLASS_CHECK_BOX, nullptr, nullptr,
                                      3484, 9278, nullptr};
// The shared rows are constants copied into both tables, so an edit to one of them changes pages 5
// and 46 together. A difference between the pages has to be written as a separate row in the table
// concerned, as is done for the defaults button.
constexpr PageItemRecord kModeItem = {3474, 1, kMode, CTL_CLASS_COMBO, nullptr, &kPlainCombo, 3473, 9300, nullptr};
constexpr PageItemRecord kFontsItem = {DEVICE_ID_CONTROL_FONTS, 1, kFontsButton, CTL_CLASS_PUSH_BUTTON, nullptr,
                                       &kFontsAction, PAGE_NONE, PAGE_NONE, &kLabelFollows};
constexpr PageItemRecord kSizesItem = {DEVICE_ID_CONTROL_SIZES, 0, nullptr, CTL_CLASS_PUSH_BUTTON, nullptr,
                                       &kSizesAction, PAGE_NONE, PAGE_NONE, &kKeepEnabled};
constexpr PageItemRecord k5138Item = {1063, 1, k5138, CTL_CLASS_COMBO, nullptr, &kPlainCombo, 1301, 9063, nullptr};
constexpr PageItemRecord k5153Item = {3470, 1, k5153, CTL_CLASS_CHECK_BOX, nullptr, nullptr, 3470, 9064, nullptr};
constexpr PageItemRecord k5202Item = {PRINT_DEVICE_CONTROL_5202, 1, k5202, CTL_CLASS_COMBO, dlg_Setting5202ComboProc,
                                      &kPlainCombo, 3482, 9275, nullptr};
constexpr PageItemRecord k5201Item = {PRINT_DEVICE_CONTROL_FORMS_DATABASE, 1, k5201, CTL_CLASS_CHECK_BOX,
                                      dlg_FormsDatabaseCheckProc, nullptr, 3480, 9276, nullptr};
constexpr PageItemRecord k5200Item = {PRINT_DEVICE_CONTROL_5200, 1, k5200, CTL_CLASS_CHECK_BOX, nullptr, nullptr,
                                      3481, 9277, nullptr};

// The binding counts 2, 4 and 5 are written by hand, because kKind, kUserId and kPasscode are
// plain pointers that carry no length. They must be kept in step with the account arrays they
// point to.
const PageItemRecord kItems05[] = {
    k5203Item,
    kModeItem,
    {ACCOUNT_CONTROL_KIND, 2, kKind, CTL_CLASS_COMBO, dlg_AccountModeItemProc, &kPlainCombo, 1298, 9060,
     &kLabelFollows},
    {ACCOUNT_CONTROL_USER_ID, 4, kUserId, CTL_CLASS_EDIT, dlg_IdentityUserIdEditProc, &kUserIdCell5, 1299, 9061,
     &kLabelFollows},
    kFontsItem,
    kSizesItem,
    {ACCOUNT_CONTROL_PASSCODE, 5, kPasscode, CTL_CLASS_EDIT, dlg_IdentityPasscodeEditProc, &kPasscodeCell5, 1300, 9062,
     &kLabelFollows},
    {DEVICE_ID_CONTROL_DEFAULTS, 0, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_DeviceDefaultsButtonProc, &kDefaultsAction,
     PAGE_NONE, PAGE_NONE, &kLabelFollows},
    k5138Item,
    k5153Item,
    k5202Item,
    k5201Item,
    k5200Item,
};

// In place of page 5's kind, user id and passcode fields this page has a button that opens the
// account dialog, and it adds the items for 5186 and 5204. Its defaults button lacks the label
// flag that page 5 gives the same control.
const PageItemRecord kItems46[] = {
    k5203Item,
    {3479, 1, k5186, CTL_CLASS_CHECK_BOX, nullptr, nullptr, 3479, 9262, nullptr},
    kModeItem,
    {3486, 1, k5204, CTL_CLASS_COMBO, nullptr, &kPlainCombo, 3485, 9313, nullptr},
    {DEVICE_ID_CONTROL_ACCOUNT, 0, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_AccountButtonProc, &kAccountAction, PAGE_NONE,
     PAGE_NONE, &kLabelFollows},
    kFontsItem,
    kSizesItem,
    {DEVICE_ID_CONTROL_DEFAULTS, 0, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_DeviceDefaultsButtonProc, &kDefaultsAction,
     PAGE_NONE, PAGE_NONE, nullptr},
    k5138Item,
    k5153Item,
    k5202Item,
    k5201Item,
    k5200Item,
};
// An entry lost or doubled by mistake stops the build. Whoever adds an item on purpose changes the
// figure here; the tables' own sizes follow from std::size.
static_assert(std::size(kItems05) == 13 && std::size(kItems46) == 13);

// Each page has its own map even where the controls are the same: an item added to both pages
// needs its help pair in both maps.
constexpr HelpMapEntry kHelp05[] = {
    {1298, 40070}, {1061, 40070}, {1299, 40080}, {1343, 40080}, {1300, 40090}, {1347, 40090}, {1301, 40100},
    {1063, 40100}, {3470, 40110}, {1064, 4030},  {1065, 4040},  {1090, 1540},  {3473, 42420}, {3474, 42420},
    {3484, 42470}, {3482, 42440}, {3483, 42440}, {3480, 42450}, {3481, 42460}, {0, 0}};
constexpr HelpMapEntry kHelp46[] = {
    {3473, 42420}, {3474, 42420}, {3581, 42410}, {1301, 40100}, {1063, 40100}, {3470, 40110}, {1064, 4030},
    {1065, 4040},  {1090, 1540},  {3479, 42430}, {3485, 42480}, {3486, 42480}, {3484, 42470}, {3482, 42440},
    {3483, 42440}, {3480, 42450}, {3481, 42460}, {0, 0}};

// ---- Small helpers -------------------------------------------------------------------------------------------------

SheetState* StateOf(const ItemContext* context)
{
  // Null for a missing context, and the page's state may still have no driver, so callers test
  // both the state and its driver before use.
  return context != nullptr ? sheet_GetPageState(context->pageWindow) : nullptr;
}

bool HasStores(const ItemContext* context)
{
  // The precondition of every read and write of settings here. ReadText does not test it itself;
  // its callers do so beforehand.
  return context != nullptr && context->settings != nullptr && context->printerData != nullptr;
}

bool IsActivation(UINT message, LPARAM lParam)
{
  // Counts a page refresh as an activation too. dlg_TrayListProc deliberately does not use this
  // test: it looks for PSN_SETACTIVE alone, so a refresh does not throw the user's tray choice
  // back to the first one.
  return ctl_NotifyCode(message, lParam) == static_cast<UINT>(PSN_SETACTIVE) || ctl_IsPageRefresh(message, lParam);
}

// A stored text setting; false when it cannot be read as a text.
bool ReadText(const ItemContext* context, WORD id, std::u16string* text)
{
  // For a text setting the slot receives a pointer to the text, not the characters.
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // The type is tested before the slot is read as a pointer. Without that, the bytes of a numeric
  // setting would be taken for an address.
  if (ddm_GetSettingById(id, context->settings, context->printerData, &type, &size, slot) != DDM_OK ||
      type != DDM_WSTR) {
    return false;
  }
  LPCWSTR stored = nullptr;
  // Copied out bytewise because the slot is a plain byte array; reading it through a cast pointer
  // would break the aliasing rules and might be misaligned.
  std::memcpy(&stored, slot, sizeof stored);
  // A null pointer counts as an empty text and still returns true, so callers can tell "no text
  // stored" from "could not be read". The assignment copies the characters, and the result does
  // not depend on the store afterwards.
  text->assign(stored != nullptr ? stored : u"");
  return true;
}

bool WriteAutoRetrieval(const ItemContext* context, LONG value)
{
  return HasStores(context) && ui_WriteSetting(context->settings, context->printerData,
                                               PRINT_DEVICE_SETTING_AUTO_RETRIEVAL, DDM_BOOL, value);
}

// The whole page refreshed after the item changed settings, as a change of the item would.
void RefreshAfterChange(ItemContext* context, const PageItemRecord* item)
{
  (void)sheet_RecordSettingChange(context, 1, nullptr, item);
  (void)sheet_RefreshPage(context, nullptr);
  (void)sheet_RecordSettingChange(context, 0, nullptr, item);
}

// The paper lists of the trays follow the user sizes and the device's answer.
void RebuildTrayPaperLists(HWND page)
{
  // Both ends are included, which makes 15 lists, 6145 to 6159.
  for (WORD id = PRINT_DEVICE_FIRST_TRAY_PAPER; id <= PRINT_DEVICE_LAST_TRAY_PAPER; ++id) {
    (void)sheet_RebuildOptionList(page, OPTIONS_PAGE_INDEX, id);
  }
}

// The first option of the list the tray list shows (its state readable, neither dimmed nor hidden); -1 for none.
LONG FirstShownTray(HWND page, const OptionList* list)
{
  if (list == nullptr || list->items == nullptr) return -1;
  for (LONG i = 0; i < list->count; ++i) {
    // Set afresh in each round, so a state left over from the option before cannot count for this
    // one, and an option whose state is not filled in is treated as hidden.
    SHORT state = DISPLAY_HIDDEN;
    DWORD detail = 0;
    if (sheet_GetOptionDisplayState(page, OPTIONS_SETTING_TRAY, i, &state, &detail) == 0) continue;
    // The result is a position in the option list, not a row of the control. With option 0 hidden,
    // option 1 dimmed and option 2 shown, it is 2.
    if (state != DISPLAY_DISABLED && state != DISPLAY_HIDDEN) return i;
  }
  return -1;
}

}  // namespace

// A const object at namespace scope is private to its source file by default; the extern
// declarations in the included header are what make these three tables visible to others.
const PageItemTable kPage06PrintItems = {kItems06, static_cast<DWORD>(std::size(kItems06)), 9999, kHelp06, kNoEdit06,
                                         0};
const PageItemTable kPage05PrintItems = {kItems05, static_cast<DWORD>(std::size(kItems05)), 9999, kHelp05, nullptr,
                                         0};
const PageItemTable kPage46PrintItems = {kItems46, static_cast<DWORD>(std::size(kItems46)), 9999, kHelp46, nullptr,
                                         0};

// ---- Page 6 ----------------------------------------------------------------------------------------------------

LONG_PTR dlg_TrayListProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return dlg_RunClassHandler(context, message, wParam, lParam, item,
                                                                         classData);
  // Done before the class handler runs, so that the handler sets up the list from the refreshed
  // trays.
  if (message == WM_INITDIALOG) (void)pui_RefreshTraysFromDevice(context, item);
  const bool activation = ctl_NotifyCode(message, lParam) == static_cast<UINT>(PSN_SETACTIVE);
  HWND page = context->pageWindow;
  // Also ahead of the class handler, which then works with the new paper lists.
  if (activation) RebuildTrayPaperLists(page);
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  if (!activation) return result;
  // Whatever was chosen before, each activation starts on the first tray the list shows.
  SendMessageW(GetDlgItem(page, item->controlId), LB_SETCURSEL, 0, 0);
  // Looked up after the class handler has run, so it is the list in force once the activation has
  // been handled.
  const OptionList* list = sheet_GetActiveOptionList(page, item);
  // The row selected above and the option stored below are found separately, because hidden
  // options shift them against each other: with option 0 hidden, row 0 can stand for option 1. The
  // value must therefore come from the option list.
  const LONG first = FirstShownTray(page, list);
  // With no usable tray or no stores, the setting keeps its value and the class handler's answer
  // stands.
  if (first < 0 || !HasStores(context)) return result;
  BYTE value[kDdmValueSlotBytes] = {};
  std::memcpy(value, list->items[first].value, kTrayValueBytes);
  // This setter reports failure with 0; the item is then not reloaded, as nothing new was stored.
  if (ddm_SetSettingTyped(OPTIONS_SETTING_TRAY, context->settings, context->printerData, kTrayValueBytes, DDM_USHORT,
                          value) == 0) {
    return result;
  }
  // The reload brings the control in line with the value just stored. Its success is turned into 0
  // and its failure into 1.
  return sheet_ReloadItemValue(context, item) != 0 ? 0 : 1;
}

LONG_PTR dlg_OptionValuePrintProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  // Comes first so that the combo already follows the chosen row's option when the class handler
  // deals with the message.
  dlg_FollowOptionRow(context, message, lParam, item);
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_GetInfoButtonPrintProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const PageItemRecord* item, const void* classData)
{
  // The class handler's answer is kept and returned whatever the retrieval brings; messages other
  // than WM_COMMAND end here.
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  if (context == nullptr || item == nullptr || message != WM_COMMAND) return result;
  // The automatic retrieval stays as its check box has it, and a device that does not answer now keeps its
  // address and community name for the next try.
  (void)pui_GetInformationFromPrinter(context, item);
  // Runs after a failed retrieval as well, since the result above is not looked at.
  RefreshAfterChange(context, item);
  return result;
}

LONG_PTR dlg_AutoRetrievalCheckProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return dlg_RunClassHandler(context, message, wParam, lParam, item,
                                                                         classData);
  // Ahead of the class handler, so that a switch that has lost its address is already off when the
  // box is refreshed.
  if (message == PAGE_MSG_REFRESH) (void)dlg_DropAutoRetrieval(context);
  HWND box = GetDlgItem(context->pageWindow, item->controlId);
  // Only a click that leaves the box checked goes on to the device. Unchecking, and every other
  // message, is left to the class handler and causes no retrieval.
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED || box == nullptr ||
      SendMessageW(box, BM_GETCHECK, 0, 0) != BST_CHECKED) {
    return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  }
  // The device is asked before the class handler sees the click. If there is no answer, the
  // handler is not run for this click at all, and the box is set back by hand below.
  if (pui_GetInformationFromPrinter(context, item) != 0) {
    const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
    RefreshAfterChange(context, item);
    return result;
  }
  // No device answered: the switch cannot be on; the device's address and community name stay.
  SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
  // The refresh also brings the rest of the page in line with the box that was just cleared.
  RefreshAfterChange(context, item);
  return 0;
}

int dlg_DropAutoRetrieval(ItemContext* context)
{
  if (!HasStores(context)) return 0;
  std::u16string address;
  if (!ReadText(context, ADC_ID_NETWORK_ADDRESS, &address)) return 0;
  // An address is known, so the switch may stay as it is. An address that cannot be read is a
  // different case: it returned 0 above and leaves the switch untouched too.
  if (!address.empty()) return 1;
  LONG on = 0;
  if (!ui_ReadSetting(context->settings, context->printerData, PRINT_DEVICE_SETTING_AUTO_RETRIEVAL, &on)) return 0;
  // This also ends any repetition: dlg_AutoRetrievalCheckProc calls this function on a refresh,
  // and this function refreshes the page. Once 5199 is 0, a second pass stops here without
  // refreshing again.
  if (on == 0) return 1;
  if (!WriteAutoRetrieval(context, 0)) return 0;
  (void)sheet_RefreshPage(context, nullptr);
  return 1;
}

int pui_GetInformationFromPrinter(ItemContext* context, const PageItemRecord* item)
{
  // The retrieval itself is shared; the function passed in decides what happens to the answer.
  // This is where the print build's way of applying it comes in.
  return dlg_RetrieveAndApplyDeviceAnswer(context, item, pui_ApplyDeviceAnswer);
}

int pui_ApplyDeviceAnswer(ItemContext* context, const PageItemRecord* item, const DeviceConfigResult* answer)
{
  const SheetState* state = StateOf(context);
  // Everything needed is tested before the first write, so a 0 from here means that no part of the
  // answer was applied.
  if (answer == nullptr || state == nullptr || state->driver == nullptr || !HasStores(context)) return 0;
  auto* model = state->driver->model;
  // The address is stored for every model, the community name and the SNMP version only for models
  // with the matching capability.
  dlg_StoreDeviceIdentity(context, answer->networkAddress, ADC_ID_NETWORK_ADDRESS);
  if (mdb_ModelHasCapability(model, OPTIONS_CAP_COMMUNITY) != 0) {
    dlg_StoreDeviceIdentity(context, answer->communityName, ADC_ID_COMMUNITY_NAME);
  }
  if (mdb_ModelHasCapability(model, OPTIONS_CAP_SNMP_VERSION) != 0) {
    dlg_StoreDeviceIdentity(context, answer->snmpVersion, ADC_ID_SNMP_VERSION);
  }
  // Every record is proposed, none skipped and no warning shown; each only where a device answer may go.
  const struct {
    const SettingValue* records;
    DWORD count;
    int kind;
  } proposed[] = {{answer->options, answer->optionCount, DEVICE_RECORD_OPTION},
                  {answer->others, answer->otherCount, DEVICE_RECORD_ANY}};
  // The option records go first, then the others. They differ in the kind passed along, by which
  // dlg_ProposeDeviceRecord is told what sort of record it has.
  for (const auto& group : proposed) {
    // A group without records is passed over even if its count is not zero.
    for (DWORD i = 0; group.records != nullptr && i < group.count; ++i) {
      // Id 0 names no setting, so there is nothing to propose.
      if (group.records[i].settingId == 0) continue;
      // Needed for the call only. Neither it nor the call's result is used, so a refused record
      // does not keep the following ones from being proposed.
      WORD changed = 0;
      (void)dlg_ProposeDeviceRecord(context, item, group.records[i], group.kind, &changed);
    }
  }
  (void)dlg_ApplyDeviceTrays(state->driver, context->settings, context->printerData, answer->trays,
                             answer->trayCount);
  // Read back from the settings instead of taken from the answer, so the control shows what was
  // really stored. If the read fails, the text stays empty and the control is cleared.
  std::u16string address;
  (void)ReadText(context, ADC_ID_NETWORK_ADDRESS, &address);
  SetDlgItemTextW(context->pageWindow, OPTIONS_CONTROL_ADDRESS, address.c_str());
  // Last, because the lists are to reflect the option and tray records applied above.
  RebuildTrayPaperLists(context->pageWindow);
  return 1;
}

// ---- Pages 5 and 46 ------------------------------------------------------------------------------------------------

LONG_PTR dlg_FormsDatabaseCheckProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const PageItemRecord* item, const void* classData)
{
  const SheetState* state = StateOf(context);
  // The display state is set before the class handler runs, so the box appears or disappears
  // within the same activation. Without a state, driver or item, the class handler runs alone.
  if (state != nullptr && state->driver != nullptr && item != nullptr && IsActivation(message, lParam)) {
    // The forms database is a setting of the DEVMODE emulation: without its section there is nothing to switch.
    const WORD id = LOWORD(sheet_GetActiveSettingId(context->pageWindow, item));
    // With no active setting there is no id whose display state could be set.
    if (id != 0) {
      (void)sheet_SetSettingDisplayState(context->pageWindow, id,
                                         cfg_IsDmeActive(state->driver->dme) != 0 ? DISPLAY_SHOWN : DISPLAY_HIDDEN);
    }
  }
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_Setting5202ComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

// ---- Page 13 -------------------------------------------------------------------------------------------------------

LONG_PTR dlg_FeatureListPrintProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  // Page 13 gets the same refresh at its opening that dlg_TrayListProc gives page 6, again ahead
  // of the handler that fills the list. Its result is ignored: if the device gives nothing, the
  // list still opens with the trays already known.
  if (message == WM_INITDIALOG) (void)pui_RefreshTraysFromDevice(context, item);
  return dlg_FeatureListProc(context, message, wParam, lParam, item, classData);
}
