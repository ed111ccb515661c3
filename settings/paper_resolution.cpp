// Paper resolution by form name, size and paper code against the spooler's forms and the model's papers.
#if !defined(MIREL_BUILD_RENDER)
#include "settings/paper_resolution.h"

#include <cstring>
#include <string>
#include <vector>

#include "settings/default_settings.h"
#include "settings/devmode_merge.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/option_lists.h"
#include "settings/paper_list.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "win/windows.h"

namespace {

constexpr WORD kIdFields = 6;
constexpr WORD kIdPaperSize = 8;
constexpr WORD kIdPaperLength = 9;
constexpr WORD kIdPaperWidth = 10;
constexpr WORD kIdFormName = 19;
constexpr WORD kIdCodeFirst = 1353;
constexpr WORD kIdSizeFieldsOn = 1331;
// First of a run of consecutive ids, one per user paper slot: slot 0 is 5929 and the last of the
// 20 slots is 5948.
constexpr WORD kIdUserPaperName = 5929;
constexpr int kUserPaperSlots = 20;
constexpr DWORD kPaperDimFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
constexpr DWORD kCodeAndNameFields = DM_PAPERSIZE | DM_FORMNAME;
constexpr int kMaxConfirmDepth = 2;  // a confirmation may look a form up once more, never further

// A copy of at most PAPER_FORM_NAME_CHARS - 1 characters (dmFormName's room); null for a null text.
WCHAR* CopyName(LPCWSTR text)
{
  if (text == nullptr) return nullptr;
  size_t n = 0;
  while (n < PAPER_FORM_NAME_CHARS - 1 && text[n] != 0) ++n;
  // The block is zeroed and one character longer than the copied text, which supplies the
  // terminator.
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (n + 1) * sizeof(WCHAR)));
  if (copy != nullptr) std::memcpy(copy, text, n * sizeof(WCHAR));
  return copy;
}

// Exact, case-sensitive comparison. A null text matches nothing, not even another null.
bool SameText(LPCWSTR a, LPCWSTR b)
{
  return a != nullptr && b != nullptr && std::u16string_view(a) == std::u16string_view(b);
}

// Reads a setting of whatever stored type as a LONG. False means that the setting could not be
// got, and the output then keeps its old value.
bool ReadInt(WORD id, void* settings, void* printerData, LONG* value)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK) return false;
  *value = ddm_TypedValueAsInt(type, slot);
  return true;
}

bool WriteInt(WORD id, void* settings, void* printerData, WORD type, LONG value)
{
  BYTE slot[kDdmValueSlotBytes] = {};
  // The value goes to the start of the zeroed slot; on little-endian Windows a narrower type such
  // as DDM_SHORT finds its low 16 bits there.
  std::memcpy(slot, &value, sizeof(value));
  return ddm_SetSettingTyped(id, settings, printerData, -1, type, slot) != 0;
}

bool WriteName(void* settings, void* printerData, LPCWSTR name)
{
  WCHAR* copy = CopyName(name);
  if (copy == nullptr) return false;
  // A text setting is passed as the address of a pointer. The copy is freed right after the call,
  // so this relies on the setter taking over the characters and not the pointer.
  const bool ok = ddm_SetSettingTyped(kIdFormName, settings, printerData, -1, DDM_WSTR, &copy) != 0;
  GlobalFree(copy);
  return ok;
}

bool ModelKnowsName(DriverContext* context, LPCWSTR name)
{
  if (name == nullptr || *name == 0) return false;
  PaperKey key{0, 0, 0, name};
  PaperMatch match{};
  WORD error = 0;
  const int found = mdb_FindPaper(context, PAPER_SETTING_ID, MDB_FIND_BY_NAME, &key, &match, &error);
  // The match is released whether or not the search succeeded; only the yes or no leaves this
  // function.
  mdb_FreePaperMatch(&match);
  return found != 0;
}

