// The print build's details dialog (page 16): its item table, dialog procedure, the booklet controls' visibility
// and the two status handlers.
#include "ui/print/print_details_dialog.h"

#include <iterator>

#include "settings/process_services.h"
#include "settings/text_format.h"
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
#include "ui/core/uiu_values.h"
#include "ui/pages/class_handler.h"
#include "ui/pages/page_items.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

// Every binding array below carries both of these flags, so a change here alters the evaluation of
// all settings this page binds.
constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
// Kept as a named object because the last field of an item record holds a pointer: item 3838
// stores the address of this word, while the records made by the helper functions store null
// there.
constexpr WORD kLabelFollows = ITEM_FLAG_LABEL_FOLLOWS;
constexpr WORD kSettingBinding = 1328;
constexpr WORD kSettingBindingAlt = 465;
constexpr WORD kSettingCount = 4364;
constexpr LONG kLayoutPoster = 1;
constexpr LONG kLayoutBooklet = 2;
constexpr WORD kSettingBookletOption = 1291;
constexpr WORD kSettingBookletAmount = 1292;
// The booklet layout's own controls that carry no choice: shown only for the booklet layout.
constexpr LONG kBookletOnlyControls[] = {1504, 1531, 1508};
// The frame of the booklet choices and the unit of the sheet count stay with the choices, which the dialog
// always shows (dimmed while another layout is chosen).
constexpr LONG kBookletFrameControls[] = {1498, 1503};

// An item record stores a pointer to such an array and, separately, the number of entries in it.
// Several items may share one array: controls 1476 and 1519 both point at this one.
constexpr SettingBinding kGrid[] = {{PAPER_SETTING_GRID, kEvalAll}};
constexpr SettingBinding k1285[] = {{1285, kEvalAll}};
constexpr SettingBinding kLayout[] = {{PAPER_SETTING_LAYOUT, kEvalAll}};
constexpr SettingBinding k322[] = {{322, kEvalAll}};
constexpr SettingBinding k446[] = {{446, kEvalAll}};
constexpr SettingBinding k1328[] = {{kSettingBinding, kEvalAll}};
constexpr SettingBinding k465[] = {{kSettingBindingAlt, kEvalAll}};
// Controls that can work on either of two settings use this pair with a count of 2. ChooseBinding
// finds the entry by its setting id, so the order of the two is free, but both must be present for
// either model type to find its own.
constexpr SettingBinding kBindingPair[] = {{kSettingBinding, kEvalAll}, {kSettingBindingAlt, kEvalAll}};
constexpr SettingBinding k323[] = {{323, kEvalAll}};
constexpr SettingBinding k1291[] = {{1291, kEvalAll}};
constexpr SettingBinding k324[] = {{324, kEvalAll}};
constexpr SettingBinding k1292[] = {{1292, kEvalAll}};
constexpr SettingBinding k36890[] = {{36890, kEvalAll}};
constexpr SettingBinding k437[] = {{437, kEvalAll}};
constexpr SettingBinding k294[] = {{294, kEvalAll}};
constexpr SettingBinding k1330[] = {{1330, kEvalAll}};

// Setting 323 uses this whole number format together with kPlainSpin, and setting 324 uses
// gConverted together with kConvertedSpin. The edit field and the spin control of one setting work
// on the same value, so change their formats as a pair.
const NumberFormat gWholeNumber = {0, 0};
const NumberFormat gConverted = {0, 1};
const EditSpec gSheetsSpec = {EDIT_FLAG_NUMBER | EDIT_FLAG_NO_SIGN, 2, nullptr, &gWholeNumber, 0xFF, nullptr};
// The edit items take the address of this pointer, not of the EditSpec itself. Class data is an
// untyped pointer, so the compiler would accept &gSheetsSpec in the table without a word, although
// it is one level of indirection short.
const EditSpec* const gSheetsSpecCell = &gSheetsSpec;
const EditSpec gShiftSpec = {EDIT_FLAG_NUMBER | EDIT_FLAG_NO_SIGN | EDIT_FLAG_PAGE_UNIT, 3, nullptr, &gConverted, 0xFF,
                       nullptr};
const EditSpec* const gShiftSpecCell = &gShiftSpec;

constexpr SpinSpec kPlainSpin = {0};
constexpr SpinSpec kConvertedSpin = {1};
constexpr ValueLabelSpec kStateOnly = {VALUE_LABEL_STATE_ONLY, PAGE_NONE};
constexpr ListSpec kPlainList = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_STATE_ICONS, nullptr, nullptr, nullptr};
constexpr ListSpec kGridList = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_ICON_COLUMN | LIST_FLAG_STATE_ICONS, nullptr,
                                nullptr, pic_GetPosterGridIcon};
