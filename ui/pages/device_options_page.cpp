// The installable options and trays page of the device sheet: its item table, its dialog procedure, the handlers of
// its tray combos, name edits, option list and value combo, the device address and the retrieval command, and the
// checks that keep a device's answer to the settings it may change.
#include "ui/pages/device_options_page.h"

#include <array>
#include <cstring>
#include <iterator>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "settings/trace_log.h"
#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_labels.h"
#include "ui/core/page_registry.h"
#include "ui/core/pic_core.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/tray_list.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/class_handler.h"
#include "ui/pages/page_items.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

// Ties each control of the page to the settings it may show through a static table, and leaves
// loading, showing and storing to the generic page engine and class handlers. Most handlers run
// just before the class handler, to choose which binding of their item is active, or just after
// it, to correct the look of the control. They share the settings and printer data of the item
// context and the sheet state behind the page window. The retrieval button asks the device for its
// configuration, checks its records against the setting dictionary and the model, and applies the
// accepted ones before the page is refreshed.
constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
constexpr WORD kLabelFollows = ITEM_FLAG_LABEL_FOLLOWS;
// In dialog units, and used when the tab stop string cannot be loaded; drawing converts it to
// pixels for the page's font.
constexpr WORD kDefaultTabStop = 102;
constexpr int kCaptionChars = 128;
constexpr int kRowChars = 512;
constexpr WORD kSettingModelName = 259;
constexpr WORD kSettingPrinterName = 1;
// A new tray value needs this count raised with it: too many values do not compile, while too high
// a count leaves zero entries at the end of the table.
constexpr int kTrayRows = 17;
// The tray values of the paper-source table, in its row order.
constexpr WORD kTrayValues[kTrayRows] = {1, 3, 2, 257, 261, 262, 11, 265, 266, 267, 268, 269, 270, 272, 271, 273, 274};
// The paper size settings of the trays come in two blocks of fifteen.
constexpr WORD kFirstTraySizeIds[] = {6145, 6220};
// Counted from each first id, so the blocks cover 6145 to 6159 and 6220 to 6234.
constexpr WORD kTraySizeIdsPerBlock = 15;

// ---- The item table ------------------------------------------------------------------------------------------

template <size_t N>
constexpr std::array<SettingBinding, N> BindIds(const WORD (&ids)[N])
{
  // The bindings keep the order of the id array, so index n of an item is the nth id. The device
  // option array is also the list that IsOptionSetting accepts from a device, so an id added there
  // becomes bound and accepted together.
  std::array<SettingBinding, N> bindings{};
  for (size_t i = 0; i < N; ++i) bindings[i] = {ids[i], kEvalAll};
  return bindings;
}

// The bindings of the ranges [first, first + count) in order.
template <size_t N>
constexpr std::array<SettingBinding, N> BindRanges(std::initializer_list<std::pair<WORD, WORD>> ranges)
{
  // N has to equal the sum of the counts. Ids beyond N are dropped, and a sum below N leaves
  // bindings with setting id 0 at the end. With {6145, 15} and {6220, 15}, index 0 is 6145, index
  // 14 is 6159 and index 15 is 6220.
  std::array<SettingBinding, N> bindings{};
  size_t at = 0;
  for (const auto& [first, count] : ranges) {
    // The sum of two WORDs is an int, which the braces would not narrow back without the cast.
    for (WORD i = 0; i < count && at < N; ++i) bindings[at++] = {static_cast<WORD>(first + i), kEvalAll};
  }
  return bindings;
}

constexpr auto kOptions = BindIds(kDeviceOptionIds);
// Paper, orientation and paper type each take two blocks of fifteen settings, while the media
// settings below are one run of thirty, 6295 to 6324. A combo shows one of its thirty settings at
// a time, picked by the tray.
constexpr auto kPaper = BindRanges<30>({{6145, 15}, {6220, 15}});
constexpr auto kOrientation = BindRanges<30>({{6160, 15}, {6235, 15}});
constexpr auto kPaperType = BindRanges<30>({{6175, 15}, {6250, 15}});
constexpr auto kMedia = BindRanges<30>({{6295, 30}});
// The setting without a name comes first, so that a name edit has something to bind to when the
// chosen value has no custom name. The five name settings 6401 to 6405 follow it.
constexpr auto kTypeNames = BindRanges<6>({{OPTIONS_SETTING_NO_NAME, 1}, {6401, 5}});
constexpr auto kMediaNames = BindRanges<6>({{OPTIONS_SETTING_NO_NAME, 1}, {6411, 5}});
constexpr SettingBinding kTraySelector[] = {{OPTIONS_SETTING_TRAY, kEvalAll}};
// Shared by the retrieval button and the status control 1738, which therefore stand for the same
// setting.
constexpr SettingBinding kRetrieve[] = {{OPTIONS_SETTING_RETRIEVE, kEvalAll}};
constexpr SettingBinding kAddress[] = {{ADC_ID_NETWORK_ADDRESS, kEvalAll}};
constexpr SettingBinding kHidden[] = {{5199, kEvalAll}};
constexpr SettingBinding kBind8210[] = {{8210, kEvalAll}};
constexpr SettingBinding kBind4129[] = {{4129, kEvalAll}};
constexpr SettingBinding kBind1189[] = {{4609, kEvalAll}, {4610, kEvalAll}, {4611, kEvalAll}, {4612, kEvalAll},
                                        {4614, kEvalAll}, {4615, kEvalAll}, {4616, kEvalAll}, {4617, kEvalAll},
                                        {4618, kEvalAll}, {4619, kEvalAll}, {4613, kEvalAll}, {4621, kEvalAll},
                                        {4622, kEvalAll}};

// Not constant expressions: the draw callbacks travel as untyped pointers.
const ListSpec kOptionRows = {LIST_KIND_ROWS, LIST_ROW_NAME | LIST_ROW_VALUE, kDefaultTabStop,
                              LIST_FLAG_DOUBLE_CLICK | LIST_FLAG_DRAW_CALLBACK, nullptr,
                              reinterpret_cast<const void*>(dlg_DrawOptionListItem), nullptr};
const ListSpec kTrayList = {LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_DRAW_CALLBACK, nullptr,
                            reinterpret_cast<const void*>(ctl_OwnerDrawTrayListHandler), nullptr};
const ListSpec kPlainCombo = {LIST_KIND_OPTIONS, 0, 0, 0, nullptr, nullptr, nullptr};
const ButtonSpec kNoAction = {0, nullptr};

