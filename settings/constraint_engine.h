// The constraint engine: change sets with their ranked outcome codes, and the resolution of one changed
// setting against the model's constraint records (kinds 7 and 8) and the built-in rules.
#pragma once

#include <cstddef>
#include <string>

#include "win/types.h"

struct DriverContext;
struct MdbConstraint;
struct MdbCondition;

// Everything the engine reads and writes, built on the caller's stack.
struct ResolveContext {
  DriverContext* context;
  void* settings;     // SettingsRecord, 5848 bytes
  void* printerData;  // PrinterData record, 5440 bytes
};

// One proposed change. `value` points at an 8-byte value slot (texts: the slot holds the text pointer), or is
// null for a re-check of the current value.
struct ChangeRequest {
  WORD id;
  WORD type;
  const void* value;
};

// A value item the engine writes (also the value record of msg_SetValueFromRecord).
struct ValueRecord {
  WORD id;
  WORD type;
  const void* value;  // scalars: their bytes; type 6: the text itself
};

// Inline rooms of the change-set lists and of the engine's own id lists.
constexpr WORD kCstFired7Room = 8;
constexpr WORD kCstFired8Room = 8;
constexpr WORD kCstInvolvedRoom = 20;
constexpr WORD kCstGroupRoom = 10;
constexpr WORD kCstAppliedRoom = 5;
constexpr WORD kCstListGrowStep = 5;

// A counted id list whose entries sit in `room` until they outgrow it (then on the global heap).
template <WORD Room>
struct CstIdList {
  WORD count;
  WORD room[Room];
  WORD* entries;  // room, or a heap block once count > Room
};

struct ChangeSet {
  DWORD detail;  // detail code the user interface shows with the outcome (0 none)
  SHORT outcome;
  WORD related;  // related-settings mask: the reason bits of the fired records (paper 0x1 ... tray 333 0x800)
  CstIdList<kCstFired7Room> fired7;     // list 1
  CstIdList<kCstFired8Room> fired8;     // list 2
  CstIdList<kCstInvolvedRoom> involved; // list 3: companion ids
};
static_assert(offsetof(ChangeSet, outcome) == 4 && offsetof(ChangeSet, related) == 6, "ChangeSet header");

// Results.
constexpr int CST_OK = 0;
constexpr int CST_FAILED = 1;
constexpr int CST_NO_MEMORY = 2;
constexpr int CST_NOT_NEEDED = 3;   // action items: nothing written
constexpr int CST_CHANGED = 4;      // action items: settings written
constexpr int CST_NO_RULE = 6;

// Outcome codes as the front end reads them.
constexpr SHORT CST_OUTCOME_NONE = 0;
constexpr SHORT CST_OUTCOME_ERROR = 1;
constexpr SHORT CST_OUTCOME_WARN_UNDO = 2;
constexpr SHORT CST_OUTCOME_CONFIRM = 3;
constexpr SHORT CST_OUTCOME_SILENT = 4;
constexpr SHORT CST_OUTCOME_DEPENDENT = 5;
constexpr SHORT CST_OUTCOME_NOT_APPLICABLE = 6;
constexpr SHORT CST_OUTCOME_CONFLICTING = 7;
constexpr SHORT CST_OUTCOME_CONFIRM_FULL = 8;
constexpr SHORT CST_OUTCOME_GO_ON = 9;
constexpr SHORT CST_OUTCOME_GRID_TOO_SMALL = 13;
constexpr SHORT CST_OUTCOME_GRID_TO_SPARE = 14;

// Answers of cst_CompareTypedValues.
constexpr int CST_CMP_HOLDS = 9;
constexpr int CST_CMP_FAILS = 10;
constexpr int CST_CMP_NOT_ALLOWED = 11;
constexpr int CST_CMP_TYPES_DIFFER = 7;
constexpr int CST_CMP_MISSING = 6;
constexpr int CST_CMP_NOT_COMPARABLE = 8;

// Modes of a resolution: 0 every record, 1 verification (skips 0x200 and 0x4000), 2 sweep (skips 0x100 and
// 0x4000), 3 only records with 0x4000.
constexpr int CST_MODE_ALL = 0;
constexpr int CST_MODE_VERIFY = 1;
constexpr int CST_MODE_SWEEP = 2;
constexpr int CST_MODE_ONLY_3 = 3;
// Apply mode of a record evaluation (the sweep's mode 2, writing action items instead of collecting ids).
constexpr int CST_MODE_APPLY = -1;

// ---- Change sets ----------------------------------------------------------------------------------------------

