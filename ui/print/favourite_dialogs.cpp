// The save-favourite and manage-favourites dialogs with their item tables.
#include "ui/print/favourite_dialogs.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "joboutput/keyed_list.h"
#include "settings/driver_context.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/user_store.h"
#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_margin_checks.h"
#include "ui/core/uiu_text_rules.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/page_items.h"
#include "ui/print/favorites_file.h"
#include "ui/print/favorites_store.h"
#include "ui/print/favorites_tree.h"
#include "ui/print/favourite_items.h"
#include "win/commctrl.h"
#include "win/handles.h"
#include "win/memory.h"
#include "win/windows.h"

namespace {

constexpr LONG kCaption = 265;
constexpr UINT kStringLength = 425;
constexpr UINT kStringListFull = 482;
constexpr UINT kStringDelete = 4721;          // "delete this favourite?" with its name
constexpr UINT kStringImportCorrected = 4720;
constexpr UINT kStringNameLabel = 4712;
constexpr UINT kStringCommentLabel = 4713;
constexpr UINT kStringFavourite = 4714;
constexpr UINT kStringNameInUse = 4717;
constexpr UINT kStringSaveFailed = 4739;     // the favourite could not be saved, with its name
constexpr WORD kNameBytes = 32;
constexpr WORD kCommentBytes = 255;
constexpr int kNameChars = 33;
constexpr int kCommentChars = 256;
constexpr int kMessageChars = 1024;
constexpr WORD kSettingOwnMargins = FAV_ID_OWN_MARGINS;
// A name may hold blanks ("Monthly report"): only a name of blanks alone is refused, at OK. It is one line: its
// blank is that of 9234, not 9231, which also takes the line breaks of the comment.
constexpr LONG kNameSingle[] = {9234, 9235, 9220, 9221, 0};
constexpr LONG kCommentSingle[] = {9231, 9235, 9220, 9221, 0};
constexpr LONG kDouble[] = {9222, 0};
constexpr WORD kCharFlags = 0x202;
constexpr WORD kManagedNameFlags = 0x102;
constexpr WORD kNameFlags = 0x302;
constexpr DWORD kExportNameChars = 33;  // setting 375 holds 66 bytes
constexpr LPCWSTR kExportDropped = u"\\/:,;*?\"<>|";

// ---- Shared helpers ------------------------------------------------------------------------------------------

FavoritesContext* Favourites(const ItemContext* context)
{
  return context != nullptr ? sheet_GetFavoritesContext(sheet_GetPageState(context->pageWindow)) : nullptr;
}

FavoriteEntry* EntryAt(const FavoritesContext* favorites, LONG position)
{
  return favorites != nullptr ? static_cast<FavoriteEntry*>(lst_GetAt(favorites->favorites, position)) : nullptr;
}

LONG EntryCount(const FavoritesContext* favorites)
{
  const LONG count = favorites != nullptr ? lst_GetCount(favorites->favorites) : 0;
  return count > 0 ? count : 0;
}

void CopyText(WCHAR* out, DWORD capacity, LPCWSTR text)
{
  DWORD i = 0;
  for (; text != nullptr && i + 1 < capacity && text[i] != 0; ++i) out[i] = text[i];
  out[i] = 0;
}

WCHAR* NewCopy(LPCWSTR text)
{
  const size_t length = text != nullptr ? std::char_traits<WCHAR>::length(text) : 0;
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (length + 1) * sizeof(WCHAR)));
  if (copy != nullptr && length != 0) std::memcpy(copy, text, length * sizeof(WCHAR));
  return copy;
}

bool Same(LPCWSTR a, LPCWSTR b)
{
  return a != nullptr && b != nullptr && std::u16string_view(a) == std::u16string_view(b);
}

bool IsBlank(LPCWSTR text)
{
  for (; text != nullptr && *text != 0; ++text) {
    if (*text != u' ' && *text != u'\x3000' && *text != u'\t') return false;
  }
  return true;
}

// A name being typed may be empty (OK asks for one), but not blanks alone.
bool ValidName(LPCWSTR text)
{
  return uiu_ValidateTextChars(text, kNameSingle, kDouble, nullptr, nullptr, kNameFlags, 0) != 0;
}

// A listed favourite's name may not be emptied or be blanks alone: its line would show nothing.
bool ValidManagedName(LPCWSTR text)
{
  return uiu_ValidateTextChars(text, kNameSingle, kDouble, nullptr, nullptr, kManagedNameFlags, 0) != 0;
}

bool ValidComment(LPCWSTR text)
{
  return uiu_ValidateTextChars(text, kCommentSingle, kDouble, nullptr, nullptr, kCharFlags, 0) != 0;
}

std::u16string LoadText(UINT id)
{
  WCHAR buffer[256] = {};
  return uiu_LoadString(id, buffer, 256) > 0 ? std::u16string(buffer) : std::u16string();
}

// The string formatted with the arguments; empty when it cannot be built.
std::u16string Formatted(UINT stringId, std::initializer_list<FormatArg> args)
{
  WCHAR* text = nullptr;
  std::u16string out;
  if (uiu_FormatResourceString(nullptr, &text, kMessageChars, stringId, args) != 0 && text != nullptr) out = text;
  if (text != nullptr) GlobalFree(text);
  return out;
}

void Warn(HWND dialog, UINT stringId, std::initializer_list<FormatArg> args, UINT style = MB_ICONWARNING,
          int* answer = nullptr)
{
  const std::u16string text = Formatted(stringId, args);
  const int shown = text.empty() ? -1 : uiu_ShowMessage(dialog, kCaption, nullptr, style, UIU_NO_STRING, text.c_str());
  if (answer != nullptr) *answer = shown;
}

std::u16string TextLengthMessage(bool name)
{
  const std::u16string label = LoadText(name ? kStringNameLabel : kStringCommentLabel);
  return name ? Formatted(kStringLength, {label.c_str(), LONG{1}, LONG{32}, LONG{32}, LONG{16}})
              : Formatted(kStringLength, {label.c_str(), LONG{0}, LONG{255}, LONG{255}, LONG{127}});
}

// The refusal of a name or comment: the characters the field takes when the text holds another, else its length.
std::u16string TextRefusalMessage(bool name, const std::u16string& text)
{
  const LONG* singles = name ? kNameSingle : kCommentSingle;
  WCHAR* said = nullptr;
  if (ctl_HoldsRefusedCharacter(text.c_str(), singles, kDouble, nullptr, nullptr) != 0 &&
      ctl_FormatCharacterWarning(LoadText(name ? kStringNameLabel : kStringCommentLabel).c_str(), singles, kDouble,
                                 nullptr, &said) != 0) {
    std::u16string out(said);
    GlobalFree(said);
    return out;
  }
  return TextLengthMessage(name);
}

std::u16string NameInUseMessage(UINT labelId, LPCWSTR name)
{
  const std::u16string label = LoadText(labelId);
  return Formatted(kStringNameInUse, {label.c_str(), name});
}

void ShowWarningText(HWND dialog, const std::u16string& text)
{
  if (!text.empty()) (void)uiu_ShowMessage(dialog, kCaption, nullptr, MB_ICONWARNING, UIU_NO_STRING, text.c_str());
}

void fav_ShowTextLengthMessage(HWND dialog, bool name) { ShowWarningText(dialog, TextLengthMessage(name)); }

void fav_ShowNameInUseMessage(HWND dialog, UINT labelId, LPCWSTR name)
{
  ShowWarningText(dialog, NameInUseMessage(labelId, name));
}

// A field's refusal with a warning text (none when it could not be built).
void RefuseWith(HWND dialog, LONG controlId, LPCWSTR restore, const std::u16string& warning)
{
  (void)ctl_RefuseField(dialog, controlId, restore, UIU_NO_STRING, warning.empty() ? nullptr : warning.c_str());
}

// The list holds `capacity` favourites already: says so and gives the name field the focus.
void fav_ShowListFullMessage(HWND dialog, LONG capacity)
{
  const std::u16string label = LoadText(kStringFavourite);
  Warn(dialog, kStringListFull, {label.c_str(), capacity});
  SetFocus(GetDlgItem(dialog, FAV_SAVE_NAME));
}

bool FocusIsOn(HWND dialog, LONG id)
{
  HWND focus = GetFocus();
  return focus != nullptr && focus == GetDlgItem(dialog, id);
}

std::u16string ControlText(HWND dialog, LONG id, int chars)
{
  std::vector<WCHAR> buffer(static_cast<size_t>(chars) + 1, 0);
  GetDlgItemTextW(dialog, id, buffer.data(), chars);
  return std::u16string(buffer.data());
}

