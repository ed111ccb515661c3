// Byte layout of the model database container: header, header items, type directory, index rows, encodings.
// Shared by the reader and by the builder in tools/mdbbuild, so both agree on every number.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mdbfmt {

// Fixed header.
constexpr std::uint32_t kTitleOffset = 0;
constexpr std::uint32_t kTitleWidth = 64;
constexpr std::uint32_t kVersionTextOffset = 64;
constexpr std::uint32_t kVersionTextWidth = 24;
constexpr std::uint32_t kFormatVersionOffset = 92;  // the one big-endian number of the file
constexpr std::uint32_t kModelNameOffset = 96;
constexpr std::uint32_t kModelNameWidth = 64;
constexpr std::uint32_t kLinkedNameOffset = 160;
constexpr std::uint32_t kLinkedNameWidth = 64;
constexpr std::uint32_t kItemAreaOffset = 224;  // header item 0: u32 length L of the area after it
constexpr std::uint32_t kItemsStart = 228;

// Version text limits.
constexpr std::uint32_t kMaxVersionMajor = 255;
constexpr std::uint32_t kMaxVersionMinor = 255;
constexpr std::uint32_t kMaxVersionValue = 65535;

// Format-version gates.
constexpr std::uint32_t kGate256 = 256;
constexpr std::uint32_t kGate512 = 512;
constexpr std::uint32_t kGate1024 = 1024;
constexpr std::uint32_t kGate1280 = 1280;
constexpr std::uint32_t kGate4096 = 4096;
constexpr std::uint32_t kGate5632 = 5632;
constexpr std::uint32_t kGate8192 = 8192;
constexpr std::uint32_t kAppItemsAbove = 7935;  // type-24 items need a version above this

// Header items: a fixed count or a u16 count in the file; a fixed width or a u16 width before every element.
constexpr std::uint16_t kInFile = 0;
struct HeaderItemShape {
  std::uint16_t item;
  std::uint16_t count;  // kInFile: u16 count precedes the elements
  std::uint16_t width;  // kInFile: u16 width precedes every element
};
constexpr std::uint16_t kLastHeaderItem = 41;
inline constexpr HeaderItemShape kHeaderItems[kLastHeaderItem + 1] = {
    {0, 1, 4},         {1, 1, 2},         {2, 1, 4},         {3, kInFile, 2},   {4, 1, 2},
    {5, 1, 1},         {6, 1, 4},         {7, 1, 1},         {8, 1, 4},         {9, 1, 4},
    {10, 1, 2},        {11, 1, 4},        {12, 1, 4},        {13, 1, kInFile},  {14, kInFile, 1},
    {15, 1, 4},        {16, 1, 2},        {17, 1, kInFile},  {18, 1, kInFile},  {19, 1, kInFile},
    {20, 1, kInFile},  {21, 1, kInFile},  {22, 1, kInFile},  {23, 1, 1},        {24, 1, 2},
    {25, 1, 2},        {26, 1, 4},        {27, kInFile, 2},  {28, kInFile, kInFile}, {29, 1, kInFile},
    {30, 1, kInFile},  {31, 1, kInFile},  {32, 1, kInFile},  {33, 1, kInFile},  {34, kInFile, 2},
    {35, kInFile, kInFile}, {36, kInFile, kInFile}, {37, 1, kInFile}, {38, 1, kInFile}, {39, kInFile, 4},
    {40, 1, 2},        {41, 1, 2},
};
constexpr bool HeaderItemsAreInOrder()
{
  for (std::uint16_t i = 0; i <= kLastHeaderItem; ++i) {
    if (kHeaderItems[i].item != i) return false;
  }
  return true;
}
static_assert(HeaderItemsAreInOrder(), "the item table is indexed by item number");

// Header items with a meaning to the reader.
constexpr std::uint16_t kItemModelPicture = 1;
constexpr std::uint16_t kItemStandardOptions = 12;
constexpr std::uint16_t kItemCapability0 = 26;
constexpr std::uint16_t kItemRegistryPathOld = 30;
constexpr std::uint16_t kItemRegistryPath = 33;
constexpr std::uint16_t kItemStringLibraries = 35;
constexpr std::uint16_t kItemModelStrings = 36;
constexpr std::uint16_t kItemCapability12 = 39;

// Type directory: 6 bytes not read, then one 7-byte row (3 bytes not read, u32 offset) per type in this order.
constexpr std::uint32_t kDirectoryHead = 6;
constexpr std::uint32_t kDirectoryRow = 7;
constexpr std::uint32_t kDirectoryRowOffsetAt = 3;
inline constexpr std::uint16_t kTypeOrder[] = {3, 4, 5, 6, 17, 7, 8, 9, 10, 11, 12, 13,
                                               14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25};
constexpr std::size_t kTypeCount = sizeof(kTypeOrder) / sizeof(kTypeOrder[0]);
static_assert(kTypeCount == 23);

// Position of a record type in the directory, or -1 when it has no row.
constexpr int TypePosition(std::uint16_t type)
{
  for (std::size_t i = 0; i < kTypeCount; ++i) {
    if (kTypeOrder[i] == type) return static_cast<int>(i);
  }
  return -1;
}

// Type index block: 4 bytes not read, u16 count, rows {u8 selector, u16 id, u32 offset}.
constexpr std::uint32_t kIndexHead = 4;
constexpr std::uint32_t kIndexRow = 7;
constexpr std::uint8_t kSelectorModel = 2;
constexpr std::uint8_t kSelectorLinked = 1;

// Record framing: 4 bytes not read, then the u16 id.
constexpr std::uint32_t kRecordLead = 4;

// String fields: a resource reference ends in a 0 byte and has a nonzero u16 source at n-5 and id at n-3.
constexpr std::uint16_t kResourceRefMinLength = 6;
constexpr std::uint16_t kMainStringSource = 1;

// Element kinds of lists (also the type words of in-memory elements).
constexpr std::uint16_t kKindId = 515;
constexpr std::uint16_t kKindCondition = 517;
constexpr std::uint16_t kKindName = 520;
constexpr std::uint16_t kKindOperatorCondition = 521;
constexpr std::uint16_t kKindPicture = 522;
constexpr std::uint16_t kKindOptionValue = 523;
constexpr std::uint16_t kKindTriple = 526;
constexpr std::uint16_t kKindValue = 527;

// Typed value types with a special encoding.
constexpr std::uint8_t kValueBool = 1;
constexpr std::uint8_t kValueShort = 2;
constexpr std::uint8_t kValueUShort = 3;
constexpr std::uint8_t kValueLong = 4;
constexpr std::uint8_t kValueULong = 5;
constexpr std::uint8_t kValueWString = 6;
constexpr std::uint8_t kValueFloat = 7;
constexpr std::uint8_t kValueByte = 8;
constexpr std::uint8_t kValueFont = 9;
constexpr std::uint8_t kValueFLong = 10;
constexpr std::uint8_t kValueTableRef = 128;

// Type-12 data block: a DIB follows 14 bytes not read.
constexpr std::uint32_t kBlockSkip = 14;

}  // namespace mdbfmt
