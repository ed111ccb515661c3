// The sub-dialogs of the paper source and finishing page: their item tables, dialog procedures and handlers.
#include "ui/print/source_dialogs.h"

#include <cstring>
#include <iterator>

#include "settings/driver_context.h"
#include "settings/constraint_engine.h"
#include "settings/model_db.h"
#include "settings/model_db_host.h"
#include "settings/option_lists.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/paper_geometry.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_registry.h"
#include "ui/core/pic_preview.h"
#include "ui/core/pic_settings.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/tray_list.h"
#include "ui/core/uiu_fonts.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/class_handler.h"
#include "ui/pages/page_items.h"
#include "ui/print/number_list.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

// Defines eight sub-dialogs as tables of control rows and supplies the handlers and model lookups
// that those rows need. A dialog procedure finds the handler for a message and dispatches it with
// its page index; the rows then decide what happens for a control. The row handlers mostly prepare
// something, such as filtered options, a copied label spec or an active binding, and then pass the
// message on to the class handler. State lives in the settings and in the sheet attached to the
// page window, not in these functions, so the work is repeated at activation and at each refresh.
constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;
constexpr WORD kLabelFollows = ITEM_FLAG_LABEL_FOLLOWS;

// Gives each list of setting ids its own static array, for example kBind<445> is a one-element
// array. Rows that name the same id share that array, and its address stays valid for as long as
// the tables do.
template <WORD... Ids>
constexpr SettingBinding kBind[] = {{Ids, kEvalAll}...};

constexpr ListSpec kPlainList = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_STATE_ICONS, nullptr, nullptr, nullptr};
// Declared const and not constexpr, because the reinterpret_cast of the draw function is not a
// constant expression. The function pointer and LIST_FLAG_DRAW_CALLBACK belong together.
const ListSpec kTrayList = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_STATE_ICONS | LIST_FLAG_DRAW_CALLBACK, nullptr,
                                reinterpret_cast<const void*>(&ctl_OwnerDrawTrayListHandler), nullptr};
constexpr ValueLabelSpec kPaperInfo = {VALUE_LABEL_STATE_ONLY, PAGE_NONE};
constexpr ValueLabelSpec kOptionText = {VALUE_LABEL_OPTION_TEXT, PAGE_NONE};
constexpr ValueLabelSpec kHintLabel = {VALUE_LABEL_STRING, PAGE_NONE};
// A fixed string number, used as it stands by row 1643. kHintLabel has PAGE_NONE in the same place
// because its string is worked out at run time and filled into a copy.
constexpr ValueLabelSpec kListHint = {VALUE_LABEL_STRING, 1813};
constexpr ValueIconSpec kValueIcon = {1, 0, 0};
constexpr PictureSpec kPage20Picture = {pic_BuildPage20Preview, 0, nullptr, 0, 1, PIC_BACKGROUND_PATTERN, 0};
// The builder gets no row or setting, just the page and the control id. It finds the value through
// the row of SRC_CONTROL_PICTURE40, so that row must keep its binding to SRC_SETTING_PICTURE.
constexpr PictureSpec kPage40Picture = {dlg_Dialog40PictureBuilder, 0, nullptr, 0, 1, PIC_BACKGROUND_BUTTON_FACE,
                                        0};
// All three radio rows of dialog 20 point to this group. dlg_Dialog20FinishingItemProc also walks
// the list to decide whether the frame is live, so a new button must be added here and in the
// count below.
constexpr LONG k445Buttons20[] = {1780, 1781, 1782};
constexpr RadioGroupSpec k445Radios20 = {3, k445Buttons20};
// The frame around the three buttons has no row of its own; dlg_Dialog20FinishingItemProc enables
// and disables it directly.
constexpr LONG kPositionFrame20 = 1522;
constexpr LONG k448Buttons[] = {SRC_CONTROL_448_FIRST, SRC_CONTROL_448_SECOND};
constexpr RadioGroupSpec k448Radios = {2, k448Buttons};
// Two candidate bindings for one row, of which one is active at a time. ChooseVariant picks it
// from the value of SRC_SETTING_448, looking the setting up by id, so the order here carries no
// meaning for it.
constexpr SettingBinding k448Variants[] = {{SRC_SETTING_449, kEvalAll}, {SRC_SETTING_450, kEvalAll}};

// Puts the arguments into the field order of PageItemRecord, where the count comes before the
// bindings, and supplies defaults for rows without label, key or flags. Rows without a setting
// call it directly with null and 0.
constexpr PageItemRecord Item(LONG control, WORD controlClass, const SettingBinding* bindings, LONG count,
                              ItemHandler handler, const void* data, LONG label = PAGE_NONE, LONG key = PAGE_NONE,
                              const WORD* flags = nullptr)
{
  return PageItemRecord{control, count, bindings, controlClass, handler, data, label, key, flags};
}
// Takes the array by reference so that its length is deduced: kBind<1313> gives 1 and k448Variants
// gives 2. The count therefore cannot drift from the array.
template <size_t N>
constexpr PageItemRecord Bound(LONG control, WORD controlClass, const SettingBinding (&bindings)[N],
                               ItemHandler handler, const void* data, LONG label = PAGE_NONE, LONG key = PAGE_NONE,
                               const WORD* flags = nullptr)
{
  return Item(control, controlClass, bindings, static_cast<LONG>(N), handler, data, label, key, flags);
}

// ---- Dialog 10 -----------------------------------------------------------------------------------------------

const PageItemRecord kItems10[] = {
    Bound(1211, CTL_CLASS_CHECK_BOX, kBind<1313>, nullptr, nullptr, 1211, 9084),
    Bound(1213, CTL_CLASS_COMBO, kBind<441>, dlg_Dialog10FeedItemProc, &kPlainList, 1214, 9085),
    Bound(1210, CTL_CLASS_COMBO, kBind<389>, dlg_Dialog10FeedItemProc, &kTrayList, 1209, 9086),
    Item(1212, CTL_CLASS_PICTURE, nullptr, 0, pic_LayoutPreviewItemProc, &PIC_LAYOUT_PREVIEW_SPEC),
    Bound(2711, CTL_CLASS_COMBO, kBind<388>, dlg_Dialog10FeedItemProc, &kPlainList, 2710, 9087),
    Bound(1619, CTL_CLASS_DESCRIPTION, kBind<1313>, nullptr, nullptr, PAGE_NONE, PAGE_NONE, &kKeepEnabled),
    Item(3838, CTL_CLASS_VALUE_LABEL, nullptr, 0, uiu_PaperInfoItemHandler, &kPaperInfo, PAGE_NONE, PAGE_NONE,
         &kLabelFollows),
};
constexpr HelpMapEntry kHelp10[] = {{1212, 1560}, {1211, 1500}, {1209, 1510}, {1210, 1510}, {1213, 15010},
                                    {1214, 15010}, {2711, 15020}, {2710, 15020}, {1617, 15030}, {3838, 10130},
                                    {1092, 1520}, {1091, 1530}, {1090, 1540}, {1341, 7777}, {0, 0}};