const LONG kNameSingle[] = {9235, 9220, 9221, 0};
const LONG kNameDouble[] = {9222, 0};
const TextRule kNameRule = {kNameSingle, kNameDouble, nullptr, nullptr, 425};
const EditSpec kNameEdit = {0x302, 24, &kNameRule, nullptr, 0xFF, nullptr};
const LONG kAddressSingle[] = {9225, 0};
const LONG kAddressDouble[] = {9233, 0};
const TextRule kAddressRule = {kAddressSingle, kAddressDouble, nullptr, nullptr, PAGE_NONE};
const EditSpec kAddressEdit = {EDIT_FLAG_TEXT, 42, &kAddressRule, nullptr, 0, nullptr};
// The edit items take the address of a pointer to their specification, whereas the lists and
// combos take the address of the specification itself. These two cells supply that extra level.
const EditSpec* const kNameEditCell = &kNameEdit;
const EditSpec* const kAddressEditCell = &kAddressEdit;

template <size_t N>
constexpr LONG Count(const std::array<SettingBinding, N>&)
{
  // The table takes its binding counts from the arrays, so the two cannot drift apart when a range
  // changes.
  return static_cast<LONG>(N);
}

// The option list and the value combo are bound to the same array, which lets the combo follow the
// list's row. The first row has no control and exists for its handler, which acts when the page is
// left. Rows without a handler are left to their class or to the engine.
const PageItemRecord kItems[] = {
    {PAGE_NONE, 0, nullptr, 0, dlg_CheckFaxOptionsOnLeave, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {OPTIONS_CONTROL_LIST, Count(kOptions), kOptions.data(), CTL_CLASS_LIST, dlg_OptionListInitProc, &kOptionRows,
     PAGE_NONE, PAGE_NONE, nullptr},
    {OPTIONS_CONTROL_VALUE, Count(kOptions), kOptions.data(), CTL_CLASS_COMBO, dlg_OptionValueProc, &kPlainCombo, 3741,
     9088, nullptr},
    {1310, 0, nullptr, 0, pic_HandlePictureItem, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {OPTIONS_CONTROL_TRAYS, 1, kTraySelector, CTL_CLASS_LIST, nullptr, &kTrayList, 1740, 9089, nullptr},
    {OPTIONS_CONTROL_PAPER, Count(kPaper), kPaper.data(), CTL_CLASS_COMBO, dlg_TraySettingProc, &kPlainCombo, 1745,
     9090, nullptr},
    {OPTIONS_CONTROL_ORIENTATION, Count(kOrientation), kOrientation.data(), CTL_CLASS_COMBO, dlg_TraySettingProc,
     &kPlainCombo, 1746, 9091, nullptr},
    {OPTIONS_CONTROL_TYPE, Count(kPaperType), kPaperType.data(), CTL_CLASS_COMBO, dlg_TraySettingProc, &kPlainCombo,
     1747, 9092, nullptr},
    {OPTIONS_CONTROL_TYPE_NAME, Count(kTypeNames), kTypeNames.data(), CTL_CLASS_EDIT, dlg_TrayTypeNameProc,
     &kNameEditCell, PAGE_NONE, PAGE_NONE, &kLabelFollows},
    {OPTIONS_CONTROL_MEDIA, Count(kMedia), kMedia.data(), CTL_CLASS_COMBO, dlg_TraySettingProc, &kPlainCombo,
     PAGE_NONE, PAGE_NONE, nullptr},
    {OPTIONS_CONTROL_MEDIA_NAME, Count(kMediaNames), kMediaNames.data(), CTL_CLASS_EDIT, dlg_TrayMediaNameProc,
     &kNameEditCell, OPTIONS_CONTROL_MEDIA_NAME_LABEL, PAGE_NONE, nullptr},
    {OPTIONS_CONTROL_GET_INFO, 1, kRetrieve, CTL_CLASS_PUSH_BUTTON, dlg_GetInfoButtonProc, &kNoAction, PAGE_NONE,
     PAGE_NONE, nullptr},
    {1738, 1, kRetrieve, CTL_CLASS_STATUS, nullptr, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {OPTIONS_CONTROL_ADDRESS, 1, kAddress, CTL_CLASS_EDIT, dlg_DeviceAddressProc, &kAddressEditCell, 1751, PAGE_NONE,
     nullptr},
    {OPTIONS_CONTROL_HIDDEN, 1, kHidden, CTL_CLASS_CHECK_BOX, dlg_HideSettingProc, nullptr, 1753, 9312, nullptr},
    {PAGE_NONE, 1, kBind8210, 0, nullptr, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {1013, 1, kBind4129, 0, nullptr, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {1189, static_cast<LONG>(std::size(kBind1189)), kBind1189, 0, nullptr, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
};

// Several controls share a topic, such as 1745 and 1743 at 50030. The pair of zeros closes the map
// and has to stay last.
constexpr HelpMapEntry kHelp[] = {
    {1050, 5000},  {1046, 5000},  {3740, 50080}, {3741, 50080}, {3742, 50080}, {1310, 5010},  {1330, 5010},
    {1740, 50010}, {1739, 50010}, {1749, 50020}, {1745, 50030}, {1743, 50030}, {1746, 50040}, {1744, 50040},
    {1747, 50050}, {1741, 50050}, {1748, 50060}, {1752, 50060}, {1751, 50070}, {1750, 50070}, {1753, 50090},
    {1090, 1540},  {0, 0}};
// Closed by PAGE_NONE, unlike the string id lists of the text rules, which close with 0.
const LONG kNoEdit[] = {1050, 3740, 1748, PAGE_NONE};

// ---- Small helpers -------------------------------------------------------------------------------------------

SheetState* StateOf(const ItemContext* context)
{
  return context != nullptr ? sheet_GetPageState(context->pageWindow) : nullptr;
}

bool HasStores(const ItemContext* context)
{
  return context != nullptr && context->settings != nullptr && context->printerData != nullptr;
}

bool IsActivation(UINT message, LPARAM lParam)
{
  // Covers both the opening of the page and a refresh after a change, so that a binding chosen
  // from another control's value is chosen again whenever that value may have moved.
  return ctl_NotifyCode(message, lParam) == static_cast<UINT>(PSN_SETACTIVE) || ctl_IsPageRefresh(message, lParam);
}

// The first id of the context's changed-id list; 0 when there is none.
WORD FirstChangedId(const ItemContext* context)
{
  return context != nullptr && context->changedIds != nullptr ? context->changedIds[0] : 0;
}

// Makes the binding of `settingId` the item's active one when the item is bound to it. 1 when it did.
int ActivateBinding(const ItemContext* context, const PageItemRecord* item, WORD settingId)
{
  // A setting id of 0, or one the item is not bound to, leaves the active binding as it was, and
  // the item goes on showing its former setting.
  LONG index = 0;
  if (settingId == 0 || sheet_FindItemBinding(item, settingId, &index) == 0) return 0;
  return sheet_SetActiveBindingIndex(context->pageWindow, item, index);
}

// A text setting emptied. True when written.
bool ClearText(void* settings, void* printerData, WORD id)
{
  // The value slot of a text carries a pointer to the characters, not the characters themselves,
  // so the pointer's bytes are copied in. The size passed with it is one WCHAR, the terminator
  // alone.
  const LPCWSTR empty = u"";
  BYTE slot[kDdmValueSlotBytes] = {};
  std::memcpy(slot, &empty, sizeof empty);
  return ddm_SetSettingTyped(id, settings, printerData, sizeof(WCHAR), DDM_WSTR, slot) != 0;
}

// A text setting's value, pointing into the stores; null when it cannot be read as a text.
LPCWSTR ReadText(void* settings, void* printerData, WORD id)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // The type is checked before the slot is taken for a pointer; a numeric value read that way
  // would give an address that points nowhere.
  if (ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK || type != DDM_WSTR) return nullptr;
  LPCWSTR text = nullptr;
  std::memcpy(&text, slot, sizeof text);
  return text;
}

// The active value of the item of `controlId` as a number; false when it cannot be read.
bool ActiveValueOf(const ItemContext* context, LONG controlId, WORD* settingId, LONG* value)
{
  const PageItemRecord* other = sheet_FindItemByControlId(context->pageWindow, context->pageIndex, controlId);
  const SettingValue* current = other != nullptr ? sheet_GetActiveBindingValue(context, other) : nullptr;
  // A text is refused because the caller wants a number. The outputs are written only on success,
  // so a caller has to set its own defaults.
  if (current == nullptr || current->settingId == 0 || current->valueType == DDM_WSTR) return false;
  *settingId = current->settingId;
  *value = ddm_TypedValueAsInt(current->valueType, current->value);
  return true;
}

// The binding of a name edit: the name setting of the value chosen in `controlId`, or the empty label. The
// chosen setting id (0 when none) in *chosen; whether the value names a custom name in *named.
void BindNameOf(ItemContext* context, const PageItemRecord* item, LONG controlId, int (*nameOf)(WORD, WORD*),
                WORD* chosen, bool* named)
{
  *chosen = 0;
  *named = false;
  LONG value = 0;
  WORD nameId = OPTIONS_SETTING_NO_NAME;
  if (!ActiveValueOf(context, controlId, chosen, &value)) *chosen = 0;
  // The range check comes before the cast to WORD, which would otherwise turn 65537 into 1 and
  // find the name of another value.
  if (*chosen != 0 && value >= 0 && value <= 0xFFFF && nameOf(static_cast<WORD>(value), &nameId) != 0) {
    *named = true;
  } else {
    // The lookup may have written to nameId before it failed, so the setting without a name is put
    // back before the binding is chosen.
    nameId = OPTIONS_SETTING_NO_NAME;
  }
  (void)ActivateBinding(context, item, nameId);
}

void TraceDropped(const SettingValue& record, LPCWSTR why)
{
  (void)trc_Printf(u"device record %u (type %u, %u bytes) left out: %s", static_cast<unsigned>(record.settingId),
                   static_cast<unsigned>(record.valueType), static_cast<unsigned>(record.size), why);
}

// Whether the model's option list of the setting offers the record's value: 1 offered or no list in the model, 0 not
// offered, -1 the model cannot be read.
int ModelOffersValue(DriverContext* driver, const SettingValue& record)
{
  // The model is asked twice. The first query passes no value and only finds out whether the model
  // lists options for this setting at all; the second passes the record's value and finds out
  // whether it is among them. A setting without a list is not restricted by the model, so its
  // value counts as offered.
  WORD type = 0;
  void* found = nullptr;
  int status = mdb_QueryById(MDB_FULL, driver->model, driver->linked, record.settingId, nullptr, &type, &found);
  // A record handed back belongs to this function whatever the status says, and it is released
  // before the pointer is used for the second query.
  if (found != nullptr) (void)mdb_FreeRecord(reinterpret_cast<ModelRecord**>(&found), MDB_TYPE_OWN);
  if (status == MDB_NOT_FOUND) return 1;
  if (status != MDB_OK) return -1;
  // The option compared in the width of the record's own type.
  BYTE value[kDdmValueSlotBytes] = {};
  // The copy stops at the size of the slot, and a shorter value leaves the remaining bytes zero.
  std::memcpy(value, record.value, record.size <= sizeof value ? record.size : sizeof value);
  status = mdb_QueryById(MDB_FULL, driver->model, driver->linked, record.settingId, value, &type, &found);
  if (found != nullptr) (void)mdb_FreeRecord(reinterpret_cast<ModelRecord**>(&found), MDB_TYPE_OWN);
  if (status == MDB_OK) return 1;
  return status == MDB_NOT_FOUND ? 0 : -1;
}

// A setting of the trays: in the tray ranges of the lists, or the width or length of a tray's paper (the last two
// columns of a tray's row, whose first column lies in those ranges).
bool IsTraySetting(WORD id)
{
  // The helper takes a list of ids that ends with 0, so the single id is wrapped in one.
  const WORD ids[] = {id, 0};
  if (ctl_HasTraySettingId(ids) != 0) return true;
  for (const WORD first : kFirstTraySizeIds) {
    for (WORD size = first; size < first + kTraySizeIdsPerBlock; ++size) {
      WORD width = 0;
      WORD length = 0;
      // Each paper size setting leads to the width and length settings of its tray. These lie
      // outside the ranges tested above and would be refused if only the ranges counted.
      if (util_GetTrayLabelIds(size, &width, &length) != 0 && (id == width || id == length)) return true;
    }
  }
  return false;
}

bool IsOptionSetting(WORD id)
{
  for (const WORD option : kDeviceOptionIds) {
    if (option == id) return true;
  }
  return false;
}

// Display a message box of the page by string ids.
int ShowMessage(const ItemContext* context, LONG textId, UINT style)
{
  return uiu_ShowMessage(context->pageWindow, OPTIONS_IDS_CAPTION, nullptr, style, textId, nullptr);
}

// The current value record of a setting; false when it cannot be read.
bool CurrentRecord(const ItemContext* context, WORD id, SettingValue* current)
{
  *current = SettingValue{};
  WORD type = 0;
  LONG size = 0;
  // The value goes straight into the record's slot, but the id, type and size are filled in only
  // on success; after a failure the id stays 0.
  if (ddm_GetSettingById(id, context->settings, context->printerData, &type, &size, current->value) != DDM_OK) {
    return false;
  }
  current->settingId = id;
  current->valueType = type;
  current->size = static_cast<DWORD>(size);
  return true;
}

// Proposes a device record through the constraint engine for the button's item; the first changed id in *first
// (0 when nothing changed). False when the record was left out.
bool ProposeRecord(ItemContext* context, const PageItemRecord* item, const SettingValue& record, int kind,
                   WORD* first)
{
  *first = 0;
  // The state is used without a check, so callers must have made sure that the page has one and
  // that the context holds both stores.
  const SheetState* state = StateOf(context);
  if (const LPCWSTR why = dlg_DeviceRecordRefusal(state->driver, context->settings, context->printerData, record,
                                                  kind)) {
    TraceDropped(record, why);
    return false;
  }
  SettingValue current{};
  // The engine compares the proposal with the present value, so a setting that cannot be read now
  // cannot be changed either.
  if (!CurrentRecord(context, record.settingId, &current)) return false;
  BYTE proposed[kDdmValueSlotBytes] = {};
  std::memcpy(proposed, record.value, record.size <= sizeof proposed ? record.size : sizeof proposed);
  WORD* ids = nullptr;
  // The change goes through the engine instead of a direct write, so that it can report every
  // setting it touched. The id list it hands back belongs to this function and is freed with
  // GlobalFree once its first entry has been taken.
  const int answer = sheet_ChangeSettingValue(context, item, &current, proposed, &ids);
  if (answer == BIND_CHANGED && ids != nullptr) *first = ids[0];
  if (ids != nullptr) GlobalFree(ids);
  // A value the setting already had counts as taken, but *first then stays 0, so a caller can tell
  // a real change from a repeated one.
  return answer == BIND_CHANGED || answer == BIND_SAME_VALUE;
}

// The value of a record as a number (0 for a text).
LONG RecordNumber(const SettingValue& record)
{
  // The slot of a text holds a pointer, which must not be read as a number.
  return record.valueType == DDM_WSTR ? 0 : ddm_TypedValueAsInt(record.valueType, record.value);
}

// The option records of an answer that a model without capability bit 64 takes as its first records: whether they
// name an installed device (first record nonzero, and 4099 when it is the second), and how many of them to skip.
bool InstalledByFirstRecords(const DeviceConfigResult& result, DWORD* skip)
{
  *skip = 0;
  // Without records nothing is installed. A first record of 1 followed by 4099 with 1 gives true
  // and a skip of 2; a first record of 1 followed by some other id gives true and a skip of 1; a
  // first record of 0 gives false.
  if (result.optionCount == 0) return false;
  if (RecordNumber(result.options[0]) == 0) return false;
  *skip = 1;
  if (result.optionCount > 1 && result.options[1].settingId == OPTIONS_SETTING_HARD_DISK) {
    if (RecordNumber(result.options[1]) == 0) return false;
    *skip = 2;
  }
  return true;
}

// With capability bit 64: a fax option (4125 or 4142) among the first records of those ids is installed.
bool FaxOptionInstalled(const DeviceConfigResult& result)
{
  // Only the first record of each id counts: 4125 with 0 followed by 4125 with 1 still reads as 0.
  // One nonzero value of the two ids is enough, and an id absent from the answer counts as 0.
  bool kit = false;
  bool internet = false;
  LONG kitValue = 0;
  LONG internetValue = 0;
  for (DWORD i = 0; i < result.optionCount; ++i) {
    const SettingValue& record = result.options[i];
    if (record.settingId == OPTIONS_SETTING_FAX_KIT && !kit) {
      kit = true;
      kitValue = RecordNumber(record);
    } else if (record.settingId == OPTIONS_SETTING_INTERNET_FAX && !internet) {
      internet = true;
      internetValue = RecordNumber(record);
    }
  }
  return kitValue != 0 || internetValue != 0;
}

// Stores one identity record of the answer directly, when it is the setting it claims to be.
void StoreIdentity(const ItemContext* context, const SettingValue* record, WORD expectedId)
{
  // The field of the answer and the setting id inside it have to agree. Otherwise a record
  // delivered as the network address could overwrite an unrelated setting.
  if (record == nullptr || record->settingId != expectedId) return;
  const SheetState* state = StateOf(context);
  // This kind lifts the limit to options or trays, but the checks of type, size, text length and
  // offered value still apply. The write that follows is direct and reports no changed settings.
  if (const LPCWSTR why = dlg_DeviceRecordRefusal(state->driver, context->settings, context->printerData, *record,
                                                  DEVICE_RECORD_ANY)) {
    TraceDropped(*record, why);
    return;
  }
  (void)ddm_SetSettingTyped(record->settingId, context->settings, context->printerData,
                            static_cast<LONG>(record->size), record->valueType, record->value);
}

}  // namespace

const PageItemTable kPage06Items = {kItems, static_cast<DWORD>(std::size(kItems)), 9999, kHelp, kNoEdit, 0};

// ---- Dialog procedure ----------------------------------------------------------------------------------------------

INT_PTR dlg_OptionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  // A message without a handler returns 0, which tells the dialog manager that the procedure did
  // not process it.
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SHEET, &handler, &slot)) return 0;
  return sheet_DispatchPageMessage(page, message, wParam, lParam, OPTIONS_PAGE_INDEX, PAGE_KIND_SHEET, handler);
}

// ---- Tray combos and name edits ------------------------------------------------------------------------------------

LONG_PTR dlg_TraySettingProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData)
{
  // One handler serves four combos. The selected tray picks a row of setting ids, and the combo's
  // control id picks the column, so the media combo takes row[3]. The setting found there becomes
  // the active binding before the class handler fills the combo.
  LONG tray = 0;
  WORD row[TRAY_SETTING_COLUMNS] = {};
  if (context != nullptr && item != nullptr && HasStores(context) && IsActivation(message, lParam) &&
      ui_ReadSetting(context->settings, context->printerData, OPTIONS_SETTING_TRAY, &tray) && tray >= 0 &&
      tray <= 0xFFFF && util_GetTraySettingRow(static_cast<WORD>(tray), row) != 0) {
    int position = -1;
    switch (item->controlId) {
      case OPTIONS_CONTROL_PAPER: position = 0; break;
      case OPTIONS_CONTROL_ORIENTATION: position = 1; break;
      case OPTIONS_CONTROL_TYPE: position = 2; break;
      case OPTIONS_CONTROL_MEDIA: position = 3; break;
      default: break;
    }
    const WORD id = position >= 0 ? row[position] : 0;
    // A column of 0 gives the combo no setting for this tray, and the binding stays as it was.
    // Only the paper combo goes on to adjust one of its options.
    if (id != 0 && ActivateBinding(context, item, id) != 0 && item->controlId == OPTIONS_CONTROL_PAPER) {
      // The custom-range paper can be shown while the tray holds it, but not chosen.
      const OptionList* list = sheet_GetActiveOptionList(context->pageWindow, item);
      LONG current = 0;
      BYTE slot[kDdmValueSlotBytes] = {};
      const LONG custom = OPTIONS_PAPER_CUSTOM_RANGE;
      std::memcpy(slot, &custom, sizeof custom);
      // The paper is looked up in the value type of the list. A list that is absent or lacks this
      // paper gives a negative index, and no display state is touched.
      const LONG option = list != nullptr ? sheet_FindOptionIndex(list, slot, list->valueType) : -1;
      if (option >= 0 && ui_ReadSetting(context->settings, context->printerData, id, &current)) {
        (void)sheet_SetOptionDisplayState(context->pageWindow, id, option,
                                          current == custom ? DISPLAY_SHOWN : DISPLAY_DISABLED);
      }
    }
  }
  // Runs last because it works with the binding and display states set above; run earlier, it
  // would show the settings of the tray selected before.
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_TrayTypeNameProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  const bool activation = context != nullptr && item != nullptr && IsActivation(message, lParam);
  WORD chosen = 0;
  bool named = false;
  // The name edit has to be bound before the class handler loads its text, and the outcome is kept
  // for the display rules applied afterwards.
  if (activation) BindNameOf(context, item, OPTIONS_CONTROL_TYPE, ctl_GetPaperTypeNameId, &chosen, &named);
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  if (activation) {
    SHORT state = DISPLAY_HIDDEN;
    DWORD detail = 0;
    // The name follows the display state of the chosen paper type setting. Without a chosen type,
    // or when its state cannot be read, both the edit and its label are hidden.
    if (chosen == 0 || sheet_GetSettingDisplayState(context->pageWindow, chosen, &state, &detail) == 0) {
      state = DISPLAY_HIDDEN;
    }
    HWND edit = GetDlgItem(context->pageWindow, OPTIONS_CONTROL_TYPE_NAME);
    HWND label = GetDlgItem(context->pageWindow, OPTIONS_CONTROL_TYPE_NAME_LABEL);
    for (HWND control : {edit, label}) {
      if (control == nullptr) continue;
      // The name is shown here but edited elsewhere.
      ShowWindow(control, state == DISPLAY_HIDDEN ? SW_HIDE : SW_SHOW);
      if (state != DISPLAY_HIDDEN) EnableWindow(control, FALSE);
    }
    // An unnamed type leaves the edit visible but empty. This comes after the class handler, which
    // has loaded the text of the fallback binding by then.
    if (state != DISPLAY_HIDDEN && !named && edit != nullptr) SetWindowTextW(edit, u"");
  }
  return result;
}

