// The driver context: opening a printer's model database pair with its configuration, and the model queries.
#include "settings/driver_context.h"

#include <cstring>
#include <iterator>
#include <new>
#include <string_view>

#include "settings/devmode_emulation.h"
#include "settings/model_config.h"
#include "settings/model_db.h"
#include "settings/paper_list.h"
#include "win/windows.h"

namespace {

// These item numbers select one field of the model header. The colour class and byte 7 are read
// into a single BYTE through mdb_ReadHeaderItem, while the copies item comes back as a number from
// mdb_GetHeaderItem.
constexpr WORD kItemMaxCopies = 4;
constexpr WORD kItemColorClass = 5;
constexpr WORD kItemByte7 = 7;
// This is a value stored in the header; the three colour class constants after it are what
// mdb_GetColorClass answers. That both sets contain a 2 does not make them interchangeable.
constexpr BYTE kColorModel = 2;
constexpr WORD kColorClassColor = 2;
constexpr WORD kColorClassOther = 1;
constexpr WORD kColorClassUnknown = 0xFFFF;
// The limit is inclusive: sides that differ by 10 still match, sides that differ by 11 do not.
constexpr LONG kSizeTolerance = 10;  // 0.1 mm
// A linked record must have this type before its size is read as a paper size.
constexpr WORD kPaperRecordType = 10;

// Tray value and its six printer-data setting ids.
struct TrayRow {
  WORD tray;
  // Column order matters: ids[0] is the key util_GetTrayLabelIds searches by, and ids[4] and
  // ids[5] are what it hands back.
  WORD ids[TRAY_SETTING_COLUMNS];
};
// Both lookups scan the rows one by one, so row order is free, but the ids cannot be computed from
// the tray value: tray 3 has 6146 and tray 2 has 6147, and the fourth column runs in a separate
// number range.
constexpr TrayRow kTrayRows[] = {
    {1, {6145, 6160, 6175, 6295, 6190, 6205}},   {3, {6146, 6161, 6176, 6296, 6191, 6206}},
    {2, {6147, 6162, 6177, 6297, 6192, 6207}},   {257, {6148, 6163, 6178, 6298, 6193, 6208}},
    {261, {6149, 6164, 6179, 6299, 6194, 6209}}, {262, {6150, 6165, 6180, 6300, 6195, 6210}},
    {11, {6151, 6166, 6181, 6301, 6196, 6211}},  {265, {6152, 6167, 6182, 6302, 6197, 6212}},
    {266, {6153, 6168, 6183, 6303, 6198, 6213}}, {267, {6154, 6169, 6184, 6304, 6199, 6214}},
    {268, {6155, 6170, 6185, 6305, 6200, 6215}}, {269, {6156, 6171, 6186, 6306, 6201, 6216}},
    {270, {6157, 6172, 6187, 6307, 6202, 6217}}, {272, {6158, 6173, 6188, 6308, 6203, 6218}},
    {271, {6159, 6174, 6189, 6309, 6204, 6219}}, {273, {6220, 6235, 6250, 6310, 6265, 6280}},
    {274, {6221, 6236, 6251, 6311, 6266, 6281}},
};
// Adding or removing a row means changing this count too, or the build stops.
static_assert(std::size(kTrayRows) == 17);
// Compares each pair of rows at compile time on the two search keys, the tray value and ids[0].
// Both lookups stop at the first hit, so a repeated key would make the later row unreachable. The
// other columns are not compared.
constexpr bool TrayValuesUnique()
{
  for (size_t i = 0; i < std::size(kTrayRows); ++i) {
    for (size_t j = i + 1; j < std::size(kTrayRows); ++j) {
      if (kTrayRows[i].tray == kTrayRows[j].tray || kTrayRows[i].ids[0] == kTrayRows[j].ids[0]) return false;
    }
  }
  return true;
}
static_assert(TrayValuesUnique());

void SetError(WORD* error, WORD value)
{
  if (error != nullptr) *error = value;
}

// Only the model reader is checked. The linked reader is left out because a model may name no
// linked file, which is still a usable context.
bool Usable(const DriverContext* context)
{
  return context != nullptr && context->model != nullptr && context->model->open != nullptr;
}

// A null text is copied as an empty string, so a null result means only that the allocation
// failed. GPTR zero-fills the block, which supplies the terminator: for a text of 2 characters, 3
// are allocated and 2 copied. The caller releases the result with GlobalFree.
WCHAR* CopyText(const WCHAR* text)
{
  const size_t n = text != nullptr ? std::char_traits<char16_t>::length(text) : 0;
  auto* out = static_cast<WCHAR*>(GlobalAlloc(GPTR, (n + 1) * sizeof(WCHAR)));
  if (out != nullptr && n != 0) std::memcpy(out, text, n * sizeof(WCHAR));
  return out;
}

// The paper record linked to the option of a setting that holds the value (caller frees).
int LinkedPaper(DriverContext* context, WORD settingId, const void* value, ModelRecord** paper)
{
  WORD type = 0;
  void* found = nullptr;
  int status = mdb_QueryById(MDB_FULL, context->model, context->linked, settingId, value, &type, &found);
  if (status != MDB_OK) return status;
  // A header comes back as a plain block, not as a ModelRecord, so it needs mdb_FreeBlock and has
  // no link to follow.
  if (type == MDB_TYPE_HEADER) {
    mdb_FreeBlock(found);
    return MDB_FAIL;
  }
  auto* option = static_cast<ModelRecord*>(found);
  WORD linkedType = 0;
  status = mdb_GetLinkedRecord(MDB_FULL, context->model, context->linked, option, &linkedType, paper);
  // The option serves only to reach its link, so it is released whether or not the link was found.
  mdb_FreeRecord(&option, MDB_TYPE_OWN);
  return status;
}

}  // namespace

