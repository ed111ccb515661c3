// The built-in constraint rules, their companions, the stamp capacity check, fix proposals and the poster check.
#include "settings/constraint_rules.h"

#include <cstring>
#include <string>

#include "settings/driver_context.h"
#include "settings/message_services.h"
#include "settings/model_config.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/stamps.h"
#include "settings/system_utils.h"
#include "settings/text_format.h"
#include "win/windows.h"

namespace {

// Settings the rules read.
constexpr WORD kIdPaper = 8;
constexpr WORD kIdOutputPaper = 262;
constexpr WORD kIdZoom = 263;
constexpr WORD kIdColourMode = 293;
constexpr WORD kIdPosterGrid = 296;
constexpr WORD kIdStampName = 297;
constexpr WORD kIdStampText = 299;
constexpr WORD kIdLayout = 321;
constexpr WORD kIdJobType = 334;
constexpr WORD kIdModelName = 259;
constexpr WORD kIdManualZoom = 1281;
constexpr WORD kIdStampSelect = 1286;
constexpr WORD kIdMonitorA = 1321;
constexpr WORD kIdMonitorB = 1333;
constexpr WORD kIdVistaFlag = 1341;
constexpr WORD kIdAuthA = 5163;
constexpr WORD kIdAuthState = 5186;
constexpr WORD kIdAuthB = 5204;
constexpr WORD kIdAlways0 = 5138;
constexpr WORD kIdMonitorDefault = 8201;
constexpr WORD kIdStampFrame = 272;

// As the value of setting 262 it names no paper of its own; cst_CheckPosterSize then takes the
// paper of setting 8 for both sides.
constexpr WORD kAsDocument = 267;
constexpr LONG kLayoutPoster = 1;
constexpr LONG kColourBySystem = 3;
constexpr SHORT kOutcomeConfiguredJobType = 15;  // the configuration fixes the job type

// Resource strings of the fix proposals.
constexpr UINT kIdsChoiceFormat = 706;
constexpr UINT kIdsStampWord = 302;
constexpr UINT kIdsNoStamp = 426;
constexpr UINT kIdsMonitorName = 2016;
constexpr UINT kIdsMonitorOn = 2017;
constexpr UINT kIdsMonitorOff = 2018;
constexpr int kTextChars = 512;

// Fixed companions of a changed id.
struct DependentRow {
  // Both ends belong to the range; a row for a single id has first equal to last.
  WORD first;
  WORD last;
  // Ends at the first 0, or after four ids when the row is full, as for 272.
  WORD ids[4];
};
// The ranges do not overlap, so the order of the rows does not matter. For example 275 falls in
// 274 to 277 and brings in 271, 270 and 293.
constexpr DependentRow kDependents[] = {
    {272, 272, {271, 270, 293, 1314}},
    {274, 277, {271, 270, 293, 0}},
    {278, 281, {293, 270, 0, 0}},
    {282, 285, {271, 270, 293, 0}},
    {296, 296, {297, 0, 0, 0}},
    {301, 301, {300, 0, 0, 0}},
    {303, 303, {1288, 0, 0, 0}},
    {1286, 1286, {296, 297, 0, 0}},
    {1289, 1289, {270, 0, 0, 0}},
    {1314, 1314, {271, 270, 293, 0}},
    {1333, 1333, {1321, 0, 0, 0}},
    {5121, 5121, {5127, 0, 0, 0}},
    {5163, 5163, {5186, 0, 0, 0}},
    {5204, 5204, {5186, 0, 0, 0}},
    {0x9001, 0x9003, {296, 297, 0, 0}},
};

// Null until cst_SetJobMonitorProbe installs one; as long as it is null, cst_IsJobMonitorEnabled
// answers 0.
CstMonitorProbe g_monitorProbe = nullptr;

// The text of a WSTR setting after the change ("" when it has none); false on a failed read.
bool ReadText(const ResolveContext* rc, const ChangeRequest* request, WORD id, std::u16string* text)
{
  CstValue value;
  // A setting that reads well but is not a text counts as a failed read too, so callers need to
  // test just one result.
  if (cst_ReadBoundedValue(rc, request, id, &value) != CST_OK || value.type != DDM_WSTR) return false;
  *text = value.text;
  return true;
}

// The number of the request's proposed value.
LONG Proposed(const ResolveContext* rc, const ChangeRequest* request)
{
  // The null flag drops a read failure, so the callers here cannot tell it from a number.
  return cst_ReadNumber(rc, request, request->id, nullptr);
}

// What a rule hands to cst_ApplyBuiltinRules. The code and companions count only when result is 0;
// a companion of 0 is an empty place.
struct Outcome {
  int result;  // 6 no rule, 0 decided, 1 failed read
  SHORT code;
  WORD companions[2];
};

// The reads the stamp rules make before deciding: the store is prepared (its answer is not used), then the
// layout mode and the selected stamp name. False on a failed read.
bool ReadStampState(HANDLE printer, const ResolveContext* rc, const ChangeRequest* request, LONG* layout,
                    std::u16string* stamp)
{
  (void)store_CanAddStamp(printer, nullptr, rc->context);
  bool ok = true;
  *layout = cst_ReadNumber(rc, request, kIdLayout, &ok);
  // When the layout cannot be read the stamp name is not read at all, and the caller's text keeps
  // its old content.
  return ok && ReadText(rc, request, kIdStampName, stamp);
}

// Whether the authentication settings' rule holds: a re-check while 5186 is on and the component is present.
// The reads come first whatever the request; -1 when one fails.
int AuthLocked(const ResolveContext* rc, const ChangeRequest* request, bool readState)
{
  bool ok = true;
  // Without readState the number stays 0 and ok stays true, so the test below then depends on the
  // component query alone.
  const LONG auth = readState ? cst_ReadNumber(rc, request, kIdAuthState, &ok) : 0;
  int present = 0;
  if (!ok || !util_HasAuthComponent(rc->context->model, &present)) return -1;
  // Here the answer is the bare presence of the component; the rule of 5186 tests for a re-check
  // itself.
  if (!readState) return present;
  return request->value == nullptr && auth != 0 && present ? 1 : 0;
}

// The job-monitoring flag 1333: the fax build has no rule of its own for it and always answers 6.
bool g_faxBuild = false;

// Splits on the request: a proposed value is checked against 1321, while a re-check asks whether
// the configuration fixes the job type. The read of 1321 comes before the split, so its failure
// fails both.
Outcome MonitorRule(const ResolveContext* rc, const ChangeRequest* request, const ChangeSet* snapshot)
{
  const Outcome noRule{CST_NO_RULE, 0, {}};
  // The 6 goes into the outcome code with result 0, so it is a decision that reaches the change
  // set. CST_NO_RULE is also 6 but stands in result and leaves the set alone.
  if (g_faxBuild) return Outcome{CST_OK, CST_OUTCOME_NOT_APPLICABLE, {}};
  bool ok = true;
  const LONG other = cst_ReadNumber(rc, request, kIdMonitorA, &ok);
  if (!ok) return Outcome{CST_FAILED, 0, {}};
  if (request->value != nullptr) {
    // Both flags must be on before the model default and the probe are asked, because
    // cst_IsJobMonitorEnabled stands last in the chain.
    if (Proposed(rc, request) != 0 && other != 0 && cst_IsJobMonitorEnabled(rc->context)) {
      return Outcome{CST_OK, CST_OUTCOME_CONFIRM, {kIdMonitorA, 0}};
    }
    // A decided 0 differs from no rule: it makes cst_ApplyBuiltinRules write 0 into the set's
    // outcome and add the companions of 1333, where no rule would return early and change nothing.
    if (snapshot != nullptr && snapshot->outcome == CST_OUTCOME_CONFIRM) return Outcome{CST_OK, CST_OUTCOME_NONE, {}};
    return noRule;
  }
  // The state question: a job type the administrator enforces with a non-zero value shows the flag disabled.
  const ModelConfig* config = rc->context->config;
  if (config == nullptr || cfg_IsSettingEnforced(kIdJobType, config) != 1) return noRule;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (cfg_GetAdminValue(kIdJobType, config, slot, DDM_USHORT) != 1) return noRule;
  WORD configured = 0;
  // The value was requested as DDM_USHORT, so just the first two bytes of the slot are taken.
  std::memcpy(&configured, slot, sizeof configured);
  return configured != 0 ? Outcome{CST_OK, kOutcomeConfiguredJobType, {kIdJobType, 0}} : noRule;
}

// Chooses the rule by the changed id and returns its verdict without touching the change set. A
// null request value marks a re-check, which asks for the state of the setting or command instead
// of judging a new value; many cases answer the two differently.
Outcome Rule(HANDLE printer, const ResolveContext* rc, const ChangeRequest* request, const ChangeSet* snapshot)
{
  const bool recheck = request->value == nullptr;
  const Outcome noRule{CST_NO_RULE, 0, {}};
  const Outcome failed{CST_FAILED, 0, {}};
  // Shorthand for a verdict with result 0; companions left out become 0 and are skipped later.
  auto decided = [](SHORT code, WORD a = 0, WORD b = 0) { return Outcome{CST_OK, code, {a, b}}; };
  bool ok = true;
  std::u16string stamp;
  LONG layout = 0;
  switch (request->id) {
    case kIdPaper:
    case kIdLayout: {
      // The stamp name is read before the re-check test, so an unreadable name fails even a
      // re-check that would otherwise end in outcome 0.
      if (!ReadText(rc, request, kIdStampName, &stamp)) return failed;
      if (recheck || stamp.empty()) return decided(CST_OUTCOME_NONE);
      const LONG v = Proposed(rc, request);
      // With a stamp selected, setting 8 proposed as 308 gives CONFIRM with 297 as companion,
      // while 311 gives outcome 0. For 321 the value 1 is the one that conflicts.
      const bool special = request->id == kIdPaper ? (v >= 307 && v <= 310) : v == kLayoutPoster;
      return special ? decided(CST_OUTCOME_CONFIRM, kIdStampName) : decided(CST_OUTCOME_NONE);
    }
    case kIdColourMode: {
      if (recheck) return noRule;
      const WORD bySystem = kColourBySystem;
      // Differing types or a missing value end in the default branch as a failure, so they are not
      // mistaken for a value to which the rule does not apply.
      switch (cst_CompareTypedValues(1, DDM_USHORT, &bySystem, request->type, request->value)) {
        case CST_CMP_HOLDS: break;
        case CST_CMP_FAILS: return noRule;
        default: return failed;
      }
      // Reached just when the comparison holds. The system query has three answers: 0 makes the
      // choice an error, -1 is a failed query, and the rest leave it to other rules.
      switch (util_IsWin98OrNt5OrLater(nullptr)) {
        case 0: return decided(CST_OUTCOME_ERROR);
        case -1: return failed;
        default: return noRule;
      }
    }
    case 1284: return decided(CST_OUTCOME_NOT_APPLICABLE);
    case kIdVistaFlag:
      return recheck && util_IsVistaOrLater() ? decided(CST_OUTCOME_NOT_APPLICABLE) : noRule;
    case kIdStampSelect:
    case CST_ID_EDIT_STAMP:
      if (!ReadStampState(printer, rc, request, &layout, &stamp)) return failed;
      // The state question for the command: the poster layout or an empty stamp name yields ERROR,
      // with the two settings responsible as companions. A request that carries a value gets
      // outcome 0.
      if (recheck && (layout == kLayoutPoster || stamp.empty())) {
        return decided(CST_OUTCOME_ERROR, kIdPosterGrid, kIdStampName);
      }
      return decided(CST_OUTCOME_NONE);
    case CST_ID_EDIT_STAMP_2:
      if (!ReadStampState(printer, rc, request, &layout, &stamp)) return failed;
      // The order matters: the store is searched just when the layout permits a stamp and the name
      // is not empty.
      if (recheck && (layout == kLayoutPoster || stamp.empty() ||
                      store_StampExists(printer, stamp.c_str(), rc->context) != STAMP_OK)) {
        return decided(CST_OUTCOME_ERROR, kIdPosterGrid, kIdStampName);
      }
      return decided(CST_OUTCOME_NONE);
    case CST_ID_ADD_STAMP: {
      // A store that takes no further stamp (a full list) counts as 32 stamps: the user is told it is full.
      DWORD count = CST_MAX_USER_STAMPS;
      // The count is taken only if the store accepts another stamp; otherwise the starting value
      // stays and leads to the full-list outcome below. A failed count is an error, not a full
      // list.
      if (store_CanAddStamp(printer, nullptr, rc->context) == STAMP_OK &&
          store_CountStamps(printer, &count, rc->context) != STAMP_OK) {
        return failed;
      }
      if (!ReadStampState(printer, rc, request, &layout, &stamp)) return failed;
      // For a re-check the poster layout outranks the count, so a full list in that layout gives
      // ERROR and not CONFIRM_FULL. With a limit of 32, a count of 31 gives outcome 0 and 32 gives
      // CONFIRM_FULL.
      if (recheck && layout == kLayoutPoster) return decided(CST_OUTCOME_ERROR, kIdPosterGrid);
      if (count < CST_MAX_USER_STAMPS) return decided(CST_OUTCOME_NONE);
      return decided(CST_OUTCOME_CONFIRM_FULL, kIdStampName);
    }
    // The values read are not used; 298 has no verdict of its own, but an unreadable state still
    // fails the change.
    case 298: return ReadStampState(printer, rc, request, &layout, &stamp) ? noRule : failed;
    case kIdAlways0: return decided(CST_OUTCOME_NONE);
    case kIdAuthA:
    case kIdAuthB: {
      const int locked = AuthLocked(rc, request, true);
      if (locked < 0) return failed;
      // 5163 reports the lock in every case. 5204 steps back when the snapshot already says
      // NOT_APPLICABLE, so that the weaker ERROR does not overwrite it.
      if (locked == 1 && (request->id == kIdAuthA || snapshot == nullptr ||
                          snapshot->outcome != CST_OUTCOME_NOT_APPLICABLE)) {
        return decided(CST_OUTCOME_ERROR, kIdAuthState);
      }
      return noRule;
    }
    case kIdAuthState: {
      // The state is not read, since 5186 is the very setting in question; what counts is whether
      // the component is there.
      const int present = AuthLocked(rc, request, false);
      if (present < 0) return failed;
      return recheck && present == 0 ? decided(CST_OUTCOME_NOT_APPLICABLE) : noRule;
    }
    case CST_ID_SERVICE_RECHECK: {
      if (!recheck) return noRule;
      // The model name and capability words are what the optional outside service would be asked about; it is
      // absent in this system and serves no model.
      std::u16string name;
      ModelCapabilities caps{};
      if (!ReadText(rc, request, kIdModelName, &name) || rc->context->model == nullptr ||
          mdb_ReadCapabilityWords(rc->context->model, &caps) != 1) {
        return failed;
      }
      return decided(CST_OUTCOME_NOT_APPLICABLE);
    }
    case kIdMonitorB: return MonitorRule(rc, request, snapshot);
    case 301:
    case 303:
    case kIdMonitorA: {
      // The partner is read only to bring out a failure: 301 reads 300, 303 reads 1288 and 1321
      // reads 1333. Its value decides nothing here.
      const WORD partner = request->id == 301 ? 300 : (request->id == 303 ? 1288 : kIdMonitorB);
      (void)cst_ReadNumber(rc, request, partner, &ok);
      return ok ? noRule : failed;
    }
    default: return noRule;
  }
}

// Copies the text with its terminator into a new global block, which the receiver must release
// with GlobalFree; null when memory runs out.
WCHAR* NewText(const std::u16string& text)
{
  auto* block = static_cast<WCHAR*>(GlobalAlloc(GPTR, (text.size() + 1) * sizeof(WCHAR)));
  if (block != nullptr) std::memcpy(block, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return block;
}

std::u16string Resource(HMODULE resource, UINT id)
{
  WCHAR buffer[kTextChars] = {};
  // A missing string gives an empty text, the same as a string that is itself empty. Longer
  // strings are cut to 511 characters by the buffer.
  if (LoadStringW(resource, id, buffer, kTextChars) <= 0) return std::u16string();
  return buffer;
}

std::u16string Choice(HMODULE resource, const std::u16string& a, const std::u16string& b)
{
  const std::u16string format = Resource(resource, kIdsChoiceFormat);
  // Zeroed first because the formatter's answer is ignored: if it writes nothing, the result is an
  // empty text.
  WCHAR out[kTextChars] = {};
  (void)util_FormatPositional(out, kTextChars, format.c_str(), {a.c_str(), b.c_str()});
  return out;
}

}  // namespace

// Adds the fixed companions of the changed id to list 3. An id without a row is a success that
// adds nothing; on an error the ids added before it stay in the list.
int cst_AddDependentIds(WORD changedId, ChangeSet* set)
{
  if (set == nullptr) return 1;
  for (const auto& row : kDependents) {
    if (changedId < row.first || changedId > row.last) continue;
    for (WORD id : row.ids) {
      if (id == 0) break;
      const int status = cst_ListAdd(set->involved, id);
      if (status != 0) return status;
    }
    return 0;
  }
  return 0;
}

// Runs the rule first and returns its 6 or 1 before the set or the list is touched. A verdict goes
// three ways: its code into the outcome, its companions into outIds, and the fixed companions of
// the id into list 3.
int cst_ApplyBuiltinRules(HANDLE printer, const ResolveContext* rc, const ChangeRequest* request,
                          const ChangeSet* snapshot, ChangeSet* set, WORD** outIds, WORD* outCount)
{
  if (rc == nullptr || rc->context == nullptr || request == nullptr || set == nullptr) return CST_FAILED;
  // A list whose count has nowhere to go would lose the companions: refused before any rule runs.
  if (outIds != nullptr && outCount == nullptr) return CST_FAILED;
  const Outcome o = Rule(printer, rc, request, snapshot);
  if (o.result != CST_OK) return o.result;
  // Written directly, not through cst_KeepHigherPriorityCode, so a verdict replaces whatever code
  // the set held, even with 0.
  set->outcome = o.code;
  for (WORD id : o.companions) {
    // A caller without an id list still gets the outcome; the companions are then dropped.
    if (id == 0 || outIds == nullptr) continue;
    // The caller's list must have been started with kCstGroupRoom inline places, because the
    // helper works out the capacity from that number: an 11th id moves a list of 10 to a heap
    // block of 15.
    if (cst_AddUniqueId(id, kCstGroupRoom, outIds, outCount) != 0) return CST_NO_MEMORY;
  }
  return cst_AddDependentIds(request->id, set) == 0 ? CST_OK : CST_NO_MEMORY;
}

// The return value mixes several meanings: 9 for setting 272, 3 when another stamp fits, 11 when
// the list is full, and 1 for other ids or a failed count. outCode is written only in the full
// case, so the caller must set it beforehand.
int cst_CheckStampCapacity(HANDLE printer, const ResolveContext* rc, const ChangeRequest* request, ChangeSet* set,
                           int* outCode)
{
  if (rc == nullptr || request == nullptr) return CST_FAILED;
  (void)set;
  if (request->id == kIdStampFrame) return CST_OUTCOME_GO_ON;
  if (request->id != CST_ID_ADD_STAMP) return CST_FAILED;
  DWORD count = 0;
  if (store_CountStamps(printer, &count, rc->context) != STAMP_OK) return CST_FAILED;
  if (count < CST_MAX_USER_STAMPS) return CST_OUTCOME_CONFIRM;
  if (outCode != nullptr) *outCode = CST_OUTCOME_CONFIRM;
  return 11;
}

void cst_SetJobMonitorProbe(CstMonitorProbe probe) { g_monitorProbe = probe; }

void cst_SetFaxBuild(bool fax) { g_faxBuild = fax; }

bool cst_IsFaxBuild() { return g_faxBuild; }

// Needs two things at once: the model's default for 8201 must be a BOOL of exactly 1, and the
// installed probe must answer non-zero. A failed lookup counts as not enabled.
int cst_IsJobMonitorEnabled(DriverContext* context)
{
  if (context == nullptr) return 0;
  ULONG_PTR value = 0;
  WORD type = 0, error = 0;
  if (!mdb_GetDefaultValue(context, kIdMonitorDefault, &value, &type, &error)) return 0;
  // A text default comes with memory that must be given back, so it is released before being
  // turned down for its type.
  if (type == DDM_WSTR) {
    (void)mdb_FreeDefaultValue(value, type);
    return 0;
  }
  if (type != DDM_BOOL || value != 1) return 0;
  return g_monitorProbe != nullptr && g_monitorProbe() != 0 ? 1 : 0;
}

// Also takes a half-built proposal, which is how cst_BuildSpecialFixProposal cleans up. It relies
// on unfilled places being null, and it clears the struct at the end so that a second call finds
// nothing to free.
void cst_FreeFixProposal(FixProposal* proposal)
{
  if (proposal == nullptr) return;
  if (proposal->first != nullptr) GlobalFree(proposal->first);
  if (proposal->second != nullptr) GlobalFree(proposal->second);
  for (WORD i = 0; proposal->items != nullptr && i < proposal->count; ++i) {
    FixItem& item = proposal->items[i];
    if (item.value == nullptr) continue;
    // The slot of a text item holds a pointer to a separate block. That block goes first, as its
    // address is lost once the slot is freed.
    if (item.type == DDM_WSTR) {
      void* text = nullptr;
      std::memcpy(&text, item.value, sizeof text);
      if (text != nullptr) GlobalFree(text);
    }
    GlobalFree(item.value);
  }
  if (proposal->items != nullptr) GlobalFree(proposal->items);
  *proposal = FixProposal{};
}

// Builds two choice texts and the items that go with them. CST_FIX_PROMPT with a count of 0 means
// there is no special proposal; CST_FIX_NONE covers other ids and failed reads. The output is
// cleared without freeing its blocks, so an earlier proposal must be released first. A filled one
// belongs to the caller, for cst_FreeFixProposal.
int cst_BuildSpecialFixProposal(HANDLE printer, HMODULE resource, const ResolveContext* rc,
                                const ChangeRequest* request, FixProposal* out)
{
  (void)printer;
  if (rc == nullptr || request == nullptr || out == nullptr) return CST_FIX_NONE;
  *out = FixProposal{};
  const WORD id = request->id;
  if (id != kIdPaper && id != kIdPosterGrid && id != kIdLayout && id != kIdMonitorA && id != kIdMonitorB) {
    return CST_FIX_NONE;
  }
  bool ok = true;
  const LONG proposed = request->value != nullptr ? Proposed(rc, request) : 0;
  struct Item {
    WORD id;
    WORD type;
    LONG number;
  };
  Item items[2] = {};
  WORD count = 0;
  std::u16string first, second;
  if (id == kIdPaper || id == kIdPosterGrid || id == kIdLayout) {
    std::u16string stamp;
    if (!ReadText(rc, request, kIdStampName, &stamp)) return CST_FIX_NONE;
    // For 296 any proposed value qualifies, whereas 8 needs 307 to 310 and 321 needs 1. Without a
    // selected stamp there is nothing to give up, so no proposal is made.
    const bool special = request->value != nullptr && !stamp.empty() &&
                         ((id == kIdPaper && proposed >= 307 && proposed <= 310) || id == kIdPosterGrid ||
                          (id == kIdLayout && proposed == kLayoutPoster));
    if (!special) return CST_FIX_PROMPT;
    const std::u16string word = Resource(resource, kIdsStampWord);
    first = Choice(resource, word, stamp);
    second = Choice(resource, word, Resource(resource, kIdsNoStamp));
    // Both items carry an empty text, so applying them clears the stamp name and the stamp text
    // together. The number is not used for texts.
    items[0] = {kIdStampName, DDM_WSTR, 0};
    items[1] = {kIdStampText, DDM_WSTR, 0};
    count = 2;
  } else {
    // The two flags exclude each other: the proposal keeps the one being switched on and offers to
    // switch off its partner.
    const WORD other = id == kIdMonitorA ? kIdMonitorB : kIdMonitorA;
    const LONG otherOn = cst_ReadNumber(rc, request, other, &ok);
    if (!ok) return CST_FIX_NONE;
    if (request->value == nullptr || proposed == 0 || otherOn == 0 || !cst_IsJobMonitorEnabled(rc->context)) {
      return CST_FIX_PROMPT;
    }
    // The texts describe the partner 1333, and the message services supply them: a null value asks
    // for the name, and pointers to 1 and 0 ask for the two states. In the other branch they come
    // from resource strings.
    if (id == kIdMonitorA) {
      const MsgServices* s = cst_GetMessageServices();
      WCHAR name[kTextChars] = {}, on[kTextChars] = {}, off[kTextChars] = {};
      const BOOL one = 1, zero = 0;
      if (s == nullptr || s->formatSettingText == nullptr ||
          !s->formatSettingText(0, resource, rc, name, kIdMonitorB, nullptr, nullptr) ||
          !s->formatSettingText(0, resource, rc, on, kIdMonitorB, &one, nullptr) ||
          !s->formatSettingText(0, resource, rc, off, kIdMonitorB, &zero, nullptr)) {
        return CST_FIX_FAILED;
      }
      first = Choice(resource, name, on);
      second = Choice(resource, name, off);
    } else {
      const std::u16string name = Resource(resource, kIdsMonitorName);
      first = Choice(resource, name, Resource(resource, kIdsMonitorOn));
      second = Choice(resource, name, Resource(resource, kIdsMonitorOff));
    }
    items[0] = {other, DDM_BOOL, 0};
    count = 1;
  }
  out->first = NewText(first);
  out->second = NewText(second);
  out->items = static_cast<FixItem*>(GlobalAlloc(GPTR, count * sizeof(FixItem)));
  // The three allocations are tested together, since the cleanup copes with those that failed.
  if (out->first == nullptr || out->second == nullptr || out->items == nullptr) {
    cst_FreeFixProposal(out);
    return CST_FIX_FAILED;
  }
  // Set only once the item array exists. GPTR zero-fills that array, so if a later item fails, the
  // cleanup passes over the places not yet reached.
  out->count = count;
  for (WORD i = 0; i < count; ++i) {
    FixItem& item = out->items[i];
    item.id = items[i].id;
    item.type = items[i].type;
    // The size tells the bytes in use, not the block: a text uses the 8-byte slot for its pointer,
    // a BOOL 4 bytes, yet the slot allocated is the same for both.
    item.size = item.type == DDM_WSTR ? static_cast<WORD>(kDdmValueSlotBytes) : static_cast<WORD>(sizeof(LONG));
    item.value = GlobalAlloc(GPTR, kDdmValueSlotBytes);
    if (item.value == nullptr) {
      cst_FreeFixProposal(out);
      return CST_FIX_FAILED;
    }
    if (item.type == DDM_WSTR) {
      WCHAR* empty = NewText(u"");
      if (empty == nullptr) {
        cst_FreeFixProposal(out);
        return CST_FIX_FAILED;
      }
      // From here the item owns the empty text; cst_FreeFixProposal finds it through this stored
      // pointer.
      std::memcpy(item.value, &empty, sizeof empty);
    } else {
      std::memcpy(item.value, &items[i].number, sizeof(LONG));
    }
  }
  return CST_FIX_PROMPT;
}

// Compares the enlarged document with the area of all sheets of the poster. Returns 0 when it fits
// or the check does not apply, -1 on a failure, else 13 or 14. The related list is handed out just
// with 13 or 14, and the caller frees it with GlobalFree.
int cst_CheckPosterSize(const ResolveContext* rc, const ChangeRequest* request, WORD** related)
{
  if (related != nullptr) *related = nullptr;
  if (rc == nullptr || rc->context == nullptr) return -1;
  bool ok = true;
  auto read = [&](WORD id) {
    bool r = false;
    const LONG v = cst_ReadNumber(rc, request, id, &r);
    // Failures add up in ok, so several settings can be read in a row and tested once; a later
    // good read does not hide an earlier bad one.
    ok = ok && r;
    return v;
  };
  const LONG grid = static_cast<WORD>(read(kIdPosterGrid));
  const LONG layout = read(kIdLayout);
  if (!ok) return -1;
  if (layout != kLayoutPoster) return 0;
  if (read(kIdManualZoom) == 0) return ok ? 0 : -1;
  // The grid packs columns in the high byte and rows in the low one: 515 is 2 columns by 3 rows.
  // The factor 100 matches the zoom, which is in percent, and 64-bit arithmetic keeps the products
  // from overflowing.
  const LONGLONG columns100 = static_cast<LONGLONG>(grid / 256) * 100;
  const LONGLONG rows100 = static_cast<LONGLONG>(grid % 256) * 100;
  const WORD p = static_cast<WORD>(read(kIdPaper));
  WORD q = static_cast<WORD>(read(kIdOutputPaper));
  const LONGLONG e = read(kIdZoom);
  if (!ok) return -1;
  if (q == kAsDocument) q = p;
  LONG w = 0, l = 0;
  if (cst_GetPrintableLimits(rc, p, &w, &l) != CST_OK) return -1;
  LONG w2 = w, l2 = l;
  if (q != p && cst_GetPrintableLimits(rc, q, &w2, &l2) != CST_OK) return -1;
  int result = 0;
  if (grid != CST_POSTER_TURNED_GRID) {
    // What is left over in width and length; negative means too small. With both papers 2100 x
    // 2970 and a 2 x 2 grid, 200 percent leaves 0 and fits, and 250 percent leaves -105000 in
    // width and gives 13. At 100 percent a whole sheet is left both ways, which gives 14; one
    // direction alone is not enough.
    const LONGLONG o = w2 * columns100 - e * w;
    const LONGLONG r = l2 * rows100 - e * l;
    if (o < 0 || r < 0) {
      result = CST_OUTCOME_GRID_TOO_SMALL;
    } else if (!(o < static_cast<LONGLONG>(w2) * 100 || r < static_cast<LONGLONG>(l2) * 100)) {
      result = CST_OUTCOME_GRID_TO_SPARE;
    }
  } else {
    // For the turned grid the sheets lie sideways, so columns multiply the sheet's length and rows
    // its width. Only the rows are tested for spare room, and exactly one sheet width left over
    // still counts as fitting.
    const LONGLONG o = l2 * columns100 - e * w;
    const LONGLONG r = w2 * rows100 - e * l;
    // A whole row to spare says "larger than needed", but never over a document that does not fit.
    if (o < 0 || r < 0) {
      result = CST_OUTCOME_GRID_TOO_SMALL;
    } else if (static_cast<LONGLONG>(w2) * 100 < r) {
      result = CST_OUTCOME_GRID_TO_SPARE;
    }
  }
  if (result != 0 && related != nullptr) {
    static constexpr WORD kRelated[] = {kIdPaper, kIdOutputPaper, kIdPosterGrid, kIdManualZoom, kIdZoom};
    // One place more than the five ids, zero-filled, so the list stays zero-terminated whether or
    // not the changed id is left out.
    auto* list = static_cast<WORD*>(GlobalAlloc(GPTR, (std::size(kRelated) + 1) * sizeof(WORD)));
    if (list == nullptr) return -1;
    size_t n = 0;
    for (WORD id : kRelated) {
      if (request == nullptr || id != request->id) list[n++] = id;
    }
    *related = list;
  }
  return result;
}

// Turns the check into an answer for the front end: 9 to go on, 3 when the warning is answered
// with non-zero, and 1 when the check itself failed.
int cst_WarnPosterSize(HWND window, const ResolveContext* rc, const ChangeRequest* request)
{
  WORD* related = nullptr;
  const int check = cst_CheckPosterSize(rc, request, &related);
  if (check == 0) return CST_OUTCOME_GO_ON;
  if (check != CST_OUTCOME_GRID_TOO_SMALL && check != CST_OUTCOME_GRID_TO_SPARE) {
    if (related != nullptr) GlobalFree(related);
    return CST_FAILED;
  }
  const MsgServices* s = cst_GetMessageServices();
  // The starting value stands when no warning service is installed, so a poster of the wrong size
  // then gives 3 without a question.
  int answer = 1;
  if (s != nullptr && s->showPosterSizeWarning != nullptr) {
    const MsgChangedSetting changed{request != nullptr ? request->id : WORD{0},
                                    request != nullptr ? request->value : nullptr};
    answer = s->showPosterSizeWarning(check == CST_OUTCOME_GRID_TOO_SMALL ? MSG_POSTER_WARN_SMALL
                                                                          : MSG_POSTER_WARN_SPARE,
                                      window, rc, &changed, related);
  }
  // The list is lent to the warning for the length of the call, so the service must not keep the
  // pointer.
  GlobalFree(related);
  return answer != 0 ? CST_OUTCOME_CONFIRM : CST_OUTCOME_GO_ON;
}
