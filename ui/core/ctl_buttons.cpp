// The small control classes: check box, radio group member, status control, value label, description label
// and value icon, with the display-state rules every class applies to its control and the changed-id list the
// page handlers share.
#include <cstring>

#include "settings/constraint_engine.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_descriptors.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_values.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

constexpr int kLabelStringChars = 256;
// An option's text holds its label and its description in one string, split at the last of these
// characters: "Draft\rFast print" gives the label "Draft" and the description "Fast print".
constexpr WCHAR kCarriageReturn = u'\r';

// Page activation arrives as a notification and a refresh as a message of its own. Both lead to
// the same redraw from the current settings, without proposing a change.
bool IsRefresh(UINT message, LPARAM lParam)
{
  return message == PAGE_MSG_REFRESH || ctl_NotifyCode(message, lParam) == PSN_SETACTIVE;
}

// Option `index` of the active binding proposed through the change operation; the change recorded when made.
int ProposeOption(ItemContext* context, const PageItemRecord* item, LONG index)
{
  HWND page = context->pageWindow;
  const OptionList* list = sheet_GetActiveOptionList(page, item);
  const void* value = ddm_OptionListItemValue(list, index);
  const SettingValue* current = sheet_GetActiveBindingValue(context, item);
  // The three lookups are judged together, so a missing list, option value or current value ends
  // in BIND_ERROR before anything is proposed.
  if (list == nullptr || value == nullptr || current == nullptr) return BIND_ERROR;
  return ctl_ProposeValue(context, item, current, value);
}

// ---- Check box ----

void ShowCheck(ItemContext* context, const PageItemRecord* item)
{
  HWND page = context->pageWindow;
  const LONG option = sheet_GetActiveOptionIndex(page, item);
  // Without a current option the box keeps both its check mark and its display state.
  if (option < 0) return;
  // Option 0 is the checked one; any other option shows the box clear.
  CheckDlgButton(page, item->controlId, option == 0 ? BST_CHECKED : BST_UNCHECKED);
  (void)ctl_ApplyItemState(page, item, nullptr);
}

// ---- Radio group ----

LONG RadioPosition(const RadioGroupSpec* spec, LONG controlId)
{
  // The position found here doubles as the option index: with controls {101, 102, 103}, control
  // 102 gives 1, and a click on it proposes option 1. The order of the array must therefore match
  // the order of the option list. -1 means the control is not in the group.
  if (spec == nullptr || spec->controls == nullptr) return -1;
  for (LONG i = 0; i < spec->count; ++i) {
    if (spec->controls[i] == controlId) return i;
  }
  return -1;
}

// Checks the button of `position` by the current option and shows it by the item's state combined with the
// option's own evaluation. 1, 0 when the evaluation fails.
int RefreshRadioButton(ItemContext* context, const PageItemRecord* item, const RadioGroupSpec* spec, LONG position)
{
  HWND page = context->pageWindow;
  const SheetState* state = sheet_GetPageState(page);
  // Stays 0 when the item's state cannot be read. The combination below then starts from 0.
  SHORT itemState = 0;
  (void)sheet_GetItemDisplayState(page, item, &itemState, nullptr);
  const LONG current = sheet_GetActiveOptionIndex(page, item);
  const LONG control = spec->controls[position];
  // The check mark is set before the evaluation, so it follows the current option even when a
  // later step fails and the button's display state stays as it was.
  CheckDlgButton(page, control, current == position ? BST_CHECKED : BST_UNCHECKED);
  const OptionList* list = sheet_GetActiveOptionList(page, item);
  const void* value = ddm_OptionListItemValue(list, position);
  const WORD id = static_cast<WORD>(sheet_GetActiveSettingId(page, item));
  // This set is looked up for the page, setting and option and is not freed here. Only the
  // temporary set created further down belongs to this function.
  ChangeSet* optionSet = sheet_GetOptionState(page, id, position);
  if (state == nullptr || value == nullptr || optionSet == nullptr) return 0;
  const WORD type = ctl_ListValueType(list, sheet_GetActiveBindingValue(context, item));
  // The value resolved is that of this button's option, not the current one, so each button of the
  // group gets its own outcome.
  if (cst_ResolveChange(CST_MODE_ALL, state->printer, state->driver, context->settings, context->printerData,
                        nullptr, id, type, value, optionSet, nullptr, 0) != CST_OK) {
    return 0;
  }
  // The priority rule works on a change set, so a temporary one carries the item's state while the
  // option's outcome is merged into it. The result has to be read before the set is freed.
  ChangeSet* combined = cst_CreateChangeSet();
  if (combined == nullptr) return 0;
  combined->outcome = itemState;
  cst_KeepHigherPriorityCode(combined, optionSet->outcome);
  const SHORT shown = combined->outcome;
  (void)cst_FreeChangeSet(combined);
  return ctl_ShowByState(GetDlgItem(page, control), shown);
}

