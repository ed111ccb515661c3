// The conflict-resolution front end: per-setting checks (range, stamp capacity, prompt, poster size), the
// message of each, the writing of the change with its automatic changes, the finishing positions that follow
// orientation and pages per sheet, and the edit field that shows a setting.
#include "ui/core/msg_resolve.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "settings/constraint_rules.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/option_lists.h"
#include "settings/placement_geometry.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/system_utils.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/edit_item.h"
#include "ui/core/msg_texts.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_values.h"
#include "win/windows.h"

namespace {

// Check codes: 0x2 keeps the no-value code for a change with a value, 0x8 runs the range check, 0x20 builds a
// fix proposal, 0x80 recomputes the finishing positions.
constexpr WORD kCodeNoValueOnly = 0x2;
constexpr WORD kCodeRange = 0x8;
constexpr WORD kCodeProposal = 0x20;
constexpr WORD kCodeFinishing = 0x80;
// An id missing from kCheckRows gets 4 both with and without a value: 2 carries bit 0x2, so
// msg_GetCheckCode falls back to the other column. Code 4 asks for the conflict prompt and checks
// no range.
constexpr WORD kDefaultNoValue = 4;
constexpr WORD kDefaultValue = 2;

// One setting's codes. Despite its name, withoutValue also serves a change with a value whenever
// withValue has bit 0x2. Row {12, 12, 2} therefore gives 12 both ways, while {296, 36, 68} gives
// 36 without a value and 68 with one.
struct CheckRow {
  WORD id;
  WORD withoutValue;
  WORD withValue;
};
// A code placed here must be one that msg_RunCheckCode has a case for, because that switch
// compares whole codes and not bits. Any other combination ends as MSG_RESOLVE_ERROR.
constexpr CheckRow kCheckRows[] = {
    {11, 12, 2},    {12, 12, 2},    {1814, 12, 2},  {1801, 12, 2},  {1802, 12, 2},  {1812, 12, 2},
    {8210, 12, 2},  {323, 12, 2},   {475, 12, 2},   {477, 12, 2},   {472, 12, 2},
    {451, 8, 2},    {452, 8, 2},    {268, 8, 2},    {269, 8, 2},    {460, 8, 2},    {461, 8, 2},
    {274, 8, 2},    {275, 8, 2},    {276, 8, 2},    {277, 8, 2},    {278, 8, 2},    {279, 8, 2},
    {280, 8, 2},    {281, 8, 2},    {282, 8, 2},    {283, 8, 2},    {284, 8, 2},    {285, 8, 2},
    {324, 8, 2},    {401, 8, 2},    {392, 8, 2},    {395, 8, 2},    {398, 8, 2},    {393, 8, 2},
    {402, 8, 2},    {396, 8, 2},    {399, 8, 2},    {403, 8, 2},    {394, 8, 2},    {397, 8, 2},
    {400, 8, 2},    {263, 8, 2},    {306, 8, 2},    {359, 8, 2},    {385, 8, 2},    {311, 8, 2},
    {309, 8, 2},    {310, 8, 2},    {1863, 8, 2},   {1864, 8, 2},   {470, 8, 2},    {1856, 8, 2},
    {36865, 16, 2}, {272, 16, 2},
    {296, 36, 68},
    {321, 100, 2},  {8, 100, 2},
    {262, 68, 2},
    {295, 1, 132},  {7, 1, 132},
    {1333, 36, 2},
};
static_assert(std::size(kCheckRows) == 62);
// The lookup stops at the first row with the id, so a second row for the same setting would be
// ignored without notice. Evaluating this at compile time turns such a duplicate into a build
// error.
constexpr bool UniqueRows()
{
  for (size_t i = 0; i < std::size(kCheckRows); ++i) {
    for (size_t j = i + 1; j < std::size(kCheckRows); ++j) {
      if (kCheckRows[i].id == kCheckRows[j].id) return false;
    }
  }
  return true;
}
static_assert(UniqueRows());

// Settings whose range is fixed when the page has no edit field for them, or the model gives none.
struct FixedRange {
  WORD id;
  LONG minimum;
  LONG maximum;
  LONG divisor;  // of the stored value
  // When true, the value is read as DDM_USHORT whatever type the change names, and the limits are
  // divided before they are handed to the message. When false, the change's own type is used and
  // the divisor travels with the undivided limits.
  bool asUnsignedShort;
  UINT textId;
};
constexpr FixedRange kFixedRanges[] = {
    {306, 7, 600, 1, true, MSG_IDS_SIZE_NAME},     {359, 5, 24, 1, true, MSG_IDS_SIZE_NAME},
    {385, 50, 240, 10, true, MSG_IDS_SIZE_NAME},   {309, -900, 900, 10, false, MSG_IDS_ANGLE_NAME},
    {310, -900, 900, 10, false, MSG_IDS_ANGLE_NAME}, {311, -900, 900, 10, false, MSG_IDS_ANGLE_NAME},
};

constexpr WORD kIdCopies = 12;
constexpr WORD kIdZoom = 263;
constexpr WORD kIdOutputTray = 266;
constexpr WORD kIdManualZoom = 1281;
constexpr WORD kIdOrientation = 7;
constexpr WORD kIdPagesPerSheet = 295;
constexpr WORD kIdEdgeDevice = 267;
constexpr WORD kIdEdgePage = 325;
constexpr WORD kIdStaplePage = 326;
constexpr WORD kIdPunchPage = 344;
constexpr WORD kRangeShapeLinked = 3;
constexpr WORD kLinkedOptionType = 13;
constexpr WORD kOptionType = 14;
constexpr int kDisplayDirection = 2;
constexpr SHORT kUnitUs = 1;

}  // namespace

