// The page lifecycle: initialisation, activation, leaving, apply, reset, help, start-up warnings, destroy,
// labels and the no-edit rule.
#include "ui/core/page_lifecycle.h"

#include <cstring>

#include "settings/constraint_engine.h"
#include "settings/dependent_fields.h"
#include "settings/driver_context.h"
#include "settings/paper_resolution.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_validation.h"
#include "settings/user_store.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_labels.h"
#include "ui/core/page_registry.h"
#include "ui/core/prefs_window.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/msg_texts.h"
#include "ui/core/uiu_margin_checks.h"
#include "ui/core/uiu_values.h"
#include "win/commctrl.h"
#include "win/compstui.h"
#include "win/shell.h"
#include "win/windows.h"

namespace {

// Drives a page of the settings dialog from creation to destruction, for main sheets, sub-sheet
// tabs and sub-dialogs. Initialisation attaches the session, binds the items and runs the start-up
// checks; activation loads values, lets the item handlers refresh their controls, then updates
// labels and finally applies the no-edit rule. Apply and reset release the bindings and set the
// page table's rebind mark, which makes the next activation bind again. The pages share one sheet
// state, whose sheetDone flag limits the sheet-wide part of apply or reset to the first page
// reached. Handlers receive the messages through sheet_BroadcastToItems.
constexpr WORD kSheetFlagMarginSwitch = 1;
constexpr WORD kSheetFlagDevice = 2;
constexpr WORD kUserBlocks = USI_PRINTER_WIDE | USI_BLOCK_A;
constexpr int kWarningKind = 1;
constexpr DWORD kWarningFlags = MSG_WARN_VALIDATE | MSG_WARN_POSTER;
constexpr WORD kSettingFieldMask = 6;
constexpr WORD kSettingPaper = 8;
constexpr LONG kUserDefinedPaper = 256;
constexpr DWORD kPaperSizeFields = 0xC;
constexpr WORD kTrueTypeOptionSetting = 292;
constexpr LONG kControlNoButtonSuffix = 1353;
constexpr LONG kCommonControls[] = {PAGE_CONTROL_OK, PAGE_CONTROL_CANCEL, PAGE_CONTROL_ESCAPE, PAGE_CONTROL_DEFAULTS,
                                    PAGE_CONTROL_HELP};

// Context-help pairs: the control under the cursor and the inner controls that may hold the point.
struct HelpPair {
  LONG outer;
  LONG inner;
};
// An outer control may have several entries; they are tried in table order and the first inner
// control under the point wins.
constexpr HelpPair kHelpPairs[] = {
    {1320, 1564}, {1363, 1361}, {1363, 1358}, {1363, 1359}, {1363, 1360}, {1363, 1362}, {1365, 1405},
#if defined(MIREL_BUILD_PRINT)
    {1520, 1751},
#endif
};

bool HasFlag(const PageItemRecord& item, WORD flag) { return item.flags != nullptr && (*item.flags & flag) != 0; }

SheetSession* SessionOf(HWND page) { return sheet_GetSession(page); }

// The items of the page from the sheet's table copy into the frame (the dispatcher could not find them before
// the session was stored).
void FetchItems(HWND page, LONG pageIndex, DispatchFrame* frame)
{
  // On failure both fields are cleared together, so that later loops over the frame see an empty
  // page and not a stale count.
  if (!sheet_GetPageItems(page, pageIndex, &frame->items, &frame->count)) {
    frame->items = nullptr;
    frame->count = 0;
  }
}

void ClearRebind(HWND page, LONG pageIndex)
{
  if (PageItemTable* copy = sheet_GetPageTableCopy(page, pageIndex); copy != nullptr) copy->rebind = 0;
}

void SetBoolSetting(void* settings, void* printerData, WORD id, LONG value)
{
  // The value is copied into the front of a zeroed slot of the full slot size, because settings of
  // every type travel through the same kind of buffer.
  BYTE slot[kDdmValueSlotBytes] = {};
  std::memcpy(slot, &value, sizeof value);
  (void)ddm_SetSettingById(id, settings, printerData, DDM_BOOL, sizeof value, slot);
}

bool ReadNumber(void* settings, void* printerData, WORD id, LONG* value)
{
  const ResolveContext rc{nullptr, settings, printerData};
  bool ok = false;
  *value = cst_ReadNumber(&rc, nullptr, id, &ok);
  return ok;
}

// CPSFUNC_SET_RESULT with the first page handle and CPSUI_OK to the host of the sheet.
void ReportSheetOk(const SheetState* state)
{
  // Without a host function or page handles there is nobody to report to, and the call does
  // nothing. The first page's handle identifies the sheet to the host, whichever page triggered
  // the report.
  const auto host = reinterpret_cast<PFNCOMPROPSHEET>(state->hostFunction);
  if (host == nullptr || state->pageHandles == nullptr) return;
  (void)host(state->hostHandle, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(state->pageHandles[0]), CPSUI_OK);
}

// The tooltip window of a page: the layer's tooltip class owned by the page, tips up to `width` pixels wide.
HWND CreateTooltipWindow(HWND owner, int width)
{
  HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, sys_GetResourceModule(), nullptr);
  // Setting a maximum width is what lets a tooltip control break its text into several lines; a
  // width of 0 leaves the control's default of one line.
  if (tip != nullptr && width != 0) (void)SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, width);
  return tip;
}

// The help file of the sheet at its own length: the state's copy, else the driver's as the spooler names it
// (a path too long for the state's field is read again here rather than cut). Empty when there is none.
std::u16string HelpFileOf(const SheetState* state)
{
  if (state == nullptr) return {};
  if (state->helpFile[0] != 0) return std::u16string(state->helpFile);
  // The returned path is a GlobalAlloc block owned by this function, so it is copied into the
  // string and freed before returning.
  WCHAR* path = sheet_GetDriverHelpFile(state->printer);
  std::u16string file = path != nullptr ? std::u16string(path) : std::u16string();
  if (path != nullptr) GlobalFree(path);
  return file;
}

