// The user paper sizes dialog: its item table and procedure, the working list of the twenty sizes, the length
// texts of the two units, the checks of a typed size and name, and OK's writes to the spooler forms and the
// stored settings.
#include "ui/pages/user_sizes_dialog.h"

#include <cstring>
#include <iterator>
#include <string>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/option_lists.h"
#include "settings/printer_data_store.h"
#include "settings/settings_records.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "settings/text_format.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_labels.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_margin_checks.h"
#include "ui/core/uiu_text_rules.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/page_items.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

// Lets the user edit twenty paper sizes and their names. OnStart builds one UserSizeList from the
// model records, the spooler forms and the stored settings and keeps it on the sheet state; the
// item handlers fetch it there and change its selected slot. The slots hold lengths in 0.1 mm,
// converted for the fields when the unit is inches. The editing handlers do nothing without the
// list, so it must exist before the controls are initialised, and it is freed when the dialog
// ends. OK runs its checks first, then writes the forms, the sizes and the names.
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;
constexpr WORD kPaperUserRange = 256;   // the custom size record, not a user size
constexpr WORD kTypePaper = 10;
// Must stay above the 20 characters that the size fields accept, so that reading a field leaves
// room for the terminator.
constexpr int kLengthChars = 24;
constexpr int kRowChars = 160;
constexpr int kMessageChars = 512;
// With two decimals a parsed inch value stays at or below 9999999, far inside a LONG, so the
// parser needs no overflow check.
constexpr int kWholeDigits = 5;          // no size has more whole digits in either unit
constexpr WORD kNameFlags = 0x202;
constexpr UINT kRangeLabelWidth = 372;
constexpr UINT kRangeLabelHeight = 373;
constexpr LONG kAccessKeyWidth = 9214;
constexpr LONG kAccessKeyHeight = 9213;
constexpr LONG kLabelSuffix = 466;
// The size column holds "457.2 x 1200.0 mm"; at 50 units it ran past the name column's stop and pushed that
// column off its line.
constexpr int kListTabs[] = {70, 150};
// Zero-terminated. The check of a name and the warning about it use the same two lists, so the
// warning matches what was refused.
const LONG kNameSingle[] = {9235, 9220, 9221, 0};
const LONG kNameDouble[] = {9222, 0};
const LONG kUnitLabels[] = {USER_SIZES_WIDTH_UNIT, USER_SIZES_HEIGHT_UNIT, 0};
// Switched off together when the sizes may not be changed. The name controls are left out, because
// saving names does not ask for full access to the printer.
const LONG kSizeControls[] = {USER_SIZES_WIDTH, USER_SIZES_WIDTH_SPIN, USER_SIZES_WIDTH_RANGE, USER_SIZES_WIDTH_UNIT,
                              USER_SIZES_HEIGHT, USER_SIZES_HEIGHT_SPIN, USER_SIZES_HEIGHT_RANGE,
                              USER_SIZES_HEIGHT_UNIT};

INT_PTR OnStart(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame);
INT_PTR OnCommand(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame);

