// The PDEV's device fonts: the list of the model's type-11 records, the device font records with their
// IFIMETRICS, widths and kerning pairs, the name records of the substitution, the device font id and the
// default font.
#include "render/draw/font_device.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "render/draw/font_metrics_layout.h"
#include "render/pipeline/job_plan.h"
#include "render/pipeline/render_pdev.h"
#include "settings/model_db.h"
#include "win/ddi_services.h"
#include "win/fonts.h"
#include "win/memory.h"
#include "win/text.h"

namespace {

constexpr WORD kTypeDeviceFont = 11;
constexpr WORD kSettingDefaultFontId = 384;
constexpr LONG kDefaultPoints = 10;
constexpr LONG kPointsPerInch = 72;
constexpr LONG kDefaultWeight = 400;
constexpr LONG kWeightMax = 1000;
constexpr FWORD kUnitsPerEm = 1000;
constexpr USHORT kFsTypeEditable = 2;
constexpr BYTE kPanoseFixedProportion = 9;
// This is the same step of 300 that the style ids add as 48 in their weight digit, three hundreds
// in bits 4-7.
constexpr WORD kBoldExtraWeight = 300;
constexpr BYTE kShiftJisBreak = 0x20;
// The default character in the face's own code page; the wide value below is the same half-width
// character in Unicode, so the two must change together.
constexpr BYTE kShiftJisDefault = 0xA5;
constexpr WCHAR kShiftJisDefaultWide = 0xFF65;
constexpr WCHAR kShiftJisLastWide = 0xFFE5;
constexpr UINT kWideFormsCodePage = 1252;
constexpr size_t kAlign = 8;

// Adding 7 and clearing the low three bits rounds up: 13 becomes 16 and 16 stays 16. The mask
// works only while kAlign is a power of two.
size_t AlignUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

bool IsDoubleByte(BYTE charset)
{
  // Any other charset counts as single-byte. The answer decides both whether FillWidths halves a
  // fixed width and which fixed-pitch flags BuildIfi sets.
  return charset == kCharsetShiftJis || charset == kCharsetHangul || charset == kCharsetGb2312 ||
         charset == kCharsetBig5;
}

// The record's metrics block: the font data after its lead; null when the data is shorter than the lead.
const BYTE* MetricsBlock(const ModelRecord* record, DWORD* size)
{
  const BYTE* data = nullptr;
  DWORD bytes = 0;
  // On failure *size is left as it was, so callers set it to 0 beforehand. The pointer handed back
  // lies inside the record's data and is not a copy.
  if (mdb_GetFontData(record, &data, &bytes) != MDB_OK || data == nullptr || bytes < fontfmt::kLeadBytes) {
    return nullptr;
  }
  *size = bytes - fontfmt::kLeadBytes;
  return data + fontfmt::kLeadBytes;
}

// ANSI text of the font's charset to UTF-16, at most `room` characters (cut, terminated).
void ToWide(const char* text, LONG length, BYTE charset, WCHAR* out, DWORD room)
{
  // `out` must hold room + 1 characters, since the terminator goes behind the last one kept. Every
  // early return and every failed conversion leaves an empty string.
  out[0] = 0;
  if (text == nullptr || length <= 0) return;
  std::vector<WCHAR> wide(static_cast<size_t>(length) + 1);
  UINT cp = font_CodePageOfCharset(charset);
  // CP_SYMBOL would move the bytes into the private use range around U+F000, which is no use for a
  // readable name, so names of symbol faces go through the system's code page.
  if (cp == CP_SYMBOL) cp = CP_ACP;
  const int n = MultiByteToWideChar(cp, 0, text, length, wide.data(), length);
  // With an explicit length MultiByteToWideChar writes no terminator, so the count it returns is
  // what limits the copy; a failure returns 0 and gives an empty name.
  const DWORD kept = std::min<DWORD>(n > 0 ? static_cast<DWORD>(n) : 0, room);
  std::memcpy(out, wide.data(), kept * sizeof(WCHAR));
  out[kept] = 0;
}

DWORD WideLength(const WCHAR* text)
{
  DWORD n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// The families installed on the system, gathered once per list.
int CALLBACK CollectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM param)
{
  auto* families = reinterpret_cast<std::vector<std::u16string>*>(param);
  families->emplace_back(font->lfFaceName);
  // A non-zero answer keeps the enumeration going; 0 would end it at the first family.
  return 1;
}

std::vector<std::u16string> InstalledFamilies()
{
  std::vector<std::u16string> families;
  (void)EnumFontFamiliesW(nullptr, nullptr, &CollectFamily, reinterpret_cast<LPARAM>(&families));
  return families;
}

// The face name (the first of the two metrics names) of a type-11 record, as ANSI text.
std::string AnsiFaceName(const ModelRecord* record)
{
  DWORD size = 0;
  const BYTE* block = MetricsBlock(record, &size);
  FontMetricsReader reader;
  // A record without a readable metrics block gets an empty face instead of ending the walk, so it
  // is still counted and compared like the others.
  if (block == nullptr) return {};
  (void)font_OpenMetrics(block, &reader, size);
  const char* name = nullptr;
  const LONG length = font_MetricsText(&reader, reader.namesOffset, &name);
  return length > 0 ? std::string(name, static_cast<size_t>(length)) : std::string();
}

// Walks the type-11 records from 1 until the database has no more, telling for each whether it is offered.
template <typename Visit>
int WalkRecords(ModelDatabase* model, ModelDatabase* linked, Visit visit)
{
  // A record is offered when its face differs from that of the record just before it and no
  // installed family bears its name. Faces A, A, B offer records 1 and 3; A, B, A offer all three,
  // because only neighbours are compared. Answers 1 at the end of the records, 0 on a database
  // error or when `visit` answers false.
  const std::vector<std::u16string> families = InstalledFamilies();
  std::string previous;
  // The counter is wider than the WORD it is passed as; a WORD would wrap from 0xFFFF to 0 and the
  // condition would always hold.
  for (DWORD n = 1; n <= 0xFFFF; ++n) {
    ModelRecord* record = nullptr;
    const int status = mdb_GetRecordAt(MDB_FULL, model, linked, kTypeDeviceFont, static_cast<WORD>(n), &record);
    if (status == MDB_NOT_FOUND) return 1;
    if (status != MDB_OK || record == nullptr) return 0;
    const std::string face = AnsiFaceName(record);
    // The first record needs its own test: `previous` starts empty, so a first record with an
    // empty face would otherwise look like a repeat.
    bool offered = n == 1 || face != previous;
    // The installed families are compared, without regard to case, with the record's database
    // name, not with the ANSI face from its metrics.
    const WCHAR* wide = mdb_RecordName(record);
    for (const std::u16string& family : families) {
      if (offered && wide != nullptr && lstrcmpiW(wide, family.c_str()) == 0) offered = false;
    }
    // The face is remembered even when the record was not offered, so further records of a face
    // hidden by an installed family stay hidden too.
    previous = face;
    // Released before the visit, so `visit` gets only the number and has to read the record again
    // if it wants the contents. The name in `wide` is no longer valid from here on.
    mdb_FreeRecord(&record, MDB_TYPE_OWN);
    if (!visit(static_cast<WORD>(n), offered)) return 0;
  }
  return 1;
}

// ---- IFIMETRICS --------------------------------------------------------------------------------------------

// What the IFIMETRICS is built from.
struct FaceValues {
  // Filled by ReadFace in one go, then read by FillWidths and BuildIfi, so neither of them has to
  // go back to the record for these values.
  BYTE charset;
  BYTE pitchAndFamily;
  WORD weight;
  BYTE flags;
  // This offset and the next count from the font's first code, not from 0: with a first code of
  // 32, an offset of 14 means code 46.
  BYTE defaultOffset;
  BYTE breakOffset;
  // Vertical positions from which BuildIfi derives ascent, descent and line gap; p is the ascent
  // as it stands.
  SHORT p, q, r;
  SHORT averageWidth;
  SHORT maximumWidth;
  SHORT metrics[fontfmt::kMbValues];
  WCHAR face[kFaceNameChars + 1];
  WCHAR family[kFaceNameChars + 1];
};

// The terminator is counted before rounding up to 4: a name of four characters takes 10 bytes and
// is given 12, an empty one takes 2 and is given 4.
DWORD NameBytes(const WCHAR* name) { return ((WideLength(name) + 1) * sizeof(WCHAR) + 3) & ~DWORD{3}; }

constexpr DWORD kSimulationBytes = sizeof(FONTSIM) + 3 * sizeof(FONTDIFF);

// The fixed part, the two names (each padded to 4 bytes) and the simulations right after them: FONTSIM and
// FONTDIFF hold nothing wider than 4 bytes.
DWORD IfiBytes(const FaceValues& v)
{
  // font_BuildFontRecord reserves this many bytes and BuildIfi works out the same offsets by
  // itself. A change to the layout has to be made in both, or BuildIfi writes beyond its part of
  // the record.
  return sizeof(IFIMETRICS) + NameBytes(v.face) + NameBytes(v.family) + kSimulationBytes;
}

WCHAR WideOf(BYTE code)
{
  char c = static_cast<char>(code);
  WCHAR w = 0;
  // A code that does not convert stands for itself, so the caller always gets some character.
  return MultiByteToWideChar(kWideFormsCodePage, 0, &c, 1, &w, 1) == 1 ? w : code;
}

void BuildIfi(const FaceValues& v, const FontMetricsReader& reader, const WORD* widths, DWORD kerningCount, BYTE* out)
{
  // `out` must have IfiBytes(v) bytes, already zeroed: the names are copied without their
  // terminators and the padding is never written. The structure is put together locally and copied
  // at the end, and `widths` serves only for the average.
  IFIMETRICS ifi{};
  // In the record a zero low nibble means fixed pitch and anything else variable; the IFIMETRICS
  // gets an explicit value for either.
  const bool fixed = (v.pitchAndFamily & 0x0F) == 0;
  const DWORD faceAt = sizeof(IFIMETRICS);
  const DWORD familyAt = faceAt + NameBytes(v.face);
  const DWORD simAt = familyAt + NameBytes(v.family);
  ifi.cjThis = simAt + kSimulationBytes;
  ifi.dpwszFaceName = faceAt;
  ifi.dpwszFamilyName = familyAt;
  ifi.dpwszStyleName = familyAt + WideLength(v.family) * sizeof(WCHAR);  // the family's terminator: empty
  ifi.dpwszUniqueName = ifi.dpwszStyleName;
  ifi.dpFontSim = simAt;
  ifi.jWinCharSet = v.charset;
  ifi.jWinPitchAndFamily = static_cast<BYTE>((v.pitchAndFamily & kFamilyMask) | (fixed ? kPitchFixed : kPitchVariable));
  // A weight of 0 or above 1000 is taken as 400; 1000 itself is kept.
  ifi.usWinWeight = v.weight == 0 || v.weight > kWeightMax ? kDefaultWeight : v.weight;
  ifi.flInfo = FM_INFO_RIGHT_HANDED | FM_INFO_NOT_CONTIGUOUS | FM_INFO_ARB_XFORMS;
  if (fixed) {
    // A fixed double-byte face still has two widths, half and full, so it must not be declared as
    // having one constant width.
    ifi.flInfo |= IsDoubleByte(v.charset) ? FM_INFO_OPTICALLY_FIXED_PITCH | FM_INFO_DBCS_FIXED_PITCH
                                          : FM_INFO_OPTICALLY_FIXED_PITCH | FM_INFO_CONSTANT_WIDTH;
  }
  if ((v.flags & fontfmt::kFlagStrikeout) != 0) ifi.fsSelection |= FM_SEL_STRIKEOUT;
  if ((v.flags & fontfmt::kFlagUnderline) != 0) ifi.fsSelection |= FM_SEL_UNDERSCORE;
  ifi.fsType = kFsTypeEditable;
  ifi.fwdUnitsPerEm = kUnitsPerEm;
  // With p = 800, q = 0 and r = 50 the descent is 0 - 800 + 1000 = 200 and the gap 50. The Win
  // descender is stored positive, the Mac and Typo ones negative.
  const LONG descent = static_cast<LONG>(v.q) - v.p + kUnitsPerEm;
  // A line bottom above the cell bottom would make the gap negative; it becomes 0.
  const LONG gap = std::max<LONG>(0, static_cast<LONG>(v.r) - v.q);
  ifi.fwdWinAscender = v.p;
  ifi.fwdWinDescender = static_cast<FWORD>(descent);
  ifi.fwdMacAscender = ifi.fwdTypoAscender = v.p;
  ifi.fwdMacDescender = ifi.fwdTypoDescender = static_cast<FWORD>(-descent);
  ifi.fwdMacLineGap = ifi.fwdTypoLineGap = static_cast<FWORD>(gap);
  LONG average = v.averageWidth;
  // Without a stored average, take the mean of the widths from the first to the last code, rounded
  // to nearest: 500 and 501 give (1001 + 1) / 2 = 501. If the last code lies below the first, the
  // loop does not run and the average is 0.
  if (average == 0) {
    LONG sum = 0;
    const LONG n = static_cast<LONG>(reader.lastCode) - reader.firstCode + 1;
    for (DWORD c = reader.firstCode; c <= reader.lastCode; ++c) sum += widths[c];
    average = n > 0 ? (sum + n / 2) / n : 0;
  }
  ifi.fwdAveCharWidth = static_cast<FWORD>(average);
  // The maximum is never reported below the average, even when the record stores a smaller one or
  // 0.
  ifi.fwdMaxCharInc = static_cast<FWORD>(std::max<LONG>(v.maximumWidth, average));
  ifi.fwdCapHeight = v.metrics[fontfmt::kMbCapHeight];
  ifi.fwdXHeight = v.metrics[fontfmt::kMbXHeight];
  ifi.fwdSubscriptXSize = v.metrics[fontfmt::kMbSubscriptXSize];
  ifi.fwdSubscriptYSize = v.metrics[fontfmt::kMbSubscriptYSize];
  ifi.fwdSubscriptXOffset = v.metrics[fontfmt::kMbSubscriptXOffset];
  ifi.fwdSubscriptYOffset = v.metrics[fontfmt::kMbSubscriptYOffset];
  ifi.fwdSuperscriptXSize = v.metrics[fontfmt::kMbSuperscriptXSize];
  ifi.fwdSuperscriptYSize = v.metrics[fontfmt::kMbSuperscriptYSize];
  ifi.fwdSuperscriptXOffset = v.metrics[fontfmt::kMbSuperscriptXOffset];
  ifi.fwdSuperscriptYOffset = v.metrics[fontfmt::kMbSuperscriptYOffset];
  ifi.fwdUnderscoreSize = v.metrics[fontfmt::kMbUnderscoreSize];
  ifi.fwdUnderscorePosition = v.metrics[fontfmt::kMbUnderscorePosition];
  ifi.fwdStrikeoutSize = v.metrics[fontfmt::kMbStrikeoutSize];
  ifi.fwdStrikeoutPosition = v.metrics[fontfmt::kMbStrikeoutPosition];
  ifi.chFirstChar = reader.firstCode;
  ifi.chLastChar = reader.lastCode;
  // For Shift-JIS the default and break characters and the wide range are constants; the record's
  // two offsets are not used for them.
  if (v.charset == kCharsetShiftJis) {
    ifi.chBreakChar = kShiftJisBreak;
    ifi.chDefaultChar = kShiftJisDefault;
    ifi.wcBreakChar = kShiftJisBreak;
    ifi.wcDefaultChar = kShiftJisDefaultWide;
    ifi.wcFirstChar = 0;
    ifi.wcLastChar = kShiftJisLastWide;
  } else {
    ifi.chDefaultChar = static_cast<BYTE>(reader.firstCode + v.defaultOffset);
    ifi.chBreakChar = static_cast<BYTE>(reader.firstCode + v.breakOffset);
    ifi.wcDefaultChar = WideOf(ifi.chDefaultChar);
    ifi.wcBreakChar = WideOf(ifi.chBreakChar);
    // Wide values do not follow the order of the byte codes: in code page 1252 code 0x99 is U+2122
    // while 0xFF is U+00FF. The ends of the range therefore come from looking at all 256 codes,
    // all of which FillWidths gives a width.
    WCHAR low = 0xFFFF, high = 0;
    for (DWORD c = 0; c < kDeviceFontWidths; ++c) {
      const WCHAR w = WideOf(static_cast<BYTE>(c));
      low = std::min(low, w);
      high = std::max(high, w);
    }
    ifi.wcFirstChar = low;
    ifi.wcLastChar = high;
  }
  ifi.ptlBaseline = {1, 0};
  ifi.ptlAspect = {1, 1};
  ifi.ptlCaret = {0, 1};
  // Left, top, right, bottom with y upwards, hence the ascender as top and the negated descender
  // as bottom.
  ifi.rclFontBox = {0, ifi.fwdWinAscender, ifi.fwdMaxCharInc, -ifi.fwdWinDescender};
  std::memcpy(ifi.achVendId, "Unkn", 4);
  ifi.cKerningPairs = kerningCount;
  // Weight 400 gives 5, 700 gives 8 and 1000 gives 11. The bold simulation below uses the same
  // formula, so the two must stay in step.
  ifi.panose.bWeight = static_cast<BYTE>(ifi.usWinWeight / 100 + 1);
  if (fixed) ifi.panose.bProportion = kPanoseFixedProportion;
  std::memcpy(out, &ifi, sizeof ifi);
  std::memcpy(out + faceAt, v.face, WideLength(v.face) * sizeof(WCHAR));
  std::memcpy(out + familyAt, v.family, WideLength(v.family) * sizeof(WCHAR));

  // Simulations: offsets from the start of the FONTSIM block.
  FONTSIM sim{};
  sim.dpBold = sizeof(FONTSIM);
  sim.dpItalic = sizeof(FONTSIM) + sizeof(FONTDIFF);
  sim.dpBoldItalic = sizeof(FONTSIM) + 2 * sizeof(FONTDIFF);
  FONTDIFF plain{};
  plain.bWeight = ifi.panose.bWeight;
  plain.usWinWeight = ifi.usWinWeight;
  plain.fsSelection = ifi.fsSelection;
  plain.fwdAveCharWidth = ifi.fwdAveCharWidth;
  plain.fwdMaxCharInc = ifi.fwdMaxCharInc;
  plain.ptlCaret = ifi.ptlCaret;
  // The simulated bold differs from the plain face in weight, selection and widths: 400 becomes
  // 700, and both widths grow by one unit of the 1000 in the em.
  FONTDIFF bold = plain;
  // Weights stop at 1000: a face of 800 or more is simply as heavy as a weight goes when made bold.
  bold.usWinWeight = static_cast<USHORT>(std::min<LONG>(ifi.usWinWeight + kBoldExtraWeight, kWeightMax));
  bold.bWeight = static_cast<BYTE>(bold.usWinWeight / 100 + 1);
  bold.fsSelection |= FM_SEL_BOLD;
  bold.fwdAveCharWidth = static_cast<FWORD>(bold.fwdAveCharWidth + 1);
  bold.fwdMaxCharInc = static_cast<FWORD>(bold.fwdMaxCharInc + 1);
  FONTDIFF italic = plain;
  italic.fsSelection |= FM_SEL_ITALIC;
  // The caret leans one unit across for three up; the upright one is {0, 1}.
  italic.ptlCaret = {1, 3};
  // Copied only after `bold` is complete, so that it takes over the heavier weight and the wider
  // advances.
  FONTDIFF boldItalic = bold;
  boldItalic.fsSelection |= FM_SEL_ITALIC;
  boldItalic.ptlCaret = {1, 3};
  std::memcpy(out + simAt, &sim, sizeof sim);
  std::memcpy(out + simAt + sim.dpBold, &bold, sizeof bold);
  std::memcpy(out + simAt + sim.dpItalic, &italic, sizeof italic);
  std::memcpy(out + simAt + sim.dpBoldItalic, &boldItalic, sizeof boldItalic);
}

// The 256 widths: the record's array (first .. last; other codes take the default character's entry, its
// index kept inside the array), or the fixed width for every code (halved for double-byte charsets).
void FillWidths(FontMetricsReader* reader, const FaceValues& v, WORD* widths)
{
  // No width array, or a last code below the first, means one width for all codes. A maximum of
  // 1000 in a double-byte charset gives each single byte 500, half of a full-width cell.
  if (reader->widthsOffset == 0 || reader->lastCode < reader->firstCode) {
    LONG fixed = std::max<LONG>(0, v.maximumWidth);
    if (IsDoubleByte(v.charset)) fixed /= 2;
    for (DWORD c = 0; c < kDeviceFontWidths; ++c) widths[c] = static_cast<WORD>(fixed);
    return;
  }
  const DWORD span = static_cast<DWORD>(reader->lastCode - reader->firstCode);
  auto entry = [&](DWORD index) {
    const SHORT w = font_MetricsI16(reader, reader->widthsOffset + index * 2);
    // Widths are stored signed; a negative one counts as 0, as it would turn into a huge WORD.
    return static_cast<WORD>(w < 0 ? 0 : w);
  };
  // With codes 32 to 126 the last index is 94, so a default offset of 200 takes entry 94 instead
  // of reading past the array.
  const WORD fallback = entry(std::min<DWORD>(v.defaultOffset, span));
  for (DWORD c = 0; c < kDeviceFontWidths; ++c) {
    widths[c] = c >= reader->firstCode && c <= reader->lastCode ? entry(c - reader->firstCode) : fallback;
  }
}

bool ReadFace(FontMetricsReader* reader, FaceValues* v)
{
  // The reads below are not checked one by one; reader->ok is looked at once, at the end, and `v`
  // is to be used only when this answers true.
  std::memset(v, 0, sizeof *v);
  v->charset = font_MetricsU8(reader, fontfmt::kCharset);
  v->pitchAndFamily = font_MetricsU8(reader, fontfmt::kPitchFamily);
  v->weight = font_MetricsU16(reader, fontfmt::kWeight);
  v->flags = font_MetricsU8(reader, fontfmt::kFlags);
  v->defaultOffset = font_MetricsU8(reader, fontfmt::kDefaultChar);
  v->breakOffset = font_MetricsU8(reader, fontfmt::kBreakChar);
  v->p = font_MetricsI16(reader, fontfmt::kAscent);
  v->q = font_MetricsI16(reader, fontfmt::kCellBottom);
  v->r = font_MetricsI16(reader, fontfmt::kLineBottom);
  v->averageWidth = font_MetricsI16(reader, fontfmt::kAverageWidth);
  v->maximumWidth = font_MetricsI16(reader, fontfmt::kMaximumWidth);
  for (DWORD i = 0; i < fontfmt::kMbValues; ++i) v->metrics[i] = font_MetricsI16(reader, fontfmt::kMetricsBlock + i * 2);
  const char* face = nullptr;
  const LONG faceLength = font_MetricsText(reader, reader->namesOffset, &face);
  const char* family = nullptr;
  // The family name starts right behind the face name and its terminator: after a face of 7
  // characters, 8 bytes on. If the face cannot be read there is no place to look, and -1 makes
  // ToWide leave the family empty.
  const LONG familyLength =
      faceLength >= 0 ? font_MetricsText(reader, reader->namesOffset + static_cast<DWORD>(faceLength) + 1, &family) : -1;
  ToWide(face, faceLength, v->charset, v->face, kFaceNameChars);
  ToWide(family, familyLength, v->charset, v->family, kFaceNameChars);
  return reader->ok != FALSE;
}

DeviceFontTable* TableOf(RenderPdev* pdev) { return pdev != nullptr ? pdev->deviceFonts : nullptr; }

}  // namespace

