// Address-book files and the address-book library: the recipient records exchanged with the library, the call
// of its dialog, the combo of recent files, browsing, reading and the registered program.
#include "ui/fax/fax_address_book.h"

#include <cstring>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_text_rules.h"
#include "ui/core/uiu_values.h"
#include "ui/fax/fax_dial_rules.h"
#include "ui/fax/fax_recipient_view.h"
#include "ui/fax/fax_registry_lists.h"
#include "ui/fax/fax_send_block.h"
#include "ui/fax/fax_user_keys.h"
#include "win/commctrl.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/windows.h"

namespace {

// Connects the fax recipient list of a page with address-book files that a separate library opens
// and edits. One setting holds the current file; the combo, the browse button and the read button
// all work through it, and the combo is brought back in step with it after each change. Reading
// first commits the combo's text, then exports the session's recipients into a flat array, runs
// the library's dialog on it and imports what comes back. The recent files are loaded from the
// registry when the page opens and written back when the sheet is applied. A last button starts a
// program registered on the machine.
constexpr UINT kCaptionString = 265;
constexpr int kComboEntries = FAX_LIST_MAX_ENTRIES;
constexpr WORD kComboTextBytes = 260;
constexpr DWORD kMaxPathBytes = 260;
constexpr int kLaunchTextChars = 520;
constexpr LONG kComboSingleClasses[] = {9235, 9220, 9234, 9221, 0};
constexpr LONG kComboDoubleClasses[] = {9222, 0};
constexpr WORD kComboTextFlags = 0x202;

// Driver send option n is library option kSendOptionMap[n], and back.
constexpr uint16_t kSendOptionMap[] = {0, 2, 1};

// The table swaps 1 and 2 and keeps 0, so it is its own inverse and serves both directions: driver
// 1 becomes library 2, and library 2 becomes driver 1. Values from 3 up are refused with *out
// untouched.
bool TranslateSendOption(uint16_t value, uint16_t* out)
{
  if (value >= std::size(kSendOptionMap)) return false;
  *out = kSendOptionMap[value];
  return true;
}

// UTF-16 field to a system-code-page field of `bytes` bytes with its terminator, cut at a character boundary.
void ToAnsiField(const WCHAR* field, size_t chars, char* out, int bytes)
{
  std::memset(out, 0, static_cast<size_t>(bytes));
  const std::u16string text = fax_FieldText(field, chars);
  if (text.empty()) return;
  // Two bytes for each UTF-16 unit are enough for a double-byte code page. If the conversion
  // fails, the field stays empty from the memset above.
  std::string ansi(text.size() * 2 + 1, '\0');
  const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), ansi.data(),
                                    static_cast<int>(ansi.size()), nullptr, nullptr);
  if (n <= 0) return;
  size_t length = 0;
  // Walks whole characters so that a cut never leaves half of a double-byte one. With a field of 4
  // bytes, 3 are usable: the first two-byte character ends at 2, the second would end at 4, so
  // only one is copied.
  for (size_t at = 0; at < static_cast<size_t>(n);) {
    const size_t step = IsDBCSLeadByte(static_cast<BYTE>(ansi[at])) && at + 1 < static_cast<size_t>(n) ? 2 : 1;
    if (at + step > static_cast<size_t>(bytes - 1)) break;
    at += step;
    length = at;
  }
  std::memcpy(out, ansi.data(), length);
}

// A system-code-page field (read only within its bytes) to a UTF-16 field of `chars` characters.
void FromAnsiField(const char* field, int bytes, WCHAR* out, size_t chars)
{
  std::memset(out, 0, chars * sizeof(WCHAR));
  // The bound keeps the scan inside the field even when the library filled it to the last byte
  // without a terminator.
  const size_t length = strnlen(field, static_cast<size_t>(bytes));
  if (length == 0) return;
  std::u16string wide(length + 1, u'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, field, static_cast<int>(length), wide.data(),
                                    static_cast<int>(wide.size()));
  if (n <= 0) return;
  const size_t copy = std::min(static_cast<size_t>(n), chars - 1);
  std::memcpy(out, wide.data(), copy * sizeof(WCHAR));
}

bool ReadPageSetting(HWND page, WORD id, LONG* value)
{
  void* settings = nullptr;
  void* printerData = nullptr;
  return sheet_GetSettingsStores(page, &settings, &printerData) == 1 &&
         ui_ReadSetting(settings, printerData, id, value);
}

