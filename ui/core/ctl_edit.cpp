// The edit box class: shows a numeric or text setting in the page's unit, checks what the user types, converts
// it back to the stored form and proposes it; texts may be kept in the scrambled base64 form. The same
// machinery serves the edit part of a combo box and the buddy of an up-down control.
#include <cstring>
#include <string>
#include <string_view>

#include "settings/constraint_engine.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "settings/text_format.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/item_binding.h"
#include "ui/core/msg_resolve.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_text_rules.h"
#include "ui/core/uiu_values.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

constexpr WORD kTextType = 6;
constexpr LONG kCaptionString = 265;
constexpr WCHAR kPasswordChar = 0x25CF;

// Character classes of numbers: digits and signs (single-byte), nothing double-byte.
constexpr LONG kNumberSingleClass[] = {0x2403, 0};
constexpr LONG kNumberDoubleClass[] = {0x2411, 0};

// Settings shown in the page's unit, by how much of the value is a length.
constexpr WORD kLowWordSmall[] = {268, 269, 324};
constexpr WORD kWholeValue[] = {460, 461};
constexpr WORD kLowWord[] = {470, 1825, 1826, 1827, 1828, 1863, 1864};

// Warning strings and the settings whose minimum the warning replaces.
constexpr LONG kWarnFiveArgs = 425;
constexpr LONG kWarnRange[] = {445, 447, 738, 743};
constexpr LONG kWarnMaximum = 737;
constexpr WORD kMinimumOne[] = {5129, 5147};
constexpr WORD kMinimumFromSetting[] = {5130, 5159, 5181, 5182};
constexpr WORD kMinimumSource = 4366;
// Length warnings that say nothing of the characters: a text refused for a character gets the warning of its
// characters instead (447 and 743 name them already).
constexpr LONG kWarnLengthOnly[] = {425, 445, 737, 738};

// The warning of a character refused and the names of what a field's classes take.
constexpr UINT kWarnCharacters = 432;  // "%sには%sのみ入力できます。"
constexpr UINT kCharsAlnum = 433;
constexpr UINT kCharsDigits = 434;
constexpr UINT kCharsLetters = 435;
constexpr UINT kCharsSymbols = 436;
constexpr UINT kCharsBlank = 437;
constexpr UINT kCharsLineBreak = 438;
constexpr UINT kCharsDouble = 439;
constexpr UINT kCharsJoin = 440;
constexpr UINT kCharsOne = 9434;  // one character named: "「%s」"

template <size_t N>
bool In(const WORD (&ids)[N], WORD id)
{
  for (WORD v : ids) {
    if (v == id) return true;
  }
  return false;
}

template <size_t N>
bool In(const LONG (&ids)[N], LONG id)
{
  for (LONG v : ids) {
    if (v == id) return true;
  }
  return false;
}

bool IsText(const EditSpec* spec) { return (spec->flags & EDIT_FLAG_TEXT) != 0; }

// Whether the class is putting the stored value into this control (kept by the sheet, so sheets on other threads
// do not see it). The EN_CHANGE that showing raises is no typing: a stored text without an exact form in the
// system code page would otherwise be undone in the control and the empty text written back over the setting.
bool IsBeingShown(HWND page, HWND control)
{
  const SheetState* state = sheet_GetPageState(page);
  return state != nullptr && control != nullptr && state->editShowingControl == control;
}

// A change of the sheet runs while this lives: a commit that a message box of the change starts (the box takes
// the focus from the edit box) finds it and stops without a second box.
class ChangeRunning {
 public:
  explicit ChangeRunning(SheetState* state) : state_(state)
  {
    if (state_ != nullptr) state_->changeInProgress = 1;
  }
  ~ChangeRunning()
  {
    if (state_ != nullptr) state_->changeInProgress = 0;
  }
  ChangeRunning(const ChangeRunning&) = delete;
  ChangeRunning& operator=(const ChangeRunning&) = delete;

 private:
  SheetState* state_;
};

const WCHAR* SlotText(const SettingValue* value)
{
  const WCHAR* text = nullptr;
  if (value != nullptr) std::memcpy(&text, value->value, sizeof text);
  return text;
}

// Copies at most capacity - 1 characters and terminates.
void CopyText(WCHAR* out, DWORD capacity, LPCWSTR text)
{
  if (out == nullptr || capacity == 0) return;
  DWORD n = 0;
  while (text != nullptr && text[n] != 0 && n + 1 < capacity) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
}

WCHAR* NewText(DWORD chars) { return static_cast<WCHAR*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(chars) * sizeof(WCHAR))); }

void FreeRecord(EditTextRecord* record)
{
  if (record == nullptr) return;
  if (record->stored != nullptr) GlobalFree(record->stored);
  if (record->shown != nullptr) GlobalFree(record->shown);
  GlobalFree(record);
}

HWND EditWindow(const ItemContext* context, const PageItemRecord* item)
{
  return GetDlgItem(context->pageWindow, item->controlId);
}

// Stored to shown: the display conversion, then the unit conversion. 0 when the unit conversion fails.
int ToShown(HWND page, const SettingValue* value, const EditSpec* spec, LONG* out)
{
  LONG v = ctl_ValueAsInt(value);
  if (spec->numberFormat != nullptr && spec->numberFormat->convert == 1) {
    (void)uiu_ConvertDisplayValue(2, value->settingId, value->valueType, value->value, &v);
  }
  if ((spec->flags & EDIT_FLAG_PAGE_UNIT) != 0 &&
      !ctl_ConvertEditUnits(page, 2, value->settingId, value->valueType, v, &v, nullptr)) {
    return 0;
  }
  *out = v;
  return 1;
}

