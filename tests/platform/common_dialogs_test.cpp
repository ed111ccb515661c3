// Scripted common dialogs and shell services: file and colour choosers with their errors, popup menus, the
// help and shell recorders, and COM objects from registered factories.
#include "user_fixture.h"
#include "win/commdlg.h"
#include "win/shell.h"

namespace { namespace MIREL_UNITY_ID {

using usrtest::Faults;

// Tests file and colour choosers, popup menus, HTML help, ShellExecuteW and COM creation with
// nobody at the screen. In most tests a plat_ call first sets the answer, the ordinary Windows
// call then runs, and another plat_ call reads back what was recorded. Answers, records and
// factories live outside the fixture object, so TearDown resets them and one test's leftovers
// cannot answer the next.
class CommonDialogs : public usrtest::UserTest {
 protected:
  // Overriding replaces the base teardown, so the base version has to be called explicitly or its
  // cleanup would be skipped.
  void TearDown() override {
    plat_ResetChoosers();
    plat_ResetMenus();
    plat_ResetShellExecute();
    plat_ResetHtmlHelp();
    plat_ClearComFactories();
    UserTest::TearDown();
  }
  // The record borrows the buffer, so the caller must keep it alive through the dialog call.
  // Capacity counts characters and is passed apart from the array, which lets a test claim 8 while
  // really owning 64.
  static OPENFILENAMEW Record(WCHAR* buffer, DWORD capacity) {
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = capacity;
    ofn.lpstrTitle = u"Export favourites";
    return ofn;
  }
};

TEST_F(CommonDialogs, FileChoosersAnswerFromTheScriptWithTheirErrors) {
  struct Case {
    const char* name;
    const char16_t* scripted;  // null: cancel
    DWORD capacity;
    const char16_t* defExt;
    BOOL ok;
    DWORD error;
    // Null skips the text comparison, because the buffer then holds a size instead of a path.
    const char16_t* file;
    // Character positions in the resulting path. In C:\out\list.csv the name starts at 7 and the
    // extension, past the dot, at 12; without an extension the second value is the terminator's
    // position, 11 for C:\out\list.
    WORD offset, extension;
  };
  const Case cases[] = {
      {"chosen", u"C:\\Users\\me\\fav.xml", 64, nullptr, TRUE, 0, u"C:\\Users\\me\\fav.xml", 12, 16},
      {"default extension added", u"C:\\out\\list", 64, u"csv", TRUE, 0, u"C:\\out\\list.csv", 7, 12},
      {"no extension", u"C:\\out\\list", 64, nullptr, TRUE, 0, u"C:\\out\\list", 7, 11},
      {"cancelled", nullptr, 64, nullptr, FALSE, 0, u"", 0, 0},
      {"buffer too small", u"C:\\a\\long-name.xml", 8, nullptr, FALSE, FNERR_BUFFERTOOSMALL, nullptr, 0, 0},
      {"a folder, no name", u"C:\\out\\", 64, nullptr, FALSE, FNERR_INVALIDFILENAME, u"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat_ScriptFileChooser(c.scripted);
    // Zeroed anew for each case, so the empty text expected after a cancel cannot be left over
    // from the case before.
    WCHAR buffer[64] = {};
    OPENFILENAMEW ofn = Record(buffer, c.capacity);
    ofn.lpstrDefExt = c.defExt;
    EXPECT_EQ(GetSaveFileNameW(&ofn), c.ok);
    // A cancel and a failure both return FALSE; the extended error tells them apart, with 0
    // meaning the user cancelled.
    EXPECT_EQ(CommDlgExtendedError(), c.error);
    if (c.file != nullptr) {
      EXPECT_EQ(std::u16string(buffer), c.file);
    }
    if (c.error == FNERR_BUFFERTOOSMALL) {
      // C:\a\long-name.xml has 18 characters, plus one for the terminator.
      EXPECT_EQ(buffer[0], 19u);  // the size needed, terminator included
    }
    if (c.ok) {
      EXPECT_EQ(ofn.nFileOffset, c.offset);
      EXPECT_EQ(ofn.nFileExtension, c.extension);
    }
  }
  WCHAR buffer[16];
  OPENFILENAMEW wrong = Record(buffer, 16);
  // The other fields stay valid, so the size alone can cause the refusal.
  wrong.lStructSize = 76;  // an older record
  EXPECT_FALSE(GetOpenFileNameW(&wrong));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);

  // The call with the wrong structure size came after the loop and is not counted, so a refused
  // record leaves no chooser entry.
  ASSERT_EQ(plat_GetChooserCount(), std::size(cases));
  DWORD kind = 0;
  WCHAR title[32], answer[64];
  // Indexes start at 0, so 1 is the default extension case. Its recorded answer is the completed
  // path, not the scripted text. Null pointers stand for outputs the test does not want.
  ASSERT_TRUE(plat_GetChooser(1, &kind, nullptr, title, 32, nullptr, 0, answer, 64, nullptr));
  EXPECT_EQ(kind, PLAT_CHOOSER_SAVE);
  EXPECT_EQ(std::u16string(title), u"Export favourites");
  EXPECT_EQ(std::u16string(answer), u"C:\\out\\list.csv");
}

TEST_F(CommonDialogs, ColourChooserAndRequiredScripts) {
  // The last chooser call raises a fault on purpose, so the fixture is told beforehand.
  expectFaults_ = true;
  plat_ScriptColorChooser(RGB(10, 20, 30), TRUE);
  COLORREF custom[16] = {};
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof(cc);
  // The starting red differs from the scripted colour, so the checks can tell the initial value
  // from the answer.
  cc.rgbResult = RGB(255, 0, 0);
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  ASSERT_TRUE(ChooseColorW(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(10, 20, 30));
  WCHAR initial[16], answer[16];
  plat_GetChooser(0, nullptr, nullptr, nullptr, 0, initial, 16, answer, 16, nullptr);
  EXPECT_EQ(std::u16string(initial), u"#FF0000");
  // The text is in red, green, blue order, though a COLORREF keeps red in its lowest byte: 10, 20,
  // 30 becomes 0A, 14, 1E.
  EXPECT_EQ(std::u16string(answer), u"#0A141E");

  plat_RequireScriptedBoxes(TRUE);
  // The one scripted answer was used up by the first call.
  EXPECT_FALSE(ChooseColorW(&cc));  // nothing scripted: cancelled, and a fault
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // Return value and extended error look like a plain cancel; the fault is what reveals the absent
  // script. The count of 1 also shows that the scripted call raised none.
  EXPECT_EQ(Faults().size(), 1u);
}

TEST_F(CommonDialogs, PopupMenusAnswerTheScriptedCommand) {
  HMODULE resources = LoadLibraryExW(usrtest::Wide(PLRES_SAMPLE_XRS).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(resources, nullptr);
  HMENU menu = LoadMenuW(resources, MAKEINTRESOURCEW(3850));
  HMENU popup = GetSubMenu(menu, 0);
  ASSERT_NE(popup, nullptr);
  plat_ScriptMenuChoice(101);
  // TPM_RETURNCMD makes the return value the chosen command instead of a success flag.
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, 10, 10, 0, nullptr, nullptr), 101);
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 10, 10, 0, nullptr, nullptr), 0);  // dismissed
  // Starts at a value no check expects, so the 0 read below must come from the record of the
  // second, dismissed menu.
  UINT chosen = 99;
  ASSERT_TRUE(plat_GetTrackedMenu(1, nullptr, &chosen));
  EXPECT_EQ(chosen, 0u);
  // Destroying the menu bar also destroys its submenus, so popup needs no call of its own.
  DestroyMenu(menu);
  FreeLibrary(resources);
}

