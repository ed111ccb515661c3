// The device font metrics reader: checked reads over the block and the width lookup.
#include "render/draw/font_metrics.h"

#include <cstring>

#include "render/draw/font_metrics_layout.h"

namespace {

// Reads fields of a little-endian metrics block through bounds-checked accessors and looks up
// character widths in its tables. font_OpenMetrics must run first: it resets the reader and caches
// the header fields and table offsets that font_GetCharWidth works from. A read outside the block
// yields 0 and clears the reader's ok flag, which stays cleared until the next open, so callers
// can make several reads and test once. The reader points at the caller's block without copying
// it, so the block must outlive the reader.
constexpr SHORT kWidthWhenZero = 81;
// Eight hexadecimal digits fill a DWORD exactly, so the shifts in font_ParseFontId lose nothing.
constexpr LONG kIdDigitsMax = 8;

bool Inside(const FontMetricsReader* r, DWORD offset, DWORD bytes)
{
  // The offset is tested first so that the subtraction cannot wrap, and no sum of offset and bytes
  // is formed that could. With a size of 52, two bytes at 50 pass and two at 51 fail.
  return r->block != nullptr && offset <= r->size && bytes <= r->size - offset;
}

// Only the low 16 bits of the extended tables' offsets count.
WORD Low16(DWORD offset) { return static_cast<WORD>(offset & 0xFFFF); }

// Pairs (code, width) in ascending code order: a binary search over every pair, with signed bounds so that
// a table of one pair or none needs no special case.
LONG PairWidth(FontMetricsReader* r, DWORD code)
{
  const DWORD base = r->pairsOffset;
  const LONG count = font_MetricsU16(r, base);
  LONG lo = 0;
  LONG hi = count - 1;
  while (lo <= hi && r->ok) {
    const LONG mid = lo + (hi - lo) / 2;
    // The 2 skips the count word ahead of the entries. For codes 10, 20, 30 and a search for 30,
    // mid is 1, then lo becomes 2 and the next probe hits.
    const DWORD at = base + 2 + static_cast<DWORD>(mid) * fontfmt::kPairEntryBytes;
    const DWORD c = font_MetricsU16(r, at);
    if (c == code) return font_MetricsU16(r, at + 2);
    if (c < code) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -1;
}

// Ranges (low, high, width), the first that holds the code.
LONG RangeWidth(FontMetricsReader* r, DWORD code)
{
  const DWORD base = r->rangesOffset;
  const DWORD count = font_MetricsU16(r, base);
  for (DWORD i = 0; i < count && r->ok; ++i) {
    const DWORD at = base + 2 + i * fontfmt::kRangeEntryBytes;
    // Both ends are inclusive: a range 100-110 holds 110 but not 111.
    if (font_MetricsU16(r, at) <= code && code <= font_MetricsU16(r, at + 2)) return font_MetricsU16(r, at + 4);
  }
  return -1;
}

// Arrays (low, high, offset of a u16 width per code), the first that holds the code.
LONG ArrayWidth(FontMetricsReader* r, DWORD code)
{
  const DWORD base = r->arraysOffset;
  // The count follows the u32 that font_OpenMetrics stores as arraysKept.
  const DWORD count = font_MetricsU16(r, base + 4);
  for (DWORD i = 0; i < count && r->ok; ++i) {
    const DWORD at = base + fontfmt::kArrayHeadBytes + i * fontfmt::kArrayEntryBytes;
    const DWORD low = font_MetricsU16(r, at);
    if (low <= code && code <= font_MetricsU16(r, at + 2)) {
      // The entry's offset counts from the start of the block, not of this table. With low 0x100
      // and offset 0x200, code 0x103 reads its width at 0x206.
      return font_MetricsU16(r, Low16(font_MetricsU32(r, at + 4)) + (code - low) * 2);
    }
  }
  return -1;
}

}  // namespace

BYTE font_MetricsU8(FontMetricsReader* reader, DWORD offset)
{
  if (!Inside(reader, offset, 1)) {
    reader->ok = FALSE;
    return 0;
  }
  return reader->block[offset];
}

WORD font_MetricsU16(FontMetricsReader* reader, DWORD offset)
{
  if (!Inside(reader, offset, 2)) {
    reader->ok = FALSE;
    return 0;
  }
  return static_cast<WORD>(reader->block[offset] | (reader->block[offset + 1] << 8));
}

SHORT font_MetricsI16(FontMetricsReader* reader, DWORD offset)
{
  // The same 16 bits are taken as signed, so 0xFFFF becomes -1.
  return static_cast<SHORT>(font_MetricsU16(reader, offset));
}

DWORD font_MetricsU32(FontMetricsReader* reader, DWORD offset)
{
  if (!Inside(reader, offset, 4)) {
    reader->ok = FALSE;
    return 0;
  }
  DWORD v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | reader->block[offset + static_cast<DWORD>(i)];
  return v;
}

LONG font_MetricsText(FontMetricsReader* reader, DWORD offset, const char** text)
{
  if (text != nullptr) *text = nullptr;
  if (!Inside(reader, offset, 1)) {
    reader->ok = FALSE;
    return -1;
  }
  // The search is limited to the rest of the block, so text without a terminator is reported as a
  // failed read. The length returned leaves the terminator out and is 0 for empty text.
  const void* end = std::memchr(reader->block + offset, 0, reader->size - offset);
  if (end == nullptr) {
    reader->ok = FALSE;
    return -1;
  }
  if (text != nullptr) *text = reinterpret_cast<const char*>(reader->block + offset);
  return static_cast<LONG>(static_cast<const BYTE*>(end) - (reader->block + offset));
}

LONG font_ParseFontId(const char* text, LONG length)
{
  // A length of -1 from font_MetricsText is turned down here too, so its result can be passed
  // straight in.
  if (text == nullptr || length <= 0 || length > kIdDigitsMax) return -1;
  DWORD value = 0;
  for (LONG i = 0; i < length; ++i) {
    const char c = text[i];
    DWORD digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<DWORD>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<DWORD>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<DWORD>(c - 'A' + 10);
    } else {
      return -1;
    }
    // Each digit moves the earlier ones up four bits: "1A" gives 1, then 0x1A, which is 26.
    value = (value << 4) | digit;
  }
  // Eight digits may reach past LONG; such an id is no id the printer has.
  return value > 0x7FFFFFFF ? -1 : static_cast<LONG>(value);
}