bool WithinCustomLimits(DriverContext* context, LONG width, LONG length)
{
  LONG minW = 0, minL = 0, maxW = 0, maxL = 0;
  // Without a readable range no custom size is accepted. The limits themselves are included.
  if (!ddm_GetPaperSizeRange(context, PAPER_RANGE_ID, &minW, &minL, &maxW, &maxL)) return false;
  return width >= minW && width <= maxW && length >= minL && length <= maxL;
}

// Replaces a record with new values and its own copy of the name. Width and length are narrowed to
// SHORT, so sizes above 32767 do not survive.
bool SetResult(DdmPaperRecord* result, WORD code, LONG width, LONG length, LPCWSTR name)
{
  WCHAR* copy = nullptr;
  if (name != nullptr) {
    copy = CopyName(name);
    if (copy == nullptr) return false;  // counts as not found
  }
  // The old name is freed only after the new copy exists, so the name passed in may belong to the
  // record itself, and a failed copy leaves the record as it was.
  ddm_FreePaperRecord(result);
  *result = DdmPaperRecord{code, static_cast<SHORT>(width), static_cast<SHORT>(length), copy};
  return true;
}

bool CustomResult(DriverContext* context, LONG width, LONG length, DdmPaperRecord* result)
{
  if (!WithinCustomLimits(context, width, length)) return false;
  // A custom paper carries no name; ddm_ResolveDevmodePaper sees the null and leaves the form name
  // setting unwritten.
  return SetResult(result, kDdmCustomPaper, width, length, nullptr);
}

// A user paper is the driver's own: the spooler knows its form only by the slot's default name, and no form by
// the slot's paper code, so the slot itself gives size and name. Taken when the code is asked for, or the name
// asked for is the slot's (the one the user gave it, or its default name); false otherwise.
bool UserPaperResult(void* settings, void* printerData, const DdmPaperRecord* input, DWORD fields,
                     DdmPaperRecord* result)
{
  // The input's code must name a slot even for a match by name; a slot name that comes with
  // another code goes on to the ordinary search.
  if (!ddm_IsUserPaperSlot(input->code)) return false;
  const SHORT code = static_cast<SHORT>(input->code);
  DdmPaperRecord slot{};
  WCHAR defaultName[OPT_USER_PAPER_NAME_BUFFER_CHARS] = {};
  // A slot without a positive width and length has no usable size and is treated as unset.
  if (!ddm_GetUserPaperInfo(settings, printerData, &code, DDM_SHORT, &slot, defaultName) || slot.width <= 0 ||
      slot.length <= 0) {
    return false;
  }
  const bool byCode = (fields & DM_PAPERSIZE) != 0;
  const bool byName =
      (fields & DM_FORMNAME) != 0 && (SameText(input->name, slot.name) || SameText(input->name, defaultName));
  if (!byCode && !byName) return false;
  const bool named = slot.name != nullptr && slot.name[0] != 0;
  return SetResult(result, input->code, slot.width, slot.length, named ? slot.name : defaultName);
}

// RAII holder of the spooler forms.
struct Forms {
  DdmFormTable table{};
  bool ok = false;
  // The form names in the table point into its buffer, so they live only as long as this holder;
  // whatever is returned from a search must first copy them, as SetResult does.
  explicit Forms(HANDLE printer) { ok = ddm_EnumSpoolerForms(printer, &table) != 0; }
  ~Forms() { ddm_FreeSpoolerForms(&table); }
  Forms(const Forms&) = delete;
  Forms& operator=(const Forms&) = delete;
};

// Declared ahead because this search and Confirm call each other, with depth bounding the
// recursion.
int FindByKey(DriverContext* context, void* devmode, void* printerData, HANDLE printer, DWORD keyKind,
              const DdmPaperRecord* key, DdmPaperRecord* result, int depth);

