// The control classes on a page of the sample printer: display states per class, check boxes, radio groups,
// labels, edit boxes (numbers, fixed point, units, protected texts, warnings, cancel), lists and combo boxes
// (hidden options, the row of string 391, equal labels, cycling, entry heights) and the position classes
// (offset ranges, direction, the typed buddy value, refusals, 32-bit ranges). Built into both UI builds' tests.
#include <cstring>
#include <string>
#include <vector>

#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/text_format.h"
#include "tests/ui/handler_page.h"
#include "tests/ui/sample_driver.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_accessors.h"
#include "win/commctrl.h"
#include "win/text.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

constexpr WORD kCopies = 12;       // a range (shape 4)
constexpr WORD kOrientation = 7;   // two options
constexpr WORD kColourMode = 270;  // three options
constexpr WORD kOnOff = 274;       // two options, current 0
constexpr WORD kTextSetting = 5129;
constexpr WORD kSides = 13;       // five options the configuration does not show or hide

constexpr SettingBinding kCopiesBinding[] = {{kCopies, 0}};
constexpr SettingBinding kOrientationBinding[] = {{kOrientation, BIND_EVAL_ALL_OPTIONS}};
constexpr SettingBinding kColourBinding[] = {{kColourMode, BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT}};
constexpr SettingBinding kOnOffBinding[] = {{kOnOff, 0}};
constexpr SettingBinding kRowBindings[] = {{kSides, 0}, {kOnOff, 0}};
constexpr SettingBinding kTextBinding[] = {{kTextSetting, 0}};
constexpr SettingBinding kSidesBinding[] = {{kSides, 0}};

struct Control {
  LONG id;
  std::u16string className;
  DWORD style;
};

PageItemRecord Item(LONG control, const SettingBinding* bindings, LONG count, WORD controlClass, const void* data)
{
  return PageItemRecord{control, count, bindings, controlClass, nullptr, data, PAGE_NONE, PAGE_NONE, nullptr};
}

std::u16string Text(HWND control)
{
  WCHAR buffer[256] = {};
  GetWindowTextW(control, buffer, 256);
  return buffer;
}

class ControlPage : public uitest::HandlerPage {
 protected:
  void TearDown() override
  {
    if (bound_) (void)Notify(PSN_APPLY);  // the page is released: its records and images go
    plat_SetDpi(USER_DEFAULT_SCREEN_DPI);
    HandlerPage::TearDown();
  }
  // The page with its controls (of mixed classes, one under the other) and items, bound as set-active binds it
  // (values, every option's state).
  void Open(std::vector<PageItemRecord> items, const std::vector<Control>& controls)
  {
    std::vector<uitest::PlacedControl> placed;
    LONG y = 0;
    for (const Control& c : controls) {
      placed.push_back({c.id, c.className, c.style, {4, y, 80, 12}});
      y += 14;
    }
    HandlerPage::Open(std::move(items), placed);
    const auto count = static_cast<LONG>(items_.size());
    ASSERT_EQ(sheet_EvaluateItemOptionStates(&context_, items_.data(), count, BIND_EVALUATE_ALL, nullptr), 1);
    Reload();
  }
  void Reload()
  {
    const auto count = static_cast<LONG>(items_.size());
    ASSERT_EQ(sheet_LoadBindingValues(&context_, items_.data(), count), 1);
    ASSERT_EQ(sheet_RefreshItemSelections(&context_, items_.data(), count), 1);
  }
  // A page-wide notification to every item, as the lifecycle broadcasts it; the broadcast's answer.
  LONG_PTR Notify(UINT code, WPARAM wParam = 0)
  {
    NMHDR header{dialog_, 0, code};
    context_.message = WM_NOTIFY;
    return sheet_BroadcastToItems(&context_, WM_NOTIFY, wParam, reinterpret_cast<LPARAM>(&header), items_.data(),
                                  static_cast<LONG>(items_.size()), 0);
  }
  INT_PTR Scroll(UINT message, LONG control, WORD code, WORD position = 0)
  {
    return uitest::TestPageProc<PAGE_KIND_SUBDIALOG>(dialog_, message, MAKEWPARAM(code, position),
                                                     reinterpret_cast<LPARAM>(Window(control)));
  }
  HWND Window(LONG control) { return GetDlgItem(dialog_, control); }
  // The administrator enforces grey output: every change of the colour mode is refused.
  void EnforceColourMode()
  {
    driver_.WriteConfig("", "ColorMode.default=auto_color", "ColorMode.enforced=gray");
    (void)mdb_CloseDriverContext(state_->driver);
    state_->driver = mdb_OpenDriverContext(driver_.Printer());
    ASSERT_NE(state_->driver, nullptr);
    context_.driver = state_->driver;
  }
  OptionList* List(WORD id) { return sheet_FindOptionList(&context_, id); }

};

struct Shown {
  bool visible;
  bool enabled;
  bool readOnly;
};