// Picks the code that drives the whole resolution. The value column wins when there is a value and
// its code lacks bit 0x2. For settings 7 and 295 that means 132 with a value and 1, which resolves
// to unchanged, without one.
WORD msg_GetCheckCode(WORD id, int hasValue)
{
  WORD withoutValue = kDefaultNoValue;
  WORD withValue = kDefaultValue;
  for (const CheckRow& row : kCheckRows) {
    if (row.id == id) {
      withoutValue = row.withoutValue;
      withValue = row.withValue;
      break;
    }
  }
  return hasValue != 0 && (withValue & kCodeNoValueOnly) == 0 ? withValue : withoutValue;
}

namespace {

// The change as a value record: texts by their own pointer, numbers by their slot.
ValueRecord AsRecord(WORD id, WORD type, const void* slot)
{
  // For a number the record points at the caller's slot itself, so the slot must outlive the
  // record. For a text the slot holds a pointer, which is copied out so that the record points at
  // the characters. A null slot stays null.
  const void* value = slot;
  if (type == DDM_WSTR && slot != nullptr) std::memcpy(&value, slot, sizeof value);
  return ValueRecord{id, type, value};
}

// The two stores as they were before anything was written, put back when a resolution fails after writing.
class StoreSnapshot {
 public:
  // Copies both stores byte by byte at their fixed sizes, so both pointers must be non-null and
  // cover the full record. Only a reference to the context is kept, so it has to outlive the
  // snapshot.
  explicit StoreSnapshot(const ResolveContext& rc) : rc_(rc)
  {
    const auto* s = static_cast<const BYTE*>(rc.settings);
    const auto* p = static_cast<const BYTE*>(rc.printerData);
    settings_.assign(s, s + kSettingsRecordSize);
    printerData_.assign(p, p + kPrinterDataSize);
  }
  void Restore() const
  {
    std::memcpy(rc_.settings, settings_.data(), settings_.size());
    std::memcpy(rc_.printerData, printerData_.data(), printerData_.size());
  }

