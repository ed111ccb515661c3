// Large printer-data values stored as a size value plus numbered 768-byte chunks, the five named kinds, the
// font substitution table, the installed TrueType list and two spooler query wrappers.
#pragma once

#include "win/fonts.h"
#include "win/types.h"

struct DriverContext;

// A chunked value B with size value S: S is a REG_DWORD with the total size N, the chunks B1..Bk are
// REG_BINARY of 768 bytes each except the last; k = (N + 767) / 768 and at most 99.
constexpr DWORD STORE_CHUNK_BYTES = 768;
constexpr DWORD STORE_MAX_CHUNKS = 99;
constexpr DWORD STORE_MAX_CHUNKED_BYTES = STORE_CHUNK_BYTES * STORE_MAX_CHUNKS;  // 76032

// Kinds of the named table.
constexpr int STORE_KIND_FONT_SUB_TABLE = 0;
constexpr int STORE_KIND_SYS_TT_FONT_LIST = 1;
constexpr int STORE_KIND_PRINTER_DATA = 2;
constexpr int STORE_KIND_USER_SETTING_INFO = 3;
constexpr int STORE_KIND_PAPER_MARGINS = 4;
constexpr int STORE_KIND_COUNT = 5;

// ---- Generic chunked values ---------------------------------------------------------------------------------

// Writes S, then the chunks in ascending order, after a staged copy of the whole value (B followed by '~') that
// readers take until S and the chunks are in place: a save that stops leaves the old value or the new one. 1 when
// all are written; 0 (the last error the spooler's code) when more than 99 chunks would be needed, a name cannot be
// made or a write fails. N = 0 writes S = 0 only.
[[nodiscard]] int store_SaveChunked(HANDLE printer, const void* data, DWORD size, LPCWSTR baseName,
                                    LPCWSTR sizeName);
// Reads S (a 4-byte REG_DWORD) and the chunks (REG_BINARY of exactly their share), or the staged copy a stopped
// save left, into a new zero-filled global block (GlobalFree). 1 with the block and N; 0 (nothing handed out) when
// S is missing or malformed, N needs more than 99 chunks, or a chunk is missing, of another type or size.
[[nodiscard]] int store_LoadChunked(HANDLE printer, void** data, DWORD* size, LPCWSTR baseName, LPCWSTR sizeName);

// ---- Named kinds (0-4; any other kind answers 0) ------------------------------------------------------------

// As store_SaveChunked with the kind's names; N = 0 is refused.
[[nodiscard]] int store_PutChunkedData(HANDLE printer, const void* data, DWORD size, int kind);
// Null buffer: 1 with the stored size (the size query). With a buffer of *size bytes: 1 with *size = N when
// N fits. 0 with *size = 0 when S is missing or malformed, N is 0, the buffer is smaller than N or N needs more
// than 99 chunks; 0 with *size = the bytes read before a chunk that cannot be read. A null size answers 0.
[[nodiscard]] int store_GetChunkedData(HANDLE printer, int kind, void* buffer, DWORD* size);
// Deletes a value a stopped save staged, then S, then B1..Bk (a chunk already gone is no failure), so that a
// deletion that stops half way leaves no size without its chunks. 1 when S is missing or everything went; 0 when S
// holds 0 or is malformed, k > 99 or a deletion fails (deletion stops there).
[[nodiscard]] int store_DeleteChunkedData(HANDLE printer, int kind);

// The printer's fax send list as chunked printer data "FaxSendList". Save refuses only when both the handle and
// the block are null; load hands out a new global block (GlobalFree). 1 ok, 0 failure.
int store_SaveFaxSendList(HANDLE printer, const void* block, DWORD size);
int store_LoadFaxSendList(HANDLE printer, void** block, DWORD* size);

// ---- Font substitution table ---------------------------------------------------------------------------------
// UTF-16 pairs {TrueType face, device font}, each string terminated, the whole ended by an empty string.
// Tables handed out are global blocks (GlobalFree) with two spare zero characters after the stored bytes, so
// that a walk over a damaged table always ends inside the block.

constexpr DWORD STORE_FONT_SUB_INITIAL_BYTES = 1279;
constexpr DWORD STORE_FONT_SUB_GROW_BYTES = 1280;

// Bytes of a table up to and including its final empty string; 0 for null.
DWORD store_FontSubTableBytes(const WCHAR* table);
// The default table from the model's device-font records (type 11) in index order: one pair per listed face.
// Null for a null context, an unreadable record or name, or no memory.
WCHAR* store_BuildDefaultFontSubTable(DriverContext* context);
// The device font paired with the face (exact comparison), pointing into the table; null when none.
const WCHAR* store_FindFontSubEntry(const WCHAR* table, LPCWSTR faceName);
// A new table with the face's device font replaced, the pair removed (null device font) or appended before the
// final empty string; a copy when an absent face gets a null device font. The new table is sized from the
// names' lengths. Null for a null table or face, or no memory. The given table stays the caller's.
WCHAR* store_ReplaceFontSubEntry(const WCHAR* table, LPCWSTR faceName, LPCWSTR deviceFont);
// The stored table, or null when none is stored or it is malformed (odd size) or unreadable.
WCHAR* store_ReadFontSubTable(HANDLE printer);
// The stored table, else the default built from the printer's model database; null on failure.
WCHAR* store_LoadFontSubTable(HANDLE printer);
// Writes "FontSubTableSize" and the chunks; an empty table is stored as 2 bytes. 1 ok, 0 failure.
int store_SaveFontSubTable(HANDLE printer, const void* unused, const WCHAR* table);
// 1 when a table is stored, or the default was built and saved; else 0.
int store_EnsureFontSubTable(HANDLE printer, const void* unused, DriverContext* context);

// ---- Installed TrueType faces --------------------------------------------------------------------------------

struct InstalledFontNode {
  InstalledFontNode* next;
  WCHAR* name;  // global block
};

struct InstalledFontList {
  InstalledFontNode* head;
  InstalledFontNode* tail;
  DWORD count;        // unique family names
  DWORD totalBytes;   // each name with its terminator
  BOOL ok;            // cleared when memory ran out during the enumeration
  WCHAR* fontSubTable;     // global block, or null
  WCHAR** deviceFonts;     // global array of global strings, or null
  DWORD deviceFontCount;
};

// EnumFontFamiliesW callbacks; lParam is the InstalledFontList. The family callback walks the faces of a
// TrueType family with the face callback and passes over other families (1). The face callback appends the
// face's family name once; 0 (stop) with the list's ok flag cleared when memory runs out.
int CALLBACK util_EnumTrueTypeFamilyProc(const LOGFONTW* logFont, const TEXTMETRICW* textMetric, DWORD fontType,
                                         LPARAM lParam);
int CALLBACK util_CollectTrueTypeFaceProc(const LOGFONTW* logFont, const TEXTMETRICW* textMetric, DWORD fontType,
                                          LPARAM lParam);
// A new list filled from the installed families (util_FreeInstalledFontList); null when the enumeration ran
// out of memory.
InstalledFontList* util_BuildInstalledFontList();
// Frees every node and name, the table, the device font names and the record; clears *owner.
void util_FreeInstalledFontList(InstalledFontList** owner);

// ---- Spooler wrappers ------------------------------------------------------------------------------------------

// GetPrinterW / GetPrinterDriverW (current environment) into a new zero-filled global block of the size the
// spooler asks for (GlobalFree); null on failure.
BYTE* util_AllocPrinterInfo(HANDLE printer, DWORD level);
BYTE* util_AllocDriverInfo(HANDLE printer, DWORD level);
