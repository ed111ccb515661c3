// The destination rules on a sheet of the sample printer, with the model capabilities and the device's fax
// options turned as the cases need: dial modes, abbreviated codes against the highest code, trimming, weights,
// duplicates, the checks before adding a recipient and before leaving the page, and the dial prefixes.
#include <cstring>
#include <string>
#include <vector>

#include "settings/setting_dictionary.h"
#include "tests/ui/resource_text.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/setting_io.h"
#include "ui/fax/fax_dial_rules.h"
#include "ui/fax/fax_send_block.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// Puts the sheet into a dial mode, hands it recipient records and lists, and compares the verdicts
// of the fax_ functions with tables of expected results. Those functions take the mode and options
// from the sheet behind page_ when they are called, so Mode, Set and SetCapability have to run
// before the call they are meant to influence. Entry and Numbers make the records, List turns them
// into a keyed list, and Check folds a verdict and its reason into one number. Settings stay in
// the session from one case to the next, so a case has to set whatever it depends on.
FaxRecipient Entry(WORD kind, const std::u16string& destination, const std::u16string& name = u"")
{
  // The zeroed record ends both texts, because only the characters are copied and no terminator.
  // Nothing checks the lengths, so a text has to leave room for at least one zero in its field.
  FaxRecipient r{};
  r.kind = kind;
  std::memcpy(r.number, destination.c_str(), destination.size() * sizeof(WCHAR));
  std::memcpy(r.name, name.c_str(), name.size() * sizeof(WCHAR));
  return r;
}

void SetCapability(SheetState* state, DWORD bit, bool on)
{
  // The capabilities are an array of 32-bit words. Bit 41, for instance, is bit 9 of words[1], so
  // the mask is 0x200; the other bits of the word are kept.
  const DWORD mask = 1u << (bit % 32);
  DWORD& word = state->capabilities.words[bit / 32];
  word = on ? (word | mask) : (word & ~mask);
}

class DialRules : public uitest::SheetOnSample {
 protected:
  void TearDown() override
  {
    // List made the entries with GlobalAlloc, so they go back through GlobalFree while the list
    // can still hand out their pointers; the list itself is destroyed after that.
    for (KeyedList* list : lists_) {
      for (LONG i = lst_GetCount(list) - 1; i >= 0; --i) GlobalFree(lst_GetAt(list, i));
      (void)lst_Destroy(&list);
    }
    // Boxes recorded by this test must not be counted by the next one.
    plat_ResetMessageBoxes();
    SheetOnSample::TearDown();
  }
  void Set(WORD id, LONG value)
  {
    // A failed ASSERT leaves only this helper. The test is marked as failed but runs on with the
    // old value, and the printed id tells which setting was refused.
    ASSERT_TRUE(ui_WriteSettingOwnType(session_->current.settings, session_->current.printerData, id, value)) << id;
  }
  // The mode's knobs: mode 1 by capability bit 41, mode 2 by the fax card type; fax kit and SIP present.
  void Mode(WORD mode, LONG highest = 999, bool expansion = false)
  {
    // Each call writes all four knobs, so nothing of an earlier mode survives. That includes the
    // defaults: Mode(FAX_DIAL_MODE_CARD) after a call with 9999 puts the highest code back to 999
    // and turns the expansion off.
    SetCapability(state_, FAX_CAP_MODEL_DIAL_RULES, mode == FAX_DIAL_MODE_MODEL);
    Set(FAX_SET_CARD_TYPE, mode == FAX_DIAL_MODE_CARD ? 1 : 0);
    Set(FAX_SET_HIGHEST_CODE, highest);
    Set(FAX_SET_PHONE_BOOK_EXPANSION, expansion ? 1 : 0);
  }
  // Makes a list with a heap copy of each entry. The fixture owns the list and the copies until
  // TearDown, so a test only borrows the pointer and must not free it.
  KeyedList* List(const std::vector<FaxRecipient>& entries)
  {
    KeyedList* list = lst_Create();
    for (const FaxRecipient& e : entries) {
      auto* copy = static_cast<FaxRecipient*>(GlobalAlloc(GPTR, sizeof e));
      *copy = e;
      // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a value.
      EXPECT_TRUE(lst_AddHead(list, 0, 0xFFFF, copy));
    }
    lists_.push_back(list);
    return list;
  }
  // Makes fax numbers that all differ, so that a limit is reached without a duplicate getting in
  // the way. The last digit comes from i % 10 and one 9 is appended for each full ten: 2 gives
  // 03123452 and 12 gives 031234529.
  static std::vector<FaxRecipient> Numbers(int count)
  {
    std::vector<FaxRecipient> entries;
    for (int i = 0; i < count; ++i) {
      const std::u16string tail(static_cast<size_t>(i / 10), u'9');
      entries.push_back(Entry(FAX_KIND_NUMBER, u"0312345" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + tail));
    }
    return entries;
  }
  // Returns 0 for an accepted recipient and otherwise the reason for the refusal. The verdict 1
  // and FAX_REASON_NONE must come together, so a contradiction between the two fails the test even
  // where the caller's own comparison would pass.
  int Check(const KeyedList* list, const FaxRecipient& entry)
  {
    int reason = -1;
    const int ok = fax_CheckNewRecipient(page_, list, &entry, &reason);
    EXPECT_EQ(ok == 1, reason == FAX_REASON_NONE);
    return ok == 1 ? 0 : reason;
  }

