// The layout preview composer: the layers each layout chooses for a snapshot, recorded by a stand-in loader with
// their ids and positions, the summary icons of fax and other jobs, the index steps, the layer table's blocks,
// and the snapshot read from the sample printer's settings. Built into the tests of both user-interface builds.
#include <filesystem>
#include <string>
#include <vector>

#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/page_engine.h"
#include "ui/core/pic_preview.h"
#include "ui/core/pic_summary.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/setting_io.h"
#include "win/ui_driver.h"

namespace { namespace MIREL_UNITY_ID {

struct Layer {
  LONG id;
  int x;
  int y;
  bool operator==(const Layer&) const = default;
};

std::string Describe(const std::vector<Layer>& layers)
{
  std::string text;
  for (const Layer& l : layers) text += std::to_string(l.id) + "@" + std::to_string(l.x) + "," + std::to_string(l.y) + " ";
  return text;
}

// What the stand-in loader was handed; a bitmap id it is told is missing fails as a missing resource would.
std::vector<Layer> g_loaded;
int g_loaderCalls = 0;
LONG g_missingId = 0;

int RecordingLoader(HMODULE, HWND control, const LayerChoice* choices, LONG count, PreviewLayer** layers, HPALETTE*)
{
  ++g_loaderCalls;
  *layers = nullptr;
  int result = control != nullptr ? PIC_OK : PIC_FAILED;
  for (LONG i = 0; i < count; ++i) {
    if (choices[i].bitmapId == 0) continue;
    if (choices[i].bitmapId == g_missingId) {
      result = PIC_MISSING;
      continue;
    }
    g_loaded.push_back({choices[i].bitmapId, choices[i].x, choices[i].y});
  }
  return result;
}

// A plain 1-up portrait job without duplex, finishing or stamps.
PreviewSnapshot Plain()
{
  PreviewSnapshot s{};
  s.orientation = 1;
  s.duplex = 1;
  s.pagesPerSheet = 1;
  s.posterGrid = 514;
  s.sheetDirection = 1;
  return s;
}

// Sets the pages per sheet with the sheet direction it gives.
void Nup(PreviewSnapshot& s, WORD pages, WORD order)
{
  s.pagesPerSheet = pages;
  s.pageOrder = order;
  const bool turns = pages != 1 && pages != 4 && pages != 16;
  s.sheetDirection = (s.orientation != 1) != turns ? 2 : 1;
}

class LayoutPreview : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    uitest::SheetOnSample::SetUp();
    control_ = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 180, 130, page_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(PREVIEW_CONTROL)), nullptr, nullptr);
    ASSERT_NE(control_, nullptr);
    g_loaded.clear();
    g_loaderCalls = 0;
    g_missingId = 0;
  }

  HWND control_ = nullptr;
};

