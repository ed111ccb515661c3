// Engine fonts: faces found through fontconfig and read with FreeType, realised for a device as a FONTOBJ
// with its IFIMETRICS, its notional-to-device transform, glyph bitmaps, glyph outlines and advances.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include "../src/utf8.h"
#include "engine_internal.h"
#include "win/error.h"
#include "win/system.h"

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr LONG kDefaultPoints = 12;
constexpr double kItalicShear = 0.2;  // the slant of a simulated italic: about 11 degrees
constexpr LONG kBoldWeight = 600;
constexpr double kFixScale = 16.0;     // 28.4
constexpr double kFtScale = 64.0;      // FreeType's 26.6
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr int kMaxFallbacks = 32;         // faces of fontconfig's sorted list a font may borrow glyphs from
constexpr unsigned kFallbackShift = 16;  // a borrowed glyph's handle: fallback number above, glyph index below
constexpr HGLYPH kGlyphIndexMask = 0xFFFF;
// A device font's handle of a character its driver's glyph set lacks: the character itself (its code point, up to
// 21 bits) under this flag, drawn from the system's face for the font (a driver's codes are 16 bits, so the two
// never meet).
constexpr HGLYPH kLackedCharacter = 0x80000000;
constexpr HGLYPH kCharacterMask = 0x1FFFFF;

// The language a LOGFONT's character set asks of the face; the match then prefers faces that cover it.
struct CharsetLanguage {
  BYTE charset;
  const char* language;
};
constexpr CharsetLanguage kCharsetLanguages[] = {
    {128, "ja"},     // SHIFTJIS_CHARSET
    {129, "ko"},     // HANGUL_CHARSET
    {134, "zh-cn"},  // GB2312_CHARSET
    {136, "zh-tw"},  // CHINESEBIG5_CHARSET
};

// FreeType's library and faces are not safe across threads: every use goes through this lock.
std::mutex g_ftLock;
FT_Library g_ftLibrary = nullptr;
ULONG g_fontUniq = 0;

struct GlyphEntry {
  GLYPHDATA data{};
  GLYPHDEF def{};
  std::vector<BYTE> bits;  // GLYPHBITS storage
  PATHOBJ* path = nullptr;
  ~GlyphEntry() { EngDeletePath(path); }
};

// A face further down fontconfig's sorted list, opened the first time one of its characters is asked for.
struct Fallback {
  std::string file;
  int index = 0;
  FcCharSet* charset = nullptr;  // a reference of our own
  FT_Face face = nullptr;
  bool failed = false;
};

// A run of a device face's glyph set: consecutive characters from `low`, each with the driver's handle.
struct DeviceRun {
  WCHAR low = 0;
  std::vector<HGLYPH> handles;
};

struct FontData {
  FT_Face face = nullptr;  // null for a device font
  std::vector<Fallback> fallbacks;  // for characters the face lacks
  HDEV device = nullptr;   // the device of a device font
  std::vector<DeviceRun> deviceRuns;  // the device face's glyph set (DrvQueryFontTree), in character order
  HGLYPH deviceDefault = 0;           // the handle of a character no face has: the face's default character
  // A device font's characters as outlines, for a driver that cannot print some of them with the face: the
  // system's face for the font's LOGFONT (with the face's character set), at the font's size, made the first
  // time it is asked for.
  LOGFONTW logfont{};
  std::unique_ptr<FontData> system;
  std::once_flag systemOnce;
  double m[4] = {};  // notional to device: m11, m12, m21, m22
  bool emboldened = false;
  XFORMOBJ* xform = nullptr;
  std::vector<BYTE> ifi;
  std::map<std::pair<ULONG, HGLYPH>, std::unique_ptr<GlyphEntry>> glyphs;
};

struct EngFont {
  FONTOBJ obj;
  FontData* data;
};

EngFont* FontOf(FONTOBJ* pfo)
{
  return reinterpret_cast<EngFont*>(pfo);
}

bool EnsureLibrary()
{
  if (g_ftLibrary != nullptr) return true;
  return FT_Init_FreeType(&g_ftLibrary) == 0;
}

FcConfig* FontConfig()
{
  // One configuration for the process, kept reachable for its whole life.
  static std::once_flag init;
  static FcConfig* config = nullptr;
  std::call_once(init, [] { config = FcInitLoadConfigAndFonts(); });
  return config;
}

// The file and face index of fontconfig's best match for the face name, weight, slant and the language of the
// character set, and the faces after it in fontconfig's order that add characters it lacks.
bool MatchFace(const LOGFONTW& lf, std::string& file, int& index, std::vector<Fallback>& fallbacks)
{
  FcConfig* config = FontConfig();
  if (config == nullptr) return false;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return false;
  size_t n = 0;
  while (n < LF_FACESIZE && lf.lfFaceName[n] != 0) ++n;
  const std::string family = utf_ToUtf8Lenient(std::u16string_view(lf.lfFaceName, n));
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  const int weight = lf.lfWeight == 0 ? 400 : static_cast<int>(lf.lfWeight);
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  for (const CharsetLanguage& c : kCharsetLanguages) {
    if (c.charset == lf.lfCharSet) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(c.language));
  }
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcFontSet* sorted = FcFontSort(config, pattern, FcTrue, nullptr, &result);
  FcPatternDestroy(pattern);
  bool ok = false;
  if (match != nullptr) {
    FcChar8* path = nullptr;
    ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr;
    if (ok) file = reinterpret_cast<const char*>(path);
    index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternDestroy(match);
  }
  for (int i = 0; ok && sorted != nullptr && i < sorted->nfont && fallbacks.size() < size_t{kMaxFallbacks}; ++i) {
    FcChar8* path = nullptr;
    FcCharSet* charset = nullptr;
    FcBool scalable = FcFalse;
    if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &path) != FcResultMatch || path == nullptr ||
        FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
        (FcPatternGetBool(sorted->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable)) {
      continue;
    }
    int at = 0;
    FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &at);
    const std::string name = reinterpret_cast<const char*>(path);
    if (name == file && at == index) continue;
    Fallback f;
    f.file = name;
    f.index = at;
    f.charset = FcCharSetCopy(charset);
    fallbacks.push_back(std::move(f));
  }
  if (sorted != nullptr) FcFontSetDestroy(sorted);
  return ok;
}