// Any status other than the two tested gives CTX_ERR_FAILED, and that includes MDB_OK, so callers
// must test for success before they convert.
WORD mdb_ErrorFromStatus(int status)
{
  if (status == MDB_NOT_FOUND) return CTX_ERR_NOT_FOUND;
  if (status == MDB_NO_MEMORY) return CTX_ERR_NO_MEMORY;
  return CTX_ERR_FAILED;
}

// ---- Opening and closing -------------------------------------------------------------------------------

WCHAR* mdb_GetDataFilePath(HANDLE printer)
{
  if (printer == nullptr) return nullptr;
  DWORD needed = 0;
  // With no buffer this call is expected to fail and report the size it needs. A success here, or
  // a size too small for the fixed structure, means there is nothing usable to read.
  if (GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed) || needed < sizeof(DRIVER_INFO_2W)) return nullptr;
  auto* buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
  if (buffer == nullptr) return nullptr;
  WCHAR* path = nullptr;
  if (GetPrinterDriverW(printer, nullptr, 2, buffer, needed, &needed)) {
    DRIVER_INFO_2W info;
    std::memcpy(&info, buffer, sizeof info);
    // pDataFile points into the same buffer, behind the structure, so the text must be copied
    // before the buffer is freed.
    if (info.pDataFile != nullptr && info.pDataFile[0] != 0) path = CopyText(info.pDataFile);
  }
  GlobalFree(buffer);
  return path;
}

// Builds the context in steps, and any failure up to opening the database pair releases what
// exists and returns null. The zero-filled allocation makes this possible: members not reached yet
// are null when mdb_FreeDriverContext sees them.
DriverContext* mdb_OpenDriverContext(HANDLE printer)
{
  if (printer == nullptr) return nullptr;
  auto* context = static_cast<DriverContext*>(GlobalAlloc(GPTR, sizeof(DriverContext)));
  if (context == nullptr) return nullptr;
  context->model = new (std::nothrow) ModelDatabase{};
  context->linked = new (std::nothrow) ModelDatabase{};
  // The printer is asked for its data file only when both readers were allocated, so a null path
  // stands for either failure in the test that follows.
  WCHAR* dataFile = context->model != nullptr && context->linked != nullptr ? mdb_GetDataFilePath(printer) : nullptr;
  if (dataFile == nullptr || mdb_OpenPair(dataFile, context->model, context->linked) != MDB_OK) {
    if (dataFile != nullptr) GlobalFree(dataFile);
    mdb_FreeDriverContext(context);
    return nullptr;
  }
  GlobalFree(dataFile);

  // The configuration is optional: any failure here leaves its records null.
  WCHAR* cfgPath = cfg_GetModelCfgPath(context);
  WORD error = 0;
  // The model name comes from the header, so this has to follow the opening of the pair. The error
  // code is not looked at; a null name simply skips the configuration.
  WCHAR* modelName = mdb_GetModelName(context, &error);
  if (cfgPath != nullptr && modelName != nullptr) {
    context->config = cfg_LoadModelConfig(modelName, cfgPath);
    context->dme = dme_LoadMap(cfgPath, DME_SECTION_NUMBER);
  }
  if (cfgPath != nullptr) GlobalFree(cfgPath);
  if (modelName != nullptr) GlobalFree(modelName);
  return context;
}

