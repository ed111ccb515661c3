// A two-page property sheet run through the host stand-in loaded by name: the callback's reasons, pages made at
// first activation, the Apply, OK and Cancel rounds, refusals, a sub-sheet, and a sheet left without input.
#include <cstring>
#include <filesystem>

#include "user_fixture.h"
#include "win/files.h"
#include "win/gdi_raster.h"
#include "win/layer.h"
#include "win/commctrl.h"
#include "win/compstui.h"

namespace { namespace MIREL_UNITY_ID {

using usrtest::Click;
using usrtest::Faults;
using usrtest::Select;
using usrtest::Text;
using usrtest::Type;
using usrtest::UserTest;

// The two page templates and the sub-sheet's template hold these controls: the edit is on template
// 200, the button on 201, the detail edit on 202.
constexpr int kPaperEdit = 2001;
constexpr int kMoreButton = 2102;
constexpr int kDetailEdit = 2201;

// What the sheet, its pages and the callback did, as one line of events.
struct SheetRun {
  // Module with the dialog templates. It has to be set before a sheet runs, and again whenever the
  // record is replaced by a fresh one.
  HMODULE templates = nullptr;
  std::string events;
  // Saved by SheetCallback on each call, so a page can reach the host. It stays null for sheets
  // run without the host.
  PROPSHEETUI_INFO* info = nullptr;
  // What the host returned for each added page, in order of adding; entry 0 belongs to page 1 and
  // names the page whose result is set.
  std::vector<HPROPSHEETPAGE> hostHandles;
  // Answers to PSN_KILLACTIVE, indexed by page number minus one. Nonzero refuses to leave the
  // page; refuseApply is indexed the same way and holds a PSNRET value.
  LONG_PTR refuseKill[2] = {0, 0};
  LONG_PTR refuseApply[2] = {0, 0};
  // Starts at 99, which is none of the answers checked here (-1, 0, 1), so a sub-sheet that never
  // ran can't pass for one that did.
  INT_PTR subSheetAnswer = 99;
  // Counts pages whose window was about to be made. It can stay below released, since a page that
  // was never visited is still released.
  int created = 0;
  int released = 0;

  // Puts one space between events and none before the first, so the whole run compares with one
  // literal.
  void Add(const std::string& e) { events += (events.empty() ? "" : " ") + e; }
};
// Dialog procedures and page callbacks have no parameter for the fixture, so they find the current
// run here. SetUp points it at the fixture's record and TearDown clears it.
SheetRun* g_run = nullptr;

// The sub-sheet's page. The message is tested before lParam is read as a notification, because
// other messages carry something else there. FALSE leaves the apply at its default answer, which
// accepts it.
INT_PTR DetailProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == PSN_APPLY) {
    // The notification's lParam is 1 for OK and 0 for Apply, so OK after typing Z-fold logs
    // "detail:apply(1)=Z-fold".
    g_run->Add("detail:apply(" + std::to_string(reinterpret_cast<PSHNOTIFY*>(lParam)->lParam) + ")=" +
               Text(GetDlgItem(page, kDetailEdit)));
  }
  return FALSE;
}