IFIMETRICS* font_RecordIfi(DeviceFontRecord* record)
{
  // The result points into the record's own allocation: it must not be freed by itself and ends
  // with the record.
  return record != nullptr ? reinterpret_cast<IFIMETRICS*>(reinterpret_cast<BYTE*>(record) + record->ifiOffset)
                           : nullptr;
}

FD_KERNINGPAIR* font_RecordKerning(DeviceFontRecord* record)
{
  // An offset of 0 stands for a face without pairs. Otherwise the array has kerningCount pairs
  // followed by one of zeros.
  if (record == nullptr || record->kerningOffset == 0) return nullptr;
  return reinterpret_cast<FD_KERNINGPAIR*>(reinterpret_cast<BYTE*>(record) + record->kerningOffset);
}

UINT font_CodePageOfCharset(BYTE charset)
{
  // Name and kerning conversions replace this answer with CP_ACP; font_CharCode uses it as it is.
  if (charset == kCharsetSymbol) return CP_SYMBOL;
  if (charset == kCharsetShiftJis) return kCodePageShiftJis;
  // The printer's single-byte faces are laid out in the Western code page, whatever the system's is.
  if (charset == kCharsetAnsi || charset == kCharsetDefault) return kCodePageWestern;
  return CP_ACP;
}