// Releases each member in the way it was allocated: delete for the two readers made with new,
// GlobalFree for the context itself. The paper list goes first because its release function takes
// the context, which must still be whole at that point.
void mdb_FreeDriverContext(DriverContext* context)
{
  if (context == nullptr) return;
  // A list its builder left behind would otherwise leak with the context.
  if (context->paperList != nullptr) (void)cfg_FreePaperFormList(context);
  delete context->model;
  delete context->linked;
  cfg_FreeModelConfig(context->config);
  dme_FreeMap(context->dme);
  GlobalFree(context);
}

// The context is gone after this call whatever it returns; 0 for a non-null context reports an
// unsuccessful close, not a context that can be closed again.
int mdb_CloseDriverContext(DriverContext* context)
{
  if (context == nullptr) return 0;
  // The pair answers success for a model that names no linked file and closed cleanly on its own: that is a
  // successful close too, not a reader that was left unopened.
  int closed = MDB_FAIL;
  if (context->model != nullptr && context->linked != nullptr) {
    closed = mdb_ClosePair(context->model, context->linked);
  }
  mdb_FreeDriverContext(context);
  return closed == MDB_OK ? 1 : 0;
}

// ---- Model queries ---------------------------------------------------------------------------------------

WCHAR* mdb_GetModelName(DriverContext* context, WORD* error)
{
  if (context == nullptr) return nullptr;
  if (!Usable(context)) {
    SetError(error, CTX_ERR_FAILED);
    return nullptr;
  }
  ModelHeader header;
  int status = mdb_ReadHeader(context->model, &header);
  if (status != MDB_OK) {
    SetError(error, mdb_ErrorFromStatus(status));
    return nullptr;
  }
  // The header is a local object, so the name is copied to outlive this call; the caller frees it
  // with GlobalFree.
  WCHAR* name = CopyText(header.modelName.c_str());
  SetError(error, name != nullptr ? CTX_ERR_NONE : CTX_ERR_NO_MEMORY);
  return name;
}

// The meaning of `value` depends on `type`: for type 6 it is a pointer to an allocated text,
// otherwise the number itself. Pass both unchanged to mdb_FreeDefaultValue when done.
int mdb_GetDefaultValue(DriverContext* context, WORD settingId, ULONG_PTR* value, WORD* type, WORD* error)
{
  if (!Usable(context) || value == nullptr || type == nullptr) {
    SetError(error, CTX_ERR_FAILED);
    return 0;
  }
  // A number needs no copy of the value; only a text default is copied, into the text handed out.
  DWORD number = 0;
  WORD valueType = 0;
  bool isText = false;
  int status = mdb_ReadDefaultNumber(context->model, context->linked, settingId, &number, &valueType, &isText);
  if (status == MDB_OK && !isText) {
    *value = number;
    *type = valueType;
    SetError(error, CTX_ERR_NONE);
    return 1;
  }
  MdbValueCopy* copy = nullptr;
  // Reached with MDB_OK only for a text default. If the first read failed, its status is kept and
  // the second read is skipped.
  if (status == MDB_OK) status = mdb_ReadDefaultValue(context->model, context->linked, settingId, &copy, &valueType);
  if (status != MDB_OK) {
    SetError(error, mdb_ErrorFromStatus(status));
    return 0;
  }
  int ok = 1;
  // Type 6 is text. If the copy fails, `value` becomes 0 and the type is still stored, but the
  // result is 0.
  if (valueType == 6) {
    WCHAR* text = CopyText(copy->value.text.c_str());
    if (text == nullptr) ok = 0;
    *value = reinterpret_cast<ULONG_PTR>(text);
  } else {
    DWORD copied = 0;
    // At most four bytes are taken and the missing ones stay zero, so a value of two bytes, 34 12
    // in hex, gives 0x1234 on a little-endian machine.
    const size_t n = copy->value.bytes.size() < sizeof copied ? copy->value.bytes.size() : sizeof copied;
    if (n != 0) std::memcpy(&copied, copy->value.bytes.data(), n);
    *value = copied;
  }
  *type = valueType;
  ModelRecord* record = copy;
  // The text handed out is a separate copy, so the record can be released here.
  mdb_FreeRecord(&record, MDB_TYPE_OWN);
  SetError(error, ok ? CTX_ERR_NONE : CTX_ERR_NO_MEMORY);
  return ok;
}

