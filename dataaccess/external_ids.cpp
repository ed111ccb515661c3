// The external id table: 15 ranges written as runs of consecutive ids, expanded into pair lists at build time.
#include "dataaccess/external_ids.h"

#include <array>

namespace {

// Consecutive external ids first..last name consecutive settings from setting.
struct IdRun {
  WORD first;
  WORD last;
  // Setting of the first id; id e maps to setting + (e - first).
  WORD setting;
};

static constexpr IdRun kRuns0[] = {{0x0001, 0x0019, 1}};
// The middle run diverts two ids: 0x0120 gives 288, 0x0121 and 0x0122 give 1832 and 1833, and
// 0x0123 resumes at 291 as if the count had never stopped.
static constexpr IdRun kRuns1[] = {{0x0101, 0x0120, 257}, {0x0121, 0x0122, 1832}, {0x0123, 0x012F, 291}};
static constexpr IdRun kRuns2[] = {
    {0x0130, 0x0150, 304}, {0x0151, 0x0151, 1829}, {0x0152, 0x015A, 338},
    {0x015B, 0x015B, 1831}, {0x015C, 0x015F, 348},
};
static constexpr IdRun kRuns3[] = {{0x0160, 0x0179, 352}, {0x017A, 0x017A, 1830}, {0x017B, 0x018F, 379}};
static constexpr IdRun kRuns4[] = {{0x0190, 0x019E, 400}, {0x019F, 0x01B2, 1834}, {0x01B3, 0x01BF, 435}};
// Settings 456 and 457 are left out between the runs; they are reached through 0x040D and 0x041F
// in list 12.
static constexpr IdRun kRuns5[] = {{0x1001, 0x1008, 448}, {0x1009, 0x101C, 458}};
// The last run starts at 1335 because 1332 to 1334 have their ids in list 12.
static constexpr IdRun kRuns6[] = {
    {0x01C1, 0x01CE, 1281}, {0x01CF, 0x01CF, 4129}, {0x01D0, 0x01F3, 1296}, {0x01F4, 0x0200, 1335},
};
static constexpr IdRun kRuns7[] = {{0x03C1, 0x03CC, 1348}};
static constexpr IdRun kRuns8[] = {{0x0201, 0x0224, 1793}, {0x0225, 0x0228, 1855}, {0x0229, 0x0238, 1861}};
static constexpr IdRun kRuns9[] = {{0x0901, 0x09E0, 2305}};
static constexpr IdRun kRuns10[] = {
    {0x0301, 0x0320, 4097}, {0x0321, 0x032A, 4353}, {0x032B, 0x032C, 4366}, {0x032D, 0x0336, 4130},
    {0x0337, 0x0337, 4368}, {0x0338, 0x0339, 4140}, {0x033A, 0x033A, 4369}, {0x033B, 0x033B, 4142},
};
static constexpr IdRun kRuns11[] = {{0x0381, 0x03A0, 4609}};
static constexpr IdRun kRuns12[] = {
    {0x0401, 0x0401, 5121}, {0x0402, 0x0402, 1333}, {0x0403, 0x0403, 5123}, {0x0404, 0x0404, 1332},
    {0x0405, 0x0405, 4365}, {0x0406, 0x0407, 5126}, {0x0408, 0x0408, 1334}, {0x0409, 0x040C, 5129},
    {0x040D, 0x040D, 456},  {0x040E, 0x0412, 5134}, {0x0413, 0x0414, 1859}, {0x0415, 0x041E, 5141},
    {0x041F, 0x041F, 457},  {0x0420, 0x0421, 5152}, {0x0422, 0x0422, 4363}, {0x0423, 0x0425, 5155},
    {0x0426, 0x0426, 4364}, {0x0427, 0x0457, 5159},
};
// The only list with holes: 0x0502 to 0x0510, 0x0513 to 0x051A and 0x05A0 to 0x05FF lie inside the
// range's bounds but name no setting.
static constexpr IdRun kRuns13[] = {
    {0x0501, 0x0501, 8201}, {0x0511, 0x0512, 8202}, {0x051B, 0x051E, 8204}, {0x051F, 0x0528, 5889},
    {0x0529, 0x0532, 5909}, {0x0533, 0x053C, 5929}, {0x053D, 0x0587, 6145}, {0x0588, 0x0591, 6401},
    {0x0592, 0x0595, 8208}, {0x0596, 0x059F, 5899}, {0x0600, 0x0609, 5919}, {0x060A, 0x0613, 5939},
    {0x0614, 0x0614, 8212}, {0x0615, 0x067D, 6220}, {0x067E, 0x0687, 6411}, {0x0688, 0x0689, 8213},
};
// The protected texts under ids of their own.
static constexpr IdRun kRuns14[] = {
    {0x9001, 0x9003, 5159}, {0x9004, 0x9004, 5175}, {0x9005, 0x9005, 1858},
    {0x9006, 0x9007, 5181}, {0x9008, 0x9008, 5185},
};

// Gives the array size that Expand needs as a template argument. Both ends of a run count, so
// kRuns1 yields 32 + 2 + 13 = 47.
template <size_t N>
constexpr size_t PairCount(const IdRun (&runs)[N])
{
  size_t n = 0;
  for (const IdRun& r : runs) n += static_cast<size_t>(r.last - r.first + 1);
  return n;
}

// M must be the PairCount of the same runs: a smaller value would write past the array and fail to
// compile, a larger one would leave zero pairs at the end, which Rising rejects.
template <size_t M, size_t N>
constexpr std::array<DmaIdPair, M> Expand(const IdRun (&runs)[N])
{
  std::array<DmaIdPair, M> pairs{};
  size_t k = 0;
  for (const IdRun& r : runs) {
    // A run has to end below 0xFFFF, since the 16-bit counter would wrap to 0 and never pass the
    // end.
    for (WORD e = r.first; e <= r.last; ++e) {
      pairs[k++] = {e, static_cast<WORD>(r.setting + (e - r.first))};
    }
  }
  return pairs;
}

// Lookup searches a list by binary search, so each list must rise strictly.
template <size_t M>
constexpr bool Rising(const std::array<DmaIdPair, M>& pairs)
{
  for (size_t i = 1; i < M; ++i) {
    if (pairs[i - 1].externalId >= pairs[i].externalId) return false;
  }
  return true;
}

// The lists need static storage because the range table keeps pointers into them.
#define DMA_PAIRS(n) \
  static constexpr auto kPairs##n = Expand<PairCount(kRuns##n)>(kRuns##n); \
  static_assert(Rising(kPairs##n));
DMA_PAIRS(0)
DMA_PAIRS(1)
DMA_PAIRS(2)
DMA_PAIRS(3)
DMA_PAIRS(4)
DMA_PAIRS(5)
DMA_PAIRS(6)
DMA_PAIRS(7)
DMA_PAIRS(8)
DMA_PAIRS(9)
DMA_PAIRS(10)
DMA_PAIRS(11)
DMA_PAIRS(12)
DMA_PAIRS(13)
DMA_PAIRS(14)
#undef DMA_PAIRS

#define DMA_RANGE(n, lo, hi) {lo, hi, kPairs##n.data(), static_cast<WORD>(kPairs##n.size())}
static constexpr DmaIdRange kRanges[kDmaIdRangeCount] = {
    DMA_RANGE(0, 0x0001, 0x0019),
    DMA_RANGE(1, 0x0101, 0x012F),
    DMA_RANGE(2, 0x0130, 0x015F),
    DMA_RANGE(3, 0x0160, 0x018F),
    DMA_RANGE(4, 0x0190, 0x01BF),
    DMA_RANGE(5, 0x1001, 0x101C),
    DMA_RANGE(6, 0x01C1, 0x0200),
    DMA_RANGE(7, 0x03C1, 0x03CC),
    DMA_RANGE(8, 0x0201, 0x0238),
    DMA_RANGE(9, 0x0901, 0x09E0),
    DMA_RANGE(10, 0x0301, 0x033B),
    DMA_RANGE(11, 0x0381, 0x03A0),
    DMA_RANGE(12, 0x0401, 0x0457),
    DMA_RANGE(13, 0x0501, 0x0689),
    DMA_RANGE(14, 0x9001, 0x9008),
};
#undef DMA_RANGE

// The lists are sorted, so testing the first and last pair covers those between. The total catches
// a run that was lost or added without adjusting kDmaIdPairCount.
constexpr bool PairsInsideTheirRanges()
{
  size_t total = 0;
  for (const DmaIdRange& r : kRanges) {
    total += r.pairCount;
    if (r.pairs[0].externalId < r.first || r.pairs[r.pairCount - 1].externalId > r.last) return false;
  }
  return total == kDmaIdPairCount;
}
static_assert(PairsInsideTheirRanges());

}  // namespace

// Copied element by element from constants, so the table is ready without any code running at
// load. The copies point at the same pair lists.
const DmaIdRange g_dmaIdRanges[kDmaIdRangeCount] = {
    kRanges[0], kRanges[1], kRanges[2],  kRanges[3],  kRanges[4],  kRanges[5],  kRanges[6], kRanges[7],
    kRanges[8], kRanges[9], kRanges[10], kRanges[11], kRanges[12], kRanges[13], kRanges[14],
};

WORD dma_SettingIdFromExternal(DWORD externalId)
{
  for (const DmaIdRange& r : kRanges) {
    // Compared at full 32-bit width, so 0x10001 is not mistaken for id 1.
    if (externalId < r.first || externalId > r.last) continue;
    size_t lo = 0;
    size_t hi = r.pairCount;
    // Narrows to the first pair whose id is not below the wanted one.
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (r.pairs[mid].externalId < externalId) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    // A hole ends on the next higher pair: 0x0502 stops at index 1, which holds 0x0511, and the
    // answer is 0. Later ranges are not tried.
    return (lo < r.pairCount && r.pairs[lo].externalId == externalId) ? r.pairs[lo].settingId : 0;
  }
  return 0;
}

// Scans linearly because the lists are sorted by external id, not by setting. Where a setting has
// two ids the earlier range wins: 5159 gives 0x0427, not 0x9001.
WORD dma_ExternalIdFromSetting(WORD settingId)
{
  if (settingId == 0) return 0;
  for (const DmaIdRange& r : kRanges) {
    for (WORD i = 0; i < r.pairCount; ++i) {
      if (r.pairs[i].settingId == settingId) return r.pairs[i].externalId;
    }
  }
  return 0;
}