// Shared by both pages, which differ only by the number in their record's lParam. That number must
// be 1 or 2 for a page that gets made, since the notifications use it minus one as an array index.
INT_PTR PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* record = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
      // Only WM_INITDIALOG brings the page record, so the number is kept in the window for the
      // later notifications.
      SetWindowLongPtrW(page, DWLP_USER, record->lParam);
      g_run->Add(std::to_string(record->lParam) + ":init");
      return TRUE;
    }
    case WM_COMMAND:
      // Any edit of a text reports the page as changed to the frame, which is what enables the
      // Apply button.
      if (HIWORD(wParam) == EN_CHANGE) SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      if (LOWORD(wParam) == kMoreButton && HIWORD(wParam) == BN_CLICKED) {
        PROPSHEETPAGEW detail{};
        detail.dwSize = sizeof(detail);
        detail.hInstance = g_run->templates;
        detail.pszTemplate = MAKEINTRESOURCEW(202);
        detail.pfnDlgProc = DetailProc;
        PROPSHEETHEADERW header{};
        header.dwSize = sizeof(header);
        // PSH_PROPSHEETPAGE makes the sheet read ppsp as records; without it the same field would
        // be taken as page handles.
        header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
        // The owner given is a page, a child window, so the frame around it becomes the real owner
        // and is disabled while the sub-sheet runs.
        header.hwndParent = page;
        header.pszCaption = u"Details";
        header.nPages = 1;
        header.ppsp = &detail;
        // Runs a nested modal loop inside this WM_COMMAND and returns only when the sub-sheet has
        // ended, so the local records live long enough.
        g_run->subSheetAnswer = PropertySheetW(&header);
      }
      return TRUE;
    case WM_NOTIFY: {
      const auto* note = reinterpret_cast<PSHNOTIFY*>(lParam);
      const LONG_PTR index = GetWindowLongPtrW(page, DWLP_USER);
      const std::string who = std::to_string(index);
      // Zero means "go on" for the notifications handled below: leaving is allowed, the apply is
      // accepted, Cancel may proceed.
      LONG_PTR answer = 0;
      switch (note->hdr.code) {
        case PSN_SETACTIVE: g_run->Add(who + ":active"); break;
        case PSN_KILLACTIVE:
          g_run->Add(who + ":kill");
          answer = g_run->refuseKill[index - 1];
          break;
        case PSN_APPLY:
          g_run->Add(who + ":apply(" + std::to_string(note->lParam) + ")");
          answer = g_run->refuseApply[index - 1];
          // Only an accepted apply is reported, so a refusal by page 1 leaves the result at
          // Cancel. The call comes back into SheetCallback before it returns, which puts RESULT(1)
          // ahead of page 2's apply in the events. It needs the host's info, so the sheets run
          // without the host end by Cancel.
          if (answer == PSNRET_NOERROR && index == 1) {
            // As the driver's pages do: the first page reports the result to the host.
            reinterpret_cast<PFNCOMPROPSHEET>(g_run->info->pfnComPropSheet)(
                g_run->info->hComPropSheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(g_run->hostHandles[0]),
                CPSUI_OK);
          }
          break;
        case PSN_QUERYCANCEL: g_run->Add(who + ":querycancel"); break;
        // The value is 0 when the Cancel button or Escape ended the sheet, and 1 when the sheet
        // was closed without either, as in the run left without input.
        case PSN_RESET: g_run->Add(who + ":reset(" + std::to_string(note->lParam) + ")"); break;
        default: return FALSE;
      }
      // A dialog procedure's own return value only says that the message was handled; the sheet
      // reads the answer from DWLP_MSGRESULT. Without this line the refusals would have no effect.
      SetWindowLongPtrW(page, DWLP_MSGRESULT, answer);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Returning 1 matters for PSPCB_CREATE, where 0 would forbid making the page. The other messages
// ignore the value.
UINT PageCallback(HWND, UINT message, PROPSHEETPAGEW*) {
  if (message == PSPCB_CREATE) ++g_run->created;
  if (message == PSPCB_RELEASE) ++g_run->released;
  return 1;
}

// The host calls this once for each reason, with lParam meaning something different each time. A
// positive return goes on and -1 reports failure or an unknown reason.
LONG SheetCallback(PROPSHEETUI_INFO* info, LPARAM lParam) {
  g_run->info = info;
  auto host = reinterpret_cast<PFNCOMPROPSHEET>(info->pfnComPropSheet);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      g_run->Add("INIT");
      for (int i = 1; i <= 2; ++i) {
        PROPSHEETPAGEW page{};
        page.dwSize = sizeof(page);
        page.dwFlags = PSP_USECALLBACK;
        page.hInstance = g_run->templates;
        // Pages 1 and 2 use templates 200 and 201.
        page.pszTemplate = MAKEINTRESOURCEW(199 + i);
        page.pfnDlgProc = PageProc;
        page.lParam = i;
        page.pfnCallback = PageCallback;
        // The host takes over the page handle and gives back one of its own, or 0 on failure.
        // Later calls such as CPSFUNC_SET_RESULT need the host's handle, not the page's.
        const LONG_PTR handle = host(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                     reinterpret_cast<LPARAM>(CreatePropertySheetPageW(&page)), 0);
        if (handle == 0) return -1;
        g_run->hostHandles.push_back(reinterpret_cast<HPROPSHEETPAGE>(handle));
      }
      info->UserData = 1;
      return 1;
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      g_run->Add("HEADER");
      auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      // Static because the header carries only the pointer, which the host reads after this
      // function has returned.
      static WCHAR title[] = u"Office Printer";
      // PSUIHDRF_PROPTITLE has the localized word for "Properties" added to the title;
      // PSUIHDRF_USEHICON selects hIcon as a handle.
      header->Flags = PSUIHDRF_PROPTITLE | PSUIHDRF_USEHICON;
      header->pTitle = title;
      header->hInst = g_run->templates;
      // A marker, not a real icon: the first test asks the frame for its big icon and expects this
      // same value.
      header->hIcon = reinterpret_cast<HICON>(0x1230);
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      const auto* result = reinterpret_cast<SETRESULT_INFO*>(lParam);
      g_run->Add("RESULT(" + std::to_string(result->Result) + ")");
      // Passes the page's result on to the caller of Run. It is separate from Run's return value,
      // so a later refusal can leave result at OK while the answer is Cancel.
      info->Result = static_cast<ULONG_PTR>(result->Result);
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      // The value follows how the sheet ended, not the stored result: after a refused round it is
      // 0 although RESULT(1) came before.
      g_run->Add("DESTROY(" + std::to_string(lParam) + ")");
      return 1;
    default:
      return -1;
  }
}

