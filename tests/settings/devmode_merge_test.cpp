// Tests of the DEVMODE merge on the sample printer: a table of DEVMODEs of every origin with the merged result,
// the resolution merge, the follow-ups, and hostile DEVMODEs that are cut short or lie about their sizes.
#include "settings/devmode_merge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "settings/default_settings.h"
#include "settings/dependent_fields.h"
#include "settings/driver_context.h"
#include "settings/printer_data_store.h"
#include "settings/settings_records.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "win/records.h"

namespace { namespace MIREL_UNITY_ID {

using Bytes = std::vector<BYTE>;

constexpr WORD kIdOrientation = 7;
constexpr WORD kIdCopies = 12;
constexpr WORD kIdPrintQuality = 20;
constexpr WORD kIdYResolution = 21;
constexpr WORD kIdIcmIntent = 23;
constexpr WORD kIdMediaType = 24;
constexpr WORD kIdPrivateProbe = 344;  // a plain USHORT of the private part the model gives no list
constexpr WORD kIdEmulationOn = 5201;

LONG Get(void* record, WORD id)
{
  LONG v = 0;
  EXPECT_TRUE(ddm_ReadIntSetting(id, record, nullptr, &v)) << id;
  return v;
}
void Put(void* record, WORD id, LONG value) { ASSERT_TRUE(ddm_WriteIntSetting(id, record, nullptr, value)) << id; }

// Public DEVMODE words by offset, for DEVMODEs that are not laid out like this driver's.
template <typename T>
void PutAt(Bytes& b, size_t offset, T value)
{
  std::memcpy(b.data() + offset, &value, sizeof value);
}

class DevmodeMergeTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_TRUE(folder_.ModuleLoaded());
    for (const char* f : {"MIRELSMP.DDD", "MIRELSMP.DDL", "MIRELSMP.XRS", "MIRELSMP.cfg", "mirelres.xrs"}) {
      if (!folder_.CopyFromBuild(f)) GTEST_SKIP() << "the sample model is not built";
    }
    printer_ = folder_.Install(u"Sample", u"MIRELSMP.DDD");
    ASSERT_NE(printer_, nullptr);
    context_ = mdb_OpenDriverContext(printer_);
    ASSERT_NE(context_, nullptr);
    printerData_.assign(kPrinterDataSize, 0);
    ASSERT_EQ(store_LoadPrinterData(printer_, printerData_.data(), context_), 1);
    defaults_.assign(kSettingsRecordSize, 0);
    ASSERT_EQ(ddm_BuildDefaultSettings(context_, defaults_.data(), nullptr, u"Sample"), 1);
  }
  void TearDown() override
  {
    if (context_ != nullptr) (void)mdb_CloseDriverContext(context_);
  }

  // This driver's DEVMODE: the defaults' first 1592 bytes.
  Bytes OwnDevmode() const { return Bytes(defaults_.begin(), defaults_.begin() + kDriverDevmodeSize); }
  // Another driver's DEVMODE of the given public size, with a private part of its own.
  static Bytes ForeignDevmode(WORD dmSize, WORD driverExtra, DWORD fields)
  {
    Bytes b(static_cast<size_t>(dmSize) + driverExtra, 0xEE);
    std::memset(b.data(), 0, std::min<size_t>(dmSize, b.size()));
    PutAt<WORD>(b, offsetof(DEVMODEW, dmSpecVersion), 0x0401);
    PutAt<WORD>(b, offsetof(DEVMODEW, dmDriverVersion), 0x0600);
    PutAt<WORD>(b, offsetof(DEVMODEW, dmSize), dmSize);
    PutAt<WORD>(b, offsetof(DEVMODEW, dmDriverExtra), driverExtra);
    PutAt<DWORD>(b, offsetof(DEVMODEW, dmFields), fields);
    return b;
  }

  // Merges a copy of `input` into a copy of the defaults; checks that the input is never written.
  int Merge(const Bytes& input, Bytes* output, WORD op = DDM_MERGE_OP_VALIDATE, bool logged = false)
  {
    *output = defaults_;
    const Bytes before = input;
    Bytes buffer = input;
    auto* out = reinterpret_cast<SettingsRecord*>(output->data());
    auto* in = reinterpret_cast<const DEVMODEW*>(buffer.data());
    const int result = logged ? ddm_MergeDevmodeLogged(context_, out, in, printerData_.data(), printer_, op)
                              : ddm_MergeDevmode(context_, out, in, printerData_.data(), printer_, op);
    EXPECT_EQ(buffer, before) << "the application's DEVMODE was written";
    return result;
  }