// Width and height share their handlers, which tell the dimension from the control id. The name
// label shares the handler of the name field, which ignores it.
const PageItemRecord kItems[] = {
    {USER_SIZES_LIST, 0, nullptr, CTL_CLASS_LIST, dlg_UserSizeListProc, nullptr, PAGE_NONE, PAGE_NONE, &kKeepEnabled},
    {USER_SIZES_WIDTH, 0, nullptr, CTL_CLASS_EDIT, dlg_UserSizeFieldProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {USER_SIZES_WIDTH_SPIN, 0, nullptr, CTL_CLASS_SPIN, dlg_UserSizeSpinProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {USER_SIZES_HEIGHT, 0, nullptr, CTL_CLASS_EDIT, dlg_UserSizeFieldProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {USER_SIZES_HEIGHT_SPIN, 0, nullptr, CTL_CLASS_SPIN, dlg_UserSizeSpinProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {USER_SIZES_MILLIMETRES, 0, nullptr, CTL_CLASS_RADIO, dlg_UserSizeUnitProc, nullptr, PAGE_NONE, PAGE_NONE,
     &kKeepEnabled},
    {USER_SIZES_INCHES, 0, nullptr, CTL_CLASS_RADIO, dlg_UserSizeUnitProc, nullptr, PAGE_NONE, PAGE_NONE,
     &kKeepEnabled},
    {USER_SIZES_NAME_LABEL, 0, nullptr, CTL_CLASS_VALUE_LABEL, dlg_UserSizeNameProc, nullptr, PAGE_NONE, PAGE_NONE,
     nullptr},
    {USER_SIZES_NAME, 0, nullptr, CTL_CLASS_EDIT, dlg_UserSizeNameProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {USER_SIZES_DEFAULT, 0, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_UserSizeDefaultProc, nullptr, PAGE_NONE, PAGE_NONE,
     nullptr},
    {USER_SIZES_OK, 0, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_UserSizeOkProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {USER_SIZES_CANCEL, 0, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_UserSizeCancelProc, nullptr, PAGE_NONE, PAGE_NONE,
     &kKeepEnabled},
};

// The pair of zeros ends the table.
constexpr HelpMapEntry kHelp[] = {
    {1286, 4200}, {1010, 4210}, {1029, 4210},  {1011, 4220},  {1030, 4220}, {1565, 42010}, {1566, 42020},
    {1274, 4230}, {1204, 4230}, {1304, 4240},  {1306, 4250},  {1305, 4260}, {1273, 4200},  {1320, 4205},
    {1275, 4210}, {1278, 4210}, {1276, 4220},  {1279, 4220},  {1564, 42000}, {1341, 7777}, {0, 0}};
const LONG kNoEdit[] = {1320, PAGE_NONE};

// ---- Small helpers -------------------------------------------------------------------------------------------

SheetState* StateOf(HWND dialog)
{
  return dialog != nullptr ? sheet_GetPageState(dialog) : nullptr;
}

bool IsWidth(LONG control)
{
  // Anything else counts as the height, so callers must pass one of the edit or spin controls of
  // the two sizes.
  return control == USER_SIZES_WIDTH || control == USER_SIZES_WIDTH_SPIN;
}

WORD& SizeOf(UserSizeEntry& slot, bool width)
{
  // The result refers into the slot: assigning to it changes the working list.
  return width ? slot.width : slot.height;
}

// A number in decimal, filled on the left to `width` characters.
std::u16string Padded(LONG value, size_t width, WCHAR fill)
{
  // Digits are taken from the right and put in front, so 85 with width 3 and a space gives " 85".
  // Zero still gives one digit, and a number longer than the width is not cut. The value must not
  // be negative.
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<WCHAR>(u'0' + value % 10));
    value /= 10;
  } while (value > 0);
  if (digits.size() < width) digits.insert(digits.begin(), width - digits.size(), fill);
  return digits;
}

LONG Clamp(LONG value, LONG low, LONG high)
{
  return value < low ? low : (value > high ? high : value);
}

// The stored limits {minimum width, minimum height, maximum width, maximum height}.
void StoredLimits(const UserSizeList* list, LONG limits[4])
{
  // The order lets callers index by dimension: 0 for width or 1 for height gives the minimum, and
  // 2 more gives the maximum.
  limits[0] = static_cast<LONG>(list->minWidth);
  limits[1] = static_cast<LONG>(list->minHeight);
  limits[2] = static_cast<LONG>(list->maxWidth);
  limits[3] = static_cast<LONG>(list->maxHeight);
}

// A stored length in the list's unit, clamped to the displayed limits when only the conversion puts it outside.
LONG ShownValue(const SheetState* state, const UserSizeList* list, LONG stored, bool width)
{
  // Unit 0 shows tenths of a millimetre, the unit of the slots, so nothing is converted.
  if (list->unit == 0) return stored;
  LONG value = util_TenthMmToHundredthIn(static_cast<int>(stored));
  LONG shown[4] = {};
  LONG limits[4] = {};
  dlg_GetDisplayedLimits(state, list, shown);
  StoredLimits(list, limits);
  const int low = width ? 0 : 1;
  // With one decimal a maximum of 583 is displayed as 580; a stored length at that limit converts
  // to 583 and must show 580, or the field would refuse its own text. A length that really lies
  // outside the limits is shown as it is.
  if (stored >= limits[low] && stored <= limits[low + 2]) value = Clamp(value, shown[low], shown[low + 2]);
  return value;
}

// A value of the list's unit as 0.1 mm within the stored limits of its dimension.
LONG StoredValue(const UserSizeList* list, LONG value, bool width)
{
  if (list->unit == 0) return value;
  LONG limits[4] = {};
  StoredLimits(list, limits);
  const int low = width ? 0 : 1;
  // Rounded display limits can convert to more than the real ones. A maximum of 2000 (200.0 mm) is
  // 787 hundredths of an inch, displayed as 790 with one decimal; 790 converts back to more than
  // 2000 and is cut to 2000.
  return Clamp(util_HundredthInToTenthMm(static_cast<int>(value)), limits[low], limits[low + 2]);
}

void ShowLength(HWND dialog, LONG control, LONG value, int unit)
{
  WCHAR text[kLengthChars] = {};
  // A negative value or a text that does not fit leaves the field as it was.
  if (dlg_FormatUserSize(value, unit, text, kLengthChars) != 0) SetDlgItemTextW(dialog, control, text);
}

void ShowSlotSize(HWND dialog, const UserSizeList* list, bool width)
{
  const SheetState* state = StateOf(dialog);
  const UserSizeEntry& slot = list->slots[list->selected];
  ShowLength(dialog, width ? USER_SIZES_WIDTH : USER_SIZES_HEIGHT,
             ShownValue(state, list, width ? slot.width : slot.height, width), list->unit);
}

// The field's EN_CHANGE for the name shown is not the user's typing: it must not limit the name and store it back,
// which would cut or empty a name that the ANSI code page cannot hold.
void ShowSlotName(HWND dialog, UserSizeList* list)
{
  const UserSizeEntry& slot = list->slots[list->selected];
  // SetDlgItemTextW sends EN_CHANGE before it returns, so the flag has to be set just around the
  // call.
  list->showingName = 1;
  SetDlgItemTextW(dialog, USER_SIZES_NAME, slot.userName);
  list->showingName = 0;
  // The name shown becomes the one that ValidateName puts back when a later entry is refused.
  std::memcpy(list->goodName, slot.userName, sizeof list->goodName);
  // An empty name leaves the enabled state of the label and the field untouched.
  if (slot.userName[0] == 0) return;
  const SheetState* state = StateOf(dialog);
  const BOOL enable = state != nullptr && state->mayEdit != 0 ? TRUE : FALSE;
  for (LONG control : {USER_SIZES_NAME_LABEL, USER_SIZES_NAME}) EnableWindow(GetDlgItem(dialog, control), enable);
}

void ShowSlot(HWND dialog, UserSizeList* list)
{
  ShowSlotSize(dialog, list, true);
  ShowSlotSize(dialog, list, false);
  ShowSlotName(dialog, list);
}

// A warning box of the dialog with a text made from a resource format.
void Warn(HWND dialog, UINT id, std::initializer_list<FormatArg> args)
{
  WCHAR* text = nullptr;
  // If the text cannot be built, the box shows the resource string itself, without the arguments,
  // so the user still gets a warning.
  if (uiu_FormatResourceString(nullptr, &text, kMessageChars, id, args) != 0 && text != nullptr) {
    (void)uiu_ShowMessage(dialog, USER_SIZES_IDS_CAPTION, nullptr, MB_ICONWARNING, UIU_NO_STRING, text);
  } else {
    (void)uiu_ShowMessage(dialog, USER_SIZES_IDS_CAPTION, nullptr, MB_ICONWARNING, static_cast<LONG>(id), nullptr);
  }
  // The formatted text is global memory that belongs to this function once the call returns.
  if (text != nullptr) GlobalFree(text);
}

void LoadText(UINT id, WCHAR* out, int capacity)
{
  // The callers go on with the buffer without checking, so a failed load has to leave an empty
  // string.
  if (uiu_LoadString(id, out, capacity) <= 0) out[0] = 0;
}

// Range labels 1275 and 1276 and the unit labels in the list's unit.
void SetRangeLabels(HWND dialog, const UserSizeList* list)
{
  (void)sheet_SetUnitLabels(dialog, list->unit, kUnitLabels);
  HMODULE module = sys_GetResourceModule();
  struct Label {
    LONG control;
    UINT text;
    LONG key;
    WORD setting;
    DWORD minimum;
    DWORD maximum;
  };
  const Label labels[] = {
      {USER_SIZES_WIDTH_RANGE, kRangeLabelWidth, kAccessKeyWidth, USER_SIZE_SETTING_WIDTH, list->minWidth,
       list->maxWidth},
      {USER_SIZES_HEIGHT_RANGE, kRangeLabelHeight, kAccessKeyHeight, USER_SIZE_SETTING_WIDTH, list->minHeight,
       list->maxHeight},
  };
  for (const Label& label : labels) {
    // Reset for each label, because the range text is allocated per pass and freed at its end.
    WCHAR* range = nullptr;
    WORD digits = 0;
    (void)sheet_BuildRangeText(dialog, nullptr, label.setting, static_cast<LONG>(label.minimum),
                               static_cast<LONG>(label.maximum), list->unit, &digits, &range);
    WCHAR text[kMessageChars] = {};
    // If the label cannot be built, the control keeps the text it has.
    if (sheet_LoadMnemonicLabel(module, text, kMessageChars, static_cast<LONG>(label.text), label.key, kLabelSuffix,
                                range) != 0) {
      SetDlgItemTextW(dialog, label.control, text);
    }
    if (range != nullptr) GlobalFree(range);
  }
}

void CheckUnitRadio(HWND dialog, const UserSizeList* list)
{
  CheckRadioButton(dialog, USER_SIZES_MILLIMETRES, USER_SIZES_INCHES,
                   list->unit == 0 ? USER_SIZES_MILLIMETRES : USER_SIZES_INCHES);
}

// The name field's check: 1 valid (also while a message was just shown), 0 after the warning.
int ValidateName(HWND dialog, UserSizeList* list)
{
  // The warning box takes the focus from the field, which sends a nested EN_KILLFOCUS. That call
  // ends here and uses up the flag, so no second warning opens on top of the first.
  if (list->messageShown != 0) {
    list->messageShown = 0;
    return 1;
  }
  WCHAR text[32] = {};
  GetDlgItemTextW(dialog, USER_SIZES_NAME, text, 32);
  HWND field = GetDlgItem(dialog, USER_SIZES_NAME);
  if (uiu_ValidateTextChars(text, kNameSingle, kNameDouble, nullptr, nullptr, kNameFlags, 0) != 0) {
    // With the undo buffer empty, the user cannot step back from an accepted name to a text from
    // before the check.
    SendMessageW(field, EM_EMPTYUNDOBUFFER, 0, 0);
    // Taken from the slot and not from the text read above, since EN_CHANGE has already stored the
    // typed name there.
    std::memcpy(list->goodName, list->slots[list->selected].userName, sizeof list->goodName);
    return 1;
  }
  WCHAR label[kLengthChars * 2] = {};
  LoadText(USER_SIZES_IDS_NAME, label, static_cast<int>(std::size(label)));
  // Must be set before the box opens, because the box itself causes the leave that the flag
  // suppresses.
  list->messageShown = 1;
  // The field holds its bytes while typing: what it refuses is a character, and the warning says which it takes.
  WCHAR* characters = nullptr;
  if (ctl_FormatCharacterWarning(label, kNameSingle, kNameDouble, nullptr, &characters) != 0) {
    (void)uiu_ShowMessage(dialog, USER_SIZES_IDS_CAPTION, nullptr, MB_ICONWARNING, UIU_NO_STRING, characters);
    GlobalFree(characters);
  } else {
    // The general name warning, used when the list of accepted characters cannot be formatted.
    Warn(dialog, USER_SIZES_IDS_BAD_NAME, {label, static_cast<LONG>(0), static_cast<LONG>(USER_SIZE_NAME_BYTES),
                                           static_cast<LONG>(USER_SIZE_NAME_BYTES),
                                           static_cast<LONG>(USER_SIZE_NAME_BYTES / 2)});
  }
  list->messageShown = 0;
  SetFocus(field);
  // The name typed has already reached the slot while it was typed (and the byte limit emptied the undo buffer
  // at every key): the refused text goes and the last good name comes back, in the field and in the slot.
  UserSizeEntry& slot = list->slots[list->selected];
  // Field, slot and list row must agree again, so the slot is restored before the field is filled
  // from it and the rows are rebuilt.
  std::memcpy(slot.userName, list->goodName, sizeof slot.userName);
  list->showingName = 1;
  SetDlgItemTextW(dialog, USER_SIZES_NAME, slot.userName);
  list->showingName = 0;
  SendMessageW(field, EM_EMPTYUNDOBUFFER, 0, 0);
  (void)dlg_FillUserSizeList(dialog, list);
  return 0;
}

// Message 700 for a size field: its name and the displayed limits.
void WarnRange(HWND dialog, const UserSizeList* list, bool width)
{
  LONG shown[4] = {};
  // Displayed limits, not stored ones, so that the numbers in the message are ones the field
  // accepts in the current unit.
  dlg_GetDisplayedLimits(StateOf(dialog), list, shown);
  const int low = width ? 0 : 1;
  WCHAR name[kLengthChars * 2] = {};
  WCHAR minimum[kLengthChars] = {};
  WCHAR maximum[kLengthChars] = {};
  LoadText(width ? USER_SIZES_IDS_WIDTH : USER_SIZES_IDS_HEIGHT, name, static_cast<int>(std::size(name)));
  (void)dlg_FormatUserSize(shown[low], list->unit, minimum, kLengthChars);
  (void)dlg_FormatUserSize(shown[low + 2], list->unit, maximum, kLengthChars);
  Warn(dialog, USER_SIZES_IDS_RANGE, {name, minimum, maximum});
}

// Whether the margins still fit the slot's paper with the new dimension (0.1 mm). A slot without a paper code
// or a check that cannot be made counts as fitting.
bool MarginsFit(ItemContext* context, const UserSizeList* list, bool width, LONG value)
{
  const WORD paper = list->slots[list->selected].paperCode;
  if (paper == 0) return true;
  // Only -1 is a refusal; other results, including those of a check that could not be made, let
  // the size through.
  return msg_CheckMarginFits(context, nullptr, paper, width ? 0 : 1, value, 1) != -1;
}

// Leaving a size field.
void LeaveSizeField(ItemContext* context, UserSizeList* list, LONG control)
{
  HWND dialog = context->pageWindow;
  // This leave was caused by a warning box that is still open. It is swallowed once, without a
  // check.
  if (list->messageShown != 0) {
    list->messageShown = 0;
    return;
  }
  const bool width = IsWidth(control);
  LONG typed = -1;
  const int result = dlg_ValidateUserSizeField(context, list, control, &typed);
  if (result == USER_SIZE_VALID) {
    // Validation has stored the value, so the field is rewritten from the slot in full form: a
    // typed 8.5 in inches becomes 8.50.
    ShowSlotSize(dialog, list, width);
    (void)dlg_FillUserSizeList(dialog, list);
    return;
  }
  list->messageShown = 1;
  if (result == USER_SIZE_BELOW || result == USER_SIZE_ABOVE) {
    LONG shown[4] = {};
    LONG limits[4] = {};
    dlg_GetDisplayedLimits(StateOf(dialog), list, shown);
    StoredLimits(list, limits);
    // Index into {minimum width, minimum height, maximum width, maximum height}: a height above
    // its limit gives 1 + 2 = 3, a width below its limit gives 0.
    const int at = (width ? 0 : 1) + (result == USER_SIZE_ABOVE ? 2 : 0);
    WCHAR name[kLengthChars * 2] = {};
    WCHAR typedText[kLengthChars] = {};
    WCHAR limitText[kLengthChars] = {};
    LoadText(width ? USER_SIZES_IDS_WIDTH : USER_SIZES_IDS_HEIGHT, name, static_cast<int>(std::size(name)));
    (void)dlg_FormatUserSize(typed, list->unit, typedText, kLengthChars);
    (void)dlg_FormatUserSize(shown[at], list->unit, limitText, kLengthChars);
    Warn(dialog, USER_SIZES_IDS_REPLACED, {name, typedText, limitText});
    // The slot held no usable length to go back to, so it takes the limit itself: the stored one
    // in 0.1 mm, while the message named the displayed one.
    SizeOf(list->slots[list->selected], width) = static_cast<WORD>(limits[at]);
    (void)dlg_FillUserSizeList(dialog, list);
  } else if (result == USER_SIZE_NO_AREA) {
    Warn(dialog, USER_SIZES_IDS_NO_AREA, {});
  } else {
    WarnRange(dialog, list, width);
  }
  // The flag covers the leave the message box itself causes; kept longer, it swallowed the check of the next
  // leave and let every other typed size through.
  list->messageShown = 0;
  // The refused text is replaced from the slot, which holds the last accepted length or the limit
  // just stored.
  ShowSlotSize(dialog, list, width);
  SetFocus(GetDlgItem(dialog, control));
}

// One step of an up-down control on its field.
void StepSize(ItemContext* context, UserSizeList* list, LONG spin, WORD position)
{
  HWND dialog = context->pageWindow;
  const bool width = IsWidth(spin);
  const LONG field = width ? USER_SIZES_WIDTH : USER_SIZES_HEIGHT;
  // Each spin control has its own last position, so steps of the width do not disturb the
  // direction of the height.
  WORD& last = width ? list->lastWidthPosition : list->lastHeightPosition;
  // The direction comes from comparing positions: a rising or repeated position lowers the length,
  // a falling one raises it. With 5 as the last position, 6 gives -1 and 4 gives +1. Position 0
  // raises in every case, so the length can go on growing when the control stays at that end.
  const LONG step = position != 0 && position >= last ? -1 : 1;
  last = position;
  WCHAR text[kLengthChars] = {};
  GetDlgItemTextW(dialog, field, text, kLengthChars);
  UserSizeEntry& slot = list->slots[list->selected];
  LONG value = dlg_ParseUserSize(text, list->unit);
  // A text that cannot be parsed does not stop the step; it starts from the stored length instead.
  if (value < 0) value = ShownValue(StateOf(dialog), list, SizeOf(slot, width), width);
  LONG shown[4] = {};
  dlg_GetDisplayedLimits(StateOf(dialog), list, shown);
  const int low = width ? 0 : 1;
  // One step is 0.1 mm or 0.01 inch. At a limit the value stays there, and a typed value outside
  // the limits is brought inside by the first step.
  const LONG next = Clamp(value + step, shown[low], shown[low + 2]);
  const LONG stored = StoredValue(list, next, width);
  // Checked before anything is written, so a refused step leaves both the field and the slot
  // unchanged.
  if (!MarginsFit(context, list, width, stored)) {
    Warn(dialog, USER_SIZES_IDS_NO_AREA, {});
    return;
  }
  ShowLength(dialog, field, next, list->unit);
  // The list rows are not rebuilt here; that waits for the end of the scroll, so a held button
  // does not refill the list at each step.
  SizeOf(slot, width) = static_cast<WORD>(stored);
}

// The default name of every slot; 0 when one cannot be made.
int DefaultName(int slot, WCHAR out[USER_SIZE_NAME_CHARS])
{
  WCHAR name[USER_PAPER_NAME_CHARS] = {};
  if (ddm_FormatUserPaperName(slot, name) == 0) return 0;
  const size_t length = std::char_traits<char16_t>::length(name);
  // USER_SIZE_NAME_CHARS counts the terminator, so a name of exactly that length no longer fits.
  if (length >= static_cast<size_t>(USER_SIZE_NAME_CHARS)) return 0;
  std::memcpy(out, name, (length + 1) * sizeof(WCHAR));
  return 1;
}

// The model's user-size papers: paper codes of the first twenty and the limits of the last.
void ReadModelPapers(DriverContext* driver, UserSizeList* list)
{
  if (driver == nullptr) return;
  // Records are numbered from 1 up to and including this count.
  const WORD count = mdb_GetRecordCount(driver->model, kTypePaper);
  int slot = 0;
  // The test against 0 ends the loop if the count is 65535, where the WORD position would wrap and
  // stay below the count for ever.
  for (WORD position = 1; position <= count && position != 0 && slot < USER_SIZE_SLOTS; ++position) {
    ModelRecord* record = nullptr;
    if (mdb_GetRecordAt(MDB_FULL, driver->model, driver->linked, kTypePaper, position, &record) != MDB_OK ||
        record == nullptr) {
      break;
    }
    MdbSizePair low;
    MdbSizePair high;
    // A paper counts as a user size when both its dimensions have a range, that is, when minimum
    // and maximum differ. Papers of a fixed size and the custom size record are passed over.
    if (mdb_GetPaperSize(record, &low) == 0 && mdb_GetPaperMaxSize(record, &high) == 0 &&
        low.width != high.width && low.length != high.length && record->id != kPaperUserRange) {
      // Slots are filled without gaps in the order of the records. Slots left over keep paper code
      // 0, which turns the margin check off for them.
      list->slots[slot++].paperCode = record->id;
      list->minWidth = low.width;
      list->minHeight = low.length;
      list->maxWidth = high.width;
      list->maxHeight = high.length;
    }
    // Reached for matching and passed-over records alike, because each successful read hands out a
    // record to be freed.
    mdb_FreeRecord(&record, MDB_TYPE_OWN);
  }
  if (list->maxWidth == 0 || list->maxHeight == 0) {
    // Without a user-size record the sizes are limited only by what the slots hold.
    list->minWidth = 1;
    list->minHeight = 1;
    list->maxWidth = 0xFFFF;
    list->maxHeight = 0xFFFF;
  }
}

// The printer of the dialog's sheet opened with `access` (0: use); null when it cannot be.
HANDLE OpenSheetPrinter(const SheetState* state, ACCESS_MASK access)
{
  if (state == nullptr || state->printerName == nullptr) return nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  HANDLE printer = nullptr;
  // Without defaults the spooler opens the printer with its default access, which is enough to
  // read forms and printer data. The caller closes the handle.
  if (!OpenPrinterW(state->printerName, &printer, access != 0 ? &defaults : nullptr)) return nullptr;
  return printer;
}

// One slot's spooler form written: changed when the printer has it, else added.
bool WriteForm(HANDLE printer, const UserSizeEntry& slot)
{
  // One element longer than what is copied, so the name is terminated even when the default name
  // fills the whole form length.
  WCHAR name[USER_SIZE_FORM_CHARS + 1] = {};
  std::memcpy(name, slot.defaultName, USER_SIZE_FORM_CHARS * sizeof(WCHAR));
  FORM_INFO_1W form{};
  form.Flags = FORM_PRINTER;
  form.pName = name;
  // Forms are measured in thousandths of a millimetre and the slots in tenths: 2100 (210.0 mm)
  // becomes 210000.
  form.Size.cx = static_cast<LONG>(slot.width) * 100;
  form.Size.cy = static_cast<LONG>(slot.height) * 100;
  // The whole sheet is given as the imageable area.
  form.ImageableArea = {0, 0, form.Size.cx, form.Size.cy};
  if (SetFormW(printer, name, 1, reinterpret_cast<LPBYTE>(&form))) return true;
  // This error means that the printer has no form of that name, and only then is one added.
  // Another failure, such as denied access, is reported.
  if (GetLastError() != ERROR_INVALID_FORM_NAME) return false;
  return AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form)) != FALSE;
}

// Writes the settings `write` gives for every slot into the current stores and the printer's stored record,
// then saves the record. 1 saved; 0 the printer could not be opened; -1 a write or the save failed.
template <typename Write>
int SaveSlots(HWND dialog, void* settings, void* printerData, Write write)
{
  SheetState* state = StateOf(dialog);
  if (state == nullptr || state->driver == nullptr || settings == nullptr || printerData == nullptr) return 0;
  HANDLE printer = OpenSheetPrinter(state, 0);
  if (printer == nullptr) return 0;
  void* stored = GlobalAlloc(GPTR, kPrinterDataSize);
  int result = -1;
  // The stored record is loaded first and saved as a whole, so settings in it that this dialog
  // does not write are kept.
  if (stored != nullptr && store_LoadPrinterData(printer, stored, state->driver) != 0) {
    bool written = true;
    for (int i = 0; i < USER_SIZE_SLOTS && written; ++i) {
      // Each slot goes to both targets: the current stores of the sheet and, with no settings
      // block, the loaded record. The first failure ends the loop.
      written = write(i, settings, printerData) && write(i, nullptr, stored);
    }
    // The record reaches the printer only after all twenty slots have been written.
    if (written && store_SavePrinterData(printer, stored, state->driver, state->mayEdit != 0 ? TRUE : FALSE) != 0) {
      result = 1;
    }
  }
  if (stored != nullptr) GlobalFree(stored);
  ClosePrinter(printer);
  return result;
}

bool WriteNumber(void* settings, void* printerData, WORD id, WORD value)
{
  // The type and size passed must match the value: a USHORT of two bytes.
  return ddm_SetSettingTyped(id, settings, printerData, sizeof value, DDM_USHORT, &value) != 0;
}

// OK: the checks of the focused field and of the selected slot, then the saves. 1 when the dialog may end.
int OnOk(ItemContext* context, UserSizeList* list)
{
  HWND dialog = context->pageWindow;
  // Enter can press a default button while the focus stays in a field. That field has not been
  // through its leave check, so the check is made here.
  HWND focus = GetFocus();
  for (LONG control : {USER_SIZES_WIDTH, USER_SIZES_HEIGHT}) {
    if (focus == nullptr || focus != GetDlgItem(dialog, control)) continue;
    LONG typed = -1;
    const int result = dlg_ValidateUserSizeField(context, list, control, &typed);
    if (result == USER_SIZE_VALID) continue;
    // Covers the leave that the warning box causes; without it LeaveSizeField would check the same
    // text again and open a second box.
    list->messageShown = 1;
    if (result == USER_SIZE_NO_AREA) {
      Warn(dialog, USER_SIZES_IDS_NO_AREA, {});
    } else {
      WarnRange(dialog, list, IsWidth(control));
    }
    list->messageShown = 0;
    // Puts the last accepted length back, then keeps the user in the field instead of closing the
    // dialog.
    ShowSlotSize(dialog, list, IsWidth(control));
    SetFocus(GetDlgItem(dialog, control));
    return 0;
  }
  if (focus != nullptr && focus == GetDlgItem(dialog, USER_SIZES_NAME) && ValidateName(dialog, list) == 0) return 0;
  // If the sides had to be swapped, the dialog stays open so the user sees the new values;
  // pressing OK again then passes this check.
  if (dlg_CheckPortrait(dialog, list, list->selected) == 0) {
    ShowSlot(dialog, list);
    return 0;
  }
  // Without full access the sizes were never editable, so the forms are left alone and just the
  // names are saved. A result of 0, for a printer that cannot be opened, does not hold OK back; a
  // negative one does.
  if (list->mayChangeSizes != 0 &&
      dlg_SaveUserSizeForms(dialog, list, context->settings, context->printerData) < 0) {
    (void)uiu_ShowMessage(dialog, USER_SIZES_IDS_CAPTION, nullptr, MB_ICONWARNING,
                          static_cast<LONG>(USER_SIZES_IDS_NOT_SAVED), nullptr);
    return 0;
  }
  // Sizes go first: if they fail, no name has been written.
  if (dlg_SaveUserSizeNames(dialog, list, context->settings, context->printerData) < 0) {
    (void)uiu_ShowMessage(dialog, USER_SIZES_IDS_CAPTION, nullptr, MB_ICONWARNING,
                          static_cast<LONG>(USER_SIZES_IDS_NOT_SAVED), nullptr);
    return 0;
  }
  return 1;
}

UserSizeList* ListOf(const ItemContext* context)
{
  // Null once the list has been freed, which is how the handlers come to ignore messages that
  // arrive while the dialog closes.
  return context != nullptr ? dlg_GetUserSizeList(context->pageWindow) : nullptr;
}

// ---- Dialog procedure ----------------------------------------------------------------------------------------

INT_PTR OnStart(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame)
{
  auto* session = reinterpret_cast<SheetSession*>(lParam);
  UserSizeList* list = nullptr;
  // The sheet state that holds the list is found through the dialog, so the session has to be
  // attached before the list is built.
  if (session != nullptr && sheet_AttachSession(dialog, session)) {
    list = dlg_BuildUserSizeList(dialog, session->current.settings, session->current.printerData);
  }
  if (list != nullptr) SetRangeLabels(dialog, list);
  // Comes after the list is built, because the item handlers fill their controls from it at
  // WM_INITDIALOG.
  const INT_PTR result = sheet_OnInitSubDialog(dialog, message, wParam, lParam, pageIndex, frame);
  if (list != nullptr && list->mayChangeSizes == 0) {
    // Done after the shared initialisation, so that this state is the last one set.
    for (LONG control : kSizeControls) EnableWindow(GetDlgItem(dialog, control), FALSE);
  }
  return result;
}

INT_PTR OnCommand(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame)
{
  // Escape and the close box arrive as IDCANCEL. The list is freed before the message is passed
  // on; a second call to the freeing does no harm, since the pointer is cleared.
  if (LOWORD(wParam) == IDCANCEL) (void)dlg_FreeUserSizeList(dialog);
  return sheet_OnControlMessage(dialog, message, wParam, lParam, pageIndex, frame);
}

}  // namespace

const PageItemTable kPage24Items = {kItems, static_cast<DWORD>(std::size(kItems)), 4270, kHelp, kNoEdit, 0};
const DialogDefinition kUserSizesDialog = {USER_SIZES_TEMPLATE, dlg_UserSizesDialogProc, USER_SIZES_PAGE, PAGE_NONE,
                                           0};
const SubDialogSpec kUserSizesOpen = {&kUserSizesDialog, 0, 0};

INT_PTR dlg_UserSizesDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  // Messages without a handler return 0, which leaves them to the default dialog procedure.
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBDIALOG, &handler, &slot)) return 0;
  // Two messages swap the shared handler for one of this dialog, which does its own work on the
  // list and then calls the shared one.
  if (message == WM_INITDIALOG) handler = OnStart;
  if (message == WM_COMMAND) handler = OnCommand;
  return sheet_DispatchPageMessage(dialog, message, wParam, lParam, USER_SIZES_PAGE, PAGE_KIND_SUBDIALOG, handler);
}

