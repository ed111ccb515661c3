// Tests of get and set by setting id: ranges, holes, aliases, bits, lanes, texts, fonts and follow-up rules.
#include "settings/setting_dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "settings/settings_records.h"
#include "win/records.h"

namespace { namespace MIREL_UNITY_ID {

// The outcome of one dma_GetValue call. Status and area start at 0xFFFF, so a field the call did
// not write cannot pass for an ordinary answer.
struct Got {
  WORD status = 0xFFFF;
  WORD type = 0;
  LONG size = 0;
  ULONGLONG value = 0;
  WORD area = 0xFFFF;
};

// Gives each test two zero-filled records of its own: the settings record, which serves areas 0
// and 1, and the PrinterData record, which serves area 2. The vectors are never resized, so raw
// addresses into them stay valid throughout a test.
class Dictionary : public ::testing::Test {
 protected:
  std::vector<BYTE> record = std::vector<BYTE>(kSettingsRecordSize);
  std::vector<BYTE> printerData = std::vector<BYTE>(kPrinterDataSize);

  void* R() { return record.data(); }
  void* P() { return printerData.data(); }

  // Reads through the primitive dma_GetValue and not the access layer, so for texts and fonts the
  // value is an offset. The slot is cleared first, which makes narrower values come out
  // zero-extended: a SHORT of -1 reads as 0xFFFF.
  Got Get(WORD id) {
    Got g;
    BYTE slot[8] = {};
    g.status = dma_GetValue(id, R(), P(), &g.type, &g.size, slot, &g.area);
    std::memcpy(&g.value, slot, 8);
    return g;
  }
  // Type and size go through exactly as given, which lets tests state a size that contradicts the
  // type. A narrow type uses the low bytes of the value.
  WORD Set(WORD id, WORD type, LONG size, ULONGLONG value) {
    BYTE slot[8];
    std::memcpy(slot, &value, 8);
    return dma_SetValue(id, R(), P(), type, size, slot);
  }
  // A text travels as a pointer inside the slot, so the address of the pointer is passed. The size
  // is in bytes and includes the terminator: "abc" needs 8.
  WORD SetText(WORD id, const std::u16string& text, LONG size) {
    const WCHAR* p = text.c_str();
    return dma_SetValue(id, R(), P(), DDM_WSTR, size, &p);
  }
  // Reads raw bytes by memcpy because a field's offset need not be aligned for T. The offset is
  // not checked against the record's length.
  template <typename T>
  T At(const std::vector<BYTE>& bytes, size_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
  }
  // Writes past the dictionary, so a test can seed a field or its neighbours without triggering
  // type checks or follow-up rules.
  template <typename T>
  void Put(std::vector<BYTE>& bytes, size_t offset, T v) {
    std::memcpy(bytes.data() + offset, &v, sizeof v);
  }
};

// The records are all zero, so a text reports size 2, its terminator alone. The type compared is
// the one reported to callers, which can differ from the stored type where a setting has an
// exchange type.
TEST_F(Dictionary, FirstAndLastIdOfEveryRangeAnswer) {
  struct Case {
    WORD id;
    WORD area;
    WORD reportedType;
    LONG size;
  };
  static constexpr Case kCases[] = {
      {1, 0, DDM_WSTR, 2},        {25, 0, DDM_ULONG, 4},       {257, 0, DDM_USHORT, 2}, {303, 0, DDM_USHORT, 2},
      {304, 0, DDM_LOGFONT, 92},  {351, 0, DDM_USHORT, 2},     {352, 0, DDM_USHORT, 2}, {399, 0, DDM_ULONG, 4},
      {400, 0, DDM_ULONG, 4},     {447, 0, DDM_BYTE, 1},       {448, 0, DDM_BYTE, 1},   {477, 0, DDM_ULONG, 4},
      {1281, 0, DDM_BOOL, 4},     {1376, 0, DDM_BOOL, 4},      {1793, 1, DDM_USHORT, 2}, {1876, 1, DDM_WSTR, 2},
      {2305, 1, DDM_BOOL, 4},     {2528, 1, DDM_BOOL, 4},      {4097, 2, DDM_BOOL, 4},  {4369, 2, DDM_BYTE, 1},
      {4609, 2, DDM_BOOL, 4},     {4640, 2, DDM_BOOL, 4},      {5121, 2, DDM_WSTR, 2},  {5207, 2, DDM_WSTR, 2},
      {5633, 2, DDM_USHORT, 2},   {8214, 2, DDM_BYTE, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    const Got g = Get(c.id);
    EXPECT_EQ(g.status, DDM_OK);
    EXPECT_EQ(g.area, c.area);
    EXPECT_EQ(g.type, c.reportedType);
    EXPECT_EQ(g.size, c.size);
  }
}

// The two refusals differ: 16 means that the id lies inside a range but has no slot, as 289 does
// in 257 to 303, while 1 means that no range covers it, as with 26 just after the range that ends
// at 25.
TEST_F(Dictionary, IdsOutsideRangesAndHolesInsideThem) {
  struct Case {
    WORD id;
    WORD status;
  };
  static constexpr Case kCases[] = {
      {289, 16},  {290, 16},  {337, 16},  {347, 16},  {378, 16},  {415, 16},   {434, 16},  {2490, 16},
      {4161, 16}, {4200, 16}, {4352, 16}, {5122, 16}, {0, 1},     {26, 1},     {256, 1},   {478, 1},
      {600, 1},   {1280, 1},  {1377, 1},  {8215, 1},  {0x9029, 1}, {0xFFFF, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Get(c.id).status, c.status);
    EXPECT_EQ(Set(c.id, DDM_USHORT, 2, 1), c.status);
  }
  // A refused write must leave the settings record untouched, so every byte is still 0.
  EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](BYTE b) { return b == 0; }));
}

TEST_F(Dictionary, AlwaysOnIdIsAnsweredByTheAccessLayerOnly) {
  BYTE slot[8] = {};
  WORD type = 0;
  LONG size = 0;
  // This id has no storage behind it, so it is answered even with both records null. It still
  // needs an output slot, and writing it is refused as an id without a range.
  ASSERT_EQ(ddm_GetSettingById(kDdmAlwaysOnId, nullptr, nullptr, &type, &size, slot), DDM_OK);
  EXPECT_EQ(type, DDM_BOOL);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(slot[0], 1);
  EXPECT_EQ(ddm_GetSettingById(kDdmAlwaysOnId, nullptr, nullptr, &type, &size, nullptr), DDM_ERR_FAILED);
  EXPECT_EQ(ddm_SetSettingById(kDdmAlwaysOnId, R(), P(), DDM_BOOL, 4, slot), DDM_ERR_NO_RANGE);
}

