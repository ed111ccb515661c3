// The annotation details dialog: item table, the editing lock and the item handlers.
#include "ui/pages/annotation_dialog.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_registry.h"
#include "ui/core/prefs_window.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_text_rules.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/class_handler.h"
#include "ui/pages/page_items.h"
#include "win/commctrl.h"
#include "win/gdi_raster.h"
#include "win/windows.h"
#include "win/memory.h"
#include "win/spooler.h"
#include "win/user.h"

namespace {

// Drives a dialog for six items, each with an on/off setting and a position setting, plus one font
// and colour they share. The dialog procedure hands messages to the page engine, which works from
// the item table and its handlers. The list's active binding says which item the check box and the
// position buttons edit, so they copy that index on refresh. Every handler asks the same lock test
// and dims its control after the normal handling has run. The font controls are live only while
// nothing is locked and at least one item is printed.
constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
constexpr int kRowChars = 256;
constexpr LONG kNameGapUnits = 8;  // dialog units between the longest name and its state: one full-width character

// The index into this array is the item number used throughout: entry 2 is on/off setting 1298,
// and entry 2 of kPositionBindings is its position, 353. IsItemPrinted reaches the setting by
// adding the index to ANNOTATION_SETTING_FIRST_ITEM, so the ids have to stay consecutive and in
// this order.
constexpr SettingBinding kItemBindings[] = {{1296, kEvalAll}, {1297, kEvalAll}, {1298, kEvalAll},
                                            {1299, kEvalAll}, {1300, kEvalAll}, {1301, kEvalAll}};
constexpr SettingBinding kPositionBindings[] = {{351, kEvalAll}, {352, kEvalAll}, {353, kEvalAll},
                                                {354, kEvalAll}, {355, kEvalAll}, {356, kEvalAll}};
// The list's active index is applied unchanged to the position buttons, so both arrays need the
// same length.
static_assert(std::size(kItemBindings) == ANNOTATION_ITEMS && std::size(kPositionBindings) == ANNOTATION_ITEMS);
constexpr SettingBinding kBindFont[] = {{ANNOTATION_SETTING_FONT, kEvalAll}};
constexpr SettingBinding kBindColour[] = {{ANNOTATION_SETTING_COLOUR, kEvalAll}};
constexpr SettingBinding kBindFace[] = {{ANNOTATION_SETTING_FACE, kEvalAll}};
constexpr SettingBinding kBindSize[] = {{ANNOTATION_SETTING_SIZE, kEvalAll}};
constexpr SettingBinding kBindWeight[] = {{ANNOTATION_SETTING_WEIGHT, kEvalAll}};
constexpr SettingBinding kBindItalic[] = {{ANNOTATION_SETTING_ITALIC, kEvalAll}};

// The fill callback travels as an untyped pointer, so the compiler will not notice if the
// signature of dlg_FillDetailsItemList stops matching what the list class calls.
const ListSpec kItemRows = {LIST_KIND_ROWS, LIST_ROW_NAME | LIST_ROW_VALUE, 0,
                            LIST_FLAG_DOUBLE_CLICK | LIST_FLAG_FILL_CALLBACK, nullptr,
                            reinterpret_cast<const void*>(&dlg_FillDetailsItemList), nullptr};
const LONG kPositionRadios[] = {1603, 1604, 1605, 1606, 1607, 1608};
// The count here is the number of buttons, while the table's count of six for each button is the
// number of items. The two merely happen to be equal; adding an item does not add a position.
const RadioGroupSpec kPositionGroup = {ANNOTATION_ITEMS, kPositionRadios};
const ListSpec kColourCombo = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_SWATCH, nullptr, nullptr, nullptr};
const ListSpec kFaceCombo = {LIST_KIND_OPTIONS, 0, 0, 0, nullptr, nullptr, nullptr};
const NumberFormat kWholePoints = {0, 0};
const EditSpec kSizeEdit = {EDIT_FLAG_NUMBER | EDIT_FLAG_NO_BLANK, 2, nullptr, &kWholePoints, 0xFF, nullptr};
const ListSpec kSizeCombo = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_EDIT_PART, &kSizeEdit, nullptr, nullptr};
const ButtonSpec kDefaultsButton = {BUTTON_ACTION_DEFAULTS, nullptr};

