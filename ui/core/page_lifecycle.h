// The work behind a page's lifecycle slot handlers (declared with the engine): binding a page or dialog to its
// session at WM_INITDIALOG with the once-per-sheet start-up checks, activation, leaving, apply and reset (the
// sheet-wide part once per activation, the broadcast on every page), help, the start-up warnings, labels and the
// no-edit rule. The push-button actions of a sub-dialog run the same work.
#pragma once

#include "ui/core/page_engine.h"
#include "win/types.h"

struct SheetSession;
struct SheetState;

// Page kind of the apply and reset work run by a sub-dialog's OK and Cancel buttons: the sheet-wide part is the
// PSM_CHANGED of a dialog.
constexpr SHORT PAGE_KIND_DIALOG_WORK = 2;
// wParam of the set-active work that follows a refused kill-active: the display unit is kept.
constexpr WPARAM PAGE_REACTIVATION = static_cast<WPARAM>(static_cast<LONG_PTR>(-201));

constexpr WORD LIFECYCLE_SETTING_USER_BLOCKS_SAVED = 439;  // byte: the blocks were saved per user
constexpr WORD LIFECYCLE_SETTING_TMB_LOAD = 1339;
constexpr WORD LIFECYCLE_SETTING_SERVICE_TEXT = 259;
constexpr UINT LIFECYCLE_IDS_AUTO_CHANGES = 711;
constexpr UINT LIFECYCLE_MENU_HELP = 3850;
constexpr UINT LIFECYCLE_CMD_HELP = 3851;
constexpr int LIFECYCLE_TOOLTIP_WIDTH = 256;
constexpr int LIFECYCLE_CAPTION_CHARS = 128;

// Common WM_INITDIALOG work: the session stored in the window, the pending caption, the context made again
// for the stored session, the start-up checks, the tooltip window of the page kind, the items bound and
// WM_INITDIALOG broadcast. The broadcast's answer; 0 without items or when the bind fails.
INT_PTR sheet_HandleInitDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                               DispatchFrame* frame, SheetSession* session);
// Once per sheet: the user's settings loaded where the sheet asks for them, the warnings built and 2528 posted.
// 0 when 2528 was posted, the checks were done before or the unit flags cannot be had; 1 otherwise.
int sheet_RunStartupChecks(HWND page, SheetSession* session);
// Set-active work; 0 (also on a failure, then without broadcast).
INT_PTR sheet_HandleSetActive(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                              DispatchFrame* frame);
// Kill-active work: the broadcast's answer; an answer of 1 runs the set-active work again.
INT_PTR sheet_HandleKillActive(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                               DispatchFrame* frame);
// Apply work: the broadcast's answer, 0 on failure.
INT_PTR sheet_HandleApply(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                          DispatchFrame* frame);
// Reset work: the session restored once, 2527 and PSN_RESET broadcast, the bindings released.
void sheet_HandleReset(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame);
// The DEVMODE fields that follow other settings, on the current stores. 1, 0 at the first failing step.
int sheet_UpdateDerivedFields(HWND page, SheetState* state, void* settings, void* printerData);
// Setting 1339 cleared and the initial TMBInfo put back into the current snapshot after asking the optional
// service, which is not available. 1.
int sheet_RunOptionalServiceAtApply(HWND page, SheetState* state, void* settings, void* printerData,
                                    SheetSession* session);
// Shows, hides, enables or disables one label by the display state and the edit permission.
void sheet_ShowLabel(HWND label, const PageItemRecord* item, LONG editable, SHORT state);
// Disables what the user may not change: the common push buttons and the page's items, then the table's
// no-edit controls.
void sheet_ApplyNoEditRule(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                           DispatchFrame* frame);
// HTML help for the page (PSN_HELP), a control (WM_HELP) or the control under a context-menu click.
void sheet_ShowHelp(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame);
// The visible child control under the screen point, or the inner control of a context-help pair when it holds
// the point; the page itself when no child does.
HWND sheet_HitTestHelpControl(HWND page, POINT screen);
// The help id of a control from the help map: the first pair whose control, taken from the control's parent,
// is the control. 0 when none.
DWORD sheet_LookUpHelpId(const PageItemTable* table, HWND control);
