// Tests of the default settings builder: supported dmFields per system, records built for small models and for
// the sample printer, group failures, application presets and the printer's default paper.
#include "settings/default_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/model_config.h"
#include "settings/process_services.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "tests/settings/data/mdb/mdb_fixture.h"
#include "tests/settings/services_fixture.h"
#include "win/records.h"
#include "win/system.h"

namespace { namespace MIREL_UNITY_ID {

using U16 = std::u16string;

// Runs the default settings builder and its relatives against small models described in JSON and
// against an installed sample printer, then reads the results back by setting id. Model() writes
// the JSON, ModelContext opens it in memory and wraps it in a driver context, and the call under
// test fills two plain byte buffers, the settings record and the printer data. Read() and
// ReadText() fetch single values from those buffers. The system version is process-wide state, so
// tests that change it go through the OsVersion fixture, which puts it back. A ModelContext must
// outlive every use of its context, which points into it.
struct ModelContext {
  mdbtest::Pair pair;
  DriverContext context{};
  explicit ModelContext(const std::string& json) : pair(json) {
    // The pointers lead into this same object. The pair cannot be copied, which makes ModelContext
    // uncopyable too, so they cannot end up pointing into another instance.
    context.model = &pair.model;
    context.linked = &pair.linked;
  }
  DriverContext* get() { return &context; }
};

// A model with papers (A4 the default), orientation and header item 7 as given.
std::string Model(int item7, const std::string& extraRecords = "") {
  // The default paper is found through a chain: setting 8 takes option record 1, whose value 9
  // names the paper record, whose size range 4 gives 2100 by 2970. The tests expect 9 for setting
  // 8 and 2100 for setting 10 because of it.
  std::string records = R"(
    {"type": 17, "id": 1, "w1": 42, "l1": 42, "w2": 42, "l2": 42},
    {"type": 17, "id": 4, "w1": 2100, "l1": 2970, "w2": 2100, "l2": 2970},
    {"type": 10, "id": 9, "name": "A4", "sizeRange": 4, "printRange": 4, "marginRange": 1},
    {"type": 14, "id": 1, "name": "A4", "linkedType": 10, "linkedId": 9, "value": {"t": 2, "v": 9}},
    {"type": 4, "id": 8, "name": "Paper size", "listShape": 2, "default": 1, "options": [1]},
    {"type": 14, "id": 2, "name": "Landscape", "value": {"t": 2, "v": 2}},
    {"type": 4, "id": 7, "name": "Orientation", "listShape": 2, "default": 1, "options": [2]})";
  // The text is pasted straight after the last record, so extra records must begin with a comma.
  records += extraRecords;
  // Item 7 decides whether the model offers the ICM fields: the tests use 0 for a model without
  // them and 1 for one with them.
  return mdbtest::Source(records, 8656, R"("items": {"4": 99, "7": )" + std::to_string(item7) + "}");
}

// A failed lookup is reported with the id but does not stop the test: ASSERT macros need a void
// function, and this one has to return a value. The zeroed slot keeps the returned number defined
// in that case.
LONG Read(const std::vector<BYTE>& settings, const std::vector<BYTE>& printerData, WORD id) {
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  EXPECT_EQ(ddm_GetSettingById(id, const_cast<BYTE*>(settings.data()), const_cast<BYTE*>(printerData.data()),
                               &type, &size, slot),
            DDM_OK)
      << id;
  return ddm_TypedValueAsInt(type, slot);
}

// For text the slot holds a pointer into the record or elsewhere, not the characters, so it is
// copied out before use. A failed lookup gives "?", which keeps it apart from a null text, read as
// empty. No printer data is passed, so only settings found without it can be read here.
U16 ReadText(const std::vector<BYTE>& settings, WORD id) {
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  if (ddm_GetSettingById(id, const_cast<BYTE*>(settings.data()), nullptr, &type, &size, slot) != DDM_OK) return u"?";
  const WCHAR* text = nullptr;
  std::memcpy(&text, slot, sizeof text);
  return text ? U16(text) : U16();
}

// Overrides the system version for one test. TearDown runs even after a failed ASSERT, so the
// override cannot leak into later tests.
class OsVersion : public ::testing::Test {
 protected:
  void Set(DWORD major, DWORD minor, DWORD platform) {
    plat_SetOsVersion(major, minor, 1000, platform);
    // The reset has to follow the version change, or an answer cached for the previous table row
    // could be used for this one.
    sys_ResetLocaleCachesForTest();
  }
  void TearDown() override {
    plat_ResetOsVersion();
    sys_ResetLocaleCachesForTest();
  }
};

// Form name support needs NT 4 or later, while the ICM fields need both a recent system and a
// model that offers them. Windows 98 therefore has the ICM fields without the form name, and NT 4
// the reverse. An unknown system class fails with an empty mask, but an unknown purpose succeeds
// with one.
TEST_F(OsVersion, SupportedFieldsFollowTheSystemClassAndIcmSupport) {
  constexpr DWORD kBasic = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE |
                           DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_TTOPTION | DM_COLLATE;
  constexpr DWORD kIcm = DM_ICMMETHOD | DM_ICMINTENT | DM_MEDIATYPE | DM_DITHERTYPE;
  ModelContext noIcm(Model(0));
  ModelContext icm(Model(1));
  struct Case {
    const char* name;
    DWORD major, minor, platform;
    DriverContext* context;
    WORD purpose;
    int answer;
    DWORD mask;
  } const cases[] = {
      {"NT 5, model without ICM", 5, 1, VER_PLATFORM_WIN32_NT, noIcm.get(), 1, 1, kBasic | DM_FORMNAME},
      {"NT 5, model with ICM", 6, 1, VER_PLATFORM_WIN32_NT, icm.get(), 1, 1, kBasic | DM_FORMNAME | kIcm},
      {"NT 5, merge purpose", 5, 0, VER_PLATFORM_WIN32_NT, icm.get(), 2, 1, kBasic | DM_FORMNAME | kIcm},
      {"NT 5, no context", 5, 0, VER_PLATFORM_WIN32_NT, nullptr, 1, 1, kBasic | DM_FORMNAME},
      {"NT 4 is not recent", 4, 0, VER_PLATFORM_WIN32_NT, icm.get(), 1, 1, kBasic | DM_FORMNAME},
      {"Windows 95 has no form name", 4, 0, VER_PLATFORM_WIN32_WINDOWS, icm.get(), 1, 1, kBasic},
      {"Windows 98 with ICM", 4, 10, VER_PLATFORM_WIN32_WINDOWS, icm.get(), 1, 1, kBasic | kIcm},
      {"NT 3 is no known class", 3, 51, VER_PLATFORM_WIN32_NT, icm.get(), 1, 0, 0},
      {"unknown purpose", 5, 0, VER_PLATFORM_WIN32_NT, icm.get(), 8, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(c.major, c.minor, c.platform);
    // Starts as a value no row expects, so the rows with an empty mask prove that the function
    // writes zero and does not merely leave the variable alone.
    DWORD mask = 0xDEAD;
    EXPECT_EQ(ddm_GetSupportedFields(c.context, &mask, c.purpose), c.answer);
    EXPECT_EQ(mask, c.mask);
  }
  // A version that cannot be read must fail and clear the mask. This path bypasses Set(), so the
  // caches are reset by hand. The checks are EXPECTs, so the line that makes the version readable
  // again is reached even when they fail.
  plat_SetOsVersionReadable(FALSE);
  sys_ResetLocaleCachesForTest();
  DWORD mask = 1;
  EXPECT_EQ(ddm_GetSupportedFields(icm.get(), &mask, 1), 0);
  EXPECT_EQ(mask, 0u);
  plat_SetOsVersionReadable(TRUE);
}

TEST(DefaultSettings, NullRecordsSelectTheAreasThatAreBuilt) {
  ModelContext model(Model(0));
  // Filling the buffers with a nonzero byte shows that the builder clears what it builds: setting
  // 270, which the model lacks, must read 0 and not remains of the fill.
  const BYTE kDirt = 0x5A;
  struct Case {
    const char* name;
    bool settings;
    bool printerData;
  } const cases[] = {{"both", true, true}, {"settings only", true, false}, {"printer data only", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> settings(kSettingsRecordSize, kDirt);
    std::vector<BYTE> printerData(kPrinterDataSize, kDirt);
    // Each record is optional, and leaving one out still counts as success. The name passed here
    // comes back as setting 1.
    EXPECT_EQ(ddm_BuildDefaultSettings(model.get(), c.settings ? settings.data() : nullptr,
                                       c.printerData ? printerData.data() : nullptr, u"Office"),
              1);
    if (c.settings) {
      EXPECT_EQ(Read(settings, printerData, 257), 21016);
      EXPECT_EQ(Read(settings, printerData, 1793), 21016);  // area 1
      EXPECT_EQ(Read(settings, printerData, 8), 9);
      EXPECT_EQ(Read(settings, printerData, 10), 2100);
      EXPECT_EQ(Read(settings, printerData, 270), 0);       // not in the model: stays zero
      EXPECT_EQ(ReadText(settings, 1), u"Office");
    } else {
      EXPECT_EQ(settings, std::vector<BYTE>(kSettingsRecordSize, kDirt));
    }
    if (c.printerData) {
      // These settings live in the printer data, so they are checked only when that buffer was
      // handed to the builder.
      EXPECT_EQ(Read(settings, printerData, 8202), 5440);
      EXPECT_EQ(Read(settings, printerData, 8203), 8656);
      EXPECT_EQ(Read(settings, printerData, 8204), 21016);
      EXPECT_EQ(Read(settings, printerData, 5889), 2100);   // user paper slots sized like paper 9
      EXPECT_EQ(Read(settings, printerData, 4098), 0);
    } else {
      EXPECT_EQ(printerData, std::vector<BYTE>(kPrinterDataSize, kDirt));
    }
  }
}

TEST(DefaultSettings, EveryFailedGroupShowsAndUnstoredIdsAreSkipped) {
  // 2490 is described but not stored: its model default is dropped and the build still succeeds.
  ModelContext unstored(Model(0, R"(,
    {"type": 13, "id": 1, "name": "On", "value": {"t": 1, "v": 1}},
    {"type": 3, "id": 4098, "name": "Device bit", "listShape": 1, "default": 1, "options": [1]},
    {"type": 14, "id": 3, "name": "On", "value": {"t": 1, "v": 1}},
    {"type": 4, "id": 2490, "name": "Unstored", "listShape": 1, "default": 1, "options": [3]})"));
  // Both buffers serve three builds in a row without being cleared in between. The zero expected
  // for setting 8 after the last build therefore also shows that the 9 from an earlier build is
  // gone.
  std::vector<BYTE> settings(kSettingsRecordSize), printerData(kPrinterDataSize);
  EXPECT_EQ(ddm_BuildDefaultSettings(unstored.get(), settings.data(), printerData.data(), u"P"), 1);
  // Option ids count per record type: the device bit takes option 1 from the type 13 record with
  // value 1, not from the type 14 record with the same id, whose value is 9.
  EXPECT_EQ(Read(settings, printerData, 4098), 1);
  EXPECT_EQ(Read(settings, printerData, 2491), 0);  // the neighbouring bit is untouched

  // A model default that cannot be read fails group 4, although group 12 comes last and builds.
  ModelContext unreadable(Model(0, R"(,
    {"type": 14, "id": 3, "name": "Simplex", "value": {"t": 3, "v": 1}},
    {"type": 4, "id": 16, "name": "Duplex", "listShape": 2, "default": 2, "options": [3]})"));
  // A failed group makes the whole call return 0, yet it does not stop the build, so callers can
  // find usable values in the records after a failure.
  EXPECT_EQ(ddm_BuildDefaultSettings(unreadable.get(), settings.data(), printerData.data(), u"P"), 0);
  EXPECT_EQ(Read(settings, printerData, 1793), 21016);  // the other groups were still built
  EXPECT_EQ(Read(settings, printerData, 8202), 5440);

  // Without a model every model default is missing, which is no failure.
  ModelContext empty(mdbtest::Source(""));
  // Setting 8 has no source but the model and ends as 0, while setting 4 still gets 220 because
  // its value does not depend on the model's records.
  EXPECT_EQ(ddm_BuildDefaultSettings(empty.get(), settings.data(), printerData.data(), u"P"), 1);
  EXPECT_EQ(Read(settings, printerData, 8), 0);
  EXPECT_EQ(Read(settings, printerData, 4), 220);
}

// A model record of the wrong shape refuses neither the defaults nor the rest of its group: a number of another
// width is taken in the setting's own type when it fits there (the records equal those of the fitting record),
// anything else leaves the setting cleared (the records equal those of a model without the feature).
TEST(DefaultSettings, AModelDefaultOfTheWrongShapeIsTakenAsItsNumberOrSkipped) {
  struct Case {
    const char* name;
    WORD id;
    const char* value;    // the model default's typed value
    const char* fitting;  // the value whose records it must give; null: those of no such feature
  } const cases[] = {
      {"a byte for the 16-bit duplex", 16, R"({"t": 8, "v": 2})", R"({"t": 2, "v": 2})"},
      {"a flag for the 16-bit duplex", 16, R"({"t": 1, "v": 1})", R"({"t": 2, "v": 1})"},
      {"a negative number for the byte of 320", 320, R"({"t": 2, "v": -1})", nullptr},
      {"a number too wide for the byte of 320", 320, R"({"t": 5, "v": 300})", nullptr},
      {"a text for the duplex", 16, R"({"t": 6, "s": "sideways"})", nullptr},
      {"a number for the text of 338", 338, R"({"t": 2, "v": 1})", nullptr},
  };
  // Gives the two records that make up one setting: an option holding the value under test and the
  // setting that has it as its only, default option. The text starts with a comma, as Model()
  // needs.
  const auto feature = [](WORD id, const char* value) {
    return std::string(R"(,
      {"type": 14, "id": 3, "name": "Odd", "value": )") + value + R"(},
      {"type": 4, "id": )" + std::to_string(id) + R"(, "name": "Odd", "listShape": 2, "default": 1, "options": [3]})";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelContext odd(Model(0, feature(c.id, c.value)));
    // The reference model differs from the odd one only in the value's width, or lacks the setting
    // altogether. A byte 2 for setting 16 must give the same records as a 16-bit 2, whereas -1 and
    // 300 lie outside the 0 to 255 of a byte and must leave the same records as no setting at all.
    ModelContext fitting(Model(0, c.fitting != nullptr ? feature(c.id, c.fitting) : std::string()));
    std::vector<BYTE> settings(kSettingsRecordSize), printerData(kPrinterDataSize);
    std::vector<BYTE> expectedSettings(kSettingsRecordSize), expectedPrinterData(kPrinterDataSize);
    EXPECT_EQ(ddm_BuildDefaultSettings(odd.get(), settings.data(), printerData.data(), u"P"), 1);
    // Without a valid reference the comparisons below would mean nothing, so a failure here ends
    // the test.
    ASSERT_EQ(ddm_BuildDefaultSettings(fitting.get(), expectedSettings.data(), expectedPrinterData.data(), u"P"), 1);
    // Whole buffers are compared, so a stray write to a neighbouring field is caught as well as a
    // wrong value in the setting itself.
    EXPECT_EQ(settings, expectedSettings);
    EXPECT_EQ(printerData, expectedPrinterData);
  }
}

// The application record names the test program itself ("*" matches a part of the upper-cased name).
std::string PresetModel(const std::string& programPattern) {
  // The NOTEPAD.EXE record comes first and must not match the test program. A match on the second
  // record is what makes setting 466 become 2, and its value 2 for setting 7 tells the two presets
  // apart.
  return Model(0, R"(,
    {"type": 24, "id": 1, "name": "NOTEPAD.EXE", "items": [{"id": 7, "value": {"t": 2, "v": 1}}]},
    {"type": 24, "id": 2, "name": ")" + programPattern + R"(", "items": [
        {"id": 7, "value": {"t": 2, "v": 2}}, {"id": 295, "value": {"t": 8, "v": 3}}]})");
}

TEST(ApplicationSettings, PresetAppliesOnceAndEnforcedValuesWin) {
  ModelContext model(PresetModel("*SETTINGS_TESTS"));
  CfgSettingEntry entries[] = {{16, 0, CFG_FLAG_ENFORCED}};  // duplex "0" is stored as 1
  ModelConfig config{1, 0, entries, nullptr};
  // The context only borrows the configuration, and that in turn borrows the entries, so both
  // locals have to stay alive until the last call.
  model.context.config = &config;
  svc_test::Records records;
  // Setting 1356 switches the presets on. Settings 7 and 16 start with values other than the
  // expected ones, so each change can be traced: the preset moves 7 from 1 to 2, and the enforced
  // entry moves 16 from 3 to 1.
  records.Set(1356, DDM_BOOL, 1);
  records.Set(7, DDM_SHORT, 1);
  records.Set(16, DDM_SHORT, 3);
  ASSERT_EQ(ddm_ApplyApplicationSettings(model.get(), records.settings.data(), records.printerData.data()), 1);
  EXPECT_EQ(records.Get(7), 2);
  EXPECT_EQ(records.Get(295), 3);
  EXPECT_EQ(records.Get(466), 2);  // the 1-based position of the matching record
  EXPECT_EQ(records.Get(16), 1);

  // The user's later change survives a second application, enforced values are not re-applied either.
  records.Set(7, DDM_SHORT, 1);
  records.Set(16, DDM_SHORT, 3);
  // The same records go in again with setting 466 still at 2 from the first call, so the values
  // set just above must stay.
  ASSERT_EQ(ddm_ApplyApplicationSettings(model.get(), records.settings.data(), records.printerData.data()), 1);
  EXPECT_EQ(records.Get(7), 1);
  EXPECT_EQ(records.Get(16), 3);

  // Presets off: nothing at all is written.
  svc_test::Records off;
  off.Set(16, DDM_SHORT, 3);
  // Taken after setting 16 is written, so the comparison covers only what the call itself changes.
  const std::vector<BYTE> before = off.settings;
  ASSERT_EQ(ddm_ApplyApplicationSettings(model.get(), off.settings.data(), off.printerData.data()), 1);
  EXPECT_EQ(off.settings, before);

  // The context and the settings record are both required; a null for either gives 0.
  EXPECT_EQ(ddm_ApplyApplicationSettings(nullptr, records.settings.data(), nullptr), 0);
  EXPECT_EQ(ddm_ApplyApplicationSettings(model.get(), nullptr, nullptr), 0);
}

TEST(ApplicationSettings, NoMatchingProgramStillGetsEnforcedValues) {
  // Neither application record names the running program now, so setting 466 stays 0 and setting 7
  // is left alone, while the enforced value for 16 is still written.
  ModelContext model(PresetModel("OTHER.EXE"));
  CfgSettingEntry entries[] = {{16, 0, CFG_FLAG_ENFORCED}};
  ModelConfig config{1, 0, entries, nullptr};
  model.context.config = &config;
  svc_test::Records records;
  records.Set(1356, DDM_BOOL, 1);
  records.Set(16, DDM_SHORT, 3);
  ASSERT_EQ(ddm_ApplyApplicationSettings(model.get(), records.settings.data(), records.printerData.data()), 1);
  EXPECT_EQ(records.Get(466), 0);
  EXPECT_EQ(records.Get(7), 0);
  EXPECT_EQ(records.Get(16), 1);

  // A preset whose item cannot be written fails.
  ModelContext bad(Model(0, R"(,
    {"type": 24, "id": 1, "name": "*SETTINGS_TESTS", "items": [{"id": 20000, "value": {"t": 2, "v": 1}}]})"));
  // These records can be used again because no preset has been taken yet: 1356 is still on and 466
  // is still 0. The pattern matches this time, so the item for id 20000 is reached and its failure
  // becomes the result.
  EXPECT_EQ(ddm_ApplyApplicationSettings(bad.get(), records.settings.data(), records.printerData.data()), 0);
}

// The sample printer: every described setting holds its default, which the model and the configuration give.
TEST(DefaultSettingsSample, RecordsHoldTheModelAndConfigurationDefaults) {
  ctxtest::DriverFolder folder;
  ASSERT_TRUE(folder.ModuleLoaded());
  // The sample files are products of the build, so their absence skips the test and does not fail
  // it.
  if (!folder.CopyFromBuild("MIRELSMP.DDD") || !folder.CopyFromBuild("MIRELSMP.DDL") ||
      !folder.CopyFromBuild("MIRELSMP.cfg") || !folder.CopyFromBuild("mirelres.xrs")) {
    GTEST_SKIP() << "the sample model is not built";
  }
  HANDLE printer = folder.Install(u"Sample printer", u"MIRELSMP.DDD");
  ASSERT_NE(printer, nullptr);
  ctxtest::Context context(mdb_OpenDriverContext(printer));
  ASSERT_NE(context.p, nullptr);
  ASSERT_NE(context.p->config, nullptr);

  std::vector<BYTE> settings(kSettingsRecordSize), printerData(kPrinterDataSize);
  ASSERT_EQ(ddm_BuildDefaultSettings(context.p, settings.data(), printerData.data(), u"Sample printer"), 1);

  // Fields written by follow-ups or shared with a later id hold another setting's value; 1 is the printer name;
  // the annotation font 357 holds the face and size of 358 and 359 written after it.
  const WORD kShared[] = {1, 297, 310, 325, 326, 344, 357, 363};
  // Counts the settings really compared. The loop skips any setting without a default, so without
  // the count it could pass after checking next to nothing.
  int compared = 0;
  for (DWORD group = 0; group < DDM_GROUP_COUNT; ++group) {
    const SettingDescriptor* descriptors = nullptr;
    WORD count = 0;
    ASSERT_EQ(ddm_GetGroupDescriptors(group, &descriptors, &count, nullptr), 1);
    for (WORD i = 0; i < count; ++i) {
      const WORD id = descriptors[i].id;
      // Setting 2490 is described but not stored, so the lookup below would fail for it although
      // nothing is wrong with the records.
      if (std::find(std::begin(kShared), std::end(kShared), id) != std::end(kShared) || id == 2490) continue;
      WORD type = 0;
      LONG size = 0;
      BYTE slot[8] = {};
      if (ddm_GetSettingDefault(context.p, id, &type, &size, slot) != 1) continue;
      SCOPED_TRACE(id);
      WORD storedType = 0;
      LONG storedSize = 0;
      BYTE stored[8] = {};
      // The stored value is fetched into its own slot with its own type, since a default may come
      // in a different width from the field that holds it.
      ASSERT_EQ(ddm_GetSettingById(id, settings.data(), printerData.data(), &storedType, &storedSize, stored), 0);
      // Texts and fonts are held as pointers in the slots, and the two sides point to different
      // memory. Their contents are compared, while all other types are compared as numbers, each
      // read by its own type.
      if (type == DDM_WSTR) {
        const WCHAR *expected = nullptr, *actual = nullptr;
        std::memcpy(&expected, slot, sizeof expected);
        std::memcpy(&actual, stored, sizeof actual);
        EXPECT_EQ(U16(actual), U16(expected));
      } else if (type == DDM_LOGFONT) {
        const void *expected = nullptr, *actual = nullptr;
        std::memcpy(&expected, slot, sizeof expected);
        std::memcpy(&actual, stored, sizeof actual);
        EXPECT_EQ(std::memcmp(expected, actual, 92), 0);
      } else {
        EXPECT_EQ(ddm_TypedValueAsUInt(storedType, stored), ddm_TypedValueAsUInt(type, slot));
      }
      // The default may own memory, so it is released only after the comparison, with the type it
      // was returned with.
      EXPECT_EQ(ddm_FreeSettingDefault(id, slot, type), 1);
      ++compared;
    }
  }
  EXPECT_GT(compared, 100);

  // What the model and the configuration say, field by field.
  WORD error = 0;
  // The caller owns the returned name and frees it with GlobalFree, here after the comparison has
  // made its own copy.
  WCHAR* modelName = mdb_GetModelName(context.p, &error);
  ASSERT_NE(modelName, nullptr);
  EXPECT_EQ(ReadText(settings, 259), U16(modelName));
  GlobalFree(modelName);
  EXPECT_EQ(ReadText(settings, 1), u"Sample printer");
  EXPECT_EQ(Read(settings, printerData, 2), 0x0401);
  EXPECT_EQ(Read(settings, printerData, 4), 220);
  EXPECT_EQ(Read(settings, printerData, 5), 1372);
  EXPECT_EQ(Read(settings, printerData, 12), 1);
  EXPECT_EQ(Read(settings, printerData, 8202), 5440);
  DWORD fields = 0;
  // The mask depends on the system the test runs on, so the expected value is asked for and not
  // written out.
  ASSERT_EQ(ddm_GetSupportedFields(context.p, &fields, DDM_FIELDS_FOR_DEFAULTS), 1);
  EXPECT_EQ(static_cast<DWORD>(Read(settings, printerData, 6)), fields);
  WORD width = 0, length = 0;
  // The width belongs to setting 10 and the length to setting 9, the opposite order to the ids.
  ASSERT_EQ(mdb_GetDefaultSize(context.p, 8, &width, &length, &error), 1);
  EXPECT_EQ(Read(settings, printerData, 10), width);
  EXPECT_EQ(Read(settings, printerData, 9), length);
  WCHAR* formName = mdb_GetDefaultLinkedName(context.p, 8, &error);
  ASSERT_NE(formName, nullptr);
  EXPECT_EQ(ReadText(settings, 19), U16(formName));
  GlobalFree(formName);
  // ColorMode.default=auto_color in the model's section.
  BYTE configured[8] = {};
  // The configured value is read as the same type that is used to convert it below, so both sides
  // of the comparison are plain numbers.
  ASSERT_EQ(cfg_GetAdminValue(270, context.p->config, configured, DDM_USHORT), 1);
  EXPECT_EQ(Read(settings, printerData, 270), ddm_TypedValueAsInt(DDM_USHORT, configured));
}

TEST(PrinterDefaultPaper, CopiesTheFourPaperFieldsOfThePrinterDefault) {
  ctxtest::DriverFolder folder;
  ASSERT_TRUE(folder.ModuleLoaded());
  HANDLE printer = folder.Install(u"Paper", folder.WriteModel(ctxtest::SmallModel(8)));
  ASSERT_NE(printer, nullptr);
  ctxtest::Context context(mdb_OpenDriverContext(printer));
  ASSERT_NE(context.p, nullptr);
  svc_test::Records records;
  // Both the settings record and the printer handle are required. The printer data is not: the
  // successful call further down passes null for it.
  EXPECT_EQ(ddm_ApplyPrinterDefaultPaper(context.p, nullptr, nullptr, printer), 0);
  EXPECT_EQ(ddm_ApplyPrinterDefaultPaper(context.p, records.settings.data(), nullptr, nullptr), 0);

  // The conversion of the printer's DEVMODE belongs to the version converter; without it nothing is copied.
  std::vector<BYTE> current(kSettingsRecordSize), out(kDriverDevmodeSize);
  ASSERT_EQ(ddm_BuildDefaultSettings(context.p, current.data(), nullptr, u"Paper"), 1);
  LONG size = kDriverDevmodeSize;
  // This trial conversion only finds out whether a converter is available. Its output is not used
  // again; the result decides which of the two outcomes below is expected.
  const bool converts = dmx_ConvertDevmode(u"Paper", context.p, reinterpret_cast<DEVMODEW*>(current.data()),
                                           reinterpret_cast<DEVMODEW*>(out.data()), &size, 1) > 0;
  const int copied = ddm_ApplyPrinterDefaultPaper(context.p, records.settings.data(), nullptr, printer);
  if (!converts) {
    // Without a converter the call must report 0 before the test is skipped, so this branch still
    // checks something.
    EXPECT_EQ(copied, 0);
    GTEST_SKIP() << "DEVMODE conversion is not linked";
  }
  ASSERT_EQ(copied, 1);
  // The paper's number, width, length and name must arrive together, as a number from one paper
  // with the size of another would contradict itself.
  EXPECT_EQ(records.Get(8), 9);
  EXPECT_EQ(records.Get(10), 2100);
  EXPECT_EQ(records.Get(9), 2970);
  EXPECT_EQ(ReadText(records.settings, 19), u"A4");
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