bool IsPresetName(const FavoritesContext* favorites, LPCWSTR name)
{
  const LONG count = EntryCount(favorites);
  for (LONG k = 0; k < count; ++k) {
    const FavoriteEntry* entry = EntryAt(favorites, k);
    if (entry != nullptr && entry->flag == FAV_FLAG_PRESET && Same(entry->name, name)) return true;
  }
  return false;
}

// Takes entry k off the sheet's list, and its number off the index list of `length` places (later numbers move
// up, the last place becomes 0).
void RemoveEntry(FavoritesContext* favorites, LONG k, FavoriteEntry* entry, WORD* list, size_t length)
{
  if (list != nullptr) {
    size_t at = 0;
    while (at < length && list[at] != entry->number) ++at;
    for (; at < length; ++at) list[at] = at + 1 < length ? list[at + 1] : 0;
  }
  (void)lst_RemoveAt(favorites->favorites, k);
  if (entry->comment != nullptr) GlobalFree(entry->comment);
  GlobalFree(entry);
}

bool WriteSelection(ItemContext* context, LONG position)
{
  return ui_WriteSettingOwnType(context->settings, context->printerData, FAV_ID_SELECTION, position);
}

const PageItemTable* OwnTable(ItemContext* context)
{
  return sheet_GetPageTableCopy(context->pageWindow, context->pageIndex);
}

// 2526 to every item of the dialog; true when one refused.
bool OkRefused(ItemContext* context)
{
  const PageItemTable* table = OwnTable(context);
  if (table == nullptr) return true;
  return sheet_BroadcastToItems(context, PAGE_MSG_SUBDIALOG_OK, 0, 0, table->items,
                                static_cast<LONG>(table->itemCount), 0) != 0;
}

// Leaving the dialog by Cancel: the focus goes to Cancel first, so that a name or comment edit losing it checks
// nothing. True when the message was that leave (the caller answers 0).
bool LeaveForCancel(ItemContext* context, UINT code)
{
  if (code != static_cast<UINT>(PSN_KILLACTIVE)) return false;
  if (sheet_GetContextAction(context) == BUTTON_ACTION_CANCEL) {
    SetFocus(GetDlgItem(context->pageWindow, FAV_DIALOG_CANCEL));
  }
  return true;
}

// A name that is not valid or is in use: at the dialog's OK the focus moves to the comment (`okFocus`) and the OK
// is refused; else the control gets `restore` back, the message says why and the control keeps the focus.
// Answers 1.
LONG_PTR RefuseName(HWND dialog, UINT message, LONG controlId, LONG okFocus, bool used, UINT labelId,
                    const std::u16string& text, LPCWSTR restore)
{
  if (message == PAGE_MSG_SUBDIALOG_OK) {
    SetFocus(GetDlgItem(dialog, okFocus));
    return 1;
  }
  RefuseWith(dialog, controlId, restore,
             used ? NameInUseMessage(labelId, text.c_str()) : TextRefusalMessage(true, text));
  return 1;
}

// The comment of the edit when it is valid; else the edit gets `restore` back, the length message is shown and
// the edit keeps the focus, and false.
bool TakeComment(HWND dialog, LONG controlId, LPCWSTR restore, std::u16string* text)
{
  *text = ControlText(dialog, controlId, kCommentChars);
  if (ValidComment(text->c_str())) return true;
  RefuseWith(dialog, controlId, restore, TextRefusalMessage(false, *text));
  return false;
}


// What tells the four name and comment items of the two dialogs apart; one handler serves them all.
struct TextItemRule {
  bool combo;               // the save dialog's name: a combo box of the user's favourites, which answers its edit
                            // change with 0 only when the byte limit put the text back
  WORD bytes;
  LONG_PTR activeAnswer;    // the answer to the page's activation
  bool checkAtOk;           // a name is checked again at the dialog's OK, a comment only when it loses the focus
  LONG_PTR (*show)(HWND control, FavoritesContext* favorites);          // at WM_INITDIALOG; null: nothing
  // The check and taking of the text; the focus is not on Cancel. Answers the message.
  LONG_PTR (*take)(ItemContext* context, FavoritesContext* favorites, UINT message, HWND control, LONG id);
  LPCWSTR (*kept)(const FavoritesContext* favorites);                 // what the byte limit restores; null: none
};

LONG_PTR TextItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                      const TextItemRule& rule)
{
  FavoritesContext* favorites = Favourites(context);
  if (favorites == nullptr || item == nullptr) return 0;
  HWND dialog = context->pageWindow;
  HWND control = GetDlgItem(dialog, item->controlId);
  const UINT code = ctl_NotifyCode(message, lParam);
  if (message == WM_INITDIALOG) return rule.show != nullptr ? rule.show(control, favorites) : 0;
  if (code == PSN_SETACTIVE) {
    SendMessageW(control, rule.combo ? CB_LIMITTEXT : EM_LIMITTEXT, rule.bytes, 0);
    return rule.activeAnswer;
  }
  if (LeaveForCancel(context, code)) return 0;
  const WORD event = message == WM_COMMAND ? HIWORD(wParam) : 0;
  const bool killFocus = message == WM_COMMAND && event == (rule.combo ? CBN_KILLFOCUS : EN_KILLFOCUS);
  if (killFocus || (rule.checkAtOk && message == PAGE_MSG_SUBDIALOG_OK)) {
    if (FocusIsOn(dialog, FAV_DIALOG_CANCEL)) return 0;
    return rule.take(context, favorites, message, control, item->controlId);
  }
  if (message == WM_COMMAND && event == (rule.combo ? CBN_EDITCHANGE : EN_CHANGE)) {
    const int limited = uiu_LimitTextBytes(dialog, item->controlId, rule.bytes,
                                           rule.kept != nullptr ? rule.kept(favorites) : nullptr, nullptr,
                                           rule.combo ? UIU_CONTROL_COMBO : UIU_CONTROL_EDIT);
    if (rule.combo) return limited == UIU_LIMIT_RESTORED ? 0 : 1;
  }
  return 0;
}

}  // namespace

// ---- The save dialog -----------------------------------------------------------------------------------------

int fav_RemoveUserFavoriteByName(FavoritesContext* favorites, LONG count, LPCWSTR name, WORD* list)
{
  if (favorites == nullptr || name == nullptr) return 0;
  for (LONG k = 0; k < count; ++k) {
    FavoriteEntry* entry = EntryAt(favorites, k);
    if (entry == nullptr || !Same(entry->name, name)) continue;
    if (entry->flag == FAV_FLAG_PRESET) return 0;
    RemoveEntry(favorites, k, entry, list, favorites->capacity > 0 ? static_cast<size_t>(favorites->capacity) : 0);
    return 1;
  }
  return 1;
}

namespace {

constexpr LPCWSTR kIndexClaim = u"Saving";  // written and removed again by every change of the index: see below
constexpr int kIndexAttempts = 100;
constexpr DWORD kIndexPauseMs = 10;

enum class IndexChange { kDone, kRefused, kFailed };

// A change of "UserIndex" in one commit of Windows' transacted registry: the index is read, `change` alters it
// (and writes what goes with it, in the transaction it is given), and the index is written back; all of it is
// stored together or none. The transaction's first write takes the "Favorite" key: another change's transaction
// meets ERROR_TRANSACTIONAL_CONFLICT until this one has ended, so the index read after that write is the last one
// committed and stays so until this commit. A change that meets such a conflict starts again from the read.
template <typename Change>
IndexChange ChangeIndexInOneCommit(HANDLE printer, DriverContext* driver, LONG capacity, Change&& change)
{
  for (int attempt = 0; attempt < kIndexAttempts; ++attempt) {
    HANDLE transaction = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    if (transaction == INVALID_HANDLE_VALUE) return IndexChange::kFailed;
    IndexChange outcome = IndexChange::kFailed;
    bool conflict = false;
    HKEY favorite = nullptr;
    if (store_OpenUserSubkey(printer, driver, FAV_KEY, &favorite, transaction)) {
      const DWORD owner = GetCurrentProcessId();
      const LONG claimed =
          RegSetValueExW(favorite, kIndexClaim, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&owner), sizeof owner);
      conflict = claimed == static_cast<LONG>(ERROR_TRANSACTIONAL_CONFLICT);
      std::vector<WORD> list(static_cast<size_t>(capacity) + 1, 0);
      if (claimed == ERROR_SUCCESS && fav_ReadIndexList(printer, driver, list.data(), capacity, transaction)) {
        outcome = change(transaction, list);
      }
      if (outcome == IndexChange::kDone &&
          (!fav_WriteIndexList(printer, driver, list.data(), capacity, transaction) ||
           RegDeleteValueW(favorite, kIndexClaim) != ERROR_SUCCESS)) {
        outcome = IndexChange::kFailed;
      }
      RegCloseKey(favorite);
    }
    if (outcome == IndexChange::kDone && !CommitTransaction(transaction)) {
      conflict = GetLastError() == ERROR_TRANSACTIONAL_CONFLICT;
      outcome = IndexChange::kFailed;
    }
    // A change not stored leaves nothing: its transaction's writes are dropped before the handle goes.
    if (outcome != IndexChange::kDone) (void)RollbackTransaction(transaction);
    CloseHandle(transaction);
    if (!conflict) return outcome;
    Sleep(kIndexPauseMs);
  }
  return IndexChange::kFailed;
}

