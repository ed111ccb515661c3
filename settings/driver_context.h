// The driver context of one printer (model database pair, administrator configuration, DEVMODE emulation,
// merged paper list) and the model queries answered in terms of setting ids.
#pragma once

#include "win/types.h"

struct ModelDatabase;
struct ModelRecord;
struct ModelOptionValue;
struct MdbValueCopy;
struct MdbPicture;
struct ModelConfig;
struct DmeMap;
struct PaperFormList;

struct DriverContext {
  ModelDatabase* model;        // model-file reader
  ModelDatabase* linked;       // linked-file reader
  ModelConfig* config;         // null when the configuration file has none
  DmeMap* dme;                 // null when the configuration file has none
  PaperFormList* paperList;    // null until built (paper_list.h)
};

// Error numbers of the u16 error outputs.
constexpr WORD CTX_ERR_NONE = 0;
constexpr WORD CTX_ERR_FAILED = 1;
constexpr WORD CTX_ERR_NOT_FOUND = 2;
constexpr WORD CTX_ERR_NO_MEMORY = 3;

// The reader code turned into an error number: 2 gives 2, 4 gives 3, anything else 1.
WORD mdb_ErrorFromStatus(int status);

// The printer driver's data file (GetPrinterDriverW level 2, pDataFile) as a new string (GlobalFree); null
// on failure.
WCHAR* mdb_GetDataFilePath(HANDLE printer);
// Opens the pair of the printer's data file and reads the model configuration and its DEVMODE-emulation
// section. Null when the printer, the data file or the pair cannot be had, or memory runs out; a missing or
// unreadable configuration leaves those two records null.
DriverContext* mdb_OpenDriverContext(HANDLE printer);
// Closes the pair and frees the context (and a paper list still held). 1 when the pair closed cleanly (both
// readers open, or a model that names no linked file); 0 for null or a reader that had not been open.
int mdb_CloseDriverContext(DriverContext* context);
// The freeing half of the close (also used when opening fails).
void mdb_FreeDriverContext(DriverContext* context);

// The model name (header offset 96) as a new string (GlobalFree); null with the error.
WCHAR* mdb_GetModelName(DriverContext* context, WORD* error);

// The database default. A string (type 6) comes as a new string in *value (mdb_FreeDefaultValue); any
// other type as its number, zero-extended. 1, or 0 with the error.
int mdb_GetDefaultValue(DriverContext* context, WORD settingId, ULONG_PTR* value, WORD* type, WORD* error);
// Frees a string default; 1 unless the value is null.
int mdb_FreeDefaultValue(ULONG_PTR value, WORD type);
// The default as the reader's copy (mdb_FreeRecord, type 0); 1 when produced.
int mdb_GetDefaultValueCopy(DriverContext* context, WORD settingId, MdbValueCopy** copy, WORD* error);

// The feature record of the setting (full read) with its list shape, option count and name (pointing into
// the record). The caller frees the record with mdb_ReleaseRecord. 1, or 0 with the error.
int mdb_GetFeatureInfo(DriverContext* context, WORD settingId, WORD* listShape, WORD* optionCount,
                       const WCHAR** name, ModelRecord** record, WORD* error);
// Option `number` (from 1; 0 the setting itself); freed with mdb_ReleaseRecordRef. 1, or 0 with the error.
int mdb_GetOptionValue(DriverContext* context, WORD settingId, WORD number, ModelOptionValue** option,
                       WORD* error);
// Copies out the fields of an option value, each output optional; 0 for a null element, else 1.
int mdb_UnpackOptionValue(const ModelOptionValue* element, const void** value, const WCHAR** text, WORD* type,
                          const MdbPicture** picture);
// Free by the record's own type. 1 when freed (or already null for the reference form), 0 on failure.
int mdb_ReleaseRecordRef(ModelRecord** record);
int mdb_ReleaseRecord(ModelRecord* record);

// Setting values are pointers to their bytes (little-endian scalars).
// 1 when the database has a record for the id and value, else 0.
int mdb_IsValueOffered(DriverContext* context, WORD settingId, const void* value);
// The record the option holding the value links to (mdb_ReleaseRecord); null with the error.
ModelRecord* mdb_GetLinkedRecordByValue(DriverContext* context, WORD settingId, const void* value, WORD* recordType,
                                        WORD* error);
// Size pairs (0.1 mm) of the paper linked to the option holding the value. 1, or 0 with the error.
int mdb_GetSizeByValue(DriverContext* context, WORD settingId, const void* value, WORD* width, WORD* length,
                       WORD* largestWidth, WORD* largestLength, WORD* error);
int mdb_GetDefaultSize(DriverContext* context, WORD settingId, WORD* width, WORD* length, WORD* error);
// A new copy (GlobalFree) of the display name of the record linked to the default option; null with the error.
WCHAR* mdb_GetDefaultLinkedName(DriverContext* context, WORD settingId, WORD* error);

// Paper search over the options of a setting.
constexpr int MDB_FIND_BY_ID = 1;
constexpr int MDB_FIND_BY_SIZE = 2;
constexpr int MDB_FIND_BY_NAME = 3;
struct PaperKey {
  WORD paperId;
  WORD width;          // 0.1 mm
  WORD length;         // 0.1 mm
  const WCHAR* name;   // exact, case matters
};
struct PaperMatch {
  WCHAR* name;         // new copy, mdb_FreePaperMatch
  WORD paperId;
  WORD width;
  WORD length;
};
// The first option whose linked paper matches the key. 1, or 0 with the error (2 no match; 1 for a name
// search without a name).
int mdb_FindPaper(DriverContext* context, WORD settingId, int mode, const PaperKey* key, PaperMatch* match,
                  WORD* error);
void mdb_FreePaperMatch(PaperMatch* match);
// 1 when the sizes agree within 10 units on both sides, compared crossed when the orientations differ or
// either size is square.
int mdb_SizeMatches(LONG width1, LONG length1, LONG width2, LONG length2);

// Header item 5: 2 colour, 1 any other nonzero value, 0xFFFF when 0, unreadable or no context.
WORD mdb_GetColorClass(DriverContext* context);
// Header item 7; -1 on failure.
int mdb_GetHeaderByte7(DriverContext* context);
// Header item 4, the largest copy count; 0 for a null reader.
DWORD mdb_GetMaxCopies(ModelDatabase** reader);

// Per-tray printer-data settings: six ids per tray value. 1 found, 0 not.
constexpr int TRAY_SETTING_COLUMNS = 6;
int util_GetTraySettingRow(WORD trayValue, WORD ids[TRAY_SETTING_COLUMNS]);
// Columns 5 and 6 of the row whose column 1 is `sizeId`. 1 found, 0 not.
int util_GetTrayLabelIds(WORD sizeId, WORD* column5, WORD* column6);
