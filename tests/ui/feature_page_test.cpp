// The feature list page opened from its template on the sample printer: the rows, the value combo and the detail
// controls of the selected feature, the job-note rule, the range field and the three dialogs its buttons open.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "joboutput/keyed_list.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/system_utils.h"
#include "tests/ui/page_dialog.h"
#include "tests/ui/sample_driver.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/page_registry.h"
#include "ui/core/printer_interface.h"
#include "ui/core/sheet_accessors.h"
#include "ui/pages/feature_page.h"
#include "ui/pages/page_items.h"
#include "ui/pages/version_dialog.h"
#include "win/commctrl.h"
#include "win/compstui.h"
#include "win/gdi_print.h"
#include "win/ui_driver.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using uitest::IndexedPageProc;

// Besides serving the dialog made in Open, the procedure is called directly by the tests, which
// lets them read its own return value.
constexpr auto kPageProc = IndexedPageProc<PAGE_KIND_SUBDIALOG, FEATURE_PAGE>;

// Text beyond 1023 characters is cut off. A missing control reads as empty just like a blank one,
// so an empty result alone does not prove that the control exists.
std::u16string TextOf(HWND control)
{
  WCHAR text[1024] = {};
  GetWindowTextW(control, text, 1024);
  return text;
}

// The control's own style bit is read rather than IsWindowVisible, so a hidden parent does not
// make a control count as hidden. A missing control is neither shown nor enabled.
bool Shown(HWND control) { return control != nullptr && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0; }
bool Enabled(HWND control) { return control != nullptr && IsWindowEnabled(control) != FALSE; }

// The record is read afresh on each call. Tests call plat_ResetMessageBoxes before a step whose
// boxes must be counted apart from earlier ones.
std::vector<std::u16string> Boxes()
{
  std::vector<std::u16string> texts;
  for (DWORD i = 0; i < plat_GetMessageBoxCount(); ++i) {
    WCHAR text[512] = {};
    (void)plat_GetMessageBox(i, nullptr, 0, text, 512, nullptr, nullptr, nullptr);
    texts.emplace_back(text);
  }
  return texts;
}

