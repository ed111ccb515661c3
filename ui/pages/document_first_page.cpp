// The first document page of the fax build: its item table, its dialog procedure with its own initialisation and
// activation, and the handlers of the paper combos, the page order combo and the zoom edit.
#include "ui/pages/document_first_page.h"

#include <iterator>
#include <utility>

#include "settings/constraint_engine.h"
#include "settings/constraint_rules.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_registry.h"
#include "ui/core/paper_geometry.h"
#include "ui/core/page_handlers.h"
#include "ui/core/pic_core.h"
#include "ui/core/pic_preview.h"
#include "ui/core/pic_summary.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/class_handler.h"
#include "ui/pages/page_items.h"
#include "ui/pages/paper_detail_pages.h"
#include "ui/pages/paper_tooltips.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

#if defined(MIREL_BUILD_FAX)
// Routes each window message of the page to the sheet engine, which works from a table tying
// controls to settings, classes and special handlers. Only the table is limited to the fax build;
// the procedures are compiled in either case. The special handlers mostly do a little work around
// the class default handler: rebuilding a paper list on activation, taking option states again, or
// bringing the zoom in line before the edit shows it. The zoom has the longest path: refreshes
// store a start or fit value, and leaving the edit leads to the poster check, which a flag in the
// shared sheet state keeps from repeating.
constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
// A named object rather than a literal because the table's records hold its address.
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;
constexpr WORD kSettingOrientation = 7;
constexpr WORD kSettingPageOrder = 264;
constexpr WORD kSettingPaperDetail = 36880;
constexpr WORD kSettingWebPage = 36897;

// A page-level item that answers 0 to every message.
LONG_PTR QuietItem(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }

// ---- The item table ----------------------------------------------------------------------------------------

constexpr SettingBinding kManualZoom[] = {{PAPER_SETTING_MANUAL_ZOOM, kEvalAll}};
// Shared by the zoom edit and the labels 1177 and 1185, so a display state set for this one
// setting concerns all three.
constexpr SettingBinding kZoom[] = {{PAPER_SETTING_ZOOM, kEvalAll}};
constexpr SettingBinding kPaper[] = {{PAPER_SETTING_PAPER, kEvalAll}};
constexpr SettingBinding kOrientation[] = {{kSettingOrientation, kEvalAll}};
constexpr SettingBinding kOutputPaper[] = {{PAPER_SETTING_OUTPUT, kEvalAll}};
constexpr SettingBinding kPagesPerSheet[] = {{PAPER_SETTING_PAGES_PER_SHEET, kEvalAll}};
constexpr SettingBinding kPageOrder[] = {{kSettingPageOrder, kEvalAll}};
constexpr SettingBinding kSetting437[] = {{437, kEvalAll}};
constexpr SettingBinding kSetting294[] = {{294, kEvalAll}};
constexpr SettingBinding kPaperDetail[] = {{kSettingPaperDetail, kEvalAll}};
constexpr SettingBinding kWebPage[] = {{kSettingWebPage, kEvalAll}};

const NumberFormat gZoomFormat = {0, 0};
const EditSpec gZoomSpec = {EDIT_FLAG_NUMBER | EDIT_FLAG_NO_SIGN, 3, nullptr, &gZoomFormat, 0xFF, nullptr};
// The edit's record carries the address of this pointer, not of the spec itself: one level more
// than the list and label records, which point straight at their specs.
const EditSpec* const gZoomSpecCell = &gZoomSpec;

constexpr ValueLabelSpec kStateOnly = {VALUE_LABEL_STATE_ONLY, PAGE_NONE};
constexpr ListSpec kPlainList = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_STATE_ICONS, nullptr, nullptr, nullptr};
// The icon column flag and the icon function go together: the plain list above has neither, this
// one and the page order list have both.
constexpr ListSpec kPagesPerSheetList = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_ICON_COLUMN | LIST_FLAG_STATE_ICONS,
                                         nullptr, nullptr, pic_GetPagesPerSheetIcon};
constexpr ListSpec kPageOrderList = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_ICON_COLUMN | LIST_FLAG_STATE_ICONS,
                                     nullptr, nullptr, pic_GetPageOrderIcon};