WCHAR font_FaceCharacter(BYTE charset, WCHAR wc)
{
  constexpr WCHAR kYen = 0x00A5;
  constexpr WCHAR kNoBreakSpace = 0x00A0;
  // Shift-JIS faces show the yen sign at the code of the backslash, so asking for the backslash
  // reaches it. font_CharCode does not make this change itself, so it has to be applied before
  // that call.
  if (charset != kCharsetShiftJis) return wc;
  if (wc == kYen) return u'\\';
  if (wc == kNoBreakSpace) return u' ';
  return wc;
}

int font_CharCode(BYTE charset, WCHAR wc, DWORD* code, BOOL* usedDefault)
{
  // The two ways to fail differ in *usedDefault: TRUE when the charset lacks the character, FALSE
  // when the conversion itself failed. *code is written only on success, two bytes with the lead
  // byte high: 0x82 0xA0 gives 0x82A0.
  BOOL defaulted = FALSE;
  if (usedDefault != nullptr) *usedDefault = FALSE;
  if (code == nullptr) return 0;
  const UINT cp = font_CodePageOfCharset(charset);
  char bytes[2] = {};
  // The symbol code page takes no flags, and its call asks for no report of a default character,
  // so there only n tells of failure. Elsewhere best-fit mapping is turned off, since it would put
  // a lookalike in place of a missing character without reporting it.
  const int n = cp == CP_SYMBOL ? WideCharToMultiByte(cp, 0, &wc, 1, bytes, 2, nullptr, nullptr)
                                : WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, &wc, 1, bytes, 2, nullptr, &defaulted);
  if (usedDefault != nullptr) *usedDefault = n > 0 && defaulted;
  if (n <= 0 || defaulted) return 0;
  *code = n == 1 ? static_cast<BYTE>(bytes[0])
                 : (static_cast<DWORD>(static_cast<BYTE>(bytes[0])) << 8) | static_cast<BYTE>(bytes[1]);
  return 1;
}