// ---- Working list --------------------------------------------------------------------------------------------

UserSizeList* dlg_GetUserSizeList(HWND dialog)
{
  SheetState* state = StateOf(dialog);
  return state != nullptr ? static_cast<UserSizeList*>(state->userSizes) : nullptr;
}

int dlg_FreeUserSizeList(HWND dialog)
{
  SheetState* state = StateOf(dialog);
  if (state == nullptr) return 0;
  if (state->userSizes != nullptr) GlobalFree(state->userSizes);
  // Cleared so that a repeated call frees nothing twice and late messages find no list. The result
  // is 1 even if there was no list.
  state->userSizes = nullptr;
  return 1;
}

UserSizeList* dlg_BuildUserSizeList(HWND dialog, void* settings, void* printerData)
{
  SheetState* state = StateOf(dialog);
  if (state == nullptr || settings == nullptr || printerData == nullptr) return nullptr;
  (void)dlg_FreeUserSizeList(dialog);
  // GPTR memory is zeroed, which gives empty names, paper code 0, the first slot selected and the
  // flags off.
  auto* list = static_cast<UserSizeList*>(GlobalAlloc(GPTR, sizeof(UserSizeList)));
  if (list == nullptr) return nullptr;
  // Must come first among the fills: it sets the limits and paper codes that the later checks rely
  // on.
  ReadModelPapers(state->driver, list);
  HANDLE printer = OpenSheetPrinter(state, 0);
  for (int i = 0; i < USER_SIZE_SLOTS; ++i) {
    UserSizeEntry& slot = list->slots[i];
    // The default name is also the key of the spooler form, so without it the slot could be
    // neither read nor written, and the whole build is given up.
    if (DefaultName(i, slot.defaultName) == 0) {
      if (printer != nullptr) ClosePrinter(printer);
      GlobalFree(list);
      return nullptr;
    }
    // These stay in force when the printer cannot be opened, has no such form or returns a size
    // that the slot cannot hold.
    slot.width = USER_SIZE_DEFAULT_WIDTH;
    slot.height = USER_SIZE_DEFAULT_HEIGHT;
    // GetFormW writes the form name behind the structure into the same buffer, hence the extra
    // room.
    BYTE buffer[sizeof(FORM_INFO_1W) + USER_SIZE_NAME_CHARS * sizeof(WCHAR) * 2] = {};
    DWORD needed = 0;
    if (printer != nullptr &&
        GetFormW(printer, slot.defaultName, 1, buffer, static_cast<DWORD>(sizeof buffer), &needed)) {
      FORM_INFO_1W form{};
      // Copied out, since a byte array need not be aligned for the structure.
      std::memcpy(&form, buffer, sizeof form);
      // From thousandths to tenths of a millimetre, 297000 becomes 2970. Both dimensions must fit
      // a WORD, or neither is taken.
      if (form.Size.cx > 0 && form.Size.cy > 0 && form.Size.cx / 100 <= 0xFFFF && form.Size.cy / 100 <= 0xFFFF) {
        slot.width = static_cast<WORD>(form.Size.cx / 100);
        slot.height = static_cast<WORD>(form.Size.cy / 100);
      }
    }
    WORD type = 0;
    LONG size = 0;
    BYTE value[kDdmValueSlotBytes] = {};
    // The names have consecutive setting ids, one per slot. A missing setting or one of another
    // type leaves the name empty.
    if (ddm_GetSettingById(static_cast<WORD>(USER_SIZE_SETTING_NAME + i), settings, printerData, &type, &size,
                           value) == DDM_OK &&
        type == DDM_WSTR) {
      LPCWSTR name = nullptr;
      // For a string setting the value bytes hold a pointer to the text, not the text itself.
      std::memcpy(&name, value, sizeof name);
      // Stops one character early; the zeroed list supplies the terminator.
      for (int c = 0; name != nullptr && c < USER_SIZE_NAME_CHARS - 1 && name[c] != 0; ++c) slot.userName[c] = name[c];
    }
  }
  if (printer != nullptr) ClosePrinter(printer);
  list->unit = state->localeUnit != 0 ? 1 : 0;
  // Sizes are forms of the machine and settings of the printer: both need full access to the printer.
  HANDLE full = OpenSheetPrinter(state, PRINTER_ALL_ACCESS);
  // The attempt to open the printer is itself the test of the right; the handle is not used for
  // anything else.
  list->mayChangeSizes = full != nullptr ? 1 : 0;
  if (full != nullptr) ClosePrinter(full);
  // Handed to the sheet state as the last step, so a build that fails earlier leaves no pointer to
  // freed memory there.
  state->userSizes = list;
  return list;
}

