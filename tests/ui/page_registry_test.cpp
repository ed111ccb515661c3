// The page framework's state on a sheet of the sample printer: table copies by page index, the shared option
// lists, display states with the administrator's configuration, value ranges, selection records, page
// resources, and the sheet state's own accessors. Built into the tests of both user-interface builds.
#include <cstring>
#include <string>
#include <vector>

#include "settings/constraint_engine.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_descriptors.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_accessors.h"

namespace { namespace MIREL_UNITY_ID {

constexpr WORD kOrientation = 7;  // an enumeration of two values in the sample model
constexpr WORD kDuplex = 16;      // "duplex" in the model configuration
constexpr SettingBinding kOrientationBinding[] = {{kOrientation, BIND_EVAL_ALL_OPTIONS}};
constexpr SettingBinding kTwoBindings[] = {{kOrientation, 0}, {kDuplex, 0}};

PageItemRecord Item(LONG control, const SettingBinding* bindings, LONG count, WORD controlClass)
{
  return PageItemRecord{control, count, bindings, controlClass, nullptr, nullptr, PAGE_NONE, PAGE_NONE, nullptr};
}

// Registers page 3 with two items: control 1001, bound to orientation, and control 1002, bound to
// orientation or duplex. context_ describes the same page over page_, so a test can ask through
// the window or through the context and reach the same session and registry.
class PageFramework : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    SheetOnSample::SetUp();
    items_ = {Item(1001, kOrientationBinding, 1, 2), Item(1002, kTwoBindings, 2, 5)};
    table_ = PageItemTable{items_.data(), static_cast<DWORD>(items_.size()), 500, nullptr, nullptr, 0};
    const PageDescriptor pages[] = {{3, &table_, nullptr}};
    state_->registry = sheet_CreatePageRegistry(pages, 1);
    ASSERT_NE(state_->registry, nullptr);
    sheet_InitItemContext(&context_, page_, nullptr, 3, 0, PAGE_KIND_SHEET);
  }
  void TearDown() override
  {
    (void)sheet_RemoveSettingState(kOrientation, session_->bindings->settingStates);
    (void)sheet_RemoveSettingState(kDuplex, session_->bindings->settingStates);
    (void)sheet_RemoveSelectionRecord(page_, 1002, session_->bindings->selections);
    // The removals above go through session_->bindings, which belongs to the base fixture, so they
    // have to come before its tear-down. Their answers are dropped because a test may have added
    // no such record, or may have removed it already.
    SheetOnSample::TearDown();
  }
  // A successful call takes one reference on the shared list, which the caller gives back with
  // sheet_ReleaseOptionList or leaves to the registry. A failed call is reported but does not stop
  // the test, so callers assert on the pointer before they use it.
  OptionList* Acquire(WORD id)
  {
    OptionList* list = nullptr;
    EXPECT_EQ(sheet_AcquireOptionList(page_, sys_GetResourceModule(), state_->driver, id, 0, nullptr, &list),
              SHEET_LIST_OK);
    return list;
  }

  std::vector<PageItemRecord> items_;
  PageItemTable table_{};
  ItemContext context_{};
};

