// Tests of the model configuration file: section choice, key grammar, value mapping, groups, flags and the
// writing of configured values into settings.
#include "settings/model_config.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/settings/data/config/ctx_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using U16 = std::u16string;

// Gives a test its own driver folder holding one configuration file. A test passes the path from
// Write to cfg_LoadModelConfig or cfg_ReadModelComment, queries what comes back, and releases it
// with cfg_FreeModelConfig or GlobalFree. The loaders read the file when called, so each text has
// to be loaded before the next Write.
class ModelConfigTest : public ::testing::Test {
 protected:
  // Writes the configuration text and answers its Windows path.
  U16 Write(const std::string& text)
  {
    // The file name is fixed, so another Write in the same test replaces the text. The loops over
    // cases rely on that.
    folder_.Write("T.cfg", text);
    return ctxtest::DriverPath(u"T.cfg");
  }
  // A member rather than a local of Write, so that the folder outlasts the path handed back.
  ctxtest::DriverFolder folder_;
};

// One row of the apply test: the text is loaded for the model, the flags of one setting are looked
// up, the configuration is applied in the given mode, and the same setting is read back.
struct ApplyCase {
  const char* name;
  const char16_t* model;
  std::string text;
  // Mode 1 applies enforced values and skips defaults, mode 0 applies defaults too:
  // staple.default=9 leaves 0 in mode 1 and 10 in mode 0.
  int mode;
  WORD id;
  SHORT flags;     // cfg_GetAdminFlags
  LONG expected;   // the setting after cfg_ApplyAdminSettings on a zeroed record
};

TEST_F(ModelConfigTest, LoadsMapsAndAppliesConfiguredValues)
{
  // The key has a different value in each section, so the stored number tells which section was
  // chosen: the model's 1 is stored as 2, the default section's 0 as 1.
  const std::string twoSections = "[default]\nduplex.enforced=0\n[model_x_1_2]\nduplex.enforced=1\n";
  // Thirty-one zeros and a final 1 make 32 characters, still read as 1 and stored as 2. One more
  // zero in front makes 33; the cut to 31 then drops the 1, so 0 is read and stored as 1.
  const std::string longZeros(31, '0');
  // Flags and stored value are independent. With duplex.enforced=5 the setting still counts as
  // enforced (flag 2) although nothing is stored, while x1 or an empty value gives no number at
  // all and so no flag.
  const ApplyCase cases[] = {
      {"section named after the model, ignoring case", u"Model X-1/2", twoSections, 1, 16, 2, 2},
      {"section default when the model has none", u"Other", twoSections, 1, 16, 2, 1},
      {"a number the row does not list is not applied", u"M", "[default]\nduplex.enforced=5\n", 1, 16, 2, 0},
      {"enforced is looked at before default", u"M", "[default]\nColorMode.default=gray\nColorMode.enforced=color\n",
       1, 270, 2, 2},
      {"a group overrides the setting key", u"M", "[default]\nDUPLEX_PRINT_SHORT=on\nduplex.enforced=0\n", 1, 16,
       CFG_FLAG_ENFORCED | CFG_FLAG_DIMOUT, 3},
      {"a group that is off enforces nothing", u"M", "[default]\nMONOCOLOR_PRINT=off\n", 1, 270, 0, 0},
      {"a group that is on enforces its entries", u"M", "[default]\nMONOCOLOR_PRINT=on\n", 1, 270,
       CFG_FLAG_ENFORCED | CFG_FLAG_DIMOUT, 1},
      {"staple 9 is stored as 10 (mode 0)", u"M", "[default]\nstaple.default=9\n", 0, 320, 1, 10},
      {"mode 1 skips defaults", u"M", "[default]\nstaple.default=9\n", 1, 320, 1, 0},
      {"display only configures a flag", u"M", "[default]\npunch.display=hide\n", 0, 341, CFG_FLAG_HIDE, 0},
      {"display dimout and show", u"M", "[default]\nduplex.display=dimout\nstaple.display=show\n", 0, 16,
       CFG_FLAG_DIMOUT, 0},
      {"display beyond show is no flag", u"M", "[default]\nduplex.display=3\n", 0, 16, 0, 0},
      {"keys ignore case and the first line counts", u"M", "[default]\nDUPLEX.Enforced=1\nduplex.enforced=2\n", 1,
       16, 2, 2},
      {"keywords ignore case", u"M", "[default]\nOption_Finisher.enforced=finisherc_booklet\n", 1, 4359, 2, 5},
      {"finisher A is 10", u"M", "[default]\nOption_Finisher.enforced=FinisherA\n", 1, 4359, 2, 10},
      {"a value that is no keyword and no number", u"M", "[default]\nduplex.enforced=x1\n", 1, 16, 0, 0},
      {"leading digits make the number", u"M", "[default]\nstaple.enforced=3abc\n", 1, 320, 2, 3},
      {"a line no longer than its key", u"M", "[default]\nduplex.enforced=\n", 1, 16, 0, 0},
      {"a value of 32 characters is taken whole", u"M", "[default]\nduplex.enforced=" + longZeros + "1\n", 1, 16, 2,
       2},
      {"a longer value is cut to 31 characters", u"M", "[default]\nduplex.enforced=0" + longZeros + "1\n", 1, 16, 2,
       1},
      {"a prefix key does not match a longer name", u"M", "[default]\nOption_HardDiskX.enforced=1\n", 1, 4099, 0, 0},
  };
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const U16 path = Write(c.text);
    ModelConfig* config = cfg_LoadModelConfig(c.model, path.c_str());
    ASSERT_NE(config, nullptr);
    SHORT flags = 0;
    // The return value says whether any flag was found, so rows with flags 0 expect 0 here.
    EXPECT_EQ(cfg_GetAdminFlags(c.id, config, &flags), c.flags != 0 ? 1 : 0);
    EXPECT_EQ(flags, c.flags);
    // A new zeroed record for each row, so that an expected 0 means the setting was left alone and
    // not that an earlier row's value was cleared.
    svc_test::Records records;
    // Applying answers 1 even when it stores nothing, as in the row with MONOCOLOR_PRINT=off.
    EXPECT_EQ(cfg_ApplyAdminSettings(config, records.settings.data(), records.printerData.data(), c.mode), 1);
    EXPECT_EQ(records.Get(c.id), c.expected);
    cfg_FreeModelConfig(config);
  }
}