void ReleaseFallbacks(std::vector<Fallback>& fallbacks)
{
  for (Fallback& f : fallbacks) {
    if (f.face != nullptr) FT_Done_Face(f.face);
    if (f.charset != nullptr) FcCharSetDestroy(f.charset);
  }
  fallbacks.clear();
}

// Closes the faces of the font data and of its system face; FreeType's lock is held.
void ReleaseFaces(FontData& f)
{
  if (f.face != nullptr) FT_Done_Face(f.face);
  f.face = nullptr;
  ReleaseFallbacks(f.fallbacks);
  if (f.system != nullptr) ReleaseFaces(*f.system);
}

bool IsHighSurrogate(WCHAR u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(WCHAR u) { return u >= 0xDC00 && u <= 0xDFFF; }
char32_t PairCodePoint(WCHAR high, WCHAR low)
{
  return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
}

// The glyph handle of a character (a code point, beyond the BMP too): the face's own glyph, else the first
// fallback face that has it (its number above kFallbackShift), else the face's missing glyph. FreeType's lock is
// held.
HGLYPH GlyphHandle(FontData& f, char32_t c)
{
  const FT_UInt own = FT_Get_Char_Index(f.face, c);
  if (own != 0 || c < 0x20) return own;
  for (size_t k = 0; k < f.fallbacks.size(); ++k) {
    Fallback& b = f.fallbacks[k];
    if (b.failed || !FcCharSetHasChar(b.charset, c)) continue;
    if (b.face == nullptr && FT_New_Face(g_ftLibrary, b.file.c_str(), b.index, &b.face) != 0) {
      b.face = nullptr;
      b.failed = true;
      continue;
    }
    if (b.face->units_per_EM == 0 || !FT_IS_SCALABLE(b.face)) {
      b.failed = true;
      continue;
    }
    const FT_UInt glyph = FT_Get_Char_Index(b.face, c);
    if (glyph != 0 && glyph <= kGlyphIndexMask) return static_cast<HGLYPH>(((k + 1) << kFallbackShift) | glyph);
  }
  return 0;
}

// The face a glyph handle belongs to, its index there and the scale from that face's units to the font's.
FT_Face GlyphFace(const FontData& f, HGLYPH hg, FT_UInt& glyph, double& scale)
{
  const size_t k = hg >> kFallbackShift;
  glyph = static_cast<FT_UInt>(hg & kGlyphIndexMask);
  scale = 1.0;
  if (k == 0) {
    glyph = static_cast<FT_UInt>(hg);
    return f.face;
  }
  if (k > f.fallbacks.size() || f.fallbacks[k - 1].face == nullptr) return nullptr;
  FT_Face face = f.fallbacks[k - 1].face;
  scale = static_cast<double>(f.face->units_per_EM) / face->units_per_EM;
  return face;
}

void AppendName(std::vector<BYTE>& out, const std::u16string& name)
{
  const size_t bytes = (name.size() + 1) * sizeof(WCHAR);
  const size_t at = out.size();
  out.resize(at + ((bytes + 3) & ~size_t{3}), 0);  // each name padded to 4 bytes
  std::memcpy(out.data() + at, name.data(), name.size() * sizeof(WCHAR));
}

// The top of a character's outline in font units, 0 when the face lacks it.
FWORD GlyphTop(FT_Face face, WCHAR c)
{
  const FT_UInt index = FT_Get_Char_Index(face, c);
  if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return 0;
  FT_BBox box{};
  FT_Outline_Get_CBox(&face->glyph->outline, &box);
  return static_cast<FWORD>(box.yMax);
}

// The family class fontconfig gives a family name: the first of its generic families ("serif", "sans-serif",
// "monospace") that the configuration's substitution adds to the name. 0 when it adds none.
BYTE FamilyClass(const std::string& family)
{
  FcConfig* config = FontConfig();
  FcPattern* pattern = config != nullptr && !family.empty() ? FcPatternCreate() : nullptr;
  if (pattern == nullptr) return 0;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  struct Generic {
    const char* name;
    BYTE family;
  };
  static constexpr Generic kGenerics[] = {{"serif", FF_ROMAN}, {"sans-serif", FF_SWISS}, {"monospace", FF_MODERN}};
  BYTE found = 0;
  FcChar8* name = nullptr;
  // The name itself comes first: a family called "Serif" is the generic itself.
  for (int i = 0; found == 0 && FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    for (const Generic& g : kGenerics) {
      if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(g.name)) == 0) found = g.family;
    }
  }
  FcPatternDestroy(pattern);
  return found;
}

// The family name the face's name table gives in the user's language (Microsoft platform, Unicode), where that
// language is not English: a Japanese system names a face with a Japanese name by it ("IPAゴシック"), as its
// font lists do, so that a table keyed by the listed name finds the face. Empty when the face has none.
std::u16string LocalFamilyName(FT_Face face)
{
  constexpr LANGID kPrimaryMask = 0x03FF;
  constexpr LANGID kEnglish = 0x09;
  const LANGID language = GetUserDefaultUILanguage();
  if ((language & kPrimaryMask) == kEnglish || !FT_IS_SFNT(face)) return {};
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name{};
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.platform_id != TT_PLATFORM_MICROSOFT ||
        name.encoding_id != TT_MS_ID_UNICODE_CS || name.name_id != TT_NAME_ID_FONT_FAMILY ||
        name.language_id != language) {
      continue;
    }
    // UTF-16 in big-endian order.
    std::u16string family;
    for (FT_UInt k = 0; k + 1 < name.string_len; k += 2) {
      family.push_back(static_cast<char16_t>((name.string[k] << 8) | name.string[k + 1]));
    }
    if (!family.empty()) return family;
  }
  return {};
}

