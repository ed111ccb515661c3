// The sheet's page registry and option-list cache, the selection and setting-state records of the session, the
// page-resource lists, and the accessors of item records and values.
#include "ui/core/page_registry.h"

#include <cstring>

#include "settings/constraint_engine.h"
#include "settings/driver_context.h"
#include "settings/model_config.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "ui/core/msg_resolve.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "win/windows.h"

namespace {

// Second key of the two lists keyed by setting id, the option cache and the setting states.
// Adding, finding and removing must pass this same value, or an entry stored under one key pair
// would not be found under another.
constexpr ULONGLONG kAnySubkey = 0xFFFF;

// Settings whose combo box takes a fixed range.
struct ComboRange {
  WORD settingId;
  LONG minimum;
  LONG maximum;
};
// Each row is setting id, minimum, maximum: a combo box whose active setting is 359 gets 5 to 24.
// sheet_GetItemValueRange leaves the caller's numbers alone for an id that is not listed.
constexpr ComboRange kComboRanges[] = {{306, 7, 600}, {359, 5, 24}, {385, 50, 240}};
constexpr WORD kComboClass = 1;
constexpr WORD kCopiesSetting = 12;
constexpr WORD kFaxNumberSetting = 1795;
constexpr WORD kFaxKindSetting = 1794;
constexpr WORD kFaxKindAddress = 2;
constexpr LONG kFaxAddressMaximum = 128;

// The page window is the second key of selection records and page resources, so the same control
// id on two open pages gives two separate records.
ULONGLONG WindowKey(HWND window) { return static_cast<ULONGLONG>(reinterpret_cast<std::uintptr_t>(window)); }

SheetState* StateOf(HWND window) { return sheet_GetPageState(window); }

PageRegistry* RegistryOf(HWND window)
{
  SheetState* state = StateOf(window);
  return state != nullptr ? state->registry : nullptr;
}

// Null while the session has no bindings. sheet_AddSelectionRecord and sheet_GetSelectionRecord
// treat that as "no record" instead of failing harder.
KeyedList* SelectionsOf(HWND window)
{
  const SheetSession* session = sheet_GetSession(window);
  return session != nullptr && session->bindings != nullptr ? session->bindings->selections : nullptr;
}

KeyedList* SettingStatesOf(HWND window)
{
  const SheetSession* session = sheet_GetSession(window);
  return session != nullptr && session->bindings != nullptr ? session->bindings->settingStates : nullptr;
}

OptionCacheEntry* FindCacheEntry(KeyedList* cache, WORD settingId)
{
  return static_cast<OptionCacheEntry*>(lst_FindData(cache, settingId, kAnySubkey));
}

// Frees the list and the entry but not the list node that refers to them. The caller has to unlink
// the node or destroy the whole cache.
void FreeCacheEntry(OptionCacheEntry* entry)
{
  (void)ddm_FreeOptionList(entry->list);
  GlobalFree(entry);
}

void FreeSelection(SelectionRecord* record)
{
  if (record->entries != nullptr) GlobalFree(record->entries);
  GlobalFree(record);
}

// Frees a record that sheet_AddSettingState gave up halfway as well as a finished one: options may
// still be null, and optionCount covers just the slots that were reached. Unlinking the list node
// is the caller's part.
void FreeSettingState(SettingStateRecord* record)
{
  (void)cst_FreeChangeSet(record->own);
  if (record->options != nullptr) {
    for (LONG i = 0; i < record->optionCount; ++i) (void)cst_FreeChangeSet(record->options[i]);
    GlobalFree(record->options);
  }
  GlobalFree(record);
}

// The setting of a binding, 0 when the binding does not exist.
WORD BindingSetting(const PageItemRecord* item, LONG binding)
{
  // Setting id 0 serves as "no setting" throughout, so callers test the result against 0 before
  // looking anything up with it.
  const SettingBinding* b = sheet_GetItemBinding(item, binding);
  return b != nullptr ? b->settingId : 0;
}

// The active binding of an item, -1 when none.
LONG ActiveBinding(HWND window, const PageItemRecord* item)
{
  // The stored index is checked again against the item's own binding count, so callers can index
  // the bindings without a further test. With 3 bindings, 0 to 2 pass and anything else becomes
  // -1.
  const LONG index = sheet_GetActiveBindingIndex(window, item);
  return index >= 0 && index < sheet_GetItemBindingCount(item) ? index : -1;
}

// Either output may be null when the caller does not want it. Without a change set the result is 0
// and both outputs keep their old contents, so the return value has to be tested first.
int ReadDisplay(const ChangeSet* set, SHORT* state, DWORD* detail)
{
  if (set == nullptr) return 0;
  if (state != nullptr) *state = set->outcome;
  if (detail != nullptr) *detail = set->detail;
  return 1;
}

#if defined(MIREL_BUILD_FAX)
// The value is read into a raw slot and turned into an integer by the type the store reports. On
// failure *value is left as it was.
bool ReadSetting(const ItemContext* context, WORD id, LONG* value)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(id, context->settings, context->printerData, &type, &size, slot) != DDM_OK) return false;
  *value = ddm_TypedValueAsInt(type, slot);
  return true;
}
#endif

}  // namespace

