// Parsers of the model database records of types 3-25, their release, and record fetch by id or position.
#include <new>

#include "settings/model_db.h"
#include "settings/model_db_format.h"
#include "settings/model_db_internal.h"

using namespace mdbi;

namespace {

// Runs reads in order and keeps the first failure.
struct Steps {
  // Starts as MDB_OK, so the first Then always runs its read.
  int status = MDB_OK;
  // Calls f at once, or not at all after a failure, so nothing is deferred past the statement. A
  // lambda that captures by reference therefore sees what the steps before it stored, and a chain
  // can use a length that it has just read. Returning *this lets a chain stop and go on later
  // under a version check with the same status.
  template <typename F>
  Steps& Then(F&& f)
  {
    if (status == MDB_OK) status = f();
    return *this;
  }
};

// Width comes before length in the file. On failure the pair may be half written, which is why
// FetchRange reads into locals first.
int ReadPair(ModelDatabase* r, MdbSizePair* p)
{
  int status = Read16(r, &p->width);
  return status != MDB_OK ? status : Read16(r, &p->length);
}

// The unnamed int is the full or head-only flag. It is ignored here and in the other parsers that
// leave it unnamed, which read the same fields either way; it stays in the signature because Make
// calls each parser with the same arguments. The option lookup in mdb_GetRecordById relies on
// optionIds being filled even for MDB_HEAD_ONLY.
int ParseFeature(int, ModelDatabase* r, MdbFeature* f)
{
  Steps s;
  s.Then([&] { return ReadStringField(r, &f->name); })
      .Then([&] { return Read8(r, &f->listShape); })
      .Then([&] { return Read16(r, &f->defaultPosition); })
      .Then([&] { return Read16(r, &f->word); })
      .Then([&] { return ReadIdList(r, &f->optionIds); })
      .Then([&] { return ReadIdList(r, &f->constraints7); })
      .Then([&] { return ReadIdList(r, &f->constraints8); })
      .Then([&] { return Read16(r, &f->pictureId); });
  // Fields have no tags, so a field must be read exactly when the file's version has it. Reading
  // it from an older file would take bytes that belong to whatever follows.
  if (r->formatVersion >= mdbfmt::kGate1024) s.Then([&] { return ReadStringField(r, &f->secondText); });
  return s.status;
}

// Head-only mode leaves word and both constraint lists unset but still fills name, link, value and
// picture id.
int ParseOption(int full, ModelDatabase* r, MdbOption* o)
{
  Steps s;
  s.Then([&] { return ReadStringField(r, &o->name); })
      .Then([&] { return Read16(r, &o->linkedType); })
      .Then([&] { return Read16(r, &o->linkedId); });
  if (full != MDB_HEAD_ONLY) {
    s.Then([&] { return Read16(r, &o->word); })
        .Then([&] { return ReadIdList(r, &o->constraints7); })
        .Then([&] { return ReadIdList(r, &o->constraints8); });
  } else {
    // The fields not kept must still be passed over, 2 bytes for the word and then the two lists,
    // because value and pictureId come after them and are wanted in both modes.
    s.Then([&] { return Skip(r, 2); }).Then([&] { return SkipList(r); }).Then([&] { return SkipList(r); });
  }
  s.Then([&] { return ReadValue(r, &o->value); }).Then([&] { return Read16(r, &o->pictureId); });
  return s.status;
}

// Stores only the id of the size range; minSize and maxSize are filled by CompleteRanges once the
// parse has succeeded.
int ParseTray(int, ModelDatabase* r, MdbTray* t)
{
  Steps s;
  s.Then([&] { return ReadStringField(r, &t->name); })
      .Then([&] { return Read16(r, &t->rangeId); })
      .Then([&] { return Read16(r, &t->word); })
      .Then([&] { return ReadIdList(r, &t->paperIds); })
      .Then([&] { return ReadIdList(r, &t->paperRules); });
  // The two gates are tested separately and in file order: a file at kGate512 but below kGate1024
  // has the byte and not the text.
  if (r->formatVersion >= mdbfmt::kGate512) s.Then([&] { return Read8(r, &t->byteKept); });
  if (r->formatVersion >= mdbfmt::kGate1024) s.Then([&] { return ReadStringField(r, &t->secondText); });
  return s.status;
}

int ParseConstraint(int, ModelDatabase* r, MdbConstraint* c)
{
  Steps s;
  // The kind argument tells the reader which form of condition to expect: the trigger and the last
  // list use kKindCondition, the list between them kKindOperatorCondition.
  s.Then([&] { return ReadCondition(r, mdbfmt::kKindCondition, &c->trigger); })
      .Then([&] { return Read16(r, &c->word); })
      .Then([&] { return ReadStringField(r, &c->text); })
      .Then([&] { return ReadConditionList(r, mdbfmt::kKindOperatorCondition, &c->conditions); })
      .Then([&] { return ReadConditionList(r, mdbfmt::kKindCondition, &c->further); });
  return s.status;
}

int ParsePictureLayer(int, ModelDatabase* r, MdbPictureLayer* p)
{
  Steps s;
  s.Then([&] { return ReadConditionList(r, mdbfmt::kKindOperatorCondition, &p->conditions); })
      .Then([&] { return Read16(r, &p->x); })
      .Then([&] { return Read16(r, &p->y); })
      .Then([&] { return Read16(r, &p->blockId); });
  return s.status;
}

// The range ids are read here and resolved to sizes by CompleteRanges, since a lookup moves a
// file's cursor and would disturb the reads that follow.
int ParsePaper(int, ModelDatabase* r, MdbPaper* p)
{
  Steps s;
  s.Then([&] { return ReadStringField(r, &p->name); })
      .Then([&] { return Read8(r, &p->byteKept); })
      .Then([&] { return Read16(r, &p->sizeRangeId); })
      .Then([&] { return Read16(r, &p->printRangeId); })
      .Then([&] { return Read16(r, &p->marginRangeId); })
      .Then([&] { return Read16(r, &p->word1); })
      .Then([&] { return Read16(r, &p->word2); });
  // Byte and range id were added together, so one gate covers both. They stand before the flag
  // word and must be read first.
  if (r->formatVersion >= mdbfmt::kGate512) {
    s.Then([&] { return Read8(r, &p->byteKept2); }).Then([&] { return Read16(r, &p->fourthRangeId); });
  }
  // The flag word's gate is the process-wide version, as for every record flag word.
  if (mdb_GetProcessFormatVersion() >= mdbfmt::kGate1280) s.Then([&] { return Read16(r, &p->flags); });
  return s.status;
}

// u16 count n, n u16 lengths, then the n string bodies.
int ReadCountedNames(ModelDatabase* r, std::vector<std::u16string>* out)
{
  WORD n = 0;
  int status = Read16(r, &n);
  if (status != MDB_OK) return status;
  // Checks that the length table fits in what is left of the file before allocating for it. With n
  // = 300 and 500 bytes left, 600 > 500 fails here, so a damaged count cannot cause a large
  // allocation.
  if (static_cast<DWORD>(n) * 2 > r->length - r->cursor) return MDB_FAIL;
  // The lengths must all be read before the first body, as the bodies start only after the whole
  // table. Two names of 6 and 4 bytes take 2 + 4 + 10 = 16 bytes in all.
  std::vector<WORD> lengths(n);
  for (auto& len : lengths) {
    if ((status = Read16(r, &len)) != MDB_OK) return status;
  }
  out->assign(n, std::u16string());
  for (WORD i = 0; i < n; ++i) {
    const BYTE* p = Take(r, lengths[i]);
    if (p == nullptr) return MDB_FAIL;
    if ((status = DecodeString(r, p, lengths[i], &(*out)[i])) != MDB_OK) return status;
  }
  return MDB_OK;
}

// In head-only mode the font bytes are passed over and data stays as constructed; names, flags and
// items are read in both modes.
int ParseFont(int full, ModelDatabase* r, MdbFont* f)
{
  Steps s;
  s.Then([&] { return ReadStringField(r, &f->name1); })
      .Then([&] { return ReadStringField(r, &f->name2); })
      .Then([&] { return ReadCountedNames(r, &f->names1); })
      .Then([&] { return ReadCountedNames(r, &f->names2); })
      .Then([&] { return SkipStringField(r); });  // u16 length and bytes not read
  // Filled by the next step and used by the one after it. If the read fails, those later steps do
  // not run, so the 0 is never taken for a real size.
  DWORD size = 0;
  s.Then([&] { return Read32(r, &size); });
  if (full != MDB_HEAD_ONLY) {
    s.Then([&] { return mdb_ReadBytes(r, size, &f->data); });
  } else {
    // Moves past the font bytes so that the flags, and the items of newer files, are read from the
    // right place.
    s.Then([&] { return Skip(r, size); });
  }
  s.Then([&] { return Read16(r, &f->flags); });
  if (r->formatVersion >= mdbfmt::kGate1024) {
    WORD count = 0;
    s.Then([&] { return Read16(r, &count); }).Then([&] {
      // Counts at least 3 bytes for each value, so a count of 10 needs 30 bytes left before the
      // vector is resized. The casts give each return the type int, as a lambda with a deduced
      // return type needs one type throughout.
      if (static_cast<DWORD>(count) * 3 > r->length - r->cursor) return static_cast<int>(MDB_FAIL);
      f->items.resize(count);
      for (auto& item : f->items) {
        int status = ReadValue(r, &item);
        if (status != MDB_OK) return status;
      }
      return static_cast<int>(MDB_OK);
    });
  }
  return s.status;
}

// Head-only mode stops after the skipped string and leaves size and data unset. It also returns
// before the check of kind, so an unknown kind fails only in a full parse.
int ParseDataBlock(int full, ModelDatabase* r, MdbDataBlock* b)
{
  Steps s;
  s.Then([&] { return Read8(r, &b->kind); })
      .Then([&] { return Read16(r, &b->value1); })
      .Then([&] { return Read16(r, &b->value2); })
      .Then([&] { return SkipStringField(r); });
  if (s.status != MDB_OK || full == MDB_HEAD_ONLY) return s.status;
  if (b->kind != 1 && b->kind != 2) return MDB_FAIL;
  s.Then([&] { return Read32(r, &b->size); }).Then([&] {
    // The size counts the 14 bytes before the bitmap: a smaller one cannot frame a block.
    if (b->size < mdbfmt::kBlockSkip) return static_cast<int>(MDB_FAIL);
    return Skip(r, mdbfmt::kBlockSkip);
  });
  // The subtraction runs only if the step above accepted the size, so it cannot wrap below zero. A
  // size of 100 leaves 86 bytes of data, and a size of 14 leaves none.
  s.Then([&] { return mdb_ReadBytes(r, b->size - mdbfmt::kBlockSkip, &b->data); });
  return s.status;
}

int ParseCommand(int, ModelDatabase* r, MdbCommand* c)
{
  Steps s;
  s.Then([&] { return Read16(r, &c->settingId); })
      .Then([&] { return ReadConditionList(r, mdbfmt::kKindOperatorCondition, &c->conditions); })
      .Then([&] { return ReadStringField(r, &c->command); })
      .Then([&] { return ReadStringField(r, &c->valueText); });
  if (mdb_GetProcessFormatVersion() >= mdbfmt::kGate1280) s.Then([&] { return Read16(r, &c->flags); });
  return s.status;
}

// n is captured by reference and read by the step before mdb_ReadBytes, so the byte count is the
// one from the file and not the initial 0.
int ParseCondBlock(int, ModelDatabase* r, MdbCondBlock* b)
{
  WORD n = 0;
  Steps s;
  s.Then([&] { return ReadConditionList(r, mdbfmt::kKindOperatorCondition, &b->conditions); })
      .Then([&] { return Read8(r, &b->byte1); })
      .Then([&] { return Read8(r, &b->byte2); })
      .Then([&] { return Read16(r, &n); })
      .Then([&] { return mdb_ReadBytes(r, n, &b->data); });
  return s.status;
}

// FetchRange reads this same layout directly, so a change to the fields here must be made there
// too.
int ParseSizeRange(int, ModelDatabase* r, MdbSizeRange* sr)
{
  int status = ReadPair(r, &sr->first);
  return status != MDB_OK ? status : ReadPair(r, &sr->second);
}

// The length prefix is 16 bits wide, which limits a picture to 65535 bytes.
int ParsePicture(int, ModelDatabase* r, MdbPicture* p)
{
  WORD n = 0;
  int status = Read16(r, &n);
  return status != MDB_OK ? status : mdb_ReadBytes(r, n, &p->data);
}

int ParseNamedEntry(int, ModelDatabase* r, MdbNamedEntry* e)
{
  // Records of this type are accepted only from kGate512 on; an older file fails before any byte
  // is read.
  if (r->formatVersion < mdbfmt::kGate512) return MDB_FAIL;
  Steps s;
  s.Then([&] { return ReadStringField(r, &e->text1); }).Then([&] { return Read8(r, &e->classByte); });
  if (r->formatVersion >= mdbfmt::kGate1024) s.Then([&] { return ReadStringField(r, &e->text2); });
  return s.status;
}

// Keeps the pointer that Take returns instead of copying the elements into the record.
int ParseValueTable(int, ModelDatabase* r, MdbValueTable* t)
{
  Steps s;
  s.Then([&] { return Read16(r, &t->word); })
      .Then([&] { return Read8(r, &t->valueType); })
      .Then([&] { return Read16(r, &t->width); })
      .Then([&] { return Skip(r, 4); })
      .Then([&] { return Read16(r, &t->count); });
  // Stops before the checks below, which would otherwise judge a width, type and count that were
  // not all read.
  if (s.status != MDB_OK) return s.status;
  // Widening reads the first byte (BOOL) or four bytes (long) of each element: the width must hold them.
  if (t->count > 0 && t->width == 0) return MDB_FAIL;
  if (t->valueType == mdbfmt::kValueFLong && t->width < 4) return MDB_FAIL;
  // The product cannot overflow 32 bits: 65535 * 65535 = 4294836225 still fits in a DWORD. Eight
  // elements of width 4 take 32 bytes.
  t->elements = Take(r, static_cast<DWORD>(t->width) * t->count);
  return t->elements != nullptr ? MDB_OK : MDB_FAIL;
}

int ParseValueList(int, ModelDatabase* r, MdbValueList* l)
{
  WORD count = 0;
  Steps s;
  s.Then([&] { return ReadStringField(r, &l->name); })
      .Then([&] { return Skip(r, 4); })
      .Then([&] { return Read16(r, &count); });
  if (s.status != MDB_OK) return s.status;
  // Each item needs at least 5 bytes: 2 for the setting id and 3 for the smallest value, the same
  // minimum that ParseFont uses for its items.
  if (static_cast<DWORD>(count) * 5 > r->length - r->cursor) return MDB_FAIL;
  l->items.resize(count);
  // The loop is not left on a failure, but the remaining steps do nothing, so the first failure is
  // what gets returned. Items after it stay as resize made them.
  for (auto& item : l->items) {
    s.Then([&] { return Read16(r, &item.settingId); }).Then([&] { return ReadValue(r, &item.value); });
  }
  return s.status;
}

int ParseAttribute(int, ModelDatabase* r, MdbAttribute* a)
{
  Steps s;
  s.Then([&] { return Read16(r, &a->kind); })
      .Then([&] { return Read16(r, &a->settingId); })
      .Then([&] { return Read8(r, &a->valueType); })
      .Then([&] { return Read16(r, &a->valueSize); })
      .Then([&] { return Read8(r, &a->method); })
      .Then([&] { return Read16(r, &a->flags); })
      .Then([&] { return Read16(r, &a->extra); })
      .Then([&] { return ReadNameList(r, &a->names); })
      .Then([&] { return ReadValueList(r, &a->values); });
  // Replaces the size from the file for BOOL values with 4, the size of a Win32 BOOL, whatever
  // width the file states.
  if (a->valueType == mdbfmt::kValueBool) a->valueSize = 4;
  return s.status;
}

int ParseConditionList(int, ModelDatabase* r, MdbConditionList* l)
{
  Steps s;
  s.Then([&] { return ReadConditionList(r, mdbfmt::kKindOperatorCondition, &l->conditions); })
      .Then([&] { return ReadTripleList(r, &l->triples); });
  return s.status;
}

int ParseTextPair(int, ModelDatabase* r, MdbTextPair* p)
{
  // Text pairs are accepted only from kGate8192 on.
  if (r->formatVersion < mdbfmt::kGate8192) return MDB_FAIL;
  int status = ReadStringField(r, &p->text1);
  return status != MDB_OK ? status : ReadStringField(r, &p->text2);
}

// Sets *out before parsing, so a failed parse still hands back a partly filled record, which the
// caller must delete. Only when the allocation fails does *out stay null.
template <typename T, typename P>
int Make(int full, ModelDatabase* r, P parse, ModelRecord** out)
{
  T* rec = new (std::nothrow) T;
  if (rec == nullptr) return MDB_NO_MEMORY;
  *out = rec;
  return parse(full, r, rec);
}

// Expects the cursor of r just past the record id, where EnterRecord leaves it. It chooses the
// structure by type but does not store the type in the record; ParseAt does that. Paired types
// such as 3 and 4 share one layout.
int mdb_ParseRecord(int full, ModelDatabase* r, WORD type, ModelRecord** out)
{
  *out = nullptr;
  switch (type) {
    case 3:
    case 4: return Make<MdbFeature>(full, r, ParseFeature, out);
    case 5:
    case 6: return Make<MdbTray>(full, r, ParseTray, out);
    case 7:
    case 8: return Make<MdbConstraint>(full, r, ParseConstraint, out);
    case 9: return Make<MdbPictureLayer>(full, r, ParsePictureLayer, out);
    case 10: return Make<MdbPaper>(full, r, ParsePaper, out);
    case 11: return Make<MdbFont>(full, r, ParseFont, out);
    case 12: return Make<MdbDataBlock>(full, r, ParseDataBlock, out);
    case 13:
    case 14: return Make<MdbOption>(full, r, ParseOption, out);
    case 15: return Make<MdbCommand>(full, r, ParseCommand, out);
    case 16: return Make<MdbCondBlock>(full, r, ParseCondBlock, out);
    case 17: return Make<MdbSizeRange>(full, r, ParseSizeRange, out);
    case 18: return Make<MdbPicture>(full, r, ParsePicture, out);
    case 19: return Make<MdbNamedEntry>(full, r, ParseNamedEntry, out);
    case 20: return Make<MdbValueTable>(full, r, ParseValueTable, out);
    case 21:
    case 24: return Make<MdbValueList>(full, r, ParseValueList, out);
    case 22: return Make<MdbAttribute>(full, r, ParseAttribute, out);
    case 23: return Make<MdbConditionList>(full, r, ParseConditionList, out);
    case 25: return Make<MdbTextPair>(full, r, ParseTextPair, out);
    default: return MDB_FAIL;
  }
}

// Positions the file of a row at the record's fields and reads its id.
int EnterRecord(ModelDatabase* dir, const IndexRow& row, ModelDatabase** file, WORD* id)
{
  *file = RowFile(dir, row);
  if (*file == nullptr) return MDB_FAIL;
  int status = Seek(*file, row.offset);
  if (status == MDB_OK) status = Skip(*file, mdbfmt::kRecordLead);
  if (status == MDB_OK) status = Read16(*file, id);
  return status;
}

// A size range read in place: it has no field that needs a record of its own, and papers read three or four.
int FetchRange(ModelDatabase* model, WORD id, MdbSizePair* first, MdbSizePair* second)
{
  // ModelOf may yield no model, and a model may not be open; both fail here before the directory
  // is used.
  if (model == nullptr || model->open == nullptr) return MDB_FAIL;
  IndexRow row;
  int status = FindRowById(model, 17, id, &row);
  ModelDatabase* file = nullptr;
  WORD ownId = 0;
  if (status == MDB_OK) status = EnterRecord(model, row, &file, &ownId);
  // Both pairs go into locals and are copied out together, so a read that fails halfway leaves the
  // caller's fields as they were.
  MdbSizePair a, b;
  if (status == MDB_OK) status = ReadPair(file, &a);
  if (status == MDB_OK) status = ReadPair(file, &b);
  if (status == MDB_OK) {
    *first = a;
    *second = b;
  }
  return status;
}

// Size ranges of trays and papers, looked up through the model file's directory after the parse.
int CompleteRanges(ModelDatabase* model, ModelRecord* rec)
{
  if (rec->type == 5 || rec->type == 6) {
    auto* t = static_cast<MdbTray*>(rec);
    return FetchRange(model, t->rangeId, &t->minSize, &t->maxSize);
  }
  if (rec->type != 10) return MDB_OK;
  auto* p = static_cast<MdbPaper*>(rec);
  int status = FetchRange(model, p->sizeRangeId, &p->sizeMin, &p->sizeMax);
  if (status == MDB_OK) status = FetchRange(model, p->marginRangeId, &p->margin1, &p->margin2);
  if (status == MDB_OK) status = FetchRange(model, p->printRangeId, &p->printMin, &p->printMax);
  // An id of 0 means there is no fourth range, so it is not looked up. The other three ids get no
  // such exception.
  if (status == MDB_OK && p->fourthRangeId != 0) {
    status = FetchRange(model, p->fourthRangeId, &p->fourth1, &p->fourth2);
  }
  return status;
}

}  // namespace

