// The first document page's zoom items on a page of the sample printer laid out with the page's own item
// records: manual zoom turned on and off, and the poster check by the control that takes the focus.
#include <string>
#include <vector>

#include "settings/constraint_engine.h"
#include "settings/message_services.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "tests/ui/handler_page.h"
#include "ui/core/paper_geometry.h"
#include "ui/pages/document_first_page.h"
#include "ui/pages/page_items.h"

namespace { namespace MIREL_UNITY_ID {

constexpr LONG kA4 = 9;
constexpr LONG kA3 = 8;
constexpr LONG kOtherControl = PAPER_CONTROL_PAPER;

int g_posterWarnings = 0;
int CountPosterWarning(int, HWND, const ResolveContext*, const MsgChangedSetting*, const WORD*)
{
  ++g_posterWarnings;
  return 0;
}

class ZoomPage : public uitest::HandlerPage {
 protected:
  void SetUp() override
  {
    HandlerPage::SetUp();
    // The poster warning as the user interface shows it, counted (the sample model names no manual zoom, so it
    // has no text for the box).
    services_.showPosterSizeWarning = CountPosterWarning;
    g_posterWarnings = 0;
    cst_SetMessageServices(&services_);
    // The sample model has no zoom feature: its range as the model would give it.
    PutOptionList(PAPER_SETTING_ZOOM, DDM_SHORT, {{25, u""}, {400, u""}});
    SetStored(PAPER_SETTING_PAPER, kA3);
    SetStored(PAPER_SETTING_OUTPUT, kA4);
    SetStored(PAPER_SETTING_MANUAL_ZOOM, 0);
    std::vector<PageItemRecord> items;
    for (LONG control : {PAPER_CONTROL_MANUAL_ZOOM, PAPER_CONTROL_ZOOM}) {
      for (DWORD i = 0; i < kPage01Items.itemCount; ++i) {
        if (kPage01Items.items[i].controlId == control) items.push_back(kPage01Items.items[i]);
      }
    }
    ASSERT_EQ(items.size(), 2u);
    Open(items, {{PAPER_CONTROL_MANUAL_ZOOM, u"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, {0, 0, 60, 10}},
                 {PAPER_CONTROL_ZOOM, u"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, {0, 12, 30, 12}},
                 {kOtherControl, u"COMBOBOX", CBS_DROPDOWNLIST | WS_TABSTOP, {0, 26, 60, 60}}});
    sheet_GetActiveOptionList(dialog_, &items_[1])->shape = DDM_SHAPE_RANGE_STEP;
  }
  void TearDown() override
  {
    if (bound_) Notify(PSN_APPLY);  // the edit's records go
    (void)sheet_RecordSettingChange(&context_, 0, nullptr, nullptr);  // and the last changed-id list
    cst_SetMessageServices(nullptr);
    HandlerPage::TearDown();
  }
  // A refresh after manual zoom changed to `manual`.
  void ManualZoomChanged(LONG manual)
  {
    SetStored(PAPER_SETTING_MANUAL_ZOOM, manual);
    auto* ids = static_cast<WORD*>(GlobalAlloc(GPTR, 2 * sizeof(WORD)));
    ids[0] = PAPER_SETTING_MANUAL_ZOOM;
    ASSERT_EQ(sheet_RecordSettingChange(&context_, 1, ids, &items_[0]), 1);  // the check box changed it
    Broadcast(PAGE_MSG_REFRESH, 0, reinterpret_cast<LPARAM>(ids));
  }
  MsgServices services_ = MSG_SERVICES_TABLE;
  LONG FitZoom()
  {
    LONG percent = 0;
    EXPECT_EQ(uiu_GetEffectiveZoom(&context_, &percent), 1);
    return percent;
  }
};

TEST_F(ZoomPage, ManualZoomStartsAtOneHundredAndOffShowsTheFitZoom)
{
  Notify(PSN_SETACTIVE);
  const LONG fit = FitZoom();
  EXPECT_EQ(fit, 70) << "A3 onto A4";
  EXPECT_EQ(Stored(PAPER_SETTING_ZOOM), fit);

  ManualZoomChanged(1);
  EXPECT_EQ(Stored(PAPER_SETTING_ZOOM), PAPER_ZOOM_MANUAL_START);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, PAPER_CONTROL_ZOOM));
  WCHAR shown[8] = {};
  GetDlgItemTextW(dialog_, PAPER_CONTROL_ZOOM, shown, 8);
  EXPECT_EQ(std::u16string(shown), u"100");

