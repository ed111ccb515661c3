// The colour tab, its monochrome form, the adjustment and colour-balance tabs of its sub-sheet: item tables and
// the handlers that choose an item's binding by other settings.
#include "ui/pages/colour_page.h"

#include <limits>

#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_registry.h"
#include "ui/core/pic_core.h"
#include "ui/core/pic_summary.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/colour_profile_page.h"
#include "ui/pages/page_items.h"
#include "win/commctrl.h"
#include "win/gdi_raster.h"
#include "win/windows.h"

namespace {

// Control classes of the item tables.
constexpr WORD kNoClass = 0;
constexpr WORD kCombo = 1;
constexpr WORD kList = 2;
constexpr WORD kGridClass = 3;
constexpr WORD kEdit = 4;
constexpr WORD kRadio = 5;
constexpr WORD kButton = 6;
constexpr WORD kCheck = 7;
constexpr WORD kSpin = 9;
constexpr WORD kValueLabel = 10;
constexpr WORD kDescription = 11;
constexpr WORD kTrackbar = 12;
constexpr WORD kPicture = 14;
constexpr WORD kStatus = 15;

// Most bindings in these tables carry both evaluation flags. The cleared-label entry of
// kDetailList is the exception and carries 0.
constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
// The item records keep a pointer to their flags, not the flags themselves, so this constant and
// kKeepEnabled must stay namespace-scope objects whose address remains valid for the life of the
// tables.
constexpr WORD kLabelFollows = ITEM_FLAG_LABEL_FOLLOWS;
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;

// Both forms of the colour tab use this help value; the adjustment and balance tabs of the
// sub-sheet use kSubPageHelp instead.
constexpr DWORD kPageHelp = 9999;
constexpr DWORD kSubPageHelp = 8888;
constexpr WORD kSettingCleared = SETTING_CLEARED_LABEL;  // 36916: the detail list shows nothing
constexpr WORD kSettingPaperSource = 23;
constexpr WORD kSettingDetailFine = 390;
constexpr SHORT kJobTypeFax = 5;
constexpr LONG kNoticeMode = 3;
constexpr LONG kNoticeQuality = 513;
constexpr LONG kDescriptionControl = 1086;
constexpr UINT kNoticeString = 463;
// Direction given to uiu_ConvertDisplayValue: from the stored value to the one shown in the field.
constexpr int kToShown = 2;

// Builds one table row. The record has the count before the bindings while the parameters run the
// other way round, so rows should be made through this function and not by brace lists. Bindings,
// data and flags are stored as pointers, so whatever is passed must have static lifetime. The
// defaults stand for no label, no key and no flags.
PageItemRecord Item(LONG control, const SettingBinding* bindings, LONG count, WORD controlClass, ItemHandler handler,
                    const void* data, LONG label = PAGE_NONE, LONG key = PAGE_NONE, const WORD* flags = nullptr)
{
  return PageItemRecord{control, count, bindings, controlClass, handler, data, label, key, flags};
}

// Takes the length from the array type, so a binding added to a row is counted without touching
// the item tables. It cannot take nullptr; items without bindings pass a literal 0.
template <size_t N>
constexpr LONG Count(const SettingBinding (&)[N])
{
  return static_cast<LONG>(N);
}

template <size_t N>
constexpr DWORD CountItems(const PageItemRecord (&)[N])
{
  return static_cast<DWORD>(N);
}

// ---- Class data shared by the pages ------------------------------------------------------------------------

const ListSpec kStateIcons = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_STATE_ICONS, nullptr, nullptr, nullptr};
// Same option list as kStateIcons but without the state icons; used for the adjustment selection
// list 1098.
const ListSpec kPlainList = {LIST_KIND_OPTIONS, 0, 0, 0, nullptr, nullptr, nullptr};
const ListSpec kColourModeCombo = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_ICON_COLUMN | LIST_FLAG_STATE_ICONS, nullptr,
                                   nullptr, pic_GetColorModeIcon};
const ListSpec kSetting291List = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_ICON_COLUMN | LIST_FLAG_STATE_ICONS, nullptr,
                                  nullptr, pic_GetSetting291Icon};

// Both radio buttons of the group are bound to the same setting and share this specification, so
// they act as one choice. The count in kPerSelectionGroup must match this array.
const LONG kPerSelectionRadios[] = {1311, 1317};
const RadioGroupSpec kPerSelectionGroup = {2, kPerSelectionRadios};

// The edit boxes of the rows: a signed number of at most four characters, checked at every event.
const NumberFormat kRowNumber = {0, 0};
const EditSpec kRowEdit = {EDIT_FLAG_NUMBER | EDIT_FLAG_SIGNED, 4, nullptr, &kRowNumber, 0xFF, nullptr};
// The edit items hand over the address of this pointer, not of the specification itself, so edit
// class data has one more level of indirection than the lists, spins and trackbars. Passing
// &kRowEdit directly would compile, because class data is a void pointer, but would be read
// wrongly.
const EditSpec* const kRowEditCell = &kRowEdit;
const TrackbarSpec kRowTrackbar = {25, 25, 0};
const SpinSpec kRowSpin = {0};
const ValueLabelSpec kStateLabel = {VALUE_LABEL_STATE_ONLY, PAGE_NONE};

