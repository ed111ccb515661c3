// Run-time library string helpers on UTF-16 text: lengths, bounded copies, searches and number conversions.
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "win/text.h"

namespace {

// Handles null-terminated UTF-16 strings in the manner of the C run-time: measuring, bounded
// copying and appending, comparing, searching, changing case and converting integers. Copies and
// appends check their arguments and then meet in CopyAt, which does the writing. Text becomes a
// number through ParseNumber, which yields a sign and an unsigned magnitude that the caller fits
// to its own type; WriteNumber takes the same pair for the way back. Failures set errno, which
// success leaves untouched, so a caller that relies on it must clear it first. Case handling
// covers ASCII letters alone.
constexpr int kMinRadix = 2;
constexpr int kMaxRadix = 36;
constexpr std::size_t kMaxDigits = 64 + 2;  // 64 binary digits, a sign and the terminator

errno_t Fail(errno_t code) {
  errno = code;
  return code;
}

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - (u'a' - u'A')) : c; }

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') {
    return c - u'0';
  }
  if (c >= u'a' && c <= u'z') {
    return c - u'a' + 10;
  }
  if (c >= u'A' && c <= u'Z') {
    return c - u'A' + 10;
  }
  // 36 is not below any base ParseNumber accepts, so its one test, digit < base, also stops on
  // punctuation and the terminator.
  return kMaxRadix;
}

// Parses blanks, a sign, a base prefix and digits. The magnitude saturates at limit (overflow set beyond it).
// *end is past the last digit, or s when nothing was converted. False for a bad base.
bool ParseNumber(const WCHAR* s, WCHAR** end, int base, std::uint64_t limit, bool& negative, std::uint64_t& magnitude,
                 bool& overflow) {
  negative = false;
  overflow = false;
  magnitude = 0;
  if (end != nullptr) {
    *end = const_cast<WCHAR*>(s);
  }
  // *end already points at s, so a rejected base still leaves the caller a defined end pointer.
  // Base 0 passes because it asks for detection from the prefix.
  if (s == nullptr || base < 0 || base == 1 || base > kMaxRadix) {
    return false;
  }
  const WCHAR* p = s;
  while (IsBlank(*p)) {
    ++p;
  }
  if (*p == u'-' || *p == u'+') {
    negative = *p == u'-';
    ++p;
  }
  // The prefix counts only when a hex digit follows. In "0xg" the 0 is converted as a plain digit
  // and *end is left at the x.
  if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16) {
    base = 16;
    p += 2;
  } else if (base == 0) {
    // The leading 0 is not skipped: it is a valid octal digit, so "0" alone still counts as a
    // conversion.
    base = p[0] == u'0' ? 8 : 10;
  }
  const WCHAR* digits = p;
  for (int d; (d = DigitValue(*p)) < base; ++p) {
    // Digits after an overflow are still stepped over, so *end lands past the whole number.
    if (overflow) {
      continue;
    }
    // Dividing the limit avoids wrapping in the multiplication. With limit 4294967295, base 10 and
    // magnitude 429496729, the digit 5 gives 429496729 and fits; the digit 6 gives 429496728 and
    // overflows.
    if (magnitude > (limit - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) {
      overflow = true;
      magnitude = limit;
    } else {
      magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    }
  }
  if (p != digits && end != nullptr) {
    *end = const_cast<WCHAR*>(p);
  }
  return true;
}