constexpr LONG kOrientationButtons[] = {3836, 3837};
// Both radio records point to this one group, and the count must match the length of the button
// array.
constexpr RadioGroupSpec kOrientationGroup = {2, kOrientationButtons};
// Picture records take the address of a bitmap id as their class data, so each id needs an object
// of its own that lives as long as the table.
constexpr LONG kFinishBitmap = 5064;
constexpr LONG kBitmap1105 = 5135;
constexpr LONG kBitmap1761 = 5136;
constexpr LONG kBitmap1762 = 5137;

// The paper-detail sub-sheet: its four tabs from the first, titled by the display name of setting 36880.
constexpr SubSheetSpec kPaperDetailSheet = {kPaperDetailPages,  PAPER_DETAIL_PAGE_COUNT, PAGE_NONE, 1,
                                            kSettingPaperDetail, PAGE_NONE,              kSettingPaperDetail};
constexpr ButtonSpec kPaperDetailButton = {BUTTON_ACTION_SUBSHEET, &kPaperDetailSheet};

// In each record the number after the control id counts the bindings that follow it, so it is 0
// where the binding pointer is null. A null handler leaves the control to its class; records with
// class 0 name a handler that does the whole work. The first record has no control and stands for
// the page itself.
const PageItemRecord kItems[] = {
    {PAGE_NONE, 0, nullptr, 0, QuietItem, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {PAPER_CONTROL_MANUAL_ZOOM, 1, kManualZoom, CTL_CLASS_CHECK_BOX, nullptr, nullptr, 1184, 9110, nullptr},
    {PAPER_CONTROL_ZOOM, 1, kZoom, CTL_CLASS_EDIT, dlg_ZoomEditProc, &gZoomSpecCell, PAGE_NONE, PAGE_NONE, nullptr},
    {1177, 1, kZoom, CTL_CLASS_VALUE_LABEL, nullptr, &kStateOnly, 1177, 9111, nullptr},
    {1185, 1, kZoom, CTL_CLASS_VALUE_LABEL, nullptr, &kStateOnly, PAGE_NONE, PAGE_NONE, nullptr},
    {PAPER_CONTROL_PAPER, 1, kPaper, CTL_CLASS_COMBO, dlg_PaperSizeComboProc, &kPlainList, 1174, 9113, nullptr},
    {3836, 1, kOrientation, CTL_CLASS_RADIO, nullptr, &kOrientationGroup, PAGE_NONE, PAGE_NONE, nullptr},
    {3837, 1, kOrientation, CTL_CLASS_RADIO, nullptr, &kOrientationGroup, PAGE_NONE, PAGE_NONE, nullptr},
    {PAPER_CONTROL_OUTPUT_PAPER, 1, kOutputPaper, CTL_CLASS_COMBO, dlg_PaperSizeComboProc, &kPlainList, 1175, 9114,
     nullptr},
    {1351, 1, kPagesPerSheet, CTL_CLASS_COMBO, nullptr, &kPagesPerSheetList, 1350, 9115, nullptr},
    {PAPER_CONTROL_ORDER, 1, kPageOrder, CTL_CLASS_COMBO, dlg_PageOrderComboProc, &kPageOrderList, 1176, 9116,
     nullptr},
    {1186, 0, nullptr, CTL_CLASS_PICTURE, pic_LayoutPreviewItemProc, &PIC_LAYOUT_PREVIEW_SPEC, PAGE_NONE, PAGE_NONE,
     nullptr},
    {1353, 1, kSetting437, CTL_CLASS_COMBO, nullptr, &kPlainList, 3842, 9122, nullptr},
    {1009, 1, kSetting294, CTL_CLASS_COMBO, nullptr, &kPlainList, 1178, 9203, nullptr},
    {PAPER_CONTROL_FINISH_PICTURE, 0, nullptr, 0, pic_HandlePictureItem, &kFinishBitmap, PAGE_NONE, PAGE_NONE,
     &kKeepEnabled},
    {1105, 0, nullptr, 0, pic_HandlePictureItem, &kBitmap1105, PAGE_NONE, PAGE_NONE, nullptr},
    {1761, 0, nullptr, 0, pic_HandlePictureItem, &kBitmap1761, PAGE_NONE, PAGE_NONE, nullptr},
    {1762, 0, nullptr, 0, pic_HandlePictureItem, &kBitmap1762, PAGE_NONE, PAGE_NONE, nullptr},
    {1354, 1, kPaperDetail, CTL_CLASS_PUSH_BUTTON, nullptr, &kPaperDetailButton, 1354, 9124, &kKeepEnabled},
    {3831, 1, kWebPage, CTL_CLASS_PUSH_BUTTON, sheet_DeviceWebPageProc, nullptr, PAGE_NONE, PAGE_NONE,
     &kKeepEnabled},
    {3838, 0, nullptr, CTL_CLASS_VALUE_LABEL, uiu_PaperInfoItemHandler, &kStateOnly, PAGE_NONE, PAGE_NONE, nullptr},
    // The printer picture, as on the print build's first page: its help entry and the tooltips of its parts
    // describe it.
    {1187, 0, nullptr, 0, pic_HandlePictureItem, nullptr, PAGE_NONE, PAGE_NONE, &kKeepEnabled},
};

// Pairs of control id and help id, closed by the zero pair. Controls that belong together share a
// help id: label 1350 and combo 1351 both lead to 1080. New pairs must go before the zero pair.
constexpr HelpMapEntry kHelp[] = {
    {1186, 1000},  {1187, 1010},  {1327, 1020},  {1011, 1020},  {1029, 1020},  {1174, 1030},  {1006, 1030},
    {1175, 1040},  {1008, 1040},  {1184, 1050},  {1177, 1060},  {1010, 1065},  {1185, 1065},  {1179, 1100},
    {1012, 1100},  {1350, 1080},  {1351, 1080},  {1176, 1195},  {1107, 1195},  {1352, 1095},  {1698, 10090},
    {1699, 10090}, {3833, 10100}, {3831, 10110}, {1354, 10120}, {1353, 10080}, {3842, 10080}, {1009, 18110},
    {1178, 18110}, {1090, 1190},  {3835, 10140}, {3836, 10150}, {3837, 10160}, {3838, 10130}, {1091, 1191},
    {0, 0}};
// Carries no count: PAGE_NONE marks the end, so it must stay last.
constexpr LONG kNoEdit[] = {3835, PAGE_NONE};
#endif

// The zoom setting's value as an 8-byte slot.
void ZoomSlot(LONG percent, BYTE slot[kDdmValueSlotBytes])
{
  // The whole slot is cleared first, since only two of its bytes are written and the rest would
  // otherwise keep old content. The value goes in as a 16-bit number, low byte first: 141 (0x008D)
  // gives 8D 00, 400 (0x0190) gives 90 01.
  for (size_t i = 0; i < kDdmValueSlotBytes; ++i) slot[i] = 0;
  const auto value = static_cast<SHORT>(percent);
  slot[0] = static_cast<BYTE>(value & 0xFF);
  slot[1] = static_cast<BYTE>((value >> 8) & 0xFF);
}

// The poster check of the zoom edit: the warning with the zoom as it is stored now. The warning is only a message:
// when the zoom cannot be read there is nothing to warn about, and the page is left as the user asked (holding the
// user on the page here would refuse the leave without a word).
void WarnPosterSize(ItemContext* context, const PageItemRecord* item)
{
  HWND page = context->pageWindow;
  const auto id = static_cast<WORD>(sheet_GetActiveSettingId(page, item));
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  LONG size = 0;
  // Zero is success for ddm_GetSettingById, the reverse of ui_ReadSetting, which is tested for
  // nonzero elsewhere here. An id of 0 means the item has no active setting.
  if (id == 0 || ddm_GetSettingById(id, context->settings, context->printerData, &type, &size, slot) != 0) return;
  const ResolveContext rc{context->driver, context->settings, context->printerData};
  // The request points at the local slot, so it is good only for the duration of the call below.
  const ChangeRequest request{id, type, slot};
  (void)cst_WarnPosterSize(page, &rc, &request);
}

}  // namespace