// A new zero-filled change set (global heap); null when the heap refuses.
ChangeSet* cst_CreateChangeSet();
// 1, or 0 for null.
int cst_FreeChangeSet(ChangeSet* set);
// Makes a set (also an uninitialised one on the stack) empty without freeing anything.
void cst_InitChangeSet(ChangeSet* set);
// Frees heap lists and zeroes everything.
void cst_ResetChangeSet(ChangeSet* set);
// Copies all three lists with their entries; 0, or 2 with the destination reset when memory runs out.
[[nodiscard]] int cst_CopyChangeSet(ChangeSet* destination, const ChangeSet* source);
// Adds to list 1 (selector 0) or list 2 (selector 1); 0, 1 bad arguments, 2 no memory.
[[nodiscard]] int cst_ChangeSetAddId(int selector, ChangeSet* set, WORD id);
// Adds the id once to a counted list with the given inline room (capacity = room + 5 x ceil((n - room) / 5)).
// 0 added or present, 1 bad arguments, 2 no memory with the list unchanged.
[[nodiscard]] int cst_AddUniqueId(WORD id, WORD inlineRoom, WORD** list, WORD* count);
// Appends to a zero-terminated list of `capacity` entries when absent and room for the terminator remains.
// 1 appended or present, 0 when full.
int cst_AppendUniqueId(WORD id, WORD* list, size_t capacity);
// Adds each of n ids (cst_AddUniqueId); the first error stops.
[[nodiscard]] int cst_MergeIdList(WORD inlineRoom, WORD** list, WORD* count, const WORD* ids, WORD n);
// Frees a counted list's heap block (when it has one) and empties it.
void cst_ReleaseIdList(WORD inlineRoom, WORD* room, WORD** list, WORD* count);
// Weight of an outcome code (0 for codes outside the table); the candidate replaces the current code only
// when it is in the table and weighs more.
int cst_OutcomeWeight(int code);
void cst_KeepHigherPriorityCode(ChangeSet* set, int candidate);

template <WORD Room>
[[nodiscard]] inline int cst_ListAdd(CstIdList<Room>& list, WORD id)
{
  return cst_AddUniqueId(id, Room, &list.entries, &list.count);
}
template <WORD Room>
inline bool cst_ListHas(const CstIdList<Room>& list, WORD id)
{
  for (WORD i = 0; i < list.count; ++i) {
    if (list.entries[i] == id) return true;
  }
  return false;
}

// ---- Values -------------------------------------------------------------------------------------------------

// Compares the condition value CV with the setting value SV by the operator's low byte (see CST_CMP_*).
// Values are slots as ddm_GetSettingById fills them (a text by pointer), condition values are raw bytes.
int cst_CompareTypedValues(int op, WORD cvType, const void* cv, WORD svType, const void* sv);
// 9 equal, 10 different, 1 when the setting cannot be read.
int cst_CompareWithCurrentValue(const ResolveContext* rc, const ChangeRequest* request);
// Reads a setting into an 8-byte slot; the value of the request when it changes that setting.
[[nodiscard]] int cst_ReadValue(const ResolveContext* rc, const ChangeRequest* request, WORD id, WORD* type,
                                BYTE slot[8]);
// A value read for comparison or lookup. A text setting's field may lack a terminator: it is copied up to the
// field's end and terminated, and the slot points at that copy, so that readers stopping at the terminator stay
// inside the field. Not copyable: the slot points into the object.
struct CstValue {
  WORD type = 0;
  BYTE slot[8] = {};
  std::u16string text;
  CstValue() = default;
  CstValue(const CstValue&) = delete;
  CstValue& operator=(const CstValue&) = delete;
};
// Reads like cst_ReadValue into `value`, texts bounded as above.
[[nodiscard]] int cst_ReadBoundedValue(const ResolveContext* rc, const ChangeRequest* request, WORD id,
                                       CstValue* value);
// Turns a text slot read with `size` bytes of field into a bounded, terminated copy held by `value` (which
// takes the slot); other types are only copied.
void cst_BoundTextSlot(WORD type, LONG size, const BYTE slot[8], CstValue* value);
// The value read as a signed number; `ok` false when the read fails.
LONG cst_ReadNumber(const ResolveContext* rc, const ChangeRequest* request, WORD id, bool* ok);

// ---- Paper state --------------------------------------------------------------------------------------------

struct PaperTrayState {
  WORD paper;         // 262, or 8 when 262 is 267
  WORD source;        // 265, or 13 when 265 is 258 and header item 26 lacks 0x10
  WORD manualPaper;   // 389
  WORD manualOn;      // 1313
  WORD extraTray;     // 333
  WORD extraOn;       // 332
  WORD outputTray;    // 266
  WORD paper410;      // 410
  WORD paper411;      // 411
};
[[nodiscard]] int cst_GetPaperTrayState(const ResolveContext* rc, const ChangeRequest* request,
                                        PaperTrayState* state);
