// Tests of the device capabilities: every code on the sample printer, answers from stored printer data and a
// caller's DEVMODE, and the list layouts on small models (tray names, resolutions, colour classes).
#include "settings/device_capabilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "settings/constraint_rules.h"
#include "settings/dependent_fields.h"
#include "settings/driver_context.h"
#include "settings/printer_data_store.h"
#include "settings/settings_records.h"
#include "tests/settings/data/config/ctx_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using U16 = std::u16string;
using Bytes = std::vector<BYTE>;

constexpr LONG kEntryRoom = 128;  // bytes per entry of the test buffers, more than any layout needs

LONG Ask(HANDLE printer, WORD code, void* output = nullptr, const DEVMODEW* devmode = nullptr)
{
  return cap_DispatchCapability(printer, nullptr, code, output, devmode);
}

// A list answer: asks for the count, then for the entries into a buffer of exactly count entries of `bytes`.
Bytes AskList(HANDLE printer, WORD code, size_t bytes, LONG* count, const DEVMODEW* devmode = nullptr)
{
  *count = Ask(printer, code, nullptr, devmode);
  if (*count <= 0) return {};
  Bytes out(static_cast<size_t>(*count) * bytes);
  EXPECT_EQ(Ask(printer, code, out.data(), devmode), *count) << code;
  return out;
}

// The names of a slot list; each slot must be terminated inside itself and zero after the terminator.
std::vector<U16> Names(const Bytes& out, int chars)
{
  std::vector<U16> names;
  const size_t slotBytes = static_cast<size_t>(chars) * sizeof(WCHAR);
  for (size_t at = 0; at + slotBytes <= out.size(); at += slotBytes) {
    std::vector<WCHAR> slot(static_cast<size_t>(chars));
    std::memcpy(slot.data(), out.data() + at, slotBytes);
    const auto end = std::find(slot.begin(), slot.end(), u'\0');
    EXPECT_NE(end, slot.end()) << "slot not terminated";
    EXPECT_TRUE(std::all_of(end, slot.end(), [](WCHAR c) { return c == 0; }));
    names.emplace_back(slot.begin(), end);
  }
  return names;
}

template <typename T>
std::vector<T> Values(const Bytes& out)
{
  std::vector<T> v(out.size() / sizeof(T));
  if (!v.empty()) std::memcpy(v.data(), out.data(), v.size() * sizeof(T));
  return v;
}

class SampleCapabilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_TRUE(folder_.ModuleLoaded());
    for (const char* f : {"MIRELSMP.DDD", "MIRELSMP.DDL", "MIRELSMP.XRS", "MIRELSMP.cfg", "mirelres.xrs"}) {
      if (!folder_.CopyFromBuild(f)) GTEST_SKIP() << "the sample model is not built";
    }
    printer_ = folder_.Install(u"Sample", u"MIRELSMP.DDD");
    ASSERT_NE(printer_, nullptr);
  }
  // Stores printer-data settings for the printer.
  void StorePrinterData(std::initializer_list<std::pair<WORD, LONG>> values)
  {
    ctxtest::Context context(mdb_OpenDriverContext(printer_));
    ASSERT_NE(context.p, nullptr);
    Bytes printerData(kPrinterDataSize, 0);
    ASSERT_EQ(store_LoadPrinterData(printer_, printerData.data(), context.p), 1);
    for (const auto& [id, value] : values) {
      ASSERT_TRUE(ddm_WriteIntSetting(id, nullptr, printerData.data(), value)) << id;
    }
    ASSERT_EQ(store_SavePrinterData(printer_, printerData.data(), context.p, TRUE), 1);
  }

  ctxtest::DriverFolder folder_;
  HANDLE printer_ = nullptr;
};

