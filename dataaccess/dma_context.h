// The caller-built context of the data-access exports, their result codes, record sizes and the export list.
#pragma once

#include <cstddef>

#include "win/records.h"
#include "win/types.h"

// Results shared by every DMA_ export: 1 for success, a negative code otherwise.
enum : LONG {
  DMA_OK = 1,
  DMA_ERR_UNMAPPED = -1,        // external id maps to no setting (or no fax list for 0xA001/0xA002)
  DMA_ERR_TEXT_ID = -2,         // a text id passed to a numeric or font call
  DMA_ERR_NOT_TEXT = -3,        // a text or font call on a setting of another type
  DMA_ERR_BUFFER = -5,          // buffer missing or too small; the needed size is returned where there is a size
  DMA_ERR_TOO_LONG = -6,        // value too long for its slot
  DMA_ERR_FONT_ID = -7,         // a font setting passed to a numeric or text call
  DMA_ERR_FAILED = -10,         // bad argument or failed read, write or conversion
  DMA_ERR_FILE_OPEN = -13,
  DMA_ERR_FILE_WRITE = -14,
  DMA_ERR_FILE_READ = -15,
  DMA_ERR_FILE_MALFORMED = -16,
  DMA_ERR_ONETIME_CREATE = -17,
  DMA_ERR_ONETIME_WRITE = -18,
  DMA_ERR_ENTRY_TYPE = -19,     // entry type not supported by the call
  DMA_ERR_RECIPIENT = -20,      // fax recipient position not valid
  DMA_ERR_NO_MARGIN = -21,
  DMA_ERR_NO_ENTRY = -22,
  DMA_ERR_APPLY_MODE = -23,
};

// Entry types of the stored-entry lists (and of DMA_QueryStructSize).
enum : DWORD {
  DMA_TYPE_DICTIONARY = 1,  // listing target: every setting of the dictionary
  DMA_TYPE_STAMP = 2,
  DMA_TYPE_FAX_SENDER = 3,
  DMA_TYPE_PAPER_MARGIN = 4,
  DMA_TYPE_FAX_RECIPIENT = 5,
  DMA_TYPE_FAX_LIST = 6,
  DMA_TYPE_FAX_SENDER_EX = 7,
};

constexpr DWORD kDmaStampSize = 308;
constexpr DWORD kDmaFaxSenderSize = 706;
constexpr DWORD kDmaPaperMarginSize = 20;
constexpr DWORD kDmaFaxRecipientSize = 742;
constexpr DWORD kDmaFaxListHeaderSize = 1442;
constexpr DWORD kDmaFaxSenderExSize = 968;

// The fax list header as stored: wide tag, recipient count, two wide header texts.
constexpr size_t kDmaFaxTagOffset = 0;
constexpr size_t kDmaFaxTagBytes = 16;
constexpr size_t kDmaFaxCountOffset = 16;
constexpr size_t kDmaFaxHeader1Offset = 18;
constexpr size_t kDmaFaxHeader1Bytes = 82;     // 40 characters and the terminator
constexpr size_t kDmaFaxHeader2Offset = 100;
constexpr size_t kDmaFaxHeader2Bytes = 1342;   // 670 characters and the terminator
static_assert(kDmaFaxHeader1Offset + kDmaFaxHeader1Bytes == kDmaFaxHeader2Offset);
static_assert(kDmaFaxHeader2Offset + kDmaFaxHeader2Bytes == kDmaFaxListHeaderSize);

constexpr size_t kDmaModelNameBytes = 260;

// One list of stored entries: count, entry size, one state byte per entry (0 empty, 1 valid, 2 deleted) and
// the first entry.
struct DmaEntryList {
  DWORD count;
  DWORD entrySize;
  BYTE* states;
  BYTE* entries;
};

