// The model database reader: the reader pair, parsed records of types 3-25 and the query API over them.
#pragma once

#include <array>
#include <string>
#include <type_traits>
#include <vector>

#include "settings/model_db_format.h"
#include "win/types.h"

// Reader status codes (the Parts of subsystem 1 compare with these numbers).
enum MdbStatus : int {
  MDB_OK = 0,
  MDB_FAIL = 1,       // bad argument, closed reader, read past the end, malformed content, unknown type
  MDB_NOT_FOUND = 2,  // type without a row, id not in the index, position beyond the count
  MDB_NO_MEMORY = 4,
};

// Parse depth of a record read.
constexpr int MDB_HEAD_ONLY = 0;
constexpr int MDB_FULL = 1;

// Record types that are not directory types.
constexpr WORD MDB_TYPE_VALUE_COPY = 0;  // a value copy from a default read
constexpr WORD MDB_TYPE_HEADER = 1;      // ModelHeader
constexpr int MDB_TYPE_OWN = -1;         // mdb_FreeRecord: release by the record's own type

struct StringPool;
struct ModelDatabase;
namespace mdbi {
struct RowIndex;
}

// A typed value as held in memory. Strings (type 6) are decoded into text and report
// size = characters x 2 + 2; BOOL and long (1, 10) are widened to 4 bytes; others keep their raw bytes.
struct MdbValue {
  WORD type = 0;
  DWORD size = 0;  // 0 = absent
  std::vector<BYTE> bytes;
  std::u16string text;

  bool Present() const { return size != 0; }
  // The value's bytes (the text with its terminator for type 6); null when absent.
  const void* Data() const;
};

// A condition element: kind 517, or 521 with an operator.
struct MdbCondition {
  WORD kind = 0;
  WORD flags = 0;  // bits 0x3C00: action code
  BYTE matchMode = 0;
  WORD settingId = 0;
  MdbValue value;
  BYTE op = 0;  // kind 521 only
};

struct MdbSizePair {
  WORD width = 0;   // 0.1 mm
  WORD length = 0;  // 0.1 mm
};

struct MdbSettingItem {
  WORD settingId = 0;
  MdbValue value;
};

// Common head of every parsed record and element.
struct ModelRecord {
  WORD id = 0;
  WORD type = 0;  // record type 0-25, or element kind 515-527
  WORD selector = 0;
  ModelDatabase* reader = nullptr;
};

struct ModelHeader : ModelRecord {
  std::u16string title;
  std::u16string modelName;
  std::u16string linkedName;
  WORD major = 0;
  WORD minor = 0;
  WORD value = 0;
  DWORD formatVersion = 0;
};

struct MdbValueCopy : ModelRecord {
  MdbValue value;
};

// Types 3 and 4.
struct MdbFeature : ModelRecord {
  std::u16string name;
  BYTE listShape = 0;
  WORD defaultPosition = 0;  // 1-based position in optionIds
  WORD word = 0;
  std::vector<WORD> optionIds;
  std::vector<WORD> constraints7;
  std::vector<WORD> constraints8;
  WORD pictureId = 0;
  std::u16string secondText;  // from 1024
};

// Types 13 and 14.
struct MdbOption : ModelRecord {
  std::u16string name;
  WORD linkedType = 0;
  WORD linkedId = 0;
  WORD word = 0;                  // full read only
  std::vector<WORD> constraints7;  // full read only
  std::vector<WORD> constraints8;  // full read only
  MdbValue value;
  WORD pictureId = 0;
};

// Types 5 and 6.
struct MdbTray : ModelRecord {
  std::u16string name;
  WORD rangeId = 0;
  WORD word = 0;
  std::vector<WORD> paperIds;
  std::vector<WORD> paperRules;  // parallel to paperIds: 0 no, 3 yes, 1 and 2 conditional
  BYTE byteKept = 0;             // from 512
  std::u16string secondText;     // from 1024
  MdbSizePair minSize;
  MdbSizePair maxSize;
};

