// The glyph memory map: LRU-ordered blocks that tile the printer's glyph memory, lookup and placement.
#include "render/draw/glyph_memory.h"

#include <new>

namespace {

constexpr std::uint64_t kUnitMask = kGlyphBlockUnit - 1;

void Unlink(GlyphMemoryMap* map, GlyphBlock* b) {
  (b->lessRecent != nullptr ? b->lessRecent->moreRecent : map->first) = b->moreRecent;
  (b->moreRecent != nullptr ? b->moreRecent->lessRecent : map->last) = b->lessRecent;
  b->lessRecent = b->moreRecent = nullptr;
}

void AppendMostRecent(GlyphMemoryMap* map, GlyphBlock* b) {
  b->lessRecent = map->last;
  b->moreRecent = nullptr;
  (map->last != nullptr ? map->last->moreRecent : map->first) = b;
  map->last = b;
}

void PrependLeastRecent(GlyphMemoryMap* map, GlyphBlock* b) {
  b->moreRecent = map->first;
  b->lessRecent = nullptr;
  (map->first != nullptr ? map->first->lessRecent : map->last) = b;
  map->first = b;
}

void SetKey(GlyphBlock* b, DWORD glyphKey, DWORD fontKey, BYTE kind) {
  b->glyphKey = glyphKey;
  b->fontKey = fontKey;
  b->kind = kind;
}

// The block, other than those already taken into [low, high), that touches the range: it starts where the
// range ends or ends where it starts; the first such from the least-recently-used end. Blocks inside the range
// never touch its ends, so the walk over the unchanged list meets the blocks a merging walk would.
GlyphBlock* NextNeighbour(const GlyphMemoryMap* map, std::uint64_t low, std::uint64_t high) {
  for (GlyphBlock* b = map->first; b != nullptr; b = b->moreRecent) {
    if (b->start == high || b->start + b->size == low) return b;
  }
  return nullptr;
}

// Grows the least recently used block's range by neighbours until it holds `need` bytes; false when no
// neighbour is left first. With apply, the neighbours are merged (their glyphs evicted): the head block takes
// low .. low + need and moves to the most-recently-used end as a free block for the caller to key; a rest above
// it becomes a free block at the least-recently-used end in the last merged record.
bool Grow(GlyphMemoryMap* map, std::uint64_t need, bool apply, std::uint64_t* lowOut) {
  GlyphBlock* head = map->first;
  std::uint64_t low = head->start;
  std::uint64_t high = head->start + head->size;
  while (high - low < need) {
    GlyphBlock* n = NextNeighbour(map, low, high);
    if (n == nullptr) return false;
    if (n->start == high) {
      high += n->size;
    } else {
      low = n->start;
    }
    if (!apply) continue;
    Unlink(map, n);
    if (high - low > need) {
      n->start = low + need;
      n->size = static_cast<DWORD>(high - low - need);
      SetKey(n, 0, 0, 0);
      PrependLeastRecent(map, n);
    } else {
      delete n;
    }
  }
  if (apply) {
    head->start = low;
    head->size = static_cast<DWORD>(need);
    Unlink(map, head);
    AppendMostRecent(map, head);
  }
  *lowOut = low;
  return true;
}

}  // namespace

GlyphMemoryMap* gmm_Create(DWORD size) {
  auto* map = new (std::nothrow) GlyphMemoryMap{};
  if (map == nullptr) return nullptr;
  map->capacity = size & ~static_cast<DWORD>(kUnitMask);
  // A memory below one block holds no block at all, so nothing is ever placed in it.
  if (map->capacity == 0) return map;
  auto* whole = new (std::nothrow) GlyphBlock{0, map->capacity, 0, 0, 0, nullptr, nullptr};
  if (whole == nullptr) {
    delete map;
    return nullptr;
  }
  AppendMostRecent(map, whole);
  return map;
}

void gmm_Free(GlyphMemoryMap* map) {
  if (map == nullptr) return;
  for (GlyphBlock* b = map->first; b != nullptr;) {
    GlyphBlock* next = b->moreRecent;
    delete b;
    b = next;
  }
  delete map;
}

GlyphMapStatus gmm_Find(GlyphMemoryMap* map, DWORD glyphKey, DWORD fontKey, BYTE kind, std::uint64_t* start) {
  // Kind 0 is the free key; asking for it would hand out a free range.
  if (map == nullptr || kind == 0) return GlyphMapStatus::NotFound;
  for (GlyphBlock* b = map->last; b != nullptr; b = b->lessRecent) {
    if (b->glyphKey != glyphKey || b->fontKey != fontKey || b->kind != kind) continue;
    if (b != map->last) {
      Unlink(map, b);
      AppendMostRecent(map, b);
    }
    if (start != nullptr) *start = b->start;
    return GlyphMapStatus::Ok;
  }
  return GlyphMapStatus::NotFound;
}

GlyphMapStatus gmm_Place(GlyphMemoryMap* map, DWORD glyphKey, DWORD fontKey, BYTE kind, DWORD byteSize, bool commit,
                         std::uint64_t* start) {
  if (map == nullptr || map->first == nullptr) return GlyphMapStatus::NoRoom;
  // An empty record still takes one block: a block of no bytes would not tile anything.
  std::uint64_t need = (static_cast<std::uint64_t>(byteSize) + kUnitMask) & ~kUnitMask;
  if (need == 0) need = kGlyphBlockUnit;
  if (need >= map->capacity) return GlyphMapStatus::NoRoom;

  // First fit from the least-recently-used end; the glyph takes the top end of a larger block.
  for (GlyphBlock* b = map->first; b != nullptr; b = b->moreRecent) {
    if (b->size < need) continue;
    const std::uint64_t at = b->start + b->size - need;
    if (commit) {
      if (b->size == need) {
        Unlink(map, b);
        SetKey(b, glyphKey, fontKey, kind);
        AppendMostRecent(map, b);
      } else {
        auto* glyph = new (std::nothrow) GlyphBlock{at, static_cast<DWORD>(need), 0, 0, 0, nullptr, nullptr};
        if (glyph == nullptr) return GlyphMapStatus::NoBlockMemory;
        SetKey(glyph, glyphKey, fontKey, kind);
        AppendMostRecent(map, glyph);
        b->size -= static_cast<DWORD>(need);
        SetKey(b, 0, 0, 0);
        Unlink(map, b);
        PrependLeastRecent(map, b);
      }
    }
    if (start != nullptr) *start = at;
    return GlyphMapStatus::Ok;
  }

  // No block is large enough: grow the least recently used one by its neighbours in address order (evicting
  // their glyphs) until the range holds the glyph; the glyph takes the low part of the range. The walk runs
  // once unchanged and, when it succeeds and commits, again merging, so a glyph that finds no room evicts
  // nothing.
  std::uint64_t low = 0;
  if (!Grow(map, need, false, &low)) return GlyphMapStatus::NoRoom;
  if (commit) {
    Grow(map, need, true, &low);
    SetKey(map->last, glyphKey, fontKey, kind);
  }
  if (start != nullptr) *start = low;
  return GlyphMapStatus::Ok;
}
