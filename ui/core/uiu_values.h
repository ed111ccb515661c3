// Small stateless helpers of the pages, control classes and dialogs: shown and stored values, units, number
// texts and their parsing, ANSI and UTF-16 conversions, bounded text joins, resource texts and message boxes,
// model capability tests and a few window, file and registry utilities. Texts handed out in a new buffer are
// zero-filled global blocks (GlobalFree).
#pragma once

#include <initializer_list>

#include "settings/text_format.h"
#include "win/types.h"

struct DriverContext;
struct ItemContext;
struct SheetState;
struct UnitFlags;

// ---- Shown and stored values ----------------------------------------------------------------------------------

constexpr int UIU_TO_STORED = 1;          // any other direction converts stored to shown

// Converts by the setting's rule: settings 268, 269, 311, 324 and 1856 store ten times the shown number; the
// byte lanes 392-403 store a power of two at the lane's position and show a level from -4 up. The input is
// read as a 32-bit value for types 4 and 5, else as a 16-bit one. 1 converted; 0 with the input copied for a
// setting without a rule; 0 for a null pointer.
int uiu_ConvertDisplayValue(int direction, WORD settingId, WORD valueType, const void* input, LONG* out);
// Tenths of a millimetre to hundredths of an inch, rounded half away from zero; settings 268, 269 and 324 are
// held to -19..19.
LONG uiu_ToInchUnits(LONG value, WORD settingId);
LONG uiu_FromInchUnits(LONG value);
constexpr int UIU_UNIT_INCH = 1;
// Digits shown after the separator; 1, or 0 (out untouched) for a setting shown without decimals.
int uiu_GetDecimalDigits(WORD settingId, int unit, WORD* digits);
// inch: model capability 34 and a U.S. measurement system in the state; oneDecimal: capability 35 (inch
// values of user paper sizes rounded to tens). 1, 0 for null arguments.
int uiu_GetUnitFlags(const SheetState* state, UnitFlags* flags);

// Margin record {left, top, right, bottom}; edge 0-3 names one field, UIU_ALL_EDGES all four.
constexpr int UIU_ALL_EDGES = 4;
int uiu_SetMarginRect(LONG margins[4], int edge, LONG left, LONG top, LONG right, LONG bottom);
int uiu_GetMarginRect(const LONG margins[4], int edge, LONG* left, LONG* top, LONG* right, LONG* bottom);

// ---- Number texts ---------------------------------------------------------------------------------------------

constexpr DWORD UIU_FIXED_POINT = 0x40;       // required by uiu_FormatFixedPoint
constexpr DWORD UIU_DROP_ZERO_FRACTION = 0x100;
constexpr WORD UIU_MAX_DECIMALS = 9;

// value / 10^digits in a new text sized to its parts: "-" for a negative value with the signed flag, the
// integer part, the decimal separator (string 9241) and the fraction padded to `digits`; with
// UIU_DROP_ZERO_FRACTION a zero fraction is left out. 1, 0 without UIU_FIXED_POINT, for a null out, more than
// UIU_MAX_DECIMALS digits or no memory.
int uiu_FormatFixedPoint(WCHAR** out, WORD digits, int signedFlag, DWORD formatFlags, LONG value);
// Digits > 0: the fixed-point text; 0: the decimal text of the value read in its type (24 characters).
int uiu_FormatNumber(WCHAR** out, WORD digits, int signedFlag, WORD valueType, LONG value);
// An optional sign and 1-10 decimal digits; ten digits may not pass "4294967295" ("-2147483648" with a
// minus). A negative number gives its two's complement. 1, 0 for anything else.
int uiu_ParseDecimal(const char* text, DWORD* value);

// ---- Text conversions and joins ---------------------------------------------------------------------------

// ANSI code page; the length excludes the terminator. 1/0.
int uiu_WideToAnsi(LPCWSTR text, char** out, int* length);
// The length counts the terminator. 1/0.
int uiu_AnsiToWide(const char* text, WCHAR** out, int* length);
// Without best-fit mapping: 0 (nothing handed out) when a character has no exact ANSI form.
int uiu_WideToAnsiExact(LPCWSTR text, char** out, int* length);
// Appends as much of `text` as leaves the buffer at most capacity - 1 characters. 1, 0 for null arguments or
// a capacity below 1.
int uiu_AppendTextLimited(WCHAR* buffer, LPCWSTR text, int capacity);
// The text between the first `open` and the last `close` after it, in a new buffer. 1, 0 for a source
// shorter than 2 characters or a missing delimiter.
int uiu_ExtractDelimitedText(WCHAR** out, int* length, LPCWSTR source, WCHAR open, WCHAR close);
// The part after the last backslash, or the path itself.
LPCWSTR uiu_GetFileName(LPCWSTR path);

