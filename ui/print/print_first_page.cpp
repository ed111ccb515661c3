// The print build's first document page: its item table, the copies edit, the job details button with the
// job-type check on leaving.
#include "ui/print/print_first_page.h"

#include <cstring>
#include <iterator>

#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/text_format.h"
#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/edit_item.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_registry.h"
#include "ui/core/paper_geometry.h"
#include "ui/core/pic_core.h"
#include "ui/core/pic_preview.h"
#include "ui/core/pic_summary.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/class_handler.h"
#include "ui/pages/custom_size_dialog.h"
#include "ui/pages/document_first_page.h"
#include "ui/pages/job_type_dialogs.h"
#include "ui/pages/page_items.h"
#include "ui/pages/paper_detail_pages.h"
#include "ui/print/favourite_items.h"
#include "ui/print/print_details_dialog.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

// Lays out one property page as a table of control rows and supplies the handlers and checks that
// run for them. A row ties a control to a setting, a control class, an optional handler and that
// handler's data, and kPage01Items bundles the rows with the help map. The handlers add their own
// step around dlg_RunClassHandler. The job type setting steers the rest: pui_JobDetailsItemFor
// turns it into a dialog, DimWithoutDialog greys the button when there is none, and
// pui_CheckJobTypeFields looks for missing entries on leaving. Follow-up steps are posted, so they
// run after the current message.
constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;
constexpr WORD kLabelFollows = ITEM_FLAG_LABEL_FOLLOWS;
constexpr LONG kCaptionId = 265;
constexpr LONG kIdsDocumentNameMissing = 4723;
constexpr LONG kIdsBoxMissing = 4726;
constexpr LONG kIdsSecureUserMissing = 4727;
constexpr LONG kIdsUserMissing = 4728;
constexpr UINT kIdsPasscodeLength = 743;
constexpr int kMessageChars = 512;

// A page-level item that answers 0 to every message.
LONG_PTR QuietItem(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }

// ---- The item table ----------------------------------------------------------------------------------------

constexpr SettingBinding kManualZoom[] = {{PAPER_SETTING_MANUAL_ZOOM, kEvalAll}};
// Three rows share this array: the zoom edit and the value labels 1177 and 1185. A row holds a
// bare pointer, so its count of 1 has to be changed by hand if a binding is added here.
constexpr SettingBinding kZoom[] = {{PAPER_SETTING_ZOOM, kEvalAll}};
constexpr SettingBinding kCopies[] = {{12, kEvalAll}};
constexpr SettingBinding kPaper[] = {{PAPER_SETTING_PAPER, kEvalAll}};
constexpr SettingBinding kCustomSize[] = {{36904, kEvalAll}};
constexpr SettingBinding kOrientation[] = {{7, kEvalAll}};
constexpr SettingBinding kOutputPaper[] = {{PAPER_SETTING_OUTPUT, kEvalAll}};
constexpr SettingBinding kPagesPerSheet[] = {{PAPER_SETTING_PAGES_PER_SHEET, kEvalAll}};
constexpr SettingBinding kPageOrder[] = {{264, kEvalAll}};
constexpr SettingBinding kDuplex[] = {{16, kEvalAll}};
constexpr SettingBinding kDetails[] = {{PRINT_DETAILS_CAPTION_SETTING, kEvalAll}};
constexpr SettingBinding kColourMode[] = {{270, kEvalAll}};
constexpr SettingBinding kJobType[] = {{JOB_SETTING_TYPE, kEvalAll}};
constexpr SettingBinding kPaperDetail[] = {{36880, kEvalAll}};
constexpr SettingBinding kWebPage[] = {{36897, kEvalAll}};
// Used twice: by the button's own row in kItems and, through JobSubItem, by the records that stand
// in for that row once the job type is known.
constexpr SettingBinding kJobDetails[] = {{JOB_SETTING_DETAIL_CHECK, kEvalAll}};

const NumberFormat gWholeNumber = {0, 0};
const EditSpec gZoomSpec = {EDIT_FLAG_NUMBER | EDIT_FLAG_NO_SIGN, 3, nullptr, &gWholeNumber, 0xFF, nullptr};
// The table row stores the address of this pointer, not of the spec itself, so the edit's class
// data is one level deeper than that of the lists and buttons.
const EditSpec* const gZoomSpecCell = &gZoomSpec;
// The copies edit reads up to the digits of any count; the control itself takes no more than the digits of the
// model's maximum, set at each activation (the record, which every sheet shares, is never written).
const EditSpec gCopiesSpec = {EDIT_FLAG_NUMBER | EDIT_FLAG_NO_SIGN, 10, nullptr, &gWholeNumber, 0xFF, nullptr};
const EditSpec* const gCopiesSpecCell = &gCopiesSpec;

