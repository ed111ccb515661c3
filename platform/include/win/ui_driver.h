// The UI driver of the headless layer: what a test or the host does where a person would use the windows.
// Immediate actions work on any window of the calling thread; queued steps run when a modal loop (a modal
// dialog, a property sheet, a message box) has nothing else to do, one step per idle turn, against the innermost
// modal window or the newest dialog of a named template. A modal loop with no step left ends (-1 for a dialog,
// Cancel for a sheet, the unattended answer for a box) and records a UI fault saying which window waited.
#pragma once

#include "win/user.h"

// ---- Finding windows -----------------------------------------------------------------------------------------

// The newest live dialog of the calling thread made from the template (MAKEINTRESOURCEW(id) or its name); null
// when none is open.
WINBASEAPI HWND plat_FindDialog(LPCWSTR templateName);
// The name of the template a dialog was made from ("4701" for MAKEINTRESOURCEW(4701)), cut to the buffer and
// terminated; its length, or 0 when the window is no dialog made from a template.
WINBASEAPI int plat_GetDialogTemplateName(HWND dialog, LPWSTR buffer, int capacity);
// The control of that id inside the dialog, its child dialogs (the pages of a sheet) included; null when absent.
WINBASEAPI HWND plat_FindControl(LPCWSTR templateName, int id);
// The control of that id anywhere below a window, depth first.
WINBASEAPI HWND plat_FindControlIn(HWND window, int id);

// ---- Immediate actions ---------------------------------------------------------------------------------------
// Each refuses (FALSE, and a UI fault) a control that is gone, hidden or disabled, as a person could not use it.

// Focuses the control as the dialog manager does, then presses it: BM_CLICK for a button, else a left click at
// its centre.
WINBASEAPI BOOL plat_Click(HWND control);
// Focuses the control, selects all its text and types `text` one WM_CHAR at a time.
WINBASEAPI BOOL plat_TypeText(HWND control, LPCWSTR text);
// Selects item `index` as a user would: a list box (LB_SETCURSEL, LBN_SELCHANGE with LBS_NOTIFY), a combo box
// (CB_SETCURSEL, CBN_SELCHANGE, CBN_SELENDOK), a tab control (TCN_SELCHANGING may refuse, TCM_SETCURSEL,
// TCN_SELCHANGE) or a property sheet (the page of that index, PSM_SETCURSEL).
WINBASEAPI BOOL plat_SelectItem(HWND control, int index);
// Presses and releases a key on the window (null: the focus) through its dialog's keyboard handling; `shift`
// holds Shift down meanwhile.
WINBASEAPI BOOL plat_PressKey(HWND window, UINT key, BOOL shift);

// ---- Queued steps --------------------------------------------------------------------------------------------

constexpr DWORD PLAT_UI_CLICK = 1;   // plat_Click on the control
constexpr DWORD PLAT_UI_TYPE = 2;    // plat_TypeText with `text`
constexpr DWORD PLAT_UI_SELECT = 3;  // plat_SelectItem with `value` (control 0: the window itself, a sheet)
constexpr DWORD PLAT_UI_KEY = 4;     // plat_PressKey with key `value`, Shift when `text` is non-null
constexpr DWORD PLAT_UI_CALL = 5;    // callback(context, the window)
constexpr DWORD PLAT_UI_CLOSE = 6;   // WM_CLOSE to the window (the caption's close box)

using PLAT_UI_CALLBACK = void (*)(void* context, HWND window);
struct PLAT_UI_STEP {
  DWORD kind;
  LPCWSTR templateName;  // null: the innermost modal window when the step runs
  int controlId;         // 0: the window itself
  LPCWSTR text;
  LONG_PTR value;
  PLAT_UI_CALLBACK callback;
  void* context;
};
// Appends a step (texts are copied). Steps are shared by every thread of the process, taken in order.
WINBASEAPI void plat_QueueUiStep(const PLAT_UI_STEP* step);
WINBASEAPI DWORD plat_GetPendingUiSteps();
WINBASEAPI void plat_ClearUiSteps();