LONG_PTR dlg_TrayMediaNameProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData)
{
  const bool activation = context != nullptr && item != nullptr && IsActivation(message, lParam);
  WORD chosen = 0;
  bool named = false;
  // The same binding step as for the paper type name, with the media combo as source. What follows
  // differs: a media without a name hides its edit, while an unnamed type keeps an empty one.
  if (activation) BindNameOf(context, item, OPTIONS_CONTROL_MEDIA, ctl_GetMediaNameId, &chosen, &named);
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  // Only a media of the user's own has a name: for any other the field stood open and kept what was typed into
  // it nowhere, so that it was gone after the sheet's OK. It goes, and its label with it.
  HWND edit = activation ? GetDlgItem(context->pageWindow, OPTIONS_CONTROL_MEDIA_NAME) : nullptr;
  if (edit != nullptr && !named) {
    SetWindowTextW(edit, u"");
    EnableWindow(edit, FALSE);
    ShowWindow(edit, SW_HIDE);
  } else if (edit != nullptr) {
    ShowWindow(edit, SW_SHOW);
  }
  // Showing and enabling are separate steps: on a page that may not be edited the name is shown,
  // but nothing here opens it for typing.
  if (edit != nullptr && named && sheet_GetContextEditable(context) != 0) {
    EnableWindow(edit, TRUE);
    if (HWND label = GetDlgItem(context->pageWindow, OPTIONS_CONTROL_MEDIA_NAME_LABEL)) EnableWindow(label, TRUE);
  }
  return result;
}

