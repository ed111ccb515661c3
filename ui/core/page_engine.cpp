// The page engine: message and class tables, the common push-button items, dispatch, broadcasts and the engine's
// own slot handlers.
#include "ui/core/page_engine.h"

#include <array>

#include "ui/core/item_binding.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

// ---- Class table ---------------------------------------------------------------------------------------------

struct ClassRow {
  WORD controlClass;
  ItemHandler handler;
};

// Fourteen classes in this order, ended by a row of class 0; classes 0 and 3 have no default handler.
constexpr ClassRow kClassTable[] = {
    {CTL_CLASS_COMBO, ctl_ComboBoxProc},         {CTL_CLASS_LIST, ctl_ListBoxProc},
    {CTL_CLASS_EDIT, ctl_EditBoxProc},           {CTL_CLASS_RADIO, ctl_RadioProc},
    {CTL_CLASS_PUSH_BUTTON, ctl_PushButtonProc}, {CTL_CLASS_CHECK_BOX, ctl_CheckBoxProc},
    {CTL_CLASS_SCROLL_BAR, ctl_ScrollBarProc},   {CTL_CLASS_SPIN, ctl_SpinProc},
    {CTL_CLASS_VALUE_LABEL, ctl_ValueLabelProc}, {CTL_CLASS_DESCRIPTION, ctl_DescriptionProc},
    {CTL_CLASS_TRACKBAR, ctl_TrackbarProc},      {CTL_CLASS_VALUE_ICON, ctl_ValueIconProc},
    {CTL_CLASS_PICTURE, pic_PictureClassProc},   {CTL_CLASS_STATUS, ctl_StatusProc},
    {0, nullptr},
};
// Fourteen classes plus the end row make 15; a class added to the table needs this number raised
// with it.
static_assert(std::size(kClassTable) == 15);

// ---- Common push-button items -------------------------------------------------------------------------------

constexpr ButtonSpec kOkSpec{BUTTON_ACTION_OK, nullptr};
constexpr ButtonSpec kCancelSpec{BUTTON_ACTION_CANCEL, nullptr};
constexpr ButtonSpec kDefaultsSpec{BUTTON_ACTION_DEFAULTS, nullptr};
constexpr ButtonSpec kHelpSpec{BUTTON_ACTION_HELP, nullptr};
// The common records store the address of this constant rather than its value, so it has to live
// at namespace scope as long as they do.
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;

// Builds a record with no handler of its own, so a message for the button falls through to the
// class default, ctl_PushButtonProc, which receives the spec as its class data. Null flags leave
// the button without the keep-enabled flag.
constexpr PageItemRecord CommonButton(LONG control, const ButtonSpec* spec, const WORD* flags)
{
  return PageItemRecord{control, 0, nullptr, CTL_CLASS_PUSH_BUTTON, nullptr, spec, PAGE_NONE, PAGE_NONE, flags};
}

// Restore defaults alone is not kept enabled when the user may not edit.
constexpr PageItemRecord kCommonItems[PAGE_COMMON_ITEM_COUNT] = {
    CommonButton(PAGE_CONTROL_OK, &kOkSpec, &kKeepEnabled),
    CommonButton(PAGE_CONTROL_CANCEL, &kCancelSpec, &kKeepEnabled),
    CommonButton(PAGE_CONTROL_ESCAPE, &kCancelSpec, &kKeepEnabled),
    CommonButton(PAGE_CONTROL_DEFAULTS, &kDefaultsSpec, nullptr),
    CommonButton(PAGE_CONTROL_HELP, &kHelpSpec, &kKeepEnabled),
};

// ---- Message table -------------------------------------------------------------------------------------------

// One row per slot; the handler of each page kind (1 tab, 3 sub-sheet tab, 4 sub-dialog).
struct MessageRow {
  UINT message;
  // Compared only while the lookup walks the WM_NOTIFY rows; rows of other messages hold 0.
  UINT code;  // the NMHDR code of a WM_NOTIFY row
  // A null handler still gives the message a slot: the lookup succeeds, and
  // sheet_OverrideSlotHandler can put a page's own handler there. Without one,
  // sheet_DispatchPageMessage answers 0.
  SlotHandler kind1;
  SlotHandler kind3;
  SlotHandler kind4;
};

