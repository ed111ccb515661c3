// The layout of a device font's data in the model database (type-11 record, font data field): a 6-byte lead,
// then the metrics block. Shared by the reader and by the builder of model databases, so that both agree on
// every offset. All values are little-endian; offsets inside the block are relative to the block's start.
#pragma once

#include <cstdint>

namespace fontfmt {

// The font data starts with the lead: u16 layout kind (1) and u32 block size, neither of which the reader
// trusts; the block follows and runs to the end of the data.
inline constexpr std::uint32_t kLeadBytes = 6;
inline constexpr std::uint16_t kLeadKind = 1;

// Head of the block: fixed fields, then the 52-byte metrics block.
inline constexpr std::uint32_t kCharset = 0;          // u8 Windows charset
inline constexpr std::uint32_t kPitchFamily = 1;      // u8 family in the high nibble; low bit set: variable pitch
inline constexpr std::uint32_t kWeight = 2;           // u16
inline constexpr std::uint32_t kItalic = 4;           // u8, 1 for an italic face
inline constexpr std::uint32_t kDefaultChar = 5;      // u8, as an offset from the first code
inline constexpr std::uint32_t kBreakChar = 6;        // u8, as an offset from the first code
inline constexpr std::uint32_t kAscent = 8;           // i16, the first of the three vertical values (p)
inline constexpr std::uint32_t kCellBottom = 10;      // i16, q: the descent is q - p + 1000
inline constexpr std::uint32_t kLineBottom = 12;      // i16, r: the line gap is r - q
inline constexpr std::uint32_t kAverageWidth = 14;    // i16, 0: the mean of the widths
inline constexpr std::uint32_t kMaximumWidth = 16;    // i16; also the fixed width of a font without widths
inline constexpr std::uint32_t kKerningOffset = 18;   // u16: u16 count, then (u8 first, u8 second, i16 amount)
inline constexpr std::uint32_t kFlags = 24;           // u8
inline constexpr std::uint32_t kValue25 = 25;         // i16, kept
inline constexpr std::uint32_t kFirstCode = 29;       // u8
inline constexpr std::uint32_t kLastCode = 30;        // u8
inline constexpr std::uint32_t kValue35 = 35;         // i16, kept minus the default width
inline constexpr std::uint32_t kNamesOffset = 39;     // u16: face name, family name (ANSI, terminated)
inline constexpr std::uint32_t kDefaultWidth = 53;    // i16, 0 stands for 81
inline constexpr std::uint32_t kWidthsOffset = 57;    // i16: one u16 per code first .. last (0 = none)
inline constexpr std::uint32_t kIdOffset = 73;        // u16: the font id as hexadecimal ANSI text
inline constexpr std::uint32_t kExtendedOffset = 77;  // u16: the extended tables (0 = none)
inline constexpr std::uint32_t kMetricsBlock = 79;    // 52 bytes: 26 x i16, below
inline constexpr std::uint32_t kMetricsBlockBytes = 52;
inline constexpr std::uint32_t kHeadBytes = kMetricsBlock + kMetricsBlockBytes;

// Flag bits.
inline constexpr std::uint8_t kFlagKept = 0x01;
inline constexpr std::uint8_t kFlagUnderline = 0x02;
inline constexpr std::uint8_t kFlagStrikeout = 0x04;

// The 52-byte metrics block, as i16 indexes.
inline constexpr std::uint32_t kMbCapHeight = 0;
inline constexpr std::uint32_t kMbXHeight = 1;
inline constexpr std::uint32_t kMbSubscriptXSize = 2;
inline constexpr std::uint32_t kMbSubscriptYSize = 3;
inline constexpr std::uint32_t kMbSubscriptXOffset = 4;
inline constexpr std::uint32_t kMbSubscriptYOffset = 5;
inline constexpr std::uint32_t kMbSuperscriptXSize = 6;
inline constexpr std::uint32_t kMbSuperscriptYSize = 7;
inline constexpr std::uint32_t kMbSuperscriptXOffset = 8;
inline constexpr std::uint32_t kMbSuperscriptYOffset = 9;
inline constexpr std::uint32_t kMbUnderscoreSize = 10;
inline constexpr std::uint32_t kMbUnderscorePosition = 11;
inline constexpr std::uint32_t kMbStrikeoutSize = 12;
inline constexpr std::uint32_t kMbStrikeoutPosition = 13;
inline constexpr std::uint32_t kMbValues = kMetricsBlockBytes / 2;

// Extended tables at E: u32 kept, then the u32 offsets of the range, array and pair tables (only their low 16
// bits count).
inline constexpr std::uint32_t kExtKept = 0;
inline constexpr std::uint32_t kExtRanges = 6;   // u16 count, then (u16 low, u16 high, u16 width)
inline constexpr std::uint32_t kExtArrays = 10;  // u32 kept, u16 count, then (u16 low, u16 high, u32 offset)
inline constexpr std::uint32_t kExtPairs = 14;   // u16 count, then (u16 code, u16 width) by ascending code
inline constexpr std::uint32_t kExtBytes = 18;
inline constexpr std::uint32_t kRangeEntryBytes = 6;
inline constexpr std::uint32_t kArrayHeadBytes = 6;
inline constexpr std::uint32_t kArrayEntryBytes = 8;
inline constexpr std::uint32_t kPairEntryBytes = 4;
inline constexpr std::uint32_t kKerningEntryBytes = 4;

}  // namespace fontfmt
