// Tests of the model database's setting-level queries, on small built pairs and on the sample model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "data/mdb/mdb_fixture.h"
#include "settings/model_db_format.h"
#include "settings/model_db_host.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "win/text.h"

using mdbtest::Pair;
using mdbtest::Rec;
using mdbtest::Source;
using mdbtest::Text;

namespace { namespace MIREL_UNITY_ID {

// Owns the value copy that a default or option query hands out, so a failed ASSERT, which returns
// from the test early, still frees it. mdb_FreeRecord takes the address of a ModelRecord pointer,
// hence the base-typed local. The destructor also runs with p still null, as in the cases where
// the query fails.
struct Value {
  MdbValueCopy* p = nullptr;
  ~Value()
  {
    ModelRecord* r = p;
    mdb_FreeRecord(&r, MDB_TYPE_OWN);
  }
  // Reads the stored bytes as a little-endian number. It needs p to be set, so call it only after
  // the query answered MDB_OK.
  long Number() const
  {
    // Starting from zero matters because a value shorter than a long fills just the low bytes; the
    // min keeps a larger value, such as a font record, from overrunning v.
    long v = 0;
    std::memcpy(&v, p->value.Data(), std::min<size_t>(p->value.size, sizeof v));
    // Two-byte values are narrowed to SHORT so that the sign survives: the bytes FD FF give 65533
    // in v and -3 after the cast. Other sizes are returned without sign extension.
    return p->value.size == 2 ? static_cast<SHORT>(v) : v;
  }
};

// Checks the pure mapping from a setting number to a record type and id; no model is opened for
// it.
TEST(ModelDbQuery, SettingToRecordMapping)
{
  struct Case {
    WORD setting;
    DWORD value;
    bool withValue;
    WORD type;
    WORD id;
  };
  // Some settings share another one's feature, such as 276 with 274 and 281 with 278. The settings
  // from 0x8001 up take the record id from the value, so 0x8001 with 9 is record 9 of type 10, and
  // id 0 when no value is passed. Setting 8 ignores its value and still maps to feature 8.
  const Case cases[] = {
      {1, 0, false, 1, 1},        {259, 0, false, 1, 259},    {276, 0, false, 4, 274},   {281, 0, false, 4, 278},
      {285, 0, false, 4, 282},    {286, 0, false, 4, 286},    {4097, 0, false, 3, 4097}, {4129, 0, false, 4, 4129},
      {4364, 0, false, 4, 4364},  {4369, 0, false, 3, 4369},  {0x8001, 9, true, 10, 9}, {0x8001, 0, false, 10, 0},
      {0x8002, 259, true, 5, 259}, {0x8003, 12, true, 6, 12}, {0x800B, 262, true, 19, 262}, {8, 9, true, 4, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    WORD type = 0, id = 0;
    // A null value pointer means that no value was given, which differs from a pointer to zero.
    mdb_MapSettingToRecord(c.setting, c.withValue ? &c.value : nullptr, &type, &id);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(id, c.id);
  }
}

// A feature for each compared value type; option ids by type: 1x BOOL, 2x SHORT, 3x BYTE, 4x text, 5x float,
// 6x font record (never compared).
const char* const kTypedFeatures =
    "{\"type\": 4, \"id\": 500, \"name\": \"Bool\", \"default\": 2, \"options\": [10, 11]},"
    "{\"type\": 14, \"id\": 10, \"name\": \"Off\", \"value\": {\"t\": 1, \"v\": 0}},"
    "{\"type\": 14, \"id\": 11, \"name\": \"On\", \"value\": {\"t\": 1, \"v\": 1}},"
    "{\"type\": 4, \"id\": 501, \"name\": \"Short\", \"default\": 1, \"options\": [20, 21], \"picture\": 1},"
    "{\"type\": 14, \"id\": 20, \"name\": \"Minus\", \"value\": {\"t\": 2, \"v\": -3}, \"picture\": 1},"
    "{\"type\": 14, \"id\": 21, \"name\": \"\", \"value\": {\"t\": 2, \"v\": 3}},"
    "{\"type\": 4, \"id\": 502, \"name\": \"Byte\", \"default\": 3, \"options\": [30]},"
    "{\"type\": 14, \"id\": 30, \"name\": \"Seven\", \"value\": {\"t\": 8, \"v\": 7}},"
    "{\"type\": 4, \"id\": 503, \"name\": \"Text\", \"default\": 1, \"options\": [40, 41]},"
    "{\"type\": 14, \"id\": 40, \"name\": \"Lower\", \"value\": {\"t\": 6, \"s\": \"draft\"}},"
    "{\"type\": 14, \"id\": 41, \"name\": \"Upper\", \"value\": {\"t\": 6, \"s\": \"Draft\"}},"
    "{\"type\": 4, \"id\": 504, \"name\": \"Float\", \"default\": 1, \"options\": [50, 51]},"
    "{\"type\": 14, \"id\": 50, \"name\": \"NaN\", \"value\": {\"t\": 7, \"nan\": true}},"
    "{\"type\": 14, \"id\": 51, \"name\": \"Half\", \"value\": {\"t\": 7, \"f\": 0.5}},"
    "{\"type\": 4, \"id\": 505, \"name\": \"Font\", \"default\": 1, \"options\": [60]},"
    "{\"type\": 14, \"id\": 60, \"name\": \"F\", \"value\": {\"t\": 9, \"hex\": {\"repeat\": 0, \"count\": 92}}},"
    "{\"type\": 4, \"id\": 506, \"name\": \"No options\", \"default\": 0, \"options\": []},"
    "{\"type\": 18, \"id\": 1, \"data\": \"c0ffee\"}";

// Looks up options by value through mdb_QueryById. The caller passes an untyped pointer, so the
// type stored with each option decides how many bytes are read and how they are compared.
TEST(ModelDbQuery, OptionByValueComparesByTheOptionsType)
{
  Pair p(Source(kTypedFeatures));
  ASSERT_EQ(p.status, MDB_OK);
  const float nan = std::nanf("");
  const float half = 0.5f;
  const DWORD one = 1;
  // In memory this starts with the bytes 03 00, which equal the stored 3 of option 21; comparing
  // all four bytes would find nothing.
  const DWORD shortWithHighGarbage = 0xABCD0003;  // SHORT compares its 2 bytes only
  // Only the first byte may count, so the ones after it would spoil a wider comparison with the
  // stored 7.
  const BYTE seven[4] = {7, 1, 1, 1};
  struct Case {
    const char* name;
    WORD setting;
    const void* value;
    int status;
    WORD optionId;
  };
  // Each value is aimed at one feature of kTypedFeatures. The NaN case asks for the very value
  // option 50 holds and still expects no match, while 0.5 must get past that option to reach 51.
  const Case cases[] = {
      {"BOOL by 4 bytes", 500, &one, MDB_OK, 11},
      {"SHORT by 2 bytes", 501, &shortWithHighGarbage, MDB_OK, 21},
      {"BYTE by 1 byte", 502, seven, MDB_OK, 30},
      {"text, case matters", 503, u"Draft", MDB_OK, 41},
      {"text not offered", 503, u"DRAFT", MDB_NOT_FOUND, 0},
      {"float", 504, &half, MDB_OK, 51},
      {"stored NaN never matches", 504, &nan, MDB_NOT_FOUND, 0},
      {"font records never match", 505, u"\0\0", MDB_NOT_FOUND, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WORD type = 0;
    void* found = nullptr;
    // The status is asserted before the record is used, since r.p is dereferenced only in the
    // MDB_OK branch.
    ASSERT_EQ(mdb_QueryById(MDB_FULL, &p.model, &p.linked, c.setting, c.value, &type, &found), c.status);
    Rec r{static_cast<ModelRecord*>(found)};
    if (c.status == MDB_OK) {
      EXPECT_EQ(type, 14);
      EXPECT_EQ(r.p->id, c.optionId);
    } else {
      // A miss must leave the out pointer null, so a caller can't mistake it for a record to free.
      EXPECT_EQ(found, nullptr);
    }
  }
  // A text field without a terminator, in a block of exactly its size: the search reads no further than the
  // options' texts need, so the sanitizer sees no read past the block.
  for (const std::u16string field : {u"DraXt", u"Draftx"}) {
    // Narrowing each char16_t to a char for the trace works because both texts are plain ASCII.
    SCOPED_TRACE(std::string(field.begin(), field.end()));
    // An array of exactly size() units has no room for a terminator. "DraXt" departs from "Draft"
    // at index 3; "Draftx" agrees for five units and is settled by the x at index 5, the last unit
    // of the block, where the option's text ends.
    const auto block = std::make_unique<char16_t[]>(field.size());
    std::copy(field.begin(), field.end(), block.get());
    WORD type = 0;
    void* found = nullptr;
    EXPECT_EQ(mdb_QueryById(MDB_FULL, &p.model, &p.linked, 503, block.get(), &type, &found), MDB_NOT_FOUND);
    EXPECT_EQ(found, nullptr);
  }
}

// Covers the two ways to a name, by setting and value and by record type and id, and the different
// statuses they give when there is no name.
TEST(ModelDbQuery, NamesOfSettingsAndRecords)
{
  // Paper 10 has an empty name on purpose, and the type 17 record is there both for the papers'
  // ranges and as a record of a type that carries no name.
  Pair p(Source(std::string(kTypedFeatures) +
                ",{\"type\": 10, \"id\": 9, \"name\": \"A4\", \"sizeRange\": 1, \"printRange\": 1, \"marginRange\": 1},"
                "{\"type\": 10, \"id\": 10, \"name\": \"\", \"sizeRange\": 1, \"printRange\": 1, \"marginRange\": 1},"
                "{\"type\": 17, \"id\": 1}"));
  ASSERT_EQ(p.status, MDB_OK);
  const SHORT three = 3, minus = -3;
  const WORD paper = 9;
  struct Case {
    const char* name;
    WORD setting;
    const void* value;
    int status;
    const char16_t* text;
  };
  // A null value asks for the name of the setting itself, a value for the name of the option that
  // holds it. The value 3 does find option 21, but that option's name is empty, which answers
  // MDB_FAIL rather than the MDB_NOT_FOUND of a missing feature.
  const Case cases[] = {
      {"model name for 259", 259, nullptr, MDB_OK, u"Test model"},
      {"feature name", 501, nullptr, MDB_OK, u"Short"},
      {"option name", 501, &minus, MDB_OK, u"Minus"},
      {"option without a name", 501, &three, MDB_FAIL, nullptr},
      {"paper by value", 0x8001, &paper, MDB_OK, u"A4"},
      {"feature missing", 777, nullptr, MDB_NOT_FOUND, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Text t;
    ASSERT_EQ(mdb_GetOptionName(&p.model, &p.linked, c.setting, c.value, &t.p), c.status);
    if (c.text != nullptr) {
      EXPECT_EQ(t.Str(), c.text);
    }
  }
  struct NameCase {
    const char* name;
    WORD type, id, option;
    int status;
    const char16_t* text;
  };
  // For a feature the option number counts from 1 and 0 means the record itself: 503 with 2 is its
  // second option, 41, named "Upper", and 3 is past its two options. An empty name answers
  // MDB_NOT_FOUND here, unlike in mdb_GetOptionName.
  const NameCase names[] = {
      {"paper", 10, 9, 0, MDB_OK, u"A4"},
      {"empty name", 10, 10, 0, MDB_NOT_FOUND, nullptr},
      {"n-th option of a feature", 4, 503, 2, MDB_OK, u"Upper"},
      {"option number past the count", 4, 503, 3, MDB_NOT_FOUND, nullptr},
      {"type without a name", 17, 1, 0, MDB_FAIL, nullptr},
  };
  for (const NameCase& c : names) {
    SCOPED_TRACE(c.name);
    Text t;
    ASSERT_EQ(mdb_GetRecordName(&p.model, &p.linked, c.type, c.id, c.option, &t.p), c.status);
    if (c.text != nullptr) {
      EXPECT_EQ(t.Str(), c.text);
    }
  }
  // The model name query answers a string, not a record.
  WORD type = 0;
  void* answer = nullptr;
  ASSERT_EQ(mdb_QueryById(MDB_FULL, &p.model, &p.linked, 259, nullptr, &type, &answer), MDB_OK);
  EXPECT_EQ(type, MDB_TYPE_HEADER);
  EXPECT_EQ(std::u16string(static_cast<WCHAR*>(answer)), u"Test model");
  // The answer is a plain block and not a record, so it goes back through mdb_FreeBlock and must
  // not be put into a Rec.
  mdb_FreeBlock(answer);
}

// A feature's default is a position in its option list, counted from 1, and not an option id; the
// number expected is the value of the option at that position.
TEST(ModelDbQuery, FeatureDefaults)
{
  Pair p(Source(kTypedFeatures));
  ASSERT_EQ(p.status, MDB_OK);
  struct Case {
    const char* name;
    WORD setting;
    int status;
    WORD type;
    long number;
  };
  // Feature 500 has default 2, so its second option, 11, gives 1. Feature 502 has default 3 but
  // one option, and 506 has default 0 and no options; both answer MDB_FAIL, while a setting whose
  // feature does not exist answers MDB_NOT_FOUND.
  const Case cases[] = {
      {"default at position 2", 500, MDB_OK, 1, 1},
      {"SHORT default", 501, MDB_OK, 2, -3},
      {"default position past the count", 502, MDB_FAIL, 0, 0},
      {"default position 0", 506, MDB_FAIL, 0, 0},
      {"no feature for the setting", 600, MDB_NOT_FOUND, 0, 0},
      {"setting without a feature type", 0x8001, MDB_FAIL, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value v;
    WORD type = 0;
    ASSERT_EQ(mdb_ReadDefaultValue(&p.model, &p.linked, c.setting, &v.p, &type), c.status);
    if (c.status != MDB_OK) {
      // On failure no copy may be handed out, or the caller would have something to free without
      // knowing it.
      EXPECT_EQ(v.p, nullptr);
      continue;
    }
    EXPECT_EQ(type, c.type);
    // The copy carries its own record type, the one ~Value frees it by.
    EXPECT_EQ(v.p->type, MDB_TYPE_VALUE_COPY);
    EXPECT_EQ(v.Number(), c.number);
  }
  // A text default is checked apart from the table because Number() has no meaning for it.
  // Position 1 of feature 503 is option 40, "draft" in lower case.
  Value text;
  WORD type = 0;
  ASSERT_EQ(mdb_ReadFeatureDefault(&p.model, &p.linked, 503, &text.p, &type), MDB_OK);
  EXPECT_EQ(text.p->value.text, u"draft");
}

TEST(ModelDbQuery, PaperDefaultFollowsTheRegionWhenTheModelAsks)
{
  const std::string paper =
      "{\"type\": 4, \"id\": 8, \"name\": \"Paper\", \"default\": 2, \"options\": [1, 2]},"
      "{\"type\": 14, \"id\": 1, \"name\": \"Letter\", \"value\": {\"t\": 2, \"v\": 1}},"
      "{\"type\": 14, \"id\": 2, \"name\": \"A4\", \"value\": {\"t\": 2, \"v\": 9}}";
  // The two pairs hold the same paper feature; only the first has header item 26, whose value
  // 4194304 is bit 22 alone. That bit lets the region override the default at position 2.
  Pair asks(Source(paper, 8656, "\"items\": {\"26\": 4194304}"));
  Pair plain(Source(paper));
  ASSERT_EQ(asks.status, MDB_OK);
  ASSERT_EQ(plain.status, MDB_OK);
  Value a, b;
  WORD type = 0;
  ASSERT_EQ(mdb_ReadDefaultValue(&asks.model, &asks.linked, 8, &a.p, &type), MDB_OK);
  ASSERT_EQ(mdb_ReadDefaultValue(&plain.model, &plain.linked, 8, &b.p, &type), MDB_OK);
  // The expected number is worked out from the region of the machine running the test: 1 (Letter)
  // in a letter region, otherwise the model's own 9 (A4).
  EXPECT_EQ(a.Number(), sys_GetPaperRegion(1) == PAPER_REGION_LETTER ? 1 : 9);
  // Without the bit the region plays no part, so 9 is expected everywhere.
  EXPECT_EQ(b.Number(), 9);
}

// A default asked again (as every DEVMODE's defaults ask it) still follows the region of the moment and the pair
// open at the moment, and the region's answer does not become the model's.
TEST(ModelDbQuery, DefaultsAskedAgainFollowTheRegionAndThePairNowOpen)
{
  // Builds the same paper model with a chosen default position: 1 gives Letter with value 1, 2
  // gives A4 with value 9. Item 26 is set, so the region has a say.
  const auto paper = [](int defaultPosition) {
    return Source("{\"type\": 4, \"id\": 8, \"name\": \"Paper\", \"default\": " + std::to_string(defaultPosition) +
                      ", \"options\": [1, 2]},"
                      "{\"type\": 14, \"id\": 1, \"name\": \"Letter\", \"value\": {\"t\": 2, \"v\": 1}},"
                      "{\"type\": 14, \"id\": 2, \"name\": \"A4\", \"value\": {\"t\": 2, \"v\": 9}}",
                  8656, "\"items\": {\"26\": 4194304}");
  };
  Pair p(paper(2));
  ASSERT_EQ(p.status, MDB_OK);
  struct Case {
    const char* name;
    int region;
    bool adjusted;  // mdb_ReadDefaultValue rather than the model's own default
    long number;
  };
  // The order of the cases is the test. The model's own default is asked right after the region
  // turned 9 into 1, and must still be 9; the metric region must then bring back 9, and the letter
  // region 1 again.
  const Case cases[] = {
      {"letter region", PAPER_REGION_LETTER, true, 1},
      {"the model's own default meanwhile", PAPER_REGION_LETTER, false, 9},
      {"metric region", PAPER_REGION_METRIC, true, 9},
      {"letter region again", PAPER_REGION_LETTER, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The region is process-wide state, so it is set anew before each query and the caches are
    // reset after the loop, before other tests ask for it.
    ASSERT_EQ(sys_SetCountryClass(c.region), 1);
    Value v;
    WORD type = 0;
    ASSERT_EQ(c.adjusted ? mdb_ReadDefaultValue(&p.model, &p.linked, 8, &v.p, &type)
                         : mdb_ReadFeatureDefault(&p.model, &p.linked, 8, &v.p, &type),
              MDB_OK);
    EXPECT_EQ(v.Number(), c.number);
  }
  sys_ResetLocaleCachesForTest();

  // Another pair opened into the same readers answers its own default.
  mdbw::Pair other = mdbw::BuildFromText(paper(1));
  // Opens over p's readers while they still hold the first pair, so anything remembered for that
  // pair must be dropped. An empty linked image is passed as null.
  ASSERT_EQ(mdb_OpenPairFromImages(other.model.data(), static_cast<DWORD>(other.model.size()),
                                   other.linked.empty() ? nullptr : other.linked.data(),
                                   static_cast<DWORD>(other.linked.size()), &p.model, &p.linked),
            MDB_OK);
  Value v;
  WORD type = 0;
  // Asks for the model's own default, which the region does not touch. The new pair has position 1
  // and so answers 1; a 9 would be the first pair's answer kept too long.
  ASSERT_EQ(mdb_ReadFeatureDefault(&p.model, &p.linked, 8, &v.p, &type), MDB_OK);
  EXPECT_EQ(v.Number(), 1);
}

// A default read as a number, without a copy of its value (as the default settings read hundreds of them),
// answers as the copy does: the same status and type, the copy's first bytes (at most four) with the region's
// number written over them, and texts left to the copy.
TEST(ModelDbQuery, DefaultNumbersWithoutACopyAreTheCopysFirstBytes)
{
  // The same paper feature with its values stored under a chosen type, 2 for SHORT and 1 for a
  // single byte, so that the region's number is written over values of both widths.
  const auto paper = [](int valueType) {
    const std::string t = std::to_string(valueType);
    return Source("{\"type\": 4, \"id\": 8, \"name\": \"Paper\", \"default\": 2, \"options\": [1, 2]},"
                  "{\"type\": 14, \"id\": 1, \"name\": \"Letter\", \"value\": {\"t\": " + t + ", \"v\": 1}},"
                  "{\"type\": 14, \"id\": 2, \"name\": \"A4\", \"value\": {\"t\": " + t + ", \"v\": 9}}",
                  8656, "\"items\": {\"26\": 4194304}");
  };
  Pair typed(Source(kTypedFeatures));
  Pair shortPaper(paper(2));
  Pair bytePaper(paper(1));
  ASSERT_EQ(typed.status, MDB_OK);
  ASSERT_EQ(shortPaper.status, MDB_OK);
  ASSERT_EQ(bytePaper.status, MDB_OK);
  struct Case {
    const char* name;
    Pair* pair;
    WORD setting;
    int region;
  };
  // Failing settings are included because the two functions must agree on the status as well. The
  // font's 92 bytes are cut to the first four, and the paper cases switch region on an open pair
  // so that a kept number can't go stale.
  const Case cases[] = {
      {"byte", &typed, 500, PAPER_REGION_METRIC},
      {"negative SHORT", &typed, 501, PAPER_REGION_METRIC},
      {"default position past the count", &typed, 502, PAPER_REGION_METRIC},
      {"text", &typed, 503, PAPER_REGION_METRIC},
      {"NaN float", &typed, 504, PAPER_REGION_METRIC},
      {"92-byte font", &typed, 505, PAPER_REGION_METRIC},
      {"no options", &typed, 506, PAPER_REGION_METRIC},
      {"no feature", &typed, 600, PAPER_REGION_METRIC},
      {"setting without a feature type", &typed, 0x8001, PAPER_REGION_METRIC},
      {"SHORT paper, metric region", &shortPaper, 8, PAPER_REGION_METRIC},
      {"SHORT paper, letter region", &shortPaper, 8, PAPER_REGION_LETTER},
      {"byte paper, letter region", &bytePaper, 8, PAPER_REGION_LETTER},
      {"byte paper, metric region again", &bytePaper, 8, PAPER_REGION_METRIC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(sys_SetCountryClass(c.region), 1);
    for (int round = 0; round < 2; ++round) {  // read afresh, then kept with the pair
      Value copy;
      WORD copyType = 0;
      // The copy is read first and serves as the reference for the number, under the same region.
      const int copyStatus = mdb_ReadDefaultValue(&c.pair->model, &c.pair->linked, c.setting, &copy.p, &copyType);
      // The start values are ones that no case expects, so an output left unwritten shows up. For
      // -3 the result must be 0x0000FFFD; writing just two bytes would leave 0xDEADFFFD.
      DWORD number = 0xDEADBEEF;
      WORD type = 0xFFFF;
      bool isText = false;
      ASSERT_EQ(mdb_ReadDefaultNumber(&c.pair->model, &c.pair->linked, c.setting, &number, &type, &isText),
                copyStatus);
      // Nothing more is compared after a failure: both calls have given the same status and there
      // is no copy to look at.
      if (copyStatus != MDB_OK) continue;
      // Type 6 is text, which has no number; the caller is told to fetch the copy instead.
      EXPECT_EQ(isText, copyType == 6);
      if (isText) continue;
      EXPECT_EQ(type, copyType);
      // Bytes the value does not have stay zero, so a SHORT of -3 is expected as 65533, without
      // sign extension. Comparing raw bits also lets the NaN case pass, where comparing floats
      // would fail.
      DWORD expected = 0;
      std::memcpy(&expected, copy.p->value.bytes.data(), std::min<size_t>(copy.p->value.bytes.size(), 4));
      EXPECT_EQ(number, expected);
    }
  }
  sys_ResetLocaleCachesForTest();
}

// A paper's size asked again (the user paper slots ask it for every DEVMODE's defaults) answers as the record
// does, a missing paper stays missing, and another pair opened into the same readers answers its own size.
TEST(ModelDbQuery, PaperSizeAskedAgainFollowsThePairNowOpen)
{
  // The paper takes its size from record 1 of type 17, so changing w1 there changes the width
  // answered for paper 9.
  const auto paper = [](int width) {
    return Source("{\"type\": 10, \"id\": 9, \"name\": \"A4\", \"sizeRange\": 1, \"printRange\": 1, "
                  "\"marginRange\": 1},"
                  "{\"type\": 17, \"id\": 1, \"w1\": " + std::to_string(width) + ", \"l1\": 2970}");
  };
  Pair p(paper(2100));
  ASSERT_EQ(p.status, MDB_OK);
  Rec record;
  // The size read through the record itself is the reference that mdb_ReadPaperSize has to match.
  ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 10, 9, 0, &record.p), MDB_OK);
  MdbSizePair expected;
  ASSERT_EQ(mdb_GetPaperSize(record.p, &expected), 0);
  // The second round repeats both questions on the same pair, so neither the size found nor the
  // miss for paper 10 may change once it has been asked for.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    MdbSizePair size{};
    ASSERT_EQ(mdb_ReadPaperSize(&p.model, &p.linked, 9, &size), MDB_OK);
    EXPECT_EQ(size.width, expected.width);
    EXPECT_EQ(size.length, expected.length);
    EXPECT_EQ(mdb_ReadPaperSize(&p.model, &p.linked, 10, &size), MDB_NOT_FOUND);
  }
  // Ties the reference to the number in the source; otherwise both ways could agree on a wrong
  // width.
  EXPECT_EQ(expected.width, 2100);

  // Only the width differs from the first pair, so an answer of 2100 below would be the size of
  // the pair no longer open.
  mdbw::Pair other = mdbw::BuildFromText(paper(1480));
  ASSERT_EQ(mdb_OpenPairFromImages(other.model.data(), static_cast<DWORD>(other.model.size()),
                                   other.linked.empty() ? nullptr : other.linked.data(),
                                   static_cast<DWORD>(other.linked.size()), &p.model, &p.linked),
            MDB_OK);
  MdbSizePair size{};
  ASSERT_EQ(mdb_ReadPaperSize(&p.model, &p.linked, 9, &size), MDB_OK);
  EXPECT_EQ(size.width, 1480);
  // Without readers the call fails outright, which is told apart from a paper that is missing.
  EXPECT_EQ(mdb_ReadPaperSize(nullptr, nullptr, 9, &size), MDB_FAIL);
}

// Stored names widen as the process's code page reads them, whether they are plain ASCII or not, and end at a
// terminator.
TEST(ModelDbQuery, StoredTextWidensAsTheCodePageReadsIt)
{
  // The bytes are a std::string rather than a char pointer because one case has a zero byte
  // inside.
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The explicit length 5 keeps the bytes behind the terminator; built from the bare literal, the
  // string would end at "ab".
  const Case cases[] = {
      {"printable ASCII", "A4 Plain (210 x 297)~"},
      {"a control character", "Tray\x01 1"},
      {"a high byte", "Caf\xe9"},
      {"a double-byte pair", "\x83\x41 B"},
      {"a terminator inside", std::string("ab\0cd", 5)},
      {"empty", ""},
  };
  // The code page belongs to the whole process, so it is saved here and put back at the end for
  // the tests that follow.
  const UINT before = GetACP();
  // The same bytes read differently in each: 0x83 0x41 is two characters in 1252 but one katakana
  // letter in 932, and 0x83 can't start a character in UTF-8 (65001).
  for (UINT codePage : {1252u, 932u, 65001u}) {
    ASSERT_TRUE(plat_SetACP(codePage));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(codePage));
      const auto* bytes = reinterpret_cast<const BYTE*>(c.bytes.data());
      // find answers npos when there is no terminator, and the min then picks the full size. For
      // "ab\0cd" it is min(5, 2) = 2.
      const size_t end = std::min(c.bytes.size(), c.bytes.find('\0'));
      std::u16string expected(end, u'\0');
      // MultiByteToWideChar treats a length of zero as an error, so the empty text is left as the
      // empty result.
      if (end > 0) {
        const int n = MultiByteToWideChar(CP_ACP, 0, c.bytes.data(), static_cast<int>(end), expected.data(),
                                          static_cast<int>(end));
        ASSERT_GT(n, 0);
        // A double-byte pair shrinks to one unit: in 932 the four bytes of "\x83\x41 B" give
        // three, and the spare unit must go before comparing.
        expected.resize(static_cast<size_t>(n));
      }
      // The full length is passed, including any bytes behind the terminator, so stopping there is
      // up to mdbh_AnsiToWide.
      EXPECT_EQ(mdbh_AnsiToWide(bytes, c.bytes.size()), expected);
    }
  }
  ASSERT_TRUE(plat_SetACP(before));
}

// Reads options by setting and position, with name, value and picture in one record, and then the
// same through the call that hands out name and value separately.
TEST(ModelDbQuery, OptionValuesAndPictures)
{
  Pair p(Source(std::string(kTypedFeatures) +
                ",{\"type\": 10, \"id\": 9, \"name\": \"A4\", \"sizeRange\": 1, \"printRange\": 1, \"marginRange\": 1},"
                "{\"type\": 17, \"id\": 1}"));
  ASSERT_EQ(p.status, MDB_OK);
  struct Case {
    const char* name;
    WORD setting;
    WORD index;
    int status;
    const char16_t* text;
    WORD valueType;
    long number;
    size_t pictureBytes;
  };
  // Index 0 stands for the feature itself and options count from 1. The picture is the type 18
  // record, whose six hex digits make 3 bytes. Papers have no stored value, so their id is given
  // as one, with value type 3.
  const Case cases[] = {
      {"feature itself: no value, its picture", 501, 0, MDB_OK, u"Short", 0, 0, 3},
      {"option: value and picture", 501, 1, MDB_OK, u"Minus", 2, -3, 3},
      {"option without picture", 500, 2, MDB_OK, u"On", 1, 1, 0},
      {"paper: its id as unsigned short", 0x8001, 1, MDB_OK, u"A4", 3, 9, 0},
      {"index past the options", 501, 3, MDB_NOT_FOUND, nullptr, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelOptionValue* v = nullptr;
    ASSERT_EQ(mdb_ReadOptionValue(&p.model, &p.linked, c.setting, c.index, &v), c.status);
    if (c.status != MDB_OK) continue;
    EXPECT_EQ(v->type, mdbfmt::kKindOptionValue);
    EXPECT_EQ(v->name, c.text);
    EXPECT_EQ(v->valueType, c.valueType);
    // Value type 0 means that there is no value, as for the feature itself, so there are no bytes
    // to read.
    if (c.valueType != 0) {
      SHORT s = 0;
      std::memcpy(&s, v->value.Data(), 2);
      // Type 1 is judged by its first byte alone. The others are read as SHORT, which gives -3 its
      // sign and is also right for the unsigned paper id 9.
      EXPECT_EQ(c.valueType == 1 ? static_cast<long>(v->value.bytes[0]) : static_cast<long>(s), c.number);
    }
    EXPECT_EQ(v->picture.data.size(), c.pictureBytes);
    ModelRecord* r = v;
    // Freed by hand here so that the status of freeing this kind of record is checked too.
    EXPECT_EQ(mdb_FreeRecord(&r, mdbfmt::kKindOptionValue), MDB_OK);
  }
  Text name;
  Value value;
  WORD type = 0;
  ASSERT_EQ(mdb_ReadOptionValueAt(&p.model, &p.linked, 503, 2, &name.p, &value.p, &type), MDB_OK);
  EXPECT_EQ(name.Str(), u"Upper");
  EXPECT_EQ(value.p->value.text, u"Draft");
  EXPECT_EQ(type, 6);
  Text none;
  Value noValue;
  // Index 0 is refused by this call, although mdb_ReadOptionValue accepts it for the feature
  // itself: a feature has no value to hand out.
  EXPECT_EQ(mdb_ReadOptionValueAt(&p.model, &p.linked, 503, 0, &none.p, &noValue.p, &type), MDB_FAIL);
}

// A bit set in header item 12 makes mdb_IsStandardOption answer 0, and a clear bit makes it answer
// 1. Settings outside the range the mask covers answer 1 as well.
TEST(ModelDbQuery, StandardOptionsFromTheEquipmentMask)
{
  Pair p(Source("", 8656, "\"items\": {\"12\": 2147549185}"));  // bits 0, 16 and 31
  ASSERT_EQ(p.status, MDB_OK);
  struct Case {
    WORD setting;
    int answer;
  };
  // Settings 4097 to 4128 use bits 0 to 31, and 4129 to 4160 use the same bits again: 4113 - 4097
  // = 16 is set, and 4160 - 4129 = 31 is set, but 4159 gives bit 30, which is clear. 4161 is just
  // past the second run.
  const Case cases[] = {{4097, 0}, {4098, 1}, {4113, 0}, {4128, 0}, {4129, 0},
                        {4145, 0}, {4160, 0}, {4159, 1}, {4161, 1}, {4300, 1}, {12, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(mdb_IsStandardOption(&p.model, &p.linked, c.setting), c.answer);
  }
}

// ---- The sample model ----------------------------------------------------------------------------------------

class SampleModel : public ::testing::Test {
 protected:
  // Opens the sample afresh for each test. A failed ASSERT here keeps the test body from running.
  // The path is widened one byte at a time, so the directory has to be plain ASCII.
  void SetUp() override
  {
    const char* dir = std::getenv("MIREL_DRIVER_DIR");
    ASSERT_NE(dir, nullptr);
    std::string path = std::string(dir) + "/MIRELSMP.DDD";
    ASSERT_EQ(mdb_OpenPair(std::u16string(path.begin(), path.end()).c_str(), &model_, &linked_), MDB_OK);
  }
  // Runs after the test body has ended, so the records held by its locals are freed before the
  // pair is closed.
  void TearDown() override { EXPECT_EQ(mdb_ClosePair(&model_, &linked_), MDB_OK); }

  ModelDatabase model_;
  ModelDatabase linked_;
};

// Guards what the other sample tests rely on: a linked database, at least one record of each type
// in kTypeOrder, and known header values.
TEST_F(SampleModel, HoldsEveryRecordTypeAndTheHeader)
{
  ASSERT_NE(linked_.open, nullptr);
  for (WORD type : mdbfmt::kTypeOrder) {
    SCOPED_TRACE(type);
    EXPECT_GT(mdb_GetRecordCount(&model_, type), 0);
  }
  ModelHeader h;
  ASSERT_EQ(mdb_ReadHeader(&model_, &h), MDB_OK);
  EXPECT_EQ(h.modelName, u"Mirel C4520 MFP");
  EXPECT_EQ(h.linkedName, u"MIRELSMP.DDL");
  EXPECT_GE(h.formatVersion, mdbfmt::kGate8192);
  EXPECT_EQ(mdb_GetHeaderItem(&model_, 5, 1, 0), 2u);  // colour
  EXPECT_EQ(mdb_GetHeaderItem(&model_, 23, 1, 0), 1u);  // fax model
  EXPECT_EQ(mdb_GetHeaderItem(&model_, 6, 4, 0), 0x100000u);  // glyph memory of 1 MiB
  // By the mask rule 4103 uses bit 6 and 4098 bit 1, so the sample has the first set and the
  // second clear.
  EXPECT_EQ(mdb_IsStandardOption(&model_, &linked_, 4103), 0);
  EXPECT_EQ(mdb_IsStandardOption(&model_, &linked_, 4098), 1);

  WORD v1 = 0, v2 = 0;
  DWORD size = 0;
  BYTE* picture = mdb_GetHeaderDataBlock(&model_, &linked_, 1, &v1, &v2, &size);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture[0], 40);  // a BITMAPINFOHEADER leads the packed bitmap
  EXPECT_EQ(v1, 108);  // the printer picture's width and height
  EXPECT_EQ(v2, 72);
  // The data block is the caller's to free, and it is a plain block rather than a record.
  mdb_FreeBlock(picture);
}

// Follows the path from a setting to a paper size: setting 8 with value 9 finds an option, the
// option links to a paper record, and the paper gives its width and length.
TEST_F(SampleModel, PaperSettingQueries)
{
  const SHORT a4 = 9;
  WORD type = 0;
  void* found = nullptr;
  // The value is a SHORT because the paper options store theirs as one; the query reads as many
  // bytes as the option's type needs.
  ASSERT_EQ(mdb_QueryById(MDB_FULL, &model_, &linked_, 8, &a4, &type, &found), MDB_OK);
  Rec option{static_cast<ModelRecord*>(found)};
  EXPECT_EQ(type, 14);
  Rec paper;
  WORD linkedType = 0;
  // The link's record type comes back beside the record, and must be 10 before the record is read
  // as a paper.
  ASSERT_EQ(mdb_GetLinkedRecord(MDB_FULL, &model_, &linked_, option.p, &linkedType, &paper.p), MDB_OK);
  EXPECT_EQ(linkedType, 10);
  MdbSizePair size;
  ASSERT_EQ(mdb_GetPaperSize(paper.p, &size), 0);
  EXPECT_EQ(size.width, 2100);
  EXPECT_EQ(size.length, 2970);

  Rec limits;  // paper 262 carries the custom-size limits
  ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &model_, &linked_, 10, 262, 0, &limits.p), MDB_OK);
  MdbSizePair lo, hi, m1, m2;
  ASSERT_EQ(mdb_GetPaperMinPrintSize(limits.p, &lo), 0);
  ASSERT_EQ(mdb_GetPaperMaxPrintSize(limits.p, &hi), 0);
  ASSERT_EQ(mdb_GetPaperMargins(limits.p, &m1, &m2), 0);
  EXPECT_LT(lo.width, hi.width);
  EXPECT_GT(m1.width, 0);

  Value def;
  WORD defType = 0;
  ASSERT_EQ(mdb_ReadFeatureDefault(&model_, &linked_, 8, &def.p, &defType), MDB_OK);
  EXPECT_EQ(def.Number(), 9);
  Rec first;
  // Setting 0x8001 lists the paper records themselves, so position 1 answers type 10 and not an
  // option of type 14.
  ASSERT_EQ(mdb_QueryByIndex(MDB_FULL, &model_, &linked_, 0x8001, 1, &type, &first.p), MDB_OK);
  EXPECT_EQ(type, 10);
}

// Checks texts that come from the string library, and the entries reached by setting 0x800B, which
// are records of type 19 found by id.
TEST_F(SampleModel, StringLibraryTextsAndNamedEntries)
{
  Rec tray;
  ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &model_, &linked_, 5, 1, 0, &tray.p), MDB_OK);
  EXPECT_EQ(tray.As<MdbTray>()->name, u"トレイ1");
  EXPECT_EQ(tray.As<MdbTray>()->secondText, u"トレイ1(前面)");  // a reference into MIRELSMP.XRS

