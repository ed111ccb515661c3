// Margin fits of one edit, the user papers whose stored margins no longer fit, their reset, the warning texts
// and the warning pair of an apply, on a sheet of the sample printer. Built into the tests of both builds.
#include <cstring>
#include <string>

#include "settings/paper_margins.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/uiu_margin_checks.h"
#include "ui/core/uiu_values.h"

namespace { namespace MIREL_UNITY_ID {

constexpr WORD kA4 = 9;
constexpr WORD kUserPaper1 = 262;
constexpr WORD kOrientation = 7;

std::u16string Take(WCHAR* text)
{
  std::u16string copy = text != nullptr ? text : u"<null>";
  if (text != nullptr) GlobalFree(text);
  return copy;
}

std::u16string ResourceText(UINT id)
{
  WCHAR text[256] = {};
  LoadStringW(sys_GetResourceModule(), id, text, 256);
  return text;
}

class MarginChecks : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    uitest::SheetOnSample::SetUp();
    ASSERT_EQ(sheet_GetSettingsStores(page_, &settings_, &printerData_), 1);
    rc_ = ResolveContext{state_->driver, settings_, printerData_};
    // The custom size starts at the model's default (210 x 297 mm); these tests set it again themselves.
    SHORT width = -1;
    SHORT length = -1;
    ASSERT_TRUE(ddm_GetCustomPaperSize(settings_, printerData_, &width, &length));
    EXPECT_EQ(width, 2100);
    EXPECT_EQ(length, 2970);
    Set(1863, 2100);
    Set(1864, 2970);
  }

  void Set(WORD id, LONG value) { ASSERT_TRUE(ui_WriteSettingOwnType(settings_, printerData_, id, value)) << id; }
  LONG Get(WORD id)
  {
    LONG value = -1;
    EXPECT_TRUE(ui_ReadSetting(settings_, printerData_, id, &value)) << id;
    return value;
  }

  // The printer-wide margins of a paper in stored order; all -1 when it has no entry.
  void StoredMargins(WORD paper, LONG margins[4])
  {
    PaperMarginList* list = store_LoadPaperMargins(driver_.Printer());
    ASSERT_NE(list, nullptr);
    if (store_GetPaperMarginEntry(driver_.Printer(), list, paper, margins) != MARGIN_OK) {
      for (int i = 0; i < 4; ++i) margins[i] = -1;
    }
    (void)store_FreePaperMargins(list);
  }

  void StoreMargins(WORD paper, LONG value)
  {
    PaperMarginList* list = store_LoadPaperMargins(driver_.Printer());
    ASSERT_NE(list, nullptr);
    const LONG margins[4] = {value, value, value, value};
    ASSERT_EQ(store_PutPaperMarginEntry(driver_.Printer(), list, paper, margins), MARGIN_OK);
    ASSERT_EQ(store_SavePaperMargins(driver_.Printer(), list), MARGIN_OK);
    (void)store_FreePaperMargins(list);
  }

  // User paper 1 at 90 x 200 mm with 50 mm kept on every side for the whole printer: it no longer fits.
  void ShrinkUserPaper()
  {
    Set(5889, 900);
    Set(5909, 2000);
    Set(MSG_SETTING_MARGINS_PER_USER, 0);
    StoreMargins(kUserPaper1, 500);
  }

  void* settings_ = nullptr;
  void* printerData_ = nullptr;
  ResolveContext rc_{};
};