// Accepts a form when the model has a paper of the same name. Otherwise it takes the model paper
// of the same size, looks that paper's name up among the spooler forms, and puts the form found in
// place of the candidate. On 0 the candidate is unchanged and still the caller's to free.
int Confirm(DriverContext* context, void* devmode, void* printerData, HANDLE printer, DdmPaperRecord* candidate,
            int depth)
{
  if (candidate == nullptr) return 0;
  if (ModelKnowsName(context, candidate->name)) return 1;
  // Confirmations at depth 0 and 1 may start another form search; at depth 2 only the name test
  // above remains, which ends the recursion even if names and sizes keep leading to one another.
  if (depth >= kMaxConfirmDepth) return 0;
  PaperKey key{0, static_cast<WORD>(candidate->width), static_cast<WORD>(candidate->length), nullptr};
  PaperMatch match{};
  WORD error = 0;
  // The sign test comes first, so a zero or negative size, whose cast to WORD would be
  // meaningless, does not reach the model search.
  if (candidate->width <= 0 || candidate->length <= 0 ||
      !mdb_FindPaper(context, PAPER_SETTING_ID, MDB_FIND_BY_SIZE, &key, &match, &error)) {
    mdb_FreePaperMatch(&match);
    return 0;
  }
  // This key borrows the match's name, so the match may be freed only after the nested search has
  // returned.
  const DdmPaperRecord byName{0, 0, 0, match.name};
  DdmPaperRecord form{};
  const int found = FindByKey(context, devmode, printerData, printer, PAPER_KEY_NAME, &byName, &form, depth + 1);
  mdb_FreePaperMatch(&match);
  if (!found) {
    ddm_FreePaperRecord(&form);
    return 0;
  }
  // The candidate takes over the name held by the form found, so only its own old name is freed
  // here.
  ddm_FreePaperRecord(candidate);
  *candidate = form;
  return 1;
}

int FindByKey(DriverContext* context, void* devmode, void* printerData, HANDLE printer, DWORD keyKind,
              const DdmPaperRecord* key, DdmPaperRecord* result, int depth)
{
  if (key == nullptr || result == nullptr) return 0;
  // The form table stores an empty text for a form without a name, so an empty key could match
  // such a form by accident.
  if (keyKind == PAPER_KEY_NAME && (key->name == nullptr || key->name[0] == 0)) return 0;
  if (keyKind != PAPER_KEY_NAME && keyKind != PAPER_KEY_CODE) return 0;
  Forms forms(printer);
  if (!forms.ok) return 0;
  const DdmForm* hit = nullptr;
  for (DWORD i = 0; i < forms.table.count && hit == nullptr; ++i) {
    const DdmForm& f = forms.table.forms[i];
    if (keyKind == PAPER_KEY_NAME ? SameText(f.name, key->name) : f.code == key->code) hit = &f;
  }
  if (hit == nullptr) return 0;
  DdmPaperRecord candidate{};
  if (!SetResult(&candidate, hit->code, hit->width, hit->length, hit->name)) return 0;
  // With the merged paper list enabled, spooler forms count as papers in their own right and need
  // no counterpart in the model.
  if (cfg_IsPaperFormListEnabled(context, printerData) ||
      Confirm(context, devmode, printerData, printer, &candidate, depth)) {
    ddm_FreePaperRecord(result);
    *result = candidate;
    return 1;
  }
  ddm_FreePaperRecord(&candidate);
  // The form exists but the model has no paper for it, so its size is offered as a custom paper if
  // the limits allow. The hit is still valid here because the forms holder lives until the
  // function returns.
  return CustomResult(context, hit->width, hit->length, result) ? 1 : 0;
}

}  // namespace