  std::vector<KeyedList*> lists_;
};

TEST_F(DialRules, ModeFollowsTheModelAndTheCardType)
{
  struct Case {
    const char* name;
    bool modelRules;
    LONG cardType;
    WORD expected;
  };
  // The last row sets both knobs at once, which is the only way to see which of them has
  // precedence.
  const Case cases[] = {
      {"plain", false, 0, FAX_DIAL_MODE_PLAIN},
      {"card", false, 1, FAX_DIAL_MODE_CARD},
      {"other card type", false, 2, FAX_DIAL_MODE_PLAIN},
      {"model rules win over the card", true, 1, FAX_DIAL_MODE_MODEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetCapability(state_, FAX_CAP_MODEL_DIAL_RULES, c.modelRules);
    Set(FAX_SET_CARD_TYPE, c.cardType);
    // The 99 shows that the function writes its result, since a mode left untouched would not
    // match the expected one.
    WORD mode = 99;
    EXPECT_EQ(fax_GetDialMode(page_, &mode), 1);
    EXPECT_EQ(mode, c.expected);
    // This flag follows the capability bit alone; the card row has mode 2 but flag 0.
    int flag = -1;
    EXPECT_EQ(fax_GetModelDialModeFlag(page_, &flag), 1);
    EXPECT_EQ(flag, c.modelRules ? 1 : 0);
  }
  // A window without a sheet behind it. The mode query fails but still stores the plain mode, the
  // kit query answers -1 to keep "unknown" apart from "no", and the number limit is taken to
  // apply.
  HWND bare = uitest::MakeWindow(u"bare", nullptr);
  WORD mode = 99;
  EXPECT_EQ(fax_GetDialMode(bare, &mode), 0);
  EXPECT_EQ(mode, FAX_DIAL_MODE_PLAIN);
  EXPECT_EQ(fax_HasFaxKit(bare), -1);
  EXPECT_EQ(fax_DirectNumberLimitApplies(bare), 1);
  DestroyWindow(bare);

  Set(FAX_SET_FAX_KIT, 1);
  Set(FAX_SET_SIP_FAX, 0);
  EXPECT_EQ(fax_HasFaxKit(page_), 1);
  EXPECT_EQ(fax_HasSipFax(page_), 0);
  SetCapability(state_, FAX_CAP_FIXED_RECIPIENT_KIND, true);
  EXPECT_EQ(fax_HasFixedRecipientKind(page_), 1);
  // The limit on directly entered numbers falls away with one job per recipient, but a cover-only
  // job brings it back even then.
  Set(FAX_SET_SEND_PER_RECIPIENT, 1);
  Set(FAX_SET_COVER_ONLY, 0);
  EXPECT_EQ(fax_DirectNumberLimitApplies(page_), 0);
  Set(FAX_SET_COVER_ONLY, 1);
  EXPECT_EQ(fax_DirectNumberLimitApplies(page_), 1);
}

TEST_F(DialRules, AbbreviatedCodesAgainstTheHighestCode)
{
  struct Case {
    WORD mode;
    LONG highest;
    bool expansion;
    const char* code;
    UINT expected;
  };
  // In the card rows a wildcard is measured by the lowest code it covers. With the highest code
  // 500, "050*" starts at 500 and passes although it reaches 509, while "051*" starts at 510 and
  // is refused; "05**" and "06**" split the same way at 500 and 600. The expansion changes only
  // which warning is given for "0501".
  const Case cases[] = {
      {FAX_DIAL_MODE_CARD, 500, false, "0500", 0},
      {FAX_DIAL_MODE_CARD, 500, false, "500", 0},
      {FAX_DIAL_MODE_CARD, 500, false, "0501", FAX_IDS_CODE_INVALID_CARD},
      {FAX_DIAL_MODE_CARD, 500, true, "0501", FAX_IDS_CODE_INVALID_CARD_EXP},
      {FAX_DIAL_MODE_CARD, 500, false, "050*", 0},
      {FAX_DIAL_MODE_CARD, 500, false, "051*", FAX_IDS_CODE_INVALID_CARD},
      {FAX_DIAL_MODE_CARD, 500, false, "05**", 0},
      {FAX_DIAL_MODE_CARD, 500, false, "06**", FAX_IDS_CODE_INVALID_CARD},
      {FAX_DIAL_MODE_CARD, 500, false, "0", FAX_IDS_CODE_INVALID_CARD},
      {FAX_DIAL_MODE_CARD, 500, true, "****", FAX_IDS_CODE_INVALID_CARD_EXP},
      {FAX_DIAL_MODE_PLAIN, 99, false, "99", 0},
      {FAX_DIAL_MODE_PLAIN, 99, false, "100", FAX_IDS_CODE_TOO_HIGH},
      {FAX_DIAL_MODE_PLAIN, 99, false, "9*", 0},
      {FAX_DIAL_MODE_PLAIN, 99, false, "***", 0},
      {FAX_DIAL_MODE_PLAIN, 99, false, "0", FAX_IDS_CODE_INVALID},
      {FAX_DIAL_MODE_PLAIN, 99, false, "12*", FAX_IDS_CODE_TOO_HIGH},
      {FAX_DIAL_MODE_PLAIN, 99, false, "*1", FAX_IDS_CODE_INVALID},
      {FAX_DIAL_MODE_PLAIN, 99, false, "+5", FAX_IDS_CODE_INVALID},
      {FAX_DIAL_MODE_MODEL, 99, false, "0", FAX_IDS_CODE_INVALID_MODEL},
      {FAX_DIAL_MODE_MODEL, 99, false, "100", FAX_IDS_CODE_TOO_HIGH_MODEL},
      {FAX_DIAL_MODE_MODEL, 99, false, "9*", 0},
      // After the leading digits only "*" may follow.
      {FAX_DIAL_MODE_PLAIN, 99, false, "1*2", FAX_IDS_CODE_INVALID},
      {FAX_DIAL_MODE_MODEL, 99, false, "1*2", FAX_IDS_CODE_INVALID},
      {FAX_DIAL_MODE_PLAIN, 99, false, "1a", FAX_IDS_CODE_INVALID},
      {FAX_DIAL_MODE_PLAIN, 999, false, "12**", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " in mode " + std::to_string(c.mode) + ", H " + std::to_string(c.highest));
    Mode(c.mode, c.highest, c.expansion);
    // Starts at 1 so that an expected 0 has to be written by the function.
    UINT message = 1;
    // The return value says that the check could be made, not that the code is good: refused codes
    // give 1 as well, and the verdict is in the message.
    EXPECT_EQ(fax_CheckAbbreviatedCode(page_, c.code, &message), 1);
    EXPECT_EQ(message, c.expected);
  }
  UINT message = 1;
  // Without a code the call fails and the message is 0, the same value a good code gives. A caller
  // therefore has to look at the return value first.
  EXPECT_EQ(fax_CheckAbbreviatedCode(page_, nullptr, &message), 0);
  EXPECT_EQ(message, 0u);
}

// A code longer than the field loses only leading zeros; any other cut would dial another code.
TEST_F(DialRules, TrimmingKeepsTheCode)
{
  struct Case {
    WORD mode;
    bool expansion;
    std::u16string code;
    int ok;
    std::u16string expected;
  };
  // The field holds three characters, or four in card mode with the expansion. Only as many zeros
  // go as are needed to fit: "0012" becomes "012" and not "12". Where a digit other than zero
  // would be lost, as in "1012", the call returns 0 and leaves the text alone.
  const Case cases[] = {
      {FAX_DIAL_MODE_PLAIN, false, u"0012", 1, u"012"},
      {FAX_DIAL_MODE_PLAIN, false, u"12", 1, u"12"},
      {FAX_DIAL_MODE_PLAIN, false, u"1012", 0, u"1012"},
      {FAX_DIAL_MODE_CARD, false, u"0123", 1, u"123"},
      {FAX_DIAL_MODE_CARD, true, u"00123", 1, u"0123"},
      {FAX_DIAL_MODE_CARD, true, u"10123", 0, u"10123"},
  };
  for (const Case& c : cases) {
    // Copying character by character into a narrow string is enough here because the codes are
    // plain ASCII.
    SCOPED_TRACE(std::string(c.code.begin(), c.code.end()));
    Mode(c.mode, 9999, c.expansion);
    FaxRecipient r = Entry(FAX_KIND_CODE, c.code);
    EXPECT_EQ(fax_TrimAbbreviatedCode(page_, &r), c.ok);
    EXPECT_EQ(std::u16string(r.number), c.expected);
    EXPECT_EQ(r.number[c.expected.size()], 0);
  }
  // The same text as in the first row, but as a fax number: only entries of the code kind are
  // trimmed, since zeros at the start of a fax number are dialled.
  FaxRecipient number = Entry(FAX_KIND_NUMBER, u"0012");
  EXPECT_EQ(fax_TrimAbbreviatedCode(page_, &number), 0);
}

TEST_F(DialRules, WeightsOfEntriesAndLists)
{
  struct Case {
    WORD mode;
    bool expansion;
    WORD kind;
    std::u16string code;
    DWORD expected;
  };
  // In card mode a wildcard weighs as many codes as it stands for: "12*" is 10 and "1**" is 100.
  // "000*" is 9 because 0 is not a code. "05**" and "050*" weigh 100 and 10 with the expansion but
  // only 1 without it. A malformed "1*2" weighs 0, and the call still succeeds.
  const Case cases[] = {
      {FAX_DIAL_MODE_CARD, false, FAX_KIND_CODE, u"000*", 9},
      {FAX_DIAL_MODE_CARD, false, FAX_KIND_CODE, u"12*", 10},
      {FAX_DIAL_MODE_CARD, false, FAX_KIND_CODE, u"1**", 100},
      {FAX_DIAL_MODE_CARD, false, FAX_KIND_CODE, u"20**", 1},
      {FAX_DIAL_MODE_CARD, false, FAX_KIND_CODE, u"05**", 1},
      {FAX_DIAL_MODE_CARD, true, FAX_KIND_CODE, u"05**", 100},
      {FAX_DIAL_MODE_CARD, false, FAX_KIND_CODE, u"050*", 1},
      {FAX_DIAL_MODE_CARD, true, FAX_KIND_CODE, u"050*", 10},
      {FAX_DIAL_MODE_CARD, false, FAX_KIND_CODE, u"12", 1},
      {FAX_DIAL_MODE_CARD, false, FAX_KIND_CODE, u"1*2", 0},
      {FAX_DIAL_MODE_CARD, false, FAX_KIND_NUMBER, u"0312345678", 1},
      {FAX_DIAL_MODE_CARD, false, FAX_KIND_ADDRESS, u"sip:a@b", 1},
      {FAX_DIAL_MODE_PLAIN, false, FAX_KIND_CODE, u"1**", 1},
      {FAX_DIAL_MODE_MODEL, false, FAX_KIND_CODE, u"12", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code.begin(), c.code.end()) + " in mode " + std::to_string(c.mode));
    Mode(c.mode, 999, c.expansion);
    const FaxRecipient r = Entry(c.kind, c.code);
    DWORD weight = 99;
    EXPECT_EQ(fax_GetDestinationWeight(page_, &r, &weight), 1);
    EXPECT_EQ(weight, c.expected);
  }

  // Mode 2 sums the weights; the other modes count the fax numbers.
  KeyedList* list = List({Entry(FAX_KIND_CODE, u"1**"), Entry(FAX_KIND_NUMBER, u"03"), Entry(FAX_KIND_CODE, u"12")});
  DWORD total = 0;
  Mode(FAX_DIAL_MODE_CARD);
  EXPECT_EQ(fax_GetListWeight(page_, list, &total), 1);
  // 100 for "1**", 1 for the fax number and 1 for the code "12".
  EXPECT_EQ(total, 102u);
  Mode(FAX_DIAL_MODE_PLAIN);
  EXPECT_EQ(fax_GetListWeight(page_, list, &total), 1);
  // Only "03" is a fax number; the two codes are not counted.
  EXPECT_EQ(total, 1u);
  EXPECT_EQ(fax_GetListWeight(page_, List({}), &total), 1);
  EXPECT_EQ(total, 0u);

  // A code without a form in the system code page cannot be weighed.
  (void)plat_SetACP(1252);
  Mode(FAX_DIAL_MODE_CARD);
  const FaxRecipient foreign = Entry(FAX_KIND_CODE, u"\u3042*");
  DWORD weight = 0;
  // A failure, unlike "1*2" above, which is weighed successfully as 0.
  EXPECT_EQ(fax_GetDestinationWeight(page_, &foreign, &weight), 0);
}

