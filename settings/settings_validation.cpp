// Whole-settings validation and repair against the model's papers and constraints, the finisher's output
#if !defined(MIREL_BUILD_RENDER)
// tray and the administrator's enforced values.
#include "settings/settings_validation.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "settings/constraint_rules.h"
#include "settings/driver_context.h"
#include "settings/message_services.h"
#include "settings/model_config.h"
#include "settings/model_db.h"
#include "settings/paper_list.h"
#include "settings/placement_geometry.h"
#include "settings/printer_data_store.h"
#include "settings/setting_dictionary.h"
#include "settings/text_format.h"
#include "win/windows.h"

// Brings a complete set of settings into agreement with the model, changing values in place
// through a ResolveContext that carries the context, the settings and the printer data.
// cst_ValidateAllSettings runs the steps in a fixed order: paper, two constraint sweeps that each
// end by aligning finishing positions, job type, then output tray. All but the tray step record
// altered ids in one ChangedIdList, which afterwards becomes the message text. Enforced
// administrator values are applied last. The poster warning is a separate entry point that only
// builds a text.
const SweepRange g_cstSweepTableA[] = {
    {kDdmAlwaysOnId, kDdmAlwaysOnId}, {4097, 4369}, {5121, 5207}, {0, 0},
};
// Rows are inclusive id ranges, and a first id of 0 ends the table. Order matters: each id is read
// from the settings at its turn, so a later row sees what an earlier one has written.
const SweepRange g_cstSweepTableB[] = {
    {8, 8}, {16, 16}, {13, 13}, {7, 7}, {12, 12}, {262, 262}, {265, 265},
    {14, 14}, {18, 18}, {1354, 1354}, {1321, 1321}, {0, 0},
};

namespace {

constexpr WORD kIdOrientation = 7;
constexpr WORD kIdPaper = 8;
constexpr WORD kIdNoValueQuery = 12;
constexpr WORD kIdFields = 6;  // dmFields
constexpr WORD kIdOutputTray = 266;
constexpr WORD kIdEdgeDevice = 267;
constexpr WORD kIdPagesPerSheet = 295;
constexpr WORD kIdEdgePage = 325;
constexpr WORD kIdStaplePage = 326;
constexpr WORD kIdPunchPage = 344;
constexpr WORD kIdJobType = 334;
constexpr WORD kIdJobUserText = 5129;
constexpr WORD kJobSecure = 1;
constexpr WORD kJobPrivate = 2;
constexpr int kCapOutputTrayRule = 40;
constexpr int kCapBookletFlag = 45;
constexpr int kCapNoJobTypeCheck = 46;
constexpr int kCapExtendedPasscode = 30;
constexpr int kCapFinisherPunchTray = 58;
constexpr WORD kFinisherNone = 15;
// Compared as a whole mask: a custom size counts only when both the length and the width bit are
// set.
constexpr DWORD kBothDimensions = DM_PAPERLENGTH | DM_PAPERWIDTH;

// Writes a number into a setting with the setting's own type.
[[nodiscard]] bool WriteNumber(const ResolveContext* rc, WORD id, LONG value)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // The current value is read only to learn the setting's type and size; its bytes are discarded
  // below.
  if (ddm_GetSettingById(id, rc->settings, rc->printerData, &type, &size, slot) != DDM_OK) return false;
  if (type == DDM_WSTR || type == DDM_LOGFONT) return false;
  // Cleared so that no bytes of the old value remain beside a narrower new one.
  std::memset(slot, 0, sizeof slot);
  if (!ddm_StoreSettingValue(type, slot, &value)) return false;
  return ddm_SetSettingById(id, rc->settings, rc->printerData, type, size, slot) == DDM_OK;
}

[[nodiscard]] bool AddChanged(ChangedIdList* list, WORD id)
{
  // Without a list the change still counts as a success and simply goes unrecorded.
  return list == nullptr || cst_AddUniqueId(id, kCstChangedRoom, &list->entries, &list->count) == 0;
}

