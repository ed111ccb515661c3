// Stored entries (stamps, fax senders, paper margins, fax recipients) loaded into and stored from the settings,
// the UserSettingInfo exchange, the fax recipient count and the widening of an old settings record.
#pragma once

#include <cstddef>

#include "dataaccess/dma_context.h"
#include "win/types.h"

// Entry states of an entry list.
constexpr BYTE kDmaEntryEmpty = 0;
constexpr BYTE kDmaEntryValid = 1;
constexpr BYTE kDmaEntryDeleted = 2;

// Apply modes: 0 the entry named (or at the position), 1 the last entry of the list.
constexpr DWORD kDmaApplyByName = 0;
constexpr DWORD kDmaApplyLast = 1;

// The extension block as a document-property blob carries it: NDevHeader (version at 16, length at 20), block.
constexpr DWORD kDmaBlobVersionOffset = 16;
constexpr DWORD kDmaBlobLengthOffset = 20;
constexpr DWORD kDmaBlobBlockOffset = 24;
constexpr DWORD kDmaBlockBytes = 4256;
constexpr DWORD kDmaMinimumBlobBytes = kDmaBlobBlockOffset + kDmaBlockBytes;  // 4280

// The UserSettingInfo record of version 4; older versions (1-3) are read as 484, 556 and 978 bytes.
constexpr DWORD kDmaUserSettingInfoBytes = 984;

// For type 5, `name` carries the 1-based position in its low 16 bits instead of a text pointer.
//
// Loads an entry into the settings: a valid entry by name (types 2, 3, 4, 7) or position (5). 1; -10 bad
// context, list or value; -19 type; -20 position; -21 / -22 no entry of that name.
MIREL_EXPORT DMARESULT DMA_AccessibleData(DmaContext* context, DWORD type, LPCSTR name);
// Stores the settings into an entry (mode 0 by name or position, 1 the last entry), names it and marks it
// valid. 1; -10 (also mode 1 on an empty list and names that cannot be stored); -19; -20; -21; -22; -23 mode.
MIREL_EXPORT DMARESULT DMA_ApplyData(DmaContext* context, DWORD type, DWORD mode, LPCSTR name);
// Marks the named entry deleted (types 2, 3, 4, 7). 1; -10; -19; -21; -22.
MIREL_EXPORT DMARESULT DMA_DeleteData(DmaContext* context, DWORD type, LPCSTR name);
// The entry's name as ANSI text (type 4: the paper id in decimal). Size protocol in *length with the
// terminator: 1, or -5 with the size needed; -10; -19.
MIREL_EXPORT DMARESULT DMA_GetNameFromInfo(const BYTE* entry, DWORD type, DWORD* length, LPSTR buffer);

// The 984-byte UserSettingInfo filled from the PrinterData. No record with *length 0: *length = 984 and -5.
MIREL_EXPORT DMARESULT DMA_GetUserSettingInfo(DmaContext* context, void* record, DWORD* length);
// Writes the blocks of a UserSettingInfo (versions 1-4, converted to 4) into the PrinterData. 1 / -10.
MIREL_EXPORT DMARESULT DMA_SetUserSettingInfo(DmaContext* context, const void* record);

// The recipient count of a fax list tagged "FDRL001". 1 / -10.
MIREL_EXPORT DMARESULT DMA_GetFaxAddressNum(const BYTE* faxList, WORD* count);
// Sets setting 380 and the fax list's count to count (or 380 + count when relative). The count must lie between
// 0 and the number of recipient entries of the context. 1 / -10.
MIREL_EXPORT DMARESULT DMA_SetFaxAddressNum(DmaContext* context, LONG count, DWORD relative);

// Widens a SettingsRecord and its blob whose extension block is older or shorter than 4256 bytes with the
// printer's stored "N_Dev" block. The record and the blob must be GlobalAlloc blocks: both are replaced by new
// ones and the old ones freed. The blob must hold at least 4280 bytes and a block length of at most 4256 that
// fits it. 1 (also when nothing is to do); -10 with nothing changed.
MIREL_EXPORT DMARESULT DMA_CheckAndUpdateNonDev(HANDLE printer, DmaContext* context, BYTE** blob, DWORD* blobSize);
