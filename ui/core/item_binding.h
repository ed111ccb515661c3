// Item binding: the selection and setting-state records of a page's items, their values and display states,
// changing a setting through the constraint engine and the resolution front end, the page refresh after a
// change, cycling a picture's option and resetting a page's settings to their defaults.
#pragma once

#include "joboutput/keyed_list.h"
#include "ui/core/page_tables.h"
#include "win/types.h"

struct DriverContext;
struct OptionList;
struct SheetSession;

// Answers of the record makers.
constexpr int BIND_RECORD_CREATED = 0;
constexpr int BIND_RECORD_PRESENT = 2;
constexpr int BIND_RECORD_FAILED = -1;

// Answers of sheet_ChangeSettingValue.
constexpr int BIND_CHANGED = 1;
constexpr int BIND_REFUSED = 2;
constexpr int BIND_SAME_VALUE = 3;
constexpr int BIND_ERROR = -1;

// Evaluation modes: every option of the list (at set-active), the current option (at each refresh).
constexpr int BIND_EVALUATE_ALL = 1;
constexpr int BIND_EVALUATE_CURRENT = 2;

// Settings reset by rules of their own.
constexpr WORD BIND_SETTING_COPIES = 12;
constexpr WORD BIND_SETTING_FAX_KIND = 1794;

// The characters (without the terminator) the field of a text setting holds; 0 for a setting that holds no text.
DWORD sheet_GetTextSettingChars(WORD settingId);

// For every binding of every item: the item's selection record, the setting's option list acquired into the
// cache (a setting without a list is accepted) and its setting-state record. 1; on a failure what this call
// acquired is released again and 0.
[[nodiscard]] int sheet_BindPageItems(HWND page, ItemContext* context, SheetSession* session,
                                      const PageItemRecord* items, LONG count);
// BIND_RECORD_CREATED, BIND_RECORD_PRESENT or BIND_RECORD_FAILED.
int sheet_CreateSelectionRecord(HWND page, const PageItemRecord* item, KeyedList* selections);
int sheet_CreateSettingState(HWND page, WORD settingId, LONG optionCount);
// Removes each item's selection record, drops one list reference per binding and removes the setting states. 1.
int sheet_ReleasePageBindings(ItemContext* context, const PageItemRecord* items, LONG count);
// Reads the current value of every bound setting below 0x9000 into its binding; 1, 0 at the first failure.
int sheet_LoadBindingValues(ItemContext* context, const PageItemRecord* items, LONG count);
int sheet_ReloadItemValue(ItemContext* context, const PageItemRecord* item);
// Chooses each item's active binding and records each binding's option index; 1, 0 on failure.
int sheet_RefreshItemSelections(ItemContext* context, const PageItemRecord* items, LONG count);
// Evaluates the display states of the bindings whose evaluation mask has the mode's bit; 1, 0 on failure.
int sheet_EvaluateItemOptionStates(ItemContext* context, const PageItemRecord* items, LONG count, int mode,
                                   const WORD* changedIds);
// Evaluates one setting's state and (by the mode) its options' states into its state record; 1, 0 on failure.
int sheet_EvaluateBindingStates(HWND page, void* settings, void* printerData, const PageItemRecord* item,
                                WORD settingId, WORD valueType, const OptionList* list, LONG binding, int mode,
                                const WORD* changedIds);
// Proposes a new value (an 8-byte slot; texts by pointer) for the binding's setting. BIND_CHANGED with
// *changedIds a new zero-terminated list the caller owns (GlobalFree); BIND_REFUSED, BIND_SAME_VALUE or
// BIND_ERROR with *changedIds null. A text setting takes any text its field holds, with or without an option
// list (its id is the changed list); only a text that is one of its options is resolved as that option. A text
// longer than the field is refused.
[[nodiscard]] int sheet_ChangeSettingValue(ItemContext* context, const PageItemRecord* item,
                                           const SettingValue* current, const void* newValue, WORD** changedIds);
// Makes the item's active binding the one bound to the active setting of the page's item of `controlId`.
int sheet_FollowItemBinding(HWND page, ItemContext* context, const PageItemRecord* item, LONG pageIndex,
                            LONG controlId);
// Reloads, reselects and re-evaluates the page after a change, then broadcasts 2524 with the ids. 1, 0 on failure.
int sheet_RefreshPage(ItemContext* context, const WORD* changedIds);
// Moves the item's active setting to its next reachable option and records the change. 1 (also when nothing
// changed), 0 on failure or refusal.
int sheet_CycleItemOption(ItemContext* context, const PageItemRecord* item);
// Resets every eligible binding's setting to its default; *list receives a new zero-terminated list (GlobalFree)
// of the ids reset and *count its length. 1, 0 on failure.
int sheet_ResetPageSettings(ItemContext* context, void* settings, void* printerData, LONG* count, WORD** list);
// Bindings of the page's eligible items (a control, item flag 2 clear, at least one binding).
LONG sheet_CountPageBindings(const ItemContext* context);
// Resets one setting to its default through the constraint engine and the front end. 1 done,
// BIND_RESET_UNCHANGED when nothing changed (already at its default, no default, or the change not made), 0 on
// failure.
constexpr int BIND_RESET_UNCHANGED = 2;
int sheet_ResetSettingWithResolution(HWND page, DriverContext* driver, void* settings, WORD settingId,
                                     void* printerData);
// Setting 1794 from 4125 and 4142: 0 when 4125 is set, else 2 when 4142 is set, else 1. 1, 0 when a read or the
// write fails.
int sheet_ResetSetting1794(void* settings, void* printerData);