TEST_F(DialRules, DuplicatesPerMode)
{
  // The two codes differ only in leading zeros. Card mode treats them as the same code, while
  // plain mode compares them as typed, so there both may stand in one list.
  FaxRecipient stored = Entry(FAX_KIND_CODE, u"0012", u"Sato");
  FaxRecipient typed = Entry(FAX_KIND_CODE, u"12", u"Sato");
  Mode(FAX_DIAL_MODE_CARD);
  // The result reads like that of a string comparison: 0 means the same recipient and 1 a
  // different one.
  EXPECT_EQ(fax_CompareRecipients(page_, &stored, &typed), 0);
  EXPECT_EQ(Check(List({stored}), typed), FAX_REASON_DUPLICATE);
  Mode(FAX_DIAL_MODE_PLAIN);
  EXPECT_EQ(fax_CompareRecipients(page_, &stored, &typed), 1);
  EXPECT_EQ(Check(List({stored}), typed), 0);

  // Every option takes part; box fields only in their box mode.
  struct Case {
    const char* name;
    void (*change)(FaxRecipient&);
    int expected;
  };
  // Each row changes one field. The "name case" row turns S into s by adding 32, which shows that
  // names are compared with regard to case. The last two rows expect 0 because the box mode that
  // would give their field a meaning is not set.
  const Case cases[] = {
      {"same", [](FaxRecipient&) {}, 0},
      {"name case", [](FaxRecipient& r) { r.name[0] = u'S' + 32; }, 1},
      {"company", [](FaxRecipient& r) { r.company[0] = u'C'; }, 1},
      {"prefix", [](FaxRecipient& r) { r.prefixChoice = FAX_PREFIX_A; }, 1},
      {"send option", [](FaxRecipient& r) { r.sendOption = 1; }, 1},
      {"extra text 2", [](FaxRecipient& r) { r.extraText2[0] = u'x'; }, 1},
      {"box number without box mode", [](FaxRecipient& r) { r.boxNumber = 7; }, 0},
      {"code list without its mode", [](FaxRecipient& r) { r.codeList[0] = u'1'; }, 0},
  };
  const FaxRecipient base = Entry(FAX_KIND_NUMBER, u"0312345678", u"Sato");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each row, so that the changes don't add up.
    FaxRecipient other = base;
    c.change(other);
    EXPECT_EQ(fax_CompareRecipients(page_, &base, &other), c.expected);
  }
  // The same box number change as in the table, but now both records are in box mode, so it makes
  // them different.
  FaxRecipient boxA = base;
  boxA.boxMode = FAX_BOX_MODE_BOX;
  FaxRecipient boxB = boxA;
  boxB.boxNumber = 7;
  EXPECT_EQ(fax_CompareRecipients(page_, &boxA, &boxB), 1);
}

