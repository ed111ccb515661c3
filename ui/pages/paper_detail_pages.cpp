// The paper-detail sub-sheet: the tabs' dialog definitions and procedures, the output size page (14) and the
// position page (29) with their pictures, and the page of setting 383 (39).
#include "ui/pages/paper_detail_pages.h"

#include <iterator>

#include "settings/option_lists.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_registry.h"
#include "ui/core/pic_core.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/uiu_fonts.h"
#include "ui/pages/detail_page_parts.h"
#include "ui/pages/page_items.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

using detail_pages::IsActivationOrRefresh;
using detail_pages::Item;
using detail_pages::SubSheetPageProc;
// Second field of every binding that belongs to a control here. The settings that are merely
// followed carry 0 in its place, so a new binding for a visible control needs this value.
constexpr WORD kAll = detail_pages::kEvaluateAll;


// Enabling goes together with showing, so a hidden control cannot be reached by its access key. It
// also means that showing a control undoes any greying done before, so a caller that wants it
// greyed has to disable it afterwards.
void ShowControl(HWND page, LONG controlId, bool shown)
{
  HWND control = GetDlgItem(page, controlId);
  // A dialog template without this control is accepted silently.
  if (control == nullptr) return;
  EnableWindow(control, shown ? TRUE : FALSE);
  ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

// ---- Output size page ---------------------------------------------------------------------------------------

constexpr SettingBinding kBind267[] = {{DETAIL_SETTING_OUTPUT_SIZE, kAll}};
constexpr SettingBinding kBind268[] = {{268, kAll}};
constexpr SettingBinding kBind269[] = {{269, kAll}};
constexpr SettingBinding kBind1283[] = {{1283, kAll}};
// Shared by the status item 1756 and both unit radios, so all three are tied to the same setting.
constexpr SettingBinding kBind36889[] = {{36889, kAll}};
// The settings the output size follows; their option states are not evaluated.
constexpr SettingBinding kOutputSizeFollows[] = {
    {8, 0},    {262, 0},  {294, 0},  {7, 0},    {18, 0},   {16, 0},   {270, 0},  {1313, 0}, {295, 0},
    {264, 0},  {321, 0},  {296, 0},  {1285, 0}, {297, 0},  {322, 0},  {446, 0},  {320, 0},  {341, 0},
    {342, 0},  {343, 0},  {327, 0},  {328, 0},  {437, 0},  {441, 0},  {4363, 0}, {445, 0},  {1328, 0},
    {332, 0},  {458, 0},  {339, 0},  {1330, 0}, {448, 0},  {449, 0},  {450, 0},  {404, 0},  {1340, 0},
    {405, 0},  {406, 0},  {1296, 0}, {1297, 0}, {1298, 0}, {1299, 0}, {1300, 0}, {1301, 0}};
// The record that carries this list takes its count from the array itself, so an entry dropped or
// doubled by mistake would still build without this check. A deliberate change to the list has to
// change the number too.
static_assert(std::size(kOutputSizeFollows) == 44);

// Used by the combos of two pages, 1006 on page 14 and 1648 on page 29; a change here reaches
// both.
const ListSpec kStateIconCombo{LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_STATE_ICONS, nullptr, nullptr, nullptr};
const NumberFormat kWholeShown{0, 1};
const EditSpec kSizeEdit{0x421, 3, nullptr, &kWholeShown, 0xFF, nullptr};
// Edit items get the address of this pointer as their class data, one step of indirection more
// than spins and labels, which get their spec directly. Class data travels as an untyped pointer,
// so the compiler cannot tell the two apart in a handler.
const EditSpec* const kSizeEditCell = &kSizeEdit;
const SpinSpec kSpinShown{1};
const SpinSpec kSpinPlain{0};
const ValueLabelSpec kStateLabel{VALUE_LABEL_STATE_ONLY, PAGE_NONE};
constexpr LONG kSizeUnitControls[] = {1757, 1758};
// The leading 2 is the length of the control array beside it and has to follow it when a radio is
// added or removed.
const UnitRadioPair kSizeUnits{2, kSizeUnitControls};

// Settings 268 and 269 each have four items: the range label, the edit, the up-down and the unit
// label, all on one binding and all through dlg_BindingMarginItemProc. The PAGE_NONE record has no
// control, class or handler; it is there only to attach the followed settings to the page.
const PageItemRecord kOutputSizeItems[] = {
    Item(1006, kBind267, CTL_CLASS_COMBO, nullptr, &kStateIconCombo, 1200, 9261),
    Item(1201, kBind1283, CTL_CLASS_CHECK_BOX, dlg_BindingMarginItemProc, nullptr, 1201, 9072),
    Item(1204, kBind268, CTL_CLASS_EDIT, dlg_BindingMarginItemProc, &kSizeEditCell),
    Item(1010, kBind269, CTL_CLASS_EDIT, dlg_BindingMarginItemProc, &kSizeEditCell),
    Item(1029, kBind268, CTL_CLASS_SPIN, dlg_BindingMarginItemProc, &kSpinShown),
    Item(1206, kBind269, CTL_CLASS_SPIN, dlg_BindingMarginItemProc, &kSpinShown),
    Item(1208, kBind268, CTL_CLASS_VALUE_LABEL, dlg_BindingMarginItemProc, &kStateLabel),
    Item(1209, kBind269, CTL_CLASS_VALUE_LABEL, dlg_BindingMarginItemProc, &kStateLabel),
    Item(1199, nullptr, 0, pic_HandlePictureItem, nullptr),
    Item(1205, nullptr, 0, dlg_OutputSizePictureProc, nullptr),
    Item(1202, kBind268, CTL_CLASS_VALUE_LABEL, dlg_BindingMarginItemProc, &kStateLabel, PAGE_NONE, 9073),
    Item(1203, kBind269, CTL_CLASS_VALUE_LABEL, dlg_BindingMarginItemProc, &kStateLabel, PAGE_NONE, 9074),
    PageItemRecord{PAGE_NONE, static_cast<LONG>(std::size(kOutputSizeFollows)), kOutputSizeFollows, 0, nullptr,
                   nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    Item(1756, kBind36889, CTL_CLASS_STATUS, nullptr, nullptr),
    Item(1757, kBind36889, CTL_CLASS_STATUS, sheet_UnitRadioProc, &kSizeUnits, PAGE_NONE, 9205),
    Item(1758, kBind36889, CTL_CLASS_STATUS, sheet_UnitRadioProc, &kSizeUnits, PAGE_NONE, 9206),
};

// Pairs of control and help number. The page table stores no length for this map, so the {0, 0}
// pair marks its end and has to stay last. Controls of one row share a number: 1202, 1204, 1029
// and 1208 all give 1620.
constexpr HelpMapEntry kOutputSizeHelp[] = {
    {1199, 1660}, {1205, 1670}, {1200, 1600}, {1006, 1600}, {1201, 1610}, {1202, 1620}, {1204, 1620},
    {1029, 1620}, {1208, 1620}, {1203, 1640}, {1010, 1640}, {1206, 1640}, {1209, 1640}, {1092, 1520},
    {1091, 1530}, {1090, 1540}, {1341, 7777}, {1756, 16010}, {1757, 16020}, {1758, 16030}, {1691, 16040},
    {0, 0}};
// Ended by PAGE_NONE, since the page table holds no count for it either.
constexpr LONG kOutputSizeNoEdit[] = {1200, PAGE_NONE};

// ---- Position page ------------------------------------------------------------------------------------------

constexpr SettingBinding kBind382[] = {{382, kAll}};
constexpr SettingBinding kBind459[] = {{459, kAll}};
constexpr SettingBinding kBind460[] = {{460, kAll}};
constexpr SettingBinding kBind461[] = {{461, kAll}};
// The caption under each of the two position pictures.
const ValueLabelSpec kPictureCaption{VALUE_LABEL_STRING, 5045};
constexpr LONG kCustomChoice[] = {2787, 2786};
const RadioGroupSpec kCustomRadios{2, kCustomChoice};
constexpr LONG kPositionUnitControls[] = {2782, 2785};
const UnitRadioPair kPositionUnits{2, kPositionUnitControls};
const NumberFormat kOneDecimal{1, 0};
const EditSpec kOffsetEdit{0x451, 5, nullptr, &kOneDecimal, 0xFF, nullptr};
const EditSpec* const kOffsetEditCell = &kOffsetEdit;

// `standard`, then the control greyed at activation and refresh while the standard position is chosen: it prints
// without the offsets, which stay in view, greyed with their labels, whatever the handler enabled.
LONG_PTR DimUnderStandardPosition(ItemHandler standard, ItemContext* context, UINT message, WPARAM wParam,
                                  LPARAM lParam, const PageItemRecord* item, const void* classData)
{
  // The standard handler runs before any test, so it sees every message, including those that
  // never lead to greying.
  const LONG_PTR answer = standard != nullptr ? standard(context, message, wParam, lParam, item, classData) : 0;
  if (context == nullptr || item == nullptr || !IsActivationOrRefresh(message, lParam)) return answer;
  LONG custom = 0;
  // Only the low byte is compared, so a stored 0x0101 still counts as 1. When the setting cannot
  // be read the control stays as the standard handler left it.
  if (ui_ReadSetting(context->settings, context->printerData, DETAIL_SETTING_CUSTOM_POSITION, &custom) &&
      (custom & 0xFF) != 1) {
    // This step only disables. When 459 goes back to 1, the field becomes usable again only
    // through what the standard handler does.
    if (HWND control = GetDlgItem(context->pageWindow, item->controlId)) EnableWindow(control, FALSE);
  }
  return answer;
}

// The rows' labels keep their own work (the range in the caption, the unit's name) and dim with their fields.
template <ItemHandler Standard>
LONG_PTR PositionLabelProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           const PageItemRecord* item, const void* classData)
{
  // An item handler's signature has no room for a further handler, so it comes in as a template
  // argument. Each instantiation is then a plain function that the item table can point to.
  return DimUnderStandardPosition(Standard, context, message, wParam, lParam, item, classData);
}

// The page-level record stands first, so its hiding comes before the unit radios' own handler,
// which can show them again. The pictures share the binding of combo 1648, and the four items of
// each offset share one binding: 2773 to 2776 for 460, 2777 to 2780 for 461.
const PageItemRecord kPositionItems[] = {
    Item(PAGE_NONE, nullptr, 0, dlg_ShowCustomPositionControls, nullptr),
    Item(1648, kBind382, CTL_CLASS_COMBO, nullptr, &kStateIconCombo, 1647, 9138),
    Item(1645, kBind382, 0, dlg_PositionPictureProc, nullptr),
    Item(1646, kBind382, 0, dlg_PositionPictureProc, nullptr),
    Item(1651, nullptr, CTL_CLASS_VALUE_LABEL, nullptr, &kPictureCaption),
    Item(1653, nullptr, CTL_CLASS_VALUE_LABEL, nullptr, &kPictureCaption),
    Item(2787, kBind459, CTL_CLASS_RADIO, nullptr, &kCustomRadios),
    Item(2786, kBind459, CTL_CLASS_RADIO, nullptr, &kCustomRadios),
    Item(2782, nullptr, CTL_CLASS_STATUS, dlg_PositionUnitRadioProc, &kPositionUnits),
    Item(2785, nullptr, CTL_CLASS_STATUS, dlg_PositionUnitRadioProc, &kPositionUnits),
    Item(2773, kBind460, CTL_CLASS_VALUE_LABEL, PositionLabelProc<sheet_RangeLabelProc>, &kStateLabel, PAGE_NONE, 9139),
    Item(2774, kBind460, CTL_CLASS_EDIT, dlg_PositionOffsetProc, &kOffsetEditCell),
    Item(2775, kBind460, CTL_CLASS_SPIN, dlg_PositionOffsetProc, &kSpinPlain),
    Item(2776, kBind460, CTL_CLASS_VALUE_LABEL, PositionLabelProc<sheet_UnitLabelProc>, &kStateLabel),
    Item(2777, kBind461, CTL_CLASS_VALUE_LABEL, PositionLabelProc<sheet_RangeLabelProc>, &kStateLabel, PAGE_NONE, 9140),
    Item(2778, kBind461, CTL_CLASS_EDIT, dlg_PositionOffsetProc, &kOffsetEditCell),
    Item(2779, kBind461, CTL_CLASS_SPIN, dlg_PositionOffsetProc, &kSpinPlain),
    Item(2780, kBind461, CTL_CLASS_VALUE_LABEL, PositionLabelProc<sheet_UnitLabelProc>, &kStateLabel),
};

constexpr HelpMapEntry kPositionHelp[] = {
    {1645, 8010}, {1646, 8020}, {1649, 8025}, {1647, 8030}, {1648, 8030}, {1092, 1520}, {1091, 1530},
    {1090, 1540}, {1341, 7777}, {2787, 8050}, {2786, 8060}, {2781, 8070}, {2782, 8080}, {2785, 8090},
    {2784, 8100}, {2771, 8110}, {2773, 8120}, {2774, 8120}, {2775, 8120}, {2776, 8120}, {2772, 8130},
    {2777, 8140}, {2778, 8140}, {2779, 8140}, {2780, 8140}, {0, 0}};

// Icons of the position pictures by the value of 382: front picture, front with the second sides bit, back
// picture, back with its bit.
struct PositionIcons {
  LONG front;
  // Taken when setting 437 is 2 or 3; any other value gives the plain front icon.
  LONG frontAlternate;
  LONG back;
  // Taken when setting 437 is 1 or 3; any other value gives the plain back icon.
  LONG backAlternate;
};
// The row number is the value of 382, so rows must not be reordered. With 382 at 1 and 437 at 3,
// the second row gives 1001 for the front picture and 898 for the back. The row count is also the
// upper limit that dlg_PickPositionIcon checks.
constexpr PositionIcons kPositionIcons[] = {
    {893, 1003, 891, 892}, {875, 1001, 897, 898}, {896, 1004, 894, 895}, {890, 1002, 888, 889},
    {887, 1005, 885, 886}};

// ---- Page of setting 383 ------------------------------------------------------------------------------------

constexpr SettingBinding kBind383[] = {{383, kAll}};
const ValueIconSpec kPrintAreaIcon{1, 0, 0};
constexpr LONG kPrintAreaChoice[] = {3435, 3436};
const RadioGroupSpec kPrintAreaRadios{2, kPrintAreaChoice};
#if defined(MIREL_BUILD_FAX)
// Exists only in the fax build, under the same condition as item 3434 that uses it; the two
// conditions have to change together.
const ValueLabelSpec kSetAtPrinter{VALUE_LABEL_STRING, 5046};
#endif

const PageItemRecord kPrintAreaItems[] = {
    Item(3431, kBind383, CTL_CLASS_VALUE_ICON, nullptr, &kPrintAreaIcon),
    Item(3435, kBind383, CTL_CLASS_RADIO, nullptr, &kPrintAreaRadios),
    Item(3436, kBind383, CTL_CLASS_RADIO, nullptr, &kPrintAreaRadios),
#if defined(MIREL_BUILD_FAX)
    Item(3434, nullptr, CTL_CLASS_VALUE_LABEL, nullptr, &kSetAtPrinter),
#endif
};

constexpr HelpMapEntry kPrintAreaHelp[] = {{3431, 95010}, {3435, 95020}, {3436, 95030}, {3434, 95040},
                                           {3432, 95040}, {1090, 1540},  {0, 0}};

// Whether the message decides the custom position controls: the refresh that follows a change of setting 459,
// else an activation; with the setting's value (a byte).
bool CustomPositionDecides(const ItemContext* context, UINT message, LPARAM lParam, LONG* custom)
{
  if (context == nullptr) return false;
  // While 459 is marked as changed, only the refresh counts and an activation is passed over;
  // otherwise only an activation counts. A refresh caused by some other setting therefore returns
  // false and leaves the controls as they are.
  const bool decides = sheet_IsSettingChanged(context, DETAIL_SETTING_CUSTOM_POSITION)
                           ? message == PAGE_MSG_REFRESH
                           : ctl_NotifyCode(message, lParam) == PSN_SETACTIVE;
  // On false the value is not to be used, which is why callers test the result before they look at
  // it.
  if (!decides || !ui_ReadSetting(context->settings, context->printerData, DETAIL_SETTING_CUSTOM_POSITION, custom)) {
    return false;
  }
  *custom &= 0xFF;
  return true;
}

}  // namespace

