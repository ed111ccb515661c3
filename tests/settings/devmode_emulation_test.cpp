// Tests of the DEVMODE-emulation map: the built-in map, the configuration section, value mapping, the
// dmFields an emulated driver reports and mapping inside application DEVMODEs of any size.
#include "settings/devmode_emulation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/settings/data/config/ctx_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using U16 = std::u16string;

// The dmFields bits as Windows defines them, written out as numbers so that the expected masks
// below can be built from them.
constexpr DWORD kDmCopies = 0x100;
constexpr DWORD kDmDefaultSource = 0x200;
constexpr DWORD kDmPrintQuality = 0x400;
constexpr DWORD kDmDuplex = 0x1000;
constexpr DWORD kDmYResolution = 0x2000;
constexpr DWORD kDmCollate = 0x8000;
constexpr DWORD kDmMediaType = 0x2000000;

// Each test writes its own configuration text as T.cfg and loads a map from it. The helpers check
// the return code of the call they wrap, so the tests compare only the values that come out.
class DmeTest : public ::testing::Test {
 protected:
  // Overwrites T.cfg and loads it again. The map belongs to the caller, who must release it with
  // dme_FreeMap. The section number is fixed, so lines under [DME,1] take effect and lines under
  // [DME,2] do not.
  DmeMap* Load(const std::string& text)
  {
    folder_.Write("T.cfg", text);
    const U16 path = ctxtest::DriverPath(u"T.cfg");
    return dme_LoadMap(path.c_str(), DME_SECTION_NUMBER);
  }
  static LONG Map(const DmeMap* map, int item, LONG value)
  {
    // No test expects this value, so a call that reports success without writing its output shows
    // up as a wrong mapping.
    LONG mapped = -12345;
    EXPECT_EQ(dme_MapValue(&map->items[item], value, &mapped), 1);
    return mapped;
  }
  static DWORD Fields(const DmeMap* map, DWORD fields, LONG collate)
  {
    DWORD out = 0;
    EXPECT_EQ(dme_ComputeFields(map, fields, collate, &out), 1);
    return out;
  }
  // The changed pairs as {driver value, Windows value}: a bin line that gives driver bin 3 the
  // Windows value 15 appears as {3, 15}. The list arrives in a global memory block that the caller
  // must free, or in no block at all, hence the null test.
  static std::vector<std::pair<LONG, LONG>> Changed(const DmeMap* map, int item)
  {
    WORD count = 0;
    DmeValuePair* pairs = nullptr;
    EXPECT_EQ(dme_GetChangedPairs(map, item, &count, &pairs), 1);
    std::vector<std::pair<LONG, LONG>> out;
    for (WORD i = 0; i < count; ++i) out.emplace_back(pairs[i].driverValue, pairs[i].windowsValue);
    if (pairs != nullptr) GlobalFree(pairs);
    return out;
  }
  ctxtest::DriverFolder folder_;
};

