// The PDEV's logical and physical papers and the unit conversions of the page geometry.
#include "render/pipeline/pdev_paper.h"

#include <cstring>

#include "render/pipeline/common_members.h"
#include "render/pipeline/pdev_device.h"
#include "render/pipeline/render_pdev.h"
#include "settings/model_db.h"
#include "settings/printer_data_store.h"
#include "settings/setting_dictionary.h"
#include "win/memory.h"
#include "win/records.h"
#include "win/spooler.h"

namespace {

constexpr WORD kPaperRecordType = 10;
constexpr WORD kIdFields = 6;
constexpr WORD kIdOrientation = 7;
constexpr WORD kIdPaperSize = 8;
constexpr WORD kIdPaperLength = 9;
constexpr WORD kIdPaperWidth = 10;
constexpr WORD kIdFormName = 19;
constexpr WORD kIdOutputPaper = 262;
constexpr WORD kIdBorderless = 383;
constexpr WORD kIdUserPaperWidth = 5889;   // + slot: the width the user gave a user paper slot
constexpr WORD kIdUserPaperLength = 5909;  // + slot: its length
constexpr WORD kDefaultPaperItem = 8;
constexpr WORD kGranuleItem = 10;
constexpr DWORD kFieldOrientation = 0x1;
constexpr DWORD kFieldPaperSize = 0x2;
constexpr DWORD kFieldPaperLengthOrWidth = 0xC;
constexpr DWORD kFieldFormName = 0x10000;
constexpr LONG kLandscape = 2;
constexpr LONG kMicronsPerTenth = 100;
constexpr float kMicronsPerInch = 25400.0f;
constexpr int kNameChars = 32;

const MdbPaper* AsPaper(const ModelRecord* record)
{
  return record != nullptr && record->type == kPaperRecordType ? static_cast<const MdbPaper*>(record) : nullptr;
}

bool IsCodeWithoutSize(WORD code)
{
  return code == PDEV_CUSTOM_SIZE_CODE || ddm_IsUserPaperSlot(code) != FALSE;
}

void FreeRecord(ModelRecord** record)
{
  if (record != nullptr && *record != nullptr) (void)mdb_FreeRecord(record, MDB_TYPE_OWN);
}

void SetName(PaperGeometry* paper, LPCWSTR name)
{
  util_CopyWideBounded(paper->name, name != nullptr ? name : u"", kNameChars);
}

// A paper described in tenths of a millimetre: size and the four margins (left, top, right, bottom).
struct TenthsPaper {
  LONG width = 0;
  LONG length = 0;
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

void FillGeometry(PaperGeometry* paper, const TenthsPaper& t)
{
  paper->width = pdev_TenthsToPageUnits(t.width);
  paper->length = pdev_TenthsToPageUnits(t.length);
  paper->left = pdev_TenthsToPageUnits(t.left);
  paper->top = pdev_TenthsToPageUnits(t.top);
  paper->right = paper->width - pdev_TenthsToPageUnits(t.right);
  paper->bottom = paper->length - pdev_TenthsToPageUnits(t.bottom);
  paper->landscape = 0;
}

bool Borderless(RenderPdev* pdev)
{
  LONG value = 0;
  return pdev_GetSetting(pdev, kIdBorderless, &value) && value == 1;
}

// The margins a paper record gives a size of `width` x `length` tenths.
TenthsPaper MarginsOf(RenderPdev* pdev, const MdbPaper* paper, LONG width, LONG length)
{
  TenthsPaper t;
  t.width = width;
  t.length = length;
  if (paper != nullptr && !Borderless(pdev)) {
    t.left = paper->margin1.width;
    t.top = paper->margin1.length;
    t.right = paper->margin2.width;
    t.bottom = paper->margin2.length;
  }
  return t;
}

// Replaces the geometry's record by `record` (which may be null).
void KeepRecord(PaperGeometry* paper, ModelRecord* record)
{
  if (paper->modelPaper != record) FreeRecord(&paper->modelPaper);
  paper->modelPaper = record;
}

// A status of the form lookups: found, missing (the next rule applies) or an error.
enum class Lookup { kFound, kMissing, kError };

Lookup FromReader(int status)
{
  return status == MDB_OK ? Lookup::kFound : status == MDB_NOT_FOUND ? Lookup::kMissing : Lookup::kError;
}

Lookup FromForms(int status)
{
  if (status == CFG_FORM_FOUND) return Lookup::kFound;
  return status == CFG_FORM_NOT_FOUND ? Lookup::kMissing : Lookup::kError;
}

// The form's size and imageable area in tenths of a millimetre (the spooler keeps micrometres).
TenthsPaper FormPaper(const FORM_INFO_1W& form)
{
  TenthsPaper t;
  t.width = form.Size.cx / kMicronsPerTenth;
  t.length = form.Size.cy / kMicronsPerTenth;
  const LONG top = form.ImageableArea.top / kMicronsPerTenth;
  const LONG bottom = form.ImageableArea.bottom / kMicronsPerTenth;
  // The smaller of top and bottom is the top margin, the larger the bottom edge.
  const LONG upper = top < bottom ? top : bottom;
  const LONG lower = top < bottom ? bottom : top;
  t.left = form.ImageableArea.left / kMicronsPerTenth;
  t.top = upper;
  t.right = t.width - form.ImageableArea.right / kMicronsPerTenth;
  t.bottom = t.length - lower;
  return t;
}

// The spooler form a custom size is taken from when the forms database is on: by number, by name, else the
// first form of exactly that size.
Lookup FindCustomForm(RenderPdev* pdev, DWORD number, LPCWSTR name, LONG width, LONG length, TenthsPaper* out)
{
  FORM_INFO_1W* form = nullptr;
  int status = CFG_FORM_NOT_FOUND;
  if (number != 0) status = cfg_GetSpoolerFormByNumber(pdev->printer, number, &form);
  if (status == CFG_FORM_NOT_FOUND && name != nullptr && name[0] != 0) {
    status = cfg_GetSpoolerFormByName(pdev->printer, name, &form);
  }
  if (status == CFG_FORM_FOUND) {
    *out = FormPaper(*form);
    GlobalFree(form);
    return Lookup::kFound;
  }
  if (status != CFG_FORM_NOT_FOUND) return Lookup::kError;
  FORM_INFO_1W* forms = nullptr;
  DWORD needed = 0, count = 0;
  if ((cfg_EnumFormsAlloc(pdev->printer, &forms, &needed, &count) & 0xFFFF) != CFG_FORMS_OK || forms == nullptr) {
    if (forms != nullptr) GlobalFree(forms);
    return Lookup::kMissing;
  }
  Lookup result = Lookup::kMissing;
  for (DWORD i = 0; i < count; ++i) {
    FORM_INFO_1W entry;
    std::memcpy(&entry, reinterpret_cast<const BYTE*>(forms) + i * sizeof entry, sizeof entry);
    if (entry.Size.cx == width * kMicronsPerTenth && entry.Size.cy == length * kMicronsPerTenth) {
      *out = FormPaper(entry);
      result = Lookup::kFound;
      break;
    }
  }
  GlobalFree(forms);
  return result;
}

// The custom-size rule: the margins of a size no fixed model paper describes, from a spooler form when the
// forms database is on, else from the model's custom paper, centred on its largest printable area and grown
// by the size granule.
bool CustomMargins(RenderPdev* pdev, DWORD formNumber, LPCWSTR formName, LONG width, LONG length, TenthsPaper* out)
{
  if (pdev->formsDatabase != 0) {
    const Lookup form = FindCustomForm(pdev, formNumber, formName, width, length, out);
    if (form == Lookup::kError) return false;
    if (form == Lookup::kFound) {
      out->width = width;
      out->length = length;
      return true;
    }
  }
  *out = TenthsPaper{};
  out->width = width;
  out->length = length;
  ModelRecord* record = nullptr;
  const int status = pdev_FindPaperByCode(pdev, PDEV_CUSTOM_PAPER_CODE, &record);
  if (status != MDB_OK && status != MDB_NOT_FOUND) return false;
  if (const MdbPaper* custom = AsPaper(record); custom != nullptr && !Borderless(pdev)) {
    LONG left = custom->margin1.width, top = custom->margin1.length;
    LONG right = custom->margin2.width, bottom = custom->margin2.length;
    const LONG maxWidth = custom->printMax.width, maxLength = custom->printMax.length;
    if (left + right + maxWidth < width) {
      left = (width - maxWidth + 1) / 2;
      right = width - maxWidth - left;
    }
    if (top + bottom + maxLength < length) {
      top = (length - maxLength + 1) / 2;
      bottom = length - maxLength - top;
    }
    const LONG granule = static_cast<LONG>(mdb_GetHeaderItem(pdev->model, kGranuleItem, 2, 0) & 0xFFFF);
    if (granule > 1) {
      right += width % granule;
      bottom += length % granule;
    }
    out->left = left;
    out->top = top;
    out->right = right;
    out->bottom = bottom;
  }
  FreeRecord(&record);
  return true;
}

bool ApplyCustom(RenderPdev* pdev, PaperGeometry* paper, DWORD formNumber, LPCWSTR formName, LONG width,
                 LONG length)
{
  TenthsPaper t;
  if (!CustomMargins(pdev, formNumber, formName, width, length, &t)) return false;
  FillGeometry(paper, t);
  return true;
}

// The size the user gave a user paper slot, kept with the printer's device settings; false for a code that is
// no slot or a slot without a size.
bool UserPaperSize(RenderPdev* pdev, LONG code, LONG* width, LONG* length)
{
  if (!ddm_IsUserPaperSlot(static_cast<int>(code))) return false;
  const WORD slot = ddm_UserPaperSlotIndex(static_cast<int>(code));
  return pdev_GetSetting(pdev, static_cast<WORD>(kIdUserPaperWidth + slot), width) &&
         pdev_GetSetting(pdev, static_cast<WORD>(kIdUserPaperLength + slot), length) && *width > 0 && *length > 0;
}

// A user paper slot as a paper of its own: the slot's size with the custom-size margins, the slot's model
// record kept (taken over). kMissing for a code that is no slot with a size.
Lookup UserPaper(RenderPdev* pdev, PaperGeometry* paper, LONG code, ModelRecord* record)
{
  LONG width = 0, length = 0;
  if (!UserPaperSize(pdev, code, &width, &length)) return Lookup::kMissing;
  SetName(paper, nullptr);
  if (!ApplyCustom(pdev, paper, 0, nullptr, width, length)) {
    FreeRecord(&record);
    return Lookup::kError;
  }
  KeepRecord(paper, record);
  return Lookup::kFound;
}

bool IsFixed(const ModelRecord* record)
{
  return AsPaper(record) != nullptr && pdev_IsPaperRange(record) == 0;
}

// The model's default paper, refilled into `paper`; false on a reader error or a model without papers.
bool DefaultPaper(RenderPdev* pdev, PaperGeometry* paper)
{
  ModelRecord* record = nullptr;
  if (pdev_FindDefaultPaper(pdev, &record) != MDB_OK) return false;
  pdev_PaperFromRecord(pdev, paper, record);
  return true;
}

// Rule 1: the form name in the spooler forms.
Lookup LogicalByFormName(RenderPdev* pdev, PaperGeometry* paper)
{
  const WCHAR* name = pdev_GetText(pdev, kIdFormName);
  if (name == nullptr || name[0] == 0) return Lookup::kMissing;
  FORM_INFO_1W* form = nullptr;
  const Lookup found = FromForms(cfg_GetSpoolerFormByName(pdev->printer, name, &form));
  if (found != Lookup::kFound) return found;
  const TenthsPaper size = FormPaper(*form);
  GlobalFree(form);
  ModelRecord* record = nullptr;
  const int status = pdev_FindPaperByName(pdev, name, &record);
  if (status != MDB_OK && status != MDB_NOT_FOUND) return Lookup::kError;
  SetName(paper, name);
  if (IsFixed(record)) {
    FillGeometry(paper, MarginsOf(pdev, AsPaper(record), size.width, size.length));
  } else if (!ApplyCustom(pdev, paper, 0, name, size.width, size.length)) {
    FreeRecord(&record);
    return Lookup::kError;
  }
  KeepRecord(paper, record);
  return Lookup::kFound;
}

// Rule 2: an explicit width and length.
Lookup LogicalBySize(RenderPdev* pdev, PaperGeometry* paper)
{
  LONG width = 0, length = 0;
  if (!pdev_GetSetting(pdev, kIdPaperWidth, &width) || !pdev_GetSetting(pdev, kIdPaperLength, &length)) {
    return Lookup::kError;
  }
  ModelRecord* record = nullptr;
  const int status = pdev_FindPaperBySize(pdev, pdev_TenthsToPageUnits(width), pdev_TenthsToPageUnits(length),
                                          &record);
  if (status != MDB_OK && status != MDB_NOT_FOUND) return Lookup::kError;
  if (IsFixed(record)) {
    pdev_PaperFromRecord(pdev, paper, record);
    return Lookup::kFound;
  }
  // A size range keeps its record and its name; a size no model paper describes has no name.
  SetName(paper, record != nullptr ? mdb_RecordName(record) : nullptr);
  if (!ApplyCustom(pdev, paper, 0, nullptr, width, length)) {
    FreeRecord(&record);
    return Lookup::kError;
  }
  KeepRecord(paper, record);
  return Lookup::kFound;
}

// Rule 3: the paper code among the model's papers, else the spooler form of that number.
Lookup LogicalByCode(RenderPdev* pdev, PaperGeometry* paper)
{
  LONG code = 0;
  if (!pdev_GetSetting(pdev, kIdPaperSize, &code)) return Lookup::kError;
  ModelRecord* record = nullptr;
  const int status = code > 0 && code <= 0xFFFF ? pdev_FindPaperByCode(pdev, static_cast<WORD>(code), &record)
                                                : MDB_NOT_FOUND;
  if (status != MDB_OK && status != MDB_NOT_FOUND) return Lookup::kError;
  if (IsFixed(record)) {
    pdev_PaperFromRecord(pdev, paper, record);
    return Lookup::kFound;
  }
  // A user paper's number is no spooler form's: its size is the one the user gave the slot.
  if (ddm_IsUserPaperSlot(static_cast<int>(code))) {
    const Lookup user = UserPaper(pdev, paper, code, record);
    if (user != Lookup::kMissing) return user;
  }
  FORM_INFO_1W* form = nullptr;
  const int formStatus = code > 0 ? cfg_GetSpoolerFormByNumber(pdev->printer, static_cast<DWORD>(code), &form)
                                  : CFG_FORM_NOT_FOUND;
  if (formStatus != CFG_FORM_FOUND) {
    FreeRecord(&record);
    // No form of that number (or no forms at all): the default paper.
    if (formStatus == CFG_FORM_BAD_ARGUMENT) return Lookup::kError;
    return DefaultPaper(pdev, paper) ? Lookup::kFound : Lookup::kError;
  }
  const TenthsPaper size = FormPaper(*form);
  GlobalFree(form);
  SetName(paper, nullptr);
  if (!ApplyCustom(pdev, paper, static_cast<DWORD>(code), nullptr, size.width, size.length)) {
    FreeRecord(&record);
    return Lookup::kError;
  }
  KeepRecord(paper, record);
  return Lookup::kFound;
}

bool ResolveLogical(RenderPdev* pdev, DWORD fields)
{
  PaperGeometry* paper = &pdev->logicalPaper;
  if ((fields & kFieldFormName) != 0) {
    const Lookup r = LogicalByFormName(pdev, paper);
    if (r != Lookup::kMissing) return r == Lookup::kFound;
  }
  if ((fields & kFieldPaperLengthOrWidth) != 0) return LogicalBySize(pdev, paper) == Lookup::kFound;
  if ((fields & kFieldPaperSize) != 0) return LogicalByCode(pdev, paper) == Lookup::kFound;
  return DefaultPaper(pdev, paper);
}

// A copy of the logical paper that holds a record of its own.
void CopyLogical(RenderPdev* pdev, ModelRecord* record)
{
  pdev_FreePaper(&pdev->physicalPaper);
  pdev->physicalPaper = pdev->logicalPaper;
  pdev->physicalPaper.modelPaper = record;
  pdev->physicalPaper.substituted = 0;
}

// Step a: the output paper, when it is not "as the document". kMissing goes on to the logical paper's name.
Lookup PhysicalByOutputPaper(RenderPdev* pdev)
{
  LONG output = 0;
  if (!pdev_GetSetting(pdev, kIdOutputPaper, &output)) return Lookup::kError;
  if (output == PDEV_SAME_AS_DOCUMENT || output <= 0 || output > 0xFFFF) return Lookup::kMissing;
  ModelRecord* record = nullptr;
  const Lookup found = FromReader(pdev_FindPaperByCode(pdev, static_cast<WORD>(output), &record));
  if (found != Lookup::kFound) return found;
  PaperGeometry* paper = &pdev->physicalPaper;
  FORM_INFO_1W* form = nullptr;
  const Lookup byForm = FromForms(cfg_GetSpoolerFormByName(pdev->printer, mdb_RecordName(record), &form));
  if (byForm == Lookup::kFound) {
    const TenthsPaper size = FormPaper(*form);
    GlobalFree(form);
    SetName(paper, mdb_RecordName(record));
    FillGeometry(paper, MarginsOf(pdev, AsPaper(record), size.width, size.length));
    KeepRecord(paper, record);
    return Lookup::kFound;
  }
  if (byForm == Lookup::kError) {
    FreeRecord(&record);
    return Lookup::kError;
  }
  if (IsFixed(record)) {
    pdev_PaperFromRecord(pdev, paper, record);
    return Lookup::kFound;
  }
  // A user paper as the output paper is the size the user gave it.
  if (ddm_IsUserPaperSlot(static_cast<int>(output))) {
    const Lookup user = UserPaper(pdev, paper, output, record);
    if (user != Lookup::kMissing) return user;
  }
  FreeRecord(&record);
  return Lookup::kMissing;
}

bool ResolvePhysical(RenderPdev* pdev)
{
  const Lookup output = PhysicalByOutputPaper(pdev);
  if (output != Lookup::kMissing) return output == Lookup::kFound;

  const PaperGeometry& logical = pdev->logicalPaper;
  ModelRecord* record = nullptr;
  int status = pdev_FindPaperByName(pdev, logical.name, &record);
  if (status != MDB_OK && status != MDB_NOT_FOUND) return false;
  if (record != nullptr) {
    if (pdev_PaperHasDeviceCode(record) == 0) {
      FreeRecord(&record);
      ModelRecord* fallback = nullptr;
      if (pdev_FindDefaultPaper(pdev, &fallback) != MDB_OK) return false;
      if (pdev_PaperSmallerThan(fallback, logical.width, logical.length)) {
        pdev_PaperFromRecord(pdev, &pdev->physicalPaper, fallback);
      } else {
        CopyLogical(pdev, fallback);
      }
      pdev->physicalPaper.substituted = 1;
      return true;
    }
    if (IsFixed(record) || pdev_PaperRangeHolds(record, logical.width, logical.length)) {
      CopyLogical(pdev, record);
      return true;
    }
    FreeRecord(&record);
  }

  LONG code = 0;
  if (!pdev_GetSetting(pdev, kIdPaperSize, &code)) return false;
  // A user paper is a custom size to the device as well.
  if (IsCodeWithoutSize(static_cast<WORD>(code)) || pdev->formsDatabase != 0) {
    status = pdev_FindPaperByCode(pdev, PDEV_CUSTOM_PAPER_CODE, &record);
    if (status != MDB_OK && status != MDB_NOT_FOUND) return false;
    if (record != nullptr) {
      CopyLogical(pdev, record);
      return true;
    }
  }
  if (!DefaultPaper(pdev, &pdev->physicalPaper)) return false;
  pdev->physicalPaper.substituted = 1;
  return true;
}

// Landscape: the page turns a quarter, so the top margin becomes the left one.
void TurnForLandscape(PaperGeometry* paper)
{
  const PaperGeometry old = *paper;
  paper->left = old.top;
  paper->top = old.width - old.right;
  paper->right = old.bottom;
  paper->bottom = old.width - old.left;
  paper->width = old.length;
  paper->length = old.width;
  paper->landscape = 1;
}

int ScanPapers(RenderPdev* pdev, bool (*match)(const MdbPaper&, const void*), const void* key, ModelRecord** record)
{
  *record = nullptr;
  if (pdev == nullptr || pdev->model == nullptr) return MDB_FAIL;
  const WORD count = mdb_GetRecordCount(pdev->model, kPaperRecordType);
  for (WORD position = 1; position <= count && position != 0; ++position) {
    ModelRecord* candidate = nullptr;
    const int status = mdb_GetRecordAt(MDB_FULL, pdev->model, pdev->linked, kPaperRecordType, position, &candidate);
    if (status != MDB_OK) {
      FreeRecord(&candidate);
      return status;
    }
    if (const MdbPaper* paper = AsPaper(candidate); paper != nullptr && match(*paper, key)) {
      *record = candidate;
      return MDB_OK;
    }
    FreeRecord(&candidate);
  }
  return MDB_NOT_FOUND;
}

struct SizeKey {
  LONG width;
  LONG length;
};

bool Within(LONG a, LONG b)
{
  const LONG tolerance = pdev_TenthsToPageUnits(PDEV_SIZE_TOLERANCE_TENTHS);
  const LONG d = a > b ? a - b : b - a;
  return d <= tolerance;
}

}  // namespace

// ---- Units -----------------------------------------------------------------------------------------------------

LONG pdev_MicronsToPageUnits(LONG microns)
{
  return static_cast<LONG>(static_cast<float>(microns) * static_cast<float>(kPageUnitsPerInch) / kMicronsPerInch);
}

LONG pdev_PageUnitsToMicrons(LONG units)
{
  return static_cast<LONG>(static_cast<float>(units) * kMicronsPerInch / static_cast<float>(kPageUnitsPerInch));
}

LONG pdev_PageUnitsToPixels(LONG units, LONG resolution)
{
  return static_cast<LONG>(static_cast<float>(units) * static_cast<float>(resolution) /
                           static_cast<float>(kPageUnitsPerInch));
}

LONG pdev_TenthsToPageUnits(LONG tenths)
{
  return pdev_MicronsToPageUnits(tenths * kMicronsPerTenth);
}

// ---- Paper records ---------------------------------------------------------------------------------------------

int pdev_FindPaperByName(RenderPdev* pdev, LPCWSTR name, ModelRecord** record)
{
  if (record == nullptr) return MDB_FAIL;
  *record = nullptr;
  if (name == nullptr || name[0] == 0) return MDB_NOT_FOUND;
  return ScanPapers(
      pdev, [](const MdbPaper& paper, const void* key) { return paper.name == static_cast<const WCHAR*>(key); },
      name, record);
}

int pdev_FindPaperBySize(RenderPdev* pdev, LONG width, LONG length, ModelRecord** record)
{
  if (record == nullptr) return MDB_FAIL;
  const SizeKey key{width, length};
  return ScanPapers(
      pdev,
      [](const MdbPaper& paper, const void* k) {
        const auto* size = static_cast<const SizeKey*>(k);
        return !IsCodeWithoutSize(paper.id) && Within(pdev_TenthsToPageUnits(paper.sizeMin.width), size->width) &&
               Within(pdev_TenthsToPageUnits(paper.sizeMin.length), size->length);
      },
      &key, record);
}

int pdev_FindPaperByCode(RenderPdev* pdev, WORD code, ModelRecord** record)
{
  if (record == nullptr) return MDB_FAIL;
  *record = nullptr;
  if (pdev == nullptr || pdev->model == nullptr) return MDB_FAIL;
  const int status = mdb_GetRecordById(MDB_FULL, pdev->model, pdev->linked, kPaperRecordType, code, 0, record);
  if (status != MDB_OK) FreeRecord(record);
  return status;
}

int pdev_FindDefaultPaper(RenderPdev* pdev, ModelRecord** record)
{
  if (record == nullptr) return MDB_FAIL;
  *record = nullptr;
  if (pdev == nullptr || pdev->model == nullptr) return MDB_FAIL;
  const DWORD id = mdb_GetHeaderItem(pdev->model, kDefaultPaperItem, 4, 0);
  if (id != 0 && id <= 0xFFFF) {
    const int status = pdev_FindPaperByCode(pdev, static_cast<WORD>(id), record);
    if (status != MDB_NOT_FOUND) return status;
  }
  // A model that names no default paper (or one it lacks) falls back to its first paper.
  return ScanPapers(pdev, [](const MdbPaper&, const void*) { return true; }, nullptr, record);
}

void pdev_PaperFromRecord(RenderPdev* pdev, PaperGeometry* paper, ModelRecord* record)
{
  if (paper == nullptr) return;
  const MdbPaper* model = AsPaper(record);
  SetName(paper, model != nullptr ? model->name.c_str() : nullptr);
  const LONG width = model != nullptr ? model->sizeMin.width : 0;
  const LONG length = model != nullptr ? model->sizeMin.length : 0;
  FillGeometry(paper, MarginsOf(pdev, model, width, length));
  paper->substituted = 0;
  KeepRecord(paper, record);
}

int pdev_IsPaperRange(const ModelRecord* record)
{
  const MdbPaper* paper = AsPaper(record);
  if (paper == nullptr) return 0;
  return paper->sizeMin.width != paper->sizeMax.width || paper->sizeMin.length != paper->sizeMax.length ? 1 : 0;
}

int pdev_PaperRangeHolds(const ModelRecord* record, LONG width, LONG length)
{
  const MdbPaper* paper = AsPaper(record);
  if (paper == nullptr) return 0;
  return pdev_TenthsToPageUnits(paper->sizeMin.width) <= width &&
                 width <= pdev_TenthsToPageUnits(paper->sizeMax.width) &&
                 pdev_TenthsToPageUnits(paper->sizeMin.length) <= length &&
                 length <= pdev_TenthsToPageUnits(paper->sizeMax.length)
             ? 1
             : 0;
}

int pdev_PaperHasDeviceCode(const ModelRecord* record)
{
  return mdb_GetPaperPdlCode(record) != -1 ? 1 : 0;
}

int pdev_PaperSmallerThan(const ModelRecord* record, LONG width, LONG length)
{
  const MdbPaper* paper = AsPaper(record);
  if (paper == nullptr) return 0;
  return pdev_TenthsToPageUnits(paper->sizeMin.width) < width ||
                 pdev_TenthsToPageUnits(paper->sizeMin.length) < length
             ? 1
             : 0;
}

void pdev_FreePaper(PaperGeometry* paper)
{
  if (paper == nullptr) return;
  FreeRecord(&paper->modelPaper);
  std::memset(paper, 0, sizeof *paper);
}

// ---- Resolution ----------------------------------------------------------------------------------------------

int pdev_ResolvePapers(RenderPdev* pdev)
{
  if (pdev == nullptr) return 0;
  pdev_FreePaper(&pdev->logicalPaper);
  pdev_FreePaper(&pdev->physicalPaper);
  LONG fields = 0;
  bool ok = pdev_GetSetting(pdev, kIdFields, &fields) && ResolveLogical(pdev, static_cast<DWORD>(fields)) &&
            ResolvePhysical(pdev);
  LONG orientation = 0;
  if (ok && (static_cast<DWORD>(fields) & kFieldOrientation) != 0 &&
      pdev_GetSetting(pdev, kIdOrientation, &orientation) && orientation == kLandscape) {
    TurnForLandscape(&pdev->logicalPaper);
  }
  if (!ok) {
    pdev_FreePaper(&pdev->logicalPaper);
    pdev_FreePaper(&pdev->physicalPaper);
  }
  return ok ? 1 : 0;
}