bool ContainsPoint(HWND window, POINT screen)
{
  RECT rect{};
  // PtInRect leaves out the right and bottom edges: a window from x 10 to 20 contains 10 but not
  // 20. A null or invisible window contains no point.
  return window != nullptr && IsWindowVisible(window) && GetWindowRect(window, &rect) && PtInRect(&rect, screen);
}

// Shows the control by the rule of the labels and the no-edit rule: visible unless hidden, then enabled or not.
void ShowAndEnable(HWND window, bool visible, bool enabled)
{
  // Hiding also disables, since a hidden control that stayed enabled could still be reached by its
  // access key. It also lets code that checks only the enabled state treat the control as out of
  // use.
  if (!visible) {
    EnableWindow(window, FALSE);
    ShowWindow(window, SW_HIDE);
    return;
  }
  ShowWindow(window, SW_SHOW);
  EnableWindow(window, enabled ? TRUE : FALSE);
}

SHORT ItemState(HWND page, const PageItemRecord* item)
{
  // An item whose state cannot be read counts as shown, so a failed query never makes a control
  // disappear.
  SHORT state = DISPLAY_SHOWN;
  if (!sheet_GetItemDisplayState(page, item, &state, nullptr)) state = DISPLAY_SHOWN;
  return state;
}

// The display state of a setting from a constraint evaluation of its current value; false when it fails.
bool EvaluateState(const ItemContext* context, WORD settingId, SHORT* state)
{
  const SheetState* sheet = sheet_GetPageState(context->pageWindow);
  // The change set serves this one evaluation and is freed on both outcomes. `state` is written
  // only on success, so the caller's default survives a failure.
  ChangeSet* set = cst_CreateChangeSet();
  const bool ok = sheet != nullptr && set != nullptr &&
                  cst_ResolveChange(CST_MODE_ALL, sheet->printer, sheet->driver, context->settings,
                                    context->printerData, nullptr, settingId, 0, nullptr, set, nullptr, 0) == CST_OK;
  if (ok) *state = static_cast<SHORT>(set->outcome);
  (void)cst_FreeChangeSet(set);
  return ok;
}

void NoEditOne(HWND page, const PageItemRecord& item)
{
  if (item.controlId == PAGE_NONE) return;
  HWND control = GetDlgItem(page, item.controlId);
  // Items with this flag are switched on even if something disabled them earlier, so they remain
  // usable on a page that cannot be edited.
  if (HasFlag(item, ITEM_FLAG_KEEP_ENABLED)) {
    if (control != nullptr) EnableWindow(control, TRUE);
    return;
  }
  // Items whose label follows the control are left alone, as are controls already disabled. The
  // rule only takes the enabled state away here and never gives it back.
  if (HasFlag(item, ITEM_FLAG_LABEL_FOLLOWS) || control == nullptr || !IsWindowEnabled(control)) return;
  ShowAndEnable(control, ItemState(page, &item) != DISPLAY_HIDDEN, false);
}


// A label that the empty binding clears keeps the text its template gave it, so that it can be shown again when
// the item binds a setting the model names nothing for (a free text such as a user id).
constexpr WCHAR kTemplateTextProperty[] = u"MirelLabelTemplateText";

// A shown label of a shown field whose dimming differs from the field's.
bool LabelOutOfStep(HWND page, const PageItemRecord& item, HWND label)
{
  // An item that is its own label cannot be out of step with itself. Only a visible pair is
  // compared: an enabled field beside a dimmed label, or the reverse, gives true.
  if (item.controlId == PAGE_NONE || item.labelControlId == item.controlId) return false;
  HWND control = GetDlgItem(page, item.controlId);
  // The control's own WS_VISIBLE bit is read because IsWindowVisible also asks the parents, and
  // would answer false for all controls while the page itself is not yet on screen.
  const auto shown = [](HWND w) { return (static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)) & WS_VISIBLE) != 0; };
  if (control == nullptr || !shown(control) || !shown(label)) return false;
  return (IsWindowEnabled(control) != FALSE) != (IsWindowEnabled(label) != FALSE);
}

void KeepTemplateText(HWND label)
{
  // The first text kept stays. A later clearing finds the property set and does not replace it
  // with whatever caption the label has received in between.
  if (GetPropW(label, kTemplateTextProperty) != nullptr) return;
  const int length = GetWindowTextLengthW(label);
  if (length <= 0) return;
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (static_cast<SIZE_T>(length) + 1) * sizeof(WCHAR)));
  if (copy == nullptr) return;
  (void)GetWindowTextW(label, copy, length + 1);
  // Once the property is set, the label's property list holds the block until FreeTemplateText
  // removes it; if setting it fails, the block is freed here.
  if (!SetPropW(label, kTemplateTextProperty, copy)) GlobalFree(copy);
}

void RestoreTemplateText(HWND label)
{
  const auto* text = static_cast<const WCHAR*>(GetPropW(label, kTemplateTextProperty));
  if (text != nullptr) SetWindowTextW(label, text);
}

void FreeTemplateText(HWND page, const PageItemRecord* items, LONG count)
{
  for (LONG i = 0; items != nullptr && i < count; ++i) {
    if (items[i].labelControlId == PAGE_NONE) continue;
    HWND label = GetDlgItem(page, items[i].labelControlId);
    if (label == nullptr) continue;
    // Removing the property hands the block back, so a label shared by several items is freed
    // once: the second lookup finds no property.
    if (HANDLE text = RemovePropW(label, kTemplateTextProperty); text != nullptr) GlobalFree(text);
  }
}

}  // namespace

// ---- Initialisation -------------------------------------------------------------------------------------------------

