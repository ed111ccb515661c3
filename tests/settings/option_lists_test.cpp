// Tests of option lists: paper, tray, range and enumeration lists built on a small model, the paper labels
// and their resource formats, option pictures turned into icons, and the accessors' guards.
#include "settings/option_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "settings/default_settings.h"
#include "settings/driver_context.h"
#include "settings/setting_descriptors.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "win/gdi.h"

namespace { namespace MIREL_UNITY_ID {

using U16 = std::u16string;

// An icon-style DIB of 2 x 2 pixels at 8 bits with a two-colour table (red, blue): colour rows bottom-up,
// then the 1-bit mask rows bottom-up.
std::vector<BYTE> IconDib()
{
  // Adds up to 64 bytes: a 40-byte header, two table entries of 4, and two colour rows and two
  // mask rows of 4 each. DIB rows are padded to a multiple of 4 bytes, so the 2-byte colour row
  // and the 2-bit mask row take 4 alike.
  std::vector<BYTE> dib(40 + 2 * 4 + 2 * 4 + 2 * 4);
  // The height field holds 4 for a picture 2 pixels high, because an icon DIB counts colour and
  // mask rows together. The last 2 is the number of table entries, which puts the colour rows at
  // 40 + 8 = 48.
  BITMAPINFOHEADER h{40, 2, 4, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
  std::memcpy(dib.data(), &h, sizeof(h));
  const RGBQUAD table[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}};
  std::memcpy(dib.data() + 40, table, sizeof(table));
  const BYTE colour[8] = {0, 1, 0, 0, 1, 1, 0, 0};  // bottom row: red, blue; top row: blue, blue
  std::memcpy(dib.data() + 48, colour, sizeof(colour));
  const BYTE mask[8] = {0x80, 0, 0, 0, 0x40, 0, 0, 0};  // bottom row: left masked; top row: right masked
  std::memcpy(dib.data() + 56, mask, sizeof(mask));
  return dib;
}

// Writes two lowercase digits per byte, high half first: 40 (0x28) becomes "28".
std::string Hex(const std::vector<BYTE>& bytes)
{
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (BYTE b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// The small model of the context tests, with a tray paper list, an orientation list with a picture, and a
// feature without options.
std::string OptionModel()
{
  // Records refer to each other by id: feature 8 lists options 1 to 4, option 1 links to paper 1,
  // and that paper names size record 2. An option's id and value differ: option 3 has value 256.
  // The tests count on there being no feature 12 or 16, and on feature 17 having an empty option
  // array.
  std::string s = R"({"file": "OPT.DDD", "linkedFile": "OPT.DDL", "model": "Opt model", "version": "MDB:1.0.0",
    "format": 8656, "items": {"4": 999, "5": 2, "7": 1, "41": 0}, "records": [
    {"type": 17, "id": 1, "w1": 42, "l1": 42, "w2": 42, "l2": 42},
    {"type": 17, "id": 2, "w1": 2159, "l1": 2794, "w2": 2159, "l2": 2794},
    {"type": 17, "id": 4, "w1": 2100, "l1": 2970, "w2": 2100, "l2": 2970},
    {"type": 17, "id": 6, "w1": 900, "l1": 1480, "w2": 3048, "l2": 4572},
    {"type": 10, "id": 1, "name": "Letter", "sizeRange": 2, "printRange": 2, "marginRange": 1},
    {"type": 10, "id": 9, "name": "A4", "sizeRange": 4, "printRange": 4, "marginRange": 1},
    {"type": 10, "id": 256, "name": "Custom size", "sizeRange": 6, "printRange": 6, "marginRange": 1},
    {"type": 10, "id": 262, "name": "Statement", "sizeRange": 6, "printRange": 6, "marginRange": 1},
    {"type": 18, "id": 1, "data": ")" + Hex(IconDib()) + R"("},
    {"type": 14, "id": 1, "name": "Letter", "linkedType": 10, "linkedId": 1, "value": {"t": 2, "v": 1}},
    {"type": 14, "id": 2, "name": "A4", "linkedType": 10, "linkedId": 9, "value": {"t": 2, "v": 9}},
    {"type": 14, "id": 3, "name": "Custom size", "linkedType": 10, "linkedId": 256, "value": {"t": 2, "v": 256}},
    {"type": 14, "id": 4, "name": "Statement", "linkedType": 10, "linkedId": 262, "value": {"t": 2, "v": 262}},
    {"type": 14, "id": 5, "name": "Tray size", "value": {"t": 2, "v": 275}},
    {"type": 14, "id": 6, "name": "Portrait", "value": {"t": 2, "v": 1}, "picture": 1},
    {"type": 14, "id": 7, "name": "Landscape", "value": {"t": 2, "v": 2}},
    {"type": 4, "id": 8, "name": "Paper size", "listShape": 2, "default": 2, "options": [1, 2, 3, 4]},
    {"type": 4, "id": 6145, "name": "Tray 1 paper", "listShape": 2, "default": 1, "options": [2, 5, 4]},
    {"type": 4, "id": 7, "name": "Orientation", "listShape": 2, "default": 1, "options": [6, 7]},
    {"type": 4, "id": 17, "name": "TrueType", "listShape": 2, "default": 1, "options": []}
  ]})";
  return s;
}

// String 2009 goes between a paper's name and its size; 9247 and 703 are the size formats for
// inches and millimetres.
const std::map<UINT, U16> kStrings = {{2009, u" "}, {9247, u"%s x %s inch"}, {703, u"%s x %s mm"}, {16, u"User"}};

// Gives each test its own printer, open context, resource strings and setting records. Sizes in
// the records are in 0.1 mm, and the expected labels follow from them.
class OptionListTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    resource_ = LoadStrings("res.xrs", kStrings);
    ASSERT_NE(resource_, nullptr);
    printer_ = folder_.Install(u"Opt", folder_.WriteModel(OptionModel()));
    ASSERT_NE(printer_, nullptr);
    context_ = mdb_OpenDriverContext(printer_);
    ASSERT_NE(context_, nullptr);
    ctxtest::SetById(records_, 1863, 2159);  // custom width
    ctxtest::SetById(records_, 1864, 2794);  // custom length
    // Slot 0 keeps its width, length and name under ids 20 apart: 5889, 5909 and 5929. Slot 5 uses
    // the same three plus 5.
    ctxtest::SetById(records_, 5889, 1000);  // user paper slot 0
    ctxtest::SetById(records_, 5909, 1500);
    records_.SetText(5929, u"Statement A");
    ctxtest::SetById(records_, 6190, 1480);  // tray 1's own size
    ctxtest::SetById(records_, 6205, 2100);
  }
  void TearDown() override
  {
    // A failed ASSERT in SetUp skips the test body but not TearDown, so context_ can still be null
    // here.
    if (context_ != nullptr) (void)mdb_CloseDriverContext(context_);
    for (HMODULE m : modules_) FreeLibrary(m);
  }
  // Writes the strings to a resource file in the driver folder and loads it as data only. The name
  // is widened character by character, which suits ASCII names. A loaded module goes into modules_
  // and is freed in TearDown, so tests must not free it themselves; a failed load returns null.
  HMODULE LoadStrings(const std::string& name, const std::map<UINT, U16>& strings)
  {
    svc_test::WriteFile(folder_.Host() + "/" + name, svc_test::StringContainer(strings));
    const U16 path = ctxtest::DriverPath(U16(name.begin(), name.end()));
    HMODULE m = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (m != nullptr) modules_.push_back(m);
    return m;
  }
  // Builds the list from the fixture's records, without font faces. The default units {0, 0} give
  // whole millimetres. The caller owns the list and hands it to ddm_FreeOptionList.
  OptionList* Build(WORD id, UnitFlags units = {0, 0})
  {
    return ddm_BuildOptionList(printer_, context_, id, resource_, 0, nullptr, records_.settings.data(),
                               records_.printerData.data(), &units);
  }
  std::vector<U16> Texts(const OptionList* list)
  {
    std::vector<U16> out;
    for (LONG i = 0; i < ddm_OptionListCount(list); ++i) {
      const WCHAR* t = ddm_OptionListText(list, i);
      // A string cannot be built from a null pointer, so a missing text becomes "(null)" and shows
      // up in a failed comparison.
      out.emplace_back(t != nullptr ? t : u"(null)");
    }
    return out;
  }
  LONG Value(const OptionList* list, LONG index)
  {
    return ddm_TypedValueAsInt(list->valueType, ddm_OptionListItemValue(list, index));
  }

