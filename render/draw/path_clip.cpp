// The device clip of a PDEV: a small state machine that follows the engine's CLIPOBJ so that an unchanged clip
// writes nothing, and the stored path copies it caches.
#include "render/draw/path_clip.h"

#include <cstdint>
#include <cstring>

#include "render/draw/cmd_context.h"
#include "render/pipeline/render_pdev.h"
#include "win/ddi_services.h"
#include "win/windows.h"

namespace {

// A stored copy's size is kept in 32 bits.
constexpr std::uint64_t kCopyMaxBytes = 0xFFFFFFF0u;
constexpr SHORT kClipPaintMode = 2;

std::uint64_t CopyBytes(std::uint64_t subpaths, std::uint64_t points) { return (2 * subpaths + points) * 8; }

// Counts the records and points of a path by enumerating it. false when it is too large to copy.
bool MeasurePath(PATHOBJ* path, DWORD* subpaths, DWORD* bytes)
{
  std::uint64_t records = 0;
  std::uint64_t points = 0;
  PATHOBJ_vEnumStart(path);
  PATHDATA pd{};
  BOOL more = TRUE;
  while (more) {
    more = PATHOBJ_bEnum(path, &pd);
    if (pd.count == 0 || pd.pptfx == nullptr) break;
    records += 1;
    points += pd.count;
    if (CopyBytes(records, points) > kCopyMaxBytes) return false;
  }
  *subpaths = static_cast<DWORD>(records);
  *bytes = static_cast<DWORD>(CopyBytes(records, points));
  return true;
}

// Fills a block of the measured size from the path. false when the path no longer matches the measure.
bool FillFromPath(PATHOBJ* path, BYTE* block, DWORD subpaths, DWORD bytes)
{
  auto* entries = reinterpret_cast<PathCopyEntry*>(block);
  auto* next = reinterpret_cast<POINTFIX*>(block + std::size_t{16} * subpaths);
  const POINTFIX* end = reinterpret_cast<const POINTFIX*>(block + bytes);
  DWORD index = 0;
  PATHOBJ_vEnumStart(path);
  PATHDATA pd{};
  BOOL more = TRUE;
  while (more && index < subpaths) {
    more = PATHOBJ_bEnum(path, &pd);
    if (pd.count == 0 || pd.pptfx == nullptr) break;
    if (pd.count > static_cast<std::size_t>(end - next)) return false;
    entries[index] = PathCopyEntry{static_cast<DWORD>(pd.flags), static_cast<DWORD>(pd.count), next};
    std::memcpy(next, pd.pptfx, sizeof(POINTFIX) * pd.count);
    next += pd.count;
    index += 1;
  }
  return index == subpaths && next == end;
}

// Copies a stored block into `block` (same size), laying the point pointers out for the new block. false when
// the source's counts do not add up to its size.
bool CopyStored(const PathCopy* from, BYTE* block)
{
  const DWORD subpaths = from->subpathCount;
  if (std::uint64_t{16} * subpaths > from->byteLength) return false;
  std::uint64_t points = 0;
  for (DWORD i = 0; i < subpaths; ++i) points += from->entries[i].count;
  if (CopyBytes(subpaths, points) != from->byteLength) return false;
  std::memcpy(block, from->entries, from->byteLength);
  auto* entries = reinterpret_cast<PathCopyEntry*>(block);
  auto* next = reinterpret_cast<POINTFIX*>(block + std::size_t{16} * subpaths);
  for (DWORD i = 0; i < subpaths; ++i) {
    entries[i].points = next;
    next += entries[i].count;
  }
  return true;
}

void FreeCached(RenderPdev* pdev)
{
  PathCopy& cached = pdev->clip.path;
  if (cached.entries != nullptr && pdev->heap != nullptr) HeapFree(pdev->heap, 0, cached.entries);
  cached = PathCopy{};
}

BYTE* HeapBlock(RenderPdev* pdev, DWORD bytes)
{
  if (pdev->heap == nullptr || bytes == 0) return nullptr;
  return static_cast<BYTE*>(HeapAlloc(pdev->heap, 0, bytes));
}

void Replace(RenderPdev* pdev, BYTE* block, DWORD bytes, DWORD subpaths)
{
  FreeCached(pdev);
  pdev->clip.path = PathCopy{reinterpret_cast<PathCopyEntry*>(block), bytes, subpaths};
}

// Every reset of the device clip goes through here: a write that fails leaves the state as it was, and the
// caller fails the drawing call (the device would otherwise keep a clip the state says is gone).
bool ResetDeviceClip(RenderPdev* pdev)
{
  if (pdl_ResetClip(pdev->commands) != 0) return false;
  pdev->clip.state = PATH_CLIP_NONE;
  return true;
}

int NoClip(RenderPdev* pdev)
{
  if (pdev->clip.state != PATH_CLIP_NONE && !ResetDeviceClip(pdev)) return 0;
  return 1;
}

int RectClip(RenderPdev* pdev, const RECTL& clipRect, const RECTL* bounds)
{
  const RECTL rect = path_NormaliseRect(clipRect);
  if (bounds != nullptr && path_RectInside(*bounds, rect) == 1) return NoClip(pdev);
  PdevClipState& clip = pdev->clip;
  if (clip.state == PATH_CLIP_RECT) {
    const RECTL& cached = clip.rect;
    if (std::memcmp(&rect, &cached, sizeof rect) == 0) return 1;
    // A rectangle inside the current one needs no reset: AB narrows the device clip.
    if (path_RectInside(rect, cached) == 0 && !ResetDeviceClip(pdev)) return 0;
  } else if (clip.state == PATH_CLIP_PATH) {
    if (!ResetDeviceClip(pdev)) return 0;
  }
  if (pdl_SetClipRect(pdev->commands, rect.left, rect.top, rect.right, rect.bottom) != 0) return 0;
  clip.state = PATH_CLIP_RECT;
  clip.rect = rect;
  return 1;
}

int EmitClipPath(RenderPdev* pdev, PATHOBJ* path, const PathCopyEntry* entries, DWORD count)
{
  CommandContext* ctx = pdev->commands;
  if (path_EmitPath(ctx, path, entries, count, nullptr) != 1) return 0;
  if (pdl_SetPaintMode(ctx, kClipPaintMode) != 0 || pdl_ClipToPath(ctx) != 0) return 0;
  pdev->clip.state = PATH_CLIP_PATH;
  return 1;
}

int PathClip(RenderPdev* pdev, PATHOBJ* path, const PathCopy* stored)
{
  switch (path_CacheClipPath(pdev, path, stored)) {
    case PathCacheResult::kSame:
      return 1;
    case PathCacheResult::kNew:
      if (!NoClip(pdev)) return 0;
      return EmitClipPath(pdev, nullptr, pdev->clip.path.entries, pdev->clip.path.subpathCount);
    case PathCacheResult::kNotCached:
      break;
  }
  // No copy could be kept: the path itself is sent, and again at every call until a copy succeeds.
  if (!NoClip(pdev)) return 0;
  if (path != nullptr) return EmitClipPath(pdev, path, nullptr, 0);
  return EmitClipPath(pdev, nullptr, stored->entries, stored->subpathCount);
}

}  // namespace

