// The shared page handlers on pages of the sample printer: the colour-balance grid's pixels, the
// millimetre/inch pair refreshing the page, restore defaults with and without edit permission, conditions with
// and without the value compared, range texts in both units, and the storing of a font into a setting group.
#include <string>

#include "settings/setting_dictionary.h"
#include "tests/ui/handler_page.h"
#include "ui/core/page_handlers.h"
#include "win/gdi_raster.h"

namespace { namespace MIREL_UNITY_ID {

// Cell controls of the grid, row by row (as the colour-balance page lays them out).
constexpr LONG kCells[COLOR_ROWS][COLOR_CELLS] = {
    {1242, 1241, 1240, 1239, 1238, 1237, 1236},
    {1249, 1248, 1247, 1246, 1245, 1244, 1243},
    {1256, 1255, 1254, 1253, 1252, 1251, 1250},
};
// The colour expected of a cell that is not lit.
constexpr COLORREF kWhite = 0xFFFFFF;

// A page with the owner-drawn grid and its check box. The tests call the grid's procedure directly
// and compare the pixels it leaves on the control.
class ColorGrid : public uitest::HandlerPage {
 protected:
  void SetUp() override
  {
    HandlerPage::SetUp();
    std::vector<uitest::PlacedControl> controls = {
        {COLOR_CONTROL_GRID, u"STATIC", SS_OWNERDRAW, {0, 0, 140, 60}},
        {COLOR_CONTROL_BALANCE_CHECK, u"BUTTON", BS_AUTOCHECKBOX, {150, 0, 40, 12}},
    };
    // Cells are 14 units wide at a pitch of 18, which leaves gaps of 4. The last column runs from
    // 113 to 127 and the last row from 41 to 55, so the block stays inside the grid's 140 by 60.
    for (int row = 0; row < COLOR_ROWS; ++row) {
      for (int cell = 0; cell < COLOR_CELLS; ++cell) {
        controls.push_back({kCells[row][cell], u"STATIC", 0, {5 + 18 * cell, 5 + 18 * row, 14, 14}});
      }
    }
    // Only the grid is an item. The cell statics take no part in the dispatch; they supply the
    // rectangles at which Pixels looks for the painted cells.
    Open({uitest::HandlerItem(COLOR_CONTROL_GRID, nullptr, 0, 3, sheet_ColorGridProc, nullptr)}, controls);
  }
  // The grid's own painting: the WM_DRAWITEM its static sends with a DC on the control.
  LONG_PTR Draw()
  {
    HWND grid = GetDlgItem(dialog_, COLOR_CONTROL_GRID);
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_STATIC;
    draw.CtlID = COLOR_CONTROL_GRID;
    draw.itemAction = ODA_DRAWENTIRE;
    draw.hwndItem = grid;
    draw.hDC = GetDC(grid);
    GetClientRect(grid, &draw.rcItem);
    // The procedure is called with a hand-made request instead of waiting for a paint, so the
    // drawing is finished when the call returns and the pixels can be read at once.
    const LONG_PTR result = sheet_ColorGridProc(&context_, WM_DRAWITEM, COLOR_CONTROL_GRID,
                                                reinterpret_cast<LPARAM>(&draw), &items_[0], nullptr);
    ReleaseDC(grid, draw.hDC);
    return result;
  }
  // The colour at the middle of a cell and at its top-left corner, read from the grid control.
  void Pixels(int row, int cell, COLORREF* middle, COLORREF* corner)
  {
    HWND grid = GetDlgItem(dialog_, COLOR_CONTROL_GRID);
    RECT rect{};
    GetWindowRect(GetDlgItem(dialog_, kCells[row][cell]), &rect);
    // The cell's rectangle is in screen coordinates while GetPixel wants those of the grid, so
    // both corners are mapped as two points.
    MapWindowPoints(nullptr, grid, reinterpret_cast<POINT*>(&rect), 2);
    HDC dc = GetDC(grid);
    ASSERT_NE(dc, nullptr);
    *middle = GetPixel(dc, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    *corner = GetPixel(dc, rect.left, rect.top);
    ReleaseDC(grid, dc);
  }
};

// A row lights as many cells as the position of its lowest set bit, counted from 1 within the
// row's own byte: bits 0, 8 and 16 are the first cells of rows 0, 1 and 2. So 0x4 lights 3, 0x100
// lights 1 and 0x400000, bit 22, lights 7. In 0x24 bit 5 is ignored because bit 2 comes first.
TEST_F(ColorGrid, CellsLitByTheFirstSetBitOfEachRow)
{
  struct Case {
    const char* name;
    LONG balance, selector;
    bool checkEnabled, mayEdit;
    LONG rows[3];
    int lit[3];
    COLORREF colours[3];
  };
  const Case cases[] = {
      {"selector 2, third bit of row 0", 1, 2, true, true, {0x4, 0, 0x400000}, {3, 0, 7},
       {0xF9A4F9, 0xFF00FF, 0xCD1ECD}},
      {"the first set bit counts", 1, 2, true, true, {0x24, 0x100, 0x20000}, {3, 1, 2},
       {0xF9A4F9, 0xFF00FF, 0xCD1ECD}},
      {"selector 0", 1, 0, true, true, {0x1, 0x200, 0x10000}, {1, 2, 1}, {0x787878, 0x464646, 0x000000}},
      {"balance off", 0, 2, true, true, {0x4, 0x400, 0x40000}, {0, 0, 0}, {}},
      {"selector outside 0-3", 1, 5, true, true, {0x4, 0x400, 0x40000}, {0, 0, 0}, {}},
      {"check box disabled", 1, 2, false, true, {0x4, 0x400, 0x40000}, {0, 0, 0}, {}},
      {"no edit permission", 1, 2, true, false, {0x4, 0x400, 0x40000}, {0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStored(COLOR_SETTING_BALANCE_ON, c.balance);
    SetStored(COLOR_SETTING_SELECTOR, c.selector);
    const WORD rowSettings[4][3] = {{401, 402, 403}, {392, 393, 394}, {395, 396, 397}, {398, 399, 400}};
    // A selector outside 0 to 3 has no row settings of its own. The bits then go into group 2, so
    // that a grid which fell back to that group would light cells and fail the test.
    const int selector = c.selector >= 0 && c.selector < 4 ? c.selector : 2;
    for (int row = 0; row < 3; ++row) SetStored(rowSettings[selector][row], c.rows[row]);
    EnableWindow(GetDlgItem(dialog_, COLOR_CONTROL_BALANCE_CHECK), c.checkEnabled ? TRUE : FALSE);
    state_->mayEdit = c.mayEdit ? 1 : 0;
    // The refresh brings the grid's enabled state in line with the settings just written; the
    // drawing then follows that state.
    ASSERT_EQ(sheet_ColorGridProc(&context_, PAGE_MSG_REFRESH, 0, 0, &items_[0], nullptr), 0);
    ASSERT_EQ(Draw(), 0);
    // A grid that shows no balance is dimmed with its check box: disabled, its frames grey.
    const bool lit = c.balance != 0 && c.checkEnabled && c.mayEdit;
    // The selector is deliberately not part of this condition: with selector 5 no cell is lit, yet
    // the grid stays enabled and its frames stay black.
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog_, COLOR_CONTROL_GRID)) != FALSE, lit);
    const COLORREF frame = lit ? 0u : static_cast<COLORREF>(GetSysColor(COLOR_GRAYTEXT));
    for (int row = 0; row < COLOR_ROWS; ++row) {
      for (int cell = 0; cell < COLOR_CELLS; ++cell) {
        SCOPED_TRACE(testing::Message() << "row " << row << " cell " << cell);
        COLORREF middle = 0, corner = 0;
        Pixels(row, cell, &middle, &corner);
        EXPECT_EQ(middle, cell < c.lit[row] ? c.colours[row] : kWhite);
        EXPECT_EQ(corner, frame);  // the one-pixel frame
      }
    }
  }
  // Other messages are not the grid's.
  EXPECT_EQ(sheet_ColorGridProc(&context_, WM_COMMAND, 0, 0, &items_[0], nullptr), 0);
}

TEST_F(ColorGrid, UnreadableSelectorEndsWithOne)
{
  EnableWindow(GetDlgItem(dialog_, COLOR_CONTROL_BALANCE_CHECK), TRUE);
  void* settings = context_.settings;
  // Taken away to make the settings unreadable for the drawing, which must report this with 1, and
  // put back afterwards because the context is still used when the fixture is torn down.
  context_.settings = nullptr;  // no record to read from
  EXPECT_EQ(Draw(), 1);
  context_.settings = settings;
}

class SharedPage : public uitest::HandlerPage {};

// The level items of the colour-balance page follow the selector: its binding becomes active; a selector
// without a binding leaves the item as it was.
TEST_F(SharedPage, ColorLevelFollowsTheSelector)
{
  // The position in the array is the selector value, so selector 2 activates the binding of 395.
  // The array is static because the item keeps a pointer to it.
  static constexpr SettingBinding kLevels[] = {{401, 0}, {392, 0}, {395, 0}, {398, 0}};
  Open({uitest::HandlerItem(2600, kLevels, 4, 0, sheet_ColorLevelProc, nullptr)},
       {{2600, u"STATIC", 0, {0, 0, 40, 12}}});
  SetStored(COLOR_SETTING_BALANCE_ON, 1);
  SetStored(COLOR_SETTING_SELECTOR, 2);
  (void)sheet_ColorLevelProc(&context_, PAGE_MSG_REFRESH, 0, 0, &items_[0], nullptr);
  EXPECT_EQ(sheet_GetActiveBindingIndex(dialog_, &items_[0]), 2);
  // There are four bindings, so 7 matches none and the index checked below stays at 2 from the
  // step before.
  SetStored(COLOR_SETTING_SELECTOR, 7);
  (void)sheet_ColorLevelProc(&context_, PAGE_MSG_REFRESH, 0, 0, &items_[0], nullptr);
  EXPECT_EQ(sheet_GetActiveBindingIndex(dialog_, &items_[0]), 2);
}

// A rebuilt list keeps the references the page's items hold: their release frees it.
TEST_F(SharedPage, RebuiltOptionListKeepsItsReferences)
{
  static constexpr SettingBinding kColour[] = {{270, 0}};
  // Two items bind the same setting and so share one option list. The rebuilt list has to take
  // over both references; with fewer, the release of the items would not balance.
  Open({uitest::HandlerItem(1001, kColour, 1, 0, nullptr, nullptr),
        uitest::HandlerItem(1002, kColour, 1, 0, nullptr, nullptr)},
       {{1001, u"STATIC", 0, {0, 0, 40, 12}}, {1002, u"STATIC", 0, {0, 14, 40, 12}}});
  ASSERT_NE(sheet_FindOptionList(&context_, 270), nullptr);
  ASSERT_EQ(sheet_RebuildOptionList(dialog_, uitest::kTestPageIndex, 270), 1);
  const OptionList* rebuilt = sheet_FindOptionList(&context_, 270);
  ASSERT_NE(rebuilt, nullptr);
  const SettingStateRecord* record = sheet_GetSettingState(dialog_, 270);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->optionCount, ddm_OptionListCount(rebuilt));
  ASSERT_EQ(sheet_ReleasePageBindings(&context_, items_.data(), static_cast<LONG>(items_.size())), 1);
  // The bindings are already released at this point, and the flag tells the fixture so.
  bound_ = false;
  EXPECT_EQ(sheet_FindOptionList(&context_, 270), nullptr);
}

// Without an address to open the web-page button answers 1 after the push button's own work.
TEST_F(SharedPage, WebPageButtonAnswersOneWhenNothingOpens)
{
  static constexpr ButtonSpec kNoAction{0, nullptr};
  Open({uitest::HandlerItem(3831, nullptr, 0, 6, sheet_DeviceWebPageProc, &kNoAction)},
       {{3831, u"BUTTON", BS_PUSHBUTTON, {0, 0, 40, 12}}});
  // The button has no action and there is no address to open, so the click ends with 1. The timer
  // message below is not a click and gives 0.
  EXPECT_EQ(sheet_DeviceWebPageProc(&context_, WM_COMMAND, MAKEWPARAM(3831, BN_CLICKED), 0, &items_[0], &kNoAction),
            1);
  EXPECT_EQ(sheet_DeviceWebPageProc(&context_, WM_TIMER, 0, 0, &items_[0], &kNoAction), 0);
}

// ---- Units ------------------------------------------------------------------------------------------------

constexpr LONG kMillimetre = 3804;
constexpr LONG kInch = 3805;
constexpr LONG kUnitLabel = 3797;
constexpr LONG kUnitPair[] = {kMillimetre, kInch};
// The order within the pair matches the display unit: millimetres at index 0, inches at index 1.
constexpr UnitRadioPair kPair{2, kUnitPair};

class UnitPage : public uitest::HandlerPage {
 protected:
  // The buffer starts zeroed, so a control without text, or one that is missing, yields an empty
  // string.
  std::u16string Text(LONG control)
  {
    WCHAR text[64] = {};
    GetDlgItemTextW(dialog_, control, text, 64);
    return text;
  }
};

TEST_F(UnitPage, InchButtonRefreshesThePageInInches)
{
  Open({uitest::HandlerItem(kMillimetre, nullptr, 0, 0, sheet_UnitRadioProc, &kPair),
        uitest::HandlerItem(kInch, nullptr, 0, 0, sheet_UnitRadioProc, &kPair),
        uitest::HandlerItem(kUnitLabel, nullptr, 0, 0, sheet_UnitLabelProc, nullptr)},
       {{kMillimetre, u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, {0, 0, 40, 12}},
        {kInch, u"BUTTON", BS_AUTORADIOBUTTON, {0, 14, 40, 12}},
        {kUnitLabel, u"STATIC", 0, {50, 0, 40, 12}}});
  // Just the button is clicked; that the label changes as well shows that the choice was spread
  // over the page by a refresh.
  Command(kInch);
  EXPECT_EQ(state_->displayUnit, 1);
  EXPECT_EQ(Text(kUnitLabel), u"インチ");
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kInch), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kMillimetre), BST_UNCHECKED);
  Command(kMillimetre);
  EXPECT_EQ(state_->displayUnit, 0);
  EXPECT_EQ(Text(kUnitLabel), u"mm");
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kMillimetre), BST_CHECKED);
}

