// What the control classes share among themselves: the notification code of a page message, proposing a value
// with the change recorded, and the value type of an option list.
#pragma once

#include "ui/core/page_tables.h"
#include "win/types.h"

struct OptionList;

// The NMHDR code of a WM_NOTIFY, 0 for any other message.
UINT ctl_NotifyCode(UINT message, LPARAM lParam);
// A page refresh: the refresh message, or a WM_NOTIFY with the refresh code (-200).
bool ctl_IsPageRefresh(UINT message, LPARAM lParam);
// Proposes the value through the change operation; a change is recorded in the context (status 1, its ids).
// The change operation's answer.
int ctl_ProposeValue(ItemContext* context, const PageItemRecord* item, const SettingValue* current,
                     const void* value);
// The type of the list's option values, else the stored value's.
WORD ctl_ListValueType(const OptionList* list, const SettingValue* value);
// The value of an 8-byte slot read as an integer of its type.
LONG ctl_ValueAsInt(const SettingValue* value);
