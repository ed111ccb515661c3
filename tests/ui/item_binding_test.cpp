// Item binding on a sheet of the sample printer: records and shared lists of a bound page, the choice of the
// active binding, changes refused before any resolution, picture cycling and reset to defaults. Built into the
// tests of both user-interface builds.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "settings/constraint_engine.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_descriptors.h"
#include "tests/ui/page_dialog.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"

namespace { namespace MIREL_UNITY_ID {

// The numbers in this group are setting ids as the bindings and the stores use them. Each
// `SettingBinding` array below pairs an id with the flags that say how its options are evaluated,
// and an item's bindings are counted from 0 in array order.
constexpr WORD kOrientation = 7;  // an enumeration of two values
constexpr WORD kSides = 13;       // a list of five values the configuration does not show or hide
constexpr WORD kColorMode = 270;
constexpr WORD kCopies = BIND_SETTING_COPIES;

constexpr SettingBinding kOrientationAll[] = {{kOrientation, BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT}};
// Array order is the binding index the tests compare with: `kSides` is 0 and `kOrientation` is 1,
// so an active index of 1 means the orientation.
constexpr SettingBinding kSidesThenOrientation[] = {{kSides, 0}, {kOrientation, 0}};
constexpr SettingBinding kColorModeBinding[] = {{kColorMode, BIND_EVAL_ALL_OPTIONS}};
constexpr SettingBinding kCopiesBinding[] = {{kCopies, 0}};
constexpr SettingBinding kFaxKindBinding[] = {{BIND_SETTING_FAX_KIND, 0}};
// A named object, because a record's `flags` field is a pointer. At namespace scope it outlives
// every bound page.
constexpr WORD kNotCollected = ITEM_FLAG_NOT_COLLECTED;

// Builds a record without handler, handler data or labels, so that the tests see the binding code
// alone. The record stores the pointers it is given without copying the bindings or the flags, so
// both must outlive the page; the binding arrays are therefore at namespace scope or `static`.
PageItemRecord Item(LONG control, const SettingBinding* bindings, LONG count, WORD controlClass,
                    const WORD* flags = nullptr)
{
  return PageItemRecord{control, count, bindings, controlClass, nullptr, nullptr, PAGE_NONE, PAGE_NONE, flags};
}

// A fixture that binds items directly to the base fixture's page window, with no control windows
// made for them. `SetUp` registers a still empty table, each test calls `Bind` with its items, and
// `TearDown` releases whatever is still bound. `items_` owns the records; `table_` and the binding
// calls point into it, so it must not be resized or reassigned while `bound_` is true.
class BoundPage : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    SheetOnSample::SetUp();
    // The registry is made while `table_` is still empty, since the items are known only once a
    // test calls `Bind`.
    const PageDescriptor pages[] = {{uitest::kTestPageIndex, &table_, nullptr}};
    state_->registry = sheet_CreatePageRegistry(pages, 1);
    ASSERT_NE(state_->registry, nullptr);
  }
  void TearDown() override
  {
    // Releasing needs the page and session of the base fixture, so it comes before the base
    // `TearDown`. `bound_` is false when `Bind` stopped before binding or the test released the
    // page itself.
    if (bound_) (void)sheet_ReleasePageBindings(&context_, items_.data(), static_cast<LONG>(items_.size()));
    SheetOnSample::TearDown();
  }
  // Registers the items as the test page and binds them as set-active does: values, states of every option,
  // active bindings.
  void Bind(std::vector<PageItemRecord> items)
  {
    items_ = std::move(items);
    // Taken after the move into `items_`, since the table keeps the address and length of that
    // vector's storage. The local `items` is empty by then.
    table_ = PageItemTable{items_.data(), static_cast<DWORD>(items_.size()), 0, nullptr, nullptr, 0};
    // The registry was created from an empty table, so the sheet's own entry for the page has to
    // be overwritten as well as `table_`.
    PageItemTable* copy = sheet_GetPageTableCopy(page_, uitest::kTestPageIndex);
    ASSERT_NE(copy, nullptr);
    *copy = table_;
    ASSERT_EQ(sheet_InitItemContext(&context_, page_, nullptr, uitest::kTestPageIndex, 0, PAGE_KIND_SUBDIALOG), 1);
    const auto count = static_cast<LONG>(items_.size());
    ASSERT_EQ(sheet_BindPageItems(page_, &context_, session_, items_.data(), count), 1);
    // Set as soon as binding succeeds, so that `TearDown` still releases the page if one of the
    // later steps fails. A failed `ASSERT_` here leaves `Bind` but not the calling test, which
    // runs on.
    bound_ = true;
    ASSERT_EQ(sheet_LoadBindingValues(&context_, items_.data(), count), 1);
    ASSERT_EQ(sheet_RefreshItemSelections(&context_, items_.data(), count), 1);
    // Evaluation comes after the values are loaded and a first selection is made. Display states
    // decide which binding may be active, so the selection is refreshed once more afterwards.
    ASSERT_EQ(sheet_EvaluateItemOptionStates(&context_, items_.data(), count, BIND_EVALUATE_ALL, nullptr), 1);
    ASSERT_EQ(sheet_RefreshItemSelections(&context_, items_.data(), count), 1);
  }
  // Settings kept in either store.
  void SetStored(WORD id, LONG value)
  {
    ASSERT_TRUE(ui_WriteSettingOwnType(session_->current.settings, session_->current.printerData, id, value)) << id;
  }
  LONG Stored(WORD id)
  {
    // Stays -1 in case the read fails. The check below is an `EXPECT_`, as the fatal form cannot
    // be used in a function that returns a value.
    LONG value = -1;
    EXPECT_TRUE(ui_ReadSetting(session_->current.settings, session_->current.printerData, id, &value)) << id;
    return value;
  }
  // Repeats the selection step alone, without loading values or evaluating options, so that
  // display states a test has set by hand are what the choice is made from.
  void Reselect()
  {
    ASSERT_EQ(sheet_RefreshItemSelections(&context_, items_.data(), static_cast<LONG>(items_.size())), 1);
  }
  void ReopenDriver()
  {
    (void)mdb_CloseDriverContext(state_->driver);
    // Opens a new context on the same printer so that a configuration written after `SetUp` takes
    // effect. Call it before `Bind`, so that the page is bound against the new context and not the
    // closed one.
    state_->driver = mdb_OpenDriverContext(driver_.Printer());
    ASSERT_NE(state_->driver, nullptr);
  }

