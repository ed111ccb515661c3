// The helper library's values, number texts, conversions, resource texts and message boxes, on a sheet of the
// sample printer, under the ANSI code pages 1252 and 932. Built into the tests of both user-interface builds.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/option_lists.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/setting_io.h"
#include "ui/core/uiu_values.h"

namespace { namespace MIREL_UNITY_ID {

constexpr UINT kCodePages[] = {1252, 932};
// Must stay an id without a string in the resource module; the failure cases for missing strings
// rest on it.
constexpr LONG kMissingString = 39999;

// Runs the body once per ANSI code page and leaves 1252 in force.
template <typename Body>
void UnderEachCodePage(Body body)
{
  for (const UINT codePage : kCodePages) {
    SCOPED_TRACE(testing::Message() << "code page " << codePage);
    // A failed ASSERT leaves this helper, not the test that called it, so statements after the
    // call still run. The same holds for an ASSERT in the body.
    ASSERT_TRUE(plat_SetACP(codePage));
    body(codePage);
  }
  // Code page 932 is in force once the helper returns, whatever the body did.
  ASSERT_TRUE(plat_SetACP(932));
}

// Takes over the block: the text is copied and the block freed, so the pointer must not be used
// afterwards. Null becomes "<null>", which keeps a missing result apart from an empty one.
std::u16string Take(WCHAR* text)
{
  std::u16string copy = text != nullptr ? text : u"<null>";
  if (text != nullptr) GlobalFree(text);
  return copy;
}

// Exact for ASCII alone, since the upper byte of a unit is lost. That is enough for the number
// texts compared through it; its other uses are trace labels.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class HelperValues : public uitest::SheetOnSample {
 protected:
  void TearDown() override
  {
    // Recorded boxes outlive a test, and the counts checked here start from an empty record.
    plat_ResetMessageBoxes();
    (void)plat_SetACP(932);
    uitest::SheetOnSample::TearDown();
  }
};

TEST_F(HelperValues, ShownAndStoredValues)
{
  struct Case {
    const char* name;
    int direction;
    WORD id;
    // Sets how much of the input is read. Type 2 takes the low 16 bits, so 0x10000 + 50 is read as
    // 50 and shown as 5; type 4 reads 100000 in full.
    WORD type;
    LONG input;
    LONG expected;
    // 0 says that the id has no conversion rule; the input is then copied to the output unchanged.
    int result;
  };
  // For id 393 a level n is stored as 256 doubled n + 3 times: level 0 gives 2048 and level -4
  // gives 128. The way back rounds up to the next doubling, so 768, between 512 and 1024, is shown
  // as -1. Values under 256 show as -4. At the ends, halving runs down to 0 and doubling stops at
  // bit 31.
  const Case cases[] = {
      {"tenfold, stored to shown truncates", 2, 268, 2, -25, -2, 1},
      {"tenfold, shown to stored", UIU_TO_STORED, 268, 2, 7, 70, 1},
      {"tenfold reads 32 bits for type 4", 2, 1856, 4, 100000, 10000, 1},
      {"16-bit type reads the low half", 2, 311, 2, 0x10000 + 50, 5, 1},
      {"lane at the base", 2, 393, 4, 256, -3, 1},
      {"lane one doubling", 2, 393, 4, 512, -2, 1},
      {"lane between doublings", 2, 393, 4, 768, -1, 1},
      {"lane below the base", 2, 393, 4, 100, -4, 1},
      {"lane level -4 halves the base", UIU_TO_STORED, 393, 4, -4, 128, 1},
      {"lane level 0", UIU_TO_STORED, 393, 4, 0, 2048, 1},
      {"lowest lane halves to 0", UIU_TO_STORED, 395, 4, -9, 0, 1},
      {"top lane is capped at bit 31", UIU_TO_STORED, 403, 4, 1000, static_cast<LONG>(0x80000000u), 1},
      {"top lane stored with bit 31", 2, 400, 4, static_cast<LONG>(0x80000000u), 12, 1},
      {"no rule copies the input", UIU_TO_STORED, 12, 2, 33, 33, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The preset matches no expected value, so a call that leaves the output unwritten is noticed.
    LONG out = -99;
    EXPECT_EQ(uiu_ConvertDisplayValue(c.direction, c.id, c.type, &c.input, &out), c.result);
    EXPECT_EQ(out, c.expected);
  }
  LONG out = 0;
  EXPECT_EQ(uiu_ConvertDisplayValue(1, 268, 2, nullptr, &out), 0);

  // The id sets scale and rounding. For 268, 50 tenths of a millimetre are 19.685 hundredths of an
  // inch, truncated to 19. For 460, 2100 tenths are 826.77 and rounded to 827.
  EXPECT_EQ(uiu_ToInchUnits(50, 268), 19);
  EXPECT_EQ(uiu_ToInchUnits(-3, 268), -1);
  EXPECT_EQ(uiu_ToInchUnits(-100, 324), -19);
  EXPECT_EQ(uiu_ToInchUnits(2100, 460), 827);
  // 827 hundredths of an inch are 2100.58 tenths of a millimetre, rounded to 2101. A length that
  // goes to inches and back, such as 2100, can therefore return changed.
  EXPECT_EQ(uiu_FromInchUnits(827), 2101);
  EXPECT_EQ(uiu_FromInchUnits(-5), -13);

  struct Digits {
    WORD id;
    int unit;
    int result;
    WORD digits;
  };
  const Digits digitCases[] = {{460, 1, 1, 2}, {460, 0, 1, 1}, {5928, 1, 1, 2}, {1864, 0, 1, 1},
                               {268, 1, 1, 1}, {324, 0, 1, 0}, {5929, 1, 0, 77}, {12, 0, 0, 77}};
  for (const Digits& c : digitCases) {
    SCOPED_TRACE(c.id);
    // 77 must survive for the ids without a digit rule: the call then returns 0 and leaves the
    // output alone.
    WORD digits = 77;
    EXPECT_EQ(uiu_GetDecimalDigits(c.id, c.unit, &digits), c.result);
    EXPECT_EQ(digits, c.digits);
  }

  LONG margins[4] = {1, 2, 3, 4};
  // With a single edge chosen the other arguments are ignored: edge 2 takes the 30, and the zeros
  // beside it leave the other edges as they were.
  EXPECT_EQ(uiu_SetMarginRect(margins, 2, 0, 0, 30, 0), 1);
  EXPECT_EQ(margins[2], 30);
  EXPECT_EQ(margins[0], 1);
  EXPECT_EQ(uiu_SetMarginRect(margins, UIU_ALL_EDGES, 5, 6, 7, 8), 1);
  LONG l = 0, t = 0, r = 0, b = 0;
  // Reading one edge fills one output. The left value stays 0, although the rectangle now holds 5
  // there.
  EXPECT_EQ(uiu_GetMarginRect(margins, 1, &l, &t, &r, &b), 1);
  EXPECT_EQ(t, 6);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(uiu_SetMarginRect(margins, 5, 0, 0, 0, 0), 0);
}

TEST_F(HelperValues, FixedPointAndIntegerTexts)
{
  struct Case {
    const char* name;
    WORD digits;
    int signedFlag;
    // 0x40 is needed for a text at all; without it the call returns 0, as checked below. Adding
    // 0x100 drops a fraction of zeros, so 1200 gives "12" while 1205 keeps "12.05".
    DWORD flags;
    // The number scaled by ten to the power of the digits. Read unsigned, -1205 is 4294966091 and
    // gives "42949660.91". The lowest LONG has no positive counterpart in 32 bits, so its sign
    // needs separate care.
    LONG value;
    const char* expected;
  };
  const Case cases[] = {
      {"fraction padded", 2, 1, 0x40, 1205, "12.05"},
      {"below one", 2, 1, 0x40, 5, "0.05"},
      {"negative with the signed flag", 2, 1, 0x40, -1205, "-12.05"},
      {"negative read unsigned", 2, 0, 0x40, -1205, "42949660.91"},
      {"zero fraction dropped", 2, 1, 0x140, 1200, "12"},
      {"non-zero fraction kept", 2, 1, 0x140, 1205, "12.05"},
      {"lowest value", 1, 1, 0x40, static_cast<LONG>(0x80000000u), "-214748364.8"},
      {"nine digits", 9, 0, 0x40, -1, "4.294967295"},
  };
  UnderEachCodePage([&](UINT) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      WCHAR* text = nullptr;
      ASSERT_EQ(uiu_FormatFixedPoint(&text, c.digits, c.signedFlag, c.flags, c.value), 1);
      // The block holds the text and its terminator, nothing more.
      EXPECT_EQ(GlobalSize(text), (std::strlen(c.expected) + 1) * sizeof(WCHAR));
      EXPECT_EQ(Narrow(Take(text)), c.expected);
    }
  });
  WCHAR* text = nullptr;
  EXPECT_EQ(uiu_FormatFixedPoint(&text, 2, 1, 0, 5), 0);
  // Nine digits are the highest count that works; ten to the tenth power does not fit into 32
  // bits.
  EXPECT_EQ(uiu_FormatFixedPoint(&text, 10, 1, 0x40, 5), 0);
  EXPECT_EQ(uiu_FormatFixedPoint(nullptr, 2, 1, 0x40, 5), 0);
  ASSERT_EQ(uiu_FormatNumber(&text, 0, 1, 4, -7), 1);
  EXPECT_EQ(Take(text), u"-7");
  // Type 2 reads the low 16 bits as a signed number: 0x18000 becomes 0x8000, which is -32768.
  ASSERT_EQ(uiu_FormatNumber(&text, 0, 1, 2, 0x18000), 1);
  EXPECT_EQ(Take(text), u"-32768");
  ASSERT_EQ(uiu_FormatNumber(&text, 1, 1, 4, 46), 1);
  EXPECT_EQ(Take(text), u"4.6");
  EXPECT_EQ(uiu_FormatNumber(nullptr, 0, 1, 4, 1), 0);
}