// A wide path into a terminated system-code-page field of 261 bytes; false when it has no exact form or is
// longer than 260 bytes (a path is never cut).
bool PathToAnsi(LPCWSTR path, char (&out)[AB_PATH_BYTES])
{
  std::memset(out, 0, sizeof out);
  // A missing or empty path counts as success and gives an empty field, so the address book can be
  // run without a file.
  if (path == nullptr || path[0] == 0) return true;
  char* ansi = nullptr;
  int length = 0;
  if (!uiu_WideToAnsiExact(path, &ansi, &length) || ansi == nullptr) return false;
  const bool fits = length >= 0 && static_cast<DWORD>(length) <= kMaxPathBytes;
  if (fits) std::memcpy(out, ansi, static_cast<size_t>(length));
  GlobalFree(ansi);
  return fits;
}

bool SameTextIgnoringCase(const std::u16string& a, const std::u16string& b)
{
  // Names are compared whole and by the user's locale. A failed comparison answers something other
  // than CSTR_EQUAL and so counts as different.
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

KeyedList* SessionList(HWND page)
{
  FaxSendBlock* block = fax_GetSessionFaxBlock(page);
  return block != nullptr ? block->recipients : nullptr;
}

bool ListLimitOf(HWND page, DWORD* maximum)
{
  WORD mode = FAX_DIAL_MODE_PLAIN;
  if (!fax_GetDialMode(page, &mode)) return false;
  *maximum = static_cast<DWORD>(FAX_LIST_LIMIT);
  if (mode != FAX_DIAL_MODE_CARD) return true;
  const SheetState* state = sheet_GetPageState(page);
  WORD value = 0;
  // In card mode the limit comes from the model's header, and a missing or zero item is a failure.
  // *maximum already holds the general limit by then, so callers must go by the return value.
  if (state == nullptr || state->driver == nullptr ||
      mdb_ReadHeaderItem(state->driver->model, FAX_MODEL_LIST_LIMIT_ITEM, sizeof value, 0, &value) != MDB_OK ||
      value == 0) {
    return false;
  }
  *maximum = value;
  return true;
}

void Warn(HWND page, UINT id)
{
  (void)uiu_ShowMessage(page, static_cast<LONG>(kCaptionString), nullptr, MB_ICONWARNING | MB_OK,
                        static_cast<LONG>(id), nullptr);
}

HWND Combo(HWND page) { return GetDlgItem(page, FAX_IDC_ADDRESS_BOOK_COMBO); }

std::u16string ComboEntry(HWND combo, int index)
{
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length <= 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  (void)SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  // The reported length may be larger than the text, so the string is cut at its terminator;
  // otherwise trailing zeros would stay in it.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

std::vector<std::u16string> ComboEntries(HWND combo)
{
  std::vector<std::u16string> entries;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) entries.push_back(ComboEntry(combo, i));
  return entries;
}

// The setting, not the combo, decides what the current file is; fax_SelectAddressBookEntry copies
// it to the combo, and CommitComboText goes the other way.
std::u16string CurrentFile(ItemContext* context)
{
  return ui_ReadTextSetting(context->settings, FAX_SET_ADDRESS_BOOK_FILE, FAX_ADDRESS_BOOK_PATH_CHARS);
}

bool StoreCurrentFile(ItemContext* context, const std::u16string& text)
{
  return ui_WriteTextSetting(context->settings, FAX_SET_ADDRESS_BOOK_FILE, text, FAX_ADDRESS_BOOK_PATH_CHARS - 1);
}

// Kept apart from StoreCurrentFile because some stores are not reported as a change: taking the
// most recent file on opening, and removing or restoring the mark around the browse dialog.
void RecordFileChange(ItemContext* context)
{
  const WORD id = FAX_SET_ADDRESS_BOOK_FILE;
  (void)ctl_AppendChangedIds(context, &id, 1);
}

void EnableRead(HWND page, const std::u16string& file)
{
  (void)EnableWindow(GetDlgItem(page, FAX_IDC_READ_ADDRESS_BOOK), fax_IsBlankText(file.c_str()) ? FALSE : TRUE);
}

// The combo has something to offer only with a recent file or a current one; empty when the page opens, it is
// dimmed with its label until a file is browsed for. Once offered it stays so: a person who empties its text
// keeps a field to type a file into (it was dimmed under them, and what they typed next was lost).
void EnableCombo(const ItemContext* context, const std::u16string& file, bool opening)
{
  HWND page = context->pageWindow;
  HWND combo = Combo(page);
  const bool offers = SendMessageW(combo, CB_GETCOUNT, 0, 0) > 0 || !fax_IsBlankText(file.c_str());
  const bool editable = sheet_GetContextEditable(context) != 0;
  // With nothing to offer, an editable combo keeps the state it has once the page is open. A
  // read-only context still goes on to be disabled.
  if (!opening && !offers && editable) return;
  const BOOL enabled = offers && editable ? TRUE : FALSE;
  (void)EnableWindow(combo, enabled);
  (void)EnableWindow(GetDlgItem(page, FAX_IDC_ADDRESS_BOOK_LABEL), enabled);
}

std::vector<std::u16string> ReadMru(HWND page)
{
  std::vector<std::u16string> mru;
  const std::u16string key = fax_UserKeyPathOfString(page, FAX_USER_PATH_PRINTER, FAX_IDS_ADDRESS_BOOK_SUBKEY);
  if (key.empty()) return mru;
  // Each entry gets a full-length buffer, and the pointers below lead straight into these strings,
  // so the vector must not change before the registry read is done.
  std::vector<std::u16string> buffers(kComboEntries, std::u16string(FAX_ADDRESS_BOOK_PATH_CHARS, u'\0'));
  WCHAR* pointers[kComboEntries] = {};
  for (int i = 0; i < kComboEntries; ++i) pointers[i] = buffers[static_cast<size_t>(i)].data();
  const int read = fax_ReadStringList(key.c_str(), kFaxAddressBookBase, pointers, FAX_ADDRESS_BOOK_PATH_BYTES,
                                      kComboEntries);
  // Building from the pointer stops at the first terminator, which drops the zero padding of the
  // buffer; copying the strings themselves would keep it.
  for (int i = 0; i < read; ++i) mru.emplace_back(pointers[i]);
  return mru;
}

// Checks the combo's text and takes it as the current file. 0 valid, 1 refused.
LONG CommitComboText(ItemContext* context, bool fromKillFocus)
{
  HWND page = context->pageWindow;
  WCHAR text[kComboTextBytes + 1] = {};
  (void)GetWindowTextW(Combo(page), text, kComboTextBytes + 1);
  LONG answer = 0;
  if (uiu_ValidateTextChars(text, kComboSingleClasses, kComboDoubleClasses, nullptr, nullptr, kComboTextFlags, 0)) {
    // Retyping the same name in other letter case stores nothing and records no change, so the
    // earlier spelling stays.
    if (!SameTextIgnoringCase(text, CurrentFile(context)) && StoreCurrentFile(context, text)) RecordFileChange(context);
  } else {
    // Only a combo losing the focus shows the warning and takes the focus back; the other callers
    // move it to the entry field instead. In both cases the selection call below replaces the
    // refused text with the file last accepted.
    if (fromKillFocus) {
      Warn(page, FAX_IDS_ADDRESS_BOOK_BAD_NAME);
      (void)SetFocus(Combo(page));
    } else {
      (void)SetFocus(GetDlgItem(page, FAX_IDC_ENTRY_FOCUS));
    }
    answer = 1;
  }
  (void)fax_SelectAddressBookEntry(context);
  return answer;
}

// Takes off a single leading mark character, so that the file dialog and the library are given the
// bare path.
std::u16string WithoutMark(std::u16string file)
{
  if (!file.empty() && file[0] == FAX_ADDRESS_BOOK_MARK) file.erase(0, 1);
  return file;
}

}  // namespace