int font_CountDeviceFonts(ModelDatabase* model, ModelDatabase* linked, DWORD* offered, DWORD* all)
{
  if (offered == nullptr || all == nullptr) return 0;
  *offered = 0;
  *all = 0;
  // No model database means no device fonts, which is a success with both counts 0. When the walk
  // fails, the counts cover only the records before the failure and are not to be used.
  if (model == nullptr) return 1;
  return WalkRecords(model, linked, [&](WORD, bool isOffered) {
    *offered += isOffered ? 1 : 0;
    *all += 1;
    return true;
  });
}

int font_ListDeviceFonts(ModelDatabase* model, ModelDatabase* linked, WORD* offeredIds, DWORD offered, WORD* allIds,
                         DWORD all)
{
  // Without a model the arrays are not touched, and only counts of 0 agree with what
  // font_CountDeviceFonts gave.
  if (model == nullptr) return offered == 0 && all == 0 ? 1 : 0;
  DWORD o = 0, a = 0;
  const int ok = WalkRecords(model, linked, [&](WORD n, bool isOffered) {
    // Tested before either array is written, so a walk that finds more records than were counted
    // stops instead of running past the end. One that finds fewer fails the comparison at the end.
    if (a >= all || (isOffered && o >= offered)) return false;
    if (isOffered) offeredIds[o++] = n;
    allIds[a++] = n;
    return true;
  });
  return ok != 0 && o == offered && a == all ? 1 : 0;
}