// ---- Dialog 20 -----------------------------------------------------------------------------------------------

const PageItemRecord kItems20[] = {
    Bound(1531, CTL_CLASS_CHECK_BOX, kBind<343>, nullptr, nullptr, 1531, 9075),
    Bound(SRC_CONTROL_PAPER, CTL_CLASS_COMBO, kBind<SRC_SETTING_PAPER>, dlg_Dialog20FinishingItemProc, &kPlainList,
          1528, 9076),
    Bound(1007, CTL_CLASS_COMBO, kBind<SRC_SETTING_ORIENTATION>, dlg_Dialog20FinishingItemProc, &kPlainList, 1175,
          9077),
    Bound(1530, CTL_CLASS_VALUE_LABEL, kBind<327>, dlg_Dialog20FinishingItemProc, &kOptionText, 1176),
    Bound(1009, CTL_CLASS_COMBO, kBind<SRC_SETTING_FOLD>, dlg_Dialog20FinishingItemProc, &kPlainList, 1177, 9078),
    Item(SRC_CONTROL_HINT, CTL_CLASS_VALUE_LABEL, nullptr, 0, dlg_Dialog20FinishingItemProc, &kHintLabel),
    Item(SRC_CONTROL_PICTURE20, CTL_CLASS_PICTURE, nullptr, 0, dlg_Dialog20PictureProc, &kPage20Picture),
    Bound(1779, CTL_CLASS_COMBO, kBind<SRC_SETTING_FOLD_EDGE>, dlg_Dialog20FinishingItemProc, &kPlainList, 1778, 9079),
    Bound(1532, CTL_CLASS_COMBO, kBind<342>, dlg_Dialog20FinishingItemProc, &kPlainList, 1178, 9080),
    Bound(1780, CTL_CLASS_RADIO, kBind<445>, dlg_Dialog20FinishingItemProc, &k445Radios20),
    Bound(1782, CTL_CLASS_RADIO, kBind<445>, dlg_Dialog20FinishingItemProc, &k445Radios20),
    Bound(1781, CTL_CLASS_RADIO, kBind<445>, dlg_Dialog20FinishingItemProc, &k445Radios20),
    Bound(1533, CTL_CLASS_CHECK_BOX, kBind<1329>, dlg_Dialog20FinishingItemProc, nullptr, 1533, 9081),
};
// Controls 1522 and 1523 have help entries but no rows in kItems20. The list is passed on without
// a length, so PAGE_NONE has to end it.
constexpr LONG kNoEdit20[] = {1522, 1523, PAGE_NONE};
constexpr HelpMapEntry kHelp20[] = {
    {1527, 1900}, {1526, 1920}, {1525, 1920}, {1524, 1920}, {1522, 1930}, {1528, 1940}, {1529, 1940},
    {1175, 1950}, {1007, 1950}, {1523, 1960}, {1176, 1970}, {1530, 1970}, {1177, 1980}, {1009, 1980},
    {1531, 1915}, {1778, 19010}, {1779, 19010}, {1178, 1905}, {1532, 1905}, {1780, 19020}, {1782, 19050},
    {1781, 19030}, {1533, 19040}, {1092, 1520}, {1091, 1530}, {1090, 1540}, {1341, 7777}, {0, 0}};

// ---- Dialog 21 -----------------------------------------------------------------------------------------------

const PageItemRecord kItems21[] = {
    Bound(1558, CTL_CLASS_COMBO, kBind<SRC_SETTING_NOTE_KIND>, nullptr, &kPlainList, 1557, 9006),
    Bound(1560, CTL_CLASS_COMBO, kBind<SRC_SETTING_NOTE_SOURCE>, dlg_Dialog21BannerItemProc, &kTrayList, 1559, 9007),
    Bound(1562, CTL_CLASS_COMBO, kBind<SRC_SETTING_PAPER_TYPE>, dlg_Dialog21BannerItemProc, &kPlainList, 1561, 9082),
    Item(1556, CTL_CLASS_PICTURE, nullptr, 0, pic_LayoutPreviewItemProc, &PIC_LAYOUT_PREVIEW_SPEC),
    Bound(SRC_CONTROL_NOTE, CTL_CLASS_DESCRIPTION, kBind<SRC_SETTING_NOTE_KIND>, dlg_Dialog21NoteProc, nullptr),
    Item(3838, CTL_CLASS_VALUE_LABEL, nullptr, 0, uiu_PaperInfoItemHandler, &kPaperInfo, PAGE_NONE, PAGE_NONE,
         &kLabelFollows),
};
constexpr HelpMapEntry kHelp21[] = {{1556, 1000}, {1557, 91000}, {1558, 91000}, {1559, 91010}, {1560, 91010},
                                    {1561, 91020}, {1562, 91020}, {1571, 91040}, {3838, 10130}, {1092, 1520},
                                    {1091, 1530}, {1090, 1540}, {1341, 7777}, {0, 0}};

// ---- Dialog 38 -----------------------------------------------------------------------------------------------

const PageItemRecord kItems38[] = {
    Bound(1768, CTL_CLASS_COMBO, kBind<SRC_SETTING_448>, nullptr, &kPlainList, 1767, 9045),
    Bound(SRC_CONTROL_448_STATUS, CTL_CLASS_STATUS, k448Variants, dlg_Setting448StatusProc, nullptr),
    Bound(SRC_CONTROL_448_FIRST, CTL_CLASS_RADIO, k448Variants, dlg_Setting448RadioProc, &k448Radios),
    Bound(SRC_CONTROL_448_SECOND, CTL_CLASS_RADIO, k448Variants, dlg_Setting448RadioProc, &k448Radios),
    Bound(1771, CTL_CLASS_DESCRIPTION, kBind<SRC_SETTING_448>, nullptr, nullptr),
    Bound(1770, CTL_CLASS_STATUS, kBind<SRC_SETTING_449>, nullptr, nullptr),
    Item(1766, 0, nullptr, 0, pic_HandlePictureItem, nullptr),
};
constexpr HelpMapEntry kHelp38[] = {{1767, 94030}, {1768, 94030}, {1772, 94040}, {1773, 94050}, {1774, 94060},
                                    {1769, 94020}, {1771, 94020}, {1092, 1520},  {1091, 1530},  {1090, 1540},
                                    {1341, 7777},  {0, 0}};

// ---- Dialogs 40 and 41 ---------------------------------------------------------------------------------------

