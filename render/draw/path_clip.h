// Paths and the device clip: the clip state of the PDEV, stored path copies, path emission and line attributes.
#pragma once

#include <cstddef>

#include "win/ddi.h"
#include "win/types.h"

struct RenderPdev;
struct CommandContext;

// Clip states of the PDEV.
constexpr LONG PATH_CLIP_NONE = 0;
constexpr LONG PATH_CLIP_RECT = 1;
constexpr LONG PATH_CLIP_PATH = 2;
constexpr LONG PATH_CLIP_RESET_PENDING = 3;  // page start: the next clip action writes AR first

// A stored path copy is one block: one entry per PATHDATA record of the path, then every point in order.
// Entries point into the block; copying a block lays the pointers out again for the new block.
struct alignas(8) PathCopyEntry {
  DWORD flags;         // PD_* of the record
  DWORD count;         // points of the record
  POINTFIX* points;    // into the block
};
static_assert(sizeof(PathCopyEntry) == 16 && offsetof(PathCopyEntry, points) == 8);

// A stored path copy and its size: (2 x subpaths + points) x 8 bytes.
struct PathCopy {
  PathCopyEntry* entries;  // the block, or null
  DWORD byteLength;
  DWORD subpathCount;
};

// A rectangle with left <= right and top <= bottom.
inline RECTL path_NormaliseRect(const RECTL& r)
{
  return RECTL{r.left < r.right ? r.left : r.right, r.top < r.bottom ? r.top : r.bottom,
               r.left < r.right ? r.right : r.left, r.top < r.bottom ? r.bottom : r.top};
}
// 1 when `inner` lies wholly inside `outer` (both normalised).
inline int path_RectInside(const RECTL& inner, const RECTL& outer)
{
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
                 inner.bottom <= outer.bottom
             ? 1
             : 0;
}

// Outcomes of caching a clip path.
enum class PathCacheResult { kSame, kNew, kNotCached };

// Brings the device clip in line with the CLIPOBJ (null: no clip). `bounds` (whole pixels, or null) are the
// drawing's: a rectangle clip that holds them wholly cannot cut the drawing. 1 ok, 0 failure.
[[nodiscard]] int path_ApplyClip(RenderPdev* pdev, CLIPOBJ* clip, const RECTL* bounds);
// The full form: the clip path may be given (`path`), else it comes from the CLIPOBJ; a stored copy (the clip
// a queued image kept) stands for a complex clip, one without entries for no clip. 1 ok, 0 failure.
[[nodiscard]] int path_SetClip(RenderPdev* pdev, CLIPOBJ* clip, PATHOBJ* path, const RECTL* bounds,
                               const PathCopy* stored);
// Page start: the next clip action resets the device clip first; the cached rectangle and path are dropped.
void path_ResetClipState(RenderPdev* pdev);
// Frees the PDEV's cached clip path (the PDEV is going away or the page starts).
void path_FreeClipCache(RenderPdev* pdev);
// Keeps the clip path in the PDEV (from the PATHOBJ, else from the stored copy) on the PDEV's heap.
PathCacheResult path_CacheClipPath(RenderPdev* pdev, PATHOBJ* path, const PathCopy* stored);

// A stored copy of the path in a fixed global block (GlobalFree frees it): 1 made, 0 failure.
[[nodiscard]] int path_CopyClipPath(PATHOBJ* path, PathCopy* out);
// 1 when both copies hold the same records and points.
[[nodiscard]] int path_CopiesEqual(const PathCopy* a, const PathCopy* b);

// Writes BA and the segments of every record (from the PATHOBJ, else the stored entries). `drawn` (may be null)
// tells whether any segment went out. 1 ok, 0 failure (a Bezier record whose count is not a multiple of 3 sets
// ERROR_INVALID_PARAMETER).
[[nodiscard]] int path_EmitPath(CommandContext* ctx, PATHOBJ* path, const PathCopyEntry* entries, DWORD entryCount,
                                BOOL* drawn);

// The pen's line operators: join, cap, miter limit, width and dashes of a geometric pen; width and dashes of
// a cosmetic one, whose style units grow with the resolution. The LINEATTRS is never changed. 1 ok, 0 failure.
[[nodiscard]] int path_SetLineAttributes(RenderPdev* pdev, const LINEATTRS* attributes);
