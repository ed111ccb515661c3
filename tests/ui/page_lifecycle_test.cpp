// The page lifecycle on real dialogs of a sheet of the sample printer: initialisation binds the session, Apply
// and Cancel do the sheet-wide work once while every page broadcasts, a refused kill-active keeps the page, the
// start-up warnings arrive once, a sub-dialog is activated right after its initialisation and keeps itself open
// when an item refuses its OK, help through HTML help and the context menu, labels and the no-edit rule. Built
// into the tests of both user-interface builds.
#include <map>
#include <string>
#include <vector>

#include "settings/option_lists.h"
#include "tests/ui/page_dialog.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/page_labels.h"
#include "ui/core/page_lifecycle.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/uiu_margin_checks.h"
#include "win/compstui.h"
#include "win/shell.h"
#include "win/ui_driver.h"

namespace { namespace MIREL_UNITY_ID {

using uitest::IndexedPageProc;

constexpr WORD kOrientation = 7;
constexpr LONG kCombo = 1001;
constexpr LONG kRecorded = 1002;
constexpr LONG kLabel = 1011;
constexpr LONG kPageA = 3;
constexpr LONG kPageB = 4;
constexpr DWORD kPageHelp = 77;
constexpr DWORD kControlHelp = 55;

// One entry is one call to one item, not one message to the page. Both items of the table use
// Recorder, so a single broadcast to a page leaves two entries, which is why the tests expect
// counts of 2.
struct Call {
  HWND page;
  UINT message;
  UINT code;  // of a WM_NOTIFY
};
std::vector<Call> g_calls;
// Both kinds of key share one map without clashing: the PSN_ codes are negative numbers, so as
// UINT they lie far above the window messages.
std::map<UINT, LONG_PTR> g_answers;  // by message, or by notification code for WM_NOTIFY
UINT g_sendDuring = 0;               // a notification during which the item sends the page a message, as a focus
                                     // change or a message box does

LONG_PTR Recorder(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord*, const void*)
{
  // The cast is done for any message, but lParam is a notification header only for WM_NOTIFY, so
  // nothing is read through it until the next line has checked the message.
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  const UINT code = message == WM_NOTIFY && header != nullptr ? header->code : 0;
  // Recorded before the nested send below, so the outer call stands ahead of whatever that send
  // adds to the list.
  g_calls.push_back({context->pageWindow, message, code});
  // The nested WM_COMMAND comes back with code 0 and fails the first test, so the item cannot send
  // again from inside its own send. A g_sendDuring of 0 switches the feature off.
  if (code != 0 && code == g_sendDuring) {
    (void)SendMessageW(context->pageWindow, WM_COMMAND, MAKEWPARAM(kRecorded, EN_KILLFOCUS), 0);
  }
  // Without a scripted answer the item returns 0, which the pages take as no objection.
  const auto answer = g_answers.find(message == WM_NOTIFY ? code : message);
  return answer != g_answers.end() ? answer->second : 0;
}

// The results reported through CPSFUNC_SET_RESULT, in order. Other host functions get the same
// answer of 1 but leave no trace here.
std::vector<LPARAM> g_hostResults;
LONG_PTR HostProc(HANDLE, UINT function, LPARAM, LPARAM result)
{
  if (function == CPSFUNC_SET_RESULT) g_hostResults.push_back(result);
  return 1;
}

constexpr SettingBinding kOrientationBinding[] = {{kOrientation, BIND_EVAL_ALL_OPTIONS}};
// kCombo has no entry, and the context menu test relies on that. The zero pair marks the end of
// the map.
constexpr HelpMapEntry kHelpMap[] = {{kRecorded, kControlHelp}, {0, 0}};

// Two pages, A and B, share one table of two items, so their calls are told apart by the page
// window alone. A test makes the dialogs it needs; those still in dialogs_ at the end are
// destroyed by TearDown.
class PageLifecycle : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    SheetOnSample::SetUp();
    // The recorder's state is global and outlives a test, so leftovers of the previous one are
    // dropped before a dialog can be created.
    g_calls.clear();
    g_answers.clear();
    g_sendDuring = 0;
    g_hostResults.clear();
    plat_ResetMessageBoxes();
    plat_ResetHtmlHelp();
    plat_ResetMenus();
    // table_ points into this vector, so items_ must not grow or be reassigned after the table is
    // filled. The first item has the binding and the label, the second has neither.
    items_ = {PageItemRecord{kCombo, 1, kOrientationBinding, 0, Recorder, nullptr, kLabel, PAGE_NONE, nullptr},
              PageItemRecord{kRecorded, 0, nullptr, 0, Recorder, nullptr, PAGE_NONE, PAGE_NONE, nullptr}};
    table_ = PageItemTable{items_.data(), static_cast<DWORD>(items_.size()), kPageHelp, kHelpMap, nullptr, 0};
    const PageDescriptor pages[] = {{kPageA, &table_, nullptr}, {kPageB, &table_, nullptr}};
    state_->registry = sheet_CreatePageRegistry(pages, 2);
    ASSERT_NE(state_->registry, nullptr);
    state_->hostFunction = reinterpret_cast<void*>(&HostProc);
    // GPTR zeroes the memory, so both page handles start as null.
    state_->pageHandles = static_cast<HANDLE*>(GlobalAlloc(GPTR, 2 * sizeof(HANDLE)));
    state_->sheetFlags = SHEET_FLAGS_DOCUMENT;
    frame_ = uitest::MakeWindow(u"sheet", nullptr);
    ASSERT_NE(frame_, nullptr);
    // IsWindowVisible also looks at the parents. With a hidden frame the dialogs would count as
    // hidden, and the visibility checks would fail whatever the page did.
    ShowWindow(frame_, SW_SHOW);
  }
  void TearDown() override
  {
    // Children go before the frame, because destroying the frame would destroy them too and leave
    // dead handles here. A test that destroys a dialog itself must therefore take it out of
    // dialogs_.
    for (HWND dialog : dialogs_) DestroyWindow(dialog);
    if (frame_ != nullptr) DestroyWindow(frame_);
    (void)msg_FreeWarningPair(&state_->warnings);
    SheetOnSample::TearDown();
  }
  HWND MakeDialog(DLGPROC procedure, LPARAM param)
  {
    const std::vector<BYTE> bytes = uitest::DialogTemplate(
        {kCombo, kRecorded, kLabel, PAGE_CONTROL_OK, PAGE_CONTROL_CANCEL, PAGE_CONTROL_DEFAULTS, PAGE_CONTROL_HELP},
        WS_CHILD | WS_VISIBLE);
    // param arrives as the lParam of WM_INITDIALOG: a page record for a tab, the session itself
    // for a sub-dialog.
    HWND dialog = plat_CreateDialogFromResource(nullptr, bytes.data(), static_cast<DWORD>(bytes.size()), frame_,
                                                procedure, param);
    EXPECT_NE(dialog, nullptr);
    if (dialog != nullptr) dialogs_.push_back(dialog);
    return dialog;
  }
  // A tab of the sheet: WM_INITDIALOG with the sheet's copy of its page record.
  HWND MakeTab(DLGPROC procedure)
  {
    // The record lives on the stack and is gone when MakeTab returns. That is enough because
    // WM_INITDIALOG is handled before the create call returns, but a page must not keep the
    // pointer.
    PROPSHEETPAGEW record{};
    record.dwSize = sizeof record;
    record.lParam = reinterpret_cast<LPARAM>(session_);
    return MakeDialog(procedure, reinterpret_cast<LPARAM>(&record));
  }
  static LRESULT Notify(HWND page, UINT code, LPARAM lParam = 0)
  {
    // hdr is the first member of PSHNOTIFY, so the same address serves as the NMHDR that Recorder
    // reads. For PSN_APPLY, lParam is TRUE for OK and FALSE for Apply.
    PSHNOTIFY notify{};
    notify.hdr.code = code;
    notify.lParam = lParam;
    return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
  }
  static int Count(HWND page, UINT message, UINT code = 0)
  {
    int n = 0;
    // The code has to match as well. Messages other than WM_NOTIFY are recorded with code 0, which
    // is the default argument.
    for (const Call& call : g_calls) n += call.page == page && call.message == message && call.code == code ? 1 : 0;
    return n;
  }
  LONG Orientation(const SessionSnapshot& snapshot) { return uitest::SettingOf(snapshot.settings, kOrientation); }
  static void Pump()
  {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  std::vector<PageItemRecord> items_;
  PageItemTable table_{};
  HWND frame_ = nullptr;
  std::vector<HWND> dialogs_;
};

TEST_F(PageLifecycle, ApplyCommitsOnceAndCancelReturnsToTheAppliedState)
{
  HWND a = MakeTab(IndexedPageProc<PAGE_KIND_SHEET, kPageA>);
  HWND b = MakeTab(IndexedPageProc<PAGE_KIND_SHEET, kPageB>);
  ASSERT_EQ(sheet_GetSession(a), session_);
  EXPECT_EQ(session_->owner, frame_);
  Notify(a, PSN_SETACTIVE);
  Notify(b, PSN_SETACTIVE);
  const LONG initial = Orientation(session_->current);
  // The new value differs from the old one whatever that was: 1 becomes 2, anything else becomes
  // 1.
  uitest::SetSetting(session_->current.settings, kOrientation, initial == 1 ? 2 : 1);
  const LONG applied = Orientation(session_->current);

  // Apply: every page broadcasts, the snapshot is committed and compstui told once.
  EXPECT_EQ(Notify(a, PSN_APPLY, FALSE), 0);
  EXPECT_EQ(Notify(b, PSN_APPLY, FALSE), 0);
  EXPECT_EQ(Count(a, WM_NOTIFY, PSN_APPLY), 2);
  EXPECT_EQ(Count(b, WM_NOTIFY, PSN_APPLY), 2);
  ASSERT_TRUE(ui_SnapshotIsValid(&session_->applied));
  EXPECT_EQ(Orientation(session_->applied), applied);
  // A single entry although both pages were notified: the second Apply reached the items of page B
  // but did not report again.
  EXPECT_EQ(g_hostResults, std::vector<LPARAM>{CPSUI_OK});
  // Apply leaves the page marked for rebinding, and the next activation clears the mark.
  EXPECT_EQ(sheet_GetPageTableCopy(a, kPageA)->rebind, 1u);

  // The user comes back and changes the setting again, then cancels: back to the state of the Apply.
  Notify(a, PSN_SETACTIVE);
  EXPECT_EQ(sheet_GetPageTableCopy(a, kPageA)->rebind, 0u);
  uitest::SetSetting(session_->current.settings, kOrientation, initial);
  EXPECT_EQ(Notify(a, PSN_RESET), 0);
  Notify(b, PSN_RESET);
  // With an initial orientation of 1, Apply stored 2, the later edit put back 1, and the reset
  // returns to 2, not to the 1 the sheet was opened with.
  EXPECT_EQ(Orientation(session_->current), applied);
  // The second CPSUI_OK comes from the reset: after an Apply, Cancel still reports OK, and again
  // once for both pages.
  EXPECT_EQ(g_hostResults, (std::vector<LPARAM>{CPSUI_OK, CPSUI_OK}));
  EXPECT_EQ(Count(a, PAGE_MSG_SUBDIALOG_CANCEL), 2);
  EXPECT_EQ(Count(b, WM_NOTIFY, PSN_RESET), 2);
}

TEST_F(PageLifecycle, OkDoesNotCommit)
{
  HWND a = MakeTab(IndexedPageProc<PAGE_KIND_SHEET, kPageA>);
  Notify(a, PSN_SETACTIVE);
  EXPECT_EQ(Notify(a, PSN_APPLY, TRUE), 0);
  // OK reports its result to the host like Apply, but leaves no applied snapshot.
  EXPECT_FALSE(ui_SnapshotIsValid(&session_->applied));
  EXPECT_EQ(g_hostResults, std::vector<LPARAM>{CPSUI_OK});
  // Cancel without an Apply reports nothing.
  HWND b = MakeTab(IndexedPageProc<PAGE_KIND_SHEET, kPageB>);
  Notify(b, PSN_SETACTIVE);
  g_hostResults.clear();
  // Clears the mark of an earlier Apply or OK, so that the reset below acts as in a sheet where
  // nothing was applied.
  state_->applied = 0;
  Notify(b, PSN_RESET);
  EXPECT_TRUE(g_hostResults.empty());
}

TEST_F(PageLifecycle, RefusedKillActiveKeepsThePageAndItsUnit)
{
  HWND a = MakeTab(IndexedPageProc<PAGE_KIND_SHEET, kPageA>);
  Notify(a, PSN_SETACTIVE);
  // The unit must differ from the locale's, otherwise a wrong return to the locale's unit would go
  // unnoticed: 0 gives 1, anything else gives 0.
  state_->displayUnit = static_cast<SHORT>(state_->localeUnit == 0 ? 1 : 0);
  const SHORT unit = state_->displayUnit;
  g_calls.clear();
  g_answers[PSN_KILLACTIVE] = 1;
  EXPECT_EQ(Notify(a, PSN_KILLACTIVE), 1);
  // The refusal activates the page again, one broadcast to two items. Unlike an ordinary
  // activation it leaves the display unit alone. The first activation is not counted because
  // g_calls was cleared above.
  EXPECT_EQ(Count(a, WM_NOTIFY, PSN_SETACTIVE), 2);
  EXPECT_EQ(state_->displayUnit, unit);
  g_answers.clear();
  EXPECT_EQ(Notify(a, PSN_KILLACTIVE), 0);
  // An ordinary activation goes back to the locale's unit.
  Notify(a, PSN_SETACTIVE);
  EXPECT_EQ(state_->displayUnit, state_->localeUnit);
}

TEST_F(PageLifecycle, TheSheetReadsTheDecisionEvenAfterMessagesSentDuringTheWork)
{
  struct Case {
    UINT code;
    LONG_PTR itemAnswer;
    LRESULT sheetReads;
  };
  const Case cases[] = {
      {PSN_KILLACTIVE, 1, TRUE}, {PSN_KILLACTIVE, 0, FALSE}, {PSN_APPLY, 1, PSNRET_INVALID}, {PSN_APPLY, 0, PSNRET_NOERROR}};
  HWND a = MakeTab(IndexedPageProc<PAGE_KIND_SHEET, kPageA>);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.itemAnswer);
    Notify(a, PSN_SETACTIVE);
    g_answers.clear();
    g_answers[c.code] = c.itemAnswer;
    // The item sends the page a WM_COMMAND while the notification is still being handled. That
    // nested message may set a dialog result of its own, so the page has to store its decision
    // after the items have run.
    g_sendDuring = c.code;
    EXPECT_EQ(Notify(a, c.code, TRUE), c.sheetReads);
    EXPECT_EQ(GetWindowLongPtrW(a, DWLP_MSGRESULT), c.sheetReads);
  }
}

