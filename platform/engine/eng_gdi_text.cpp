// Text measures of any DC's selected font (GetTextMetricsW, GetTextExtentPoint32W) in logical units, and
// DrawTextW: prefixes, tabs, lines, word breaks, ellipsis and alignment in a rectangle, drawn with ExtTextOutW.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../src/utf8.h"
#include "eng_gdi_front.h"
#include "engine_internal.h"
#include "win/error.h"

namespace {

constexpr int kMaxDrawText = 0x10000;  // characters DrawTextW takes
constexpr int kTabColumns = 8;
constexpr char16_t kEllipsis[] = u"...";

using Guard = std::lock_guard<std::recursive_mutex>;

// The DC's realised font with the scales from its notional units to logical units.
struct Measured {
  FONTOBJ* font = nullptr;  // the DC's
  double toLogicalX = 1;    // logical units per device pixel
  double toLogicalY = 1;
};

bool Measure(FrontDc* dc, Measured& m)
{
  m.font = front_RealizeFont(dc);
  if (m.font == nullptr) return false;
  const DcState& s = dc->state;
  m.toLogicalX = std::abs(static_cast<double>(s.windowExt.cx) / s.viewportExt.cx);
  m.toLogicalY = std::abs(static_cast<double>(s.windowExt.cy) / s.viewportExt.cy);
  return FONTOBJ_pifi(m.font) != nullptr;
}

BOOL Metrics(FrontDc* dc, const Measured& m, TEXTMETRICW& tm)
{
  const IFIMETRICS& ifi = *FONTOBJ_pifi(m.font);
  XFORML fx{};
  (void)XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(m.font), &fx);
  // Device pixels a notional unit, then logical units.
  const double sx = std::hypot(fx.eM11, fx.eM12) * m.toLogicalX;
  const double sy = std::hypot(fx.eM21, fx.eM22) * m.toLogicalY;
  auto y = [&](double units) { return static_cast<LONG>(std::lround(units * sy)); };
  auto x = [&](double units) { return static_cast<LONG>(std::lround(units * sx)); };
  tm = TEXTMETRICW{};
  tm.tmAscent = y(ifi.fwdWinAscender);
  tm.tmDescent = y(ifi.fwdWinDescender);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - y(ifi.fwdUnitsPerEm));
  // The line gap beyond the cell: the face's line spacing (ascender, descender, gap) less the cell.
  const double spacing = double(ifi.fwdMacAscender) - double(ifi.fwdMacDescender) + ifi.fwdMacLineGap;
  tm.tmExternalLeading = std::max<LONG>(0, y(spacing - (double(ifi.fwdWinAscender) + ifi.fwdWinDescender)));
  tm.tmAveCharWidth = x(ifi.fwdAveCharWidth);
  tm.tmMaxCharWidth = x(ifi.fwdMaxCharInc);
  tm.tmWeight = ifi.usWinWeight;
  tm.tmDigitizedAspectX = static_cast<LONG>(m.font->sizLogResPpi.cx);
  tm.tmDigitizedAspectY = static_cast<LONG>(m.font->sizLogResPpi.cy);
  tm.tmFirstChar = ifi.wcFirstChar;
  tm.tmLastChar = ifi.wcLastChar;
  tm.tmDefaultChar = ifi.wcDefaultChar;
  tm.tmBreakChar = ifi.wcBreakChar;
  tm.tmItalic = dc->state.font->font.lfItalic;
  tm.tmUnderlined = dc->state.font->font.lfUnderline;
  tm.tmStruckOut = dc->state.font->font.lfStrikeOut;
  tm.tmPitchAndFamily = ifi.jWinPitchAndFamily;
  tm.tmCharSet = ifi.jWinCharSet;
  return TRUE;
}

// The advance width of a text in logical units: the length of its baseline, which a font turned by its
// escapement runs aslant, so both components of the summed advances count.
BOOL Width(const Measured& m, std::u16string_view text, LONG& width)
{
  const auto count = static_cast<ULONG>(text.size());
  std::vector<HGLYPH> glyphs(count);
  std::vector<POINTFIX> advances(count);
  if (count != 0 && (!plat_GetGlyphHandles(m.font, text.data(), count, glyphs.data()) ||
                     !plat_GetGlyphAdvances(m.font, glyphs.data(), count, advances.data()))) {
    return FALSE;
  }
  double ax = 0, ay = 0;
  for (const POINTFIX& a : advances) {
    ax += a.x;
    ay += a.y;
  }
  width = static_cast<LONG>(std::lround(std::hypot(ax / 16.0 * m.toLogicalX, ay / 16.0 * m.toLogicalY)));
  return TRUE;
}

