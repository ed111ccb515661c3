// The number-list field: parse, join, sort, show, commit and the check before the dialog closes.
#include "ui/print/number_list.h"

#include <cstring>

#include "settings/setting_dictionary.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/dial_list_mode.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_text_rules.h"
#include "ui/core/uiu_values.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

// Moves a list of numbers between one edit control, where it is text with commas, and a row of
// WORD settings. The item handler drives everything: activation shows the stored list and then
// creates the text record, typing is held to a byte limit, and losing the focus, leaving the page
// or closing the sub-dialog commits the text. A commit parses the text, lets the sheet's dial-list
// mode refuse or reorder it, and writes the settings only if all of that succeeded. The record
// registered for the page carries the last shown text and the warning flag between messages, so it
// must exist before edits and focus changes count.
constexpr UINT kCaptionWarning = 265;
// At most nine digits reach the decimal parser, so the result fits a DWORD and stays positive as a
// LONG in the range test. The length counts, not the value: 0000000005 is refused although it
// means 5.
constexpr int kLongestNumberBytes = 10;  // an ANSI number of this many bytes is refused before its range
// Digits and the comma between the numbers.
constexpr LONG kSingleAllowed[] = {9219, 9230, 0};
constexpr LONG kDoubleAllowed[] = {9233, 0};
const TextRule gNumberListRule = {kSingleAllowed, kDoubleAllowed, nullptr, nullptr, NUMBER_LIST_TEXT_INVALID};
// The maximum is 20 * 5 + 19 = 119. It serves as a character limit for EM_LIMITTEXT and as a byte
// limit after each change; for digits and commas, one byte each, the two agree.
const EditSpec gNumberListSpec = {EDIT_FLAG_TEXT | EDIT_FLAG_NO_BLANK | EDIT_FLAG_LENIENT, NUMBER_LIST_MAX_CHARS,
                            &gNumberListRule, nullptr, 0xFF, nullptr};

constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;

// Owns one GlobalAlloc block for a scope, so the early returns of the parser and the commit
// release it. Only memory that GlobalFree accepts may be put in `p`.
template <typename T>
struct Block {
  T* p = nullptr;
  Block() = default;
  explicit Block(T* q) : p(q) {}
  ~Block()
  {
    if (p != nullptr) GlobalFree(p);
  }
  // Two owners of one pointer would free it twice.
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
};

HWND Control(const ItemContext* context, const PageItemRecord* item)
{
  return item->controlId == PAGE_NONE ? nullptr : GetDlgItem(context->pageWindow, item->controlId);
}

// The control's text in a new buffer of `chars` characters (GlobalFree); null without the control or memory.
WCHAR* ReadControlText(const ItemContext* context, const PageItemRecord* item, DWORD chars)
{
  // The block is zeroed and has one character more than asked for, so the text is terminated even
  // if nothing is copied into it.
  auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, (static_cast<SIZE_T>(chars) + 1) * sizeof(WCHAR)));
  if (text != nullptr) GetDlgItemTextW(context->pageWindow, item->controlId, text, static_cast<int>(chars) + 1);
  return text;
}

// Mode 1 refuses a number typed twice, mode 2 stores the list sorted; mode 0 keeps it as typed.
int ApplyDialListMode(const ItemContext* context, WORD* values, int used)
{
  int mode = 0;
  // A mode that cannot be read counts as mode 0: the list stands as typed.
  if (!pui_GetDialListMode(sheet_GetPageState(context->pageWindow), &mode)) return NUMBER_LIST_VALID;
  // Sorts the caller's array, so the commit stores the new order: 30,5,12 becomes 5,12,30. Only
  // the `used` values may be sorted; with the unused zeros included, a 0 would come first and end
  // the list at once.
  if (mode == 2) {
    (void)pui_SortNumbers(values, used);
  } else if (mode == 1) {
    // Repeats are looked for in a sorted copy, because the list itself must keep the typed order.
    // 7,3,7 sorts to 3,7,7, where the equal values are neighbours.
    Block<WORD> copy(static_cast<WORD*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(used) * sizeof(WORD))));
    if (copy.p == nullptr) return NUMBER_LIST_FAILED;
    std::memcpy(copy.p, values, static_cast<size_t>(used) * sizeof(WORD));
    (void)pui_SortNumbers(copy.p, used);
    for (int i = 1; i < used; ++i) {
      if (copy.p[i] == copy.p[i - 1]) return NUMBER_LIST_REPEATED;
    }
  }
  return NUMBER_LIST_VALID;
}

