// Setting-level queries over the model database (names, options, defaults, pictures) and record accessors.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "settings/model_db.h"
#include "settings/model_db_format.h"
#include "settings/model_db_host.h"
#include "settings/model_db_internal.h"

using namespace mdbi;

namespace {

// Setting ids with a meaning to the reader.
constexpr WORD kSettingModelName = 1;
constexpr WORD kSettingModelNamePrivate = 259;
constexpr WORD kSettingPaperSize = 8;
constexpr WORD kSettingPaperKind = 327;
constexpr WORD kSettingPaperRegionChoice = 1824;
constexpr WORD kSettingFaxLanguage = 1804;
constexpr WORD kSettingCountryGroup = 4356;
constexpr WORD kSettingCountryFlag = 4358;
// The range has gaps: mdb_MapSettingToRecord sends 4129 and 4363 to 4365 to type 4, so lying
// between these bounds does not by itself make a setting type 3.
constexpr WORD kFirstDeviceSetting = 4097;
constexpr WORD kLastDeviceSetting = 4369;
constexpr WORD kLastStandardOption = 4160;
// Not settings but queries: mdb_MapSettingToRecord takes the record id for these four from the
// caller's value, so a query without a value asks for id 0.
constexpr WORD kQueryPaper = 0x8001;
constexpr WORD kQueryInputTray = 0x8002;
constexpr WORD kQueryOutputTray = 0x8003;
constexpr WORD kQueryNamedEntry = 0x800B;

constexpr int kCapPaperRegion = 22;
constexpr int kCapCountryGroup = 32;
constexpr int kCapCountryFlag = 33;
constexpr int kCapGroupMapping = 39;
constexpr WORD kRegionLetter = 1;
constexpr BYTE kLocaleUnreadable = 254;
constexpr WORD kLangJapanese = 1041;

// A run of setting ids, both ends included, that share one feature record. Setting 276, for
// example, is answered by record 274.
struct FeatureGroup {
  WORD first;
  WORD last;
  WORD record;
};
static constexpr FeatureGroup kFeatureGroups[] = {
    {274, 277, 274},
    {278, 281, 278},
    {282, 285, 282},
};

bool IsOpen(const ModelDatabase* r)
{
  return r != nullptr && r->open != nullptr;
}

// Keeps the model reader pointed at the linked reader the caller holds.
void Bind(ModelDatabase* model, ModelDatabase* linked)
{
  // The link changes only when both readers are open and `linked` already names this model as its
  // parent. Otherwise, as with a null `linked`, the model keeps the link it had.
  if (IsOpen(model) && IsOpen(linked) && linked->parent == model) model->linked = linked;
}

// Reads two bytes at the caller's pointer, copied with memcpy because the pointer may be
// unaligned. Null gives id 0.
WORD ValueAsId(const void* value)
{
  if (value == nullptr) return 0;
  WORD id = 0;
  std::memcpy(&id, value, sizeof id);
  return id;
}

// Compares an option's value with raw data from the caller, who passes no length: the option's
// type alone decides how many bytes are read. The caller must therefore supply data of the
// setting's own type. Types without a case, such as fonts, do not match.
bool ValueMatches(const MdbValue& option, const void* value)
{
  if (!option.Present() || value == nullptr) return false;
  const void* own = option.Data();
  switch (option.type) {
    case mdbfmt::kValueBool:
    case mdbfmt::kValueLong:
    case mdbfmt::kValueULong:
    // Booleans are compared as four bytes in memory, like the long types, so a caller that passes
    // a one-byte flag would have three more bytes read.
    case mdbfmt::kValueFLong: return std::memcmp(own, value, 4) == 0;
    case mdbfmt::kValueShort:
    case mdbfmt::kValueUShort: return std::memcmp(own, value, 2) == 0;
    case mdbfmt::kValueByte: return std::memcmp(own, value, 1) == 0;
    case mdbfmt::kValueWString: {
      // Compared character by character: the caller's text is read no further than the option's text and
      // its terminator, never up to a terminator it may lack.
      const auto* text = static_cast<const char16_t*>(value);
      for (size_t i = 0; i < option.text.size(); ++i) {
        // The test for the terminator is needed beside the comparison: if the option's own text
        // held a NUL, equality alone would carry the loop past the end of the caller's text. With
        // option text "Auto" and caller text "Au" the loop stops at i = 2.
        if (text[i] == u'\0' || text[i] != option.text[i]) return false;
      }
      return text[option.text.size()] == u'\0';
    }
    case mdbfmt::kValueFloat: {
      // Compared as numbers and not as bytes, so 0.0 and -0.0 match although their bit patterns
      // differ. The copies avoid reading a float through an unaligned pointer.
      float a = 0, b = 0;
      std::memcpy(&a, own, 4);
      std::memcpy(&b, value, 4);
      return a == b;  // NaN is unordered and never matches
    }
    default: return false;
  }
}

// Overwrites a value's number in place and keeps its type and width. Number 3 in a two-byte value
// becomes 03 00; a number too wide for the value loses its high bytes.
void SetNumber(MdbValue* v, DWORD number)
{
  // Text and empty values stay as they are, so a replacement never gives bytes to a value that had
  // none. mdb_ReadDefaultNumber repeats this rule with its own test for n.
  if (v->type == mdbfmt::kValueWString || v->bytes.empty()) return;
  for (size_t i = 0; i < v->bytes.size() && i < 4; ++i) v->bytes[i] = static_cast<BYTE>(number >> (8 * i));
}

// The new object belongs to the caller and holds its own copy of the value, so changing it does
// not touch the source. *out is written on success only.
int NewValueCopy(const MdbValue& value, MdbValueCopy** out)
{
  auto* copy = new (std::nothrow) MdbValueCopy;
  if (copy == nullptr) return MDB_NO_MEMORY;
  copy->type = MDB_TYPE_VALUE_COPY;
  copy->value = value;
  *out = copy;
  return MDB_OK;
}

int ReadModelName(ModelDatabase* model, std::u16string* name)
{
  ModelHeader header;
  int status = mdb_ReadHeader(model, &header);
  if (status == MDB_OK) *name = header.modelName;
  return status;
}

// The same types for which mdb_RecordName returns a name. A type added to one list needs adding to
// the other, or the two ways of asking for a name will disagree.
bool HasName(WORD type)
{
  switch (type) {
    case 3: case 4: case 5: case 6: case 10: case 11: case 13: case 14: return true;
    default: return false;
  }
}

// The block is the caller's to release with mdbh_Free. Empty data still gives a non-null block,
// because mdbh_Alloc turns a size of 0 into 1; a null result therefore means that memory ran out,
// not that there was nothing to copy.
int CopyData(const std::vector<BYTE>& data, BYTE** out, DWORD* size)
{
  *out = static_cast<BYTE*>(mdbh_Alloc(data.size()));
  if (*out == nullptr) return MDB_NO_MEMORY;
  if (!data.empty()) std::memcpy(*out, data.data(), data.size());
  if (size != nullptr) *size = static_cast<DWORD>(data.size());
  return MDB_OK;
}

// Checked downcast: the record's type word decides whether the static_cast is allowed, and a null
// record or another type gives null. Accessors rely on this to reject a wrong record, so T must be
// the struct that belongs to type a, and to type b when one is given.
template <typename T>
const T* As(const ModelRecord* r, WORD a, WORD b = 0xFFFF)
{
  return (r != nullptr && (r->type == a || r->type == b)) ? static_cast<const T*>(r) : nullptr;
}

}  // namespace