#if defined(MIREL_BUILD_FAX)
const PageItemTable kPage01Items = {kItems, static_cast<DWORD>(std::size(kItems)), 9999, kHelp, kNoEdit, 0};
#endif

// ---- Dialog procedure -------------------------------------------------------------------------------------

INT_PTR dlg_PaperPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  // The lookup both filters the message, with 0 returned for one the engine does not handle, and
  // supplies the standard handler. Initialisation and activation then replace that handler with
  // this page's own, which call the standard ones themselves, so the shared work still takes
  // place.
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SHEET, &handler, &slot)) return 0;
  if (message == WM_INITDIALOG) {
    handler = dlg_OnInitPaperPage;
  } else if (ctl_NotifyCode(message, lParam) == PSN_SETACTIVE) {
    handler = dlg_OnSetActivePaperPage;
  }
  return sheet_DispatchPageMessage(page, message, wParam, lParam, PAPER_PAGE_INDEX, PAGE_KIND_SHEET, handler);
}

INT_PTR dlg_OnInitPaperPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                            DispatchFrame* frame)
{
  // The shared initialisation comes first and its result is what the dialog manager gets; the
  // hiding and the tooltips are additions whose failure does not change it.
  const INT_PTR result = sheet_OnInitSheetPage(page, message, wParam, lParam, pageIndex, frame);
  if (!uiu_HasModelFlag(sheet_GetPageState(page), PAPER_CAP_FINISH_PICTURE)) {
    ShowWindow(GetDlgItem(page, PAPER_CONTROL_FINISH_PICTURE), SW_HIDE);
  }
  if (dlg_CreateTrayTooltips(page) != 0) (void)dlg_AddTrayTooltips(page);
  return result;
}