// One piece between commas: NUMBER_LIST_VALID with its value, or why it is refused.
int ParsePiece(ItemContext* context, const PageItemRecord* item, LPCWSTR piece, WORD* value)
{
  Block<char> ansi;
  int length = 0;
  // The length is taken from the converted text, so the test below counts ANSI bytes and not wide
  // characters.
  if (!uiu_WideToAnsiExact(piece, &ansi.p, &length)) return NUMBER_LIST_BAD_TEXT;
  if (length >= kLongestNumberBytes) return NUMBER_LIST_BAD_NUMBER;
  DWORD number = 0;
  LONG minimum = 0;
  LONG maximum = 0;
  // A failed parse or a missing range is NUMBER_LIST_FAILED, for which the commit shows no
  // warning, unlike a number out of range.
  if (!uiu_ParseDecimal(ansi.p, &number) || !sheet_GetItemValueRange(context, item, &minimum, &maximum)) {
    return NUMBER_LIST_FAILED;
  }
  // The settings are WORDs, so the upper bound is tested apart from the item's range: without it,
  // a range reaching higher would let 65537 be stored as 1.
  if (number > 0xFFFF || static_cast<LONG>(number) < minimum || static_cast<LONG>(number) > maximum) {
    return NUMBER_LIST_BAD_NUMBER;
  }
  *value = static_cast<WORD>(number);
  return NUMBER_LIST_VALID;
}

// Sorts values[low..high], both ends included, in place. An empty or one-element range leaves the
// loop at once.
void Quicksort(WORD* values, int low, int high)
{
  while (low < high) {
    // The pivot is copied because the swaps may move its element. Taking the lower middle keeps j
    // below `high` after the split, so both parts are smaller than the whole and the loop ends.
    const WORD pivot = values[low + (high - low) / 2];
    // Both indexes start one step outside, since each scan moves before it compares. The strict
    // comparisons stop on values equal to the pivot, which keeps the scans inside the range
    // without a bounds test. With 5,3,9,3 the pivot is 3; one swap gives 3,3,9,5 and the scans
    // meet at j = 1.
    int i = low - 1;
    int j = high + 1;
    for (;;) {
      do ++i; while (values[i] < pivot);
      do --j; while (values[j] > pivot);
      if (i >= j) break;
      const WORD t = values[i];
      values[i] = values[j];
      values[j] = t;
    }
    // The smaller part by recursion, the larger by the loop: the depth stays logarithmic.
    if (j - low < high - j) {
      // The split does not put the pivot in its final place, so j belongs to the lower part and
      // must be sorted with it.
      Quicksort(values, low, j);
      low = j + 1;
    } else {
      Quicksort(values, j + 1, high);
      high = j;
    }
  }
}

// The message box's answer; the commit takes 0 as a box that could not be shown.
int ShowWarning(const ItemContext* context, UINT textId)
{
  return uiu_ShowMessage(context->pageWindow, kCaptionWarning, nullptr, MB_OK | MB_ICONWARNING,
                         static_cast<LONG>(textId), nullptr);
}

// Set-active and refresh: the first binding active, the item's display state applied.
void ActivateItem(ItemContext* context, const PageItemRecord* item)
{
  (void)sheet_SetActiveBindingIndex(context->pageWindow, item, 0);
  (void)ctl_ApplyItemState(context->pageWindow, item, nullptr);
}

}  // namespace

// The handler expects the address of this pointer as class data, not the spec itself, and
// dereferences it once more.
const EditSpec* const kNumberListCell = &gNumberListSpec;