namespace mdbi {

// Gives the caller either a complete record, to be released with DeleteRecord or mdb_FreeRecord,
// or a null pointer and the failure status.
int ParseAt(int full, ModelDatabase* dir, WORD type, const IndexRow& row, ModelRecord** record)
{
  *record = nullptr;
  ModelDatabase* file = nullptr;
  WORD id = 0;
  int status = EnterRecord(dir, row, &file, &id);
  if (status != MDB_OK) return status;
  ModelRecord* rec = nullptr;
  status = mdb_ParseRecord(full, file, type, &rec);
  // Runs even after a failed parse, because DeleteRecord picks the destructor by rec->type and
  // would otherwise release a partial record as the wrong type. reader is the file that holds the
  // row, which may differ from dir.
  if (rec != nullptr) {
    rec->id = id;
    rec->type = type;
    rec->selector = row.selector;
    rec->reader = file;
  }
  // Must follow the parse, which supplies the range ids, and is skipped if the parse failed.
  if (status == MDB_OK) status = CompleteRanges(ModelOf(dir), rec);
  if (status != MDB_OK) {
    DeleteRecord(rec);
    return status;
  }
  *record = rec;
  return MDB_OK;
}

// Reads the first field after the id as a string without building a record. This suits only types
// that begin with a string, such as features, options, trays and papers; a command begins with a
// setting id and would be misread.
int ReadNameAt(ModelDatabase* dir, const IndexRow& row, std::u16string* name)
{
  ModelDatabase* file = nullptr;
  WORD id = 0;
  int status = EnterRecord(dir, row, &file, &id);
  return status != MDB_OK ? status : ReadStringField(file, name);
}

// Casts to the concrete type before deleting, so that the strings and vectors of that structure
// are released. A type added to mdb_ParseRecord needs its case here as well.
void DeleteRecord(ModelRecord* rec)
{
  if (rec == nullptr) return;
  switch (rec->type) {
    case MDB_TYPE_VALUE_COPY: delete static_cast<MdbValueCopy*>(rec); break;
    case MDB_TYPE_HEADER: delete static_cast<ModelHeader*>(rec); break;
    case 3:
    case 4: delete static_cast<MdbFeature*>(rec); break;
    case 5:
    case 6: delete static_cast<MdbTray*>(rec); break;
    case 7:
    case 8: delete static_cast<MdbConstraint*>(rec); break;
    case 9: delete static_cast<MdbPictureLayer*>(rec); break;
    case 10: delete static_cast<MdbPaper*>(rec); break;
    case 11: delete static_cast<MdbFont*>(rec); break;
    case 12: delete static_cast<MdbDataBlock*>(rec); break;
    case 13:
    case 14: delete static_cast<MdbOption*>(rec); break;
    case 15: delete static_cast<MdbCommand*>(rec); break;
    case 16: delete static_cast<MdbCondBlock*>(rec); break;
    case 17: delete static_cast<MdbSizeRange*>(rec); break;
    case 18:
    case mdbfmt::kKindPicture: delete static_cast<MdbPicture*>(rec); break;
    case 19: delete static_cast<MdbNamedEntry*>(rec); break;
    case 20: delete static_cast<MdbValueTable*>(rec); break;
    case 21:
    case 24: delete static_cast<MdbValueList*>(rec); break;
    case 22: delete static_cast<MdbAttribute*>(rec); break;
    case 23: delete static_cast<MdbConditionList*>(rec); break;
    case 25: delete static_cast<MdbTextPair*>(rec); break;
    case mdbfmt::kKindOptionValue: delete static_cast<ModelOptionValue*>(rec); break;
    default: delete rec; break;
  }
}

}  // namespace mdbi