// Types 7 and 8.
struct MdbConstraint : ModelRecord {
  MdbCondition trigger;
  WORD word = 0;
  std::u16string text;
  std::vector<MdbCondition> conditions;  // kind 521
  std::vector<MdbCondition> further;     // kind 517
};

// Type 9.
struct MdbPictureLayer : ModelRecord {
  std::vector<MdbCondition> conditions;
  WORD x = 0;
  WORD y = 0;
  WORD blockId = 0;
};

// Type 10.
struct MdbPaper : ModelRecord {
  std::u16string name;
  BYTE byteKept = 0;
  WORD sizeRangeId = 0;
  WORD printRangeId = 0;
  WORD marginRangeId = 0;
  WORD word1 = 0;
  WORD word2 = 0;
  BYTE byteKept2 = 0;      // from 512
  WORD fourthRangeId = 0;  // from 512
  WORD flags = 0;          // from 1280 (process-wide version)
  MdbSizePair sizeMin, sizeMax;
  MdbSizePair margin1, margin2;
  MdbSizePair printMin, printMax;
  MdbSizePair fourth1, fourth2;
};

// Type 11.
struct MdbFont : ModelRecord {
  std::u16string name1;
  std::u16string name2;
  std::vector<std::u16string> names1;
  std::vector<std::u16string> names2;
  std::vector<BYTE> data;  // full read only
  WORD flags = 0;
  std::vector<MdbValue> items;  // from 1024
};

// Type 12.
struct MdbDataBlock : ModelRecord {
  BYTE kind = 0;
  WORD value1 = 0;
  WORD value2 = 0;
  DWORD size = 0;          // full read only
  std::vector<BYTE> data;  // packed DIB, size - 14 bytes; full read only
};

// Type 15.
struct MdbCommand : ModelRecord {
  WORD settingId = 0;
  std::vector<MdbCondition> conditions;
  std::u16string command;
  std::u16string valueText;
  WORD flags = 0;  // from 1280 (process-wide version)
};

// Type 16.
struct MdbCondBlock : ModelRecord {
  std::vector<MdbCondition> conditions;
  BYTE byte1 = 0;
  BYTE byte2 = 0;
  std::vector<BYTE> data;
};

// Type 17.
struct MdbSizeRange : ModelRecord {
  MdbSizePair first;
  MdbSizePair second;
};

// Type 18, and the kind-522 picture element.
struct MdbPicture : ModelRecord {
  std::vector<BYTE> data;
};

// Type 19.
struct MdbNamedEntry : ModelRecord {
  std::u16string text1;
  BYTE classByte = 0;
  std::u16string text2;  // from 1024
};

// Type 20. The elements point into the reader's copy of the file.
struct MdbValueTable : ModelRecord {
  WORD word = 0;
  BYTE valueType = 0;
  WORD width = 0;
  WORD count = 0;
  const BYTE* elements = nullptr;
};

// Types 21 and 24.
struct MdbValueList : ModelRecord {
  std::u16string name;
  std::vector<MdbSettingItem> items;
};

// Type 22.
struct MdbAttribute : ModelRecord {
  WORD kind = 0;
  WORD settingId = 0;
  BYTE valueType = 0;
  WORD valueSize = 0;
  BYTE method = 0;
  WORD flags = 0;
  WORD extra = 0;
  std::vector<std::u16string> names;
  std::vector<MdbValue> values;
};

// Type 23.
struct MdbConditionList : ModelRecord {
  std::vector<MdbCondition> conditions;
  std::vector<std::array<WORD, 3>> triples;
};

// Type 25.
struct MdbTextPair : ModelRecord {
  std::u16string text1;
  std::u16string text2;
};

// Kind 523: an option's name, value and picture.
struct ModelOptionValue : ModelRecord {
  std::u16string name;
  MdbValue value;
  WORD valueType = 0;
  MdbPicture picture;  // kind 522
};

