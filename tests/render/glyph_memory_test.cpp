// The glyph memory map: placement from the least-recently-used end, eviction, merging of neighbours, and a
// long random run in which every trial offset must be the committed one and the blocks must tile the memory.
#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "render/draw/glyph_memory.h"

namespace { namespace MIREL_UNITY_ID {

constexpr BYTE kOutline = 17;
constexpr BYTE kBitmap = 33;

struct MapDeleter {
  void operator()(GlyphMemoryMap* m) const { gmm_Free(m); }
};
using MapPtr = std::unique_ptr<GlyphMemoryMap, MapDeleter>;

// "" when the blocks tile 0 .. capacity in 64-byte multiples and the links agree both ways; else what is wrong.
std::string TilingFault(const GlyphMemoryMap* map) {
  std::vector<const GlyphBlock*> blocks;
  const GlyphBlock* previous = nullptr;
  for (const GlyphBlock* b = map->first; b != nullptr; b = b->moreRecent) {
    if (b->lessRecent != previous) return "broken back link";
    blocks.push_back(b);
    previous = b;
  }
  if (map->last != previous) return "last is not the end of the list";
  std::sort(blocks.begin(), blocks.end(), [](auto* a, auto* b) { return a->start < b->start; });
  std::uint64_t at = 0;
  for (const GlyphBlock* b : blocks) {
    if (b->start != at) return "gap or overlap at " + std::to_string(at);
    if (b->size == 0 || b->size % kGlyphBlockUnit != 0) return "block size " + std::to_string(b->size);
    at += b->size;
  }
  if (at != map->capacity) return "blocks end at " + std::to_string(at);
  return "";
}

// Trial, then commit; the two must agree.
std::int64_t Place(GlyphMemoryMap* map, WORD glyph, WORD font, BYTE kind, DWORD size) {
  std::uint64_t trial = 0, committed = 0;
  const GlyphMapStatus t = gmm_Place(map, glyph, font, kind, size, false, &trial);
  const GlyphMapStatus c = gmm_Place(map, glyph, font, kind, size, true, &committed);
  EXPECT_EQ(t, c);
  if (t != GlyphMapStatus::Ok || c != GlyphMapStatus::Ok) return -1;
  EXPECT_EQ(trial, committed);
  return static_cast<std::int64_t>(committed);
}

std::int64_t Find(GlyphMemoryMap* map, WORD glyph, WORD font, BYTE kind) {
  std::uint64_t at = 0;
  return gmm_Find(map, glyph, font, kind, &at) == GlyphMapStatus::Ok ? static_cast<std::int64_t>(at) : -1;
}

TEST(GlyphMemory, CapacityAndBlockRounding) {
  struct Case {
    const char* name;
    DWORD capacity;
    DWORD size;
    std::int64_t expected;  // -1: no room
  };
  const Case cases[] = {
      {"1000 rounds to 960; one byte takes the top 64", 1000, 1, 896},
      {"896 bytes fit under 960", 1000, 896, 64},
      {"897 bytes round to 960, the whole memory: no room", 1000, 897, -1},
      {"first glyph of a 4096 map at the top", 4096, 100, 3968},
      {"an empty record still takes a block", 4096, 0, 4032},
      {"a memory below one block holds nothing", 63, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapPtr map(gmm_Create(c.capacity));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->capacity, c.capacity / 64 * 64);
    EXPECT_EQ(Place(map.get(), 1, 1, kOutline, c.size), c.expected);
    EXPECT_EQ(TilingFault(map.get()), "");
  }
}

TEST(GlyphMemory, PlacesDownwardAndFindsByWholeKey) {
  MapPtr map(gmm_Create(4096));
  EXPECT_EQ(Place(map.get(), 1, 7, kOutline, 100), 3968);
  EXPECT_EQ(Place(map.get(), 2, 7, kOutline, 64), 3904);
  EXPECT_EQ(Find(map.get(), 1, 7, kOutline), 3968);
  EXPECT_EQ(Find(map.get(), 2, 7, kOutline), 3904);
  // Any part of the key that differs misses; the free key never matches a free block.
  EXPECT_EQ(Find(map.get(), 1, 8, kOutline), -1);
  EXPECT_EQ(Find(map.get(), 1, 7, kBitmap), -1);
  EXPECT_EQ(Find(map.get(), 0, 0, 0), -1);
  EXPECT_EQ(TilingFault(map.get()), "");
}

// Four 64-byte glyphs fill 256 bytes; looking one up saves it from the next eviction.
TEST(GlyphMemory, LookupProtectsFromEviction) {
  MapPtr map(gmm_Create(256));
  EXPECT_EQ(Place(map.get(), 1, 1, kOutline, 64), 192);
  EXPECT_EQ(Place(map.get(), 2, 1, kOutline, 64), 128);
  EXPECT_EQ(Place(map.get(), 3, 1, kOutline, 64), 64);
  EXPECT_EQ(Place(map.get(), 4, 1, kOutline, 50), 0);
  EXPECT_EQ(Find(map.get(), 1, 1, kOutline), 192);
  EXPECT_EQ(Place(map.get(), 5, 1, kOutline, 64), 128);  // glyph 2 was used longest ago
  EXPECT_EQ(Find(map.get(), 2, 1, kOutline), -1);
  EXPECT_EQ(Find(map.get(), 1, 1, kOutline), 192);
  EXPECT_EQ(TilingFault(map.get()), "");
}

// No block holds 192 bytes: the least recently used (free 0..64) grows by its neighbours C (64..128) and then
// B (128..256); the glyph takes 0..192 and 192..256 stays free, first in line for the next placement.
TEST(GlyphMemory, MergesNeighboursOfTheLeastRecentlyUsedBlock) {
  MapPtr map(gmm_Create(320));
  EXPECT_EQ(Place(map.get(), 1, 1, kOutline, 64), 256);   // A
  EXPECT_EQ(Place(map.get(), 2, 1, kOutline, 128), 128);  // B
  EXPECT_EQ(Place(map.get(), 3, 1, kOutline, 64), 64);    // C
  EXPECT_EQ(Place(map.get(), 4, 1, kBitmap, 192), 0);
  EXPECT_EQ(TilingFault(map.get()), "");
  EXPECT_EQ(Find(map.get(), 2, 1, kOutline), -1);
  EXPECT_EQ(Find(map.get(), 3, 1, kOutline), -1);
  EXPECT_EQ(Find(map.get(), 1, 1, kOutline), 256);
  ASSERT_NE(map->first, nullptr);
  EXPECT_EQ(map->first->start, 192u);
  EXPECT_EQ(map->first->kind, 0);
  EXPECT_EQ(Place(map.get(), 5, 1, kOutline, 10), 192);
}

// A long run of lookups and placements of varied sizes: trial equals commit, the blocks always tile the
// memory, a glyph never moves while it stays stored, and every placed glyph is found where it was placed.
TEST(GlyphMemory, RandomRunKeepsTilingAndAgreement) {
  std::mt19937 random(20261214);
  std::uniform_int_distribution<int> glyphs(1, 60), fonts(1, 3), sizes(0, 900), kinds(0, 2);
  const BYTE kindOf[] = {17, 18, 33};
  for (DWORD capacity : {4096u, 5000u, 64u * 37}) {
    SCOPED_TRACE(capacity);
    MapPtr map(gmm_Create(capacity));
    std::map<std::tuple<WORD, WORD, BYTE>, std::uint64_t> placed;
    for (int step = 0; step < 4000; ++step) {
      const auto glyph = static_cast<WORD>(glyphs(random));
      const auto font = static_cast<WORD>(fonts(random));
      const BYTE kind = kindOf[kinds(random)];
      const auto key = std::make_tuple(glyph, font, kind);
      const std::int64_t found = Find(map.get(), glyph, font, kind);
      if (found >= 0) {
        ASSERT_TRUE(placed.count(key));
        ASSERT_EQ(static_cast<std::uint64_t>(found), placed[key]) << "step " << step;
        continue;
      }
      const std::int64_t at = Place(map.get(), glyph, font, kind, static_cast<DWORD>(sizes(random)));
      ASSERT_EQ(TilingFault(map.get()), "") << "step " << step;
      // Glyphs still stored keep their offsets; evicted ones leave the model.
      std::map<std::tuple<WORD, WORD, BYTE>, std::uint64_t> stored;
      for (const GlyphBlock* b = map->first; b != nullptr; b = b->moreRecent) {
        if (b->kind == 0) continue;
        const auto k = std::make_tuple(b->glyphKey, b->fontKey, b->kind);
        ASSERT_FALSE(stored.count(k)) << "a key stored twice";
        stored[k] = b->start;
      }
      if (at >= 0) placed[key] = static_cast<std::uint64_t>(at);
      for (const auto& [k, start] : stored) {
        ASSERT_TRUE(placed.count(k));
        ASSERT_EQ(placed[k], start) << "a stored glyph moved at step " << step;
      }
      placed = stored;
    }
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
