// Round trips builder -> reader for every record type at and just below its format-version gates, and the
// records' own edge cases (block kinds, large font data, shared value tables).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "data/mdb/mdb_fixture.h"

using mdbtest::Pair;
using mdbtest::Rec;
using mdbtest::Source;

namespace { namespace MIREL_UNITY_ID {

// Size ranges 1 and 2 come first in every file, so the record under test is the last bytes of the file: a
// reader that reads a field the file's version does not have runs past the end and fails.
const std::string kRanges =
    "{\"type\": 17, \"id\": 1, \"w1\": 100, \"l1\": 148, \"w2\": 3000, \"l2\": 4800},"
    "{\"type\": 17, \"id\": 2, \"w1\": 42, \"l1\": 43, \"w2\": 44, \"l2\": 45},";

// One condition in the builder's JSON, reused by the command, constraint, picture layer and
// condition list cases. It carries no brackets or trailing comma, so callers supply the list
// around it. The 1024, 2, 8 and 3 expected by the checks below come from here; change both
// together.
const std::string kCond = "{\"flags\": 1024, \"mode\": 2, \"id\": 8, \"value\": {\"t\": 2, \"v\": 9}, \"op\": 3}";

// One row for RunCases. record holds the JSON members that follow type and id, without braces, and
// may not be empty because a comma is put before it. full is the read mode, MDB_FULL or
// MDB_HEAD_ONLY. status is what the lookup must return; check runs only when that is MDB_OK, and
// an empty check is skipped.
struct Case {
  const char* name;
  std::uint32_t format;
  WORD type;
  std::string record;
  int full;
  int status;
  std::function<void(const ModelRecord*)> check;
};

// An unchecked downcast: naming a T that does not match the row's type number is undefined
// behaviour, not a test failure, so keep the two in step.
template <typename T>
const T* As(const ModelRecord* r)
{
  return static_cast<const T*>(r);
}

// Builds a fresh file for each row, reads record 77 from it and compares. A failed ASSERT here
// returns from RunCases, so later rows do not run; a failed ASSERT inside a check leaves just that
// lambda, and the loop goes on.
void RunCases(const std::vector<Case>& cases)
{
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // kRanges ends with a comma, so this record closes the list. Id 77 keeps clear of range ids 1
    // and 2, which matters for the type 17 row, where the record under test is itself a size
    // range.
    Pair p(Source(kRanges + "{\"type\": " + std::to_string(c.type) + ", \"id\": 77, " + c.record + "}", c.format));
    // Opening has to succeed even for rows that expect an error, which ties that error to reading
    // the record.
    ASSERT_EQ(p.status, MDB_OK);
    // Locals are destroyed in reverse order, so r goes before the p whose model its record points
    // to. Declaring r first would leave that pointer dangling while r is destroyed.
    Rec r;
    ASSERT_EQ(mdb_GetRecordById(c.full, &p.model, &p.linked, c.type, 77, 0, &r.p), c.status);
    if (c.status != MDB_OK) {
      // A failed read must leave the out pointer null, so that no half-filled record reaches the
      // caller.
      EXPECT_EQ(r.p, nullptr);
      continue;
    }
    EXPECT_EQ(r.p->id, 77);
    EXPECT_EQ(r.p->type, c.type);
    // The lookup is given both models, but the record must refer back to the one it was found in.
    EXPECT_EQ(r.p->reader, &p.model);
    if (c.check) c.check(r.p);
  }
}

// Types 3 and 4 share one check, as do 13 and 14, and 5 and 6. Features gain secondText at 1024;
// trays gain byteKept at 512 and secondText at 1024.
TEST(ModelDbRecords, FeaturesOptionsAndTraysAtTheirGates)
{
  // The same members are given at 1024 and at 1023, so a different expectation comes from the
  // format number alone.
  const std::string feature =
      "\"name\": \"Stapling\", \"listShape\": 3, \"default\": 2, \"word\": 9, \"options\": [5, 6],"
      "\"constraints7\": [1], \"constraints8\": [2, 3], \"picture\": 4, \"secondText\": \"Second\"";
  const std::string option =
      "\"name\": \"Corner\", \"linkedType\": 10, \"linkedId\": 3, \"word\": 8, \"constraints7\": [4],"
      "\"constraints8\": [5], \"value\": {\"t\": 3, \"v\": 513}, \"picture\": 6";
  // papers and rules are parallel lists: paper 9 goes with rule 3 and paper 11 with rule 1. Range
  // 1 is the first record of kRanges.
  const std::string tray =
      "\"name\": \"Tray 1\", \"range\": 1, \"word\": 2, \"papers\": [9, 11], \"rules\": [3, 1], \"byteKept\": 5,"
      "\"secondText\": \"T1\"";
  // The returned lambda outlives this call, so it must capture its flag by value.
  auto checkFeature = [](bool second) {
    return [second](const ModelRecord* r) {
      const auto* f = As<MdbFeature>(r);
      EXPECT_EQ(f->name, u"Stapling");
      EXPECT_EQ(f->listShape, 3);
      EXPECT_EQ(f->defaultPosition, 2);
      EXPECT_EQ(f->word, 9);
      EXPECT_EQ(f->optionIds, (std::vector<WORD>{5, 6}));
      EXPECT_EQ(f->constraints7, (std::vector<WORD>{1}));
      EXPECT_EQ(f->constraints8, (std::vector<WORD>{2, 3}));
      EXPECT_EQ(f->pictureId, 4);
      EXPECT_EQ(f->secondText, second ? u"Second" : u"");
    };
  };
  // full is false for the head-only row. That read leaves word at 0 and both constraint lists
  // empty, yet still delivers the value and the picture id.
  auto checkOption = [](bool full) {
    return [full](const ModelRecord* r) {
      const auto* o = As<MdbOption>(r);
      EXPECT_EQ(o->name, u"Corner");
      EXPECT_EQ(o->linkedType, 10);
      EXPECT_EQ(o->linkedId, 3);
      EXPECT_EQ(o->word, full ? 8 : 0);
      EXPECT_EQ(o->constraints7.size(), full ? 1u : 0u);
      EXPECT_EQ(o->constraints8.size(), full ? 1u : 0u);
      EXPECT_EQ(o->value.type, 3);
      // 513 is 0x0201 and is stored low byte first. Its two bytes differ, so a swapped order would
      // show.
      EXPECT_EQ(o->value.bytes, (std::vector<BYTE>{1, 2}));
      EXPECT_EQ(o->pictureId, 6);
    };
  };
  auto checkTray = [](BYTE kept, const char16_t* second) {
    return [kept, second](const ModelRecord* r) {
      const auto* t = As<MdbTray>(r);
      EXPECT_EQ(t->name, u"Tray 1");
      EXPECT_EQ(t->paperIds, (std::vector<WORD>{9, 11}));
      EXPECT_EQ(t->paperRules, (std::vector<WORD>{3, 1}));
      EXPECT_EQ(t->byteKept, kept);
      EXPECT_EQ(t->secondText, second);
      // Range 1 supplies both pairs: its w1 and l1 are the minimum, 100 by 148, and its w2 and l2
      // the maximum, 3000 by 4800.
      MdbSizePair lo, hi;
      ASSERT_EQ(mdb_GetTrayMinSize(r, &lo), 0);
      ASSERT_EQ(mdb_GetTrayMaxSize(r, &hi), 0);
      EXPECT_EQ(lo.width, 100);
      EXPECT_EQ(lo.length, 148);
      EXPECT_EQ(hi.width, 3000);
      EXPECT_EQ(hi.length, 4800);
      WORD v = 0;
      // Positions count from 1, so 2 picks the last of the two entries.
      EXPECT_EQ(mdb_GetTrayPaperEntry(r, 2, &v), 0);
      EXPECT_EQ(v, 11);
      EXPECT_EQ(mdb_GetTrayPaperRule(r, 2, &v), 0);
      EXPECT_EQ(v, 1);
      // The two ways out of range have their own codes: a position past the end gives 2, position
      // 0 gives 1.
      EXPECT_EQ(mdb_GetTrayPaperEntry(r, 3, &v), 2);
      EXPECT_EQ(mdb_GetTrayPaperRule(r, 0, &v), 1);
    };
  };
  // Most gates are tested by a pair of rows, one at the version that adds a field and one just
  // below it. The last row names range 9, which is not in the file, and that makes the whole tray
  // read fail.
  RunCases({
      {"feature 3 at 1024", 1024, 3, feature, MDB_FULL, MDB_OK, checkFeature(true)},
      {"feature 3 at 1023", 1023, 3, feature, MDB_FULL, MDB_OK, checkFeature(false)},
      {"feature 4 at 1024, head only", 1024, 4, feature, MDB_HEAD_ONLY, MDB_OK, checkFeature(true)},
      {"feature 4 at 1023", 1023, 4, feature, MDB_FULL, MDB_OK, checkFeature(false)},
      {"option 13 full", 8656, 13, option, MDB_FULL, MDB_OK, checkOption(true)},
      {"option 14 head only", 8656, 14, option, MDB_HEAD_ONLY, MDB_OK, checkOption(false)},
      {"tray 5 at 1024", 1024, 5, tray, MDB_FULL, MDB_OK, checkTray(5, u"T1")},
      {"tray 5 at 1023", 1023, 5, tray, MDB_FULL, MDB_OK, checkTray(5, u"")},
      {"tray 6 at 512", 512, 6, tray, MDB_FULL, MDB_OK, checkTray(5, u"")},
      {"tray 6 at 511", 511, 6, tray, MDB_FULL, MDB_OK, checkTray(0, u"")},
      {"tray whose size range is missing", 8656, 5, "\"name\": \"T\", \"range\": 9", MDB_FULL, MDB_NOT_FOUND, {}},
  });
}

// A paper refers to size ranges by id, and reading it fills in their pairs. Flags appear at 1280;
// byteKept2 and the fourth range are there at 1279 and gone at 511.
TEST(ModelDbRecords, PapersAndTheirSizeRanges)
{
  // The references switch between ranges 1 and 2, so a pair taken from the neighbouring reference
  // gives a wrong number: 100 for the size, 42 for the print area.
  const std::string paper =
      "\"name\": \"A5\", \"byteKept\": 1, \"sizeRange\": 1, \"printRange\": 2, \"marginRange\": 1, \"word1\": 5,"
      "\"word2\": 6, \"byteKept2\": 7, \"fourthRange\": 2, \"flags\": 3";
  auto check = [](bool fourth, bool flags) {
    return [fourth, flags](const ModelRecord* r) {
      const auto* p = As<MdbPaper>(r);
      EXPECT_EQ(p->name, u"A5");
      EXPECT_EQ(p->word2, 6);
      MdbSizePair a, b;
      ASSERT_EQ(mdb_GetPaperSize(r, &a), 0);
      ASSERT_EQ(mdb_GetPaperMaxSize(r, &b), 0);
      EXPECT_EQ(a.width, 100);
      EXPECT_EQ(b.length, 4800);
      ASSERT_EQ(mdb_GetPaperMinPrintSize(r, &a), 0);
      ASSERT_EQ(mdb_GetPaperMaxPrintSize(r, &b), 0);
      EXPECT_EQ(a.width, 42);
      EXPECT_EQ(b.length, 45);
      // a still holds 42 by 43 from the print call, so reading 148 proves that this call filled it
      // again.
      ASSERT_EQ(mdb_GetPaperMargins(r, &a, &b), 0);
      EXPECT_EQ(a.length, 148);
      EXPECT_EQ(b.width, 3000);
      EXPECT_EQ(p->byteKept2, fourth ? 7 : 0);
      EXPECT_EQ(p->fourthRangeId, fourth ? 2 : 0);
      EXPECT_EQ(p->fourth1.width, fourth ? 42 : 0);  // fourth range 0: the pair stays empty
      WORD f = 0;
      // A record without flags answers 1 and f means nothing then, which is why its value is
      // compared only in the other case.
      EXPECT_EQ(mdb_GetRecordFlags(r, &f), flags ? 0 : 1);
      if (flags) {
        EXPECT_EQ(f, 3);
      }
    };
  };
  // Range id 0 stands for no range and reads fine, whereas a nonzero id that is not in the file,
  // such as margin range 5, fails the paper as a whole.
  RunCases({
      {"paper at 1280", 1280, 10, paper, MDB_FULL, MDB_OK, check(true, true)},
      {"paper at 1279", 1279, 10, paper, MDB_FULL, MDB_OK, check(true, false)},
      {"paper at 511", 511, 10, paper, MDB_FULL, MDB_OK, check(false, false)},
      {"paper with fourth range 0", 8656, 10,
       "\"name\": \"A5\", \"sizeRange\": 1, \"printRange\": 2, \"marginRange\": 1, \"fourthRange\": 0", MDB_FULL,
       MDB_OK,
       [](const ModelRecord* r) {
         // Range 2 would have put 42 here and 45 in the length below.
         EXPECT_EQ(As<MdbPaper>(r)->fourth1.width, 0);
         EXPECT_EQ(As<MdbPaper>(r)->fourth2.length, 0);
       }},
      {"paper whose margin range is missing", 8656, 10, "\"name\": \"A5\", \"sizeRange\": 1, \"marginRange\": 5",
       MDB_FULL, MDB_NOT_FOUND, {}},
  });
}

TEST(ModelDbRecords, FontsBlocksAndCommands)
{
  // 70000 does not fit in 16 bits: a size kept in a WORD would wrap to 4464 and fail the size
  // check.
  const std::string font =
      "\"name1\": \"Mirel Sans\", \"name2\": \"MS\", \"names1\": [\"Sans\", \"Sans Bold\"], \"names2\": [\"x\"],"
      "\"skip\": \"0102\", \"data\": {\"repeat\": 171, \"count\": 70000}, \"flags\": 12,"
      "\"items\": [{\"t\": 3, \"v\": 4}, {\"t\": 6, \"s\": \"alias\"}]";
  // The flags stand for the font data, the setting items and the record flags. The head-only read
  // at 1023 has neither data nor items but keeps the flags; at 255 a full read has the data alone.
  auto checkFont = [](bool full, bool items, bool flags) {
    return [=](const ModelRecord* r) {
      const auto* f = As<MdbFont>(r);
      EXPECT_EQ(std::u16string(mdb_RecordName(r)), u"Mirel Sans");
      EXPECT_EQ(f->name2, u"MS");
      const WCHAR* n = nullptr;
      ASSERT_EQ(mdb_GetFontName(r, 2, &n), 0);
      EXPECT_EQ(std::u16string(n), u"Sans Bold");
      EXPECT_EQ(mdb_GetFontName(r, 3, &n), 2);
      const BYTE* data = nullptr;
      DWORD size = 0;
      // Asking for the data of a head-only font is no error: the call answers 0 with size 0, so
      // data may be indexed only when full is set.
      ASSERT_EQ(mdb_GetFontData(r, &data, &size), 0);
      EXPECT_EQ(size, full ? 70000u : 0u);
      if (full) {
        // The last byte shows that the data was read to its end.
        EXPECT_EQ(data[69999], 171);
      }
      EXPECT_EQ(mdb_GetSettingItemCount(r), items ? 2 : 0);
      WORD fl = 0;
      EXPECT_EQ(mdb_GetRecordFlags(r, &fl), flags ? 0 : 1);
    };
  };
  const std::string block = "\"kind\": 1, \"value1\": 16, \"value2\": 32, \"skip\": \"ff\", \"data\": \"2800000001\"";
  // The quotes are escaped twice, once for C++ and once for JSON, so the command text itself holds
  // plain quotes around X.
  const std::string command =
      "\"settingId\": 7, \"conditions\": [" + kCond + "], \"command\": \"@PJL SET JOBATTR=\\\"X\\\"\","
      "\"valueText\": \"ON\", \"flags\": 1";
  auto checkCommand = [](bool flags) {
    return [flags](const ModelRecord* r) {
      const auto* c = As<MdbCommand>(r);
      EXPECT_EQ(c->settingId, 7);
      ASSERT_EQ(c->conditions.size(), 1u);
      // Conditions in this list read back as kind 521 and keep their op. The further list of a
      // constraint, built from the same kCond, gives kind 517 and op 0.
      EXPECT_EQ(c->conditions[0].kind, 521);
      EXPECT_EQ(c->conditions[0].flags, 1024);
      EXPECT_EQ(c->conditions[0].matchMode, 2);
      EXPECT_EQ(c->conditions[0].settingId, 8);
      EXPECT_EQ(c->conditions[0].op, 3);
      EXPECT_EQ(std::u16string(mdb_GetCommandText(r)), u"@PJL SET JOBATTR=\"X\"");
      EXPECT_EQ(std::u16string(mdb_GetCommandValueText(r)), u"ON");
      WORD f = 0;
      EXPECT_EQ(mdb_GetRecordFlags(r, &f), flags ? 0 : 1);
    };
  };
  // Blocks of kind 3 fail a full read but pass a head-only one, which never delivers the data. The
  // rows with an explicit size plant a length that contradicts the bytes present: 3 is shorter
  // than the lead and 4000 runs past the file.
  RunCases({
      {"font full at 1024", 1024, 11, font, MDB_FULL, MDB_OK, checkFont(true, true, true)},
      {"font head only at 1023", 1023, 11, font, MDB_HEAD_ONLY, MDB_OK, checkFont(false, false, true)},
      {"font at 255", 255, 11, font, MDB_FULL, MDB_OK, checkFont(true, false, false)},
      {"block kind 1", 8656, 12, block, MDB_FULL, MDB_OK,
       [](const ModelRecord* r) {
         const auto* b = As<MdbDataBlock>(r);
         EXPECT_EQ(b->value1, 16);
         EXPECT_EQ(b->value2, 32);
         // The size counts the 14-byte lead as well as the 5 data bytes: 14 + 5 = 19.
         EXPECT_EQ(b->size, 19u);
         EXPECT_EQ(b->data, (std::vector<BYTE>{0x28, 0, 0, 0, 1}));
       }},
      {"block kind 3 full", 8656, 12, "\"kind\": 3, \"data\": \"00\"", MDB_FULL, MDB_FAIL, {}},
      {"block kind 3 head only", 8656, 12, "\"kind\": 3, \"value1\": 5, \"data\": \"00\"", MDB_HEAD_ONLY, MDB_OK,
       [](const ModelRecord* r) {
         EXPECT_EQ(As<MdbDataBlock>(r)->value1, 5);
         EXPECT_TRUE(As<MdbDataBlock>(r)->data.empty());
       }},
      {"block size below its 14-byte lead", 8656, 12, "\"kind\": 2, \"size\": 3, \"data\": \"00\"", MDB_FULL,
       MDB_FAIL, {}},
      {"block size past the end", 8656, 12, "\"kind\": 2, \"size\": 4000, \"data\": \"00\"", MDB_FULL, MDB_FAIL, {}},
      {"command at 1280", 1280, 15, command, MDB_FULL, MDB_OK, checkCommand(true)},
      {"command at 1279", 1279, 15, command, MDB_FULL, MDB_OK, checkCommand(false)},
  });
}

// Two outcomes below a gate are kept apart. Types 19 at 511 and 25 at 8191 fail to read at all,
// while type 19 at 1023, type 22 at 4095 and type 24 at 7935 read fine and lack just the later
// field.
TEST(ModelDbRecords, RemainingTypes)
{
  RunCases({
      {"constraint 7", 8656, 7,
       "\"trigger\": {\"flags\": 2048, \"mode\": 1, \"id\": 4100, \"value\": {\"t\": 1, \"v\": 1}}, \"word\": 3,"
       "\"text\": \"No staple\", \"conditions\": [" + kCond + "], \"further\": [" + kCond + ", " + kCond + "]",
       MDB_FULL, MDB_OK,
       [](const ModelRecord* r) {
         const auto* c = As<MdbConstraint>(r);
         EXPECT_EQ(c->trigger.kind, 517);
         // The mask keeps bits 10 to 13, where 2048 lies; other bits of the trigger's flags are
         // left open here.
         EXPECT_EQ(c->trigger.flags & 0x3C00, 2048);
         EXPECT_EQ(c->trigger.settingId, 4100);
         EXPECT_EQ(c->text, u"No staple");
         ASSERT_EQ(c->conditions.size(), 1u);
         EXPECT_EQ(c->conditions[0].op, 3);
         ASSERT_EQ(c->further.size(), 2u);
         EXPECT_EQ(c->further[1].kind, 517);
         // kCond says op 3, but a condition of this kind does not carry one, so it stays 0.
         EXPECT_EQ(c->further[1].op, 0);
       }},
      {"constraint 8", 8656, 8, "\"text\": \"t\"", MDB_FULL, MDB_OK, {}},
      {"picture layer", 8656, 9, "\"conditions\": [" + kCond + "], \"x\": 10, \"y\": 20, \"block\": 3", MDB_FULL,
       MDB_OK,
       [](const ModelRecord* r) {
         EXPECT_EQ(As<MdbPictureLayer>(r)->y, 20);
         EXPECT_EQ(As<MdbPictureLayer>(r)->blockId, 3);
       }},
      {"conditional block", 8656, 16, "\"conditions\": [], \"byte1\": 1, \"byte2\": 2, \"data\": \"a1a2a3\"", MDB_FULL,
       MDB_OK, [](const ModelRecord* r) { EXPECT_EQ(As<MdbCondBlock>(r)->data, (std::vector<BYTE>{0xa1, 0xa2, 0xa3})); }},
      {"size range", 8656, 17, "\"w1\": 1, \"l1\": 2, \"w2\": 3, \"l2\": 4", MDB_FULL, MDB_OK,
       [](const ModelRecord* r) { EXPECT_EQ(As<MdbSizeRange>(r)->second.length, 4); }},
      {"option picture", 8656, 18, "\"data\": \"0a0b\"", MDB_FULL, MDB_OK,
       [](const ModelRecord* r) { EXPECT_EQ(As<MdbPicture>(r)->data, (std::vector<BYTE>{10, 11})); }},
      {"named entry at 1024", 1024, 19, "\"text1\": \"a\", \"classByte\": 4, \"text2\": \"b\"", MDB_FULL, MDB_OK,
       [](const ModelRecord* r) {
         EXPECT_EQ(As<MdbNamedEntry>(r)->text2, u"b");
         BYTE b = 0;
         EXPECT_EQ(mdb_GetType19Byte(r, &b), 0);
         EXPECT_EQ(b, 4);
       }},
      {"named entry at 1023", 1023, 19, "\"text1\": \"a\", \"classByte\": 4, \"text2\": \"b\"", MDB_FULL, MDB_OK,
       [](const ModelRecord* r) { EXPECT_EQ(As<MdbNamedEntry>(r)->text2, u""); }},
      {"named entry at 511", 511, 19, "\"text1\": \"a\"", MDB_FULL, MDB_FAIL, {}},
      {"value table", 8656, 20, "\"word\": 1, \"valueType\": 3, \"width\": 2, \"elements\": [7, 8, 9]", MDB_FULL,
       MDB_OK,
       [](const ModelRecord* r) {
         const auto* t = As<MdbValueTable>(r);
         EXPECT_EQ(t->count, 3);
         // The elements are raw bytes. With width 2 the third element starts at byte 2 * 2 = 4,
         // low byte first.
         EXPECT_EQ(t->elements[4], 9);
       }},
      {"value table of longs 2 bytes wide", 8656, 20, "\"valueType\": 10, \"width\": 2, \"elements\": [1]", MDB_FULL,
       MDB_FAIL, {}},
      {"value table count past the end", 8656, 20, "\"valueType\": 3, \"width\": 2, \"count\": 900, \"elements\": [1]",
       MDB_FULL, MDB_FAIL, {}},
      {"named list 21", 8656, 21, "\"name\": \"Set\", \"items\": [{\"id\": 12, \"value\": {\"t\": 2, \"v\": 3}}]",
       MDB_FULL, MDB_OK,
       [](const ModelRecord* r) {
         ASSERT_EQ(As<MdbValueList>(r)->items.size(), 1u);
         EXPECT_EQ(As<MdbValueList>(r)->items[0].settingId, 12);
         EXPECT_EQ(mdb_GetAppItemCount(r), 0);  // not an application record
       }},
      {"attribute at 4096", 4096, 22,
       "\"kind\": 3, \"settingId\": 4100, \"valueType\": 1, \"valueSize\": 2, \"method\": 129, \"flags\": 5,"
       "\"extra\": 6, \"names\": [\"Staple\", \"Punch\"], \"values\": [{\"t\": 2, \"v\": 1}, {\"t\": 1, \"v\": 1}]",
       MDB_FULL, MDB_OK,
       [](const ModelRecord* r) {
         const auto* a = As<MdbAttribute>(r);
         // The file says 2 bytes, but value type 1 is a BOOL, which takes 4 bytes once read.
         EXPECT_EQ(a->valueSize, 4);
         EXPECT_EQ(a->method, 129);
         EXPECT_EQ(std::u16string(mdb_GetAttributeName(r, 2)), u"Punch");
         // Past the end this getter returns null, where the font and tray getters return a code.
         EXPECT_EQ(mdb_GetAttributeName(r, 3), nullptr);
         WORD f = 0;
         EXPECT_EQ(mdb_GetRecordFlags(r, &f), 0);
         EXPECT_EQ(f, 5);
       }},
      {"attribute at 4095", 4095, 22, "\"flags\": 5", MDB_FULL, MDB_OK,
       [](const ModelRecord* r) {
         WORD f = 0;
         EXPECT_EQ(mdb_GetRecordFlags(r, &f), 1);
       }},
      {"application entry at 7936", 7936, 24,
       "\"name\": \"WINWORD.EXE\", \"items\": [{\"id\": 7, \"value\": {\"t\": 2, \"v\": 2}}]", MDB_FULL, MDB_OK,
       [](const ModelRecord* r) {
         ASSERT_EQ(mdb_GetAppItemCount(r), 1);
         WORD id = 0, type = 0;
         DWORD size = 0;
         const void* v = nullptr;
         ASSERT_EQ(mdb_GetAppItem(r, 1, &id, &size, &type, &v), 0);
         EXPECT_EQ(id, 7);
         EXPECT_EQ(type, 2);
         EXPECT_EQ(size, 2u);
         EXPECT_EQ(mdb_GetAppItem(r, 2, &id, &size, &type, &v), 2);
       }},
      {"application entry at 7935", 7935, 24,
       "\"name\": \"WINWORD.EXE\", \"items\": [{\"id\": 7, \"value\": {\"t\": 2, \"v\": 2}}]", MDB_FULL, MDB_OK,
       [](const ModelRecord* r) {
         WORD id = 0, type = 0;
         DWORD size = 0;
         const void* v = nullptr;
         EXPECT_EQ(mdb_GetAppItemCount(r), 0);
         // The answer is 1, not the 2 that a position past the end gives at 7936: below the gate
         // there is no item list to index.
         EXPECT_EQ(mdb_GetAppItem(r, 1, &id, &size, &type, &v), 1);
       }},
      {"condition list", 8656, 23, "\"conditions\": [" + kCond + "], \"triples\": [[1, 2, 3], [4, 5, 6]]", MDB_FULL,
       MDB_OK, [](const ModelRecord* r) { EXPECT_EQ(As<MdbConditionList>(r)->triples[1][0], 4); }},
      {"text pair at 8192", 8192, 25, "\"text1\": \"a\", \"text2\": \"b\"", MDB_FULL, MDB_OK,
       [](const ModelRecord* r) { EXPECT_EQ(As<MdbTextPair>(r)->text2, u"b"); }},
      {"text pair at 8191", 8191, 25, "\"text1\": \"a\", \"text2\": \"b\"", MDB_FULL, MDB_FAIL, {}},
  });
}

// Freeing needs the record's own type. A mismatch must leave the pointer as it was, so the caller
// still owns the record and can free it properly.
TEST(ModelDbRecords, FreeRecordChecksTheType)
{
  Pair p(Source(kRanges + "{\"type\": 17, \"id\": 3}"));
  ASSERT_EQ(p.status, MDB_OK);
  ModelRecord* r = nullptr;
  ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 17, 1, 0, &r), MDB_OK);
  EXPECT_EQ(mdb_FreeRecord(&r, 10), MDB_FAIL);
  EXPECT_NE(r, nullptr);
  EXPECT_EQ(mdb_FreeRecord(&r, 17), MDB_OK);
  EXPECT_EQ(r, nullptr);
  // The successful free has nulled r, so a second free reports failure instead of releasing the
  // record twice.
  EXPECT_EQ(mdb_FreeRecord(&r, MDB_TYPE_OWN), MDB_FAIL);
  EXPECT_EQ(mdb_FreeRecord(nullptr, MDB_TYPE_OWN), MDB_FAIL);
}