// The values a condition compares with, after a type-128 reference is resolved through a type-20 table.
struct MdbConditionValues {
  WORD type = 0;
  WORD count = 0;
  WORD width = 0;             // bytes per element
  const BYTE* elements = nullptr;  // into `widened` or into the reader's file copy
  std::vector<BYTE> widened;  // types 1 and 10: one 4-byte value per element
};

struct StringPool {
  struct Slot {
    WORD capacity = 0;
    BYTE* buffer = nullptr;
    INT inUse = 0;
  };
  static constexpr int kSlots = 4;
  Slot slots[kSlots];
  BOOL resourceStrings = TRUE;
  HMODULE mainLibrary = nullptr;
  BOOL mainTried = FALSE;
};

// A reader holds only plain data, so that a zero-filled block is a valid closed reader.
constexpr size_t MDB_MAX_PATH = 260;
struct ModelDatabase {
  const void* open = nullptr;  // non-null while open
  BYTE* data = nullptr;
  DWORD length = 0;
  DWORD cursor = 0;
  WORD selector = 0;
  DWORD packedVersion = 0;
  DWORD formatVersion = 0;
  ModelDatabase* parent = nullptr;  // the model reader, for the linked reader
  ModelDatabase* linked = nullptr;  // the linked reader, for the model reader while the pair is open
  StringPool* pool = nullptr;
  WCHAR directory[MDB_MAX_PATH] = {};  // folder of the model file with its trailing separator
  mdbi::RowIndex* rows = nullptr;      // the directory's rows by type and id, filled as looked up (null: walk)
};
static_assert(std::is_trivially_copyable_v<ModelDatabase>, "readers live in zero-filled context blocks");

// ---- Opening and closing -------------------------------------------------------------------------------

// Opens the pair from the model file's full path (extension "DDD", any case; a Windows path, or a host path
// beginning with "/"). Readers still open are closed first. On failure both readers are closed and the first
// error answered. On success the process-wide format version becomes the model file's.
[[nodiscard]] int mdb_OpenPair(LPCWSTR modelPath, ModelDatabase* model, ModelDatabase* linked);
// The same from file images in memory (the pair opener's checks without the file system); `linkedImage`
// may be null for a model without a linked file. Such a pair has no folder: string libraries are loaded by
// their bare names (the layer looks in the driver folder). Used by tests and the fuzz target.
[[nodiscard]] int mdb_OpenPairFromImages(const BYTE* modelImage, DWORD modelLength, const BYTE* linkedImage,
                                         DWORD linkedLength, ModelDatabase* model, ModelDatabase* linked);
// Closes the linked reader, then the model reader (freeing the pool). 0 when the model reader was open and
// the linked reader was open or never named; 1 when the model reader was not open.
[[nodiscard]] int mdb_ClosePair(ModelDatabase* model, ModelDatabase* linked);
// Format version of the most recently opened model file (under lock 0).
DWORD mdb_GetProcessFormatVersion();

// ---- Records --------------------------------------------------------------------------------------------

[[nodiscard]] int mdb_GetRecordById(int full, ModelDatabase* model, ModelDatabase* linked, WORD type, WORD id,
                                    WORD optionNumber, ModelRecord** record);
[[nodiscard]] int mdb_GetRecordAt(int full, ModelDatabase* model, ModelDatabase* linked, WORD type, WORD position,
                                  ModelRecord** record);
WORD mdb_GetRecordCount(ModelDatabase* reader, WORD type);
// Releases a record and all it owns; 0 when released, 1 for null or a type that is not the record's own.
int mdb_FreeRecord(ModelRecord** record, int type);
// Frees a string or data block handed out by this reader.
void mdb_FreeBlock(void* block);

// ---- Header ---------------------------------------------------------------------------------------------