// A const object at namespace scope is local to its source file unless it was declared extern
// before. The declaration in page_items.h makes this table and the next two visible to other
// sources, so that include is needed even though nothing here seems to call for it.
const PageItemTable kPage14Items = {kOutputSizeItems, static_cast<DWORD>(std::size(kOutputSizeItems)), 1630,
                                    kOutputSizeHelp, kOutputSizeNoEdit, 0};
const PageItemTable kPage29Items = {kPositionItems, static_cast<DWORD>(std::size(kPositionItems)), 8040, kPositionHelp,
                                    nullptr, 0};
const PageItemTable kPage39Items = {kPrintAreaItems, static_cast<DWORD>(std::size(kPrintAreaItems)), 95050,
                                    kPrintAreaHelp, nullptr, 0};

// The page number in a row has to match the one its procedure passes on: template 2590 goes with
// page 14 and SubSheetPageProc<14>. Row order is tab order, not number order. The array size is
// fixed, so an extra row fails to build, but a missing one leaves a zeroed entry without any
// warning.
const DialogDefinition kPaperDetailPages[PAPER_DETAIL_PAGE_COUNT] = {
    {2590, dlg_PaperDetailPageProc, 14, PAGE_NONE, 0},
    {2770, dlg_PositionPageProc, 29, PAGE_NONE, 0},
    {2440, dlg_MarginsPageProc, 28, PAGE_NONE, 0},
    {3430, dlg_PrintAreaPageProc, 39, PAGE_NONE, 0},
};

