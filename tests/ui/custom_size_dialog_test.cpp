// The custom paper size dialog on a page of the sample printer laid out with its own item records: the width
// above the length swapped on OK (and a swap that would leave a range refused), an inch value at the range's
// minimum, a width without printable area refused, and the size warning's guard.
#include <string>
#include <vector>

#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "tests/ui/handler_page.h"
#include "ui/pages/custom_size_dialog.h"
#include "ui/pages/page_items.h"

namespace {

constexpr LONG kWidthMinimum = 2104;  // 8.28 inches, which read back is 2103 (the inch test's range)
constexpr LONG kWidthMaximum = 3048;
constexpr LONG kLengthMinimum = 1270;
constexpr LONG kLengthMaximum = 12000;

class CustomSize : public uitest::HandlerPage {
 protected:
  void SetUp() override
  {
    HandlerPage::SetUp();
  }
  void TearDown() override
  {
    if (bound_) Notify(PSN_APPLY);  // the edits' records go
    HandlerPage::TearDown();
  }
  // The sample model has no features for the two lengths: their ranges as the model would give them.
  void OpenDialog(LONG widthMinimum = kWidthMinimum)
  {
    PutOptionList(PAPER_SETTING_CUSTOM_WIDTH, DDM_LONG, {{widthMinimum, u""}, {kWidthMaximum, u""}});
    PutOptionList(PAPER_SETTING_CUSTOM_LENGTH, DDM_LONG, {{kLengthMinimum, u""}, {kLengthMaximum, u""}});
    std::vector<uitest::PlacedControl> controls;
    LONG y = 0;
    for (DWORD i = 0; i < kPage55Items.itemCount; ++i) {
      const PageItemRecord& item = kPage55Items.items[i];
      std::u16string cls = u"STATIC";
      DWORD style = 0;
      if (item.controlClass == CTL_CLASS_EDIT) cls = u"EDIT", style = ES_AUTOHSCROLL | WS_TABSTOP;
      if (item.controlClass == CTL_CLASS_SPIN) cls = u"msctls_updown32", style = UDS_ARROWKEYS;
      if (item.controlClass == CTL_CLASS_RADIO) cls = u"BUTTON", style = BS_AUTORADIOBUTTON;
      if (item.controlClass == CTL_CLASS_PUSH_BUTTON) cls = u"BUTTON", style = BS_PUSHBUTTON;
      controls.push_back({item.controlId, cls, style, {4, y, 60, 10}});
      y += 12;
    }
    Open(std::vector<PageItemRecord>(kPage55Items.items, kPage55Items.items + kPage55Items.itemCount), controls);
    for (WORD id : {PAPER_SETTING_CUSTOM_WIDTH, PAPER_SETTING_CUSTOM_LENGTH}) {
      OptionList* list = sheet_FindOptionList(&context_, id);
      ASSERT_NE(list, nullptr);
      list->shape = DDM_SHAPE_RANGE_STEP;
    }
    Notify(PSN_SETACTIVE);
  }
  const PageItemRecord* Item(LONG control)
  {
    for (const PageItemRecord& item : items_) {
      if (item.controlId == control) return &item;
    }
    return nullptr;
  }
  std::u16string Shown(LONG control)
  {
    WCHAR text[16] = {};
    GetDlgItemTextW(dialog_, control, text, 16);
    return text;
  }
  std::u16string BoxText(DWORD index)
  {
    WCHAR text[512] = {};
    EXPECT_TRUE(plat_GetMessageBox(index, nullptr, 0, text, 512, nullptr, nullptr, nullptr));
    return text;
  }
  std::u16string ResourceText(UINT id)
  {
    WCHAR text[512] = {};
    EXPECT_GT(LoadStringW(sys_GetResourceModule(), id, text, 512), 0);
    return text;
  }
};

// 297 x 210 mm: the first OK swaps the two with string 9393 and keeps the dialog, the second finds them in order.
TEST_F(CustomSize, WidthAboveLengthIsSwappedThenASecondOkGoesOn)
{
  SetStored(PAPER_SETTING_CUSTOM_WIDTH, 2970);
  SetStored(PAPER_SETTING_CUSTOM_LENGTH, 2100);
  OpenDialog(900);
  plat_ResetMessageBoxes();
  EXPECT_EQ(dlg_CheckWidthNotAboveLength(dialog_, &context_, Item(PAGE_CONTROL_OK)), 0);
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  EXPECT_EQ(BoxText(0), ResourceText(CUSTOM_STRING_SWAPPED));
  EXPECT_EQ(Stored(PAPER_SETTING_CUSTOM_WIDTH), 2100);
  EXPECT_EQ(Stored(PAPER_SETTING_CUSTOM_LENGTH), 2970);
  EXPECT_EQ(Shown(CUSTOM_CONTROL_WIDTH), u"210.0");
  EXPECT_EQ(Shown(CUSTOM_CONTROL_LENGTH), u"297.0");
  EXPECT_EQ(dlg_CheckWidthNotAboveLength(dialog_, &context_, Item(PAGE_CONTROL_OK)), 1);
  EXPECT_EQ(plat_GetMessageBoxCount(), 1u);
}

// A swap that would put a value outside its range writes nothing and names the range (string 700).
TEST_F(CustomSize, SwapOutsideARangeIsRefusedBeforeItWrites)
{
  SetStored(PAPER_SETTING_CUSTOM_WIDTH, 2200);
  SetStored(PAPER_SETTING_CUSTOM_LENGTH, 1000);
  OpenDialog();
  plat_ResetMessageBoxes();
  EXPECT_EQ(dlg_CheckWidthNotAboveLength(dialog_, &context_, Item(PAGE_CONTROL_OK)), 0);
  EXPECT_EQ(Stored(PAPER_SETTING_CUSTOM_WIDTH), 2200);
  EXPECT_EQ(Stored(PAPER_SETTING_CUSTOM_LENGTH), 1000);
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  EXPECT_NE(BoxText(0).find(u"210.4"), std::u16string::npos) << "the width's range";
}

// 8.28 inches read back is 2103, below the minimum 2104 that shows as 8.28 inches: the check settles the value on
// the minimum itself.
TEST_F(CustomSize, InchValueAtTheMinimumStoresTheMinimumItself)
{
  state_->displayUnit = 1;
  SetStored(PAPER_SETTING_CUSTOM_WIDTH, 2500);
  SetStored(PAPER_SETTING_CUSTOM_LENGTH, 2970);
  OpenDialog();
  ASSERT_EQ(util_TenthMmToHundredthIn(kWidthMinimum), 828);
  ASSERT_EQ(util_HundredthInToTenthMm(828), kWidthMinimum - 1);
  struct Case {
    const char* name;
    std::u16string typed;
    LONG value;
    LONG settled;
  };
  const Case cases[] = {
      {"the minimum's inch value", u"8.28", kWidthMinimum - 1, kWidthMinimum},
      {"the stored value's inch value", u"9.84", 2499, 2500},
      {"another value", u"9.00", 2286, 2286},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat_ResetMessageBoxes();
    SetDlgItemTextW(dialog_, CUSTOM_CONTROL_WIDTH, c.typed.c_str());
    LONG value = c.value;
    EXPECT_EQ(dlg_CheckCustomSizeValue(&context_, WM_COMMAND, Item(CUSTOM_CONTROL_WIDTH),
                                       ctl_GetItemEditSpec(Item(CUSTOM_CONTROL_WIDTH)), &value, 0),
              EDIT_CHECK_GO_ON);
    EXPECT_EQ(value, c.settled);
    EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  }
}

// A width the paper's margins leave no room in is refused with string 728 and nothing is stored; the warning's
// guard (kept in the sheet's state) refuses at once while it is up.
TEST_F(CustomSize, WidthWithoutPrintableAreaIsRefused)
{
  SetStored(PAPER_SETTING_CUSTOM_WIDTH, 2500);
  SetStored(PAPER_SETTING_CUSTOM_LENGTH, 2970);
  OpenDialog();
  const LONG_PTR before = Stored(PAPER_SETTING_CUSTOM_WIDTH);
  LONG value = 1;  // a tenth of a millimetre
  plat_ResetMessageBoxes();
  EXPECT_EQ(dlg_CheckCustomSizeValue(&context_, WM_COMMAND, Item(CUSTOM_CONTROL_WIDTH),
                                     ctl_GetItemEditSpec(Item(CUSTOM_CONTROL_WIDTH)), &value, 0),
            EDIT_CHECK_REFUSE);
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  EXPECT_EQ(BoxText(0), ResourceText(CUSTOM_STRING_NO_AREA));
  EXPECT_EQ(Stored(PAPER_SETTING_CUSTOM_WIDTH), before);
  EXPECT_EQ(state_->customSizeWarningShown, 0u);

  // While the sheet's warning is up its edits refuse at once.
  state_->customSizeWarningShown = 1;
  value = 2500;
  EXPECT_EQ(dlg_CheckCustomSizeValue(&context_, WM_COMMAND, Item(CUSTOM_CONTROL_WIDTH),
                                     ctl_GetItemEditSpec(Item(CUSTOM_CONTROL_WIDTH)), &value, 0),
            EDIT_CHECK_REFUSE);
  state_->customSizeWarningShown = 0;
  EXPECT_EQ(dlg_CheckCustomSizeValue(&context_, WM_COMMAND, Item(CUSTOM_CONTROL_WIDTH),
                                     ctl_GetItemEditSpec(Item(CUSTOM_CONTROL_WIDTH)), &value, 0),
            EDIT_CHECK_GO_ON);
}

}  // namespace