// Holds one feature page inside a frame window. What the page should find when it is built, such
// as stored settings, cached lists and the state fields, has to be set between SetUp and Open.
class FeaturePage : public uitest::FramedSheet {
 protected:
  void SetUp() override
  {
    FramedSheet::SetUp();
    // A failed ASSERT inside a called function returns from that function only, so SetUp has to
    // look for the failure itself before it goes on.
    if (HasFatalFailure()) return;
    // The three pages after the feature page are the ones its buttons open as dialogs, so they
    // need their items registered too.
    RegisterPages({{FEATURE_PAGE, &kPage13Items, nullptr},
                   {FONT_OPTIONS_PAGE, &kPage04Items, nullptr},
                   {VERSION_PAGE, &kPage08Items, nullptr},
                   {UNIT_CHOICE_PAGE, &kPage56Items, nullptr}});
    if (HasFatalFailure()) return;
    // The comment has no model feature; its list (name only) is made here as the model would.
    CacheList(FEATURE_SETTING_TEXT_ONLY, u"Job comment");
    // These two values are the defaults for the tests; a test that needs no monitor or low
    // integrity overwrites them before it opens the page.
    state_->monitorAvailable = 1;
    state_->integrityLevel = INTEGRITY_MEDIUM;
    MakeFrame();
  }
  void TearDown() override
  {
    // The dialog is a child of the frame and was given the session, so it has to go before the
    // base class tears down.
    Close();
    FramedSheet::TearDown();
  }
  void Open()
  {
    dialog_ = CreateDialogParamW(sys_GetResourceModule(), MAKEINTRESOURCEW(504), frame_, kPageProc,
                                 reinterpret_cast<LPARAM>(session_));
    ASSERT_NE(dialog_, nullptr);
    ShowWindow(frame_, SW_SHOW);
    ShowWindow(dialog_, SW_SHOW);
  }
  // Puts a hand-made option list into the sheet's cache. Call it before Open if the page is to
  // find the name while it is being built.
  void CacheList(WORD id, const std::u16string& name)
  {
    // GPTR fills the block with zeros, so the members not set below stay null or zero and the list
    // carries a name but no options.
    auto* list = static_cast<OptionList*>(GlobalAlloc(GPTR, sizeof(OptionList)));
    ASSERT_NE(list, nullptr);
    list->id = id;
    list->shape = 1;
    list->valueType = DDM_WSTR;
    // The extra character stays zero from GPTR and ends the string, since the copy below leaves
    // the terminator out.
    list->name = static_cast<WCHAR*>(GlobalAlloc(GPTR, (name.size() + 1) * sizeof(WCHAR)));
    std::memcpy(list->name, name.data(), name.size() * sizeof(WCHAR));
    auto* entry = static_cast<OptionCacheEntry*>(GlobalAlloc(GPTR, sizeof(OptionCacheEntry)));
    entry->settingId = id;
    entry->list = list;
    entry->references = 1;
    ASSERT_TRUE(lst_AddHead(sheet_GetOptionListCache(page_), id, 0xFFFF, entry));
  }
  // The page is left as a sheet leaves it on Cancel, which gives back what its lists hold, and destroyed.
  void Close()
  {
    // Closing twice is normal: a test may close the page itself and TearDown does so again. The
    // handle is therefore cleared below and a null one is skipped.
    if (dialog_ == nullptr) return;
    Notify(PSN_RESET);
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
  HWND Control(LONG id) const { return GetDlgItem(dialog_, id); }
  // Reads the session's settings, not the control, so it shows whether the page has really written
  // a choice back.
  LONG Stored(WORD id) { return uitest::SettingOf(session_->current.settings, id, session_->current.printerData); }
  void SetStored(WORD id, LONG value)
  {
    // The page is not told of this change. With the page already open, the tests send
    // PSN_SETACTIVE afterwards so that it takes up the new value.
    uitest::SetSetting(session_->current.settings, id, value, session_->current.printerData);
  }
  // Sends the page a property sheet notification and returns the procedure's answer. For
  // PSN_KILLACTIVE the tests read 1 as staying on the page and 0 as free to leave.
  INT_PTR Notify(int code)
  {
    NMHDR header{dialog_, 0, static_cast<UINT>(code)};
    return kPageProc(dialog_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
  // The row of the feature whose name the row text starts with; -1 when it is not listed.
  int Row(const std::u16string& name)
  {
    HWND list = Control(FEATURE_LIST);
    for (int i = 0; i < plat_GetItemCount(list); ++i) {
      WCHAR text[256] = {};
      (void)plat_GetItemText(list, i, text, 256);
      // A row holds the name, a tab and more text. Searching with the tab at position 0 keeps a
      // name from matching a longer one that starts the same: "AB" finds "AB\tOn" but not
      // "ABC\tOn".
      if (std::u16string(text).rfind(name + u"\t", 0) == 0) return i;
    }
    return -1;
  }
  // A failed ASSERT in here ends this helper only; the calling test carries on with the old
  // selection.
  void Select(const std::u16string& name)
  {
    const int row = Row(name);
    ASSERT_GE(row, 0) << std::string(name.begin(), name.end());
    ASSERT_TRUE(plat_SelectItem(Control(FEATURE_LIST), row));
  }

  HWND dialog_ = nullptr;
};

TEST_F(FeaturePage, RowsListTheModelsFeaturesAndTheMonitorSwitchOnlyWithAMonitor)
{
  Open();
  EXPECT_GE(Row(u"用紙に合わせる"), 0);
  EXPECT_GE(Row(u"ジョブ分割"), 0);
  EXPECT_GE(Row(u"挿入紙トレイ"), 0);
  EXPECT_GE(Row(u"ジョブ監視"), 0);
  Close();
  // The flag is changed while no page is open, so the second page is built without a monitor.
  state_->monitorAvailable = 0;
  Open();
  EXPECT_EQ(Row(u"ジョブ監視"), -1);
  // Shows that the list was filled, so the -1 above cannot come from an empty list.
  EXPECT_GE(Row(u"用紙に合わせる"), 0);
}

TEST_F(FeaturePage, DetailControlsFollowTheSelectedFeature)
{
  // Each case names only the controls it cares about. Settings and dialog carry over from case to
  // case, so a case that depends on a value must store it itself.
  struct Case {
    const char* name;
    std::u16string feature;
    WORD setting;  // set before the selection (0: none)
    LONG value;
    std::vector<std::pair<LONG, int>> states;  // control, 0 hidden / 1 shown disabled / 2 shown enabled
  };
  // Setting 474 acts like two flags here: 1 shows field 3316, 2 shows field 3314, 3 shows both and
  // 0 neither.
  const Case cases[] = {
      {"scale switched off", u"用紙に合わせる", 1324, 0, {{3305, 1}, {1185, 1}, {3314, 0}, {3316, 0}, {3302, 0}}},
      {"scale switched on", u"用紙に合わせる", 1324, 1, {{3305, 2}, {1185, 2}, {3314, 0}, {3316, 0}}},
      {"no split", u"ジョブ分割", 474, 0, {{3314, 0}, {3316, 0}, {3305, 0}, {1185, 0}}},
      {"split by size", u"ジョブ分割", 474, 1, {{3314, 0}, {3316, 2}}},
      {"split by pages", u"ジョブ分割", 474, 2, {{3314, 2}, {3316, 0}}},
      {"split by both", u"ジョブ分割", 474, 3, {{3314, 2}, {3316, 2}}},
      {"monitor note", u"ジョブ監視", 0, 0, {{3302, 2}, {3305, 0}, {3314, 0}, {3309, 2}}},
      {"comment has no value to choose", u"Job comment", 0, 0, {{3309, 0}, {FEATURE_VALUE_COMBO, 0}}},
      {"a plain feature shows its combo", u"給紙トレイ連結", 0, 0, {{FEATURE_VALUE_COMBO, 2},
                                                                       {FEATURE_VALUE_LABEL, 2}, {3302, 0}}},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The value has to be stored and the page reactivated before the selection, because the detail
    // controls are checked right after it.
    if (c.setting != 0) {
      SetStored(c.setting, c.value);
      Notify(PSN_SETACTIVE);
    }
    Select(c.feature);
    // The dialog stays open between the cases, so a label text left behind by the previous
    // selection would show up here.
    if (c.feature == u"Job comment") {
      EXPECT_EQ(TextOf(Control(FEATURE_VALUE_LABEL)), u"");
    }
    for (const auto& [control, expected] : c.states) {
      HWND window = Control(control);
      EXPECT_EQ(Shown(window), expected != 0) << control;
      // For a hidden control the enabled state is left open, as the table has no value for it.
      if (expected != 0) {
        EXPECT_EQ(Enabled(window), expected == 2) << control;
      }
    }
  }
  // The split fields take the states stored for their settings.
  SetStored(474, 2);
  Notify(PSN_SETACTIVE);
  Select(u"ジョブ分割");
  // Starts at -1 so that the checks do not read an uninitialised value. With 474 at 2, setting 475
  // must be shown and 477 hidden, in step with fields 3314 and 3316 in the table.
  SHORT state = -1;
  ASSERT_EQ(sheet_GetSettingDisplayState(dialog_, 475, &state, nullptr), 1);
  EXPECT_EQ(state, DISPLAY_SHOWN);
  ASSERT_EQ(sheet_GetSettingDisplayState(dialog_, 477, &state, nullptr), 1);
  EXPECT_EQ(state, DISPLAY_HIDDEN);
}

TEST_F(FeaturePage, ValueComboWidensForTrayRowsAndListsTheOptions)
{
  Open();
  HWND combo = Control(FEATURE_VALUE_COMBO);
  const auto width = [&] {
    RECT rect{};
    GetWindowRect(combo, &rect);
    return rect.right - rect.left;
  };
  // Converts dialog units to pixels with the dialog's own font, so the expected widths hold for
  // whatever font and scaling the test runs with.
  const auto units = [&](LONG dialogUnits) {
    RECT rect{0, 0, dialogUnits, FEATURE_COMBO_HEIGHT};
    MapDialogRect(dialog_, &rect);
    return rect.right;
  };
  Select(u"挿入紙トレイ");
  EXPECT_EQ(width(), units(FEATURE_COMBO_WIDE));
  EXPECT_EQ(plat_GetItemCount(combo), 2);
  // Going from the tray row to a plain one also proves that the combo becomes narrow again.
  Select(u"ジョブ分割");
  EXPECT_EQ(width(), units(FEATURE_COMBO_NARROW));
  ASSERT_EQ(plat_GetItemCount(combo), 4);
  // Choosing an option in the combo stores it for the selected feature.
  ASSERT_TRUE(plat_SelectItem(combo, 3));
  // Index 3 is the last of the four entries and is stored as 3, the value for both kinds of split.
  // Both fields must appear at once, without a new PSN_SETACTIVE.
  EXPECT_EQ(Stored(474), 3);
  EXPECT_TRUE(Shown(Control(3314)));
  EXPECT_TRUE(Shown(Control(3316)));
}

TEST_F(FeaturePage, AnEmptyJobNoteKeepsThePageAndTheDialogsClosedButNotTheVersionDialog)
{
  // The note is switched on while its text is empty. The cached list supplies the name that the
  // warning quotes below.
  SetStored(FEATURE_SETTING_NOTE_ON, 1);
  CacheList(FEATURE_SETTING_NOTE_TEXT, u"Job note text");
  Open();
  ASSERT_EQ(plat_GetCheck(Control(FEATURE_NOTE_CHECK)), BST_CHECKED);
  HWND note = Control(FEATURE_NOTE_EDIT);
  ASSERT_TRUE(Enabled(note));
  ASSERT_EQ(TextOf(note), u"");

  EXPECT_EQ(Notify(PSN_KILLACTIVE), 1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], u"ジョブメモがオンのため、Job note textを入力してください。");
  EXPECT_EQ(GetFocus(), note);

  // The font and unit buttons warn instead of opening their dialogs (no step is queued for them).
  for (LONG button : {3311L, 3313L}) {
    SCOPED_TRACE(button);
    // Cleared for each button, so the count of one belongs to this click alone.
    plat_ResetMessageBoxes();
    ASSERT_TRUE(plat_Click(Control(button)));
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(GetFocus(), note);
  }
  EXPECT_EQ(plat_GetUiFaultCount(), 0u);

  // The version button opens its dialog all the same.
  plat_ResetMessageBoxes();
  // Static because the step takes a plain function pointer and a lambda that captures locals
  // cannot become one. The separate assignment clears it when the test is repeated in the same
  // process.
  static bool opened = false;
  opened = false;
  PLAT_UI_STEP look{PLAT_UI_CALL, nullptr, 0, nullptr, 0, [](void*, HWND window) {
                      opened = GetDlgItem(window, VERSION_TITLE) != nullptr;
                    }, nullptr};
  PLAT_UI_STEP close{PLAT_UI_CLICK, nullptr, PAGE_CONTROL_OK, nullptr, 0, nullptr, nullptr};
  // Both steps are queued before the click, since the dialog is expected to have opened and closed
  // by the time the click returns. The look comes first because OK ends the dialog.
  plat_QueueUiStep(&look);
  plat_QueueUiStep(&close);
  ASSERT_TRUE(plat_Click(Control(FEATURE_VERSION_BUTTON)));
  EXPECT_TRUE(opened);
  EXPECT_EQ(Boxes().size(), 0u);
  EXPECT_EQ(state_->skipValidation, 0u);

  // With a text the page may be left.
  plat_ResetMessageBoxes();
  ASSERT_TRUE(plat_TypeText(note, u"Room"));
  EXPECT_EQ(Notify(PSN_KILLACTIVE), 0);
  EXPECT_EQ(Boxes().size(), 0u);
}

TEST_F(FeaturePage, LowIntegrityKeepsTheJobNoteDisabled)
{
  SetStored(FEATURE_SETTING_NOTE_ON, 1);
  CacheList(FEATURE_SETTING_NOTE_TEXT, u"Job note text");
  // The note is on and empty just as in the test before, so the integrity level is what makes the
  // difference. It is set before Open so that the page is built with it.
  state_->integrityLevel = INTEGRITY_LOW;
  Open();
  EXPECT_FALSE(Enabled(Control(FEATURE_NOTE_CHECK)));
  EXPECT_FALSE(Enabled(Control(FEATURE_NOTE_EDIT)));
  EXPECT_TRUE(Shown(Control(FEATURE_NOTE_EDIT)));
  // A disabled note is not required.
  EXPECT_EQ(Notify(PSN_KILLACTIVE), 0);
  EXPECT_EQ(Boxes().size(), 0u);
}

TEST_F(FeaturePage, AStoredScaleOutsideItsRangeCannotBeLeftUnchanged)
{
  // Setting 1324 switches the scale on; without it the range field would be disabled and could not
  // take the focus.
  SetStored(1324, 1);
  SetStored(FEATURE_SETTING_RANGE, 500);
  Open();
  Select(u"用紙に合わせる");
  HWND field = Control(FEATURE_RANGE_EDIT);
  ASSERT_TRUE(Enabled(field));
  // The page shows the stored 500 as it is instead of pulling it into the range of 25 to 400.
  ASSERT_EQ(TextOf(field), u"500");

  // Leaving the page from the unchanged field keeps the page; the focus the page gives the range note leaves the
  // field, which tells the range and takes the focus back, as on Windows, where the focus moves before the window
  // losing it hears of it.
  const std::u16string message = u"拡大縮小(%) は 25 から 400 の範囲で指定してください。";
  plat_ResetMessageBoxes();
  SetFocus(field);
  EXPECT_EQ(Notify(PSN_KILLACTIVE), 1);
  // Comparing the whole list also catches a second box, which could come from the page check and
  // the focus loss both complaining.
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{message});
  EXPECT_EQ(GetFocus(), field);

  // Tabbing away from the unchanged field.
  plat_ResetMessageBoxes();
  SetFocus(field);
  // The notification is handed straight to the procedure, so this checks the field's own handling
  // apart from the page check above.
  EXPECT_EQ(kPageProc(dialog_, WM_COMMAND, MAKEWPARAM(FEATURE_RANGE_EDIT, EN_KILLFOCUS),
                      reinterpret_cast<LPARAM>(field)),
            1);
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{message});
  EXPECT_EQ(GetFocus(), field);
  // Refusing the value must not change it: the setting is neither clamped to 400 nor reset.
  EXPECT_EQ(Stored(FEATURE_SETTING_RANGE), 500);
}