ModelRecord* font_ReadFontRecord(ModelDatabase* model, ModelDatabase* linked, WORD n)
{
  // The caller owns the record and gives it back with font_FreeFontRecord.
  ModelRecord* record = nullptr;
  if (mdb_GetRecordAt(MDB_FULL, model, linked, kTypeDeviceFont, n, &record) != MDB_OK) return nullptr;
  return record;
}

void font_FreeFontRecord(ModelRecord* record)
{
  // The pointer comes by value, so the caller's own copy is not cleared and must not be used
  // afterwards.
  if (record != nullptr) mdb_FreeRecord(&record, MDB_TYPE_OWN);
}

int font_MakeNameRecord(const ModelRecord* record, DeviceFontName* name)
{
  if (record == nullptr || name == nullptr) return 0;
  // Cleared first so that the characters after a short name are zero and a failure leaves no old
  // values behind.
  std::memset(name, 0, sizeof *name);
  DWORD size = 0;
  const BYTE* block = MetricsBlock(record, &size);
  if (block == nullptr) return 0;
  FontMetricsReader reader;
  (void)font_OpenMetrics(block, &reader, size);
  const WCHAR* wide = mdb_RecordName(record);
  // The name is the database's name of the record, the one WalkRecords compares with the installed
  // families, not the face text in the metrics.
  const DWORD n = wide != nullptr ? std::min<DWORD>(WideLength(wide), kFaceNameChars) : 0;
  if (n > 0) std::memcpy(name->face, wide, n * sizeof(WCHAR));
  name->charset = font_MetricsU8(&reader, fontfmt::kCharset);
  name->pitchAndFamily = font_MetricsU8(&reader, fontfmt::kPitchFamily);
  name->weight = font_MetricsU16(&reader, fontfmt::kWeight);
  name->italic = font_MetricsU8(&reader, fontfmt::kItalic) != 0 ? 1 : 0;
  // Ids of 0 or below are stored as 0, here and in font_BuildFontRecord alike.
  name->fontId = reader.fontId > 0 ? static_cast<DWORD>(reader.fontId) : 0;
  return reader.ok ? 1 : 0;
}