  ctxtest::DriverFolder folder_;
  svc_test::Records records_;
  HMODULE resource_ = nullptr;
  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
  std::vector<HMODULE> modules_;
};

// Letter and A4 keep their plain names, while the custom and the user paper get a size from the
// records. Inches are rounded: 1000 / 254 = 3.937 gives 3.94 or 3.9. Millimetres are cut: 2159 is
// 215.9 mm and shows as 215.
TEST_F(OptionListTest, PaperListShowsCustomAndUserSizesInTheAskedUnits)
{
  struct Case {
    const char* name;
    UnitFlags units;
    U16 custom;
    U16 user;
  };
  const Case cases[] = {
      {"inch", {1, 0}, u"Custom size 8.50 x 11.00 inch", u"Statement A 3.94 x 5.91 inch"},
      {"inch, one decimal", {1, 1}, u"Custom size 8.5 x 11.0 inch", u"Statement A 3.9 x 5.9 inch"},
      {"millimetres", {0, 0}, u"Custom size 215 x 279 mm", u"Statement A 100 x 150 mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OptionList* list = Build(8, c.units);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(U16(ddm_OptionListName(list)), u"Paper size");
    EXPECT_EQ(ddm_OptionListShape(list), DDM_SHAPE_ENUM);
    EXPECT_EQ(Texts(list), (std::vector<U16>{u"Letter", u"A4", c.custom, c.user}));
    EXPECT_EQ(Value(list, 2), 256);
    EXPECT_EQ(ddm_OptionListFindText(list, u"A4"), ddm_OptionListItem(list, 1));
    // The text asked for need not be the whole item text: an empty one finds the first item, and
    // "A" finds "A4" in the accessor test. "A44" is longer than "A4" and finds nothing.
    EXPECT_EQ(ddm_OptionListFindText(list, u""), ddm_OptionListItem(list, 0));
    EXPECT_EQ(ddm_OptionListFindText(list, u"A44"), nullptr);
    EXPECT_EQ(ddm_FreeOptionList(list), 1);
  }
}

// Option 5 is named "Tray size" in the model, yet its label starts with the separator and goes
// straight to the tray's own size, 1480 x 2100 from records 6190 and 6205. Option 4 shows user
// paper slot 0, as in the main paper list.
TEST_F(OptionListTest, TrayListLabelsItsOwnSizeItemAndUserPapers)
{
  OptionList* list = Build(6145);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Texts(list), (std::vector<U16>{u"A4", u" 148 x 210 mm", u"Statement A 100 x 150 mm"}));
  ddm_FreeOptionList(list);
}