TEST_F(SampleCapabilitiesTest, SingleAnswersComeFromTheModelRecordAndConstants)
{
  struct Case {
    WORD code;
    LONG expect;
  };
  const Case cases[] = {
      {DC_TRUETYPE, 6},         {DC_VERSION, 0x0401},     {DC_DRIVER, kFormatVersion},
      {DC_SIZE, 220},           {DC_EXTRA, 1372},         {DC_COPIES, 9999},  // header item 4, not raised to 999
      {DC_DUPLEX, 1},           {DC_ORIENTATION, 90},     {DC_FILEDEPENDENCIES, 0},
      {DC_COLLATE, 1},          {DC_COLORDEVICE, 1},      {DC_PRINTRATE, 45},
      {DC_PRINTRATEPPM, 45},    {DC_PRINTRATEUNIT, PRINTRATEUNIT_PPM},  {DC_STAPLE, 0},
      // Smallest width (Envelope #10, 104.8 mm) and length (A5, 210 mm); largest of both from A3 and Tabloid.
      {DC_MINEXTENT, (2100 << 16) | 1048},  {DC_MAXEXTENT, (4318 << 16) | 2970},
      {0, -1},                  {DC_FIELDS + 200, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Ask(printer_, c.code), c.expect);
  }
  const DWORD fields = static_cast<DWORD>(Ask(printer_, DC_FIELDS));
  EXPECT_EQ(fields & (DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES), DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES);
  // The output of DC_FILEDEPENDENCIES gets an empty text.
  WCHAR text[2] = {u'x', u'y'};
  EXPECT_EQ(Ask(printer_, DC_FILEDEPENDENCIES, text), 0);
  EXPECT_EQ(text[0], 0);
  // Codes without a context answer even for a handle that is no printer; the others fail.
  EXPECT_EQ(Ask(nullptr, DC_TRUETYPE), 6);
  EXPECT_EQ(Ask(nullptr, DC_COPIES), -1);
  EXPECT_EQ(Ask(nullptr, DC_PAPERS), -1);
}

