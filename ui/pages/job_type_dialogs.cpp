// The job-type detail dialogs: their item tables, dialog procedures and item handlers.
#include "ui/pages/job_type_dialogs.h"

#include <cstring>
#include <iterator>
#include <string>

#include "settings/driver_context.h"
#include "settings/model_config.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/text_format.h"
#include "ui/core/chosen_edit_item.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_labels.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/subdialog_proc.h"
#include "ui/core/uiu_text_rules.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/class_handler.h"
#include "ui/pages/page_items.h"
#include "win/commctrl.h"
#include "win/gdi_raster.h"
#include "win/windows.h"

namespace {

// Each binding in this file is declared with both flags, so a setting added to a dialog here
// should normally take this value too.
constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
// The item records hold a pointer to their flag word, not the word itself. That is why these two
// are named objects with static storage and are passed as &kLabelFollows and &kKeepEnabled.
constexpr WORD kLabelFollows = ITEM_FLAG_LABEL_FOLLOWS;
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;
// The kText and kCaption values are resource string ids. Where one is formatted, the arguments are
// positional, so the order at the call and the inserts in the string must change together.
constexpr UINT kCaptionWarning = 265;
constexpr UINT kTextNone = 306;
constexpr UINT kTextJobNeeds = 701;
constexpr UINT kTextJoin = 706;
constexpr UINT kTextChanged = 711;
constexpr UINT kTextBoxRange = 446;
constexpr UINT kTextNameRequired = 4723;
constexpr UINT kTextPasscodeLabel = 9431;
constexpr UINT kTextPasscodeExactLabel = 9432;
constexpr LONG kPasscodeAccessKey = 9142;
// The four passcode lengths go into maxChars of the specs below. From there they set the edit
// limit and the upper bound of the digit warnings, so a length is changed here and nowhere else.
constexpr LONG kShortPasscode = 4;
constexpr LONG kLongPasscode = 12;
constexpr LONG kShortBoxPasscode = 4;
constexpr LONG kLongBoxPasscode = 20;
// Buffer sizes in characters, terminator included. kLabelChars covers the passcode label built at
// set-active, kMessageChars a formatted warning.
constexpr int kLabelChars = 257;
constexpr int kMessageChars = 512;

// ---- Edit field records ---------------------------------------------------------------------------------------

constexpr LONG kDigits[] = {9219, 0};
// These lists end with a 0 entry. kDigits is passed to the validator as the allowed single set and
// this one as the allowed double set, so the two are used as a pair.
constexpr LONG kNoDouble[] = {9233, 0};
constexpr LONG kTextSingle[] = {9279, 0};
constexpr LONG kTextDouble[] = {9280, 0};

// The last member is the id of the character or length warning. RefuseDocumentName tests for 425
// by value because that string takes five inserts where the other ids take three; a new id here
// needs its argument list checked there.
const TextRule gLongTextRule = {kTextSingle, kTextDouble, nullptr, nullptr, 425};
const TextRule gShortTextRule = {kTextSingle, kNoDouble, nullptr, nullptr, 445};
// PAGE_NONE: the rule brings no warning of its own. The passcode handlers build theirs through
// PasscodeLengthText, with the field's name and the permitted number of digits.
const TextRule gDigitRule = {kDigits, kNoDouble, nullptr, nullptr, PAGE_NONE};
// A refused box number is reported by RefuseBoxNumber with kTextBoxRange, which gives the range,
// and not with the id in this rule.
const TextRule gBoxRule = {kDigits, kNoDouble, nullptr, nullptr, 4726};
const NumberFormat gWholeNumber = {0, 0};

// The long and short specs come in pairs. The item handler picks one of the pair again for each
// message, from the model's capability flags, which is why the item records of these fields carry
// no class data.
const EditSpec gUserIdLong = {0x302, 24, &gLongTextRule, nullptr, 0xFF, nullptr};
const EditSpec gUserIdShort = {0x302, 8, &gShortTextRule, nullptr, 0xFF, nullptr};
const EditSpec gPasscodeShort = {0x602, kShortPasscode, &gDigitRule, nullptr, 0xFF, nullptr};
const EditSpec gPasscodeLong = {0x2602, kLongPasscode, &gDigitRule, nullptr, 0xFF, nullptr};
const EditSpec gBoxPasscodeShort = {0x602, kShortBoxPasscode, &gDigitRule, nullptr, 0xFF, nullptr};
const EditSpec gBoxPasscodeLong = {0x2602, kLongBoxPasscode, &gDigitRule, nullptr, 0xFF, nullptr};
const EditSpec gNameLong = {0x202, 24, &gLongTextRule, nullptr, 0xFF, nullptr};
const EditSpec gNameShort = {0x202, 12, &gShortTextRule, nullptr, 0xFF, nullptr};
// A time field takes two characters and is checked as an unsigned whole number, so it has a number
// format in place of a text rule.
const EditSpec gTimeSpec = {EDIT_FLAG_NUMBER | EDIT_FLAG_NO_SIGN, 2, nullptr, &gWholeNumber, 0xFF, nullptr};
const EditSpec gBoxSpec = {0x102, 3, &gBoxRule, nullptr, 0x35, nullptr};
// The item's class data is the address of a pointer to the spec, one level more than the spec
// itself. dlg_CheckBoxNumber dereferences it that way, so passing &gBoxSpec directly in the table
// would make it read the spec's bytes as a pointer.
const EditSpec* const gTimeCell = &gTimeSpec;
const EditSpec* const gBoxCell = &gBoxSpec;

// ---- Tables ----------------------------------------------------------------------------------------------------

constexpr SettingBinding kUserId[] = {{JOB_SETTING_USER_ID, kEvalAll}};
// The order matters: index 0 is the plain passcode, index 1 the protected one.
// dlg_PasscodeEditProc makes one of them active by index, 1 where the model takes long passcodes.
constexpr SettingBinding kPasscode[] = {{JOB_SETTING_PASSCODE, kEvalAll}, {JOB_SETTING_PASSCODE_PROTECTED, kEvalAll}};
// The hour's edit field and its spin control share this binding, so both work on the same stored
// value; the minute is set up the same way.
constexpr SettingBinding kHour[] = {{JOB_SETTING_HOUR, kEvalAll}};
constexpr SettingBinding kMinute[] = {{JOB_SETTING_MINUTE, kEvalAll}};
constexpr SettingBinding kBox[] = {{JOB_SETTING_BOX, kEvalAll}};
// Same order as kPasscode: 0 plain, 1 protected. dlg_BoxPasscodeEditProc relies on it.
constexpr SettingBinding kBoxPasscode[] = {{JOB_SETTING_BOX_PASSCODE, kEvalAll},
                                           {JOB_SETTING_BOX_PASSCODE_PROTECTED, kEvalAll}};
constexpr SettingBinding kChoice[] = {{JOB_SETTING_CHOICE, kEvalAll}};
constexpr SettingBinding kDocumentName[] = {{JOB_SETTING_DOCUMENT_NAME, kEvalAll}};
constexpr ListSpec kChoiceList = {LIST_KIND_OPTIONS, 0, 0, 0, nullptr, nullptr, nullptr};
constexpr SpinSpec kSpin = {0};
constexpr ButtonSpec kOkButton = {BUTTON_ACTION_OK, nullptr};
constexpr ButtonSpec kDefaultsButton = {BUTTON_ACTION_DEFAULTS, nullptr};

// The records from here to kDefaultsItem are copied into several tables, so a change reaches each
// dialog that lists them: the user id is in 22 and 42, the choice and the name are in all four.
constexpr PageItemRecord kUserIdItem = {JOB_CONTROL_USER_ID, 1, kUserId, CTL_CLASS_EDIT, dlg_UserIdEditProc, nullptr,
                                        1545, 9209, &kLabelFollows};
constexpr PageItemRecord kChoiceItem = {JOB_CONTROL_CHOICE, 1, kChoice, CTL_CLASS_COMBO, dlg_JobDetailComboProc,
                                        &kChoiceList, 1547, 9210, nullptr};
constexpr PageItemRecord kNameItem = {JOB_CONTROL_DOCUMENT_NAME, 1, kDocumentName, CTL_CLASS_EDIT,
                                      dlg_DocumentNameEditProc, nullptr, 1548, 9211, nullptr};
// Used by dialogs 22, 42 and 43. Dialog 44 has an OK record of its own because its handler must
// first check the document name.
constexpr PageItemRecord kOkItem = {PAGE_CONTROL_OK, 0, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_JobDetailOkProc,
                                    &kOkButton, PAGE_NONE, PAGE_NONE, &kKeepEnabled};
constexpr PageItemRecord kDefaultsItem = {PAGE_CONTROL_DEFAULTS, 0, nullptr, CTL_CLASS_PUSH_BUTTON,
                                          sheet_RestoreDefaultsProc, &kDefaultsButton, PAGE_NONE, PAGE_NONE,
                                          &kKeepEnabled};

// The passcode has no label control in its record. Its label states the number of digits, which
// depends on the model, so dlg_PasscodeEditProc writes the label and shows or hides it itself.
const PageItemRecord kItems22[] = {
    kUserIdItem,
    {JOB_CONTROL_PASSCODE, 2, kPasscode, CTL_CLASS_EDIT, dlg_PasscodeEditProc, nullptr, PAGE_NONE, PAGE_NONE,
     &kLabelFollows},
    kChoiceItem, kNameItem, kOkItem, kDefaultsItem};
const PageItemRecord kItems42[] = {kUserIdItem, kChoiceItem, kNameItem, kOkItem, kDefaultsItem};
// Each spin control follows its edit field and binds the same setting. The edit records carry the
// number spec; the spin records carry none, since the spin handler takes its range from the active
// binding.
const PageItemRecord kItems43[] = {
    {JOB_CONTROL_HOUR, 1, kHour, CTL_CLASS_EDIT, dlg_TimeEditProc, &gTimeCell, 3370, 9022, nullptr},
    {3372, 1, kHour, CTL_CLASS_SPIN, dlg_TimeSpinProc, &kSpin, PAGE_NONE, PAGE_NONE, nullptr},
    {JOB_CONTROL_MINUTE, 1, kMinute, CTL_CLASS_EDIT, dlg_TimeEditProc, &gTimeCell, 3373, 9023, nullptr},
    {3375, 1, kMinute, CTL_CLASS_SPIN, dlg_TimeSpinProc, &kSpin, PAGE_NONE, PAGE_NONE, nullptr},
    kChoiceItem, kNameItem, kOkItem};
// The box number and its passcode have fixed label controls here (1551 and 1556). RefuseBoxNumber
// reads the box label through the record to name the field in its warning.
const PageItemRecord kItems44[] = {
    {JOB_CONTROL_BOX, 1, kBox, CTL_CLASS_EDIT, dlg_BoxNumberEditProc, &gBoxCell, 1551, 9070, nullptr},
    {JOB_CONTROL_BOX_PASSCODE, 2, kBoxPasscode, CTL_CLASS_EDIT, dlg_BoxPasscodeEditProc, nullptr, 1556, 9071,
     nullptr},
    kChoiceItem, kNameItem,
    {PAGE_CONTROL_OK, 0, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_BoxJobOkProc, &kOkButton, PAGE_NONE, PAGE_NONE,
     &kKeepEnabled}};

// Pairs of control id and help id, closed by {0, 0}. Controls that belong together lead to one
// topic, as 1545 and 1549 do to 90010; a control added to a dialog needs a pair here as well.
constexpr HelpMapEntry kHelp22[] = {{1545, 90010}, {1549, 90010}, {1546, 90020}, {1550, 90020}, {1547, 90030},
                                    {1553, 90030}, {1548, 90060}, {1552, 90060}, {1554, 90070}, {1092, 1520},
                                    {1091, 1530},  {1090, 1540},  {1341, 7777},  {0, 0}};
constexpr HelpMapEntry kHelp42[] = {{1545, 90010}, {1549, 90010}, {1547, 90030}, {1553, 90030}, {1548, 90060},
                                    {1552, 90060}, {1554, 90070}, {1092, 1520},  {1091, 1530},  {1090, 1540},
                                    {1341, 7777},  {0, 0}};
constexpr HelpMapEntry kHelp43[] = {{3370, 90130}, {3371, 90130}, {3372, 90130}, {3373, 90140}, {3374, 90140},
                                    {3375, 90140}, {1547, 90030}, {1553, 90030}, {1548, 90060}, {1552, 90060},
                                    {1554, 90070}, {1092, 1520},  {1091, 1530},  {1341, 7777},  {0, 0}};
constexpr HelpMapEntry kHelp44[] = {{1551, 90120}, {1557, 90120}, {1559, 90120}, {1556, 90110}, {1558, 90110},
                                    {1560, 90110}, {1547, 90030}, {1553, 90030}, {1548, 90060}, {1552, 90060},
                                    {1554, 90070}, {1092, 1520},  {1091, 1530},  {1341, 7777},  {0, 0}};

// The row count is deduced from the array type, so a pointer passed by mistake does not compile
// instead of giving a wrong count.
template <size_t N>
constexpr DWORD CountOf(const PageItemRecord (&)[N])
{
  return static_cast<DWORD>(N);
}

// A sub-dialog's procedure: the page-kind-4 handler of the message, with the detail initialisation.
template <LONG Index>
constexpr DLGPROC JobDialogProc = &sheet_SubDialogProc<Index, dlg_OnInitJobDetailDialog>;

// The 22 here must equal the index dlg_JobDialog22Proc is instantiated with, as must 42, 43 and 44
// below. With different numbers the definition and the message handling would refer to different
// pages.
const DialogDefinition kDefinition22 = {533, dlg_JobDialog22Proc, 22, PAGE_NONE, 0};
const DialogDefinition kDefinition42 = {3340, dlg_JobDialog42Proc, 42, PAGE_NONE, 0};
const DialogDefinition kDefinition43 = {3377, dlg_JobDialog43Proc, 43, PAGE_NONE, 0};
const DialogDefinition kDefinition44 = {3400, dlg_JobDialog44Proc, 44, PAGE_NONE, 0};

// ---- Small helpers -----------------------------------------------------------------------------------------

bool HasFlag(const ItemContext* context, DWORD capability)
{
  // The capabilities belong to the sheet and are looked up through the page window, so the
  // handlers can ask at each message without keeping a copy.
  return uiu_HasModelFlag(sheet_GetPageState(context->pageWindow), capability) != 0;
}

// Decides three things that must agree: the spec, the active binding index, and the setting
// dlg_ClearPasscodeIfNoUser empties.
bool LongPasscodes(const ItemContext* context) { return HasFlag(context, JOB_CAP_LONG_PASSCODES); }

// An unreadable job type counts as 0, a value for which dlg_JobDetailDialogFor has no dialog.
LONG JobType(const ItemContext* context)
{
  LONG type = 0;
  return ui_ReadSetting(context->settings, context->printerData, JOB_SETTING_TYPE, &type) ? type : 0;
}

// The moments at which Dimmed applies the low-integrity rule and dlg_DocumentNameEditProc dims an
// unused name. Both use this test so that they act on the same messages.
bool IsDimMoment(UINT message, LPARAM lParam)
{
  const UINT code = ctl_NotifyCode(message, lParam);
  return message == PAGE_MSG_REFRESH || code == PSN_SETACTIVE || message == PAGE_MSG_SUBDIALOG_CANCEL;
}

// After the class handler: the low-integrity rule at set-active, refresh and Cancel.
LONG_PTR Dimmed(ItemContext* context, UINT message, LPARAM lParam, const PageItemRecord* item, LONG_PTR result)
{
  // Callers pass the class handler's call as the argument `result`, so it has already run when the
  // control is disabled here. In the opposite order the handler could enable the control again.
  if (context != nullptr && item != nullptr && IsDimMoment(message, lParam)) dlg_DimIfLowIntegrity(context, item);
  return result;
}

// EM_LIMITTEXT restricts what the user types or pastes. It neither cuts text already in the field
// nor text set by the program, so the length checks elsewhere are still needed.
void LimitText(const ItemContext* context, LONG controlId, DWORD maximum)
{
  SendDlgItemMessageW(context->pageWindow, controlId, EM_LIMITTEXT, maximum, 0);
}

void ShowWarning(const ItemContext* context, LPCWSTR text)
{
  // A null text shows nothing, so a caller may pass on a text that could not be formatted.
  if (text != nullptr) {
    (void)uiu_ShowMessage(context->pageWindow, kCaptionWarning, nullptr, MB_OK | MB_ICONWARNING, UIU_NO_STRING, text);
  }
}

// The current job type's text without its description, new (GlobalFree); an empty text when there is none.
WCHAR* JobTypeLabel(const ItemContext* context)
{
  const WCHAR* label = nullptr;
  const WCHAR* current = nullptr;
  (void)sheet_GetSettingLabel(context, JOB_SETTING_TYPE, &label);  // keeps the list of 334 cached
  // The text of an option is its label, a carriage return and a description; dlg_CopyOptionLabel
  // keeps the part before the last carriage return.
  WCHAR* out = nullptr;
  if (sheet_GetCurrentOptionText(context, JOB_SETTING_TYPE, &current) && dlg_CopyOptionLabel(current, &out)) return out;
  // GPTR zeroes the memory, so a single character is already an empty string. This allocation can
  // fail too, and the callers test the result for null before they format or free it.
  return static_cast<WCHAR*>(GlobalAlloc(GPTR, sizeof(WCHAR)));
}

// Returns an empty string, not null, when the model gives the setting no label. FieldName tests
// the first character for that case, and the other callers can pass the result straight to the
// formatter.
LPCWSTR SettingLabel(const ItemContext* context, WORD settingId)
{
  const WCHAR* label = nullptr;
  return sheet_GetSettingLabel(context, settingId, &label) ? label : u"";
}

// These two and kDocumentNameLabel are the dialog controls FieldName reads when the setting has no
// label of its own.
constexpr LONG kUserIdLabel = 1545;
constexpr LONG kBoxPasscodeLabel = 1556;
constexpr int kNameChars = 128;

// The name a warning gives a field: the setting's label, else the field's label on the dialog without its access
// key, closing colon and bracketed note ("暗証番号(1～4桁)(&M):" is "暗証番号"); the model names none of these free
// texts, and a warning must still say which field it means.
const WCHAR* FieldName(const ItemContext* context, WORD settingId, LONG labelControl, WCHAR (&out)[kNameChars])
{
  // With a label from the model, the returned pointer is that label and `out` stays untouched.
  // Callers must therefore use the return value and not the buffer, and must keep the buffer alive
  // as long as they use the name.
  const WCHAR* label = SettingLabel(context, settingId);
  if (label[0] != 0) return label;
  // Zeroed first, so that a missing label control gives an empty name and not stray characters.
  WCHAR raw[kNameChars] = {};
  (void)GetDlgItemTextW(context->pageWindow, labelControl, raw, kNameChars);
  int n = 0;
  for (int i = 0; raw[i] != 0 && n < kNameChars - 1; ++i) {
    // Drops the ampersand that marks an access key and keeps one of a doubled pair. In "A&&B" the
    // first ampersand is followed by another and stays; the second is followed by B and goes,
    // which leaves "A&B".
    if (raw[i] == u'&' && raw[i + 1] != u'&') continue;
    out[n++] = raw[i];
  }
  out[n] = 0;
  // Cutting a note can bring another note, a colon or a space to the end, so the loop runs until a
  // pass cuts nothing. "Name(1-4)(M):" loses ":" and "(M)" in the first pass and "(1-4)" in the
  // second, and ends as "Name".
  for (bool cut = true; cut && n > 0;) {
    cut = false;
    while (n > 0 && (out[n - 1] == u':' || out[n - 1] == u' ' || out[n - 1] == u'\uFF1A')) out[--n] = 0;
    // Both the half-width and the full-width bracket close a note, as both colons are stripped
    // above.
    if (n > 0 && (out[n - 1] == u')' || out[n - 1] == u'\uFF09')) {
      int open = n - 1;
      while (open > 0 && out[open] != u'(' && out[open] != u'\uFF08') --open;
      // Position 0 means that no opening bracket was found or that the whole text is in brackets.
      // Either way nothing is cut, so the warning does not end up with an empty name.
      if (open > 0) {
        n = open;
        out[n] = 0;
        cut = true;
      }
    }
  }
  return out;
}

// A passcode holds digits only; an empty one is left to the length check. True when the field holds another
// character: it would be stored as nothing or cut, and the job could not be released with what was typed.
bool HoldsNonDigit(const ItemContext* context, LONG controlId)
{
  // The buffer is zeroed, so a missing control reads as empty and is not refused.
  WCHAR text[kNameChars] = {};
  GetDlgItemTextW(context->pageWindow, controlId, text, kNameChars);
  // The validator returns non-zero for text it accepts, so 0 here means a character outside
  // kDigits, with blanks refused as well.
  return text[0] != 0 && uiu_ValidateTextChars(text, kDigits, kNoDouble, nullptr, nullptr, UIU_TEXT_NO_BLANK, 0) == 0;
}

// A passcode field that holds another character than digits, when it is left or at OK: the last passcode it took
// is put back first (so that its losing the focus to the box finds digits), then the warning names the field and
// its digits, once, and the field keeps the focus.
// Refuses what the field holds with the warning `text` (GlobalFree, may be null): the last text it took first,
// then the warning, once, and the field keeps the focus.
void RefuseText(ItemContext* context, const PageItemRecord* item, const EditSpec& spec, WCHAR* text)
{
  (void)ctl_RestoreStoredText(context, item);
  // The old text has to be on screen before the warning opens. The message box takes the focus,
  // the field's EN_KILLFOCUS then runs its handler again, and that handler must find acceptable
  // text.
  EditSpec shown = spec;
  (void)ctl_ShowEditValue(context, item, &shown);
  (void)ctl_RefuseField(context->pageWindow, item->controlId, nullptr, UIU_NO_STRING, text);
  // The text belongs to this function from the call on; callers must not use or free it
  // afterwards.
  if (text != nullptr) GlobalFree(text);
}

// The warning of a passcode's digits (GlobalFree, null on a failure).
WCHAR* PasscodeLengthText(const ItemContext* context, WORD settingId, LONG labelControl, LONG minimum, LONG maximum)
{
  // FieldName may return this buffer, so it has to live until the text is formatted below.
  WCHAR name[kNameChars] = {};
  WCHAR* text = nullptr;
  return uiu_FormatLengthRange(&text, kMessageChars, UIU_STRING_DIGITS_RANGE, UIU_STRING_DIGITS_EXACT,
                               FieldName(context, settingId, labelControl, name), minimum, maximum) != 0
             ? text
             : nullptr;
}

// The upper bound comes from the spec in use: 4 or 12 digits for the passcode of a print job, 4 or
// 20 for that of a box. The lower bound comes from the caller, because the box passcode has no
// setting for it.
void RefuseNonDigitPasscode(ItemContext* context, const PageItemRecord* item, const EditSpec& spec, WORD settingId,
                            LONG labelControl, LONG minimum)
{
  RefuseText(context, item, spec,
             PasscodeLengthText(context, settingId, labelControl, minimum, static_cast<LONG>(spec.maxChars)));
}

constexpr LONG kDocumentNameLabel = 1548;
constexpr LONG kChoiceApplicationName = 1;  // setting 335: the name the application gives the document

// The document name's own refusal: the model gives its text no range, and its length starts at 0 for every job
// type but the box job, which needs a name. True when the field was refused.
bool RefuseDocumentName(ItemContext* context, const PageItemRecord* item, const EditSpec& spec, LONG jobType)
{
  // A dimmed name is not used: there is nothing to refuse.
  if (!IsWindowEnabled(GetDlgItem(context->pageWindow, item->controlId))) return false;
  // The field is read for the verdict alone, so the text that comes with it is freed at once.
  // Results other than EDIT_INVALID go on to the class handler, which does the storing.
  EditReading reading{};
  const int read = ctl_ReadEditValue(context, item, &reading, &spec, 1);
  if (reading.text != nullptr) GlobalFree(reading.text);
  if (read != EDIT_INVALID) return false;
  WCHAR name[kNameChars] = {};
  const WCHAR* field = FieldName(context, JOB_SETTING_DOCUMENT_NAME, kDocumentNameLabel, name);
  // dlg_DocumentNameEditProc writes the same bound into the setting's first option at set-active.
  // The two must agree, or the warning would name a minimum other than the one applied.
  const LONG minimum = jobType == JOB_TYPE_BOX ? 1 : 0;
  const auto maximum = static_cast<LONG>(spec.maxChars);
  const TextRule* rule = spec.textRule;
  const LONG warning = rule != nullptr ? rule->warningId : PAGE_NONE;
  WCHAR* text = nullptr;
  // Room for maxChars characters and the terminator. GetDlgItemTextW returns the number copied
  // without the terminator, and resize trims the string to that.
  std::u16string typed(spec.maxChars + 1, u'\0');
  typed.resize(static_cast<size_t>(
      GetDlgItemTextW(context->pageWindow, item->controlId, typed.data(), static_cast<int>(spec.maxChars + 1))));
  // A name of a fitting length refused for a character is told which characters the field takes.
  if (rule != nullptr && warning != PAGE_NONE &&
      ctl_HoldsRefusedCharacter(typed.c_str(), rule->singleAllowed, rule->doubleAllowed, rule->singleForbidden,
                                rule->doubleForbidden) &&
      ctl_FormatCharacterWarning(field, rule->singleAllowed, rule->doubleAllowed, rule->singleForbidden, &text)) {
    // This branch has the more exact warning, so it returns before the length warning is
    // formatted; going on would overwrite `text` and lose the first allocation.
    RefuseText(context, item, spec, text);
    return true;
  }
  // For a box job with the long rule the inserts are the field name, 1, 24, 24 and 12. The short
  // rule's string takes the name, the minimum and 12.
  if (warning == 425) {
    (void)uiu_FormatResourceString(nullptr, &text, kMessageChars, 425, {field, minimum, maximum, maximum, maximum / 2});
  } else if (warning != PAGE_NONE) {
    (void)uiu_FormatResourceString(nullptr, &text, kMessageChars, static_cast<UINT>(warning), {field, minimum, maximum});
  }
  // When no text could be formatted it is null here. The field is still refused and gets its last
  // text back, just without words.
  RefuseText(context, item, spec, text);
  return true;
}

// "label : text" through the positional formatter, at most 127 characters; an empty text when it cannot be had.
WCHAR* JoinLabel(LPCWSTR label, LPCWSTR text)
{
  WCHAR* joined = nullptr;
  // The size given to the formatter includes the terminator, hence the + 1.
  if (uiu_FormatResourceString(nullptr, &joined, JOB_JOIN_CHARS + 1, kTextJoin, {label, text}) != 0) return joined;
  // An empty string stands in when the formatter fails. It can be null if memory runs out, which
  // both callers check.
  return static_cast<WCHAR*>(GlobalAlloc(GPTR, sizeof(WCHAR)));
}

// PSN_RESET of the required fields: the reset when the model requires the field and it is empty.
void ResetIfRequiredEmpty(ItemContext* context, LONG controlId)
{
  // JOB_CAP_FIELDS_OPTIONAL turns this reset off along with the checks for an empty user id, an
  // empty box number and the passcode's length at OK. On such models Cancel leaves the job type as
  // it is.
  if (!HasFlag(context, JOB_CAP_FIELDS_OPTIONAL) && dlg_IsControlTextEmpty(context, controlId)) {
    (void)dlg_ResetJobTypeOnCancel(context);
  }
}

// The box number maximum: 500, or the number after the last carriage return of the text of option 1 of 435.
LONG BoxMaximum(const ItemContext* context)
{
  const OptionList* list = sheet_FindOptionList(context, JOB_SETTING_BOX);
  // Index 1 is the second entry, since the list counts from 0. Its description is the part after
  // the last carriage return: a text ending in "\r300" gives a maximum of 300.
  const OptionItem* option = list != nullptr ? ddm_OptionListItem(list, 1) : nullptr;
  LPCWSTR description = option != nullptr ? ctl_OptionDescription(option->text) : nullptr;
  char* ansi = nullptr;
  int length = 0;
  DWORD maximum = 0;
  if (description == nullptr || !uiu_WideToAnsi(description, &ansi, &length)) return JOB_BOX_DEFAULT_MAXIMUM;
  // Zero would leave no valid number, and a value above 0x7FFFFFFF would turn negative as a LONG.
  // Both fall back to the default, so callers get at least 1.
  const bool parsed = uiu_ParseDecimal(ansi, &maximum) != 0 && maximum > 0 && maximum <= 0x7FFFFFFF;
  GlobalFree(ansi);
  // A missing list, a missing description, a failed conversion and an unusable number all end in
  // the default, so the box number has an upper bound in each case.
  return parsed ? static_cast<LONG>(maximum) : JOB_BOX_DEFAULT_MAXIMUM;
}

// Refuses the box number: the stored number goes back before the warning, which names the field by its label
// where the model gives the box number no name (the warning read "は1～500の範囲で…"), and the field gets the focus.
void RefuseBoxNumber(ItemContext* context, const PageItemRecord* item, const EditSpec* spec)
{
  EditTextRecord* record = ctl_GetEditTextRecord(context, item);
  WCHAR* message = nullptr;
  WCHAR name[kNameChars] = {};
  // While a warning for this field is already open, no second one is built. The message stays null
  // and the call just puts the stored number back.
  if ((record == nullptr || record->warningShown == 0) &&
      uiu_FormatResourceString(nullptr, &message, kMessageChars, kTextBoxRange,
                               {FieldName(context, JOB_SETTING_BOX, item->labelControlId, name),
                                static_cast<LONG>(1), BoxMaximum(context)}) == 0) {
    message = nullptr;
  }
  (void)ctl_ShowEditValue(context, item, spec);
  // Set before the warning opens. The message box takes the focus, and the EN_KILLFOCUS that
  // follows can lead back here through dlg_CheckBoxNumber; the flag stops that call from building
  // another message.
  if (record != nullptr) record->warningShown = 1;
  (void)ctl_RefuseField(context->pageWindow, item->controlId, nullptr, UIU_NO_STRING, message);
  if (record != nullptr) record->warningShown = 0;
  // Freed after ctl_RefuseField has returned, since the warning uses the text until then.
  if (message != nullptr) GlobalFree(message);
}

// OK with the box number empty where the model needs one: the edit class refuses the empty text without a word
// (it has no character to blame), and the dialog stayed open unexplained. It is refused as a number out of range
// is. True when the dialog stays open.
bool RefuseEmptyBox(ItemContext* context, const PageItemRecord* item)
{
  // A field that is missing or dimmed cannot be filled in by the user, so an empty one does not
  // keep the dialog open.
  HWND edit = GetDlgItem(context->pageWindow, item->controlId);
  if (edit == nullptr || !IsWindowEnabled(edit) || !dlg_IsControlTextEmpty(context, item->controlId)) return false;
  RefuseBoxNumber(context, item, &gBoxSpec);
  return true;
}

}  // namespace

