// The first document page of the fax build (paper, output paper, orientation, zoom, layout and the buttons to
// the paper-detail sub-sheet and the device's web page) and the handlers the print build's first page shares
// with it: the two paper combos, the zoom edit and the page order combo.
#pragma once

#include "ui/core/page_engine.h"
#include "ui/core/paper_geometry.h"
#include "win/types.h"

// Controls and settings of the page.
constexpr LONG PAPER_PAGE_INDEX = 1;
constexpr LONG PAPER_CONTROL_MANUAL_ZOOM = 1184;
constexpr LONG PAPER_CONTROL_ZOOM = 1010;
constexpr LONG PAPER_CONTROL_PAPER = 1006;
constexpr LONG PAPER_CONTROL_OUTPUT_PAPER = 1008;
constexpr LONG PAPER_CONTROL_ORDER = 1107;
constexpr LONG PAPER_CONTROL_FINISH_PICTURE = 3841;
constexpr LONG PAPER_CONTROL_CUSTOM_SIZE = 1816;   // the print build's first page only
constexpr DWORD PAPER_CAP_FINISH_PICTURE = 0xFFFF003C;
constexpr LONG PAPER_ZOOM_MANUAL_START = 100;

// The dialog procedure of the page (page kind 1, page index 1).
INT_PTR dlg_PaperPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// WM_INITDIALOG: the sheet page's initialisation, the finishing picture hidden without its capability, the
// printer picture's tooltips. The initialisation's answer.
INT_PTR dlg_OnInitPaperPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                            DispatchFrame* frame);
// PSN_SETACTIVE: the printer picture's tips renewed, then the set-active work.
INT_PTR dlg_OnSetActivePaperPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                 DispatchFrame* frame);

// Combos 1006 and 1008: the cached list of the paper setting rebuilt at set-active (user-defined sizes changed
// elsewhere), the custom size dialog asked for when 1006 became the user-defined size.
LONG_PTR dlg_PaperSizeComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData);
// Control 1006 after a refresh that changed setting 8 to the user-defined size: the page posts itself 2533 with
// wParam 1006. 1 when posted, else 0.
int dlg_CheckUserSizeChosen(ItemContext* context, LONG controlId);
// Rebuilds the cached option list of the setting in place, so that every holder of the list and its reference
// count stay as they are. 1 (also when nothing is cached), 0 when the list cannot be built.
int dlg_RefreshCachedOptionList(ItemContext* context, WORD settingId);
// Combo 1107: the options' states evaluated before each refresh; dimmed with its label at one page a sheet.
LONG_PTR dlg_PageOrderComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData);
// Edit 1010: zoom kept in line with manual zoom, the poster check when the edit is left; dimmed while manual
// zoom is off, and with it the zoom's labels 1177 and 1185, which follow the zoom setting's state.
LONG_PTR dlg_ZoomEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          const PageItemRecord* item, const void* classData);
// Manual zoom turned on: focus in the edit and zoom 100; off: the fit zoom of the paper pair proposed. 1, 0 on a
// failure.
int dlg_SyncZoomValue(ItemContext* context, UINT message, const PageItemRecord* item);
