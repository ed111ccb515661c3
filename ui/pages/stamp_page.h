// The stamp page (the third tab of the document sheet): the list of the user's stored stamps with the buttons of
// the new-stamp and edit-stamp dialogs and the delete button, the stamp's on/off box and preview, and the lower
// group that saves a copy of the job (folder, names, chooser, printing the saved file again, the details
// dialog). The page keeps the document's stamp and the user's stamp store in step.
#pragma once

#include "settings/stamps.h"
#include "ui/core/page_tables.h"
#include "win/types.h"

struct DriverContext;

constexpr LONG STAMP_PAGE = 17;
constexpr LONG STAMP_PAGE_TEMPLATE = 524;

// Controls of the page.
constexpr LONG STAMP_LIST = 1361;
constexpr LONG STAMP_NEW_BUTTON = 1358;
constexpr LONG STAMP_EDIT_BUTTON = 1359;
constexpr LONG STAMP_DELETE_BUTTON = 1360;
constexpr LONG STAMP_ON_CHECK = 1362;
constexpr LONG STAMP_COPY_CHECK = 1537;
constexpr LONG STAMP_COPY_FOLDER = 1539;
constexpr LONG STAMP_COPY_NAME = 1542;
constexpr LONG STAMP_SECOND_CHECK = 1544;
constexpr LONG STAMP_SECOND_NAME = 1546;
constexpr LONG STAMP_CHOOSE_FILE = 1540;
constexpr LONG STAMP_PRINT_SAVED = 1543;
constexpr LONG STAMP_DETAILS_BUTTON = 1091;
constexpr LONG STAMP_SERVICE_BUTTON = 1547;
constexpr LONG STAMP_FAX_ONLY_LABEL = 1375;

// The stamp settings.
constexpr WORD STAMP_SETTING_NAME = 297;
constexpr WORD STAMP_SETTING_LIST = 298;
constexpr WORD STAMP_SETTING_TEXT = 299;
constexpr WORD STAMP_SETTING_COLOR_CHOICE = 300;
constexpr WORD STAMP_SETTING_COLOR = 301;
constexpr WORD STAMP_SETTING_FRAME = 302;
constexpr WORD STAMP_SETTING_POSITION = 303;
constexpr WORD STAMP_SETTING_FONT = 304;
constexpr WORD STAMP_SETTING_FACE = 305;
constexpr WORD STAMP_SETTING_SEE_THROUGH = 1287;
constexpr WORD STAMP_SETTING_REPEAT = 1288;
constexpr WORD STAMP_SETTING_ON = 1286;
constexpr WORD STAMP_SETTING_CUSTOM_COLOR = 1855;
constexpr WORD STAMP_SETTING_SECOND_FACE = 358;
constexpr BYTE STAMP_CUSTOM_COLOR_CHOICE = 8;
// The save-copy group.
constexpr WORD STAMP_SETTING_COPY_ON = 336;
constexpr WORD STAMP_SETTING_COPY_FOLDER = 1829;
constexpr WORD STAMP_SETTING_COPY_NAME = 338;
constexpr WORD STAMP_SETTING_SECOND_ON = 339;
constexpr WORD STAMP_SETTING_SECOND_NAME = 340;
constexpr DWORD STAMP_COPY_FOLDER_CHARS = 127;
constexpr DWORD STAMP_COPY_NAME_CHARS = 8;
// The model capability (first word) the save-copy group needs.
constexpr DWORD STAMP_CAP_SAVE_COPY = 0x200;

// Resource strings.
constexpr UINT STAMP_STRING_CAPTION = 265;
constexpr UINT STAMP_STRING_NO_STAMP = 426;  // the first row of the stamp list
constexpr UINT STAMP_STRING_FULL = 427;
constexpr UINT STAMP_STRING_NAME_USED = 428;
constexpr UINT STAMP_STRING_DIFFERS = 429;
constexpr UINT STAMP_STRING_ADDED = 430;
constexpr UINT STAMP_STRING_CANNOT_ADD = 431;
constexpr UINT STAMP_STRING_NAME_NEEDED = 447;
constexpr UINT STAMP_STRING_EXTENSION = 451;
constexpr UINT STAMP_STRING_NO_SAVED_FILE = 458;
constexpr UINT STAMP_STRING_DELETE = 484;
constexpr UINT STAMP_STRING_NOT_SAVED = 485;

// Modes of dlg_LoadStampIntoSettings.
constexpr int STAMP_LOAD_EMPTY = 0;     // as 1, then the name and the text are emptied
constexpr int STAMP_LOAD_STORED = 1;    // the user's stamps, then the built-ins
constexpr int STAMP_LOAD_BUILTIN = 2;   // the built-ins; the default stamp for none
// Answers of dlg_LoadStampIntoSettings.
constexpr int STAMP_LOADED = 0;
constexpr int STAMP_LOAD_NOT_FOUND = -3;
constexpr int STAMP_LOAD_FAILED = -1;

// ---- Operations ------------------------------------------------------------------------------------------

// The nine stamp settings read into a record. 1, 0 when a read fails.
int dlg_BuildStampRecord(void* settings, void* printerData, StampRecord* record);
// The nine settings written from a record, all or none: on a failed write the settings are as before. 1/0.
int dlg_WriteStampRecord(void* settings, void* printerData, const StampRecord* record);
// Gets the stamp (name or null; an empty name counts as null) from the store of the window's printer and
// writes its nine settings. STAMP_LOADED, STAMP_LOAD_NOT_FOUND, or STAMP_LOAD_FAILED with the settings as before.
int dlg_LoadStampIntoSettings(LPCWSTR name, HWND window, int mode, DriverContext* driver, void* settings,
                              void* printerData);
// Appends the ids the stamp settings touch to the context's changed ids.
int dlg_AppendStampIds(ItemContext* context);
// Rebuilds the stamp list of setting 298, records a change made by `cause` (the button whose action changed the
// store; the list refills its rows because the change came from another item) and appends 297 and 298. 1, 0 on
// failure or without a cause.
int dlg_RefreshStampList(ItemContext* context, const PageItemRecord* cause);
// The start-up check of the page: the document's stamp compared with the store (messages 429-431). 1 or 0.
int dlg_SyncStampWithStore(ItemContext* context);
// The font names of settings 305 and 358 (screen TrueType families, then device fonts) and the font array of
// the sheet state. 1, 0 with nothing kept.
int dlg_BuildFontNameLists(HWND page);
int dlg_FreeFontNameLists(HWND page);
// The path of the saved copy: folder, a backslash when it lacks one, name, "." and the extension. 1, 0 when
// the parts are empty or the path would not fit `capacity` characters with its terminator.
int dlg_BuildSavedCopyPath(LPCWSTR folder, LPCWSTR name, LPCWSTR extension, WCHAR* path, int capacity);

// ---- Item handlers ---------------------------------------------------------------------------------------

LONG_PTR dlg_StampListProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           const PageItemRecord* item, const void* classData);
LONG_PTR dlg_StampOpenButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData);
LONG_PTR dlg_StampDeleteProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData);
LONG_PTR dlg_StampCheckProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData);
LONG_PTR dlg_SaveCopyItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData);
LONG_PTR dlg_SaveCopyFolderProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData);
LONG_PTR dlg_SaveCopyNameProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData);
LONG_PTR dlg_PrintSavedFileProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData);
LONG_PTR dlg_StampDetailsProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData);
LONG_PTR dlg_StampServiceProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData);

// The page's dialog procedure (page kind 1, index 17).
INT_PTR dlg_StampPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