// ---- Records -----------------------------------------------------------------------------------------------

int fax_RecipientToLibrary(const FaxRecipient* record, AddressBookRecipient* out)
{
  if (record == nullptr || out == nullptr) return 0;
  std::memset(out, 0, sizeof *out);
  uint16_t option = 0;
  // An unknown send option is refused before any field is filled, which leaves a zeroed record and
  // makes fax_ExportRecipientList give up the whole export.
  if (!TranslateSendOption(record->sendOption, &option)) return 0;
  out->kind = record->kind;
  ToAnsiField(record->number, FAX_NUMBER_CHARS, out->destination, AB_DESTINATION_BYTES);
  out->prefixChoice = record->prefixChoice;
  ToAnsiField(record->name, FAX_NAME_CHARS, out->name, AB_NAME_BYTES);
  ToAnsiField(record->company, FAX_COMPANY_CHARS, out->company, AB_COMPANY_BYTES);
  out->sendOption = option;
  out->boxMode = record->boxMode;
  out->boxNumber = record->boxNumber;
  ToAnsiField(record->boxCode, FAX_BOX_CODE_CHARS, out->boxCode, AB_BOX_CODE_BYTES);
  out->codeListNumber = record->codeListNumber;
  out->codeListOption = record->codeListOption;
  ToAnsiField(record->codeList, FAX_CODE_LIST_CHARS, out->codeList, AB_CODE_LIST_BYTES);
  ToAnsiField(record->extraText1, FAX_EXTRA_TEXT_CHARS, out->extraText1, AB_EXTRA_TEXT_BYTES);
  ToAnsiField(record->extraText2, FAX_EXTRA_TEXT_CHARS, out->extraText2, AB_EXTRA_TEXT_BYTES);
  return 1;
}