TEST_F(OptionListTest, RangeAndEnumerationWithPictures)
{
  // Setting 12 has no feature record in the model and still gets a list, unlike setting 16 in the
  // next test. Its three items are not choices but the range: 1 to 999 in steps of 1.
  OptionList* copies = Build(12);
  ASSERT_NE(copies, nullptr);
  EXPECT_EQ(ddm_OptionListShape(copies), DDM_SHAPE_RANGE_STEP);
  ASSERT_EQ(ddm_OptionListCount(copies), 3);
  EXPECT_EQ(Value(copies, 0), 1);
  EXPECT_EQ(Value(copies, 1), 999);
  EXPECT_EQ(Value(copies, 2), 1);
  ddm_FreeOptionList(copies);

  OptionList* orientation = Build(7);
  ASSERT_NE(orientation, nullptr);
  EXPECT_EQ(Texts(orientation), (std::vector<U16>{u"Portrait", u"Landscape"}));
  EXPECT_EQ(Value(orientation, 1), 2);
  HICON icon = ddm_OptionListIcon(orientation, 0);
  HPALETTE palette = ddm_OptionListPalette(orientation, 0);
  EXPECT_NE(icon, nullptr);
  EXPECT_NE(palette, nullptr) << "8-bit pictures get a palette";
  EXPECT_EQ(ddm_OptionListIcon(orientation, 1), nullptr);
  // Freeing the list releases the icon and the palette with it.
  ddm_FreeOptionList(orientation);
  // Only the handle values are used after the free. GetObjectType gives 0 for a handle that no
  // longer names an object, and DestroyIcon fails on a destroyed icon, so the two checks show that
  // the list owned both.
  EXPECT_EQ(GetObjectType(palette), 0u);
  EXPECT_FALSE(DestroyIcon(icon));
}

