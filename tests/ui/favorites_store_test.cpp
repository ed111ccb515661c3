// The favourites store on the sample printer: presets made and refreshed, the list, the settings comparison,
// stored values of odd sizes and the last applied settings.
#include "ui/print/favorites_store.h"

#include <gtest/gtest.h>

#include <functional>

#include "joboutput/keyed_list.h"
#include "settings/paper_margins.h"
#include "settings/setting_dictionary.h"
#include "tests/ui/favorites_fixture.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_state.h"

namespace uitest {
namespace { namespace MIREL_UNITY_ID {

// Checks how favourites are kept in the user's registry values and loaded into the sheet's list.
// Most tests call Start(), alter stored values or the selection, then load or read again and
// compare the stored list, the loaded list and the settings. The two lists can differ, because an
// unreadable favourite stays in the stored one only, so a selection is a position that may shift
// on loading. The remaining tests cover number allocation, comparison of settings, deletion and
// the separate key for the last applied settings.
constexpr WORD kDuplex = 16;
constexpr WORD kLayout = 321;
constexpr WORD kToner = 270;

using FavoritesStore = FavoritesFixture;

// Positions count from 0, so position 1 is the second favourite. The entry belongs to the list and
// must not be used after fav_FreeFavoriteList().
const FavoriteEntry* EntryAt(const FavoritesContext& favorites, LONG position)
{
  return static_cast<const FavoriteEntry*>(lst_GetAt(favorites.favorites, position));
}

TEST_F(FavoritesStore, FirstStartCreatesThePresetsInOptionOrder)
{
  // Position 5 lies beyond the three presets; the first start has to set it back to 0, which is
  // checked below.
  SetSetting(Current(), FAV_ID_SELECTION, 5);
  Start();
  EXPECT_EQ(Index(), (std::vector<WORD>{1, 2, 3}));
  DWORD flag = 9;
  EXPECT_EQ(NameOf(1, &flag), u"標準設定");
  EXPECT_EQ(flag, FAV_FLAG_PRESET);
  EXPECT_EQ(NameOf(2), u"エコ印刷");
  EXPECT_EQ(NameOf(3), u"製本");
  EXPECT_EQ(SettingOf(Current(), FAV_ID_SELECTION), 0);

  // Each preset is the defaults with its record's items set: the standard settings, the first, have none, so
  // that an untouched sheet matches its favourite.
  std::vector<BYTE> standard = SettingsOf(1);
  const std::vector<BYTE> eco = SettingsOf(2);
  const std::vector<BYTE> booklet = SettingsOf(3);
  ASSERT_FALSE(standard.empty());
  ASSERT_FALSE(eco.empty());
  ASSERT_FALSE(booklet.empty());
  EXPECT_EQ(fav_SettingsMatch(standard.data(), Current(), PrinterData()), 1);
  EXPECT_EQ(SettingOf(eco.data(), kToner), 1);
  EXPECT_EQ(SettingOf(eco.data(), kDuplex), 2);
  EXPECT_EQ(SettingOf(booklet.data(), kLayout), 2);
  // The booklet preset does not touch the toner setting, so the default must still be there.
  EXPECT_EQ(SettingOf(booklet.data(), kToner), SettingOf(Current(), kToner));

  WORD version = 0;
  EXPECT_EQ(store_ReadUserValue(Printer(), context_, &version, sizeof version, REG_BINARY, FAV_KEY,
                                FAV_VALUE_DRIVER_VERSION),
            0);
  EXPECT_EQ(version, SettingOf(Current(), FAV_ID_FORMAT_VERSION));

  // The list: position k holds the k-th favourite, with its comment and the picture of its option.
  ASSERT_EQ(lst_GetCount(favorites_.favorites), 3);
  EXPECT_EQ(std::u16string(EntryAt(favorites_, 1)->name), u"エコ印刷");
  EXPECT_EQ(std::u16string(EntryAt(favorites_, 1)->comment), u"トナーと用紙を節約します");
  // The second favourite, at position 1, shows option 2, and the third shows option 3.
  EXPECT_EQ(EntryAt(favorites_, 1)->pictureOption, 2);
  EXPECT_EQ(EntryAt(favorites_, 2)->number, 3u);
  EXPECT_EQ(EntryAt(favorites_, 2)->pictureOption, 3);
  EXPECT_EQ(favorites_.capacity, capacity_);
}

TEST_F(FavoritesStore, ANewerDriverRefreshesPresetsAndKeepsEverythingElse)
{
  Start();
  // A user favourite, a preset the model no longer offers (selected), one that cannot be read, and a preset
  // whose settings were changed since.
  StoreUserFavorite(4, u"Mine", kDuplex, 3);
  // A copy of the plain defaults. Written over favourite 3 below, it removes the booklet layout,
  // so finding layout 2 after the reload proves the refresh.
  std::vector<BYTE> old(current_);
  const DWORD preset = FAV_FLAG_PRESET;
  // Number 5 carries the preset flag although the model offers three presets, which is what gets
  // it dropped.
  ASSERT_EQ(fav_WriteFavorite(Printer(), context_, 5, old.data(), u"Withdrawn", u"", &preset, nullptr, nullptr), 1);
  const BYTE broken[3] = {1, 2, 3};
  // Three binary bytes stand where the name's text belongs, so favourite 6 cannot be read.
  ASSERT_TRUE(store_WriteUserValue(Printer(), context_, broken, sizeof broken, REG_BINARY, u"Favorite\\UserSel06",
                                   u"Name"));
  // Name, comment and flag are null and stay as stored; favourite 3 is still a preset, now with
  // the wrong settings.
  ASSERT_EQ(fav_WriteFavorite(Printer(), context_, 3, old.data(), nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  WriteIndex({1, 2, 3, 5, 4, 6});
  // A stored version lower than the driver's own makes the next load refresh the presets.
  const WORD older = 1;
  ASSERT_TRUE(store_WriteUserValue(Printer(), context_, &older, sizeof older, REG_BINARY, FAV_KEY,
                                   FAV_VALUE_DRIVER_VERSION));
  // Counted from 0, position 3 in 1, 2, 3, 5, 4, 6 is favourite 5, the one about to be dropped.
  SetSetting(Current(), FAV_ID_SELECTION, 3);

  fav_FreeFavoriteList(&favorites_);
  Start();
  EXPECT_EQ(Index(), (std::vector<WORD>{1, 2, 3, 4, 6}));
  EXPECT_EQ(SettingOf(SettingsOf(3).data(), kLayout), 2) << "refreshed in place";
  EXPECT_EQ(NameOf(4), u"Mine");
  // The selected preset was dropped: the selection moves to favourite 1.
  EXPECT_EQ(SettingOf(Current(), FAV_ID_SELECTION), 0);
  BYTE position = 9;
  EXPECT_EQ(store_ReadUserValue(Printer(), context_, &position, 1, REG_BINARY, FAV_KEY, FAV_VALUE_SELECTION), 0);
  EXPECT_EQ(position, 0);
  // The unreadable favourite keeps its place in the stored list but is left out of the sheet's.
  ASSERT_EQ(lst_GetCount(favorites_.favorites), 4);
  // With 5 dropped and 6 unreadable, favourite 4 moves up from position 4 to position 3.
  EXPECT_EQ(EntryAt(favorites_, 3)->number, 4u);
  EXPECT_EQ(EntryAt(favorites_, 3)->pictureOption, 4) << "user favourites show option N";
}

// A favourite whose values cannot be read (no settings, a settings value of another type, no name, no flag) is
// left out of the list, and the selection stays on the favourite it named, or falls back to favourite 1 when that
// is the one left out.
TEST_F(FavoritesStore, AFavouriteThatCannotBeReadIsLeftOutAndTheSelectionFollows)
{
  Start();
  // Replaces the third preset with a user favourite, so that the damaged one has a user favourite
  // on either side.
  StoreUserFavorite(3, u"Before", kDuplex, 3);
  StoreUserFavorite(4, u"After", kDuplex, 1);
  const DWORD user = FAV_FLAG_USER;
  const std::vector<BYTE> settings(current_);
  // The function writes favourite 5 in a damaged form. An ASSERT_* inside it leaves only the
  // function, and the test goes on.
  struct Damage {
    const char* name;
    std::function<void()> make;  // damages favourite 5
  };
  const Damage damages[] = {
      {"no settings",
       [&] {
         ASSERT_EQ(fav_WriteFavorite(Printer(), context_, 5, nullptr, u"Broken", u"", &user, nullptr, nullptr), 1);
       }},
      {"settings of another type",
       [&] {
         ASSERT_EQ(fav_WriteFavorite(Printer(), context_, 5, nullptr, u"Broken", u"", &user, nullptr, nullptr), 1);
         ASSERT_TRUE(store_WriteUserValue(Printer(), context_, &user, sizeof user, REG_DWORD,
                                          u"Favorite\\UserSel05", u"DEVMODE"));
       }},
      {"no name or flag",
       [&] {
         // Here the settings are good, but no name or flag is written at all.
         ASSERT_EQ(fav_WriteFavorite(Printer(), context_, 5, settings.data(), nullptr, nullptr, nullptr, nullptr,
                                     nullptr),
                   1);
       }},
  };
  // Both are positions from 0: before in the stored list 1, 2, 3, 5, 4, after in the loaded list
  // 1, 2, 3, 4. Favourite 4 goes from 4 to 3, while position 3, the damaged favourite, falls back
  // to 0.
  struct Selection {
    LONG before;  // setting 442 when the list loads
    LONG after;
  };
  // The list stored: 1, 2, 3 "Before", 5 (damaged), 4 "After".
  const Selection selections[] = {{1, 1}, {2, 2}, {3, 0}, {4, 3}};
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    (void)fav_DeleteFavorite(Printer(), context_, 5);
    // Favourite 5 was deleted just before, so that values from the previous damage cannot complete
    // this one. In the first round there is nothing to delete, which is why that result is
    // ignored.
    damage.make();
    WriteIndex({1, 2, 3, 5, 4});
    for (const Selection& s : selections) {
      SCOPED_TRACE(s.before);
      // The previous load may have changed the selection, so it is set anew before each load.
      SetSetting(Current(), FAV_ID_SELECTION, s.before);
      fav_FreeFavoriteList(&favorites_);
      Start();
      ASSERT_EQ(lst_GetCount(favorites_.favorites), 4);
      EXPECT_EQ(EntryAt(favorites_, 2)->number, 3u);
      EXPECT_EQ(EntryAt(favorites_, 3)->number, 4u);
      EXPECT_EQ(std::u16string(EntryAt(favorites_, 3)->name), u"After");
      EXPECT_EQ(SettingOf(Current(), FAV_ID_SELECTION), s.after);
      EXPECT_EQ(Index(), (std::vector<WORD>{1, 2, 3, 5, 4})) << "the stored list is left as it is";
    }
  }
}

TEST_F(FavoritesStore, AFavoriteOfAnotherModel)
{
  Start();
  std::vector<BYTE> foreign(current_);
  const char16_t* other = u"Other model";
  BYTE slot[8] = {};
  // A text setting is passed as a pointer held in an eight-byte slot; the copy puts the address
  // there, not the characters.
  std::memcpy(slot, &other, sizeof other);
  // 24 is the size in bytes: 11 characters and the terminator, two bytes each.
  ASSERT_EQ(ddm_SetSettingById(FAV_ID_MODEL_NAME, foreign.data(), nullptr, DDM_WSTR, 24, slot), DDM_OK);
  // The booklet preset has duplex 2, so a value of 3 tells the foreign record from the rebuilt
  // one.
  SetSetting(foreign.data(), kDuplex, 3);
  const DWORD user = FAV_FLAG_USER, preset = FAV_FLAG_PRESET;
  ASSERT_EQ(fav_WriteFavorite(Printer(), context_, 4, foreign.data(), u"Theirs", u"", &user, nullptr, nullptr), 1);
  ASSERT_EQ(fav_WriteFavorite(Printer(), context_, 3, foreign.data(), u"製本", u"", &preset, nullptr, nullptr), 1);
  WriteIndex({1, 2, 3, 4});

  EXPECT_TRUE(SettingsOf(4).empty()) << "a user favourite of another model is refused";
  // A preset of another model is read and rebuilds the presets in place; nothing listed is lost.
  EXPECT_FALSE(SettingsOf(3).empty());
  // The read above met the foreign preset and set off the rebuild; this second read returns what
  // the rebuild stored.
  const std::vector<BYTE> rebuilt = SettingsOf(3);
  ASSERT_FALSE(rebuilt.empty());
  EXPECT_EQ(SettingOf(rebuilt.data(), kLayout), 2);
  EXPECT_EQ(SettingOf(rebuilt.data(), kDuplex), 2);
  EXPECT_EQ(Index(), (std::vector<WORD>{1, 2, 3, 4}));
  EXPECT_EQ(NameOf(4), u"Theirs");
}

TEST_F(FavoritesStore, SettingsMatchComparesDocumentSettingsOnly)
{
  struct Case {
    const char* name;
    WORD id;
    LONG value;
    const char16_t* stampName;
    int match;
  };
  // Setting 302 differs in both stamp cases, but it counts only when the records carry a stamp
  // name.
  const Case cases[] = {
      {"equal records", 0, 0, nullptr, 1},
      {"a document setting", kDuplex, 3, nullptr, 0},
      {"the selection is bookkeeping", FAV_ID_SELECTION, 7, nullptr, 1},
      {"the orientation", FAV_ID_ORIENTATION, 2, nullptr, 0},
      {"a stamp setting without stamp names", 302, 1, nullptr, 1},
      {"a stamp setting with a stamp name", 302, 1, u"下書き", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> a(current_), b(current_);
    if (c.stampName != nullptr) {
      BYTE slot[8] = {};
      std::memcpy(slot, &c.stampName, sizeof c.stampName);
      // The name goes into both records, so that setting 302 remains the only difference between
      // them.
      for (auto* record : {&a, &b}) {
        ASSERT_EQ(ddm_SetSettingById(FAV_ID_STAMP_NAME, record->data(), nullptr, DDM_WSTR, 12, slot), DDM_OK);
      }
    }
    if (c.id != 0) {
      SetSetting(b.data(), c.id, c.value);
      // If the default already had the case's value, the two records would be equal and the case
      // would prove nothing.
      ASSERT_NE(SettingOf(a.data(), c.id), c.value);
    }
    EXPECT_EQ(fav_SettingsMatch(a.data(), b.data(), PrinterData()), c.match);
  }
}

TEST(FavoritesNumbers, FirstFreeNumberAndFullList)
{
  struct Case {
    const char* name;
    std::vector<WORD> list;
    LONG capacity;
    LONG first;
  };
  // In 1, 0, 2 the 2 stands behind the end of the list and does not count as used, so 2 is the
  // answer. With 3, 1, 2 the numbers 1 to 3 are taken in whatever order, which gives -1.
  const Case cases[] = {
      {"empty", {0, 0, 0}, 3, 1},
      {"a gap", {1, 3, 0}, 3, 2},
      {"the list ends at its first 0", {1, 0, 2}, 3, 2},
      {"full", {3, 1, 2}, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fav_FirstFreeNumber(c.list.data(), c.capacity), c.first);
  }
  EXPECT_EQ(fav_IsStampSettingId(297), 1);
  EXPECT_EQ(fav_IsStampSettingId(1288), 1);
  EXPECT_EQ(fav_IsStampSettingId(320), 0);
}

TEST_F(FavoritesStore, AFullListFailsThePresets)
{
  std::vector<WORD> list(static_cast<size_t>(capacity_));
  // Fills the list with capacity_ down to 1, leaving neither a free place nor a free number for a
  // preset.
  for (LONG i = 0; i < capacity_; ++i) list[static_cast<size_t>(i)] = static_cast<WORD>(capacity_ - i);
  EXPECT_EQ(fav_CreatePresetFavorites(Printer(), context_, kPrinter, list.data(), capacity_), 0);
}

TEST_F(FavoritesStore, StoredValuesOfOddSizes)
{
  Start();
  // A list value shorter than the list, one longer, a name longer than its buffer, settings cut short.
  const WORD shortList[] = {2, 7};
  // Three bytes hold the 2 and only the low half of the 7. The odd byte must be dropped; kept, it
  // would show up as a second entry.
  ASSERT_TRUE(store_WriteUserValue(Printer(), context_, shortList, 3, REG_BINARY, FAV_KEY, FAV_VALUE_INDEX));
  EXPECT_EQ(Index(), (std::vector<WORD>{2}));
  // Has 40 entries more than the list can take and no 0 among them, so only the capacity can end
  // the reading.
  std::vector<WORD> longList(static_cast<size_t>(capacity_) + 40, 1);
  ASSERT_TRUE(store_WriteUserValue(Printer(), context_, longList.data(),
                                   static_cast<DWORD>(longList.size() * sizeof(WORD)), REG_BINARY, FAV_KEY,
                                   FAV_VALUE_INDEX));
  EXPECT_EQ(Index().size(), static_cast<size_t>(capacity_));

  const std::u16string longName(300, u'x');
  StoreUserFavorite(4, longName.c_str());
  // The 300 characters are cut to fit the buffer, with its last place kept for the terminator.
  EXPECT_EQ(NameOf(4), std::u16string(FAV_NAME_CHARS - 1, u'x'));

  // A settings value shorter than a full record is not an error here: the favourite still reads,
  // and its settings match freshly built defaults.
  const BYTE cut[100] = {};
  ASSERT_TRUE(store_WriteUserValue(Printer(), context_, cut, sizeof cut, REG_BINARY, u"Favorite\\UserSel04",
                                   u"DEVMODE"));
  std::vector<BYTE> defaults(kSettingsRecordSize);
  ASSERT_EQ(ddm_BuildDefaultSettings(context_, defaults.data(), nullptr, kPrinter), 1);
  std::vector<BYTE> read = SettingsOf(4);
  ASSERT_FALSE(read.empty());
  EXPECT_EQ(fav_SettingsMatch(read.data(), defaults.data(), PrinterData()), 1);
}

TEST_F(FavoritesStore, DeletingAFavoriteRemovesItsWholeKey)
{
  const BYTE block[4] = {9, 8, 7, 6};
  const DWORD size = sizeof block;
  // Number 6 is not in the stored list; deleting works on the key alone.
  ASSERT_EQ(fav_WriteFavorite(Printer(), context_, 6, Current(), u"Six", u"", nullptr, block, &size), 1);
  const LONG margins[4] = {10, 20, 30, 40};
  ASSERT_EQ(fav_WriteMarginValue(Printer(), context_, 6, MARGIN_PORTRAIT, u"1", margins), 1);
  ASSERT_TRUE(KeyExists(6));
  EXPECT_EQ(fav_DeleteFavorite(Printer(), context_, 6), 1);
  EXPECT_FALSE(KeyExists(6));
  HKEY key = nullptr;
  // Opening the margin key succeeds even after the deletion, so only the missing value shows that
  // the margins are gone.
  ASSERT_EQ(fav_OpenMarginKey(Printer(), context_, 6, &key), 1);
  LONG read[4] = {};
  EXPECT_EQ(fav_ReadMarginValue(key, u"1", MARGIN_PORTRAIT, read), 0);
  RegCloseKey(key);
}

// The last applied settings have a key of their own: favourite 2 (a preset or the user's first favourite on a
// model with one preset) is never overwritten by an OK.
TEST_F(FavoritesStore, TheLastAppliedSettingsGoToAKeyOfTheirOwn)
{
  SheetState state{};
  state.printer = Printer();
  state.driver = context_;
  const WCHAR name[] = u"Second";
  const DWORD flag = FAV_FLAG_USER;
  ASSERT_EQ(fav_WriteFavorite(Printer(), context_, 2, Current(), name, u"", &flag, nullptr, nullptr), 1);
  ASSERT_EQ(fav_CreateFavoritesContext(&state), 1);
  ASSERT_NE(sheet_GetFavoritesContext(&state), nullptr);
  std::vector<BYTE> applied(current_);
  SetSetting(applied.data(), kDuplex, 3);
  const BYTE block[5] = {1, 2, 3, 4, 5};
  // The final 0 says the sheet was not applied: the favourites context is released, but nothing is
  // stored.
  fav_StoreLastAppliedSettings(&state, applied.data(), PrinterData(), block, sizeof block, 0);
  EXPECT_EQ(sheet_GetFavoritesContext(&state), nullptr);
  EXPECT_FALSE(KeyExists(FAV_NUMBER_LAST_APPLIED)) << "a sheet that was not applied keeps nothing";

  // The call above released the context, so the applied case needs a new one.
  ASSERT_EQ(fav_CreateFavoritesContext(&state), 1);
  fav_StoreLastAppliedSettings(&state, applied.data(), PrinterData(), block, sizeof block, 1);
  EXPECT_EQ(sheet_GetFavoritesContext(&state), nullptr);
  WCHAR path[64];
  ASSERT_EQ(fav_FormatFavoriteKey(FAV_NUMBER_LAST_APPLIED, 0, path, 64), 1);
  EXPECT_EQ(std::u16string(path), u"Favorite\\LastApplied");
  BYTE* stored = nullptr;
  DWORD size = 0;
  // A result of 0 means success here, unlike the fav_ functions, which return 1. The buffer is
  // allocated by the call and freed below.
  ASSERT_EQ(store_ReadUserValueAlloc(Printer(), context_, &stored, &size, REG_BINARY, path, u"DEVMODE"), 0);
  ASSERT_EQ(size, kSettingsRecordSize);
  EXPECT_EQ(SettingOf(stored, kDuplex), 3);
  GlobalFree(stored);
  ASSERT_EQ(store_ReadUserValueAlloc(Printer(), context_, &stored, &size, REG_BINARY, path, u"SPInfo"), 0);
  ASSERT_EQ(size, sizeof block);
  EXPECT_EQ(std::memcmp(stored, block, sizeof block), 0);
  GlobalFree(stored);

  // Favourite 2 is as it was saved.
  std::vector<BYTE> read(kSettingsRecordSize);
  WCHAR readName[FAV_NAME_CHARS] = {};
  ASSERT_EQ(fav_ReadFavorite(Printer(), context_, Current(), PrinterData(), 2, read.data(), readName, nullptr, nullptr,
                             nullptr, nullptr, capacity_),
            1);
  EXPECT_EQ(std::u16string(readName), u"Second");
  // The applied record had duplex 3; finding the value of Current() shows that favourite 2 was not
  // overwritten.
  EXPECT_EQ(SettingOf(read.data(), kDuplex), SettingOf(Current(), kDuplex));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
}  // namespace uitest
