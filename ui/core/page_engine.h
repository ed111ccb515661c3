// The page engine: the message tables of the page kinds, the class table of the control classes, the common
// push-button items, dispatch of a page's messages to its slot handlers and of control messages to the item that
// owns the control, broadcasts to every item, and the engine's own slot handlers.
#pragma once

#include "ui/core/page_tables.h"
#include "win/types.h"

// Private window messages of the pages.
constexpr UINT PAGE_MSG_REFRESH = 2524;            // broadcast to the items after a change (lParam: changed ids)
constexpr UINT PAGE_MSG_SUBDIALOG_OK = 2526;       // a nonzero answer refuses the sub-dialog's OK
constexpr UINT PAGE_MSG_SUBDIALOG_CANCEL = 2527;
constexpr UINT PAGE_MSG_SHOW_WARNINGS = 2528;      // posted by a page to itself
constexpr UINT PAGE_MSG_QUERY_INDEX = 2529;        // lParam: LONG* receiving the page index
constexpr UINT PAGE_MSG_ITEM_2530 = 2530;          // item messages: wParam is the addressed control id
constexpr UINT PAGE_MSG_ITEM_2531 = 2531;
constexpr UINT PAGE_MSG_PICTURE_CLICKED = 2532;    // wParam: the picture's control id
constexpr UINT PAGE_MSG_ITEM_2533 = 2533;
constexpr UINT PAGE_MSG_ITEM_2534 = 2534;
constexpr UINT PAGE_MSG_ITEM_2535 = 2535;

// Slots of the message table: the fax build has 34 rows, the print build lacks the six list-view, window-position
// and 2534/2535 rows and numbers its 28 slots in the remaining order.
#if defined(MIREL_BUILD_FAX)
constexpr int PAGE_SLOT_COUNT = 34;
#else
constexpr int PAGE_SLOT_COUNT = 28;
#endif
constexpr int PAGE_SLOT_NONE = -1;

// Control classes with a default handler.
constexpr WORD CTL_CLASS_COMBO = 1;
constexpr WORD CTL_CLASS_LIST = 2;
constexpr WORD CTL_CLASS_EDIT = 4;
constexpr WORD CTL_CLASS_RADIO = 5;
constexpr WORD CTL_CLASS_PUSH_BUTTON = 6;
constexpr WORD CTL_CLASS_CHECK_BOX = 7;
constexpr WORD CTL_CLASS_SCROLL_BAR = 8;
constexpr WORD CTL_CLASS_SPIN = 9;
constexpr WORD CTL_CLASS_VALUE_LABEL = 10;
constexpr WORD CTL_CLASS_DESCRIPTION = 11;
constexpr WORD CTL_CLASS_TRACKBAR = 12;
constexpr WORD CTL_CLASS_VALUE_ICON = 13;
constexpr WORD CTL_CLASS_PICTURE = 14;
constexpr WORD CTL_CLASS_STATUS = 15;

// Controls of the common push-button items, used when a page's table does not list them.
constexpr LONG PAGE_CONTROL_OK = 1092;
constexpr LONG PAGE_CONTROL_CANCEL = 1091;
constexpr LONG PAGE_CONTROL_ESCAPE = 2;             // IDCANCEL, also the Esc key
constexpr LONG PAGE_CONTROL_DEFAULTS = 1090;
constexpr LONG PAGE_CONTROL_HELP = 1341;
constexpr int PAGE_COMMON_ITEM_COUNT = 5;

// What a slot handler receives besides the message: the message's item context, the page's items and the kind.
struct DispatchFrame {
  ItemContext* context;
  const PageItemRecord* items;  // the page's table copy, or null
  LONG count;
  SHORT pageKind;
};

// A slot handler's answer is the dialog procedure's answer.
using SlotHandler = INT_PTR (*)(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                DispatchFrame* frame);

// ---- Tables ------------------------------------------------------------------------------------------------

// The default handler of a control class; null for classes 0 and 3 and any class outside 1-15.
ItemHandler ctl_LookUpClassHandler(WORD controlClass);
// The common push-button item of a control (1092, 1091, 2, 1090, 1341), or null.
const PageItemRecord* sheet_FindControlItem(LONG controlId);

// ---- Dispatch ----------------------------------------------------------------------------------------------

// 1 with the row's slot and the page kind's handler (which may be null) when the message has a row; 0 with slot
// PAGE_SLOT_NONE otherwise (for WM_NOTIFY lParam is the NMHDR whose code picks the row), or for a kind other
// than 1, 3 or 4.
int sheet_LookUpMessageHandler(UINT message, WPARAM wParam, LPARAM lParam, SHORT pageKind, SlotHandler* handler,
                               int* slot);
