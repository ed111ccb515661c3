// The print build's details dialog (page 16, opened by button 1352 of the first page): poster grid, layout
// mode, booklet and binding choices, margins and shift; its visibility and status handlers.
#pragma once

#include "ui/core/button_actions.h"
#include "ui/core/page_engine.h"
#include "win/types.h"

constexpr LONG PRINT_DETAILS_TEMPLATE = 529;
constexpr LONG PRINT_DETAILS_PAGE_INDEX = 16;
constexpr WORD PRINT_DETAILS_CAPTION_SETTING = 36891;
constexpr LONG PRINT_DETAILS_COUNT_CONTROL = 1777;
constexpr LONG PRINT_DETAILS_COUNT_STRING = 1814;
constexpr int PRINT_DETAILS_COUNT_CHARS = 128;
constexpr DWORD PRINT_DETAILS_CAP_BINDING_BY_465 = 0xFFFF002D;

// Button 1352's sub-dialog (checks setting 36891 before it opens).
extern const SubDialogSpec kPrintDetailsDialog;

INT_PTR dlg_Page16Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// Controls 1504, 1531 and 1508 shown for the booklet layout (321 = 2), hidden otherwise; the booklet frame 1498
// and the unit 1503 always shown, enabled only for the booklet layout.
LONG_PTR dlg_Page16VisibilityProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData);
// The poster's grid and marks, dimmed with their labels unless the poster layout (321 = 1) is chosen.
LONG_PTR dlg_Page16PosterItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData);
// The booklet's items, dimmed with their labels unless the booklet layout (321 = 2) is chosen; the shift (1292,
// 324) also while setting 1291 is off. The count and binding statuses and the shift's labels keep their own
// handlers inside.
LONG_PTR dlg_Page16BookletItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData);
// Status 1765: its active binding is 465 with PRINT_DETAILS_CAP_BINDING_BY_465, else 1328.
LONG_PTR dlg_Page16BindingStatusProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const PageItemRecord* item, const void* classData);
// Status 1777: the text of string 1814 with setting 4364, then as 1765.
LONG_PTR dlg_Page16CountStatusProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData);
