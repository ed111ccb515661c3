// Tests of the model database container: header and version text, header items, directory, string fields,
// typed values, lists, opening and closing pairs from files, and hostile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/platform/western_system.h"
#include "data/mdb/mdb_fixture.h"
#include "settings/model_db_format.h"
#include "win/layer.h"

using mdbtest::Pair;
using mdbtest::Rec;
using mdbtest::Source;
using mdbtest::Text;

namespace { namespace MIREL_UNITY_ID {

// Widens each char to one char16_t without any code page, which is right for ASCII text alone.
// Texts with other characters are compared with u"" literals instead.
std::u16string U16(const std::string& s)
{
  return std::u16string(s.begin(), s.end());
}

// The version text is put into an otherwise valid model, so a text that breaks the grammar shows
// up as a failure to open the pair, before any header can be read.
TEST(ModelDbHeader, VersionTextGrammar)
{
  struct Case {
    const char* name;
    const char* version;
    int status;
    WORD major, minor, value;
  };
  // Major and minor must fit a byte and the value 16 bits; 256 or 65536 is refused instead of
  // wrapping to 0. The text before the colon is free. A separator is exactly one character, so in
  // "1..3" the second dot stands where the minor's digits should begin.
  const Case cases[] = {
      {"blank and dot separators", "MDB:1.2 300", MDB_OK, 1, 2, 300},
      {"any single separator", "X:255/255-65535", MDB_OK, 255, 255, 65535},
      {"value ends at a non-digit", "A:3.4.5beta", MDB_OK, 3, 4, 5},
      {"minor above 255", "MDB:1.256 3", MDB_FAIL, 0, 0, 0},
      {"major above 255", "MDB:256.0.0", MDB_FAIL, 0, 0, 0},
      {"value above 65535", "MDB:1.0.65536", MDB_FAIL, 0, 0, 0},
      {"no colon", "1.2.3", MDB_FAIL, 0, 0, 0},
      {"ends before the value", "MDB:1.2", MDB_FAIL, 0, 0, 0},
      {"no digits for the minor", "MDB:1..3", MDB_FAIL, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Source takes the records, the format version and further header keys, in that order.
    Pair p(Source("", 1024, std::string("\"version\": \"") + c.version + "\""));
    ASSERT_EQ(p.status, c.status);
    if (c.status != MDB_OK) {
      // A failed open leaves the model closed, so there is no header to go on with.
      EXPECT_EQ(p.model.open, nullptr);
      continue;
    }
    ModelHeader h;
    ASSERT_EQ(mdb_ReadHeader(&p.model, &h), MDB_OK);
    EXPECT_EQ(h.major, c.major);
    EXPECT_EQ(h.minor, c.minor);
    EXPECT_EQ(h.value, c.value);
    // The packed version is set while opening and has to agree with packing the three parts read
    // from the header.
    EXPECT_EQ(p.model.packedVersion, mdb_PackVersion(c.major, c.minor, c.value));
  }
}

// The format version 0x01020304 has four different bytes, so reading them in a wrong order would
// give a different number.
TEST(ModelDbHeader, NamesAndBigEndianFormatVersion)
{
  // The texts are stored in the system's code page: é is a byte of a Western one.
  platformtest::WesternSystem western;
  Pair p(Source("", 0x01020304, "\"title\": \"Caf\u00e9 title\", \"model\": \"Mirel X\""));
  ASSERT_EQ(p.status, MDB_OK);
  ModelHeader h;
  ASSERT_EQ(mdb_ReadHeader(&p.model, &h), MDB_OK);
  EXPECT_EQ(h.formatVersion, 0x01020304u);
  EXPECT_EQ(p.model.formatVersion, 0x01020304u);
  // Opening a pair also publishes its format version for the whole process, where it can be read
  // without the model.
  EXPECT_EQ(mdb_GetProcessFormatVersion(), 0x01020304u);
  EXPECT_EQ(h.title, u"Caf\u00e9 title");
  EXPECT_EQ(h.modelName, u"Mirel X");
  EXPECT_TRUE(h.linkedName.empty());
}

// Covers numbers of two and four bytes, lists, strings, and the lookups built on them: model file
// names and registry paths. The number of an item decides its shape, so the width passed to a read
// has to suit the item.
TEST(ModelDbHeader, ItemsOfEveryShape)
{
  Pair p(Source("", 8656,
                "\"items\": {\"1\": 7, \"2\": 70000, \"3\": [10, 11, 12], \"4\": 999, \"5\": 2, \"12\": 5,"
                "\"13\": \"colour.icm\", \"14\": [1, 2], \"17\": \"m0.dll\", \"22\": \"m5.dll\","
                "\"28\": [{\"hex\": \"0102\"}, {\"hex\": \"\"}], \"30\": \"Software\\\\Old\", \"33\": \"Software\\\\New\","
                "\"36\": [\"s6\", \"s7\", \"s8\", \"s9\", \"s10\", \"s11\", \"s14\", \"s15\", \"s16\", \"s17\", \"s18\","
                "\"s19\", \"s20\", \"s21\", \"s22\", \"s24\", \"s25\"], \"39\": [1, 2], \"41\": 64}"));
  ASSERT_EQ(p.status, MDB_OK);
  EXPECT_EQ(mdb_GetHeaderItem(&p.model, 1, 2, 0), 7u);
  // 70000 does not fit 16 bits, so this item is read with width 4.
  EXPECT_EQ(mdb_GetHeaderItem(&p.model, 2, 4, 0), 70000u);
  EXPECT_EQ(mdb_GetHeaderItemCount(&p.model, 3), 3);
  // Element indexes start at 0: index 2 is the last of 10, 11, 12.
  EXPECT_EQ(mdb_GetHeaderItem(&p.model, 3, 2, 2), 12u);
  EXPECT_EQ(mdb_GetHeaderItem(&p.model, 4, 2, 0), 999u);
  EXPECT_EQ(mdb_GetHeaderItem(&p.model, 41, 2, 0), 64u);
  // The elements of item 28 differ in length, two bytes and none; the empty one still counts.
  EXPECT_EQ(mdb_GetHeaderItemCount(&p.model, 28), 2);
  EXPECT_EQ(mdb_GetHeaderItem(&p.model, 39, 4, 1), 2u);
  // An index at or past the count is not found (it used to read element 0 and pass it off as the answer).
  BYTE element = 0xAA;
  EXPECT_EQ(mdb_ReadHeaderItem(&p.model, 14, 1, 1, &element), MDB_OK);
  EXPECT_EQ(element, 2);
  EXPECT_EQ(mdb_ReadHeaderItem(&p.model, 14, 1, 2, &element), MDB_NOT_FOUND);
  EXPECT_EQ(mdb_ReadHeaderItem(&p.model, 3, 2, 3, &element), MDB_NOT_FOUND);
  // This call has no status to return and answers 0 past the count, so its 0 cannot be told from a
  // stored 0. Where that matters, mdb_ReadHeaderItem has to be used.
  EXPECT_EQ(mdb_GetHeaderItem(&p.model, 14, 1, 3), 0u);
  const mdbfmt::HeaderItemShape* shape = mdb_SeekHeaderItem(&p.model, 28);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->width, mdbfmt::kInFile);
  EXPECT_EQ(mdb_SeekHeaderItem(&p.model, 42), nullptr);
  // In-file width items are not readable as numbers; item numbers past 41 are never found.
  BYTE buffer[4] = {};
  EXPECT_EQ(mdb_ReadHeaderItem(&p.model, 13, 2, 0, buffer), MDB_FAIL);
  EXPECT_EQ(mdb_GetHeaderItemCount(&p.model, 42), 0);

  Text s;
  ASSERT_EQ(mdb_ReadHeaderString(&p.model, 13, 0, &s.p), MDB_OK);
  EXPECT_EQ(s.Str(), u"colour.icm");
  Text past;
  EXPECT_EQ(mdb_ReadHeaderString(&p.model, 13, 1, &past.p), MDB_FAIL);
  // A failed read hands back no string, so there is nothing for the caller to free.
  EXPECT_EQ(past.p, nullptr);

  struct Case {
    WORD selector;
    const char* expected;  // null: answers 1
  };
  // Selectors 0 and 5 read items 17 and 22. From 6 on the names are in the list of item 36, which
  // has no places for selectors 12, 13 and 23. So selector 14 is at index 6 (14 less 8) and
  // selector 24 at index 15 (24 less 9).
  const Case names[] = {{0, "m0.dll"}, {5, "m5.dll"},  {6, "s6"},   {11, "s11"}, {12, nullptr}, {13, nullptr},
                        {14, "s14"},   {22, "s22"},    {23, nullptr}, {24, "s24"}, {25, "s25"},   {26, nullptr}};
  for (const Case& c : names) {
    SCOPED_TRACE(c.selector);
    Text t;
    int status = mdb_GetModelFileName(&p.model, c.selector, &t.p);
    if (c.expected == nullptr) {
      EXPECT_EQ(status, MDB_FAIL);
    } else {
      ASSERT_EQ(status, MDB_OK);
      EXPECT_EQ(t.Str(), U16(c.expected));
    }
  }
  Text oldPath, newPath, other;
  // Selector 0 takes the path of item 30 and selector 1 that of item 33; any other value, such as
  // 2 below, is expected to fail.
  ASSERT_EQ(mdb_GetUserRegistryPath(&p.model, 0, &oldPath.p), MDB_OK);
  ASSERT_EQ(mdb_GetUserRegistryPath(&p.model, 1, &newPath.p), MDB_OK);
  EXPECT_EQ(oldPath.Str(), u"Software\\Old");
  EXPECT_EQ(newPath.Str(), u"Software\\New");
  EXPECT_EQ(mdb_GetUserRegistryPath(&p.model, 2, &other.p), MDB_FAIL);
}

// What one header item answers, as a string for the comparison below.
std::string ItemAnswer(ModelDatabase* model, WORD item)
{
  std::string answer = std::to_string(mdb_GetHeaderItemCount(model, item));
  // The table is indexed by item number without a check, so the item must not be above
  // kLastHeaderItem.
  const WORD width = mdbfmt::kHeaderItems[item].width;
  // Items whose width is in the file are asked for as strings, those of up to four bytes as
  // numbers. For wider ones the count alone is the answer.
  if (width == mdbfmt::kInFile) {
    Text t;
    // The status goes in ahead of the text, so that a failed read and an empty string give
    // different answers.
    answer += " " + std::to_string(mdb_ReadHeaderString(model, item, 0, &t.p));
    for (char16_t c : t.Str()) answer += static_cast<char>(c);
  } else if (width <= 4) {
    answer += " " + std::to_string(mdb_GetHeaderItem(model, item, width, 0));
  }
  return answer;
}

// The items are found once per open file and then looked up: in an item area cut anywhere, every item answers the
// same after all the others were asked last to first as it answers as the first question to a freshly opened file.
TEST(ModelDbHeader, ItemsOfACutAreaAnswerTheSameInAnyOrder)
{
  mdbw::Pair built = mdbw::BuildFromText(
      Source("", 8656, "\"items\": {\"1\": 7, \"3\": [10, 11, 12], \"13\": \"colour.icm\", \"36\": [\"s6\", \"s7\"], \"41\": 64}"));
  // The length of the item area is stored low byte first at offsets 224 and 225, and the area
  // itself begins at kItemsStart.
  const DWORD areaEnd = mdbfmt::kItemsStart + (built.model[224] | (built.model[225] << 8));
  // Guards the iterator arithmetic below, which must not go past the end of the image.
  ASSERT_LE(areaEnd, built.model.size());
  // Runs from an area without any byte to the whole area. Whatever follows the area, the directory
  // included, is cut off too, and the pair still has to open.
  for (DWORD cut = mdbfmt::kItemsStart; cut <= areaEnd; ++cut) {
    SCOPED_TRACE(cut);
    const std::vector<BYTE> head(built.model.begin(), built.model.begin() + cut);
    const auto open = [&](ModelDatabase* model, ModelDatabase* linked) {
      return mdb_OpenPairFromImages(head.data(), cut, nullptr, 0, model, linked);
    };
    ModelDatabase model, linked;
    ASSERT_EQ(open(&model, &linked), MDB_OK);
    std::vector<std::string> asked(mdbfmt::kLastHeaderItem + 1);
    // The counter is an int because a WORD would wrap from 0 to 65535 and the loop would not end.
    for (int item = mdbfmt::kLastHeaderItem; item >= 0; --item) asked[item] = ItemAnswer(&model, WORD(item));
    (void)mdb_ClosePair(&model, &linked);
    for (WORD item = 0; item <= mdbfmt::kLastHeaderItem; ++item) {
      SCOPED_TRACE(item);
      // Opened anew for each item, so that nothing found for an earlier question can help or spoil
      // this one.
      ModelDatabase fresh, freshLinked;
      ASSERT_EQ(open(&fresh, &freshLinked), MDB_OK);
      EXPECT_EQ(ItemAnswer(&fresh, item), asked[item]);
      (void)mdb_ClosePair(&fresh, &freshLinked);
    }
  }
}

TEST(ModelDbHeader, CapabilityWordsOneAndTwoNeedFormat5632)
{
  // Item 26 is capability word 0: 4194304 is 2 to the 22nd, so capability 22 is set. Item 39 holds
  // words 1 and 2: the 3 sets bits 0 and 1, capabilities 32 and 33, and the 1 sets capability 64.
  // Capability 34 would be bit 2 of the 3, which is clear.
  const std::string items = "\"items\": {\"26\": 4194304, \"39\": [3, 1]}";
  Pair at(Source("", 5632, items));
  Pair below(Source("", 5631, items));
  ASSERT_EQ(at.status, MDB_OK);
  ASSERT_EQ(below.status, MDB_OK);
  EXPECT_TRUE(mdb_HasCapability(&at.model, 22));
  EXPECT_TRUE(mdb_HasCapability(&at.model, 32));
  EXPECT_TRUE(mdb_HasCapability(&at.model, 33));
  EXPECT_TRUE(mdb_HasCapability(&at.model, 64));
  EXPECT_FALSE(mdb_HasCapability(&at.model, 34));
  EXPECT_TRUE(mdb_HasCapability(&below.model, 22));
  // One format version lower, the same stored word is ignored, while word 0 above still answers.
  EXPECT_FALSE(mdb_HasCapability(&below.model, 32));
}

// The widths 1, 2 and 3 number the rows, so the width read back tells which row a lookup took; id
// 5 occurs twice on purpose.
const char* const kThreeRanges =
    "{\"type\": 17, \"id\": 5, \"w1\": 1}, {\"type\": 17, \"id\": 6, \"w1\": 2}, {\"type\": 17, \"id\": 5, \"w1\": 3}";

TEST(ModelDbDirectory, LookupByIdAndPosition)
{
  Pair p(Source(kThreeRanges));
  ASSERT_EQ(p.status, MDB_OK);
  EXPECT_EQ(mdb_GetRecordCount(&p.model, 17), 3);
  EXPECT_EQ(mdb_GetRecordCount(&p.model, 10), 0);
  // Type 2 has no directory row and type 10 has one with an empty index; both count as 0.
  EXPECT_EQ(mdb_GetRecordCount(&p.model, 2), 0);

  Rec first;  // two rows with id 5: the first in row order wins
  // The 0 after the id asks for the record itself. A higher number asks for one of its options, as
  // the test of linked records does.
  ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 17, 5, 0, &first.p), MDB_OK);
  EXPECT_EQ(first.As<MdbSizeRange>()->first.width, 1);
  // Selector 2 marks a record from the model file; records from the linked file have 1.
  EXPECT_EQ(first.p->selector, 2);
  EXPECT_EQ(first.p->id, 5);