// The sheets are modal, so each test queues its input steps first and then starts the sheet, whose
// loop plays them in order. Lambdas are queued by address and must still exist at that time.
class PropertySheets : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    host_ = LoadLibraryW(u"compstui.dll");
    ASSERT_NE(host_, nullptr) << GetLastError();
    // The cast goes through void (*)() as a neutral function type, since the signature
    // GetProcAddress returns is unrelated to the wanted one.
    run_ = reinterpret_cast<PFNCOMMONPROPERTYSHEETUIW>(
        reinterpret_cast<void (*)()>(GetProcAddress(host_, "CommonPropertySheetUIW")));
    ASSERT_NE(run_, nullptr);
    sheet_.templates = module_;
    g_run = &sheet_;
  }
  void TearDown() override {
    // Holds for every test, so one that hands over fewer than two pages sets the counter
    // beforehand to make up the difference.
    EXPECT_EQ(sheet_.released, 2) << "every page released";
    FreeLibrary(host_);
    g_run = nullptr;
    UserTest::TearDown();
  }
  LONG Run(DWORD* result) { return run_(nullptr, SheetCallback, 0, result); }

  HMODULE host_ = nullptr;
  PFNCOMMONPROPERTYSHEETUIW run_ = nullptr;
  SheetRun sheet_;
};

