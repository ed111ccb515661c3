// Setting pictures and icons: the colour-mode table, recolouring of the balance sample, picture conditions and
// their joins, the model's pictures on the sample printer, binding and page-16 icons, and the page-20 preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "settings/colour_adjust.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/pic_core.h"
#include "ui/core/pic_settings.h"
#include "win/gdi_raster.h"
#include "win/ui_driver.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using uitest::SheetOnSample;

// The function under test takes plain values, so no window or settings store is needed. An answer
// of 0 means that no picture exists for the combination.
TEST(SettingPictures, ColorModeTable)
{
  struct Case {
    LONG mode, s271, s390, s293;
    // The flag decides between otherwise equal rows: mode 0 with 1, 0, 3 gives 914 when it is set
    // and 915 when it is not.
    bool offered;
    UINT expected;
  };
  const Case cases[] = {
      {2, 1, 0, 3, false, 915},    // colour mode 2 without setting 293 = 2: the setting-293 table
      {2, 1032, 6, 2, false, 930},
      {2, 8, 4, 2, false, 942},
      {2, 264, 0, 2, false, 0},    // no colour-mode-2 table for 264
      {0, 1, 0, 3, true, 914},     // colour offered by the list
      {0, 1, 0, 3, false, 915},
      {3, 776, 9, 2, false, 1014},
      {0, 257, 1, 2, false, 0},    // the 257/513 table has no row 1
      {0, 1032, 2, 2, false, 948},
      {1, 0, 0, 0, false, 0},      // colour mode 1 with 271 = 0: no picture
      {1, 513, 0, 0, false, 901},
      {1, 1288, 0, 0, false, 902},
      {4, 1, 0, 2, false, 0},      // any other colour mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << " " << c.s271 << " " << c.s390 << " " << c.s293);
    EXPECT_EQ(pic_ColorModeBitmapId(c.mode, c.s271, c.s390, c.s293, c.offered), c.expected);
  }
}

// An 8-bit sample with `colours` entries: entry i has blue i, green 255 - i, red (i * 7) mod 256.
std::vector<BYTE> Sample(DWORD colours, WORD bits = 8)
{
  // The buffer is laid out as the header, four bytes per colour, then four bytes for the only
  // pixel row, since DIB rows are padded to a multiple of four. With 256 colours that is 40 + 1024
  // + 4 = 1068 bytes.
  std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + 4 * colours + 4);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = 1;
  h.biHeight = 1;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biClrUsed = colours;
  std::memcpy(dib.data(), &h, sizeof h);
  for (DWORD i = 0; i < colours; ++i) {
    // The fourth byte is not zero, so a recolouring that clears or overwrites it is noticed. Entry
    // 40, for example, is 40, 215, 24 (280 mod 256), 0x5A.
    const BYTE entry[4] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7), 0x5A};
    std::memcpy(dib.data() + sizeof h + 4 * i, entry, 4);
  }
  return dib;
}

// The index is not checked, so it must be below the number of colours the sample was made with.
const BYTE* Entry(const std::vector<BYTE>& dib, size_t i) { return dib.data() + sizeof(BITMAPINFOHEADER) + 4 * i; }
// The result points into the vector's own memory and holds only until the vector is resized or
// destroyed.
BITMAPINFO* Info(std::vector<BYTE>& dib) { return reinterpret_cast<BITMAPINFO*>(dib.data()); }

// The three ranges are written one after another into the same copy, each reading the source. A
// range that wrote outside its bounds would spoil the untouched entries or a neighbour's result.
TEST(SettingPictures, RecolouringFollowsEachRangeOwnValuesAndLeavesTheRestAlone)
{
  std::vector<BYTE> source = Sample(256);
  std::vector<BYTE> copy = source;
  struct Range {
    WORD first, last;
    SHORT brightness, saturation, contrast;
  };
  // The ranges meet without gap or overlap and both ends belong to them: 97 is the last entry of
  // the first and 98 the first of the second. Entries 0, 1 and those from 128 up belong to none.
  const Range ranges[] = {{2, 97, 40, 0, 0}, {98, 113, -30, 20, 10}, {114, 127, 0, 0, 60}};
  for (const Range& r : ranges) {
    // The sixth value is the colour mode. It is 0 here, and the grey test below passes 1.
    ColorBalanceValues values{r.first, r.last, r.brightness, r.saturation, r.contrast, 0, 0};
    ASSERT_EQ(pic_RecolorPaletteRange(&values, Info(copy), 256, Info(source), 256), PIC_OK);
  }
  // These indices lie on both sides of 2 to 127, and all four bytes are compared.
  for (size_t i : {0, 1, 128, 200, 255}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::memcmp(Entry(copy, i), Entry(source, i), 4), 0);
  }
  for (const Range& r : ranges) {
    ColorAdjustMatrix matrix{};
    // The expected colours come from the same matrix helpers, so this checks that each range gets
    // its own three values and reads the source entry. It does not check the matrix arithmetic
    // itself.
    ASSERT_EQ(util_BuildColorAdjustMatrix(&matrix, r.brightness, r.saturation, r.contrast), 0);
    for (size_t i = r.first; i <= r.last; ++i) {
      SCOPED_TRACE(i);
      BYTE expected[3] = {};
      util_ApplyColorMatrix(&matrix, Entry(source, i), expected, 1);
      EXPECT_EQ(std::memcmp(Entry(copy, i), expected, 3), 0);
      EXPECT_EQ(Entry(copy, i)[3], 0x5A);  // the reserved byte stays
    }
  }
}

