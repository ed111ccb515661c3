// Push buttons: the class handler of control class 6 and the actions of a ButtonSpec (sub-dialog OK and Cancel,
// restoring the page's defaults with conflict resolution, sub-dialogs and sub-sheets on a sub-session merged
// back, help, file choosers whose result goes into settings, opening a document, ending a dialog).
#pragma once

#include "ui/core/page_engine.h"
#include "win/commdlg.h"
#include "win/types.h"

struct SessionSnapshot;
struct SheetSession;

// Data of action 4: a modal sub-dialog (page kind 4).
struct SubDialogSpec {
  const DialogDefinition* dialog;
  DWORD checkFlag;          // 1: the check setting is resolved before the dialog opens
  WORD checkSettingId;
};

// Data of action 5: a sub-sheet (page kind 3).
struct SubSheetSpec {
  const DialogDefinition* pages;
  DWORD pageCount;
  LONG startTemplateId;     // PAGE_NONE: the first page
  DWORD checkFlag;
  WORD checkSettingId;
  LONG titleStringId;       // PAGE_NONE: none
  WORD titleSettingId;      // 0: none
};

// Character classes a chosen folder or name must pass, and the message shown when it does not.
struct CharCheckSpec {
  const LONG* singleRanges;
  const LONG* doubleRanges;
  const LONG* singleForbidden;
  const LONG* doubleForbidden;
  DWORD messageId;
};

// Accepts (nonzero) or refuses a chosen path; the offsets are those of the chooser.
using FileCheckCallback = int (*)(ItemContext* context, LPCWSTR path, WORD nameOffset, WORD extensionOffset);

// Check flags of a FileDialogSpec.
constexpr BYTE FILE_CHECK_FOLDER_CHARS = 0x01;
constexpr BYTE FILE_CHECK_NAME_CHARS = 0x02;
constexpr BYTE FILE_CHECK_FOLDER_LIMIT = 0x04;
constexpr BYTE FILE_CHECK_NAME_LIMIT = 0x08;
constexpr BYTE FILE_CHECK_PATH_LIMIT = 0x10;
constexpr BYTE FILE_DROP_EXTENSION = 0x20;

// Data of actions 8 and 9: an open-file or save-file chooser.
struct FileDialogSpec {
  LONG filterStringId;            // PAGE_NONE: none
  DWORD filterIndex;
  LONG nameLimit;                 // ANSI bytes of the file name without folder
  LONG folderLimit;               // ANSI bytes of the folder
  LONG pathLimit;                 // ANSI bytes of the whole path
  LONG errorStringId;             // shown when a limit is exceeded; 448 and 4716 are formatted
  LONG refusalStringId;           // shown when the check callback refuses; 0 or PAGE_NONE: none
  WORD fileSettingId;             // initial file name (0 none)
  LONG folderStringId;            // initial folder, path macros allowed (PAGE_NONE none)
  WORD folderDefaultSettingId;    // setting whose model default is the initial folder (0 none)
  LONG titleStringId;             // PAGE_NONE: none
  LONG flags;                     // OPENFILENAMEW flags; -1: FILE_DEFAULT_FLAGS
  LONG extensionStringId;         // PAGE_NONE: none
  FileCheckCallback check;        // null: none
  WORD folderSettingId;           // read for the initial folder, written with the chosen folder (0 none)
  WORD nameSettingId;             // written with the chosen name (0 none)
  WORD pathSettingId;             // written with the whole path (0 none)
  BYTE checkFlags;                // FILE_CHECK_*, FILE_DROP_EXTENSION
  const CharCheckSpec* folderChars;
  const CharCheckSpec* nameChars;
};

constexpr DWORD FILE_DEFAULT_FLAGS = OFN_READONLY | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | 0x20000;  // no network
constexpr int FILE_PATH_CHARS = 261;
constexpr int FILE_TEXT_CHARS = 127;
constexpr UINT FILE_IDS_LIMITS = 448;        // formatted with 1, folder limit twice, half of it, name limit
constexpr UINT FILE_IDS_PATH = 4716;         // formatted with the chosen path
constexpr LONG DOCUMENT_FROM_MODEL = PAGE_NONE;  // action 10: the model database's document
constexpr WORD DOCUMENT_HEADER_ITEM = 29;
constexpr int DOCUMENT_PATH_CHARS = 259;

