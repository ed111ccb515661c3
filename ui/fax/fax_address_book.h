// Recipients from address-book files: the address-book combo of the fax page with the user's ten most recent
// files, browsing for a file, reading it through the outside address-book library (loaded by name from the
// driver folder) and the program a registry value names.
#pragma once

#include "joboutput/fax_send_list.h"
#include "ui/core/page_tables.h"
#include "ui/fax/fax_address_book_library.h"
#include "win/types.h"

// Controls of the fax page.
constexpr int FAX_IDC_READ_ADDRESS_BOOK = 4005;
constexpr int FAX_IDC_ADDRESS_BOOK_COMBO = 4008;
constexpr int FAX_IDC_ADDRESS_BOOK_LABEL = 4035;
constexpr int FAX_IDC_BROWSE_ADDRESS_BOOK = 4009;
constexpr int FAX_IDC_ENTRY_FOCUS = 4020;
constexpr int FAX_IDC_LAUNCH_PROGRAM = 4041;

// Settings.
constexpr WORD FAX_SET_ADDRESS_BOOK_FILE = 1799;     // text of 261 characters; a leading ":" is a mark
constexpr WORD FAX_SET_RECIPIENT_COUNT = 380;
constexpr DWORD FAX_ADDRESS_BOOK_PATH_CHARS = 261;
constexpr WCHAR FAX_ADDRESS_BOOK_MARK = u':';

// Resource strings.
constexpr UINT FAX_IDS_ADDRESS_BOOK_FILTER = 4523;
constexpr UINT FAX_IDS_ADDRESS_BOOK_EXTENSION = 4524;
constexpr UINT FAX_IDS_LAUNCH_FAILED = 4624;
constexpr UINT FAX_IDS_ADDRESS_BOOK_KEY = 4639;
constexpr UINT FAX_IDS_ADDRESS_BOOK_REFUSED_1 = 5007;
constexpr UINT FAX_IDS_ADDRESS_BOOK_REFUSED_3 = 5008;
constexpr UINT FAX_IDS_ADDRESS_BOOK_BAD_NAME = 5041;

// The model file name (selector 10) of the library; ".dll" follows it.
constexpr WORD FAX_ADDRESS_BOOK_LIBRARY_SELECTOR = 10;

// ---- Records -----------------------------------------------------------------------------------------------

// The library's form of a recipient: texts in the system code page cut to their fields, never inside a
// double-byte character. 1; 0 when the send option has no translation.
int fax_RecipientToLibrary(const FaxRecipient* record, AddressBookRecipient* out);
// The driver's form of a library record; texts are read only within their fields. 1; 0 when the send option
// has no translation.
int fax_RecipientFromLibrary(const AddressBookRecipient* record, FaxRecipient* out);
// A new zero-filled array (GlobalFree) with room for max(room, list count) recipients holding the list, the
// first recipient added first; *count the list count and *capacity the room. Null when a record cannot be
// translated, the list is broken or memory runs out.
[[nodiscard]] AddressBookRecipient* fax_ExportRecipientList(const KeyedList* list, DWORD room, DWORD* count,
                                                         DWORD* capacity);
// Replaces the list by new records made from array[0..count-1] (array order becomes insertion order). The list
// changes only when every entry is translated and stored: 1; 0 with the list as it was.
[[nodiscard]] int fax_ImportRecipientList(KeyedList* list, const AddressBookRecipient* array, DWORD count);

// What the library handed back in an array of `room` entries: its count cut to the room, imported. The number
// taken; -1 for a negative count or a failed import (the list as it was).
[[nodiscard]] LONG fax_TakeLibraryRecipients(KeyedList* list, const AddressBookRecipient* array, DWORD room,
                                             int32_t returned);

// ---- The library --------------------------------------------------------------------------------------------

// The library's path: the driver folder and the model's bare file name with ".dll". 1; 0 when the name is
// missing or not a bare file name, or the path would be longer than 260 characters.
int fax_GetAddressBookLibraryPath(HWND page, WCHAR* path, DWORD capacity);
// The feature flags of the page's sheet; 1, 0 when an option cannot be read.
int fax_CollectAddressBookFlags(HWND page, uint32_t* flags);
// Runs the library's address-book dialog on the file (without the ":" mark) for the recipient list of the
// page's session. 1 handled (also a cancel or a refusal the user was told of); 0 a failure (the list as it was).
int fax_RunAddressBook(HWND page, LPCWSTR path);
// Reads the HKEY_LOCAL_MACHINE value (a terminated REG_SZ) named by string `valueId` under the key of string
// `keyId`, appends string `suffixId` and opens the result as a program. 1 when it started.
int fax_LaunchRegisteredProgram(HMODULE resource, UINT keyId, UINT valueId, UINT suffixId);

// ---- The address-book combo --------------------------------------------------------------------------------

// Fills the combo from the user's list and the current file; the most recent file becomes the current one. A
// combo with no file to offer is dimmed with its label (here and at every choice below).
int fax_FillAddressBookCombo(ItemContext* context);
// Writes the user's list of recent files from the combo and the current file.
int fax_SaveAddressBookMru(ItemContext* context);
// Chooses the combo entry equal to the current file or shows it as the combo's text; Read follows.
int fax_SelectAddressBookEntry(ItemContext* context);

// Item handlers of the fax page.
LONG_PTR fax_AddressBookComboProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_BrowseButtonProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_ReadAddressBookButtonProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR fax_LaunchButtonProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
