// The page engine on real dialogs of a sheet of the sample printer: message rows of each build, routing of control
// messages to the owning item or the common push buttons, broadcasts, the one refresh after a recorded change and
// the page-index query. Built into the tests of both user-interface builds.
#include <atomic>
#include <initializer_list>
#include <string>
#include <map>
#include <thread>
#include <vector>

#include "tests/ui/page_dialog.h"
#include "tests/ui/resource_text.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"

namespace { namespace MIREL_UNITY_ID {

// One handler call as it was seen at the time. The refresh ids are copied out here because lParam
// holds just a pointer to a list that belongs to the dispatch, and the tests look at the record
// after that dispatch has returned.
struct Call {
  LONG control;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  ItemHandler classDefault;
  std::vector<WORD> refreshIds;  // of a 2524
};

// Shared by all handlers and tests of this file. The fixture empties it in SetUp and again at the
// end of MakePage, so a test counts from the moment its page is ready.
std::vector<Call> g_calls;
std::map<LONG, LONG_PTR> g_answers;  // by control id; 0 when absent

// Stands in as the item handler: it logs the call and returns the answer scripted for the control.
// The lookup uses operator[], so a control without a script gets an entry of 0 and the handler
// answers 0.
LONG_PTR Recorder(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                  const void*)
{
  // The class default is asked for during the call because it belongs to the context of the item
  // being served; the tests compare it with the handler of the item's control class.
  Call call{item->controlId, message, wParam, lParam, sheet_GetClassDefaultHandler(context), {}};
  if (message == PAGE_MSG_REFRESH) {
    // The id list ends with a 0 and may be absent altogether. For {270, 7, 0} the loop stores 270
    // and 7; for a null lParam it stores nothing.
    for (const WORD* id = reinterpret_cast<const WORD*>(lParam); id != nullptr && *id != 0; ++id) {
      call.refreshIds.push_back(*id);
    }
  }
  g_calls.push_back(call);
  return g_answers[item->controlId];
}

// Records a change of two settings when clicked.
constexpr WORD kChangedIds[] = {270, 7, 0};
// Reports the change while the command is handled and then logs the call like Recorder does. The
// refresh that follows reaches this handler too, but it is no WM_COMMAND, so no second change is
// recorded and the sequence ends.
LONG_PTR Changer(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                 const void* data)
{
  if (message == WM_COMMAND) {
    // The list goes into global memory, three WORDs with the closing 0 included, and is handed
    // over with the call; the handler does not touch or free it afterwards.
    auto* ids = static_cast<WORD*>(GlobalAlloc(GPTR, sizeof kChangedIds));
    std::memcpy(ids, kChangedIds, sizeof kChangedIds);
    EXPECT_EQ(sheet_RecordSettingChange(context, 1, ids, item), 1);
  }
  return Recorder(context, message, wParam, lParam, item, data);
}

// The first three are listed in the fixture's table and exist as controls on the dialog. The last
// is in neither, so it stands for a command that no item claims.
constexpr LONG kCheck = 1001;
constexpr LONG kChanging = 1002;
constexpr LONG kTrackbar = 1003;
constexpr LONG kUnlisted = 4711;

// An item reduced to what routing needs: control id, control class and handler. It has no
// bindings, no class data and no flags, so whatever a test observes comes from the dispatch and
// not from a setting.
PageItemRecord Item(LONG control, WORD controlClass, ItemHandler handler)
{
  return PageItemRecord{control, 0, nullptr, controlClass, handler, nullptr, PAGE_NONE, PAGE_NONE, nullptr};
}

// Keeps the order of the calls and any repeats, so comparing it with a list checks both who was
// reached and in which sequence.
std::vector<LONG> Controls()
{
  std::vector<LONG> controls;
  for (const Call& call : g_calls) controls.push_back(call.control);
  return controls;
}

// The sheet's frame: counts PSM_CHANGED with the page it names.
std::vector<WPARAM> g_sheetChanged;
// The message is noted and still passed on, so the frame otherwise behaves as an ordinary window.
// wParam of PSM_CHANGED is the page window, which lets a test tell which page asked for Apply.
LRESULT FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == PSM_CHANGED) g_sheetChanged.push_back(wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test a registry with one page, a frame window as parent and a table whose handlers
// log into g_calls. Tests call MakePage for a dialog of the wanted kind and then either go through
// its dialog procedure or call the engine's functions directly.
class PageEngine : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    // The base comes first because state_, used below for the registry, and session_, used by
    // MakePage, are its members.
    SheetOnSample::SetUp();
    g_calls.clear();
    g_answers.clear();
    g_sheetChanged.clear();
    // The order matters: broadcasts are checked against it, and Escape is addressed as items_[3].
    // The PAGE_NONE entry is the page-level item. The last two have no handler, and their classes
    // 3 and 0 have no class handler either, so a broadcast is expected to reach five items out of
    // seven.
    items_ = {Item(kCheck, CTL_CLASS_CHECK_BOX, Recorder),
              Item(kChanging, 0, Changer),
              Item(kTrackbar, CTL_CLASS_TRACKBAR, Recorder),
              Item(PAGE_CONTROL_ESCAPE, CTL_CLASS_PUSH_BUTTON, Recorder),
              Item(PAGE_NONE, 0, Recorder),
              Item(1005, 3, nullptr),
              Item(1006, 0, nullptr)};
    // The table points into the storage of items_, so the vector must not grow or be reassigned
    // without a new table; ReplaceItems does this for the page's copy.
    table_ = PageItemTable{items_.data(), static_cast<DWORD>(items_.size()), 0, nullptr, nullptr, 0};
    const PageDescriptor pages[] = {{uitest::kTestPageIndex, &table_, nullptr}};
    state_->registry = sheet_CreatePageRegistry(pages, 1);
    ASSERT_NE(state_->registry, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = u"MirelEngineFrame";
    // The result is not checked: each test of the process registers the same name with the same
    // procedure, and later attempts fail because the class already exists. The window creation
    // below is what proves that the class is usable.
    RegisterClassW(&wc);
    frame_ = CreateWindowExW(0, u"MirelEngineFrame", u"sheet", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(frame_, nullptr);
  }
  void TearDown() override
  {
    // Children go before their parent, since destroying the frame first would take the pages with
    // it and leave stale handles in dialogs_. The base is torn down last because the pages were
    // attached to its session.
    for (HWND dialog : dialogs_) DestroyWindow(dialog);
    if (frame_ != nullptr) DestroyWindow(frame_);
    SheetOnSample::TearDown();
  }
  // A page of the kind on the frame, holding the sheet's session as the engine's initialisation leaves it.
  HWND MakePage(SHORT kind)
  {
    // The dialog carries an OK button that the table does not list, next to four controls that it
    // does list. The items 1005 and 1006 and the page-level item have no window here.
    const std::vector<BYTE> bytes =
        uitest::DialogTemplate({kCheck, kChanging, kTrackbar, PAGE_CONTROL_ESCAPE, PAGE_CONTROL_OK}, WS_CHILD);
    HWND page = plat_CreateDialogFromResource(nullptr, bytes.data(), static_cast<DWORD>(bytes.size()), frame_,
                                              uitest::TestPageProcOfKind(kind), 0);
    // EXPECT with a plain return is needed because the ASSERT macros can be used in void functions
    // only.
    EXPECT_NE(page, nullptr);
    if (page == nullptr) return nullptr;
    dialogs_.push_back(page);
    EXPECT_EQ(sheet_AttachSession(page, session_), 1);
    // The procedure is already live while the dialog is being created, so handlers may have been
    // called by now. Dropping those calls lets a test count its own messages. g_answers is left
    // alone and has to be set with this in mind.
    g_calls.clear();
    return page;
  }

  // Puts the items in place of the page's table, as a later page would list them.
  void ReplaceItems(std::vector<PageItemRecord> items)
  {
    // The move changes the address of the items, so the page's table is rewritten after it with
    // the new pointer and count. items_ stays the owner and must outlive every dispatch through
    // that table.
    items_ = std::move(items);
    PageItemTable* copy = sheet_GetPageTableCopy(page_, uitest::kTestPageIndex);
    ASSERT_NE(copy, nullptr);
    *copy = PageItemTable{items_.data(), static_cast<DWORD>(items_.size()), 0, nullptr, nullptr, 0};
  }

  std::vector<PageItemRecord> items_;
  PageItemTable table_{};
  HWND frame_ = nullptr;
  std::vector<HWND> dialogs_;
};

// Checks the lookup alone, without a window: which slot a message maps to, whether that slot names
// a handler, and how page kind and override change the result. One list of cases serves both
// builds.
TEST_F(PageEngine, MessageRowsOfEachBuild)
{
  // The slot count tells the builds apart. The print table lacks the six rows 8 to 13 of the fax
  // table, so what follows sits six lower there: vertical scroll is 14 against 8, the page index
  // 28 against 22.
  const bool fax = PAGE_SLOT_COUNT == 34;
  struct Case {
    const char* name;
    UINT message;
    UINT code;       // of a WM_NOTIFY
    int faxSlot;     // -1: no row
    int printSlot;
    bool handler;    // the row names a handler
  };
  const Case cases[] = {
      {"command", WM_COMMAND, 0, 0, 0, true},
      {"set-active", WM_NOTIFY, PSN_SETACTIVE, 2, 2, true},
      {"help notification", WM_NOTIFY, PSN_HELP, 6, 6, true},
      {"tab change has a row, no handler", WM_NOTIFY, TCN_SELCHANGE, 7, 7, false},
      {"list-view change", WM_NOTIFY, LVN_ITEMCHANGED, 8, -1, true},
      {"double click", WM_NOTIFY, NM_DBLCLK, 9, -1, true},
      {"focus", WM_NOTIFY, NM_SETFOCUS, 10, -1, true},
      {"window position", WM_WINDOWPOSCHANGED, 0, 11, -1, true},
      {"item message 2534", PAGE_MSG_ITEM_2534, 0, 12, -1, true},
      {"item message 2535", PAGE_MSG_ITEM_2535, 0, 13, -1, true},
      {"vertical scroll", WM_VSCROLL, 0, 14, 8, true},
      {"erase background", WM_ERASEBKGND, 0, 20, 14, false},
      {"page index", PAGE_MSG_QUERY_INDEX, 0, 28, 22, true},
      {"item message 2533", PAGE_MSG_ITEM_2533, 0, 33, 27, true},
      {"unknown notification", WM_NOTIFY, static_cast<UINT>(-999), -1, -1, false},
      {"message without row", WM_KEYDOWN, 0, -1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Passed as lParam with every case, but its code matters just for WM_NOTIFY, where one message
    // is split into rows by notification code.
    NMHDR header{nullptr, 0, c.code};
    SlotHandler handler = nullptr;
    // No slot has this number, so a lookup that leaves the output untouched fails the comparison;
    // even without a row the slot must be written, as -1.
    int slot = 99;
    const int expected = fax ? c.faxSlot : c.printSlot;
    EXPECT_EQ(sheet_LookUpMessageHandler(c.message, 0, reinterpret_cast<LPARAM>(&header), PAGE_KIND_SUBDIALOG,
                                         &handler, &slot),
              expected >= 0 ? 1 : 0);
    EXPECT_EQ(slot, expected);
    // Finding a row and having a handler are separate results. A tab change returns 1 with a null
    // handler, which the dispatcher then answers with 0.
    if (expected >= 0) {
      EXPECT_EQ(handler != nullptr, c.handler);
    }
  }
  // Kinds pick their column; kind 2 is no page kind.
  SlotHandler handler = nullptr;
  int slot = 0;
  // The same command leads to different handlers by kind. A sheet page has its own command
  // handler, which is where the Escape rule tested further down takes effect; the other kind goes
  // straight to the control routing.
  ASSERT_EQ(sheet_LookUpMessageHandler(WM_COMMAND, 0, 0, PAGE_KIND_SHEET, &handler, &slot), 1);
  EXPECT_EQ(handler, sheet_OnSheetPageCommand);
  ASSERT_EQ(sheet_LookUpMessageHandler(WM_COMMAND, 0, 0, PAGE_KIND_SUBSHEET, &handler, &slot), 1);
  EXPECT_EQ(handler, sheet_OnControlMessage);
  EXPECT_EQ(sheet_LookUpMessageHandler(WM_COMMAND, 0, 0, 2, &handler, &slot), 0);
  EXPECT_EQ(slot, PAGE_SLOT_NONE);
  EXPECT_EQ(sheet_LookUpMessageHandler(WM_NOTIFY, 0, 0, PAGE_KIND_SHEET, &handler, &slot), 0) << "no NMHDR";

  // A page's own slot handler replaces the table's only in its slot.
  SlotHandler found = sheet_OnControlMessage;
  // The arguments are the page's handler, the slot it is meant for, the handler found so far and
  // the slot being served. With 3 against 2 the call succeeds and leaves the found handler alone;
  // with 2 against 2 it replaces it. A slot outside the table on either side, or no output
  // pointer, gives 0.
  EXPECT_EQ(sheet_OverrideSlotHandler(sheet_OnBroadcastMessage, 3, &found, 2), 1);
  EXPECT_EQ(found, sheet_OnControlMessage);
  EXPECT_EQ(sheet_OverrideSlotHandler(sheet_OnBroadcastMessage, 2, &found, 2), 1);
  EXPECT_EQ(found, sheet_OnBroadcastMessage);
  EXPECT_EQ(sheet_OverrideSlotHandler(sheet_OnBroadcastMessage, PAGE_SLOT_COUNT, &found, 2), 0);
  EXPECT_EQ(sheet_OverrideSlotHandler(sheet_OnBroadcastMessage, 2, &found, PAGE_SLOT_COUNT), 0);
  EXPECT_EQ(sheet_OverrideSlotHandler(sheet_OnBroadcastMessage, 2, &found, PAGE_SLOT_NONE), 0);
  EXPECT_EQ(sheet_OverrideSlotHandler(sheet_OnBroadcastMessage, 2, nullptr, 2), 0);
}

TEST_F(PageEngine, ClassTableAndCommonButtons)
{
  EXPECT_EQ(ctl_LookUpClassHandler(CTL_CLASS_COMBO), ctl_ComboBoxProc);
  EXPECT_EQ(ctl_LookUpClassHandler(CTL_CLASS_PUSH_BUTTON), ctl_PushButtonProc);
  EXPECT_EQ(ctl_LookUpClassHandler(CTL_CLASS_PICTURE), pic_PictureClassProc);
  EXPECT_EQ(ctl_LookUpClassHandler(CTL_CLASS_STATUS), ctl_StatusProc);
  // Class numbers without a handler must give null rather than a neighbour's entry. 0 and 3 are
  // the classes the fixture gives to its items without a handler.
  for (WORD none : {0, 3, 16, 0xFFFF}) EXPECT_EQ(ctl_LookUpClassHandler(none), nullptr) << none;

  struct Case {
    LONG control;
    LONG action;
    bool keptEnabled;
  };
  // Cancel and Escape are two controls with one action, and Defaults alone lacks the flag that
  // keeps a button enabled. The lookup is given a count of 2, so the table's own Escape item at
  // index 3 lies outside it and the common item has to be found.
  for (const Case& c : {Case{PAGE_CONTROL_OK, BUTTON_ACTION_OK, true}, Case{PAGE_CONTROL_CANCEL, BUTTON_ACTION_CANCEL, true},
                        Case{PAGE_CONTROL_ESCAPE, BUTTON_ACTION_CANCEL, true},
                        Case{PAGE_CONTROL_DEFAULTS, BUTTON_ACTION_DEFAULTS, false},
                        Case{PAGE_CONTROL_HELP, BUTTON_ACTION_HELP, true}}) {
    SCOPED_TRACE(c.control);
    // A page whose table does not list the control gets the common item.
    const PageItemRecord* item = sheet_FindMessageItem(page_, WM_COMMAND, MAKEWPARAM(c.control, BN_CLICKED), 0,
                                                       items_.data(), 2);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item, sheet_FindControlItem(c.control));
    EXPECT_EQ(item->controlClass, CTL_CLASS_PUSH_BUTTON);
    EXPECT_EQ(item->bindingCount, 0);
    EXPECT_EQ(item->labelControlId, PAGE_NONE);
    ASSERT_NE(item->classData, nullptr);
    EXPECT_EQ(static_cast<const ButtonSpec*>(item->classData)->action, c.action);
    // The flags are reached through a pointer that may be null, which counts as no flag set.
    EXPECT_EQ(item->flags != nullptr && (*item->flags & ITEM_FLAG_KEEP_ENABLED) != 0, c.keptEnabled);
  }
  EXPECT_EQ(sheet_FindControlItem(kUnlisted), nullptr);
  // A listed control is the page's own item.
  EXPECT_EQ(sheet_FindMessageItem(page_, WM_COMMAND, PAGE_CONTROL_ESCAPE, 0, items_.data(), 4), &items_[3]);
}

// On a sheet page a bare Escape command must not reach the item and returns 0, leaving the key to
// the property sheet. The two other kinds deliver it to the item like any command.
TEST_F(PageEngine, EscapeIsLeftToTheSheetOnlyOnTabs)
{
  struct Case {
    SHORT kind;
    WPARAM wParam;
    bool reachesItem;
  };
  // The rule looks at the whole wParam and not just the id: with 1 in the high word the low word
  // is still Escape, yet the value differs and the item is reached.
  for (const Case& c : {Case{PAGE_KIND_SHEET, PAGE_CONTROL_ESCAPE, false},
                        Case{PAGE_KIND_SHEET, MAKEWPARAM(PAGE_CONTROL_ESCAPE, 1), true},
                        Case{PAGE_KIND_SUBSHEET, PAGE_CONTROL_ESCAPE, true},
                        Case{PAGE_KIND_SUBDIALOG, PAGE_CONTROL_ESCAPE, true}}) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " wParam " << c.wParam);
    HWND page = MakePage(c.kind);
    ASSERT_NE(page, nullptr);
    // A non-zero answer separates a handled command from the 0 of one that was left alone.
    g_answers[PAGE_CONTROL_ESCAPE] = 9;
    EXPECT_EQ(uitest::TestPageProcOfKind(c.kind)(page, WM_COMMAND, c.wParam, 0), c.reachesItem ? 9 : 0);
    EXPECT_EQ(Controls(), c.reachesItem ? std::vector<LONG>{PAGE_CONTROL_ESCAPE} : std::vector<LONG>{});
  }
}

