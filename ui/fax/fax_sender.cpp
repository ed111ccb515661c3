// The sender of a fax cover sheet: settings and saved senders, the owner-drawn sender combos, the sender dialog
// and the reconciliation of the chosen sender with the saved list.
#include "ui/fax/fax_sender.h"

#include <cstring>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_text_rules.h"
#include "ui/core/uiu_values.h"
#include "ui/fax/fax_dial_rules.h"
#include "ui/fax/fax_recipient_view.h"
#include "ui/fax/fax_subdialog.h"
#include "ui/fax/fax_user_keys.h"
#include "ui/pages/page_items.h"
#include "win/commctrl.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"
#include "win/windows.h"

namespace {

constexpr UINT kCaptionString = 265;
// Mask returned by fax_SetSenderButtons when editing is not allowed, in place of the mask of the
// state's row.
constexpr WORD kMaskAllOff = 0x20;
constexpr int kAddressLines = 5;
constexpr int kAddressLineBytes = 40;
constexpr int kMessageChars = 256;
// Used twice in kFaxSenderDialog, as the template argument of the dialog procedure and as its page
// index, so the two cannot drift apart.
constexpr LONG kSenderPageIndex = 32;

// One row per text of a sender. Reading, storing, comparing, enabling and emptying the fields all
// loop over kFields, so a new text needs a row here as well as its item in kSenderItems.
struct SenderField {
  WORD settingId;
  size_t offset;  // of the text in FaxSenderInfo
  int chars;      // with the terminator
  int controlId;
  // Bit of SheetState::faxPageFlags that enables this edit; fax_SenderFieldProc disables the edit
  // when the bit is clear.
  WORD maskBit;
};
constexpr SenderField kFields[] = {
    {FAX_SET_SENDER_NAME, offsetof(FaxSenderInfo, name), FAX_SENDER_NAME_CHARS, FAX_IDC_SENDER_NAME, FAX_MASK_NAME},
    {FAX_SET_SENDER_1820, offsetof(FaxSenderInfo, text1820), FAX_SENDER_TEXT1820_CHARS, FAX_IDC_SENDER_1820,
     FAX_MASK_1820},
    {FAX_SET_SENDER_1821, offsetof(FaxSenderInfo, text1821), FAX_SENDER_TEXT1821_CHARS, FAX_IDC_SENDER_1821,
     FAX_MASK_1821},
    {FAX_SET_SENDER_1822, offsetof(FaxSenderInfo, text1822), FAX_SENDER_TEXT1822_CHARS, FAX_IDC_SENDER_1822,
     FAX_MASK_1822},
    {FAX_SET_SENDER_1823, offsetof(FaxSenderInfo, text1823), FAX_SENDER_TEXT1823_CHARS, FAX_IDC_SENDER_1823,
     FAX_MASK_1823},
    {FAX_SET_SENDER_1876, offsetof(FaxSenderInfo, text1876), FAX_SENDER_TEXT1876_CHARS, FAX_IDC_SENDER_1876,
     FAX_MASK_1876},
};

// Reaches the text by its byte offset, so one loop can serve fields of different lengths. The
// pointer is valid for field.chars characters, terminator included.
WCHAR* FieldOf(FaxSenderInfo* record, const SenderField& field)
{
  return reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(record) + field.offset);
}
const WCHAR* FieldOf(const FaxSenderInfo* record, const SenderField& field)
{
  return reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(record) + field.offset);
}

// Registry path of the saved senders. Callers treat an empty path as a failure and then neither
// read nor write the list.
std::u16string KeyPath(HWND window) { return fax_UserKeyPath(window, FAX_USER_PATH_MODEL, kFaxSenderSubkey); }

HWND ComboOf(HWND dialog, int comboId) { return GetDlgItem(dialog, comboId); }

// The count includes the placeholder: three saved senders give 4, with the placeholder at index 3.
int ItemCount(HWND dialog, int comboId)
{
  return static_cast<int>(SendMessageW(ComboOf(dialog, comboId), CB_GETCOUNT, 0, 0));
}

// CB_ERR (-1) comes back when nothing is chosen, so callers test for a negative index before using
// it.
int Selection(HWND dialog, int comboId)
{
  return static_cast<int>(SendMessageW(ComboOf(dialog, comboId), CB_GETCURSEL, 0, 0));
}

// The returned record still belongs to the combo item and is freed by RemoveItem. Take a copy
// before any step that removes the item.
FaxSenderInfo* ItemRecord(HWND dialog, int comboId, int index)
{
  const LRESULT data = SendMessageW(ComboOf(dialog, comboId), CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return data == CB_ERR ? nullptr : reinterpret_cast<FaxSenderInfo*>(data);
}

std::u16string PlaceholderText()
{
  // Zeroed first, so that a load that writes nothing still leaves a terminated, empty text.
  WCHAR text[UIU_DEFAULT_TEXT_CHARS] = {};
  (void)uiu_LoadString(FAX_IDS_SENDER_PLACEHOLDER, text, UIU_DEFAULT_TEXT_CHARS);
  return text;
}

// Inserts an item owning `record` (a copy is made) at `index` (-1: at the end). The index, or -1.
int InsertItem(HWND dialog, int comboId, int index, const FaxSenderInfo* record, bool placeholder)
{
  // GPTR zero-fills the block, so the placeholder, inserted with a null record, gets a record
  // whose texts are empty and whose confirmed is 0. Choosing it later therefore stores empty
  // settings.
  auto* copy = static_cast<FaxSenderInfo*>(GlobalAlloc(GPTR, sizeof(FaxSenderInfo)));
  if (copy == nullptr) return -1;
  if (record != nullptr) *copy = *record;
  const std::u16string text = placeholder ? PlaceholderText() : fax_FieldText(copy->name, FAX_SENDER_NAME_CHARS);
  HWND combo = ComboOf(dialog, comboId);
  // CB_INSERTSTRING, unlike CB_ADDSTRING, does not sort the list. The position is kept even in a
  // sorted combo, which matters because the placeholder is recognised by being last.
  const LRESULT at = SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(index),
                                  reinterpret_cast<LPARAM>(text.c_str()));
  // Covers both CB_ERR (-1) and CB_ERRSPACE (-2). No item owns the copy yet, so it has to be freed
  // here.
  if (at < 0) {
    GlobalFree(copy);
    return -1;
  }
  (void)SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(copy));
  return static_cast<int>(at);
}