// `requested` is the family the LOGFONT asked for (empty: none); its class is the face's, as the system's font
// configuration sorts it, so that a face standing in for a requested one keeps the request's family.
std::vector<BYTE> BuildIfiMetrics(FT_Face face, const std::string& requested)
{
  IFIMETRICS ifi{};
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  const bool fixed = FT_IS_FIXED_WIDTH(face);

  std::u16string family = LocalFamilyName(face);
  if (family.empty()) family = utf_ToUtf16Lenient(face->family_name != nullptr ? face->family_name : "");
  const std::u16string style = utf_ToUtf16Lenient(face->style_name != nullptr ? face->style_name : "");
  const bool plainStyle = style == u"Regular" || style == u"Book" || style == u"Normal" || style.empty();
  const std::u16string faceName = plainStyle ? family : family + u" " + style;
  const std::u16string unique = family + u":" + style;

  std::vector<BYTE> names;
  const size_t base = sizeof(IFIMETRICS);
  ifi.dpwszFamilyName = static_cast<PTRDIFF>(base + names.size());
  AppendName(names, family);
  ifi.dpwszStyleName = static_cast<PTRDIFF>(base + names.size());
  AppendName(names, style);
  ifi.dpwszFaceName = static_cast<PTRDIFF>(base + names.size());
  AppendName(names, faceName);
  ifi.dpwszUniqueName = static_cast<PTRDIFF>(base + names.size());
  AppendName(names, unique);
  ifi.cjThis = static_cast<ULONG>(base + names.size());

  ifi.jWinCharSet = (face->charmap != nullptr && face->charmap->encoding == FT_ENCODING_MS_SYMBOL) ? SYMBOL_CHARSET : 0;
  BYTE familyBits = FamilyClass(requested);
  if (familyBits == 0) familyBits = FamilyClass(face->family_name != nullptr ? face->family_name : "");
  if (fixed) {
    familyBits = FF_MODERN;
  } else if (familyBits == 0) {
    // A family the configuration does not class: a serif style in the PANOSE classification, else sans.
    familyBits = os2 != nullptr && os2->panose[1] >= 2 && os2->panose[1] <= 10 ? FF_ROMAN : FF_SWISS;
  }
  ifi.jWinPitchAndFamily = static_cast<BYTE>(familyBits | (fixed ? FIXED_PITCH : VARIABLE_PITCH));
  ifi.usWinWeight = os2 != nullptr ? os2->usWeightClass : 400;
  ifi.flInfo = FM_INFO_TECH_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_1BPP | FM_INFO_RETURNS_OUTLINES |
               FM_INFO_RETURNS_BITMAPS | FM_INFO_RIGHT_HANDED | FM_INFO_NOT_CONTIGUOUS;
  if (fixed) ifi.flInfo |= FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH;
  // The OS/2 selection bits are the FM_SEL bits.
  ifi.fsSelection = static_cast<USHORT>(os2 != nullptr ? (os2->fsSelection & 0x7F) : FM_SEL_REGULAR);
  ifi.fsType = os2 != nullptr ? os2->fsType : 0;
  ifi.fwdUnitsPerEm = static_cast<FWORD>(face->units_per_EM);
  ifi.fwdLowestPPEm = head != nullptr ? static_cast<FWORD>(head->Lowest_Rec_PPEM) : 0;
  if (os2 != nullptr) {
    ifi.fwdWinAscender = static_cast<FWORD>(os2->usWinAscent);
    ifi.fwdWinDescender = static_cast<FWORD>(os2->usWinDescent);
    ifi.fwdTypoAscender = os2->sTypoAscender;
    ifi.fwdTypoDescender = os2->sTypoDescender;
    ifi.fwdTypoLineGap = os2->sTypoLineGap;
    ifi.fwdAveCharWidth = os2->xAvgCharWidth;
    ifi.fwdCapHeight = os2->version >= 2 ? os2->sCapHeight : 0;
    ifi.fwdXHeight = os2->version >= 2 ? os2->sxHeight : 0;
    ifi.fwdSubscriptXSize = os2->ySubscriptXSize;
    ifi.fwdSubscriptYSize = os2->ySubscriptYSize;
    ifi.fwdSubscriptXOffset = os2->ySubscriptXOffset;
    ifi.fwdSubscriptYOffset = os2->ySubscriptYOffset;
    ifi.fwdSuperscriptXSize = os2->ySuperscriptXSize;
    ifi.fwdSuperscriptYSize = os2->ySuperscriptYSize;
    ifi.fwdSuperscriptXOffset = os2->ySuperscriptXOffset;
    ifi.fwdSuperscriptYOffset = os2->ySuperscriptYOffset;
    ifi.fwdStrikeoutSize = os2->yStrikeoutSize;
    ifi.fwdStrikeoutPosition = os2->yStrikeoutPosition;
    ifi.wcFirstChar = os2->usFirstCharIndex;
    ifi.wcLastChar = os2->usLastCharIndex;
    ifi.wcDefaultChar = (os2->version >= 2 && os2->usDefaultChar != 0) ? os2->usDefaultChar : u'.';
    ifi.wcBreakChar = (os2->version >= 2 && os2->usBreakChar != 0) ? os2->usBreakChar : u' ';
    std::memcpy(ifi.achVendId, os2->achVendID, 4);
    std::memcpy(&ifi.panose, os2->panose, sizeof ifi.panose);
  }
  if (hhea != nullptr) {
    ifi.fwdMacAscender = hhea->Ascender;
    ifi.fwdMacDescender = hhea->Descender;
    ifi.fwdMacLineGap = hhea->Line_Gap;
    ifi.fwdMaxCharInc = static_cast<FWORD>(hhea->advance_Width_Max);
    ifi.ptlCaret = {hhea->caret_Slope_Run, hhea->caret_Slope_Rise};
  } else {
    ifi.ptlCaret = {0, 1};
  }
  if (post != nullptr) {
    ifi.fwdUnderscoreSize = post->underlineThickness;
    ifi.fwdUnderscorePosition = post->underlinePosition;
    ifi.lItalicAngle = static_cast<LONG>(std::lround(post->italicAngle / 65536.0 * 10));
  }
  // Faces whose OS/2 table predates the cap and x heights: the heights of 'H' and 'x' themselves.
  if (ifi.fwdCapHeight == 0) ifi.fwdCapHeight = GlyphTop(face, u'H');
  if (ifi.fwdXHeight == 0) ifi.fwdXHeight = GlyphTop(face, u'x');
  ifi.chFirstChar = static_cast<BYTE>(ifi.wcFirstChar > 0xFF ? 0xFF : ifi.wcFirstChar);
  ifi.chLastChar = static_cast<BYTE>(ifi.wcLastChar > 0xFF ? 0xFF : ifi.wcLastChar);
  ifi.chDefaultChar = static_cast<BYTE>(ifi.wcDefaultChar > 0xFF ? '.' : ifi.wcDefaultChar);
  ifi.chBreakChar = static_cast<BYTE>(ifi.wcBreakChar > 0xFF ? ' ' : ifi.wcBreakChar);
  ifi.ptlBaseline = {1, 0};
  ifi.ptlAspect = {1, 1};
  // Notional space has y up: the box's top is its greatest y.
  ifi.rclFontBox = {static_cast<LONG>(face->bbox.xMin), static_cast<LONG>(face->bbox.yMax),
                   static_cast<LONG>(face->bbox.xMax), static_cast<LONG>(face->bbox.yMin)};
  ifi.ulPanoseCulture = FM_PANOSE_CULTURE_LATIN;

  std::vector<BYTE> out(sizeof(IFIMETRICS));
  std::memcpy(out.data(), &ifi, sizeof ifi);
  out.insert(out.end(), names.begin(), names.end());
  return out;
}

