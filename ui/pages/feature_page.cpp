// The feature list page and its font-options and unit-choice dialogs: item tables and item handlers.
#include "ui/pages/feature_page.h"

#include <iterator>
#include <string>

#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/system_utils.h"
#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/page_engine.h"
#include "ui/core/pic_core.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/tray_list.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/page_items.h"
#include "ui/pages/version_dialog.h"
#include "win/commctrl.h"
#include "win/windows.h"
#if !defined(MIREL_BUILD_FAX)
#include "ui/print/print_device_pages.h"
#endif

namespace {

// ---- Class data ------------------------------------------------------------------------------------------------

constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
// These flags are named constants because Item takes a pointer to a WORD for its last argument; as
// namespace-scope objects they outlive the records that point at them.
constexpr WORD kFlagKeepEnabled = ITEM_FLAG_KEEP_ENABLED;
constexpr WORD kFlagLabelFollows = ITEM_FLAG_LABEL_FOLLOWS;

// The features of the list, the value combo and the description, in binding order; the last binding stands for
// "no value to choose".
constexpr SettingBinding kFeatureBindings[] = {
    {1859, kEvalAll}, {1860, kEvalAll}, {457, kEvalAll},  {1332, kEvalAll}, {1324, kEvalAll}, {474, kEvalAll},
    {1355, kEvalAll}, {1333, kEvalAll}, {440, kEvalAll},  {1321, kEvalAll}, {1331, kEvalAll}, {1336, kEvalAll},
    {1341, kEvalAll}, {1350, kEvalAll}, {469, kEvalAll},  {1359, kEvalAll}, {1854, kEvalAll}, {1318, kEvalAll},
    {1307, kEvalAll}, {1310, kEvalAll}, {1316, kEvalAll}, {455, kEvalAll},  {454, kEvalAll},  {1293, kEvalAll},
    {1294, kEvalAll}, {1284, kEvalAll}, {1302, kEvalAll}, {330, kEvalAll},  {1319, kEvalAll}, {443, kEvalAll},
    {345, kEvalAll},  {1325, kEvalAll}, {386, kEvalAll},  {1342, kEvalAll}, {464, kEvalAll},  {1343, kEvalAll},
    {1861, kEvalAll}, {1344, kEvalAll}, {1345, kEvalAll}, {1862, kEvalAll}, {1351, kEvalAll}, {467, kEvalAll},
    {1356, kEvalAll}, {1358, kEvalAll}, {471, kEvalAll},  {476, kEvalAll},  {FEATURE_SETTING_NO_VALUE, 0},
};
// The list, the value combo and the description share this array. In the print build the list
// starts two entries later, so a position in the list is not the same position in the combo: 457
// is entry 0 there and entry 2 here. The handlers therefore pass setting ids between them, not
// indexes.
static_assert(std::size(kFeatureBindings) == 47);
constexpr LONG kFeatureBindingCount = static_cast<LONG>(std::size(kFeatureBindings));
// The list of the print build leaves out the first two features, 1859 and 1860: its fax options page has them.
#if defined(MIREL_BUILD_FAX)
constexpr LONG kListFirstBinding = 0;
constexpr ItemHandler kFeatureListHandler = dlg_FeatureListProc;
#else
// The list then has 47 - 2 = 45 bindings and starts at 457, while the combo and the description
// keep all 47.
constexpr LONG kListFirstBinding = 2;
constexpr ItemHandler kFeatureListHandler = dlg_FeatureListPrintProc;
#endif
// Stops the build when something is put in front of these two entries, since the offset above
// would then drop the wrong features from the print list.
static_assert(kFeatureBindings[0].settingId == 1859 && kFeatureBindings[1].settingId == 1860);

constexpr SettingBinding kBind1334[] = {{1334, kEvalAll}};
constexpr SettingBinding kBind1320[] = {{1320, kEvalAll}};
constexpr SettingBinding kBind458[] = {{458, kEvalAll}};
constexpr SettingBinding kBind5146[] = {{FEATURE_SETTING_NOTE_ON, kEvalAll}};
constexpr SettingBinding kBind5147[] = {{FEATURE_SETTING_NOTE_TEXT, kEvalAll}};
constexpr SettingBinding kBind456[] = {{456, kEvalAll}};
// Bound by both the range edit and spin 1760, so that the two work on one value.
constexpr SettingBinding kBind11[] = {{FEATURE_SETTING_RANGE, kEvalAll}};
constexpr SettingBinding kBind475[] = {{FEATURE_SETTING_SPLIT_PAGES, kEvalAll}};
constexpr SettingBinding kBind477[] = {{FEATURE_SETTING_SPLIT_SIZE, kEvalAll}};
constexpr SettingBinding kBind36910[] = {{36910, kEvalAll}};
constexpr SettingBinding kBind36900[] = {{36900, kEvalAll}};
constexpr SettingBinding kBind36911[] = {{36911, kEvalAll}};

// Shared by several combos on the page and in the sub-dialogs. dlg_FeatureValueComboProc needs
// other flags at times and changes a copy, which leaves the other users of this record alone.
const ListSpec kPlainCombo = {LIST_KIND_OPTIONS, 0, 0, 0, nullptr, nullptr, nullptr};
const ListSpec kFeatureRows = {LIST_KIND_ROWS, LIST_ROW_NAME | LIST_ROW_VALUE, 170, LIST_FLAG_DOUBLE_CLICK,
                               nullptr, nullptr, nullptr};
// Ties the description to the list control, whose bindings it shares.
const DescriptionSpec kFeatureDescription = {FEATURE_LIST};
const SpinSpec kSpinPlain = {0};
const ValueLabelSpec kStateLabel = {VALUE_LABEL_STATE_ONLY, PAGE_NONE};

const NumberFormat kWholeNumber = {0, 0};
const NumberFormat kOneDecimal = {1, 0};
const LONG kNoteSingleAllowed[] = {9220, 0};
// The note goes to the device as it is typed: letters only, no double-byte character.
const LONG kNoteDoubleAllowed[] = {9233, 0};
const TextRule kNoteRule = {kNoteSingleAllowed, kNoteDoubleAllowed, nullptr, nullptr, 738};

// Serves as the input limit of the edit and as the buffer size in dlg_HasRequiredText, which adds
// one for the terminator.
constexpr DWORD kNoteChars = 128;
const EditSpec kNoteEdit = {EDIT_FLAG_TEXT | EDIT_FLAG_NO_BLANK | EDIT_FLAG_LENIENT, kNoteChars, &kNoteRule, nullptr, 0xFF, nullptr};
const EditSpec kRangeEdit = {EDIT_FLAG_NUMBER | EDIT_FLAG_NO_SIGN, 5, nullptr, &kWholeNumber, 0xFF, nullptr};
const EditSpec kSplitPagesEdit = {EDIT_FLAG_NUMBER | EDIT_FLAG_NO_SIGN, 4, nullptr, &kWholeNumber, 0, nullptr};
const EditSpec kSplitSizeEdit = {EDIT_FLAG_NUMBER | EDIT_FLAG_NO_SIGN, 5, nullptr, &kWholeNumber, 0, nullptr};
// Edit items take the address of a pointer to their EditSpec, whereas combos, spins and buttons
// take the address of the record itself. The class data is an untyped pointer, so the compiler
// does not notice when the two forms are mixed up.
const EditSpec* const kNoteEditCell = &kNoteEdit;
const EditSpec* const kRangeEditCell = &kRangeEdit;
const EditSpec* const kSplitPagesCell = &kSplitPagesEdit;
const EditSpec* const kSplitSizeCell = &kSplitSizeEdit;

// The page index here has to be the one the dialog procedure hands to DispatchSubDialog;
// FONT_OPTIONS_PAGE stands in both places for this dialog.
const DialogDefinition kFontOptionsDialog = {869, dlg_FontOptionsDialogProc, FONT_OPTIONS_PAGE, PAGE_NONE, 0};
const DialogDefinition kVersionDialog = {VERSION_TEMPLATE, dlg_VersionDialogProc, VERSION_PAGE, PAGE_NONE, 0};
const DialogDefinition kUnitChoiceDialog = {3820, dlg_UnitChoiceDialogProc, UNIT_CHOICE_PAGE, PAGE_NONE, 36911};
const SubDialogSpec kFontOptionsOpen = {&kFontOptionsDialog, 0, 0};
const SubDialogSpec kVersionOpen = {&kVersionDialog, 0, 0};
const SubDialogSpec kUnitChoiceOpen = {&kUnitChoiceDialog, 0, 0};
// A button reaches its dialog in three steps: the ButtonSpec gives the action and a SubDialogSpec,
// which points to the DialogDefinition with template and procedure. The item record holds just the
// first of them.
const ButtonSpec kFontOptionsButton = {BUTTON_ACTION_SUBDIALOG, &kFontOptionsOpen};
const ButtonSpec kVersionButton = {BUTTON_ACTION_SUBDIALOG, &kVersionOpen};
const ButtonSpec kUnitChoiceButton = {BUTTON_ACTION_SUBDIALOG, &kUnitChoiceOpen};
const ButtonSpec kDefaultsButton = {BUTTON_ACTION_DEFAULTS, nullptr};

// The arguments come in reading order, bindings before count, while the record stores the count
// first. A control without label or key gets PAGE_NONE, one without flags a null pointer.
constexpr PageItemRecord Item(LONG control, const SettingBinding* bindings, LONG count, WORD controlClass,
                              ItemHandler handler, const void* data, LONG label = PAGE_NONE, LONG key = PAGE_NONE,
                              const WORD* flags = nullptr)
{
  return PageItemRecord{control, count, bindings, controlClass, handler, data, label, key, flags};
}

// Check boxes name themselves as their label control, because their own text is the label. One
// setting may have several items: 11 has the edit and the spin, and the feature bindings serve the
// list, the combo and the description. A change to such a setting's bindings has to suit all of
// its items.
const PageItemRecord kFeatureItems[] = {
    Item(3290, kBind1334, 1, CTL_CLASS_CHECK_BOX, nullptr, nullptr, 3290, 9024),
    Item(1044, kBind1320, 1, CTL_CLASS_CHECK_BOX, nullptr, nullptr, 1044, 9025),
    Item(3295, kBind458, 1, CTL_CLASS_COMBO, nullptr, &kPlainCombo, 3291, 9026),
    Item(FEATURE_NOTE_CHECK, kBind5146, 1, CTL_CLASS_CHECK_BOX, dlg_LowIntegrityCheckProc, nullptr, 3292, 9027,
         &kFlagLabelFollows),
    Item(FEATURE_NOTE_EDIT, kBind5147, 1, CTL_CLASS_EDIT, dlg_RequiredTextEditProc, &kNoteEditCell, 3293, 9028,
         &kFlagLabelFollows),
    Item(3297, kBind456, 1, CTL_CLASS_COMBO, nullptr, &kPlainCombo, 3296, 9029),
    Item(FEATURE_LIST, kFeatureBindings + kListFirstBinding, kFeatureBindingCount - kListFirstBinding, CTL_CLASS_LIST,
         kFeatureListHandler, &kFeatureRows, PAGE_NONE, PAGE_NONE, &kFlagKeepEnabled),
    Item(FEATURE_VALUE_COMBO, kFeatureBindings, kFeatureBindingCount, CTL_CLASS_COMBO, dlg_FeatureValueComboProc,
         &kPlainCombo, FEATURE_VALUE_LABEL, 9030),
    Item(3310, kFeatureBindings, kFeatureBindingCount, CTL_CLASS_DESCRIPTION, nullptr, &kFeatureDescription,
         PAGE_NONE, PAGE_NONE, &kFlagKeepEnabled),
    Item(FEATURE_RANGE_EDIT, kBind11, 1, CTL_CLASS_EDIT, dlg_RangeEditProc, &kRangeEditCell),
    Item(1760, kBind11, 1, CTL_CLASS_SPIN, nullptr, &kSpinPlain),
    Item(3315, kBind475, 1, CTL_CLASS_EDIT, nullptr, &kSplitPagesCell),
    Item(3317, kBind477, 1, CTL_CLASS_EDIT, nullptr, &kSplitSizeCell),
    Item(3311, kBind36910, 1, CTL_CLASS_PUSH_BUTTON, dlg_FontOptionsButtonProc, &kFontOptionsButton, PAGE_NONE,
         PAGE_NONE, &kFlagLabelFollows),
    Item(FEATURE_VERSION_BUTTON, kBind36900, 1, CTL_CLASS_PUSH_BUTTON, dlg_VersionButtonProc, &kVersionButton,
         PAGE_NONE, PAGE_NONE, &kFlagKeepEnabled),
    Item(3313, kBind36911, 1, CTL_CLASS_PUSH_BUTTON, dlg_UnitChoiceButtonProc, &kUnitChoiceButton, 3313, 9321,
         &kFlagKeepEnabled),
    Item(PAGE_CONTROL_DEFAULTS, nullptr, 0, CTL_CLASS_PUSH_BUTTON, sheet_RestoreDefaultsProc, &kDefaultsButton,
         PAGE_NONE, PAGE_NONE, &kFlagKeepEnabled),
};

// Pairs of control and help topic, closed by a pair of zeros because the map is passed on without
// a count. Labels and their fields share a topic, as 3291 and 3295 do with 98050.
const HelpMapEntry kFeatureHelp[] = {
    {3290, 98010}, {1044, 98020}, {3291, 98050}, {3295, 98050}, {3292, 98030}, {3293, 98040}, {3294, 98040},
    {3296, 98060}, {3297, 98060}, {3298, 98070}, {3299, 98080}, {3300, 98080}, {3301, 98090}, {3304, 98090},
    {3303, 98090}, {3305, 98100}, {1010, 98100}, {1760, 98100}, {1185, 98100}, {3314, 98160}, {3315, 98160},
    {3316, 98160}, {3317, 98160}, {3302, 98110}, {3308, 98120}, {3311, 98130}, {3312, 98140}, {3313, 98150},
    {1090, 1540},  {0, 0},
};
// An empty list: it holds nothing but the end mark that also closes kFontOptionsNoEdit.
const LONG kNoNoEdit[] = {PAGE_NONE};

// ---- Font-options dialog ---------------------------------------------------------------------------------------

constexpr SettingBinding kBind292[] = {{292, kEvalAll}};
constexpr SettingBinding kBind1335[] = {{1335, kEvalAll}};
constexpr SettingBinding kBind384[] = {{384, kEvalAll}};
constexpr SettingBinding kBind385[] = {{385, kEvalAll}};
// The three radios carry the same binding, 292, and the same group record, so together they show
// one setting. A fourth button needs an entry here, a new count in the group and an item of its
// own.
const LONG kSubstitutionRadios[] = {1035, 1036, 1037};
const RadioGroupSpec kSubstitutionGroup = {3, kSubstitutionRadios};
const EditSpec kPointSizeEdit = {static_cast<WORD>(EDIT_FLAG_NUMBER | EDIT_FLAG_NO_BLANK | EDIT_FLAG_LENIENT |
                                             EDIT_FLAG_ROUND_HALF | EDIT_FLAG_FIXED_POINT),
                           4, nullptr, &kOneDecimal, 0xFF, nullptr};
// The combo has an edit part, so its number rules hang on the list record directly and not through
// a pointer cell as for a plain edit item.
const ListSpec kPointSizeCombo = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_EDIT_PART, &kPointSizeEdit, nullptr, nullptr};