TEST_F(UnitPage, RangeTexts)
{
  constexpr WORD kUserWidth = 5889;  // a user paper size
  constexpr WORD kCopies = 12;
  struct Case {
    const char* name;
    WORD setting;
    LONG minimum, maximum;
    int unit;
    bool rounding;
    WORD digits;
    std::u16string text;
  };
  // Sizes are stored in tenths of a millimetre, so 1000 reads 100.0 mm. In inches 393.7 becomes
  // 394 and reads 3.94, or 390 and 3.90 when rounded to tens. The copy count has rounding switched
  // on and must ignore it, as it is no paper size; it also gets no decimals.
  const Case cases[] = {
      {"millimetres", kUserWidth, 1000, 3000, 0, false, 1, u"(100.0 - 300.0 mm)"},
      // 1000 / 2.54 = 393.7 and 3000 / 2.54 = 1181.1 hundredths of an inch.
      {"inches", kUserWidth, 1000, 3000, 1, false, 2, u"(3.94 - 11.81 インチ)"},
      {"inches rounded to tens", kUserWidth, 1000, 3000, 1, true, 2, u"(3.90 - 11.80 インチ)"},
      {"a count without decimals", kCopies, 1, 999, 0, true, 0, u"(1 - 999 mm)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DWORD bit = 1u << 3;  // capability 35: inch sizes of user papers in tens
    // Capabilities are kept 32 to a word, so number 35 is bit 3 of word 1.
    state_->capabilities.words[1] = c.rounding ? bit : 0;
    WORD digits = 99;
    WCHAR* text = nullptr;
    // The text is allocated for the caller, who frees it with GlobalFree; digits returns the
    // number of decimals used.
    ASSERT_EQ(sheet_BuildRangeText(page_, nullptr, c.setting, c.minimum, c.maximum, c.unit, &digits, &text), 1);
    EXPECT_EQ(digits, c.digits);
    EXPECT_EQ(std::u16string(text), c.text);
    GlobalFree(text);
  }
  // A list that begins with its closing 0 is valid and names no label, which succeeds; a missing
  // list is an error.
  const LONG none[] = {0};
  EXPECT_EQ(sheet_SetUnitLabels(page_, 1, nullptr), 0);
  EXPECT_EQ(sheet_SetUnitLabels(page_, 1, none), 1);
}

// ---- Restore defaults -------------------------------------------------------------------------------------

constexpr LONG kRestore = 1090;
constexpr WORD kUserSetting = 5146;  // kept per user; the sample model's default is 0 ("Off")
constexpr WORD kOrientation = 7;     // a device setting of the document
constexpr SettingBinding kUserBinding[] = {{kUserSetting, 0}};
constexpr SettingBinding kOrientationBinding[] = {{kOrientation, 0}};
constexpr ButtonSpec kRestoreSpec{BUTTON_ACTION_DEFAULTS, nullptr};

// A page with the restore button, one per-user setting and one device setting, both moved away
// from their defaults so that a restore shows in each.
class RestorePage : public uitest::HandlerPage {
 protected:
  void OpenPage()
  {
    // Read before anything is changed, as this is the value the restore is expected to bring back.
    defaultOrientation_ = Stored(kOrientation);
    Open({uitest::HandlerItem(kRestore, nullptr, 0, 6, sheet_RestoreDefaultsProc, &kRestoreSpec),
          uitest::HandlerItem(1001, kUserBinding, 1, 0, nullptr, nullptr),
          uitest::HandlerItem(1002, kOrientationBinding, 1, 0, nullptr, nullptr)},
         {{kRestore, u"BUTTON", BS_PUSHBUTTON, {0, 0, 40, 12}},
          {1001, u"STATIC", 0, {0, 14, 40, 12}},
          {1002, u"STATIC", 0, {0, 28, 40, 12}}});
    // Changed after the page is open. The new orientation is picked to differ from the default
    // whatever that is: 1 becomes 2, anything else becomes 1.
    SetStored(kUserSetting, 7);
    SetStored(kOrientation, defaultOrientation_ == 1 ? 2 : 1);
  }
  LONG defaultOrientation_ = 0;
};

// Without permission the device setting keeps the user's change and only per-user settings go back to their
// defaults; with permission the push button's restore resets the page.
TEST_F(RestorePage, WithoutEditPermissionDeviceSettingsStay)
{
  // Set before the page opens, so that it is bound and evaluated without the permission from the
  // start.
  state_->mayEdit = 0;
  OpenPage();
  const LONG changed = Stored(kOrientation);
  // Called directly first, because the change status can then be read from the context; the click
  // further down takes the full path through the page.
  EXPECT_EQ(sheet_RestoreDefaultsProc(&context_, WM_COMMAND, MAKEWPARAM(kRestore, BN_CLICKED), 0, &items_[0],
                                      &kRestoreSpec),
            0);
  EXPECT_EQ(context_.changeStatus, 1);  // the page refreshes
  EXPECT_EQ(Stored(kOrientation), changed);
  EXPECT_EQ(Stored(kUserSetting), 0);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, kRestore));
  Command(kRestore);  // through the page as a click
  EXPECT_EQ(Stored(kOrientation), changed);
}

