// The print build's first document page, its details dialog and the fax options page on their own templates:
// the copies field's length, the job details button opening the job type's dialog, the job-type check when the
// page is left, the booklet controls of the details dialog, its count text, and page 52's button states.
#include "ui/print/print_first_page.h"

#include <cstring>
#include <string>
#include <vector>

#include "settings/option_lists.h"
#include "settings/setting_dictionary.h"
#include "tests/ui/colour_pages.h"
#include "tests/ui/resource_text.h"
#include "ui/core/button_actions.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/pages/job_type_dialogs.h"
#include "ui/pages/page_items.h"
#include "ui/print/fax_options_page.h"
#include "ui/print/print_details_dialog.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

constexpr DWORD kBit = 32;

// What the button class was handed with a WM_COMMAND: the page index of the dialog it would open (0 none).
std::vector<LONG> gOpened;

LONG_PTR RecordClassHandler(ItemContext*, UINT message, WPARAM, LPARAM, const PageItemRecord*, const void* data)
{
  if (message != WM_COMMAND) return 0;
  const auto* spec = static_cast<const ButtonSpec*>(data);
  const auto* dialog = spec != nullptr && spec->action == BUTTON_ACTION_SUBDIALOG
                           ? static_cast<const SubDialogSpec*>(spec->data)
                           : nullptr;
  gOpened.push_back(dialog != nullptr ? dialog->dialog->pageIndex : 0);
  return 0;
}

