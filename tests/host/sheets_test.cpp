// The sheets command's script: its reader on good and bad lines, and the actions played in a two-page sheet run
// through the property-sheet host stand-in, with a message box answered, pictures of the pages and a report of
// what went wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/sheets.h"
#include "win/commctrl.h"
#include "win/compstui.h"
#include "win/layer.h"
#include "win/ui_driver.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// Plays text scripts against a real property sheet and checks what came out. A script is parsed
// into actions, the actions are queued, and the modal sheet call then consumes them while
// SheetCallback supplies the pages and PageProc handles their messages. Both callbacks leave their
// findings in the record behind g_record, which the fixture must set before a sheet runs. The
// tests compare that record, the sheet's answer and the printed report with the script. The parser
// test needs no sheet and checks the action list or the error text directly.
constexpr int kNameEdit = 4001;
constexpr int kDuplexBox = 4002;
constexpr int kPaperList = 4003;
constexpr int kResetButton = 4101;
constexpr int kBoxRadio = 4402;
constexpr int kCoverKind = 4103;
// The order matters: scripts select by position from 0, so "select 4003 2" means Letter and the
// record's paper becomes 2.
constexpr const char16_t* kPapers[] = {u"A4", u"A3", u"Letter"};

// Widens byte by byte without decoding UTF-8, so it suits ASCII text only.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// What the pages saw and applied.
struct PageRecord {
  HMODULE templates = nullptr;
  // Refreshed on each SheetCallback call; PageProc needs it to reach the host's function when a
  // page applies.
  PROPSHEETUI_INFO* info = nullptr;
  // In the order the pages were added, so the first entry is template 400, the page named when the
  // result is set.
  std::vector<HPROPSHEETPAGE> handles;
  int applied = 0;
  std::u16string name;
  // No check state is -1, so this value means that nothing was applied.
  int duplex = -1;
  int paper = -1;
  // Stays 0 until the message box returns a button.
  int resetAnswer = 0;
};
// The sheet is run with a callback parameter of 0, so the callbacks find their record through this
// global instead.
PageRecord* g_record = nullptr;

// One procedure serves all four templates. Messages sent to a control that a page lacks simply do
// nothing, so the setup needs no test for which page it is on.
INT_PTR PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
    case WM_INITDIALOG:
      for (const char16_t* paper : kPapers) {
        SendDlgItemMessageW(page, kPaperList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(paper));
      }
      // The choices the dependent fields hang on, off: no box chosen, the built-in cover sheet.
      CheckDlgButton(page, kBoxRadio, BST_CHECKED);
      for (const char16_t* kind : {u"標準", u"フォーム"}) {
        SendDlgItemMessageW(page, kCoverKind, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kind));
      }
      // Entry 0 is the choice that counts as off for the layout check; the fields hanging on it
      // are deliberately not disabled here, and the layout test expects them to be named.
      SendDlgItemMessageW(page, kCoverKind, CB_SETCURSEL, 0, 0);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == kResetButton && HIWORD(wParam) == BN_CLICKED) {
        // Blocks until the box is answered, so a script puts its "answer" line after the click.
        // MB_YESNO (0x4) with MB_ICONWARNING (0x30) gives the style 0x34 that the report shows.
        g_record->resetAnswer = MessageBoxW(page, u"Reset every setting?", u"Finishing", MB_YESNO | MB_ICONWARNING);
      }
      return TRUE;
    case WM_NOTIFY: {
      const auto* note = reinterpret_cast<PSHNOTIFY*>(lParam);
      // The apply notification can reach several pages; only the one holding the name field
      // records, which keeps the applied count at 1 for one OK.
      if (note->hdr.code != PSN_APPLY || GetDlgItem(page, kNameEdit) == nullptr) return FALSE;
      WCHAR text[64] = {};
      GetDlgItemTextW(page, kNameEdit, text, 64);
      g_record->name = text;
      g_record->duplex = static_cast<int>(IsDlgButtonChecked(page, kDuplexBox));
      g_record->paper = static_cast<int>(SendDlgItemMessageW(page, kPaperList, CB_GETCURSEL, 0, 0));
      ++g_record->applied;
      // The host passes this result back to SheetCallback as PROPSHEETUI_REASON_SET_RESULT. It
      // needs the info pointer and the page handles stored during INIT.
      reinterpret_cast<PFNCOMPROPSHEET>(g_record->info->pfnComPropSheet)(
          g_record->info->hComPropSheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(g_record->handles[0]), CPSUI_OK);
      // A dialog procedure hands back a notification's result through DWLP_MSGRESULT and returns
      // TRUE to say it is set; the return value alone would not carry it.
      SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

LONG SheetCallback(PROPSHEETUI_INFO* info, LPARAM lParam)
{
  g_record->info = info;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      // The order fixes the tab positions, counted from 0: "tab 0" is template 400 and "tab 1" is
      // 401.
      for (int id : {400, 401, 4400, 4100}) {
        PROPSHEETPAGEW page{};
        page.dwSize = sizeof page;
        page.hInstance = g_record->templates;
        page.pszTemplate = MAKEINTRESOURCEW(id);
        page.pfnDlgProc = PageProc;
        const LONG_PTR handle = reinterpret_cast<PFNCOMPROPSHEET>(info->pfnComPropSheet)(
            info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(CreatePropertySheetPageW(&page)),
            0);
        // A page that could not be added ends the setup with a failure, rather than running a
        // sheet with shifted tab positions.
        if (handle == 0) return -1;
        g_record->handles.push_back(reinterpret_cast<HPROPSHEETPAGE>(handle));
      }
      info->UserData = 1;
      return 1;
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      // Static because the header takes only a pointer, which must stay valid after this callback
      // returns.
      static WCHAR title[] = u"Script Printer";
      auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      header->pTitle = title;
      header->hInst = g_record->templates;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT:
      info->Result = static_cast<ULONG_PTR>(reinterpret_cast<SETRESULT_INFO*>(lParam)->Result);
      return 1;
    case PROPSHEETUI_REASON_DESTROY:
      return 1;
    default:
      return -1;
  }
}

