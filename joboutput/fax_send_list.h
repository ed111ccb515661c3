// The fax send list: its header and recipient records, load and save of the list, and its packing to and from
// the recipient list of a FaxSendBlock.
#pragma once

#include <cstddef>

#include "joboutput/keyed_list.h"
#include "win/types.h"

struct DriverContext;

// Text fields in UTF-16 units, terminator included.
constexpr int FAX_NUMBER_CHARS = 129;
constexpr int FAX_NAME_CHARS = 41;
constexpr int FAX_COMPANY_CHARS = 83;
constexpr int FAX_BOX_CODE_CHARS = 9;     // 18 bytes
constexpr int FAX_CODE_LIST_CHARS = 60;
constexpr int FAX_EXTRA_TEXT_CHARS = 21;
constexpr int FAX_TITLE_CHARS = 41;     // header text 1: the cover-sheet title
constexpr int FAX_COMMENT_CHARS = 671;  // header text 2: the cover-sheet comment

// Recipient kinds.
constexpr WORD FAX_KIND_NUMBER = 0;
constexpr WORD FAX_KIND_CODE = 1;     // abbreviated-dial code; written quoted
constexpr WORD FAX_KIND_ADDRESS = 2;  // address of the SIP fax option; no dial prefix, routing digit 2

// Dial prefix choice.
constexpr WORD FAX_PREFIX_B = 1;
constexpr WORD FAX_PREFIX_A = 2;

// Sub-address modes.
constexpr WORD FAX_BOX_MODE_BOX = 1;
constexpr WORD FAX_BOX_MODE_CODE_LIST = 2;

// One destination, stored byte for byte in send lists (742 bytes, little-endian, texts NUL-terminated).
struct FaxRecipient {
  WORD kind;                             // FAX_KIND_*                    [1794]
  WCHAR number[FAX_NUMBER_CHARS];        // number, code or address       [1795]
  WORD prefixChoice;                     // FAX_PREFIX_*, other: none     [1796]
  WCHAR name[FAX_NAME_CHARS];            //                               [1797]
  WCHAR company[FAX_COMPANY_CHARS];      // second recipient text         [1798]
  WORD sendOption;                       // option 3 code: 0, 1, 2        [1810]
  WORD boxMode;                          // FAX_BOX_MODE_*                [1811]
  WORD boxNumber;                        // mode 1 code                   [1812]
  WCHAR boxCode[FAX_BOX_CODE_CHARS];     // mode 1 text                   [1813]
  WORD codeListNumber;                   // mode 2 code                   [1814]
  WORD codeListOption;                   // mode 2 flag                   [1815]
  WCHAR codeList[FAX_CODE_LIST_CHARS];   // items of 1-2 characters, "," [1816]
  WCHAR extraText1[FAX_EXTRA_TEXT_CHARS];  // option 5 text               [1817]
  WCHAR extraText2[FAX_EXTRA_TEXT_CHARS];  // option 6 text               [1818]
};
static_assert(sizeof(FaxRecipient) == 742);
static_assert(offsetof(FaxRecipient, number) == 2 && offsetof(FaxRecipient, prefixChoice) == 260);
static_assert(offsetof(FaxRecipient, name) == 262 && offsetof(FaxRecipient, company) == 344);
static_assert(offsetof(FaxRecipient, sendOption) == 510 && offsetof(FaxRecipient, boxMode) == 512);
static_assert(offsetof(FaxRecipient, boxNumber) == 514 && offsetof(FaxRecipient, boxCode) == 516);
static_assert(offsetof(FaxRecipient, codeListNumber) == 534 && offsetof(FaxRecipient, codeListOption) == 536);
static_assert(offsetof(FaxRecipient, codeList) == 538 && offsetof(FaxRecipient, extraText1) == 658);
static_assert(offsetof(FaxRecipient, extraText2) == 700);

// The head of every send list; the records follow at 1442 + n x 742, oldest first.
struct FaxListHeader {
  WCHAR tag[8];  // "FDRL001"
  WORD count;
  WCHAR title[FAX_TITLE_CHARS];
  WCHAR comment[FAX_COMMENT_CHARS];
};
static_assert(sizeof(FaxListHeader) == 1442);
static_assert(offsetof(FaxListHeader, count) == 16 && offsetof(FaxListHeader, title) == 18);
static_assert(offsetof(FaxListHeader, comment) == 100);

constexpr DWORD FAX_HEADER_BYTES = sizeof(FaxListHeader);
constexpr DWORD FAX_RECIPIENT_BYTES = sizeof(FaxRecipient);
constexpr WORD FAX_MAX_RECIPIENTS = 0xFFFF;  // the header's count field
inline constexpr WCHAR kFaxListTag[8] = u"FDRL001";

