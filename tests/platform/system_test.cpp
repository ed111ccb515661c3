// Version, locale, names, clock, tokens and environment of the Windows layer, through their seams.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "win/handles.h"
#include "tests/platform/western_system.h"
#include "win/layer.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// Every test leaves the seams as it found them: the defaults.
class SystemTest : public ::testing::Test {
 protected:
  // GoogleTest runs this even when a fatal ASSERT has ended the test early, so the tests below can
  // switch a seam and return without undoing it. Environment variables are not reset here, so a
  // test that changes them has to put them back itself.
  void TearDown() override
  {
    plat_ResetOsVersion();
    plat_ResetLocale();
    plat_ClearClock();
    plat_SetTimeZoneOffset(0);
    plat_SetUserName(nullptr);
    plat_SetComputerName(nullptr);
    plat_FailUserName(FALSE);
    plat_FailComputerName(FALSE);
    plat_SetIntegrityLevel(SECURITY_MANDATORY_MEDIUM_RID);
    // Minus one stands for a thread with no token of its own. The setting is per thread, and it
    // reaches the right one because the fixture's teardown runs on the thread that ran the test
    // body.
    plat_SetThreadIntegrity(-1);
    plat_FailTokens(FALSE);
    plat_SetAdministrator(TRUE);
  }
};

// Makes EXPECT_EQ compare characters, where two raw pointers would compare addresses. The text
// must be non-null and zero-terminated.
std::u16string Str(const WCHAR* s)
{
  return std::u16string(s);
}

// ---- version ----

TEST_F(SystemTest, GetVersionExTakesOnlyTheTwoRecordSizes)
{
  struct Case {
    DWORD size;
    BOOL ok;
  };
  // The size field is how the call tells which record it was given, so it must match one of the
  // two wide sizes exactly. Zero, the shorter ANSI record and four bytes too many are all refused.
  const Case wide[] = {{sizeof(OSVERSIONINFOW), TRUE}, {sizeof(OSVERSIONINFOEXW), TRUE}, {0, FALSE},
                       {sizeof(OSVERSIONINFOA), FALSE}, {sizeof(OSVERSIONINFOEXW) + 4, FALSE}};
  for (const Case& c : wide) {
    SCOPED_TRACE(c.size);
    OSVERSIONINFOEXW v{};
    // The fill makes untouched fields visible: wProductType still reads 0xCD after a call with the
    // short size. The size field has to be set after it, or the fill would overwrite it.
    std::memset(&v, 0xCD, sizeof(v));
    v.dwOSVersionInfoSize = c.size;
    SetLastError(0);
    EXPECT_EQ(GetVersionExW(&v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v.dwMajorVersion, 10u);
      EXPECT_EQ(v.dwMinorVersion, 0u);
      EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
      EXPECT_EQ(v.szCSDVersion[0], 0);
      EXPECT_EQ(v.dwOSVersionInfoSize, c.size);
      // The short form leaves the extended fields alone.
      EXPECT_EQ(v.wProductType, c.size == sizeof(OSVERSIONINFOEXW) ? VER_NT_WORKSTATION : 0xCD);
    } else {
      EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    }
  }
  OSVERSIONINFOEXA a{};
  a.dwOSVersionInfoSize = sizeof(a);
  EXPECT_TRUE(GetVersionExA(&a));
  EXPECT_EQ(a.dwBuildNumber, 19045u);
  // The ANSI call has its own pair of sizes. The wide record is larger because its szCSDVersion
  // holds 128 two-byte characters, so its size is refused here.
  a.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  EXPECT_FALSE(GetVersionExA(&a));

  plat_SetOsVersionReadable(FALSE);
  // The brace sets the first member, dwOSVersionInfoSize, and zeroes the rest. The size is
  // therefore valid, and the failure comes from the seam alone.
  OSVERSIONINFOW v{sizeof(v)};
  EXPECT_FALSE(GetVersionExW(&v));
}