// Each test gets a fresh fixture, and so a fresh record, but the root, the queued steps, the
// faults and the box state outlive it; they are therefore reset both before and after a test.
class SheetScript : public ::testing::Test {
 protected:
  void SetUp() override
  {
    previousRoot_ = plat_GetRoot();
    // A root of its own: the tests of this suite run side by side in separate processes.
    std::string pattern = testing::TempDir() + "mirel_sheet_script_XXXXXX";
    // mkdtemp replaces the X's in place, so the string holds the real directory name only after
    // this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    // The same directory the sheet knows as C:\snaps; Play passes both spellings.
    std::filesystem::create_directories(root_ + "/c/snaps");
    record_.templates = LoadLibraryExW(Wide(HOST_SHEET_PAGES_XRS).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(record_.templates, nullptr) << GetLastError();
    host_ = LoadLibraryW(u"compstui.dll");
    ASSERT_NE(host_, nullptr);
    run_ = reinterpret_cast<PFNCOMMONPROPERTYSHEETUIW>(
        reinterpret_cast<void (*)()>(GetProcAddress(host_, "CommonPropertySheetUIW")));
    ASSERT_NE(run_, nullptr);
    g_record = &record_;
    plat_ClearUiSteps();
    plat_ClearUiFaults();
    plat_ResetMessageBoxes();
    plat_RequireScriptedBoxes(TRUE);
  }
  void TearDown() override
  {
    plat_ClearUiSteps();
    plat_ClearUiFaults();
    plat_ResetMessageBoxes();
    plat_RequireScriptedBoxes(FALSE);
    // TearDown runs even when an assertion in SetUp failed, so either module may still be null.
    if (host_ != nullptr) FreeLibrary(host_);
    if (record_.templates != nullptr) FreeLibrary(record_.templates);
    g_record = nullptr;
    plat_SetRoot(previousRoot_.c_str());
    std::filesystem::remove_all(root_);
  }

  // Plays the script in the sheet; the sheet's answer, the report in `report`.
  LONG Play(const std::string& script, std::string& report, unsigned* problems, bool snapshots = false)
  {
    std::vector<SheetAction> actions;
    std::string error;
    // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(host_ReadSheetActions(script, actions, error)) << error;
    SheetRunLog log;
    // Must come before the sheet runs: that call is modal and returns only once the sheet is
    // closed. The log is filled meanwhile, so it has to outlive the run.
    host_QueueSheetActions(actions, snapshots ? u"C:\\snaps" : u"", root_ + "/c/snaps", &log);
    DWORD result = 0;
    const LONG answer = run_(nullptr, SheetCallback, 0, &result);
    EXPECT_EQ(plat_GetPendingUiSteps(), 0u) << "actions left over";
    // The report is printed to a FILE, so it goes through a temporary one and is read back from
    // the start.
    std::FILE* out = std::tmpfile();
    *problems = host_PrintSheetMessages(out, log);
    std::rewind(out);
    report.clear();
    // An int, so that EOF stays distinct from a byte of 0xFF.
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) report += static_cast<char>(c);
    std::fclose(out);
    return answer;
  }