TEST_F(PageLifecycle, StartupWarningsOncePerSheet)
{
  // A custom size of 5 x 5 mm, smaller than its default margins.
  uitest::SetSetting(session_->current.settings, 1863, 50);
  uitest::SetSetting(session_->current.settings, 1864, 50);
  HWND a = MakeTab(IndexedPageProc<PAGE_KIND_SHEET, kPageA>);
  ASSERT_EQ(state_->startupCheckDone, 1u);
  // The warnings are only collected at this point. They are shown when Pump delivers the posted
  // message, and the sheet's pointer is null afterwards.
  ASSERT_NE(state_->warnings, nullptr) << "the sheet has a paper with bad margins";
  (void)MakeTab(IndexedPageProc<PAGE_KIND_SHEET, kPageB>);
  Pump();
  const DWORD boxes = plat_GetMessageBoxCount();
  EXPECT_GE(boxes, 1u);
  EXPECT_LE(boxes, 2u);
  EXPECT_EQ(state_->warnings, nullptr);
  WCHAR caption[64] = {};
  UINT style = 0;
  ASSERT_TRUE(plat_GetMessageBox(0, caption, 64, nullptr, 0, &style, nullptr, nullptr));
  EXPECT_EQ(std::u16string(caption), u"警告");
  // MB_ICONWARNING has two bits, which the error and question icons each share in part, so the
  // whole value is compared.
  EXPECT_EQ(style & MB_ICONWARNING, MB_ICONWARNING);
  // Neither another page nor a repeated 2528 shows them again.
  (void)MakeTab(IndexedPageProc<PAGE_KIND_SHEET, kPageB>);
  SendMessageW(a, PAGE_MSG_SHOW_WARNINGS, 0, 0);
  Pump();
  EXPECT_EQ(plat_GetMessageBoxCount(), boxes);
}