// Frees the record before deleting the item, because the combo box does not free item data and the
// pointer can no longer be fetched once the item is gone. Later items move down by one index.
void RemoveItem(HWND dialog, int comboId, int index)
{
  if (FaxSenderInfo* record = ItemRecord(dialog, comboId, index); record != nullptr) GlobalFree(record);
  (void)SendMessageW(ComboOf(dialog, comboId), CB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

// Removes the chosen saved sender (not the placeholder) and chooses the placeholder.
void TakeOutChosenSender(HWND dialog)
{
  const int chosen = Selection(dialog, FAX_IDC_SENDER_COMBO);
  if (chosen >= 0 && !fax_IsSenderPlaceholder(dialog, FAX_IDC_SENDER_COMBO, chosen))
    RemoveItem(dialog, FAX_IDC_SENDER_COMBO, chosen);
  // The placeholder's index is worked out again from the new count, so this has to follow the
  // removal.
  fax_ChooseSenderPlaceholder(dialog, FAX_IDC_SENDER_COMBO);
}

// The result can be null; callers check it before touching the flags.
SheetState* StateOf(const ItemContext* context) { return sheet_GetPageState(context->pageWindow); }

// Reports all sender settings as changed, whichever of them really differ. The button and list
// handlers call it after they have altered the settings or the combo.
void RecordSenderChange(ItemContext* context)
{
  (void)ctl_AppendChangedIds(context, FAX_SENDER_SETTINGS, static_cast<LONG>(std::size(FAX_SENDER_SETTINGS)));
  (void)sheet_SetChangeStatus(context, 1);
}

// Stores a zero record through the normal field loop, so every setting listed in kFields is
// emptied together. The saved list is not touched.
bool ClearSenderSettings(ItemContext* context)
{
  const FaxSenderInfo zero{};
  return fax_StoreSenderSettings(context->settings, context->printerData, &zero) == 1;
}

// Shows a message from the string table under the common caption and returns the button pressed,
// such as IDOK or IDYES.
int Ask(HWND owner, UINT textId, UINT style)
{
  return uiu_ShowMessage(owner, static_cast<LONG>(kCaptionString), nullptr, style, static_cast<LONG>(textId), nullptr);
}

// Sets the buttons for a list state and stores the matching field mask in faxPageFlags. The edits
// themselves change later, when fax_SenderFieldProc sees a refresh or PSN_SETACTIVE and reads that
// mask.
void SetButtonsAndMask(ItemContext* context, int listState)
{
  SheetState* state = StateOf(context);
  if (state == nullptr) return;
  // The mask replaces the whole flag word, so this bit is carried over by hand. Without it, the
  // first button press would bring back the stale note that ShowStaleNote is told to leave alone.
  const WORD keep = state->faxPageFlags & FAX_MASK_NO_STALE_NOTE;
  state->faxPageFlags = static_cast<WORD>(fax_SetSenderButtons(context->pageWindow, listState, state->mayEdit) | keep);
}

// The items of the page's table (the sheet's copy).
bool PageItems(const ItemContext* context, const PageItemRecord** items, LONG* count)
{
  const PageItemTable* table = sheet_GetPageTableCopy(context->pageWindow, context->pageIndex);
  if (table == nullptr || table->items == nullptr) return false;
  *items = table->items;
  *count = static_cast<LONG>(table->itemCount);
  return true;
}

// Shows the icon and the note when the chosen saved sender has confirmed 0, and hides or empties
// them otherwise. The placeholder also has confirmed 0, so it is ruled out by position first.
void ShowStaleNote(ItemContext* context)
{
  HWND dialog = context->pageWindow;
  const SheetState* state = StateOf(context);
  if (state == nullptr || (state->faxPageFlags & FAX_MASK_NO_STALE_NOTE) != 0) return;
  const int chosen = Selection(dialog, FAX_IDC_SENDER_COMBO);
  const FaxSenderInfo* record = chosen >= 0 && !fax_IsSenderPlaceholder(dialog, FAX_IDC_SENDER_COMBO, chosen)
                                    ? ItemRecord(dialog, FAX_IDC_SENDER_COMBO, chosen)
                                    : nullptr;
  const bool stale = record != nullptr && record->confirmed == 0;
  (void)ShowWindow(GetDlgItem(dialog, FAX_IDC_SENDER_NOTE_ICON), stale ? SW_SHOW : SW_HIDE);
  // Stays empty when the sender is not stale, so the SetDlgItemTextW below also wipes an earlier
  // note.
  WCHAR text[kMessageChars] = {};
  if (stale) (void)uiu_LoadString(FAX_IDS_SENDER_STALE_NOTE, text, kMessageChars);
  (void)SetDlgItemTextW(dialog, FAX_IDC_SENDER_NOTE, text);
}

}  // namespace

// ---- Settings ----------------------------------------------------------------------------------------------

int fax_ReadSenderSettings(void* settings, void* printerData, FaxSenderInfo* record)
{
  // printerData may be null here, as it is not used; settings and record may not.
  if (settings == nullptr || record == nullptr) return 0;
  // Besides clearing old texts, this sets confirmed to 0, which is not a setting. A caller that
  // wants a confirmed record has to set it afterwards, as fax_SenderSaveProc does.
  std::memset(record, 0, sizeof *record);
  for (const SenderField& field : kFields) {
    const std::u16string text = ui_ReadTextSetting(settings, field.settingId, static_cast<DWORD>(field.chars - 1));
    // Copies at most chars - 1 characters, so the last one keeps the zero from the memset and the
    // text is terminated even at full length.
    std::memcpy(FieldOf(record, field), text.c_str(), std::min<size_t>(text.size(), field.chars - 1) * sizeof(WCHAR));
  }
  (void)printerData;
  return 1;
}

// Writes the fields in table order and stops at the first failure, with the earlier fields already
// changed. Returns 1 when all were written. The confirmed mark is not stored in the settings.
int fax_StoreSenderSettings(void* settings, void* printerData, const FaxSenderInfo* record)
{
  if (settings == nullptr || record == nullptr) return 0;
  (void)printerData;
  for (const SenderField& field : kFields) {
    const std::u16string text = fax_FieldText(FieldOf(record, field), static_cast<size_t>(field.chars));
    if (!ui_WriteTextSetting(settings, field.settingId, text, static_cast<DWORD>(field.chars - 1))) return 0;
  }
  return 1;
}

// Compares the settings with a record, text by text: 0 the same, 1 different, -1 when they cannot
// be read. The confirmed mark is left out, so a stale and a confirmed record with equal texts
// compare as the same.
int fax_CompareSenderSettings(void* settings, void* printerData, const FaxSenderInfo* record)
{
  FaxSenderInfo current{};
  if (record == nullptr || !fax_ReadSenderSettings(settings, printerData, &current)) return -1;
  // Both sides pass through fax_FieldText, so the comparison is made on strings and not on the raw
  // buffers, where leftovers after a terminator could differ.
  for (const SenderField& field : kFields) {
    if (fax_FieldText(FieldOf(&current, field), static_cast<size_t>(field.chars)) !=
        fax_FieldText(FieldOf(record, field), static_cast<size_t>(field.chars))) {
      return 1;
    }
  }
  return 0;
}

// ---- Combos ------------------------------------------------------------------------------------------------

void fax_FreeSenderCombo(HWND dialog, int comboId)
{
  // Runs from the last item down, so that each removal leaves the indexes still to be visited
  // unchanged. Calling this on an empty combo does nothing harmful, which lets several closing
  // paths call it.
  for (int i = ItemCount(dialog, comboId) - 1; i >= 0; --i) RemoveItem(dialog, comboId, i);
  (void)SendMessageW(ComboOf(dialog, comboId), CB_RESETCONTENT, 0, 0);
}

// Returns a record that the combo still owns, or null for no selection. For the placeholder it is
// the zero record and not null.
const FaxSenderInfo* fax_GetSenderItem(HWND dialog, int comboId, int index)
{
  return index >= 0 ? ItemRecord(dialog, comboId, index) : nullptr;
}

// Knows the placeholder by its place at the end and not by its contents. With a count of 4, index
// 3 is the placeholder and 0 to 2 are saved senders. New senders must therefore be inserted before
// it, as the code does at index 0.
int fax_IsSenderPlaceholder(HWND dialog, int comboId, int index)
{
  return index >= 0 && index == ItemCount(dialog, comboId) - 1 ? 1 : 0;
}

void fax_ChooseSenderPlaceholder(HWND dialog, int comboId)
{
  (void)SendMessageW(ComboOf(dialog, comboId), CB_SETCURSEL, static_cast<WPARAM>(ItemCount(dialog, comboId) - 1), 0);
}

// Sets the selection to the saved sender whose name is in the settings. Without a match it chooses
// the placeholder or, with placeholderWhenNone 0, leaves the selection as it is. The answer is 1
// in either case, so it does not tell whether a match was found.
int fax_ChooseCurrentSender(ItemContext* context, int comboId, int placeholderWhenNone)
{
  HWND dialog = context->pageWindow;
  const std::u16string name = ui_ReadTextSetting(context->settings, FAX_SET_SENDER_NAME, FAX_SENDER_NAME_CHARS - 1);
  // The index of the placeholder, used as an exclusive bound so that it is not compared.
  const int last = ItemCount(dialog, comboId) - 1;
  for (int i = 0; i < last; ++i) {
    const FaxSenderInfo* record = ItemRecord(dialog, comboId, i);
    if (record != nullptr && fax_FieldText(record->name, FAX_SENDER_NAME_CHARS) == name) {
      (void)SendMessageW(ComboOf(dialog, comboId), CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return 1;
    }
  }
  if (placeholderWhenNone) fax_ChooseSenderPlaceholder(dialog, comboId);
  return 1;
}

// Rebuilds the combo from the saved list, then brings selection and settings into line. Returns -1
// on failure, 1 when the dialog found its sender, FAX_SENDER_UNSAVED_NAME when the dialog has a
// name that is not saved, and 0 otherwise. In cover mode 0 therefore covers a found, an empty and
// an unsaved name alike.
int fax_FillSenderCombo(ItemContext* context, int comboId, int mode)
{
  if (context == nullptr) return -1;
  HWND dialog = context->pageWindow;
  if (ComboOf(dialog, comboId) == nullptr) return -1;
  // Frees the records of an earlier fill, so the combo can be filled again without leaking them.
  fax_FreeSenderCombo(dialog, comboId);
  const std::u16string key = KeyPath(dialog);
  if (key.empty()) return -1;
  FaxSenderInfo records[FAX_SENDER_READ_LIMIT] = {};
  const int read = fax_ReadRecordList(key.c_str(), kFaxSenderBase, records, FAX_SENDER_READ_LIMIT);
  if (read < 0) return -1;
  for (int i = 0; i < read; ++i) {
    if (InsertItem(dialog, comboId, -1, &records[i], false) < 0) return -1;
  }
  // Must come after the saved senders and before any call that tests for the placeholder. Until
  // then the last saved sender would be taken for it.
  if (InsertItem(dialog, comboId, -1, nullptr, true) < 0) return -1;

  const std::u16string name = ui_ReadTextSetting(context->settings, FAX_SET_SENDER_NAME, FAX_SENDER_NAME_CHARS - 1);
  int found = -1;
  for (int i = 0; found < 0 && i < read; ++i) {
    // An empty name in the settings means that no sender is chosen, so it may not match a record
    // without a name.
    if (fax_FieldText(records[i].name, FAX_SENDER_NAME_CHARS) == name && !name.empty()) found = i;
  }
  if (found >= 0) {
    int chosen = found;
    if (mode == FAX_SENDER_COMBO_DIALOG) {
      (void)fax_MoveSenderToTop(dialog, comboId, found);
      // The combo index and the array index part here. If the third sender is found, found stays 2
      // for records while its combo item now sits at 0.
      chosen = 0;
    }
    (void)SendMessageW(ComboOf(dialog, comboId), CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    // The saved record wins over the settings: if they differ, its texts are written back. The
    // local array is used because the move has freed and rebuilt the combo's own record.
    const int differs = fax_CompareSenderSettings(context->settings, context->printerData, &records[found]);
    if (differs < 0) return -1;
    if (differs == 1 && !fax_StoreSenderSettings(context->settings, context->printerData, &records[found])) return -1;
    return mode == FAX_SENDER_COMBO_DIALOG ? 1 : 0;
  }
  fax_ChooseSenderPlaceholder(dialog, comboId);
  // Without a name the remaining sender texts have no owner, so they are emptied as well.
  if (name.empty()) {
    (void)ClearSenderSettings(context);
    return 0;
  }
  // A sender typed but never saved keeps its settings: the user is told and may save it.
  (void)Ask(dialog, mode == FAX_SENDER_COMBO_COVER ? FAX_IDS_SENDER_NOT_SAVED_COVER : FAX_IDS_SENDER_NOT_SAVED,
            MB_ICONWARNING | MB_OK);
  return mode == FAX_SENDER_COMBO_DIALOG ? FAX_SENDER_UNSAVED_NAME : 0;
}

// Writes the combo's senders as the new saved list, in the order shown. The dialog's edits,
// deletions and moves reach the registry through this call, so the records must still be in the
// combo.
int fax_SaveSenderList(HWND dialog, int comboId)
{
  const std::u16string key = KeyPath(dialog);
  if (key.empty()) return 0;
  std::vector<FaxSenderInfo> records;
  const int count = ItemCount(dialog, comboId);
  for (int i = 0; i < count; ++i) {
    const FaxSenderInfo* record = ItemRecord(dialog, comboId, i);
    // Leaves out the placeholder, whose zero record has no name, without having to test its
    // position.
    if (record != nullptr && record->name[0] != 0) records.push_back(*record);
  }
  return fax_WriteRecordList(key.c_str(), kFaxSenderBase, records.data(), static_cast<int>(records.size()));
}

// Moves one sender to index 0 and selects it; a negative index means the current selection. From
// A, B, C and the placeholder, index 2 gives C, A, B and the placeholder. With nothing or the
// placeholder chosen, the list stays as it is, and the answer is still 1.
int fax_MoveSenderToTop(HWND dialog, int comboId, int index)
{
  if (index < 0) index = Selection(dialog, comboId);
  if (index < 0 || fax_IsSenderPlaceholder(dialog, comboId, index)) return 1;
  const FaxSenderInfo* record = ItemRecord(dialog, comboId, index);
  if (record == nullptr) return 1;
  // A copy by value is needed because RemoveItem frees the record that the pointer refers to.
  const FaxSenderInfo copy = *record;
  RemoveItem(dialog, comboId, index);
  const int at = InsertItem(dialog, comboId, 0, &copy, false);
  if (at >= 0) (void)SendMessageW(ComboOf(dialog, comboId), CB_SETCURSEL, 0, 0);
  return 1;
}

LONG_PTR fax_DrawSenderItem(const DRAWITEMSTRUCT* draw)
{
  // Windows passes itemID -1 when an empty combo is drawn, for example for the focus, and there is
  // no record to show then.
  if (draw == nullptr || draw->hDC == nullptr || static_cast<int>(draw->itemID) < 0) return 0;
  COLORREF background = 0;
  COLORREF oldBackground = 0;
  COLORREF oldText = 0;
  // The old colours are kept so that they can be put back into the device context at the end, as
  // it belongs to the caller.
  if (!ctl_SetItemColors(draw, &background, nullptr, &oldBackground, &oldText)) return 0;
  (void)ctl_FillItemRect(draw, background);
  const int count = static_cast<int>(SendMessageW(draw->hwndItem, CB_GETCOUNT, 0, 0));
  const auto* record = reinterpret_cast<const FaxSenderInfo*>(draw->itemData);
  std::u16string text;
  // The placeholder is tested by position, as in fax_IsSenderPlaceholder, because its record is
  // not null and would otherwise be drawn as a stale sender without a name.
  if (static_cast<int>(draw->itemID) == count - 1 || record == nullptr) {
    text = PlaceholderText();
  } else {
    text = fax_FieldText(record->name, FAX_SENDER_NAME_CHARS);
    if (record->confirmed == 0) {
      if (HICON icon = LoadIconW(sys_GetResourceModule(), MAKEINTRESOURCEW(FAX_IDI_SENDER_STALE)); icon != nullptr) {
        // The icon is drawn as a square as high as the item: a rectangle from top 10 to bottom 26
        // gives 16 by 16.
        const int size = draw->rcItem.bottom - draw->rcItem.top;
        (void)DrawIconEx(draw->hDC, draw->rcItem.left, draw->rcItem.top, icon, size, size, 0, nullptr, DI_NORMAL);
        (void)DestroyIcon(icon);
      }
    }
  }
  RECT box = draw->rcItem;
  // Applied to every item, with or without the icon, so that the names line up.
  box.left += FAX_SENDER_TEXT_INDENT;
  (void)DrawTextW(draw->hDC, text.c_str(), -1, &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  (void)SetBkColor(draw->hDC, oldBackground);
  (void)SetTextColor(draw->hDC, oldText);
  return 1;
}

// ---- The sender dialog -------------------------------------------------------------------------------------

WORD fax_SetSenderButtons(HWND dialog, int state, DWORD mayEdit)
{
  struct Row {
    bool edit, remove, save, create;
    WORD mask;
  };
  // Indexed by the list state, so the order of the rows must follow the values of the state
  // constants. Save is enabled in rows 2 and 4, where Edit and Delete are off, and New is enabled
  // in every row.
  static constexpr Row kRows[] = {
      {false, false, false, true, 0x20},  {true, true, false, true, 0x20},   {false, false, true, true, 0x1FF},
      {true, true, false, true, 0x20},    {false, false, true, true, 0x13F}, {false, false, false, true, 0x20},
  };
  // A state outside the table falls back to row 0, where New is the one enabled button.
  Row row = state >= 0 && state < static_cast<int>(std::size(kRows)) ? kRows[state] : kRows[0];
  // Comes after the lookup, so that a missing right to edit overrides every state.
  if (mayEdit == 0) row = {false, false, false, false, kMaskAllOff};
  (void)EnableWindow(GetDlgItem(dialog, FAX_IDC_SENDER_EDIT), row.edit);
  (void)EnableWindow(GetDlgItem(dialog, FAX_IDC_SENDER_DELETE), row.remove);
  (void)EnableWindow(GetDlgItem(dialog, FAX_IDC_SENDER_SAVE), row.save);
  (void)EnableWindow(GetDlgItem(dialog, FAX_IDC_SENDER_NEW), row.create);
  return row.mask;
}

// Checks the sender in the settings against the saved list. An empty name is fine, an unknown one
// is reported as not saved, a stale one is put to the user, and a confirmed one has its saved
// texts copied over differing settings.
int fax_ReconcileSender(ItemContext* context)
{
  if (context == nullptr) return FAX_SENDER_FAILED;
  HWND window = context->pageWindow;
  const std::u16string name = ui_ReadTextSetting(context->settings, FAX_SET_SENDER_NAME, FAX_SENDER_NAME_CHARS - 1);
  if (name.empty()) return FAX_SENDER_FINE;
  const std::u16string key = KeyPath(window);
  if (key.empty()) return FAX_SENDER_FAILED;
  FaxSenderInfo records[FAX_SENDER_READ_LIMIT] = {};
  const int read = fax_ReadRecordList(key.c_str(), kFaxSenderBase, records, FAX_SENDER_READ_LIMIT);
  if (read < 0) return FAX_SENDER_FAILED;
  int found = -1;
  for (int i = 0; found < 0 && i < read; ++i) {
    if (fax_FieldText(records[i].name, FAX_SENDER_NAME_CHARS) == name) found = i;
  }
  // Not saved: the settings stay, so that the sender dialog can offer to save them.
  if (found < 0) return FAX_SENDER_NOT_SAVED;
  // A reference and not a copy: setting confirmed through it changes the array that is written
  // back below.
  FaxSenderInfo& record = records[found];
  if (record.confirmed == 0) {
    WCHAR* text = nullptr;
    const std::u16string recordName = fax_FieldText(record.name, FAX_SENDER_NAME_CHARS);
    const std::u16string recordText = fax_FieldText(record.text1876, FAX_SENDER_TEXT1876_CHARS);
    // The formatted text is allocated for the caller and must be released with GlobalFree once the
    // message has been shown.
    if (!uiu_FormatResourceString(nullptr, &text, kMessageChars, FAX_IDS_SENDER_CONFIRM,
                                  {recordName.c_str(), recordText.c_str()}) ||
        text == nullptr) {
      return FAX_SENDER_FAILED;
    }
    const int answer = uiu_ShowMessage(window, static_cast<LONG>(kCaptionString), nullptr,
                                       MB_ICONINFORMATION | MB_YESNOCANCEL, UIU_NO_STRING, text);
    GlobalFree(text);
    switch (answer) {
      case IDYES:
        record.confirmed = 1;
        // The settings are stored first, then the whole list is written, all records read and not
        // just this one. If the list cannot be written, the settings already hold the sender but
        // the saved record stays unconfirmed.
        if (!fax_StoreSenderSettings(context->settings, context->printerData, &record) ||
            !fax_WriteRecordList(key.c_str(), kFaxSenderBase, records, read)) {
          return FAX_SENDER_FAILED;
        }
        return FAX_SENDER_CONFIRMED;
      case IDNO: return FAX_SENDER_DECLINED;
      case IDCANCEL: return FAX_SENDER_CANCELLED;
      default: return FAX_SENDER_FAILED;
    }
  }
  const int differs = fax_CompareSenderSettings(context->settings, context->printerData, &record);
  if (differs < 0) return FAX_SENDER_FAILED;
  if (differs == 1 && !fax_StoreSenderSettings(context->settings, context->printerData, &record))
    return FAX_SENDER_FAILED;
  return FAX_SENDER_FINE;
}

// Runs the check and, for a sender that is not saved or was declined, leads the user towards the
// sender dialog. All other results go straight back to the caller, including cancelled and failed.
int fax_CheckSenderBeforeSend(ItemContext* context, int buttonId)
{
  const int result = fax_ReconcileSender(context);
  // Past this point the result is one of two values, which is why the tests below need just one
  // comparison.
  if (result != FAX_SENDER_NOT_SAVED && result != FAX_SENDER_DECLINED) return result;
  HWND page = context->pageWindow;
  SheetState* state = StateOf(context);
  // This click is sent and so has been handled before the prompt state is set. The click on the
  // cover sheet button is posted and runs after this function has returned, when the state is
  // already in place.
  if (result == FAX_SENDER_NOT_SAVED) {
    (void)SendMessageW(page, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(page, buttonId)));
  }
  if (state != nullptr)
    state->faxRecipientEditState = result == FAX_SENDER_NOT_SAVED ? FAX_PROMPT_SENDER : FAX_PROMPT_EDIT_SENDER;
  (void)PostMessageW(page, WM_COMMAND, MAKEWPARAM(FAX_IDC_COVER_SHEET_BUTTON, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(page, FAX_IDC_COVER_SHEET_BUTTON)));
  return result;
}

// Handles the messages of the dialog itself: filling the combo at the start, freeing its records
// at the end, and carrying out a prompt left by fax_CheckSenderBeforeSend.
LONG_PTR fax_SenderPageProc(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord*,
                            const void*)
{
  if (context == nullptr) return 0;
  HWND dialog = context->pageWindow;
  SheetState* state = StateOf(context);
  switch (message) {
    case WM_INITDIALOG: {
      HWND address = GetDlgItem(dialog, FAX_IDC_SENDER_1821);
      (void)SendMessageW(address, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(fax_NoWordBreakProc));
      (void)fax_SetTextFont(dialog, address);
      (void)fax_AdjustEditMargins(dialog, FAX_IDC_SENDER_1821);
      // From here the combo owns heap records. They are released by OK, by PSN_RESET or, at the
      // latest, by WM_DESTROY.
      const int result = fax_FillSenderCombo(context, FAX_IDC_SENDER_COMBO, FAX_SENDER_COMBO_DIALOG);
      if (result < 0) return 0;
      // What the list's choice and Delete would do is done here at once, so that nothing posted can come after
      // a step the dialog takes when it is shown.
      int listState = FAX_SENDER_CHOSEN;
      if (result == FAX_SENDER_UNSAVED_NAME) {
        listState = FAX_SENDER_NEW;  // the typed sender may be saved as it stands
      } else if (result == 0) {
        (void)ClearSenderSettings(context);
        // Reached when the settings hold no sender name; the placeholder is already chosen by the
        // fill.
        listState = FAX_SENDER_DELETED;
      }
      SetButtonsAndMask(context, listState);
      return 0;
    }
    case WM_NOTIFY:
      // Cancelling frees the records without saving, so deletions and changes made in the combo do
      // not reach the saved list.
      if (ctl_NotifyCode(message, lParam) == PSN_RESET) fax_FreeSenderCombo(dialog, FAX_IDC_SENDER_COMBO);
      return 0;
    case WM_DESTROY:
      // The parent gets WM_DESTROY before its child windows are destroyed, so the combo can still
      // be asked for its records. After OK or Cancel it is already empty.
      fax_FreeSenderCombo(dialog, FAX_IDC_SENDER_COMBO);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
      // Waits until the dialog is actually being shown, since a focus set earlier could be lost
      // again. Other moves and resizes lack SWP_SHOWWINDOW and are ignored.
      if (position == nullptr || (position->flags & SWP_SHOWWINDOW) == 0 || state == nullptr ||
          state->faxRecipientEditState != FAX_PROMPT_EDIT_SENDER) {
        return 0;
      }
      // Cleared before the click is sent, so that the prompt is carried out once and not again
      // when the window is next shown.
      state->faxRecipientEditState = FAX_PROMPT_NONE;
      (void)SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(FAX_IDC_SENDER_EDIT, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, FAX_IDC_SENDER_EDIT)));
      HWND edit = GetDlgItem(dialog, FAX_IDC_SENDER_1876);
      (void)SetFocus(edit);
      (void)SendMessageW(edit, EM_SETSEL, 0, -1);
      return 0;
    }
    case PAGE_MSG_REFRESH:
      ShowStaleNote(context);
      return 0;
    default:
      return 0;
  }
}

