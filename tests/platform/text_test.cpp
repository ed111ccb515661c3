// UTF-16 string helpers: bounded copies, comparison and case, run-time library searches and number conversions.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "win/windows.h"
#include "tests/platform/western_system.h"

namespace { namespace MIREL_UNITY_ID {

// Runs the UTF-16 forms of Win32 and C run-time string calls on literal inputs and compares their
// return values, the buffers they leave and their error codes. The table-driven tests send each
// row through one loop, with SCOPED_TRACE marking the row that failed. Tests of bounded writes
// first fill the destination with kGuard, so a write past the stated limit shows as a changed
// unit. The comparison and case tests hold a WesternSystem object for their whole scope, because
// their narrow strings are spelled in code page 1252 bytes.
constexpr WCHAR kGuard = u'#';

TEST(Text, LstrcpynAlwaysTerminatesInsideTheLimit) {
  struct Case {
    // Counts the terminator: 3 leaves room for "ab" and the null, and 6 is the first limit that
    // holds all of "abcde".
    int maxLength;
    std::u16string expected;
  };
  const Case cases[] = {{0, u"####"}, {1, u""}, {3, u"ab"}, {6, u"abcde"}, {9, u"abcde"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxLength);
    WCHAR buffer[12];
    std::fill(std::begin(buffer), std::end(buffer), kGuard);
    // With limit 0 nothing is written, so this planted null makes the untouched buffer read as
    // "####" and keeps the string built from it inside the array.
    buffer[4] = 0;
    EXPECT_EQ(lstrcpynW(buffer, u"abcde", c.maxLength), buffer);
    EXPECT_EQ(std::u16string(buffer), c.expected);
    // Starts at 5 or later because index 4 holds the planted null. For limit 6 it starts at 6,
    // since index 5 is the copied terminator.
    for (int i = std::max(c.maxLength, 5); i < 12; ++i) {
      EXPECT_EQ(buffer[i], kGuard) << "written past the limit at " << i;
    }
    // The expected text is UTF-16, so the narrow form is checked by length alone; limit 0 keeps
    // the four "#" and matches the size of "####".
    char narrow[12] = "####";
    lstrcpynA(narrow, "abcde", c.maxLength);
    EXPECT_EQ(std::strlen(narrow), c.expected.size());
  }
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenW(u"ユーザー"), 4);
  // Each call returns its destination, which lets the inner append feed the outer one; appending
  // an empty string changes nothing.
  WCHAR joined[16] = u"ab";
  EXPECT_EQ(std::u16string(lstrcatW(lstrcatW(joined, u"cd"), u"")), u"abcd");
}

TEST(Text, ComparisonOrdersAndErrors) {
  // Has to live until the lstrcmpiA check below, whose bytes C9 and E9 are accented letters in
  // this code page but not in the Japanese default.
  const platformtest::WesternSystem western;  // the Western code page's bytes
  struct Case {
    const char16_t* a;
    const char16_t* b;
    DWORD flags;
    int expected;
  };
  const Case cases[] = {
      {u"abc", u"abc", 0, CSTR_EQUAL},
      {u"a", u"B", 0, CSTR_LESS_THAN},  // letters before case
      {u"a", u"A", 0, CSTR_LESS_THAN},  // lower case first when only case differs
      {u"Ab", u"aC", 0, CSTR_LESS_THAN},
      {u"HELLO", u"hello", NORM_IGNORECASE, CSTR_EQUAL},
      {u"ÉCOLE", u"école", NORM_IGNORECASE, CSTR_EQUAL},
      {u"ДОМ", u"дом", NORM_IGNORECASE, CSTR_EQUAL},
      {u"abc", u"ab", NORM_IGNORECASE, CSTR_GREATER_THAN},
      {u"_a", u"a", 0, CSTR_LESS_THAN},  // symbols before letters
      {u"ＡＢ", u"ab", NORM_IGNORECASE | NORM_IGNOREWIDTH, CSTR_EQUAL},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, c.flags, c.a, -1, c.b, -1), c.expected);
    // Swapped arguments answer the mirror image.
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, c.flags, c.b, -1, c.a, -1), 4 - c.expected);
  }
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"abX", 2, u"abY", 2), CSTR_EQUAL);  // explicit lengths
  SetLastError(0);
  // Zero is none of the three ordering answers, so it can stand for failure.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, nullptr, -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The strings are equal, so the zero comes from the flags alone, and the error code differs from
  // the one the null check left behind.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0x40000000, u"a", -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);

  EXPECT_EQ(lstrcmpiW(u"Tray1", u"TRAY1"), 0);
  // Dictionary order puts lower case first, the reverse of code unit order, where "T" (0x54) comes
  // before "t" (0x74).
  EXPECT_LT(lstrcmpW(u"tray", u"Tray"), 0);
  EXPECT_LT(lstrcmpW(nullptr, u""), 0);
  EXPECT_EQ(lstrcmpiA("\xC9t\xE9", "\xE9T\xC9"), 0);  // 1252 "Été" and "éTÉ"
  EXPECT_GT(lstrcmpA("b", "A"), 0);

  // The run-time library's case-blind comparison folds A-Z only.
  EXPECT_EQ(_wcsicmp(u"PaperSize", u"papersize"), 0);
  EXPECT_NE(_wcsicmp(u"É", u"é"), 0);
  // Folding decides the sign: "c" sorts before "d", whereas unfolded "a" (0x61) against "A" (0x41)
  // would give a positive answer.
  EXPECT_LT(_wcsnicmp(u"abc", u"ABD", 3), 0);
  EXPECT_EQ(_wcsnicmp(u"abc", u"ABD", 2), 0);
  // Read as a signed 16-bit value, FF00 would be -256 and sort below "a".
  EXPECT_GT(wcscmp(u"\xFF00", u"a"), 0);  // unsigned code units
}

