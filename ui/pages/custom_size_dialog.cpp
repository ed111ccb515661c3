// The custom paper size dialog: its item table, dialog procedure, the edits' check and the OK button.
#include "ui/pages/custom_size_dialog.h"

#include <iterator>

#include "settings/constraint_engine.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "ui/core/chosen_edit_item.h"
#include "ui/core/item_binding.h"
#include "ui/core/msg_resolve.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_registry.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_margin_checks.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/class_handler.h"
#include "ui/pages/page_items.h"
#include "win/windows.h"

namespace {

// Lets the user type a paper width and length in the sheet's unit, keeping both in tenths of a
// millimetre. kItems ties each control to a setting and a handler, and the page engine drives the
// dialog through that table and the sub-dialog message lookup. A value committed in an edit goes
// to dlg_CheckCustomSizeValue, which settles inch rounding and tests the margins. OK first tells
// the items, then compares the stored width and length, then tests the paper setting against the
// constraints, and only then reaches the class handler. The page's SheetState supplies the display
// unit and the flag that keeps the margin warning from nesting.
constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;
constexpr LONG kCaptionWarning = 265;
constexpr int kBoxChars = 256;

constexpr SettingBinding kWidth[] = {{PAPER_SETTING_CUSTOM_WIDTH, kEvalAll}};
constexpr SettingBinding kLength[] = {{PAPER_SETTING_CUSTOM_LENGTH, kEvalAll}};

constexpr WORD kSizeFlags = EDIT_FLAG_NUMBER | EDIT_FLAG_NO_SIGN | EDIT_FLAG_FIXED_POINT | EDIT_FLAG_PAGE_UNIT;

// The table's records, as the spin class finds them on its buddy. The edits' handlers run the edit class with the
// sheet's copy set by the sheet's unit at every message, so a sheet in inches and one in millimetres never share
// the decimal digits the edit class writes.
const NumberFormat gWidthFormat = {1, 0};
const NumberFormat gLengthFormat = {1, 0};
const EditSpec gWidthSpec = {kSizeFlags, 5, nullptr, &gWidthFormat, 0xFF, dlg_CheckCustomSizeValue};
const EditSpec gLengthSpec = {kSizeFlags, 5, nullptr, &gLengthFormat, 0xFF, dlg_CheckCustomSizeValue};
// An edit record's class data is the address of a pointer to its spec, not of the spec itself,
// hence these two cells.
const EditSpec* const gWidthCell = &gWidthSpec;
const EditSpec* const gLengthCell = &gLengthSpec;
constexpr SpinSpec kSpin = {0};
constexpr ValueLabelSpec kStateOnly = {VALUE_LABEL_STATE_ONLY, PAGE_NONE};
// Both radio records point at this one pair, so the two ids here must stay the ids used in kItems.
constexpr LONG kUnitButtons[] = {3804, 3805};
constexpr UnitRadioPair kUnitPair = {2, kUnitButtons};
constexpr ButtonSpec kOkButton = {BUTTON_ACTION_OK, nullptr};

// The edit, spin and labels of one dimension share a binding and so follow the same setting. The
// unit radios and OK are bound to no setting.
const PageItemRecord kItems[] = {
    {CUSTOM_CONTROL_WIDTH, 1, kWidth, CTL_CLASS_EDIT, dlg_CustomSizeEditProc, &gWidthCell, PAGE_NONE, PAGE_NONE, nullptr},
    {3793, 1, kWidth, CTL_CLASS_SPIN, nullptr, &kSpin, PAGE_NONE, PAGE_NONE, nullptr},
    {3795, 1, kWidth, CTL_CLASS_VALUE_LABEL, sheet_RangeLabelProc, &kStateOnly, PAGE_NONE, 9310, nullptr},
    {3797, 1, kWidth, CTL_CLASS_VALUE_LABEL, sheet_UnitLabelProc, &kStateOnly, PAGE_NONE, PAGE_NONE, nullptr},
    {CUSTOM_CONTROL_LENGTH, 1, kLength, CTL_CLASS_EDIT, dlg_CustomSizeEditProc, &gLengthCell, PAGE_NONE, PAGE_NONE, nullptr},
    {3794, 1, kLength, CTL_CLASS_SPIN, nullptr, &kSpin, PAGE_NONE, PAGE_NONE, nullptr},
    {3796, 1, kLength, CTL_CLASS_VALUE_LABEL, sheet_RangeLabelProc, &kStateOnly, PAGE_NONE, 9311, nullptr},
    {3798, 1, kLength, CTL_CLASS_VALUE_LABEL, sheet_UnitLabelProc, &kStateOnly, PAGE_NONE, PAGE_NONE, nullptr},
    {3804, 0, nullptr, CTL_CLASS_RADIO, sheet_UnitRadioProc, &kUnitPair, PAGE_NONE, PAGE_NONE, &kKeepEnabled},
    {3805, 0, nullptr, CTL_CLASS_RADIO, sheet_UnitRadioProc, &kUnitPair, PAGE_NONE, PAGE_NONE, &kKeepEnabled},
    {PAGE_CONTROL_OK, 0, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_CustomSizeOkProc, &kOkButton, PAGE_NONE, PAGE_NONE,
     nullptr},
};

constexpr HelpMapEntry kHelp[] = {{3795, 4300}, {3791, 4300},  {3793, 4300},  {3797, 4300},  {3796, 4310},
                                  {3792, 4310}, {3794, 4310},  {3798, 4310},  {3803, 42100}, {3804, 42110},
                                  {3805, 42120}, {3806, 4320}, {3807, 4320},  {3808, 4320},  {1090, 1540},
                                  {1092, 1520}, {1091, 1530},  {1341, 7777},  {0, 0}};

const DialogDefinition kDefinition = {3790, dlg_CustomSizeDialogProc, CUSTOM_SIZE_PAGE, PAGE_NONE, 0};

// A setting's value slot with its type and size; false when it cannot be read.
struct StoredValue {
  // Type and size stay with the bytes because dlg_CheckWidthNotAboveLength hands them back to
  // ddm_SetSettingById, both for the swap and for undoing it.
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
};
bool ReadStored(const ItemContext* context, WORD id, StoredValue* out)
{
  // The getter reports success as 0; the comparison turns that into true.
  return ddm_GetSettingById(id, context->settings, context->printerData, &out->type, &out->size, out->slot) == 0;
}

// Shows string 700 for a value outside the setting's range (millimetres with one decimal).
void WarnOutOfRange(const ItemContext* context, const PageItemRecord* item, LONG minimum, LONG maximum)
{
  const WCHAR* label = nullptr;
  // Without a label the warning still appears, with an empty name in front of the range.
  if (!sheet_GetSettingLabel(context, static_cast<WORD>(sheet_GetActiveSettingId(context->pageWindow, item)), &label)) {
    label = u"";
  }
  WCHAR* low = nullptr;
  WCHAR* high = nullptr;
  WCHAR* text = nullptr;
  // Each step runs only if the one before it succeeded, so a failed format means no message at all
  // and not one with a gap.
  if (uiu_FormatFixedPoint(&low, 1, 0, UIU_FIXED_POINT, minimum) && uiu_FormatFixedPoint(&high, 1, 0, UIU_FIXED_POINT, maximum) &&
      uiu_FormatResourceString(nullptr, &text, kBoxChars, CUSTOM_STRING_RANGE,
                               {label, static_cast<LPCWSTR>(low), static_cast<LPCWSTR>(high)})) {
    (void)uiu_ShowMessage(context->pageWindow, kCaptionWarning, nullptr, MB_OK | MB_ICONWARNING, UIU_NO_STRING, text);
  }
  // The pointers start as null, so this frees just what was built, also when the chain above
  // stopped halfway.
  for (WCHAR* p : {low, high, text}) {
    if (p != nullptr) GlobalFree(p);
  }
}

}  // namespace