const PageItemRecord kItems40[] = {
    Bound(3464, CTL_CLASS_COMBO, kBind<SRC_SETTING_PAPER_TYPE>, nullptr, &kPlainList, 3463, 9008),
    Bound(3462, CTL_CLASS_COMBO, kBind<SRC_SETTING_PICTURE>, nullptr, &kPlainList, 3461, 9083),
    Bound(SRC_CONTROL_PICTURE40, CTL_CLASS_PICTURE, kBind<SRC_SETTING_PICTURE>, nullptr, &kPage40Picture),
};
constexpr HelpMapEntry kHelp40[] = {{3463, 96010}, {3464, 96010}, {3461, 96020}, {3462, 96020}, {3465, 96030},
                                    {3466, 96040}, {3467, 96040}, {1092, 1520},  {1091, 1530},  {1090, 1540},
                                    {1341, 7777},  {0, 0}};

// Combo 3492 and description 3494 share setting 453, so the text below follows the choice in the
// combo. The description keeps the enabled flag and has no label or key.
const PageItemRecord kItems41[] = {
    Bound(3492, CTL_CLASS_COMBO, kBind<453>, nullptr, &kPlainList, 3491, 9141),
    Bound(3497, CTL_CLASS_COMBO, kBind<468>, nullptr, &kPlainList, 3496, 9314),
    Bound(3494, CTL_CLASS_DESCRIPTION, kBind<453>, nullptr, nullptr, PAGE_NONE, PAGE_NONE, &kKeepEnabled),
};
constexpr HelpMapEntry kHelp41[] = {{3491, 97010}, {3492, 97010}, {3496, 97040}, {3497, 97040}, {3493, 97020},
                                    {3494, 97020}, {1092, 1520},  {1091, 1530},  {1090, 1540},  {1341, 7777},
                                    {0, 0}};

// ---- Dialogs 37 and 48 ---------------------------------------------------------------------------------------

const PageItemRecord kNumberListItem = Item(NUMBER_LIST_CONTROL, CTL_CLASS_EDIT, kNumberListBindings,
                                            NUMBER_LIST_COUNT, dlg_NumberListEditProc, &kNumberListCell, 1631, 9015);

// The three check boxes use settings 404 to 406 and the combo that goes with each uses 407 to 409.
// kNumberListItem is copied into the table by value, so it must be defined above it. The icons
// 1569 and 1570 bind the same settings as combos 1638 and 1642 and so picture their values.
const PageItemRecord kItems37[] = {
    Bound(1620, CTL_CLASS_CHECK_BOX, kBind<404>, nullptr, nullptr, 1620, 9009),
    Bound(1628, CTL_CLASS_COMBO, kBind<407>, nullptr, &kPlainList, 1625, 9010),
    Bound(1621, CTL_CLASS_CHECK_BOX, kBind<405>, nullptr, nullptr, 1621, 9011),
    Bound(1629, CTL_CLASS_COMBO, kBind<408>, nullptr, &kPlainList, 1626, 9012),
    Bound(1622, CTL_CLASS_CHECK_BOX, kBind<406>, nullptr, nullptr, 1622, 9013),
    Bound(1630, CTL_CLASS_COMBO, kBind<409>, nullptr, &kPlainList, 1627, 9014),
    kNumberListItem,
    Bound(1623, CTL_CLASS_STATUS, kBind<410>, nullptr, nullptr),
    Bound(1634, CTL_CLASS_COMBO, kBind<410>, nullptr, &kPlainList, 1633, 9016),
    Bound(1636, CTL_CLASS_COMBO, kBind<414>, nullptr, &kPlainList, 1635, 9017),
    Bound(1638, CTL_CLASS_COMBO, kBind<412>, nullptr, &kPlainList, 1637, 9018),
    Bound(1624, CTL_CLASS_STATUS, kBind<411>, nullptr, nullptr),
    Bound(1640, CTL_CLASS_COMBO, kBind<411>, nullptr, &kPlainList, 1639, 9019),
    Bound(1646, CTL_CLASS_COMBO, kBind<447>, nullptr, &kPlainList, 1645, 9020),
    Bound(1642, CTL_CLASS_COMBO, kBind<413>, nullptr, &kPlainList, 1641, 9021),
    Bound(1569, CTL_CLASS_VALUE_ICON, kBind<412>, nullptr, &kValueIcon, PAGE_NONE, PAGE_NONE, &kKeepEnabled),
    Bound(1570, CTL_CLASS_VALUE_ICON, kBind<413>, nullptr, &kValueIcon, PAGE_NONE, PAGE_NONE, &kKeepEnabled),
    Item(1643, CTL_CLASS_VALUE_LABEL, nullptr, 0, nullptr, &kListHint),
};
constexpr HelpMapEntry kHelp37[] = {
    {1566, 1280}, {1567, 1285}, {1568, 1290}, {1569, 1350}, {1570, 1390}, {1620, 1250}, {1621, 1230},
    {1622, 1210}, {1625, 1220}, {1628, 1220}, {1626, 1240}, {1629, 1240}, {1627, 1260}, {1630, 1260},
    {1631, 1270}, {1632, 1270}, {1633, 1320}, {1634, 1320}, {1635, 1330}, {1636, 1330}, {1637, 1340},
    {1638, 1340}, {1639, 1370}, {1640, 1370}, {1645, 12010}, {1646, 12010}, {1641, 1380}, {1642, 1380},
    {1623, 1310}, {1624, 1360}, {1643, 1275}, {1092, 1520}, {1091, 1530}, {1090, 1540}, {1341, 7777}, {0, 0}};

// Shares many controls and settings with kItems37, but the rows are not interchangeable: the three
// combos use kTrayList here, there is an extra check box 3671, and status 1624 is bound to 447
// instead of 411. Check both tables when a shared control changes.
const PageItemRecord kItems48[] = {
    Bound(1620, CTL_CLASS_CHECK_BOX, kBind<404>, nullptr, nullptr, 1620, 9009),
    Bound(3671, CTL_CLASS_CHECK_BOX, kBind<1340>, nullptr, nullptr, 3671, 9259),
    Bound(1628, CTL_CLASS_COMBO, kBind<407>, nullptr, &kTrayList, 1625, 9010),
    Bound(1621, CTL_CLASS_CHECK_BOX, kBind<405>, nullptr, nullptr, 1621, 9011),
    Bound(1629, CTL_CLASS_COMBO, kBind<408>, nullptr, &kTrayList, 1626, 9012),
    Bound(1622, CTL_CLASS_CHECK_BOX, kBind<406>, nullptr, nullptr, 1622, 9013),
    Bound(1630, CTL_CLASS_COMBO, kBind<409>, nullptr, &kTrayList, 1627, 9014),
    kNumberListItem,
    Bound(1624, CTL_CLASS_STATUS, kBind<447>, nullptr, nullptr),
    Bound(1646, CTL_CLASS_COMBO, kBind<447>, nullptr, &kPlainList, 1645, 9020),
    Item(1643, CTL_CLASS_VALUE_LABEL, nullptr, 0, nullptr, &kListHint),
};
constexpr HelpMapEntry kHelp48[] = {
    {1566, 1280}, {1567, 1285}, {1568, 1290}, {1620, 1250}, {1621, 1230}, {1622, 1210}, {1625, 1220},
    {1626, 1240}, {1627, 1260}, {1628, 1220}, {1629, 1240}, {1630, 1260}, {1631, 1270}, {1632, 1270},
    {1645, 12010}, {1646, 12010}, {1624, 1360}, {1643, 1275}, {3671, 12200}, {1644, 1270}, {1092, 1520},
    {1091, 1530}, {1090, 1540}, {1341, 7777}, {0, 0}};