// Each group spec below repeats the length of its button array by hand, so adding or removing a
// button means changing the number too. All buttons of a group appear in kItems with the same
// setting and the same spec.
constexpr LONG kLayoutButtons[] = {1513, 1514, 1515};
constexpr RadioGroupSpec kLayoutGroup = {3, kLayoutButtons};
constexpr LONG k322Buttons[] = {1496, 1497};
constexpr RadioGroupSpec k322Group = {2, k322Buttons};
constexpr LONG k446Buttons[] = {1507, 1517, 1518};
constexpr RadioGroupSpec k446Group = {3, k446Buttons};
constexpr LONG kUnitButtons[] = {1752, 1753};
constexpr UnitRadioPair kUnitPair = {2, kUnitButtons};

// Builds a record without a handler of its own, for items that do not depend on the chosen layout.
// The binding count is 1 for any array given, so an item that needs both entries of kBindingPair
// can't be built here: its second entry would be left out.
constexpr PageItemRecord Plain(LONG control, WORD cls, const SettingBinding* binding, const void* data,
                               LONG label = PAGE_NONE, LONG key = PAGE_NONE)
{
  return PageItemRecord{control, binding != nullptr ? 1 : 0, binding, cls, nullptr, data, label, key, nullptr};
}

// Poster and booklet items, dimmed while their layout is not chosen; the booklet's shift follows setting 1291 too,
// and its amount, with the unit row that only the amount uses, setting 1292 as well.
constexpr PageItemRecord Poster(LONG control, WORD cls, const SettingBinding* binding, const void* data,
                                LONG label = PAGE_NONE, LONG key = PAGE_NONE)
{
  // The count is fixed at 1, so a binding must always be passed, unlike in Plain, where a null
  // binding gives a count of 0.
  return PageItemRecord{control, 1, binding, cls, dlg_Page16PosterItemProc, data, label, key, nullptr};
}
// Takes the binding count from the caller because two of its items, the count text and control
// 1765, bind the pair 1328 and 465. The count must equal the length of the array passed with it.
constexpr PageItemRecord Booklet(LONG control, WORD cls, LONG count, const SettingBinding* binding, const void* data,
                                 LONG label = PAGE_NONE, LONG key = PAGE_NONE)
{
  return PageItemRecord{control, count, binding, cls, dlg_Page16BookletItemProc, data, label, key, nullptr};
}