TEST_F(PropertySheets, ApplyThenCancelKeepsTheAppliedResultAndNeverMakesTheSecondPage) {
  // Both flags start opposite to what is expected, so a step that never ran fails the test.
  bool applyEnabledBefore = true, applyEnabledAfter = false;
  LRESULT icon = 0;
  std::u16string wideCaption;
  std::vector<std::u16string> buttons;  // the frame's own buttons: a Japanese Windows's texts by default
  auto look = [&](HWND frame) {
    WCHAR text[64] = {};
    GetWindowTextW(frame, text, 64);
    wideCaption = text;
    for (int id : {IDOK, IDCANCEL, IDC_PROPSHEET_APPLYNOW, IDHELP}) {
      GetWindowTextW(GetDlgItem(frame, id), text, 64);
      buttons.emplace_back(text);
    }
    icon = SendMessageW(frame, WM_GETICON, ICON_BIG, 0);
    applyEnabledBefore = IsWindowEnabled(GetDlgItem(frame, IDC_PROPSHEET_APPLYNOW));
  };
  auto afterChange = [&](HWND frame) { applyEnabledAfter = IsWindowEnabled(GetDlgItem(frame, IDC_PROPSHEET_APPLYNOW)); };
  usrtest::Call(&look);
  Type(kPaperEdit, u"A4");  // the page marks the sheet changed
  usrtest::Call(&afterChange);
  Click(IDC_PROPSHEET_APPLYNOW);
  Click(IDCANCEL);
  // 77 is no CPSUI value in use here, which shows that the call really wrote a result.
  DWORD result = 77;
  EXPECT_EQ(Run(&result), CPSUI_OK);
  EXPECT_EQ(result, static_cast<DWORD>(CPSUI_OK));
  EXPECT_EQ(wideCaption, u"Office Printerのプロパティ");
  EXPECT_EQ(buttons, (std::vector<std::u16string>{u"OK", u"キャンセル", u"適用(&A)", u"ヘルプ"}));
  EXPECT_EQ(icon, 0x1230);
  EXPECT_FALSE(applyEnabledBefore);
  EXPECT_TRUE(applyEnabledAfter);
  // The page that was deactivated for the Apply is activated again, as the sheet stays open on it.
  EXPECT_EQ(sheet_.events,
            "INIT HEADER 1:init 1:active 1:kill 1:apply(0) RESULT(1) 1:active 1:querycancel 1:reset(0) DESTROY(1)");
  // Page 2 was never visited and so never made, yet TearDown still expects two releases.
  EXPECT_EQ(sheet_.created, 1);
}

TEST_F(PropertySheets, RoundsOfTheTwoPageSheet) {
  // A script queues the steps and sets the refusals; answer is what Run returns, result what it
  // writes through its pointer.
  struct Case {
    const char* name;
    void (*script)(SheetRun&);
    LONG answer;
    DWORD result;
    const char* events;
  };
  const Case cases[] = {
      {"OK applies every created page with TRUE",
       [](SheetRun&) {
         // Going to page 2 deactivates page 1. OK then asks only the current page, 2, to be left,
         // but applies both in page order.
         Select(0, 1);
         Click(IDOK);
       },
       CPSUI_OK, CPSUI_OK,
       "INIT HEADER 1:init 1:active 1:kill 2:init 2:active 2:kill 1:apply(1) RESULT(1) 2:apply(1) DESTROY(1)"},
      {"Cancel alone",
       [](SheetRun&) { Click(IDCANCEL); },
       CPSUI_CANCEL, CPSUI_CANCEL, "INIT HEADER 1:init 1:active 1:querycancel 1:reset(0) DESTROY(0)"},
      {"a refused kill-active keeps the page",
       [](SheetRun& run) {
         run.refuseKill[0] = TRUE;
         Select(0, 1);
         // Static, because the script returns before the sheet runs and the queued pointer has to
         // outlive it. The same goes for the check in the next case.
         static auto allow = [](HWND frame) {
           EXPECT_EQ(SendMessageW(frame, PSM_HWNDTOINDEX, SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0), 0), 0);
           g_run->refuseKill[0] = FALSE;
         };
         usrtest::Call(&allow);
         // The second attempt logs another 1:kill, this time allowed, and only now is page 2 made.
         Select(0, 1);
         Click(IDCANCEL);
       },
       CPSUI_CANCEL, CPSUI_CANCEL,
       "INIT HEADER 1:init 1:active 1:kill 1:kill 2:init 2:active 2:querycancel 1:reset(0) 2:reset(0) DESTROY(0)"},
      {"PSNRET_INVALID moves to the refusing page and keeps the sheet open",
       [](SheetRun& run) {
         // Page 1 accepts and reports OK, then page 2 refuses. The sheet activates page 2 itself,
         // hence 2:active with no 1:active before it.
         run.refuseApply[1] = PSNRET_INVALID;
         Select(0, 1);
         Select(0, 0);
         Click(IDOK);
         static auto check = [](HWND frame) {
           EXPECT_EQ(SendMessageW(frame, PSM_HWNDTOINDEX, SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0), 0), 1);
         };
         usrtest::Call(&check);
         Click(IDCANCEL);
       },
       // The round did not go through: the sheet answers Cancel, the result keeps what page 1 reported.
       CPSUI_CANCEL, CPSUI_OK,
       "INIT HEADER 1:init 1:active 1:kill 2:init 2:active 2:kill 1:active 1:kill 1:apply(1) RESULT(1) 2:apply(1) "
       "2:active 2:querycancel 1:reset(0) 2:reset(0) DESTROY(0)"},
      {"PSNRET_INVALID_NOCHANGEPAGE stays and stops the round",
       [](SheetRun& run) {
         // Page 1 refuses, so no RESULT is logged, and unlike after a successful Apply it isn't
         // activated again.
         run.refuseApply[0] = PSNRET_INVALID_NOCHANGEPAGE;
         Click(IDOK);
         Click(IDCANCEL);
       },
       CPSUI_CANCEL, CPSUI_CANCEL,
       "INIT HEADER 1:init 1:active 1:kill 1:apply(1) 1:querycancel 1:reset(0) DESTROY(0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place, so g_run still points at the record. The assignment also clears
    // templates, which must be set again before the script.
    sheet_ = SheetRun{};
    sheet_.templates = module_;
    c.script(sheet_);
    DWORD result = 77;
    EXPECT_EQ(Run(&result), c.answer);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(sheet_.events, c.events);
    // Checked for each case, as the reset wipes the count and TearDown sees only the last one.
    EXPECT_EQ(sheet_.released, 2);
    // A leftover step would be played into the next case's sheet.
    EXPECT_EQ(plat_GetPendingUiSteps(), 0u);
  }
}