TEST_F(PageFramework, TableCopiesByPageIndex)
{
  const PageItemRecord first[] = {Item(10, nullptr, 0, 7)};
  const PageItemRecord second[] = {Item(20, nullptr, 0, 7), Item(21, nullptr, 0, 7)};
  const PageItemTable a{first, 1, 0, nullptr, nullptr, 0};
  const PageItemTable b{second, 2, 0, nullptr, nullptr, 0};
  // The rows probe the index range and duplicates. Page 5 comes twice, first with b and then with
  // a, and the first wins: the copy has 2 items starting at control 20. Index 57 is still taken,
  // 58 and -4 are passed over, and page 7 gets no copy because its table is null. A row that is
  // passed over does not make the whole creation fail.
  const PageDescriptor pages[] = {{0, &a, nullptr},  {5, &b, nullptr}, {5, &a, nullptr}, {57, &a, nullptr},
                                  {58, &b, nullptr}, {-4, &b, nullptr}, {7, nullptr, nullptr}};
  (void)sheet_FreePageRegistry(state_->registry);
  state_->registry = sheet_CreatePageRegistry(pages, 7);
  ASSERT_NE(state_->registry, nullptr);
  struct Case {
    LONG page;
    LONG count;  // -1: no copy
    LONG firstControl;
  };
  for (const Case& c : {Case{0, 1, 10}, Case{5, 2, 20}, Case{57, 1, 10}, Case{58, -1, 0}, Case{-4, -1, 0},
                        Case{7, -1, 0}, Case{1, -1, 0}}) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(sheet_GetPageItemCount(page_, c.page), c.count);
    const PageItemRecord* items = sheet_GetPageItemTable(page_, c.page);
    LONG count = 0;
    EXPECT_EQ(sheet_GetPageItems(page_, c.page, nullptr, &count), c.count >= 0 ? 1 : 0);
    if (c.count < 0) {
      EXPECT_EQ(items, nullptr);
      EXPECT_EQ(sheet_GetPageTableCopy(page_, c.page), nullptr);
      EXPECT_EQ(sheet_FindItemByControlId(page_, c.page, 10), nullptr);
      continue;
    }
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items[0].controlId, c.firstControl);
    EXPECT_EQ(sheet_FindItemByControlId(page_, c.page, c.firstControl), &items[0]);
  }
  // The copy is the sheet's own: its apply mark leaves the static table alone.
  PageItemTable* copy = sheet_GetPageTableCopy(page_, 5);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &b);
  copy->rebind = 1;
  EXPECT_EQ(b.rebind, 0u);
  EXPECT_EQ(sheet_GetPageItems(page_, 5, nullptr, nullptr), 0);
  EXPECT_EQ(sheet_GetSubItem(&b, 1), &second[1]);
  EXPECT_EQ(sheet_GetSubItem(&b, 2), nullptr);
}

// Two items bound to one setting share its list; it goes with the second release only.
TEST_F(PageFramework, OptionListsTakenAndReleasedByTwoItems)
{
  OptionList* byFirst = Acquire(kOrientation);
  ASSERT_NE(byFirst, nullptr);
  OptionList* bySecond = Acquire(kOrientation);
  EXPECT_EQ(bySecond, byFirst);
  // These three calls leave the reference count as it was: after them, two releases are still
  // exactly enough to remove the list.
  EXPECT_EQ(sheet_GetBindingOptionList(page_, &items_[0], 0), byFirst);
  EXPECT_EQ(sheet_FindOptionList(&context_, kOrientation), byFirst);
  EXPECT_NE(sheet_GetBindingLabel(page_, &items_[0], 0), nullptr);

  // The count goes from 2 to 1 to 0. The release that leaves one reference and the one that
  // removes the list both answer 1, so the answer does not tell whether the list is gone; 0 means
  // there was nothing to release.
  EXPECT_EQ(sheet_ReleaseOptionList(page_, kOrientation), 1);
  EXPECT_EQ(sheet_FindOptionList(&context_, kOrientation), byFirst);
  EXPECT_EQ(sheet_ReleaseOptionList(page_, kOrientation), 1);
  EXPECT_EQ(sheet_FindOptionList(&context_, kOrientation), nullptr);
  EXPECT_EQ(sheet_ReleaseOptionList(page_, kOrientation), 0);

  // The label acquires the list and keeps that reference; the registry frees it at the end.
  const WCHAR* label = nullptr;
  EXPECT_EQ(sheet_GetSettingLabel(&context_, kOrientation, &label), 1);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(std::u16string(label), u"印刷の向き");
  const WCHAR* text = nullptr;
  EXPECT_EQ(sheet_GetCurrentOptionText(&context_, kOrientation, &text), 1);
  EXPECT_NE(text, nullptr);

  OptionList* none = nullptr;
  // The bare window has had no session attached, so there is no option cache to reach through it
  // and the call fails although the driver and the setting are valid. The second call fails on a
  // proper page because it has nowhere to put the list.
  HWND bare = uitest::MakeWindow(u"bare", nullptr);
  EXPECT_EQ(sheet_AcquireOptionList(bare, sys_GetResourceModule(), state_->driver, kOrientation, 0, nullptr, &none),
            SHEET_LIST_FAILED);
  EXPECT_EQ(sheet_AcquireOptionList(page_, sys_GetResourceModule(), state_->driver, kOrientation, 0, nullptr,
                                    nullptr),
            SHEET_LIST_FAILED);
  DestroyWindow(bare);
}

