// Drawing a string's glyphs as glyph records: stored in the printer's glyph memory and drawn by reference
// (DL/DH then DM/DI), or drawn once (DE).
#include <vector>

#include "render/draw/cmd_context.h"
#include "render/draw/glyph_records.h"
#include "render/draw/txt_device.h"
#include "win/ddi_services.h"
#include "win/error.h"

namespace {

// A text call's job with what is decided once for its font.
struct TextCall {
  TextGlyphJob job;
  bool outlines;     // txt_UseOutlines
  OutlineForm form;  // hint decided per glyph
};

// The record of one glyph of the kind asked (an outline kind or 33). An outline that cannot be expressed falls
// back to a bitmap and a bitmap too wide to an outline; `kind` tells what was built. 1, or 0 when neither fits
// or the engine gives nothing.
int BuildRecord(TextCall& call, HGLYPH glyph, BYTE* kind, std::vector<BYTE>* record)
{
  const BYTE outlineKind = txt_OutlineKind(call.job.in, call.job.textColour);
  const auto outline = [&]() {
    GlyphOutline path;
    if (txt_GetGlyphOutline(call.job.font, glyph, &path) == 0) return 0;
    OutlineForm form = call.form;
    form.hint = txt_UseOutlineHint(call.job.in, call.job.font, call.job.mix, call.job.textColour,
                                   static_cast<DWORD>(path.points.size())) != 0;
    if (txt_BuildOutlineRecord(path, form, record) == 0) return 0;
    *kind = outlineKind;
    return 1;
  };
  const auto bitmap = [&]() {
    void* data = nullptr;
    HGLYPH hg = glyph;
    if (FONTOBJ_cGetGlyphs(call.job.font, FO_GLYPHBITS, 1, &hg, &data) != 1 || data == nullptr) return 0;
    if (txt_BuildBitmapRecord(static_cast<GLYPHDATA*>(data)->gdf.pgb, call.job.binding, record) == 0) {
      return 0;
    }
    *kind = kGlyphKindBitmap;
    return 1;
  };
  if (*kind == kGlyphKindBitmap) return bitmap() != 0 || outline() != 0 ? 1 : 0;
  return outline() != 0 || bitmap() != 0 ? 1 : 0;
}

int WriteRecord(CommandContext* ctx, const std::vector<BYTE>& record)
{
  return pdl_WriteTypedItem(ctx, 8, record.data(), static_cast<DWORD>(record.size()));
}

// DE at the glyph's position, then its record.
int DrawDirect(CommandContext* ctx, const GLYPHPOS& g, const std::vector<BYTE>& record)
{
  if (pdl_BeginGlyphImage(ctx, static_cast<FLOAT>(g.ptl.x), static_cast<FLOAT>(g.ptl.y)) != 0) return -1;
  return WriteRecord(ctx, record);
}

// The record kind the font's glyphs start from in the direct way.
BYTE DirectKind(const TextCall& call)
{
  if (call.outlines) return txt_OutlineKind(call.job.in, call.job.textColour);
  if ((call.job.font->flFontType & FO_TYPE_RASTER) != 0) return kGlyphKindBitmap;
  return txt_OutlineKind(call.job.in, call.job.textColour);
}

int txt_DrawGlyphsDirect(TextCall& call, const GLYPHPOS* glyphs, ULONG count)
{
  std::vector<BYTE> record;
  for (ULONG i = 0; i < count; ++i) {
    BYTE kind = DirectKind(call);
    if (BuildRecord(call, glyphs[i].hg, &kind, &record) == 0) return -1;
    if (DrawDirect(call.job.ctx, glyphs[i], record) != 0) return -1;
  }
  return 0;
}

// Offsets past what the download operators carry are drawn directly.
bool OffsetExpressible(const CommandContext* ctx, std::int64_t offset)
{
  if (offset < 0) return false;
  return ctx->glyphUnits64 != 0 ? offset <= kGlyphOffsetMax64 : offset <= 0xFFFFFFFFLL;
}

int txt_DrawGlyphsCached(TextCall& call, const GLYPHPOS* glyphs, ULONG count)
{
  CommandContext* ctx = call.job.ctx;
  // A stored glyph is known by its glyph handle and the font's whole identifier: a character can have several
  // glyphs (and glyph-index text none), and two fonts may share the low 16 bits of their identifiers.
  const DWORD fontKey = call.job.font->iUniq;
  const BYTE wanted = call.outlines ? txt_OutlineKind(call.job.in, call.job.textColour) : kGlyphKindBitmap;
  std::vector<BYTE> record;
  for (ULONG i = 0; i < count; ++i) {
    const GLYPHPOS& g = glyphs[i];
    const FLOAT x = static_cast<FLOAT>(g.ptl.x);
    const FLOAT y = static_cast<FLOAT>(g.ptl.y);
    std::int64_t offset = pdl_FindCachedGlyph(ctx, g.hg, fontKey, wanted);
    if (offset >= 0) {
      if (pdl_DrawCachedGlyph(ctx, x, y, static_cast<DWORD>(offset)) != 0) return -1;
      continue;
    }
    BYTE kind = wanted;
    if (BuildRecord(call, g.hg, &kind, &record) == 0) return -1;
    if (kind != wanted) {
      // A fallback record has a key of its own, which may be stored already.
      offset = pdl_FindCachedGlyph(ctx, g.hg, fontKey, kind);
      if (offset >= 0) {
        if (pdl_DrawCachedGlyph(ctx, x, y, static_cast<DWORD>(offset)) != 0) return -1;
        continue;
      }
    }
    const DWORD size = static_cast<DWORD>(record.size());
    offset = pdl_PlaceGlyph(ctx, g.hg, fontKey, kind, size, 0);
    if (!OffsetExpressible(ctx, offset)) {
      // The glyph does not fit the memory (or its offset the operators): it is drawn once instead.
      if (DrawDirect(ctx, g, record) != 0) return -1;
      continue;
    }
    if (pdl_BeginGlyphDownload(ctx, static_cast<DWORD>(offset)) != 0 || WriteRecord(ctx, record) != 0) return -1;
    if (pdl_PlaceGlyph(ctx, g.hg, fontKey, kind, size, 1) != offset) {
      if (pdl_ResetGlyphMemory(ctx) != 0) return -1;
      if (DrawDirect(ctx, g, record) != 0) return -1;
      continue;
    }
    if (pdl_DrawCachedGlyph(ctx, x, y, static_cast<DWORD>(offset)) != 0) return -1;
  }
  return 0;
}

int txt_DrawTrueTypeGlyphs(TextCall& call, const GLYPHPOS* glyphs, ULONG count)
{
  return pdl_HasGlyphMemory(call.job.ctx) != 0 ? txt_DrawGlyphsCached(call, glyphs, count)
                                               : txt_DrawGlyphsDirect(call, glyphs, count);
}

// A batch split into runs of glyphs that the device face prints and runs that go as glyph records. `text` holds
// the batch's characters, one a glyph.
int DrawMixed(TextCall& call, STROBJ* str, const GLYPHPOS* batch, const char32_t* text, ULONG count)
{
  DeviceTextPlan& plan = *call.job.device;
  // Glyph-index text has no characters to send.
  const bool asGlyphs = !plan.deviceFont && (plan.glyphIndexOnly || (str->flAccel & SO_GLYPHINDEX_TEXTOUT) != 0);
  std::vector<char> device(count, 0);
  for (ULONG i = 0; i < count && !asGlyphs; ++i) {
    // Without the text a device face's glyph handles are all there is: its codes, which it prints.
    if (text == nullptr && plan.deviceFont) {
      device[i] = 1;
      continue;
    }
    const char32_t c = text != nullptr ? text[i] : static_cast<char32_t>(batch[i].hg & 0xFFFF);
    device[i] = txt_CanUseDeviceFont(&plan, c) != 0 ? 1 : 0;
  }
  // A device face prints characters of the BMP only: its runs' characters are single UTF-16 units.
  std::vector<WCHAR> units;
  if (text != nullptr) {
    for (ULONG i = 0; i < count; ++i) units.push_back(static_cast<WCHAR>(text[i]));
  }
  for (ULONG start = 0; start < count;) {
    ULONG end = start + 1;
    while (end < count && device[end] == device[start]) ++end;
    const int rc = device[start] != 0
                       ? txt_DrawDeviceRun(call.job.ctx, plan, str->flAccel, batch + start,
                                           text != nullptr ? units.data() + start : nullptr, end - start)
                       : txt_DrawTrueTypeGlyphs(call, batch + start, end - start);
    if (rc != 0) return -1;
    start = end;
  }
  return 0;
}

// One batch of positions: rebuilt from the first with ulCharInc, then drawn.
int txt_DrawGlyphs(TextCall& call, STROBJ* str, const GLYPHPOS* batch, const char32_t* text, ULONG count)
{
  if (count == 0) return 0;
  if (batch == nullptr) return -1;
  std::vector<GLYPHPOS> moved;
  if (str->ulCharInc != 0 && count > 1) {
    moved.assign(batch, batch + count);
    const LONG step = static_cast<LONG>(str->ulCharInc) * ((str->flAccel & SO_REVERSED) != 0 ? -1 : 1);
    for (ULONG i = 1; i < count; ++i) {
      moved[i].ptl = moved[i - 1].ptl;
      if ((str->flAccel & SO_HORIZONTAL) != 0) moved[i].ptl.x += step;
      if ((str->flAccel & SO_VERTICAL) != 0) moved[i].ptl.y += step;
    }
    batch = moved.data();
  }
  if (call.job.device != nullptr && call.job.device->considered) return DrawMixed(call, str, batch, text, count);
  // A device font goes only as runs of its codes.
  if ((call.job.font->flFontType & FO_TYPE_DEVICE) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return txt_DrawTrueTypeGlyphs(call, batch, count);
}

// The characters of a string, one a glyph: a surrogate pair of its Unicode text is one character. A text that
// does not give one character a glyph (counted by characters, or else by units) gives none.
std::vector<char32_t> GlyphCharacters(const STROBJ* str)
{
  std::vector<char32_t> chars;
  if (str->pwszOrg == nullptr) return chars;
  std::vector<char32_t> units;
  // Every glyph a pair at most: the text is read no further than twice the glyphs (and its terminator).
  const size_t limit = 2 * static_cast<size_t>(str->cGlyphs);
  for (size_t i = 0; i < limit && str->pwszOrg[i] != 0; ++i) {
    const WCHAR u = str->pwszOrg[i];
    units.push_back(u);
    const WCHAR next = str->pwszOrg[i + 1];
    if (u >= 0xD800 && u <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      chars.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(next) - 0xDC00));
      units.push_back(next);
      ++i;
    } else {
      chars.push_back(u);
    }
  }
  if (chars.size() == str->cGlyphs) return chars;
  if (units.size() == str->cGlyphs) return units;
  return {};
}

int DrawString(TextCall& call, STROBJ* str)
{
  const std::vector<char32_t> chars = GlyphCharacters(str);
  const char32_t* text = chars.empty() ? nullptr : chars.data();
  if (str->pgp != nullptr) return txt_DrawGlyphs(call, str, str->pgp, text, str->cGlyphs);
  STROBJ_vEnumStart(str);
  BOOL more = TRUE;
  ULONG done = 0;  // the characters advance with each batch
  while (more) {
    ULONG count = 0;
    GLYPHPOS* batch = nullptr;
    more = STROBJ_bEnum(str, &count, &batch);
    const char32_t* batchText = text != nullptr && done + count <= str->cGlyphs ? text + done : nullptr;
    if (txt_DrawGlyphs(call, str, batch, batchText, count) != 0) return -1;
    done += count;
  }
  return 0;
}


}  // namespace

int txt_DrawStringGlyphs(const TextGlyphJob& job, STROBJ* str)
{
  if (job.ctx == nullptr || job.font == nullptr || str == nullptr) return -1;
  TextCall call{job, txt_UseOutlines(job.in, job.font) != 0, txt_OutlineFormOf(job.in, job.font)};
  return DrawString(call, str);
}
