// The favourites items of the print build's first document page: the favourites combo with its pictures and
// modified mark, the application of a chosen favourite, and the save, manage and favourite-1 buttons.
#include "ui/print/favourite_items.h"

#include <cstring>

#include "joboutput/keyed_list.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/option_lists.h"
#include "settings/paper_margins.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_registry.h"
#include "ui/core/prefs_window.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_margin_checks.h"
#include "ui/core/uiu_text_rules.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/annotation_dialog.h"
#include "ui/pages/class_handler.h"
#include "ui/pages/paper_tooltips.h"
#include "ui/pages/stamp_page.h"
#include "ui/print/favorites_store.h"
#include "ui/print/favourite_dialogs.h"
#include "win/commctrl.h"
#include "win/memory.h"
#include "win/windows.h"

namespace {

// TTF_IDISHWND makes the tool's id the control's window handle, so adding the tool and updating
// its text have to pass these same flags and the same handle.
constexpr UINT kTooltipFlags = TTF_IDISHWND | TTF_SUBCLASS;
constexpr UINT kStringModified = 4715;
constexpr UINT kStringFavourite = 4714;
constexpr UINT kStringCorrectUser = 4718;
constexpr UINT kStringCorrectPreset = 4719;
constexpr LONG kCaption = 265;
// The limit applies to the combo's lines only, and the modified mark in front of a name counts
// towards it.
constexpr WORD kEntryTextBytes = 32;
constexpr int kPrefixChars = 256;
constexpr int kMessageChars = 1024;
constexpr WORD kSettingMarginsPerUser = FAV_ID_MARGINS_PER_USER_FIRST;
constexpr WORD kSettingKeep1339 = 1339;
constexpr WORD kHeaderMarginRoot = 30;
constexpr int kModeList = 0;
constexpr int kModeCombo = 1;
// Stands in when the drawn item brings no class data of its own.
constexpr ListSpec kEntryList = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_STATE_ICONS, nullptr, nullptr, nullptr};
// The annotation settings kept from the sheet while annotation editing is locked, in this order.
constexpr WORD kAnnotationIds[] = {1296, 1297, 1298, 1299, 1300, 1301, 351, 352, 353, 354,
                                   355,  356,  358,  359,  360,  361,  373};

// A dialog procedure gets no argument that says which page it serves, so the page index is a
// template parameter and each dialog has its own instance. A message without a handler in the slot
// lookup answers 0, which leaves it to the dialog manager.
template <LONG Index>
INT_PTR FavouriteDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBDIALOG, &handler, &slot)) return 0;
  return sheet_DispatchPageMessage(dialog, message, wParam, lParam, Index, PAGE_KIND_SUBDIALOG, handler);
}

const DialogDefinition kSaveDialog = {FAV_SAVE_TEMPLATE, fav_SaveDialogProc, FAV_SAVE_PAGE_INDEX, PAGE_NONE, 0};
const DialogDefinition kManageDialog = {FAV_MANAGE_TEMPLATE, fav_ManageDialogProc, FAV_MANAGE_PAGE_INDEX, PAGE_NONE,
                                        0};
constexpr SubDialogSpec kOpenSave = {&kSaveDialog, 0, 0};
constexpr SubDialogSpec kOpenManage = {&kManageDialog, 0, 0};

// Null for a null context as well as for a place without an entry, so callers test the result and
// not the context.
FavoriteEntry* EntryAt(const FavoritesContext* favorites, LONG position)
{
  return favorites != nullptr ? static_cast<FavoriteEntry*>(lst_GetAt(favorites->favorites, position)) : nullptr;
}

// A null context and a negative count both become 0, so loops over the list simply do not run.
LONG FavouriteCount(const FavoritesContext* favorites)
{
  const LONG count = favorites != nullptr ? lst_GetCount(favorites->favorites) : -1;
  return count > 0 ? count : 0;
}

// Fills the context's comment buffer, the text handed to the combo's tooltip. It is emptied first,
// so a null entry or an entry without a comment clears the old text; a longer comment is cut to
// leave room for the terminator. `favorites` must not be null.
void CopyComment(FavoritesContext* favorites, const FavoriteEntry* entry)
{
  favorites->comment[0] = 0;
  if (entry == nullptr || entry->comment == nullptr) return;
  DWORD i = 0;
  for (; i + 1 < FAV_CONTEXT_COMMENT_CHARS && entry->comment[i] != 0; ++i) favorites->comment[i] = entry->comment[i];
  favorites->comment[i] = 0;
}

// The setting holds a zero-based place in the list, not the favourite's number. Whoever reorders
// or shortens the list therefore has to rewrite it.
bool WriteSelection(void* settings, void* printerData, LONG position)
{
  return ui_WriteSettingOwnType(settings, printerData, FAV_ID_SELECTION, position);
}