// The administrator's hide wins over whatever the constraint evaluation left in the setting's record.
TEST_F(PageFramework, AdministratorFlagsOverConstraintStates)
{
  driver_.WriteConfig("", "duplex.display=show", "duplex.display=hide");
  (void)mdb_CloseDriverContext(state_->driver);
  state_->driver = mdb_OpenDriverContext(driver_.Printer());
  ASSERT_NE(state_->driver, nullptr);

  SHORT shown = -1;
  DWORD detail = 0;
  EXPECT_EQ(sheet_GetSettingDisplayState(page_, kDuplex, &shown, &detail), 0) << "no record yet";
  // Both settings get the same record: room for 2 options, state disabled, detail 77. What differs
  // in the answers below therefore comes from the configuration. Adding a record a second time
  // returns the existing one.
  for (WORD id : {kDuplex, kOrientation}) {
    SettingStateRecord* record = sheet_AddSettingState(page_, id, 2);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(sheet_AddSettingState(page_, id, 2), record);
    EXPECT_EQ(sheet_SetSettingDisplayState(page_, id, DISPLAY_DISABLED), 1);
    record->own->detail = 77;
  }
  // For duplex the configured hide replaces the recorded state, and the detail comes back as 0 and
  // not as the record's 77. Orientation was not hidden, so its disabled state and its 77 come
  // through unchanged.
  EXPECT_EQ(sheet_GetSettingDisplayState(page_, kDuplex, &shown, &detail), 1);
  EXPECT_EQ(shown, DISPLAY_HIDDEN);
  EXPECT_EQ(detail, 0u);
  EXPECT_EQ(sheet_GetSettingDisplayState(page_, kOrientation, &shown, &detail), 1);
  EXPECT_EQ(shown, DISPLAY_DISABLED);
  EXPECT_EQ(detail, 77u);
  EXPECT_EQ(sheet_GetItemDisplayState(page_, &items_[0], &shown, &detail), 1);
  EXPECT_EQ(shown, DISPLAY_DISABLED);

  // The record was added with 2 options, so 0 and 1 are the valid option indices. Index 2 and
  // index -1 yield null from the getter, and the setter answers 0 for 2.
  EXPECT_EQ(sheet_SetOptionDisplayState(page_, kOrientation, 1, 14), 1);
  EXPECT_EQ(sheet_GetOptionDisplayState(page_, kOrientation, 1, &shown, nullptr), 1);
  EXPECT_EQ(shown, 14);
  EXPECT_EQ(sheet_GetOptionState(page_, kOrientation, 2), nullptr);
  EXPECT_EQ(sheet_GetOptionState(page_, kOrientation, -1), nullptr);
  EXPECT_EQ(sheet_SetOptionDisplayState(page_, kOrientation, 2, 14), 0);

  EXPECT_EQ(sheet_RemoveSettingState(kDuplex, session_->bindings->settingStates), 1);
  EXPECT_EQ(sheet_GetSettingState(page_, kDuplex), nullptr);
  // Removing a state record that is already gone still answers 1, unlike
  // sheet_RemoveSelectionRecord, which answers 0 the second time.
  EXPECT_EQ(sheet_RemoveSettingState(kDuplex, session_->bindings->settingStates), 1);
}