TEST_F(OptionListTest, NoListWithoutDescriptorFeatureOrOptions)
{
  struct Case {
    const char* name;
    WORD id;
  };
  // Id 17 does have a feature record, but its empty option array must give no list rather than a
  // list of zero items.
  const Case cases[] = {{"no descriptor", 0x7FFF}, {"no feature in the model", 16}, {"no options", 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Build(c.id), nullptr);
  }
}

// Every described setting of the sample printer whose model feature has options gets its list, on the
// printer's default settings, with a text for every enumerated item.
TEST(OptionListSample, EverySettingWithOptionsHasAList)
{
  ctxtest::DriverFolder folder;
  if (!folder.CopyFromBuild("MIRELSMP.DDD") || !folder.CopyFromBuild("MIRELSMP.DDL") ||
      !folder.CopyFromBuild("MIRELSMP.XRS") || !folder.CopyFromBuild("mirelres.xrs")) {
    GTEST_SKIP() << "the sample model is not built";
  }
  HANDLE printer = folder.Install(u"Sample", u"MIRELSMP.DDD");
  ASSERT_NE(printer, nullptr);
  ctxtest::Context context(mdb_OpenDriverContext(printer));
  ASSERT_NE(context.p, nullptr);
  const U16 resourcePath = ctxtest::DriverPath(u"mirelres.xrs");
  HMODULE resource = LoadLibraryExW(resourcePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(resource, nullptr);
  svc_test::Records records;
  ASSERT_EQ(ddm_BuildDefaultSettings(context.p, records.settings.data(), records.printerData.data(), u"Sample"), 1);
  const WCHAR* faces[] = {u"Arial", u"Courier"};
  const UnitFlags units{0, 0};
  int built = 0;
  for (DWORD group = 0; group < DDM_GROUP_COUNT; ++group) {
    const SettingDescriptor* descriptors = nullptr;
    WORD count = 0;
    WORD area = 0;
    ASSERT_EQ(ddm_GetGroupDescriptors(group, &descriptors, &count, &area), 1);
    for (WORD i = 0; i < count; ++i) {
      const WORD id = descriptors[i].id;
      SCOPED_TRACE(id);
      WORD shape = 0, options = 0, error = 0;
      const WCHAR* name = nullptr;
      ModelRecord* feature = nullptr;
      const bool inModel = mdb_GetFeatureInfo(context.p, id, &shape, &options, &name, &feature, &error) != 0;
      // The record is released before the list is built. Of the query's results only inModel and
      // options are read after this, and both are plain values.
      mdb_ReleaseRecord(feature);
      OptionList* list = ddm_BuildOptionList(printer, context.p, id, resource, 2, faces, records.settings.data(),
                                             records.printerData.data(), &units);
      // A descriptor without behaviour counts as having no special operations. Settings with
      // DDM_OP_LIST_SHAPE in the mask are let off the demand for a list, but a list they do give
      // is still checked below.
      const WORD mask = descriptors[i].behaviour != nullptr ? descriptors[i].behaviour->mask : 0;
      if (inModel && options > 0 && (mask & DDM_OP_LIST_SHAPE) == 0) {
        EXPECT_NE(list, nullptr);
      }
      if (list != nullptr) {
        ++built;
        EXPECT_GT(ddm_OptionListCount(list), 0);
        if (ddm_OptionListShape(list) == DDM_SHAPE_ENUM) {
          for (LONG k = 0; k < ddm_OptionListCount(list); ++k) EXPECT_NE(ddm_OptionListText(list, k), nullptr) << k;
        }
      }
      ddm_FreeOptionList(list);
    }
  }
  // The checks above pass over null lists, so this keeps the loop from succeeding when hardly any
  // list was built.
  EXPECT_GT(built, 10);

  // The stamp list: "none" (resource string 426) first, then the stored stamps' names.
  OptionList* stamps = ddm_BuildOptionList(printer, context.p, 298, resource, 0, nullptr, records.settings.data(),
                                           records.printerData.data(), &units);
  ASSERT_NE(stamps, nullptr);
  EXPECT_EQ(ddm_OptionListShape(stamps), DDM_SHAPE_ENUM);
  EXPECT_GT(ddm_OptionListCount(stamps), 1);
  WCHAR none[64] = {};
  ASSERT_GT(LoadStringW(resource, 426, none, 64), 0);
  EXPECT_EQ(U16(ddm_OptionListText(stamps, 0)), U16(none));
  for (LONG k = 1; k < ddm_OptionListCount(stamps); ++k) {
    ASSERT_NE(ddm_OptionListText(stamps, k), nullptr);
    EXPECT_NE(ddm_OptionListText(stamps, k)[0], 0) << k;
  }
  ddm_FreeOptionList(stamps);
  FreeLibrary(resource);
}

TEST(OptionListAccessors, SafeOnNullListsAndIndicesOutOfRange)
{
  EXPECT_EQ(ddm_OptionListName(nullptr), nullptr);
  EXPECT_EQ(ddm_OptionListShape(nullptr), 0);
  EXPECT_EQ(ddm_SetOptionListShape(nullptr, 2), 0);
  EXPECT_EQ(ddm_OptionListCount(nullptr), -1);
  EXPECT_EQ(ddm_FreeOptionList(nullptr), 0);
  EXPECT_EQ(ddm_OptionListFindText(nullptr, u"A"), nullptr);
  OptionItem items[2] = {};
  WCHAR a[] = u"A4";
  items[1].text = a;
  // The list and its items live on the stack, so they are only read through the accessors and must
  // not go to ddm_FreeOptionList. Item 0 has no text; item 1 says "A4".
  OptionList list{8, nullptr, DDM_SHAPE_ENUM, DDM_SHORT, 2, items, 0};
  for (LONG index : {-1L, 2L, 1000L}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(ddm_OptionListItem(&list, index), nullptr);
    EXPECT_EQ(ddm_OptionListText(&list, index), nullptr);
    EXPECT_EQ(ddm_OptionListItemValue(&list, index), nullptr);
    EXPECT_EQ(ddm_OptionListIcon(&list, index), nullptr);
    EXPECT_EQ(ddm_OptionListPalette(&list, index), nullptr);
  }
  EXPECT_EQ(ddm_OptionListFindText(&list, u"A"), &items[1]) << "items without text are passed over";
  // The item array is still in place, so the accessors must go by the count and treat the list as
  // having no items.
  list.count = OPT_ITEMS_NOT_BUILT;
  EXPECT_EQ(ddm_OptionListCount(&list), -1);
  EXPECT_EQ(ddm_OptionListText(&list, 0), nullptr);
  EXPECT_EQ(ddm_OptionListFindText(&list, u""), nullptr);
}

// The size format is a translated resource text: it may reorder the two sizes but nothing else.
TEST_F(OptionListTest, PaperLabelFormatsOnlyWithTheExpectedPlaceholders)
{
  struct Case {
    const char* name;
    U16 format;
    const char16_t* expected;  // null: refused
  };
  // A number in a placeholder picks the argument, so "%2s by %1s" puts the length 11.00 first.
  // "%S" uses up an argument without showing it: in "%S%s wide" it takes the width and "%s" shows
  // the length. A placeholder of another kind, or one for a third argument, leaves no label at
  // all.
  const Case cases[] = {
      {"plain", u"%s x %s inch", u"Letter 8.50 x 11.00 inch"},
      {"reordered", u"%2s by %1s", u"Letter 11.00 by 8.50"},
      {"hidden argument", u"%S%s wide", u"Letter 11.00 wide"},
      {"number placeholder", u"%d x %s", nullptr},
      {"third argument", u"%s x %s x %3s", nullptr},
  };
  WCHAR name[] = u"Letter";
  const DdmPaperRecord paper{1, 2159, 2794, name};
  const UnitFlags inch{1, 0};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own file, fmt0.xrs, fmt1.xrs and so on, because earlier modules stay
    // loaded until TearDown and a reused name could bring back their strings.
    HMODULE m = LoadStrings("fmt" + std::to_string(n++) + ".xrs", {{2009, u" "}, {9247, c.format}});
    ASSERT_NE(m, nullptr);
    WCHAR* label = ddm_FormatPaperLabel(m, nullptr, nullptr, &paper, &inch);
    if (c.expected == nullptr) {
      EXPECT_EQ(label, nullptr);
    } else {
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(U16(label), U16(c.expected));
      GlobalFree(label);
    }
  }
  // A long format is cut whole pieces at a time within the name plus 64 characters.
  HMODULE wide = LoadStrings("wide.xrs", {{2009, U16(70, u'-')}, {9247, u"%s x %s"}});
  WCHAR* label = ddm_FormatPaperLabel(wide, nullptr, nullptr, &paper, &inch);
  ASSERT_NE(label, nullptr);
  // The 70 dashes are string 2009, between name and size. "Letter" has 6 characters, so the limit
  // is 6 + 64 = 70: 64 dashes fit, and the other six and the size are dropped.
  EXPECT_EQ(U16(label), u"Letter" + U16(64, u'-'));
  GlobalFree(label);
  EXPECT_EQ(ddm_FormatPaperLabel(nullptr, nullptr, nullptr, &paper, &inch), nullptr) << "no resource texts";
}

