// The favourites of the print build's first page and its two favourites dialogs: saving over a user favourite,
// preset names refused, the selection after Cancel and OK of the manage dialog, deleted positions beyond the
// presets, the margins of a chosen favourite written only when the sheet applies, and the combo on a page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "joboutput/keyed_list.h"
#include "settings/model_db.h"
#include "settings/paper_margins.h"
#include "tests/ui/favorites_fixture.h"
#include "tests/ui/handler_page.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_state.h"
#include "ui/pages/annotation_dialog.h"
#include "ui/print/favourite_dialogs.h"
#include "ui/print/favourite_items.h"
#include "win/memory.h"

namespace { namespace MIREL_UNITY_ID {

using uitest::FavoritesFixture;

// A list of favourites by number, position 0 first, owned by the test.
class FavouriteList {
 public:
  FavouriteList(std::initializer_list<DWORD> numbers, LONG capacity)
  {
    favorites.capacity = capacity;
    favorites.favorites = lst_Create();
    for (const DWORD number : numbers) {
      auto* entry = static_cast<FavoriteEntry*>(GlobalAlloc(GPTR, sizeof(FavoriteEntry)));
      entry->number = number;
      entry->flag = number <= 2 ? FAV_FLAG_PRESET : FAV_FLAG_USER;
      const std::u16string name = u"F" + std::u16string(1, static_cast<char16_t>(u'0' + number));
      std::copy(name.begin(), name.end(), entry->name);
      EXPECT_TRUE(lst_AddHead(favorites.favorites, 0, 0, entry));
    }
  }
  ~FavouriteList()
  {
    fav_FreeFavoriteList(&favorites);
    if (favorites.deletedPositions != nullptr) GlobalFree(favorites.deletedPositions);
  }
  // Removes the entry at the list position as the manage dialog's delete does, recording the position.
  void Delete(LONG position, LONG original)
  {
    auto* entry = static_cast<FavoriteEntry*>(lst_GetAt(favorites.favorites, position));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(lst_RemoveAt(favorites.favorites, position), 1);
    GlobalFree(entry);
    ASSERT_EQ(fav_RecordDeletedPosition(&favorites, static_cast<DWORD>(original)), 1);
  }
  std::vector<DWORD> Numbers() const
  {
    std::vector<DWORD> numbers;
    for (LONG k = 0; k < lst_GetCount(favorites.favorites); ++k) {
      numbers.push_back(static_cast<FavoriteEntry*>(lst_GetAt(favorites.favorites, k))->number);
    }
    return numbers;
  }
  FavoritesContext favorites{};
};

TEST(FavouriteSelection, CancelAndOkKeepTheChosenFavouriteAtItsNewPlace)
{
  // Favourites 1, 2, 7, 3, 9 at positions 0-4 when the dialog opened.
  struct Case {
    const char* name;
    std::vector<LONG> deleted;     // original positions, deleted in this order
    LONG selected;                 // setting 442 when the dialog opened
    LONG cancelPosition;
    int cancelChanged;
    std::vector<DWORD> lines;      // the dialog's lines at OK (numbers)
    LONG okPosition;
  };
  const Case cases[] = {
      {"nothing deleted", {}, 3, 3, 0, {1, 2, 7, 3, 9}, 3},
      {"a favourite before it deleted", {2}, 3, 2, 1, {1, 2, 3, 9}, 2},
      {"the chosen one deleted", {4}, 4, 0, 1, {2, 1, 7, 3}, 1},
      {"moved two lines down", {}, 2, 2, 0, {1, 2, 3, 9, 7}, 4},
      {"deleted after it", {4}, 1, 1, 0, {1, 2, 7, 3}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FavouriteList list({1, 2, 7, 3, 9}, 30);
    LONG removed = 0;
    for (const LONG original : c.deleted) list.Delete(original - removed++, original);
    LONG position = -1;
    int changed = -1;
    ASSERT_EQ(fav_ManageCancelSelection(&list.favorites, c.selected, &position, &changed), 1);
    EXPECT_EQ(position, c.cancelPosition);
    EXPECT_EQ(changed, c.cancelChanged);

    std::vector<ManagedFavorite> managed(c.lines.size());
    std::vector<ManagedFavorite*> lines;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      managed[i].number = c.lines[i];
      lines.push_back(&managed[i]);
    }
    ASSERT_EQ(fav_ManageOkSelection(&list.favorites, c.selected, lines.data(), static_cast<LONG>(lines.size()),
                                    &position),
              1);
    EXPECT_EQ(position, c.okPosition);
  }
}

TEST(FavouriteSelection, DeletedPositionsAreRecordedUpToTheCapacity)
{
  FavouriteList list({1}, 40);
  for (DWORD i = 0; i < 40; ++i) ASSERT_EQ(fav_RecordDeletedPosition(&list.favorites, i), 1) << i;
  EXPECT_EQ(fav_RecordDeletedPosition(&list.favorites, 40), 0) << "no room beyond the capacity";
  EXPECT_EQ(list.favorites.deletedCount, 40u);
  EXPECT_EQ(list.favorites.deletedPositions[30], 30u);
}

class FavouriteStore : public FavoritesFixture {
 protected:
  // The started list with a user favourite "Mine" (number 5) at its end.
  void StartWithUserFavourite()
  {
    Start();
    StoreUserFavorite(5, u"Mine");
    std::vector<WORD> index = Index();
    index.push_back(5);
    WriteIndex(index);
    fav_FreeFavoriteList(&favorites_);
    Start();
  }
  std::vector<std::u16string> Names()
  {
    std::vector<std::u16string> names;
    for (LONG k = 0; k < lst_GetCount(favorites_.favorites); ++k) {
      names.emplace_back(static_cast<FavoriteEntry*>(lst_GetAt(favorites_.favorites, k))->name);
    }
    return names;
  }
};

TEST_F(FavouriteStore, SavingOverAUserFavouriteRemovesItAndAPresetNameIsRefused)
{
  StartWithUserFavourite();
  const std::vector<std::u16string> before = Names();
  ASSERT_EQ(before.back(), u"Mine");
  const std::u16string preset = before.front();
  std::vector<WORD> list(static_cast<size_t>(capacity_), 0);
  ASSERT_EQ(fav_ReadIndexList(Printer(), context_, list.data(), capacity_), 1);
  const std::vector<WORD> stored(list);

  struct Case {
    std::u16string name;
    int result;
    bool removed;
  };
  const Case cases[] = {{preset, 0, false}, {u"Nobody", 1, false}, {u"mine", 1, false}, {u"Mine", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    const LONG count = lst_GetCount(favorites_.favorites);
    EXPECT_EQ(fav_RemoveUserFavoriteByName(&favorites_, count, c.name.c_str(), list.data()), c.result);
    EXPECT_EQ(lst_GetCount(favorites_.favorites), count - (c.removed ? 1 : 0));
  }
  std::vector<WORD> expected(stored);
  expected.erase(std::find(expected.begin(), expected.end(), WORD{5}));
  expected.push_back(0);
  EXPECT_EQ(list, expected) << "the numbers after it move up, the last place becomes 0";
  EXPECT_EQ(Names(), std::vector<std::u16string>(before.begin(), before.end() - 1));
}

TEST_F(FavouriteStore, MarginsOfAChosenFavouriteWaitForTheApplyAndStayPerUser)
{
  SheetState* state = sheet_CreateSheetState();
  ASSERT_NE(state, nullptr);
  state->printer = Printer();
  ASSERT_EQ(fav_CreateFavoritesContext(state), 1);
  FavoritesContext* favorites = sheet_GetFavoritesContext(state);
  const LONG margins[MARGIN_SIDES] = {100, 120, 140, 160};
  const auto paper = static_cast<WORD>(uitest::SettingOf(Current(), 8, PrinterData()));
  const std::u16string paperName = [paper] {
    std::string digits = std::to_string(paper);
    return std::u16string(digits.begin(), digits.end());
  }();
  ASSERT_EQ(fav_WriteMarginValue(Printer(), context_, 5, MARGIN_PORTRAIT, paperName.c_str(), margins), 1);
  ASSERT_EQ(fav_WriteMarginCount(Printer(), context_, 5, 1), 1);
  PaperMarginList* wideBefore = store_LoadPaperMargins(Printer());
  LONG wideMargins[MARGIN_SIDES] = {};
  const int wideRead = wideBefore != nullptr ? store_GetPaperMarginEntry(Printer(), wideBefore, paper, wideMargins) : 0;

  // The sheet's list: favourite 1, then favourite 5.
  favorites->favorites = lst_Create();
  for (const DWORD number : {1u, 5u}) {
    auto* entry = static_cast<FavoriteEntry*>(GlobalAlloc(GPTR, sizeof(FavoriteEntry)));
    ASSERT_NE(entry, nullptr);
    entry->number = number;
    ASSERT_TRUE(lst_AddHead(favorites->favorites, 0, 0, entry));
  }
  WCHAR* root = mdb_GetHeaderString(context_->model, 30, 0);
  ASSERT_NE(root, nullptr);
  const auto userMargins = [&] {
    LONG read[MARGIN_SIDES] = {};
    return store_ReadUserMarginsOriented(Printer(), context_, paper, read, root, MARGIN_PORTRAIT) == 1
               ? std::vector<LONG>(read, read + MARGIN_SIDES)
               : std::vector<LONG>{};
  };
  const std::vector<LONG> before = userMargins();
  EXPECT_EQ(fav_WritePendingMargins(state, context_, Current(), PrinterData()), 1) << "nothing due";
  // The settings the sheet ends with select favourite 1 (Cancel after Apply, restore defaults): nothing is written.
  favorites->pendingMarginNumber = 5;
  uitest::SetSetting(Current(), FAV_ID_SELECTION, 0, PrinterData());
  EXPECT_EQ(fav_WritePendingMargins(state, context_, Current(), PrinterData()), 1);
  EXPECT_EQ(favorites->pendingMarginNumber, 0u);
  EXPECT_EQ(userMargins(), before);

  favorites->pendingMarginNumber = 5;
  favorites->pendingMarginsPrinterWide = 0;
  uitest::SetSetting(Current(), FAV_ID_SELECTION, 1, PrinterData());
  EXPECT_EQ(fav_WritePendingMargins(state, context_, Current(), PrinterData()), 1);
  EXPECT_EQ(favorites->pendingMarginNumber, 0u) << "written once";

  LONG read[MARGIN_SIDES] = {};
  EXPECT_EQ(store_ReadUserMarginsOriented(Printer(), context_, paper, read, root, MARGIN_PORTRAIT), 1);
  EXPECT_EQ(std::vector<LONG>(read, read + 4), std::vector<LONG>(margins, margins + 4));
  mdb_FreeBlock(root);
  PaperMarginList* wideAfter = store_LoadPaperMargins(Printer());
  LONG after[MARGIN_SIDES] = {};
  EXPECT_EQ(wideAfter != nullptr ? store_GetPaperMarginEntry(Printer(), wideAfter, paper, after) : 0, wideRead);
  EXPECT_EQ(std::vector<LONG>(after, after + 4), std::vector<LONG>(wideMargins, wideMargins + 4))
      << "the printer-wide list is left alone";
  if (wideBefore != nullptr) store_FreePaperMargins(wideBefore);
  if (wideAfter != nullptr) store_FreePaperMargins(wideAfter);
  fav_DestroyFavoritesContext(state);
  EXPECT_EQ(sheet_FreeSheetState(&state), 1);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// Combo 1013 on a page of the sample printer's sheet, with the sheet's favourites started and a user favourite
// "Mine" (number 5, landscape) at the end of the list.
class FavouriteCombo : public uitest::HandlerPage {
 protected:
  void SetUp() override
  {
    HandlerPage::SetUp();
    ASSERT_EQ(fav_CreateFavoritesContext(state_), 1);
    favorites_ = sheet_GetFavoritesContext(state_);
    void* settings = session_->current.settings;
    void* printerData = session_->current.printerData;
    std::vector<BYTE> mine(static_cast<const BYTE*>(settings), static_cast<const BYTE*>(settings) + kSettingsRecordSize);
    uitest::SetSetting(mine.data(), kOrientation, kLandscape, printerData);
    // A custom size of 5 x 5 mm, smaller than its default margins: the device resets them when it is applied.
    uitest::SetSetting(mine.data(), 1863, 50, printerData);
    uitest::SetSetting(mine.data(), 1864, 50, printerData);
    uitest::StartWithUserFavorite(state_->printer, state_->driver, settings, printerData, favorites_, 5, mine.data());
    mine_ = lst_GetCount(favorites_->favorites) - 1;
    Open({kFavouriteComboRow, {1500, 0, nullptr, 0, nullptr, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
          kFavouriteSaveRow, kFavouriteManageRow, kFavouriteStandardRow},
         {{FAV_CONTROL_COMBO, u"COMBOBOX", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
           {7, 7, 150, 100}},
          {FAV_CONTROL_SAVE, u"BUTTON", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, {160, 7, 40, 12}},
          {FAV_CONTROL_MANAGE, u"BUTTON", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, {205, 7, 40, 12}},
          {FAV_CONTROL_STANDARD, u"BUTTON", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, {160, 30, 40, 12}}});
  }
  void TearDown() override
  {
    fav_DestroyFavoritesContext(state_);
    HandlerPage::TearDown();
  }
  LRESULT Combo(UINT message, WPARAM wParam = 0) { return SendDlgItemMessageW(dialog_, FAV_CONTROL_COMBO, message, wParam, 0); }
  void Refresh(const PageItemRecord* changed)
  {
    (void)sheet_RecordSettingChange(&context_, 1, nullptr, changed);
    Broadcast(PAGE_MSG_REFRESH);
    (void)sheet_RecordSettingChange(&context_, 0, nullptr, nullptr);
  }

  static constexpr WORD kOrientation = 7;
  static constexpr LONG kLandscape = 2;
  FavoritesContext* favorites_ = nullptr;
  LONG mine_ = 0;
};

TEST_F(FavouriteCombo, FillsSelectsAndAppliesTheChosenFavourite)
{
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(Combo(CB_GETCOUNT), lst_GetCount(favorites_->favorites));
  EXPECT_EQ(Combo(CB_GETCURSEL), Stored(FAV_ID_SELECTION));

  // A choice the device adjusts: Cancel keeps the favourite as stored and the selection marked modified; OK
  // stores the adjusted settings in it and clears the mark. Either way the sheet takes the favourite's
  // settings, its position in 442 and its comment as the tooltip text.
  struct Case {
    int answer;
    DWORD modified;
  };
  for (const Case& c : {Case{IDCANCEL, 1}, Case{IDOK, 0}}) {
    SCOPED_TRACE(c.answer);
    plat_ResetMessageBoxes();
    plat_SetMessageBoxScript(&c.answer, 1);
    Combo(CB_SETCURSEL, static_cast<WPARAM>(mine_));
    Command(FAV_CONTROL_COMBO, CBN_SELENDOK);
    EXPECT_EQ(plat_GetMessageBoxCount(), 1u) << "the correction question";
    EXPECT_EQ(Stored(kOrientation), kLandscape);
    EXPECT_EQ(Stored(FAV_ID_SELECTION), mine_);
    EXPECT_EQ(favorites_->modified, c.modified);
    EXPECT_EQ(std::u16string(favorites_->comment), u"my comment");
  }
  std::vector<BYTE> stored(kSettingsRecordSize, 0);
  ASSERT_EQ(fav_ReadFavorite(state_->printer, state_->driver, session_->current.settings,
                             session_->current.printerData, 5, stored.data(), nullptr, nullptr, nullptr, nullptr,
                             nullptr, favorites_->capacity),
            1);
  EXPECT_EQ(fav_SettingsMatch(stored.data(), session_->current.settings, session_->current.printerData), 1)
      << "OK stored the adjusted settings";


  // A drop-down closed without a choice shows the chosen favourite again.
  Combo(CB_SETCURSEL, 0);
  Command(FAV_CONTROL_COMBO, CBN_CLOSEUP);
  EXPECT_EQ(Combo(CB_GETCURSEL), mine_);

  // Another item's change marks the selection; the mark stays at refills even when the settings match again.
  Refresh(&items_[1]);
  EXPECT_EQ(favorites_->modified, 1u);
  Refresh(nullptr);
  EXPECT_EQ(favorites_->modified, 1u);

  // A position beyond the list selects favourite number 1.
  SetStored(FAV_ID_SELECTION, 200);
  Refresh(nullptr);
  const auto* first = static_cast<FavoriteEntry*>(lst_GetAt(favorites_->favorites, Stored(FAV_ID_SELECTION)));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->number, FAV_NUMBER_FALLBACK);
  EXPECT_EQ(Combo(CB_GETCURSEL), Stored(FAV_ID_SELECTION));
}

// An untouched sheet shows its first favourite, the sample's standard settings, without the modified mark: the
// favourite a sheet falls back to holds the printer's defaults.
// The booklet preset on a printer whose finisher makes no booklet (finisher B): applying it checks the result
// against the device, which takes the booklet back; the preset's message names the change, and its OK leaves the
// choice marked as modified with the rest of the preset (both sides) in force.
TEST_F(FavouriteCombo, StandardSettingsUnmarkedAndTheBookletPresetAsTheFinisherAllows)
{
  SetStored(FAV_ID_SELECTION, 0);
  SetStored(4359, 2);  // finisher B
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(Combo(CB_GETCURSEL), 0);
  const auto* first = static_cast<FavoriteEntry*>(lst_GetAt(favorites_->favorites, 0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::u16string(first->name), u"標準設定");
  EXPECT_EQ(first->number, FAV_NUMBER_FALLBACK);
  EXPECT_EQ(favorites_->modified, 0u);

  constexpr WORD kLayout = 321, kDuplex = 16;
  constexpr LONG kBooklet = 2, kLongEdge = 2;
  constexpr LONG kBookletPreset = 2;  // standard settings, eco printing, booklet
  const auto* preset = static_cast<FavoriteEntry*>(lst_GetAt(favorites_->favorites, kBookletPreset));
  ASSERT_NE(preset, nullptr);
  ASSERT_EQ(std::u16string(preset->name), u"製本");
  const int answer = IDOK;
  plat_ResetMessageBoxes();
  plat_SetMessageBoxScript(&answer, 1);
  Combo(CB_SETCURSEL, static_cast<WPARAM>(kBookletPreset));
  Command(FAV_CONTROL_COMBO, CBN_SELENDOK);
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  WCHAR text[1024] = {};
  UINT style = 0;
  ASSERT_TRUE(plat_GetMessageBox(0, nullptr, 0, text, 1024, &style, nullptr, nullptr));
  const std::u16string message(text);
  EXPECT_NE(message.find(u"「製本」"), std::u16string::npos) << std::string(message.begin(), message.end());
  EXPECT_NE(message.find(u"レイアウト : 標準"), std::u16string::npos);
  EXPECT_EQ(style & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_NE(Stored(kLayout), kBooklet);
  EXPECT_EQ(Stored(kDuplex), kLongEdge);
  EXPECT_EQ(Stored(FAV_ID_SELECTION), kBookletPreset);
  EXPECT_EQ(favorites_->modified, 1u);
}

// Restore defaults (1090) with the action result 1 selects favourite 1 and clears the mark; any other result
// leaves the selection and the mark alone.
TEST_F(FavouriteCombo, RestoreDefaultsSelectsFavouriteOne)
{
  // The sheet holds favourite 1's settings, as restoring the page's defaults would leave them here.
  ASSERT_EQ(fav_ReadFavorite(state_->printer, state_->driver, session_->current.settings,
                             session_->current.printerData, FAV_NUMBER_FALLBACK, session_->current.settings, nullptr,
                             nullptr, nullptr, nullptr, nullptr, favorites_->capacity),
            1);
  const PageItemRecord restore = {FAV_CONTROL_RESTORE_DEFAULTS, 0, nullptr, CTL_CLASS_PUSH_BUTTON, nullptr, nullptr,
                                  PAGE_NONE, PAGE_NONE, nullptr};
  struct Case {
    LONG actionResult;
    LONG selection;
    DWORD modified;
  };
  for (const Case& c : {Case{0, mine_, 1}, Case{1, 0, 0}}) {
    SCOPED_TRACE(c.actionResult);
    SetStored(FAV_ID_SELECTION, mine_);
    favorites_->modified = 1;
    ASSERT_EQ(sheet_SetActionResult(&context_, c.actionResult), 1);
    Refresh(&restore);
    EXPECT_EQ(Stored(FAV_ID_SELECTION), c.selection);
    EXPECT_EQ(Combo(CB_GETCURSEL), c.selection);
    EXPECT_EQ(favorites_->modified, c.modified);
  }
  const auto* first = static_cast<FavoriteEntry*>(lst_GetAt(favorites_->favorites, 0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->number, FAV_NUMBER_FALLBACK);
}

// With annotation editing locked the sheet keeps its annotation values over the favourite's and the choice shows
// as modified; unlocked the favourite's values come in.
TEST_F(FavouriteCombo, LockedAnnotationIsKeptAndMarksTheChoice)
{
  constexpr WORD kAnnotation = 1296;
  constexpr WORD kLock = 5138;
  Notify(PSN_SETACTIVE);
  const LONG favourite = Stored(kAnnotation);
  state_->sheetFlags = SHEET_FLAGS_DOCUMENT;
  SetWindowTextW(frame_, u"Print");
  struct Case {
    LONG lock;
    LONG kept;
    DWORD modified;
  };
  // Unlocked first: its OK to the correction question stores the favourite with its own value again.
  for (const Case& c : {Case{0, favourite, 0}, Case{1, !favourite, 1}}) {
    SCOPED_TRACE(c.lock);
    SetStored(kLock, c.lock);
    SetStored(kAnnotation, !favourite);
    const int answer = IDOK;
    plat_ResetMessageBoxes();
    plat_SetMessageBoxScript(&answer, 1);
    Combo(CB_SETCURSEL, static_cast<WPARAM>(mine_));
    Command(FAV_CONTROL_COMBO, CBN_SELENDOK);
    EXPECT_EQ(Stored(FAV_ID_SELECTION), mine_);
    EXPECT_EQ(Stored(kAnnotation), c.kept);
    EXPECT_EQ(favorites_->modified, c.modified);
  }
}

// The favourite-1 button is hidden without capability bit 51; the save and manage buttons are disabled in a
// low-integrity process.
TEST_F(FavouriteCombo, ButtonsFollowCapabilityAndIntegrity)
{
  const auto visible = [this](LONG id) { return IsWindowVisible(GetDlgItem(dialog_, id)) != FALSE; };
  const auto enabled = [this](LONG id) { return IsWindowEnabled(GetDlgItem(dialog_, id)) != FALSE; };
  const PageItemRecord* standard = &items_[4];
  ASSERT_EQ(standard->controlId, FAV_CONTROL_STANDARD);
  for (const bool capable : {true, false}) {
    SCOPED_TRACE(capable);
    ShowWindow(GetDlgItem(dialog_, FAV_CONTROL_STANDARD), SW_SHOW);
    EnableWindow(GetDlgItem(dialog_, FAV_CONTROL_STANDARD), TRUE);
    constexpr DWORD kBit51 = FAV_CAP_STANDARD_BUTTON & 0xFFFF;
    DWORD& word = state_->capabilities.words[kBit51 / 32];
    word = capable ? (word | (1u << (kBit51 % 32))) : (word & ~(1u << (kBit51 % 32)));
    (void)fav_StandardButtonProc(&context_, WM_INITDIALOG, 0, 0, standard, standard->classData);
    EXPECT_EQ(visible(FAV_CONTROL_STANDARD), capable);
    EXPECT_EQ(enabled(FAV_CONTROL_STANDARD), capable);
  }
  struct Case {
    DWORD integrity;
    bool enabled;
  };
  for (const Case& c : {Case{0, false}, Case{0x2000, true}}) {
    SCOPED_TRACE(c.integrity);
    state_->integrityLevel = c.integrity;
    for (const LONG id : {FAV_CONTROL_SAVE, FAV_CONTROL_MANAGE}) EnableWindow(GetDlgItem(dialog_, id), TRUE);
    Notify(PSN_SETACTIVE);
    for (const LONG id : {FAV_CONTROL_SAVE, FAV_CONTROL_MANAGE}) {
      EXPECT_TRUE(visible(id)) << id;
      EXPECT_EQ(enabled(id), c.enabled) << id;
    }
  }
}

// Choosing a user favourite with margins only records them, per user, for the sheet's apply: nothing is written
// at the choice, and a sheet that ends without being applied writes nothing.
TEST_F(FavouriteCombo, AChosenFavouritesMarginsWaitForTheApply)
{
  const auto paper = static_cast<WORD>(Stored(8));
  const std::string digits = std::to_string(paper);
  const std::u16string paperName(digits.begin(), digits.end());
  const LONG margins[MARGIN_SIDES] = {100, 120, 140, 160};
  ASSERT_EQ(fav_WriteMarginValue(state_->printer, state_->driver, 5, MARGIN_LANDSCAPE, paperName.c_str(), margins), 1);
  ASSERT_EQ(fav_WriteMarginCount(state_->printer, state_->driver, 5, 1), 1);
  const auto userMargins = [this, paper] {
    WCHAR* root = mdb_GetHeaderString(state_->driver->model, 30, 0);
    LONG read[MARGIN_SIDES] = {};
    const int found = root != nullptr ? store_ReadUserMarginsOriented(state_->printer, state_->driver, paper, read,
                                                                      root, MARGIN_LANDSCAPE)
                                      : 0;
    if (root != nullptr) mdb_FreeBlock(root);
    return found == 1 ? std::vector<LONG>(read, read + MARGIN_SIDES) : std::vector<LONG>{};
  };
  const std::vector<LONG> before = userMargins();
  Notify(PSN_SETACTIVE);
  const int answer = IDOK;
  plat_SetMessageBoxScript(&answer, 1);
  Combo(CB_SETCURSEL, static_cast<WPARAM>(mine_));
  Command(FAV_CONTROL_COMBO, CBN_SELENDOK);
  EXPECT_EQ(favorites_->pendingMarginNumber, 5u);
  EXPECT_EQ(favorites_->pendingMarginsPrinterWide, 0u) << "a user's favourite never goes printer-wide";
  EXPECT_EQ(Stored(FAV_ID_MARGINS_PER_USER_FIRST), 1);
  EXPECT_EQ(userMargins(), before) << "nothing written at the choice";
  fav_StoreLastAppliedSettings(state_, session_->current.settings, session_->current.printerData, nullptr, 0, 0);
  EXPECT_EQ(sheet_GetFavoritesContext(state_), nullptr);
  EXPECT_EQ(userMargins(), before) << "a sheet that was not applied leaves them";
}

TEST_F(FavouriteCombo, TheSessionTakesTheFavouritesSpInfoBlock)
{
  const BYTE block[] = {1, 2, 3, 4};
  struct Case {
    const BYTE* bytes;
    DWORD size;
    DWORD kept;
  };
  const Case cases[] = {{block, 4, 4}, {block, 2, 2}, {block, 2, 2}, {nullptr, 0, 0}, {block, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ASSERT_EQ(fav_SetSessionSpInfo(&context_, c.bytes, c.size), S_OK);
    EXPECT_EQ(session_->current.spLength, c.kept);
    EXPECT_EQ(session_->current.spInfo != nullptr, c.kept != 0);
    if (c.kept != 0) {
      EXPECT_EQ(std::memcmp(session_->current.spInfo, block, c.kept), 0);
    }
  }
  ItemContext none{};
  EXPECT_EQ(fav_SetSessionSpInfo(&none, block, 4), E_FAIL);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