// Picks the two constraint lists by record type, 3 and 4 being features, 13 and 14 options, and
// runs kind 7 before kind 8. Kind 8 is skipped when kind 7 did not succeed or when kind7Only is
// set.
bool ProcessRecordRefs(const ResolveContext* rc, const ChangeRequest* request, WORD recordType, void* record,
                       ChangedIdList* changed, bool kind7Only, int* result)
{
  const std::vector<WORD>* refs7 = nullptr;
  const std::vector<WORD>* refs8 = nullptr;
  if (recordType == 3 || recordType == 4) {
    refs7 = &static_cast<const MdbFeature*>(record)->constraints7;
    refs8 = &static_cast<const MdbFeature*>(record)->constraints8;
  } else if (recordType == 13 || recordType == 14) {
    refs7 = &static_cast<const MdbOption*>(record)->constraints7;
    refs8 = &static_cast<const MdbOption*>(record)->constraints8;
  } else {
    // Other record types have no constraint lists here. *result is left untouched, so the caller
    // must have initialised it.
    return true;
  }
  WORD** applied = changed != nullptr ? &changed->entries : nullptr;
  WORD* count = changed != nullptr ? &changed->count : nullptr;
  // Applied ids are collected into the changed list, whose inline room is the applied-id room as well.
  static_assert(kCstChangedRoom == kCstAppliedRoom);
  *result = cst_ProcessConstraintRefs(CST_MODE_SWEEP, 1, rc, request, 7, refs7->data(), refs7->size(), nullptr,
                                      applied, count);
  if (*result == CST_OK && !kind7Only) {
    *result = cst_ProcessConstraintRefs(CST_MODE_SWEEP, 1, rc, request, 8, refs8->data(), refs8->size(), nullptr,
                                        applied, count);
  }
  return *result == CST_OK;
}

void FreeQueried(WORD type, void* record)
{
  if (record == nullptr) return;
  // A header block and a model record are released by different functions, so the type reported by
  // the query has to travel with the pointer.
  if (type == MDB_TYPE_HEADER) {
    mdb_FreeBlock(record);
    return;
  }
  auto* r = static_cast<ModelRecord*>(record);
  mdb_FreeRecord(&r, MDB_TYPE_OWN);
}

// A page-relative position code agrees with its device code, else the device code is written and listed.
[[nodiscard]] bool AgreePosition(const ResolveContext* rc, WORD deviceId, WORD pageId, ChangedIdList* changed)
{
  bool ok = true;
  auto read = [&](WORD id) {
    bool r = false;
    const LONG v = cst_ReadNumber(rc, nullptr, id, &r);
    ok = ok && r;
    return static_cast<WORD>(v);
  };
  // Braced initialisation evaluates left to right, so the four reads happen in this order. One
  // failed read clears ok for good, which allows a single test afterwards.
  PositionRecord record{read(kIdOrientation), read(kIdPagesPerSheet), read(deviceId), read(pageId)};
  if (!ok) return false;
  WORD mapped = 0;
  const int status = deviceId == kIdEdgeDevice ? ddm_MapEdgePosition(&record, &mapped)
                                               : ddm_MapFinishingPosition(deviceId, &record, &mapped);
  if (status != 0) return false;
  // Agreement returns before the write, so an unchanged code never enters the changed list. If the
  // device code is 2 and the mapping gives 3, then 3 is written and the device id listed.
  if (mapped == record.deviceCode) return true;
  return WriteNumber(rc, deviceId, mapped) && AddChanged(changed, deviceId);
}

}  // namespace

void cst_InitChangedList(ChangedIdList* list)
{
  if (list == nullptr) return;
  std::memset(list, 0, sizeof *list);
  // entries points into the structure's own room, so an initialised list must not be copied by
  // value: the copy would still refer to the original's room.
  list->entries = list->room;
}

void cst_FreeChangedList(ChangedIdList* list)
{
  if (list == nullptr) return;
  cst_ReleaseIdList(kCstChangedRoom, list->room, &list->entries, &list->count);
}

// ---- Paper ------------------------------------------------------------------------------------------------------