// ---- Address, status and hidden setting ----------------------------------------------------------------------------

LONG_PTR dlg_DeviceAddressProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData)
{
  // Acts on a refresh whose changed ids include a tray setting, not on the opening of the page, so
  // a stored address survives closing and reopening the sheet.
  if (context != nullptr && item != nullptr && HasStores(context) && ctl_IsPageRefresh(message, lParam) &&
      ctl_HasTraySettingId(context->changedIds) != 0) {
    // Changed options forget the device found earlier.
    for (const WORD id : {ADC_ID_NETWORK_ADDRESS, ADC_ID_COMMUNITY_NAME}) {
      // The item is reloaded after each successful clearing, so that the class handler below finds
      // the emptied value and not the text loaded before.
      if (ClearText(context->settings, context->printerData, id)) (void)sheet_ReloadItemValue(context, item);
    }
  }
  return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR dlg_HideSettingProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData)
{
  // The class handler goes first because it sets the visibility of the box itself and would undo
  // the hiding done below.
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  if (context != nullptr && item != nullptr && IsActivation(message, lParam)) {
    const WORD id = LOWORD(sheet_GetActiveSettingId(context->pageWindow, item));
    if (id != 0) (void)sheet_SetSettingDisplayState(context->pageWindow, id, DISPLAY_HIDDEN);
    // The class handler has just shown the box by its old state: the stored state alone would hide it only at the
    // next refresh, so the page would open with a switch this build does not offer.
    (void)ctl_ShowByState(GetDlgItem(context->pageWindow, item->controlId), CTL_STATE_HIDDEN);
  }
  return result;
}

