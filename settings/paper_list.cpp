// The merged paper list: the model's papers tied to the spooler forms of the same name, then the spooler
// forms that fit the custom-size range, built on a driver context when the forms database is on.
#include "settings/paper_list.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "settings/devmode_emulation.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "win/windows.h"

namespace {

constexpr WORD kItemCapacity = 41;
constexpr WORD kPaperRecordType = 10;
constexpr WORD kSettingFormsDatabase = 5201;
constexpr WORD kSettingPaper = 8;
// Spooler form sizes and the stored items are in 1/1000 mm, while callers receive 0.1 mm. The
// integer division drops the remainder, so 215900 becomes 2159 and 215950 becomes 2159 too.
constexpr LONG kThousandthsPerTenth = 100;  // 1/1000 mm per 0.1 mm

// A form copied out of the spooler's buffer, so that it outlives that buffer. Its position in the
// vector matters: index plus 1 becomes the form number.
struct Form {
  std::u16string name;
  SIZEL size;
  RECTL area;
};

// The spooler's forms, level 1, in its order; false when they cannot be read.
bool ReadForms(HANDLE printer, std::vector<Form>* forms)
{
  DWORD needed = 0, count = 0;
  // The first call passes no buffer just to learn the size, so failing with
  // ERROR_INSUFFICIENT_BUFFER is the expected outcome. If it succeeds, there are no forms to copy
  // and the result is an empty list.
  if (!EnumFormsW(printer, 1, nullptr, 0, &needed, &count)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  }
  std::vector<BYTE> buffer(needed);
  // If forms were added since the size was asked, the buffer is too small and this call fails. The
  // read is then reported as failed and is not retried.
  if (needed != 0 && !EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count)) return false;
  // Keeps the copy loop inside the buffer if the count does not agree with the bytes received.
  if (static_cast<size_t>(count) > buffer.size() / sizeof(FORM_INFO_1W)) return false;
  for (DWORD i = 0; i < count; ++i) {
    FORM_INFO_1W info;
    std::memcpy(&info, buffer.data() + i * sizeof(FORM_INFO_1W), sizeof info);
    // pName points into the local buffer, which is gone on return, so the text is copied. A form
    // without a name gets an empty string and still keeps its place, because skipping it would
    // shift the numbers of the later forms.
    forms->push_back({info.pName != nullptr ? std::u16string(info.pName) : std::u16string(), info.Size,
                      info.ImageableArea});
  }
  return true;
}

// Cuts the name to PFL_NAME_CHARS - 1 characters. Clearing the whole field first guarantees the
// terminator and leaves zeros behind the text, which matters because cfg_GetPaperFormArray copies
// the field at its full width.
void SetName(PaperFormItem* item, std::u16string_view name)
{
  const size_t n = name.size() < PFL_NAME_CHARS - 1 ? name.size() : PFL_NAME_CHARS - 1;
  std::memset(item->name, 0, sizeof item->name);
  std::memcpy(item->name, name.data(), n * sizeof(WCHAR));
}

// An exact, case-sensitive comparison with the stored name, which SetName may have cut. A longer
// name therefore does not match its own cut copy.
bool SameName(const PaperFormItem& item, std::u16string_view name)
{
  return std::u16string_view(item.name) == name;
}

// Tells a missing context from a context without a list, the latter also being the state after a
// build with the forms database off.
int CheckList(const DriverContext* context)
{
  if (context == nullptr) return PFL_NO_CONTEXT;
  if (context->paperList == nullptr) return PFL_NO_LIST;
  return PFL_OK;
}

// The model's papers fill the first modelPapers entries and the added forms follow without a gap,
// so the sum is also the end index for loops over both.
WORD ItemCount(const PaperFormList* list)
{
  return static_cast<WORD>(list->modelPapers + list->formsTaken);
}