// Copies a setting's value from one record to the other (texts by value).
bool CopySetting(WORD id, void* from, void* to, void* printerData)
{
  // The slot carries the value between the two calls; type and size go to the write just as the
  // read returned them. Both calls answer 0 for success.
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  LONG size = 0;
  if (ddm_GetSettingById(id, from, printerData, &type, &size, slot) != 0) return false;
  return ddm_SetSettingById(id, to, printerData, type, size, slot) == 0;
}

SheetState* StateOf(ItemContext* context)
{
  return context != nullptr ? sheet_GetPageState(context->pageWindow) : nullptr;
}

// Runs after the push-button handler so that its display state is the last one set. It acts only
// on a refresh or on page activation, and only at integrity level 0.
void ApplyLowIntegrityRule(ItemContext* context, UINT message, LPARAM lParam, const PageItemRecord* item)
{
  if (message != PAGE_MSG_REFRESH && ctl_NotifyCode(message, lParam) != PSN_SETACTIVE) return;
  SheetState* state = StateOf(context);
  if (state != nullptr && item != nullptr && state->integrityLevel == 0) {
    (void)ctl_ShowByState(GetDlgItem(context->pageWindow, item->controlId), 1);
  }
}

// Parses a margin value's name, the paper code in decimal.
bool ParsePaperCode(LPCWSTR name, WORD* code)
{
  // Digits only: an empty name, a sign or a blank is refused, and `code` is then left unwritten.
  if (name == nullptr || name[0] == 0) return false;
  DWORD value = 0;
  for (const WCHAR* c = name; *c != 0; ++c) {
    if (*c < u'0' || *c > u'9') return false;
    value = value * 10 + static_cast<DWORD>(*c - u'0');
    // Testing after each digit keeps the sum from wrapping: at most 65535 * 10 + 9 = 655359 is
    // ever held. "65535" passes, while "65536" is refused at its last digit.
    if (value > 0xFFFF) return false;
  }
  *code = static_cast<WORD>(value);
  return true;
}

// The question after a favourite the device had to adjust. 1 go on, 0 failure.
int AskAboutCorrection(HWND page, SheetState* state, DriverContext* driver, FavoritesContext* favorites,
                       const FavoriteEntry* entry, void* settings, const WarningPair* pair)
{
  // Builds the message, asks, and acts on the answer. Only a user favourite offers a choice,
  // because its stored copy can be brought up to date; a preset gets a plain notice. Failing to
  // load or format the text counts as failure, and the caller then does not select the favourite.
  WCHAR favourite[64] = {};
  if (uiu_LoadString(kStringFavourite, favourite, 64) == 0) return 0;
  WCHAR* text = nullptr;
  const bool user = entry->flag == FAV_FLAG_USER;
  const int formatted =
      user ? uiu_FormatResourceString(nullptr, &text, kMessageChars, kStringCorrectUser,
                                      {favourite, entry->name, pair->first, entry->name})
           : uiu_FormatResourceString(nullptr, &text, kMessageChars, kStringCorrectPreset,
                                      {favourite, entry->name, pair->first});
  if (formatted == 0 || text == nullptr) {
    // Formatting can fail with a buffer already handed out, so it is released here too.
    if (text != nullptr) GlobalFree(text);
    return 0;
  }
  const UINT style = user ? (MB_OKCANCEL | MB_ICONINFORMATION) : MB_ICONWARNING;
  const int answer = uiu_ShowMessage(page, kCaption, nullptr, style, UIU_NO_STRING, text);
  GlobalFree(text);
  if (user) {
    // OK stores the adjusted settings back under the favourite's number. Sheet and favourite then
    // agree, so the modified mark is not set here, and the result is that of the write.
    if (answer == IDOK) {
      return fav_WriteFavorite(state->printer, driver, entry->number, settings, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
    }
    // Cancel does not undo the choice: the adjusted settings stay on the sheet and the stored
    // favourite keeps its old ones. The two now differ, hence the modified mark.
    if (answer == IDCANCEL) {
      favorites->modified = 1;
      return 1;
    }
    return 0;
  }
  if (answer != IDOK) return 0;
  favorites->modified = 1;
  return 1;
}

}  // namespace

const ButtonSpec kFavouriteSaveButton = {BUTTON_ACTION_SUBDIALOG, &kOpenSave};
const ButtonSpec kFavouriteManageButton = {BUTTON_ACTION_SUBDIALOG, &kOpenManage};

INT_PTR fav_SaveDialogProc(HWND d, UINT m, WPARAM w, LPARAM l)
{
  return FavouriteDialogProc<FAV_SAVE_PAGE_INDEX>(d, m, w, l);
}
INT_PTR fav_ManageDialogProc(HWND d, UINT m, WPARAM w, LPARAM l)
{
  return FavouriteDialogProc<FAV_MANAGE_PAGE_INDEX>(d, m, w, l);
}

