// The control classes of the page engine: the class data records of check boxes, radio groups, labels, value
// icons, edit boxes, lists and combo boxes, scroll bars, trackbars and up-down controls, the display-state rules
// every class applies to its control, and the operations the page handlers share with the classes.
#pragma once

#include "ui/core/edit_item.h"
#include "ui/core/page_tables.h"
#include "win/types.h"

struct OptionList;
struct OptionItem;

// ---- Display states and shared operations -------------------------------------------------------------------

constexpr SHORT CTL_STATE_DISABLED = 1;
constexpr SHORT CTL_STATE_HIDDEN = 6;
constexpr SHORT CTL_STATE_SELECTABLE = 14;
constexpr SHORT CTL_STATE_SHOWN_DISABLED = 15;

// Applies the item's display state to its control by the item's class; 1, 0 when the state cannot be read or
// the control is missing. *state (when given) receives the state.
int ctl_ApplyItemState(HWND page, const PageItemRecord* item, SHORT* state);
// Most classes: 1 and 15 disabled, 6 disabled and hidden, any other shown and enabled. 1, 0 without a window.
int ctl_ShowByState(HWND control, SHORT state);
// Combo boxes: also 14 disabled.
int ctl_ShowComboByState(HWND control, SHORT state);
// Edit boxes: 14 read-only, 1 and 6 writable but disabled (6 hidden), any other enabled and writable.
int ctl_ShowEditByState(HWND edit, LONG controlId, SHORT state);
// Appends ids (0 skipped) to the context's zero-terminated changed-id list in a new list; 1, 0 when memory runs
// out.
int ctl_AppendChangedIds(ItemContext* context, const WORD* ids, LONG count);

// ---- Check box, radio group, labels, value icon ------------------------------------------------------------

struct RadioGroupSpec {
  LONG count;
  const LONG* controls;  // button i stands for option i
};

constexpr SHORT VALUE_LABEL_OPTION_TEXT = 1;
constexpr SHORT VALUE_LABEL_STRING = 2;
constexpr SHORT VALUE_LABEL_STATE_ONLY = 3;

struct ValueLabelSpec {
  SHORT kind;      // VALUE_LABEL_*
  LONG stringId;   // kind 2; PAGE_NONE none
};

struct DescriptionSpec {
  LONG leaderControlId;  // the item whose active binding this one follows, PAGE_NONE none
};

struct ValueIconSpec {
  SHORT subclass;   // 1: painted by ctl_ValueIconWndProc
  BYTE applyState;  // bit 0: apply the display state before each repaint ...
  BYTE keepState;   // bit 0: ... unless this is set
};

// The label part of an option text (before its last carriage return) into `out` (capacity characters).
void ctl_OptionLabel(LPCWSTR text, WCHAR* out, int capacity);
// The description part of an option text: after its last carriage return, or null when there is none.
LPCWSTR ctl_OptionDescription(LPCWSTR text);
// The subclassed window procedure of a value icon.
LRESULT ctl_ValueIconWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Edit boxes --------------------------------------------------------------------------------------------

constexpr WORD EDIT_FLAG_NUMBER = 0x0001;
constexpr WORD EDIT_FLAG_TEXT = 0x0002;
constexpr WORD EDIT_FLAG_SIGNED = 0x0010;
constexpr WORD EDIT_FLAG_NO_SIGN = 0x0020;
constexpr WORD EDIT_FLAG_NO_BLANK = 0x0100;
constexpr WORD EDIT_FLAG_LENIENT = 0x0200;      // empty text accepted; extra decimals cut
constexpr WORD EDIT_FLAG_ROUND_HALF = 0x1000;   // first decimal becomes 0 or 5
constexpr WORD EDIT_FLAG_PROTECTED = 0x2000;    // stored scrambled in base64
// (EDIT_FLAG_FIXED_POINT 0x40 and EDIT_FLAG_PAGE_UNIT 0x400 come with the EditSpec.)

// Event mask bits of an EditSpec.
constexpr BYTE EDIT_CHECK_ON_LEAVE = 0x04;
constexpr BYTE EDIT_CHECK_ON_KILLFOCUS = 0x08;
constexpr BYTE EDIT_CHECK_ON_SUBDIALOG_OK = 0x10;

// Answers of the edit check callback and of ctl_CommitEdit.
constexpr LONG EDIT_CHECK_GO_ON = 1;
constexpr LONG EDIT_CHECK_REFUSE = 2;
constexpr int EDIT_CHANGED = 1;
constexpr int EDIT_REFUSED = 2;
constexpr int EDIT_UNCHANGED = 3;
constexpr int EDIT_FAILED = -1;
// Answers of ctl_ReadEditValue.
constexpr int EDIT_VALID = 0;
constexpr int EDIT_INVALID = -2;