constexpr SpinSpec kPlainSpin = {0};
constexpr ValueLabelSpec kStateOnly = {VALUE_LABEL_STATE_ONLY, PAGE_NONE};
constexpr ListSpec kPlainList = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_STATE_ICONS, nullptr, nullptr, nullptr};
// The lists built with these flags also name an icon function in their last field; kPlainList has
// neither the icon column nor the function. Keep the two together when adding a list.
constexpr WORD kIconList = LIST_FLAG_ICON_COLUMN | LIST_FLAG_STATE_ICONS;
constexpr ListSpec kPagesPerSheetList = {LIST_KIND_OPTIONS, 0, 0, kIconList, nullptr, nullptr,
                                         pic_GetPagesPerSheetIcon};
constexpr ListSpec kPageOrderList = {LIST_KIND_OPTIONS, 0, 0, kIconList, nullptr, nullptr, pic_GetPageOrderIcon};
constexpr ListSpec kDuplexList = {LIST_KIND_OPTIONS, 0, 0, kIconList, nullptr, nullptr, pic_GetDuplexIcon};
constexpr ListSpec kColourList = {LIST_KIND_OPTIONS, 0, 0, kIconList, nullptr, nullptr, pic_GetColorModeIcon};
constexpr LONG kOrientationButtons[] = {3836, 3837};
// The 2 is the length of kOrientationButtons. Both radio rows, 3836 and 3837, point to this one
// group, so they agree on which buttons belong together.
constexpr RadioGroupSpec kOrientationGroup = {2, kOrientationButtons};
// The bitmap numbers are named constants because a row's data field takes a pointer. The digits in
// the name are the control: row 1105 points to 5135, row 1761 to 5136 and row 1762 to 5137.
constexpr LONG kBitmap1105 = 5135;
constexpr LONG kBitmap1761 = 5136;
constexpr LONG kBitmap1762 = 5137;

constexpr ButtonSpec kCustomSizeButton = {BUTTON_ACTION_SUBDIALOG, &kCustomSizeDialog};
constexpr ButtonSpec kDetailsButton = {BUTTON_ACTION_SUBDIALOG, &kPrintDetailsDialog};
constexpr SubSheetSpec kPaperDetailSheet = {kPaperDetailPages, PAPER_DETAIL_PAGE_COUNT, PAGE_NONE, 1, 36880,
                                            PAGE_NONE,         36880};
constexpr ButtonSpec kPaperDetailButton = {BUTTON_ACTION_SUBSHEET, &kPaperDetailSheet};

// The job details button's sub-items, by job type: 0 opens nothing, 1-4 the job type's details dialog.
constexpr ButtonSpec kJobButton22 = {BUTTON_ACTION_SUBDIALOG, &kJobDialog22};
constexpr ButtonSpec kJobButton42 = {BUTTON_ACTION_SUBDIALOG, &kJobDialog42};
constexpr ButtonSpec kJobButton44 = {BUTTON_ACTION_SUBDIALOG, &kJobDialog44};
constexpr ButtonSpec kJobButton43 = {BUTTON_ACTION_SUBDIALOG, &kJobDialog43};
// Builds a complete row that differs between job types in its button spec alone. Control, binding,
// label and key repeat the button's row in kItems, so a change to that row must be made here too.
// The flags differ: these records use kKeepEnabled, the table row uses kLabelFollows.
constexpr PageItemRecord JobSubItem(const ButtonSpec* spec)
{
  return PageItemRecord{PRINT_FIRST_CONTROL_JOB_DETAILS, 1, kJobDetails, CTL_CLASS_PUSH_BUTTON, nullptr, spec,
                        PRINT_FIRST_CONTROL_JOB_DETAILS, 9109, &kKeepEnabled};
}
// The index is the job type, so the order matters and does not follow the dialog numbers: type 3
// opens kJobDialog44 and type 4 opens kJobDialog43. The array must have PRINT_FIRST_JOB_TYPES
// entries that mean something, since pui_JobDetailsItemFor checks the index against that constant.
const PageItemRecord kJobSubItems[PRINT_FIRST_JOB_TYPES] = {JobSubItem(nullptr), JobSubItem(&kJobButton22),
                                                            JobSubItem(&kJobButton42), JobSubItem(&kJobButton44),
                                                            JobSubItem(&kJobButton43)};