// Wraps the default handler of the edit class: the address edit gets its line handling before it,
// and the enabled state is applied after it.
LONG_PTR fax_SenderFieldProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  HWND dialog = context->pageWindow;
  if (message == WM_INITDIALOG && item->controlId == FAX_IDC_SENDER_1821) {
    (void)fax_AdjustEditMargins(dialog, FAX_IDC_SENDER_1821);
  }
  // Runs before the class handler, so that the handler finds the edit as the line check has left
  // it.
  if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE && item->controlId == FAX_IDC_SENDER_1821) {
    (void)fax_KeepEditLines(dialog, FAX_IDC_SENDER_1821, kAddressLineBytes, kAddressLines,
                            FAX_IDS_SENDER_ADDRESS_TOO_LONG);
  }
  const ItemHandler classHandler = sheet_GetClassDefaultHandler(context);
  const LONG_PTR result =
      classHandler != nullptr ? classHandler(context, message, wParam, lParam, item, classData) : 0;
  // These are the two moments at which the mask from SetButtonsAndMask takes effect on the edits.
  // Other messages return the class handler's result unchanged.
  const bool refresh = message == PAGE_MSG_REFRESH || ctl_NotifyCode(message, lParam) == PSN_SETACTIVE;
  SheetState* state = StateOf(context);
  if (!refresh || state == nullptr) return result;
  for (const SenderField& field : kFields) {
    if (field.controlId != item->controlId) continue;
    // Set after the class handler has run, so the mask has the last word on whether the edit is
    // enabled.
    const bool enabled = (state->faxPageFlags & field.maskBit) != 0;
    (void)ctl_ShowEditByState(GetDlgItem(dialog, field.controlId), field.controlId,
                              enabled ? 0 : CTL_STATE_DISABLED);
    if (field.controlId == FAX_IDC_SENDER_NAME && (state->faxPageFlags & FAX_MASK_FOCUS_NAME) != 0) {
      // The request for focus is used up before the focus moves, so that later refreshes do not
      // pull the user back into the name field.
      state->faxPageFlags = static_cast<WORD>(state->faxPageFlags & ~FAX_MASK_FOCUS_NAME);
      HWND edit = GetDlgItem(dialog, field.controlId);
      (void)SetFocus(edit);
      (void)SendMessageW(edit, EM_SETSEL, 0, -1);
    }
  }
  return result;
}