int cst_MapFormToModelPaper(HANDLE printer, const ResolveContext* rc)
{
  if (rc == nullptr || rc->context == nullptr) return CST_FAILED;
  bool ok = false;
  const LONG code = cst_ReadNumber(rc, nullptr, kIdPaper, &ok);
  if (!ok) return CST_FAILED;
  // A custom paper with both dimensions and its size in the DEVMODE has no form to look up, so its
  // code stays.
  if (code == kDdmCustomPaper &&
      (static_cast<DWORD>(cst_ReadNumber(rc, nullptr, kIdFields, nullptr)) & kBothDimensions) == kBothDimensions &&
      ddm_IsCustomSizeFromDevmode(rc->settings, rc->printerData)) {
    return CST_OK;
  }
  // A configured paper form list replaces the spooler lookup entirely: a form number missing from
  // it is a failure, with no second attempt by name.
  if (cfg_HasPaperFormList(rc->context)) {
    WORD paperId = 0;
    if (cfg_FindPaperFormItem(rc->context, PFL_KEY_FORM_NUMBER, static_cast<ULONG_PTR>(code), PFL_FIELD_PAPER_ID,
                              &paperId) != PFL_OK) {
      return CST_FAILED;
    }
    return WriteNumber(rc, kIdPaper, paperId) ? CST_OK : CST_FAILED;
  }
  // CST_NO_MEMORY also reports that no form exists at this number. cst_ValidatePaperSetting relies
  // on the difference from CST_FAILED to keep user paper slots.
  if (code <= 0) return CST_NO_MEMORY;
  WCHAR* form = cfg_FormNameAtIndex(printer, static_cast<DWORD>(code));
  if (form == nullptr) return CST_NO_MEMORY;
  int result = CST_OK;
  // Options are numbered from 1 and the loop runs until a query no longer succeeds. Without a
  // match, the status that ended the loop becomes the result.
  for (WORD index = 1;; ++index) {
    WORD type = 0;
    ModelRecord* option = nullptr;
    result = mdb_QueryByIndex(MDB_FULL, rc->context->model, rc->context->linked, kIdPaper, index, &type, &option);
    if (result != MDB_OK) break;
    WORD linkedType = 0;
    ModelRecord* paper = nullptr;
    // The name to compare belongs to the linked paper record, while the code to store belongs to
    // the option, so both records are needed at once.
    const int linked = mdb_GetLinkedRecord(MDB_FULL, rc->context->model, rc->context->linked, option, &linkedType,
                                           &paper);
    bool match = false;
    LONG value = 0;
    if (linked == MDB_OK && paper != nullptr) {
      const WCHAR* name = mdb_RecordName(paper);
      // The comparison is exact, including letter case.
      match = name != nullptr && std::u16string(name) == std::u16string(form);
      if (match) {
        const auto* opt = static_cast<const MdbOption*>(option);
        const void* data = opt->value.Data();
        match = data != nullptr && opt->value.type != DDM_WSTR;
        // The number is taken out now because both records are freed before it is written.
        if (match) value = ddm_TypedValueAsInt(opt->value.type, data);
      }
    }
    mdb_FreeRecord(&paper, MDB_TYPE_OWN);
    mdb_FreeRecord(&option, MDB_TYPE_OWN);
    if (match) {
      result = WriteNumber(rc, kIdPaper, value) ? CST_OK : CST_FAILED;
      break;
    }
  }
  GlobalFree(form);
  return result;
}