// Finds the record that answers a setting. Unless a rule below applies, that is type 4 with the
// setting's own id: 8 gives type 4, id 8; 4097 gives type 3, id 4097; 0x8002 with value 7 gives
// type 5, id 7. The value is read for the four query ids only, and either output may be null.
void mdb_MapSettingToRecord(WORD settingId, const void* value, WORD* type, WORD* id)
{
  WORD t = 4;
  WORD i = settingId;
  if (settingId == kSettingModelName || settingId == kSettingModelNamePrivate) {
    t = MDB_TYPE_HEADER;
  } else if (settingId == kQueryPaper) {
    t = 10;
    i = ValueAsId(value);
  } else if (settingId == kQueryInputTray) {
    t = 5;
    i = ValueAsId(value);
  } else if (settingId == kQueryOutputTray) {
    t = 6;
    i = ValueAsId(value);
  } else if (settingId == kQueryNamedEntry) {
    t = 19;
    i = ValueAsId(value);
  } else if (settingId >= kFirstDeviceSetting && settingId <= kLastDeviceSetting && settingId != 4129 &&
             !(settingId >= 4363 && settingId <= 4365)) {
    t = 3;
  } else {
    // The groups change the id and leave the type at 4, so settings 274 to 277 all arrive at type
    // 4, id 274.
    for (const auto& g : kFeatureGroups) {
      if (settingId >= g.first && settingId <= g.last) i = g.record;
    }
  }
  if (type != nullptr) *type = t;
  if (id != nullptr) *id = i;
}

// Answers a setting with the model name, an option or a whole record. The caller must look at
// *recordType before using or freeing *record: MDB_TYPE_HEADER means a plain text block for
// mdbh_Free, any other type a ModelRecord for mdb_FreeRecord. Both outputs stay cleared on
// failure.
int mdb_QueryById(int full, ModelDatabase* model, ModelDatabase* linked, WORD settingId, const void* value,
                  WORD* recordType, void** record)
{
  if (record == nullptr || recordType == nullptr) return MDB_FAIL;
  *record = nullptr;
  *recordType = 0;
  if (!IsOpen(model)) return MDB_FAIL;
  Bind(model, linked);
  WORD type = 0, id = 0;
  mdb_MapSettingToRecord(settingId, value, &type, &id);
  if (type == MDB_TYPE_HEADER) {
    std::u16string name;
    int status = ReadModelName(model, &name);
    if (status != MDB_OK) return status;
    WCHAR* copy = mdbh_CopyText(name);
    if (copy == nullptr) return MDB_NO_MEMORY;
    *record = copy;
    *recordType = MDB_TYPE_HEADER;
    return MDB_OK;
  }
  ModelRecord* rec = nullptr;
  // For a feature, a value asks for the option holding that value, while a null value asks for the
  // feature itself. For trays, papers and type 19 the mapping has already used the value as the
  // record id.
  if ((type == 3 || type == 4) && value != nullptr) {
    // The feature is only a step on the way and is parsed full whatever the caller asked for; the
    // caller's `full` applies to the option that is returned.
    int status = mdb_GetRecordById(MDB_FULL, model, linked, type, id, 0, &rec);
    if (status != MDB_OK) return status;
    ModelRecord* option = nullptr;
    WORD optionType = 0;
    status = mdb_FindOptionByValue(full, model, linked, static_cast<MdbFeature*>(rec), value, &optionType, &option);
    // Freed before the status is tested, so that a search without a match does not leak the
    // feature.
    mdb_FreeRecord(&rec, MDB_TYPE_OWN);
    if (status != MDB_OK) return status;
    *record = option;
    *recordType = optionType;
    return MDB_OK;
  }
  int status = mdb_GetRecordById(full, model, linked, type, id, 0, &rec);
  if (status != MDB_OK) return status;
  *record = rec;
  *recordType = type;
  return MDB_OK;
}

// Answers with the record at a 1-based position: the option of a feature in the order of its
// option list, or the tray or paper in the order of its type's rows. Settings that map to the
// header or to type 19 have no such order and answer MDB_NOT_FOUND.
int mdb_QueryByIndex(int full, ModelDatabase* model, ModelDatabase* linked, WORD settingId, WORD index,
                     WORD* recordType, ModelRecord** record)
{
  if (record == nullptr || recordType == nullptr) return MDB_FAIL;
  *record = nullptr;
  *recordType = 0;
  if (!IsOpen(model) || index == 0) return MDB_FAIL;
  Bind(model, linked);
  WORD type = 0, id = 0;
  // No value is passed, so the query ids come back with id 0. That does no harm, because for types
  // 5, 6 and 10 only the type is used below.
  mdb_MapSettingToRecord(settingId, nullptr, &type, &id);
  if (type == 3 || type == 4) {
    ModelRecord* feature = nullptr;
    int status = mdb_GetRecordById(MDB_FULL, model, linked, type, id, 0, &feature);
    if (status != MDB_OK) return status;
    status = mdb_GetFeatureOption(full, 0, model, linked, static_cast<MdbFeature*>(feature), index, recordType,
                                  record);
    mdb_FreeRecord(&feature, MDB_TYPE_OWN);
    return status;
  }
  if (type == 5 || type == 6 || type == 10) {
    int status = mdb_GetRecordAt(full, model, linked, type, index, record);
    if (status == MDB_OK) *recordType = type;
    return status;
  }
  return MDB_NOT_FOUND;
}