// The chooser's record and its texts.
struct FileDialogWork {
  OPENFILENAMEW record;
  WCHAR folder[FILE_PATH_CHARS];
  WCHAR file[FILE_PATH_CHARS];
  WCHAR title[FILE_TEXT_CHARS];
  WCHAR extension[FILE_TEXT_CHARS];
  WCHAR filter[FILE_TEXT_CHARS + 1];
};

// Answers of the sub-sheet and the file chooser.
constexpr int BUTTON_DONE = 1;
constexpr int BUTTON_CANCELLED = 2;
constexpr int BUTTON_FAILED = -1;

// WM_COMMAND runs the action; PSN_SETACTIVE and 2524 refresh the button. 0.
LONG_PTR ctl_PushButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData);
// 0 after any action; 1 for a null item, 0 for a null ButtonSpec.
LONG_PTR ctl_RunButtonAction(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const ButtonSpec* spec);
// Shows or hides the button by its setting's evaluated state.
void ctl_RefreshPushButton(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           const PageItemRecord* item);
// 1; 0 when the page has no item table.
int ctl_OnSubDialogOk(HWND page, ItemContext* context, UINT message, LPARAM lParam, const PageItemRecord* item,
                      const ButtonSpec* spec);
int ctl_OnSubDialogCancel(HWND page, ItemContext* context, UINT message, LPARAM lParam, const PageItemRecord* item,
                          const ButtonSpec* spec);
// 1 ok (also when the user cancelled the conflict list), 0 failure (the settings are as before).
int ctl_RestoreDefaultsResolvingConflicts(ItemContext* context, const PageItemRecord* item);
// 1 when a dialog or sheet ran or the check answered cancelled; 0 otherwise.
int ctl_OpenSubDialog(HWND page, ItemContext* context, const PageItemRecord* item, const ButtonSpec* spec);
// BUTTON_DONE closed by OK, BUTTON_CANCELLED, BUTTON_FAILED.
int ctl_RunSubPropertySheet(HWND page, ItemContext* context, const PageItemRecord* item, const ButtonSpec* spec,
                            SheetSession* sub);
// BUTTON_DONE accepted and stored, BUTTON_CANCELLED, BUTTON_FAILED.
int ctl_RunFileDialog(HWND page, ItemContext* context, const PageItemRecord* item, const ButtonSpec* spec);
// Fills the chooser's record and texts; 1, 0 on failure.
int ctl_PrepareFileDialog(HWND page, ItemContext* context, const PageItemRecord* item, const ButtonSpec* spec,
                          FileDialogWork* work);
// 0 accepted and stored, 1 rejected (ask again), -1 failure.
int ctl_ValidateChosenFile(HWND page, ItemContext* context, const PageItemRecord* item, const ButtonSpec* spec,
                           FileDialogWork* work);
// The limits warning; 1 when it was shown.
int ctl_ShowFileNameError(ItemContext* context, const FileDialogSpec* spec, HWND page, LONG stringId, LPCWSTR path);
// "%SYSTEM%", "%ICM%" and "%DRIVER%" replaced by their folders into a new text (GlobalFree). 1; 0 for "%%", an
// unknown or unclosed name, or a result of more than 260 characters.
int ctl_ExpandPathMacros(LPCWSTR text, WCHAR** out);
// Keeps the ids to list after a reset to defaults: an id not reset stays, a reset id stays only when its value
// now differs from the after-reset copy. 1, 0 when a read fails.
int ctl_FilterConflictChanges(WORD* ids, LONG* count, const WORD* resetIds, LONG resetCount,
                              const SessionSnapshot* current, const SessionSnapshot* afterReset);
// 1 when a document path may be opened: made canonical, a file inside the driver folder with a document
// extension.
int ctl_IsOpenableDocument(LPCWSTR path, WCHAR* canonical, int capacity);
