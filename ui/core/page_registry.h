// The page engine's run-time state: the sheet's page registry (writable copies of the item tables and the
// reference-counted option-list cache), the selection and setting-state records of the session's binding lists,
// the page-resource lists, and the accessors of item records and their values.
#pragma once

#include "joboutput/keyed_list.h"
#include "ui/core/page_tables.h"
#include "win/types.h"

struct ChangeSet;
struct DriverContext;
struct OptionItem;
struct OptionList;

struct PageRegistry {
  PageItemTable* tables[PAGE_INDEX_COUNT];  // writable copies, or null
  KeyedList* optionCache;                    // OptionCacheEntry, keyed by (setting id, 0xFFFF)
};

struct OptionCacheEntry {
  WORD settingId;
  OptionList* list;  // owned
  LONG references;
};

// One entry per binding of an item.
struct SelectionEntry {
  LONG optionIndex;  // of the binding's current value, -1 none
  SettingValue value;
};

constexpr LONG SELECTION_NONE_ACTIVE = -6;

// Keyed by (control id, page window).
struct SelectionRecord {
  LONG controlId;
  LONG activeBinding;        // SELECTION_NONE_ACTIVE: none
  SelectionEntry* entries;   // one per binding, owned
  LONG entryCount;
};

// Keyed by (setting id, 0xFFFF). The own change set's outcome is the setting's display state and its detail
// word the detail code.
struct SettingStateRecord {
  WORD settingId;
  LONG optionCount;
  ChangeSet* own;            // owned
  ChangeSet** options;       // one per option, owned
};

// The three page-resource lists of a session.
constexpr int PAGE_RESOURCE_EDIT_TEXT = 0;
constexpr int PAGE_RESOURCE_BITMAP = 1;
constexpr int PAGE_RESOURCE_ICON_PROC = 2;

// Answers of sheet_AcquireOptionList.
constexpr int SHEET_LIST_OK = 0;
constexpr int SHEET_LIST_FAILED = -1;
constexpr int SHEET_LIST_NONE = -2;       // no list can be built for the setting

// Answers of sheet_AddPageResource.
constexpr int SHEET_RESOURCE_ADDED = 0;
constexpr int SHEET_RESOURCE_PRESENT = 2;
constexpr int SHEET_RESOURCE_FAILED = -1;

// Display states of settings and options.
constexpr SHORT DISPLAY_SHOWN = 0;
constexpr SHORT DISPLAY_DISABLED = 1;
constexpr SHORT DISPLAY_HIDDEN = 6;

// ---- Registry and item tables ------------------------------------------------------------------------------

// For each page index 0-57 a copy of the table of the first descriptor with that index; an empty cache. Null on
// failure (everything freed).
[[nodiscard]] PageRegistry* sheet_CreatePageRegistry(const PageDescriptor* descriptors, LONG count);
// Frees the copies, every cached list and entry, the cache and the record; 1, 0 for null.
int sheet_FreePageRegistry(PageRegistry* registry);
// The copy of a page of the window's sheet; null for an index outside 0-57 or a page not in the sheet.
PageItemTable* sheet_GetPageTableCopy(HWND window, LONG pageIndex);
// 1 with the page's items and count; 0 without a copy or a count pointer.
int sheet_GetPageItems(HWND window, LONG pageIndex, const PageItemRecord** items, LONG* count);
const PageItemRecord* sheet_GetPageItemTable(HWND window, LONG pageIndex);
LONG sheet_GetPageItemCount(HWND window, LONG pageIndex);  // -1 without a copy
KeyedList* sheet_GetOptionListCache(HWND window);
const PageItemRecord* sheet_FindItemByControlId(HWND window, LONG pageIndex, LONG controlId);
// The item of the context's page bound through the same bindings array and of the given class.
const PageItemRecord* sheet_FindSiblingItem(const ItemContext* context, HWND window, const PageItemRecord* item,
                                            WORD controlClass);
const PageItemRecord* sheet_GetSubItem(const PageItemTable* table, LONG index);
const DialogDefinition* sheet_GetDialogDefinition(const DialogDefinition* definitions, LONG index);

// ---- Item records and values (null or -1 for a null item) ------------------------------------------------

LONG sheet_GetItemControlId(const PageItemRecord* item);
LONG sheet_GetItemBindingCount(const PageItemRecord* item);
const void* sheet_GetItemData(const PageItemRecord* item);
LONG sheet_GetItemClass(const PageItemRecord* item);
const SettingBinding* sheet_GetItemBinding(const PageItemRecord* item, LONG index);
// 1 and the index when the item is bound to the setting; 0 and index 0 otherwise.
int sheet_FindItemBinding(const PageItemRecord* item, WORD settingId, LONG* index);
// The first entry whose value compares equal; -1 none.
LONG sheet_FindOptionIndex(const OptionList* list, const void* value, WORD valueType);
int sheet_GetValueRecord(const SettingValue* value, WORD* settingId, WORD* valueType, DWORD* size,
                         const void** pointer);
WORD sheet_GetValueSettingId(const SettingValue* value);
WORD sheet_GetValueType(const SettingValue* value);
const void* sheet_GetValuePointer(const SettingValue* value);