// A notional point mapped into device space (pixels, y down).
void ToDevice(const FontData& f, double x, double y, double& dx, double& dy)
{
  dx = x * f.m[0] + y * f.m[2];
  dy = x * f.m[1] + y * f.m[3];
}

FIX Fix(double pixels)
{
  return static_cast<FIX>(std::lround(pixels * kFixScale));
}

// Loads a glyph's unscaled outline in the font's units (emboldened for a simulated bold); FreeType's lock is
// held. A borrowed glyph is scaled from its own face's em to the font's.
FT_GlyphSlot LoadOutline(FontData& f, HGLYPH hg)
{
  FT_UInt glyph = 0;
  double scale = 1.0;
  FT_Face face = GlyphFace(f, hg, glyph, scale);
  if (face == nullptr) return nullptr;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return nullptr;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
  if (scale != 1.0) {
    const auto fixed = static_cast<FT_Fixed>(std::lround(scale * 65536.0));
    FT_Matrix matrix{fixed, 0, 0, fixed};
    FT_Outline_Transform(&slot->outline, &matrix);
    slot->advance.x = static_cast<FT_Pos>(std::lround(static_cast<double>(slot->advance.x) * scale));
  }
  if (f.emboldened) FT_Outline_Embolden(&slot->outline, f.face->units_per_EM / 32);
  return slot;
}

// Outline decomposition into a path. A line is held back one step: the line that returns to the figure's start
// is dropped, since the figure is closed anyway.
struct PathSink {
  const FontData* font;
  PATHOBJ* path;
  double lastX;
  double lastY;
  bool open;
  bool ok;
  POINTFIX start;
  POINTFIX pending;
  bool hasPending;
};

void FlushLine(PathSink& s)
{
  if (s.hasPending) s.ok = s.ok && PATHOBJ_bPolyLineTo(s.path, &s.pending, 1);
  s.hasPending = false;
}

void CloseFigure(PathSink& s)
{
  if (!s.open) return;
  if (s.hasPending && s.pending.x == s.start.x && s.pending.y == s.start.y) s.hasPending = false;
  FlushLine(s);
  s.ok = s.ok && PATHOBJ_bCloseFigure(s.path);
  s.open = false;
}

POINTFIX DevicePoint(const PathSink& s, double x, double y)
{
  double dx = 0, dy = 0;
  ToDevice(*s.font, x, y, dx, dy);
  return POINTFIX{Fix(dx), Fix(dy)};
}

int SinkMove(const FT_Vector* to, void* user)
{
  auto& s = *static_cast<PathSink*>(user);
  CloseFigure(s);
  s.start = DevicePoint(s, to->x, to->y);
  s.ok = s.ok && PATHOBJ_bMoveTo(s.path, s.start);
  s.lastX = to->x;
  s.lastY = to->y;
  s.open = true;
  return 0;
}

int SinkLine(const FT_Vector* to, void* user)
{
  auto& s = *static_cast<PathSink*>(user);
  FlushLine(s);
  s.pending = DevicePoint(s, to->x, to->y);
  s.hasPending = true;
  s.lastX = to->x;
  s.lastY = to->y;
  return 0;
}

int SinkCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
  auto& s = *static_cast<PathSink*>(user);
  FlushLine(s);
  const POINTFIX p[3] = {DevicePoint(s, c1->x, c1->y), DevicePoint(s, c2->x, c2->y), DevicePoint(s, to->x, to->y)};
  s.ok = s.ok && PATHOBJ_bPolyBezierTo(s.path, p, 3);
  s.lastX = to->x;
  s.lastY = to->y;
  return 0;
}

// A quadratic segment as the cubic that draws the same curve.
int SinkConic(const FT_Vector* control, const FT_Vector* to, void* user)
{
  auto& s = *static_cast<PathSink*>(user);
  FlushLine(s);
  const double c1x = s.lastX + 2.0 / 3.0 * (control->x - s.lastX);
  const double c1y = s.lastY + 2.0 / 3.0 * (control->y - s.lastY);
  const double c2x = to->x + 2.0 / 3.0 * (control->x - to->x);
  const double c2y = to->y + 2.0 / 3.0 * (control->y - to->y);
  const POINTFIX p[3] = {DevicePoint(s, c1x, c1y), DevicePoint(s, c2x, c2y), DevicePoint(s, to->x, to->y)};
  s.ok = s.ok && PATHOBJ_bPolyBezierTo(s.path, p, 3);
  s.lastX = to->x;
  s.lastY = to->y;
  return 0;
}

// Metrics common to both modes, from the loaded glyph.
void FillMetrics(const FontData& f, FT_GlyphSlot slot, HGLYPH hg, GLYPHDATA& gd)
{
  const double advance = static_cast<double>(slot->advance.x);
  double ax = 0, ay = 0;
  ToDevice(f, advance, 0, ax, ay);
  const double baseScale = std::hypot(f.m[0], f.m[1]);
  const double sideScale = std::hypot(f.m[2], f.m[3]);
  FT_BBox box{};
  FT_Outline_Get_CBox(&slot->outline, &box);
  const bool empty = slot->outline.n_points == 0;
  gd.hg = hg;
  gd.fxD = Fix(std::hypot(ax, ay));
  gd.fxA = empty ? 0 : Fix(box.xMin * baseScale);
  gd.fxAB = empty ? 0 : Fix(box.xMax * baseScale);
  gd.fxInkTop = empty ? 0 : Fix(box.yMax * sideScale);
  gd.fxInkBottom = empty ? 0 : Fix(box.yMin * sideScale);
  // The increment in 28.4 in the high parts, its fraction below.
  gd.ptqD.x.QuadPart = static_cast<LONGLONG>(std::llround(ax * kFixScale * 4294967296.0));
  gd.ptqD.y.QuadPart = static_cast<LONGLONG>(std::llround(ay * kFixScale * 4294967296.0));
}

