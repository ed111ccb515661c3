// The extension block with its "NDEV001" header, the "TMBINFO" and "SPINFO" information blocks and the fax list,
// stored in printer data (chunked), in the printer's per-user key or in a document-property file.
#pragma once

#include <cstddef>

#include "settings/printer_data_chunks.h"
#include "settings/settings_records.h"
#include "win/types.h"

struct DriverContext;

// Store codes of the block stores.
constexpr int STORE_CODE_PRINTER_DATA = 2;
constexpr int STORE_CODE_USER = 3;

constexpr DWORD STORE_TAG_BYTES = 16;  // UTF-16 tag padded with zero bytes
constexpr DWORD NDEV_VERSION = kDriverVersion;            // 21016
constexpr DWORD NDEV_BLOCK_BYTES = kExtensionBlockSize;   // 4256

// Fax list block: a 1442-byte header tagged "FDRL001" with the u16 recipient count at offset 16, then that many
// 742-byte recipients.
constexpr DWORD FAX_LIST_HEADER_BYTES = 1442;
constexpr DWORD FAX_LIST_RECIPIENT_BYTES = 742;
constexpr DWORD FAX_LIST_COUNT_OFFSET = 16;

// Limits on what is read from outside before anything is allocated. Block values in printer data are bounded
// by the chunk scheme; per-user values get the same bound, and a document-property file a generous one (its
// fax list may be longer than a printer-data value allows).
constexpr DWORD STORE_MAX_BLOCK_VALUE_BYTES = STORE_MAX_CHUNKED_BYTES;
constexpr DWORD STORE_MAX_DOCPROP_FILE_BYTES = 64u * 1024u * 1024u;

struct NDevHeader {
  WCHAR tag[8];    // "NDEV001"
  DWORD version;   // 21016 when written
  DWORD length;    // bytes of the extension block that follow: 4256 when written
};
static_assert(sizeof(NDevHeader) == 24);
static_assert(offsetof(NDevHeader, version) == 16 && offsetof(NDevHeader, length) == 20);

struct InfoBlockHeader {
  WCHAR tag[8];    // "TMBINFO" or "SPINFO"
  DWORD length;    // data bytes that follow (0 allowed)
};
static_assert(sizeof(InfoBlockHeader) == 20);
static_assert(offsetof(InfoBlockHeader, length) == 16);

constexpr DWORD NDEV_HEADER_BYTES = sizeof(NDevHeader);
constexpr DWORD INFO_HEADER_BYTES = sizeof(InfoBlockHeader);

// ---- Whole saves and loads ---------------------------------------------------------------------------------

// Fills the 4256-byte block with the defaults of the printer's model; its first word is 21016. 1, or 0 for a
// null handle or output, or when the context or the defaults cannot be had.
[[nodiscard]] int dmx_BuildDefaultExtensionBlock(HANDLE printer, void* block);

// Saves the blocks to the file (which must exist; it is replaced whole or left as it was), or to store 2 or 3 in
// the order N_Dev, TMBInfo, SPInfo (values written before a failure stay). The extension block is required; a
// null TMBInfo or SPInfo means length 0, a non-null one with length 0 fails; a fax list must be a whole list
// ("FDRL001", exactly 1442 + 742 x count bytes). 1 on success, 0 on failure.
int store_SaveDocPropBlocks(HANDLE printer, DriverContext* context, LPCWSTR fileName, int storeCode,
                            const void* faxList, DWORD faxListSize, const void* extension, const void* tmbInfo,
                            DWORD tmbLength, const void* spInfo, DWORD spLength);
// Loads the blocks from the file, or from store 2 or 3. New fax list, TMBInfo and SPInfo blocks are global
// blocks (GlobalFree) that the caller owns; a missing TMBInfo or SPInfo is empty (null, 0). The fax list output
// is optional (it has no size output: the list's size follows from its count). 1 on success; 0 with every new
// block freed and the outputs null and 0.
int store_LoadDocPropBlocks(HANDLE printer, DriverContext* context, LPCWSTR fileName, int storeCode,
                            void** faxList, void* extension, void** tmbInfo, DWORD* tmbLength, void** spInfo,
                            DWORD* spLength);