// Takes the bindings before their count, although the record stores the count first. Rows without
// a label control or key leave both as PAGE_NONE.
constexpr PageItemRecord Item(LONG control, const SettingBinding* bindings, LONG count, WORD controlClass,
                              ItemHandler handler, const void* data, LONG label = PAGE_NONE, LONG key = PAGE_NONE)
{
  return PageItemRecord{control, count, bindings, controlClass, handler, data, label, key, nullptr};
}

constexpr LONG kSix = ANNOTATION_ITEMS;

// The first row has no control and receives the messages of the page itself. The six button rows
// share one set of bindings and one group, so the position handler runs for each button separately
// and must give the same answer each time.
const PageItemRecord kDetailsItems[] = {
    Item(PAGE_NONE, nullptr, 0, 0, dlg_DetailsPageItem, nullptr),
    Item(1579, kBindFont, 1, 0, nullptr, nullptr),
    Item(ANNOTATION_ITEM_LIST, kItemBindings, kSix, CTL_CLASS_LIST, dlg_DetailsItemListProc, &kItemRows),
    Item(ANNOTATION_ITEM_CHECK, kItemBindings, kSix, CTL_CLASS_CHECK_BOX, dlg_DetailsItemCheckProc, nullptr),
    Item(1603, kPositionBindings, kSix, CTL_CLASS_RADIO, dlg_DetailsPositionRadioProc, &kPositionGroup),
    Item(1604, kPositionBindings, kSix, CTL_CLASS_RADIO, dlg_DetailsPositionRadioProc, &kPositionGroup),
    Item(1605, kPositionBindings, kSix, CTL_CLASS_RADIO, dlg_DetailsPositionRadioProc, &kPositionGroup),
    Item(1606, kPositionBindings, kSix, CTL_CLASS_RADIO, dlg_DetailsPositionRadioProc, &kPositionGroup),
    Item(1607, kPositionBindings, kSix, CTL_CLASS_RADIO, dlg_DetailsPositionRadioProc, &kPositionGroup),
    Item(1608, kPositionBindings, kSix, CTL_CLASS_RADIO, dlg_DetailsPositionRadioProc, &kPositionGroup),
    Item(ANNOTATION_COLOUR, kBindColour, 1, CTL_CLASS_COMBO, dlg_DetailsLockedStateProc, &kColourCombo, 1586, 9058),
    Item(ANNOTATION_FACE, kBindFace, 1, CTL_CLASS_COMBO, dlg_DetailsFontFaceProc, &kFaceCombo, 1580, 9318),
    Item(ANNOTATION_SIZE, kBindSize, 1, CTL_CLASS_COMBO, dlg_DetailsLockedStateProc, &kSizeCombo, 1582, 9196),
    Item(ANNOTATION_BOLD, kBindWeight, 1, CTL_CLASS_CHECK_BOX, dlg_DetailsLockedStateProc, nullptr),
    Item(ANNOTATION_ITALIC, kBindItalic, 1, CTL_CLASS_CHECK_BOX, dlg_DetailsLockedStateProc, nullptr),
    Item(ANNOTATION_DEFAULTS, nullptr, 0, CTL_CLASS_PUSH_BUTTON, dlg_DetailsDefaultsButtonProc, &kDefaultsButton),
};

// Pairs of control and help topic, closed by the zero pair. Controls that belong together share a
// topic, as all the position buttons do with 9240.
const HelpMapEntry kDetailsHelp[] = {
    {1396, 9210}, {1578, 9210}, {1579, 9220}, {1581, 9225}, {1580, 9225}, {1586, 9230}, {1587, 9230},
    {1369, 9235}, {1613, 9240}, {1603, 9240}, {1604, 9240}, {1605, 9240}, {1606, 9240}, {1607, 9240},
    {1608, 9240}, {1609, 9240}, {1610, 9240}, {1601, 9240}, {1611, 9240}, {1612, 9240}, {1582, 9245},
    {1583, 9245}, {1584, 9250}, {1585, 9255}, {1092, 1520}, {1091, 1530}, {1614, 1540}, {1341, 7777}, {0, 0},
};
// Closed by PAGE_NONE, which has to stay last when a control is added.
const LONG kDetailsNoEdit[] = {1396, 1609, 1612, 1610, 1601, 1611, 1613, PAGE_NONE};