// Stored size of a user paper slot (0.1 mm, its width and length settings); 1 ok, 0 otherwise.
[[nodiscard]] int cst_GetCustomPaperSize(const ResolveContext* rc, WORD paper, LONG* width, LONG* length);
// Size of a paper (0.1 mm): user papers from their slots, 256 from the custom size, others from the model.
[[nodiscard]] int cst_GetPaperDimensions(const ResolveContext* rc, WORD paper, LONG* width, LONG* length);
// Printable size of a paper (the model's largest printable area; user and custom papers their own size).
[[nodiscard]] int cst_GetPrintableLimits(const ResolveContext* rc, WORD paper, LONG* width, LONG* length);
// Custom-size range of a tray (kind 5) or output tray (kind 6): 1 when the record lists paper 262 and has a
// range; 0 otherwise (the caller counts that as not fitting).
int cst_GetCustomSizeRange(const ResolveContext* rc, WORD kind, WORD id, LONG* minW, LONG* minL, LONG* maxW,
                           LONG* maxL);
// Paper-fit check of a fired record (kinds 1-3, 5-9): 1 fires, 0 fits, 2 error.
int cst_CheckTrayPaperFit(const ResolveContext* rc, const ChangeRequest* request, int kind, DWORD* reasons);
// Kind 4: 1 when the user or custom paper lies outside the model's printable limits for it.
int cst_CheckCustomSizeLimits(const ResolveContext* rc, const ChangeRequest* request);

// ---- Resolution ---------------------------------------------------------------------------------------------

// Resolves one change (see the result codes). On success the set holds the outcome; `outIds`, when given,
// receives a new zero-terminated list (GlobalFree) of the involved ids followed by the changed id, or null.
[[nodiscard]] int cst_ResolveChange(int mode, HANDLE printer, DriverContext* context, void* settings,
                                    void* printerData, const WORD* idFilter, WORD changedId, WORD type,
                                    const void* value, ChangeSet* set, WORD** outIds, int flag);
// The model constraints of the changed setting; 6 when none applies. `outIds`/`outCount` collect the ids of
// applied items in apply mode (may be null).
[[nodiscard]] int cst_ApplyModelConstraints(int mode, HANDLE printer, const ResolveContext* rc,
                                            const ChangeRequest* request, const WORD* idFilter,
                                            const ChangeSet* snapshot, ChangeSet* set, WORD** outIds,
                                            WORD* outCount, int flag);
// The references of one kind of a feature or option record. `apply` writes action items (collecting ids into
// applied/appliedCount) instead of recording outcomes. 0 none fired or done, 1 failure.
[[nodiscard]] int cst_ProcessConstraintRefs(int mode, int apply, const ResolveContext* rc,
                                            const ChangeRequest* request, WORD kind, const WORD* refs, size_t n,
                                            ChangeSet* set, WORD** applied, WORD* appliedCount);
// One record: 3 or 1 fires, 0 does not, 2 error. `mode` CST_MODE_APPLY records no involved ids.
int cst_EvalConstraintRecord(int mode, const ResolveContext* rc, const ChangeRequest* request, WORD kind,
                             const MdbConstraint* record, const BYTE* triggerValue, WORD triggerType,
                             ChangeSet* set);
// One condition: 1 holds, 0 does not, 2 error; reason bits are or-ed into `reasons` when given.
int cst_EvalCondition(const ResolveContext* rc, const ChangeRequest* request, const MdbCondition& condition,
                      DWORD* reasons);
// Replaces a SHORT/USHORT marker 0x8000 (own default) or 0x8001 (default of setting 8); 0 done, 1 failure.
[[nodiscard]] int cst_ResolveDefaultMarker(const ResolveContext* rc, ValueRecord* item, BYTE slot[8]);
// Writes the record's action items; 4 done, 3 no items, 1 failure.
[[nodiscard]] int cst_ApplyActionItems(const ResolveContext* rc, const MdbConstraint* record, WORD** applied,
                                       WORD* count);
// Reads each listed record (kind 7 when the flag is set, else 8) and applies its items; 4 / 3 / 1.
[[nodiscard]] int cst_ApplyActionRecords(int kind7, const ResolveContext* rc, WORD** applied, WORD* count, WORD n,
                                         const WORD* recordIds);
[[nodiscard]] int cst_ApplyValueItems(const ResolveContext* rc, WORD** applied, WORD* count, WORD n,
                                      const ValueRecord* items);
// Writes one value item (through the message services' writer when installed); 0 ok, 1 failure.
[[nodiscard]] int cst_WriteValueItem(const ResolveContext* rc, const ValueRecord* item);
// Writes one value item straight into the settings record (scalars by their size, texts by their pointer);
// 0 ok, 1 failure.
[[nodiscard]] int cst_StoreValueRecord(const ResolveContext* rc, const ValueRecord* item);

// ---- Front end ----------------------------------------------------------------------------------------------

constexpr int CST_ANSWER_GO_ON = 9;
constexpr int CST_ANSWER_UNDO = 3;
constexpr int CST_ANSWER_CANCELLED = 10;
constexpr int CST_ANSWER_ERROR = 1;

int cst_ShowAutoChangeNotice(HWND window, const ResolveContext* rc, const void* unused, const ChangeSet* set);
int cst_PromptConflictAction(HWND window, const ResolveContext* rc, const ChangeRequest* request,
                             const void* messageArgs, const ChangeSet* set);