// ---- Selection records -------------------------------------------------------------------------------------

// A new record for the item on the page window (its entries with option index -1 and the bound setting ids),
// added to the session's selection list; the existing one when there is one. Null on failure.
SelectionRecord* sheet_AddSelectionRecord(HWND pageWindow, const PageItemRecord* item);
SelectionRecord* sheet_GetSelectionRecord(HWND pageWindow, const PageItemRecord* item);
// Frees the record of the control on the page window and its entries and removes it from the list; 1 when one
// was removed.
int sheet_RemoveSelectionRecord(HWND pageWindow, LONG controlId, KeyedList* list);
// 0 for an item with exactly one binding; else the record's index (SELECTION_NONE_ACTIVE none); -1 for a null
// item or no record.
LONG sheet_GetActiveBindingIndex(HWND pageWindow, const PageItemRecord* item);
int sheet_SetActiveBindingIndex(HWND pageWindow, const PageItemRecord* item, LONG index);
LONG sheet_GetBindingOptionIndex(HWND pageWindow, const PageItemRecord* item, LONG binding);
LONG sheet_GetActiveOptionIndex(HWND pageWindow, const PageItemRecord* item);
// The setting id in the low 16 bits; 0 when none is active.
DWORD sheet_GetActiveSettingId(HWND pageWindow, const PageItemRecord* item);
SettingValue* sheet_GetBindingValue(const ItemContext* context, const PageItemRecord* item, LONG binding);
SettingValue* sheet_GetActiveBindingValue(const ItemContext* context, const PageItemRecord* item);

// ---- Option-list cache -------------------------------------------------------------------------------------

// One more reference to the cached list of the setting, or a new list built for the current stores and cached
// with one reference. SHEET_LIST_OK with the list; SHEET_LIST_NONE when the setting has no list;
// SHEET_LIST_FAILED for a missing session, state, cache, stores or out pointer, or no memory.
[[nodiscard]] int sheet_AcquireOptionList(HWND window, HMODULE resource, DriverContext* driver, WORD settingId,
                                          LONG nameCount, const WCHAR* const* names, OptionList** list);
// Drops one reference; the last frees the list and its entry. 1 when found.
int sheet_ReleaseOptionList(HWND window, WORD settingId);
OptionList* sheet_FindOptionList(const ItemContext* context, WORD settingId);
OptionList* sheet_GetBindingOptionList(HWND window, const PageItemRecord* item, LONG binding);
OptionList* sheet_GetActiveOptionList(HWND window, const PageItemRecord* item);
const WCHAR* sheet_GetBindingLabel(HWND window, const PageItemRecord* item, LONG binding);
// The display name of the setting's list, acquiring the list when it is not cached (that reference stays).
int sheet_GetSettingLabel(const ItemContext* context, WORD settingId, const WCHAR** text);
// The entry whose value equals the setting's current value; 0 when none.
int sheet_GetCurrentOptionItem(const ItemContext* context, WORD settingId, OptionItem** item);
int sheet_GetCurrentOptionText(const ItemContext* context, WORD settingId, const WCHAR** text);

// ---- Setting-state records ---------------------------------------------------------------------------------

// A new record with empty change sets for the setting and its options, added to the session's list; the
// existing one when there is one. Null on failure.
SettingStateRecord* sheet_AddSettingState(HWND window, WORD settingId, LONG optionCount);
SettingStateRecord* sheet_GetSettingState(HWND window, WORD settingId);
// The administrator's hide (6), dim out (1) or show (0) first; else the own change set's outcome and detail.
// 1, 0 when there is no record.
int sheet_GetSettingDisplayState(HWND window, WORD settingId, SHORT* state, DWORD* detail);
int sheet_SetSettingDisplayState(HWND window, WORD settingId, SHORT state);
ChangeSet* sheet_GetOptionState(HWND window, WORD settingId, LONG option);
int sheet_GetOptionDisplayState(HWND window, WORD settingId, LONG option, SHORT* state, DWORD* detail);
int sheet_SetOptionDisplayState(HWND window, WORD settingId, LONG option, SHORT state);
int sheet_GetItemDisplayState(HWND window, const PageItemRecord* item, SHORT* state, DWORD* detail);
int sheet_GetItemCompanionIds(HWND window, const PageItemRecord* item, const WORD** ids, WORD* count);
// Frees the record with its change sets and removes it; 1, also when there is none.
int sheet_RemoveSettingState(WORD settingId, KeyedList* list);
// The value range of the item's control: 1 with the range, 0 for a list shape without one.
int sheet_GetItemValueRange(const ItemContext* context, const PageItemRecord* item, LONG* minimum, LONG* maximum);

// ---- Page resources ----------------------------------------------------------------------------------------

void* sheet_FindPageResource(int list, HWND window, LONG key, HWND pageWindow);
int sheet_AddPageResource(int list, HWND window, LONG key, HWND pageWindow, void* data);
// Frees the entry, not the data; 1 removed, 0 absent.
int sheet_RemovePageResource(int list, HWND window, LONG key, HWND pageWindow);