// Sends control messages through the full dialog procedure. The results tell the outcomes apart: 5
// or 6 comes from an item, 1 means the routing found no item, and 0 comes from the common Help
// button or from a message without a handler.
TEST_F(PageEngine, ControlMessagesReachTheOwningItem)
{
  HWND page = MakePage(PAGE_KIND_SUBDIALOG);
  ASSERT_NE(page, nullptr);
  const DLGPROC proc = uitest::TestPageProcOfKind(PAGE_KIND_SUBDIALOG);
  g_answers[kCheck] = 5;
  g_answers[kTrackbar] = 6;
  NMHDR tabChange{GetDlgItem(page, kCheck), static_cast<UINT_PTR>(kCheck), TCN_SELCHANGE};
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    INT_PTR result;
    std::vector<LONG> reached;
  };
  // A command carries the control id in wParam, while a scroll carries the control's window in
  // lParam, so the scroll cases leave wParam at 0. Passing the page itself as that window gives
  // one that belongs to no item.
  const Case cases[] = {
      {"click", WM_COMMAND, MAKEWPARAM(kCheck, BN_CLICKED), 0, 5, {kCheck}},
      {"scroll by control window", WM_HSCROLL, 0, reinterpret_cast<LPARAM>(GetDlgItem(page, kTrackbar)), 6,
       {kTrackbar}},
      {"scroll of a window no item owns", WM_VSCROLL, 0, reinterpret_cast<LPARAM>(page), 1, {}},
      {"item message by control id", PAGE_MSG_ITEM_2530, kCheck, 0, 5, {kCheck}},
      {"control no item lists", WM_COMMAND, kUnlisted, 0, 1, {}},
      {"common Help button", WM_COMMAND, PAGE_CONTROL_HELP, 0, 0, {}},
      {"tab change without handler", WM_NOTIFY, kCheck, reinterpret_cast<LPARAM>(&tabChange), 0, {}},
      {"message without handler", WM_CTLCOLORSTATIC, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    EXPECT_EQ(proc(page, c.message, c.wParam, c.lParam), c.result);
    EXPECT_EQ(Controls(), c.reached);
  }
  // The handler saw its class's default; a message that is not routed reaches nobody.
  g_calls.clear();
  ASSERT_EQ(proc(page, WM_COMMAND, kCheck, 0), 5);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].classDefault, ctl_CheckBoxProc);
  // Built by hand because WM_KEYDOWN has no row and would stop at the lookup with 0. Calling the
  // control handler directly shows its own answer for a message it does not route: 1, with no item
  // called.
  DispatchFrame frame{nullptr, items_.data(), static_cast<LONG>(items_.size()), PAGE_KIND_SUBDIALOG};
  ItemContext context{};
  frame.context = &context;
  EXPECT_EQ(sheet_OnControlMessage(page, WM_KEYDOWN, kCheck, 0, uitest::kTestPageIndex, &frame), 1);
  EXPECT_EQ(g_calls.size(), 1u);
}

