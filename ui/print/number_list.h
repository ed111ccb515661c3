// The number-list field of the dial-list dialogs: a text of up to twenty numbers separated by commas, stored in
// settings 1834-1853 from the first on (the first 0 ends the list). The field's item handler reads, checks,
// stores and shows the list, and refuses an empty or invalid list when the dialog closes.
#pragma once

#include "ui/core/ctl_classes.h"
#include "ui/core/page_tables.h"
#include "win/types.h"

constexpr WORD NUMBER_LIST_FIRST_SETTING = 1834;
constexpr int NUMBER_LIST_COUNT = 20;
constexpr LONG NUMBER_LIST_CONTROL = 1632;
// What a stored list may need: twenty numbers of five digits and their nineteen commas. The field takes as
// much, so that a shown list is never cut when it is shown, typed over or read back.
constexpr DWORD NUMBER_LIST_DISPLAY_CHARS = NUMBER_LIST_COUNT * 5 + NUMBER_LIST_COUNT - 1;
constexpr DWORD NUMBER_LIST_MAX_CHARS = NUMBER_LIST_DISPLAY_CHARS;

// Answers of pui_ParseNumberList.
constexpr int NUMBER_LIST_VALID = 0;
constexpr int NUMBER_LIST_BAD_TEXT = -10;     // a character the rule refuses, or no number at all
constexpr int NUMBER_LIST_BAD_NUMBER = -20;   // too long or outside the item's range
constexpr int NUMBER_LIST_REPEATED = -30;     // a number twice (dial-list mode 1)
constexpr int NUMBER_LIST_TOO_MANY = -40;     // more than the count
constexpr int NUMBER_LIST_FAILED = -1;

// Answers of pui_CommitNumberList.
constexpr int NUMBER_LIST_STORED = 1;
constexpr int NUMBER_LIST_REFUSED = 2;
constexpr int NUMBER_LIST_DISABLED = 3;

// Warnings (caption 265).
constexpr UINT NUMBER_LIST_TEXT_INVALID = 4730;
constexpr UINT NUMBER_LIST_TEXT_REPEATED = 4731;
constexpr UINT NUMBER_LIST_TEXT_TOO_MANY = 4732;

// The field's EditSpec cell (item class data): text, blank refused, empty accepted, NUMBER_LIST_MAX_CHARS
// characters, digits and commas.
extern const EditSpec* const kNumberListCell;
// The twenty bindings 1834-1853 in order.
extern const SettingBinding kNumberListBindings[NUMBER_LIST_COUNT];

// The item handler of the field; it never hands a message to the edit class.
LONG_PTR dlg_NumberListEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData);

// The nonzero values up to the first 0 in decimal, separated by commas, into `out` (`bytes` bytes). 1; 0 for a
// null text or when the list does not fit (the text is then empty).
int pui_JoinNumberList(WCHAR* out, DWORD bytes, const WORD* values, int count);
// Reads the `count` settings of the bindings and joins them. 1, 0 when a read fails or the join fails.
int pui_FormatNumberList(WCHAR* out, DWORD bytes, void* settings, void* printerData, const SettingBinding* bindings,
                         int count);
// NUMBER_LIST_* (0 valid with `values` filled in order; the caller zero-fills them).
int pui_ParseNumberList(ItemContext* context, const PageItemRecord* item, LPCWSTR text, const EditSpec* spec,
                        WORD* values, int count);
// Ascending in place. 1.
int pui_SortNumbers(WORD* values, int count);
// The stored list into the control when it could be formatted; 1, 0 without stores, memory or a format.
int pui_ShowNumberList(ItemContext* context, const PageItemRecord* item, const EditSpec* spec, int count);
// The stored list into the control whatever the format gave (an empty text then). 0 done or without the item's
// control, 1 without stores or memory.
int pui_RefreshNumberList(ItemContext* context, const PageItemRecord* item, const EditSpec* spec, int count);
// The field's EditTextRecord with both texts set to the control's text. 1, 0 without memory.
int pui_CreateNumberListRecord(ItemContext* context, const PageItemRecord* item, const EditSpec* spec);
// Holds the typed text to the maximum in bytes; a valid text becomes the record's shown text. 1, 0 without the
// record or when the limit fails.
int pui_LimitNumberListBytes(ItemContext* context, const PageItemRecord* item, const EditSpec* spec);
// NUMBER_LIST_STORED, NUMBER_LIST_REFUSED (warned), NUMBER_LIST_DISABLED, NUMBER_LIST_FAILED.
int pui_CommitNumberList(ItemContext* context, const PageItemRecord* item, const EditSpec* spec);
// 0: the page may be left or the dialog may close; 1: stay.
int pui_CheckNumberListOnLeave(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const EditSpec* spec, int check);