// The position here is the position in the list: the third number typed goes to setting 1836.
// Changing the order would reorder stored lists.
const SettingBinding kNumberListBindings[NUMBER_LIST_COUNT] = {
    {1834, kEvalAll}, {1835, kEvalAll}, {1836, kEvalAll}, {1837, kEvalAll}, {1838, kEvalAll},
    {1839, kEvalAll}, {1840, kEvalAll}, {1841, kEvalAll}, {1842, kEvalAll}, {1843, kEvalAll},
    {1844, kEvalAll}, {1845, kEvalAll}, {1846, kEvalAll}, {1847, kEvalAll}, {1848, kEvalAll},
    {1849, kEvalAll}, {1850, kEvalAll}, {1851, kEvalAll}, {1852, kEvalAll}, {1853, kEvalAll}};

int pui_JoinNumberList(WCHAR* out, DWORD bytes, const WORD* values, int count)
{
  const auto capacity = static_cast<int>(bytes / sizeof(WCHAR));
  if (out == nullptr || capacity < 1) return 0;
  out[0] = 0;
  // No array is an empty list when the count is not positive, and an error otherwise.
  if (values == nullptr) return count <= 0 ? 1 : 0;
  int used = 0;
  // The first 0 ends the list even if values follow: 12,0,7 gives "12".
  for (int i = 0; i < count && values[i] != 0; ++i) {
    WCHAR* number = nullptr;
    // The formatted number is a separate allocation, released here on each way out once it exists.
    if (!uiu_FormatNumber(&number, 0, 0, DDM_USHORT, values[i]) || number == nullptr) {
      out[0] = 0;
      return 0;
    }
    int length = 0;
    while (number[length] != 0) ++length;
    // A comma is written only if another nonzero value follows, so the text never ends in one.
    const bool comma = i + 1 < count && values[i + 1] != 0;
    // The >= keeps a character for the terminator. "12,7" needs a capacity of 5; with 4 the second
    // number gives 3 + 1 >= 4 and the whole text is dropped instead of being cut.
    if (used + length + (comma ? 1 : 0) >= capacity) {
      GlobalFree(number);
      out[0] = 0;
      return 0;
    }
    std::memcpy(out + used, number, static_cast<size_t>(length) * sizeof(WCHAR));
    used += length;
    GlobalFree(number);
    if (comma) out[used++] = u',';
    out[used] = 0;
  }
  return 1;
}

int pui_FormatNumberList(WCHAR* out, DWORD bytes, void* settings, void* printerData, const SettingBinding* bindings,
                         int count)
{
  // On this return and on a failed read `out` is not touched, so callers pass a buffer that is
  // already empty.
  if (out == nullptr || bindings == nullptr || count <= 0 || count > NUMBER_LIST_COUNT) return 0;
  WORD values[NUMBER_LIST_COUNT] = {};
  for (int i = 0; i < count; ++i) {
    LONG value = 0;
    if (!ui_ReadSetting(settings, printerData, bindings[i].settingId, &value)) return 0;
    values[i] = static_cast<WORD>(value);
  }
  return pui_JoinNumberList(out, bytes, values, count);
}

int pui_SortNumbers(WORD* values, int count)
{
  // Fewer than two values are already in order.
  if (values != nullptr && count > 1) Quicksort(values, 0, count - 1);
  return 1;
}