  ManualZoomChanged(0);
  EXPECT_EQ(Stored(PAPER_SETTING_ZOOM), fit);
}

// A poster whose zoomed document does not fit its grid: the warning comes when the zoom edit is left for any
// control but the manual-zoom check box, and leaving the page right after warns once.
TEST_F(ZoomPage, PosterCheckByFocusTarget)
{
  SetStored(PAPER_SETTING_LAYOUT, 1);
  SetStored(PAPER_SETTING_GRID, 0x0101);
  SetStored(PAPER_SETTING_MANUAL_ZOOM, 1);
  SetStored(PAPER_SETTING_ZOOM, 400);
  Notify(PSN_SETACTIVE);
  struct Case {
    const char* name;
    LONG focus;
    int warnings;
  };
  const Case cases[] = {
      {"to the manual-zoom box", PAPER_CONTROL_MANUAL_ZOOM, 0},
      {"to another control", kOtherControl, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_posterWarnings = 0;
    SetFocus(GetDlgItem(dialog_, c.focus));
    Command(PAPER_CONTROL_ZOOM, EN_KILLFOCUS);
    EXPECT_EQ(g_posterWarnings, c.warnings);
    EXPECT_EQ(state_->posterWarningShown, 0u);
  }
  g_posterWarnings = 0;
  SetFocus(GetDlgItem(dialog_, PAPER_CONTROL_ZOOM));
  Notify(PSN_KILLACTIVE);
  EXPECT_EQ(g_posterWarnings, 1);
  SetFocus(GetDlgItem(dialog_, kOtherControl));  // the edit's own EN_KILLFOCUS
  EXPECT_EQ(g_posterWarnings, 1) << "leaving the page warns once";
}

// Paper 256 chosen in the paper combo asks the page for the custom-size button, which the fax page lacks.
TEST_F(ZoomPage, UserDefinedPaperAsksForTheCustomSizeButtonOnly)
{
  SetStored(PAPER_SETTING_PAPER, PAPER_CODE_CUSTOM);
  auto* ids = static_cast<WORD*>(GlobalAlloc(GPTR, 2 * sizeof(WORD)));
  ids[0] = PAPER_SETTING_PAPER;
  ASSERT_EQ(sheet_RecordSettingChange(&context_, 1, ids, nullptr), 1);
  EXPECT_EQ(dlg_CheckUserSizeChosen(&context_, PAPER_CONTROL_OUTPUT_PAPER), 0);
  EXPECT_EQ(dlg_CheckUserSizeChosen(&context_, PAPER_CONTROL_PAPER), 1);
  MSG message{};
  ASSERT_TRUE(PeekMessageW(&message, dialog_, PAGE_MSG_ITEM_2533, PAGE_MSG_ITEM_2533, PM_REMOVE));
  EXPECT_EQ(message.wParam, static_cast<WPARAM>(PAPER_CONTROL_PAPER));
  plat_ResetMessageBoxes();
  uitest::TestPageProc<PAGE_KIND_SUBDIALOG>(dialog_, message.message, message.wParam, message.lParam);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  SetStored(PAPER_SETTING_PAPER, kA4);
  EXPECT_EQ(dlg_CheckUserSizeChosen(&context_, PAPER_CONTROL_PAPER), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// The paper list is refreshed where it is cached: the record other items hold keeps its address and references
// and gets the model's options, so no holder is left with a freed list.
class PaperLists : public uitest::HandlerPage {};

TEST_F(PaperLists, RefreshRebuildsTheCachedListInPlace)
{
  PutOptionList(PAPER_SETTING_PAPER, DDM_SHORT, {{kA4, u"stale"}});
  Open({}, {});
  OptionList* held = sheet_FindOptionList(&context_, PAPER_SETTING_PAPER);
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(held->count, 1);
  EXPECT_EQ(dlg_RefreshCachedOptionList(&context_, PAPER_SETTING_PAPER), 1);
  EXPECT_EQ(sheet_FindOptionList(&context_, PAPER_SETTING_PAPER), held);
  EXPECT_GT(held->count, 1) << "the model's papers";
  EXPECT_EQ(held->id, PAPER_SETTING_PAPER);
  bool a4 = false;
  for (LONG i = 0; i < held->count; ++i) a4 = a4 || ddm_TypedValueAsInt(held->valueType, held->items[i].value) == kA4;
  EXPECT_TRUE(a4);
  EXPECT_EQ(dlg_RefreshCachedOptionList(&context_, 36870), 1) << "a list nobody cached is left alone";
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