TEST_F(HelperValues, ParseDecimalLimits)
{
  struct Case {
    const char* text;
    int result;
    // Holds either sign: -1 is stored as 0xFFFFFFFF. The accepted range thus runs from -2147483648
    // to 4294967295.
    DWORD value;
  };
  // Ten digits are the longest text accepted, leading zeros included, so eleven digits fail even
  // for the value 1. "9999999999" passes that count but exceeds 32 bits and fails by its value.
  const Case cases[] = {
      {"4294967295", 1, 4294967295u}, {"4294967296", 0, 0},        {"-2147483648", 1, 0x80000000u},
      {"-2147483649", 0, 0},          {"+42", 1, 42},               {"-1", 1, 0xFFFFFFFFu},
      {"0000000001", 1, 1},           {"00000000001", 0, 0},        {"12a", 0, 0},
      {"", 0, 0},                     {"-", 0, 0},                  {"9999999999", 0, 0},
      {"1 2", 0, 0},                  {"--1", 0, 0},
  };
  UnderEachCodePage([&](UINT) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      DWORD value = 0;
      EXPECT_EQ(uiu_ParseDecimal(c.text, &value), c.result);
      // The output is compared after a success alone; what a refused text leaves in it is not
      // fixed by this test.
      if (c.result == 1) {
        EXPECT_EQ(value, c.value);
      }
    }
  });
  DWORD value = 0;
  EXPECT_EQ(uiu_ParseDecimal(nullptr, &value), 0);
}