constexpr MessageRow Same(UINT message, SlotHandler handler, UINT code = 0)
{
  return MessageRow{message, code, handler, handler, handler};
}

// A row's index is its slot number, so inserting or moving a row renumbers the slots after it:
// WM_VSCROLL is slot 8 in the print build and 14 in the fax build. The WM_NOTIFY rows must stay
// together, because the lookup starts at the first of them and gives up at the first row of
// another message.
constexpr MessageRow kMessageTable[] = {
    {WM_COMMAND, 0, sheet_OnSheetPageCommand, sheet_OnControlMessage, sheet_OnControlMessage},
    {WM_INITDIALOG, 0, sheet_OnInitSheetPage, sheet_OnInitSubSheetPage, sheet_OnInitSubDialog},
    Same(WM_NOTIFY, sheet_OnSetActive, PSN_SETACTIVE),
    Same(WM_NOTIFY, sheet_OnKillActive, PSN_KILLACTIVE),
    Same(WM_NOTIFY, sheet_OnReset, PSN_RESET),
    Same(WM_NOTIFY, sheet_OnApply, PSN_APPLY),
    Same(WM_NOTIFY, sheet_OnHelp, PSN_HELP),
    Same(WM_NOTIFY, nullptr, TCN_SELCHANGE),
#if defined(MIREL_BUILD_FAX)
    Same(WM_NOTIFY, sheet_OnControlMessage, LVN_ITEMCHANGED),
    Same(WM_NOTIFY, sheet_OnControlMessage, NM_DBLCLK),
    Same(WM_NOTIFY, sheet_OnControlMessage, NM_SETFOCUS),
    Same(WM_WINDOWPOSCHANGED, sheet_OnControlMessage),
    Same(PAGE_MSG_ITEM_2534, sheet_OnControlMessage),
    Same(PAGE_MSG_ITEM_2535, sheet_OnControlMessage),
#endif
    Same(WM_VSCROLL, sheet_OnControlMessage),
    Same(WM_HSCROLL, sheet_OnControlMessage),
    Same(WM_HELP, sheet_OnHelp),
    Same(WM_CONTEXTMENU, sheet_OnHelp),
    Same(WM_MEASUREITEM, sheet_OnMeasureItem),
    Same(WM_DRAWITEM, sheet_OnControlMessage),
    Same(WM_ERASEBKGND, nullptr),
    Same(WM_VKEYTOITEM, sheet_OnControlMessage),
    Same(WM_QUERYNEWPALETTE, sheet_OnBroadcastMessage),
    Same(WM_PALETTECHANGED, sheet_OnBroadcastMessage),
    Same(WM_PAINT, sheet_OnBroadcastMessage),
    Same(WM_MOUSEMOVE, nullptr),
    Same(WM_DESTROY, sheet_OnDestroy),
    Same(WM_CTLCOLORSTATIC, nullptr),
    Same(PAGE_MSG_QUERY_INDEX, sheet_OnQueryPageIndex),
    Same(PAGE_MSG_ITEM_2530, sheet_OnControlMessage),
    Same(PAGE_MSG_ITEM_2531, sheet_OnControlMessage),
    Same(PAGE_MSG_SHOW_WARNINGS, sheet_OnShowWarnings),
    Same(PAGE_MSG_PICTURE_CLICKED, sheet_OnPictureClicked),
    Same(PAGE_MSG_ITEM_2533, sheet_OnControlMessage),
};
// PAGE_SLOT_COUNT also bounds the lookup loops and the override's range check, so a new row must
// be counted in the header for each build that contains it.
static_assert(std::size(kMessageTable) == PAGE_SLOT_COUNT);

// The default case stands for the sub-dialog kind; sheet_LookUpMessageHandler has already turned
// away kinds other than 1, 3 and 4.
SlotHandler HandlerOfKind(const MessageRow& row, SHORT pageKind)
{
  switch (pageKind) {
    case PAGE_KIND_SHEET: return row.kind1;
    case PAGE_KIND_SUBSHEET: return row.kind3;
    default: return row.kind4;
  }
}

