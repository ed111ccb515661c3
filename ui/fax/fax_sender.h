// The sender of a fax cover sheet: the sender settings, the user's saved senders in owner-drawn combos (the
// sender dialog's and the cover-sheet dialog's), the sender dialog with its list states and the check of the
// chosen sender before a fax with a cover sheet is sent.
#pragma once

#include "ui/core/page_tables.h"
#include "ui/fax/fax_registry_lists.h"
#include "win/types.h"

// The sender settings.
constexpr WORD FAX_SET_SENDER_NAME = 1819;
constexpr WORD FAX_SET_SENDER_1820 = 1820;
constexpr WORD FAX_SET_SENDER_1821 = 1821;
constexpr WORD FAX_SET_SENDER_1822 = 1822;
constexpr WORD FAX_SET_SENDER_1823 = 1823;
constexpr WORD FAX_SET_SENDER_1876 = 1876;
constexpr WORD FAX_SENDER_SETTINGS[] = {FAX_SET_SENDER_NAME, FAX_SET_SENDER_1820, FAX_SET_SENDER_1821,
                                        FAX_SET_SENDER_1822, FAX_SET_SENDER_1823, FAX_SET_SENDER_1876};

// Controls of the sender dialog.
constexpr int FAX_IDC_SENDER_COMBO = 4301;
constexpr int FAX_IDC_SENDER_NAME = 4302;
constexpr int FAX_IDC_SENDER_1820 = 4303;
constexpr int FAX_IDC_SENDER_1821 = 4304;
constexpr int FAX_IDC_SENDER_1822 = 4305;
constexpr int FAX_IDC_SENDER_1823 = 4306;
constexpr int FAX_IDC_SENDER_1876 = 4317;
constexpr int FAX_IDC_SENDER_DELETE = 4318;
constexpr int FAX_IDC_SENDER_NEW = 4319;
constexpr int FAX_IDC_SENDER_SAVE = 4320;
constexpr int FAX_IDC_SENDER_EDIT = 4321;
constexpr int FAX_IDC_SENDER_NOTE_ICON = 4323;
constexpr int FAX_IDC_SENDER_NOTE = 4324;
// Buttons of the fax page the check before sending presses.
constexpr int FAX_IDC_COVER_SHEET_BUTTON = 4024;
constexpr int FAX_IDC_NOTICE_BUTTON = 4044;

// Resources.
constexpr UINT FAX_IDS_SENDER_SAME_NAME = 5019;
constexpr UINT FAX_IDS_SENDER_DISCARD = 5020;
constexpr UINT FAX_IDS_SENDER_NO_NAME = 5021;
constexpr UINT FAX_IDS_SENDER_LIST_FULL = 5027;
constexpr UINT FAX_IDS_SENDER_ADDRESS_TOO_LONG = 5092;
constexpr UINT FAX_IDS_SENDER_NOT_SAVED_COVER = 5044;
constexpr UINT FAX_IDS_SENDER_PLACEHOLDER = 5095;
constexpr UINT FAX_IDS_SENDER_NOT_SAVED = 5216;
constexpr UINT FAX_IDS_SENDER_CONFIRM = 5218;
constexpr UINT FAX_IDS_SENDER_STALE_NOTE = 5219;
constexpr UINT FAX_IDI_SENDER_STALE = 860;

// Saved senders and their combos.
constexpr int FAX_SENDER_MAX_SAVED = 10;
constexpr int FAX_SENDER_READ_LIMIT = 11;
constexpr int FAX_SENDER_TEXT_INDENT = 20;

// States of the sender list and the field mask bits.
constexpr int FAX_SENDER_PLACEHOLDER = 0;
constexpr int FAX_SENDER_CHOSEN = 1;
constexpr int FAX_SENDER_EDITING = 2;
constexpr int FAX_SENDER_SAVED = 3;
constexpr int FAX_SENDER_NEW = 4;
constexpr int FAX_SENDER_DELETED = 5;
constexpr WORD FAX_MASK_NAME = 0x1;
constexpr WORD FAX_MASK_1820 = 0x2;
constexpr WORD FAX_MASK_1821 = 0x4;
constexpr WORD FAX_MASK_1822 = 0x8;
constexpr WORD FAX_MASK_1823 = 0x10;
constexpr WORD FAX_MASK_FOCUS_NAME = 0x80;
constexpr WORD FAX_MASK_NO_STALE_NOTE = 0x40;
constexpr WORD FAX_MASK_1876 = 0x100;