// Zero gives 0 with nothing freed, and that covers a numeric default of 0 as well as a null text.
// The result therefore says whether the value was nonzero, not whether memory was released.
int mdb_FreeDefaultValue(ULONG_PTR value, WORD type)
{
  if (value == 0) return 0;
  if (type == 6) GlobalFree(reinterpret_cast<void*>(value));
  return 1;
}

// On success the caller owns the copy and releases it as a ModelRecord, as mdb_GetDefaultSize
// does.
int mdb_GetDefaultValueCopy(DriverContext* context, WORD settingId, MdbValueCopy** copy, WORD* error)
{
  if (!Usable(context) || copy == nullptr) {
    SetError(error, CTX_ERR_FAILED);
    return 0;
  }
  WORD type = 0;
  int status = mdb_ReadDefaultValue(context->model, context->linked, settingId, copy, &type);
  SetError(error, status == MDB_OK ? CTX_ERR_NONE : mdb_ErrorFromStatus(status));
  return status == MDB_OK ? 1 : 0;
}

int mdb_GetFeatureInfo(DriverContext* context, WORD settingId, WORD* listShape, WORD* optionCount,
                       const WCHAR** name, ModelRecord** record, WORD* error)
{
  // Cleared before any check, so the caller sees null after every failure.
  if (record != nullptr) *record = nullptr;
  if (!Usable(context) || record == nullptr) {
    SetError(error, CTX_ERR_FAILED);
    return 0;
  }
  WORD type = 0;
  void* found = nullptr;
  int status = mdb_QueryById(MDB_FULL, context->model, context->linked, settingId, nullptr, &type, &found);
  if (status != MDB_OK) {
    SetError(error, mdb_ErrorFromStatus(status));
    return 0;
  }
  // Only types 3 and 4 are read as MdbFeature. Anything else is released by its own kind, header
  // block or record, and reported as not found.
  if (type != 3 && type != 4) {
    if (type == MDB_TYPE_HEADER) {
      mdb_FreeBlock(found);
    } else {
      auto* other = static_cast<ModelRecord*>(found);
      mdb_FreeRecord(&other, MDB_TYPE_OWN);
    }
    SetError(error, CTX_ERR_NOT_FOUND);
    return 0;
  }
  const auto* feature = static_cast<const MdbFeature*>(found);
  if (listShape != nullptr) *listShape = feature->listShape;
  if (optionCount != nullptr) *optionCount = static_cast<WORD>(feature->optionIds.size());
  // The name points into the record, so it stays valid only until the caller releases `record`.
  if (name != nullptr) *name = feature->name.c_str();
  *record = static_cast<ModelRecord*>(found);
  SetError(error, CTX_ERR_NONE);
  return 1;
}

int mdb_GetOptionValue(DriverContext* context, WORD settingId, WORD number, ModelOptionValue** option, WORD* error)
{
  if (option != nullptr) *option = nullptr;
  if (!Usable(context) || option == nullptr) {
    SetError(error, CTX_ERR_FAILED);
    return 0;
  }
  int status = mdb_ReadOptionValue(context->model, context->linked, settingId, number, option);
  SetError(error, status == MDB_OK ? CTX_ERR_NONE : mdb_ErrorFromStatus(status));
  return status == MDB_OK ? 1 : 0;
}