// ---- Registry and item tables ------------------------------------------------------------------------------

PageRegistry* sheet_CreatePageRegistry(const PageDescriptor* descriptors, LONG count)
{
  // A null table of descriptors is accepted with a count of 0; the registry then has its option
  // cache but no page tables.
  if (descriptors == nullptr && count > 0) return nullptr;
  // GPTR zeroes the block, so the table pointers start out null. sheet_FreePageRegistry relies on
  // this when it is handed a registry that failed partway through building.
  auto* registry = static_cast<PageRegistry*>(GlobalAlloc(GPTR, sizeof(PageRegistry)));
  if (registry == nullptr) return nullptr;
  registry->optionCache = lst_Create();
  bool ok = registry->optionCache != nullptr;
  // For each page index the descriptors are searched from the start, so their order matters only
  // between two with the same index. An index without a descriptor keeps a null table.
  for (LONG index = 0; ok && index < PAGE_INDEX_COUNT; ++index) {
    for (LONG i = 0; i < count; ++i) {
      if (descriptors[i].pageIndex != index) continue;
      // Only the first descriptor of an index counts, whether or not it has a table.
      if (const PageItemTable* table = descriptors[i].itemTable; table != nullptr) {
        registry->tables[index] = static_cast<PageItemTable*>(GlobalAlloc(GPTR, sizeof(PageItemTable)));
        ok = registry->tables[index] != nullptr;
        // This copies the table structure, not the item records it points to. The descriptors'
        // item arrays must therefore outlive the registry, and a change to a copied table's own
        // fields does not reach the descriptor.
        if (ok) *registry->tables[index] = *table;
      }
      break;
    }
  }
  if (!ok) {
    (void)sheet_FreePageRegistry(registry);
    return nullptr;
  }
  return registry;
}

// Takes a complete or a half-built registry. The page-table copies go first, then the cached lists
// whatever their reference counts, and last the cache and the registry itself; option lists
// obtained through the cache are invalid afterwards.
int sheet_FreePageRegistry(PageRegistry* registry)
{
  if (registry == nullptr) return 0;
  for (PageItemTable*& table : registry->tables) {
    if (table != nullptr) GlobalFree(table);
    table = nullptr;
  }
  KeyedListNode* next = nullptr;
  for (void* data = lst_GetFirst(registry->optionCache, &next); data != nullptr;) {
    FreeCacheEntry(static_cast<OptionCacheEntry*>(data));
    // The node is saved because lst_GetNext overwrites next while stepping on from it. The entry's
    // data is already freed here, but its node stays in the list until lst_Destroy, which is what
    // keeps the walk possible.
    KeyedListNode* node = next;
    data = node != nullptr ? lst_GetNext(node, &next) : nullptr;
  }
  (void)lst_Destroy(&registry->optionCache);
  GlobalFree(registry);
  return 1;
}

// Hands out the registry's own copy, not a fresh one: the caller may not free it, and it is shared
// by everyone asking for this page index. Null means a bad index, no registry or a page without a
// table.
PageItemTable* sheet_GetPageTableCopy(HWND window, LONG pageIndex)
{
  PageRegistry* registry = RegistryOf(window);
  if (registry == nullptr || pageIndex < 0 || pageIndex >= PAGE_INDEX_COUNT) return nullptr;
  return registry->tables[pageIndex];
}

int sheet_GetPageItems(HWND window, LONG pageIndex, const PageItemRecord** items, LONG* count)
{
  const PageItemTable* table = sheet_GetPageTableCopy(window, pageIndex);
  // The count is required and the items pointer is optional. A result of 1 says that the page has
  // a table, not that the table has items, which is why the searches below test items for null as
  // well.
  if (table == nullptr || count == nullptr) return 0;
  if (items != nullptr) *items = table->items;
  *count = static_cast<LONG>(table->itemCount);
  return 1;
}

const PageItemRecord* sheet_GetPageItemTable(HWND window, LONG pageIndex)
{
  const PageItemTable* table = sheet_GetPageTableCopy(window, pageIndex);
  return table != nullptr ? table->items : nullptr;
}

LONG sheet_GetPageItemCount(HWND window, LONG pageIndex)
{
  const PageItemTable* table = sheet_GetPageTableCopy(window, pageIndex);
  // -1 tells a page without a table apart from a table with 0 items. A loop counting up from 0
  // runs zero times in both cases.
  return table != nullptr ? static_cast<LONG>(table->itemCount) : -1;
}

KeyedList* sheet_GetOptionListCache(HWND window)
{
  PageRegistry* registry = RegistryOf(window);
  return registry != nullptr ? registry->optionCache : nullptr;
}

