// The renderer's model of the printer's glyph memory: which 64-byte-aligned byte ranges hold which downloaded
// glyph, in least-recently-used order, so that a stored glyph is drawn by reference and a new one evicts the
// glyphs used longest ago.
#pragma once

#include <cstdint>

#include "win/types.h"

// Block granularity of the printer's glyph memory.
inline constexpr DWORD kGlyphBlockUnit = 64;
// Largest memory whose every block offset fits the 16-bit unit count of the 64-byte glyph operators.
inline constexpr DWORD kGlyphMemoryMax = 0x400000;

// One byte range of the memory. The blocks tile 0 .. capacity without gaps or overlaps. A free block has the key
// (0, 0, 0); glyph kinds are 17 or 18 (outline records) and 33 (bitmap records), never 0.
struct GlyphBlock {
  std::uint64_t start;
  DWORD size;  // a multiple of 64
  // Whole 32-bit keys (the font's iUniq and the glyph handle), so that two glyphs never share a block.
  DWORD fontKey;
  DWORD glyphKey;
  BYTE kind;
  GlyphBlock* lessRecent;  // toward the least-recently-used end
  GlyphBlock* moreRecent;  // toward the most-recently-used end
};

struct GlyphMemoryMap {
  DWORD capacity;      // rounded down to a multiple of 64
  GlyphBlock* first;   // least recently used
  GlyphBlock* last;    // most recently used
};

enum class GlyphMapStatus : int {
  Ok = 0,
  NoBlockMemory = 2,  // a block record could not be allocated; the map is unchanged
  NoRoom = 4,         // the glyph does not fit, or there is no map
  NotFound = 5,
};

// A map of `size` bytes rounded down to 64 holding one free block; null when out of memory. Free with
// gmm_Free (null is fine).
GlyphMemoryMap* gmm_Create(DWORD size);
void gmm_Free(GlyphMemoryMap* map);

// The start of the block holding (glyph, font, kind), which becomes the most recently used.
[[nodiscard]] GlyphMapStatus gmm_Find(GlyphMemoryMap* map, DWORD glyphKey, DWORD fontKey, BYTE kind,
                                      std::uint64_t* start);

// Where a glyph record of `byteSize` bytes goes. commit false: the offset only, nothing changes; commit true:
// the same offset, and the glyph's block takes the key and becomes the most recently used (the glyphs whose
// ranges it takes are evicted). Trial and commit run one walk, so a trial offset is the committed one.
[[nodiscard]] GlyphMapStatus gmm_Place(GlyphMemoryMap* map, DWORD glyphKey, DWORD fontKey, BYTE kind, DWORD byteSize,
                                       bool commit, std::uint64_t* start);