// ---- Value icon ----

HPALETTE CurrentPalette(HWND page, const PageItemRecord* item)
{
  return ddm_OptionListPalette(sheet_GetActiveOptionList(page, item), sheet_GetActiveOptionIndex(page, item));
}

// Realises the current option's palette in the control's DC as a foreground palette; the entries mapped.
UINT RealizeIconPalette(HWND control, HPALETTE palette)
{
  if (control == nullptr || palette == nullptr) return 0;
  HDC dc = GetDC(control);
  if (dc == nullptr) return 0;
  // FALSE asks for a foreground palette. The palette returned is selected back before the DC is
  // released, so the DC does not leave with the option's palette still in it.
  HPALETTE old = SelectPalette(dc, palette, FALSE);
  const UINT mapped = RealizePalette(dc);
  if (old != nullptr) (void)SelectPalette(dc, old, FALSE);
  ReleaseDC(control, dc);
  // The error code is turned into 0, so callers can take a result above 0 as "colours were mapped,
  // repaint".
  return mapped == GDI_ERROR ? 0 : mapped;
}

// Does not choose the icon itself: it realises the palette and invalidates the control, and the
// WM_PAINT that follows lets ctl_ValueIconWndProc fetch the icon of the option current at that
// time.
void RefreshValueIcon(ItemContext* context, const PageItemRecord* item, const ValueIconSpec* spec)
{
  HWND page = context->pageWindow;
  HWND control = GetDlgItem(page, item->controlId);
  (void)RealizeIconPalette(control, CurrentPalette(page, item));
  // Only the lowest bit of each field counts. applyState 1 with keepState 0 applies the item's
  // state; applyState 1 with keepState 1 leaves the control's visibility and enabling alone.
  if (spec != nullptr && (spec->applyState & 1) != 0 && (spec->keepState & 1) == 0) {
    (void)ctl_ApplyItemState(page, item, nullptr);
  }
  if (control != nullptr) InvalidateRect(control, nullptr, TRUE);
}

// Sizes the control to one system icon inside its frame and subclasses it. 0 when it cannot be prepared.
int PrepareValueIcon(ItemContext* context, const PageItemRecord* item, const ValueIconSpec* spec)
{
  HWND page = context->pageWindow;
  HWND control = GetDlgItem(page, item->controlId);
  if (control == nullptr || ddm_OptionListCount(sheet_GetActiveOptionList(page, item)) < 1) return 0;
  RECT window{};
  RECT client{};
  if (!GetWindowRect(control, &window) || !GetClientRect(control, &client)) return 0;
  // SetWindowPos takes the outer size, so the frame has to be added to the icon size. A control 40
  // wide with a client area 36 wide has a frame of 4; a 32 pixel icon then needs a width of 36.
  const int frameX = (window.right - window.left) - (client.right - client.left);
  const int frameY = (window.bottom - window.top) - (client.bottom - client.top);
  SetWindowPos(control, nullptr, 0, 0, GetSystemMetrics(SM_CXICON) + frameX, GetSystemMetrics(SM_CYICON) + frameY,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  auto saved = reinterpret_cast<void*>(GetWindowLongPtrW(control, GWLP_WNDPROC));
  // The old procedure is stored before the new one is installed, because ctl_ValueIconWndProc
  // looks it up for each message it receives and has nothing to forward to without it.
  if (sheet_AddPageResource(PAGE_RESOURCE_ICON_PROC, page, item->controlId, page, saved) == SHEET_RESOURCE_FAILED) {
    return 0;
  }
  // Without subclassing the record is taken back, so that its presence keeps meaning "this control
  // is subclassed" for ctl_ValueIconProc and UnsubclassValueIcon. The control keeps its new size.
  if (spec == nullptr || spec->subclass != 1) {
    (void)sheet_RemovePageResource(PAGE_RESOURCE_ICON_PROC, page, item->controlId, page);
    return 0;
  }
  SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ctl_ValueIconWndProc));
  return 1;
}

