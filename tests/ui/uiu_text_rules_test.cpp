// Character classes, number rules, byte lengths, byte-exact cuts and the byte limit of edit and combo boxes,
// under the ANSI code pages 1252 and 932, with the classes of the driver's resource file.
#include <cstring>
#include <string>
#include <vector>

#include "tests/ui/sheet_fixture.h"
#include "ui/core/uiu_text_rules.h"

namespace { namespace MIREL_UNITY_ID {

// Classes of the resource file.
const LONG kDigits[] = {9219, 0};
const LONG kDigitsAndSymbols[] = {9219, 9221, 0};
// A list that loads to no bytes still counts as a class: the "empty class refuses" row expects "a"
// to fail with it, while a null list in the same place lets the text through.
const LONG kNothing[] = {9233, 0};          // gives no bytes
const LONG kDoubleAll[] = {9222, 0};
const LONG kQuotes[] = {9237, 0};
const LONG kIdeographicSpace[] = {9236, 0};
const LONG kHighBytes[] = {9222, 0};        // read as single-byte pairs it allows 0x9F-0xFC

// Cuts each UTF-16 unit to one char for trace labels. Text outside Latin-1 loses its high byte, so
// U+3042 is printed as "B"; results must not be compared through it.
std::string Bytes(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class TextRules : public uitest::SheetOnSample {
 protected:
  // The tests switch the ANSI code page and one of them ends on 1252, so 932 is put back before
  // the base class tears the sheet down.
  void TearDown() override
  {
    (void)plat_SetACP(932);
    uitest::SheetOnSample::TearDown();
  }
};

TEST_F(TextRules, ValidationByClassesAndFlags)
{
  struct Case {
    const char* name;
    UINT codePage;  // 0: both
    std::u16string text;
    // Null sets no limit on single-byte characters. A class is tested against the unsigned byte:
    // U+00E9 is 0xE9 under 1252 and lies within 0x9F-0xFC, where a signed char would be negative
    // and fall outside.
    const LONG* single;
    // Double-byte characters are judged by this list alone: U+3042 passes with digits as the
    // single-byte class and null here, and fails with kNothing here. U+30BD is 0x83 0x5C under
    // 932, so it would fail the digit class if its trail byte were tested by itself.
    const LONG* doubles;
    // The two forbidden lists refuse a text even when no allowed class is given: a"b fails on the
    // quote alone.
    const LONG* noSingle;
    const LONG* noDouble;
    // Rows that differ in a single bit show its effect. "-12" against digits fails with 0x1 and
    // passes with 0x11, where the sign is removed first. Empty text fails with 0x1 and passes with
    // 0x201. "1.234" with two fraction digits fails with 0x40 and passes with 0x240.
    WORD flags;
    // The highest count of digits after the separator, applied with 0x40. The "1.2.3" row sets it
    // to 5, so that text is refused for its second separator and not for its length.
    WORD fraction;
    int expected;
  };
  const Case cases[] = {
      {"empty text allowed", 0, u"", nullptr, nullptr, nullptr, nullptr, 0x201, 0, 1},
      {"empty text refused", 0, u"", nullptr, nullptr, nullptr, nullptr, 0x1, 0, 0},
      {"only a removed sign", 0, u"-", kDigits, nullptr, nullptr, nullptr, 0x11, 0, 0},
      {"sign refused", 0, u"-12", kDigits, nullptr, nullptr, nullptr, 0x21, 0, 0},
      {"sign removed", 0, u"-12", kDigits, nullptr, nullptr, nullptr, 0x11, 0, 1},
      {"kept sign outside the class", 0, u"-12", kDigits, nullptr, nullptr, nullptr, 0x1, 0, 0},
      {"kept sign inside the class", 0, u"+12", kDigitsAndSymbols, nullptr, nullptr, nullptr, 0x1, 0, 1},
      {"three fraction digits of two", 0, u"1.234", kDigits, nullptr, nullptr, nullptr, 0x40, 2, 0},
      {"two fraction digits", 0, u"1.23", kDigits, nullptr, nullptr, nullptr, 0x40, 2, 1},
      {"two separators", 0, u"1.2.3", kDigits, nullptr, nullptr, nullptr, 0x40, 5, 0},
      {"fraction not limited", 0, u"1.234", kDigits, nullptr, nullptr, nullptr, 0x240, 2, 1},
      {"lone separator", 0, u".", kDigits, nullptr, nullptr, nullptr, 0x40, 2, 0},
      {"blanks refused", 0, u" \t ", nullptr, nullptr, nullptr, nullptr, 0x100, 0, 0},
      {"blanks around a letter", 0, u" a ", nullptr, nullptr, nullptr, nullptr, 0x100, 0, 1},
      {"blanks allowed", 0, u"  ", nullptr, nullptr, nullptr, nullptr, 0, 0, 1},
      {"empty class refuses", 0, u"a", kNothing, nullptr, nullptr, nullptr, 0, 0, 0},
      {"no class accepts", 0, u"a~", nullptr, nullptr, nullptr, nullptr, 0, 0, 1},
      {"forbidden byte", 0, u"a\"b", nullptr, nullptr, kQuotes, nullptr, 0, 0, 0},
      {"forbidden byte absent", 0, u"ab", nullptr, nullptr, kQuotes, nullptr, 0, 0, 1},
      {"byte above 0x7F tested unsigned", 1252, u"\u00E9", kHighBytes, nullptr, nullptr, nullptr, 0, 0, 1},
      {"byte above 0x7F outside", 1252, u"\u00E9", kDigits, nullptr, nullptr, nullptr, 0, 0, 0},
      {"no exact ANSI form", 1252, u"\u3042", nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
      {"best fit is not exact", 1252, u"\u0100", nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
      {"double-byte blanks refused", 932, u"\u3000 \u3000", nullptr, kDoubleAll, nullptr, nullptr, 0x100, 0, 0},
      {"double-byte blank and a letter", 932, u"\u3000a", nullptr, kDoubleAll, nullptr, nullptr, 0x100, 0, 1},
      {"double-byte in range", 932, u"\u3042", kDigits, kDoubleAll, nullptr, nullptr, 0, 0, 1},
      {"double-byte with an empty class", 932, u"\u3042", kDigits, kNothing, nullptr, nullptr, 0, 0, 0},
      {"double-byte without class", 932, u"\u3042", kDigits, nullptr, nullptr, nullptr, 0, 0, 1},
      {"double-byte forbidden", 932, u"a\u3000", nullptr, nullptr, nullptr, kIdeographicSpace, 0, 0, 0},
      {"double-byte not forbidden", 932, u"a\u3042", nullptr, nullptr, nullptr, kIdeographicSpace, 0, 0, 1},
      {"trail byte not read as single", 932, u"\u30BD", kDigits, kDoubleAll, nullptr, nullptr, 0, 0, 1},
      {"euro has no form in 932", 932, u"\u20AC", nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
  };
  for (const UINT codePage : {1252u, 932u}) {
    ASSERT_TRUE(plat_SetACP(codePage));
    for (const Case& c : cases) {
      // Rows with code page 0 run in both passes. The others depend on how one code page encodes
      // the text and would expect the wrong answer in the other pass.
      if (c.codePage != 0 && c.codePage != codePage) continue;
      SCOPED_TRACE(testing::Message() << codePage << ": " << c.name);
      EXPECT_EQ(uiu_ValidateTextChars(c.text.c_str(), c.single, c.doubles, c.noSingle, c.noDouble, c.flags,
                                      c.fraction),
                c.expected);
    }
  }
  // Null is not treated as empty text: it is refused even with 0x200, the bit that lets an empty
  // text pass.
  EXPECT_EQ(uiu_ValidateTextChars(nullptr, nullptr, nullptr, nullptr, nullptr, 0x200, 0), 0);
}

TEST_F(TextRules, ByteListsAndTheNumberStep)
{
  struct Parse {
    std::u16string text;
    // A value keeps its low byte, so "1ff" becomes 0xFF. Blanks before a comma are skipped, and
    // the comma that ends "41," does not add a value.
    std::vector<BYTE> bytes;
  };
  const Parse parses[] = {
      {u"30,39", {0x30, 0x39}},        {u"30 ,7e\t,1ff", {0x30, 0x7E, 0xFF}},
      {u"41,", {0x41}},                {u"", {}},
      {u"0", {0}},
  };
  for (const Parse& c : parses) {
    SCOPED_TRACE(Bytes(c.text));
    // A null buffer of size 0 makes this a counting call; its result sizes the buffer for the
    // second call.
    const int count = uiu_ParseHexByteList(c.text.c_str(), nullptr, 0);
    ASSERT_EQ(count, static_cast<int>(c.bytes.size()));
    // One byte more than the count, preset to 0xAA, shows whether the parser writes past the size
    // it was given.
    std::vector<BYTE> out(static_cast<size_t>(count) + 1, 0xAA);
    EXPECT_EQ(uiu_ParseHexByteList(c.text.c_str(), out.data(), count), count);
    EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + count), c.bytes);
    EXPECT_EQ(out[static_cast<size_t>(count)], 0xAA);
  }

  const LONG ids[] = {9219, 39999, 9234, 0};  // string 39999 is missing and adds nothing
  BYTE* list = uiu_LoadByteList(ids);
  ASSERT_NE(list, nullptr);
  // The strings are joined in the order of the ids: 0x30, 0x39 from the first, 0x20, 0x20 from the
  // last. Four zero bytes must follow the values, which is why eight bytes are compared.
  const BYTE expected[] = {0x30, 0x39, 0x20, 0x20, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(list, expected, sizeof expected), 0);
  GlobalFree(list);
  EXPECT_EQ(uiu_LoadByteList(nullptr), nullptr);

  char out[16] = {};
  int length = 4;
  // The room is measured by the input, not the result: "-1.5" and its terminator need five places,
  // although "15" would fit in three. The length is not set again before the next call, which
  // relies on it still being 4.
  EXPECT_EQ(uiu_PrepareNumberText(0x51, 1, "-1.5", &length, out, 4), 0);  // no room for the terminator
  EXPECT_EQ(uiu_PrepareNumberText(0x51, 1, "-1.5", &length, out, sizeof out), 1);
  EXPECT_EQ(length, 2);
  EXPECT_STREQ(out, "15");
  length = 1;
  // Once the sign is removed no digit is left, and that counts as a failure, not as an empty
  // number.
  EXPECT_EQ(uiu_PrepareNumberText(0x11, 0, "+", &length, out, sizeof out), 0);
  // A short buffer takes only what fits; the count stays the count of values.
  BYTE two[2] = {};
  EXPECT_EQ(uiu_ParseHexByteList(u"1,2,3,4", two, 2), 4);
  EXPECT_EQ(two[1], 2);
}

TEST_F(TextRules, ByteLengthsAndCutsNeverSplitACharacter)
{
  struct Case {
    UINT codePage;
    std::u16string text;
    WORD limit;
    // 0 means that some character has no exact form in the code page. The text then stays whole,
    // even if it is longer than the limit.
    int result;
    std::u16string kept;
    int cut;
  };
  // U+3042 and U+3044 take two bytes each under 932, so the first text has six. With limit 5 the
  // last character would need bytes 5 and 6 and is dropped whole, leaving four bytes. With limit 1
  // the first character already fails, and the cut ends there instead of going on to the "a".
  const Case cases[] = {
      {932, u"\u3042ab\u3044", 5, 1, u"\u3042ab", 1},
      {932, u"\u3042ab\u3044", 6, 1, u"\u3042ab\u3044", 0},
      {932, u"\u3042ab\u3044", 3, 1, u"\u3042a", 1},
      {932, u"\u3042ab", 1, 1, u"", 1},
      {932, u"a\u20AC", 9, 0, u"a\u20AC", 0},
      {1252, u"abc", 2, 1, u"ab", 1},
      {1252, u"\u20ACx", 2, 1, u"\u20ACx", 0},
      {1252, u"a\u3042", 9, 0, u"a\u3042", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << " limit " << c.limit << " " << Bytes(c.text));
    ASSERT_TRUE(plat_SetACP(c.codePage));
    // The cut is made in place, so each row works on its own writable copy.
    std::u16string text = c.text;
    int cut = -1;
    EXPECT_EQ(uiu_TruncateToBytes(c.limit, text.data(), &cut), c.result);
    // Reading through c_str() stops at the terminator written by the cut; the string object itself
    // still has its old size.
    EXPECT_EQ(std::u16string(text.c_str()), c.kept);
    if (c.result == 1) {
      EXPECT_EQ(cut, c.cut);
    }
  }
  ASSERT_TRUE(plat_SetACP(932));
  EXPECT_EQ(uiu_GetAnsiByteLength(u"\u3042ab"), 4);
  EXPECT_EQ(uiu_GetAnsiByteLength(u"\u20AC"), 0);
  ASSERT_TRUE(plat_SetACP(1252));
  EXPECT_EQ(uiu_GetAnsiByteLength(u"\u3042ab"), 0);
  EXPECT_EQ(uiu_GetAnsiByteLength(u"\u20ACab"), 3);
  EXPECT_EQ(uiu_GetAnsiByteLength(nullptr), 0);
}

// An edit or combo box that keeps its text, one level of undo, and the messages it received.
struct FakeControl {
  std::u16string text;
  // Empty means there is nothing to undo, which is what EM_CANUNDO reports.
  std::u16string undoText;
  // Undo, undo-buffer and selection messages in order of arrival. WM_SETTEXT is left out, since
  // its effect shows in the text.
  std::vector<UINT> messages;
  std::vector<std::pair<WPARAM, LPARAM>> selections;
};

// The window procedure finds its state here, so this must be set before the window is created and
// stay set until it is destroyed: both steps send messages.
FakeControl* g_control = nullptr;

LRESULT CALLBACK FakeControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  FakeControl& c = *g_control;
  switch (message) {
    case WM_SETTEXT:
      c.text = reinterpret_cast<LPCWSTR>(lParam);
      return TRUE;
    case WM_GETTEXT: {
      auto* out = reinterpret_cast<WCHAR*>(lParam);
      // wParam counts the terminator and must be at least 1. With 5, "abcdefgh" gives four
      // characters and the terminator.
      const size_t n = std::min(c.text.size(), static_cast<size_t>(wParam) - 1);
      std::memcpy(out, c.text.c_str(), n * sizeof(WCHAR));
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(c.text.size());
    case 0x00C6:  // EM_CANUNDO
      return c.undoText.empty() ? 0 : 1;
    case 0x00C7:  // EM_UNDO
      c.messages.push_back(message);
      c.text = c.undoText;
      return TRUE;
    case 0x00CD:  // EM_EMPTYUNDOBUFFER
    case EM_SETSEL:
    case 0x0142:  // CB_SETEDITSEL
      c.messages.push_back(message);
      // Emptying the undo buffer has no range, so it is recorded as a message without a selection.
      if (message != 0x00CD) c.selections.emplace_back(wParam, lParam);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

TEST_F(TextRules, ByteLimitOfEditAndComboBoxes)
{
  WNDCLASSW wc{};
  wc.lpfnWndProc = FakeControlProc;
  wc.lpszClassName = u"MirelFakeTextControl";
  RegisterClassW(&wc);
  FakeControl control;
  g_control = &control;
  // The id 300 under page_ is how uiu_LimitTextBytes reaches this window in the calls below.
  const HWND box = CreateWindowExW(0, u"MirelFakeTextControl", u"", WS_CHILD, 0, 0, 10, 10, page_,
                                   reinterpret_cast<HMENU>(300), nullptr, nullptr);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(plat_SetACP(932));

  struct Case {
    const char* name;
    int kind;
    std::u16string text;
    std::u16string undo;
    // Null leads to the undo route for text without an ANSI form. With a fallback the bad
    // characters are removed instead, and the fallback is used when nothing remains: "fallback"
    // cut to four bytes is "fall".
    const char16_t* fallback;
    int expected;
    std::u16string after;
    std::vector<UINT> messages;
    // The text handed back to the caller; the valid row alone expects one.
    std::u16string out;
  };
  const Case cases[] = {
      {"cut at a character", UIU_CONTROL_EDIT, u"ab\u3042cd", u"", nullptr, UIU_LIMIT_CUT, u"ab\u3042",
       {EM_SETSEL}, u""},
      {"longer than the limit in characters", UIU_CONTROL_EDIT, u"abcdefgh", u"", nullptr, UIU_LIMIT_CUT, u"abcd",
       {EM_SETSEL}, u""},
      {"valid", UIU_CONTROL_EDIT, u"a\u3042", u"", nullptr, UIU_LIMIT_VALID, u"a\u3042", {0x00CD}, u"a\u3042"},
      {"no ANSI form: the edit is undone", UIU_CONTROL_EDIT, u"a\u20AC", u"ab", nullptr, UIU_LIMIT_RESTORED, u"ab",
       {0x00C7, 0x00CD, EM_SETSEL}, u""},
      {"no ANSI form with a fallback: only that character goes", UIU_CONTROL_EDIT, u"a\u20ACb", u"ab",
       u"fallback", UIU_LIMIT_RESTORED, u"ab", {EM_SETSEL, 0x00CD}, u""},
      {"nothing but characters without ANSI form: the fallback cut to the limit", UIU_CONTROL_EDIT,
       u"\u20AC\u20AC", u"ab", u"fallback", UIU_LIMIT_RESTORED, u"fall", {EM_SETSEL}, u""},
      {"combo box cut", UIU_CONTROL_COMBO, u"\u3042\u3044\u3046", u"", nullptr, UIU_LIMIT_CUT, u"\u3042\u3044",
       {0x0142}, u""},
      {"combo box without fallback keeps its text", UIU_CONTROL_COMBO, u"\u20AC", u"", nullptr, UIU_LIMIT_RESTORED,
       u"\u20AC", {}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning into the same object keeps g_control valid and clears what the previous row
    // recorded.
    control = FakeControl{c.text, c.undo, {}, {}};
    WCHAR* out = nullptr;
    EXPECT_EQ(uiu_LimitTextBytes(page_, 300, 4, c.fallback, &out, c.kind), c.expected);
    EXPECT_EQ(control.text, c.after);
    EXPECT_EQ(control.messages, c.messages);
    EXPECT_EQ(std::u16string(out != nullptr ? out : u""), c.out);
    if (out != nullptr) GlobalFree(out);
    // The caret is set to the limit, not to the length of the text: "ab" plus U+3042 has three
    // characters and still gets 4, 4. An edit box takes start and end as two parameters, a combo
    // box packs both into lParam.
    for (const auto& selection : control.selections) {
      if (c.kind == UIU_CONTROL_EDIT) {
        EXPECT_EQ(selection, (std::pair<WPARAM, LPARAM>{4, 4}));
      } else {
        EXPECT_EQ(selection.second, MAKELPARAM(4, 4));
      }
    }
  }
  EXPECT_EQ(uiu_LimitTextBytes(page_, 300, 4, nullptr, nullptr, 2), -1);
  DestroyWindow(box);
  g_control = nullptr;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