DeviceFontRecord* font_BuildFontRecord(HANDLE heap, const ModelRecord* record)
{
  // The result is one heap block: the DeviceFontRecord, its IFIMETRICS, the kerning pairs and a
  // copy of the raw font data, each starting on a multiple of 8 and found by its offset. One
  // HeapFree releases it all.
  const BYTE* data = nullptr;
  DWORD dataSize = 0;
  if (heap == nullptr || mdb_GetFontData(record, &data, &dataSize) != MDB_OK || data == nullptr ||
      dataSize < fontfmt::kLeadBytes) {
    return nullptr;
  }
  // Read everything from the data first; the record is built only from what proved readable.
  FontMetricsReader reader;
  if (!font_OpenMetrics(data + fontfmt::kLeadBytes, &reader, dataSize - fontfmt::kLeadBytes)) return nullptr;
  FaceValues v;
  if (!ReadFace(&reader, &v)) return nullptr;
  WORD widths[kDeviceFontWidths];
  FillWidths(&reader, v, widths);
  std::vector<FD_KERNINGPAIR> pairs;
  if (const WORD at = font_MetricsU16(&reader, fontfmt::kKerningOffset); at != 0) {
    // The table is a 16-bit count followed by the entries: two character codes, then a signed
    // amount. The loop also stops once a read fails, so a count too large for the data does not
    // run on.
    const DWORD count = font_MetricsU16(&reader, at);
    UINT cp = font_CodePageOfCharset(v.charset);
    if (cp == CP_SYMBOL) cp = CP_ACP;
    for (DWORD i = 0; i < count && reader.ok; ++i) {
      const DWORD e = at + 2 + i * fontfmt::kKerningEntryBytes;
      const char both[2] = {static_cast<char>(font_MetricsU8(&reader, e)), static_cast<char>(font_MetricsU8(&reader, e + 1))};
      WCHAR wide[2] = {};
      // Each code is converted alone; passed together, the two bytes could be taken as one
      // double-byte character.
      if (MultiByteToWideChar(cp, 0, both, 1, &wide[0], 1) != 1) wide[0] = static_cast<BYTE>(both[0]);
      if (MultiByteToWideChar(cp, 0, both + 1, 1, &wide[1], 1) != 1) wide[1] = static_cast<BYTE>(both[1]);
      pairs.push_back(FD_KERNINGPAIR{wide[0], wide[1], font_MetricsI16(&reader, e + 2)});
    }
  }
  // Covers the widths and kerning pairs too, which were read after ReadFace's own check.
  if (!reader.ok) return nullptr;

  const size_t ifiAt = AlignUp(sizeof(DeviceFontRecord));
  const DWORD ifiBytes = IfiBytes(v);
  const size_t kerningAt = AlignUp(ifiAt + ifiBytes);
  // One pair more than there are: it stays zero and marks the end of the list.
  const size_t kerningBytes = pairs.empty() ? 0 : (pairs.size() + 1) * sizeof(FD_KERNINGPAIR);
  const size_t rawAt = AlignUp(kerningAt + kerningBytes);
  const size_t total = rawAt + dataSize;
  // The zeroing is needed, not just tidy: the terminators of the names in the IFIMETRICS and the
  // closing kerning pair are never written.
  auto* bytes = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, total));
  if (bytes == nullptr) return nullptr;
  auto* out = reinterpret_cast<DeviceFontRecord*>(bytes);
  out->version = kDeviceFontVersion;
  out->ifiOffset = static_cast<DWORD>(ifiAt);
  out->ifiSize = ifiBytes;
  out->kerningOffset = pairs.empty() ? 0 : static_cast<DWORD>(kerningAt);
  out->kerningCount = static_cast<DWORD>(pairs.size());
  out->rawOffset = static_cast<DWORD>(rawAt);
  out->rawSize = dataSize;
  out->fontId = reader.fontId > 0 ? static_cast<DWORD>(reader.fontId) : 0;
  out->charset = v.charset;
  out->pitchAndFamily = v.pitchAndFamily;
  out->recordId = record->id;
  std::memcpy(out->metrics, data + fontfmt::kLeadBytes + fontfmt::kMetricsBlock, fontfmt::kMetricsBlockBytes);
  std::memcpy(out->widths, widths, sizeof widths);
  BuildIfi(v, reader, widths, static_cast<DWORD>(pairs.size()), bytes + ifiAt);
  if (!pairs.empty()) std::memcpy(bytes + kerningAt, pairs.data(), pairs.size() * sizeof(FD_KERNINGPAIR));
  std::memcpy(bytes + rawAt, data, dataSize);
  // The stored reader is opened on the record's own copy, because font_LoadDeviceFonts frees the
  // database record as soon as this returns.
  out->readerOpen =
      font_OpenMetrics(bytes + rawAt + fontfmt::kLeadBytes, &out->reader, dataSize - fontfmt::kLeadBytes) != 0 ? TRUE
                                                                                                             : FALSE;
  return out;
}

