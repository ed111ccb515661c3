// UTF-16 string helpers, code pages and their conversions, and the wsprintf family of the Windows layer.
#pragma once

#include <cstdarg>
#include <cstddef>
// The standard library takes the addresses of the C wide-text functions (std::stol over std::wstring): it must
// see them before the char16_t overloads below are declared, or the names become ambiguous there.
#include <cwchar>
#include <string>

#include "win/types.h"

// ---------------------------------------------------------------------------------------------------------
// Code pages
// ---------------------------------------------------------------------------------------------------------

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_SYMBOL = 42;
constexpr UINT CP_UTF7 = 65000;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_COMPOSITE = 0x00000002;
constexpr DWORD MB_USEGLYPHCHARS = 0x00000004;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;

constexpr DWORD WC_DISCARDNS = 0x00000010;
constexpr DWORD WC_SEPCHARS = 0x00000020;
constexpr DWORD WC_DEFAULTCHAR = 0x00000040;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
constexpr DWORD WC_COMPOSITECHECK = 0x00000200;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

constexpr UINT MAX_LEADBYTES = 12;
constexpr UINT MAX_DEFAULTCHAR = 2;

struct CPINFO {
  UINT MaxCharSize;                  // bytes of the longest character
  BYTE DefaultChar[MAX_DEFAULTCHAR]; // what WideCharToMultiByte writes for an unmappable character
  BYTE LeadByte[MAX_LEADBYTES];      // pairs of inclusive lead-byte ranges, ended by a 0,0 pair
};
using LPCPINFO = CPINFO*;
static_assert(sizeof(CPINFO) == 20);
static_assert(offsetof(CPINFO, DefaultChar) == 4 && offsetof(CPINFO, LeadByte) == 6);

// The ANSI code page of the process: 932 unless plat_SetACP (or plat_SelectLocale) chose another.
WINBASEAPI UINT GetACP();
// The OEM code page that goes with the ANSI one: 437 for 1252, 932 for 932, 65001 for 65001.
WINBASEAPI UINT GetOEMCP();
// Sets the ANSI (and with it the OEM) code page of the process, for tests and hosts that play a different
// system locale. FALSE with ERROR_INVALID_PARAMETER for a code page that is not installed.
WINBASEAPI BOOL plat_SetACP(UINT codePage);

// Installed code pages: 1252, 437, 932 (through iconv), 65001; plus CP_ACP, CP_OEMCP and CP_THREAD_ACP.
// GetCPInfo fails with ERROR_INVALID_PARAMETER for a code page that is not installed.
WINBASEAPI BOOL IsValidCodePage(UINT codePage);
WINBASEAPI BOOL GetCPInfo(UINT codePage, LPCPINFO info);
WINBASEAPI BOOL IsDBCSLeadByte(BYTE testChar);
WINBASEAPI BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);

// Counts are in bytes and characters; -1 as the source length converts through the terminator and counts it.
// Size protocol: destination capacity 0 answers the count needed; a capacity too small answers 0 with
// ERROR_INSUFFICIENT_BUFFER (the buffer then holds what fitted). MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS
// turn an invalid or unmappable sequence into 0 with ERROR_NO_UNICODE_TRANSLATION. Bad arguments answer 0 with
// ERROR_INVALID_PARAMETER, flags the code page does not take 0 with ERROR_INVALID_FLAGS.
WINBASEAPI int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                                   LPWSTR wide, int wideCapacity);
// defaultChar (null: the code page's own) replaces characters the code page lacks, and *usedDefaultChar
// tells whether that happened; both must be null for CP_UTF8.
WINBASEAPI int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                                   int multiByteCapacity, LPCSTR defaultChar, LPBOOL usedDefaultChar);

// ---------------------------------------------------------------------------------------------------------
// Windows string functions
// ---------------------------------------------------------------------------------------------------------

constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_INVARIANT = 0x007F;
constexpr DWORD NORM_IGNORECASE = 0x00000001;
constexpr DWORD NORM_IGNORENONSPACE = 0x00000002;
constexpr DWORD NORM_IGNORESYMBOLS = 0x00000004;
constexpr DWORD NORM_IGNOREKANATYPE = 0x00010000;
constexpr DWORD NORM_IGNOREWIDTH = 0x00020000;
constexpr DWORD SORT_STRINGSORT = 0x00001000;
constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;