TEST_F(PageLifecycle, SubDialogIsActivatedAfterItsInitialisation)
{
  SheetSession* sub = ui_CreateSheetSession(page_, state_, &session_->current, nullptr);
  ASSERT_NE(sub, nullptr);
  state_->pendingCaptionSetting = kOrientation;
  HWND dialog = MakeDialog(IndexedPageProc<PAGE_KIND_SUBDIALOG, kPageA>, reinterpret_cast<LPARAM>(sub));
  ASSERT_EQ(sheet_GetSession(dialog), sub);
  ASSERT_GE(g_calls.size(), 4u);
  // Entries 0 and 1 are the two items' initialisation, so entry 2 is the first item's activation,
  // with nothing in between.
  EXPECT_EQ(g_calls[0].message, static_cast<UINT>(WM_INITDIALOG));
  EXPECT_EQ(g_calls[2].message, static_cast<UINT>(WM_NOTIFY));
  EXPECT_EQ(g_calls[2].code, PSN_SETACTIVE);
  // The caption is the pending setting's name, and the pending setting is used once.
  const OptionList* list = sheet_GetActiveOptionList(dialog, &items_[0]);
  ASSERT_NE(list, nullptr);
  WCHAR caption[128] = {};
  GetWindowTextW(dialog, caption, 128);
  EXPECT_EQ(std::u16string(caption), std::u16string(list->name));
  EXPECT_EQ(state_->pendingCaptionSetting, 0);
  // The label shows the setting's name with its suffix.
  WCHAR label[LABEL_BUFFER_CHARS] = {};
  GetWindowTextW(GetDlgItem(dialog, kLabel), label, LABEL_BUFFER_CHARS);
  EXPECT_EQ(std::u16string(label), std::u16string(list->name) + u":");
  // The dialog uses sub as its session, so it goes first. Clearing dialogs_ keeps TearDown from
  // destroying the same window again.
  DestroyWindow(dialog);
  dialogs_.clear();
  (void)ui_FreeSheetSession(&sub);
}

