// The conflict-resolution front end: every change a user makes on a page, and every reset of a setting to its
// default, passes through msg_ResolveSettingChange after the constraint engine has evaluated the new value.
#pragma once

#include "settings/constraint_engine.h"
#include "win/types.h"

struct DriverContext;

// Modes of msg_ResolveSettingChange.
constexpr int MSG_RESOLVE_USER_CHANGE = 0;
constexpr int MSG_RESOLVE_RESET = 1;

// Results of the front end.
constexpr int MSG_RESOLVE_ERROR = 1;
constexpr int MSG_RESOLVE_UNCHANGED = 3;
constexpr int MSG_RESOLVE_ACCEPTED = 4;
constexpr int MSG_RESOLVE_CANCELLED = 10;
constexpr int MSG_RESOLVE_NOT_MADE = 11;

// Examines, shows, writes. `value` points at an 8-byte value slot (texts: the slot holds the text pointer), or
// is null. On 4 `*changedIds` receives a zero-terminated id list the caller frees with GlobalFree; on any
// other answer it is null.
[[nodiscard]] int msg_ResolveSettingChange(HWND owner, HANDLE printer, int mode, DriverContext* context,
                                           void* settings, void* printerData, WORD id, WORD valueType,
                                           const void* value, WORD** changedIds, ChangeSet* set);