// Takes `number` off the index list (later numbers move up, the last place becomes 0).
void DropNumber(std::vector<WORD>& list, DWORD number)
{
  const auto at = std::find(list.begin(), list.end(), static_cast<WORD>(number));
  if (at == list.end()) return;
  std::copy(at + 1, list.end(), at);
  list.back() = 0;
}

LONG Listed(const std::vector<WORD>& list, LONG capacity)
{
  LONG n = 0;
  while (n < capacity && n < static_cast<LONG>(list.size()) && list[static_cast<size_t>(n)] != 0) ++n;
  return n;
}

// The new favourite's values and margins under `number`, in the transaction.
bool WriteNewFavourite(HANDLE printer, DriverContext* driver, const SheetSession* session, DWORD number,
                       LPCWSTR name, LPCWSTR comment, HANDLE transaction)
{
  void* settings = session->current.settings;
  void* printerData = session->current.printerData;
  const DWORD flag = FAV_FLAG_USER;
  const DWORD spSize = session->current.spInfo != nullptr ? session->current.spLength : 0;
  if (!fav_WriteFavorite(printer, driver, number, settings, name, comment, &flag, session->current.spInfo, &spSize,
                         transaction)) {
    return false;
  }
  LONG own = 0, perUser = 0, orientation = 1;
  if (ui_ReadSetting(settings, printerData, kSettingOwnMargins, &own) && own == 1) {
    (void)ui_ReadSetting(settings, printerData, FAV_ID_MARGINS_PER_USER_FIRST, &perUser);
    (void)ui_ReadSetting(settings, printerData, FAV_ID_ORIENTATION, &orientation);
    return fav_SaveFavoriteMargins(printer, driver, static_cast<BYTE>(perUser), number, static_cast<int>(orientation),
                                   transaction) != 0;
  }
  return fav_DeleteMarginKey(printer, driver, number, transaction) != 0;
}

// The sheet's list read again from the store after a save that reported a failure: a store whose new state was
// in place before the failure (a folder that could not be flushed) shows it. The dialog's settings are not
// touched.
void ReloadFavourites(HANDLE printer, DriverContext* driver, const SheetSession* session, FavoritesContext* favorites)
{
  std::vector<WORD> list(static_cast<size_t>(favorites->capacity), 0);
  const auto* current = static_cast<const BYTE*>(session->current.settings);
  std::vector<BYTE> settings(current, current + kSettingsRecordSize);
  if (fav_ReadIndexList(printer, driver, list.data(), favorites->capacity)) {
    (void)fav_LoadFavoriteList(settings.data(), session->current.printerData, driver, printer, list.data(),
                               favorites);
  }
}

void fav_ShowSaveFailedMessage(HWND dialog, LPCWSTR name)
{
  const std::u16string label = LoadText(kStringFavourite);
  Warn(dialog, kStringSaveFailed, {label.c_str(), name});
}

}  // namespace

int fav_SaveCurrentSettings(ItemContext* context, HANDLE printer, FavoritesContext* favorites, LPCWSTR name)
{
  if (context == nullptr || favorites == nullptr || name == nullptr || favorites->capacity <= 0) {
    return FAV_SAVE_FAILED;
  }
  SheetSession* session = sheet_GetSession(context->pageWindow);
  if (session == nullptr) return FAV_SAVE_FAILED;
  DriverContext* driver = context->driver;
  WORD options = 0;
  if (fav_GetCapacity(driver, &options) == 0) return FAV_SAVE_FAILED;
  // The entry is made before anything is stored, so that a stored favourite always gets its entry.
  auto* entry = static_cast<FavoriteEntry*>(GlobalAlloc(GPTR, sizeof(FavoriteEntry)));
  if (entry == nullptr) return FAV_SAVE_FAILED;
  CopyText(entry->name, FAV_ENTRY_NAME_CHARS, name);
  entry->comment = NewCopy(favorites->comment);
  entry->flag = FAV_FLAG_USER;
  entry->pictureOption = options;
  const LONG capacity = favorites->capacity;
  int refusal = FAV_SAVE_FAILED;
  // The stored list decides, not the sheet's copy of it: other sheets may have saved since this one opened.
  const IndexChange outcome =
      entry->comment == nullptr
          ? IndexChange::kFailed
          : ChangeIndexInOneCommit(printer, driver, capacity, [&](HANDLE transaction, std::vector<WORD>& list) {
              const LONG listed = Listed(list, capacity);
              for (LONG i = 0; i < listed; ++i) {
                WCHAR stored[FAV_NAME_CHARS] = {};
                DWORD flag = FAV_FLAG_USER;
                if (!fav_ReadFavorite(printer, driver, nullptr, nullptr, list[static_cast<size_t>(i)], nullptr,
                                      stored, nullptr, &flag, nullptr, nullptr, capacity, transaction) ||
                    !Same(stored, name)) {
                  continue;
                }
                // A user favourite of the name is replaced; a preset's name is never taken.
                if (flag == FAV_FLAG_PRESET) {
                  refusal = FAV_SAVE_PRESET_NAME;
                  return IndexChange::kRefused;
                }
                DropNumber(list, list[static_cast<size_t>(i)]);
                break;
              }
              if (Listed(list, capacity) >= capacity) {
                refusal = FAV_SAVE_FULL;
                return IndexChange::kRefused;
              }
              const LONG number = fav_FirstFreeNumber(list.data(), capacity);
              if (number < 0) return IndexChange::kFailed;
              std::copy_backward(list.begin(), list.begin() + capacity - 1, list.begin() + capacity);
              list[0] = static_cast<WORD>(number);
              entry->number = static_cast<DWORD>(number);
              return WriteNewFavourite(printer, driver, session, entry->number, name, favorites->comment, transaction)
                         ? IndexChange::kDone
                         : IndexChange::kFailed;
            });
  if (outcome != IndexChange::kDone) {
    if (entry->comment != nullptr) GlobalFree(entry->comment);
    GlobalFree(entry);
    // A store that failed is told, a refusal is the caller's to tell.
    if (outcome == IndexChange::kFailed) {
      ReloadFavourites(printer, driver, session, favorites);
      fav_ShowSaveFailedMessage(context->pageWindow, name);
    }
    return outcome == IndexChange::kFailed ? FAV_SAVE_FAILED : refusal;
  }
  // The sheet's list follows: the favourite it replaced goes, the new one stands first.
  (void)fav_RemoveUserFavoriteByName(favorites, EntryCount(favorites), name, nullptr);
  if (!lst_InsertAt(favorites->favorites, 0, 0, LST_ANY_SUBKEY, entry)) {
    GlobalFree(entry->comment);
    GlobalFree(entry);
  }
  favorites->modified = 0;
  return WriteSelection(context, 0) ? FAV_SAVE_STORED : FAV_SAVE_FAILED;
}

namespace {

LONG_PTR fav_FillNameCombo(HWND combo, FavoritesContext* favorites)
{
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  const LONG count = EntryCount(favorites);
  for (LONG k = 0; k < count; ++k) {
    const FavoriteEntry* entry = EntryAt(favorites, k);
    if (entry != nullptr && entry->flag == FAV_FLAG_USER) {
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry->name));
    }
  }
  SetWindowTextW(combo, favorites->name);
  return 1;
}

LONG_PTR TakeSaveName(ItemContext* context, FavoritesContext* favorites, UINT message, HWND, LONG id)
{
  HWND dialog = context->pageWindow;
  const std::u16string text = ControlText(dialog, id, kNameChars);
  const bool preset = IsPresetName(favorites, text.c_str());
  if (!ValidName(text.c_str()) || preset) {
    return RefuseName(dialog, message, id, FAV_SAVE_COMMENT, preset, kStringNameLabel, text, favorites->name);
  }
  CopyText(favorites->name, FAV_CONTEXT_NAME_CHARS, text.c_str());
  return 0;
}