const PictureSpec kPicture5138 = {nullptr, 5138, dlg_StretchPictureWndProc, 0, 0, 0, 0};
const PictureSpec kPicture5139 = {nullptr, 5139, dlg_StretchPictureWndProc, 0, 0, 0, 0};
const PictureSpec kPicture5140 = {nullptr, 5140, dlg_StretchPictureWndProc, 0, 0, 0, 0};

// Adjustment rows: the three per-selection values chosen by 272, then the single value used while 1314 is off.
const SettingBinding kRow1[] = {{275, kEvalAll}, {276, kEvalAll}, {277, kEvalAll}, {274, kEvalAll}};
// The order is a contract with dlg_AdjustmentBindingProc, which indexes the row by the selection
// and takes the last entry for the single value: selection 1 gives 280, and 278 is used when the
// per-selection switch is off. A new selection value has to be inserted before the last entry.
const SettingBinding kRow2[] = {{279, kEvalAll}, {280, kEvalAll}, {281, kEvalAll}, {278, kEvalAll}};
const SettingBinding kRow3[] = {{283, kEvalAll}, {284, kEvalAll}, {285, kEvalAll}, {282, kEvalAll}};
const SettingBinding kPerSelection[] = {{COLOUR_SETTING_PER_SELECTION, kEvalAll}};
const SettingBinding kAdjustSelection[] = {{COLOUR_SETTING_ADJUST_SELECTION, kEvalAll}};
const SettingBinding kQuality[] = {{COLOUR_SETTING_QUALITY, kEvalAll}};

// ---- Colour page (template 505) ----------------------------------------------------------------------------

const SettingBinding kMode[] = {{COLOUR_SETTING_MODE, kEvalAll}};
const SettingBinding kDetail[] = {{COLOUR_SETTING_DETAIL, kEvalAll}};
// dlg_ColorDetailListProc finds these entries by setting id, so their order is free, but all three
// ids must be present or the list keeps its previous binding.
const SettingBinding kDetailList[] = {{kSettingCleared, 0}, {kSettingPaperSource, kEvalAll},
                                      {kSettingDetailFine, kEvalAll}};
// Here the order does matter: dlg_ColorDescriptionProc sets the active binding by position, 0 for
// the detail setting itself, 1 for setting 23 and 2 for setting 390.
const SettingBinding kDescriptionBindings[] = {{COLOUR_SETTING_DETAIL, kEvalAll}, {kSettingPaperSource, kEvalAll},
                                               {kSettingDetailFine, kEvalAll}};
const SettingBinding kSetting1289[] = {{1289, kEvalAll}};
const SettingBinding kStatus36879[] = {{36879, kEvalAll}};
const SettingBinding kSetting291[] = {{291, kEvalAll}};
const SettingBinding kButton36907[] = {{36907, kEvalAll}};
const SettingBinding kButton36908[] = {{36908, kEvalAll}};
const SettingBinding kButton36909[] = {{36909, kEvalAll}};

// The description follows its own item: one record per binding, so the chosen one stands in for the item.
const DescriptionSpec kFollowDescription = {kDescriptionControl};
// Must have as many records as kDescriptionBindings has entries, since one index is used for both.
// The records are alike and name the same control, so whichever is chosen still writes to 1086.
const PageItemRecord kDescriptionSubItems[] = {
    Item(kDescriptionControl, kDescriptionBindings, 3, kDescription, nullptr, &kFollowDescription),
    Item(kDescriptionControl, kDescriptionBindings, 3, kDescription, nullptr, &kFollowDescription),
    Item(kDescriptionControl, kDescriptionBindings, 3, kDescription, nullptr, &kFollowDescription),
};
// This table is the class data of item 1086 and is meant for dlg_ColorDescriptionProc alone, which
// replaces it with kFollowDescription before the class handler runs.
const PageItemTable kDescriptionSubTable = {kDescriptionSubItems, CountItems(kDescriptionSubItems), 0, nullptr,
                                            nullptr, 0};

const ValueLabelSpec kNoticeLabel = {VALUE_LABEL_STRING, kNoticeString};
const ButtonSpec kRestoreDefaults = {BUTTON_ACTION_DEFAULTS, nullptr};

// The three buttons open the same sub-sheet, each on its own tab.
const SubSheetSpec kSubSheetAdjustment = {kColourSubSheetPages, 3, COLOUR_TEMPLATE_ADJUSTMENT, 0, 0,
                                          COLOUR_SUBSHEET_TITLE, 0};
// Differs from the other two sub-sheet records only in the template of the tab to open first; that
// template must be one of those in kColourSubSheetPages, and the 3 must match its length.
const SubSheetSpec kSubSheetBalance = {kColourSubSheetPages, 3, COLOUR_TEMPLATE_BALANCE, 0, 0, COLOUR_SUBSHEET_TITLE,
                                       0};
const SubSheetSpec kSubSheetProfile = {kColourSubSheetPages, 3, COLOUR_TEMPLATE_PROFILE, 0, 0, COLOUR_SUBSHEET_TITLE,
                                       0};
const ButtonSpec kOpenAdjustment = {BUTTON_ACTION_SUBSHEET, &kSubSheetAdjustment};
const ButtonSpec kOpenBalance = {BUTTON_ACTION_SUBSHEET, &kSubSheetBalance};
const ButtonSpec kOpenProfile = {BUTTON_ACTION_SUBSHEET, &kSubSheetProfile};