#if defined(MIREL_BUILD_FAX)
// The window-position row goes to the page-level item.
TEST_F(PageEngine, WindowPositionReachesThePageItem)
{
  HWND page = MakePage(PAGE_KIND_SHEET);
  ASSERT_NE(page, nullptr);
  g_answers[PAGE_NONE] = 4;
  WINDOWPOS position{};
  EXPECT_EQ(uitest::TestPageProc<PAGE_KIND_SHEET>(page, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position)),
            4);
  EXPECT_EQ(Controls(), std::vector<LONG>{PAGE_NONE});
}
#else
// Without a row the lookup fails and the dialog procedure answers 0 before any dispatch. The
// list-view change names a control that an item does own, so the missing row is what keeps the
// message from it.
TEST_F(PageEngine, ListViewAndWindowPositionHaveNoRowInThePrintBuild)
{
  HWND page = MakePage(PAGE_KIND_SHEET);
  ASSERT_NE(page, nullptr);
  NMHDR changed{GetDlgItem(page, kCheck), static_cast<UINT_PTR>(kCheck), LVN_ITEMCHANGED};
  WINDOWPOS position{};
  EXPECT_EQ(uitest::TestPageProc<PAGE_KIND_SHEET>(page, WM_NOTIFY, kCheck, reinterpret_cast<LPARAM>(&changed)), 0);
  EXPECT_EQ(uitest::TestPageProc<PAGE_KIND_SHEET>(page, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position)),
            0);
  EXPECT_EQ(uitest::TestPageProc<PAGE_KIND_SHEET>(page, PAGE_MSG_ITEM_2534, kCheck, 0), 0);
  EXPECT_TRUE(g_calls.empty());
}
#endif