// A favourite saved under a new name starts without a comment: the page's chosen favourite lends its name only
// when it is the user's own, and a preset's comment shown under an empty name was taken over unseen.
LONG_PTR ShowSaveComment(HWND edit, FavoritesContext* favorites)
{
  if (favorites->name[0] == 0) favorites->comment[0] = 0;
  SetWindowTextW(edit, favorites->comment);
  return 1;
}

LONG_PTR TakeSaveComment(ItemContext* context, FavoritesContext* favorites, UINT, HWND, LONG id)
{
  std::u16string text;
  if (TakeComment(context->pageWindow, id, favorites->comment, &text)) {
    CopyText(favorites->comment, FAV_CONTEXT_COMMENT_CHARS, text.c_str());
  }
  return 0;
}

constexpr TextItemRule kSaveName = {true, kNameBytes, 1, true, fav_FillNameCombo, TakeSaveName,
                                    [](const FavoritesContext* favorites) -> LPCWSTR { return favorites->name; }};
constexpr TextItemRule kSaveComment = {
    false, kCommentBytes, 1, false, ShowSaveComment, TakeSaveComment,
    [](const FavoritesContext* favorites) -> LPCWSTR { return favorites->comment; }};

}  // namespace

LONG_PTR fav_SaveNameProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          const PageItemRecord* item, const void*)
{
  return TextItemProc(context, message, wParam, lParam, item, kSaveName);
}

LONG_PTR fav_SaveCommentProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void*)
{
  return TextItemProc(context, message, wParam, lParam, item, kSaveComment);
}

LONG_PTR fav_SaveOkProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                        const PageItemRecord* item, const void* classData)
{
  if (message != WM_COMMAND) return ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
  FavoritesContext* favorites = Favourites(context);
  SheetState* state = sheet_GetPageState(context->pageWindow);
  if (favorites == nullptr || state == nullptr || OkRefused(context)) return 0;
  HWND dialog = context->pageWindow;
  if (IsBlank(favorites->name)) {
    fav_ShowTextLengthMessage(dialog, true);
    SetFocus(GetDlgItem(dialog, FAV_SAVE_NAME));
    return 1;
  }
  switch (fav_SaveCurrentSettings(context, state->printer, favorites, favorites->name)) {
    case FAV_SAVE_STORED:
      return ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
    case FAV_SAVE_FULL:
      fav_ShowListFullMessage(dialog, favorites->capacity);
      return 1;
    default:
      return 0;
  }
}

// ---- The manage dialog ---------------------------------------------------------------------------------------

namespace {

ManagedFavorite* fav_GetManageListItem(HWND dialog, LONG line)
{
  const LRESULT data = SendDlgItemMessageW(dialog, FAV_MANAGE_LIST, LB_GETITEMDATA, static_cast<WPARAM>(line), 0);
  return data == 0 || data == LB_ERR ? nullptr : reinterpret_cast<ManagedFavorite*>(data);
}

LONG LineCount(HWND dialog)
{
  const auto count = static_cast<LONG>(SendDlgItemMessageW(dialog, FAV_MANAGE_LIST, LB_GETCOUNT, 0, 0));
  return count > 0 ? count : 0;
}

LONG SelectedLine(HWND dialog)
{
  return static_cast<LONG>(SendDlgItemMessageW(dialog, FAV_MANAGE_LIST, LB_GETCURSEL, 0, 0));
}

// The selected line's favourite while its name and comment may be edited (a user's favourite); null otherwise.
// `selected` (optional) receives the line.
ManagedFavorite* EditableLine(HWND dialog, LONG* selected)
{
  const LONG line = SelectedLine(dialog);
  if (selected != nullptr) *selected = line;
  ManagedFavorite* managed = line >= 0 ? fav_GetManageListItem(dialog, line) : nullptr;
  return managed != nullptr && managed->flag == FAV_FLAG_USER ? managed : nullptr;
}

void fav_FreeManagedCopy(ManagedFavorite* managed)
{
  if (managed == nullptr) return;
  if (managed->settings != nullptr) GlobalFree(managed->settings);
  if (managed->comment != nullptr) GlobalFree(managed->comment);
  GlobalFree(managed);
}

LONG fav_PutManageListItem(HWND dialog, ManagedFavorite* managed, LONG position)
{
  HWND list = GetDlgItem(dialog, FAV_MANAGE_LIST);
  const auto at = static_cast<LONG>(SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(position),
                                                 reinterpret_cast<LPARAM>(managed->name)));
  if (at >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(managed));
  return at;
}

// Fills `managed` and adds it as the list's last line; false (the caller frees it) when that failed.
bool AddLine(HWND dialog, ManagedFavorite* managed, LPCWSTR name, LPCWSTR comment, DWORD flag, DWORD number,
             WORD pictureOption)
{
  CopyText(managed->name, static_cast<DWORD>(std::size(managed->name)), name);
  managed->comment = NewCopy(comment);
  managed->flag = flag;
  managed->number = number;
  managed->pictureOption = pictureOption;
  return managed->comment != nullptr && fav_PutManageListItem(dialog, managed, -1) >= 0;
}

// One line a favourite, in list order, each with a copy of its own; the manage selection selected. 1, 0 when
// memory runs out.
int fav_FillManageList(HWND dialog, const FavoritesContext* favorites)
{
  SendDlgItemMessageW(dialog, FAV_MANAGE_LIST, LB_RESETCONTENT, 0, 0);
  const LONG count = EntryCount(favorites);
  for (LONG k = 0; k < count; ++k) {
    const FavoriteEntry* entry = EntryAt(favorites, k);
    auto* managed = static_cast<ManagedFavorite*>(GlobalAlloc(GPTR, sizeof(ManagedFavorite)));
    if (entry == nullptr || managed == nullptr) {
      if (managed != nullptr) GlobalFree(managed);
      return 0;
    }
    if (!AddLine(dialog, managed, entry->name, entry->comment, entry->flag, entry->number, entry->pictureOption)) {
      fav_FreeManagedCopy(managed);
      return 0;
    }
  }
  SendDlgItemMessageW(dialog, FAV_MANAGE_LIST, LB_SETCURSEL, favorites->manageSelection, 0);
  return 1;
}

std::vector<ManagedFavorite*> Lines(HWND dialog)
{
  std::vector<ManagedFavorite*> lines;
  const LONG count = LineCount(dialog);
  for (LONG i = 0; i < count; ++i) lines.push_back(fav_GetManageListItem(dialog, i));
  return lines;
}

void EnableControl(HWND dialog, LONG id, bool enabled)
{
  EnableWindow(GetDlgItem(dialog, id), enabled ? TRUE : FALSE);
}