// The item's range with the minimum some settings replace for their warning.
bool WarningRange(ItemContext* context, const PageItemRecord* item, LONG* minimum, LONG* maximum)
{
  if (!sheet_GetItemValueRange(context, item, minimum, maximum)) return false;
  const WORD first = item->bindingCount > 0 ? item->bindings[0].settingId : 0;
  if (In(kMinimumOne, first)) *minimum = 1;
  LONG source = 0;
  if (In(kMinimumFromSetting, first) && uiu_ReadItemSetting(context, kMinimumSource, &source) && source != 0) {
    *minimum = source;
  }
  return true;
}

constexpr int kLabelNameChars = 128;

// The text of the item's label without its access-key marks and closing colon ("User ID(&I):" is "User ID").
const WCHAR* LabelName(HWND page, const PageItemRecord* item, WCHAR (&out)[kLabelNameChars])
{
  WCHAR raw[kLabelNameChars] = {};
  if (item->labelControlId != PAGE_NONE) (void)GetDlgItemTextW(page, item->labelControlId, raw, kLabelNameChars);
  int n = 0;
  for (int i = 0; raw[i] != 0 && n < kLabelNameChars - 1; ++i) {
    if (raw[i] == u'&' && raw[i + 1] != u'&') continue;
    if (raw[i] == u'(' && raw[i + 1] == u'&' && raw[i + 2] != 0 && raw[i + 3] == u')') {
      i += 3;
      continue;
    }
    out[n++] = raw[i];
  }
  while (n > 0 && (out[n - 1] == u':' || out[n - 1] == u' ' || out[n - 1] == u'\uFF1A')) --n;
  out[n] = 0;
  return out;
}

// Whether the edit holds anything but blanks.
bool HoldsCharacter(const ItemContext* context, const PageItemRecord* item)
{
  HWND control = EditWindow(context, item);
  if (control == nullptr) return false;
  const int length = GetWindowTextLengthW(control);
  if (length <= 0) return false;
  std::u16string typed(static_cast<size_t>(length) + 1, u'\0');
  typed.resize(static_cast<size_t>(GetWindowTextW(control, typed.data(), length + 1)));
  return typed.find_first_not_of(u" \u3000") != std::u16string::npos;
}

// Reads the typed text (at most the maximum characters).
WCHAR* ReadTyped(const ItemContext* context, const PageItemRecord* item, const EditSpec* spec)
{
  WCHAR* text = NewText(spec->maxChars + 1);
  if (text == nullptr) return nullptr;
  GetDlgItemTextW(context->pageWindow, item->controlId, text, static_cast<int>(spec->maxChars + 1));
  return text;
}

// The text of an invalid text's warning: a new text in `*text` (GlobalFree), or the string itself in `*stringId`
// when it cannot be formatted. False when nothing is to be shown: its rule names no warning, or it names no field
// and no length and the text has no character to blame.
bool BuildInvalidTextWarning(ItemContext* context, const PageItemRecord* item, const EditSpec* spec, WCHAR** text,
                             LONG* stringId)
{
  *text = nullptr;
  *stringId = UIU_NO_STRING;
  const TextRule* rule = spec->textRule;
  if (rule == nullptr || rule->warningId == PAGE_NONE) return false;
  const auto warning = static_cast<UINT>(rule->warningId);
  const bool lengthWarning = rule->warningId == kWarnFiveArgs || In(kWarnRange, rule->warningId);
  LONG minimum = 0;
  LONG maximum = 0;
  if (!lengthWarning && rule->warningId != kWarnMaximum) {
    // A warning that names no field and no length needs neither: a fax number or name with a character the
    // device does not take was refused without a word when its item had no range to read. An empty or blank
    // text has no character to blame; its field's own check asks for it.
    if (!WarningRange(context, item, &minimum, &maximum) && !HoldsCharacter(context, item)) return false;
    if (!uiu_FormatResourceString(nullptr, text, 0, warning, {}) || *text == nullptr) *stringId = rule->warningId;
    return true;
  }
  const WCHAR* name = nullptr;
  const DWORD id = sheet_GetActiveSettingId(context->pageWindow, item);
  // A free text the model describes nothing of (a user id, a passcode) has no range and no display name; its
  // warning is still shown, naming it by its label and giving the edit's own length.
  WCHAR labelText[kLabelNameChars] = {};
  if (!WarningRange(context, item, &minimum, &maximum)) {
    minimum = 1;
    maximum = static_cast<LONG>(spec->maxChars);
  }
  if (!sheet_GetSettingLabel(context, static_cast<WORD>(id), &name) || name == nullptr || name[0] == 0) {
    name = LabelName(context->pageWindow, item, labelText);
  }
  // A length warning for a text of a fitting length that holds a character the field does not take gave a
  // reason the text did not break: the warning says which characters the field takes.
  if (In(kWarnLengthOnly, rule->warningId)) {
    WCHAR* typed = ReadTyped(context, item, spec);
    const bool character =
        typed != nullptr && ctl_HoldsRefusedCharacter(typed, rule->singleAllowed, rule->doubleAllowed,
                                                      rule->singleForbidden, rule->doubleForbidden);
    if (typed != nullptr) GlobalFree(typed);
    if (character &&
        ctl_FormatCharacterWarning(name, rule->singleAllowed, rule->doubleAllowed, rule->singleForbidden, text)) {
      return true;
    }
  }
  int built = 0;
  if (rule->warningId == kWarnFiveArgs) {
    built = uiu_FormatResourceString(nullptr, text, 0, warning, {name, minimum, maximum, maximum, maximum / 2});
  } else if (rule->warningId == kWarnMaximum) {
    built = uiu_FormatResourceString(nullptr, text, 0, warning, {name, maximum});
  } else {
    built = uiu_FormatResourceString(nullptr, text, 0, warning, {name, minimum, maximum});
  }
  if (!built || *text == nullptr) *stringId = rule->warningId;
  return true;
}