// The controls beside the position buttons, which follow the group's state.
constexpr LONG kPositionCompanions[] = {1609, 1612, 1610, 1601, 1611, 1613};
const LONG kSampleFontControls[2] = {ANNOTATION_BOLD, ANNOTATION_ITALIC};
constexpr LONG kFontHeading = 1579;

const PageItemRecord* ListItem(HWND page) { return sheet_FindItemByControlId(page, ANNOTATION_PAGE, ANNOTATION_ITEM_LIST); }

// The binding index active in the item list, or -1.
LONG ListActiveBinding(HWND page)
{
  const PageItemRecord* list = ListItem(page);
  return list != nullptr ? sheet_GetActiveBindingIndex(page, list) : -1;
}

bool IsRefresh(UINT message, LPARAM lParam) { return ctl_IsPageRefresh(message, lParam); }

// Gives 0 for anything but a notification. The property sheet codes are negative, so 0 cannot be
// mistaken for one of them.
int NotifyCode(UINT message, LPARAM lParam)
{
  return message == WM_NOTIFY && lParam != 0 ? static_cast<int>(reinterpret_cast<const NMHDR*>(lParam)->code) : 0;
}

void ShowDisabled(HWND page, LONG controlId) { (void)ctl_ShowByState(GetDlgItem(page, controlId), CTL_STATE_DISABLED); }

// Whether the item of binding `index` is printed (its on/off setting is on).
bool IsItemPrinted(const ItemContext* context, LONG index)
{
  // A setting that cannot be read counts as not printed. The range test also turns away the -1
  // that ListActiveBinding gives when nothing is active.
  LONG on = 0;
  return index >= 0 && index < ANNOTATION_ITEMS &&
         ui_ReadSetting(context->settings, context->printerData, static_cast<WORD>(ANNOTATION_SETTING_FIRST_ITEM + index),
                        &on) &&
         on != 0;
}

// 1 while the font has an item to print and may be changed, 0 while not; -1 outside a refresh.
int FontState(ItemContext* context, UINT message, LPARAM lParam)
{
  if (context == nullptr || !IsRefresh(message, lParam)) return -1;
  // The lock is tested before the items, so a locked dialog gives 0 even when items are printed.
  if (dlg_IsDetailsLocked(context)) return 0;
  // One printed item is enough: with items 0 to 4 off and item 5 on, the loop reaches index 5 and
  // the font stays available.
  for (LONG i = 0; i < ANNOTATION_ITEMS; ++i) {
    if (IsItemPrinted(context, i)) return 1;
  }
  return 0;
}

// The label of an option text: the part before its last carriage return.
std::u16string LabelOf(LPCWSTR text)
{
  // Starts zeroed, so the result is an empty string if no label is written. Labels are limited to
  // this buffer of 256 characters including the terminator.
  WCHAR label[kRowChars] = {};
  ctl_OptionLabel(text, label, kRowChars);
  return label;
}

// The face name's font settings stored from the resolved font; the ids written join the changed ids when
// `announce` is set. The store's result.
int StoreFaceFont(ItemContext* context, bool announce)
{
  // The id array is allocated by sheet_StoreFontSettings but belongs to this function, which
  // releases it whether or not the store succeeded. The ids therefore have to be appended before
  // the GlobalFree.
  WORD* ids = nullptr;
  LONG count = 0;
  const int stored =
      sheet_StoreFontSettings(context, &ids, &count, context->settings, context->printerData, FONT_GROUP_SECOND);
  if (stored != 0 && announce && ids != nullptr) (void)ctl_AppendChangedIds(context, ids, count);
  if (ids != nullptr) GlobalFree(ids);
  return stored;
}

}  // namespace

const DialogDefinition kAnnotationDialogDefinition = {ANNOTATION_TEMPLATE, dlg_DetailsDialogProc, ANNOTATION_PAGE,
                                                      PAGE_NONE, 0};
const SubDialogSpec kAnnotationDialog = {&kAnnotationDialogDefinition, 0, 0};
const PageItemTable kPage25Items = {kDetailsItems, static_cast<DWORD>(std::size(kDetailsItems)), 9260, kDetailsHelp,
                                    kDetailsNoEdit, 0};