TEST_F(PageLifecycle, SubDialogRefusingOkStaysOpenAndCancelRestores)
{
  SheetSession* sub = ui_CreateSheetSession(page_, state_, &session_->current, nullptr);
  ASSERT_NE(sub, nullptr);
  HWND dialog = MakeDialog(IndexedPageProc<PAGE_KIND_SUBDIALOG, kPageA>, reinterpret_cast<LPARAM>(sub));
  const LONG before = Orientation(sub->current);
  uitest::SetSetting(sub->current.settings, kOrientation, before == 1 ? 2 : 1);
  g_answers[PAGE_MSG_SUBDIALOG_OK] = 1;
  // The bare control id leaves the high word of wParam at 0, which is BN_CLICKED.
  SendMessageW(dialog, WM_COMMAND, PAGE_CONTROL_OK, reinterpret_cast<LPARAM>(GetDlgItem(dialog, PAGE_CONTROL_OK)));
  EXPECT_TRUE(IsWindowVisible(dialog));
  // A refused OK stops before the apply broadcast, so the items never see PSN_APPLY.
  EXPECT_EQ(Count(dialog, WM_NOTIFY, PSN_APPLY), 0);
  EXPECT_EQ(Count(dialog, PAGE_MSG_REFRESH), 2);  // one refresh, reaching both items
  SendMessageW(dialog, WM_COMMAND, PAGE_CONTROL_CANCEL,
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, PAGE_CONTROL_CANCEL)));
  EXPECT_FALSE(IsWindowVisible(dialog));
  EXPECT_EQ(Orientation(sub->current), before);
  EXPECT_EQ(Count(dialog, WM_NOTIFY, PSN_RESET), 2);
  DestroyWindow(dialog);
  dialogs_.clear();
  (void)ui_FreeSheetSession(&sub);
}