// Accepts real arrays and rejects pointers at compile time, so a table's count cannot silently
// come from the size of a pointer.
template <size_t N>
constexpr DWORD CountOf(const PageItemRecord (&)[N])
{
  return static_cast<DWORD>(N);
}

// A sub-dialog's procedure: the page-kind-4 handler of the message with the page's index.
template <LONG Index>
INT_PTR SourceDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  // A Windows dialog procedure has no parameter for a page number, so the index is a template
  // argument and each dialog gets its own function.
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  // Returning 0 for a message without a handler tells the dialog manager to do its default
  // processing.
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBDIALOG, &handler, &slot)) return 0;
  return sheet_DispatchPageMessage(page, message, wParam, lParam, Index, PAGE_KIND_SUBDIALOG, handler);
}

// The third field must equal the index inside the named procedure: dlg_Dialog10Proc dispatches
// with 10. If they differ, the definition and the messages would refer to different pages.
const DialogDefinition kDefinition10 = {509, dlg_Dialog10Proc, 10, PAGE_NONE, 0};
const DialogDefinition kDefinition20 = {532, dlg_Dialog20Proc, 20, PAGE_NONE, 36868};
const DialogDefinition kDefinition21 = {534, dlg_Dialog21Proc, 21, PAGE_NONE, 0};
const DialogDefinition kDefinition37 = {867, dlg_Dialog37Proc, 37, PAGE_NONE, 0};
const DialogDefinition kDefinition40 = {3460, dlg_Dialog40Proc, 40, PAGE_NONE, 0};
const DialogDefinition kDefinition41 = {3490, dlg_Dialog41Proc, 41, PAGE_NONE, 36899};
const DialogDefinition kDefinition48 = {3670, dlg_Dialog48Proc, 48, PAGE_NONE, 0};

// ---- Small helpers -----------------------------------------------------------------------------------------

bool IsShowMoment(UINT message, LPARAM lParam)
{
  // The two moments at which a page has to show current values: a refresh after a change, and the
  // activation. Handlers that depend on settings test this to avoid work on other messages.
  return message == PAGE_MSG_REFRESH || ctl_NotifyCode(message, lParam) == PSN_SETACTIVE;
}

bool Read(const ItemContext* context, WORD id, LONG* value)
{
  return ui_ReadSetting(context->settings, context->printerData, id, value);
}

bool ReadHint(const ItemContext* context, LONG* paper, LONG* orientation, LONG* fold, LONG* foldEdge)
{
  // Succeeds if all four settings can be read. The chain stops at the first failure, so the
  // outputs after that point keep the caller's initial values and must not be used.
  return Read(context, SRC_SETTING_PAPER, paper) && Read(context, SRC_SETTING_ORIENTATION, orientation) &&
         Read(context, SRC_SETTING_FOLD, fold) && Read(context, SRC_SETTING_FOLD_EDGE, foldEdge);
}

// The 448 variant made the item's active binding; 0 when there is none.
WORD ChooseVariant(ItemContext* context, const PageItemRecord* item)
{
  WORD variant = 0;
  LONG index = 0;
  // Fails when the value of 448 has no variant or when the row does not list that variant. In
  // either case the active binding stays as it was.
  if (!dlg_GetSetting448Binding(context, &variant) || !sheet_FindItemBinding(item, variant, &index)) return 0;
  (void)sheet_SetActiveBindingIndex(context->pageWindow, item, index);
  return variant;
}

bool InList(LONG value, std::initializer_list<LONG> list)
{
  for (LONG v : list) {
    if (v == value) return true;
  }
  return false;
}

// The paper codes of header item 34 in a copy (GlobalFree); count 0 offers every paper. False on a failed read.
bool ReadPaperCodes(const ItemContext* context, WORD** codes, WORD* count)
{
  *codes = nullptr;
  *count = 0;
  void* array = nullptr;
  // The caller gets false for a missing driver context or a failed read, which is different from
  // true with a count of 0: FilterPapers stops on the first and lets every paper through on the
  // second.
  if (context->driver == nullptr ||
      mdb_ReadHeaderArray(context->driver->model, SRC_HEADER_PAPER_CODES, sizeof(WORD), count, &array) != MDB_OK) {
    return false;
  }
  // No list in the model means no restriction. The block is still handed back, since either half
  // of the condition can bring us here.
  if (*count == 0 || array == nullptr) {
    mdb_FreeBlock(array);
    *count = 0;
    return true;
  }
  *codes = static_cast<WORD*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(*count) * sizeof(WORD)));
  // The codes move from the model reader's block into global memory, so the reader's block can be
  // released at once and the caller needs to know just one way of freeing.
  if (*codes != nullptr) std::memcpy(*codes, array, static_cast<size_t>(*count) * sizeof(WORD));
  mdb_FreeBlock(array);
  // A failed allocation must not leave a count behind, or a caller could walk a null array.
  if (*codes == nullptr) *count = 0;
  return *codes != nullptr;
}

bool IsListed(WORD valueType, const void* value, const WORD* codes, WORD count)
{
  // With no codes the loop does not run and the answer is false, so the caller has to treat an
  // empty list as "no restriction" before asking.
  for (WORD i = 0; i < count; ++i) {
    BYTE slot[kDdmValueSlotBytes] = {};
    const LONG code = codes[i];
    // The code is widened to a LONG in a zeroed slot so the comparison can read it with the
    // option's own type. On little-endian Windows 258 becomes the bytes 2, 1, 0, 0, which gives
    // 258 read as two bytes or as four.
    std::memcpy(slot, &code, sizeof code);
    if (ddm_CompareSettingValue(valueType, value, slot) == 0) return true;
  }
  return false;
}

