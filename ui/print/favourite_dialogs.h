// The two favourites dialogs of the print build's first page: saving the sheet's settings as a favourite (page
// 35) and managing the favourites list (page 36: rename, comment, order, delete, import and export).
#pragma once

#include "ui/core/page_tables.h"
#include "win/types.h"

struct FavoritesContext;

// Controls of the save dialog.
constexpr LONG FAV_SAVE_NAME = 1698;
constexpr LONG FAV_SAVE_COMMENT = 1700;
// Controls of the manage dialog.
constexpr LONG FAV_MANAGE_LIST = 1707;
constexpr LONG FAV_MANAGE_UP = 1710;
constexpr LONG FAV_MANAGE_DOWN = 1709;
constexpr LONG FAV_MANAGE_DELETE = 1708;
constexpr LONG FAV_MANAGE_NAME = 1705;
constexpr LONG FAV_MANAGE_COMMENT = 1702;
constexpr LONG FAV_MANAGE_IMPORT = 1715;
constexpr LONG FAV_MANAGE_EXPORT = 1716;
constexpr LONG FAV_MANAGE_TREE = 1759;
constexpr LONG FAV_DIALOG_OK = 1092;
constexpr LONG FAV_DIALOG_CANCEL = 1091;
constexpr WORD FAV_SETTING_EXPORT_NAME = 375;
constexpr WORD FAV_SETTING_FOLDER_DEFAULT = 36886;  // the default favourites folder, a path in the model

// A line of the manage dialog's list: a working copy of one favourite, owned by the line.
struct ManagedFavorite {
  void* settings;         // always null here
  WCHAR name[36];
  WCHAR* comment;         // own copy (GlobalAlloc), or null
  DWORD flag;             // 0 preset, 1 user
  DWORD number;
  WORD pictureOption;
};

// Removes the first favourite named exactly `name` from the list and from the index list (later numbers move up,
// the last place becomes 0). 0 when that favourite is a preset; 1 otherwise, also when no favourite has the name.
int fav_RemoveUserFavoriteByName(FavoritesContext* favorites, LONG count, LPCWSTR name, WORD* list);
// Answers of fav_SaveCurrentSettings.
constexpr int FAV_SAVE_FAILED = 0;       // nothing stored (the person was told)
constexpr int FAV_SAVE_STORED = 1;
constexpr int FAV_SAVE_FULL = 2;         // the stored list holds the capacity's favourites already
constexpr int FAV_SAVE_PRESET_NAME = 3;  // a preset of the stored list has the name
// Stores the dialog's settings as a new user favourite at the top of the stored list, replacing the user
// favourite of the same name, in one commit with the list; the sheet's list follows.
int fav_SaveCurrentSettings(ItemContext* context, HANDLE printer, FavoritesContext* favorites, LPCWSTR name);

// The new setting 442 after OK: the line of the favourite selected at the start, or of favourite 1 when it
// was deleted (`selected` when there is none). 1.
int fav_ManageOkSelection(const FavoritesContext* favorites, LONG selected, ManagedFavorite* const* lines,
                          LONG count, LONG* position);
// The new setting 442 after Cancel: the position in the list, which only lost its deleted favourites. 1.
int fav_ManageCancelSelection(const FavoritesContext* favorites, LONG selected, LONG* position, int* changed);
// Records a list position deleted in the dialog, up to the list's capacity. 1, 0 when no room.
int fav_RecordDeletedPosition(FavoritesContext* favorites, DWORD position);
// Creates the default favourites folder before the export chooser opens: the model's default of setting 36886 with
// its path macros expanded. A model of type 3 or 4 asks the optional outside service instead, which answers 0 here
// and nothing is created. 1 when a folder was asked for, 0 when there is none or it cannot be read.
int fav_EnsureExportFolder(ItemContext* context);

// Item handlers of the save dialog.
LONG_PTR fav_SaveNameProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fav_SaveCommentProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fav_SaveOkProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
// Item handlers of the manage dialog.
LONG_PTR fav_ManageListProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fav_MoveUpProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fav_MoveDownProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fav_DeleteProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fav_ManageNameProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fav_ManageCommentProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fav_ImportProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fav_ExportProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fav_ManageOkProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fav_ManageCancelProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
// The chooser's check of an import: the file becomes a new last line. 1 imported, 0 refused (reported).
int fav_ImportFileCallback(ItemContext* context, LPCWSTR path, WORD nameOffset, WORD extensionOffset);
