// The recipient list view of the fax page (four columns, a 16 x 16 image per kind) kept in step with the
// recipient list of the settings snapshot, the summaries of a recipient's options, the column widths kept per
// user, the text font of the list and edits, and the line limit of the multi-line edits.
#pragma once

#include "joboutput/fax_send_list.h"
#include "win/types.h"

struct ItemContext;
struct PageItemRecord;

// Controls of the fax page.
constexpr int FAX_IDC_RECIPIENT_LIST = 4002;
constexpr int FAX_IDC_EDIT_BUTTON = 4004;
constexpr int FAX_IDC_DELETE_BUTTON = 4006;
constexpr int FAX_IDC_SUMMARY = 4007;

// Resources of the view.
constexpr UINT FAX_IDI_NUMBER = 4521;
constexpr UINT FAX_IDI_CODE = 4522;
constexpr UINT FAX_IDI_OTHER = 4523;
constexpr UINT FAX_IDS_CODE_MARK = 4650;       // follows an abbreviated code in the destination column
constexpr UINT FAX_IDS_DROPPED_RECIPIENTS = 5047;
constexpr UINT FAX_IDS_COLUMN_DESTINATION = 5210;
constexpr UINT FAX_IDS_COLUMN_NAME = 5211;
constexpr UINT FAX_IDS_COLUMN_COMPANY = 5212;

constexpr int FAX_COLUMN_COUNT = 4;
constexpr int FAX_ICON_COLUMN_WIDTH = 25;
constexpr int FAX_SUMMARY_CHARS = 512;

// ---- Columns -----------------------------------------------------------------------------------------------

// Inserts the four columns, with the user's stored widths when all four are stored, else the defaults. 1; 0 when
// a title string is missing or memory runs out.
int fax_InitRecipientColumns(HWND page, int listId);
// The default widths of a list view of client width w: 25, w / 3, w / 3 and the rest less 25.
void fax_DefaultColumnWidths(int clientWidth, int widths[FAX_COLUMN_COUNT]);
// Sets the default widths on the recipient list. 1, 0 without the list.
int fax_ResetColumnWidths(HWND page);
// Keeps the four widths of the recipient list in the user's registry. 1; 0 when the key path cannot be made or
// the write fails.
int fax_SaveColumnWidths(HWND page);
// The user's key of the column widths (the model's per-user path and string 5209) in a new global text; null
// when it cannot be made.
[[nodiscard]] WCHAR* fax_GetColumnWidthKeyPath(HWND page);

// ---- Rows --------------------------------------------------------------------------------------------------

// Gives the list its font and image list and refills it from the recipient list, newest record inserted at the
// top so that row i is record i. Records the device can no longer send (an option gone, a code out of range)
// leave the list and the user is told once which. 1; 0 when the list or an option cannot be read.
int fax_FillRecipientList(HWND page, int listId, KeyedList* list);
// Inserts the row of a record at the top (atTop 1) or after the last row. 1; 0 when the sheet has no column
// width record, a setting cannot be read or the row cannot be inserted.
int fax_InsertRecipientRow(HWND page, int listId, int atTop, const FaxRecipient* record);
// Adds a copy of the record at the head of the list (the caller keeps its record) and its row after the last.
// 1; 0 when the copy cannot be made or the list refuses it.
int fax_AddRecipient(HWND page, int listId, KeyedList* list, const FaxRecipient* record);
// Frees and removes the record of every selected row, from the last row to the first, and deletes the row. The
// number of rows deleted.
int fax_DeleteSelectedRecipients(HWND page, int listId, KeyedList* list);
// Frees and removes every record (last index first) and deletes all rows. 1.
int fax_DeleteAllRecipients(HWND page, int listId, KeyedList* list);
// With exactly one row selected: writes its record into the entry settings, records the change of 1794, 1795,
// 1797, 1798 and 1796 for a refresh, removes the row and its record and updates the summary and buttons. 1; 0
// when not exactly one row is selected or the record cannot be written.
int fax_EditSelectedRecipient(ItemContext* context, const PageItemRecord* item, KeyedList* list);
// Delete enabled with a selection, Edit with exactly one selected row. 1, 0 without the list.
int fax_UpdateListButtons(HWND page);

// ---- Summaries ---------------------------------------------------------------------------------------------

// 1 when the text is null, empty or only spaces (U+0020).
int fax_IsBlankText(LPCWSTR text);
// The option summary of a record (send option, box, extra texts, and for a fax number the prefix choice), each
// part followed by the separator except the prefix. 1; 0 when a string is missing or the text does not fit.
int fax_FormatRecipientSummary(HMODULE resource, const FaxRecipient* record, LPCWSTR separator, WORD dialMode,
                               WCHAR* out, int capacity);
// The one-line summary of the recipient being entered; empty for an abbreviated code. 1, 0 as above.
int fax_FormatEntrySummary(HMODULE resource, const FaxRecipient* record, WORD dialMode, WCHAR* out, int capacity);
// Shows the summary of the single selected recipient in the text control; one space when not exactly one row
// is selected or the recipient is an abbreviated code. 1, 0 when the text cannot be set.
int fax_ShowSelectedSummary(HWND page, int listId, int textId, LPCWSTR separator, const KeyedList* list);

// ---- Fonts and edits ---------------------------------------------------------------------------------------

// Gives the control a font made from the page's with the face of string 5096 and the height the resource
// language asks for. The control keeps the font until it is replaced or the control goes. 1; 0 with the font
// unchanged when a string or the page's font is missing.
int fax_SetTextFont(HWND page, HWND control);
// Away from 96 dots per inch, the edit's formatting rectangle becomes the width of string 4648. 1 set, 0 not.
int fax_AdjustEditMargins(HWND page, int editId);
// Keeps a multi-line edit within `lines` lines of `bytesPerLine` ANSI bytes, re-flowing a text that fits. 1 when
// the last change must be refused, else 0.
int fax_LimitEditLines(HWND page, int editId, int bytesPerLine, int lines);
// Undoes the last change when asked and possible; always empties the undo buffer. 1, 0 without the edit.
int fax_UndoEditChange(HWND page, int editId, int undo);
// Both of the above as EN_CHANGE of a multi-line edit runs them: a change that does not fit is undone, and when it
// brought more than one character (a paste) warning `warningId` says why; a key pressed at the limit is refused
// without a word, as an edit at its length limit refuses it. A text the code page cannot hold is left to the leave
// check that refuses it. 1 when the change was undone.
int fax_KeepEditLines(HWND page, int editId, int bytesPerLine, int lines, UINT warningId);
// Word-break procedure that keeps multi-line edits from wrapping at words.
int fax_NoWordBreakProc(LPWSTR text, int current, int length, int action);