TEST_F(SystemTest, VerifyVersionComparesMajorMinorAsOneNumber)
{
  struct Case {
    DWORD sysMajor, sysMinor, major, minor;
    BYTE condition;
    BOOL expected;
  };
  // The system's version is the left operand. For 6.0 against 5.9 the answer is TRUE although
  // minor 0 is below 9, and for 5.2 against 6.0 it is FALSE although minor 2 is above 0. Comparing
  // each part separately would get the first of these wrong.
  const Case cases[] = {
      {10, 0, 5, 1, VER_GREATER_EQUAL, TRUE},  {10, 0, 6, 2, VER_GREATER_EQUAL, TRUE},
      {10, 0, 10, 0, VER_GREATER_EQUAL, TRUE}, {10, 0, 10, 1, VER_GREATER_EQUAL, FALSE},
      {6, 1, 6, 2, VER_GREATER_EQUAL, FALSE},  {5, 2, 6, 0, VER_GREATER_EQUAL, FALSE},
      {6, 0, 5, 9, VER_GREATER_EQUAL, TRUE},   {6, 0, 6, 0, VER_GREATER, FALSE},
      {6, 0, 6, 0, VER_EQUAL, TRUE},           {6, 1, 6, 0, VER_LESS, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sysMajor << "." << c.sysMinor << " vs " << c.major << "." << c.minor);
    // The build number 1000 plays no part, since the type mask passed below names only the major
    // and minor versions.
    plat_SetOsVersion(c.sysMajor, c.sysMinor, 1000, VER_PLATFORM_WIN32_NT);
    OSVERSIONINFOEXW v{sizeof(v)};
    v.dwMajorVersion = c.major;
    v.dwMinorVersion = c.minor;
    // Each call returns a new mask with one more condition added, so the second call must start
    // from the first one's result or the condition for the major version would be lost.
    ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, c.condition);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, c.condition);
    SetLastError(0);
    EXPECT_EQ(VerifyVersionInfoW(&v, VER_MAJORVERSION | VER_MINORVERSION, mask), c.expected);
    if (!c.expected) {
      EXPECT_EQ(GetLastError(), ERROR_OLD_WIN_VERSION);
    }
  }
  // Two malformed requests: one names no field to compare, the other asks for the minor version
  // without a condition for it. Both report ERROR_BAD_ARGUMENTS, which keeps them apart from a
  // comparison that merely came out false.
  OSVERSIONINFOEXW v{sizeof(v)};
  EXPECT_FALSE(VerifyVersionInfoW(&v, 0, VerSetConditionMask(0, VER_MAJORVERSION, VER_EQUAL)));
  EXPECT_EQ(GetLastError(), ERROR_BAD_ARGUMENTS);
  EXPECT_FALSE(VerifyVersionInfoW(&v, VER_MAJORVERSION | VER_MINORVERSION,
                                  VerSetConditionMask(0, VER_MAJORVERSION, VER_EQUAL)));
  EXPECT_EQ(GetLastError(), ERROR_BAD_ARGUMENTS);
  plat_SetOsVersionReadable(FALSE);
  // The requested major version is still 0, which any system version would satisfy, so only the
  // unreadable version can make this fail.
  EXPECT_FALSE(VerifyVersionInfoW(&v, VER_MAJORVERSION, VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL)));
}

// ---- locale ----