TEST_F(DialRules, ChecksBeforeAdding)
{
  // These options keep the limit on fax numbers in force for the cases that follow.
  Set(FAX_SET_FAX_KIT, 1);
  Set(FAX_SET_SEND_PER_RECIPIENT, 0);
  Set(FAX_SET_COVER_ONLY, 0);

  // Mode 1 allows 12 fax numbers, but codes still go in.
  Mode(FAX_DIAL_MODE_MODEL);
  // Exactly at the limit: one more fax number is refused before it is added, whereas the check of
  // a whole list accepts 12 entries and refuses 13.
  KeyedList* twelve = List(Numbers(12));
  EXPECT_EQ(Check(twelve, Entry(FAX_KIND_NUMBER, u"0999")), FAX_REASON_MODE1_NUMBERS);
  EXPECT_EQ(Check(twelve, Entry(FAX_KIND_CODE, u"12")), 0);
  int reason = -1;
  EXPECT_EQ(fax_CheckRecipientList(page_, twelve, &reason), 1);
  EXPECT_EQ(fax_CheckRecipientList(page_, List(Numbers(13)), &reason), 0);
  EXPECT_EQ(reason, FAX_REASON_MODE1_NUMBERS);
  Set(FAX_SET_SEND_PER_RECIPIENT, 1);  // one job per recipient: no limit on fax numbers
  EXPECT_EQ(Check(twelve, Entry(FAX_KIND_NUMBER, u"0999")), 0);
  // Put back, because the setting would otherwise stay for the rest of the test.
  Set(FAX_SET_SEND_PER_RECIPIENT, 0);

  // Mode 2: a list weighing 595 refuses a wildcard of a hundred codes and takes a fax number.
  Mode(FAX_DIAL_MODE_CARD, 9999);
  // The weight is 5 x 100 for the two-star codes, 9 x 10 for "31*" to "39*" and 5 x 1 for the fax
  // numbers, 595 in all. The codes "31*" to "39*" already lie within "3**" and are still counted
  // in full, so overlapping wildcards are simply added up.
  std::vector<FaxRecipient> heavy;
  for (const char16_t* code : {u"1**", u"2**", u"3**", u"4**", u"6**"}) heavy.push_back(Entry(FAX_KIND_CODE, code));
  for (int i = 1; i <= 9; ++i)
    heavy.push_back(Entry(FAX_KIND_CODE, u"3" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u"*"));
  for (const FaxRecipient& n : Numbers(5)) heavy.push_back(n);
  KeyedList* list595 = List(heavy);
  DWORD total = 0;
  // The sum is asserted first, as the two checks below mean nothing with another weight.
  ASSERT_EQ(fax_GetListWeight(page_, list595, &total), 1);
  ASSERT_EQ(total, 595u);
  EXPECT_EQ(Check(list595, Entry(FAX_KIND_CODE, u"12**")), FAX_REASON_TOO_MANY);
  EXPECT_EQ(Check(list595, Entry(FAX_KIND_NUMBER, u"0888")), 0);

  // The 51st entry in mode 0 whatever the weight; the model's limit (80 in the sample) in mode 2.
  Mode(FAX_DIAL_MODE_PLAIN);
  // Fifty different texts: the letter comes from i % 26 and an x is added from 26 on, so 1 gives
  // "cB" and 27 gives "cBx".
  std::vector<FaxRecipient> codes;
  for (int i = 1; i <= 50; ++i) {
    const std::u16string tail(static_cast<size_t>(i / 26), u'x');
    codes.push_back(Entry(FAX_KIND_CODE, u"c" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + tail));
  }
  EXPECT_EQ(Check(List(codes), Entry(FAX_KIND_NUMBER, u"0777")), FAX_REASON_LIST_FULL);
  Mode(FAX_DIAL_MODE_CARD);
  // The same fifty entries don't fill the list in card mode, so the refusal above belongs to the
  // plain mode.
  EXPECT_EQ(Check(List(codes), Entry(FAX_KIND_NUMBER, u"0777")), 0);
  // Eighty fax numbers weigh only 80, far below the 595 that was still accepted above, so it is
  // the number of entries that refuses the next one.
  std::vector<FaxRecipient> eighty = Numbers(80);
  EXPECT_EQ(Check(List(eighty), Entry(FAX_KIND_ADDRESS, u"sip:a@b")), FAX_REASON_MODEL_LIMIT);

  // A destination line over the device's limit, also with an empty list.
  FaxRecipient longNumber = Entry(FAX_KIND_NUMBER, std::u16string(125, u'1'));
  EXPECT_EQ(Check(List({}), longNumber), FAX_REASON_LINE_TOO_LONG);
  EXPECT_EQ(Check(List({}), Entry(FAX_KIND_ADDRESS, std::u16string(125, u'a'))), 0);
  // A missing list is a failure, unlike an empty one.
  EXPECT_EQ(fax_CheckNewRecipient(page_, nullptr, &longNumber, &reason), 0);
}