 private:
  const ResolveContext& rc_;
  std::vector<BYTE> settings_;
  std::vector<BYTE> printerData_;
};

// Releases the proposal on every way out of msg_RunConflictResolution. The records passed to
// msg_ApplyChange borrow the values of its items, so the guard has to live until the change is
// written.
struct ProposalGuard {
  FixProposal proposal{};
  ~ProposalGuard() { cst_FreeFixProposal(&proposal); }
};

// The limits named by the feature's two range records.
bool ModelRange(const ResolveContext* rc, WORD id, LONGLONG* minimum, LONGLONG* maximum)
{
  WORD recordType = 0;
  void* found = nullptr;
  if (mdb_QueryById(MDB_FULL, rc->context->model, rc->context->linked, id, nullptr, &recordType, &found) != MDB_OK) {
    return false;
  }
  // The query can hand back a header block instead of a record. The two are released by different
  // calls, so this case is settled before the pointer is treated as a ModelRecord.
  if (recordType == MDB_TYPE_HEADER) {
    mdb_FreeBlock(found);
    return false;
  }
  auto* record = static_cast<ModelRecord*>(found);
  bool ok = false;
  if (recordType == 3 || recordType == 4) {
    const auto* feature = static_cast<const MdbFeature*>(record);
    // The list shape decides which record type the option ids refer to: shape 3 looks them up as
    // type 13, other shapes as type 14.
    const WORD optionType = feature->listShape == kRangeShapeLinked ? kLinkedOptionType : kOptionType;
    LONGLONG limits[2] = {};
    // The first option id names the minimum and the second the maximum. A feature with fewer than
    // two has no range, and further ids are ignored.
    ok = feature->optionIds.size() >= 2;
    for (size_t i = 0; ok && i < 2; ++i) {
      ModelRecord* option = nullptr;
      ok = mdb_GetRecordById(MDB_FULL, rc->context->model, rc->context->linked, optionType, feature->optionIds[i], 0,
                             &option) == MDB_OK;
      if (ok) {
        const MdbValue& v = static_cast<const MdbOption*>(option)->value;
        // A limit must be a number that is present. A text or an absent value makes the whole
        // range unusable, and the loop stops there.
        ok = v.Present() && v.type != DDM_WSTR;
        if (ok) {
          // The slot is zeroed and the copy is capped at 8 bytes, so a value shorter than the slot
          // leaves no stray bytes for msg_ValueNumber to read.
          BYTE slot[8] = {};
          std::memcpy(slot, v.Data(), std::min<size_t>(v.size, sizeof slot));
          limits[i] = msg_ValueNumber(v.type, slot);
        }
      }
      mdb_FreeRecord(&option, MDB_TYPE_OWN);
    }
    *minimum = limits[0];
    *maximum = limits[1];
  }
  mdb_FreeRecord(&record, MDB_TYPE_OWN);
  return ok;
}

// Holds a value to its row in kFixedRanges: go on when it is inside, limits included, and not made
// with the message data filled in when it is outside. A setting without a row is an error, so
// callers can fall back to this check for any id.
int FixedRangeCheck(const ChangeRequest* change, int* kind, MsgRangeInfo* range)
{
  const FixedRange* row = nullptr;
  for (const FixedRange& r : kFixedRanges) {
    if (r.id == change->id) row = &r;
  }
  if (row == nullptr) return MSG_RESOLVE_ERROR;
  const LONGLONG value = row->asUnsignedShort ? msg_ValueNumber(DDM_USHORT, change->value)
                                              : msg_ValueNumber(change->type, change->value);
  if (value >= row->minimum && value <= row->maximum) return MSG_RESOLVE_GO_ON;
  std::memset(range->text, 0, sizeof range->text);
  (void)uiu_LoadString(row->textId, range->text, MSG_RANGE_TEXT_CHARS);
  range->integerFlag = 1;
  range->valueType = change->type;
  // Setting 385 with a stored 250 exceeds 240, and the message gets 50 / 10 = 5 and 240 / 10 = 24
  // with divisor 1. An angle such as setting 309 instead passes -900 and 900 together with divisor
  // 10.
  if (row->asUnsignedShort) {
    range->minimum = row->minimum / row->divisor;
    range->maximum = row->maximum / row->divisor;
    range->divisor = 1;
  } else {
    range->minimum = row->minimum;
    range->maximum = row->maximum;
    range->divisor = row->divisor;
  }
  *kind = MSG_KIND_RANGE;
  return MSG_RESOLVE_NOT_MADE;
}

// A new zero-terminated copy of the counted list (terminator added to the list first).
int TerminatedCopy(WORD** list, WORD* count, WORD** out)
{
  *out = nullptr;
  if (cst_AddUniqueId(0, kCstAppliedRoom, list, count) != 0) return MSG_RESOLVE_ERROR;
  // The count already includes the terminator here, so a list of two ids needs three WORDs. The
  // block is separate from the working list, which the caller releases right afterwards, and it
  // passes to whoever receives changedIds.
  auto* copy = static_cast<WORD*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(*count) * sizeof(WORD)));
  if (copy == nullptr) return MSG_RESOLVE_ERROR;
  std::memcpy(copy, *list, static_cast<size_t>(*count) * sizeof(WORD));
  *out = copy;
  return MSG_RESOLVE_ACCEPTED;
}

}  // namespace