int pui_ParseNumberList(ItemContext* context, const PageItemRecord* item, LPCWSTR text, const EditSpec* spec,
                        WORD* values, int count)
{
  if (context == nullptr || item == nullptr || text == nullptr || spec == nullptr || values == nullptr) {
    return NUMBER_LIST_FAILED;
  }
  // An empty text is a valid empty list and leaves `values` as the caller zeroed them. Whether it
  // may stay empty is decided in pui_CheckNumberListOnLeave.
  if (text[0] == 0) return NUMBER_LIST_VALID;
  const TextRule* rule = spec->textRule;
  if (!uiu_ValidateTextChars(text, rule != nullptr ? rule->singleAllowed : nullptr,
                             rule != nullptr ? rule->doubleAllowed : nullptr,
                             rule != nullptr ? rule->singleForbidden : nullptr,
                             rule != nullptr ? rule->doubleForbidden : nullptr, spec->flags, 0)) {
    return NUMBER_LIST_BAD_TEXT;
  }
  int length = 0;
  while (text[length] != 0) ++length;
  // The pieces are terminated in place, so the work is done on a copy. Its extra character is
  // where the last piece gets its 0, at index `length`.
  Block<WCHAR> copy(static_cast<WCHAR*>(GlobalAlloc(GPTR, (static_cast<SIZE_T>(length) + 1) * sizeof(WCHAR))));
  if (copy.p == nullptr) return NUMBER_LIST_FAILED;
  std::memcpy(copy.p, text, static_cast<size_t>(length) * sizeof(WCHAR));
  int used = 0;
  // Pieces between commas; several commas in a row give no empty number.
  for (int start = 0; start < length;) {
    int end = start;
    while (end < length && copy.p[end] != u',') ++end;
    if (end > start) {
      copy.p[end] = 0;
      // Tested before the write, and only for a piece with text: a comma after the last allowed
      // number is no error.
      if (used >= count) return NUMBER_LIST_TOO_MANY;
      const int status = ParsePiece(context, item, copy.p + start, &values[used]);
      // The numbers parsed so far stay in `values`, so the caller must not store the array after a
      // refusal.
      if (status != NUMBER_LIST_VALID) return status;
      ++used;
    }
    // Steps over the comma. In "12,,7" the pieces start at 0, 3 and 4; the one at 3 is empty and
    // is skipped.
    start = end + 1;
  }
  // A text of commas alone arrives here without a number.
  if (used == 0) return NUMBER_LIST_BAD_TEXT;
  // The mode needs the complete list, so it is applied last.
  return ApplyDialListMode(context, values, used);
}

int pui_ShowNumberList(ItemContext* context, const PageItemRecord* item, const EditSpec* spec, int count)
{
  if (context == nullptr || item == nullptr || spec == nullptr || context->settings == nullptr) return 0;
  WCHAR text[NUMBER_LIST_DISPLAY_CHARS + 1] = {};
  // The smaller count keeps the read inside the item's bindings. On failure the control keeps its
  // text.
  if (!pui_FormatNumberList(text, sizeof text, context->settings, context->printerData, item->bindings,
                            count < item->bindingCount ? count : item->bindingCount)) {
    return 0;
  }
  SetDlgItemTextW(context->pageWindow, item->controlId, text);
  return 1;
}

int pui_RefreshNumberList(ItemContext* context, const PageItemRecord* item, const EditSpec* spec, int count)
{
  if (context == nullptr || item == nullptr || spec == nullptr || context->settings == nullptr) return 1;
  if (item->controlId == PAGE_NONE) return 0;
  // Zeroed because this buffer is shown even when formatting fails; the control is then emptied.
  WCHAR text[NUMBER_LIST_DISPLAY_CHARS + 1] = {};
  (void)pui_FormatNumberList(text, sizeof text, context->settings, context->printerData, item->bindings,
                             count < item->bindingCount ? count : item->bindingCount);
  SetDlgItemTextW(context->pageWindow, item->controlId, text);
  return 0;
}

int pui_CreateNumberListRecord(ItemContext* context, const PageItemRecord* item, const EditSpec* spec)
{
  if (context == nullptr || item == nullptr || spec == nullptr) return 0;
  auto* record = static_cast<EditTextRecord*>(GlobalAlloc(GPTR, sizeof(EditTextRecord)));
  if (record == nullptr) return 0;
  record->storedChars = NUMBER_LIST_DISPLAY_CHARS + 1;
  record->shownChars = NUMBER_LIST_DISPLAY_CHARS + 1;
  record->stored = static_cast<WCHAR*>(GlobalAlloc(GPTR, record->storedChars * sizeof(WCHAR)));
  record->shown = static_cast<WCHAR*>(GlobalAlloc(GPTR, record->shownChars * sizeof(WCHAR)));
  // Registered only when both texts exist. Once added, the record belongs to the page and goes
  // with ctl_ReleaseEditState; until then it is freed here.
  const bool added = record->stored != nullptr && record->shown != nullptr &&
                     sheet_AddPageResource(PAGE_RESOURCE_EDIT_TEXT, context->pageWindow, item->controlId,
                                           context->pageWindow, record) == SHEET_RESOURCE_ADDED;
  if (!added) {
    if (record->stored != nullptr) GlobalFree(record->stored);
    if (record->shown != nullptr) GlobalFree(record->shown);
    GlobalFree(record);
    return 0;
  }
  // The control's present text is the starting point, so the list must be shown before this is
  // called.
  GetDlgItemTextW(context->pageWindow, item->controlId, record->stored, static_cast<int>(record->storedChars));
  std::memcpy(record->shown, record->stored, record->shownChars * sizeof(WCHAR));
  return 1;
}