TEST_F(PageEngine, BroadcastsInTableOrder)
{
  HWND page = MakePage(PAGE_KIND_SUBDIALOG);
  ASSERT_NE(page, nullptr);
  // The answers are picked so that stopping early and running through give different results: the
  // first item already answers non-zero, and so does the third.
  g_answers = {{kCheck, 5}, {kChanging, 0}, {kTrackbar, 7}, {PAGE_CONTROL_ESCAPE, 0}, {PAGE_NONE, 0}};
  ItemContext context{};
  ASSERT_EQ(sheet_InitItemContext(&context, page, nullptr, uitest::kTestPageIndex, 0, PAGE_KIND_SUBDIALOG), 1);

  // The first item refusing the sub-dialog's OK ends the query.
  EXPECT_EQ(sheet_BroadcastToItems(&context, PAGE_MSG_SUBDIALOG_OK, 0, 0, items_.data(),
                                   static_cast<LONG>(items_.size()), 0),
            5);
  EXPECT_EQ(Controls(), std::vector<LONG>{kCheck});
  EXPECT_EQ(context.message, static_cast<LONG>(PAGE_MSG_SUBDIALOG_OK));

  // Any other broadcast asks every item with a handler and answers the last result that differed.
  g_calls.clear();
  // The answers in order are 5, 0, 7, 0, 0 against a default of 0. 5 is taken first, 7 replaces
  // it, and the closing zeros equal the default and change nothing, which leaves 7.
  EXPECT_EQ(uitest::TestPageProc<PAGE_KIND_SUBDIALOG>(page, WM_PAINT, 0, 0), 7);
  const std::vector<LONG> everyItem{kCheck, kChanging, kTrackbar, PAGE_CONTROL_ESCAPE, PAGE_NONE};
  EXPECT_EQ(Controls(), everyItem);
  ASSERT_EQ(g_calls.size(), 5u);
  EXPECT_EQ(g_calls[2].classDefault, ctl_TrackbarProc);
  // The page-level item has class 0, so there is no class handler to fall back on and its handler
  // sees null.
  EXPECT_EQ(g_calls[4].classDefault, nullptr);

  // With a default of 3 no answer differs, so the default comes back. Cancel also visits every
  // item with a handler, unlike the OK query, which stops at the first refusal.
  g_calls.clear();
  g_answers = {{kCheck, 3}, {kChanging, 3}, {kTrackbar, 3}, {PAGE_CONTROL_ESCAPE, 3}, {PAGE_NONE, 3}};
  EXPECT_EQ(sheet_BroadcastToItems(&context, PAGE_MSG_SUBDIALOG_CANCEL, 0, 0, items_.data(),
                                   static_cast<LONG>(items_.size()), 3),
            3)
      << "every answer equal to the default";
  EXPECT_EQ(Controls(), everyItem);
}