// Front door for a change that may turn out to be none: the value is compared with the stored one
// before any check or message. A null value skips the comparison and goes straight to the conflict
// resolution.
int msg_ResolveSettingChange(HWND owner, HANDLE printer, int mode, DriverContext* context, void* settings,
                             void* printerData, WORD id, WORD valueType, const void* value, WORD** changedIds,
                             ChangeSet* set)
{
  // Cleared ahead of the argument checks, so a caller finds null in its list pointer after a
  // failure as well.
  if (changedIds != nullptr) *changedIds = nullptr;
  if (changedIds == nullptr || context == nullptr || settings == nullptr || printerData == nullptr || set == nullptr) {
    return MSG_RESOLVE_ERROR;
  }
  if (value != nullptr) {
    const ResolveContext rc{context, settings, printerData};
    const ChangeRequest change{id, valueType, value};
    const int compared = cst_CompareWithCurrentValue(&rc, &change);
    // Zoom (263) and the output tray (266) go through the full resolution even when the new value
    // equals the stored one. Other settings stop here without a message.
    if (compared == CST_CMP_HOLDS && id != kIdZoom && id != kIdOutputTray) return MSG_RESOLVE_UNCHANGED;
    if (compared != CST_CMP_HOLDS && compared != CST_CMP_FAILS) return MSG_RESOLVE_ERROR;
  }
  return msg_RunConflictResolution(owner, printer, mode, context, settings, printerData, id, valueType, value,
                                   changedIds, set);
}

// Runs one change through its stages: check, message, writing, finishing positions, notice and
// list of changed ids. MSG_RESOLVE_GO_ON leads from one stage to the next, and another answer
// before the writing ends the call. The list is handed out only with MSG_RESOLVE_ACCEPTED.
int msg_RunConflictResolution(HWND owner, HANDLE printer, int mode, DriverContext* context, void* settings,
                              void* printerData, WORD id, WORD valueType, const void* value, WORD** changedIds,
                              ChangeSet* set)
{
  if (changedIds != nullptr) *changedIds = nullptr;
  if (changedIds == nullptr || context == nullptr || settings == nullptr || printerData == nullptr || set == nullptr ||
      id == 0) {
    return MSG_RESOLVE_ERROR;
  }
  const ResolveContext rc{context, settings, printerData};
  const ChangeRequest change{id, valueType, value};
  const WORD code = msg_GetCheckCode(id, value != nullptr ? 1 : 0);
  int kind = 0;
  MsgRangeInfo range{};
  int answer = msg_CheckSettingChange(owner, printer, mode, &rc, &change, set, code, &kind, &range);
  if (answer == MSG_RESOLVE_ERROR) return MSG_RESOLVE_ERROR;

  ProposalGuard proposal;
  // Not made means that the check has something to tell or ask, with the kind of message in
  // `kind`. The user's answer then replaces the check's, and MSG_RESOLVE_GO_ON lets the change
  // proceed.
  if (answer == MSG_RESOLVE_NOT_MADE) {
    // Bit 0x20 decides this: setting 321 with code 100 (64 + 32 + 4) gets a proposal, setting 262
    // with code 68 (64 + 4) does not.
    const bool wantsProposal = (code & kCodeProposal) != 0;
    // A proposal that cannot be built leaves the change unmade, without a message.
    if (!wantsProposal ||
        cst_BuildSpecialFixProposal(printer, sys_GetResourceModule(), &rc, &change, &proposal.proposal) == CST_FIX_PROMPT) {
      answer = msg_ShowChangeMessage(owner, printer, &rc, &change, set, kind, &range,
                                     wantsProposal ? &proposal.proposal : nullptr);
    }
  }
  // Answers returned here come before the snapshot and the writing below, so there is nothing to
  // put back. Running out of memory is folded into the general error that callers know.
  if (answer != MSG_RESOLVE_GO_ON) return answer == CST_NO_MEMORY ? MSG_RESOLVE_ERROR : answer;

  // Without a proposal the count is 0 and the list stays empty, so only the change and the records
  // fired in the ChangeSet are applied.
  std::vector<ValueRecord> items;
  for (WORD i = 0; i < proposal.proposal.count; ++i) {
    const FixItem& item = proposal.proposal.items[i];
    items.push_back(AsRecord(item.id, item.type, item.value));
  }
  // Must be taken before msg_ApplyChange, which writes in several steps and does not undo the
  // earlier ones when a later one fails.
  const StoreSnapshot before(rc);
  WORD room[kCstAppliedRoom] = {};
  // The list starts in the stack array, but the helpers receive its address along with the room
  // size and may point it elsewhere. After each call the ids have to be read through `list`, not
  // `room`.
  WORD* list = room;
  WORD count = 0;
  answer = msg_ApplyChange(&rc, &change, static_cast<WORD>(items.size()), items.data(), &list, &count, set);
  if (answer == MSG_RESOLVE_ACCEPTED) {
    // Bit 0x80 is set in code 132 alone, which a new value for orientation (7) or pages per sheet
    // (295) gets.
    if ((code & kCodeFinishing) != 0 && msg_UpdateFinishingPositions(&rc, &change) == 0) {
      // The recomputed positions are refreshed with the change.
      for (WORD recomputed : {kIdEdgeDevice, kStapleDeviceId, kPunchDeviceId}) {
        if (cst_AddUniqueId(recomputed, kCstAppliedRoom, &list, &count) != 0) answer = MSG_RESOLVE_ERROR;
      }
    }
    // The notice is shown once the writing has succeeded and only when the ChangeSet's outcome is
    // CST_OUTCOME_GO_ON. Its result does not affect the answer.
    if (answer == MSG_RESOLVE_ACCEPTED && set->outcome == CST_OUTCOME_GO_ON) {
      (void)cst_ShowAutoChangeNotice(owner, &rc, nullptr, set);
    }
    // Copying comes last because it can still fail. In that case the answer becomes an error and
    // the stores are restored below.
    if (answer == MSG_RESOLVE_ACCEPTED) answer = TerminatedCopy(&list, &count, changedIds);
  }
  // The working list is released on success and failure alike. The caller's list is a copy of its
  // own and is not touched by this.
  cst_ReleaseIdList(kCstAppliedRoom, room, &list, &count);
  // Whatever was written before a failure is put back: the page neither keeps half a change nor misses the
  // refresh the caller makes on an error.
  if (answer != MSG_RESOLVE_ACCEPTED && answer != MSG_RESOLVE_UNCHANGED) {
    // MSG_RESOLVE_UNCHANGED skips this because msg_ApplyChange gives that answer only when it has
    // written nothing. Whatever else went wrong reaches the caller as MSG_RESOLVE_ERROR.
    before.Restore();
    answer = MSG_RESOLVE_ERROR;
  }
  return answer;
}