// A signed parse clamped to [min, max].
std::int64_t ParseSigned(const WCHAR* s, WCHAR** end, int base, std::int64_t min, std::int64_t max) {
  bool negative;
  bool overflow;
  std::uint64_t magnitude;
  if (!ParseNumber(s, end, base, UINT64_MAX, negative, magnitude, overflow)) {
    errno = EINVAL;
    return 0;
  }
  // The negative side reaches one further than the positive: for INT32_MIN this is 2147483647 + 1
  // = 2147483648. Adding 1 before negating keeps the signed negation of the minimum from
  // overflowing.
  const std::uint64_t bound = negative ? static_cast<std::uint64_t>(-(min + 1)) + 1 : static_cast<std::uint64_t>(max);
  if (overflow || magnitude > bound) {
    errno = ERANGE;
    return negative ? min : max;
  }
  // Negating while still unsigned covers INT64_MIN, whose magnitude has no positive signed
  // counterpart.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// Collects digits from the lowest up in a local array, so the length is known before anything but
// the terminator is written. Once buffer and count are accepted, a failure leaves an empty string.
errno_t WriteNumber(std::uint64_t magnitude, bool negative, WCHAR* buffer, std::size_t count, int radix) {
  if (buffer == nullptr || count == 0) {
    return Fail(EINVAL);
  }
  buffer[0] = 0;
  if (radix < kMinRadix || radix > kMaxRadix) {
    return Fail(EINVAL);
  }
  WCHAR reversed[kMaxDigits];
  std::size_t n = 0;
  // The test comes last so that zero still produces one digit.
  do {
    const int d = static_cast<int>(magnitude % static_cast<std::uint64_t>(radix));
    reversed[n++] = static_cast<WCHAR>(d < 10 ? u'0' + d : u'a' + d - 10);
    magnitude /= static_cast<std::uint64_t>(radix);
  } while (magnitude != 0);
  if (negative) {
    reversed[n++] = u'-';
  }
  // The extra one is the terminator: "-12" needs a count of at least 4.
  if (n + 1 > count) {
    return Fail(ERANGE);
  }
  for (std::size_t i = 0; i < n; ++i) {
    buffer[i] = reversed[n - 1 - i];
  }
  buffer[n] = 0;
  return 0;
}

// Shared body of the bounded copy and append: appends at most count characters of src (all of them for
// _TRUNCATE, cutting at the buffer) after the first `start` characters of dest.
errno_t CopyAt(WCHAR* dest, std::size_t destCount, std::size_t start, const WCHAR* src, std::size_t count) {
  std::size_t i = 0;
  while (i < count && src[i] != 0) {
    // One unit is kept for the terminator. With destCount 4 and "abcd", the letters a to c are
    // stored and the check fires at i = 3; _TRUNCATE then leaves "abc".
    if (start + i + 1 >= destCount) {
      if (count == _TRUNCATE) {
        dest[destCount - 1] = 0;
        return STRUNCATE;
      }
      // Outside truncation no partial result is left; for an append this also discards the text
      // dest held before.
      dest[0] = 0;
      return Fail(ERANGE);
    }
    dest[start + i] = src[i];
    ++i;
  }
  dest[start + i] = 0;
  return 0;
}

}  // namespace

std::size_t wcslen(const WCHAR* s) {
  std::size_t n = 0;
  while (s[n] != 0) {
    ++n;
  }
  return n;
}

// A result equal to maxCount means no terminator was found in range; the append and case functions
// rely on this to detect an unterminated buffer.
std::size_t wcsnlen(const WCHAR* s, std::size_t maxCount) {
  if (s == nullptr) {
    return 0;
  }
  std::size_t n = 0;
  while (n < maxCount && s[n] != 0) {
    ++n;
  }
  return n;
}

errno_t wcscpy_s(WCHAR* dest, std::size_t destCount, const WCHAR* src) {
  // _TRUNCATE is the largest size_t, so one less still means the whole string but does not select
  // truncation: a source that is too long gives ERANGE.
  return wcsncpy_s(dest, destCount, src, _TRUNCATE - 1);
}

errno_t wcsncpy_s(WCHAR* dest, std::size_t destCount, const WCHAR* src, std::size_t count) {
  // Copying nothing into no buffer succeeds; this must come before the null check below.
  if (dest == nullptr && destCount == 0 && count == 0) {
    return 0;
  }
  if (dest == nullptr || destCount == 0) {
    return Fail(EINVAL);
  }
  if (src == nullptr) {
    dest[0] = 0;
    return count == 0 ? 0 : Fail(EINVAL);
  }
  return CopyAt(dest, destCount, 0, src, count);
}

errno_t wcscat_s(WCHAR* dest, std::size_t destCount, const WCHAR* src) {
  return wcsncat_s(dest, destCount, src, _TRUNCATE - 1);
}

errno_t wcsncat_s(WCHAR* dest, std::size_t destCount, const WCHAR* src, std::size_t count) {
  if (dest == nullptr || destCount == 0) {
    return Fail(EINVAL);
  }
  const std::size_t start = wcsnlen(dest, destCount);
  if (start == destCount) {
    dest[0] = 0;  // a destination that is not terminated inside its buffer
    return Fail(EINVAL);
  }
  if (src == nullptr) {
    // With nothing to append, dest keeps its text and a null src is accepted.
    if (count == 0) {
      return 0;
    }
    dest[0] = 0;
    return Fail(EINVAL);
  }
  return CopyAt(dest, destCount, start, src, count);
}

int wcscmp(const WCHAR* a, const WCHAR* b) { return wcsncmp(a, b, SIZE_MAX); }

// Orders by unsigned UTF-16 unit value, not by locale. Stopping at a shared terminator is what
// lets wcscmp pass SIZE_MAX as the count.
int wcsncmp(const WCHAR* a, const WCHAR* b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) {
      return a[i] < b[i] ? -1 : 1;
    }
    if (a[i] == 0) {
      break;
    }
  }
  return 0;
}

int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, SIZE_MAX); }