// Control numbers are unique within a template, not across them: 1094 is a status item here and an
// edit box on the monochrome and adjustment pages. Rows with a null handler rely on their control
// class alone, while rows with kNoClass have no class and live entirely from their handler.
const PageItemRecord kColourItems[] = {
    Item(1079, kMode, 1, kCombo, nullptr, &kColourModeCombo, 1075, 9048),
    Item(1080, kQuality, 1, kCombo, nullptr, &kStateIcons, 1077, 9049),
    Item(1093, kDetail, 1, kCombo, nullptr, &kStateIcons, 1082, 9050),
    Item(1224, kDetailList, Count(kDetailList), kList, dlg_ColorDetailListProc, &kStateIcons, 1084, 9051),
    Item(1353, kSetting1289, 1, kCheck, nullptr, nullptr, 1353, 9052),
    Item(1094, kStatus36879, 1, kStatus, nullptr, nullptr),
    Item(kDescriptionControl, kDescriptionBindings, Count(kDescriptionBindings), kDescription,
         dlg_ColorDescriptionProc, &kDescriptionSubTable, PAGE_NONE, PAGE_NONE, &kLabelFollows),
    Item(1225, kSetting291, 1, kList, nullptr, &kSetting291List, 1170, 9053),
    Item(1087, kButton36907, 1, kButton, nullptr, &kOpenAdjustment, PAGE_NONE, PAGE_NONE, &kLabelFollows),
    Item(1091, kButton36908, 1, kButton, nullptr, &kOpenBalance, PAGE_NONE, PAGE_NONE, &kLabelFollows),
    Item(1088, kButton36909, 1, kButton, nullptr, &kOpenProfile, PAGE_NONE, PAGE_NONE, &kLabelFollows),
    Item(1285, nullptr, 0, kNoClass, pic_HandlePictureItem, nullptr),
    Item(1092, nullptr, 0, kValueLabel, dlg_ColorNoticeLabelProc, &kNoticeLabel, PAGE_NONE, PAGE_NONE,
         &kLabelFollows),
    Item(1090, nullptr, 0, kButton, dlg_ColorDefaultsButtonProc, &kRestoreDefaults),
};
// The list has no count and ends at PAGE_NONE, so new controls go before that entry.
const LONG kColourNoEdit[] = {1575, PAGE_NONE};
// Pairs of control and help topic, ended by {0, 0}. A label and its field are given the same
// topic, as with 1075 and 1079, which both lead to 2000.
const HelpMapEntry kColourHelp[] = {
    {1285, 2090}, {1075, 2000}, {1079, 2000}, {1353, 2005}, {1077, 2010}, {1080, 2010}, {1082, 2015},
    {1093, 2015}, {1084, 2020}, {1224, 2020}, {1087, 2050}, {1091, 2060}, {1088, 2070}, {1170, 20000},
    {1225, 20000}, {1090, 1540}, {1575, 2030}, {0, 0},
};

// ---- Monochrome colour page (template 537) -----------------------------------------------------------------

const SettingBinding kSetting1346[] = {{1346, kEvalAll}};

// Only the first and third adjustment rows appear on this form. The edit box, up-down, trackbar
// and two value labels of a row share one binding array and one handler, so a change of selection
// moves them all to the same setting; a control given other bindings would show a different value
// from its neighbours.
const PageItemRecord kMonoItems[] = {
    Item(1080, kQuality, 1, kCombo, nullptr, &kStateIcons, 1077, 9054),
    Item(1081, kSetting1346, 1, kCombo, nullptr, &kStateIcons, 1078, 9281),
    Item(1311, kPerSelection, 1, kRadio, nullptr, &kPerSelectionGroup),
    Item(1317, kPerSelection, 1, kRadio, nullptr, &kPerSelectionGroup),
    Item(1098, kAdjustSelection, 1, kList, dlg_AdjustmentSelectionProc, &kPlainList, 3560, 9055),
    Item(1094, kRow1, Count(kRow1), kEdit, dlg_AdjustmentBindingProc, &kRowEditCell, 1173, 9056),
    Item(1103, kRow3, Count(kRow3), kEdit, dlg_AdjustmentBindingProc, &kRowEditCell, 1107, 9057),
    Item(3563, kRow1, Count(kRow1), kSpin, dlg_AdjustmentBindingProc, &kRowSpin),
    Item(3562, kRow3, Count(kRow3), kSpin, dlg_AdjustmentBindingProc, &kRowSpin),
    Item(1097, kRow1, Count(kRow1), kTrackbar, dlg_AdjustmentBindingProc, &kRowTrackbar),
    Item(1104, kRow3, Count(kRow3), kTrackbar, dlg_AdjustmentBindingProc, &kRowTrackbar),
    Item(1147, kRow1, Count(kRow1), kValueLabel, dlg_AdjustmentBindingProc, &kStateLabel),
    Item(1151, kRow3, Count(kRow3), kValueLabel, dlg_AdjustmentBindingProc, &kStateLabel),
    Item(1146, kRow1, Count(kRow1), kValueLabel, dlg_AdjustmentBindingProc, &kStateLabel),
    Item(1150, kRow3, Count(kRow3), kValueLabel, dlg_AdjustmentBindingProc, &kStateLabel),
    Item(1100, nullptr, 0, kPicture, nullptr, &kPicture5138),
    Item(1110, nullptr, 0, kPicture, nullptr, &kPicture5140),
    Item(1282, nullptr, 0, kNoClass, pic_HandlePictureItem, nullptr, PAGE_NONE, PAGE_NONE, &kKeepEnabled),
};
const LONG kMonoNoEdit[] = {3561, PAGE_NONE};
// 1098 stands twice; the first entry is the one found.
const HelpMapEntry kMonoHelp[] = {
    {1080, 2010}, {1077, 2010}, {1078, 20030}, {1081, 20030}, {3561, 20020}, {1317, 2500}, {1311, 2510},
    {1098, 2510}, {3560, 2510}, {1282, 2550}, {1100, 2520}, {1173, 2520}, {1146, 2520}, {1097, 2520},
    {1147, 2520}, {1094, 2520}, {3563, 2520}, {1110, 2540}, {1107, 2540}, {1150, 2540}, {1104, 2540},
    {1151, 2540}, {1103, 2540}, {3562, 2540}, {1090, 1540}, {0, 0},
};