class PrintPages : public uitest::ColourPages {
 protected:
  void SetUp() override
  {
    ColourPages::SetUp();
    gOpened.clear();
  }
  // Only the named rows of a table, on the table's own template.
  void OpenRows(LONG templateId, const PageItemTable& table, std::initializer_list<LONG> controls)
  {
    std::vector<PageItemRecord> rows;
    for (DWORD i = 0; i < table.itemCount; ++i) {
      for (LONG c : controls) {
        if (table.items[i].controlId == c) rows.push_back(table.items[i]);
      }
    }
    const std::vector<BYTE> bytes = TemplateBytes(templateId);
    ASSERT_FALSE(bytes.empty());
    OpenTemplate(rows, bytes);
  }
  LONG_PTR Handle(LONG control, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
  {
    const PageItemRecord* item = ItemOf(control);
    if (item == nullptr || item->handler == nullptr) return -1;
    context_.classDefaultHandler = RecordClassHandler;
    return item->handler(&context_, message, wParam, lParam, item, item->classData);
  }
  LONG_PTR HandleNotify(LONG control, UINT code)
  {
    NMHDR header{dialog_, 0, code};
    return Handle(control, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
  void SetCapability(DWORD bit) { state_->capabilities.words[bit / kBit] |= 1u << (bit % kBit); }
  void SetMask(DWORD mask) { state_->capabilities.words[0] |= mask; }
  // Marks the settings as the ones the last change touched.
  void Changed(std::initializer_list<WORD> ids)
  {
    if (context_.changedIds != nullptr) GlobalFree(context_.changedIds);
    context_.changedIds = static_cast<WORD*>(GlobalAlloc(GPTR, (ids.size() + 1) * sizeof(WORD)));
    size_t i = 0;
    for (WORD id : ids) context_.changedIds[i++] = id;
  }
  // WM_COMMAND messages for the control the page posted to itself, taken from the queue.
  int Posted(LONG control)
  {
    int count = 0;
    MSG msg{};
    while (PeekMessageW(&msg, dialog_, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
      if (LOWORD(msg.wParam) == control) ++count;
    }
    return count;
  }
  bool Visible(LONG control) { return IsWindowVisible(Control(control)) != FALSE; }
};

TEST(CopiesField, LengthIsTheDigitCountOfTheMaximum)
{
  struct Case {
    LONG maximum;
    DWORD digits;
  };
  for (const Case& c : {Case{9, 1}, Case{10, 2}, Case{999, 3}, Case{1000, 4}, Case{9999, 4}, Case{0, 1}}) {
    SCOPED_TRACE(c.maximum);
    EXPECT_EQ(pui_DigitCount(c.maximum), c.digits);
  }
}

TEST_F(PrintPages, CopiesFieldFollowsTheModelsMaximumAtActivation)
{
  OpenRows(520, kPage01Items, {PRINT_FIRST_CONTROL_COPIES});
  const PageItemRecord* item = ItemOf(PRINT_FIRST_CONTROL_COPIES);
  OptionList* list = sheet_GetActiveOptionList(dialog_, item);
  ASSERT_NE(list, nullptr);
  ASSERT_GE(ddm_OptionListCount(list), 2);
  auto* const* cell = static_cast<const EditSpec* const*>(item->classData);
  // The model's copies maximum as the range list gives it, changed between activations.
  struct Case {
    LONG maximum;
    DWORD chars;
  };
  for (const Case& c : {Case{999, 3}, Case{9999, 4}, Case{99, 2}}) {
    SCOPED_TRACE(c.maximum);
    LONG maximum = c.maximum;
    const WORD type = list->valueType != 0 ? list->valueType : WORD{DDM_LONG};
    std::memset(ddm_OptionListItemValue(list, 1), 0, 8);
    ASSERT_TRUE(ddm_StoreSettingValue(type, ddm_OptionListItemValue(list, 1), &maximum));
    LONG low = 0;
    LONG high = 0;
    ASSERT_TRUE(sheet_GetItemValueRange(&context_, item, &low, &high));
    ASSERT_EQ(high, maximum);
    SetActive();
    EXPECT_EQ(SendMessageW(Control(PRINT_FIRST_CONTROL_COPIES), EM_GETLIMITTEXT, 0, 0), static_cast<LRESULT>(c.chars));
    // The shared record keeps its own length: another sheet's model is not limited by this one's.
    EXPECT_EQ((*cell)->maxChars, 10u);
  }
}

// The copies items on the sample model's own lists, as the sheet builds them: the label names the setting with its
// access key, and the edit and the up-down follow the model's copies range (1-999), the range the page's change
// check holds a typed count to, so a fourth digit cannot be typed.
TEST_F(PrintPages, CopiesItemsFollowTheSampleModelsCopiesFeature)
{
  OpenRows(520, kPage01Items, {PRINT_FIRST_CONTROL_COPIES, 1029});
  LONG low = 0;
  LONG high = 0;
  ASSERT_TRUE(sheet_GetItemValueRange(&context_, ItemOf(PRINT_FIRST_CONTROL_COPIES), &low, &high));
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 999);
  SetActive();
  ASSERT_EQ(sheet_UpdateLabels(&context_, items_.data(), static_cast<LONG>(items_.size()), 0), 1);
  const std::u16string label = Text(1327);
  // A Japanese name takes its access key in brackets after it.
  EXPECT_EQ(label.rfind(u"部数(&C)", 0), 0u);
  EXPECT_EQ(SendMessageW(Control(PRINT_FIRST_CONTROL_COPIES), EM_GETLIMITTEXT, 0, 0), 3);
  LONG spinLow = 0;
  LONG spinHigh = 0;
  SendMessageW(Control(1029), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&spinLow), reinterpret_cast<LPARAM>(&spinHigh));
  EXPECT_EQ(spinLow, 1);
  EXPECT_EQ(spinHigh, 999);
}

TEST_F(PrintPages, DetailsButtonOpensTheDialogOfTheJobType)
{
  OpenRows(520, kPage01Items, {PRINT_FIRST_CONTROL_JOB_DETAILS});
  struct Case {
    LONG jobType;
    LONG opens;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 22}, Case{2, 42}, Case{3, 44}, Case{4, 43}}) {
    SCOPED_TRACE(c.jobType);
    SetStored(JOB_SETTING_TYPE, c.jobType);
    gOpened.clear();
    Handle(PRINT_FIRST_CONTROL_JOB_DETAILS, WM_COMMAND, MAKEWPARAM(PRINT_FIRST_CONTROL_JOB_DETAILS, BN_CLICKED));
    ASSERT_EQ(gOpened.size(), 1u);
    EXPECT_EQ(gOpened[0], c.opens);
  }
  EXPECT_EQ(pui_JobDetailsItemFor(5), nullptr);
  EXPECT_EQ(pui_JobDetailsItemFor(-1), nullptr);

