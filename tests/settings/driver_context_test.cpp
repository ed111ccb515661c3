// Tests of the driver context: opened from a printer through the spooler on the sample model and on small
// models, its model queries, paper matching, colour class and the per-tray setting table.
#include "settings/driver_context.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/devmode_emulation.h"
#include "settings/model_config.h"
#include "settings/model_db.h"
#include "tests/settings/data/config/ctx_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using U16 = std::u16string;

// Copies an allocated string and frees it at once, so that an expectation can use the text
// directly without a release of its own. Null gives an empty string, which makes a failed call
// show up as a mismatch and not as a crash. Pass only text that the caller must free; names that
// point into a record or a match do not belong here.
U16 Take(WCHAR* text)
{
  U16 s = text != nullptr ? U16(text) : U16();
  if (text != nullptr) GlobalFree(text);
  return s;
}

TEST(DriverContextSample, OpensThroughTheSpoolerAndAnswersTheQueries)
{
  ctxtest::DriverFolder folder;
  ASSERT_TRUE(folder.ModuleLoaded());
  if (!folder.CopyFromBuild("MIRELSMP.DDD") || !folder.CopyFromBuild("MIRELSMP.DDL") ||
      !folder.CopyFromBuild("MIRELSMP.cfg") || !folder.CopyFromBuild("MIRELSMP.XRS")) {
    GTEST_SKIP() << "the sample model is not built";
  }
  HANDLE printer = folder.Install(u"Sample", u"MIRELSMP.DDD");
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(Take(mdb_GetDataFilePath(printer)), ctxtest::DriverPath(u"MIRELSMP.DDD"));

  DriverContext* context = mdb_OpenDriverContext(printer);
  ASSERT_NE(context, nullptr);
  // The guard holds the context while the assertions below may return early. The last line of the
  // test takes the context back with Release, so that the answer of the close itself can be
  // checked.
  ctxtest::Context guard(context);
  ASSERT_NE(context->config, nullptr);
  ASSERT_NE(context->dme, nullptr);
  EXPECT_EQ(context->paperList, nullptr);
  EXPECT_EQ(cfg_IsDmeActive(context->dme), 1);
  EXPECT_EQ(dme_IsFormsDatabaseOn(context->dme), 1);

  const U16 cfgPath = Take(cfg_GetModelCfgPath(context));
  EXPECT_EQ(cfgPath, ctxtest::DriverPath(u"MIRELSMP.cfg"));
  // Starts at 9 so that the CTX_ERR_NONE check shows that the call wrote the code and did not just
  // leave it alone.
  WORD error = 9;
  const U16 model = Take(mdb_GetModelName(context, &error));
  EXPECT_EQ(model, u"Mirel C4520 MFP");
  EXPECT_EQ(error, CTX_ERR_NONE);
  EXPECT_EQ(Take(cfg_ReadModelComment(model.c_str(), cfgPath.c_str())), u"Mirel C4520 MFP 用のサンプル設定");
  SHORT flags = 0;
  EXPECT_EQ(cfg_GetAdminFlags(270, context->config, &flags), 1);
  EXPECT_EQ(flags, CFG_FLAG_DEFAULT | CFG_FLAG_SHOW);
  // The value arrives as raw bytes in a buffer wider than a short, and slot[0] is its low byte.
  BYTE slot[8] = {};
  ASSERT_EQ(cfg_GetAdminValue(4359, context->config, slot, DDM_SHORT), 1);
  EXPECT_EQ(slot[0], 2);  // FinisherB
  EXPECT_EQ(cfg_IsSettingEnforced(16, context->config), 0);

  EXPECT_EQ(mdb_GetColorClass(context), 2);
  EXPECT_EQ(mdb_GetHeaderByte7(context), 1);
  EXPECT_EQ(mdb_GetMaxCopies(&context->model), 9999u);

  // The paper setting: feature, options, default, sizes.
  WORD shape = 0, count = 0;
  const WCHAR* name = nullptr;
  ModelRecord* feature = nullptr;
  // The name is borrowed: only the feature record is released, so the text has to be compared
  // before that.
  ASSERT_EQ(mdb_GetFeatureInfo(context, 8, &shape, &count, &name, &feature, &error), 1);
  EXPECT_EQ(shape, 2);  // an enumeration
  EXPECT_EQ(count, 31);
  EXPECT_EQ(U16(name), u"用紙サイズ");  // a text of the string library MIRELSMP.XRS
  EXPECT_EQ(mdb_ReleaseRecord(feature), 1);

  ModelOptionValue* option = nullptr;
  ASSERT_EQ(mdb_GetOptionValue(context, 8, 1, &option, &error), 1);
  const WCHAR* optionText = nullptr;
  const void* optionValue = nullptr;
  WORD optionType = 0;
  // Text and value come out of the option record without a release of their own, so they are read
  // while the record is still held.
  EXPECT_EQ(mdb_UnpackOptionValue(option, &optionValue, &optionText, &optionType, nullptr), 1);
  EXPECT_EQ(U16(optionText), u"レター");
  // The release takes the address of a ModelRecord pointer, hence this copy. Only the copy is set
  // to null; option still holds the old address and must not be used until another call fills it.
  // A second release through the null pointer also answers 1.
  ModelRecord* optionRecord = option;
  EXPECT_EQ(mdb_ReleaseRecordRef(&optionRecord), 1);
  EXPECT_EQ(optionRecord, nullptr);
  EXPECT_EQ(mdb_ReleaseRecordRef(&optionRecord), 1);
  EXPECT_EQ(mdb_GetOptionValue(context, 8, 200, &option, &error), 0);
  EXPECT_EQ(error, CTX_ERR_NOT_FOUND);

  ULONG_PTR value = 0;
  WORD type = 0;
  ASSERT_EQ(mdb_GetDefaultValue(context, 8, &value, &type, &error), 1);
  EXPECT_EQ(type, DDM_SHORT);
  // The default travels in a pointer-sized integer, so its type is checked before it is narrowed
  // to a short. Value and type go back together to mdb_FreeDefaultValue.
  const SHORT paper = static_cast<SHORT>(value);
  WORD w = 0, l = 0, dw = 0, dl = 0, maxW = 0, maxL = 0;
  // Two routes must agree: the size looked up by the default's value, and the size asked for
  // directly as the default. The linked record below is compared in the same way, by value and as
  // the default.
  ASSERT_EQ(mdb_GetSizeByValue(context, 8, &paper, &w, &l, &maxW, &maxL, &error), 1);
  ASSERT_EQ(mdb_GetDefaultSize(context, 8, &dw, &dl, &error), 1);
  EXPECT_EQ(dw, w);
  EXPECT_EQ(dl, l);
  EXPECT_EQ(mdb_FreeDefaultValue(value, type), 1);
  WORD linkedType = 0;
  ModelRecord* linked = mdb_GetLinkedRecordByValue(context, 8, &paper, &linkedType, &error);
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linkedType, 10);
  EXPECT_EQ(Take(mdb_GetDefaultLinkedName(context, 8, &error)), U16(mdb_RecordName(linked)));
  EXPECT_EQ(mdb_ReleaseRecord(linked), 1);
  MdbValueCopy* copy = nullptr;
  ASSERT_EQ(mdb_GetDefaultValueCopy(context, 8, &copy, &error), 1);
  // mdb_FreeRecord works through a base pointer and has to be told the record type. It answers
  // MDB_OK, unlike the release calls above, which answer 1.
  ModelRecord* copyRecord = copy;
  EXPECT_EQ(mdb_FreeRecord(&copyRecord, MDB_TYPE_VALUE_COPY), MDB_OK);

  const SHORT a4 = 9, unknown = 4242;
  EXPECT_EQ(mdb_IsValueOffered(context, 8, &a4), 1);
  EXPECT_EQ(mdb_IsValueOffered(context, 8, &unknown), 0);

  PaperMatch match{};
  // The key is A4 turned round and slightly off. Crossed, 2970 meets the length 2970 and 2105
  // meets the width 2100, a difference of 5. The match reports the model's own 2100 by 2970, not
  // the size in the key. After a successful search the match is freed before the struct is filled
  // again.
  PaperKey crossed{0, 2970, 2105, nullptr};
  ASSERT_EQ(mdb_FindPaper(context, 8, MDB_FIND_BY_SIZE, &crossed, &match, &error), 1);
  EXPECT_EQ(match.paperId, 9);
  EXPECT_EQ(U16(match.name), u"A4");
  EXPECT_EQ(match.width, 2100);
  EXPECT_EQ(match.length, 2970);
  mdb_FreePaperMatch(&match);
  // The width fits exactly, but the length 2985 is 15 more than 2970, and crossing the sides does
  // not help.
  PaperKey tooLong{0, 2100, 2985, nullptr};
  EXPECT_EQ(mdb_FindPaper(context, 8, MDB_FIND_BY_SIZE, &tooLong, &match, &error), 0);
  EXPECT_EQ(error, CTX_ERR_NOT_FOUND);
  PaperKey byName{0, 0, 0, u"Legal"};
  ASSERT_EQ(mdb_FindPaper(context, 8, MDB_FIND_BY_NAME, &byName, &match, &error), 1);
  EXPECT_EQ(match.paperId, 5);
  mdb_FreePaperMatch(&match);
  // Names are compared with regard to case, so "legal" does not find "Legal".
  PaperKey wrongCase{0, 0, 0, u"legal"};
  EXPECT_EQ(mdb_FindPaper(context, 8, MDB_FIND_BY_NAME, &wrongCase, &match, &error), 0);
  EXPECT_EQ(error, CTX_ERR_NOT_FOUND);
  // A search by name without a name is a bad call and answers CTX_ERR_FAILED, which callers can
  // tell apart from a paper that does not exist.
  PaperKey noName{0, 0, 0, nullptr};
  EXPECT_EQ(mdb_FindPaper(context, 8, MDB_FIND_BY_NAME, &noName, &match, &error), 0);
  EXPECT_EQ(error, CTX_ERR_FAILED);
  PaperKey byId{13, 0, 0, nullptr};
  ASSERT_EQ(mdb_FindPaper(context, 8, MDB_FIND_BY_ID, &byId, &match, &error), 1);
  EXPECT_EQ(U16(match.name), u"B5 (JIS)");
  mdb_FreePaperMatch(&match);

  EXPECT_EQ(mdb_CloseDriverContext(guard.Release()), 1);
}