// The count comes from the array itself, so a row added to the items above needs no second change
// here.
const PageItemTable kPage22Items = {kItems22, CountOf(kItems22), 90080, kHelp22, nullptr, 0};
const PageItemTable kPage42Items = {kItems42, CountOf(kItems42), 90150, kHelp42, nullptr, 0};
const PageItemTable kPage43Items = {kItems43, CountOf(kItems43), 90160, kHelp43, nullptr, 0};
const PageItemTable kPage44Items = {kItems44, CountOf(kItems44), 90170, kHelp44, nullptr, 0};

// The four dialogs hang on the same check setting, JOB_SETTING_DETAIL_CHECK; which of them opens
// is decided by the job type in dlg_JobDetailDialogFor.
const SubDialogSpec kJobDialog22 = {&kDefinition22, 1, JOB_SETTING_DETAIL_CHECK};
const SubDialogSpec kJobDialog42 = {&kDefinition42, 1, JOB_SETTING_DETAIL_CHECK};
const SubDialogSpec kJobDialog43 = {&kDefinition43, 1, JOB_SETTING_DETAIL_CHECK};
const SubDialogSpec kJobDialog44 = {&kDefinition44, 1, JOB_SETTING_DETAIL_CHECK};

// The job types do not follow the page numbers: type 3 opens dialog 44 (the box) and type 4 opens
// dialog 43 (the time). A type without details gives null, which the caller has to test for.
const SubDialogSpec* dlg_JobDetailDialogFor(LONG jobType)
{
  switch (jobType) {
    case 1: return &kJobDialog22;
    case 2: return &kJobDialog42;
    case 3: return &kJobDialog44;
    case 4: return &kJobDialog43;
    default: return nullptr;
  }
}