// The fields are control, binding count, bindings, control class, handler, handler data, label
// control, key and flags. The first row has no control and uses QuietItem, so it stands for the
// page itself. Rows with a null handler name a control class instead. The details button's row
// passes kJobSubItems as its data, which dlg_JobDetailsButtonProc replaces by one record's own
// spec on a click.
const PageItemRecord kItems[] = {
    {PAGE_NONE, 0, nullptr, 0, QuietItem, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {PAPER_CONTROL_MANUAL_ZOOM, 1, kManualZoom, CTL_CLASS_CHECK_BOX, nullptr, nullptr, 1184, 9110, nullptr},
    {PAPER_CONTROL_ZOOM, 1, kZoom, CTL_CLASS_EDIT, dlg_ZoomEditProc, &gZoomSpecCell, PAGE_NONE, PAGE_NONE, nullptr},
    {1177, 1, kZoom, CTL_CLASS_VALUE_LABEL, nullptr, &kStateOnly, 1177, 9111, nullptr},
    {1185, 1, kZoom, CTL_CLASS_VALUE_LABEL, nullptr, &kStateOnly, PAGE_NONE, PAGE_NONE, nullptr},
    {PRINT_FIRST_CONTROL_COPIES, 1, kCopies, CTL_CLASS_EDIT, dlg_CopiesEditProc, &gCopiesSpecCell, 1327, 9112,
     nullptr},
    {1029, 1, kCopies, CTL_CLASS_SPIN, nullptr, &kPlainSpin, PAGE_NONE, PAGE_NONE, nullptr},
    {PAPER_CONTROL_PAPER, 1, kPaper, CTL_CLASS_COMBO, dlg_PaperSizeComboProc, &kPlainList, 1174, 9113, nullptr},
    {PAPER_CONTROL_CUSTOM_SIZE, 1, kCustomSize, CTL_CLASS_PUSH_BUTTON, nullptr, &kCustomSizeButton, PAGE_NONE,
     PAGE_NONE, &kKeepEnabled},
    {3836, 1, kOrientation, CTL_CLASS_RADIO, nullptr, &kOrientationGroup, PAGE_NONE, PAGE_NONE, nullptr},
    {3837, 1, kOrientation, CTL_CLASS_RADIO, nullptr, &kOrientationGroup, PAGE_NONE, PAGE_NONE, nullptr},
    {PAPER_CONTROL_OUTPUT_PAPER, 1, kOutputPaper, CTL_CLASS_COMBO, dlg_PaperSizeComboProc, &kPlainList, 1175, 9114,
     nullptr},
    {1351, 1, kPagesPerSheet, CTL_CLASS_COMBO, nullptr, &kPagesPerSheetList, 1350, 9115, nullptr},
    {PAPER_CONTROL_ORDER, 1, kPageOrder, CTL_CLASS_COMBO, dlg_PageOrderComboProc, &kPageOrderList, 1176, 9116,
     nullptr},
    {1012, 1, kDuplex, CTL_CLASS_COMBO, nullptr, &kDuplexList, 1179, 9118, nullptr},
    {PRINT_FIRST_CONTROL_DETAILS, 1, kDetails, CTL_CLASS_PUSH_BUTTON, nullptr, &kDetailsButton, 1352, 9120,
     &kKeepEnabled},
    {1187, 0, nullptr, 0, pic_HandlePictureItem, nullptr, PAGE_NONE, PAGE_NONE, &kKeepEnabled},
    {1186, 0, nullptr, CTL_CLASS_PICTURE, pic_LayoutPreviewItemProc, &PIC_LAYOUT_PREVIEW_SPEC, PAGE_NONE, PAGE_NONE,
     nullptr},
    {1615, 1, kColourMode, CTL_CLASS_COMBO, nullptr, &kColourList, 1616, 9121, nullptr},
    kFavouriteComboRow,
    kFavouriteSaveRow,
    kFavouriteManageRow,
    {1105, 0, nullptr, 0, pic_HandlePictureItem, &kBitmap1105, PAGE_NONE, PAGE_NONE, nullptr},
    {1761, 0, nullptr, 0, pic_HandlePictureItem, &kBitmap1761, PAGE_NONE, PAGE_NONE, nullptr},
    {1762, 0, nullptr, 0, pic_HandlePictureItem, &kBitmap1762, PAGE_NONE, PAGE_NONE, nullptr},
    {PRINT_FIRST_CONTROL_JOB_TYPE, 1, kJobType, CTL_CLASS_COMBO, nullptr, &kPlainList, 1698, 9123, nullptr},
    {1354, 1, kPaperDetail, CTL_CLASS_PUSH_BUTTON, nullptr, &kPaperDetailButton, 1354, 9124, &kKeepEnabled},
    {3831, 1, kWebPage, CTL_CLASS_PUSH_BUTTON, sheet_DeviceWebPageProc, nullptr, PAGE_NONE, PAGE_NONE,
     &kKeepEnabled},
    {3838, 0, nullptr, CTL_CLASS_VALUE_LABEL, uiu_PaperInfoItemHandler, &kStateOnly, PAGE_NONE, PAGE_NONE, nullptr},
    {PRINT_FIRST_CONTROL_JOB_DETAILS, 1, kJobDetails, CTL_CLASS_PUSH_BUTTON, dlg_JobDetailsButtonProc, kJobSubItems,
     PRINT_FIRST_CONTROL_JOB_DETAILS, 9109, &kLabelFollows},
    kFavouriteStandardRow,
};

// The pairs are control and help number, and a label usually repeats the number of its field:
// 1327, 1011 and 1029 all lead to 1020. No length is passed on with the map, so the pair of zeros
// must stay last.
constexpr HelpMapEntry kHelp[] = {
    {1186, 1000},  {1187, 1010},  {1327, 1020},  {1011, 1020},  {1029, 1020},  {1174, 1030},  {1006, 1030},
    {1175, 1040},  {1008, 1040},  {1184, 1050},  {1177, 1060},  {1010, 1065},  {1185, 1065},  {1179, 1100},
    {1012, 1100},  {1350, 1080},  {1351, 1080},  {1176, 1195},  {1107, 1195},  {1352, 1095},  {1698, 10090},
    {1699, 10090}, {3833, 10100}, {3831, 10110}, {1354, 10120}, {1615, 10020}, {1616, 10020}, {1090, 1190},
    {1013, 10050}, {1716, 10050}, {1355, 10060}, {1356, 10070}, {3835, 10140}, {3836, 10150}, {3837, 10160},
    {3838, 10130}, {1816, 10180}, {1091, 1191},  {0, 0}};
// PAGE_NONE closes the list, as kPage01Items passes no length for it.
constexpr LONG kNoEdit[] = {3835, PAGE_NONE};

// The text setting is empty; false also when it is no text or cannot be read.
bool IsTextEmpty(ItemContext* context, WORD id)
{
  // The slot is zeroed and has the size of the largest value, because the type is known only after
  // the read.
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  LONG size = 0;
  // A failed read counts as "not empty" on purpose: the callers warn on true, and a setting that
  // cannot be read must not hold the user on the page.
  if (ddm_GetSettingById(id, context->settings, context->printerData, &type, &size, slot) != DDM_OK ||
      type != DDM_WSTR) {
    return false;
  }
  const WCHAR* text = nullptr;
  // For a DDM_WSTR the slot holds a pointer to the characters, not the characters. It is copied
  // out bytewise because a BYTE array has no alignment guarantee for a pointer.
  std::memcpy(&text, slot, sizeof text);
  return text == nullptr || text[0] == 0;
}

void Warn(ItemContext* context, LONG textId, LPCWSTR text)
{
  (void)uiu_ShowMessage(context->pageWindow, kCaptionId, nullptr, MB_ICONWARNING, textId, text);
}

// Job type 1: the passcode's length against its limits; 1 when the message was shown.
int CheckPasscode(ItemContext* context, SheetState* state)
{
  // The same model flag chooses the limits that are tested and, below, the setting whose label
  // appears in the message, so both always speak of the same passcode field.
  const int longForm = uiu_HasModelFlag(state, PRINT_FIRST_CAP_LONG_PASSCODES) ? 1 : 0;
  int maximum = 0;
  int minimum = 0;
  // A result of 1 means the passcode is acceptable. The two limits are filled in by this call and
  // are needed afterwards for the message.
  if (ddm_CheckSecurePrintPasscode(context->settings, context->printerData, longForm, &maximum, &minimum) == 1) {
    return 0;
  }
  const WCHAR* label = nullptr;
  const WORD id = longForm != 0 ? JOB_SETTING_PASSCODE_PROTECTED : JOB_SETTING_PASSCODE;
  // A label or text that cannot be had skips the message; the page is left as it would be. The text is made
  // by the bounded formatter: the label comes from the model and may be long.
  WCHAR* message = nullptr;
  if (!sheet_GetSettingLabel(context, id, &label) || label == nullptr ||
      uiu_FormatResourceString(nullptr, &message, kMessageChars, kIdsPasscodeLength,
                               {label, static_cast<LONG>(minimum), static_cast<LONG>(maximum)}) == 0 ||
      message == nullptr) {
    return 0;
  }
  Warn(context, UIU_NO_STRING, message);
  // The formatter allocated the text and this function owns it; it can be freed here since the
  // message box has already closed.
  GlobalFree(message);
  return 1;
}

}  // namespace

