// The custom paper size dialog on a page of the sample printer laid out with its own item records: the width
// above the length swapped on OK (and a swap that would leave a range refused), an inch value at the range's
// minimum, a width without printable area refused, and the size warning's guard, one per sheet.
#include <string>
#include <thread>
#include <vector>

#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "tests/ui/handler_page.h"
#include "ui/pages/custom_size_dialog.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/page_items.h"

namespace { namespace MIREL_UNITY_ID {

constexpr LONG kWidthMinimum = 2104;  // 8.28 inches, which read back is 2103 (the inch test's range)
constexpr LONG kWidthMaximum = 3048;
constexpr LONG kLengthMinimum = 1270;
constexpr LONG kLengthMaximum = 12000;

// The dialog's controls one under the other, as the tests lay them out.
std::vector<uitest::PlacedControl> DialogControls()
{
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
  return controls;
}

// The ranges of the two lengths as the model would give them, put into the cache of the window's sheet.
void PutRanges(HWND window, LONG widthMinimum)
{
  uitest::PutCachedList(window, PAPER_SETTING_CUSTOM_WIDTH, 1, DDM_LONG, {{widthMinimum, u""}, {kWidthMaximum, u""}});
  uitest::PutCachedList(window, PAPER_SETTING_CUSTOM_LENGTH, 1, DDM_LONG,
                        {{kLengthMinimum, u""}, {kLengthMaximum, u""}});
}

// The two range lists of a bound page are ranges with a step.
void MarkRanges(ItemContext* context)
{
  for (WORD id : {PAPER_SETTING_CUSTOM_WIDTH, PAPER_SETTING_CUSTOM_LENGTH}) {
    OptionList* list = sheet_FindOptionList(context, id);
    ASSERT_NE(list, nullptr);
    list->shape = DDM_SHAPE_RANGE_STEP;
  }
}

const PageItemRecord* ItemIn(const PageItemRecord* items, size_t count, LONG control)
{
  for (size_t i = 0; i < count; ++i) {
    if (items[i].controlId == control) return &items[i];
  }
  return nullptr;
}

// The width edit's check of a value, as the edit class calls it when the width is committed.
LONG CheckWidth(ItemContext* context, const PageItemRecord* item, LONG width)
{
  LONG value = width;
  return dlg_CheckCustomSizeValue(context, WM_COMMAND, item, ctl_GetItemEditSpec(item), &value, 0);
}

std::u16string Shown(HWND dialog, LONG control)
{
  WCHAR text[16] = {};
  GetDlgItemTextW(dialog, control, text, 16);
  return text;
}

// The decimal digits of the table's own record of an edit.
WORD TableDigits(LONG control)
{
  const EditSpec* spec = ctl_GetItemEditSpec(ItemIn(kPage55Items.items, kPage55Items.itemCount, control));
  return spec != nullptr && spec->numberFormat != nullptr ? spec->numberFormat->decimalDigits : 0xFFFF;
}

// Another sheet of the sample printer with the dialog open, made, used and closed on the calling thread (the
// windows of a sheet belong to the thread that made them): its own state, session, driver context and item
// records, as the fixture's sheet has them.
class OtherSheet {
 public:
  OtherSheet(HANDLE printer, LONG width, LONG length, int unit = 0)
  {
    state_ = sheet_CreateSheetState();
    if (state_ == nullptr) return;
    state_->printer = printer;
    state_->displayUnit = static_cast<decltype(state_->displayUnit)>(unit);
    state_->driver = mdb_OpenDriverContext(printer);
    state_->mayEdit = 1;
    uitest::SourceSnapshot source(state_->driver);
    if (state_->driver == nullptr || !source.Ok()) return;
    session_ = ui_CreateSheetSession(nullptr, state_, source.Get(), nullptr);
    if (session_ == nullptr) return;
    uitest::SetSetting(session_->current.settings, PAPER_SETTING_CUSTOM_WIDTH, width, session_->current.printerData);
    uitest::SetSetting(session_->current.settings, PAPER_SETTING_CUSTOM_LENGTH, length, session_->current.printerData);
    const PageDescriptor pages[] = {{uitest::kTestPageIndex, &kPage55Items, nullptr}};
    state_->registry = sheet_CreatePageRegistry(pages, 1);
    frame_ = uitest::MakeWindow(u"other sheet", nullptr);
    if (state_->registry == nullptr || frame_ == nullptr) return;
    MoveWindow(frame_, 0, 0, 800, 600, FALSE);
    const std::vector<BYTE> bytes = uitest::PlacedTemplate(DialogControls());
    dialog_ = plat_CreateDialogFromResource(nullptr, bytes.data(), static_cast<DWORD>(bytes.size()), frame_,
                                            uitest::TestPageProc<PAGE_KIND_SUBDIALOG>, 0);
    if (dialog_ == nullptr || !sheet_AttachSession(dialog_, session_)) return;
    state_->currentPage = uitest::kTestPageIndex;
    ShowWindow(frame_, SW_SHOW);
    ShowWindow(dialog_, SW_SHOW);
    PutRanges(dialog_, kWidthMinimum);
    const auto count = static_cast<LONG>(kPage55Items.itemCount);
    if (sheet_InitItemContext(&context_, dialog_, frame_, uitest::kTestPageIndex, 0, PAGE_KIND_SUBDIALOG) != 1 ||
        sheet_BindPageItems(dialog_, &context_, session_, kPage55Items.items, count) != 1) {
      return;
    }
    bound_ = true;
    if (sheet_LoadBindingValues(&context_, kPage55Items.items, count) != 1 ||
        sheet_RefreshItemSelections(&context_, kPage55Items.items, count) != 1) {
      return;
    }
    MarkRanges(&context_);
    Notify(PSN_SETACTIVE);
    ready_ = true;
  }
  ~OtherSheet()
  {
    if (bound_) {
      Notify(PSN_APPLY);
      (void)sheet_ReleasePageBindings(&context_, kPage55Items.items, static_cast<LONG>(kPage55Items.itemCount));
    }
    if (context_.changedIds != nullptr) GlobalFree(context_.changedIds);
    if (dialog_ != nullptr) DestroyWindow(dialog_);
    if (frame_ != nullptr) DestroyWindow(frame_);
    if (session_ != nullptr) {
      EXPECT_EQ(ui_FreeSheetSession(&session_), 1);
    }
    if (state_ != nullptr) {
      EXPECT_EQ(sheet_FreeSheetState(&state_), 1);
    }
  }
  OtherSheet(const OtherSheet&) = delete;
  OtherSheet& operator=(const OtherSheet&) = delete;