// The template instances are private to this file. These four plain functions give them linkable
// names, and the dialog definitions above store their addresses.
INT_PTR dlg_JobDialog22Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  return JobDialogProc<22>(page, message, wParam, lParam);
}
INT_PTR dlg_JobDialog42Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  return JobDialogProc<42>(page, message, wParam, lParam);
}
INT_PTR dlg_JobDialog43Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  return JobDialogProc<43>(page, message, wParam, lParam);
}
INT_PTR dlg_JobDialog44Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  return JobDialogProc<44>(page, message, wParam, lParam);
}

// Fills lines greedily with whole clauses, measured in the control's own font. A clause ends after
// an ideographic full stop, an ideographic comma or a line feed. In a control 100 pixels wide,
// clauses of 60, 30 and 40 give a first line of 90 and a second of 40. A single clause wider than
// the control stays in one piece.
std::u16string dlg_BreakAtClauses(HWND control, LPCWSTR text)
{
  std::u16string whole = text != nullptr ? text : u"";
  RECT room{};
  HDC dc = control != nullptr ? GetDC(control) : nullptr;
  // Without a device context or a usable width nothing can be measured, and the text goes back
  // unbroken. The client rectangle starts at 0, so its right edge is the width.
  if (dc == nullptr || !GetClientRect(control, &room) || room.right <= 0) {
    if (dc != nullptr) ReleaseDC(control, dc);
    return whole;
  }
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  // A control without a font of its own answers WM_GETFONT with null and draws in the system font,
  // which a fresh device context already has selected; nothing is selected then and nothing needs
  // restoring.
  HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  const auto width = [&](const std::u16string& line) {
    SIZE size{};
    // A failed measurement counts as width 0, which adds the clause to the current line instead of
    // forcing a break.
    return GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size) ? size.cx : 0;
  };
  std::u16string lines;
  std::u16string line;
  size_t from = 0;
  while (from < whole.size()) {
    size_t to = whole.find_first_of(u"\u3002\u3001\n", from);
    // The + 1 keeps the punctuation with the clause it closes, so no line starts with it. It also
    // moves `from` forward by at least one character in each round, which ends the loop.
    to = to == std::u16string::npos ? whole.size() : to + 1;
    std::u16string clause = whole.substr(from, to - from);
    from = to;
    const bool ends = !clause.empty() && clause.back() == u'\n';
    // The line feed is taken off before measuring and added again below when the line is closed,
    // so it neither counts towards the width nor appears twice.
    if (ends) clause.pop_back();
    // The test for an empty line keeps an overlong first clause from putting a blank line in front
    // of itself.
    if (!line.empty() && width(line + clause) > room.right) {
      lines += line + u'\n';
      line.clear();
    }
    line += clause;
    if (ends) {
      lines += line + u'\n';
      line.clear();
    }
  }
  // The last line is added without a line feed; it is empty when the text ended in one.
  lines += line;
  // The previous font must be selected again before the context is released, because the control
  // still owns the one selected here.
  if (old != nullptr) SelectObject(dc, old);
  ReleaseDC(control, dc);
  return lines;
}