int mdb_GetRecordById(int full, ModelDatabase* model, ModelDatabase* linked, WORD type, WORD id, WORD optionNumber,
                      ModelRecord** record)
{
  if (record == nullptr) return MDB_FAIL;
  *record = nullptr;
  if (model == nullptr || model->open == nullptr) return MDB_FAIL;
  // Attaches the linked file only if it is open and has this model as its parent; otherwise it is
  // ignored and the lookup goes on. The link stays set on the model after the call.
  if (linked != nullptr && linked->open != nullptr && linked->parent == model) model->linked = linked;
  IndexRow row;
  int status = FindRowById(model, type, id, &row);
  if (status != MDB_OK) return status;
  // optionNumber matters only for types 3 and 4. For other types, or when it is 0, the record
  // itself is returned.
  if (optionNumber == 0 || (type != 3 && type != 4)) return ParseAt(full, model, type, row, record);
  // The n-th option: its id from the feature's list, looked up in the directory of the feature's file.
  ModelRecord* feature = nullptr;
  status = ParseAt(MDB_HEAD_ONLY, model, type, row, &feature);
  if (status != MDB_OK) return status;
  const auto* f = static_cast<const MdbFeature*>(feature);
  // The option ids belong to the file that the feature was read from, so the second lookup starts
  // from that file and not from model.
  ModelDatabase* featureFile = feature->reader;
  // Option numbers start at 1. With ids {7, 9}, number 2 gives id 9 and number 3 gives
  // MDB_NOT_FOUND.
  if (optionNumber > f->optionIds.size()) {
    status = MDB_NOT_FOUND;
  } else {
    // Options of feature type 3 are records of type 13, and those of type 4 are of type 14.
    WORD optionType = static_cast<WORD>(type + 10);
    IndexRow optionRow;
    status = FindRowById(featureFile, optionType, f->optionIds[optionNumber - 1], &optionRow);
    if (status == MDB_OK) status = ParseAt(full, featureFile, optionType, optionRow, record);
  }
  // The feature was needed only for its id list and is released whether or not the option was
  // found. The option is a separate record and stays with the caller.
  DeleteRecord(feature);
  return status;
}

