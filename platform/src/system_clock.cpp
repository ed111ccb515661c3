// The clock: system and local time, FILETIME and SYSTEMTIME conversions, ticks, the run-time library's time
// functions, and the seams that freeze the clock and set the time-zone offset.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "win/error.h"
#include "win/system.h"

namespace {

// Serves time from one source, the real clock or a frozen value held in g_clock under a mutex.
// NowMs yields milliseconds since 1970 UTC, and the calendar functions go through day numbers
// counted from that date, with floor division so that earlier times work. FILETIME values are the
// same count moved to 1601 and scaled to 100 ns ticks. Local time is UTC plus one fixed offset in
// minutes, with no daylight saving rule. The setters at the end change the shared state that the
// other calls read as a snapshot.
constexpr LONGLONG kMsPerSecond = 1000;
constexpr LONGLONG kSecondsPerDay = 86400;
constexpr LONGLONG kTicksPerMs = 10000;  // FILETIME ticks are 100 ns
constexpr LONGLONG kTicksPerSecond = kTicksPerMs * kMsPerSecond;
constexpr LONGLONG kTicksPerMinute = 60 * kTicksPerSecond;
// Seconds from 1601-01-01 to 1970-01-01: 369 years with 89 leap days.
constexpr LONGLONG kSecondsFrom1601To1970 = (369LL * 365 + 89) * kSecondsPerDay;
constexpr ULONGLONG kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;
constexpr WORD kMinSystemYear = 1601;
constexpr WORD kMaxSystemYear = 30827;
// The run-time library's 64-bit time functions stop at 3000-12-31 23:59:59 UTC.
constexpr LONGLONG kMaxTime64 = 32535215999LL;
// Uptime that the frozen clock starts from, so that tick arithmetic in the driver sees a running system.
constexpr ULONGLONG kFrozenUptimeMs = 3600000;

struct ClockState {
  bool frozen = false;
  LONGLONG frozenMs = 0;    // ms since 1970 UTC
  LONGLONG frozenSetMs = 0; // frozenMs when the clock was set, for the ticks
  LONG zoneMinutes = 0;     // local minus UTC
};

std::mutex g_clockLock;
ClockState g_clock;

// Returns a copy, so a caller sees fields that belong together and does its arithmetic without
// holding the lock.
ClockState Snapshot()
{
  std::lock_guard<std::mutex> guard(g_clockLock);
  return g_clock;
}

LONGLONG NowMs()
{
  const ClockState c = Snapshot();
  if (c.frozen) return c.frozenMs;
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

LONGLONG ZoneSeconds()
{
  return static_cast<LONGLONG>(Snapshot().zoneMinutes) * 60;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (era arithmetic on 400-year cycles of 146097
// days, with years starting in March so that the leap day falls last).
LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d)
{
  // January and February count as months 10 and 11 of the year before. For 1970-01-01 this gives y
  // 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2 ? 1 : 0;
  const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // (153 * month + 2) / 5 is the number of days before a month counted from March: 0 for March, 31
  // for April, 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<LONGLONG>(doe) - 719468;
}

struct Civil {
  LONGLONG year;
  unsigned month;  // 1-12
  unsigned day;    // 1-31
};

Civil CivilFromDays(LONGLONG z)
{
  z += 719468;
  // C++ division truncates toward zero, so negative values are first moved down by 146096 to land
  // in the era below.
  const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. Day 1460 is the leap day that closes year 3:
  // 1460 - 1 = 1459, and 1459 / 365 is 3, where the plain division would give 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  Civil c;
  c.day = doy - (153 * mp + 2) / 5 + 1;
  c.month = mp < 10 ? mp + 3 : mp - 9;
  c.year = static_cast<LONGLONG>(yoe) + era * 400 + (c.month <= 2 ? 1 : 0);
  return c;
}

bool IsLeap(LONGLONG y)
{
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(LONGLONG y, unsigned m)
{
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be 1 to 12, since it indexes the table.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

LONGLONG FloorDiv(LONGLONG a, LONGLONG b)
{
  // Rounds toward minus infinity: FloorDiv(-1, 1000) is -1 where plain division gives 0. This
  // keeps the remainders taken by the callers from going negative for times before 1970.
  return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// 1970-01-01 was a Thursday (4, with Sunday 0).
unsigned WeekDay(LONGLONG days1970)
{
  // Day 3 was a Sunday: FloorDiv(7, 7) is 1, and 3 - 7 + 4 is 0. Day -5 gives -5 + 7 + 4 = 6, a
  // Saturday.
  return static_cast<unsigned>(days1970 - FloorDiv(days1970 + 4, 7) * 7 + 4);
}

// A SYSTEMTIME from milliseconds since 1970 (which may be negative, back to 1601).
SYSTEMTIME SystemTimeFromMs(LONGLONG ms)
{
  // For ms = -1 the day is -1 and msOfDay is 86399999, which comes out as 1969-12-31 23:59:59.999.
  const LONGLONG days = FloorDiv(ms, kSecondsPerDay * kMsPerSecond);
  const LONGLONG msOfDay = ms - days * kSecondsPerDay * kMsPerSecond;
  const Civil c = CivilFromDays(days);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(c.year);
  st.wMonth = static_cast<WORD>(c.month);
  st.wDay = static_cast<WORD>(c.day);
  st.wDayOfWeek = static_cast<WORD>(WeekDay(days));
  st.wHour = static_cast<WORD>(msOfDay / 3600000);
  st.wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
  st.wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
  st.wMilliseconds = static_cast<WORD>(msOfDay % 1000);
  return st;
}

ULONGLONG FileTimeValue(const FILETIME& ft)
{
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME MakeFileTime(ULONGLONG v)
{
  return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

ULONGLONG FileTimeFromUnixMs(LONGLONG ms)
{
  // The sum must not be negative, so ms may reach back no further than 1601. An ms of 0 becomes
  // 116444736000000000 ticks.
  return static_cast<ULONGLONG>(ms + kSecondsFrom1601To1970 * kMsPerSecond) * kTicksPerMs;
}

BOOL Invalid()
{
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// Shifts a FILETIME by the time-zone offset, refusing results outside 0..kMaxFileTime.
BOOL ShiftFileTime(const FILETIME* in, LPFILETIME out, LONGLONG minutes)
{
  if (in == nullptr || out == nullptr) return Invalid();
  const ULONGLONG v = FileTimeValue(*in);
  // Values with the top bit set are refused here, so the signed cast below keeps the value.
  if (v > kMaxFileTime) return Invalid();
  const LONGLONG shifted = static_cast<LONGLONG>(v) + minutes * kTicksPerMinute;  // |offset| is small
  if (shifted < 0 || (minutes > 0 && shifted < static_cast<LONGLONG>(v))) return Invalid();
  *out = MakeFileTime(static_cast<ULONGLONG>(shifted));
  return TRUE;
}

void FillTm(LONGLONG localSeconds, struct tm* out)
{
  const LONGLONG days = FloorDiv(localSeconds, kSecondsPerDay);
  const LONGLONG secOfDay = localSeconds - days * kSecondsPerDay;
  const Civil c = CivilFromDays(days);
  *out = tm{};
  out->tm_year = static_cast<int>(c.year - 1900);
  out->tm_mon = static_cast<int>(c.month - 1);
  out->tm_mday = static_cast<int>(c.day);
  out->tm_hour = static_cast<int>(secOfDay / 3600);
  out->tm_min = static_cast<int>(secOfDay / 60 % 60);
  out->tm_sec = static_cast<int>(secOfDay % 60);
  out->tm_wday = static_cast<int>(WeekDay(days));
  // Counts from 0, so January 1 gives 0.
  out->tm_yday = static_cast<int>(days - DaysFromCivil(c.year, 1, 1));
  out->tm_isdst = 0;
}

// The run-time library's answer to a bad argument: errno and the code.
errno_t Refuse(errno_t code)
{
  errno = code;
  return code;
}

// A time the conversion refuses leaves every field of the record at -1.
void MarkInvalid(struct tm* out)
{
  out->tm_sec = out->tm_min = out->tm_hour = out->tm_mday = out->tm_mon = out->tm_year = -1;
  out->tm_wday = out->tm_yday = out->tm_isdst = -1;
}

}  // namespace

WINBASEAPI void GetSystemTime(LPSYSTEMTIME time)
{
  if (time != nullptr) *time = SystemTimeFromMs(NowMs());
}

WINBASEAPI void GetLocalTime(LPSYSTEMTIME time)
{
  if (time != nullptr) *time = SystemTimeFromMs(NowMs() + ZoneSeconds() * kMsPerSecond);
}

WINBASEAPI void GetSystemTimeAsFileTime(LPFILETIME time)
{
  if (time != nullptr) *time = MakeFileTime(FileTimeFromUnixMs(NowMs()));
}

WINBASEAPI BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime)
{
  if (fileTime == nullptr || systemTime == nullptr) return Invalid();
  const ULONGLONG v = FileTimeValue(*fileTime);
  if (v > kMaxFileTime) return Invalid();
  // Ticks below a millisecond are dropped: 19999 ticks count as 1 ms. The division comes before
  // the epoch shift, while the value is still non-negative.
  const auto ms = static_cast<LONGLONG>(v / kTicksPerMs) - kSecondsFrom1601To1970 * kMsPerSecond;
  *systemTime = SystemTimeFromMs(ms);
  return TRUE;
}

WINBASEAPI BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME fileTime)
{
  if (st == nullptr || fileTime == nullptr) return Invalid();
  // The month is tested before DaysInMonth uses it as an index. February 29 passes for 2000 but
  // not for 1900. wDayOfWeek is not looked at.
  if (st->wYear < kMinSystemYear || st->wYear > kMaxSystemYear || st->wMonth < 1 || st->wMonth > 12 ||
      st->wDay < 1 || st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 ||
      st->wSecond > 59 || st->wMilliseconds > 999)
    return Invalid();
  const LONGLONG days = DaysFromCivil(st->wYear, st->wMonth, st->wDay);
  const LONGLONG seconds = days * kSecondsPerDay + st->wHour * 3600 + st->wMinute * 60 + st->wSecond;
  *fileTime = MakeFileTime(FileTimeFromUnixMs(seconds * kMsPerSecond + st->wMilliseconds));
  return TRUE;
}

WINBASEAPI BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime)
{
  return ShiftFileTime(fileTime, localFileTime, Snapshot().zoneMinutes);
}

WINBASEAPI BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime)
{
  // Widened before the negation, because the lowest LONG has no positive counterpart in 32 bits.
  return ShiftFileTime(localFileTime, fileTime, -static_cast<LONGLONG>(Snapshot().zoneMinutes));
}

WINBASEAPI LONG CompareFileTime(const FILETIME* a, const FILETIME* b)
{
  // A null pointer compares as time 0, so null and a zero FILETIME are equal.
  const ULONGLONG x = a == nullptr ? 0 : FileTimeValue(*a);
  const ULONGLONG y = b == nullptr ? 0 : FileTimeValue(*b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

WINBASEAPI ULONGLONG GetTickCount64()
{
  const ClockState c = Snapshot();
  // Frozen ticks follow only plat_AdvanceClock: after setting the clock and advancing it by 250 ms
  // the result is 3600250. Setting the clock again starts them over at 3600000.
  if (c.frozen) return kFrozenUptimeMs + static_cast<ULONGLONG>(c.frozenMs - c.frozenSetMs);
  timespec ts{};
  // The monotonic clock is used because changes to the wall clock must not move the ticks.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000 + static_cast<ULONGLONG>(ts.tv_nsec / 1000000);
}

WINBASEAPI DWORD GetTickCount()
{
  // Keeps the low 32 bits, so the count wraps after about 49.7 days; compare ticks by unsigned
  // subtraction.
  return static_cast<DWORD>(GetTickCount64());
}

WINBASEAPI __time64_t _time64(__time64_t* destTime)
{
  const __time64_t now = FloorDiv(NowMs(), kMsPerSecond);
  if (destTime != nullptr) *destTime = now;
  return now;
}

WINBASEAPI errno_t _localtime64_s(struct tm* tmDest, const __time64_t* sourceTime)
{
  if (tmDest == nullptr) return Refuse(EINVAL);
  if (sourceTime == nullptr || *sourceTime < 0 || *sourceTime > kMaxTime64) {
    MarkInvalid(tmDest);
    return Refuse(EINVAL);
  }
  // The range test applies to UTC, so a negative offset may lead to a local time before 1970: time
  // 0 at -60 minutes is 1969-12-31 23:00.
  FillTm(*sourceTime + ZoneSeconds(), tmDest);
  return 0;
}

WINBASEAPI __time64_t _mktime64(struct tm* timeptr)
{
  if (timeptr == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // Fields may lie outside their ranges in either direction: carry them through 64-bit arithmetic.
  const LONGLONG months = static_cast<LONGLONG>(timeptr->tm_year) * 12 + timeptr->tm_mon;
  // Year and month are merged into one month count and split again. tm_year 124 with tm_mon 13
  // gives 1501 months, so February 2025; tm_year 100 with tm_mon -1 gives December 1999.
  const LONGLONG year = 1900 + FloorDiv(months, 12);
  const auto month = static_cast<unsigned>(months - FloorDiv(months, 12) * 12 + 1);
  // Counts from the first of the month, so a tm_mday of 0 means the last day of the month before.
  const LONGLONG days = DaysFromCivil(year, month, 1) + static_cast<LONGLONG>(timeptr->tm_mday) - 1;
  const LONGLONG localSeconds = days * kSecondsPerDay + static_cast<LONGLONG>(timeptr->tm_hour) * 3600 +
                                static_cast<LONGLONG>(timeptr->tm_min) * 60 + timeptr->tm_sec;
  const LONGLONG t = localSeconds - ZoneSeconds();
  // Tested before FillTm, so a refused time leaves the caller's record as it was.
  if (t < 0 || t > kMaxTime64) return -1;
  // Writes the normalised fields back from the local seconds, since the record holds local time
  // and t is UTC. tm_isdst is not read and comes back as 0.
  FillTm(localSeconds, timeptr);
  return t;
}

WINBASEAPI void plat_SetClock(LONGLONG seconds, DWORD milliseconds)
{
  std::lock_guard<std::mutex> guard(g_clockLock);
  g_clock.frozen = true;
  // The milliseconds may exceed 999 and simply carry: 5 seconds and 1500 ms give 6500.
  g_clock.frozenMs = seconds * kMsPerSecond + milliseconds;
  g_clock.frozenSetMs = g_clock.frozenMs;
}

WINBASEAPI void plat_AdvanceClock(ULONGLONG milliseconds)
{
  std::lock_guard<std::mutex> guard(g_clockLock);
  // Has no effect while the real clock is in use.
  if (g_clock.frozen) g_clock.frozenMs += static_cast<LONGLONG>(milliseconds);
}

WINBASEAPI void plat_ClearClock()
{
  std::lock_guard<std::mutex> guard(g_clockLock);
  // Returns to the real clock but keeps the time-zone offset.
  g_clock.frozen = false;
}

WINBASEAPI void plat_SetTimeZoneOffset(LONG minutes)
{
  std::lock_guard<std::mutex> guard(g_clockLock);
  // Applies to the real and the frozen clock alike; 120 puts local time two hours ahead of UTC.
  g_clock.zoneMinutes = minutes;
}
