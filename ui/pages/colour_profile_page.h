// The colour-profile tab of the colour page's sub-sheet: two profile files chosen through combo boxes and file
// choosers, each checked as an RGB monitor or scanner profile before it is stored.
#pragma once

#include "ui/core/page_tables.h"
#include "win/types.h"

// Settings of the two profile choices.
constexpr WORD PROFILE_SETTING_MATCHING = 286;  // 0: no colour matching
constexpr WORD PROFILE_SETTING_FIRST_ON = 1303;
constexpr WORD PROFILE_SETTING_SECOND_A = 1304;
constexpr WORD PROFILE_SETTING_SECOND_B = 1305;
constexpr WORD PROFILE_SETTING_FIRST_PATH = 1832;
constexpr WORD PROFILE_SETTING_SECOND_PATH = 1833;
// Bytes of a stored path with its terminator; bytes of its ANSI form with the terminator when it is checked.
constexpr LONG PROFILE_PATH_BYTES = 258;
constexpr int PROFILE_ANSI_BYTES = 128;

constexpr LONG PROFILE_COMBO_FIRST = 1081;
constexpr LONG PROFILE_COMBO_SECOND = 1082;

// Messages of the profile check.
constexpr UINT PROFILE_IDS_OPEN_FAILED = 381;  // followed by a line feed and the file name
constexpr UINT PROFILE_IDS_NOT_USABLE = 388;

// Dialog procedure of the colour-profile tab (template 507): page kind 3, page index 27.
INT_PTR dlg_ColorProfilePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// 1 when the file is a usable profile; else 0 after a warning: 381 with the file name when it cannot be opened
// (or is no local regular file), 388 otherwise (also when its ANSI form does not fit 128 bytes).
int dlg_CheckProfileFile(HWND owner, HMODULE resource, LPCWSTR path);
// The warning of a profile that cannot be opened: string 381, a line feed and the file name.
int dlg_ShowProfileOpenError(HWND owner, HMODULE resource, LPCWSTR fileName);

// Check callbacks of the two choosers: the profile check, then the choice and its path stored. 1 accept, 0 refuse.
int dlg_AcceptFirstProfile(ItemContext* context, LPCWSTR path, WORD nameOffset, WORD extensionOffset);
int dlg_AcceptSecondProfile(ItemContext* context, LPCWSTR path, WORD nameOffset, WORD extensionOffset);

LONG_PTR dlg_FirstProfileComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData);
LONG_PTR dlg_SecondProfileComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const PageItemRecord* item, const void* classData);
LONG_PTR dlg_ProfileLabelProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData);
// Every item of the page but the matching choice and restore defaults: dimmed with its label while colour matching
// (286) is off; the profile combos and their labels keep their own handlers inside.
LONG_PTR dlg_ProfileChoiceItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData);
LONG_PTR dlg_ProfileDefaultsButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const PageItemRecord* item, const void* classData);