// The glyph's 1-bit bitmap as the engine hands it out; FreeType's lock is held and the glyph loaded.
bool RenderBits(const FontData& f, FT_GlyphSlot slot, GlyphEntry& e)
{
  FT_Outline& src = slot->outline;
  FT_Outline outline{};
  if (FT_Outline_New(g_ftLibrary, static_cast<FT_UInt>(src.n_points), src.n_contours, &outline) != 0) return false;
  FT_Outline_Copy(&src, &outline);
  // Into FreeType's raster space: 26.6 with y up, so the device's y is negated.
  for (int i = 0; i < outline.n_points; ++i) {
    double dx = 0, dy = 0;
    ToDevice(f, static_cast<double>(src.points[i].x), static_cast<double>(src.points[i].y), dx, dy);
    outline.points[i].x = static_cast<FT_Pos>(std::lround(dx * kFtScale));
    outline.points[i].y = static_cast<FT_Pos>(std::lround(-dy * kFtScale));
  }
  LONG left = 0, top = 0, width = 1, height = 1;
  if (outline.n_points != 0) {
    FT_BBox box{};
    FT_Outline_Get_CBox(&outline, &box);
    left = static_cast<LONG>(std::floor(box.xMin / kFtScale));
    const LONG bottomUp = static_cast<LONG>(std::floor(box.yMin / kFtScale));
    const LONG right = static_cast<LONG>(std::ceil(box.xMax / kFtScale));
    const LONG topUp = static_cast<LONG>(std::ceil(box.yMax / kFtScale));
    width = std::max<LONG>(1, right - left);
    height = std::max<LONG>(1, topUp - bottomUp);
    top = -topUp;
    FT_Outline_Translate(&outline, -left * 64, -bottomUp * 64);
  }
  const LONG pitch = (width + 7) / 8;
  const size_t dataBytes = static_cast<size_t>(pitch) * static_cast<size_t>(height);
  e.bits.assign(offsetof(GLYPHBITS, aj) + ((dataBytes + 3) & ~size_t{3}), 0);
  GLYPHBITS header{};
  header.ptlOrigin = {left, top};
  header.sizlBitmap = {width, height};
  std::memcpy(e.bits.data(), &header, offsetof(GLYPHBITS, aj));
  bool ok = true;
  if (outline.n_points != 0) {
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(height);
    bitmap.width = static_cast<unsigned>(width);
    bitmap.pitch = pitch;
    bitmap.buffer = e.bits.data() + offsetof(GLYPHBITS, aj);
    bitmap.num_grays = 2;
    bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
    ok = FT_Outline_Get_Bitmap(g_ftLibrary, &outline, &bitmap) == 0;
    e.data.rclInk = {left, top, left + width, top + height};
  }
  FT_Outline_Done(g_ftLibrary, &outline);
  e.def.pgb = reinterpret_cast<GLYPHBITS*>(e.bits.data());
  return ok;
}

bool BuildPath(const FontData& f, FT_GlyphSlot slot, GlyphEntry& e)
{
  PathSink sink{&f, EngCreatePath(), 0, 0, false, true, {}, {}, false};
  if (sink.path == nullptr) return false;
  const FT_Outline_Funcs funcs{SinkMove, SinkLine, SinkConic, SinkCubic, 0, 0};
  if (FT_Outline_Decompose(&slot->outline, &funcs, &sink) != 0) sink.ok = false;
  CloseFigure(sink);
  if (!sink.ok) {
    EngDeletePath(sink.path);
    return false;
  }
  e.path = sink.path;
  e.def.ppo = sink.path;
  RECTFX bounds{};
  PATHOBJ_vGetBounds(sink.path, &bounds);
  e.data.rclInk = {bounds.xLeft >> 4, bounds.yTop >> 4, (bounds.xRight + 15) >> 4, (bounds.yBottom + 15) >> 4};
  return true;
}

// The notional-to-device matrix of a LOGFONT for a face of `upem` units an em, and the em in the DC's units: a
// negative height is the em itself, a positive one the cell, 0 the default size.
double FontMatrix(const LOGFONTW& lf, double upem, double cell, double average, ULONG dpiY, bool shear,
                  const XFORML* world, double m[4])
{
  double em = 0;
  if (lf.lfHeight < 0) {
    em = -static_cast<double>(lf.lfHeight);
  } else if (lf.lfHeight > 0) {
    em = lf.lfHeight * upem / (cell > 0 ? cell : upem);
  } else {
    em = kDefaultPoints * dpiY / kPointsPerInch;
  }
  const double sy = em / upem;
  const double sx = (lf.lfWidth != 0 && average > 0) ? std::abs(lf.lfWidth) / average : sy;
  // Notional (y up) to the DC's space (y down), turned by the escapement, then through the world transform.
  const double angle = lf.lfEscapement / 10.0 * M_PI / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  m[0] = sx * c;
  m[1] = -sx * s;
  m[2] = -sy * s;
  m[3] = -sy * c;
  if (shear) {
    // A simulated italic shears notional x by y before the rest: [x y] -> [x + k y, y].
    m[2] += kItalicShear * m[0];
    m[3] += kItalicShear * m[1];
  }
  if (world != nullptr) {
    const XFORML& w = *world;
    const double r[4] = {m[0] * w.eM11 + m[1] * w.eM21, m[0] * w.eM12 + m[1] * w.eM22,
                         m[2] * w.eM11 + m[3] * w.eM21, m[2] * w.eM12 + m[3] * w.eM22};
    std::memcpy(m, r, sizeof r);
  }
  return em;
}

XFORMOBJ* MatrixXform(const double m[4])
{
  const XFORML xf{static_cast<FLOATL>(m[0]), static_cast<FLOATL>(m[1]), static_cast<FLOATL>(m[2]),
                  static_cast<FLOATL>(m[3]), 0, 0};
  return plat_CreateXform(&xf);
}