// The filter pass of the paper combo. 1 when it ran to its end (or stopped at a missing option value).
int FilterPapers(ItemContext* context, const PageItemRecord* item, bool dropDown)
{
  // Papers outside the model's list are marked in the option list by their display state. When the
  // combo is being opened, the remaining ones are also run through the constraint engine, so that
  // their state reflects the other settings. Outside that moment the costlier second step is
  // skipped.
  HWND page = context->pageWindow;
  const OptionList* list = sheet_GetActiveOptionList(page, item);
  const LONG count = ddm_OptionListCount(list);
  SheetState* state = sheet_GetPageState(page);
  const SettingValue* current = sheet_GetActiveBindingValue(context, item);
  WORD settingId = 0;
  WORD valueType = 0;
  DWORD size = 0;
  const void* pointer = nullptr;
  // The setting id and value type come from the active binding's value record and apply to each
  // option below, so without that record nothing can be compared.
  if (list == nullptr || count < 0 || state == nullptr || context->driver == nullptr || context->settings == nullptr ||
      !sheet_GetValueRecord(current, &settingId, &valueType, &size, &pointer)) {
    return 0;
  }
  WORD* codes = nullptr;
  WORD codeCount = 0;
  if (!ReadPaperCodes(context, &codes, &codeCount)) return 0;
  int done = 1;
  for (LONG o = 0; o < count; ++o) {
    const void* value = ddm_OptionListItemValue(list, o);
    // A missing value ends the pass and still counts as success; the options handled up to that
    // point keep their new state.
    if (value == nullptr) break;
    // The count is tested first because IsListed answers false for an empty list, which would mark
    // all papers instead of none.
    if (codeCount != 0 && !IsListed(valueType, value, codes, codeCount)) {
      if (!sheet_SetOptionDisplayState(page, settingId, o, 1)) {
        done = 0;
        break;
      }
    } else if (dropDown) {
      // The option's own change set receives the result, so the effect of choosing this paper is
      // recorded with the option. No setting id list is passed, and the current settings serve as
      // input.
      ChangeSet* set = sheet_GetOptionState(page, settingId, o);
      if (set == nullptr || cst_ResolveChange(CST_MODE_ALL, state->printer, state->driver, context->settings,
                                              context->printerData, nullptr, settingId, valueType, value, set,
                                              nullptr, 0) != CST_OK) {
        done = 0;
        break;
      }
    }
  }
  // Reached from the normal end and from each break in the loop, so the copy is released on
  // failure too.
  if (codes != nullptr) GlobalFree(codes);
  return done;
}

}  // namespace

// These tables join the rows with their help maps. The fourth-field help maps end in a pair of
// zeros, as their length is not passed on; dialog 20 alone has a list in the fifth field.
const PageItemTable kPage10Items = {kItems10, CountOf(kItems10), 1550, kHelp10, nullptr, 0};
const PageItemTable kPage20Items = {kItems20, CountOf(kItems20), 1990, kHelp20, kNoEdit20, 0};
const PageItemTable kPage21Items = {kItems21, CountOf(kItems21), 91030, kHelp21, nullptr, 0};
const PageItemTable kPage37Items = {kItems37, CountOf(kItems37), 1295, kHelp37, nullptr, 0};
const PageItemTable kPage38Items = {kItems38, CountOf(kItems38), 94070, kHelp38, nullptr, 0};
const PageItemTable kPage40Items = {kItems40, CountOf(kItems40), 96050, kHelp40, nullptr, 0};
const PageItemTable kPage41Items = {kItems41, CountOf(kItems41), 97030, kHelp41, nullptr, 0};
const PageItemTable kPage48Items = {kItems48, CountOf(kItems48), 12100, kHelp48, nullptr, 0};

// Pairs each definition with two further values. Dialogs 37 and 48 carry the same 36874, and
// dialog 21 is the one entry with 0 in both fields.
const SubDialogSpec kSourceDialog10 = {&kDefinition10, 1, 36882};
const SubDialogSpec kSourceDialog20 = {&kDefinition20, 1, 36868};
const SubDialogSpec kSourceDialog21 = {&kDefinition21, 0, 0};
const SubDialogSpec kSourceDialog37 = {&kDefinition37, 1, 36874};
const SubDialogSpec kSourceDialog40 = {&kDefinition40, 1, 36898};
const SubDialogSpec kSourceDialog41 = {&kDefinition41, 1, 36899};
const SubDialogSpec kSourceDialog48 = {&kDefinition48, 1, 36874};

// The number in the name, the template argument and the page index are the same for all of these.
// A new dialog needs its own procedure here as well as its table and definition.
INT_PTR dlg_Dialog10Proc(HWND p, UINT m, WPARAM w, LPARAM l) { return SourceDialogProc<10>(p, m, w, l); }
INT_PTR dlg_Dialog20Proc(HWND p, UINT m, WPARAM w, LPARAM l) { return SourceDialogProc<20>(p, m, w, l); }
INT_PTR dlg_Dialog21Proc(HWND p, UINT m, WPARAM w, LPARAM l) { return SourceDialogProc<21>(p, m, w, l); }
INT_PTR dlg_Dialog37Proc(HWND p, UINT m, WPARAM w, LPARAM l) { return SourceDialogProc<37>(p, m, w, l); }
INT_PTR dlg_Dialog38Proc(HWND p, UINT m, WPARAM w, LPARAM l) { return SourceDialogProc<38>(p, m, w, l); }
INT_PTR dlg_Dialog40Proc(HWND p, UINT m, WPARAM w, LPARAM l) { return SourceDialogProc<40>(p, m, w, l); }
INT_PTR dlg_Dialog41Proc(HWND p, UINT m, WPARAM w, LPARAM l) { return SourceDialogProc<41>(p, m, w, l); }
INT_PTR dlg_Dialog48Proc(HWND p, UINT m, WPARAM w, LPARAM l) { return SourceDialogProc<48>(p, m, w, l); }

// ---- Shared operations -------------------------------------------------------------------------------------

WORD ddm_TypedValueAsShort(WORD valueType, const void* value)
{
  // A null value, an unsupported type and a real zero all give 0, so a caller that must tell them
  // apart has to check beforehand.
  if (value == nullptr) return 0;
  switch (valueType) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 10: {
      // Takes the first two bytes whatever the width of the type, which on little-endian Windows
      // is the low half. A four-byte 70000 comes back as 4464 and -1 as 65535; values up to 65535
      // pass unchanged.
      WORD v = 0;
      std::memcpy(&v, value, sizeof v);
      return v;
    }
    // A one-byte value is read as one byte, since reading two would take in whatever follows it.
    // It is zero-extended, so 200 stays 200.
    case 8: return *static_cast<const BYTE*>(value);
    default: return 0;
  }
}