INT_PTR sheet_HandleInitDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                               DispatchFrame* frame, SheetSession* session)
{
  // The session must be attached before anything else, because the item lookup and the page-state
  // lookups find their data through the page's session.
  if (frame == nullptr || frame->context == nullptr || session == nullptr || !sheet_AttachSession(page, session)) {
    return 0;
  }
  SheetState* state = session->state;
  // A waiting caption is used by the first page that initialises and then cleared, even when the
  // name lookup fails, so it cannot end up as the title of a later page.
  if (state != nullptr && state->pendingCaptionSetting != 0) {
    const WCHAR* name = nullptr;
    ModelRecord* record = nullptr;
    WORD error = 0;
    if (mdb_GetFeatureInfo(state->driver, static_cast<WORD>(state->pendingCaptionSetting), nullptr, nullptr, &name,
                           &record, &error) &&
        name != nullptr) {
      std::u16string caption;
      for (const WCHAR* c = name; *c != 0; ++c) {
        // Names may contain line breaks meant for controls with several lines; a window title has
        // one line, so they are dropped. "Paper\nSize" becomes "PaperSize".
        if (*c != u'\n') caption.push_back(*c);
      }
      SetWindowTextW(page, caption.c_str());
    }
    if (record != nullptr) (void)mdb_ReleaseRecord(record);
    state->pendingCaptionSetting = 0;
  }
  FetchItems(page, pageIndex, frame);
  // A sheet page works with its parent, the sheet frame, as owner; the other kinds use the owner
  // recorded in the session.
  const HWND owner = frame->pageKind == PAGE_KIND_SHEET ? GetParent(page) : session->owner;
  (void)sheet_InitItemContext(frame->context, page, owner, pageIndex, static_cast<LONG>(message), frame->pageKind);
  (void)sheet_RunStartupChecks(page, session);
  // One tooltip window is kept per page kind, so it is created only when none is registered for
  // this kind. Apply and reset clear the entry, after which a later page can make its own.
  if (state != nullptr && sheet_GetTooltipWindow(state, frame->pageKind) == nullptr) {
    (void)sheet_SetTooltipWindow(state, frame->pageKind, CreateTooltipWindow(page, LIFECYCLE_TOOLTIP_WIDTH));
  }
  if (frame->items == nullptr || frame->count <= 0) return 0;
  // Binding precedes the broadcast so that the handlers of the initialisation message already find
  // their items bound. A page without items has returned 0 before this point.
  if (!sheet_BindPageItems(page, frame->context, session, frame->items, frame->count)) return 0;
  return sheet_BroadcastToItems(frame->context, message, wParam, lParam, frame->items, frame->count, 0);
}

int sheet_RunStartupChecks(HWND page, SheetSession* session)
{
  SheetState* state = session != nullptr ? session->state : nullptr;
  if (page == nullptr || state == nullptr) return 1;
  // The checks belong to the sheet and not to a page: the first page that completes them sets the
  // mark, and the pages after it leave here.
  if (state->startupCheckDone != 0) return 0;
  void* settings = session->current.settings;
  void* printerData = session->current.printerData;
  bool loadUser = false;
  if ((state->sheetFlags & kSheetFlagDevice) != 0) {
    LONG saved = 0;
    // On a device sheet the stored user settings are loaded only when the saved mark can be read
    // and is 0. If the read fails, the settings stay as they are.
    loadUser = ReadNumber(settings, printerData, LIFECYCLE_SETTING_USER_BLOCKS_SAVED, &saved) && saved == 0;
  } else {
    // On other sheets the user settings are loaded when no matching preferences window is found.
    loadUser = uiu_MatchPreferencesWindow(session->owner, state->printerName, state->sheetFlags) == 0;
  }
  if (loadUser) {
    UserSettingInfo info{};
    if (store_LoadUserSettingInfo(state->printer, state->driver, &info, kUserBlocks, 1)) {
      (void)store_ApplyUserSettings(printerData, &info, kUserBlocks);
    }
  }
  UnitFlags units{};
  // Leaving here does not set the done mark, so the next page to initialise runs the checks again
  // from the start.
  if (!uiu_GetUnitFlags(state, &units)) return 0;
  // A pair of an earlier failed round is not kept.
  (void)msg_FreeWarningPair(&state->warnings);
  // The done mark is set only after the warnings were built. If either step fails, a later page
  // repeats the round, which is why a leftover pair is freed first.
  if (!msg_BuildSettingsWarnings(sys_GetResourceModule(), state->printer, state->driver, settings, nullptr,
                                 printerData, kWarningKind, kWarningFlags, state->sheetFlags & kSheetFlagMarginSwitch,
                                 LIFECYCLE_IDS_AUTO_CHANGES, &units, page, &state->warnings) ||
      !sheet_SetStartupCheckDone(state)) {
    return 1;
  }
  // The warnings are posted, not shown directly: message boxes opened here would run while the
  // dialog is still being initialised. sheet_OnShowWarnings picks them up from the state once
  // messages are pumped again.
  if (state->warnings != nullptr && state->warnings->first != nullptr &&
      PostMessageW(page, PAGE_MSG_SHOW_WARNINGS, 0, 0)) {
    return 0;
  }
  return 1;
}

INT_PTR sheet_OnInitSheetPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                              DispatchFrame* frame)
{
  const auto* sheetPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
  auto* session = sheetPage != nullptr ? reinterpret_cast<SheetSession*>(sheetPage->lParam) : nullptr;
  // The owner must be in place before the common initialisation, whose start-up checks look for
  // the preferences window through it. An owner already recorded is kept.
  if (session != nullptr && session->owner == nullptr) session->owner = GetParent(page);
  const INT_PTR result = sheet_HandleInitDialog(page, message, wParam, lParam, pageIndex, frame, session);
  // The items have just been bound, so the mark is cleared; otherwise the activation that follows
  // would bind them a second time.
  ClearRebind(page, pageIndex);
  return result;
}

