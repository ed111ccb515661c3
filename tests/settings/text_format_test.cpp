// Tests of code-page conversion, the positional formatter, the protected text form and the passcode check.
#include "settings/text_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/setting_dictionary.h"
#include "settings/services_fixture.h"
#include "win/text.h"

namespace { namespace MIREL_UNITY_ID {

using U16 = std::u16string;

// Sets the process ANSI code page for one scope. The destructor puts back 1252 whatever page was
// active before, so an inner guard would not restore the page of an outer one.
struct AcpGuard {
  explicit AcpGuard(UINT cp) { EXPECT_TRUE(plat_SetACP(cp)); }
  ~AcpGuard() { plat_SetACP(1252); }
};

TEST(PositionalFormat, FormatsReferencesInTheirOrder)
{
  struct Case {
    const char* name;
    U16 format;
    std::vector<FormatArg> args;
    int capacity;
    U16 expected;
  };
  // In the rows with a small capacity a piece goes in whole or is dropped, and one unit stays free
  // for the terminator. With capacity 6, "abcd/" takes 5 units and "ef" would make 7, so "ef" is
  // dropped. With capacity 4, the 8-unit argument is dropped, but "ab" and "!" still fit as 3
  // units.
  const std::vector<Case> cases = {
      {"numbered references swap", u"%2s-%1s", {u"A", u"B"}, 64, u"B-A"},
      {"sequential references", u"%s %s", {u"A", u"B"}, 64, u"A B"},
      {"upper case consumes only", u"%S%s", {u"A", u"B"}, 64, u"B"},
      {"double percent", u"100%%", {}, 64, u"100%"},
      {"unknown letter stays", u"%x", {}, 64, u"%x"},
      {"percent at the end", u"50%", {}, 64, u"50%"},
      {"integers", u"%d of %d", {LONG{3}, LONG{-12}}, 64, u"3 of -12"},
      {"number referenced twice shows the later", u"%1d+%1d", {LONG{1}, LONG{2}}, 64, u"2+2"},
      {"reference beyond the count is text", u"%3s", {u"A"}, 64, u"%3s"},
      {"missing argument shows nothing", u"%s and %s", {u"A"}, 64, u"A and "},
      {"piece reaching the capacity is skipped", u"%s/%s", {u"abcd", u"ef"}, 6, u"abcd/"},
      {"later pieces still tried", u"%s%s!", {u"abcdefgh", u"ab"}, 4, u"ab!"},
      {"no limit", u"%s-%s", {u"abcd", u"ef"}, 0, u"abcd-ef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Capacity 0 means no limit, so that row needs real room of its own and gets 64 units. The '#'
    // fill makes a missing terminator show up as extra text in the comparison.
    std::vector<WCHAR> out(c.capacity > 0 ? static_cast<size_t>(c.capacity) : 64, u'#');
    const int n = util_FormatPositionalList(out.data(), c.capacity, c.format.c_str(), c.args.data(),
                                            static_cast<int>(c.args.size()));
    EXPECT_EQ(U16(out.data()), c.expected);
    EXPECT_EQ(n, static_cast<int>(c.expected.size()));
  }
}

TEST(PositionalFormat, ManyReferencesStayWithinTheLimits)
{
  // 30 references: only 19 can be references (the 20th piece is literal) and only 10 take values.
  U16 format;
  for (int i = 0; i < 30; ++i) format += u"%s";
  FormatPiece pieces[FMT_MAX_PIECES];
  int refs = 0;
  EXPECT_EQ(util_ParsePositionalFormat(format.c_str(), pieces, &refs), FMT_MAX_PIECES);
  EXPECT_EQ(refs, FMT_MAX_PIECES - 1);

  const std::vector<FormatArg> args(FMT_MAX_ARGUMENTS, FormatArg(u"x"));
  std::vector<WCHAR> out(128);
  util_FormatPositionalList(out.data(), 128, format.c_str(), args.data(), static_cast<int>(args.size()));
  // The first 10 references show their value. References 11 to 19 get none and stay as written,
  // and the literal 20th piece carries the remaining 11 "%s", which makes 20 unformatted ones.
  U16 expected(10, u'x');
  for (int i = 10; i < 30; ++i) expected += u"%s";
  EXPECT_EQ(U16(out.data()), expected);
}

TEST(PositionalFormat, HostileFormatsStayInsideTheBuffer)
{
  // Every cut of a format from the resource file, at every small capacity, into an exact-size buffer.
  const U16 full = u"%1s%%%2d%S%9s%x%d%s%";
  const std::vector<FormatArg> args = {u"abc", LONG{-77}};
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    const U16 format = full.substr(0, cut);
    // Starts at 1 because capacity 0 would switch the limit off.
    for (int capacity = 1; capacity <= 16; ++capacity) {
      SCOPED_TRACE(testing::Message() << "cut " << cut << " capacity " << capacity);
      std::vector<WCHAR> out(static_cast<size_t>(capacity), u'#');
      const int n = util_FormatPositionalList(out.data(), capacity, format.c_str(), args.data(),
                                              static_cast<int>(args.size()));
      // A count equal to the capacity would leave no room for the terminator and make the next
      // line index past the end, so this check has to end the test.
      ASSERT_LT(n, capacity);
      EXPECT_EQ(out[static_cast<size_t>(n)], 0);
    }
  }
}

TEST(PositionalFormat, CountsWithoutBuffer)
{
  // With no buffer the formatter still returns the length it would need, without the terminator:
  // "abc=100" is 7 units. A null format counts as empty.
  EXPECT_EQ(util_FormatPositional(nullptr, 0, u"%s=%d", {u"abc", LONG{100}}), 7);
  EXPECT_EQ(util_FormatPositional(nullptr, 0, nullptr, {}), 0);
}

TEST(CodePage, MeasuresAndConvertsWideText)
{
  struct Case {
    const char* name;
    UINT codePage;
    U16 text;
    std::string bytes;
  };
  // In the mixed row the final b stands in a literal of its own, because "\xA0b" would be read as
  // one longer hex escape.
  const Case cases[] = {
      {"empty", 932, u"", ""},
      {"two double-byte characters", 932, u"\u3042\u3044", "\x82\xA0\x82\xA2"},
      {"mixed widths", 932, u"a\u3042b", "a\x82\xA0" "b"},
      {"western", 1252, u"caf\u00E9", "caf\xE9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Measuring counts the terminator and converting does not. Two double-byte characters are 4
    // bytes, so the first call gives 5 and the second 4.
    const int needed = static_cast<int>(c.bytes.size()) + 1;
    EXPECT_EQ(util_WideToCodePage(c.codePage, c.text.c_str(), nullptr, 0), needed);
    std::vector<char> exact(static_cast<size_t>(needed), '#');
    EXPECT_EQ(util_WideToCodePage(c.codePage, c.text.c_str(), exact.data(), needed), needed - 1);
    EXPECT_EQ(std::string(exact.data()), c.bytes);
    // The empty text is left out: one byte less than its single terminator is size 0, which asks
    // for a measurement instead of a conversion.
    if (needed > 1) {
      std::vector<char> small(static_cast<size_t>(needed - 1), '#');
      EXPECT_EQ(util_WideToCodePage(c.codePage, c.text.c_str(), small.data(), needed - 1), 0);
      EXPECT_EQ(small[0], '#');  // nothing written when it does not fit
    }
    char* fresh = util_WideToCodePageAlloc(c.codePage, c.text.c_str());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(std::string(fresh), c.bytes);
    util_FreeBuffer(fresh);
  }
  char buf[4];
  // A negative size, or a null buffer with a size above 0, gives 0. Only null together with size 0
  // measures.
  EXPECT_EQ(util_WideToCodePage(932, u"a", buf, -1), 0);
  EXPECT_EQ(util_WideToCodePage(932, u"a", nullptr, 4), 0);
}

TEST(CodePage, CountsAndConvertsMultiByteText)
{
  struct Case {
    const char* name;
    std::string text;
    int count;
    U16 expected;
  };
  const Case cases[] = {
      {"ascii", "abc", 3, u"abc"},
      {"double-byte pair", "\x82\xA0\x82\xA2", 2, u"\u3042\u3044"},
      {"lead byte before the end", "a\x82", 2, U16()},
      {"empty", "", 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In this direction the measured count leaves the terminator out, so the buffer below needs
    // one unit more than the count.
    EXPECT_EQ(util_CodePageToWide(932, nullptr, c.text.c_str(), 0), c.count);
    std::vector<WCHAR> out(static_cast<size_t>(c.count) + 1, u'#');
    EXPECT_EQ(util_CodePageToWide(932, out.data(), c.text.c_str(), c.count + 1), c.count);
    EXPECT_EQ(out[static_cast<size_t>(c.count)], 0);
    // An empty expectation with a count above 0 marks the row whose converted text is left open.
    // For the cut lead byte just the count and the terminator are checked.
    if (!c.expected.empty() || c.count == 0) {
      EXPECT_EQ(U16(out.data()), c.expected);
    }
    if (c.count > 0) {
      std::vector<WCHAR> small(static_cast<size_t>(c.count), u'#');
      EXPECT_EQ(util_CodePageToWide(932, small.data(), c.text.c_str(), c.count), 0);
      // A buffer without room for the terminator gives 0 and an empty string, whereas the
      // wide-to-bytes direction leaves its buffer untouched.
      EXPECT_EQ(small[0], 0);
    }
  }
  int count = -1;
  WCHAR* fresh = util_CodePageToWideAlloc(932, "x\x82\xA0", &count);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(U16(fresh), u"x\u3042");
  util_FreeBuffer(fresh);
}

TEST(CodePage, ZeroMeansAnsiAndUnknownFallsBackToAnsi)
{
  AcpGuard acp(932);
  EXPECT_EQ(util_ResolveCodePage(0), 932u);
  EXPECT_EQ(util_ResolveCodePage(12345), 932u);
  EXPECT_EQ(util_ResolveCodePage(1252), 1252u);
  // Page 0 must reach the ANSI page 932 set above, where these two bytes form one character. Under
  // 1252 they would count as two.
  EXPECT_EQ(util_CodePageToWide(0, nullptr, "\x82\xA0", 0), 1);
}

// Runs util_Base64Text, where mode 1 protects and mode 2 reveals, then copies the allocated result
// and frees it. A failure comes back as a marker text, so the comparison in the caller fails with
// a readable message.
U16 Protect(int mode, const U16& text)
{
  WCHAR* out = nullptr;
  if (!util_Base64Text(mode, text.c_str(), &out)) return u"<failed>";
  U16 result(out);
  util_FreeBuffer(out);
  return result;
}

TEST(ProtectedText, ProtectsAndReveals)
{
  // A fixed pair pins the stored form. Round trips alone would still pass if both directions
  // changed together, and values saved earlier could then no longer be revealed.
  EXPECT_EQ(Protect(1, u"1234"), u"lPEPbg==");
  EXPECT_EQ(Protect(2, u"lPEPbg=="), u"1234");
  // Lengths 1, 2 and 17 are not multiples of 3, so the base64 form of these texts ends in a padded
  // group.
  for (const U16& text : {U16(u"a"), U16(u"ab"), U16(u"passcode-12345678")}) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    EXPECT_EQ(Protect(2, Protect(1, text)), text);
  }
  {
    // These characters do not exist in code page 1252, so the round trip needs 932 as the ANSI
    // page in both calls.
    AcpGuard acp(932);
    EXPECT_EQ(Protect(2, Protect(1, u"\u3042\u3044x")), u"\u3042\u3044x");
  }
  WCHAR* out = nullptr;
  EXPECT_EQ(util_Base64Text(1, u"", &out), 0);
  EXPECT_EQ(util_Base64Text(1, nullptr, &out), 0);
  EXPECT_EQ(util_Base64Text(1, u"x", nullptr), 0);
  EXPECT_EQ(util_Base64Text(2, u"@@@@", &out), 0);  // not base64
  EXPECT_EQ(out, nullptr);
}

// ---- Passcode check ----------------------------------------------------------------------------------------

struct Records : svc_test::Records {
  void SetWord(WORD id, WORD v) { Set(id, DDM_USHORT, v); }
  int Check(int longForm, int* max = nullptr, int* min = nullptr)
  {
    return ddm_CheckSecurePrintPasscode(settings.data(), printerData.data(), longForm, max, min);
  }
};

TEST(Passcode, ShortFormLengthLimits)
{
  struct Case {
    const char* name;
    WORD minimum;
    U16 passcode;
    int expected;
  };
  const Case cases[] = {
      {"four digits at minimum 4", 4, u"1234", 1},
      {"three digits below minimum", 4, u"123", 0},
      {"empty with minimum 0", 0, u"", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Records r;
    r.SetWord(4366, c.minimum);
    r.SetText(5130, c.passcode);
    // Starting at -1 shows that both limits are written, also when the passcode is refused. The
    // maximum is 4 for the short form, and the minimum comes from setting 4366.
    int max = -1, min = -1;
    EXPECT_EQ(r.Check(0, &max, &min), c.expected);
    EXPECT_EQ(max, 4);
    EXPECT_EQ(min, c.minimum);
  }
  // Five digits fill the 10-byte field with no terminator; the length is still five and refused.
  Records r;
  r.SetWord(4366, 4);
  const U16 five = u"12345";
  // Five 2-byte units fill bytes 1098 to 1107, so the next field begins at 1108. A reader that
  // looked for a terminator would run on into it.
  std::memcpy(r.printerData.data() + 1098, five.data(), 10);
  r.printerData[1108] = 'X';  // the next field, which must not be read as part of the passcode
  EXPECT_EQ(r.Check(0), 0);
  EXPECT_EQ(ddm_CheckSecurePrintPasscode(nullptr, r.printerData.data(), 0, nullptr, nullptr), 0);
}

TEST(Passcode, LongFormIsRevealedFirst)
{
  Records r;
  r.SetWord(4366, 4);
  // The long form is stored protected, and its limits apply to the revealed text: these 12 digits
  // meet the maximum of 12 exactly, although the stored base64 text is longer.
  r.SetText(5159, Protect(1, u"123456789012"));
  int max = 0;
  EXPECT_EQ(r.Check(1, &max), 1);
  EXPECT_EQ(max, 12);
  r.SetText(5159, Protect(1, u"123"));
  EXPECT_EQ(r.Check(1), 0);
  r.SetText(5159, u"!!!!");  // cannot be revealed: length 0
  EXPECT_EQ(r.Check(1), 0);
  // The field still holds the text that cannot be revealed. Its length counts as 0, which a
  // minimum of 0 accepts.
  r.SetWord(4366, 0);
  EXPECT_EQ(r.Check(1), 1);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