int mdb_GetRecordAt(int full, ModelDatabase* model, ModelDatabase* linked, WORD type, WORD position,
                    ModelRecord** record)
{
  if (record == nullptr) return MDB_FAIL;
  *record = nullptr;
  (void)linked;
  // Positions start at 1, so 0 is refused.
  if (model == nullptr || model->open == nullptr || position == 0) return MDB_FAIL;
  IndexRow row;
  int status = FindRowAt(model, type, position, &row);
  return status != MDB_OK ? status : ParseAt(full, model, type, row, record);
}

// A failed count also gives 0, so the caller cannot tell it from a type without records.
WORD mdb_GetRecordCount(ModelDatabase* reader, WORD type)
{
  WORD count = 0;
  return RowCount(reader, type, &count) == MDB_OK ? count : 0;
}

int mdb_FreeRecord(ModelRecord** record, int type)
{
  if (record == nullptr || *record == nullptr) return MDB_FAIL;
  // MDB_TYPE_OWN accepts a record of whatever type it has. Any other value must match the record's
  // own type, or nothing is freed and the pointer is kept.
  if (type != MDB_TYPE_OWN && type != (*record)->type) return MDB_FAIL;
  // The caller's pointer is cleared after this, so a second call with the same variable returns
  // MDB_FAIL instead of deleting twice. Other copies of the pointer are not cleared.
  DeleteRecord(*record);
  *record = nullptr;
  return MDB_OK;
}