// ---- Option list and value combo -----------------------------------------------------------------------------------

WORD dlg_GetOptionTabStop()
{
  WCHAR text[16] = {};
  // A missing string selects the default. A string that is present but does not start with a digit
  // gives 0 instead.
  if (uiu_LoadString(OPTIONS_IDS_TAB_STOP, text, static_cast<int>(std::size(text))) <= 0) return kDefaultTabStop;
  LONG value = 0;
  // Reads leading digits and stops at the first other character: "102" passes through 1, 10 and
  // 102. The bound in the condition keeps the LONG from overflowing, since the last step yields at
  // most 65535 * 10 + 9 = 655359.
  for (const WCHAR* c = text; *c >= u'0' && *c <= u'9' && value <= 0xFFFF; ++c) value = value * 10 + (*c - u'0');
  return static_cast<WORD>(value);
}

LONG_PTR dlg_OptionListInitProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData)
{
  // Without a specification there is nothing to copy, and the class handler gets the call
  // unchanged.
  if (classData == nullptr) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  // This sheet's own copy: the shared table is never written.
  ListSpec spec = *static_cast<const ListSpec*>(classData);
  spec.tabStop = dlg_GetOptionTabStop();
  return dlg_RunClassHandler(context, message, wParam, lParam, item, &spec);
}

LONG_PTR dlg_DrawOptionListItem(ItemContext* context, DRAWITEMSTRUCT* draw, const PageItemRecord* item,
                                const ListSpec* spec, int mode)
{
  if (draw == nullptr) return 0;
  // The shared routine draws the entry and calls dlg_DrawOptionLineText for its text, so only the
  // two-column layout is done here.
  return ctl_DrawEntry(context, item, spec, draw, mode, dlg_DrawOptionLineText, nullptr, draw->itemData);
}