// Setting keys and group keys go to two separate lists, so the five lines give three settings and
// two groups. The entries are checked by position because their order is part of the contract.
TEST_F(ModelConfigTest, EntriesAreKeptInReverseTableOrder)
{
  const U16 path = Write("[default]\nColorMode.default=1\nduplex.enforced=1\nOption_SIPFax.default=0\n"
                         "USE_SPECIAL1=on\nLOG=off\n");
  ModelConfig* config = cfg_LoadModelConfig(u"M", path.c_str());
  ASSERT_NE(config, nullptr);
  ASSERT_EQ(config->settingCount, 3);
  EXPECT_EQ(config->settings[0].settingId, 4142);
  EXPECT_EQ(config->settings[1].settingId, 16);
  EXPECT_EQ(config->settings[2].settingId, 270);
  EXPECT_EQ(config->settings[1].value, 1);  // the configured number, mapped only when applied
  // A group that is off is kept with value 0 instead of being dropped, so LOG=off counts. Group id
  // 0 belongs to USE_SPECIAL1, so a zero id cannot stand for "no group".
  ASSERT_EQ(config->groupCount, 2);
  EXPECT_EQ(config->groups[0].groupId, 999);
  EXPECT_EQ(config->groups[0].value, 0);
  EXPECT_EQ(config->groups[1].groupId, 0);
  EXPECT_EQ(config->groups[1].value, 1);
  cfg_FreeModelConfig(config);
}