// The returned spec points at the caller's `format`, which must therefore live as long as the spec
// is used. Without a context the format stays {1, 0}.
EditSpec dlg_CustomSizeEditSpec(const ItemContext* context, LONG controlId, NumberFormat* format)
{
  EditSpec spec = {kSizeFlags, 5, nullptr, format, 0xFF, dlg_CheckCustomSizeValue};
  if (format == nullptr) return spec;
  *format = {1, 0};
  // The edit class's own rule sets the digits for the page's unit.
  const WORD id = controlId == CUSTOM_CONTROL_LENGTH ? PAPER_SETTING_CUSTOM_LENGTH : PAPER_SETTING_CUSTOM_WIDTH;
  if (context != nullptr) {
    // The conversion is run on the value 0 only for what it does to the spec. It works on a copy,
    // whose format pointer must be turned to the copy's own format so that the digits land there.
    EditSpecCopy unit{spec, *format};
    unit.spec.numberFormat = &unit.format;
    LONG shown = 0;
    (void)ctl_ConvertEditUnits(context->pageWindow, 2, id, DDM_LONG, 0, &shown, &unit);
    *format = unit.format;
    // The flags can change with the unit as well. They are taken over one by one because unit.spec
    // points into the local copy, which ends with this block.
    spec.flags = unit.spec.flags;
  }
  return spec;
}

