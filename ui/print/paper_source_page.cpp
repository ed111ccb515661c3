// The print build's paper source and finishing page: its item table and dialog procedure, the paper source combo
// with the tray refresh from the device, and the buttons of the finishing dialogs with their opening rules.
#include "ui/print/paper_source_page.h"

#include <cstring>
#include <iterator>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/option_lists.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "settings/trace_log.h"
#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/dial_list_mode.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_registry.h"
#include "ui/core/paper_geometry.h"
#include "ui/core/pic_core.h"
#include "ui/core/pic_preview.h"
#include "ui/core/pic_summary.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/tray_list.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/class_handler.h"
#include "ui/pages/device_options_page.h"
#include "ui/pages/document_first_page.h"
#include "ui/pages/page_items.h"
#include "ui/pages/paper_tooltips.h"
#include "ui/print/source_dialogs.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

// Describes a property page as tables of controls, their settings and class data, and adds the
// behaviour the control classes lack. The dialog procedure looks up a handler for a message,
// replaces it for two messages, and dispatches it under this page's index. The item handlers do
// their extra step first and then pass the message to dlg_RunClassHandler; the two that offer or
// confirm a paper source thus finish before the class acts on the click. They share the context's
// two stores and the sheet state found through the page window. When the page is created, the
// combo's handler fetches the device's trays into those stores.
constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;
constexpr WORD kLabelFollows = ITEM_FLAG_LABEL_FOLLOWS;
constexpr LONG kCaptionId = 265;
// The length of one half of the confirmation, which is joined from two string resources.
constexpr int kConfirmChars = 256;
constexpr int kMessageChars = 512;
// The two display states tested here. A combo lists options in any state but kOptionHidden, while
// a value is offered only in state kOptionShown, so an option can be listed and still not be
// offered.
constexpr SHORT kOptionShown = 0;
constexpr SHORT kOptionHidden = 6;
constexpr WORD kSettingDeviceName = 259;
constexpr WORD kSettingPrinterName = 1;
// These five ids serve only as bindings of push buttons; no handler here reads them as values.
constexpr WORD kDetailCheck = 36868;
constexpr WORD kDialListCheck = 36874;
constexpr WORD kFinishingCheck = 36882;
constexpr WORD kSetting2832Check = 36898;
constexpr WORD kSetting1008Check = 36899;

// ---- The item table ------------------------------------------------------------------------------------------

constexpr SettingBinding kPaperSource[] = {{SOURCE_SETTING_PAPER_SOURCE, kEvalAll}};
constexpr SettingBinding kBind2832[] = {{kSetting2832Check, kEvalAll}};
constexpr SettingBinding kBind1008[] = {{kSetting1008Check, kEvalAll}};
constexpr SettingBinding kBind1004[] = {{kDialListCheck, kEvalAll}};
constexpr SettingBinding kBind1001[] = {{kFinishingCheck, kEvalAll}};
constexpr SettingBinding kBind444[] = {{444, kEvalAll}};
constexpr SettingBinding kBind331[] = {{331, kEvalAll}};
constexpr SettingBinding kBind18[] = {{18, kEvalAll}};
constexpr SettingBinding kBind36878[] = {{36878, kEvalAll}};
constexpr SettingBinding kStaple[] = {{SOURCE_SETTING_STAPLE, kEvalAll}};
constexpr SettingBinding kPunch[] = {{SOURCE_SETTING_PUNCH, kEvalAll}};
constexpr SettingBinding kBind445[] = {{445, kEvalAll}};
constexpr SettingBinding kBind448[] = {{SOURCE_SETTING_448, kEvalAll}};
constexpr SettingBinding kBind449[] = {{449, kEvalAll}};
constexpr SettingBinding kBind450[] = {{450, kEvalAll}};
constexpr SettingBinding kBind1003[] = {{kDetailCheck, kEvalAll}};
constexpr SettingBinding kWebPage[] = {{36897, kEvalAll}};
constexpr SettingBinding kOutputTray[] = {{266, kEvalAll}};

// Not a constant expression: the draw callback travels as an untyped pointer.
const ListSpec kTrayList = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_STATE_ICONS | LIST_FLAG_DRAW_CALLBACK, nullptr,
                                reinterpret_cast<const void*>(ctl_OwnerDrawTrayListHandler), nullptr};