  ctxtest::DriverFolder folder_;
  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
  Bytes printerData_;
  Bytes defaults_;
};

TEST_F(DevmodeMergeTest, DevmodesOfEveryOriginMergeAsTheirKindAllows)
{
  const LONG defaultOrientation = Get(defaults_.data(), kIdOrientation);
  const LONG defaultCopies = Get(defaults_.data(), kIdCopies);
  const LONG defaultProbe = Get(defaults_.data(), kIdPrivateProbe);
  const LONG newOrientation = defaultOrientation == 1 ? 2 : 1;
  const LONG probe = defaultProbe + 7;

  // Own DEVMODEs carry a changed private setting and a new orientation.
  auto own = [&](WORD dmSize, WORD driverExtra) {
    Bytes d = OwnDevmode();
    Put(d.data(), kIdOrientation, newOrientation);
    Put(d.data(), kIdPrivateProbe, probe);
    Put(d.data(), DDM_ID_FIELDS, static_cast<LONG>(DM_ORIENTATION));
    // A dmSize of the whole DriverDevmode keeps the private part at 220, inside those 1592 bytes; any other
    // public size has it right after the dmSize bytes of the public part.
    if (dmSize != kPublicDevmodeSize && dmSize != kDriverDevmodeSize) {
      Bytes moved(d.begin(), d.begin() + std::min<size_t>(dmSize, d.size()));
      moved.resize(dmSize, 0);
      moved.insert(moved.end(), d.begin() + kPublicDevmodeSize, d.end());
      d = moved;
    }
    PutAt<WORD>(d, offsetof(DEVMODEW, dmSize), dmSize);
    PutAt<WORD>(d, offsetof(DEVMODEW, dmDriverExtra), driverExtra);
    if (driverExtra == kHandoverDriverExtra) d.resize(kPublicDevmodeSize + kHandoverDriverExtra, 0);
    return d;
  };
  Bytes foreignNoPanning = ForeignDevmode(212, 64, DM_ORIENTATION | DM_MEDIATYPE);
  PutAt<SHORT>(foreignNoPanning, offsetof(DEVMODEW, dmOrientation), static_cast<SHORT>(newOrientation));
  PutAt<DWORD>(foreignNoPanning, offsetof(DEVMODEW, dmMediaType), 258);
  Bytes publicOnly = ForeignDevmode(220, 0, DM_COPIES);
  PutAt<SHORT>(publicOnly, offsetof(DEVMODEW, dmCopies), 5);
  Bytes noIcm = ForeignDevmode(200, 0, DM_ICMINTENT | DM_COPIES);
  PutAt<DWORD>(noIcm, offsetof(DEVMODEW, dmICMIntent), 3);
  PutAt<SHORT>(noIcm, offsetof(DEVMODEW, dmCopies), 4);
  Bytes tooShort = ForeignDevmode(150, 0, DM_ORIENTATION | DM_COPIES);
  PutAt<SHORT>(tooShort, offsetof(DEVMODEW, dmOrientation), static_cast<SHORT>(newOrientation));
  Bytes garbage = ForeignDevmode(220, 0, 0xFFFFFFFFu);
  PutAt<SHORT>(garbage, offsetof(DEVMODEW, dmOrientation), 77);
  PutAt<SHORT>(garbage, offsetof(DEVMODEW, dmCopies), -3);
  PutAt<SHORT>(garbage, offsetof(DEVMODEW, dmDuplex), 9);
  Bytes wrongModel = own(220, kPrivateDevmodeSize);
  const WCHAR* otherModel = u"Some other model";
  ASSERT_EQ(ddm_SetSettingById(259, wrongModel.data(), nullptr, DDM_WSTR, 34, &otherModel), DDM_OK);

  struct Case {
    const char* name;
    Bytes input;
    LONG orientation, copies, probe;
  };
  const std::vector<Case> cases = {
      {"own, current", own(220, kPrivateDevmodeSize), newOrientation, defaultCopies, probe},
      {"own, 212-byte public part", own(212, kPrivateDevmodeSize), newOrientation, defaultCopies, probe},
      {"own, dmSize of the whole record, private part inside it", own(kDriverDevmodeSize, kPrivateDevmodeSize),
       newOrientation, defaultCopies, probe},
      {"hand-over", own(220, kHandoverDriverExtra), newOrientation, defaultCopies, probe},
      {"own layout, other model", wrongModel, newOrientation, defaultCopies, defaultProbe},
      {"foreign, 212 bytes", foreignNoPanning, newOrientation, defaultCopies, defaultProbe},
      {"public only", publicOnly, defaultOrientation, 5, defaultProbe},
      {"no ICM fields", noIcm, defaultOrientation, 4, defaultProbe},
      {"too short to merge", tooShort, defaultOrientation, defaultCopies, defaultProbe},
      {"garbage values are skipped", garbage, defaultOrientation, defaultCopies, defaultProbe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool logged : {false, true}) {
      SCOPED_TRACE(logged ? "logged" : "plain");
      Bytes out;
      ASSERT_EQ(Merge(c.input, &out, DDM_MERGE_OP_VALIDATE, logged), 1);
      EXPECT_EQ(Get(out.data(), kIdOrientation), c.orientation);
      EXPECT_EQ(Get(out.data(), kIdCopies), c.copies);
      EXPECT_EQ(Get(out.data(), kIdPrivateProbe), c.probe);
      // The output's own header survives whatever the input carried.
      EXPECT_EQ(Get(out.data(), 258), kFormatVersion);
      EXPECT_EQ(Get(out.data(), 4), kPublicDevmodeSize);
    }
  }
  // The foreign DEVMODE's media type passes without a descriptor check; the short one's ICM intent is dropped.
  Bytes out;
  ASSERT_EQ(Merge(foreignNoPanning, &out), 1);
  EXPECT_EQ(Get(out.data(), kIdMediaType), 258);
  ASSERT_EQ(Merge(noIcm, &out), 1);
  EXPECT_EQ(Get(out.data(), kIdIcmIntent), Get(defaults_.data(), kIdIcmIntent));
}