  struct Case {
    const char* name;
    WORD type;
    WORD position;
    int status;
    WORD width;
  };
  // Positions start at 1, so three rows answer to 1, 2 and 3. Position 0 is an error of the caller
  // and fails, while 4 is a fair question with the answer "not found".
  const Case cases[] = {
      {"last position", 17, 3, MDB_OK, 3},
      {"position 0 is a bad argument", 17, 0, MDB_FAIL, 0},
      {"position past the count", 17, 4, MDB_NOT_FOUND, 0},
      {"empty index", 10, 1, MDB_NOT_FOUND, 0},
      {"type without a row", 2, 1, MDB_NOT_FOUND, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rec r;
    ASSERT_EQ(mdb_GetRecordAt(MDB_FULL, &p.model, &p.linked, c.type, c.position, &r.p), c.status);
    if (c.status == MDB_OK) {
      EXPECT_EQ(r.As<MdbSizeRange>()->first.width, c.width);
    } else {
      EXPECT_EQ(r.p, nullptr);
    }
  }
  Rec missing;
  EXPECT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 17, 99, 0, &missing.p), MDB_NOT_FOUND);
  EXPECT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 10, 5, 0, &missing.p), MDB_NOT_FOUND);
  EXPECT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 1, 5, 0, &missing.p), MDB_NOT_FOUND);
}