// Gate of sheet_OnControlMessage. A table row naming that handler is not enough: a message absent
// from this list is answered with 1 and reaches no item.
bool IsRoutedMessage(UINT message)
{
  switch (message) {
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_VKEYTOITEM:
    case WM_WINDOWPOSCHANGED:
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL: return true;
    default: return message >= PAGE_MSG_ITEM_2530 && message <= PAGE_MSG_ITEM_2535;
  }
}

// Calls the item's own handler, else its class default, with that default stored in the context for the call.
LONG_PTR CallItem(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item)
{
  // Stored even when the item has its own handler, which can then pass on to the class default
  // what it does not treat itself.
  context->classDefaultHandler = ctl_LookUpClassHandler(item->controlClass);
  const ItemHandler handler = item->handler != nullptr ? item->handler : context->classDefaultHandler;
  return handler != nullptr ? handler(context, message, wParam, lParam, item, item->classData) : 0;
}

// After a handler that recorded a change: one refresh with its ids, then the status and list are cleared.
void RefreshAfterChange(ItemContext* context)
{
  // With any other status the id list stays in the context, and sheet_DispatchPageMessage frees it
  // when the message ends.
  if (context->changeStatus != 1) return;
  (void)sheet_RefreshPage(context, context->changedIds);
  context->changeStatus = 0;
  if (context->changedIds != nullptr) GlobalFree(context->changedIds);
  // The null keeps sheet_DispatchPageMessage from freeing the same block a second time. The free
  // itself has to follow the refresh, which is handed the list.
  context->changedIds = nullptr;
}

}  // namespace

// ---- Tables ----------------------------------------------------------------------------------------------------

ItemHandler ctl_LookUpClassHandler(WORD controlClass)
{
  for (const ClassRow& row : kClassTable) {
    if (row.controlClass == 0) break;
    if (row.controlClass == controlClass) return row.handler;
  }
  return nullptr;
}

// The result points into a static table, so it stays valid after the call and must not be freed.
const PageItemRecord* sheet_FindControlItem(LONG controlId)
{
  for (const PageItemRecord& item : kCommonItems) {
    if (item.controlId == controlId) return &item;
  }
  return nullptr;
}

// ---- Dispatch --------------------------------------------------------------------------------------------------

int sheet_LookUpMessageHandler(UINT message, WPARAM, LPARAM lParam, SHORT pageKind, SlotHandler* handler, int* slot)
{
  // Set before the first check so that each failing return leaves PAGE_SLOT_NONE. The handler
  // pointer is not written on failure, so callers must look at the answer before using it.
  if (slot != nullptr) *slot = PAGE_SLOT_NONE;
  if (pageKind != PAGE_KIND_SHEET && pageKind != PAGE_KIND_SUBSHEET && pageKind != PAGE_KIND_SUBDIALOG) return 0;
  int row = 0;
  while (row < PAGE_SLOT_COUNT && kMessageTable[row].message != message) ++row;
  if (row == PAGE_SLOT_COUNT) return 0;
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr) return 0;
    // Continues from slot 2, the first WM_NOTIFY row. PSN_APPLY, for example, passes slots 2, 3
    // and 4 and stops at 5; a code with no row runs on to the first row of another message and
    // fails the check below.
    while (row < PAGE_SLOT_COUNT && kMessageTable[row].message == WM_NOTIFY && kMessageTable[row].code != header->code) {
      ++row;
    }
    if (row == PAGE_SLOT_COUNT || kMessageTable[row].message != WM_NOTIFY) return 0;
  }
  if (slot != nullptr) *slot = row;
  if (handler != nullptr) *handler = HandlerOfKind(kMessageTable[row], pageKind);
  return 1;
}

// An answer of 1 means both slots are valid, not that the handler was replaced. A failed lookup's
// slot of -1 is out of range, so it yields 0 and leaves the handler alone.
int sheet_OverrideSlotHandler(SlotHandler own, int ownSlot, SlotHandler* handler, int slot)
{
  if (handler == nullptr || ownSlot < 0 || ownSlot >= PAGE_SLOT_COUNT || slot < 0 || slot >= PAGE_SLOT_COUNT) return 0;
  if (ownSlot == slot) *handler = own;
  return 1;
}

