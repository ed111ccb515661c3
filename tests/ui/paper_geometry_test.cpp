// Paper geometry on the sample printer: the fit zoom table (whole paper, printable size, binding margin, poster
// grid, manual zoom), sizes that would wrap (user papers below the printable minimum, a binding margin wider
// than the paper, grid products beyond 16 bits), paper name trimming and the paper information label.
#include <algorithm>
#include <iterator>
#include <string>

#include "tests/ui/handler_page.h"
#include "ui/core/page_engine.h"
#include "ui/core/paper_geometry.h"
#include "ui/core/sheet_accessors.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

constexpr WORD kA3 = 8;
constexpr WORD kA4 = 9;
constexpr WORD kUserPaper1 = 262;
constexpr WORD kCodeType = 3;
constexpr WORD kUserWidth1 = 5889;   // first user paper slot: width and length settings
constexpr WORD kUserLength1 = 5909;

class PaperGeometry : public uitest::HandlerPage {
 protected:
  void SetUp() override
  {
    HandlerPage::SetUp();
    // A plain start: no binding margin, no poster, whole paper off, fit zoom.
    for (WORD id : {PAPER_SETTING_BINDING_ON, PAPER_SETTING_BINDING_EDGE, PAPER_SETTING_LAYOUT,
                    PAPER_SETTING_WHOLE_PAPER, PAPER_SETTING_MANUAL_ZOOM}) {
      Set(id, 0);
    }
    Set(PAPER_SETTING_PAGES_PER_SHEET, 1);
  }
  void Set(WORD id, LONG value) { uitest::SetSetting(session_->current.settings, id, value, session_->current.printerData); }
  int Zoom(WORD paper, WORD output, LONG* percent)
  {
    return uiu_ComputeFitZoom(state_->driver, session_->current.settings, session_->current.printerData, paper,
                              output, kCodeType, percent);
  }
};

struct ZoomCase {
  const char* name;
  LONG whole;
  LONG bindingOn, edge, binding;
  LONG layout, grid;
  WORD paper, output;
  int ok;
  LONG percent;
};

TEST_F(PaperGeometry, FitZoomTable)
{
  const ZoomCase cases[] = {
      // 2970 x 1000 / 2100 = 1414 and 4200 x 1000 / 2970 = 1414: 141.
      {"A4 onto A3, whole paper", 1, 0, 0, 0, 0, 0, kA4, kA3, 1, 141},
      // Printable sizes 2016 x 2886 onto 2886 x 4116: 143.1 and 142.6.
      {"A4 onto A3, printable", 0, 0, 0, 0, 0, 0, kA4, kA3, 1, 143},
      {"same paper", 0, 0, 0, 0, 0, 0, kA4, kA4, 1, 100},
      // Left margin 4.2 mm under a 10 mm binding: 2970 - 42 - 100 = 2828 wide, 140.3.
      {"binding on the left narrows", 0, 1, 1, 100, 0, 0, kA4, kA3, 1, 140},
      // Whole paper: the margins count as 0, 2970 - 100 = 2870 wide, 136.7.
      {"binding on the whole paper", 1, 1, 1, 100, 0, 0, kA4, kA3, 1, 137},
      {"binding narrower than the margin", 0, 1, 1, 40, 0, 0, kA4, kA3, 1, 143},
      // Top edge: 4200 - 42 - 100 = 4058 long, 140.6; across stays 143.1.
      {"binding on the top", 0, 1, 5, 100, 0, 0, kA4, kA3, 1, 141},
      {"binding edge 0 is off", 0, 1, 0, 100, 0, 0, kA4, kA3, 1, 143},
      {"poster 2 x 2", 0, 0, 0, 0, 1, 0x0202, kA4, kA4, 1, 200},
      // Grid 258: (length, 2 x width) = (2886, 4032) for a 2016 x 2886 source: 143.2 and 139.7.
      {"poster two across", 0, 0, 0, 0, 1, 258, kA4, kA4, 1, 140},
      // 2970 x 255 = 757350 does not fit 16 bits: 36064 across, 36061 down.
      {"poster grid beyond 16 bits", 1, 0, 0, 0, 1, 0xFFFF, kA4, kA3, 1, 36061},
      {"poster grid of no rows", 0, 0, 0, 0, 1, 0x0200, kA4, kA4, 0, 0},
      // 2100 - 0 - 4000 is below 0: nothing left to fit into.
      {"binding wider than the paper", 1, 1, 1, 4000, 0, 0, kA4, kA4, 0, 0},
      {"unknown paper", 0, 0, 0, 0, 0, 0, 4000, kA4, 0, 0},
  };
  for (const ZoomCase& c : cases) {
    SCOPED_TRACE(c.name);
    Set(PAPER_SETTING_WHOLE_PAPER, c.whole);
    Set(PAPER_SETTING_BINDING_ON, c.bindingOn);
    Set(PAPER_SETTING_BINDING_EDGE, c.edge);
    Set(PAPER_SETTING_BINDING_WIDTH, c.binding);
    Set(PAPER_SETTING_LAYOUT, c.layout);
    Set(PAPER_SETTING_GRID, c.grid);
    LONG percent = -1;
    EXPECT_EQ(Zoom(c.paper, c.output, &percent), c.ok);
    if (c.ok != 0) {
      EXPECT_EQ(percent, c.percent);
    }
  }
}