LONG_PTR fax_SenderComboCmdProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord*, const void*)
{
  if (context == nullptr) return 0;
  HWND dialog = context->pageWindow;
  if (message == WM_DRAWITEM) return fax_DrawSenderItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
  if (message != WM_COMMAND) return 0;
  switch (HIWORD(wParam)) {
    case CBN_CLOSEUP:
      // Puts the selection back to the sender in the settings, for instance after the user moved
      // through the open list and cancelled. With 0 as the last argument, a missing match leaves
      // the selection alone.
      return fax_ChooseCurrentSender(context, FAX_IDC_SENDER_COMBO, 0);
    case CBN_SELENDOK: {
      const int chosen = Selection(dialog, FAX_IDC_SENDER_COMBO);
      const FaxSenderInfo* record = fax_GetSenderItem(dialog, FAX_IDC_SENDER_COMBO, chosen);
      if (record == nullptr) return 0;
      // The placeholder needs no case of its own here: its zero record is stored like any other
      // and so empties the settings.
      const FaxSenderInfo copy = *record;
      (void)fax_StoreSenderSettings(context->settings, context->printerData, &copy);
      RecordSenderChange(context);
      SetButtonsAndMask(context, fax_IsSenderPlaceholder(dialog, FAX_IDC_SENDER_COMBO, chosen) ? FAX_SENDER_PLACEHOLDER
                                                                                               : FAX_SENDER_CHOSEN);
      return 0;
    }
    default:
      return 0;
  }
}