// Mirrors fax_RecipientToLibrary field by field. A round trip is exact only for texts that fit the
// library's fields and exist in the system code page: what was cut or replaced on the way out does
// not return.
int fax_RecipientFromLibrary(const AddressBookRecipient* record, FaxRecipient* out)
{
  if (record == nullptr || out == nullptr) return 0;
  std::memset(out, 0, sizeof *out);
  uint16_t option = 0;
  if (!TranslateSendOption(record->sendOption, &option)) return 0;
  out->kind = record->kind;
  FromAnsiField(record->destination, AB_DESTINATION_BYTES, out->number, FAX_NUMBER_CHARS);
  out->prefixChoice = record->prefixChoice;
  FromAnsiField(record->name, AB_NAME_BYTES, out->name, FAX_NAME_CHARS);
  FromAnsiField(record->company, AB_COMPANY_BYTES, out->company, FAX_COMPANY_CHARS);
  out->sendOption = option;
  out->boxMode = record->boxMode;
  out->boxNumber = record->boxNumber;
  FromAnsiField(record->boxCode, AB_BOX_CODE_BYTES, out->boxCode, FAX_BOX_CODE_CHARS);
  out->codeListNumber = record->codeListNumber;
  out->codeListOption = record->codeListOption;
  FromAnsiField(record->codeList, AB_CODE_LIST_BYTES, out->codeList, FAX_CODE_LIST_CHARS);
  FromAnsiField(record->extraText1, AB_EXTRA_TEXT_BYTES, out->extraText1, FAX_EXTRA_TEXT_CHARS);
  FromAnsiField(record->extraText2, AB_EXTRA_TEXT_BYTES, out->extraText2, FAX_EXTRA_TEXT_CHARS);
  return 1;
}

AddressBookRecipient* fax_ExportRecipientList(const KeyedList* list, DWORD room, DWORD* count, DWORD* capacity)
{
  if (list == nullptr || count == nullptr || capacity == nullptr) return nullptr;
  const LONG listCount = lst_GetCount(list);
  if (listCount < 0) return nullptr;
  // A list already longer than the room asked for is still exported whole: room 100 with 120
  // recipients gives 120 slots, and *capacity reports that figure.
  const DWORD slots = std::max(room, static_cast<DWORD>(listCount));
  auto* array = static_cast<AddressBookRecipient*>(
      GlobalAlloc(GPTR, std::max<SIZE_T>(1, static_cast<SIZE_T>(slots) * sizeof(AddressBookRecipient))));
  if (array == nullptr) return nullptr;
  // Index 0 of the list is the first recipient added.
  for (LONG i = 0; i < listCount; ++i) {
    const auto* record = static_cast<const FaxRecipient*>(lst_GetAt(list, i));
    // One record that cannot be converted ends the export, and *count and *capacity are then left
    // as they were.
    if (record == nullptr || !fax_RecipientToLibrary(record, &array[i])) {
      GlobalFree(array);
      return nullptr;
    }
  }
  *count = static_cast<DWORD>(listCount);
  *capacity = slots;
  return array;
}

// Converts the whole array before touching the list, so a bad record or a lack of memory leaves
// the old recipients in place. Only then are the old ones freed and the new ones added. A count of
// 0 empties the list.
int fax_ImportRecipientList(KeyedList* list, const AddressBookRecipient* array, DWORD count)
{
  if (list == nullptr || (array == nullptr && count != 0)) return 0;
  std::vector<FaxRecipient*> made;
  made.reserve(count);
  bool ok = true;
  for (DWORD i = 0; ok && i < count; ++i) {
    auto* record = static_cast<FaxRecipient*>(GlobalAlloc(GPTR, sizeof(FaxRecipient)));
    ok = record != nullptr && fax_RecipientFromLibrary(&array[i], record);
    // A record whose conversion failed is kept here as well, so the clean-up below frees it with
    // the others.
    if (record != nullptr) made.push_back(record);
  }
  if (!ok) {
    for (FaxRecipient* record : made) GlobalFree(record);
    return 0;
  }
  // Runs from the end so that removing an entry does not shift those still to be visited. The list
  // holds plain pointers, so each record is freed here before its entry goes.
  for (LONG i = lst_GetCount(list) - 1; i >= 0; --i) {
    if (void* old = lst_GetAt(list, i); old != nullptr) GlobalFree(old);
    (void)lst_RemoveAt(list, i);
  }
  size_t added = 0;
  for (; added < made.size(); ++added) {
    // Once added, a record belongs to the list and must not be freed here. Index 0 is the first
    // one added, so the list ends up in the order of the array.
    if (!lst_AddHead(list, 0, 0xFFFF, made[added])) break;
  }
  if (added == made.size()) return 1;
  // The list refused a record: what was added stays, the rest is freed.
  for (size_t i = added; i < made.size(); ++i) GlobalFree(made[i]);
  return 0;
}