int pui_LimitNumberListBytes(ItemContext* context, const PageItemRecord* item, const EditSpec* spec)
{
  EditTextRecord* record = ctl_GetEditTextRecord(context, item);
  if (record == nullptr || spec == nullptr) return 0;
  WCHAR* valid = nullptr;
  const int limited = uiu_LimitTextBytes(context->pageWindow, static_cast<int>(item->controlId),
                                         static_cast<WORD>(spec->maxChars), record->shown, &valid,
                                         UIU_CONTROL_EDIT);
  if (limited < 0) return 0;
  if (valid != nullptr) {
    // The append continues an existing text, so the old one is cleared first.
    record->shown[0] = 0;
    (void)uiu_AppendTextLimited(record->shown, valid, static_cast<int>(record->shownChars));
    GlobalFree(valid);
  }
  return 1;
}

int pui_CommitNumberList(ItemContext* context, const PageItemRecord* item, const EditSpec* spec)
{
  if (context == nullptr || item == nullptr || spec == nullptr) return NUMBER_LIST_FAILED;
  HWND control = Control(context, item);
  if (control == nullptr) return NUMBER_LIST_FAILED;
  // A disabled field leaves the stored list alone.
  if (!IsWindowEnabled(control)) return NUMBER_LIST_DISABLED;
  // A shown stored list may be longer than what can be typed: read all of it.
  Block<WCHAR> text(ReadControlText(context, item, NUMBER_LIST_DISPLAY_CHARS));
  if (text.p == nullptr) return NUMBER_LIST_FAILED;
  // The zeros overwrite the tail of a longer old list: after 1,2,3 a typed "8" stores 8,0,0 and
  // reads back as "8".
  WORD values[NUMBER_LIST_COUNT] = {};
  const int count = item->bindingCount < NUMBER_LIST_COUNT ? static_cast<int>(item->bindingCount) : NUMBER_LIST_COUNT;
  const int status = pui_ParseNumberList(context, item, text.p, spec, values, count);
  if (status != NUMBER_LIST_VALID) {
    EditTextRecord* record = ctl_GetEditTextRecord(context, item);
    // The warning box takes the focus from the field, and the resulting EN_KILLFOCUS can come back
    // here. The flag set before the box makes that inner call refuse without a second warning.
    if (record != nullptr && record->warningShown != 0) {
      record->warningShown = 0;
      return NUMBER_LIST_REFUSED;
    }
    UINT message = 0;
    switch (status) {
      case NUMBER_LIST_TOO_MANY: message = NUMBER_LIST_TEXT_TOO_MANY; break;
      case NUMBER_LIST_REPEATED: message = NUMBER_LIST_TEXT_REPEATED; break;
      case NUMBER_LIST_BAD_NUMBER:
      case NUMBER_LIST_BAD_TEXT: message = NUMBER_LIST_TEXT_INVALID; break;
      default: return NUMBER_LIST_FAILED;
    }
    if (record != nullptr) record->warningShown = 1;
    if (!ShowWarning(context, message)) return NUMBER_LIST_FAILED;
    (void)pui_ShowNumberList(context, item, spec, count);
    // The stored list has replaced the refused text by now, so the user goes on from a valid list.
    SetFocus(control);
    if (record != nullptr) record->warningShown = 0;
    return NUMBER_LIST_REFUSED;
  }
  for (int i = 0; i < count; ++i) {
    if (ddm_SetSettingById(item->bindings[i].settingId, context->settings, context->printerData, DDM_USHORT,
                           sizeof(WORD), &values[i]) != 0) {
      break;
    }
  }
  return NUMBER_LIST_STORED;
}