// The font object over its data, with the transform of the matrix and the fields every font has; on failure
// the data (and its face) are released.
EngFont* NewFont(std::unique_ptr<FontData>& data, const double m[4], double em, ULONG dpiX, ULONG dpiY,
                 double maxAdvanceUnits)
{
  std::memcpy(data->m, m, sizeof data->m);
  data->xform = MatrixXform(m);
  auto* font = new (std::nothrow) EngFont{};
  if (font == nullptr || data->xform == nullptr) {
    plat_DeleteXform(data->xform);
    if (data->face != nullptr) {
      std::lock_guard<std::mutex> guard(g_ftLock);
      FT_Done_Face(data->face);
    }
    delete font;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  FONTOBJ& o = font->obj;
  {
    std::lock_guard<std::mutex> guard(g_ftLock);
    o.iUniq = ++g_fontUniq;
  }
  o.cxMax = static_cast<ULONG>(std::ceil(maxAdvanceUnits * std::hypot(m[0], m[1])));
  o.sizLogResPpi = {static_cast<LONG>(dpiX), static_cast<LONG>(dpiY)};
  o.ulStyleSize = static_cast<ULONG>(std::lround(em * kPointsPerInch / dpiY));
  font->data = data.release();
  return font;
}

// Opens fontconfig's best match for the LOGFONT, and the faces after it that add characters, into the font data;
// the matched file in `file`. false with ERROR_FILE_NOT_FOUND when no face is found that FreeType can scale.
// FreeType's lock is not held.
bool OpenFace(const LOGFONTW& lf, FontData& data, std::string& file)
{
  int index = 0;
  const bool matched = MatchFace(lf, file, index, data.fallbacks);
  std::lock_guard<std::mutex> guard(g_ftLock);
  if (matched && EnsureLibrary() && FT_New_Face(g_ftLibrary, file.c_str(), index, &data.face) == 0) {
    if (data.face->units_per_EM != 0 && FT_IS_SCALABLE(data.face)) return true;
    FT_Done_Face(data.face);
  }
  data.face = nullptr;
  ReleaseFallbacks(data.fallbacks);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return false;
}

// The system's face for a device font, made on first use: fontconfig's match for the font's LOGFONT, scaled so
// that its em is the device face's em, emboldened or slanted as the LOGFONT asks and the face is not; null when
// there is none. FreeType's lock is not held.
FontData* SystemFace(FontData& device)
{
  std::call_once(device.systemOnce, [&device] {
    auto data = std::make_unique<FontData>();
    std::string file;
    if (!OpenFace(device.logfont, *data, file)) return;
    const auto* ifi = reinterpret_cast<const IFIMETRICS*>(device.ifi.data());
    const double scale = static_cast<double>(ifi->fwdUnitsPerEm) / data->face->units_per_EM;
    for (int i = 0; i < 4; ++i) data->m[i] = device.m[i] * scale;
    if (device.logfont.lfItalic != 0 && (data->face->style_flags & FT_STYLE_FLAG_ITALIC) == 0) {
      // Notional x sheared by y first: [x y] -> [x + k y, y].
      data->m[2] += kItalicShear * data->m[0];
      data->m[3] += kItalicShear * data->m[1];
    }
    data->emboldened = device.logfont.lfWeight >= kBoldWeight && (data->face->style_flags & FT_STYLE_FLAG_BOLD) == 0;
    device.system = std::move(data);
  });
  return device.system.get();
}

// The character a device font's glyph handle stands for: the lacked character a flagged handle carries, else the
// first character of the driver's glyph set that has the handle.
bool DeviceCharacter(const FontData& f, HGLYPH hg, char32_t& c)
{
  if ((hg & kLackedCharacter) != 0) {
    c = static_cast<char32_t>(hg & kCharacterMask);
    return true;
  }
  for (const DeviceRun& run : f.deviceRuns) {
    const auto at = std::find(run.handles.begin(), run.handles.end(), hg);
    if (at != run.handles.end()) {
      c = static_cast<char32_t>(run.low + (at - run.handles.begin()));
      return true;
    }
  }
  return false;
}

// The handle a device face's glyph set gives a character; false when the set lacks it (a driver's set names
// characters of the BMP only).
bool FindDeviceHandle(const FontData& f, char32_t c, HGLYPH& hg)
{
  if (c > 0xFFFF) return false;
  const auto after = std::upper_bound(f.deviceRuns.begin(), f.deviceRuns.end(), static_cast<WCHAR>(c),
                                      [](WCHAR v, const DeviceRun& r) { return v < r.low; });
  if (after == f.deviceRuns.begin()) return false;
  const DeviceRun& run = *(after - 1);
  const size_t at = static_cast<size_t>(c - run.low);
  if (at >= run.handles.size()) return false;
  hg = run.handles[at];
  return true;
}

// A copy of the driver's glyph set (the driver keeps its own for as long as it likes); false for a set that is
// missing or does not hold together.
bool CopyGlyphSet(const FD_GLYPHSET* set, std::vector<DeviceRun>& runs)
{
  if (set == nullptr || set->cRuns == 0) return false;
  runs.reserve(set->cRuns);
  for (ULONG i = 0; i < set->cRuns; ++i) {
    const WCRUN& r = set->awcrun[i];
    if (r.cGlyphs == 0) continue;
    if (r.phg == nullptr || static_cast<ULONG>(r.wcLow) + r.cGlyphs > 0x10000 ||
        (!runs.empty() && r.wcLow < runs.back().low + runs.back().handles.size())) {
      return false;  // runs out of order or overlapping cannot be searched
    }
    runs.push_back(DeviceRun{r.wcLow, std::vector<HGLYPH>(r.phg, r.phg + r.cGlyphs)});
  }
  return !runs.empty();
}

}  // namespace

WINBASEAPI FONTOBJ* plat_CreateFont(const LOGFONTW* plf, ULONG dpiX, ULONG dpiY, const XFORML* pxfWorld)
{
  if (plf == nullptr || dpiX == 0 || dpiY == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string file;
  auto data = std::make_unique<FontData>();
  if (!OpenFace(*plf, *data, file)) return nullptr;
  {
    std::lock_guard<std::mutex> guard(g_ftLock);
    size_t n = 0;
    while (n < LF_FACESIZE && plf->lfFaceName[n] != 0) ++n;
    data->ifi = BuildIfiMetrics(data->face, utf_ToUtf8Lenient(std::u16string_view(plf->lfFaceName, n)));
  }
  FT_Face face = data->face;
  const double upem = face->units_per_EM;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));

  const double cell = os2 != nullptr ? double(os2->usWinAscent) + double(os2->usWinDescent) : upem;
  const double average = os2 != nullptr ? double(os2->xAvgCharWidth) : 0;
  FLONG simulations = 0;
  const bool faceItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  const bool faceBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  if (plf->lfItalic && !faceItalic) simulations |= FO_SIM_ITALIC;
  if (plf->lfWeight >= kBoldWeight && !faceBold) {
    simulations |= FO_SIM_BOLD;
    data->emboldened = true;
  }
  double m[4] = {};
  const double em = FontMatrix(*plf, upem, cell, average, dpiY, (simulations & FO_SIM_ITALIC) != 0, pxfWorld, m);
  const double maxAdvance = face->max_advance_width > 0 ? face->max_advance_width : upem;
  EngFont* font = NewFont(data, m, em, dpiX, dpiY, maxAdvance);
  if (font == nullptr) return nullptr;
  FONTOBJ& o = font->obj;
  o.flFontType = FO_TYPE_TRUETYPE | simulations;
  o.iTTUniq = o.iUniq;
  o.iFile = static_cast<ULONG_PTR>(std::hash<std::string>{}(file) | 1u);
  return &font->obj;
}