// A condition value of type 128 holds no value but the position of a type 20 table, counted from 1
// in file order. The ids 40 to 42 differ from positions 1 to 3, so a lookup by id would not pass.
TEST(ModelDbRecords, SharedValueTablesResolveByPositionInTheFile)
{
  Pair p(Source("{\"type\": 20, \"id\": 40, \"valueType\": 3, \"width\": 2, \"elements\": [1]},"
                "{\"type\": 20, \"id\": 41, \"valueType\": 10, \"width\": 6, \"elements\": [-5, 6, 70000]},"
                "{\"type\": 20, \"id\": 42, \"valueType\": 1, \"width\": 2, \"elements\": [0, 256, 1]}"));
  ASSERT_EQ(p.status, MDB_OK);
  struct Case {
    const char* name;
    WORD position;
    int status;
    WORD type;
    WORD count;
    WORD width;
    std::vector<LONG> values;  // widened or 16-bit elements
  };
  // Longs stored 6 bytes wide come out 4 wide. BOOLs stored 2 wide also come out 4 wide, judged by
  // the first byte: 256 is stored as 00 01, so it counts as 0.
  const Case cases[] = {
      {"first value 2 takes the second table: longs widened", 2, MDB_OK, 10, 3, 4, {-5, 6, 70000}},
      {"BOOL elements by their first byte", 3, MDB_OK, 1, 3, 4, {0, 0, 1}},
      {"other types in place at the table's width", 1, MDB_OK, 3, 1, 2, {1}},
      {"position past the count", 4, MDB_NOT_FOUND, 0, 0, 0, {}},
      {"position 0", 0, MDB_FAIL, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MdbCondition cond;
    cond.value.type = 128;
    cond.value.size = 2;
    // The position is written low byte first with a zero high byte, so this form covers positions
    // up to 255.
    cond.value.bytes = {static_cast<BYTE>(c.position), 0};
    MdbConditionValues v;
    ASSERT_EQ(mdb_ResolveConditionValues(&p.model, cond, &v), c.status);
    if (c.status != MDB_OK) continue;
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(v.count, c.count);
    EXPECT_EQ(v.width, c.width);
    for (size_t i = 0; i < c.values.size(); ++i) {
      // Starts at zero because a 2-byte element fills just the low half. The width may not exceed
      // the 4 bytes of got.
      LONG got = 0;
      std::memcpy(&got, v.elements + i * v.width, v.width);
      EXPECT_EQ(got, c.values[i]) << i;
    }
  }
  // A value of an ordinary type resolves to itself, as a list of one element, without a table.
  MdbCondition plain;
  plain.value.type = 2;
  plain.value.size = 2;
  plain.value.bytes = {5, 0};
  MdbConditionValues v;
  ASSERT_EQ(mdb_ResolveConditionValues(&p.model, plain, &v), MDB_OK);
  EXPECT_EQ(v.count, 1);
  EXPECT_EQ(v.elements[0], 5);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