  const WORD tray4 = 262;
  WORD type = 0;
  void* found = nullptr;
  ASSERT_EQ(mdb_QueryById(MDB_FULL, &model_, &linked_, 0x800B, &tray4, &type, &found), MDB_OK);
  Rec entry{static_cast<ModelRecord*>(found)};
  // The start value 9 shows that the call really wrote the 0 expected below.
  BYTE klass = 9;
  EXPECT_EQ(mdb_GetType19Byte(entry.p, &klass), 0);
  EXPECT_EQ(klass, 0);
  // A tray is a record of another type, so the call refuses it by answering 1.
  EXPECT_EQ(mdb_GetType19Byte(tray.p, &klass), 1);
}

// Every reference in the sample resolves: defaults, option links, constraint references by id and by
// position, shared value tables, pictures (the favourites' ones icons), and the application records.
TEST_F(SampleModel, ReferencesResolve)
{
  constexpr WORD kFavouritesFeature = 36888;
  // Types 3 and 4 are the two that hold features; each feature is taken by position, counted from
  // 1 up to the record count.
  for (WORD featureType : {WORD{3}, WORD{4}}) {
    for (WORD pos = 1; pos <= mdb_GetRecordCount(&model_, featureType); ++pos) {
      Rec f;
      ASSERT_EQ(mdb_GetRecordAt(MDB_FULL, &model_, &linked_, featureType, pos, &f.p), MDB_OK);
      const auto* feature = f.As<MdbFeature>();
      SCOPED_TRACE(feature->id);
      Value def;
      WORD t = 0;
      EXPECT_EQ(mdb_ReadFeatureDefault(&model_, &linked_, feature->id, &def.p, &t), MDB_OK);
      for (WORD n = 1; n <= feature->optionIds.size(); ++n) {
        Rec o;
        WORD ot = 0;
        // An ASSERT, since the option is dereferenced right below and kept by o for the rest of
        // the loop body.
        ASSERT_EQ(mdb_GetFeatureOption(MDB_FULL, 0, &model_, &linked_, feature, n, &ot, &o.p), MDB_OK);
        const auto* option = o.As<MdbOption>();
        // A linked type of 0 means the option points at no other record.
        if (option->linkedType != 0) {
          Rec target;
          EXPECT_EQ(mdb_GetLinkedRecord(MDB_FULL, &model_, &linked_, o.p, &ot, &target.p), MDB_OK) << option->id;
        }
        for (WORD kind : {WORD{7}, WORD{8}}) {
          for (WORD ref : kind == 7 ? option->constraints7 : option->constraints8) {
            // The same reference is followed once as an id and once as a position. Both work only
            // while each constraint's id equals its position: reference 5 must find a record with
            // id 5 in fifth place.
            Rec byId, byPosition;
            EXPECT_EQ(mdb_GetRecordById(MDB_FULL, &model_, &linked_, kind, ref, 0, &byId.p), MDB_OK);
            ASSERT_EQ(mdb_GetRecordAt(MDB_FULL, &model_, &linked_, kind, ref, &byPosition.p), MDB_OK);
            EXPECT_EQ(byPosition.p->id, ref);
          }
        }
        MdbPicture picture;
        int status = mdb_GetOptionPicture(&model_, &linked_, o.p, &picture);
        // A missing picture is accepted only from an option that names none; a picture id that
        // leads nowhere is an error.
        EXPECT_TRUE(status == MDB_OK || (status == MDB_NOT_FOUND && option->pictureId == 0));
        // The favourites' combo and manage list draw each favourite with its option's picture as an icon.
        if (feature->id == kFavouritesFeature) {
          ASSERT_EQ(status, MDB_OK) << option->id;
          HICON icon = nullptr;
          HPALETTE palette = nullptr;
          EXPECT_EQ(util_CreateIconFromDib(nullptr, picture.data.data(), static_cast<DWORD>(picture.data.size()),
                                           &icon, &palette),
                    1)
              << option->id;
          // The icon and the palette are GDI objects that this test has to release, and either may
          // still be null here.
          if (icon != nullptr) DestroyIcon(icon);
          if (palette != nullptr) DeleteObject(palette);
        }
      }
    }
  }
  for (WORD kind : {WORD{7}, WORD{8}, WORD{15}}) {
    for (WORD pos = 1; pos <= mdb_GetRecordCount(&model_, kind); ++pos) {
      Rec r;
      ASSERT_EQ(mdb_GetRecordAt(MDB_FULL, &model_, &linked_, kind, pos, &r.p), MDB_OK);
      // A copy of the conditions, so the trigger can be added below without changing the record.
      // Type 15 holds commands, types 7 and 8 constraints.
      std::vector<MdbCondition> conditions =
          kind == 15 ? r.As<MdbCommand>()->conditions : r.As<MdbConstraint>()->conditions;
      // A constraint keeps its trigger apart from its condition list; adding it lets one loop
      // resolve them all.
      if (kind != 15) conditions.push_back(r.As<MdbConstraint>()->trigger);
      for (const MdbCondition& c : conditions) {
        MdbConditionValues values;
        EXPECT_EQ(mdb_ResolveConditionValues(&model_, c, &values), MDB_OK) << kind << "/" << pos;
      }
    }
  }
  std::set<std::u16string> apps;
  for (WORD pos = 1; pos <= mdb_GetRecordCount(&model_, 24); ++pos) {
    Rec r;
    ASSERT_EQ(mdb_GetRecordAt(MDB_FULL, &model_, &linked_, 24, pos, &r.p), MDB_OK);
    EXPECT_GT(mdb_GetAppItemCount(r.p), 0);
    apps.insert(r.As<MdbValueList>()->name);
  }
  EXPECT_TRUE(apps.count(u"WINWORD.EXE"));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// String sources: 2 and above name item 35's further libraries, loaded for one string; a main library that
// cannot be loaded turns references off for good and the bytes are read as stored text.
TEST(ModelDbStrings, LibrariesBySource)
{
  ASSERT_NE(std::getenv("MIREL_DRIVER_DIR"), nullptr);
  // Source 1 is the first name of item 35, the main library, source 2 the second and source 3 the
  // third. So record 1 reads from a library that exists, record 2 from a name with a path, and
  // record 3 first from a main library that can't be loaded.
  Pair p(Source("{\"type\": 25, \"id\": 1, \"text1\": {\"res\": [2, 3059]}, \"text2\": {\"res\": [2, 9999]}},"
                "{\"type\": 25, \"id\": 2, \"text1\": {\"res\": [3, 3059]}, \"text2\": \"plain\"},"
                "{\"type\": 25, \"id\": 3, \"text1\": {\"res\": [1, 3059]}, \"text2\": {\"res\": [2, 3059]}}",
                8656, "\"items\": {\"35\": [\"NOSUCH.XRS\", \"MIRELSMP.XRS\", \"../MIRELSMP.XRS\"]}"));
  ASSERT_EQ(p.status, MDB_OK);
  Rec a, b, c;
  ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 25, 1, 0, &a.p), MDB_OK);
  EXPECT_EQ(a.As<MdbTextPair>()->text1, u"トレイ1(前面)");
  EXPECT_EQ(a.As<MdbTextPair>()->text2, u"");  // an id the library lacks gives an empty text
  ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 25, 2, 0, &b.p), MDB_OK);
  EXPECT_NE(b.As<MdbTextPair>()->text1, u"トレイ1(前面)");  // a name with a path is refused
  EXPECT_EQ(b.As<MdbTextPair>()->text2, u"plain");
  // Neither the unknown id nor the refused name may turn references off; only the main library
  // does that.
  EXPECT_TRUE(p.model.pool->resourceStrings);
  // Has to be read last: its first text asks the missing main library and switches references off
  // for the pair, after which its second text, the reference that worked in record 1, no longer
  // resolves.
  ASSERT_EQ(mdb_GetRecordById(MDB_FULL, &p.model, &p.linked, 25, 3, 0, &c.p), MDB_OK);
  EXPECT_FALSE(p.model.pool->resourceStrings);
  EXPECT_NE(c.As<MdbTextPair>()->text2, u"トレイ1(前面)");  // references stay off for the pair
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