// The invalid-text warning: nothing while a warning of this edit is on screen or where the rule names none.
// Otherwise the text is built from what the typed text broke, the stored text goes back into the box (its losing
// the focus to the box then starts a commit that finds a text that passes, and typing falls back on it), and the
// warning is shown with the record's flag set; the box keeps the focus. 1 shown, 0 nothing to show, -1 when the
// stored text could not be shown again.
int ctl_WarnInvalidText(ItemContext* context, const PageItemRecord* item, const EditSpec* spec, EditTextRecord* record)
{
  if (record == nullptr || record->warningShown != 0) return 0;
  WCHAR* warning = nullptr;
  LONG warningId = UIU_NO_STRING;
  if (!BuildInvalidTextWarning(context, item, spec, &warning, &warningId)) return 0;
  HWND page = context->pageWindow;
  (void)ctl_RestoreStoredText(context, item);
  const bool shown = ctl_ShowEditValue(context, item, spec) != 0;
  // Typing falls back on the text put back, not on the refused one (a character the code page lacks would bring
  // the refused text in again, and its warning with it at the next leave).
  if (record->shown != nullptr) {
    GetDlgItemTextW(page, item->controlId, record->shown, static_cast<int>(record->shownChars));
  }
  record->warningShown = 1;
  (void)ctl_RefuseField(page, item->controlId, nullptr, warningId, warning);
  record->warningShown = 0;
  if (warning != nullptr) GlobalFree(warning);
  return shown ? 1 : -1;
}

// An invalid number is never proposed: the range message of the setting is shown as the change operation would
// show it for a value outside the range, and nothing is written.
void ShowRangeOfInvalidNumber(ItemContext* context, const PageItemRecord* item, const SettingValue* value)
{
  HWND page = context->pageWindow;
  SheetState* state = sheet_GetPageState(page);
  if (state == nullptr || value == nullptr) return;
  const ChangeRunning running(state);
  ChangeSet* set = cst_CreateChangeSet();
  if (set == nullptr) return;
  // Beyond every range a model can state, in the signedness of the setting's type: read unsigned, a signed range
  // (the stamp's angle, -90 to 90) was shown with its minimum as a number of ten digits.
  const bool signedType = value->valueType == DDM_SHORT || value->valueType == DDM_LONG || value->valueType == DDM_FLONG;
  BYTE slot[8] = {};
  const DWORD beyond = signedType ? 0x7FFFFFFFu : 0xFFFFFFFFu;
  std::memcpy(slot, &beyond, sizeof beyond);
  const ResolveContext rc{state->driver, context->settings, context->printerData};
  const ChangeRequest change{value->settingId, signedType ? WORD{DDM_LONG} : WORD{DDM_ULONG}, slot};
  int kind = 0;
  MsgRangeInfo range{};
  if (msg_CheckSettingChange(page, state->printer, MSG_RESOLVE_USER_CHANGE, &rc, &change, set,
                             msg_GetCheckCode(value->settingId, 1), &kind, &range) == MSG_RESOLVE_NOT_MADE &&
      kind == MSG_KIND_RANGE) {
    (void)msg_ShowChangeMessage(page, state->printer, &rc, &change, set, kind, &range, nullptr);
  }
  (void)cst_FreeChangeSet(set);
  (void)item;
}

// The characters a text edit takes: its own maximum, or less when its setting's field holds less.
DWORD TextLimit(HWND page, const PageItemRecord* item, const EditSpec* spec)
{
  const DWORD field = sheet_GetTextSettingChars(static_cast<WORD>(sheet_GetActiveSettingId(page, item)));
  return IsText(spec) && field != 0 && field < spec->maxChars ? field : spec->maxChars;
}

// Sets the text limit of the control (a combo box takes its own message).
void LimitText(HWND page, HWND control, const PageItemRecord* item, const EditSpec* spec)
{
  if (control == nullptr) return;
  const UINT message = item->controlClass == CTL_CLASS_COMBO ? CB_LIMITTEXT : EM_LIMITTEXT;
  SendMessageW(control, message, TextLimit(page, item, spec), 0);
}

int ctl_ValidateEditOnLeave(ItemContext* context, const PageItemRecord* item, const EditSpec* spec, UINT message, UINT code,
                   int check)
{
  if (context->actionInProgress == BUTTON_ACTION_CANCEL || code == PSN_RESET) return 0;
  return ctl_CommitEdit(context, message, item, spec, check) == EDIT_REFUSED ? 1 : 0;
}