TEST_F(PropertySheets, SubSheetRunsModalOverThePageAndReturnsItsAnswer) {
  bool outerDisabled = false;
  auto inSub = [&](HWND subFrame) {
    EXPECT_EQ(Text(subFrame), "Details");
    outerDisabled = !IsWindowEnabled(GetParent(subFrame));
  };
  // Page 2 has to be current before its button can be clicked. The click opens the nested sheet,
  // whose loop takes the following steps up to its own OK.
  Select(0, 1);
  Click(kMoreButton);
  usrtest::Call(&inSub);
  Type(kDetailEdit, u"Z-fold");
  Click(IDOK);      // the sub-sheet's
  Click(IDCANCEL);  // the outer sheet's
  DWORD result = 0;
  // The sub-sheet's OK doesn't touch the outer result, because DetailProc reports nothing to the
  // host.
  EXPECT_EQ(Run(&result), CPSUI_CANCEL);
  EXPECT_TRUE(outerDisabled);
  EXPECT_EQ(sheet_.subSheetAnswer, 1);
  EXPECT_NE(sheet_.events.find("detail:apply(1)=Z-fold"), std::string::npos) << sheet_.events;
}

// (On a Western system: the frame's caption is then English.)
TEST_F(PropertySheets, SheetLeftWithoutInputIsCancelledAndSaysWhy) {
  expectFaults_ = true;
  DWORD result = 77;
  // The fault text quotes the frame's caption, which is checked in English below. The locale is
  // switched back right after the run, before the ASSERT on the faults could leave the test.
  ASSERT_TRUE(plat_SelectLocale(0x0409));
  EXPECT_EQ(Run(&result), CPSUI_CANCEL);
  ASSERT_TRUE(plat_SelectLocale(0x0411));
  EXPECT_EQ(sheet_.events, "INIT HEADER 1:init 1:active 1:querycancel 1:reset(1) DESTROY(0)");
  const auto faults = Faults();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("Office Printer Properties"), std::string::npos) << faults[0];
}

