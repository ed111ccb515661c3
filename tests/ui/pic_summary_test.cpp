// The settings summary on the sample printer: the six entries and their tooltips over the summary icons, a failed
// item, and the option-icon providers by value and orientation. Print build.
#include <cstring>
#include <string>

#include "settings/option_lists.h"
#include "settings/setting_dictionary.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/page_tables.h"
#include "ui/core/pic_preview.h"
#include "ui/core/pic_summary.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "win/commctrl.h"

namespace { namespace MIREL_UNITY_ID {

std::string Narrow(const WCHAR* text) { return uitest::Utf8(text); }

// The base fixture supplies page_ and state_, and settings_ and printerData_ are the two stores of
// that page. Tests write settings straight into these stores and then call the summary code on the
// same page, so a value takes effect without passing through a control.
class SettingsSummary : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    // The base set-up comes first because the store lookup below needs page_, which belongs to it.
    uitest::SheetOnSample::SetUp();
    ASSERT_TRUE(sheet_GetSettingsStores(page_, &settings_, &printerData_));
  }
  void TearDown() override
  {
    // Tests that never call pic_InitSummaryTooltips end here too, so the free has to answer 1
    // without a tooltip set-up as well. It runs before the base tear-down, while state_ can still
    // be used.
    EXPECT_EQ(pic_FreeSummaryTooltips(state_), 1);
    EXPECT_EQ(state_->summary, nullptr);
    uitest::SheetOnSample::TearDown();
  }

  // ASSERT_TRUE leaves only this helper: after a failed write the test is marked as failed, but
  // its body runs on.
  void Write(WORD id, LONG value) { ASSERT_TRUE(ui_WriteSettingOwnType(settings_, printerData_, id, value)) << id; }
  void WriteStamp(const char16_t* name)
  {
    // The size is in bytes and counts the terminator: 下書き has 3 characters, so it is (3 + 1) * 2 =
    // 8.
    ASSERT_EQ(ddm_SetSettingArgs(settings_, printerData_, 297, DDM_WSTR,
                                 static_cast<LONG>((std::char_traits<char16_t>::length(name) + 1) * 2), name),
              0);
  }

  ItemContext Context()
  {
    ItemContext context{};
    context.pageWindow = page_;
    context.pageKind = PAGE_KIND_SHEET;
    context.settings = settings_;
    context.printerData = printerData_;
    return context;
  }

  void* settings_ = nullptr;
  void* printerData_ = nullptr;
};

TEST_F(SettingsSummary, EntriesFollowTheSettings)
{
  // Setting 7 feeds entry 0, the stamp name in 297 feeds entry 3 and 448 feeds entry 5.
  Write(7, 2);
  Write(332, 1);
  Write(448, 2);
  WriteStamp(u"下書き");
  SummaryRecord record{};
  ASSERT_EQ(pic_BuildSummaryEntries(page_, settings_, &record), 1);
  struct Case {
    DWORD shown;
    const char* text;
  };
  const Case expected[SUMMARY_ENTRY_COUNT] = {
      {1, "印刷の向き: 横"},
      {0, ""},  // the sample's jobs are fax jobs: no collate entry
      {1, "バナーシート: 表面"},
      {1, "スタンプ: 下書き"},  // a stamp without annotation
      {0, ""},
      {1, "折り: 二つ折り"},
  };
  for (int n = 0; n < SUMMARY_ENTRY_COUNT; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(record.entries[n].shown, expected[n].shown);
    EXPECT_EQ(Narrow(record.entries[n].text), expected[n].text);
  }

  // Two items of one entry are joined; an annotation flag adds its fixed item.
  Write(1297, 1);
  Write(320, 1);
  // The record of the first build is used again, so entry 3 must be written afresh; appending to
  // its old text would name the stamp twice.
  ASSERT_EQ(pic_BuildSummaryEntries(page_, settings_, &record), 1);
  EXPECT_EQ(Narrow(record.entries[3].text), "スタンプ: 下書き, ヘッダー/フッター: On");
  EXPECT_EQ(record.entries[4].shown, 0u) << "staple positions other than 9 and 10 are not summarised";
}