INT_PTR dlg_OnInitJobDetailDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                  DispatchFrame* frame)
{
  // The common initialisation runs first and its result is returned unchanged. The description
  // needs the context in the frame, so without one the dialog opens with the text from its
  // template.
  const INT_PTR result = sheet_OnInitSubDialog(page, message, wParam, lParam, pageIndex, frame);
  if (frame == nullptr || frame->context == nullptr) return result;
  const WCHAR* label = nullptr;
  const WCHAR* current = nullptr;
  (void)sheet_GetSettingLabel(frame->context, JOB_SETTING_TYPE, &label);
  if (sheet_GetCurrentOptionText(frame->context, JOB_SETTING_TYPE, &current)) {
    // The description is what follows the carriage return in the option text. It is broken to the
    // control's width here, once, when the dialog opens.
    LPCWSTR description = ctl_OptionDescription(current);
    SetDlgItemTextW(page, JOB_CONTROL_DESCRIPTION,
                    dlg_BreakAtClauses(GetDlgItem(page, JOB_CONTROL_DESCRIPTION), description).c_str());
  }
  return result;
}

// ---- Shared operations -------------------------------------------------------------------------------------

void dlg_DimIfLowIntegrity(ItemContext* context, const PageItemRecord* item)
{
  if (context == nullptr || item == nullptr || item->controlId == PAGE_NONE) return;
  const SheetState* state = sheet_GetPageState(context->pageWindow);
  // This can disable a control but does not enable one, so calling it again does no harm. A page
  // without a state is left alone.
  if (state != nullptr && state->integrityLevel == 0) EnableWindow(GetDlgItem(context->pageWindow, item->controlId), FALSE);
}