// ---- Adjustment page (template 506) ------------------------------------------------------------------------

const PageItemRecord kAdjustmentItems[] = {
    Item(1311, kPerSelection, 1, kRadio, nullptr, &kPerSelectionGroup),
    Item(1317, kPerSelection, 1, kRadio, nullptr, &kPerSelectionGroup),
    Item(1098, kAdjustSelection, 1, kList, dlg_AdjustmentSelectionProc, &kPlainList, 3530, 9002),
    Item(1094, kRow1, Count(kRow1), kEdit, dlg_AdjustmentBindingProc, &kRowEditCell, 1173, 9003),
    Item(1099, kRow2, Count(kRow2), kEdit, dlg_AdjustmentBindingProc, &kRowEditCell, 1106, 9004),
    Item(1103, kRow3, Count(kRow3), kEdit, dlg_AdjustmentBindingProc, &kRowEditCell, 1107, 9005),
    Item(3531, kRow1, Count(kRow1), kSpin, dlg_AdjustmentBindingProc, &kRowSpin, 1173, 9003),
    Item(3533, kRow2, Count(kRow2), kSpin, dlg_AdjustmentBindingProc, &kRowSpin, 1106, 9004),
    Item(3532, kRow3, Count(kRow3), kSpin, dlg_AdjustmentBindingProc, &kRowSpin, 1107, 9005),
    Item(1097, kRow1, Count(kRow1), kTrackbar, dlg_AdjustmentBindingProc, &kRowTrackbar, 1173, 9003),
    Item(1101, kRow2, Count(kRow2), kTrackbar, dlg_AdjustmentBindingProc, &kRowTrackbar, 1106, 9004),
    Item(1104, kRow3, Count(kRow3), kTrackbar, dlg_AdjustmentBindingProc, &kRowTrackbar, 1107, 9005),
    Item(1100, nullptr, 0, kPicture, nullptr, &kPicture5138),
    Item(1102, nullptr, 0, kPicture, nullptr, &kPicture5139),
    Item(1110, nullptr, 0, kPicture, nullptr, &kPicture5140),
    Item(1282, nullptr, 0, kNoClass, pic_HandlePictureItem, nullptr, PAGE_NONE, PAGE_NONE, &kKeepEnabled),
};
// The value texts 1146 to 1151 are listed here because this page has no item records for them,
// whereas the monochrome form binds 1146, 1147, 1150 and 1151 as value labels.
const LONG kAdjustmentNoEdit[] = {1147, 1149, 1151, 1146, 1150, 1148, PAGE_NONE};
const HelpMapEntry kAdjustmentHelp[] = {
    {1317, 2500}, {1311, 2510}, {3530, 2510}, {1098, 2510}, {1282, 2550}, {1100, 2520}, {1173, 2520},
    {1146, 2520}, {1097, 2520}, {1147, 2520}, {1094, 2520}, {3531, 2520}, {1102, 2530}, {1106, 2530},
    {1148, 2530}, {1101, 2530}, {1149, 2530}, {1099, 2530}, {3533, 2530}, {1110, 2540}, {1107, 2540},
    {1150, 2540}, {1104, 2540}, {1151, 2540}, {1103, 2540}, {3532, 2540}, {1090, 1540}, {0, 0},
};

// ---- Colour-balance page (template 512) --------------------------------------------------------------------

// The level edits and up-downs carry one binding per selector (391): the row's setting for that colour.
constexpr LONG kSelectorCombo = 1226;
constexpr LONG kSelectorLabel = 1232;
// The labels of the three level rows, dimmed with their fields.
constexpr LONG kLevelLabels[] = {1233, 1234, 1235};
const SettingBinding kBalanceOn[] = {{COLOR_SETTING_BALANCE_ON, kEvalAll}};
const SettingBinding kSelector[] = {{COLOR_SETTING_SELECTOR, kEvalAll}};
// Read down the three rows, each position forms a run of consecutive settings: 401 to 403, 392 to
// 394, 395 to 397 and 398 to 400. The rows must keep the same order of positions, otherwise one
// selector choice would mix levels of different colours.
const SettingBinding kLevelRow0[] = {{401, kEvalAll}, {392, kEvalAll}, {395, kEvalAll}, {398, kEvalAll}};
const SettingBinding kLevelRow1[] = {{402, kEvalAll}, {393, kEvalAll}, {396, kEvalAll}, {399, kEvalAll}};
const SettingBinding kLevelRow2[] = {{403, kEvalAll}, {394, kEvalAll}, {397, kEvalAll}, {400, kEvalAll}};
// A level is shown and typed as a signed number of two characters (-4 to 3) and stored as its lane's bit.
LONG CheckLevel(ItemContext* context, UINT message, const PageItemRecord* item, const EditSpec* spec,
                const void* value, LONG_PTR extra);