TEST_F(HelperValues, AnsiConversions)
{
  struct Case {
    UINT codePage;
    std::u16string text;
    int exact;            // the exact form exists
    const char* ansi;     // the exact form
  };
  // The literals are split after a hex escape because the escape would otherwise take in the
  // following "5" or "b", which are hex digits too.
  const Case cases[] = {
      {1252, u"abc", 1, "abc"},
      {1252, u"\u20AC5", 1, "\x80" "5"},
      {1252, u"\u3042", 0, nullptr},
      {1252, u"\u0100", 0, nullptr},        // best-fit only
      {932, u"a\u3042b", 1, "a\x82\xA0" "b"},
      {932, u"\u3000", 1, "\x81\x40"},
      {932, u"\u20AC", 0, nullptr},
      {932, u"", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << " " << Narrow(c.text));
    ASSERT_TRUE(plat_SetACP(c.codePage));
    char* ansi = nullptr;
    int length = -1;
    EXPECT_EQ(uiu_WideToAnsiExact(c.text.c_str(), &ansi, &length), c.exact);
    if (c.exact) {
      ASSERT_NE(ansi, nullptr);
      EXPECT_STREQ(ansi, c.ansi);
      // This length leaves out the terminator, unlike the count returned by the conversion back.
      EXPECT_EQ(length, static_cast<int>(std::strlen(c.ansi)));
      WCHAR* wide = nullptr;
      int count = 0;
      ASSERT_EQ(uiu_AnsiToWide(ansi, &wide, &count), 1);
      EXPECT_EQ(count, static_cast<int>(c.text.size()) + 1);  // with the terminator
      EXPECT_EQ(Take(wide), c.text);
      GlobalFree(ansi);
    } else {
      // A refused conversion must not leave a block behind, as the caller would have nothing to
      // tell it to free one.
      EXPECT_EQ(ansi, nullptr);
    }
    // The plain conversion always answers, with a replacement where needed.
    char* plain = nullptr;
    EXPECT_EQ(uiu_WideToAnsi(c.text.c_str(), &plain, &length), 1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(length, static_cast<int>(std::strlen(plain)));
    GlobalFree(plain);
  }
  ASSERT_TRUE(plat_SetACP(932));
}

TEST_F(HelperValues, BoundedJoinsExtractionAndFileNames)
{
  struct Append {
    const char* name;
    std::u16string start;
    std::u16string text;
    // Counts characters with the terminator. "12345" in a buffer of 8 has room for two more, so
    // "abcdef" is cut to "ab".
    int capacity;
    std::u16string expected;
  };
  const Append appends[] = {
      {"cut to leave the terminator", u"12345", u"abcdef", 8, u"12345ab"},
      {"fits whole", u"12", u"abc", 6, u"12abc"},
      {"full buffer", u"1234567", u"abc", 8, u"1234567"},
      {"empty start", u"", u"abc", 3, u"ab"},
  };
  for (const Append& c : appends) {
    SCOPED_TRACE(c.name);
    std::vector<WCHAR> buffer(static_cast<size_t>(c.capacity) + 4, u'#');
    std::memcpy(buffer.data(), c.start.c_str(), (c.start.size() + 1) * sizeof(WCHAR));
    // The answer is 1 even when the text was cut or nothing could be added, so a caller cannot
    // learn of a cut from it.
    EXPECT_EQ(uiu_AppendTextLimited(buffer.data(), c.text.c_str(), c.capacity), 1);
    EXPECT_EQ(std::u16string(buffer.data()), c.expected);
    EXPECT_EQ(buffer[static_cast<size_t>(c.capacity)], u'#');  // nothing written past the capacity
  }
  EXPECT_EQ(uiu_AppendTextLimited(nullptr, u"a", 4), 0);

  struct Extract {
    const char16_t* source;
    int result;
    std::u16string expected;
  };
  // The text runs from the first opening mark to the last closing one: "[a]b]" gives "a]b". In
  // "a]b[" the closing mark comes before the opening one, and nothing is extracted.
  const Extract extracts[] = {
      {u"name [value] tail", 1, u"value"}, {u"[]", 1, u""},    {u"[a]b]", 1, u"a]b"},
      {u"a]b[", 0, u"<null>"},               {u"[abc", 0, u"<null>"}, {u"[", 0, u"<null>"},
  };
  for (const Extract& c : extracts) {
    SCOPED_TRACE(Narrow(c.source));
    WCHAR* text = nullptr;
    int length = -1;
    EXPECT_EQ(uiu_ExtractDelimitedText(&text, &length, c.source, u'[', u']'), c.result);
    if (c.result == 1) {
      EXPECT_EQ(length, static_cast<int>(c.expected.size()));
    }
    EXPECT_EQ(Take(text), c.expected);
  }

  EXPECT_EQ(std::u16string(uiu_GetFileName(u"C:\\dir\\sub\\file.txt")), u"file.txt");
  EXPECT_EQ(std::u16string(uiu_GetFileName(u"file.txt")), u"file.txt");
  // A path ending in a backslash has an empty file name; that is not an error.
  EXPECT_EQ(std::u16string(uiu_GetFileName(u"C:\\dir\\")), u"");
}

TEST_F(HelperValues, ResourceFormatsAreCheckedAgainstTheirArguments)
{
  // String 706 is "%s : %s".
  struct Case {
    const char* name;
    // The text must stay two short of the capacity. "abcd : de" with its terminator would fill ten
    // places exactly, but a text of that length looks the same as one that was cut, so it is
    // refused. 0 selects a default capacity.
    int capacity;
    std::vector<FormatArg> args;
    int result;
    std::u16string expected;
  };
  const Case cases[] = {
      {"eight characters fit ten", 10, {u"abc", u"de"}, 1, u"abc : de"},
      {"nine characters count as cut", 10, {u"abcd", u"de"}, 0, u"<null>"},
      {"default capacity", 0, {u"a", u"b"}, 1, u"a : b"},
      {"a number where the format shows a text", 20, {u"a", LONG{5}}, 0, u"<null>"},
      {"an argument missing", 20, {u"a"}, 0, u"<null>"},
      {"an extra argument is not shown", 20, {u"a", u"b", u"c"}, 1, u"a : b"},
  };
  UnderEachCodePage([&](UINT) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      WCHAR* text = nullptr;
      EXPECT_EQ(uiu_FormatResourceStringList(&text, c.capacity, 706, c.args.data(), static_cast<int>(c.args.size())),
                c.result);
      EXPECT_EQ(Take(text), c.expected);
    }
  });
  WCHAR* text = nullptr;
  EXPECT_EQ(uiu_FormatResourceString(nullptr, &text, 20, kMissingString, {u"a"}), 0);  // no such string
  EXPECT_EQ(text, nullptr);
  ASSERT_EQ(uiu_FormatResourceString(nullptr, &text, 0, 730, {u"1", u"2", u"mm"}), 1);
  EXPECT_EQ(Take(text), u"(1 - 2 mm)");

  const FormatArg one[] = {u"x"};
  // "%%" prints a percent sign and takes no argument, so the single text belongs to "%s".
  EXPECT_EQ(uiu_FormatMatchesArgs(u"100%% %s", one, 1), 1);
  EXPECT_EQ(uiu_FormatMatchesArgs(u"%x %s", one, 1), 0);         // not a placeholder of the formatter
  EXPECT_EQ(uiu_FormatMatchesArgs(u"%1s %2s", one, 1), 0);       // names an argument not given
  EXPECT_EQ(uiu_FormatMatchesArgs(u"%1d", one, 1), 0);           // a text shown as a number
  EXPECT_EQ(uiu_FormatMatchesArgs(u"tail %", one, 1), 0);
}