// The stored record is both the saved procedure and the mark of a subclassed control, so a second
// call finds nothing and returns. The procedure is put back before the record goes, since
// ctl_ValueIconWndProc depends on the record. If the control no longer exists, the record is still
// removed.
void UnsubclassValueIcon(ItemContext* context, const PageItemRecord* item)
{
  HWND page = context->pageWindow;
  void* saved = sheet_FindPageResource(PAGE_RESOURCE_ICON_PROC, page, item->controlId, page);
  if (saved == nullptr) return;
  HWND control = GetDlgItem(page, item->controlId);
  if (control != nullptr) SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(saved));
  (void)sheet_RemovePageResource(PAGE_RESOURCE_ICON_PROC, page, item->controlId, page);
}

}  // namespace

// ---- Display states ------------------------------------------------------------------------------------------

int ctl_ShowByState(HWND control, SHORT state)
{
  if (control == nullptr) return 0;
  // A hidden control is disabled as well, because a dialog's keyboard mnemonic can still reach a
  // control that is hidden but enabled.
  if (state == CTL_STATE_HIDDEN) {
    EnableWindow(control, FALSE);
    ShowWindow(control, SW_HIDE);
    return 1;
  }
  ShowWindow(control, SW_SHOW);
  // Only the two disabled states turn input off. Any other code, 0 included, leaves the control
  // shown and enabled.
  EnableWindow(control, state == CTL_STATE_DISABLED || state == CTL_STATE_SHOWN_DISABLED ? FALSE : TRUE);
  return 1;
}

// Differs from ctl_ShowByState in one state: a selectable combo box is shown but disabled, where
// the general rule would enable it. An edit control becomes read-only in the same state.
int ctl_ShowComboByState(HWND control, SHORT state)
{
  if (control == nullptr) return 0;
  if (state == CTL_STATE_SELECTABLE) {
    ShowWindow(control, SW_SHOW);
    EnableWindow(control, FALSE);
    return 1;
  }
  return ctl_ShowByState(control, state);
}

// Each state sets visibility, enabling and the read-only style together, so nothing is left over
// from the state before. Without the EM_SETREADONLY calls that clear the style, an edit that had
// once been selectable would stay read-only. The unnamed parameter receives the control id and is
// not used.
int ctl_ShowEditByState(HWND edit, LONG, SHORT state)
{
  if (edit == nullptr) return 0;
  switch (state) {
    case CTL_STATE_DISABLED:
      ShowWindow(edit, SW_SHOW);
      SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
      EnableWindow(edit, FALSE);
      break;
    case CTL_STATE_HIDDEN:
      SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
      EnableWindow(edit, FALSE);
      ShowWindow(edit, SW_HIDE);
      break;
    case CTL_STATE_SELECTABLE:
      ShowWindow(edit, SW_SHOW);
      EnableWindow(edit, TRUE);
      // Read-only but enabled: the user can still select and copy the text, but not type in it.
      SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
      break;
    default:  // 15 and the rest: shown, enabled, writable
      ShowWindow(edit, SW_SHOW);
      EnableWindow(edit, TRUE);
      SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
      break;
  }
  return 1;
}

// Reads the item's state and applies it by the rule of its control class. On a null item or an
// unreadable state it returns 0 and touches neither the control nor the caller's variable.
int ctl_ApplyItemState(HWND page, const PageItemRecord* item, SHORT* state)
{
  SHORT shown = 0;
  if (item == nullptr || !sheet_GetItemDisplayState(page, item, &shown, nullptr)) return 0;
  // Reported before the control is looked up, so the caller gets the state even when the control
  // does not exist and the result is 0.
  if (state != nullptr) *state = shown;
  HWND control = GetDlgItem(page, item->controlId);
  switch (item->controlClass) {
    case CTL_CLASS_EDIT: return ctl_ShowEditByState(control, item->controlId, shown);
    case CTL_CLASS_COMBO: return ctl_ShowComboByState(control, shown);
    default: return ctl_ShowByState(control, shown);
  }
}

