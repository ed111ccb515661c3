// Item handlers and small operations several pages share: controls shown under a condition, range and unit
// labels, the millimetre/inch pair, rebuilding an option list, the sample fonts and the storing of a chosen font
// into a group of settings, the restore-defaults fallback without edit permission, the device web-page button,
// and the colour-balance page (its level items, its grid and its dialog procedure).
#pragma once

#include "ui/core/page_tables.h"
#include "win/types.h"

struct SheetState;

// The condition of sheet_TestCondition and sheet_ShowIfCondition.
struct ShowCondition {
  LONG controlId;     // another item on the same page
  SHORT settingId;
  LONG compareFlag;   // 1: also compare the value
  LONG value;
  LONG partnerId;     // shown and hidden with the item; PAGE_NONE for none
};

// Class data of the millimetre/inch items: two controls {millimetre, inch}.
struct UnitRadioPair {
  LONG count;
  const LONG* controls;
};

// Resource strings of the labels.
constexpr UINT PAGE_STRING_RANGE = 730;     // "(minimum - maximum unit)"
constexpr UINT PAGE_STRING_UNIT_MM = 2012;
constexpr UINT PAGE_STRING_UNIT_INCH = 2013;
constexpr UINT PAGE_STRING_LABEL_MM = 460;
constexpr UINT PAGE_STRING_LABEL_INCH = 461;
constexpr UINT PAGE_STRING_CAPTION_SUFFIX = 466;
constexpr int PAGE_UNIT_LABEL_CHARS = 32;

// The colour-balance page.
constexpr LONG COLOR_BALANCE_PAGE = 26;
constexpr WORD COLOR_SETTING_SELECTOR = 391;  // 0-3
constexpr WORD COLOR_SETTING_BALANCE_ON = 1315;
constexpr LONG COLOR_CONTROL_BALANCE_CHECK = 1227;
constexpr LONG COLOR_CONTROL_GRID = 2607;
constexpr int COLOR_SELECTORS = 4;
constexpr int COLOR_ROWS = 3;
constexpr int COLOR_CELLS = 7;

// Font setting groups of sheet_StoreFontSettings.
constexpr int FONT_GROUP_FIRST = 1;
constexpr int FONT_GROUP_SECOND = 2;
constexpr int FONT_GROUP_SETTINGS = 9;

// ---- Operations called by page handlers -----------------------------------------------------------------

// `flag` 1 when the other item's active binding is the condition's setting (and, with compare flag 1, its value
// is the condition's value) or that item has no active binding. 1, 0 when the other item does not exist.
int sheet_TestCondition(ItemContext* context, HWND page, const PageItemRecord* item, const ShowCondition* condition,
                        LONG* flag);
// Enables and shows the item's control and the partner when the condition holds, else disables and hides both.
// 1, 0 on failure.
int sheet_ShowIfCondition(ItemContext* context, HWND page, const PageItemRecord* item,
                          const ShowCondition* condition);
// Runs `classHandler` for an item whose control only means something while a check box is on (the on/off
// setting `switchId`). On refresh, while the switch reads 0, the item's setting is shown disabled (state 1; a
// hidden one stays hidden) before the class handler, so that the label pass dims the label too, and the control
// is disabled after it; once the switch is on again the item's own state is applied anew, since the classes
// apply it only when their own setting changed. The item's label takes the control's enabled state. The answer
// is the class handler's.
LONG_PTR sheet_SwitchedItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData, ItemHandler classHandler,
                                WORD switchId);
// The same for an item that depends on any choice: `on` is 1 while the choice it depends on is made, 0 while it
// is not, and negative when the caller could not tell (the class handler alone runs).
LONG_PTR sheet_DependentItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData, ItemHandler classHandler,
                                 int on);
// String 730 filled with the formatted bounds and the unit name; in inches (unit 1) the bounds are converted
// (user paper sizes on models that ask for it rounded to tens). `text` is new (GlobalFree). 1/0.
int sheet_BuildRangeText(HWND page, void* unused, WORD settingId, LONG minimum, LONG maximum, int unit,
                         WORD* digits, WCHAR** text);
// Every control of the zero-terminated list gets string 460 (millimetres) or 461 (inches). 1, 0 without a list
// or resource module.
int sheet_SetUnitLabels(HWND page, int inch, const LONG* controls);
// Builds the setting's option list again with fresh state records for its options (the options of some settings
// follow others). 1, 0 on failure.
int sheet_RebuildOptionList(HWND page, LONG pageIndex, WORD settingId);
// Creates the upright and italic 10-point "Times New Roman" sample fonts, keeps them in the sheet state and sets
// them on the two controls. 1, 0 when the state or DC is missing.
int sheet_SetSampleFonts(HWND page, void* unused, const LONG controls[2]);
// Deletes the sample fonts kept in the state (the page's part when it is left, released or reset).
void sheet_DeleteSampleFonts(SheetState* state);
// Writes the font of the group's face-name setting into the group's settings; `ids` receives a new list of nine
// slots (GlobalFree) with the written ids and `count` their number (null and 0 when no font is known). 1, 0 at
// the first failing write.
int sheet_StoreFontSettings(ItemContext* context, WORD** ids, LONG* count, void* settings, void* printerData,
                            int group);

// ---- Item handlers ----------------------------------------------------------------------------------------

LONG_PTR sheet_RangeLabelProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData);
LONG_PTR sheet_UnitLabelProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData);
// Class data: UnitRadioPair.
LONG_PTR sheet_UnitRadioProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData);
LONG_PTR sheet_RestoreDefaultsProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData);
LONG_PTR sheet_DeviceWebPageProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData);
LONG_PTR sheet_ColorLevelProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData);
LONG_PTR sheet_ColorGridProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData);
// The dialog procedure of the colour-balance page (page 26, a sub-sheet tab).
INT_PTR sheet_ColorBalanceDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