INT_PTR dlg_OnSetActivePaperPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                 DispatchFrame* frame)
{
  // The tooltips are brought up to date before the shared activation runs. Without a frame there
  // is no context to read from, so that step is skipped and the activation still goes ahead.
  if (frame != nullptr) (void)dlg_UpdateTrayTooltips(frame->context, page);
  return sheet_OnSetActive(page, message, wParam, lParam, pageIndex, frame);
}

// ---- Paper combos -------------------------------------------------------------------------------------------

int dlg_RefreshCachedOptionList(ItemContext* context, WORD settingId)
{
  // Returns 1 when the list was rebuilt or when none is cached, as there is then nothing out of
  // date, and 0 on failure. The paper combos stop handling the activation on 0.
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  OptionList* cached = sheet_FindOptionList(context, settingId);
  if (cached == nullptr) return 1;
  SheetSession* session = sheet_GetSession(page);
  SheetState* state = session != nullptr ? session->state : nullptr;
  if (state == nullptr) return 0;
  // The display unit is handed to the builder, so the list is made for inches or for the other
  // unit as the sheet is set now.
  const UnitFlags units{state->displayUnit == UIU_UNIT_INCH ? 1u : 0u, 0u};
  OptionList* built = ddm_BuildOptionList(state->printer, context->driver, settingId, sys_GetResourceModule(), 0,
                                          nullptr, session->current.settings, session->current.printerData, &units);
  // The cached list has not been touched up to this point, so a failed build leaves the old one in
  // use.
  if (built == nullptr) return 0;
  // The cached record keeps its address and reference count; only its content is the new one.
  std::swap(*cached, *built);
  (void)ddm_FreeOptionList(built);
  return 1;
}

int dlg_CheckUserSizeChosen(ItemContext* context, LONG controlId)
{
  // The output paper combo runs through the same handler and is turned away here. The request goes
  // out only if the paper setting itself has changed and now holds the custom code; otherwise each
  // refresh with a custom paper would ask again.
  if (context == nullptr || controlId != PAPER_CONTROL_PAPER) return 0;
  if (!sheet_IsSettingChanged(context, PAPER_SETTING_PAPER)) return 0;
  LONG value = 0;
  if (!ui_ReadSetting(context->settings, context->printerData, PAPER_SETTING_PAPER, &value)) return 0;
  if (value != PAPER_CODE_CUSTOM) return 0;
  // Posted, not sent: the refresh in progress finishes before the message is handled in
  // dlg_PaperSizeComboProc.
  return PostMessageW(context->pageWindow, PAGE_MSG_ITEM_2533, static_cast<WPARAM>(PAPER_CONTROL_PAPER), 0) ? 1 : 0;
}