// The caller's buffer must fit the field: a WORD for the id and form number, a pointer for the
// name, 8 bytes for the size.
int ReadField(const PaperFormItem& item, int field, void* out)
{
  switch (field) {
    case PFL_FIELD_PAPER_ID: std::memcpy(out, &item.paperId, sizeof(WORD)); return PFL_OK;
    case PFL_FIELD_FORM_NUMBER: std::memcpy(out, &item.formNumber, sizeof(WORD)); return PFL_OK;
    case PFL_FIELD_NAME: {
      // Hands out a pointer into the list, not a copy. It dangles once cfg_FreePaperFormList runs,
      // which a rebuild also does.
      const WCHAR* name = item.name;
      std::memcpy(out, &name, sizeof name);
      return PFL_OK;
    }
    case PFL_FIELD_SIZE: {
      // Packs the size in 0.1 mm with the width in the low half and the length in the high half:
      // 210000 x 297000 gives 2100 low and 2970 high.
      const ULONGLONG size = (static_cast<ULONGLONG>(static_cast<DWORD>(item.length / kThousandthsPerTenth)) << 32) |
                             static_cast<DWORD>(item.width / kThousandthsPerTenth);
      std::memcpy(out, &size, sizeof size);
      return PFL_OK;
    }
    default: return PFL_FAILED;
  }
}

// Builds the items into `items` (capacity entries); PFL_OK or PFL_FAILED.
int Build(HANDLE printer, DriverContext* context, PaperFormItem* items, DWORD capacity, WORD modelCount,
          WORD* formsTaken)
{
  std::vector<Form> forms;
  if (!ReadForms(printer, &forms)) return PFL_FAILED;

  // Record positions count from 1 and items from 0, hence the position - 1 below.
  for (WORD position = 1; position <= modelCount; ++position) {
    ModelRecord* paper = nullptr;
    if (mdb_GetRecordAt(MDB_FULL, context->model, context->linked, kPaperRecordType, position, &paper) != MDB_OK) {
      return PFL_FAILED;
    }
    PaperFormItem& item = items[position - 1];
    const WCHAR* name = mdb_RecordName(paper);
    const std::u16string_view paperName = name != nullptr ? name : u"";
    item.paperId = paper->id;
    SetName(&item, paperName);
    bool ok = true;
    // The custom paper has no spooler form. Its size comes from the setting's default and its
    // printable area from the record's margins, both in 0.1 mm and scaled up here.
    if (paper->id == PFL_CUSTOM_PAPER_ID) {
      WORD width = 0, length = 0, error = 0;
      MdbSizePair first, second;
      ok = mdb_GetDefaultSize(context, kSettingPaper, &width, &length, &error) &&
           mdb_GetPaperMargins(paper, &first, &second) == MDB_OK;
      // Form number 0 marks the custom paper. The counting and array functions recognise it by
      // this value alone, so forms are numbered from 1.
      item.formNumber = 0;
      item.width = width * kThousandthsPerTenth;
      item.length = length * kThousandthsPerTenth;
      // The first margin pair holds left and bottom, the second right and top. With width 2100,
      // first.width 50 and second.width 30, left is 5000 and right is 210000 - 3000 = 207000.
      item.imageableArea.left = first.width * kThousandthsPerTenth;
      item.imageableArea.top = second.length * kThousandthsPerTenth;
      item.imageableArea.right = item.width - second.width * kThousandthsPerTenth;
      item.imageableArea.bottom = item.length - first.length * kThousandthsPerTenth;
    } else {
      // The sheets add a user-defined paper's form under its slot's name, which need not be the record's: either
      // name ties the paper to its form, or the build fails on every model whose user papers are named otherwise
      // (and with it the document sheets, once the forms database is switched on).
      WCHAR slotName[USER_PAPER_NAME_CHARS] = {};
      const bool userSlot = ddm_IsUserPaperSlot(paper->id) != FALSE &&
                            ddm_FormatUserPaperName(ddm_UserPaperSlotIndex(paper->id), slotName) != 0;
      // Stays false unless a form matches, so a single model paper without a form fails the whole
      // build.
      ok = false;
      for (size_t f = 0; f < forms.size(); ++f) {
        // The search stops at the first match, so among forms of the same name the earliest in
        // spooler order supplies the size and area.
        if (forms[f].name == paperName || (userSlot && forms[f].name == std::u16string_view(slotName))) {
          item.formNumber = static_cast<WORD>(f + 1);
          item.width = forms[f].size.cx;
          item.length = forms[f].size.cy;
          item.imageableArea = forms[f].area;
          ok = true;
          break;
        }
      }
    }
    // Freed only after the last use of the record and before the failure return, so that neither
    // path leaks it.
    mdb_FreeRecord(&paper, MDB_TYPE_OWN);
    if (!ok) return PFL_FAILED;
  }

  // Limits of the custom size: printable size plus both margin pairs of paper record 262.
  ModelRecord* range = nullptr;
  // These starting limits admit no form, since no size is both at least 0 and at most -1. If
  // record 262 or one of its values cannot be read, the list holds just the model's papers and the
  // build still succeeds.
  LONG minW = 0, minL = 0, maxW = -1, maxL = -1;
  if (mdb_GetRecordById(MDB_FULL, context->model, context->linked, kPaperRecordType, PFL_RANGE_PAPER_ID, 0, &range) ==
      MDB_OK) {
    MdbSizePair first, second, printMin, printMax;
    if (mdb_GetPaperMargins(range, &first, &second) == MDB_OK && mdb_GetPaperMinPrintSize(range, &printMin) == MDB_OK &&
        mdb_GetPaperMaxPrintSize(range, &printMax) == MDB_OK) {
      const LONG marginW = first.width + second.width;
      const LONG marginL = first.length + second.length;
      // Forms are measured by the whole sheet, so the margins are added to the printable size. A
      // minimum printable width of 900 with margins of 50 and 50 gives (900 + 100) * 100 = 100000.
      minW = (printMin.width + marginW) * kThousandthsPerTenth;
      minL = (printMin.length + marginL) * kThousandthsPerTenth;
      maxW = (printMax.width + marginW) * kThousandthsPerTenth;
      maxL = (printMax.length + marginL) * kThousandthsPerTenth;
    }
    mdb_FreeRecord(&range, MDB_TYPE_OWN);
  }

  WORD taken = 0;
  // Unsigned, so it relies on the caller having checked that capacity is not below modelCount.
  // Forms beyond the room are dropped silently, in spooler order.
  const DWORD room = capacity - modelCount;
  for (size_t f = 0; f < forms.size() && taken < room; ++f) {
    bool modelPaper = false;
    for (WORD m = 0; m < modelCount && !modelPaper; ++m) {
      // The number test catches forms tied by slot name and those whose paper name was cut in the
      // item. The name test also drops later forms with the same name as a model paper.
      modelPaper = SameName(items[m], forms[f].name) || items[m].formNumber == f + 1;  // a user paper's own form
    }
    if (modelPaper) continue;
    const Form& form = forms[f];
    if (form.size.cx < minW || form.size.cx > maxW || form.size.cy < minL || form.size.cy > maxL) continue;
    PaperFormItem& item = items[modelCount + taken];
    item.formNumber = static_cast<WORD>(f + 1);
    // Ids run on from PFL_FIRST_FORM_PAPER_ID by the order of taking, not by form number. If forms
    // 3 and 7 are taken, they get the first id and the next one, so an id can mean another form
    // after a rebuild.
    item.paperId = static_cast<WORD>(PFL_FIRST_FORM_PAPER_ID + taken);
    SetName(&item, form.name);
    item.width = form.size.cx;
    item.length = form.size.cy;
    item.imageableArea = form.area;
    ++taken;
  }
  *formsTaken = taken;
  return PFL_OK;
}

}  // namespace

