// Until the tray tooltips are built they do nothing.
#include "ui/pages/paper_tooltips.h"

// No tooltip window is made here: creation returns null, the tool calls succeed without acting
// unless a text is null, and the tray calls report 0 except the freeing, which reports 1.
int dlg_AddTooltipTool(HWND, HWND, UINT_PTR, UINT, LPCWSTR text) { return text != nullptr ? 1 : 0; }
int dlg_UpdateTooltipText(HWND, HWND, UINT_PTR, UINT, LPCWSTR text) { return text != nullptr ? 1 : 0; }
int dlg_SetTooltipRect(HWND, HWND, UINT_PTR, UINT, const RECT*) { return 1; }
HWND dlg_CreateTooltipWindow(HWND, int) { return nullptr; }
int dlg_CreateTrayTooltips(HWND) { return 0; }
int dlg_AddTrayTooltips(HWND) { return 0; }
int dlg_UpdateTrayTooltips(ItemContext*, HWND) { return 0; }
int dlg_FreeTrayTooltips(SheetState*) { return 1; }