TEST_F(MarginChecks, OneEditAgainstItsAxis)
{
  LONG width = 0;
  LONG length = 0;
  ASSERT_EQ(cst_GetPaperDimensions(&rc_, kA4, &width, &length), CST_OK);
  ASSERT_EQ(width, 2100);
  ASSERT_EQ(length, 2970);

  struct Case {
    const char* name;
    LONG orientation;
    LONG margins[4];
    int edge;
    int expected;
  };
  const Case cases[] = {
      {"portrait width one below", 1, {1000, 0, 1099, 0}, 0, MSG_FITS},
      {"portrait width at the limit", 1, {1000, 0, 1100, 0}, 2, MSG_MISFIT},
      {"portrait length", 1, {0, 1500, 0, 1470}, 1, MSG_MISFIT},
      {"portrait length one below", 1, {0, 1500, 0, 1469}, 3, MSG_FITS},
      {"landscape edge 1 against the width", 2, {0, 1000, 0, 1100}, 1, MSG_MISFIT},
      {"landscape edge 1 one below", 2, {0, 1000, 0, 1099}, 3, MSG_FITS},
      {"landscape edge 0 against the length", 2, {1500, 0, 1469, 0}, 0, MSG_FITS},
      {"landscape edge 0 at the limit", 2, {1500, 0, 1470, 0}, 2, MSG_MISFIT},
      {"a negative margin never fits", 1, {-5, 0, 10, 0}, 0, MSG_MISFIT},
      {"a bad edge", 1, {0, 0, 0, 0}, 4, MSG_CHECK_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kOrientation, c.orientation);
    EXPECT_EQ(msg_CheckMarginAxis(driver_.Printer(), &rc_, kA4, c.edge, c.margins, nullptr, nullptr, 0,
                                  MSG_MARGIN_CHANGES),
              c.expected);
  }

  // Through the item context: an edge edit and a paper dimension edit against the stored margins (46 each).
  Set(kOrientation, 1);
  ItemContext context{};
  ASSERT_EQ(sheet_InitItemContext(&context, page_, nullptr, 0, 0, PAGE_KIND_SHEET), 1);
  const LONG margins[4] = {1000, 0, 0, 0};
  EXPECT_EQ(msg_CheckMarginFits(&context, margins, kA4, 2, 1099, MSG_MARGIN_CHANGES), MSG_FITS);
  EXPECT_EQ(msg_CheckMarginFits(&context, margins, kA4, 2, 1100, MSG_MARGIN_CHANGES), MSG_MISFIT);
  EXPECT_EQ(msg_CheckMarginFits(&context, nullptr, kA4, 0, 93, 1), MSG_FITS);
  EXPECT_EQ(msg_CheckMarginFits(&context, nullptr, kA4, 0, 92, 1), MSG_MISFIT);
  EXPECT_EQ(msg_CheckMarginFits(&context, nullptr, kA4, 1, 92, 1), MSG_MISFIT);
  EXPECT_EQ(msg_CheckMarginFits(nullptr, margins, kA4, 0, 1, 0), MSG_CHECK_ERROR);
}

TEST_F(MarginChecks, ShrunkUserPaperIsListedResetAndNamed)
{
  SHORT flagged[MSG_FLAGGED_PAPERS] = {};
  EXPECT_EQ(msg_FindPapersWithBadMargins(driver_.Printer(), settings_, printerData_, state_->driver, 0, flagged),
            MSG_FITS);
  EXPECT_EQ(flagged[0], 0);
  // A custom size never given (0 x 0) is no paper whose margins do not fit.
  Set(1863, 0);
  Set(1864, 0);
  EXPECT_EQ(msg_FindPapersWithBadMargins(driver_.Printer(), settings_, printerData_, state_->driver, 0, flagged),
            MSG_FITS);
  EXPECT_EQ(flagged[0], 0);
  Set(1863, 2100);
  Set(1864, 2970);

  ShrinkUserPaper();
  EXPECT_EQ(msg_FindPapersWithBadMargins(driver_.Printer(), settings_, printerData_, state_->driver, 0, flagged),
            MSG_MISFIT);
  EXPECT_EQ(flagged[0], static_cast<SHORT>(kUserPaper1));
  EXPECT_EQ(flagged[1], 0);

  // The warning line names the paper with its size in whole millimetres.
  WCHAR* name = nullptr;
  ASSERT_EQ(msg_DescribeUserPaper(sys_GetResourceModule(), &rc_, kUserPaper1, &name), 1);
  const std::u16string description = Take(name);
  EXPECT_NE(description.find(u" (90 x 200mm) " + ResourceText(729)), std::u16string::npos) << "got a different text";
  WCHAR* margin = nullptr;
  ASSERT_EQ(msg_FormatDefaultMarginText(sys_GetResourceModule(), &margin), 1);
  EXPECT_EQ(Take(margin), u"4.6 mm");
  WCHAR* warning = nullptr;
  ASSERT_EQ(msg_BuildMarginWarningText(sys_GetResourceModule(), &rc_, UIU_NO_STRING, flagged, &warning, 0), 1);
  EXPECT_EQ(Take(warning), description + u" : 4.6 mm");
  WCHAR* appended = static_cast<WCHAR*>(GlobalAlloc(GPTR, 4 * sizeof(WCHAR)));
  std::memcpy(appended, u"ab\n", 3 * sizeof(WCHAR));
  ASSERT_EQ(msg_BuildMarginWarningText(sys_GetResourceModule(), &rc_, 711, flagged, &appended, 1), 1);
  EXPECT_EQ(Take(appended), u"ab\n" + description + u" : 4.6 mm");

  ASSERT_EQ(msg_ResetPaperMargins(driver_.Printer(), &rc_, 0, flagged), 1);
  LONG stored[4] = {};
  StoredMargins(kUserPaper1, stored);
  for (const LONG m : stored) EXPECT_EQ(m, MARGIN_DEFAULT);
  EXPECT_EQ(Get(MSG_SETTING_MARGINS_PER_USER), 0);
  EXPECT_EQ(msg_FindPapersWithBadMargins(driver_.Printer(), settings_, printerData_, state_->driver, 0, flagged),
            MSG_FITS);

  // The custom paper is named by the model.
  WCHAR* custom = nullptr;
  ASSERT_EQ(msg_DescribeUserPaper(sys_GetResourceModule(), &rc_, 256, &custom), 1);
  EXPECT_EQ(Take(custom), u"ユーザー定義サイズ " + ResourceText(729));
  const SHORT none[MSG_FLAGGED_PAPERS] = {};
  WCHAR* empty = nullptr;
  EXPECT_EQ(msg_BuildMarginWarningText(sys_GetResourceModule(), &rc_, 711, none, &empty, 0), 1);
  EXPECT_EQ(empty, nullptr);
}

