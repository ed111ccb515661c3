// The recipient details dialogs on the sample printer (the box code and code-list rules, the refusals that
// bring the earlier text back, OK with an empty code list and the prefix question), the notice and dial-option
// dialogs.
#include <string>
#include <vector>

#include "tests/ui_fax/fax_dialog_fixture.h"
#include "ui/core/setting_io.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_state.h"
#include "ui/fax/fax_send_block.h"
#include "ui/fax/recipient_dialogs.h"

namespace { namespace MIREL_UNITY_ID {

using faxtest::U16;

std::string Narrow(const U16& text) { return std::string(text.begin(), text.end()); }

TEST(RecipientDetailRules, BoxCode)
{
  struct Case {
    const char16_t* code;
    int accepted;
  };
  for (const Case& c : {Case{u"12", 0}, Case{u"1", 0}, Case{u"123", 0}, Case{u"1234", 1}, Case{u"", 1}}) {
    SCOPED_TRACE(Narrow(c.code));
    EXPECT_EQ(fax_IsBoxCodeAccepted(c.code), c.accepted);
  }
}

TEST(RecipientDetailRules, CodeList)
{
  U16 twenty;
  for (int i = 0; i < 20; ++i) twenty += (i == 0 ? u"" : u",") + U16(1, static_cast<char16_t>(u'1' + i % 9));
  struct Case {
    U16 list;
    UINT answer;
  };
  const Case cases[] = {
      {u"12,34,#5,*,05", FAX_CODE_LIST_OK},
      {u"", FAX_CODE_LIST_OK},
      {u"12,", FAX_CODE_LIST_OK},  // a trailing separator
      {u"**,1*", FAX_CODE_LIST_OK},
      {twenty, FAX_CODE_LIST_OK},
      {twenty + u",", FAX_IDS_CODE_LIST_ITEMS},  // the twentieth separator
      {twenty + u",7", FAX_IDS_CODE_LIST_ITEMS},
      {u"12,,34", FAX_IDS_CODE_LIST},
      {u",12", FAX_IDS_CODE_LIST},
      {u"123", FAX_IDS_CODE_LIST},
      {u"#0", FAX_IDS_CODE_LIST},
      {u"#", FAX_IDS_CODE_LIST},
      {u"##", FAX_IDS_CODE_LIST},
      {u"1#", FAX_IDS_CODE_LIST},
      {u"0", FAX_IDS_CODE_LIST},
      {u"00", FAX_IDS_CODE_LIST},
      {u"0,1", FAX_IDS_CODE_LIST},
      {u"*1", FAX_IDS_CODE_LIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.list));
    EXPECT_EQ(fax_ScanCodeList(c.list), c.answer);
  }
}

// The edit class stores a typed text in the setting; this stands in for it, so that the checks see what the
// user typed whatever the model lets the class store.
U16 g_typed;
LONG_PTR StoreTyped(ItemContext* context, UINT message, WPARAM wParam, LPARAM, const PageItemRecord* item, const void*)
{
  if (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) {
    EXPECT_TRUE(ui_WriteTextSetting(context->settings, item->bindings[0].settingId, g_typed, 59));
  }
  return 0;
}

class DetailsDialog : public faxtest::FaxDialog {
 protected:
  void OpenDetails(const DialogDefinition& definition = kFaxDetailsDialog)
  {
    const PageItemTable* table = definition.pageIndex == FAX_PAGE_DETAILS ? &kPage31Items : &kPage49Items;
    Open(definition, table);
  }
  const PageItemRecord* Item(LONG control) const
  {
    const PageItemTable* table = sheet_GetPageTableCopy(dialog_, FAX_PAGE_DETAILS);
    for (DWORD i = 0; table != nullptr && i < table->itemCount; ++i) {
      if (table->items[i].controlId == control) return &table->items[i];
    }
    return nullptr;
  }
  // The user types the text and leaves the edit: the item's handler runs over the stand-in class.
  LONG_PTR Leave(ItemHandler handler, LONG control, const U16& text)
  {
    g_typed = text;
    ItemContext context{};
    EXPECT_EQ(sheet_InitItemContext(&context, dialog_, frame_, FAX_PAGE_DETAILS, WM_COMMAND, PAGE_KIND_SUBDIALOG), 1);
    context.classDefaultHandler = StoreTyped;
    const LONG_PTR answer = handler(&context, WM_COMMAND, MAKEWPARAM(control, EN_KILLFOCUS),
                                    reinterpret_cast<LPARAM>(GetDlgItem(dialog_, control)), Item(control),
                                    Item(control)->classData);
    GlobalFree(context.changedIds);
    Pump();
    return answer;
  }
  bool StillOpen() const { return IsWindow(dialog_) && IsWindowVisible(dialog_); }
  // Warning 5011 as the user reads it.
  static U16 BoxCodeWarning()
  {
    U16 text = String(FAX_IDS_BOX_CODE);
    const UINT parts[] = {5077, 5078, 5079};
    for (int i = 0; i < 3; ++i) {
      const U16 mark = u"%" + U16(1, static_cast<char16_t>(u'1' + i)) + u"s";
      text.replace(text.find(mark), mark.size(), String(parts[i]));
    }
    return text;
  }
};

TEST_F(DetailsDialog, RefusedBoxCodeBringsTheEarlierOneBack)
{
  SetText(FAX_SET_BOX_CODE, u"9876", 4);
  SetNumber(FAX_SET_BOX_MODE, FAX_BOX_MODE_BOX);
  OpenDetails();
  ASSERT_EQ(Text(FAX_IDC_DETAILS_BOX_CODE), u"9876");
  struct Case {
    U16 typed;
    U16 kept;
    std::vector<U16> boxes;
  };
  // Each case starts from what the one before left.
  const Case cases[] = {{u"12", u"9876", {BoxCodeWarning()}},
                        {u"1234", u"1234", {}},
                        {u"123", u"1234", {BoxCodeWarning()}},
                        {u"", u"", {}},
                        {u"1", u"", {BoxCodeWarning()}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.typed));
    plat_ResetMessageBoxes();
    EXPECT_EQ(Leave(fax_BoxCodeEditProc, FAX_IDC_DETAILS_BOX_CODE, c.typed), c.boxes.empty() ? 0 : 1);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(SettingText(FAX_SET_BOX_CODE, 4), c.kept);
    if (!c.boxes.empty()) {
      EXPECT_EQ(Text(FAX_IDC_DETAILS_BOX_CODE), c.kept);
      EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, FAX_IDC_DETAILS_BOX_CODE));
    }
  }
}