// Nothing is copied: the value, text and picture pointers refer to storage inside `element` and
// must not be used after it is released. Each output may be null when it is not wanted.
int mdb_UnpackOptionValue(const ModelOptionValue* element, const void** value, const WCHAR** text, WORD* type,
                          const MdbPicture** picture)
{
  if (element == nullptr) return 0;
  if (value != nullptr) *value = element->value.Data();
  if (text != nullptr) *text = element->name.c_str();
  if (type != nullptr) *type = element->valueType;
  if (picture != nullptr) *picture = &element->picture;
  return 1;
}

int mdb_ReleaseRecordRef(ModelRecord** record)
{
  if (record == nullptr) return 0;
  // An already empty reference counts as released, whereas a missing reference gives 0.
  if (*record == nullptr) return 1;
  return mdb_FreeRecord(record, MDB_TYPE_OWN) == MDB_OK ? 1 : 0;
}

// Takes the pointer by value, so the caller's own variable still holds the old address afterwards
// and must not be used again.
int mdb_ReleaseRecord(ModelRecord* record)
{
  if (record == nullptr) return 0;
  return mdb_FreeRecord(&record, MDB_TYPE_OWN) == MDB_OK ? 1 : 0;
}

int mdb_IsValueOffered(DriverContext* context, WORD settingId, const void* value)
{
  if (!Usable(context)) return 0;
  WORD type = 0;
  void* found = nullptr;
  // Only existence matters, so the head of the record is enough. Every failure, running out of
  // memory included, reads as "not offered".
  if (mdb_QueryById(MDB_HEAD_ONLY, context->model, context->linked, settingId, value, &type, &found) != MDB_OK) {
    return 0;
  }
  // Even a head-only query hands over an allocation, which must be released according to its type.
  if (type == MDB_TYPE_HEADER) {
    mdb_FreeBlock(found);
  } else {
    auto* record = static_cast<ModelRecord*>(found);
    mdb_FreeRecord(&record, MDB_TYPE_OWN);
  }
  return 1;
}

// The record belongs to the caller. It can be of any type, so a caller that expects a paper must
// compare `recordType` first, as mdb_GetSizeByValue does.
ModelRecord* mdb_GetLinkedRecordByValue(DriverContext* context, WORD settingId, const void* value, WORD* recordType,
                                        WORD* error)
{
  if (!Usable(context)) {
    SetError(error, CTX_ERR_FAILED);
    return nullptr;
  }
  ModelRecord* linked = nullptr;
  int status = LinkedPaper(context, settingId, value, &linked);
  if (status != MDB_OK) {
    SetError(error, mdb_ErrorFromStatus(status));
    return nullptr;
  }
  if (recordType != nullptr) *recordType = linked->type;
  SetError(error, CTX_ERR_NONE);
  return linked;
}

int mdb_GetSizeByValue(DriverContext* context, WORD settingId, const void* value, WORD* width, WORD* length,
                       WORD* largestWidth, WORD* largestLength, WORD* error)
{
  WORD type = 0;
  ModelRecord* paper = mdb_GetLinkedRecordByValue(context, settingId, value, &type, error);
  if (paper == nullptr) return 0;
  MdbSizePair size, largest;
  // The type test comes first, so the size functions see only paper records. The sizes are copied
  // out only after both reads succeed, which leaves the caller's variables untouched on failure.
  const bool ok = type == kPaperRecordType && mdb_GetPaperSize(paper, &size) == MDB_OK &&
                  mdb_GetPaperMaxSize(paper, &largest) == MDB_OK;
  mdb_FreeRecord(&paper, MDB_TYPE_OWN);
  if (!ok) {
    SetError(error, CTX_ERR_FAILED);
    return 0;
  }
  if (width != nullptr) *width = size.width;
  if (length != nullptr) *length = size.length;
  if (largestWidth != nullptr) *largestWidth = largest.width;
  if (largestLength != nullptr) *largestLength = largest.length;
  return 1;
}

