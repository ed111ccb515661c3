// Code pages: the size protocol and errors of the conversions, 932 and 1252 round trips, lead bytes.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using Bytes = std::string;

// "ユーザー定義" in 932: katakana, the long vowel mark and two kanji, each two bytes.
const Bytes kUserDefined932 = "\x83\x86\x81\x5B\x83\x55\x81\x5B\x92\xE8\x8B\x60";
// Six UTF-16 units stand against twelve bytes in 932, so a count that mixes up units and bytes
// shows at once; with the terminator they are 7 and 13.
const std::u16string kUserDefined = u"ユーザー定義";

// Restores the process code page (the layer's default, 932) after a test that plays another system locale.
class CodePage : public ::testing::Test {
 protected:
  // The code page is process-wide state, and a test here switches it to 1252. Without the reset,
  // CP_ACP would mean another page in later tests.
  void TearDown() override { ASSERT_TRUE(plat_SetACP(932)); }
};

// Uses the two-call protocol: a null buffer with capacity 0 returns the needed count, then the
// second call must fill exactly that many units. The length is explicit, so no terminator is
// counted. A failed count gives 0 and therefore an empty string.
std::u16string ToWide(UINT cp, DWORD flags, const Bytes& in) {
  const int n = MultiByteToWideChar(cp, flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  if (n > 0) {
    EXPECT_EQ(MultiByteToWideChar(cp, flags, in.data(), static_cast<int>(in.size()), out.data(), n), n);
  }
  return out;
}

// Follows the same two calls as ToWide. The default character and the used flag go to both calls;
// for UTF-8 they must stay null, since that page rejects them.
Bytes ToBytes(UINT cp, const std::u16string& in, LPCSTR defaultChar = nullptr, BOOL* used = nullptr) {
  const int n = WideCharToMultiByte(cp, 0, in.data(), static_cast<int>(in.size()), nullptr, 0, defaultChar, used);
  Bytes out(static_cast<std::size_t>(n), '\0');
  if (n > 0) {
    EXPECT_EQ(WideCharToMultiByte(cp, 0, in.data(), static_cast<int>(in.size()), out.data(), n, defaultChar, used), n);
  }
  return out;
}

TEST_F(CodePage, SizeProtocolOfBothDirections) {
  struct Case {
    const char* name;
    UINT cp;
    Bytes bytes;
    int byteCount;       // -1: through the terminator
    int capacity;        // of the wide buffer
    int expected;        // answer of MultiByteToWideChar
    DWORD error;         // last error when the answer is 0
  };
  const Case cases[] = {
      {"count only, with terminator", 932, kUserDefined932, -1, 0, 7, 0},
      {"count only, explicit length", 932, kUserDefined932, 12, 0, 6, 0},
      {"exact fit", 932, kUserDefined932, -1, 7, 7, 0},
      {"one short", 932, kUserDefined932, -1, 6, 0, ERROR_INSUFFICIENT_BUFFER},
      {"empty text counts its terminator", 1252, "", -1, 0, 1, 0},
      {"utf-8 four-byte character needs two units", CP_UTF8, "\xF0\x9F\x98\x80", 4, 0, 2, 0},
      {"utf-8 pair does not fit one unit", CP_UTF8, "\xF0\x9F\x98\x80", 4, 1, 0, ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Four extra units filled with '#' lie behind the stated capacity and reveal a write past it.
    // With capacity 0 the call gets a null buffer, which asks for the count only.
    std::vector<WCHAR> buffer(static_cast<std::size_t>(c.capacity) + 4, u'#');
    SetLastError(0);
    const int n = MultiByteToWideChar(c.cp, 0, c.bytes.c_str(), c.byteCount, c.capacity ? buffer.data() : nullptr,
                                      c.capacity);
    EXPECT_EQ(n, c.expected);
    // The last error is compared only when the answer is 0, the one case in which it has a defined
    // meaning here.
    if (n == 0) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    for (std::size_t i = static_cast<std::size_t>(c.capacity); i < buffer.size(); ++i) {
      EXPECT_EQ(buffer[i], u'#') << "written past the capacity at " << i;
    }
  }

  // The reverse direction counts bytes, two for each double-byte character.
  EXPECT_EQ(WideCharToMultiByte(932, 0, kUserDefined.c_str(), -1, nullptr, 0, nullptr, nullptr), 13);
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"", -1, nullptr, 0, nullptr, nullptr), 1);
  // Twelve bytes hold the six characters but not the terminator, one short of the 13 needed, so
  // the whole call fails.
  char small[12];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(932, 0, kUserDefined.c_str(), -1, small, sizeof small, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(CodePage, EveryCapacityAndEveryCutOfTheInputStaysInBounds) {
  // Input cut at every length (which leaves a lone lead byte at odd cuts) and every capacity up to the need.
  const Bytes text = "A" + kUserDefined932 + "\xB1";  // with a half-width katakana at the end
  for (std::size_t cut = 1; cut <= text.size(); ++cut) {
    // A lone lead byte at the end still counts as one replacement unit in the lenient mode, so the
    // need is above zero at every cut.
    const int need = MultiByteToWideChar(932, 0, text.data(), static_cast<int>(cut), nullptr, 0);
    ASSERT_GT(need, 0) << cut;
    for (int capacity = 1; capacity <= need; ++capacity) {
      std::vector<WCHAR> buffer(static_cast<std::size_t>(capacity) + 2, u'#');
      const int n = MultiByteToWideChar(932, 0, text.data(), static_cast<int>(cut), buffer.data(), capacity);
      // There is no partial success: a capacity below the need answers 0 and does not report how
      // much did fit.
      EXPECT_EQ(n, capacity == need ? need : 0) << cut << "/" << capacity;
      EXPECT_EQ(buffer[static_cast<std::size_t>(capacity)], u'#') << cut << "/" << capacity;
    }
    SetLastError(0);
    // The strict mode must notice the broken pair even when only counting, with no buffer given.
    const int strict = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(cut), nullptr, 0);
    // A cut of 2 keeps 'A' and the first byte of a pair, so strict conversion fails; a cut of 3
    // completes that pair and succeeds. At 14 the text is whole.
    const bool cutsPair = cut >= 2 && cut <= 13 && cut % 2 == 0;  // bytes 1..12 are six pairs after the 'A'
    EXPECT_EQ(strict == 0, cutsPair) << cut;
    if (cutsPair) {
      EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    }
  }
  const std::u16string wide = u"A" + kUserDefined + u"ｱ";
  for (int capacity = 1; capacity <= 15; ++capacity) {
    std::vector<char> buffer(static_cast<std::size_t>(capacity) + 2, '#');
    const int n = WideCharToMultiByte(932, 0, wide.c_str(), -1, buffer.data(), capacity, nullptr, nullptr);
    // The need is 1 for 'A', 12 for the six pairs, 1 for the half-width katakana and 1 for the
    // terminator: 15 bytes.
    EXPECT_EQ(n, capacity == 15 ? 15 : 0) << capacity;
    EXPECT_EQ(buffer[static_cast<std::size_t>(capacity)], '#') << capacity;
  }
}

TEST_F(CodePage, RoundTripsOf932And1252) {
  EXPECT_EQ(ToWide(932, 0, kUserDefined932), kUserDefined);
  EXPECT_EQ(ToBytes(932, kUserDefined), kUserDefined932);
  // Half-width katakana are single bytes; the yen-less backslash stays ASCII.
  EXPECT_EQ(ToWide(932, 0, "\xB1\xDF\\"), u"ｱﾟ\\");
  EXPECT_EQ(ToBytes(932, u"ｱﾟ\\"), "\xB1\xDF\\");
  // Of two pairs for one kanji, the conversion back picks the preferred one.
  EXPECT_EQ(ToWide(932, 0, "\xED\x40"), u"\u7E8A");
  // These bytes differ from the ones converted above, so a round trip through 932 keeps the
  // character but not necessarily its bytes.
  EXPECT_EQ(ToBytes(932, u"\u7E8A"), "\xFA\x5C");

  // 0x80-0x9F of 1252, including the five bytes it leaves undefined, come back as they went.
  Bytes high;
  for (int b = 0x80; b <= 0x9F; ++b) {
    high.push_back(static_cast<char>(b));
  }
  const std::u16string wide = ToWide(1252, 0, high);
  // One unit for each byte, so an index into wide is the byte value minus 0x80: index 0x19 is byte
  // 0x99, the trade mark sign. Byte 0x81 is undefined and maps to the control character of the
  // same value.
  ASSERT_EQ(wide.size(), 32u);
  EXPECT_EQ(wide[0x00], u'\u20AC');
  EXPECT_EQ(wide[0x01], u'\u0081');
  EXPECT_EQ(wide[0x19], u'\u2122');
  EXPECT_EQ(wide[0x1F], u'\u0178');
  // Starting from TRUE makes the later check prove that the call itself wrote FALSE.
  BOOL used = TRUE;
  EXPECT_EQ(ToBytes(1252, wide, nullptr, &used), high);
  EXPECT_FALSE(used);
  EXPECT_EQ(ToWide(1252, 0, "\xE9\xFF"), u"éÿ");

  // UTF-8 with a character outside the basic plane.
  EXPECT_EQ(ToWide(CP_UTF8, 0, "a\xF0\x9F\x98\x80\xC3\xA9"), u"a\U0001F600é");
  EXPECT_EQ(ToBytes(CP_UTF8, u"a\U0001F600é"), "a\xF0\x9F\x98\x80\xC3\xA9");
}

TEST_F(CodePage, InvalidSequencesAndDefaultCharacters) {
  struct Case {
    const char* name;
    UINT cp;
    Bytes bytes;
    std::u16string lenient;  // without MB_ERR_INVALID_CHARS; the strict form fails
  };
  // The replacement is U+30FB in 932 and U+FFFD in UTF-8. What matters is how much input each one
  // uses up: a byte that cannot continue a sequence is kept, as with the blank and the "(", an
  // undefined pair is consumed whole, and an encoded surrogate gives one replacement for each of
  // its three bytes.
  const Case cases[] = {
      {"lead byte at the end", 932, "A\x83", u"A\u30FB"},
      {"lead byte before a blank keeps the blank", 932, "\x83 B", u"\u30FB B"},
      {"undefined pair", 932, "\x85\x40Z", u"\u30FBZ"},
      {"undefined single byte", 932, "\xA0", u"\u30FB"},
      {"utf-8 bad continuation", CP_UTF8, "\xC3\x28", u"\uFFFD("},
      {"utf-8 encoded surrogate", CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"utf-8 overlong slash", CP_UTF8, "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"utf-8 cut sequence", CP_UTF8, "\xE3\x81", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToWide(c.cp, 0, c.bytes), c.lenient);
    // Sixteen units are ample for these inputs, so a failure cannot come from lack of room.
    WCHAR buffer[16];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.cp, MB_ERR_INVALID_CHARS, c.bytes.data(), static_cast<int>(c.bytes.size()),
                                  buffer, 16),
              0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  }

  // Characters a code page lacks take its default or the caller's, and the flag says so.
  BOOL used = FALSE;
  EXPECT_EQ(ToBytes(1252, u"A\u4E00B", nullptr, &used), "A?B");
  EXPECT_TRUE(used);
  EXPECT_EQ(ToBytes(1252, u"A\u4E00B", "*", &used), "A*B");
  // 932 has no é, so the caller's two-byte default is written as a unit.
  EXPECT_EQ(ToBytes(932, u"\u00E9", "\x81\x45", &used), "\x81\x45");  // a double-byte default
  EXPECT_TRUE(used);
  EXPECT_EQ(ToBytes(1252, u"\xD800", nullptr, &used), "?");  // a lone surrogate
  // Without the strict flag, a lone surrogate in UTF-8 becomes the three bytes of U+FFFD; the same
  // input with the flag fails below.
  EXPECT_EQ(ToBytes(CP_UTF8, u"x\xDC00"), "x\xEF\xBF\xBD");
  char out[8];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"x\xDC00", 2, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST_F(CodePage, BadArgumentsAndFlags) {
  WCHAR wide[8];
  char bytes[8];
  BOOL used;
  struct Case {
    const char* name;
    std::function<int()> call;
    DWORD error;
  };
  // Each entry breaks one rule and keeps the other arguments valid, so the error code can be tied
  // to that rule. The calls are stored as lambdas and run in the loop, which lets the last error
  // be cleared right before each one.
  const Case cases[] = {
      {"null source", [&] { return MultiByteToWideChar(1252, 0, nullptr, 3, wide, 8); }, ERROR_INVALID_PARAMETER},
      {"zero source length", [&] { return MultiByteToWideChar(1252, 0, "abc", 0, wide, 8); }, ERROR_INVALID_PARAMETER},
      {"source length below -1", [&] { return MultiByteToWideChar(1252, 0, "abc", -2, wide, 8); },
       ERROR_INVALID_PARAMETER},
      {"null buffer with a capacity", [&] { return MultiByteToWideChar(1252, 0, "abc", 3, nullptr, 8); },
       ERROR_INVALID_PARAMETER},
      {"negative capacity", [&] { return MultiByteToWideChar(1252, 0, "abc", 3, wide, -1); }, ERROR_INVALID_PARAMETER},
      {"code page not installed", [&] { return MultiByteToWideChar(12345, 0, "abc", 3, wide, 8); },
       ERROR_INVALID_PARAMETER},
      {"utf-8 takes no composition flag", [&] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "abc", 3, wide, 8); },
       ERROR_INVALID_FLAGS},
      {"both composition flags",
       [&] { return MultiByteToWideChar(1252, MB_PRECOMPOSED | MB_COMPOSITE, "abc", 3, wide, 8); }, ERROR_INVALID_FLAGS},
      {"unknown flag", [&] { return MultiByteToWideChar(1252, 0x100, "abc", 3, wide, 8); }, ERROR_INVALID_FLAGS},
      {"null wide source", [&] { return WideCharToMultiByte(1252, 0, nullptr, 3, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"utf-8 takes no default char", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, bytes, 8, "?", nullptr); },
       ERROR_INVALID_PARAMETER},
      {"utf-8 takes no used flag", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, bytes, 8, nullptr, &used); },
       ERROR_INVALID_PARAMETER},
      {"invalid-chars flag only for utf-8",
       [&] { return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"abc", 3, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
      {"unknown wide flag",
       [&] { return WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, u"abc", 3, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(CodePage, CodePageInformationAndLeadBytes) {
  CPINFO info;
  ASSERT_TRUE(GetCPInfo(932, &info));
  EXPECT_EQ(info.MaxCharSize, 2u);
  EXPECT_EQ(info.DefaultChar[0], '?');
  // Lead bytes are listed as pairs of inclusive bounds, 0x81 to 0x9F and 0xE0 to 0xFC, closed by
  // two zeros.
  const BYTE leads[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
  EXPECT_EQ(0, std::memcmp(info.LeadByte, leads, sizeof leads));
  ASSERT_TRUE(GetCPInfo(CP_ACP, &info));  // the default system: Japanese
  EXPECT_EQ(info.MaxCharSize, 2u);
  EXPECT_EQ(info.LeadByte[0], 0x81);
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(GetOEMCP(), 932u);
  // From here on CP_ACP must answer for 1252. The same GetCPInfo call as before now reports one
  // byte per character and no lead bytes, so the Japanese checks have to come first.
  ASSERT_TRUE(plat_SetACP(1252));
  ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
  EXPECT_EQ(info.MaxCharSize, 1u);
  EXPECT_EQ(info.LeadByte[0], 0);
  ASSERT_TRUE(GetCPInfo(CP_UTF8, &info));
  EXPECT_EQ(info.MaxCharSize, 4u);
  SetLastError(0);
  EXPECT_FALSE(GetCPInfo(12345, &info));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(GetCPInfo(1252, nullptr));
  EXPECT_TRUE(IsValidCodePage(932));
  // CP_ACP is an alias for the current page and not a page number of its own, so it is not valid
  // here although GetCPInfo accepts it.
  EXPECT_FALSE(IsValidCodePage(CP_ACP));
  EXPECT_EQ(GetACP(), 1252u);
  // The OEM page follows the system that is played: 437 beside 1252, but 932 beside 932.
  EXPECT_EQ(GetOEMCP(), 437u);

  struct Case {
    BYTE b;
    bool lead;
  };
  // The values sit on both sides of each range limit, so a bound that is off by one is caught.
  const Case cases[] = {{0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false},
                        {0xDF, false}, {0xE0, true}, {0xFC, true}, {0xFD, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.b);
    // The process page is still 1252 at this point, so a true answer shows that the page passed in
    // decides. Comparing with FALSE turns the BOOL into a plain bool for the check.
    EXPECT_EQ(IsDBCSLeadByteEx(932, c.b) != FALSE, c.lead);
    EXPECT_FALSE(IsDBCSLeadByteEx(1252, c.b));
  }
}

TEST_F(CodePage, AnsiCodePageSeamSteersAnsiCalls) {
  // An unknown page is refused.
  EXPECT_FALSE(plat_SetACP(12345));
  ASSERT_TRUE(plat_SetACP(932));
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(GetOEMCP(), 932u);
  // This call takes no page argument and so depends on the page set above.
  EXPECT_TRUE(IsDBCSLeadByte(0x83));
  EXPECT_EQ(ToWide(CP_ACP, 0, kUserDefined932), kUserDefined);

  // Stepping over "aユb": the double-byte character is one step either way, and never past the ends.
  const char text[] = "a\x83\x86" "b";
  // The offsets are 0 for 'a', 1 and 2 for the pair, 3 for 'b' and 4 for the terminator. Going
  // forward from 1 and back from 3 must both skip offset 2, the middle of the character. The
  // literal is split so that the b is not read as a hex digit.
  EXPECT_EQ(CharNextA(text), text + 1);
  EXPECT_EQ(CharNextA(text + 1), text + 3);
  EXPECT_EQ(CharNextA(text + 4), text + 4);
  EXPECT_EQ(CharPrevA(text, text + 3), text + 1);
  EXPECT_EQ(CharPrevA(text, text + 1), text);
  EXPECT_EQ(CharPrevA(text, text), text);
  const char cut[] = "\x83";  // a lead byte before the terminator steps one byte
  // A step of two bytes would jump over the terminator, and a loop that walks the text would miss
  // its end.
  EXPECT_EQ(CharNextA(cut), cut + 1);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