const PageItemRecord* sheet_FindItemByControlId(HWND window, LONG pageIndex, LONG controlId)
{
  const PageItemRecord* items = nullptr;
  LONG count = 0;
  if (!sheet_GetPageItems(window, pageIndex, &items, &count) || items == nullptr) return nullptr;
  // The first match in table order wins when a control id occurs twice.
  for (LONG i = 0; i < count; ++i) {
    if (items[i].controlId == controlId) return &items[i];
  }
  return nullptr;
}

const PageItemRecord* sheet_FindSiblingItem(const ItemContext* context, HWND window, const PageItemRecord* item,
                                            WORD controlClass)
{
  if (context == nullptr || item == nullptr) return nullptr;
  const PageItemRecord* items = nullptr;
  LONG count = 0;
  if (!sheet_GetPageItems(window, context->pageIndex, &items, &count) || items == nullptr) return nullptr;
  for (LONG i = 0; i < count; ++i) {
    // Siblings are found by the address of the binding array, not by its contents, so two items
    // belong together only if they share one array. The search does not skip the item passed in:
    // asked for its own class, it can return that same item.
    if (items[i].bindings == item->bindings && items[i].controlClass == controlClass) return &items[i];
  }
  return nullptr;
}

const PageItemRecord* sheet_GetSubItem(const PageItemTable* table, LONG index)
{
  // The sign is tested before the cast; otherwise -1 would turn into 4294967295 in the comparison
  // with the unsigned count.
  if (table == nullptr || table->items == nullptr || index < 0 || static_cast<DWORD>(index) >= table->itemCount)
    return nullptr;
  return &table->items[index];
}

const DialogDefinition* sheet_GetDialogDefinition(const DialogDefinition* definitions, LONG index)
{
  // There is no count to check against, so only a null array and a negative index are refused. The
  // caller has to keep the index inside the array.
  return definitions != nullptr && index >= 0 ? &definitions[index] : nullptr;
}

// ---- Item records and values -------------------------------------------------------------------------------

LONG sheet_GetItemControlId(const PageItemRecord* item) { return item != nullptr ? item->controlId : -1; }
// For a null item the count is -1, so loops such as the one in sheet_FindItemBinding end at once
// without touching the item.
LONG sheet_GetItemBindingCount(const PageItemRecord* item) { return item != nullptr ? item->bindingCount : -1; }
const void* sheet_GetItemData(const PageItemRecord* item) { return item != nullptr ? item->classData : nullptr; }
LONG sheet_GetItemClass(const PageItemRecord* item) { return item != nullptr ? item->controlClass : -1; }

const SettingBinding* sheet_GetItemBinding(const PageItemRecord* item, LONG index)
{
  if (item == nullptr || item->bindings == nullptr || index < 0 || index >= item->bindingCount) return nullptr;
  return &item->bindings[index];
}

int sheet_FindItemBinding(const PageItemRecord* item, WORD settingId, LONG* index)
{
  // The index is set to 0 even when nothing is found, and 0 is also the first binding. Callers
  // must go by the return value, not by the index.
  if (index != nullptr) *index = 0;
  for (LONG i = 0; i < sheet_GetItemBindingCount(item); ++i) {
    if (item->bindings[i].settingId != settingId) continue;
    if (index != nullptr) *index = i;
    return 1;
  }
  return 0;
}

LONG sheet_FindOptionIndex(const OptionList* list, const void* value, WORD valueType)
{
  if (value == nullptr) return -1;
  const LONG count = ddm_OptionListCount(list);
  // Entries without a value are passed over but still counted, so the result is a position in the
  // full list: with no value at 0 and a match at 1 it is 1. The first equal value wins, compared
  // according to valueType.
  for (LONG i = 0; i < count; ++i) {
    const void* entry = ddm_OptionListItemValue(list, i);
    if (entry != nullptr && ddm_CompareSettingValue(valueType, entry, value) == 0) return i;
  }
  return -1;
}

int sheet_GetValueRecord(const SettingValue* value, WORD* settingId, WORD* valueType, DWORD* size,
                         const void** pointer)
{
  if (value == nullptr) return 0;
  if (settingId != nullptr) *settingId = value->settingId;
  if (valueType != nullptr) *valueType = value->valueType;
  if (size != nullptr) *size = value->size;
  // The pointer handed out is the one in the record, not a copy, so it must not be used once the
  // record's value has been replaced or freed.
  if (pointer != nullptr) *pointer = value->value;
  return 1;
}

WORD sheet_GetValueSettingId(const SettingValue* value) { return value != nullptr ? value->settingId : 0; }
WORD sheet_GetValueType(const SettingValue* value) { return value != nullptr ? value->valueType : 0; }
const void* sheet_GetValuePointer(const SettingValue* value) { return value != nullptr ? value->value : nullptr; }

// ---- Selection records -------------------------------------------------------------------------------------