int mdb_GetDefaultSize(DriverContext* context, WORD settingId, WORD* width, WORD* length, WORD* error)
{
  MdbValueCopy* copy = nullptr;
  if (!mdb_GetDefaultValueCopy(context, settingId, &copy, error)) return 0;
  // The lookup reads the value inside `copy`, so the copy can be released only after it returns.
  int ok = mdb_GetSizeByValue(context, settingId, copy->value.Data(), width, length, nullptr, nullptr, error);
  ModelRecord* record = copy;
  mdb_FreeRecord(&record, MDB_TYPE_OWN);
  return ok;
}

WCHAR* mdb_GetDefaultLinkedName(DriverContext* context, WORD settingId, WORD* error)
{
  MdbValueCopy* copy = nullptr;
  if (!mdb_GetDefaultValueCopy(context, settingId, &copy, error)) return nullptr;
  WORD type = 0;
  ModelRecord* linked = mdb_GetLinkedRecordByValue(context, settingId, copy->value.Data(), &type, error);
  ModelRecord* record = copy;
  mdb_FreeRecord(&record, MDB_TYPE_OWN);
  if (linked == nullptr) return nullptr;
  const WCHAR* name = mdb_RecordName(linked);
  // The name lies inside the linked record and has to be copied before that record is released.
  WCHAR* out = name != nullptr ? CopyText(name) : nullptr;
  mdb_FreeRecord(&linked, MDB_TYPE_OWN);
  // Tells a record without a name (CTX_ERR_FAILED) from a copy that could not be allocated
  // (CTX_ERR_NO_MEMORY).
  SetError(error, out != nullptr ? CTX_ERR_NONE : (name == nullptr ? CTX_ERR_FAILED : CTX_ERR_NO_MEMORY));
  return out;
}

// Sizes match in either orientation. 2100 x 2970 against 2970 x 2105 is compared crosswise, with
// differences of 5 and 0, and matches; against 2100 x 2981 it is compared directly, and the
// difference of 11 fails. A square is neither portrait nor landscape, so it takes the crosswise
// path, where its equal sides give the same answer.
int mdb_SizeMatches(LONG width1, LONG length1, LONG width2, LONG length2)
{
  const bool sameOrientation =
      (width1 > length1 && width2 > length2) || (width1 < length1 && width2 < length2);
  auto near = [](LONG a, LONG b) { return (a > b ? a - b : b - a) <= kSizeTolerance; };
  if (sameOrientation) return near(width1, width2) && near(length1, length2) ? 1 : 0;
  return near(width1, length2) && near(length1, width2) ? 1 : 0;
}

// Walks the options of a setting in order, follows each to its linked paper and returns the first
// that fits the key. The caller owns the name in `match` and releases it with mdb_FreePaperMatch.
int mdb_FindPaper(DriverContext* context, WORD settingId, int mode, const PaperKey* key, PaperMatch* match,
                  WORD* error)
{
  // The match is emptied before the arguments are checked, so after a failure it never holds data
  // from an earlier search.
  if (match != nullptr) *match = PaperMatch{};
  if (!Usable(context) || key == nullptr || match == nullptr || mode < MDB_FIND_BY_ID || mode > MDB_FIND_BY_NAME ||
      (mode == MDB_FIND_BY_NAME && key->name == nullptr)) {
    SetError(error, CTX_ERR_FAILED);
    return 0;
  }
  ModelRecord* feature = nullptr;
  WORD count = 0;
  if (!mdb_GetFeatureInfo(context, settingId, nullptr, &count, nullptr, &feature, error)) return 0;
  // The feature was needed only for its option count.
  mdb_ReleaseRecord(feature);
  // Option indexes start at 1, so the last one equals the count.
  for (WORD index = 1; index <= count; ++index) {
    WORD type = 0;
    ModelRecord* option = nullptr;
    int status = mdb_QueryByIndex(MDB_FULL, context->model, context->linked, settingId, index, &type, &option);
    // Running out of memory ends the search, since going on could report "not found" wrongly.
    // Other failures only skip this option.
    if (status == MDB_NO_MEMORY) {
      SetError(error, CTX_ERR_NO_MEMORY);
      return 0;
    }
    if (status != MDB_OK) continue;
    ModelRecord* paper = nullptr;
    WORD linkedType = 0;
    status = mdb_GetLinkedRecord(MDB_FULL, context->model, context->linked, option, &linkedType, &paper);
    mdb_FreeRecord(&option, MDB_TYPE_OWN);
    if (status != MDB_OK) continue;
    MdbSizePair size;
    const WCHAR* name = mdb_RecordName(paper);
    bool hit = false;
    // A hit is possible only after the size was read, which is why `size` can be used below
    // without another check, even in the id and name modes.
    if (linkedType == kPaperRecordType && mdb_GetPaperSize(paper, &size) == MDB_OK) {
      switch (mode) {
        case MDB_FIND_BY_ID: hit = paper->id == key->paperId; break;
        case MDB_FIND_BY_SIZE: hit = mdb_SizeMatches(size.width, size.length, key->width, key->length) != 0; break;
        default: hit = name != nullptr && std::u16string_view(name) == std::u16string_view(key->name); break;
      }
    }
    if (hit) {
      // A paper found by id or size may have no name. It then gets an allocated empty string, so a
      // null name still means that memory ran out.
      match->name = CopyText(name != nullptr ? name : u"");
      match->paperId = paper->id;
      match->width = size.width;
      match->length = size.length;
      mdb_FreeRecord(&paper, MDB_TYPE_OWN);
      if (match->name == nullptr) {
        SetError(error, CTX_ERR_NO_MEMORY);
        return 0;
      }
      SetError(error, CTX_ERR_NONE);
      return 1;
    }
    mdb_FreeRecord(&paper, MDB_TYPE_OWN);
  }
  SetError(error, CTX_ERR_NOT_FOUND);
  return 0;
}