constexpr ListSpec kPlainList = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_STATE_ICONS, nullptr, nullptr, nullptr};
// The icon column flag goes together with the icon function in the last field, here and in the two
// lists below.
constexpr ListSpec kStapleList = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_ICON_COLUMN | LIST_FLAG_STATE_ICONS, nullptr,
                                  nullptr, pic_GetStapleIcon};
constexpr ListSpec kPunchList = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_ICON_COLUMN | LIST_FLAG_STATE_ICONS, nullptr,
                                 nullptr, pic_GetPunchIcon};
constexpr ListSpec k448List = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_ICON_COLUMN | LIST_FLAG_STATE_ICONS, nullptr,
                               nullptr, pic_GetSetting448Icon};
// Button i of a group stands for option i of its setting.
constexpr LONG k445Buttons[] = {1763, 1764, 1769};
// The place in the button array gives the option, not the row order of the item table: 1769 is
// option 2 although its row comes before 1764. The count must match the array.
constexpr RadioGroupSpec k445Group = {3, k445Buttons};
constexpr LONG k449Buttons[] = {1765, 1766};
constexpr RadioGroupSpec k449Group = {2, k449Buttons};
constexpr LONG k450Buttons[] = {1767, 1768};
constexpr RadioGroupSpec k450Group = {2, k450Buttons};
constexpr ValueLabelSpec kStateOnly = {VALUE_LABEL_STATE_ONLY, PAGE_NONE};

constexpr ButtonSpec kButton40 = {BUTTON_ACTION_SUBDIALOG, &kSourceDialog40};
constexpr ButtonSpec kButton41 = {BUTTON_ACTION_SUBDIALOG, &kSourceDialog41};
constexpr ButtonSpec kButton10 = {BUTTON_ACTION_SUBDIALOG, &kSourceDialog10};
constexpr ButtonSpec kButton20 = {BUTTON_ACTION_SUBDIALOG, &kSourceDialog20};
constexpr ButtonSpec kButton21 = {BUTTON_ACTION_SUBDIALOG, &kSourceDialog21};
constexpr ButtonSpec kButton37 = {BUTTON_ACTION_SUBDIALOG, &kSourceDialog37};
constexpr ButtonSpec kButton48 = {BUTTON_ACTION_SUBDIALOG, &kSourceDialog48};

// Button 1004's three forms, by the sheet's dial-list mode 0, 1 and 2.
const PageItemRecord kDialListItems[] = {
    {SOURCE_CONTROL_BUTTON_1004, 1, kBind1004, CTL_CLASS_PUSH_BUTTON, nullptr, &kButton21, 1004, 9099, &kKeepEnabled},
    {SOURCE_CONTROL_BUTTON_1004, 1, kBind1004, CTL_CLASS_PUSH_BUTTON, nullptr, &kButton37, 1004, 9099, &kKeepEnabled},
    {SOURCE_CONTROL_BUTTON_1004, 1, kBind1004, CTL_CLASS_PUSH_BUTTON, nullptr, &kButton48, 1004, 9099, &kKeepEnabled},
};
// Used as a list of alternatives and not as a page: the three rows have the same control and
// binding and differ in their ButtonSpec. A row is picked by its index, so the order must follow
// the modes.
const PageItemTable kDialListForms = {kDialListItems, static_cast<DWORD>(std::size(kDialListItems)), 0, nullptr,
                                      nullptr, 0};