// Answers the number of recipients taken, or -1 on failure, so an empty result of 0 stays distinct
// from an error. With room for 50, a returned 70 is read as 50.
LONG fax_TakeLibraryRecipients(KeyedList* list, const AddressBookRecipient* array, DWORD room, int32_t returned)
{
  // The library may not leave more than the array holds, nor a negative number.
  if (returned < 0) return -1;
  const DWORD taken = std::min(static_cast<DWORD>(returned), room);
  return fax_ImportRecipientList(list, array, taken) ? static_cast<LONG>(taken) : -1;
}

// ---- The library --------------------------------------------------------------------------------------------

int fax_GetAddressBookLibraryPath(HWND page, WCHAR* path, DWORD capacity)
{
  const SheetState* state = sheet_GetPageState(page);
  if (path == nullptr || capacity == 0 || state == nullptr || state->driver == nullptr) return 0;
  path[0] = 0;
  WCHAR directory[SYS_MODULE_DIR_CHARS] = {};
  if (!sys_GetModuleDirectory(directory, sizeof directory)) return 0;
  WCHAR* name = nullptr;
  if (mdb_GetModelFileName(state->driver->model, FAX_ADDRESS_BOOK_LIBRARY_SELECTOR, &name) != MDB_OK ||
      name == nullptr) {
    return 0;
  }
  const std::u16string bare(name);
  GlobalFree(name);
  // The model data may give only a bare file name; a separator, a drive colon or ".." would lead
  // away from the driver's own directory.
  if (bare.empty() || bare.find_first_of(u"\\/:") != std::u16string::npos || bare.find(u"..") != std::u16string::npos)
    return 0;
  // The parts are joined as they are, so the directory has to bring its trailing backslash.
  const std::u16string full = std::u16string(directory) + bare + u".dll";
  if (full.size() > kMaxPathBytes || full.size() + 1 > capacity) return 0;
  std::memcpy(path, full.c_str(), (full.size() + 1) * sizeof(WCHAR));
  return 1;
}

int fax_CollectAddressBookFlags(HWND page, uint32_t* flags)
{
  if (flags == nullptr) return 0;
  *flags = 0;
  LONG option4112 = 0;
  WORD mode = FAX_DIAL_MODE_PLAIN;
  if (!ReadPageSetting(page, FAX_SET_SEND_OPTION_TWO, &option4112) || !fax_GetDialMode(page, &mode)) return 0;
  const int expansion = fax_HasPhoneBookExpansion(page);
  const int kit = fax_HasFaxKit(page);
  const int sip = fax_HasSipFax(page);
  // A negative answer means the feature could not be determined, and then no flags are handed
  // over. The fixed recipient kind below is handled differently: any answer but 1 just leaves its
  // flag clear.
  if (expansion < 0 || kit < 0 || sip < 0) return 0;
  if (option4112 != 0) *flags |= AB_FLAG_SEND_OPTION_TWO;
  if (mode == FAX_DIAL_MODE_MODEL) *flags |= AB_FLAG_DIAL_MODE_MODEL;
  if (mode == FAX_DIAL_MODE_CARD) *flags |= AB_FLAG_DIAL_MODE_CARD;
  if (expansion == 1) *flags |= AB_FLAG_PHONE_BOOK_EXPANSION;
  if (kit == 1) *flags |= AB_FLAG_FAX_KIT;
  if (sip == 1) *flags |= AB_FLAG_SIP_FAX;
  if (fax_HasFixedRecipientKind(page) == 1) *flags |= AB_FLAG_FIXED_KIND;
  return 1;
}

