// The font substitution dialog (page 23): every installed TrueType face with the device font that replaces it,
// or none. It binds no settings; it edits a working copy of the printer's "FontSubTable" kept with the sheet
// while the dialog is open and writes it into the printer data on OK.
#pragma once

#include "ui/core/button_actions.h"
#include "ui/core/page_engine.h"
#include "win/types.h"

struct SheetState;

constexpr LONG FONTSUB_PAGE = 23;
constexpr LONG FONTSUB_CONTROL_LIST = 1223;
constexpr LONG FONTSUB_CONTROL_COMBO = 1268;
constexpr LONG FONTSUB_CONTROL_COMBO_LABEL = 1303;
constexpr LONG FONTSUB_CONTROL_FACE_HEADER = 1318;
constexpr LONG FONTSUB_CONTROL_DEVICE_HEADER = 1319;
constexpr LONG FONTSUB_CONTROL_OK = 1307;
constexpr LONG FONTSUB_CONTROL_CANCEL = 1308;
constexpr LONG FONTSUB_CONTROL_DEFAULTS = 1309;
constexpr UINT FONTSUB_STRING_NONE = 81;          // combo entry 0: no substitute
constexpr UINT FONTSUB_STRING_TAB_STOP = 2010;    // the list's tab stop in dialog units
constexpr UINT FONTSUB_STRING_NOT_SAVED = 2011;   // OK could not write the table
constexpr int FONTSUB_DEVICE_FONT_CHARS = 33;     // 32 characters and the terminator

// The dialog's working state, kept in the SheetState while it is open.
struct FontSubList {
  struct Face {
    WCHAR* name;       // owned
    LONG substitute;   // 0: none; k: device font k
  };
  Face* faces;         // installed faces in enumeration order, each once (owned)
  LONG faceCount;
  WCHAR* table;        // working copy of the substitution table (owned)
  WCHAR (*deviceFonts)[FONTSUB_DEVICE_FONT_CHARS];  // the model's device fonts in record order (owned)
  WORD deviceFontCount;
};

// The dialog as the sub-dialog of a push button (no check setting).
extern const DialogDefinition kFontSubDialog;
extern const SubDialogSpec kFontSubDialogSpec;

INT_PTR dlg_FontSubDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_OnInitFontSubDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                DispatchFrame* frame);
INT_PTR dlg_OnFontSubCommand(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                             DispatchFrame* frame);

// Builds the list into the state (faces, the stored or default table, the device fonts). 1; 0 with nothing
// left in the state when the enumeration, a read or an allocation fails.
int dlg_BuildInstalledFontList(HWND page, SheetState* state);
// Frees the state's list with every name and the table; nothing when there is none.
void dlg_FreeFontSubList(SheetState* state);
// The state's list, or null.
FontSubList* dlg_GetFontSubList(const SheetState* state);
// Every face's substitute from the working table: the device font of exactly the table's name, else 0.
void dlg_MapFontSubstitutes(FontSubList* list);
void dlg_FillDeviceFontCombo(HWND page, HMODULE resource, FontSubList* list);
void dlg_FillFontSubList(HWND page, FontSubList* list, int enable);
void dlg_SelectFontSubRow(HWND page, LONG row, int enable);
// Stores the row's substitute in the working table (a failed replacement keeps the old table) and rewrites the
// row.
void dlg_SetFontSubstitute(HWND page, FontSubList* list, LONG row, int enable);

LONG_PTR dlg_FontSubListProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_FontSubComboProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_FontSubOkProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_FontSubCancelProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_FontSubDefaultsProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