int mdb_ReadHeaderArray(ModelDatabase* reader, WORD item, WORD width, WORD* count, void** array)
{
  // On success with a count above 0 the caller owns the block and releases it with mdb_FreeBlock,
  // as ReadPaperCodes does. The outputs are cleared first and filled at the very end, so a failure
  // part way never exposes a half-read array.
  if (reader == nullptr || count == nullptr || array == nullptr || width == 0) return MDB_FAIL;
  *count = 0;
  *array = nullptr;
  const WORD n = mdb_GetHeaderItemCount(reader, item);
  const mdbfmt::HeaderItemShape* shape = mdb_SeekHeaderItem(reader, item);
  // An item stored with the kInFile width has no fixed element size to multiply by, so it cannot
  // be read as an array and is refused.
  if (shape == nullptr || shape->width == mdbfmt::kInFile) return MDB_FAIL;
  if (n == 0) return MDB_OK;
  // The count must fit in what is left of the item area (and of the file) before anything is allocated.
  const DWORD start = reader->cursor;
  // The limit starts as the file length and is lowered to the end of the item area if that comes
  // earlier. The start position was saved from the cursor above, before another header item is
  // fetched through the same reader.
  DWORD end = reader->length;
  const DWORD area = mdb_GetHeaderItem(reader, 0, 4, 0);
  // Comparing against the remaining length first means that, in a file at least kItemsStart long,
  // the sum cannot wrap around. An area larger than the file leaves the file length as the limit.
  if (area <= end - mdbfmt::kItemsStart && mdbfmt::kItemsStart + area < end) end = mdbfmt::kItemsStart + area;
  // The product fits a DWORD even at its largest: 65535 times 65535 is 4294836225, below
  // 4294967296. Twenty codes of two bytes need 40 bytes between start and end.
  const DWORD bytes = static_cast<DWORD>(n) * width;
  if (start > end || bytes > end - start) return MDB_FAIL;
  void* block = mdbh_Alloc(bytes);
  if (block == nullptr) return MDB_OK;
  for (WORD i = 0; i < n; ++i) {
    // Elements are read one at a time with the caller's width, each into its own place in the
    // block. The first failure frees the block and passes that status on.
    const int status = mdb_ReadHeaderItem(reader, item, width, i, static_cast<BYTE*>(block) + i * width);
    if (status != MDB_OK) {
      mdbh_Free(block);
      return status;
    }
  }
  *count = n;
  *array = block;
  return MDB_OK;
}

int ctl_CopyValueLabelSpec(const ValueLabelSpec* spec, LONG stringId, ValueLabelSpec** copy)
{
  // Refuses specs of another kind, because stringId has a meaning just for labels that show a
  // string: kHintLabel passes, kOptionText would not.
  if (spec == nullptr || copy == nullptr || spec->kind != VALUE_LABEL_STRING) return 0;
  *copy = static_cast<ValueLabelSpec*>(GlobalAlloc(GPTR, sizeof(ValueLabelSpec)));
  // The table's spec is const and shared, so the string number is written into this copy. The
  // caller releases it with GlobalFree after the class handler has used it.
  if (*copy == nullptr) return 0;
  **copy = *spec;
  (*copy)->stringId = stringId;
  return 1;
}

LONG dlg_Dialog20HintString(LONG paper, LONG orientation, LONG fold, LONG foldEdge, bool alternate)
{
  // Orientation and fold are folded into one number from 0 to 3: orientation adds 0 or 2, fold
  // adds 0 or 1. This number is then compared with the one combination at which the paper's group
  // changes over to the other hint. A value outside the known ones gives PAGE_NONE, which means no
  // hint.
  LONG c = 0;
  if (orientation == 1) {
    c = 0;
  } else if (orientation == 2) {
    c = 2;
  } else {
    return PAGE_NONE;
  }
  if (fold == 2) {
    c += 1;
  } else if (fold != 1) {
    return PAGE_NONE;
  }
  const LONG first = alternate ? SRC_STRING_HINT_FIRST_ALT : SRC_STRING_HINT_FIRST;
  const LONG second = alternate ? SRC_STRING_HINT_SECOND_ALT : SRC_STRING_HINT_SECOND;
  // Edges 0 and 3 form one group and all other values the opposite one, for which the two hints
  // trade places.
  const bool plainEdge = foldEdge == 0 || foldEdge == 3;
  LONG turn = 0;
  // The paper decides which combination is the special one. The first group turns at 1, which is
  // orientation 1 with fold 2; the second turns at 2, which is orientation 2 with fold 1. Papers
  // in neither group have no hint.
  if (InList(paper, {1, 9, 13, 258, 283})) {
    turn = 1;
  } else if (InList(paper, {3, 8, 12, 257, 282})) {
    turn = 2;
  } else {
    return PAGE_NONE;
  }
  // Example: paper 9, orientation 1, fold 2 and edge 0 give c = 1 and turn = 1, so the second hint
  // is returned. The same settings with edge 1 give the first hint, and paper 8 with edge 0 also
  // gives the first, as its turn is 2.
  if (plainEdge) return c == turn ? second : first;
  return c == turn ? first : second;
}

int dlg_UpdateDialog21Note(ItemContext* context, const PageItemRecord*)
{
  // Returns 0 whenever a setting or the paper type's record cannot be read, and then leaves both
  // note controls as they are. It returns 1 after it has settled their visibility.
  if (context == nullptr || context->driver == nullptr) return 0;
  LONG kind = 0;
  LONG source = 0;
  LONG paperType = 0;
  LONG duplex = 0;
  if (!Read(context, SRC_SETTING_NOTE_KIND, &kind) || !Read(context, SRC_SETTING_NOTE_SOURCE, &source) ||
      !Read(context, SRC_SETTING_PAPER_TYPE, &paperType) || !Read(context, SRC_SETTING_DUPLEX, &duplex)) {
    return 0;
  }
  // The database is searched by a 16-bit key, while the setting was read as a LONG; the conversion
  // keeps the low 16 bits.
  const WORD key = ddm_TypedValueAsShort(DDM_USHORT, &paperType);
  WORD recordType = 0;
  void* record = nullptr;
  if (mdb_QueryById(MDB_FULL, context->driver->model, context->driver->linked, 0x800B, &key, &recordType, &record) !=
          MDB_OK ||
      record == nullptr) {
    return 0;
  }
  auto* paperRecord = static_cast<ModelRecord*>(record);
  // The flag is copied out before the record is freed, because it is needed after the record is
  // gone. The record is released before the status is tested, so the failure path does not leak
  // it.
  BYTE flag = 0;
  const int flagStatus = mdb_GetType19Byte(paperRecord, &flag);
  mdb_FreeRecord(&paperRecord, MDB_TYPE_OWN);
  if (flagStatus != 0) return 0;
  // All four conditions must hold. Kind 1 with source 4, duplex 2 and flag 0 shows the note;
  // changing duplex to 1 or the flag to 1 hides it.
  const int show = kind == 1 && source == 4 && duplex != 1 && flag != 1 ? SW_SHOW : SW_HIDE;
  for (LONG id : {SRC_CONTROL_NOTE, SRC_CONTROL_NOTE_SECOND}) {
    HWND control = GetDlgItem(context->pageWindow, id);
    if (control != nullptr) ShowWindow(control, show);
  }
  return 1;
}