struct TextRule {
  const LONG* singleAllowed;    // character-class string ids ended by 0, or null
  const LONG* doubleAllowed;
  const LONG* singleForbidden;
  const LONG* doubleForbidden;
  LONG warningId;               // PAGE_NONE: no warning
};

// One per edit item and page window in the page's resource list 0; numeric edits carry only the flags.
struct EditTextRecord {
  WCHAR* stored;         // stored form (base64 with EDIT_FLAG_PROTECTED), owned
  DWORD storedChars;
  WCHAR* shown;          // as shown, owned
  DWORD shownChars;
  DWORD stepInProgress;  // the up-down control is changing the value
  DWORD warningShown;    // the invalid-text warning is on screen
};

// What ctl_ReadEditValue hands back: a number, or a text of the caller's buffer; `valid` 0 for an invalid
// number (never a value one above the range: that wraps for 16-bit settings).
struct EditReading {
  LONG number;
  WCHAR* text;  // GlobalFree; null for numbers
  int valid;
};

// The EditSpec of an edit item (its data field holds the address of a cell with the EditSpec's address).
const EditSpec* ctl_GetItemEditSpec(const PageItemRecord* item);
// Shows the value of the item's active binding; 1, 0 on failure.
int ctl_ShowEditValue(ItemContext* context, const PageItemRecord* item, const EditSpec* spec);
// EDIT_CHANGED, EDIT_REFUSED (refused or warned), EDIT_UNCHANGED (same value or disabled), EDIT_FAILED.
int ctl_CommitEdit(ItemContext* context, UINT message, const PageItemRecord* item, const EditSpec* spec, int check);
// Reads and checks the content without storing; EDIT_VALID, EDIT_INVALID or EDIT_FAILED.
int ctl_ReadEditValue(ItemContext* context, const PageItemRecord* item, EditReading* reading, const EditSpec* spec,
                      int check);
struct EditSpecCopy;
// Direction 1 shown to stored, 2 stored to shown. 1 for a unit-dependent setting, 0 (value passed on) for another.
// `unit` (optional): a working copy whose digits and fixed-point flag are set for the page's unit.
int ctl_ConvertEditUnits(HWND page, int direction, WORD settingId, WORD valueType, LONG value, LONG* out,
                         EditSpecCopy* unit);
// An EditSpec with its own NumberFormat, as a unit-dependent edit reads and shows for one message.
struct EditSpecCopy {
  EditSpec spec;
  NumberFormat format;
};
// The EditSpec the edit class works with for the setting on the page now: for a unit-dependent number a copy
// (with its number format) holding the page unit's digits and fixed-point flag, so the table's records, which
// several edits and sheets share, are never written; the record itself for any other edit.
const EditSpec* ctl_EditSpecForUnit(HWND page, WORD settingId, const EditSpec* spec, EditSpecCopy* copy);
// Fixed-point text (ANSI) to a number with `digits` decimals; 1, 0 for an invalid text.
int ctl_ParseFixedPoint(const char* text, WORD digits, WORD flags, LONG* value);
// Refuses what a field holds, as every field does: the field gets `restore` back first (null: the caller has put
// it back), so that the check its losing the focus to the warning's box starts finds a text that passes; then the
// warning (string `stringId`, or `text` with UIU_NO_STRING; neither: none) in a box with caption 265 and
// MB_ICONWARNING, unless another refusal of the sheet is on screen; then the field takes the focus. 1 when the
// warning was shown.
int ctl_RefuseField(HWND page, LONG controlId, LPCWSTR restore, LONG stringId, LPCWSTR text);
// 1 when a character of the text has no form in the system code page or is one the classes refuse; the empty
// and the all-blank text pass (they break a length, not the characters).
int ctl_HoldsRefusedCharacter(LPCWSTR text, const LONG* singleAllowed, const LONG* doubleAllowed,
                              const LONG* singleForbidden, const LONG* doubleForbidden);
// The warning of a text refused for a character: the field's name and what its classes take, worded as the
// system words it ("ユーザーIDには半角英数字、全角文字のみ入力できます。"), new (GlobalFree) in *text. 0 (nothing
// handed out) when the classes name nothing or a string is missing.
int ctl_FormatCharacterWarning(LPCWSTR name, const LONG* singleAllowed, const LONG* doubleAllowed,
                               const LONG* singleForbidden, WCHAR** text);
// A text edit's setting back to the record's stored text, the last one its rule took, where typing proposed
// another; 1 when it was written.
int ctl_RestoreStoredText(ItemContext* context, const PageItemRecord* item);
// The record's stored text set to what the setting holds now and its shown text to the box's, for a handler that
// put a text back itself.
void ctl_KeepSettingAsStoredText(ItemContext* context, const PageItemRecord* item);
int ctl_InitEditBox(ItemContext* context, const PageItemRecord* item, const EditSpec* spec);
int ctl_ReleaseEditState(ItemContext* context, const PageItemRecord* item);
EditTextRecord* ctl_GetEditTextRecord(const ItemContext* context, const PageItemRecord* item);

