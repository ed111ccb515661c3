// Clip objects: a region kept as bands of rectangles, enumerated in every direction, and given as a path.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "engine_internal.h"
#include "win/error.h"

namespace {

ULONG g_clipUniq = 0;

EngClip* ClipOf(CLIPOBJ* pco)
{
  return reinterpret_cast<EngClip*>(pco);
}

RECTL Normalised(const RECTL& r)
{
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

// Bands: the distinct y edges cut the plane into strips; in each strip the x intervals of the rectangles
// that cover it are merged. Strips of equal intervals that touch are joined, so that a region has one form.
// The strips are swept from the top with the rectangles that cover the current one, so that a region of many
// rows (a clip path's) costs its size, not its square.
std::vector<RECTL> MakeBands(std::vector<RECTL> rects)
{
  std::vector<LONG> ys;
  for (const RECTL& r : rects) {
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::sort(rects.begin(), rects.end(), [](const RECTL& a, const RECTL& b) { return a.top < b.top; });

  std::vector<RECTL> bands;
  std::vector<std::pair<LONG, LONG>> previous;
  std::vector<RECTL> active;
  size_t entering = 0;
  size_t previousStart = 0;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    const LONG top = ys[k];
    const LONG bottom = ys[k + 1];
    std::erase_if(active, [&](const RECTL& r) { return r.bottom <= top; });
    while (entering < rects.size() && rects[entering].top <= top) active.push_back(rects[entering++]);
    std::vector<std::pair<LONG, LONG>> spans;
    for (const RECTL& r : active) spans.emplace_back(r.left, r.right);
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<LONG, LONG>> merged;
    for (const auto& s : spans) {
      if (!merged.empty() && s.first <= merged.back().second) {
        merged.back().second = std::max(merged.back().second, s.second);
      } else {
        merged.push_back(s);
      }
    }
    if (merged.empty()) {
      previous.clear();
      continue;
    }
    if (merged == previous && bands[previousStart].bottom == top) {
      for (size_t i = previousStart; i < bands.size(); ++i) bands[i].bottom = bottom;
      continue;
    }
    previousStart = bands.size();
    for (const auto& s : merged) bands.push_back({s.first, top, s.second, bottom});
    previous = merged;
  }
  return bands;
}

}  // namespace

WINBASEAPI CLIPOBJ* EngCreateClip()
{
  auto* clip = new (std::nothrow) EngClip{};
  if (clip == nullptr) return nullptr;
  clip->obj.iUniq = ++g_clipUniq;
  clip->obj.iDComplexity = DC_TRIVIAL;
  clip->obj.iFComplexity = FC_RECT;
  clip->obj.iMode = TC_RECTANGLES;
  return &clip->obj;
}

WINBASEAPI void EngDeleteClip(CLIPOBJ* pco)
{
  EngClip* clip = ClipOf(pco);
  if (clip == nullptr) return;
  delete clip;
}

WINBASEAPI BOOL plat_SetClipRegion(CLIPOBJ* pco, const RECTL* prcl, ULONG count)
{
  EngClip* clip = ClipOf(pco);
  if (clip == nullptr || (prcl == nullptr && count != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<RECTL> rects;
  for (ULONG i = 0; i < count; ++i) {
    const RECTL r = Normalised(prcl[i]);
    if (r.left < r.right && r.top < r.bottom) rects.push_back(r);
  }
  clip->region = MakeBands(std::move(rects));
  clip->order.clear();
  clip->next = 0;
  CLIPOBJ& o = clip->obj;
  o.iUniq = ++g_clipUniq;
  o.rclBounds = {};
  if (count == 0) {
    o.iDComplexity = DC_TRIVIAL;
    o.iFComplexity = FC_RECT;
    return TRUE;
  }
  if (!clip->region.empty()) {
    RECTL b = clip->region.front();
    for (const RECTL& r : clip->region) {
      b.left = std::min(b.left, r.left);
      b.top = std::min(b.top, r.top);
      b.right = std::max(b.right, r.right);
      b.bottom = std::max(b.bottom, r.bottom);
    }
    o.rclBounds = b;
  }
  // An empty region clips everything away: a rectangle clip of empty bounds says so.
  const size_t n = clip->region.size();
  o.iDComplexity = n <= 1 ? DC_RECT : DC_COMPLEX;
  o.iFComplexity = n <= 1 ? FC_RECT : (n <= 4 ? FC_RECT4 : FC_COMPLEX);
  return TRUE;
}

WINBASEAPI ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit)
{
  EngClip* clip = ClipOf(pco);
  if (clip == nullptr) return 0;
  std::vector<RECTL>& order = clip->order;
  order = clip->region;
  if (pco->iDComplexity == DC_TRIVIAL) order.clear();
  const bool upwards = iDirection == CD_RIGHTUP || iDirection == CD_LEFTUP;
  const bool leftwards = iDirection == CD_LEFTDOWN || iDirection == CD_LEFTUP;
  std::stable_sort(order.begin(), order.end(), [&](const RECTL& a, const RECTL& b) {
    if (a.top != b.top) return upwards ? a.top > b.top : a.top < b.top;
    return leftwards ? a.left > b.left : a.left < b.left;
  });
  clip->next = 0;
  const ULONG count = static_cast<ULONG>(order.size());
  return (cLimit != 0 && count > cLimit) ? 0xFFFFFFFFu : count;
}

WINBASEAPI BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul)
{
  EngClip* clip = ClipOf(pco);
  if (clip == nullptr || pul == nullptr || cj < sizeof(ULONG)) return FALSE;
  const std::vector<RECTL>& order = clip->order;
  const size_t room = (cj - sizeof(ULONG)) / sizeof(RECTL);
  const size_t take = std::min(room, order.size() - std::min(order.size(), clip->next));
  auto* bytes = reinterpret_cast<BYTE*>(pul);
  const ULONG c = static_cast<ULONG>(take);
  std::memcpy(bytes, &c, sizeof c);
  if (take != 0) std::memcpy(bytes + sizeof(ULONG), order.data() + clip->next, take * sizeof(RECTL));
  clip->next += take;
  return clip->next < order.size() ? TRUE : FALSE;
}

WINBASEAPI PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco)
{
  EngClip* clip = ClipOf(pco);
  if (clip == nullptr || pco->iDComplexity != DC_COMPLEX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  PATHOBJ* path = EngCreatePath();
  if (path == nullptr) return nullptr;
  for (const RECTL& r : clip->region) {
    // Clockwise in device space from the top-left corner, a horizontal edge first.
    const POINTFIX corners[3] = {{r.right * 16, r.top * 16}, {r.right * 16, r.bottom * 16}, {r.left * 16, r.bottom * 16}};
    if (!PATHOBJ_bMoveTo(path, POINTFIX{r.left * 16, r.top * 16}) || !PATHOBJ_bPolyLineTo(path, corners, 3) ||
        !PATHOBJ_bCloseFigure(path)) {
      EngDeletePath(path);
      return nullptr;
    }
  }
  return path;
}