TEST_F(SettingsSummary, FailedItemEmptiesItsEntryAndStopsTheBuild)
{
  Write(448, 2);
  SummaryRecord record{};
  // This build fills entry 5, and the failing build below gets the same record. Entry 5 would come
  // back empty if that build cleared the whole record before it started.
  ASSERT_EQ(pic_BuildSummaryEntries(page_, settings_, &record), 1);
  ASSERT_EQ(record.entries[5].shown, 1u);
  // A value the binding's option list does not hold: entry 0 cannot name it.
  Write(437, 9);
  EXPECT_EQ(pic_BuildSummaryEntries(page_, settings_, &record), 0);
  EXPECT_EQ(record.entries[0].shown, 0u);
  EXPECT_EQ(Narrow(record.entries[0].text), "");
  EXPECT_EQ(Narrow(record.entries[5].text), "折り: 二つ折り") << "later entries keep their texts";
  EXPECT_EQ(pic_BuildSummaryEntries(page_, settings_, nullptr), 0);

  WCHAR text[SUMMARY_TEXT_CHARS] = {};
  EXPECT_EQ(pic_AppendSettingText(page_, 7, 0, text, 9), 0) << "no option of that value";
  // The label comes from the string argument and the option's name from setting 7, hence a stamp
  // label before 縦. The exact match also shows that the refused call above left text empty, since
  // this call appends.
  EXPECT_EQ(pic_AppendSettingText(page_, 7, SUMMARY_STRING_STAMP, text, 1), 1);
  EXPECT_EQ(Narrow(text), "スタンプ: 縦");
}

TEST_F(SettingsSummary, AppendedTextsStopAt255Characters)
{
  WCHAR text[SUMMARY_TEXT_CHARS] = {};
  // This leaves room for 4 characters and the terminator, which the zeroed array already holds. Of
  // 印刷の向き: 縦 the first 4 characters fit, and the cut append still returns 1. No separator is put
  // between the old text and the new.
  for (int i = 0; i < SUMMARY_TEXT_CHARS - 5; ++i) text[i] = u'x';
  ASSERT_EQ(pic_AppendSettingText(page_, 7, 0, text, 1), 1);
  EXPECT_EQ(std::char_traits<char16_t>::length(text), static_cast<size_t>(SUMMARY_TEXT_CHARS - 1));
  EXPECT_EQ(Narrow(text + SUMMARY_TEXT_CHARS - 5), "印刷の向");
}

TEST_F(SettingsSummary, TooltipsLieOverTheShownIcons)
{
  // A child window finds its id in the menu argument, so this plain static control passes for the
  // preview. Its place at 20, 10 keeps the expected rectangles from matching by chance at the
  // page's origin.
  HWND control = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 20, 10, 180, 130, page_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(PREVIEW_CONTROL)), nullptr, nullptr);
  ASSERT_NE(control, nullptr);
  Write(448, 2);
  ItemContext context = Context();
  // Initialising comes before updating: it makes the record and the tooltip window with its tools,
  // and the update then gives the tools their texts and rectangles. Hidden entries keep a tool as
  // well, with an empty rectangle, so the count is that of the entries.
  ASSERT_EQ(pic_InitSummaryTooltips(&context), 1);
  HWND tip = sheet_GetTooltipWindow(state_, PAGE_KIND_SHEET);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), SUMMARY_ENTRY_COUNT);
  ASSERT_EQ(pic_UpdateSummaryTooltips(&context, PREVIEW_CONTROL), 1);

  RECT base{};
  ASSERT_TRUE(GetWindowRect(control, &base));
  POINT origin{base.left, base.top};
  // Tool rectangles are in client coordinates of the tool's window, page_, while GetWindowRect
  // answers in screen coordinates.
  MapWindowPoints(nullptr, page_, &origin, 1);
  struct Case {
    int entry;
    bool shown;
    const char* text;
  };
  const Case cases[] = {
      {0, true, "印刷の向き: 縦"}, {1, false, ""}, {2, false, ""}, {5, true, "折り: 二つ折り"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    WCHAR text[SUMMARY_TEXT_CHARS] = {};
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // The tooltip finds a tool by window and id together, and copies the text to lpszText, which
    // must therefore point to a buffer.
    tool.hwnd = page_;
    tool.uId = SUMMARY_FIRST_TOOL + static_cast<UINT>(c.entry);
    tool.lpszText = text;
    ASSERT_NE(SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)), 0);
    EXPECT_EQ(Narrow(text), c.text);
    if (!c.shown) {
      EXPECT_TRUE(IsRectEmpty(&tool.rect));
      continue;
    }
    // Icons run down columns of four, 34 pixels apart across and 32 down. Entry 5 is in column 5 /
    // 4 = 1 and row 5 % 4 = 1, so it starts at origin.x + 36 and origin.y + 32.
    EXPECT_EQ(tool.rect.left, origin.x + (c.entry / 4) * 34 + 2);
    EXPECT_EQ(tool.rect.top, origin.y + (c.entry % 4) * 32);
    EXPECT_EQ(tool.rect.right - tool.rect.left, 32);
    EXPECT_EQ(tool.rect.bottom - tool.rect.top, 32);
  }
  // A second initialisation keeps the record and the window.
  SummaryRecord* record = state_->summary;
  ASSERT_EQ(pic_InitSummaryTooltips(&context), 1);
  EXPECT_EQ(state_->summary, record);
  EXPECT_EQ(sheet_GetTooltipWindow(state_, PAGE_KIND_SHEET), tip);
}