[[nodiscard]] int mdb_ReadHeader(ModelDatabase* reader, ModelHeader* header);
DWORD mdb_PackVersion(DWORD major, DWORD minor, DWORD value);
WORD mdb_GetHeaderItemCount(ModelDatabase* reader, WORD item);
// The shape of a header item (fixed or in-file count and width) with the reader's cursor at its first element
// (after an in-file count); null for an item past 41 or when the walk fails.
const mdbfmt::HeaderItemShape* mdb_SeekHeaderItem(ModelDatabase* reader, WORD item);
// Reads element `index` of a fixed-width item; 2 when the index is at or past the element count.
[[nodiscard]] int mdb_ReadHeaderItem(ModelDatabase* reader, WORD item, WORD width, WORD index, void* buffer);
DWORD mdb_GetHeaderItem(ModelDatabase* reader, WORD item, WORD width, WORD index);
// The index-th string of a string item as a new string (mdb_FreeBlock); 1 (null) past the count.
[[nodiscard]] int mdb_ReadHeaderString(ModelDatabase* reader, WORD item, WORD index, WCHAR** text);
WCHAR* mdb_GetHeaderString(ModelDatabase* reader, WORD item, WORD index);
[[nodiscard]] int mdb_GetModelFileName(ModelDatabase* reader, WORD selector, WCHAR** text);
[[nodiscard]] int mdb_GetUserRegistryPath(ModelDatabase* reader, WORD which, WCHAR** text);
// Bitmap data of the type-12 block named by element 0 of the item (mdb_FreeBlock), with its two values.
BYTE* mdb_GetHeaderDataBlock(ModelDatabase* model, ModelDatabase* linked, WORD item, WORD* value1, WORD* value2,
                             DWORD* size);
// Capability bit n: bits 0-31 from item 26, 32-95 from item 39 (from format version 5632).
BOOL mdb_HasCapability(ModelDatabase* model, int bit);

// ---- Setting-level queries ------------------------------------------------------------------------------

// Setting values are passed as pointers to their bytes (little-endian scalars; for type 6 the text itself).
void mdb_MapSettingToRecord(WORD settingId, const void* value, WORD* type, WORD* id);
// For types 1 (header) the record is a new copy of the model name string (WCHAR*, mdb_FreeBlock) instead.
[[nodiscard]] int mdb_QueryById(int full, ModelDatabase* model, ModelDatabase* linked, WORD settingId,
                                const void* value, WORD* recordType, void** record);
[[nodiscard]] int mdb_QueryByIndex(int full, ModelDatabase* model, ModelDatabase* linked, WORD settingId, WORD index,
                                   WORD* recordType, ModelRecord** record);
[[nodiscard]] int mdb_GetFeatureOption(int full, int useDefault, ModelDatabase* model, ModelDatabase* linked,
                                       const MdbFeature* feature, WORD index, WORD* type, ModelRecord** option);
[[nodiscard]] int mdb_FindOptionByValue(int full, ModelDatabase* model, ModelDatabase* linked,
                                        const MdbFeature* feature, const void* value, WORD* type,
                                        ModelRecord** option);
[[nodiscard]] int mdb_GetOptionName(ModelDatabase* model, ModelDatabase* linked, WORD settingId, const void* value,
                                    WCHAR** text);
[[nodiscard]] int mdb_GetRecordName(ModelDatabase* model, ModelDatabase* linked, WORD type, WORD id,
                                    WORD optionNumber, WCHAR** text);
const WCHAR* mdb_RecordName(const ModelRecord* record);
[[nodiscard]] int mdb_GetLinkedRecord(int full, ModelDatabase* model, ModelDatabase* linked,
                                      const ModelRecord* option, WORD* type, ModelRecord** record);
[[nodiscard]] int mdb_ReadFeatureDefault(ModelDatabase* model, ModelDatabase* linked, WORD settingId,
                                         MdbValueCopy** value, WORD* valueType);
[[nodiscard]] int mdb_ReadDefaultValue(ModelDatabase* model, ModelDatabase* linked, WORD settingId,
                                       MdbValueCopy** value, WORD* valueType);