// The call with zero values comes first, because comparing the whole buffer needs a copy that
// nothing has recoloured yet.
TEST(SettingPictures, RecolouringInColourModeOneIsGreyAndZeroValuesChangeNothing)
{
  std::vector<BYTE> source = Sample(128);
  std::vector<BYTE> copy = source;
  // A table of 128 colours is the smallest that holds this range, as its last index is 127.
  ColorBalanceValues untouched{2, 127, 0, 0, 0, 0, 0};
  ASSERT_EQ(pic_RecolorPaletteRange(&untouched, Info(copy), 128, Info(source), 128), PIC_OK);
  EXPECT_EQ(copy, source);
  ColorBalanceValues grey{2, 127, 0, 90, 0, 1, 0};  // saturation is ignored in colour mode 1
  ASSERT_EQ(pic_RecolorPaletteRange(&grey, Info(copy), 128, Info(source), 128), PIC_OK);
  for (size_t i = 2; i <= 127; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Entry(copy, i)[0], Entry(copy, i)[1]);
    EXPECT_EQ(Entry(copy, i)[1], Entry(copy, i)[2]);
  }
  // Source entry 5 is 5, 250, 35. This rules out a grey made by just copying the blue byte over
  // the other two.
  EXPECT_NE(Entry(copy, 5)[0], Entry(source, 5)[0]);
}