LONG_PTR dlg_PaperSizeComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData)
{
  if (context != nullptr && item != nullptr) {
    HWND page = context->pageWindow;
    if (ctl_NotifyCode(message, lParam) == PSN_SETACTIVE) {
      // One handler serves both paper combos, so the setting whose list is rebuilt comes from the
      // item's active binding. If there is none or the rebuild fails, the activation ends here and
      // the class handler does not run.
      const auto id = static_cast<WORD>(sheet_GetActiveSettingId(page, item));
      if (id == 0 || dlg_RefreshCachedOptionList(context, id) == 0) return 0;
    } else if (message == PAGE_MSG_REFRESH) {
      (void)dlg_CheckUserSizeChosen(context, item->controlId);
    } else if (message == PAGE_MSG_ITEM_2533) {
      // The custom-size button of the page last activated clicks itself (the print build's first page has one).
      const LONG current = static_cast<LONG>(sheet_GetCurrentPageIndex(sheet_GetPageState(page)));
      const PageItemRecord* button = sheet_FindItemByControlId(page, current, PAPER_CONTROL_CUSTOM_SIZE);
      // The lookup gives null when the current page has no such button, and the message then
      // simply goes on to the class handler.
      if (button != nullptr) {
        (void)ctl_PushButtonProc(context, WM_COMMAND, MAKEWPARAM(PAPER_CONTROL_CUSTOM_SIZE, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(page, PAPER_CONTROL_CUSTOM_SIZE)), button,
                                 button->classData);
      }
    }
  }
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

// ---- Page order ---------------------------------------------------------------------------------------------

namespace {

LONG_PTR PageOrderBody(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                       const void* classData)
{
  // The option states are taken again before the class handler sees the refresh, so that it works
  // with states that fit the settings as they are now.
  if (message == PAGE_MSG_REFRESH) (void)ctl_EvaluateOptionStates(context, item);
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

}  // namespace

LONG_PTR dlg_PageOrderComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData)
{
  // One page a sheet has no order to choose.
  LONG pages = 0;
  // Three outcomes: 1 page gives 0, other counts such as 4 give 1, and -1 means no decision,
  // either because the message is not a page refresh or because the setting cannot be read.
  const int on = context != nullptr && ctl_IsPageRefresh(message, lParam) &&
                         ui_ReadSetting(context->settings, context->printerData, PAPER_SETTING_PAGES_PER_SHEET, &pages)
                     ? (pages != 1 ? 1 : 0)
                     : -1;
  return sheet_DependentItemProc(context, message, wParam, lParam, item, classData, PageOrderBody, on);
}

// ---- Zoom -----------------------------------------------------------------------------------------------------

int dlg_SyncZoomValue(ItemContext* context, UINT message, const PageItemRecord* item)
{
  // Returns 1 when the edit may go on with the message, including the cases with nothing to
  // change, and 0 on failure, which makes ZoomEditBody drop the message before the class handler.
  if (context == nullptr || item == nullptr) return 0;
  HWND page = context->pageWindow;
  SettingValue* value = sheet_GetActiveBindingValue(context, item);
  void* settings = nullptr;
  void* printerData = nullptr;
  LONG manual = 0;
  SHORT state = 0;
  // The order counts: ctl_ApplyItemState acts on the control as well as reporting its state, and
  // it is reached only once the list, the value, the stores and the manual zoom setting are all
  // available.
  if (sheet_GetActiveOptionList(page, item) == nullptr || value == nullptr ||
      !sheet_GetContextStores(context, &settings, &printerData) ||
      !ui_ReadSetting(settings, printerData, PAPER_SETTING_MANUAL_ZOOM, &manual) ||
      ctl_ApplyItemState(page, item, &state) == 0) {
    return 0;
  }
  BYTE slot[kDdmValueSlotBytes] = {};
  if (manual != 0) {
    // The start value is set only on the refresh that follows a change of the manual zoom setting.
    // Doing it on later refreshes would overwrite the zoom the user has typed.
    if (message != PAGE_MSG_REFRESH || !sheet_IsSettingChanged(context, PAPER_SETTING_MANUAL_ZOOM)) return 1;
    SetFocus(GetDlgItem(page, item->controlId));
    ZoomSlot(PAPER_ZOOM_MANUAL_START, slot);
    // Written straight to the stores, unlike the fit zoom below. The size 2 matches the two bytes
    // ZoomSlot fills, and the binding's own copy is updated next so that it agrees with the store.
    if (ddm_SetSettingById(value->settingId, settings, printerData, value->valueType, 2, slot) != 0) return 0;
    (void)ddm_StoreSettingValue(value->valueType, value->value, slot);
    return 1;
  }
  // Manual zoom is off from here on. In other display states the stored zoom is left alone, and 1
  // lets the class handler carry on.
  if (state != DISPLAY_SHOWN && state != CTL_STATE_SELECTABLE) return 1;
  LONG percent = 0;
  if (uiu_GetEffectiveZoom(context, &percent) == 0) return 0;
  ZoomSlot(percent, slot);
  WORD* ids = nullptr;
  // The fit zoom goes through the sheet's change path, which can hand back a list of changed ids.
  // That list is not needed here and is freed before the result is tested, so the error return
  // does not leak it.
  const int changed = sheet_ChangeSettingValue(context, item, value, slot, &ids);
  if (ids != nullptr) GlobalFree(ids);
  if (changed == BIND_ERROR) return 0;
  (void)ddm_StoreSettingValue(value->valueType, value->value, slot);
  return 1;
}

namespace {

LONG_PTR ZoomEditBody(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                      const void* classData)
{
  if (context == nullptr || item == nullptr) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  HWND page = context->pageWindow;
  SheetState* state = sheet_GetPageState(page);
  // The zoom is settled before the class handler runs, so the edit shows the new value and not the
  // one from before the change.
  if (ctl_IsPageRefresh(message, lParam) && dlg_SyncZoomValue(context, message, item) != 1) return 0;
  // A missing page state counts as already warned, so nothing becomes due and the flag is not
  // written through a null pointer.
  const DWORD guard = state != nullptr ? state->posterWarningShown : 1;
  bool due = false;
  bool keepGuard = false;
  if (ctl_NotifyCode(message, lParam) == PSN_KILLACTIVE) {
    // When the page is being left, the warning is due only if the edit still has the focus; if it
    // does not, the loss of focus was the occasion to warn.
    due = GetFocus() == GetDlgItem(page, item->controlId) && guard == 0;
    keepGuard = true;
  } else if (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) {
    HWND focus = GetFocus();
    const LONG focusId = focus != nullptr ? GetDlgCtrlID(focus) : 0;
    // Moving to the manual zoom check box does not warn, since the user may be about to give up
    // the typed zoom. An id of 0 or less also does not: the focus is then on no window of this
    // thread, or on one without a usable control id.
    due = focusId > 0 && focusId != PAPER_CONTROL_MANUAL_ZOOM && guard == 0;
  }
  // Whether to warn is decided before this call, but the warning comes after it, so the check
  // reads the zoom as the class handler has left it.
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  if (state == nullptr) return result;
  // A message that is not due clears the flag, so a set flag holds back the next occasion only and
  // later ones can warn again.
  if (!due) {
    state->posterWarningShown = 0;
    return result;
  }
  // Set before the warning opens, because its window takes the focus and can bring a loss of focus
  // back into this handler. After PSN_KILLACTIVE the flag stays at 1, so that the focus loss from
  // leaving the page does not warn a second time; after an ordinary focus loss it returns to 0.
  state->posterWarningShown = 1;
  WarnPosterSize(context, item);
  state->posterWarningShown = keepGuard ? 1 : 0;
  return result;
}

}  // namespace

LONG_PTR dlg_ZoomEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          const PageItemRecord* item, const void* classData)
{
  // While manual zoom is off the edit shows the fit zoom, which is not for the user to type: dimmed, and its
  // labels with it. The zoom follows the paper only with the constraints' own state, so that state is taken
  // again before the edit's work and the dimming comes after it.
  LONG manual = 1;
  // False for messages other than a page refresh and when the setting cannot be read; the dimming
  // below is then skipped.
  const bool known = context != nullptr && item != nullptr && ctl_IsPageRefresh(message, lParam) &&
                     ui_ReadSetting(context->settings, context->printerData, PAPER_SETTING_MANUAL_ZOOM, &manual);
  // Passes 1 or -1 but not 0, even with manual zoom off: the dependent item code is not asked to
  // switch the edit off, as that is done below once the zoom has been synchronised.
  const LONG_PTR result =
      sheet_DependentItemProc(context, message, wParam, lParam, item, classData, ZoomEditBody, known ? 1 : -1);
  if (!known || manual != 0) return result;
  HWND page = context->pageWindow;
  SHORT state = DISPLAY_SHOWN;
  // A hidden setting stays hidden, since marking it disabled would replace that state. When the
  // state cannot be read, the setting is marked disabled.
  if (!sheet_GetSettingDisplayState(page, PAPER_SETTING_ZOOM, &state, nullptr) || state != DISPLAY_HIDDEN) {
    (void)sheet_SetSettingDisplayState(page, PAPER_SETTING_ZOOM, DISPLAY_DISABLED);
  }
  if (HWND edit = GetDlgItem(page, item->controlId)) EnableWindow(edit, FALSE);
  return result;
}