int font_OpenMetrics(const BYTE* block, FontMetricsReader* reader, DWORD size)
{
  if (reader == nullptr) return 0;
  // Zeroed offsets mean "no such table" to font_GetCharWidth, so tables that are not reached below
  // count as absent.
  std::memset(reader, 0, sizeof *reader);
  reader->block = block;
  reader->size = block != nullptr ? size : 0;
  // With a null block the reads below all fail harmlessly and the function returns 0.
  reader->ok = block != nullptr ? TRUE : FALSE;
  reader->flagKept = font_MetricsU8(reader, fontfmt::kFlags) & fontfmt::kFlagKept;
  reader->value25 = font_MetricsI16(reader, fontfmt::kValue25);
  reader->firstCode = font_MetricsU8(reader, fontfmt::kFirstCode);
  reader->lastCode = font_MetricsU8(reader, fontfmt::kLastCode);
  reader->namesOffset = font_MetricsU16(reader, fontfmt::kNamesOffset);
  const SHORT width = font_MetricsI16(reader, fontfmt::kDefaultWidth);
  reader->defaultWidth = width == 0 ? kWidthWhenZero : width;
  // Kept relative to the default width, so it must come after the zero replacement: a stored 100
  // with a stored width of 0 gives 100 - 81 = 19.
  reader->value35 = static_cast<SHORT>(font_MetricsI16(reader, fontfmt::kValue35) - reader->defaultWidth);
  reader->widthsOffset = font_MetricsU16(reader, fontfmt::kWidthsOffset);
  const char* id = nullptr;
  const LONG idLength = font_MetricsText(reader, font_MetricsU16(reader, fontfmt::kIdOffset), &id);
  // Text that is not a valid id leaves -1 here without failing the open, since only failed reads
  // clear ok.
  reader->fontId = font_ParseFontId(id, idLength);
  reader->extendedOffset = font_MetricsU16(reader, fontfmt::kExtendedOffset);
  if (reader->extendedOffset != 0) {
    const DWORD e = reader->extendedOffset;
    reader->extendedKept = font_MetricsU32(reader, e + fontfmt::kExtKept);
    reader->rangesOffset = Low16(font_MetricsU32(reader, e + fontfmt::kExtRanges));
    reader->arraysOffset = Low16(font_MetricsU32(reader, e + fontfmt::kExtArrays));
    reader->pairsOffset = Low16(font_MetricsU32(reader, e + fontfmt::kExtPairs));
    if (reader->arraysOffset != 0) reader->arraysKept = font_MetricsU32(reader, reader->arraysOffset);
  }
  return reader->ok ? 1 : 0;
}

LONG font_GetCharWidth(FontMetricsReader* reader, DWORD code)
{
  if (reader == nullptr || reader->block == nullptr) return -1;
  if (reader->widthsOffset != 0 && code >= reader->firstCode && code <= reader->lastCode) {
    // Codes in the direct range are answered here and never reach the other tables. With firstCode
    // 32, code 65 reads 66 bytes into the widths.
    return font_MetricsU16(reader, reader->widthsOffset + (code - reader->firstCode) * 2);
  }
  // Every table that exists is searched, whether or not the ones before it do.
  LONG width = -1;
  if (reader->pairsOffset != 0) width = PairWidth(reader, code);
  // Only a negative width means not found; a stored width of 0 is a hit and ends the search.
  if (width < 0 && reader->rangesOffset != 0) width = RangeWidth(reader, code);
  if (width < 0 && reader->arraysOffset != 0) width = ArrayWidth(reader, code);
  return width;
}