SelectionRecord* sheet_AddSelectionRecord(HWND pageWindow, const PageItemRecord* item)
{
  // Adding is idempotent: a second call for the same page window and control id returns the
  // existing record with its active binding and option choices kept. A new record starts with no
  // active binding and no option chosen.
  KeyedList* list = SelectionsOf(pageWindow);
  if (list == nullptr || item == nullptr || item->bindingCount < 0) return nullptr;
  if (SelectionRecord* existing = sheet_GetSelectionRecord(pageWindow, item); existing != nullptr) return existing;
  auto* record = static_cast<SelectionRecord*>(GlobalAlloc(GPTR, sizeof(SelectionRecord)));
  if (record == nullptr) return nullptr;
  record->controlId = item->controlId;
  record->activeBinding = SELECTION_NONE_ACTIVE;
  record->entryCount = item->bindingCount;
  if (item->bindingCount > 0) {
    // The array gets one entry per binding, in binding order, so a binding index also works as an
    // entry index. An item without bindings has a record with a null array and an entry count of
    // 0.
    record->entries = static_cast<SelectionEntry*>(
        GlobalAlloc(GPTR, static_cast<SIZE_T>(item->bindingCount) * sizeof(SelectionEntry)));
    if (record->entries == nullptr) {
      FreeSelection(record);
      return nullptr;
    }
    for (LONG i = 0; i < item->bindingCount; ++i) {
      // The zeroed block would read as "option 0 chosen", so -1 has to be written for "none".
      record->entries[i].optionIndex = -1;
      record->entries[i].value.settingId = BindingSetting(item, i);
    }
  }
  if (!lst_AddHead(list, static_cast<ULONGLONG>(static_cast<DWORD>(item->controlId)), WindowKey(pageWindow),
                   record)) {
    // The list did not take the record, so nothing else refers to it and it has to be freed here.
    FreeSelection(record);
    return nullptr;
  }
  return record;
}

SelectionRecord* sheet_GetSelectionRecord(HWND pageWindow, const PageItemRecord* item)
{
  KeyedList* list = SelectionsOf(pageWindow);
  if (list == nullptr || item == nullptr) return nullptr;
  return static_cast<SelectionRecord*>(
      lst_FindData(list, static_cast<ULONGLONG>(static_cast<DWORD>(item->controlId)), WindowKey(pageWindow)));
}

int sheet_RemoveSelectionRecord(HWND pageWindow, LONG controlId, KeyedList* list)
{
  const ULONGLONG key = static_cast<ULONGLONG>(static_cast<DWORD>(controlId));
  auto* record = static_cast<SelectionRecord*>(lst_FindData(list, key, WindowKey(pageWindow)));
  if (record == nullptr) return 0;
  // The record is freed before its node is unlinked; the removal below goes by the two keys and
  // does not need the record. Pointers from sheet_GetBindingValue into this record end here.
  FreeSelection(record);
  return lst_RemoveKey(list, key, WindowKey(pageWindow));
}

LONG sheet_GetActiveBindingIndex(HWND pageWindow, const PageItemRecord* item)
{
  if (item == nullptr) return -1;
  // With a single binding there is nothing to choose, so the answer is 0 even when no selection
  // record exists. An item with 3 bindings and no record gives -1.
  if (item->bindingCount == 1) return 0;
  const SelectionRecord* record = sheet_GetSelectionRecord(pageWindow, item);
  return record != nullptr ? record->activeBinding : -1;
}

int sheet_SetActiveBindingIndex(HWND pageWindow, const PageItemRecord* item, LONG index)
{
  SelectionRecord* record = sheet_GetSelectionRecord(pageWindow, item);
  // A null item gives a null record, so the first test also protects the access to
  // item->bindingCount. Unlike reading, setting needs a record even for an item with one binding.
  if (record == nullptr || index < 0 || index >= item->bindingCount) return 0;
  record->activeBinding = index;
  return 1;
}

LONG sheet_GetBindingOptionIndex(HWND pageWindow, const PageItemRecord* item, LONG binding)
{
  const SelectionRecord* record = sheet_GetSelectionRecord(pageWindow, item);
  // The bound is the entry count fixed when the record was made, because that is the size of the
  // allocated array.
  if (record == nullptr || binding < 0 || binding >= record->entryCount) return -1;
  return record->entries[binding].optionIndex;
}

LONG sheet_GetActiveOptionIndex(HWND pageWindow, const PageItemRecord* item)
{
  // -1 covers both "no active binding" and "active binding without a chosen option"; a caller that
  // has to tell them apart must ask for the binding index first.
  const LONG binding = ActiveBinding(pageWindow, item);
  return binding >= 0 ? sheet_GetBindingOptionIndex(pageWindow, item, binding) : -1;
}

DWORD sheet_GetActiveSettingId(HWND pageWindow, const PageItemRecord* item)
{
  const LONG binding = ActiveBinding(pageWindow, item);
  return binding >= 0 ? BindingSetting(item, binding) : 0;
}