int cst_ValidatePaperSetting(int paperMapping, HANDLE printer, const ResolveContext* rc, ChangedIdList* changed)
{
  if (rc == nullptr || rc->context == nullptr) return CST_FAILED;
  bool ok = false;
  LONG paper = cst_ReadNumber(rc, nullptr, kIdPaper, &ok);
  if (!ok) return CST_FAILED;
  bool customStays = false;
  if (paper == kDdmCustomPaper) {
    const DWORD fields = static_cast<DWORD>(cst_ReadNumber(rc, nullptr, kIdFields, nullptr));
    // With both dimensions present the custom code is kept and form mapping is skipped, even when
    // the size does not come from the DEVMODE; in that case only the synchronisation is left out.
    customStays = (fields & kBothDimensions) == kBothDimensions;
    if (customStays && ddm_IsCustomSizeFromDevmode(rc->settings, rc->printerData) &&
        !ddm_SyncCustomPaperSize(1, rc->settings, rc->printerData)) {
      return CST_FAILED;
    }
  }
  bool mapped = true;
  if (paperMapping && !customStays) {
    // A user paper slot's code is the model's own paper id, not a spooler form number: where the spooler has no
    // form at that number the code is kept, so that a saved user size is not replaced by the default paper.
    const int mapping = cst_MapFormToModelPaper(printer, rc);
    mapped = mapping == CST_OK || (mapping == CST_NO_MEMORY && ddm_IsUserPaperSlot(paper));
    if (mapped) {
      // Read again because a successful mapping may have replaced the code.
      paper = cst_ReadNumber(rc, nullptr, kIdPaper, &ok);
      if (!ok) return CST_FAILED;
    }
  }
  // A paper known to either the form list or the model is accepted unchanged. A failed mapping
  // skips both lookups and goes straight to the default paper.
  if (mapped) {
    WORD found = 0;
    // Key and result are the same field, so this lookup only asks whether the paper id is listed.
    if (cfg_HasPaperFormList(rc->context) &&
        cfg_FindPaperFormItem(rc->context, PFL_KEY_PAPER_ID, static_cast<ULONG_PTR>(paper), PFL_FIELD_PAPER_ID,
                              &found) == PFL_OK) {
      return CST_OK;
    }
    const SHORT key = static_cast<SHORT>(paper);
    WORD type = 0;
    void* record = nullptr;
    // Existence is all that counts here, so only the record head is requested, and it is freed at
    // once.
    if (mdb_QueryById(MDB_HEAD_ONLY, rc->context->model, rc->context->linked, kIdPaper, &key, &type, &record) ==
        MDB_OK) {
      FreeQueried(type, record);
      return CST_OK;
    }
  }
  MdbValueCopy* value = nullptr;
  WORD type = 0;
  // Last resort: the model's default paper is written and id 8 is listed as changed. A missing or
  // textual default makes the whole step fail.
  if (mdb_ReadDefaultValue(rc->context->model, rc->context->linked, kIdPaper, &value, &type) != MDB_OK) {
    return CST_FAILED;
  }
  const void* data = value->value.Data();
  const bool written = data != nullptr && type != DDM_WSTR &&
                       WriteNumber(rc, kIdPaper, ddm_TypedValueAsInt(value->value.type, data));
  ModelRecord* r = value;
  mdb_FreeRecord(&r, MDB_TYPE_OWN);
  if (!written || !AddChanged(changed, kIdPaper)) return CST_FAILED;
  return CST_OK;
}

// ---- Sweeps -----------------------------------------------------------------------------------------------------

