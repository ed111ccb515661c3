// The sender dialog on the sample printer: the list states and their buttons, saving, replacing, deleting and
// discarding senders with the user's answers, and the check of the chosen sender before sending.
#include <cstring>
#include <string>
#include <vector>

#include "tests/ui_fax/fax_dialog_fixture.h"
#include "ui/core/sheet_state.h"
#include "ui/fax/fax_sender.h"

namespace { namespace MIREL_UNITY_ID {

using faxtest::U16;

// Builds a list record whose company derives from its name, so Sender(u"A") holds "Co A" and a
// test can tell a saved record's data from typed text. The name and texts must be shorter than the
// record's fields, as nothing here cuts them.
FaxSenderInfo Sender(const U16& name, const U16& text1876 = u"", DWORD confirmed = 1)
{
  // The zeroed record supplies the terminators, because the copies below leave them out.
  FaxSenderInfo r{};
  std::memcpy(r.name, name.c_str(), name.size() * sizeof(WCHAR));
  const U16 company = u"Co " + name;
  std::memcpy(r.text1820, company.c_str(), company.size() * sizeof(WCHAR));
  std::memcpy(r.text1876, text1876.c_str(), text1876.size() * sizeof(WCHAR));
  r.confirmed = confirmed;
  return r;
}

// The saved list and the current settings are both read while the dialog opens, so a test calls
// Save and SetText before Open.
class SenderDialog : public faxtest::FaxDialog {
 protected:
  U16 Key() const { return roots_[0] + kFaxSenderSubkey; }
  void Save(const std::vector<FaxSenderInfo>& senders)
  {
    // ASSERT needs a void function and leaves only Save when it fails; the test that called it
    // runs on.
    ASSERT_EQ(fax_WriteRecordList(Key().c_str(), kFaxSenderBase, senders.data(), static_cast<int>(senders.size())), 1);
  }
  std::vector<U16> SavedNames()
  {
    // One slot more than the ten senders the dialog allows, so a surplus record would show up in
    // the names instead of being cut off.
    FaxSenderInfo records[11] = {};
    const int n = fax_ReadRecordList(Key().c_str(), kFaxSenderBase, records, 11);
    std::vector<U16> names;
    for (int i = 0; i < n; ++i) names.emplace_back(records[i].name);
    return names;
  }
  // The qualified name is needed, since this Open hides the base class's.
  void Open() { FaxDialog::Open(kFaxSenderDialog, &kPage32Items); }
  // Lets the checks before sending run without an open dialog: window, settings and printer data
  // come from the fixture, and the other fields stay zero.
  ItemContext Context()
  {
    ItemContext c{};
    c.pageWindow = page_;
    c.settings = session_->current.settings;
    c.printerData = session_->current.printerData;
    return c;
  }
};

TEST_F(SenderDialog, ListStatesEnableTheirButtons)
{
  Open();
  struct Case {
    int state;
    DWORD mayEdit;
    bool edit, remove, save, create;
    WORD mask;
  };
  // Only the editing and new states enable Save, and their masks differ by 0xC0 (0x1FF against
  // 0x13F). The last row shows that mayEdit 0 overrides the state: all four buttons go off and the
  // mask falls back to 0x20.
  const Case cases[] = {
      {FAX_SENDER_PLACEHOLDER, 1, false, false, false, true, 0x20}, {FAX_SENDER_CHOSEN, 1, true, true, false, true, 0x20},
      {FAX_SENDER_EDITING, 1, false, false, true, true, 0x1FF},     {FAX_SENDER_SAVED, 1, true, true, false, true, 0x20},
      {FAX_SENDER_NEW, 1, false, false, true, true, 0x13F},         {FAX_SENDER_DELETED, 1, false, false, false, true, 0x20},
      {FAX_SENDER_EDITING, 0, false, false, false, false, 0x20},
  };
  for (const Case& c : cases) {
    // One number names both inputs, as mayEdit is 0 or 1: state 2 would give 21 or 20.
    SCOPED_TRACE(c.state * 10 + static_cast<int>(c.mayEdit));
    // This call also switches the buttons, so it has to come before the Enabled checks.
    EXPECT_EQ(fax_SetSenderButtons(dialog_, c.state, c.mayEdit), c.mask);
    EXPECT_EQ(Enabled(FAX_IDC_SENDER_EDIT), c.edit);
    EXPECT_EQ(Enabled(FAX_IDC_SENDER_DELETE), c.remove);
    EXPECT_EQ(Enabled(FAX_IDC_SENDER_SAVE), c.save);
    EXPECT_EQ(Enabled(FAX_IDC_SENDER_NEW), c.create);
  }
}

TEST_F(SenderDialog, OpensOnTheCurrentSenderMovedToTheTop)
{
  Save({Sender(u"A"), Sender(u"B"), Sender(u"C")});
  SetText(FAX_SET_SENDER_NAME, u"B");
  Open();
  EXPECT_EQ(ComboTexts(FAX_IDC_SENDER_COMBO), (std::vector<U16>{u"B", u"A", u"C", String(FAX_IDS_SENDER_PLACEHOLDER)}));
  EXPECT_EQ(Selection(FAX_IDC_SENDER_COMBO), 0);
  EXPECT_EQ(SettingText(FAX_SET_SENDER_1820), u"Co B");  // the saved record wins
  EXPECT_TRUE(Enabled(FAX_IDC_SENDER_EDIT));
  EXPECT_FALSE(Enabled(FAX_IDC_SENDER_1820)) << "fields are read-only until Edit or New";
  // The low byte holds the mask that the table above expects for a chosen sender; the higher bits
  // are left out of the comparison.
  EXPECT_EQ(state_->faxPageFlags & 0xFF, 0x20);
}

TEST_F(SenderDialog, NewWithTenSavedSendersIsRefused)
{
  std::vector<FaxSenderInfo> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(Sender(U16(u"S") + static_cast<char16_t>(u'0' + i)));
  Save(ten);
  Open();
  // Opening can raise boxes of its own, so the count starts afresh just before the click under
  // test.
  plat_ResetMessageBoxes();
  Click(FAX_IDC_SENDER_NEW);
  EXPECT_EQ(Boxes(), std::vector<U16>{String(FAX_IDS_SENDER_LIST_FULL)});
  EXPECT_FALSE(Enabled(FAX_IDC_SENDER_SAVE));
}

TEST_F(SenderDialog, SavingASavedNameAsksAndReplacesOnTop)
{
  Save({Sender(u"A"), Sender(u"B")});
  Open();
  struct Case {
    int answer;
    std::vector<U16> combo;
  };
  const U16 placeholder = String(FAX_IDS_SENDER_PLACEHOLDER);
  // The rounds share one dialog, so the order matters: Cancel must leave A, B as they were, and OK
  // then moves the replaced B above A.
  for (const Case& c : {Case{IDCANCEL, {u"A", u"B", placeholder}}, Case{IDOK, {u"B", u"A", placeholder}}}) {
    SCOPED_TRACE(c.answer);
    Click(FAX_IDC_SENDER_NEW);
    EXPECT_TRUE(Enabled(FAX_IDC_SENDER_SAVE));
    EXPECT_TRUE(Enabled(FAX_IDC_SENDER_1820));
    SetText(FAX_SET_SENDER_NAME, u"B");
    SetText(FAX_SET_SENDER_1820, u"new company");
    plat_ResetMessageBoxes();
    // The answer is queued first because the box comes up inside the click.
    Answers({c.answer});
    Click(FAX_IDC_SENDER_SAVE);
    EXPECT_EQ(Boxes(), std::vector<U16>{String(FAX_IDS_SENDER_SAME_NAME)});
    EXPECT_EQ(ComboTexts(FAX_IDC_SENDER_COMBO), c.combo);
  }
  const FaxSenderInfo* top = fax_GetSenderItem(dialog_, FAX_IDC_SENDER_COMBO, 0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(U16(top->text1820), u"new company");
  EXPECT_EQ(top->confirmed, 1u);
  // OK keeps the list; the saved order follows the combo.
  Click(PAGE_CONTROL_OK);
  // The combo's third entry, the placeholder, is not written to the saved list.
  EXPECT_EQ(SavedNames(), (std::vector<U16>{u"B", u"A"}));
}

TEST_F(SenderDialog, SaveNeedsAName)
{
  Open();
  Click(FAX_IDC_SENDER_NEW);
  // A name of blanks alone counts as no name.
  SetText(FAX_SET_SENDER_NAME, u"   ");
  plat_ResetMessageBoxes();
  Click(FAX_IDC_SENDER_SAVE);
  EXPECT_EQ(Boxes(), std::vector<U16>{String(FAX_IDS_SENDER_NO_NAME)});
  // The one entry left is the placeholder, so the refused sender was not added.
  EXPECT_EQ(ComboTexts(FAX_IDC_SENDER_COMBO).size(), 1u);
}

TEST_F(SenderDialog, OkWhileANewSenderIsTypedAsksToDiscardIt)
{
  Save({Sender(u"A")});
  Open();
  Click(FAX_IDC_SENDER_NEW);
  SetText(FAX_SET_SENDER_NAME, u"Typed");
  plat_ResetMessageBoxes();
  Answers({IDNO});
  Click(PAGE_CONTROL_OK);
  EXPECT_EQ(Boxes(), std::vector<U16>{String(FAX_IDS_SENDER_DISCARD)});
  EXPECT_EQ(SettingText(FAX_SET_SENDER_NAME), u"Typed") << "No keeps the dialog and the entry";
  // A and the placeholder: the typed sender has not slipped into the list.
  ASSERT_EQ(ComboTexts(FAX_IDC_SENDER_COMBO).size(), 2u);

  Answers({IDYES});
  Click(PAGE_CONTROL_OK);
  // Yes clears the current sender as well, while the saved list keeps A.
  EXPECT_EQ(SettingText(FAX_SET_SENDER_NAME), u"");
  EXPECT_EQ(SavedNames(), std::vector<U16>{u"A"});
}

TEST_F(SenderDialog, DeleteAndEditTakeTheSenderOutOfTheList)
{
  Save({Sender(u"A"), Sender(u"B")});
  SetText(FAX_SET_SENDER_NAME, u"A");
  Open();
  Click(FAX_IDC_SENDER_EDIT);
  EXPECT_EQ(ComboTexts(FAX_IDC_SENDER_COMBO), (std::vector<U16>{u"B", String(FAX_IDS_SENDER_PLACEHOLDER)}));
  EXPECT_EQ(SettingText(FAX_SET_SENDER_1820), u"Co A") << "Edit keeps the sender's data";
  EXPECT_TRUE(Enabled(FAX_IDC_SENDER_1876));

  // With A taken out for editing, index 0 is now B. A was never saved again, so choosing B drops
  // it, and after the deletion OK writes an empty list.
  Choose(FAX_IDC_SENDER_COMBO, 0);
  Click(FAX_IDC_SENDER_DELETE);
  EXPECT_EQ(ComboTexts(FAX_IDC_SENDER_COMBO), std::vector<U16>{String(FAX_IDS_SENDER_PLACEHOLDER)});
  EXPECT_EQ(SettingText(FAX_SET_SENDER_NAME), u"");
  Click(PAGE_CONTROL_OK);
  EXPECT_EQ(SavedNames(), std::vector<U16>{});
}

TEST_F(SenderDialog, AnUnsavedSenderIsKeptAndMayBeSaved)
{
  Save({Sender(u"A")});
  SetText(FAX_SET_SENDER_NAME, u"Typed");
  SetText(FAX_SET_SENDER_1820, u"Typed Co");
  Open();
  // No reset comes before this check, because the box under test is raised by Open itself.
  EXPECT_EQ(Boxes(), std::vector<U16>{String(FAX_IDS_SENDER_NOT_SAVED)});
  EXPECT_EQ(SettingText(FAX_SET_SENDER_1820), u"Typed Co");
  EXPECT_TRUE(Enabled(FAX_IDC_SENDER_SAVE));
  Click(FAX_IDC_SENDER_SAVE);
  EXPECT_EQ(ComboTexts(FAX_IDC_SENDER_COMBO)[0], u"Typed");
}

TEST_F(SenderDialog, ReconcileByTheSavedList)
{
  struct Case {
    const char* name;
    U16 current;
    std::vector<int> answers;
    int result;
    U16 text1820After;
    bool confirmedAfter;
  };
  // S is saved with confirmed 0, which makes it stale and brings up the question. Only Yes copies
  // its record over "mine" and marks it confirmed; No and Cancel leave the settings alone and
  // differ just in the result.
  const Case cases[] = {
      {"no sender", u"", {}, FAX_SENDER_FINE, u"mine", false},
      {"not saved keeps the settings", u"Typed", {}, FAX_SENDER_NOT_SAVED, u"mine", false},
      {"saved, the record wins", u"A", {}, FAX_SENDER_FINE, u"Co A", true},
      {"stale, confirmed", u"S", {IDYES}, FAX_SENDER_CONFIRMED, u"Co S", true},
      {"stale, declined", u"S", {IDNO}, FAX_SENDER_DECLINED, u"mine", false},
      {"stale, cancelled", u"S", {IDCANCEL}, FAX_SENDER_CANCELLED, u"mine", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh list, since the Yes case leaves S confirmed and the next one would
    // then ask nothing.
    ClearRegistry();
    Save({Sender(u"A"), Sender(u"S", u"new address", 0)});
    SetText(FAX_SET_SENDER_NAME, c.current);
    SetText(FAX_SET_SENDER_1820, u"mine");
    plat_ResetMessageBoxes();
    Answers(c.answers);
    ItemContext context = Context();
    EXPECT_EQ(fax_ReconcileSender(&context), c.result);
    // Each queued answer stands for one expected box, so an empty list also checks that no
    // question is asked.
    EXPECT_EQ(plat_GetMessageBoxCount(), c.answers.size());
    EXPECT_EQ(SettingText(FAX_SET_SENDER_1820), c.text1820After);
    FaxSenderInfo records[2] = {};
    ASSERT_EQ(fax_ReadRecordList(Key().c_str(), kFaxSenderBase, records, 2), 2);
    // Record 1 is S, saved after A. The test on the current name keeps the row for A, whose
    // confirmedAfter is true, from demanding that S be confirmed too.
    EXPECT_EQ(records[1].confirmed != 0, c.current == u"S" && c.confirmedAfter);
  }
}

TEST_F(SenderDialog, DeclinedStaleSenderReopensTheDialogsInEditMode)
{
  Save({Sender(u"S", u"new address", 0)});
  SetText(FAX_SET_SENDER_NAME, u"S");
  Answers({IDNO});
  ItemContext context = Context();
  EXPECT_EQ(fax_CheckSenderBeforeSend(&context, FAX_IDC_NOTICE_BUTTON), FAX_SENDER_DECLINED);
  // This state outlives the call and tells the sender dialog, when it opens later, to start in
  // edit mode.
  EXPECT_EQ(state_->faxRecipientEditState, FAX_PROMPT_EDIT_SENDER);
  MSG msg{};
  // The command is posted to the page, not run at once. Taking it off the queue here leaves the
  // test to open the sender dialog itself.
  ASSERT_TRUE(PeekMessageW(&msg, page_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(LOWORD(msg.wParam), FAX_IDC_COVER_SHEET_BUTTON);

  // The sender dialog then starts editing the chosen sender with the focus on the address.
  Open();
  Shown();
  // The prompt is used up by this opening, so a later one does not start editing again.
  EXPECT_EQ(state_->faxRecipientEditState, FAX_PROMPT_NONE);
  EXPECT_TRUE(Enabled(FAX_IDC_SENDER_1876));
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, FAX_IDC_SENDER_1876));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