// Lookups by id answer as a walk over the type's rows does, however many lookups came before: an index whose
// count runs past the file's end still finds the rows before the end (the first of equal ids), and an id it
// does not hold fails as the walk failed, not as "not found".
TEST(ModelDbDirectory, LookupByIdInAnIndexThatRunsPastTheEnd)
{
  mdbw::Pair built = mdbw::BuildFromText(Source(kThreeRanges));
  std::vector<BYTE>& b = built.model;
  const DWORD areaLength = b[224] | (b[225] << 8);
  // Walks to the directory row of type 17: past the item area and the directory head, then as many
  // rows as the type's place in the order, then to the offset field inside the row.
  const DWORD row = mdbfmt::kItemsStart + areaLength + mdbfmt::kDirectoryHead +
                    static_cast<DWORD>(mdbfmt::TypePosition(17)) * mdbfmt::kDirectoryRow + mdbfmt::kDirectoryRowOffsetAt;
  // The offset is stored low byte first. The last byte is widened to DWORD before the shift,
  // because a BYTE is promoted to int and a shift by 24 could reach its sign bit.
  const DWORD index = b[row] | (b[row + 1] << 8) | (b[row + 2] << 16) | (static_cast<DWORD>(b[row + 3]) << 24);
  // Sets the index count to 65535 although just three rows were written, so a walk that trusts the
  // count runs off the end of the file.
  b[index + mdbfmt::kIndexHead] = 0xFF;
  b[index + mdbfmt::kIndexHead + 1] = 0xFF;
  // Moves the images out, so the reference b must not be used after this line.
  Pair p(std::move(built));
  ASSERT_EQ(p.status, MDB_OK);
  struct Case {
    const char* name;
    WORD id;
    int status;
    WORD width;
  };
  const Case cases[] = {
      {"first of two equal ids", 5, MDB_OK, 1},
      {"a later row", 6, MDB_OK, 2},
      {"an id past the readable rows", 0xFEDC, MDB_FAIL, 0},
  };
  // The second round puts the same questions to the same open pair, so whatever the first lookups
  // left behind must not change an answer.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (round == 0 ? ", first lookup" : ", again"));
      Rec r;
      ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 17, c.id, 0, &r.p), c.status);
      if (c.status == MDB_OK) {
        EXPECT_EQ(r.As<MdbSizeRange>()->first.width, c.width);
      }
    }
  }
}