namespace {

// What the check code asks for, once the range information is in place.
int msg_RunCheckCode(HANDLE printer, const ResolveContext* rc, const ChangeRequest* change, ChangeSet* set, int code,
                     int* kind, MsgRangeInfo* range)
{
  // Whole codes are matched, so 12 is a case of its own and not 8 followed by 4. A result of not
  // made comes with `kind` set, which selects the message shown afterwards.
  switch (code) {
    case 1: return MSG_RESOLVE_UNCHANGED;
    case 8: return msg_CheckValueRange(rc, change, set, kind, range);
    case 12: {
      // The range comes first and the prompt follows only for a value inside it. A number of
      // copies above the maximum therefore gets the range message and no conflict prompt, and a
      // change without a value ends as unchanged.
      const int checked = msg_CheckValueRange(rc, change, set, kind, range);
      if (checked != MSG_RESOLVE_GO_ON) return checked;
      *kind = MSG_KIND_PROMPT;
      return MSG_RESOLVE_NOT_MADE;
    }
    case 4:
    case 36:
    case 132: *kind = MSG_KIND_PROMPT; return MSG_RESOLVE_NOT_MADE;
    case 16: {
      int outCode = 0;
      const int checked = cst_CheckStampCapacity(printer, rc, change, set, &outCode);
      // The capacity check supplies its own message code, which is taken over as the kind only
      // when it refuses the change.
      if (checked == MSG_RESOLVE_NOT_MADE) *kind = outCode;
      return checked;
    }
    case 68:
    case 100: *kind = MSG_KIND_POSTER; return MSG_RESOLVE_NOT_MADE;
    default: return MSG_RESOLVE_ERROR;
  }
}

}  // namespace

int msg_CheckSettingChange(HWND owner, HANDLE printer, int mode, const ResolveContext* rc,
                           const ChangeRequest* change, ChangeSet* set, int code, int* kind, MsgRangeInfo* range)
{
  (void)mode;
  if (rc == nullptr || change == nullptr || kind == nullptr || range == nullptr) return MSG_RESOLVE_ERROR;
  // Codes 8 and 12 carry this bit. Their check needs the edit field's digits and flags and the
  // page's unit in place beforehand, both to choose the source of the limits and to word the
  // message.
  if ((code & kCodeRange) != 0) {
    const SheetState* state = sheet_GetPageState(owner);
    // A window without page state counts as unit 0, so the limits are not converted to inches.
    range->displayUnit = state != nullptr ? state->displayUnit : SHORT{0};
    (void)msg_GetEditFieldInfo(owner, 1, change->id, &range->decimalDigits, &range->editFlags);
  }
  return msg_RunCheckCode(printer, rc, change, set, code, kind, range);
}

// Returns 1 with the limits in stored units, or 0 with the outputs untouched when the setting has
// no row. The divisor is not applied: setting 385 yields 50 and 240, not 5 and 24.
int msg_GetFixedRange(WORD id, LONG* minimum, LONG* maximum)
{
  if (minimum == nullptr || maximum == nullptr) return 0;
  for (const FixedRange& r : kFixedRanges) {
    if (r.id != id) continue;
    *minimum = r.minimum;
    *maximum = r.maximum;
    return 1;
  }
  return 0;
}

