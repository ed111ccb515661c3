// Whether a document sheet is the shell's Printing Preferences window, from the title below the shell's window
// and the three sources of the localized title.
#include <filesystem>
#include <string>

#include "tests/ui/sheet_fixture.h"
#include "ui/core/prefs_window.h"

namespace { namespace MIREL_UNITY_ID {

constexpr char16_t kShellTitle[] = u"Ajustes de impresora";  // in no other source
constexpr WORD kPreferencesFlags = 0x11;                       // document sheet with DM_USER_DEFAULT

// The tests lay out a tree of windows, shell module files and a language value in the registry,
// then ask the matching code about them. Files and language outlast a single call, so whatever a
// test sets up through the helpers is undone in TearDown.
class PrefsWindow : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(driver_.Missing(), "");
    ASSERT_TRUE(module_.Ready());
  }
  void TearDown() override
  {
    // TitlesOfWindowTrees also calls this by hand after each case, so it must bear being run
    // twice. The results of both deletions are ignored because the file or the value may not be
    // there.
    for (const std::u16string& path : written_) DeleteFileW(path.c_str());
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      (void)RegDeleteValueW(key, u"MultiUILanguageID");
      RegCloseKey(key);
    }
  }
  // The shell's printer module with its title string, at a Windows path.
  void WriteShellModule(const std::u16string& path)
  {
    // The module is written through its host path but remembered by its Windows path, which is
    // what DeleteFileW takes in TearDown.
    const std::string host = driver_.HostPath(path.c_str());
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    svc_test::WriteFile(host, svc_test::StringContainer({{IDS_SHELL_PREFERENCES_TITLE, kShellTitle}}));
    written_.push_back(path);
  }
  static std::u16string SystemModulePath()
  {
    WCHAR folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::u16string(folder) + u"\\printui.dll";
  }
  static void SetLanguage(const std::u16string& id)
  {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // The size counts the terminator: for 0C0A it is (4 + 1) * 2 = 10 bytes.
    ASSERT_EQ(RegSetValueExW(key, u"MultiUILanguageID", 0, REG_SZ, reinterpret_cast<const BYTE*>(id.c_str()),
                             static_cast<DWORD>((id.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // The order of these two matters: module_ is started from driver_, so driver_ has to be built
  // first and destroyed last.
  uitest::SampleDriver driver_;
  uitest::StartedModule module_{driver_};
  std::vector<std::u16string> written_;
};

// The shell's window owns the sheet's frame; the page is a child of the frame.
struct Tree {
  HWND shell = nullptr;
  HWND frame = nullptr;
  HWND page = nullptr;
  // Without a shell window the frame has no owner, and the walk up from the page ends at the
  // frame.
  Tree(LPCWSTR frameTitle, bool owned)
  {
    shell = owned ? uitest::MakeWindow(u"Printers", nullptr) : nullptr;
    frame = uitest::MakeWindow(frameTitle, shell);
    page = uitest::MakeWindow(u"General", frame, true);
  }
  ~Tree()
  {
    // The frame goes first and takes its child page with it. Destroying the shell window first
    // would destroy the owned frame too and leave a stale handle for the second call.
    if (frame != nullptr) DestroyWindow(frame);
    if (shell != nullptr) DestroyWindow(shell);
  }
};

TEST_F(PrefsWindow, TitlesOfWindowTrees)
{
  struct Case {
    const char* name;
    std::u16string title;
    const char16_t* printer;
    WORD flags;
    bool owned;        // the frame below a shell window
    bool shellModule;  // the shell's printer module is there
    // 0 is no match and 1 means that the test does not apply. A match tells its source: 2 for the
    // driver's resource, 3 for the table and 4 for the shell's own module.
    int expected;
  };
  const std::u16string shell(kShellTitle);
  const Case cases[] = {
      {"the resource's title", u"Mirel Sample 印刷設定", u"Mirel Sample", kPreferencesFlags, true, false, 2},
      {"a localized title of the table", u"Options d'impression de Mirel Sample", u"Mirel Sample",
       kPreferencesFlags, true, false, 3},
      {"the printer's name holds the title, the window once", u"Printing Preferences Lab",
       u"Printing Preferences Lab", kPreferencesFlags, true, false, 0},
      {"the printer's name holds the title, the window twice", u"Printing Preferences Lab Printing Preferences",
       u"Printing Preferences Lab", kPreferencesFlags, true, false, 3},
      {"no parent: no title", u"Printing Preferences", u"Mirel Sample", kPreferencesFlags, false, false, 0},
      {"without DM_USER_DEFAULT the test does not apply", u"Printing Preferences", u"Mirel Sample", 0x21, true,
       false, 1},
      {"the shell's own title", shell + u" - Mirel Sample", u"Mirel Sample", kPreferencesFlags, true, true, 4},
      {"the shell's title without its module", shell + u" - Mirel Sample", u"Mirel Sample", kPreferencesFlags,
       true, false, 0},
      {"an application's print dialog", u"Print", u"Mirel Sample", kPreferencesFlags, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.shellModule) WriteShellModule(SystemModulePath());
    Tree tree(c.title.c_str(), c.owned);
    ASSERT_NE(tree.page, nullptr);
    EXPECT_EQ(uiu_MatchPreferencesWindow(tree.page, c.printer, c.flags), c.expected);
    // The shell module must not outlive its case: the one after "the shell's own title" has the
    // same title and expects 0 because the module is gone. Clearing the list keeps the final
    // TearDown from deleting the files again.
    TearDown();
    written_.clear();
  }
  EXPECT_EQ(uiu_MatchPreferencesWindow(nullptr, u"Mirel Sample", kPreferencesFlags), 0);
}

TEST_F(PrefsWindow, TitleContainsNeedsASecondOccurrenceAfterThePrintersOwn)
{
  struct Case {
    const char16_t* title;
    const char16_t* pattern;
    const char16_t* printer;
    int expected;
  };
  // If the printer's name holds the pattern, one occurrence in the title is put down to that name
  // and the search goes on behind it. In xyzxyz the second starts at 3 and counts. In xyxyx the
  // search also resumes at 3, past the overlapping one at 2, and finds nothing. An empty pattern
  // never matches.
  for (const Case& c : {Case{u"ab Printing Preferences", u"Printing Preferences", nullptr, 1},
                        Case{u"ab", u"Printing Preferences", nullptr, 0},
                        Case{u"xyzxyz", u"xyz", u"my xyz", 1}, Case{u"xyzxy", u"xyz", u"my xyz", 0},
                        Case{u"xyxyx", u"xyx", u"xyx", 0},  // the second may not overlap the first
                        Case{u"anything", u"", nullptr, 0}}) {
    SCOPED_TRACE(std::string(c.title, c.title + std::char_traits<char16_t>::length(c.title)));
    EXPECT_EQ(uiu_TitleContains(c.title, c.pattern, c.printer), c.expected);
  }
}

// The user's language picks the fallback module of that language; a value that is not a number is not used to
// make a path, and the system folder's module is read instead.
TEST_F(PrefsWindow, ShellTitleByTheUsersLanguage)
{
  WCHAR windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  WCHAR title[PREFS_TITLE_CHARS] = {};
  WCHAR id[16] = {};
  // No language value is set yet, which is reported as 0 just like an unusable one.
  EXPECT_EQ(uiu_ReadUiLanguageId(id, 16), 0);

  SetLanguage(u"0C0A");
  EXPECT_EQ(uiu_ReadUiLanguageId(id, 16), 1);
  EXPECT_EQ(std::u16string(id), u"0C0A");
  EXPECT_EQ(uiu_LoadShellPreferencesTitle(title, PREFS_TITLE_CHARS), 0) << "no fallback module yet";
  // The folder is spelled 0c0a and the value 0C0A, so the case of the digits must not matter for
  // finding the module.
  WriteShellModule(std::u16string(windows) + u"\\MUI\\Fallback\\0c0a\\printui.dll.mui");
  EXPECT_EQ(uiu_LoadShellPreferencesTitle(title, PREFS_TITLE_CHARS), 1);
  EXPECT_EQ(std::u16string(title), kShellTitle);
  // Cut to the capacity.
  EXPECT_EQ(uiu_LoadShellPreferencesTitle(title, 4), 1);
  EXPECT_EQ(std::u16string(title), u"Aju");

  // The first value would lead out of the fallback folder, the second ends in a character that is
  // no digit, and the third has nine digits. 10000 is hexadecimal for 65536, one more than a
  // 16-bit language id can hold.
  for (const char16_t* bad : {u"..\\..\\Temp", u"409x", u"123456789", u"10000", u""}) {
    SCOPED_TRACE(std::string(bad, bad + std::char_traits<char16_t>::length(bad)));
    SetLanguage(bad);
    EXPECT_EQ(uiu_ReadUiLanguageId(id, 16), 0);
    // The 0c0a module from above is still on disk, so 0 also shows that the language read earlier
    // is not used again.
    EXPECT_EQ(uiu_LoadShellPreferencesTitle(title, PREFS_TITLE_CHARS), 0) << "the system folder has no module";
  }
  // The language is still the empty value from the loop, so the title can come only from the
  // system folder.
  WriteShellModule(SystemModulePath());
  EXPECT_EQ(uiu_LoadShellPreferencesTitle(title, PREFS_TITLE_CHARS), 1);
}

TEST(PrefsTitleTable, KeepsItsFortyFiveEntriesInOrder)
{
  EXPECT_EQ(std::u16string(g_prefsTitleTable[0]), u"印刷設定");
  EXPECT_EQ(std::u16string(g_prefsTitleTable[1]), u"Printing Preferences");
  EXPECT_EQ(std::u16string(g_prefsTitleTable[6]), u"Options d'impression");
  // Two right-to-left marks lead this entry. They are invisible in an editor, so they are checked
  // by value.
  EXPECT_EQ(g_prefsTitleTable[25][0], 0x200F);
  EXPECT_EQ(g_prefsTitleTable[25][1], 0x200F);
  EXPECT_EQ(std::u16string(g_prefsTitleTable[44]), u"Voorkeursinstellingen voor afdrukken voor");
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// Before Windows XP the shell opened its preferences from its own module's window, whatever the sheet flags.
TEST_F(PrefsWindow, BeforeXpTheTopWindowMustBeTheShells)
{
  WCHAR system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::u16string shellPath = std::u16string(system) + u"\\SHELL32.dll";
  const std::u16string otherPath = std::u16string(system) + u"\\shell32x.dll";
  // Both files hold the same title string and differ in name alone. shell32x starts like the
  // shell's name, so a comparison of the beginning would take it for the shell.
  WriteShellModule(shellPath);
  WriteShellModule(otherPath);
  // The files hold a string container and no code, so they are loaded as data; the handles serve
  // as window instances below.
  HMODULE shell = LoadLibraryExW(shellPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HMODULE other = LoadLibraryExW(otherPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(shell, nullptr);
  ASSERT_NE(other, nullptr);
  plat_SetOsVersion(5, 0, 2195, VER_PLATFORM_WIN32_NT);
  // The caches are dropped after each change of the version, so that nothing kept under one
  // version answers for the other.
  sys_ResetLocaleCachesForTest();
  struct Case {
    const char* name;
    HMODULE topInstance;
    WORD flags;
    int expected;
  };
  // The flags run against the result on purpose: 0 with the shell's window matches and 0x11 with
  // another module's does not. The frame's title would match in both cases, so the module of the
  // top window decides.
  for (const Case& c : {Case{"the shell's window", shell, 0, 2}, Case{"another module's window", other, 0x11, 1}}) {
    SCOPED_TRACE(c.name);
    HWND top = CreateWindowExW(0, uitest::PageClass(), u"Printers", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                               c.topInstance, nullptr);
    HWND frame = uitest::MakeWindow(u"Mirel Sample 印刷設定", top);
    HWND page = uitest::MakeWindow(u"General", frame, true);
    EXPECT_EQ(uiu_MatchPreferencesWindow(page, u"Mirel Sample", c.flags), c.expected);
    DestroyWindow(frame);
    DestroyWindow(top);
  }
  // Here a null window means that the test does not apply, while on the newer system above it
  // gives 0.
  EXPECT_EQ(uiu_MatchPreferencesWindow(nullptr, u"Mirel Sample", 0x11), 1) << "no top window";
  plat_ResetOsVersion();
  sys_ResetLocaleCachesForTest();
  // The files are let go before TearDown deletes them, since a mapped file cannot be deleted.
  FreeLibrary(shell);
  FreeLibrary(other);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