// Rows out of id order, with ids that differ in either byte and two rows of one id: each id finds its first row.
TEST(ModelDbDirectory, LookupByIdInRowsOutOfOrder)
{
  // In hexadecimal the ids are 0201, 0105, 0201, 0104, 0300 and 0005. 261 and 5 share their low
  // byte, 261 and 260 their high byte, so comparing or sorting by one byte alone would mix them
  // up.
  Pair p(Source("{\"type\": 17, \"id\": 513, \"w1\": 1}, {\"type\": 17, \"id\": 261, \"w1\": 2},"
                "{\"type\": 17, \"id\": 513, \"w1\": 3}, {\"type\": 17, \"id\": 260, \"w1\": 4},"
                "{\"type\": 17, \"id\": 768, \"w1\": 5}, {\"type\": 17, \"id\": 5, \"w1\": 6}"));
  ASSERT_EQ(p.status, MDB_OK);
  struct Case {
    WORD id;
    int status;
    WORD width;
  };
  // 512 and 262 are absent but lie right beside stored ids, so a search that stops at the nearest
  // id would answer wrongly.
  const Case cases[] = {{513, MDB_OK, 1}, {261, MDB_OK, 2}, {260, MDB_OK, 4}, {768, MDB_OK, 5},
                        {5, MDB_OK, 6},   {512, MDB_NOT_FOUND, 0}, {262, MDB_NOT_FOUND, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Rec r;
    ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 17, c.id, 0, &r.p), c.status);
    if (c.status == MDB_OK) {
      EXPECT_EQ(r.As<MdbSizeRange>()->first.width, c.width);
    }
  }
}

// Opening does not follow the rows, so the pair opens. Reading row 1 fails because its selector
// names a linked file that this model has not got; row 2 is not affected.
TEST(ModelDbDirectory, RowNamingTheLinkedFileWithoutOne)
{
  Pair p(Source("{\"type\": 17, \"id\": 1, \"selector\": 1}, {\"type\": 17, \"id\": 2}"));
  ASSERT_EQ(p.status, MDB_OK);
  Rec r;
  EXPECT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 17, 1, 0, &r.p), MDB_FAIL);
  EXPECT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 17, 2, 0, &r.p), MDB_OK);
}

