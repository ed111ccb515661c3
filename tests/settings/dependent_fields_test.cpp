// Tests of the dependent public fields: each rule over a table of private settings, and failed reads.
#include "settings/dependent_fields.h"

#include <gtest/gtest.h>

#include <vector>

#include "settings/settings_records.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "win/records.h"

namespace { namespace MIREL_UNITY_ID {

using svc_test::Records;

// Checks the rules that derive public print fields from private settings, mostly by tables of
// cases. Each row gets fresh records, Apply() writes its inputs by id, one rule runs, and the
// results are read back by id, so no row depends on an earlier one. Many rules also maintain bits
// in the shared fields mask, which Fields() returns. Every rule reports success as 1 and failure
// as 0, and the last test covers the failures.
struct Value {
  WORD id;
  LONG value;
};

// Writing by id spares the tables from knowing which of the two records holds a setting.
void Apply(Records& r, const std::vector<Value>& values)
{
  for (const Value& v : values) ctxtest::SetById(r, v.id, v.value);
}

// The mask is read as a signed number, so it is cast back before bits are tested or compared.
DWORD Fields(Records& r) { return static_cast<DWORD>(r.Get(DDM_ID_FIELDS)); }

TEST(DependentFields, ColorFollowsModeAndMonoOutputWithForcedMono)
{
  // The result is monochrome only when the mode is 1 and mono output is on. Forced mono sets the
  // mode to 1 before that test: with mode 2 and mono output it ends as monochrome, while the same
  // inputs without forcing, in the first row, stay colour.
  struct Case {
    const char* name;
    LONG forceMono, mode, mono;
    LONG expectColor, expectMode;
  };
  const Case cases[] = {
      {"colour mode, mono output", 0, 2, 1, DDM_DMCOLOR_COLOR, 2},
      {"mono mode, mono output", 0, 1, 1, DDM_DMCOLOR_MONOCHROME, 1},
      {"mono mode, colour output", 0, 1, 0, DDM_DMCOLOR_COLOR, 1},
      {"forced mono changes the mode first", 1, 2, 1, DDM_DMCOLOR_MONOCHROME, 1},
      {"forced mono without mono output", 1, 0, 0, DDM_DMCOLOR_COLOR, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Records r;
    Apply(r, {{DDM_ID_FORCE_MONO, c.forceMono}, {DDM_ID_COLOR_MODE, c.mode}, {DDM_ID_MONO_OUTPUT, c.mono}});
    ASSERT_EQ(ddm_UpdateColorField(r.settings.data(), r.printerData.data()), 1);
    EXPECT_EQ(r.Get(DDM_ID_COLOR), c.expectColor);
    EXPECT_EQ(r.Get(DDM_ID_COLOR_MODE), c.expectMode);
    // The bit says that the colour field is valid, not that the output is in colour, so it is
    // expected for monochrome rows too.
    EXPECT_NE(Fields(r) & DM_COLOR, 0u);
  }
}

TEST(DependentFields, FlagsFollowTheirSettingsAndKeepOtherBits)
{
  struct Case {
    const char* name;
    WORD setting;
    LONG on;
    // A plain function pointer is enough because the lambdas below capture nothing. They give both
    // rules the same signature, so one table can hold them.
    int (*rule)(Records&);
    DWORD bits;
  };
  auto scale = [](Records& r) { return ddm_UpdateScaleFlag(r.settings.data()); };
  auto dims = [](Records& r) { return ddm_UpdatePaperDimFlags(r.settings.data()); };
  const Case cases[] = {
      {"scale on", DDM_ID_SCALE_ON, 1, scale, DM_SCALE},
      {"scale off", DDM_ID_SCALE_ON, 0, scale, DM_SCALE},
      {"paper dimensions on", DDM_ID_PAPER_DIMS_ON, 1, dims, DM_PAPERLENGTH | DM_PAPERWIDTH},
      {"paper dimensions off", DDM_ID_PAPER_DIMS_ON, 0, dims, DM_PAPERLENGTH | DM_PAPERWIDTH},
  };
  // Bits that belong to other fields. They are set before the rule runs and must come out
  // unchanged.
  const DWORD others = DM_ORIENTATION | DM_COPIES;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Records r;
    // Start from the opposite state so that the rule has to change the bits.
    Apply(r, {{c.setting, c.on}, {DDM_ID_FIELDS, static_cast<LONG>(others | (c.on ? 0 : c.bits))}});
    ASSERT_EQ(c.rule(r), 1);
    // For "scale off" the mask starts as the other bits plus DM_SCALE and must end as the other
    // bits alone. For paper dimensions the length and width bits move together.
    EXPECT_EQ(Fields(r), others | (c.on ? c.bits : 0));
  }
}

TEST(DependentFields, IcmMethodFollowsSetting293)
{
  // Only 3 selects the system method; 0 and 1 both give none. The field bit is set in either case,
  // since "none" is a valid value as well.
  for (LONG icm : {0, 1, 3}) {
    SCOPED_TRACE(icm);
    Records r;
    ctxtest::SetById(r, DDM_ID_ICM_MODE, icm);
    ASSERT_EQ(ddm_UpdateIcmMethod(r.settings.data(), r.printerData.data()), 1);
    EXPECT_EQ(r.Get(DDM_ID_ICMMETHOD), icm == 3 ? DDM_ICMMETHOD_SYSTEM : DDM_ICMMETHOD_NONE);
    EXPECT_NE(Fields(r) & DM_ICMMETHOD, 0u);
  }
}

TEST(DependentFields, AdjustmentMaskCollectsChannelsOrOverallAdjustments)
{
  // Setting 1314 picks which adjustments count. At 1, settings 283, 276 and 281 give the bits 1, 2
  // and 4 when nonzero, negative values included, so 283 and 281 together make 5. At 0, a single
  // overall adjustment such as 282 sets all three bits at once, which is 7.
  struct Case {
    const char* name;
    std::vector<Value> values;
    LONG expect;
  };
  const std::vector<Case> cases = {
      {"per channel, second bit", {{1314, 1}, {276, 5}}, 2},
      {"per channel, first and third", {{1314, 1}, {283, -1}, {281, 2}}, 1 | 4},
      {"per channel ignores the overall ones", {{1314, 1}, {274, 9}}, 0},
      {"overall, none set", {{1314, 0}}, 0},
      {"overall, one set", {{1314, 0}, {282, 3}}, 7},
      {"overall ignores the channel ones", {{1314, 0}, {276, 5}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Records r;
    ctxtest::SetById(r, DDM_ID_ADJUST_MASK, 0x55);  // a stale mask is replaced
    Apply(r, c.values);
    ASSERT_EQ(ddm_UpdateAdjustmentMask(r.settings.data(), r.printerData.data()), 1);
    EXPECT_EQ(r.Get(DDM_ID_ADJUST_MASK), c.expect);
  }
}

TEST(DependentFields, SourceRulesCopyOnlyWhenLinkedAndNotTheNeutralValue)
{
  // Only a link value of 1 copies; 0 and 2 leave both settings alone. Each direction also has a
  // value that is never copied: 258 going from setting 265 to 13, and 15 going back.
  struct Case {
    const char* name;
    LONG link;
    LONG source265, bin13;
    bool fromDriver;  // ddm_UpdateDefaultSource, else the merge direction (13 -> 265)
    LONG expect265, expect13;
  };
  const Case cases[] = {
      {"link off", 0, 3, 1, true, 3, 1},
      {"link 2 keeps both", 2, 3, 1, true, 3, 1},
      {"link 2 keeps both, merge direction", 2, 3, 1, false, 3, 1},
      {"driver source becomes the bin", 1, 3, 1, true, 3, 3},
      {"printer choice is not copied", 1, 258, 1, true, 258, 1},
      {"bin becomes the driver source", 1, 3, 4, false, 4, 4},
      {"form source is not copied", 1, 3, 15, false, 3, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Records r;
    Apply(r, {{DDM_ID_SOURCE_LINK, c.link}, {DDM_ID_PAPER_SOURCE, c.source265}, {DDM_ID_DEFAULT_SOURCE, c.bin13}});
    // The general rule takes the value not to copy, then the setting to read and the setting to
    // write. With the link at 1 and a bin of 4, setting 265 changes from 3 to 4, while a bin of 15
    // leaves it at 3.
    const int ok = c.fromDriver ? ddm_UpdateDefaultSource(r.settings.data(), r.printerData.data())
                                : ddm_SyncSourceSetting(r.settings.data(), r.printerData.data(), DDM_BIN_FORMSOURCE,
                                                        DDM_ID_DEFAULT_SOURCE, DDM_ID_PAPER_SOURCE);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(r.Get(DDM_ID_PAPER_SOURCE), c.expect265);
    EXPECT_EQ(r.Get(DDM_ID_DEFAULT_SOURCE), c.expect13);
  }
}

TEST(DependentFields, TrueTypeOptionAndModeStayInStep)
{
  struct Case {
    const char* name;
    // Names the setting that was just changed; the other one is adjusted to it. Option 3 turns
    // mode 1 into 2 but leaves mode 0 off, and option 1 raises mode 0 to 1. In the other
    // direction, mode 1 gives option 1 and mode 2 gives option 3.
    WORD changed;
    LONG tt, mode;
    LONG expectTt, expectMode;
  };
  const Case cases[] = {
      {"download while off", DDM_ID_TTOPTION, 3, 0, 3, 0},
      {"download while on", DDM_ID_TTOPTION, 3, 1, 3, 2},
      {"bitmap", DDM_ID_TTOPTION, 1, 0, 1, 1},
      {"mode 1 gives bitmap", DDM_ID_TRUETYPE_MODE, 2, 1, 1, 1},
      {"mode 2 gives download", DDM_ID_TRUETYPE_MODE, 1, 2, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Records r;
    Apply(r, {{DDM_ID_TTOPTION, c.tt}, {DDM_ID_TRUETYPE_MODE, c.mode}});
    ASSERT_EQ(ddm_SyncTrueTypeOption(r.settings.data(), r.printerData.data(), c.changed), 1);
    EXPECT_EQ(r.Get(DDM_ID_TTOPTION), c.expectTt);
    EXPECT_EQ(r.Get(DDM_ID_TRUETYPE_MODE), c.expectMode);
  }
}

// Without a readable model the collate bit is left as it was; a missing record fails every rule.
TEST(DependentFields, MissingRecordsFailAndCollateNeedsAModel)
{
  Records r;
  ctxtest::SetById(r, DDM_ID_FIELDS, static_cast<LONG>(DM_COLLATE | DM_COPIES));
  EXPECT_EQ(ddm_UpdateCollateFlag(r.settings.data(), r.printerData.data(), nullptr), 1);
  EXPECT_EQ(Fields(r), DM_COLLATE | DM_COPIES);
  // With no context the colour class is 0xFFFF, so callers must not take that value for a real
  // class.
  EXPECT_EQ(ddm_GetModelColorClass(nullptr), 0xFFFF);

  void* pd = r.printerData.data();
  EXPECT_EQ(ddm_UpdateColorField(nullptr, pd), 0);
  EXPECT_EQ(ddm_UpdateColorField(r.settings.data(), nullptr), 0);  // 5202 lives in PrinterData
  EXPECT_EQ(ddm_UpdateScaleFlag(nullptr), 0);
  EXPECT_EQ(ddm_UpdatePaperDimFlags(nullptr), 0);
  EXPECT_EQ(ddm_UpdateCollateFlag(nullptr, pd, nullptr), 0);
  EXPECT_EQ(ddm_SyncTrueTypeOption(nullptr, pd, DDM_ID_TTOPTION), 0);
  // 99 is neither of the two settings this rule keeps in step, so it is refused even though both
  // records are present.
  EXPECT_EQ(ddm_SyncTrueTypeOption(r.settings.data(), pd, 99), 0);
  EXPECT_EQ(ddm_UpdateIcmMethod(nullptr, pd), 0);
  EXPECT_EQ(ddm_UpdateAdjustmentMask(nullptr, pd), 0);
  // The link has to be on, because with it off the rule succeeds without touching the target and
  // the bad id would go unnoticed.
  ctxtest::SetById(r, DDM_ID_SOURCE_LINK, 1);
  EXPECT_EQ(ddm_SyncSourceSetting(r.settings.data(), pd, 15, 13, 2000), 0);  // 2000 is no setting
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