int cst_SweepConstraintRanges(HANDLE printer, const ResolveContext* rc, ChangedIdList* changed,
                              const SweepRange* table)
{
  (void)printer;
  if (rc == nullptr || rc->context == nullptr || table == nullptr) return CST_FAILED;
  int result = CST_OK;
  for (const SweepRange* row = table; row->first != 0; ++row) {
    // The counter is a DWORD so that a range ending at 65535 would still finish; a WORD would wrap
    // to 0 and never exceed the last id.
    for (DWORD id = row->first; id <= row->last; ++id) {
      WORD type = 0;
      LONG size = 0;
      BYTE slot[kDdmValueSlotBytes] = {};
      if (ddm_GetSettingById(static_cast<WORD>(id), rc->settings, rc->printerData, &type, &size, slot) != DDM_OK) {
        continue;  // holes of a range and settings this build lacks
      }
      // A text is taken no further than its field: the request and the lookup key carry a bounded copy.
      CstValue read;
      cst_BoundTextSlot(type, size, slot, &read);
      const ChangeRequest request{static_cast<WORD>(id), type, read.slot};
      // The orientation's constraints are evaluated as if it had just been chosen: the settings hold the
      // other orientation while the request carries the one read.
      const bool turn = id == kIdOrientation;
      // An orientation read as 2 puts 1 into the settings for the evaluation, and anything else
      // puts 2.
      if (turn && !WriteNumber(rc, kIdOrientation, ddm_TypedValueAsInt(type, slot) == 2 ? 1 : 2)) {
        return CST_FAILED;
      }
      const void* key = nullptr;
      // Id 12 is looked up without a value. For the others the key points at the number in the
      // slot, but a text slot holds a pointer, so the string's own address is taken out of it.
      if (id != kIdNoValueQuery) {
        key = read.slot;
        if (type == DDM_WSTR) std::memcpy(&key, read.slot, sizeof key);
      }
      WORD recordType = 0;
      void* record = nullptr;
      const int found =
          mdb_QueryById(MDB_FULL, rc->context->model, rc->context->linked, static_cast<WORD>(id), key, &recordType,
                        &record);
      bool ok = true;
      // A value without a model record has no constraints to apply, so a failed lookup is not an
      // error.
      if (found == MDB_OK) {
        ok = ProcessRecordRefs(rc, &request, recordType, record, changed, false, &result);
        FreeQueried(recordType, record);
      }
      // Runs before the test of ok, so the orientation is put back even when constraint processing
      // failed.
      if (turn && !WriteNumber(rc, kIdOrientation, ddm_TypedValueAsInt(type, slot))) return CST_FAILED;
      if (!ok) return CST_FAILED;
    }
  }
  // Positions are compared only after the whole table, when the constraints have settled the
  // values they depend on. The first failure ends the chain.
  if (!AgreePosition(rc, kIdEdgeDevice, kIdEdgePage, changed) ||
      !AgreePosition(rc, kStapleDeviceId, kIdStaplePage, changed) ||
      !AgreePosition(rc, kPunchDeviceId, kIdPunchPage, changed)) {
    return CST_FAILED;
  }
  return result;
}

// ---- Output tray ------------------------------------------------------------------------------------------------

int cst_GatherFinisherState(const ResolveContext* rc, FinisherState* s)
{
  if (rc == nullptr || rc->context == nullptr || s == nullptr) return CST_FAILED;
  *s = FinisherState{};
  bool ok = true;
  // Collects failures in ok, so that the required settings can be read in a row and judged once.
  auto read = [&](WORD id) {
    bool r = false;
    const LONG v = cst_ReadNumber(rc, nullptr, id, &r);
    ok = ok && r;
    return static_cast<WORD>(v);
  };
  ModelDatabase* model = rc->context->model;
  s->finisherType = read(4359);
  s->hcsOption = read(4368);
  s->destination = read(444);
  s->octOption = read(4098);
  s->value331 = read(331);
  s->staple = read(320);
  s->layout = read(321);
  // Capability 45 decides which setting tells about booklet finishing: 465 must equal 2 with it,
  // while any non-zero 1328 will do without it.
  s->bookletFinishing = mdb_HasCapability(model, kCapBookletFlag) ? read(465) == 2 : read(1328) != 0;
  s->punch = read(341);
  s->value448 = read(448);
  s->secondExit = read(4126);
  s->capability58 = mdb_HasCapability(model, kCapFinisherPunchTray);
  if (!ok) return CST_FAILED;
  // The bin flag: a bin slot set to the inserter, else setting 469 (false when it cannot be read).
  static constexpr WORD kBinOn[] = {404, 405, 406};
  static constexpr WORD kBinTray[] = {407, 408, 409};
  constexpr WORD kInserter = 264;
  s->binFlag = FALSE;
  bool decided = false;
  for (int i = 0; i < 3 && !decided; ++i) {
    // Both settings of the same slot must agree. For example, 405 at 1 with 408 at 264 sets the
    // flag and 469 is not consulted; 405 at 1 with another tray leaves the search going.
    if (cst_ReadNumber(rc, nullptr, kBinOn[i], nullptr) == 1 &&
        cst_ReadNumber(rc, nullptr, kBinTray[i], nullptr) == kInserter) {
      s->binFlag = TRUE;
      decided = true;
    }
  }
  if (!decided) {
    bool r = false;
    const LONG v = cst_ReadNumber(rc, nullptr, 469, &r);
    s->binFlag = r && v == kInserter;
  }
  return CST_OK;
}

