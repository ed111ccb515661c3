// Item binding: records, values and display states of a page's bound settings, changes through constraint
// resolution, page refresh, option cycling and reset to defaults.
#include "ui/core/item_binding.h"

#include <cstring>

#include "settings/constraint_engine.h"
#include "settings/driver_context.h"
#include "settings/model_config.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_validation.h"
#include "ui/core/msg_resolve.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

constexpr WORD kFaxDirectSetting = 4125;
constexpr WORD kFaxAddressSetting = 4142;
constexpr WORD kFaxKindDirect = 0;
constexpr WORD kFaxKindAddress = 2;
constexpr WORD kFaxKindNumber = 1;

// Constraint flags of a proposed value. A range value has no record of its own: the setting's record is read
// without the value. An option value is looked up, so that the records of the option that holds it are checked
// (a flag here would read the setting's record alone and never check the option's own constraints).
constexpr int kResolveRangeFlag = 1;
constexpr int kResolveOptionFlag = 0;

bool IsRangeShape(WORD shape) { return shape == DDM_SHAPE_RANGE_STEP || shape == DDM_SHAPE_RANGE; }
bool IsChoiceShape(WORD shape) { return shape == DDM_SHAPE_ONOFF || shape == DDM_SHAPE_ENUM; }

// A binding can be the active one in these display states; an option can be reached by cycling in those.
bool MayBeActive(SHORT state) { return state == 0 || state == 14 || state == 15; }
bool MayBeCycledTo(SHORT state) { return state == 0 || state == 4 || state == 9; }

bool HasFlag(const PageItemRecord& item, WORD flag) { return item.flags != nullptr && (*item.flags & flag) != 0; }

bool IsEligibleForReset(const PageItemRecord& item)
{
  return item.controlId != PAGE_NONE && !HasFlag(item, ITEM_FLAG_NOT_COLLECTED) && item.bindingCount > 0 &&
         item.bindings != nullptr;
}

// The type in which a list's entries compare with a stored value.
WORD ListValueType(const OptionList* list, WORD storedType)
{
  return list != nullptr && list->valueType != 0 ? list->valueType : storedType;
}

HANDLE PrinterOf(HWND page)
{
  const SheetState* state = sheet_GetPageState(page);
  return state != nullptr ? state->printer : nullptr;
}

bool SettingIsActive(HWND page, const PageItemRecord* item, LONG binding)
{
  if (sheet_GetBindingOptionList(page, item, binding) == nullptr) return false;
  SHORT state = -1;
  return sheet_GetSettingDisplayState(page, item->bindings[binding].settingId, &state, nullptr) &&
         MayBeActive(state);
}

// Removes the item's selection record and gives back its first `bindings` bindings: one list reference and the
// setting's state record each.
void ReleaseItem(HWND page, const BindingLists& lists, const PageItemRecord& item, LONG bindings)
{
  (void)sheet_RemoveSelectionRecord(page, item.controlId, lists.selections);
  for (LONG b = 0; b < bindings && item.bindings != nullptr; ++b) {
    (void)sheet_ReleaseOptionList(page, item.bindings[b].settingId);
    (void)sheet_RemoveSettingState(item.bindings[b].settingId, lists.settingStates);
  }
}

// One binding of the bind: its selection record, its setting's list and state record. On a failure nothing of
// this binding is left taken.
bool BindOne(HWND page, ItemContext* context, KeyedList* selections, const PageItemRecord& item, LONG binding)
{
  if (sheet_CreateSelectionRecord(page, &item, selections) == BIND_RECORD_FAILED) return false;
  const WORD id = item.bindings[binding].settingId;
  OptionList* list = nullptr;
  const int acquired =
      sheet_AcquireOptionList(page, sys_GetResourceModule(), context->driver, id, 0, nullptr, &list);
  if (acquired == SHEET_LIST_NONE) return true;
  if (acquired != SHEET_LIST_OK) return false;
  const LONG options = ddm_OptionListCount(list);
  if (sheet_CreateSettingState(page, id, options > 0 ? options : 0) != BIND_RECORD_FAILED) return true;
  (void)sheet_ReleaseOptionList(page, id);
  return false;
}