const NumberFormat kLevelNumber = {0, 1};
// CheckLevel is declared ahead of its definition because this specification, and the item table
// that uses it, need its address here.
const EditSpec kLevelEdit = {EDIT_FLAG_NUMBER | EDIT_FLAG_SIGNED, 2, nullptr, &kLevelNumber, 0xFF, CheckLevel};
const EditSpec* const kLevelEditCell = &kLevelEdit;
const SpinSpec kLevelSpin = {1};

// The edit box and the up-down control of a row share the same binding array, so both work on one
// level. Only the edit box names the row's label, which keeps the label tied to a single item.
const PageItemRecord kBalanceItems[] = {
    Item(COLOR_CONTROL_BALANCE_CHECK, kBalanceOn, 1, kCheck, nullptr, nullptr),
    Item(kSelectorCombo, kSelector, 1, kCombo, dlg_ColorSelectorProc, &kStateIcons, kSelectorLabel, PAGE_NONE),
    Item(2600, kLevelRow0, Count(kLevelRow0), kEdit, sheet_ColorLevelProc, &kLevelEditCell, kLevelLabels[0]),
    Item(2601, kLevelRow1, Count(kLevelRow1), kEdit, sheet_ColorLevelProc, &kLevelEditCell, kLevelLabels[1]),
    Item(2602, kLevelRow2, Count(kLevelRow2), kEdit, sheet_ColorLevelProc, &kLevelEditCell, kLevelLabels[2]),
    Item(2603, kLevelRow0, Count(kLevelRow0), kSpin, sheet_ColorLevelProc, &kLevelSpin),
    Item(2604, kLevelRow1, Count(kLevelRow1), kSpin, sheet_ColorLevelProc, &kLevelSpin),
    Item(2605, kLevelRow2, Count(kLevelRow2), kSpin, sheet_ColorLevelProc, &kLevelSpin),
    Item(COLOR_CONTROL_GRID, nullptr, 0, kGridClass, sheet_ColorGridProc, nullptr, PAGE_NONE, PAGE_NONE,
         &kKeepEnabled),
};
const HelpMapEntry kBalanceHelp[] = {
    {COLOR_CONTROL_BALANCE_CHECK, 2600}, {kSelectorCombo, 2605}, {kSelectorLabel, 2605}, {2607, 2610}, {1090, 1540},
    {0, 0},
};

// ---- Handlers ----------------------------------------------------------------------------------------------

LONG_PTR RunClassHandler(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                         const PageItemRecord* item, const void* classData)
{
  // The handlers below call this for the part of the work common to the control class, either
  // after choosing a binding or before adjusting visibility. With no default handler the answer is
  // 0.
  const ItemHandler handler = sheet_GetClassDefaultHandler(context);
  return handler != nullptr ? handler(context, message, wParam, lParam, item, classData) : 0;
}

// Succeeds only when the look-up works and yields a settings store; printer data may be null.
// Handlers test this before ReadNumber, which uses the stores of the context without checking
// them.
bool StoresReadable(const ItemContext* context)
{
  void* settings = nullptr;
  void* printerData = nullptr;
  return sheet_GetContextStores(context, &settings, &printerData) != 0 && settings != nullptr;
}

// Leaves the interpretation of the value to the caller, and a false answer means the value must
// not be used. The context has to be non-null.
bool ReadNumber(const ItemContext* context, WORD id, LONG* value)
{
  return ui_ReadSetting(context->settings, context->printerData, id, value);
}

// Makes the item's binding of `settingId` the active one when the item has it.
void ActivateBinding(const ItemContext* context, const PageItemRecord* item, WORD settingId)
{
  // The active binding is set by position, so the setting id is first turned into an index within
  // this item's own array. An id that the item does not have leaves the active binding as it was.
  LONG index = 0;
  if (sheet_FindItemBinding(item, settingId, &index) != 0) {
    (void)sheet_SetActiveBindingIndex(context->pageWindow, item, index);
  }
}

// Shown enabled on an editable sheet, shown disabled on another.
SHORT ShownState(const ItemContext* context)
{
  // The handlers use this after the class handler to restore visibility without making a control
  // usable on a sheet that may not be edited.
  return sheet_GetContextEditable(context) != 0 ? DISPLAY_SHOWN : CTL_STATE_DISABLED;
}

