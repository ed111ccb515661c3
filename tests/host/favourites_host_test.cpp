// The favourites of the print build's first document page played by the sheets command: a preset applied from
// the combo, the sheet's settings saved as a new favourite, the list managed (rename, move, delete), and a second
// sheet on the same root that finds the saved favourite and applies it.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "win/registry.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Outcome;

class FavouritesHost : public hostfx::HostFixture {
 protected:
  // Plays the script and gives the DEVMODE the sheet wrote at OK; the run must end well and without a fault.
  std::string Play(const std::string& tag, const std::string& script, Outcome* run = nullptr)
  {
    const Outcome outcome = Sheets(tag, "document", script);
    EXPECT_EQ(outcome.Exit(), 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("sheets: ok (result 1)"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("fault:"), std::string::npos) << outcome.out;
    if (run != nullptr) *run = outcome;
    return Devmode(tag);
  }

  struct Expected {
    WORD id;
    LONG value;
  };
  void ExpectSettings(const std::string& bytes, std::initializer_list<Expected> expected)
  {
    ASSERT_EQ(bytes.size(), hostfx::kDevmodeBytes);
    hostfx::DevmodeReader devmode(driver_, bytes);
    ASSERT_TRUE(devmode.Loaded());
    for (const Expected& e : expected) {
      SCOPED_TRACE(e.id);
      EXPECT_EQ(devmode.Value(e.id), e.value);
    }
  }

  // The favourites store of the printer as the last sheet left it, read through the layer on the same root: the
  // numbers of "UserIndex" up to its first 0 with the name and comment of each.
  struct Stored {
    std::vector<WORD> numbers;
    std::vector<std::u16string> names;
    std::vector<std::u16string> comments;
  };
  Stored ReadStore() const
  {
    Stored stored;
    EXPECT_TRUE(plat_SetRoot(root_.c_str()));
    HKEY favourites = FindKey(HKEY_CURRENT_USER, u"Favorite", 0);
    if (favourites == nullptr) return stored;
    WORD index[64] = {};
    DWORD size = sizeof index;
    DWORD type = 0;
    if (RegQueryValueExW(favourites, u"UserIndex", nullptr, &type, reinterpret_cast<BYTE*>(index), &size) ==
        ERROR_SUCCESS) {
      for (DWORD i = 0; i < size / sizeof(WORD) && index[i] != 0; ++i) {
        stored.numbers.push_back(index[i]);
        WCHAR key[16] = {};
        const std::string name = "UserSel" + std::string(index[i] < 10 ? "0" : "") + std::to_string(index[i]);
        std::copy(name.begin(), name.end(), key);
        stored.names.push_back(Text(favourites, key, u"Name"));
        stored.comments.push_back(Text(favourites, key, u"Comment"));
      }
    }
    RegCloseKey(favourites);
    return stored;
  }
  static std::u16string Text(HKEY key, LPCWSTR subkey, LPCWSTR name)
  {
    WCHAR text[300] = {};
    DWORD bytes = sizeof text - sizeof(WCHAR);
    return RegGetValueW(key, subkey, name, RRF_RT_REG_SZ, nullptr, text, &bytes) == ERROR_SUCCESS ? text
                                                                                                 : u"<unread>";
  }
  // The first key of the name below `parent`, searched depth first.
  static HKEY FindKey(HKEY parent, const std::u16string& name, int depth)
  {
    if (depth > 8) return nullptr;
    for (DWORD i = 0;; ++i) {
      WCHAR child[256] = {};
      DWORD chars = 256;
      if (RegEnumKeyExW(parent, i, child, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return nullptr;
      HKEY key = nullptr;
      if (RegOpenKeyExW(parent, child, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
      if (name == child) return key;
      HKEY found = FindKey(key, name, depth + 1);
      RegCloseKey(key);
      if (found != nullptr) return found;
    }
  }

  // Puts a favourite that cannot be read (its settings stored as a number) second in the stored list.
  void StoreUnreadableSecond() const
  {
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    HKEY found = FindKey(HKEY_CURRENT_USER, u"Favorite", 0);
    ASSERT_NE(found, nullptr);
    HKEY favourites = nullptr;
    ASSERT_EQ(RegOpenKeyExW(found, nullptr, 0, KEY_ALL_ACCESS, &favourites), ERROR_SUCCESS);
    RegCloseKey(found);
    HKEY broken = nullptr;
    ASSERT_EQ(RegCreateKeyExW(favourites, u"UserSel05", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &broken, nullptr),
              ERROR_SUCCESS);
    const DWORD number = 5, flag = 1;
    const WCHAR name[] = u"壊れた設定";
    EXPECT_EQ(RegSetValueExW(broken, u"DEVMODE", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(broken, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(broken, u"Flag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flag), 4), ERROR_SUCCESS);
    RegCloseKey(broken);
    WORD index[64] = {};
    DWORD size = sizeof index;
    ASSERT_EQ(RegQueryValueExW(favourites, u"UserIndex", nullptr, nullptr, reinterpret_cast<BYTE*>(index), &size),
              ERROR_SUCCESS);
    std::copy_backward(index + 1, index + size / sizeof(WORD) - 1, index + size / sizeof(WORD));
    index[1] = 5;
    EXPECT_EQ(RegSetValueExW(favourites, u"UserIndex", 0, REG_BINARY, reinterpret_cast<const BYTE*>(index), size),
              ERROR_SUCCESS);
    RegCloseKey(favourites);
  }

  // Settings of the sample's preset "Eco printing" and of the selection (442).
  static constexpr WORD kEcoSetting = 270;
  static constexpr WORD kEcoDuplex = 16;
  static constexpr WORD kEcoToner = 295;
  static constexpr WORD kSelection = 442;
  static constexpr WORD kPaper = 8;
  static constexpr LONG kA3 = 8;  // not the Japanese default paper (A4)
  static constexpr WORD kLayout = 321;
};

// The first sheet applies the preset エコ印刷 (position 1, after the standard settings), changes the paper, saves
// the settings under a Japanese name with a Japanese comment (it stands first; the system's code page 932 keeps both), renames it and moves it one line down in the manage dialog, and closes with OK.
// A second sheet on the same root lists it at its new place: choosing it brings its settings back, and deleting
// it in the manage dialog (then Cancel) keeps it deleted and the chosen position at favourite 1.
TEST_F(FavouritesHost, PageOneAppliesSavesAndManagesFavouritesThatASecondSheetFinds)
{
  // The sheet's own settings differ from the preset's and from the paper chosen below.
  const std::string defaults = Play("defaults", "ok\n");
  ASSERT_EQ(defaults.size(), hostfx::kDevmodeBytes);
  {
    hostfx::DevmodeReader devmode(driver_, defaults);
    EXPECT_NE(devmode.Value(kEcoSetting), 1);
    EXPECT_NE(devmode.Value(kPaper), kA3);
  }

  const std::string first = Play("first",
                                 "tab 0\n"
                                 "select 1013 1      # the preset \"Eco printing\"\n"
                                 "select 1006 4      # paper: A3\n"
                                 "click 1355         # save as a favourite\n"
                                 "type 1698 \"私の設定\"\n"
                                 "type 1700 \"両面でトナー節約\"\n"
                                 "click 1092\n"
                                 "click 1356         # manage the favourites: \"私の設定\" stands first\n"
                                 "select 1707 0\n"
                                 "type 1705 \"会議用\"\n"
                                 "click 1709         # one line down\n"
                                 "click 1092\n"
                                 "ok\n");
  // The preset's settings and the paper; the selection follows the saved favourite to its new line.
  ExpectSettings(first, {{kEcoSetting, 1}, {kEcoDuplex, 2}, {kEcoToner, 2}, {kPaper, kA3}, {kSelection, 1}});

  // The store: the favourite renamed under the first free number, one line down.
  const Stored saved = ReadStore();
  EXPECT_EQ(saved.numbers, std::vector<WORD>({1, 4, 2, 3}));
  ASSERT_EQ(saved.names.size(), 4u);
  EXPECT_EQ(saved.names[1], u"会議用");
  EXPECT_EQ(saved.comments[1], u"両面でトナー節約");

  // A second sheet starts from the printer's defaults and finds "会議用" at position 1.
  const std::string second = Play("second",
                                  "tab 0\n"
                                  "select 1013 1      # \"会議用\"\n"
                                  "ok\n");
  ExpectSettings(second, {{kEcoSetting, 1}, {kEcoDuplex, 2}, {kEcoToner, 2}, {kPaper, kA3}, {kSelection, 1}});

  // Deleting it takes effect at once: after Cancel of the manage dialog favourite 1 is the chosen one.
  const std::string third = Play("third",
                                 "tab 0\n"
                                 "select 1013 1\n"
                                 "click 1356\n"
                                 "select 1707 1\n"
                                 "click 1708         # delete\n"
                                 "answer ok\n"
                                 "click 1091         # the manage dialog's Cancel\n"
                                 "ok\n");
  ExpectSettings(third, {{kSelection, 0}});
  const Stored left = ReadStore();
  EXPECT_EQ(left.numbers, std::vector<WORD>({1, 2, 3}));
}

// An untouched sheet shows its first favourite, the standard settings, without the modified mark. An OK on A3 keeps
// its settings for the next sheet without taking a favourite's place: the preset "エコ印刷" (the second favourite)
// still prints on both sides, on its own paper, when a later sheet chooses it, and keeps its name; and so it does
// when a favourite that cannot be read stands before it. The preset "製本" on this printer, whose finisher makes no
// booklet, comes with the change named and leaves the standard layout.
TEST_F(FavouritesHost, AnAppliedSheetLeavesTheSecondPresetAlone)
{
  Outcome untouched;
  const std::string defaults = Play("defaults", "tab 0\ncontrols \"untouched\"\nok\n", &untouched);
  EXPECT_NE(untouched.out.find("control untouched 1013 COMBOBOX enabled items=3 selected=0 text=\"標準設定\"\n"),
            std::string::npos)
      << untouched.out;
  ASSERT_EQ(defaults.size(), hostfx::kDevmodeBytes);
  std::optional<LONG> defaultPaper;
  {
    hostfx::DevmodeReader devmode(driver_, defaults);
    defaultPaper = devmode.Value(kPaper);
    ASSERT_TRUE(defaultPaper.has_value());
    ASSERT_NE(*defaultPaper, kA3);
  }
  const Stored before = ReadStore();
  ASSERT_GE(before.names.size(), 2u);

  const std::string applied = Play("applied",
                                   "tab 0\n"
                                   "select 1006 4      # paper: A3\n"
                                   "ok\n");
  ExpectSettings(applied, {{kPaper, kA3}});

  const std::string eco = Play("eco",
                               "tab 0\n"
                               "select 1013 1      # the second favourite, a preset\n"
                               "ok\n");
  ExpectSettings(eco, {{kEcoSetting, 1}, {kEcoDuplex, 2}, {kPaper, *defaultPaper}, {kSelection, 1}});
  Outcome corrected;
  const std::string booklet = Play("booklet",
                                   "tab 0\n"
                                   "select 1013 2      # the preset 製本\n"
                                   "answer ok\n"
                                   "ok\n",
                                   &corrected);
  EXPECT_NE(corrected.out.find("message 1: \"警告\" (style 0x30) answered ok: お気に入り「製本」の設定は、"
                               "このプリンターでは次のように変更されます。\n\nレイアウト : 標準\n"),
            std::string::npos)
      << corrected.out;
  ExpectSettings(booklet, {{kLayout, 0}, {kSelection, 2}});
  {
    const Stored kept = ReadStore();
    EXPECT_EQ(kept.numbers, before.numbers);
    EXPECT_EQ(kept.names, before.names);
  }

  // A favourite that cannot be read, stored second, is left out: the combo lists the others and "エコ印刷" is
  // chosen at position 1; the manage dialog lists them and shows the chosen one's name for its line. The stored
  // list keeps the damaged favourite.
  StoreUnreadableSecond();
  Outcome run;
  const std::string damaged = Play("damaged",
                                   "tab 0\n"
                                   "entries \"page\"\n"
                                   "select 1013 1      # the preset エコ印刷\n"
                                   "click 1356         # manage the favourites\n"
                                   "select 1707 1\n"
                                   "entries \"manage\"\n"
                                   "controls \"manage\"\n"
                                   "click 1091\n"
                                   "ok\n",
                                   &run);
  ExpectSettings(damaged, {{kEcoSetting, 1}, {kEcoDuplex, 2}, {kPaper, *defaultPaper}, {kSelection, 1}});
  for (const char* listed : {"entry page 1013 0: 標準設定\n", "entry page 1013 1: エコ印刷\n",
                             "entry page 1013 2: 製本\n", "entry manage 1707 1: エコ印刷\n",
                             "control manage 1705 EDIT disabled text=\"エコ印刷\""}) {
    EXPECT_NE(run.out.find(listed), std::string::npos) << listed << "\n" << run.out;
  }
  EXPECT_EQ(run.out.find("entry page 1013 3: "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("壊れた設定"), std::string::npos) << run.out;
  const Stored after = ReadStore();
  std::vector<WORD> numbers = before.numbers;
  numbers.insert(numbers.begin() + 1, 5);
  ASSERT_EQ(after.numbers, numbers);
  EXPECT_EQ(after.names[0], before.names[0]);
  EXPECT_EQ(after.names[2], before.names[1]);
}

// The manage dialog's comment edit: a comment changed there (taken when the edit loses the focus) is stored at
// the dialog's OK with the name unchanged.
// A name in use is refused once, with the reason, and the field gets its earlier text back: a preset's name in
// the save dialog, another favourite's in the manage dialog, and the name of an imported file that is listed
// already (the dialogs warned again at every answer and never closed). Cancel or Escape with a name in use in the
// field closes the dialog without a word (the check runs only while the focus is not on Cancel). Under an empty name the save dialog starts
// without a comment: the preset chosen on the page lent its own.
TEST_F(FavouritesHost, TheDialogsStoreWhatIsTypedAndRefuseANameInUseOnce)
{
  Outcome run;
  (void)Play("managed",
             "tab 0\n"
             "select 1013 1      # the preset \"エコ印刷\"\n"
             "click 1355         # save as a favourite\n"
             "controls \"save\"\n"
             "type 1698 \"エコ印刷\"\n"
             "click 1700\n"
             "answer ok\n"
             "controls \"preset's name\"\n"
             "type 1698 \"エコ印刷\"\n"
             "key escape         # Escape with the name in use closes the dialog without a word\n"
             "click 1355\n"
             "type 1698 \"エコ印刷\"\n"
             "click 1091         # and so does Cancel\n"
             "click 1355\n"
             "type 1698 \"Mine\"\n"
             "type 1700 \"first words\"\n"
             "click 1092\n"
             "click 1356\n"
             "select 1707 0\n"
             "type 1705 \"エコ印刷\"\n"
             "key escape         # the manage dialog's Escape as well\n"
             "click 1356         # manage: \"Mine\" stands first\n"
             "select 1707 0\n"
             "type 1705 \"エコ印刷\"\n"
             "click 1702\n"
             "answer ok\n"
             "controls \"another's name\"\n"
             "type 1702 \"二度目のコメント\"\n"
             "choose \"C:\\\\mine.fav\"\n"
             "click 1716         # export it\n"
             "choose \"C:\\\\mine.fav\"\n"
             "click 1715         # and import it: its name is listed\n"
             "answer ok\n"
             "click 1702\n"
             "answer ok\n"
             "type 1705 \"二つ目\"\n"
             "click 1092\n"
             "ok\n",
             &run);
  EXPECT_NE(run.out.find("control save 1700 EDIT enabled text=\"\"\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("control preset's name 1698 COMBOBOX enabled items=0 selected=-1 text=\"\"\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("control another's name 1705 EDIT enabled text=\"Mine\"\n"), std::string::npos) << run.out;
  // One message for each refusal: the preset's name, the other favourite's, the import and the leave after it;
  // none for the names left in the fields that Cancel and Escape closed.
  EXPECT_NE(run.out.find("message 4: "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("message 5: "), std::string::npos) << run.out;
  const Stored stored = ReadStore();
  ASSERT_EQ(stored.names.size(), 5u);
  EXPECT_EQ(stored.names[0], u"Mine");
  EXPECT_EQ(stored.comments[0], u"二度目のコメント");
  EXPECT_EQ(std::count(stored.names.begin(), stored.names.end(), u"二つ目"), 1);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