LONG pui_MapItemValueToId(HWND page, const ValueIdEntry* table, int count, LONG controlId)
{
  if (page == nullptr || table == nullptr || count <= 0 || controlId == PAGE_NONE) return PAGE_NONE;
  // The page is asked for its index through a synchronous message, so passing the address of a
  // local is fine. The variable starts as PAGE_PLAIN_DIALOG and keeps that value if the window
  // does not answer, which is how a foreign window is recognised.
  LONG pageIndex = PAGE_PLAIN_DIALOG;
  SendMessageW(page, PAGE_MSG_QUERY_INDEX, 0, reinterpret_cast<LPARAM>(&pageIndex));
  if (pageIndex == PAGE_PLAIN_DIALOG) return PAGE_NONE;
  const PageItemRecord* item = sheet_FindItemByControlId(page, pageIndex, controlId);
  if (item == nullptr) return PAGE_NONE;
  // The picture builder that calls this is given no item context, so one is built here for the
  // same window, solely to read the row's active value.
  ItemContext context{};
  if (!sheet_InitItemContext(&context, page, nullptr, pageIndex, 0, PAGE_KIND_SUBDIALOG)) return PAGE_NONE;
  const SettingValue* value = sheet_GetActiveBindingValue(&context, item);
  WORD settingId = 0;
  WORD valueType = 0;
  DWORD size = 0;
  const void* pointer = nullptr;
  if (!sheet_GetValueRecord(value, &settingId, &valueType, &size, &pointer) || pointer == nullptr) return PAGE_NONE;
  // The value is narrowed to 16 bits before the comparison, so the table's values are matched
  // against that form whatever the setting's own type is.
  const WORD current = ddm_TypedValueAsShort(valueType, pointer);
  // The first matching entry wins. A value without an entry gives PAGE_NONE, which the caller must
  // check before using the result as an id.
  for (int i = 0; i < count; ++i) {
    if (table[i].value == current) return table[i].id;
  }
  return PAGE_NONE;
}

int dlg_Dialog40PictureBuilder(HMODULE module, HWND page, LONG controlId, PreviewLayer** layers, HPALETTE* palette)
{
  if (page == nullptr || layers == nullptr) return PIC_FAILED;
  const SheetState* state = sheet_GetPageState(page);
  if (state == nullptr) return PIC_FAILED;
  // Both tables map the values 1 and 2 and must keep two entries, as the call below passes a fixed
  // 2. The alternate numbers run the other way round: value 1 gives 5648 and value 2 gives 5647.
  static constexpr ValueIdEntry kAlternate[] = {{1, 5648}, {2, 5647}};
  static constexpr ValueIdEntry kPlain[] = {{1, 5649}, {2, 5650}};
  const bool alternate = uiu_HasModelFlag(state, SRC_CAP_PICTURE_ALT) != 0;
  const LONG bitmap = pui_MapItemValueToId(page, alternate ? kAlternate : kPlain, 2, controlId);
  // Any value other than 1 and 2 ends here, so no bitmap is loaded with PAGE_NONE as its id.
  if (bitmap == PAGE_NONE) return PIC_FAILED;
  return pic_LoadControlBitmap(module, page, controlId, static_cast<UINT>(bitmap), layers, palette);
}

int dlg_GetSetting448Binding(ItemContext* context, WORD* settingId)
{
  LONG value = 0;
  if (context == nullptr || settingId == nullptr || !Read(context, SRC_SETTING_448, &value)) return 0;
  // Values 0, 1 and 6 lead to setting 449 and 2 to 4 lead to 450. Value 5 and anything above 6
  // have no variant: the function returns 0 and does not touch the output, so callers must test
  // the result.
  if (value == 0 || value == 1 || value == 6) {
    *settingId = SRC_SETTING_449;
  } else if (value >= 2 && value <= 4) {
    *settingId = SRC_SETTING_450;
  } else {
    return 0;
  }
  return 1;
}

// ---- Item handlers -----------------------------------------------------------------------------------------

LONG_PTR dlg_Dialog20PaperComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const PageItemRecord* item, const void* classData)
{
  // Opening the list and showing the page both need the filter, but only the opening needs the
  // constraints resolved. The flag therefore also goes into FilterPapers.
  const bool dropDown = message == WM_COMMAND && HIWORD(wParam) == CBN_DROPDOWN;
  if (context != nullptr && item != nullptr && (dropDown || IsShowMoment(message, lParam))) {
    // When the page is being shown the result is not used and the message goes on to the class
    // handler, so a failed filter does not stop the combo from being filled.
    const int filtered = FilterPapers(context, item, dropDown);
    if (dropDown) {
      if (filtered) {
        // The block is zero-filled and has room for two words, so the id is followed by a 0. The
        // count of 1 passed below covers the id alone.
        auto* ids = static_cast<WORD*>(GlobalAlloc(GPTR, 2 * sizeof(WORD)));
        const auto settingId = static_cast<WORD>(sheet_GetActiveSettingId(context->pageWindow, item));
        if (ids != nullptr) {
          ids[0] = settingId;
          (void)sheet_RecordSettingChange(context, 1, ids, item);
        }
      }
      // The drop-down notification ends here whether or not the filter succeeded; the class
      // handler does not see it.
      return 0;
    }
  }
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_Dialog20HintLabelProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData)
{
  // Stays PAGE_NONE when the settings cannot be read or form no known combination, so an old hint
  // is not kept after a change.
  LONG stringId = PAGE_NONE;
  if (context != nullptr && IsShowMoment(message, lParam)) {
    LONG paper = 0;
    LONG orientation = 0;
    LONG fold = 0;
    LONG foldEdge = 0;
    if (ReadHint(context, &paper, &orientation, &fold, &foldEdge)) {
      const bool alternate = uiu_HasModelFlag(sheet_GetPageState(context->pageWindow), SRC_CAP_HINT_ALT) != 0;
      stringId = dlg_Dialog20HintString(paper, orientation, fold, foldEdge, alternate);
    }
  }
  // The copy is made for each message, not just when the hint is shown, since the class handler
  // always needs a spec. Without a copy the message is dropped with 0, and the shared spec is
  // never passed on in its place.
  ValueLabelSpec* copy = nullptr;
  if (!ctl_CopyValueLabelSpec(static_cast<const ValueLabelSpec*>(classData), stringId, &copy)) return 0;
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, copy);
  // The copy lives for this one call, so the class handler must not keep a pointer to it.
  GlobalFree(copy);
  return result;
}

