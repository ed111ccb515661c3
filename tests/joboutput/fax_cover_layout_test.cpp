// Tests of the fax cover-sheet layout under code page 932: the golden narrow layout, wide and title-selector
// variants, hidden recipients, long numbers, line splitting of double-byte texts and the item limit.
#include "joboutput/fax_cover_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win/memory.h"
#include "win/module.h"
#include "win/text.h"

namespace { namespace MIREL_UNITY_ID {

// Clearing the whole field first matters because the tests refill the same records, and a shorter
// text would otherwise leave the tail of the longer one behind it. Text beyond the capacity is
// cut, and text that fills the field exactly leaves no terminating zero.
void SetText(WCHAR* field, size_t capacity, const std::u16string& text) {
  std::memset(field, 0, capacity * sizeof(WCHAR));
  std::memcpy(field, text.data(), std::min(text.size(), capacity) * sizeof(WCHAR));
}

// The part of a layout item the tests compare by value. The font kind is not kept here; Layout
// checks it while copying.
struct Item {
  int x;
  int y;
  int size;
  std::u16string text;
  bool operator==(const Item& o) const { return x == o.x && y == o.y && size == o.size && text == o.text; }
};

// Lets gtest print an item when a comparison fails. Characters outside ASCII print as "?", so two
// items that look alike in a failure message can still differ in text; operator== compares the
// real characters.
std::ostream& operator<<(std::ostream& os, const Item& item) {
  std::string ascii;
  for (char16_t c : item.text) ascii += c < 0x80 ? static_cast<char>(c) : '?';
  return os << "{" << item.x << ", " << item.y << ", " << item.size << ", \"" << ascii << "\"}";
}

// Code page 932 and the driver's resource file for the labels; a full recipient and cover record.
class CoverLayout : public ::testing::Test {
 protected:
  // gtest skips the test body after a failed ASSERT here but still runs TearDown, so the old code
  // page is saved before anything can fail.
  void SetUp() override {
    oldCodePage_ = GetACP();
    ASSERT_TRUE(plat_SetACP(932));
    const char* dir = std::getenv("MIREL_DRIVER_DIR");
    ASSERT_NE(dir, nullptr);
    // Each byte of the path becomes one UTF-16 unit, which holds for an ASCII path.
    const std::string path = std::string(dir) + "/mirelres.xrs";
    resources_ = LoadLibraryExW(std::u16string(path.begin(), path.end()).c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources_, nullptr) << "build the resource file (target mirelres) first";

    FaxRecipient& r = recipient_.recipient;
    r.kind = FAX_KIND_NUMBER;
    r.prefixChoice = FAX_PREFIX_A;
    // Stored without its leading zero: prefix A, "0", is put in front to give 0312345678. Prefix B
    // is "9", so picking the wrong prefix would show in the text.
    SetText(r.number, FAX_NUMBER_CHARS, u"312345678");
    SetText(r.name, FAX_NAME_CHARS, u"山田太郎");
    SetText(r.company, FAX_COMPANY_CHARS, u"株式会社ABC");
    SetText(recipient_.subject, FAX_TITLE_CHARS, u"Hello");
    SetText(recipient_.comment, FAX_COMMENT_CHARS, u"c1\r\nc2");

    SetText(fields_.title, COVER_TITLE_CHARS, u"至急");
    fields_.kindA = 2;
    fields_.kindB = 1;
    fields_.prefixFlag = 1;
    SetText(fields_.hiddenText, COVER_HIDDEN_TEXT_CHARS, u"各位");
    SetText(fields_.senderA, COVER_SENDER_A_CHARS, u"Sender Co");
    SetText(fields_.senderB, COVER_SENDER_B_CHARS, u"Line1\r\nLine2");
    // The two sender numbers differ so that an exchange of the telephone and fax rows is noticed.
    SetText(fields_.senderC, COVER_SENDER_CD_CHARS, u"03-1111-2222");
    SetText(fields_.senderD, COVER_SENDER_CD_CHARS, u"03-1111-3333");
    SetText(fields_.senderE, COVER_SENDER_E_CHARS, u"sender@example.com");

    SetText(prefixes_.prefixA, FAX_PREFIX_CHARS, u"0");
    SetText(prefixes_.prefixB, FAX_PREFIX_CHARS, u"9");
  }
  void TearDown() override {
    // The handle is still null when SetUp stopped before or at the load.
    if (resources_) FreeLibrary(resources_);
    plat_SetACP(oldCodePage_);
  }