const PageItemRecord kFontOptionsItems[] = {
    Item(1035, kBind292, 1, CTL_CLASS_RADIO, nullptr, &kSubstitutionGroup),
    Item(1036, kBind292, 1, CTL_CLASS_RADIO, nullptr, &kSubstitutionGroup),
    Item(1037, kBind292, 1, CTL_CLASS_RADIO, nullptr, &kSubstitutionGroup),
    Item(3140, kBind1335, 1, CTL_CLASS_CHECK_BOX, nullptr, nullptr, 3140, 9273),
    Item(871, kBind384, 1, CTL_CLASS_COMBO, nullptr, &kPlainCombo, 870, 9044),
    Item(1390, kBind385, 1, CTL_CLASS_COMBO, nullptr, &kPointSizeCombo, 872, 9034),
};
const HelpMapEntry kFontOptionsHelp[] = {
    {1068, 3000}, {3140, 3033}, {1035, 3010}, {1036, 3020}, {1037, 3030}, {1314, 3040}, {869, 3050},
    {870, 3060},  {871, 3060},  {872, 3070},  {1390, 3070}, {1092, 1520}, {1091, 1530}, {1090, 1540},
    {1341, 7777}, {0, 0},
};
const LONG kFontOptionsNoEdit[] = {1314, 1068, 1315, 1069, 1071, 1073, 869, PAGE_NONE};

