// The constraint engine: change sets, outcome ranking, value comparison, paper-fit checks and the resolution
// of one change against the model's constraint records.
#include "settings/constraint_engine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "settings/constraint_rules.h"
#include "settings/driver_context.h"
#include "settings/message_services.h"
#include "settings/model_db.h"
#include "settings/option_lists.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "win/windows.h"

namespace {

// Outcome weights; a code outside the table weighs 0 and never replaces anything.
struct OutcomeWeight {
  int code;
  int weight;
};
// Looked up by code, so the order of the rows has no effect. The weights are all different, which
// rules out ties, and code 0 has the lowest one listed, so any other listed code replaces it.
constexpr OutcomeWeight kOutcomeWeights[] = {
    {6, 900}, {1, 800}, {7, 700}, {8, 600}, {15, 590}, {14, 580}, {12, 555}, {13, 545},
    {10, 550}, {11, 540}, {2, 500}, {5, 400}, {3, 300}, {9, 270}, {4, 200}, {0, 100},
};

// Record flag bits.
constexpr WORD kFlagNotMode2 = 0x100;
// Keeps a record out of verify mode; ModeExcludes gives the matching rule for each mode.
constexpr WORD kFlagNotMode1 = 0x200;
constexpr WORD kFlagOnlyMode3 = 0x4000;
// The fit kind sits in bits 10 to 13 of the flags, between the mode bits 8, 9 and 14; the low byte
// is the outcome code. Flags 0x1001 mean outcome 1 with fit kind 4.
constexpr int kFitKindShift = 10;
constexpr WORD kFitKindMask = 0xF;
constexpr WORD kFlagsAlwaysApply = 3;  // a record whose flags are exactly 3 rewrites ids already applied

// Connectives of kind-7 conditions.
constexpr BYTE kConnOr = 2;
// EvalGroups treats 3 and 4 alike: either one closes the group at the condition that carries it.
constexpr BYTE kConnEndA = 3;
constexpr BYTE kConnEndB = 4;

// Settings the paper checks read.
constexpr WORD kIdPaper = 8;
constexpr WORD kIdDefaultSource = 13;
constexpr WORD kIdOutputPaper = 262;
constexpr WORD kIdSource = 265;
constexpr WORD kIdOutputTray = 266;
constexpr WORD kIdManualPaper = 389;
constexpr WORD kIdManualOn = 1313;
constexpr WORD kIdExtraTray = 333;
constexpr WORD kIdExtraOn = 332;
constexpr WORD kIdPaper410 = 410;
constexpr WORD kIdPaper411 = 411;
constexpr WORD kAsDocument = 267;   // 262: as the document paper
constexpr WORD kAutoSource = 258;   // 265: the system's source choice
constexpr DWORD kHeaderSourceBit = 0x10;
constexpr WORD kCustomRangePaper = 262;
constexpr WORD kTrayKind = 5;
constexpr WORD kOutputKind = 6;
constexpr WORD kPaperRecord = 10;
constexpr WORD kSizeRangeRecord = 17;
constexpr WORD kManualTray = 4;
constexpr WORD kInserterTray = 264;

// Placeholders in 16-bit action values: 0x8000 stands for the default of the item's own setting,
// 0x8001 for the default of setting 8. cst_ResolveDefaultMarker replaces them before the write.
constexpr WORD kMarkerOwnDefault = 0x8000;
constexpr WORD kMarkerPaperDefault = 0x8001;

// Shared by all threads, unlike t_printer below, and read without a lock.
MsgServices g_services;
bool g_servicesInstalled = false;

// The printer of the resolution in progress on this thread, for the probes of mode 1.
thread_local HANDLE t_printer = nullptr;

// Booleans, texts and fonts belong to neither integer group, so callers have to handle them before
// comparing by value.
bool IsSignedType(WORD t) { return t == DDM_SHORT || t == DDM_LONG || t == DDM_FLONG; }
bool IsUnsignedType(WORD t) { return t == DDM_USHORT || t == DDM_ULONG || t == DDM_BYTE; }

// A number of a raw value by its type.
LONGLONG RawNumber(WORD type, const void* p)
{
  // The bytes are copied out, so p needs no alignment for the wider types. The default branch
  // reads four bytes as signed, which also serves booleans; text and font types must be kept away
  // by the caller. An unsigned 0xFFFFFFFF stays 4294967295 in the 64-bit result.
  switch (type) {
    case DDM_SHORT: {
      SHORT v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case DDM_USHORT: {
      WORD v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case DDM_BYTE: return *static_cast<const BYTE*>(p);
    case DDM_ULONG: {
      DWORD v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    default: {
      LONG v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
  }
}

// A text slot holds the address of the text, while other slots hold the value itself. The result
// points at the real data in both cases and is null for a text slot with a null address.
const void* SlotData(WORD type, const void* slot)
{
  if (type != DDM_WSTR || slot == nullptr) return slot;
  const void* p = nullptr;
  std::memcpy(&p, slot, sizeof p);
  return p;
}

// Verify skips records with 0x200 or 0x4000, sweep those with 0x100 or 0x4000, and the mode-3 pass
// keeps only those with 0x4000. Other modes skip nothing.
bool ModeExcludes(int mode, WORD flags)
{
  switch (mode) {
    case CST_MODE_VERIFY: return (flags & (kFlagNotMode1 | kFlagOnlyMode3)) != 0;
    case CST_MODE_SWEEP: return (flags & (kFlagNotMode2 | kFlagOnlyMode3)) != 0;
    case CST_MODE_ONLY_3: return (flags & kFlagOnlyMode3) == 0;
    default: return false;
  }
}

int FitKind(WORD flags) { return (flags >> kFitKindShift) & kFitKindMask; }

// Frees any record the reader handed out (type 1 answers are strings).
void FreeQueried(WORD type, void* record)
{
  if (record == nullptr) return;
  // A header answer is a plain block and not a ModelRecord, so it must not reach mdb_FreeRecord.
  if (type == MDB_TYPE_HEADER) {
    mdb_FreeBlock(record);
    return;
  }
  auto* r = static_cast<ModelRecord*>(record);
  mdb_FreeRecord(&r, MDB_TYPE_OWN);
}

// Releases the record on every way out of the scope, which lets the functions below return early.
// Copying a guard would free its record twice.
struct RecordGuard {
  ModelRecord* p = nullptr;
  ~RecordGuard() { mdb_FreeRecord(&p, MDB_TYPE_OWN); }
};

// Both ends of each range count as fitting.
bool Fits(LONG w, LONG l, LONG minW, LONG minL, LONG maxW, LONG maxL)
{
  return w >= minW && w <= maxW && l >= minL && l <= maxL;
}

}  // namespace

// ---- Message services -----------------------------------------------------------------------------------------

void cst_SetMessageServices(const MsgServices* services)
{
  // Null removes the services. Otherwise the table is copied, so the caller's structure may go
  // away afterwards, though whatever its members point to must stay valid.
  if (services == nullptr) {
    g_services = MsgServices{};
    g_servicesInstalled = false;
    return;
  }
  g_services = *services;
  g_servicesInstalled = true;
}

// The pointer leads to the shared table itself, so a later cst_SetMessageServices changes what its
// holder sees.
const MsgServices* cst_GetMessageServices() { return g_servicesInstalled ? &g_services : nullptr; }

// ---- Change sets ----------------------------------------------------------------------------------------------

void cst_InitChangeSet(ChangeSet* set)
{
  // The three lists start in the rooms inside the set itself. A plain structure copy would
  // therefore point into the other set; use cst_CopyChangeSet. On a set already in use this call
  // would drop heap lists without freeing them; cst_ResetChangeSet is the one for that.
  if (set == nullptr) return;
  std::memset(set, 0, sizeof *set);
  set->fired7.entries = set->fired7.room;
  set->fired8.entries = set->fired8.room;
  set->involved.entries = set->involved.room;
}

ChangeSet* cst_CreateChangeSet()
{
  auto* set = static_cast<ChangeSet*>(GlobalAlloc(GPTR, sizeof(ChangeSet)));
  // A failed allocation passes through as null, because the initialisation ignores a null set.
  cst_InitChangeSet(set);
  return set;
}

void cst_ReleaseIdList(WORD inlineRoom, WORD* room, WORD** list, WORD* count)
{
  if (list == nullptr || count == nullptr) return;
  // A list is on the heap exactly when it holds more than inlineRoom ids, so inlineRoom must be
  // the value the list was grown with. The comparison with room keeps the inline array from ever
  // being freed.
  if (*count > inlineRoom && *list != nullptr && *list != room) GlobalFree(*list);
  *list = room;
  *count = 0;
}

void cst_ResetChangeSet(ChangeSet* set)
{
  // Needs a set that was initialised before, since the list pointers and counts decide what is
  // freed. The lists go first, because the initialisation that follows overwrites their pointers.
  if (set == nullptr) return;
  cst_ReleaseIdList(kCstFired7Room, set->fired7.room, &set->fired7.entries, &set->fired7.count);
  cst_ReleaseIdList(kCstFired8Room, set->fired8.room, &set->fired8.entries, &set->fired8.count);
  cst_ReleaseIdList(kCstInvolvedRoom, set->involved.room, &set->involved.entries, &set->involved.count);
  cst_InitChangeSet(set);
}

int cst_FreeChangeSet(ChangeSet* set)
{
  if (set == nullptr) return 0;
  cst_ResetChangeSet(set);
  GlobalFree(set);
  return 1;
}

int cst_CopyChangeSet(ChangeSet* destination, const ChangeSet* source)
{
  if (destination == nullptr || source == nullptr) return CST_FAILED;
  if (destination == source) return CST_OK;
  // The destination must already be initialised, because its old lists are freed here. The ids are
  // copied one by one into its own rooms or heap blocks, so the two sets share no memory
  // afterwards.
  cst_ResetChangeSet(destination);
  destination->detail = source->detail;
  destination->outcome = source->outcome;
  destination->related = source->related;
  int status = cst_MergeIdList(kCstFired7Room, &destination->fired7.entries, &destination->fired7.count,
                               source->fired7.entries, source->fired7.count);
  if (status == CST_OK) {
    status = cst_MergeIdList(kCstFired8Room, &destination->fired8.entries, &destination->fired8.count,
                             source->fired8.entries, source->fired8.count);
  }
  if (status == CST_OK) {
    status = cst_MergeIdList(kCstInvolvedRoom, &destination->involved.entries, &destination->involved.count,
                             source->involved.entries, source->involved.count);
  }
  if (status != CST_OK) {
    // A half-copied set is not left behind: on failure the destination is empty.
    cst_ResetChangeSet(destination);
    return CST_NO_MEMORY;
  }
  return CST_OK;
}

int cst_AddUniqueId(WORD id, WORD inlineRoom, WORD** list, WORD* count)
{
  // Answers 0 when the id is in the list afterwards, whether new or already there, 1 for missing
  // arguments and 2 when the list cannot grow.
  if (list == nullptr || count == nullptr || *list == nullptr) return 1;
  for (WORD i = 0; i < *count; ++i) {
    if ((*list)[i] == id) return 0;
  }
  // The count is 16 bits wide; one more id would wrap it to 0.
  if (*count == 0xFFFF) return 2;
  const WORD n = *count;
  // Capacity of n entries: the inline room, then whole steps of 5 on the heap.
  auto capacity = [inlineRoom](WORD entries) -> DWORD {
    if (entries <= inlineRoom) return inlineRoom;
    return inlineRoom + kCstListGrowStep * ((entries - inlineRoom + kCstListGrowStep - 1) / kCstListGrowStep);
  };
  // The capacity is not stored but worked out from the count. With an inline room of 10, the 11th
  // id moves the list to a block of 15 and the 16th to one of 20; the ids between fit without a
  // new block.
  if (n + 1u > capacity(n)) {
    const DWORD grown = capacity(static_cast<WORD>(n + 1));
    auto* block = static_cast<WORD*>(GlobalAlloc(GPTR, grown * sizeof(WORD)));
    if (block == nullptr) return 2;
    std::memcpy(block, *list, n * sizeof(WORD));
    // The old storage is a heap block only if the list had already outgrown the inline room. It is
    // freed after its ids were copied out.
    if (n > inlineRoom) GlobalFree(*list);
    *list = block;
  }
  (*list)[n] = id;
  *count = static_cast<WORD>(n + 1);
  return 0;
}

int cst_AppendUniqueId(WORD id, WORD* list, size_t capacity)
{
  // Works on a zero-terminated list in a fixed array, not on a counted one, and answers the other
  // way round from cst_AddUniqueId: 1 when the id is in the list afterwards, 0 when it is not.
  if (list == nullptr || capacity == 0) return 0;
  size_t i = 0;
  for (; i < capacity && list[i] != 0; ++i) {
    if (list[i] == id) return 1;
  }
  // Both the id and the new terminator must fit, so an array of 4 holds at most 3 ids.
  if (i + 1 >= capacity) return 0;
  list[i] = id;
  list[i + 1] = 0;
  return 1;
}

int cst_MergeIdList(WORD inlineRoom, WORD** list, WORD* count, const WORD* ids, WORD n)
{
  // Duplicates are dropped by cst_AddUniqueId. If an addition fails, the ids added before it stay
  // in the list.
  if (n != 0 && ids == nullptr) return 1;
  for (WORD i = 0; i < n; ++i) {
    const int status = cst_AddUniqueId(ids[i], inlineRoom, list, count);
    if (status != 0) return status;
  }
  return 0;
}

int cst_ChangeSetAddId(int selector, ChangeSet* set, WORD id)
{
  // Selector 0 is the list of kind-7 records that fired and 1 that of kind-8 records; another
  // selector is refused like a null set.
  if (set == nullptr) return 1;
  if (selector == 0) return cst_ListAdd(set->fired7, id);
  if (selector == 1) return cst_ListAdd(set->fired8, id);
  return 1;
}

int cst_OutcomeWeight(int code)
{
  for (const auto& row : kOutcomeWeights) {
    if (row.code == code) return row.weight;
  }
  return 0;
}

void cst_KeepHigherPriorityCode(ChangeSet* set, int candidate)
{
  // The outcome only ever moves to a heavier code, whatever order the records fire in. Candidates
  // 3, 2, 1 leave 1 (300, 500, 800), and so do 1, 2, 3.
  if (set == nullptr || candidate == 0) return;
  const int weight = cst_OutcomeWeight(candidate);
  if (weight == 0) return;
  if (weight > cst_OutcomeWeight(set->outcome)) set->outcome = static_cast<SHORT>(candidate);
}

// ---- Values -----------------------------------------------------------------------------------------------------

int cst_CompareTypedValues(int op, WORD cvType, const void* cv, WORD svType, const void* sv)
{
  // The two values arrive in different forms: for text, cv is the text itself while sv is a slot
  // holding the text's address. Swapping the arguments would therefore break text comparison as
  // well as the direction of the ordering operators.
  if (cv == nullptr || sv == nullptr) return CST_CMP_MISSING;
  const bool numeric = IsSignedType(svType) || IsUnsignedType(svType);
  if (!numeric && svType != DDM_BOOL && svType != DDM_WSTR) return CST_CMP_NOT_COMPARABLE;
  // Integer types compare by value whatever their widths: the dictionary answers several byte settings in
  // their 16-bit exchange type while the model states them as bytes.
  if (cvType != svType && !(numeric && (IsSignedType(cvType) || IsUnsignedType(cvType)))) {
    return CST_CMP_TYPES_DIFFER;
  }
  // Only the low byte selects the operator. Codes 9 and from 13 up are refused, so condition mode
  // 9 or 13 has to be handled before it comes here.
  const int o = op & 0xFF;
  if (o == 9 || o >= 13) return CST_CMP_NOT_ALLOWED;
  int cmp = 0;  // sign of CV - SV
  if (svType == DDM_WSTR) {
    // Text knows only equal and different; the ordering operators 3 to 6 are refused.
    if (o >= 3 && o <= 6) return CST_CMP_NOT_ALLOWED;
    const auto* a = static_cast<const WCHAR*>(cv);
    const auto* b = static_cast<const WCHAR*>(SlotData(svType, sv));
    if (b == nullptr) return CST_CMP_MISSING;
    size_t i = 0;
    while (a[i] != 0 && a[i] == b[i]) ++i;
    cmp = a[i] == b[i] ? 0 : 1;
  } else if (svType == DDM_BOOL) {
    if (o >= 3 && o <= 6) return CST_CMP_NOT_ALLOWED;
    // Any nonzero value counts as true, so 1 and -1 are equal.
    cmp = (RawNumber(DDM_LONG, cv) != 0) == (RawNumber(DDM_LONG, sv) != 0) ? 0 : 1;
  } else {
    // Each side is read by its own type into 64 bits: a byte 200 equals a 16-bit 200, while a
    // signed -1 differs from an unsigned 0xFFFFFFFF.
    const LONGLONG a = RawNumber(cvType, cv);
    const LONGLONG b = RawNumber(svType, sv);
    cmp = a < b ? -1 : (a > b ? 1 : 0);
  }
  bool holds = false;
  switch (o) {
    case 2: holds = cmp != 0; break;
    case 3: holds = cmp > 0; break;
    case 4: holds = cmp >= 0; break;
    case 5: holds = cmp < 0; break;
    case 6: holds = cmp <= 0; break;
    // Every other accepted code tests for equality, including 7, 8 and 10 to 12. cst_EvalCondition
    // relies on this: those modes need a matching value before their paper check runs.
    default: holds = cmp == 0; break;
  }
  return holds ? CST_CMP_HOLDS : CST_CMP_FAILS;
}

int cst_ReadValue(const ResolveContext* rc, const ChangeRequest* request, WORD id, WORD* type, BYTE slot[8])
{
  if (rc == nullptr || type == nullptr || slot == nullptr) return CST_FAILED;
  std::memset(slot, 0, kDdmValueSlotBytes);
  // The value being proposed takes the place of the stored one, so the constraints are judged as
  // if the change had been made. A request without a value leaves the stored setting in force.
  if (request != nullptr && request->value != nullptr && request->id == id) {
    std::memcpy(slot, request->value, kDdmValueSlotBytes);
    *type = request->type;
    return CST_OK;
  }
  LONG size = 0;
  return ddm_GetSettingById(id, rc->settings, rc->printerData, type, &size, slot) == DDM_OK ? CST_OK : CST_FAILED;
}

void cst_BoundTextSlot(WORD type, LONG size, const BYTE slot[8], CstValue* value)
{
  value->type = type;
  value->text.clear();
  std::memcpy(value->slot, slot, kDdmValueSlotBytes);
  if (type != DDM_WSTR) return;
  const WCHAR* field = nullptr;
  std::memcpy(&field, slot, sizeof field);
  // A null text keeps the null address copied into the slot above, which the comparison reports as
  // missing and not as empty.
  if (field == nullptr) return;
  // A negative size is a caller's own terminated text; a field is read no further than its size.
  const int chars = size < 0 ? util_WcsLenBounded(field, INT32_MAX) : util_WcsLenBounded(field, size / 2);
  value->text.assign(field, static_cast<size_t>(chars));
  const WCHAR* copy = value->text.c_str();
  // The slot is pointed at the copy, which ends in a zero even where the field does not. The
  // address holds only while value->text is neither changed nor destroyed.
  std::memcpy(value->slot, &copy, sizeof copy);
}

int cst_ReadBoundedValue(const ResolveContext* rc, const ChangeRequest* request, WORD id, CstValue* value)
{
  if (rc == nullptr || value == nullptr) return CST_FAILED;
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  // Stays -1 for the request's own value, which tells cst_BoundTextSlot to read its text up to the
  // terminator; a stored setting passes in its field size instead.
  LONG size = -1;
  if (request != nullptr && request->value != nullptr && request->id == id) {
    std::memcpy(slot, request->value, kDdmValueSlotBytes);
    type = request->type;
  } else if (ddm_GetSettingById(id, rc->settings, rc->printerData, &type, &size, slot) != DDM_OK) {
    return CST_FAILED;
  }
  cst_BoundTextSlot(type, size, slot, value);
  return CST_OK;
}

LONG cst_ReadNumber(const ResolveContext* rc, const ChangeRequest* request, WORD id, bool* ok)
{
  WORD type = 0;
  BYTE slot[kDdmValueSlotBytes];
  // Text and fonts have no number and count as unreadable. The result is then 0, which only ok
  // tells apart from a stored 0.
  const bool read = cst_ReadValue(rc, request, id, &type, slot) == CST_OK && type != DDM_WSTR &&
                    type != DDM_LOGFONT;
  if (ok != nullptr) *ok = read;
  // The result is a signed 32-bit number, so an unsigned value from 2^31 up comes out negative.
  return read ? static_cast<LONG>(RawNumber(type, slot)) : 0;
}

int cst_CompareWithCurrentValue(const ResolveContext* rc, const ChangeRequest* request)
{
  if (rc == nullptr || request == nullptr || request->value == nullptr) return CST_FAILED;
  CstValue current;
  // The null request matters: with the real one the read would return the proposed value and
  // compare it with itself.
  if (cst_ReadBoundedValue(rc, nullptr, request->id, &current) != CST_OK) return CST_FAILED;
  // The comparison takes the slots themselves: a text slot holds the text's address.
  return ddm_CompareSettingValue(current.type, current.slot, request->value) == 0
             ? CST_CMP_HOLDS
             : CST_CMP_FAILS;
}

// ---- Paper state and fit ------------------------------------------------------------------------------------

int cst_GetPaperTrayState(const ResolveContext* rc, const ChangeRequest* request, PaperTrayState* state)
{
  if (rc == nullptr || rc->context == nullptr || state == nullptr) return CST_FAILED;
  *state = PaperTrayState{};
  bool ok = true;
  // Failures of the required settings are gathered in ok and tested once below, so the reads can
  // follow each other without a check after each.
  auto need = [&](WORD id) -> WORD {
    bool read = false;
    const LONG v = cst_ReadNumber(rc, request, id, &read);
    ok = ok && read;
    return static_cast<WORD>(v);
  };
  // Settings a model may lack read as 0.
  auto optional = [&](WORD id) -> WORD { return static_cast<WORD>(cst_ReadNumber(rc, request, id, nullptr)); };
  state->paper = need(kIdOutputPaper);
  // Value 267 of setting 262 means the document paper, so the size to check comes from setting 8.
  if (state->paper == kAsDocument) state->paper = need(kIdPaper);
  state->source = need(kIdSource);
  // Source 258 leaves the choice open. Only when the header bit is clear is it replaced by the
  // default source of setting 13; otherwise 258 itself stays as the tray to look up.
  if (state->source == kAutoSource &&
      (mdb_GetHeaderItem(rc->context->model, 26, 4, 0) & kHeaderSourceBit) == 0) {
    state->source = need(kIdDefaultSource);
  }
  if (!ok) return CST_FAILED;
  state->manualPaper = optional(kIdManualPaper);
  state->manualOn = optional(kIdManualOn);
  state->extraTray = optional(kIdExtraTray);
  state->extraOn = optional(kIdExtraOn);
  state->outputTray = optional(kIdOutputTray);
  state->paper410 = optional(kIdPaper410);
  state->paper411 = optional(kIdPaper411);
  return CST_OK;
}

int cst_GetCustomPaperSize(const ResolveContext* rc, WORD paper, LONG* width, LONG* length)
{
  if (rc == nullptr || width == nullptr || length == nullptr) return 0;
  WORD widthId = 0, lengthId = 0, nameId = 0;
  WCHAR name[64];
  const SHORT code = static_cast<SHORT>(paper);
  // The lookup gives the ids of the settings that hold the paper's width and length. The name is
  // fetched along with them but not used here.
  if (!ddm_FindUserPaperSlot(&code, DDM_SHORT, &widthId, &lengthId, &nameId, name, 64)) return 0;
  // The dimensions are read without the request, so a proposed change to the width or length
  // itself does not show here.
  bool okW = false, okL = false;
  *width = cst_ReadNumber(rc, nullptr, widthId, &okW);
  *length = cst_ReadNumber(rc, nullptr, lengthId, &okL);
  return okW && okL ? 1 : 0;
}

int cst_GetPaperDimensions(const ResolveContext* rc, WORD paper, LONG* width, LONG* length)
{
  if (rc == nullptr || rc->context == nullptr || width == nullptr || length == nullptr) return CST_FAILED;
  *width = 0;
  *length = 0;
  // The size has three sources: two settings for a user paper slot, one stored pair for the custom
  // paper, and the model's paper record for the rest.
  if (ddm_IsUserPaperSlot(paper)) return cst_GetCustomPaperSize(rc, paper, width, length) ? CST_OK : CST_FAILED;
  if (paper == kDdmCustomPaper) {
    SHORT w = 0, l = 0;
    if (!ddm_GetCustomPaperSize(rc->settings, rc->printerData, &w, &l)) return CST_FAILED;
    *width = w;
    *length = l;
    return CST_OK;
  }
  RecordGuard rec;
  if (mdb_GetRecordById(MDB_FULL, rc->context->model, rc->context->linked, kPaperRecord, paper, 0, &rec.p) !=
      MDB_OK) {
    return CST_FAILED;
  }
  MdbSizePair size;
  if (mdb_GetPaperSize(rec.p, &size) != 0) return CST_FAILED;
  *width = size.width;
  *length = size.length;
  return CST_OK;
}

int cst_GetPrintableLimits(const ResolveContext* rc, WORD paper, LONG* width, LONG* length)
{
  if (rc == nullptr || rc->context == nullptr || width == nullptr || length == nullptr) return CST_FAILED;
  // For user and custom papers the full paper size serves as the printable limit; the model's
  // record is asked only for the others.
  if (ddm_IsUserOrCustomPaper(paper)) return cst_GetPaperDimensions(rc, paper, width, length);
  RecordGuard rec;
  if (mdb_GetRecordById(MDB_FULL, rc->context->model, rc->context->linked, kPaperRecord, paper, 0, &rec.p) !=
      MDB_OK) {
    return CST_FAILED;
  }
  MdbSizePair size;
  if (mdb_GetPaperMaxPrintSize(rec.p, &size) != 0) return CST_FAILED;
  *width = size.width;
  *length = size.length;
  return CST_OK;
}

int cst_GetCustomSizeRange(const ResolveContext* rc, WORD kind, WORD id, LONG* minW, LONG* minL, LONG* maxW,
                           LONG* maxL)
{
  if (rc == nullptr || rc->context == nullptr) return 0;
  RecordGuard rec;
  if (mdb_GetRecordById(MDB_FULL, rc->context->model, rc->context->linked, kind, id, 0, &rec.p) != MDB_OK) return 0;
  const auto* tray = static_cast<const MdbTray*>(rec.p);
  // The type check comes before any other field is used, because the record was cast to a tray on
  // trust of the requested kind. A range id of 0 means that the tray has no custom range.
  if ((tray->type != kTrayKind && tray->type != kOutputKind) || tray->rangeId == 0) return 0;
  // The range counts only if the tray also lists paper 262. On each 0 answer the four outputs keep
  // what they held.
  if (std::find(tray->paperIds.begin(), tray->paperIds.end(), kCustomRangePaper) == tray->paperIds.end()) return 0;
  *minW = tray->minSize.width;
  *minL = tray->minSize.length;
  *maxW = tray->maxSize.width;
  *maxL = tray->maxSize.length;
  return 1;
}

int cst_CheckTrayPaperFit(const ResolveContext* rc, const ChangeRequest* request, int kind, DWORD* reasons)
{
  PaperTrayState s;
  // Answers 0 when the paper fits or the check does not apply, 1 when it does not fit and 2 when
  // something could not be read. Kind 4 is not handled here; cst_ProcessConstraintRefs sends it to
  // cst_CheckCustomSizeLimits.
  if (cst_GetPaperTrayState(rc, request, &s) != CST_OK) return 2;
  WORD paper = s.paper;
  WORD limitKind = kTrayKind;
  WORD limitId = 0;
  DWORD bits = 0;
  // Adds one bit for each of settings 407, 408 and 409 whose value is the given tray. If 407 and
  // 409 match, 256 and 1024 are added to the reasons.
  auto slotBits = [&](WORD match) {
    static constexpr WORD kSlotIds[] = {407, 408, 409};
    static constexpr DWORD kSlotBits[] = {256, 512, 1024};
    for (int i = 0; i < 3; ++i) {
      if (static_cast<WORD>(cst_ReadNumber(rc, request, kSlotIds[i], nullptr)) == match) bits |= kSlotBits[i];
    }
  };
  // Each kind picks the paper, the tray record that limits it and the reason bits for a misfit.
  // The paper is the current one unless the case takes that of setting 410 or 411.
  switch (kind) {
    case 1: limitId = s.source; bits = 0xF; break;
    case 2:
      // The manual paper is not in use, so there is nothing to check; kind 9 does the same with
      // its own switch.
      if (s.manualOn == 0) return 0;
      limitId = s.manualPaper;
      bits = 0x13;
      break;
    case 3: limitKind = kOutputKind; limitId = s.outputTray; bits = 0x23; break;
    case 5: paper = s.paper410; limitId = kManualTray; bits = 0x40; slotBits(kManualTray); break;
    case 6: paper = s.paper411; limitId = kInserterTray; bits = 0x80; slotBits(kInserterTray); break;
    case 7: paper = s.paper411; limitKind = kOutputKind; limitId = s.outputTray; bits = 0xA0; break;
    case 8: paper = s.paper410; limitKind = kOutputKind; limitId = s.outputTray; bits = 0x60; break;
    case 9:
      if (s.extraOn == 0) return 0;
      limitId = s.extraTray;
      bits = 0x803;
      break;
    default: return 2;
  }
  LONG w = 0, l = 0;
  if (cst_GetPaperDimensions(rc, paper, &w, &l) != CST_OK) return 2;
  LONG minW = 0, minL = 0, maxW = 0, maxL = 0;
  // A tray without a custom range counts as a misfit whatever the size of the paper.
  const bool hasRange = cst_GetCustomSizeRange(rc, limitKind, limitId, &minW, &minL, &maxW, &maxL) != 0;
  if (hasRange && Fits(w, l, minW, minL, maxW, maxL)) return 0;
  // The bits are added to what the caller has gathered already, and only for a misfit.
  if (reasons != nullptr) *reasons |= bits;
  return 1;
}

int cst_CheckCustomSizeLimits(const ResolveContext* rc, const ChangeRequest* request)
{
  PaperTrayState s;
  if (cst_GetPaperTrayState(rc, request, &s) != CST_OK) return 2;
  // Standard papers pass without a look at their size.
  if (!ddm_IsUserOrCustomPaper(s.paper)) return 0;
  LONG w = 0, l = 0;
  if (cst_GetPaperDimensions(rc, s.paper, &w, &l) != CST_OK) return 2;
  // The limits start as the paper's own size, so the check passes when the model has no record for
  // this paper or the record gives no limits.
  LONG minW = w, minL = l, maxW = w, maxL = l;
  RecordGuard rec;
  if (mdb_GetRecordById(MDB_FULL, rc->context->model, rc->context->linked, kPaperRecord, s.paper, 0, &rec.p) ==
      MDB_OK) {
    MdbSizePair lo, hi;
    if (mdb_GetPaperMinPrintSize(rec.p, &lo) == 0 && mdb_GetPaperMaxPrintSize(rec.p, &hi) == 0) {
      minW = lo.width;
      minL = lo.length;
      maxW = hi.width;
      maxL = hi.length;
    }
  }
  return Fits(w, l, minW, minL, maxW, maxL) ? 0 : 1;
}

// ---- Conditions -----------------------------------------------------------------------------------------------

namespace {

// Modes 7, 8, 10, 11, 12: a user or custom paper that a tray's custom range does not take.
int cst_EvalPaperFitCondition(const ResolveContext* rc, const ChangeRequest* request, int matchMode)
{
  PaperTrayState s;
  if (cst_GetPaperTrayState(rc, request, &s) != CST_OK) return 2;
  if (!ddm_IsUserOrCustomPaper(s.paper)) return 0;
  LONG w = 0, l = 0;
  if (cst_GetPaperDimensions(rc, s.paper, &w, &l) != CST_OK) return 2;
  // Only mode 8 looks at the manual tray; the others check the current source.
  const WORD tray = matchMode == 8 ? s.manualPaper : s.source;
  LONG minW = 0, minL = 0, maxW = 0, maxL = 0;
  // A tray without a custom range cannot take the paper, so the condition holds.
  if (!cst_GetCustomSizeRange(rc, kTrayKind, tray, &minW, &minL, &maxW, &maxL)) return 1;
  const bool straight = Fits(w, l, minW, minL, maxW, maxL);
  // The same range with the sides swapped. For a range of 100 to 200 by 200 to 400, a 300 x 150
  // paper fails straight but fits turned as 150 x 300.
  const bool turned = Fits(l, w, minW, minL, maxW, maxL);
  switch (matchMode) {
    // Mode 11 accepts only the turned paper, mode 12 either way, and the remaining modes only the
    // straight one. The answer is 1 for a misfit, since that is what makes the condition hold.
    case 11: return turned ? 0 : 1;
    case 12: return straight || turned ? 0 : 1;
    default: return straight ? 0 : 1;
  }
}

// Modes 9 and 13: a user (or custom) paper outside the size range named by the condition's option.
int cst_EvalPaperMatchCondition(const ResolveContext* rc, const ChangeRequest* request, const MdbCondition& c,
                            const MdbConditionValues& values, DWORD* reasons)
{
  DriverContext* ctx = rc->context;
  const void* key = values.count > 0 ? values.elements : nullptr;
  // The option that names the range is the proposed one when the request changes this very
  // setting, else the first value of the condition.
  if (request != nullptr && request->id == c.settingId && request->value != nullptr) {
    key = SlotData(request->type, request->value);
  }
  WORD recordType = 0;
  void* found = nullptr;
  if (mdb_QueryById(MDB_FULL, ctx->model, ctx->linked, c.settingId, key, &recordType, &found) != MDB_OK) return 0;
  WORD rangeId = 0;
  if (recordType == 13 || recordType == 14) {
    const auto* option = static_cast<const MdbOption*>(found);
    if (option->linkedType == kSizeRangeRecord) rangeId = option->linkedId;
  }
  // The range id was copied out above, so the option record can go before the range itself is
  // fetched.
  FreeQueried(recordType, found);
  if (rangeId == 0) return 0;
  RecordGuard range;
  if (mdb_GetRecordById(MDB_FULL, ctx->model, ctx->linked, kSizeRangeRecord, rangeId, 0, &range.p) != MDB_OK) {
    return 0;
  }
  const auto* r = static_cast<const MdbSizeRange*>(range.p);
  bool ok = false;
  WORD paper = 0;
  bool customAllowed = false;
  DWORD bit = 0;
  if (c.matchMode == 9) {
    paper = static_cast<WORD>(cst_ReadNumber(rc, request, kIdOutputPaper, &ok));
    bit = 2;
    // Mode 9 starts from the output paper and turns to the document paper only for value 267. Only
    // then, or in mode 13, can the custom paper be meant; otherwise just the user slots are
    // checked.
    if (ok && paper == kAsDocument) {
      paper = static_cast<WORD>(cst_ReadNumber(rc, request, kIdPaper, &ok));
      customAllowed = true;
    }
  } else {
    paper = static_cast<WORD>(cst_ReadNumber(rc, request, kIdPaper, &ok));
    customAllowed = true;
    bit = 1;
  }
  if (!ok) return 2;
  // Papers with a fixed size are outside this check, so the condition does not hold for them.
  if (!ddm_IsUserPaperSlot(paper) && !(customAllowed && paper == kDdmCustomPaper)) return 0;
  LONG w = 0, l = 0;
  if (cst_GetPaperDimensions(rc, paper, &w, &l) != CST_OK) return 2;
  if (Fits(w, l, r->first.width, r->first.length, r->second.width, r->second.length)) return 0;
  if (reasons != nullptr) *reasons |= bit;
  return 1;
}

}  // namespace

int cst_EvalCondition(const ResolveContext* rc, const ChangeRequest* request, const MdbCondition& c,
                      DWORD* reasons)
{
  // Answers 1 when the condition holds, 0 when it does not and 2 when it could not be evaluated.
  if (rc == nullptr || rc->context == nullptr) return 2;
  MdbConditionValues values;
  if (mdb_ResolveConditionValues(rc->context->model, c, &values) != MDB_OK) return 2;
  // These two modes have to leave here, because cst_CompareTypedValues refuses their codes as
  // operators.
  if (c.matchMode == 9 || c.matchMode == 13) return cst_EvalPaperMatchCondition(rc, request, c, values, reasons);
  CstValue current;
  // A setting that cannot be read makes the condition false and does not fail the whole
  // evaluation.
  if (cst_ReadBoundedValue(rc, request, c.settingId, &current) != CST_OK) return 0;
  const WORD type = current.type;
  const BYTE* slot = current.slot;
  bool holds = false;
  if (values.count == 0 || values.elements == nullptr) {
    // With nothing to compare against, only "different from all" can hold.
    holds = c.matchMode == 2;
  } else if (c.matchMode == 2) {
    // Mode 2 means different from every listed value: for 3 and 5, a current 4 holds and a current
    // 5 does not. Testing each value with operator 2 and stopping at the first success would be
    // wrong, as 5 differs from 3. A pair that cannot be compared counts as different.
    holds = true;
    for (WORD i = 0; i < values.count && holds; ++i) {
      const BYTE* e = values.elements + static_cast<size_t>(i) * values.width;
      if (cst_CompareTypedValues(0, values.type, e, type, slot) == CST_CMP_HOLDS) holds = false;
    }
  } else {
    // For the other modes one matching value is enough.
    for (WORD i = 0; i < values.count && !holds; ++i) {
      const BYTE* e = values.elements + static_cast<size_t>(i) * values.width;
      if (cst_CompareTypedValues(c.matchMode, values.type, e, type, slot) == CST_CMP_HOLDS) holds = true;
    }
  }
  if (!holds) return 0;
  // For the paper modes the value match is only the first half; the condition holds only if the
  // paper does not fit the tray either.
  switch (c.matchMode) {
    case 7:
    case 8:
    case 10:
    case 11:
    case 12: return cst_EvalPaperFitCondition(rc, request, c.matchMode);
    default: return 1;
  }
}

namespace {

// A firing group whose own settings already give an error by themselves does not count: true when one of them,
// resolved again alone, comes out as an error.
bool cst_ProbeIds(const ResolveContext* rc, const std::vector<WORD>& ids)
{
  for (WORD id : ids) {
    ChangeSet probe;
    cst_InitChangeSet(&probe);
    // The probe has no value, so it judges the stored setting. It runs in mode ALL because
    // EvalGroups probes only in verify mode; probing in verify mode again could recurse without
    // end.
    const int status = cst_ResolveChange(CST_MODE_ALL, t_printer, rc->context, rc->settings, rc->printerData,
                                         nullptr, id, 0, nullptr, &probe, nullptr, 0);
    const bool error = status == CST_OK && probe.outcome == CST_OUTCOME_ERROR;
    // The probe may have moved its lists to the heap, so it is emptied before either way out.
    cst_ResetChangeSet(&probe);
    if (error) return true;
  }
  return false;
}

// Kind-7 groups: see the walk in cst_EvalConstraintRecord. `ids` collects the settings of every firing group.
int EvalGroups(int mode, const ResolveContext* rc, const ChangeRequest* request, const MdbConstraint* record,
               std::vector<WORD>* ids, DWORD* reasons)
{
  const auto& conds = record->conditions;
  const size_t n = conds.size();
  bool anyFired = false;
  size_t i = 0;
  auto closes = [](BYTE conn) { return conn == kConnEndA || conn == kConnEndB; };
  // The outer loop takes one group per turn, the inner one its conditions. A condition's op says
  // how it is joined to the one after it: 2 is or, 3 and 4 close the group, anything else is and.
  // The groups are alternatives, so one that fires is enough for the record.
  while (i < n) {
    std::vector<WORD> groupIds;  // grows instead of overrunning the room of 10
    groupIds.reserve(kCstGroupRoom);
    DWORD groupReasons = 0;
    bool fired = false;
    bool failed = false;
    while (i < n) {
      const MdbCondition& c = conds[i];
      const int r = cst_EvalCondition(rc, request, c, &groupReasons);
      // A condition that cannot be evaluated ends the whole record, even if an earlier group has
      // fired.
      if (r == 2) return 2;
      const bool last = i + 1 == n;
      if (r == 1) {
        if (std::find(groupIds.begin(), groupIds.end(), c.settingId) == groupIds.end()) {
          groupIds.push_back(c.settingId);
        }
        if (closes(c.op)) {
          fired = true;
          ++i;
          break;
        }
        // One alternative holds, so the rest of the or chain is skipped unevaluated. In A or B or
        // C with C closing, a true A moves i to C and the group fires; if C is joined by and
        // instead, the walk goes on after C.
        if (c.op == kConnOr) {
          while (i + 1 < n && conds[i].op == kConnOr) ++i;  // skip the chain's remaining alternatives
          const bool chainCloses = closes(conds[i].op) || i + 1 == n;
          ++i;
          if (chainCloses) {
            fired = true;
            break;
          }
          continue;
        }
        ++i;
        // The end of the list closes a group that carries no closing code.
        if (last) fired = true;
        continue;
      }
      // A false alternative does no harm while another follows in the chain.
      if (c.op == kConnOr && !last) {
        ++i;
        continue;
      }
      // One false condition sinks the group. The index then moves past the closing condition, so
      // that the next group starts at its own first condition and not in the middle of this one.
      failed = true;
      while (i < n && !closes(conds[i].op)) ++i;
      ++i;
      break;
    }
    if (!fired || failed) continue;
    // Probing needs the printer that cst_ResolveChange stores for this thread, and it comes last
    // because it runs a full resolution for each setting of the group.
    if (mode == CST_MODE_VERIFY && t_printer != nullptr && cst_ProbeIds(rc, groupIds)) continue;
    anyFired = true;
    // Only groups that count hand on their reasons and ids; those of failed or probed-out groups
    // are dropped with the locals.
    if (reasons != nullptr) *reasons |= groupReasons;
    // Without an id list the first firing group settles the answer. With one, the walk continues
    // to gather the settings of the later groups too.
    if (ids == nullptr) return 1;
    for (WORD id : groupIds) {
      if (std::find(ids->begin(), ids->end(), id) == ids->end()) ids->push_back(id);
    }
  }
  return anyFired ? 1 : 0;
}

int cst_EvalConditionList(int mode, const ResolveContext* rc, const ChangeRequest* request, WORD kind,
                      const MdbConstraint* record, std::vector<WORD>* ids, DWORD* reasons)
{
  if (ModeExcludes(mode, record->trigger.flags)) return 0;
  if (kind == 8) {
    // Kind 8 is the reverse of kind 7: the record fires when its trigger condition does not hold.
    // The condition list plays no part here.
    const int r = cst_EvalCondition(rc, request, record->trigger, reasons);
    if (r == 2) return 2;
    if (ids != nullptr) ids->push_back(record->trigger.settingId);
    return r == 0 ? 1 : 0;
  }
  return EvalGroups(mode, rc, request, record, ids, reasons);
}

// List 3 gets the trigger's setting in a re-check, else every condition's setting, and the fixed ids of the
// record's paper-fit kind. 0, or nonzero when the list cannot grow.
int cst_RecordInvolvedIds(const MdbConstraint* record, bool recheck, ChangeSet* set)
{
  // Indexed by the fit kind, with 0 as padding. Fit kind 3, for example, adds 262, 8 and 266;
  // kinds 0 and 4 add nothing.
  static constexpr WORD kFitIds[10][5] = {
      {},
      {262, 8, 265, 13, 0},
      {262, 8, 389, 0, 0},
      {262, 8, 266, 0, 0},
      {},
      {410, 0, 0, 0, 0},
      {411, 0, 0, 0, 0},
      {411, 266, 0, 0, 0},
      {410, 266, 0, 0, 0},
      {262, 8, 333, 0, 0},
  };
  if (recheck) {
    if (cst_ListAdd(set->involved, record->trigger.settingId) != 0) return 1;
  } else {
    for (const auto& c : record->conditions) {
      if (cst_ListAdd(set->involved, c.settingId) != 0) return 1;
    }
  }
  const int fit = FitKind(record->trigger.flags);
  // The mask lets kinds up to 15 through, but the table ends at 9.
  if (fit > 0 && fit <= 9) {
    for (WORD id : kFitIds[fit]) {
      if (id != 0 && cst_ListAdd(set->involved, id) != 0) return 1;
    }
  }
  return 0;
}

}  // namespace

int cst_EvalConstraintRecord(int mode, const ResolveContext* rc, const ChangeRequest* request, WORD kind,
                             const MdbConstraint* record, const BYTE* triggerValue, WORD triggerType,
                             ChangeSet* set)
{
  if (rc == nullptr || request == nullptr || record == nullptr || set == nullptr) return 2;
  // A request without a value is a re-check of the stored setting. The involved list is filled
  // before the record is tested, so it also names settings of records that do not fire in the end.
  const bool recheck = request->value == nullptr;
  // Resolve mode: the settings the record looks at are involved.
  if (mode != CST_MODE_APPLY && cst_RecordInvolvedIds(record, recheck, set) != 0) return 2;
  // A kind-7 record without conditions fires as it stands: neither its trigger value nor the mode decides
  // (a paper-fit check that follows applies the mode itself).
  if (kind == 7 && record->conditions.empty()) return 3;
  if (kind == 7 && triggerValue != nullptr) {
    // A trigger of another setting cannot be compared with this request's value, so it is answered
    // as a failure and not as a mismatch.
    if (record->trigger.settingId != request->id) return 2;
    CstValue current;
    if (cst_ReadBoundedValue(rc, request, request->id, &current) != CST_OK) return 2;
    const int cmp =
        cst_CompareTypedValues(record->trigger.matchMode, triggerType, triggerValue, current.type, current.slot);
    // Only a clean "does not hold" means that the record is not concerned; a missing value or a
    // type mismatch is reported as 2.
    if (cmp == CST_CMP_FAILS) return 0;
    if (cmp != CST_CMP_HOLDS) return 2;
  }
  std::vector<WORD> ids;
  DWORD reasons = 0;
  // Apply mode takes the record filter of sweep mode, so what is applied is chosen by the same
  // flag bits as in a sweep.
  const int r = cst_EvalConditionList(mode == CST_MODE_APPLY ? CST_MODE_SWEEP : mode, rc, request, kind, record, &ids, &reasons);
  if (r == 2) return 2;
  // Applying leaves the change set alone. The other modes note the settings of the firing groups
  // and merge the reason bits into related.
  if (r == 1 && mode != CST_MODE_APPLY) {
    for (WORD id : ids) {
      if (cst_ListAdd(set->involved, id) != 0) return 2;
    }
    set->related = static_cast<WORD>(set->related | reasons);
  }
  return r;
}

// ---- Action items ---------------------------------------------------------------------------------------------

int cst_WriteValueItem(const ResolveContext* rc, const ValueRecord* item)
{
  if (rc == nullptr || item == nullptr || item->value == nullptr) return CST_FAILED;
  // An installed service takes over the write completely, and cst_StoreValueRecord is then not
  // called from here. The service answers 0 for success.
  if (g_servicesInstalled && g_services.setValueFromRecord != nullptr) {
    return g_services.setValueFromRecord(rc, item) == 0 ? CST_OK : CST_FAILED;
  }
  return cst_StoreValueRecord(rc, item);
}

int cst_StoreValueRecord(const ResolveContext* rc, const ValueRecord* item)
{
  if (rc == nullptr || item == nullptr || item->value == nullptr) return CST_FAILED;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  switch (item->type) {
    case DDM_BOOL:
    case DDM_LONG:
    case DDM_ULONG:
    case DDM_FLONG: size = 4; break;
    case DDM_SHORT:
    case DDM_USHORT: size = 2; break;
    case DDM_BYTE: size = 1; break;
    case DDM_WSTR: {
      const auto* text = static_cast<const WCHAR*>(item->value);
      // The size is in bytes and includes the terminator: a text of two characters gives 6. The
      // slot carries the address of the text, not its characters.
      size = static_cast<LONG>((std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR));
      std::memcpy(slot, &text, sizeof text);
      return ddm_SetSettingById(item->id, rc->settings, rc->printerData, item->type, size, slot) == DDM_OK
                 ? CST_OK
                 : CST_FAILED;
    }
    // Types without a fixed size here, such as fonts, cannot be stored this way.
    default: return CST_FAILED;
  }
  // Only the bytes of the type are copied, and the rest of the slot stays 0.
  std::memcpy(slot, item->value, static_cast<size_t>(size));
  return ddm_SetSettingById(item->id, rc->settings, rc->printerData, item->type, size, slot) == DDM_OK
             ? CST_OK
             : CST_FAILED;
}

int cst_ResolveDefaultMarker(const ResolveContext* rc, ValueRecord* item, BYTE slot[8])
{
  if (rc == nullptr || item == nullptr || slot == nullptr) return CST_FAILED;
  // Markers exist only in 16-bit values; other types pass through unchanged, and so do 16-bit
  // values that are no marker.
  if (item->type != DDM_SHORT && item->type != DDM_USHORT) return CST_OK;
  WORD marker = 0;
  std::memcpy(&marker, item->value, sizeof marker);
  if (marker != kMarkerOwnDefault && marker != kMarkerPaperDefault) return CST_OK;
  const WORD source = marker == kMarkerOwnDefault ? item->id : kIdPaper;
  WORD type = 0;
  LONG size = 0;
  std::memset(slot, 0, kDdmValueSlotBytes);
  if (ddm_GetSettingDefault(rc->context, source, &type, &size, slot) != DDM_DEFAULT_FOUND) return CST_FAILED;
  // A text or font cannot stand in for a 16-bit number. Such a default has to be released here,
  // since the caller sees only the failure.
  if (type == DDM_WSTR || type == DDM_LOGFONT) {
    (void)ddm_FreeSettingDefault(source, slot, type);
    return CST_FAILED;
  }
  // Keep the item's own type: the default is narrowed to 16 bits.
  const WORD narrowed = static_cast<WORD>(RawNumber(type, slot));
  std::memset(slot, 0, kDdmValueSlotBytes);
  std::memcpy(slot, &narrowed, sizeof narrowed);
  // The item now points into the caller's slot, so the slot must live at least as long as the item
  // is used.
  item->value = slot;
  return CST_OK;
}

int cst_ApplyActionItems(const ResolveContext* rc, const MdbConstraint* record, WORD** applied, WORD* count)
{
  if (rc == nullptr || record == nullptr) return CST_FAILED;
  if (record->further.empty()) return CST_NOT_NEEDED;
  // The whole flags word is compared, not single bits: with any further bit set the record
  // respects the applied list again.
  const bool always = record->trigger.flags == kFlagsAlwaysApply;
  for (const MdbCondition& item : record->further) {
    if (!item.value.Present()) continue;
    // The first record to write a setting wins, and later ones pass over it. Without an applied
    // list nothing is skipped.
    if (!always && applied != nullptr && count != nullptr && *applied != nullptr) {
      bool seen = false;
      for (WORD i = 0; i < *count; ++i) seen = seen || (*applied)[i] == item.settingId;
      if (seen) continue;
    }
    ValueRecord v{item.settingId, item.value.type, item.value.Data()};
    BYTE slot[kDdmValueSlotBytes];
    // Markers must be resolved before the write, or 0x8000 and 0x8001 would be stored as ordinary
    // values.
    if (cst_ResolveDefaultMarker(rc, &v, slot) != CST_OK) return CST_FAILED;
    if (cst_WriteValueItem(rc, &v) != CST_OK) return CST_FAILED;
    // An id is noted only after its write succeeded, so the list names settings that were really
    // changed.
    if (applied != nullptr && count != nullptr && *applied != nullptr &&
        cst_AddUniqueId(item.settingId, kCstAppliedRoom, applied, count) != 0) {
      return CST_FAILED;
    }
  }
  return CST_CHANGED;
}

int cst_ApplyActionRecords(int kind7, const ResolveContext* rc, WORD** applied, WORD* count, WORD n,
                           const WORD* recordIds)
{
  if (rc == nullptr || rc->context == nullptr || (n != 0 && recordIds == nullptr)) return CST_FAILED;
  bool changed = false;
  for (WORD i = 0; i < n; ++i) {
    RecordGuard rec;
    // The flag selects the record kind, 7 or 8. A failure ends the loop, but the settings written
    // by earlier records stay written.
    if (mdb_GetRecordById(MDB_FULL, rc->context->model, rc->context->linked, kind7 ? 7 : 8, recordIds[i], 0,
                          &rec.p) != MDB_OK) {
      return CST_FAILED;
    }
    const int r = cst_ApplyActionItems(rc, static_cast<const MdbConstraint*>(rec.p), applied, count);
    if (r == CST_FAILED) return CST_FAILED;
    changed = changed || r == CST_CHANGED;
  }
  return changed ? CST_CHANGED : CST_NOT_NEEDED;
}

int cst_ApplyValueItems(const ResolveContext* rc, WORD** applied, WORD* count, WORD n, const ValueRecord* items)
{
  if (rc == nullptr || (n != 0 && items == nullptr)) return CST_FAILED;
  // Unlike cst_ApplyActionItems, this writes every item even if its id is already in the applied
  // list, and it does not resolve default markers.
  for (WORD i = 0; i < n; ++i) {
    if (cst_WriteValueItem(rc, &items[i]) != CST_OK) return CST_FAILED;
    if (applied != nullptr && count != nullptr && *applied != nullptr &&
        cst_AddUniqueId(items[i].id, kCstAppliedRoom, applied, count) != 0) {
      return CST_FAILED;
    }
  }
  return n != 0 ? CST_CHANGED : CST_NOT_NEEDED;
}

// ---- Resolution -------------------------------------------------------------------------------------------------

int cst_ProcessConstraintRefs(int mode, int apply, const ResolveContext* rc, const ChangeRequest* request,
                              WORD kind, const WORD* refs, size_t n, ChangeSet* set, WORD** applied,
                              WORD* appliedCount)
{
  if (rc == nullptr || rc->context == nullptr || request == nullptr || (n != 0 && refs == nullptr)) {
    return CST_FAILED;
  }
  ChangeSet scratch;
  cst_InitChangeSet(&scratch);
  // Without a set from the caller the results go to a scratch set, so the code below needs no null
  // checks.
  ChangeSet* target = set != nullptr ? set : &scratch;
  int result = CST_OK;
  for (size_t k = 0; k < n && result == CST_OK; ++k) {
    RecordGuard rec;
    if (mdb_GetRecordById(MDB_FULL, rc->context->model, rc->context->linked, kind, refs[k], 0, &rec.p) != MDB_OK) {
      result = CST_FAILED;
      break;
    }
    const auto* record = static_cast<const MdbConstraint*>(rec.p);
    MdbConditionValues tv;
    if (mdb_ResolveConditionValues(rc->context->model, record->trigger, &tv) != MDB_OK) {
      result = CST_FAILED;
      break;
    }
    // The trigger values to try.
    std::vector<const BYTE*> tries;
    if (tv.count == 0 || tv.elements == nullptr) {
      // A null entry means that the record is tried once without comparing a trigger value. That
      // happens only for modes 0 and 2; with another mode the record gets no try and cannot fire.
      if (record->trigger.matchMode == 0 || record->trigger.matchMode == 2) tries.push_back(nullptr);
    } else if (tv.count > 1 && tv.width == 2 && record->trigger.matchMode == 1) {
      WORD type = 0;
      BYTE slot[kDdmValueSlotBytes];
      if (cst_ReadValue(rc, request, request->id, &type, slot) == CST_OK) {
        for (WORD i = 0; i < tv.count; ++i) {
          const BYTE* e = tv.elements + static_cast<size_t>(i) * tv.width;
          if (std::memcmp(e, slot, 2) == 0) {
            tries.push_back(e);
            break;
          }
        }
      }
    } else {
      // Otherwise the values are tried in turn until one makes the record fire.
      for (WORD i = 0; i < tv.count; ++i) tries.push_back(tv.elements + static_cast<size_t>(i) * tv.width);
    }
    // Reason bits count only for a record that fires in the end (a paper-fit check may still veto it).
    const WORD relatedBefore = target->related;
    bool fired = false;
    for (const BYTE* value : tries) {
      // Each try starts from the reasons held before this record, so bits of a try that came to
      // nothing do not leak into the next.
      target->related = relatedBefore;
      const int r = cst_EvalConstraintRecord(apply ? CST_MODE_APPLY : mode, rc, request, kind, record, value, tv.type, target);
      // 0 and 2 both lead to the next value: an evaluation that fails for one value does not end
      // the pass.
      if (r != 3 && r != 1) continue;
      const int fit = FitKind(record->trigger.flags);
      // Answer 3 comes back before any mode test, so a record with a fit kind has the mode checked
      // here.
      if (fit != 0 && !apply && ModeExcludes(mode, record->trigger.flags)) continue;
      if (fit == 4) {
        const int c = cst_CheckCustomSizeLimits(rc, request);
        if (c == 2) {
          result = CST_FAILED;
          break;
        }
        // The paper fits, so the record has nothing to object to and does not fire.
        if (c == 0) continue;
      } else if (fit != 0) {
        // The reasons are kept apart until the misfit is certain.
        DWORD reasons = 0;
        const int c = cst_CheckTrayPaperFit(rc, request, fit, &reasons);
        if (c == 2) {
          result = CST_FAILED;
          break;
        }
        if (c == 0) continue;
        target->related = static_cast<WORD>(target->related | reasons);
      }
      fired = true;
      break;
    }
    // Also covers the last try, after which the loop no longer restores the bits.
    if (!fired) target->related = relatedBefore;
    if (result != CST_OK || !fired) continue;
    // Applying writes the record's action items to the settings; resolving only notes the record's
    // id and lets its outcome compete. One call does one or the other.
    if (apply) {
      if (cst_ApplyActionItems(rc, record, applied, appliedCount) == CST_FAILED) result = CST_FAILED;
    } else {
      if (cst_ChangeSetAddId(kind == 7 ? 0 : 1, target, record->id) != 0) {
        result = CST_NO_MEMORY;
        break;
      }
      // The low byte of the flags is the record's outcome code; across all firing records the
      // heaviest one stays.
      cst_KeepHigherPriorityCode(target, record->trigger.flags & 0xFF);
    }
  }
  // The scratch lists may have moved to the heap, so they are released on the failure paths too,
  // which all lead here.
  cst_ResetChangeSet(&scratch);
  return result;
}

int cst_ApplyModelConstraints(int mode, HANDLE printer, const ResolveContext* rc, const ChangeRequest* request,
                              const WORD* idFilter, const ChangeSet* snapshot, ChangeSet* set, WORD** outIds,
                              WORD* outCount, int flag)
{
  (void)printer;
  if (rc == nullptr || rc->context == nullptr || request == nullptr || set == nullptr) return CST_FAILED;
  // With a filter, the change is looked at only if its own id or one of the ids involved in the
  // previous result is on the zero-terminated list. CST_NO_RULE tells the caller that nothing was
  // examined, which is not the same as CST_OK.
  if (idFilter != nullptr) {
    auto inFilter = [idFilter](WORD id) {
      for (const WORD* p = idFilter; *p != 0; ++p) {
        if (*p == id) return true;
      }
      return false;
    };
    bool pass = inFilter(request->id);
    for (WORD i = 0; snapshot != nullptr && !pass && i < snapshot->involved.count; ++i) {
      pass = inFilter(snapshot->involved.entries[i]);
    }
    if (!pass) return CST_NO_RULE;
  }
  const void* key = nullptr;
  CstValue current;
  // The key stays null when flag is set or the setting cannot be read, and the query then runs by
  // the setting's id alone.
  if (!flag && cst_ReadBoundedValue(rc, request, request->id, &current) == CST_OK) {
    key = SlotData(current.type, current.slot);
  }
  WORD recordType = 0;
  void* found = nullptr;
  if (mdb_QueryById(MDB_FULL, rc->context->model, rc->context->linked, request->id, key, &recordType, &found) !=
      MDB_OK) {
    return CST_NO_RULE;
  }
  const std::vector<WORD>* refs7 = nullptr;
  const std::vector<WORD>* refs8 = nullptr;
  // Features and options both carry the two lists of record ids. A record of another type has
  // none, and the answer is CST_OK without any change to the set.
  if (recordType == 3 || recordType == 4) {
    const auto* feature = static_cast<const MdbFeature*>(found);
    refs7 = &feature->constraints7;
    refs8 = &feature->constraints8;
  } else if (recordType == 13 || recordType == 14) {
    const auto* option = static_cast<const MdbOption*>(found);
    refs7 = &option->constraints7;
    refs8 = &option->constraints8;
  }
  int result = CST_OK;
  if (refs7 != nullptr) {
    // The 0 asks for resolving only, so no setting is written on this path. Kind 8 follows kind 7
    // and is skipped if that failed.
    result = cst_ProcessConstraintRefs(mode, 0, rc, request, 7, refs7->data(), refs7->size(), set, outIds, outCount);
    if (result == CST_OK) {
      result = cst_ProcessConstraintRefs(mode, 0, rc, request, 8, refs8->data(), refs8->size(), set, outIds,
                                         outCount);
    }
  }
  // refs7 and refs8 point into this record, so it may be freed only after both passes.
  FreeQueried(recordType, found);
  return result;
}

int cst_ResolveChange(int mode, HANDLE printer, DriverContext* context, void* settings, void* printerData,
                      const WORD* idFilter, WORD changedId, WORD type, const void* value, ChangeSet* set,
                      WORD** outIds, int flag)
{
  if (outIds != nullptr) *outIds = nullptr;
  if (context == nullptr || settings == nullptr || printerData == nullptr || set == nullptr) return CST_FAILED;

  if (mode == CST_MODE_VERIFY && value != nullptr) {
    // Verification: when the current value already fails on its own, report that instead (as outcome 0).
    ChangeSet local;
    cst_InitChangeSet(&local);
    // The trial works on a copy, so the caller's set is still intact if the trial finds nothing to
    // report.
    if (cst_CopyChangeSet(&local, set) != CST_OK) return CST_NO_MEMORY;
    // The null value makes this a re-check of the stored setting and also stops the recursion,
    // since this branch needs a value.
    const int status = cst_ResolveChange(CST_MODE_VERIFY, printer, context, settings, printerData, idFilter,
                                         changedId, type, nullptr, &local, nullptr, flag);
    if (status == CST_OK &&
        (local.outcome == CST_OUTCOME_ERROR || local.outcome == CST_OUTCOME_NOT_APPLICABLE ||
         local.outcome == CST_OUTCOME_CONFLICTING || local.outcome == CST_OUTCOME_CONFIRM_FULL)) {
      const int copied = cst_CopyChangeSet(set, &local);
      cst_ResetChangeSet(&local);
      if (copied != CST_OK) return CST_NO_MEMORY;
      // The lists and reasons of the trial stay in the set; only the outcome is cleared. *outIds
      // stays null on this path.
      set->outcome = CST_OUTCOME_NONE;
      return status;
    }
    cst_ResetChangeSet(&local);
  }

  // The previous contents go into the snapshot and the set starts empty. The rules and the filter
  // still look at the old involved ids, and the snapshot can bring the set back if no rule
  // applies.
  ChangeSet snapshot;
  cst_InitChangeSet(&snapshot);
  if (cst_CopyChangeSet(&snapshot, set) != CST_OK) return CST_NO_MEMORY;
  cst_ResetChangeSet(set);
  if (printer == nullptr) {
    cst_ResetChangeSet(&snapshot);
    return CST_FAILED;
  }
  // Resolutions nest through the probes, so the outer printer is put back at the end and not
  // simply cleared.
  const HANDLE outerPrinter = t_printer;
  t_printer = printer;

  const ResolveContext rc{context, settings, printerData};
  const ChangeRequest request{changedId, type, value};
  WORD companionRoom[kCstGroupRoom] = {};
  WORD* companions = companionRoom;
  WORD companionCount = 0;
  int result = cst_ApplyBuiltinRules(printer, &rc, &request, &snapshot, set, &companions, &companionCount);
  // Remembered because result is overwritten by the model's answer below.
  const bool builtinNone = result == CST_NO_RULE;
  if (result == CST_OK || result == CST_NO_RULE) {
    const int model =
        cst_ApplyModelConstraints(mode, printer, &rc, &request, idFilter, &snapshot, set, nullptr, nullptr, flag);
    if (model == CST_NO_RULE) {
      // Neither the built-in rules nor the model had anything to say, so the caller gets its
      // earlier set back. If a built-in rule did run, its result stays.
      if (builtinNone) (void)cst_CopyChangeSet(set, &snapshot);
      result = CST_OK;
    } else {
      result = model;
    }
  }
  if (result == CST_OK && outIds != nullptr) {
    // The involved ids: the rules' companions, the change set's list, then the changed id.
    std::vector<WORD> ids;
    auto add = [&ids](WORD id) {
      if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    for (WORD i = 0; i < companionCount; ++i) add(companions[i]);
    for (WORD i = 0; i < set->involved.count; ++i) add(set->involved.entries[i]);
    // The changed id is added only when some other id is involved; otherwise *outIds stays null.
    // Companions 8, involved 262 and 8, and a changed 265 give 8, 262, 265, 0.
    if (!ids.empty()) {
      add(changedId);
      // The block comes zero-filled and has one entry more than there are ids, which is the
      // terminator. The caller frees it with GlobalFree.
      auto* block = static_cast<WORD*>(GlobalAlloc(GPTR, (ids.size() + 1) * sizeof(WORD)));
      if (block == nullptr) {
        result = CST_NO_MEMORY;
      } else {
        std::memcpy(block, ids.data(), ids.size() * sizeof(WORD));
        *outIds = block;
      }
    }
  }
  // The rules may have moved the companions to a heap block; their ids have already been copied
  // into the result.
  cst_ReleaseIdList(kCstGroupRoom, companionRoom, &companions, &companionCount);
  cst_ResetChangeSet(&snapshot);
  t_printer = outerPrinter;
  return result;
}

// ---- Front end --------------------------------------------------------------------------------------------------

int cst_ShowAutoChangeNotice(HWND window, const ResolveContext* rc, const void* unused, const ChangeSet* set)
{
  (void)unused;
  // The notice only informs: its answer is ignored, and the result is the same when no service is
  // installed.
  if (g_servicesInstalled && g_services.warnAutoChanges != nullptr) (void)g_services.warnAutoChanges(window, rc, set);
  return CST_CHANGED;
}

int cst_PromptConflictAction(HWND window, const ResolveContext* rc, const ChangeRequest* request,
                             const void* messageArgs, const ChangeSet* set)
{
  if (rc == nullptr || set == nullptr) return CST_ANSWER_ERROR;
  const MsgServices* s = cst_GetMessageServices();
  switch (set->outcome) {
    case 0:
    case 4:
    // These outcomes need no question, so the change goes through without a message.
    case 9: return CST_ANSWER_GO_ON;
    case 2:
      // Capability 48 of the model silences the warning but not the consequence: the change is
      // undone either way.
      if ((rc->context == nullptr || !mdb_HasCapability(rc->context->model, 48)) && s != nullptr &&
          s->warnConflict != nullptr) {
        (void)s->warnConflict(window, rc, request, messageArgs, set);
      }
      return CST_ANSWER_UNDO;
    case 3:
    case 8:
      // Without a service nobody can agree to the further changes, so the answer is to undo;
      // outcome 5 follows the same rule.
      if (s == nullptr || s->confirmConflictChanges == nullptr) return CST_ANSWER_UNDO;
      // The service answers 0 for consent; any other answer undoes the change.
      return s->confirmConflictChanges(window, rc, request, messageArgs, set) == 0 ? CST_ANSWER_GO_ON
                                                                                   : CST_ANSWER_UNDO;
    case 5:
      if (s == nullptr || s->confirmDependentChange == nullptr) return CST_ANSWER_UNDO;
      return s->confirmDependentChange(window, rc, request, set) == 0 ? CST_ANSWER_GO_ON : CST_ANSWER_UNDO;
    case 7:
      if (s != nullptr && s->warnConflictingSettings != nullptr) {
        (void)s->warnConflictingSettings(window, rc, request, set);
      }
      // Outcome 7 is cancelled whether or not the message could be shown.
      return CST_ANSWER_CANCELLED;
    case 10:
    case 11:
    case 12:
    case 13:
      if (s != nullptr && s->warnValueUnavailable != nullptr) (void)s->warnValueUnavailable(window, rc, request, set);
      return CST_ANSWER_UNDO;
    // Outcomes without a case here, such as 1 and 6, are answered as an error and show no message.
    default: return CST_ANSWER_ERROR;
  }
}