// A handler that records a change makes the engine refresh the page once, after it returns, with its ids.
TEST_F(PageEngine, OneRefreshAfterARecordedChange)
{
  HWND page = MakePage(PAGE_KIND_SHEET);
  ASSERT_NE(page, nullptr);
  g_answers[kChanging] = 42;
  EXPECT_EQ(uitest::TestPageProc<PAGE_KIND_SHEET>(page, WM_COMMAND, kChanging, 0), 42);
  // One command and five refreshes, as the two items without a handler are skipped. The 42
  // returned above is the answer of the command itself.
  ASSERT_EQ(g_calls.size(), 6u);
  EXPECT_EQ(g_calls[0].control, kChanging);
  EXPECT_EQ(g_calls[0].message, static_cast<UINT>(WM_COMMAND));
  const std::vector<LONG> everyItem{kCheck, kChanging, kTrackbar, PAGE_CONTROL_ESCAPE, PAGE_NONE};
  std::vector<LONG> refreshed;
  for (size_t i = 1; i < g_calls.size(); ++i) {
    EXPECT_EQ(g_calls[i].message, PAGE_MSG_REFRESH);
    EXPECT_EQ(g_calls[i].wParam, 0u);
    EXPECT_EQ(g_calls[i].refreshIds, (std::vector<WORD>{270, 7}));
    refreshed.push_back(g_calls[i].control);
  }
  EXPECT_EQ(refreshed, everyItem);
  EXPECT_EQ(g_sheetChanged, std::vector<WPARAM>{reinterpret_cast<WPARAM>(page)}) << "Apply enabled once";

  // The next message starts clean: no change, no refresh.
  g_calls.clear();
  // A change left over from the previous command would show up here as extra refresh calls and a
  // second PSM_CHANGED.
  EXPECT_EQ(uitest::TestPageProc<PAGE_KIND_SHEET>(page, WM_COMMAND, kCheck, 0), 0);
  EXPECT_EQ(Controls(), std::vector<LONG>{kCheck});
  EXPECT_EQ(g_sheetChanged.size(), 1u);
}