// ---- Painting ------------------------------------------------------------------------------------------------

// Whether the message loops paint the windows of the process (on at start). While off, what changed waits in the
// windows' update areas, as behind a screen nobody looks at, and is painted once painting is on again; a walk that
// makes many changes and reads no picture runs without drawing each of them. UpdateWindow and
// plat_WriteWindowPng paint what they are asked for either way.
WINBASEAPI void plat_SetPainting(BOOL on);

// ---- Faults --------------------------------------------------------------------------------------------------

// What went wrong with the script: a modal window given up, a step that found no window, an unscripted box
// under plat_RequireScriptedBoxes, an action on a hidden or disabled control.
WINBASEAPI DWORD plat_GetUiFaultCount();
WINBASEAPI BOOL plat_GetUiFault(DWORD index, LPWSTR buffer, int capacity);
WINBASEAPI void plat_ClearUiFaults();

// ---- Menus ---------------------------------------------------------------------------------------------------

// Appends the command a person picks from the next popup menu (0: dismissed).
WINBASEAPI void plat_ScriptMenuChoice(UINT id);
// Popup menus tracked since the last reset, and the menu and answer of one.
WINBASEAPI DWORD plat_GetTrackedMenuCount();
WINBASEAPI BOOL plat_GetTrackedMenu(DWORD index, HMENU* menu, UINT* answer);
WINBASEAPI void plat_ResetMenus();

// ---- Reading standard controls -------------------------------------------------------------------------------

// The check state of a button (BST_*); -1 for a window that is not a button.
WINBASEAPI int plat_GetCheck(HWND control);
// The item count of a list box or combo box; -1 for any other window.
WINBASEAPI int plat_GetItemCount(HWND control);
// The selected item of a list box or combo box (the caret item of a multiple-selection list); -1 when none is
// selected or the window has no items.
WINBASEAPI int plat_GetSelectedItem(HWND control);
// Copies an item's text (cut to the capacity, terminated); the characters copied, -1 for a bad index or a window
// without items (an owner-drawn list without strings has no text: -1).
WINBASEAPI int plat_GetItemText(HWND control, int index, LPWSTR buffer, int capacity);
// The selection of an edit control or of an editable combo box's edit field; FALSE for any other window.
WINBASEAPI BOOL plat_GetTextSelection(HWND control, DWORD* start, DWORD* end);
// At most `limit` items in any list or combo box of the process from now on (0: no limit); an item beyond it is
// refused with LB_ERRSPACE / CB_ERRSPACE and LBN_ERRSPACE / CBN_ERRSPACE, as when memory runs out.
WINBASEAPI void plat_SetListItemLimit(DWORD limit);

// ---- Tooltips and pictures -----------------------------------------------------------------------------------

// What a person would see after resting the mouse at a screen point: the deepest window under it, then that
// window and its ancestors in turn, each against the tools of the calling thread's active tooltip windows (a
// tool of the window itself with TTF_IDISHWND, or a tool whose rectangle of the window's client area holds the
// point). The first tool found shows: its text (TTN_GETDISPINFOW for LPSTR_TEXTCALLBACKW, a string of its
// module for an id) is copied to `text`, the parent gets TTN_SHOW and the tooltip window is shown beside the
// point; any tip shown before is hidden first (TTN_POP). The tooltip window, null when no tip shows.
WINBASEAPI HWND plat_ShowTooltipAt(POINT screen, LPWSTR text, int capacity);

// Paints the window and every visible window below it, parents first, and writes the window's picture (its
// client area, clipped by its ancestors as shown) as an 8-bit RGB PNG. FALSE when the window is gone or the
// file cannot be written; always FALSE where the layer has no drawing engine.
WINBASEAPI BOOL plat_WriteWindowPng(HWND window, LPCWSTR path);

