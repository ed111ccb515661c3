// The colour tab (and its monochrome form) and the adjustment tab of its sub-sheet: the item handlers that choose
// a binding by other settings, the notice label, the restore-defaults button and the stretched pictures.
#pragma once

#include "ui/core/page_tables.h"
#include "win/types.h"

// Page indexes of the colour page and the tabs of its sub-sheet.
constexpr LONG COLOUR_PAGE = 3;
constexpr LONG ADJUSTMENT_PAGE = 11;
constexpr LONG COLOUR_PROFILE_PAGE = 27;

// Templates of the tabs of the colour page's sub-sheet, in tab order.
constexpr LONG COLOUR_TEMPLATE_ADJUSTMENT = 506;
constexpr LONG COLOUR_TEMPLATE_BALANCE = 512;
constexpr LONG COLOUR_TEMPLATE_PROFILE = 507;
constexpr UINT COLOUR_SUBSHEET_TITLE = 76;

// Settings the colour handlers read.
constexpr WORD COLOUR_SETTING_MODE = 270;
constexpr WORD COLOUR_SETTING_QUALITY = 271;
constexpr WORD COLOUR_SETTING_ADJUST_SELECTION = 272;
constexpr WORD COLOUR_SETTING_DETAIL = 293;
constexpr WORD COLOUR_SETTING_JOB_TYPE = 334;
constexpr WORD COLOUR_SETTING_PER_SELECTION = 1314;
constexpr WORD COLOUR_SETTING_NOTICE_OFF = 4104;

// The sub-sheet's three pages: adjustment, colour balance, colour profiles.
extern const DialogDefinition kColourSubSheetPages[3];

// Dialog procedure of the adjustment tab (template 506): page kind 3, page index 11.
INT_PTR dlg_AdjustmentPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// List 1224: bound to 36916, 23 and 390, shows the one setting 293 asks for (2: 390, 3: 23, else nothing).
LONG_PTR dlg_ColorDetailListProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData);
// Description 1086: the description of the current option of 293, 23 or 390 as 293 chooses; class data is the
// item's sub-item table (PageItemTable, one record per binding).
LONG_PTR dlg_ColorDescriptionProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData);
// Label 1092: shown only while 4104 is 0, colour mode 270 is 3 and 271 is 513.
LONG_PTR dlg_ColorNoticeLabelProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData);
// Button 1090 of page 3: restores the page's defaults; disabled while the job type (334) is 5.
LONG_PTR dlg_ColorDefaultsButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const PageItemRecord* item, const void* classData);
// List 1098, what the adjustment rows apply to (272): dimmed with its label while the rows hold one value for
// every kind of object (1314 off).
LONG_PTR dlg_AdjustmentSelectionProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const PageItemRecord* item, const void* classData);
// Every control of an adjustment row: the row's per-selection value (binding at the value of 272) while 1314 is
// on, its single value (the last binding) while it is off. 1 when 1314 or 272 cannot be read.
LONG_PTR dlg_AdjustmentBindingProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData);
// Combo 1226 of the colour-balance page, the colour selector (391): dimmed with its label while colour balance
// (1315) is off; the level rows take the selector's state, so they are dimmed with it.
LONG_PTR dlg_ColorSelectorProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData);
// Window procedure of the adjustment pictures: paints the PictureSpec's bitmap stretched over the whole client
// area, every other message to the picture class. The item comes from the control's picture property.
LRESULT dlg_StretchPictureWndProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