void fav_UpdateManageButtons(HWND dialog, DWORD userFlag, LONG count, LONG selected, LONG capacity)
{
  const LONG texts[] = {FAV_MANAGE_NAME, 1704, FAV_MANAGE_COMMENT, 1703, FAV_MANAGE_DELETE, FAV_MANAGE_EXPORT};
  EnableControl(dialog, FAV_MANAGE_IMPORT, count < capacity);
  if (selected < 0) {
    SetDlgItemTextW(dialog, FAV_MANAGE_NAME, u"");
    SetDlgItemTextW(dialog, FAV_MANAGE_COMMENT, u"");
    for (const LONG id : texts) EnableControl(dialog, id, false);
    EnableControl(dialog, FAV_MANAGE_UP, false);
    EnableControl(dialog, FAV_MANAGE_DOWN, false);
    SendDlgItemMessageW(dialog, FAV_MANAGE_TREE, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    return;
  }
  for (const LONG id : texts) EnableControl(dialog, id, userFlag == FAV_FLAG_USER);
  EnableControl(dialog, FAV_MANAGE_UP, selected > 0);
  EnableControl(dialog, FAV_MANAGE_DOWN, selected < count - 1);
}

// Shows the line's tree, name, comment and control states.
void ShowLine(ItemContext* context, FavoritesContext* favorites, LONG line)
{
  HWND dialog = context->pageWindow;
  const LONG count = LineCount(dialog);
  ManagedFavorite* managed = line >= 0 ? fav_GetManageListItem(dialog, line) : nullptr;
  if (managed == nullptr) {
    fav_UpdateManageButtons(dialog, 0, count, -1, favorites->capacity);
    return;
  }
  SheetState* state = sheet_GetPageState(dialog);
  UnitFlags units{};
  (void)uiu_GetUnitFlags(state, &units);
  const FavoriteTreeScope scope{state != nullptr ? state->printer : nullptr, context->driver, context->settings,
                                context->printerData, favorites, sys_GetResourceModule(), &units, 0};
  (void)fav_ShowFavoriteTree(&scope, dialog, managed->settings, managed->number, FAV_MANAGE_TREE);
  SetDlgItemTextW(dialog, FAV_MANAGE_NAME, managed->name);
  SetDlgItemTextW(dialog, FAV_MANAGE_COMMENT, managed->comment != nullptr ? managed->comment : u"");
  fav_UpdateManageButtons(dialog, managed->flag, count, line, favorites->capacity);
}

bool NameUsedByOtherLine(HWND dialog, LPCWSTR name, LONG except)
{
  const LONG count = LineCount(dialog);
  for (LONG i = 0; i < count; ++i) {
    const ManagedFavorite* managed = fav_GetManageListItem(dialog, i);
    if (i != except && managed != nullptr && Same(managed->name, name)) return true;
  }
  return false;
}

// The name edit's rule for the selected line; otherwise the focus goes to the comment edit. 1 passes.
int fav_CheckManagedName(ItemContext* context)
{
  HWND dialog = context->pageWindow;
  const LONG selected = SelectedLine(dialog);
  if (selected < 0) return 0;
  const ManagedFavorite* managed = fav_GetManageListItem(dialog, selected);
  if (managed == nullptr || managed->flag != FAV_FLAG_USER) return 1;
  const std::u16string text = ControlText(dialog, FAV_MANAGE_NAME, kNameChars);
  if (ValidManagedName(text.c_str()) && !NameUsedByOtherLine(dialog, text.c_str(), selected)) return 1;
  SetFocus(GetDlgItem(dialog, FAV_MANAGE_COMMENT));
  return 0;
}

void fav_MoveManagedItem(HWND dialog, LONG step)
{
  const LONG selected = SelectedLine(dialog);
  const LONG count = LineCount(dialog);
  const LONG target = selected + step;
  if (selected < 0 || target < 0 || target >= count) return;
  ManagedFavorite* managed = fav_GetManageListItem(dialog, selected);
  if (managed == nullptr) return;
  HWND list = GetDlgItem(dialog, FAV_MANAGE_LIST);
  SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
  const LONG at = fav_PutManageListItem(dialog, managed, target);
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  if (at == 0) {
    SetFocus(GetDlgItem(dialog, FAV_MANAGE_DOWN));
    EnableControl(dialog, FAV_MANAGE_UP, false);
    EnableControl(dialog, FAV_MANAGE_DOWN, true);
  } else if (at == count - 1) {
    SetFocus(GetDlgItem(dialog, FAV_MANAGE_UP));
    EnableControl(dialog, FAV_MANAGE_DOWN, false);
    EnableControl(dialog, FAV_MANAGE_UP, true);
  } else {
    EnableControl(dialog, FAV_MANAGE_UP, true);
    EnableControl(dialog, FAV_MANAGE_DOWN, true);
  }
}

// The up and down buttons: the line moves by `step` once its name passes.
LONG_PTR MoveSelectedLine(ItemContext* context, UINT message, LONG step)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  if (fav_CheckManagedName(context)) fav_MoveManagedItem(context->pageWindow, step);
  return 1;
}

LONG FirstLineWithNumber(HWND dialog, DWORD number)
{
  const LONG count = LineCount(dialog);
  for (LONG i = 0; i < count; ++i) {
    const ManagedFavorite* managed = fav_GetManageListItem(dialog, i);
    if (managed != nullptr && managed->number == number) return i;
  }
  return -1;
}

bool WasDeleted(const FavoritesContext* favorites, LONG position)
{
  for (DWORD i = 0; favorites->deletedPositions != nullptr && i < favorites->deletedCount; ++i) {
    if (static_cast<LONG>(favorites->deletedPositions[i]) == position) return true;
  }
  return false;
}

// How many of the positions deleted in the dialog lie before `position`.
LONG DeletedBefore(const FavoritesContext* favorites, LONG position)
{
  LONG before = 0;
  for (DWORD i = 0; favorites->deletedPositions != nullptr && i < favorites->deletedCount; ++i) {
    if (static_cast<LONG>(favorites->deletedPositions[i]) < position) ++before;
  }
  return before;
}

static_assert(FAV_EXPORT_PATH_CHARS == FILE_PATH_CHARS);

// The path the export's chooser accepted, into the sheet's favourites context.
int CaptureExportPath(ItemContext* context, LPCWSTR path, WORD, WORD)
{
  FavoritesContext* favorites = Favourites(context);
  if (favorites == nullptr) return 0;
  CopyText(favorites->chosenExportPath, FILE_PATH_CHARS, path);
  return 1;
}

constexpr FileDialogSpec kImportFile = {4707, 1,    128,  128,  128, 4716, PAGE_NONE, 0,       PAGE_NONE, FAV_SETTING_FOLDER_DEFAULT,
                                        4709, -1,   4711, fav_ImportFileCallback,
                                        0,    0,    0,    FILE_CHECK_FOLDER_LIMIT | FILE_CHECK_NAME_LIMIT,
                                        nullptr, nullptr};
// The proposed name goes through setting 375 while the chooser is open; the chosen path never does.
constexpr FileDialogSpec kExportFile = {4707, 1,    128,  128,  128, PAGE_NONE, PAGE_NONE, FAV_SETTING_EXPORT_NAME,
                                        PAGE_NONE, FAV_SETTING_FOLDER_DEFAULT, 4710, -1, 4711, CaptureExportPath,
                                        0,    0,    0,    FILE_CHECK_FOLDER_LIMIT | FILE_CHECK_NAME_LIMIT,
                                        nullptr, nullptr};
constexpr ButtonSpec kImportButton = {BUTTON_ACTION_OPEN_FILE, &kImportFile};
constexpr ButtonSpec kExportButton = {BUTTON_ACTION_SAVE_FILE, &kExportFile};
constexpr ButtonSpec kOkButton = {BUTTON_ACTION_OK, nullptr};
constexpr ButtonSpec kCancelButton = {BUTTON_ACTION_CANCEL, nullptr};
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;

}  // namespace

int fav_RecordDeletedPosition(FavoritesContext* favorites, DWORD position)
{
  if (favorites == nullptr || favorites->capacity <= 0) return 0;
  if (favorites->deletedPositions == nullptr) {
    favorites->deletedPositions =
        static_cast<DWORD*>(GlobalAlloc(GPTR, static_cast<size_t>(favorites->capacity) * sizeof(DWORD)));
    favorites->deletedCount = 0;
    if (favorites->deletedPositions == nullptr) return 0;
  }
  if (favorites->deletedCount >= static_cast<DWORD>(favorites->capacity)) return 0;
  favorites->deletedPositions[favorites->deletedCount++] = position;
  return 1;
}

int fav_ManageOkSelection(const FavoritesContext* favorites, LONG selected, ManagedFavorite* const* lines,
                          LONG count, LONG* position)
{
  if (favorites == nullptr || position == nullptr) return 0;
  *position = selected;
  DWORD wanted = FAV_NUMBER_FALLBACK;
  if (!WasDeleted(favorites, selected)) {
    // The favourite that was selected, by its number in the list as it stood at the start less the deletions.
    const FavoriteEntry* entry = EntryAt(favorites, selected - DeletedBefore(favorites, selected));
    if (entry == nullptr) return 1;
    wanted = entry->number;
  }
  for (LONG i = 0; i < count; ++i) {
    if (lines[i] != nullptr && lines[i]->number == wanted) {
      *position = i;
      break;
    }
  }
  return 1;
}

int fav_ManageCancelSelection(const FavoritesContext* favorites, LONG selected, LONG* position, int* changed)
{
  if (favorites == nullptr || position == nullptr || changed == nullptr) return 0;
  *position = selected;
  *changed = 0;
  if (WasDeleted(favorites, selected)) {
    const LONG count = EntryCount(favorites);
    for (LONG k = 0; k < count; ++k) {
      const FavoriteEntry* entry = EntryAt(favorites, k);
      if (entry != nullptr && entry->number == FAV_NUMBER_FALLBACK) {
        *position = k;
        break;
      }
    }
    *changed = 1;
    return 1;
  }
  const LONG before = DeletedBefore(favorites, selected);
  *position = selected - before;
  *changed = before != 0 ? 1 : 0;
  return 1;
}