// Lengths in characters without the terminator; a null string has length 0.
WINBASEAPI int lstrlenW(LPCWSTR s);
WINBASEAPI int lstrlenA(LPCSTR s);
WINBASEAPI LPWSTR lstrcpyW(LPWSTR dest, LPCWSTR src);
WINBASEAPI LPSTR lstrcpyA(LPSTR dest, LPCSTR src);
// Copies at most maxLength - 1 characters and always terminates (nothing is written for maxLength 0).
WINBASEAPI LPWSTR lstrcpynW(LPWSTR dest, LPCWSTR src, int maxLength);
WINBASEAPI LPSTR lstrcpynA(LPSTR dest, LPCSTR src, int maxLength);
WINBASEAPI LPWSTR lstrcatW(LPWSTR dest, LPCWSTR src);
WINBASEAPI LPSTR lstrcatA(LPSTR dest, LPCSTR src);
// Negative, 0 or positive. Case first folds (a < B), then lower case sorts before upper case (a < A).
WINBASEAPI int lstrcmpW(LPCWSTR a, LPCWSTR b);
WINBASEAPI int lstrcmpA(LPCSTR a, LPCSTR b);
WINBASEAPI int lstrcmpiW(LPCWSTR a, LPCWSTR b);
WINBASEAPI int lstrcmpiA(LPCSTR a, LPCSTR b);
// CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN; 0 with ERROR_INVALID_PARAMETER for a null string or a
// length below -1, 0 with ERROR_INVALID_FLAGS for unknown flags. A length of -1 means up to the terminator.
WINBASEAPI int CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int aLength, LPCWSTR b, int bLength);
WINBASEAPI int CompareStringA(LCID locale, DWORD flags, LPCSTR a, int aLength, LPCSTR b, int bLength);

// A string is changed in place and returned; a "pointer" whose high bits are zero is one character and the
// converted character comes back the same way.
WINBASEAPI LPWSTR CharUpperW(LPWSTR s);
WINBASEAPI LPWSTR CharLowerW(LPWSTR s);
WINBASEAPI LPSTR CharUpperA(LPSTR s);
WINBASEAPI LPSTR CharLowerA(LPSTR s);
// Converts length characters in place (terminators included) and answers the count.
WINBASEAPI DWORD CharUpperBuffW(LPWSTR s, DWORD length);
WINBASEAPI DWORD CharLowerBuffW(LPWSTR s, DWORD length);
WINBASEAPI BOOL IsCharUpperW(WCHAR c);
WINBASEAPI BOOL IsCharLowerW(WCHAR c);
WINBASEAPI BOOL IsCharAlphaW(WCHAR c);
WINBASEAPI BOOL IsCharAlphaNumericW(WCHAR c);
// Steps over one character of the ANSI code page (a lead byte and its trail byte are one); never past the
// terminator, never before start.
WINBASEAPI LPSTR CharNextA(LPCSTR current);
WINBASEAPI LPSTR CharPrevA(LPCSTR start, LPCSTR current);
WINBASEAPI LPSTR CharNextExA(WORD codePage, LPCSTR current, DWORD flags);
WINBASEAPI LPSTR CharPrevExA(WORD codePage, LPCSTR start, LPCSTR current, DWORD flags);
WINBASEAPI LPWSTR CharNextW(LPCWSTR current);
WINBASEAPI LPWSTR CharPrevW(LPCWSTR start, LPCWSTR current);

// ---------------------------------------------------------------------------------------------------------
// wsprintf: %c %C %d %i %u %x %X %s %S %p %%, flags '-' '0' '#', width, precision, 'h' 'l' 'I64' prefixes,
// no floating point. In the W form %s takes LPCWSTR and %S an ANSI string; the reverse in the A form ('h'
// forces ANSI, 'l' wide). Output stops at 1024 characters with the terminator. Answers the characters written
// without the terminator.
// ---------------------------------------------------------------------------------------------------------

constexpr int WSPRINTF_LIMIT = 1024;

WINBASEAPI int wsprintfW(LPWSTR out, LPCWSTR format, ...);
WINBASEAPI int wvsprintfW(LPWSTR out, LPCWSTR format, va_list args);
WINBASEAPI int wsprintfA(LPSTR out, LPCSTR format, ...);
WINBASEAPI int wvsprintfA(LPSTR out, LPCSTR format, va_list args);
// Bounded forms: capacity counts characters with the terminator; output is cut to capacity - 1 characters
// and terminated. -1 for a null buffer, a null format or a capacity below 1.
WINBASEAPI int wnsprintfW(LPWSTR out, int capacity, LPCWSTR format, ...);
WINBASEAPI int wvnsprintfW(LPWSTR out, int capacity, LPCWSTR format, va_list args);
WINBASEAPI int wnsprintfA(LPSTR out, int capacity, LPCSTR format, ...);
WINBASEAPI int wvnsprintfA(LPSTR out, int capacity, LPCSTR format, va_list args);