// Reads one option of a feature by its place in optionIds, counted from 1. With option ids 12, 15
// and 20, index 2 reads record 15. A nonzero useDefault ignores `index` and takes the feature's
// default position. Position 0 is MDB_FAIL, one past the list MDB_NOT_FOUND.
int mdb_GetFeatureOption(int full, int useDefault, ModelDatabase* model, ModelDatabase* linked,
                         const MdbFeature* feature, WORD index, WORD* type, ModelRecord** option)
{
  if (option == nullptr || type == nullptr) return MDB_FAIL;
  *option = nullptr;
  *type = 0;
  if (!IsOpen(model) || As<MdbFeature>(feature, 3, 4) == nullptr) return MDB_FAIL;
  WORD position = useDefault != 0 ? feature->defaultPosition : index;
  if (position == 0) return MDB_FAIL;
  if (position > feature->optionIds.size()) return MDB_NOT_FOUND;
  // Options of a type 3 feature are type 13 records, those of type 4 are type 14.
  WORD optionType = static_cast<WORD>(feature->type + 10);
  int status = mdb_GetRecordById(full, model, linked, optionType, feature->optionIds[position - 1], 0, option);
  if (status == MDB_OK) *type = optionType;
  return status;
}

// Reads the options in list order and hands over the first whose value matches, so of two options
// with equal values the earlier wins. The caller frees the option; the feature stays the caller's
// as well.
int mdb_FindOptionByValue(int full, ModelDatabase* model, ModelDatabase* linked, const MdbFeature* feature,
                          const void* value, WORD* type, ModelRecord** option)
{
  if (option == nullptr || type == nullptr) return MDB_FAIL;
  *option = nullptr;
  *type = 0;
  if (!IsOpen(model) || value == nullptr || As<MdbFeature>(feature, 3, 4) == nullptr) return MDB_FAIL;
  WORD optionType = static_cast<WORD>(feature->type + 10);
  for (WORD id : feature->optionIds) {
    ModelRecord* rec = nullptr;
    int status = mdb_GetRecordById(full, model, linked, optionType, id, 0, &rec);
    // An option that cannot be read ends the search with its status instead of being skipped, so
    // MDB_NOT_FOUND means that every listed option was read and compared.
    if (status != MDB_OK) return status;
    if (ValueMatches(static_cast<MdbOption*>(rec)->value, value)) {
      *option = rec;
      *type = optionType;
      return MDB_OK;
    }
    mdb_FreeRecord(&rec, MDB_TYPE_OWN);
  }
  return MDB_NOT_FOUND;
}

// Gives a new text that the caller releases with mdbh_Free. Head-only parsing is enough here, as
// just the name and, for a search, the option's value are needed. An empty name is MDB_FAIL,
// unlike in mdb_GetRecordName, which answers MDB_NOT_FOUND.
int mdb_GetOptionName(ModelDatabase* model, ModelDatabase* linked, WORD settingId, const void* value, WCHAR** text)
{
  if (text == nullptr) return MDB_FAIL;
  *text = nullptr;
  WORD type = 0;
  void* rec = nullptr;
  int status = mdb_QueryById(MDB_HEAD_ONLY, model, linked, settingId, value, &type, &rec);
  if (status != MDB_OK) return status;
  // The header answer is already a text block made for the caller, so it is passed on without a
  // second copy and must not be freed here.
  if (type == MDB_TYPE_HEADER) {
    *text = static_cast<WCHAR*>(rec);
    return MDB_OK;
  }
  auto* record = static_cast<ModelRecord*>(rec);
  const WCHAR* name = mdb_RecordName(record);
  // The name points into the record, so it has to be copied before the record is freed below.
  if (name != nullptr && name[0] != 0) {
    *text = mdbh_CopyText(name);
    status = *text != nullptr ? MDB_OK : MDB_NO_MEMORY;
  } else {
    status = MDB_FAIL;
  }
  mdb_FreeRecord(&record, MDB_TYPE_OWN);
  return status;
}

// Goes through the index row and reads just the name, without parsing the named record. With
// optionNumber above 0 on a type 3 or 4 record, the name is that of the feature's option at this
// 1-based position; for other types optionNumber is ignored.
int mdb_GetRecordName(ModelDatabase* model, ModelDatabase* linked, WORD type, WORD id, WORD optionNumber,
                      WCHAR** text)
{
  if (text == nullptr) return MDB_FAIL;
  *text = nullptr;
  if (!IsOpen(model) || !HasName(type)) return MDB_FAIL;
  Bind(model, linked);
  IndexRow row;
  int status = FindRowById(model, type, id, &row);
  if (status != MDB_OK) return status;
  ModelDatabase* dir = model;
  if (optionNumber > 0 && (type == 3 || type == 4)) {
    ModelRecord* feature = nullptr;
    if ((status = ParseAt(MDB_HEAD_ONLY, model, type, row, &feature)) != MDB_OK) return status;
    const auto* f = static_cast<const MdbFeature*>(feature);
    // The option is looked up in the directory of the feature's own reader, and the row found
    // there is meaningful only with that directory. `dir` and `row` must therefore change
    // together, and `dir` must be taken before the feature is deleted.
    dir = feature->reader;
    if (optionNumber > f->optionIds.size()) {
      status = MDB_NOT_FOUND;
    } else {
      status = FindRowById(dir, static_cast<WORD>(type + 10), f->optionIds[optionNumber - 1], &row);
    }
    // `f` is the same object as `feature`, so the option id has to be used before this point. The
    // delete stands ahead of the status test to cover the failing paths too.
    DeleteRecord(feature);
    if (status != MDB_OK) return status;
  }
  std::u16string name;
  if ((status = ReadNameAt(dir, row, &name)) != MDB_OK) return status;
  if (name.empty()) return MDB_NOT_FOUND;
  *text = mdbh_CopyText(name);
  return *text != nullptr ? MDB_OK : MDB_NO_MEMORY;
}

// The pointer is borrowed from the record and ends with it. Null means a null record or a type
// without a name; a named type whose name is empty gives an empty string, so callers test both.
const WCHAR* mdb_RecordName(const ModelRecord* record)
{
  if (record == nullptr) return nullptr;
  switch (record->type) {
    case 3: case 4: return static_cast<const MdbFeature*>(record)->name.c_str();
    case 5: case 6: return static_cast<const MdbTray*>(record)->name.c_str();
    case 10: return static_cast<const MdbPaper*>(record)->name.c_str();
    case 11: return static_cast<const MdbFont*>(record)->name1.c_str();
    case 13: case 14: return static_cast<const MdbOption*>(record)->name.c_str();
    default: return nullptr;
  }
}