TEST(ModelDbDirectory, LinkedFileRecordsAndOptionLookupInItsOwnDirectory)
{
  // The feature lies in the linked file. Its option id 1 exists in both files with different names; the
  // n-th option lookup uses the linked file's own directory, whose row for id 1 is the linked record.
  Pair p(Source("{\"type\": 3, \"id\": 4200, \"in\": \"linked\", \"name\": \"Finisher\", \"default\": 1,"
                "  \"options\": [1]},"
                "{\"type\": 13, \"id\": 1, \"name\": \"In model\", \"value\": {\"t\": 8, \"v\": 1}},"
                "{\"type\": 13, \"id\": 1, \"in\": \"linked\", \"name\": \"In linked\", \"value\": {\"t\": 8, \"v\": 1}}",
                8656, "\"linkedFile\": \"T.DDL\""));
  ASSERT_EQ(p.status, MDB_OK);
  ASSERT_NE(p.linked.open, nullptr);
  EXPECT_EQ(p.linked.selector, 1);
  Rec feature;
  ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 3, 4200, 0, &feature.p), MDB_OK);
  EXPECT_EQ(feature.p->selector, 1);
  // The record points at the linked reader itself, not at a copy of it.
  EXPECT_EQ(feature.p->reader, &p.linked);
  EXPECT_EQ(std::u16string(mdb_RecordName(feature.p)), u"Finisher");

  Rec nth;
  // The last argument asks for the first entry of the feature's option list, which is option id 1.
  // The two options have different names, so the name shows which row was taken.
  ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 3, 4200, 1, &nth.p), MDB_OK);
  EXPECT_EQ(nth.As<MdbOption>()->name, u"In model");  // model directory's first row with id 1 is the model's
  Rec beyond;
  // The feature lists a single option, so the second is past the end.
  EXPECT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 3, 4200, 2, &beyond.p), MDB_NOT_FOUND);
  EXPECT_EQ(mdb_ClosePair(&p.model, &p.linked), MDB_OK);
}

TEST(ModelDbFields, StringFieldForms)
{
  platformtest::WesternSystem western;  // the stored texts' bytes are of code page 1252
  // Name forms: stored text with a code-page character; a length-5 field ending in 0 (stored text, not a
  // reference); a reference whose library is missing (decoded as stored text, no error).
  Pair p(Source("{\"type\": 10, \"id\": 1, \"name\": \"Env \u20ac\", \"sizeRange\": 9, \"printRange\": 9,"
                "  \"marginRange\": 9},"
                "{\"type\": 10, \"id\": 2, \"name\": {\"hex\": \"BEBEBE0100\"}, \"sizeRange\": 9, \"printRange\": 9,"
                "  \"marginRange\": 9},"
                "{\"type\": 10, \"id\": 3, \"name\": {\"res\": [1, 100]}, \"sizeRange\": 9, \"printRange\": 9,"
                "  \"marginRange\": 9},"
                "{\"type\": 17, \"id\": 9}",
                8656, "\"items\": {\"35\": [\"NOSUCH.DLL\"]}"));
  ASSERT_EQ(p.status, MDB_OK);
  Rec a, b, c;
  ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 10, 1, 0, &a.p), MDB_OK);
  EXPECT_EQ(a.As<MdbPaper>()->name, u"Env \u20ac");
  ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 10, 2, 0, &b.p), MDB_OK);
  // Worked through: the complement of 0xBE is 0x41, the letter A; 0x01 becomes 0xFE and 0x00
  // becomes 0xFF, which code page 1252 shows as the last two characters.
  EXPECT_EQ(b.As<MdbPaper>()->name, u"AAA\u00fe\u00ff");  // all five bytes complemented
  ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 10, 3, 0, &c.p), MDB_OK);
  // The 100 of the reference is 0x64; its complement 0x9B is U+203A in code page 1252. The 1
  // becomes 0xFE, and the zero bytes become 0xFF.
  EXPECT_EQ(c.As<MdbPaper>()->name, u"\u00ad\u00fe\u00ff\u203a\u00ff\u00ff");  // the reference bytes complemented
  EXPECT_FALSE(p.model.pool->resourceStrings);   // the main library failed to load: off for good
}

TEST(ModelDbFields, TypedValuesAndLists)
{
  // Values in the items of a type-22 record, each followed by a sentinel to prove what was consumed.
  Pair p(Source("{\"type\": 22, \"id\": 1, \"valueType\": 1, \"valueSize\": 2, \"names\": [],"
                " \"values\": [{\"t\": 1, \"v\": 5, \"size\": 2}, {\"t\": 10, \"v\": -2, \"size\": 2},"
                "  {\"t\": 6, \"s\": \"abc\"}, {\"t\": 3, \"v\": 0}, {\"t\": 3, \"v\": 0, \"size\": 0},"
                "  {\"t\": 9, \"hex\": {\"repeat\": 7, \"count\": 92}}, {\"t\": 77, \"hex\": \"010203\"}]}"));
  ASSERT_EQ(p.status, MDB_OK);
  Rec r;
  ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 22, 1, 0, &r.p), MDB_OK);
  const auto* a = r.As<MdbAttribute>();
  EXPECT_EQ(a->valueSize, 4);  // BOOL attributes report 4 whatever is stored
  EXPECT_TRUE(a->names.empty());
  // An assertion, because the fixed indexes below need all seven values. A value that consumed too
  // much or too little would shift the ones after it.
  ASSERT_EQ(a->values.size(), 7u);
  DWORD b = 0;
  std::memcpy(&b, a->values[0].Data(), 4);
  // Stored in two bytes but held in four, so callers can read it as a DWORD.
  EXPECT_EQ(a->values[0].size, 4u);
  EXPECT_EQ(b, 1u);
  LONG l = 0;
  std::memcpy(&l, a->values[1].Data(), 4);
  // Two stored bytes are widened with their sign; filling up with zeros would give 65534 instead
  // of -2.
  EXPECT_EQ(l, -2);
  EXPECT_EQ(a->values[2].text, u"abc");
  // The size is in bytes and includes the terminator: four characters of two bytes each.
  EXPECT_EQ(a->values[2].size, 8u);
  EXPECT_EQ(a->values[3].size, 2u);
  // A value of stated size 0 counts as absent but keeps its place in the list, so the next value
  // is still at index 5.
  EXPECT_FALSE(a->values[4].Present());
  EXPECT_EQ(a->values[5].size, 92u);
  // A type that the reader has no width for keeps its bytes as they are stored.
  EXPECT_EQ(a->values[6].bytes, (std::vector<BYTE>{1, 2, 3}));

  DWORD size = 0;
  WORD type = 0;
  const void* value = nullptr;
  // Items are numbered from 1, so item 3 is values[2]. The answer is 0 for success, 1 for item 0
  // and 2 for a number past the last item.
  ASSERT_EQ(mdb_GetSettingItem(r.p, 3, &size, &type, &value), 0);
  EXPECT_EQ(type, 6);
  EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(value)), u"abc");
  EXPECT_EQ(mdb_GetSettingItem(r.p, 8, &size, &type, &value), 2);
  EXPECT_EQ(mdb_GetSettingItem(r.p, 0, &size, &type, &value), 1);
}