INT_PTR sheet_OnInitSubSheetPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                 DispatchFrame* frame)
{
  // As on a sheet page, the session arrives in the lParam of the page structure, but the session's
  // owner is left untouched here.
  const auto* sheetPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
  auto* session = sheetPage != nullptr ? reinterpret_cast<SheetSession*>(sheetPage->lParam) : nullptr;
  const INT_PTR result = sheet_HandleInitDialog(page, message, wParam, lParam, pageIndex, frame, session);
  ClearRebind(page, pageIndex);
  return result;
}

INT_PTR sheet_OnInitSubDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                              DispatchFrame* frame)
{
  (void)sheet_HandleInitDialog(page, message, wParam, lParam, pageIndex, frame,
                               reinterpret_cast<SheetSession*>(lParam));
  ClearRebind(page, pageIndex);
  // A plain dialog gets no activation notice from a property sheet, so one is made up here and
  // passed directly to the activation code. The session comes straight in lParam, without a page
  // structure around it.
  NMHDR header{page, 0, PSN_SETACTIVE};
  return sheet_HandleSetActive(page, WM_NOTIFY, wParam, reinterpret_cast<LPARAM>(&header), pageIndex, frame);
}

// ---- Activation and leaving -----------------------------------------------------------------------------------------

INT_PTR sheet_HandleSetActive(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                              DispatchFrame* frame)
{
  if (pageIndex == PAGE_PLAIN_DIALOG || frame == nullptr || frame->context == nullptr) return 0;
  SheetState* state = sheet_GetPageState(page);
  if (state == nullptr) return 0;
  ItemContext* context = frame->context;
  state->currentPage = static_cast<DWORD>(pageIndex);
  // A normal activation resets the display unit; a reactivation after a refused leave skips this,
  // so numbers already typed keep the unit they were entered in.
  if (wParam != PAGE_REACTIVATION) (void)sheet_ResetDisplayUnit(state);
  state->skipValidation = 0;
  PageItemTable* copy = sheet_GetPageTableCopy(page, pageIndex);
  const bool rebind = copy != nullptr && copy->rebind != 0;
  // A failed binding returns before the mark is cleared, so the next activation tries again.
  if (rebind && !sheet_BindPageItems(page, context, sheet_GetSession(page), frame->items, frame->count)) return 0;
  if (copy != nullptr) copy->rebind = 0;
  // Opens the sheet for another apply or reset. Without this, the sheet-wide part would be skipped
  // after the first Apply for as long as the sheet stays open.
  state->sheetDone = 0;
  if (rebind) {
    const ResolveContext rc{context->driver, context->settings, context->printerData};
    (void)cst_MapFormToModelPaper(state->printer, &rc);
  }
  const PageItemRecord* items = frame->items;
  const LONG count = frame->count;
  // Selections are refreshed twice on purpose: once from the loaded values, before the option
  // states are evaluated, and again afterwards so that they agree with the evaluated states. Any
  // failing step ends the activation before the handlers are called.
  if (!sheet_LoadBindingValues(context, items, count) || !sheet_RefreshItemSelections(context, items, count) ||
      !sheet_EvaluateItemOptionStates(context, items, count, BIND_EVALUATE_ALL, nullptr) ||
      !sheet_RefreshItemSelections(context, items, count)) {
    return 0;
  }
  (void)sheet_BroadcastToItems(context, message, wParam, lParam, items, count, 0);
  (void)sheet_UpdateLabels(context, items, count, 0);
  // This must come last. The handlers and the label pass can both enable windows, and would undo
  // the rule if they ran after it.
  if (context->editable == 0) sheet_ApplyNoEditRule(page, message, wParam, lParam, pageIndex, frame);
  return 0;
}

INT_PTR sheet_OnSetActive(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame)
{
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  // Answers 1 without touching the page for anything other than an activation notice.
  if (message != WM_NOTIFY || header == nullptr || header->code != PSN_SETACTIVE) return 1;
  return sheet_HandleSetActive(page, message, wParam, lParam, pageIndex, frame);
}

INT_PTR sheet_HandleKillActive(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                               DispatchFrame* frame)
{
  if (pageIndex == PAGE_PLAIN_DIALOG || frame == nullptr) return 0;
  const LONG_PTR result =
      sheet_BroadcastToItems(frame->context, message, wParam, lParam, frame->items, frame->count, 0);
  // Only the answer 1 activates the page again. Another nonzero answer still keeps the user on the
  // page, through sheet_OnKillActive, but without the refresh.
  if (result == 1) {
    // An item keeps the user here: the page is activated again, keeping its display unit.
    NMHDR local{page, 0, PSN_SETACTIVE};
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // The caller's own notification structure is changed to an activation, so handlers that look
    // at its code see PSN_SETACTIVE; the local header serves only when none was passed.
    if (header != nullptr) header->code = PSN_SETACTIVE;
    (void)sheet_HandleSetActive(page, WM_NOTIFY, PAGE_REACTIVATION,
                                header != nullptr ? lParam : reinterpret_cast<LPARAM>(&local), pageIndex, frame);
  }
  return result;
}

INT_PTR sheet_OnKillActive(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                           DispatchFrame* frame)
{
  // For this notification a nonzero message result keeps the page active. The refusal is set in
  // advance and replaced below by the real decision.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 1);
  const INT_PTR result = sheet_HandleKillActive(page, message, wParam, lParam, pageIndex, frame);
  // The items' checks and the page's reactivation send messages of their own to the page, and each of them
  // clears the message result: the decision is set again once the work is done.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, result != 0 ? TRUE : FALSE);
  return result;
}

// ---- Apply and reset ------------------------------------------------------------------------------------------------

