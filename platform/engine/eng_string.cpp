// String objects: the glyphs of a text with their positions, handed out at once or in runs.
#include <algorithm>
#include <new>
#include <vector>

#include "engine_internal.h"
#include "win/error.h"

namespace {

constexpr DWORD kUnicodeCodePage = 1200;

struct EngString {
  STROBJ obj;
  std::vector<GLYPHPOS>* glyphs;
  std::vector<WCHAR>* text;
  ULONG batch;
  ULONG next;
};

EngString* StringOf(STROBJ* pstro)
{
  return reinterpret_cast<EngString*>(pstro);
}

LONG RoundFix(LONGLONG fix)
{
  return static_cast<LONG>(fix >= 0 ? (fix + 8) >> 4 : -((-fix + 8) >> 4));
}

}  // namespace

WINBASEAPI STROBJ* plat_CreateString(FONTOBJ* pfo, const WCHAR* text, ULONG count, POINTL origin,
                                     const POINTL* positions, ULONG batch)
{
  constexpr ULONG kMaxGlyphs = 1u << 20;
  if (pfo == nullptr || (count != 0 && text == nullptr) || count > kMaxGlyphs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<HGLYPH> handles(count);
  std::vector<POINTFIX> advances(count);
  if (!plat_GetGlyphHandles(pfo, text, count, handles.data()) ||
      !plat_GetGlyphAdvances(pfo, handles.data(), count, advances.data())) {
    return nullptr;
  }
  // One glyph a character: the second unit of a surrogate pair has no glyph of its own.
  std::vector<ULONG> units;  // the unit each glyph starts at
  units.reserve(count);
  for (ULONG i = 0; i < count; ++i) {
    if (handles[i] != HGLYPH_INVALID) units.push_back(i);
  }
  const ULONG glyphCount = static_cast<ULONG>(units.size());
  auto* s = new (std::nothrow) EngString{};
  if (s == nullptr) return nullptr;
  s->glyphs = new std::vector<GLYPHPOS>(glyphCount);
  s->text = new std::vector<WCHAR>(text, text + count);
  s->text->push_back(0);
  s->batch = batch;

  // Default placement sums the advances in 28.4 and rounds each origin, so no rounding error builds up.
  LONGLONG penX = static_cast<LONGLONG>(origin.x) * 16;
  LONGLONG penY = static_cast<LONGLONG>(origin.y) * 16;
  bool horizontal = true;
  const bool engineFont = (pfo->flFontType & FO_TYPE_DEVICE) == 0;
  std::vector<POINTFIX> glyphAdvances(glyphCount);
  for (ULONG k = 0; k < glyphCount; ++k) {
    const ULONG i = units[k];
    GLYPHPOS& g = (*s->glyphs)[k];
    g.hg = handles[i];
    // An engine font's glyphs come with their bits, as FONTOBJ_cGetGlyphs gives them; a device draws its own.
    g.pgdf = nullptr;
    void* data = nullptr;
    if (engineFont && FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &g.hg, &data) == 1) {
      g.pgdf = &static_cast<GLYPHDATA*>(data)->gdf;
    }
    g.ptl = positions != nullptr ? positions[i] : POINTL{RoundFix(penX), RoundFix(penY)};
    // The glyph advances by its units' advances (a pair's second unit has none).
    const ULONG end = k + 1 < glyphCount ? units[k + 1] : count;
    for (ULONG u = i; u < end; ++u) {
      glyphAdvances[k].x += advances[u].x;
      glyphAdvances[k].y += advances[u].y;
    }
    penX += glyphAdvances[k].x;
    penY += glyphAdvances[k].y;
    if (g.ptl.y != (*s->glyphs)[0].ptl.y) horizontal = false;
  }

  // The background box: the advance run from the first origin, as high as the font's ascent and descent.
  const IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
  XFORMOBJ* xo = FONTOBJ_pxoGetXform(pfo);
  POINTL extent[2] = {{0, ifi != nullptr ? ifi->fwdWinAscender : 0}, {0, ifi != nullptr ? -ifi->fwdWinDescender : 0}};
  XFORMOBJ_bApplyXform(xo, XF_LTOL, 2, extent, extent);
  LONG left = origin.x, right = origin.x, top = origin.y, bottom = origin.y;
  for (ULONG k = 0; k < glyphCount; ++k) {
    const POINTL p = (*s->glyphs)[k].ptl;
    const LONG endX = RoundFix(static_cast<LONGLONG>(p.x) * 16 + glyphAdvances[k].x);
    const LONG endY = RoundFix(static_cast<LONGLONG>(p.y) * 16 + glyphAdvances[k].y);
    for (const POINTL& e : extent) {
      left = std::min({left, p.x + e.x, endX + e.x});
      right = std::max({right, p.x + e.x, endX + e.x});
      top = std::min({top, p.y + e.y, endY + e.y});
      bottom = std::max({bottom, p.y + e.y, endY + e.y});
    }
  }
  STROBJ& o = s->obj;
  o.cGlyphs = glyphCount;
  o.flAccel = (positions == nullptr ? SO_FLAG_DEFAULT_PLACEMENT : 0) | (horizontal ? SO_HORIZONTAL : 0);
  o.ulCharInc = 0;
  o.rclBkGround = {left, top, right, bottom};
  o.pgp = batch == 0 ? s->glyphs->data() : nullptr;
  o.pwszOrg = s->text->data();
  return &s->obj;
}

WINBASEAPI void plat_DeleteString(STROBJ* pstro)
{
  EngString* s = StringOf(pstro);
  if (s == nullptr) return;
  delete s->glyphs;
  delete s->text;
  delete s;
}

WINBASEAPI void STROBJ_vEnumStart(STROBJ* pstro)
{
  if (EngString* s = StringOf(pstro)) s->next = 0;
}

WINBASEAPI BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos)
{
  EngString* s = StringOf(pstro);
  if (s == nullptr || pc == nullptr || ppgpos == nullptr) return FALSE;
  const ULONG total = static_cast<ULONG>(s->glyphs->size());
  const ULONG left = total - std::min(total, s->next);
  const ULONG take = s->batch == 0 ? left : std::min(left, s->batch);
  *pc = take;
  *ppgpos = take != 0 ? s->glyphs->data() + s->next : nullptr;
  s->next += take;
  return s->next < total ? TRUE : FALSE;
}

WINBASEAPI DWORD STROBJ_dwGetCodePage(STROBJ* pstro)
{
  (void)pstro;
  return kUnicodeCodePage;
}