// The list ends with a zero id and is rebuilt at each call. With {5, 9, 0} in the context,
// appending {0, 12} counts 2 old ids, allocates 2 + 2 + 1 = 5 entries and leaves {5, 9, 12, 0, 0}.
// Duplicates are kept. With a count of 0 the list is only copied, or created empty.
int ctl_AppendChangedIds(ItemContext* context, const WORD* ids, LONG count)
{
  if (context == nullptr || count < 0 || (count > 0 && ids == nullptr)) return 0;
  LONG old = 0;
  while (context->changedIds != nullptr && context->changedIds[old] != 0) ++old;
  // GPTR clears the block, and that provides the terminating zero: the loops below never write
  // one.
  auto* list = static_cast<WORD*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(old + count + 1) * sizeof(WORD)));
  if (list == nullptr) return 0;
  if (old > 0) std::memcpy(list, context->changedIds, static_cast<size_t>(old) * sizeof(WORD));
  // A zero id would end the list early: it is skipped.
  LONG used = old;
  for (LONG i = 0; i < count; ++i) {
    if (ids[i] != 0) list[used++] = ids[i];
  }
  // The old list is released only after its ids were copied, so a failed allocation leaves the
  // context's list as it was. The context owns the new block, which the next append frees with
  // GlobalFree.
  if (context->changedIds != nullptr) GlobalFree(context->changedIds);
  context->changedIds = list;
  return 1;
}

// The label is everything before the last carriage return: "A\rB\rC" gives "A\rB", and a text
// without one is taken whole. The result is always terminated when there is room for it; a
// capacity of 4 holds at most 3 characters.
void ctl_OptionLabel(LPCWSTR text, WCHAR* out, int capacity)
{
  if (out == nullptr || capacity < 1) return;
  out[0] = 0;
  if (text == nullptr) return;
  const WCHAR* end = nullptr;
  for (const WCHAR* p = text; *p != 0; ++p) {
    // The scan goes on after a match, so the last carriage return wins, as in
    // ctl_OptionDescription. Both must use the same one for label and description to fit together.
    if (*p == kCarriageReturn) end = p;
  }
  int length = 0;
  while (text[length] != 0 && (end == nullptr || text + length < end)) ++length;
  if (length > capacity - 1) length = capacity - 1;
  std::memcpy(out, text, static_cast<size_t>(length) * sizeof(WCHAR));
  out[length] = 0;
}

// Returns a pointer into the given text, not a copy, so it is valid only as long as that text.
// Null means there is no carriage return; a carriage return at the very end gives an empty
// description instead.
LPCWSTR ctl_OptionDescription(LPCWSTR text)
{
  if (text == nullptr) return nullptr;
  LPCWSTR after = nullptr;
  for (LPCWSTR p = text; *p != 0; ++p) {
    if (*p == kCarriageReturn) after = p + 1;
  }
  return after;
}

// ---- Class handlers ------------------------------------------------------------------------------------------

LONG_PTR ctl_CheckBoxProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                          const void*)
{
  // For WM_COMMAND the result is 0 when the click was dealt with, a refused change included, and 1
  // when it was not. Other messages give 0.
  if (context == nullptr || item == nullptr) return message == WM_COMMAND ? 1 : 0;
  if (IsRefresh(message, lParam)) {
    ShowCheck(context, item);
    return 0;
  }
  if (message != WM_COMMAND) return 0;
  if (HIWORD(wParam) != BN_CLICKED) return 1;
  HWND page = context->pageWindow;
  if (GetDlgItem(page, item->controlId) == nullptr) return 1;
  // The reverse of ShowCheck: a checked box proposes option 0, a clear one option 1. With a longer
  // list, options from 2 on show as clear, but a click never proposes them.
  const LONG option = IsDlgButtonChecked(page, item->controlId) == BST_CHECKED ? 0 : 1;
  switch (ProposeOption(context, item, option)) {
    case BIND_CHANGED:
    case BIND_SAME_VALUE: return 0;
    // The click has already changed the box, so it is drawn again from the option that is still
    // current.
    case BIND_REFUSED: ShowCheck(context, item); return 0;
    default: return 1;
  }
}