// ---- Layout --------------------------------------------------------------------------------------------------

// What a person would see as broken among a window's own controls as they stand (child dialogs such as the pages
// of a sheet are checked for themselves).
constexpr DWORD PLAT_LAYOUT_OVERLAP = 1;  // two visible controls on each other (a group box may hold others)
constexpr DWORD PLAT_LAYOUT_COMBO = 2;    // the same, one of them a combo box (its entries make it taller)
constexpr DWORD PLAT_LAYOUT_CAPTION = 3;  // a caption that does not fit its control in the control's font
constexpr DWORD PLAT_LAYOUT_OUTSIDE = 4;  // a control beyond the window's client area
constexpr DWORD PLAT_LAYOUT_TAB = 5;      // a tab title cut by its tab, or a tab beyond its control
constexpr DWORD PLAT_LAYOUT_KEY = 6;      // two visible captions with the same access key (the second one's text)
// Found on shown windows only (not with PLAT_LAYOUT_HIDDEN_TOO), from what the controls draw and hold:
constexpr DWORD PLAT_LAYOUT_PICTURE = 7;  // a picture whose drawn pixels lie on another control
constexpr DWORD PLAT_LAYOUT_CLIPPED = 8;  // a picture cut by its frame: its drawing runs into an edge, not along it
constexpr DWORD PLAT_LAYOUT_VALUE = 9;    // a shown value or column text wider than its room, cut without an ellipsis
constexpr DWORD PLAT_LAYOUT_LABEL = 10;   // a label ending in a colon with no control beside or below it
constexpr DWORD PLAT_LAYOUT_ELLIPSIS = 11;  // a value cut with an ellipsis that fits its room (or not its drop list)
constexpr DWORD PLAT_LAYOUT_EMPTY = 12;     // a shown list or combo box with no entries
constexpr DWORD PLAT_LAYOUT_DIMMED = 13;    // a picture at full contrast in a dimmed control or beside one
constexpr DWORD PLAT_LAYOUT_TOUCHING = 14;  // a row's picture touching the row's text (first = second = the list)
constexpr DWORD PLAT_LAYOUT_ADJACENT = 15;  // two controls drawn edge to edge without lying on each other
constexpr DWORD PLAT_LAYOUT_BAND = 16;      // a blank band taller than a row above a dialog's OK and Cancel
constexpr DWORD PLAT_LAYOUT_STATE = 17;     // a label (unit, heading, group) in another state than its field
// Flag: hidden controls' captions and places are checked too (a template before any code shows or hides).
constexpr DWORD PLAT_LAYOUT_HIDDEN_TOO = 1;
constexpr int PLAT_LAYOUT_TEXT_CHARS = 128;
struct PLAT_LAYOUT_FINDING {
  DWORD kind;
  int first;               // the control's id
  int second;              // the other control's id (overlaps), else 0
  int tab;                 // the tab's index (PLAT_LAYOUT_TAB), else -1
  RECT firstRect;          // in the window's client area
  RECT secondRect;
  WCHAR text[PLAT_LAYOUT_TEXT_CHARS];  // the caption or title found cut, cut to fit here
};
using PLAT_LAYOUT_CALLBACK = void (*)(void* context, const PLAT_LAYOUT_FINDING* finding);
// Calls back once per finding; their number. Always 0 where the layer has no drawing engine (no text to measure).
WINBASEAPI DWORD plat_CheckLayout(HWND window, DWORD flags, PLAT_LAYOUT_CALLBACK callback, void* context);
// The finding as "<kind> <ids>: <what was seen>" ("caption 4032: \"Sending hour:\" does not fit (..)-(..)"), cut
// to the buffer and terminated; its length.
WINBASEAPI int plat_FormatLayoutFinding(const PLAT_LAYOUT_FINDING* finding, LPWSTR buffer, int capacity);