void font_FreeDeviceFonts(RenderPdev* pdev)
{
  if (pdev == nullptr) return;
  DeviceFontTable* table = pdev->deviceFonts;
  // The PDEV lets go of the table before anything is freed, so a second call finds nothing to do.
  pdev->deviceFonts = nullptr;
  pdev->deviceFontCount = 0;
  if (table == nullptr || pdev->heap == nullptr) return;
  // Also takes apart a table that font_LoadDeviceFonts left half built: it was allocated zeroed,
  // so whatever was not reached is null and skipped.
  for (DWORD i = 0; table->records != nullptr && i < table->recordCount; ++i) {
    if (table->records[i] != nullptr) (void)HeapFree(pdev->heap, 0, table->records[i]);
  }
  for (void* p : {static_cast<void*>(table->records), static_cast<void*>(table->offeredIds),
                  static_cast<void*>(table->allIds), static_cast<void*>(table->names)}) {
    if (p != nullptr) (void)HeapFree(pdev->heap, 0, p);
  }
  (void)HeapFree(pdev->heap, 0, table);
}

int font_LoadDeviceFonts(RenderPdev* pdev)
{
  if (pdev == nullptr || pdev->heap == nullptr) return 0;
  // An earlier table is not freed here; one already loaded has to go through font_FreeDeviceFonts
  // first.
  pdev->deviceFonts = nullptr;
  pdev->deviceFontCount = 0;
  DWORD offered = 0, all = 0;
  if (!font_CountDeviceFonts(pdev->model, pdev->linked, &offered, &all)) return 0;
  // A model without device fonts is a success without a table, so the lookups below must expect a
  // null one.
  if (all == 0) return 1;
  auto* table = static_cast<DeviceFontTable*>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, sizeof(DeviceFontTable)));
  if (table == nullptr) return 0;
  // Attached before it is filled, so that on any later failure font_FreeDeviceFonts can find and
  // release what exists so far.
  pdev->deviceFonts = table;
  const auto alloc = [pdev](size_t bytes) { return HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, bytes); };
  // `offered` can be 0 while `all` is not, when installed families hide every record; one spare
  // entry keeps the size above zero.
  table->records = static_cast<DeviceFontRecord**>(alloc(std::max<DWORD>(offered, 1) * sizeof(DeviceFontRecord*)));
  table->offeredIds = static_cast<WORD*>(alloc(std::max<DWORD>(offered, 1) * sizeof(WORD)));
  table->allIds = static_cast<WORD*>(alloc(all * sizeof(WORD)));
  table->names = static_cast<DeviceFontName*>(alloc(all * sizeof(DeviceFontName)));
  // Set before the allocations are tested, since the cleanup goes by recordCount.
  table->recordCount = offered;
  table->nameCount = all;
  bool ok = table->records != nullptr && table->offeredIds != nullptr && table->allIds != nullptr &&
            table->names != nullptr &&
            font_ListDeviceFonts(pdev->model, pdev->linked, table->offeredIds, offered, table->allIds, all) != 0;
  // records[i] belongs to offeredIds[i], while names[i] below belongs to allIds[i]. With faces A,
  // A, B there are two records and three names, so an index into one is not an index into the
  // other.
  for (DWORD i = 0; ok && i < offered; ++i) {
    ModelRecord* record = font_ReadFontRecord(pdev->model, pdev->linked, table->offeredIds[i]);
    table->records[i] = font_BuildFontRecord(pdev->heap, record);
    font_FreeFontRecord(record);
    ok = table->records[i] != nullptr;
  }
  for (DWORD i = 0; ok && i < all; ++i) {
    ModelRecord* record = font_ReadFontRecord(pdev->model, pdev->linked, table->allIds[i]);
    ok = font_MakeNameRecord(record, &table->names[i]) != 0;
    font_FreeFontRecord(record);
  }
  if (!ok) {
    font_FreeDeviceFonts(pdev);
    return 0;
  }
  // The count is published only once everything is built; until then the PDEV reports no device
  // fonts.
  pdev->deviceFontCount = offered;
  return 1;
}