// The area of the id decides which record is required: area 2 needs PrinterData, areas 0 and 1
// both need the settings record. A record that the id does not use cannot stand in for the missing
// one.
TEST_F(Dictionary, MissingRecordOrOutputFails) {
  BYTE slot[8] = {};
  WORD type = 0;
  WORD area = 0;
  LONG size = 0;
  struct Case {
    const char* name;
    WORD id;
    void* settings;
    void* printerData;
  };
  const Case kCases[] = {
      {"area 2 without PrinterData", 5137, R(), nullptr},
      {"area 1 without settings", 1794, nullptr, P()},
      {"area 0 without settings", 7, nullptr, P()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dma_GetValue(c.id, c.settings, c.printerData, &type, &size, slot, &area), DDM_ERR_FAILED);
    EXPECT_EQ(dma_SetValue(c.id, c.settings, c.printerData, DDM_USHORT, 2, slot), DDM_ERR_FAILED);
  }
  // The outputs are nulled one at a time, so each of the four pointers is shown to be required by
  // itself.
  EXPECT_EQ(dma_GetValue(7, R(), P(), nullptr, &size, slot, &area), DDM_ERR_FAILED);
  EXPECT_EQ(dma_GetValue(7, R(), P(), &type, nullptr, slot, &area), DDM_ERR_FAILED);
  EXPECT_EQ(dma_GetValue(7, R(), P(), &type, &size, nullptr, &area), DDM_ERR_FAILED);
  EXPECT_EQ(dma_GetValue(7, R(), P(), &type, &size, slot, nullptr), DDM_ERR_FAILED);
  EXPECT_EQ(dma_SetValue(7, R(), P(), DDM_SHORT, 2, nullptr), DDM_ERR_FAILED);
}

// Writes through the dictionary and checks the raw bytes, since a read alone would not notice an
// offset that is shifted the same way for get and set. Area 0 offsets count from the start of the
// record, area 1 offsets from kDdmExtensionBase, and area 2 offsets from the start of PrinterData.
// Setting 257 at 220 directly follows the 220 bytes of the DEVMODEW.
TEST_F(Dictionary, ValuesLandAtTheirOffsetsInEachArea) {
  struct Case {
    WORD id;
    WORD type;
    LONG size;
    ULONGLONG value;
    std::vector<BYTE>* bytes;
    size_t offset;
  };
  const Case kCases[] = {
      {7, DDM_SHORT, 2, 2, &record, offsetof(DEVMODEW, dmOrientation)},
      {257, DDM_USHORT, 2, kDriverVersion, &record, 220},
      {258, DDM_USHORT, 2, kFormatVersion, &record, 222},
      {477, DDM_ULONG, 4, 0xA1B2C3D4, &record, 1584},
      {1793, DDM_USHORT, 2, kDriverVersion, &record, kDdmExtensionBase + 0},
      {1825, DDM_LONG, 4, 0x11223344, &record, kDdmExtensionBase + 2052},
      {8202, DDM_USHORT, 2, kPrinterDataSize, &printerData, 0},
      {8204, DDM_USHORT, 2, kDriverVersion, &printerData, 2},
      {8203, DDM_USHORT, 2, kFormatVersion, &printerData, 4},
      {5909 + 10, DDM_USHORT, 2, 0x4321, &printerData, 3156 + 2},
      {6145 + 14 + 60, DDM_USHORT, 2, 0x5151, &printerData, 1608 + 140 + 8},
      {6220 + 3 + 15, DDM_USHORT, 2, 0x6262, &printerData, 4574 + 30 + 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(Set(c.id, c.type, c.size, c.value), DDM_OK);
    ULONGLONG stored = 0;
    // Copies just the field's own bytes into a cleared number, so neighbouring fields written by
    // earlier cases do not disturb the comparison.
    std::memcpy(&stored, c.bytes->data() + c.offset, static_cast<size_t>(c.size));
    EXPECT_EQ(stored, c.value);
    EXPECT_EQ(Get(c.id).value, c.value);
  }
}

TEST_F(Dictionary, ResolutionPairIsTheSignedSumOfBothHalves) {
  // Setting 14 has no storage of its own: its upper half goes to offset 90, which is setting 20,
  // and its lower half to offset 96, which is setting 21.
  ASSERT_EQ(Set(14, DDM_ULONG, 4, (600u << 16) | 400u), DDM_OK);
  EXPECT_EQ(At<SHORT>(record, 90), 600);
  EXPECT_EQ(At<SHORT>(record, 96), 400);
  EXPECT_EQ(At<SHORT>(record, 92), 0) << "dmColor between the halves stays";
  EXPECT_EQ(Get(14).value, (600u << 16) | 400u);
  EXPECT_EQ(Get(20).value, 600u);
  EXPECT_EQ(Get(21).value, 400u);

  // The pair is (quality << 16) + y with both halves signed, so a negative y borrows from the quality half;
  // writing the pair back gives the same fields.
  struct Case {
    // The two stored halves. For 300 and -1 the pair is 0x012C0000 - 1 = 0x012BFFFF. Going back,
    // the low half 0xFFFF is -1, and taking it away restores 0x012C0000, whose upper half is 300.
    SHORT quality, y;
    DWORD pair;
  };
  static constexpr Case kCases[] = {
      {300, -1, 0x012BFFFFu},   // 300 * 65536 - 1
      {600, -300, 0x0257FED4u},
      {-1, 600, 0xFFFF0258u},
      {-4, -4, 0xFFFBFFFCu},
      {0, -1, 0xFFFFFFFFu},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.quality) + "/" + std::to_string(c.y));
    ASSERT_EQ(Set(20, DDM_SHORT, 2, static_cast<WORD>(c.quality)), DDM_OK);
    ASSERT_EQ(Set(21, DDM_SHORT, 2, static_cast<WORD>(c.y)), DDM_OK);
    EXPECT_EQ(Get(14).value, c.pair);
    // Both halves are overwritten with 0x7777, so the checks after writing the pair cannot succeed
    // on values left from before.
    ASSERT_EQ(Set(20, DDM_SHORT, 2, 0x7777), DDM_OK);
    ASSERT_EQ(Set(21, DDM_SHORT, 2, 0x7777), DDM_OK);
    ASSERT_EQ(Set(14, DDM_ULONG, 4, c.pair), DDM_OK);
    EXPECT_EQ(At<SHORT>(record, 90), c.quality);
    EXPECT_EQ(At<SHORT>(record, 96), c.y);
  }
}

// A lane is one byte of a shared word and keeps its place in that word: 393 covers bits 8 to 15,
// so level 5 is written and read as 0x500. Code that wants the plain level has to do the shift
// itself.
TEST_F(Dictionary, ByteLanesMaskWithoutShifting) {
  ASSERT_EQ(Set(393, DDM_ULONG, 4, 0x500), DDM_OK);
  EXPECT_EQ(At<DWORD>(record, 356), 0x500u);
  EXPECT_EQ(Get(393).value, 0x500u) << "a lane reads masked, not shifted";

  struct Case {
    WORD id;
    size_t word;
    DWORD mask;
  };
  static constexpr Case kLanes[] = {
      {392, 356, 0x0000FF}, {393, 356, 0x00FF00}, {394, 356, 0xFF0000}, {395, 360, 0x0000FF},
      {396, 360, 0x00FF00}, {397, 360, 0xFF0000}, {398, 364, 0x0000FF}, {399, 364, 0x00FF00},
      {400, 364, 0xFF0000}, {401, 368, 0x0000FF}, {402, 368, 0x00FF00}, {403, 368, 0xFF0000},
  };
  for (const Case& c : kLanes) {
    SCOPED_TRACE(c.id);
    // The seed makes changes outside the lane visible. For 392, writing all ones gives 0x112233FF
    // and writing 0 gives 0x11223300; the top byte 0x11 belongs to none of these lanes and stays.
    Put<DWORD>(record, c.word, 0x11223344u);
    ASSERT_EQ(Set(c.id, DDM_ULONG, 4, 0xFFFFFFFFu), DDM_OK);
    EXPECT_EQ(At<DWORD>(record, c.word), 0x11223344u | c.mask) << "only the lane's bits change";
    EXPECT_EQ(Get(c.id).value, c.mask);
    ASSERT_EQ(Set(c.id, DDM_ULONG, 4, 0), DDM_OK);
    EXPECT_EQ(At<DWORD>(record, c.word), 0x11223344u & ~c.mask);
  }
}