// Every typed level below -3 converts to the lane's lowest value, so a level below the lowest would be stored as
// the lowest without a word. It is handed on as one above the range instead, which the change operation refuses
// with the field's range, as it does a level above it. The up-down control stays within the range by itself.
LONG CheckLevel(ItemContext* context, UINT message, const PageItemRecord* item, const EditSpec* spec,
                const void* value, LONG_PTR /*extra*/)
{
  // No path of this check refuses the input itself: the answer is EDIT_CHECK_GO_ON throughout, and
  // the only effect it can have is the changed value in the caller's slot.
  if (message == WM_VSCROLL || context == nullptr || item == nullptr || spec == nullptr || value == nullptr) {
    return EDIT_CHECK_GO_ON;
  }
  // The range belongs to the active binding, so the colour selected at this moment decides which
  // setting is tested. A maximum equal to the largest LONG is passed over because adding 1 to it
  // below would overflow.
  const SettingValue* binding = sheet_GetActiveBindingValue(context, item);
  LONG minimum = 0;
  LONG maximum = 0;
  if (binding == nullptr || sheet_GetItemValueRange(context, item, &minimum, &maximum) == 0 || maximum < minimum ||
      maximum == std::numeric_limits<LONG>::max()) {
    return EDIT_CHECK_GO_ON;
  }
  // The reading may carry an allocated text. Only the number is needed here, so the text is
  // released at once, before any of the early returns that follow.
  EditReading typed{};
  const int read = ctl_ReadEditValue(context, item, &typed, spec, 0);
  if (typed.text != nullptr) GlobalFree(typed.text);
  // The typed number is in display form while the range is in stored form, so the minimum is
  // converted before the comparison. With a shown minimum of -4, typing -4 passes untouched, while
  // -5 is replaced by the stored maximum plus 1. If the text is not a valid number or the
  // conversion fails, the proposed value stays as it is.
  LONG lowest = minimum;
  if (read != EDIT_VALID ||
      uiu_ConvertDisplayValue(kToShown, binding->settingId, binding->valueType, &minimum, &lowest) == 0 ||
      typed.number >= lowest) {
    return EDIT_CHECK_GO_ON;
  }
  // The edit class hands over a slot of its own for the value it is about to propose.
  LONG above = maximum + 1;
  (void)ddm_StoreSettingValue(binding->valueType, const_cast<void*>(value), &above);
  return EDIT_CHECK_GO_ON;
}

// A tab of the sub-sheet: the message looked up for sub-sheet pages and dispatched with the tab's index.
template <LONG Index>
INT_PTR SubSheetPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  // The page index is a template argument, so each tab gets its own function address for the
  // dialog table without storing anything in the window. A message with no entry for sub-sheet
  // pages returns 0, which tells the dialog manager to carry out its default processing.
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBSHEET, &handler, &slot)) return 0;
  return sheet_DispatchPageMessage(page, message, wParam, lParam, Index, PAGE_KIND_SUBSHEET, handler);
}

}  // namespace

// ---- Tables ------------------------------------------------------------------------------------------------

const DialogDefinition kColourSubSheetPages[3] = {
    {COLOUR_TEMPLATE_ADJUSTMENT, dlg_AdjustmentPageProc, ADJUSTMENT_PAGE, PAGE_NONE, 0},
    {COLOUR_TEMPLATE_BALANCE, sheet_ColorBalanceDlgProc, PAGE_PLAIN_DIALOG, PAGE_NONE, 0},
    {COLOUR_TEMPLATE_PROFILE, dlg_ColorProfilePageProc, PAGE_PLAIN_DIALOG, PAGE_NONE, 0},
};

// The two forms of page 3 share the help value but have their own items, help map and no-edit
// list, because their templates contain different controls.
const PageItemTable kPage03Items = {kColourItems, CountItems(kColourItems), kPageHelp, kColourHelp, kColourNoEdit, 0};
const PageItemTable kPage03MonoItems = {kMonoItems, CountItems(kMonoItems), kPageHelp, kMonoHelp, kMonoNoEdit, 0};
const PageItemTable kPage11Items = {kAdjustmentItems, CountItems(kAdjustmentItems), kSubPageHelp, kAdjustmentHelp,
                                    kAdjustmentNoEdit, 0};
// Passes a null no-edit list, unlike the other three tables.
const PageItemTable kPage26Items = {kBalanceItems, CountItems(kBalanceItems), kSubPageHelp, kBalanceHelp, nullptr, 0};

// ---- Dialog procedure and item handlers --------------------------------------------------------------------

INT_PTR dlg_AdjustmentPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  // The index given here must agree with the page index that kColourSubSheetPages holds for this
  // procedure.
  return SubSheetPageProc<ADJUSTMENT_PAGE>(page, message, wParam, lParam);
}

INT_PTR dlg_ColorProfilePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  return SubSheetPageProc<COLOUR_PROFILE_PAGE>(page, message, wParam, lParam);
}

// On a refresh the list is bound to the setting that the detail choice calls for, then filled by
// its class and finally shown or hidden. Other messages, and refreshes where the stores or the
// detail setting cannot be read, go straight to the class and leave binding and visibility alone.
LONG_PTR dlg_ColorDetailListProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData)
{
  LONG detail = 0;
  if (context != nullptr && item != nullptr && ctl_IsPageRefresh(message, lParam) && StoresReadable(context) &&
      ReadNumber(context, COLOUR_SETTING_DETAIL, &detail)) {
    // Detail 2 lists setting 390 and detail 3 lists setting 23; any other value, such as 1 or 4,
    // selects the cleared label and so hides the list. dlg_ColorDescriptionProc makes the same
    // choice, so a new detail value must be added in both places.
    const WORD wanted = detail == 2 ? kSettingDetailFine : detail == 3 ? kSettingPaperSource : kSettingCleared;
    // Has to come before the class handler, so that the class already meets the new binding when
    // it handles the refresh.
    ActivateBinding(context, item, wanted);
    const LONG_PTR result = RunClassHandler(context, message, wParam, lParam, item, classData);
    // With nothing to list (its label cleared) the list is not shown: an empty box reads as a fault.
    if (HWND list = GetDlgItem(context->pageWindow, item->controlId); list != nullptr) {
      // Comes after the class handler so that this decision about visibility is the last one made.
      ShowWindow(list, wanted == kSettingCleared ? SW_HIDE : SW_SHOW);
    }
    return result;
  }
  return RunClassHandler(context, message, wParam, lParam, item, classData);
}

