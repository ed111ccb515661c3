// The conflict, confirmation, availability, dependent-change, poster, automatic-change, conflict-list and
// range messages: their texts built from the model's names and the current settings, and their boxes. The
// services the constraint engine calls are declared in settings/message_services.h; what only the user
// interface needs is declared here.
#pragma once

#include "settings/constraint_engine.h"
#include "settings/message_services.h"
#include "settings/text_format.h"
#include "win/types.h"

struct DriverContext;

constexpr int MSG_SETTING_TEXT_CHARS = 128;  // a name or value text
constexpr int MSG_MESSAGE_CHARS = 1024;      // a whole message
constexpr int MSG_MAX_LINES = 20;            // settings listed in one list

// Resource strings of the messages.
constexpr UINT MSG_IDS_CAPTION = 265;
constexpr UINT MSG_IDS_ANGLE_NAME = 300;
constexpr UINT MSG_IDS_SIZE_NAME = 301;
constexpr UINT MSG_IDS_UNITS_SUFFIX = 305;
constexpr UINT MSG_IDS_NO_TEXT = 306;
constexpr UINT MSG_IDS_NOT_POSSIBLE = 427;
constexpr UINT MSG_IDS_OUT_OF_RANGE = 700;
constexpr UINT MSG_IDS_CONFLICT_VALUE = 701;
constexpr UINT MSG_IDS_SIZE_MM = 703;
constexpr UINT MSG_IDS_SIZE_RANGE = 704;
constexpr UINT MSG_IDS_CONFIRM_VALUE = 705;
constexpr UINT MSG_IDS_LINE = 706;
constexpr UINT MSG_IDS_UNAVAILABLE = 708;
constexpr UINT MSG_IDS_DEPENDENT = 709;
constexpr UINT MSG_IDS_CONFLICTING = 710;
constexpr UINT MSG_IDS_AUTO_CHANGES = 711;
constexpr UINT MSG_IDS_CONFLICT_LIST = 712;
constexpr UINT MSG_IDS_POSTER_LIST_3 = 713;
constexpr UINT MSG_IDS_POSTER_LIST_2 = 714;
constexpr UINT MSG_IDS_POSTER_NAMED_1 = 715;
constexpr UINT MSG_IDS_POSTER_NAMED_0 = 716;
constexpr UINT MSG_IDS_CONFLICT_NAME = 724;
constexpr UINT MSG_IDS_CONFIRM_NAME = 725;
constexpr UINT MSG_IDS_CONFIRM_MONITOR = 2000;
constexpr UINT MSG_IDS_ONOFF_NAME = 2001;
constexpr UINT MSG_IDS_ON = 2002;
constexpr UINT MSG_IDS_OFF = 2003;
constexpr UINT MSG_IDS_NAME_286 = 2004;
constexpr UINT MSG_IDS_UNAVAILABLE_CONFIG = 4733;
constexpr UINT MSG_IDS_SIZE_INCH = 9247;

// Answers of msg_ShowConflictList.
constexpr int MSG_LIST_OK = 0;
constexpr int MSG_LIST_CANCELLED = 8;

// The texts a conflict warning or confirmation takes besides the change (each may be null): the prompt's
// prefix and suffix, and the name and value texts shown in place of the change's own.
struct MsgConflictArgs {
  const WCHAR* prefix;
  const WCHAR* suffix;
  const WCHAR* name;
  const WCHAR* value;
};

// A value of a setting type (1, 2, 3, 4, 5, 8, 10) read from its bytes as a number; 0 for other types.
LONGLONG msg_ValueNumber(WORD type, const void* value);
// String `stringId` of the resource module (null: the driver's) filled through the positional formatter into
// a new text of `capacity` characters (0: 1024). 1 when it fits; else 0 and no text.
int msg_FormatResourceText(HMODULE resource, WCHAR** out, int capacity, UINT stringId, const FormatArg* args,
                           int argCount);
// A number of the value type read from `value` (an 8-byte slot; texts: the slot holds the pointer) divided by
// `divisor`: the quotient alone in integer mode, else the quotient, the separator (string 9241, or "." when
// `dot`), the leading zeros and the remainder. 1, 0 when it does not fit `capacity` characters.
int msg_FormatNumberText(HMODULE resource, WCHAR* out, int capacity, WORD type, const void* value, LONG divisor,
                         int integerFlag, int dot);
// Range warning (string 700): the name (or the setting's own), the limits in the value type divided by the
// divisor. 0 shown, 1 without a sheet state or text.
int msg_WarnValueOutOfRange(HWND owner, const ResolveContext* rc, LONG divisor, int integerFlag, WORD settingId,
                            const WCHAR* name, WORD valueType, LONG minimum, LONG maximum, const UnitFlags* units);
// The ids' lines in string 712 with OK and Cancel: 0 OK or nothing to list, 8 otherwise, 1 for a missing
// argument or a zero count.
int msg_ShowConflictList(HWND pageWindow, DriverContext* context, void* settings, void* printerData,
                         const WORD* ids, WORD count);