  std::vector<PageItemRecord> items_;
  PageItemTable table_{};
  ItemContext context_{};
  bool bound_ = false;
};

TEST_F(BoundPage, RecordsAndSharedListsLiveWhileThePageIsBound)
{
  // Another holder of the orientation list (a page bound before) keeps it after this page lets go.
  OptionList* held = nullptr;
  // This takes a reference of the test's own, separate from those the page takes in `Bind`. It is
  // given back by `sheet_ReleaseOptionList` near the end.
  ASSERT_EQ(sheet_AcquireOptionList(page_, sys_GetResourceModule(), state_->driver, kOrientation, 0, nullptr, &held),
            SHEET_LIST_OK);
  Bind({Item(1001, kOrientationAll, 1, CTL_CLASS_PICTURE), Item(1002, kSidesThenOrientation, 2, CTL_CLASS_RADIO)});
  ASSERT_NE(sheet_GetSelectionRecord(page_, &items_[1]), nullptr);
  // One entry for each of the item's two bindings, whether or not it is the active one.
  EXPECT_EQ(sheet_GetSelectionRecord(page_, &items_[1])->entryCount, 2);
  const SettingStateRecord* states = sheet_GetSettingState(page_, kOrientation);
  ASSERT_NE(states, nullptr);
  EXPECT_EQ(states->optionCount, ddm_OptionListCount(held));
  // Compares pointers, not contents: binding 1 of the second item must yield the very list
  // acquired above, which the first item's binding uses too.
  EXPECT_EQ(sheet_GetBindingOptionList(page_, &items_[1], 1), held) << "one list for every binding of a setting";

  // The current value is loaded and found in the list.
  const SettingValue* value = sheet_GetActiveBindingValue(&context_, &items_[0]);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->settingId, kOrientation);
  EXPECT_EQ(ddm_TypedValueAsInt(value->valueType, value->value), uitest::SettingOf(session_->current.settings, 7));
  EXPECT_GE(sheet_GetActiveOptionIndex(page_, &items_[0]), 0);

  ASSERT_EQ(sheet_ReleasePageBindings(&context_, items_.data(), 2), 1);
  // The page was released by hand, so `TearDown` must not release it a second time.
  bound_ = false;
  EXPECT_EQ(sheet_GetSelectionRecord(page_, &items_[0]), nullptr);
  EXPECT_EQ(sheet_GetSettingState(page_, kOrientation), nullptr);
  // The page's references are gone, but the test's own still keeps the list in the cache. The
  // release that follows drops the last one, after which the lookup finds nothing.
  EXPECT_EQ(sheet_FindOptionList(&context_, kOrientation), held);
  EXPECT_EQ(sheet_ReleaseOptionList(page_, kOrientation), 1);
  EXPECT_EQ(sheet_FindOptionList(&context_, kOrientation), nullptr);
}