// Takes the sender out of the combo and empties the settings. The saved list changes when OK
// writes the combo, so Cancel still undoes the deletion there.
LONG_PTR fax_SenderDeleteProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord*, const void*)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  HWND dialog = context->pageWindow;
  TakeOutChosenSender(dialog);
  (void)ClearSenderSettings(context);
  RecordSenderChange(context);
  SetButtonsAndMask(context, FAX_SENDER_DELETED);
  (void)SetFocus(GetDlgItem(dialog, FAX_IDC_SENDER_COMBO));
  return 0;
}

LONG_PTR fax_SenderNewProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord*, const void*)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  HWND dialog = context->pageWindow;
  // The count includes the placeholder, so n saved senders give n + 1. The test is therefore true
  // as soon as n reaches FAX_SENDER_MAX_SAVED.
  if (ItemCount(dialog, FAX_IDC_SENDER_COMBO) > FAX_SENDER_MAX_SAVED) {
    (void)Ask(dialog, FAX_IDS_SENDER_LIST_FULL, MB_ICONWARNING | MB_OK);
    (void)SetFocus(GetDlgItem(dialog, FAX_IDC_SENDER_NEW));
    return 0;
  }
  fax_ChooseSenderPlaceholder(dialog, FAX_IDC_SENDER_COMBO);
  (void)ClearSenderSettings(context);
  RecordSenderChange(context);
  SetButtonsAndMask(context, FAX_SENDER_NEW);
  return 0;
}