TEST(Text, CaseConversion) {
  const platformtest::WesternSystem western;  // the Western code page's bytes
  // The conversion works in place, so this is a writable array. The capital of ÿ is U+0178, which
  // no fixed distance between the cases would reach.
  WCHAR text[] = u"aé ÿ ω ж z";
  EXPECT_EQ(CharUpperW(text), text);
  EXPECT_EQ(std::u16string(text), u"AÉ Ÿ Ω Ж Z");
  CharLowerW(text);
  EXPECT_EQ(std::u16string(text), u"aé ÿ ω ж z");
  // A "pointer" with zero high bits is one character.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(u'q')))),
            static_cast<ULONG_PTR>(u'Q'));
  WCHAR buffer[] = u"abc\0def";
  // Five units cover "abc", the null and "d": the count sets the end, not the terminator, so "ef"
  // stays in lower case.
  EXPECT_EQ(CharUpperBuffW(buffer, 5), 5u);
  EXPECT_EQ(std::u16string(buffer, 7), std::u16string(u"ABC\0Def", 7));
  // The literal is split because "e" is a hex digit and would otherwise be read as part of the
  // \xDF escape.
  char ansi[] = "stra\xDF" "e \xE9";  // 1252: sharp s has no single-byte capital
  CharUpperA(ansi);
  EXPECT_STREQ(ansi, "STRA\xDF" "E \xC9");
  EXPECT_TRUE(IsCharAlphaW(u'ß'));
  // Ideographs have no case but count as letters, while a digit passes the alphanumeric test
  // alone.
  EXPECT_TRUE(IsCharAlphaW(u'定'));
  EXPECT_FALSE(IsCharAlphaW(u'1'));
  EXPECT_TRUE(IsCharAlphaNumericW(u'1'));
  EXPECT_TRUE(IsCharUpperW(u'Ω'));
}