int sheet_UpdateDerivedFields(HWND page, SheetState* state, void* settings, void* printerData)
{
  if (state == nullptr || state->driver == nullptr) return 0;
  DriverContext* driver = state->driver;
  LONG paper = 0;
  if (!ReadNumber(settings, printerData, kSettingPaper, &paper)) return 0;
  // A user-defined size must be brought into line with the custom paper fields before the derived
  // fields are computed from it; a failure here ends the update.
  if (paper == kUserDefinedPaper) {
    LONG fields = 0;
    if (!ddm_SyncCustomPaperSize(0, settings, printerData) ||
        !ReadNumber(settings, printerData, kSettingFieldMask, &fields)) {
      return 0;
    }
    // The two paper-size bits are set, whether or not they were before.
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    (void)ddm_GetSettingById(kSettingFieldMask, settings, printerData, &type, &size, slot);
    // The mask is combined with OR, so the other bits survive: 0x3 becomes 0xF, and a mask that
    // already has both bits is unchanged.
    const LONG updated = static_cast<LONG>(static_cast<DWORD>(fields) | kPaperSizeFields);
    std::memset(slot, 0, sizeof slot);
    // The value goes back with the type and size the setting was read with, so its stored form
    // does not change.
    if (!ddm_StoreSettingValue(type, slot, &updated) ||
        ddm_SetSettingById(kSettingFieldMask, settings, printerData, type, size, slot) != DDM_OK) {
      return 0;
    }
  }
  (void)page;
  // The updates run in this order and stop at the first failure, leaving later fields as they
  // were. The last step is skipped for a user-defined paper, whose size bits were set above.
  return ddm_UpdateFormName(driver, state->printer, settings, printerData) &&
                 ddm_SyncTrueTypeOption(settings, printerData, kTrueTypeOptionSetting) &&
                 ddm_UpdateAdjustmentMask(settings, printerData) && ddm_UpdateDefaultSource(settings, printerData) &&
                 ddm_UpdateIcmMethod(settings, printerData) &&
                 ddm_UpdateCollateFlag(settings, printerData, driver) && ddm_UpdateColorField(settings, printerData) &&
                 ddm_UpdateScaleFlag(settings) && (paper == kUserDefinedPaper || ddm_UpdatePaperDimFlags(settings))
             ? 1
             : 0;
}

int sheet_RunOptionalServiceAtApply(HWND, SheetState* state, void* settings, void* printerData,
                                    SheetSession* session)
{
  // Without a state or session there is nothing to do, and the answer is 1 as it is at the end:
  // this step never stops an apply.
  if (state == nullptr || session == nullptr) return 1;
  // The begin call needs the printer's name and the service text; the service is absent either way.
  DWORD needed = 0;
  (void)GetPrinterW(state->printer, 1, nullptr, 0, &needed);
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  const bool text = ddm_GetSettingById(LIFECYCLE_SETTING_SERVICE_TEXT, settings, printerData, &type, &size, slot) ==
                        DDM_OK &&
                    type == DDM_WSTR && *reinterpret_cast<WCHAR* const*>(slot) != nullptr;
  if (needed > 0 && text) (void)sys_ExtSvcUnavailable();
  // Clearing the setting keeps the next apply from coming here again, since sheet_HandleApply
  // calls this function only while the value is not 0.
  SetBoolSetting(settings, printerData, LIFECYCLE_SETTING_TMB_LOAD, 0);
  void* copy = nullptr;
  if (session->initial.tmbInfo != nullptr && session->initial.tmbLength > 0) {
    // The current settings get a block of their own, not the initial pointer, so each snapshot can
    // free its data separately. If the allocation fails, the current pointer becomes null and its
    // length 0.
    copy = GlobalAlloc(GMEM_FIXED, session->initial.tmbLength);
    if (copy != nullptr) std::memcpy(copy, session->initial.tmbInfo, session->initial.tmbLength);
  }
  if (session->current.tmbInfo != nullptr) GlobalFree(session->current.tmbInfo);
  session->current.tmbInfo = copy;
  session->current.tmbLength = copy != nullptr ? session->initial.tmbLength : 0;
  return 1;
}

INT_PTR sheet_HandleApply(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame)
{
  SheetSession* session = SessionOf(page);
  SheetState* state = session != nullptr ? session->state : nullptr;
  if (state == nullptr || frame == nullptr || frame->context == nullptr) return 0;
  ItemContext* context = frame->context;
  if (frame->pageKind != PAGE_KIND_SHEET) (void)sheet_SetTooltipWindow(state, frame->pageKind, nullptr);
  // A property sheet sends the apply notification to each page it has created. Only the first one
  // to arrive does the sheet-wide work; the others go straight to their items.
  if (state->sheetDone == 0) {
    // The main sheet stores and reports its settings here. Any other kind with an owner only tells
    // the parent sheet that the owning page has changed, which enables that sheet's Apply button.
    if (frame->pageKind == PAGE_KIND_SHEET) {
      LONG tmb = 0;
      if (!ReadNumber(context->settings, context->printerData, LIFECYCLE_SETTING_TMB_LOAD, &tmb)) return 0;
      if (tmb != 0) {
        (void)sheet_RunOptionalServiceAtApply(page, state, context->settings, context->printerData, session);
      }
      HKEY key = nullptr;
      // Forgets the stored position in the user's favourites. If the key cannot be opened the step
      // is skipped, and the apply goes on either way.
      if (store_OpenUserSubkey(state->printer, state->driver, u"Favorite", &key)) {
        (void)RegDeleteValueW(key, u"SelPosition");
        RegCloseKey(key);
      }
      (void)sheet_UpdateDerivedFields(page, state, context->settings, context->printerData);
      // Remembered for a later Cancel: sheet_HandleReset then still reports success to the host,
      // because settings have already been applied once.
      state->applied = 1;
      ReportSheetOk(state);
      const auto* notify = reinterpret_cast<const PSHNOTIFY*>(lParam);
      // The Apply button keeps the settings as the state Cancel returns to; OK ends the sheet with them.
      if ((notify == nullptr || notify->lParam == FALSE) && !ui_CommitSessionSnapshot(session)) return 0;
    } else if (session->owner != nullptr) {
      (void)SendMessageW(GetParent(session->owner), PSM_CHANGED, reinterpret_cast<WPARAM>(session->owner), 0);
    }
    state->sheetDone = 1;
  }
  if (pageIndex == PAGE_PLAIN_DIALOG) return 0;
  // Handlers look at the notification code, so it is set to PSN_APPLY whatever code the structure
  // arrived with.
  if (auto* header = reinterpret_cast<NMHDR*>(lParam); header != nullptr) header->code = PSN_APPLY;
  const LONG_PTR result = sheet_BroadcastToItems(context, message, wParam, lParam, frame->items, frame->count, 0);
  (void)sheet_ReleasePageBindings(context, frame->items, frame->count);
  // The bindings were released just above although the page may stay open after Apply; the mark
  // makes the next activation bind it again before the items are used.
  if (PageItemTable* copy = sheet_GetPageTableCopy(page, pageIndex); copy != nullptr) copy->rebind = 1;
  return result;
}