SettingValue* sheet_GetBindingValue(const ItemContext* context, const PageItemRecord* item, LONG binding)
{
  if (context == nullptr) return nullptr;
  SelectionRecord* record = sheet_GetSelectionRecord(context->pageWindow, item);
  if (record == nullptr || binding < 0 || binding >= record->entryCount) return nullptr;
  // Points into the selection record so that the caller can change the value in place. It stays
  // valid until sheet_RemoveSelectionRecord frees the record.
  return &record->entries[binding].value;
}

SettingValue* sheet_GetActiveBindingValue(const ItemContext* context, const PageItemRecord* item)
{
  if (context == nullptr) return nullptr;
  const LONG binding = ActiveBinding(context->pageWindow, item);
  return binding >= 0 ? sheet_GetBindingValue(context, item, binding) : nullptr;
}

// ---- Option-list cache -------------------------------------------------------------------------------------

int sheet_AcquireOptionList(HWND window, HMODULE resource, DriverContext* driver, WORD settingId, LONG nameCount,
                            const WCHAR* const* names, OptionList** list)
{
  const SheetSession* session = sheet_GetSession(window);
  SheetState* state = session != nullptr ? session->state : nullptr;
  KeyedList* cache = state != nullptr && state->registry != nullptr ? state->registry->optionCache : nullptr;
  // The snapshot has to be valid even when the list is already cached, since the test comes before
  // the lookup. SHEET_LIST_FAILED therefore says nothing about whether the setting has a list.
  if (cache == nullptr || list == nullptr || !ui_SnapshotIsValid(&session->current)) return SHEET_LIST_FAILED;
  if (OptionCacheEntry* entry = FindCacheEntry(cache, settingId); entry != nullptr) {
    // On a hit the resource, driver and names arguments are ignored and the list stays as first
    // built, including the display unit of that moment. Another unit takes effect only after the
    // references have run out and the list is built again. Each successful acquire counts one
    // reference, to be given back with sheet_ReleaseOptionList.
    ++entry->references;
    *list = entry->list;
    return SHEET_LIST_OK;
  }
  // Lengths shown in the unit the pages show now, with two decimals.
  const UnitFlags units{state->displayUnit == 1 ? 1u : 0u, 0u};
  OptionList* built = ddm_BuildOptionList(state->printer, driver, settingId, resource, nameCount, names,
                                          session->current.settings, session->current.printerData, &units);
  // SHEET_LIST_NONE means that no list could be built for this setting, as opposed to
  // SHEET_LIST_FAILED for bad input, an invalid snapshot or a failed allocation.
  if (built == nullptr) return SHEET_LIST_NONE;
  auto* entry = static_cast<OptionCacheEntry*>(GlobalAlloc(GPTR, sizeof(OptionCacheEntry)));
  // The entry goes into the cache before its fields are filled, and nothing in between looks it
  // up. If this step fails, both the entry and the new list are still owned here and are freed.
  if (entry == nullptr || !lst_AddHead(cache, settingId, kAnySubkey, entry)) {
    if (entry != nullptr) GlobalFree(entry);
    (void)ddm_FreeOptionList(built);
    return SHEET_LIST_FAILED;
  }
  entry->settingId = settingId;
  entry->list = built;
  entry->references = 1;
  *list = built;
  return SHEET_LIST_OK;
}

int sheet_ReleaseOptionList(HWND window, WORD settingId)
{
  KeyedList* cache = sheet_GetOptionListCache(window);
  OptionCacheEntry* entry = FindCacheEntry(cache, settingId);
  if (entry == nullptr) return 0;
  // Two acquires need two releases: the count goes from 2 to 1 and the list stays, then from 1 to
  // 0 and it is removed and freed. The node is unlinked first, so the cache does not hold a freed
  // entry.
  if (--entry->references <= 0) {
    (void)lst_RemoveKey(cache, settingId, kAnySubkey);
    FreeCacheEntry(entry);
  }
  return 1;
}

OptionList* sheet_FindOptionList(const ItemContext* context, WORD settingId)
{
  if (context == nullptr) return nullptr;
  // Looking up takes no reference. The returned list is valid only while some earlier acquire is
  // still outstanding, so it should not be kept across a release.
  const OptionCacheEntry* entry = FindCacheEntry(sheet_GetOptionListCache(context->pageWindow), settingId);
  return entry != nullptr ? entry->list : nullptr;
}

OptionList* sheet_GetBindingOptionList(HWND window, const PageItemRecord* item, LONG binding)
{
  const WORD id = BindingSetting(item, binding);
  // Without a binding there is no id to look up, and 0 must not be used as a cache key.
  if (id == 0) return nullptr;
  const OptionCacheEntry* entry = FindCacheEntry(sheet_GetOptionListCache(window), id);
  return entry != nullptr ? entry->list : nullptr;
}

OptionList* sheet_GetActiveOptionList(HWND window, const PageItemRecord* item)
{
  const LONG binding = ActiveBinding(window, item);
  return binding >= 0 ? sheet_GetBindingOptionList(window, item, binding) : nullptr;
}

const WCHAR* sheet_GetBindingLabel(HWND window, const PageItemRecord* item, LONG binding)
{
  return ddm_OptionListName(sheet_GetBindingOptionList(window, item, binding));
}