TEST(OptionPictures, IconFromAValidPictureAndNoneFromHostileOnes)
{
  const std::vector<BYTE> dib = IconDib();
  const std::vector<BYTE> before = dib;
  HICON icon = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_EQ(util_CreateIconFromDib(nullptr, dib.data(), static_cast<DWORD>(dib.size()), &icon, &palette), 1);
  EXPECT_EQ(dib, before) << "the picture is not changed in place";
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 2u);
  ICONINFO info{};
  // GetIconInfo makes new colour and mask bitmaps, which the caller has to delete apart from the
  // icon itself.
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BYTE colour[2 * 2 * 4] = {};
  // Rows of a device bitmap are padded to 2 bytes, not 4 as in the DIB, so the mask takes 2 x 2
  // bytes and its second row starts at mask[2].
  BYTE mask[2 * 2] = {};
  ASSERT_EQ(GetBitmapBits(info.hbmColor, sizeof(colour), colour), 16);
  ASSERT_EQ(GetBitmapBits(info.hbmMask, sizeof(mask), mask), 4);
  // Top-down device pixels (blue, green, red, 0): top row blue, blue; bottom row red, blue.
  const BYTE expected[16] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
  EXPECT_EQ(std::memcmp(colour, expected, 16), 0);
  EXPECT_EQ(mask[0], 0x40) << "mask rows are turned top-down";
  EXPECT_EQ(mask[2], 0x80);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_TRUE(DeleteObject(palette));

  // Tries each length from 0 to 63 of the 64-byte picture, so the data ends once at every point in
  // header, table, colour rows and mask.
  for (size_t cut = 0; cut < dib.size(); ++cut) {
    SCOPED_TRACE(cut);
    // The non-null start values show that a refused call clears both outputs instead of leaving
    // them as they were.
    HICON i = reinterpret_cast<HICON>(1);
    HPALETTE p = reinterpret_cast<HPALETTE>(1);
    EXPECT_EQ(util_CreateIconFromDib(nullptr, dib.data(), static_cast<DWORD>(cut), &i, &p), 0);
    EXPECT_EQ(i, nullptr);
    EXPECT_EQ(p, nullptr);
  }
  struct Case {
    const char* name;
    size_t offset;
    DWORD value;
    int bytes;
  };
  // The offsets are those of the BITMAPINFOHEADER fields: 12 is the planes, 14 the bit count, 16
  // the compression and 32 the number of colours. An odd height cannot be split into equal picture
  // and mask halves, and 300 colours are more than 8 bits can index.
  const Case wrong[] = {{"header size", 0, 20, 4},  {"too wide", 4, 33, 4},     {"odd height", 8, 3, 4},
                        {"two planes", 12, 2, 2},   {"bit count", 14, 7, 2},    {"compressed", 16, BI_RLE8, 4},
                        {"colours above 256", 32, 300, 4}, {"colours above the bits", 32, 3, 4}};
  for (const Case& c : wrong) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> bad = dib;
    if (std::string(c.name) == "colours above the bits") {
      bad[14] = 1;  // a 1-bit picture cannot hold three colours
    }
    std::memcpy(bad.data() + c.offset, &c.value, static_cast<size_t>(c.bytes));
    HICON i = nullptr;
    HPALETTE p = nullptr;
    EXPECT_EQ(util_CreateIconFromDib(nullptr, bad.data(), static_cast<DWORD>(bad.size()), &i, &p), 0);
    EXPECT_EQ(i, nullptr);
  }
}