// Spaces count as content. The buffer is zeroed, so a control that does not exist reads as empty;
// a null context gives 0, so callers do not warn on it.
int dlg_IsControlTextEmpty(ItemContext* context, LONG controlId)
{
  if (context == nullptr) return 0;
  WCHAR text[JOB_TEXT_READ_CHARS] = {};
  GetDlgItemTextW(context->pageWindow, controlId, text, JOB_TEXT_READ_CHARS);
  return text[0] == 0 ? 1 : 0;
}

int dlg_CopyOptionLabel(LPCWSTR text, WCHAR** label)
{
  if (text == nullptr || label == nullptr) return 0;
  size_t length = std::char_traits<WCHAR>::length(text);
  // The search runs from the end, so the last carriage return is the one that counts: "a\rb\rc"
  // gives "a\rb". A text without one is copied whole.
  for (size_t i = length; i > 0; --i) {
    if (text[i - 1] == u'\r') {
      length = i - 1;
      break;
    }
  }
  // The extra character is the terminator, already zero because of GPTR. The caller frees the copy
  // with GlobalFree; on failure *label is not written.
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (length + 1) * sizeof(WCHAR)));
  if (copy == nullptr) return 0;
  for (size_t i = 0; i < length; ++i) copy[i] = text[i];
  *label = copy;
  return 1;
}

