// The paper-detail sub-sheet's tabs opened from their real templates on the sample printer: the position page's
// custom controls and pictures, the paper margins page's edits, checks and stores, and the icon tables.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "joboutput/keyed_list.h"
#include "settings/model_db.h"
#include "settings/option_lists.h"
#include "settings/paper_margins.h"
#include "settings/printer_data_chunks.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/setting_descriptors.h"
#include "tests/ui/handler_page.h"
#include "tests/ui/resource_text.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/pages/margins_page.h"
#include "ui/pages/page_items.h"
#include "ui/pages/paper_detail_pages.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using uitest::SetSetting;
using uitest::SettingOf;

constexpr WORD kLetter = 1;
constexpr WORD kA4 = 9;
constexpr WORD kLegal = 5;

// A tab of the sub-sheet created from its template with its real dialog procedure on the fixture's session.
class DetailTab : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    SheetOnSample::SetUp();
    // The common control classes have to be registered before a tab is created: a dialog template
    // that names an unregistered class makes CreateDialogParamW fail.
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&init);
    plat_ResetMessageBoxes();
    const PageDescriptor pages[] = {{14, &kPage14Items, nullptr}, {28, &kPage28Items, nullptr},
                                    {29, &kPage29Items, nullptr}, {39, &kPage39Items, nullptr}};
    state_->registry = sheet_CreatePageRegistry(pages, 4);
    ASSERT_NE(state_->registry, nullptr);
    frame_ = uitest::MakeWindow(u"sheet", nullptr);
    ASSERT_NE(frame_, nullptr);
    // IsWindowVisible is true only when the window's parents are visible too, so without a shown
    // frame Visible() would be false for all the tab's controls.
    ShowWindow(frame_, SW_SHOW);
  }
  void TearDown() override
  {
    if (tab_ != nullptr) {
      Notify(PSN_RESET);  // as the sheet's Cancel: the classes free what they hold
      DestroyWindow(tab_);
    }
    if (frame_ != nullptr) DestroyWindow(frame_);
    plat_ResetMessageBoxes();
    SheetOnSample::TearDown();
  }
  void Open(const DialogDefinition& definition)
  {
    // The procedure expects what a property sheet hands its pages, a PROPSHEETPAGEW, here with the
    // session as its lParam. A local one is enough because WM_INITDIALOG is handled before
    // CreateDialogParamW returns.
    PROPSHEETPAGEW sheetPage{};
    sheetPage.lParam = reinterpret_cast<LPARAM>(session_);
    tab_ = CreateDialogParamW(sys_GetResourceModule(), MAKEINTRESOURCEW(definition.templateId), frame_,
                              definition.dialogProc, reinterpret_cast<LPARAM>(&sheetPage));
    ASSERT_NE(tab_, nullptr);
    index_ = definition.pageIndex;
    proc_ = definition.dialogProc;
  }
  // The page's own answer to a notification (leaving it: 1 keeps the user on the page).
  INT_PTR Answer(UINT code)
  {
    // Calls the procedure directly and so sees its return value, whereas Notify goes through the
    // window and reads DWLP_MSGRESULT, the place where a page leaves its answer for the sheet.
    NMHDR header{tab_, 0, code};
    return proc_(tab_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
  LRESULT Notify(UINT code)
  {
    NMHDR header{tab_, 0, code};
    SendMessageW(tab_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    return GetWindowLongPtrW(tab_, DWLP_MSGRESULT);
  }
  void Command(LONG control, WORD code)
  {
    SendMessageW(tab_, WM_COMMAND, MAKEWPARAM(control, code), reinterpret_cast<LPARAM>(GetDlgItem(tab_, control)));
  }
  // An option list of the shape in the sheet's cache, as the model would build it.
  void PutList(WORD id, WORD shape, WORD valueType, std::initializer_list<std::pair<LONG, std::u16string>> options)
  {
    uitest::PutCachedList(page_, id, shape, valueType, options);
  }
  LONG Stored(WORD id) { return SettingOf(session_->current.settings, id, session_->current.printerData); }
  // Changes the stored value alone; an open page is not told. It takes the change up at Refresh
  // with the setting's id or at PSN_SETACTIVE, and tests use the gap between the two.
  void SetStored(WORD id, LONG value) { SetSetting(session_->current.settings, id, value, session_->current.printerData); }
  std::u16string Text(LONG control)
  {
    WCHAR text[64] = {};
    GetDlgItemTextW(tab_, control, text, 64);
    return text;
  }
  // The page's refresh after the settings changed, as the engine runs it.
  void Refresh(std::initializer_list<WORD> ids)
  {
    ItemContext context = Context();
    std::vector<WORD> changed(ids);
    changed.push_back(0);
    context.changedIds = changed.data();
    EXPECT_EQ(sheet_RefreshPage(&context, changed.data()), 1);
    context.changedIds = nullptr;
  }
  bool Visible(LONG control) { return IsWindowVisible(GetDlgItem(tab_, control)) != FALSE; }
  ItemContext Context()
  {
    ItemContext context{};
    EXPECT_EQ(sheet_InitItemContext(&context, tab_, frame_, index_, 0, PAGE_KIND_SUBSHEET), 1);
    return context;
  }
  std::u16string LastBoxText()
  {
    const DWORD count = plat_GetMessageBoxCount();
    WCHAR text[512] = {};
    if (count == 0 || !plat_GetMessageBox(count - 1, nullptr, 0, text, 512, nullptr, nullptr, nullptr)) return u"";
    return text;
  }

  HWND frame_ = nullptr;
  HWND tab_ = nullptr;
  LONG index_ = 0;
  DLGPROC proc_ = nullptr;
};

// ---- Position page -----------------------------------------------------------------------------------------

class PositionTab : public DetailTab {
 protected:
  void OpenPosition()
  {
    PutList(382, DDM_SHAPE_ENUM, DDM_BYTE,
            {{0, u"Centre"}, {1, u"Top left"}, {2, u"Top"}, {3, u"Bottom left"}, {4, u"Bottom right"}});
    PutList(459, DDM_SHAPE_ENUM, DDM_BYTE, {{0, u"Standard"}, {1, u"Custom"}});
    Open(kPaperDetailPages[1]);
  }
};

TEST_F(PositionTab, CustomControlsFollowTheChoiceAtItsRefreshAndAtActivation)
{
  SetStored(459, 1);
  OpenPosition();
  Notify(PSN_SETACTIVE);
  for (LONG control : kCustomPositionControls) EXPECT_TRUE(Visible(control)) << control;

  // The standard position hides them at the refresh that follows its change, and only then.
  SetStored(459, 0);
  // 459 is already 0 here, but the changed list names 382, so the custom controls stay as they
  // are. It takes 459 in the list to hide them.
  Refresh({382});
  for (LONG control : kCustomPositionControls) EXPECT_TRUE(Visible(control)) << control;
  Refresh({459});
  for (LONG control : kCustomPositionControls) EXPECT_FALSE(Visible(control)) << control;

  // A later activation reads 459 again.
  SetStored(459, 1);
  Notify(PSN_SETACTIVE);
  for (LONG control : kCustomPositionControls) EXPECT_TRUE(Visible(control)) << control;
}

TEST_F(PositionTab, PictureIconsComeFromBothSettings)
{
  OpenPosition();
  // 382 picks the position and 437 the sides: option 2 of five with 3 gives icons 1004 and 895,
  // the same pair as the first two rows of PositionIcons. An answer of 0 means an icon was found.
  SetStored(382, 2);
  SetStored(437, 3);
  ItemContext context = Context();
  LONG front = 0;
  LONG back = 0;
  EXPECT_EQ(dlg_GetPositionIcon(&context, 382, DETAIL_CONTROL_POSITION_FRONT, &front), 0);
  EXPECT_EQ(dlg_GetPositionIcon(&context, 382, DETAIL_CONTROL_POSITION_BACK, &back), 0);
  EXPECT_EQ(front, 1004);
  EXPECT_EQ(back, 895);
  LONG none = 0;
  EXPECT_EQ(dlg_GetPositionIcon(&context, 1313, DETAIL_CONTROL_POSITION_FRONT, &none), 6) << "no list of the setting";
}

TEST(PositionIcons, ByPositionSidesAndPicture)
{
  struct Case {
    LONG position;
    LONG count;
    LONG sides;
    LONG control;
    int answer;
    LONG icon;
  };
  // The failing rows mark the limits. Position 4 of 4 options is past the end, position 5 of 9 is
  // inside the list but has no picture, -1 is below it, and 1647 is neither of the two picture
  // controls. They answer 1 and leave the icon at 0.
  const Case cases[] = {
      {2, 5, 3, 1645, 0, 1004}, {2, 5, 3, 1646, 0, 895}, {0, 5, 0, 1645, 0, 893}, {0, 5, 0, 1646, 0, 891},
      {1, 5, 1, 1645, 0, 875},  {1, 5, 1, 1646, 0, 898}, {3, 5, 2, 1645, 0, 1002}, {3, 5, 2, 1646, 0, 888},
      {4, 5, 0, 1646, 0, 885},  {4, 4, 0, 1645, 1, 0},   {5, 9, 0, 1645, 1, 0},    {-1, 5, 0, 1645, 1, 0},
      {0, 5, 0, 1647, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << "/" << c.count << "/" << c.sides << "/" << c.control);
    LONG icon = 0;
    EXPECT_EQ(dlg_PickPositionIcon(c.position, c.count, c.sides, c.control, &icon), c.answer);
    EXPECT_EQ(icon, c.icon);
  }
}

TEST(MarginEdgeIcons, ByOrientationAndPicture)
{
  struct Case {
    LONG orientation;
    LONG count;
    LONG control;
    int answer;
    LONG icon;
  };
  // Pictures exist for orientations 1 and 2 in a list of exactly two options, and for controls
  // 1661 to 1664. A third option, orientation 3 or control 1665 answers 1 without an icon.
  const Case cases[] = {{1, 2, 1661, 0, 876}, {2, 2, 1661, 0, 900}, {1, 2, 1662, 0, 882}, {2, 2, 1663, 0, 883},
                        {2, 2, 1664, 0, 879}, {1, 3, 1661, 1, 0},   {3, 2, 1661, 1, 0},   {1, 2, 1665, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.orientation << "/" << c.count << "/" << c.control);
    LONG icon = 0;
    EXPECT_EQ(dlg_PickMarginEdgeIcon(c.orientation, c.count, c.control, &icon), c.answer);
    EXPECT_EQ(icon, c.icon);
  }
}

// ---- Paper margins page ------------------------------------------------------------------------------------

class MarginsTab : public DetailTab {
 protected:
  void OpenMargins()
  {
    // Orientation and paper are stored before the page opens, because the edit state is built at
    // its initialisation. Letter is 215.9 mm wide in this orientation, which the checks in the
    // tests below rely on.
    SetStored(7, 1);
    SetStored(8, kLetter);
    PutList(1824, DDM_SHAPE_ENUM, DDM_USHORT, {{kLetter, u"Letter"}, {kA4, u"A4"}});
    // Margins are kept in tenths of a millimetre: the range 0 to 2500 is 0.0 to 250.0 mm. A typed
    // 215.0 (2150) is therefore within it and can fail on the paper's width, while 999.9 (9999)
    // fails on the range.
    for (WORD id : kMarginEdgeSettings) PutList(id, DDM_SHAPE_RANGE, DDM_LONG, {{0, u""}, {2500, u""}});
    Open(kPaperDetailPages[2]);
    ASSERT_NE(dlg_GetMarginEditState(tab_), nullptr) << "built at initialisation";
    Notify(PSN_SETACTIVE);
  }
  bool ReadOnly(LONG control) { return (GetWindowLongW(GetDlgItem(tab_, control), GWL_STYLE) & ES_READONLY) != 0; }
  // Types a margin into the edit and leaves it; the answer the sheet reads from the page (1 keeps the user on it).
  LRESULT Type(LONG control, const char16_t* text)
  {
    SetDlgItemTextW(tab_, control, text);
    NMHDR header{tab_, 0, PSN_KILLACTIVE};
    return SendMessageW(tab_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
  // Another paper of the list, as its choice refreshes the page.
  void ChoosePaper(WORD paper)
  {
    SetStored(MARGIN_SETTING_PAPER, paper);
    Refresh({MARGIN_SETTING_PAPER});
  }
};

TEST_F(MarginsTab, WithoutUserMarginsTheEditsShowTheModelsOrZero)
{
  struct Case {
    LONG printArea;
    const char16_t* shown;
  };
  for (const Case& c : {Case{0, u"4.2"}, Case{1, u"0.0"}}) {
    SCOPED_TRACE(c.printArea);
    SetStored(MARGIN_SETTING_USER_MARGINS, 0);
    SetStored(MARGIN_SETTING_PRINT_AREA, c.printArea);
    // The first round opens the page, the second keeps it open and activates it again, so the
    // change of the print area from 0 to 1 is seen to take effect at PSN_SETACTIVE.
    if (tab_ == nullptr) {
      OpenMargins();
    } else {
      Notify(PSN_SETACTIVE);
    }
    for (LONG edit : {1666, 1676, 1681, 1686}) {
      EXPECT_EQ(Text(edit), c.shown) << edit;
      EXPECT_TRUE(ReadOnly(edit)) << edit;
    }
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(tab_, 1667)));
    // Leaving the page checks nothing.
    SetDlgItemTextW(tab_, 1666, u"abc");
    EXPECT_EQ(Answer(PSN_KILLACTIVE), 0);
    EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  }
}

TEST_F(MarginsTab, TypedMarginsAreCheckedAgainstThePaperAndTheRange)
{
  SetStored(MARGIN_SETTING_USER_MARGINS, 1);
  OpenMargins();
  EXPECT_FALSE(ReadOnly(1666));
  EXPECT_EQ(Text(1666), u"4.6") << "the default of a paper never stored";
  struct Case {
    const char16_t* typed;
    LRESULT answer;
    LONG stored;      // setting 1825 afterwards
    bool warned;
    const char16_t* shown;
  };
  // The rows run on one open page and build on each other: the first stores 125, and the three
  // refused ones must leave that value stored and put 12.5 back into the edit.
  const Case cases[] = {
      {u"12.5", 0, 125, false, u"12.5"},
      {u"215.0", 1, 125, true, u"12.5"},   // with 4.6 on the other side nothing is left of 215.9 mm
      {u"999.9", 1, 125, true, u"12.5"},   // above the range
      {u"x", 1, 125, true, u"12.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)).c_str());
    plat_ResetMessageBoxes();
    EXPECT_EQ(Type(1666, c.typed), c.answer);
    EXPECT_EQ(Stored(1825), c.stored);
    EXPECT_EQ(plat_GetMessageBoxCount() > 0, c.warned);
    EXPECT_EQ(Text(1666), c.shown);
  }
  plat_ResetMessageBoxes();
  // The refusal is provoked once more on its own to read its text: 215.0 is within the range, so
  // the message must be the one about the print area and not one about the range.
  Type(1666, u"215.0");
  WCHAR expected[256] = {};
  LoadStringW(sys_GetResourceModule(), MARGIN_IDS_NO_PRINT_AREA, expected, 256);
  EXPECT_EQ(LastBoxText(), std::u16string(expected));
}

TEST_F(MarginsTab, AStepLeavingNoPrintableAreaIsRefused)
{
  SetStored(MARGIN_SETTING_USER_MARGINS, 1);
  OpenMargins();
  ItemContext context = Context();
  const PageItemRecord* spin = sheet_FindItemByControlId(tab_, MARGINS_PAGE, 1667);
  ASSERT_NE(spin, nullptr);
  LONG next = 2114;  // 211.4 + 4.6 = the whole Letter width
  EXPECT_EQ(dlg_CheckMarginSpinStep(&context, WM_VSCROLL, spin, nullptr, &next, 0), EDIT_CHECK_REFUSE);
  EXPECT_EQ(plat_GetMessageBoxCount(), 1u);
  // 2112 + 46 = 2158 leaves a tenth of a millimetre of Letter's 2159, so the step is allowed. The
  // count is still 1 from the refusal before, which shows that no second box came up.
  next = 2112;
  EXPECT_EQ(dlg_CheckMarginSpinStep(&context, WM_VSCROLL, spin, nullptr, &next, 0), EDIT_CHECK_GO_ON);
  EXPECT_EQ(plat_GetMessageBoxCount(), 1u);
}

TEST_F(MarginsTab, ApplyStoresEveryEditedPaperWhereTheWindowSays)
{
  struct Case {
    WORD sheetFlags;  // 0x10 and a title that is not the preferences': printer-wide
    LONG perUser;
  };
  for (const Case& c : {Case{0, 1}, Case{0x10, 0}}) {
    SCOPED_TRACE(c.perUser);
    state_->sheetFlags = c.sheetFlags;
    SetStored(MARGIN_SETTING_USER_MARGINS, 1);
    // The setting starts at the opposite of what the round expects, so the check after the apply
    // can pass only if the value was changed on the way.
    SetStored(MARGIN_SETTING_PER_USER, 1 - c.perUser);
    OpenMargins();
    // The rounds type different margins, 100 and 110 in tenths, so a value left by the first in
    // one store cannot pass for the second's in the other.
    ASSERT_EQ(Type(1666, c.perUser != 0 ? u"10.0" : u"11.0"), 0);
    ChoosePaper(kA4);
    EXPECT_EQ(Text(1666), u"4.6") << "the other paper's own margins";
    ASSERT_EQ(Type(1686, u"20.0"), 0);
    EXPECT_EQ(Answer(PSN_APPLY), 0);
    EXPECT_EQ(Stored(MARGIN_SETTING_PER_USER), c.perUser);
    EXPECT_EQ(dlg_GetMarginEditState(tab_), nullptr) << "freed after the apply";

    WCHAR* root = mdb_GetHeaderString(state_->driver->model, 30, 0);
    PaperMarginList* list = store_LoadPaperMargins(state_->printer);
    ASSERT_NE(list, nullptr);
    LONG letter[MARGIN_SIDES] = {};
    LONG a4[MARGIN_SIDES] = {};
    EXPECT_EQ(store_GetPaperMargins(state_->printer, state_->driver, kLetter, letter, root, list, c.perUser, 1), 1);
    EXPECT_EQ(store_GetPaperMargins(state_->printer, state_->driver, kA4, a4, root, list, c.perUser, 1), 1);
    // Edit 1666 is side 0 and edit 1686 is side 3. A4 had its side 3 typed and its side 0 left, so
    // side 0 is still the default, and Letter keeps what was typed before the paper was changed.
    EXPECT_EQ(letter[0], c.perUser != 0 ? 100 : 110);
    EXPECT_EQ(a4[3], 200);
    EXPECT_EQ(a4[0], MARGIN_DEFAULT);
    (void)store_FreePaperMargins(list);
    mdb_FreeBlock(root);
    // The apply has already freed the edit state, so the tab can go without PSN_RESET. tab_ is
    // cleared so that TearDown does not notify a dead window if the next round stops early.
    DestroyWindow(tab_);
    tab_ = nullptr;
  }
}

TEST_F(MarginsTab, RestoreThenApplyResetsThePlaceAndWritesTheDefaults)
{
  state_->sheetFlags = 0x10;  // printer-wide
  SetStored(MARGIN_SETTING_USER_MARGINS, 1);
  OpenMargins();
  ASSERT_EQ(Type(1666, u"30.0"), 0);
  EXPECT_EQ(Answer(PSN_APPLY), 0);
  DestroyWindow(tab_);

  OpenMargins();
  EXPECT_EQ(Text(1666), u"30.0") << "the stored margin";
  // The restore comes after a stored 30.0 was read back, so the default found in the list at the
  // end was written after that. User margins are switched on again before the apply, so that it
  // runs with them on whatever the restore has stored.
  Command(PAGE_CONTROL_DEFAULTS, BN_CLICKED);
  SetStored(MARGIN_SETTING_USER_MARGINS, 1);
  EXPECT_EQ(Answer(PSN_APPLY), 0);
  PaperMarginList* list = store_LoadPaperMargins(state_->printer);
  ASSERT_NE(list, nullptr);
  LONG letter[MARGIN_SIDES] = {};
  EXPECT_EQ(store_GetListMarginsOriented(state_->printer, kLetter, letter, list, 1), 1);
  EXPECT_EQ(letter[0], MARGIN_DEFAULT);
  (void)store_FreePaperMargins(list);
}

// A printer-wide list that cannot take the page's papers any more: the refused write keeps the user on the page
// with the edit state and the stored margins as they were, and a warning names the store that refused them.
TEST_F(MarginsTab, ARefusedPrinterWideWriteKeepsTheUserOnThePage)
{
  PaperMarginList* full = store_LoadPaperMargins(state_->printer);
  ASSERT_NE(full, nullptr);
  const LONG margins[MARGIN_SIDES] = {50, 50, 50, 50};
  // The division rounds down to the number of whole entries that fit, so the list filled below
  // takes no further one. The paper numbers start at 1000 to stay clear of Letter, which then
  // needs an entry of its own.
  const auto room = static_cast<WORD>(STORE_MAX_CHUNKED_BYTES / sizeof(PaperMarginEntry));
  for (WORD paper = 1000; paper < 1000 + room; ++paper) {
    ASSERT_EQ(store_PutPaperMarginEntry(state_->printer, full, paper, margins), 1);
  }
  ASSERT_EQ(store_SavePaperMargins(state_->printer, full), 1) << "a list at its limit is stored";
  (void)store_FreePaperMargins(full);

  state_->sheetFlags = 0x10;  // printer-wide
  SetStored(MARGIN_SETTING_USER_MARGINS, 1);
  // A successful printer-wide apply would turn this into 0, as the test of both places shows;
  // still finding 1 afterwards shows that the refused one left the setting alone.
  SetStored(MARGIN_SETTING_PER_USER, 1);
  OpenMargins();
  ASSERT_EQ(Type(1666, u"12.0"), 0);
  plat_ResetMessageBoxes();
  // The answer 1 says that DWLP_MSGRESULT is set, and PSNRET_INVALID_NOCHANGEPAGE there is what
  // makes a property sheet stay open on this page.
  EXPECT_EQ(Answer(PSN_APPLY), 1);
  EXPECT_EQ(GetWindowLongPtrW(tab_, DWLP_MSGRESULT), PSNRET_INVALID_NOCHANGEPAGE);
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  WCHAR text[512] = {};
  UINT style = 0;
  ASSERT_TRUE(plat_GetMessageBox(0, nullptr, 0, text, 512, &style, nullptr, nullptr));
  EXPECT_EQ(std::u16string(text), uitest::FillResourceString(MARGIN_IDS_PRINTER_STORE_FAILED, {}));
  EXPECT_EQ(style & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_NE(dlg_GetMarginEditState(tab_), nullptr) << "kept for the next try";
  EXPECT_EQ(Stored(MARGIN_SETTING_PER_USER), 1);
  PaperMarginList* list = store_LoadPaperMargins(state_->printer);
  ASSERT_NE(list, nullptr);
  LONG letter[MARGIN_SIDES] = {};
  // An answer other than 1 means that no margins of Letter were found in the list. The unchanged
  // count shows that the refused write did not cost an earlier entry either.
  EXPECT_NE(store_GetListMarginsOriented(state_->printer, kLetter, letter, list, 1), 1) << "Letter was not stored";
  EXPECT_EQ(list->count, room);
  (void)store_FreePaperMargins(list);
}

// The document's paper is not in the page's list: there is no entry to edit, so the edits stay read-only with
// the model's margins and neither leaving the page nor the sub-sheet's OK is refused.
TEST_F(MarginsTab, APaperTheListDoesNotOfferCommitsNothing)
{
  SetStored(MARGIN_SETTING_USER_MARGINS, 1);
  SetStored(MARGIN_SETTING_PRINT_AREA, 0);
  OpenMargins();
  ChoosePaper(kLegal);
  EXPECT_TRUE(ReadOnly(1666));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(tab_, 1667)));
  // ES_READONLY stops the user's typing but not SetDlgItemTextW, so the edit now holds a text that
  // differs from the model's margin, and leaving the page and OK still have to go through.
  SetDlgItemTextW(tab_, 1666, u"12.0");
  EXPECT_EQ(Answer(PSN_KILLACTIVE), 0);
  ItemContext context = Context();
  const PageItemRecord* edit = sheet_FindItemByControlId(tab_, MARGINS_PAGE, 1666);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(dlg_MarginEditProc(&context, PAGE_MSG_SUBDIALOG_OK, 0, 0, edit, edit->classData), 0);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  ChoosePaper(kLetter);
  EXPECT_FALSE(ReadOnly(1666)) << "a listed paper is editable again";
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