// ---- Resource texts and message boxes ----------------------------------------------------------------------

constexpr int UIU_DEFAULT_TEXT_CHARS = 256;
constexpr LONG UIU_NO_STRING = -3;

// A resource string loaded into the buffer (the resource module); the characters copied, 0 when missing.
int uiu_LoadString(UINT id, WCHAR* buffer, int capacity);
// 1 when every placeholder of the format names one of the arguments and takes its kind (string or number).
int uiu_FormatMatchesArgs(LPCWSTR format, const FormatArg* args, int argCount);
// Loads string `id` and formats it through the positional formatter into a new buffer of `capacity`
// characters (0 or less: 256). 1 only when the text is shorter than capacity - 1 characters; 0 with a null
// out for a missing string, a format whose placeholders do not match the arguments or a text that is cut.
// The format filled into a new buffer of `capacity` characters (0: sized to the text); the same rules.
int uiu_FormatTextList(WCHAR** out, int capacity, LPCWSTR format, const FormatArg* args, int argCount);
int uiu_FormatResourceString(void* unused, WCHAR** out, int capacity, UINT id, std::initializer_list<FormatArg> args);
int uiu_FormatResourceStringList(WCHAR** out, int capacity, UINT id, const FormatArg* args, int argCount);
// A number of characters allowed, worded as uiu_FormatResourceString words it: string `exactId` with the one
// length where `minimum` equals `maximum` ("4文字", not "4～4文字"), else (or where `exactId` cannot be made)
// `rangeId` with both; `field`, when not null, leads the numbers.
int uiu_FormatLengthRange(WCHAR** out, int capacity, UINT rangeId, UINT exactId, LPCWSTR field, LONG minimum,
                          LONG maximum);
// "%sには%d～%d文字の半角数字を入力してください。" and its one-length form, for the fields that take digits only.
constexpr UINT UIU_STRING_DIGITS_RANGE = 743;
constexpr UINT UIU_STRING_DIGITS_EXACT = 9433;
// Caption and text by string id (UIU_NO_STRING: the given texts). The box's answer; -1 with nothing shown
// when the caption string is missing or there is no text.
int uiu_ShowMessage(HWND owner, LONG captionId, LPCWSTR caption, UINT style, LONG textId, LPCWSTR text);

// ---- Model, settings and system -------------------------------------------------------------------------------

int uiu_HasModelFlag(const SheetState* state, DWORD capability);
constexpr int UIU_COLOR_MODEL = 1;
constexpr int UIU_MONO_MODEL = 2;
// 1 colour, 2 monochrome, -1 unknown.
int uiu_GetModelColorType(DriverContext* context);
// 1 monochrome output (a monochrome model or ColorMode 270 equal to 1), 2 colour; -1 when the colour type is
// unknown or setting 270 cannot be read.
int uiu_GetOutputColorMode(void* settings, DriverContext* context);
int uiu_ReadItemSetting(const ItemContext* context, WORD settingId, LONG* value);
// Width and length of the user paper slot holding the code. 1, 0 when no slot holds it or a read fails.
int uiu_ReadUserPaperSize(void* settings, void* printerData, LONG code, LONG* width, LONG* length, WORD codeType);
// 1 when the path names a folder; the process's current directory is not touched.
int uiu_DirectoryExists(LPCWSTR path);
// 1 when the root of HKEY_LOCAL_MACHINE opens for writing values; nothing is written.
int uiu_CanWriteMachineRegistry();
// value x LOGPIXELSX ('X') or LOGPIXELSY / 96 on Windows 6.0 and later with a device context, else the value.
DWORD uiu_ScaleForDpi(HDC dc, DWORD value, int axis);
// {control id, value} pairs ended by id 0: the value of the id whose item in the control's parent is it.
LONG uiu_LookupControlValue(const LONG* pairs, HWND control);