// Needs both the switch read through context->dme and the stored setting. A failed read counts as
// off. The result is the setting's integer value, so test it for non-zero.
int cfg_IsPaperFormListEnabled(DriverContext* context, void* printerData)
{
  if (context == nullptr || printerData == nullptr || !dme_IsFormsDatabaseOn(context->dme)) return 0;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(kSettingFormsDatabase, nullptr, printerData, &type, &size, slot) != DDM_OK) return 0;
  return ddm_TypedValueAsInt(type, slot);
}

// Frees the old list before anything else, so after a failure the context has no list rather than
// a stale one. With the forms database off it returns PFL_OK and leaves no list: success alone
// does not mean that one exists.
int cfg_BuildPaperFormList(HANDLE printer, DriverContext* context, void* printerData)
{
  if (context == nullptr) return PFL_NO_CONTEXT;
  (void)cfg_FreePaperFormList(context);
  if (!cfg_IsPaperFormListEnabled(context, printerData)) return PFL_OK;
  if (context->model == nullptr || context->model->open == nullptr) return PFL_FAILED;
  const DWORD capacity = mdb_GetHeaderItem(context->model, kItemCapacity, 2, 0);
  const WORD modelCount = mdb_GetRecordCount(context->model, kPaperRecordType);
  // The model's papers must all fit, whereas spooler forms only use the space left over.
  if (capacity < modelCount || capacity == 0) return PFL_FAILED;

  auto* list = static_cast<PaperFormList*>(GlobalAlloc(GPTR, sizeof(PaperFormList)));
  auto* items = static_cast<PaperFormItem*>(GlobalAlloc(GPTR, capacity * sizeof(PaperFormItem)));
  WORD taken = 0;
  // Build runs only when both allocations succeeded. It may stop with items half filled, but they
  // are flat data without pointers to release, so freeing the two blocks is enough.
  if (list == nullptr || items == nullptr || Build(printer, context, items, capacity, modelCount, &taken) != PFL_OK) {
    if (items != nullptr) GlobalFree(items);
    if (list != nullptr) GlobalFree(list);
    return PFL_FAILED;
  }
  list->items = items;
  list->modelPapers = modelCount;
  list->formsTaken = taken;
  // Attached last, so the context never points to a partly built list.
  context->paperList = list;
  return PFL_OK;
}