// ---- Lengths -------------------------------------------------------------------------------------------------------

int dlg_FormatUserSize(LONG value, int unit, WCHAR* out, int capacity)
{
  // Negative values are refused because -1 means "no value" in this code.
  if (out == nullptr || capacity <= 0 || value < 0) return 0;
  WCHAR separator[4] = {};
  // If the separator cannot be loaded, a point is used, and just its first character counts.
  if (uiu_LoadString(UIU_STRING_DECIMAL, separator, 4) <= 0) separator[0] = u'.';
  separator[1] = 0;
  // Units of the last decimal per whole: 10 tenths in a millimetre, 100 hundredths in an inch.
  const LONG scale = unit == 0 ? 10 : 100;
  WCHAR digits[16] = {};
  int length = 0;
  LONG whole = value / scale;
  do {
    // The digits are collected from the right and written out backwards below. The loop runs at
    // least once, so 5 in millimetres gives 0.5 and not .5.
    digits[length++] = static_cast<WCHAR>(u'0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  const LONG fraction = value % scale;
  // Whole digits, separator, decimals and terminator: 2159 in millimetres is 215.9 and needs 3 + 1
  // + 1 + 1 = 6. If that does not fit, nothing is written.
  const int needed = length + 1 + (unit == 0 ? 1 : 2) + 1;
  if (needed > capacity) return 0;
  int at = 0;
  while (length > 0) out[at++] = digits[--length];
  out[at++] = separator[0];
  if (unit == 0) {
    out[at++] = static_cast<WCHAR>(u'0' + fraction);
  } else {
    // Both decimals are written even when they are zero, so 850 gives 8.50 and 805 gives 8.05.
    out[at++] = static_cast<WCHAR>(u'0' + fraction / 10);
    out[at++] = static_cast<WCHAR>(u'0' + fraction % 10);
  }
  out[at] = 0;
  return 1;
}

LONG dlg_ParseUserSize(LPCWSTR text, int unit)
{
  if (text == nullptr) return -1;
  WCHAR separator[4] = {};
  // Unlike the formatting, parsing has no fallback: without a separator no text is accepted.
  if (uiu_LoadString(UIU_STRING_DECIMAL, separator, 4) <= 0 || separator[0] == 0) return -1;
  const int maxFraction = unit == 0 ? 1 : 2;
  LONG whole = 0;
  int wholeDigits = 0;
  const WCHAR* c = text;
  for (; *c != 0 && *c != separator[0]; ++c) {
    // Signs, spaces and unit letters are refused as well as a sixth digit; leading zeros count as
    // digits.
    if (*c < u'0' || *c > u'9' || ++wholeDigits > kWholeDigits) return -1;
    whole = whole * 10 + (*c - u'0');
  }
  // Decimals not typed stay zero, so 8.5 in inches is read as 8.50.
  LONG fraction[2] = {0, 0};
  if (*c == separator[0]) {
    int digits = 0;
    for (++c; *c != 0; ++c) {
      // A second separator ends here too, as it is not a digit.
      if (*c < u'0' || *c > u'9' || digits >= maxFraction) return -1;
      fraction[digits++] = *c - u'0';
    }
  }
  // 215.9 mm gives 215 * 10 + 9 = 2159, and 8.5 inches gives 8 * 100 + 5 * 10 + 0 = 850. An empty
  // text gives 0, which is left to the limits to refuse.
  return unit == 0 ? whole * 10 + fraction[0] : whole * 100 + fraction[0] * 10 + fraction[1];
}

void dlg_GetDisplayedLimits(const SheetState* state, const UserSizeList* list, LONG limits[4])
{
  // In millimetres the stored and displayed limits are the same.
  StoredLimits(list, limits);
  if (list->unit == 0) return;
  UnitFlags flags{};
  const bool tens = state != nullptr && uiu_GetUnitFlags(state, &flags) != 0 && flags.oneDecimal != 0;
  for (int i = 0; i < 4; ++i) {
    limits[i] = util_TenthMmToHundredthIn(static_cast<int>(limits[i]));
    // With one decimal shown, the limits are rounded to the nearest tenth of an inch, still
    // counted in hundredths: 827 becomes 830 and 823 becomes 820.
    if (tens) limits[i] = (limits[i] + 5) / 10 * 10;
  }
}

// ---- Checks ----------------------------------------------------------------------------------------------------

int dlg_ValidateUserSizeField(ItemContext* context, UserSizeList* list, LONG control, LONG* typed)
{
  if (context == nullptr || list == nullptr || typed == nullptr) return USER_SIZE_INVALID;
  HWND dialog = context->pageWindow;
  const bool width = IsWidth(control);
  WCHAR text[kLengthChars] = {};
  GetDlgItemTextW(dialog, width ? USER_SIZES_WIDTH : USER_SIZES_HEIGHT, text, kLengthChars);
  *typed = dlg_ParseUserSize(text, list->unit);
  // The caller gets -1 in typed for a text that is no length, and the slot stays unchanged.
  if (*typed < 0) return USER_SIZE_INVALID;
  UserSizeEntry& slot = list->slots[list->selected];
  LONG shown[4] = {};
  LONG limits[4] = {};
  dlg_GetDisplayedLimits(StateOf(dialog), list, shown);
  StoredLimits(list, limits);
  const int low = width ? 0 : 1;
  const LONG stored = SizeOf(slot, width);
  // The result depends on the length already stored. If that lies outside the limits there is
  // nothing valid to return to, so the caller learns which limit was passed and can put it in
  // place. Otherwise the entry is simply invalid and the stored length stays.
  if (stored < limits[low] || stored > limits[low + 2]) {
    if (*typed < shown[low]) return USER_SIZE_BELOW;
    if (*typed > shown[low + 2]) return USER_SIZE_ABOVE;
  } else if (*typed < shown[low] || *typed > shown[low + 2]) {
    return USER_SIZE_INVALID;
  }
  const LONG value = Clamp(StoredValue(list, *typed, width), limits[low], limits[low + 2]);
  // The margins are tested with the length that would be stored, before the slot changes.
  if (!MarginsFit(context, list, width, value)) return USER_SIZE_NO_AREA;
  // The slot is written on success only; callers rely on this to restore the field from it.
  SizeOf(slot, width) = static_cast<WORD>(value);
  return USER_SIZE_VALID;
}

int dlg_CheckPortrait(HWND dialog, UserSizeList* list, LONG slot)
{
  // Nothing to check counts as passed, so callers can use 0 purely as "sides were swapped".
  if (list == nullptr || slot < 0 || slot >= USER_SIZE_SLOTS) return 1;
  UserSizeEntry& entry = list->slots[slot];
  // A square passes. A width of 2970 with a height of 2100 does not, and becomes 2100 by 2970
  // after the message.
  if (entry.width <= entry.height) return 1;
  (void)uiu_ShowMessage(dialog, USER_SIZES_IDS_CAPTION, nullptr, MB_ICONWARNING,
                        static_cast<LONG>(USER_SIZES_IDS_SWAPPED), nullptr);
  const WORD width = entry.width;
  entry.width = entry.height;
  entry.height = width;
  // The caller must redraw, since just the slot has changed here.
  return 0;
}

int dlg_FillUserSizeList(HWND dialog, const UserSizeList* list)
{
  HWND control = GetDlgItem(dialog, USER_SIZES_LIST);
  if (control == nullptr || list == nullptr) return 0;
  const SheetState* state = StateOf(dialog);
  UnitFlags flags{};
  // Without flags the rows fall back to millimetres.
  if (state == nullptr || uiu_GetUnitFlags(state, &flags) == 0) flags = UnitFlags{};
  WCHAR separator[4] = {};
  if (uiu_LoadString(UIU_STRING_DECIMAL, separator, 4) <= 0) separator[0] = u'.';
  separator[1] = 0;
  // Emptying the list loses the scroll position, so it is read first and put back at the end.
  const LRESULT top = SendMessageW(control, LB_GETTOPINDEX, 0, 0);
  SendMessageW(control, LB_RESETCONTENT, 0, 0);
  INT tabs[2] = {kListTabs[0], kListTabs[1]};
  SendMessageW(control, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(tabs));
  WCHAR format[kRowChars] = {};
  // The rows follow the unit of the sheet and not the unit chosen in this dialog, which affects
  // the fields and range labels.
  LoadText(flags.inch != 0 ? USER_SIZES_IDS_INCH_FORMAT : USER_SIZES_IDS_MILLIMETRE_FORMAT, format, kRowChars);
  for (const UserSizeEntry& slot : list->slots) {
    std::u16string sizes[2];
    const WORD values[2] = {slot.width, slot.height};
    for (int i = 0; i < 2; ++i) {
      if (flags.inch == 0) {
        // Rows show whole millimetres with the tenth cut off: 2159 gives 215.
        sizes[i] = Padded(values[i] / 10, 3, u' ');
      } else {
        const int inch = util_TenthMmToHundredthIn(values[i]);
        // 859 hundredths give " 8.59", or " 8.5" with one decimal, where the last digit is cut and
        // not rounded. The second part is filled with zeros so that 805 reads 8.05.
        sizes[i] = Padded(inch / 100, 2, u' ') + separator[0] +
                   (flags.oneDecimal != 0 ? Padded(inch % 100 / 10, 1, u'0') : Padded(inch % 100, 2, u'0'));
      }
    }
    WCHAR size[kRowChars] = {};
    if (format[0] != 0) {
      (void)util_FormatPositional(size, kRowChars, format, {sizes[0].c_str(), sizes[1].c_str()});
    }
    // The tabs separate the columns and meet the tab stops set above. If the format could not be
    // loaded, the size column is empty.
    const std::u16string row = std::u16string(slot.defaultName) + u'\t' + size + u'\t' + slot.userName;
    SendMessageW(control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
  }
  SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(list->selected), 0);
  // Comes after the selection, which may itself scroll the list to bring the row into view.
  if (top >= 0) SendMessageW(control, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
  return 1;
}

// ---- Saves ---------------------------------------------------------------------------------------------------------

int dlg_SaveUserSizeForms(HWND dialog, const UserSizeList* list, void* settings, void* printerData)
{
  if (list == nullptr) return 0;
  // Changing forms needs full access. Without it the result is 0, not a failure.
  HANDLE printer = OpenSheetPrinter(StateOf(dialog), PRINTER_ALL_ACCESS);
  if (printer == nullptr) return 0;
  bool forms = true;
  for (int i = 0; i < USER_SIZE_SLOTS && forms; ++i) forms = WriteForm(printer, list->slots[i]);
  ClosePrinter(printer);
  // The settings are written only when all forms are in place, so they do not name sizes that the
  // spooler refused.
  if (!forms) return -1;
  const int saved = SaveSlots(dialog, settings, printerData, [&](int i, void* s, void* p) {
    // Width and height each have a run of consecutive ids, indexed by the slot.
    return WriteNumber(s, p, static_cast<WORD>(USER_SIZE_SETTING_WIDTH + i), list->slots[i].width) &&
           WriteNumber(s, p, static_cast<WORD>(USER_SIZE_SETTING_HEIGHT + i), list->slots[i].height);
  });
  return saved;
}

int dlg_SaveUserSizeNames(HWND dialog, const UserSizeList* list, void* settings, void* printerData)
{
  if (list == nullptr) return 0;
  return SaveSlots(dialog, settings, printerData, [&](int i, void* s, void* p) {
    WCHAR name[USER_SIZE_NAME_SETTING_BYTES / sizeof(WCHAR)] = {};
    // The last element is not copied over and stays zero, so the text is terminated at the fixed
    // length of the setting.
    std::memcpy(name, list->slots[i].userName, sizeof name - sizeof(WCHAR));
    const WCHAR* text = name;
    // A string setting is passed as the address of a pointer to the text, the same form in which
    // it is read when the list is built.
    return ddm_SetSettingTyped(static_cast<WORD>(USER_SIZE_SETTING_NAME + i), s, p, USER_SIZE_NAME_SETTING_BYTES,
                               DDM_WSTR, &text) != 0;
  });
}

// ---- Item handlers -------------------------------------------------------------------------------------------------

LONG_PTR dlg_UserSizeListProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM, const PageItemRecord*,
                              const void*)
{
  UserSizeList* list = ListOf(context);
  if (list == nullptr) return 0;
  HWND dialog = context->pageWindow;
  if (message == WM_INITDIALOG) {
    // Set before the fill, which selects this row. The size and name fields are filled from the
    // same slot by their own handlers.
    list->selected = 0;
    return dlg_FillUserSizeList(dialog, list);
  }
  if (message == WM_COMMAND && HIWORD(wParam) == LBN_SELCHANGE) {
    const LRESULT chosen = SendDlgItemMessageW(dialog, USER_SIZES_LIST, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL gives -1 when no row is selected.
    if (chosen < 0 || chosen >= USER_SIZE_SLOTS) return 0;
    // The check is for the slot being left. If its sides were swapped, the selection stays on it
    // so the user sees the change, and the row just clicked must be chosen again.
    if (dlg_CheckPortrait(dialog, list, list->selected) == 0) {
      (void)dlg_FillUserSizeList(dialog, list);
    } else {
      list->selected = static_cast<LONG>(chosen);
    }
    const LRESULT top = SendDlgItemMessageW(dialog, USER_SIZES_LIST, LB_GETTOPINDEX, 0, 0);
    // Sets the row that the list really stands on, which undoes the click when the move was
    // refused.
    SendDlgItemMessageW(dialog, USER_SIZES_LIST, LB_SETCURSEL, static_cast<WPARAM>(list->selected), 0);
    ShowSlot(dialog, list);
    if (top >= 0) SendDlgItemMessageW(dialog, USER_SIZES_LIST, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
  }
  return 0;
}

LONG_PTR dlg_UserSizeFieldProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM, const PageItemRecord* item,
                               const void*)
{
  UserSizeList* list = ListOf(context);
  if (list == nullptr || item == nullptr) return 0;
  if (message == WM_INITDIALOG) {
    // Long enough for any valid length, and short enough for the text buffers that read the field.
    SendDlgItemMessageW(context->pageWindow, item->controlId, EM_LIMITTEXT, 20, 0);
    ShowSlotSize(context->pageWindow, list, IsWidth(item->controlId));
  } else if (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) {
    // EN_CHANGE is not handled for sizes: typed text reaches the slot when the field is left or OK
    // checks it.
    LeaveSizeField(context, list, item->controlId);
  }
  return 0;
}

LONG_PTR dlg_UserSizeSpinProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM, const PageItemRecord* item,
                              const void*)
{
  UserSizeList* list = ListOf(context);
  if (list == nullptr || item == nullptr || message != WM_VSCROLL) return 0;
  // One thumb position message arrives per step, with the new position in the high word.
  if (LOWORD(wParam) == SB_THUMBPOSITION) StepSize(context, list, item->controlId, HIWORD(wParam));
  // The rows catch up with the stepped length once the button is released.
  if (LOWORD(wParam) == SB_ENDSCROLL) (void)dlg_FillUserSizeList(context->pageWindow, list);
  return 0;
}

LONG_PTR dlg_UserSizeUnitProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM, const PageItemRecord* item,
                              const void*)
{
  UserSizeList* list = ListOf(context);
  if (list == nullptr || item == nullptr) return 0;
  HWND dialog = context->pageWindow;
  if (message == WM_INITDIALOG) {
    CheckUnitRadio(dialog, list);
  } else if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    // Changes just how lengths are shown and parsed; the slots stay in 0.1 mm. Labels and both
    // fields are redrawn below, while the rows keep the unit of the sheet.
    list->unit = item->controlId == USER_SIZES_INCHES ? 1 : 0;
    SetRangeLabels(dialog, list);
    ShowSlotSize(dialog, list, true);
    ShowSlotSize(dialog, list, false);
  }
  return 0;
}

