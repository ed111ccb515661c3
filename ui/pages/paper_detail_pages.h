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
