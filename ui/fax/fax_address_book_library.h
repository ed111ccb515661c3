// What the driver and the outside address-book library exchange: the block naming the address-book file, the
// recipient record in the system code page, the feature flags and the one export the driver calls. Plain
// records, so that a library built apart from the driver (and the tests' stand-in) can take this header.
#pragma once

#include <cstddef>
#include <cstdint>

// Field sizes in bytes, terminator included.
constexpr int AB_PATH_BYTES = 261;
constexpr int AB_DESTINATION_BYTES = 129;
constexpr int AB_NAME_BYTES = 41;
constexpr int AB_COMPANY_BYTES = 83;
constexpr int AB_BOX_CODE_BYTES = 5;
constexpr int AB_CODE_LIST_BYTES = 60;
constexpr int AB_EXTRA_TEXT_BYTES = 21;

#pragma pack(push, 1)
// The address-book file, the help file and the library's own registry key, all in the system code page.
struct AddressBookBlock {
  char filePath[AB_PATH_BYTES];
  char helpPath[AB_PATH_BYTES];
  char keyPath[AB_PATH_BYTES];  // under HKEY_CURRENT_USER
  int32_t languageId;           // the resource language
};

// One recipient; 16-bit fields at odd offsets, texts NUL-terminated within their fields.
struct AddressBookRecipient {
  uint16_t kind;
  char destination[AB_DESTINATION_BYTES];
  uint16_t prefixChoice;
  char name[AB_NAME_BYTES];
  char company[AB_COMPANY_BYTES];
  uint16_t sendOption;  // the library's numbering: driver 0, 1, 2 = library 0, 2, 1
  uint16_t boxMode;
  uint16_t boxNumber;
  char boxCode[AB_BOX_CODE_BYTES];
  char reserved[4];     // zero
  uint16_t codeListNumber;
  uint16_t codeListOption;
  char codeList[AB_CODE_LIST_BYTES];
  char extraText1[AB_EXTRA_TEXT_BYTES];
  char extraText2[AB_EXTRA_TEXT_BYTES];
};
#pragma pack(pop)
static_assert(sizeof(AddressBookBlock) == 787 && offsetof(AddressBookBlock, languageId) == 783);
static_assert(offsetof(AddressBookBlock, helpPath) == 261 && offsetof(AddressBookBlock, keyPath) == 522);
static_assert(sizeof(AddressBookRecipient) == 378);
static_assert(offsetof(AddressBookRecipient, destination) == 2 && offsetof(AddressBookRecipient, prefixChoice) == 131);
static_assert(offsetof(AddressBookRecipient, name) == 133 && offsetof(AddressBookRecipient, company) == 174);
static_assert(offsetof(AddressBookRecipient, sendOption) == 257 && offsetof(AddressBookRecipient, boxMode) == 259);
static_assert(offsetof(AddressBookRecipient, boxNumber) == 261 && offsetof(AddressBookRecipient, boxCode) == 263);
static_assert(offsetof(AddressBookRecipient, reserved) == 268);
static_assert(offsetof(AddressBookRecipient, codeListNumber) == 272 &&
              offsetof(AddressBookRecipient, codeListOption) == 274);
static_assert(offsetof(AddressBookRecipient, codeList) == 276 && offsetof(AddressBookRecipient, extraText1) == 336);
static_assert(offsetof(AddressBookRecipient, extraText2) == 357);

// Feature flags the library is given.
constexpr uint32_t AB_FLAG_SEND_OPTION_TWO = 0x01;  // PrinterData setting 4112 is on
constexpr uint32_t AB_FLAG_DIAL_MODE_MODEL = 0x02;
constexpr uint32_t AB_FLAG_DIAL_MODE_CARD = 0x04;
constexpr uint32_t AB_FLAG_PHONE_BOOK_EXPANSION = 0x08;
constexpr uint32_t AB_FLAG_FAX_KIT = 0x10;
constexpr uint32_t AB_FLAG_SIP_FAX = 0x20;
constexpr uint32_t AB_FLAG_FIXED_KIND = 0x40;

// Answers of the export.
constexpr int32_t AB_RESULT_OK = 0;         // the array holds the new list
constexpr int32_t AB_RESULT_CANCELLED = -1; // nothing changed
constexpr int32_t AB_RESULT_REFUSED_1 = 1;  // refusals the driver reports
constexpr int32_t AB_RESULT_REFUSED_3 = 3;

// (owner window, block, flags, ANSI dial prefixes (22 bytes), maximum, recipients with room for the maximum,
// in: the number in the array / out: the number left there, reserved null).
using FaxRecipShowDialogFn = int32_t (*)(void* owner, const AddressBookBlock* block, uint32_t flags,
                                         const void* prefixes, uint32_t maximum, AddressBookRecipient* recipients,
                                         int32_t* count, void* reserved);
constexpr char AB_EXPORT_SHOW_DIALOG[] = "FaxRecipShowDialog";