// ---- Dialogs -----------------------------------------------------------------------------------------------

// What a queued step saw of a dialog before pressing OK.
struct DialogLook {
  std::vector<std::pair<LONG, std::u16string>> texts;
  std::vector<std::pair<LONG, bool>> enabled;
  // Filled in before the dialog opens; the step adds one entry to both lists above for every id
  // given here.
  std::vector<LONG> watched;
  // Stays at -1 unless an entry of combo 4835 is chosen.
  SHORT unitAfter = -1;
  int select = -1;  // combo 4835 entry chosen first, -1 none
  SheetState* state = nullptr;
  // Only the handle is kept. The font belongs to the dialog and is gone once that closes.
  HFONT titleFont = nullptr;
};

// Runs as a queued step while the dialog is open and writes what it sees into the DialogLook
// passed as context.
void LookAtDialog(void* context, HWND window)
{
  auto* look = static_cast<DialogLook*>(context);
  // The choice is made before the controls are read, so their states reflect it. The unit is taken
  // at once too, which shows that it switches on the choice and not only on OK.
  if (look->select >= 0) {
    (void)plat_SelectItem(GetDlgItem(window, 4835), look->select);
    look->unitAfter = look->state->displayUnit;
  }
  for (LONG id : look->watched) {
    look->texts.emplace_back(id, TextOf(GetDlgItem(window, id)));
    look->enabled.emplace_back(id, Enabled(GetDlgItem(window, id)));
  }
  // A dialog without a title control gives a null window here, and the message then returns 0,
  // leaving the font null.
  look->titleFont = reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(window, VERSION_TITLE), WM_GETFONT, 0, 0));
}