// The row count is computed from the array, so adding a row needs no change here.
const PageItemTable kPage01Items = {kItems, static_cast<DWORD>(std::size(kItems)), 9999, kHelp, kNoEdit, 0};

DWORD pui_DigitCount(LONG maximum)
{
  // Starting at 1 makes 0 to 9 give one digit. Each further division adds one: 999 goes to 99 and
  // 9, which gives 3, and 1000 gives 4.
  DWORD digits = 1;
  for (LONG v = maximum; v >= 10; v /= 10) ++digits;
  return digits;
}

const PageItemRecord* pui_JobDetailsItemFor(LONG jobType)
{
  // Both bounds are tested before indexing because the value comes from a setting. Type 0 returns
  // a real record whose classData is null, so callers that want to know whether a dialog exists
  // must look at classData as well.
  return jobType >= 0 && jobType < PRINT_FIRST_JOB_TYPES ? &kJobSubItems[jobType] : nullptr;
}

LONG_PTR dlg_CopiesEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData)
{
  // The class handler runs first, so the limit sent below is the last one set during the
  // activation and is not replaced by the spec's 10 characters.
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  if (context != nullptr && item != nullptr && ctl_NotifyCode(message, lParam) == PSN_SETACTIVE) {
    LONG minimum = 0;
    LONG maximum = 0;
    // With a maximum of 9999 the edit accepts 4 characters. It can still hold a number above the
    // maximum, such as 500 for a maximum of 200, since this limits length and not value. Without a
    // range the control keeps the limit it had.
    if (sheet_GetItemValueRange(context, item, &minimum, &maximum)) {
      SendDlgItemMessageW(context->pageWindow, item->controlId, EM_LIMITTEXT, pui_DigitCount(maximum), 0);
    }
  }
  return result;
}