int fax_RunAddressBook(HWND page, LPCWSTR path)
{
  SheetState* state = sheet_GetPageState(page);
  KeyedList* list = SessionList(page);
  if (state == nullptr || list == nullptr) return 0;

  WCHAR libraryPath[SYS_MODULE_DIR_CHARS + 1] = {};
  AddressBookBlock block{};
  const std::u16string key = fax_UserKeyPathOfString(page, FAX_USER_PATH_PRINTER, FAX_IDS_ADDRESS_BOOK_KEY);
  // The library's block carries its paths as code-page text, so a path without an exact form stops
  // the run here rather than naming some other file.
  if (!fax_GetAddressBookLibraryPath(page, libraryPath, std::size(libraryPath)) || key.empty() ||
      !PathToAnsi(path, block.filePath) || !PathToAnsi(sheet_GetHelpFilePath(state), block.helpPath) ||
      !PathToAnsi(key.c_str(), block.keyPath)) {
    return 0;
  }
  HKEY created = nullptr;
  // Makes sure the key exists before its path goes to the library; the handle itself is not needed
  // and is closed at once.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &created, nullptr) !=
      ERROR_SUCCESS) {
    return 0;
  }
  RegCloseKey(created);

  WORD language = 0;
  uint32_t flags = 0;
  DWORD maximum = 0;
  AnsiDialPrefixRecord prefixes{};
  // The values the library needs are gathered before the array is made, so these failures have
  // nothing to free.
  if (!sys_GetResourceLangId(&language) || !fax_CollectAddressBookFlags(page, &flags) || !ListLimitOf(page, &maximum) ||
      !fax_ReadDialPrefixesAnsi(page, &prefixes)) {
    return 0;
  }
  block.languageId = language;
  DWORD count = 0;
  DWORD room = 0;
  AddressBookRecipient* array = fax_ExportRecipientList(list, maximum, &count, &room);
  if (array == nullptr) return 0;

  // With a full path, this flag makes Windows look for the library's own dependencies in the
  // library's directory instead of the calling program's.
  HMODULE library = LoadLibraryExW(libraryPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) {
    GlobalFree(array);
    return 0;
  }
  auto show = reinterpret_cast<FaxRecipShowDialogFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, AB_EXPORT_SHOW_DIALOG)));
  // Goes in as the number of filled records and comes back as the number the library left. The
  // records sit in this function's array, so they can still be read after the library is unloaded.
  int32_t returned = static_cast<int32_t>(count);
  const int32_t code = show != nullptr ? show(page, &block, flags, &prefixes, maximum, array, &returned, nullptr)
                                       : INT32_MIN;
  FreeLibrary(library);

  int answer = 0;
  if (show == nullptr) {
    answer = 0;
  } else if (code == AB_RESULT_OK) {
    const LONG taken = fax_TakeLibraryRecipients(list, array, room, returned);
    void* settings = nullptr;
    void* printerData = nullptr;
    // The recipient count setting has to follow the list, so success needs both the import and
    // this write.
    answer = taken >= 0 && sheet_GetSettingsStores(page, &settings, &printerData) == 1 &&
                     ui_WriteSettingOwnType(settings, printerData, FAX_SET_RECIPIENT_COUNT, taken)
                 ? 1
                 : 0;
  } else if (code == AB_RESULT_CANCELLED) {
    // Cancelling answers 1 with the list unchanged, and so do the two refusals below after their
    // warning. An answer of 1 therefore does not mean that recipients were read; an unlisted code
    // gives 0.
    answer = 1;
  } else if (code == AB_RESULT_REFUSED_1 || code == AB_RESULT_REFUSED_3) {
    Warn(page, code == AB_RESULT_REFUSED_1 ? FAX_IDS_ADDRESS_BOOK_REFUSED_1 : FAX_IDS_ADDRESS_BOOK_REFUSED_3);
    (void)SetFocus(Combo(page));
    answer = 1;
  }
  GlobalFree(array);
  return answer;
}

int fax_LaunchRegisteredProgram(HMODULE resource, UINT keyId, UINT valueId, UINT suffixId)
{
  WCHAR key[UIU_DEFAULT_TEXT_CHARS] = {};
  WCHAR value[UIU_DEFAULT_TEXT_CHARS] = {};
  WCHAR suffix[UIU_DEFAULT_TEXT_CHARS] = {};
  if (LoadStringW(resource, keyId, key, UIU_DEFAULT_TEXT_CHARS) <= 0 ||
      LoadStringW(resource, valueId, value, UIU_DEFAULT_TEXT_CHARS) <= 0) {
    return 0;
  }
  (void)LoadStringW(resource, suffixId, suffix, UIU_DEFAULT_TEXT_CHARS);
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return 0;
  WCHAR program[kLaunchTextChars] = {};
  DWORD type = 0;
  DWORD bytes = sizeof program;
  const LONG status = RegQueryValueExW(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(program), &bytes);
  RegCloseKey(opened);
  // Only a text value that ends in its terminator names a program.
  const DWORD chars = bytes / sizeof(WCHAR);
  // The order of the tests matters: after a failed query, bytes may exceed the buffer, and a count
  // of 0 would make chars - 1 wrap, so both are ruled out before program[chars - 1] is read.
  if (status != ERROR_SUCCESS || type != REG_SZ || bytes % sizeof(WCHAR) != 0 || chars == 0 ||
      program[chars - 1] != 0 || program[0] == 0) {
    return 0;
  }
  std::u16string file = std::u16string(program) + suffix;
  // The whole text is the program: no parameters are taken from it.
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", file.c_str(), nullptr, nullptr,
                                                              SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32; smaller ones are error codes.
  return result > 32 ? 1 : 0;
}

// ---- The address-book combo --------------------------------------------------------------------------------