TEST_F(PropertySheets, PageRecordsAreCheckedAndCopied) {
  sheet_.released = 2;  // no sheet runs before the last case
  PROPSHEETPAGEW page{};
  // One byte below the smallest accepted record. A bad size gives ERROR_INVALID_PARAMETER, a bad
  // template ERROR_INVALID_DATA.
  page.dwSize = PROPSHEETPAGEW_V1_SIZE - 1;
  EXPECT_EQ(CreatePropertySheetPageW(&page), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  page.dwSize = sizeof(page);
  // With this flag the template field is read as a pointer to a template in memory, which is still
  // null here.
  page.dwFlags = PSP_DLGINDIRECT;
  EXPECT_EQ(CreatePropertySheetPageW(&page), nullptr) << "no template";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  const BYTE notATemplate[64] = {'M', 'X', 'D', 'X'};
  page.pszTemplate = reinterpret_cast<LPCWSTR>(notATemplate);
  EXPECT_EQ(CreatePropertySheetPageW(&page), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof(header);
  EXPECT_EQ(PropertySheetW(&header), -1);  // no pages

  // A sheet given a handle that is no page fails, and still releases the good page it was given.
  sheet_.released = 1;
  // Clears the in-memory flag and pointer left by the cases above.
  page = PROPSHEETPAGEW{};
  page.dwSize = sizeof(page);
  page.dwFlags = PSP_USECALLBACK;
  page.hInstance = module_;
  page.pszTemplate = MAKEINTRESOURCEW(200);
  page.pfnDlgProc = PageProc;
  page.pfnCallback = PageCallback;
  HPROPSHEETPAGE pages[2] = {CreatePropertySheetPageW(&page), reinterpret_cast<HPROPSHEETPAGE>(0x7777)};
  // The flags are still 0, so phpage is read as handles. The good page's release takes the counter
  // from 1 to the 2 that TearDown expects.
  header.nPages = 2;
  header.phpage = pages;
  EXPECT_EQ(PropertySheetW(&header), -1);
  EXPECT_EQ(sheet_.created, 0);
}

// The sheet's own page records, for the sheets run here without the host.
std::vector<PROPSHEETPAGEW> TwoPages(HMODULE templates) {
  // The sheets read these records through ppsp, so the caller keeps the vector alive while the
  // sheet runs.
  std::vector<PROPSHEETPAGEW> pages(2);
  for (int i = 0; i < 2; ++i) {
    pages[i] = PROPSHEETPAGEW{};
    pages[i].dwSize = sizeof(PROPSHEETPAGEW);
    pages[i].dwFlags = PSP_USECALLBACK;
    pages[i].hInstance = templates;
    pages[i].pszTemplate = MAKEINTRESOURCEW(200 + i);
    pages[i].pfnDlgProc = PageProc;
    pages[i].lParam = i + 1;
    pages[i].pfnCallback = PageCallback;
  }
  return pages;
}

TEST_F(PropertySheets, TabClickAsksTheCurrentPageAndTheTabsShowThePageTitles) {
  std::vector<PROPSHEETPAGEW> pages = TwoPages(module_);
  pages[0].dwFlags |= PSP_USETITLE;
  pages[0].pszTitle = u"Paper size";
  std::vector<std::string> titles;
  int refusedAt = -1, movedTo = -1;
  auto clickTab = [&](HWND frame) {
    const HWND tab = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETTABCONTROL, 0, 0));
    // The text is copied into the local buffer, so each title is stored before the next turn
    // reuses it.
    for (int i = 0; i < static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0)); ++i) {
      WCHAR text[32] = {};
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = 32;
      SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      titles.push_back(usrtest::Narrow(text));
    }
    RECT second{};
    SendMessageW(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    // SendMessageW returns only after the page has answered, so the refusal can be switched on and
    // off around each click within one step.
    sheet_.refuseKill[0] = 1;
    // Two pixels in from the corner of the second tab's rectangle, to land inside it.
    SendMessageW(tab, WM_LBUTTONDOWN, 0, MAKELPARAM(second.left + 2, second.top + 2));
    refusedAt = static_cast<int>(SendMessageW(tab, TCM_GETCURSEL, 0, 0));
    sheet_.refuseKill[0] = 0;
    SendMessageW(tab, WM_LBUTTONDOWN, 0, MAKELPARAM(second.left + 2, second.top + 2));
    movedTo = static_cast<int>(SendMessageW(frame, PSM_HWNDTOINDEX,
                                            SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0), 0));
  };
  usrtest::Call(&clickTab);
  Click(IDCANCEL);
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof(header);
  header.dwFlags = PSH_PROPSHEETPAGE;
  header.pszCaption = u"Sheet";
  header.nPages = 2;
  header.ppsp = pages.data();
  // PropertySheetW answers 0 for Cancel. The events have no INIT, HEADER or DESTROY, since
  // SheetCallback takes no part.
  EXPECT_EQ(PropertySheetW(&header), 0);
  // The first page shows its own title, the second (not made yet) its dialog's caption.
  EXPECT_EQ(titles, (std::vector<std::string>{"Paper size", "Finishing"}));
  EXPECT_EQ(refusedAt, 0) << "the page refused to be left";
  EXPECT_EQ(movedTo, 1);
  EXPECT_EQ(sheet_.events, "1:init 1:active 1:kill 1:kill 2:init 2:active 2:querycancel 1:reset(0) 2:reset(0)");
}