TEST(OptionPresets, PresetColoursAndUserPaperSlots)
{
  struct Case {
    int value;
    int index;
    int answer;
    COLORREF colour;
  };
  // With index -1 the value picks the colour: 1 and 7 are accepted, 0 and 8 refused. With index 5
  // the index picks it and the value 99 does not matter; indices 7 and -2 are refused. A refused
  // call leaves 0xABCDEF in place. A COLORREF holds red in its lowest byte, so 0x0033FF is red
  // 255, green 51, blue 0.
  const Case cases[] = {{1, -1, 1, 0x0033FF}, {7, -1, 1, 0x000000}, {8, -1, 0, 0xABCDEF}, {0, -1, 0, 0xABCDEF},
                        {99, 5, 1, 0x93518D}, {1, 7, 0, 0xABCDEF}, {1, -2, 0, 0xABCDEF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << "/" << c.index);
    COLORREF colour = 0xABCDEF;
    EXPECT_EQ(ddm_GetPresetColorRgb(c.value, &colour, c.index), c.answer);
    EXPECT_EQ(colour, c.colour);
  }

  WORD width = 0, length = 0, nameId = 0;
  const SHORT slot5 = 287;
  WCHAR small[4] = {u'x', u'x', u'x', u'x'};
  // Paper 287 belongs to slot 5, so each id is that of slot 0 plus 5: 5889 + 5 = 5894. The buffer
  // starts out full of x, so small[3] is 0 only if a terminator was written within its four
  // characters.
  ASSERT_EQ(ddm_FindUserPaperSlot(&slot5, DDM_SHORT, &width, &length, &nameId, small, 4), 1);
  EXPECT_EQ(width, 5894);
  EXPECT_EQ(length, 5914);
  EXPECT_EQ(nameId, 5934);
  EXPECT_EQ(small[3], 0) << "the name is cut to the buffer";
  const SHORT a4 = 9;
  EXPECT_EQ(ddm_FindUserPaperSlot(&a4, DDM_SHORT, &width, &length, &nameId, nullptr, 0), 0);
  EXPECT_EQ(ddm_FindUserPaperSlot(&slot5, DDM_WSTR, &width, &length, &nameId, nullptr, 0), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