// Takes the chosen sender out of the combo but leaves its texts in the settings, which is what the
// edits go on showing. Until Save inserts it again, the combo lacks this sender, and so would a
// list written from it.
LONG_PTR fax_SenderEditProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord*, const void*)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  HWND dialog = context->pageWindow;
  TakeOutChosenSender(dialog);
  RecordSenderChange(context);
  SetButtonsAndMask(context, FAX_SENDER_EDITING);
  return 0;
}

// Turns the texts in the settings into a confirmed sender at the top of the combo. It reads the
// settings and not the edits, so typed text must have reached the settings first. The registry is
// written later, by OK.
LONG_PTR fax_SenderSaveProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord*, const void*)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  HWND dialog = context->pageWindow;
  FaxSenderInfo record{};
  if (!fax_ReadSenderSettings(context->settings, context->printerData, &record)) return 0;
  // A name that is empty or fails the no-blank check is refused, as senders are found again by
  // name alone.
  if (record.name[0] == 0 ||
      !uiu_ValidateTextChars(record.name, nullptr, nullptr, nullptr, nullptr, UIU_TEXT_NO_BLANK, 0)) {
    (void)Ask(dialog, FAX_IDS_SENDER_NO_NAME, MB_ICONWARNING | MB_OK);
    (void)SetFocus(GetDlgItem(dialog, FAX_IDC_SENDER_NAME));
    return 0;
  }
  // Leaves out the placeholder at the end of the list.
  const int last = ItemCount(dialog, FAX_IDC_SENDER_COMBO) - 1;
  for (int i = 0; i < last; ++i) {
    const FaxSenderInfo* saved = ItemRecord(dialog, FAX_IDC_SENDER_COMBO, i);
    if (saved == nullptr || fax_FieldText(saved->name, FAX_SENDER_NAME_CHARS) !=
                                fax_FieldText(record.name, FAX_SENDER_NAME_CHARS)) {
      continue;
    }
    // Asked before anything is removed, so that refusing leaves both the combo and the entered
    // texts as they were.
    if (Ask(dialog, FAX_IDS_SENDER_SAME_NAME, MB_ICONQUESTION | MB_OKCANCEL) != IDOK) return 0;
    // The old record goes before the new one is inserted, so the name does not appear twice. The
    // loop has to end here, because the indexes have shifted and last is out of date.
    RemoveItem(dialog, FAX_IDC_SENDER_COMBO, i);
    break;
  }
  record.confirmed = 1;
  if (InsertItem(dialog, FAX_IDC_SENDER_COMBO, 0, &record, false) < 0) return 0;
  (void)SendMessageW(ComboOf(dialog, FAX_IDC_SENDER_COMBO), CB_SETCURSEL, 0, 0);
  RecordSenderChange(context);
  SetButtonsAndMask(context, FAX_SENDER_SAVED);
  (void)SetFocus(GetDlgItem(dialog, FAX_IDC_SENDER_COMBO));
  return 0;
}

