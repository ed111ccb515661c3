// The tooltips over the printer picture on the sample printer: the parts its tray records give, the tools and
// their tips read back from the tooltip window, and the kind of a tray's tip by its paper list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

#include "joboutput/keyed_list.h"
#include "settings/option_lists.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "tests/ui/page_dialog.h"
#include "tests/ui/handler_page.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/pages/paper_tooltips.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// Parts of the sample's tray records: trays 1 to 5 (part codes 1, 3, 2, 257 and 261) and the manual feed (4).
constexpr DWORD kSampleParts = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x800;

INT_PTR QuietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

class TrayTooltips : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    SheetOnSample::SetUp();
    const PageDescriptor pages[] = {{uitest::kTestPageIndex, nullptr, nullptr}};
    state_->registry = sheet_CreatePageRegistry(pages, 1);
    ASSERT_NE(state_->registry, nullptr);
    const std::vector<BYTE> bytes =
        uitest::PlacedTemplate({{TRAY_PICTURE_CONTROL, u"STATIC", 0, {20, 30, 120, 80}}}, WS_POPUP, 200, 150);
    dialog_ = plat_CreateDialogFromResource(nullptr, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr,
                                            QuietProc, 0);
    ASSERT_NE(dialog_, nullptr);
    ASSERT_TRUE(sheet_AttachSession(dialog_, session_));
    tip_ = dlg_CreateTooltipWindow(dialog_, 256);
    ASSERT_NE(tip_, nullptr);
    ASSERT_EQ(sheet_SetTooltipWindow(state_, PAGE_KIND_SHEET, tip_), 1);
    ASSERT_EQ(sheet_InitItemContext(&context_, dialog_, nullptr, uitest::kTestPageIndex, 0, PAGE_KIND_SHEET), 1);
  }
  void TearDown() override
  {
    (void)dlg_FreeTrayTooltips(state_);
    if (tip_ != nullptr) DestroyWindow(tip_);
    if (dialog_ != nullptr) DestroyWindow(dialog_);
    SheetOnSample::TearDown();
  }
  void PutList(WORD id, std::initializer_list<std::pair<LONG, std::u16string>> options)
  {
    uitest::PutCachedList(page_, id, DDM_SHAPE_ENUM, DDM_USHORT, options);
  }
  void SetStored(WORD id, LONG value)
  {
    uitest::SetSetting(session_->current.settings, id, value, session_->current.printerData);
  }
  // The tool's rectangle and tip as the tooltip window holds them.
  std::pair<RECT, std::u16string> Tool(UINT_PTR id)
  {
    WCHAR text[256] = {};
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = dialog_;
    tool.uId = id;
    tool.lpszText = text;
    EXPECT_TRUE(SendMessageW(tip_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) << id;
    return {tool.rect, text};
  }

  HWND dialog_ = nullptr;
  HWND tip_ = nullptr;
  ItemContext context_{};
};

