// The rules of fax destinations on the pages of a sheet: the abbreviated-dial mode, the device's fax options, the
// dial prefixes, the check of abbreviated codes and code wildcards against the device's highest code, how many
// destinations an entry and a list stand for, the duplicate test and the checks before a recipient is added and
// before the fax page is left. Every query reads the settings of the window's session and the model
// capabilities of its sheet state.
#pragma once

#include <cstddef>
#include <string>

#include "joboutput/fax_destination.h"
#include "joboutput/fax_send_list.h"
#include "win/types.h"

// Abbreviated-dial modes.
constexpr WORD FAX_DIAL_MODE_PLAIN = 0;
constexpr WORD FAX_DIAL_MODE_MODEL = 1;     // the model forces its own code rules (capability bit 41)
constexpr WORD FAX_DIAL_MODE_CARD = 2;      // Option_FaxCardType is 1

// Model capability bits and settings of the rules.
constexpr DWORD FAX_CAP_MODEL_DIAL_RULES = 41;
constexpr DWORD FAX_CAP_FIXED_RECIPIENT_KIND = 64;
constexpr WORD FAX_SET_SEND_OPTION_TWO = 4112;
constexpr WORD FAX_SET_PHONE_BOOK_EXPANSION = 4113;  // Option_PBExp
constexpr WORD FAX_SET_FAX_KIT = 4125;               // Option_FaxKit
constexpr WORD FAX_SET_SIP_FAX = 4142;               // Option_SIPFax
constexpr WORD FAX_SET_CARD_TYPE = 4369;             // Option_FaxCardType
constexpr WORD FAX_SET_HIGHEST_CODE = 8207;
constexpr WORD FAX_SET_PREFIX_SWITCH = 4111;
constexpr WORD FAX_SET_PREFIX_A = 5141;
constexpr WORD FAX_SET_PREFIX_A_OPTION = 5142;
constexpr WORD FAX_SET_PREFIX_B = 5143;
constexpr WORD FAX_SET_PREFIX_B_OPTION = 5144;
constexpr WORD FAX_SET_NO_PREFIX_OPTION = 5145;
constexpr WORD FAX_SET_SEND_PER_RECIPIENT = 376;
constexpr WORD FAX_SET_COVER_ONLY = 379;
constexpr WORD FAX_MODEL_LIST_LIMIT_ITEM = 25;       // model header item: the list limit in mode 2

// List limits.
constexpr LONG FAX_LIST_LIMIT = 50;
constexpr DWORD FAX_LIST_WEIGHT_LIMIT = 600;
constexpr DWORD FAX_MODE1_NUMBER_LIMIT = 12;

// Reasons of a refused recipient.
constexpr int FAX_REASON_NONE = 0;        // an internal failure: nothing to show
constexpr int FAX_REASON_LIST_FULL = 1;   // the list holds 50 entries
constexpr int FAX_REASON_DUPLICATE = 2;
constexpr int FAX_REASON_LINE_TOO_LONG = 3;
constexpr int FAX_REASON_MODE1_NUMBERS = 4;
constexpr int FAX_REASON_MODEL_LIMIT = 5;
constexpr int FAX_REASON_TOO_MANY = 6;    // more than 600 destinations

// Messages of a refused abbreviated code.
constexpr UINT FAX_IDS_CODE_TOO_HIGH = 5035;
constexpr UINT FAX_IDS_CODE_INVALID = 5042;
constexpr UINT FAX_IDS_CODE_INVALID_CARD = 5043;
constexpr UINT FAX_IDS_CODE_INVALID_CARD_EXP = 5194;
constexpr UINT FAX_IDS_CODE_TOO_HIGH_MODEL = 5100;
constexpr UINT FAX_IDS_CODE_INVALID_MODEL = 5101;

// The dial prefixes as the address-book library takes them: ANSI prefixes of 6 bytes with their terminator.
constexpr int FAX_ANSI_PREFIX_BYTES = 6;
#pragma pack(push, 2)
struct AnsiDialPrefixRecord {
  DWORD prefixSwitch;                  // setting 4111
  char prefixA[FAX_ANSI_PREFIX_BYTES]; // setting 5141
  WORD optionA;                        // setting 5142
  char prefixB[FAX_ANSI_PREFIX_BYTES]; // setting 5143
  WORD optionB;                        // setting 5144
  WORD noPrefixOption;                 // setting 5145
};
#pragma pack(pop)
static_assert(sizeof(AnsiDialPrefixRecord) == 22);
static_assert(offsetof(AnsiDialPrefixRecord, prefixA) == 4 && offsetof(AnsiDialPrefixRecord, optionA) == 10);
static_assert(offsetof(AnsiDialPrefixRecord, prefixB) == 12 && offsetof(AnsiDialPrefixRecord, optionB) == 18);
static_assert(offsetof(AnsiDialPrefixRecord, noPrefixOption) == 20);