// Finds the limits, compares in stored units and converts to display units only for the message.
// The limits come from the fixed table when the page has no edit field for the setting, otherwise
// from the model with the fixed table as fallback.
int msg_CheckValueRange(const ResolveContext* rc, const ChangeRequest* change, const ChangeSet* set, int* kind,
                        MsgRangeInfo* range)
{
  (void)set;
  if (rc == nullptr || rc->context == nullptr || change == nullptr || kind == nullptr || range == nullptr) {
    return MSG_RESOLVE_ERROR;
  }
  if (change->value == nullptr) return MSG_RESOLVE_UNCHANGED;
  if ((range->editFlags & MSG_EDIT_NO_FIELD) != 0) return FixedRangeCheck(change, kind, range);
  if (change->id == kIdZoom) {
    LONG manual = 0;
    // Zoom is held to its range only while setting 1281 is non-zero. With 0 the typed percentage
    // is accepted unchecked, and an unreadable 1281 is an error.
    if (!ui_ReadSetting(rc->settings, rc->printerData, kIdManualZoom, &manual)) return MSG_RESOLVE_ERROR;
    if (manual == 0) return MSG_RESOLVE_GO_ON;
  }
  LONGLONG minimum = 0, maximum = 0;
  // Without a range in the model a setting of fixed range is held to that one: the stamp dialog's angle field
  // refused every typed angle, 0 and 30 as much as 400, without a word.
  if (!ModelRange(rc, change->id, &minimum, &maximum)) return FixedRangeCheck(change, kind, range);
  // The model's maximum for copies is only a starting point: the current settings and printer data
  // can adjust it, so it has to be worked out before the comparison.
  if (change->id == kIdCopies) {
    int adjusted = static_cast<int>(maximum);
    if (!ddm_AdjustMaxCopies(rc->settings, rc->printerData, rc->context->model, rc->context->linked, &adjusted)) {
      return MSG_RESOLVE_ERROR;
    }
    maximum = adjusted;
  }
  const LONGLONG value = msg_ValueNumber(change->type, change->value);
  if (value >= minimum && value <= maximum) return MSG_RESOLVE_GO_ON;

  // Decimals matter only for a field that shows a fraction or follows the page's unit, and only
  // when it has digits. Otherwise the divisor stays 1 and the limits are shown as whole numbers.
  const bool fraction = (range->editFlags & (MSG_EDIT_FRACTION | MSG_EDIT_UNITS)) != 0 && range->decimalDigits > 0;
  LONG divisor = 1;
  // Each decimal digit multiplies by ten, so 2 digits give a divisor of 100 and a limit of 1250
  // stands for 12.50. UIU_MAX_DECIMALS caps the loop and so keeps the LONG from overflowing on a
  // large digit count.
  for (WORD i = 0; fraction && i < range->decimalDigits && i < UIU_MAX_DECIMALS; ++i) divisor *= 10;
  LONG low = static_cast<LONG>(minimum);
  LONG high = static_cast<LONG>(maximum);
  // Each limit is replaced only when its conversion succeeds and otherwise keeps its stored form.
  // This has to precede the inch conversion, which works on the result.
  if ((range->editFlags & MSG_EDIT_FRACTION) != 0) {
    LONG shown = low;
    if (uiu_ConvertDisplayValue(kDisplayDirection, change->id, DDM_LONG, &low, &shown)) low = shown;
    shown = high;
    if (uiu_ConvertDisplayValue(kDisplayDirection, change->id, DDM_LONG, &high, &shown)) high = shown;
  }
  if ((range->editFlags & MSG_EDIT_UNITS) != 0 && range->displayUnit == kUnitUs) {
    low = uiu_ToInchUnits(low, change->id);
    high = uiu_ToInchUnits(high, change->id);
  }
  // An empty text tells msg_ShowChangeMessage to pass no name of its own, so the warning is given
  // just the setting id.
  range->text[0] = 0;
  range->minimum = low;
  range->maximum = high;
  range->valueType = DDM_LONG;
  range->divisor = divisor;
  range->integerFlag = fraction ? 0 : 1;
  *kind = MSG_KIND_RANGE;
  return MSG_RESOLVE_NOT_MADE;
}