  // Runs the layout on the fixture's current records, so a test changes a field and calls it
  // again. It uses EXPECT rather than ASSERT because gtest's ASSERT macros need a function
  // returning void.
  std::vector<Item> Layout(WORD setting377 = 0, bool wideModel = false) {
    ModelCapabilities caps{};
    if (wideModel) caps.words[2] = 1;  // capability bit 64
    CoverLayoutItem* items = nullptr;
    DWORD count = 0;
    EXPECT_EQ(fjob_LayoutCoverSheetFrom(resources_, &recipient_, &fields_, &prefixes_, &items, &count, setting377,
                                        &caps),
              1);
    std::vector<Item> out;
    EXPECT_LE(count, COVER_MAX_ITEMS);
    for (DWORD i = 0; items && i < count; ++i) {
      EXPECT_EQ(items[i].fontKind, 1);
      out.push_back({items[i].x, items[i].y, items[i].fontSize, items[i].text});
    }
    // The caller owns the returned array. The texts were copied into strings above, so the result
    // outlives this release and later changes to the records.
    GlobalFree(items);
    return out;
  }

  // Returns the first match in layout order, or null. The pointer is into the caller's vector and
  // is good only while that vector lives.
  static const Item* Find(const std::vector<Item>& items, const std::u16string& text) {
    for (const Item& item : items) {
      if (item.text == text) return &item;
    }
    return nullptr;
  }

  UINT oldCodePage_ = 1252;
  HMODULE resources_ = nullptr;
  // gtest builds a new fixture for each test, so records changed by one test do not reach the
  // next.
  CoverRecipient recipient_{};
  CoverSheetFields fields_{};
  DialPrefixRecord prefixes_{};
};

// Items are compared by position, so their order counts too. As an example of the right alignment,
// the two-byte 様 at size 120 is 42.33 wide and starts at 1750 - 42.33, cut to 1707; at size 90 it
// is 31.75 wide and starts at 1718.
TEST_F(CoverLayout, NarrowLayoutOfAFullCover) {
  // Right-aligned x = x - size / 10 x 25.4 / 72 x (bytes / 2) x 10, cut to a whole number.
  const std::vector<Item> expected = {
      {1591, 518, 100, u"FAX送付状"},    // 9 bytes: 1750 - 158.75
      {1326, 518, 100, u"至急"},         // 4 bytes: 1397 - 70.56
      {350, 680, 110, u"宛先:"},
      {680, 669, 145, u"山田太郎"},
      {1707, 676, 120, u"様"},           // kind A 2
      {680, 762, 90, u"株式会社ABC"},
      {1718, 762, 90, u"様"},            // kind B 1
      {350, 870, 90, u"FAX番号:"},
      {680, 864, 120, u"0312345678"},    // prefix A in front
      {350, 1021, 110, u"差出人:"},
      {680, 1010, 145, u"Sender Co"},
      {680, 1101, 90, u"Line1"},
      {680, 1141, 90, u"Line2"},
      {350, 1335, 90, u"電話番号:"},
      {680, 1323, 140, u"03-1111-2222"},
      {350, 1418, 90, u"FAX番号:"},
      {680, 1406, 140, u"03-1111-3333"},
      {350, 1650, 100, u"件名:"},
      {680, 1640, 130, u"Hello"},
      {350, 1744, 90, u"コメント:"},
      {680, 1744, 110, u"c1"},
      {680, 1793, 110, u"c2"},
  };
  const std::vector<Item> items = Layout();
  // Must stop the test on a mismatch, since the loop indexes both lists with one counter.
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i], expected[i]);
  }
}