// How the destination edit of the fax page is checked for a kind and mode: its typed length, the resource
// strings of its character classes (zero-terminated lists) and the warning shown on a refusal.
struct FaxDestinationRule {
  WORD maxChars;
  LONG singleClasses[3];
  LONG doubleClasses[2];
  LONG refusedClasses[2];
  UINT warning;
};

// The text of a record's field: up to its terminator or the field's end.
std::u16string fax_FieldText(const WCHAR* field, size_t capacity);

// ---- Mode and device options -------------------------------------------------------------------------------

// *flag = 1 when the model has capability bit 41, else 0. 1; 0 for null arguments or a window without a sheet.
int fax_GetModelDialModeFlag(HWND window, int* flag);
// The abbreviated-dial mode of the window's sheet. 1; 0 (mode 0) for null arguments, a window without a sheet
// or a setting that cannot be read.
int fax_GetDialMode(HWND window, WORD* mode);
// 1 when the PrinterData setting is 1, 0 when not, -1 when the settings cannot be read.
int fax_IsFeature4112On(HWND window);
int fax_HasPhoneBookExpansion(HWND window);
int fax_HasFaxKit(HWND window);
int fax_HasSipFax(HWND window);
// 1 when the model has capability bit 64: a recipient loaded into the entry fields keeps the chosen kind.
int fax_HasFixedRecipientKind(HWND window);
// 0 when setting 376 is 1 and setting 379 is 0; 1 otherwise, also when either cannot be read.
int fax_DirectNumberLimitApplies(HWND window);
// Settings 5141-5145 of the window's session (the leading field 0). 1, 0 when a read fails.
int fax_ReadDialPrefixes(HWND window, DialPrefixRecord* prefixes);
// Setting 4111 and the prefixes in the system code page, each cut to its field with its terminator and never
// inside a double-byte character. 1, 0 when a read or a conversion fails.
int fax_ReadDialPrefixesAnsi(HWND window, AnsiDialPrefixRecord* prefixes);
// The entry rule of the destination edit; 1, 0 for an unknown kind or mode.
int fax_GetDestinationRule(WORD kind, WORD mode, int phoneBookExpansion, FaxDestinationRule* rule);

// ---- Codes and weights ---------------------------------------------------------------------------------------

// Checks an abbreviated code or code wildcard (system code page) against the device's highest code: *messageId
// 0 when acceptable, else the message to show. 1 checked; 0 (message 0) for null arguments or when the highest
// code or the mode cannot be read.
int fax_CheckAbbreviatedCode(HWND window, const char* code, UINT* messageId);
// Cuts an abbreviated code to the field the mode shows (4 characters in mode 2 with Option_PBExp, else 3). Only
// leading zeros go: a longer code that would become another one is refused (0, record unchanged). 1; 0 for a
// null argument, another kind or a refusal.
int fax_TrimAbbreviatedCode(HWND window, FaxRecipient* record);
// The number of destinations the entry stands for. 1; 0 when the mode or an option cannot be read or the code
// has no form in the system code page.
int fax_GetDestinationWeight(HWND window, const FaxRecipient* record, DWORD* weight);
// In mode 2 the sum of the weights of the entries, else the number of fax numbers. 1; 0 on failure.
int fax_GetListWeight(HWND window, const KeyedList* list, DWORD* total);
// 0 when the two records are the same destination with the same options, 1 otherwise.
int fax_CompareRecipients(HWND window, const FaxRecipient* a, const FaxRecipient* b);

// ---- Checks ------------------------------------------------------------------------------------------------

// 1 when the entry may be added to the list; 0 with a FAX_REASON_* (FAX_REASON_NONE on an internal failure).
int fax_CheckNewRecipient(HWND window, const KeyedList* list, const FaxRecipient* record, int* reason);
// 1 fine; 0 with FAX_REASON_MODE1_NUMBERS when mode 1 limits fax numbers and the list holds more than 12.
int fax_CheckRecipientList(HWND window, const KeyedList* list, int* reason);
// Option flags over the entries: 1 a box (box mode 1), 2 a first extra text, 4 a second extra text.
constexpr DWORD FAX_OPTION_BOX = 1;
constexpr DWORD FAX_OPTION_TEXT1 = 2;
constexpr DWORD FAX_OPTION_TEXT2 = 4;
DWORD fax_CollectRecipientOptions(const KeyedList* list);
// Before the fax page of the fax-send sheet is left: when the job goes to several recipients at once and some
// carry options the device applies to all, tells the user (mode 1, answer 0) or asks (OK 1, else 0). 1 go on,
// 0 stay on the page.
int fax_CheckRecipientOptions(HWND window);