// The row of button 1004 holds a table of forms where other push buttons hold a ButtonSpec, so its
// handler has to replace the class data before the class sees it. The radio rows of a group repeat
// one binding and one group spec.
const PageItemRecord kItems[] = {
    {SOURCE_CONTROL_COMBO, 1, kPaperSource, CTL_CLASS_COMBO, dlg_SourceComboProc, &kTrayList, 1182, 9096, nullptr},
    {SOURCE_CONTROL_BUTTON_2832, 1, kBind2832, CTL_CLASS_PUSH_BUTTON, dlg_Button2832Proc, &kButton40, 2832, 9097,
     &kLabelFollows},
    {SOURCE_CONTROL_BUTTON_1008, 1, kBind1008, CTL_CLASS_PUSH_BUTTON, dlg_Button1008Proc, &kButton41, 1008, 9098,
     &kKeepEnabled},
    {SOURCE_CONTROL_BUTTON_1004, 1, kBind1004, CTL_CLASS_PUSH_BUTTON, dlg_Button1004Proc, &kDialListForms, 1004, 9099,
     &kKeepEnabled},
    {1001, 1, kBind1001, CTL_CLASS_PUSH_BUTTON, nullptr, &kButton10, 1001, 9100, &kKeepEnabled},
    {1214, 1, kBind444, CTL_CLASS_COMBO, nullptr, &kPlainList, 1191, 9101, nullptr},
    {1015, 1, kBind331, CTL_CLASS_COMBO, nullptr, &kPlainList, 1181, 9102, nullptr},
    {1031, 1, kBind18, CTL_CLASS_CHECK_BOX, nullptr, nullptr, 1031, 9103, nullptr},
    {1190, 1, kBind36878, CTL_CLASS_STATUS, nullptr, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {1018, 1, kStaple, CTL_CLASS_COMBO, nullptr, &kStapleList, 2830, 9104, nullptr},
    {1019, 1, kPunch, CTL_CLASS_COMBO, nullptr, &kPunchList, 2831, 9105, nullptr},
    {1763, 1, kBind445, CTL_CLASS_RADIO, nullptr, &k445Group, PAGE_NONE, PAGE_NONE, nullptr},
    {1769, 1, kBind445, CTL_CLASS_RADIO, nullptr, &k445Group, PAGE_NONE, PAGE_NONE, nullptr},
    {1764, 1, kBind445, CTL_CLASS_RADIO, nullptr, &k445Group, PAGE_NONE, PAGE_NONE, nullptr},
    {1020, 1, kBind448, CTL_CLASS_COMBO, nullptr, &k448List, 1189, 9045, nullptr},
    {1765, 1, kBind449, CTL_CLASS_RADIO, nullptr, &k449Group, PAGE_NONE, PAGE_NONE, nullptr},
    {1766, 1, kBind449, CTL_CLASS_RADIO, nullptr, &k449Group, PAGE_NONE, PAGE_NONE, nullptr},
    {1767, 1, kBind450, CTL_CLASS_RADIO, nullptr, &k450Group, PAGE_NONE, PAGE_NONE, nullptr},
    {1768, 1, kBind450, CTL_CLASS_RADIO, nullptr, &k450Group, PAGE_NONE, PAGE_NONE, nullptr},
    {SOURCE_CONTROL_BUTTON_1003, 1, kBind1003, CTL_CLASS_PUSH_BUTTON, dlg_Button1003Proc, &kButton20, 1003, 9106,
     &kLabelFollows},
    {1187, 0, nullptr, 0, pic_HandlePictureItem, nullptr, PAGE_NONE, PAGE_NONE, &kKeepEnabled},
    {1186, 0, nullptr, CTL_CLASS_PICTURE, pic_LayoutPreviewItemProc, &PIC_LAYOUT_PREVIEW_SPEC, PAGE_NONE, PAGE_NONE,
     nullptr},
    {3831, 1, kWebPage, CTL_CLASS_PUSH_BUTTON, sheet_DeviceWebPageProc, nullptr, PAGE_NONE, PAGE_NONE, &kKeepEnabled},
    {3801, 1, kOutputTray, CTL_CLASS_DESCRIPTION, nullptr, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {3838, 0, nullptr, CTL_CLASS_VALUE_LABEL, uiu_PaperInfoItemHandler, &kStateOnly, PAGE_NONE, PAGE_NONE, nullptr},
};

// Pairs of control id and help id, closed by the pair of zeros. A combo and the second control id
// in its row share a help id, as 1018 and 2830 do with 1185.
constexpr HelpMapEntry kHelp[] = {
    {1186, 1000},  {1187, 1010},  {1182, 1140},  {1016, 1140},  {2832, 11060}, {1008, 11070}, {1004, 11000},
    {1001, 1160},  {1191, 11020}, {1214, 11020}, {1181, 1120},  {1015, 1120},  {1031, 1130},  {2830, 1185},
    {1018, 1185},  {2831, 1197},  {1019, 1197},  {1763, 11030}, {1769, 11140}, {1764, 11040}, {1003, 1175},
    {3831, 10110}, {1090, 1190},  {3800, 11080}, {3838, 10130}, {1189, 11090}, {1020, 11090}, {1765, 11100},
    {1766, 11110}, {1767, 11120}, {1768, 11130}, {0, 0}};

// ---- Small helpers -----------------------------------------------------------------------------------------------

SheetState* StateOf(const ItemContext* context)
{
  // A null context gives a null state, so the callers need only one test.
  return context != nullptr ? sheet_GetPageState(context->pageWindow) : nullptr;
}

void SkipValidation(const ItemContext* context)
{
  // Called on a click before the message goes to the class handler, so that it takes effect before
  // the button's action. Without a sheet state nothing happens.
  if (SheetState* state = StateOf(context)) (void)sheet_SkipValidationOnModelFlag(state);
}

// A text setting's value, pointing into the stores; null when it cannot be read as a text.
LPCWSTR ReadText(void* settings, void* printerData, WORD id)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // The type is checked before the slot is used: the bytes of a number would otherwise be taken
  // for an address.
  if (ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK || type != DDM_WSTR) return nullptr;
  LPCWSTR text = nullptr;
  // For a text the slot holds a pointer, not characters; memcpy takes it out of the byte array
  // without alignment trouble. The caller must not free the result.
  std::memcpy(&text, slot, sizeof text);
  return text;
}

// The option of `value` in the cached list of the setting and its display state. 1 found and read; 0 when there is
// no list or no such option, or the state cannot be read.
int FindOfferedOption(ItemContext* context, WORD settingId, LONG value, OptionList** list, LONG* index, SHORT* state)
{
  *list = sheet_FindOptionList(context, settingId);
  if (*list == nullptr || ddm_OptionListCount(*list) <= 0) return 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // The search compares in the list's own value type, so the value is handed over as raw bytes in
  // a zeroed slot.
  std::memcpy(slot, &value, sizeof value);
  *index = sheet_FindOptionIndex(*list, slot, (*list)->valueType);
  if (*index < 0) return 0;
  DWORD detail = 0;
  return sheet_GetOptionDisplayState(context->pageWindow, settingId, *index, state, &detail) != 0 ? 1 : 0;
}

// The combo position of option `index`: the options in front of it that the combo lists (every one not hidden).
// -1 when a state cannot be read.
LONG ComboPosition(HWND page, WORD settingId, LONG index)
{
  // Option indexes count hidden options, combo rows do not. With option 1 of four hidden, option 3
  // is in row 2. The option at `index` is not tested itself; the caller has already found it
  // shown.
  LONG position = 0;
  for (LONG i = 0; i < index; ++i) {
    SHORT state = 0;
    DWORD detail = 0;
    // One unreadable state makes the count unreliable, so no position is given rather than a wrong
    // row.
    if (sheet_GetOptionDisplayState(page, settingId, i, &state, &detail) == 0) return -1;
    if (state != kOptionHidden) ++position;
  }
  return position;
}

// A new value is the first of the context's changed settings that decides whether dialog 20 opens by itself.
bool Dialog20Wanted(const ItemContext* context)
{
  LONG value = 0;
  // Each use tests `value` only after a successful read, so a failed read never compares an old
  // value.
  const auto newValue = [&](WORD id) { return ui_ReadSetting(context->settings, context->printerData, id, &value); };
  // The first changed setting decides alone. If staple changed to 3 and punch to 5 together, the
  // answer is false: the punch setting is not looked at.
  if (sheet_IsSettingChanged(context, SOURCE_SETTING_STAPLE)) {
    return newValue(SOURCE_SETTING_STAPLE) && (value == 9 || value == 10);
  }
  if (sheet_IsSettingChanged(context, SOURCE_SETTING_PUNCH)) return newValue(SOURCE_SETTING_PUNCH) && value == 5;
  if (sheet_IsSettingChanged(context, SOURCE_SETTING_448)) return newValue(SOURCE_SETTING_448) && value == 6;
  return false;
}

}  // namespace

