// Operating-system version, locale, user and computer names, clock and time zone, tokens and integrity
// level, administrator rights and environment variables of the Windows layer, each with a test seam.
#pragma once

#include <ctime>

#include "win/records.h"
#include "win/text.h"
#include "win/types.h"

constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_BAD_ARGUMENTS = 160;
constexpr DWORD ERROR_NO_TOKEN = 1008;
constexpr DWORD ERROR_OLD_WIN_VERSION = 1150;
constexpr DWORD ERROR_NO_SUCH_LOGON_SESSION = 1312;

// ---------------------------------------------------------------------------------------------------------
// Operating-system version. Default: Windows 10.0 build 19045, NT platform, workstation.
// ---------------------------------------------------------------------------------------------------------

struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXA) == 156 && offsetof(OSVERSIONINFOEXA, wServicePackMajor) == 148);
using LPOSVERSIONINFOW = OSVERSIONINFOW*;
using LPOSVERSIONINFOA = OSVERSIONINFOA*;
using LPOSVERSIONINFOEXW = OSVERSIONINFOEXW*;
using LPOSVERSIONINFOEXA = OSVERSIONINFOEXA*;

constexpr DWORD VER_MINORVERSION = 0x0000001;
constexpr DWORD VER_MAJORVERSION = 0x0000002;
constexpr DWORD VER_BUILDNUMBER = 0x0000004;
constexpr DWORD VER_PLATFORMID = 0x0000008;
constexpr DWORD VER_SERVICEPACKMINOR = 0x0000010;
constexpr DWORD VER_SERVICEPACKMAJOR = 0x0000020;
constexpr DWORD VER_SUITENAME = 0x0000040;
constexpr DWORD VER_PRODUCT_TYPE = 0x0000080;
constexpr BYTE VER_EQUAL = 1;
constexpr BYTE VER_GREATER = 2;
constexpr BYTE VER_GREATER_EQUAL = 3;
constexpr BYTE VER_LESS = 4;
constexpr BYTE VER_LESS_EQUAL = 5;
constexpr BYTE VER_AND = 6;
constexpr BYTE VER_OR = 7;
constexpr WORD VER_SUITE_SINGLEUSERTS = 0x0100;

// Fills the record whose dwOSVersionInfoSize is that of OSVERSIONINFO or OSVERSIONINFOEX (the W or A form);
// any other size fails with ERROR_INSUFFICIENT_BUFFER, as Windows answers it.
WINBASEAPI BOOL GetVersionExW(LPOSVERSIONINFOW info);
WINBASEAPI BOOL GetVersionExA(LPOSVERSIONINFOA info);
inline BOOL GetVersionExW(LPOSVERSIONINFOEXW info) { return GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(info)); }
inline BOOL GetVersionExA(LPOSVERSIONINFOEXA info) { return GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(info)); }

// Adds the condition for each type bit to the mask.
WINBASEAPI ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition);
// TRUE when the running system meets every tested field. Major, minor and service-pack versions compare as
// one hierarchy (a higher major version is greater whatever the minor). FALSE with ERROR_OLD_WIN_VERSION when
// it does not, ERROR_BAD_ARGUMENTS for an empty type mask or a field without condition.
WINBASEAPI BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, ULONGLONG conditionMask);

// Seams: the version every call answers; plat_SetOsVersionReadable(FALSE) makes GetVersionEx and
// VerifyVersionInfo fail (ERROR_CALL_NOT_IMPLEMENTED); plat_ResetOsVersion restores the default.
WINBASEAPI void plat_SetOsVersion(DWORD major, DWORD minor, DWORD build, DWORD platformId);
WINBASEAPI void plat_SetOsVersionReadable(BOOL readable);
WINBASEAPI void plat_ResetOsVersion();

// ---------------------------------------------------------------------------------------------------------
// Locale. Default: user and system locale en-US (0x0409); the thread locale follows the user locale.
// Known locales: 0x0409 en-US, 0x0809 en-GB, 0x1009 en-CA, 0x0411 ja-JP, 0x0407 de-DE, 0x040C fr-FR,
// 0x0410 it-IT, 0x0C0A es-ES, 0x080A es-MX, 0x0416 pt-BR, 0x0804 zh-CN, 0x0404 zh-TW, 0x0C04 zh-HK,
// 0x0412 ko-KR.
// ---------------------------------------------------------------------------------------------------------