int sheet_GetSettingLabel(const ItemContext* context, WORD settingId, const WCHAR** text)
{
  if (context == nullptr || text == nullptr) return 0;
  // A list already cached is used without a new reference. One acquired on a miss keeps its
  // reference after the return, because the text handed out belongs to the list; later calls then
  // find it in the cache, and sheet_FreePageRegistry frees what is left.
  OptionList* list = sheet_FindOptionList(context, settingId);
  if (list == nullptr &&
      sheet_AcquireOptionList(context->pageWindow, sys_GetResourceModule(), context->driver, settingId, 0, nullptr,
                              &list) != SHEET_LIST_OK) {
    return 0;
  }
  *text = ddm_OptionListName(list);
  return *text != nullptr ? 1 : 0;
}

int sheet_GetCurrentOptionItem(const ItemContext* context, WORD settingId, OptionItem** item)
{
  if (context == nullptr || item == nullptr) return 0;
  const OptionList* list = sheet_FindOptionList(context, settingId);
  // Unlike sheet_GetSettingLabel this does not build a missing list: the setting must have been
  // acquired beforehand.
  if (list == nullptr) return 0;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(settingId, context->settings, context->printerData, &type, &size, slot) != DDM_OK) return 0;
  // The list's own value type decides the comparison, and the type reported by the store is used
  // only where the list gives 0. A current value that matches no option gives index -1, and the
  // null test on the item turns that into a result of 0.
  const LONG index = sheet_FindOptionIndex(list, slot, list->valueType != 0 ? list->valueType : type);
  *item = ddm_OptionListItem(list, index);
  return *item != nullptr ? 1 : 0;
}

int sheet_GetCurrentOptionText(const ItemContext* context, WORD settingId, const WCHAR** text)
{
  OptionItem* item = nullptr;
  // An option can exist without text, so the item is tested for that too. The text belongs to the
  // cached list and must not be freed by the caller.
  if (text == nullptr || !sheet_GetCurrentOptionItem(context, settingId, &item) || item->text == nullptr) return 0;
  *text = item->text;
  return 1;
}

// ---- Setting-state records ---------------------------------------------------------------------------------

SettingStateRecord* sheet_AddSettingState(HWND window, WORD settingId, LONG optionCount)
{
  KeyedList* list = SettingStatesOf(window);
  if (list == nullptr || optionCount < 0) return nullptr;
  // An existing record is returned as it is, even if its option count differs from the one asked
  // for. To change the number of options, remove the record with sheet_RemoveSettingState first.
  if (SettingStateRecord* existing = sheet_GetSettingState(window, settingId); existing != nullptr) return existing;
  auto* record = static_cast<SettingStateRecord*>(GlobalAlloc(GPTR, sizeof(SettingStateRecord)));
  if (record == nullptr) return nullptr;
  record->settingId = settingId;
  record->own = cst_CreateChangeSet();
  bool ok = record->own != nullptr;
  if (ok && optionCount > 0) {
    record->options =
        static_cast<ChangeSet**>(GlobalAlloc(GPTR, static_cast<SIZE_T>(optionCount) * sizeof(ChangeSet*)));
    ok = record->options != nullptr;
    for (LONG i = 0; ok && i < optionCount; ++i) {
      record->options[i] = cst_CreateChangeSet();
      ok = record->options[i] != nullptr;
      // The count follows the loop instead of being set up front, so a failure leaves it covering
      // just the slots that were tried. If the third of 5 sets cannot be created, the count is 3
      // and FreeSettingState stops there.
      record->optionCount = i + 1;
    }
  }
  if (!ok || !lst_AddHead(list, settingId, kAnySubkey, record)) {
    FreeSettingState(record);
    return nullptr;
  }
  return record;
}

SettingStateRecord* sheet_GetSettingState(HWND window, WORD settingId)
{
  return static_cast<SettingStateRecord*>(lst_FindData(SettingStatesOf(window), settingId, kAnySubkey));
}

int sheet_GetSettingDisplayState(HWND window, WORD settingId, SHORT* state, DWORD* detail)
{
  const SettingStateRecord* record = sheet_GetSettingState(window, settingId);
  // The record is required before the administrator's flags are read, so a setting without a
  // record gives 0 even when it is configured as hidden.
  if (record == nullptr) return 0;
  // The administrator's configuration wins over what the constraints say.
  const SheetState* sheet = sheet_GetPageState(window);
  SHORT flags = 0;
  if (sheet != nullptr && sheet->driver != nullptr && cfg_GetAdminFlags(settingId, sheet->driver->config, &flags)) {
    // -1 stands for "no administrator decision"; the state recorded by the constraints is then
    // used.
    SHORT admin = -1;
    // The order of the tests is the priority: hide beats dim, and dim beats show. With both
    // CFG_FLAG_HIDE and CFG_FLAG_SHOW set, the setting is hidden.
    if ((flags & CFG_FLAG_HIDE) != 0) {
      admin = DISPLAY_HIDDEN;
    } else if ((flags & CFG_FLAG_DIMOUT) != 0) {
      admin = DISPLAY_DISABLED;
    } else if ((flags & CFG_FLAG_SHOW) != 0) {
      admin = DISPLAY_SHOWN;
    }
    if (admin >= 0) {
      if (state != nullptr) *state = admin;
      // The recorded detail belongs to the constraints' outcome, which is not used here, so it is
      // cleared instead of being passed on.
      if (detail != nullptr) *detail = 0;
      return 1;
    }
  }
  return ReadDisplay(record->own, state, detail);
}