// ---- Unit-choice dialog ----------------------------------------------------------------------------------------

constexpr SettingBinding kBind472[] = {{472, kEvalAll}};
constexpr SettingBinding kBind473[] = {{UNIT_SETTING_CHOICE, kEvalAll}};
constexpr SettingBinding kBind470[] = {{UNIT_SETTING_VALUE, kEvalAll}};
const EditSpec kCountEdit = {EDIT_FLAG_NUMBER | EDIT_FLAG_NO_SIGN, 3, nullptr, &kWholeNumber, 0, nullptr};
const EditSpec kUnitValueEdit = {EDIT_FLAG_NUMBER | EDIT_FLAG_NO_SIGN | EDIT_FLAG_FIXED_POINT | EDIT_FLAG_PAGE_UNIT, 4,
                           nullptr, &kOneDecimal, 0, nullptr};
const EditSpec* const kCountEditCell = &kCountEdit;
const EditSpec* const kUnitValueCell = &kUnitValueEdit;
const PictureSpec kCountPicture = {nullptr, 612, nullptr, 0, 1, PIC_BACKGROUND_BUTTON_FACE, 0};
const PictureSpec kUnitPicture = {nullptr, 613, nullptr, 0, 1, PIC_BACKGROUND_BUTTON_FACE, 0};
// These radios have no setting binding. The unit they stand for belongs to the sheet's state,
// which dlg_UnitChoiceComboProc changes through sheet_SetDisplayUnit.
const LONG kUnitRadios[] = {3826, 3827};
const UnitRadioPair kUnitPair = {2, kUnitRadios};

// Setting 470 is bound by the edit, the spin and two labels. The unit radios and control 3828 are
// not bound to it, which is why dlg_UnitChoiceComboProc names those three controls itself when it
// sets the state of 470.
const PageItemRecord kUnitChoiceItems[] = {
    Item(4831, kBind472, 1, CTL_CLASS_EDIT, nullptr, &kCountEditCell, 3830, 9319),
    Item(4832, kBind472, 1, CTL_CLASS_SPIN, nullptr, &kSpinPlain),
    Item(3829, nullptr, 0, CTL_CLASS_PICTURE, nullptr, &kCountPicture),
    Item(4835, kBind473, 1, CTL_CLASS_COMBO, dlg_UnitChoiceComboProc, &kPlainCombo, 4834, 9320),
    Item(4833, nullptr, 0, CTL_CLASS_PICTURE, nullptr, &kUnitPicture),
    Item(3821, kBind470, 1, CTL_CLASS_EDIT, nullptr, &kUnitValueCell),
    Item(3823, kBind470, 1, CTL_CLASS_SPIN, nullptr, &kSpinPlain),
    Item(3824, kBind470, 1, CTL_CLASS_VALUE_LABEL, sheet_RangeLabelProc, &kStateLabel, PAGE_NONE, 9315),
    Item(3825, kBind470, 1, CTL_CLASS_VALUE_LABEL, sheet_UnitLabelProc, &kStateLabel),
    Item(3826, nullptr, 0, CTL_CLASS_RADIO, sheet_UnitRadioProc, &kUnitPair, PAGE_NONE, 9316, &kFlagKeepEnabled),
    Item(3827, nullptr, 0, CTL_CLASS_RADIO, sheet_UnitRadioProc, &kUnitPair, PAGE_NONE, 9317, &kFlagKeepEnabled),
};
const HelpMapEntry kUnitChoiceHelp[] = {
    {3829, 99560}, {3830, 99560}, {4831, 99560}, {4832, 99560}, {4833, 99570}, {4834, 99570}, {4835, 99570},
    {3824, 99510}, {3821, 99510}, {3823, 99510}, {3825, 99510}, {3828, 99520}, {3826, 99530}, {3827, 99540},
    {4836, 99580}, {1090, 1540},  {1092, 1520},  {1091, 1530},  {1341, 7777},  {0, 0},
};