TEST_F(LayoutPreview, ComposesTheLayersOfEachLayout)
{
  // The sample is a fax model: its jobs show the orientation icon alone among these summary icons.
  constexpr Layer kIcon{7856, 2, 0};
  struct Case {
    const char* name;
    void (*change)(PreviewSnapshot&);
    int result;
    std::vector<Layer> layers;
  };
  const Case cases[] = {
      {"1-up portrait", [](PreviewSnapshot&) {}, PIC_OK,
       {{7000, 95, 15}, {7002, 104, 24}, {7126, 104, 24}, kIcon}},
      {"2-up portrait turns the sheet", [](PreviewSnapshot& s) { Nup(s, 2, 1); }, PIC_OK,
       {{7001, 87, 27}, {7006, 96, 36}, {7130, 96, 36}, kIcon}},
      {"2-up without its page order", [](PreviewSnapshot& s) { Nup(s, 2, 0); }, PIC_BAD_ARGUMENTS, {}},
      {"32-up adds the page order", [](PreviewSnapshot& s) { Nup(s, 32, 4); }, PIC_OK,
       {{7001, 87, 27}, {7118, 96, 36}, {7162, 96, 36}, {7174, 96, 36}, kIcon}},
      {"poster 259 is the normal layout with the strip",
       [](PreviewSnapshot& s) {
         s.layout = 1;
         s.posterGrid = 259;
       },
       PIC_OK, {{7000, 95, 15}, {7002, 104, 24}, {7126, 104, 24}, {7721, 93, 14}, kIcon}},
      {"poster 260 in landscape",
       [](PreviewSnapshot& s) {
         s.layout = 1;
         s.posterGrid = 260;
         s.orientation = 2;
         s.sheetDirection = 2;
       },
       PIC_OK, {{7001, 87, 27}, {7004, 96, 36}, {7128, 96, 36}, {7724, 86, 28}, {7860, 2, 0}}},
      {"poster 260 with 1285 shows nothing",
       [](PreviewSnapshot& s) {
         s.layout = 1;
         s.posterGrid = 260;
         s.setting1285 = 1;
       },
       PIC_BAD_ARGUMENTS, {}},
      {"poster 2 x 2 in colour", [](PreviewSnapshot& s) { s.layout = 1; }, PIC_OK, {{7707, 93, 14}, kIcon}},
      {"poster 2 x 2 with 1285",
       [](PreviewSnapshot& s) {
         s.layout = 1;
         s.setting1285 = 1;
       },
       PIC_OK, {{7707, 93, 14}, {7726, 94, 15}, kIcon}},
      {"poster in colour mode 1 takes the first sixteen",
       [](PreviewSnapshot& s) {
         s.layout = 1;
         s.colorMode = 1;
       },
       PIC_OK, {{7691, 93, 14}, kIcon}},
      {"binding 4 gives no picture", [](PreviewSnapshot& s) { s.binding = 4; }, PIC_BAD_ARGUMENTS, {}},
      {"binding 3 sets the binding bit", [](PreviewSnapshot& s) { s.binding = 3; }, PIC_OK,
       {{7000, 95, 15}, {7003, 104, 24}, {7127, 104, 101}, {7859, 2, 0}}},
      {"colour mode 1 drops the colour layers",
       [](PreviewSnapshot& s) {
         s.colorMode = 1;
         s.duplex = 2;
       },
       PIC_OK, {{7000, 95, 15}, {7002, 104, 24}, {7202, 104, 24}, {7495, 156, 7}, kIcon}},
      {"duplex 2, portrait 1-up, staple 5 adds the side bit",
       [](PreviewSnapshot& s) {
         s.duplex = 2;
         s.staplePosition = 5;
       },
       PIC_OK,
       {{7000, 95, 15}, {7002, 104, 24}, {7126, 104, 24}, {7204, 104, 24}, {7380, 104, 24}, {7496, 95, 7},
        {7511, 97, 49}, kIcon}},
      {"duplex 2 on a turned sheet, staple 5 adds no side bit",
       [](PreviewSnapshot& s) {
         Nup(s, 2, 1);
         s.duplex = 2;
         s.staplePosition = 5;
       },
       PIC_OK,
       {{7001, 87, 27}, {7006, 96, 36}, {7130, 96, 36}, {7210, 96, 36}, {7136, 96, 36}, {7497, 79, 88},
        {7512, 89, 61}, kIcon}},
      {"duplex colour entry left empty adds nothing",
       [](PreviewSnapshot& s) {
         s.duplex = 2;
         s.staplePosition = 5;
         s.binding = 3;
       },
       PIC_OK,
       {{7000, 95, 15}, {7003, 104, 24}, {7127, 104, 101}, {7205, 104, 24}, {7496, 95, 7}, {7511, 97, 49},
        {7859, 2, 0}}},
      {"staple position 16 is outside the table", [](PreviewSnapshot& s) { s.staplePosition = 16; },
       PIC_BAD_ARGUMENTS, {}},
      {"punch 3 with setting 445 = 0", [](PreviewSnapshot& s) { s.punchPosition = 3; }, PIC_OK,
       {{7000, 95, 15}, {7002, 104, 24}, {7126, 104, 24}, {7521, 163, 50}, kIcon}},
      {"punch with setting 445 = 3", [](PreviewSnapshot& s) {
         s.punchPosition = 1;
         s.setting445 = 3;
       },
       PIC_BAD_ARGUMENTS, {}},
      {"booklet at 4-up: the back sheet moved, the front in place (print build)",
       [](PreviewSnapshot& s) {
         s.layout = 2;
         s.setting446 = 1;
         Nup(s, 4, 3);
       },
       PIC_OK,
#if defined(MIREL_BUILD_PRINT)
       {{7545, 135, 42}, {7561, 139, 51}, {7673, 139, 51}, {7545, 100, 13}, {7561, 104, 22}, {7673, 104, 22},
        {7593, 104, 19}, kIcon}},
#else
       // The fax build's booklet has one sheet whatever the pages per sheet.
       {{7533, 135, 42}, {7541, 100, 13}, {7657, 104, 22}, kIcon}},
#endif
      {"booklet at 1-up with the joint",
       [](PreviewSnapshot& s) {
         s.layout = 2;
         s.setting446 = 1;
         s.jointFlag = 1;
         s.binding = 2;
       },
       PIC_OK,
       {{7533, 135, 42}, {7537, 133, 65}, {7541, 100, 13}, {7549, 104, 22}, {7658, 104, 56}, {7537, 98, 36},
        {7858, 2, 0}}},
      {"booklet at 1-up, binding 1 in portrait: the empty binding entry adds nothing",
       [](PreviewSnapshot& s) {
         s.layout = 2;
         s.binding = 1;
       },
       PIC_OK, {{7541, 100, 13}, {7657, 104, 22}, {7857, 2, 0}}},
      {"an unknown layout", [](PreviewSnapshot& s) { s.layout = 3; }, PIC_READ_FAILED, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_loaded.clear();
    g_loaderCalls = 0;
    PreviewSnapshot s = Plain();
    c.change(s);
    PreviewLayer* layers = reinterpret_cast<PreviewLayer*>(1);
    EXPECT_EQ(pic_ComposeLayoutPreviewWith(nullptr, page_, PREVIEW_CONTROL, &layers, nullptr, &s, RecordingLoader),
              c.result);
    EXPECT_EQ(layers, nullptr);
    EXPECT_EQ(g_loaderCalls, c.result == PIC_OK ? 1 : 0) << "a failed composition loads nothing";
    EXPECT_EQ(g_loaded, c.layers) << Describe(g_loaded);
  }
}