  // Normal print has no dialog: the button is shown disabled at a refresh, and after the activation (the labels
  // are shown after the items there) by the check the page posts to itself.
  SetStored(JOB_SETTING_TYPE, 0);
  HWND button = Control(PRINT_FIRST_CONTROL_JOB_DETAILS);
  Handle(PRINT_FIRST_CONTROL_JOB_DETAILS, PAGE_MSG_REFRESH);
  EXPECT_FALSE(IsWindowEnabled(button));
  EnableWindow(button, TRUE);
  HandleNotify(PRINT_FIRST_CONTROL_JOB_DETAILS, PSN_SETACTIVE);
  MSG posted{};
  ASSERT_TRUE(PeekMessageW(&posted, dialog_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  gOpened.clear();
  Handle(PRINT_FIRST_CONTROL_JOB_DETAILS, WM_COMMAND, posted.wParam);
  EXPECT_FALSE(IsWindowEnabled(button));
  EXPECT_TRUE(gOpened.empty());  // the check opens nothing
}

TEST_F(PrintPages, ANewJobTypeOpensItsDialogAtOnceOnlyWithTheModelFlag)
{
  OpenRows(520, kPage01Items, {PRINT_FIRST_CONTROL_JOB_DETAILS});
  SetStored(JOB_SETTING_TYPE, 2);
  Changed({JOB_SETTING_TYPE});
  Handle(PRINT_FIRST_CONTROL_JOB_DETAILS, PAGE_MSG_REFRESH);
  EXPECT_EQ(Posted(PRINT_FIRST_CONTROL_JOB_DETAILS), 0);
  SetMask(PRINT_FIRST_CAP_OPEN_DETAILS);
  Changed({8});
  Handle(PRINT_FIRST_CONTROL_JOB_DETAILS, PAGE_MSG_REFRESH);
  EXPECT_EQ(Posted(PRINT_FIRST_CONTROL_JOB_DETAILS), 0);
  Changed({JOB_SETTING_TYPE});
  Handle(PRINT_FIRST_CONTROL_JOB_DETAILS, PAGE_MSG_REFRESH);
  EXPECT_EQ(Posted(PRINT_FIRST_CONTROL_JOB_DETAILS), 1);
  // The posted click opens dialog 42.
  Handle(PRINT_FIRST_CONTROL_JOB_DETAILS, WM_COMMAND, MAKEWPARAM(PRINT_FIRST_CONTROL_JOB_DETAILS, BN_CLICKED));
  ASSERT_EQ(gOpened.size(), 1u);
  EXPECT_EQ(gOpened[0], 42);
}

TEST_F(PrintPages, LeavingWithARequiredJobFieldEmptyStaysAndOpensTheDialog)
{
  OpenRows(520, kPage01Items, {PRINT_FIRST_CONTROL_JOB_DETAILS});
  struct Case {
    const char* name;
    LONG jobType;
    WORD setting;
    UINT textId;
    LONG opens;
  };
  static const Case kCases[] = {
      {"box without number", 3, JOB_SETTING_BOX, 4726, 44},
      {"secure print without user", 1, JOB_SETTING_USER_ID, 4727, 22},
      {"held print without user", 2, JOB_SETTING_USER_ID, 4728, 42},
  };
  SetCapability(46);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    plat_ResetMessageBoxes();
    (void)sheet_SetSkipValidationFlag(state_, 0);  // a click before may have set it
    SetStored(JOB_SETTING_TYPE, c.jobType);
    SetStoredText(c.setting, u"");
    EXPECT_EQ(HandleNotify(PRINT_FIRST_CONTROL_JOB_DETAILS, PSN_KILLACTIVE), 1);
    ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
    EXPECT_EQ(BoxText(0), uitest::FillResourceString(c.textId, {}));
    EXPECT_EQ(Posted(PRINT_FIRST_CONTROL_JOB_DETAILS), 1);
    // The posted click opens the job type's dialog.
    gOpened.clear();
    Handle(PRINT_FIRST_CONTROL_JOB_DETAILS, WM_COMMAND, MAKEWPARAM(PRINT_FIRST_CONTROL_JOB_DETAILS, BN_CLICKED));
    EXPECT_EQ(gOpened, std::vector<LONG>{c.opens});
  }
  // A filled box number lets the page go; so does a click that set the skip flag before.
  plat_ResetMessageBoxes();
  SetStored(JOB_SETTING_TYPE, 3);
  SetStoredText(JOB_SETTING_BOX, u"12");
  SetStored(JOB_SETTING_CHOICE, 1);
  EXPECT_EQ(HandleNotify(PRINT_FIRST_CONTROL_JOB_DETAILS, PSN_KILLACTIVE), 0);
  SetStoredText(JOB_SETTING_BOX, u"");
  (void)sheet_SetSkipValidationFlag(state_, 1);
  EXPECT_EQ(HandleNotify(PRINT_FIRST_CONTROL_JOB_DETAILS, PSN_KILLACTIVE), 0);
  EXPECT_EQ(sheet_GetSkipValidationFlag(state_), 0u);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  EXPECT_EQ(Posted(PRINT_FIRST_CONTROL_JOB_DETAILS), 0);
}

TEST_F(PrintPages, WithoutTheModelFlagThePageIsLeftUnchecked)
{
  OpenRows(520, kPage01Items, {PRINT_FIRST_CONTROL_JOB_DETAILS});
  SetStored(JOB_SETTING_TYPE, 3);
  SetStoredText(JOB_SETTING_BOX, u"");
  EXPECT_EQ(HandleNotify(PRINT_FIRST_CONTROL_JOB_DETAILS, PSN_KILLACTIVE), 0);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
}

// The booklet's pictures come only with the booklet; the frame of its choices and the unit of its sheet count
// stay with the choices, which are always shown, and are dimmed with them under another layout.
TEST_F(PrintPages, DetailsDialogShowsTheBookletControlsOnlyForTheBooklet)
{
  OpenRows(PRINT_DETAILS_TEMPLATE, kPage16Items, {PAGE_NONE});
  const LONG pictures[] = {1504, 1531, 1508};
  const LONG frame[] = {1498, 1503};
  for (LONG layout : {1, 2, 0}) {
    SCOPED_TRACE(layout);
    SetStored(321, layout);
    if (layout == 0) {
      Changed({321});
      Broadcast(PAGE_MSG_REFRESH);
    } else {
      SetActive();
    }
    for (LONG id : pictures) {
      EXPECT_EQ(Visible(id), layout == 2) << id;
      EXPECT_EQ(Enabled(id), layout == 2) << id;
    }
    for (LONG id : frame) {
      EXPECT_TRUE(Visible(id)) << id;
      EXPECT_EQ(Enabled(id), layout == 2) << id;
    }
  }
}

TEST_F(PrintPages, DetailsDialogCountTextFromItsFormat)
{
  OpenRows(PRINT_DETAILS_TEMPLATE, kPage16Items, {PRINT_DETAILS_COUNT_CONTROL});
  SetStored(4364, 7);
  SetActive();
  WCHAR format[128] = {};
  ASSERT_GT(LoadStringW(sys_GetResourceModule(), PRINT_DETAILS_COUNT_STRING, format, 128), 0);
  std::u16string expected = format;
  expected.replace(expected.find(u"%1d"), 3, u"7");
  EXPECT_EQ(Text(PRINT_DETAILS_COUNT_CONTROL), expected);
}

TEST_F(PrintPages, FaxOptionsButtonsFollowTheFaxKitAndTheJobType)
{
  OpenRows(517, kPage52Items, {PAGE_NONE, FAX_OPTIONS_CONTROL_PHONE_BOOK});
  struct Case {
    LONG faxKit;
    LONG jobType;
    bool phoneBook;
    bool defaults;
  };
  for (const Case& c : {Case{0, 0, false, false}, Case{1, 0, true, false}, Case{1, 5, true, true},
                        Case{0, 5, false, true}}) {
    SCOPED_TRACE(testing::Message() << c.faxKit << "/" << c.jobType);
    SetStored(FAX_OPTIONS_SETTING_FAX_KIT, c.faxKit);
    SetStored(JOB_SETTING_TYPE, c.jobType);
    ShowWindow(Control(FAX_OPTIONS_CONTROL_PHONE_BOOK), SW_HIDE);
    SetActive();
    EXPECT_TRUE(Visible(FAX_OPTIONS_CONTROL_PHONE_BOOK));
    EXPECT_EQ(Enabled(FAX_OPTIONS_CONTROL_PHONE_BOOK), c.phoneBook);
    EXPECT_TRUE(Visible(FAX_OPTIONS_CONTROL_DEFAULTS));
    EXPECT_EQ(Enabled(FAX_OPTIONS_CONTROL_DEFAULTS), c.defaults);
  }
}

TEST_F(PrintPages, PhoneBookClickChangesNothing)
{
  OpenRows(517, kPage52Items, {FAX_OPTIONS_CONTROL_PHONE_BOOK});
  SetStored(FAX_OPTIONS_SETTING_FAX_KIT, 1);
  const std::vector<BYTE> before(static_cast<BYTE*>(session_->current.settings),
                                 static_cast<BYTE*>(session_->current.settings) + sizeof(SettingsRecord));
  EXPECT_EQ(Handle(FAX_OPTIONS_CONTROL_PHONE_BOOK, WM_COMMAND, MAKEWPARAM(FAX_OPTIONS_CONTROL_PHONE_BOOK, BN_CLICKED)),
            0);
  EXPECT_TRUE(gOpened.empty());
  EXPECT_EQ(std::memcmp(before.data(), session_->current.settings, before.size()), 0);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
