// Placeholders of the page lifecycle until it is built: every slot handler leaves the message to default
// processing and the labels stay as the template has them.
#include "ui/core/page_engine.h"

INT_PTR sheet_OnInitSheetPage(HWND, UINT, WPARAM, LPARAM, LONG, DispatchFrame*) { return 0; }
INT_PTR sheet_OnInitSubSheetPage(HWND, UINT, WPARAM, LPARAM, LONG, DispatchFrame*) { return 0; }
INT_PTR sheet_OnInitSubDialog(HWND, UINT, WPARAM, LPARAM, LONG, DispatchFrame*) { return 0; }
INT_PTR sheet_OnSetActive(HWND, UINT, WPARAM, LPARAM, LONG, DispatchFrame*) { return 0; }
INT_PTR sheet_OnKillActive(HWND, UINT, WPARAM, LPARAM, LONG, DispatchFrame*) { return 0; }
INT_PTR sheet_OnApply(HWND, UINT, WPARAM, LPARAM, LONG, DispatchFrame*) { return 0; }
INT_PTR sheet_OnReset(HWND, UINT, WPARAM, LPARAM, LONG, DispatchFrame*) { return 0; }
INT_PTR sheet_OnHelp(HWND, UINT, WPARAM, LPARAM, LONG, DispatchFrame*) { return 0; }
INT_PTR sheet_OnShowWarnings(HWND, UINT, WPARAM, LPARAM, LONG, DispatchFrame*) { return 0; }
INT_PTR sheet_OnDestroy(HWND, UINT, WPARAM, LPARAM, LONG, DispatchFrame*) { return 0; }
int sheet_UpdateLabels(ItemContext*, const PageItemRecord*, LONG, int) { return 1; }