// ---- Helpers ---------------------------------------------------------------------------------------------------

LONG_PTR RunClassHandler(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                         const PageItemRecord* item, const void* classData)
{
  // The handlers below wrap the class's own handler: they prepare states first, call it here, and
  // correct the controls afterwards. A context without a class handler gives 0, the same answer as
  // an unhandled message.
  const ItemHandler handler = sheet_GetClassDefaultHandler(context);
  return handler != nullptr ? handler(context, message, wParam, lParam, item, classData) : 0;
}

SheetState* StateOf(const ItemContext* context)
{
  // Null for a null context and possibly for a page without state, so the result is tested before
  // its fields are read.
  return context != nullptr ? sheet_GetPageState(context->pageWindow) : nullptr;
}

bool LowIntegrity(const ItemContext* context)
{
  const SheetState* state = StateOf(context);
  // Without a page state the level counts as not low, and the note stays usable.
  return state != nullptr && state->integrityLevel == static_cast<DWORD>(INTEGRITY_LOW);
}

// At a low integrity level the job note stays disabled: its setting is shown disabled, so that its label (the
// check box's own text) follows.
void DimAtLowIntegrity(ItemContext* context, UINT message, LPARAM lParam, const PageItemRecord* item)
{
  // Acts on a page refresh alone. The callers run it ahead of the class handler, so that the
  // disabled state is already stored when that handler refreshes the control and its label.
  if (item == nullptr || item->bindingCount < 1 || !ctl_IsPageRefresh(message, lParam) || !LowIntegrity(context)) {
    return;
  }
  (void)sheet_SetSettingDisplayState(context->pageWindow, item->bindings[0].settingId, DISPLAY_DISABLED);
}

void ShowByState(HWND page, LONG control, SHORT state)
{
  (void)ctl_ShowByState(GetDlgItem(page, control), state);
}

// A setting's state stored as its display state and applied to its controls.
void StoreAndShow(HWND page, WORD settingId, SHORT state, std::initializer_list<LONG> controls)
{
  (void)sheet_SetSettingDisplayState(page, settingId, state);
  // The list names the controls to change at once. Other items bound to the setting keep their
  // look until the stored state is applied to them, as dlg_ShowFeatureDetailControls does with
  // ctl_ApplyItemState.
  for (LONG control : controls) ShowByState(page, control, state);
}

bool IsKillActive(UINT message, LPARAM lParam)
{
  // Windows sends this notification when the page is about to lose activation, for example on a
  // tab change or on OK, so it is the last point at which the page can object to its input.
  return ctl_NotifyCode(message, lParam) == static_cast<UINT>(PSN_KILLACTIVE);
}

// The states of the split fields (475, 477) for the value of 474 and whether it is shown dimmed (state 15).
void SplitStates(LONG value, bool dimmed, SHORT* pages, SHORT* size)
{
  // Value 1 shows the size field, 2 the pages field, 3 and above both; 0 shows neither.
  const bool pagesShown = value == 2 || value >= 3;
  const bool sizeShown = value == 1 || value >= 3;
  // With both fields in use, dimming hides them instead of greying them. Dimmed, the value 3 gives
  // hidden and hidden, while 2 gives a disabled pages field and a hidden size field.
  if (dimmed && value >= 3) {
    *pages = DISPLAY_HIDDEN;
    *size = DISPLAY_HIDDEN;
    return;
  }
  const SHORT shown = dimmed ? DISPLAY_DISABLED : DISPLAY_SHOWN;
  *pages = pagesShown ? shown : DISPLAY_HIDDEN;
  *size = sizeShown ? shown : DISPLAY_HIDDEN;
}

// The display name of a setting from its cached option list, or null.
LPCWSTR CachedName(const ItemContext* context, WORD settingId)
{
  // The name belongs to the cached list. Callers use it at once and do not free it.
  const OptionList* list = sheet_FindOptionList(context, settingId);
  return list != nullptr ? list->name : nullptr;
}

// The stored number of the item's active binding is outside the item's range (and the typed one equals it).
bool StoredOutOfRange(ItemContext* context, const PageItemRecord* item, const EditSpec* spec, LONG* minimum,
                      LONG* maximum)
{
  LONG typed = 0;
  // A nonzero answer also covers empty or unreadable text, so such input counts as not out of
  // range here. Past this line the typed and the stored number are equal and one comparison
  // settles both.
  if (dlg_TypedValueDiffers(context, item, spec, &typed) != 0) return false;
  if (sheet_GetItemValueRange(context, item, minimum, maximum) == 0) return false;
  // The limits themselves are allowed: with a range of 25 to 400, the values 25 and 400 pass and
  // 401 does not. Minimum and maximum are filled in by now and can go into the message.
  return typed < *minimum || typed > *maximum;
}

// Range message 700: the setting's name, the minimum and the maximum.
void WarnOutOfRange(ItemContext* context, LONG minimum, LONG maximum)
{
  // A missing name is replaced by an empty string further down, so the user still gets the two
  // limits.
  const LPCWSTR name = CachedName(context, FEATURE_SETTING_RANGE);
  const std::string low = std::to_string(minimum);
  const std::string high = std::to_string(maximum);
  // Copying character by character is enough to widen the text, because std::to_string yields
  // nothing but ASCII digits and a minus sign.
  const std::u16string lowText(low.begin(), low.end());
  const std::u16string highText(high.begin(), high.end());
  WCHAR* text = nullptr;
  if (uiu_FormatResourceString(nullptr, &text, UIU_DEFAULT_TEXT_CHARS, FEATURE_STRING_RANGE,
                               {name != nullptr ? name : u"", lowText.c_str(), highText.c_str()}) != 0 &&
      text != nullptr) {
    (void)uiu_ShowMessage(context->pageWindow, FEATURE_STRING_CAPTION, nullptr, MB_OK | MB_ICONWARNING, UIU_NO_STRING,
                          text);
  }
  // The formatted text is allocated for the caller. It is released outside the success branch, so
  // a buffer handed back together with a failure is freed as well.
  if (text != nullptr) GlobalFree(text);
}