// ---- Per-block operations -------------------------------------------------------------------------------------

// N_Dev: header, extension block, then the fax list when given. 1 / 0.
[[nodiscard]] int store_SaveNDev(HANDLE printer, DriverContext* context, int storeCode, const void* extension,
                                 const void* faxList, DWORD faxListSize);
// Loads N_Dev into the 4256-byte block (an older version over the model's defaults); with a fax output also the
// fax list (a new global block, null when none is stored). 1 / 0 (a missing value fails).
[[nodiscard]] int store_LoadNDev(HANDLE printer, DriverContext* context, int storeCode, void* extension,
                                 void** faxList, DWORD* faxListSize);
// TMBInfo / SPInfo: header with the length, then the data (null data means length 0). 1 / 0.
[[nodiscard]] int store_SaveTmbInfo(HANDLE printer, DriverContext* context, int storeCode, const void* data,
                                    DWORD length);
[[nodiscard]] int store_SaveSpInfo(HANDLE printer, DriverContext* context, int storeCode, const void* data,
                                   DWORD length);
// A new global block with the data (null for length 0 or a missing value). 1 / 0.
[[nodiscard]] int store_LoadTmbInfo(HANDLE printer, DriverContext* context, int storeCode, void** data,
                                    DWORD* length);
[[nodiscard]] int store_LoadSpInfo(HANDLE printer, DriverContext* context, int storeCode, void** data,
                                   DWORD* length);

// The document-property file: header and extension block, "TMBINFO" and its data, "SPINFO" and its data, then
// the fax list. The write goes to a new file beside the target that then replaces it, so a failed write leaves
// the old file whole; a missing target is never created. 1 / 0.
[[nodiscard]] int store_WriteDocPropFile(LPCWSTR path, const void* extension, const void* tmbInfo, DWORD tmbLength,
                                         const void* spInfo, DWORD spLength, const void* faxList,
                                         DWORD faxListSize);
// Reads and parses the file (no printer: an older extension block cannot be loaded from a file). Outputs as for
// store_LoadDocPropBlocks; the fax list is read only when asked. 1 / 0 with nothing handed out.
[[nodiscard]] int store_ReadDocPropFile(LPCWSTR path, void* extension, void** faxList, DWORD* faxListSize,
                                        void** tmbInfo, DWORD* tmbLength, void** spInfo, DWORD* spLength);

// Parses the bytes of a document-property file (see store_ReadDocPropFile); the printer (or null) supplies the
// model's defaults for an older extension block. 1 / 0 with nothing handed out.
[[nodiscard]] int store_ParseDocPropBytes(HANDLE printer, const BYTE* data, DWORD size, void* extension,
                                          void** faxList, DWORD* faxListSize, void** tmbInfo, DWORD* tmbLength,
                                          void** spInfo, DWORD* spLength);

// Store 3: "<size name>" (REG_DWORD, 4 bytes) and then "<value name>" (REG_BINARY) in the printer's per-user
// key. 1 / 0.
[[nodiscard]] int store_WriteUserBlock(HANDLE printer, DriverContext* context, const void* data, DWORD size,
                                       LPCWSTR valueName, LPCWSTR sizeName);
// Reads the size value (capped at STORE_MAX_BLOCK_VALUE_BYTES), then the binary value into a new zero-filled
// global block of that size (GlobalFree); a binary value larger than its recorded size is refused.
constexpr int STORE_BLOCK_READ = 0;
constexpr int STORE_BLOCK_ABSENT = 1;
constexpr int STORE_BLOCK_BAD = -1;
[[nodiscard]] int store_ReadUserBlock(HANDLE printer, DriverContext* context, BYTE** data, DWORD* size,
                                      LPCWSTR valueName, LPCWSTR sizeName);