// A message for which the lookup finds no handler returns 0, which leaves it to the dialog
// manager's default processing.
INT_PTR dlg_DetailsDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBDIALOG, &handler, &slot)) return 0;
  return sheet_DispatchPageMessage(page, message, wParam, lParam, ANNOTATION_PAGE, PAGE_KIND_SUBDIALOG, handler);
}

// ---- The lock ---------------------------------------------------------------------------------------------

int dlg_IsListEditingLocked(const ItemContext* context)
{
  // Gives 1 for locked, 0 for free and -1 when the state cannot be determined. The tests run from
  // cheapest to dearest: the sheet flag, then the printer rights, and the lock setting only if
  // neither has settled the matter.
  if (context == nullptr || context->pageWindow == nullptr) return -1;
  const SheetState* state = sheet_GetPageState(context->pageWindow);
  if (state == nullptr) return -1;
  if ((state->sheetFlags & 1) == 0) return 0;
  // In the printing-preferences window a user who may administer the printer edits the items whatever the
  // device settings say.
  if (uiu_MatchPreferencesWindow(context->ownerWindow, state->printerName, state->sheetFlags) != PREFS_NOT_APPLICABLE &&
      state->printer != nullptr) {
    // The first call passes no buffer and is expected to fail; only the size it reports in
    // `needed` is used.
    DWORD needed = 0;
    (void)GetPrinterW(state->printer, 1, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    // The size test keeps the cast below from reading a buffer too small for the structure,
    // including the empty one left when the first call reported nothing. A failure here or in
    // opening the printer is not an error: control falls through to the lock setting.
    if (needed >= sizeof(PRINTER_INFO_1W) && GetPrinterW(state->printer, 1, buffer.data(), needed, &needed)) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_1W*>(buffer.data());
      // Opening the printer by name with full access is itself the test of the user's rights. The
      // handle serves no other purpose and is closed at once.
      PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
      HANDLE full = nullptr;
      if (info->pName != nullptr && OpenPrinterW(info->pName, &full, &access)) {
        ClosePrinter(full);
        return 0;
      }
    }
  }
  LONG lock = 0;
  if (!ui_ReadSetting(context->settings, context->printerData, ANNOTATION_SETTING_LOCK, &lock)) return -1;
  // Only the value 1 locks; 0 or 2, for instance, leaves editing open.
  return lock == 1 ? 1 : 0;
}

// An undetermined state counts as locked: -1 from the function above differs from 0, so the
// controls are dimmed rather than left open. A null context gives the same answer.
bool dlg_IsDetailsLocked(const ItemContext* context) { return dlg_IsListEditingLocked(context) != 0; }

// ---- Font at opening ----------------------------------------------------------------------------------------

int dlg_InitDetailsFont(ItemContext* context, HWND, HMODULE, SheetState*)
{
  // Returns 1 without storing anything when the stored face is in the option list; otherwise the
  // result is that of storing the resolved font.
  if (context == nullptr) return 0;
  const std::u16string face = ui_ReadTextSetting(context->settings, ANNOTATION_SETTING_FACE);
  const OptionList* list = sheet_FindOptionList(context, ANNOTATION_SETTING_FACE);
  // Only a face listed under its whole name is kept: a shorter stored name that begins a listed one is not it.
  for (LONG o = 0; !face.empty() && o < ddm_OptionListCount(list); ++o) {
    // The label is compared, not the whole option text, which can carry more after a carriage
    // return. An empty stored face skips the loop and goes straight to the store.
    const LPCWSTR text = ddm_OptionListText(list, o);
    if (text != nullptr && LabelOf(text) == face) return 1;
  }
  // Not announced: settings written while the dialog opens are not added to the changed ids,
  // unlike those written after the user picks a face.
  return StoreFaceFont(context, false);
}

// ---- Item list ------------------------------------------------------------------------------------------------