// Bit ids count upwards through consecutive words. 2489 is 184 past 2305, and 184 is five words
// and 24 bits, so it is bit 24 of the word at 3960 + 20 = 3980. A run can also move elsewhere:
// 1313 starts the word at 292, but 1345 starts the one at 1516.
TEST_F(Dictionary, BitFlagsShareWordsAndReadAsWholeWords) {
  struct Case {
    WORD bit;
    WORD wordId;  // 0: no whole-word setting
    std::vector<BYTE>* bytes;
    size_t offset;
    DWORD mask;
  };
  const Case kCases[] = {
      {1281, 260, &record, 288, 1u << 0},
      {1312, 260, &record, 288, 1u << 31},
      {1313, 261, &record, 292, 1u << 0},
      {1345, 462, &record, 1516, 1u << 0},
      {1376, 462, &record, 1516, 1u << 31},
      {2305, 1869, &record, kDdmExtensionBase + 3960, 1u << 0},
      {2489, 1874, &record, kDdmExtensionBase + 3980, 1u << 24},
      {2491, 1874, &record, kDdmExtensionBase + 3980, 1u << 26},
      {2528, 1875, &record, kDdmExtensionBase + 3984, 1u << 31},
      {4097, 0, &printerData, 8, 1u << 0},
      {4160, 0, &printerData, 4444, 1u << 31},
      {4609, 0, &printerData, 2988, 1u << 0},
      {4640, 0, &printerData, 2988, 1u << 31},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bit);
    DWORD mask = 0;
    ASSERT_TRUE(ddm_LookupSettingBit(c.bit, &mask));
    EXPECT_EQ(mask, c.mask);
    ASSERT_EQ(Set(c.bit, DDM_BOOL, 4, 1), DDM_OK);
    // The word was zero before, so comparing it whole also proves that no other bit was set.
    EXPECT_EQ(At<DWORD>(*c.bytes, c.offset), c.mask);
    EXPECT_EQ(Get(c.bit).value, 1u);
    if (c.wordId) {
      EXPECT_EQ(Get(c.wordId).value, c.mask);
    }
    // A flag is judged by the lowest byte of its value, so 0x100 counts as false although the
    // number is not zero.
    ASSERT_EQ(Set(c.bit, DDM_BOOL, 4, 0x100), DDM_OK) << "lowest byte zero clears";
    EXPECT_EQ(At<DWORD>(*c.bytes, c.offset), 0u);
  }
  DWORD mask = 0;
  // The lookup refuses an id without a slot, 2490, as well as 260, which is a setting for a whole
  // word and not for a bit.
  EXPECT_FALSE(ddm_LookupSettingBit(2490, &mask));
  EXPECT_FALSE(ddm_LookupSettingBit(260, &mask));
  // A bit without an exchange type ignores the stated size.
  EXPECT_EQ(Set(1281, DDM_BOOL, 1, 1), DDM_OK);
}

// The stored bit means the opposite of the value: writing 1 clears bit 3 of the word at 288 and
// writing 0 sets it. Code that reads the word through setting 260 sees the stored, inverted form.
TEST_F(Dictionary, Bit1284IsStoredInverted) {
  ASSERT_EQ(Set(1284, DDM_ULONG, 4, 1), DDM_OK);
  EXPECT_EQ(At<DWORD>(record, 288) & (1u << 3), 0u);
  EXPECT_EQ(Get(1284).value, 1u);
  EXPECT_EQ(Get(1284).type, DDM_ULONG);
  ASSERT_EQ(Set(1284, DDM_BOOL, 4, 0), DDM_OK);
  EXPECT_EQ(At<DWORD>(record, 288), 1u << 3);
  EXPECT_EQ(Get(1284).value, 0u);
  EXPECT_EQ(Set(1284, DDM_ULONG, 2, 1), DDM_ERR_SIZE) << "an exchanged bit keeps its size check";
}

// A setting may have an exchange type beside its stored type. Writes accept either one, and reads
// report the exchange type. Setting 264 is stored as a BYTE and exchanged as USHORT, so both are
// accepted, while SHORT is refused although it is as wide as USHORT.
TEST_F(Dictionary, ExchangeTypesOnReadAndWrite) {
  struct Case {
    const char* name;
    WORD id;
    WORD type;
    LONG size;
    // 0 is success, 2 a type that is neither the stored nor the exchange type, and 8 a size that
    // does not suit an accepted type.
    WORD status;
  };
  static constexpr Case kWrites[] = {
      {"264 as BYTE", 264, DDM_BYTE, 1, 0},     {"264 as USHORT", 264, DDM_USHORT, 2, 0},
      {"264 as USHORT size 1", 264, DDM_USHORT, 1, 8}, {"264 as SHORT", 264, DDM_SHORT, 2, 2},
      {"1296 as BYTE", 1296, DDM_BYTE, 1, 0},   {"1296 as BOOL", 1296, DDM_BOOL, 4, 0},
      {"1296 as USHORT", 1296, DDM_USHORT, 2, 2}, {"1322 as USHORT", 1322, DDM_USHORT, 2, 0},
      {"1332 as USHORT", 1332, DDM_USHORT, 2, 0}, {"7 as USHORT", 7, DDM_USHORT, 2, 2},
      {"7 as SHORT size 4", 7, DDM_SHORT, 4, 8},
  };
  for (const Case& c : kWrites) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Set(c.id, c.type, c.size, 1), c.status);
  }

  struct Read {
    WORD id;
    WORD type;
    LONG size;
  };
  // 1296 and 1302 are the ends of the run of flags exchanged as BYTE; 1303, right after it,
  // reports plain BOOL again.
  static constexpr Read kReads[] = {
      {1296, DDM_BYTE, 1}, {1302, DDM_BYTE, 1},   {264, DDM_USHORT, 2}, {1322, DDM_USHORT, 2},
      {1332, DDM_USHORT, 2}, {1284, DDM_ULONG, 4}, {1303, DDM_BOOL, 4},  {308, DDM_BYTE, 1},
  };
  for (const Read& r : kReads) {
    SCOPED_TRACE(r.id);
    const Got g = Get(r.id);
    EXPECT_EQ(g.type, r.type);
    EXPECT_EQ(g.size, r.size);
  }
  // A BYTE written as USHORT keeps its low byte and reads back zero-extended.
  record[301] = 0x77;
  ASSERT_EQ(Set(264, DDM_USHORT, 2, 0xABCD), DDM_OK);
  EXPECT_EQ(record[300], 0xCD);
  EXPECT_EQ(record[301], 0x77);
  EXPECT_EQ(Get(264).value, 0xCDu);
}