TEST_F(SystemTest, LocaleAnswersByLocaleAndType)
{
  const platformtest::WesternSystem western;  // the Western code page's bytes
  struct Case {
    LCID locale;
    LCTYPE type;
    const char16_t* expected;
  };
  // The rows mix the two default locales with explicit ones. In the last row LOCALE_NOUSEROVERRIDE
  // is a flag added to the type, and the country code must come back as if it were absent.
  const Case cases[] = {
      {LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, u"1"},
      {LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, u"US"},
      {LOCALE_USER_DEFAULT, LOCALE_IMEASURE, u"1"},
      {LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, u"1252"},
      {0x0409, LOCALE_IDEFAULTCODEPAGE, u"437"},
      {0x0409, LOCALE_ILANGUAGE, u"0409"},
      {0x0411, LOCALE_ICOUNTRY, u"81"},
      {0x0411, LOCALE_IDEFAULTANSICODEPAGE, u"932"},
      {0x0411, LOCALE_SISO639LANGNAME, u"ja"},
      {0x0411, LOCALE_IDATE, u"2"},
      {0x0407, LOCALE_SDECIMAL, u","},
      {0x0407, LOCALE_STHOUSAND, u"."},
      {0x0407, LOCALE_IMEASURE, u"0"},
      {MAKELCID(0x0C04, SORT_DEFAULT), LOCALE_ICOUNTRY, u"852"},
      {0x0416, LOCALE_ICOUNTRY | LOCALE_NOUSEROVERRIDE, u"55"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.locale << " " << c.type);
    WCHAR buf[64] = {};
    const int n = GetLocaleInfoW(c.locale, c.type, buf, 64);
    EXPECT_EQ(Str(buf), c.expected);
    // The returned length counts the terminator, so "1" answers 2 and "1252" answers 5.
    EXPECT_EQ(n, static_cast<int>(Str(c.expected).size()) + 1);
  }
}

TEST_F(SystemTest, LocaleSizeProtocolNumbersAndErrors)
{
  // A null buffer with capacity 0 asks for the size needed: two letters of the country name and
  // the terminator make 3. A buffer of 2 would hold the letters but not the terminator, so the
  // next call fails.
  EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_SISO3166CTRYNAME, nullptr, 0), 3);
  WCHAR small[2];
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_SISO3166CTRYNAME, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  DWORD number = 0;
  // With LOCALE_RETURN_NUMBER the buffer receives a binary DWORD, but capacity and result are
  // still counted in characters. Four bytes are 2 wide characters here and 4 narrow ones in the
  // ANSI call below.
  EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&number), 2), 2);
  EXPECT_EQ(number, 81u);
  EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPSTR>(&number), 4), 4);
  EXPECT_EQ(number, 1252u);

  struct Case {
    const char* name;
    LCID locale;
    LCTYPE type;
    LPWSTR buffer;
    int capacity;
    DWORD error;
  };
  WCHAR buf[16];
  // A null buffer is valid only with capacity 0, so with room for 16 it is a bad parameter. One
  // wide character is 2 bytes, half of the DWORD a number needs, hence the insufficient buffer in
  // the last row.
  const Case errors[] = {
      {"unknown locale", 0x0401, LOCALE_ICOUNTRY, buf, 16, ERROR_INVALID_PARAMETER},
      {"unknown type", 0x0409, 0x7777, buf, 16, ERROR_INVALID_FLAGS},
      {"number of a text", 0x0409, LOCALE_SDECIMAL | LOCALE_RETURN_NUMBER, buf, 16, ERROR_INVALID_FLAGS},
      {"null buffer with room", 0x0409, LOCALE_ICOUNTRY, nullptr, 16, ERROR_INVALID_PARAMETER},
      {"negative capacity", 0x0409, LOCALE_ICOUNTRY, buf, -1, ERROR_INVALID_PARAMETER},
      {"number in one char", 0x0409, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, buf, 1, ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(c.locale, c.type, c.buffer, c.capacity), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }

  char ansi[8];
  EXPECT_EQ(GetLocaleInfoA(0x0411, LOCALE_SISO639LANGNAME, ansi, 8), 3);
  EXPECT_STREQ(ansi, "ja");
}