// Closes the dialog in a fixed order: check the fields, settle an unsaved entry, move the chosen
// sender to the top, save the list, free the records, then run the normal OK button.
LONG_PTR fax_SenderOkProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  HWND dialog = context->pageWindow;
  const PageItemRecord* items = nullptr;
  LONG count = 0;
  // A non-zero answer from any item stops the closing, and the dialog stays open with its list
  // intact.
  if (PageItems(context, &items, &count) &&
      sheet_BroadcastToItems(context, PAGE_MSG_SUBDIALOG_OK, 0, 0, items, count, 0) != 0) {
    return 0;
  }
  // Whether this edit is enabled serves as the sign of an entry in progress, since the field mask
  // switches it on and off with the list state.
  if (IsWindowEnabled(GetDlgItem(dialog, FAX_IDC_SENDER_1820))) {
    // A sender is being entered and not saved.
    if (Ask(dialog, FAX_IDS_SENDER_DISCARD, MB_ICONQUESTION | MB_YESNO) != IDYES) return 0;
    // The edits are emptied along with the settings, so that no discarded text is left in a
    // control to be written back.
    for (const SenderField& field : kFields) (void)SetDlgItemTextW(dialog, field.controlId, u"");
    (void)ClearSenderSettings(context);
    RecordSenderChange(context);
  }
  (void)fax_MoveSenderToTop(dialog, FAX_IDC_SENDER_COMBO, -1);
  (void)fax_SaveSenderList(dialog, FAX_IDC_SENDER_COMBO);
  // Must follow the save, which reads these records.
  fax_FreeSenderCombo(dialog, FAX_IDC_SENDER_COMBO);
  return ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
}

// Chooses the placeholder and resets the buttons before the shared handler carries out the
// defaults action. Senders in the list are kept; messages other than WM_COMMAND go straight to the
// shared handler.
LONG_PTR fax_SenderClearProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  if (message == WM_COMMAND) {
    fax_ChooseSenderPlaceholder(context->pageWindow, FAX_IDC_SENDER_COMBO);
    SetButtonsAndMask(context, FAX_SENDER_PLACEHOLDER);
  }
  return ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
}

// ---- The item table ----------------------------------------------------------------------------------------