// EN_CHANGE: holds the text to its byte limit and stores a text at once.
LONG_PTR ctl_OnEditChange(ItemContext* context, const PageItemRecord* item, const EditSpec* spec)
{
  HWND page = context->pageWindow;
  if (IsBeingShown(page, EditWindow(context, item))) return 0;
  EditTextRecord* record = ctl_GetEditTextRecord(context, item);
  LONG limit = static_cast<LONG>(TextLimit(page, item, spec));
  LONG minimum = 0;
  LONG maximum = 0;
  if (IsText(spec) && sheet_GetItemValueRange(context, item, &minimum, &maximum) && maximum < limit) limit = maximum;
  if (limit < 0) limit = 0;
  WCHAR* typed = nullptr;
  const int kind = item->controlClass == CTL_CLASS_COMBO ? UIU_CONTROL_COMBO : UIU_CONTROL_EDIT;
  const int limited = uiu_LimitTextBytes(page, item->controlId, static_cast<WORD>(limit > 0xFFFF ? 0xFFFF : limit),
                                         record != nullptr ? record->shown : nullptr, &typed, kind);
  if (limited != UIU_LIMIT_VALID) {
    if (typed != nullptr) GlobalFree(typed);
    return 1;
  }
  if (!IsText(spec)) {
    if (typed != nullptr) GlobalFree(typed);
    return 0;
  }
  // A text setting without an option list has nothing to resolve while typing: its text is stored when the edit
  // is committed, after the checks its page makes when the edit is left.
  const SettingValue* current = sheet_GetActiveOptionList(page, item) != nullptr
                                    ? sheet_GetActiveBindingValue(context, item)
                                    : nullptr;
  if (current != nullptr && typed != nullptr) {
    WCHAR* encoded = nullptr;
    const WCHAR* proposed = typed;
    if ((spec->flags & EDIT_FLAG_PROTECTED) != 0 && typed[0] != 0) {
      if (util_Base64Text(B64TEXT_PROTECT, typed, &encoded)) proposed = encoded;
    }
    BYTE slot[8] = {};
    std::memcpy(slot, &proposed, sizeof proposed);
    // The record's stored text stays the last text the field's rule took, which a refusal puts back.
    if (ctl_ProposeValue(context, item, current, slot) == BIND_CHANGED && record != nullptr) {
      CopyText(record->shown, record->shownChars, typed);
    }
    if (encoded != nullptr) util_FreeBuffer(encoded);
  }
  if (typed != nullptr) GlobalFree(typed);
  // A text following every keystroke is also committed while it has the focus; the sheet's guard keeps a commit
  // from starting inside another (a message box of the first one).
  SheetState* state = sheet_GetPageState(page);
  HWND control = EditWindow(context, item);
  if ((spec->flags & EDIT_FLAG_PAGE_UNIT) != 0 && state != nullptr && state->editCommitRunning == 0 &&
      control != nullptr && IsWindowEnabled(control) && GetFocus() == control) {
    state->editCommitRunning = 1;
    (void)ctl_CommitEdit(context, WM_COMMAND, item, spec, 1);
    state->editCommitRunning = 0;
  }
  return 0;
}

}  // namespace

const EditSpec* ctl_GetItemEditSpec(const PageItemRecord* item)
{
  if (item == nullptr || item->classData == nullptr) return nullptr;
  return *static_cast<const EditSpec* const*>(item->classData);
}

EditTextRecord* ctl_GetEditTextRecord(const ItemContext* context, const PageItemRecord* item)
{
  if (context == nullptr || item == nullptr) return nullptr;
  return static_cast<EditTextRecord*>(
      sheet_FindPageResource(PAGE_RESOURCE_EDIT_TEXT, context->pageWindow, item->controlId, context->pageWindow));
}

int ctl_RestoreStoredText(ItemContext* context, const PageItemRecord* item)
{
  const EditTextRecord* record = ctl_GetEditTextRecord(context, item);
  const SettingValue* binding = sheet_GetActiveBindingValue(context, item);
  if (record == nullptr || record->stored == nullptr || binding == nullptr || binding->valueType != kTextType) return 0;
  const WCHAR* now = SlotText(binding);
  if (now != nullptr && std::u16string_view(now) == std::u16string_view(record->stored)) return 0;
  BYTE slot[8] = {};
  const WCHAR* stored = record->stored;
  std::memcpy(slot, &stored, sizeof stored);
  return ctl_ProposeValue(context, item, binding, slot) == BIND_CHANGED ? 1 : 0;
}

void ctl_KeepSettingAsStoredText(ItemContext* context, const PageItemRecord* item)
{
  EditTextRecord* record = ctl_GetEditTextRecord(context, item);
  const SettingValue* binding = sheet_GetActiveBindingValue(context, item);
  if (record == nullptr || record->stored == nullptr || binding == nullptr || binding->valueType != kTextType) return;
  CopyText(record->stored, record->storedChars, SlotText(binding));
  if (record->shown != nullptr)
    GetDlgItemTextW(context->pageWindow, item->controlId, record->shown, static_cast<int>(record->shownChars));
}

