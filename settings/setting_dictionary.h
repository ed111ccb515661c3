// The setting dictionary: every setting id with its store, offset, value type and limits, and get/set by id.
#pragma once

#include <cstddef>

#include "win/types.h"

struct ModelDatabase;

// Statuses of get and set by id.
enum : WORD {
  DDM_OK = 0,
  DDM_ERR_NO_RANGE = 1,      // the id lies in no range
  DDM_ERR_TYPE = 2,          // stated type is neither the setting's type nor its exchange type
  DDM_ERR_TOO_LONG = 4,      // text or font record does not fit its field
  DDM_ERR_SIZE = 8,          // stated size does not match the stated type's width
  DDM_ERR_FAILED = 16,       // anything else
};

// Value types. There is no type 7.
enum : WORD {
  DDM_BOOL = 1,
  DDM_SHORT = 2,
  DDM_USHORT = 3,
  DDM_LONG = 4,
  DDM_ULONG = 5,
  DDM_WSTR = 6,
  DDM_BYTE = 8,
  DDM_LOGFONT = 9,
  DDM_FLONG = 10,
};

// Storage areas: 0 the settings buffer from byte 0, 1 the extension block of a SettingsRecord, 2 PrinterData.
enum : WORD { DDM_AREA_DEVMODE = 0, DDM_AREA_EXTENSION = 1, DDM_AREA_PRINTERDATA = 2 };

constexpr size_t kDdmValueSlotBytes = 8;  // values travel in an 8-byte slot; texts and fonts by pointer
constexpr WORD kDdmAlwaysOnId = 0x9029;   // reads as BOOL 1: the condition of unconditional constraints
constexpr size_t kDdmExtensionBase = 1592; // area 1 starts after the DriverDevmode
constexpr LONG kDdmLogfontBytes = 92;
constexpr size_t kDdmSettingCount = 1110;
constexpr WORD kDdmHighestId = 8214;

// A static row of the dictionary. Each slot array ends with id 0.
struct SettingSlot {
  SHORT id;
  SHORT type;
  SHORT exchangeType;   // 0 = none
  ULONGLONG offset;     // from the base of the row's area
  LONG maxBytes;        // field capacity for WSTR, 92 for LOGFONT, else 0
};
struct SettingRange {
  WORD area;
  WORD firstId;
  WORD lastId;
  const SettingSlot* slots;  // null ends the table
};
struct SettingBit {
  SHORT id;
  DWORD mask;
};

// The static tables (14 range rows with the null row last; four bit tables ended by id 0).
extern const SettingRange g_ddmSettingRanges[14];
extern const SettingBit* const g_ddmBitTables[4];

// Constant-time index: the range row and slot of an id, or none.
struct SettingIndexEntry {
  signed char row;   // -1: the id lies in no range
  WORD slot;         // position in the row's slot array; kDdmNoSlot when the id is a hole of its row
  WORD bit;          // 1 + position in the concatenated bit tables, 0 when the id is no bit flag
};
constexpr WORD kDdmNoSlot = 0xFFFF;
// The index entry of an id (ids above the highest setting id answer row -1).
SettingIndexEntry ddm_IndexOf(WORD id);

// Primitives (C names; the data-access library exports them by name, so its build gives them default
// visibility for its version script to export; the user-interface builds keep them hidden).
#if defined(MIREL_BUILD_DM)
#define DDM_PRIMITIVE extern "C" __attribute__((visibility("default")))
#else
#define DDM_PRIMITIVE extern "C"
#endif
//
// dma_GetValue: 0, 1 for an id in no range, 16 otherwise. WSTR and LOGFONT answer the field's offset from its
// area base in the slot, with the size of the text and terminator (bounded by the field) or 92.
DDM_PRIMITIVE WORD dma_GetValue(WORD id, void* settings, void* printerData, WORD* type, LONG* size, void* value,
                                WORD* area);
// dma_SetValue: 0, 1, 2, 4, 8 or 16 (see the status enum). For WSTR and LOGFONT the slot holds a pointer.
DDM_PRIMITIVE WORD dma_SetValue(WORD id, void* settings, void* printerData, WORD type, LONG size, const void* value);