// Both fields are rewritten from the stored values, whichever of them the message was about.
// dlg_TimeSpinProc may pass a null context, which is why that is tested here.
void dlg_ShowTimeLeadingZero(ItemContext* context)
{
  if (context == nullptr) return;
  const struct {
    WORD setting;
    LONG control;
  } fields[] = {{JOB_SETTING_HOUR, JOB_CONTROL_HOUR}, {JOB_SETTING_MINUTE, JOB_CONTROL_MINUTE}};
  for (const auto& field : fields) {
    LONG value = 0;
    // Values from 10 up already have two digits and stay as the class handler showed them. A value
    // that is negative or cannot be read is passed over without stopping the other field.
    if (!ui_ReadSetting(context->settings, context->printerData, field.setting, &value) || value < 0 || value >= 10) {
      continue;
    }
    // For a stored 7 this gives "07". The range test above guarantees a single digit, so the sum
    // stays between '0' and '9'.
    const WCHAR text[3] = {u'0', static_cast<WCHAR>(u'0' + value), 0};
    SetDlgItemTextW(context->pageWindow, field.control, text);
  }
}

int dlg_ClearPasscodeIfNoUser(ItemContext* context)
{
  if (context == nullptr) return 0;
  // The same choice as the binding index in dlg_PasscodeEditProc, so the setting that is emptied
  // is the one the passcode field shows.
  const WORD id = LongPasscodes(context) ? JOB_SETTING_PASSCODE_PROTECTED : JOB_SETTING_PASSCODE;
  static const WCHAR kEmpty[] = u"";
  const WCHAR* text = kEmpty;
  BYTE slot[kDdmValueSlotBytes] = {};
  // A string setting's slot holds the address of the text, not its characters, so the pointer
  // itself is copied in. dlg_BoxJobOkProc reads a slot back the same way.
  std::memcpy(slot, &text, sizeof text);
  // The setter answers 0 on success, which is turned round here to this function's 1.
  return ddm_SetSettingById(id, context->settings, context->printerData, DDM_WSTR, sizeof kEmpty, slot) == 0 ? 1 : 0;
}

// Returns 0 for a null context or when the type could not be written, and 1 otherwise, including
// for an enforced type. A warning that cannot be formatted does not change the result, since the
// reset itself has been done.
int dlg_ResetJobTypeOnCancel(ItemContext* context)
{
  if (context == nullptr) return 0;
  // The job type is reset first, so that the warning names what it became; an enforced job type stays, and
  // nothing was changed to tell of.
  const ModelConfig* config = context->driver != nullptr ? context->driver->config : nullptr;
  if (config != nullptr && cfg_IsSettingEnforced(JOB_SETTING_TYPE, config)) return 1;
  if (!ui_WriteSettingOwnType(context->settings, context->printerData, JOB_SETTING_TYPE, 0)) return 0;
  WCHAR* type = JobTypeLabel(context);
  WCHAR* joined = JoinLabel(SettingLabel(context, JOB_SETTING_TYPE), type != nullptr ? type : u"");
  WCHAR* message = nullptr;
  // Needs `joined` but not `type`: without a type text the label is still joined with an empty
  // one, and the user learns that the setting changed.
  if (joined != nullptr &&
      uiu_FormatResourceString(nullptr, &message, kMessageChars, kTextChanged, {static_cast<LPCWSTR>(joined)}) != 0) {
    ShowWarning(context, message);
  }
  if (message != nullptr) GlobalFree(message);
  if (joined != nullptr) GlobalFree(joined);
  if (type != nullptr) GlobalFree(type);
  return 1;
}

// Returns 1 whether or not the warning could be built, because dlg_UserIdEditProc passes the value
// on as its answer to OK and 1 keeps the dialog open.
int dlg_WarnUserIdRequired(ItemContext* context)
{
  if (context == nullptr) return 1;
  WCHAR none[64] = {};
  (void)uiu_LoadString(kTextNone, none, 64);
  WCHAR name[kNameChars] = {};
  // Joins the field's name with the text of kTextNone. The warning then names the job type
  // setting, its current type and this pair, in that order.
  WCHAR* joined = JoinLabel(FieldName(context, JOB_SETTING_USER_ID, kUserIdLabel, name), none);
  WCHAR* type = JobTypeLabel(context);
  WCHAR* message = nullptr;
  if (joined != nullptr && type != nullptr &&
      uiu_FormatResourceString(nullptr, &message, kMessageChars, kTextJobNeeds,
                               {SettingLabel(context, JOB_SETTING_TYPE), static_cast<LPCWSTR>(type),
                                static_cast<LPCWSTR>(joined)}) != 0) {
    ShowWarning(context, message);
  }
  if (message != nullptr) GlobalFree(message);
  if (joined != nullptr) GlobalFree(joined);
  if (type != nullptr) GlobalFree(type);
  return 1;
}

// 1 lets the caller go on to the class handler, 0 means the number was refused and the warning has
// been given. With a maximum of 500, "1" and "500" pass while "0" and "501" are refused.
int dlg_CheckBoxNumber(ItemContext* context, const PageItemRecord* item, const EditSpec* const* cell)
{
  if (context == nullptr || item == nullptr) return 0;
  HWND page = context->pageWindow;
  HWND edit = GetDlgItem(page, item->controlId);
  if (edit == nullptr || !IsWindowEnabled(edit)) return 1;
  const EditSpec* spec = cell != nullptr ? *cell : nullptr;
  WCHAR text[JOB_TEXT_READ_CHARS] = {};
  GetWindowTextW(edit, text, JOB_TEXT_READ_CHARS);
  // An empty field passes here. Whether it may stay empty depends on the model and is decided by
  // RefuseEmptyBox at OK, so that merely leaving the field causes no warning.
  if (text[0] == 0) return 1;
  const TextRule* rule = spec != nullptr ? spec->textRule : nullptr;
  // A spec without a text rule refuses what was typed, since there is nothing to check it against.
  bool accepted = rule != nullptr && uiu_ValidateTextChars(text, rule->singleAllowed, rule->doubleAllowed,
                                                           rule->singleForbidden, rule->doubleForbidden,
                                                           UIU_TEXT_NO_BLANK, 0) != 0;
  if (accepted) {
    char* ansi = nullptr;
    int length = 0;
    DWORD number = 0;
    // The characters were checked first, so the parser sees digits alone. BoxMaximum returns at
    // least 1, so its conversion to DWORD cannot wrap.
    accepted = uiu_WideToAnsi(text, &ansi, &length) != 0 && uiu_ParseDecimal(ansi, &number) != 0 && number >= 1 &&
               number <= static_cast<DWORD>(BoxMaximum(context));
    if (ansi != nullptr) GlobalFree(ansi);
  }
  if (accepted) return 1;
  RefuseBoxNumber(context, item, spec);
  return 0;
}

// ---- Item handlers -----------------------------------------------------------------------------------------