int path_ApplyClip(RenderPdev* pdev, CLIPOBJ* clip, const RECTL* bounds)
{
  return path_SetClip(pdev, clip, nullptr, bounds, nullptr);
}

int path_SetClip(RenderPdev* pdev, CLIPOBJ* clip, PATHOBJ* path, const RECTL* bounds, const PathCopy* stored)
{
  if (pdev == nullptr || pdev->commands == nullptr) return 0;
  if (pdev->clip.state == PATH_CLIP_RESET_PENDING && !ResetDeviceClip(pdev)) return 0;
  if (stored != nullptr) {
    // A queued image's clip: a copy without records stands for no clip.
    if (stored->entries == nullptr || stored->subpathCount == 0) return NoClip(pdev);
    return PathClip(pdev, nullptr, stored);
  }
  if (clip == nullptr) return NoClip(pdev);
  switch (clip->iDComplexity) {
    case DC_TRIVIAL:
      return NoClip(pdev);
    case DC_RECT:
      return RectClip(pdev, clip->rclBounds, bounds);
    case DC_COMPLEX: {
      if (path != nullptr) return PathClip(pdev, path, nullptr);
      PATHOBJ* own = CLIPOBJ_ppoGetPath(clip);
      if (own == nullptr) return 0;
      const int result = PathClip(pdev, own, nullptr);
      EngDeletePath(own);
      return result;
    }
    default:
      return 0;
  }
}