int font_GetDefaultFont(RenderPdev* pdev, DEVINFO* info)
{
  DeviceFontTable* table = TableOf(pdev);
  if (table == nullptr || info == nullptr) return 0;
  // Only the low 16 bits of the setting are compared with the records' font ids. If none matches,
  // the answer is 0 and `info` stays untouched.
  const DWORD wanted = static_cast<DWORD>(job_Setting(pdev, kSettingDefaultFontId)) & 0xFFFF;
  for (DWORD i = 0; i < table->recordCount; ++i) {
    DeviceFontRecord* record = table->records[i];
    if (record == nullptr || record->fontId != wanted) continue;
    const IFIMETRICS* ifi = font_RecordIfi(record);
    LOGFONTW& lf = info->lfDefaultFont;
    std::memset(&lf, 0, sizeof lf);
    const auto* face = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFaceName);
    // One place is left free, so the zero from the memset ends even a cut name.
    const DWORD n = std::min<DWORD>(WideLength(face), LF_FACESIZE - 1);
    std::memcpy(lf.lfFaceName, face, n * sizeof(WCHAR));
    lf.lfCharSet = ifi->jWinCharSet;
    lf.lfPitchAndFamily = ifi->jWinPitchAndFamily;
    // Ten points in device pixels: at 600 dpi 600 * 10 / 72 = 83, stored as -83. A negative height
    // asks for the character height, without internal leading.
    lf.lfHeight = -(job_ResolutionX(pdev) * kDefaultPoints / kPointsPerInch);
    lf.lfWeight = kDefaultWeight;
    return 1;
  }
  return 0;
}

WORD font_StyleSubstituteId(WORD id, FLONG fontType, const IFIMETRICS* ifi)
{
  // In the id, bit 3 marks italic and bits 4-7 hold the weight in hundreds. A face that is bold by
  // itself has its weight put there: 700 turns 0x41 into 0x71. Without an IFIMETRICS only the
  // simulations count.
  const USHORT selection = ifi != nullptr ? ifi->fsSelection : 0;
  if ((selection & FM_SEL_ITALIC) != 0 && (fontType & FO_SIM_ITALIC) == 0) id |= 0x8;
  if ((selection & FM_SEL_BOLD) != 0 && (fontType & FO_SIM_BOLD) == 0 && ifi != nullptr) {
    id = static_cast<WORD>((id & ~0xF0) | (((ifi->usWinWeight / 100) & 0xF) << 4));
  }
  if ((fontType & FO_SIM_ITALIC) != 0) id |= 0x8;
  if ((fontType & FO_SIM_BOLD) != 0) {
    // Simulated bold adds 48, three hundreds: a weight digit of 4 becomes 7. From 0xD up the sum
    // would carry into bit 8, so the digit is set to 0xF instead.
    id = ((id >> 4) & 0xF) > 0xC ? static_cast<WORD>(id | 0xF0) : static_cast<WORD>(id + 48);
  }
  return id;
}

WORD font_StyleDeviceId(WORD id, FLONG fontType, const IFIMETRICS* ifi)
{
  // Unlike font_StyleSubstituteId, this never puts in the face's own weight: bold, whether real,
  // simulated or both, adds the three hundreds once, so 0x40 becomes 0x70.
  const USHORT selection = ifi != nullptr ? ifi->fsSelection : 0;
  if ((fontType & FO_SIM_ITALIC) != 0 || (selection & FM_SEL_ITALIC) != 0) id |= 0x8;
  if ((fontType & FO_SIM_BOLD) != 0 || (selection & FM_SEL_BOLD) != 0) {
    id = ((id >> 4) & 0xF) >= 0xD ? static_cast<WORD>(id | 0xF0) : static_cast<WORD>(id + 48);
  }
  return id;
}

int font_GetDeviceFontId(RenderPdev* pdev, FONTOBJ* font, DWORD index, WORD* id, BOOL plain)
{
  DeviceFontTable* table = TableOf(pdev);
  // `index` counts all type-11 records, as in names, not just the offered ones. On failure *id is
  // not written.
  if (table == nullptr || id == nullptr || index >= table->nameCount) return 0;
  *id = static_cast<WORD>(table->names[index].fontId);
  // `plain` asks for the stored id without the style. A null IFIMETRICS is allowed here, as the
  // callee then goes by the simulation flags alone.
  if (!plain && font != nullptr) *id = font_StyleSubstituteId(*id, font->flFontType, FONTOBJ_pifi(font));
  return 1;
}