// The text without its prefix marks: "&&" shows one '&', a lone '&' goes.
std::u16string StripPrefixes(std::u16string_view text)
{
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') out += u'&';
      if (i + 1 < text.size()) ++i;
      if (i < text.size() && text[i] != u'&') out += text[i];
      continue;
    }
    out += text[i];
  }
  return out;
}

std::u16string ExpandTabs(std::u16string_view text)
{
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'\t') {
      const size_t column = out.size() - (out.rfind(u'\n') == std::u16string::npos ? 0 : out.rfind(u'\n') + 1);
      out.append(kTabColumns - column % kTabColumns, u' ');
    } else {
      out += c;
    }
  }
  return out;
}

// Japanese text has no spaces between words: a line may break between any two of its characters, but not before
// a closing mark (a comma, a full stop, a closing bracket), which stays with the character before it.
bool IsWideCharacter(char16_t c)
{
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool IsClosingMark(char16_t c)
{
  return std::u16string_view(u"\u3001\u3002\uFF0C\uFF0E\uFF09\u300D\u300F\u3011\u3015\uFF01\uFF1F\u30FC").find(c) !=
         std::u16string_view::npos;
}

// The pieces a paragraph may break between: words (runs without spaces), and each wide character with the
// closing marks after it; `spaces` counts the spaces before the piece.
struct BreakPiece {
  std::u16string text;
  size_t spaces;
};

std::vector<BreakPiece> BreakPieces(std::u16string_view paragraph)
{
  std::vector<BreakPiece> pieces;
  size_t spaces = 0;
  bool open = false;  // the last piece may still grow
  for (size_t i = 0; i < paragraph.size(); ++i) {
    const char16_t c = paragraph[i];
    if (c == u' ') {
      ++spaces;
      open = false;
      continue;
    }
    const bool wide = IsWideCharacter(c) && !IsClosingMark(c);
    const bool joins = open && !pieces.empty() && !wide && (IsClosingMark(c) || !IsWideCharacter(pieces.back().text.back()));
    if (joins) {
      pieces.back().text += c;
    } else {
      pieces.push_back(BreakPiece{std::u16string(1, c), spaces});
    }
    spaces = 0;
    open = true;
  }
  if (pieces.empty() || spaces > 0) pieces.push_back(BreakPiece{u"", spaces});
  return pieces;
}

// Breaks a paragraph into lines no wider than `limit`, at spaces and between Japanese characters; a word wider
// than the limit keeps its own line.
template <typename Width>
void WrapParagraph(std::u16string_view paragraph, LONG limit, Width width, std::vector<std::u16string>& lines)
{
  std::u16string line;
  bool first = true;
  for (const BreakPiece& piece : BreakPieces(paragraph)) {
    const std::u16string candidate = (first ? u"" : line) + std::u16string(piece.spaces, u' ') + piece.text;
    if (!first && !line.empty() && width(candidate) > limit) {
      lines.push_back(line);
      line = piece.text;
    } else {
      line = candidate;
    }
    first = false;
  }
  lines.push_back(line);
}

}  // namespace