LONG_PTR fav_ManageListProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData)
{
  FavoritesContext* favorites = Favourites(context);
  if (favorites == nullptr || item == nullptr) return 0;
  HWND dialog = context->pageWindow;
  const UINT code = ctl_NotifyCode(message, lParam);
  if (message == WM_INITDIALOG) {
    if (!fav_FillManageList(dialog, favorites)) return 0;
    if (favorites->deletedPositions != nullptr) GlobalFree(favorites->deletedPositions);
    favorites->deletedPositions = nullptr;
    favorites->deletedCount = 0;
    std::memset(favorites->deleted, 0, sizeof favorites->deleted);
    return 0;
  }
  if (message == WM_DRAWITEM) {
    return fav_DrawFavoriteItem(context, dialog, reinterpret_cast<DRAWITEMSTRUCT*>(lParam), item, classData,
                                favorites, 1);
  }
  if (code == PSN_SETACTIVE || (message == WM_COMMAND && HIWORD(wParam) == LBN_SELCHANGE)) {
    const LONG selected = SelectedLine(dialog);
    if (selected < 0 || LineCount(dialog) == 0) return 0;
    ShowLine(context, favorites, selected);
    return 0;
  }
  if (message == WM_DESTROY) {
    for (ManagedFavorite* managed : Lines(dialog)) fav_FreeManagedCopy(managed);
    SendDlgItemMessageW(dialog, FAV_MANAGE_LIST, LB_RESETCONTENT, 0, 0);
  }
  return 0;
}

LONG_PTR fav_MoveUpProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord*, const void*)
{
  return MoveSelectedLine(context, message, -1);
}

LONG_PTR fav_MoveDownProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord*, const void*)
{
  return MoveSelectedLine(context, message, 1);
}

LONG_PTR fav_DeleteProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord* item,
                        const void*)
{
  FavoritesContext* favorites = Favourites(context);
  SheetState* state = context != nullptr ? sheet_GetPageState(context->pageWindow) : nullptr;
  if (favorites == nullptr || state == nullptr || message != WM_COMMAND) return 0;
  HWND dialog = context->pageWindow;
  if (!fav_CheckManagedName(context)) return 1;
  const LONG selected = SelectedLine(dialog);
  ManagedFavorite* managed = selected >= 0 ? fav_GetManageListItem(dialog, selected) : nullptr;
  if (managed == nullptr) return 0;
  if (managed->flag != FAV_FLAG_USER) {
    EnableControl(dialog, item != nullptr ? item->controlId : FAV_MANAGE_DELETE, false);
    return 1;
  }
  const std::u16string label = LoadText(kStringFavourite);
  int answer = 0;
  Warn(dialog, kStringDelete, {label.c_str(), managed->name}, MB_OKCANCEL | MB_ICONINFORMATION, &answer);
  if (answer != IDOK) return 0;
  const LONG count = EntryCount(favorites);
  for (LONG k = 0; k < count; ++k) {
    FavoriteEntry* entry = EntryAt(favorites, k);
    if (entry == nullptr || entry->number != managed->number) continue;
    // The number leaves the stored list and the favourite's key goes with its settings, name, comment and
    // margins, in one commit: a later favourite of the same number starts clean.
    const DWORD number = managed->number;
    if (ChangeIndexInOneCommit(state->printer, context->driver, favorites->capacity,
                               [&](HANDLE transaction, std::vector<WORD>& list) {
                                 DropNumber(list, number);
                                 return fav_DeleteFavorite(state->printer, context->driver, number, transaction)
                                            ? IndexChange::kDone
                                            : IndexChange::kFailed;
                               }) != IndexChange::kDone) {
      return 0;
    }
    RemoveEntry(favorites, k, entry, nullptr, 0);
    // The position in the list as it stood when the dialog opened.
    std::vector<DWORD> earlier;
    if (favorites->deletedPositions != nullptr) {
      earlier.assign(favorites->deletedPositions, favorites->deletedPositions + favorites->deletedCount);
    }
    std::sort(earlier.begin(), earlier.end());
    LONG original = k;
    for (const DWORD gone : earlier) {
      if (static_cast<LONG>(gone) <= original) ++original;
    }
    (void)fav_RecordDeletedPosition(favorites, static_cast<DWORD>(original));
    break;
  }
  SendDlgItemMessageW(dialog, FAV_MANAGE_LIST, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
  fav_FreeManagedCopy(managed);
  const LONG standard = FirstLineWithNumber(dialog, FAV_NUMBER_FALLBACK);
  SendDlgItemMessageW(dialog, FAV_MANAGE_LIST, LB_SETCURSEL, static_cast<WPARAM>(standard), 0);
  SetFocus(GetDlgItem(dialog, FAV_MANAGE_LIST));
  ShowLine(context, favorites, standard);
  return 1;
}

namespace {

LONG_PTR TakeManagedName(ItemContext* context, FavoritesContext*, UINT message, HWND, LONG id)
{
  HWND dialog = context->pageWindow;
  LONG selected = -1;
  ManagedFavorite* managed = EditableLine(dialog, &selected);
  if (managed == nullptr) return 0;
  const std::u16string text = ControlText(dialog, id, kNameChars);
  const bool used = NameUsedByOtherLine(dialog, text.c_str(), selected);
  if (!ValidManagedName(text.c_str()) || used) {
    return RefuseName(dialog, message, id, FAV_MANAGE_COMMENT, used, kStringFavourite, text, managed->name);
  }
  if (!Same(text.c_str(), managed->name)) {
    CopyText(managed->name, 36, text.c_str());
    HWND list = GetDlgItem(dialog, FAV_MANAGE_LIST);
    SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
    (void)fav_PutManageListItem(dialog, managed, selected);
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  }
  return 0;
}

LONG_PTR TakeManagedComment(ItemContext* context, FavoritesContext*, UINT, HWND, LONG id)
{
  ManagedFavorite* managed = EditableLine(context->pageWindow, nullptr);
  if (managed == nullptr) return 0;
  std::u16string text;
  if (TakeComment(context->pageWindow, id, managed->comment != nullptr ? managed->comment : u"", &text)) {
    WCHAR* copy = NewCopy(text.c_str());
    if (copy != nullptr) {
      if (managed->comment != nullptr) GlobalFree(managed->comment);
      managed->comment = copy;
    }
  }
  return 0;
}

constexpr TextItemRule kManagedName = {false, kNameBytes, 1, true, nullptr, TakeManagedName, nullptr};
constexpr TextItemRule kManagedComment = {false, kCommentBytes, 0, false, nullptr, TakeManagedComment, nullptr};

}  // namespace

LONG_PTR fav_ManageNameProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void*)
{
  return TextItemProc(context, message, wParam, lParam, item, kManagedName);
}

LONG_PTR fav_ManageCommentProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void*)
{
  return TextItemProc(context, message, wParam, lParam, item, kManagedComment);
}

namespace {

// The device check of an imported favourite: what this printer would change in its settings is shown, and the
// corrected settings replace the stored ones only when the user agrees; otherwise the file's settings stay.
void CheckImportedSettings(ItemContext* context, SheetState* state, DWORD number, LPCWSTR name, void* settings)
{
  HWND dialog = context->pageWindow;
  UnitFlags units{};
  WarningPair* pair = nullptr;
  if (!uiu_GetUnitFlags(state, &units) ||
      !msg_BuildSettingsWarnings(sys_GetResourceModule(), state->printer, context->driver, settings, nullptr,
                                 context->printerData, 0, MSG_WARN_VALIDATE, 1, UIU_NO_STRING, &units, dialog,
                                 &pair) ||
      pair == nullptr || pair->first == nullptr) {
    (void)msg_FreeWarningPair(&pair);
    return;
  }
  const std::u16string label = LoadText(kStringFavourite);
  int answer = 0;
  Warn(dialog, kStringImportCorrected, {label.c_str(), name, pair->first}, MB_OKCANCEL | MB_ICONWARNING, &answer);
  (void)msg_FreeWarningPair(&pair);
  if (answer == IDOK) {
    (void)fav_WriteFavorite(state->printer, context->driver, number, settings, nullptr, nullptr, nullptr, nullptr,
                            nullptr);
  }
}

}  // namespace