// A button that opens a dialog is refused while the job note is switched on and its text is missing.
bool RefusedForMissingText(ItemContext* context, UINT message)
{
  // Refreshes and other messages pass, so that the button is still kept up to date by its class
  // handler; commands alone can be refused.
  if (message != WM_COMMAND || context == nullptr) return false;
  HWND page = context->pageWindow;
  // A disabled note field does not block the button: dlg_HasRequiredText answers 1 for it, even
  // when the field is empty.
  if (IsDlgButtonChecked(page, FEATURE_NOTE_CHECK) != BST_CHECKED || dlg_HasRequiredText(context) != 0) return false;
  (void)dlg_WarnRequiredText(context);
  // Set after the message box has closed, so that the user lands in the field that has to be
  // filled in. The caller then returns without running the class handler, and the dialog does not
  // open.
  SetFocus(GetDlgItem(page, FEATURE_NOTE_EDIT));
  return true;
}

// The page procedure of a sub-dialog: look the message up, replace the slot asked for, dispatch.
INT_PTR DispatchSubDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, SlotHandler own,
                          int ownSlot)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  // For a message without a slot the dialog procedure answers 0, which leaves the message to the
  // default handling of the dialog manager.
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBDIALOG, &handler, &slot)) return 0;
  // The slot found for this message goes in together with the slot to be replaced, so the dialog's
  // own handler comes into play for that one message and the shared handlers serve the rest.
  if (own != nullptr) (void)sheet_OverrideSlotHandler(own, ownSlot, &handler, slot);
  return sheet_DispatchPageMessage(page, message, wParam, lParam, pageIndex, PAGE_KIND_SUBDIALOG, handler);
}

// Has to be the slot of WM_INITDIALOG, since the handler put there calls sheet_OnInitSubDialog and
// returns its answer.
constexpr int kInitSlot = 1;

// Runs the shared initialisation first and then builds the note from three consecutive strings.
// The answer of the initialisation is returned unchanged, because for WM_INITDIALOG it tells the
// dialog manager whether to set the default focus.
INT_PTR dlg_OnInitFontOptionsDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                DispatchFrame* frame)
{
  const INT_PTR result = sheet_OnInitSubDialog(page, message, wParam, lParam, pageIndex, frame);
  // Without the resource module there is nothing to load, and the note keeps the text of the
  // dialog template.
  if (sys_GetResourceModule() == nullptr) return result;
  std::u16string text;
  for (UINT id = FONT_OPTIONS_STRING_FIRST; id < FONT_OPTIONS_STRING_FIRST + 3; ++id) {
    WCHAR line[FONT_OPTIONS_NOTE_CHARS] = {};
    const int length = uiu_LoadString(id, line, FONT_OPTIONS_NOTE_CHARS);
    if (id == FONT_OPTIONS_STRING_FIRST) {
      // The first string is taken even when it is empty, and it gets no line break in front.
      text = line;
      continue;
    }
    // Each further line only while the whole text still fits the note.
    if (length > 0 && text.size() + 1 + static_cast<size_t>(length) < FONT_OPTIONS_NOTE_CHARS) {
      // The break is the 1 counted in the test: 10 characters and a line of 20 make 31, which must
      // stay below the limit to leave room for the terminator. A line that does not fit is left
      // out whole, and the next one is still tried.
      text += u'\n';
      text += line;
    }
  }
  SetDlgItemTextW(page, FONT_OPTIONS_NOTE, text.c_str());
  return result;
}

}  // namespace

// The item count comes from the array, so an item added to a table above needs no change here. The
// help map and the no-edit list carry end marks instead of counts.
const PageItemTable kPage13Items = {kFeatureItems, static_cast<DWORD>(std::size(kFeatureItems)), 9999, kFeatureHelp,
                                    kNoNoEdit, 0};
const PageItemTable kPage04Items = {kFontOptionsItems, static_cast<DWORD>(std::size(kFontOptionsItems)), 3080,
                                    kFontOptionsHelp, kFontOptionsNoEdit, 0};
// This dialog passes no no-edit list at all, where the feature page passes one that holds just the
// end mark.
const PageItemTable kPage56Items = {kUnitChoiceItems, static_cast<DWORD>(std::size(kUnitChoiceItems)), 99550,
                                    kUnitChoiceHelp, nullptr, 0};

// ---- Operations ------------------------------------------------------------------------------------------------

int dlg_GetFeatureListSetting(const ItemContext* context, WORD* settingId)
{
  // Past this check the output is set to 0 before anything else can fail. Callers may therefore
  // ignore the result and take 0 as "no feature selected".
  if (context == nullptr || settingId == nullptr) return 0;
  *settingId = 0;
  const PageItemRecord* list = sheet_FindItemByControlId(context->pageWindow, context->pageIndex, FEATURE_LIST);
  if (list == nullptr) return 0;
  *settingId = static_cast<WORD>(sheet_GetActiveSettingId(context->pageWindow, list));
  // The result is 0 both when the page has no list item and when the list has no active setting.
  return *settingId != 0 ? 1 : 0;
}