TEST_F(PageLifecycle, HelpForThePageAControlAndTheContextMenu)
{
  HWND a = MakeTab(IndexedPageProc<PAGE_KIND_SHEET, kPageA>);
  Notify(a, PSN_SETACTIVE);
  // Without a help file nothing is asked.
  Notify(a, PSN_HELP);
  EXPECT_EQ(plat_GetHtmlHelpCount(), 0u);
  const std::u16string file = u"C:\\help\\mirel.chm";
  // copy writes no terminating null, so the rest of helpFile has to be zero already.
  file.copy(state_->helpFile, file.size());
  struct Case {
    const char* what;
    UINT menuChoice;
    bool onControl;
    HWND clicked;
    DWORD menus;
    DWORD helpId;  // 0: no help
  };
  HWND control = GetDlgItem(a, kRecorded);
  const Case cases[] = {
      {"help command on a mapped control", LIFECYCLE_CMD_HELP, true, control, 1, kControlHelp},
      {"menu dismissed", 0, true, control, 1, 0},
      {"empty part of the page", LIFECYCLE_CMD_HELP, false, a, 0, 0},
      {"control without a map entry", LIFECYCLE_CMD_HELP, true, GetDlgItem(a, kCombo), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat_ResetHtmlHelp();
    plat_ResetMenus();
    plat_ScriptMenuChoice(c.menuChoice);
    RECT rect{};
    GetWindowRect(c.clicked, &rect);
    POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    // A point two pixels inside the bottom right corner, away from the controls, stands for the
    // empty part of the page.
    if (!c.onControl) point = POINT{rect.right - 2, rect.bottom - 2};
    SendMessageW(a, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(c.clicked), MAKELPARAM(point.x, point.y));
    EXPECT_EQ(plat_GetTrackedMenuCount(), c.menus);
    EXPECT_EQ(plat_GetHtmlHelpCount(), c.helpId != 0 ? 1u : 0u);
    // Skips the details when no help is expected, and also when it failed to come, which the count
    // above has already reported.
    if (c.helpId == 0 || plat_GetHtmlHelpCount() == 0) continue;
    WCHAR asked[64] = {};
    UINT command = 0;
    DWORD_PTR data = 0;
    ASSERT_TRUE(plat_GetHtmlHelp(0, asked, 64, &command, &data));
    EXPECT_EQ(std::u16string(asked), file);
    EXPECT_EQ(command, HH_HELP_CONTEXT);
    EXPECT_EQ(data, c.helpId);
  }
  plat_ResetHtmlHelp();
  Notify(a, PSN_HELP);
  HELPINFO info{sizeof info, HELPINFO_WINDOW, kRecorded, control, 0, {}};
  SendMessageW(a, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  // Request 0 is the page's help from PSN_HELP, request 1 the control's help from WM_HELP.
  ASSERT_EQ(plat_GetHtmlHelpCount(), 2u);
  UINT command = 0;
  DWORD_PTR data = 0;
  ASSERT_TRUE(plat_GetHtmlHelp(0, nullptr, 0, &command, &data));
  EXPECT_EQ(data, kPageHelp);
  ASSERT_TRUE(plat_GetHtmlHelp(1, nullptr, 0, &command, &data));
  EXPECT_EQ(data, kControlHelp);
  // Destroying a tab closes the help window it opened.
  DestroyWindow(a);
  dialogs_.erase(dialogs_.begin());
  EXPECT_EQ(HtmlHelpW(GetDesktopWindow(), file.c_str(), HH_GET_WIN_HANDLE, reinterpret_cast<DWORD_PTR>(u"main")),
            nullptr);
}

TEST_F(PageLifecycle, NoEditRuleKeepsOkCancelAndHelp)
{
  // Set before the tab is made, so the rule is in force from its initialisation on.
  state_->mayEdit = 0;
  HWND a = MakeTab(IndexedPageProc<PAGE_KIND_SHEET, kPageA>);
  Notify(a, PSN_SETACTIVE);
  for (LONG id : {PAGE_CONTROL_OK, PAGE_CONTROL_CANCEL, PAGE_CONTROL_HELP}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(a, id)));
  }
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(a, PAGE_CONTROL_DEFAULTS)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(a, kCombo)));
  // The label follows its item: disabled with it, but not hidden.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(a, kLabel)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(a, kLabel)));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