int pui_CheckJobTypeFields(ItemContext* context)
{
  // Tests run from the plain required texts to the passcode and then the document name, and stop
  // at the first message, so the user sees one warning at a time. An unreadable job type counts as
  // complete.
  if (context == nullptr) return 0;
  LONG jobType = 0;
  if (!ui_ReadSetting(context->settings, context->printerData, JOB_SETTING_TYPE, &jobType)) return 0;
  struct Required {
    LONG jobType;
    WORD setting;
    LONG textId;
  };
  // One required text per job type. Types 1 and 2 test the same setting but have their own
  // wording; a type that is not listed, such as 0 or 4, passes this loop without a message.
  static constexpr Required kRequired[] = {{1, JOB_SETTING_USER_ID, kIdsSecureUserMissing},
                                           {2, JOB_SETTING_USER_ID, kIdsUserMissing},
                                           {3, JOB_SETTING_BOX, kIdsBoxMissing}};
  for (const Required& r : kRequired) {
    if (r.jobType != jobType || !IsTextEmpty(context, r.setting)) continue;
    Warn(context, r.textId, nullptr);
    return 1;
  }
  SheetState* state = sheet_GetPageState(context->pageWindow);
  // Reached for type 1 only once the user ID is known to be filled in, so a missing ID is reported
  // before a bad passcode.
  if (jobType == 1 && CheckPasscode(context, state) == 1) return 1;
  // The document name is required under narrow conditions: a box job, a sheet that may be edited,
  // and a choice setting that was read and is 0. If any of these does not hold, an empty name is
  // accepted.
  if (jobType == JOB_TYPE_BOX && state != nullptr && state->mayEdit == 1) {
    LONG choice = 0;
    if (ui_ReadSetting(context->settings, context->printerData, JOB_SETTING_CHOICE, &choice) && choice == 0 &&
        IsTextEmpty(context, JOB_SETTING_DOCUMENT_NAME)) {
      Warn(context, kIdsDocumentNameMissing, nullptr);
      return 1;
    }
  }
  return 0;
}