LONG_PTR dlg_UserIdEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  // Without a page state the capability cannot be asked for, and the long form is taken.
  const bool longForm = sheet_GetPageState(context->pageWindow) == nullptr || HasFlag(context, JOB_CAP_LONG_TEXTS);
  const EditSpec& spec = longForm ? gUserIdLong : gUserIdShort;
  if (ctl_IsPageRefresh(message, lParam)) {
    LimitText(context, item->controlId, spec.maxChars);
    const LONG_PTR result = ctl_RunEditWithSpec(dlg_RunClassHandler, spec, context, message, wParam, lParam, item);
    // The test comes after the class handler, which puts the stored user id into the field. Before
    // it, the field could still hold older text and the passcode would be emptied or kept by
    // mistake.
    if (dlg_IsControlTextEmpty(context, item->controlId)) (void)dlg_ClearPasscodeIfNoUser(context);
    return Dimmed(context, message, lParam, item, result);
  }
  if (ctl_NotifyCode(message, lParam) == PSN_RESET) ResetIfRequiredEmpty(context, item->controlId);
  if (message == PAGE_MSG_SUBDIALOG_OK && !HasFlag(context, JOB_CAP_FIELDS_OPTIONAL) &&
      dlg_IsControlTextEmpty(context, item->controlId)) {
    // Returns before the class handler sees the OK, and the 1 keeps the dialog open.
    return dlg_WarnUserIdRequired(context);
  }
  return Dimmed(context, message, lParam, item,
                ctl_RunEditWithSpec(dlg_RunClassHandler, spec, context, message, wParam, lParam, item));
}

LONG_PTR dlg_PasscodeEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  HWND page = context->pageWindow;
  const bool longForm = LongPasscodes(context);
  const EditSpec& spec = longForm ? gPasscodeLong : gPasscodeShort;
  const LONG binding = longForm ? 1 : 0;
  // Spec, binding index and setting id all derive from longForm, so the length limit, the stored
  // setting and the name in the warnings match.
  const WORD settingId = item->bindings[binding].settingId;
  if (ctl_NotifyCode(message, lParam) == PSN_SETACTIVE) {
    LONG minimum = 0;
    (void)ui_ReadSetting(context->settings, context->printerData, JOB_SETTING_PASSCODE_MINIMUM, &minimum);
    WCHAR* text = nullptr;
    // Formats the label with the model's minimum and the spec's maximum. No field name is passed,
    // since this text is itself the label; the access key is added in the next step.
    if (uiu_FormatLengthRange(&text, kLabelChars, kTextPasscodeLabel, kTextPasscodeExactLabel, nullptr, minimum,
                              static_cast<LONG>(spec.maxChars)) != 0) {
      WCHAR label[kLabelChars] = {};
      if (sheet_BuildMnemonicLabel(sys_GetResourceModule(), label, kLabelChars, text, kPasscodeAccessKey,
                                   LABEL_IDS_SUFFIX, nullptr) != 0) {
        SetDlgItemTextW(page, JOB_CONTROL_PASSCODE_LABEL, label);
      }
      GlobalFree(text);
    }
  }
  if (ctl_IsPageRefresh(message, lParam)) {
    SHORT state = DISPLAY_SHOWN;
    // The label follows the display state of the passcode setting in use. The item record names no
    // label control, so nothing else in this table ties the two together.
    if (sheet_GetSettingDisplayState(page, settingId, &state, nullptr) != 0) {
      (void)ctl_ShowByState(GetDlgItem(page, JOB_CONTROL_PASSCODE_LABEL), state);
    }
    (void)sheet_SetActiveBindingIndex(page, item, binding);
    LimitText(context, item->controlId, spec.maxChars);
  }
  // Another character than digits is refused when the field is left, naming the field and its digits.
  const bool leaving = message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS;
  // This check stands before the class handler below, so text with other characters is put back
  // and never handed on to be stored.
  if ((leaving || message == PAGE_MSG_SUBDIALOG_OK) && HoldsNonDigit(context, item->controlId)) {
    LONG minimum = 0;
    (void)ui_ReadSetting(context->settings, context->printerData, JOB_SETTING_PASSCODE_MINIMUM, &minimum);
    RefuseNonDigitPasscode(context, item, spec, settingId, JOB_CONTROL_PASSCODE_LABEL, minimum);
    // At OK the 1 keeps the dialog open; when the field is merely left, the message counts as
    // handled with 0.
    return leaving ? 0 : 1;
  }
  if (message == PAGE_MSG_SUBDIALOG_OK && !HasFlag(context, JOB_CAP_FIELDS_OPTIONAL)) {
    int maximum = 0;
    int minimum = 0;
    // This checks the stored passcode, not the text in the field. Note the order of the results:
    // the maximum comes before the minimum.
    if (ddm_CheckSecurePrintPasscode(context->settings, context->printerData, longForm ? 1 : 0, &maximum,
                                     &minimum) == 0) {
      WCHAR* text = PasscodeLengthText(context, settingId, JOB_CONTROL_PASSCODE_LABEL, static_cast<LONG>(minimum),
                                       static_cast<LONG>(maximum));
      if (text != nullptr) {
        ShowWarning(context, text);
        GlobalFree(text);
      }
      // The dialog stays open even when the warning could not be formatted, so a passcode of the
      // wrong length is not accepted for lack of memory.
      return 1;
    }
  }
  return Dimmed(context, message, lParam, item,
                ctl_RunEditWithSpec(dlg_RunClassHandler, spec, context, message, wParam, lParam, item));
}

LONG_PTR dlg_BoxNumberEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  if (ctl_NotifyCode(message, lParam) == PSN_RESET) ResetIfRequiredEmpty(context, item->controlId);
  const bool killFocus = message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS;
  // Must come before the check below, which lets an empty field pass.
  if (message == PAGE_MSG_SUBDIALOG_OK && !HasFlag(context, JOB_CAP_FIELDS_OPTIONAL) && RefuseEmptyBox(context, item)) {
    return 1;
  }
  if (killFocus || message == PAGE_MSG_SUBDIALOG_OK) {
    // The typed number is checked before the edit class may store it.
    if (dlg_CheckBoxNumber(context, item, static_cast<const EditSpec* const*>(item->classData)) == 0) return 1;
    if (HasFlag(context, JOB_CAP_FIELDS_OPTIONAL)) {
      // gBoxSpec is const and shared, so the lenient flag goes on a copy. The copy lives until the
      // class handler returns.
      EditSpec lenient = gBoxSpec;
      lenient.flags |= EDIT_FLAG_LENIENT;
      // Dimmed is skipped here, because neither leaving the field nor OK is one of the moments it
      // acts on.
      return ctl_RunEditWithSpec(dlg_RunClassHandler, lenient, context, message, wParam, lParam, item);
    }
  }
  return Dimmed(context, message, lParam, item, dlg_RunClassHandler(context, message, wParam, lParam, item, classData));
}

LONG_PTR dlg_BoxPasscodeEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  const bool longForm = LongPasscodes(context);
  const EditSpec& spec = longForm ? gBoxPasscodeLong : gBoxPasscodeShort;
  if (ctl_IsPageRefresh(message, lParam)) {
    (void)sheet_SetActiveBindingIndex(context->pageWindow, item, longForm ? 1 : 0);
    // The binding is set and the length limited before the class handler at the end shows the
    // value, so the field is filled from the right setting.
    LimitText(context, item->controlId, spec.maxChars);
  }
  const bool leaving = message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS;
  if ((leaving || message == PAGE_MSG_SUBDIALOG_OK) && HoldsNonDigit(context, item->controlId)) {
    // The lower bound is a fixed 1, the upper 4 or 20. An empty box passcode is not refused here,
    // since HoldsNonDigit passes empty text.
    RefuseNonDigitPasscode(context, item, spec, item->bindings[longForm ? 1 : 0].settingId, kBoxPasscodeLabel, 1);
    return leaving ? 0 : 1;
  }
  return Dimmed(context, message, lParam, item,
                ctl_RunEditWithSpec(dlg_RunClassHandler, spec, context, message, wParam, lParam, item));
}