int ctl_RefuseField(HWND page, LONG controlId, LPCWSTR restore, LONG stringId, LPCWSTR text)
{
  HWND control = GetDlgItem(page, controlId);
  if (restore != nullptr && control != nullptr) SetWindowTextW(control, restore);
  SheetState* state = sheet_GetPageState(page);
  if (state != nullptr && state->refusalShowing != 0) return 0;
  int shown = 0;
  if (stringId != UIU_NO_STRING || text != nullptr) {
    if (state != nullptr) state->refusalShowing = 1;
    shown = uiu_ShowMessage(page, kCaptionString, nullptr, MB_OK | MB_ICONWARNING, stringId, text) > 0 ? 1 : 0;
    if (state != nullptr) state->refusalShowing = 0;
  }
  // The focus comes back now and once more after a focus change in progress (the refusal of a field that is
  // losing the focus), which would otherwise end on the control the user went to and leave the field refused
  // without the focus, its next refusal made in silence.
  if (control != nullptr) {
    SetFocus(control);
    PostMessageW(GetParent(control), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  }
  return shown;
}

int ctl_HoldsRefusedCharacter(LPCWSTR text, const LONG* singleAllowed, const LONG* doubleAllowed,
                              const LONG* singleForbidden, const LONG* doubleForbidden)
{
  if (text == nullptr) return 0;
  return uiu_ValidateTextChars(text, singleAllowed, doubleAllowed, singleForbidden, doubleForbidden,
                               UIU_TEXT_ALLOW_EMPTY, 0) == 0
             ? 1
             : 0;
}

int ctl_FormatCharacterWarning(LPCWSTR name, const LONG* singleAllowed, const LONG* doubleAllowed,
                               const LONG* singleForbidden, WCHAR** text)
{
  if (text == nullptr) return 0;
  *text = nullptr;
  // The byte lists of the classes: {low, high} pairs of single bytes, {lead, trail, lead, trail} groups of double
  // bytes, forbidden single bytes; each ends at a zero byte. No list at all takes every character of its kind.
  BYTE* singles = uiu_LoadByteList(singleAllowed);
  BYTE* doubles = uiu_LoadByteList(doubleAllowed);
  BYTE* forbidden = uiu_LoadByteList(singleForbidden);
  const auto takes = [&](BYTE b) {
    bool in = singleAllowed == nullptr;
    for (const BYTE* pair = singles; pair != nullptr && pair[0] != 0 && !in; pair += 2) {
      in = pair[0] <= b && b <= pair[1];
    }
    for (const BYTE* p = forbidden; p != nullptr && *p != 0 && in; ++p) in = *p != b;
    return in;
  };
  const auto all = [&](BYTE low, BYTE high) {
    for (int b = low; b <= high; ++b) {
      if (!takes(static_cast<BYTE>(b))) return false;
    }
    return true;
  };
  const auto isAlnum = [](int b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); };
  const bool digits = all('0', '9');
  const bool letters = all('A', 'Z') && all('a', 'z');
  bool symbols = true;
  for (int b = 0x21; b <= 0x7E; ++b) symbols = symbols && (isAlnum(b) || takes(static_cast<BYTE>(b)));
  const bool anyDouble = doubleAllowed == nullptr || (doubles != nullptr && doubles[0] != 0);

  std::u16string said;
  bool complete = true;
  const auto add = [&](UINT id, LPCWSTR one) {
    WCHAR piece[UIU_DEFAULT_TEXT_CHARS] = {};
    WCHAR* formatted = nullptr;
    if (one != nullptr) {
      complete = complete && uiu_FormatResourceString(nullptr, &formatted, 0, id, {one}) != 0 && formatted != nullptr;
    } else {
      complete = complete && uiu_LoadString(id, piece, UIU_DEFAULT_TEXT_CHARS) > 0;
    }
    if (!said.empty()) {
      WCHAR join[8] = {};
      complete = complete && uiu_LoadString(kCharsJoin, join, 8) > 0;
      said += join;
    }
    said += formatted != nullptr ? formatted : piece;
    if (formatted != nullptr) GlobalFree(formatted);
  };
  if (digits && letters) {
    add(kCharsAlnum, nullptr);
  } else if (digits) {
    add(kCharsDigits, nullptr);
  } else if (letters) {
    add(kCharsLetters, nullptr);
  }
  // What no group names is named one by one: the characters of a partial class ("「*」、「#」").
  for (int b = 0x21; b <= 0x7E; ++b) {
    const bool grouped =
        ((b >= '0' && b <= '9') && digits) || (isAlnum(b) && b > '9' && letters) || (!isAlnum(b) && symbols);
    if (grouped || !takes(static_cast<BYTE>(b))) continue;
    const WCHAR one[2] = {static_cast<WCHAR>(b), 0};
    add(kCharsOne, one);
  }
  if (symbols) add(kCharsSymbols, nullptr);
  if (takes(' ')) add(kCharsBlank, nullptr);
  if (takes('\r') && takes('\n')) add(kCharsLineBreak, nullptr);
  if (anyDouble) add(kCharsDouble, nullptr);
  for (BYTE* list : {singles, doubles, forbidden}) {
    if (list != nullptr) GlobalFree(list);
  }
  if (said.empty() || !complete) return 0;
  const LPCWSTR what = said.c_str();
  if (!uiu_FormatResourceString(nullptr, text, 0, kWarnCharacters, {name != nullptr ? name : u"", what}) ||
      *text == nullptr) {
    if (*text != nullptr) GlobalFree(*text);
    *text = nullptr;
    return 0;
  }
  return 1;
}

int ctl_InitEditBox(ItemContext* context, const PageItemRecord* item, const EditSpec* spec)
{
  if (context == nullptr || item == nullptr || spec == nullptr) return 0;
  if (ctl_GetEditTextRecord(context, item) != nullptr) return 1;
  auto* record = static_cast<EditTextRecord*>(GlobalAlloc(GPTR, sizeof(EditTextRecord)));
  if (record == nullptr) return 0;
  if (IsText(spec)) {
    const int encoded = util_Base64EncodedSize(static_cast<int>(spec->maxChars));
    record->storedChars = (spec->flags & EDIT_FLAG_PROTECTED) != 0 && encoded > 0 ? static_cast<DWORD>(encoded)
                                                                                  : spec->maxChars + 1;
    record->shownChars = spec->maxChars + 1;
    record->stored = NewText(record->storedChars);
    record->shown = NewText(record->shownChars);
    if (record->stored == nullptr || record->shown == nullptr) {
      FreeRecord(record);
      return 0;
    }
  }
  if (sheet_AddPageResource(PAGE_RESOURCE_EDIT_TEXT, context->pageWindow, item->controlId, context->pageWindow,
                            record) != SHEET_RESOURCE_ADDED) {
    FreeRecord(record);
    return 0;
  }
  return 1;
}

int ctl_ReleaseEditState(ItemContext* context, const PageItemRecord* item)
{
  EditTextRecord* record = ctl_GetEditTextRecord(context, item);
  if (record == nullptr) return 0;
  (void)sheet_RemovePageResource(PAGE_RESOURCE_EDIT_TEXT, context->pageWindow, item->controlId, context->pageWindow);
  FreeRecord(record);
  return 1;
}