namespace {

// The name a person knows a setting by: the model's name of its feature, else its section in the file.
std::u16string SettingName(DriverContext* driver, const FavImportRefusal& refusal)
{
  WORD shape = 0, count = 0, error = 0;
  const WCHAR* name = nullptr;
  ModelRecord* record = nullptr;
  std::u16string text;
  if (refusal.settingId != 0 && mdb_GetFeatureInfo(driver, refusal.settingId, &shape, &count, &name, &record, &error)) {
    if (name != nullptr) text = name;
    mdb_ReleaseRecord(record);
  }
  if (text.empty()) {
    for (const char c : "[" + std::to_string(refusal.key) + "]") text += static_cast<char16_t>(c);
  }
  return text;
}

// The reason a refused import gives, by its error.
struct ImportReason {
  int error;
  UINT reason;
};
constexpr ImportReason kImportReasons[] = {
    {FAV_IMPORT_EMPTY, 4761},         {FAV_IMPORT_TOO_LARGE, 4762},    {FAV_IMPORT_UNREADABLE, 4763},
    {FAV_IMPORT_BAD_HEADER, 4764},    {FAV_IMPORT_OTHER_MODEL, 4765},  {FAV_IMPORT_LONG_NAME, 4766},
    {FAV_IMPORT_NO_NAME, 4771},       {FAV_IMPORT_BAD_COMMENT, 4772},  {FAV_IMPORT_LONG_COMMENT, 4773},
    {FAV_IMPORT_BAD_SETTING, 4767},   {FAV_IMPORT_BAD_MARGINS, 4767},  {FAV_IMPORT_BAD_BINARY, 4767},
    {FAV_IMPORT_FORBIDDEN_SETTING, 4767}, {FAV_IMPORT_NO_NUMBER, 4768}, {FAV_IMPORT_BASE, 4769},
    {FAV_IMPORT_STORE, 4769},         {FAV_IMPORT_OK, 4769},
};
constexpr UINT kStringImportRefused = 4760;  // the file and the reason
constexpr UINT kStringExportFailed = 4770;   // the file

// A refused file: a setting the file may not carry or a value the printer does not offer is named with its
// reason; any other refusal says what is wrong with the file (it was called an unusable file name, whether it
// was empty, damaged or another model's). Resources without these texts give the file-name message.
void WarnRefusedFile(HWND dialog, DriverContext* driver, LPCWSTR path, int error, const FavImportRefusal& refusal)
{
  const bool namesSetting = (error == FAV_IMPORT_FORBIDDEN_SETTING && refusal.key != 0) ||
                            (error == FAV_IMPORT_BAD_SETTING && refusal.settingId != 0);
  const std::u16string reason =
      namesSetting ? LoadText(error == FAV_IMPORT_FORBIDDEN_SETTING ? IDS_FAV_IMPORT_NOT_CARRIED
                                                                    : IDS_FAV_IMPORT_NOT_OFFERED)
                   : std::u16string();
  WCHAR* text = nullptr;
  if (!reason.empty()) {
    const std::u16string setting = SettingName(driver, refusal);
    if (uiu_FormatResourceString(nullptr, &text, kMessageChars, IDS_FAV_IMPORT_REFUSED_SETTING,
                                 {path, setting.c_str(), reason.c_str()}) != 0 &&
        text != nullptr) {
      (void)uiu_ShowMessage(dialog, kCaption, nullptr, MB_ICONWARNING, UIU_NO_STRING, text);
      GlobalFree(text);
      return;
    }
    if (text != nullptr) GlobalFree(text);
  }
  for (const ImportReason& row : kImportReasons) {
    if (row.error != error) continue;
    const std::u16string why = LoadText(row.reason);
    const std::u16string message = why.empty() ? std::u16string() : Formatted(kStringImportRefused, {path, why.c_str()});
    if (!message.empty()) {
      ShowWarningText(dialog, message);
      return;
    }
    break;
  }
  Warn(dialog, IDS_FAV_IMPORT_FAILED, {path});
}

}  // namespace

int fav_ImportFileCallback(ItemContext* context, LPCWSTR path, WORD, WORD)
{
  FavoritesContext* favorites = Favourites(context);
  SheetState* state = context != nullptr ? sheet_GetPageState(context->pageWindow) : nullptr;
  if (favorites == nullptr || state == nullptr || path == nullptr) return 0;
  HWND dialog = context->pageWindow;
  std::vector<WORD> listed;
  for (const ManagedFavorite* managed : Lines(dialog)) {
    if (managed != nullptr) listed.push_back(static_cast<WORD>(managed->number));
  }
  const FavoriteFileScope scope{state->printer, context->driver, context->settings, context->printerData,
                                favorites->capacity, listed.data(), static_cast<LONG>(listed.size())};
  void* settings = GlobalAlloc(GPTR, static_cast<size_t>(dmx_GetSettingsBufferSize(kBufferKindRecord)));
  auto* managed = static_cast<ManagedFavorite*>(GlobalAlloc(GPTR, sizeof(ManagedFavorite)));
  WCHAR name[FAV_FILE_NAME_CHARS] = {};
  WCHAR comment[FAV_FILE_COMMENT_CHARS] = {};
  DWORD number = 0;
  int error = 0;
  FavImportRefusal refusal{};
  WORD options = 0;
  const bool imported = settings != nullptr && managed != nullptr &&
                        fav_ImportFavorite(&scope, path, settings, name, comment, &number, &error, &refusal) &&
                        fav_GetCapacity(context->driver, &options) != 0;
  if (imported) CheckImportedSettings(context, state, number, name, settings);
  if (settings != nullptr) GlobalFree(settings);
  if (imported && AddLine(dialog, managed, name, comment, FAV_FLAG_USER, number, options)) return 1;
  fav_FreeManagedCopy(managed);
  WarnRefusedFile(dialog, context->driver, path, error, refusal);
  return 0;
}

LONG_PTR fav_ImportProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                        const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || message != WM_COMMAND) {
    return ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
  }
  FavoritesContext* favorites = Favourites(context);
  if (favorites == nullptr) return 0;
  HWND dialog = context->pageWindow;
  if (LineCount(dialog) > 0 && SelectedLine(dialog) >= 0 && !fav_CheckManagedName(context)) return 1;
  const LONG_PTR result = ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
  if (sheet_GetActionResult(context) != 1) return result;
  const LONG last = LineCount(dialog) - 1;
  const ManagedFavorite* added = last >= 0 ? fav_GetManageListItem(dialog, last) : nullptr;
  if (added == nullptr) return result;
  if (NameUsedByOtherLine(dialog, added->name, last)) {
    fav_ShowNameInUseMessage(dialog, kStringFavourite, added->name);
    SendDlgItemMessageW(dialog, FAV_MANAGE_LIST, LB_SETCURSEL, static_cast<WPARAM>(last), 0);
    ShowLine(context, favorites, last);
    SetFocus(GetDlgItem(dialog, FAV_MANAGE_NAME));
  }
  return result;
}

int fav_EnsureExportFolder(ItemContext* context)
{
  if (context == nullptr || context->driver == nullptr) return 0;
  if (mdb_IsModelType3Or4(context->driver->model)) {
    WCHAR folder[FILE_PATH_CHARS] = {};
    return sys_ExtSvcIsTarget(nullptr, folder) != 0 ? 1 : 0;
  }
  ULONG_PTR value = 0;
  WORD type = 0;
  WORD error = 0;
  if (!mdb_GetDefaultValue(context->driver, FAV_SETTING_FOLDER_DEFAULT, &value, &type, &error)) return 0;
  WCHAR* expanded = nullptr;
  // The folder is the one the export chooser opens in, so its macros are expanded the same way.
  const bool ready = type == DDM_WSTR && value != 0 && reinterpret_cast<const WCHAR*>(value)[0] != 0 &&
                     ctl_ExpandPathMacros(reinterpret_cast<const WCHAR*>(value), &expanded) != 0;
  (void)mdb_FreeDefaultValue(value, type);
  if (!ready) return 0;
  util_CreateDirectoryPath(expanded);
  GlobalFree(expanded);
  return 1;
}