// ---- Helpers of the items --------------------------------------------------------------------------------------

int fav_UpdateFavoriteTooltip(HWND page, LONG controlId, FavoritesContext* favorites, LPCWSTR text)
{
  // The tooltip window is null until the page has been activated with one available; until then
  // there is nothing to update and the answer is 0.
  if (favorites == nullptr || favorites->tooltip == nullptr) return 0;
  const auto tool = reinterpret_cast<UINT_PTR>(GetDlgItem(page, controlId));
  return dlg_UpdateTooltipText(page, favorites->tooltip, tool, kTooltipFlags, text);
}

// Finds the fallback favourite by its number, since its place changes when the list is reordered,
// and selects it in the combo. With `write` 0 only the combo and `position` change, so `settings`
// and `printerData` may be null. Otherwise the selection setting, the modified mark, the comment
// and the tooltip follow. Fails when the list has no such favourite.
int fav_SelectStandardFavorite(HWND page, void* settings, void* printerData, FavoritesContext* favorites,
                               LONG controlId, DWORD modified, LONG* position, int write)
{
  const LONG count = FavouriteCount(favorites);
  for (LONG k = 0; k < count; ++k) {
    const FavoriteEntry* entry = EntryAt(favorites, k);
    if (entry == nullptr || entry->number != FAV_NUMBER_FALLBACK) continue;
    SendDlgItemMessageW(page, controlId, CB_SETCURSEL, static_cast<WPARAM>(k), 0);
    if (position != nullptr) *position = k;
    if (write != 0) {
      // The setting goes first: if it cannot be written, the modified mark and the comment still
      // describe the previous favourite.
      if (!WriteSelection(settings, printerData, k)) return FAV_FAILED;
      favorites->modified = modified;
      CopyComment(favorites, entry);
      (void)fav_UpdateFavoriteTooltip(page, controlId, favorites, favorites->comment);
    }
    return FAV_OK;
  }
  return FAV_FAILED;
}

// Overwrites the annotation settings of the favourite's working record with the sheet's own while
// editing is locked. The answer is 1 as soon as one value really differed and was copied; the
// caller uses it directly as the modified mark, because the sheet then no longer equals the stored
// favourite.
int fav_KeepLockedAnnotation(ItemContext* context, void* current, void* printerData, void* favourite)
{
  if (dlg_IsListEditingLocked(context) != 1) return 0;
  int copied = 0;
  for (const WORD id : kAnnotationIds) {
    BYTE mine[kDdmValueSlotBytes] = {};
    BYTE theirs[kDdmValueSlotBytes] = {};
    WORD type = 0, otherType = 0;
    LONG size = 0, otherSize = 0;
    // A setting that cannot be read from either record ends the whole loop, not just this step.
    // Values copied before it stay, and the answer still reports them.
    if (ddm_GetSettingById(id, current, printerData, &type, &size, mine) != 0 ||
        ddm_GetSettingById(id, favourite, printerData, &otherType, &otherSize, theirs) != 0) {
      break;
    }
    // Equal values are skipped so that a favourite with the same annotation as the sheet does not
    // show up as modified.
    if (fav_CompareSettingValues(type, mine, theirs) == 0) continue;
    if (ddm_SetSettingById(id, favourite, printerData, type, size, mine) != 0) break;
    copied = 1;
  }
  return copied;
}

// Gives the session its own copy of the bytes, so the caller keeps ownership of `bytes` and may
// free them afterwards. Null bytes or size 0 clear the session's block and set its length to 0.
HRESULT fav_SetSessionSpInfo(ItemContext* context, const void* bytes, DWORD size)
{
  SheetSession* session = context != nullptr ? sheet_GetSession(context->pageWindow) : nullptr;
  if (session == nullptr) return E_FAIL;
  SessionSnapshot& current = session->current;
  // A block of exactly the same size is overwritten in place, which needs no allocation and keeps
  // the pointer valid.
  if (bytes != nullptr && size != 0 && current.spInfo != nullptr && current.spLength == size) {
    std::memcpy(current.spInfo, bytes, size);
    return S_OK;
  }
  void* copy = nullptr;
  if (bytes != nullptr && size != 0) {
    // The new block is made before the old one is released, so when memory runs out the session
    // still has its previous data.
    copy = GlobalAlloc(GPTR, size);
    if (copy == nullptr) return E_FAIL;
    std::memcpy(copy, bytes, size);
  }
  if (current.spInfo != nullptr) GlobalFree(current.spInfo);
  current.spInfo = copy;
  current.spLength = copy != nullptr ? size : 0;
  return S_OK;
}