TEST_F(PageFramework, SelectionRecordsAndActiveBindings)
{
  const PageItemRecord& single = items_[0];
  const PageItemRecord& pair = items_[1];
  // Without a selection record the active index is derived from the number of bindings: one
  // binding gives 0, two give -1 because there is nothing to choose by. A null item also gives -1.
  EXPECT_EQ(sheet_GetActiveBindingIndex(page_, &single), 0) << "one binding is active before any choice";
  EXPECT_EQ(sheet_GetActiveBindingIndex(page_, &pair), -1);
  EXPECT_EQ(sheet_GetActiveBindingIndex(page_, nullptr), -1);

  SelectionRecord* record = sheet_AddSelectionRecord(page_, &pair);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(sheet_GetSelectionRecord(page_, &pair), record);
  // A fresh record starts with no binding chosen, so the setting id is 0 and the value null until
  // sheet_SetActiveBindingIndex picks one. That call checks the index against the item's two
  // bindings: 2 is refused and 1, the last, is taken.
  EXPECT_EQ(sheet_GetActiveBindingIndex(page_, &pair), SELECTION_NONE_ACTIVE);
  EXPECT_EQ(sheet_GetActiveSettingId(page_, &pair), 0u);
  EXPECT_EQ(sheet_GetActiveBindingValue(&context_, &pair), nullptr);
  EXPECT_EQ(sheet_SetActiveBindingIndex(page_, &pair, 2), 0);
  EXPECT_EQ(sheet_SetActiveBindingIndex(page_, &pair, 1), 1);
  EXPECT_EQ(sheet_GetActiveSettingId(page_, &pair), kDuplex);
  EXPECT_EQ(sheet_GetActiveOptionIndex(page_, &pair), -1);
  // The entries run parallel to the item's bindings, so entries[1] holds duplex's option. The
  // index was -1 until here: choosing a binding does not choose an option.
  record->entries[1].optionIndex = 2;
  EXPECT_EQ(sheet_GetActiveOptionIndex(page_, &pair), 2);
  SettingValue* value = sheet_GetActiveBindingValue(&context_, &pair);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(sheet_GetValueSettingId(value), kDuplex);
  EXPECT_EQ(sheet_GetBindingValue(&context_, &pair, 2), nullptr);

  LONG index = -1;
  EXPECT_EQ(sheet_FindItemBinding(&pair, kDuplex, &index), 1);
  EXPECT_EQ(index, 1);
  // A setting the item is not bound to answers 0 and also sets the index to 0, which is a valid
  // binding index. A caller has to test the answer before it uses the index.
  EXPECT_EQ(sheet_FindItemBinding(&pair, 12, &index), 0);
  EXPECT_EQ(index, 0);

  // Another page window has records of its own.
  HWND other = uitest::MakeWindow(u"other", nullptr);
  ASSERT_TRUE(sheet_AttachSession(other, session_));
  EXPECT_EQ(sheet_GetSelectionRecord(other, &pair), nullptr);
  DestroyWindow(other);

  EXPECT_EQ(sheet_RemoveSelectionRecord(page_, 1002, session_->bindings->selections), 1);
  EXPECT_EQ(sheet_RemoveSelectionRecord(page_, 1002, session_->bindings->selections), 0);
}