// On a refresh the description is tied to the setting picked by the detail choice. If the detail
// value cannot be read or is not between 1 and 4, it returns 0 without running the class, so the
// text shown stays as it was.
LONG_PTR dlg_ColorDescriptionProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  // The class reads a DescriptionSpec; this item's own class data is its sub-item table.
  if (!ctl_IsPageRefresh(message, lParam)) {
    return RunClassHandler(context, message, wParam, lParam, item, &kFollowDescription);
  }
  // The detail setting is read through its own binding and not through the active one, because an
  // earlier refresh may have moved the active binding to setting 23 or 390.
  LONG binding = 0;
  if (sheet_FindItemBinding(item, COLOUR_SETTING_DETAIL, &binding) == 0) return 0;
  const SettingValue* value = sheet_GetBindingValue(context, item, binding);
  WORD id = 0;
  WORD type = 0;
  DWORD size = 0;
  const void* pointer = nullptr;
  if (value == nullptr || sheet_GetValueRecord(value, &id, &type, &size, &pointer) == 0) return 0;
  LONG index = 0;
  // Turns the detail value into a position in kDescriptionBindings. Note the crossing: value 2
  // goes to position 2 (setting 390), value 3 to position 1 (setting 23), and values 1 and 4 to
  // position 0, the detail setting itself.
  switch (ddm_TypedValueAsUInt(type, value->value)) {
    case 1:
    case 4: index = 0; break;
    case 2: index = 2; break;
    case 3: index = 1; break;
    default: return 0;
  }
  // The item itself is the fallback: if the binding cannot be made active or the table has no
  // record at that index, the class still receives a usable record.
  const PageItemRecord* shown = item;
  if (sheet_SetActiveBindingIndex(context->pageWindow, item, index) != 0) {
    const PageItemRecord* sub = sheet_GetSubItem(static_cast<const PageItemTable*>(classData), index);
    if (sub != nullptr) shown = sub;
  }
  // The class is given the chosen sub-item in place of the item, together with the specification
  // it can read. Visibility is set afterwards on the item's control, which is the same window for
  // all sub-items.
  const LONG_PTR result = RunClassHandler(context, message, wParam, lParam, shown, &kFollowDescription);
  (void)ctl_ShowByState(GetDlgItem(context->pageWindow, item->controlId), ShownState(context));
  return result;
}

// The notice depends on three settings, none of them a binding of the item, so they are read again
// at each refresh. The class handler runs first, and its answer is returned whatever the
// visibility becomes.
LONG_PTR dlg_ColorNoticeLabelProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  const LONG_PTR result = RunClassHandler(context, message, wParam, lParam, item, classData);
  if (context == nullptr || item == nullptr || !ctl_IsPageRefresh(message, lParam) || !StoresReadable(context)) {
    return result;
  }
  LONG off = 0;
  LONG mode = 0;
  LONG quality = 0;
  // If any of the three cannot be read, the label keeps the state the class gave it; it is not
  // hidden on a guess.
  if (!ReadNumber(context, COLOUR_SETTING_NOTICE_OFF, &off) || !ReadNumber(context, COLOUR_SETTING_MODE, &mode) ||
      !ReadNumber(context, COLOUR_SETTING_QUALITY, &quality) || item->controlId == PAGE_NONE) {
    return result;
  }
  // All three conditions must hold: with notice-off 0, mode 3 and quality 513 the label appears,
  // and changing any one of them, for instance the mode to 2, hides it.
  const bool shown = off == 0 && mode == kNoticeMode && quality == kNoticeQuality;
  (void)ctl_ShowByState(GetDlgItem(context->pageWindow, item->controlId),
                        shown ? ShownState(context) : CTL_STATE_HIDDEN);
  return result;
}

LONG_PTR dlg_ColorDefaultsButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const PageItemRecord* item, const void* classData)
{
  // Works only when the page becomes active, not at the other refreshes, so a job type changed
  // elsewhere is picked up on the next return to this tab.
  if (context != nullptr && item != nullptr && ctl_NotifyCode(message, lParam) == PSN_SETACTIVE) {
    WORD type = 0;
    LONG size = 0;
    // Receives the raw bytes of the setting whatever its type; they mean nothing until
    // ddm_TypedValueAsUInt reads them with the type returned beside them.
    BYTE slot[8] = {};
    if (!StoresReadable(context) ||
        ddm_GetSettingById(COLOUR_SETTING_JOB_TYPE, context->settings, context->printerData, &type, &size, slot) !=
            DDM_OK) {
      return 0;
    }
    const auto jobType = static_cast<SHORT>(ddm_TypedValueAsUInt(type, slot));
    HWND button = GetDlgItem(context->pageWindow, item->controlId);
    // For job type 5 the button stays visible but cannot be pressed; for other types it is
    // enabled. The class handler still runs afterwards with the same message.
    EnableWindow(button, jobType != kJobTypeFax);
    ShowWindow(button, SW_SHOW);
  }
  return RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_ColorSelectorProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData)
{
  // The selector depends on the balance switch, so the shared switched-item handler is given that
  // setting along with the class default handler. The item has its own handler in the table only
  // to name this setting.
  return sheet_SwitchedItemProc(context, message, wParam, lParam, item, classData,
                                sheet_GetClassDefaultHandler(context), COLOR_SETTING_BALANCE_ON);
}