// The name's column tells the layouts apart: 680 is narrow, 530 wide. A wide model gets the wide
// one with setting 0 or 2 here, but the narrow one with setting 1. The second title changes the
// labels to English and drops 様, whichever layout is used.
TEST_F(CoverLayout, WideLayoutAndTitleSelector) {
  struct Case {
    const char* name;
    bool wideModel;
    WORD setting377;
    WORD selector;
    int nameX;
    bool senderE;
    const char16_t* recipientLabel;
    bool honorifics;
  };
  const Case cases[] = {
      {"narrow model", false, 0, 0, 680, false, u"宛先:", true},
      {"wide model", true, 0, 0, 530, true, u"宛先:", true},
      {"wide model with form cover", true, 1, 0, 680, false, u"宛先:", true},
      {"narrow, second title", false, 0, 1, 680, false, u"To:", false},
      {"wide, second title", true, 2, 1, 530, true, u"To:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fields_.titleSelector = c.selector;
    const std::vector<Item> items = Layout(c.setting377, c.wideModel);
    const Item* name = Find(items, u"山田太郎");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->x, c.nameX);
    const Item* label = Find(items, c.recipientLabel);
    ASSERT_NE(label, nullptr);
    // The label column moves with the text column, 330 to its left in both layouts.
    EXPECT_EQ(label->x, c.nameX == 680 ? 350 : 200);
    EXPECT_EQ(Find(items, u"sender@example.com") != nullptr, c.senderE);
    EXPECT_EQ(Find(items, u"様") != nullptr, c.honorifics);
    if (c.senderE) {
      const Item* e = Find(items, u"sender@example.com");
      EXPECT_EQ(e->y, 1495);
      EXPECT_NE(Find(items, c.selector ? u"Pages:" : u"枚数:"), nullptr);
    }
  }
  fields_.titleSelector = 1;
  const std::vector<Item> items = Layout();
  // "FAX COVER SHEET" (15 bytes): 1750 - 264.58; the title row moves to 1715.
  EXPECT_EQ(items[0], (Item{1485, 518, 100, u"FAX COVER SHEET"}));
  EXPECT_EQ(items[1], (Item{1644, 518, 100, u"至急"}));
}

TEST_F(CoverLayout, CodeRecipientsAndHiddenDetailsDropTheirRows) {
  recipient_.recipient.kind = FAX_KIND_CODE;
  std::vector<Item> items = Layout();
  // Find gives the first match, which in a full cover is the recipient's label at 870. Getting
  // 1418 therefore shows that the earlier one is gone.
  EXPECT_EQ(Find(items, u"FAX番号:")->y, 1418) << "only the sender's number label is left";
  EXPECT_EQ(Find(items, u"0312345678"), nullptr);
  EXPECT_EQ(Find(items, u"312345678"), nullptr);

  // Back to a number recipient, so that the missing number row below can only come from hiding.
  recipient_.recipient.kind = FAX_KIND_NUMBER;
  fields_.hideRecipient = 1;
  items = Layout();
  std::vector<Item> group2;
  for (const Item& item : items) {
    // This band lies between the title row at 518 and the sender's first row at 1010, so it holds
    // just the recipient's rows.
    if (item.y >= 600 && item.y < 1000) group2.push_back(item);
  }
  ASSERT_EQ(group2.size(), 2u);
  EXPECT_EQ(group2[0], (Item{350, 680, 110, u"宛先:"}));
  // The hidden text takes the name's place and size, while the company, number and both 様
  // disappear.
  EXPECT_EQ(group2[1], (Item{680, 669, 145, u"各位"}));
}

TEST_F(CoverLayout, LongNumbersShrinkAndNarrowOnesAreCut) {
  const std::u16string number(120, u'5');
  SetText(recipient_.recipient.number, FAX_NUMBER_CHARS, number);
  // No prefix, so the width is reckoned from exactly 120 digits.
  recipient_.recipient.prefixChoice = 0;
  SetText(fields_.senderE, COVER_SENDER_E_CHARS, std::u16string(70, u'e'));

  // 107 / 120 x 2 / (25.4 / 72) x 10 = 50.5
  std::vector<Item> items = Layout();
  const Item* cut = Find(items, std::u16string(100, u'5') + u"...");
  ASSERT_NE(cut, nullptr);
  // The size comes from the full 120 digits, not from the 103 characters left after the cut, which
  // would give 58.
  EXPECT_EQ(cut->size, 50);

  items = Layout(0, true);
  const Item* whole = Find(items, number);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->size, 50);
  const Item* senderE = Find(items, std::u16string(70, u'e'));  // 137 / 70 x 2 / (25.4 / 72) x 10 = 110.9
  ASSERT_NE(senderE, nullptr);
  EXPECT_EQ(senderE->size, 110);

  // Numbers below the thresholds keep the row's size: 50 bytes narrow, 51 wide.
  SetText(recipient_.recipient.number, FAX_NUMBER_CHARS, std::u16string(50, u'5'));
  // The formula gives 121.3 for 50 digits, just above the row's 120. The temporary vector lives
  // until the end of the statement, so the pointer may be used here but not kept.
  EXPECT_EQ(Find(Layout(), std::u16string(50, u'5'))->size, 120);
  SetText(recipient_.recipient.number, FAX_NUMBER_CHARS, std::u16string(51, u'5'));
  EXPECT_EQ(Find(Layout(), std::u16string(51, u'5'))->size, 118);  // 118.9
  EXPECT_EQ(Find(Layout(0, true), std::u16string(51, u'5'))->size, 120);
}