TEST_F(DialRules, OptionsAskedBeforeLeavingThePage)
{
  FaxRecipient boxed = Entry(FAX_KIND_NUMBER, u"0312", u"A");
  boxed.boxMode = FAX_BOX_MODE_BOX;
  FaxRecipient texted = Entry(FAX_KIND_NUMBER, u"0313", u"B");
  texted.extraText2[0] = u'x';
  // The page's check reads the recipients of the session, so these entries go into the session's
  // own list. They are not in lists_, and the fixture's TearDown does not free them.
  FaxSendBlock* block = session_->current.fax;
  auto add = [&](const FaxRecipient& r) {
    auto* copy = static_cast<FaxRecipient*>(GlobalAlloc(GPTR, sizeof r));
    *copy = r;
    ASSERT_TRUE(lst_AddHead(block->recipients, 0, 0xFFFF, copy));
  };
  Set(FAX_SET_SEND_PER_RECIPIENT, 0);
  Set(FAX_SET_COVER_ONLY, 0);
  Mode(FAX_DIAL_MODE_PLAIN);
  add(boxed);
  // A single recipient raises no question even though its box option is set; the second one below
  // makes the difference.
  EXPECT_EQ(fax_CheckRecipientOptions(page_), 1) << "one recipient";
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  add(texted);

  const std::u16string asked = uitest::FillResourceString(4631, {}) + uitest::FillResourceString(4633, {}) +
                               uitest::FillResourceString(4635, {}) + uitest::FillResourceString(4632, {});
  struct Case {
    const char* name;
    WORD mode;
    int answer;
    int expected;
    UINT style;
    UINT tail;
  };
  // The text has the same first three parts in each mode; the tail, the style and the outcome
  // depend on it. In mode 1 the box has only an OK button, and OK still keeps the user on the
  // page, so the result is 0.
  const Case cases[] = {
      {"OK goes on", FAX_DIAL_MODE_PLAIN, IDOK, 1, MB_ICONINFORMATION | MB_OKCANCEL, 4632},
      {"Cancel stays", FAX_DIAL_MODE_CARD, IDCANCEL, 0, MB_ICONINFORMATION | MB_OKCANCEL, 4632},
      {"mode 1 only warns", FAX_DIAL_MODE_MODEL, IDOK, 0, MB_ICONWARNING | MB_OK, 5199},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the boxes of the previous row, so that box 0 is the one this row shows.
    plat_ResetMessageBoxes();
    Mode(c.mode);
    plat_SetMessageBoxScript(&c.answer, 1);
    EXPECT_EQ(fax_CheckRecipientOptions(page_), c.expected);
    ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
    WCHAR caption[64] = {};
    WCHAR text[1024] = {};
    UINT style = 0;
    ASSERT_TRUE(plat_GetMessageBox(0, caption, 64, text, 1024, &style, nullptr, nullptr));
    EXPECT_EQ(std::u16string(caption), uitest::FillResourceString(265, {}));
    const std::u16string expected = uitest::FillResourceString(4631, {}) + uitest::FillResourceString(4633, {}) +
                                    uitest::FillResourceString(4635, {}) + uitest::FillResourceString(c.tail, {});
    EXPECT_EQ(std::u16string(text), expected);
    EXPECT_EQ(style, c.style);
  }
  // The expected texts come from the same resource strings as the box itself. If these were all
  // empty, the comparisons above would pass without proving anything.
  EXPECT_FALSE(asked.empty());
  // Sent one recipient at a time without a cover-only job: nothing to ask.
  plat_ResetMessageBoxes();
  Set(FAX_SET_SEND_PER_RECIPIENT, 1);
  EXPECT_EQ(fax_CheckRecipientOptions(page_), 1);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  // The options are collected whether or not a question is asked: the box comes from one recipient
  // and the second extra text from the other, joined into one set of flags.
  EXPECT_EQ(fax_CollectRecipientOptions(block->recipients), FAX_OPTION_BOX | FAX_OPTION_TEXT2);
}