using LCTYPE = DWORD;

constexpr WORD LANG_CHINESE = 0x04;
constexpr WORD LANG_GERMAN = 0x07;
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD LANG_SPANISH = 0x0A;
constexpr WORD LANG_FRENCH = 0x0C;
constexpr WORD LANG_ITALIAN = 0x10;
constexpr WORD LANG_JAPANESE = 0x11;
constexpr WORD LANG_KOREAN = 0x12;
constexpr WORD LANG_PORTUGUESE = 0x16;
constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr WORD SORT_DEFAULT = 0x0;
#define PRIMARYLANGID(lgid) (static_cast<WORD>(lgid) & 0x3FF)
#define SUBLANGID(lgid) (static_cast<WORD>(lgid) >> 10)
#define MAKELCID(lgid, srtid) (static_cast<DWORD>((static_cast<DWORD>(static_cast<WORD>(srtid)) << 16) | static_cast<DWORD>(static_cast<WORD>(lgid))))
#define LANGIDFROMLCID(lcid) (static_cast<WORD>(lcid))

constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000u;
constexpr LCTYPE LOCALE_USE_CP_ACP = 0x40000000u;
constexpr LCTYPE LOCALE_RETURN_NUMBER = 0x20000000u;
constexpr LCTYPE LOCALE_ILANGUAGE = 0x00000001;
constexpr LCTYPE LOCALE_SLANGUAGE = 0x00000002;
constexpr LCTYPE LOCALE_SABBREVLANGNAME = 0x00000003;
constexpr LCTYPE LOCALE_ICOUNTRY = 0x00000005;
constexpr LCTYPE LOCALE_SCOUNTRY = 0x00000006;
constexpr LCTYPE LOCALE_SABBREVCTRYNAME = 0x00000007;
constexpr LCTYPE LOCALE_IDEFAULTLANGUAGE = 0x00000009;
constexpr LCTYPE LOCALE_IDEFAULTCOUNTRY = 0x0000000A;
constexpr LCTYPE LOCALE_IDEFAULTCODEPAGE = 0x0000000B;
constexpr LCTYPE LOCALE_SLIST = 0x0000000C;
constexpr LCTYPE LOCALE_IMEASURE = 0x0000000D;
constexpr LCTYPE LOCALE_SDECIMAL = 0x0000000E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x0000000F;
constexpr LCTYPE LOCALE_IDIGITS = 0x00000011;
constexpr LCTYPE LOCALE_ILZERO = 0x00000012;
constexpr LCTYPE LOCALE_SCURRENCY = 0x00000014;
constexpr LCTYPE LOCALE_SDATE = 0x0000001D;
constexpr LCTYPE LOCALE_STIME = 0x0000001E;
constexpr LCTYPE LOCALE_SSHORTDATE = 0x0000001F;
constexpr LCTYPE LOCALE_IDATE = 0x00000021;
constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x00000059;
constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x0000005A;
constexpr LCTYPE LOCALE_SNAME = 0x0000005C;
constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x00001001;
constexpr LCTYPE LOCALE_SENGCOUNTRY = 0x00001002;
constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x00001004;

WINBASEAPI LCID GetUserDefaultLCID();
WINBASEAPI LCID GetSystemDefaultLCID();
WINBASEAPI LANGID GetUserDefaultLangID();
WINBASEAPI LANGID GetSystemDefaultLangID();
WINBASEAPI LANGID GetUserDefaultUILanguage();
WINBASEAPI LANGID GetSystemDefaultUILanguage();
WINBASEAPI LCID GetThreadLocale();
// Sets the calling thread's locale; FALSE with ERROR_INVALID_PARAMETER for a locale the layer does not know.
WINBASEAPI BOOL SetThreadLocale(LCID locale);