// Follows the link stored in an option to the record it names. A linkedType of 0 marks an option
// without a link and answers MDB_NOT_FOUND; *type is set only once the record has been read.
int mdb_GetLinkedRecord(int full, ModelDatabase* model, ModelDatabase* linked, const ModelRecord* option,
                        WORD* type, ModelRecord** record)
{
  if (record == nullptr || type == nullptr) return MDB_FAIL;
  *record = nullptr;
  *type = 0;
  const auto* o = As<MdbOption>(option, 13, 14);
  if (o == nullptr) return MDB_FAIL;
  if (o->linkedType == 0) return MDB_NOT_FOUND;
  int status = mdb_GetRecordById(full, model, linked, o->linkedType, o->linkedId, 0, record);
  if (status == MDB_OK) *type = o->linkedType;
  return status;
}

namespace {

// The default option's value of a feature record, read from the pair.
int ReadFeatureDefaultAt(ModelDatabase* model, ModelDatabase* linked, WORD type, WORD id, MdbValue* value)
{
  ModelRecord* feature = nullptr;
  int status = mdb_GetRecordById(MDB_HEAD_ONLY, model, linked, type, id, 0, &feature);
  if (status != MDB_OK) return status;
  const auto* f = static_cast<const MdbFeature*>(feature);
  ModelRecord* option = nullptr;
  // The default position counts from 1, so 0 and anything past the option list name no option.
  // Without this test the subtraction below would index outside the list.
  if (f->defaultPosition == 0 || f->defaultPosition > f->optionIds.size()) {
    status = MDB_FAIL;
  } else {
    status = mdb_GetRecordById(MDB_HEAD_ONLY, model, linked, static_cast<WORD>(type + 10),
                               f->optionIds[f->defaultPosition - 1], 0, &option);
  }
  mdb_FreeRecord(&feature, MDB_TYPE_OWN);
  if (status != MDB_OK) return status;
  *value = static_cast<const MdbOption*>(option)->value;
  mdb_FreeRecord(&option, MDB_TYPE_OWN);
  // An option without a value counts as a failure, although *value has been written by then.
  // Callers must go by the status.
  return value->Present() ? MDB_OK : MDB_FAIL;
}

// The default of a feature's setting: the answer kept with the open pair, or one read now into `fresh` (a
// text, a failure that may not last, or a pair without its index).
int FindFeatureDefault(ModelDatabase* model, ModelDatabase* linked, WORD settingId, RowIndex::FeatureDefault* fresh,
                       const RowIndex::FeatureDefault** out)
{
  if (!IsOpen(model)) return MDB_FAIL;
  WORD type = 0, id = 0;
  mdb_MapSettingToRecord(settingId, nullptr, &type, &id);
  // Only types 3 and 4 have options and so a default. The model name settings and the query ids
  // end here.
  if (type != 3 && type != 4) return MDB_FAIL;
  Bind(model, linked);
  // Building the default settings asks for hundreds of defaults, again for every DEVMODE brought up to date, so
  // each feature's answer is kept with the open pair, whose bytes do not change. Texts are read each time (a
  // text may come from a string library), and so is a failure that may not last (memory).
  const RowIndex::FeatureDefault* known = nullptr;
  // The type goes in the high half and the id in the low half: type 3 with id 4097 gives
  // 0x00031001. Settings of one feature group map to the same record and so share one entry.
  const DWORD key = static_cast<DWORD>(type) << 16 | id;
  if (model->rows != nullptr) {
    const auto found = model->rows->featureDefaults.find(key);
    if (found != model->rows->featureDefaults.end()) known = &found->second;
  }
  if (known == nullptr) {
    // When nothing is kept, *out points at the caller's `fresh`, which must therefore live as long
    // as the answer is used.
    fresh->status = ReadFeatureDefaultAt(model, linked, type, id, &fresh->value);
    known = fresh;
    // Failures other than running out of memory are kept like values, so a feature without a
    // usable default is not read again at every question.
    if (model->rows != nullptr && fresh->status != MDB_NO_MEMORY && fresh->value.type != mdbfmt::kValueWString) {
      // `fresh` is moved from here and must not be used afterwards. The pointer into the map stays
      // good when later entries are added, since an unordered_map does not move its elements on a
      // rehash.
      known = &model->rows->featureDefaults.emplace(key, std::move(*fresh)).first->second;
    }
  }
  *out = known;
  return known->status;
}

// Whether the region or the language replaces the model's default of `settingId`, and with what number.
bool RegionalDefault(ModelDatabase* model, WORD settingId, DWORD* number)
{
  // *number counts only when the answer is true: the country and language cases write it before
  // they know whether it applies.
  switch (settingId) {
    case kSettingPaperSize:
    case kSettingPaperKind:
    case kSettingPaperRegionChoice:
      // Paper region 1 turns the paper kind into 3 and the other two settings into 1. Any other
      // region, or a model without the capability, leaves the model's default standing.
      if (mdb_HasCapability(model, kCapPaperRegion) && mdbh_GetPaperRegion(1) == kRegionLetter) {
        *number = settingId == kSettingPaperKind ? 3 : 1;
        return true;
      }
      return false;
    case kSettingCountryGroup:
      if (mdb_HasCapability(model, kCapCountryGroup)) {
        // The mapping capability does not decide whether the group replaces the default; it only
        // selects the argument given to the locale service.
        BYTE group = mdbh_GetCountryGroup(mdb_HasCapability(model, kCapGroupMapping) ? 1 : 0);
        *number = group;
        return group != kLocaleUnreadable;
      }
      return false;
    case kSettingCountryFlag:
      if (mdb_HasCapability(model, kCapCountryFlag)) {
        BYTE flag = mdbh_GetCountryFlag();
        *number = flag;
        return flag != kLocaleUnreadable;
      }
      return false;
    case kSettingFaxLanguage: {
      WORD lang = 0;
      *number = 1;
      // Depends on no capability, unlike the cases above. With Japanese resources, or a language
      // that cannot be read, the model's own default stays.
      return mdbh_GetResourceLangId(&lang) && lang != kLangJapanese;
    }
    default:
      return false;
  }
}

}  // namespace