// The collation answer: the print build asks the model's collation support, the fax build collates always;
// without the prepared records the print build answers 0.
TEST_F(SampleCapabilitiesTest, CollationByBuild)
{
  ctxtest::Context context(mdb_OpenDriverContext(printer_));
  ASSERT_NE(context.p, nullptr);
  Bytes printerData(kPrinterDataSize, 0);
  ASSERT_EQ(store_LoadPrinterData(printer_, printerData.data(), context.p), 1);
  Bytes settings(sizeof(SettingsRecord), 0);
  auto* record = reinterpret_cast<SettingsRecord*>(settings.data());
  // Collation forced by setting 8211 is support 1 whatever the model says.
  ASSERT_TRUE(ddm_WriteIntSetting(8211, record, printerData.data(), 1));
  struct Case {
    const char* name;
    bool fax;
    bool prepared;
    LONG answer;
  };
  static const Case kCases[] = {
      {"print build", false, true, 1},
      {"print build without records", false, false, 0},
      {"fax build without records", true, false, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cst_SetFaxBuild(c.fax);
    EXPECT_EQ(cap_GetCollateCapability(CAP_NEED_ALL, c.prepared ? record : nullptr,
                                       c.prepared ? printerData.data() : nullptr, c.prepared ? context.p : nullptr),
              c.answer);
  }
  cst_SetFaxBuild(false);
  EXPECT_EQ(Ask(printer_, DC_COLLATE), 1);
}

TEST_F(SampleCapabilitiesTest, PaperListsAgreeEntryForEntry)
{
  LONG names = 0, papers = 0, sizes = 0, media = 0;
  const std::vector<U16> paperNames = Names(AskList(printer_, DC_PAPERNAMES, 64 * 2, &names), 64);
  const auto codes = Values<WORD>(AskList(printer_, DC_PAPERS, 2, &papers));
  const auto dims = Values<CapPaperSize>(AskList(printer_, DC_PAPERSIZE, sizeof(CapPaperSize), &sizes));
  const std::vector<U16> mediaNames = Names(AskList(printer_, DC_MEDIAREADY, 64 * 2, &media), 64);
  ASSERT_GT(names, 0);
  EXPECT_EQ(papers, names);
  EXPECT_EQ(sizes, names);
  // Custom size (printer-data setting 5200 off) and unnamed user papers are not listed; DC_MEDIAREADY lists
  // every option of the paper setting.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), kDdmCustomPaper), 0);
  EXPECT_GT(media, names);
  const auto a4 = std::find(paperNames.begin(), paperNames.end(), U16(u"A4"));
  ASSERT_NE(a4, paperNames.end());
  const size_t i = static_cast<size_t>(a4 - paperNames.begin());
  EXPECT_EQ(dims[i].width, 2100);
  EXPECT_EQ(dims[i].length, 2970);
  EXPECT_GT(codes[i], 0);  // A4 is a spooler form
}

TEST_F(SampleCapabilitiesTest, PrinterDataDecidesDuplexStapleCustomAndUserPapers)
{
  StorePrinterData({{4103, 0}, {4101, 1}, {5134, 1}, {5200, 1}});
  EXPECT_EQ(Ask(printer_, DC_DUPLEX), 0);
  EXPECT_EQ(Ask(printer_, DC_STAPLE), 1);
  LONG count = 0;
  const auto codes = Values<WORD>(AskList(printer_, DC_PAPERS, 2, &count));
  EXPECT_EQ(std::count(codes.begin(), codes.end(), kDdmCustomPaper), 1);
  // The custom paper never counts for the extents.
  EXPECT_EQ(Ask(printer_, DC_MINEXTENT), (2100 << 16) | 1048);

  // A user paper named after a spooler form is listed with that form's code and size, labelled by the format.
  ctxtest::Context context(mdb_OpenDriverContext(printer_));
  ASSERT_NE(context.p, nullptr);
  Bytes printerData(kPrinterDataSize, 0);
  ASSERT_EQ(store_LoadPrinterData(printer_, printerData.data(), context.p), 1);
  const U16 form = u"Statement";
  const WCHAR* text = form.c_str();
  ASSERT_EQ(ddm_SetSettingById(5929, nullptr, printerData.data(), DDM_WSTR, static_cast<LONG>(form.size() * 2 + 2),
                               &text),
            DDM_OK);
  ASSERT_EQ(store_SavePrinterData(printer_, printerData.data(), context.p, TRUE), 1);
  LONG withUser = 0;
  const std::vector<U16> names = Names(AskList(printer_, DC_PAPERNAMES, 128, &withUser), 64);
  ASSERT_EQ(withUser, count + 1);
  const auto user = std::find_if(names.begin(), names.end(), [](const U16& n) { return n.rfind(u"Statement (", 0) == 0; });
  ASSERT_NE(user, names.end());
  EXPECT_EQ(*user, U16(u"Statement (139 x 215 mm)"));
}

TEST_F(SampleCapabilitiesTest, TrayNamesFitTheirSlotsAndMatchTheValues)
{
  LONG bins = 0, binNames = 0;
  const auto values = Values<WORD>(AskList(printer_, DC_BINS, 2, &bins));
  const std::vector<U16> names = Names(AskList(printer_, DC_BINNAMES, CAP_BIN_NAME_CHARS * 2, &binNames),
                                       CAP_BIN_NAME_CHARS);
  ASSERT_GT(bins, 0);
  EXPECT_EQ(binNames, bins);
  for (const U16& n : names) EXPECT_FALSE(n.empty());
  EXPECT_EQ(std::set<WORD>(values.begin(), values.end()).size(), values.size()) << "tray values repeat";
}

// Small models for what the sample does not show.
std::string ModelWith(int colorItem, const std::string& records)
{
  std::string json = ctxtest::SmallModel(0, true, colorItem);
  json.insert(json.rfind(']'), records);
  return json;
}

TEST(DeviceCapabilitiesSmall, ColourDeviceAnswersOneOnlyForColourModels)
{
  struct Case {
    int item;
    LONG expect;
  };
  for (const Case& c : {Case{1, 0}, Case{2, 1}, Case{18, 1}, Case{7, 0}}) {
    SCOPED_TRACE(c.item);
    ctxtest::DriverFolder folder;
    HANDLE printer = folder.Install(u"Colour", folder.WriteModel(ModelWith(c.item, "")));
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(Ask(printer, DC_COLORDEVICE), c.expect);
  }
}

TEST(DeviceCapabilitiesSmall, ResolutionsAndTraysFromTheModelOptions)
{
  ctxtest::DriverFolder folder;
  const std::string records = R"json(,
    {"type": 14, "id": 10, "name": "600 dpi", "linkedType": 0, "linkedId": 0, "value": {"t": 5, "v": 39322200}},
    {"type": 14, "id": 11, "name": "1200 x 600", "linkedType": 0, "linkedId": 0, "value": {"t": 5, "v": 78643800}},
    {"type": 4, "id": 14, "name": "Resolution", "listShape": 2, "default": 1, "options": [10, 11]},
    {"type": 14, "id": 20, "name": "A tray name of thirty letters!", "linkedType": 0, "linkedId": 0, "value": {"t": 2, "v": 1}},
    {"type": 14, "id": 21, "name": "Tray 2\r(front)", "linkedType": 0, "linkedId": 0, "value": {"t": 2, "v": 2}},
    {"type": 4, "id": 13, "name": "Source", "listShape": 2, "default": 1, "options": [20, 21]}
  )json";;
  HANDLE printer = folder.Install(u"Small", folder.WriteModel(ModelWith(2, records)));
  ASSERT_NE(printer, nullptr);

  LONG count = 0;
  const auto resolutions = Values<CapResolution>(AskList(printer, DC_ENUMRESOLUTIONS, sizeof(CapResolution), &count));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(resolutions[0].x, 600);
  EXPECT_EQ(resolutions[0].y, 600);
  EXPECT_EQ(resolutions[1].x, 1200);  // across first, as Windows reads {x, y}
  EXPECT_EQ(resolutions[1].y, 600);

  const auto bins = Values<WORD>(AskList(printer, DC_BINS, 2, &count));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(bins, (std::vector<WORD>{1, 2}));
  const std::vector<U16> names = Names(AskList(printer, DC_BINNAMES, CAP_BIN_NAME_CHARS * 2, &count),
                                       CAP_BIN_NAME_CHARS);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], U16(u"A tray name of thirty l"));  // 23 characters and the terminator
  EXPECT_EQ(names[1], U16(u"Tray 2"));                   // cut at the carriage return
}