// Can be called repeatedly: the pointer is cleared after freeing, and a context without a list
// gives PFL_OK.
int cfg_FreePaperFormList(DriverContext* context)
{
  if (context == nullptr) return PFL_NO_CONTEXT;
  if (context->paperList != nullptr) {
    if (context->paperList->items != nullptr) GlobalFree(context->paperList->items);
    GlobalFree(context->paperList);
    context->paperList = nullptr;
  }
  return PFL_OK;
}

int cfg_HasPaperFormList(const DriverContext* context)
{
  return context != nullptr && context->paperList != nullptr ? 1 : 0;
}

int cfg_CountPaperFormItems(const DriverContext* context, WORD* count, int kind)
{
  if (const int status = CheckList(context); status != PFL_OK) return status;
  if (count == nullptr) return PFL_FAILED;
  const PaperFormList* list = context->paperList;
  switch (kind) {
    case PFL_COUNT_MODEL: *count = list->modelPapers; return PFL_OK;
    case PFL_COUNT_FORMS: *count = list->formsTaken; return PFL_OK;
    case PFL_COUNT_ALL: *count = ItemCount(list); return PFL_OK;
    // Takes off one for the first item with form number 0, and nothing when the model has no
    // custom paper.
    case PFL_COUNT_ALL_BUT_CUSTOM: {
      WORD n = ItemCount(list);
      for (WORD i = 0; i < ItemCount(list); ++i) {
        if (list->items[i].formNumber == 0) {
          --n;
          break;
        }
      }
      *count = n;
      return PFL_OK;
    }
    default: return PFL_FAILED;
  }
}

// Returns the field of the first item that matches. For PFL_KEY_NAME the key is a pointer to a
// terminated text and must not be null. For the other kinds it is a number, and form number 0
// finds the custom paper.
int cfg_FindPaperFormItem(const DriverContext* context, int keyKind, ULONG_PTR key, int field, void* out)
{
  if (const int status = CheckList(context); status != PFL_OK) return status;
  if (out == nullptr || keyKind < PFL_KEY_PAPER_ID || keyKind > PFL_KEY_NAME ||
      (keyKind == PFL_KEY_NAME && key == 0) || field < PFL_FIELD_PAPER_ID || field > PFL_FIELD_SIZE) {
    return PFL_FAILED;
  }
  const PaperFormList* list = context->paperList;
  for (WORD i = 0; i < ItemCount(list); ++i) {
    const PaperFormItem& item = list->items[i];
    bool hit = false;
    switch (keyKind) {
      // The WORD is widened for the comparison, so a key above 65535 finds nothing instead of
      // matching by its low bits.
      case PFL_KEY_PAPER_ID: hit = item.paperId == key; break;
      case PFL_KEY_FORM_NUMBER: hit = item.formNumber == key; break;
      default: hit = SameName(item, reinterpret_cast<const WCHAR*>(key)); break;
    }
    if (hit) return ReadField(item, field, out);
  }
  return PFL_NOT_FOUND;
}

// The index counts from 0 through the model's papers and then the forms. PFL_NOT_FOUND marks the
// end, so a caller can step until it appears.
int cfg_GetPaperFormItemAt(const DriverContext* context, WORD index, int field, void* out)
{
  if (const int status = CheckList(context); status != PFL_OK) return status;
  if (out == nullptr || field < PFL_FIELD_PAPER_ID || field > PFL_FIELD_SIZE) return PFL_FAILED;
  if (index >= ItemCount(context->paperList)) return PFL_NOT_FOUND;
  return ReadField(context->paperList->items[index], field, out);
}