TEST_F(DmeTest, BuiltInMapWithoutSectionAndNoMapWithoutFile)
{
  EXPECT_EQ(dme_LoadMap(ctxtest::DriverPath(u"none.cfg").c_str(), 1), nullptr);
  EXPECT_EQ(dme_LoadMap(nullptr, 1), nullptr);
  // The file exists but has no section 1, which gives the built-in map and not null. bin.merge=0
  // stands in section 2 and must not reach this map, so the bin merge below is still 1.
  DmeMap* map = Load("[default]\nduplex.enforced=1\n[DME,2]\nbin.merge=0\n");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(cfg_IsDmeActive(map), 0);
  EXPECT_EQ(dme_IsFormsDatabaseOn(map), 0);
  EXPECT_EQ(dme_GetMerge(map, DME_ITEM_COLLATE), 1);
  EXPECT_EQ(dme_GetMerge(map, DME_ITEM_RESOLUTION), 1);
  EXPECT_EQ(dme_GetMerge(map, DME_ITEM_BIN), 1);
  EXPECT_EQ(dme_GetMerge(map, DME_ITEM_MEDIA), 0);
  EXPECT_EQ(dme_GetMode(map, DME_ITEM_RESOLUTION), 0);
  EXPECT_EQ(dme_GetMode(map, DME_ITEM_COLOR), 0);
  // Fields and colour have no merge, and 6 and -1 lie outside the item range; all of them get the
  // error code instead of a value.
  for (int bad : {int(DME_ITEM_FIELDS), int(DME_ITEM_COLOR), 6, -1}) EXPECT_EQ(dme_GetMerge(map, bad), DME_BAD_ITEM) << bad;
  // Likewise fields, collate and bin have no mode to ask for.
  for (int bad : {int(DME_ITEM_FIELDS), int(DME_ITEM_COLLATE), int(DME_ITEM_BIN), 6}) EXPECT_EQ(dme_GetMode(map, bad), DME_BAD_ITEM);
  EXPECT_EQ(map->items[DME_ITEM_BIN].pairCount, 20);
  EXPECT_EQ(map->items[DME_ITEM_MEDIA].pairCount, 9);
  EXPECT_EQ(map->items[DME_ITEM_FIELDS].pairCount, 18);
  EXPECT_EQ(Map(map, DME_ITEM_BIN, 262), 262);
  EXPECT_TRUE(Changed(map, DME_ITEM_BIN).empty());
  dme_FreeMap(map);
  // A null map is accepted by the queries: it counts as not active and its items as bad.
  EXPECT_EQ(cfg_IsDmeActive(nullptr), 0);
  EXPECT_EQ(dme_GetMerge(nullptr, DME_ITEM_BIN), DME_BAD_ITEM);
}

