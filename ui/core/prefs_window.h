// Whether a document sheet is the shell's "Printing Preferences" window: the sheet's title is compared with the
// localized title from the resource file, a built-in table and the shell's own string.
#pragma once

#include "win/types.h"

// Answers of uiu_MatchPreferencesWindow.
constexpr int PREFS_NO_MATCH = 0;        // the test applies, no title matches
constexpr int PREFS_NOT_APPLICABLE = 1;  // not a shell preferences case
constexpr int PREFS_RESOURCE_TITLE = 2;  // resource string 751
constexpr int PREFS_TABLE_TITLE = 3;     // an entry of the built-in table
constexpr int PREFS_SHELL_TITLE = 4;     // string 15380 of the shell's printer module

constexpr UINT IDS_PREFERENCES_TITLE = 751;
constexpr UINT IDS_SHELL_PREFERENCES_TITLE = 15380;
constexpr int PREFS_TITLE_CHARS = 260;
constexpr int PREFS_TITLE_TABLE_SIZE = 45;

// The built-in titles, in search order.
extern const WCHAR* const g_prefsTitleTable[PREFS_TITLE_TABLE_SIZE];

// Walks from the window up through its parents and owners and tests the title of the last window that still
// has one (the sheet's frame below the shell's window). 0-4 as above.
int uiu_MatchPreferencesWindow(HWND window, LPCWSTR printerName, WORD sheetFlags);
// 1 when the title holds the pattern; when the printer name itself holds it, a second time after the end of
// the first occurrence. An empty pattern matches nothing. 0 otherwise.
int uiu_TitleContains(LPCWSTR title, LPCWSTR pattern, LPCWSTR printerName);
// The user's interface language (HKCU "Control Panel\Desktop" "MultiUILanguageID") as written there; 1 only
// for a text of 1-8 hexadecimal digits whose value is a language id (at most 0xFFFF).
int uiu_ReadUiLanguageId(WCHAR* text, DWORD capacity);
// String 15380 of the shell's printer module (its language's fallback resources when the user's language is
// set, else the system folder's module), read from the module loaded as a data file. 1 with a non-empty text,
// 0 otherwise.
int uiu_LoadShellPreferencesTitle(WCHAR* text, DWORD capacity);
