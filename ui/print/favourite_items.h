// The favourites items of the print build's first document page: the owner-drawn favourites combo (1013), the
// save (1355) and manage (1356) buttons that open the two favourites dialogs, and the button that applies
// favourite number 1 (1091). The page's own table takes the rows below as they stand.
#pragma once

#include "ui/core/button_actions.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_tables.h"
#include "win/types.h"

struct FavoritesContext;
struct SheetState;
struct DriverContext;

// ---- Controls, settings, strings ---------------------------------------------------------------------------------

constexpr LONG FAV_CONTROL_COMBO = 1013;
constexpr LONG FAV_CONTROL_SAVE = 1355;
constexpr LONG FAV_CONTROL_MANAGE = 1356;
constexpr LONG FAV_CONTROL_STANDARD = 1091;
constexpr LONG FAV_CONTROL_COMBO_LABEL = 1716;   // the combo's label, mapped to the combo's help
constexpr LONG FAV_CONTROL_RESTORE_DEFAULTS = 1090;
constexpr DWORD FAV_HELP_COMBO = 10050;
constexpr DWORD FAV_HELP_SAVE = 10060;
constexpr DWORD FAV_HELP_MANAGE = 10070;
constexpr DWORD FAV_HELP_STANDARD = 1191;
constexpr DWORD FAV_CAP_STANDARD_BUTTON = 0xFFFF0033;
constexpr LONG FAV_SAVE_TEMPLATE = 929;
constexpr LONG FAV_MANAGE_TEMPLATE = 930;
constexpr LONG FAV_SAVE_PAGE_INDEX = 35;
constexpr LONG FAV_MANAGE_PAGE_INDEX = 36;

// Answers of the favourite routines: success and failure are never the same number.
constexpr int FAV_OK = 1;
constexpr int FAV_FAILED = 0;

// ---- Item handlers -----------------------------------------------------------------------------------------------

LONG_PTR fav_FavoriteComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData);
LONG_PTR fav_SaveButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData);
LONG_PTR fav_ManageButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData);
LONG_PTR fav_StandardButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData);

// Refills combo 1013 from the context's list and works out the modified flag (message: 2524 or PSN_SETACTIVE).
int fav_FillFavoriteCombo(ItemContext* context, HWND page, UINT message, SheetState* state,
                          const PageItemRecord* item, FavoritesContext* favorites);
// Draws one entry of combo 1013 (with the modified prefix in the edit field); the drawing result, 0 for none.
LONG_PTR fav_DrawFavoriteItem(ItemContext* context, HWND page, DRAWITEMSTRUCT* draw, const PageItemRecord* item,
                              const void* classData, const FavoritesContext* favorites, int listMode);
int fav_UpdateFavoriteTooltip(HWND page, LONG controlId, FavoritesContext* favorites, LPCWSTR text);
// Applies the favourite selected in combo 1013. 1 done, 0 failure.
int fav_ApplySelectedFavorite(ItemContext* context, HWND page, SheetState* state, const PageItemRecord* item,
                              FavoritesContext* favorites);
// Selects the first entry with favourite number 1 and gives its position; with `write` also setting 442, the
// modified flag and the comment. 1 found, 0 none or a failed write.
int fav_SelectStandardFavorite(HWND page, void* settings, void* printerData, FavoritesContext* favorites,
                               LONG controlId, DWORD modified, LONG* position, int write);
// Copies the current annotation values into the favourite's record when annotation editing is locked. 1 when
// at least one value was copied, else 0.
int fav_KeepLockedAnnotation(ItemContext* context, void* current, void* printerData, void* favourite);
// Replaces the SPInfo block of the page's session (null or size 0: none). S_OK, or E_FAIL.
HRESULT fav_SetSessionSpInfo(ItemContext* context, const void* bytes, DWORD size);
// Writes the margins of the favourite chosen on the first page, when one is due; called when the sheet applies.
// 1 written or nothing due, 0 failure.
int fav_WritePendingMargins(SheetState* state, DriverContext* driver, void* settings, void* printerData);

// The dialog procedures of the save dialog (page 35) and the manage dialog (page 36).
INT_PTR fav_SaveDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR fav_ManageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Class data of the two dialog buttons (sub-dialog action, no check setting).
extern const ButtonSpec kFavouriteSaveButton;
extern const ButtonSpec kFavouriteManageButton;
inline constexpr WORD kFavouriteKeepEnabled = ITEM_FLAG_KEEP_ENABLED;

// ---- The page's rows (table order: combo 20th, save 21st, manage 22nd, favourite-1 31st) -----------------------

inline constexpr PageItemRecord kFavouriteComboRow = {
    FAV_CONTROL_COMBO, 0, nullptr, CTL_CLASS_COMBO, fav_FavoriteComboProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr};
inline constexpr PageItemRecord kFavouriteSaveRow = {
    FAV_CONTROL_SAVE, 0,         nullptr,  CTL_CLASS_PUSH_BUTTON, fav_SaveButtonProc, &kFavouriteSaveButton,
    PAGE_NONE,        PAGE_NONE, nullptr};
inline constexpr PageItemRecord kFavouriteManageRow = {
    FAV_CONTROL_MANAGE, 0,         nullptr,  CTL_CLASS_PUSH_BUTTON, fav_ManageButtonProc, &kFavouriteManageButton,
    PAGE_NONE,          PAGE_NONE, &kFavouriteKeepEnabled};
inline constexpr PageItemRecord kFavouriteStandardRow = {
    FAV_CONTROL_STANDARD, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fav_StandardButtonProc, nullptr, PAGE_NONE, PAGE_NONE,
    nullptr};

// The page's help map entries of these controls.
inline constexpr HelpMapEntry kFavouriteHelp[] = {{FAV_CONTROL_COMBO, FAV_HELP_COMBO},
                                                  {FAV_CONTROL_COMBO_LABEL, FAV_HELP_COMBO},
                                                  {FAV_CONTROL_SAVE, FAV_HELP_SAVE},
                                                  {FAV_CONTROL_MANAGE, FAV_HELP_MANAGE},
                                                  {FAV_CONTROL_STANDARD, FAV_HELP_STANDARD}};