using Provider = LONG (*)(LONG, const OptionItem*, void*, void*);

TEST_F(SettingsSummary, OptionIconsByValueAndOrientation)
{
  struct Case {
    const char* name;
    Provider provider;
    LONG orientation;
    LONG pagesPerSheet;
    LONG setting445;
    LONG value;
    LONG icon;
  };
  const Case cases[] = {
      {"punch 5 in landscape", pic_GetPunchIcon, 2, 1, 0, 5, 2422},
      {"punch 5 in portrait", pic_GetPunchIcon, 1, 1, 0, 5, 2421},
      {"punch 2 with 445 = 2", pic_GetPunchIcon, 1, 1, 2, 2, 2414},
      {"punch 2 with 445 = 1 takes the third column", pic_GetPunchIcon, 1, 1, 1, 2, 2418},
      {"punch 6 is no option", pic_GetPunchIcon, 1, 1, 0, 6, 0},
      {"duplex, 2-up portrait uses the landscape column", pic_GetDuplexIcon, 1, 2, 0, 1, 2405},
      {"duplex, 1-up portrait", pic_GetDuplexIcon, 1, 1, 0, 1, 2354},
      {"duplex, 2-up landscape turns back", pic_GetDuplexIcon, 2, 2, 0, 3, 2356},
      {"pages per sheet 2 in landscape", pic_GetPagesPerSheetIcon, 2, 1, 0, 2, 2359},
      {"pages per sheet 1 in landscape", pic_GetPagesPerSheetIcon, 2, 1, 0, 1, 2357},
      {"pages per sheet with orientation 3", pic_GetPagesPerSheetIcon, 3, 1, 0, 2, 0},
      {"page order 0 has no icon", pic_GetPageOrderIcon, 1, 1, 0, 0, 0},
      {"page order 1 in landscape", pic_GetPageOrderIcon, 2, 1, 0, 1, 2371},
      {"colour mode 2", pic_GetColorModeIcon, 3, 1, 0, 2, 2378},
      {"setting 291 = 1 is not in the table", pic_GetSetting291Icon, 1, 1, 0, 1, 0},
      {"staple 9 in portrait", pic_GetStapleIcon, 1, 1, 0, 9, 2392},
      {"staple 15 in landscape", pic_GetStapleIcon, 2, 1, 0, 15, 2427},
      {"poster grid 1028", pic_GetPosterGridIcon, 1, 1, 0, 1028, 2381},
      {"448 = 6 in landscape", pic_GetSetting448Icon, 2, 1, 0, 6, 2432},
      {"448 = 4", pic_GetSetting448Icon, 2, 1, 0, 4, 2397},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stores outlive a case, so all three settings are written every time; otherwise a column
    // chosen by one case would carry over to the next.
    Write(7, c.orientation);
    Write(295, c.pagesPerSheet);
    Write(445, c.setting445);
    OptionItem option{};
    const LONG value = c.value;
    std::memcpy(option.value, &value, sizeof value);
    // Every provider gets the same id, 1018, whatever option it serves, so the icon has to follow
    // from the value and the settings. An icon of 0 means that there is none.
    EXPECT_EQ(c.provider(1018, &option, settings_, printerData_), c.icon);
  }
  OptionItem option{};
  // A null option, an id of 0 and null settings each give no icon.
  EXPECT_EQ(pic_GetColorModeIcon(1079, nullptr, settings_, printerData_), 0);
  EXPECT_EQ(pic_GetColorModeIcon(0, &option, settings_, printerData_), 0);
  EXPECT_EQ(pic_GetColorModeIcon(1079, &option, nullptr, printerData_), 0);

  for (LONG id : {1012, 1351, 1107, 1615, 1018, 1019, 1020, 1476, 1079, 1225}) EXPECT_EQ(ctl_IsIconListControl(id), 1);
  EXPECT_EQ(ctl_IsIconListControl(PREVIEW_CONTROL), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
