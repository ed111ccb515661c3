// The new-stamp and edit-stamp dialogs of the stamp page (one template, one item table): the stamp's name, text,
// font, colour, frame, angle and position with a preview; the name that follows the text of a new stamp, the
// colour chooser, the defaults button and the OK button that saves the stamp in the user's store.
#pragma once

#include "ui/core/page_tables.h"
#include "win/types.h"

constexpr LONG STAMP_NEW_PAGE = 18;
constexpr LONG STAMP_EDIT_PAGE = 19;
constexpr LONG STAMP_DIALOG_TEMPLATE = 525;
constexpr UINT STAMP_STRING_NEW_TITLE = 423;
constexpr UINT STAMP_STRING_EDIT_TITLE = 424;

// Controls of the dialogs.
constexpr LONG STAMP_NAME_EDIT = 1369;
constexpr LONG STAMP_TEXT_EDIT = 1388;
constexpr LONG STAMP_FONT_COMBO = 1371;
constexpr LONG STAMP_SIZE_COMBO = 1390;
constexpr LONG STAMP_BOLD_CHECK = 1435;
constexpr LONG STAMP_ITALIC_CHECK = 1436;
constexpr LONG STAMP_COLOR_COMBO = 1372;
constexpr LONG STAMP_COLOR_BUTTON = 1424;
constexpr LONG STAMP_POSITION_FIRST = 1437;
constexpr LONG STAMP_DIALOG_OK = 1408;
constexpr LONG STAMP_DIALOG_DEFAULTS = 1406;

// The bytes of the ANSI name a followed text gives at most.
constexpr int STAMP_NAME_BYTES = 32;

extern const DialogDefinition kNewStampDialog;
extern const DialogDefinition kEditStampDialog;

// The name a new stamp takes from its text: the text in the ANSI code page cut to at most 32 bytes, walking the
// text from its start so that no double-byte character is split, and converted back. 1 with the name (33
// characters with the terminator), 0 (name untouched) when the text has no exact ANSI form.
int dlg_NameFromStampText(LPCWSTR text, WCHAR* name);

// ---- Item handlers ---------------------------------------------------------------------------------------

LONG_PTR dlg_StampDialogItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData);
LONG_PTR dlg_StampTextProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           const PageItemRecord* item, const void* classData);
LONG_PTR dlg_StampFontComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData);
LONG_PTR dlg_StampColorChoiceProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData);
LONG_PTR dlg_StampColorButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData);
LONG_PTR dlg_StampPositionProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData);
LONG_PTR dlg_StampDefaultsProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData);
LONG_PTR dlg_StampOkProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                         const PageItemRecord* item, const void* classData);

// Dialog procedures (page kind 4, pages 18 and 19).
INT_PTR dlg_NewStampDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_EditStampDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