TEST_F(RestorePage, WithEditPermissionThePushButtonRestoresThePage)
{
  OpenPage();
  Command(kRestore);
  EXPECT_EQ(Stored(kOrientation), defaultOrientation_);
}

// ---- Conditions -------------------------------------------------------------------------------------------

TEST_F(UnitPage, ConditionsWithAndWithoutTheValue)
{
  static constexpr SettingBinding kSides[] = {{16, 0}};  // two-sided printing
  // The item under test is items_[1], control 1002. Control 1003 is its partner and is no item, so
  // it can be affected through the condition alone.
  Open({uitest::HandlerItem(1001, kOrientationBinding, 1, 0, nullptr, nullptr),
        uitest::HandlerItem(1002, nullptr, 0, 0, nullptr, nullptr),
        uitest::HandlerItem(1004, kSides, 1, 0, nullptr, nullptr)},
       {{1001, u"STATIC", 0, {0, 0, 40, 12}},
        {1002, u"STATIC", 0, {0, 14, 40, 12}},
        {1003, u"STATIC", 0, {0, 28, 40, 12}},
        {1004, u"STATIC", 0, {0, 42, 40, 12}}});
  const LONG current = Stored(kOrientation);
  struct Case {
    const char* name;
    ShowCondition condition;
    int answer;
    bool shown;
  };
  // A condition names the other item, the setting that must be active there, whether to compare,
  // the value to compare with and the partner control. An item without a binding counts as met. If
  // the item does not exist the answer is 0 and both controls stay as they were.
  const Case cases[] = {
      {"compare flag 0 holds whatever the value", {1001, kOrientation, 0, 99, 1003}, 1, true},
      {"compare flag 1 with another value", {1001, kOrientation, 1, 99, 1003}, 1, false},
      {"compare flag 1 with the value", {1001, kOrientation, 1, current, 1003}, 1, true},
      {"another setting is active", {1001, 13, 0, 0, 1003}, 1, false},
      {"the other item has no binding", {1002, kOrientation, 1, 99, 1003}, 1, true},
      {"no partner", {1004, 16, 0, 0, PAGE_NONE}, 1, true},
      {"no such item", {9999, kOrientation, 0, 0, 1003}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both controls are shown and enabled again first, since a case that hides them would
    // otherwise decide the outcome of the next one.
    for (LONG id : {1002, 1003}) {
      ShowWindow(GetDlgItem(dialog_, id), SW_SHOW);
      EnableWindow(GetDlgItem(dialog_, id), TRUE);
    }
    ASSERT_EQ(sheet_ShowIfCondition(&context_, dialog_, &items_[1], &c.condition), c.answer);
    for (LONG id : {1002, 1003}) {
      HWND control = GetDlgItem(dialog_, id);
      // The style bit is read instead of calling IsWindowVisible, because that also depends on the
      // parents being visible.
      EXPECT_EQ((GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0, c.shown) << id;
      EXPECT_EQ(IsWindowEnabled(control) != FALSE, c.shown) << id;
    }
  }
}

// ---- Fonts ------------------------------------------------------------------------------------------------

TEST_F(UnitPage, StoringAFontWithoutAnyKnownFontWritesNothing)
{
  Open({uitest::HandlerItem(1001, nullptr, 0, 0, nullptr, nullptr)}, {{1001, u"STATIC", 0, {0, 0, 40, 12}}});
  WORD* ids = reinterpret_cast<WORD*>(1);
  LONG count = -1;
  // Group 3 is not accepted and the call answers 0.
  EXPECT_EQ(sheet_StoreFontSettings(&context_, &ids, &count, session_->current.settings,
                                    session_->current.printerData, 3),
            0);
  // The stamp page's enumerated fonts stand in when the face name resolves to nothing.
  LOGFONTW screen{};
  screen.lfUnderline = 1;
  screen.lfCharSet = 128;
  screen.lfWidth = 7;
  std::memcpy(screen.lfFaceName, u"Mirel Test Face", sizeof u"Mirel Test Face");
  // The state borrows the address of a local variable. Both fields are cleared right after the
  // call and before the next ASSERT, which could return early and leave the state pointing at a
  // dead object.
  state_->stampFonts = &screen;
  state_->stampFontCount = 1;
  const int answer = sheet_StoreFontSettings(&context_, &ids, &count, session_->current.settings,
                                             session_->current.printerData, FONT_GROUP_FIRST);
  state_->stampFonts = nullptr;
  state_->stampFontCount = 0;
  ASSERT_EQ(answer, 1);
  ASSERT_NE(ids, nullptr);
  // Nine settings make up the group, listed from 305 to 319 with gaps. The three values read back
  // show which font field went where: underline to 312, character set to 314 and width to 319.
  EXPECT_EQ(count, 9);
  EXPECT_EQ(ids[0], 305);
  EXPECT_EQ(ids[8], 319);
  EXPECT_EQ(Stored(312), 1);
  EXPECT_EQ(Stored(314), 128);
  EXPECT_EQ(Stored(319), 7);
  // The id list belongs to the caller once the call has succeeded.
  GlobalFree(ids);
}

TEST_F(UnitPage, SampleFontsSetOnBothControls)
{
  Open({uitest::HandlerItem(1435, nullptr, 0, 0, nullptr, nullptr)},
       {{1435, u"STATIC", 0, {0, 0, 40, 12}}, {1436, u"STATIC", 0, {0, 14, 40, 12}}});
  // The order decides the pairing: the first control gets the font at index 0 and the second the
  // one at index 1.
  const LONG controls[2] = {1435, 1436};
  ASSERT_EQ(sheet_SetSampleFonts(dialog_, nullptr, controls), 1);
  ASSERT_NE(state_->sampleFonts[0], nullptr);
  ASSERT_NE(state_->sampleFonts[1], nullptr);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(dialog_, 1436), WM_GETFONT, 0, 0)),
            state_->sampleFonts[1]);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(dialog_, 1435), WM_GETFONT, 0, 0)),
            state_->sampleFonts[0]);
  EXPECT_NE(state_->sampleFonts[0], state_->sampleFonts[1]);
  // The fonts are owned by the state and are deleted after the comparisons, which need the handles
  // still in place; the entry is reset so that the old handle cannot be used again.
  sheet_DeleteSampleFonts(state_);
  EXPECT_EQ(state_->sampleFonts[0], nullptr);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