// Works from the gathered state alone and writes nothing. A non-zero destination decides by
// itself; only destination 0 lets the finisher choose. Tray 1 is the fallback, also for a null
// state.
WORD cst_ComputeOutputTray(const FinisherState* s)
{
  WORD t = 1;
  if (s == nullptr) return t;
  const WORD d = s->destination;
  const bool booklet = s->layout == 2 && s->bookletFinishing;
  const bool w448at45 = s->value448 == 4 || s->value448 == 5;
  if (d == 1) return 12;
  if (d == 2) return 15;
  // Destinations 3 to 12 map to trays 2 to 11.
  if (d >= 3 && d <= 12) return static_cast<WORD>(d - 1);
  if (d == 13) return s->finisherType == 0 && s->secondExit != 0 ? 25 : t;
  if (d == 14) return s->finisherType == 3 || s->finisherType == 5 ? 23 : t;
  if (d == 18) return 27;
  if (d != 0) return t;
  // Keeps the given tray unless stapling or value331 calls for 12. With type 2, staple 0, value331
  // 1 and octOption 0 the answer is 12; with octOption 1 it stays 24.
  auto asType1 = [&](WORD current) -> WORD {
    if (s->staple == 0 || s->staple == 11) return s->value331 == 0 || s->octOption != 0 ? current : 12;
    return 12;
  };
  auto stapled = [&]() -> WORD { return s->staple == 11 ? 21 : 12; };
  switch (s->finisherType) {
    case 0:
      // Tested before the second exit, so 28 wins when both are present.
      if (s->hcsOption == 1) return 28;
      if (s->secondExit != 0) return 26;
      return t;
    case 1: return asType1(t);
    case 2: return asType1(24);
    case 4:
    case 6:
      // This 28 is provisional, since every test below can still override it. It survives only
      // with no staple, no booklet, value448 outside 2 to 5 and value331 at 0.
      if (s->hcsOption == 1 && s->punch == 0 && s->value448 != 1 && !s->binFlag) t = 28;
      if (s->staple != 0) return stapled();
      if (booklet) return 21;
      if (s->value448 == 2 || s->value448 == 3) return 20;
      if (w448at45) return 21;
      return s->value331 == 0 ? t : 12;
    case 7:
      t = 24;
      // Any punch, staple, booklet or value448 of 4 or 5 moves the job from 24 to 12, as does a
      // non-zero value331 while octOption is 0.
      if (s->punch == 0 && s->staple == 0 && !booklet && !w448at45 && (s->value331 == 0 || s->octOption != 0)) {
        return t;
      }
      return 12;
    case 10: return 12;
    default:
      if (s->finisherType > 7) return t;  // 8, 9 and others above 10
      // Only types 3 and 5 get this far. Without punching, capability 58 gives 24; otherwise the
      // start value is 23, and stapling, booklet or value448 of 4 or 5 may still replace it.
      t = s->capability58 && s->punch == 0 ? 24 : 23;
      if (s->staple != 0) return stapled();
      if (booklet || w448at45) return 21;
      return t;
  }
}

int cst_UpdateOutputTray(DriverContext* context, void* settings, void* printerData, ValueRecord* out, BYTE slot[8])
{
  const ResolveContext rc{context, settings, printerData};
  FinisherState state;
  // The null checks must come first, because gathering uses the context. This function answers 1
  // or 0, not CST codes.
  if (context == nullptr || settings == nullptr || printerData == nullptr ||
      cst_GatherFinisherState(&rc, &state) != CST_OK) {
    return 0;
  }
  const WORD tray = cst_ComputeOutputTray(&state);
  bool ok = false;
  const LONG current = cst_ReadNumber(&rc, nullptr, kIdOutputTray, &ok);
  if (!ok) return 0;
  // Written only when it differs, so a tray that already fits is not stored again.
  if (current != tray && !WriteNumber(&rc, kIdOutputTray, tray)) return 0;
  if (out != nullptr && slot != nullptr) {
    WORD type = 0;
    // Read back after the write, so type and bytes are those actually stored. The record handed
    // out points at the caller's slot, which must stay alive as long as the record is used.
    if (cst_ReadValue(&rc, nullptr, kIdOutputTray, &type, slot) != CST_OK) return 0;
    *out = ValueRecord{kIdOutputTray, type, slot};
  }
  return 1;
}

