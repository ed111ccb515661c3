// Tooltips over the printer picture of the first document page: one tool per tray or output part the model
// has, whose tip names the paper loaded in a tray; and the small tooltip operations the pages share.
#pragma once

#include "ui/core/page_tables.h"
#include "ui/core/sheet_state.h"
#include "win/records.h"
#include "win/types.h"

// The printer picture of the first document page.
constexpr LONG TRAY_PICTURE_CONTROL = 1187;
// Rows of the part table and the characters of one tip text slot (terminator included).
constexpr int TRAY_TOOLTIP_PARTS = 13;
constexpr int TRAY_TOOLTIP_CHARS = 128;

// One per sheet, kept in the sheet state; zero-filled when created.
struct TrayTooltipRecord {
  HWND tooltipWindow;  // the sheet's tooltip window of the first page kind (owned by the sheet state)
  DWORD partMask;      // the parts the model has
  WCHAR texts[TRAY_TOOLTIP_PARTS][TRAY_TOOLTIP_CHARS];
};

// ---- Tooltip operations (a TOOLINFOW with the owner, the tool id, the flags and the resource module) -------

// TTM_ADDTOOLW; 0 when the text is null, else 1.
int dlg_AddTooltipTool(HWND owner, HWND tooltip, UINT_PTR toolId, UINT flags, LPCWSTR text);
// TTM_UPDATETIPTEXTW; 0 when the text is null, else 1.
int dlg_UpdateTooltipText(HWND owner, HWND tooltip, UINT_PTR toolId, UINT flags, LPCWSTR text);
// TTM_NEWTOOLRECTW; 1.
int dlg_SetTooltipRect(HWND owner, HWND tooltip, UINT_PTR toolId, UINT flags, const RECT* rect);
// A tooltip window owned by `owner` (TTS_ALWAYSTIP); tips at most `maxWidth` pixels wide when it is nonzero.
HWND dlg_CreateTooltipWindow(HWND owner, int maxWidth);

// ---- Tray tooltips of the printer picture ----------------------------------------------------------------

// Page 1 at WM_INITDIALOG: 1 when the sheet state holds the record already or it was created.
int dlg_CreateTrayTooltips(HWND page);
// Page 1 at WM_INITDIALOG after a successful create: one tool per part the model has; 1 when every tool was added.
int dlg_AddTrayTooltips(HWND page);
// Page 1 at PSN_SETACTIVE, before the engine's set-active work: each tool's rectangle and tip; 1 when every
// part was handled, else 0.
int dlg_UpdateTrayTooltips(ItemContext* context, HWND page);
// Frees the record and clears the sheet state's slot; 1.
int dlg_FreeTrayTooltips(SheetState* state);

// ---- The parts and the tip text (for the page and its tests) -----------------------------------------------

// Kinds of a tray's tip: the first paper of the model's list, or the loaded size and type run together.
constexpr int TRAY_TIP_FIRST_PAPER = 1;
constexpr int TRAY_TIP_LOADED = 2;
constexpr int TRAY_TIP_LOADED_ANY = 3;

// The installed-part mask of the model's tray records (record type 5); 0 when it has none.
DWORD dlg_GetInstalledPartMask(DriverContext* driver);
// The tip kind of a tray by the availability of its loaded paper size in the model's paper list of the tray and
// the loaded paper type; `capable` is model capability 0x80000000. 1 with the kind, 0 when the database cannot
// be read.
int dlg_GetTrayTipKind(DriverContext* driver, WORD partCode, LONG paperSize, LONG paperType, int capable,
                       int* kind);
// The tip text of a tray part into `text` (TRAY_TOOLTIP_CHARS, cut to fit); 1, 0 when no text can be made.
int dlg_BuildTrayTipText(ItemContext* context, WORD partCode, WCHAR* text);