TEST(ModelDbFields, ValueWhoseSizeIsNotItsTypeWidthIsRefused)
{
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"unsigned short stored in 1 byte", "{\"t\": 3, \"hex\": \"01\"}"},
      {"long stored in 2 bytes", "{\"t\": 4, \"hex\": \"0100\"}"},
      {"byte stored in 2 bytes", "{\"t\": 8, \"hex\": \"0100\"}"},
      {"font record of 10 bytes", "{\"t\": 9, \"hex\": \"00000000000000000000\"}"},
      {"table reference of 1 byte", "{\"t\": 128, \"hex\": \"01\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The value sits in an otherwise complete option record, so a refusal must come from the
    // value.
    Pair p(Source(std::string("{\"type\": 13, \"id\": 1, \"name\": \"x\", \"value\": ") + c.value + "}"));
    // Opening does not look into records; the wrong size is noticed when the record is read.
    ASSERT_EQ(p.status, MDB_OK);
    Rec r;
    EXPECT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 13, 1, 0, &r.p), MDB_FAIL);
    EXPECT_EQ(r.p, nullptr);
  }
}

// A float keeps the size it states (the other fixed-width types must store exactly their width).
TEST(ModelDbFields, FloatValueKeepsItsStatedSize)
{
  struct Case {
    const char* name;
    const char* value;
    DWORD size;
    float number;  // as the first four held bytes read
  };
  // The bytes are little-endian floats: 00 00 00 3f is 0x3F000000, which is 0.5, and 00 00 80 3f
  // is 1.0. In the last row the four bytes after the number are kept and counted in the size but
  // have no part in it.
  const Case cases[] = {
      {"four bytes", "{\"t\": 7, \"hex\": \"0000003f\"}", 4, 0.5f},
      {"two bytes, read zero-padded", "{\"t\": 7, \"hex\": \"0000\"}", 2, 0.0f},
      {"eight bytes", "{\"t\": 7, \"hex\": \"0000803f01020304\"}", 8, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p(Source(std::string("{\"type\": 13, \"id\": 1, \"name\": \"x\", \"value\": ") + c.value + "}"));
    ASSERT_EQ(p.status, MDB_OK);
    Rec r;
    ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 13, 1, 0, &r.p), MDB_OK);
    const MdbValue& v = r.As<MdbOption>()->value;
    EXPECT_EQ(v.size, c.size);
    float f = -1;
    // Copies four bytes even where the stated size is 2, so the value has to hold at least four,
    // with zeros after the stored ones.
    std::memcpy(&f, v.Data(), sizeof f);
    EXPECT_EQ(f, c.number);
  }
}

TEST(ModelDbFields, EmptyListConsumesItsLengthAndCountOnly)
{
  // The triple behind the empty list is the probe: if the list consumed a byte too many or too
  // few, the triple's last number would not come out as 3.
  Pair p(Source("{\"type\": 23, \"id\": 1, \"conditions\": [], \"triples\": [[1, 2, 3]]}"));
  ASSERT_EQ(p.status, MDB_OK);
  Rec r;
  ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 23, 1, 0, &r.p), MDB_OK);
  EXPECT_TRUE(r.As<MdbConditionList>()->conditions.empty());
  ASSERT_EQ(r.As<MdbConditionList>()->triples.size(), 1u);
  EXPECT_EQ(r.As<MdbConditionList>()->triples[0][2], 3);
}

// ---- Opening from files ------------------------------------------------------------------------------------