TEST(Text, SafeCopiesNeverOverrunAndEmptyOnFailure) {
  struct Case {
    const char* name;
    // The capacity told to the call, terminator included. The real buffer has 24 units, so an
    // overrun lands in guard units that can be checked.
    std::size_t count;
    const char16_t* start;  // destination contents before the call
    // A plain function pointer suffices because the rows' lambdas capture nothing.
    errno_t (*call)(WCHAR*, std::size_t);
    errno_t expected;
    std::u16string result;
  };
  // Room is counted with the terminator: "ab" plus "cdef" needs 2 + 4 + 1 = 7, so 7 fits and 6
  // gives ERANGE. Failures leave an empty string, but STRUNCATE keeps what fitted, as in "abcd"
  // for a count of 5. The smallest int is written as -2147483647 - 1 because 2147483648 itself
  // does not fit an int.
  const Case cases[] = {
      {"copy fits", 6, u"", [](WCHAR* d, std::size_t n) { return wcscpy_s(d, n, u"hello"); }, 0, u"hello"},
      {"copy one short", 5, u"xy", [](WCHAR* d, std::size_t n) { return wcscpy_s(d, n, u"hello"); }, ERANGE, u""},
      {"copy from null", 5, u"xy", [](WCHAR* d, std::size_t n) { return wcscpy_s(d, n, nullptr); }, EINVAL, u""},
      {"bounded copy", 5, u"", [](WCHAR* d, std::size_t n) { return wcsncpy_s(d, n, u"hello", 2); }, 0, u"he"},
      {"bounded copy too long", 3, u"", [](WCHAR* d, std::size_t n) { return wcsncpy_s(d, n, u"hello", 4); }, ERANGE,
       u""},
      {"truncating copy", 4, u"", [](WCHAR* d, std::size_t n) { return wcsncpy_s(d, n, u"hello", _TRUNCATE); },
       STRUNCATE, u"hel"},
      {"append fits", 7, u"ab", [](WCHAR* d, std::size_t n) { return wcscat_s(d, n, u"cdef"); }, 0, u"abcdef"},
      {"append overflows", 6, u"ab", [](WCHAR* d, std::size_t n) { return wcscat_s(d, n, u"cdef"); }, ERANGE, u""},
      {"append to unterminated", 2, u"abc", [](WCHAR* d, std::size_t n) { return wcscat_s(d, n, u"x"); }, EINVAL, u""},
      {"truncating append", 5, u"ab", [](WCHAR* d, std::size_t n) { return wcsncat_s(d, n, u"cdef", _TRUNCATE); },
       STRUNCATE, u"abcd"},
      {"itow negative decimal", 12, u"", [](WCHAR* d, std::size_t n) { return _itow_s(-2147483647 - 1, d, n, 10); }, 0,
       u"-2147483648"},
      {"itow negative hex is the bit pattern", 9, u"",
       [](WCHAR* d, std::size_t n) { return _itow_s(-1, d, n, 16); }, 0, u"ffffffff"},
      {"itow binary", 4, u"", [](WCHAR* d, std::size_t n) { return _itow_s(5, d, n, 2); }, 0, u"101"},
      {"itow no room for the terminator", 3, u"x", [](WCHAR* d, std::size_t n) { return _itow_s(-12, d, n, 10); },
       ERANGE, u""},
      {"itow bad radix", 8, u"x", [](WCHAR* d, std::size_t n) { return _itow_s(5, d, n, 37); }, EINVAL, u""},
      {"ultow largest", 11, u"", [](WCHAR* d, std::size_t n) { return _ultow_s(4294967295u, d, n, 10); }, 0,
       u"4294967295"},
      {"ultow no room", 10, u"x", [](WCHAR* d, std::size_t n) { return _ultow_s(4294967295u, d, n, 10); }, ERANGE,
       u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR buffer[24];
    std::fill(std::begin(buffer), std::end(buffer), kGuard);
    const std::size_t startLength = std::char_traits<char16_t>::length(c.start);
    std::copy(c.start, c.start + startLength, buffer);
    // The start text is terminated only if the null falls inside the count. "abc" with count 2
    // stays unterminated, which is the condition wcscat_s must answer with EINVAL.
    if (startLength < c.count) {
      buffer[startLength] = 0;
    }
    EXPECT_EQ(c.call(buffer, c.count), c.expected);
    // The bounded length stops at the count, so a missing terminator cannot pull guard units into
    // the result.
    EXPECT_EQ(std::u16string(buffer, wcsnlen(buffer, c.count)), c.result);
    for (std::size_t i = c.count; i < std::size(buffer); ++i) {
      // Units past the count must keep what they held: for "abc" with count 2, index 2 is still
      // "c" and the rest are guards.
      EXPECT_EQ(buffer[i], i < startLength ? c.start[i] : kGuard) << "written past the count at " << i;
    }
  }
  EXPECT_EQ(wcscpy_s(nullptr, 4, u"a"), EINVAL);
  WCHAR array[4];
  EXPECT_EQ(wcscpy_s(array, u"abcd"), ERANGE);  // the array form takes its own size
  EXPECT_EQ(array[0], 0);
}

TEST(Text, NumberParsingClampsAndReportsTheEnd) {
  struct Case {
    const char16_t* text;
    // Base 0 takes the base from the prefix, so "077" is octal: 7 * 8 + 7 = 63.
    int base;
    LONG value;
    // Counted from the start of the text, blanks and sign included: "  -123abc" gives 2 + 1 + 3 =
    // 6. It is 0 when no digit was found, and an overflowing number is still read to its last
    // digit.
    std::size_t consumed;
    bool range;
  };
  const Case cases[] = {
      {u"  -123abc", 10, -123, 6, false},
      {u"0x1F", 0, 31, 4, false},
      {u"0x1F", 16, 31, 4, false},
      {u"077", 0, 63, 3, false},
      {u"0xg", 16, 0, 1, false},  // "0" then a letter that is not a digit
      {u"+zz", 36, 1295, 3, false},
      {u"xyz", 10, 0, 0, false},
      {u"2147483647", 10, 2147483647, 10, false},
      {u"2147483648", 10, 2147483647, 10, true},
      {u"-2147483649", 10, -2147483647 - 1, 11, true},
      {u"99999999999999999999999", 10, 2147483647, 23, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    // A successful conversion does not clear errno, so ERANGE from one row would carry over into
    // the next.
    errno = 0;
    WCHAR* end = nullptr;
    EXPECT_EQ(wcstol(c.text, &end, c.base), c.value);
    EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.consumed);
    EXPECT_EQ(errno == ERANGE, c.range);
  }
  errno = 0;
  // Minus one wraps to 4294967295, the same value an overflow is clamped to on the next line, so
  // the result alone cannot tell the two apart.
  EXPECT_EQ(wcstoul(u"-1", nullptr, 10), 4294967295u);
  EXPECT_EQ(wcstoul(u"4294967296", nullptr, 10), 4294967295u);
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  // A base is 0 or from 2 to 36, so 1 is refused with EINVAL instead of being parsed.
  EXPECT_EQ(wcstol(u"12", nullptr, 1), 0);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(_wtoi(u" 42x"), 42);
  EXPECT_EQ(_wtoi(u"-9999999999"), -2147483647 - 1);
  EXPECT_EQ(_wtol(u""), 0);
  // The magnitude 2^63 is one more than the largest positive value, so it must be accepted for a
  // negative number without clamping early.
  EXPECT_EQ(_wtoi64(u"-9223372036854775808"), INT64_MIN);
}

TEST(Text, Searches) {
  // Nine units: backslashes at 1 and 3, the dot at 5 and the terminator at 9. The expected
  // pointers below are these offsets.
  const WCHAR* s = u"a\\b\\c.ddd";
  EXPECT_EQ(wcschr(s, u'\\'), s + 1);
  EXPECT_EQ(wcsrchr(s, u'\\'), s + 3);
  EXPECT_EQ(wcschr(s, u'\0'), s + 9);  // the terminator is part of the string
  EXPECT_EQ(wcschr(s, u'z'), nullptr);
  EXPECT_EQ(wcsstr(s, u".ddd"), s + 5);
  EXPECT_EQ(wcsstr(s, u""), s);
  // Three "d" match before the terminator ends the text, so a partial match at the end must not
  // count.
  EXPECT_EQ(wcsstr(s, u"dddd"), nullptr);
  EXPECT_EQ(wcslen(s), 9u);
  EXPECT_EQ(wcsnlen(s, 4), 4u);
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