int sheet_SetSettingDisplayState(HWND window, WORD settingId, SHORT state)
{
  SettingStateRecord* record = sheet_GetSettingState(window, settingId);
  if (record == nullptr || record->own == nullptr) return 0;
  // Only the recorded outcome changes; its detail and involved settings stay. An administrator
  // flag still wins when sheet_GetSettingDisplayState reads the state back.
  record->own->outcome = state;
  return 1;
}

ChangeSet* sheet_GetOptionState(HWND window, WORD settingId, LONG option)
{
  const SettingStateRecord* record = sheet_GetSettingState(window, settingId);
  if (record == nullptr || record->options == nullptr || option < 0 || option >= record->optionCount) return nullptr;
  return record->options[option];
}

int sheet_GetOptionDisplayState(HWND window, WORD settingId, LONG option, SHORT* state, DWORD* detail)
{
  // The state of a single option comes from its own change set alone. The administrator's flags
  // apply to the whole setting and are not consulted here.
  return ReadDisplay(sheet_GetOptionState(window, settingId, option), state, detail);
}

int sheet_SetOptionDisplayState(HWND window, WORD settingId, LONG option, SHORT state)
{
  ChangeSet* set = sheet_GetOptionState(window, settingId, option);
  if (set == nullptr) return 0;
  set->outcome = state;
  return 1;
}

int sheet_GetItemDisplayState(HWND window, const PageItemRecord* item, SHORT* state, DWORD* detail)
{
  // The state is that of the active binding's setting, so it can change when another binding
  // becomes active. Without an active binding the result is 0 and the outputs are untouched.
  const DWORD id = sheet_GetActiveSettingId(window, item);
  return id != 0 ? sheet_GetSettingDisplayState(window, static_cast<WORD>(id), state, detail) : 0;
}

int sheet_GetItemCompanionIds(HWND window, const PageItemRecord* item, const WORD** ids, WORD* count)
{
  if (ids == nullptr || count == nullptr) return 0;
  const DWORD id = sheet_GetActiveSettingId(window, item);
  const SettingStateRecord* record = id != 0 ? sheet_GetSettingState(window, static_cast<WORD>(id)) : nullptr;
  // The ids handed out below are the array inside the record's own change set, not a copy. They
  // must not be freed, and they end with the record.
  if (record == nullptr || record->own == nullptr) return 0;
  *ids = record->own->involved.entries;
  *count = record->own->involved.count;
  return 1;
}

int sheet_RemoveSettingState(WORD settingId, KeyedList* list)
{
  auto* record = static_cast<SettingStateRecord*>(lst_FindData(list, settingId, kAnySubkey));
  // A missing record counts as success, so removing twice does no harm. This differs from
  // sheet_RemoveSelectionRecord, which returns 0 in that case.
  if (record == nullptr) return 1;
  (void)lst_RemoveKey(list, settingId, kAnySubkey);
  FreeSettingState(record);
  return 1;
}