// The page index goes only to a caller of the page's own thread; a send from elsewhere leaves its memory alone.
TEST_F(PageEngine, PageIndexOnlyForThePagesOwnThread)
{
  HWND page = MakePage(PAGE_KIND_SUBSHEET);
  ASSERT_NE(page, nullptr);
  LONG index = -1;
  // The index comes back through the pointer in lParam; the return value of 0 carries no
  // information.
  EXPECT_EQ(SendMessageW(page, PAGE_MSG_QUERY_INDEX, 0, reinterpret_cast<LPARAM>(&index)), 0);
  EXPECT_EQ(index, uitest::kTestPageIndex);
  EXPECT_EQ(uitest::TestPageProc<PAGE_KIND_SUBSHEET>(page, PAGE_MSG_QUERY_INDEX, 0, 0), 0) << "no pointer";

  LONG foreign = -1;
  std::atomic<bool> done{false};
  // SendMessageW from another thread blocks until the thread that owns the window takes the
  // message. That is why this thread keeps peeking until done is set; joining at once would leave
  // both waiting for each other.
  std::thread sender([&] {
    (void)SendMessageW(page, PAGE_MSG_QUERY_INDEX, 0, reinterpret_cast<LPARAM>(&foreign));
    done = true;
  });
  MSG msg{};
  while (!done) (void)PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
  // Joined before the value is read, so the other thread can no longer be using it.
  sender.join();
  EXPECT_EQ(foreign, -1);
}