class FeatureDialogs : public FeaturePage {
 protected:
  // Presses a button of the page, lets the queued steps look at the dialog and press OK, and
  // returns what was seen.
  DialogLook OpenWith(LONG button, std::vector<LONG> watched, int select = -1)
  {
    DialogLook look;
    look.watched = std::move(watched);
    look.select = select;
    look.state = state_;
    PLAT_UI_STEP step{PLAT_UI_CALL, nullptr, 0, nullptr, 0, LookAtDialog, &look};
    PLAT_UI_STEP ok{PLAT_UI_CLICK, nullptr, PAGE_CONTROL_OK, nullptr, 0, nullptr, nullptr};
    plat_QueueUiStep(&step);
    plat_QueueUiStep(&ok);
    EXPECT_TRUE(plat_Click(Control(button)));
    // The queued step points at the local look, so nothing may still be pending when this function
    // returns.
    EXPECT_EQ(plat_GetPendingUiSteps(), 0u);
    return look;
  }
  static bool EnabledIn(const DialogLook& look, LONG id)
  {
    for (const auto& [control, on] : look.enabled) {
      if (control == id) return on;
    }
    // An id that was not watched also reads as disabled, so list every control in the call before
    // expecting false for it.
    return false;
  }
  static std::u16string TextIn(const DialogLook& look, LONG id)
  {
    for (const auto& [control, text] : look.texts) {
      if (control == id) return text;
    }
    // The question mark tells a control that was not watched from one whose text is empty.
    return u"?";
  }
};