namespace {

// Posted to the page after its activation: the details button's check whether the job type has a dialog.
constexpr WPARAM kDimCheck = MAKEWPARAM(PRINT_FIRST_CONTROL_JOB_DETAILS, BN_DISABLE);

// A job type without a details dialog (normal print) leaves nothing to set: the button is shown disabled.
void DimWithoutDialog(ItemContext* context)
{
  LONG jobType = 0;
  // An unreadable or out-of-range job type ends up as null here and is treated like a type without
  // a dialog.
  const PageItemRecord* sub = ui_ReadSetting(context->settings, context->printerData, JOB_SETTING_TYPE, &jobType)
                                  ? pui_JobDetailsItemFor(jobType)
                                  : nullptr;
  if (sub == nullptr || sub->classData == nullptr) {
    // The button is only ever disabled here. Enabling it again is left to the class handler, which
    // is why this runs after that handler and not before it.
    EnableWindow(GetDlgItem(context->pageWindow, PRINT_FIRST_CONTROL_JOB_DETAILS), FALSE);
  }
}

}  // namespace

LONG_PTR dlg_JobDetailsButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  SheetState* state = context != nullptr ? sheet_GetPageState(context->pageWindow) : nullptr;
  if (context == nullptr || context->pageWindow == nullptr || state == nullptr) {
    return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  }
  HWND page = context->pageWindow;
  const WPARAM click = MAKEWPARAM(PRINT_FIRST_CONTROL_JOB_DETAILS, BN_CLICKED);
  // This test must come before the general WM_COMMAND branch. The posted check has the same
  // message and control and differs only in its notification code, so it would otherwise be taken
  // for a click and open the dialog.
  if (message == WM_COMMAND && wParam == kDimCheck) {
    DimWithoutDialog(context);
    return 0;
  }
  // The job type is read at the moment of the click, so the dialog matches the current choice. The
  // chosen sub-item replaces both the row and its data; the spec array from the table never
  // reaches the class handler on this path.
  if (message == WM_COMMAND) {
    (void)sheet_SkipValidationOnModelFlag(state);
    LONG jobType = 0;
    if (!ui_ReadSetting(context->settings, context->printerData, JOB_SETTING_TYPE, &jobType)) return 0;
    const PageItemRecord* sub = pui_JobDetailsItemFor(jobType);
    if (sub == nullptr) return 0;
    return dlg_RunClassHandler(context, message, wParam, lParam, sub, sub->classData);
  }
  // A click is posted instead of handled at once, so the dialog opens after this refresh has been
  // completed, with the button already brought up to date.
  if (message == PAGE_MSG_REFRESH && uiu_HasModelFlag(state, PRINT_FIRST_CAP_OPEN_DETAILS) &&
      sheet_IsSettingChanged(context, JOB_SETTING_TYPE)) {
    PostMessageW(page, WM_COMMAND, click, 0);
  }
  if (ctl_NotifyCode(message, lParam) == PSN_KILLACTIVE && uiu_HasModelFlag(state, PRINT_FIRST_CAP_CHECK_ON_LEAVE)) {
    // The flag lets one departure through unchecked and is cleared as it is used, so the next
    // attempt to leave is checked again.
    if (sheet_GetSkipValidationFlag(state) != 0) {
      (void)sheet_SetSkipValidationFlag(state, 0);
    } else if (pui_CheckJobTypeFields(context) == 1) {
      // After the message the details dialog is opened for the user to fill in the field.
      // Returning 1 here refuses the page change and keeps the class handler from seeing the
      // notification.
      PostMessageW(page, WM_COMMAND, click, 0);
      return 1;
    }
  }
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  // At a refresh the labels are already shown; at the activation they are shown after the items, so the check
  // comes back once the activation is done.
  if (message == PAGE_MSG_REFRESH) DimWithoutDialog(context);
  if (ctl_NotifyCode(message, lParam) == PSN_SETACTIVE) PostMessageW(page, WM_COMMAND, kDimCheck, 0);
  return result;
}