// Builds the spec from the control id on each call and has the edit class run with it in place of
// the record's class data. Without a context or an item there is no unit to look up, so the
// message goes on unchanged.
LONG_PTR dlg_CustomSizeEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  // The sheet's copy of the item takes its own copy of this format (chosen_edit_item.h).
  NumberFormat format{};
  const EditSpec spec = dlg_CustomSizeEditSpec(context, item->controlId, &format);
  return ctl_RunEditWithSpec(dlg_RunClassHandler, spec, context, message, wParam, lParam, item);
}

const PageItemTable kPage55Items = {kItems, static_cast<DWORD>(std::size(kItems)), 43200, kHelp, nullptr, 0};
const SubDialogSpec kCustomSizeDialog = {&kDefinition, 0, 0};

// A message with no entry in the sub-dialog table returns 0, which leaves it to the dialog
// manager's default handling.
INT_PTR dlg_CustomSizeDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBDIALOG, &handler, &slot)) return 0;
  return sheet_DispatchPageMessage(page, message, wParam, lParam, CUSTOM_SIZE_PAGE, PAGE_KIND_SUBDIALOG, handler);
}

// One hundredth of an inch is 2.54 tenths of a millimetre, so two or three stored values share
// each inch figure, and a value read back from the text can miss the one it came from. `value` is
// in stored units, `shown` in hundredths of an inch. A result of 0 leaves `value` untouched.
int dlg_FitInchValueToRange(LONG* value, HWND page, ItemContext* context, const PageItemRecord* item, LONG shown,
                            LONG /*controlId*/)
{
  LONG minimum = 0;
  LONG maximum = 0;
  if (value == nullptr || page == nullptr || sheet_GetItemValueRange(context, item, &minimum, &maximum) == 0) return 0;
  const LONG shownMinimum = util_TenthMmToHundredthIn(minimum);
  const LONG shownMaximum = util_TenthMmToHundredthIn(maximum);
  const EditTextRecord* record = ctl_GetEditTextRecord(context, item);
  // During a step only a value equal to the minimum is changed, to what the minimum's inch figure
  // converts back to. The clamping and the match with the stored value below are skipped.
  if (record != nullptr && record->stepInProgress != 0) {
    if (*value != minimum) return 0;
    *value = util_HundredthInToTenthMm(shownMinimum);
    return 1;
  }
  // A figure inside the shown limits whose converted value falls just outside the range is a
  // rounding effect and is moved to the limit. If a minimum of 1000 is shown as 393, typing 393
  // gives about 998 and is raised to 1000. A figure outside the shown limits is not clamped.
  if (shown >= shownMinimum && shown <= shownMaximum) {
    if (*value < minimum) {
      *value = minimum;
      return 1;
    }
    if (*value > maximum) {
      *value = maximum;
      return 1;
    }
  }
  const SettingValue* current = sheet_GetActiveBindingValue(context, item);
  if (current == nullptr) return 0;
  const LONG stored = ctl_ValueAsInt(current);
  // The same figure as the stored value's means that the size was not changed, so the stored value
  // is kept. A stored 2099 is 826.38 hundredths; read back as 826 it would become 2098.
  if (shown != util_TenthMmToHundredthIn(stored)) return 0;
  *value = stored;
  return 1;
}

