// Common dialogs of the headless layer: the file and colour choosers. Each answers from a script a test or the
// host sets (plat_ScriptFileChooser, plat_ScriptColorChooser) and records what it was asked; an unscripted
// chooser is cancelled (a UI fault while plat_RequireScriptedBoxes is on). A scripted answer is taken as the
// person's confirmed choice: the layer shows no overwrite or must-exist prompts of its own.
#pragma once

#include <cstddef>

#include "win/user.h"

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPCCHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;
static_assert(sizeof(void*) != 8 || (sizeof(OPENFILENAMEW) == 152 && offsetof(OPENFILENAMEW, lpstrFile) == 48 &&
                                     offsetof(OPENFILENAMEW, Flags) == 96 && offsetof(OPENFILENAMEW, lpstrDefExt) == 104));

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

struct CHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
};
using LPCHOOSECOLORW = CHOOSECOLORW*;
static_assert(sizeof(void*) != 8 || (sizeof(CHOOSECOLORW) == 72 && offsetof(CHOOSECOLORW, rgbResult) == 24 &&
                                     offsetof(CHOOSECOLORW, Flags) == 40));

constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;
constexpr DWORD CC_PREVENTFULLOPEN = 0x00000004;
constexpr DWORD CC_SOLIDCOLOR = 0x00000080;
constexpr DWORD CC_ANYCOLOR = 0x00000100;

constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// TRUE with the scripted path in lpstrFile (the default extension added when the name has none), nFileOffset,
// nFileExtension and lpstrFileTitle filled. FALSE when cancelled (CommDlgExtendedError 0), for a wrong
// lStructSize (CDERR_STRUCTSIZE), a null record or file buffer (CDERR_INITIALIZATION), an empty or over-long
// scripted name (FNERR_INVALIDFILENAME), or a buffer too small (FNERR_BUFFERTOOSMALL, the size needed in
// characters in the buffer's first WORD).
WINBASEAPI BOOL GetOpenFileNameW(LPOPENFILENAMEW record);
WINBASEAPI BOOL GetSaveFileNameW(LPOPENFILENAMEW record);
// TRUE with the scripted colour in rgbResult; FALSE when cancelled or for a bad record, as above.
WINBASEAPI BOOL ChooseColorW(LPCHOOSECOLORW record);
// The error of the calling thread's last chooser, 0 after a success or a cancel.
WINBASEAPI DWORD CommDlgExtendedError();

// ---- Controls of the layer -----------------------------------------------------------------------------------

constexpr DWORD PLAT_CHOOSER_OPEN = 1;
constexpr DWORD PLAT_CHOOSER_SAVE = 2;
constexpr DWORD PLAT_CHOOSER_COLOR = 3;
// Appends an answer for the next file chooser: a path, or null to cancel.
WINBASEAPI void plat_ScriptFileChooser(LPCWSTR path);
// Appends an answer for the next colour chooser: the colour when `ok`, else a cancel.
WINBASEAPI void plat_ScriptColorChooser(COLORREF colour, BOOL ok);
// The choosers shown since the last reset, in order: kind, owner, title (file choosers), the initial file or
// colour as text ("#RRGGBB"), flags and the answer given (empty when cancelled).
WINBASEAPI DWORD plat_GetChooserCount();
WINBASEAPI BOOL plat_GetChooser(DWORD index, DWORD* kind, HWND* owner, LPWSTR title, int titleCapacity,
                                LPWSTR initial, int initialCapacity, LPWSTR answer, int answerCapacity, DWORD* flags);
// Forgets the record and the scripts.
WINBASEAPI void plat_ResetChoosers();