// Puts `own` in place of *handler when `ownSlot` is the message's slot. 0 when either slot is outside the table
// or the out pointer is null, else 1.
int sheet_OverrideSlotHandler(SlotHandler own, int ownSlot, SlotHandler* handler, int slot);
// Makes the message's item context, calls the handler with the page's frame and frees the context with its
// changed-id list. The handler's answer; 0 for a null handler or when the context cannot be had.
INT_PTR sheet_DispatchPageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                  SHORT pageKind, SlotHandler handler);
// Calls every item in table order (its own handler, else its class default; items with neither are skipped).
// The last answer that differed from `defaultResult`; for 2526 the first such answer ends the broadcast.
LONG_PTR sheet_BroadcastToItems(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* items, LONG count, LONG_PTR defaultResult);
// The item a control message is for: by control window for WM_VKEYTOITEM and the scroll messages, else by
// control id among the page's items and then the common push-button items. Null when none.
const PageItemRecord* sheet_FindMessageItem(HWND page, UINT message, WPARAM wParam, LPARAM lParam,
                                            const PageItemRecord* items, LONG count);

// ---- The engine's slot handlers ----------------------------------------------------------------------------

// WM_COMMAND of a tab: the Esc key's Cancel (wParam exactly 2) answers 0 unhandled; anything else is a control
// message.
INT_PTR sheet_OnSheetPageCommand(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                 DispatchFrame* frame);
// Routes to the owning item and refreshes the page once when its handler recorded a change. 1 for a message
// that is not routed or a control no item owns; else the handler's answer.
INT_PTR sheet_OnControlMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                               DispatchFrame* frame);
// MEASUREITEMSTRUCT.itemHeight from the list classes' entry height; 0.
INT_PTR sheet_OnMeasureItem(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                            DispatchFrame* frame);
// Palette and paint messages: a broadcast with default 0.
INT_PTR sheet_OnBroadcastMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                 DispatchFrame* frame);
// 2529: the page index written through lParam, only for a message of the page's own thread; 0.
INT_PTR sheet_OnQueryPageIndex(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                               DispatchFrame* frame);
// 2532: cycles the clicked picture's option and refreshes the page when that recorded a change. 1 when no item
// owns the control; else the cycle's answer.
INT_PTR sheet_OnPictureClicked(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                               DispatchFrame* frame);

// ---- Page lifecycle slot handlers (initialisation, activation, apply, reset, help, warnings, destroy) -------

INT_PTR sheet_OnInitSheetPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                              DispatchFrame* frame);
INT_PTR sheet_OnInitSubSheetPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                 DispatchFrame* frame);
INT_PTR sheet_OnInitSubDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                              DispatchFrame* frame);
INT_PTR sheet_OnSetActive(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                          DispatchFrame* frame);
// PSN_KILLACTIVE: the items' answer; nonzero keeps the user on the page, and the message result says so (TRUE)
// when the work is done, whatever messages the work sent to the page.
INT_PTR sheet_OnKillActive(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                           DispatchFrame* frame);
// PSN_APPLY: the items' answer; nonzero keeps the sheet open with message result PSNRET_INVALID, 0 leaves
// PSNRET_NOERROR.
INT_PTR sheet_OnApply(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame);
INT_PTR sheet_OnReset(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame);
INT_PTR sheet_OnHelp(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame);
INT_PTR sheet_OnShowWarnings(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                             DispatchFrame* frame);
INT_PTR sheet_OnDestroy(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                        DispatchFrame* frame);
// Sets and shows the labels of the items; with `refresh` only those whose settings changed.
int sheet_UpdateLabels(ItemContext* context, const PageItemRecord* items, LONG count, int refresh);

// ---- Control classes --------------------------------------------------------------------------------------

// The default handlers of the control classes, in the class table.
LONG_PTR ctl_ComboBoxProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR ctl_ListBoxProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR ctl_EditBoxProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR ctl_RadioProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR ctl_PushButtonProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR ctl_CheckBoxProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR ctl_ScrollBarProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR ctl_SpinProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR ctl_ValueLabelProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR ctl_DescriptionProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR ctl_TrackbarProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR ctl_ValueIconProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR pic_PictureClassProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR ctl_StatusProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
// The entry height of an owner-drawn list control, in pixels.
UINT ctl_GetListEntryHeight(HWND page, UINT controlId);
// Evaluates the display state of every option of the item's active binding; 1, 0 at the first failure.
int ctl_EvaluateOptionStates(ItemContext* context, const PageItemRecord* item);