TEST_F(PageFramework, ValueRangesByControlAndListShape)
{
  OptionList* list = Acquire(kOrientation);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(ddm_OptionListCount(list), 2);
  const WORD originalShape = ddm_OptionListShape(list);
  const SettingBinding combo306[] = {{306, 0}};
  const SettingBinding combo385[] = {{385, 0}};
  struct Case {
    const char* name;
    PageItemRecord item;
    WORD shape;  // of the orientation list
    int answer;
    LONG minimum;
    LONG maximum;
  };
  // Class 1 is answered by setting id and not from the list: 306 gives 7 to 600 and 385 gives 50
  // to 240. Another setting in that class still answers 1 but leaves both outputs alone, hence
  // -99. The remaining rows read the orientation list, whose two options give 1 to 2 in three
  // shapes, while the on-and-off shape answers 0 and writes nothing.
  const Case cases[] = {
      {"combo of setting 306", Item(1, combo306, 1, 1), 0, 1, 7, 600},
      {"combo of setting 385", Item(1, combo385, 1, 1), 0, 1, 50, 240},
      {"combo of another setting", Item(1, kOrientationBinding, 1, 1), 0, 1, -99, -99},
      {"enumeration", Item(1, kOrientationBinding, 1, 2), DDM_SHAPE_ENUM, 1, 1, 2},
      {"range of the list's type", Item(1, kOrientationBinding, 1, 8), DDM_SHAPE_RANGE_STEP, 1, 1, 2},
      {"range read as short", Item(1, kOrientationBinding, 1, 8), DDM_SHAPE_RANGE, 1, 1, 2},
      {"on and off has no range", Item(1, kOrientationBinding, 1, 8), DDM_SHAPE_ONOFF, 0, -99, -99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Shape 0 in a row means the list is not touched. The list is the shared one from the cache,
    // so a shape set for one row stays in force until a later row sets another.
    if (c.shape != 0) {
      ASSERT_EQ(ddm_SetOptionListShape(list, c.shape), 1);
    }
    LONG minimum = -99;
    LONG maximum = -99;
    EXPECT_EQ(sheet_GetItemValueRange(&context_, &c.item, &minimum, &maximum), c.answer);
    EXPECT_EQ(minimum, c.minimum);
    EXPECT_EQ(maximum, c.maximum);
  }
  ASSERT_EQ(ddm_SetOptionListShape(list, originalShape), 1);
  EXPECT_EQ(sheet_ReleaseOptionList(page_, kOrientation), 1);
}

#if defined(MIREL_BUILD_FAX)
// The fax number field takes 128 characters when the recipient is an address.
TEST_F(PageFramework, FaxAddressWidensTheNumberRange)
{
  constexpr WORD kNumber = 1795;
  constexpr WORD kKind = 1794;
  const UnitFlags units{0, 0};
  OptionList* list = ddm_BuildOptionList(state_->printer, state_->driver, kOrientation, sys_GetResourceModule(), 0,
                                         nullptr, session_->current.settings, session_->current.printerData, &units);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(ddm_SetOptionListShape(list, DDM_SHAPE_RANGE), 1);
  auto* entry = static_cast<OptionCacheEntry*>(GlobalAlloc(GPTR, sizeof(OptionCacheEntry)));
  *entry = OptionCacheEntry{kNumber, list, 1};
  ASSERT_TRUE(lst_AddHead(state_->registry->optionCache, kNumber, 0xFFFF, entry));
  const SettingBinding number[] = {{kNumber, 0}};
  const PageItemRecord item = Item(1, number, 1, 4);
  // The list entered above has two options, which gives the ordinary maximum of 2. List, item and
  // context stay the same over both rounds, so the rise to 128 comes from setting 1794 as it is
  // stored at the time of the call.
  for (LONG kind : {0, 2}) {
    SCOPED_TRACE(kind);
    uitest::SetSetting(session_->current.settings, kKind, kind);
    LONG minimum = 0;
    LONG maximum = 0;
    EXPECT_EQ(sheet_GetItemValueRange(&context_, &item, &minimum, &maximum), 1);
    EXPECT_EQ(maximum, kind == 2 ? 128 : 2);
  }
}

TEST_F(PageFramework, ColumnWidthsFollowTheScreenResolution)
{
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(sheet_LoadListColumnWidths(state_, sys_GetResourceModule()), 1);
  const ListColumnWidths* widths = sheet_GetListColumnWidths(state_);
  ASSERT_NE(widths, nullptr);
  // The widths scale from 96 dpi. The second set is for 120 dpi: 120 becomes 120 * 120 / 96 = 150,
  // and 150 becomes 187.5, rounded up to 188.
  const std::vector<SHORT> expected = dpi == 96 ? std::vector<SHORT>{120, 150, 150} : std::vector<SHORT>{150, 188, 188};
  EXPECT_EQ(std::vector<SHORT>(widths->widths, widths->widths + 3), expected);
  EXPECT_EQ(sheet_LoadListColumnWidths(state_, nullptr), 0) << "no strings";
}
#endif

TEST_F(PageFramework, PageResourcesPerPageWindow)
{
  int data = 0;
  HWND other = uitest::MakeWindow(u"other", nullptr);
  // A resource is identified by its kind, the page window, the number and the window in the fourth
  // argument. The same four again answer PRESENT and keep the one entry, as the single successful
  // removal below shows. Null data, kind 3 and a page window without a session each fail.
  EXPECT_EQ(sheet_AddPageResource(PAGE_RESOURCE_BITMAP, page_, 7, page_, &data), SHEET_RESOURCE_ADDED);
  EXPECT_EQ(sheet_AddPageResource(PAGE_RESOURCE_BITMAP, page_, 7, page_, &data), SHEET_RESOURCE_PRESENT);
  EXPECT_EQ(sheet_AddPageResource(PAGE_RESOURCE_BITMAP, page_, 8, page_, nullptr), SHEET_RESOURCE_FAILED);
  EXPECT_EQ(sheet_AddPageResource(3, page_, 8, page_, &data), SHEET_RESOURCE_FAILED);
  EXPECT_EQ(sheet_AddPageResource(PAGE_RESOURCE_BITMAP, other, 8, page_, &data), SHEET_RESOURCE_FAILED);
  EXPECT_EQ(sheet_FindPageResource(PAGE_RESOURCE_BITMAP, page_, 7, page_), &data);
  EXPECT_EQ(sheet_FindPageResource(PAGE_RESOURCE_BITMAP, page_, 7, other), nullptr);
  EXPECT_EQ(sheet_FindPageResource(PAGE_RESOURCE_EDIT_TEXT, page_, 7, page_), nullptr);
  EXPECT_EQ(sheet_RemovePageResource(PAGE_RESOURCE_BITMAP, page_, 7, page_), 1);
  EXPECT_EQ(sheet_RemovePageResource(PAGE_RESOURCE_BITMAP, page_, 7, page_), 0);
  EXPECT_EQ(data, 0) << "the data stays the item's";
  DestroyWindow(other);
}

TEST_F(PageFramework, ItemContextFromThePageWindow)
{
  EXPECT_EQ(sheet_GetContextWindow(&context_), page_);
  EXPECT_EQ(sheet_GetContextPageIndex(&context_), 3);
  EXPECT_EQ(sheet_GetContextPageKind(&context_), PAGE_KIND_SHEET);
  EXPECT_EQ(sheet_GetContextDriver(&context_), state_->driver);
  EXPECT_EQ(sheet_GetContextEditable(&context_), 1);
  void* settings = nullptr;
  void* printerData = nullptr;
  EXPECT_EQ(sheet_GetContextStores(&context_, &settings, nullptr), 0);
  EXPECT_EQ(sheet_GetContextStores(&context_, &settings, &printerData), 1);
  EXPECT_EQ(settings, session_->current.settings);
  SessionSnapshot view{};
  EXPECT_EQ(sheet_GetContextSnapshot(&context_, &view), 1);
  EXPECT_EQ(view.printerData, session_->current.printerData);
#if defined(MIREL_BUILD_FAX)
  EXPECT_EQ(view.fax, session_->current.fax);
#endif

  // A recorded change takes its list; a second list replaces and frees the first.
  auto* first = static_cast<WORD*>(GlobalAlloc(GPTR, 3 * sizeof(WORD)));
  first[0] = 7;
  auto* second = static_cast<WORD*>(GlobalAlloc(GPTR, 3 * sizeof(WORD)));
  second[0] = 16;
  second[1] = 12;
  EXPECT_EQ(sheet_RecordSettingChange(&context_, 1, first, &items_[0]), 1);
  EXPECT_EQ(sheet_IsSettingChanged(&context_, 7), 1);
  EXPECT_EQ(sheet_RecordSettingChange(&context_, 1, second, &items_[1]), 1);
  EXPECT_EQ(sheet_IsSettingChanged(&context_, 7), 0);
  EXPECT_EQ(sheet_IsSettingChanged(&context_, 12), 1);
  EXPECT_EQ(sheet_GetChangedItem(&context_), &items_[1]);
  EXPECT_EQ(sheet_GetChangeStatus(&context_), 1);
  // The list is freed before the pointer is cleared, since clearing first would lose the address.
  // Clearing it afterwards keeps the context from holding a freed list.
  GlobalFree(sheet_GetChangedIdList(&context_));
  EXPECT_EQ(sheet_SetChangedIdList(&context_, nullptr), 1);

  EXPECT_EQ(sheet_SetSheetDoneFlag(&context_, 1), 1);
  EXPECT_EQ(state_->sheetDone, 1u);
  EXPECT_EQ(sheet_GetSheetDoneFlag(nullptr), 0u);
  EXPECT_EQ(sheet_GetContextPageIndex(nullptr), -1);
  EXPECT_EQ(sheet_GetContextDriver(nullptr), nullptr);
}

TEST_F(PageFramework, SheetStateTextsAndCaches)
{
  // A paper-information text that fills the field's ANSI bytes leaves the previous text.
  const std::u16string fits(SHEET_PAPER_INFO_CHARS - 1, u'x');
  const std::u16string tooLong(SHEET_PAPER_INFO_CHARS, u'y');
  const WCHAR* text = nullptr;
  EXPECT_EQ(sheet_SetPaperInfoText(state_, u"A4 210 x 297 mm"), 1);
  EXPECT_EQ(sheet_SetPaperInfoText(state_, fits.c_str()), 1);
  EXPECT_EQ(sheet_SetPaperInfoText(state_, tooLong.c_str()), 0);
  ASSERT_EQ(sheet_GetPaperInfoText(state_, &text), 1);
  EXPECT_EQ(std::u16string(text), fits);
  EXPECT_EQ(sheet_SetPaperInfoText(state_, u""), 1);
  EXPECT_EQ(state_->paperInfo[0], 0);

  // The port name: cached once; a second call finds it; without a printer nothing can be had.
  EXPECT_EQ(sheet_CachePortName(state_), SHEET_PORT_CACHED);
  ASSERT_NE(state_->portName, nullptr);
  EXPECT_EQ(std::u16string(state_->portName), u"FILE:");
  EXPECT_EQ(sheet_CachePortName(state_), SHEET_PORT_WAS_CACHED);
  EXPECT_EQ(sheet_FreePortName(state_), 1);
  EXPECT_EQ(sheet_FreePortName(state_), 0);
  SheetState* bare = sheet_CreateSheetState();
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(sheet_CachePortName(bare), SHEET_PORT_FAILED);
  EXPECT_EQ(sheet_LoadHelpFilePath(bare), 0);
  EXPECT_EQ(sheet_FreeSheetState(&bare), 1);
  EXPECT_EQ(bare, nullptr);

  EXPECT_EQ(sheet_LoadModelCapabilities(state_, state_->driver->model), 1);
  EXPECT_EQ(sheet_LoadMeasurementSystem(state_), 1);
  EXPECT_EQ(sheet_SetDisplayUnit(state_, 1), 1);
  EXPECT_EQ(sheet_ResetDisplayUnit(state_), 1);
  EXPECT_EQ(state_->displayUnit, sheet_GetLocaleMeasurement(state_));
  EXPECT_EQ(sheet_SetTooltipWindow(state_, 4, page_), 1);
  EXPECT_EQ(sheet_GetTooltipWindow(state_, 3), page_);
  EXPECT_EQ(sheet_GetTooltipWindow(state_, 1), nullptr);

  ASSERT_EQ(sheet_AllocPageTitles(state_, 2), 1);
  // The title is a GlobalAlloc block because sheet_FreePageTitles frees the titles along with the
  // array. One of the two slots stays unfilled, so the free also meets a slot without a title.
  state_->pageTitles[0] = static_cast<WCHAR*>(GlobalAlloc(GPTR, 8));
  sheet_FreePageTitles(state_);
  EXPECT_EQ(state_->pageTitles, nullptr);

  // Saved backgrounds are found by the control through its page's sheet state.
  HWND first = uitest::MakeWindow(u"", page_, true);
  HWND second = uitest::MakeWindow(u"", page_, true);
  // The two ways in use different keys: sheet_FindSavedBackground takes the control's window,
  // sheet_RemovePictureBuffer the sheet state and the control id. The ids are therefore set before
  // the backgrounds are added.
  SetWindowLongPtrW(first, GWLP_ID, 1401);
  SetWindowLongPtrW(second, GWLP_ID, 1402);
  EXPECT_EQ(sheet_AddSavedBackground(first, nullptr, nullptr, 1, 0), 1);
  EXPECT_EQ(sheet_AddSavedBackground(second, nullptr, nullptr, 0, 1), 1);
  ASSERT_NE(sheet_FindSavedBackground(second), nullptr);
  EXPECT_EQ(sheet_FindSavedBackground(second)->flag2, 1);
  EXPECT_EQ(sheet_RemovePictureBuffer(state_, 1401), 1);
  EXPECT_EQ(sheet_FindSavedBackground(first), nullptr);
  EXPECT_EQ(sheet_RemovePictureBuffer(state_, 1401), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