int _wcsnicmp(const WCHAR* a, const WCHAR* b, std::size_t count) {
  if (a == nullptr || b == nullptr) {
    errno = EINVAL;
    return INT32_MAX;  // the run-time library's answer to a bad argument
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Folding to lower case also fixes the order against symbols: '_' (0x5F) sorts before 'A',
    // which is compared as 0x61.
    const char16_t ca = AsciiLower(a[i]);
    const char16_t cb = AsciiLower(b[i]);
    if (ca != cb) {
      return ca < cb ? -1 : 1;
    }
    if (ca == 0) {
      break;
    }
  }
  return 0;
}

const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
  for (;; ++s) {
    // Testing for c before the terminator makes a search for 0 return the terminator's address.
    if (*s == c) {
      return s;
    }
    if (*s == 0) {
      return nullptr;
    }
  }
}

WCHAR* wcschr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
  const WCHAR* found = nullptr;
  for (;; ++s) {
    if (*s == c) {
      found = s;
    }
    if (*s == 0) {
      return found;
    }
  }
}

WCHAR* wcsrchr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsstr(const WCHAR* s, const WCHAR* find) {
  const std::size_t n = wcslen(find);
  if (n == 0) {
    return s;
  }
  for (; *s != 0; ++s) {
    // The comparison ends at the first difference, including the terminator of s, so a tail
    // shorter than find is not read past its end.
    if (wcsncmp(s, find, n) == 0) {
      return s;
    }
  }
  return nullptr;
}

WCHAR* wcsstr(WCHAR* s, const WCHAR* find) { return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(s), find)); }

// Base 10 recognises no prefix, so "0x10" gives 0. Values out of range are clamped.
int _wtoi(const WCHAR* s) { return static_cast<int>(ParseSigned(s, nullptr, 10, INT32_MIN, INT32_MAX)); }
LONG _wtol(const WCHAR* s) { return static_cast<LONG>(ParseSigned(s, nullptr, 10, INT32_MIN, INT32_MAX)); }
LONGLONG _wtoi64(const WCHAR* s) { return ParseSigned(s, nullptr, 10, INT64_MIN, INT64_MAX); }

LONG wcstol(const WCHAR* s, WCHAR** end, int base) {
  return static_cast<LONG>(ParseSigned(s, end, base, INT32_MIN, INT32_MAX));
}

ULONG wcstoul(const WCHAR* s, WCHAR** end, int base) {
  bool negative;
  bool overflow;
  std::uint64_t magnitude;
  if (!ParseNumber(s, end, base, UINT32_MAX, negative, magnitude, overflow)) {
    errno = EINVAL;
    return 0;
  }
  // The range is checked before the sign: "-4294967296" gives UINT32_MAX and ERANGE, while "-1"
  // passes and becomes 4294967295 below.
  if (overflow) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  // As strtoul: a minus sign negates in unsigned arithmetic.
  const ULONG value = static_cast<ULONG>(magnitude);
  return negative ? static_cast<ULONG>(0u - value) : value;
}

errno_t _itow_s(int value, WCHAR* buffer, std::size_t count, int radix) {
  return _ltow_s(value, buffer, count, radix);
}

errno_t _ltow_s(LONG value, WCHAR* buffer, std::size_t count, int radix) {
  // A sign is written only in base 10; other bases show the 32-bit pattern, so -1 in base 16 is
  // "ffffffff".
  const bool negative = radix == 10 && value < 0;
  const std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(value))
                                           : static_cast<std::uint64_t>(static_cast<std::uint32_t>(value));
  return WriteNumber(magnitude, negative, buffer, count, radix);
}

errno_t _ultow_s(ULONG value, WCHAR* buffer, std::size_t count, int radix) {
  return WriteNumber(value, false, buffer, count, radix);
}

errno_t _i64tow_s(LONGLONG value, WCHAR* buffer, std::size_t count, int radix) {
  const bool negative = radix == 10 && value < 0;
  // Unsigned subtraction gives INT64_MIN its magnitude without signed overflow.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return WriteNumber(magnitude, negative, buffer, count, radix);
}

errno_t _ui64tow_s(ULONGLONG value, WCHAR* buffer, std::size_t count, int radix) {
  return WriteNumber(value, false, buffer, count, radix);
}

errno_t _wcsupr_s(WCHAR* s, std::size_t count) {
  if (s == nullptr || count == 0) {
    return Fail(EINVAL);
  }
  // Checked before a letter changes, since the loop below runs to the terminator without looking
  // at count.
  if (wcsnlen(s, count) == count) {
    s[0] = 0;
    return Fail(EINVAL);
  }
  for (; *s != 0; ++s) {
    *s = AsciiUpper(*s);
  }
  return 0;
}

errno_t _wcslwr_s(WCHAR* s, std::size_t count) {
  if (s == nullptr || count == 0) {
    return Fail(EINVAL);
  }
  if (wcsnlen(s, count) == count) {
    s[0] = 0;
    return Fail(EINVAL);
  }
  for (; *s != 0; ++s) {
    *s = AsciiLower(*s);
  }
  return 0;
}
