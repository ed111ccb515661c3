// The colour-profile tab: the profile check on real files (good, wrong class, short, missing, too long for its
// ANSI buffer, not a local plain file), the combo boxes at opening and on a choice, the choosers' limits and
// callbacks, and restore defaults.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/ui/colour_pages.h"
#include "ui/core/button_actions.h"
#include "ui/core/setting_io.h"
#include "ui/pages/colour_profile_page.h"
#include "ui/pages/page_items.h"
#include "win/commdlg.h"

namespace { namespace MIREL_UNITY_ID {

constexpr LONG kProfileTemplate = 507;

// The 132-byte header of a profile: class, data colour space, connection space and signature.
std::string Header(const char* profileClass, const char* space = "RGB ", const char* connection = "Lab ",
                   const char* signature = "acsp")
{
  std::string bytes(132, '\0');
  bytes.replace(12, 4, profileClass);
  bytes.replace(16, 4, space);
  bytes.replace(20, 4, connection);
  bytes.replace(36, 4, signature);
  return bytes;
}

class ProfilePage : public uitest::ColourPages {
 protected:
  void TearDown() override
  {
    plat_ResetChoosers();
    ColourPages::TearDown();
  }
  // Writes the bytes as the file of the Windows path (its folder made when missing).
  void WriteFile(const std::u16string& path, const std::string& bytes)
  {
    const std::filesystem::path host = driver_.HostPath(path.c_str());
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << bytes;
  }
  std::u16string Box(DWORD index)
  {
    WCHAR text[512] = {};
    if (!plat_GetMessageBox(index, nullptr, 0, text, 512, nullptr, nullptr, nullptr)) return u"(none)";
    return text;
  }
  std::u16string String(UINT id)
  {
    WCHAR text[512] = {};
    LoadStringW(sys_GetResourceModule(), id, text, 512);
    return text;
  }
  void StorePath(WORD id, const std::u16string& path)
  {
    ASSERT_TRUE(ui_WriteTextSetting(session_->current.settings, id, path, 129));
  }
  std::u16string StoredPath(WORD id) { return ui_ReadTextSetting(session_->current.settings, id, 129); }
  LONG Entries(LONG combo) { return static_cast<LONG>(SendMessageW(Control(combo), CB_GETCOUNT, 0, 0)); }
  LONG Selected(LONG combo) { return static_cast<LONG>(SendMessageW(Control(combo), CB_GETCURSEL, 0, 0)); }
  std::u16string Entry(LONG combo, LONG index)
  {
    WCHAR text[260] = {};
    SendMessageW(Control(combo), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
  }
  // The user picks an entry: the combo's selection changes and the page hears of it.
  void Choose(LONG combo, LONG entry)
  {
    SendMessageW(Control(combo), CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    Command(combo, CBN_SELCHANGE);
  }
};

TEST_F(ProfilePage, ProfileCheck)
{
  WriteFile(u"C:\\colour\\scanner.icm", Header("scnr"));
  WriteFile(u"C:\\colour\\monitor.icc", Header("mntr", "RGB ", "XYZ ", "nicc"));
  WriteFile(u"C:\\colour\\printer.icm", Header("prtr"));
  WriteFile(u"C:\\colour\\cmyk.icm", Header("scnr", "CMYK"));
  WriteFile(u"C:\\colour\\short.icm", Header("scnr").substr(0, 131));
  // 127 ANSI bytes fit the check's buffer with the terminator; 128 do not.
  const std::u16string folder = u"C:\\colour\\";
  const std::u16string fits = folder + std::u16string(127 - folder.size() - 4, u'a') + u".icm";
  const std::u16string tooLong = folder + std::u16string(128 - folder.size() - 4, u'a') + u".icm";
  WriteFile(fits, Header("scnr"));
  WriteFile(tooLong, Header("scnr"));
  std::filesystem::create_symlink(driver_.HostPath(u"C:\\colour\\scanner.icm"),
                                  driver_.HostPath(u"C:\\colour\\link.icm"));
  ASSERT_EQ(mkfifo(driver_.HostPath(u"C:\\colour\\pipe.icm").c_str(), 0600), 0);

  const std::u16string notUsable = String(PROFILE_IDS_NOT_USABLE);
  const std::u16string openFailed = String(PROFILE_IDS_OPEN_FAILED);
  ASSERT_FALSE(notUsable.empty());
  ASSERT_FALSE(openFailed.empty());
  struct Case {
    std::u16string path;
    int accepted;
    std::u16string message;  // empty: no message
  };
  const Case cases[] = {
      {u"C:\\colour\\scanner.icm", 1, u""},
      {u"C:\\colour\\monitor.icc", 1, u""},
      {fits, 1, u""},
      {u"C:\\colour\\printer.icm", 0, notUsable},
      {u"C:\\colour\\cmyk.icm", 0, notUsable},
      {u"C:\\colour\\short.icm", 0, notUsable},
      {tooLong, 0, notUsable},
      {u"", 0, notUsable},
      {u"C:\\colour\\gone.icm", 0, openFailed + u"\ngone.icm"},
      {u"\\\\server\\colour\\scanner.icm", 0, openFailed + u"\nscanner.icm"},
      {u"C:\\colour\\link.icm", 0, openFailed + u"\nlink.icm"},
      {u"C:\\colour\\pipe.icm", 0, openFailed + u"\npipe.icm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    plat_ResetMessageBoxes();
    EXPECT_EQ(dlg_CheckProfileFile(nullptr, sys_GetResourceModule(), c.path.c_str()), c.accepted);
    EXPECT_EQ(plat_GetMessageBoxCount(), c.message.empty() ? 0u : 1u);
    if (!c.message.empty()) {
      EXPECT_EQ(Box(0), c.message);
    }
  }
}

// A stored profile that is gone by the time the page opens is dropped with its switch and named in a warning;
// one that is still there is listed and chosen.
TEST_F(ProfilePage, StoredProfilesCheckedAtOpening)
{
  WriteFile(u"C:\\colour\\scanner.icm", Header("scnr"));
  SetStored(PROFILE_SETTING_FIRST_ON, 1);
  StorePath(PROFILE_SETTING_FIRST_PATH, u"C:\\colour\\gone.icm");
  SetStored(PROFILE_SETTING_SECOND_A, 1);
  SetStored(PROFILE_SETTING_SECOND_B, 0);
  StorePath(PROFILE_SETTING_SECOND_PATH, u"C:\\colour\\scanner.icm");
  OpenPage(kProfileTemplate, kPage27Items);
  Broadcast(WM_INITDIALOG);

  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  EXPECT_EQ(Box(0), String(PROFILE_IDS_OPEN_FAILED) + u"\ngone.icm");
  EXPECT_EQ(StoredPath(PROFILE_SETTING_FIRST_PATH), u"");
  EXPECT_EQ(Stored(PROFILE_SETTING_FIRST_ON), 0);
  EXPECT_EQ(Entries(PROFILE_COMBO_FIRST), 1);
  EXPECT_EQ(Selected(PROFILE_COMBO_FIRST), 0);
  EXPECT_EQ(Entry(PROFILE_COMBO_FIRST, 0), String(79));

  EXPECT_EQ(Entries(PROFILE_COMBO_SECOND), 3);
  EXPECT_EQ(Entry(PROFILE_COMBO_SECOND, 0), String(80));
  EXPECT_EQ(Entry(PROFILE_COMBO_SECOND, 1), String(79));
  EXPECT_EQ(Entry(PROFILE_COMBO_SECOND, 2), u"scanner.icm");
  EXPECT_EQ(Selected(PROFILE_COMBO_SECOND), 2);
  EXPECT_EQ(StoredPath(PROFILE_SETTING_SECOND_PATH), u"C:\\colour\\scanner.icm");

  // The refresh that follows keeps what the opening settled.
  SetActive();
  EXPECT_EQ(Selected(PROFILE_COMBO_SECOND), 2);
  EXPECT_EQ(Stored(PROFILE_SETTING_SECOND_A), 1);
  EXPECT_EQ(Stored(PROFILE_SETTING_SECOND_B), 0);
}

// Each entry of the second combo stores both switches at once, with no refresh in between.
TEST_F(ProfilePage, SecondComboStoresBothSwitches)
{
  WriteFile(u"C:\\colour\\scanner.icm", Header("scnr"));
  StorePath(PROFILE_SETTING_SECOND_PATH, u"C:\\colour\\scanner.icm");
  OpenPage(kProfileTemplate, kPage27Items);
  Broadcast(WM_INITDIALOG);
  struct Case {
    LONG entry;
    LONG a, b;
  };
  for (const Case& c : {Case{1, 0, 0}, Case{2, 1, 0}, Case{0, 1, 1}, Case{1, 0, 0}}) {
    SCOPED_TRACE(c.entry);
    Choose(PROFILE_COMBO_SECOND, c.entry);
    EXPECT_EQ(Stored(PROFILE_SETTING_SECOND_A), c.a);
    EXPECT_EQ(Stored(PROFILE_SETTING_SECOND_B), c.b);
    EXPECT_EQ(Selected(PROFILE_COMBO_SECOND), c.entry);
  }
  // The first combo: its file entry only exists with a path, so choosing past "none" without one stays off.
  Choose(PROFILE_COMBO_FIRST, 1);
  EXPECT_EQ(Stored(PROFILE_SETTING_FIRST_ON), 0);
  EXPECT_EQ(Selected(PROFILE_COMBO_FIRST), 0);
}

// The chooser refuses a path over 128 ANSI bytes with string 380 before any check; a path of 128 bytes passes the
// chooser's limit but not the check; a good profile is then stored with its switch and listed.
TEST_F(ProfilePage, ChooserStoresOnlyACheckedProfile)
{
  const std::u16string folder = u"C:\\colour\\";
  const std::u16string over = folder + std::u16string(129 - folder.size() - 4, u'b') + u".icm";
  const std::u16string limit = folder + std::u16string(128 - folder.size() - 4, u'b') + u".icm";
  WriteFile(over, Header("scnr"));
  WriteFile(limit, Header("scnr"));
  WriteFile(u"C:\\colour\\printer.icm", Header("prtr"));
  WriteFile(u"C:\\colour\\scanner.icm", Header("scnr"));
  OpenPage(kProfileTemplate, kPage27Items);
  Broadcast(WM_INITDIALOG);

  plat_ScriptFileChooser(over.c_str());
  plat_ScriptFileChooser(limit.c_str());
  plat_ScriptFileChooser(u"C:\\colour\\printer.icm");
  plat_ScriptFileChooser(u"C:\\colour\\scanner.icm");
  const PageItemRecord* button = ItemOf(1001);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(ctl_RunFileDialog(dialog_, &context_, button, static_cast<const ButtonSpec*>(button->classData)),
            BUTTON_DONE);
  EXPECT_EQ(plat_GetChooserCount(), 4u);
  ASSERT_EQ(plat_GetMessageBoxCount(), 3u);
  EXPECT_EQ(Box(0), String(380));
  EXPECT_EQ(Box(1), String(PROFILE_IDS_NOT_USABLE));
  EXPECT_EQ(Box(2), String(PROFILE_IDS_NOT_USABLE));
  EXPECT_EQ(Stored(PROFILE_SETTING_SECOND_A), 1);
  EXPECT_EQ(Stored(PROFILE_SETTING_SECOND_B), 0);
  EXPECT_EQ(StoredPath(PROFILE_SETTING_SECOND_PATH), u"C:\\colour\\scanner.icm");
  EXPECT_EQ(context_.changeStatus, 1);

  Broadcast(PAGE_MSG_REFRESH);
  EXPECT_EQ(Entry(PROFILE_COMBO_SECOND, 2), u"scanner.icm");
  EXPECT_EQ(Selected(PROFILE_COMBO_SECOND), 2);
}

TEST_F(ProfilePage, AcceptCallbacksStoreNothingForARefusedFile)
{
  WriteFile(u"C:\\colour\\printer.icm", Header("prtr"));
  WriteFile(u"C:\\colour\\scanner.icm", Header("scnr"));
  OpenPage(kProfileTemplate, kPage27Items);
  SetStored(PROFILE_SETTING_FIRST_ON, 0);
  EXPECT_EQ(dlg_AcceptFirstProfile(&context_, u"C:\\colour\\printer.icm", 10, 18), 0);
  EXPECT_EQ(Stored(PROFILE_SETTING_FIRST_ON), 0);
  EXPECT_EQ(StoredPath(PROFILE_SETTING_FIRST_PATH), u"");
  EXPECT_EQ(context_.changeStatus, 0);
  EXPECT_EQ(dlg_AcceptFirstProfile(&context_, u"C:\\colour\\scanner.icm", 10, 18), 1);
  EXPECT_EQ(Stored(PROFILE_SETTING_FIRST_ON), 1);
  EXPECT_EQ(StoredPath(PROFILE_SETTING_FIRST_PATH), u"C:\\colour\\scanner.icm");
  EXPECT_EQ(context_.changeStatus, 1);
}

// Restore defaults puts both combos on entry 0; the refresh that follows stores the switches from them.
TEST_F(ProfilePage, RestoreDefaultsSelectsTheFirstEntries)
{
  WriteFile(u"C:\\colour\\scanner.icm", Header("scnr"));
  SetStored(PROFILE_SETTING_FIRST_ON, 1);
  StorePath(PROFILE_SETTING_FIRST_PATH, u"C:\\colour\\scanner.icm");
  SetStored(PROFILE_SETTING_SECOND_A, 0);
  SetStored(PROFILE_SETTING_SECOND_B, 0);
  OpenPage(kProfileTemplate, kPage27Items);
  Broadcast(WM_INITDIALOG);
  ASSERT_EQ(Selected(PROFILE_COMBO_FIRST), 1);
  ASSERT_EQ(Selected(PROFILE_COMBO_SECOND), 1);
  // Other messages are not the button's.
  EXPECT_EQ(Send(1090, PAGE_MSG_REFRESH), 0);
  EXPECT_EQ(Selected(PROFILE_COMBO_FIRST), 1);

  Send(1090, WM_COMMAND, MAKEWPARAM(1090, BN_CLICKED), reinterpret_cast<LPARAM>(Control(1090)));
  EXPECT_EQ(Selected(PROFILE_COMBO_FIRST), 0);
  EXPECT_EQ(Selected(PROFILE_COMBO_SECOND), 0);
  // The refresh stores the second choice from its selection (entry 0) whatever the defaults of its switches.
  Broadcast(PAGE_MSG_REFRESH);
  EXPECT_EQ(Stored(PROFILE_SETTING_SECOND_A), 1);
  EXPECT_EQ(Stored(PROFILE_SETTING_SECOND_B), 1);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