// A dialog procedure has no parameter for a page number, so each tab needs a small function of its
// own that fixes the number at compile time.
INT_PTR dlg_PaperDetailPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  return SubSheetPageProc<14>(page, message, wParam, lParam);
}

INT_PTR dlg_PositionPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  return SubSheetPageProc<29>(page, message, wParam, lParam);
}

INT_PTR dlg_PrintAreaPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  return SubSheetPageProc<39>(page, message, wParam, lParam);
}

LONG_PTR dlg_OutputSizePictureProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData)
{
  // The picture handler goes first, so the visibility set below is the last word for this message.
  const LONG_PTR answer = pic_HandlePictureItem(context, message, wParam, lParam, item, classData);
  if (context == nullptr || !IsActivationOrRefresh(message, lParam)) return answer;
  LONG outputSize = 0;
  // A failed read changes nothing: the picture keeps its present visibility instead of being
  // treated as if 267 were 0.
  if (ui_ReadSetting(context->settings, context->printerData, DETAIL_SETTING_OUTPUT_SIZE, &outputSize)) {
    ShowControl(context->pageWindow, DETAIL_CONTROL_OUTPUT_PICTURE, outputSize != 0);
  }
  return answer;
}

LONG_PTR dlg_BindingMarginItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData)
{
  // The default for the item's class serves the check box, edits and up-downs. The four labels are
  // all of the value label class, so their two special handlers have to be chosen by control
  // number.
  ItemHandler handler = sheet_GetClassDefaultHandler(context);
  const LONG control = item != nullptr ? item->controlId : PAGE_NONE;
  if (control == 1208 || control == 1209) handler = sheet_UnitLabelProc;
  if (control == 1202 || control == 1203) handler = sheet_RangeLabelProc;
  // The chosen handler is handed over, not called here; the shared procedure gets it together with
  // 267 as the setting that switches the item.
  return sheet_SwitchedItemProc(context, message, wParam, lParam, item, classData, handler, DETAIL_SETTING_OUTPUT_SIZE);
}