// Bytes of a send list of `count` recipients.
constexpr DWORD fjob_SendListBytes(DWORD count) { return FAX_HEADER_BYTES + count * FAX_RECIPIENT_BYTES; }

// The fax part of a property-sheet snapshot: the two header texts and the recipients (FaxRecipient records,
// key 0, subkey 0xFFFF, each a 742-byte global block owned by the block's owner).
struct FaxSendBlock {
  WCHAR title[FAX_TITLE_CHARS];
  WCHAR comment[FAX_COMMENT_CHARS];
  KeyedList* recipients;
};
static_assert(offsetof(FaxSendBlock, comment) == 82);

// ---- Send-list blocks --------------------------------------------------------------------------------------

// A new global block holding a copy of `source` (`length` bytes), or without a source the printer's stored
// send list. Null when there is none, the tag is not "FDRL001", the length is below the header or the header
// count needs more bytes than there are. *count (optional) receives the header count.
[[nodiscard]] BYTE* fjob_LoadSendList(HANDLE printer, const void* unused, DWORD length, const void* source,
                                      WORD* count);
// Frees a block of fjob_LoadSendList (null allowed); 1.
int fjob_FreeSendList(void* block);
// Writes `bytes` of the block to an existing file (truncated, never created), or without a file name to the
// printer data. 1, 0 on failure.
[[nodiscard]] int fjob_SaveSendList(HANDLE printer, const void* unused, LPCWSTR fileName, const void* block,
                                    DWORD bytes);
// 1 when the block is a send list whose header count fits `length` bytes.
[[nodiscard]] int fjob_CheckSendList(const void* block, SIZE_T length);
// Copies the header / entry `index` of a global send-list block (as fjob_LoadSendList hands out). 1; 0 for a
// null block, a block whose size does not hold its count, or an index not below the count.
[[nodiscard]] int fjob_GetSendListHeader(const void* block, FaxListHeader* header);
[[nodiscard]] int fjob_GetSendListEntry(const void* block, DWORD index, FaxRecipient* entry);

// ---- Packing -----------------------------------------------------------------------------------------------

// A new zero-filled global block (GlobalFree) with the send list of the FaxSendBlock, oldest recipient first.
// 1 with the block and its size; 0 for a missing list, a list shorter than its count, more recipients than the
// header counts, or no memory.
[[nodiscard]] int fjob_PackSendList(const FaxSendBlock* fax, BYTE** block, DWORD* bytes);
// Copies the header texts of a send list of `length` bytes into the FaxSendBlock and adds a 742-byte copy of
// every entry to its recipient list so that the list keeps the stored order. 1; 0 for a malformed list or a
// failed allocation (entries already added stay).
[[nodiscard]] int fjob_UnpackSendList(const void* block, SIZE_T length, FaxSendBlock* fax);

#if !defined(MIREL_BUILD_RENDER)
// Packs the recipients (with a FaxSendBlock) and stores the send list with the extension block, TMBInfo and
// SPInfo (store_SaveDocPropBlocks). A printer handle or a file name is needed, and the extension block. 1/0.
[[nodiscard]] int fjob_SaveBlocksWithSendList(HANDLE printer, DriverContext* context, LPCWSTR fileName,
                                              int storeCode, const FaxSendBlock* fax, const void* extension,
                                              const void* tmbInfo, DWORD tmbLength, const void* spInfo,
                                              DWORD spLength);
// Loads the blocks (store_LoadDocPropBlocks) and, with a FaxSendBlock, adds the stored recipients. 1/0.
[[nodiscard]] int fjob_LoadBlocksWithSendList(HANDLE printer, DriverContext* context, LPCWSTR fileName,
                                              int storeCode, FaxSendBlock* fax, void* extension, void** tmbInfo,
                                              DWORD* tmbLength, void** spInfo, DWORD* spLength);
#endif

// ---- Provided by the settings stores -----------------------------------------------------------------------
// Chunked printer data "FaxSendList" (every build) and the document-property blocks (user-interface and
// data-access builds).
int store_SaveFaxSendList(HANDLE printer, const void* block, DWORD size);
int store_LoadFaxSendList(HANDLE printer, void** block, DWORD* size);
int store_SaveDocPropBlocks(HANDLE printer, DriverContext* context, LPCWSTR fileName, int storeCode,
                            const void* faxList, DWORD faxListSize, const void* extension, const void* tmbInfo,
                            DWORD tmbLength, const void* spInfo, DWORD spLength);
int store_LoadDocPropBlocks(HANDLE printer, DriverContext* context, LPCWSTR fileName, int storeCode,
                            void** faxList, void* extension, void** tmbInfo, DWORD* tmbLength, void** spInfo,
                            DWORD* spLength);