// Size protocol in characters (bytes for the A form) with the terminator: capacity 0 answers the size needed,
// a smaller one fails with ERROR_INSUFFICIENT_BUFFER. LOCALE_RETURN_NUMBER with a numeric (I...) type writes
// the value as a DWORD and answers its size in characters (2; 4 bytes for the A form). FALSE-like 0 with
// ERROR_INVALID_PARAMETER for an unknown locale or a null buffer with a capacity, ERROR_INVALID_FLAGS for an
// unknown type or LOCALE_RETURN_NUMBER with a text type.
WINBASEAPI int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int capacity);
WINBASEAPI int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int capacity);

// Seams. plat_SetUserLocale sets the user default (and UI) locale and the thread locale of threads that did
// not set their own; FALSE for a locale the layer does not know. plat_SetCountryCode overrides the answer to
// LOCALE_ICOUNTRY and LOCALE_IDEFAULTCOUNTRY of every locale (0: the locale's own), so a test can play any
// country. plat_SetLocaleReadable(FALSE) makes every GetLocaleInfo fail with ERROR_INVALID_PARAMETER.
// plat_ResetLocale restores the defaults. The ANSI code page is text.h's (plat_SetACP), not changed here.
WINBASEAPI BOOL plat_SetUserLocale(LCID locale);
WINBASEAPI BOOL plat_SetSystemLocale(LCID locale);
WINBASEAPI void plat_SetCountryCode(DWORD countryCode);
WINBASEAPI void plat_SetLocaleReadable(BOOL readable);
WINBASEAPI void plat_ResetLocale();

// ---------------------------------------------------------------------------------------------------------
// User and computer names. Defaults: "user" on "MIRELPC".
// ---------------------------------------------------------------------------------------------------------

constexpr DWORD UNLEN = 256;
constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;

// *size: capacity in characters (bytes for A) with the terminator; on success the characters written with the
// terminator. Too small: FALSE, ERROR_INSUFFICIENT_BUFFER and the size needed with the terminator.
WINBASEAPI BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
WINBASEAPI BOOL GetUserNameA(LPSTR buffer, LPDWORD size);
// *size: capacity with the terminator; on success the characters written WITHOUT the terminator. Too small:
// FALSE, ERROR_BUFFER_OVERFLOW and the size needed with the terminator (as documented for this call).
WINBASEAPI BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);
WINBASEAPI BOOL GetComputerNameA(LPSTR buffer, LPDWORD size);

// Seams: null restores the default; plat_FailUserName / plat_FailComputerName make the calls fail
// (ERROR_NO_SUCH_LOGON_SESSION / ERROR_NOT_SUPPORTED).
WINBASEAPI void plat_SetUserName(LPCWSTR name);
WINBASEAPI void plat_SetComputerName(LPCWSTR name);
WINBASEAPI void plat_FailUserName(BOOL fail);
WINBASEAPI void plat_FailComputerName(BOOL fail);

// ---------------------------------------------------------------------------------------------------------
// Clock and time zone. FILETIME counts 100 ns since 1601-01-01 UTC. One clock drives every call below: the
// host's, or a frozen one that a test sets and moves. The time zone is a fixed offset (no daylight saving),
// UTC by default.
// ---------------------------------------------------------------------------------------------------------

using PFILETIME = FILETIME*;
using LPFILETIME = FILETIME*;
using LPSYSTEMTIME = SYSTEMTIME*;

WINBASEAPI void GetSystemTime(LPSYSTEMTIME time);
WINBASEAPI void GetLocalTime(LPSYSTEMTIME time);
WINBASEAPI void GetSystemTimeAsFileTime(LPFILETIME time);
// FALSE with ERROR_INVALID_PARAMETER for a FILETIME beyond 0x7FFFFFFFFFFFFFFF or a SYSTEMTIME field out of
// range (year 1601-30827, month, day of that month, hour, minute, second, milliseconds; the day of the week
// is ignored on input and computed on output).
WINBASEAPI BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
WINBASEAPI BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
WINBASEAPI BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
WINBASEAPI BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
// -1, 0 or 1.
WINBASEAPI LONG CompareFileTime(const FILETIME* a, const FILETIME* b);
// Milliseconds since the system started; the 32-bit form wraps after 49.7 days.
WINBASEAPI DWORD GetTickCount();
WINBASEAPI ULONGLONG GetTickCount64();