// The items of the context's page from the sheet's table copy.
bool PageItems(const ItemContext* context, const PageItemRecord** items, LONG* count)
{
  *items = nullptr;
  *count = 0;
  return context != nullptr && sheet_GetPageItems(context->pageWindow, context->pageIndex, items, count) != 0;
}

// Runs the constraint evaluation of the setting, or of one of its values, into `set`.
bool Evaluate(HWND page, void* settings, void* printerData, const WORD* changedIds, WORD id, WORD type,
              const void* value, ChangeSet* set)
{
  const SheetState* state = sheet_GetPageState(page);
  if (state == nullptr || set == nullptr) return false;
  return cst_ResolveChange(CST_MODE_ALL, state->printer, state->driver, settings, printerData, changedIds, id, type,
                           value, set, nullptr, 0) == CST_OK;
}

// A text proposed for a text setting that no option of its list holds (or that has no list): written into the
// setting's field as it stands, within the field's capacity. BIND_CHANGED with the setting's id as the changed
// list, BIND_REFUSED for a text the field cannot hold, BIND_ERROR when the write fails.
int WriteFreeText(ItemContext* context, WORD id, const void* newValue, WORD** changedIds)
{
  const WCHAR* text = nullptr;
  std::memcpy(&text, newValue, sizeof text);
  const DWORD capacity = sheet_GetTextSettingChars(id);
  DWORD length = 0;
  while (text != nullptr && length <= capacity && text[length] != 0) ++length;
  if (text == nullptr || length > capacity) return BIND_REFUSED;
  if (ddm_SetSettingById(id, context->settings, context->printerData, DDM_WSTR,
                         static_cast<LONG>((length + 1) * sizeof(WCHAR)), newValue) != DDM_OK) {
    return BIND_ERROR;
  }
  auto* ids = static_cast<WORD*>(GlobalAlloc(GPTR, 2 * sizeof(WORD)));
  if (ids == nullptr) return BIND_ERROR;
  ids[0] = id;
  *changedIds = ids;
  return BIND_CHANGED;
}

// The flag of the sheet that refuses a change started while another one runs; cleared when the guard goes.
class ChangeGuard {
 public:
  explicit ChangeGuard(SheetState* state) : state_(state) { state_->changeInProgress = 1; }
  ~ChangeGuard() { state_->changeInProgress = 0; }
  ChangeGuard(const ChangeGuard&) = delete;
  ChangeGuard& operator=(const ChangeGuard&) = delete;

 private:
  SheetState* state_;
};

}  // namespace

// ---- Binding -----------------------------------------------------------------------------------------------------