// The first binding that can be shown becomes active, and stays so while it can.
TEST_F(BoundPage, HiddenFirstBindingLeavesTheSecondActive)
{
  Bind({Item(1002, kSidesThenOrientation, 2, CTL_CLASS_RADIO), Item(1003, kOrientationAll, 1, CTL_CLASS_PICTURE)});
  const PageItemRecord* pair = &items_[0];
  // Both bindings must have a list, so that the steps below differ only in display states and in
  // the binding left active by the step before.
  ASSERT_NE(sheet_GetBindingOptionList(page_, pair, 0), nullptr);
  ASSERT_NE(sheet_GetBindingOptionList(page_, pair, 1), nullptr);
  struct Step {
    const char* name;
    SHORT sides;
    SHORT orientation;
    LONG active;
  };
  // The steps build on each other and cannot be reordered. The first makes binding 1 active; in
  // the second both can be shown, yet 1 stays because it is still acceptable. Disabling the
  // orientation then moves the choice to 0, hiding both leaves none, and state 14 on the sides
  // brings back 0.
  const Step steps[] = {
      {"first hidden", DISPLAY_HIDDEN, 0, 1},
      {"first shown again, the active one still acceptable", 0, 15, 1},
      {"the active one disabled", 0, DISPLAY_DISABLED, 0},
      {"both hidden", DISPLAY_HIDDEN, DISPLAY_HIDDEN, SELECTION_NONE_ACTIVE},
      {"a selectable state", 14, DISPLAY_HIDDEN, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(sheet_SetSettingDisplayState(page_, kSides, s.sides), 1);
    ASSERT_EQ(sheet_SetSettingDisplayState(page_, kOrientation, s.orientation), 1);
    Reselect();
    EXPECT_EQ(sheet_GetActiveBindingIndex(page_, pair), s.active);
  }
  // An item of one binding gets it even when its setting cannot be chosen.
  EXPECT_EQ(sheet_GetSelectionRecord(page_, &items_[1])->activeBinding, 0);

  // The pair follows the orientation item's active setting.
  EXPECT_EQ(sheet_FollowItemBinding(page_, &context_, pair, uitest::kTestPageIndex, 1003), 1);
  // The last step left the sides active and the orientation hidden, so this result comes from
  // following item 1003 and not from the choice by display state.
  EXPECT_EQ(sheet_GetActiveSettingId(page_, pair), kOrientation);
  // No item on the page has this control id, so there is nothing to follow and the answer is 0.
  EXPECT_EQ(sheet_FollowItemBinding(page_, &context_, pair, uitest::kTestPageIndex, 4711), 0);
}

TEST_F(BoundPage, ChangesRefusedBeforeAnyResolution)
{
  // Written before the driver is reopened and the page bound, so that both see the enforced colour
  // mode.
  driver_.WriteConfig("", "ColorMode.default=auto_color", "ColorMode.enforced=gray");
  ReopenDriver();
  Bind({Item(1001, kOrientationAll, 1, CTL_CLASS_PICTURE), Item(1004, kColorModeBinding, 1, CTL_CLASS_COMBO)});
  const SettingValue* orientation = sheet_GetActiveBindingValue(&context_, &items_[0]);
  ASSERT_NE(orientation, nullptr);
  const LONG option = sheet_GetActiveOptionIndex(page_, &items_[0]);
  // The state of the option currently selected serves as a probe: its `detail` is marked here and
  // compared after the calls below.
  ChangeSet* set = sheet_GetOptionState(page_, kOrientation, option);
  ASSERT_NE(set, nullptr);
  set->detail = 0xABCD;  // a resolution would clear it
  BYTE other[8] = {};
  const void* otherValue = ddm_OptionListItemValue(sheet_GetActiveOptionList(page_, &items_[0]), option == 0 ? 1 : 0);
  // Takes the value at index 1 if the current option is 0, otherwise at index 0, so the proposal
  // is a listed value that differs from the current one.
  ASSERT_NE(otherValue, nullptr);
  std::memcpy(other, otherValue, sizeof other);

  // Starts as a non-null dummy so that the null check below proves the call itself cleared the
  // output. It must not be dereferenced or freed.
  WORD* ids = reinterpret_cast<WORD*>(1);
  EXPECT_EQ(sheet_ChangeSettingValue(&context_, &items_[0], orientation, orientation->value, &ids), BIND_SAME_VALUE);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(set->detail, 0xABCDu) << "the same value runs no resolution";

  // A change proposed while another resolves is refused, and the guard is the other change's.
  state_->changeInProgress = 1;
  EXPECT_EQ(sheet_ChangeSettingValue(&context_, &items_[0], orientation, other, &ids), BIND_REFUSED);
  // A refused call must leave the guard as it found it; clearing it here would end the protection
  // of the change still running.
  EXPECT_EQ(state_->changeInProgress, 1u);
  // Dropped by hand, or the calls below would be refused because of the guard and not for the
  // reason they test.
  state_->changeInProgress = 0;

  // The administrator's enforced colour mode stays.
  const SettingValue* colour = sheet_GetActiveBindingValue(&context_, &items_[1]);
  ASSERT_NE(colour, nullptr);
  const LONG before = uitest::SettingOf(session_->current.settings, kColorMode);
  BYTE changed[8] = {};
  // Chosen to differ from the current value (0 becomes 2, anything else becomes 0), as an equal
  // one would be answered with `BIND_SAME_VALUE` before enforcement matters.
  const LONG another = before == 0 ? 2 : 0;
  ASSERT_TRUE(ddm_StoreSettingValue(colour->valueType, changed, &another));
  EXPECT_EQ(sheet_ChangeSettingValue(&context_, &items_[1], colour, changed, &ids), BIND_REFUSED);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(uitest::SettingOf(session_->current.settings, kColorMode), before);
  // The guard must be free after this refusal too, or every later change on the sheet would be
  // refused.
  EXPECT_EQ(state_->changeInProgress, 0u);

  // A value the list does not hold has no option to resolve into.
  BYTE absent[8] = {};
  // The orientation list has two values and 3 is neither. That is answered with `BIND_ERROR`,
  // unlike the guard and enforcement cases, which give `BIND_REFUSED`.
  const LONG three = 3;
  ASSERT_TRUE(ddm_StoreSettingValue(orientation->valueType, absent, &three));
  EXPECT_EQ(sheet_ChangeSettingValue(&context_, &items_[0], orientation, absent, &ids), BIND_ERROR);
  EXPECT_EQ(set->detail, 0xABCDu);
  EXPECT_EQ(sheet_ChangeSettingValue(&context_, &items_[0], nullptr, other, &ids), BIND_ERROR);
  // A missing current value or a missing place for the changed ids is an error, even though the
  // proposed value is a valid one.
  EXPECT_EQ(sheet_ChangeSettingValue(&context_, &items_[0], orientation, other, nullptr), BIND_ERROR);
}

// A typed text reaches a text setting whether or not the model lists texts for it; only a listed text is resolved
// as its option, and the field's capacity holds.
TEST_F(BoundPage, TextSettingsTakeAnyTextTheirFieldHolds)
{
  constexpr WORD kStampName = 297;  // a list of two texts
  constexpr WORD kStampText = 299;  // no list
  // `static`, because the bound records keep a pointer to the array.
  static constexpr SettingBinding kName[] = {{kStampName, BIND_EVAL_ALL_OPTIONS}};
  static constexpr SettingBinding kText[] = {{kStampText, BIND_EVAL_ALL_OPTIONS}};
  Bind({Item(1001, kName, 1, CTL_CLASS_EDIT), Item(1002, kText, 1, CTL_CLASS_EDIT)});
  ASSERT_NE(sheet_GetBindingOptionList(page_, &items_[0], 0), nullptr);
  ASSERT_EQ(sheet_GetBindingOptionList(page_, &items_[1], 0), nullptr);
  // Capacities count characters without the terminating zero: in the cases below 64 characters fit
  // `kStampText` and 65 do not, and 33 are too many for the 32 of `kStampName`. A setting that is
  // not text gives 0.
  EXPECT_EQ(sheet_GetTextSettingChars(kStampName), 32u);
  EXPECT_EQ(sheet_GetTextSettingChars(kStampText), 64u);
  EXPECT_EQ(sheet_GetTextSettingChars(kOrientation), 0u);

  const std::u16string full(64, u'x');
  struct Case {
    const char* name;
    size_t item;
    std::u16string proposed;
    int answer;
    std::u16string stored;
  };
  // The cases run in order on the same stores. "The same text again" needs the text stored by the
  // case before it, and a refused case expects the earlier text: after 65 characters are refused
  // the 64 are still stored, and after 33 are refused "Draft" is.
  const Case cases[] = {
      {"a text without a list", 1, u"Typed text", BIND_CHANGED, u"Typed text"},
      {"the same text again", 1, u"Typed text", BIND_SAME_VALUE, u"Typed text"},
      {"a text filling the field", 1, full, BIND_CHANGED, full},
      {"one character more", 1, full + u"y", BIND_REFUSED, full},
      {"an empty text", 1, u"", BIND_CHANGED, u""},
      {"a text the list does not hold", 0, u"My stamp", BIND_CHANGED, u"My stamp"},
      {"a text of the list", 0, u"Draft", BIND_CHANGED, u"Draft"},
      {"longer than the name's field", 0, std::u16string(33, u'n'), BIND_REFUSED, u"Draft"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageItemRecord* item = &items_[c.item];
    const WORD id = item->bindings[0].settingId;
    // Reloads the item so that the value passed as current is the text the previous case left in
    // the store.
    ASSERT_EQ(sheet_ReloadItemValue(&context_, item), 1);
    const SettingValue* value = sheet_GetActiveBindingValue(&context_, item);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->valueType, DDM_WSTR);
    const WCHAR* pointer = c.proposed.c_str();
    BYTE slot[8] = {};
    // For a text setting the slot holds a pointer to the characters, not the characters
    // themselves, so `c.proposed` has to stay alive during the call.
    std::memcpy(slot, &pointer, sizeof pointer);
    WORD* ids = nullptr;
    EXPECT_EQ(sheet_ChangeSettingValue(&context_, item, value, slot, &ids), c.answer);
    std::vector<WORD> changed;
    // The returned ids end with a zero and belong to the caller, who frees them with `GlobalFree`.
    // A refused or unchanged text may leave the pointer null, which the loop accepts.
    for (const WORD* p = ids; p != nullptr && *p != 0; ++p) changed.push_back(*p);
    if (ids != nullptr) GlobalFree(ids);
    // The two sides must agree: the setting's own id is listed when the answer is `BIND_CHANGED`
    // and absent otherwise.
    EXPECT_EQ(c.answer == BIND_CHANGED, std::find(changed.begin(), changed.end(), id) != changed.end());
    EXPECT_EQ(ui_ReadTextSetting(session_->current.settings, id, 200), c.stored);
    EXPECT_EQ(state_->changeInProgress, 0u);
  }
}

// A refresh reloads the values written behind the page, finds their options again and tells every item which
// settings changed.
std::vector<std::vector<WORD>> g_refreshes;
// An item handler that records the ids of each refresh message and ignores other messages.
// `lParam` points to a zero-terminated list of ids; they are copied into `g_refreshes` so that the
// test does not depend on how long the list lives. A null pointer is recorded as an empty list.
LONG_PTR RefreshRecorder(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord*, const void*)
{
  if (message == PAGE_MSG_REFRESH) {
    EXPECT_EQ(context->message, static_cast<LONG>(PAGE_MSG_REFRESH));
    std::vector<WORD> ids;
    for (const WORD* id = reinterpret_cast<const WORD*>(lParam); id != nullptr && *id != 0; ++id) ids.push_back(*id);
    g_refreshes.push_back(ids);
  }
  return 0;
}

TEST_F(BoundPage, RefreshReloadsValuesAndReevaluatesTheCurrentOption)
{
  // The record is global and outlives a test, so a repeated run would otherwise still hold the
  // earlier entries.
  g_refreshes.clear();
  PageItemRecord picture = Item(1001, kOrientationAll, 1, CTL_CLASS_PICTURE);
  // Set before `Bind` moves the records into `items_`. The copies item gets no handler, so one
  // refresh of the page adds one entry.
  picture.handler = RefreshRecorder;
  Bind({picture, Item(1005, kCopiesBinding, 1, CTL_CLASS_EDIT)});
  const LONG before = sheet_GetActiveOptionIndex(page_, &items_[0]);
  ASSERT_GE(before, 0);
  const LONG after = before == 0 ? 1 : 0;
  const OptionList* list = sheet_GetActiveOptionList(page_, &items_[0]);
  // Writes straight to the store, so the page still holds the old value and option index until it
  // is refreshed.
  SetStored(kOrientation, ddm_TypedValueAsInt(list->valueType, ddm_OptionListItemValue(list, after)));
  ChangeSet* current = sheet_GetOptionState(page_, kOrientation, after);
  ChangeSet* untouched = sheet_GetOptionState(page_, kOrientation, before);
  ASSERT_NE(current, nullptr);
  ASSERT_NE(untouched, nullptr);
  // Marked after `Bind`, whose evaluation covers every option. A mark that has vanished after the
  // refresh shows that the option was evaluated again.
  current->detail = 0x5151;
  untouched->detail = 0x5151;

  const WORD changed[] = {kOrientation, 0};
  EXPECT_EQ(sheet_RefreshPage(&context_, changed), 1);
  EXPECT_EQ(sheet_GetActiveOptionIndex(page_, &items_[0]), after);
  EXPECT_EQ(ddm_TypedValueAsInt(sheet_GetActiveBindingValue(&context_, &items_[0])->valueType,
                                sheet_GetActiveBindingValue(&context_, &items_[0])->value),
            Stored(kOrientation));
  EXPECT_NE(current->detail, 0x5151u) << "the current option is evaluated again";
  EXPECT_EQ(untouched->detail, 0x5151u) << "the others only at set-active";
  // Exactly one entry: binding and loading send no refresh message, and `sheet_RefreshPage` passes
  // on the ids it was given.
  EXPECT_EQ(g_refreshes, (std::vector<std::vector<WORD>>{{kOrientation}}));
}

TEST_F(BoundPage, EvaluationByListShapeAndMode)
{
  Bind({Item(1001, kOrientationAll, 1, CTL_CLASS_PICTURE), Item(1005, kCopiesBinding, 1, CTL_CLASS_EDIT)});
  void* settings = session_->current.settings;
  void* printerData = session_->current.printerData;
  const OptionList* orientation = sheet_GetActiveOptionList(page_, &items_[0]);
  const OptionList* copies = sheet_GetActiveOptionList(page_, &items_[1]);
  ASSERT_NE(copies, nullptr);
  // The cases below rely on this: the copies are described by a range with a step and not by a
  // list of single options.
  ASSERT_EQ(copies->shape, DDM_SHAPE_RANGE_STEP);
  struct Case {
    const char* name;
    const PageItemRecord* item;
    WORD id;
    const OptionList* list;
    int mode;
    int answer;
  };
  // Mode 3 appears twice to show the order of the checks. With the orientation's list it fails
  // with 0, while the copies' range answers 1, as there are no options to evaluate and the mode
  // does not matter. A null list, or an id such as 9 that no bound item uses, gives 0 even with a
  // valid mode.
  const Case cases[] = {
      {"every option", &items_[0], kOrientation, orientation, BIND_EVALUATE_ALL, 1},
      {"current option", &items_[0], kOrientation, orientation, BIND_EVALUATE_CURRENT, 1},
      {"unknown mode", &items_[0], kOrientation, orientation, 3, 0},
      {"a range has no options", &items_[1], kCopies, copies, 3, 1},
      {"no list", &items_[0], kOrientation, nullptr, BIND_EVALUATE_ALL, 0},
      {"no state record", &items_[0], 9, orientation, BIND_EVALUATE_ALL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sheet_EvaluateBindingStates(page_, settings, printerData, c.item, c.id, DDM_SHORT, c.list, 0, c.mode,
                                          nullptr),
              c.answer);
  }
}

// A click on a picture moves to the next option that can be chosen; with none the value stays.
TEST_F(BoundPage, PictureCycleWithoutAReachableOption)
{
  constexpr LONG kPicture = 1001;
  Bind({Item(kPicture, kOrientationAll, 1, CTL_CLASS_PICTURE)});
  const LONG current = sheet_GetActiveOptionIndex(page_, &items_[0]);
  ASSERT_GE(current, 0);
  // The list has two options, so blocking this one leaves the click nowhere to go.
  const LONG other = current == 0 ? 1 : 0;
  const LONG before = uitest::SettingOf(session_->current.settings, kOrientation);
  struct Case {
    const char* name;
    SHORT setting;
    SHORT otherOption;
    INT_PTR answer;
  };
  // An unreachable option still answers 1, while a disabled setting answers 0. In all three cases
  // the value stays and no change is reported.
  for (const Case& c : {Case{"the other option hidden", 0, DISPLAY_HIDDEN, 1},
                        Case{"the other option disabled", 0, DISPLAY_DISABLED, 1},
                        Case{"the setting disabled", DISPLAY_DISABLED, 0, 0}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(sheet_SetSettingDisplayState(page_, kOrientation, c.setting), 1);
    ASSERT_EQ(sheet_SetOptionDisplayState(page_, kOrientation, other, c.otherOption), 1);
    // A new context for each case, so that the status and ids checked below cannot be left over
    // from an earlier one.
    ItemContext context{};
    ASSERT_EQ(sheet_InitItemContext(&context, page_, nullptr, uitest::kTestPageIndex, 0, PAGE_KIND_SUBDIALOG), 1);
    EXPECT_EQ(sheet_CycleItemOption(&context, &items_[0]), c.answer);
    EXPECT_EQ(context.changeStatus, 0);
    EXPECT_EQ(context.changedIds, nullptr);
    // The same through the page's picture-clicked message.
    EXPECT_EQ(uitest::TestPageProc<PAGE_KIND_SUBDIALOG>(page_, PAGE_MSG_PICTURE_CLICKED, kPicture, 0), c.answer);
    // Checked after both routes, the direct call and the page message, so neither may have moved
    // the value.
    EXPECT_EQ(uitest::SettingOf(session_->current.settings, kOrientation), before);
  }
  EXPECT_EQ(uitest::TestPageProc<PAGE_KIND_SUBDIALOG>(page_, PAGE_MSG_PICTURE_CLICKED, 4711, 0), 1) << "no item";
}

// Restore defaults resets the page's eligible bindings only: not the page-level item, not items flagged 2.
TEST_F(BoundPage, ResetSkipsPageLevelAndUncollectedItems)
{
  // Read before anything is changed, so the copies as the sheet opened with them serve as the
  // default.
  const LONG defaultCopies = uitest::SettingOf(session_->current.settings, kCopies);
  // Three items share the copies binding, but only 1010 is eligible: 1011 carries the flag and the
  // third has no control id. Item 1012 has no binding at all. The copies must therefore be listed
  // once in the result.
  std::vector<PageItemRecord> items{Item(1010, kCopiesBinding, 1, CTL_CLASS_EDIT),
                                    Item(1011, kCopiesBinding, 1, CTL_CLASS_EDIT, &kNotCollected),
                                    Item(PAGE_NONE, kCopiesBinding, 1, 0), Item(1012, nullptr, 0, CTL_CLASS_PUSH_BUTTON),
                                    Item(1014, kOrientationAll, 1, CTL_CLASS_PICTURE),
                                    Item(1015, kColorModeBinding, 1, CTL_CLASS_COMBO)};
  // Orientation goes back through the constraint engine and the front end; the colour mode, already at its
  // default, is not reset and so not listed.
  std::vector<WORD> expected{kCopies, kOrientation};
#if defined(MIREL_BUILD_FAX)
  items.push_back(Item(1013, kFaxKindBinding, 1, CTL_CLASS_COMBO));
  expected.push_back(BIND_SETTING_FAX_KIND);
  // With these two settings at 0 and 1 the reset computes kind 2, so starting the kind at 0 makes
  // its effect visible.
  SetStored(4125, 0);
  SetStored(4142, 1);
  SetStored(BIND_SETTING_FAX_KIND, 0);
#endif
  Bind(items);
  const LONG defaultOrientation = Stored(kOrientation);
  uitest::SetSetting(session_->current.settings, kCopies, defaultCopies + 4);
  // Picks the other of the two orientation values, so the reset has a real change to undo.
  SetStored(kOrientation, defaultOrientation == 1 ? 2 : 1);
  WORD type = 0;
  LONG size = 0;
  BYTE colourDefault[kDdmValueSlotBytes] = {};
  ASSERT_EQ(ddm_GetSettingDefault(state_->driver, kColorMode, &type, &size, colourDefault), DDM_DEFAULT_FOUND);
  // Set to its default explicitly, whatever the sheet opened with, so that the reset finds nothing
  // to change for it.
  SetStored(kColorMode, ddm_TypedValueAsInt(type, colourDefault));
  // The count is of eligible bindings, not of settings that will change: 1010, 1014 and 1015 make
  // 3, one more than the two expected ids, because the colour mode counts too. The fax build adds
  // one to both sides.
  EXPECT_EQ(sheet_CountPageBindings(&context_), static_cast<LONG>(expected.size()) + 1);

  LONG count = -1;
  WORD* ids = nullptr;
  ASSERT_EQ(sheet_ResetPageSettings(&context_, context_.settings, context_.printerData, &count, &ids), 1);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(std::vector<WORD>(ids, ids + count), expected);
  // `count` leaves out the closing zero, so the array has `count` + 1 elements. The caller frees
  // it.
  EXPECT_EQ(ids[count], 0);
  GlobalFree(ids);
  EXPECT_EQ(uitest::SettingOf(session_->current.settings, kCopies), defaultCopies);
  EXPECT_EQ(Stored(kOrientation), defaultOrientation);
#if defined(MIREL_BUILD_FAX)
  EXPECT_EQ(Stored(BIND_SETTING_FAX_KIND), 2);
#endif
  // The place for the count is required; without it the call answers 0.
  EXPECT_EQ(sheet_ResetPageSettings(&context_, context_.settings, context_.printerData, nullptr, &ids), 0);
}

#if defined(MIREL_BUILD_FAX)
// Calls the reset directly on the session's stores, without binding a page.
TEST_F(BoundPage, FaxKindResetFollowsTheDirectAndAddressSettings)
{
  struct Case {
    LONG direct;
    LONG address;
    LONG kind;
  };
  // A direct setting of 1 gives kind 0. With direct at 0 the address setting decides: 1 gives 2
  // and 0 gives 1. Each expected kind differs from the one before, so from the second row on a
  // reset that left the stored kind alone would be noticed.
  for (const Case& c : {Case{1, 1, 0}, Case{0, 1, 2}, Case{0, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.direct << " " << c.address);
    SetStored(4125, c.direct);
    SetStored(4142, c.address);
    EXPECT_EQ(sheet_ResetSetting1794(session_->current.settings, session_->current.printerData), 1);
    EXPECT_EQ(Stored(BIND_SETTING_FAX_KIND), c.kind);
  }
  // Without stores there is nothing to reset, and the answer is 0.
  EXPECT_EQ(sheet_ResetSetting1794(nullptr, nullptr), 0);
}
#endif

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