INT dlg_DetailsNameColumnUnits(HWND page, HWND control, const PageItemRecord* item)
{
  if (item == nullptr) return ANNOTATION_TAB_NAME;
  // Four horizontal dialog units equal one average character width of the dialog font. After
  // MapDialogRect, `left` holds that width in pixels and serves as the scale from measured text
  // back to units, which list box tab stops are given in.
  RECT quarter{4, 0, 0, 0};
  HDC dc = GetDC(control);
  if (dc == nullptr || !MapDialogRect(page, &quarter) || quarter.left <= 0) {
    if (dc != nullptr) ReleaseDC(control, dc);
    return ANNOTATION_TAB_NAME;
  }
  // Names are measured in the list's own font. A null answer means the control uses the system
  // font, which a fresh device context already has selected.
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  LONG widest = 0;
  for (LONG b = 0; b < item->bindingCount; ++b) {
    const WCHAR* name = sheet_GetBindingLabel(page, item, b);
    SIZE size{};
    if (name != nullptr && GetTextExtentPoint32W(dc, name, static_cast<int>(std::char_traits<char16_t>::length(name)),
                                                 &size)) {
      widest = std::max(widest, size.cx);
    }
  }
  if (old != nullptr) SelectObject(dc, old);
  ReleaseDC(control, dc);
  // Rounded up to whole units, with the gap of a full-width character before the state, so that a long Japanese
  // name does not run into it.
  const LONG units = (widest * 4 + quarter.left - 1) / quarter.left + kNameGapUnits;
  // With a widest name of 100 pixels and 6 pixels to four units, (400 + 5) / 6 gives 67, and the
  // gap makes 75. The default column is the lower limit, so short names do not pull the states to
  // the left.
  return static_cast<INT>(std::max<LONG>(ANNOTATION_TAB_NAME, units));
}