int ddm_EnumSpoolerForms(HANDLE printer, DdmFormTable* table)
{
  if (table == nullptr) return 0;
  *table = DdmFormTable{};
  DWORD needed = 0;
  DWORD count = 0;
  // The first call has no buffer and normally fails with ERROR_INSUFFICIENT_BUFFER while reporting
  // the size needed; any other error is a real failure.
  if (!EnumFormsW(printer, 1, nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return 0;
  }
  // A printer without forms is a success with an empty table, not an error.
  if (needed == 0) return 1;
  table->buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
  if (table->buffer == nullptr) return 0;
  // The returned count is checked against the buffer size, so the loop below cannot read records
  // past its end.
  if (!EnumFormsW(printer, 1, table->buffer, needed, &needed, &count) || count > needed / sizeof(FORM_INFO_1W)) {
    ddm_FreeSpoolerForms(table);
    return 0;
  }
  // At least one element is allocated even for no forms, so a null result can only mean failure.
  table->forms = static_cast<DdmForm*>(GlobalAlloc(GPTR, (count == 0 ? 1 : count) * sizeof(DdmForm)));
  if (table->forms == nullptr) {
    ddm_FreeSpoolerForms(table);
    return 0;
  }
  for (DWORD i = 0; i < count; ++i) {
    FORM_INFO_1W info{};
    // The record is copied out because the buffer is plain bytes; its text pointer still refers
    // into that buffer, which the table therefore keeps.
    std::memcpy(&info, table->buffer + static_cast<size_t>(i) * sizeof(FORM_INFO_1W), sizeof(info));
    // The code is the 1-based position in the enumeration, not in the table. Forms left out below
    // leave gaps, so a table index must not be turned into a code by adding one.
    const DWORD code = i + 1;
    // A form numbered like the custom size or a user paper would be taken for it; such forms are left out.
    if (code > 0xFFFF || code == kDdmCustomPaper || ddm_IsUserPaperSlot(static_cast<int>(code))) continue;
    // Integer division drops fractions of a tenth: a width of 215900 thousandths of a millimetre
    // becomes 2159.
    table->forms[table->count++] =
        DdmForm{static_cast<WORD>(code), info.Size.cx / FORM_UNITS_PER_TENTH_MM,
                info.Size.cy / FORM_UNITS_PER_TENTH_MM, info.pName != nullptr ? info.pName : u""};
  }
  return 1;
}

// Clearing the table afterwards makes a second call harmless, which the failure paths of
// ddm_EnumSpoolerForms need because the Forms destructor frees the table again.
void ddm_FreeSpoolerForms(DdmFormTable* table)
{
  if (table == nullptr) return;
  if (table->forms != nullptr) GlobalFree(table->forms);
  if (table->buffer != nullptr) GlobalFree(table->buffer);
  *table = DdmFormTable{};
}

// Frees only the name; code and sizes stay readable. The null left behind makes repeated calls
// harmless.
void ddm_FreePaperRecord(DdmPaperRecord* paper)
{
  if (paper == nullptr) return;
  if (paper->name != nullptr) GlobalFree(paper->name);
  paper->name = nullptr;
}

// Reads the requested paper from the input, resolves it through ddm_ResolvePaper, and writes code,
// size, name and field bits to the output, or back into the input when there is no output.
int ddm_ResolveDevmodePaper(DriverContext* context, void* output, void* input, void* printerData, HANDLE printer,
                            DWORD fields)
{
  if (input == nullptr) return 0;
  const bool inPlace = output == nullptr;
  void* target = inPlace ? input : output;
  LONG length = 0, width = 0, code = 0;
  if (!ReadInt(kIdPaperLength, input, printerData, &length) || !ReadInt(kIdPaperWidth, input, printerData, &width) ||
      !ReadInt(kIdPaperSize, input, printerData, &code)) {
    return 0;
  }
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(kIdFormName, input, printerData, &type, &size, slot) != DDM_OK) return 0;
  LPCWSTR formName = nullptr;
  // The slot holds a pointer to the text, not the text itself.
  std::memcpy(&formName, slot, sizeof(formName));
  DdmPaperRecord in{static_cast<WORD>(code), static_cast<SHORT>(width), static_cast<SHORT>(length),
                    CopyName(formName)};

  // The DEVMODE that decides the search order must be this driver's own, for this model.
  void* deciding = nullptr;
  // The input is preferred; the output is asked only when the input is not the driver's own. If
  // neither is, the search keeps its default order.
  if (ddm_IsOwnDevmode(context, static_cast<SettingsRecord*>(input), printerData)) {
    deciding = input;
  } else if (!inPlace && ddm_IsOwnDevmode(context, static_cast<SettingsRecord*>(output), printerData)) {
    deciding = output;
  }
  LONG flag = 0;
  // Either setting alone switches to searching by code first; one that cannot be read counts as
  // off.
  const bool codeFirst = deciding != nullptr && ((ReadInt(kIdCodeFirst, deciding, printerData, &flag) && flag != 0) ||
                                                 (ReadInt(kIdSizeFieldsOn, deciding, printerData, &flag) && flag != 0));
  DdmPaperRecord result{};
  const int found = ddm_ResolvePaper(context, input, printerData, printer, &in, &result, fields, codeFirst ? 1 : 0);
  ddm_FreePaperRecord(&in);
  if (!found) {
    ddm_FreePaperRecord(&result);
    // An unresolved paper in place falls back to the printer's default paper. With a separate
    // output, that output keeps the paper it has and the call still counts as a success.
    if (inPlace) return ddm_ApplyPrinterDefaultPaper(context, input, printerData, printer);
    return 1;
  }
  LONG inputFields = 0;
  LONG outputFields = 0;
  // The chain stops at the first failure, and values written before it stay written.
  bool ok = WriteInt(kIdPaperLength, target, printerData, DDM_SHORT, result.length) &&
            WriteInt(kIdPaperWidth, target, printerData, DDM_SHORT, result.width) &&
            WriteInt(kIdPaperSize, target, printerData, DDM_SHORT, result.code) &&
            (result.name == nullptr || WriteName(target, printerData, result.name)) &&
            ReadInt(kIdFields, input, printerData, &inputFields) && ReadInt(kIdFields, target, printerData, &outputFields);
  const WORD resultCode = result.code;
  ddm_FreePaperRecord(&result);
  if (!ok) return 0;
  // Example with output bits 0x1 and input bits DM_PAPERSIZE and DM_FORMNAME (0x10002): the result
  // is 0x10003, code first makes it 0x1000F, and a custom paper ends as 0xF, because it is
  // described by its dimensions and not by a form name.
  DWORD newFields = static_cast<DWORD>(outputFields) | (static_cast<DWORD>(inputFields) & kCodeAndNameFields);
  if (codeFirst) newFields |= kPaperDimFields;
  if (resultCode == kDdmCustomPaper) newFields = (newFields & ~DM_FORMNAME) | kPaperDimFields;
  return WriteInt(kIdFields, target, printerData, DDM_ULONG, static_cast<LONG>(newFields)) ? 1 : 0;
}