// A size matches when both sides differ by at most 10, either straight or with width and length
// exchanged. The limit is inclusive: 2110 by 2960 still matches 2100 by 2970, while a width of
// 2111 does not. Both sides must fit in the same orientation.
TEST(DriverContextQueries, SizesMatchWithinTenUnitsStraightOrCrossed)
{
  struct Case {
    const char* name;
    LONG w1, l1, w2, l2;
    int expected;
  } const cases[] = {
      {"crossed orientation within 10", 2100, 2970, 2970, 2105, 1},
      {"length 15 too long", 2100, 2970, 2100, 2985, 0},
      {"straight within 10 on both sides", 2100, 2970, 2110, 2960, 1},
      {"straight, width 11 off", 2100, 2970, 2111, 2970, 0},
      {"both landscape", 2970, 2100, 2975, 2095, 1},
      {"square compared crossed, same answer", 2000, 2000, 2005, 1995, 1},
      {"square, 11 off", 2000, 2000, 2011, 2000, 0},
      {"landscape key on a portrait size", 2970, 2100, 2100, 2970, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mdb_SizeMatches(c.w1, c.l1, c.w2, c.l2), c.expected);
  }
}

// In the rows found here the last id lies 60 above the first, as in 6145 and 6205 for tray 1. Tray
// numbers have gaps, so 4 and 0 find nothing and the zeroed ids stay zero.
TEST(DriverContextQueries, TrayTableAnswersRowsAndLabelColumns)
{
  struct Case {
    WORD tray;
    int found;
    WORD first;
    WORD last;
  } const cases[] = {
      {1, 1, 6145, 6205}, {3, 1, 6146, 6206}, {262, 1, 6150, 6210}, {271, 1, 6159, 6219},
      {273, 1, 6220, 6280}, {274, 1, 6221, 6281}, {4, 0, 0, 0},     {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tray);
    WORD ids[TRAY_SETTING_COLUMNS] = {};
    EXPECT_EQ(util_GetTraySettingRow(c.tray, ids), c.found);
    EXPECT_EQ(ids[0], c.first);
    EXPECT_EQ(ids[5], c.last);
  }
  // This lookup goes the other way, from the first id of a row to its label columns. 6221 opens
  // the row of tray 274, so c6 must equal that row's last id, 6281.
  WORD c5 = 0, c6 = 0;
  EXPECT_EQ(util_GetTrayLabelIds(6221, &c5, &c6), 1);
  EXPECT_EQ(c5, 6266);
  EXPECT_EQ(c6, 6281);
  EXPECT_EQ(util_GetTrayLabelIds(6160, &c5, &c6), 0);  // a column-2 id names no row
  EXPECT_EQ(util_GetTraySettingRow(1, nullptr), 0);
}