TEST_F(ModelConfigTest, AdminValueTakesTheGroupFirstAndStoresByType)
{
  const U16 path = Write("[default]\nduplex.default=2\nDUPLEX_PRINT_LONG=on\nColorMode.enforced=color\n"
                         "punch.display=show\nOption_Duplex.default=1\n");
  ModelConfig* config = cfg_LoadModelConfig(u"M", path.c_str());
  ASSERT_NE(config, nullptr);
  BYTE slot[8];
  // The filler makes the width of a write visible: a DDM_SHORT result of 2 must turn the first
  // byte into 2 and the second from 0xEE into 0.
  std::memset(slot, 0xEE, sizeof slot);
  ASSERT_EQ(cfg_GetAdminValue(16, config, slot, DDM_SHORT), 1);
  EXPECT_EQ(slot[0], 2);  // the group's 1, mapped to 2
  EXPECT_EQ(slot[1], 0);
  ASSERT_EQ(cfg_GetAdminValue(270, config, slot, DDM_LONG), 1);
  LONG value = 0;
  // Copied out instead of read through a cast, because a byte array need not be aligned for a
  // LONG.
  std::memcpy(&value, slot, sizeof value);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(cfg_GetAdminValue(341, config, slot, DDM_SHORT), 0);   // display only
  EXPECT_EQ(cfg_GetAdminValue(332, config, slot, DDM_SHORT), 0);   // not configured
  EXPECT_EQ(cfg_GetAdminValue(270, config, slot, DDM_WSTR), 0);    // no text values
  // The setting's own key is just a default; it counts as enforced because the group
  // DUPLEX_PRINT_LONG is on.
  EXPECT_EQ(cfg_IsSettingEnforced(16, config), 1);
  EXPECT_EQ(cfg_IsSettingEnforced(4103, config), 0);  // the group's default entry
  EXPECT_EQ(cfg_IsSettingEnforced(270, config), 1);
  EXPECT_EQ(cfg_IsSettingEnforced(341, config), 0);
  // Mode 1 leaves the group's default entry alone; mode 0 writes it.
  svc_test::Records records;
  // Both modes run on the same record, mode 1 first. In the other order the 1 stored by mode 0
  // would still be there when the check for 0 is made.
  EXPECT_EQ(cfg_ApplyAdminSettings(config, records.settings.data(), records.printerData.data(), 1), 1);
  EXPECT_EQ(records.Get(4103), 0);
  EXPECT_EQ(cfg_ApplyAdminSettings(config, records.settings.data(), records.printerData.data(), 0), 1);
  EXPECT_EQ(records.Get(4103), 1);
  EXPECT_EQ(records.Get(16), 2);
  cfg_FreeModelConfig(config);
  // Without a configuration both calls answer 0, and the flags pointer may then be null too.
  EXPECT_EQ(cfg_ApplyAdminSettings(nullptr, records.settings.data(), records.printerData.data(), 1), 0);
  EXPECT_EQ(cfg_GetAdminFlags(16, nullptr, nullptr), 0);
}

TEST_F(ModelConfigTest, MissingEmptyOrSectionlessFilesGiveNoConfiguration)
{
  EXPECT_EQ(cfg_LoadModelConfig(u"M", ctxtest::DriverPath(u"none.cfg").c_str()), nullptr);
  struct Case {
    const char* name;
    std::string text;
  } const cases[] = {
      {"empty file", ""},
      {"no section of the model and no default", "[other]\nduplex.enforced=1\n"},
      {"empty section", "[default]\n[other]\nduplex.enforced=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cfg_LoadModelConfig(u"M", Write(c.text).c_str()), nullptr);
  }
  // A section with lines but nothing configured is a configuration without entries.
  ModelConfig* config = cfg_LoadModelConfig(u"M", Write("[default]\nunknown=1\n").c_str());
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->settingCount, 0);
  EXPECT_EQ(config->groupCount, 0);
  cfg_FreeModelConfig(config);
  // A null model name is refused even though the file has a default section that would serve an
  // unknown model.
  EXPECT_EQ(cfg_LoadModelConfig(nullptr, Write("[default]\nduplex.enforced=1\n").c_str()), nullptr);
}