class ModelDbFiles : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // The test's name keeps the tests of one run apart, and the seed helps to keep apart runs that
    // have different seeds.
    dir_ = std::filesystem::temp_directory_path() /
           ("mdb_files_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "root");
    std::filesystem::create_directories(dir_ / "files");
    ASSERT_TRUE(plat_SetRoot((dir_ / "root").c_str()));
    ASSERT_TRUE(plat_Mount(kMount, (dir_ / "files").c_str()));
  }
  void TearDown() override
  {
    // Unmounts before deleting, so that no mount is left pointing at a folder that is gone.
    plat_UnmountAll();
    std::filesystem::remove_all(dir_);
  }

  void Write(const std::string& name, const std::vector<BYTE>& bytes)
  {
    // Binary mode keeps line-end bytes as they are on every host. The stream closes on return, so
    // the file is complete when the test opens it, and a file of the same name is replaced.
    std::ofstream f(dir_ / "files" / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The Windows path under the mount, as the spooler names a driver's data file.
  static std::u16string PathOf(const std::string& name) { return std::u16string(kMount) + u"\\" + U16(name); }
  // The same file by its host path, which the reader also accepts.
  std::u16string HostPathOf(const std::string& name) const { return U16((dir_ / "files" / name).string()); }

  static constexpr const WCHAR* kMount = u"C:\\MdbFiles";

  std::filesystem::path dir_;
};

TEST_F(ModelDbFiles, ExtensionDecides)
{
  mdbw::Pair built = mdbw::BuildFromText(Source("{\"type\": 17, \"id\": 1}"));
  struct Case {
    const char* file;
    int status;
  };
  // The extension must be exactly ddd in any letter case. The files that exist hold the same valid
  // bytes, so the name alone decides.
  const Case cases[] = {{"lower.ddd", MDB_OK}, {"MIXED.DdD", MDB_OK}, {"other.ddx", MDB_FAIL},
                        {"noext", MDB_FAIL},   {"x.dddd", MDB_FAIL},  {"missing.DDD", MDB_FAIL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Left unwritten, so that a right extension without a file is covered too.
    if (std::string(c.file) != "missing.DDD") Write(c.file, built.model);
    ModelDatabase model, linked;
    EXPECT_EQ(mdb_OpenPair(PathOf(c.file).c_str(), &model, &linked), c.status);
    // Closing a pair that did not open fails as well, so the result of closing mirrors that of
    // opening.
    EXPECT_EQ(mdb_ClosePair(&model, &linked), c.status == MDB_OK ? MDB_OK : MDB_FAIL);
  }
}

TEST_F(ModelDbFiles, LinkedFileFromTheModelFolder)
{
  mdbw::Pair built = mdbw::BuildFromText(Source("{\"type\": 17, \"id\": 3, \"in\": \"linked\", \"w1\": 33}", 8656,
                                                "\"linkedFile\": \"LINKED.DDL\""));
  Write("M.DDD", built.model);
  ModelDatabase model, linked;
  EXPECT_EQ(mdb_OpenPair(PathOf("M.DDD").c_str(), &model, &linked), MDB_FAIL);  // linked file missing
  // The model file itself was readable, but without its linked file the pair is given up as a
  // whole and neither side stays open.
  EXPECT_EQ(model.open, nullptr);
  EXPECT_EQ(linked.open, nullptr);

  Write("LINKED.DDL", built.linked);
  // The linked file has to be found beside the model whether the model was named by its Windows
  // path or its host path. The same two objects are reused after a failed open and after a close.
  for (const std::u16string& path : {PathOf("M.DDD"), HostPathOf("M.DDD")}) {
    ASSERT_EQ(mdb_OpenPair(path.c_str(), &model, &linked), MDB_OK);
    Rec r;
    ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &model, &linked, 17, 3, 0, &r.p), MDB_OK);
    EXPECT_EQ(r.As<MdbSizeRange>()->first.width, 33);
    // Freed while the pair it was read from is still open.
    mdb_FreeRecord(&r.p, MDB_TYPE_OWN);
    EXPECT_EQ(mdb_ClosePair(&model, &linked), MDB_OK);
    EXPECT_EQ(mdb_ClosePair(&model, &linked), MDB_FAIL);  // already closed
  }
}

TEST_F(ModelDbFiles, LinkedNameMustBeABareFileName)
{
  // None of these is a bare file name: they have a folder part, a drive part or are the parent
  // folder. The doubled backslashes are escapes of C++ and of the source text; the stored name has
  // one.
  for (const char* name : {"..\\\\secret.DDL", "sub/x.DDL", "C:x.DDL", ".."}) {
    SCOPED_TRACE(name);
    mdbw::Pair built = mdbw::BuildFromText(Source("", 8656, std::string("\"linkedFile\": \"") + name + "\""));
    Write("M.DDD", built.model);
    ModelDatabase model, linked;
    EXPECT_EQ(mdb_OpenPair(PathOf("M.DDD").c_str(), &model, &linked), MDB_FAIL);
  }
}

// ---- Hostile files -----------------------------------------------------------------------------------------

// Exercises every query path over whatever the pair holds; the point is that nothing reads out of bounds.
void Exercise(ModelDatabase* model, ModelDatabase* linked)
{
  for (WORD type : mdbfmt::kTypeOrder) {
    WORD count = mdb_GetRecordCount(model, type);
    // Goes one past the count to ask for a position that does not exist. The limit of 8 also ends
    // the loop for a damaged count of 65535, which a WORD position could not exceed.
    for (WORD pos = 1; pos <= count + 1 && pos <= 8; ++pos) {
      for (int full : {MDB_HEAD_ONLY, MDB_FULL}) {
        ModelRecord* r = nullptr;
        if (mdb_GetRecordAt(full, model, linked, type, pos, &r) == MDB_OK) {
          MdbConditionValues values;
          // The cast holds for types 7 and 8, the constraint records that have a trigger.
          if (type == 7 || type == 8) (void)mdb_ResolveConditionValues(model, static_cast<MdbConstraint*>(r)->trigger, &values);
          mdb_FreeRecord(&r, MDB_TYPE_OWN);
        }
      }
    }
  }
  // Runs to 42, one past the last item number, and asks for a number and a string from each item
  // whatever its shape.
  for (WORD item = 0; item <= 42; ++item) {
    (void)mdb_GetHeaderItem(model, item, 2, 0);
    WCHAR* s = mdb_GetHeaderString(model, item, 0);
    mdb_FreeBlock(s);
  }
  for (WORD setting : {WORD{8}, WORD{259}, WORD{4097}, WORD{0x8001}}) {
    MdbValueCopy* v = nullptr;
    WORD t = 0;
    if (mdb_ReadDefaultValue(model, linked, setting, &v, &t) == MDB_OK) {
      // mdb_FreeRecord wants the address of a ModelRecord pointer, and the address of a pointer to
      // a derived type does not convert to that; hence the copy.
      ModelRecord* r = v;
      mdb_FreeRecord(&r, MDB_TYPE_OWN);
    }
    ModelOptionValue* o = nullptr;
    if (mdb_ReadOptionValue(model, linked, setting, 1, &o) == MDB_OK) {
      ModelRecord* r = o;
      mdb_FreeRecord(&r, MDB_TYPE_OWN);
    }
  }
}