WINBASEAPI BOOL GetTextMetricsW(HDC handle, TEXTMETRICW* metrics)
{
  Guard guard(front_Lock());
  FrontDc* dc = front_FindAnyDc(handle);
  if (dc == nullptr || metrics == nullptr) {
    SetLastError(dc == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Measured m;
  return Measure(dc, m) && Metrics(dc, m, *metrics);
}

WINBASEAPI BOOL GetTextExtentPoint32W(HDC handle, LPCWSTR text, int count, SIZE* size)
{
  Guard guard(front_Lock());
  FrontDc* dc = front_FindAnyDc(handle);
  if (dc == nullptr || size == nullptr || count < 0 || (count > 0 && text == nullptr)) {
    SetLastError(dc == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Measured m;
  TEXTMETRICW tm{};
  LONG width = 0;
  if (!Measure(dc, m) || !Metrics(dc, m, tm) ||
      !Width(m, std::u16string_view(text != nullptr ? text : u"", static_cast<size_t>(count)), width)) {
    return FALSE;
  }
  *size = SIZE{width, tm.tmHeight};
  return TRUE;
}

WINBASEAPI int DrawTextW(HDC handle, LPCWSTR text, int count, RECT* rect, UINT format)
{
  Guard guard(front_Lock());
  FrontDc* dc = front_FindAnyDc(handle);
  if (dc == nullptr || rect == nullptr || (text == nullptr && count != 0) || count < -1) {
    SetLastError(dc == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (count == -1) {
    count = 0;
    while (count < kMaxDrawText && text[count] != 0) ++count;
  }
  count = std::min(count, kMaxDrawText);
  std::u16string body(text != nullptr ? text : u"", static_cast<size_t>(count));
  front_Record(handle, "DrawTextW \"%s\" %d %d %d %d %u", utf_ToUtf8Lenient(body).c_str(), rect->left, rect->top,
               rect->right, rect->bottom, format);
  if ((format & DT_NOPREFIX) == 0) body = StripPrefixes(body);
  if ((format & DT_EXPANDTABS) != 0) body = ExpandTabs(body);
  TEXTMETRICW tm{};
  Measured m;
  if (!Measure(dc, m) || !Metrics(dc, m, tm)) return 0;
  bool failed = false;
  auto width = [&](std::u16string_view s) {
    LONG cx = 0;
    if (!Width(m, s, cx)) failed = true;
    return cx;
  };
  const LONG limit = rect->right - rect->left;
  std::vector<std::u16string> lines;
  if ((format & DT_SINGLELINE) != 0) {
    std::u16string line;
    for (char16_t c : body) {
      if (c != u'\r' && c != u'\n') line += c;
    }
    lines.push_back(line);
  } else {
    size_t start = 0;
    while (start <= body.size()) {
      size_t end = body.find_first_of(u"\r\n", start);
      if (end == std::u16string::npos) end = body.size();
      const std::u16string_view paragraph = std::u16string_view(body).substr(start, end - start);
      if ((format & DT_WORDBREAK) != 0) {
        WrapParagraph(paragraph, limit, width, lines);
      } else {
        lines.emplace_back(paragraph);
      }
      if (end < body.size() && body[end] == u'\r' && end + 1 < body.size() && body[end + 1] == u'\n') ++end;
      start = end + 1;
      if (end >= body.size()) break;
    }
  }
  if ((format & DT_END_ELLIPSIS) != 0) {
    for (std::u16string& line : lines) {
      if (width(line) <= limit) continue;
      while (!line.empty() && width(line + kEllipsis) > limit) line.pop_back();
      line += kEllipsis;
    }
  }
  std::vector<LONG> widths;
  LONG widest = 0;
  for (const std::u16string& line : lines) {
    widths.push_back(width(line));
    widest = std::max(widest, widths.back());
  }
  if (failed) return 0;
  const LONG height = static_cast<LONG>(lines.size()) * tm.tmHeight;
  if ((format & DT_CALCRECT) != 0) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  LONG top = rect->top;
  const bool single = (format & DT_SINGLELINE) != 0;
  if (single && (format & DT_VCENTER) != 0) top = rect->top + (rect->bottom - rect->top - tm.tmHeight) / 2;
  if (single && (format & DT_BOTTOM) != 0) top = rect->bottom - tm.tmHeight;
  // The lines go through ExtTextOutW with the DC's alignment set aside and its recorder quiet.
  const UINT align = dc->state.textAlign;
  const PLAT_DC_RECORDER recorder = dc->recorder;
  dc->state.textAlign = TA_LEFT | TA_TOP;
  dc->recorder = nullptr;
  BOOL ok = TRUE;
  for (size_t i = 0; i < lines.size(); ++i) {
    LONG x = rect->left;
    if ((format & DT_CENTER) != 0) x = rect->left + (limit - widths[i]) / 2;
    if ((format & DT_RIGHT) != 0) x = rect->right - widths[i];
    const LONG y = top + static_cast<LONG>(i) * tm.tmHeight;
    const UINT options = (format & DT_NOCLIP) != 0 ? 0 : ETO_CLIPPED;
    ok = ExtTextOutW(handle, x, y, options, rect, lines[i].data(), static_cast<UINT>(lines[i].size()), nullptr) && ok;
  }
  dc->state.textAlign = align;
  dc->recorder = recorder;
  if (!ok) return 0;
  return single && (format & (DT_VCENTER | DT_BOTTOM)) != 0 ? top + height - rect->top : height;
}