// The custom entry of DC_PAPERSIZE answers the caller's own size when it lies within the custom limits.
TEST(DeviceCapabilitiesSmall, CustomSizeFollowsTheCallersDevmodeWithinLimits)
{
  ctxtest::DriverFolder folder;
  HANDLE printer = folder.Install(u"Custom", folder.WriteModel(ModelWith(2, "")));
  ASSERT_NE(printer, nullptr);
  {
    ctxtest::Context context(mdb_OpenDriverContext(printer));
    ASSERT_NE(context.p, nullptr);
    Bytes printerData(kPrinterDataSize, 0);
    ASSERT_EQ(store_LoadPrinterData(printer, printerData.data(), context.p), 1);
    ASSERT_TRUE(ddm_WriteIntSetting(5200, nullptr, printerData.data(), 1));
    ASSERT_EQ(store_SavePrinterData(printer, printerData.data(), context.p, TRUE), 1);
  }
  struct Case {
    const char* name;
    SHORT width, length;
    LONG expectWidth, expectLength;
  };
  const Case cases[] = {
      {"inside the limits", 1500, 2500, 1500, 2500},
      {"below the limits: the setting's default size", 500, 500, 2100, 2970},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DEVMODEW devmode{};
    devmode.dmSpecVersion = 0x0401;
    devmode.dmSize = sizeof devmode;
    devmode.dmFields = DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
    devmode.dmPaperSize = static_cast<SHORT>(kDdmCustomPaper);
    devmode.dmPaperWidth = c.width;
    devmode.dmPaperLength = c.length;
    const DEVMODEW before = devmode;
    LONG count = 0;
    const auto codes = Values<WORD>(AskList(printer, DC_PAPERS, 2, &count, &devmode));
    const auto sizes = Values<CapPaperSize>(AskList(printer, DC_PAPERSIZE, sizeof(CapPaperSize), &count, &devmode));
    EXPECT_EQ(std::memcmp(&devmode, &before, sizeof devmode), 0);
    const auto custom = std::find(codes.begin(), codes.end(), kDdmCustomPaper);
    ASSERT_NE(custom, codes.end());
    const CapPaperSize& size = sizes[static_cast<size_t>(custom - codes.begin())];
    EXPECT_EQ(size.width, c.expectWidth);
    EXPECT_EQ(size.length, c.expectLength);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
namespace { namespace MIREL_UNITY_ID {

// With the forms database on, the paper answers come from the merged list: model papers with their form
// numbers, then the spooler forms taken, the custom paper (code 256) only with setting 5200.
TEST(DeviceCapabilitiesSmall, MergedPaperListAnswersThePaperQueries)
{
  ctxtest::DriverFolder folder;
  folder.Write("SMALL.cfg", "[DME,1]\nformdb.mode=1\n");
  HANDLE printer = folder.Install(u"Forms", folder.WriteModel(ctxtest::SmallModel(6)));
  ASSERT_NE(printer, nullptr);
  for (LONG customOn : {0, 1}) {
    SCOPED_TRACE(customOn);
    {
      ctxtest::Context context(mdb_OpenDriverContext(printer));
      ASSERT_NE(context.p, nullptr);
      Bytes printerData(kPrinterDataSize, 0);
      ASSERT_EQ(store_LoadPrinterData(printer, printerData.data(), context.p), 1);
      ASSERT_TRUE(ddm_WriteIntSetting(5201, nullptr, printerData.data(), 1));
      ASSERT_TRUE(ddm_WriteIntSetting(5200, nullptr, printerData.data(), customOn));
      ASSERT_EQ(store_SavePrinterData(printer, printerData.data(), context.p, TRUE), 1);
    }
    LONG count = 0;
    const std::vector<U16> names = Names(AskList(printer, DC_PAPERNAMES, 128, &count), 64);
    const auto codes = Values<WORD>(AskList(printer, DC_PAPERS, 2, &count));
    const auto sizes = Values<CapPaperSize>(AskList(printer, DC_PAPERSIZE, sizeof(CapPaperSize), &count));
    const std::vector<U16> expect = customOn
        ? std::vector<U16>{u"Letter", u"A4", u"Custom size", u"Statement", u"Letter Small", u"Executive"}
        : std::vector<U16>{u"Letter", u"A4", u"Statement", u"Letter Small", u"Executive"};
    EXPECT_EQ(names, expect);
    ASSERT_EQ(codes.size(), expect.size());
    ASSERT_EQ(sizes.size(), expect.size());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kDdmCustomPaper), customOn);
    EXPECT_EQ(sizes[1].width, 2100);  // A4 from the spooler form, 1/1000 mm in tenths
    EXPECT_EQ(sizes[1].length, 2970);
  }
}

// The emulation's bin pairs add entries with the Windows values of the sources they name.
TEST_F(SampleCapabilitiesTest, EmulatedBinsAddTheWindowsValuesOfTheirSources)
{
  LONG before = 0;
  const auto plain = Values<WORD>(AskList(printer_, DC_BINS, 2, &before));
  StorePrinterData({{5201, 1}});
  LONG after = 0;
  const auto emulated = Values<WORD>(AskList(printer_, DC_BINS, 2, &after));
  LONG named = 0;
  (void)AskList(printer_, DC_BINNAMES, CAP_BIN_NAME_CHARS * 2, &named);
  EXPECT_EQ(named, after);
  ASSERT_GE(after, before);
  // Sources whose values are no Windows value of a pair come first, in their order.
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), emulated.begin()));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