// Gives the default as the model states it, without the changes for region and language that
// mdb_ReadDefaultValue adds. The caller owns the copy.
int mdb_ReadFeatureDefault(ModelDatabase* model, ModelDatabase* linked, WORD settingId, MdbValueCopy** value,
                           WORD* valueType)
{
  if (value == nullptr || valueType == nullptr) return MDB_FAIL;
  *value = nullptr;
  *valueType = 0;
  RowIndex::FeatureDefault fresh;
  const RowIndex::FeatureDefault* known = nullptr;
  if (const int found = FindFeatureDefault(model, linked, settingId, &fresh, &known); found != MDB_OK) return found;
  // A copy is handed out because the answer may be the one kept with the open pair:
  // mdb_ReadDefaultValue writes a regional number into what it receives, and that must not reach
  // the kept value.
  const int status = NewValueCopy(known->value, value);
  if (status == MDB_OK) *valueType = known->value.type;
  return status;
}

// The model's default comes first and the regional number is laid over it. A setting for which the
// model has no default therefore fails, even where the region would have supplied a number.
int mdb_ReadDefaultValue(ModelDatabase* model, ModelDatabase* linked, WORD settingId, MdbValueCopy** value,
                         WORD* valueType)
{
  int status = mdb_ReadFeatureDefault(model, linked, settingId, value, valueType);
  if (status != MDB_OK) return status;
  DWORD number = 0;
  if (RegionalDefault(model, settingId, &number)) SetNumber(&(*value)->value, number);
  return MDB_OK;
}

// Gives the same number as mdb_ReadDefaultValue without allocating a copy. A text default succeeds
// with *isText set, while the number and the type stay 0, so callers must test *isText first.
int mdb_ReadDefaultNumber(ModelDatabase* model, ModelDatabase* linked, WORD settingId, DWORD* number,
                          WORD* valueType, bool* isText)
{
  if (number == nullptr || valueType == nullptr || isText == nullptr) return MDB_FAIL;
  *number = 0;
  *valueType = 0;
  *isText = false;
  RowIndex::FeatureDefault fresh;
  const RowIndex::FeatureDefault* known = nullptr;
  if (const int found = FindFeatureDefault(model, linked, settingId, &fresh, &known); found != MDB_OK) return found;
  const MdbValue& v = known->value;
  if (v.type == mdbfmt::kValueWString) {
    *isText = true;
    return MDB_OK;
  }
  // As a copy's number reads: its first bytes, at most four, little-endian. A regional number (a byte's worth)
  // is written over a value that has bytes.
  const size_t n = std::min<size_t>(v.bytes.size(), sizeof(DWORD));
  // Bytes 2C 01 give 0x012C, which is 300. A one-byte value fills just the low byte, the rest
  // staying 0 from the start.
  for (size_t i = 0; i < n; ++i) *number |= static_cast<DWORD>(v.bytes[i]) << (8 * i);
  DWORD regional = 0;
  if (RegionalDefault(model, settingId, &regional) && n != 0) *number = regional;
  *valueType = v.type;
  return MDB_OK;
}

// Fills the caller's picture from the type 18 record named by a feature or an option. Its data is
// cleared first, so a failure leaves no bytes of an earlier picture behind, but its type and id
// are changed on success only.
int mdb_GetOptionPicture(ModelDatabase* model, ModelDatabase* linked, const ModelRecord* record,
                         MdbPicture* picture)
{
  if (picture == nullptr || record == nullptr) return MDB_FAIL;
  picture->data.clear();
  WORD pictureId = 0;
  if (const auto* f = As<MdbFeature>(record, 3, 4)) {
    pictureId = f->pictureId;
  } else if (const auto* o = As<MdbOption>(record, 13, 14)) {
    pictureId = o->pictureId;
  } else {
    return MDB_FAIL;
  }
  // Id 0 means that the record names no picture. mdb_ReadOptionValue accepts this answer as
  // success with an empty picture.
  if (pictureId == 0) return MDB_NOT_FOUND;
  ModelRecord* rec = nullptr;
  int status = mdb_GetRecordById(MDB_FULL, model, linked, 18, pictureId, 0, &rec);
  if (status != MDB_OK) return status;
  picture->type = mdbfmt::kKindPicture;
  picture->id = pictureId;
  picture->data = static_cast<MdbPicture*>(rec)->data;
  mdb_FreeRecord(&rec, MDB_TYPE_OWN);
  return MDB_OK;
}

// Gathers name, id, value and picture in one object owned by the caller. Index 0 describes the
// setting's own record, a higher index the option, tray or paper at that position. A feature asked
// for with index 0 has a name and perhaps a picture but gets no value.
int mdb_ReadOptionValue(ModelDatabase* model, ModelDatabase* linked, WORD settingId, WORD index,
                        ModelOptionValue** value)
{
  if (value == nullptr) return MDB_FAIL;
  *value = nullptr;
  WORD type = 0;
  void* found = nullptr;
  int status = index == 0 ? mdb_QueryById(MDB_FULL, model, linked, settingId, nullptr, &type, &found)
                          : mdb_QueryByIndex(MDB_FULL, model, linked, settingId, index, &type,
                                             reinterpret_cast<ModelRecord**>(&found));
  if (status != MDB_OK) return status;
  auto* out = new (std::nothrow) ModelOptionValue;
  if (out == nullptr) {
    // What was found is freed by its kind: a text block for the header, a record for everything
    // else.
    if (type == MDB_TYPE_HEADER) {
      mdbh_Free(found);
    } else {
      auto* rec = static_cast<ModelRecord*>(found);
      mdb_FreeRecord(&rec, MDB_TYPE_OWN);
    }
    return MDB_NO_MEMORY;
  }
  out->type = mdbfmt::kKindOptionValue;
  if (type == MDB_TYPE_HEADER) {
    out->name = static_cast<WCHAR*>(found);
    mdbh_Free(found);
    *value = out;
    return MDB_OK;
  }
  auto* rec = static_cast<ModelRecord*>(found);
  out->id = rec->id;
  if (const WCHAR* name = mdb_RecordName(rec)) out->name = name;
  if (type == 5 || type == 6 || type == 10) {
    // Trays and papers carry no option value, so their record id stands in as a two-byte number,
    // low byte first: id 258 becomes 02 01.
    out->value.type = mdbfmt::kValueUShort;
    out->value.size = 2;
    out->value.bytes = {static_cast<BYTE>(rec->id & 0xFF), static_cast<BYTE>(rec->id >> 8)};
  } else if (type == 13 || type == 14) {
    out->value = static_cast<MdbOption*>(rec)->value;
  }
  out->valueType = out->value.type;
  if (type == 3 || type == 4 || type == 13 || type == 14) {
    status = mdb_GetOptionPicture(model, linked, rec, &out->picture);
    if (status == MDB_NOT_FOUND) status = MDB_OK;  // no picture named
  }
  mdb_FreeRecord(&rec, MDB_TYPE_OWN);
  // A picture that is named but cannot be read makes the whole answer fail; a partly filled object
  // is not handed out.
  if (status != MDB_OK) {
    delete out;
    return status;
  }
  *value = out;
  return MDB_OK;
}