// Covers the dispatcher's ways out: no handler gives 0, and on a dialog without a table a
// broadcast gives its default of 0 while a control message gives the 1 of an unowned control.
TEST_F(PageEngine, DispatchWithoutHandlerOrTable)
{
  HWND page = MakePage(PAGE_KIND_SUBDIALOG);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(sheet_DispatchPageMessage(page, WM_PAINT, 0, 0, uitest::kTestPageIndex, PAGE_KIND_SUBDIALOG, nullptr), 0);
  // A plain dialog has no items: broadcasts reach nobody and control messages no item.
  EXPECT_EQ(sheet_DispatchPageMessage(page, WM_PAINT, 0, 0, PAGE_PLAIN_DIALOG, PAGE_KIND_SUBDIALOG,
                                      sheet_OnBroadcastMessage),
            0);
  EXPECT_EQ(sheet_DispatchPageMessage(page, WM_COMMAND, kCheck, 0, PAGE_PLAIN_DIALOG, PAGE_KIND_SUBDIALOG,
                                      sheet_OnControlMessage),
            1);
  EXPECT_TRUE(g_calls.empty());
}

// A control acting as its class will on a click: the value its class data names is proposed for the item's active
// setting and an accepted change recorded. Refreshes are recorded as by Recorder.
LONG_PTR ProposeOnClick(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                        const void* data)
{
  // Refreshes and items without class data take the logging path. A click is not logged, so in the
  // test below g_calls holds refreshes and no command.
  if (message != WM_COMMAND || data == nullptr) return Recorder(context, message, wParam, lParam, item, data);
  const SettingValue* current = sheet_GetActiveBindingValue(context, item);
  // This answer and the -101 further down mark which step failed and cannot be mistaken for a
  // handler's 0 or 1.
  if (current == nullptr) return -100;
  // Room for the proposed value in the setting's own type. The class data is a LONG, and the store
  // call converts it to the type of the current value so that the two can be compared and written
  // alike.
  BYTE slot[8] = {};
  const LONG proposed = *static_cast<const LONG*>(data);
  if (!ddm_StoreSettingValue(current->valueType, slot, &proposed)) return -101;
  WORD* ids = nullptr;
  const int answer = sheet_ChangeSettingValue(context, item, current, slot, &ids);
  // Only an accepted change is recorded, and the id list is handed over with it. After a refusal
  // nothing is recorded, which is what keeps the page from refreshing.
  if (answer == BIND_CHANGED) (void)sheet_RecordSettingChange(context, 1, ids, item);
  return answer;
}