int dlg_DrawOptionLineText(ItemContext* context, const PageItemRecord*, DRAWITEMSTRUCT* draw, int, int, int y)
{
  // An item id of -1 is what Windows sends when an empty list box is drawn for its focus; there is
  // no row to fetch then.
  if (context == nullptr || draw == nullptr || draw->hDC == nullptr || draw->itemID == static_cast<UINT>(-1)) return 0;
  WCHAR text[kRowChars] = {};
  const LRESULT length = SendMessageW(draw->hwndItem, LB_GETTEXTLEN, draw->itemID, 0);
  // The reported length leaves out the terminator, so 511 characters are the most the buffer can
  // take. LB_ERR is negative, and a row that is too long is not drawn at all, because LB_GETTEXT
  // has no limit of its own.
  if (length < 0 || length >= kRowChars) return 0;
  SendMessageW(draw->hwndItem, LB_GETTEXT, draw->itemID, reinterpret_cast<LPARAM>(text));
  // The tab stop travels in the right edge, a horizontal coordinate, so that MapDialogRect scales
  // it by the page font's character width.
  RECT stop{0, 0, dlg_GetOptionTabStop(), 0};
  (void)MapDialogRect(context->pageWindow, &stop);
  const RECT& r = draw->rcItem;
  const int tab = r.left + stop.right;
  WCHAR* value = text;
  while (*value != 0 && *value != u'\t') ++value;
  // Has to be noted before the tab is overwritten with a terminator. The row "Name, tab, Value"
  // then becomes two strings in one buffer, with the value starting one character after the cut.
  const bool split = *value == u'\t';
  *value = 0;
  HMODULE module = sys_GetResourceModule();
  (void)ctl_DrawTextWithEllipsis(draw->hDC, module, r.left + 2, y, tab, text);
  if (split) (void)ctl_DrawTextWithEllipsis(draw->hDC, module, tab, y, r.right, value + 1);
  return 1;
}

void dlg_FollowOptionRow(ItemContext* context, UINT message, LPARAM lParam, const PageItemRecord* item)
{
  // Follows the option list by binding index, which works because both items are bound to the same
  // array in the same order. Without the control on the page there is nothing to follow.
  if (context != nullptr && item != nullptr && IsActivation(message, lParam) &&
      GetDlgItem(context->pageWindow, item->controlId) != nullptr) {
    (void)sheet_FollowItemBinding(context->pageWindow, context, item, context->pageIndex, OPTIONS_CONTROL_LIST);
  }
}

LONG_PTR dlg_OptionValueProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData)
{
  // The order matters: the combo is bound to the selected row first, then filled by the class
  // handler, and only then do the reactions to a change run, so a message box appears over a combo
  // that already shows the new value. Only the first changed id is looked at.
  dlg_FollowOptionRow(context, message, lParam, item);
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  if (context != nullptr && item != nullptr && ctl_IsPageRefresh(message, lParam)) {
    switch (FirstChangedId(context)) {
      case OPTIONS_SETTING_WARNED_OPTION: (void)dlg_WarnOptionEnabled(context, item); break;
      case OPTIONS_SETTING_FAX_KIT: (void)dlg_ClearFaxDialSettings(context, item); break;
      default: break;
    }
  }
  return result;
}

int dlg_WarnOptionEnabled(ItemContext* context, const PageItemRecord* item)
{
  if (context == nullptr || item == nullptr || !HasStores(context)) return 0;
  // The warning belongs to a change made in this combo. When the combo stands on another option,
  // the call counts as done and returns 1; 0 is kept for a value that cannot be read.
  if (LOWORD(sheet_GetActiveSettingId(context->pageWindow, item)) != OPTIONS_SETTING_WARNED_OPTION) return 1;
  LONG value = 0;
  if (!ui_ReadSetting(context->settings, context->printerData, OPTIONS_SETTING_WARNED_OPTION, &value)) return 0;
  if (value != 0) (void)ShowMessage(context, OPTIONS_IDS_OPTION_ENABLED, MB_ICONWARNING);
  return 1;
}

int dlg_ClearFaxDialSettings(ItemContext* context, const PageItemRecord* item)
{
  if (context == nullptr || item == nullptr || !HasStores(context)) return 0;
  if (LOWORD(sheet_GetActiveSettingId(context->pageWindow, item)) != OPTIONS_SETTING_FAX_KIT) return 1;
  LONG value = 0;
  if (!ui_ReadSetting(context->settings, context->printerData, OPTIONS_SETTING_FAX_KIT, &value)) return 0;
  // The dial settings are kept as long as the fax kit is present and are emptied only when its
  // value is 0.
  if (value != 0) return 1;
  // Both results are gathered before they are combined, so that a failure of the first does not
  // skip clearing the second.
  const bool first = ClearText(context->settings, context->printerData, OPTIONS_SETTING_DIAL_FIRST);
  const bool second = ClearText(context->settings, context->printerData, OPTIONS_SETTING_DIAL_SECOND);
  return first && second ? 1 : 0;
}

LONG_PTR dlg_CheckFaxOptionsOnLeave(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord*,
                                    const void*)
{
  // Asks only when both fax settings can be read and both are 0. A setting that cannot be read
  // lets the user leave without a question.
  if (context == nullptr || ctl_NotifyCode(message, lParam) != static_cast<UINT>(PSN_KILLACTIVE)) return 0;
  LONG kit = 0;
  LONG internet = 0;
  if (!HasStores(context) || !ui_ReadSetting(context->settings, context->printerData, OPTIONS_SETTING_FAX_KIT, &kit) ||
      !ui_ReadSetting(context->settings, context->printerData, OPTIONS_SETTING_INTERNET_FAX, &internet) || kit != 0 ||
      internet != 0) {
    return 0;
  }
  const int answer = ShowMessage(context, OPTIONS_IDS_NO_FAX_OPTION, MB_ICONINFORMATION | MB_OKCANCEL);
  // A nonzero answer to PSN_KILLACTIVE means that the page stays active, so Cancel keeps the user
  // here and OK lets the change of page go on.
  return answer == IDCANCEL ? 1 : 0;
}

int dlg_GetItemActiveSetting(const ItemContext* context, LONG controlId, WORD* settingId)
{
  // The output is cleared before anything can fail, so 0 there means no setting. Unlike
  // ActiveValueOf, this accepts text settings too, as it returns the id alone.
  if (settingId != nullptr) *settingId = 0;
  if (context == nullptr || settingId == nullptr) return 0;
  const PageItemRecord* item = sheet_FindItemByControlId(context->pageWindow, context->pageIndex, controlId);
  const SettingValue* value = item != nullptr ? sheet_GetActiveBindingValue(context, item) : nullptr;
  if (value == nullptr || value->settingId == 0) return 0;
  *settingId = value->settingId;
  return 1;
}