TEST_F(TrayTooltips, EveryPartOfTheModelGetsAToolNamingItsPaper)
{
  ASSERT_EQ(dlg_CreateTrayTooltips(dialog_), 1);
  const TrayTooltipRecord* record = sheet_GetTrayTooltips(state_);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->partMask, kSampleParts);
  EXPECT_EQ(record->tooltipWindow, tip_);
  EXPECT_EQ(dlg_CreateTrayTooltips(dialog_), 1) << "the record is kept";
  EXPECT_EQ(sheet_GetTrayTooltips(state_), record);
  ASSERT_EQ(dlg_AddTrayTooltips(dialog_), 1);
  EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 6);

  // Uninstalled parts keep their tools with empty rectangles.
  for (WORD installed : {4609, 4610, 4611, 4612, 4613, 4614}) SetStored(installed, 0);
  PutList(265, {{1, u"自動"}, {4, u"Manual feed\rfeeds one sheet"}});
  PutList(6145, {{9, u"A4"}});
  PutList(6175, {{1, u"Plain"}});
  PutList(6146, {{9, u"A4"}});
  PutList(6176, {{2, u"Thick"}});
  PutList(6147, {{1, u"Letter"}, {20, u"Env #10"}, {256, u"Custom"}});
  PutList(6177, {{1, u"Plain"}, {2, u"Thick"}});
  PutList(6148, {{3, u"Tabloid"}});
  PutList(6178, {{1, u"Plain"}});
  PutList(6149, {{1, u"Letter"}});
  PutList(6179, {{2, u"Thick"}});
  SetStored(6145, 9);
  SetStored(6175, 1);
  SetStored(6146, 9);
  SetStored(6176, 2);
  SetStored(6147, 20);  // its paper list marks this size 0: the loaded size and type run together
  SetStored(6177, 1);
  SetStored(6148, 3);
  SetStored(6178, 1);
  SetStored(6149, 1);   // marked 3
  SetStored(6179, 2);
  ASSERT_EQ(dlg_UpdateTrayTooltips(&context_, dialog_), 1);
  struct Case {
    UINT_PTR part;
    const char16_t* tip;
  };
  for (const Case& c : {Case{1, u"A4Plain"}, Case{3, u"A4Thick"}, Case{2, u"Env #10Plain"},
                        Case{257, u"TabloidPlain"}, Case{261, u"LetterThick"}, Case{4, u"Manual feed"}}) {
    SCOPED_TRACE(c.part);
    const auto [rect, tip] = Tool(c.part);
    EXPECT_EQ(tip, c.tip);
    EXPECT_EQ(rect.right - rect.left, 0);
    EXPECT_EQ(rect.bottom - rect.top, 0);
  }

  // An installed part shows over its place in the picture: the model's rectangle (tray 3's drawer, the upper one
  // of the paper feeder) moved by the picture's origin.
  SetStored(4611, 1);
  ASSERT_EQ(dlg_UpdateTrayTooltips(&context_, dialog_), 1);
  RECT picture{};
  ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog_, TRAY_PICTURE_CONTROL), &picture));
  MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&picture), 2);
  const RECT tray3 = Tool(2).first;
  EXPECT_EQ(tray3.left, picture.left + 23);
  EXPECT_EQ(tray3.top, picture.top + 54);
  EXPECT_EQ(tray3.right, picture.left + 73);
  EXPECT_EQ(tray3.bottom, picture.top + 60);
}

// A fresh sheet has built no lists of the trays' paper settings: the tips take them from the model and give
// each installed tray the paper it is loaded with by default, the manual feed its own name. Tray 5, the side
// high-capacity tray, is not installed as the sample is shipped: its tool has no area.
TEST_F(TrayTooltips, TipsOfAFreshSheetNameTheDefaultPaperOfEachTray)
{
  ASSERT_EQ(dlg_CreateTrayTooltips(dialog_), 1);
  ASSERT_EQ(dlg_AddTrayTooltips(dialog_), 1);
  ASSERT_EQ(dlg_UpdateTrayTooltips(&context_, dialog_), 1);
  struct Case {
    UINT_PTR part;
    const char16_t* tip;
    bool installed;
  };
  for (const Case& c : {Case{1, u"A4普通紙", true}, Case{3, u"A4普通紙", true}, Case{2, u"A3普通紙", true},
                        Case{257, u"レター普通紙", true}, Case{4, u"手差しトレイ", true}, Case{261, u"", false}}) {
    SCOPED_TRACE(c.part);
    const auto [rect, tip] = Tool(c.part);
    if (c.installed) {
      EXPECT_EQ(tip, c.tip);
    }
    EXPECT_EQ(rect.right - rect.left > 0, c.installed);
  }
  EXPECT_EQ(sheet_FindOptionList(&context_, 6145), nullptr) << "the lists taken for the tips are let go";
}

TEST_F(TrayTooltips, WithoutTheSheetsTooltipWindowNoRecordIsKept)
{
  ASSERT_EQ(sheet_SetTooltipWindow(state_, PAGE_KIND_SHEET, nullptr), 1);
  EXPECT_EQ(dlg_CreateTrayTooltips(dialog_), 0);
  EXPECT_EQ(sheet_GetTrayTooltips(state_), nullptr);
  EXPECT_EQ(dlg_AddTrayTooltips(dialog_), 0);
  EXPECT_TRUE(IsWindow(tip_)) << "the window belongs to the sheet state";
}