TEST_F(DetailsDialog, RefusedCodeListBringsTheEarlierOneBack)
{
  SetText(FAX_SET_CODE_LIST, u"1,2", 59);
  SetNumber(FAX_SET_BOX_MODE, FAX_BOX_MODE_CODE_LIST);
  OpenDetails();
  U16 twentyOne;
  for (int i = 0; i < 21; ++i) twentyOne += i == 0 ? u"5" : u",5";
  struct Case {
    U16 typed;
    U16 kept;
    std::vector<U16> boxes;
  };
  const Case cases[] = {{u"12,,34", u"1,2", {String(FAX_IDS_CODE_LIST)}},
                        {u"#0", u"1,2", {String(FAX_IDS_CODE_LIST)}},
                        {twentyOne, u"1,2", {String(FAX_IDS_CODE_LIST_ITEMS)}},
                        {u"12,34,#5,*,05", u"12,34,#5,*,05", {}},
                        {u"123", u"12,34,#5,*,05", {String(FAX_IDS_CODE_LIST)}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.typed));
    plat_ResetMessageBoxes();
    (void)Leave(fax_CodeListEditProc, FAX_IDC_DETAILS_CODE_LIST, c.typed);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(SettingText(FAX_SET_CODE_LIST, 59), c.kept);
    if (!c.boxes.empty()) {
      EXPECT_EQ(Text(FAX_IDC_DETAILS_CODE_LIST), c.kept);
    }
  }
}