LONG_PTR dlg_Dialog20PictureProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData)
{
  // The overlay is created once, as the dialog starts up and before the class handler first works
  // with the picture control. Models of type 3 or 4 get it without the sunken edge; if there is no
  // driver context the edge is used.
  if (message == WM_INITDIALOG && context != nullptr && item != nullptr) {
    const bool flat = context->driver != nullptr && mdb_IsModelType3Or4(context->driver->model);
    (void)uiu_CreateStaticOverlay(context->pageWindow, item->controlId, SRC_CONTROL_PICTURE20_PLACE, nullptr,
                                  nullptr, flat ? 0 : WS_EX_CLIENTEDGE);
  }
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_Dialog21NoteProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  // The class handler goes first, so the visibility set below is the last word for this message.
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  if (context == nullptr || !IsShowMoment(message, lParam)) return result;
  // Where the model has the flag, the note depends on the current settings and is decided again at
  // each show moment.
  if (uiu_HasModelFlag(sheet_GetPageState(context->pageWindow), CAPBIT_BASE | SRC_CAP_BIT_NOTE)) {
    (void)dlg_UpdateDialog21Note(context, item);
  } else {
    // The note belongs to the models that decide it; the others never show it.
    for (LONG id : {SRC_CONTROL_NOTE, SRC_CONTROL_NOTE_SECOND}) {
      if (HWND control = GetDlgItem(context->pageWindow, id)) ShowWindow(control, SW_HIDE);
    }
  }
  return result;
}

LONG_PTR dlg_Dialog10FeedItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  // Runs the standard class behaviour under the control of SRC_SETTING_FEED. The check box row
  // 1211 does not use this handler, so it is not subject to that switch.
  return sheet_SwitchedItemProc(context, message, wParam, lParam, item, classData,
                                sheet_GetClassDefaultHandler(context), SRC_SETTING_FEED);
}

LONG_PTR dlg_Dialog20FinishingItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const PageItemRecord* item, const void* classData)
{
  // The default handler is replaced for two controls before the call, so the paper combo and the
  // hint label keep their special treatment and are still switched by SRC_SETTING_FINISHING like
  // the other rows.
  ItemHandler handler = sheet_GetClassDefaultHandler(context);
  if (item != nullptr && item->controlId == SRC_CONTROL_PAPER) handler = dlg_Dialog20PaperComboProc;
  if (item != nullptr && item->controlId == SRC_CONTROL_HINT) handler = dlg_Dialog20HintLabelProc;
  const LONG_PTR result =
      sheet_SwitchedItemProc(context, message, wParam, lParam, item, classData, handler, SRC_SETTING_FINISHING);
  // The frame of the position radios is dimmed with them: live while any of its buttons is.
  if (context != nullptr && item != nullptr && item->controlClass == CTL_CLASS_RADIO &&
      ctl_IsPageRefresh(message, lParam)) {
    // This runs after the switched handler because it reads the enabled state which that handler
    // may just have changed. Each of the three radio rows repeats it, so the frame ends up
    // matching the state seen by the last one.
    const auto* radios = static_cast<const RadioGroupSpec*>(classData);
    bool live = false;
    for (LONG i = 0; radios != nullptr && i < radios->count; ++i) {
      HWND button = GetDlgItem(context->pageWindow, radios->controls[i]);
      // One enabled button is enough to keep the frame live; a button that is missing from the
      // dialog counts as disabled.
      live = live || (button != nullptr && IsWindowEnabled(button));
    }
    if (HWND frame = GetDlgItem(context->pageWindow, kPositionFrame20)) EnableWindow(frame, live ? TRUE : FALSE);
  }
  return result;
}

LONG_PTR dlg_Dialog21BannerItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const PageItemRecord* item, const void* classData)
{
  // The kind itself decides whether the rows using this handler are live. Combo 1558, which sets
  // the kind, has no such handler and so cannot switch itself off.
  return sheet_SwitchedItemProc(context, message, wParam, lParam, item, classData,
                                sheet_GetClassDefaultHandler(context), SRC_SETTING_NOTE_KIND);
}

LONG_PTR dlg_Setting448StatusProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  if (context != nullptr && item != nullptr && IsShowMoment(message, lParam)) {
    // The active binding is chosen before the class handler runs, so that the handler already
    // works with the right one of 449 and 450. The caption comes from that variant's option list;
    // without a variant or a name the old text stays.
    const WORD variant = ChooseVariant(context, item);
    const OptionList* list = variant != 0 ? sheet_FindOptionList(context, variant) : nullptr;
    const WCHAR* name = list != nullptr ? ddm_OptionListName(list) : nullptr;
    if (name != nullptr) SetDlgItemTextW(context->pageWindow, item->controlId, name);
  }
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_Setting448RadioProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData)
{
  const auto* radios = static_cast<const RadioGroupSpec*>(classData);
  // Both radio rows come through here and each sets the texts of both buttons. The work is
  // repeated but gives the same result, so the order of the rows does not matter.
  if (context != nullptr && item != nullptr && radios != nullptr && IsShowMoment(message, lParam)) {
    const WORD variant = ChooseVariant(context, item);
    const OptionList* list = variant != 0 ? sheet_FindOptionList(context, variant) : nullptr;
    // Two suffix strings per variant: 449 uses 9215 and 9216, 450 uses 9217 and 9218. With no
    // variant the second pair is chosen too, but it is not used because the list is then null and
    // the loop does not start.
    const UINT suffixes[2] = {variant == SRC_SETTING_449 ? 9215u : 9217u, variant == SRC_SETTING_449 ? 9216u : 9218u};
    // The limit of 2 guards the suffix array in case the group ever gets more buttons. Option i
    // belongs to button i, so the group's order must match the option list.
    for (LONG i = 0; list != nullptr && i < radios->count && i < 2; ++i) {
      const OptionItem* option = ddm_OptionListItem(list, i);
      // A button whose option is missing keeps its present text, and the next one is still
      // handled.
      if (option == nullptr || option->text == nullptr) continue;
      // The option's text and its suffix, both within the button's text.
      WCHAR text[SRC_RADIO_TEXT_CHARS] = {};
      WCHAR suffix[SRC_RADIO_TEXT_CHARS] = {};
      ctl_OptionLabel(option->text, text, SRC_RADIO_TEXT_CHARS);
      // A missing suffix string is no error; the button then shows the option's text alone.
      if (uiu_LoadString(suffixes[i], suffix, SRC_RADIO_TEXT_CHARS) > 0) {
        (void)uiu_AppendTextLimited(text, suffix, SRC_RADIO_TEXT_CHARS);
      }
      SetDlgItemTextW(context->pageWindow, radios->controls[i], text);
    }
  }
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}