// The records refer to one another, so that Exercise also follows links: feature 8 lists option 1
// and constraint 1, option 1 leads to paper 9, the paper to size range 1, and the constraint's
// trigger back to feature 8.
const char* const kRichRecords =
    "{\"type\": 17, \"id\": 1, \"w1\": 2100, \"l1\": 2970, \"w2\": 2100, \"l2\": 2970},"
    "{\"type\": 10, \"id\": 9, \"name\": \"A4\", \"sizeRange\": 1, \"printRange\": 1, \"marginRange\": 1},"
    "{\"type\": 4, \"id\": 8, \"name\": \"Paper\", \"default\": 1, \"options\": [1], \"constraints7\": [1]},"
    "{\"type\": 14, \"id\": 1, \"name\": \"A4\", \"linkedType\": 10, \"linkedId\": 9, \"value\": {\"t\": 2, \"v\": 9}},"
    "{\"type\": 7, \"id\": 1, \"trigger\": {\"id\": 8, \"value\": {\"t\": 128, \"v\": 1}}, \"text\": \"t\","
    "  \"conditions\": [{\"id\": 7, \"value\": {\"t\": 2, \"v\": 1}, \"op\": 1}]},"
    "{\"type\": 20, \"id\": 1, \"valueType\": 10, \"width\": 4, \"elements\": [1, 2]},"
    "{\"type\": 11, \"id\": 1, \"name1\": \"F\", \"names1\": [\"a\", \"b\"], \"data\": \"0102\", \"items\": [{\"t\": 3, \"v\": 1}]},"
    "{\"type\": 12, \"id\": 1, \"kind\": 1, \"data\": \"28000000\"},"
    "{\"type\": 24, \"id\": 1, \"name\": \"app.exe\", \"items\": [{\"id\": 7, \"value\": {\"t\": 2, \"v\": 2}}]}";

TEST(ModelDbHostile, EveryTruncationFailsCleanly)
{
  mdbw::Pair built = mdbw::BuildFromText(Source(kRichRecords, 8656, "\"items\": {\"1\": 1, \"12\": 3}"));
  // The undamaged image is opened and exercised first, so that a failure in the loop can be put
  // down to the cut.
  Pair whole(built);
  ASSERT_EQ(whole.status, MDB_OK);
  Exercise(&whole.model, &whole.linked);
  for (size_t cut = 0; cut < built.model.size(); ++cut) {
    // Copied into a buffer of exactly the cut length, so that a read past the cut leaves the
    // buffer instead of finding the rest of the image.
    std::vector<BYTE> head(built.model.begin(), built.model.begin() + static_cast<std::ptrdiff_t>(cut));
    ModelDatabase model, linked;
    int status = mdb_OpenPairFromImages(head.data(), static_cast<DWORD>(cut), nullptr, 0, &model, &linked);
    // Below kItemsStart the fixed header is incomplete and opening has to fail. From there on
    // either result is accepted, but a pair that opens must stand up to every query in Exercise.
    if (cut < mdbfmt::kItemsStart) {
      ASSERT_EQ(status, MDB_FAIL) << cut;
    }
    if (status == MDB_OK) Exercise(&model, &linked);
    (void)mdb_ClosePair(&model, &linked);
  }
}

TEST(ModelDbHostile, CorruptedCountsAndOffsets)
{
  mdbw::Pair built = mdbw::BuildFromText(Source(kRichRecords));
  const DWORD areaLength = built.model[224] | (built.model[225] << 8);
  const DWORD directory = mdbfmt::kItemsStart + areaLength;
  // Writes a number low byte first, as the file stores it; the caller has to make sure that four
  // bytes are left at that place.
  auto put32 = [](std::vector<BYTE>& b, size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
  };
  struct Case {
    const char* name;
    std::function<void(std::vector<BYTE>&)> damage;
  };
  // The damage reaches the chain link by link: the area length that locates the directory, the
  // offsets that locate the indexes, the counts inside them, and the records. The length
  // 0xFFFFFFF0 is so near the 32-bit limit that adding a start offset to it can wrap round to a
  // small number.
  const Case cases[] = {
      {"item area length past the end", [&](auto& b) { put32(b, 224, 0xFFFFFFF0u); }},
      {"index offsets past the end",
       [&](auto& b) {
         // The directory has a head of 6 bytes and rows of 7, with the index offset at byte 3 of a
         // row. For the second row that is directory + 16.
         for (size_t p = 0; p < mdbfmt::kTypeCount; ++p) put32(b, directory + 6 + p * 7 + 3, 0x7FFFFFFFu);
       }},
      {"index counts huge",
       [&](auto& b) {
         for (size_t p = 0; p < mdbfmt::kTypeCount; ++p) {
           // Two bytes of the offset are enough for an image this small. The count is found 4
           // bytes into the index.
           DWORD at = b[directory + 6 + p * 7 + 3] | (b[directory + 6 + p * 7 + 4] << 8);
           b[at + 4] = 0xFF;
           b[at + 5] = 0xFF;
         }
       }},
      {"every byte after the directory set to 0xFF",
       [&](auto& b) { std::fill(b.begin() + directory + 6 + 23 * 7, b.end(), 0xFF); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that the damages do not add up.
    std::vector<BYTE> bytes = built.model;
    c.damage(bytes);
    ModelDatabase model, linked;
    // Whether a damaged image opens is left open; what counts is that opening, querying and
    // closing get through it.
    if (mdb_OpenPairFromImages(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, 0, &model, &linked) ==
        MDB_OK) {
      Exercise(&model, &linked);
    }
    (void)mdb_ClosePair(&model, &linked);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