// Judges one edit's value, but needs both edits to be readable. The order matters: the inch value
// is settled before the margin check, which must see the number that will be stored.
LONG dlg_CheckCustomSizeValue(ItemContext* context, UINT /*message*/, const PageItemRecord* item, const EditSpec* /*spec*/,
                              const void* value, LONG_PTR /*extra*/)
{
  if (context == nullptr || item == nullptr || value == nullptr) return -1;
  HWND page = context->pageWindow;
  SheetState* state = sheet_GetPageState(page);
  // Set while the warning below is open. A message box runs its own message loop and takes the
  // focus, so an edit may be checked again meanwhile; that check is refused without a second box.
  if (state != nullptr && state->customSizeWarningShown != 0) return EDIT_CHECK_REFUSE;
  const LONG other = item->controlId == CUSTOM_CONTROL_LENGTH ? CUSTOM_CONTROL_WIDTH : CUSTOM_CONTROL_LENGTH;
  const PageItemRecord* otherItem = sheet_FindItemByControlId(page, sheet_GetContextPageIndex(context), other);
  if (otherItem == nullptr) return -1;
  // Both edits read with this sheet's format, whatever record the caller handed over.
  NumberFormat ownFormat{};
  NumberFormat otherFormat{};
  EditSpec ownSpec = dlg_CustomSizeEditSpec(context, item->controlId, &ownFormat);
  EditSpec otherSpec = dlg_CustomSizeEditSpec(context, other, &otherFormat);
  EditReading own{};
  EditReading theirs{};
  const int ownRead = ctl_ReadEditValue(context, item, &own, &ownSpec, 1);
  const int otherRead = ctl_ReadEditValue(context, otherItem, &theirs, &otherSpec, 1);
  // Only the number and the read results are used, so both texts are freed here, ahead of the
  // returns that follow.
  if (own.text != nullptr) GlobalFree(own.text);
  if (theirs.text != nullptr) GlobalFree(theirs.text);
  // Unreadable input in either edit skips the margin check. This test comes first, so it also
  // decides when the other read failed.
  if (ownRead == EDIT_INVALID || otherRead == EDIT_INVALID) return EDIT_CHECK_GO_ON;
  if (ownRead == EDIT_FAILED || otherRead == EDIT_FAILED) return -1;
  const SettingValue* binding = sheet_GetActiveBindingValue(context, item);
  if (binding == nullptr) return -1;
  // The edit class hands over a slot of its own to settle the value in.
  void* slot = const_cast<void*>(value);
  LONG newValue = ddm_TypedValueAsInt(binding->valueType, slot);
  // own.number is the figure in hundredths of an inch, newValue the same size in tenths of a
  // millimetre. The slot is rewritten in the binding's own type, and only when a value was
  // settled.
  if (state != nullptr && state->displayUnit == UIU_UNIT_INCH &&
      dlg_FitInchValueToRange(&newValue, page, context, item, own.number, item->controlId) != 0) {
    (void)ddm_StoreSettingValue(binding->valueType, slot, &newValue);
  }
  // A size typed above the field's range leaves room for any margins: the range check refuses it with the range
  // it breaks. Checked here, its value wrapped in the setting's 16 bits and was refused as leaving no printable
  // area. The typed number tells, not the wrapped one.
  LONG minimum = 0;
  LONG maximum = 0;
  const bool inches = state != nullptr && state->displayUnit == UIU_UNIT_INCH;
  // The range is in tenths of a millimetre, so an inch figure is converted before the comparison:
  // 10.00 inches is read as 1000 and becomes 2540.
  const LONG typed = inches ? util_HundredthInToTenthMm(own.number) : own.number;
  if (sheet_GetItemValueRange(context, item, &minimum, &maximum) != 0 && typed > maximum) return EDIT_CHECK_GO_ON;
  const int dimension = item->controlId == CUSTOM_CONTROL_WIDTH ? 0 : 1;
  // Only a result of 1 lets the commit go on; any other shows the warning and refuses.
  if (msg_CheckMarginFits(context, nullptr, PAPER_CODE_CUSTOM, dimension, newValue, 1) == 1) return EDIT_CHECK_GO_ON;
  if (state != nullptr) state->customSizeWarningShown = 1;
  (void)uiu_ShowMessage(page, kCaptionWarning, nullptr, MB_OK | MB_ICONWARNING, CUSTOM_STRING_NO_AREA, nullptr);
  // Must be cleared again, or each later check on this page would be refused at the top.
  if (state != nullptr) state->customSizeWarningShown = 0;
  return EDIT_CHECK_REFUSE;
}