// Shows the extra controls that belong to the feature selected in the list and hides those of the
// others. dlg_FeatureListProc runs it after each page refresh. When a setting cannot be read it
// stops with 0; for the split setting this happens after the range controls have already been
// updated.
int dlg_ShowFeatureDetailControls(ItemContext* context)
{
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  WORD selected = 0;
  (void)dlg_GetFeatureListSetting(context, &selected);

  // Hidden is the starting point, so a selection other than the range switch takes the range
  // controls off the page.
  SHORT rangeState = DISPLAY_HIDDEN;
  if (selected == FEATURE_SETTING_RANGE_SWITCH) {
    LONG on = 0;
    if (!ui_ReadSetting(context->settings, context->printerData, FEATURE_SETTING_RANGE_SWITCH, &on)) return 0;
    // The controls stay visible but disabled while the switch is off or the sheet cannot be
    // edited. They become usable with the switch on and an editable sheet.
    rangeState = on == 0 || context->editable == 0 ? DISPLAY_DISABLED : DISPLAY_SHOWN;
  }
  // The state is stored for setting 11, to which the edit and the spin are bound, and is applied
  // here to the surrounding controls as well.
  StoreAndShow(page, FEATURE_SETTING_RANGE, rangeState, {3305, FEATURE_RANGE_FOCUS, 1760});

  ShowByState(page, 3302, selected == FEATURE_SETTING_MONITOR ? DISPLAY_SHOWN : DISPLAY_HIDDEN);
  // The reverse of the line above: 3309 is on the page for all selections but the text-only
  // feature, 3302 for the monitor feature alone.
  ShowByState(page, 3309, selected == FEATURE_SETTING_TEXT_ONLY ? DISPLAY_HIDDEN : DISPLAY_SHOWN);

  SHORT pages = DISPLAY_HIDDEN;
  SHORT size = DISPLAY_HIDDEN;
  if (selected == FEATURE_SETTING_SPLIT) {
    LONG split = 0;
    if (!ui_ReadSetting(context->settings, context->printerData, FEATURE_SETTING_SPLIT, &split)) return 0;
    // Starts as shown, so a display state that cannot be found leaves the split fields undimmed.
    SHORT shown = DISPLAY_SHOWN;
    (void)sheet_GetSettingDisplayState(page, FEATURE_SETTING_SPLIT, &shown, nullptr);
    // The choice is in the low byte; a stored 0x0102 counts as 2 and brings up the pages field
    // alone.
    SplitStates(split & 0xFF, shown == CTL_STATE_SHOWN_DISABLED, &pages, &size);
  }
  // Labels 3314 and 3316 are changed here. Their edits, 3315 and 3317, take the stored states in
  // the loop below.
  StoreAndShow(page, FEATURE_SETTING_SPLIT_PAGES, pages, {3314});
  StoreAndShow(page, FEATURE_SETTING_SPLIT_SIZE, size, {3316});
  // The fields themselves take the stored states at once: a new selection refreshes only the list's items.
  for (const LONG control : std::initializer_list<LONG>{FEATURE_RANGE_EDIT, 1760, 3315, 3317}) {
    const PageItemRecord* field = sheet_FindItemByControlId(page, context->pageIndex, control);
    if (field != nullptr) (void)ctl_ApplyItemState(page, field, nullptr);
  }
  return 1;
}

// Answers 0 in one case: the box is checked, the field is enabled and it is empty. A missing page
// or field, a disabled field or an unchecked box gives 1, so callers can read 0 as a reason to
// hold the user back.
int dlg_HasRequiredText(const ItemContext* context)
{
  if (context == nullptr || context->pageWindow == nullptr) return 1;
  HWND control = GetDlgItem(context->pageWindow, FEATURE_NOTE_EDIT);
  if (control == nullptr || !IsWindowEnabled(control)) return 1;
  // The text is required only while the job note is switched on (a model may leave the field enabled).
  if (IsDlgButtonChecked(context->pageWindow, FEATURE_NOTE_CHECK) != BST_CHECKED) return 1;
  // Zeroed first, so that a failed read looks like an empty field. The first character decides,
  // and a text cut at the buffer's end would not alter the answer.
  WCHAR text[kNoteChars + 1] = {};
  GetWindowTextW(control, text, static_cast<int>(std::size(text)));
  return text[0] != 0 ? 1 : 0;
}

// Returns 1 on each path, whether or not the box could be shown. The callers do not use the
// result: they refuse the action because the text is missing, not because a message appeared.
int dlg_WarnRequiredText(const ItemContext* context)
{
  if (context == nullptr) return 1;
  const LPCWSTR onName = CachedName(context, FEATURE_SETTING_NOTE_ON);
  const LPCWSTR textName = CachedName(context, FEATURE_SETTING_NOTE_TEXT);
  constexpr int kPartChars = 128;
  WCHAR textPart[kPartChars] = {};
  WCHAR onPart[kPartChars] = {};
  // If one of the four parts is missing, no message is shown at all, since the sentence would have
  // gaps. The range message is less strict and puts up with an empty name.
  if (onName == nullptr || textName == nullptr || uiu_LoadString(FEATURE_STRING_NOTE_TEXT_PART, textPart, kPartChars) == 0 ||
      uiu_LoadString(FEATURE_STRING_NOTE_ON_PART, onPart, kPartChars) == 0) {
    return 1;
  }
  WCHAR* text = nullptr;
  // Twice the usual size, because two setting names and two text parts of up to 127 characters go
  // into one message.
  if (uiu_FormatResourceString(nullptr, &text, UIU_DEFAULT_TEXT_CHARS * 2, FEATURE_STRING_NOTE_WARNING,
                               {onName, onPart, textName, textPart}) != 0 &&
      text != nullptr) {
    (void)uiu_ShowMessage(context->pageWindow, FEATURE_STRING_CAPTION, nullptr, MB_OK | MB_ICONWARNING, UIU_NO_STRING,
                          text);
  }
  if (text != nullptr) GlobalFree(text);
  return 1;
}

// Answers 0 when the field holds a readable number equal to the stored one, and 1 for a difference
// as well as for any failure. The value is written as soon as the text has been parsed, so after a
// 1 it may or may not hold the typed number.
int dlg_TypedValueDiffers(const ItemContext* context, const PageItemRecord* item, const EditSpec* spec, LONG* value)
{
  if (context == nullptr || item == nullptr || spec == nullptr || value == nullptr) return 1;
  constexpr DWORD kMaxChars = 64;
  // Caps the length at the local buffer. The range field allows 5 characters, so up to 6 are
  // requested, with the terminator; a larger limit is held to 64.
  const DWORD chars = spec->maxChars < kMaxChars ? spec->maxChars : kMaxChars;
  WCHAR typed[kMaxChars + 1] = {};
  // Zero means an empty field or a failed read, and both count as different.
  if (GetDlgItemTextW(context->pageWindow, item->controlId, typed, static_cast<int>(chars + 1)) == 0) return 1;
  char* ansi = nullptr;
  int length = 0;
  if (uiu_WideToAnsi(typed, &ansi, &length) == 0 || ansi == nullptr) return 1;
  DWORD parsed = 0;
  const int ok = uiu_ParseDecimal(ansi, &parsed);
  // Freed before the parse result is looked at, so that unreadable text does not leave the buffer
  // behind.
  GlobalFree(ansi);
  if (ok == 0) return 1;
  *value = static_cast<LONG>(parsed);
  // The active binding names the setting to compare with; the number itself is then read from the
  // settings.
  const SettingValue* stored = sheet_GetActiveBindingValue(context, item);
  if (stored == nullptr) return 1;
  LONG storedValue = 0;
  if (!ui_ReadSetting(context->settings, context->printerData, stored->settingId, &storedValue)) return 1;
  return storedValue == *value ? 0 : 1;
}

// ---- Item handlers ---------------------------------------------------------------------------------------------