LONG_PTR dlg_UserSizeNameProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM, const PageItemRecord* item,
                              const void*)
{
  UserSizeList* list = ListOf(context);
  if (list == nullptr || item == nullptr || item->controlId != USER_SIZES_NAME) return 0;
  HWND dialog = context->pageWindow;
  if (message == WM_INITDIALOG) {
    // This limit counts characters while the constant counts bytes, so double-byte text is limited
    // again at each EN_CHANGE.
    SendDlgItemMessageW(dialog, USER_SIZES_NAME, EM_LIMITTEXT, USER_SIZE_NAME_BYTES, 0);
    ShowSlotName(dialog, list);
  } else if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE && list->showingName == 0) {
    WCHAR* text = nullptr;
    UserSizeEntry& slot = list->slots[list->selected];
    // The current slot name is passed along as the previous text, so the slot must not change
    // before this call.
    const int kept = uiu_LimitTextBytes(dialog, USER_SIZES_NAME, USER_SIZE_NAME_BYTES, slot.userName, &text,
                                        UIU_CONTROL_EDIT);
    if (kept == UIU_LIMIT_VALID && text != nullptr) {
      const size_t length = std::char_traits<char16_t>::length(text);
      // Leaves room for the terminator; a longer text is not stored.
      if (length < static_cast<size_t>(USER_SIZE_NAME_CHARS)) {
        std::memcpy(slot.userName, text, (length + 1) * sizeof(WCHAR));
        (void)dlg_FillUserSizeList(dialog, list);
      }
    }
    if (text != nullptr) GlobalFree(text);
  } else if ((message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) || message == PAGE_MSG_SUBDIALOG_OK) {
    // The result is the reverse of the check: 1 reports a refused name, 0 lets the message go on.
    return ValidateName(dialog, list) != 0 ? 0 : 1;
  }
  return 0;
}