TEST_F(TrayTooltips, TipKindFollowsTheTraysPaperList)
{
  struct Case {
    WORD part;
    LONG paper;
    LONG type;
    int capable;
    int kind;
  };
  // Sample tray 3 (part 2): Letter 3, Envelope #10 0, custom size 2; tray 2 (part 3): custom size 1; tray 4
  // (part 257): Tabloid 0.
  const Case cases[] = {
      {2, 1, 1, 0, TRAY_TIP_LOADED},         {2, 20, 1, 0, TRAY_TIP_LOADED_ANY},   {257, 3, 2, 1, TRAY_TIP_LOADED_ANY},
      {3, 256, 1, 0, TRAY_TIP_LOADED},       {3, 256, 2, 0, TRAY_TIP_FIRST_PAPER},
      {3, 256, 2, 1, TRAY_TIP_LOADED},       {3, 256, 1, 1, TRAY_TIP_FIRST_PAPER},
      {2, 256, 2, 0, TRAY_TIP_LOADED},       {2, 256, 1, 0, TRAY_TIP_FIRST_PAPER},
      {2, 256, 1, 1, TRAY_TIP_LOADED},       {2, 4242, 1, 0, TRAY_TIP_FIRST_PAPER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.part << "/" << c.paper << "/" << c.type << "/" << c.capable);
    int kind = 0;
    ASSERT_EQ(dlg_GetTrayTipKind(state_->driver, c.part, c.paper, c.type, c.capable, &kind), 1);
    EXPECT_EQ(kind, c.kind);
  }
  int kind = 0;
  EXPECT_EQ(dlg_GetTrayTipKind(state_->driver, 999, 1, 1, 0, &kind), 0) << "no tray record";
}

// The paper name and type of a tray run together past the 128-character slot: the tip keeps the first 127
// characters and its terminator, writes nothing after the slot and never keeps half of a surrogate pair. Once the
// name is cut nothing of the type follows it.
TEST_F(TrayTooltips, JoinedTextsAreCutToTheSlot)
{
  const std::u16string pair = u"\U0001F4C4";  // one character as two UTF-16 units
  const std::u16string a(200, u'a');
  struct Case {
    const char* name;
    std::u16string size;
    std::u16string type;
    size_t kept;  // characters of the joined text the tip keeps
  };
  const Case cases[] = {
      {"both texts long", a.substr(0, 100), std::u16string(100, u'b'), 127},
      {"the name alone overflows", a, u"Plain", 127},
      {"a pair in the name ends at the last place", a.substr(0, 125) + pair, u"Plain", 127},
      {"a pair in the name across the cut", a.substr(0, 126) + pair + u"x", u"Plain", 126},
      {"a pair in the type across the cut", u"Letter", std::u16string(120, u'b') + pair, 126},
      {"a type that starts with a pair at the cut", a.substr(0, 126), pair + u"Thick", 126},
      {"exactly the slot", a.substr(0, 100), std::u16string(27, u'b'), 127},
  };
  constexpr WCHAR kGuard = 0x2A2A;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutList(6147, {{20, c.size}});
    PutList(6177, {{1, c.type}});
    SetStored(6147, 20);  // the loaded size and type run together
    SetStored(6177, 1);
    WCHAR text[TRAY_TOOLTIP_CHARS + 8];
    std::fill(std::begin(text), std::end(text), kGuard);
    EXPECT_EQ(dlg_BuildTrayTipText(&context_, 2, text), 1);
    const std::u16string joined = c.size + c.type;
    EXPECT_EQ(std::u16string(text), joined.substr(0, c.kept));
    for (size_t i = TRAY_TOOLTIP_CHARS; i < std::size(text); ++i) EXPECT_EQ(text[i], kGuard) << i;
    for (WORD id : {6147, 6177}) EXPECT_EQ(sheet_ReleaseOptionList(page_, id), 1);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