LONG_PTR dlg_ShowCustomPositionControls(ItemContext* context, UINT message, WPARAM, LPARAM lParam,
                                        const PageItemRecord*, const void*)
{
  LONG custom = 0;
  if (!CustomPositionDecides(context, message, lParam, &custom)) return 0;
  // The offset rows 2773 to 2780 are not in this list: they stay visible and are only greyed by
  // DimUnderStandardPosition.
  for (LONG control : kCustomPositionControls) ShowControl(context->pageWindow, control, custom == 1);
  return 0;
}

LONG_PTR dlg_PositionUnitRadioProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData)
{
  const LONG_PTR answer = sheet_UnitRadioProc(context, message, wParam, lParam, item, classData);
  LONG custom = 0;
  // Acts in one direction only. With 459 at 1 nothing is done here, and the radio stays as the
  // page-level item and the shared unit handler left it.
  if (item != nullptr && CustomPositionDecides(context, message, lParam, &custom) && custom != 1) {
    ShowControl(context->pageWindow, item->controlId, false);
  }
  return answer;
}

LONG_PTR dlg_PositionOffsetProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData)
{
  // The item names this function as its handler, so the class handler has to be looked up and
  // called from here. That lets one function serve both kinds of field: 2774 gets the edit class's
  // handler, 2775 the up-down's. Without an item there is no handler and the answer is 0.
  return DimUnderStandardPosition(item != nullptr ? ctl_LookUpClassHandler(item->controlClass) : nullptr, context,
                                  message, wParam, lParam, item, classData);
}

