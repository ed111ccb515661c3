// The colour page and the adjustment tab on their own templates: the detail list and description chosen by
// setting 293, the notice label's one combination, restore defaults by job type, the adjustment rows chosen by
// 1314 and 272 on both the colour sub-sheet and the monochrome page, and the stretched row pictures.
#include <string>
#include <vector>

#include "tests/ui/colour_pages.h"
#include "ui/core/pic_core.h"
#include "ui/pages/colour_page.h"
#include "ui/pages/page_items.h"
#include "win/gdi_raster.h"

namespace { namespace MIREL_UNITY_ID {

constexpr WORD kCleared = SETTING_CLEARED_LABEL;

class ColourPage : public uitest::ColourPages {};

TEST_F(ColourPage, DetailListAndDescriptionFollowSetting293)
{
  PutOptionList(COLOUR_SETTING_DETAIL, TypeOf(COLOUR_SETTING_DETAIL),
                {{1, u"Auto\rColours chosen per object"},
                 {2, u"Fine lines\rThin lines kept"},
                 {3, u"By tray\rEach tray its own"},
                 {4, u"Photo\rSmooth gradations"}});
  PutOptionList(390, TypeOf(390), {{0, u"Standard\rStandard lines"}, {1, u"Sharp\rSharpened lines"}});
  PutOptionList(23, TypeOf(23), {{0, u"Tray 1\rLighter for tray 1"}, {1, u"Tray 2\rDarker for tray 2"}});
  OpenPage(505, kPage03Items);
  SetStored(390, 1);
  SetStored(23, 0);

  struct Case {
    LONG detail;
    WORD listSetting;
    const char16_t* description;
  };
  const Case cases[] = {
      {1, kCleared, u"Colours chosen per object"},
      {2, 390, u"Sharpened lines"},
      {3, 23, u"Lighter for tray 1"},
      {4, kCleared, u"Smooth gradations"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    SetStored(COLOUR_SETTING_DETAIL, c.detail);
    Reload();
    Broadcast(PAGE_MSG_REFRESH);
    EXPECT_EQ(ActiveSetting(1224), c.listSetting);
    EXPECT_EQ(Text(1086), c.description);
  }
  // A value with no binding leaves the description as it was.
  SetStored(COLOUR_SETTING_DETAIL, 9);
  Reload();
  Broadcast(PAGE_MSG_REFRESH);
  EXPECT_EQ(Text(1086), u"Smooth gradations");
}

TEST_F(ColourPage, DescriptionIsDisabledWithoutEditPermission)
{
  PutOptionList(COLOUR_SETTING_DETAIL, TypeOf(COLOUR_SETTING_DETAIL), {{1, u"Auto\rColours chosen per object"}});
  OpenPage(505, kPage03Items);
  SetStored(COLOUR_SETTING_DETAIL, 1);
  Reload();
  for (LONG editable : {1, 0}) {
    SCOPED_TRACE(editable);
    context_.editable = editable;
    Broadcast(PAGE_MSG_REFRESH);
    EXPECT_TRUE(IsWindowVisible(Control(1086)));
    EXPECT_EQ(IsWindowEnabled(Control(1086)) != FALSE, editable == 1);
  }
}

TEST_F(ColourPage, NoticeLabelOnlyForOneCombination)
{
  OpenPage(505, kPage03Items);
  struct Case {
    const char* name;
    LONG off, mode, quality, editable;
    bool shown, enabled;
  };
  const Case cases[] = {
      {"the combination", 0, 3, 513, 1, true, true},
      {"the combination, not editable", 0, 3, 513, 0, true, false},
      {"4104 set", 1, 3, 513, 1, false, false},
      {"another colour mode", 0, 2, 513, 1, false, false},
      {"another quality", 0, 3, 512, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStored(COLOUR_SETTING_NOTICE_OFF, c.off);
    SetStored(COLOUR_SETTING_MODE, c.mode);
    SetStored(COLOUR_SETTING_QUALITY, c.quality);
    context_.editable = c.editable;
    Broadcast(PAGE_MSG_REFRESH);
    EXPECT_EQ(IsWindowVisible(Control(1092)) != FALSE, c.shown);
    if (c.shown) {
      EXPECT_EQ(IsWindowEnabled(Control(1092)) != FALSE, c.enabled);
    }
  }
  WCHAR notice[256] = {};
  ASSERT_GT(LoadStringW(sys_GetResourceModule(), 463, notice, 256), 0);
  EXPECT_EQ(Text(1092), std::u16string(notice));
}

TEST_F(ColourPage, RestoreDefaultsIsOffForJobType5OnEveryActivation)
{
  OpenPage(505, kPage03Items);
  for (LONG jobType : {5, 1, 5, 0, 4}) {
    SCOPED_TRACE(jobType);
    SetStored(COLOUR_SETTING_JOB_TYPE, jobType);
    SetActive();
    EXPECT_TRUE(IsWindowVisible(Control(1090)));
    EXPECT_EQ(IsWindowEnabled(Control(1090)) != FALSE, jobType != 5);
  }
}

class AdjustmentRows : public uitest::ColourPages {
 protected:
  // The three controls of a row show the value chosen by 272 while 1314 is on and the single value while it is
  // off; switching never changes the per-selection value.
  void CheckRows(LONG templateId, const PageItemTable& table, const std::vector<LONG>& row1,
                 const std::vector<LONG>& row3)
  {
    OpenPage(templateId, table);
    SetStored(276, 40);
    SetStored(274, -10);
    struct Step {
      LONG perSelection, selection;
      WORD row1, row3;
    };
    const Step steps[] = {
        {1, 1, 276, 284},
        {0, 1, 274, 282},
        {1, 2, 277, 285},
        {1, 0, 275, 283},
        {1, 4, 275, 283},  // no binding at 4: the rows stay as they were
        {0, 4, 275, 283},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << "1314 " << s.perSelection << ", 272 " << s.selection);
      SetStored(COLOUR_SETTING_PER_SELECTION, s.perSelection);
      SetStored(COLOUR_SETTING_ADJUST_SELECTION, s.selection);
      Reload();
      Broadcast(PAGE_MSG_REFRESH);
      for (LONG control : row1) EXPECT_EQ(ActiveSetting(control), s.row1) << control;
      for (LONG control : row3) EXPECT_EQ(ActiveSetting(control), s.row3) << control;
    }
    EXPECT_EQ(Stored(276), 40);
    EXPECT_EQ(Stored(274), -10);
  }
};

TEST_F(AdjustmentRows, AdjustmentTabRowsFollowTheSwitchAndTheSelection)
{
  CheckRows(506, kPage11Items, {1094, 3531, 1097}, {1103, 3532, 1104});
  for (LONG control : {1099, 3533, 1101}) EXPECT_EQ(ActiveSetting(control), 279) << control;
}

// A row's trackbar takes its tick every 25 though the sample model gives its setting no range: a tick at every
// unit of the control's own range drew as a solid bar.
TEST_F(AdjustmentRows, TrackbarsTickEveryTwentyFiveWithoutARange)
{
  OpenPage(506, kPage11Items);
  SetActive();
  for (LONG control : {1097, 1101, 1104}) {
    HWND bar = Control(control);
    ASSERT_NE(bar, nullptr) << control;
    const LRESULT span = SendMessageW(bar, TBM_GETRANGEMAX, 0, 0) - SendMessageW(bar, TBM_GETRANGEMIN, 0, 0);
    EXPECT_EQ(SendMessageW(bar, TBM_GETNUMTICS, 0, 0), span / 25 + 1 + (span % 25 != 0 ? 1 : 0)) << control;
  }
}

// The monochrome page shows rows 1 and 3 with their value labels, and has neither row 2 nor the sub-sheet.
TEST_F(AdjustmentRows, MonochromePageRowsFollowTheSwitchAndTheSelection)
{
  CheckRows(537, kPage03MonoItems, {1094, 3563, 1097, 1147, 1146}, {1103, 3562, 1104, 1151, 1150});
  for (LONG control : {1099, 1101, 3533, 1087, 1091, 1088}) EXPECT_EQ(Control(control), nullptr) << control;
}

// Each picture's bitmap covers the control's whole client area, whatever its size.
TEST_F(AdjustmentRows, PicturesAreStretchedOverTheirControls)
{
  OpenPage(506, kPage11Items);
  Broadcast(WM_INITDIALOG);
  struct Case {
    LONG control;
    COLORREF topLeft, topRight, bottomRight;
  };
  const Case cases[] = {
      {1100, 0x000000, 0xFFFFFF, 0xFFFFFF},
      {1102, 0x808080, 0x2020D0, 0x2020D0},
      {1110, 0x000000, 0xFFFFFF, 0x808080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    HWND control = Control(c.control);
    ASSERT_NE(control, nullptr);
    MoveWindow(control, 10, 10, 97, 31, FALSE);
    SendMessageW(control, WM_PAINT, 0, 0);
    RECT client{};
    GetClientRect(control, &client);
    HDC dc = GetDC(control);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetPixel(dc, 0, 0), c.topLeft);
    EXPECT_EQ(GetPixel(dc, client.right - 1, 0), c.topRight);
    EXPECT_EQ(GetPixel(dc, client.right - 1, client.bottom - 1), c.bottomRight);
    ReleaseDC(control, dc);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