// The field of setting 1 holds 64 bytes, which is 31 characters and a terminator. A text is
// refused when it needs more than the field, when the stated size exceeds the field, or when the
// stated size is less than the text with its terminator, as 6 is for "abc", which needs 8.
TEST_F(Dictionary, TextsMustFitTheirField) {
  const std::u16string c31(31, u'x');
  const std::u16string c32(32, u'y');
  EXPECT_EQ(SetText(1, c31, 64), DDM_OK);
  EXPECT_EQ(SetText(1, c32, 64), DDM_ERR_TOO_LONG);
  EXPECT_EQ(SetText(1, c32, 66), DDM_ERR_TOO_LONG) << "stated size above the field";
  EXPECT_EQ(SetText(1, u"abc", 6), DDM_ERR_TOO_LONG) << "stated size below the text";
  // The slot itself is present here but the pointer in it is null, which is a separate failure
  // from a null slot.
  const WCHAR* none = nullptr;
  EXPECT_EQ(dma_SetValue(1, R(), P(), DDM_WSTR, 64, &none), DDM_ERR_FAILED);

  // A shorter text replaces only its own bytes and terminator.
  ASSERT_EQ(SetText(1, u"abc", 8), DDM_OK);
  // "abc" and its terminator take bytes 0 to 7, so the terminator sits at 6 and the old x at 8
  // survives. Bytes behind a terminator therefore cannot be taken to be zero.
  EXPECT_EQ(At<WCHAR>(record, 6), 0);
  EXPECT_EQ(At<WCHAR>(record, 8), u'x');

  BYTE slot[8] = {};
  WORD type = 0;
  LONG size = 0;
  // The access layer turns the primitive's offset into an address inside the caller's record, so
  // the text is valid only as long as the record is.
  ASSERT_EQ(ddm_GetSettingById(1, R(), P(), &type, &size, slot), DDM_OK);
  EXPECT_EQ(size, 8);
  const WCHAR* address = nullptr;
  std::memcpy(&address, slot, sizeof address);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(address), record.data());
  EXPECT_EQ(Get(1).value, 0u) << "the primitive answers the offset";

  struct Case {
    WORD id;
    std::vector<BYTE>* bytes;
    size_t offset;
  };
  // These two texts lie in the other areas and show that the address is built on the right base:
  // the extension block for 1795 and PrinterData for 5121.
  const Case kAreas[] = {{1795, &record, kDdmExtensionBase + 4}, {5121, &printerData, 18}};
  for (const Case& c : kAreas) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(SetText(c.id, u"hello", 12), DDM_OK);
    ASSERT_EQ(ddm_GetSettingById(c.id, R(), P(), &type, &size, slot), DDM_OK);
    std::memcpy(&address, slot, sizeof address);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(address), c.bytes->data() + c.offset);
    EXPECT_EQ(std::u16string(address), u"hello");
    // Five characters and the terminator make 12 bytes; the size follows the stored text, not the
    // length of the field.
    EXPECT_EQ(size, 12);
  }
}

// A record from outside may lack a terminator, so the length scan has to end at the field's limit
// and not run into the next field. Setting 329 has an odd field of 49 bytes, which is still
// reported exactly.
TEST_F(Dictionary, UnterminatedTextReportsNoMoreThanItsField) {
  struct Case {
    WORD id;
    std::vector<BYTE>* bytes;
    size_t offset;
    LONG field;
  };
  const Case kCases[] = {
      {1, &record, 0, 64}, {329, &record, 693, 49}, {1854, &record, kDdmExtensionBase + 3196, 2},
      {8213, &printerData, 5312, 84},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    // Filling every byte with a nonzero value leaves no null character anywhere in the field.
    std::memset(c.bytes->data() + c.offset, 'A', static_cast<size_t>(c.field));
    const Got g = Get(c.id);
    ASSERT_EQ(g.status, DDM_OK);
    EXPECT_EQ(g.size, c.field);
  }
}

// The member settings are views of the bytes of a whole font record: 304 is the first font with
// members from 305 to 319, and 357 is the second with members from 358 to 372. Each field gets its
// own value, so a member mapped to its neighbour's offset would show.
TEST_F(Dictionary, FontRecordsWholeAndByMember) {
  LOGFONTW font{};
  font.lfHeight = -12;
  font.lfWidth = 7;
  font.lfEscapement = 450;
  font.lfOrientation = 450;
  font.lfWeight = 700;
  font.lfItalic = 1;
  font.lfUnderline = 2;
  font.lfStrikeOut = 3;
  font.lfCharSet = 4;
  font.lfOutPrecision = 5;
  font.lfClipPrecision = 6;
  font.lfQuality = 7;
  font.lfPitchAndFamily = 8;
  // Ten bytes are the four characters of the name and the terminator; the rest of the face name is
  // already zero.
  std::memcpy(font.lfFaceName, u"Face", 10);
  const LOGFONTW* p = &font;

  struct Member {
    WORD first;
    WORD second;
    ULONGLONG expected;
  };
  static constexpr Member kMembers[] = {
      {306, 359, static_cast<DWORD>(-12)}, {319, 372, 7}, {309, 362, 450}, {311, 364, 450}, {310, 363, 450},
      {307, 360, 700}, {308, 361, 1}, {312, 365, 2},   {313, 366, 3},   {314, 367, 4},   {315, 368, 5},
      {316, 369, 6},   {317, 370, 7}, {318, 371, 8},
  };
  for (WORD whole : {WORD{304}, WORD{357}}) {
    SCOPED_TRACE(whole);
    ASSERT_EQ(dma_SetValue(whole, R(), P(), DDM_LOGFONT, 92, &p), DDM_OK);
    const Got g = Get(whole);
    EXPECT_EQ(g.size, 92);
    // Like a text, a font answers its offset through the primitive: 588 for the first record and
    // 816 for the second.
    EXPECT_EQ(g.value, whole == 304 ? 588u : 816u);
    for (const Member& m : kMembers) {
      SCOPED_TRACE(m.first);
      EXPECT_EQ(Get(whole == 304 ? m.first : m.second).value, m.expected);
    }
    BYTE slot[8] = {};
    WORD type = 0;
    LONG size = 0;
    ASSERT_EQ(ddm_GetSettingById(whole == 304 ? 305 : 358, R(), P(), &type, &size, slot), DDM_OK);
    const WCHAR* face = nullptr;
    std::memcpy(&face, slot, sizeof face);
    EXPECT_EQ(std::u16string(face), u"Face");
  }
  EXPECT_EQ(dma_SetValue(304, R(), P(), DDM_LOGFONT, 93, &p), DDM_ERR_TOO_LONG);
  const LOGFONTW* none = nullptr;
  EXPECT_EQ(dma_SetValue(304, R(), P(), DDM_LOGFONT, 92, &none), DDM_ERR_FAILED);

  // A shorter record is accepted and only its own bytes are read and written.
  std::vector<BYTE> shortRecord(20, 0x5A);
  // Twenty bytes cover the five LONGs at the front. The height at 588 becomes 0x5A5A5A5A, while
  // lfItalic at 588 + 20 keeps the 1 from the full record written above.
  const BYTE* s = shortRecord.data();
  ASSERT_EQ(dma_SetValue(304, R(), P(), DDM_LOGFONT, 20, &s), DDM_OK);
  EXPECT_EQ(At<DWORD>(record, 588), 0x5A5A5A5Au);
  EXPECT_EQ(record[588 + 20], 1) << "lfItalic beyond the short record stays";
}

// Writing 311 stores the angle both as orientation at 600 and as escapement at 596. Setting 309
// changes the escapement alone, and once the two differ, reading 311 fails instead of picking one
// of them.
TEST_F(Dictionary, RotationKeepsEscapementAndOrientationTogether) {
  ASSERT_EQ(Set(311, DDM_FLONG, 4, 900), DDM_OK);
  EXPECT_EQ(At<LONG>(record, 596), 900);
  EXPECT_EQ(At<LONG>(record, 600), 900);
  EXPECT_EQ(Get(311).value, 900u);
  ASSERT_EQ(Set(309, DDM_FLONG, 4, 450), DDM_OK);
  EXPECT_EQ(Get(311).status, DDM_ERR_FAILED);

  // 364 writes both angles of the second font in the same way, but reading it does not compare
  // them, so it still answers after 362 has changed one.
  ASSERT_EQ(Set(364, DDM_FLONG, 4, 1800), DDM_OK);
  EXPECT_EQ(At<LONG>(record, 824), 1800);
  EXPECT_EQ(At<LONG>(record, 828), 1800);
  ASSERT_EQ(Set(362, DDM_FLONG, 4, 5), DDM_OK);
  EXPECT_EQ(Get(364).status, DDM_OK) << "the second record's rotation is not checked";
}

