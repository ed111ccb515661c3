// The fax page: the recipient list of a fax job with its entry fields, Add, Edit and Delete, the details,
// cover-sheet and notice dialogs, address books, delayed sending, and the checks made when the page is left or
// applied. It is the first page of the document sheets of a fax model and the only page of the fax-send sheet.
#pragma once

#include "joboutput/fax_send_list.h"
#include "ui/core/page_tables.h"
#include "win/types.h"

// Controls of the fax page.
constexpr int FAX_IDC_ADD_BUTTON = 4003;
constexpr int FAX_IDC_DELAYED_SEND = 4010;
constexpr int FAX_IDC_HOUR_EDIT = 4011;
constexpr int FAX_IDC_HOUR_SPIN = 4012;
constexpr int FAX_IDC_DELAY_COMBO = 4013;
constexpr int FAX_IDC_MINUTE_SPIN = 4014;
constexpr int FAX_IDC_MINUTE_EDIT = 4015;
constexpr int FAX_IDC_KIND_COMBO = 4016;
constexpr int FAX_IDC_DESTINATION = 4018;
constexpr int FAX_IDC_NAME = 4019;
constexpr int FAX_IDC_COMPANY = 4021;
constexpr int FAX_IDC_DETAILS_BUTTON = 4022;
constexpr int FAX_IDC_COVER_SHEET_CHECK = 4023;

// Settings of the page.
constexpr WORD FAX_SET_DELAYED_SEND = 1800;
constexpr WORD FAX_SET_SEND_HOUR = 1801;
constexpr WORD FAX_SET_SEND_MINUTE = 1802;
constexpr WORD FAX_SET_DELAY_CHOICE = 1803;

// Messages of the page (caption string 265).
constexpr UINT FAX_IDS_ASK_DUPLICATE_ADD = 5000;
constexpr UINT FAX_IDS_LIST_FULL = 5001;
constexpr UINT FAX_IDS_LINE_TOO_LONG = 5002;
constexpr UINT FAX_IDS_ASK_ADD_TYPED = 5005;
constexpr UINT FAX_IDS_ASK_DROP_LINE_TOO_LONG = 5014;
constexpr UINT FAX_IDS_NO_RECIPIENT = 5015;
constexpr UINT FAX_IDS_COMPANY_TOO_LONG = 5091;
constexpr UINT FAX_IDS_ASK_DROP_LIST_FULL = 5034;
constexpr UINT FAX_IDS_ASK_DROP_DUPLICATE = 5036;
constexpr UINT FAX_IDS_SEND_BUTTON = 5075;
constexpr UINT FAX_IDS_CANCEL_BUTTON = 5076;
constexpr UINT FAX_IDS_MODE1_NUMBERS = 5195;
constexpr UINT FAX_IDS_TOO_MANY = 5202;
constexpr UINT FAX_IDS_TOO_MANY_EXPANDED = 5203;
constexpr UINT FAX_IDS_ASK_DROP_MODEL_LIMIT = 5204;
constexpr UINT FAX_IDS_ASK_DROP_TOO_MANY = 5205;
constexpr UINT FAX_IDS_NO_FAX_OPTION = 5206;
constexpr UINT FAX_IDS_MODEL_LIMIT = 5207;
constexpr UINT FAX_IDS_APPLY_FAILED = 5213;
constexpr LONG FAX_IDS_CAPTION = 265;

// Page index of the fax page and of its sub-dialogs.
constexpr LONG FAX_PAGE_INDEX = 0;
constexpr LONG FAX_DETAILS_PAGE_INDEX = 31;
constexpr LONG FAX_DETAILS_MODEL_PAGE_INDEX = 49;
constexpr LONG FAX_NOTICE_PAGE_INDEX = 57;

// ---- The page's flows ----------------------------------------------------------------------------------------

// The recipient the entry fields start from: in the shell's Printing Preferences window the printer's default
// settings, else the session's. A new record (GlobalFree), null when it cannot be had.
[[nodiscard]] FaxRecipient* fax_SaveInitialRecipient(ItemContext* context);
// Shows the record in the entry fields and writes it into the entry settings; the kind stays when the model
// fixes it. With `refresh` the entry settings are recorded as changed. 1, 0 when a setting cannot be written.
int fax_ResetCurrentRecipient(ItemContext* context, const FaxRecipient* record, int refresh);
// Enables Add when the fax kit or the SIP option is present and the destination is not blank.
void fax_EnableAddButton(ItemContext* context);
// Kind correction after the device's options were read again: a kind the device can no longer send becomes one
// it can, and the destination is emptied. 1 when the kind changed.
int fax_CorrectRecipientKind(ItemContext* context);
// Writes "0n" into the hour and minute edits whose setting is below 10.
void fax_ShowTwoDigitValues(ItemContext* context);
// The position an up-down moves to: past its maximum it wraps to the minimum and below its minimum to the
// maximum when the setting already holds that end; any other position stays.
LONG fax_WrapSpinPosition(LONG position, LONG stored, LONG minimum, LONG maximum);
// Leaving the page: 1 keeps the user on it, 0 lets the page go.
LONG_PTR fax_LeaveFaxPage(ItemContext* context);
// Adding the typed recipient (the Add button). 1 added.
int fax_AddTypedRecipient(ItemContext* context);

// ---- Dialog procedure and handlers -------------------------------------------------------------------------

// The engine's sheet-page procedure with the page's own destroy and apply.
INT_PTR fax_FaxPageDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

LONG_PTR fax_FaxPageProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_RecipientListProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_DeleteButtonProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_EditButtonProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_AddButtonProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_KindComboProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_NumberEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_CompanyEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_SummaryLabelProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_DetailsButtonProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_CoverButtonProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_TimeSpinProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_TimeEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
// The day of the timed send (combo 4013), shown disabled with the hour and minute while timed sending is off.
LONG_PTR fax_DelayChoiceComboProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_DefaultsButtonProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
