// Labels with access keys: the marked letter, doubled ampersands, the key string appended when the name lacks
// the letter, the suffix, and labels cut to their buffer. Built into the tests of both user-interface builds.
#include <string>

#include "settings/process_services.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/page_labels.h"
#include "ui/core/page_tables.h"

namespace { namespace MIREL_UNITY_ID {

constexpr LONG kKeyM = 9142;  // "(&M)"

TEST(PageLabels, MarkAccessLetter)
{
  struct Case {
    const char16_t* text;
    const char16_t* key;
    const char16_t* marker;
    int marked;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"Paper size", u"(&S)", u"&", 1, u"Paper &size"},       // either case, the first occurrence only
      {u"Staple sides", u"(&S)", u"&", 1, u"&Staple sides"},
      {u"Copies", u"(&Z)", u"&", 0, u"Copies"},                 // the letter does not occur
      {u"Copies", u"(&C)", u"", 0, u"Copies"},                  // no marker
      {u"Copies", u"(C)", u"&", 0, u"Copies"},                  // the marker is not in the key string
      {u"Copies", u"(&", u"&", 0, u"Copies"},                   // nothing after the marker
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
    WCHAR out[64] = {};
    EXPECT_EQ(sheet_MarkAccessLetter(out, 64, c.text, c.key, c.marker), c.marked);
    EXPECT_EQ(std::u16string(out), c.expected);
  }
}

class MnemonicLabels : public uitest::SheetOnSample {};

TEST_F(MnemonicLabels, NamesKeysExtrasAndSuffixes)
{
  const HMODULE resource = sys_GetResourceModule();
  ASSERT_NE(resource, nullptr);
  struct Case {
    const char16_t* name;
    LONG key;
    LONG suffix;
    const char16_t* extra;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"Minimum", kKeyM, 466, nullptr, u"&Minimum:"},
      {u"A&B mode", kKeyM, 466, nullptr, u"A&&B &mode:"},        // the name's "&" shown as text
      {u"Size", kKeyM, 466, u" 1-9", u"Size 1-9(&M):"},          // no letter: the key after the extra text
      {u"A&B", PAGE_NONE, 466, u"+", u"A&&B+:"},                 // no key: doubled name, extra, suffix
      {u"More", kKeyM, 477, nullptr, u"&More..."},
      {u"Plain", PAGE_NONE, PAGE_NONE, nullptr, u"Plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    WCHAR out[LABEL_BUFFER_CHARS] = {};
    ASSERT_EQ(sheet_BuildMnemonicLabel(resource, out, LABEL_BUFFER_CHARS, c.name, c.key, c.suffix, c.extra), 1);
    EXPECT_EQ(std::u16string(out), c.expected);
  }
  WCHAR out[8] = {};
  EXPECT_EQ(sheet_BuildMnemonicLabel(nullptr, out, 8, u"x", kKeyM, 466, nullptr), 0);
  EXPECT_EQ(sheet_BuildMnemonicLabel(resource, nullptr, 8, u"x", kKeyM, 466, nullptr), 0);
  EXPECT_EQ(sheet_LoadMnemonicLabel(resource, out, 8, PAGE_NONE, kKeyM, 466, nullptr), 0);
}

TEST_F(MnemonicLabels, CutToTheBufferAtACharacterBoundary)
{
  const HMODULE resource = sys_GetResourceModule();
  struct Case {
    const char16_t* name;
    int capacity;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"abcd", 4, u"abc"},                   // plain cut
      {u"ab&cd", 4, u"ab"},                   // "ab&" would end in a lone marker: cut before it
      {u"ab&cd", 5, u"ab&&"},
      {u"a\U0001F600b", 3, u"a"},             // a surrogate pair is never split
      {u"x", 1, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    WCHAR out[16] = {};
    ASSERT_EQ(sheet_BuildMnemonicLabel(resource, out, c.capacity, c.name, PAGE_NONE, PAGE_NONE, nullptr), 1);
    EXPECT_EQ(std::u16string(out), c.expected);
  }
  // A name at the label's limit: doubling stops at 254 characters without splitting a pair, the suffix still fits
  // the 257-character buffer.
  const std::u16string longName = std::u16string(253, u'n') + u"&&";
  WCHAR out[LABEL_BUFFER_CHARS] = {};
  ASSERT_EQ(sheet_BuildMnemonicLabel(resource, out, LABEL_BUFFER_CHARS, longName.c_str(), PAGE_NONE, 466, nullptr), 1);
  EXPECT_EQ(std::u16string(out), std::u16string(253, u'n') + u":");
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
