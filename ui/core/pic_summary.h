// The settings summary beside the layout preview (six tooltip texts over the summary icons) and the option-icon
// providers of the owner-drawn lists with an icon column.
#pragma once

#include "win/types.h"

struct ItemContext;
struct OptionItem;
struct SheetState;

constexpr int SUMMARY_ENTRY_COUNT = 6;
constexpr int SUMMARY_TEXT_CHARS = 256;  // 255 characters and the terminator
constexpr UINT SUMMARY_FIRST_TOOL = 7000;
constexpr int SUMMARY_TIP_WIDTH = 256;

// The summary icons' squares inside the preview: column n / 4, row n mod 4.
constexpr int SUMMARY_ICON_SIDE = 32;
constexpr int SUMMARY_COLUMN_STEP = 34;
constexpr int SUMMARY_LEFT_INSET = 2;

// Resource strings of the entries.
constexpr UINT SUMMARY_STRING_NAME_VALUE = 5314;  // between a name and its value
constexpr UINT SUMMARY_STRING_ITEMS = 5315;       // between two items of an entry
constexpr UINT SUMMARY_STRING_STAMP = 481;
constexpr UINT SUMMARY_STRING_ANNOTATION = 5122;
constexpr UINT SUMMARY_STRING_ANNOTATION_ON = 5316;

struct SummaryEntry {
  DWORD shown;
  WCHAR text[SUMMARY_TEXT_CHARS];
};

// Owned by the sheet state from the page's initialisation until the state goes.
struct SummaryRecord {
  SummaryEntry entries[SUMMARY_ENTRY_COUNT];
};

// Creates the record (when the state has none) and the page's tooltip window for its page kind (when there is
// none), and adds tools 7000-7005 with the entries' texts. 1, 0 on failure.
int pic_InitSummaryTooltips(ItemContext* context);
// Rebuilds the entries and sets every tool's rectangle (an empty one for an entry not shown) and text. 1, 0 when
// the entries cannot be built or a tool cannot be set.
int pic_UpdateSummaryTooltips(ItemContext* context, LONG controlId);
// Frees the state's record and clears the reference. 1.
int pic_FreeSummaryTooltips(SheetState* state);
// Builds entries 0-5 of the window's settings in order, stopping at the first that fails (its text emptied,
// the later ones kept). 1 when all were built.
int pic_BuildSummaryEntries(HWND pageWindow, void* settings, SummaryRecord* record);
// Appends to the text (SUMMARY_TEXT_CHARS characters) the setting's display name, or string `stringId` when not
// 0, string 5314 and the label of the setting's option of the value (its text before the last carriage return),
// each cut at 255 characters. 1, 0 when the setting has no such option or its list cannot be had.
int pic_AppendSettingText(HWND pageWindow, WORD settingId, UINT stringId, WCHAR* text, LONG value);

// ---- Option icons --------------------------------------------------------------------------------------------

// Providers named in the class data of icon lists: the icon id of the option's value, 0 for none or a null argument.
LONG pic_GetPagesPerSheetIcon(LONG controlId, const OptionItem* option, void* settings, void* printerData);
LONG pic_GetPageOrderIcon(LONG controlId, const OptionItem* option, void* settings, void* printerData);
LONG pic_GetColorModeIcon(LONG controlId, const OptionItem* option, void* settings, void* printerData);
LONG pic_GetSetting291Icon(LONG controlId, const OptionItem* option, void* settings, void* printerData);
#if defined(MIREL_BUILD_PRINT)
LONG pic_GetDuplexIcon(LONG controlId, const OptionItem* option, void* settings, void* printerData);
LONG pic_GetPosterGridIcon(LONG controlId, const OptionItem* option, void* settings, void* printerData);
LONG pic_GetStapleIcon(LONG controlId, const OptionItem* option, void* settings, void* printerData);
LONG pic_GetPunchIcon(LONG controlId, const OptionItem* option, void* settings, void* printerData);
LONG pic_GetSetting448Icon(LONG controlId, const OptionItem* option, void* settings, void* printerData);
#endif

// One row of an icon table: the icons of orientation 1 and 2 (the same id when it serves both).
struct IconRow {
  LONG value;
  LONG portrait;
  LONG landscape;
};
// The setting as a number. 1, 0 on failure.
int pic_GetSettingValue(void* settings, void* printerData, WORD settingId, LONG* value);
// The row of the value, its column by orientation 7; 0 for another orientation or a value not in the table.
LONG pic_GetIconIdForOrientation(void* settings, void* printerData, LONG value, const IconRow* table, int rows);
// Orientation 7, swapped when layout 321 is not 2 and pages per sheet 295 is not 1, 4 or 16. 1, 0 when 321 or 7
// cannot be read.
int pic_GetEffectiveOrientation(void* settings, void* printerData, LONG* orientation);
// 1 for the list controls with an icon column, else 0.
int ctl_IsIconListControl(LONG controlId);