LONG_PTR dlg_AdjustmentSelectionProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const PageItemRecord* item, const void* classData)
{
  // Same arrangement as the colour selector, but governed by the per-selection setting, the one
  // the radio buttons 1311 and 1317 change.
  return sheet_SwitchedItemProc(context, message, wParam, lParam, item, classData,
                                sheet_GetClassDefaultHandler(context), COLOUR_SETTING_PER_SELECTION);
}

// Shared by all controls of the adjustment rows on both pages. On a refresh it points the control
// at the setting in force, then lets the class handle the message. As it goes by the item's own
// array, it needs no knowledge of the row or the kind of control.
LONG_PTR dlg_AdjustmentBindingProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData)
{
  if (context != nullptr && item != nullptr && ctl_IsPageRefresh(message, lParam) && StoresReadable(context)) {
    LONG perSelection = 0;
    LONG selection = 0;
    // When either setting cannot be read the answer is 1 and the class handler is not run, so the
    // control is not refreshed from a binding that may no longer apply.
    if (!ReadNumber(context, COLOUR_SETTING_PER_SELECTION, &perSelection) ||
        !ReadNumber(context, COLOUR_SETTING_ADJUST_SELECTION, &selection)) {
      return 1;
    }
    // The selection comes from a stored setting, so it is checked against the array before use as
    // an index. A value outside it leaves the active binding unchanged, and the class handler
    // still runs.
    if (selection >= 0 && selection < item->bindingCount) {
      // For the first row with selection 1, a non-zero switch gives index 1 and setting 276; with
      // the switch at 0 the last index, 3, gives setting 274 whatever the selection is.
      const LONG index = perSelection != 0 ? selection : item->bindingCount - 1;
      ActivateBinding(context, item, item->bindings[index].settingId);
    }
  }
  return RunClassHandler(context, message, wParam, lParam, item, classData);
}

// Window procedure of the three pictures beside the adjustment rows: it scales the picture's
// bitmap to the size of the control. Messages other than WM_PAINT go to the common picture
// procedure.
LRESULT dlg_StretchPictureWndProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message != WM_PAINT) return pic_DefPictureProc(control, message, wParam, lParam);
  // The control finds its table record through a window property, and from it the picture's
  // specification with the bitmap number; this lets one procedure serve several pictures.
  const auto* item = static_cast<const PageItemRecord*>(GetPropW(control, PIC_ITEM_PROPERTY));
  const auto* spec = static_cast<const PictureSpec*>(sheet_GetItemData(item));
  HWND page = GetParent(control);
  PAINTSTRUCT paint{};
  // BeginPaint and EndPaint run even when no bitmap can be loaded, because they validate the
  // update region; without them Windows would keep sending WM_PAINT.
  BeginPaint(control, &paint);
  PreviewLayer* layers = nullptr;
  HPALETTE palette = nullptr;
  if (spec != nullptr &&
      pic_LoadControlBitmap(sys_GetResourceModule(), page, item->controlId, spec->bitmapId, &layers, &palette) ==
          PIC_OK &&
      layers != nullptr) {
    BITMAP size{};
    RECT client{};
    GetClientRect(control, &client);
    // Drawing goes through a DC for the whole client area and not the paint DC, so the complete
    // picture is drawn even when only part of the control was invalid.
    HDC dc = GetDC(control);
    if (dc != nullptr && GetObjectW(layers[0].bitmap, sizeof size, &size) != 0) {
      // The palette is selected and realized before the copy so that its colours apply to it. The
      // previous palette is kept and put back before the DC is released, since a palette must not
      // be deleted while selected.
      HPALETTE oldPalette = palette != nullptr ? SelectPalette(dc, palette, FALSE) : nullptr;
      if (palette != nullptr) RealizePalette(dc);
      HDC memory = CreateCompatibleDC(dc);
      if (memory != nullptr) {
        HGDIOBJ oldBitmap = SelectObject(memory, layers[0].bitmap);
        // The whole bitmap fills the whole client area without keeping its proportions: a 100 by
        // 50 bitmap in a 200 by 200 control is doubled in width and made four times as high.
        StretchBlt(dc, 0, 0, client.right - client.left, client.bottom - client.top, memory, 0, 0, size.bmWidth,
                   size.bmHeight, SRCCOPY);
        // The bitmap is taken out of the memory DC before the DC is deleted and before the layer
        // list that holds it is freed.
        SelectObject(memory, oldBitmap);
        DeleteDC(memory);
      }
      if (oldPalette != nullptr) SelectPalette(dc, oldPalette, FALSE);
    }
    if (dc != nullptr) ReleaseDC(control, dc);
  }
  // The loaded palette and layers belong to this function and are released here on the common
  // path, after the drawing block has put the old objects back.
  if (palette != nullptr) DeleteObject(palette);
  pic_FreeLayerList(layers);
  EndPaint(control, &paint);
  // The control's own static procedure is called last, after EndPaint, with the same WM_PAINT
  // message; its answer is returned, or 0 when none is recorded.
  const WNDPROC own = pic_GetStaticProc(control);
  return own != nullptr ? CallWindowProcW(own, control, message, wParam, lParam) : 0;
}