TEST_F(FeatureDialogs, UnitChoiceEnablesTheOwnUnitOnlyForItsChoiceAndSwitchesTheShownUnit)
{
  Open();
  struct Case {
    const char* name;
    int entry;  // Inches, Millimetres, Own unit
    bool ownUnit;
    SHORT unit;
  };
  const Case cases[] = {
      {"inches", 0, false, 1},
      {"millimetres", 1, false, 0},
      {"own unit", 2, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // OK stores the choice, so each round opens the dialog with the result of the one before.
    const DialogLook look = OpenWith(3313, {3821, 3826, 3827, 3828}, c.entry);
    EXPECT_EQ(look.unitAfter, c.unit);
    for (LONG id : {3821L, 3826L, 3827L, 3828L}) EXPECT_EQ(EnabledIn(look, id), c.ownUnit) << id;
    // Combo entries count from 0 and the stored choice from 1: the own unit is entry 2 and is
    // stored as 3.
    EXPECT_EQ(Stored(UNIT_SETTING_CHOICE), c.entry + 1);
  }
  EXPECT_EQ(plat_GetUiFaultCount(), 0u);
}

TEST_F(FeatureDialogs, FontOptionsShowTheirNoteLines)
{
  Open();
  const DialogLook look = OpenWith(3311, {FONT_OPTIONS_NOTE});
  EXPECT_EQ(TextIn(look, FONT_OPTIONS_NOTE),
            u"デバイス フォントは最も速く印刷できます。\nアウトライン フォントはどのサイズでも形が崩れません。\n"
            u"ビットマップ フォントは小さいサイズに向いています。");
  EXPECT_EQ(plat_GetUiFaultCount(), 0u);
}

TEST_F(FeatureDialogs, VersionDialogShowsTitleVersionsAndCommentAndMakesItsFontsAgain)
{
  Open();
  const DialogLook first = OpenWith(FEATURE_VERSION_BUTTON, {VERSION_TITLE, VERSION_TEXT, VERSION_COMMENT});
  EXPECT_EQ(TextIn(first, VERSION_TITLE), u"Mirel C4520 カラー複合機、毎分45ページ");
  const std::u16string text = TextIn(first, VERSION_TEXT);
  // Only the beginning is compared, because the model data details that follow are checked piece
  // by piece below.
  EXPECT_EQ(text.rfind(u"Mirel バージョン 2.7.16.1 (モデルデータ ", 0), 0u) << std::string(text.begin(), text.end());
  EXPECT_NE(text.find(u"、言語 日本語、"), std::u16string::npos) << "the language by its name";
  // The window kind leads the build text; no bare number stands between the commas.
  EXPECT_NE(text.find(u".02070202)"), std::u16string::npos);
  // Equal positions mean that the build text follows the first "日本語、" directly; a number in
  // between would move or remove the longer match. The language check above rules out that both
  // searches simply fail.
  EXPECT_EQ(text.find(u"日本語、ビルド "), text.find(u"日本語、")) << std::string(text.begin(), text.end());
  EXPECT_NE(text.find(u"\n著作権 (C) Mirel 無断複製・転載を禁じます。\n\nC4520"), std::u16string::npos);
  EXPECT_EQ(TextIn(first, VERSION_COMMENT),
            u"Mirel サンプル シリーズのプリンタードライバー\r\nMirel C4520 MFP 用のサンプル設定");
  ASSERT_NE(first.titleFont, nullptr);
  // The first dialog's fonts went with it; the second makes its own.
  LOGFONTW font{};
  // GetObjectW returns 0 for a deleted font. This has to be asked before the next dialog opens,
  // because Windows may give the same handle value to a new font.
  EXPECT_EQ(GetObjectW(first.titleFont, sizeof font, &font), 0);
  const DialogLook second = OpenWith(FEATURE_VERSION_BUTTON, {VERSION_TITLE});
  ASSERT_NE(second.titleFont, nullptr);
  EXPECT_EQ(TextIn(second, VERSION_TITLE), u"Mirel C4520 カラー複合機、毎分45ページ");
  // Without a configuration comment the resource text stands alone.
  driver_.WriteConfig("", "COMMENT=Mirel C4520 MFP 用のサンプル設定", "");
  // The page stays open while the configuration changes, so the dialog has to read the comment
  // anew each time it opens.
  const DialogLook third = OpenWith(FEATURE_VERSION_BUTTON, {VERSION_COMMENT});
  EXPECT_EQ(TextIn(third, VERSION_COMMENT), u"Mirel サンプル シリーズのプリンタードライバー");
  EXPECT_EQ(plat_GetUiFaultCount(), 0u);
}

TEST(VersionTexts, OnlyVersionTwoSevenShowsItsBuildAlone)
{
  struct Case {
    DWORD major, minor, build;
    DWORD shown;
  };
  // The major number sits in the top byte, the minor in the next and the build in the low 16 bits.
  // So 2.7.42 is 0x0207002A and shows 42, while 2.1.40 stays 0x02010028. The 3.7.5 case proves
  // that a minor of 7 is not enough, and 0xFFFF that the whole build survives.
  const Case cases[] = {
      {2, 7, 42, 42},
      {2, 7, 0xFFFF, 0xFFFF},
      {2, 1, 40, (2u << 24) | (1u << 16) | 40u},
      {3, 7, 5, (3u << 24) | (7u << 16) | 5u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << "." << c.build);
    EXPECT_EQ(dlg_ShownDatabaseVersion((c.major << 24) | (c.minor << 16) | c.build), c.shown);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

// ---- The whole document sheet ------------------------------------------------------------------------------

// A queued step on the document sheet: start-up boxes are answered with OK; on the sheet the features tab is
// chosen, a feature and its value are picked and the sheet is closed with OK.
struct SheetScript {
  bool done = false;
  // Holds no setting value: 1 if control 3315 was enabled after the choice, 0 if not, and -1 if
  // the step never got that far.
  LONG storedInPage = -1;
};

// Works on whichever window is open when its turn comes and tells the sheet from a start-up box by
// the tab control.
void PickSplitJob(void* context, HWND window)
{
  auto* script = static_cast<SheetScript*>(context);
  HWND tabs = plat_FindControlIn(window, IDC_PROPSHEET_TABCONTROL);
  if (tabs == nullptr) {
    // Queued again before OK is pressed, so that the step is already waiting when the next window
    // appears.
    PLAT_UI_STEP again{PLAT_UI_CALL, nullptr, 0, nullptr, 0, PickSplitJob, script};
    plat_QueueUiStep(&again);
    (void)plat_Click(plat_FindControlIn(window, IDOK));
    return;
  }
  const auto count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  // The features tab is taken to be the last one, so a tab added behind it would break this step.
  if (plat_SelectItem(window, count - 1)) {
    HWND list = plat_FindControlIn(window, FEATURE_LIST);
    // A missing list ends the loop at once and leaves done false, which the test reports.
    for (int i = 0; list != nullptr && i < plat_GetItemCount(list); ++i) {
      WCHAR text[256] = {};
      (void)plat_GetItemText(list, i, text, 256);
      if (std::u16string(text).rfind(u"ジョブ分割\t", 0) == 0 && plat_SelectItem(list, i)) {
        // Entry 2 of the value combo is the split by pages, stored as 2.
        script->done = plat_SelectItem(plat_FindControlIn(window, FEATURE_VALUE_COMBO), 2) != FALSE;
        script->storedInPage = Enabled(plat_FindControlIn(window, 3315)) ? 1 : 0;
        break;
      }
    }
  }
  // OK is queued even if nothing was found, so the sheet still closes and the test fails on done
  // instead of being left with an open sheet.
  PLAT_UI_STEP ok{PLAT_UI_CLICK, nullptr, IDOK, nullptr, 0, nullptr, nullptr};
  plat_QueueUiStep(&ok);
}

using FeatureSheet = uitest::HostedSheets;

TEST_F(FeatureSheet, AFeatureChosenOnTheSheetComesBackInTheDevmode)
{
  SheetScript script;
  PLAT_UI_STEP step{PLAT_UI_CALL, nullptr, 0, nullptr, 0, PickSplitJob, &script};
  plat_QueueUiStep(&step);
  std::vector<BYTE> out(kDriverDevmodeSize, 0);
  WCHAR name[] = u"Mirel Sample";
  EXPECT_EQ(DrvDocumentProperties(nullptr, driver_.Printer(), name, reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                  DM_PROMPT | DM_COPY),
            UI_IDOK);
  EXPECT_TRUE(script.done);
  EXPECT_EQ(script.storedInPage, 1);  // "by pages" shows the pages field
  EXPECT_EQ(plat_GetUiFaultCount(), 0u);
  // SettingOf reads from a settings record, so the returned devmode is copied to the start of a
  // zeroed one.
  std::vector<BYTE> record(kSettingsRecordSize, 0);
  std::memcpy(record.data(), out.data(), kDriverDevmodeSize);
  // The 2 is the combo entry picked in the step, now read from the caller's buffer, so it has made
  // the whole way through the sheet.
  EXPECT_EQ(uitest::SettingOf(record.data(), FEATURE_SETTING_SPLIT), 2);
}