TEST_F(CommonDialogs, HelpAndShellCallsAreRecorded) {
  // Asking for the help window before a topic is opened gives null and does not create one.
  EXPECT_EQ(HtmlHelpW(GetDesktopWindow(), u"C:\\drv\\help.chm", HH_GET_WIN_HANDLE, 0), nullptr);
  HWND help = HtmlHelpW(GetDesktopWindow(), u"C:\\drv\\help.chm", HH_HELP_CONTEXT, 4021);
  EXPECT_TRUE(IsWindow(help));
  EXPECT_EQ(HtmlHelpW(GetDesktopWindow(), u"C:\\drv\\help.chm", HH_GET_WIN_HANDLE, 0), help);
  EXPECT_EQ(HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0), nullptr);
  EXPECT_FALSE(IsWindow(help));
  UINT command = 0;
  DWORD_PTR data = 0;
  // Entry 1 is the topic call, because the window query before it was recorded as entry 0.
  ASSERT_TRUE(plat_GetHtmlHelp(1, nullptr, 0, &command, &data));
  EXPECT_EQ(command, HH_HELP_CONTEXT);
  EXPECT_EQ(data, 4021u);

  // ShellExecuteW reports success with a value above 32; 42 is the answer given when the test has
  // set none.
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", u"http://192.0.2.7/", u"", u"", SW_SHOW)), 42);
  plat_SetShellExecuteAnswer(SE_ERR_NOASSOC);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", u"x.unknown", nullptr, nullptr, SW_SHOW)),
            SE_ERR_NOASSOC);
  WCHAR verb[8], file[32];
  int show = 0;
  ASSERT_TRUE(plat_GetShellExecute(0, verb, 8, file, 32, nullptr, 0, &show));
  EXPECT_EQ(std::u16string(verb), u"open");
  EXPECT_EQ(std::u16string(file), u"http://192.0.2.7/");
  EXPECT_EQ(show, SW_SHOW);
  RECT screen;
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &screen));
  // The desktop window starts at 0, so its right edge equals the screen width.
  EXPECT_EQ(screen.right, GetSystemMetrics(SM_CXSCREEN));
}

