// The per-user registry store of a printer: the printer id "PRNID", the per-user key and its values, the purge
// of keys of printers that are gone, and the 984-byte UserSettingInfo with its printer-wide and per-user copies.
#pragma once

#include <cstddef>

#include "win/registry.h"
#include "win/types.h"

struct DriverContext;

constexpr DWORD STORE_PRINTER_ID_BYTES = 16;
constexpr DWORD STORE_KEY_PATH_CHARS = 260;     // 259 characters and the terminator
constexpr DWORD STORE_ID_HEX_CHARS = 32;

// UserSettingInfo: record version 4, three blocks of PrinterData settings.
constexpr WORD USI_VERSION = 4;
constexpr DWORD USI_BYTES = 984;
constexpr WORD USI_BLOCK_B = 1;
constexpr WORD USI_BLOCK_A = 2;
constexpr WORD USI_BLOCK_C = 4;
constexpr WORD USI_ALL_BLOCKS = 7;
constexpr WORD USI_PRINTER_WIDE = 0x100;  // selector: the printer-wide copy
constexpr WORD USI_BLOCK_A_BYTES = 354;
constexpr WORD USI_BLOCK_B_BYTES = 296;
constexpr WORD USI_BLOCK_C_BYTES = 252;

struct UserSettingInfo {
  WORD version;          // 4
  WORD formatVersion;    // setting 8203
  WORD driverVersion;    // setting 8204
  WORD modelCode;        // setting 5137
  WCHAR modelName[32];
  WORD flags;            // USI_BLOCK_*
  WORD sizeA;
  BYTE blockA[USI_BLOCK_A_BYTES];
  WORD sizeB;
  BYTE blockB[USI_BLOCK_B_BYTES];
  WORD sizeC;
  BYTE blockC[USI_BLOCK_C_BYTES];
  WORD reserved;
};
static_assert(sizeof(UserSettingInfo) == USI_BYTES);
static_assert(offsetof(UserSettingInfo, modelName) == 8 && offsetof(UserSettingInfo, flags) == 72 &&
              offsetof(UserSettingInfo, sizeA) == 74 && offsetof(UserSettingInfo, blockA) == 76 &&
              offsetof(UserSettingInfo, sizeB) == 430 && offsetof(UserSettingInfo, blockB) == 432 &&
              offsetof(UserSettingInfo, sizeC) == 728 && offsetof(UserSettingInfo, blockC) == 730 &&
              offsetof(UserSettingInfo, reserved) == 982);

// ---- Printer id and key ------------------------------------------------------------------------------------------

// Reads "PRNID": a REG_BINARY of exactly 16 bytes (any other type or size counts as absent). 1 when read.
[[nodiscard]] int store_ReadPrinterId(HANDLE printer, BYTE id[STORE_PRINTER_ID_BYTES]);
// MD5 of the current time (8 bytes, little-endian), the first N bytes of the printer's name in UTF-16LE (N its
// length in characters) and 16 random bytes. 1, or 0 when the name cannot be had.
[[nodiscard]] int store_MakePrinterId(HANDLE printer, BYTE id[STORE_PRINTER_ID_BYTES]);
// Writes "PRNID" when no valid id is stored yet. 1 when written or present, 0 when the write fails.
[[nodiscard]] int store_WritePrinterId(HANDLE printer, const BYTE id[STORE_PRINTER_ID_BYTES]);
// The printer's id: the stored one, or a new one made and written when none is stored. When another writer
// stored one first, that is the answer, never the id made here. 1, or 0 when no id can be had or kept.
[[nodiscard]] int store_EnsurePrinterId(HANDLE printer, BYTE id[STORE_PRINTER_ID_BYTES]);
// Root, the id as 32 upper-case hex digits, then "\" and the subkey when given. 1 when the whole path fits the
// capacity (in characters, terminator included); 0 otherwise (no shorter path is made).
[[nodiscard]] int store_BuildUserKeyPath(LPCWSTR root, const BYTE id[STORE_PRINTER_ID_BYTES], LPCWSTR subkey,
                                         WCHAR* path, DWORD capacity);
// The calls below that take a `transaction` (a handle of CreateTransaction, or null) open the printer's keys in it:
// what they write is stored with the transaction's commit, and what they read includes its changes.

// Opens or creates the printer's per-user key (or its subkey), making and storing the id when missing. 1 with
// the key (caller closes), 0 on failure.
[[nodiscard]] int store_OpenUserSubkey(HANDLE printer, DriverContext* context, LPCWSTR subkey, HKEY* key,
                                       HANDLE transaction = nullptr);