namespace {

// The engine's answer to the message of the ChangeSet's action kind, as the user interface reads it: Cancel in
// the confirmation of kind 8 cancels the step that asked (a sub-dialog does not open), where the engine's own
// answer would only undo the change.
int PromptAction(HWND owner, const ResolveContext* rc, const ChangeRequest* change, const MsgConflictArgs* args,
                 const ChangeSet* set)
{
  const int answer = cst_PromptConflictAction(owner, rc, change, args, set);
  return set != nullptr && set->outcome == CST_OUTCOME_CONFIRM_FULL && answer == CST_ANSWER_UNDO ? CST_ANSWER_CANCELLED
                                                                                           : answer;
}

}  // namespace

// Shows the message for `kind` and returns what the resolution does next; MSG_RESOLVE_GO_ON lets
// the change be written. The proposal is optional, and its two texts are only borrowed for the
// length of the call.
int msg_ShowChangeMessage(HWND owner, HANDLE printer, const ResolveContext* rc, const ChangeRequest* change,
                          const ChangeSet* set, int kind, const MsgRangeInfo* range, const FixProposal* proposal)
{
  (void)printer;
  if (rc == nullptr || change == nullptr) return MSG_RESOLVE_ERROR;
  const MsgConflictArgs args{proposal != nullptr ? proposal->first : nullptr,
                             proposal != nullptr ? proposal->second : nullptr, nullptr, nullptr};
  switch (kind) {
    case MSG_KIND_PROMPT: return PromptAction(owner, rc, change, &args, set);
    case MSG_KIND_RANGE: {
      if (range == nullptr) return MSG_RESOLVE_ERROR;
      UnitFlags units{};
      (void)uiu_GetUnitFlags(sheet_GetPageState(owner), &units);
      (void)msg_WarnValueOutOfRange(owner, rc, range->divisor, range->integerFlag, change->id,
                                    range->text[0] != 0 ? range->text : nullptr, range->valueType, range->minimum,
                                    range->maximum, &units);
      // The warning offers no choice, so an out-of-range value ends as unchanged and the stored
      // value stays.
      return MSG_RESOLVE_UNCHANGED;
    }
    case MSG_KIND_POSTER: {
      const int answer = PromptAction(owner, rc, change, &args, set);
      // Two steps in a row: the size warning follows only when the first prompt says go on, and
      // its answer then decides. Any other answer to the prompt is passed back as it is.
      return answer == MSG_RESOLVE_GO_ON ? cst_WarnPosterSize(owner, rc, change) : answer;
    }
    // A kind outside the three above lands here, including a code from the stamp capacity check
    // that matches none of them. The user gets the general message and the step is cancelled.
    default:
      (void)uiu_ShowMessage(owner, static_cast<LONG>(MSG_IDS_CAPTION), nullptr, MB_ICONWARNING | MB_OK,
                            static_cast<LONG>(MSG_IDS_NOT_POSSIBLE), nullptr);
      return MSG_RESOLVE_CANCELLED;
  }
}

// Writes in a fixed order: the change itself, the records of fired7, those of fired8, then the
// proposal's items. Each step adds to the same id list. A failure returns at once with the earlier
// writes in place, so the caller must hold a snapshot.
int msg_ApplyChange(const ResolveContext* rc, const ChangeRequest* change, WORD itemCount, const ValueRecord* items,
                    WORD** ids, WORD* idCount, const ChangeSet* set)
{
  if (rc == nullptr || change == nullptr || ids == nullptr || idCount == nullptr) return MSG_RESOLVE_ERROR;
  int answer = MSG_RESOLVE_UNCHANGED;
  // A null value means that there is no setting to write, only automatic changes. If the ChangeSet
  // has none either, the answer stays MSG_RESOLVE_UNCHANGED.
  if (change->value != nullptr) {
    const ValueRecord record = AsRecord(change->id, change->type, change->value);
    if (msg_SetValueFromRecord(rc, &record) != 0) return MSG_RESOLVE_ERROR;
    if (cst_AddUniqueId(change->id, kCstAppliedRoom, ids, idCount) != 0) return MSG_RESOLVE_ERROR;
    answer = MSG_RESOLVE_ACCEPTED;
  }
  // The proposal's items depend on this as well: with a null set or outcome 0 they are not
  // applied, whatever itemCount says.
  if (set != nullptr && set->outcome != 0) {
    if (cst_ApplyActionRecords(1, rc, ids, idCount, set->fired7.count, set->fired7.entries) == CST_FAILED ||
        cst_ApplyActionRecords(0, rc, ids, idCount, set->fired8.count, set->fired8.entries) == CST_FAILED ||
        cst_ApplyValueItems(rc, ids, idCount, itemCount, items) == CST_FAILED) {
      return MSG_RESOLVE_ERROR;
    }
    answer = MSG_RESOLVE_ACCEPTED;
  }
  return answer;
}