int sheet_GetItemValueRange(const ItemContext* context, const PageItemRecord* item, LONG* minimum, LONG* maximum)
{
  if (context == nullptr || item == nullptr || minimum == nullptr || maximum == nullptr) return 0;
  const WORD id = static_cast<WORD>(sheet_GetActiveSettingId(context->pageWindow, item));
  // For a combo box the answer is 1 even when its setting has no row, and the outputs then keep
  // what the caller put in them. Callers should therefore fill in their defaults before the call.
  if (item->controlClass == kComboClass) {
    for (const ComboRange& r : kComboRanges) {
      if (r.settingId != id) continue;
      *minimum = r.minimum;
      *maximum = r.maximum;
      break;
    }
    return 1;
  }
  const OptionList* list = sheet_GetActiveOptionList(context->pageWindow, item);
  const WORD shape = ddm_OptionListShape(list);
  // An enumeration is ranged by position counted from 1, not by its values: a list of 5 options
  // gives 1 to 5.
  if (shape == DDM_SHAPE_ENUM) {
    *minimum = 1;
    *maximum = ddm_OptionListCount(list);
  } else if (shape == DDM_SHAPE_RANGE_STEP || shape == DDM_SHAPE_RANGE) {
    // In both range shapes item 0 holds the lower limit and item 1 the upper one. If either is
    // missing the call fails before the outputs are written.
    const void* low = ddm_OptionListItemValue(list, 0);
    const void* high = ddm_OptionListItemValue(list, 1);
    if (low == nullptr || high == nullptr) return 0;
    // The plain range is read as DDM_SHORT whatever type the list names, while the range with a
    // step uses the list's own type. Reading with the wrong type would take the wrong bytes of the
    // value.
    const WORD type = shape == DDM_SHAPE_RANGE ? static_cast<WORD>(DDM_SHORT) : list->valueType;
    *minimum = ddm_TypedValueAsInt(type, low);
    *maximum = ddm_TypedValueAsInt(type, high);
  } else {
    // Where the model gives no range the stamp's angle keeps its fixed one: its trackbar and up-down took their
    // controls' defaults and showed 45 degrees near the far end.
    if (!msg_GetFixedRange(id, minimum, maximum)) return 0;
  }
  if (id == kCopiesSetting) {
    // The adjustment works on a local number, so *maximum changes only when ddm_AdjustMaxCopies
    // reports success; otherwise the limit found above stands.
    int copies = *maximum;
    if (context->driver != nullptr &&
        ddm_AdjustMaxCopies(context->settings, context->printerData, context->driver->model, context->driver->linked,
                            &copies)) {
      *maximum = copies;
    }
  }
#if defined(MIREL_BUILD_FAX)
  LONG kind = 0;
  // Runs after the list's range has been found and replaces its upper limit. When setting 1794
  // reads as 2, setting 1795 gets a maximum of 128; when the kind cannot be read, the limit stays.
  if (id == kFaxNumberSetting && ReadSetting(context, kFaxKindSetting, &kind) && kind == kFaxKindAddress) {
    *maximum = kFaxAddressMaximum;
  }
#endif
  return 1;
}

// ---- Page resources ----------------------------------------------------------------------------------------

namespace {

// Small wrapper that the list stores in place of the caller's pointer. Adding allocates it and
// removing frees it, while data is left alone by both.
struct PageResource {
  LONG key;
  void* data;  // owned by the item that stored it
};

KeyedList* ResourceList(int list, HWND window)
{
  // The list number picks one of the session's resource lists, so the same key and page can hold a
  // separate resource in each of them. A number out of range gives null.
  const SheetSession* session = sheet_GetSession(window);
  if (session == nullptr || list < 0 || list >= SESSION_RESOURCE_LISTS) return nullptr;
  return session->resources[list];
}

// Going through DWORD stops a negative key from being sign-extended: -1 becomes 0xFFFFFFFF, not
// 0xFFFFFFFFFFFFFFFF. Adding, finding and removing share this helper so that their keys agree.
ULONGLONG ResourceKey(LONG key) { return static_cast<ULONGLONG>(static_cast<DWORD>(key)); }

}  // namespace

void* sheet_FindPageResource(int list, HWND window, LONG key, HWND pageWindow)
{
  // The first window leads to the session and its list, while pageWindow is part of the key; the
  // two may differ.
  const auto* entry =
      static_cast<const PageResource*>(lst_FindData(ResourceList(list, window), ResourceKey(key), WindowKey(pageWindow)));
  return entry != nullptr ? entry->data : nullptr;
}

int sheet_AddPageResource(int list, HWND window, LONG key, HWND pageWindow, void* data)
{
  KeyedList* resources = ResourceList(list, window);
  // Null data is refused because sheet_FindPageResource returns null for "not there", and a stored
  // null could not be told apart from that.
  if (resources == nullptr || data == nullptr) return SHEET_RESOURCE_FAILED;
  // A resource already stored under this key is not replaced. After SHEET_RESOURCE_PRESENT or
  // SHEET_RESOURCE_FAILED the new data was not taken, so the caller still has to dispose of it.
  if (lst_FindData(resources, ResourceKey(key), WindowKey(pageWindow)) != nullptr) return SHEET_RESOURCE_PRESENT;
  auto* entry = static_cast<PageResource*>(GlobalAlloc(GPTR, sizeof(PageResource)));
  if (entry == nullptr) return SHEET_RESOURCE_FAILED;
  entry->key = key;
  entry->data = data;
  if (!lst_AddHead(resources, ResourceKey(key), WindowKey(pageWindow), entry)) {
    GlobalFree(entry);
    return SHEET_RESOURCE_FAILED;
  }
  return SHEET_RESOURCE_ADDED;
}

int sheet_RemovePageResource(int list, HWND window, LONG key, HWND pageWindow)
{
  KeyedList* resources = ResourceList(list, window);
  auto* entry = static_cast<PageResource*>(lst_FindData(resources, ResourceKey(key), WindowKey(pageWindow)));
  if (entry == nullptr) return 0;
  // The node goes first and the wrapper after it. The data itself is not freed, so its owner has
  // to fetch it with sheet_FindPageResource before this call if it holds no other pointer to it.
  const int removed = lst_RemoveKey(resources, ResourceKey(key), WindowKey(pageWindow));
  GlobalFree(entry);
  return removed;
}