// The row count comes from the array, so a new row needs no other change here.
const PageItemTable kPage02Items = {kItems, static_cast<DWORD>(std::size(kItems)), 9999, kHelp, nullptr, 0};

// ---- Dialog procedure ----------------------------------------------------------------------------------------------

INT_PTR dlg_SourceFinishingPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  // Messages the lookup does not know are left to the dialog manager by returning 0; only known
  // ones can have their handler replaced below.
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SHEET, &handler, &slot)) return 0;
  if (message == WM_INITDIALOG) {
    handler = dlg_OnInitSourceFinishingPage;
  } else if (ctl_NotifyCode(message, lParam) == PSN_SETACTIVE) {
    handler = dlg_OnSetActivePaperPage;
  }
  // Messages other than the two above keep the handler from the lookup.
  return sheet_DispatchPageMessage(page, message, wParam, lParam, SOURCE_PAGE_INDEX, PAGE_KIND_SHEET, handler);
}

INT_PTR dlg_OnInitSourceFinishingPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                      DispatchFrame* frame)
{
  if (message != WM_INITDIALOG) return 1;
  // The common start runs first and its answer is the one returned; the tooltips are an extra
  // whose failure does not change it.
  const INT_PTR result = sheet_OnInitSheetPage(page, message, wParam, lParam, pageIndex, frame);
  if (dlg_CreateTrayTooltips(page) == 1) (void)dlg_AddTrayTooltips(page);
  return result;
}

