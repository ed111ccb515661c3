// The number-list field of the dial-list dialogs on a page of the sample printer: typed lists checked, sorted by
// the dial-list mode and stored in settings 1834-1853, refused ones warned about once with the stored list shown
// again, stored lists shown up to their first 0, the empty field refused when the dialog closes.
#include <algorithm>
#include <string>
#include <vector>

#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "tests/ui/handler_page.h"
#include "tests/ui/resource_text.h"
#include "ui/core/button_actions.h"
#include "ui/print/number_list.h"

namespace { namespace MIREL_UNITY_ID {

using Values = std::vector<WORD>;

// Each test fills the stored settings, opens a dialog holding just the one edit field, sends it
// the notifications a user would cause, then reads back settings, field text and recorded message
// boxes.
class NumberList : public uitest::HandlerPage {
 protected:
  // The field alone, its values allowed from 1 to `maximum`, at dial-list mode `mode`.
  void OpenField(int mode, LONG maximum = 9999)
  {
    // Both capability bits are cleared first because one fixture may reopen the field in another
    // mode. Mode 0 leaves both clear, mode 1 sets bit 27 of the first word, and mode 2 also sets
    // bit 38, which is bit 6 of the second word.
    state_->capabilities.words[0] &= ~(1u << 27);
    state_->capabilities.words[1] &= ~(1u << (38 - 32));
    if (mode >= 1) state_->capabilities.words[0] |= 1u << 27;
    if (mode == 2) state_->capabilities.words[1] |= 1u << (38 - 32);
    // The range is cached on the first call only, so a later call in the same test keeps the first
    // `maximum` whatever it passes.
    if (!rangeSet_) {
      uitest::PutCachedList(page_, NUMBER_LIST_FIRST_SETTING, DDM_SHAPE_RANGE_STEP, DDM_USHORT,
                            {{1, u""}, {maximum, u""}, {1, u""}});
      rangeSet_ = true;
    }
    Open({uitest::HandlerItem(NUMBER_LIST_CONTROL, kNumberListBindings, NUMBER_LIST_COUNT, CTL_CLASS_EDIT,
                              dlg_NumberListEditProc, &kNumberListCell)},
         {{NUMBER_LIST_CONTROL, u"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, {4, 4, 240, 12}}});
    Notify(PSN_SETACTIVE);
  }
  void Store(const Values& values)
  {
    // All twenty settings are written, with 0 after the given values, so nothing remains from a
    // longer earlier list.
    for (int i = 0; i < NUMBER_LIST_COUNT; ++i) {
      SetStored(static_cast<WORD>(NUMBER_LIST_FIRST_SETTING + i), i < static_cast<int>(values.size()) ? values[i] : 0);
    }
  }
  // The twenty stored values.
  Values StoredList()
  {
    Values out;
    for (int i = 0; i < NUMBER_LIST_COUNT; ++i) {
      out.push_back(static_cast<WORD>(Stored(static_cast<WORD>(NUMBER_LIST_FIRST_SETTING + i))));
    }
    return out;
  }
  void Type(const std::u16string& text)
  {
    // Setting the text alone stores nothing here; the focus loss sent next makes the field check
    // and store it.
    SetDlgItemTextW(dialog_, NUMBER_LIST_CONTROL, text.c_str());
    Command(NUMBER_LIST_CONTROL, EN_KILLFOCUS);
  }
  std::u16string Shown()
  {
    WCHAR text[256] = {};
    GetDlgItemTextW(dialog_, NUMBER_LIST_CONTROL, text, 256);
    return text;
  }
  void Close()
  {
    // The page is told to apply while its bindings and window still exist; only then are the
    // bindings released and the window destroyed.
    Notify(PSN_APPLY);
    (void)sheet_ReleasePageBindings(&context_, items_.data(), static_cast<LONG>(items_.size()));
    bound_ = false;
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
  bool rangeSet_ = false;
  std::u16string LastBox()
  {
    const DWORD count = plat_GetMessageBoxCount();
    WCHAR text[512] = {};
    // Boxes are numbered from 0, so the newest is count - 1. With none recorded, the result is an
    // empty string.
    if (count == 0 || !plat_GetMessageBox(count - 1, nullptr, 0, text, 512, nullptr, nullptr, nullptr)) return u"";
    return text;
  }
};

Values Padded(Values values)
{
  values.resize(NUMBER_LIST_COUNT, 0);
  return values;
}

std::u16string Numbers(int count, const char16_t* number)
{
  std::u16string text;
  for (int i = 0; i < count; ++i) text += (i == 0 ? u"" : u",") + std::u16string(number);
  return text;
}

// Typed lists by dial-list mode: what is stored, or which warning comes and that the stored list stays and is
// shown again.
TEST_F(NumberList, TypedListsAreStoredOrRefusedByMode)
{
  struct Case {
    const char* name;
    int mode;
    std::u16string text;
    Values stored;  // empty: refused
    UINT warning;
  };
  // "0000000001" has the value 1, which is in range, so its refusal comes from its length. 10000
  // is one above the default maximum of 9999.
  const Case cases[] = {
      {"as typed in mode 0", 0, u"3,1,2", {3, 1, 2}, 0},
      {"as typed in mode 1", 1, u"3,1,2", {3, 1, 2}, 0},
      {"sorted in mode 2", 2, u"3,1,2", {1, 2, 3}, 0},
      {"repeated in mode 1", 1, u"1,1", {}, NUMBER_LIST_TEXT_REPEATED},
      {"repeated in mode 0", 0, u"1,1", {1, 1}, 0},
      {"repeated in mode 2", 2, u"1,1", {1, 1}, 0},
      {"commas around one number", 0, u",,5,,", {5}, 0},
      {"twenty numbers", 0, Numbers(20, u"7"), Values(20, 7), 0},
      {"twenty-one numbers", 0, Numbers(21, u"7"), {}, NUMBER_LIST_TEXT_TOO_MANY},
      {"ten digits", 0, u"1,0000000001", {}, NUMBER_LIST_TEXT_INVALID},
      {"above the range", 0, u"10000", {}, NUMBER_LIST_TEXT_INVALID},
      {"below the range", 0, u"0", {}, NUMBER_LIST_TEXT_INVALID},
      {"a letter", 0, u"1,a", {}, NUMBER_LIST_TEXT_INVALID},
      {"a blank", 0, u"1, 2", {}, NUMBER_LIST_TEXT_INVALID},
      {"commas only", 0, u",,,", {}, NUMBER_LIST_TEXT_INVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No accepted case produces 9,8, so a list that was never stored can't pass as stored.
    Store({9, 8});
    OpenField(c.mode);
    plat_ResetMessageBoxes();
    Type(c.text);
    // The warning alone selects the branch; the empty `stored` of a refused case is never
    // compared.
    if (c.warning == 0) {
      EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
      EXPECT_EQ(StoredList(), Padded(c.stored));
    } else {
      ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
      EXPECT_EQ(LastBox(), uitest::FillResourceString(c.warning, {}));
      EXPECT_EQ(StoredList(), Padded({9, 8}));
      EXPECT_EQ(Shown(), u"9,8");
    }
    Close();
  }
}

// A stored list ends at its first 0; twenty five-digit numbers are shown whole and stored back unchanged.
TEST_F(NumberList, StoredListsAreShownUpToTheirFirstZero)
{
  Store({4, 0, 7});
  OpenField(0);
  EXPECT_EQ(Shown(), u"4");

  // 65535 lies above this field's maximum of 9999, yet it is shown: displaying a stored list does
  // not apply the range.
  Store(Values(20, 65535));
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(Shown(), Numbers(20, u"65535"));
}

TEST_F(NumberList, TwentyFiveDigitNumbersGoBackUnchanged)
{
  Store(Values(20, 65535));
  // The maximum is raised to 65535 because losing the focus checks the numbers again.
  OpenField(0, 65535);
  ASSERT_EQ(Shown(), Numbers(20, u"65535"));
  // Clearing the settings behind the field proves that the values found afterwards were written
  // back from its text.
  Store({});
  Command(NUMBER_LIST_CONTROL, EN_KILLFOCUS);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  EXPECT_EQ(StoredList(), Values(20, 65535));
}

// OK with an empty field stays in the dialog with warning 4730; Cancel closes without a check.
TEST_F(NumberList, AnEmptyFieldKeepsTheDialogOpenOnOk)
{
  Store({2});
  OpenField(0);
  SetDlgItemTextW(dialog_, NUMBER_LIST_CONTROL, u"");
  // A result of 1 keeps the dialog open and 0 lets it close. No focus loss was sent, so the check
  // comes from this message itself.
  EXPECT_EQ(Broadcast(PAGE_MSG_SUBDIALOG_OK), 1);
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  EXPECT_EQ(LastBox(), uitest::FillResourceString(NUMBER_LIST_TEXT_INVALID, {}));

  plat_ResetMessageBoxes();
  // The field is still empty, so only the cancel action can make the same message pass.
  context_.actionInProgress = BUTTON_ACTION_CANCEL;
  EXPECT_EQ(Broadcast(PAGE_MSG_SUBDIALOG_OK), 0);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  // Without this reset the next broadcast would still count as a cancel.
  context_.actionInProgress = 0;

  SetDlgItemTextW(dialog_, NUMBER_LIST_CONTROL, u"6,5");
  EXPECT_EQ(Broadcast(PAGE_MSG_SUBDIALOG_OK), 0);
  EXPECT_EQ(StoredList(), Padded({6, 5}));
}

TEST(NumberListText, JoinStaysWithinItsBuffer)
{
  // The 0 ends the list before the count of 4 does, so 9 is never joined.
  const WORD values[] = {12, 345, 0, 9};
  WCHAR text[16] = {u'x'};
  ASSERT_EQ(pui_JoinNumberList(text, sizeof text, values, 4), 1);
  EXPECT_EQ(std::u16string(text), u"12,345");
  // "12,345" needs seven characters with its terminator.
  WCHAR small[6] = {u'x'};
  // Sizes are in bytes: 12 are offered here and 14 are needed. Failure must leave an empty string,
  // which the initial x makes visible.
  EXPECT_EQ(pui_JoinNumberList(small, sizeof small, values, 4), 0);
  EXPECT_EQ(small[0], 0);
  WCHAR exact[7] = {};
  EXPECT_EQ(pui_JoinNumberList(exact, sizeof exact, values, 4), 1);
  EXPECT_EQ(std::u16string(exact), u"12,345");
  EXPECT_EQ(pui_JoinNumberList(nullptr, 16, values, 4), 0);
}

TEST(NumberListText, SortOrdersAscending)
{
  struct Case {
    const char* name;
    Values values;
  };
  Values many;
  // 7919 leaves 41 modulo 101, so the values run 0, 41, 82, 22 and so on, unordered and without
  // repeats.
  for (int i = 0; i < NUMBER_LIST_COUNT; ++i) many.push_back(static_cast<WORD>((i * 7919) % 101));
  // 65535 would sort before 0 if the numbers were compared as signed 16-bit values.
  const Case cases[] = {{"three", {3, 1, 2}},     {"repeats", {5, 1, 5, 1, 5}}, {"descending", {9, 8, 7, 6, 5, 4}},
                        {"one", {42}},            {"extremes", {65535, 0, 1}},  {"twenty", many}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Values sorted = c.values;
    ASSERT_EQ(pui_SortNumbers(sorted.data(), static_cast<int>(sorted.size())), 1);
    Values expected = c.values;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