LONG_PTR ctl_RadioProc(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord* item,
                       const void* data)
{
  const auto* spec = static_cast<const RadioGroupSpec*>(data);
  if (context == nullptr || item == nullptr) return message == WM_COMMAND ? 1 : 0;
  const LONG position = RadioPosition(spec, item->controlId);
  if (IsRefresh(message, lParam)) {
    if (position >= 0) (void)RefreshRadioButton(context, item, spec, position);
    return 0;
  }
  if (message != WM_COMMAND) return 0;
  HWND page = context->pageWindow;
  // The notification code is not examined; what counts is that this button is now checked. A
  // repeated notification proposes the option already set, which BIND_SAME_VALUE answers with 0.
  if (position < 0 || IsDlgButtonChecked(page, item->controlId) != BST_CHECKED) return 1;
  switch (ProposeOption(context, item, position)) {
    case BIND_CHANGED:
    case BIND_SAME_VALUE: return 0;
    case BIND_REFUSED: {
      // The unchanged option's button is checked again and every button's state evaluated anew.
      int ok = 1;
      // The &= keeps the loop going after a failure, so the remaining buttons are refreshed too
      // and only the result records the failure.
      for (LONG i = 0; i < spec->count; ++i) ok &= RefreshRadioButton(context, item, spec, i);
      return ok != 0 ? 0 : 1;
    }
    default: return 1;
  }
}

// Proposes nothing: the setting is resolved with no type and no value, just to learn its outcome,
// and the control is shown by that. If this fails, the control keeps its state.
LONG_PTR ctl_StatusProc(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord* item,
                        const void*)
{
  if (context == nullptr || item == nullptr || !IsRefresh(message, lParam)) return 0;
  HWND page = context->pageWindow;
  const SheetState* state = sheet_GetPageState(page);
  const WORD id = static_cast<WORD>(sheet_GetActiveSettingId(page, item));
  ChangeSet* set = cst_CreateChangeSet();
  if (state == nullptr || set == nullptr) {
    (void)cst_FreeChangeSet(set);
    return 0;
  }
  if (cst_ResolveChange(CST_MODE_ALL, state->printer, state->driver, context->settings, context->printerData,
                        nullptr, id, 0, nullptr, set, nullptr, 0) == CST_OK) {
    SHORT shown = set->outcome;
    // On a sheet that may not be edited an outcome is lowered to disabled, except that hidden
    // stays hidden and 0 passes unchanged.
    if (state->mayEdit == 0 && shown != 0 && shown != CTL_STATE_HIDDEN) shown = CTL_STATE_DISABLED;
    (void)ctl_ShowByState(GetDlgItem(page, item->controlId), shown);
  }
  (void)cst_FreeChangeSet(set);
  return 0;
}

LONG_PTR ctl_ValueLabelProc(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord* item,
                            const void* data)
{
  const auto* spec = static_cast<const ValueLabelSpec*>(data);
  if (context == nullptr || item == nullptr || spec == nullptr || !IsRefresh(message, lParam)) return 0;
  HWND page = context->pageWindow;
  switch (spec->kind) {
    case VALUE_LABEL_OPTION_TEXT: {
      const LPCWSTR text = ddm_OptionListText(sheet_GetActiveOptionList(page, item),
                                              sheet_GetActiveOptionIndex(page, item));
      // When the option has no text, the label keeps what it showed before, but its display state
      // is still applied below.
      if (text != nullptr) SetDlgItemTextW(page, item->controlId, text);
      break;
    }
    case VALUE_LABEL_STRING: {
      WCHAR text[kLabelStringChars] = {};
      if (spec->stringId > 0 && uiu_LoadString(static_cast<UINT>(spec->stringId), text, kLabelStringChars) > 0) {
        SetDlgItemTextW(page, item->controlId, text);
      }
      break;
    }
    case VALUE_LABEL_STATE_ONLY: break;
    // An unknown kind leaves at once, without the display state that the three known kinds get.
    default: return 0;
  }
  (void)ctl_ApplyItemState(page, item, nullptr);
  return 0;
}

LONG_PTR ctl_DescriptionProc(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord* item,
                             const void* data)
{
  const auto* spec = static_cast<const DescriptionSpec*>(data);
  if (context == nullptr || item == nullptr || !IsRefresh(message, lParam)) return 0;
  HWND page = context->pageWindow;
  // This must come before the lookups below, which read the item's active binding. If the leader's
  // binding cannot be followed, neither text nor state is touched.
  if (spec != nullptr && spec->leaderControlId != PAGE_NONE &&
      !sheet_FollowItemBinding(page, context, item, context->pageIndex, spec->leaderControlId)) {
    return 0;
  }
  const OptionList* list = sheet_GetActiveOptionList(page, item);
  // For a range, text 0 is used whatever the current index is.
  const LONG option = ddm_OptionListShape(list) == DDM_SHAPE_RANGE ? 0 : sheet_GetActiveOptionIndex(page, item);
  const LPCWSTR description = ctl_OptionDescription(ddm_OptionListText(list, option));
  // The text is set even when the option has no description, so that the previous option's
  // description does not stay on the page.
  SetDlgItemTextW(page, item->controlId, description != nullptr ? description : u"");
  (void)ctl_ApplyItemState(page, item, nullptr);
  return 0;
}