// Returns 1 when the list is filled, even if only with the row saying there is nothing, and 0 as
// soon as a step fails. A failure midway leaves the rows already added in place.
int dlg_FillDetailsItemList(ItemContext* context, const PageItemRecord* item, const ListSpec*, int)
{
  if (context == nullptr || item == nullptr) return 0;
  HWND page = context->pageWindow;
  HWND control = GetDlgItem(page, item->controlId);
  // The map from rows to bindings has to exist before the first row is added, because each row is
  // entered in it straight away. Six bindings ask for seven entries.
  if (control == nullptr || !ctl_StartListEntryMap(page, item->controlId, item->bindingCount + 1)) return 0;
  const INT name = dlg_DetailsNameColumnUnits(page, control, item);
  // The second stop moves with the first, so the state column keeps its width however wide the
  // names are. If names need 75 units, positions start at 75 plus the usual distance between the
  // two stops.
  const INT stops[2] = {name, name + ANNOTATION_TAB_STATE - ANNOTATION_TAB_NAME};
  SendMessageW(control, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
  const PageItemRecord* radio = sheet_FindItemByControlId(page, ANNOTATION_PAGE, ANNOTATION_FIRST_POSITION);
  // This list of texts comes from the buttons' active binding, but is indexed below with each
  // item's own position. That relies on all six position settings offering the same options in the
  // same order.
  const OptionList* positions = radio != nullptr ? sheet_GetActiveOptionList(page, radio) : nullptr;
  const LONG active = sheet_GetActiveBindingIndex(page, item);
  LONG rows = 0;
  LONG activeRow = -1;
  for (LONG b = 0; b < item->bindingCount; ++b) {
    const OptionList* list = sheet_GetBindingOptionList(page, item, b);
    // An item without an option list is passed over, whereas a missing value, name or text further
    // down makes the whole fill fail.
    if (list == nullptr) continue;
    SHORT shown = 0;
    if (!sheet_GetSettingDisplayState(page, item->bindings[b].settingId, &shown, nullptr)) return 0;
    // Skipped items make row numbers and binding indexes drift apart: if binding 1 is hidden,
    // binding 2 can stand in row 1. This is why rows are mapped instead of being taken as indexes.
    if (shown == CTL_STATE_DISABLED || shown == CTL_STATE_HIDDEN) continue;
    const SettingValue* value = sheet_GetBindingValue(context, item, b);
    const WCHAR* name = sheet_GetBindingLabel(page, item, b);
    const LPCWSTR current = ddm_OptionListText(list, sheet_GetBindingOptionIndex(page, item, b));
    if (value == nullptr || name == nullptr || current == nullptr || ddm_OptionListShape(list) == 0) return 0;
    // Three columns separated by tabs: name, state and position. The second tab is written even
    // for an item that is off, whose last column is then empty.
    std::u16string row = std::u16string(name) + u"\t" + LabelOf(current) + u"\t";
    if (value->value[0] == 1) {
      const LPCWSTR where =
          radio != nullptr ? ddm_OptionListText(positions, sheet_GetBindingOptionIndex(page, radio, b)) : nullptr;
      if (where == nullptr) return 0;
      row += LabelOf(where);
    }
    // Cuts a long row to 255 characters, at the cost of the end of its position text.
    if (row.size() >= kRowChars) row.resize(kRowChars - 1);
    // The row is mapped under the index the list box returns, not under a running count, since a
    // sorted list box may insert a string elsewhere than at the end.
    const LRESULT at = SendMessageW(control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    if (at == LB_ERR || at == LB_ERRSPACE || !ctl_MapListEntry(page, item->controlId, static_cast<LONG>(at), b)) {
      return 0;
    }
    if (b == active) activeRow = static_cast<LONG>(at);
    ++rows;
  }
  if (rows > 0) {
    // The active binding may have no row, because its item is hidden or dimmed or because nothing
    // is active. The list then stays without a selection, which is not a failure.
    if (activeRow < 0) return 1;
    return SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(activeRow), 0) != LB_ERR ? 1 : 0;
  }
  // With no item to show, a single row says so. It is mapped to -1, so it stands for no binding.
  WCHAR nothing[ANNOTATION_NOTHING_CHARS + 1] = {};
  if (uiu_LoadString(LIST_STRING_NOTHING, nothing, ANNOTATION_NOTHING_CHARS + 1) == 0) return 0;
  const LRESULT at = SendMessageW(control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(nothing));
  return at != LB_ERR && at != LB_ERRSPACE && ctl_MapListEntry(page, item->controlId, static_cast<LONG>(at), -1) ? 1 : 0;
}

// ---- Item handlers --------------------------------------------------------------------------------------------

LONG_PTR dlg_DetailsPageItem(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord*,
                             const void*)
{
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  SheetState* state = sheet_GetPageState(page);
  // The font is settled once, when the dialog opens. The result is ignored, so a failed store does
  // not keep the dialog from opening.
  if (message == WM_INITDIALOG) {
    (void)dlg_InitDetailsFont(context, page, sys_GetResourceModule(), state);
    return 0;
  }
  // Sample fonts are set when the page becomes active and deleted when it is left, applied or
  // cancelled. Applying can send both PSN_KILLACTIVE and PSN_APPLY, so the deletion may run twice
  // with no activation in between.
  switch (NotifyCode(message, lParam)) {
    case static_cast<int>(PSN_SETACTIVE): (void)sheet_SetSampleFonts(page, nullptr, kSampleFontControls); break;
    case static_cast<int>(PSN_KILLACTIVE):
    case static_cast<int>(PSN_APPLY):
    case static_cast<int>(PSN_RESET): sheet_DeleteSampleFonts(state); break;
    default: break;
  }
  return 0;
}

LONG_PTR dlg_DetailsItemListProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData)
{
  // Only the double-click is swallowed while locked. Selecting a row still reaches the class
  // handler, so the user can look through the items and see their settings.
  if (message == WM_COMMAND && HIWORD(wParam) == LBN_DBLCLK && dlg_IsDetailsLocked(context)) return 0;
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_DetailsItemCheckProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  HWND page = context->pageWindow;
  const bool refresh = IsRefresh(message, lParam);
  // The binding is taken over from the list before the class handler runs, so that the handler
  // shows the item now selected and not the previous one.
  if (refresh) (void)sheet_FollowItemBinding(page, context, item, ANNOTATION_PAGE, ANNOTATION_ITEM_LIST);
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  // Dimming comes after the class handler, so that the state it sets for the box does not override
  // the lock.
  if (refresh && dlg_IsDetailsLocked(context)) ShowDisabled(page, item->controlId);
  return result;
}