// The first record belongs to no control and exists to run the visibility handler for the page as
// a whole. A control id is not a unique key in this table: 1520 is listed once with setting 446
// and again, at the end, with setting 322.
const PageItemRecord kItems[] = {
    {PAGE_NONE, 0, nullptr, 0, dlg_Page16VisibilityProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    Poster(1476, CTL_CLASS_COMBO, kGrid, &kGridList, 1475, 9126),
    Poster(1477, CTL_CLASS_CHECK_BOX, k1285, nullptr, 1477, 9127),
    Plain(1513, CTL_CLASS_RADIO, kLayout, &kLayoutGroup),
    Plain(1514, CTL_CLASS_RADIO, kLayout, &kLayoutGroup),
    Plain(1515, CTL_CLASS_RADIO, kLayout, &kLayoutGroup),
    Booklet(1496, CTL_CLASS_RADIO, 1, k322, &k322Group),
    Booklet(1497, CTL_CLASS_RADIO, 1, k322, &k322Group),
    Booklet(1520, CTL_CLASS_STATUS, 1, k446, nullptr),
    Booklet(1507, CTL_CLASS_RADIO, 1, k446, &k446Group),
    Booklet(1517, CTL_CLASS_RADIO, 1, k446, &k446Group),
    Booklet(1518, CTL_CLASS_RADIO, 1, k446, &k446Group),
    Booklet(2980, CTL_CLASS_STATUS, 1, k1328, nullptr),
    Booklet(2989, CTL_CLASS_STATUS, 1, k465, nullptr),
    Booklet(1521, CTL_CLASS_CHECK_BOX, 1, k1328, nullptr, 1521, 9128),
    Booklet(PRINT_DETAILS_COUNT_CONTROL, CTL_CLASS_STATUS, 2, kBindingPair, nullptr),
    Booklet(1765, CTL_CLASS_STATUS, 2, kBindingPair, nullptr),
    Booklet(1501, CTL_CLASS_EDIT, 1, k323, &gSheetsSpecCell, 1500, 9129),
    Booklet(1502, CTL_CLASS_SPIN, 1, k323, &kPlainSpin),
    Booklet(1503, CTL_CLASS_VALUE_LABEL, 1, k323, &kStateOnly),
    Booklet(1505, CTL_CLASS_CHECK_BOX, 1, k1291, nullptr, 1505, 9130),
    Booklet(1533, CTL_CLASS_VALUE_LABEL, 1, k324, &kStateOnly),
    Booklet(1506, CTL_CLASS_CHECK_BOX, 1, k1292, nullptr, 1506, 9131),
    Booklet(1511, CTL_CLASS_VALUE_LABEL, 1, k324, &kStateOnly, PAGE_NONE, 9132),
    Booklet(1509, CTL_CLASS_EDIT, 1, k324, &gShiftSpecCell),
    Booklet(1510, CTL_CLASS_SPIN, 1, k324, &kConvertedSpin),
    {1534, 0, nullptr, CTL_CLASS_PICTURE, pic_LayoutPreviewItemProc, &PIC_LAYOUT_PREVIEW_SPEC, PAGE_NONE, PAGE_NONE,
     nullptr},
    {1531, 0, nullptr, 0, pic_HandlePictureItem, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {1508, 0, nullptr, 0, pic_HandlePictureItem, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    Booklet(1751, CTL_CLASS_STATUS, 1, k36890, nullptr),
    Booklet(1752, CTL_CLASS_STATUS, 1, k36890, &kUnitPair, PAGE_NONE, 9207),
    Booklet(1753, CTL_CLASS_STATUS, 1, k36890, &kUnitPair, PAGE_NONE, 9208),
    Plain(2982, CTL_CLASS_COMBO, k437, &kPlainList, 2981, 9133),
    Plain(2984, CTL_CLASS_COMBO, k294, &kPlainList, 2983, 9134),
    Plain(2986, CTL_CLASS_COMBO, k1330, &kPlainList, 2985, 9135),
    {3838, 0, nullptr, CTL_CLASS_VALUE_LABEL, uiu_PaperInfoItemHandler, &kStateOnly, PAGE_NONE, PAGE_NONE,
     &kLabelFollows},
    Booklet(2987, CTL_CLASS_COMBO, 1, k465, &kPlainList, 2988, 9274),
    Plain(1519, CTL_CLASS_STATUS, kGrid, nullptr),
    Booklet(1520, CTL_CLASS_STATUS, 1, k322, nullptr),
};

// Pairs a control with its help topic. A label and the control it names share one topic, as 1475
// and 1476 both lead to 1710, so help is the same whichever of them is asked about.
constexpr HelpMapEntry kHelp[] = {
    {1534, 1700},  {1475, 1710},  {1476, 1710},  {1477, 1720},  {1513, 1740},  {1514, 1750},  {1515, 1760},
    {1519, 1770},  {1520, 1770},  {1496, 1800},  {1497, 1810},  {1500, 1830},  {1501, 1830},  {1502, 1830},
    {1503, 1830},  {1505, 1840},  {1506, 1850},  {1509, 1860},  {1510, 1860},  {1533, 1860},  {1511, 1860},
    {1531, 1870},  {1508, 1870},  {1751, 18010}, {1752, 18020}, {1753, 18030}, {1520, 18040}, {1507, 18050},
    {1517, 18060}, {1518, 18070}, {1521, 18080}, {1765, 18090}, {2981, 18100}, {2982, 18100}, {2983, 18110},
    {2984, 18110}, {2985, 18120}, {2986, 18120}, {3838, 10130}, {2988, 18130}, {2987, 18130}, {1092, 1520},
    {1091, 1530},  {1090, 1540},  {1341, 7777},  {0, 0}};
constexpr LONG kNoEdit[] = {1519, PAGE_NONE};

// The page index given here must stay the one that dlg_Page16Proc passes to the dispatcher, since
// both have to name the same page.
const DialogDefinition kDefinition = {PRINT_DETAILS_TEMPLATE, dlg_Page16Proc, PRINT_DETAILS_PAGE_INDEX, PAGE_NONE,
                                      PRINT_DETAILS_CAPTION_SETTING};

bool IsActivationOrRefresh(UINT message, LPARAM lParam)
{
  // PSN_SETACTIVE is a notification code that arrives inside WM_NOTIFY, so it has to be taken out
  // of lParam, whereas the refresh is a message of its own and is compared directly.
  return ctl_NotifyCode(message, lParam) == PSN_SETACTIVE || message == PAGE_MSG_REFRESH;
}

// The active binding of the status item: 465 on models that keep the binding there, else 1328.
void ChooseBinding(ItemContext* context, const PageItemRecord* item)
{
  const WORD id = uiu_HasModelFlag(sheet_GetPageState(context->pageWindow), PRINT_DETAILS_CAP_BINDING_BY_465)
                      ? kSettingBindingAlt
                      : kSettingBinding;
  // With kBindingPair, a model that has the capability flag gets index 1 (setting 465) and any
  // other gets index 0 (setting 1328). If the item has no binding for the wanted setting, its
  // active binding is left as it was.
  LONG index = 0;
  if (sheet_FindItemBinding(item, id, &index)) (void)sheet_SetActiveBindingIndex(context->pageWindow, item, index);
}

}  // namespace

// The item count follows kItems by itself, but kHelp and kNoEdit are passed without a length, so
// their closing entries, {0, 0} and PAGE_NONE, must remain last.
const PageItemTable kPage16Items = {kItems, static_cast<DWORD>(std::size(kItems)), 1730, kHelp, kNoEdit, 0};
const SubDialogSpec kPrintDetailsDialog = {&kDefinition, 1, PRINT_DETAILS_CAPTION_SETTING};

// Answers 0 for a message that has no handler, which tells the dialog manager to do its default
// processing. Otherwise the handler found goes to the dispatcher, along with the page index and
// kind, and the dispatcher's answer is returned.
INT_PTR dlg_Page16Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBDIALOG, &handler, &slot)) return 0;
  return sheet_DispatchPageMessage(page, message, wParam, lParam, PRINT_DETAILS_PAGE_INDEX, PAGE_KIND_SUBDIALOG,
                                   handler);
}