// Carries out the margin change that fav_ApplySelectedFavorite only noted. 1 means written or
// nothing to write, 0 a failure. The favourite's margins are read from its key one value at a time
// and go either to the printer-wide list or to the user's own margins.
int fav_WritePendingMargins(SheetState* state, DriverContext* driver, void* settings, void* printerData)
{
  FavoritesContext* favorites = sheet_GetFavoritesContext(state);
  if (favorites == nullptr || favorites->pendingMarginNumber == 0) return 1;
  const DWORD number = favorites->pendingMarginNumber;
  const bool printerWide = favorites->pendingMarginsPrinterWide != 0;
  // The request is cleared before anything can fail, so it is tried once: a second call finds
  // number 0 and returns 1 without writing.
  favorites->pendingMarginNumber = 0;
  favorites->pendingMarginsPrinterWide = 0;
  // Only while the settings the sheet ends with still select that favourite: a choice undone by Cancel after an
  // Apply, or replaced by favourite 1 at restore defaults, writes nothing.
  LONG selected = -1;
  const FavoriteEntry* chosen =
      ui_ReadSetting(settings, printerData, FAV_ID_SELECTION, &selected) ? EntryAt(favorites, selected) : nullptr;
  // The setting gives a place, so numbers are compared. With 5 noted and a selected entry numbered
  // 1, the function ends here with 1.
  if (chosen == nullptr || chosen->number != number) return 1;
  if (driver == nullptr || driver->model == nullptr) return 0;
  const DWORD count = fav_ReadMarginCount(state->printer, driver, number);
  if (count == 0) return 1;
  LONG orientation = MARGIN_PORTRAIT;
  WCHAR* root = nullptr;
  HKEY key = nullptr;
  if (!ui_ReadSetting(settings, printerData, FAV_ID_ORIENTATION, &orientation) ||
      mdb_ReadHeaderString(driver->model, kHeaderMarginRoot, 0, &root) != MDB_OK || root == nullptr) {
    return 0;
  }
  if (!fav_OpenMarginKey(state->printer, driver, number, &key)) {
    mdb_FreeBlock(root);
    return 0;
  }
  // The list is needed only for printer-wide margins. Failing to load it makes `ok` 0, which skips
  // the loop but still reaches the clean-up below.
  PaperMarginList* list = printerWide ? store_LoadPaperMargins(state->printer) : nullptr;
  int ok = !printerWide || list != nullptr ? 1 : 0;
  for (DWORD index = 0; ok && index < count; ++index) {
    WCHAR name[FAV_MARGIN_NAME_CHARS] = {};
    LONG margins[MARGIN_SIDES] = {};
    WORD code = 0;
    // Each value is named after its paper code in decimal and read for the sheet's current
    // orientation. One unreadable value or a name that is no number sets `ok` to 0 and ends the
    // loop.
    if (!fav_EnumMarginValue(key, index, static_cast<int>(orientation), name, margins) ||
        !ParsePaperCode(name, &code)) {
      ok = 0;
    } else if (printerWide) {
      ok = store_SetPaperMarginEntry(state->printer, code, margins, list, static_cast<int>(orientation)) == 1;
    } else {
      ok = store_WriteUserPaperMargin(state->printer, driver, code, margins, root,
                                      static_cast<int>(orientation)) == 1;
    }
  }
  RegCloseKey(key);
  mdb_FreeBlock(root);
  if (list != nullptr) {
    // The list is saved once, after all values went in, and not at all if one failed. It is
    // released either way.
    if (ok) ok = store_SavePaperMargins(state->printer, list) == 1;
    (void)store_FreePaperMargins(list);
  }
  return ok;
}

// ---- Filling and drawing ---------------------------------------------------------------------------------------