// Built and owned by the caller; the library reads the model name and the pointers only.
struct DmaContext {
  BYTE reserved0[264];
  CHAR modelName[kDmaModelNameBytes];  // ANSI, terminated
  BYTE* settings;                      // 5848-byte SettingsRecord
  BYTE* printerData;                   // 5440-byte PrinterData record
  BYTE reserved1[8];
  BYTE* faxList;                       // 1442-byte fax list header, followed by its recipients
  DmaEntryList recipients;             // type 5
  DmaEntryList paperMargins;           // type 4
  DmaEntryList stamps;                 // type 2
  DmaEntryList faxSenders;             // type 3
  DmaEntryList faxSendersEx;           // type 7
};
static_assert(offsetof(DmaContext, modelName) == 264);
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(DmaEntryList) == 24);
static_assert(offsetof(DmaContext, settings) == 528 && offsetof(DmaContext, printerData) == 536);
static_assert(offsetof(DmaContext, reserved1) == 544 && offsetof(DmaContext, faxList) == 552);
static_assert(offsetof(DmaContext, recipients) == 560 && offsetof(DmaContext, paperMargins) == 584);
static_assert(offsetof(DmaContext, stamps) == 608 && offsetof(DmaContext, faxSenders) == 632);
static_assert(offsetof(DmaContext, faxSendersEx) == 656);
static_assert(sizeof(DmaContext) == 680);
#else
static_assert(sizeof(DmaEntryList) == 16);
static_assert(offsetof(DmaContext, settings) == 524 && offsetof(DmaContext, printerData) == 528);
static_assert(offsetof(DmaContext, reserved1) == 532 && offsetof(DmaContext, faxList) == 540);
static_assert(offsetof(DmaContext, recipients) == 544 && offsetof(DmaContext, paperMargins) == 560);
static_assert(offsetof(DmaContext, stamps) == 576 && offsetof(DmaContext, faxSenders) == 592);
static_assert(offsetof(DmaContext, faxSendersEx) == 608);
static_assert(sizeof(DmaContext) == 624);
#endif

// One pair of the id listing: the external id and its kind (bit 0 text, bit 1 font; other bits the caller's).
struct DmaIdInfo {
  DWORD externalId;
  DWORD flags;
};
static_assert(sizeof(DmaIdInfo) == 8);
constexpr DWORD kDmaIdFlagText = 0x1;
constexpr DWORD kDmaIdFlagFont = 0x2;

// The exports answer a pointer-sized signed integer: 64 bits in the 64-bit build, 32 in the 32-bit one.
using DMARESULT = LONG_PTR;

// Record size of an entry type (2-7), 0 for any other type.
MIREL_EXPORT DMARESULT DMA_QueryStructSize(DWORD type);

// Whether a setting holds a passcode or password: stored scrambled, never handed back by any export.
bool dma_IsProtectedSetting(WORD settingId);

// Numbers: the setting's value widened to 32 bits.
MIREL_EXPORT DMARESULT DMA_GetValue(DmaContext* context, DWORD externalId, DWORD* value);
MIREL_EXPORT DMARESULT DMA_SetValue(DmaContext* context, DWORD externalId, DWORD value);

// Texts, ANSI on the caller's side. Size protocol: no buffer and *length 0 answers the size in *length with
// DMA_ERR_BUFFER; a buffer too small answers DMA_ERR_BUFFER with the size needed.
MIREL_EXPORT DMARESULT DMA_GetStringData_StrLength(DmaContext* context, DWORD externalId, LPSTR buffer,
                                                   DWORD* length);
MIREL_EXPORT DMARESULT DMA_SetStringData_StrLength(DmaContext* context, DWORD externalId, LPCSTR text);
MIREL_EXPORT DMARESULT DMA_GetStringData(DmaContext* context, DWORD externalId, LPSTR buffer, DWORD* length);
// length: the caller's byte count of the text with its terminator; no more than that is read.
MIREL_EXPORT DMARESULT DMA_SetStringData(DmaContext* context, DWORD externalId, LPCSTR text, DWORD length);

// Fonts: a 60-byte LOGFONTA on the caller's side, a LOGFONTW in the records.
MIREL_EXPORT DMARESULT DMA_GetLogFontData(DmaContext* context, DWORD externalId, LOGFONTA* font, DWORD* length);
MIREL_EXPORT DMARESULT DMA_SetLogFontData(DmaContext* context, DWORD externalId, const LOGFONTA* font,
                                          DWORD length);

// The external ids of a target (1 the dictionary, 2-5 and 7 an entry type's fields). No array: *count
// receives the number of pairs with DMA_ERR_BUFFER. With an array, *count is its capacity in, pairs written out.
MIREL_EXPORT DMARESULT DMA_EnumDMAID_ByTargetInfo(DmaContext* context, DWORD target, WORD* count,
                                                  DmaIdInfo* ids);
