// The small dialogs of the fax build: the recipient details (full and short form) opened from the fax page, the
// notice that a sender must be completed, and the dial options of the device settings.
#pragma once

#include <string>

#include "ui/core/page_tables.h"
#include "win/types.h"

// Page indices.
constexpr LONG FAX_PAGE_DETAILS = 31;
constexpr LONG FAX_PAGE_SHORT_DETAILS = 49;
constexpr LONG FAX_PAGE_DIAL_OPTIONS = 45;
constexpr LONG FAX_PAGE_NOTICE = 57;

// Controls of the details dialogs.
constexpr int FAX_IDC_DETAILS_PREFIX = 4422;
constexpr int FAX_IDC_DETAILS_SEND_OPTION = 4401;
constexpr int FAX_IDC_DETAILS_BOX_NONE = 4402;
constexpr int FAX_IDC_DETAILS_BOX_BOX = 4403;
constexpr int FAX_IDC_DETAILS_BOX_LIST = 4406;
constexpr int FAX_IDC_DETAILS_BOX_NUMBER = 4404;
constexpr int FAX_IDC_DETAILS_BOX_CODE = 4405;
constexpr int FAX_IDC_DETAILS_LIST_NUMBER = 4407;
constexpr int FAX_IDC_DETAILS_LIST_OPTION = 4408;
constexpr int FAX_IDC_DETAILS_CODE_LIST = 4409;
constexpr int FAX_IDC_DETAILS_TEXT1 = 4411;
constexpr int FAX_IDC_DETAILS_TEXT2 = 4412;
// The notice text and the dial-option combos.
constexpr int FAX_IDC_NOTICE_TEXT = 4879;
constexpr int FAX_IDC_DIAL_OPTION_A = 4801;
constexpr int FAX_IDC_DIAL_OPTION_B = 4802;
constexpr int FAX_IDC_DIAL_OPTION_NONE = 4803;

// Settings of the dial-option dialog.
constexpr WORD FAX_SET_DIAL_PREFIX_USED = 4111;
constexpr WORD FAX_SET_DIAL_OPTION_A = 5142;
constexpr WORD FAX_SET_DIAL_OPTION_B = 5144;
constexpr WORD FAX_SET_DIAL_OPTION_NONE = 5145;

// Messages.
constexpr UINT FAX_IDS_BOX_CODE = 5011;       // format of three texts: 5077, 5078, 5079
constexpr UINT FAX_IDS_CODE_LIST = 5012;
constexpr UINT FAX_IDS_CODE_LIST_ITEMS = 5013;
constexpr UINT FAX_IDS_PREFIX_CHOSEN = 4651;
constexpr UINT FAX_IDS_NOTICE = 5217;

// Answers of fax_ScanCodeList: passes, refused, refused for more than twenty items.
constexpr UINT FAX_CODE_LIST_OK = 0;

// 1 when a box code may be kept: empty or four characters.
int fax_IsBoxCodeAccepted(const std::u16string& code);
// Walks a code list ("," separated items of one or two characters, at most twenty): FAX_CODE_LIST_OK, or the
// message that refuses it (FAX_IDS_CODE_LIST_ITEMS past the twentieth item, else FAX_IDS_CODE_LIST).
UINT fax_ScanCodeList(const std::u16string& list);

LONG_PTR fax_PrefixComboProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_BoxCodeEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_CodeListEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
// The fields of a box mode (1811): the box's number and code for mode 1, the code list's number, option and
// list for mode 2; each dimmed with its label while another mode is chosen (the code checks stay inside).
LONG_PTR fax_BoxModeFieldProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_DetailsOkProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_NoticeTextProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_NoticeOkProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_DialOptionsApplyProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);

// The dialogs, for the push buttons that open them.
extern const DialogDefinition kFaxDetailsDialog;       // template 4400
extern const DialogDefinition kFaxShortDetailsDialog;  // template 4423, models of dial mode 1
extern const DialogDefinition kFaxNoticeDialog;        // template 3880
extern const DialogDefinition kFaxDialOptionsDialog;   // template 4800