int fav_FillFavoriteCombo(ItemContext* context, HWND page, UINT message, SheetState* state,
                          const PageItemRecord* item, FavoritesContext* favorites)
{
  // Rebuilds the combo from the list and settles which favourite is selected and whether the sheet
  // still matches it. The order matters: first what the last change means, then a valid selection,
  // then the comparison with the stored favourite, and only then the lines. A failure on the way
  // leaves the combo empty or partly filled.
  if (context == nullptr || state == nullptr || item == nullptr || favorites == nullptr) return 0;
  void* settings = nullptr;
  void* printerData = nullptr;
  if (!sheet_GetContextStores(context, &settings, &printerData)) return 0;
  HWND combo = GetDlgItem(page, item->controlId);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  const PageItemRecord* changed = sheet_GetChangedItem(context);
  if (changed != nullptr) {
    // After a confirmed restore of defaults the sheet stands on the fallback favourite,
    // unmodified. The combo is empty at this point, so this call matters for the setting, the mark
    // and the comment; the visible selection is made after the lines are in.
    if (changed->controlId == FAV_CONTROL_RESTORE_DEFAULTS) {
      if (sheet_GetActionResult(context) == 1 &&
          !fav_SelectStandardFavorite(page, settings, printerData, favorites, item->controlId, 0, nullptr, 1)) {
        return 0;
      }
    } else if (message == PAGE_MSG_REFRESH && changed != item) {
      favorites->modified = 1;
    }
  }
  LONG selected = 0;
  if (!ui_ReadSetting(settings, printerData, FAV_ID_SELECTION, &selected)) return 0;
  const LONG count = FavouriteCount(favorites);
  // A stored place can lie outside the list: 7 with five favourites falls back to the fallback
  // favourite, whose place comes back in `selected`. The modified mark is passed through
  // unchanged. An empty list fails here.
  if (selected < 0 || selected >= count) {
    if (!fav_SelectStandardFavorite(page, settings, printerData, favorites, item->controlId, favorites->modified,
                                    &selected, 1)) {
      return 0;
    }
  }
  const FavoriteEntry* chosen = EntryAt(favorites, selected);
  if (chosen == nullptr) return 0;
  // Without a mark the stored favourite is read into a scratch record and compared with the sheet,
  // which also finds changes that no refresh reported. An existing mark makes the read
  // unnecessary.
  if (favorites->modified == 0) {
    void* stored = GlobalAlloc(GPTR, static_cast<DWORD>(dmx_GetSettingsBufferSize(kBufferKindRecord)));
    if (stored == nullptr) return 0;
    const int read = fav_ReadFavorite(state->printer, context->driver, settings, printerData, chosen->number,
                                      stored, nullptr, nullptr, nullptr, nullptr, nullptr, favorites->capacity);
    if (read && !fav_SettingsMatch(stored, settings, printerData)) favorites->modified = 1;
    GlobalFree(stored);
    if (!read) return 0;
  }
  for (LONG k = 0; k < count; ++k) {
    FavoriteEntry* entry = EntryAt(favorites, k);
    if (entry == nullptr) return 0;
    // CB_INSERTSTRING puts the line at the given place without sorting, so combo index and list
    // place stay equal. Other methods here use CB_GETCURSEL directly as a list place and depend on
    // this.
    const LRESULT at = SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(k),
                                    reinterpret_cast<LPARAM>(entry->name));
    if (at < 0) return 0;
    // The line carries the list's own entry, not a copy, and drawing reads through that pointer.
    // An entry must therefore not be freed while the combo still holds its line.
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(entry));
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  CopyComment(favorites, chosen);
  (void)fav_UpdateFavoriteTooltip(page, item->controlId, favorites, favorites->comment);
  return 1;
}

LONG_PTR fav_DrawFavoriteItem(ItemContext* context, HWND page, DRAWITEMSTRUCT* draw, const PageItemRecord* item,
                              const void* classData, const FavoritesContext* favorites, int listMode)
{
  (void)page;
  if (draw == nullptr || favorites == nullptr) return 0;
  // A change of focus alone draws nothing, and item -1 is what Windows sends for an empty control.
  if ((draw->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) == 0 || draw->itemID == static_cast<UINT>(-1)) return 0;
  const UINT getData = listMode ? LB_GETITEMDATA : CB_GETITEMDATA;
  const UINT getText = listMode ? LB_GETTEXT : CB_GETLBTEXT;
  const LRESULT data = SendMessageW(draw->hwndItem, getData, draw->itemID, 0);
  // 0 is a line whose data was not set, -1 the error answer of both messages; neither may be used
  // as a pointer.
  if (data == 0 || data == -1) return 0;
  // The combo's entries carry the FavoriteEntry, the manage dialog's lines their ManagedFavorite.
  const WORD pictureOption = listMode ? reinterpret_cast<const ManagedFavorite*>(data)->pictureOption
                                      : reinterpret_cast<const FavoriteEntry*>(data)->pictureOption;
  DriverContext* driver = context != nullptr ? context->driver : nullptr;
  ModelOptionValue* option = nullptr;
  const MdbPicture* picture = nullptr;
  WORD error = 0;
  HICON icon = nullptr;
  HPALETTE palette = nullptr;
  // Each step needs the one before it, and the chain stops at the first that fails. A line without
  // a usable picture is not drawn at all and the answer is 0.
  const bool pictured = driver != nullptr && mdb_GetOptionValue(driver, FAV_FEATURE_ID, pictureOption,
                                                                &option, &error) &&
                        mdb_UnpackOptionValue(option, nullptr, nullptr, nullptr, &picture) && picture != nullptr &&
                        !picture->data.empty() &&
                        util_CreateIconFromDib(sys_GetResourceModule(), picture->data.data(),
                                               static_cast<DWORD>(picture->data.size()), &icon, &palette);
  // Released only after the icon has been made, because the picture's bytes are reached through
  // this option.
  if (option != nullptr) mdb_ReleaseRecordRef(reinterpret_cast<ModelRecord**>(&option));
  if (!pictured) {
    if (palette != nullptr) DeleteObject(palette);
    return 0;
  }
  // Room for the prefix, a full name and the terminator, so the append below needs no check of its
  // own.
  WCHAR text[kPrefixChars + FAV_ENTRY_NAME_CHARS + 8] = {};
  int length = 0;
  bool ok = true;
  // The mark appears only in the combo's closed field, where the sheet's current state is shown.
  // Lines of the open list and of the manage dialog show the bare name.
  if (!listMode && (draw->itemState & ODS_COMBOBOXEDIT) != 0 && favorites->modified != 0) {
    length = uiu_LoadString(kStringModified, text, kPrefixChars + 1);
    ok = length > 0;
  }
  if (ok) {
    WCHAR name[FAV_ENTRY_NAME_CHARS + 8] = {};
    if (SendMessageW(draw->hwndItem, getText, draw->itemID, reinterpret_cast<LPARAM>(name)) < 0) name[0] = 0;
    name[FAV_ENTRY_NAME_CHARS - 1] = 0;
    for (int i = 0; name[i] != 0; ++i) text[length++] = name[i];
    text[length] = 0;
    if (!listMode) {
      int cut = 0;
      ok = uiu_TruncateToBytes(kEntryTextBytes, text, &cut) != 0;
    }
  }
  LONG_PTR result = 0;
  if (ok) {
    const auto* spec = classData != nullptr ? static_cast<const ListSpec*>(classData) : &kEntryList;
    result = ctl_DrawEntry(context, item, spec, draw, listMode ? kModeList : kModeCombo, nullptr, text,
                           reinterpret_cast<ULONG_PTR>(icon));
  }
  DestroyIcon(icon);
  if (palette != nullptr) DeleteObject(palette);
  return result;
}