int fax_FillAddressBookCombo(ItemContext* context)
{
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  HWND combo = Combo(page);
  if (combo == nullptr) return 0;
  (void)SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  const std::vector<std::u16string> mru = ReadMru(page);
  const std::u16string current = CurrentFile(context);
  // The current file is left out here because it is inserted separately below and would otherwise
  // appear twice.
  for (const std::u16string& entry : mru) {
    if (!SameTextIgnoringCase(entry, current))
      (void)SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
  const bool marked = !current.empty() && current[0] == FAX_ADDRESS_BOOK_MARK;
  // The current file goes first when it carries the mark or already heads the recent list, else
  // second. With recent files A, B, C and current B, the combo gets A and C, then B at index 1; A
  // is selected and, at the end, stored as the current file.
  const int position = !marked && !mru.empty() && !SameTextIgnoringCase(mru[0], current) ? 1 : 0;
  if (!fax_IsBlankText(current.c_str())) {
    (void)SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(position),
                       reinterpret_cast<LPARAM>(current.c_str()));
    (void)SendMessageW(combo, CB_SETCURSEL, 0, 0);
    // A current file that was not among a full set of recent ones makes one entry too many, and
    // the last one is dropped.
    if (SendMessageW(combo, CB_GETCOUNT, 0, 0) > kComboEntries)
      (void)SendMessageW(combo, CB_DELETESTRING, kComboEntries, 0);
  } else if (!mru.empty()) {
    (void)SendMessageW(combo, CB_SETCURSEL, 0, 0);
  } else {
    (void)EnableWindow(GetDlgItem(page, FAX_IDC_READ_ADDRESS_BOOK), FALSE);
  }
  EnableCombo(context, current, true);
  // The most recent file is the current one whenever the page opens.
  if (position == 1 && !StoreCurrentFile(context, mru[0])) return 0;
  return 1;
}

int fax_SaveAddressBookMru(ItemContext* context)
{
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  HWND combo = Combo(page);
  if (combo == nullptr) return 0;
  const std::u16string current = CurrentFile(context);
  const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // Moves the chosen entry to the front, so the list is saved with the latest file first. Index 0
  // is there already, and -1 means the text was typed rather than picked.
  if (selected > 0) {
    const std::u16string text = ComboEntry(combo, static_cast<int>(selected));
    (void)SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(selected), 0);
    (void)SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    (void)SendMessageW(combo, CB_SETCURSEL, 0, 0);
  }
  std::vector<std::u16string> entries = ComboEntries(combo);
  // A blank current file counts as listed, which keeps an empty entry out of the registry.
  bool listed = fax_IsBlankText(current.c_str()) != 0;
  for (const std::u16string& entry : entries) listed = listed || SameTextIgnoringCase(entry, current);
  if (!listed) {
    // A typed file that the combo does not list goes to the front, and the oldest entry gives way
    // if the list grows too long.
    entries.insert(entries.begin(), current);
    if (entries.size() > static_cast<size_t>(kComboEntries)) entries.resize(kComboEntries);
  }
  if (entries.empty()) return 1;
  const std::u16string key = fax_UserKeyPathOfString(page, FAX_USER_PATH_PRINTER, FAX_IDS_ADDRESS_BOOK_SUBKEY);
  if (key.empty()) return 0;
  std::vector<const WCHAR*> texts;
  for (const std::u16string& entry : entries) texts.push_back(entry.c_str());
  return fax_WriteStringList(key.c_str(), kFaxAddressBookBase, texts.data(), static_cast<int>(texts.size()));
}

int fax_SelectAddressBookEntry(ItemContext* context)
{
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  HWND combo = Combo(page);
  if (combo == nullptr) return 0;
  const std::u16string current = CurrentFile(context);
  const std::vector<std::u16string> entries = ComboEntries(combo);
  int found = -1;
  for (size_t i = 0; found < 0 && i < entries.size(); ++i) {
    if (SameTextIgnoringCase(entries[i], current)) found = static_cast<int>(i);
  }
  // When the file is not in the list, the selection must be cleared before the text is set,
  // because clearing it also empties the edit field.
  if (found >= 0) {
    (void)SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
  } else {
    (void)SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    (void)SetWindowTextW(combo, current.c_str());
  }
  EnableRead(page, current);
  EnableCombo(context, current, false);
  return 1;
}