INT_PTR sheet_OnApply(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame)
{
  // Refusal is the starting value; the final result is written only after the work is finished.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_INVALID);
  const INT_PTR result = sheet_HandleApply(page, message, wParam, lParam, pageIndex, frame);
  // As on leaving: the messages the apply sends to the page must not turn a refusal into a close.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, result != 0 ? PSNRET_INVALID : PSNRET_NOERROR);
  return result;
}

void sheet_HandleReset(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame)
{
  SheetSession* session = SessionOf(page);
  SheetState* state = session != nullptr ? session->state : nullptr;
  if (state == nullptr || frame == nullptr || frame->context == nullptr) return;
  (void)sheet_SetTooltipWindow(state, frame->pageKind, nullptr);
  // The first page reached puts the settings back to the last snapshot, and the others skip this.
  // After an Apply that snapshot holds the applied settings, so Cancel undoes only what was
  // changed since.
  if (state->sheetDone == 0) {
    ui_RestoreSessionSnapshot(session, 0);
    state->sheetDone = 1;
    if (frame->pageKind == PAGE_KIND_SHEET && state->applied != 0) ReportSheetOk(state);
  }
  // The snapshot is restored even for a plain dialog, but such a dialog has no item table to
  // notify or release.
  if (pageIndex == PAGE_PLAIN_DIALOG) return;
  ItemContext* context = frame->context;
  (void)sheet_BroadcastToItems(context, PAGE_MSG_SUBDIALOG_CANCEL, 0, 0, frame->items, frame->count, 0);
  // Handlers get the sub-dialog cancel first and the reset notice second, both while their
  // bindings still exist; the release comes after them.
  if (auto* header = reinterpret_cast<NMHDR*>(lParam); header != nullptr) header->code = PSN_RESET;
  (void)sheet_BroadcastToItems(context, message, wParam, lParam, frame->items, frame->count, 0);
  (void)sheet_ReleasePageBindings(context, frame->items, frame->count);
  // The bindings are gone: a later activation binds the page again.
  if (PageItemTable* copy = sheet_GetPageTableCopy(page, pageIndex); copy != nullptr) copy->rebind = 1;
}

INT_PTR sheet_OnReset(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame)
{
  sheet_HandleReset(page, message, wParam, lParam, pageIndex, frame);
  return 1;
}

// ---- Help, warnings and destroy -------------------------------------------------------------------------------------

DWORD sheet_LookUpHelpId(const PageItemTable* table, HWND control)
{
  if (table == nullptr || table->helpMap == nullptr || control == nullptr) return 0;
  // The map is searched among the siblings of the control, so a control inside a nested window is
  // compared with that window's children. The list ends at control id 0, and 0 is also the answer
  // for a control without help.
  HWND parent = GetParent(control);
  for (const HelpMapEntry* entry = table->helpMap; entry->controlId != 0; ++entry) {
    // Windows are compared, not ids: when several siblings share an id, only the one GetDlgItem
    // returns has help.
    if (GetDlgItem(parent, static_cast<int>(entry->controlId)) == control) return entry->helpId;
  }
  return 0;
}