constexpr CLSID kService = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
// Registered nowhere as a class, so it doubles as the unknown class below, just as kService
// doubles as an unsupported interface.
constexpr IID kInterface = {0x9ABCDEF0, 0x3, 0x4, {8, 7, 6, 5, 4, 3, 2, 1}};

TEST_F(CommonDialogs, ComObjectsComeFromRegisteredFactories) {
  // Static, so the lambda can use it without a capture; a lambda that captures could not convert
  // to a plain function pointer.
  static int object = 5;
  plat_RegisterComFactory(&kService,
                          [](void*, const IID* iid, void** out) {
                            if (!IsEqualGUID(*iid, kInterface)) return E_NOINTERFACE;
                            *out = &object;
                            return S_OK;
                          },
                          nullptr);
  // Starts non-null, so the check below proves that a failed call clears the output.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(kService, nullptr, CLSCTX_INPROC_SERVER, kInterface, &out), CO_E_NOTINITIALIZED);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  // The refused change of threading model does not count as an initialisation, so the two
  // successful calls need exactly two CoUninitialize calls.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(CoCreateInstance(kService, nullptr, CLSCTX_INPROC_SERVER, kInterface, &out), S_OK);
  EXPECT_EQ(out, &object);
  EXPECT_EQ(CoCreateInstance(kInterface, nullptr, CLSCTX_ALL, kInterface, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(kService, nullptr, CLSCTX_ALL, kService, &out), E_NOINTERFACE);
  CoUninitialize();
  CoUninitialize();
  // The same class and interface succeeded earlier, so the failure comes from COM being shut down,
  // not from the factory.
  EXPECT_EQ(CoCreateInstance(kService, nullptr, CLSCTX_ALL, kInterface, &out), CO_E_NOTINITIALIZED);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