// Shows, hides and dims the controls in the two booklet lists from the layout setting. It answers
// 0 on every path, whether or not it did anything.
LONG_PTR dlg_Page16VisibilityProc(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord*,
                                  const void*)
{
  if (context == nullptr) return 0;
  // Activation always sets the controls, because their state may not match the layout yet. A
  // refresh does so only when the layout itself changed, which avoids needless showing and hiding
  // when some other setting was edited.
  const bool due = ctl_NotifyCode(message, lParam) == PSN_SETACTIVE ||
                   (message == PAGE_MSG_REFRESH && sheet_IsSettingChanged(context, PAPER_SETTING_LAYOUT));
  LONG layout = 0;
  // The layout is read only when an update is due. If the resource module is missing or the read
  // fails, the controls keep their present state rather than being set from the initial 0.
  if (!due || sys_GetResourceModule() == nullptr ||
      !ui_ReadSetting(context->settings, context->printerData, PAPER_SETTING_LAYOUT, &layout)) {
    return 0;
  }
  const bool booklet = layout == kLayoutBooklet;
  for (LONG id : kBookletOnlyControls) {
    HWND control = GetDlgItem(context->pageWindow, id);
    if (control == nullptr) continue;
    // Windows keeps visible and enabled as separate states, so hiding a control would leave it
    // enabled. Both are set together here.
    EnableWindow(control, booklet ? TRUE : FALSE);
    ShowWindow(control, booklet ? SW_SHOW : SW_HIDE);
  }
  for (LONG id : kBookletFrameControls) {
    HWND control = GetDlgItem(context->pageWindow, id);
    if (control == nullptr) continue;
    // Shown for every layout and merely dimmed. With layout 1, for example, 1504, 1531 and 1508
    // disappear, while 1498 and 1503 stay visible but disabled.
    ShowWindow(control, SW_SHOW);
    EnableWindow(control, booklet ? TRUE : FALSE);
  }
  return 0;
}

LONG_PTR dlg_Page16PosterItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  LONG layout = 0;
  // Three results are possible: 1 for the poster layout, 0 for any other layout, and -1 when the
  // message is no page refresh or the layout can't be read. Thus -1 means that no state was worked
  // out, which must not be confused with 0.
  const int on = context != nullptr && ctl_IsPageRefresh(message, lParam) &&
                         ui_ReadSetting(context->settings, context->printerData, PAPER_SETTING_LAYOUT, &layout)
                     ? (layout == kLayoutPoster ? 1 : 0)
                     : -1;
  return sheet_DependentItemProc(context, message, wParam, lParam, item, classData,
                                 sheet_GetClassDefaultHandler(context), on);
}

