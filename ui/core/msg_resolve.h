// The conflict-resolution front end: every change a user makes on a page, and every reset of a setting to its
// default, passes through msg_ResolveSettingChange after the constraint engine has evaluated the new value.
#pragma once

#include "settings/constraint_engine.h"
#include "win/types.h"

struct DriverContext;

// Modes of msg_ResolveSettingChange.
constexpr int MSG_RESOLVE_USER_CHANGE = 0;
constexpr int MSG_RESOLVE_RESET = 1;

// Results of the front end.
constexpr int MSG_RESOLVE_ERROR = 1;
constexpr int MSG_RESOLVE_UNCHANGED = 3;
constexpr int MSG_RESOLVE_ACCEPTED = 4;
constexpr int MSG_RESOLVE_GO_ON = 9;  // inside the front end only
constexpr int MSG_RESOLVE_CANCELLED = 10;
constexpr int MSG_RESOLVE_NOT_MADE = 11;

// Examines, shows, writes. `value` points at an 8-byte value slot (texts: the slot holds the text pointer), or
// is null. On 4 `*changedIds` receives a zero-terminated id list the caller frees with GlobalFree; on any
// other answer it is null. A resolution that fails after it has written restores the settings and answers 1.
[[nodiscard]] int msg_ResolveSettingChange(HWND owner, HANDLE printer, int mode, DriverContext* context,
                                           void* settings, void* printerData, WORD id, WORD valueType,
                                           const void* value, WORD** changedIds, ChangeSet* set);
// The same without the check whether the value equals the current one.
[[nodiscard]] int msg_RunConflictResolution(HWND owner, HANDLE printer, int mode, DriverContext* context,
                                            void* settings, void* printerData, WORD id, WORD valueType,
                                            const void* value, WORD** changedIds, ChangeSet* set);

// The check code of a setting: the second code of its row when the change has a value and that code lacks
// the bit 0x2, else the first; 4 for a setting without a row.
WORD msg_GetCheckCode(WORD id, int hasValue);

// Message kinds the checks ask for.
constexpr int MSG_KIND_PROMPT = 1;        // the resolver's prompt
constexpr int MSG_KIND_RANGE = 2;         // the range warning, then 3
constexpr int MSG_KIND_NOT_POSSIBLE = 3;  // string 427, then 10
constexpr int MSG_KIND_POSTER = 4;        // the prompt, then the poster-size check

// Edit flags of the field that shows a setting.
constexpr DWORD MSG_EDIT_FRACTION = 1;   // the field shows a fraction
constexpr DWORD MSG_EDIT_UNITS = 2;      // the field follows the page's unit
constexpr DWORD MSG_EDIT_NO_FIELD = 4;   // the page has no edit field for the setting

constexpr int MSG_RANGE_TEXT_CHARS = 128;

// What a range warning shows.
struct MsgRangeInfo {
  WCHAR text[MSG_RANGE_TEXT_CHARS];  // the name shown; empty: the setting's own name
  LONG minimum;
  LONG maximum;
  WORD valueType;
  WORD integerFlag;
  LONG divisor;
  DWORD editFlags;                   // MSG_EDIT_*
  SHORT displayUnit;                 // 0 metric, 1 U.S.
  WORD decimalDigits;
};

// The prompt's texts and the values an automatic fix sets (built by cst_BuildSpecialFixProposal).
struct FixProposal;

// Runs the check of `code`: 9 go on, 11 with the message kind needed (and the RangeInfo for kind 2), 3, 1.
int msg_CheckSettingChange(HWND owner, HANDLE printer, int mode, const ResolveContext* rc,
                           const ChangeRequest* change, ChangeSet* set, int code, int* kind, MsgRangeInfo* range);
// 9 within range, 11 with kind 2 and the RangeInfo filled, 3 without a value, 1 when the setting has no range.
// A setting of fixed range (below) the model gives no range for keeps its fixed one.
int msg_CheckValueRange(const ResolveContext* rc, const ChangeRequest* change, const ChangeSet* set, int* kind,
                        MsgRangeInfo* range);
// The fixed range of the stamp's font sizes and angles in stored units, which holds whatever page shows the
// setting when the model describes no range for it; 1, 0 for any other setting.
int msg_GetFixedRange(WORD id, LONG* minimum, LONG* maximum);
// The message of the kind; its answer (9 go on, 3, 10, 1).
int msg_ShowChangeMessage(HWND owner, HANDLE printer, const ResolveContext* rc, const ChangeRequest* change,
                          const ChangeSet* set, int kind, const MsgRangeInfo* range, const FixProposal* proposal);
// Writes the change and the automatic changes, adding the ids written to the counted list (inline room 5):
// 4 changed, 3 nothing written, 1 error.
int msg_ApplyChange(const ResolveContext* rc, const ChangeRequest* change, WORD itemCount, const ValueRecord* items,
                    WORD** ids, WORD* idCount, const ChangeSet* set);
// Recomputes settings 267, 320 and 341 after a change of 7 or 295; 0, 1 on error.
int msg_UpdateFinishingPositions(const ResolveContext* rc, const ChangeRequest* change);
// The edit field of the sheet's current page that shows the setting (matched through any binding, or through
// the active setting): its decimal digits and MSG_EDIT_* flags (MSG_EDIT_NO_FIELD without one). Always 1.
int msg_GetEditFieldInfo(HWND pageWindow, int matchByBinding, WORD settingId, WORD* digits, DWORD* flags);