// ---- The retrieval command -----------------------------------------------------------------------------------------

LONG_PTR dlg_GetInfoButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData)
{
  // The class handler sees each message before the command is handled. On WM_COMMAND the refresh
  // runs whether or not the device answered, and it lies between two sheet_RecordSettingChange
  // calls, 1 before it and 0 after it; an early return between them would leave out the closing
  // call.
  const LONG_PTR result = dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  if (context == nullptr || item == nullptr) return result;
  if (message == WM_INITDIALOG) {
    WCHAR caption[kCaptionChars] = {};
    // When no caption can be built, the button keeps the text of the dialog template.
    if (sheet_BuildSettingCaption(context->pageWindow, caption, kCaptionChars, OPTIONS_SETTING_RETRIEVE,
                                  OPTIONS_IDS_RETRIEVE_KEY, PAGE_NONE, nullptr) != 0) {
      SetDlgItemTextW(context->pageWindow, item->controlId, caption);
    }
  } else if (message == WM_COMMAND) {
    // A device that could not be read keeps the address and community name found earlier for the next try.
    (void)GetInformationFromPrinter(context, item);
    (void)sheet_RecordSettingChange(context, 1, nullptr, item);
    (void)sheet_RefreshPage(context, nullptr);
    (void)sheet_RecordSettingChange(context, 0, nullptr, item);
  }
  return result;
}

int GetInformationFromPrinter(ItemContext* context, const PageItemRecord* item)
{
  // Fixes the way the answer is applied; the shared routine takes that step as a parameter, so
  // another page can pass its own.
  return dlg_RetrieveAndApplyDeviceAnswer(context, item, dlg_ApplyDeviceAnswer);
}

int dlg_RetrieveAndApplyDeviceAnswer(ItemContext* context, const PageItemRecord* item, DeviceAnswerApply apply)
{
  // The answer lives only until the apply step returns and is freed here, so that step must not
  // keep pointers to it. The return value tells how the retrieval went; the result of the apply
  // step is dropped.
  DeviceConfigResult* result = nullptr;
  const int answer = dlg_RetrieveDeviceAnswer(context, &result);
  if (result == nullptr) return answer;
  if (apply != nullptr) (void)apply(context, item, result);
  (void)adc_FreeRetrievalResult(result);
  return answer;
}

int dlg_RetrieveDeviceAnswer(ItemContext* context, DeviceConfigResult** answerOut)
{
  // The output is null on every path that returns 0. After a success the caller owns the answer
  // and releases it with adc_FreeRetrievalResult.
  if (answerOut == nullptr) return 0;
  *answerOut = nullptr;
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  SheetState* state = StateOf(context);
  if (state == nullptr || state->driver == nullptr || !HasStores(context)) return 0;
  const LPCWSTR modelName = ReadText(context->settings, context->printerData, kSettingModelName);
  const LPCWSTR printerName = ReadText(context->settings, context->printerData, kSettingPrinterName);
  // Both names are needed for the request, and a missing one ends it without a message.
  if (modelName == nullptr || printerName == nullptr) return 0;
  DWORD count = 0;
  // Called with the counter alone, the function reports how many user paper sizes there are. The
  // count must fit the fixed array below; 0 or too many ends the retrieval before the device is
  // asked.
  if (adc_GetUserPaperSizeEntry(&count, nullptr, nullptr, nullptr, nullptr, nullptr) == 0 || count == 0 ||
      count > static_cast<DWORD>(ADC_USER_PAPER_ROWS)) {
    return 0;
  }
  DeviceUserPaperSize sizes[ADC_USER_PAPER_ROWS] = {};
  // Rows are numbered from 1 and the array from 0, so row 1 fills sizes[0]. The index is a copy
  // because it is passed by address, and the loop counter must not change with it.
  for (DWORD row = 1; row <= count; ++row) {
    DWORD index = row;
    const WCHAR* name = nullptr;
    DeviceUserPaperSize& size = sizes[row - 1];
    (void)adc_GetUserPaperSizeEntry(&index, context->printerData, &size.paperCode, &size.width, &size.length, &name);
  }
  DeviceConfigResult* result = nullptr;
  const int answer = adc_RetrieveDeviceConfiguration(page, state->driver, state->portName, modelName, printerName,
                                                     context->printerData, count, sizes, ADC_MODE_RETRIEVE, nullptr,
                                                     &result);
  // A failed call can still leave a result behind, which is released here because the caller gets
  // none.
  if (answer == 0 || result == nullptr) {
    if (result != nullptr) (void)adc_FreeRetrievalResult(result);
    // A device that could not be read (its library absent, no answer) is said to be so, and the address found
    // earlier stays: the field was emptied and nothing said.
    (void)ShowMessage(context, OPTIONS_IDS_NO_DEVICE_OPTIONS, MB_ICONWARNING);
    return 0;
  }
  *answerOut = result;
  return answer;
}

int dlg_ApplyDeviceAnswer(ItemContext* context, const PageItemRecord* item, const DeviceConfigResult* answer)
{
  // The steps run in a fixed order: identity, the check for installed options, option records,
  // other records, trays, and last the controls that depend on them. It returns 1 once the answer
  // has been applied, even if single records were left out.
  const SheetState* state = StateOf(context);
  if (answer == nullptr || state == nullptr || state->driver == nullptr || !HasStores(context)) return 0;
  const DeviceConfigResult& result = *answer;
  HWND page = context->pageWindow;
  DriverContext* driver = state->driver;
  // Stored before the check for installed options, so the address is kept even when the answer
  // then turns out to name none. Community name and SNMP version are stored only for models with
  // the matching capability.
  StoreIdentity(context, result.networkAddress, ADC_ID_NETWORK_ADDRESS);
  if (mdb_ModelHasCapability(driver->model, OPTIONS_CAP_COMMUNITY) != 0) {
    StoreIdentity(context, result.communityName, ADC_ID_COMMUNITY_NAME);
  }
  if (mdb_ModelHasCapability(driver->model, OPTIONS_CAP_SNMP_VERSION) != 0) {
    StoreIdentity(context, result.snmpVersion, ADC_ID_SNMP_VERSION);
  }
  // Stays 0 for a model with the fax capability, whose fax records are searched by id and then
  // proposed like the rest. For other models it becomes 1 or 2, and the loop below passes over the
  // records that only said whether a device is installed.
  DWORD first = 0;
  const bool installed = mdb_ModelHasCapability(driver->model, OPTIONS_CAP_FAX_OPTIONS) != 0
                             ? FaxOptionInstalled(result)
                             : InstalledByFirstRecords(result, &first);
  // Nothing from the option, other or tray records is applied in this case.
  if (!installed) {
    (void)ShowMessage(context, OPTIONS_IDS_NO_DEVICE_OPTIONS, MB_ICONWARNING);
    return 0;
  }
  for (DWORD i = first; i < result.optionCount; ++i) {
    const SettingValue& record = result.options[i];
    if (record.settingId == 0) continue;
    WORD changed = 0;
    // The warning needs a real change: the option must be the first setting the engine changed,
    // and the new value must not be 0. A device that repeats the stored value brings up no
    // message.
    if (ProposeRecord(context, item, record, DEVICE_RECORD_OPTION, &changed) &&
        changed == OPTIONS_SETTING_WARNED_OPTION && RecordNumber(record) != 0) {
      (void)ShowMessage(context, OPTIONS_IDS_OPTION_ENABLED, MB_ICONWARNING);
    }
  }
  // These records may name settings other than options, so they are checked without that limit.
  // They still pass through the constraint engine.
  for (DWORD i = 0; i < result.otherCount; ++i) {
    WORD changed = 0;
    if (result.others[i].settingId == 0) continue;
    (void)ProposeRecord(context, item, result.others[i], DEVICE_RECORD_ANY, &changed);
  }
  (void)dlg_ApplyDeviceTrays(driver, context->settings, context->printerData, result.trays, result.trayCount);
  // Read back from the stores and not from the answer, because the answer's address may have been
  // refused. The field then shows what is actually stored.
  const LPCWSTR address = ReadText(context->settings, context->printerData, ADC_ID_NETWORK_ADDRESS);
  SetDlgItemTextW(page, OPTIONS_CONTROL_ADDRESS, address != nullptr ? address : u"");
  // The paper lists of every tray depend on the user sizes.
  for (const WORD tray : kTrayValues) {
    WORD row[TRAY_SETTING_COLUMNS] = {};
    // Column 0 is the tray's paper setting, and a tray without one has no list to rebuild.
    if (util_GetTraySettingRow(tray, row) != 0 && row[0] != 0) {
      (void)sheet_RebuildOptionList(page, OPTIONS_PAGE_INDEX, row[0]);
    }
  }
  return 1;
}

