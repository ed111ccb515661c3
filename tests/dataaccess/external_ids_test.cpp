// The external id map: every run's ends, the gaps inside ranges, ids outside every range, and the reverse map.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "dataaccess/external_ids.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"

namespace { namespace MIREL_UNITY_ID {

// One run of consecutive external ids that map to consecutive settings, both ends included. An id
// maps to setting + (id - first): in the run 0x0123-0x012F from 291, the last id gives 291 + 12 =
// 303. Where the setting numbers jump, a new run has to start, even if the external ids continue.
struct RunRow {
  WORD first;
  WORD last;
  WORD setting;
};

// The runs as the map publishes them, one row per run.
const std::vector<RunRow> kRuns = {
    {0x0001, 0x0019, 1},
    {0x0101, 0x0120, 257}, {0x0121, 0x0122, 1832}, {0x0123, 0x012F, 291},
    {0x0130, 0x0150, 304}, {0x0151, 0x0151, 1829}, {0x0152, 0x015A, 338}, {0x015B, 0x015B, 1831},
    {0x015C, 0x015F, 348},
    {0x0160, 0x0179, 352}, {0x017A, 0x017A, 1830}, {0x017B, 0x018F, 379},
    {0x0190, 0x019E, 400}, {0x019F, 0x01B2, 1834}, {0x01B3, 0x01BF, 435},
    {0x1001, 0x1008, 448}, {0x1009, 0x101C, 458},
    {0x01C1, 0x01CE, 1281}, {0x01CF, 0x01CF, 4129}, {0x01D0, 0x01F3, 1296}, {0x01F4, 0x0200, 1335},
    {0x03C1, 0x03CC, 1348},
    {0x0201, 0x0224, 1793}, {0x0225, 0x0228, 1855}, {0x0229, 0x0238, 1861},
    {0x0901, 0x09E0, 2305},
    {0x0301, 0x0320, 4097}, {0x0321, 0x032A, 4353}, {0x032B, 0x032C, 4366}, {0x032D, 0x0336, 4130},
    {0x0337, 0x0337, 4368}, {0x0338, 0x0339, 4140}, {0x033A, 0x033A, 4369}, {0x033B, 0x033B, 4142},
    {0x0381, 0x03A0, 4609},
    {0x0401, 0x0401, 5121}, {0x0402, 0x0402, 1333}, {0x0403, 0x0403, 5123}, {0x0404, 0x0404, 1332},
    {0x0405, 0x0405, 4365}, {0x0406, 0x0407, 5126}, {0x0408, 0x0408, 1334}, {0x0409, 0x040C, 5129},
    {0x040D, 0x040D, 456},  {0x040E, 0x0412, 5134}, {0x0413, 0x0414, 1859}, {0x0415, 0x041E, 5141},
    {0x041F, 0x041F, 457},  {0x0420, 0x0421, 5152}, {0x0422, 0x0422, 4363}, {0x0423, 0x0425, 5155},
    {0x0426, 0x0426, 4364}, {0x0427, 0x0457, 5159},
    {0x0501, 0x0501, 8201}, {0x0511, 0x0512, 8202}, {0x051B, 0x051E, 8204}, {0x051F, 0x0528, 5889},
    {0x0529, 0x0532, 5909}, {0x0533, 0x053C, 5929}, {0x053D, 0x0587, 6145}, {0x0588, 0x0591, 6401},
    {0x0592, 0x0595, 8208}, {0x0596, 0x059F, 5899}, {0x0600, 0x0609, 5919}, {0x060A, 0x0613, 5939},
    {0x0614, 0x0614, 8212}, {0x0615, 0x067D, 6220}, {0x067E, 0x0687, 6411}, {0x0688, 0x0689, 8213},
    {0x9001, 0x9003, 5159}, {0x9004, 0x9004, 5175}, {0x9005, 0x9005, 1858}, {0x9006, 0x9007, 5181},
    {0x9008, 0x9008, 5185},
};

// Checks the first, last and middle id of each run, then the total number of pairs. The rows are
// written out here and not derived from the map, so a change to the map must be repeated in them.
TEST(ExternalIds, EveryRunMapsItsEndsAndStepsOneForOne)
{
  size_t pairs = 0;
  for (const RunRow& run : kRuns) {
    SCOPED_TRACE(testing::Message() << std::hex << "run 0x" << run.first << "-0x" << run.last);
    EXPECT_EQ(dma_SettingIdFromExternal(run.first), run.setting);
    EXPECT_EQ(dma_SettingIdFromExternal(run.last), run.setting + (run.last - run.first));
    // For 0x0101-0x0120 the middle is 0x0110, which must give 257 + 15 = 272. In a run of one id
    // all three checks fall on the same id.
    const WORD mid = static_cast<WORD>((run.first + run.last) / 2);
    EXPECT_EQ(dma_SettingIdFromExternal(mid), run.setting + (mid - run.first));
    // Both ends count, so 0x0101-0x0120 adds 32. The sum matches the map's own count only if the
    // rows cover as many pairs as the map holds, which catches a pair added to the map but not to
    // the rows.
    pairs += run.last - run.first + 1u;
  }
  EXPECT_EQ(pairs, kDmaIdPairCount);
}

// Setting 0 is the answer for an id without a mapping. The rows sit mostly right beside a run or
// in a gap between two, where a bound that is off by one would show.
TEST(ExternalIds, IdsInNoRunMapToNothing)
{
  struct Case {
    const char* name;
    // The id is wider than 16 bits so that 0x10001 can be passed whole. Cut to 16 bits it would
    // become 0x0001 and wrongly map to setting 1.
    DWORD id;
  };
  const Case cases[] = {
      {"zero", 0x0000},
      {"after the public ids", 0x001A},
      {"before the private ids", 0x0100},
      {"between ranges 0x01BF and 0x01C1", 0x01C0},
      {"after 0x0238", 0x0239},
      {"before the device bits", 0x0300},
      {"after 0x033B", 0x033C},
      {"before 0x0381", 0x0380},
      {"after 0x03A0", 0x03A1},
      {"after 0x03CC", 0x03CD},
      {"after 0x0457", 0x0458},
      {"gap 0x0502 inside its range", 0x0502},
      {"gap 0x0510", 0x0510},
      {"gap 0x0513", 0x0513},
      {"gap 0x051A", 0x051A},
      {"gap 0x05A0", 0x05A0},
      {"gap 0x05FF", 0x05FF},
      {"after 0x0689", 0x068A},
      {"before 0x0901", 0x0900},
      {"after 0x09E0", 0x09E1},
      {"before 0x1001", 0x1000},
      {"after 0x101C", 0x101D},
      {"before the protected ids", 0x9000},
      {"after the protected ids", 0x9009},
      {"fax header text", 0xA001},
      {"beyond 16 bits", 0x10001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dma_SettingIdFromExternal(c.id), 0);
  }
}

// Every pair names a setting the dictionary knows, except 0x09BA: its run covers 2490, whose bit is no setting.
TEST(ExternalIds, EveryMappedSettingHasADictionarySlot)
{
  // The lookup takes both records to work out field addresses, so they are allocated at full size.
  // Their contents stay zero.
  std::vector<BYTE> settings(kSettingsRecordSize);
  std::vector<BYTE> printerData(kPrinterDataSize);
  // Walks the map's own table and not the rows above, so each pair it publishes is looked up.
  for (const DmaIdRange& range : g_dmaIdRanges) {
    for (WORD i = 0; i < range.pairCount; ++i) {
      const DmaIdPair& pair = range.pairs[i];
      WORD type = 0, exchange = 0, area = 0;
      LONG width = 0, max = 0;
      BYTE* field = nullptr;
      ULONGLONG offset = 0;
      // In the run from 0x0901 to setting 2305, id 0x09BA is 185 steps in and gives 2490. That
      // lookup must fail; if the dictionary ever gains the setting, this expectation has to
      // change.
      EXPECT_EQ(ddm_LookupSetting(pair.settingId, &type, &exchange, &width, &max, settings.data(),
                                  printerData.data(), &field, &offset, &area),
                pair.settingId == 2490 ? DDM_ERR_FAILED : DDM_OK)
          << std::hex << "external 0x" << pair.externalId << " setting " << std::dec << pair.settingId;
    }
  }
}

// Several settings have two external ids, and the reverse map must pick one of them consistently.
// Setting 1858 is reached from both 0x0228 and 0x9005, and the answer is 0x0228. A setting that no
// run covers, such as 289 between the runs ending at 288 and starting at 291, gives 0.
TEST(ExternalIds, ReverseMapTakesTheFirstRangeThatNamesTheSetting)
{
  struct Case {
    const char* name;
    WORD setting;
    WORD expected;
  };
  const Case cases[] = {
      {"public id", 1, 0x0001},
      {"first private id", 257, 0x0101},
      {"extension text before its protected alias", 1858, 0x0228},
      {"device passcode before its protected alias", 5159, 0x0427},
      {"device password", 5185, 0x0441},
      {"setting placed in a later range", 1333, 0x0402},
      {"user paper length", 5909, 0x0529},
      {"hole of the dictionary", 289, 0},
      {"setting without an external id", 1854, 0},
      {"zero", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dma_ExternalIdFromSetting(c.setting), c.expected);
  }
  // Each external id's setting leads back to an external id naming the same setting.
  for (const RunRow& run : kRuns) {
    // The counter is wider than the 16-bit ids, so the step past the last id cannot wrap round.
    for (DWORD e = run.first; e <= run.last; ++e) {
      const WORD setting = dma_SettingIdFromExternal(e);
      // The comparison is between settings, not external ids, because an alias does not come back
      // as itself: 0x9005 gives 1858, which gives 0x0228, which gives 1858 again.
      EXPECT_EQ(dma_SettingIdFromExternal(dma_ExternalIdFromSetting(setting)), setting) << std::hex << e;
    }
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