int ddm_ResolvePaper(DriverContext* context, void* devmode, void* printerData, HANDLE printer,
                     const DdmPaperRecord* input, DdmPaperRecord* result, DWORD fields, int codeFirst)
{
  // Past this check the result is filled with a copy of the input, including an allocated name,
  // even if 0 is returned later, so the caller has to free it in either case.
  if (input == nullptr || result == nullptr) return 0;
  *result = DdmPaperRecord{input->code, input->width, input->length, CopyName(input->name)};
  if ((fields & PAPER_REQUEST_FIELDS) == 0) return 0;
  // User papers are settled before any form search, since the spooler's forms do not carry their
  // codes.
  if (UserPaperResult(devmode, printerData, input, fields, result)) return 1;

  static constexpr DWORD kDefaultOrder[3] = {PAPER_KEY_SIZE, PAPER_KEY_CODE, PAPER_KEY_NAME};
  static constexpr DWORD kCodeFirstOrder[3] = {PAPER_KEY_CODE, PAPER_KEY_NAME, PAPER_KEY_SIZE};
  const bool custom = input->code == kDdmCustomPaper;
  const bool allowed = custom && ddm_IsCustomSizeFromDevmode(devmode, printerData) != 0;
  const bool bothDims = (fields & kPaperDimFields) == kPaperDimFields;
  const bool hasSize = input->width != 0 && input->length != 0;
  // A custom code says nothing about a form, so it keeps the size-first order even when code first
  // is asked for.
  const DWORD* order = !custom && codeFirst ? kCodeFirstOrder : kDefaultOrder;

  // A permitted custom size with both dimension bits set is taken as it is, without any form
  // search.
  bool keepCustom = allowed && bothDims;
  bool found = false;
  DdmPaperRecord hit{};
  if (!keepCustom) {
    DWORD keys = 0;
    if ((fields & DM_PAPERSIZE) != 0) keys |= PAPER_KEY_CODE;
    if ((fields & DM_FORMNAME) != 0) keys |= PAPER_KEY_NAME;
    // One dimension bit is enough to search by size, but both values must be nonzero.
    if ((fields & kPaperDimFields) != 0 && hasSize) keys |= PAPER_KEY_SIZE;
    // A permitted custom paper that lacks a dimension bit is tried by code only. One that is not
    // permitted but has a size is tried by size only, so no code or name reaches
    // ddm_FindFormBySize to prefer one form over another.
    if (allowed) keys &= PAPER_KEY_CODE;
    else if (custom && hasSize) keys &= PAPER_KEY_SIZE;
    for (int step = 0; step < 3; ++step) {
      const DWORD key = order[step];
      if ((keys & key) == 0) continue;
      if (key == PAPER_KEY_SIZE) {
        found = ddm_FindFormBySize(context, devmode, printerData, printer, keys, input, &hit) != 0;
        // The size search is final, found or not. In the default order the code and name are thus
        // not searched on their own after it; they only help to choose among forms of that size,
        // through the keys passed along.
        break;
      }
      if (ddm_FindFormByKey(context, devmode, printerData, printer, key, input, &hit)) {
        found = true;
        break;
      }
      // No form has the custom code, so the permitted custom size itself becomes the answer.
      if (key == PAPER_KEY_CODE && allowed) {
        keepCustom = true;
        break;
      }
    }
  }
  if (keepCustom && !found) {
    // The custom size is kept only with a real size.
    if (!hasSize) return 0;
    return 1;  // the result already holds the input's code, sizes and a copy of its name
  }
  if (!found) {
    ddm_FreePaperRecord(&hit);
    return 0;
  }
  // The prefilled name is released before the hit, with its own name, takes its place.
  ddm_FreePaperRecord(result);
  *result = hit;
  return 1;
}