// ---- Lists and combo boxes ---------------------------------------------------------------------------------

constexpr SHORT LIST_KIND_OPTIONS = 1;
constexpr SHORT LIST_KIND_ROWS = 2;
constexpr BYTE LIST_ROW_NAME = 0x1;
constexpr BYTE LIST_ROW_VALUE = 0x2;

constexpr WORD LIST_FLAG_DOUBLE_CLICK = 0x0001;
constexpr WORD LIST_FLAG_LOCK_ICONS = 0x0002;
constexpr WORD LIST_FLAG_STATE_ICONS = 0x0004;
constexpr WORD LIST_FLAG_EDIT_PART = 0x0008;
constexpr WORD LIST_FLAG_FILL_CALLBACK = 0x0010;
constexpr WORD LIST_FLAG_DRAW_CALLBACK = 0x0020;
constexpr WORD LIST_FLAG_KEEP_ENTRIES = 0x0040;
constexpr WORD LIST_FLAG_REPLACE_ROWS = 0x0080;
constexpr WORD LIST_FLAG_SWATCH = 0x0100;
constexpr WORD LIST_FLAG_ICON_COLUMN = 0x0200;

struct ListSpec;
using ListFillCallback = int (*)(ItemContext* context, const PageItemRecord* item, const ListSpec* spec, int mode);
using ListDrawCallback = LONG_PTR (*)(ItemContext* context, DRAWITEMSTRUCT* draw, const PageItemRecord* item,
                                      const ListSpec* spec, int mode);
using ListIconCallback = LONG (*)(LONG controlId, const OptionItem* option, void* settings, void* printerData);
using ListTextCallback = int (*)(ItemContext* context, const PageItemRecord* item, DRAWITEMSTRUCT* draw, int mode,
                                 int x, int y);

struct ListSpec {
  SHORT kind;          // LIST_KIND_*
  BYTE rowFlags;       // LIST_ROW_*
  WORD tabStop;        // dialog units
  WORD flags;          // LIST_FLAG_*
  const EditSpec* edit;      // LIST_FLAG_EDIT_PART
  const void* callback;  // ListFillCallback (0x10) or ListDrawCallback (0x20)
  ListIconCallback icon;
};

// Icons of the list entries in the resource module.
constexpr LONG LIST_ICON_LOCKED = 252;
constexpr LONG LIST_ICON_UNLOCKED = 253;
constexpr LONG LIST_ICON_WARNING = 384;
constexpr LONG LIST_ICON_BLOCKED = 859;
// Row texts.
constexpr UINT LIST_STRING_NOTHING = 391;
constexpr UINT LIST_STRING_UNAVAILABLE = 5157;

LONG_PTR ctl_ListProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                      const ListSpec* spec, int mode);
int ctl_RefillList(ItemContext* context, const PageItemRecord* item, const ListSpec* spec, int mode, int rebuild,
                   int reset);
LONG_PTR ctl_DrawEntry(ItemContext* context, const PageItemRecord* item, const ListSpec* spec, DRAWITEMSTRUCT* draw,
                       int mode, ListTextCallback textCallback, LPCWSTR text, ULONG_PTR itemData);
int ctl_FillItemRect(const DRAWITEMSTRUCT* draw, COLORREF colour);
// The entry map of a row list that a fill callback fills: started again with room for `capacity` rows, then
// entry `position` stands for binding `binding`. 1, 0 when memory runs out or the map is full.
int ctl_StartListEntryMap(HWND page, LONG controlId, LONG capacity);
int ctl_MapListEntry(HWND page, LONG controlId, LONG position, LONG binding);
int ctl_SetItemColors(const DRAWITEMSTRUCT* draw, COLORREF* background, COLORREF* text, COLORREF* oldBackground,
                      COLORREF* oldText);

// ---- Scroll bar, trackbar, up-down ------------------------------------------------------------------------

struct ScrollSpec {
  LONG direction;  // 0: the value grows toward the top or left end
  WORD pageStep;
};

struct TrackbarSpec {
  WORD pageSize;
  WORD tickFrequency;  // 0 none
  DWORD convert;       // 1: positions are shown values
};

struct SpinSpec {
  LONG convert;
};

int ctl_ShowSpinPosition(HWND page, ItemContext* context, const PageItemRecord* item, const SpinSpec* spec);
// The item's current value, converted for display when asked; 1, 0 without a value.
int ctl_GetSpinValue(HWND page, const ItemContext* context, const PageItemRecord* item, LONG convert, LONG* value);