// Packs one field of the items into a new block that the caller releases with GlobalFree. Names
// are copied as fixed cells of PFL_NAME_CHARS characters, so the block does not depend on the
// list's lifetime.
int cfg_GetPaperFormArray(const DriverContext* context, int field, void** array, DWORD* bytes, int includeCustom,
                          void** customSlot)
{
  if (const int status = CheckList(context); status != PFL_OK) return status;
  if (array == nullptr || bytes == nullptr) return PFL_FAILED;
  size_t elementBytes = 0;
  switch (field) {
    case PFL_FIELD_PAPER_ID:
    case PFL_FIELD_FORM_NUMBER: elementBytes = sizeof(WORD); break;
    case PFL_FIELD_NAME: elementBytes = PFL_NAME_CHARS * sizeof(WCHAR); break;
    case PFL_FIELD_SIZE: elementBytes = 2 * sizeof(LONG); break;
    default: return PFL_FAILED;
  }
  *array = nullptr;
  *bytes = 0;
  if (customSlot != nullptr) *customSlot = nullptr;
  const PaperFormList* list = context->paperList;
  WORD n = 0;
  // Must select the same items as the copy loop below, because this count sizes the block that the
  // loop fills.
  for (WORD i = 0; i < ItemCount(list); ++i) n = static_cast<WORD>(n + (includeCustom || list->items[i].formNumber != 0));
  // An empty selection still gets a one-byte block, so success gives a non-null array with a byte
  // count of 0.
  auto* out = static_cast<BYTE*>(GlobalAlloc(GPTR, n == 0 ? 1 : n * elementBytes));
  if (out == nullptr) return PFL_FAILED;
  BYTE* p = out;
  for (WORD i = 0; i < ItemCount(list); ++i) {
    const PaperFormItem& item = list->items[i];
    if (!includeCustom && item.formNumber == 0) continue;
    // Points into the returned block at the custom paper's element and is valid only as long as
    // that block. It stays null when includeCustom is 0, since the line above has skipped the
    // item.
    if (item.formNumber == 0 && customSlot != nullptr && *customSlot == nullptr) *customSlot = p;
    switch (field) {
      case PFL_FIELD_PAPER_ID: std::memcpy(p, &item.paperId, sizeof(WORD)); break;
      case PFL_FIELD_FORM_NUMBER: std::memcpy(p, &item.formNumber, sizeof(WORD)); break;
      case PFL_FIELD_NAME: std::memcpy(p, item.name, sizeof item.name); break;
      default: {
        const LONG size[2] = {item.width / kThousandthsPerTenth, item.length / kThousandthsPerTenth};
        std::memcpy(p, size, sizeof size);
        break;
      }
    }
    p += elementBytes;
  }
  *array = out;
  *bytes = static_cast<DWORD>(n * elementBytes);
  return PFL_OK;
}

// Turns the stored rectangle, measured from the top left corner, into a printable size and margins
// in 0.1 mm.
int cfg_GetPaperFormGeometry(const DriverContext* context, WORD paperId, LONG size[2], LONG imageable[2],
                             LONG leftBottom[2], LONG rightTop[2])
{
  if (const int status = CheckList(context); status != PFL_OK) return status;
  if (size == nullptr || imageable == nullptr || leftBottom == nullptr || rightTop == nullptr) return PFL_FAILED;
  const PaperFormList* list = context->paperList;
  for (WORD i = 0; i < ItemCount(list); ++i) {
    const PaperFormItem& item = list->items[i];
    if (item.paperId != paperId) continue;
    const RECTL& a = item.imageableArea;
    size[0] = item.width / kThousandthsPerTenth;
    size[1] = item.length / kThousandthsPerTenth;
    imageable[0] = (a.right - a.left) / kThousandthsPerTenth;
    imageable[1] = (a.bottom - a.top) / kThousandthsPerTenth;
    leftBottom[0] = a.left / kThousandthsPerTenth;
    // Bottom and right margins are the distances to the far edges. A length of 297000 with
    // a.bottom 292000 gives 50, and a width of 210000 with a.right 207000 gives 30.
    leftBottom[1] = (item.length - a.bottom) / kThousandthsPerTenth;
    rightTop[0] = (item.width - a.right) / kThousandthsPerTenth;
    rightTop[1] = a.top / kThousandthsPerTenth;
    return PFL_OK;
  }
  return PFL_NOT_FOUND;
}