  std::string previousRoot_;
  std::string root_;
  PageRecord record_;
  HMODULE host_ = nullptr;
  // Points into the module held by host_, so it is valid only until that is freed.
  PFNCOMMONPROPERTYSHEETUIW run_ = nullptr;
};

TEST(SheetActions, ReadsEveryActionAndRefusesBadLines)
{
  std::vector<SheetAction> actions;
  std::string error;
  ASSERT_TRUE(host_ReadSheetActions("# a comment\n"
                                    "tab 1\n"
                                    "tab \"Finishing Options\"\n"
                                    "click 1050  # trailing comment\n"
                                    "\n"
                                    "type 1060 \"Alice \\\"A\\\"\"\n"
                                    "select 1070 3\n"
                                    "answer yes\n"
                                    "answer 11\n"
                                    "choose \"C:\\\\colour\\\\a.icm\"\n"
                                    "apply\n"
                                    "ok\n"
                                    "answer ok\n",
                                    actions, error))
      << error;
  ASSERT_EQ(actions.size(), 11u);
  EXPECT_EQ(actions[0].kind, SheetActionKind::Tab);
  EXPECT_EQ(actions[0].index, 1);
  EXPECT_EQ(actions[0].line, 2);
  EXPECT_EQ(actions[1].text, "Finishing Options");
  EXPECT_EQ(actions[2].kind, SheetActionKind::Click);
  EXPECT_EQ(actions[2].control, 1050);
  EXPECT_EQ(actions[3].kind, SheetActionKind::Type);
  EXPECT_EQ(actions[3].text, "Alice \"A\"");
  EXPECT_EQ(actions[3].line, 6);
  EXPECT_EQ(actions[4].kind, SheetActionKind::Select);
  EXPECT_EQ(actions[4].index, 3);
  // An answer keeps its button id in the control field; a named button is translated, a number is
  // taken as it stands.
  EXPECT_EQ(actions[5].control, IDYES);
  EXPECT_EQ(actions[6].control, 11);
  EXPECT_EQ(actions[7].kind, SheetActionKind::Choose);
  // The script text holds doubled backslashes, and the reader reduces each pair to one.
  EXPECT_EQ(actions[7].text, "C:\\colour\\a.icm");
  EXPECT_EQ(actions[8].kind, SheetActionKind::Apply);
  EXPECT_EQ(actions[9].kind, SheetActionKind::Ok);
  EXPECT_EQ(actions[10].control, IDOK);

  struct Case {
    const char* script;
    const char* error;
  };
  // The numeric limits are probed from outside: 0 and 70000 for a control id, -1 for a list
  // position, where 0 would be allowed.
  const Case cases[] = {
      {"press 12", "line 1: \"press\" is no action"},
      {"ok\n\nclick 5", "line 3: only answers to message boxes may follow ok or cancel"},
      {"click", "line 1: a value is missing"},
      {"click 0", "line 1: a whole number from 1 to 65535 is needed"},
      {"click 70000", "line 1: a whole number from 1 to 65535 is needed"},
      {"click 5 6", "line 1: \"6\" is one word too many"},
      {"type 5", "line 1: a value is missing"},
      {"paste 5", "line 1: a value is missing"},
      {"type 5 \"open", "line 1: a quoted text is not closed"},
      {"select 5 -1", "line 1: a whole number from 0 to 32767 is needed"},
      {"tab", "line 1: a tab position or title is missing"},
      {"tab \"\"", "line 1: a tab title is empty"},
      {"answer maybe", "line 1: \"maybe\" is no message-box button"},
      {"choose \"\"", "line 1: the file to choose is missing"},
      {"cancel now", "line 1: \"now\" is one word too many"},
      {"key space", "line 1: \"space\" is no key (tab, return, escape)"},
      {"autoanswer maybe", "line 1: \"maybe\" is no message-box button"},
      {"mark \"\"", "line 1: the label of the mark is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Cleared so that a message left from the previous case cannot pass for this one.
    error.clear();
    EXPECT_FALSE(host_ReadSheetActions(c.script, actions, error));
    // Searching backwards from position 0 makes this a prefix test; the message may go on after
    // the expected text.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST_F(SheetScript, PlaysTheActionsAnswersTheBoxAndPicturesEveryPage)
{
  std::string report;
  unsigned problems = 99;
  const LONG answer = Play("type 4001 \"Alice\"\n"
                           "click 4002\n"
                           "select 4003 2\n"
                           "tab \"Finishing\"\n"
                           "click 4101\n"
                           "answer no\n"
                           "tab 0\n"
                           "ok\n",
                           report, &problems, true);
  EXPECT_EQ(answer, CPSUI_OK);
  EXPECT_EQ(problems, 0u) << report;
  EXPECT_EQ(record_.applied, 1);
  EXPECT_EQ(record_.name, u"Alice");
  EXPECT_EQ(record_.duplex, BST_CHECKED);
  EXPECT_EQ(record_.paper, 2);
  EXPECT_EQ(record_.resetAnswer, IDNO);
  EXPECT_NE(report.find("message 1: \"Finishing\" (style 0x34) answered no: Reset every setting?"), std::string::npos)
      << report;
  // Pictures are numbered from 1, while tab positions in the script start at 0.
  for (const char* name : {"page-1.png", "page-2.png"}) {
    SCOPED_TRACE(name);
    const std::string path = root_ + "/c/snaps/" + name;
    EXPECT_NE(report.find("snapshot: " + path), std::string::npos) << report;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A PNG signature is 8 bytes long, with the letters "PNG" at bytes 1 to 3. Asserted, because
    // substr throws when the start lies past the end.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
  }
}

// The layout check names the fields that stay live while the radio button or the combo box's entry they hang on
// is off, and says which windows it looked at.
TEST_F(SheetScript, LayoutNamesFieldsLiveWhileTheirChoiceIsOff)
{
  std::string report;
  unsigned problems = 99;
  EXPECT_EQ(Play("layout pages\ncancel\n", report, &problems), CPSUI_CANCEL);
  EXPECT_EQ(problems, 0u) << report;
  // Names the page, the live field and the control it hangs on. PageProc checks radio button 4402,
  // so 4403 is off, and never disables 4404.
  EXPECT_NE(report.find("layout 4400 live 4404 4403: live while 4403 is off"), std::string::npos) << report;
  EXPECT_NE(report.find("layout 4100 live 4105 4103: live while 4103 is off"), std::string::npos) << report;
  EXPECT_NE(report.find("checked 4400"), std::string::npos) << report;
  EXPECT_EQ(report.find("layout 400 live"), std::string::npos) << report;
}

TEST_F(SheetScript, CancelAppliesNothing)
{
  std::string report;
  unsigned problems = 99;
  // Text is typed first, so there is a change that a wrongly sent apply would record.
  EXPECT_EQ(Play("type 4001 \"Bob\"\ncancel\n", report, &problems), CPSUI_CANCEL);
  EXPECT_EQ(problems, 0u) << report;
  EXPECT_EQ(record_.applied, 0);
}

TEST_F(SheetScript, ActionsThatFindNothingAreReported)
{
  // A tab that is not there, an answer with no box shown and a box nobody answers: each is a fault in the
  // report, and the unanswered box gets the unattended answer.
  std::string report;
  unsigned problems = 0;
  // The script goes on after a failed action: the missing tab and the stray answer are reported,
  // then "tab 1" and the click open a box with no answer queued, and cancel still closes the
  // sheet.
  const LONG answer = Play("tab \"Colour\"\nanswer yes\ntab 1\nclick 4101\ncancel\n", report, &problems);
  EXPECT_EQ(answer, CPSUI_CANCEL);
  EXPECT_GE(problems, 3u) << report;
  EXPECT_NE(report.find("fault: line 1: the sheet has no tab \"Colour\""), std::string::npos) << report;
  EXPECT_NE(report.find("fault: UI step: no open dialog MessageBox"), std::string::npos) << report;
  EXPECT_NE(report.find("modal window MessageBox \"Finishing\" waited"), std::string::npos) << report;
  // The record starts at 0, so any other value shows that the box was closed with a button
  // although the script gave none.
  EXPECT_NE(record_.resetAnswer, 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