  bool Ready() const { return ready_; }
  HWND Dialog() const { return dialog_; }
  SheetState* State() const { return state_; }
  LONG CheckWidth(LONG width)
  {
    return MIREL_UNITY_ID::CheckWidth(&context_, ItemIn(kPage55Items.items, kPage55Items.itemCount, CUSTOM_CONTROL_WIDTH),
                                      width);
  }
  std::u16string Shown(LONG control) const { return MIREL_UNITY_ID::Shown(dialog_, control); }

 private:
  void Notify(UINT code)
  {
    NMHDR header{dialog_, 0, code};
    context_.message = static_cast<LONG>(WM_NOTIFY);
    (void)sheet_BroadcastToItems(&context_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header), kPage55Items.items,
                                 static_cast<LONG>(kPage55Items.itemCount), 0);
  }

  SheetState* state_ = nullptr;
  SheetSession* session_ = nullptr;
  HWND frame_ = nullptr;
  HWND dialog_ = nullptr;
  ItemContext context_{};
  bool bound_ = false;
  bool ready_ = false;
};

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
    PutRanges(page_, widthMinimum);
    Open(std::vector<PageItemRecord>(kPage55Items.items, kPage55Items.items + kPage55Items.itemCount),
         DialogControls());
    MarkRanges(&context_);
    Notify(PSN_SETACTIVE);
  }
  const PageItemRecord* Item(LONG control) { return ItemIn(items_.data(), items_.size(), control); }
  std::u16string Shown(LONG control) { return MIREL_UNITY_ID::Shown(dialog_, control); }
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

  // A width far above the range (11111.0 mm, beyond the paper's 16-bit size) is left to the range check, which
  // names the range; it is no margin matter.
  plat_ResetMessageBoxes();
  SetDlgItemTextW(dialog_, CUSTOM_CONTROL_WIDTH, u"11111");
  value = 111110;
  EXPECT_EQ(dlg_CheckCustomSizeValue(&context_, WM_COMMAND, Item(CUSTOM_CONTROL_WIDTH),
                                     ctl_GetItemEditSpec(Item(CUSTOM_CONTROL_WIDTH)), &value, 0),
            EDIT_CHECK_GO_ON);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
}

// Two sheets with the dialog open on two threads: while the warning of one is on screen, the other's edits still
// check and show their own warning, once; each sheet's guard refuses only its own edits while its warning is up.
struct TwoSheets {
  HWND first = nullptr;
  HANDLE printer = nullptr;
  ItemContext* firstContext = nullptr;
  const PageItemRecord* firstWidth = nullptr;
  OtherSheet* other = nullptr;  // set on the other thread while its sheet is open
  LONG firstInside = 0;         // the first sheet's check again while its warning is up
  LONG otherInside = 0;         // the same on the other sheet
  LONG otherResult = 0;         // the other sheet's check, made while the first sheet's warning is up
  DWORD otherGuardInside = 0;   // the other sheet's guard while its warning is up
  DWORD otherGuardAfter = 1;
  bool otherReady = false;
};

int AnswerWithTheOtherSheet(void* context, HWND owner, LPCWSTR, LPCWSTR, UINT)
{
  auto* run = static_cast<TwoSheets*>(context);
  if (owner == run->first) {
    run->firstInside = CheckWidth(run->firstContext, run->firstWidth, 1);
    std::thread([run] {
      OtherSheet sheet(run->printer, 2500, 2970);
      run->otherReady = sheet.Ready();
      if (!run->otherReady) return;
      run->other = &sheet;
      run->otherResult = sheet.CheckWidth(1);
      run->otherGuardAfter = sheet.State()->customSizeWarningShown;
      run->other = nullptr;
    }).join();
  } else if (run->other != nullptr && owner == run->other->Dialog()) {
    run->otherGuardInside = run->other->State()->customSizeWarningShown;
    run->otherInside = run->other->CheckWidth(1);
  }
  return IDOK;
}