LONG_PTR dlg_DocumentNameEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  const LONG jobType = JobType(context);
  // A box job takes the long form of 24 characters on each model. Other jobs get it with
  // JOB_CAP_LONG_TEXTS and 12 characters without.
  const EditSpec& spec = jobType == JOB_TYPE_BOX || HasFlag(context, JOB_CAP_LONG_TEXTS) ? gNameLong : gNameShort;
  // The limit depends on the job type, so it is set again at each command from the dialog and not
  // just at refresh.
  if (ctl_IsPageRefresh(message, lParam) || message == WM_COMMAND) LimitText(context, item->controlId, spec.maxChars);
  const bool leaving = message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS;
  // Checked before the class handler, so that the refusal with its own wording comes first and the
  // handler then works on a name that was accepted.
  if ((leaving || message == PAGE_MSG_SUBDIALOG_OK) && RefuseDocumentName(context, item, spec, jobType)) {
    return leaving ? 0 : 1;
  }
  const LONG_PTR result = ctl_RunEditWithSpec(dlg_RunClassHandler, spec, context, message, wParam, lParam, item);
  if (ctl_NotifyCode(message, lParam) == PSN_SETACTIVE) {
    // The first option is the lower bound of the name's length: a name is required for a box job.
    OptionList* list = sheet_GetActiveOptionList(context->pageWindow, item);
    OptionItem* first = list != nullptr ? ddm_OptionListItem(list, 0) : nullptr;
    if (first != nullptr) {
      // The same 0 or 1 as in RefuseDocumentName. It is written into the option list, where the
      // value's type is taken from the list, or DDM_LONG when the list states none.
      const LONG minimum = jobType == JOB_TYPE_BOX ? 1 : 0;
      (void)ddm_StoreSettingValue(list->valueType != 0 ? list->valueType : static_cast<WORD>(DDM_LONG), first->value, &minimum);
    }
  }
  // Under the application's own document name the typed one goes nowhere: the field is dimmed, and its label
  // with it.
  if (IsDimMoment(message, lParam)) {
    HWND page = context->pageWindow;
    HWND field = GetDlgItem(page, item->controlId);
    LONG choice = 0;
    if (ui_ReadSetting(context->settings, context->printerData, JOB_SETTING_CHOICE, &choice) &&
        choice == kChoiceApplicationName) {
      // This branch just disables. Enabling the field again after another choice is left to the
      // class handler, which has already run above.
      EnableWindow(field, FALSE);
    }
    if (HWND label = GetDlgItem(page, item->labelControlId); label != nullptr && field != nullptr) {
      // Read after the field has been dimmed, so the label takes over the state just set.
      EnableWindow(label, IsWindowEnabled(field));
    }
  }
  return Dimmed(context, message, lParam, item, result);
}

LONG_PTR dlg_TimeEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          const PageItemRecord* item, const void* classData)
{
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  if (context == nullptr || item == nullptr) return result;
  bool rewrite = ctl_IsPageRefresh(message, lParam);
  if (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) {
    const EditTextRecord* record = ctl_GetEditTextRecord(context, item);
    // While the spin control is stepping, the text is left alone, because dlg_TimeSpinProc writes
    // the leading zero itself once the step is done.
    rewrite = record == nullptr || record->stepInProgress == 0;
  }
  if (rewrite) dlg_ShowTimeLeadingZero(context);
  return Dimmed(context, message, lParam, item, result);
}

LONG_PTR dlg_TimeSpinProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          const PageItemRecord* item, const void* classData)
{
  if (context != nullptr && item != nullptr && message == WM_VSCROLL && LOWORD(wParam) == SB_THUMBPOSITION) {
    LONG minimum = 0;
    LONG maximum = 0;
    // The stored value is read before the class handler overwrites it; comparing it with the new
    // position is what shows that the value was already at its limit.
    const SettingValue* current = sheet_GetActiveBindingValue(context, item);
    if (current != nullptr && sheet_GetItemValueRange(context, item, &minimum, &maximum) != 0) {
      // The position is in the high word of wParam and goes through SHORT so that a negative one
      // keeps its sign.
      const LONG position = static_cast<SHORT>(HIWORD(wParam));
      const LONG stored = ctl_ValueAsInt(current);
      LONG wrapped = position;
      // An arrow pressed at the end of the range reports the same end again, and that is taken as
      // the wish to wrap. With a range of 0 to 59, position 59 with 59 stored becomes 0, and 0
      // with 0 stored becomes 59. Position 59 with 58 stored is an ordinary step and stays.
      if (position == minimum && stored == minimum) {
        wrapped = maximum;
      } else if (position == maximum && stored == maximum) {
        wrapped = minimum;
      }
      if (wrapped != position) {
        // The control is moved and wParam rewritten as well. With one of the two left out, the
        // spin control and the stored value would differ after a wrap.
        SendDlgItemMessageW(context->pageWindow, item->controlId, UDM_SETPOS32, 0, wrapped);
        wParam = MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(wrapped));
      }
    }
  }
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  // After the class handler, which shows the new value without a leading zero.
  if (message == WM_VSCROLL) dlg_ShowTimeLeadingZero(context);
  return Dimmed(context, message, lParam, item, result);
}

LONG_PTR dlg_JobDetailComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData)
{
  return Dimmed(context, message, lParam, item, dlg_RunClassHandler(context, message, wParam, lParam, item, classData));
}

// No check is made here: the fields test themselves when their handlers receive
// PAGE_MSG_SUBDIALOG_OK, and an answer of 1 keeps the dialog open.
LONG_PTR dlg_JobDetailOkProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData)
{
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_BoxJobOkProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          const PageItemRecord* item, const void* classData)
{
  // The document name is required for a box job alone; other types go straight to the class
  // handler.
  if (context != nullptr && message == WM_COMMAND && JobType(context) == JOB_TYPE_BOX) {
    HWND page = context->pageWindow;
    HWND name = GetDlgItem(page, JOB_CONTROL_DOCUMENT_NAME);
    const PageItemRecord* nameItem =
        sheet_FindItemByControlId(page, sheet_GetContextPageIndex(context), JOB_CONTROL_DOCUMENT_NAME);
    EditTextRecord* record = nameItem != nullptr ? ctl_GetEditTextRecord(context, nameItem) : nullptr;
    // A dimmed name is not asked for, as when the application's own document name is chosen. An
    // open warning for the field suppresses a second one.
    if (name != nullptr && IsWindowEnabled(name) && dlg_IsControlTextEmpty(context, JOB_CONTROL_DOCUMENT_NAME) &&
        (record == nullptr || record->warningShown == 0)) {
      WCHAR text[kMessageChars] = {};
      if (uiu_LoadString(kTextNameRequired, text, kMessageChars) > 0) ShowWarning(context, text);
      const WCHAR* stored = nullptr;
      const SettingValue* value = nameItem != nullptr ? sheet_GetActiveBindingValue(context, nameItem) : nullptr;
      // The slot holds a pointer to the stored text, so its bytes are copied out into one. Without
      // an item or a value `stored` stays null and the field is left empty.
      if (value != nullptr) std::memcpy(&stored, value->value, sizeof stored);
      SetWindowTextW(name, stored != nullptr ? stored : u"");
      SetFocus(name);
      // The class handler is not called, so the button's OK action does not run and the dialog
      // stays open with the focus in the name field.
      return 1;
    }
  }
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}
