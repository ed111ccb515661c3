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

namespace {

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

  EXPECT_EQ(fav_WritePendingMargins(state, context_, Current(), PrinterData()), 1) << "nothing due";
  favorites->pendingMarginNumber = 5;
  favorites->pendingMarginsPrinterWide = 0;
  EXPECT_EQ(fav_WritePendingMargins(state, context_, Current(), PrinterData()), 1);
  EXPECT_EQ(favorites->pendingMarginNumber, 0u) << "written once";

  WCHAR* root = mdb_GetHeaderString(context_->model, 30, 0);
  ASSERT_NE(root, nullptr);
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

}  // namespace

namespace {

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
    ASSERT_EQ(fav_StartFavoriteList(state_->printer, state_->driver, settings, printerData, favorites_), 1);
    std::vector<BYTE> mine(static_cast<const BYTE*>(settings), static_cast<const BYTE*>(settings) + kSettingsRecordSize);
    uitest::SetSetting(mine.data(), kOrientation, kLandscape, printerData);
    const DWORD flag = FAV_FLAG_USER;
    ASSERT_EQ(fav_WriteFavorite(state_->printer, state_->driver, 5, mine.data(), u"Mine", u"my comment", &flag,
                                nullptr, nullptr),
              1);
    std::vector<WORD> index(static_cast<size_t>(favorites_->capacity), 0);
    ASSERT_EQ(fav_ReadIndexList(state_->printer, state_->driver, index.data(), favorites_->capacity), 1);
    *std::find(index.begin(), index.end(), WORD{0}) = 5;
    ASSERT_EQ(fav_WriteIndexList(state_->printer, state_->driver, index.data(), favorites_->capacity), 1);
    fav_FreeFavoriteList(favorites_);
    ASSERT_EQ(fav_StartFavoriteList(state_->printer, state_->driver, settings, printerData, favorites_), 1);
    mine_ = lst_GetCount(favorites_->favorites) - 1;
    Open({kFavouriteComboRow, {1500, 0, nullptr, 0, nullptr, nullptr, PAGE_NONE, PAGE_NONE, nullptr}},
         {{FAV_CONTROL_COMBO, u"COMBOBOX", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
           {7, 7, 150, 100}}});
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

}  // namespace