TEST_F(SystemTest, LocaleSeams)
{
  // The layer starts as a Japanese Windows.
  EXPECT_EQ(GetUserDefaultLCID(), 0x0411u);
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0411u);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0411);
  // Only the user's locale moves; the system default checked below stays 0x0411. This thread has
  // set no locale of its own, so its answer follows the user's.
  ASSERT_TRUE(plat_SetUserLocale(0x0409));
  EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
  EXPECT_EQ(GetUserDefaultLangID(), 0x0409);
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0411u);
  EXPECT_EQ(GetThreadLocale(), 0x0409u);
  WCHAR buf[16];
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 16);
  EXPECT_EQ(Str(buf), u"1");

  // A country the table does not hold as a locale: the override answers for every locale.
  plat_SetCountryCode(593);
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 16);
  EXPECT_EQ(Str(buf), u"593");

  plat_SetLocaleReadable(FALSE);
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 16), 0);
  // Only the presence of an error is checked, not which one.
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_FALSE(plat_SetUserLocale(0x0401));

  // A thread's own locale stays its own.
  std::thread t([] {
    EXPECT_TRUE(SetThreadLocale(0x0407));
    EXPECT_EQ(GetThreadLocale(), 0x0407u);
  });
  t.join();
  // Still the user locale set earlier: neither the other thread's 0x0407 nor the refused 0x0401
  // has reached this thread.
  EXPECT_EQ(GetThreadLocale(), 0x0409u);
}

// A whole Windows of a locale: its code pages, its locales and the language of the layer's own texts, Japanese by
// default and Western one call away; a locale whose code page is not installed is refused and changes nothing.
TEST_F(SystemTest, SelectedLocalePlaysItsWholeWindows)
{
  struct Case {
    LCID locale;
    UINT acp;
    UINT oem;
    bool leadByte83;
  };
  // The Japanese row comes last on purpose, because the refusals after the loop are checked
  // against the state it leaves: code page 932 and locale 0x0411.
  const Case cases[] = {{0x0409, 1252, 437, false}, {0x0411, 932, 932, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    ASSERT_TRUE(plat_SelectLocale(c.locale));
    EXPECT_EQ(GetACP(), c.acp);
    EXPECT_EQ(GetOEMCP(), c.oem);
    EXPECT_EQ(GetUserDefaultLCID(), c.locale);
    EXPECT_EQ(GetSystemDefaultLCID(), c.locale);
    EXPECT_EQ(GetUserDefaultUILanguage(), static_cast<LANGID>(c.locale));
    // Byte 0x83 starts a two-byte character in code page 932 but is a whole character in 1252, so
    // this shows that the active code page really changed. Comparing with FALSE turns any nonzero
    // BOOL into true.
    EXPECT_EQ(IsDBCSLeadByte(0x83) != FALSE, c.leadByte83);
  }
  SetLastError(0);
  EXPECT_FALSE(plat_SelectLocale(0x0412));  // code page 949 is not installed
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(plat_SelectLocale(0x0401));
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0411u);
}

// ---- names ----