int cst_ApplyFinisherOutputTray(DriverContext* context, void* settings, void* printerData)
{
  if (context == nullptr || settings == nullptr || printerData == nullptr) return 0;
  // A model without this rule counts as success, not failure, since cst_ValidateAllSettings treats
  // 0 as an error.
  if (!mdb_HasCapability(context->model, kCapOutputTrayRule)) return 1;
  const ResolveContext rc{context, settings, printerData};
  bool ok = false;
  // An unreadable finisher type is not taken for 15; the update below reads the same id and fails
  // on it.
  if (cst_ReadNumber(&rc, nullptr, 4359, &ok) == kFinisherNone && ok) return 1;
  ValueRecord tray{};
  BYTE slot[kDdmValueSlotBytes] = {};
  if (!cst_UpdateOutputTray(context, settings, printerData, &tray, slot)) return 0;
  WORD recordType = 0;
  void* record = nullptr;
  // The slot filled by the update serves both as lookup key and as the request's value.
  if (mdb_QueryById(MDB_FULL, context->model, context->linked, kIdOutputTray, slot, &recordType, &record) != MDB_OK) {
    return 1;
  }
  const ChangeRequest request{kIdOutputTray, tray.type, slot};
  int result = CST_OK;
  // Passing no list means that changes caused by the tray never appear in the message. Only kind 7
  // constraints are run.
  const bool applied = ProcessRecordRefs(&rc, &request, recordType, record, nullptr, true, &result);
  FreeQueried(recordType, record);
  return applied ? 1 : 0;
}

// ---- Whole settings -----------------------------------------------------------------------------------------------

namespace {

// The job type falls back to 0 when a secure or private job lacks what it needs. false on a failed write;
// a failed read ends the check (reported through `readFailed`).
bool CheckJobType(const ResolveContext* rc, ChangedIdList* changed, bool* readFailed)
{
  *readFailed = false;
  ModelDatabase* model = rc->context->model;
  if (mdb_HasCapability(model, kCapNoJobTypeCheck)) return true;
  bool ok = false;
  const LONG jobType = cst_ReadNumber(rc, nullptr, kIdJobType, &ok);
  if (!ok) {
    *readFailed = true;
    return true;
  }
  if (jobType != kJobSecure && jobType != kJobPrivate) return true;
  bool empty = false;
  CstValue text;
  // Only a text that was read and is empty forces the fallback; a failed read leaves the job type
  // to the passcode check.
  if (cst_ReadBoundedValue(rc, nullptr, kIdJobUserText, &text) == CST_OK && text.type == DDM_WSTR) {
    empty = text.text.empty();
  }
  bool fallBack = empty;
  // The passcode matters for job type 1 alone: a private job with a non-empty text keeps its type
  // 2.
  if (jobType == kJobSecure && !fallBack) {
    const int extended = mdb_HasCapability(model, kCapExtendedPasscode) ? 1 : 0;
    fallBack = ddm_CheckSecurePrintPasscode(rc->settings, rc->printerData, extended, nullptr, nullptr) != 1;
  }
  if (!fallBack) return true;
  return WriteNumber(rc, kIdJobType, 0) && AddChanged(changed, kIdJobType);
}

}  // namespace