// A refusal has to come before the first write, so the copy is compared with the source as well as
// the answer.
TEST(SettingPictures, RecolouringRefusesSamplesItCannotHold)
{
  struct Case {
    const char* name;
    DWORD colours;
    WORD bits;
    WORD last;
  };
  // The first two rows keep the range inside their table (60 of 64, 15 of 16), so the range cannot
  // be what refuses them. The 4-bit sample also has fewer than 128 colours. In the last row the
  // entries run from 0 to 127, so 128 is just one too far.
  const Case cases[] = {
      {"fewer than 128 colours", 64, 8, 60},
      {"4 bits", 16, 4, 15},
      {"range past the table", 128, 8, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> source = Sample(c.colours, c.bits);
    std::vector<BYTE> copy = source;
    // The brightness is not zero, so that an entry written in spite of the refusal would differ
    // from the source.
    ColorBalanceValues values{2, c.last, 50, 0, 0, 0, 0};
    EXPECT_EQ(pic_RecolorPaletteRange(&values, Info(copy), c.colours, Info(source), c.colours), PIC_BAD_ARGUMENTS);
    EXPECT_EQ(copy, source);
  }
}

// Answers of the conditions of a walk, by index.
struct Answers {
  // The answer for each condition: 0 when it holds, 1 when it fails, -1 when its setting cannot be
  // read.
  std::vector<int> values;
  // The indices in the order the walk asked for them, which shows the conditions it skipped.
  std::vector<size_t> asked;
};
// The walk hands the context back unchanged, so it must point to an Answers. The index is not
// checked against the prepared values, which therefore need one entry per condition.
int Answer(void* context, size_t index)
{
  auto* answers = static_cast<Answers*>(context);
  answers->asked.push_back(index);
  return answers->values[index];
}

// All eight combinations of three conditions are walked, with bit 0 for R1, bit 1 for R2 and bit 2
// for R3.
TEST(SettingPictures, ConditionJoinsDrawOnR1OrR2AndR3)
{
  // There is one join per condition. The 2 on R1 makes R2 its alternative, and the 3 on R3 closes
  // the set.
  const BYTE joins[] = {2, 0, 3};
  for (int bits = 0; bits < 8; ++bits) {
    const bool r1 = (bits & 1) != 0;
    const bool r2 = (bits & 2) != 0;
    const bool r3 = (bits & 4) != 0;
    SCOPED_TRACE(::testing::Message() << r1 << r2 << r3);
    // The answers are inverted because 0 stands for a condition that holds. For bits = 5, R1 and
    // R3 hold, the answers are 0, 1, 0 and the picture is drawn.
    Answers answers{{r1 ? 0 : 1, r2 ? 0 : 1, r3 ? 0 : 1}, {}};
    EXPECT_EQ(pic_WalkPictureConditions(joins, 3, &Answer, &answers), (r1 || r2) && r3 ? 1 : 0);
    // R3 is asked even when R1 holds, since it is required in addition to the alternatives. With
    // bits = 1 it is asked, fails, and the walk answers 0.
    if (r1) {
      EXPECT_EQ(answers.asked, (std::vector<size_t>{0, 2}));  // R2 is not asked once R1 holds
    }
  }
}

TEST(SettingPictures, ConditionWalkEdges)
{
  struct Case {
    const char* name;
    std::vector<BYTE> joins;
    std::vector<int> answers;
    int expected;
  };
  // In the fourth row condition 0 fails, the walk skips past the 3 that closes its set, and
  // conditions 2 and 3 then hold, so the answer is 1. Where no join closes the set, the place of
  // the failure counts: a failed last condition gives 0, but a failed first one followed by one
  // that holds gives 1. An unreadable setting is passed on as -1 and not treated as a failure.
  const Case cases[] = {
      {"no conditions", {}, {}, 1},
      {"all hold, none ends a set", {0, 0}, {0, 0}, 1},
      {"last fails", {0, 0}, {0, 1}, 0},
      {"first set fails, second holds", {0, 3, 0, 4}, {1, 0, 0, 0}, 1},
      {"alternatives run out while skipping", {2, 2}, {0, 0}, 1},
      {"unreadable setting", {0}, {-1}, -1},
      {"failed set without an end goes on", {0, 0}, {1, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answers answers{c.answers, {}};
    // For the row without conditions data() may be null, so the walk must go by the count of 0 and
    // not read the joins.
    EXPECT_EQ(pic_WalkPictureConditions(c.joins.data(), c.joins.size(), &Answer, &answers), c.expected);
  }
}

// The icon depends on the control as well as on both settings: 1 and 4 give 361 for control 1199
// but 372 for control 1205.
TEST(SettingPictures, BindingIcons)
{
  struct Case {
    LONG s437, s267, control;
    int found;
    UINT icon;
  };
  const Case cases[] = {
      {3, 4, 1199, 1, 996}, {1, 4, 1199, 1, 361}, {2, 1, 1199, 1, 999}, {0, 0, 1199, 1, 363},
      {1, 4, 1205, 1, 372}, {2, 4, 1205, 1, 366}, {3, 5, 1205, 1, 371}, {0, 9, 1199, 0, 0},
      {0, 1, 1508, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.s437 << " " << c.s267 << " " << c.control);
    UINT icon = 0;
    EXPECT_EQ(pic_GetBindingIconId(c.s437, c.s267, c.control, &icon), c.found);
    // The icon is compared only when one was found. The 0 in the other rows is filler and makes no
    // promise about the output.
    if (c.found == 1) {
      EXPECT_EQ(icon, c.icon);
    }
  }
}

// The calculation runs in three steps: the terms from the settings, the table indices from the
// terms, and the layer list from the indices. All three work without a window, so each stage can
// be checked on its own.
TEST(SettingPictures, PageTwentyWithPaperNineAddsNoJointSheet)
{
  Page20Terms terms{};
  pic_Page20Terms(1, 1, 9, 0, 0, 0, 1, 0, &terms);
  EXPECT_EQ(terms.paperClass, 0);
  EXPECT_EQ(terms.large, 0);
  Page20Indices indices{};
  pic_Page20Indices(&terms, &indices);
  EXPECT_EQ(indices.i[0], 4);
  EXPECT_EQ(indices.i[1], 128);
  // The special index leaves a layer out of the list altogether, so the later layers move up and
  // no empty entry remains.
  EXPECT_EQ(indices.i[2], PIC_INDEX_NONE);
  // Eight entries are just enough: the large landscape sheet below fills all of them.
  LayerChoice choices[8] = {};
  const LONG count = pic_PickPage20Layers(&indices, choices);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(choices[0].bitmapId, 7737);
  EXPECT_EQ(choices[2].bitmapId, 7735);
  for (LONG i = 0; i < count; ++i) EXPECT_NE(choices[i].bitmapId, 7855);
  // A large sheet in landscape with setting 1329 on adds it; an unknown paper leaves out T1, T3 and T4.
  pic_Page20Terms(2, 1, 8, 1, 1, 2, 1, 1, &terms);
  // The structures still hold the values of the previous call, so a field that these functions
  // failed to set would show up as a stale one.
  pic_Page20Indices(&terms, &indices);
  // Index 0 is a real table entry, which is why a missing layer needs its own marker.
  EXPECT_EQ(indices.i[2], 0);
  EXPECT_EQ(indices.i[3], 7);  // (W 1 * 2 + F1 0) * 3 + K 1
  EXPECT_EQ(indices.i[4], 11);  // (1 * 2 + 0) * 4 + H 3
  EXPECT_EQ(pic_PickPage20Layers(&indices, choices), 8);
  EXPECT_EQ(choices[5].bitmapId, 7855);
  EXPECT_EQ(choices[6].bitmapId, 7505);
  EXPECT_EQ(choices[7].bitmapId, 7524);
  pic_Page20Terms(1, 1, 70, 0, 0, 0, 0, 0, &terms);
  pic_Page20Indices(&terms, &indices);
  EXPECT_EQ(pic_PickPage20Layers(&indices, choices), 4);
}

// Gives the tests a page window on the sample printer together with its settings stores, and
// helpers that create controls, change settings and read layer lists.
class SettingPicturesOnSample : public SheetOnSample {
 protected:
  // The base class goes first because the stores are looked up through its page window. If the
  // lookup fails, the test body is not run.
  void SetUp() override
  {
    SheetOnSample::SetUp();
    ASSERT_TRUE(sheet_GetSettingsStores(page_, &settings_, &printerData_));
  }
  // The control is a child of the page and is found by its id, which CreateWindowExW takes in the
  // menu argument. It goes away with the page. A failed creation returns null.
  HWND Control(LONG id, DWORD style = 0)
  {
    return CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 80, 60, page_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  // The setting is read first to learn its type and size, and is then written back with the same
  // ones. The assertions leave only this helper, so the calling test goes on after a failure.
  void Set(WORD id, LONG value)
  {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[16] = {};
    ASSERT_EQ(ddm_GetSettingById(id, settings_, printerData_, &type, &size, slot), DDM_OK);
    // Copies the low bytes of the value, so a one-byte setting gets just the first. The setting
    // may be no wider than a LONG, as more bytes would be read past the value.
    std::memcpy(slot, &value, static_cast<size_t>(size));
    ASSERT_EQ(ddm_SetSettingById(id, settings_, printerData_, type, size, slot), DDM_OK) << id;
  }
  // The layers' positions of a list.
  static std::vector<std::pair<LONG, LONG>> Positions(const PreviewLayer* layers)
  {
    std::vector<std::pair<LONG, LONG>> out;
    // A list ends at the first entry without a bitmap. A null list gives no positions.
    for (const PreviewLayer* l = layers; l != nullptr && l->bitmap != nullptr; ++l) out.emplace_back(l->x, l->y);
    return out;
  }
  void* settings_ = nullptr;
  void* printerData_ = nullptr;
};

TEST_F(SettingPicturesOnSample, OptionLayersDrawOnlyRecordsOnOptionSettings)
{
  HMODULE module = sys_GetResourceModule();
  ASSERT_NE(Control(PIC_CONTROL_OPTION_LAYERS), nullptr);
  ASSERT_NE(Control(PIC_CONTROL_MODEL_LAYERS), nullptr);
  // Colour mode 2 lets the colour-mode record hold, so that the two controls differ in that record
  // alone.
  Set(270, 2);
  PreviewLayer* layers = nullptr;
  HPALETTE palette = nullptr;
  // The sample as shipped: the body (no condition), the finisher and the two-tray feeder; the colour-mode
  // record (the panel's colour screen) is no option condition on 1310.
  ASSERT_EQ(pic_BuildModelLayerPicture(module, page_, PIC_CONTROL_OPTION_LAYERS, &layers, &palette), PIC_OK);
  // The order is the drawing order, later layers lying on top: the body, the finisher, the feeder.
  EXPECT_EQ(Positions(layers), (std::vector<std::pair<LONG, LONG>>{{19, 0}, {74, 16}, {22, 53}}));
  pic_FreeLayerList(layers);
  ASSERT_EQ(pic_BuildModelLayerPicture(module, page_, PIC_CONTROL_MODEL_LAYERS, &layers, &palette), PIC_OK);
  // The extra layer at 22, 14 is the colour screen, which the option control above leaves out.
  EXPECT_EQ(Positions(layers), (std::vector<std::pair<LONG, LONG>>{{19, 0}, {74, 16}, {22, 14}, {22, 53}}));
  pic_FreeLayerList(layers);
  // Without the finisher and in black and white, with the high-capacity tray: its layer at the left instead.
  Set(4359, 0);
  Set(270, 0);
  Set(4362, 1);
  ASSERT_EQ(pic_BuildModelLayerPicture(module, page_, PIC_CONTROL_MODEL_LAYERS, &layers, &palette), PIC_OK);
  // The finisher at 74, 16 and the colour screen at 22, 14 are gone, and the high-capacity tray
  // comes last at 0, 50.
  EXPECT_EQ(Positions(layers), (std::vector<std::pair<LONG, LONG>>{{19, 0}, {22, 53}, {0, 50}}));
  pic_FreeLayerList(layers);
  if (palette != nullptr) DeleteObject(palette);
  // The page has no control with this id, so there is nothing to build a picture for.
  EXPECT_EQ(pic_BuildModelLayerPicture(module, page_, 4242, &layers, &palette), PIC_FAILED);
}

TEST_F(SettingPicturesOnSample, ConditionTestsByTheSettingsType)
{
  struct Case {
    const char* name;
    WORD setting;
    BYTE mode;
    WORD valueType;
    std::vector<BYTE> bytes;
    // The answer is 0 when the condition holds, 1 when it does not and -1 when the setting has no
    // value. Mode 2 turns an equal value into 1. An element narrower than the setting does not
    // match even when both are zero, and an empty value list holds in mode 0 but not in mode 1.
    int expected;
  };
  // Defaults: 4359 = 2 (a byte), 270 = 0 (16 bits), 1314 = 0 (32 bits).
  const Case cases[] = {
      {"byte equal", 4359, 0, 8, {2}, 0},
      {"byte differs", 4359, 0, 8, {3}, 1},
      {"byte equal, mode 2", 4359, 2, 8, {2}, 1},
      {"16 bits equal", 270, 0, 3, {0, 0}, 0},
      {"element narrower than 16 bits", 270, 0, 8, {0}, 1},
      {"32 bits equal", 1314, 0, 5, {0, 0, 0, 0}, 0},
      {"element narrower than 32 bits", 1314, 0, 3, {0, 0}, 1},
      {"no values, mode 1", 270, 1, 3, {}, 1},
      {"no values, mode 0", 270, 0, 3, {}, 0},
      {"unresolvable table", 270, 0, mdbfmt::kValueTableRef, {0xFF, 0x7F}, 1},
      {"setting without a value", 4096, 0, 8, {0}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MdbCondition condition;
    condition.kind = mdbfmt::kKindOperatorCondition;
    condition.matchMode = c.mode;
    condition.settingId = c.setting;
    condition.value.type = c.valueType;
    // The size counts bytes, not values: the two bytes 0, 0 of type 3 are a single 16-bit element.
    condition.value.size = static_cast<DWORD>(c.bytes.size());
    condition.value.bytes = c.bytes;
    EXPECT_EQ(pic_TestPictureCondition(&condition, PIC_CONTROL_MODEL_LAYERS, settings_, printerData_,
                                       state_->driver->model),
              c.expected);
  }
  // A null condition has its own answer, distinct from the -1 of an unreadable setting.
  EXPECT_EQ(pic_TestPictureCondition(nullptr, 0, settings_, printerData_, nullptr), -2);
}

// The finishing preview draws the finished set: a sheet in the chosen orientation in front of another, and the
// staple and binding marks on the front sheet, not beside it.
TEST_F(SettingPicturesOnSample, PageTwentyPreviewDrawsTheSheetUnderItsMarks)
{
  ASSERT_NE(Control(PIC_CONTROL_PAGE20_PREVIEW), nullptr);
  struct Case {
    LONG orientation;
    bool portrait;
  };
  // Both orientations run on the same page, so each pass sets every setting it depends on again.
  for (const Case c : {Case{1, true}, Case{2, false}}) {
    SCOPED_TRACE(c.orientation);
    Set(7, c.orientation);
    Set(343, 1);  // finishing on, so that the position mark is drawn
    Set(342, 1);
    PreviewLayer* layers = nullptr;
    HPALETTE palette = nullptr;
    ASSERT_EQ(pic_BuildPage20Preview(sys_GetResourceModule(), page_, PIC_CONTROL_PAGE20_PREVIEW, &layers, &palette),
              PIC_OK);
    // The last of the largest layers is the front sheet, the first layer the sheet behind it.
    RECT front{};
    LONG frontArea = 0;
    std::vector<RECT> boxes;
    for (const PreviewLayer* l = layers; l->bitmap != nullptr; ++l) {
      BITMAP info{};
      ASSERT_NE(GetObjectW(l->bitmap, sizeof info, &info), 0);
      boxes.push_back(RECT{l->x, l->y, l->x + info.bmWidth, l->y + info.bmHeight});
      // Equal areas count as larger, so the later of two sheets of the same size wins. With a
      // plain greater-than the sheet behind would be taken for the front one.
      if (info.bmWidth * info.bmHeight >= frontArea) {
        frontArea = info.bmWidth * info.bmHeight;
        front = boxes.back();
      }
    }
    ASSERT_GE(boxes.size(), 4U);
    // The shorter side must reach 30 pixels, so that a small mark cannot pass for the sheet.
    EXPECT_GE(std::min(front.right - front.left, front.bottom - front.top), 30);
    EXPECT_EQ(front.bottom - front.top > front.right - front.left, c.portrait);
    // The first layer must be as wide as the front sheet, which shows that both sheets have the
    // same orientation.
    EXPECT_EQ(boxes[0].right - boxes[0].left, front.right - front.left);
    const RECT& mark = boxes.back();
    // The right and bottom values lie one past the last pixel, so a mark that ends exactly at the
    // sheet's edge still counts as inside.
    EXPECT_TRUE(mark.left >= front.left && mark.top >= front.top && mark.right <= front.right &&
                mark.bottom <= front.bottom);
    pic_FreeLayerList(layers);
    if (palette != nullptr) DeleteObject(palette);
  }
}

TEST_F(SettingPicturesOnSample, ModelPictureComesFromTheHeaderBlock)
{
  HWND control = Control(PIC_CONTROL_MODEL_PICTURE);
  PreviewLayer* layers = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_EQ(pic_LoadModelPicture(sys_GetResourceModule(), page_, control, PIC_CONTROL_MODEL_PICTURE, state_, &layers,
                                 &palette),
            PIC_OK);
  BITMAP info{};
  ASSERT_NE(GetObjectW(layers[0].bitmap, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 108);
  EXPECT_EQ(info.bmHeight, 72);
  // The picture is a single layer, so the second entry is already the end of the list.
  EXPECT_EQ(layers[1].bitmap, nullptr);
  pic_FreeLayerList(layers);
  // Without the page state there is no model to take a picture from, and the call fails although
  // the control exists.
  EXPECT_EQ(pic_LoadModelPicture(sys_GetResourceModule(), page_, control, PIC_CONTROL_MODEL_PICTURE, nullptr, &layers,
                                 &palette),
            PIC_FAILED);
}

TEST_F(SettingPicturesOnSample, ColourModePictureAndBalanceSample)
{
  HMODULE module = sys_GetResourceModule();
  HWND mode = Control(PIC_CONTROL_COLOR_MODE);
  HWND balance = Control(PIC_CONTROL_COLOR_BALANCE);
  PreviewLayer* layers = nullptr;
  HPALETTE palette = nullptr;
  Set(270, 1);
  // Colour mode 1 with 271 = 513 selects bitmap 901 in the colour-mode table.
  Set(271, 513);
  ASSERT_EQ(pic_BuildColorModePicture(module, mode, PIC_CONTROL_COLOR_MODE, settings_, printerData_, &layers, &palette),
            PIC_OK);
  pic_FreeLayerList(layers);
  // The same table answers 0 for 271 = 0, which reaches the caller as a failure and not as an
  // empty picture.
  Set(271, 0);
  EXPECT_EQ(pic_BuildColorModePicture(module, mode, PIC_CONTROL_COLOR_MODE, settings_, printerData_, &layers, &palette),
            PIC_FAILED);
  // Colour modes 0 and 3 need the cached colour-mode list, which this sheet has not built.
  Set(270, 0);
  EXPECT_EQ(pic_BuildColorModePicture(module, mode, PIC_CONTROL_COLOR_MODE, settings_, printerData_, &layers, &palette),
            PIC_FAILED);
  // The balance sample: loaded once, recoloured on each paint, freed when the page is left.
  ASSERT_EQ(pic_LoadColorBalanceImage(module, page_), PIC_OK);
  // The image belongs to the page and is valid only until pic_FreeColorBalanceImage below.
  const ColorBalanceImage* image = pic_GetColorBalanceImage(page_);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->colorCount, 256u);
  Set(1314, 1);
  Set(277, 50);  // brightness of range 2-97
  ASSERT_EQ(pic_BuildColorBalancePreview(module, balance, page_, PIC_CONTROL_COLOR_BALANCE, settings_, printerData_,
                                         &layers, &palette),
            PIC_OK);
  ASSERT_NE(layers, nullptr);
  // The colour table starts right after the header, whose length is biSize. The loaded sample
  // stays as it was and the recoloured entries go into the copy, so the two can be compared after
  // the build.
  const BYTE* before = reinterpret_cast<const BYTE*>(image->dib) + image->dib->bmiHeader.biSize;
  const BYTE* after = reinterpret_cast<const BYTE*>(image->copy) + image->copy->bmiHeader.biSize;
  EXPECT_NE(std::memcmp(before + 4 * 40, after + 4 * 40, 3), 0);    // entry 40 brighter
  EXPECT_EQ(std::memcmp(before + 4 * 100, after + 4 * 100, 3), 0);  // range 98-113 follows other settings
  pic_FreeLayerList(layers);
  if (palette != nullptr) DeleteObject(palette);
  pic_FreeColorBalanceImage(page_);
  EXPECT_EQ(pic_GetColorBalanceImage(page_), nullptr);
}

// The control shows an icon handle it was given, so the icon has to outlive the call that set it,
// until it is replaced or released.
TEST_F(SettingPicturesOnSample, SettingIconStaysAliveWhileShown)
{
  HMODULE module = sys_GetResourceModule();
  // A static control accepts and returns an icon only with the SS_ICON style.
  HWND control = Control(PIC_CONTROL_BINDING_ICON, SS_ICON);
  Set(267, 4);
  Set(437, 3);
  ASSERT_EQ(pic_SetSettingIcon(module, page_, settings_, printerData_, PIC_CONTROL_BINDING_ICON), PIC_OK);
  auto shown = reinterpret_cast<HICON>(SendMessageW(control, STM_GETICON, 0, 0));
  ASSERT_NE(shown, nullptr);
  // A window can go on returning the handle of a destroyed icon. Only the icon's record shows that
  // it still exists.
  EXPECT_NE(plat_GetIconRecord(shown), nullptr);
  // Changing 437 from 3 to 1 with 267 still at 4 selects another icon, so the second call has to
  // replace the handle.
  Set(437, 1);
  ASSERT_EQ(pic_SetSettingIcon(module, page_, settings_, printerData_, PIC_CONTROL_BINDING_ICON), PIC_OK);
  auto next = reinterpret_cast<HICON>(SendMessageW(control, STM_GETICON, 0, 0));
  EXPECT_NE(plat_GetIconRecord(next), nullptr);
  EXPECT_NE(next, shown);
  EXPECT_EQ(pic_SetSettingIcon(module, page_, settings_, printerData_, 4242), PIC_BAD_ARGUMENTS);
  // A refused control id must leave the icon already shown in place.
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(control, STM_GETICON, 0, 0)), next);
  HWND page16 = Control(PIC_CONTROL_SETTING_ICON_2, SS_ICON);
  EXPECT_EQ(pic_SetSettingIcon(module, page_, settings_, printerData_, PIC_CONTROL_SETTING_ICON_2), PIC_OK);
  pic_ReleaseSettingIcon(control);
  pic_ReleaseSettingIcon(page16);
  // Releasing also clears the handle from the control, so no window is left showing a freed icon.
  EXPECT_EQ(SendMessageW(control, STM_GETICON, 0, 0), 0);
}

TEST_F(SettingPicturesOnSample, PageTwentyPreviewLoadsItsLayers)
{
  HWND control = Control(PIC_CONTROL_PAGE20_PREVIEW);
  ASSERT_NE(control, nullptr);
  Set(8, 9);
  Set(1329, 1);
  PreviewLayer* layers = nullptr;
  HPALETTE palette = nullptr;
  // Portrait, no binding, no punching: T0, T2, T3 and T4, all of them pictures of this folder.
  ASSERT_EQ(pic_BuildPage20Preview(sys_GetResourceModule(), page_, PIC_CONTROL_PAGE20_PREVIEW, &layers, &palette),
            PIC_OK);
  // The list is counted up to its first entry without a bitmap, so a layer that failed to load
  // would shorten it.
  EXPECT_EQ(Positions(layers).size(), 4u);
  EXPECT_EQ(Positions(layers)[0], (std::pair<LONG, LONG>{32, 31}));
  pic_FreeLayerList(layers);
  if (palette != nullptr) DeleteObject(palette);
  // Without a resource module the request is refused as a bad argument, although the page and the
  // control are valid.
  EXPECT_EQ(pic_BuildPage20Preview(nullptr, page_, PIC_CONTROL_PAGE20_PREVIEW, &layers, &palette), PIC_BAD_ARGUMENTS);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// Checks the painted result and not the layer list: the subclassed control draws its layers and
// single pixels are read back.
TEST_F(SettingPicturesOnSample, PicturesOfAPageFollowTheSettingsInItsPicture)
{
  HWND layers = Control(PIC_CONTROL_MODEL_LAYERS);
  HWND icon = Control(PIC_CONTROL_BINDING_ICON, SS_ICON);
  ASSERT_NE(layers, nullptr);
  // The layer control is 80 pixels wide, so at 82 the icon stands beside it and covers none of the
  // pixels read below.
  MoveWindow(icon, 82, 0, 16, 16, FALSE);
  ASSERT_EQ(pic_SubclassPicture(page_, PIC_CONTROL_MODEL_LAYERS), 1);
  ASSERT_EQ(pic_SetSettingIcon(sys_GetResourceModule(), page_, settings_, printerData_, PIC_CONTROL_BINDING_ICON),
            PIC_OK);
  // The page has to be visible before its picture is written.
  ShowWindow(page_, SW_SHOW);
  ASSERT_TRUE(plat_WriteWindowPng(page_, u"C:\\pictures.png"));
  EXPECT_TRUE(std::filesystem::exists(driver_.HostPath(u"C:\\pictures.png")));
  // The sample as shipped, layer by layer: the body's outline at the top of its document feeder, the finisher's
  // bridge from the body's output, the handle of the two-tray feeder's upper drawer.
  HDC dc = GetDC(layers);
  // Each point lies just inside one layer: 30, 0 is pixel 11, 0 of the body at 19, 0; 75, 21 is
  // pixel 1, 5 of the finisher at 74, 16; 47, 56 is pixel 25, 3 of the feeder at 22, 53. A layer
  // that is moved or missing changes its colour.
  EXPECT_EQ(GetPixel(dc, 30, 0), RGB(0x2A, 0x2C, 0x30));
  EXPECT_EQ(GetPixel(dc, 75, 21), RGB(0xB4, 0xB8, 0xBE));
  EXPECT_EQ(GetPixel(dc, 47, 56), RGB(0x5A, 0x5E, 0x66));
  ReleaseDC(layers, dc);
  pic_ReleaseSettingIcon(icon);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// Takes the item handler through the life of a page: initialisation subclasses the control, the
// first refresh loads the sample, later refreshes keep it and leaving the page frees it.
TEST_F(SettingPicturesOnSample, PictureItemHandlerKeepsTheBalanceSampleWhileThePageIsShown)
{
  HWND balance = Control(PIC_CONTROL_COLOR_BALANCE);
  const PageItemRecord item{PIC_CONTROL_COLOR_BALANCE, 0, nullptr, 0, &pic_HandlePictureItem, nullptr, PAGE_NONE,
                            PAGE_NONE, nullptr};
  // Only the page window and the two stores are filled in. The other fields stay zero, and the
  // messages sent here are handled without them.
  ItemContext context{};
  context.pageWindow = page_;
  context.settings = settings_;
  context.printerData = printerData_;
  EXPECT_EQ(pic_HandlePictureItem(&context, WM_INITDIALOG, 0, 0, &item, nullptr), 0);
  // Initialisation must have put the picture procedure in place, or the paint message below would
  // go to the plain static control.
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(balance, GWLP_WNDPROC)), &pic_PictureWndProc);
  NMHDR refresh{page_, 0, static_cast<UINT>(-200)};
  EXPECT_EQ(pic_HandlePictureItem(&context, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&refresh), &item, nullptr), 0);
  const ColorBalanceImage* image = pic_GetColorBalanceImage(page_);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(pic_HandlePictureItem(&context, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&refresh), &item, nullptr), 0);
  // The same pointer after a second refresh shows that the sample was neither loaded again nor
  // replaced.
  EXPECT_EQ(pic_GetColorBalanceImage(page_), image);  // loaded once
  EXPECT_EQ(SendMessageW(balance, WM_PAINT, 0, 0), 0);
  NMHDR leave{page_, 0, static_cast<UINT>(-201)};
  EXPECT_EQ(pic_HandlePictureItem(&context, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&leave), &item, nullptr), 0);
  // The page no longer has a sample, so the pointer taken above must not be used from here on.
  EXPECT_EQ(pic_GetColorBalanceImage(page_), nullptr);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