LONG_PTR dlg_FeatureListProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  const bool refresh = ctl_IsPageRefresh(message, lParam);
  if (refresh) {
    const SheetState* state = StateOf(context);
    // Without the document monitor its switch is not listed.
    if (state != nullptr && state->monitorAvailable == 0) {
      (void)sheet_SetSettingDisplayState(context->pageWindow, FEATURE_SETTING_MONITOR, DISPLAY_HIDDEN);
    }
  }
  // On a sheet that cannot be edited the double click ends here, before the class handler, whose
  // list record asks for double clicks, gets to see it.
  if (message == WM_COMMAND && HIWORD(wParam) == LBN_DBLCLK && context->editable == 0) return 0;
  const LONG_PTR result = RunClassHandler(context, message, wParam, lParam, item, classData);
  // Comes after the class handler, so that the selection read for the detail controls is the one
  // the refreshed list has.
  if (refresh) (void)dlg_ShowFeatureDetailControls(context);
  return result;
}

// One combo serves all the features. On a refresh it is bound to the feature selected in the list,
// resized and shown or hidden, and then the class handler fills it from that binding. Corrections
// to the enabled state come last, because the class handler sets that state too.
LONG_PTR dlg_FeatureValueComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr || classData == nullptr) return 0;
  HWND page = context->pageWindow;
  WORD selected = 0;
  (void)dlg_GetFeatureListSetting(context, &selected);
  // The combo's list is this sheet's own: tray rows are drawn while the list shows the tray feature.
  ListSpec spec = *static_cast<const ListSpec*>(classData);
  if (selected == FEATURE_SETTING_TRAY) {
    spec.flags = LIST_FLAG_DRAW_CALLBACK;
    // The copy is set up anew for each message and lives as long as this call, so tray drawing
    // ends as soon as another feature is selected.
    spec.callback = reinterpret_cast<const void*>(&ctl_OwnerDrawTrayListHandler);
  } else {
    spec.flags = 0;
    spec.callback = nullptr;
  }
  const bool refresh = ctl_IsPageRefresh(message, lParam);
  bool activationFailed = false;
  // The text-only feature has no value to pick, so it is led to the closing entry of the bindings,
  // index 46 of 47.
  const WORD shown = selected == FEATURE_SETTING_TEXT_ONLY ? FEATURE_SETTING_NO_VALUE : selected;
  HWND combo = GetDlgItem(page, item->controlId);
  if (refresh) {
    LONG index = 0;
    // A setting that is not among the bindings, such as 0 for no selection, leaves the active
    // binding as it was and does not count as a failure.
    if (sheet_FindItemBinding(item, shown, &index) != 0) {
      activationFailed = sheet_SetActiveBindingIndex(page, item, index) == 0;
    }
    // The sizes are in dialog units. MapDialogRect turns them into pixels for the page's font, so
    // right and bottom can be used as width and height afterwards.
    RECT size{0, 0, shown == FEATURE_SETTING_TRAY ? FEATURE_COMBO_WIDE : FEATURE_COMBO_NARROW, FEATURE_COMBO_HEIGHT};
    RECT place{};
    if (combo != nullptr && MapDialogRect(page, &size) && GetWindowRect(combo, &place)) {
      // GetWindowRect gives screen coordinates, but MoveWindow wants those of the parent's client
      // area. Without the conversion the combo would jump by the page's position on the screen;
      // with it the corner stays put and the size alone changes.
      MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&place), 2);
      MoveWindow(combo, place.left, place.top, size.right, size.bottom, TRUE);
    }
    const ShowCondition condition = {FEATURE_LIST, static_cast<SHORT>(shown), 0, 0, FEATURE_VALUE_LABEL};
    (void)sheet_ShowIfCondition(context, page, item, &condition);
  }
  // Receives the local copy and not classData, since the tray drawing is set in the copy.
  const LONG_PTR result = RunClassHandler(context, message, wParam, lParam, item, &spec);
  if (refresh) {
    if (activationFailed) {
      // The class handler may have filled the combo from the binding that is still active, which
      // belongs to another feature. The list is emptied and the label tells the user that there
      // are no options.
      if (combo != nullptr) SendMessageW(combo, CB_RESETCONTENT, 0, 0);
      WCHAR text[UIU_DEFAULT_TEXT_CHARS] = {};
      (void)uiu_LoadString(FEATURE_STRING_NO_OPTIONS, text, UIU_DEFAULT_TEXT_CHARS);
      SetDlgItemTextW(page, FEATURE_VALUE_LABEL, text);
      ShowByState(page, item->controlId, DISPLAY_DISABLED);
      ShowByState(page, FEATURE_VALUE_LABEL, DISPLAY_DISABLED);
    } else if (context->editable == 0 && shown != FEATURE_SETTING_NO_VALUE) {
      // The list can still be browsed on a sheet that cannot be edited, so the value stays visible
      // but locked. The "no value" entry is left out, as there the show condition has already
      // settled the controls.
      ShowByState(page, item->controlId, DISPLAY_DISABLED);
      ShowByState(page, FEATURE_VALUE_LABEL, DISPLAY_DISABLED);
    }
  }
  return result;
}

LONG_PTR dlg_LowIntegrityCheckProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData)
{
  // Two steps on purpose: this one stores the state for the refresh to come, and the one after the
  // class handler disables the box again, on other messages too, in case the handler enabled it.
  DimAtLowIntegrity(context, message, lParam, item);
  const LONG_PTR result = RunClassHandler(context, message, wParam, lParam, item, classData);
  if (item != nullptr && LowIntegrity(context)) ShowByState(context->pageWindow, item->controlId, DISPLAY_DISABLED);
  return result;
}

LONG_PTR dlg_RequiredTextEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  HWND page = context->pageWindow;
  HWND control = GetDlgItem(page, item->controlId);
  // A disabled field cannot be filled in, so it must not keep the user on the page.
  if (IsKillActive(message, lParam) && control != nullptr && IsWindowEnabled(control)) {
    SheetState* state = StateOf(context);
    // The flag is set by dlg_VersionButtonProc and is used up here: it excuses a single leave, and
    // the next one is checked again.
    if (state != nullptr && sheet_GetSkipValidationFlag(state) != 0) {
      (void)sheet_SetSkipValidationFlag(state, 0);
    } else if (dlg_HasRequiredText(context) == 0) {
      (void)dlg_WarnRequiredText(context);
      (void)ctl_ReleaseEditState(context, item);
      // Focus returns to the empty field, and the 1 below reports the leave as refused. The class
      // handler is not run for this message.
      SetFocus(control);
      return 1;
    }
  }
  DimAtLowIntegrity(context, message, lParam, item);
  // The note's text means nothing while the job note is off: the field is dimmed with its box.
  const LONG_PTR result = sheet_SwitchedItemProc(context, message, wParam, lParam, item, classData,
                                                 sheet_GetClassDefaultHandler(context), FEATURE_SETTING_NOTE_ON);
  if (ctl_IsPageRefresh(message, lParam)) {
    // Applies the item's state once more after the switch logic, so that the field follows the
    // sheet's locked state even with the job note on.
    if (context->editable == 0) (void)ctl_ApplyItemState(page, item, nullptr);
    if (LowIntegrity(context)) {
      ShowByState(page, item->controlId, DISPLAY_DISABLED);
      // The label is disabled along with the field, since the class handler may have just
      // refreshed both.
      ShowByState(page, item->labelControlId, DISPLAY_DISABLED);
    }
  }
  return result;
}