// ---- Item handlers -------------------------------------------------------------------------------------------------

LONG_PTR dlg_SourceComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData)
{
  // The option states are evaluated again before the class handler refreshes the combo, so it does
  // not work with old states.
  if (message == PAGE_MSG_REFRESH) (void)ctl_EvaluateOptionStates(context, item);
  // The device's trays have to be in the stores before the class handler gets the same message.
  // The answer is ignored: without a reply from the device the page starts with the stored trays.
  if (message == WM_INITDIALOG) (void)pui_RefreshTraysFromDevice(context, item);
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_Button2832Proc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData)
{
  // The offer comes before the class handler opens dialog 40, so the dialog starts with the
  // accepted source. Its answer is ignored: after No or a failure the dialog opens all the same.
  if (message == WM_COMMAND) {
    (void)dlg_OfferSourceValue(context, item, SOURCE_SETTING_PAPER_SOURCE, SOURCE_CONTROL_COMBO,
                               SOURCE_VALUE_MANUAL_FEED, SOURCE_IDS_OFFER_MANUAL);
  }
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_Button1008Proc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData)
{
  if (message == WM_COMMAND) {
    SkipValidation(context);
    const SheetState* state = StateOf(context);
    // Models without this flag get an offer to switch to the automatic source, worded by a second
    // flag. Models with it are asked to confirm a manual feed that is already set.
    if (uiu_HasModelFlag(state, SOURCE_CAP_CONFIRM_MANUAL) == 0) {
      const UINT text = uiu_HasModelFlag(state, SOURCE_CAP_SECOND_MEDIA) != 0 ? SOURCE_IDS_OFFER_AUTO_MEDIA
                                                                              : SOURCE_IDS_OFFER_AUTO;
      (void)dlg_OfferSourceValue(context, item, SOURCE_SETTING_PAPER_SOURCE, SOURCE_CONTROL_COMBO, SOURCE_VALUE_AUTO,
                                 text);
    } else {
      int goOn = 1;
      // Only Cancel stops the click: returning here keeps the class handler from opening dialog
      // 41. If the confirmation could not be made, `goOn` is still 1 and the dialog opens.
      if (dlg_ConfirmSourceValue4(context, item, &goOn) == 1 && goOn == 0) return 0;
    }
  }
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_Button1004Proc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData)
{
  const SheetState* state = StateOf(context);
  if (context == nullptr || context->pageWindow == nullptr || state == nullptr) {
    // The item's own class data is the table of its forms, not a ButtonSpec: the class refreshes it but runs no
    // action for it.
    return dlg_RunClassHandler(context, message, wParam, lParam, item, nullptr);
  }
  int mode = 0;
  // An unreadable mode falls back to the first form.
  if (pui_GetDialListMode(state, &mode) == 0) mode = 0;
  // The mode is the row index: mode 1 gives the row with kButton37.
  const PageItemRecord* form = sheet_GetSubItem(static_cast<const PageItemTable*>(classData), mode);
  if (message == WM_COMMAND) SkipValidation(context);
  // The table must not reach the class handler as if it were a ButtonSpec, so a missing form
  // passes null class data.
  if (form == nullptr) return dlg_RunClassHandler(context, message, wParam, lParam, item, nullptr);
  // Item and class data are replaced together, so the class works on the chosen form only.
  return dlg_RunClassHandler(context, message, wParam, lParam, form, form->classData);
}