// mdb_ReadDefaultValue's answer as the number its first bytes (at most four) make, without a copy of the value;
// a text default sets `*isText` and no number (read it with mdb_ReadDefaultValue).
[[nodiscard]] int mdb_ReadDefaultNumber(ModelDatabase* model, ModelDatabase* linked, WORD settingId, DWORD* number,
                                        WORD* valueType, bool* isText);
[[nodiscard]] int mdb_ReadOptionValue(ModelDatabase* model, ModelDatabase* linked, WORD settingId, WORD index,
                                      ModelOptionValue** value);
[[nodiscard]] int mdb_ReadOptionValueAt(ModelDatabase* model, ModelDatabase* linked, WORD settingId, WORD index,
                                        WCHAR** name, MdbValueCopy** value, WORD* valueType);
[[nodiscard]] int mdb_GetOptionPicture(ModelDatabase* model, ModelDatabase* linked, const ModelRecord* record,
                                       MdbPicture* picture);
int mdb_IsStandardOption(ModelDatabase* model, ModelDatabase* linked, WORD settingId);
// Resolves the values of a condition; a type-128 reference takes the table at its position in `reader`'s
// type-20 index (the model file when constraints are evaluated, the record's own file for job commands).
[[nodiscard]] int mdb_ResolveConditionValues(ModelDatabase* reader, const MdbCondition& condition,
                                             MdbConditionValues* out);
// Class byte of a type-19 record when the process-wide format version is at least 512: 0, else 1.
int mdb_GetType19Byte(const ModelRecord* record, BYTE* classByte);

// ---- Record accessors (null, 0 or 1 for another record type) ---------------------------------------------

int mdb_GetRecordFlags(const ModelRecord* record, WORD* flags);
// x, y and a new copy of the layer's bitmap (mdb_FreeBlock).
int mdb_GetPictureData(ModelDatabase* model, ModelDatabase* linked, const ModelRecord* record, WORD* x, WORD* y,
                       BYTE** data, DWORD* size);
int mdb_GetTrayMinSize(const ModelRecord* record, MdbSizePair* size);
int mdb_GetTrayMaxSize(const ModelRecord* record, MdbSizePair* size);
int mdb_GetTrayPaperEntry(const ModelRecord* record, WORD index, WORD* paperId);
int mdb_GetTrayPaperRule(const ModelRecord* record, WORD index, WORD* rule);
int mdb_GetPaperSize(const ModelRecord* record, MdbSizePair* size);
// The least size of the paper record of the id (what mdb_GetPaperSize gives of it); the status of its lookup.
[[nodiscard]] int mdb_ReadPaperSize(ModelDatabase* model, ModelDatabase* linked, WORD paperId, MdbSizePair* size);
int mdb_GetPaperMaxSize(const ModelRecord* record, MdbSizePair* size);
int mdb_GetPaperMargins(const ModelRecord* record, MdbSizePair* first, MdbSizePair* second);
int mdb_GetPaperMinPrintSize(const ModelRecord* record, MdbSizePair* size);
int mdb_GetPaperMaxPrintSize(const ModelRecord* record, MdbSizePair* size);
int mdb_GetFontName(const ModelRecord* record, WORD index, const WCHAR** name);
int mdb_GetFontData(const ModelRecord* record, const BYTE** data, DWORD* size);
WORD mdb_GetSettingItemCount(const ModelRecord* record);
int mdb_GetSettingItem(const ModelRecord* record, WORD index, DWORD* size, WORD* type, const void** value);
const WCHAR* mdb_GetCommandText(const ModelRecord* record);
const WCHAR* mdb_GetCommandValueText(const ModelRecord* record);
const WCHAR* mdb_GetAttributeName(const ModelRecord* record, WORD index);
WORD mdb_GetAppItemCount(const ModelRecord* record);
int mdb_GetAppItem(const ModelRecord* record, WORD index, WORD* settingId, DWORD* size, WORD* type,
                   const void** value);
