// Settings access of the renderer: the binding of the data-access library, get and set by setting id through
// it, and the typed accessors on a PDEV's settings.
#pragma once

#include "win/types.h"

// The records a PDEV reads its settings from: its working SettingsRecord (5848 bytes) and its PrinterData
// block (5440 bytes, may be null). The PDEV record embeds this pair.
struct RsetPdevSettings {
  void* settings;
  void* printerData;
};

// String resource of the renderer that names the data-access library in the renderer's own folder.
constexpr UINT RSET_LIBRARY_NAME_STRING = 32766;
constexpr int RSET_LIBRARY_NAME_CHARS = 260;

// Store sizes the offsets of text and font values must lie inside.
constexpr DWORD RSET_DEVMODE_BYTES = 1592;
constexpr DWORD RSET_EXTENSION_BYTES = 4256;
constexpr DWORD RSET_PRINTERDATA_BYTES = 5440;

// The entry points bound from the data-access library.
using RsetGetValueFn = WORD (*)(WORD id, void* settings, void* printerData, WORD* type, LONG* size, void* value,
                                WORD* area);
using RsetSetValueFn = WORD (*)(WORD id, void* settings, void* printerData, WORD type, LONG size,
                                const void* value);

// Takes one use of the data-access library (lock 4), loading it on the first use from this module's folder
// under the file name of string 32766; both entry points must resolve. 1 bound, 0 failed (the use is not
// kept, so a later call tries again). `module` is the renderer's own module (for the string).
[[nodiscard]] int rset_BindDataAccess(HMODULE module);
// Drops one use; the last one frees the library.
void rset_ReleaseDataAccess();
// The current use count (diagnostics and tests).
SHORT rset_GetDataAccessUseCount();

// Get by id. Id 0x9029 answers BOOL 1 without the library. Texts and font records come back as pointers into
// the store the library names (SettingsRecord, its extension block, or PrinterData); an offset that does not
// lie inside that store, or a store that is missing, answers 16. 16 when the library is not bound.
[[nodiscard]] WORD rset_GetSettingById(WORD id, void* settings, void* printerData, WORD* type, LONG* size,
                                       void* value);
// Set by id through the library; its status, 16 when not bound.
[[nodiscard]] WORD rset_SetSettingById(WORD id, void* settings, void* printerData, WORD type, LONG size,
                                       const void* value);
// The value for the expected type (integers of types 1-5 and 8, the text pointer of type 6); 0 when the read
// fails, when the size does not belong to the type, or for another type.
ULONGLONG rset_GetSettingValue(void* settings, void* printerData, WORD id, WORD expectedType);
// Sets from one variadic value (integer, or text or record pointer); 0, or -1 for a null settings record or a
// write that fails.
int rset_SetSettingArgs(void* settings, void* printerData, WORD id, WORD type, LONG size, ...);
// Sets one integer value with the size of its type (2 for types 2 and 3, 4 for 1, 4 and 5, 1 for 8); the
// status, 2 for a type without a fixed size. The type is taken as a whole word: the argument before the value
// list must be one that is passed as it is declared.
WORD rset_SetSettingByType(void* settings, void* printerData, WORD id, UINT type, ...);

// The settings' write count. Every write through the binding, a change of the binding, and every writer that
// replaces a settings record or printer data by copying moves it on (never to 0), so a value read while the
// count had some value is still the stored one as long as the count has not moved.
DWORD rset_SettingsGeneration();
// For the writers that copy a whole SettingsRecord or PrinterData block over the one a PDEV reads.
void rset_NoteSettingsReplaced();

// Integer settings kept with the write count and the records they were read at; generation 0 keeps nothing
// (a zero-filled PDEV starts so).
constexpr int RSET_KEPT_INTS = 3;
struct RsetKeptInts {
  DWORD generation;
  const void* settings;
  const void* printerData;
  LONG values[RSET_KEPT_INTS];
};

// On a PDEV's settings. Failures read as 0 (or null).
LONG rset_GetIntSetting(const RsetPdevSettings* pdev, WORD id);
SHORT rset_GetShortSetting(const RsetPdevSettings* pdev, WORD id);
WCHAR* rset_GetStringSetting(const RsetPdevSettings* pdev, WORD id);
WORD rset_SetShortSetting(const RsetPdevSettings* pdev, WORD id, SHORT value);
