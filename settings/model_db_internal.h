// Internals shared by the model database reader's files: the checked cursor, field decoders, directory walk.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "settings/model_db.h"
#include "settings/model_db_format.h"

namespace mdbi {

// Every read is checked against the reader's length; a read past the end answers 1.
[[nodiscard]] int Seek(ModelDatabase* r, DWORD position);
[[nodiscard]] int Skip(ModelDatabase* r, DWORD bytes);
[[nodiscard]] int Read8(ModelDatabase* r, BYTE* v);
[[nodiscard]] int Read16(ModelDatabase* r, WORD* v);
[[nodiscard]] int Read32(ModelDatabase* r, DWORD* v);
[[nodiscard]] int mdb_ReadBytes(ModelDatabase* r, DWORD count, std::vector<BYTE>* out);
// Pointer to `count` bytes at the cursor, advancing it; null past the end.
const BYTE* Take(ModelDatabase* r, DWORD count);

// The model reader of the pair that `r` belongs to.
ModelDatabase* ModelOf(ModelDatabase* r);

// Field encodings.
[[nodiscard]] int ReadStringField(ModelDatabase* r, std::u16string* out);
[[nodiscard]] int SkipStringField(ModelDatabase* r);
// Decodes n bytes of a string field body (stored text or resource reference).
[[nodiscard]] int DecodeString(ModelDatabase* r, const BYTE* bytes, WORD n, std::u16string* out);
[[nodiscard]] int ReadValue(ModelDatabase* r, MdbValue* out);
[[nodiscard]] int ReadCondition(ModelDatabase* r, WORD kind, MdbCondition* out);
[[nodiscard]] int ReadIdList(ModelDatabase* r, std::vector<WORD>* out);
[[nodiscard]] int ReadConditionList(ModelDatabase* r, WORD kind, std::vector<MdbCondition>* out);
[[nodiscard]] int ReadNameList(ModelDatabase* r, std::vector<std::u16string>* out);
[[nodiscard]] int ReadTripleList(ModelDatabase* r, std::vector<std::array<WORD, 3>>* out);
[[nodiscard]] int ReadValueList(ModelDatabase* r, std::vector<MdbValue>* out);
[[nodiscard]] int SkipList(ModelDatabase* r);

// Directory: the index row of a type by id (first match) or by 1-based position in `dir`'s own directory.
struct IndexRow {
  BYTE selector = 0;
  WORD id = 0;
  DWORD offset = 0;
};
[[nodiscard]] int FindRowById(ModelDatabase* dir, WORD type, WORD id, IndexRow* row);
// The rows of a reader's directory by type and id, each type read once at its first lookup: a lookup by id would
// otherwise walk the type's rows through the checked cursor, and building the default settings looks up hundreds
// of ids. A type keeps the status its walk ended with, so that a damaged directory answers as the walk did.
struct RowIndex {
  struct Type {
    bool read = false;
    int status = 0;              // of the walk after the readable rows (MDB_OK when all were read)
    std::vector<IndexRow> rows;  // readable rows by id; of equal ids the first row in the file comes first
  };
  Type types[mdbfmt::kTypeCount];
  // The model reader's answers of mdb_ReadFeatureDefault by feature (type << 16 | id), before the adjustments to
  // the region and language; see there for what is kept.
  struct FeatureDefault {
    int status = 0;
    MdbValue value;
  };
  std::unordered_map<DWORD, FeatureDefault> featureDefaults;
  // mdb_ReadPaperSize's answers by paper id, with the process-wide format version the paper's parse depends on.
  struct PaperSize {
    int status = 0;
    DWORD processVersion = 0;
    MdbSizePair size{};
  };
  std::unordered_map<WORD, PaperSize> paperSizes;
  // Where each header item's entries start, read once at the first header lookup: a lookup would otherwise walk
  // every item before it, and capabilities and file names are asked for all the time. The walk's status stands
  // for the items after the last readable one.
  struct ItemStart {
    DWORD cursor = 0;  // after the item's count
    WORD count = 0;
  };
  bool itemsRead = false;
  int itemsStatus = 0;
  std::vector<ItemStart> items;
};
[[nodiscard]] int FindRowAt(ModelDatabase* dir, WORD type, WORD position, IndexRow* row);
[[nodiscard]] int RowCount(ModelDatabase* dir, WORD type, WORD* count);
// The reader that holds a row's record, seen from the directory of `dir`.
ModelDatabase* RowFile(ModelDatabase* dir, const IndexRow& row);

// Parses the record at the row and completes its size ranges (model-file directory).
[[nodiscard]] int ParseAt(int full, ModelDatabase* dir, WORD type, const IndexRow& row, ModelRecord** record);
// Reads only the display name of a record of type 3-6, 10, 11, 13 or 14 at the row.
[[nodiscard]] int ReadNameAt(ModelDatabase* dir, const IndexRow& row, std::u16string* name);

// Header items.
[[nodiscard]] int SeekItem(ModelDatabase* r, WORD item, WORD* count);
[[nodiscard]] int ReadItemString(ModelDatabase* r, WORD item, WORD index, bool resolveReferences,
                                 std::u16string* out);

void DeleteRecord(ModelRecord* record);

}  // namespace mdbi
