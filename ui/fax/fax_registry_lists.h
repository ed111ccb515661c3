// Small per-user lists of the fax pages kept as numbered registry values under HKEY_CURRENT_USER (the base name
// followed by the entry number from 1: "COLUMN_WIDTH1" ... "COLUMN_WIDTH4"), and the saved sender record with its
// two stored forms.
#pragma once

#include <cstddef>

#include "win/types.h"

// Base names and fixed sub-keys of the lists.
inline constexpr WCHAR kFaxColumnWidthBase[] = u"COLUMN_WIDTH";
inline constexpr WCHAR kFaxAddressBookBase[] = u"ADDRESSBOOK_FILENAME";
inline constexpr WCHAR kFaxFormPathBase[] = u"MLQ_FAX_FORMPATH";
inline constexpr WCHAR kFaxSenderBase[] = u"MLQ_FAX_SENDER";
inline constexpr WCHAR kFaxFormPathSubkey[] = u"Fendral\\CoverSheetForms";
inline constexpr WCHAR kFaxSenderSubkey[] = u"Fendral\\SenderInfo";
inline constexpr WCHAR kFaxSecondFormSuffix[] = u"2";  // the second sender form lives under the key path + "2"

// Resource strings naming sub-keys.
constexpr UINT FAX_IDS_COLUMN_WIDTH_SUBKEY = 5209;
constexpr UINT FAX_IDS_ADDRESS_BOOK_SUBKEY = 4649;

// Entries a write may leave behind: the deletion after a write stops at this entry.
constexpr int FAX_LIST_MAX_ENTRIES = 10;

// Caller buffer sizes in bytes.
constexpr DWORD FAX_COLUMN_WIDTH_BYTES = 42;
constexpr DWORD FAX_ADDRESS_BOOK_PATH_BYTES = 522;
constexpr DWORD FAX_FORM_PATH_BYTES = 258;

// Text fields of the sender record in UTF-16 units, terminator included.
constexpr int FAX_SENDER_NAME_CHARS = 41;
constexpr int FAX_SENDER_TEXT1820_CHARS = 41;
constexpr int FAX_SENDER_TEXT1821_CHARS = 209;
constexpr int FAX_SENDER_TEXT1822_CHARS = 31;
constexpr int FAX_SENDER_TEXT1823_CHARS = 31;
constexpr int FAX_SENDER_TEXT1876_CHARS = 129;
constexpr int FAX_SENDER_TEXT1876_COPY_CHARS = 127;  // taken from the second form, before its terminator

// A saved sender: the second stored form; the first form is its first 706 bytes.
struct FaxSenderInfo {
  WCHAR name[FAX_SENDER_NAME_CHARS];           // [1819] the key by which senders are matched
  WCHAR text1820[FAX_SENDER_TEXT1820_CHARS];   // [1820]
  WCHAR text1821[FAX_SENDER_TEXT1821_CHARS];   // [1821] several lines
  WCHAR text1822[FAX_SENDER_TEXT1822_CHARS];   // [1822]
  WCHAR text1823[FAX_SENDER_TEXT1823_CHARS];   // [1823]
  WCHAR text1876[FAX_SENDER_TEXT1876_CHARS];   // [1876] second form only
  DWORD confirmed;                             // second form only: 1 confirmed, 0 needs confirmation
};
static_assert(sizeof(FaxSenderInfo) == 968);
static_assert(offsetof(FaxSenderInfo, text1820) == 82 && offsetof(FaxSenderInfo, text1821) == 164);
static_assert(offsetof(FaxSenderInfo, text1822) == 582 && offsetof(FaxSenderInfo, text1823) == 644);
static_assert(offsetof(FaxSenderInfo, text1876) == 706 && offsetof(FaxSenderInfo, confirmed) == 964);

constexpr DWORD FAX_SENDER_FIRST_FORM_BYTES = offsetof(FaxSenderInfo, text1876);
constexpr DWORD FAX_SENDER_SECOND_FORM_BYTES = sizeof(FaxSenderInfo);

// Answers of the readers besides the count.
constexpr int FAX_LIST_NO_MEMORY = -1;

// Reads values 1..count of the key into buffers[0..count-1], each `bufferBytes` bytes, and stops at the first
// value that is missing, not REG_SZ, or does not fit its buffer with a terminator (a list ends at a gap). The
// number read; 0 when the key cannot be opened; FAX_LIST_NO_MEMORY.
[[nodiscard]] int fax_ReadStringList(LPCWSTR keyPath, LPCWSTR baseName, WCHAR* const* buffers, DWORD bufferBytes,
                                     int count);
// Writes texts[0..count-1] as REG_SZ values 1..count (the key created when missing) and deletes the values after
// them up to entry FAX_LIST_MAX_ENTRIES. In a low-integrity or protected-mode process nothing is written, a trace
// line says so, and the answer is 1 as if written. 0 when the key cannot be opened or created, memory runs out or
// a write fails.
[[nodiscard]] int fax_WriteStringList(LPCWSTR keyPath, LPCWSTR baseName, const WCHAR* const* texts, int count);
// Reads up to `count` senders: the first forms from the key (exactly 706-byte REG_BINARY values, stopping at the
// first that is not) and the second forms from the key path + "2" (968-byte REG_BINARY values; others are
// skipped). Each record is its first form with flag 1; a second form of the same name adds its text 1876 and,
// when that text is not empty and the form differs from the first or is not confirmed, clears the flag. Every
// text field of a record read is terminated within its field. The number read; 0 when the first key cannot be
// opened; FAX_LIST_NO_MEMORY.
[[nodiscard]] int fax_ReadRecordList(LPCWSTR keyPath, LPCWSTR baseName, FaxSenderInfo* records, int count);
// Writes the first 706 bytes of each record to the key and all 968 bytes to the key path + "2", then deletes
// the values after them in both keys. Skipped as fax_WriteStringList is. 1; 0 when a key cannot be opened or
// created, memory runs out or a write fails.
[[nodiscard]] int fax_WriteRecordList(LPCWSTR keyPath, LPCWSTR baseName, const FaxSenderInfo* records, int count);

// 1 when the process must leave the user's registry alone: browser protected mode or a low integrity level.
[[nodiscard]] int fax_RegistryWritesBlocked();