// A user's change through a control: the constraint engine and the front end resolve it, its box is shown, the
// change and what depends on it are written, and the page is refreshed once with every id written. A refused
// change writes nothing and refreshes nothing.
TEST_F(PageEngine, ChangeThroughAControlResolvesAndRefreshesOnce)
{
  // These values and the binding arrays are static because the items keep pointers to them for as
  // long as the page dispatches.
  static const LONG kBooklet = 2;
  static const LONG kLandscape = 2;
  static const LONG kLongEdge = 2;
  static const SettingBinding layout[] = {{321, BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT}};
  static const SettingBinding orientation[] = {{7, BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT}};
  static const SettingBinding duplex[] = {{16, BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT}};
  // The items reuse the ids of controls that MakePage puts on the dialog. The replacement comes
  // before MakePage so that the dialog is created with these items in place.
  ReplaceItems({PageItemRecord{kCheck, 1, layout, CTL_CLASS_RADIO, ProposeOnClick, &kBooklet, PAGE_NONE, PAGE_NONE,
                               nullptr},
                PageItemRecord{kChanging, 1, orientation, CTL_CLASS_RADIO, ProposeOnClick, &kLandscape, PAGE_NONE,
                               PAGE_NONE, nullptr},
                PageItemRecord{kTrackbar, 1, duplex, CTL_CLASS_PICTURE, ProposeOnClick, &kLongEdge, PAGE_NONE,
                               PAGE_NONE, nullptr}});
  HWND page = MakePage(PAGE_KIND_SHEET);
  ASSERT_NE(page, nullptr);
  void* settings = session_->current.settings;
  void* printerData = session_->current.printerData;
  struct Case {
    const char* name;
    std::vector<std::pair<WORD, LONG>> before;
    LONG control;
    int script;             // the box's answer, 0 for no box
    std::u16string box;     // its exact text
    int answer;
    std::vector<std::pair<WORD, LONG>> after;
    std::vector<WORD> refreshed;  // empty: no refresh
  };
  // In the accepted case the click changes setting 7, yet the refresh names 267, 320 and 341 as
  // well, because dependent settings are written along with it. In the refused cases the value
  // after the click is the one stored before.
  const Case cases[] = {
      // The booklet needs the booklet unit: refused by name, nothing written, no refresh.
      {"booklet without a booklet finisher, refused naming the finisher",
       {{4359, 0}, {321, 0}},
       kCheck,
       IDOK,
       uitest::FillResourceString(701, {u"レイアウト", u"製本", u"フィニッシャー : なし"}),
       BIND_REFUSED,
       {{321, 0}},
       {}},
      {"landscape turns the finishing positions",
       {{7, 1}, {295, 1}, {325, 1}, {326, 257}, {344, 257}},
       kChanging,
       0,
       u"",
       BIND_CHANGED,
       {{7, kLandscape}},
       {7, 267, 320, 341}},
      {"long edge without the duplex unit, cancelled",
       {{4103, 0}, {16, 1}},
       kTrackbar,
       IDCANCEL,
       // What is changed back and the missing equipment that makes it so.
       uitest::FillResourceString(705, {u"両面印刷", u"長辺とじ", u"両面ユニット : なし",
                                        u"両面印刷 : オフ"}),
       BIND_REFUSED,
       {{16, 1}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Values are written straight into the settings, behind the back of the page's bindings, so
    // each case has to bind and load again below.
    for (const auto& [id, value] : c.before) ASSERT_TRUE(ui_WriteSettingOwnType(settings, printerData, id, value)) << id;
    ItemContext context{};
    // Each step uses what the one before it left: bindings, then stored values, then selections,
    // then option states. The selections are refreshed a second time because the option states did
    // not exist at the first pass.
    ASSERT_EQ(sheet_InitItemContext(&context, page, frame_, uitest::kTestPageIndex, 0, PAGE_KIND_SHEET), 1);
    ASSERT_EQ(sheet_BindPageItems(page, &context, session_, items_.data(), 3), 1);
    ASSERT_EQ(sheet_LoadBindingValues(&context, items_.data(), 3), 1);
    ASSERT_EQ(sheet_RefreshItemSelections(&context, items_.data(), 3), 1);
    ASSERT_EQ(sheet_EvaluateItemOptionStates(&context, items_.data(), 3, BIND_EVALUATE_ALL, nullptr), 1);
    ASSERT_EQ(sheet_RefreshItemSelections(&context, items_.data(), 3), 1);
    // Clears the boxes of the previous case, so the count below is of this case alone. A case with
    // script 0 sets no answer and must show no box.
    plat_ResetMessageBoxes();
    if (c.script != 0) {
      const int answers[] = {c.script};
      plat_SetMessageBoxScript(answers, 1);
    }
    g_calls.clear();
    g_sheetChanged.clear();

    EXPECT_EQ(uitest::TestPageProc<PAGE_KIND_SHEET>(page, WM_COMMAND, c.control, 0), c.answer);
    ASSERT_EQ(plat_GetMessageBoxCount(), c.script != 0 ? 1u : 0u);
    if (!c.box.empty()) {
      WCHAR text[1024] = {};
      ASSERT_TRUE(plat_GetMessageBox(0, nullptr, 0, text, 1024, nullptr, nullptr, nullptr));
      EXPECT_EQ(std::u16string(text), c.box);
    }
    for (const auto& [id, value] : c.after) {
      // Starts at a value no case expects, so a failed read cannot pass as a match.
      LONG written = -1;
      EXPECT_TRUE(ui_ReadSetting(settings, printerData, id, &written));
      EXPECT_EQ(written, value) << id;
    }
    // One refresh: every item once, with the ids written; the sheet's Apply button enabled once.
    std::vector<LONG> refreshed;
    for (const Call& call : g_calls) {
      if (call.message != PAGE_MSG_REFRESH) continue;
      refreshed.push_back(call.control);
      EXPECT_EQ(call.refreshIds, c.refreshed);
    }
    const bool refresh = !c.refreshed.empty();
    const std::vector<LONG> everyItem{kCheck, kChanging, kTrackbar};
    EXPECT_EQ(refreshed, refresh ? everyItem : std::vector<LONG>{});
    EXPECT_EQ(g_sheetChanged.size(), refresh ? 1u : 0u);
    // The page shows what was written.
    const SettingValue* shown = sheet_GetActiveBindingValue(&context, sheet_FindItemByControlId(page, 3, c.control));
    ASSERT_NE(shown, nullptr);
    // Relies on the first entry of the expected values being the setting bound to the clicked
    // control.
    EXPECT_EQ(ddm_TypedValueAsInt(shown->valueType, shown->value), c.after.front().second);
    // Released within the loop because the next case binds the same items again.
    EXPECT_EQ(sheet_ReleasePageBindings(&context, items_.data(), 3), 1);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
