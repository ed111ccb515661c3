// The paper-detail sub-sheet that the first document page's button 1354 opens: the output size page (14), the
// position page (29), the paper margins page (28) and the page of setting 383 (39), each a sub-sheet tab.
#pragma once

#include "ui/core/page_tables.h"
#include "win/types.h"

// The four tabs in order: templates 2590, 2770, 2440 and 3430.
constexpr DWORD PAPER_DETAIL_PAGE_COUNT = 4;
extern const DialogDefinition kPaperDetailPages[PAPER_DETAIL_PAGE_COUNT];

// The dialog procedures of the tabs.
INT_PTR dlg_PaperDetailPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_PositionPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_MarginsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_PrintAreaPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Output size page (14) --------------------------------------------------------------------------------

constexpr WORD DETAIL_SETTING_OUTPUT_SIZE = 267;
constexpr LONG DETAIL_CONTROL_OUTPUT_PICTURE = 1205;
// Picture 1205: the picture item handler, then shown and enabled only while setting 267 is nonzero.
LONG_PTR dlg_OutputSizePictureProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData);
// Page 14's binding margins (1283, 268, 269 with their spins, units and ranges), dimmed with their labels while
// there is no binding edge (267 is 0).
LONG_PTR dlg_BindingMarginItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData);

// ---- Position page (29) -----------------------------------------------------------------------------------

constexpr WORD DETAIL_SETTING_POSITION = 382;
constexpr WORD DETAIL_SETTING_ROTATE_180 = 437;
constexpr WORD DETAIL_SETTING_CUSTOM_POSITION = 459;
constexpr LONG DETAIL_CONTROL_POSITION_FRONT = 1645;
constexpr LONG DETAIL_CONTROL_POSITION_BACK = 1646;
// The controls of the custom position, shown only while setting 459 is 1.
constexpr LONG kCustomPositionControls[] = {2781, 2782, 2785, 2784, 2771, 2772};

// The page-level item: the custom position controls by setting 459, at the refresh that follows a change of
// 459 and at every activation otherwise. 0.
LONG_PTR dlg_ShowCustomPositionControls(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const PageItemRecord* item, const void* classData);
// The unit radios of the custom position: the shared unit handler, and hidden again while setting 459 is not
// 1 (they come after the page-level item, whose hiding they would undo).
LONG_PTR dlg_PositionUnitRadioProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData);
// The offset edits and up-downs (460, 461): the class handler, then disabled at activation and refresh while
// setting 459 is not 1 (the standard position takes no offsets).
LONG_PTR dlg_PositionOffsetProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData);
// Pictures 1645 and 1646: their icon at activation and refresh.
LONG_PTR dlg_PositionPictureProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData);
// The icon callback of the position pictures: 0 answered, 1 no icon for the values, 3 a setting cannot be
// read, 6 setting 382 has no option list.
int dlg_GetPositionIcon(ItemContext* context, WORD settingId, LONG controlId, LONG* iconId);
// The icon of a position picture by the value of 382 (one of 0-4, below its option count) and of the 180-degree
// choice 437; 0 found, 1 not.
int dlg_PickPositionIcon(LONG position, LONG optionCount, LONG rotation, LONG controlId, LONG* iconId);