int ddm_FindFormBySize(DriverContext* context, void* devmode, void* printerData, HANDLE printer, DWORD keys,
                       const DdmPaperRecord* key, DdmPaperRecord* result)
{
  if (key == nullptr || result == nullptr) return 0;
  Forms forms(printer);
  // Holds indexes into the form table, as ddm_PickMatchingForm expects, not form codes.
  std::vector<DWORD> candidates;
  if (forms.ok) {
    for (DWORD i = 0; i < forms.table.count; ++i) {
      const DdmForm& f = forms.table.forms[i];
      if (mdb_SizeMatches(f.width, f.length, key->width, key->length)) candidates.push_back(i);
    }
  }
  if (!candidates.empty()) {
    const auto count = static_cast<DWORD>(candidates.size());
    // Several forms can share a size. The one with the requested code wins, then the one with the
    // requested name, and after that the first whose name the model knows.
    if ((keys & PAPER_KEY_CODE) != 0 && ddm_PickMatchingForm(context, devmode, printerData, &forms.table,
                                                             candidates.data(), count, PAPER_KEY_CODE, key, result)) {
      return 1;
    }
    if ((keys & PAPER_KEY_NAME) != 0 && ddm_PickMatchingForm(context, devmode, printerData, &forms.table,
                                                             candidates.data(), count, PAPER_KEY_NAME, key, result)) {
      return 1;
    }
    for (DWORD index : candidates) {
      const DdmForm& f = forms.table.forms[index];
      if (ModelKnowsName(context, f.name)) return SetResult(result, f.code, f.width, f.length, f.name) ? 1 : 0;
    }
  }
  // Reached when no form of this size is accepted or the forms could not be listed; the requested
  // size, not that of a near form, is then used as a custom paper.
  return CustomResult(context, key->width, key->length, result) ? 1 : 0;
}