// Answers of fax_ReconcileSender.
constexpr int FAX_SENDER_FAILED = -1;
constexpr int FAX_SENDER_FINE = 0;
constexpr int FAX_SENDER_NOT_SAVED = 1;
constexpr int FAX_SENDER_CONFIRMED = 2;
constexpr int FAX_SENDER_DECLINED = 3;
constexpr int FAX_SENDER_CANCELLED = 4;

// Modes of fax_FillSenderCombo and its answer for a typed sender that is not saved (sender dialog).
constexpr int FAX_SENDER_COMBO_DIALOG = 0;
constexpr int FAX_SENDER_COMBO_COVER = 1;
constexpr int FAX_SENDER_UNSAVED_NAME = 2;

// Prompt states of the sheet.
constexpr WORD FAX_PROMPT_NONE = 0;
constexpr WORD FAX_PROMPT_SENDER = 1;
constexpr WORD FAX_PROMPT_EDIT_SENDER = 2;

// ---- Settings ----------------------------------------------------------------------------------------------

// The six sender settings into a zero-filled record (flag 0). 1; 0 when a setting cannot be read.
int fax_ReadSenderSettings(void* settings, void* printerData, FaxSenderInfo* record);
// The record's six texts into the sender settings. 1; 0 at the first failed write.
int fax_StoreSenderSettings(void* settings, void* printerData, const FaxSenderInfo* record);
// 0 all six equal, 1 one differs, -1 a read fails.
int fax_CompareSenderSettings(void* settings, void* printerData, const FaxSenderInfo* record);

// ---- Combos ------------------------------------------------------------------------------------------------

// Fills the combo with the saved senders and the placeholder and chooses the current sender. -1 failure;
// mode FAX_SENDER_COMBO_DIALOG: 1 the current sender was found, FAX_SENDER_UNSAVED_NAME a sender name is set
// that is not saved (its settings are kept), 0 otherwise; mode FAX_SENDER_COMBO_COVER: 0.
int fax_FillSenderCombo(ItemContext* context, int comboId, int mode);
// Frees the records of the combo's items and empties it.
void fax_FreeSenderCombo(HWND dialog, int comboId);
// The record of item `index` (null for none); the placeholder's is all zero.
const FaxSenderInfo* fax_GetSenderItem(HWND dialog, int comboId, int index);
// 1 when the item is the placeholder (the last item).
int fax_IsSenderPlaceholder(HWND dialog, int comboId, int index);
// Chooses the placeholder.
void fax_ChooseSenderPlaceholder(HWND dialog, int comboId);
// Chooses the first saved sender named by setting 1819, else (cover-sheet combo) the placeholder. 1.
int fax_ChooseCurrentSender(ItemContext* context, int comboId, int placeholderWhenNone);
// Writes the records of the combo whose name is not empty, in combo order, as the user's saved senders. 1/0.
int fax_SaveSenderList(HWND dialog, int comboId);
// Moves a saved sender (the selection for -1) to the top and chooses it; nothing for the placeholder. 1.
int fax_MoveSenderToTop(HWND dialog, int comboId, int index);
// Draws an item of a sender combo: the name (placeholder: string 5095) 20 pixels in, and the warning icon of a
// sender that needs confirmation.
LONG_PTR fax_DrawSenderItem(const DRAWITEMSTRUCT* draw);

// ---- The sender dialog and the check before sending --------------------------------------------------------

// Enables the list buttons for the state and answers the field mask; all off (mask 0x20) without may-edit.
WORD fax_SetSenderButtons(HWND dialog, int state, DWORD mayEdit);
// Checks the chosen sender against the saved list (FAX_SENDER_* answers).
int fax_ReconcileSender(ItemContext* context);
// Before a fax with a cover sheet: reconciles, and when the user must complete the sender, presses the notice
// button (not saved), sets the prompt state and posts the cover-sheet button. The reconciliation's answer.
int fax_CheckSenderBeforeSend(ItemContext* context, int buttonId);

LONG_PTR fax_SenderPageProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_SenderFieldProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_SenderComboCmdProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_SenderDeleteProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_SenderNewProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_SenderEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_SenderSaveProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_SenderOkProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_SenderClearProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);

// The sender dialog as a sub-dialog of the cover-sheet dialog.
extern const DialogDefinition kFaxSenderDialog;
