// Path objects: building a path of figures of lines and Beziers, and its enumeration and bounds.
#include <algorithm>
#include <new>

#include "engine_internal.h"
#include "win/error.h"

namespace {

bool Fractional(const POINTFIX& p) { return (p.x & 15) != 0 || (p.y & 15) != 0; }

// The path's curve count and flags from its counters.
void UpdateFlags(EngPath* path)
{
  path->obj.cCurves = path->linePoints + path->bezierPoints / 3;  // three points a curve
  path->obj.fl = (path->obj.fl & PO_ELLIPSE) | (path->bezierPoints != 0 ? PO_BEZIERS : 0) |
                 (path->fractionalPoints == 0 ? PO_ALL_INTEGERS : 0);
}

// Makes room for `more` points in the figure at once, growing at least twofold so that adding points one call
// at a time stays linear: a figure of a few points (a rectangle, a line) costs one block instead of one for each
// doubling.
void Reserve(EngFigure& figure, size_t more)
{
  constexpr size_t kFirstPoints = 8;
  const size_t needed = figure.points.size() + more;
  if (figure.points.capacity() >= needed) return;
  const size_t capacity = std::max({needed, 2 * figure.points.capacity(), kFirstPoints});
  figure.points.reserve(capacity);
  figure.bezier.reserve(capacity);
}

// Appends a point to the figure and counts it; the first point of a figure is no line of its own.
void Append(EngPath* path, EngFigure& figure, const POINTFIX& point, bool bezier)
{
  if (!figure.points.empty()) (bezier ? path->bezierPoints : path->linePoints) += 1;
  if (Fractional(point)) ++path->fractionalPoints;
  figure.points.push_back(point);
  figure.bezier.push_back(bezier);
}

bool AddPoints(PATHOBJ* ppo, const POINTFIX* points, ULONG count, bool bezier)
{
  EngPath* path = eng_Path(ppo);
  if (path == nullptr || (points == nullptr && count != 0) || path->figures.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (bezier && count % 3 != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  EngFigure& figure = path->figures.back();
  if (figure.closed) {
    // Points after a close start a new figure at the closed figure's start, as a drawing pen would.
    const POINTFIX start = figure.points.front();
    path->figures.emplace_back();
    Append(path, path->figures.back(), start, false);
  }
  EngFigure& current = path->figures.back();
  Reserve(current, count);
  for (ULONG i = 0; i < count; ++i) Append(path, current, points[i], bezier);
  UpdateFlags(path);
  return TRUE;
}

}  // namespace

EngPath* eng_Path(PATHOBJ* ppo)
{
  return reinterpret_cast<EngPath*>(ppo);
}

WINBASEAPI PATHOBJ* EngCreatePath()
{
  auto* path = new (std::nothrow) EngPath{};
  if (path == nullptr) return nullptr;
  return &path->obj;
}

WINBASEAPI void EngDeletePath(PATHOBJ* ppo)
{
  EngPath* path = eng_Path(ppo);
  delete path;
}

WINBASEAPI BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx)
{
  EngPath* path = eng_Path(ppo);
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A move right after a move replaces the lone point instead of leaving an empty figure behind.
  if (!path->figures.empty() && path->figures.back().points.size() == 1 && !path->figures.back().closed) {
    POINTFIX& lone = path->figures.back().points[0];
    if (Fractional(lone)) --path->fractionalPoints;
    if (Fractional(ptfx)) ++path->fractionalPoints;
    lone = ptfx;
  } else {
    path->figures.emplace_back();
    Reserve(path->figures.back(), 1);
    Append(path, path->figures.back(), ptfx, false);
  }
  UpdateFlags(path);
  return TRUE;
}

WINBASEAPI BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, const POINTFIX* pptfx, ULONG cptfx)
{
  return AddPoints(ppo, pptfx, cptfx, false);
}

WINBASEAPI BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, const POINTFIX* pptfx, ULONG cptfx)
{
  return AddPoints(ppo, pptfx, cptfx, true);
}

WINBASEAPI BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo)
{
  EngPath* path = eng_Path(ppo);
  if (path == nullptr || path->figures.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  path->figures.back().closed = true;
  return TRUE;
}

WINBASEAPI void plat_SetPathFlags(PATHOBJ* ppo, FLONG fl)
{
  if (ppo != nullptr) ppo->fl |= (fl & PO_ELLIPSE);
}

WINBASEAPI void PATHOBJ_vEnumStart(PATHOBJ* ppo)
{
  EngPath* path = eng_Path(ppo);
  if (path == nullptr) return;
  path->enumFigure = 0;
  path->enumPoint = 0;
}

WINBASEAPI BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd)
{
  EngPath* path = eng_Path(ppo);
  if (path == nullptr || ppd == nullptr) return FALSE;
  const std::vector<EngFigure>& figures = path->figures;
  *ppd = PATHDATA{};
  if (path->enumFigure >= figures.size()) return FALSE;

  const EngFigure& figure = figures[path->enumFigure];
  std::vector<POINTFIX>& out = path->enumBuffer;
  out.clear();
  out.reserve(figure.points.size());
  size_t i = path->enumPoint;
  FLONG flags = 0;
  if (i == 0) {
    flags |= PD_BEGINSUBPATH | PD_RESETSTYLE;
    out.push_back(figure.points[0]);
    i = 1;
  }
  // One run of points of the same kind.
  if (i < figure.points.size()) {
    const bool bezier = figure.bezier[i];
    if (bezier) flags |= PD_BEZIERS;
    while (i < figure.points.size() && figure.bezier[i] == bezier) out.push_back(figure.points[i++]);
  }
  if (i >= figure.points.size()) {
    flags |= PD_ENDSUBPATH;
    if (figure.closed) flags |= PD_CLOSEFIGURE;
    ++path->enumFigure;
    path->enumPoint = 0;
  } else {
    path->enumPoint = i;
  }
  ppd->flags = flags;
  ppd->count = static_cast<ULONG>(out.size());
  ppd->pptfx = out.data();
  return path->enumFigure < figures.size() ? TRUE : FALSE;
}

WINBASEAPI void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx)
{
  EngPath* path = eng_Path(ppo);
  if (path == nullptr || prectfx == nullptr) return;
  bool any = false;
  RECTFX r{};
  for (const EngFigure& f : path->figures) {
    for (const POINTFIX& p : f.points) {
      if (!any) {
        r = {p.x, p.y, p.x, p.y};
        any = true;
      }
      r.xLeft = std::min(r.xLeft, p.x);
      r.yTop = std::min(r.yTop, p.y);
      r.xRight = std::max(r.xRight, p.x);
      r.yBottom = std::max(r.yBottom, p.y);
    }
  }
  *prectfx = r;
}
