// The colour-profile tab: its item table, the two profile combo boxes that keep their own entries and write
// their settings straight into the sub-sheet's stores, the profile check and the choosers' check callbacks.
#include "ui/pages/colour_profile_page.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "settings/colour_adjust.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/text_format.h"
#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/msg_texts.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/page_items.h"
#include "win/windows.h"

namespace {

constexpr WORD kCombo = 1;
constexpr WORD kRadio = 5;
constexpr WORD kButton = 6;
constexpr WORD kValueLabel = 10;
// Both evaluation flags together; each binding of this page uses this pair.
constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
constexpr DWORD kPageHelp = 8888;

constexpr UINT kStringPrinterChoice = 80;  // first entry of the second combo
constexpr UINT kStringNone = 79;
constexpr LONG kFilterString = 467;
constexpr LONG kLimitError = 380;
constexpr LONG kFolderString = 470;
constexpr LONG kTitleString = 386;
constexpr LONG kExtensionString = 469;
// Agrees with the stored field: 258 bytes are 129 characters, so 128 remain once the terminator is
// counted.
constexpr LONG kPathLimit = 128;
// An empty path is stored with the size the stored form has always had: half the field.
constexpr LONG kEmptyPathBytes = 129;
constexpr int kPathChars = PROFILE_PATH_BYTES / static_cast<int>(sizeof(WCHAR));
constexpr int kMessageChars = 512;

// Index of the file entry, equal to the number of fixed entries before it. The first combo has one
// fixed entry (none, at 0), so its file comes at 1; the second has two (printer's choice at 0,
// none at 1), so its file comes at 2. Adding a fixed entry means moving this index too.
constexpr LONG kFileEntry1 = 1;
constexpr LONG kFileEntry2 = 2;

const LONG kIntentRadios[] = {1190, 1191, 1192};
const RadioGroupSpec kIntentGroup = {3, kIntentRadios};
const ListSpec kPlainCombo = {LIST_KIND_OPTIONS, 0, 0, 0, nullptr, nullptr, nullptr};

// The two choosers differ only in the accept callback and in the path setting. The callback checks
// the chosen file and writes the settings, so the path is stored together with the flag that turns
// it on.
const FileDialogSpec kFirstChooser = {kFilterString, 1, 0, 0, kPathLimit, kLimitError, 0, 0, kFolderString, 0,
                                      kTitleString, -1, kExtensionString, dlg_AcceptFirstProfile, 0, 0,
                                      PROFILE_SETTING_FIRST_PATH, FILE_CHECK_PATH_LIMIT, nullptr, nullptr};
const FileDialogSpec kSecondChooser = {kFilterString, 1, 0, 0, kPathLimit, kLimitError, 0, 0, kFolderString, 0,
                                       kTitleString, -1, kExtensionString, dlg_AcceptSecondProfile, 0, 0,
                                       PROFILE_SETTING_SECOND_PATH, FILE_CHECK_PATH_LIMIT, nullptr, nullptr};
const ButtonSpec kChooseFirst = {BUTTON_ACTION_OPEN_FILE, &kFirstChooser};
const ButtonSpec kChooseSecond = {BUTTON_ACTION_OPEN_FILE, &kSecondChooser};
const ButtonSpec kRestoreDefaults = {BUTTON_ACTION_DEFAULTS, nullptr};

const SettingBinding kIntent[] = {{PROFILE_SETTING_MATCHING, kEvalAll}};
const SettingBinding kSetting287[] = {{287, kEvalAll}};
const SettingBinding kSetting288[] = {{288, kEvalAll}};
const SettingBinding kFirstOn[] = {{PROFILE_SETTING_FIRST_ON, kEvalAll}};
const SettingBinding kSecondOn[] = {{PROFILE_SETTING_SECOND_A, kEvalAll}};
// The on/off flag has to stay binding 0: a refresh makes binding 0 the active one before it
// applies the item's display state. The same holds for the second combo below.
const SettingBinding kFirstCombo[] = {{PROFILE_SETTING_FIRST_ON, kEvalAll}, {PROFILE_SETTING_FIRST_PATH, kEvalAll}};
const SettingBinding kSecondCombo[] = {{PROFILE_SETTING_SECOND_A, kEvalAll},
                                       {PROFILE_SETTING_SECOND_B, kEvalAll},
                                       {PROFILE_SETTING_SECOND_PATH, kEvalAll}};

// Fills one record of the item table. The bindings arrive as a bare pointer, so count must be kept
// equal to the length of the array by hand, for example 3 for kSecondCombo.
PageItemRecord Item(LONG control, const SettingBinding* bindings, LONG count, WORD controlClass, ItemHandler handler,
                    const void* data, LONG label = PAGE_NONE, LONG key = PAGE_NONE)
{
  return PageItemRecord{control, count, bindings, controlClass, handler, data, label, key, nullptr};
}

// Most items go through dlg_ProfileChoiceItemProc, which picks the real handler by control id. The
// three radios share one binding and one group and have no handler of their own, and button 1090
// has a separate one because it also has to reset the two combo boxes.
const PageItemRecord kProfileItems[] = {
    Item(1190, kIntent, 1, kRadio, nullptr, &kIntentGroup),
    Item(1191, kIntent, 1, kRadio, nullptr, &kIntentGroup),
    Item(1192, kIntent, 1, kRadio, nullptr, &kIntentGroup),
    Item(1196, kSetting287, 1, kCombo, dlg_ProfileChoiceItemProc, &kPlainCombo),
    Item(1195, kSetting288, 1, kCombo, dlg_ProfileChoiceItemProc, &kPlainCombo),
    Item(1000, kFirstOn, 1, kButton, dlg_ProfileChoiceItemProc, &kChooseFirst),
    Item(1001, kSecondOn, 1, kButton, dlg_ProfileChoiceItemProc, &kChooseSecond),
    Item(PROFILE_COMBO_FIRST, kFirstCombo, 2, kCombo, dlg_ProfileChoiceItemProc, &kPlainCombo),
    Item(PROFILE_COMBO_SECOND, kSecondCombo, 3, kCombo, dlg_ProfileChoiceItemProc, &kPlainCombo),
    Item(1193, kSetting287, 1, kValueLabel, dlg_ProfileChoiceItemProc, nullptr, 1193, 9136),
    Item(1194, kSetting288, 1, kValueLabel, dlg_ProfileChoiceItemProc, nullptr, 1194, 9137),
    Item(1076, kFirstOn, 1, kValueLabel, dlg_ProfileChoiceItemProc, nullptr),
    Item(1078, kSecondOn, 1, kValueLabel, dlg_ProfileChoiceItemProc, nullptr),
    Item(1090, nullptr, 0, kButton, dlg_ProfileDefaultsButtonProc, &kRestoreDefaults),
};
const LONG kProfileNoEdit[] = {PAGE_NONE};
// Related controls share a help number, as 1193 and 1196 do with 2730. The item table takes this
// map without a length, so the 0, 0 pair has to stay last.
const HelpMapEntry kProfileHelp[] = {
    {1190, 2700}, {1191, 2710}, {1192, 2720}, {1193, 2730}, {1196, 2730}, {1194, 2740}, {1195, 2740},
    {1076, 2750}, {1081, 2750}, {1000, 2760}, {1001, 2760}, {1078, 2770}, {1082, 2770}, {1090, 1540},
    {0, 0},
};

// The stores of the page's session (the sub-sheet's copy).
struct Stores {
  void* settings = nullptr;
  void* printerData = nullptr;
};

// True only when the session was found and has a settings store. The printer data pointer is not
// tested, so it may be null even after success.
bool PageStores(HWND page, Stores* stores)
{
  return sheet_GetSettingsStores(page, &stores->settings, &stores->printerData) != 0 && stores->settings != nullptr;
}

bool ReadNumber(const Stores& stores, WORD id, LONG* value)
{
  return ui_ReadSetting(stores.settings, stores.printerData, id, value);
}

bool WriteNumber(const Stores& stores, WORD id, LONG value)
{
  return ui_WriteSettingOwnType(stores.settings, stores.printerData, id, value);
}

// The stored path copied into a zero-filled field of 258 bytes: never more than the field less its terminator.
bool ReadPath(const Stores& stores, WORD id, WCHAR (&path)[kPathChars])
{
  // Zeroing the whole field first supplies the terminator, since the copy below never reaches the
  // last character.
  std::memset(path, 0, sizeof path);
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  // The setting must be of string type, because the slot is read as a pointer to text below; any
  // other type counts as a failed read.
  if (ddm_GetSettingById(id, stores.settings, stores.printerData, &type, &size, slot) != DDM_OK || type != DDM_WSTR) {
    return false;
  }
  const WCHAR* text = nullptr;
  std::memcpy(&text, slot, sizeof text);
  // A setting without text is a successful read of an empty path, not an error.
  if (text == nullptr || size <= 0) return true;
  // Keeps one character free and copies whole characters only. A stored size of 258 is cut to 256
  // bytes, or 128 characters; the size 129 of an empty path is rounded down to 128 bytes.
  const size_t bytes = std::min<size_t>(static_cast<size_t>(size), sizeof path - sizeof(WCHAR));
  std::memcpy(path, text, bytes - bytes % sizeof(WCHAR));
  return true;
}

// Stores the path from a zero-filled field of 258 bytes (an empty one with its historical size).
bool WritePath(void* settings, void* printerData, WORD id, LPCWSTR path)
{
  WCHAR field[kPathChars] = {};
  const size_t length = path != nullptr ? std::char_traits<char16_t>::length(path) : 0;
  // A path of 129 characters or more is refused, not cut, since a shortened path would name
  // another file. The longest accepted one has 128 characters plus the terminator.
  if (length >= static_cast<size_t>(kPathChars)) return false;
  if (length > 0) std::memcpy(field, path, length * sizeof(WCHAR));
  const WCHAR* pointer = field;
  BYTE slot[8] = {};
  // For a string setting the slot carries the address of the text, not the text itself, the same
  // form in which ReadPath gets it back.
  std::memcpy(slot, &pointer, sizeof pointer);
  const LONG size = length > 0 ? PROFILE_PATH_BYTES : kEmptyPathBytes;
  return ddm_SetSettingById(id, settings, printerData, DDM_WSTR, size, slot) == DDM_OK;
}

LRESULT ComboCall(HWND combo, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
  return SendMessageW(combo, message, wParam, lParam);
}

void AddString(HWND combo, UINT id)
{
  // The entry is added whatever the load returns, so the entries after it keep the indexes the
  // handlers count on.
  WCHAR text[kMessageChars] = {};
  (void)uiu_LoadString(id, text, kMessageChars);
  ComboCall(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

LONG EntryCount(HWND combo)
{
  return static_cast<LONG>(ComboCall(combo, CB_GETCOUNT));
}

// CB_SETCURSEL sends no selection-change notification, so the handlers can call this without
// starting another command pass. An index past the last entry clears the selection; Selection
// deals with that case.
void Select(HWND combo, LONG entry)
{
  ComboCall(combo, CB_SETCURSEL, static_cast<WPARAM>(entry));
}

// Puts the file name of `path` as the file entry (replacing the old one, which stays selected when it was) or, for
// an empty path, only removes it.
void PatchFileEntry(HWND combo, LONG fileEntry, const WCHAR* path)
{
  // Has to be read before the delete, because deleting the selected entry leaves the combo with no
  // selection.
  const bool selected = ComboCall(combo, CB_GETCURSEL) == fileEntry;
  if (EntryCount(combo) > fileEntry) ComboCall(combo, CB_DELETESTRING, static_cast<WPARAM>(fileEntry));
  if (path[0] == 0) return;
  // The new name is expected at the index fileEntry, which holds because the old one was removed
  // and the fixed entries stand before it. A sorted combo box would break this.
  ComboCall(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(uiu_GetFileName(path)));
  if (selected) Select(combo, fileEntry);
}

// The selection; no selection stands for the file entry, as any entry past the fixed ones does, but only while
// that entry exists: a file is never chosen without its path.
LONG Selection(HWND combo, LONG fileEntry)
{
  const auto selection = static_cast<LONG>(ComboCall(combo, CB_GETCURSEL));
  const LONG count = EntryCount(combo);
  if (selection >= 0 && selection < count) return selection;
  // With fileEntry 1 and no selection, a count of 2 gives 1 and a count of 1 gives 0. Entry 0 is
  // therefore the fallback: none in the first combo, the printer's choice in the second.
  return count > fileEntry ? fileEntry : 0;
}

// What a message means to a profile combo: build the entries, take over the user's choice, or
// follow changed settings. The handlers leave on kOther before they touch a store.
enum class Pass { kInit, kCommand, kRefresh, kOther };

Pass PassOf(UINT message, WPARAM wParam, LPARAM lParam, LONG control)
{
  if (message == WM_INITDIALOG) return Pass::kInit;
  // Only the control id is compared, not the notification code, so each notification from the
  // combo runs a command pass. That is harmless to repeat, as the pass stores the current
  // selection again.
  if (message == WM_COMMAND && static_cast<LONG>(LOWORD(wParam)) == control) return Pass::kCommand;
  if (ctl_IsPageRefresh(message, lParam)) return Pass::kRefresh;
  return Pass::kOther;
}

// Refresh: binding 0 active and the item's display state.
void ApplyState(const ItemContext* context, const PageItemRecord* item)
{
  (void)sheet_SetActiveBindingIndex(context->pageWindow, item, 0);
  (void)ctl_ApplyItemState(context->pageWindow, item, nullptr);
}

// A profile the local file system holds as a plain file: no network share, device, pipe or link.
bool IsLocalRegularFile(LPCWSTR path)
{
  // Tested before the attributes are asked for, so a path starting with two slashes of either kind
  // is turned down without reaching out to the network.
  if ((path[0] == u'\\' || path[0] == u'/') && (path[1] == u'\\' || path[1] == u'/')) return false;
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// Shared by both choosers: checks the file, then writes the flags and the path, and returns 0 at
// the first step that fails. A flagB of 0 means there is no second flag. For the second profile
// this stores 1, 0 and the path, the same state the combo writes for its file entry. The change
// status is set only after all writes have succeeded.
int AcceptProfile(ItemContext* context, LPCWSTR path, WORD flagA, LONG valueA, WORD flagB, WORD pathId)
{
  if (context == nullptr || path == nullptr) return 0;
  if (dlg_CheckProfileFile(context->pageWindow, sys_GetResourceModule(), path) == 0) return 0;
  if (!ui_WriteSettingOwnType(context->settings, context->printerData, flagA, valueA)) return 0;
  if (flagB != 0 && !ui_WriteSettingOwnType(context->settings, context->printerData, flagB, 0)) return 0;
  if (!WritePath(context->settings, context->printerData, pathId, path)) return 0;
  (void)sheet_SetChangeStatus(context, 1);
  return 1;
}

}  // namespace

const PageItemTable kPage27Items = {kProfileItems, static_cast<DWORD>(std::size(kProfileItems)), kPageHelp,
                                    kProfileHelp, kProfileNoEdit, 0};

// Shows the warning with the file name on a line of its own and returns the message box result, or
// -1 when the caption or the text cannot be loaded and nothing was shown.
int dlg_ShowProfileOpenError(HWND owner, HMODULE resource, LPCWSTR fileName)
{
  WCHAR caption[kMessageChars] = {};
  WCHAR text[kMessageChars] = {};
  if (LoadStringW(resource, MSG_IDS_CAPTION, caption, kMessageChars) <= 0 ||
      LoadStringW(resource, PROFILE_IDS_OPEN_FAILED, text, kMessageChars) <= 0) {
    return -1;
  }
  std::u16string message(text);
  message += u'\n';
  if (fileName != nullptr) message += fileName;
  return MessageBoxW(owner, message.c_str(), caption, MB_ICONWARNING);
}

// Returns 1 for a usable profile and 0 otherwise. It reports the problem to the user itself, so
// callers need no message of their own. Since it opens the file and may wait on a message box, the
// combo handlers call it only while the page is being set up.
int dlg_CheckProfileFile(HWND owner, HMODULE resource, LPCWSTR path)
{
  auto notUsable = [&] {
    WCHAR caption[kMessageChars] = {};
    WCHAR text[kMessageChars] = {};
    // Without its strings the warning is left out, but the answer is still 0.
    if (LoadStringW(resource, MSG_IDS_CAPTION, caption, kMessageChars) > 0 &&
        LoadStringW(resource, PROFILE_IDS_NOT_USABLE, text, kMessageChars) > 0) {
      MessageBoxW(owner, text, caption, MB_ICONWARNING);
    }
    return 0;
  };
  // A path whose ANSI form does not fit the 128 bytes the check opens is never taken for another file.
  char ansi[PROFILE_ANSI_BYTES] = {};
  if (path == nullptr || path[0] == 0 || util_WideToCodePage(GetACP(), path, ansi, PROFILE_ANSI_BYTES) <= 0) {
    return notUsable();
  }
  // A file that is not a local plain file gets the same answer as one that cannot be opened, so
  // the user sees the message with the file name and the profile check never opens it.
  const LONG answer = IsLocalRegularFile(path) ? util_CheckIccProfileFile(ansi) : kIccCannotOpen;
  // Zero and above is accepted; among the negative answers only kIccCannotOpen has its own
  // message.
  if (answer >= 0) return 1;
  if (answer == kIccCannotOpen) {
    (void)dlg_ShowProfileOpenError(owner, resource, uiu_GetFileName(path));
    return 0;
  }
  return notUsable();
}

int dlg_AcceptFirstProfile(ItemContext* context, LPCWSTR path, WORD, WORD)
{
  return AcceptProfile(context, path, PROFILE_SETTING_FIRST_ON, 1, 0, PROFILE_SETTING_FIRST_PATH);
}

int dlg_AcceptSecondProfile(ItemContext* context, LPCWSTR path, WORD, WORD)
{
  return AcceptProfile(context, path, PROFILE_SETTING_SECOND_A, 1, PROFILE_SETTING_SECOND_B,
                       PROFILE_SETTING_SECOND_PATH);
}

// Keeps the combo and its two settings in step. Init and refresh first move the selection to match
// the settings; a command leaves the user's selection alone. Each pass then writes the flag back
// from the selection. Returns 1 when a store cannot be reached, read or written, otherwise 0.
LONG_PTR dlg_FirstProfileComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void*)
{
  if (context == nullptr || item == nullptr) return 0;
  const Pass pass = PassOf(message, wParam, lParam, PROFILE_COMBO_FIRST);
  if (pass == Pass::kOther) return 0;
  HWND page = context->pageWindow;
  HWND combo = GetDlgItem(page, PROFILE_COMBO_FIRST);
  Stores stores;
  if (!PageStores(page, &stores)) return 1;
  if (pass == Pass::kInit) {
    // The fixed entry must be in place before PatchFileEntry runs, so that the file name lands at
    // index 1.
    ComboCall(combo, CB_RESETCONTENT);
    AddString(combo, kStringNone);
    Select(combo, 0);
  }
  LONG used = 0;
  WCHAR path[kPathChars];
  if (!ReadNumber(stores, PROFILE_SETTING_FIRST_ON, &used) || !ReadPath(stores, PROFILE_SETTING_FIRST_PATH, path)) {
    return 1;
  }
  PatchFileEntry(combo, kFileEntry1, path);
  if (path[0] != 0 && pass == Pass::kInit) {
    if (dlg_CheckProfileFile(page, sys_GetResourceModule(), path) == 0) {
      // The stored path is emptied along with the flag. Otherwise the next refresh would read it
      // again and put the rejected file back into the list.
      if (!WritePath(stores.settings, stores.printerData, PROFILE_SETTING_FIRST_PATH, u"") ||
          !WriteNumber(stores, PROFILE_SETTING_FIRST_ON, 0)) {
        return 1;
      }
      ComboCall(combo, CB_DELETESTRING, kFileEntry1);
      Select(combo, 0);
    } else if (used != 0) {
      Select(combo, kFileEntry1);
    }
  }
  // If the flag is 1 but no path is stored, entry 1 does not exist and this clears the selection.
  // Selection then returns 0, and the flag is written back as 0.
  if (pass == Pass::kRefresh && used == 1) Select(combo, kFileEntry1);
  const bool file = Selection(combo, kFileEntry1) != 0;
  if (!WriteNumber(stores, PROFILE_SETTING_FIRST_ON, file ? 1 : 0)) return 1;
  // Makes the combo show what was stored, also when there was no selection and a fallback was
  // used.
  Select(combo, file ? kFileEntry1 : 0);
  // Comes after the write, so the display state is worked out with the new flag in the store.
  if (pass == Pass::kRefresh) ApplyState(context, item);
  return 0;
}

// Works like the first combo, but two flags tell three choices apart. They are read before the
// entries are built, because the starting selection depends on them.
LONG_PTR dlg_SecondProfileComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const PageItemRecord* item, const void*)
{
  if (context == nullptr || item == nullptr) return 0;
  const Pass pass = PassOf(message, wParam, lParam, PROFILE_COMBO_SECOND);
  if (pass == Pass::kOther) return 0;
  HWND page = context->pageWindow;
  HWND combo = GetDlgItem(page, PROFILE_COMBO_SECOND);
  Stores stores;
  LONG a = 0;
  LONG b = 0;
  if (!PageStores(page, &stores) || !ReadNumber(stores, PROFILE_SETTING_SECOND_A, &a) ||
      !ReadNumber(stores, PROFILE_SETTING_SECOND_B, &b)) {
    return 1;
  }
  if (pass == Pass::kInit) {
    ComboCall(combo, CB_RESETCONTENT);
    AddString(combo, kStringPrinterChoice);
    AddString(combo, kStringNone);
    // Only a provisional choice. Flags 1, 0 start at entry 0 and move to entry 2 once the stored
    // file has passed its check. With no stored path they stay at entry 0 and are written back as
    // 1, 1.
    Select(combo, a != 0 || b != 0 ? 0 : 1);
  }
  WCHAR path[kPathChars];
  if (!ReadPath(stores, PROFILE_SETTING_SECOND_PATH, path)) return 1;
  PatchFileEntry(combo, kFileEntry2, path);
  const bool fileChosen = a == 1 && b == 0;
  if (path[0] != 0 && pass == Pass::kInit) {
    if (dlg_CheckProfileFile(page, sys_GetResourceModule(), path) == 0) {
      // A rejected file falls back to the printer's choice (1, 1), not to none, and its path is
      // emptied so that a refresh cannot bring it back.
      if (!WritePath(stores.settings, stores.printerData, PROFILE_SETTING_SECOND_PATH, u"") ||
          !WriteNumber(stores, PROFILE_SETTING_SECOND_A, 1) || !WriteNumber(stores, PROFILE_SETTING_SECOND_B, 1)) {
        return 1;
      }
      ComboCall(combo, CB_DELETESTRING, kFileEntry2);
      Select(combo, 0);
    } else if (fileChosen) {
      Select(combo, kFileEntry2);
    }
  }
  if (pass == Pass::kRefresh && fileChosen) Select(combo, kFileEntry2);
  // Entry 0: the printer's choice (1, 1); entry 1: none (0, 0); the file entry: the file (1, 0).
  const LONG selection = Selection(combo, kFileEntry2);
  const LONG newA = selection == 1 ? 0 : 1;
  const LONG newB = selection == 0 ? 1 : 0;
  if (!WriteNumber(stores, PROFILE_SETTING_SECOND_A, newA) || !WriteNumber(stores, PROFILE_SETTING_SECOND_B, newB)) {
    return 1;
  }
  if (selection >= kFileEntry2) Select(combo, kFileEntry2);
  if (pass == Pass::kRefresh) ApplyState(context, item);
  return 0;
}

// Acts on a page refresh only: makes binding 0 active and applies the display state. Returns 1
// when that state could not be applied; other messages give 0.
LONG_PTR dlg_ProfileLabelProc(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord* item,
                              const void*)
{
  if (context == nullptr || item == nullptr || !ctl_IsPageRefresh(message, lParam)) return 0;
  (void)sheet_SetActiveBindingIndex(context->pageWindow, item, 0);
  return ctl_ApplyItemState(context->pageWindow, item, nullptr) != 0 ? 0 : 1;
}

LONG_PTR dlg_ProfileChoiceItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData)
{
  ItemHandler handler = sheet_GetClassDefaultHandler(context);
  // The class's own handler stays in force for ids not listed here, such as the choose buttons
  // 1000 and 1001, and for a null item. The handler found is not called here but passed on
  // together with PROFILE_SETTING_MATCHING.
  switch (item != nullptr ? item->controlId : PAGE_NONE) {
    case PROFILE_COMBO_FIRST: handler = dlg_FirstProfileComboProc; break;
    case PROFILE_COMBO_SECOND: handler = dlg_SecondProfileComboProc; break;
    case 1076:
    case 1078: handler = dlg_ProfileLabelProc; break;
    default: break;
  }
  return sheet_SwitchedItemProc(context, message, wParam, lParam, item, classData, handler, PROFILE_SETTING_MATCHING);
}

// Lets the button class restore the defaults first and returns its result, then resets the combo
// boxes. Messages other than WM_COMMAND end here with 0.
LONG_PTR dlg_ProfileDefaultsButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  const ItemHandler handler = sheet_GetClassDefaultHandler(context);
  const LONG_PTR result = handler != nullptr ? handler(context, message, wParam, lParam, item, classData) : 0;
  // A refresh moves a combo only towards its file entry, so the way back to entry 0 is made here:
  // none for the first, the printer's choice for the second. This changes just the selection and
  // writes no setting.
  Select(GetDlgItem(context->pageWindow, PROFILE_COMBO_FIRST), 0);
  Select(GetDlgItem(context->pageWindow, PROFILE_COMBO_SECOND), 0);
  return result;
}