TEST_F(PropertySheets, PageFromATemplateInMemoryKeepsItsOwnCopy) {
  const HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(200), RT_DIALOG);
  ASSERT_NE(found, nullptr);
  const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module_, found)));
  // Rounds up to whole words: 101 bytes give 51 words, or 102 bytes, so the copy always fits.
  std::vector<WORD> copy(SizeofResource(module_, found) / 2 + 1);
  std::memcpy(copy.data(), bytes, SizeofResource(module_, found));
  std::vector<PROPSHEETPAGEW> pages = TwoPages(module_);
  pages[0].dwFlags |= PSP_DLGINDIRECT;
  pages[0].pszTemplate = reinterpret_cast<LPCWSTR>(copy.data());
  HPROPSHEETPAGE handles[2] = {CreatePropertySheetPageW(&pages[0]), CreatePropertySheetPageW(&pages[1])};
  ASSERT_NE(handles[0], nullptr) << GetLastError();
  std::fill(copy.begin(), copy.end(), WORD{0xEEEE});  // the caller's bytes are gone

  std::string paper;
  auto look = [&](HWND frame) {
    const HWND page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
    // Finding the edit shows that the page was built from the template as it was before the
    // overwrite.
    paper = GetDlgItem(page, kPaperEdit) != nullptr ? "edit" : "none";
  };
  usrtest::Call(&look);
  Click(IDCANCEL);
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof(header);
  header.nPages = 2;
  // The sheet takes over both handles and releases them, so the test doesn't destroy them.
  header.phpage = handles;
  EXPECT_EQ(PropertySheetW(&header), 0);
  EXPECT_EQ(paper, "edit");
  EXPECT_EQ(sheet_.created, 1);
}

TEST_F(PropertySheets, ModelessSheetAnswersItsFrameAndGoesWithIt) {
  std::vector<PROPSHEETPAGEW> pages = TwoPages(module_);
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof(header);
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS;
  header.pszCaption = u"Sheet";
  header.nPages = 2;
  header.ppsp = pages.data();
  // With PSH_MODELESS the call returns the frame's window at once instead of an answer, so this
  // test queues no steps and sends the messages itself.
  const auto frame = reinterpret_cast<HWND>(PropertySheetW(&header));
  ASSERT_TRUE(IsWindow(frame));
  EXPECT_TRUE(IsWindowVisible(frame));
  EXPECT_EQ(sheet_.events, "1:init 1:active") << "nothing waits for the sheet";
  const HWND page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
  ASSERT_NE(page, nullptr);

  // Its messages go through PSM_ISDIALOGMESSAGE; Escape is the sheet's Cancel.
  MSG escape{GetDlgItem(page, kPaperEdit), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}, 0};
  EXPECT_TRUE(SendMessageW(frame, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&escape)));
  // A null current page is the sign that a modeless sheet has ended; the frame itself still
  // exists.
  EXPECT_EQ(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0), 0) << "ended: the owner destroys it now";
  EXPECT_EQ(sheet_.events, "1:init 1:active 1:querycancel 1:reset(0)");
  // Ending the sheet releases nothing yet; both pages, even the one never made, wait for
  // DestroyWindow.
  EXPECT_EQ(sheet_.released, 0);
  DestroyWindow(frame);
  EXPECT_FALSE(IsWindow(page));
  EXPECT_EQ(sheet_.released, 2) << "the pages go with the frame";
}