TEST_F(PaperGeometry, EffectiveZoomFollowsManualZoomAndSameOutputPaper)
{
  ItemContext context{};
  ASSERT_EQ(sheet_InitItemContext(&context, page_, nullptr, 0, 0, PAGE_KIND_SHEET), 1);
  Set(PAPER_SETTING_PAPER, kA4);
  Set(PAPER_SETTING_OUTPUT, kA3);
  Set(PAPER_SETTING_WHOLE_PAPER, 1);
  LONG percent = 0;
  ASSERT_EQ(uiu_GetEffectiveZoom(&context, &percent), 1);
  EXPECT_EQ(percent, 141);
  Set(PAPER_SETTING_OUTPUT, PAPER_OUTPUT_SAME);
  ASSERT_EQ(uiu_GetEffectiveZoom(&context, &percent), 1);
  EXPECT_EQ(percent, 100);
  Set(PAPER_SETTING_MANUAL_ZOOM, 1);
  Set(PAPER_SETTING_ZOOM, 150);
  Set(PAPER_SETTING_OUTPUT, kA3);
  ASSERT_EQ(uiu_GetEffectiveZoom(&context, &percent), 1);
  EXPECT_EQ(percent, 150);
}

// A user paper smaller than its margins: computed signed, it takes the printable minimum of its record
// (81.6 x 139.6 mm) instead of a wrapped length held to the maximum.
TEST_F(PaperGeometry, UserPaperBelowTheMinimumTakesTheMinimumPrintableSize)
{
  Set(kUserWidth1, 50);
  Set(kUserLength1, 60);
  PaperPair size{}, printable{}, first{}, second{};
  ASSERT_EQ(uiu_GetPaperGeometry(state_->driver, session_->current.settings, session_->current.printerData,
                                 kUserPaper1, kCodeType, &size, &printable, &first, &second),
            1);
  EXPECT_EQ(size.first, 50);
  EXPECT_EQ(size.second, 60);
  EXPECT_EQ(printable.first, 816);
  EXPECT_EQ(printable.second, 1396);
  EXPECT_EQ(first.first, 42);
  EXPECT_EQ(second.second, 42);
  // A large user paper: its size less the margins.
  Set(kUserWidth1, 2000);
  Set(kUserLength1, 3000);
  ASSERT_EQ(uiu_GetPaperGeometry(state_->driver, session_->current.settings, session_->current.printerData,
                                 kUserPaper1, kCodeType, nullptr, &printable, nullptr, nullptr),
            1);
  EXPECT_EQ(printable.first, 2000 - 84);
  EXPECT_EQ(printable.second, 3000 - 84);
}

