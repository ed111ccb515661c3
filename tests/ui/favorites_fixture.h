// The sample printer with its driver context and a default sheet record, for the favourites tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "settings/default_settings.h"
#include "settings/driver_context.h"
#include "settings/settings_records.h"
#include "settings/user_store.h"
#include "tests/ui/sample_driver.h"
#include "ui/print/favorites_store.h"
#include "win/registry.h"

namespace uitest {

// The sheet's favourites started, a user favourite stored from `mine` under `number` at the end of "UserIndex",
// and the list loaded again with it.
inline void StartWithUserFavorite(HANDLE printer, DriverContext* driver, void* settings, void* printerData,
                                  FavoritesContext* favorites, DWORD number, const void* mine)
{
  // The first load creates the presets and sets the capacity that the list buffer below depends
  // on. ASSERT_* returns from this function only, so a caller goes on after a failure unless it
  // checks for one.
  ASSERT_EQ(fav_InitFavoriteList(printer, driver, settings, printerData, favorites), 1);
  const DWORD flag = FAV_FLAG_USER;
  ASSERT_EQ(fav_WriteFavorite(printer, driver, number, mine, u"Mine", u"my comment", &flag, nullptr, nullptr), 1);
  std::vector<WORD> index(static_cast<size_t>(favorites->capacity), 0);
  // The first 0 ends the list, so the new number goes there: 1, 2, 3, 0 with number 4 becomes 1,
  // 2, 3, 4. The list must have a free place.
  ASSERT_EQ(fav_ReadIndexList(printer, driver, index.data(), favorites->capacity), 1);
  *std::find(index.begin(), index.end(), WORD{0}) = static_cast<WORD>(number);
  ASSERT_EQ(fav_WriteIndexList(printer, driver, index.data(), favorites->capacity), 1);
  // The loaded list predates the new number, so it is released before the second load fills the
  // same context.
  fav_FreeFavoriteList(favorites);
  ASSERT_EQ(fav_InitFavoriteList(printer, driver, settings, printerData, favorites), 1);
}

// SetUp opens the driver and builds default settings but loads no list. Start() is separate so
// that a test can first change the selection or the stored favourites and then see how loading
// reacts.
class FavoritesFixture : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(driver_.Missing(), "");
    context_ = mdb_OpenDriverContext(Printer());
    ASSERT_NE(context_, nullptr);
    ASSERT_EQ(ddm_BuildDefaultSettings(context_, Current(), PrinterData(), kPrinter), 1);
    capacity_ = fav_GetCapacity(context_, nullptr);
    ASSERT_EQ(capacity_, 4 + FAV_EXTRA_CAPACITY);
  }
  void TearDown() override
  {
    // GoogleTest runs this even when SetUp stopped early, so the context may still be null. The
    // list may also be empty, as not every test calls Start().
    fav_FreeFavoriteList(&favorites_);
    if (context_ != nullptr) (void)mdb_CloseDriverContext(context_);
  }

  HANDLE Printer() const { return driver_.Printer(); }
  void* Current() { return current_.data(); }
  void* PrinterData() { return printerData_.data(); }

  // The sheet's start: presets made or refreshed, the list loaded.
  void Start()
  {
    // Cleared so that the capacity found afterwards is the one the load has set.
    favorites_.capacity = 0;
    ASSERT_EQ(fav_InitFavoriteList(Printer(), context_, Current(), PrinterData(), &favorites_), 1);
  }

  std::vector<WORD> Index()
  {
    // A list is used up to its first 0, so 1, 0, 2 reads as just 1. A failed read and an empty
    // list both return an empty vector.
    std::vector<WORD> list(static_cast<size_t>(capacity_), 0);
    if (!fav_ReadIndexList(Printer(), context_, list.data(), capacity_)) return {};
    std::vector<WORD> used;
    for (WORD n : list) {
      if (n == 0) break;
      used.push_back(n);
    }
    return used;
  }
  void WriteIndex(const std::vector<WORD>& numbers)
  {
    // Unused places are written as 0, which ends the list. The caller may pass at most capacity_
    // numbers.
    std::vector<WORD> list(static_cast<size_t>(capacity_), 0);
    std::copy(numbers.begin(), numbers.end(), list.begin());
    ASSERT_EQ(fav_WriteIndexList(Printer(), context_, list.data(), capacity_), 1);
  }

  std::u16string NameOf(DWORD number, DWORD* flag = nullptr)
  {
    WCHAR name[FAV_NAME_CHARS] = {};
    DWORD stored = 0;
    // No settings are requested, so a name can be read even where SettingsOf() is refused, as for
    // a user favourite of another model. On failure *flag stays untouched.
    if (!fav_ReadFavorite(Printer(), context_, nullptr, nullptr, number, nullptr, name, nullptr, &stored, nullptr,
                          nullptr, capacity_)) {
      return u"<unreadable>";
    }
    if (flag != nullptr) *flag = stored;
    return name;
  }

  // Settings of a favourite, read as the sheet reads them.
  std::vector<BYTE> SettingsOf(DWORD number)
  {
    std::vector<BYTE> settings(kSettingsRecordSize, 0);
    // Reading can change the store: a preset made for another model causes the presets to be
    // rebuilt. An empty result means the favourite was refused or could not be read.
    if (!fav_ReadFavorite(Printer(), context_, Current(), PrinterData(), number, settings.data(), nullptr, nullptr,
                          nullptr, nullptr, nullptr, capacity_)) {
      return {};
    }
    return settings;
  }

  // A user favourite stored from the current settings with one setting changed.
  void StoreUserFavorite(DWORD number, const char16_t* name, WORD id = 0, LONG value = 0,
                         const char16_t* comment = u"")
  {
    // Works on a copy so that Current() keeps its values. The number is not added to the list;
    // that takes a WriteIndex().
    std::vector<BYTE> settings(current_);
    if (id != 0) SetSetting(settings.data(), id, value);
    const DWORD flag = FAV_FLAG_USER;
    ASSERT_EQ(fav_WriteFavorite(Printer(), context_, number, settings.data(), name, comment, &flag, nullptr, nullptr),
              1);
  }

  // Whether anything of the favourite's key is left: its flag or its settings.
  bool KeyExists(DWORD number)
  {
    WCHAR path[64];
    if (!fav_FormatFavoriteKey(number, 0, path, 64)) return false;
    DWORD probe = 0;
    // A result of 1 is taken as "no such value". Other results count as present, so it does not
    // matter whether the settings fit into the four-byte probe.
    return store_ReadUserValue(Printer(), context_, &probe, sizeof probe, REG_DWORD, path, u"Flag") != 1 ||
           store_ReadUserValue(Printer(), context_, &probe, sizeof probe, REG_BINARY, path, u"DEVMODE") != 1;
  }

  SampleDriver driver_;
  DriverContext* context_ = nullptr;
  std::vector<BYTE> current_ = std::vector<BYTE>(kSettingsRecordSize, 0);
  std::vector<BYTE> printerData_ = std::vector<BYTE>(kPrinterDataSize, 0);
  LONG capacity_ = 0;
  FavoritesContext favorites_{};
};

}  // namespace uitest