// Frees only the name, as the structure belongs to the caller. Clearing the pointer makes a second
// call do nothing.
void mdb_FreePaperMatch(PaperMatch* match)
{
  if (match == nullptr || match->name == nullptr) return;
  GlobalFree(match->name);
  match->name = nullptr;
}

// A header value of 2 gives the colour class, any other nonzero value the other class. Zero is
// treated like an unreadable item and gives 0xFFFF.
WORD mdb_GetColorClass(DriverContext* context)
{
  if (!Usable(context)) return kColorClassUnknown;
  BYTE item = 0;
  if (mdb_ReadHeaderItem(context->model, kItemColorClass, 1, 0, &item) != MDB_OK || item == 0) {
    return kColorClassUnknown;
  }
  return item == kColorModel ? kColorClassColor : kColorClassOther;
}

// The item is a byte, 0 to 255, so -1 cannot be confused with a real value.
int mdb_GetHeaderByte7(DriverContext* context)
{
  if (!Usable(context)) return -1;
  BYTE item = 0;
  if (mdb_ReadHeaderItem(context->model, kItemByte7, 1, 0, &item) != MDB_OK) return -1;
  return item;
}

// Takes the address of a reader rather than a context, so the checks of Usable do not apply; 0 is
// the answer when there is no reader.
DWORD mdb_GetMaxCopies(ModelDatabase** reader)
{
  if (reader == nullptr || *reader == nullptr) return 0;
  return mdb_GetHeaderItem(*reader, kItemMaxCopies, 2, 0);
}

// ---- Per-tray settings -----------------------------------------------------------------------------------

int util_GetTraySettingRow(WORD trayValue, WORD ids[TRAY_SETTING_COLUMNS])
{
  if (ids == nullptr) return 0;
  for (const TrayRow& row : kTrayRows) {
    if (row.tray == trayValue) {
      // The size is taken from the row because `ids`, as a parameter, is only a pointer. For an
      // unknown tray the caller's array is left unchanged.
      std::memcpy(ids, row.ids, sizeof row.ids);
      return 1;
    }
  }
  return 0;
}

// Searches the same table in the other direction, from a first-column id: 6150 finds the row of
// tray 262 and gives 6195 and 6210. The column names count from 1, so column 5 is ids[4].
int util_GetTrayLabelIds(WORD sizeId, WORD* column5, WORD* column6)
{
  for (const TrayRow& row : kTrayRows) {
    if (row.ids[0] == sizeId) {
      if (column5 != nullptr) *column5 = row.ids[4];
      if (column6 != nullptr) *column6 = row.ids[5];
      return 1;
    }
  }
  return 0;
}