LONG_PTR dlg_DetailsPositionRadioProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  HWND page = context->pageWindow;
  const bool refresh = IsRefresh(message, lParam);
  // Stays -1 outside a refresh or when the list has no active item, the same convention as in
  // FontState.
  int printed = -1;
  if (refresh) {
    // With list index 2 active, the buttons switch to setting 353, and setting 1298 decides
    // whether they can be used. Without an active item they keep their former binding.
    const LONG active = ListActiveBinding(page);
    if (active >= 0 && active < item->bindingCount) {
      (void)sheet_SetActiveBindingIndex(page, item, active);
      printed = IsItemPrinted(context, active) ? 1 : 0;
    }
  }
  // An item that is not printed has no position to choose.
  const LONG_PTR result = sheet_DependentItemProc(context, message, wParam, lParam, item, classData,
                                                  sheet_GetClassDefaultHandler(context), printed);
  if (refresh && context->editable != 0) {
    SHORT shown = 0;
    (void)ctl_ApplyItemState(page, item, &shown);
    // Read once and used for both the button and its companions, so they cannot disagree. Each
    // reading may query and open the printer, and this handler already runs for six buttons per
    // refresh.
    const bool locked = dlg_IsDetailsLocked(context);
    // The buttons themselves are dimmed with their companions, so that a locked item's position stays as it is.
    if (locked) ShowDisabled(page, item->controlId);
    // The lock overrides the group's own state; without it the companions take exactly the state
    // just applied to the buttons.
    for (LONG id : kPositionCompanions) (void)ctl_ShowByState(GetDlgItem(page, id), locked ? CTL_STATE_DISABLED : shown);
  }
  return result;
}

// Shared by the colour, size, bold and italic rows, and called by the face handler for its
// ordinary path.
LONG_PTR dlg_DetailsLockedStateProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  // Locked, or with no item to print, the font is shown dimmed; a setting without a display state of its own (no
  // option list) is dimmed all the same.
  return sheet_DependentItemProc(context, message, wParam, lParam, item, classData,
                                 sheet_GetClassDefaultHandler(context), FontState(context, message, lParam));
}

// The font's heading is read with the face: dimmed with it.
void FollowFace(const ItemContext* context, const PageItemRecord* item)
{
  HWND face = item != nullptr ? GetDlgItem(context->pageWindow, item->controlId) : nullptr;
  if (HWND heading = GetDlgItem(context->pageWindow, kFontHeading); heading != nullptr && face != nullptr) {
    // Copies the state the face control has at this moment, so it has to run after the face's own
    // handler has enabled or dimmed it.
    EnableWindow(heading, IsWindowEnabled(face));
  }
}

LONG_PTR dlg_DetailsFontFaceProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  // A refresh that did not touch the face passes no class handler, which is what leaves the list
  // unfilled. The font state is still worked out, since switching the last item off has to dim the
  // face too.
  if (message == PAGE_MSG_REFRESH && !sheet_IsSettingChanged(context, ANNOTATION_SETTING_FACE)) {
    // The face is not filled again, but it still follows whether there is an item to print.
    const LONG_PTR answer = sheet_DependentItemProc(context, message, wParam, lParam, item, classData, nullptr,
                                                    FontState(context, message, lParam));
    FollowFace(context, item);
    return answer;
  }
  const LONG_PTR result = dlg_DetailsLockedStateProc(context, message, wParam, lParam, item, classData);
  if (IsRefresh(message, lParam)) FollowFace(context, item);
  // Once a command has changed the face, the font settings that go with it are stored as well and
  // announced as changed, so that the controls showing them can follow.
  if (message == WM_COMMAND && sheet_GetChangeStatus(context) == 1) {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    // The value read into `slot` is not used; the read only makes sure that the face setting is
    // available before the font is resolved from it.
    if (ddm_GetSettingById(ANNOTATION_SETTING_FACE, context->settings, context->printerData, &type, &size, slot) ==
        DDM_OK) {
      (void)StoreFaceFont(context, true);
    }
  }
  return result;
}

LONG_PTR dlg_DetailsDefaultsButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  // As with the check box, the lock is applied after the class handler and only on a refresh.
  if (IsRefresh(message, lParam) && dlg_IsDetailsLocked(context)) ShowDisabled(context->pageWindow, item->controlId);
  return result;
}