LONG_PTR fav_ExportProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                        const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || message != WM_COMMAND) {
    return ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
  }
  FavoritesContext* favorites = Favourites(context);
  SheetState* state = sheet_GetPageState(context->pageWindow);
  if (favorites == nullptr || state == nullptr) return 0;
  HWND dialog = context->pageWindow;
  if (!fav_CheckManagedName(context)) return 1;
  const LONG selected = SelectedLine(dialog);
  const ManagedFavorite* managed = selected >= 0 ? fav_GetManageListItem(dialog, selected) : nullptr;
  if (managed == nullptr) return 0;
  WCHAR proposed[FAV_ENTRY_NAME_CHARS] = {};
  CopyText(proposed, FAV_ENTRY_NAME_CHARS, managed->name);
  if (!uiu_RemoveChars(proposed, kExportDropped) ||
      !ui_WriteTextSetting(context->settings, FAV_SETTING_EXPORT_NAME, proposed, kExportNameChars)) {
    return 0;
  }
  (void)fav_EnsureExportFolder(context);
  favorites->chosenExportPath[0] = 0;
  const LONG_PTR result = ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
  // The chosen path stays in this handler; setting 375 is emptied again whatever the chooser did.
  WCHAR path[FILE_PATH_CHARS] = {};
  CopyText(path, FILE_PATH_CHARS, favorites->chosenExportPath);
  favorites->chosenExportPath[0] = 0;
  const bool chosen = sheet_GetActionResult(context) == 1 && path[0] != 0;
  if (!ui_WriteTextSetting(context->settings, FAV_SETTING_EXPORT_NAME, u"", kExportNameChars)) return 0;
  if (chosen) {
    const FavoriteFileScope scope{state->printer, context->driver, context->settings, context->printerData,
                                  favorites->capacity, nullptr, 0};
    void* settings = GlobalAlloc(GPTR, static_cast<size_t>(dmx_GetSettingsBufferSize(kBufferKindRecord)));
    const bool exported =
        settings != nullptr &&
        fav_ReadFavorite(state->printer, context->driver, context->settings, context->printerData, managed->number,
                         settings, nullptr, nullptr, nullptr, nullptr, nullptr, favorites->capacity) &&
        fav_ExportFavorite(&scope, managed->number, settings, managed->name, managed->comment, path);
    if (settings != nullptr) GlobalFree(settings);
    if (!exported) Warn(dialog, kStringExportFailed, {path});
  }
  return result;
}

namespace {

// Each line's name and comment, and "UserIndex": the numbers in line order, in one commit. A favourite of the
// stored list that no line holds (saved by another sheet while the dialog was open, or left out of the list
// because it could not be read) keeps its place after them. 1, 0 when nothing was stored.
int fav_WriteManagedOrder(HANDLE printer, DriverContext* driver, LONG capacity,
                          const std::vector<ManagedFavorite*>& lines)
{
  const IndexChange outcome =
      ChangeIndexInOneCommit(printer, driver, capacity, [&](HANDLE transaction, std::vector<WORD>& list) {
        std::vector<WORD> order;
        for (const ManagedFavorite* managed : lines) {
          if (!fav_WriteFavorite(printer, driver, managed->number, nullptr, managed->name,
                                 managed->comment != nullptr ? managed->comment : u"", nullptr, nullptr, nullptr,
                                 transaction)) {
            return IndexChange::kFailed;
          }
          order.push_back(static_cast<WORD>(managed->number));
        }
        for (LONG i = 0; i < Listed(list, capacity); ++i) {
          const WORD number = list[static_cast<size_t>(i)];
          if (std::find(order.begin(), order.end(), number) == order.end()) order.push_back(number);
        }
        order.resize(list.size(), 0);
        list = order;
        return IndexChange::kDone;
      });
  return outcome == IndexChange::kDone ? 1 : 0;
}

// The sheet's list made anew from the lines; their comments go over to the new entries. 1, 0 (the old list
// kept) when memory runs out.
int fav_RebuildFavoriteList(FavoritesContext* favorites, const std::vector<ManagedFavorite*>& lines)
{
  KeyedList* rebuilt = lst_Create();
  if (rebuilt == nullptr) return 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Each new head takes the next insertion-order index, so line i becomes list position i.
    auto* entry = static_cast<FavoriteEntry*>(GlobalAlloc(GPTR, sizeof(FavoriteEntry)));
    if (entry == nullptr || !lst_AddHead(rebuilt, 0, 0, entry)) {
      if (entry != nullptr) GlobalFree(entry);
      for (LONG k = 0; k < lst_GetCount(rebuilt); ++k) GlobalFree(lst_GetAt(rebuilt, k));
      (void)lst_Destroy(&rebuilt);
      return 0;
    }
    CopyText(entry->name, FAV_ENTRY_NAME_CHARS, lines[i]->name);
    entry->flag = lines[i]->flag;
    entry->number = lines[i]->number;
    entry->pictureOption = lines[i]->pictureOption;
  }
  fav_FreeFavoriteList(favorites);
  favorites->favorites = rebuilt;
  for (size_t i = 0; i < lines.size(); ++i) {
    auto* entry = static_cast<FavoriteEntry*>(lst_GetAt(rebuilt, static_cast<LONG>(i)));
    entry->comment = lines[i]->comment;
    lines[i]->comment = nullptr;
  }
  return 1;
}

}  // namespace

LONG_PTR fav_ManageOkProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || message != WM_COMMAND) {
    return ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
  }
  FavoritesContext* favorites = Favourites(context);
  SheetState* state = sheet_GetPageState(context->pageWindow);
  if (favorites == nullptr || state == nullptr || OkRefused(context)) return 0;
  HWND dialog = context->pageWindow;
  const std::vector<ManagedFavorite*> lines = Lines(dialog);
  for (const ManagedFavorite* managed : lines) {
    if (managed == nullptr) return 0;
  }
  LONG selected = 0;
  LONG position = 0;
  if (!ui_ReadSetting(context->settings, context->printerData, FAV_ID_SELECTION, &selected) ||
      !fav_ManageOkSelection(favorites, selected, lines.data(), static_cast<LONG>(lines.size()), &position) ||
      !WriteSelection(context, position)) {
    return 0;
  }
  if (!fav_WriteManagedOrder(state->printer, context->driver, favorites->capacity, lines) ||
      !fav_RebuildFavoriteList(favorites, lines)) {
    return 0;
  }
  return ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
}

LONG_PTR fav_ManageCancelProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || message != WM_COMMAND) {
    return ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
  }
  FavoritesContext* favorites = Favourites(context);
  LONG selected = 0;
  LONG position = 0;
  int changed = 0;
  const bool known = favorites != nullptr &&
                     ui_ReadSetting(context->settings, context->printerData, FAV_ID_SELECTION, &selected) &&
                     fav_ManageCancelSelection(favorites, selected, &position, &changed);
  const LONG_PTR result = ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
  if (known && changed) (void)WriteSelection(context, position);
  return result;
}

// ---- Item tables -----------------------------------------------------------------------------------------------

namespace {

const PageItemRecord kSaveItems[] = {
    {FAV_SAVE_NAME, 0, nullptr, CTL_CLASS_COMBO, fav_SaveNameProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAV_SAVE_COMMENT, 0, nullptr, CTL_CLASS_EDIT, fav_SaveCommentProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAV_DIALOG_OK, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fav_SaveOkProc, &kOkButton, PAGE_NONE, PAGE_NONE, nullptr},
};
constexpr HelpMapEntry kSaveHelp[] = {{1698, 92010}, {1699, 92010}, {1700, 92020}, {1701, 92020}, {1092, 1520},
                                      {1091, 1530},  {1090, 1540},  {1341, 7777},  {0, 0}};

const PageItemRecord kManageItems[] = {
    {FAV_MANAGE_LIST, 0, nullptr, CTL_CLASS_LIST, fav_ManageListProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAV_MANAGE_UP, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fav_MoveUpProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAV_MANAGE_DOWN, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fav_MoveDownProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAV_MANAGE_DELETE, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fav_DeleteProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAV_MANAGE_NAME, 0, nullptr, CTL_CLASS_EDIT, fav_ManageNameProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAV_MANAGE_COMMENT, 0, nullptr, CTL_CLASS_EDIT, fav_ManageCommentProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAV_MANAGE_IMPORT, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fav_ImportProc, &kImportButton, PAGE_NONE, PAGE_NONE,
     nullptr},
    {FAV_MANAGE_EXPORT, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fav_ExportProc, &kExportButton, PAGE_NONE, PAGE_NONE,
     nullptr},
    {FAV_DIALOG_OK, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fav_ManageOkProc, &kOkButton, PAGE_NONE, PAGE_NONE, nullptr},
    {FAV_DIALOG_CANCEL, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fav_ManageCancelProc, &kCancelButton, PAGE_NONE,
     PAGE_NONE, &kKeepEnabled},
};
constexpr HelpMapEntry kManageHelp[] = {
    {1707, 93010}, {1706, 93010}, {1710, 93020}, {1709, 93030}, {1708, 93040}, {1705, 93050}, {1704, 93050},
    {1702, 93060}, {1703, 93060}, {1715, 93070}, {1716, 93080}, {1759, 93090}, {1713, 93090}, {1711, 93110},
    {1092, 1520},  {1091, 1530},  {1090, 1540},  {1341, 7777},  {0, 0}};

}  // namespace

const PageItemTable kPage35Items = {kSaveItems, static_cast<DWORD>(std::size(kSaveItems)), 92030, kSaveHelp, nullptr,
                                    0};
const PageItemTable kPage36Items = {kManageItems, static_cast<DWORD>(std::size(kManageItems)), 93100, kManageHelp,
                                    nullptr, 0};