TEST_F(ModelConfigTest, CommentComesFromTheChosenSection)
{
  // The blank, dash and slash of "Model X-1/2" match underscores in the section name. The blanks
  // around the value are trimmed, and the empty COMMENT shows that a chosen section does not fall
  // back to the default one.
  const U16 path = Write("[default]\nCOMMENT=Fallback text\n[Model_X_1_2]\ncomment=  Model text  \n[Empty]\nCOMMENT=\n");
  struct Case {
    const char16_t* model;
    const char16_t* expected;  // null: no comment
  } const cases[] = {
      {u"Model X-1/2", u"Model text"},
      {u"Someone else", u"Fallback text"},
      {u"Empty", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model, c.model + std::char_traits<char16_t>::length(c.model)));
    WCHAR* text = cfg_ReadModelComment(c.model, path.c_str());
    if (c.expected == nullptr) {
      EXPECT_EQ(text, nullptr);
    } else {
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(U16(text), U16(c.expected));
      // The caller owns the returned text.
      GlobalFree(text);
    }
  }
  EXPECT_EQ(cfg_ReadModelComment(u"M", ctxtest::DriverPath(u"none.cfg").c_str()), nullptr);
  EXPECT_EQ(cfg_ReadModelComment(nullptr, path.c_str()), nullptr);
}

// The enforce/hide/dim fixture, then every prefix of it: whatever a cut file holds loads or not, never more.
TEST_F(ModelConfigTest, FixtureEnforcesHidesAndDimsAndSurvivesEveryCut)
{
  const std::string text = ctxtest::FixtureText("enforce_hide_dim.cfg");
  // Stops here if the fixture could not be read; an empty text would also leave the loop over cuts
  // nothing to do.
  ASSERT_FALSE(text.empty());
  ModelConfig* config = cfg_LoadModelConfig(u"Model X-1/2", Write(text).c_str());
  ASSERT_NE(config, nullptr);
  struct Case {
    WORD id;
    SHORT flags;
  } const expected[] = {
      {270, CFG_FLAG_ENFORCED | CFG_FLAG_DIMOUT},  // MONOCOLOR_PRINT=on overrides ColorMode
      {4129, CFG_FLAG_ENFORCED},
      {341, CFG_FLAG_HIDE},
      {320, CFG_FLAG_DEFAULT | CFG_FLAG_SHOW},
      {16, CFG_FLAG_ENFORCED | CFG_FLAG_DIMOUT},
      {334, 0},  // SECURE_PRINT=off
  };
  for (const Case& c : expected) {
    SCOPED_TRACE(c.id);
    SHORT flags = 0;
    (void)cfg_GetAdminFlags(c.id, config, &flags);
    EXPECT_EQ(flags, c.flags);
  }
  svc_test::Records records;
  ASSERT_EQ(cfg_ApplyAdminSettings(config, records.settings.data(), records.printerData.data(), 1), 1);
  EXPECT_EQ(records.Get(270), 1);
  EXPECT_EQ(records.Get(16), 2);
  EXPECT_EQ(records.Get(334), 0);
  // Setting 320 has a default and no enforced value, so mode 1 leaves it at 0.
  EXPECT_EQ(records.Get(320), 0);
  cfg_FreeModelConfig(config);

  // Starts with an empty file and ends one character short of the whole text, so the cut falls
  // inside section names, keys and values in turn.
  for (size_t cut = 0; cut < text.size(); ++cut) {
    ModelConfig* partial = cfg_LoadModelConfig(u"Model X-1/2", Write(text.substr(0, cut)).c_str());
    if (partial != nullptr) {
      // A cut file may hold any smaller number of entries, so upper limits are checked here and
      // not exact counts.
      EXPECT_LE(partial->settingCount, 34);
      EXPECT_LE(partial->groupCount, 7);
      svc_test::Records r;
      EXPECT_EQ(cfg_ApplyAdminSettings(partial, r.settings.data(), r.printerData.data(), 0), 1);
    }
    // Also reached when loading gave null, so freeing has to accept a null configuration.
    cfg_FreeModelConfig(partial);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