TEST_F(CustomSize, EachSheetOnItsThreadShowsItsOwnWarningOnce)
{
  SetStored(PAPER_SETTING_CUSTOM_WIDTH, 2500);
  SetStored(PAPER_SETTING_CUSTOM_LENGTH, 2970);
  OpenDialog();
  TwoSheets run;
  run.first = dialog_;
  run.printer = driver_.Printer();
  run.firstContext = &context_;
  run.firstWidth = Item(CUSTOM_CONTROL_WIDTH);
  plat_ResetMessageBoxes();
  plat_SetMessageBoxHandler(AnswerWithTheOtherSheet, &run);
  EXPECT_EQ(CheckWidth(&context_, Item(CUSTOM_CONTROL_WIDTH), 1), EDIT_CHECK_REFUSE);
  plat_SetMessageBoxHandler(nullptr, nullptr);

  ASSERT_TRUE(run.otherReady) << "the other sheet opened on its thread";
  EXPECT_EQ(run.firstInside, EDIT_CHECK_REFUSE) << "the first sheet's guard is up while its warning shows";
  EXPECT_EQ(run.otherResult, EDIT_CHECK_REFUSE);
  EXPECT_EQ(run.otherGuardInside, 1u);
  EXPECT_EQ(run.otherInside, EDIT_CHECK_REFUSE);
  EXPECT_EQ(run.otherGuardAfter, 0u);
  EXPECT_EQ(state_->customSizeWarningShown, 0u);
  // One warning per sheet, each owned by its own dialog: no sheet's guard silenced the other.
  ASSERT_EQ(plat_GetMessageBoxCount(), 2u);
  std::vector<HWND> owners;
  for (DWORD i = 0; i < 2; ++i) {
    HWND owner = nullptr;
    WCHAR text[512] = {};
    ASSERT_TRUE(plat_GetMessageBox(i, nullptr, 0, text, 512, nullptr, &owner, nullptr));
    EXPECT_EQ(std::u16string(text), ResourceText(CUSTOM_STRING_NO_AREA));
    owners.push_back(owner);
  }
  EXPECT_NE(owners[0], owners[1]);
  EXPECT_TRUE(owners[0] == dialog_ || owners[1] == dialog_);

  // With both warnings gone the first sheet's edits check again.
  EXPECT_EQ(CheckWidth(&context_, Item(CUSTOM_CONTROL_WIDTH), 2500), EDIT_CHECK_GO_ON);
}

// A sheet in millimetres and one in inches on another thread: each sheet's width and length edits show their own
// unit's digits, whichever sheet showed its values last, and the table's records keep theirs.
TEST_F(CustomSize, SheetsInMillimetresAndInchesKeepTheirOwnFormat)
{
  SetStored(PAPER_SETTING_CUSTOM_WIDTH, 2500);
  SetStored(PAPER_SETTING_CUSTOM_LENGTH, 2970);
  OpenDialog();
  EXPECT_EQ(Shown(CUSTOM_CONTROL_WIDTH), u"250.0");
  EXPECT_EQ(Shown(CUSTOM_CONTROL_LENGTH), u"297.0");

  struct {
    bool ready = false;
    std::u16string width, length;
    WORD widthDigits = 0, lengthDigits = 0;  // the table's records while the inch sheet is open
  } inch;
  std::thread([&inch, printer = driver_.Printer()] {
    OtherSheet sheet(printer, 2500, 2970, UIU_UNIT_INCH);
    inch.ready = sheet.Ready();
    if (!inch.ready) return;
    inch.width = sheet.Shown(CUSTOM_CONTROL_WIDTH);
    inch.length = sheet.Shown(CUSTOM_CONTROL_LENGTH);
    inch.widthDigits = TableDigits(CUSTOM_CONTROL_WIDTH);
    inch.lengthDigits = TableDigits(CUSTOM_CONTROL_LENGTH);
  }).join();
  ASSERT_TRUE(inch.ready) << "the inch sheet opened on its thread";
  EXPECT_EQ(inch.width, u"9.84");
  EXPECT_EQ(inch.length, u"11.69");
  EXPECT_EQ(inch.widthDigits, 1u);
  EXPECT_EQ(inch.lengthDigits, 1u);

  // The millimetre sheet, shown again after the inch sheet showed its values, still shows one decimal.
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(Shown(CUSTOM_CONTROL_WIDTH), u"250.0");
  EXPECT_EQ(Shown(CUSTOM_CONTROL_LENGTH), u"297.0");
  EXPECT_EQ(TableDigits(CUSTOM_CONTROL_WIDTH), 1u);
  EXPECT_EQ(TableDigits(CUSTOM_CONTROL_LENGTH), 1u);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