int ddm_FindFormByKey(DriverContext* context, void* devmode, void* printerData, HANDLE printer, DWORD keyKind,
                      const DdmPaperRecord* key, DdmPaperRecord* result)
{
  // Outside callers start at depth 0, which leaves the confirmation its full allowance of nested
  // searches.
  return FindByKey(context, devmode, printerData, printer, keyKind, key, result, 0);
}

int ddm_PickMatchingForm(DriverContext* context, void* devmode, void* printerData, const DdmFormTable* forms,
                         const DWORD* candidates, DWORD count, DWORD keyKind, const DdmPaperRecord* key,
                         DdmPaperRecord* result)
{
  if (forms == nullptr || candidates == nullptr || key == nullptr || result == nullptr) return 0;
  if (keyKind == PAPER_KEY_NAME) {
    // A name that belongs to a user paper is not looked for among the spooler's forms.
    if (key->name == nullptr || ddm_IsUserPaperName(devmode, printerData, key->name)) return 0;
  } else if (keyKind != PAPER_KEY_CODE) {
    return 0;
  }
  for (DWORD i = 0; i < count; ++i) {
    // An index outside the table is skipped, not treated as an error.
    if (candidates[i] >= forms->count) continue;
    const DdmForm& f = forms->forms[candidates[i]];
    if (keyKind == PAPER_KEY_NAME ? !SameText(f.name, key->name) : f.code != key->code) continue;
    // By code only the one form of that number is tried.
    if (!ModelKnowsName(context, f.name)) {
      if (keyKind == PAPER_KEY_CODE) return 0;
      // Forms can share a name with others in the candidate list, so the search by name goes on to
      // the next one.
      continue;
    }
    return SetResult(result, f.code, f.width, f.length, f.name) ? 1 : 0;
  }
  return 0;
}

int ddm_ConfirmFormWithModel(DriverContext* context, void* devmode, void* printerData, HANDLE printer,
                             DdmPaperRecord* candidate)
{
  // On success the candidate may have been replaced by another form, so its code, size and name
  // must be read again afterwards.
  return Confirm(context, devmode, printerData, printer, candidate, 0);
}

// Tests whether the text begins with the name of any user paper slot. A slot called "Card" matches
// "Card" and "Card 2", but not "My Card".
int ddm_IsUserPaperName(void* settings, void* printerData, LPCWSTR text)
{
  if (text == nullptr) return 0;
  const std::u16string_view wanted(text);
  for (int slot = 0; slot < kUserPaperSlots; ++slot) {
    WORD type = 0;
    LONG size = 0;
    BYTE value[kDdmValueSlotBytes] = {};
    // Slots whose name cannot be read or is not text are passed over, so one bad slot does not
    // hide the others.
    if (ddm_GetSettingById(static_cast<WORD>(kIdUserPaperName + slot), settings, printerData, &type, &size, value) !=
            DDM_OK ||
        type != DDM_WSTR) {
      continue;
    }
    LPCWSTR name = nullptr;
    std::memcpy(&name, value, sizeof(name));
    // An empty slot name would be a prefix of every text.
    if (name == nullptr || name[0] == 0) continue;
    if (wanted.substr(0, std::char_traits<WCHAR>::length(name)) == std::u16string_view(name)) return 1;
  }
  return 0;
}