// ---- Device answers ------------------------------------------------------------------------------------------------

LPCWSTR dlg_DeviceRecordRefusal(DriverContext* driver, void* settings, void* printerData, const SettingValue& record,
                                int kind)
{
  // Null means the record is accepted; any other result is a fixed text for the trace and must not
  // be freed. The checks go from the kind of setting to the dictionary and end with the model, so
  // the later ones can rely on a known type and size.
  if (driver == nullptr) return u"no model";
  if (kind == DEVICE_RECORD_OPTION && !IsOptionSetting(record.settingId)) return u"not an installable option";
  if (kind == DEVICE_RECORD_TRAY && !IsTraySetting(record.settingId)) return u"not a tray setting";
  if (record.settingId >= SETTING_UI_FIRST) return u"not a stored setting";
  WORD type = 0;
  WORD exchange = 0;
  LONG width = 0;
  LONG maxBytes = 0;
  BYTE* field = nullptr;
  ULONGLONG offset = 0;
  WORD area = 0;
  // Gives the declared type, the exchange type and the room of the field, against which the record
  // is measured below.
  if (ddm_LookupSetting(record.settingId, &type, &exchange, &width, &maxBytes, settings, printerData, &field, &offset,
                        &area) != DDM_OK) {
    return u"no such setting";
  }
  // A record may come in the declared type or in the exchange type. An exchange type of 0 means
  // that there is none, so a record of type 0 does not pass by matching it.
  if (record.valueType != type && (exchange == 0 || record.valueType != exchange)) return u"another value type";
  if (record.valueType == DDM_WSTR) {
    LPCWSTR text = nullptr;
    std::memcpy(&text, record.value, sizeof text);
    if (text == nullptr || maxBytes <= 0) return u"no text";
    // The room in characters, terminator included: a field of 64 bytes holds 32, which leaves 31
    // for the text.
    const DWORD chars = static_cast<DWORD>(maxBytes) / sizeof(WCHAR);
    DWORD length = 0;
    while (length < chars && text[length] != 0) ++length;
    // Reaching the limit means that no terminator was found within the field. The stated size must
    // also match exactly, so a text of five characters has to say 12 bytes.
    if (length == chars || record.size != (length + 1) * sizeof(WCHAR)) return u"a text that does not fit its field";
    return nullptr;
  }
  LONG typeWidth = 0;
  // The width is that of the record's own type, which may be the exchange type, and the size has
  // to equal it, neither shorter nor longer.
  if (ddm_GetTypeWidth(record.settingId, record.valueType, &typeWidth) == 0 ||
      record.size != static_cast<DWORD>(typeWidth)) {
    return u"another size";
  }
  // Asked last, when the size is known to be right. A model that cannot be read refuses the record
  // instead of letting it through unchecked.
  const int offered = ModelOffersValue(driver, record);
  if (offered < 0) return u"the model's options cannot be read";
  return offered == 0 ? u"a value the setting does not offer" : nullptr;
}

DWORD dlg_ApplyDeviceTrays(DriverContext* driver, void* settings, void* printerData, const SettingValue* records,
                           DWORD count)
{
  // Tray records are written directly, without the constraint engine, and so need no page. The
  // result is the number written; 0 also stands for missing arguments.
  if (driver == nullptr || settings == nullptr || printerData == nullptr || records == nullptr) return 0;
  DWORD written = 0;
  for (DWORD i = 0; i < count; ++i) {
    const SettingValue& record = records[i];
    if (record.settingId == 0) continue;  // an unused record
    // A refused record is traced and passed over, and the records after it are still tried.
    if (const LPCWSTR why = dlg_DeviceRecordRefusal(driver, settings, printerData, record, DEVICE_RECORD_TRAY)) {
      TraceDropped(record, why);
      continue;
    }
    if (ddm_SetSettingTyped(record.settingId, settings, printerData, static_cast<LONG>(record.size), record.valueType,
                            record.value) == 0) {
      TraceDropped(record, u"the write failed");
      continue;
    }
    ++written;
  }
  return written;
}

// ---- Shared with the print build's page ----------------------------------------------------------------------------

bool dlg_ProposeDeviceRecord(ItemContext* context, const PageItemRecord* item, const SettingValue& record, int kind,
                             WORD* firstChanged)
{
  // Makes the checks that ProposeRecord relies on. When one fails, *firstChanged is not written,
  // so a caller should set it beforehand.
  if (context == nullptr || firstChanged == nullptr || StateOf(context) == nullptr || !HasStores(context)) return false;
  return ProposeRecord(context, item, record, kind, firstChanged);
}

void dlg_StoreDeviceIdentity(const ItemContext* context, const SettingValue* record, WORD expectedId)
{
  // The state and stores are checked here because StoreIdentity uses them unchecked. A null record
  // needs no check, as StoreIdentity returns on it.
  if (context == nullptr || StateOf(context) == nullptr || !HasStores(context)) return;
  StoreIdentity(context, record, expectedId);
}