LONG_PTR fax_AddressBookComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord*,
                                  const void*)
{
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  switch (message) {
    case WM_INITDIALOG:
      (void)SendMessageW(Combo(page), CB_LIMITTEXT, kComboTextBytes, 0);
      return fax_FillAddressBookCombo(context);
    case PAGE_MSG_REFRESH:
      return fax_SelectAddressBookEntry(context);
    case PAGE_MSG_SUBDIALOG_OK:
      return CommitComboText(context, false);
    case WM_NOTIFY:
      // The list of recent files is kept when it can be; it never keeps the sheet open.
      if (ctl_NotifyCode(message, lParam) == PSN_APPLY) (void)fax_SaveAddressBookMru(context);
      return 0;
    case WM_COMMAND:
      break;
    default:
      return 0;
  }
  switch (HIWORD(wParam)) {
    case CBN_KILLFOCUS:
      return CommitComboText(context, true);
    case CBN_EDITCHANGE: {
      WCHAR* text = nullptr;
      // A character the code page lacks gives way to the file last taken (it emptied the field).
      const std::u16string kept = CurrentFile(context);
      // Typing only marks the page as changed and updates the read button; the setting is written
      // later, when CommitComboText has checked the whole text on loss of focus or before another
      // action.
      if (uiu_LimitTextBytes(page, FAX_IDC_ADDRESS_BOOK_COMBO, kComboTextBytes, kept.c_str(), &text,
                             UIU_CONTROL_COMBO) ==
          UIU_LIMIT_VALID) {
        (void)SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
        EnableRead(page, text != nullptr ? text : u"");
      }
      if (text != nullptr) GlobalFree(text);
      return 0;
    }
    case CBN_CLOSEUP:
      // Shows the file the setting holds, so a list closed without a choice does not leave another
      // entry on display.
      return fax_SelectAddressBookEntry(context);
    case CBN_SELENDOK: {
      HWND combo = Combo(page);
      const LRESULT chosen = SendMessageW(combo, CB_GETCURSEL, 0, 0);
      if (chosen < 0) return 0;
      const std::u16string text = ComboEntry(combo, static_cast<int>(chosen));
      if (!SameTextIgnoringCase(text, CurrentFile(context)) && StoreCurrentFile(context, text))
        RecordFileChange(context);
      EnableRead(page, text);
      return 0;
    }
    default:
      return 0;
  }
}

LONG_PTR fax_BrowseButtonProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord* item,
                              const void*)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  HWND page = context->pageWindow;
  if (CommitComboText(context, false) != 0) return 0;
  const std::u16string earlier = CurrentFile(context);
  // The dialog works on the setting itself, so the mark is taken off before it opens. The earlier
  // text is kept to be put back, mark included, if no file is chosen.
  if (!StoreCurrentFile(context, WithoutMark(earlier))) return 0;
  // No limits of its own: the path is stored into what setting 1799 holds, and a longer one is named as unusable.
  static const FileDialogSpec kSpec = {static_cast<LONG>(FAX_IDS_ADDRESS_BOOK_FILTER), 1, 0, 0, 0,
                                       static_cast<LONG>(FILE_IDS_PATH), PAGE_NONE, FAX_SET_ADDRESS_BOOK_FILE,
                                       PAGE_NONE, 0, PAGE_NONE, -1,
                                       static_cast<LONG>(FAX_IDS_ADDRESS_BOOK_EXTENSION), nullptr, 0, 0,
                                       FAX_SET_ADDRESS_BOOK_FILE, 0, nullptr, nullptr};
  static const ButtonSpec kButton = {BUTTON_ACTION_OPEN_FILE, &kSpec};
  if (ctl_RunFileDialog(page, context, item, &kButton) == BUTTON_DONE) {
    RecordFileChange(context);
    EnableRead(page, CurrentFile(context));
    (void)fax_SelectAddressBookEntry(context);
  } else {
    (void)StoreCurrentFile(context, earlier);
  }
  return 0;
}

LONG_PTR fax_ReadAddressBookButtonProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord*,
                                       const void*)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  HWND page = context->pageWindow;
  if (CommitComboText(context, false) != 0) return 0;
  const std::u16string file = WithoutMark(CurrentFile(context));
  // A failed read leaves the list as it was: the list never shows part of an import.
  if (!fax_RunAddressBook(page, file.c_str())) return 0;
  KeyedList* list = SessionList(page);
  // Only a page that has the recipient list is redrawn. This also happens after a cancelled
  // dialog, where it shows the same recipients again.
  if (GetDlgItem(page, FAX_IDC_RECIPIENT_LIST) != nullptr) {
    (void)fax_FillRecipientList(page, FAX_IDC_RECIPIENT_LIST, list);
    (void)fax_ShowSelectedSummary(page, FAX_IDC_RECIPIENT_LIST, FAX_IDC_SUMMARY, u"\r\n", list);
    (void)fax_UpdateListButtons(page);
  }
  return 1;
}

LONG_PTR fax_LaunchButtonProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord*, const void*)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  struct Source {
    UINT key, value, suffix;
  };
  // Each row names the strings for a registry key, a value and a suffix. The rows are tried in
  // order and the first program that starts ends the search; the last two repeat the values and
  // suffixes under other keys.
  static constexpr Source kSources[] = {{4626, 4630, 4628}, {4625, 4629, 4627}, {5201, 4630, 4628}, {5200, 4629, 4627}};
  HMODULE resource = sys_GetResourceModule();
  for (const Source& source : kSources) {
    if (fax_LaunchRegisteredProgram(resource, source.key, source.value, source.suffix)) return 0;
  }
  // Reached only when none of the rows started a program, so the user gets one warning instead of
  // one for each attempt.
  Warn(context->pageWindow, FAX_IDS_LAUNCH_FAILED);
  return 0;
}
