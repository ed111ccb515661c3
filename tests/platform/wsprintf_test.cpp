// wsprintf family: conversions of both forms, the 1024-character limit and the bounded forms.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "win/windows.h"
#include "tests/platform/western_system.h"

namespace { namespace MIREL_UNITY_ID {

// Checks formatted output against literal expected texts, first for the wide form, then the ANSI
// form, then the places where output must stop. A table row wraps its call in a lambda, and the
// loop compares both the text and the returned count, which leaves out the terminator. The limit
// tests fill buffers with this guard character and look at the element just past the bound to
// prove it was not written. String results depend on the active code page, so the conversion tests
// hold a Western one while the last test switches to 932.
constexpr WCHAR kGuard = u'#';

TEST(Wsprintf, ConversionsOfTheWideForm) {
  const platformtest::WesternSystem western;  // the Western code page's bytes
  struct Case {
    const char* name;
    // The functions are variadic, so a row stores a callable that takes just the output buffer;
    // this lets rows differ in the number and types of their arguments.
    std::function<int(LPWSTR)> call;
    std::u16string expected;
  };
  // The h size keeps 16 bits, so 65535 prints as -1 and 65537 as 1. The width of %#06x counts the
  // prefix, which leaves four digits for 10: 0x000a. A zero gets no prefix even with the # flag.
  // In this form %S, %hs and %C take ANSI arguments, so byte 0x80 becomes the euro sign through
  // the code page. An unknown conversion loses its percent sign and keeps its letter.
  const Case cases[] = {
      {"signed and unsigned", [](LPWSTR o) { return wsprintfW(o, u"%d %i %u", -42, 7, 4294967295u); },
       u"-42 7 4294967295"},
      {"hex with prefix", [](LPWSTR o) { return wsprintfW(o, u"%x %X %#x %#X %#x", 255, 255, 255, 255, 0); },
       u"ff FF 0xff 0XFF 0"},
      {"width, zero and left", [](LPWSTR o) { return wsprintfW(o, u"[%5d][%-5d][%05d][%05d]", 42, 42, 42, -42); },
       u"[   42][42   ][00042][-0042]"},
      {"hex zero fill after the prefix", [](LPWSTR o) { return wsprintfW(o, u"%#06x", 10); }, u"0x000a"},
      {"precision of numbers is a minimum of digits", [](LPWSTR o) { return wsprintfW(o, u"%.3d|%6.3d", 7, -7); },
       u"007|  -007"},
      {"short and 64-bit sizes",
       [](LPWSTR o) { return wsprintfW(o, u"%hd %hu %I64d %I64u %I64X", 65535, 65537, -5000000000LL, 1ULL << 63, 0x1234567890ABULL); },
       u"-1 1 -5000000000 9223372036854775808 1234567890AB"},
      {"long size is 32 bits", [](LPWSTR o) { return wsprintfW(o, u"%ld %lx", -1, 0xABCDu); }, u"-1 abcd"},
      {"wide and ANSI strings", [](LPWSTR o) { return wsprintfW(o, u"%s|%S|%hs|%ls", u"定義", "\x80", "h", u"l"); },
       u"定義|€|h|l"},
      {"string precision and width",
       [](LPWSTR o) { return wsprintfW(o, u"[%.2s][%-4s][%4.1S]", u"abcdef", u"ab", "xyz"); }, u"[ab][ab  ][   x]"},
      {"null string", [](LPWSTR o) { return wsprintfW(o, u"%s", static_cast<LPCWSTR>(nullptr)); }, u"(null)"},
      {"characters", [](LPWSTR o) { return wsprintfW(o, u"%c%C%3c", u'ж', '\xE9', u'x'); }, u"жé  x"},
      {"percent and unknown", [](LPWSTR o) { return wsprintfW(o, u"100%% %y"); }, u"100% y"},
      {"trailing percent ends the output", [](LPWSTR o) { return wsprintfW(o, u"ab%"); }, u"ab"},
      {"pointer", [](LPWSTR o) { return wsprintfW(o, u"%p", reinterpret_cast<void*>(0xBEEF)); },
       sizeof(void*) == 8 ? u"000000000000BEEF" : u"0000BEEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR buffer[WSPRINTF_LIMIT];
    const int n = c.call(buffer);
    EXPECT_EQ(std::u16string(buffer), c.expected);
    EXPECT_EQ(n, static_cast<int>(c.expected.size()));
  }
}

// In the ANSI form the capital letters change sides: %S and %C take wide arguments and convert
// them to the code page. The euro sign becomes byte 0x80, while U+4E00 has no Western equivalent
// and becomes a question mark.
TEST(Wsprintf, ConversionsOfTheAnsiForm) {
  const platformtest::WesternSystem western;  // the Western code page's bytes
  struct Case {
    const char* name;
    std::function<int(LPSTR)> call;
    std::string expected;
  };
  const Case cases[] = {
      {"ANSI and wide strings", [](LPSTR o) { return wsprintfA(o, "%s|%S|%ls", "a\xE9", u"€", u"\u4E00"); },
       "a\xE9|\x80|?"},
      {"characters", [](LPSTR o) { return wsprintfA(o, "%c%C", 'x', u'é'); }, "x\xE9"},
      {"numbers", [](LPSTR o) { return wsprintfA(o, "@PJL SET COPIES=%d%s", 3, "\n"); }, "@PJL SET COPIES=3\n"},
      {"left-aligned hex", [](LPSTR o) { return wsprintfA(o, "%-6X|", 0xBEEFu); }, "BEEF  |"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[WSPRINTF_LIMIT];
    const int n = c.call(buffer);
    EXPECT_EQ(std::string(buffer), c.expected);
    EXPECT_EQ(n, static_cast<int>(c.expected.size()));
  }
}

TEST(Wsprintf, OutputStopsAtTheLimit) {
  const std::u16string wide(2000, u'w');
  // Sixteen extra elements keep a write past the limit inside the vector, where the guard check
  // can see it.
  std::vector<WCHAR> buffer(WSPRINTF_LIMIT + 16, kGuard);
  // 2000 characters are cut to 1023; the terminator takes index 1023 and index 1024 still holds
  // the guard.
  EXPECT_EQ(wsprintfW(buffer.data(), u"%s", wide.c_str()), WSPRINTF_LIMIT - 1);
  EXPECT_EQ(buffer[WSPRINTF_LIMIT - 1], 0);
  EXPECT_EQ(buffer[WSPRINTF_LIMIT], kGuard);
  // Padding alone reaches the limit too.
  std::fill(buffer.begin(), buffer.end(), kGuard);
  // The guards are refilled first, because the previous call left its text in the buffer.
  EXPECT_EQ(wsprintfW(buffer.data(), u"%05000d", 1), WSPRINTF_LIMIT - 1);
  EXPECT_EQ(buffer[WSPRINTF_LIMIT], kGuard);

  const std::string narrow(3000, 'n');
  std::vector<char> bytes(WSPRINTF_LIMIT + 16, '#');
  // Literal text counts toward the limit too: the x and 1022 of the 3000 letters fit.
  EXPECT_EQ(wsprintfA(bytes.data(), "x%s", narrow.c_str()), WSPRINTF_LIMIT - 1);
  EXPECT_EQ(bytes[WSPRINTF_LIMIT - 1], 0);
  EXPECT_EQ(bytes[WSPRINTF_LIMIT], '#');

  struct Case {
    int capacity;
    int answer;
    std::u16string text;
  };
  // Capacity includes the terminator and the answer is the count actually written, not the length
  // wanted: 4 gives abc and 3, 7 is the exact fit for six characters, and 20 changes nothing more.
  const Case cases[] = {{1, 0, u""}, {4, 3, u"abc"}, {7, 6, u"abcdef"}, {20, 6, u"abcdef"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    std::vector<WCHAR> out(static_cast<std::size_t>(c.capacity) + 2, kGuard);
    EXPECT_EQ(wnsprintfW(out.data(), c.capacity, u"abc%s", u"def"), c.answer);
    EXPECT_EQ(std::u16string(out.data()), c.text);
    EXPECT_EQ(out[static_cast<std::size_t>(c.capacity)], kGuard);
  }
  WCHAR untouched[2] = {kGuard, kGuard};
  // With no room even for a terminator the call answers -1 and leaves the buffer alone, unlike
  // capacity 1, which answers 0 and writes an empty string.
  EXPECT_EQ(wnsprintfW(untouched, 0, u"abc"), -1);
  EXPECT_EQ(untouched[0], kGuard);
}

TEST(Wsprintf, DoubleByteCharacterIsNeverSplitAtTheLimit) {
  // All the byte values below are in code page 932, so the test stops here if it cannot be set.
  ASSERT_TRUE(plat_SetACP(932));
  struct Case {
    int capacity;
    std::string text;
  };
  // "aユー" is a, then two double-byte characters.
  const Case cases[] = {{3, "a"}, {4, "a\x83\x86"}, {5, "a\x83\x86"}, {6, "a\x83\x86\x81\x5B"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    char out[8];
    EXPECT_EQ(wnsprintfA(out, c.capacity, "%s", "a\x83\x86\x81\x5B"), static_cast<int>(c.text.size()));
    EXPECT_EQ(std::string(out), c.text);
    // The same text from a wide argument must be cut at the same character after its conversion.
    EXPECT_EQ(wnsprintfA(out, c.capacity, "%S", u"aユー"), static_cast<int>(c.text.size()));
    EXPECT_EQ(std::string(out), c.text);
  }
  WCHAR wide[16];
  wsprintfW(wide, u"%S", "\x83\x86\x81\x5B");
  EXPECT_EQ(std::u16string(wide), u"ユー");
  ASSERT_TRUE(plat_SetACP(932));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