LONG_PTR dlg_UserSizeDefaultProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM, const PageItemRecord*,
                                 const void*)
{
  UserSizeList* list = ListOf(context);
  if (list == nullptr || message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return 0;
  HWND dialog = context->pageWindow;
  // Moves the focus first, so that a size or name field runs its leave check on the old values and
  // not on the defaults.
  SetFocus(GetDlgItem(dialog, USER_SIZES_DEFAULT));
  // Cleared together with the spin positions at the end, so the next step is compared with the
  // position the controls really have.
  list->lastWidthPosition = 0;
  list->lastHeightPosition = 0;
  list->messageShown = 0;
  const SheetState* state = StateOf(dialog);
  list->unit = state != nullptr && state->localeUnit != 0 ? 1 : 0;
  for (UserSizeEntry& slot : list->slots) {
    // Names are reset even when the sizes may not be changed. This touches the working list alone;
    // the printer and the settings wait for OK.
    std::memcpy(slot.userName, slot.defaultName, sizeof slot.userName);
    if (list->mayChangeSizes != 0) {
      slot.width = USER_SIZE_DEFAULT_WIDTH;
      slot.height = USER_SIZE_DEFAULT_HEIGHT;
    }
  }
  list->selected = 0;
  (void)dlg_FillUserSizeList(dialog, list);
  ShowSlot(dialog, list);
  CheckUnitRadio(dialog, list);
  SetRangeLabels(dialog, list);
  // Matches the last positions cleared above. Were a control left at 7, its next step to 6 would
  // be taken as a rise from 0 and lower the length.
  for (LONG spin : {USER_SIZES_WIDTH_SPIN, USER_SIZES_HEIGHT_SPIN}) SendDlgItemMessageW(dialog, spin, UDM_SETPOS, 0, 0);
  return 0;
}

LONG_PTR dlg_UserSizeOkProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM, const PageItemRecord*,
                            const void*)
{
  UserSizeList* list = ListOf(context);
  if (list == nullptr || message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return 0;
  // A refused check or a failed save keeps the dialog and its list alive.
  if (OnOk(context, list) == 0) return 0;
  (void)dlg_FreeUserSizeList(context->pageWindow);
  EndDialog(context->pageWindow, USER_SIZES_OK);
  return 0;
}

LONG_PTR dlg_UserSizeCancelProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM, const PageItemRecord*,
                                const void*)
{
  // Works without a list, so the dialog can be closed even when the list could not be built. The
  // edits are dropped with the list.
  if (context == nullptr || message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return 0;
  (void)dlg_FreeUserSizeList(context->pageWindow);
  EndDialog(context->pageWindow, USER_SIZES_CANCEL);
  return 0;
}