// Fills the buffer with random bytes from the system's generator; FALSE when it cannot (nothing is promised of
// the buffer then).
WINBASEAPI BOOLEAN RtlGenRandom(PVOID buffer, ULONG length);

// The run-time library's time functions on 64-bit time (seconds since 1970-01-01 UTC), under the names the
// run-time library exports them by (its time, localtime_s and mktime are inline forwarders to these); they
// read the one clock and time zone above.
// _time64: now, also into *destTime when it is given.
// _localtime64_s: the broken-down local time of *sourceTime (tm_isdst 0); 0, or EINVAL (errno set) for a null
// record (left alone), a null time, or a time before 1970 or beyond 3000-12-31 23:59:59 UTC (every field -1).
// _mktime64: normalises the fields of a local broken-down time (a day of month 32 becomes the next month), fills
// tm_wday and tm_yday and answers its time; -1 when it lies outside that range (EINVAL for a null record).
using __time64_t = LONGLONG;
using errno_t = int;
WINBASEAPI __time64_t _time64(__time64_t* destTime);
WINBASEAPI errno_t _localtime64_s(struct tm* tmDest, const __time64_t* sourceTime);
WINBASEAPI __time64_t _mktime64(struct tm* timeptr);

// Seams: freeze the clock at seconds since 1970 UTC plus milliseconds; move the frozen clock (ticks move
// with it); return to the host clock. The time-zone offset is local minus UTC in minutes (+540 for Japan).
WINBASEAPI void plat_SetClock(LONGLONG seconds, DWORD milliseconds);
WINBASEAPI void plat_AdvanceClock(ULONGLONG milliseconds);
WINBASEAPI void plat_ClearClock();
WINBASEAPI void plat_SetTimeZoneOffset(LONG minutes);

// ---------------------------------------------------------------------------------------------------------
// Process and thread pseudo handles, tokens, integrity level, administrator rights.
// ---------------------------------------------------------------------------------------------------------

constexpr DWORD TOKEN_QUERY = 0x0008;
constexpr DWORD TOKEN_QUERY_SOURCE = 0x0010;
constexpr DWORD TOKEN_IMPERSONATE = 0x0004;
constexpr DWORD TOKEN_DUPLICATE = 0x0002;
constexpr DWORD TOKEN_READ = 0x00020008;

enum TOKEN_INFORMATION_CLASS : int {
  TokenUser = 1,
  TokenGroups = 2,
  TokenElevation = 20,
  TokenIntegrityLevel = 25,
};

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
// A security identifier: revision, sub-authority count, authority, then that many 32-bit sub-authorities.
struct SID {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[1];
};
static_assert(sizeof(SID) == 12 && offsetof(SID, SubAuthority) == 8);
using PSID = void*;
using PUCHAR = UCHAR*;
struct SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
};
struct TOKEN_MANDATORY_LABEL {
  SID_AND_ATTRIBUTES Label;
};
struct TOKEN_ELEVATION {
  DWORD TokenIsElevated;
};
static_assert(sizeof(TOKEN_MANDATORY_LABEL) == (sizeof(void*) == 8 ? 16 : 8));

constexpr BYTE SID_REVISION = 1;
constexpr BYTE SECURITY_MANDATORY_LABEL_AUTHORITY_BYTE = 16;  // the authority {0,0,0,0,0,16}
constexpr DWORD SE_GROUP_INTEGRITY = 0x00000020;
constexpr DWORD SECURITY_MANDATORY_UNTRUSTED_RID = 0x0000;
constexpr DWORD SECURITY_MANDATORY_LOW_RID = 0x1000;
constexpr DWORD SECURITY_MANDATORY_MEDIUM_RID = 0x2000;
constexpr DWORD SECURITY_MANDATORY_MEDIUM_PLUS_RID = 0x2100;
constexpr DWORD SECURITY_MANDATORY_HIGH_RID = 0x3000;
constexpr DWORD SECURITY_MANDATORY_SYSTEM_RID = 0x4000;