TEST_F(SystemTest, UserAndComputerNameSizeProtocols)
{
  plat_SetUserName(u"Alice");
  plat_SetComputerName(u"HOST01");
  WCHAR buf[32];
  // The size goes both ways: capacity in, length out. Three is too small for "Alice", and the
  // failed call leaves the needed 6 in the variable, which lets the same variable serve the retry.
  DWORD size = 3;
  SetLastError(0);
  EXPECT_FALSE(GetUserNameW(buf, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 6u);  // with the terminator
  EXPECT_TRUE(GetUserNameW(buf, &size));
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(Str(buf), u"Alice");

  // Six characters fit HOST01 but not its terminator. This call differs from the user name one in
  // two ways: its error is ERROR_BUFFER_OVERFLOW, and on success the size leaves out the
  // terminator, so 7 is asked for and 6 is reported.
  size = 6;
  EXPECT_FALSE(GetComputerNameW(buf, &size));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(size, 7u);
  EXPECT_TRUE(GetComputerNameW(buf, &size));
  EXPECT_EQ(size, 6u);  // without the terminator
  EXPECT_EQ(Str(buf), u"HOST01");

  char ansi[32];
  size = sizeof(ansi);
  EXPECT_TRUE(GetUserNameA(ansi, &size));
  EXPECT_STREQ(ansi, "Alice");
  EXPECT_EQ(size, 6u);
  // The call before left 6 in the variable, too little for HOST01 with its terminator, so the
  // capacity has to be set again.
  size = sizeof(ansi);
  EXPECT_TRUE(GetComputerNameA(ansi, &size));
  EXPECT_EQ(size, 6u);

  plat_FailUserName(TRUE);
  plat_FailComputerName(TRUE);
  // Room enough for both names, so the failures below come from the seams and not from the buffer.
  size = 32;
  EXPECT_FALSE(GetUserNameW(buf, &size));
  EXPECT_FALSE(GetComputerNameW(buf, &size));
  EXPECT_FALSE(GetUserNameW(buf, nullptr));
}

// ---- clock ----

struct DateCase {
  const char* name;
  // Days of the week count from Sunday as 0, so the 4 of 1970-01-01 is a Thursday.
  SYSTEMTIME st;  // year, month, day of week, day, hour, minute, second, ms
  ULONGLONG fileTime;
};

// FILETIME values: 100 ns ticks since 1601-01-01; 1970 is 11644473600 seconds later.
constexpr DateCase kDates[] = {
    {"epoch 1601", {1601, 1, 1, 1, 0, 0, 0, 0}, 0},
    {"unix epoch", {1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
    {"leap day 2000", {2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ull},
    {"leap day 1904", {1904, 2, 1, 29, 0, 0, 0, 0}, 95667264000000000ull},
    {"end of 2024", {2024, 12, 2, 31, 23, 59, 59, 999}, 133801631999990000ull},
    {"last day", {30827, 12, 5, 31, 23, 59, 59, 999}, 9223149887999990000ull},
};

TEST_F(SystemTest, FileTimeAndSystemTimeConvertBothWays)
{
  for (const DateCase& c : kDates) {
    SCOPED_TRACE(c.name);
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    // The 64-bit tick count is split into two 32-bit halves. The cast must come before the shift,
    // because shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.fileTime);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    // SYSTEMTIME is eight 16-bit fields without padding, so comparing bytes compares every field.
    // That includes the day of the week, which the conversion back has to work out from the ticks.
    EXPECT_EQ(std::memcmp(&back, &c.st, sizeof(back)), 0)
        << back.wYear << "-" << back.wMonth << "-" << back.wDay << " dow " << back.wDayOfWeek;
  }

  struct Bad {
    const char* name;
    SYSTEMTIME st;
  };
  // Century years are leap years only when divisible by 400, so 1900 is refused here while 2000
  // passed above. The other rows step just outside a field's range or before the first year
  // FILETIME can hold.
  const Bad bad[] = {
      {"not a leap year", {2023, 2, 0, 29, 0, 0, 0, 0}}, {"1900 is not leap", {1900, 2, 0, 29, 0, 0, 0, 0}},
      {"before 1601", {1600, 12, 0, 31, 0, 0, 0, 0}},    {"month 13", {2020, 13, 0, 1, 0, 0, 0, 0}},
      {"day 0", {2020, 1, 0, 0, 0, 0, 0, 0}},            {"hour 24", {2020, 1, 0, 1, 24, 0, 0, 0}},
      {"ms 1000", {2020, 1, 0, 1, 0, 0, 0, 1000}},       {"April 31", {2020, 4, 0, 31, 0, 0, 0, 0}},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    FILETIME ft{};
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&b.st, &ft));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The low half comes first in FILETIME, so this is 2 to the power of 63 ticks, the first value
  // with the top bit set.
  const FILETIME tooLate{0, 0x80000000u};
  SYSTEMTIME st{};
  EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &st));

  // Here a has the larger low half but the smaller high half. It must sort first, which fails if
  // the low halves are compared before the high ones.
  const FILETIME a{5, 1}, b{4, 2};
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

TEST_F(SystemTest, OneFrozenClockDrivesEveryCall)
{
  plat_SetClock(1700000000, 250);  // 2023-11-14 22:13:20.250 UTC, a Tuesday
  __time64_t stored = 0;
  EXPECT_EQ(_time64(&stored), 1700000000);
  EXPECT_EQ(stored, 1700000000);
  SYSTEMTIME st{};
  GetSystemTime(&st);
  const SYSTEMTIME expected{2023, 11, 2, 14, 22, 13, 20, 250};
  EXPECT_EQ(std::memcmp(&st, &expected, sizeof(st)), 0);
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  // The 250 milliseconds add 2,500,000 ticks of 100 ns to the whole seconds counted from 1601.
  EXPECT_EQ((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime,
            (1700000000ull + 11644473600ull) * 10000000ull + 2500000ull);

  // Japan: nine hours ahead, the next day.
  plat_SetTimeZoneOffset(540);
  GetLocalTime(&st);
  EXPECT_EQ(st.wDay, 15);
  EXPECT_EQ(st.wHour, 7);
  EXPECT_EQ(st.wDayOfWeek, 3);
  // Converting to local time adds the nine hours and converting back takes them off, so the round
  // trip must give the same ticks.
  FILETIME local{}, utc{};
  ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
  EXPECT_EQ(CompareFileTime(&utc, &ft), 0);
  const FILETIME zero{0, 0};
  plat_SetTimeZoneOffset(-300);
  EXPECT_FALSE(FileTimeToLocalFileTime(&zero, &local));  // before 1601

  // The tick count follows the same frozen clock, so the difference is exact. Advancing by 1500 ms
  // takes the time from .250 to 1.750 seconds past 1700000000, and _time64 drops the fraction and
  // answers 1700000001.
  const ULONGLONG tick = GetTickCount64();
  plat_AdvanceClock(1500);
  EXPECT_EQ(GetTickCount64(), tick + 1500);
  EXPECT_EQ(_time64(nullptr), 1700000001);
}

TEST_F(SystemTest, LocalTimeAndMkTimeNormalise)
{
  plat_SetTimeZoneOffset(540);
  tm t{};
  const __time64_t when = 1700000000;
  ASSERT_EQ(_localtime64_s(&t, &when), 0);
  // tm counts years from 1900 and months and days of the year from 0. So 123 is 2023, 10 is
  // November, and 15 November is day 304 + 15 - 1 = 318.
  EXPECT_EQ(t.tm_year, 123);
  EXPECT_EQ(t.tm_mon, 10);
  EXPECT_EQ(t.tm_mday, 15);
  EXPECT_EQ(t.tm_hour, 7);
  EXPECT_EQ(t.tm_wday, 3);
  EXPECT_EQ(t.tm_yday, 318);
  // The record is read as local time at the same offset, so the nine hours come off again and the
  // original second returns.
  EXPECT_EQ(_mktime64(&t), 1700000000);

  struct Case {
    const char* name;
    int year, mon, mday, hour, min;
    int expYear, expMon, expMday, expWday;
  };
  // Out-of-range fields carry into the next larger one instead of failing. Day 32 of January 2024
  // becomes 1 February, and day 0 of March 2023 becomes 28 February. The last four columns are the
  // fields expected after the call.
  const Case cases[] = {
      {"day 32 of January", 124, 0, 32, 0, 0, 124, 1, 1, 4},
      {"February 30 of a leap year", 124, 1, 30, 0, 0, 124, 2, 1, 5},
      {"month 12 is next January", 123, 12, 1, 0, 0, 124, 0, 1, 1},
      {"day 0 is the last of the month before", 123, 2, 0, 0, 0, 123, 1, 28, 2},
      {"minute 60 carries", 123, 11, 31, 23, 60, 124, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tm in{};
    in.tm_year = c.year;
    in.tm_mon = c.mon;
    in.tm_mday = c.mday;
    in.tm_hour = c.hour;
    in.tm_min = c.min;
    // The call writes the normalised date back into its argument and fills in the weekday, which
    // the test left at 0. The offset is still 540, so these are local dates.
    ASSERT_NE(_mktime64(&in), -1);
    EXPECT_EQ(in.tm_year, c.expYear);
    EXPECT_EQ(in.tm_mon, c.expMon);
    EXPECT_EQ(in.tm_mday, c.expMday);
    EXPECT_EQ(in.tm_wday, c.expWday);
  }
  // 1 January 1969 lies before 1970, and a negative time is not returned: the answer is -1, the
  // error value.
  tm before{};
  before.tm_year = 69;
  before.tm_mday = 1;
  EXPECT_EQ(_mktime64(&before), -1);
  // Adding 1900 to this year alone already overflows an int, so the sum needs wider arithmetic
  // before the range check can refuse it.
  tm huge{};
  huge.tm_year = 0x7FFFFFFF;
  huge.tm_mon = 0x7FFFFFFF;
  huge.tm_mday = 0x7FFFFFFF;
  EXPECT_EQ(_mktime64(&huge), -1);
  errno = 0;
  EXPECT_EQ(_mktime64(nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
  // A time the conversion refuses: EINVAL, and every field of the record -1; a null record is left alone.
  for (const __time64_t refused : {__time64_t{-1}, __time64_t{32535215999LL + 1}}) {
    SCOPED_TRACE(refused);
    // Cleared in each round, so the -1 fields checked below were written by this call and not left
    // by the one before.
    t = tm{};
    errno = 0;
    EXPECT_EQ(_localtime64_s(&t, &refused), EINVAL);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(t.tm_year, -1);
    EXPECT_EQ(t.tm_mday, -1);
    EXPECT_EQ(t.tm_isdst, -1);
  }
  EXPECT_EQ(_localtime64_s(&t, nullptr), EINVAL);
  EXPECT_EQ(t.tm_hour, -1);
  EXPECT_EQ(_localtime64_s(nullptr, &when), EINVAL);
  // The last accepted second is 3000-12-31 23:59:59 UTC. At nine hours ahead the local date is
  // already 1 January 3001, so tm_year is 1101: the limit applies to the UTC value, not to the
  // local year.
  const __time64_t last = 32535215999LL;
  ASSERT_EQ(_localtime64_s(&t, &last), 0);
  EXPECT_EQ(t.tm_year, 1101);
}

// ---- tokens ----

TEST_F(SystemTest, IntegrityLevelFromProcessAndThreadTokens)
{
  // Reads a token's integrity level in two steps, first the size and then the data, and returns
  // the last sub-authority of the SID, which holds the level. It uses EXPECT throughout because
  // the ASSERT macros return without a value and cannot be used in a lambda that returns one.
  auto ridOf = [](HANDLE token) -> DWORD {
    DWORD needed = 0;
    EXPECT_FALSE(GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The 12 bytes after the label are its SID: 8 for revision, count and authority, and 4 for the
    // single sub-authority.
    EXPECT_EQ(needed, sizeof(TOKEN_MANDATORY_LABEL) + 12);
    // The buffer receives a structure that contains a pointer, hence the alignment. It must stay
    // in scope while the SID is read, since the copied label holds only a pointer to it.
    alignas(8) BYTE buf[64];
    EXPECT_TRUE(GetTokenInformation(token, TokenIntegrityLevel, buf, sizeof(buf), &needed));
    TOKEN_MANDATORY_LABEL label;
    std::memcpy(&label, buf, sizeof(label));
    EXPECT_TRUE(IsValidSid(label.Label.Sid));
    EXPECT_EQ(GetLengthSid(label.Label.Sid), 12u);
    const UCHAR count = *GetSidSubAuthorityCount(label.Label.Sid);
    EXPECT_EQ(GetSidSubAuthority(label.Label.Sid, count), nullptr);  // past the end
    return *GetSidSubAuthority(label.Label.Sid, count - 1u);
  };

  // A thread has no token of its own until one is set, and the call says so with ERROR_NO_TOKEN
  // instead of handing out the process token.
  HANDLE token = nullptr;
  SetLastError(0);
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);

  const DWORD rids[] = {SECURITY_MANDATORY_LOW_RID, SECURITY_MANDATORY_MEDIUM_RID, SECURITY_MANDATORY_HIGH_RID};
  for (DWORD rid : rids) {
    SCOPED_TRACE(rid);
    plat_SetIntegrityLevel(rid);
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    EXPECT_EQ(ridOf(token), rid);
    EXPECT_TRUE(CloseHandle(token));
    EXPECT_FALSE(GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, nullptr));
  }

  plat_SetThreadIntegrity(SECURITY_MANDATORY_SYSTEM_RID);
  ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  EXPECT_EQ(ridOf(token), SECURITY_MANDATORY_SYSTEM_RID);
  std::thread other([] {
    HANDLE t = nullptr;
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &t));  // per thread
  });
  other.join();

  TOKEN_ELEVATION e{};
  DWORD len = 0;
  // The token is the thread token opened above, before this switch. Its elevation is therefore
  // answered from the state at the time of the query, not from when it was opened.
  plat_SetAdministrator(FALSE);
  EXPECT_FALSE(plat_IsAdministrator());
  ASSERT_TRUE(GetTokenInformation(token, TokenElevation, &e, sizeof(e), &len));
  EXPECT_EQ(e.TokenIsElevated, 0u);
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, &e, sizeof(e), &len));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(CloseHandle(token));

  plat_FailTokens(TRUE);
  EXPECT_FALSE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Switched off again first, or the denied access would hide the error of the next call, which
  // passes a thread handle where a process handle is needed.
  plat_FailTokens(FALSE);
  EXPECT_FALSE(OpenProcessToken(GetCurrentThread(), TOKEN_QUERY, &token));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// ---- environment ----

TEST_F(SystemTest, EnvironmentVariablesAndExpansion)
{
  WCHAR buf[64];
  // Names ignore case. On success the length leaves out the terminator, 10 for "C:\Windows", while
  // a buffer that is too small gets the size with it, 11. A result not below the capacity
  // therefore means that nothing usable was returned.
  EXPECT_EQ(GetEnvironmentVariableW(u"systemroot", buf, 64), 10u);
  EXPECT_EQ(Str(buf), u"C:\\Windows");
  EXPECT_EQ(GetEnvironmentVariableW(u"SystemRoot", buf, 5), 11u);  // too small: the size with terminator
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableW(u"MIREL_NOT_SET", buf, 64), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);

  ASSERT_TRUE(SetEnvironmentVariableW(u"Mirel_Test", u"v1"));
  EXPECT_EQ(GetEnvironmentVariableW(u"MIREL_TEST", buf, 64), 2u);
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  // An unknown name keeps its opening percent sign and text, and its closing percent sign may open
  // the next name. So in the last row %UNKNOWN stays as it is and the rest, %mirel_test%, becomes
  // v1. An unpaired sign, as in 100%, is copied.
  const Case cases[] = {
      {u"%mirel_test%\\x", u"v1\\x"},
      {u"%UNKNOWN%", u"%UNKNOWN%"},
      {u"100%", u"100%"},
      {u"%%mirel_test%", u"%v1"},
      {u"a%UNKNOWN%mirel_test%", u"a%UNKNOWNv1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Str(c.in).size());
    WCHAR out[64] = {};
    // Unlike GetEnvironmentVariableW, this call counts the terminator on success too: "v1\x"
    // answers 5.
    EXPECT_EQ(ExpandEnvironmentStringsW(c.in, out, 64), Str(c.out).size() + 1);
    EXPECT_EQ(Str(out), c.out);
  }
  WCHAR tiny[2] = {u'z', 0};
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%SystemRoot%", tiny, 2), 11u);
  EXPECT_EQ(tiny[0], u'z');  // not written when it does not fit

  // A null value removes the variable, after which it reads as length 0.
  ASSERT_TRUE(SetEnvironmentVariableW(u"MIREL_TEST", nullptr));
  EXPECT_EQ(GetEnvironmentVariableW(u"MIREL_TEST", buf, 64), 0u);
  ASSERT_TRUE(SetEnvironmentVariableW(u"TEMP", nullptr));  // a built-in one can go too
  EXPECT_EQ(GetEnvironmentVariableW(u"TEMP", buf, 64), 0u);
  // The teardown does not touch the environment, so TEMP is set again here for whatever runs later
  // in this process.
  ASSERT_TRUE(SetEnvironmentVariableW(u"TEMP", u"C:\\Temp"));
  // The equals sign separates name from value in an environment entry, so a name containing one is
  // refused.
  EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