INT_PTR sheet_DispatchPageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                  SHORT pageKind, SlotHandler handler)
{
  if (handler == nullptr) return 0;
  DispatchFrame frame{nullptr, nullptr, 0, pageKind};
  // A page without an item table is still dispatched, with an empty frame; handlers must therefore
  // accept null items and a count of 0.
  if (!sheet_GetPageItems(page, pageIndex, &frame.items, &frame.count)) {
    frame.items = nullptr;
    frame.count = 0;
  }
  HWND owner = nullptr;
  // A tab's owner is its parent window, while the other kinds take the owner recorded in their
  // session, or null when there is no session.
  if (pageKind == PAGE_KIND_SHEET) {
    owner = GetParent(page);
  } else if (const SheetSession* session = sheet_GetSession(page); session != nullptr) {
    owner = session->owner;
  }
  // GPTR zeroes the block, so the change status and id list start empty before the context is
  // initialised.
  auto* context = static_cast<ItemContext*>(GlobalAlloc(GPTR, sizeof(ItemContext)));
  if (context == nullptr) return 0;
  (void)sheet_InitItemContext(context, page, owner, pageIndex, static_cast<LONG>(message), pageKind);
  frame.context = context;
  // Frame and context live only for this call, so a handler must not keep either pointer. A
  // message dispatched from inside the handler gets a context of its own.
  const INT_PTR result = handler(page, message, wParam, lParam, pageIndex, &frame);
  // Catches ids that a handler recorded but no refresh consumed. This must come before the context
  // is freed, since the pointer is read from it.
  if (context->changedIds != nullptr) GlobalFree(context->changedIds);
  GlobalFree(context);
  return result;
}

LONG_PTR sheet_BroadcastToItems(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* items, LONG count, LONG_PTR defaultResult)
{
  LONG_PTR result = defaultResult;
  if (context == nullptr || items == nullptr) return result;
  for (LONG i = 0; i < count; ++i) {
    const PageItemRecord* item = &items[i];
    context->classDefaultHandler = ctl_LookUpClassHandler(item->controlClass);
    const ItemHandler handler = item->handler != nullptr ? item->handler : context->classDefaultHandler;
    if (handler == nullptr) continue;
    // The context may have been made for a different message, as when a refresh is broadcast while
    // a command is being handled, so it is updated to the one the items now receive.
    context->message = static_cast<LONG>(message);
    const LONG_PTR answer = handler(context, message, wParam, lParam, item, item->classData);
    // With a default of 0, answers of 5, 0, 7, 0 give 7: default answers do not erase an earlier
    // result, but a later different one replaces it.
    if (answer == defaultResult) continue;
    // The first item refusing a sub-dialog's OK decides; no later item is asked.
    if (message == PAGE_MSG_SUBDIALOG_OK) return answer;
    result = answer;
  }
  return result;
}

const PageItemRecord* sheet_FindMessageItem(HWND page, UINT message, WPARAM wParam, LPARAM lParam,
                                            const PageItemRecord* items, LONG count)
{
  // These messages carry the control's window in lParam, while wParam holds a key or scroll code
  // that could be mistaken for a control id.
  if (message == WM_VKEYTOITEM || message == WM_HSCROLL || message == WM_VSCROLL) {
    const auto control = reinterpret_cast<HWND>(lParam);
    // A window's own scroll bar sends a null lParam, so it belongs to no item.
    if (control == nullptr || items == nullptr) return nullptr;
    for (LONG i = 0; i < count; ++i) {
      // Records without a control are skipped before GetDlgItem is asked for their id.
      if (items[i].controlId != PAGE_NONE && GetDlgItem(page, items[i].controlId) == control) return &items[i];
    }
    return nullptr;
  }
  LONG controlId = static_cast<LONG>(wParam);
  if (message == WM_COMMAND) {
    // The high word is the notification code and must be dropped: 0x00010444 becomes 0x0444, which
    // is 1092, the OK button.
    controlId = LOWORD(wParam);
  } else if (message == WM_WINDOWPOSCHANGED) {
    // This message names no control, so it goes to the page's first record whose control id is
    // PAGE_NONE.
    controlId = PAGE_NONE;
  }
  // The page's table is searched before the common buttons, so a page can list one of their ids to
  // replace that button's behaviour.
  for (LONG i = 0; items != nullptr && i < count; ++i) {
    if (items[i].controlId == controlId) return &items[i];
  }
  return sheet_FindControlItem(controlId);
}