// The first activation subclasses and sizes the control, later ones only refresh it, and apply or
// reset undoes the subclassing. Since that removes the record, the next activation prepares the
// control again.
LONG_PTR ctl_ValueIconProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                           const void* data)
{
  const auto* spec = static_cast<const ValueIconSpec*>(data);
  if (context == nullptr || item == nullptr) return 0;
  HWND page = context->pageWindow;
  HWND control = GetDlgItem(page, item->controlId);
  const UINT code = ctl_NotifyCode(message, lParam);
  if (code == PSN_SETACTIVE) {
    if (sheet_FindPageResource(PAGE_RESOURCE_ICON_PROC, page, item->controlId, page) == nullptr &&
        !PrepareValueIcon(context, item, spec)) {
      return 0;
    }
    RefreshValueIcon(context, item, spec);
    return 0;
  }
  if (code == PSN_APPLY || code == PSN_RESET) {
    UnsubclassValueIcon(context, item);
    return 0;
  }
  switch (message) {
    case PAGE_MSG_REFRESH: RefreshValueIcon(context, item, spec); return 0;
    case WM_PALETTECHANGED:
      // wParam names the window that realised its palette. Realising again in answer to the
      // control's own change would set off the same message once more.
      if (reinterpret_cast<HWND>(wParam) == control) return 0;
      [[fallthrough]];
    case WM_QUERYNEWPALETTE: {
      const UINT mapped = RealizeIconPalette(control, CurrentPalette(page, item));
      // Repaints only when colours were actually mapped; the count is also the answer to the
      // palette message.
      if (mapped > 0 && control != nullptr) InvalidateRect(control, nullptr, TRUE);
      return static_cast<LONG_PTR>(mapped);
    }
    case PAGE_MSG_ITEM_2530:
      // The caller passes the address of a pointer and receives the item's own spec, which may be
      // null, not a copy. 1 means no address was given.
      if (lParam == 0) return 1;
      *reinterpret_cast<const ValueIconSpec**>(lParam) = spec;
      return 0;
    default: return 0;
  }
}

// Runs in place of the control's own procedure between PrepareValueIcon and UnsubclassValueIcon.
// It finds the saved procedure by parent window and control id, so neither may change while the
// control is subclassed.
LRESULT ctl_ValueIconWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  HWND page = GetParent(window);
  const LONG controlId = GetDlgCtrlID(window);
  auto saved = reinterpret_cast<WNDPROC>(sheet_FindPageResource(PAGE_RESOURCE_ICON_PROC, page, controlId, page));
  // WM_SHOWWINDOW goes to the default procedure and is not passed to the saved one.
  if (message == WM_SHOWWINDOW) {
    (void)DefWindowProcW(window, message, wParam, lParam);
    return 0;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    (void)BeginPaint(window, &paint);
    LONG pageIndex = PAGE_PLAIN_DIALOG;
    // The page writes its index through lParam. The preset value remains if the page does not
    // answer, and the icon is then left alone.
    SendMessageW(page, PAGE_MSG_QUERY_INDEX, 0, reinterpret_cast<LPARAM>(&pageIndex));
    if (pageIndex != PAGE_PLAIN_DIALOG) {
      const PageItemRecord* item = sheet_FindItemByControlId(page, pageIndex, controlId);
      const LONG option = sheet_GetActiveOptionIndex(page, item);
      // The icon is looked up at paint time, so a changed option needs only an invalidated control
      // to appear. A negative index or a missing icon keeps the one already shown.
      HICON icon = option >= 0 ? ddm_OptionListIcon(sheet_GetActiveOptionList(page, item), option) : nullptr;
      if (icon != nullptr) SendMessageW(window, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    }
    EndPaint(window, &paint);
  }
  return saved != nullptr ? CallWindowProcW(saved, window, message, wParam, lParam) : 0;
}