// Writing device code 267 also sets the edge position 325 through a translation in which several
// codes share a position: 1 and 3 give 3, 2 and 7 give 4, 4 and 8 give 2, 5 and 6 give 1. Code 9
// has no translation, so the write reports 16 and 325 keeps its old value.
TEST_F(Dictionary, EdgeDeviceCodeUpdatesEdgePosition) {
  struct Case {
    ULONGLONG device;
    WORD status;
    WORD position;  // expected 325 afterwards
  };
  static constexpr Case kCases[] = {
      {0, 0, 0}, {1, 0, 3}, {3, 0, 3}, {2, 0, 4}, {7, 0, 4}, {4, 0, 2}, {8, 0, 2}, {5, 0, 1}, {6, 0, 1}, {9, 16, 77},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.device);
    // 77 is not a position that any code here yields, so it shows whether the follow-up wrote.
    record[686] = 77;
    EXPECT_EQ(Set(267, DDM_USHORT, 2, c.device), c.status);
    EXPECT_EQ(record[308], c.device) << "the device code is stored even when the follow-up fails";
    EXPECT_EQ(record[686], c.position);
  }
}

TEST_F(Dictionary, FinishingDeviceCodesUpdatePageCodes) {
  // Orientation and pages per sheet have to be in the record before the device code, because the
  // translation reads them at the moment the code is written.
  ASSERT_EQ(Set(7, DDM_SHORT, 2, 2), DDM_OK);    // landscape
  ASSERT_EQ(Set(295, DDM_USHORT, 2, 2), DDM_OK); // 2 pages per sheet: straight
  struct Case {
    WORD id;
    ULONGLONG device;
    WORD status;
    size_t pageOffset;
    WORD page;
  };
  // The two settings number their codes differently: page code 1542 belongs to 9 for setting 320
  // but to 5 for 341. A code without a translation leaves 0xEEEE in the page field.
  static constexpr Case kCases[] = {
      {320, 3, 0, 688, 257}, {320, 9, 0, 688, 1542}, {320, 99, 16, 688, 0xEEEE},
      {341, 2, 0, 794, 257}, {341, 5, 0, 794, 1542}, {341, 6, 16, 794, 0xEEEE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.device);
    Put<WORD>(record, c.pageOffset, 0xEEEE);
    EXPECT_EQ(Set(c.id, DDM_USHORT, 2, c.device), c.status);
    // The device code reads back even after status 16, so a caller that sees a failure must not
    // assume that the record is unchanged.
    EXPECT_EQ(Get(c.id).value, c.device);
    EXPECT_EQ(At<WORD>(record, c.pageOffset), c.page);
  }
  ASSERT_EQ(Set(295, DDM_USHORT, 2, 6), DDM_OK);  // no translation for 6 pages per sheet
  // Code 3 was translated above with two pages per sheet; with six the same code fails, so the
  // layout alone can make this write fail.
  EXPECT_EQ(Set(320, DDM_USHORT, 2, 3), DDM_ERR_FAILED);
}

// Availability answers 1 when other settings let the value take effect, 2 when they rule it out
// and 3 when a controlling setting cannot be read. Setting 278 needs both colour and layout: with
// layout 2 it is available at colour 2 and not at colour 1.
TEST_F(Dictionary, EffectiveValuesFollowAvailability) {
  struct Case {
    const char* name;
    WORD id;
    WORD layout;  // setting 293
    WORD colour;  // setting 270
    WORD quality; // setting 271
    int availability;
  };
  static constexpr Case kCases[] = {
      {"273 with layout 2", 273, 2, 1, 0, 1},   {"274 with layout 1", 274, 1, 2, 0, 2},
      {"288 with layout 4", 288, 4, 2, 0, 1},   {"278 colour and layout", 278, 2, 2, 0, 1},
      {"278 mono", 278, 2, 1, 0, 2},            {"291 layout 3", 291, 3, 2, 0, 2},
      {"392 colour", 392, 0, 2, 0, 1},          {"400 mono", 400, 0, 1, 0, 2},
      {"1317 mono", 1317, 0, 1, 0, 2},          {"454 mono", 454, 0, 1, 0, 1},
      {"1318 colour", 1318, 0, 2, 0, 2},        {"1307 quality 0x108", 1307, 0, 0, 0x108, 1},
      {"1307 quality 9", 1307, 0, 0, 9, 2},     {"1832 layout 1", 1832, 1, 0, 0, 2},
      {"7 always", 7, 0, 0, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // All three controlling settings are written for each case, so nothing carries over from the
    // case before.
    ASSERT_EQ(Set(293, DDM_USHORT, 2, c.layout), DDM_OK);
    ASSERT_EQ(Set(270, DDM_USHORT, 2, c.colour), DDM_OK);
    ASSERT_EQ(Set(271, DDM_USHORT, 2, c.quality), DDM_OK);
    EXPECT_EQ(ddm_GetFeatureAvailability(c.id, R(), P()), c.availability);
  }
  EXPECT_EQ(ddm_GetFeatureAvailability(1832, nullptr, P()), 3) << "a failed read";

  ASSERT_EQ(Set(293, DDM_USHORT, 2, 1), DDM_OK);
  ASSERT_EQ(Set(274, DDM_SHORT, 2, 55), DDM_OK);
  // An unavailable setting is hidden, not erased. 274 answers 0 with layout 1, while the stored 55
  // stays in the record and returns as soon as the layout is 2.
  EXPECT_EQ(ddm_GetEffectiveSetting(R(), P(), 274, 0), 0u);
  ASSERT_EQ(Set(293, DDM_USHORT, 2, 2), DDM_OK);
  EXPECT_EQ(ddm_GetEffectiveSetting(R(), P(), 274, 0), 55u);
  ASSERT_EQ(Set(293, DDM_USHORT, 2, 1), DDM_OK);
  ASSERT_EQ(SetText(1832, u"note", 10), DDM_OK);
  EXPECT_EQ(ddm_GetEffectiveSetting(R(), P(), 1832, 0), 0u) << "an unavailable text is a null pointer";

  ASSERT_EQ(Set(8205, DDM_ULONG, 4, 0x01020304), DDM_OK);
  ASSERT_EQ(Set(336, DDM_USHORT, 2, 1), DDM_OK);
  // While 336 is on, 8205 answers something other than what is stored; the stored number comes
  // back when 336 is off.
  EXPECT_EQ(ddm_GetEffectiveSetting(R(), P(), 8205, 0), 0x01010802u);
  ASSERT_EQ(Set(336, DDM_USHORT, 2, 0), DDM_OK);
  EXPECT_EQ(ddm_GetEffectiveSetting(R(), P(), 8205, 0), 0x01020304u);

  ASSERT_EQ(Set(346, DDM_BYTE, 1, 1), DDM_OK);
  ASSERT_EQ(Set(20, DDM_SHORT, 2, 300), DDM_OK);
  // Setting 346 depends on setting 20: the stored 1 counts as 0 at 300 and takes effect at 600.
  EXPECT_EQ(ddm_GetEffectiveSetting(R(), P(), 346, 0), 0u);
  ASSERT_EQ(Set(20, DDM_SHORT, 2, 600), DDM_OK);
  EXPECT_EQ(ddm_GetEffectiveSetting(R(), P(), 346, 0), 1u);

  // 289 has no slot. The answer is all ones and not 0, which keeps an unreadable id apart from a
  // setting that is merely unavailable.
  EXPECT_EQ(ddm_GetEffectiveSetting(R(), P(), 289, 0), 0xFFFFFFFFull);
}

// The two write helpers report in opposite ways: ddm_SetSettingArgs answers 0 for success and -1
// for failure, ddm_SetSettingTyped answers 1 for success and 0 for failure. Swapping one for the
// other means turning the check around.
TEST_F(Dictionary, AccessLayerReportsFailedWrites) {
  EXPECT_EQ(ddm_SetSettingArgs(R(), P(), 7, DDM_SHORT, 2, 2), 0);
  EXPECT_EQ(At<SHORT>(record, 76), 2);
  // This helper takes the text's address directly, not the address of a pointer. Ten bytes are the
  // four characters and the terminator.
  EXPECT_EQ(ddm_SetSettingArgs(R(), P(), 19, DDM_WSTR, 10, u"Form"), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(record.data() + 102)), u"Form");
  EXPECT_EQ(ddm_SetSettingArgs(R(), P(), 7, DDM_USHORT, 2, 2), -1) << "a type mismatch is no success";
  EXPECT_EQ(ddm_SetSettingArgs(R(), nullptr, 5137, DDM_USHORT, 2, 1), -1);
  EXPECT_EQ(ddm_SetSettingArgs(nullptr, P(), 7, DDM_SHORT, 2, 2), -1);

  BYTE slot[8] = {};
  const SHORT copies = 5;
  std::memcpy(slot, &copies, 2);
  // Size -1 lets the helper work out the size from the type; a stated size is checked, so 4 for a
  // SHORT fails.
  EXPECT_EQ(ddm_SetSettingTyped(12, R(), P(), -1, DDM_SHORT, slot), 1);
  EXPECT_EQ(ddm_SetSettingTyped(12, R(), P(), 4, DDM_SHORT, slot), 0);
  EXPECT_EQ(ddm_SetSettingTyped(12, R(), P(), -1, DDM_SHORT, nullptr), 0);
  const WCHAR* text = u"abc";
  EXPECT_EQ(ddm_SetSettingTyped(19, R(), P(), -1, DDM_WSTR, &text), 1);

  // This getter folds every failure into 0, so its result cannot tell a failed read from a stored
  // 0. The requested type must have the setting's width.
  EXPECT_EQ(ddm_GetSettingValue(R(), P(), 12, DDM_SHORT), 5u);
  EXPECT_EQ(ddm_GetSettingValue(R(), P(), 12, DDM_LONG), 0u) << "size mismatch folds to 0";
  EXPECT_EQ(ddm_GetSettingValue(R(), P(), 12, DDM_LOGFONT), 0u);
  EXPECT_EQ(ddm_GetSettingValue(nullptr, P(), 12, DDM_SHORT), 0u);
  // For a text the number returned is the address inside the record, here offset 102.
  EXPECT_EQ(ddm_GetSettingValue(R(), P(), 19, DDM_WSTR), reinterpret_cast<ULONGLONG>(record.data() + 102));
}