// ---- The engine's slot handlers --------------------------------------------------------------------------------

INT_PTR sheet_OnSheetPageCommand(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                 DispatchFrame* frame)
{
  if (message != WM_COMMAND) return 1;
  // The Esc key on a tab belongs to the property sheet, not to the page's Cancel item.
  if (wParam == static_cast<WPARAM>(PAGE_CONTROL_ESCAPE)) return 0;
  // The test above compares the whole wParam, so a notification from control 2 with a nonzero high
  // word still arrives here.
  return sheet_OnControlMessage(page, message, wParam, lParam, pageIndex, frame);
}

INT_PTR sheet_OnControlMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG, DispatchFrame* frame)
{
  if (frame == nullptr || frame->context == nullptr || !IsRoutedMessage(message)) return 1;
  const PageItemRecord* item = sheet_FindMessageItem(page, message, wParam, lParam, frame->items, frame->count);
  if (item == nullptr) return 1;
  ItemContext* context = frame->context;
  const LONG_PTR result = CallItem(context, message, wParam, lParam, item);
  RefreshAfterChange(context);
  // Cleared only after the refresh, because a broadcast on the same context writes this field for
  // each item it visits.
  context->classDefaultHandler = nullptr;
  return result;
}

// Windows can send this while the dialog's controls are still being created, before WM_INITDIALOG,
// so the height is found from the page and control id without using the frame.
INT_PTR sheet_OnMeasureItem(HWND page, UINT message, WPARAM, LPARAM lParam, LONG, DispatchFrame*)
{
  if (message != WM_MEASUREITEM) return 1;
  if (auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam); measure != nullptr) {
    measure->itemHeight = ctl_GetListEntryHeight(page, measure->CtlID);
  }
  return 0;
}

INT_PTR sheet_OnBroadcastMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LONG, DispatchFrame* frame)
{
  if (message != WM_QUERYNEWPALETTE && message != WM_PALETTECHANGED && message != WM_PAINT) return 1;
  // A null context or item table needs no check here; sheet_BroadcastToItems returns the default
  // for both.
  if (frame == nullptr) return 0;
  return sheet_BroadcastToItems(frame->context, message, wParam, lParam, frame->items, frame->count, 0);
}

INT_PTR sheet_OnQueryPageIndex(HWND page, UINT message, WPARAM, LPARAM lParam, LONG pageIndex, DispatchFrame*)
{
  if (message != PAGE_MSG_QUERY_INDEX) return 1;
  // lParam is an address in the sender's memory: only a message of the page's own thread may have it written.
  const bool ownThread = !InSendMessage() && GetWindowThreadProcessId(page, nullptr) == GetCurrentThreadId();
  // A refused write also answers 0, so a sender can notice it only by presetting its variable to a
  // value that is no page index.
  if (auto* index = reinterpret_cast<LONG*>(lParam); index != nullptr && ownThread) *index = pageIndex;
  return 0;
}

INT_PTR sheet_OnPictureClicked(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG, DispatchFrame* frame)
{
  if (message != PAGE_MSG_PICTURE_CLICKED || frame == nullptr || frame->context == nullptr) return 1;
  const PageItemRecord* item = sheet_FindMessageItem(page, message, wParam, lParam, frame->items, frame->count);
  if (item == nullptr) return 1;
  ItemContext* context = frame->context;
  const int result = sheet_CycleItemOption(context, item);
  // A cycle that answers 0 causes no refresh; ids it may have recorded are released when the
  // dispatch ends.
  if (result != 0) RefreshAfterChange(context);
  context->classDefaultHandler = nullptr;
  return result;
}
