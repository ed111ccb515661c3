// The detail dialogs of the job types: user identification and passcode (page 22), user identification alone
// (42), release time (43) and box number with its passcode (44); each also takes a document name and a choice.
// Job type 1 opens page 22, 2 page 42, 3 page 44 and 4 page 43.
#pragma once

#include <string>

#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/page_engine.h"
#include "win/types.h"

// Settings and controls.
constexpr WORD JOB_SETTING_TYPE = 334;
constexpr WORD JOB_SETTING_CHOICE = 335;
constexpr WORD JOB_SETTING_USER_ID = 5129;
constexpr WORD JOB_SETTING_PASSCODE = 5130;
constexpr WORD JOB_SETTING_PASSCODE_PROTECTED = 5159;
constexpr WORD JOB_SETTING_BOX = 435;
constexpr WORD JOB_SETTING_BOX_PASSCODE = 436;
constexpr WORD JOB_SETTING_BOX_PASSCODE_PROTECTED = 1858;
constexpr WORD JOB_SETTING_HOUR = 451;
constexpr WORD JOB_SETTING_MINUTE = 452;
constexpr WORD JOB_SETTING_DOCUMENT_NAME = 1831;
constexpr WORD JOB_SETTING_PASSCODE_MINIMUM = 4366;
constexpr WORD JOB_SETTING_DETAIL_CHECK = 36896;
constexpr LONG JOB_CONTROL_USER_ID = 1549;
constexpr LONG JOB_CONTROL_PASSCODE = 1550;
constexpr LONG JOB_CONTROL_PASSCODE_LABEL = 1546;
constexpr LONG JOB_CONTROL_DESCRIPTION = 1555;
constexpr LONG JOB_CONTROL_HOUR = 3371;
constexpr LONG JOB_CONTROL_MINUTE = 3374;
constexpr LONG JOB_CONTROL_BOX = 1557;
constexpr LONG JOB_CONTROL_BOX_PASSCODE = 1558;
constexpr LONG JOB_CONTROL_CHOICE = 1553;
constexpr LONG JOB_CONTROL_DOCUMENT_NAME = 1552;
constexpr LONG JOB_TYPE_BOX = 3;
// Model capabilities of the dialogs.
constexpr DWORD JOB_CAP_LONG_TEXTS = 2;                  // longer user identification and document name
constexpr DWORD JOB_CAP_LONG_PASSCODES = 0x40000000;     // passcodes stored scrambled, longer
constexpr DWORD JOB_CAP_FIELDS_OPTIONAL = 0xFFFF002E;    // empty required fields are accepted
constexpr LONG JOB_BOX_DEFAULT_MAXIMUM = 500;
constexpr int JOB_TEXT_READ_CHARS = 24;
constexpr int JOB_JOIN_CHARS = 127;

// The four dialogs as push-button sub-dialogs (each checks setting 36896 before it opens), by page: 22, 42, 43, 44.
extern const SubDialogSpec kJobDialog22;
extern const SubDialogSpec kJobDialog42;
extern const SubDialogSpec kJobDialog43;
extern const SubDialogSpec kJobDialog44;
// The sub-dialog of a job type (1-4), or null for job type 0 and any other value.
const SubDialogSpec* dlg_JobDetailDialogFor(LONG jobType);

INT_PTR dlg_JobDialog22Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_JobDialog42Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_JobDialog43Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_JobDialog44Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// WM_INITDIALOG: the sub-dialog's initialisation, then the job type's description into control 1555.
INT_PTR dlg_OnInitJobDetailDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                  DispatchFrame* frame);

// Item handlers.
LONG_PTR dlg_UserIdEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_PasscodeEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_BoxNumberEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_BoxPasscodeEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_DocumentNameEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_TimeEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_TimeSpinProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_JobDetailComboProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_JobDetailOkProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_BoxJobOkProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);

// The item's control shown disabled when the process runs at low integrity.
void dlg_DimIfLowIntegrity(ItemContext* context, const PageItemRecord* item);
// 1 when the control's text (read into 24 characters) is empty.
int dlg_IsControlTextEmpty(ItemContext* context, LONG controlId);
// A new copy (GlobalFree) of the text cut at its last carriage return: an option's label without its
// description. 1, 0 for a null text or no memory.
int dlg_CopyOptionLabel(LPCWSTR text, WCHAR** label);
// "0N" in the hour and minute edits for values below 10.
void dlg_ShowTimeLeadingZero(ItemContext* context);
// The box number typed in edit 1557 against its rule and range (1 to 500, or the model's maximum); an empty box
// is accepted. On a refusal the warning (once), the stored value shown again and the focus back. 1 accepted.
int dlg_CheckBoxNumber(ItemContext* context, const PageItemRecord* item, const EditSpec* const* cell);
// Empties the passcode (5159 or 5130 by the passcode capability). 1, 0 when the write fails.
int dlg_ClearPasscodeIfNoUser(ItemContext* context);
// Cancelled with a required field empty: the user told, the job type reset to 0 unless the administrator enforces
// it. 1, 0 when the write fails.
int dlg_ResetJobTypeOnCancel(ItemContext* context);
// OK with the user identification empty: the user told. 1.
int dlg_WarnUserIdRequired(ItemContext* context);
// The text as the static `control` shows it: when the whole does not fit on one line, the lines break after a
// full stop or a comma (each line takes as many clauses as fit), not inside a word where the control would wrap
// it. A clause wider than the line is left to the control's own wrapping.
std::u16string dlg_BreakAtClauses(HWND control, LPCWSTR text);