TEST_F(DmeTest, SectionLinesShapeTheMap)
{
  struct Case {
    const char* name;
    std::string lines;
    std::function<void(const DmeMap*)> check;
  };
  const Case cases[] = {
      {"a bin line appends a pair, a later name takes it over", "bin.TRAY1=15\nbin.TRAY2=15\n",
       [](const DmeMap* m) {
         // TRAY1 first claims Windows value 15 for driver bin 1, then TRAY2 claims it for driver
         // bin 3. The later line wins, and only its pair is left in the changed list.
         EXPECT_EQ(Map(m, DME_ITEM_BIN, 15), 3);
         EXPECT_EQ(Changed(m, DME_ITEM_BIN), (std::vector<std::pair<LONG, LONG>>{{3, 15}}));
       }},
      {"a single bin line", "bin.TRAY1=15\n", [](const DmeMap* m) { EXPECT_EQ(Map(m, DME_ITEM_BIN, 15), 1); }},
      {"the Windows-value table: a differing pair wins", "bin.WindowsValue=1\n",
       [](const DmeMap* m) {
         // The table brings the bin pairs from the built-in 20 to 26. Windows values 14 and 11 now
         // lead to driver bins 1 and 4, while 7 keeps its number and 500, with no default set,
         // passes through.
         EXPECT_EQ(m->items[DME_ITEM_BIN].pairCount, 26);
         EXPECT_EQ(Map(m, DME_ITEM_BIN, 14), 1);
         EXPECT_EQ(Map(m, DME_ITEM_BIN, 11), 4);
         EXPECT_EQ(Map(m, DME_ITEM_BIN, 7), 7);
         EXPECT_EQ(Map(m, DME_ITEM_BIN, 500), 500);
       }},
      {"the media table", "media.WindowsValue=1\n",
       [](const DmeMap* m) {
         EXPECT_EQ(Map(m, DME_ITEM_MEDIA, 1), 0);
         EXPECT_EQ(Map(m, DME_ITEM_MEDIA, 2), 3);  // {2,2} and {3,2}: the differing pair wins
         EXPECT_EQ(Map(m, DME_ITEM_MEDIA, 3), 1);
       }},
      {"a nonzero default replaces unknown values", "bin.default=7\n",
       [](const DmeMap* m) { EXPECT_EQ(Map(m, DME_ITEM_BIN, 999), 7); }},
      {"collate merge 2 follows the collate value", "collate.merge=2\n",
       [](const DmeMap* m) {
         // Collate value 0 sets the bit although the input lacks it, and value 1 clears it
         // although the input has it; the incoming bit does not matter.
         EXPECT_NE(Fields(m, 0, 0) & kDmCollate, 0u);
         EXPECT_EQ(Fields(m, kDmCollate, 1) & kDmCollate, 0u);
       }},
      {"collate merge 0 clears, other merges leave", "collate.merge=0\n",
       [](const DmeMap* m) { EXPECT_EQ(Fields(m, kDmCollate, 0) & kDmCollate, 0u); }},
      {"collate merge 7 leaves the bit", "collate.merge=7\n",
       [](const DmeMap* m) {
         EXPECT_NE(Fields(m, kDmCollate, 0) & kDmCollate, 0u);
         EXPECT_EQ(Fields(m, 0, 0) & kDmCollate, 0u);
       }},
      {"a field action removes its bit from every answer", "fields.COPIES=1\n",
       [](const DmeMap* m) {
         // COPIES goes although it was asked for, and DUPLEX stays as given. The other four bits
         // come from the built-in merges of 1 for collate, resolution and bin; media has merge 0,
         // so its bit is not added.
         EXPECT_EQ(Fields(m, kDmCopies | kDmDuplex, 1), kDmDuplex | kDmCollate | kDmPrintQuality | kDmYResolution |
                                                            kDmDefaultSource);
       }},
      {"a value with other characters is ignored", "bin.merge=abc\nbin.merge=-1\nbin.merge=0x\nmedia.merge=1x\n",
       [](const DmeMap* m) {
         // None of these texts is a whole decimal or hexadecimal number, so the built-in merges, 1
         // for bin and 0 for media, stay.
         EXPECT_EQ(dme_GetMerge(m, DME_ITEM_BIN), 1);
         EXPECT_EQ(dme_GetMerge(m, DME_ITEM_MEDIA), 0);
       }},
      {"the last line gives a field, hexadecimal too", "media.merge=1\nMEDIA.MERGE=0X0\nresolution.mode=0x10\n",
       [](const DmeMap* m) {
         // Keys match in any case, so the second line replaces the first and 0X0 gives 0. That
         // equals the built-in value, yet the item still counts as configured because a line named
         // it.
         EXPECT_EQ(dme_GetMerge(m, DME_ITEM_MEDIA), 0);
         EXPECT_EQ(dme_GetMode(m, DME_ITEM_RESOLUTION), 16);
         EXPECT_EQ(m->items[DME_ITEM_MEDIA].configured, 1);
         EXPECT_EQ(m->items[DME_ITEM_BIN].configured, 0);
       }},
      {"keys an item does not read change nothing", "color.merge=1\ncollate.mode=4\nbin.mode=4\n",
       [](const DmeMap* m) {
         // Such a line leaves the member at its not-set mark, so a stray key cannot give an item a
         // merge or mode it does not have.
         EXPECT_EQ(m->items[DME_ITEM_COLOR].merge, DME_NOT_SET);
         EXPECT_EQ(m->items[DME_ITEM_COLLATE].mode, DME_NOT_SET);
         EXPECT_EQ(m->items[DME_ITEM_BIN].mode, DME_NOT_SET);
       }},
      {"forms database", "formdb.mode=1\n", [](const DmeMap* m) { EXPECT_EQ(dme_IsFormsDatabaseOn(m), 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DmeMap* map = Load("[DME,1]\n" + c.lines);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(cfg_IsDmeActive(map), 1);
    c.check(map);
    dme_FreeMap(map);
  }
}

TEST_F(DmeTest, FixtureSectionMapsValuesAndFields)
{
  const std::string text = ctxtest::FixtureText("dme.cfg");
  ASSERT_FALSE(text.empty());
  DmeMap* map = Load(text);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(cfg_IsDmeActive(map), 1);  // the section name matches ignoring case
  EXPECT_EQ(dme_IsFormsDatabaseOn(map), 1);
  EXPECT_EQ(dme_GetMode(map, DME_ITEM_COLOR), 2);
  EXPECT_EQ(dme_GetMode(map, DME_ITEM_RESOLUTION), 3);
  struct Case {
    int item;
    LONG value;
    LONG expected;
  } const cases[] = {
      {DME_ITEM_BIN, 15, 3},    {DME_ITEM_BIN, 16, 2},      {DME_ITEM_BIN, 1, 1},     {DME_ITEM_BIN, 999, 7},
      {DME_ITEM_MEDIA, 30, 1},  {DME_ITEM_MEDIA, 31, 3},    {DME_ITEM_MEDIA, 0, 0},   {DME_ITEM_MEDIA, 999, 999},
      {DME_ITEM_COLLATE, 0, 1}, {DME_ITEM_COLLATE, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.item << ":" << c.value);
    EXPECT_EQ(Map(map, c.item, c.value), c.expected);
  }
  EXPECT_EQ(Changed(map, DME_ITEM_BIN), (std::vector<std::pair<LONG, LONG>>{{3, 15}, {2, 16}}));
  EXPECT_EQ(Changed(map, DME_ITEM_MEDIA), (std::vector<std::pair<LONG, LONG>>{{1, 30}, {3, 31}}));
  EXPECT_TRUE(Changed(map, DME_ITEM_COLLATE).empty());  // collate pairs keep their differs flags
  WORD count = 1;
  DmeValuePair* pairs = nullptr;
  // The count starts at 1 and the pointer at null, so the check below shows that a refused item
  // hands out no block to free.
  EXPECT_EQ(dme_GetChangedPairs(map, DME_ITEM_FIELDS, &count, &pairs), DME_BAD_ITEM);
  EXPECT_EQ(pairs, nullptr);

  // COPIES removed, DUPLEX added, collate by its mapped value, resolution cleared, bin and media set.
  const DWORD all = 0xFFFFFFFFu;
  // Collate 1 maps to 0 here, and a mapped 0 sets the bit, so it survives in the first answer. In
  // the second, 0 maps to 1 and the bit stays out.
  EXPECT_EQ(Fields(map, all, 1), all & ~(kDmCopies | kDmPrintQuality | kDmYResolution));
  EXPECT_EQ(Fields(map, 0, 0), kDmDuplex | kDmDefaultSource | kDmMediaType);
  dme_FreeMap(map);

  // Cuts the text at every length, in the middle of section names, keys and numbers too. Even the
  // empty file must give a map that can compute fields.
  for (size_t cut = 0; cut < text.size(); ++cut) {
    DmeMap* partial = Load(text.substr(0, cut));
    ASSERT_NE(partial, nullptr);
    DWORD fields = 0;
    EXPECT_EQ(dme_ComputeFields(partial, all, 0, &fields), 1);
    dme_FreeMap(partial);
  }
}

TEST_F(DmeTest, OutOfMemoryGivesNoMapAndLeaksNothing)
{
  folder_.Write("T.cfg", ctxtest::FixtureText("dme.cfg"));
  const U16 path = ctxtest::DriverPath(u"T.cfg");
  bool sawFailure = false;
  // Moves the failing allocation one step further each round, to reach the different steps of
  // loading. Rounds beyond the last allocation simply load a map.
  for (DWORD skip = 0; skip < 12; ++skip) {
    const SIZE_T before = plat_LiveGlobalBlocks();
    plat_FailAllocationsAfter(skip, 1);
    DmeMap* map = dme_LoadMap(path.c_str(), DME_SECTION_NUMBER);
    // Failing is switched off before anything else runs, so that only the load is hit.
    plat_FailAllocationsAfter(0, 0);
    if (map == nullptr) sawFailure = true;
    // Also runs with null after a failed load, which dme_FreeMap must accept. The block count must
    // then equal the one taken before the load.
    dme_FreeMap(map);
    EXPECT_EQ(plat_LiveGlobalBlocks(), before) << skip;
  }
  // Without this the loop would also pass if no allocation had ever failed.
  EXPECT_TRUE(sawFailure);
}

// Application DEVMODEs are mapped only inside dmSize and inside the buffer they came in.
TEST_F(DmeTest, MappingStaysInsideTheApplicationDevmode)
{
  DmeMap* map = Load(ctxtest::FixtureText("dme.cfg"));
  ASSERT_NE(map, nullptr);
  // Builds a DEVMODE of exactly `bytes` bytes whose dmSize may claim more or less. Source 15,
  // collate 0 and media 30 are values the fixture maps to 3, 1 and 1.
  auto make = [](WORD dmSize, size_t bytes) {
    std::vector<BYTE> buffer(bytes);
    const SHORT source = 15, collate = 0;
    const DWORD media = 30;
    auto put = [&](size_t offset, const void* v, size_t n) {
      // A field that does not fit whole into the buffer is left out, so short buffers can be built
      // without writing past their end.
      if (offset + n <= bytes) std::memcpy(buffer.data() + offset, v, n);
    };
    put(offsetof(DEVMODEW, dmSize), &dmSize, sizeof dmSize);
    put(offsetof(DEVMODEW, dmDefaultSource), &source, sizeof source);
    put(offsetof(DEVMODEW, dmCollate), &collate, sizeof collate);
    put(offsetof(DEVMODEW, dmMediaType), &media, sizeof media);
    return buffer;
  };
  // Gives 0 for a field that lies outside the buffer, so a 0 expected in the table below means the
  // field is not there, not that it was mapped to 0.
  auto read = [](const std::vector<BYTE>& b, size_t offset, size_t n) {
    LONG v = 0;
    if (offset + n <= b.size()) std::memcpy(&v, b.data() + offset, n);
    return v;
  };
  // dmCollate starts at offset 100 and dmMediaType at 196. A dmSize of 156 therefore covers
  // collate but leaves media at 30, and a buffer of 100 bytes ends just before collate even though
  // dmSize claims 220.
  struct Case {
    const char* name;
    WORD dmSize;
    size_t bytes;
    LONG source, collate, media;
  } const cases[] = {
      {"whole public part", 220, 220, 3, 1, 1},
      {"dmSize short of dmMediaType", 156, 220, 3, 1, 30},
      {"buffer ends at dmSize", 156, 156, 3, 1, 0},
      {"buffer shorter than dmSize", 220, 100, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> devmode = make(c.dmSize, c.bytes);
    ASSERT_EQ(dme_ApplyToApplicationDevmode(map, reinterpret_cast<DEVMODEW*>(devmode.data()),
                                            static_cast<DWORD>(devmode.size())),
              1);
    EXPECT_EQ(read(devmode, offsetof(DEVMODEW, dmDefaultSource), 2), c.source);
    EXPECT_EQ(read(devmode, offsetof(DEVMODEW, dmCollate), 2), c.collate);
    EXPECT_EQ(read(devmode, offsetof(DEVMODEW, dmMediaType), 4), c.media);
  }
  // dmSize is a two-byte field at offset 68, so 69 bytes hold only half of it and the call must
  // fail before reading it.
  std::vector<BYTE> tiny(offsetof(DEVMODEW, dmSize) + 1);
  EXPECT_EQ(dme_ApplyToApplicationDevmode(map, reinterpret_cast<DEVMODEW*>(tiny.data()), 69), DME_ERR_SETTING);

  // The settings record: the same three settings by id; media only when the record's dmSize reaches it.
  for (WORD dmSize : {WORD(220), WORD(156)}) {
    SCOPED_TRACE(dmSize);
    svc_test::Records records;
    // The bytes are 220 in both rounds, so the record's dmSize alone decides whether media 30
    // becomes 1 or stays.
    std::vector<BYTE> pub = make(dmSize, 220);
    std::memcpy(records.settings.data(), pub.data(), pub.size());
    ASSERT_EQ(dme_ApplyToDevmode(map, records.settings.data()), 1);
    EXPECT_EQ(read(records.settings, offsetof(DEVMODEW, dmDefaultSource), 2), 3);
    EXPECT_EQ(read(records.settings, offsetof(DEVMODEW, dmCollate), 2), 1);
    EXPECT_EQ(read(records.settings, offsetof(DEVMODEW, dmMediaType), 4), dmSize == 220 ? 1 : 30);
  }
  EXPECT_EQ(dme_ApplyToDevmode(map, nullptr), DME_ERR_SETTING);
  dme_FreeMap(map);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