// googletest builds a new fixture object for each test, so each one works in a DriverFolder of its
// own.
class SmallModelContext : public ::testing::Test {
 protected:
  ctxtest::DriverFolder folder_;
};

TEST_F(SmallModelContext, ColourClassAndTheCloseOfAModelWithoutLinkedFile)
{
  struct Case {
    const char* name;
    bool linked;
    // Item 2 answers class 2, while 1 and 3 both answer class 1. Item 0 answers 0xFFFF, the same
    // as a null context does below.
    int colorItem;
    WORD colorClass;
    int closeAnswer;
  } const cases[] = {
      {"colour model with linked file", true, 2, 2, 1},
      {"monochrome model", true, 1, 1, 1},
      {"other nonzero class", true, 3, 1, 1},
      {"class not set", true, 0, 0xFFFF, 1},
      {"no linked file: the model closes cleanly on its own", false, 2, 2, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string dataFile = folder_.WriteModel(ctxtest::SmallModel(8, c.linked, c.colorItem));
    // Each row installs a printer of its own, P0 to P4. The single digit limits the table to ten
    // rows.
    const std::u16string printerName = u"P" + std::u16string(1, static_cast<char16_t>(u'0' + n++));
    HANDLE printer = folder_.Install(printerName, dataFile);
    ASSERT_NE(printer, nullptr);
    DriverContext* context = mdb_OpenDriverContext(printer);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(mdb_GetColorClass(context), c.colorClass);
    EXPECT_EQ(mdb_GetMaxCopies(&context->model), 999u);
    if (!c.linked) {
      // No linked file: no configuration file can be named.
      EXPECT_EQ(cfg_GetModelCfgPath(context), nullptr);
      EXPECT_EQ(context->config, nullptr);
    }
    EXPECT_EQ(mdb_CloseDriverContext(context), c.closeAnswer);
  }
  // Null is accepted by all four calls, but each has its own failure answer, so callers cannot
  // share one test for it.
  EXPECT_EQ(mdb_CloseDriverContext(nullptr), 0);
  EXPECT_EQ(mdb_GetColorClass(nullptr), 0xFFFF);
  EXPECT_EQ(mdb_GetHeaderByte7(nullptr), -1);
  EXPECT_EQ(mdb_GetMaxCopies(nullptr), 0u);
}

TEST_F(SmallModelContext, ConfigurationIsReadFromTheModelsSectionAndApplied)
{
  // The configuration has to be in the folder before the open, because context.p->config is
  // expected to be filled as soon as the open returns.
  folder_.Write("SMALL.cfg", ctxtest::FixtureText("enforce_hide_dim.cfg"));
  HANDLE printer = folder_.Install(u"Locked", folder_.WriteModel(ctxtest::SmallModel(8)));
  ASSERT_NE(printer, nullptr);
  ctxtest::Context context(mdb_OpenDriverContext(printer));
  ASSERT_NE(context.p, nullptr);
  ASSERT_NE(context.p->config, nullptr);
  ASSERT_NE(context.p->dme, nullptr);
  EXPECT_EQ(cfg_IsDmeActive(context.p->dme), 0);  // the file has no emulation section
  svc_test::Records records;
  // Setting 16 starts at 1, so the 2 read back below must come from the applied configuration.
  ctxtest::SetById(records, 16, 1);
  ASSERT_EQ(cfg_ApplyAdminSettings(context.p->config, records.settings.data(), records.printerData.data(), 1), 1);
  EXPECT_EQ(records.Get(16), 2);    // the model's section, not [default]
  EXPECT_EQ(records.Get(270), 1);   // MONOCOLOR_PRINT
  SHORT flags = 0;
  EXPECT_EQ(cfg_GetAdminFlags(341, context.p->config, &flags), 1);
  EXPECT_EQ(flags, CFG_FLAG_HIDE);
}

TEST_F(SmallModelContext, OpenFailsWithoutAPrinterOrAReadableModel)
{
  const std::u16string good = folder_.WriteModel(ctxtest::SmallModel(8, false));
  // The .TXT file holds the bytes of a complete model, so only its extension can cause the
  // refusal. The .DDD file has the right extension but keeps just the first 40 bytes.
  mdbw::Pair pair = mdbw::BuildFromText(ctxtest::SmallModel(8, false));
  folder_.WriteBytes("SMALL.TXT", pair.model);
  folder_.WriteBytes("CUT.DDD", std::vector<std::uint8_t>(pair.model.begin(), pair.model.begin() + 40));
  struct Case {
    const char* name;
    const char16_t* dataFile;
  } const cases[] = {
      {"data file missing", u"MISSING.DDD"},
      {"not a model database by its extension", u"SMALL.TXT"},
      {"model file cut short", u"CUT.DDD"},
      {"no data file", u""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE printer = folder_.Install(u"Bad" + std::u16string(1, static_cast<char16_t>(u'0' + n++)), c.dataFile);
    ASSERT_NE(printer, nullptr);
    // Counted after the install, so that only blocks left over by the failed open can change the
    // number.
    const SIZE_T before = plat_LiveGlobalBlocks();
    EXPECT_EQ(mdb_OpenDriverContext(printer), nullptr);
    EXPECT_EQ(plat_LiveGlobalBlocks(), before);
  }
  EXPECT_EQ(mdb_OpenDriverContext(nullptr), nullptr);
  EXPECT_EQ(mdb_GetDataFilePath(nullptr), nullptr);
  HANDLE printer = folder_.Install(u"Good", good);
  ASSERT_NE(printer, nullptr);
  // Running out of memory at any step of the open answers null and leaves nothing behind.
  for (DWORD skip = 0; skip < 8; ++skip) {
    const SIZE_T before = plat_LiveGlobalBlocks();
    // The failure is switched off right after the open, before the close and the count. With a
    // large enough skip the open may succeed; the context is then closed, so the block count must
    // balance in either case.
    plat_FailAllocationsAfter(skip, 1);
    DriverContext* context = mdb_OpenDriverContext(printer);
    plat_FailAllocationsAfter(0, 0);
    if (context != nullptr) (void)mdb_CloseDriverContext(context);
    EXPECT_EQ(plat_LiveGlobalBlocks(), before) << skip;
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