TEST_F(MarginChecks, WarningPairWritesOnlyWhereTheSheetMayEdit)
{
  // Nothing to say: no pair.
  WarningPair* pair = nullptr;
  EXPECT_EQ(msg_BuildSettingsWarnings(sys_GetResourceModule(), driver_.Printer(), state_->driver, settings_, nullptr,
                                      printerData_, 1, 0, 1, 711, nullptr, page_, &pair),
            1);
  EXPECT_EQ(pair, nullptr);

  // The sheet's page is no shell printing dialog, so a reset keeps the margins per user (setting 463 = 1).
  struct Case {
    const char* name;
    DWORD mayEdit;
    LONG perUserAfter;  // setting 463 afterwards
    int userFit;        // the papers checked with the user's own margins afterwards
    UINT saying;        // what the line says befell the paper's margins
    bool headed;        // formatted into string 711 (the settings changed automatically)
  };
  const Case cases[] = {
      {"without the edit right nothing is written, and the margins are said not to fit", 0, 0, MSG_MISFIT, 747,
       false},
      {"with the edit right the user's margins are reset", 1, 1, MSG_FITS, 729, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShrinkUserPaper();
    state_->mayEdit = c.mayEdit;
    ASSERT_EQ(msg_BuildSettingsWarnings(sys_GetResourceModule(), driver_.Printer(), state_->driver, settings_,
                                        nullptr, printerData_, 1, 0, 1, 711, nullptr, page_, &pair),
              1);
    ASSERT_NE(pair, nullptr);
    int error = -1;
    const std::u16string first = msg_GetWarningText(pair, 0, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(first.rfind(ResourceText(711).substr(0, 5), 0) == 0u, c.headed) << "formatted into string 711";
    EXPECT_NE(first.find(u"(90 x 200mm) " + ResourceText(c.saying)), std::u16string::npos);
    EXPECT_EQ(first.find(ResourceText(c.saying == 747 ? 729 : 747)), std::u16string::npos);
    EXPECT_EQ(msg_GetWarningText(pair, 1, &error), nullptr);
    EXPECT_EQ(msg_GetWarningText(pair, 2, &error), nullptr);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(msg_FreeWarningPair(&pair), 1);
    EXPECT_EQ(pair, nullptr);
    // What is kept for the whole printer stays as it was in both cases.
    LONG stored[4] = {};
    StoredMargins(kUserPaper1, stored);
    for (const LONG m : stored) EXPECT_EQ(m, 500);
    EXPECT_EQ(Get(MSG_SETTING_MARGINS_PER_USER), c.perUserAfter);
    SHORT flagged[MSG_FLAGGED_PAPERS] = {};
    EXPECT_EQ(msg_FindPapersWithBadMargins(driver_.Printer(), settings_, printerData_, state_->driver, 1, flagged),
              c.userFit);
  }

  // Without a page window margins kept for the whole printer switch the margin check off.
  ShrinkUserPaper();
  EXPECT_EQ(msg_BuildSettingsWarnings(sys_GetResourceModule(), driver_.Printer(), state_->driver, settings_, nullptr,
                                      printerData_, 1, 0, 1, 711, nullptr, nullptr, &pair),
            1);
  EXPECT_EQ(pair, nullptr);

  int error = -1;
  EXPECT_EQ(msg_GetWarningText(nullptr, 0, &error), nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(msg_FreeWarningPair(nullptr), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