// Works in two steps: the control id selects the handler and the settings the item depends on,
// then those settings are combined into one state. Both go to sheet_DependentItemProc, so the
// special handlers named here are not entered in kItems.
LONG_PTR dlg_Page16BookletItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData)
{
  // The class's default handler stands unless the switch replaces it. A null item is looked up as
  // PAGE_NONE, matches no case and keeps the default.
  ItemHandler handler = sheet_GetClassDefaultHandler(context);
  bool followsOption = false;  // the shift's switch and its amount count only while 1291 is on
  bool followsAmount = false;  // the amount, its range, unit and unit row only while 1292 asks for it as well
  switch (item != nullptr ? item->controlId : PAGE_NONE) {
    case PRINT_DETAILS_COUNT_CONTROL: handler = dlg_Page16CountStatusProc; break;
    case 1765: handler = dlg_Page16BindingStatusProc; break;
    case 1533: handler = sheet_UnitLabelProc; followsAmount = true; break;
    case 1752:
    case 1753: handler = sheet_UnitRadioProc; followsAmount = true; break;
    case 1511: handler = sheet_RangeLabelProc; followsAmount = true; break;
    case 1506: followsOption = true; break;
    case 1509:
    case 1510:
    case 1751: followsAmount = true; break;
    default: break;
  }
  // Following the amount implies following the option. The shift value therefore needs three
  // conditions: the booklet layout, 1291 on and 1292 on. Its switch 1506 must not depend on 1292,
  // the setting it is bound to, or it would be dimmed as soon as it was cleared.
  followsOption = followsOption || followsAmount;
  LONG layout = 0;
  // Option and amount start at 1 so that an item which does not follow them, and for which they
  // are never read, passes the final test on the layout alone.
  LONG option = 1;
  LONG amount = 1;
  int on = -1;
  // A setting is read only if the item follows it, and one failed read leaves the state at -1.
  // With layout 2, 1291 at 1 and 1292 at 0, edit 1501 and switch 1506 get 1, but edit 1509 gets 0.
  // With layout 1 all three get 0.
  if (context != nullptr && ctl_IsPageRefresh(message, lParam) &&
      ui_ReadSetting(context->settings, context->printerData, PAPER_SETTING_LAYOUT, &layout) &&
      (!followsOption || ui_ReadSetting(context->settings, context->printerData, kSettingBookletOption, &option)) &&
      (!followsAmount || ui_ReadSetting(context->settings, context->printerData, kSettingBookletAmount, &amount))) {
    on = layout == kLayoutBooklet && option != 0 && amount != 0 ? 1 : 0;
  }
  return sheet_DependentItemProc(context, message, wParam, lParam, item, classData, handler, on);
}

// Serves control 1765 and is reached through dlg_Page16BookletItemProc. The binding is chosen
// before the class handler runs, so that the handler already finds the right one of the two
// settings active. Other messages go to the class handler with the binding unchanged.
LONG_PTR dlg_Page16BindingStatusProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const PageItemRecord* item, const void* classData)
{
  if (context != nullptr && item != nullptr && IsActivationOrRefresh(message, lParam)) ChooseBinding(context, item);
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_Page16CountStatusProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData)
{
  // Unlike the handler of control 1765, this one answers 0 for any other message without calling
  // the class handler.
  if (context == nullptr || item == nullptr || !IsActivationOrRefresh(message, lParam)) return 0;
  LONG count = 0;
  WCHAR format[PRINT_DETAILS_COUNT_CHARS] = {};
  // LoadStringW returns 0 when the string is missing. In that case, or when the count can't be
  // read, the control keeps its old text, but the binding is still chosen and the class handler
  // still runs.
  if (ui_ReadSetting(context->settings, context->printerData, kSettingCount, &count) &&
      LoadStringW(sys_GetResourceModule(), PRINT_DETAILS_COUNT_STRING, format, PRINT_DETAILS_COUNT_CHARS) > 0) {
    // The resource text goes through the positional formatter: a text that is not the expected format shows
    // what it can, and the result stays within the control's 128 characters.
    WCHAR text[PRINT_DETAILS_COUNT_CHARS] = {};
    (void)util_FormatPositional(text, PRINT_DETAILS_COUNT_CHARS, format, {FormatArg(count)});
    SetDlgItemTextW(context->pageWindow, PRINT_DETAILS_COUNT_CONTROL, text);
  }
  ChooseBinding(context, item);
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}