// The lookup shared by get and set; 0, 1 or 16. The field address is reported even when its record is missing.
[[nodiscard]] WORD ddm_LookupSetting(WORD id, WORD* type, WORD* exchangeType, LONG* width, LONG* maxBytes,
                                     void* settings, void* printerData, BYTE** field, ULONGLONG* offset, WORD* area);
// 1 with the slot width of a value type, 0 for a type without width.
BOOL ddm_GetTypeWidth(WORD id, WORD type, LONG* width);
// 1 with the bit mask of a bit-flag id, 0 for any other id.
BOOL ddm_LookupSettingBit(WORD id, DWORD* mask);

// Access layer. Get answers texts and font records as addresses inside the caller's record (not to be freed).
[[nodiscard]] WORD ddm_GetSettingById(WORD id, void* settings, void* printerData, WORD* type, LONG* size,
                                      void* value);
[[nodiscard]] WORD ddm_SetSettingById(WORD id, void* settings, void* printerData, WORD type, LONG size,
                                      const void* value);
// The value widened to 64 bits; 0 on any failure (use ddm_GetSettingById to tell failure from 0).
ULONGLONG ddm_GetSettingValue(void* settings, void* printerData, WORD id, WORD expectedType);
// Sets from one variadic value (an integer, or a text or record pointer): 0 on success, -1 when the buffer is
// missing or the write fails.
int ddm_SetSettingArgs(void* settings, void* printerData, WORD id, WORD type, LONG size, ...);
// 1 when the write succeeds; size -1 derives it from the type (ddm_GetValueSize).
BOOL ddm_SetSettingTyped(WORD id, void* settings, void* printerData, LONG size, WORD type, const void* value);

// Typed values.
LONG ddm_GetValueSize(const void* value, WORD type, LONG length);
LONG ddm_TypedValueAsInt(WORD type, const void* value);
DWORD ddm_TypedValueAsUInt(WORD type, const void* value);
BOOL ddm_StoreSettingValue(WORD type, void* slot, const void* value);
// 0 equal, 1 a greater, -1 a smaller, 2 for a null pointer or a type that does not compare.
int ddm_CompareSettingValue(WORD type, const void* a, const void* b);
// Writes the value as decimal text (or copies a text) into text, at most capacity characters with the
// terminator; the buffer, or null for a null buffer, no room or another type.
WCHAR* ddm_FormatValueText(WORD type, const void* value, WCHAR* text, size_t capacity);

// Feature availability: 1 in force, 2 unavailable with the current settings, 3 a needed read failed.
int ddm_GetFeatureAvailability(WORD id, void* settings, void* printerData);
// Reads the setting and replaces it by its off value when unavailable; 0, or 3 on failure.
int ddm_QueryEffectiveSetting(WORD id, void* settings, void* printerData, WORD* type, LONG* size, void* value);
// The effective value as 64 bits, or 0xFFFFFFFF when it cannot be read.
ULONGLONG ddm_GetEffectiveSetting(void* settings, void* printerData, WORD id, int unused);

// Model type from model database header item 23 (bytes 0-3 give 1-4); 0 for another byte or a null reader.
int mdb_GetModelType(ModelDatabase* reader);
BOOL mdb_IsModelType3Or4(ModelDatabase* reader);
// 1 for a fax-only model, or a model of type 4 whose job type (setting 334) is 5.
BOOL ddm_IsFaxJob(ModelDatabase* reader, void* settings);

// User paper slots: codes 262-266 are slots 0-4, 287-301 slots 5-19; 256 is the custom size.
constexpr WORD kDdmCustomPaper = 256;
BOOL ddm_IsUserPaperSlot(int paperCode);
BOOL ddm_IsUserOrCustomPaper(int paperCode);
WORD ddm_UserPaperSlotIndex(int paperCode);
WORD ddm_UserPaperCodeFromSlot(int slotIndex);
BOOL ddm_IsUserPaperSizeId(WORD id);
BOOL ddm_GetCustomPaperSize(void* settings, void* printerData, SHORT* width, SHORT* length);
BOOL ddm_SyncCustomPaperSize(int direction, void* settings, void* printerData);
BOOL ddm_IsCustomSizeFromDevmode(void* settings, void* printerData);