TEST(DictionaryValues, TypedValueHelpers) {
  const SHORT minusTwo = -2;
  const WORD big = 0xFFFE;
  const BYTE byte = 0xF0;
  const DWORD dword = 0xFFFFFFFFu;
  // The type selects width and sign: the bytes of 0xFFFE are -2 as SHORT and 65534 as USHORT, and
  // the BYTE 0xF0 is 240. A type that is no number, or a null pointer, gives 0.
  EXPECT_EQ(ddm_TypedValueAsInt(DDM_SHORT, &minusTwo), -2);
  EXPECT_EQ(ddm_TypedValueAsUInt(DDM_USHORT, &big), 0xFFFEu);
  EXPECT_EQ(ddm_TypedValueAsInt(DDM_BYTE, &byte), 0xF0);
  EXPECT_EQ(ddm_TypedValueAsUInt(DDM_ULONG, &dword), 0xFFFFFFFFu);
  EXPECT_EQ(ddm_TypedValueAsInt(DDM_LOGFONT, &dword), 0);
  EXPECT_EQ(ddm_TypedValueAsInt(DDM_SHORT, nullptr), 0);

  struct SizeCase {
    WORD type;
    LONG length;
    LONG size;
  };
  const WCHAR* text = u"four";
  // The length matters for texts alone: -1 measures the string, so "four" gives (4 + 1) * 2 = 10,
  // and another length is returned as stated. An unknown type has size 0.
  static constexpr SizeCase kSizes[] = {
      {DDM_BOOL, 0, 4}, {DDM_FLONG, 0, 4}, {DDM_SHORT, 0, 2}, {DDM_BYTE, 0, 1}, {DDM_LOGFONT, 0, 92},
      {DDM_WSTR, -1, 10}, {DDM_WSTR, 40, 40}, {7, 0, 0}, {0, 0, 0},
  };
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.type);
    // The same pointer can serve the numeric rows too, because their size follows from the type
    // without looking at the value.
    EXPECT_EQ(ddm_GetValueSize(&text, c.type, c.length), c.size);
  }
  const WCHAR* none = nullptr;
  EXPECT_EQ(ddm_GetValueSize(&none, DDM_WSTR, -1), 0);

  BYTE slot[8];
  // The 0xCC pattern shows which slot bytes the call clears; a slot full of zeros would hide a
  // missing clear.
  std::memset(slot, 0xCC, sizeof slot);
  EXPECT_TRUE(ddm_StoreSettingValue(DDM_USHORT, slot, &big));
  EXPECT_EQ(slot[0], 0xFE);
  EXPECT_EQ(slot[1], 0xFF);
  EXPECT_EQ(slot[2], 0) << "the low four bytes are cleared first";
  EXPECT_FALSE(ddm_StoreSettingValue(DDM_LOGFONT, slot, &big));
  // For a text the slot receives the pointer, not a copy, so the string has to outlive the slot.
  EXPECT_TRUE(ddm_StoreSettingValue(DDM_WSTR, slot, text));
  const WCHAR* stored = nullptr;
  std::memcpy(&stored, slot, sizeof stored);
  EXPECT_EQ(stored, text);
}