// ---- Applying a favourite --------------------------------------------------------------------------------------

int fav_ApplySelectedFavorite(ItemContext* context, HWND page, SheetState* state, const PageItemRecord* item,
                              FavoritesContext* favorites)
{
  // Works on a copy of the favourite and replaces the sheet's settings only once reading and the
  // kept values have succeeded. After that come the margin note, the device's check with its
  // question, and finally the selection. A failure before the copy leaves the settings record as
  // it was; a later one leaves the favourite's values in it without the new selection.
  if (context == nullptr || state == nullptr || item == nullptr || favorites == nullptr) return FAV_FAILED;
  UnitFlags units{};
  if (!uiu_GetUnitFlags(state, &units)) return FAV_FAILED;
  favorites->modified = 0;
  void* settings = nullptr;
  void* printerData = nullptr;
  if (!sheet_GetContextStores(context, &settings, &printerData)) return FAV_FAILED;
  const auto position = static_cast<LONG>(SendDlgItemMessageW(page, item->controlId, CB_GETCURSEL, 0, 0));
  const FavoriteEntry* entry = position >= 0 ? EntryAt(favorites, position) : nullptr;
  if (entry == nullptr) return FAV_FAILED;
  DriverContext* driver = context->driver;
  const DWORD recordSize = static_cast<DWORD>(dmx_GetSettingsBufferSize(kBufferKindRecord));
  void* work = GlobalAlloc(GPTR, recordSize);
  if (work == nullptr) return FAV_FAILED;
  WCHAR name[FAV_NAME_CHARS] = {};
  WCHAR comment[FAV_COMMENT_CHARS] = {};
  DWORD flag = 0;
  BYTE* spInfo = nullptr;
  DWORD spSize = 0;
  int ok = fav_ReadFavorite(state->printer, driver, settings, printerData, entry->number, work, name, comment, &flag,
                            &spInfo, &spSize, favorites->capacity);
  if (ok) ok = SUCCEEDED(fav_SetSessionSpInfo(context, spInfo, spSize)) ? 1 : 0;
  // The session has made its own copy by now, so the block from the read is released whether or
  // not that worked.
  if (spInfo != nullptr) GlobalFree(spInfo);
  // The sheet keeps its own device name and setting 1339.
  if (ok) ok = CopySetting(FAV_ID_DEVICE_NAME, settings, work, printerData) &&
               CopySetting(kSettingKeep1339, settings, work, printerData);
  if (ok) {
    // Has to run before the record is copied over the sheet, since it compares with the sheet's
    // present annotation. A value kept from the sheet starts the favourite off as modified.
    favorites->modified = static_cast<DWORD>(fav_KeepLockedAnnotation(context, settings, printerData, work));
    std::memcpy(settings, work, recordSize);
  }
  GlobalFree(work);
  if (!ok) return FAV_FAILED;

  // Margins are only recorded here; they are written when the sheet applies, so Cancel leaves them alone. A
  // user's own favourite never changes the printer-wide list.
  favorites->pendingMarginNumber = 0;
  if (fav_ReadMarginCount(state->printer, driver, entry->number) > 0) {
    // Per user for a user's favourite, and for a preset when the preferences-window check matches;
    // only a preset outside that case goes printer-wide. The setting written below records the
    // same decision.
    const bool perUser = entry->flag == FAV_FLAG_USER ||
                         uiu_MatchPreferencesWindow(page, state->printerName, state->sheetFlags) != 0;
    favorites->pendingMarginNumber = entry->number;
    favorites->pendingMarginsPrinterWide = perUser ? 0 : 1;
    if (!ui_WriteSettingOwnType(settings, printerData, kSettingMarginsPerUser, perUser ? 1 : 0)) return FAV_FAILED;
  }

  WarningPair* pair = nullptr;
  // `settings` is already the sheet's record here, so what this step adjusts is what the sheet
  // keeps. A pair without a first text means there is nothing to ask.
  if (!msg_BuildSettingsWarnings(sys_GetResourceModule(), state->printer, driver, settings, nullptr, printerData, 0,
                                 1, 1, UIU_NO_STRING, &units, page, &pair)) {
    (void)msg_FreeWarningPair(&pair);
    return FAV_FAILED;
  }
  if (pair != nullptr && pair->first != nullptr) {
    ok = AskAboutCorrection(page, state, driver, favorites, entry, settings, pair);
  }
  (void)msg_FreeWarningPair(&pair);
  if (!ok) return FAV_FAILED;

  // Must follow the copy above, which replaced the whole record including this setting. The change
  // is then recorded under the combo's item so that the refresh does not count it as an edit, and
  // the record is cleared again afterwards.
  if (!WriteSelection(settings, printerData, position)) return FAV_FAILED;
  (void)dlg_SyncStampWithStore(context);
  CopyComment(favorites, entry);
  (void)fav_UpdateFavoriteTooltip(page, item->controlId, favorites, favorites->comment);
  (void)sheet_RecordSettingChange(context, 1, nullptr, item);
  (void)sheet_RefreshPage(context, nullptr);
  (void)sheet_RecordSettingChange(context, 0, nullptr, nullptr);
  return FAV_OK;
}