// The range is checked at two points. Leaving the field brings up the message and puts the focus
// back; leaving the page refuses and lets the first check do the talking. A number counts as out
// of range here once it is also the stored one.
LONG_PTR dlg_RangeEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  HWND page = context->pageWindow;
  HWND control = GetDlgItem(page, item->controlId);
  const EditSpec* spec = ctl_GetItemEditSpec(item);
  LONG minimum = 0;
  LONG maximum = 0;
  if (IsKillActive(message, lParam) && control != nullptr && GetFocus() == control &&
      StoredOutOfRange(context, item, spec, &minimum, &maximum)) {
    // Moving the focus makes the edit send EN_KILLFOCUS, and the branch below then shows the
    // message and returns the focus to the field. The page therefore shows no message of its own
    // here, or the user would see two.
    SetFocus(GetDlgItem(page, FEATURE_RANGE_FOCUS));
    return 1;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) {
    EditTextRecord* record = ctl_GetEditTextRecord(context, item);
    // One range message at a time: the box itself takes the focus from the field while it is shown.
    if (record != nullptr && record->warningShown != 0) return 1;
    if (record != nullptr && record->stepInProgress == 0 && StoredOutOfRange(context, item, spec, &minimum, &maximum)) {
      // Set before the box opens and cleared before the focus goes back, so that the kill-focus
      // caused by the box is ignored and the next real leave is checked again.
      record->warningShown = 1;
      WarnOutOfRange(context, minimum, maximum);
      record->warningShown = 0;
      SetFocus(control);
      // The class handler is skipped, so it does not treat the refused value as a finished entry.
      return 1;
    }
  }
  const LONG_PTR result = RunClassHandler(context, message, wParam, lParam, item, classData);
  if (ctl_IsPageRefresh(message, lParam) && context->editable == 0) (void)ctl_ApplyItemState(page, item, nullptr);
  return result;
}

LONG_PTR dlg_FontOptionsButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData)
{
  // The refusal has already shown its message and moved the focus, so 0 is returned and the font
  // options stay closed.
  if (RefusedForMissingText(context, message)) return 0;
  return RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_UnitChoiceButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  // The same condition as for the font options: the job note must have its text, or be off, before
  // the unit dialog opens.
  if (RefusedForMissingText(context, message)) return 0;
  return RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_VersionButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  SheetState* state = StateOf(context);
  // The focus test limits the exemption to a command given while the button itself has the focus.
  // In other cases the flag is not touched, neither here nor after the class handler.
  const bool skip = message == WM_COMMAND && state != nullptr &&
                    GetFocus() == GetDlgItem(context->pageWindow, item->controlId);
  // The version dialog may open while the job note is still empty: the leave check before it is skipped.
  if (skip) (void)sheet_SetSkipValidationFlag(state, 1);
  // Opening the dialog happens inside this call, and so does a leave check it causes. The flag has
  // to be set before it and cleared after it.
  const LONG_PTR result = RunClassHandler(context, message, wParam, lParam, item, classData);
  // A flag the leave check did not take (the note was disabled) must not excuse a later leave.
  if (skip) (void)sheet_SetSkipValidationFlag(state, 0);
  return result;
}

// Keeps the display unit and the custom value field in line with the chosen option. It does so
// when the page becomes active and when a refresh reports the setting as changed; on other
// messages the class handler works alone.
LONG_PTR dlg_UnitChoiceComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  HWND page = context->pageWindow;
  const auto active = static_cast<WORD>(sheet_GetActiveSettingId(page, item));
  const bool setActive = ctl_NotifyCode(message, lParam) == static_cast<UINT>(PSN_SETACTIVE);
  // Unrelated refreshes are left out, so that they do not set the display unit back to the one
  // tied to the option after the user has picked another with the radios.
  const bool changed = message == PAGE_MSG_REFRESH && active != 0 && sheet_IsSettingChanged(context, active) != 0;
  if ((setActive || changed) && context->editable != 0) {
    LONG value = 0;
    // When the combo has no active binding the choice setting is read directly, so the controls
    // still get a state.
    const bool read = ui_ReadSetting(context->settings, context->printerData, active != 0 ? active : UNIT_SETTING_CHOICE,
                                     &value);
    // The option is in the low word: a stored 0x00010003 counts as 3.
    value &= 0xFFFF;
    SheetState* state = StateOf(context);
    // Option 1 switches the sheet to inches and option 2 to unit 0. Option 3 leaves the unit alone
    // and opens the value field and the unit radios for the user.
    if (read && value == 1) (void)sheet_SetDisplayUnit(state, UIU_UNIT_INCH);
    if (read && value == 2) (void)sheet_SetDisplayUnit(state, 0);
    // A failed read is treated like options 1 and 2, and the value field stays disabled.
    const SHORT shown = read && value == 3 ? DISPLAY_SHOWN : DISPLAY_DISABLED;
    StoreAndShow(page, UNIT_SETTING_VALUE, shown, {3828, 3826, 3827});
  }
  return RunClassHandler(context, message, wParam, lParam, item, classData);
}

// ---- Dialog procedures -----------------------------------------------------------------------------------------

INT_PTR dlg_FontOptionsDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Replaces the initialisation slot alone, to fill in the note; the other messages go to the
  // shared sub-dialog handlers.
  return DispatchSubDialog(page, message, wParam, lParam, FONT_OPTIONS_PAGE, dlg_OnInitFontOptionsDialog, kInitSlot);
}

INT_PTR dlg_UnitChoiceDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  // This dialog needs no handler of its own: with a null handler the override is skipped, and its
  // special behaviour sits in the item table.
  return DispatchSubDialog(page, message, wParam, lParam, UNIT_CHOICE_PAGE, nullptr, PAGE_SLOT_NONE);
}