// The same bits order differently by type: 0xFFFFFFFF is -1 and below 1 as LONG, but the largest
// number as ULONG. The answers are -1, 0 and 1; 2 means that the values cannot be compared, so a
// caller must not treat every positive answer as greater.
TEST(DictionaryValues, CompareBySignedness) {
  struct Case {
    const char* name;
    WORD type;
    ULONGLONG a;
    ULONGLONG b;
    int expected;
  };
  static constexpr Case kCases[] = {
      {"LONG -1 < 1", DDM_LONG, 0xFFFFFFFF, 1, -1},   {"ULONG 0xFFFFFFFF > 1", DDM_ULONG, 0xFFFFFFFF, 1, 1},
      {"SHORT -1 < 1", DDM_SHORT, 0xFFFF, 1, -1},     {"USHORT 0xFFFF > 1", DDM_USHORT, 0xFFFF, 1, 1},
      {"BYTE 0x80 > 1", DDM_BYTE, 0x80, 1, 1},        {"BOOL equal", DDM_BOOL, 1, 1, 0},
      {"FLONG signed", DDM_FLONG, 0x80000000, 0, -1}, {"LOGFONT", DDM_LOGFONT, 1, 1, 2},
      {"type 7", 7, 1, 1, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ddm_CompareSettingValue(c.type, &c.a, &c.b), c.expected);
  }
  // Texts are passed as addresses of pointers, the form they have in a slot. A text that is the
  // beginning of another sorts before it, so "abc" is greater than "ab".
  const WCHAR* abc = u"abc";
  const WCHAR* abd = u"abd";
  const WCHAR* ab = u"ab";
  // Read as a signed 16-bit number, 0xFF00 would be negative and sort before the letters.
  const WCHAR* high = u"\xFF00";
  const WCHAR* none = nullptr;
  EXPECT_EQ(ddm_CompareSettingValue(DDM_WSTR, &abc, &abd), -1);
  EXPECT_EQ(ddm_CompareSettingValue(DDM_WSTR, &abc, &ab), 1);
  EXPECT_EQ(ddm_CompareSettingValue(DDM_WSTR, &abc, &abc), 0);
  EXPECT_EQ(ddm_CompareSettingValue(DDM_WSTR, &high, &abc), 1) << "codes compare unsigned";
  EXPECT_EQ(ddm_CompareSettingValue(DDM_WSTR, &abc, &none), 2);
  EXPECT_EQ(ddm_CompareSettingValue(DDM_LONG, nullptr, &abc), 2);
}

// The buffer length counts characters, including the terminator. Failure is reported by a null
// result, so the buffer should be used only after a non-null one.
TEST(DictionaryValues, FormatValueText) {
  WCHAR text[16];
  const SHORT minus = -7;
  const DWORD big = 0xFFFFFFFFu;
  const BYTE byte = 200;
  ASSERT_NE(ddm_FormatValueText(DDM_SHORT, &minus, text, 16), nullptr);
  EXPECT_EQ(std::u16string(text), u"-7");
  ASSERT_NE(ddm_FormatValueText(DDM_ULONG, &big, text, 16), nullptr);
  // The number is printed as signed even for ULONG, so 0xFFFFFFFF comes out as -1.
  EXPECT_EQ(std::u16string(text), u"-1");
  ASSERT_NE(ddm_FormatValueText(DDM_BYTE, &byte, text, 16), nullptr);
  EXPECT_EQ(std::u16string(text), u"200");
  const WCHAR* source = u"Letter";
  ASSERT_NE(ddm_FormatValueText(DDM_WSTR, &source, text, 16), nullptr);
  EXPECT_EQ(std::u16string(text), u"Letter");
  // Letter has six characters and needs a buffer of seven. Likewise the "-1" below needs three and
  // does not fit in two.
  EXPECT_EQ(ddm_FormatValueText(DDM_WSTR, &source, text, 6), nullptr) << "no room for the terminator";
  EXPECT_EQ(ddm_FormatValueText(DDM_ULONG, &big, text, 2), nullptr);
  EXPECT_EQ(ddm_FormatValueText(DDM_LOGFONT, &big, text, 16), nullptr);
  EXPECT_EQ(ddm_FormatValueText(DDM_SHORT, &minus, nullptr, 16), nullptr);
}

// The twenty slots use two separate runs of paper codes: 262 to 266 for slots 0 to 4 and 287 to
// 301 for slots 5 to 19. Slot 7 is 287 + 2 = 289. The codes 267 to 286 between them are not user
// papers, so plain arithmetic on a code does not give its slot.
TEST(DictionaryPapers, UserPaperSlotsRoundTrip) {
  for (int slot = 0; slot < 20; ++slot) {
    SCOPED_TRACE(slot);
    const WORD code = ddm_UserPaperCodeFromSlot(slot);
    EXPECT_TRUE(ddm_IsUserPaperSlot(code));
    EXPECT_EQ(ddm_UserPaperSlotIndex(code), slot);
  }
  struct Case {
    int code;
    BOOL user;
    BOOL userOrCustom;
    WORD slot;
  };
  // The cases sit on both sides of each run's ends. 256 is the custom paper: it counts as user or
  // custom but has no slot, which the index reports as 0xFFFF.
  static constexpr Case kCases[] = {
      {262, 1, 1, 0},       {266, 1, 1, 4},       {267, 0, 0, 0xFFFF}, {286, 0, 0, 0xFFFF},
      {287, 1, 1, 5},       {301, 1, 1, 19},      {302, 0, 0, 0xFFFF}, {256, 0, 1, 0xFFFF},
      {-262, 0, 0, 0xFFFF},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ddm_IsUserPaperSlot(c.code), c.user);
    EXPECT_EQ(ddm_IsUserOrCustomPaper(c.code), c.userOrCustom);
    EXPECT_EQ(ddm_UserPaperSlotIndex(c.code), c.slot);
  }
  EXPECT_EQ(ddm_UserPaperCodeFromSlot(20), 0xFFFF);
  EXPECT_EQ(ddm_UserPaperCodeFromSlot(-1), 0xFFFF);
  // The size ids 5889 to 5928 are 40 in number, a width and a length for each of the twenty slots.
  EXPECT_TRUE(ddm_IsUserPaperSizeId(5889));
  EXPECT_TRUE(ddm_IsUserPaperSizeId(5928));
  EXPECT_FALSE(ddm_IsUserPaperSizeId(5929));
  EXPECT_FALSE(ddm_IsUserPaperSizeId(5888));
}

// Direction 0 copies the custom size into the DEVMODE and direction 1 copies it back; other
// directions are refused. The order differs between the two places: 1863 is the width and 1864 the
// length, while the DEVMODE has the length at 80 before the width at 82.
TEST_F(Dictionary, CustomPaperSizeSyncsBothWays) {
  ASSERT_EQ(Set(1863, DDM_SHORT, 2, 2100), DDM_OK);
  ASSERT_EQ(Set(1864, DDM_SHORT, 2, 2970), DDM_OK);
  SHORT width = 0;
  SHORT length = 0;
  ASSERT_TRUE(ddm_GetCustomPaperSize(R(), P(), &width, &length));
  EXPECT_EQ(width, 2100);
  EXPECT_EQ(length, 2970);
  ASSERT_TRUE(ddm_SyncCustomPaperSize(0, R(), P()));
  EXPECT_EQ(At<SHORT>(record, 80), 2970);  // dmPaperLength
  EXPECT_EQ(At<SHORT>(record, 82), 2100);  // dmPaperWidth
  // Setting 9 is the DEVMODE's paper length, so after direction 1 the 1000 has to appear in 1864.
  ASSERT_EQ(Set(9, DDM_SHORT, 2, 1000), DDM_OK);
  ASSERT_TRUE(ddm_SyncCustomPaperSize(1, R(), P()));
  EXPECT_EQ(Get(1864).value, 1000u);
  EXPECT_FALSE(ddm_SyncCustomPaperSize(2, R(), P()));
  EXPECT_FALSE(ddm_SyncCustomPaperSize(0, nullptr, P()));
  EXPECT_FALSE(ddm_GetCustomPaperSize(R(), P(), nullptr, &length));

  ASSERT_EQ(Set(5200, DDM_BOOL, 4, 1), DDM_OK);
  EXPECT_TRUE(ddm_IsCustomSizeFromDevmode(R(), P()));
  // The flag is kept in PrinterData, so without that record the answer is false.
  EXPECT_FALSE(ddm_IsCustomSizeFromDevmode(R(), nullptr));
}