int ctl_ConvertEditUnits(HWND page, int direction, WORD settingId, WORD, LONG value, LONG* out, EditSpecCopy* copy)
{
  if (out == nullptr) return 0;
  *out = value;
  const bool lowSmall = In(kLowWordSmall, settingId);
  const bool whole = In(kWholeValue, settingId);
  const bool low = In(kLowWord, settingId);
  if (!lowSmall && !whole && !low) return 0;
  const SheetState* state = sheet_GetPageState(page);
  const int unit = state != nullptr && state->displayUnit == UIU_UNIT_INCH ? UIU_UNIT_INCH : 0;
  if (copy != nullptr && copy->spec.numberFormat != nullptr) {
    // The copy's spec reads its digits from the copy's own format.
    (void)uiu_GetDecimalDigits(settingId, unit, &copy->format.decimalDigits);
  }
  if (lowSmall && copy != nullptr) {
    if (unit == UIU_UNIT_INCH) {
      copy->spec.flags = static_cast<WORD>(copy->spec.flags | EDIT_FLAG_FIXED_POINT);
    } else {
      copy->spec.flags = static_cast<WORD>(copy->spec.flags & ~EDIT_FLAG_FIXED_POINT);
    }
  }
  if (unit != UIU_UNIT_INCH) return 1;
  auto convert = [&](LONG v) {
    return direction == 1 ? static_cast<LONG>(util_HundredthInToTenthMm(v)) : uiu_ToInchUnits(v, settingId);
  };
  if (whole) {
    *out = convert(value);
  } else {
    // The high word carries another quantity and stays as it is.
    const auto lowPart = static_cast<SHORT>(value & 0xFFFF);
    const auto converted = static_cast<LONG>(convert(lowPart));
    *out = static_cast<LONG>((static_cast<DWORD>(value) & 0xFFFF0000u) | (static_cast<DWORD>(converted) & 0xFFFFu));
  }
  return 1;
}

int ctl_ParseFixedPoint(const char* text, WORD digits, WORD flags, LONG* value)
{
  if (text == nullptr || value == nullptr || digits > UIU_MAX_DECIMALS) return 0;
  WCHAR separatorText[4] = {};
  char separator = '.';
  if (uiu_LoadString(9241, separatorText, 4) > 0 && separatorText[0] < 0x80) separator = static_cast<char>(separatorText[0]);
  const char* p = text;
  LONGLONG sign = 1;
  if (*p == '-') {
    sign = -1;
    ++p;
  }
  LONGLONG whole = 0;
  int wholeDigits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++wholeDigits) {
    whole = whole * 10 + (*p - '0');
    if (whole > 0x7FFFFFFF) return 0;
  }
  LONGLONG fraction = 0;
  int fractionDigits = 0;
  if (*p == separator) {
    ++p;
    for (; *p >= '0' && *p <= '9'; ++p) {
      if (fractionDigits >= digits) {
        // More decimals than the field shows: cut only where the field is lenient.
        if ((flags & EDIT_FLAG_LENIENT) == 0) return 0;
        continue;
      }
      fraction = fraction * 10 + (*p - '0');
      ++fractionDigits;
    }
  }
  if (*p != 0 || (wholeDigits == 0 && fractionDigits == 0)) return 0;  // a second separator or another character
  for (int i = fractionDigits; i < digits; ++i) fraction *= 10;
  if ((flags & EDIT_FLAG_ROUND_HALF) != 0 && digits > 0) {
    LONGLONG unit = 1;
    for (int i = 1; i < digits; ++i) unit *= 10;
    const LONGLONG first = fraction / unit;
    const LONGLONG rest = fraction % unit;
    const LONGLONG rounded = first >= 1 && first <= 4 ? 0 : (first >= 6 ? 5 : first);
    fraction = rounded * unit + rest;
  }
  LONGLONG scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  const LONGLONG result = sign * (whole * scale + fraction);
  if (result > 0x7FFFFFFF || result < -0x7FFFFFFFLL - 1) return 0;
  *value = static_cast<LONG>(result);
  return 1;
}

const EditSpec* ctl_EditSpecForUnit(HWND page, WORD settingId, const EditSpec* spec, EditSpecCopy* copy)
{
  if (spec == nullptr || copy == nullptr) return spec;
  copy->spec = *spec;
  if (spec->numberFormat != nullptr) {
    copy->format = *spec->numberFormat;
    copy->spec.numberFormat = &copy->format;
  }
  if ((spec->flags & EDIT_FLAG_PAGE_UNIT) != 0 && !IsText(spec)) {
    LONG unused = 0;
    (void)ctl_ConvertEditUnits(page, 2, settingId, 0, 0, &unused, copy);
  }
  return &copy->spec;
}

int ctl_ShowEditValue(ItemContext* context, const PageItemRecord* item, const EditSpec* given)
{
  if (context == nullptr || item == nullptr || given == nullptr) return 0;
  HWND page = context->pageWindow;
  const SettingValue* value = sheet_GetActiveBindingValue(context, item);
  if (value == nullptr) return 0;
  EditSpecCopy unit{};
  const EditSpec* spec = &unit.spec;
  (void)ctl_EditSpecForUnit(page, value->settingId, given, &unit);
  WCHAR* shown = nullptr;
  bool ownBuffer = false;
  const WCHAR* text = nullptr;
  if (value->valueType == kTextType) {
    text = SlotText(value);
    if ((spec->flags & EDIT_FLAG_PROTECTED) != 0 && text != nullptr && text[0] != 0 &&
        util_Base64Text(2, text, &shown)) {
      text = shown;
    }
  } else {
    LONG v = 0;
    if (!ToShown(page, value, spec, &v)) return 0;
    const WORD digits = spec->numberFormat != nullptr ? spec->numberFormat->decimalDigits : 0;
    const int signedFlag = (spec->flags & EDIT_FLAG_SIGNED) != 0 ? 1 : 0;
    const int made = (spec->flags & EDIT_FLAG_FIXED_POINT) != 0
                         ? uiu_FormatFixedPoint(&shown, digits, signedFlag, spec->flags, v)
                         : uiu_FormatNumber(&shown, digits, signedFlag, value->valueType, v);
    if (!made) return 0;
    ownBuffer = true;
    text = shown;
  }
  SheetState* state = sheet_GetPageState(page);
  HWND const previous = state != nullptr ? state->editShowingControl : nullptr;
  if (state != nullptr) state->editShowingControl = GetDlgItem(page, item->controlId);
  SetDlgItemTextW(page, item->controlId, text != nullptr ? text : u"");
  if (state != nullptr) state->editShowingControl = previous;
  if (shown != nullptr) {
    if (ownBuffer) {
      GlobalFree(shown);
    } else {
      util_FreeBuffer(shown);
    }
  }
  if (context->editable != 0) (void)ctl_ApplyItemState(page, item, nullptr);
  return 1;
}