LONG_PTR dlg_PositionPictureProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void*)
{
  // The picture's icon is released when the window goes away, before the test below returns for
  // messages that are neither activation nor refresh.
  if (message == WM_DESTROY) detail_pages::FreePictureIcon(context, item);
  if (!IsActivationOrRefresh(message, lParam)) return 0;
  // Activation asks for the icon as a refresh does.
  return uiu_RefreshItemIcon(context, UIU_MESSAGE_REFRESH, wParam, nullptr, item, dlg_GetPositionIcon);
}

int dlg_GetPositionIcon(ItemContext* context, WORD settingId, LONG controlId, LONG* iconId)
{
  LONG rotation = 0;
  LONG position = 0;
  if (context == nullptr ||
      !ui_ReadSetting(context->settings, context->printerData, DETAIL_SETTING_ROTATE_180, &rotation) ||
      !ui_ReadSetting(context->settings, context->printerData, settingId, &position)) {
    return 3;
  }
  // The list is needed only for its length, which limits the position to the options the setting
  // has here.
  const OptionList* list = sheet_FindOptionList(context, settingId);
  if (list == nullptr) return 6;
  return dlg_PickPositionIcon(position, list->count, rotation, controlId, iconId);
}

int dlg_PickPositionIcon(LONG position, LONG optionCount, LONG rotation, LONG controlId, LONG* iconId)
{
  const LONG known = static_cast<LONG>(std::size(kPositionIcons));
  // Both limits apply. With three options in the list, position 3 is refused with 1 although the
  // icon table has a row for it.
  if (iconId == nullptr || position < 0 || position >= known || position >= optionCount) return 1;
  const PositionIcons& icons = kPositionIcons[position];
  // Setting 437 works as two bits: 2 turns the front picture, 1 the back, 3 both. For position 2
  // with 437 at 2, the front gets 1004 and the back keeps 894.
  if (controlId == DETAIL_CONTROL_POSITION_FRONT) {
    *iconId = rotation == 2 || rotation == 3 ? icons.frontAlternate : icons.front;
  } else if (controlId == DETAIL_CONTROL_POSITION_BACK) {
    *iconId = rotation == 1 || rotation == 3 ? icons.backAlternate : icons.back;
  } else {
    // Any other control gets no icon, and the caller's icon number is left untouched.
    return 1;
  }
  return 0;
}