TEST_F(DetailsDialog, OkRefusesABadCodeSilentlyAndAnEmptyListInListMode)
{
  SetNumber(FAX_SET_BOX_MODE, FAX_BOX_MODE_CODE_LIST);
  OpenDetails();
  // A code stored while typing and not yet left: refused at OK without a message, the earlier text back. The
  // code is dimmed in list mode, so the focus stays on the box choice it goes to first.
  SetText(FAX_SET_BOX_CODE, u"12", 4);
  plat_ResetMessageBoxes();
  Click(PAGE_CONTROL_OK);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(SettingText(FAX_SET_BOX_CODE, 4), u"");
  EXPECT_EQ(Text(FAX_IDC_DETAILS_BOX_CODE), u"");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog_, FAX_IDC_DETAILS_BOX_CODE)));
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, FAX_IDC_DETAILS_BOX_BOX));
  ASSERT_TRUE(StillOpen());

  // Box mode 2 with no code list.
  Click(PAGE_CONTROL_OK);
  EXPECT_EQ(Boxes(), std::vector<U16>{String(FAX_IDS_CODE_LIST)});
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, FAX_IDC_DETAILS_CODE_LIST));
  ASSERT_TRUE(StillOpen());

  SetText(FAX_SET_CODE_LIST, u"12", 59);
  plat_ResetMessageBoxes();
  Click(PAGE_CONTROL_OK);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(StillOpen());
}

TEST_F(DetailsDialog, ChoosingAPrefixAsksAtOkAndCancelKeepsTheDialog)
{
  for (const DialogDefinition* definition : {&kFaxDetailsDialog, &kFaxShortDetailsDialog}) {
    SCOPED_TRACE(definition->templateId);
    SetNumber(FAX_SET_PREFIX, 0);
    OpenDetails(*definition);
    EXPECT_EQ(sheet_GetRecipientFlagWasClear(state_), 1u);
    SetNumber(FAX_SET_PREFIX, FAX_PREFIX_A);
    plat_ResetMessageBoxes();
    Answers({IDCANCEL});
    Click(PAGE_CONTROL_OK);
    EXPECT_EQ(Boxes(), std::vector<U16>{String(FAX_IDS_PREFIX_CHOSEN)});
    // The sample model gives 1796 no choices, so its combo is disabled there and cannot take the focus.
    if (Enabled(FAX_IDC_DETAILS_PREFIX)) {
      EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, FAX_IDC_DETAILS_PREFIX));
    }
    EXPECT_TRUE(StillOpen());
    plat_ResetMessageBoxes();
    Answers({IDOK});
    Click(PAGE_CONTROL_OK);
    EXPECT_EQ(Boxes(), std::vector<U16>{String(FAX_IDS_PREFIX_CHOSEN)});
    EXPECT_FALSE(StillOpen());
    DestroyWindow(dialog_);
    dialog_ = nullptr;
    (void)sheet_FreePageRegistry(state_->registry);
    state_->registry = nullptr;
  }
  // A prefix that was already chosen asks nothing.
  SetNumber(FAX_SET_PREFIX, FAX_PREFIX_B);
  OpenDetails();
  EXPECT_EQ(sheet_GetRecipientFlagWasClear(state_), 0u);
  plat_ResetMessageBoxes();
  Click(PAGE_CONTROL_OK);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(StillOpen());
}

TEST_F(DetailsDialog, NoticeShowsItsText)
{
  Open(kFaxNoticeDialog, &kPage57Items);
  EXPECT_EQ(Text(FAX_IDC_NOTICE_TEXT), String(FAX_IDS_NOTICE));
  EXPECT_FALSE(Text(FAX_IDC_NOTICE_TEXT).empty());
  Click(PAGE_CONTROL_OK);
  EXPECT_FALSE(StillOpen());
}

TEST_F(DetailsDialog, DialOptionDefaultsKeepTheSecondPrefixOnWhileThePrefixIsUsed)
{
  SetNumber(FAX_SET_DIAL_PREFIX_USED, 1);
  SetNumber(FAX_SET_DIAL_OPTION_B, 0);
  Open(kFaxDialOptionsDialog, &kPage45Items);
  for (int press = 0; press < 2; ++press) {
    SCOPED_TRACE(press);
    Click(PAGE_CONTROL_DEFAULTS);
    EXPECT_EQ(Number(FAX_SET_DIAL_OPTION_B), 1);
    SetNumber(FAX_SET_DIAL_OPTION_B, 0);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