// Pseudo handles: (HANDLE)-1 and (HANDLE)-2; closing them is not needed.
WINBASEAPI HANDLE GetCurrentProcess();
WINBASEAPI HANDLE GetCurrentThread();

// Other processes, as far as a caller needs to tell whether one still runs. OpenProcess answers a kernel handle
// (closed with CloseHandle) or null with ERROR_INVALID_PARAMETER when no process has the id. GetProcessTimes
// gives the creation time (stable for the life of a process, so an id reused by a later process shows another
// time); the other three times are zero. GetExitCodeProcess answers STILL_ACTIVE while the process runs and 0
// once it has ended (its own code is not known here). GetCurrentProcess() is taken too.
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
constexpr DWORD STILL_ACTIVE = 259;
WINBASEAPI HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
WINBASEAPI BOOL GetProcessTimes(HANDLE process, LPFILETIME creationTime, LPFILETIME exitTime, LPFILETIME kernelTime,
                                LPFILETIME userTime);
WINBASEAPI BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

// Token handles are kernel handles, closed with CloseHandle. OpenProcessToken takes GetCurrentProcess();
// OpenThreadToken takes GetCurrentThread() and fails with ERROR_NO_TOKEN while the thread does not
// impersonate (see plat_SetThreadIntegrity). Other handles: ERROR_INVALID_HANDLE.
WINBASEAPI BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token);
WINBASEAPI BOOL OpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, PHANDLE token);
// TokenIntegrityLevel: a TOKEN_MANDATORY_LABEL followed by its SID (one sub-authority, the integrity RID);
// TokenElevation: TOKEN_ELEVATION from the administrator seam. Size protocol: *returnLength gets the bytes
// needed; too small fails with ERROR_INSUFFICIENT_BUFFER. Other classes: ERROR_INVALID_PARAMETER.
WINBASEAPI BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info, DWORD length,
                                    PDWORD returnLength);
WINBASEAPI BOOL IsValidSid(PSID sid);
WINBASEAPI DWORD GetLengthSid(PSID sid);
WINBASEAPI PUCHAR GetSidSubAuthorityCount(PSID sid);
WINBASEAPI PDWORD GetSidSubAuthority(PSID sid, DWORD index);

// Seams: the RID of the process token's integrity label (default SECURITY_MANDATORY_MEDIUM_RID); the calling
// thread's impersonation token with that RID (a negative value: the thread does not impersonate, the
// default); plat_FailTokens(TRUE) makes OpenProcessToken and OpenThreadToken fail with ERROR_ACCESS_DENIED.
WINBASEAPI void plat_SetIntegrityLevel(DWORD rid);
WINBASEAPI void plat_SetThreadIntegrity(LONG rid);
WINBASEAPI void plat_FailTokens(BOOL fail);

// Whether the caller has administrator rights, as the spooler's access checks ask (default TRUE: the host
// plays the spooler and an installing administrator).
WINBASEAPI void plat_SetAdministrator(BOOL administrator);
WINBASEAPI BOOL plat_IsAdministrator();

// ---------------------------------------------------------------------------------------------------------
// Environment variables of the layer's own Windows environment (not the host's): SystemRoot, windir,
// SystemDrive, TEMP, TMP, USERPROFILE, APPDATA, LOCALAPPDATA, ProgramFiles, ProgramData, ALLUSERSPROFILE,
// USERNAME, COMPUTERNAME, OS. Names match case-insensitively.
// ---------------------------------------------------------------------------------------------------------

// Success: the characters written without the terminator. Too small: the size needed with the terminator.
// Missing: 0 with ERROR_ENVVAR_NOT_FOUND.
WINBASEAPI DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// A null value deletes the variable.
WINBASEAPI BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
// Replaces each %NAME% of a known variable; unknown ones stay as written. Answers the characters needed with
// the terminator; the result is written only when it fits in size. 0 with ERROR_INVALID_PARAMETER for a
// null source.
WINBASEAPI DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