// Compares the stored settings, not the text in the edits. A successful swap also returns 0, so
// the dialog stays open with the new order on view. With width 3000 and length 2000 the first OK
// stores 2000 and 3000 and stops; the next one finds them in order and returns 1.
int dlg_CheckWidthNotAboveLength(HWND page, ItemContext* context, const PageItemRecord* item)
{
  if (context == nullptr) return 0;
  StoredValue width;
  StoredValue length;
  if (!ReadStored(context, PAPER_SETTING_CUSTOM_WIDTH, &width) || !ReadStored(context, PAPER_SETTING_CUSTOM_LENGTH, &length)) {
    return 0;
  }
  const LONG w = ddm_TypedValueAsInt(width.type, width.slot);
  const LONG l = ddm_TypedValueAsInt(length.type, length.slot);
  // A zero counts as a missing size and holds OK back without a message.
  if (w == 0 || l == 0) return 0;
  if (l >= w) return 1;
  // Each value must lie within the range of the setting it moves to.
  const LONG pageIndex = sheet_GetContextPageIndex(context);
  // Pairs each edit with the value it would receive: for 3000 by 2000, 2000 is tested against the
  // width's range and 3000 against the length's. Both tests come before the first store.
  const struct {
    LONG control;
    LONG value;
  } moves[] = {{CUSTOM_CONTROL_WIDTH, l}, {CUSTOM_CONTROL_LENGTH, w}};
  for (const auto& move : moves) {
    const PageItemRecord* edit = sheet_FindItemByControlId(page, pageIndex, move.control);
    LONG minimum = 0;
    LONG maximum = 0;
    // An edit that is not found or has no range is not tested.
    if (edit != nullptr && sheet_GetItemValueRange(context, edit, &minimum, &maximum) != 0 &&
        (move.value < minimum || move.value > maximum)) {
      WarnOutOfRange(context, edit, minimum, maximum);
      return 0;
    }
  }
  (void)uiu_ShowMessage(page, kCaptionWarning, nullptr, MB_OK | MB_ICONWARNING, CUSTOM_STRING_SWAPPED, nullptr);
  // Each setting keeps its own type and size and takes only the other's bytes, so the swap relies
  // on both settings holding their number in the same form.
  if (ddm_SetSettingById(PAPER_SETTING_CUSTOM_WIDTH, context->settings, context->printerData, width.type, width.size,
                         length.slot) != 0) {
    return 0;
  }
  // If the length cannot be stored, the width gets its old bytes back; otherwise both settings
  // would hold the former length.
  if (ddm_SetSettingById(PAPER_SETTING_CUSTOM_LENGTH, context->settings, context->printerData, length.type, length.size,
                         width.slot) != 0) {
    (void)ddm_SetSettingById(PAPER_SETTING_CUSTOM_WIDTH, context->settings, context->printerData, width.type, width.size,
                             width.slot);
    return 0;
  }
  // The list ends with 0. The refresh is needed because the edits still show the sizes from before
  // the swap.
  const WORD changed[] = {PAPER_SETTING_CUSTOM_WIDTH, PAPER_SETTING_CUSTOM_LENGTH, 0};
  (void)sheet_RecordSettingChange(context, 1, nullptr, item);
  (void)sheet_RefreshPage(context, changed);
  (void)sheet_SetChangeStatus(context, 0);
  return 0;
}

// Submits the paper setting with the value it already has, as if it had just been chosen, so that
// the constraints are tested against the new size.
int dlg_ResolvePaperSizeOnOk(ItemContext* context)
{
  if (context == nullptr) return 1;
  const SheetState* state = sheet_GetPageState(context->pageWindow);
  StoredValue paper;
  if (state == nullptr || !ReadStored(context, PAPER_SETTING_PAPER, &paper)) return 1;
  // The set belongs to this function, so each return from here on must free it.
  ChangeSet* set = cst_CreateChangeSet();
  if (set == nullptr) return 1;
  const int resolved = cst_ResolveChange(CST_MODE_ALL, state->printer, context->driver, context->settings,
                                         context->printerData, nullptr, PAPER_SETTING_PAPER, paper.type, paper.slot, set,
                                         nullptr, 0);
  if (resolved == CST_FAILED) {
    (void)cst_FreeChangeSet(set);
    return 0;
  }
  WORD* ids = nullptr;
  const int answer = msg_RunConflictResolution(context->pageWindow, state->printer, MSG_RESOLVE_USER_CHANGE,
                                               context->driver, context->settings, context->printerData, PAPER_SETTING_PAPER,
                                               paper.type, paper.slot, &ids, set);
  (void)cst_FreeChangeSet(set);
  // The id list comes back allocated. It is not used here, but it must be freed.
  if (ids != nullptr) GlobalFree(ids);
  return answer == MSG_RESOLVE_ACCEPTED ? 0 : 1;
}

// Only the click is checked. Where a check returns 0, the class handler is not called and its OK
// action does not run.
LONG_PTR dlg_CustomSizeOkProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || message != WM_COMMAND) {
    return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  }
  HWND page = context->pageWindow;
  const PageItemRecord* items = nullptr;
  LONG count = 0;
  // The items hear of the OK before the checks below, because those read stored settings. An item
  // that answers non-zero stops the OK here.
  if (sheet_GetPageItems(page, sheet_GetContextPageIndex(context), &items, &count) != 0 &&
      sheet_BroadcastToItems(context, PAGE_MSG_SUBDIALOG_OK, 0, 0, items, count, 0) != 0) {
    return 0;
  }
  if (dlg_CheckWidthNotAboveLength(page, context, item) == 0) return 0;
  // Comes after the size check, so that the constraints see a width and length already in order.
  if (dlg_ResolvePaperSizeOnOk(context) != 0) return 0;
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}