// ---- Item handlers ---------------------------------------------------------------------------------------------

LONG_PTR fav_FavoriteComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData)
{
  SheetState* state = StateOf(context);
  FavoritesContext* favorites = sheet_GetFavoritesContext(state);
  if (state == nullptr || favorites == nullptr || item == nullptr) return 0;
  HWND page = context->pageWindow;
  switch (message) {
    case WM_INITDIALOG:
      // The list is loaded once and kept in the context; a later WM_INITDIALOG finds it and leaves
      // it alone.
      if (favorites->favorites == nullptr) {
        (void)fav_InitFavoriteList(state->printer, context->driver, context->settings, context->printerData,
                                    favorites);
      }
      return 0;
    case WM_NOTIFY:
      // Filling waits for activation instead of WM_INITDIALOG and is repeated each time, so edits
      // made on other pages are compared with the favourite when the person returns.
      if (ctl_NotifyCode(message, lParam) != PSN_SETACTIVE) return 0;
      if (favorites->tooltip == nullptr) {
        HWND tooltip = sheet_GetTooltipWindow(state, PAGE_KIND_SHEET);
        // Without a tooltip window the field stays null, and the next activation tries again. Once
        // set, the tool is not added a second time.
        if (tooltip != nullptr) {
          const auto tool = reinterpret_cast<UINT_PTR>(GetDlgItem(page, item->controlId));
          (void)dlg_AddTooltipTool(page, tooltip, tool, kTooltipFlags, favorites->comment);
          favorites->tooltip = tooltip;
        }
      }
      (void)fav_FillFavoriteCombo(context, page, message, state, item, favorites);
      return 0;
    case PAGE_MSG_REFRESH:
      (void)fav_FillFavoriteCombo(context, page, message, state, item, favorites);
      return 0;
    case WM_COMMAND:
      // CBN_SELENDOK also comes when the person picks the line that is already selected, so
      // choosing the current favourite again discards edits and reapplies it.
      if (HIWORD(wParam) == CBN_SELENDOK) {
        (void)fav_ApplySelectedFavorite(context, page, state, item, favorites);
      } else if (HIWORD(wParam) == CBN_CLOSEUP) {
        // Closing the list puts the combo back on the stored selection, so a line that was only
        // browsed, or whose favourite could not be applied, does not stay displayed.
        LONG selected = 0;
        if (ui_ReadSetting(context->settings, context->printerData, FAV_ID_SELECTION, &selected)) {
          SendDlgItemMessageW(page, item->controlId, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
        }
      }
      return 0;
    case WM_DRAWITEM:
      return fav_DrawFavoriteItem(context, page, reinterpret_cast<DRAWITEMSTRUCT*>(lParam), item, classData,
                                  favorites, 0);
    default:
      return 0;
  }
}

LONG_PTR fav_SaveButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData)
{
  // The context's name and comment are prepared before the push-button handler runs, since that
  // handler opens the save dialog. With no favourite selected the command ends here and no dialog
  // opens.
  if (message == WM_COMMAND) {
    SheetState* state = StateOf(context);
    FavoritesContext* favorites = sheet_GetFavoritesContext(state);
    if (favorites == nullptr) return 0;
    const auto position =
        static_cast<LONG>(SendDlgItemMessageW(context->pageWindow, FAV_CONTROL_COMBO, CB_GETCURSEL, 0, 0));
    const FavoriteEntry* entry = position >= 0 ? EntryAt(favorites, position) : nullptr;
    if (entry == nullptr) return 0;
    favorites->name[0] = 0;
    // Only a user favourite suggests its own name, as saving under it replaces that favourite. For
    // a preset the name stays empty, because a preset's name is refused when saving; its comment
    // is still offered.
    if (entry->flag == FAV_FLAG_USER) {
      DWORD i = 0;
      for (; i + 1 < FAV_CONTEXT_NAME_CHARS && entry->name[i] != 0; ++i) favorites->name[i] = entry->name[i];
      favorites->name[i] = 0;
    }
    CopyComment(favorites, entry);
    (void)sheet_SkipValidationOnModelFlag(state);
  }
  const LONG_PTR result = ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
  ApplyLowIntegrityRule(context, message, lParam, item);
  return result;
}