// Code without a model may ask these questions too: a null reader gives type 0 and both predicates
// answer false.
TEST(DictionaryModel, ModelTypeWithoutReader) {
  EXPECT_EQ(mdb_GetModelType(nullptr), 0);
  EXPECT_FALSE(mdb_IsModelType3Or4(nullptr));
  EXPECT_FALSE(ddm_IsFaxJob(nullptr, nullptr));
}

// ---- Whole-table invariants ------------------------------------------------------------------------------

constexpr size_t kAreaBytes[3] = {kDriverDevmodeSize, kExtensionBlockSize, kPrinterDataSize};

// The bytes that one setting occupies in its area, from begin up to but not including end, so
// fields that merely touch do not overlap.
struct Footprint {
  WORD id;
  WORD area;
  size_t begin;
  size_t end;
};

// Uses the stored type, not the exchange type, because the layout is what counts here. Flags and
// lanes count as their whole four-byte word, which makes those that share a word overlap on
// purpose.
size_t SlotWidth(const SettingSlot& s) {
  switch (s.type) {
    case DDM_WSTR: return static_cast<size_t>(s.maxBytes);
    case DDM_LOGFONT: return 92;
    case DDM_BYTE: return 1;
    case DDM_SHORT:
    case DDM_USHORT: return 2;
    default: return 4;
  }
}

// The alias family an id belongs to; overlapping fields must be of one family.
int AliasFamily(WORD id, WORD area, size_t offset) {
  // Setting 14 covers the fields of 20 and 21, and each font record covers its member settings.
  if (id == 14 || id == 20 || id == 21) return 1;
  if (id == 297 || id == 298) return 2;
  if (id >= 304 && id <= 319) return 3;
  if (id >= 357 && id <= 372) return 4;
  const bool wordReader = id == 260 || id == 261 || id == 462 || (id >= 1869 && id <= 1875);
  const bool bit = (id >= 1281 && id <= 1376) || (id >= 2305 && id <= 2528) || (id >= 4097 && id <= 4160) ||
                   (id >= 4609 && id <= 4640);
  const bool lane = id >= 392 && id <= 403;
  // Flags, lanes and whole-word readers may overlap only within the same word of the same area.
  // For area 0 and offset 288 the family is 1288, shared by 260 and 1281 to 1312.
  if (wordReader || bit || lane) return 1000 + static_cast<int>(area) * 10000 + static_cast<int>(offset);
  // The negative id is different for each setting, so two ordinary fields that overlap never
  // match.
  return -static_cast<int>(id);  // a family of its own
}

TEST(DictionaryTable, EverySlotFitsItsStoreAndOnlyListedAliasesOverlap) {
  std::vector<Footprint> fields;
  size_t total = 0;
  int byteAsUshort = 0;
  // The table of ranges ends at a row with null slots, and each slot list ends at id 0, so a new
  // row or slot has to go before those end marks.
  for (const SettingRange* r = g_ddmSettingRanges; r->slots; ++r) {
    for (const SettingSlot* s = r->slots; s->id != 0; ++s) {
      ++total;
      const WORD id = static_cast<WORD>(s->id);
      SCOPED_TRACE(id);
      ASSERT_LE(r->area, 2);
      EXPECT_GE(id, r->firstId);
      EXPECT_LE(id, r->lastId);
      if (s->type == DDM_BYTE && s->exchangeType == DDM_USHORT) ++byteAsUshort;
      // Setting 14 is stored in two pieces with other fields at 92 to 96 between them. One
      // continuous footprint would report overlaps with those fields.
      if (id == 14) {
        fields.push_back({id, 0, 90, 92});
        fields.push_back({id, 0, 96, 98});
        continue;
      }
      const size_t end = s->offset + SlotWidth(*s);
      EXPECT_LE(end, kAreaBytes[r->area]);
      fields.push_back({id, r->area, static_cast<size_t>(s->offset), end});
    }
  }
  // These totals have to be changed together with the table whenever a slot is added or removed.
  EXPECT_EQ(total, kDdmSettingCount);
  EXPECT_EQ(byteAsUshort, 47);

  // Sorting by area and then by start lets the inner loop below stop early.
  std::sort(fields.begin(), fields.end(), [](const Footprint& a, const Footprint& b) {
    return a.area != b.area ? a.area < b.area : a.begin < b.begin;
  });
  for (size_t i = 0; i < fields.size(); ++i) {
    for (size_t j = i + 1; j < fields.size(); ++j) {
      const Footprint& a = fields[i];
      const Footprint& b = fields[j];
      // Later fields start no earlier than this one, so once a start lies at or past a's end
      // nothing further can overlap a.
      if (b.area != a.area || b.begin >= a.end) break;
      // Rounds the offset down to its four-byte word, the unit by which AliasFamily groups flags
      // and lanes.
      const int fa = AliasFamily(a.id, a.area, a.begin & ~size_t{3});
      const int fb = AliasFamily(b.id, b.area, b.begin & ~size_t{3});
      EXPECT_EQ(fa, fb) << "ids " << a.id << " and " << b.id << " overlap";
    }
  }
}

TEST(DictionaryTable, ExchangeTypesOfBitFlags) {
  for (const SettingRange* r = g_ddmSettingRanges; r->slots; ++r) {
    for (const SettingSlot* s = r->slots; s->id != 0; ++s) {
      const int id = s->id;
      // 0 means that the setting has no exchange type and is accepted in its stored type alone.
      int expected = 0;
      if (id == 1284) expected = DDM_ULONG;
      if (id >= 1296 && id <= 1302) expected = DDM_BYTE;
      if (id == 1322 || id == 1332) expected = DDM_USHORT;
      // The BYTE exchanged as USHORT is not tied to particular ids here; the previous table test
      // guards it by counting 47 of them.
      if (s->type == DDM_BYTE && s->exchangeType == DDM_USHORT) expected = DDM_USHORT;
      SCOPED_TRACE(id);
      EXPECT_EQ(s->exchangeType, expected);
    }
  }
}

// Tries all 65536 possible ids against a plain search of the table, so an index that no longer
// matches the table is caught wherever it differs.
TEST(DictionaryTable, IndexAgreesWithALinearWalk) {
  for (int id = 0; id <= 0xFFFF; ++id) {
    // Row -1 stands for an id outside all ranges. An id in a gap keeps its range's row but has no
    // slot, the distinction behind the statuses 1 and 16.
    int row = -1;
    const SettingSlot* found = nullptr;
    for (const SettingRange* r = g_ddmSettingRanges; r->slots; ++r) {
      if (id >= r->firstId && id <= r->lastId) {
        row = static_cast<int>(r - g_ddmSettingRanges);
        for (const SettingSlot* s = r->slots; s->id != 0; ++s) {
          if (s->id == id) found = s;
        }
        break;
      }
    }
    const SettingIndexEntry e = ddm_IndexOf(static_cast<WORD>(id));
    ASSERT_EQ(e.row, row) << id;
    if (found) {
      // The entry's slot is an index into the slot list of its range, so comparing addresses
      // proves that it leads to the very same slot.
      ASSERT_EQ(&g_ddmSettingRanges[row].slots[e.slot], found) << id;
    } else {
      ASSERT_EQ(e.slot, kDdmNoSlot) << id;
    }
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