Shown Look(HWND control)
{
  return {(GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0, IsWindowEnabled(control) != FALSE,
          (GetWindowLongW(control, GWL_STYLE) & ES_READONLY) != 0};
}

// The display-state table of the three forms, applied through the items of a bound page.
TEST_F(ControlPage, DisplayStatesPerClass)
{
  static EditSpec copiesEdit{EDIT_FLAG_NUMBER, 3, nullptr, nullptr, 0xFF, nullptr};
  static const EditSpec* copiesCell = &copiesEdit;
  static const ListSpec combo{LIST_KIND_OPTIONS, 0, 0, 0, nullptr, nullptr, nullptr};
  Open({Item(1001, kOnOffBinding, 1, CTL_CLASS_CHECK_BOX, nullptr), Item(1002, kSidesBinding, 1, CTL_CLASS_COMBO, &combo),
        Item(1003, kCopiesBinding, 1, CTL_CLASS_EDIT, &copiesCell)},
       {{1001, u"BUTTON", BS_AUTOCHECKBOX}, {1002, u"COMBOBOX", CBS_DROPDOWNLIST}, {1003, u"EDIT", 0}});
  struct Case {
    SHORT state;
    Shown check, combo, edit;
  };
  const Case cases[] = {
      {0, {true, true, false}, {true, true, false}, {true, true, false}},
      {1, {true, false, false}, {true, false, false}, {true, false, false}},
      {6, {false, false, false}, {false, false, false}, {false, false, false}},
      {14, {true, true, false}, {true, false, false}, {true, true, true}},
      {15, {true, false, false}, {true, false, false}, {true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state);
    for (WORD id : {kOnOff, kSides, kCopies}) ASSERT_EQ(sheet_SetSettingDisplayState(dialog_, id, c.state), 1);
    for (const PageItemRecord& item : items_) {
      SHORT state = -1;
      EXPECT_EQ(ctl_ApplyItemState(dialog_, &item, &state), 1);
      EXPECT_EQ(state, c.state) << item.controlId;
    }
    const Shown check = Look(Window(1001));
    const Shown combo = Look(Window(1002));
    const Shown edit = Look(Window(1003));
    EXPECT_EQ(check.visible, c.check.visible);
    EXPECT_EQ(check.enabled, c.check.enabled);
    EXPECT_EQ(combo.visible, c.combo.visible);
    EXPECT_EQ(combo.enabled, c.combo.enabled);
    EXPECT_EQ(edit.visible, c.edit.visible);
    EXPECT_EQ(edit.enabled, c.edit.enabled);
    EXPECT_EQ(edit.readOnly, c.edit.readOnly);
  }
  EXPECT_EQ(ctl_ShowByState(nullptr, 0), 0);
}

// A status control shows the evaluated state; without edit permission anything but shown or hidden is dimmed.
TEST_F(ControlPage, StatusFollowsEvaluationAndPermission)
{
  Open({Item(1001, kColourBinding, 1, CTL_CLASS_STATUS, nullptr)}, {{1001, u"STATIC", 0}});
  for (DWORD mayEdit : {1u, 0u}) {
    SCOPED_TRACE(mayEdit);
    state_->mayEdit = mayEdit;
    Notify(PSN_SETACTIVE);
      EXPECT_TRUE(IsWindowVisible(Window(1001)));
    EXPECT_TRUE(IsWindowEnabled(Window(1001))) << "state 0 stays enabled";
  }
}

TEST_F(ControlPage, CheckBoxShowsOptionZeroCheckedAndProposesOnClick)
{
  Open({Item(1001, kColourBinding, 1, CTL_CLASS_CHECK_BOX, nullptr)}, {{1001, u"BUTTON", BS_AUTOCHECKBOX}});
  const LONG option = sheet_GetActiveOptionIndex(dialog_, &items_[0]);
  ASSERT_GE(option, 0);
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(plat_GetCheck(Window(1001)), option == 0 ? 1 : 0);

  // A refused change (the administrator enforces the setting) shows the unchanged setting again.
  EnforceColourMode();
  const LONG before = Stored(kColourMode);
  ASSERT_TRUE(plat_Click(Window(1001)));
  EXPECT_EQ(Stored(kColourMode), before);
  EXPECT_EQ(plat_GetCheck(Window(1001)), option == 0 ? 1 : 0);
}

// A click on a check box whose current option is 1 proposes option 0; the page is refreshed from the result.
TEST_F(ControlPage, CheckBoxClickChangesTheSetting)
{
  Open({Item(1001, kOrientationBinding, 1, CTL_CLASS_CHECK_BOX, nullptr)}, {{1001, u"BUTTON", BS_AUTOCHECKBOX}});
  OptionList* list = List(kOrientation);
  ASSERT_NE(list, nullptr);
  const LONG first = ddm_TypedValueAsInt(list->valueType, ddm_OptionListItemValue(list, 0));
  const LONG second = ddm_TypedValueAsInt(list->valueType, ddm_OptionListItemValue(list, 1));
  SetStored(kOrientation, second);
  Reload();
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(plat_GetCheck(Window(1001)), 0);
  ASSERT_TRUE(plat_Click(Window(1001)));
  EXPECT_EQ(Stored(kOrientation), first);
  EXPECT_EQ(plat_GetCheck(Window(1001)), 1);
}

// The value icon's control is sized to one system icon at the first activation and given back at release.
TEST_F(ControlPage, ValueIconSubclassLivesFromActivationToRelease)
{
  static const ValueIconSpec spec{1, 1, 0};
  Open({Item(1001, kColourBinding, 1, CTL_CLASS_VALUE_ICON, &spec)}, {{1001, u"STATIC", SS_ICON}});
  const LONG_PTR original = GetWindowLongPtrW(Window(1001), GWLP_WNDPROC);
  Notify(PSN_SETACTIVE);
  RECT client{};
  ASSERT_TRUE(GetClientRect(Window(1001), &client));
  EXPECT_EQ(client.right - client.left, GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(client.bottom - client.top, GetSystemMetrics(SM_CYICON));
  EXPECT_EQ(GetWindowLongPtrW(Window(1001), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&ctl_ValueIconWndProc));
  UpdateWindow(Window(1001));  // paints through the subclass
  const ValueIconSpec* asked = nullptr;
  EXPECT_EQ(uitest::TestPageProc<PAGE_KIND_SUBDIALOG>(dialog_, PAGE_MSG_ITEM_2530, 1001,
                                                      reinterpret_cast<LPARAM>(&asked)),
            0);
  EXPECT_EQ(asked, &spec);
  Notify(PSN_RESET);
  EXPECT_EQ(GetWindowLongPtrW(Window(1001), GWLP_WNDPROC), original);
}

TEST_F(ControlPage, RadioGroupRefusalRechecksTheUnchangedButton)
{
  static const LONG buttons[] = {1001, 1002, 1003};
  static const RadioGroupSpec group{3, buttons};
  Open({Item(1001, kColourBinding, 1, CTL_CLASS_RADIO, &group), Item(1002, kColourBinding, 1, CTL_CLASS_RADIO, &group),
        Item(1003, kColourBinding, 1, CTL_CLASS_RADIO, &group)},
       {{1001, u"BUTTON", BS_AUTORADIOBUTTON}, {1002, u"BUTTON", BS_AUTORADIOBUTTON}, {1003, u"BUTTON", BS_AUTORADIOBUTTON}});
  Notify(PSN_SETACTIVE);
  const LONG current = sheet_GetActiveOptionIndex(dialog_, &items_[0]);
  ASSERT_GE(current, 0);
  for (LONG i = 0; i < 3; ++i) EXPECT_EQ(plat_GetCheck(Window(buttons[i])), i == current ? 1 : 0) << i;

  EnforceColourMode();
  const LONG other = (current + 1) % 3;
  // The user's click checks the other button; the refusal puts the check back.
  CheckDlgButton(dialog_, buttons[current], BST_UNCHECKED);
  CheckDlgButton(dialog_, buttons[other], BST_CHECKED);
  const LONG before = Stored(kColourMode);
  EXPECT_EQ(Command(buttons[other], BN_CLICKED), 0);
  EXPECT_EQ(Stored(kColourMode), before);
  for (LONG i = 0; i < 3; ++i) EXPECT_EQ(plat_GetCheck(Window(buttons[i])), i == current ? 1 : 0) << i;
  // An unchecked button proposes nothing.
  EXPECT_EQ(Command(buttons[other], BN_CLICKED), 1);
}

TEST(ControlTexts, LabelAndDescriptionOfAnOptionText)
{
  struct Case {
    const char* name;
    const char16_t* text;
    const char16_t* label;
    const char16_t* description;  // null: none
  };
  const Case cases[] = {
      {"label and description", u"Fine\rMore detail", u"Fine", u"More detail"},
      {"the last carriage return splits", u"A\rB\rC", u"A\rB", u"C"},
      {"no carriage return", u"Plain", u"Plain", nullptr},
      {"empty description", u"Name\r", u"Name", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR label[32];
    ctl_OptionLabel(c.text, label, 32);
    EXPECT_EQ(std::u16string(label), c.label);
    const LPCWSTR description = ctl_OptionDescription(c.text);
    if (c.description == nullptr) {
      EXPECT_EQ(description, nullptr);
    } else {
      ASSERT_NE(description, nullptr);
      EXPECT_EQ(std::u16string(description), c.description);
    }
  }
  WCHAR small[3];
  ctl_OptionLabel(u"Longer\rX", small, 3);
  EXPECT_EQ(std::u16string(small), u"Lo") << "cut to the buffer";
}

TEST_F(ControlPage, ValueLabelShowsTheWholeTextAndDescriptionTheTail)
{
  static const ValueLabelSpec whole{VALUE_LABEL_OPTION_TEXT, PAGE_NONE};
  static const DescriptionSpec follows{1001};
  Open({Item(1001, kColourBinding, 1, CTL_CLASS_VALUE_LABEL, &whole),
        Item(1002, kColourBinding, 1, CTL_CLASS_DESCRIPTION, &follows)},
       {{1001, u"STATIC", 0}, {1002, u"STATIC", 0}});
  OptionList* list = List(kColourMode);
  ASSERT_NE(list, nullptr);
  const LONG current = sheet_GetActiveOptionIndex(dialog_, &items_[0]);
  ASSERT_GE(current, 0);
  // The option's text made of a label and a description.
  OptionItem* option = ddm_OptionListItem(list, current);
  ASSERT_NE(option, nullptr);
  WCHAR* saved = option->text;
  WCHAR composed[] = u"Colour\rPrints in colour";
  option->text = composed;
  SetWindowTextW(Window(1002), u"old");
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(Text(Window(1001)), u"Colour\rPrints in colour");
  EXPECT_EQ(Text(Window(1002)), u"Prints in colour");
  WCHAR plain[] = u"Colour";
  option->text = plain;
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(Text(Window(1002)), u"") << "a text without a carriage return clears the description";
  option->text = saved;
}

// ---- Edit boxes ----

class EditPage : public ControlPage {
 protected:
  // The copies edit, and a plain edit box after it to move the focus to.
  void OpenCopies(const EditSpec* spec)
  {
    cell_ = spec;
    Open({Item(1001, kCopiesBinding, 1, CTL_CLASS_EDIT, &cell_)},
         {{1001, u"EDIT", ES_AUTOHSCROLL}, {1002, u"EDIT", ES_AUTOHSCROLL}});
    Notify(PSN_SETACTIVE);
  }
  // Message boxes answered OK, each taking the focus as a real box does (the edit box loses it while the box is
  // on screen); a faulty class would open box after box, so the focus is taken only from the first few.
  static int TakeFocusAndAnswerOk(void* context, HWND, LPCWSTR, LPCWSTR, UINT)
  {
    auto* shown = static_cast<int*>(context);
    if (++*shown <= 4) SetFocus(nullptr);
    return IDOK;
  }
  void AnswerBoxesTakingTheFocus()
  {
    plat_ResetMessageBoxes();
    boxesShown_ = 0;
    plat_SetMessageBoxHandler(TakeFocusAndAnswerOk, &boxesShown_);
  }
  const EditSpec* cell_ = nullptr;
  int boxesShown_ = 0;
};

TEST_F(EditPage, NumbersShowCommitAndRefuseLetters)
{
  static NumberFormat format{0, 0};
  static EditSpec spec{EDIT_FLAG_NUMBER | EDIT_FLAG_NO_SIGN, 3, nullptr, &format, 0xFF, nullptr};
  SetStored(kCopies, 3);
  OpenCopies(&spec);
  EXPECT_EQ(Text(Window(1001)), u"3");

  // A valid number is stored when the box is left.
  SetWindowTextW(Window(1001), u"7");
  Command(1001, EN_KILLFOCUS);
  EXPECT_EQ(Stored(kCopies), 7);

  // Letters are never stored. Typed and left for the next box: the range message once, though its box takes
  // the focus from the edit box, and the stored value shown again.
  AnswerBoxesTakingTheFocus();
  SetFocus(Window(1001));
  SetWindowTextW(Window(1001), u"ab");
  SetFocus(Window(1002));
  EXPECT_EQ(plat_GetMessageBoxCount(), 1u) << "the range message only";
  EXPECT_EQ(Text(Window(1001)), u"7");
  EXPECT_EQ(Stored(kCopies), 7);

  // Typed and the page left: the range message once, the page kept, the stored value shown with the focus back.
  AnswerBoxesTakingTheFocus();
  SetFocus(Window(1001));
  SetWindowTextW(Window(1001), u"ab");
  EXPECT_EQ(Notify(PSN_KILLACTIVE), 1);
  EXPECT_EQ(plat_GetMessageBoxCount(), 1u) << "the range message only";
  EXPECT_EQ(Text(Window(1001)), u"7");
  EXPECT_EQ(GetFocus(), Window(1001));
  EXPECT_EQ(Stored(kCopies), 7);

  // While Cancel runs, leaving checks and stores nothing.
  Notify(PSN_SETACTIVE);
  plat_ResetMessageBoxes();
  SetWindowTextW(Window(1001), u"zz");
  context_.actionInProgress = BUTTON_ACTION_CANCEL;
  EXPECT_EQ(Notify(PSN_KILLACTIVE), 0);
  context_.actionInProgress = 0;
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  EXPECT_EQ(Stored(kCopies), 7);
  EXPECT_EQ(ctl_GetEditTextRecord(&context_, &items_[0]), nullptr) << "the record goes with the page";
}

TEST(EditParsing, FixedPointTexts)
{
  struct Case {
    const char* text;
    WORD digits;
    WORD flags;
    int ok;
    LONG value;
  };
  const Case cases[] = {
      {"1.2", 1, 0, 1, 12},
      {"1.25", 1, 0, 0, 0},                             // more decimals than shown
      {"1.25", 1, EDIT_FLAG_LENIENT, 1, 12},            // cut, not rounded
      {"-0.5", 1, 0, 1, -5},
      {"3", 2, 0, 1, 300},
      {"1.2.3", 1, EDIT_FLAG_LENIENT, 0, 0},            // a second separator
      {"1a", 1, 0, 0, 0},
      {"", 1, 0, 0, 0},
      {"2.37", 2, EDIT_FLAG_ROUND_HALF, 1, 207},        // first decimal 3 -> 0
      {"2.77", 2, EDIT_FLAG_ROUND_HALF, 1, 257},        // 7 -> 5
      {"2.57", 2, EDIT_FLAG_ROUND_HALF, 1, 257},
      {"99999999999", 0, 0, 0, 0},                      // beyond 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " digits " << c.digits << " flags " << c.flags);
    LONG value = 0;
    EXPECT_EQ(ctl_ParseFixedPoint(c.text, c.digits, c.flags, &value), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

// The page's unit: whole values, low words, and the digits and fixed-point flag rewritten.
TEST_F(EditPage, UnitConversions)
{
  Open({}, {});
  EditSpecCopy unit{{EDIT_FLAG_NUMBER | EDIT_FLAG_PAGE_UNIT, 8, nullptr, nullptr, 0xFF, nullptr}, {0, 0}};
  unit.spec.numberFormat = &unit.format;
  struct Case {
    const char* name;
    SHORT unit;
    WORD id;
    int direction;
    LONG value;
    int dependent;
    LONG out;
    WORD digits;
  };
  const Case cases[] = {
      {"460 in inches, stored to shown", 1, 460, 2, 2100, 1, 827, 2},
      {"460 in inches, shown to stored", 1, 460, 1, 827, 1, 2101, 2},
      {"460 in millimetres", 0, 460, 2, 2100, 1, 2100, 1},
      {"470 keeps its high word", 1, 470, 2, 0x00030000 | 254, 1, 0x00030000 | 100, 2},
      {"1863 low word only", 1, 1863, 1, 0x00070000 | 100, 1, 0x00070000 | 254, 2},
      {"a setting of no unit", 1, 12, 2, 5, 0, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->displayUnit = c.unit;
    LONG out = -1;
    EXPECT_EQ(ctl_ConvertEditUnits(dialog_, c.direction, c.id, DDM_LONG, c.value, &out, &unit), c.dependent);
    EXPECT_EQ(out, c.out);
    if (c.dependent) {
      EXPECT_EQ(unit.format.decimalDigits, c.digits);
    }
  }
  // Settings 268, 269 and 324 turn the fixed-point flag on in inches and off in millimetres.
  state_->displayUnit = 1;
  LONG out = 0;
  EXPECT_EQ(ctl_ConvertEditUnits(dialog_, 2, 268, DDM_LONG, 10, &out, &unit), 1);
  EXPECT_NE(unit.spec.flags & EDIT_FLAG_FIXED_POINT, 0);
  state_->displayUnit = 0;
  EXPECT_EQ(ctl_ConvertEditUnits(dialog_, 2, 268, DDM_LONG, 10, &out, &unit), 1);
  EXPECT_EQ(unit.spec.flags & EDIT_FLAG_FIXED_POINT, 0);
}

// Texts: the protected form is shown decoded and proposed encoded; the shown text is masked.
LONG_PTR g_proposedCalls = 0;
std::u16string g_proposed;
LONG CaptureProposal(ItemContext*, UINT, const PageItemRecord*, const EditSpec*, const void* value, LONG_PTR)
{
  const WCHAR* text = nullptr;
  std::memcpy(&text, value, sizeof text);
  g_proposed = text != nullptr ? text : u"";
  ++g_proposedCalls;
  return 3;  // stop here
}

TEST_F(EditPage, ProtectedTextsRoundTrip)
{
  static EditSpec spec{EDIT_FLAG_TEXT | EDIT_FLAG_PROTECTED | EDIT_FLAG_LENIENT | 0x0400, 8, nullptr, nullptr, 0xFF,
                       CaptureProposal};
  WCHAR* encoded = nullptr;
  ASSERT_TRUE(util_Base64Text(B64TEXT_PROTECT, u"1234", &encoded));
  const std::u16string stored = encoded;
  ASSERT_TRUE(ddm_SetSettingTyped(kTextSetting, session_->current.settings, session_->current.printerData, -1, 6, &encoded));
  util_FreeBuffer(encoded);
  cell_ = &spec;
  Open({Item(1001, kTextBinding, 1, CTL_CLASS_EDIT, &cell_)}, {{1001, u"EDIT", 0}});
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(Text(Window(1001)), u"1234");
  EXPECT_NE(SendMessageW(Window(1001), EM_GETPASSWORDCHAR, 0, 0), 0) << "masked";

  SetWindowTextW(Window(1001), u"5678");
  g_proposedCalls = 0;
  EXPECT_EQ(ctl_CommitEdit(&context_, WM_COMMAND, &items_[0], &spec, 1), 3);
  ASSERT_EQ(g_proposedCalls, 1);
  EXPECT_NE(g_proposed, u"5678") << "never proposed in the clear";
  WCHAR* decoded = nullptr;
  ASSERT_TRUE(util_Base64Text(2, g_proposed.c_str(), &decoded));
  EXPECT_EQ(std::u16string(decoded), u"5678");
  util_FreeBuffer(decoded);
  EXPECT_EQ(std::u16string(ctl_GetEditTextRecord(&context_, &items_[0])->shown), u"5678");
}

// While the warning is on screen a second commit shows nothing and stores nothing.
TEST_F(EditPage, OneWarningAtATime)
{
  static const LONG digitsOnly[] = {0x2403, 0};
  static TextRule rule{digitsOnly, nullptr, nullptr, nullptr, 445};
  static EditSpec spec{EDIT_FLAG_TEXT, 8, &rule, nullptr, 0xFF, CaptureProposal};
  cell_ = &spec;
  Open({Item(1001, kTextBinding, 1, CTL_CLASS_EDIT, &cell_)}, {{1001, u"EDIT", 0}});
  Notify(PSN_SETACTIVE);
  EditTextRecord* record = ctl_GetEditTextRecord(&context_, &items_[0]);
  ASSERT_NE(record, nullptr);
  SetWindowTextW(Window(1001), u"abc");
  record->warningShown = 1;
  g_proposedCalls = 0;
  plat_ResetMessageBoxes();
  EXPECT_EQ(ctl_CommitEdit(&context_, WM_COMMAND, &items_[0], &spec, 1), EDIT_REFUSED);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  EXPECT_EQ(g_proposedCalls, 0);
}

// What the text breaks is the reason it is refused: a character the field does not take is told as the
// characters the field takes (the text had a fitting length), a length as the length. The characters are named
// from the field's classes, groups by their names and the rest of a class taken in part one by one.
TEST_F(EditPage, ACharacterRefusedIsToldAsTheCharactersTheFieldTakes)
{
  static const LONG userSingle[] = {9279, 0};
  static const LONG userDouble[] = {9280, 0};
  static const LONG noDouble[] = {9233, 0};
  static const LONG nameSingle[] = {9235, 9220, 9234, 9221, 0};
  static const LONG lineSingle[] = {9231, 9235, 9220, 9221, 0};
  static const LONG doubles[] = {9222, 0};
  static const LONG digits[] = {9219, 0};
  static const LONG letters[] = {9220, 0};
  static const LONG dialSingle[] = {9228, 0};
  static const LONG dialForbidden[] = {9238, 0};
  struct Named {
    const LONG* single;
    const LONG* doubles;
    const LONG* forbidden;
    std::u16string text;
  };
  const Named named[] = {
      {userSingle, userDouble, nullptr, u"IDには半角英数字、全角文字のみ入力できます。"},
      {nameSingle, doubles, nullptr, u"IDには半角英数字、記号、スペース、全角文字のみ入力できます。"},
      {lineSingle, doubles, nullptr, u"IDには半角英数字、記号、スペース、改行、全角文字のみ入力できます。"},
      {digits, noDouble, nullptr, u"IDには半角数字のみ入力できます。"},
      {letters, noDouble, nullptr, u"IDには半角英字のみ入力できます。"},
      // Digits, "*", "#", "-" and the blank, less the two forbidden.
      {dialSingle, noDouble, dialForbidden, u"IDには半角数字、「#」、「*」のみ入力できます。"},
  };
  for (const Named& n : named) {
    SCOPED_TRACE(uitest::Utf8(n.text.c_str()));
    WCHAR* text = nullptr;
    ASSERT_EQ(ctl_FormatCharacterWarning(u"ID", n.single, n.doubles, n.forbidden, &text), 1);
    EXPECT_EQ(std::u16string(text), n.text);
    GlobalFree(text);
  }

  // The user ID's edit: 31 characters of its classes, under warning 425.
  static TextRule rule{userSingle, userDouble, nullptr, nullptr, 425};
  static EditSpec spec{EDIT_FLAG_TEXT, 31, &rule, nullptr, 0xFF, CaptureProposal};
  cell_ = &spec;
  Open({Item(1001, kTextBinding, 1, CTL_CLASS_EDIT, &cell_)}, {{1001, u"EDIT", 0}});
  Notify(PSN_SETACTIVE);
  struct Typed {
    std::u16string text;
    std::u16string message;  // the one message (the page's item has no label to name); empty: none
  };
  const Typed typed[] = {
      {u"t.suzuki", u"には半角英数字、全角文字のみ入力できます。"},
      {u"a\"b<c>", u"には半角英数字、全角文字のみ入力できます。"},
      {u"\uFF7D\uFF7D\uFF9E\uFF77", u"には半角英数字、全角文字のみ入力できます。"},  // half-width katakana
      {u"", u"は1～31文字で入力してください。(半角31文字、全角15文字まで)"},
      {u"suzuki", u""},
  };
  for (const Typed& t : typed) {
    SCOPED_TRACE(uitest::Utf8(t.text.c_str()));
    plat_ResetMessageBoxes();
    SetWindowTextW(Window(1001), t.text.c_str());
    (void)ctl_CommitEdit(&context_, WM_COMMAND, &items_[0], &spec, 1);
    ASSERT_EQ(plat_GetMessageBoxCount(), t.message.empty() ? 0u : 1u);
    if (t.message.empty()) continue;
    WCHAR shown[512] = {};
    ASSERT_TRUE(plat_GetMessageBox(0, nullptr, 0, shown, 512, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::u16string(shown), t.message) << uitest::Utf8(shown);
  }
}

// A text too long in bytes of the code page is cut while typing, never inside a double-byte character.
TEST_F(EditPage, CutWhileTypingUnderCodePage932)
{
  static EditSpec spec{EDIT_FLAG_TEXT, 5, nullptr, nullptr, 0xFF, CaptureProposal};
  cell_ = &spec;
  Open({Item(1001, kTextBinding, 1, CTL_CLASS_EDIT, &cell_)}, {{1001, u"EDIT", 0}});
  Notify(PSN_SETACTIVE);
  ASSERT_TRUE(plat_SetACP(932));
  SetWindowTextW(Window(1001), u"\u3042\u3044\u3046");  // six bytes
  Command(1001, EN_CHANGE);
  EXPECT_EQ(Text(Window(1001)), u"\u3042\u3044");
  ASSERT_TRUE(plat_SetACP(932));
}

// ---- Lists ----

TEST_F(ControlPage, OptionListLeavesOutHiddenOptionsAndMapsBackByPosition)
{
  static const ListSpec spec{LIST_KIND_OPTIONS, 0, 0, 0, nullptr, nullptr, nullptr};
  SetStored(kColourMode, 0);
  Open({Item(1001, kColourBinding, 1, CTL_CLASS_LIST, &spec)}, {{1001, u"LISTBOX", LBS_NOTIFY | LBS_HASSTRINGS}});
  OptionList* list = List(kColourMode);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(ddm_OptionListCount(list), 3);
  const LONG third = ddm_TypedValueAsInt(list->valueType, ddm_OptionListItemValue(list, 2));
  SetStored(kColourMode, third);
  Reload();
  ASSERT_EQ(sheet_SetOptionDisplayState(dialog_, kColourMode, 1, DISPLAY_HIDDEN), 1);
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(plat_GetItemCount(Window(1001)), 2);
  EXPECT_EQ(plat_GetSelectedItem(Window(1001)), 1) << "the third option is the second entry";

  // Two options with the same label: the selection still names the right one.
  WCHAR* texts[2] = {ddm_OptionListItem(list, 0)->text, ddm_OptionListItem(list, 2)->text};
  WCHAR same0[] = u"Same";
  WCHAR same2[] = u"Same";
  ddm_OptionListItem(list, 0)->text = same0;
  ddm_OptionListItem(list, 2)->text = same2;
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(plat_GetSelectedItem(Window(1001)), 1);
  const LONG first = ddm_TypedValueAsInt(list->valueType, ddm_OptionListItemValue(list, 0));
  ASSERT_TRUE(plat_SelectItem(Window(1001), 0));
  EXPECT_EQ(Stored(kColourMode), first) << "the first entry's option, not the first label match";
  ddm_OptionListItem(list, 0)->text = texts[0];
  ddm_OptionListItem(list, 2)->text = texts[1];
}

// Entry images: the icons of the option states, lock icons by value, colours.
TEST_F(ControlPage, EntryImages)
{
  static const ListSpec states{LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_STATE_ICONS, nullptr, nullptr, nullptr};
  static const ListSpec locks{LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_LOCK_ICONS, nullptr, nullptr, nullptr};
  static const ListSpec colours{LIST_KIND_OPTIONS, 0, 0, LIST_FLAG_SWATCH, nullptr, nullptr, nullptr};
  Open({Item(1001, kColourBinding, 1, CTL_CLASS_LIST, &states), Item(1002, kColourBinding, 1, CTL_CLASS_LIST, &locks),
        Item(1003, kColourBinding, 1, CTL_CLASS_LIST, &colours)},
       {{1001, u"LISTBOX", LBS_NOTIFY | LBS_HASSTRINGS}, {1002, u"LISTBOX", LBS_NOTIFY | LBS_HASSTRINGS},
        {1003, u"LISTBOX", LBS_NOTIFY | LBS_HASSTRINGS}});
  OptionList* list = List(kColourMode);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(sheet_SetOptionDisplayState(dialog_, kColourMode, 0, 2), 1);
  ASSERT_EQ(sheet_SetOptionDisplayState(dialog_, kColourMode, 1, 3), 1);
  ASSERT_EQ(sheet_SetOptionDisplayState(dialog_, kColourMode, 2, 0), 1);
  Notify(PSN_SETACTIVE);
  auto data = [&](LONG control, int entry) { return SendMessageW(Window(control), LB_GETITEMDATA, entry, 0); };
  const LRESULT blocked = data(1001, 0);
  const LRESULT warning = data(1001, 1);
  EXPECT_NE(blocked, 0);
  EXPECT_NE(warning, 0);
  EXPECT_NE(blocked, warning);
  EXPECT_EQ(data(1001, 2), 0);
  for (int o = 0; o < 3; ++o) {
    SCOPED_TRACE(o);
    const LONG value = ddm_TypedValueAsInt(list->valueType, ddm_OptionListItemValue(list, o));
    EXPECT_NE(data(1002, o), 0) << "locked or free";
    EXPECT_EQ(data(1003, o), value) << "another setting's value is its colour";
  }
  EXPECT_NE(data(1002, 0), data(1002, 1));
}

TEST_F(ControlPage, RowListOfHiddenSettingsShowsOneRow)
{
  static const ListSpec spec{LIST_KIND_ROWS, LIST_ROW_NAME | LIST_ROW_VALUE, 102, LIST_FLAG_DOUBLE_CLICK, nullptr,
                             nullptr, nullptr};
  Open({Item(1001, kRowBindings, 2, CTL_CLASS_LIST, &spec)}, {{1001, u"LISTBOX", LBS_NOTIFY | LBS_HASSTRINGS}});
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(plat_GetItemCount(Window(1001)), 2);
  WCHAR row[128] = {};
  ASSERT_GT(plat_GetItemText(Window(1001), 1, row, 128), 0);
  const std::u16string text = row;
  EXPECT_NE(text.find(u'\t'), std::u16string::npos) << "name, tab, value";
  EXPECT_EQ(text.substr(0, text.find(u'\t')), std::u16string(sheet_GetBindingLabel(dialog_, &items_[0], 1)));

  for (WORD id : {kSides, kOnOff}) ASSERT_EQ(sheet_SetSettingDisplayState(dialog_, id, DISPLAY_HIDDEN), 1);
  Notify(PSN_SETACTIVE);
  ASSERT_EQ(plat_GetItemCount(Window(1001)), 1);
  WCHAR nothing[128] = {};
  WCHAR expected[128] = {};
  ASSERT_GT(plat_GetItemText(Window(1001), 0, nothing, 128), 0);
  ASSERT_GT(LoadStringW(sys_GetResourceModule(), LIST_STRING_NOTHING, expected, 128), 0);
  EXPECT_EQ(std::u16string(nothing), std::u16string(expected));
}

// A double click on a row moves its setting to the next option that can be chosen.
TEST_F(ControlPage, DoubleClickCyclesThreeOptions)
{
  static const ListSpec spec{LIST_KIND_ROWS, LIST_ROW_NAME | LIST_ROW_VALUE, 102, LIST_FLAG_DOUBLE_CLICK, nullptr,
                             nullptr, nullptr};
  static const SettingBinding colourRow[] = {{kColourMode, 0}};
  SetStored(kColourMode, 0);
  Open({Item(1001, colourRow, 1, CTL_CLASS_LIST, &spec)}, {{1001, u"LISTBOX", LBS_NOTIFY | LBS_HASSTRINGS}});
  OptionList* list = List(kColourMode);
  ASSERT_NE(list, nullptr);
  auto value = [&](LONG o) { return ddm_TypedValueAsInt(list->valueType, ddm_OptionListItemValue(list, o)); };
  Notify(PSN_SETACTIVE);
  SendMessageW(Window(1001), LB_SETCURSEL, 0, 0);
  const LONG start = sheet_GetActiveOptionIndex(dialog_, &items_[0]);
  ASSERT_GE(start, 0);
  // The next option is hidden: the cycle skips it.
  ASSERT_EQ(sheet_SetOptionDisplayState(dialog_, kColourMode, (start + 1) % 3, DISPLAY_HIDDEN), 1);
  Command(1001, LBN_DBLCLK);
  EXPECT_EQ(Stored(kColourMode), value((start + 2) % 3));
  // Nothing else can be chosen: the setting stays.
  for (LONG o = 0; o < 3; ++o) ASSERT_EQ(sheet_SetOptionDisplayState(dialog_, kColourMode, o, DISPLAY_DISABLED), 1);
  const LONG before = Stored(kColourMode);
  Command(1001, LBN_DBLCLK);
  EXPECT_EQ(Stored(kColourMode), before);
}

TEST_F(ControlPage, EntryHeightsFollowTheDpi)
{
  Open({}, {});
  struct Case {
    UINT dpi;
    UINT control;
    UINT height;
  };
  // The screen's DPI scales the height on systems from 6.0 on; before, the heights stand as they are.
  HDC screen = GetDC(nullptr);
  const UINT dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  const Case cases[] = {{dpi, 1012, 26 * dpi / 96}, {dpi, 1225, 26 * dpi / 96}, {dpi, 1500, 15 * dpi / 96}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " " << c.control);
    EXPECT_EQ(ctl_GetListEntryHeight(dialog_, c.control), c.height);
  }
  plat_SetOsVersion(5, 1, 2600, 2);
  EXPECT_EQ(ctl_GetListEntryHeight(dialog_, 1012), 26u);
  plat_ResetOsVersion();
}

// ---- Position classes ----

// The copies range of the page's list replaced, as a range list of another setting would have it.
void SetRange(OptionList* list, LONG minimum, LONG maximum)
{
  ASSERT_NE(list, nullptr);
  ASSERT_GE(ddm_OptionListCount(list), 2);
  const WORD type = list->valueType != 0 ? list->valueType : WORD{DDM_LONG};
  std::memset(ddm_OptionListItemValue(list, 0), 0, 8);
  std::memset(ddm_OptionListItemValue(list, 1), 0, 8);
  ASSERT_TRUE(ddm_StoreSettingValue(type, ddm_OptionListItemValue(list, 0), &minimum));
  ASSERT_TRUE(ddm_StoreSettingValue(type, ddm_OptionListItemValue(list, 1), &maximum));
}

TEST_F(ControlPage, ScrollBarOffsetsANegativeRangeAndFollowsItsDirection)
{
  static const ScrollSpec grows{0, 5};
  SetStored(kCopies, 2);
  static NumberFormat whole{0, 0};
  static EditSpec field{EDIT_FLAG_NUMBER, 3, nullptr, &whole, 0xFF, nullptr};
  static const EditSpec* fieldCell = &field;
  // The page shows copies in a field too, whose range the change's message takes.
  Open({Item(1001, kCopiesBinding, 1, CTL_CLASS_SCROLL_BAR, &grows), Item(1002, kCopiesBinding, 1, CTL_CLASS_EDIT, &fieldCell)},
       {{1001, u"SCROLLBAR", SBS_HORZ}, {1002, u"EDIT", 0}});
  SetRange(List(kCopies), -10, 10);
  Notify(PSN_SETACTIVE);
  int low = -1;
  int high = -1;
  ASSERT_TRUE(GetScrollRange(Window(1001), SB_CTL, &low, &high));
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 20);
  EXPECT_EQ(GetScrollPos(Window(1001), SB_CTL), 12);

  struct Step {
    WORD code;
    WORD position;
    LONG stored;
  };
  const Step steps[] = {
      {SB_LINELEFT, 0, 3},         // direction 0: the left end grows the value
      {SB_THUMBPOSITION, 15, 5},   // position minus 10
      {SB_PAGEUP, 0, 10},          // clamped to the maximum
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.code);
    EXPECT_EQ(Scroll(WM_HSCROLL, 1001, s.code, s.position), 0);
    EXPECT_EQ(Stored(kCopies), s.stored);
  }
  EXPECT_EQ(Scroll(WM_HSCROLL, 1001, SB_ENDSCROLL), 1) << "no value computed";
}

TEST_F(ControlPage, RangesBeyondSixteenBits)
{
  static const TrackbarSpec track{25, 25, 0};
  static const SpinSpec spin{0};
  Open({Item(1001, kCopiesBinding, 1, CTL_CLASS_TRACKBAR, &track), Item(1002, kCopiesBinding, 1, CTL_CLASS_SPIN, &spin)},
       {{1001, TRACKBAR_CLASSW, 0}, {1002, UPDOWN_CLASSW, 0}});
  // A list of 32-bit values, as the range list of a longer setting has.
  OptionList* list = List(kCopies);
  ASSERT_NE(list, nullptr);
  const WORD type = list->valueType;
  list->valueType = DDM_LONG;
  SetRange(list, 1, 100000);
  Notify(PSN_SETACTIVE);
  list->valueType = type;
  SetRange(list, 1, 999);
  EXPECT_EQ(SendMessageW(Window(1001), TBM_GETRANGEMAX, 0, 0), 100000);
  int low = 0;
  int high = 0;
  SendMessageW(Window(1002), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 100000);
}

TEST_F(ControlPage, RefusedTrackbarPositionJumpsBack)
{
  static const TrackbarSpec track{1, 0, 0};
  SetStored(kColourMode, 0);
  Open({Item(1001, kColourBinding, 1, CTL_CLASS_TRACKBAR, &track)}, {{1001, TRACKBAR_CLASSW, 0}});
  // A trackbar moves along a range: the colour mode's values 0-2 as one, the enforced mode refusing the move.
  OptionList* list = List(kColourMode);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(ddm_SetOptionListShape(list, 6));
  SetRange(list, 0, 2);
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(SendMessageW(Window(1001), TBM_GETRANGEMAX, 0, 0), 2);
  EXPECT_EQ(SendMessageW(Window(1001), TBM_GETPOS, 0, 0), 0);
  EnforceColourMode();
  SendMessageW(Window(1001), TBM_SETPOS, TRUE, 2);
  EXPECT_EQ(Scroll(WM_HSCROLL, 1001, TB_ENDTRACK), 0);
  EXPECT_EQ(Stored(kColourMode), 0);
  EXPECT_EQ(SendMessageW(Window(1001), TBM_GETPOS, 0, 0), 0) << "back to the stored value";
  EXPECT_EQ(Scroll(WM_HSCROLL, 1001, TB_PAGEDOWN), 1) << "page moves wait for the end track";
}

class SpinPage : public ControlPage {
 protected:
  void OpenSpin(WORD editFlags)
  {
    format_ = NumberFormat{0, 0};
    edit_ = EditSpec{editFlags, 6, nullptr, &format_, 0xFF, nullptr};
    cell_ = &edit_;
    Open({Item(1001, kCopiesBinding, 1, CTL_CLASS_EDIT, &cell_), Item(1002, kCopiesBinding, 1, CTL_CLASS_SPIN, &spin_)},
         {{1001, u"EDIT", 0}, {1002, UPDOWN_CLASSW, 0}});
    SetRange(List(kCopies), 1, 20);
    Notify(PSN_SETACTIVE);
  }
  INT_PTR Click(LONG position)
  {
    SendMessageW(Window(1002), UDM_SETPOS32, 0, position);
    return Scroll(WM_VSCROLL, 1002, SB_THUMBPOSITION, static_cast<WORD>(position));
  }
  NumberFormat format_{};
  EditSpec edit_{};
  const EditSpec* cell_ = nullptr;
  SpinSpec spin_{0};
};

TEST_F(SpinPage, StepsTheTypedValueAndClampsAtTheMaximum)
{
  SetStored(kCopies, 4);
  OpenSpin(EDIT_FLAG_NUMBER);
  EXPECT_EQ(Text(Window(1001)), u"4");
  Click(5);
  EXPECT_EQ(Stored(kCopies), 5);

  // At the maximum the control does not move: the typed value plus one is proposed, then clamped.
  SetStored(kCopies, 20);
  Reload();
  Notify(PSN_SETACTIVE);
  SetWindowTextW(Window(1001), u"12");
  Click(20);
  EXPECT_EQ(Stored(kCopies), 13);
  // At the maximum with nothing new typed nothing changes, and the field shows the stored value.
  SetStored(kCopies, 20);
  Reload();
  Notify(PSN_SETACTIVE);
  SetWindowTextW(Window(1001), u"20");
  plat_ResetMessageBoxes();
  Click(20);
  EXPECT_EQ(Stored(kCopies), 20);
  EXPECT_EQ(Text(Window(1001)), u"20");
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
}

TEST_F(SpinPage, ReadOnlyBuddyIgnoresClicks)
{
  SetStored(kCopies, 4);
  OpenSpin(EDIT_FLAG_NUMBER);
  SendMessageW(Window(1001), EM_SETREADONLY, TRUE, 0);
  Click(5);
  EXPECT_EQ(Stored(kCopies), 4);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