TEST_F(HelperValues, MessageBoxesFromTheResourceModule)
{
  struct Case {
    const char* name;
    // A real id takes precedence, and if its string is missing no box appears. UIU_NO_STRING turns
    // to the caption text instead, where null is replaced by the default caption.
    LONG captionId;
    LPCWSTR caption;
    LONG textId;
    LPCWSTR text;
    int answer;
    const char16_t* shownCaption;  // null: no box
  };
  const Case cases[] = {
      {"caption by id", 265, nullptr, UIU_NO_STRING, u"text", IDOK, u"\u8B66\u544A"},
      {"missing caption id", kMissingString, nullptr, UIU_NO_STRING, u"text", -1, nullptr},
      {"null caption text: the default caption", UIU_NO_STRING, nullptr, UIU_NO_STRING, u"text", IDOK, u"エラー"},
      {"given caption", UIU_NO_STRING, u"Mine", UIU_NO_STRING, u"text", IDOK, u"Mine"},
      {"no text", 265, nullptr, UIU_NO_STRING, nullptr, -1, nullptr},
      {"missing text id", 265, nullptr, kMissingString, nullptr, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row, so the count is 0 or 1 and index 0 is the box of this row.
    plat_ResetMessageBoxes();
    EXPECT_EQ(uiu_ShowMessage(page_, c.captionId, c.caption, MB_OK | MB_ICONWARNING, c.textId, c.text), c.answer);
    ASSERT_EQ(plat_GetMessageBoxCount(), c.shownCaption != nullptr ? 1u : 0u);
    if (c.shownCaption == nullptr) continue;
    WCHAR caption[64] = {};
    WCHAR text[64] = {};
    UINT style = 0;
    HWND owner = nullptr;
    ASSERT_TRUE(plat_GetMessageBox(0, caption, 64, text, 64, &style, &owner, nullptr));
    EXPECT_EQ(std::u16string(caption), c.shownCaption);
    EXPECT_EQ(std::u16string(text), u"text");
    EXPECT_EQ(style, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(owner, page_);
  }
  // A text by id, with the answer the script gives.
  plat_ResetMessageBoxes();
  const int answers[] = {IDNO};
  plat_SetMessageBoxScript(answers, 1);
  // The string is shown as stored: its "%s" marks stay in the text, because a message does not run
  // it through the formatter.
  EXPECT_EQ(uiu_ShowMessage(nullptr, UIU_NO_STRING, u"c", MB_YESNO, 706, nullptr), IDNO);
  WCHAR text[64] = {};
  ASSERT_TRUE(plat_GetMessageBox(0, nullptr, 0, text, 64, nullptr, nullptr, nullptr));
  EXPECT_EQ(std::u16string(text), u"%s : %s");
}

TEST_F(HelperValues, ModelSettingsAndSystem)
{
  // Capabilities lie in 32-bit words. 0x4 in the second word is bit 32 + 2 = 34, and 0x8 in the
  // third is bit 64 + 3 = 67. The plain mask 0x10 addresses the first word, CapBit reaches the
  // later ones.
  state_->capabilities = ModelCapabilities{{0x10, 0x4, 0x8}};  // bit 4, bit 34, bit 67
  EXPECT_EQ(uiu_HasModelFlag(state_, 0x10), 1);
  EXPECT_EQ(uiu_HasModelFlag(state_, 0x20), 0);
  EXPECT_EQ(uiu_HasModelFlag(state_, CapBit(34)), 1);
  EXPECT_EQ(uiu_HasModelFlag(state_, CapBit(67)), 1);
  EXPECT_EQ(uiu_HasModelFlag(state_, CapBit(35)), 0);
  EXPECT_EQ(uiu_HasModelFlag(nullptr, 0x10), 0);
  // Both fields start at 9, so the call has to write both, including the one that becomes 0.
  UnitFlags units{9, 9};
  state_->localeUnit = 1;
  ASSERT_EQ(uiu_GetUnitFlags(state_, &units), 1);
  EXPECT_EQ(units.inch, 1u);
  EXPECT_EQ(units.oneDecimal, 0u);
  state_->localeUnit = 0;
  state_->capabilities.words[1] = 0x8;  // bit 35 only
  ASSERT_EQ(uiu_GetUnitFlags(state_, &units), 1);
  EXPECT_EQ(units.inch, 0u);
  EXPECT_EQ(units.oneDecimal, 1u);
  EXPECT_EQ(uiu_GetUnitFlags(state_, nullptr), 0);

  // Colour: the sample is a colour model; ColorMode 1 prints in monochrome.
  void* settings = nullptr;
  void* printerData = nullptr;
  ASSERT_EQ(sheet_GetSettingsStores(page_, &settings, &printerData), 1);
  EXPECT_EQ(uiu_GetModelColorType(state_->driver), UIU_COLOR_MODEL);
  EXPECT_EQ(uiu_GetModelColorType(nullptr), -1);
  uitest::SetSetting(settings, 270, 1);
  EXPECT_EQ(uiu_GetOutputColorMode(settings, state_->driver), 1);
  uitest::SetSetting(settings, 270, 2);
  EXPECT_EQ(uiu_GetOutputColorMode(settings, state_->driver), 2);
  EXPECT_EQ(uiu_GetOutputColorMode(nullptr, state_->driver), -1);

  // The user paper of slot 0 (code 262) and a code that is in no slot.
  LONG width = 0;
  LONG length = 0;
  ASSERT_EQ(uiu_ReadUserPaperSize(settings, printerData, 262, &width, &length, 2), 1);
  LONG storedWidth = 0;
  LONG storedLength = 0;
  ASSERT_TRUE(ui_ReadSetting(settings, printerData, 5889, &storedWidth));
  ASSERT_TRUE(ui_ReadSetting(settings, printerData, 5909, &storedLength));
  EXPECT_EQ(width, storedWidth);
  EXPECT_EQ(length, storedLength);
  // Rules out that the sizes agree merely because both ways of reading gave 0.
  EXPECT_GT(width, 0);
  EXPECT_EQ(uiu_ReadUserPaperSize(settings, printerData, 9, &width, &length, 2), 0);
}

TEST_F(HelperValues, FoldersRegistryDpiAndControlValues)
{
  // The check for a folder must not leave the process in that folder, so the current directory is
  // compared before and after.
  WCHAR before[MAX_PATH] = {};
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, before), 0u);
  WCHAR temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  EXPECT_EQ(uiu_DirectoryExists(temp), 1);
  EXPECT_EQ(uiu_DirectoryExists(u"C:\\no\\such\\folder"), 0);
  EXPECT_EQ(uiu_DirectoryExists(nullptr), 0);
  WCHAR after[MAX_PATH] = {};
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, after), 0u);
  EXPECT_EQ(std::u16string(after), std::u16string(before));

  // The write right is tested without leaving a value behind.
  EXPECT_EQ(uiu_CanWriteMachineRegistry(), 1);
  DWORD type = 0;
  // The value is looked for under the name WriteCheck; finding it would mean the trial write was
  // not undone.
  EXPECT_NE(RegQueryValueExW(HKEY_LOCAL_MACHINE, u"WriteCheck", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);

  EXPECT_EQ(uiu_ScaleForDpi(nullptr, 120, 'X'), 120u);
  const HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  // The product is formed before the division, and the rest is cut off: at 120 dpi, 97 becomes
  // 11640 / 96 = 121. Without a device context the size stays unscaled.
  EXPECT_EQ(uiu_ScaleForDpi(dc, 120, 'X'), 120u * static_cast<DWORD>(GetDeviceCaps(dc, LOGPIXELSX)) / 96u);
  EXPECT_EQ(uiu_ScaleForDpi(dc, 97, 'Y'), 97u * static_cast<DWORD>(GetDeviceCaps(dc, LOGPIXELSY)) / 96u);
  ReleaseDC(nullptr, dc);

  const HWND first = CreateWindowExW(0, uitest::PageClass(), u"", WS_CHILD, 0, 0, 1, 1, page_,
                                     reinterpret_cast<HMENU>(101), nullptr, nullptr);
  const HWND second = CreateWindowExW(0, uitest::PageClass(), u"", WS_CHILD, 0, 0, 1, 1, page_,
                                      reinterpret_cast<HMENU>(102), nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Pairs of control id and value, ended by a zero id. A window whose id is not listed gets 0, the
  // same answer as for a null list.
  const LONG pairs[] = {101, 11, 102, 22, 0, 0};
  EXPECT_EQ(uiu_LookupControlValue(pairs, second), 22);
  EXPECT_EQ(uiu_LookupControlValue(pairs, first), 11);
  EXPECT_EQ(uiu_LookupControlValue(pairs, page_), 0);
  EXPECT_EQ(uiu_LookupControlValue(nullptr, first), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