void path_ResetClipState(RenderPdev* pdev)
{
  if (pdev == nullptr) return;
  pdev->clip.state = PATH_CLIP_RESET_PENDING;
  pdev->clip.rect = RECTL{};
  FreeCached(pdev);
}

void path_FreeClipCache(RenderPdev* pdev)
{
  if (pdev != nullptr) FreeCached(pdev);
}

PathCacheResult path_CacheClipPath(RenderPdev* pdev, PATHOBJ* path, const PathCopy* stored)
{
  PathCopy& cached = pdev->clip.path;
  const bool pathClipSet = pdev->clip.state == PATH_CLIP_PATH && cached.entries != nullptr;
  if (path == nullptr) {
    if (stored == nullptr || stored->entries == nullptr) return PathCacheResult::kNotCached;
    if (pathClipSet && path_CopiesEqual(stored, &cached) == 1) return PathCacheResult::kSame;
    BYTE* block = HeapBlock(pdev, stored->byteLength);
    if (block == nullptr || !CopyStored(stored, block)) {
      if (block != nullptr) HeapFree(pdev->heap, 0, block);
      FreeCached(pdev);
      return PathCacheResult::kNotCached;
    }
    Replace(pdev, block, stored->byteLength, stored->subpathCount);
    return PathCacheResult::kNew;
  }

  DWORD subpaths = 0;
  DWORD bytes = 0;
  if (!MeasurePath(path, &subpaths, &bytes) || bytes == 0) {
    FreeCached(pdev);
    return PathCacheResult::kNotCached;
  }
  if (pathClipSet && cached.byteLength == bytes && cached.subpathCount == subpaths) {
    BYTE* temp = HeapBlock(pdev, bytes);
    if (temp != nullptr) {
      if (FillFromPath(path, temp, subpaths, bytes)) {
        const PathCopy candidate{reinterpret_cast<PathCopyEntry*>(temp), bytes, subpaths};
        if (path_CopiesEqual(&candidate, &cached) == 1) {
          HeapFree(pdev->heap, 0, temp);
          return PathCacheResult::kSame;
        }
        Replace(pdev, temp, bytes, subpaths);
        return PathCacheResult::kNew;
      }
      HeapFree(pdev->heap, 0, temp);
    } else if (FillFromPath(path, reinterpret_cast<BYTE*>(cached.entries), subpaths, bytes)) {
      // No room for a second block: the new path is copied over the cached one, which has its size.
      return PathCacheResult::kNew;
    }
    FreeCached(pdev);
    return PathCacheResult::kNotCached;
  }
  BYTE* block = HeapBlock(pdev, bytes);
  if (block == nullptr || !FillFromPath(path, block, subpaths, bytes)) {
    if (block != nullptr) HeapFree(pdev->heap, 0, block);
    FreeCached(pdev);
    return PathCacheResult::kNotCached;
  }
  Replace(pdev, block, bytes, subpaths);
  return PathCacheResult::kNew;
}

int path_CopyClipPath(PATHOBJ* path, PathCopy* out)
{
  if (out == nullptr) return 0;
  *out = PathCopy{};
  if (path == nullptr) return 0;
  DWORD subpaths = 0;
  DWORD bytes = 0;
  if (!MeasurePath(path, &subpaths, &bytes) || bytes == 0) return 0;
  auto* block = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, bytes));
  if (block == nullptr) return 0;
  if (!FillFromPath(path, block, subpaths, bytes)) {
    GlobalFree(block);
    return 0;
  }
  *out = PathCopy{reinterpret_cast<PathCopyEntry*>(block), bytes, subpaths};
  return 1;
}

int path_CopiesEqual(const PathCopy* a, const PathCopy* b)
{
  if (a == nullptr || b == nullptr || a->entries == nullptr || b->entries == nullptr) return 0;
  if (a->byteLength != b->byteLength || a->subpathCount != b->subpathCount) return 0;
  for (DWORD i = 0; i < a->subpathCount; ++i) {
    if (a->entries[i].flags != b->entries[i].flags || a->entries[i].count != b->entries[i].count) return 0;
  }
  const std::size_t head = std::size_t{16} * a->subpathCount;
  if (head > a->byteLength) return 0;
  const auto* pa = reinterpret_cast<const BYTE*>(a->entries) + head;
  const auto* pb = reinterpret_cast<const BYTE*>(b->entries) + head;
  return std::memcmp(pa, pb, a->byteLength - head) == 0 ? 1 : 0;
}