LONG_PTR fav_ManageButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  if (message != WM_COMMAND) {
    const LONG_PTR result = ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
    ApplyLowIntegrityRule(context, message, lParam, item);
    return result;
  }
  SheetState* state = StateOf(context);
  FavoritesContext* favorites = sheet_GetFavoritesContext(state);
  if (favorites == nullptr) return 0;
  // This scratch record exists only during the command. It is allocated before the dialog opens,
  // and without it the dialog is not opened.
  favorites->treeSettings = GlobalAlloc(GPTR, static_cast<DWORD>(dmx_GetSettingsBufferSize(kBufferKindRecord)));
  if (favorites->treeSettings == nullptr) return 0;
  LONG_PTR result = 0;
  const auto position =
      static_cast<LONG>(SendDlgItemMessageW(context->pageWindow, FAV_CONTROL_COMBO, CB_GETCURSEL, 0, 0));
  if (position >= 0) {
    // A modified sheet matches no favourite, so the dialog starts from place 0; otherwise from the
    // combo's place, for example 3 for the fourth line.
    favorites->manageSelection = favorites->modified != 0 ? 0 : static_cast<DWORD>(position);
    (void)sheet_SkipValidationOnModelFlag(state);
    result = ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
  }
  // Reached with or without a selection, so the record is released on both ways, and the pointer
  // is cleared so that nothing uses it after the command.
  GlobalFree(favorites->treeSettings);
  favorites->treeSettings = nullptr;
  return result;
}

LONG_PTR fav_StandardButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData)
{
  SheetState* state = StateOf(context);
  if (state != nullptr && item != nullptr) {
    HWND page = context->pageWindow;
    if (message == WM_INITDIALOG && !uiu_HasModelFlag(state, FAV_CAP_STANDARD_BUTTON)) {
      (void)ctl_ShowByState(GetDlgItem(page, item->controlId), 6);
    } else if (message == WM_COMMAND) {
      FavoritesContext* favorites = sheet_GetFavoritesContext(state);
      const LONG current = static_cast<LONG>(sheet_GetCurrentPageIndex(state));
      // Applying needs the combo's item and not this button's: the selection is read from that
      // item's control, and the change is recorded under it.
      const PageItemRecord* combo = sheet_FindItemByControlId(page, current, FAV_CONTROL_COMBO);
      // Called with `write` 0, so it only moves the combo to the fallback favourite.
      // fav_ApplySelectedFavorite then reads that place from the combo and does the rest, as if
      // the person had picked the line.
      if (combo != nullptr && favorites != nullptr &&
          fav_SelectStandardFavorite(page, nullptr, nullptr, favorites, FAV_CONTROL_COMBO, 0, nullptr, 0)) {
        (void)fav_ApplySelectedFavorite(context, page, state, combo, favorites);
      }
    }
  }
  // The class handler gets every message, also after the command was handled above or when there
  // is no sheet state.
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}