// Like mdb_ReadOptionValue for one position, but gives name and value as two separate objects and
// reads no picture. On success both are non-null and belong to the caller; on failure both are
// null.
int mdb_ReadOptionValueAt(ModelDatabase* model, ModelDatabase* linked, WORD settingId, WORD index, WCHAR** name,
                          MdbValueCopy** value, WORD* valueType)
{
  if (name == nullptr || value == nullptr || valueType == nullptr) return MDB_FAIL;
  *name = nullptr;
  *value = nullptr;
  *valueType = 0;
  if (index == 0) return MDB_FAIL;
  WORD type = 0;
  ModelRecord* rec = nullptr;
  int status = mdb_QueryByIndex(MDB_FULL, model, linked, settingId, index, &type, &rec);
  if (status != MDB_OK) return status;
  MdbValue v;
  if (type == 5 || type == 6 || type == 10) {
    v.type = mdbfmt::kValueUShort;
    v.size = 2;
    v.bytes = {static_cast<BYTE>(rec->id & 0xFF), static_cast<BYTE>(rec->id >> 8)};
  } else if (type == 13 || type == 14) {
    v = static_cast<MdbOption*>(rec)->value;
  }
  // A missing name becomes an empty text, so that a null *name can only mean that memory ran out.
  const WCHAR* recordName = mdb_RecordName(rec);
  *name = mdbh_CopyText(recordName != nullptr ? recordName : u"");
  status = *name != nullptr ? NewValueCopy(v, value) : MDB_NO_MEMORY;
  mdb_FreeRecord(&rec, MDB_TYPE_OWN);
  if (status != MDB_OK) {
    // The name may exist already when the value copy fails, so it is released here. *value needs
    // no such step, because NewValueCopy writes it on success only.
    mdbh_Free(*name);
    *name = nullptr;
    return status;
  }
  *valueType = v.type;
  return MDB_OK;
}

// The answer is 0 for yes: 0 when the setting's bit is set in the header mask, 1 when it is clear,
// when the setting lies outside 4097 to 4160, or when the mask cannot be read.
int mdb_IsStandardOption(ModelDatabase* model, ModelDatabase* linked, WORD settingId)
{
  (void)linked;
  if (settingId < kFirstDeviceSetting || settingId > kLastStandardOption || !IsOpen(model)) return 1;
  DWORD mask = 0;
  if (mdb_ReadHeaderItem(model, mdbfmt::kItemStandardOptions, 4, 0, &mask) != MDB_OK) return 1;
  // Bits count from setting 4097, so 4100 tests bit 3. The remainder keeps the shift within the
  // 32-bit mask, which makes ids 32 apart share a bit: 4097 and 4129 both test bit 0.
  int bit = (settingId - kFirstDeviceSetting) % 32;
  return ((mask >> bit) & 1u) != 0 ? 0 : 1;
}

// Presents a condition's value, whether stored inline or in a type 20 table, as one array with a
// type, count and element width. The elements are borrowed from the condition, from the reader's
// file copy or from out->widened. The condition and the reader must outlive the result, and a
// copied result could still point into the original's buffer.
int mdb_ResolveConditionValues(ModelDatabase* reader, const MdbCondition& condition, MdbConditionValues* out)
{
  if (out == nullptr) return MDB_FAIL;
  *out = MdbConditionValues{};
  const MdbValue& v = condition.value;
  if (v.type != mdbfmt::kValueTableRef) {
    out->type = v.type;
    out->count = v.Present() ? 1 : 0;
    out->width = static_cast<WORD>(v.size);
    out->elements = static_cast<const BYTE*>(v.Data());
    return MDB_OK;
  }
  if (!IsOpen(reader) || v.bytes.size() < 2) return MDB_FAIL;
  // The table is named by its 1-based place among the type 20 rows, low byte first: bytes 05 00
  // mean the fifth row. The place counts in the directory of `reader`, so this must be the reader
  // that the condition belongs to.
  WORD position = static_cast<WORD>(v.bytes[0] | (v.bytes[1] << 8));
  IndexRow row;
  int status = FindRowAt(reader, 20, position, &row);
  ModelRecord* rec = nullptr;
  if (status == MDB_OK) status = ParseAt(MDB_FULL, reader, 20, row, &rec);
  if (status != MDB_OK) return status;
  const auto* table = static_cast<const MdbValueTable*>(rec);
  out->type = table->valueType;
  out->count = table->count;
  // These two types are brought to four bytes per element, the width at which ValueMatches
  // compares them. A boolean table of width 1 holding 01 00 becomes 01 00 00 00 00 00 00 00.
  if (table->valueType == mdbfmt::kValueBool || table->valueType == mdbfmt::kValueFLong) {
    out->widened.resize(static_cast<size_t>(table->count) * 4);
    for (WORD i = 0; i < table->count; ++i) {
      // The table's own width is the step between its elements, while the widened copy uses steps
      // of four.
      const BYTE* e = table->elements + static_cast<size_t>(i) * table->width;
      if (table->valueType == mdbfmt::kValueBool) {
        // The first byte decides, and any nonzero byte becomes 1. The other three bytes are
        // already 0 from the resize.
        out->widened[i * 4] = e[0] != 0 ? 1 : 0;
      } else {
        std::memcpy(&out->widened[i * 4], e, 4);
      }
    }
    out->width = 4;
    // Taken after the buffer has its final size; a later resize could move the storage and leave
    // this pointer dangling.
    out->elements = out->widened.data();
  } else {
    out->width = table->width;
    out->elements = table->elements;  // the reader's file copy outlives the table record
  }
  mdb_FreeRecord(&rec, MDB_TYPE_OWN);
  return MDB_OK;
}