// Maps the page-related edge, staple and punch settings to their device-related ones for the
// current orientation and pages per sheet, and stores the results. Returns 0 when all three were
// written and 1 otherwise.
int msg_UpdateFinishingPositions(const ResolveContext* rc, const ChangeRequest* change)
{
  if (rc == nullptr || change == nullptr) return 1;
  bool ok = true;
  // `ok` is sticky: one failed read keeps it false through later successful ones, so several reads
  // can share a single test before their values are used.
  auto read = [&](WORD id) {
    bool r = false;
    const LONG v = cst_ReadNumber(rc, change, id, &r);
    ok = ok && r;
    return static_cast<WORD>(v);
  };
  PositionRecord record{read(kIdOrientation), read(kIdPagesPerSheet), 0, read(kIdEdgePage)};
  if (!ok) return 1;
  WORD device = 0;
  if (ddm_MapEdgePosition(&record, &device) != 0 ||
      !ui_WriteSetting(rc->settings, rc->printerData, kIdEdgeDevice, DDM_USHORT, device)) {
    return 1;
  }
  struct Finishing {
    WORD page;
    WORD device;
  };
  for (const Finishing f : {Finishing{kIdStaplePage, kStapleDeviceId}, Finishing{kIdPunchPage, kPunchDeviceId}}) {
    // Only the page code changes between staple and punch. Orientation and pages per sheet stay in
    // the record from the first reads.
    record.pageCode = read(f.page);
    if (!ok || ddm_MapFinishingPosition(f.device, &record, &device) != 0 ||
        !ui_WriteSetting(rc->settings, rc->printerData, f.device, DDM_USHORT, device)) {
      return 1;
    }
  }
  return 0;
}

// Every path returns 1, so the result says nothing about success. Callers have to look at the
// flags, where MSG_EDIT_NO_FIELD remains when the page has no matching edit field.
int msg_GetEditFieldInfo(HWND pageWindow, int matchByBinding, WORD settingId, WORD* digits, DWORD* flags)
{
  if (digits != nullptr) *digits = 0;
  if (flags != nullptr) *flags = MSG_EDIT_NO_FIELD;
  const SheetState* state = sheet_GetPageState(pageWindow);
  const PageItemRecord* items = nullptr;
  LONG count = 0;
  if (state == nullptr ||
      !sheet_GetPageItems(pageWindow, static_cast<LONG>(state->currentPage), &items, &count) || items == nullptr) {
    return 1;
  }
  for (LONG i = 0; i < count; ++i) {
    const PageItemRecord* item = &items[i];
    if (sheet_GetItemClass(item) != PAGE_CLASS_EDIT) continue;
    LONG binding = 0;
    // A field can be matched by a setting it is bound to or by the one it currently stands for.
    // The active id is cut to its low 16 bits before the comparison with the WORD id.
    const bool bound = matchByBinding != 0 ? sheet_FindItemBinding(item, settingId, &binding) != 0
                                           : (sheet_GetActiveSettingId(pageWindow, item) & 0xFFFF) == settingId;
    if (!bound) continue;
    // The item's data is a cell holding the address of its EditSpec.
    const auto* cell = static_cast<const EditSpec* const*>(sheet_GetItemData(item));
    // The digits the edit shows in the page's unit now, not those a conversion last left in a shared record.
    EditSpecCopy unit{};
    const EditSpec* spec = ctl_EditSpecForUnit(pageWindow, settingId, cell != nullptr ? *cell : nullptr, &unit);
    // Starting from 0 drops MSG_EDIT_NO_FIELD: a field was found, even if it has no EditSpec and
    // so reports no digits and no flags.
    DWORD found = 0;
    WORD shown = 0;
    if (spec != nullptr) {
      if ((spec->flags & EDIT_FLAG_PAGE_UNIT) != 0) found |= MSG_EDIT_UNITS;
      if (spec->numberFormat != nullptr) {
        shown = spec->numberFormat->decimalDigits;
        // A field whose shown number is a converted form of the stored one (the binding margin in whole mm of a
        // value kept in tenths) names its limits in that form too.
        if (((spec->flags & EDIT_FLAG_FIXED_POINT) != 0 && shown > 0) || spec->numberFormat->convert == 1) {
          found |= MSG_EDIT_FRACTION;
        }
      }
    }
    // The first matching edit field in page order decides, and later ones for the same setting are
    // not looked at. Either output may be null when the caller does not need it.
    if (digits != nullptr) *digits = shown;
    if (flags != nullptr) *flags = found;
    return 1;
  }
  return 1;
}