TEST_F(PropertySheets, PageOfARunningSheetIsWrittenAsAPicture) {
  std::vector<PROPSHEETPAGEW> pages = TwoPages(module_);
  // The root is shared state, so the step puts it back as soon as the picture is written.
  const std::string previous = plat_GetRoot();
  const std::string root = testing::TempDir() + "sheet_picture_root";
  // The drive C: maps to the folder c under the root, so C:\sheet.png is found as c/sheet.png
  // below.
  std::filesystem::create_directories(root + "/c");
  BOOL written = FALSE;
  COLORREF tabFace = 0;
  auto picture = [&](HWND frame) {
    // The ASSERT leaves only the lambda; written then stays FALSE and fails the test after the
    // sheet has closed.
    ASSERT_TRUE(plat_SetRoot(root.c_str()));
    written = plat_WriteWindowPng(frame, u"C:\\sheet.png");
    plat_SetRoot(previous.c_str());
    const HWND tab = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETTABCONTROL, 0, 0));
    RECT first{};
    SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    const HDC dc = GetDC(tab);
    // Three pixels in from the left and bottom edges, a point on the tab's face rather than its
    // border.
    tabFace = GetPixel(dc, first.left + 3, first.bottom - 3);
    ReleaseDC(tab, dc);
  };
  usrtest::Call(&picture);
  Click(IDCANCEL);
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof(header);
  header.dwFlags = PSH_PROPSHEETPAGE;
  header.nPages = 2;
  header.ppsp = pages.data();
  EXPECT_EQ(PropertySheetW(&header), 0);
  EXPECT_TRUE(written);
  EXPECT_GT(std::filesystem::file_size(root + "/c/sheet.png"), 100u);
  EXPECT_EQ(tabFace, GetSysColor(COLOR_3DFACE)) << "the selected tab is drawn";
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// The frame grows to its page after the buttons were made: the buttons then sit along the grown frame's bottom
// edge, OK, Cancel and Apply on one row ending at its right edge, below the page and inside the frame.
TEST_F(PropertySheets, ButtonsSitAlongTheBottomOfTheGrownFrame) {
  std::vector<PROPSHEETPAGEW> pages = TwoPages(module_);
  RECT client{}, page{};
  std::vector<RECT> buttons;
  auto look = [&](HWND frame) {
    GetClientRect(frame, &client);
    const HWND current = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
    GetWindowRect(current, &page);
    // Window rectangles are in screen coordinates. Mapping both corners into the frame makes them
    // comparable with its client rectangle.
    MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&page), 2);
    // The order fixes the indexes used below: 0 is OK, 1 Cancel, 2 Apply.
    for (int id : {IDOK, IDCANCEL, IDC_PROPSHEET_APPLYNOW}) {
      RECT r{};
      GetWindowRect(GetDlgItem(frame, id), &r);
      MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&r), 2);
      buttons.push_back(r);
    }
  };
  usrtest::Call(&look);
  Click(IDCANCEL);
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof(header);
  header.dwFlags = PSH_PROPSHEETPAGE;
  header.nPages = 2;
  header.ppsp = pages.data();
  EXPECT_EQ(PropertySheetW(&header), 0);
  // An ASSERT, because the checks below index three entries that exist only if the queued step
  // ran.
  ASSERT_EQ(buttons.size(), 3u);
  for (const RECT& r : buttons) {
    EXPECT_GE(r.top, page.bottom) << "a button over the page";
    EXPECT_LE(r.bottom, client.bottom);
    // Together with the next check this allows a margin of 1 to 10 pixels: in a client area 300
    // high, a button may end at 290 to 299.
    EXPECT_GE(client.bottom - r.bottom, 1) << "the bottom margin";
    EXPECT_LE(client.bottom - r.bottom, 10) << "the button floats above the bottom edge";
    EXPECT_EQ(r.top, buttons[0].top) << "one row";
  }
  EXPECT_LT(buttons[0].right, buttons[1].left) << "OK left of Cancel";
  EXPECT_LT(buttons[1].right, buttons[2].left) << "Cancel left of Apply";
  EXPECT_LE(buttons[2].right, client.right);
  EXPECT_GE(buttons[2].right, client.right - 10) << "the row ends at the right edge";
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