TEST_F(DialRules, DialPrefixesWideAndAnsi)
{
  // The length is in bytes and includes the terminator, so "12345" is passed as (5 + 1) * 2 = 12.
  // The setting takes the address of the text pointer, not the text itself.
  auto setText = [&](WORD id, const std::u16string& text) {
    const WCHAR* pointer = text.c_str();
    ASSERT_TRUE(ddm_SetSettingTyped(id, session_->current.settings, session_->current.printerData,
                                    static_cast<LONG>((text.size() + 1) * 2), DDM_WSTR, &pointer));
  };
  setText(FAX_SET_PREFIX_A, u"12345");
  setText(FAX_SET_PREFIX_B, u"0");
  Set(FAX_SET_PREFIX_A_OPTION, 1);
  Set(FAX_SET_PREFIX_B_OPTION, 0);
  Set(FAX_SET_NO_PREFIX_OPTION, 1);
  Set(FAX_SET_PREFIX_SWITCH, 1);
  DialPrefixRecord wide{};
  ASSERT_EQ(fax_ReadDialPrefixes(page_, &wide), 1);
  EXPECT_EQ(std::u16string(wide.prefixA), u"12345");
  EXPECT_EQ(wide.reserved, 0u);

  AnsiDialPrefixRecord ansi{};
  ASSERT_EQ(fax_ReadDialPrefixesAnsi(page_, &ansi), 1);
  // The record is compared as one block of bytes, so a field that moves or a stray byte behind a
  // short text fails the test too.
  BYTE expected[22] = {1, 0, 0, 0, '1', '2', '3', '4', '5', 0, 1, 0, '0', 0, 0, 0, 0, 0, 0, 0, 1, 0};
  EXPECT_EQ(std::memcmp(&ansi, expected, sizeof expected), 0);

  FaxDestinationRule rule{};
  // Four characters, the same length that trimming leaves in card mode with the expansion.
  ASSERT_EQ(fax_GetDestinationRule(FAX_KIND_CODE, FAX_DIAL_MODE_CARD, 1, &rule), 1);
  EXPECT_EQ(rule.maxChars, 4);
  EXPECT_EQ(rule.warning, 5194u);
  ASSERT_EQ(fax_GetDestinationRule(FAX_KIND_NUMBER, FAX_DIAL_MODE_MODEL, 0, &rule), 1);
  EXPECT_EQ(rule.maxChars, 59);
  EXPECT_EQ(rule.singleClasses[0], 9285);
  // 3 is not one of the kinds, so there is no rule and the call reports failure.
  EXPECT_EQ(fax_GetDestinationRule(3, FAX_DIAL_MODE_PLAIN, 0, &rule), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