TEST_F(LayoutPreview, OneMissingBitmapFailsTheWholePicture)
{
  PreviewSnapshot s = Plain();
  g_missingId = 7126;
  PreviewLayer* layers = nullptr;
  EXPECT_EQ(pic_ComposeLayoutPreviewWith(nullptr, page_, PREVIEW_CONTROL, &layers, nullptr, &s, RecordingLoader),
            PIC_MISSING);
  EXPECT_EQ(layers, nullptr);
  // Without the control nothing is composed.
  EXPECT_EQ(pic_ComposeLayoutPreviewWith(nullptr, page_, 4711, &layers, nullptr, &s, RecordingLoader), PIC_FAILED);
  EXPECT_EQ(g_loaderCalls, 1);
}

TEST_F(LayoutPreview, SummaryIconsOfFaxAndOtherJobs)
{
  struct Case {
    const char* name;
    int fax;
    int extended;
    void (*change)(PreviewSnapshot&);
    int result;
    std::vector<Layer> layers;
  };
  auto everything = [](PreviewSnapshot& s) {
    s.collate = 1;
    s.setting458 = 1;
    s.setting448 = 2;
    s.setting450 = 1;
  };
  const Case cases[] = {
      {"fax job: no collate, finishing or 448 icon", 1, 0, everything, 0, {{7856, 2, 0}}},
      {"other job: all three", 0, 0, everything, 0, {{7856, 2, 0}, {7865, 2, 32}, {7873, 2, 64}, {7949, 36, 32}}},
      {"nothing finishing-related selects the empty entry", 0, 0, [](PreviewSnapshot&) {}, 0,
       {{7856, 2, 0}, {7864, 2, 32}}},
      {"setting 458 above 2 answers 1", 0, 0, [](PreviewSnapshot& s) { s.setting458 = 3; }, 1,
       {{7856, 2, 0}, {7864, 2, 32}}},
      {"finishing 1313 with 441 = 1", 0, 0,
       [](PreviewSnapshot& s) {
         s.setting1313 = 1;
         s.setting441 = 1;
         s.setting332 = 2;
       },
       0, {{7856, 2, 0}, {7864, 2, 32}, {7888, 2, 64}}},
      {"extended finishing: 404 on without 1340", 0, 1,
       [](PreviewSnapshot& s) {
         s.setting1313 = 1;
         s.setting404 = 1;
       },
       0, {{7856, 2, 0}, {7864, 2, 32}, {7900, 2, 64}}},
      {"extended finishing refuses 405 = 2", 0, 1, [](PreviewSnapshot& s) { s.setting405 = 2; }, 1,
       {{7856, 2, 0}, {7864, 2, 32}}},
      {"stamp, annotation and 339", 1, 0,
       [](PreviewSnapshot& s) {
         s.stampName = u"Draft";
         s.annotationFlag = 1;
         s.setting339 = 1;
       },
       0, {{7856, 2, 0}, {7872, 2, 96}}},
      {"an empty stamp name is no stamp", 1, 0, [](PreviewSnapshot& s) { s.stampName = u""; }, 0, {{7856, 2, 0}}},
      {"staple 9 in landscape shows the staple-and-punch icon", 1, 0,
       [](PreviewSnapshot& s) {
         s.orientation = 2;
         s.staplePosition = 9;
       },
       0, {{7860, 2, 0}, {7945, 36, 0}}},
      {"448 = 6 takes 449", 0, 0,
       [](PreviewSnapshot& s) {
         s.setting448 = 6;
         s.setting449 = 1;
       },
       0, {{7856, 2, 0}, {7864, 2, 32}, {7944, 36, 0}, {7947, 36, 32}}},
      {"448 = 7 answers 1", 0, 0, [](PreviewSnapshot& s) { s.setting448 = 7; }, 1, {{7856, 2, 0}, {7864, 2, 32}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewSnapshot s = Plain();
    c.change(s);
    LayerChoice list[PREVIEW_MAX_CANDIDATES] = {};
    WORD count = 0;
    EXPECT_EQ(pic_AddSummaryIconsFor(&s, list, &count, c.fax, c.extended), c.result);
    std::vector<Layer> added;
    for (WORD i = 0; i < count; ++i) added.push_back({list[i].bitmapId, list[i].x, list[i].y});
    EXPECT_EQ(added, c.layers) << Describe(added);
  }
  // The sample printer is a fax model: its page gives the fax job's icons, and a window without stores answers 1.
  PreviewSnapshot s = Plain();
  everything(s);
  LayerChoice list[PREVIEW_MAX_CANDIDATES] = {};
  WORD count = 0;
  EXPECT_EQ(pic_AddSummaryIcons(&s, list, &count, page_), 0);
  EXPECT_EQ(count, 1);
  HWND bare = uitest::MakeWindow(u"bare", nullptr);
  count = 0;
  EXPECT_EQ(pic_AddSummaryIcons(&s, list, &count, bare), 1);
  EXPECT_EQ(count, 0);
  DestroyWindow(bare);
}

TEST(PreviewIndexSteps, BitsAndDomains)
{
  struct Case {
    const char* name;
    PreviewIndexStep step;
    WORD orientation, pages, setting294, order, binding;
    int result;
    WORD index;  // from a start of 1
  };
  const Case cases[] = {
      {"T at 1-up, landscape", pic_AddOrientationBit, 2, 1, 0, 0, 0, 0, 3},
      {"T at 2-up, portrait", pic_AddOrientationBit, 1, 2, 0, 0, 0, 0, 3},
      {"T at 2-up, portrait, 294 = 2", pic_AddOrientationBit, 1, 2, 2, 0, 0, 0, 2},
      {"T at 4-up, landscape, 294 = 1", pic_AddOrientationBit, 2, 4, 1, 0, 0, 0, 2},
      {"T at 3-up", pic_AddOrientationBit, 1, 3, 0, 0, 0, 1, 2},
      {"T' at 2-up inverts T", pic_AddNupOrientationBit, 1, 2, 0, 0, 0, 0, 2},
      {"T' at 32-up keeps T", pic_AddNupOrientationBit, 1, 32, 0, 0, 0, 0, 3},
      {"O at 1-up leaves the index", pic_AddNupOrderBits, 1, 1, 0, 0, 0, 0, 1},
      {"O at 2-up, order 2", pic_AddNupOrderBits, 1, 2, 0, 2, 0, 0, 3},
      {"O at 4-up, order 6", pic_AddNupOrderBits, 1, 4, 0, 6, 0, 0, 7},
      {"O at 4-up, order 2", pic_AddNupOrderBits, 1, 4, 0, 2, 0, 1, 4},
      {"B = 1 at 1-up, landscape", pic_AddBindingBit, 2, 1, 0, 0, 1, 0, 3},
      {"B = 1 at 2-up, portrait, 294 = 2", pic_AddBindingBit, 1, 2, 2, 0, 1, 0, 3},
      {"B = 2 at 2-up, landscape, 294 = 0", pic_AddBindingBit, 2, 2, 0, 0, 2, 0, 2},
      {"B = 5", pic_AddBindingBit, 1, 1, 0, 0, 5, 1, 2},
      {"R with 294 = 2 in portrait", pic_AddSetting294Bit, 1, 2, 2, 0, 0, 0, 3},
      {"R with 294 = 3", pic_AddSetting294Bit, 1, 2, 3, 0, 0, 1, 2},
      {"L with orientation 3", pic_AddLandscapeBit, 3, 1, 0, 0, 0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewSnapshot s = Plain();
    s.orientation = c.orientation;
    s.pagesPerSheet = c.pages;
    s.setting294 = c.setting294;
    s.pageOrder = c.order;
    s.binding = c.binding;
    WORD index = 1;
    EXPECT_EQ(c.step(&s, &index), c.result);
    EXPECT_EQ(index, c.index);
  }
}

TEST(PreviewLayerTable, BlocksAndTellingRows)
{
  struct Case {
    PreviewBlock block;
    size_t size;
    LONG first;
    LONG last;
  };
  const Case cases[] = {
      {PreviewBlock::Sheet, 2, 7000, 7001},          {PreviewBlock::Grid1, 4, 7002, 7005},
      {PreviewBlock::Grid2, 16, 7006, 7021},         {PreviewBlock::Grid4To16, 96, 7022, 7117},
      {PreviewBlock::Grid32, 8, 7118, 7125},         {PreviewBlock::ColorN, 40, 7130, 7169},
      {PreviewBlock::Order32, 32, 7170, 7201},       {PreviewBlock::Duplex1, 16, 7202, 7297},
      {PreviewBlock::DuplexN, 160, 7210, 7377},      {PreviewBlock::DuplexColorN, 160, 7136, 7494},
      {PreviewBlock::DuplexEdge, 8, 7495, 7502},     {PreviewBlock::Staple, 26, 7503, 7509},
      {PreviewBlock::Punch, 24, 7521, 7532},
#if defined(MIREL_BUILD_PRINT)
      {PreviewBlock::BookletSheet, 8, 7541, 7548},   {PreviewBlock::BookletBinding, 32, 0, 7576},
      {PreviewBlock::BookletColor, 32, 7657, 7688},  {PreviewBlock::BookletOrder2, 16, 7577, 7592},
      {PreviewBlock::BookletOrder8, 32, 7625, 7656},
#else
      {PreviewBlock::BookletSheet, 4, 7541, 7544},   {PreviewBlock::BookletBinding, 8, 0, 7552},
      {PreviewBlock::BookletColor, 8, 7657, 7664},
#endif
      {PreviewBlock::Poster, 32, 7689, 7720},        {PreviewBlock::Poster1285, 8, 7725, 7732},
      {PreviewBlock::SummaryFinishing, 18, 0, 7889}, {PreviewBlock::SummaryFinishingEx, 72, 0, 7943},
      {PreviewBlock::SummaryStamp, 8, 0, 7872},      {PreviewBlock::Summary448, 10, 7946, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.block));
    const auto block = pic_GetLayerBlock(c.block);
    ASSERT_EQ(block.size(), c.size);
    EXPECT_EQ(block.front().bitmapId, c.first);
    EXPECT_EQ(block.back().bitmapId, c.last);
  }
  const auto grid = pic_GetLayerBlock(PreviewBlock::Grid1);
  EXPECT_EQ(grid[3].x, 96);
  EXPECT_EQ(grid[3].y, 36);
  const auto staple = pic_GetLayerBlock(PreviewBlock::Staple);
  EXPECT_EQ(staple[0].x, 97);
  EXPECT_EQ(staple[0].y, 35);
  for (size_t empty : {19, 20, 23, 24}) EXPECT_EQ(staple[empty].bitmapId, 0) << empty;
  const auto punch = pic_GetLayerBlock(PreviewBlock::Punch);
  EXPECT_EQ(punch[12].bitmapId, 7521);
  EXPECT_EQ(punch[12].x, 163);
  EXPECT_EQ(punch[12].y, 50);
  const auto plain = pic_GetLayerBlock(PreviewBlock::SummaryFinishing);
  const auto extended = pic_GetLayerBlock(PreviewBlock::SummaryFinishingEx);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(plain[i].bitmapId, extended[i].bitmapId) << i;
  EXPECT_TRUE(pic_GetLayerBlock(PreviewBlock::Count).empty());
#if defined(MIREL_BUILD_FAX)
  EXPECT_TRUE(pic_GetLayerBlock(PreviewBlock::BookletOrder4).empty()) << "the fax build has no N-up booklet";
#endif
}

TEST_F(LayoutPreview, SnapshotFollowsTheSettings)
{
  void* settings = nullptr;
  void* printerData = nullptr;
  ASSERT_TRUE(sheet_GetSettingsStores(page_, &settings, &printerData));
  ASSERT_TRUE(ui_WriteSettingOwnType(settings, printerData, 7, 2));
  ASSERT_TRUE(ui_WriteSettingOwnType(settings, printerData, 295, 2));
  ASSERT_TRUE(ui_WriteSettingOwnType(settings, printerData, 18, 2));
  ASSERT_TRUE(ui_WriteSettingOwnType(settings, printerData, 1299, 1));
  PreviewSnapshot s{};
  ASSERT_EQ(pic_TakePreviewSnapshot(settings, page_, &s), PREVIEW_READ_OK);
  EXPECT_EQ(s.orientation, 2);
  EXPECT_EQ(s.pagesPerSheet, 2);
  EXPECT_EQ(s.sheetDirection, 1) << "landscape 2-up turns the sheet back upright";
  EXPECT_EQ(s.collate, 0) << "the flag is on only for value 1";
  EXPECT_EQ(s.annotationFlag, 1u);
  ASSERT_NE(s.stampName, nullptr);

  HWND bare = uitest::MakeWindow(u"bare", nullptr);
  EXPECT_EQ(pic_TakePreviewSnapshot(settings, bare, &s), PREVIEW_READ_NO_STORES);
  LONG value = 77;
  EXPECT_EQ(pic_ReadPreviewSettingDirect(settings, bare, 7, &value), PREVIEW_READ_NO_STORES);
  EXPECT_EQ(value, 77);
  EXPECT_EQ(pic_TakePreviewSnapshot(nullptr, page_, &s), PREVIEW_READ_NO_STORES);

  PreviewLayer* layers = nullptr;
  EXPECT_EQ(pic_BuildLayoutPreview(nullptr, page_, PREVIEW_CONTROL, &layers, nullptr), PIC_BAD_ARGUMENTS);
  EXPECT_EQ(pic_BuildLayoutPreview(sys_GetResourceModule(), bare, PREVIEW_CONTROL, &layers, nullptr), PIC_FAILED);
  DestroyWindow(bare);
}

TEST_F(LayoutPreview, PreviewItemDrawsTheSampleSettings)
{
  // The page as the dialog template leaves it: the placeholder where the preview goes.
  DestroyWindow(control_);
  ASSERT_TRUE(MoveWindow(page_, 0, 0, 320, 220, FALSE));
  HWND placeholder = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 10, 10, 190, 140, page_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(PREVIEW_PLACEHOLDER)), nullptr,
                                     nullptr);
  ASSERT_NE(placeholder, nullptr);
  ShowWindow(page_, SW_SHOW);
  static const PageItemRecord item = {PREVIEW_CONTROL, 0, nullptr, CTL_CLASS_PICTURE, pic_LayoutPreviewItemProc,
                               &PIC_LAYOUT_PREVIEW_SPEC, PAGE_NONE, PAGE_NONE, nullptr};
  ItemContext context{};
  ASSERT_TRUE(sheet_InitItemContext(&context, page_, nullptr, 0, WM_INITDIALOG, PAGE_KIND_SHEET));
  EXPECT_EQ(pic_LayoutPreviewItemProc(&context, WM_INITDIALOG, 0, 0, &item, item.classData), 0);
  HWND preview = GetDlgItem(page_, PREVIEW_CONTROL);
  ASSERT_NE(preview, nullptr);
  EXPECT_NE(sheet_GetTooltipWindow(state_, PAGE_KIND_SHEET), nullptr);
  ASSERT_NE(state_->summary, nullptr);
  EXPECT_EQ(pic_LayoutPreviewItemProc(&context, PAGE_MSG_REFRESH, 0, 0, &item, item.classData), 0);
  EXPECT_EQ(state_->summary->entries[0].shown, 1u) << "the refresh rebuilt the summary";

  PreviewLayer* layers = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_EQ(pic_BuildLayoutPreview(sys_GetResourceModule(), page_, PREVIEW_CONTROL, &layers, &palette), PIC_OK);
  ASSERT_NE(layers, nullptr);
  const POINT places[] = {{95, 15}, {104, 24}, {104, 24}, {2, 0}};
  for (size_t i = 0; i < std::size(places); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(layers[i].bitmap, nullptr);
    EXPECT_EQ(layers[i].x, places[i].x);
    EXPECT_EQ(layers[i].y, places[i].y);
  }
  EXPECT_EQ(layers[std::size(places)].bitmap, nullptr);
  pic_FreeLayerList(layers);
  if (palette != nullptr) DeleteObject(palette);

  // The picture as a person would see it.
  const std::string drive = std::string(plat_GetRoot()) + "/c";
  std::filesystem::create_directories(drive);
  EXPECT_TRUE(plat_WriteWindowPng(page_, u"C:\\layout_preview.png"));
  RecordProperty("picture", drive + "/layout_preview.png");
  DestroyWindow(preview);
  EXPECT_EQ(pic_FreeSummaryTooltips(state_), 1);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