LONG_PTR dlg_Button1003Proc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData)
{
  if (message == WM_COMMAND) SkipValidation(context);
  if (message == PAGE_MSG_REFRESH && context != nullptr && Dialog20Wanted(context)) {
    // Posted and not sent, so the dialog opens only after the present refresh has returned. The
    // click comes back to this handler as WM_COMMAND and takes the same path as one by the user,
    // the validation step included.
    PostMessageW(context->pageWindow, WM_COMMAND, MAKEWPARAM(SOURCE_CONTROL_BUTTON_1003, BN_CLICKED), 0);
  }
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

// ---- Offers and confirmation -------------------------------------------------------------------------------------

int dlg_OfferSourceValue(ItemContext* context, const PageItemRecord* item, WORD settingId, LONG controlId, LONG value,
                         UINT messageId)
{
  // Answers 0 when something could not be read, written or reloaded, and 1 when the offer was made
  // or was not needed.
  const SheetState* state = StateOf(context);
  if (state == nullptr) return 0;
  // Where the user may not edit, no question is asked, since a Yes could not be carried out.
  if (state->mayEdit == 0) return 1;
  OptionList* list = nullptr;
  LONG index = -1;
  SHORT shown = 0;
  if (FindOfferedOption(context, settingId, value, &list, &index, &shown) == 0) return 0;
  // An option that is listed but not freely selectable is not offered.
  if (shown != kOptionShown) return 1;
  LONG current = 0;
  if (!ui_ReadSetting(context->settings, context->printerData, settingId, &current)) return 0;
  // Asking to change to the value already set would be pointless.
  if (current == value) return 1;
  const WCHAR* name = ddm_OptionListName(list);
  const WCHAR* text = ddm_OptionListText(list, index);
  WCHAR* message = nullptr;
  // The message takes three inserts: the setting's name and the option's text twice. Missing texts
  // become empty strings, so no null reaches the formatter.
  if (uiu_FormatResourceString(nullptr, &message, kMessageChars, messageId,
                               {name != nullptr ? name : u"", text != nullptr ? text : u"",
                                text != nullptr ? text : u""}) == 0 ||
      message == nullptr) {
    // Without a text there is no question and no change, and the caller goes on.
    return 1;
  }
  const int answer = uiu_ShowMessage(context->pageWindow, SOURCE_IDS_QUESTION_CAPTION, nullptr,
                                     MB_ICONQUESTION | MB_YESNO, UIU_NO_STRING, message);
  // Released before the answer is looked at, so both ways out are covered.
  GlobalFree(message);
  // Only a clear Yes changes the setting; a box that could not be shown counts as No.
  if (answer != IDYES) return 1;
  // CB_SETCURSEL sends no selection change to the page, so the setting is written here and the
  // item reloaded below by hand.
  if (!ui_WriteSettingOwnType(context->settings, context->printerData, settingId, value)) return 0;
  const LONG position = ComboPosition(context->pageWindow, settingId, index);
  // The setting is already written at this point, so a 0 from here on does not mean that nothing
  // changed.
  if (position < 0) return 0;
  SendDlgItemMessageW(context->pageWindow, controlId, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
  // `item` is the button that was clicked, while the value belongs to the combo, so the combo's
  // own row is looked up for the reload.
  const PageItemRecord* combo = sheet_FindItemByControlId(context->pageWindow, context->pageIndex, controlId);
  return sheet_ReloadItemValue(context, combo != nullptr ? combo : item) == 1 ? 1 : 0;
}

int dlg_ConfirmSourceValue4(ItemContext* context, const PageItemRecord*, int* goOn)
{
  // `goOn` is set to 1 before anything can fail, so the caller is stopped only by a real Cancel.
  if (goOn == nullptr) return 0;
  *goOn = 1;
  const SheetState* state = StateOf(context);
  if (state == nullptr) return 0;
  if (state->mayEdit == 0) return 1;
  OptionList* list = nullptr;
  LONG index = -1;
  SHORT shown = 0;
  if (FindOfferedOption(context, SOURCE_SETTING_PAPER_SOURCE, SOURCE_VALUE_MANUAL_FEED, &list, &index, &shown) == 0) {
    return 0;
  }
  if (shown != kOptionShown) return 1;
  LONG current = 0;
  if (!ui_ReadSetting(context->settings, context->printerData, SOURCE_SETTING_PAPER_SOURCE, &current)) return 0;
  // The question is only about manual feed; any other source goes on without it.
  if (current != SOURCE_VALUE_MANUAL_FEED) return 1;
  // Room for both halves and one terminator, 513 characters. The first half ends at 256 at the
  // latest, and the second load may use 257 from there, which reaches exactly the end.
  WCHAR text[2 * kConfirmChars + 1] = {};
  const int first = uiu_LoadString(SOURCE_IDS_CONFIRM_FIRST, text, kConfirmChars + 1);
  if (first <= 0) return 1;
  const int length = lstrlenW(text);
  // The second half is written over the first one's terminator. If either half is missing, no box
  // is shown and the click goes on.
  if (uiu_LoadString(SOURCE_IDS_CONFIRM_SECOND, text + length, kConfirmChars + 1) <= 0) return 1;
  const int answer = uiu_ShowMessage(context->pageWindow, kCaptionId, nullptr, MB_ICONINFORMATION | MB_OKCANCEL,
                                     UIU_NO_STRING, text);
  if (answer == IDCANCEL) *goOn = 0;
  return 1;
}

// ---- Tray refresh from the device -----------------------------------------------------------------------------------

int pui_RefreshTraysFromDevice(ItemContext* context, const PageItemRecord*)
{
  if (context == nullptr) return 0;
  SheetState* state = StateOf(context);
  void* settings = context->settings;
  void* printerData = context->printerData;
  // Both stores, the sheet state and its driver are needed further down, so all are checked before
  // anything is read.
  if (state == nullptr || state->driver == nullptr || settings == nullptr || printerData == nullptr) return 0;
  const LPCWSTR deviceName = ReadText(settings, printerData, kSettingDeviceName);
  const LPCWSTR printerName = ReadText(settings, printerData, kSettingPrinterName);
  const LPCWSTR address = ReadText(settings, printerData, ADC_ID_NETWORK_ADDRESS);
  LONG refresh = 0;
  if (deviceName == nullptr || printerName == nullptr || address == nullptr ||
      !ui_ReadSetting(settings, printerData, SOURCE_SETTING_DEVICE_REFRESH, &refresh)) {
    return 0;
  }
  // The device is contacted only if the model can report its trays and the refresh setting is on.
  if (mdb_ModelHasCapability(state->driver->model, SOURCE_CAP_DEVICE_TRAYS) == 0 || refresh == 0) return 0;
  DeviceUserPaperSize sizes[ADC_USER_PAPER_ROWS] = {};
  // The stored rows count from 1, the array from 0: row 1 fills sizes[0].
  for (DWORD row = 1; row <= static_cast<DWORD>(ADC_USER_PAPER_ROWS); ++row) {
    // The entry call takes the index by address, so it gets a copy and cannot disturb the loop.
    DWORD index = row;
    const WCHAR* name = nullptr;
    DeviceUserPaperSize& size = sizes[row - 1];
    (void)adc_GetUserPaperSizeEntry(&index, printerData, &size.paperCode, &size.width, &size.length, &name);
  }
  DeviceConfigResult* result = nullptr;
  const int answer = adc_RetrieveDeviceConfiguration(context->pageWindow, state->driver, state->portName, deviceName,
                                                     printerName, printerData, ADC_USER_PAPER_ROWS, sizes,
                                                     ADC_MODE_QUICK, address, &result);
  // Trays are applied only after a successful retrieval that also delivered a result; otherwise
  // the stored ones stay.
  if (answer != 0 && result != nullptr) {
    (void)pui_ApplyDeviceTrays(state->driver, settings, printerData, result->trays, result->trayCount);
  }
  // Freed whenever a result exists, even after a failed retrieval, and only after the trays in it
  // have been applied.
  if (result != nullptr) (void)adc_FreeRetrievalResult(result);
  // Tells whether the retrieval worked, not whether trays were written.
  return answer;
}

DWORD pui_ApplyDeviceTrays(DriverContext* driver, void* settings, void* printerData, const SettingValue* records,
                           DWORD count)
{
  // The records stay the caller's property: pui_RefreshTraysFromDevice frees the result that holds
  // them after this returns.
  return dlg_ApplyDeviceTrays(driver, settings, printerData, records, count);
}