int ctl_ReadEditValue(ItemContext* context, const PageItemRecord* item, EditReading* reading, const EditSpec* given,
                      int check)
{
  if (context == nullptr || item == nullptr || reading == nullptr || given == nullptr) return EDIT_FAILED;
  *reading = EditReading{};
  EditSpecCopy unit{};
  const EditSpec* spec = ctl_EditSpecForUnit(
      context->pageWindow, static_cast<WORD>(sheet_GetActiveSettingId(context->pageWindow, item)), given, &unit);
  WCHAR* typed = ReadTyped(context, item, spec);
  if (typed == nullptr) return EDIT_FAILED;
  char* ansi = nullptr;
  int length = 0;
  bool valid = uiu_WideToAnsiExact(typed, &ansi, &length) != 0;
  const WORD digits = spec->numberFormat != nullptr ? spec->numberFormat->decimalDigits : 0;
  if (valid && !IsText(spec)) {
    if (check && !uiu_ValidateTextChars(typed, kNumberSingleClass, kNumberDoubleClass, nullptr, nullptr, spec->flags,
                                        digits)) {
      valid = false;
    } else if ((spec->flags & EDIT_FLAG_FIXED_POINT) != 0) {
      valid = ctl_ParseFixedPoint(ansi, digits, spec->flags, &reading->number) != 0;
    } else {
      DWORD parsed = 0;
      valid = uiu_ParseDecimal(ansi, &parsed) != 0;
      reading->number = static_cast<LONG>(parsed);
    }
  } else if (valid && check) {
    const TextRule* rule = spec->textRule;
    LONG minimum = 0;
    LONG maximum = 0;
    const bool empty = typed[0] == 0;
    if (rule != nullptr &&
        !uiu_ValidateTextChars(typed, rule->singleAllowed, rule->doubleAllowed, rule->singleForbidden,
                               rule->doubleForbidden, spec->flags, 0)) {
      valid = false;
    } else if (empty && (spec->flags & EDIT_FLAG_LENIENT) != 0) {
      valid = true;
    } else if (sheet_GetItemValueRange(context, item, &minimum, &maximum)) {
      valid = length >= minimum && length <= maximum;
    }
  }
  if (ansi != nullptr) GlobalFree(ansi);
  if (!valid) {
    GlobalFree(typed);
    return EDIT_INVALID;
  }
  reading->valid = 1;
  if (IsText(spec)) {
    reading->text = typed;
  } else {
    GlobalFree(typed);
  }
  return EDIT_VALID;
}

int ctl_CommitEdit(ItemContext* context, UINT message, const PageItemRecord* item, const EditSpec* given, int check)
{
  if (context == nullptr || item == nullptr || given == nullptr) return EDIT_FAILED;
  HWND page = context->pageWindow;
  HWND control = EditWindow(context, item);
  if (control != nullptr && !IsWindowEnabled(control)) return EDIT_UNCHANGED;
  const SettingValue* binding = sheet_GetActiveBindingValue(context, item);
  if (binding == nullptr) return EDIT_FAILED;
  EditSpecCopy unit{};
  const EditSpec* spec = &unit.spec;
  (void)ctl_EditSpecForUnit(page, binding->settingId, given, &unit);
  EditTextRecord* record = ctl_GetEditTextRecord(context, item);
  // A text is compared with what was last stored, kept in the record while typing; a copy of it, as the record
  // takes the new text before it is proposed.
  SettingValue current = *binding;
  WCHAR* previous = nullptr;
  if (IsText(spec) && record != nullptr && record->stored != nullptr) {
    previous = NewText(record->storedChars);
    if (previous == nullptr) return EDIT_FAILED;
    CopyText(previous, record->storedChars, record->stored);
    std::memcpy(current.value, &previous, sizeof previous);
  }
  const struct FreePrevious {
    WCHAR* text;
    ~FreePrevious()
    {
      if (text != nullptr) GlobalFree(text);
    }
  } freePrevious{previous};
  auto showStored = [&](bool focus) {
    if (focus && control != nullptr) SetFocus(control);
    return ctl_ShowEditValue(context, item, spec);
  };

  EditReading reading{};
  const int read = ctl_ReadEditValue(context, item, &reading, spec, check);
  if (read == EDIT_FAILED) return EDIT_FAILED;
  if (read == EDIT_INVALID) {
    // The stored value is back in the box before the word on it is shown: the box's losing the focus to the
    // message starts a commit of its own, which then finds a value that passes.
    if (IsText(spec)) {
      const int warned = ctl_WarnInvalidText(context, item, spec, record);
      if (warned == 0) return EDIT_REFUSED;
      if (warned < 0) return EDIT_FAILED;
    } else {
      // A commit started while a change of the sheet resolves (the focus leaving for its message box) says
      // nothing: the running one has the word and shows the stored value again.
      const SheetState* state = sheet_GetPageState(page);
      if (state != nullptr && state->changeInProgress != 0) return EDIT_REFUSED;
      if (!showStored(false)) return EDIT_FAILED;
      ShowRangeOfInvalidNumber(context, item, binding);
      if (control != nullptr) SetFocus(control);
    }
    (void)sheet_RecordSettingChange(context, 1, nullptr, item);
    return EDIT_REFUSED;
  }

  BYTE slot[8] = {};
  WCHAR* encoded = nullptr;
  if (IsText(spec)) {
    const WCHAR* proposed = reading.text;
    if ((spec->flags & EDIT_FLAG_PROTECTED) != 0 && reading.text[0] != 0) {
      if (!util_Base64Text(B64TEXT_PROTECT, reading.text, &encoded)) {
        GlobalFree(reading.text);
        return EDIT_FAILED;
      }
      proposed = encoded;
    }
    if (record != nullptr) {
      CopyText(record->stored, record->storedChars, proposed);
      CopyText(record->shown, record->shownChars, reading.text);
    }
    std::memcpy(slot, &proposed, sizeof proposed);
  } else {
    LONG v = reading.number;
    if ((spec->flags & EDIT_FLAG_PAGE_UNIT) != 0 &&
        !ctl_ConvertEditUnits(page, 1, binding->settingId, binding->valueType, v, &v, nullptr)) {
      return EDIT_FAILED;
    }
    if (spec->numberFormat != nullptr && spec->numberFormat->convert == 1) {
      const LONG shown = v;
      (void)uiu_ConvertDisplayValue(UIU_TO_STORED, binding->settingId, binding->valueType, &shown, &v);
    }
    if (!ddm_StoreSettingValue(binding->valueType, slot, &v)) return EDIT_FAILED;
  }
  auto release = [&] {
    if (encoded != nullptr) util_FreeBuffer(encoded);
    if (reading.text != nullptr) GlobalFree(reading.text);
  };

  if (spec->check != nullptr) {
    const LONG answer = spec->check(context, message, item, spec, slot, 0);
    if (answer == EDIT_CHECK_REFUSE) (void)showStored(true);
    if (answer != EDIT_CHECK_GO_ON) {
      release();
      return static_cast<int>(answer);
    }
  }
  const int result = ctl_ProposeValue(context, item, &current, slot);
  release();
  if (result == BIND_CHANGED) return EDIT_CHANGED;
  if (!showStored(result == BIND_REFUSED)) return EDIT_FAILED;
  return result;
}