int pui_CheckNumberListOnLeave(ItemContext* context, UINT message, WPARAM, LPARAM lParam,
                               const PageItemRecord* item, const EditSpec* spec, int check)
{
  if (context == nullptr || item == nullptr) return 0;
  // Cancelling or resetting must never be held up by a bad text, so nothing is read or stored.
  if (sheet_GetContextAction(context) == BUTTON_ACTION_CANCEL || ctl_NotifyCode(message, lParam) == PSN_RESET ||
      check == 0) {
    return 0;
  }
  // Only a refusal the user was told about keeps the page; NUMBER_LIST_FAILED does not.
  if (pui_CommitNumberList(context, item, spec) == NUMBER_LIST_REFUSED) return 1;
  HWND control = Control(context, item);
  if (control == nullptr || !IsWindowEnabled(control)) return 0;
  // The parser accepts an empty text, so the commit did not stop it and it needs this test of its
  // own.
  if (GetWindowTextLengthW(control) == 0) {
    (void)ShowWarning(context, NUMBER_LIST_TEXT_INVALID);
    SetFocus(control);
    return 1;
  }
  return 0;
}

LONG_PTR dlg_NumberListEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr || classData == nullptr || context->pageWindow == nullptr) return 1;
  const EditSpec* spec = *static_cast<const EditSpec* const*>(classData);
  if (spec == nullptr) return 1;
  const UINT code = ctl_NotifyCode(message, lParam);
  if (message == WM_INITDIALOG) {
    SendDlgItemMessageW(context->pageWindow, item->controlId, EM_LIMITTEXT, spec->maxChars, 0);
    return 0;
  }
  if (message == WM_NOTIFY && code == PSN_SETACTIVE) {
    int shown = pui_ShowNumberList(context, item, spec, NUMBER_LIST_COUNT);
    // An existing record is kept when the page is activated again. Creation comes after the show
    // because the record copies the control's text.
    if (shown && ctl_GetEditTextRecord(context, item) == nullptr) {
      shown = pui_CreateNumberListRecord(context, item, spec);
    }
    ActivateItem(context, item);
    return shown ? 0 : 1;
  }
  if (message == PAGE_MSG_REFRESH) {
    const int result = pui_RefreshNumberList(context, item, spec, NUMBER_LIST_COUNT);
    ActivateItem(context, item);
    return result;
  }
  if (message == WM_NOTIFY && code == PSN_KILLACTIVE) {
    const int result = pui_CheckNumberListOnLeave(context, message, wParam, lParam, item, spec, 1);
    // The record is released only if the page is really left; a page that stays still needs it for
    // the next change.
    if (result == 0) (void)ctl_ReleaseEditState(context, item);
    return result;
  }
  // The page goes (applied, reset or destroyed) without a leave check: its record goes with it.
  if ((message == WM_NOTIFY && (code == PSN_APPLY || code == PSN_RESET)) || message == WM_DESTROY) {
    (void)ctl_ReleaseEditState(context, item);
    return 0;
  }
  if (message == PAGE_MSG_SUBDIALOG_OK) {
    return pui_CheckNumberListOnLeave(context, message, wParam, lParam, item, spec, 1);
  }
  if (message == WM_COMMAND) {
    if (HIWORD(wParam) == EN_CHANGE) return pui_LimitNumberListBytes(context, item, spec) == 1 ? 0 : 1;
    if (HIWORD(wParam) == EN_KILLFOCUS) {
      // Without a record the page is not active, so a focus loss after the release commits nothing
      // again.
      if (ctl_GetEditTextRecord(context, item) == nullptr) return 0;
      // A refusal counts as handled here: the user has seen the warning and the focus is back in
      // the field.
      return pui_CommitNumberList(context, item, spec) == NUMBER_LIST_FAILED ? 1 : 0;
    }
    return 1;
  }
  return 0;
}