int ddm_GetPaperSizeRange(DriverContext* context, WORD paperId, LONG* minWidth, LONG* minLength, LONG* maxWidth,
                          LONG* maxLength)
{
  if (context == nullptr || context->model == nullptr || minWidth == nullptr || minLength == nullptr ||
      maxWidth == nullptr || maxLength == nullptr) {
    return 0;
  }
  ModelRecord* record = nullptr;
  if (mdb_GetRecordById(MDB_FULL, context->model, context->linked, 10, paperId, 0, &record) != MDB_OK) {
    mdb_FreeRecord(&record, MDB_TYPE_OWN);
    return 0;
  }
  MdbSizePair smallest{}, largest{}, first{}, second{};
  // The model gives printable sizes, so the paper limits come from adding the margins of both
  // sides: a smallest width of 1000 with margins of 42 and 42 gives 1084.
  const bool ok = mdb_GetPaperMinPrintSize(record, &smallest) == MDB_OK &&
                  mdb_GetPaperMaxPrintSize(record, &largest) == MDB_OK &&
                  mdb_GetPaperMargins(record, &first, &second) == MDB_OK;
  // The sizes are already in local copies, so the record is released before the check and both
  // outcomes free it. The outputs are written only when all three reads succeeded.
  mdb_FreeRecord(&record, MDB_TYPE_OWN);
  if (!ok) return 0;
  *minWidth = smallest.width + first.width + second.width;
  *minLength = smallest.length + first.length + second.length;
  *maxWidth = largest.width + first.width + second.width;
  *maxLength = largest.length + first.length + second.length;
  return 1;
}

// Puts the form name that belongs to the current paper code into the settings and then resolves
// the paper again from that name, so code, size and name agree.
int ddm_UpdateFormName(DriverContext* context, HANDLE printer, void* settings, void* printerData)
{
  LONG code = 0;
  if (!ReadInt(kIdPaperSize, settings, printerData, &code)) return 0;
  DWORD fields = DM_FORMNAME;
  if (code == kDdmCustomPaper) {
    LONG current = 0;
    if (!ReadInt(kIdFields, settings, printerData, &current)) return 0;
    // A custom paper has no name to look up, so it is resolved with the field bits it already has.
    fields = static_cast<DWORD>(current);
  } else {
    const SHORT value = static_cast<SHORT>(code);
    DdmPaperRecord user{};
    WCHAR defaultName[USER_PAPER_NAME_CHARS] = {};
    LPCWSTR listName = nullptr;
    PaperMatch match{};
    LPCWSTR name = nullptr;
    // The name comes from the user paper slot, else the merged list, else the model. When a list
    // exists but lacks the code, the model is not asked and the call fails.
    if (ddm_GetUserPaperInfo(settings, printerData, &value, DDM_SHORT, &user, defaultName)) {
      name = user.name;
    } else if (cfg_HasPaperFormList(context)) {
      // The code passes through WORD because a signed 16-bit value can be negative: -25536 becomes
      // 40000 here instead of widening to a huge key.
      if (cfg_FindPaperFormItem(context, PFL_KEY_PAPER_ID, static_cast<ULONG_PTR>(static_cast<WORD>(code)),
                                PFL_FIELD_NAME, &listName) == PFL_OK) {
        name = listName;
      }
    } else {
      PaperKey key{static_cast<WORD>(code), 0, 0, nullptr};
      WORD error = 0;
      // The name belongs to the match, which is why the match is freed only after WriteName below
      // has run.
      if (mdb_FindPaper(context, PAPER_SETTING_ID, MDB_FIND_BY_ID, &key, &match, &error)) name = match.name;
    }
    // The name is marked in dmFields so that the resolution below, which keeps the input's DM_FORMNAME, keeps it.
    LONG current = 0;
    const bool ok = name != nullptr && WriteName(settings, printerData, name) &&
                    ReadInt(kIdFields, settings, printerData, &current) &&
                    WriteInt(kIdFields, settings, printerData, DDM_ULONG, current | static_cast<LONG>(DM_FORMNAME));
    mdb_FreePaperMatch(&match);
    if (!ok) return 0;
  }
  // The null output makes this work in place, so a name that no form answers to ends with the
  // printer's default paper.
  return ddm_ResolveDevmodePaper(context, nullptr, settings, printerData, printer, fields);
}

#endif  // !MIREL_BUILD_RENDER