// Answers 0 on success and 1 otherwise. The byte counts only from format version 512 on, judged by
// the process-wide version and not by the record.
int mdb_GetType19Byte(const ModelRecord* record, BYTE* classByte)
{
  const auto* e = As<MdbNamedEntry>(record, 19);
  if (e == nullptr || classByte == nullptr || mdb_GetProcessFormatVersion() < mdbfmt::kGate512) return 1;
  *classByte = e->classByte;
  return 0;
}

const void* MdbValue::Data() const
{
  // Size 0 means no data, even for a text. The pointers returned below are borrowed and last until
  // the value is changed or destroyed.
  if (size == 0) return nullptr;
  if (type == mdbfmt::kValueWString) return text.c_str();
  return bytes.empty() ? nullptr : bytes.data();
}

// ---- Record accessors ----------------------------------------------------------------------------------------

int mdb_GetRecordFlags(const ModelRecord* record, WORD* flags)
{
  if (record == nullptr || flags == nullptr) return 1;
  // Each type has its own version from which its flags count: 256 for type 11, 1280 for types 10
  // and 15, 4096 for type 22. Below it the answer is 1 and *flags is left untouched, so a caller
  // must not read it then.
  DWORD version = mdb_GetProcessFormatVersion();
  switch (record->type) {
    case 10:
      if (version < mdbfmt::kGate1280) return 1;
      *flags = static_cast<const MdbPaper*>(record)->flags;
      return 0;
    case 11:
      if (version < mdbfmt::kGate256) return 1;
      *flags = static_cast<const MdbFont*>(record)->flags;
      return 0;
    case 15:
      if (version < mdbfmt::kGate1280) return 1;
      *flags = static_cast<const MdbCommand*>(record)->flags;
      return 0;
    case 22:
      if (version < mdbfmt::kGate4096) return 1;
      *flags = static_cast<const MdbAttribute*>(record)->flags;
      return 0;
    default: return 1;
  }
}

// The header item holds the id of a type 12 record, whose data is returned in a new block for
// mdbh_Free. Null stands for any failure without telling which. The three outputs may be null and
// are written on success only.
BYTE* mdb_GetHeaderDataBlock(ModelDatabase* model, ModelDatabase* linked, WORD item, WORD* value1, WORD* value2,
                             DWORD* size)
{
  WORD id = static_cast<WORD>(mdb_GetHeaderItem(model, item, 2, 0));
  ModelRecord* rec = nullptr;
  if (mdb_GetRecordById(MDB_FULL, model, linked, 12, id, 0, &rec) != MDB_OK) return nullptr;
  const auto* block = static_cast<const MdbDataBlock*>(rec);
  BYTE* data = nullptr;
  if (CopyData(block->data, &data, size) == MDB_OK) {
    if (value1 != nullptr) *value1 = block->value1;
    if (value2 != nullptr) *value2 = block->value2;
  }
  mdb_FreeRecord(&rec, MDB_TYPE_OWN);
  return data;
}

// Combines two records: the position comes from the type 9 layer, the bytes from the type 12 block
// that it names. The caller releases *data with mdbh_Free; x, y and size may be null.
int mdb_GetPictureData(ModelDatabase* model, ModelDatabase* linked, const ModelRecord* record, WORD* x, WORD* y,
                       BYTE** data, DWORD* size)
{
  const auto* layer = As<MdbPictureLayer>(record, 9);
  if (layer == nullptr || data == nullptr) return 1;
  *data = nullptr;
  ModelRecord* rec = nullptr;
  int status = mdb_GetRecordById(MDB_FULL, model, linked, 12, layer->blockId, 0, &rec);
  if (status != MDB_OK) return status;
  status = CopyData(static_cast<const MdbDataBlock*>(rec)->data, data, size);
  mdb_FreeRecord(&rec, MDB_TYPE_OWN);
  if (status == MDB_OK) {
    if (x != nullptr) *x = layer->x;
    if (y != nullptr) *y = layer->y;
  }
  return status;
}

int mdb_GetTrayMinSize(const ModelRecord* record, MdbSizePair* size)
{
  const auto* t = As<MdbTray>(record, 5, 6);
  if (t == nullptr || size == nullptr) return 1;
  *size = t->minSize;
  return 0;
}

int mdb_GetTrayMaxSize(const ModelRecord* record, MdbSizePair* size)
{
  const auto* t = As<MdbTray>(record, 5, 6);
  if (t == nullptr || size == nullptr) return 1;
  *size = t->maxSize;
  return 0;
}

// Indexes count from 1 in the list accessors that return a status. They answer 1 for a bad
// argument, index 0 or the wrong record type, and 2 for an index past the end, so a caller can
// walk upward until it sees 2.
int mdb_GetTrayPaperEntry(const ModelRecord* record, WORD index, WORD* paperId)
{
  const auto* t = As<MdbTray>(record, 5, 6);
  if (t == nullptr || paperId == nullptr || index == 0) return 1;
  if (index > t->paperIds.size()) return 2;
  *paperId = t->paperIds[index - 1];
  return 0;
}

int mdb_GetTrayPaperRule(const ModelRecord* record, WORD index, WORD* rule)
{
  const auto* t = As<MdbTray>(record, 5, 6);
  if (t == nullptr || rule == nullptr || index == 0) return 1;
  if (index > t->paperRules.size()) return 2;
  *rule = t->paperRules[index - 1];
  return 0;
}

// The lower bound of the size range serves as the paper's size; mdb_GetPaperMaxSize gives the
// upper one.
int mdb_GetPaperSize(const ModelRecord* record, MdbSizePair* size)
{
  const auto* p = As<MdbPaper>(record, 10);
  if (p == nullptr || size == nullptr) return 1;
  *size = p->sizeMin;
  return 0;
}