HWND sheet_HitTestHelpControl(HWND page, POINT screen)
{
  HWND hit = nullptr;
  // Children are visited from the top of the Z order, so the first visible one under the point is
  // the hit. With none under it, the page itself is returned.
  for (HWND child = GetWindow(page, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (ContainsPoint(child, screen)) {
      hit = child;
      break;
    }
  }
  if (hit == nullptr) return page;
  const LONG id = GetDlgCtrlID(hit);
  // A frame such as 1363 can cover controls that lie inside its area. When the point falls in one
  // of its listed inner controls, that control is returned in place of the frame.
  for (const HelpPair& pair : kHelpPairs) {
    if (pair.outer != id) continue;
    HWND inner = GetDlgItem(page, pair.inner);
    if (ContainsPoint(inner, screen)) return inner;
  }
  return hit;
}

void sheet_ShowHelp(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame*)
{
  if (pageIndex == PAGE_PLAIN_DIALOG) return;
  const PageItemTable* table = sheet_GetPageTableCopy(page, pageIndex);
  const std::u16string file = HelpFileOf(sheet_GetPageState(page));
  if (table == nullptr || file.empty()) return;
  DWORD helpId = 0;
  if (message == WM_NOTIFY) {
    // The Help button asks for the page as a whole, so the page's own id is used and no control is
    // looked up.
    helpId = table->pageHelpId;
  } else if (message == WM_HELP) {
    const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
    if (info != nullptr) helpId = sheet_LookUpHelpId(table, static_cast<HWND>(info->hItemHandle));
  } else if (message == WM_CONTEXTMENU) {
    // Screen coordinates are negative on a monitor left of or above the primary one, so each half
    // is read as signed: 0xFFF6 means -10, not 65526.
    const POINT point{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    HWND hit = sheet_HitTestHelpControl(page, point);
    // A right click on the bare page, away from its controls, opens no menu.
    if (reinterpret_cast<HWND>(wParam) == page && hit == page) return;
    helpId = sheet_LookUpHelpId(table, hit);
    if (helpId == 0) return;
    HMENU menu = LoadMenuW(sys_GetResourceModule(), MAKEINTRESOURCEW(LIFECYCLE_MENU_HELP));
    if (menu == nullptr) return;
    // With TPM_RETURNCMD the chosen command comes back as the return value, 0 when the menu is
    // dismissed, and no command message is sent. The menu can therefore be destroyed before the
    // choice is examined.
    const BOOL command = TrackPopupMenu(GetSubMenu(menu, 0), TPM_RETURNCMD, point.x, point.y, 0, page, nullptr);
    DestroyMenu(menu);
    if (static_cast<UINT>(command) != LIFECYCLE_CMD_HELP) return;
  }
  // An id of 0 means no help topic was found, so the viewer is not opened.
  if (helpId != 0) (void)HtmlHelpW(GetDesktopWindow(), file.c_str(), HH_HELP_CONTEXT, helpId);
}

INT_PTR sheet_OnHelp(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame)
{
  sheet_ShowHelp(page, message, wParam, lParam, pageIndex, frame);
  return 1;
}

INT_PTR sheet_OnShowWarnings(HWND page, UINT message, WPARAM, LPARAM, LONG, DispatchFrame*)
{
  if (message != PAGE_MSG_SHOW_WARNINGS) return 1;
  SheetState* state = sheet_GetPageState(page);
  if (state == nullptr || state->warnings == nullptr) return 0;
  WCHAR caption[LIFECYCLE_CAPTION_CHARS] = {};
  // When the caption cannot be loaded nothing is shown, and the warnings stay in the state.
  if (LoadStringW(sys_GetResourceModule(), MSG_IDS_CAPTION, caption, LIFECYCLE_CAPTION_CHARS) <= 0) return 0;
  // The second text is shown only after the first box is closed, and a missing first text ends the
  // loop at once.
  for (const WCHAR* text : {state->warnings->first, state->warnings->second}) {
    if (text == nullptr) break;
    (void)MessageBoxW(page, text, caption, MB_ICONWARNING);
  }
  (void)msg_FreeWarningPair(&state->warnings);
  return 1;
}

INT_PTR sheet_OnDestroy(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG, DispatchFrame* frame)
{
  if (frame == nullptr) return 0;
  if (frame->pageKind == PAGE_KIND_SHEET) {
    const std::u16string file = HelpFileOf(sheet_GetPageState(page));
    // Help windows are closed only when the main sheet goes and its help file has a window open. A
    // sub-dialog that closes leaves the help the user is reading alone.
    if (!file.empty() &&
        HtmlHelpW(GetDesktopWindow(), file.c_str(), HH_GET_WIN_HANDLE, reinterpret_cast<DWORD_PTR>(u"main")) !=
            nullptr) {
      (void)HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
    }
  }
  (void)sheet_BroadcastToItems(frame->context, message, wParam, lParam, frame->items, frame->count, 0);
  // Properties have to be removed while the labels still exist, since Windows does not free the
  // memory behind them. It follows the broadcast, so the handlers can still use the kept texts.
  FreeTemplateText(page, frame->items, frame->count);
  // A page that goes while still bound (never applied or reset) gives its records and list references back.
  for (LONG i = 0; frame->items != nullptr && i < frame->count; ++i) {
    // Items already released by apply or reset have no selection record and are skipped, which
    // keeps their records from being released twice.
    if (sheet_GetSelectionRecord(page, &frame->items[i]) != nullptr) {
      (void)sheet_ReleasePageBindings(frame->context, &frame->items[i], 1);
    }
  }
  return 0;
}

// ---- Labels and the no-edit rule ------------------------------------------------------------------------------------

void sheet_ShowLabel(HWND label, const PageItemRecord* item, LONG editable, SHORT state)
{
  if (label == nullptr || item == nullptr) return;
  const bool hidden = state == DISPLAY_HIDDEN;
  if (editable != 0) {
    // On an editable page the label follows the display state alone. A hidden label is also
    // disabled, so its access key does not lead to an invisible field.
    ShowAndEnable(label, !hidden, !hidden && state != DISPLAY_DISABLED && state != 15);
    return;
  }
  if (HasFlag(*item, ITEM_FLAG_KEEP_ENABLED)) return;
  // Without edit permission a following label copies the enabled state of its control, which the
  // no-edit rule leaves alone for the same flag. Without a control it is dimmed.
  if (HasFlag(*item, ITEM_FLAG_LABEL_FOLLOWS)) {
    HWND control = item->controlId != PAGE_NONE ? GetDlgItem(GetParent(label), item->controlId) : nullptr;
    ShowAndEnable(label, !hidden, control != nullptr && IsWindowEnabled(control));
    return;
  }
  ShowAndEnable(label, !hidden, false);
}

int sheet_UpdateLabels(ItemContext* context, const PageItemRecord* items, LONG count, int refresh)
{
  if (context == nullptr || items == nullptr) return 1;
  HWND page = context->pageWindow;
  const HMODULE resource = sys_GetResourceModule();
  WCHAR text[LABEL_BUFFER_CHARS] = {};
  for (LONG i = 0; i < count; ++i) {
    const PageItemRecord& item = items[i];
    if (item.labelControlId == PAGE_NONE) continue;
    HWND label = GetDlgItem(page, item.labelControlId);
    if (label == nullptr) continue;
    const auto id = static_cast<WORD>(sheet_GetActiveSettingId(page, &item));
    SHORT state = DISPLAY_SHOWN;
    // A label whose setting kept its value is left as it is, unless its field changed state under it (a choice of
    // another setting dims or frees the field): the label then follows.
    if (refresh != 0 && item.bindingCount == 1 && !sheet_IsSettingChanged(context, id) &&
        !LabelOutOfStep(page, item, label)) {
      continue;
    }
    const OptionList* list = sheet_GetActiveOptionList(page, &item);
    SHORT listState = DISPLAY_SHOWN;
    if (list != nullptr && sheet_GetSettingDisplayState(page, id, &listState, nullptr)) {
      state = listState;
      // On a refresh, a label that is about to be hidden and has no access key keeps its old text,
      // which saves building a caption nobody will see.
      const bool keepText = refresh != 0 && state == DISPLAY_HIDDEN && item.accessKeyStringId == PAGE_NONE;
      // A check box carries its caption itself and gets no trailing mark; other labels in this
      // branch get the usual suffix.
      if (!keepText &&
          sheet_BuildMnemonicLabel(resource, text, LABEL_BUFFER_CHARS, list->name, item.accessKeyStringId,
                                   item.controlClass == CTL_CLASS_CHECK_BOX ? PAGE_NONE : LABEL_IDS_SUFFIX, nullptr)) {
        SetWindowTextW(label, text);
      }
    } else if (id == SETTING_CLEARED_LABEL) {
      // The template text must be put aside before the label is emptied, as RestoreTemplateText
      // has no other source for it.
      KeepTemplateText(label);
      SetWindowTextW(label, u"");
      // A cleared label stays with its control: where the item's handler hid the control (an edit that stands
      // for no setting), the label goes with it rather than standing empty on the page.
      HWND control = item.controlId != PAGE_NONE ? GetDlgItem(page, item.controlId) : nullptr;
      if (control != nullptr && (static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE)) & WS_VISIBLE) == 0) {
        state = DISPLAY_HIDDEN;
      }
    } else {
      bool keepText = false;
      if (id >= SETTING_UI_FIRST && id <= SETTING_UI_LAST) {
        SHORT evaluated = DISPLAY_SHOWN;
        // Settings in this range have no option list to supply a state, so the constraints are
        // evaluated for the current value. If that fails, the label stays in the shown state.
        if (EvaluateState(context, id, &evaluated)) state = evaluated;
        keepText = state == DISPLAY_HIDDEN;
      }
      // The trailing mark depends on the control: labels take the usual suffix, push buttons their
      // own except for one control that takes none, and check boxes none.
      LONG suffix = LABEL_IDS_SUFFIX;
      if (item.controlClass == CTL_CLASS_PUSH_BUTTON) {
        suffix = item.controlId == kControlNoButtonSuffix ? PAGE_NONE : static_cast<LONG>(LABEL_IDS_BUTTON_SUFFIX);
      } else if (item.controlClass == CTL_CLASS_CHECK_BOX) {
        suffix = PAGE_NONE;
      }
      if (!keepText && id != 0) {
        if (sheet_BuildSettingCaption(page, text, LABEL_BUFFER_CHARS, id, item.accessKeyStringId, suffix, nullptr)) {
          SetWindowTextW(label, text);
        } else {
          // Without a name in the model database the label returns to its template text, if one
          // was put aside; otherwise its present text stays.
          RestoreTemplateText(label);
        }
      }
      // A value without options of its own (a number, a text) has no state to show its label by: the label goes
      // with its field, which a handler may have dimmed for a choice the field depends on.
      HWND control = item.controlId != PAGE_NONE ? GetDlgItem(page, item.controlId) : nullptr;
      // Only a shown label is dimmed here; a hidden or disabled state found above is kept. The
      // field's enabled state was set by the handlers, so this pass has to run after their
      // broadcast.
      if (state == DISPLAY_SHOWN && control != nullptr && !IsWindowEnabled(control)) state = DISPLAY_DISABLED;
    }
    // A check box is its own label: the item showed it by its own state (and a handler may have dimmed it for a
    // choice it depends on), which a label without a state of its own must not undo.
    if (item.labelControlId == item.controlId) continue;
    sheet_ShowLabel(label, &item, context->editable, state);
  }
  return 1;
}

void sheet_ApplyNoEditRule(HWND page, UINT, WPARAM, LPARAM, LONG pageIndex, DispatchFrame* frame)
{
  // The common buttons are looked up by control id because they are not necessarily among the
  // page's own items. An id without an item record is passed over.
  for (LONG id : kCommonControls) {
    if (const PageItemRecord* item = sheet_FindControlItem(id); item != nullptr) NoEditOne(page, *item);
  }
  if (frame != nullptr && frame->items != nullptr) {
    // Goes through the page's items after the common buttons; an item without a control is ignored
    // by NoEditOne.
    for (LONG i = 0; i < frame->count; ++i) NoEditOne(page, frame->items[i]);
  }
  const PageItemTable* table = sheet_GetPageTableCopy(page, pageIndex);
  if (table == nullptr || table->noEditControls == nullptr) return;
  // These are further controls named by the page table, in a list that ends with PAGE_NONE. They
  // have no item record, so there is no display state to ask for: an enabled one is shown and
  // dimmed.
  for (const LONG* id = table->noEditControls; *id != PAGE_NONE; ++id) {
    HWND control = GetDlgItem(page, *id);
    if (control != nullptr && IsWindowEnabled(control)) ShowAndEnable(control, true, false);
  }
}