TEST_F(CoverLayout, SplitsLinesWithoutSplittingADoubleByteCharacter) {
  // 39 single bytes leave no room for a 2-byte character in a 40-byte line.
  SetText(recipient_.recipient.company, FAX_COMPANY_CHARS, std::u16string(39, u'A') + u"株B" + u"\r\nthird");
  std::u16string comment;
  for (int i = 0; i < 20; ++i) comment += u"l" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u"\r\n";
  SetText(recipient_.comment, FAX_COMMENT_CHARS, comment);

  const std::vector<Item> items = Layout();
  EXPECT_EQ(*Find(items, std::u16string(39, u'A')), (Item{680, 762, 90, std::u16string(39, u'A')}));
  // 39 + 2 bytes would pass 40, so 株 moves whole to the next line, 40 lower.
  EXPECT_EQ(*Find(items, u"株B"), (Item{680, 802, 90, u"株B"}));
  EXPECT_EQ(Find(items, u"third"), nullptr) << "the company keeps two lines";

  std::vector<Item> lines;
  for (const Item& item : items) {
    // The column test leaves out the comment's label, which shares the first line's y of 1744 but
    // stands at 350.
    if (item.x == 680 && item.y >= 1744) lines.push_back(item);
  }
  // Of the 20 lines, 16 are kept, "la" to "lp".
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines.back(), (Item{680, 1744 + 15 * 49, 110, u"lp"}));
}

// On a system whose code page has no Japanese, the Japanese texts still reach the cover whole: lines split and
// right-aligned texts placed as a Japanese system's code page counts them (two bytes a character), never
// through "?". The layout is the one code page 932 gives.
TEST_F(CoverLayout, JapaneseTextsKeepTheirCharactersAndWidthsUnderCodePage1252) {
  SetText(recipient_.recipient.company, FAX_COMPANY_CHARS, std::u16string(19, u'株') + u"X" + u"\r\n第二行");
  SetText(recipient_.comment, FAX_COMMENT_CHARS, u"至急ご確認ください\r\nよろしくお願いします");
  const std::vector<Item> japanese = Layout();
  ASSERT_TRUE(plat_SetACP(1252));
  const std::vector<Item> western = Layout();
  // Counting one byte a character would place 至急 at 1397 - 35.28, so 1361 instead of 1326, and the
  // lists would differ.
  EXPECT_EQ(western, japanese);
  EXPECT_NE(Find(western, u"よろしくお願いします"), nullptr);
  EXPECT_NE(Find(western, std::u16string(19, u'株') + u"X"), nullptr) << "38 bytes and the 39th on one line";
  EXPECT_NE(Find(western, u"第二行"), nullptr);
}

// The full cover has 22 items. Three more sender lines, one more company line and 14 more comment
// lines make 40.
TEST_F(CoverLayout, StopsAtFortyItems) {
  SetText(fields_.senderB, COVER_SENDER_B_CHARS, u"b1\r\nb2\r\nb3\r\nb4\r\nb5");
  SetText(recipient_.recipient.company, FAX_COMPANY_CHARS, u"k1\r\nk2");
  std::u16string comment;
  for (int i = 0; i < 16; ++i) comment += u"m" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u"\r\n";
  SetText(recipient_.comment, FAX_COMMENT_CHARS, comment);

  EXPECT_EQ(Layout().size(), 40u) << "the narrow layout fills exactly 40";
  const std::vector<Item> wide = Layout(0, true);  // two sender rows more: the last two comment lines drop
  ASSERT_EQ(wide.size(), 40u);
  EXPECT_EQ(wide.back(), (Item{530, 1744 + 13 * 49, 110, u"mn"}));
}

TEST_F(CoverLayout, RefusesMissingInputs) {
  CoverLayoutItem* items = nullptr;
  DWORD count = 5;
  ModelCapabilities caps{};
  EXPECT_EQ(fjob_LayoutCoverSheetFrom(resources_, nullptr, &fields_, &prefixes_, &items, &count, 0, &caps), 0);
  EXPECT_EQ(fjob_LayoutCoverSheetFrom(resources_, &recipient_, nullptr, &prefixes_, &items, &count, 0, &caps), 0);
  EXPECT_EQ(items, nullptr);
  // Without a resource module the labels are left out and the texts still placed.
  ASSERT_EQ(fjob_LayoutCoverSheetFrom(nullptr, &recipient_, &fields_, &prefixes_, &items, &count, 0, nullptr), 1);
  // The 22 items of the full cover less ten label texts, the two 样 among them. Null capabilities
  // are accepted as well.
  EXPECT_EQ(count, 12u);
  GlobalFree(items);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