DWORD sheet_GetTextSettingChars(WORD settingId)
{
  WORD type = 0;
  LONG maxBytes = 0;
  (void)ddm_LookupSetting(settingId, &type, nullptr, nullptr, &maxBytes, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (type != DDM_WSTR || maxBytes < static_cast<LONG>(2 * sizeof(WCHAR))) return 0;
  return static_cast<DWORD>(maxBytes) / sizeof(WCHAR) - 1;
}

int sheet_CreateSelectionRecord(HWND page, const PageItemRecord* item, KeyedList* selections)
{
  if (item == nullptr || selections == nullptr) return BIND_RECORD_FAILED;
  if (sheet_GetSelectionRecord(page, item) != nullptr) return BIND_RECORD_PRESENT;
  return sheet_AddSelectionRecord(page, item) != nullptr ? BIND_RECORD_CREATED : BIND_RECORD_FAILED;
}

int sheet_CreateSettingState(HWND page, WORD settingId, LONG optionCount)
{
  if (sheet_GetSettingState(page, settingId) != nullptr) return BIND_RECORD_PRESENT;
  return sheet_AddSettingState(page, settingId, optionCount) != nullptr ? BIND_RECORD_CREATED : BIND_RECORD_FAILED;
}

int sheet_BindPageItems(HWND page, ItemContext* context, SheetSession* session, const PageItemRecord* items,
                        LONG count)
{
  if (context == nullptr || context->driver == nullptr || session == nullptr || session->bindings == nullptr ||
      session->bindings->selections == nullptr || session->bindings->settingStates == nullptr ||
      sys_GetResourceModule() == nullptr || sheet_GetOptionListCache(page) == nullptr ||
      (items == nullptr && count > 0)) {
    return 0;
  }
  for (LONG i = 0; i < count; ++i) {
    const PageItemRecord& item = items[i];
    for (LONG b = 0; b < item.bindingCount && item.bindings != nullptr; ++b) {
      if (!BindOne(page, context, session->bindings->selections, item, b)) {
        // Only what this bind took is given back: lists shared with other pages keep their references.
        for (LONG k = 0; k < i; ++k) ReleaseItem(page, *session->bindings, items[k], items[k].bindingCount);
        ReleaseItem(page, *session->bindings, item, b);
        return 0;
      }
    }
  }
  return 1;
}

int sheet_ReleasePageBindings(ItemContext* context, const PageItemRecord* items, LONG count)
{
  if (context == nullptr || items == nullptr) return 1;
  const SheetSession* session = sheet_GetSession(context->pageWindow);
  if (session == nullptr || session->bindings == nullptr) return 1;
  for (LONG i = 0; i < count; ++i) ReleaseItem(context->pageWindow, *session->bindings, items[i], items[i].bindingCount);
  return 1;
}

// ---- Values and selections ------------------------------------------------------------------------------------

int sheet_ReloadItemValue(ItemContext* context, const PageItemRecord* item)
{
  if (context == nullptr || item == nullptr) return 0;
  SelectionRecord* record = sheet_GetSelectionRecord(context->pageWindow, item);
  if (record == nullptr) return 1;
  for (LONG b = 0; b < item->bindingCount && b < record->entryCount; ++b) {
    const WORD id = item->bindings[b].settingId;
    if (id >= SETTING_UI_FIRST) continue;
    SettingValue& value = record->entries[b].value;
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    if (ddm_GetSettingById(id, context->settings, context->printerData, &type, &size, slot) != DDM_OK) return 0;
    value.settingId = id;
    value.valueType = type;
    value.size = static_cast<DWORD>(size);
    std::memcpy(value.value, slot, sizeof value.value);
  }
  return 1;
}

int sheet_LoadBindingValues(ItemContext* context, const PageItemRecord* items, LONG count)
{
  if (context == nullptr || (items == nullptr && count > 0)) return 0;
  for (LONG i = 0; i < count; ++i) {
    if (!sheet_ReloadItemValue(context, &items[i])) return 0;
  }
  return 1;
}

int sheet_RefreshItemSelections(ItemContext* context, const PageItemRecord* items, LONG count)
{
  if (context == nullptr || (items == nullptr && count > 0)) return 0;
  HWND page = context->pageWindow;
  for (LONG i = 0; i < count; ++i) {
    const PageItemRecord* item = &items[i];
    SelectionRecord* record = sheet_GetSelectionRecord(page, item);
    if (record == nullptr) continue;
    // A binding stays active only while its setting can be shown and chosen.
    if (record->activeBinding >= 0 &&
        (record->activeBinding >= item->bindingCount || !SettingIsActive(page, item, record->activeBinding))) {
      record->activeBinding = SELECTION_NONE_ACTIVE;
    }
    for (LONG b = 0; b < item->bindingCount && b < record->entryCount; ++b) {
      const SettingValue* value = sheet_GetBindingValue(context, item, b);
      if (value == nullptr) return 0;
      const OptionList* list = sheet_GetBindingOptionList(page, item, b);
      if (list == nullptr) continue;
      if (record->activeBinding < 0 && SettingIsActive(page, item, b)) record->activeBinding = b;
      if (IsChoiceShape(list->shape)) {
        record->entries[b].optionIndex = sheet_FindOptionIndex(list, value->value, ListValueType(list, value->valueType));
      }
    }
    if (item->bindingCount == 1 && record->activeBinding < 0) record->activeBinding = 0;
  }
  return 1;
}

// ---- Display states -----------------------------------------------------------------------------------------------

int sheet_EvaluateBindingStates(HWND page, void* settings, void* printerData, const PageItemRecord* item,
                                WORD settingId, WORD valueType, const OptionList* list, LONG binding, int mode,
                                const WORD* changedIds)
{
  SettingStateRecord* record = sheet_GetSettingState(page, settingId);
  if (record == nullptr) return 0;
  if (!Evaluate(page, settings, printerData, changedIds, settingId, valueType, nullptr, record->own)) return 0;
  const WORD shape = ddm_OptionListShape(list);
  if (shape == 0) return 0;
  if (IsRangeShape(shape)) return 1;
  const WORD optionType = ListValueType(list, valueType);
  auto evaluateOption = [&](LONG option) {
    const void* value = ddm_OptionListItemValue(list, option);
    ChangeSet* set = sheet_GetOptionState(page, settingId, option);
    return value != nullptr && set != nullptr &&
           Evaluate(page, settings, printerData, changedIds, settingId, optionType, value, set);
  };
  if (mode == BIND_EVALUATE_ALL) {
    const LONG count = ddm_OptionListCount(list);
    if (count < 0) return 0;
    for (LONG option = 0; option < count; ++option) {
      if (!evaluateOption(option)) return 0;
    }
    return 1;
  }
  if (mode == BIND_EVALUATE_CURRENT) {
    const LONG option = sheet_GetBindingOptionIndex(page, item, binding);
    return option < 0 || evaluateOption(option) ? 1 : 0;
  }
  return 0;
}

int sheet_EvaluateItemOptionStates(ItemContext* context, const PageItemRecord* items, LONG count, int mode,
                                   const WORD* changedIds)
{
  if (context == nullptr || (items == nullptr && count > 0)) return 0;
  const WORD maskBit = mode == BIND_EVALUATE_ALL ? BIND_EVAL_ALL_OPTIONS
                       : mode == BIND_EVALUATE_CURRENT ? BIND_EVAL_CURRENT
                                                       : 0;
  if (maskBit == 0) return 0;
  HWND page = context->pageWindow;
  for (LONG i = 0; i < count; ++i) {
    const PageItemRecord* item = &items[i];
    for (LONG b = 0; b < item->bindingCount && item->bindings != nullptr; ++b) {
      const SettingBinding& binding = item->bindings[b];
      if ((binding.evalMask & maskBit) == 0) continue;
      // A setting without a list has no states to evaluate.
      const OptionList* list = sheet_GetBindingOptionList(page, item, b);
      if (list == nullptr) continue;
      const SettingValue* value = sheet_GetBindingValue(context, item, b);
      const WORD type = value != nullptr ? value->valueType : list->valueType;
      if (!sheet_EvaluateBindingStates(page, context->settings, context->printerData, item, binding.settingId, type,
                                       list, b, mode, changedIds)) {
        return 0;
      }
    }
  }
  return 1;
}

// ---- Changes --------------------------------------------------------------------------------------------------------

int sheet_ChangeSettingValue(ItemContext* context, const PageItemRecord* item, const SettingValue* current,
                             const void* newValue, WORD** changedIds)
{
  if (changedIds != nullptr) *changedIds = nullptr;
  if (context == nullptr || current == nullptr || newValue == nullptr || changedIds == nullptr) return BIND_ERROR;
  HWND page = context->pageWindow;
  SheetState* state = sheet_GetPageState(page);
  if (state == nullptr || state->driver == nullptr) return BIND_ERROR;
  // A change started while another one resolves (a message box's own messages) is refused.
  if (state->changeInProgress != 0) return BIND_REFUSED;
  const ChangeGuard guard(state);

  const WORD id = current->settingId;
  if (cfg_IsSettingEnforced(id, state->driver->config)) return BIND_REFUSED;
  if (ddm_CompareSettingValue(current->valueType, current->value, newValue) == 0) return BIND_SAME_VALUE;

  const OptionList* list = sheet_FindOptionList(context, id);
  // A text setting takes any text its field holds: only a text that is one of its options is resolved as that
  // option.
  if (current->valueType == DDM_WSTR &&
      (list == nullptr || !IsChoiceShape(list->shape) ||
       sheet_FindOptionIndex(list, newValue, ListValueType(list, current->valueType)) < 0)) {
    return WriteFreeText(context, id, newValue, changedIds);
  }
  const WORD shape = ddm_OptionListShape(list);
  ChangeSet* set = nullptr;
  int flag = kResolveRangeFlag;
  // A setting of fixed range the model lists nothing for (the stamp's angle) is resolved in a change set of its
  // own, held to its fixed range: it had none, and every angle typed, dragged or stepped was refused.
  struct OwnSet {
    ChangeSet* set = nullptr;
    ~OwnSet()
    {
      if (set != nullptr) (void)cst_FreeChangeSet(set);
    }
  } own;
  LONG fixedLow = 0, fixedHigh = 0;
  if (IsRangeShape(shape)) {
    SettingStateRecord* record = sheet_GetSettingState(page, id);
    set = record != nullptr ? record->own : nullptr;
  } else if (shape != 0) {
    flag = kResolveOptionFlag;
    const LONG option = sheet_FindOptionIndex(list, newValue, ListValueType(list, current->valueType));
    set = option >= 0 ? sheet_GetOptionState(page, id, option) : nullptr;
  } else if (list == nullptr && msg_GetFixedRange(id, &fixedLow, &fixedHigh)) {
    own.set = cst_CreateChangeSet();
    set = own.set;
  }
  if (set == nullptr) return BIND_ERROR;

  if (cst_ResolveChange(CST_MODE_ALL, state->printer, state->driver, context->settings, context->printerData,
                        nullptr, id, current->valueType, newValue, set, nullptr, flag) != CST_OK) {
    return BIND_ERROR;
  }
  WORD* ids = nullptr;
  const int resolved = msg_ResolveSettingChange(page, state->printer, MSG_RESOLVE_USER_CHANGE, state->driver,
                                                context->settings, context->printerData, id, current->valueType,
                                                newValue, &ids, set);
  if (resolved != MSG_RESOLVE_ACCEPTED) {
    if (ids != nullptr) GlobalFree(ids);
    return resolved == MSG_RESOLVE_ERROR ? BIND_ERROR : BIND_REFUSED;
  }
  // Accepted: the output tray follows the finisher, and the administrator's enforced values stand.
  const int tray = cst_ApplyFinisherOutputTray(state->driver, context->settings, context->printerData);
  (void)cfg_ApplyAdminSettings(state->driver->config, context->settings, context->printerData, CFG_APPLY_ENFORCED);
  if (!tray) {
    if (ids != nullptr) GlobalFree(ids);
    return BIND_ERROR;
  }
  *changedIds = ids;
  return BIND_CHANGED;
}

int sheet_FollowItemBinding(HWND page, ItemContext* context, const PageItemRecord* item, LONG pageIndex,
                            LONG controlId)
{
  if (context == nullptr || item == nullptr) return 0;
  const PageItemRecord* leader = sheet_FindItemByControlId(page, pageIndex, controlId);
  const DWORD id = sheet_GetActiveSettingId(page, leader);
  LONG binding = 0;
  if (id == 0 || !sheet_FindItemBinding(item, static_cast<WORD>(id), &binding)) return 0;
  return sheet_SetActiveBindingIndex(page, item, binding);
}

int sheet_RefreshPage(ItemContext* context, const WORD* changedIds)
{
  if (context == nullptr) return 0;
  context->message = static_cast<LONG>(PAGE_MSG_REFRESH);
  HWND page = context->pageWindow;
  if (context->pageKind == PAGE_KIND_SHEET) {
    (void)SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  }
  const PageItemRecord* items = nullptr;
  LONG count = 0;
  (void)PageItems(context, &items, &count);
  if (!sheet_LoadBindingValues(context, items, count) || !sheet_RefreshItemSelections(context, items, count) ||
      !sheet_EvaluateItemOptionStates(context, items, count, BIND_EVALUATE_CURRENT, changedIds) ||
      !sheet_RefreshItemSelections(context, items, count)) {
    return 0;
  }
  (void)sheet_BroadcastToItems(context, PAGE_MSG_REFRESH, 0, reinterpret_cast<LPARAM>(changedIds), items, count, 0);
  (void)sheet_UpdateLabels(context, items, count, 1);
  return 1;
}

int sheet_CycleItemOption(ItemContext* context, const PageItemRecord* item)
{
  if (context == nullptr || item == nullptr) return 0;
  HWND page = context->pageWindow;
  const OptionList* list = sheet_GetActiveOptionList(page, item);
  if (list == nullptr || !IsChoiceShape(list->shape)) return 0;
  if (item->controlClass == CTL_CLASS_COMBO && !ctl_EvaluateOptionStates(context, item)) return 0;
  const WORD id = static_cast<WORD>(sheet_GetActiveSettingId(page, item));
  SHORT state = -1;
  if (!sheet_GetSettingDisplayState(page, id, &state, nullptr) || state != 0) return 0;
  const LONG current = sheet_GetActiveOptionIndex(page, item);
  if (current < 0) return 0;
  const LONG count = ddm_OptionListCount(list);
  LONG next = -1;
  for (LONG step = 1; step < count; ++step) {
    const LONG option = (current + step) % count;
    SHORT optionState = -1;
    if (sheet_GetOptionDisplayState(page, id, option, &optionState, nullptr) && MayBeCycledTo(optionState)) {
      next = option;
      break;
    }
  }
  if (next < 0) return 1;
  const SettingValue* value = sheet_GetActiveBindingValue(context, item);
  const void* proposed = ddm_OptionListItemValue(list, next);
  if (value == nullptr || proposed == nullptr) return 0;
  // The option's slot is in the list's type; the proposal goes in the stored value's type.
  BYTE slot[kDdmValueSlotBytes] = {};
  std::memcpy(slot, proposed, sizeof slot);
  if (ListValueType(list, value->valueType) != value->valueType && value->valueType != DDM_WSTR) {
    const LONG number = ddm_TypedValueAsInt(ListValueType(list, value->valueType), proposed);
    std::memset(slot, 0, sizeof slot);
    if (!ddm_StoreSettingValue(value->valueType, slot, &number)) return 0;
  }
  WORD* ids = nullptr;
  if (sheet_ChangeSettingValue(context, item, value, slot, &ids) != BIND_CHANGED) return 0;
  (void)sheet_RecordSettingChange(context, 1, ids, item);
  return 1;
}

// ---- Reset to defaults ------------------------------------------------------------------------------------------------

LONG sheet_CountPageBindings(const ItemContext* context)
{
  const PageItemRecord* items = nullptr;
  LONG count = 0;
  if (!PageItems(context, &items, &count)) return 0;
  LONG bindings = 0;
  for (LONG i = 0; i < count; ++i) {
    if (IsEligibleForReset(items[i])) bindings += items[i].bindingCount;
  }
  return bindings;
}

int sheet_ResetPageSettings(ItemContext* context, void* settings, void* printerData, LONG* count, WORD** list)
{
  if (count != nullptr) *count = 0;
  if (list != nullptr) *list = nullptr;
  if (context == nullptr || count == nullptr || list == nullptr) return 0;
  const LONG room = sheet_CountPageBindings(context);
  auto* ids = static_cast<WORD*>(GlobalAlloc(GPTR, (static_cast<SIZE_T>(room) + 1) * sizeof(WORD)));
  if (ids == nullptr) return 0;
  const PageItemRecord* items = nullptr;
  LONG itemCount = 0;
  (void)PageItems(context, &items, &itemCount);
  LONG written = 0;
  for (LONG i = 0; i < itemCount; ++i) {
    if (!IsEligibleForReset(items[i])) continue;
    for (LONG b = 0; b < items[i].bindingCount && written < room; ++b) {
      const WORD id = items[i].bindings[b].settingId;
      if (sheet_ResetSettingWithResolution(context->pageWindow, context->driver, settings, id, printerData) == 1) {
        ids[written++] = id;
      }
    }
  }
  *count = written;
  *list = ids;
  return 1;
}

int sheet_ResetSettingWithResolution(HWND page, DriverContext* driver, void* settings, WORD settingId,
                                     void* printerData)
{
  if (driver == nullptr || settings == nullptr || printerData == nullptr) return 0;
  if (settingId == BIND_SETTING_COPIES) return ddm_ResetSettingToDefault(driver, settings, settingId, printerData);
#if defined(MIREL_BUILD_FAX)
  if (settingId == BIND_SETTING_FAX_KIND) return sheet_ResetSetting1794(settings, printerData);
#endif
  WORD type = 0;
  LONG size = 0;
  BYTE value[kDdmValueSlotBytes] = {};
  const int found = ddm_GetSettingDefault(driver, settingId, &type, &size, value);
  if (found == DDM_DEFAULT_ABSENT) return BIND_RESET_UNCHANGED;
  if (found != DDM_DEFAULT_FOUND) return 0;
  const HANDLE printer = PrinterOf(page);
  ChangeSet* set = cst_CreateChangeSet();
  int result = 0;
  if (set != nullptr && cst_ResolveChange(CST_MODE_ONLY_3, printer, driver, settings, printerData, nullptr,
                                          settingId, type, value, set, nullptr, 0) == CST_OK) {
    WORD* ids = nullptr;
    const int resolved = msg_ResolveSettingChange(page, printer, MSG_RESOLVE_RESET, driver, settings, printerData,
                                                  settingId, type, value, &ids, set);
    if (ids != nullptr) GlobalFree(ids);
    // Only a setting the reset changed is listed: one already at its default (or whose change the front end
    // did not make) would otherwise be named among the changes, and a front end that failed reset nothing.
    result = resolved == MSG_RESOLVE_ERROR ? 0 : resolved == MSG_RESOLVE_ACCEPTED ? 1 : BIND_RESET_UNCHANGED;
  }
  (void)ddm_FreeSettingDefault(settingId, value, type);
  (void)cst_FreeChangeSet(set);
  return result;
}

int sheet_ResetSetting1794(void* settings, void* printerData)
{
  LONG direct = 0;
  LONG address = 0;
  if (!ui_ReadSetting(settings, printerData, kFaxDirectSetting, &direct)) return 0;
  LONG kind = kFaxKindDirect;
  if (direct == 0) {
    if (!ui_ReadSetting(settings, printerData, kFaxAddressSetting, &address)) return 0;
    kind = address != 0 ? kFaxKindAddress : kFaxKindNumber;
  }
  return ui_WriteSetting(settings, printerData, BIND_SETTING_FAX_KIND, DDM_USHORT, kind) ? 1 : 0;
}