namespace {

constexpr LONG kNameClasses[] = {9235, 9220, 9234, 9221, 0};
// The same classes as for names plus 9231. Each of these lists ends with 0.
constexpr LONG kAddressClasses[] = {9231, 9235, 9220, 9234, 9221, 0};
constexpr LONG kDoubleClasses[] = {9232, 0};
constexpr UINT kTextWarning = 5006;
// Includes the check on the sub-dialog's OK, the message that fax_SenderOkProc broadcasts before
// it saves anything.
constexpr BYTE kEditEvents = EDIT_CHECK_ON_KILLFOCUS | EDIT_CHECK_ON_SUBDIALOG_OK | EDIT_CHECK_ON_LEAVE;

const TextRule g_nameRule{kNameClasses, kDoubleClasses, nullptr, nullptr, kTextWarning};
const TextRule g_addressRule{kAddressClasses, kDoubleClasses, nullptr, nullptr, kTextWarning};
// Has no class lists, so the three fields using it share just the warning text with the others.
const TextRule g_plainRule{nullptr, nullptr, nullptr, nullptr, kTextWarning};
const EditSpec g_nameSpec{EDIT_FLAG_TEXT | EDIT_FLAG_LENIENT, 40, &g_nameRule, nullptr, kEditEvents, nullptr};
const EditSpec g_1820Spec{EDIT_FLAG_TEXT | EDIT_FLAG_LENIENT, 40, &g_nameRule, nullptr, kEditEvents, nullptr};
const EditSpec g_1821Spec{EDIT_FLAG_TEXT | EDIT_FLAG_LENIENT, 208, &g_addressRule, nullptr, kEditEvents, nullptr};
const EditSpec g_1822Spec{EDIT_FLAG_TEXT | EDIT_FLAG_LENIENT, 30, &g_plainRule, nullptr, kEditEvents, nullptr};
const EditSpec g_1823Spec{EDIT_FLAG_TEXT | EDIT_FLAG_LENIENT, 30, &g_plainRule, nullptr, kEditEvents, nullptr};
const EditSpec g_1876Spec{EDIT_FLAG_TEXT | EDIT_FLAG_LENIENT, 128, &g_plainRule, nullptr, kEditEvents, nullptr};
// The item table stores the address of a pointer to the spec and not of the spec itself. These
// pointers have static storage, so their addresses can be used in the constexpr table.
const EditSpec* const g_nameCell = &g_nameSpec;
const EditSpec* const g_1820Cell = &g_1820Spec;
const EditSpec* const g_1821Cell = &g_1821Spec;
const EditSpec* const g_1822Cell = &g_1822Spec;
const EditSpec* const g_1823Cell = &g_1823Spec;
const EditSpec* const g_1876Cell = &g_1876Spec;

constexpr SettingBinding kBindName[] = {{FAX_SET_SENDER_NAME, 0}};
constexpr SettingBinding kBind1820[] = {{FAX_SET_SENDER_1820, 0}};
constexpr SettingBinding kBind1821[] = {{FAX_SET_SENDER_1821, 0}};
constexpr SettingBinding kBind1822[] = {{FAX_SET_SENDER_1822, 0}};
constexpr SettingBinding kBind1823[] = {{FAX_SET_SENDER_1823, 0}};
constexpr SettingBinding kBind1876[] = {{FAX_SET_SENDER_1876, 0}};

constexpr ButtonSpec kOkButton = {BUTTON_ACTION_OK, nullptr};
constexpr ButtonSpec kDefaultsButton = {BUTTON_ACTION_DEFAULTS, nullptr};
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;

// Ties each control to its settings, class and handler. The first row has no control and receives
// the messages of the page itself. The six edits are bound to one setting each; the combo and the
// buttons have no binding and change settings in their handlers.
constexpr PageItemRecord kSenderItems[] = {
    {PAGE_NONE, 0, nullptr, 0, fax_SenderPageProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAX_IDC_SENDER_NAME, 1, kBindName, CTL_CLASS_EDIT, fax_SenderFieldProc, &g_nameCell, 4311, 9197, nullptr},
    {FAX_IDC_SENDER_1820, 1, kBind1820, CTL_CLASS_EDIT, fax_SenderFieldProc, &g_1820Cell, 4312, 9198, nullptr},
    {FAX_IDC_SENDER_1821, 1, kBind1821, CTL_CLASS_EDIT, fax_SenderFieldProc, &g_1821Cell, 4313, 9199, nullptr},
    {FAX_IDC_SENDER_1822, 1, kBind1822, CTL_CLASS_EDIT, fax_SenderFieldProc, &g_1822Cell, 4314, 9200, nullptr},
    {FAX_IDC_SENDER_1823, 1, kBind1823, CTL_CLASS_EDIT, fax_SenderFieldProc, &g_1823Cell, 4315, 9201, nullptr},
    {FAX_IDC_SENDER_1876, 1, kBind1876, CTL_CLASS_EDIT, fax_SenderFieldProc, &g_1876Cell, 4316, 9287, nullptr},
    {FAX_IDC_SENDER_COMBO, 0, nullptr, CTL_CLASS_COMBO, fax_SenderComboCmdProc, nullptr, 4307, PAGE_NONE, nullptr},
    {FAX_IDC_SENDER_DELETE, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_SenderDeleteProc, nullptr, PAGE_NONE, PAGE_NONE,
     nullptr},
    {FAX_IDC_SENDER_NEW, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_SenderNewProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAX_IDC_SENDER_EDIT, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_SenderEditProc, nullptr, PAGE_NONE, PAGE_NONE,
     nullptr},
    {FAX_IDC_SENDER_SAVE, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_SenderSaveProc, nullptr, PAGE_NONE, PAGE_NONE,
     nullptr},
    {PAGE_CONTROL_OK, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_SenderOkProc, &kOkButton, PAGE_NONE, PAGE_NONE,
     &kKeepEnabled},
    {PAGE_CONTROL_DEFAULTS, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_SenderClearProc, &kDefaultsButton, PAGE_NONE,
     PAGE_NONE, nullptr},
};

// Pairs of control and help topic, ended by {0, 0}. Several controls can share a topic: 4302 and
// 4311 both lead to 31700.
constexpr HelpMapEntry kSenderHelp[] = {
    {4301, 31100}, {4307, 31100}, {4302, 31700}, {4311, 31700}, {4303, 31800}, {4312, 31800}, {4304, 31900},
    {4313, 31900}, {4305, 32100}, {4314, 32100}, {4306, 32200}, {4315, 32200}, {4317, 32400}, {4316, 32400},
    {4324, 32500}, {4318, 31200}, {4321, 31300}, {4320, 31400}, {4319, 31500}, {4310, 31600}, {1092, 1520},
    {1091, 1530},  {1090, 1540},  {1341, 7777},  {0, 0}};

}  // namespace

// The item count is taken from the array, so a row added to kSenderItems is included without a
// change here.
const PageItemTable kPage32Items = {kSenderItems, static_cast<DWORD>(std::size(kSenderItems)), 32300, kSenderHelp,
                                    nullptr, 0};
const DialogDefinition kFaxSenderDialog = {4300, fax_SubDialogProc<kSenderPageIndex>, kSenderPageIndex, PAGE_NONE, 0};