int cst_ValidateAllSettings(int paperMapping, HMODULE resource, HANDLE printer, DriverContext* context,
                            void* settings, void* unused, void* printerData, int messageId, const UnitFlags* units,
                            WCHAR** outText)
{
  (void)unused;
  if (outText != nullptr) *outText = nullptr;
  if (settings == nullptr || printerData == nullptr || printer == nullptr || context == nullptr ||
      outText == nullptr) {
    return CST_FAILED;
  }
  const ResolveContext rc{context, settings, printerData};
  ChangedIdList changed;
  cst_InitChangedList(&changed);
  // Starts as failed, so any step that breaks the chain below leaves the right answer without
  // further code.
  int result = CST_FAILED;
  bool readFailed = false;
  bool trayOk = false;
  // Each step runs only when the ones before it succeeded; a failure of either sweep is passed on.
  if (cst_ValidatePaperSetting(paperMapping, printer, &rc, &changed) == CST_OK &&
      cst_SweepConstraintRanges(printer, &rc, &changed, g_cstSweepTableA) != CST_FAILED &&
      cst_SweepConstraintRanges(printer, &rc, &changed, g_cstSweepTableB) != CST_FAILED &&
      CheckJobType(&rc, &changed, &readFailed) && !readFailed) {
    trayOk = cst_ApplyFinisherOutputTray(context, settings, printerData) != 0;
  }
  if (trayOk) {
    result = CST_NOT_NEEDED;
    // An empty list skips the text and leaves CST_NOT_NEEDED.
    if (changed.count != 0) {
      const MsgServices* s = cst_GetMessageServices();
      WCHAR* text = nullptr;
      if (s == nullptr || s->buildChangedSettingsText == nullptr) {
        // outText stays null here, so a caller must not take CST_CHANGED as a promise of text.
        result = CST_CHANGED;  // changed, with no text to show in a build without messages
      } else if (s->buildChangedSettingsText(&text, resource, &rc, changed.entries, changed.count, messageId,
                                             units) == 0) {
        result = CST_FAILED;
      } else if (text != nullptr && text[0] != 0) {
        *outText = text;
        // The text now belongs to the caller; only an empty one is freed here.
        result = CST_CHANGED;
      } else {
        if (text != nullptr) GlobalFree(text);
        result = CST_NOT_NEEDED;
      }
    }
  }
  // The administrator's enforced values win whatever happened above.
  (void)cfg_ApplyAdminSettings(context->config, settings, printerData, CFG_APPLY_ENFORCED);
  // Released last, because the text builder reads the entries.
  cst_FreeChangedList(&changed);
  return result;
}

int cst_BuildPosterWarningText(HWND window, HANDLE printer, DriverContext* context, void* settings,
                               void* printerData, const UnitFlags* units, WCHAR** outText)
{
  (void)window;
  (void)printer;
  if (outText != nullptr) *outText = nullptr;
  if (context == nullptr || settings == nullptr || printerData == nullptr || outText == nullptr) return CST_FAILED;
  const ResolveContext rc{context, settings, printerData};
  WORD* related = nullptr;
  const int check = cst_CheckPosterSize(&rc, nullptr, &related);
  // 12 means that the poster size needs no warning, and 11 at the end that *outText holds one.
  if (check == 0) return 12;
  if (check != CST_OUTCOME_GRID_TOO_SMALL && check != CST_OUTCOME_GRID_TO_SPARE) {
    if (related != nullptr) GlobalFree(related);
    return CST_FAILED;
  }
  const MsgServices* s = cst_GetMessageServices();
  WCHAR* text = nullptr;
  const MsgChangedSetting none{0, nullptr};
  const int built = s != nullptr && s->buildPosterSizeText != nullptr
                        ? s->buildPosterSizeText(&text, check == CST_OUTCOME_GRID_TOO_SMALL ? MSG_POSTER_BUILD_SMALL
                                                                                            : MSG_POSTER_BUILD_SPARE,
                                                 nullptr, &rc, &none, nullptr, nullptr, related, units)
                        : 0;
  // The related ids go to the text builder, so they can be freed only after it has returned.
  GlobalFree(related);
  if (!built || text == nullptr) {
    if (text != nullptr) GlobalFree(text);
    return CST_FAILED;
  }
  // The block is 1024 bytes, or larger when the text needs more: a long text is never cut or overrun.
  const size_t n = std::char_traits<char16_t>::length(text);
  // 100 characters need 202 bytes and still get the minimum block, while 600 need 1202 and get
  // exactly that.
  const size_t bytes = std::max<size_t>(kCstPosterTextBytes, (n + 1) * sizeof(WCHAR));
  auto* block = static_cast<WCHAR*>(GlobalAlloc(GPTR, bytes));
  if (block == nullptr) {
    GlobalFree(text);
    return CST_FAILED;
  }
  // The terminator is not copied; the zero-filled allocation, sized for n + 1 characters, supplies
  // it.
  std::memcpy(block, text, n * sizeof(WCHAR));
  GlobalFree(text);
  *outText = block;
  return 11;
}
#endif  // !MIREL_BUILD_RENDER
