// Checks of typed texts measured in bytes of the ANSI code page: character classes from resource byte lists,
// the number rules (sign, one decimal separator, fraction digits), byte lengths, cuts that never split a
// double-byte character, and the live byte limit of an edit or combo box.
#pragma once

#include "win/types.h"

// Validation flags.
constexpr WORD UIU_TEXT_NUMBER = 0x1;         // a leading sign is handled by the next two flags
constexpr WORD UIU_TEXT_DROP_SIGN = 0x10;     // the sign is removed before the character checks
constexpr WORD UIU_TEXT_REFUSE_SIGN = 0x20;   // a signed text fails
constexpr WORD UIU_TEXT_DECIMAL = 0x40;       // one decimal separator allowed
constexpr WORD UIU_TEXT_NO_BLANK = 0x100;     // an all-blank text fails
constexpr WORD UIU_TEXT_ALLOW_EMPTY = 0x200;  // an empty text passes; fraction digits are not limited

// Resource strings of the rules.
constexpr UINT UIU_STRING_DOUBLE_BLANK = 9236;
constexpr UINT UIU_STRING_PLUS = 9239;
constexpr UINT UIU_STRING_MINUS = 9240;
constexpr UINT UIU_STRING_DECIMAL = 9241;

// A new zero-filled byte list (GlobalFree) from a zero-terminated list of string ids whose texts hold
// hexadecimal byte values; it always ends in four zero bytes. Null for a null id list or no memory.
[[nodiscard]] BYTE* uiu_LoadByteList(const LONG* stringIds);
// Hexadecimal values separated by one character each (blanks and tabs before a separator skipped); stores the
// low byte of each when `out` is given (at most `capacity` bytes) and answers the number of values.
int uiu_ParseHexByteList(LPCWSTR text, BYTE* out, int capacity);
// 1 when the text passes the classes and the flags; each id list may be null (no check of that kind).
int uiu_ValidateTextChars(LPCWSTR text, const LONG* singleRanges, const LONG* doubleRanges,
                          const LONG* singleForbidden, const LONG* doubleForbidden, WORD flags, WORD maxFraction);
// The number step on an ANSI text of *length bytes: the sign and separator rules; what is left goes to `out`
// (`capacity` bytes, at least *length + 1) and *length is lowered to its size. 1 when something is left.
int uiu_PrepareNumberText(WORD flags, WORD maxFraction, const char* text, int* length, char* out, int capacity);
// ANSI bytes of the text; 0 when a character has no exact ANSI form.
WORD uiu_GetAnsiByteLength(LPCWSTR text);
// Cuts the text in place so that its ANSI form holds at most `limit` bytes, never inside a double-byte
// character. 1 (with *cut), 0 when the text has no exact ANSI form.
int uiu_TruncateToBytes(WORD limit, WCHAR* text, int* cut);

// Control kinds of uiu_LimitTextBytes and its answers.
constexpr int UIU_CONTROL_COMBO = 1;
constexpr int UIU_CONTROL_EDIT = 4;
constexpr int UIU_LIMIT_VALID = 0;
constexpr int UIU_LIMIT_RESTORED = 1;
constexpr int UIU_LIMIT_CUT = 2;
// Holds the control's text to `limit` ANSI bytes: a longer text is cut and written back (2); a text without an
// exact ANSI form loses just the characters that have none when a fallback is given, and is replaced by the
// fallback when nothing else is left; without one, in an edit control, the edit is undone (1); a valid text goes
// to *out when given (GlobalFree) (0). -1 for another kind or no memory.
int uiu_LimitTextBytes(HWND dialog, int controlId, WORD limit, LPCWSTR fallback, WCHAR** out, int kind);