TEST_F(DevmodeMergeTest, ScaleOfOwnDevmodeNeedsItsScaleSetting)
{
  for (LONG scaleOn : {0, 1}) {
    SCOPED_TRACE(scaleOn);
    Bytes d = OwnDevmode();
    Put(d.data(), DDM_ID_SCALE_ON, scaleOn);
    Put(d.data(), 11, 50);
    Put(d.data(), DDM_ID_FIELDS, static_cast<LONG>(DM_SCALE));
    Bytes out;
    ASSERT_EQ(Merge(d, &out), 1);
    EXPECT_EQ(Get(out.data(), 11), scaleOn ? 50 : Get(defaults_.data(), 11));
  }
}

// The private part of this driver's DEVMODE is taken over whole, but a value the model does not offer for a
// setting it describes (a damaged file, a value of another model) takes the setting's default; offered values,
// and the fax job type the fax build uses, stay as given.
TEST_F(DevmodeMergeTest, PrivateValuesTheModelDoesNotOfferTakeTheDefault)
{
  struct Case {
    const char* name;
    WORD id;
    LONG given;
    bool kept;
  };
  const Case cases[] = {
      {"job type 200", 334, 200, false},
      {"job type 32 (one flipped bit)", 334, 32, false},
      {"output tray 29452", 266, 29452, false},
      {"output tray 99", 266, 99, false},
      {"pages per sheet 0", 295, 0, false},
      {"stored print, offered", 334, 3, true},
      {"fax job", 334, 5, true},
      {"pages per sheet 4, offered", 295, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes d = OwnDevmode();
    Put(d.data(), c.id, c.given);
    Bytes out;
    ASSERT_EQ(Merge(d, &out), 1);
    EXPECT_EQ(Get(out.data(), c.id), c.kept ? c.given : Get(defaults_.data(), c.id));
  }
}

TEST_F(DevmodeMergeTest, StrictMergeTakesCopiesAndPrintQualityAsGiven)
{
  Bytes d = ForeignDevmode(220, 0, DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION);
  PutAt<SHORT>(d, offsetof(DEVMODEW, dmCopies), 32000);  // above the model's largest count
  PutAt<SHORT>(d, offsetof(DEVMODEW, dmPrintQuality), 600);
  PutAt<SHORT>(d, offsetof(DEVMODEW, dmYResolution), 300);
  Bytes out;
  ASSERT_EQ(Merge(d, &out, DDM_MERGE_OP_VALIDATE), 1);
  EXPECT_EQ(Get(out.data(), kIdCopies), Get(defaults_.data(), kIdCopies));
  ASSERT_EQ(Merge(d, &out, DDM_MERGE_OP_STRICT), 1);
  EXPECT_EQ(Get(out.data(), kIdCopies), 32000);
  EXPECT_EQ(Get(out.data(), kIdPrintQuality), 600);
  EXPECT_EQ(Get(out.data(), kIdYResolution), 600);
  EXPECT_EQ(static_cast<DWORD>(Get(out.data(), DDM_ID_FIELDS)) & (DM_PRINTQUALITY | DM_YRESOLUTION),
            DM_PRINTQUALITY | DM_YRESOLUTION);
}

// A small model that offers two resolution pairs (dmPrintQuality in the high half, dmYResolution in the low).
TEST(DevmodeMergeResolution, PairsTheModelOffersAndStrictQuality)
{
  ctxtest::DriverFolder folder;
  std::string json = ctxtest::SmallModel(0);
  json.insert(json.rfind(']'), R"(,
    {"type": 14, "id": 10, "name": "600 dpi", "linkedType": 0, "linkedId": 0, "value": {"t": 5, "v": 39322200}},
    {"type": 14, "id": 11, "name": "1200 x 600 dpi", "linkedType": 0, "linkedId": 0, "value": {"t": 5, "v": 78643800}},
    {"type": 4, "id": 14, "name": "Resolution", "listShape": 2, "default": 1, "options": [10, 11]}
  )");
  HANDLE printer = folder.Install(u"Resolution", folder.WriteModel(json));
  ASSERT_NE(printer, nullptr);
  ctxtest::Context context(mdb_OpenDriverContext(printer));
  ASSERT_NE(context.p, nullptr);
  Bytes printerData(kPrinterDataSize, 0);
  const Bytes blank(kSettingsRecordSize, 0);
  Bytes in = blank;
  Bytes out = blank;
  auto* inRecord = reinterpret_cast<SettingsRecord*>(in.data());
  auto* outRecord = reinterpret_cast<SettingsRecord*>(out.data());
  auto merge = [&](WORD op) { return ddm_MergeResolution(context.p, outRecord, inRecord, printerData.data(), op); };

  // A pair the model does not offer leaves the output as it was.
  Put(in.data(), 14, static_cast<LONG>((1200u << 16) | 1200u));
  ASSERT_EQ(merge(DDM_MERGE_OP_VALIDATE), 1);
  EXPECT_EQ(out, blank);
  // An offered pair is taken over with both dmFields bits.
  Put(in.data(), 14, static_cast<LONG>((1200u << 16) | 600u));
  ASSERT_EQ(merge(DDM_MERGE_OP_VALIDATE), 1);
  EXPECT_EQ(Get(out.data(), kIdPrintQuality), 1200);
  EXPECT_EQ(Get(out.data(), kIdYResolution), 600);
  EXPECT_EQ(static_cast<DWORD>(Get(out.data(), DDM_ID_FIELDS)), DM_PRINTQUALITY | DM_YRESOLUTION);

  // Strict: dmPrintQuality goes to both fields, the input's dmYResolution is not read; 0 or less changes nothing.
  out = blank;
  Put(in.data(), kIdPrintQuality, 0);
  ASSERT_EQ(merge(DDM_MERGE_OP_STRICT), 1);
  EXPECT_EQ(out, blank);
  Put(in.data(), kIdPrintQuality, 300);
  ASSERT_EQ(merge(DDM_MERGE_OP_STRICT), 1);
  EXPECT_EQ(Get(out.data(), kIdPrintQuality), 300);
  EXPECT_EQ(Get(out.data(), kIdYResolution), 300);
  // Any other operation fails.
  EXPECT_EQ(merge(4), 0);
  EXPECT_EQ(ddm_MergeResolution(context.p, nullptr, inRecord, printerData.data(), 2), 0);
}

TEST_F(DevmodeMergeTest, EmptyDefaultSourceBecomesAutoOrFormSource)
{
  for (LONG source265 : {LONG{DDM_SOURCE_AUTO_VALUE}, LONG{3}}) {
    SCOPED_TRACE(source265);
    Bytes out = defaults_;
    Put(out.data(), DDM_ID_DEFAULT_SOURCE, 0);
    Put(out.data(), DDM_ID_PAPER_SOURCE, source265);
    Bytes in = ForeignDevmode(220, 0, 0);
    const Bytes before = in;
    ASSERT_EQ(ddm_MergeDevmode(context_, reinterpret_cast<SettingsRecord*>(out.data()),
                               reinterpret_cast<const DEVMODEW*>(in.data()), printerData_.data(), printer_,
                               DDM_MERGE_OP_VALIDATE),
              1);
    const LONG expect = source265 == DDM_SOURCE_AUTO_VALUE ? DDM_BIN_AUTO : DDM_BIN_FORMSOURCE;
    // With the source link on, the merge direction copies a bin other than the form source to 265.
    EXPECT_EQ(Get(out.data(), DDM_ID_DEFAULT_SOURCE), expect);
  }
}

TEST_F(DevmodeMergeTest, MissingArgumentsAndHeaderHelpers)
{
  Bytes out = defaults_;
  auto* o = reinterpret_cast<SettingsRecord*>(out.data());
  const Bytes own = OwnDevmode();
  auto* in = reinterpret_cast<const DEVMODEW*>(own.data());
  EXPECT_EQ(ddm_MergeDevmode(context_, nullptr, in, printerData_.data(), printer_, 2), 0);
  EXPECT_EQ(ddm_MergeDevmode(context_, o, in, nullptr, printer_, 2), 0);
  EXPECT_EQ(ddm_MergeDevmode(context_, o, nullptr, printerData_.data(), printer_, 2), 1);
  EXPECT_EQ(out, defaults_);

  Bytes copy(kSettingsRecordSize, 0);
  auto* c = reinterpret_cast<SettingsRecord*>(copy.data());
  ASSERT_EQ(ddm_ReadCallerDevmode(own.data(), own.size(), nullptr, c), 1);
  EXPECT_EQ(ddm_IsOwnDevmode(context_, c, printerData_.data()), 1);
  EXPECT_EQ(ddm_IsOwnDevmode(context_, nullptr, printerData_.data()), 0);
  // Copying the private part keeps the output's own format version.
  Put(copy.data(), 258, 1234);
  Put(copy.data(), kIdPrivateProbe, 4321);
  ASSERT_EQ(ddm_CopyPrivatePart(o, c), 1);
  EXPECT_EQ(Get(out.data(), 258), kFormatVersion);
  EXPECT_EQ(Get(out.data(), kIdPrivateProbe), 4321);
  // ICM fields need a dmSize of at least 212; fields outside the validated list always pass.
  Put(copy.data(), 4, 211);
  EXPECT_EQ(ddm_ValidateMergedField(context_, c, printerData_.data(), kIdMediaType, 2), 0);
  Put(copy.data(), 4, 212);
  EXPECT_EQ(ddm_ValidateMergedField(context_, c, printerData_.data(), kIdMediaType, 2), 1);
  Put(copy.data(), kIdOrientation, 77);
  EXPECT_EQ(ddm_ValidateMergedField(context_, c, printerData_.data(), kIdOrientation, 2), 0);
}

// A DEVMODE cut at every length, or declaring sizes beyond its buffer, is read only where it lies.
TEST_F(DevmodeMergeTest, HostileDevmodesAreReadOnlyWithinTheirBytes)
{
  Bytes own = OwnDevmode();
  Put(own.data(), DDM_ID_FIELDS, static_cast<LONG>(0xFFFFFFFFu));
  for (size_t length = 0; length <= own.size(); length += (length < 240 ? 1 : 37)) {
    SCOPED_TRACE(length);
    Bytes cut(own.begin(), own.begin() + static_cast<long>(length));
    cut.shrink_to_fit();
    Bytes out = defaults_;
    const int result = ddm_MergeDevmodeBytes(context_, reinterpret_cast<SettingsRecord*>(out.data()), cut.data(),
                                             cut.size(), printerData_.data(), printer_, DDM_MERGE_OP_STRICT, 1);
    EXPECT_TRUE(result == 0 || result == 1);
    EXPECT_EQ(Get(out.data(), 4), kPublicDevmodeSize);
  }
  struct Case {
    const char* name;
    WORD dmSize, driverExtra;
  };
  const Case cases[] = {
      {"huge sizes", 0xFFFF, 0xFFFF}, {"private beyond", 220, 0xFFFF}, {"zero sizes", 0, 0},
      {"public below header", 10, 5000}, {"record size", kDriverDevmodeSize, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes lying = own;
    PutAt<WORD>(lying, offsetof(DEVMODEW, dmSize), c.dmSize);
    PutAt<WORD>(lying, offsetof(DEVMODEW, dmDriverExtra), c.driverExtra);
    Bytes out = defaults_;
    const int result = ddm_MergeDevmodeBytes(context_, reinterpret_cast<SettingsRecord*>(out.data()), lying.data(),
                                             lying.size(), printerData_.data(), printer_, DDM_MERGE_OP_VALIDATE, 0);
    EXPECT_TRUE(result == 0 || result == 1);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// The emulation section of the configuration: it rewrites the requested fields, maps the colour and copies the
// media type; only the logged merge applies it, and only to its working copy.
TEST(DevmodeMergeEmulation, LoggedMergeAppliesTheEmulationMap)
{
  ctxtest::DriverFolder folder;
  HANDLE printer = folder.Install(u"Emulated", folder.WriteModel(ctxtest::SmallModel(0)));
  ASSERT_NE(printer, nullptr);
  folder.Write("SMALL.cfg", ctxtest::FixtureText("dme.cfg"));
  ctxtest::Context context(mdb_OpenDriverContext(printer));
  ASSERT_NE(context.p, nullptr);
  ASSERT_NE(context.p->dme, nullptr);
  Bytes printerData(kPrinterDataSize, 0);
  ASSERT_TRUE(ddm_WriteIntSetting(kIdEmulationOn, nullptr, printerData.data(), 1));
  Bytes defaults(kSettingsRecordSize, 0);
  ASSERT_EQ(ddm_BuildDefaultSettings(context.p, defaults.data(), nullptr, u"Emulated"), 1);

  Bytes in(kPublicDevmodeSize, 0);
  PutAt<WORD>(in, offsetof(DEVMODEW, dmSpecVersion), 0x0401);
  PutAt<WORD>(in, offsetof(DEVMODEW, dmSize), kPublicDevmodeSize);
  PutAt<DWORD>(in, offsetof(DEVMODEW, dmFields), DM_COPIES | DM_COLOR | DM_MEDIATYPE);
  PutAt<SHORT>(in, offsetof(DEVMODEW, dmCopies), 3);
  PutAt<SHORT>(in, offsetof(DEVMODEW, dmColor), 2);
  PutAt<DWORD>(in, offsetof(DEVMODEW, dmMediaType), 0x10007);
  const Bytes before = in;

  for (bool logged : {false, true}) {
    SCOPED_TRACE(logged ? "logged" : "plain");
    Bytes out = defaults;
    Put(out.data(), DDM_ID_COLOR_MODE, 1);
    auto* o = reinterpret_cast<SettingsRecord*>(out.data());
    auto* i = reinterpret_cast<const DEVMODEW*>(in.data());
    const int result = logged ? ddm_MergeDevmodeLogged(context.p, o, i, printerData.data(), printer, 2)
                              : ddm_MergeDevmode(context.p, o, i, printerData.data(), printer, 2);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(in, before);
    // The map removes DM_COPIES from what the application asked for.
    EXPECT_EQ(Get(out.data(), kIdCopies), logged ? Get(defaults.data(), kIdCopies) : 3);
    // Colour item mode 2: a colour DEVMODE gives colour mode 0.
    EXPECT_EQ(Get(out.data(), DDM_ID_COLOR_MODE), logged ? 0 : 1);
    if (logged) {
      const LONG media = Get(out.data(), kIdMediaType) & 0xFFFF;
      EXPECT_EQ(Get(out.data(), 388), media);
      EXPECT_EQ(Get(out.data(), 453), media);
    }
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