// ---------------------------------------------------------------------------------------------------------
// Run-time library helpers on UTF-16 strings (C++ linkage, overloads on char16_t so that they never clash with
// the C library's wchar_t functions). The _s functions answer an errno_t, never write past the element count
// they are given, and write an empty string when the result does not fit (ERANGE) or an argument is bad
// (EINVAL, when there is a buffer to write to).
// ---------------------------------------------------------------------------------------------------------

#define MIREL_CRT __attribute__((visibility("default")))

using errno_t = int;
constexpr std::size_t _TRUNCATE = static_cast<std::size_t>(-1);
constexpr errno_t STRUNCATE = 80;

MIREL_CRT std::size_t wcslen(const WCHAR* s);
MIREL_CRT std::size_t wcsnlen(const WCHAR* s, std::size_t maxCount);
MIREL_CRT errno_t wcscpy_s(WCHAR* dest, std::size_t destCount, const WCHAR* src);
// count _TRUNCATE copies what fits and answers STRUNCATE when it had to cut.
MIREL_CRT errno_t wcsncpy_s(WCHAR* dest, std::size_t destCount, const WCHAR* src, std::size_t count);
MIREL_CRT errno_t wcscat_s(WCHAR* dest, std::size_t destCount, const WCHAR* src);
MIREL_CRT errno_t wcsncat_s(WCHAR* dest, std::size_t destCount, const WCHAR* src, std::size_t count);
MIREL_CRT int wcscmp(const WCHAR* a, const WCHAR* b);
MIREL_CRT int wcsncmp(const WCHAR* a, const WCHAR* b, std::size_t count);
// Case folds A-Z only, as the run-time library does in the "C" locale.
MIREL_CRT int _wcsicmp(const WCHAR* a, const WCHAR* b);
MIREL_CRT int _wcsnicmp(const WCHAR* a, const WCHAR* b, std::size_t count);
MIREL_CRT const WCHAR* wcschr(const WCHAR* s, WCHAR c);
MIREL_CRT WCHAR* wcschr(WCHAR* s, WCHAR c);
MIREL_CRT const WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
MIREL_CRT WCHAR* wcsrchr(WCHAR* s, WCHAR c);
MIREL_CRT const WCHAR* wcsstr(const WCHAR* s, const WCHAR* find);
MIREL_CRT WCHAR* wcsstr(WCHAR* s, const WCHAR* find);
// Decimal with optional blanks and sign; out-of-range values clamp (and set errno to ERANGE).
MIREL_CRT int _wtoi(const WCHAR* s);
MIREL_CRT LONG _wtol(const WCHAR* s);
MIREL_CRT LONGLONG _wtoi64(const WCHAR* s);
// As strtol on a 32-bit long: base 0 or 2-36, clamping with ERANGE, *end past the digits (or s when none).
MIREL_CRT LONG wcstol(const WCHAR* s, WCHAR** end, int base);
MIREL_CRT ULONG wcstoul(const WCHAR* s, WCHAR** end, int base);
// Radix 2-36; a negative value has a sign only in radix 10 (elsewhere its 32-bit pattern is written).
MIREL_CRT errno_t _itow_s(int value, WCHAR* buffer, std::size_t count, int radix);
MIREL_CRT errno_t _ltow_s(LONG value, WCHAR* buffer, std::size_t count, int radix);
MIREL_CRT errno_t _ultow_s(ULONG value, WCHAR* buffer, std::size_t count, int radix);
MIREL_CRT errno_t _i64tow_s(LONGLONG value, WCHAR* buffer, std::size_t count, int radix);
MIREL_CRT errno_t _ui64tow_s(ULONGLONG value, WCHAR* buffer, std::size_t count, int radix);
MIREL_CRT errno_t _wcsupr_s(WCHAR* s, std::size_t count);
MIREL_CRT errno_t _wcslwr_s(WCHAR* s, std::size_t count);

// Array forms that take the element count from the array.
template <std::size_t N>
errno_t wcscpy_s(WCHAR (&dest)[N], const WCHAR* src) { return wcscpy_s(dest, N, src); }
template <std::size_t N>
errno_t wcsncpy_s(WCHAR (&dest)[N], const WCHAR* src, std::size_t count) { return wcsncpy_s(dest, N, src, count); }
template <std::size_t N>
errno_t wcscat_s(WCHAR (&dest)[N], const WCHAR* src) { return wcscat_s(dest, N, src); }
template <std::size_t N>
errno_t _itow_s(int value, WCHAR (&buffer)[N], int radix) { return _itow_s(value, buffer, N, radix); }
template <std::size_t N>
errno_t _ultow_s(ULONG value, WCHAR (&buffer)[N], int radix) { return _ultow_s(value, buffer, N, radix); }

#undef MIREL_CRT