// Reads a value of the printer's per-user key (opened, never created) into a new zero-filled global block
// (GlobalFree). 0 ok; 1 no id, root, key or value, or a value of another type; -1 bad arguments or no memory.
[[nodiscard]] int store_ReadUserValueAlloc(HANDLE printer, DriverContext* context, BYTE** buffer, DWORD* size,
                                           DWORD type, LPCWSTR subkey, LPCWSTR valueName,
                                           HANDLE transaction = nullptr);
// The same into the caller's buffer of `capacity` bytes; -1 for a null destination or a stored value larger than
// the capacity. *size (optional) receives the stored size.
[[nodiscard]] int store_ReadUserValue(HANDLE printer, DriverContext* context, void* destination, DWORD capacity,
                                      DWORD type, LPCWSTR subkey, LPCWSTR valueName, DWORD* size = nullptr,
                                      HANDLE transaction = nullptr);
// Writes a value into the printer's per-user key (purging keys of deleted printers first) and stamps the main
// key's default value with the printer's attributes when it has none. 1 ok, 0 failure.
[[nodiscard]] int store_WriteUserValue(HANDLE printer, DriverContext* context, const void* data, DWORD size,
                                       DWORD type, LPCWSTR subkey, LPCWSTR valueName, HANDLE transaction = nullptr);
// 1 when the printer's "UserSettingInfo" value was deleted / is present.
int store_DeleteUserSettingInfo(HANDLE printer, DriverContext* context);
int store_HasUserSettingInfo(HANDLE printer, DriverContext* context);
// With a printer: deletes its key when the key's default value carries PRINTER_ATTRIBUTE_LOCAL (1/0). With
// null: deletes every id key under the root whose id belongs to no local printer and whose default value carries
// the LOCAL bit; the number deleted. Nothing is deleted when the local printers cannot all be listed, opened
// and read, since a key of such a printer cannot be told from a stale one.
int store_PurgeUserKeys(HANDLE printer, DriverContext* context);
// Copies values and, recursively, subkeys. 1 ok, 0 when a value cannot be read or a key cannot be created.
int store_CopyRegistryTree(HKEY destination, HKEY source);
// Deletes the subkey with all its subkeys. 1 ok.
int store_DeleteRegistryTree(HKEY key, LPCWSTR subkey);

// ---- UserSettingInfo -----------------------------------------------------------------------------------------------

// 1 when the setting belongs to one of the three blocks.
int store_IsUserSettingId(WORD id);
// A version-4 record from the PrinterData: header, model name, sizes, flags 7 and the blocks. 1, 0 on failure.
[[nodiscard]] int store_CollectUserSettings(HANDLE printer, DriverContext* context, const void* printerData,
                                            UserSettingInfo* out);
// Sizes, flags 7 and the model's defaults of the block settings (a setting without a default keeps its bytes).
// 1, 0 on a database error.
[[nodiscard]] int store_DefaultUserSettings(HANDLE printer, DriverContext* context, UserSettingInfo* out);
// Writes the selected blocks into the PrinterData by id. 1, 0 at the first failing write.
[[nodiscard]] int store_ApplyUserSettings(void* printerData, const UserSettingInfo* record, WORD selector);
// Converts a stored record of `bytes` bytes (versions 1-4) onto `out`, which holds a defaults record. Every text
// field of the result keeps a terminator. 1, or 0 for another version or a record shorter than its layout.
[[nodiscard]] int store_ConvertUserSettingInfo(const void* old, DWORD bytes, UserSettingInfo* out, int convert);
// Per-user copy, else the printer-wide copy (block A only, without its secret fields), else the defaults. 1 ok.
[[nodiscard]] int store_LoadUserSettingInfo(HANDLE printer, DriverContext* context, UserSettingInfo* out,
                                            WORD selector, int convert);
// USI_PRINTER_WIDE: printer-wide chunked copy with the selector's flags, secret fields left empty. Otherwise the
// user's copy; a partial selector keeps the other blocks of the stored copy. 1 ok, 0 failure.
[[nodiscard]] int store_SaveUserSettingInfo(HANDLE printer, DriverContext* context, const UserSettingInfo* record,
                                            WORD selector);
// Resets block C of the PrinterData to the defaults when settings 5168 or 5169 differ from the printer's stored
// PrinterData. 1 ok with *changed, 0 failure.
[[nodiscard]] int store_ResyncUserIdentity(HANDLE printer, DriverContext* context, void* printerData, int* changed);