TEST_F(PaperGeometry, TrimModes)
{
  struct Case {
    const char* name;
    std::u16string text;
    int mode;
    std::u16string expected;
  };
  const Case cases[] = {
      {"mode 0 cuts at the last (", u"A4 (210 x 297 mm)", PAPER_TRIM_AT_PAREN, u"A4 "},
      {"mode 1 also drops the blank", u"A4 (210 x 297 mm)", PAPER_TRIM_NAME, u"A4"},
      {"mode 1 keeps another character", u"B5(JIS)", PAPER_TRIM_NAME, u"B5"},
      {"mode 1 on a name that is all parentheses", u"(x)", PAPER_TRIM_NAME, u""},
      {"mode 1 without (", u"Letter", PAPER_TRIM_NAME, u"Letter"},
      {"mode 2 removes the last part", u"Plain (64-90 g) paper", PAPER_TRIM_PAREN_PART, u"Plain  paper"},
      {"mode 2 takes the last (", u"Thick (1) (2)", PAPER_TRIM_PAREN_PART, u"Thick (1) "},
      {"mode 2 with ) before ( removes nothing", u"a)b(c", PAPER_TRIM_PAREN_PART, u"a)b(c"},
      {"mode 2 without )", u"a(b", PAPER_TRIM_PAREN_PART, u"a(b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string buffer = c.text;
    ASSERT_EQ(uiu_TrimPaperName(buffer.data(), c.mode), 1);
    EXPECT_EQ(std::u16string(buffer.c_str()), c.expected);
  }
  WCHAR text[] = u"x";
  EXPECT_EQ(uiu_TrimPaperName(text, 3), 0);
  EXPECT_EQ(uiu_TrimPaperName(nullptr, 0), 0);
}

constexpr LONG kPaperLabel = 3838;

TEST_F(PaperGeometry, PaperLabelAndItsTooltip)
{
  // The paper and output paper lists are bound on the page, as on the first document page.
  static constexpr SettingBinding kPaper[] = {{PAPER_SETTING_PAPER, 0}};
  static constexpr SettingBinding kOutput[] = {{PAPER_SETTING_OUTPUT, 0}};
  Open({uitest::HandlerItem(kPaperLabel, nullptr, 0, 0, uiu_PaperInfoItemHandler, nullptr),
        uitest::HandlerItem(1001, kPaper, 1, 0, nullptr, nullptr),
        uitest::HandlerItem(1002, kOutput, 1, 0, nullptr, nullptr)},
       {{kPaperLabel, u"STATIC", 0, {0, 0, 200, 12}}, {1001, u"STATIC", 0, {0, 14, 40, 12}},
        {1002, u"STATIC", 0, {0, 28, 40, 12}}});
  HWND tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, dialog_, nullptr, nullptr,
                                 nullptr);
  ASSERT_NE(tooltip, nullptr);
  ASSERT_EQ(sheet_SetTooltipWindow(state_, PAGE_KIND_SUBDIALOG, tooltip), 1);
  (void)uiu_PaperInfoItemHandler(&context_, WM_INITDIALOG, 0, 0, &items_[0], nullptr);
  EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 1);
  Set(PAPER_SETTING_PAPER, kA4);
  Set(PAPER_SETTING_WHOLE_PAPER, 1);
  struct Case {
    const char* name;
    LONG output, pages, layout, manual;
    std::u16string text;
  };
  const Case cases[] = {
      {"output paper the same: the paper and the zoom", PAPER_OUTPUT_SAME, 1, 0, 0, u"A4  倍率 100%"},
      {"onto A3", kA3, 1, 0, 0, u"A4 → A3  倍率 141%"},
      {"manual zoom", kA3, 1, 0, 1, u"A4 → A3  倍率 150%"},
      {"two pages per sheet", kA3, 2, 0, 0, u"A4 → A3  倍率 自動"},
      {"booklet", PAPER_OUTPUT_SAME, 1, 2, 0, u"A4  倍率 自動"},
  };
  Set(PAPER_SETTING_ZOOM, 150);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(PAPER_SETTING_OUTPUT, c.output);
    Set(PAPER_SETTING_PAGES_PER_SHEET, c.pages);
    Set(PAPER_SETTING_LAYOUT, c.layout);
    Set(PAPER_SETTING_MANUAL_ZOOM, c.manual);
    (void)uiu_PaperInfoItemHandler(&context_, PAGE_MSG_REFRESH, 0, 0, &items_[0], nullptr);
    WCHAR shown[PAPER_INFO_CHARS] = {};
    GetDlgItemTextW(dialog_, kPaperLabel, shown, PAPER_INFO_CHARS);
    EXPECT_EQ(std::u16string(shown), c.text);
    const WCHAR* tip = nullptr;
    ASSERT_EQ(sheet_GetPaperInfoText(state_, &tip), 1);
    EXPECT_EQ(std::u16string(tip), c.text);
  }
  DestroyWindow(tooltip);
}

// A paper name longer than the label keeps the label within its 128 characters.
TEST_F(PaperGeometry, LongPaperNameIsCutToTheLabel)
{
  const std::u16string longName(200, u'x');
  PutOptionList(PAPER_SETTING_PAPER, DDM_SHORT, {{kA4, longName}});
  static constexpr SettingBinding kPaper[] = {{PAPER_SETTING_PAPER, 0}};
  Open({uitest::HandlerItem(1001, kPaper, 1, 0, nullptr, nullptr)}, {{1001, u"STATIC", 0, {0, 0, 40, 12}}});
  Set(PAPER_SETTING_PAPER, kA4);
  Set(PAPER_SETTING_OUTPUT, PAPER_OUTPUT_SAME);
  WCHAR text[PAPER_INFO_CHARS + 8];
  std::fill(std::begin(text), std::end(text), u'#');
  ASSERT_EQ(uiu_BuildPaperInfoText(&context_, text), 1);
  EXPECT_EQ(std::u16string(text), std::u16string(PAPER_INFO_CHARS - 1, u'x'));
  EXPECT_EQ(text[PAPER_INFO_CHARS], u'#');
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