WINBASEAPI void plat_DeleteFont(FONTOBJ* pfo)
{
  EngFont* font = FontOf(pfo);
  if (font == nullptr) return;
  plat_DeleteXform(font->data->xform);
  font->data->glyphs.clear();
  {
    std::lock_guard<std::mutex> guard(g_ftLock);
    ReleaseFaces(*font->data);
  }
  delete font->data;
  delete font;
}

WINBASEAPI IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo)
{
  EngFont* font = FontOf(pfo);
  if (font == nullptr) return nullptr;
  return reinterpret_cast<IFIMETRICS*>(font->data->ifi.data());
}

WINBASEAPI XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo)
{
  EngFont* font = FontOf(pfo);
  return font != nullptr ? font->data->xform : nullptr;
}

WINBASEAPI ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph)
{
  EngFont* font = FontOf(pfo);
  if (font == nullptr || cGlyph != 1 || phg == nullptr || ppvGlyph == nullptr || *phg == HGLYPH_INVALID ||
      (iMode != FO_GLYPHBITS && iMode != FO_PATHOBJ)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  FontData& f = *font->data;
  // A device font's glyph comes from the system's face for its character (the device draws its own glyphs, but
  // a driver may not print every character with them).
  FontData* from = &f;
  char32_t character = 0;
  if (f.face == nullptr && (!DeviceCharacter(f, *phg, character) || (from = SystemFace(f)) == nullptr)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  const auto key = std::make_pair(iMode, *phg);
  std::lock_guard<std::mutex> guard(g_ftLock);
  auto it = f.glyphs.find(key);
  if (it == f.glyphs.end()) {
    auto entry = std::make_unique<GlyphEntry>();
    const HGLYPH glyph = from == &f ? *phg : GlyphHandle(*from, character);
    FT_GlyphSlot slot = glyph != 0 || from == &f ? LoadOutline(*from, glyph) : nullptr;
    if (slot == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    FillMetrics(*from, slot, *phg, entry->data);
    const bool ok = iMode == FO_GLYPHBITS ? RenderBits(*from, slot, *entry) : BuildPath(*from, slot, *entry);
    if (!ok) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    entry->data.gdf = entry->def;
    it = f.glyphs.emplace(key, std::move(entry)).first;
  }
  *ppvGlyph = &it->second->data;
  return 1;
}

WINBASEAPI BOOL plat_GetGlyphHandles(FONTOBJ* pfo, const WCHAR* text, ULONG count, HGLYPH* phg)
{
  EngFont* font = FontOf(pfo);
  if (font == nullptr || (count != 0 && (text == nullptr || phg == nullptr))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FontData& f = *font->data;
  for (ULONG i = 0; i < count; ++i) {
    // A surrogate pair is one character: its glyph goes with its first unit, its second unit has none.
    const bool pair = i + 1 < count && IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1]);
    const char32_t c = pair ? PairCodePoint(text[i], text[i + 1]) : text[i];
    if (pair) phg[i + 1] = HGLYPH_INVALID;
    if (f.face != nullptr) {
      std::lock_guard<std::mutex> guard(g_ftLock);
      phg[i] = GlyphHandle(f, c);
    } else if (!FindDeviceHandle(f, c, phg[i])) {
      // A device font's glyph handles are the ones its driver's glyph set gives the characters. A character the
      // set lacks is drawn from the system's face when that has it (its handle the flagged character), else it
      // takes the face's default character.
      phg[i] = f.deviceDefault;
      if (FontData* system = SystemFace(f)) {
        std::lock_guard<std::mutex> guard(g_ftLock);
        if (GlyphHandle(*system, c) != 0) phg[i] = kLackedCharacter | c;
      }
    }
    if (pair) ++i;
  }
  return TRUE;
}

namespace {

// The advance of a glyph of an engine face in 28.4, read from the face's metrics without loading the outline
// (the unscaled advance an outline load gives, at a fraction of its cost: text measures every glyph it draws);
// false when the face cannot give it. FreeType's lock is held.
bool FaceAdvance(const FontData& f, HGLYPH hg, POINTFIX& advance)
{
  FT_UInt glyph = 0;
  double scale = 1.0;
  FT_Face face = GlyphFace(f, hg, glyph, scale);
  FT_Fixed units = 0;
  if (face == nullptr || FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING, &units) != 0) {
    return false;
  }
  double ax = 0, ay = 0;
  ToDevice(f, static_cast<double>(units) * scale, 0, ax, ay);
  advance = {Fix(ax), Fix(ay)};
  return true;
}

// A device font's advances from its driver (DrvQueryAdvanceWidths: 28.4 widths along the baseline), turned
// along the baseline's direction; the characters its glyph set lacks advance as the system's face has them.
BOOL DeviceAdvances(EngFont* font, const HGLYPH* phg, ULONG count, POINTFIX* advances)
{
  FontData& f = *font->data;
  std::vector<HGLYPH> handles;
  std::vector<ULONG> at;  // where each handle asked of the driver goes
  for (ULONG i = 0; i < count; ++i) {
    if (phg[i] == HGLYPH_INVALID) {
      advances[i] = {0, 0};  // the second unit of a surrogate pair
      continue;
    }
    if ((phg[i] & kLackedCharacter) != 0) {
      FontData* system = SystemFace(f);
      std::lock_guard<std::mutex> guard(g_ftLock);
      const HGLYPH glyph = system != nullptr ? GlyphHandle(*system, static_cast<char32_t>(phg[i] & kCharacterMask)) : 0;
      if (glyph == 0 || !FaceAdvance(*system, glyph, advances[i])) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      continue;
    }
    handles.push_back(phg[i]);
    at.push_back(i);
  }
  if (handles.empty()) return TRUE;
  PLAT_DRIVER* driver = plat_GetDeviceDriver(f.device);
  auto widths = eng_FunctionAs<PFN_DrvQueryAdvanceWidths>(plat_GetDriverFunction(driver, INDEX_DrvQueryAdvanceWidths));
  if (widths == nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::vector<USHORT> out(handles.size());
  plat_EnterDevice(f.device);
  const BOOL ok = widths(plat_GetDevicePdev(f.device), &font->obj, QAW_GETWIDTHS, handles.data(), out.data(),
                         static_cast<ULONG>(handles.size()));
  plat_LeaveDevice(f.device);
  if (!ok) return FALSE;
  const double length = std::hypot(f.m[0], f.m[1]);
  const double ux = length > 0 ? f.m[0] / length : 1, uy = length > 0 ? f.m[1] / length : 0;
  for (size_t k = 0; k < handles.size(); ++k) {
    advances[at[k]] = {static_cast<FIX>(std::lround(out[k] * ux)), static_cast<FIX>(std::lround(out[k] * uy))};
  }
  return TRUE;
}

// The simulations a device face is realised with: bold for a heavy weight and italic for a slant the face does
// not have itself, each only when the driver offers that simulation in the face's IFIMETRICS (the printer then
// draws it; the font transform stays upright).
FLONG DeviceSimulations(const LOGFONTW& lf, const IFIMETRICS& ifi)
{
  if (ifi.dpFontSim <= 0 || static_cast<ULONG>(ifi.dpFontSim) + sizeof(FONTSIM) > ifi.cjThis) return 0;
  FONTSIM sim;
  std::memcpy(&sim, reinterpret_cast<const BYTE*>(&ifi) + ifi.dpFontSim, sizeof sim);
  const bool bold = lf.lfWeight >= kBoldWeight && (ifi.fsSelection & FM_SEL_BOLD) == 0;
  const bool italic = lf.lfItalic != 0 && (ifi.fsSelection & FM_SEL_ITALIC) == 0;
  const PTRDIFF offered = bold && italic ? sim.dpBoldItalic : bold ? sim.dpBold : italic ? sim.dpItalic : 0;
  if (offered == 0) return 0;
  return (bold ? FO_SIM_BOLD : 0) | (italic ? FO_SIM_ITALIC : 0);
}

}  // namespace

WINBASEAPI FONTOBJ* plat_CreateDeviceFont(HDEV hdev, ULONG iFace, const LOGFONTW* plf, ULONG dpiX, ULONG dpiY,
                                          const XFORML* pxfWorld)
{
  PLAT_DRIVER* driver = plat_GetDeviceDriver(hdev);
  auto query = eng_FunctionAs<PFN_DrvQueryFont>(plat_GetDriverFunction(driver, INDEX_DrvQueryFont));
  if (query == nullptr || plf == nullptr || iFace == 0 || dpiX == 0 || dpiY == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ULONG_PTR id = 0;
  plat_EnterDevice(hdev);
  const IFIMETRICS* ifi = query(plat_GetDevicePdev(hdev), 0, iFace, &id);
  plat_LeaveDevice(hdev);
  if (ifi == nullptr || ifi->cjThis < sizeof(IFIMETRICS) || ifi->fwdUnitsPerEm <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto data = std::make_unique<FontData>();
  data->device = hdev;
  // A copy of the driver's record: the font does not depend on how long the driver keeps its own.
  const auto* bytes = reinterpret_cast<const BYTE*>(ifi);
  data->ifi.assign(bytes, bytes + ifi->cjThis);
  // The system's face for characters the face lacks is asked for in the face's character set.
  data->logfont = *plf;
  data->logfont.lfCharSet = ifi->jWinCharSet;
  // The face's characters and their glyph handles come from the driver's glyph set, as the system asks for it.
  auto tree = eng_FunctionAs<PFN_DrvQueryFontTree>(plat_GetDriverFunction(driver, INDEX_DrvQueryFontTree));
  if (tree != nullptr) {
    ULONG_PTR treeId = 0;
    plat_EnterDevice(hdev);
    const auto* set = static_cast<const FD_GLYPHSET*>(tree(plat_GetDevicePdev(hdev), 0, iFace, QFT_GLYPHSET, &treeId));
    const bool copied = CopyGlyphSet(set, data->deviceRuns);
    plat_LeaveDevice(hdev);
    if (!copied) data->deviceRuns.clear();
  }
  if (data->deviceRuns.empty()) {
    // A face whose characters the driver does not name cannot be printed by the device: the system's face
    // for the LOGFONT draws the text instead.
    return plat_CreateFont(plf, dpiX, dpiY, pxfWorld);
  }
  const auto* copy = reinterpret_cast<const IFIMETRICS*>(data->ifi.data());
  if (!FindDeviceHandle(*data, copy->wcDefaultChar, data->deviceDefault) &&
      !FindDeviceHandle(*data, copy->wcBreakChar, data->deviceDefault)) {
    data->deviceDefault = data->deviceRuns.front().handles.front();
  }
  const double upem = copy->fwdUnitsPerEm;
  double m[4] = {};
  const double em = FontMatrix(*plf, upem, double(copy->fwdWinAscender) + double(copy->fwdWinDescender),
                               copy->fwdAveCharWidth, dpiY, false, pxfWorld, m);
  const FLONG simulations = DeviceSimulations(*plf, *copy);
  EngFont* font = NewFont(data, m, em, dpiX, dpiY, copy->fwdMaxCharInc);
  if (font == nullptr) return nullptr;
  FONTOBJ& o = font->obj;
  o.iFace = iFace;
  o.flFontType = FO_TYPE_DEVICE | simulations;
  return &font->obj;
}

WINBASEAPI BOOL plat_GetGlyphAdvances(FONTOBJ* pfo, const HGLYPH* phg, ULONG count, POINTFIX* advances)
{
  EngFont* font = FontOf(pfo);
  if (font == nullptr || (count != 0 && (phg == nullptr || advances == nullptr))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FontData& f = *font->data;
  if (f.face == nullptr) return DeviceAdvances(font, phg, count, advances);
  std::lock_guard<std::mutex> guard(g_ftLock);
  for (ULONG i = 0; i < count; ++i) {
    if (phg[i] == HGLYPH_INVALID) {
      advances[i] = {0, 0};  // the second unit of a surrogate pair
      continue;
    }
    if (!FaceAdvance(f, phg[i], advances[i])) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  return TRUE;
}