LONG_PTR ctl_EditBoxProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                         const void*)
{
  const EditSpec* spec = ctl_GetItemEditSpec(item);
  if (context == nullptr || item == nullptr || spec == nullptr) return message == WM_COMMAND ? 1 : 0;
  HWND control = EditWindow(context, item);
  const UINT code = ctl_NotifyCode(message, lParam);
  if (message == WM_NOTIFY) {
    switch (code) {
      case PSN_SETACTIVE: {
        LimitText(context->pageWindow, control, item, spec);
        // Protected texts (passcodes, passwords) are never shown in the clear.
        if ((spec->flags & EDIT_FLAG_PROTECTED) != 0 && control != nullptr &&
            (GetWindowLongW(control, GWL_STYLE) & ES_PASSWORD) == 0) {
          SendMessageW(control, EM_SETPASSWORDCHAR, kPasswordChar, 0);
        }
        (void)ctl_ShowEditValue(context, item, spec);
        if (!ctl_InitEditBox(context, item, spec)) return 0;
        EditTextRecord* record = ctl_GetEditTextRecord(context, item);
        if (IsText(spec) && record != nullptr) {
          GetDlgItemTextW(context->pageWindow, item->controlId, record->shown, static_cast<int>(record->shownChars));
          const SettingValue* value = sheet_GetActiveBindingValue(context, item);
          CopyText(record->stored, record->storedChars, SlotText(value));
        }
        return 0;
      }
      case PSN_KILLACTIVE: {
        const int keep = ctl_ValidateEditOnLeave(context, item, spec, message, code, (spec->eventMask & EDIT_CHECK_ON_LEAVE) != 0);
        (void)ctl_ReleaseEditState(context, item);
        return keep;
      }
      case PSN_APPLY:
      case PSN_RESET: (void)ctl_ReleaseEditState(context, item); return 0;
      default: return 0;
    }
  }
  switch (message) {
    case WM_COMMAND: {
      const WORD notification = HIWORD(wParam);
      if (notification == EN_KILLFOCUS) {
        const EditTextRecord* record = ctl_GetEditTextRecord(context, item);
        if (record == nullptr || record->stepInProgress == 0) {
          (void)ctl_CommitEdit(context, message, item, spec, (spec->eventMask & EDIT_CHECK_ON_KILLFOCUS) != 0);
        }
        return 0;
      }
      if (notification == EN_CHANGE) {
        (void)ctl_OnEditChange(context, item, spec);
        return 0;
      }
      return 1;
    }
    case PAGE_MSG_REFRESH: {
      const PageItemRecord* changed = context->changedItem;
      if (changed == nullptr) return 0;
      if (IsText(spec)) {
        if (changed == item) return 0;  // the user is typing here
        EditTextRecord* record = ctl_GetEditTextRecord(context, item);
        if (record != nullptr) CopyText(record->stored, record->storedChars, SlotText(sheet_GetActiveBindingValue(context, item)));
      }
      return ctl_ShowEditValue(context, item, spec);
    }
    case PAGE_MSG_SUBDIALOG_CANCEL: return ctl_ShowEditValue(context, item, spec);
    case PAGE_MSG_SUBDIALOG_OK:
      return ctl_ValidateEditOnLeave(context, item, spec, message, 0, (spec->eventMask & EDIT_CHECK_ON_SUBDIALOG_OK) != 0);
    case WM_DESTROY: (void)ctl_ReleaseEditState(context, item); return 0;  // closed without apply or reset
    default: return 0;
  }
}