// Gives a paper's size by id without leaving a record for the caller to free. *size is written on
// success only, whether the answer was kept or read now.
int mdb_ReadPaperSize(ModelDatabase* model, ModelDatabase* linked, WORD paperId, MdbSizePair* size)
{
  if (size == nullptr || !IsOpen(model)) return MDB_FAIL;
  Bind(model, linked);
  // The default settings ask for one paper's size for every user paper slot, again for every DEVMODE brought up
  // to date; the answer is kept with the open pair, whose bytes do not change. A failure that may not last
  // (memory) is not kept.
  const DWORD processVersion = mdb_GetProcessFormatVersion();
  if (model->rows != nullptr) {
    const auto found = model->rows->paperSizes.find(paperId);
    // An answer found under another process-wide format version is passed over, and the paper is
    // read again.
    if (found != model->rows->paperSizes.end() && found->second.processVersion == processVersion) {
      if (found->second.status == MDB_OK) *size = found->second.size;
      return found->second.status;
    }
  }
  RowIndex::PaperSize fresh;
  fresh.processVersion = processVersion;
  ModelRecord* paper = nullptr;
  fresh.status = mdb_GetRecordById(MDB_FULL, model, linked, 10, paperId, 0, &paper);
  if (fresh.status == MDB_OK) {
    if (mdb_GetPaperSize(paper, &fresh.size) != 0) fresh.status = MDB_FAIL;
    mdb_FreeRecord(&paper, MDB_TYPE_OWN);
  }
  // Assigned and not emplaced: an entry from another format version may already be there, and
  // emplace would leave that old one in place.
  if (model->rows != nullptr && fresh.status != MDB_NO_MEMORY) model->rows->paperSizes[paperId] = fresh;
  if (fresh.status == MDB_OK) *size = fresh.size;
  return fresh.status;
}

int mdb_GetPaperMaxSize(const ModelRecord* record, MdbSizePair* size)
{
  const auto* p = As<MdbPaper>(record, 10);
  if (p == nullptr || size == nullptr) return 1;
  *size = p->sizeMax;
  return 0;
}

int mdb_GetPaperMargins(const ModelRecord* record, MdbSizePair* first, MdbSizePair* second)
{
  const auto* p = As<MdbPaper>(record, 10);
  if (p == nullptr || first == nullptr || second == nullptr) return 1;
  *first = p->margin1;
  *second = p->margin2;
  return 0;
}

int mdb_GetPaperMinPrintSize(const ModelRecord* record, MdbSizePair* size)
{
  const auto* p = As<MdbPaper>(record, 10);
  if (p == nullptr || size == nullptr) return 1;
  *size = p->printMin;
  return 0;
}

int mdb_GetPaperMaxPrintSize(const ModelRecord* record, MdbSizePair* size)
{
  const auto* p = As<MdbPaper>(record, 10);
  if (p == nullptr || size == nullptr) return 1;
  *size = p->printMax;
  return 0;
}

// The text is borrowed from the record and must not be freed or used after it.
int mdb_GetFontName(const ModelRecord* record, WORD index, const WCHAR** name)
{
  const auto* f = As<MdbFont>(record, 11);
  if (f == nullptr || name == nullptr || index == 0) return 1;
  if (index > f->names1.size()) return 2;
  *name = f->names1[index - 1].c_str();
  return 0;
}

// A font without data is a success with a null pointer and size 0, so the status alone does not
// say that there are bytes to read.
int mdb_GetFontData(const ModelRecord* record, const BYTE** data, DWORD* size)
{
  const auto* f = As<MdbFont>(record, 11);
  if (f == nullptr || data == nullptr || size == nullptr) return 1;
  *data = f->data.empty() ? nullptr : f->data.data();
  *size = static_cast<DWORD>(f->data.size());
  return 0;
}

namespace {

// The one place that decides which records have setting items, so that the count and the item
// accessor agree: fonts keep them in `items`, attributes in `values`.
const std::vector<MdbValue>* SettingItems(const ModelRecord* record)
{
  if (const auto* f = As<MdbFont>(record, 11)) return &f->items;
  if (const auto* a = As<MdbAttribute>(record, 22)) return &a->values;
  return nullptr;
}

}  // namespace

WORD mdb_GetSettingItemCount(const ModelRecord* record)
{
  const auto* items = SettingItems(record);
  return items != nullptr ? static_cast<WORD>(items->size()) : 0;
}

// *value is borrowed from the record and may be null for an item without data, even when the
// answer is 0.
int mdb_GetSettingItem(const ModelRecord* record, WORD index, DWORD* size, WORD* type, const void** value)
{
  const auto* items = SettingItems(record);
  if (items == nullptr || size == nullptr || type == nullptr || value == nullptr || index == 0) return 1;
  if (index > items->size()) return 2;
  const MdbValue& v = (*items)[index - 1];
  *size = v.size;
  *type = v.type;
  *value = v.Data();
  return 0;
}

// Null means the wrong kind of record, while a command without text gives an empty string.
const WCHAR* mdb_GetCommandText(const ModelRecord* record)
{
  const auto* c = As<MdbCommand>(record, 15);
  return c != nullptr ? c->command.c_str() : nullptr;
}

const WCHAR* mdb_GetCommandValueText(const ModelRecord* record)
{
  const auto* c = As<MdbCommand>(record, 15);
  return c != nullptr ? c->valueText.c_str() : nullptr;
}

// Returns the text directly and so has no status: a wrong record, index 0 and an index past the
// end all give null.
const WCHAR* mdb_GetAttributeName(const ModelRecord* record, WORD index)
{
  const auto* a = As<MdbAttribute>(record, 22);
  if (a == nullptr || index == 0 || index > a->names.size()) return nullptr;
  return a->names[index - 1].c_str();
}

WORD mdb_GetAppItemCount(const ModelRecord* record)
{
  const auto* l = As<MdbValueList>(record, 24);
  // The gate is exclusive: version 7935 still reports no items, 7936 is the first that does.
  if (l == nullptr || mdb_GetProcessFormatVersion() <= mdbfmt::kAppItemsAbove) return 0;
  return static_cast<WORD>(l->items.size());
}

int mdb_GetAppItem(const ModelRecord* record, WORD index, WORD* settingId, DWORD* size, WORD* type,
                   const void** value)
{
  const auto* l = As<MdbValueList>(record, 24);
  // Repeats the version gate of mdb_GetAppItemCount, so that items reported there as absent cannot
  // be reached by index either.
  if (l == nullptr || settingId == nullptr || size == nullptr || type == nullptr || value == nullptr ||
      index == 0 || mdb_GetProcessFormatVersion() <= mdbfmt::kAppItemsAbove) {
    return 1;
  }
  if (index > l->items.size()) return 2;
  const MdbSettingItem& item = l->items[index - 1];
  *settingId = item.settingId;
  *size = item.value.size;
  *type = item.value.type;
  *value = item.value.Data();
  return 0;
}
