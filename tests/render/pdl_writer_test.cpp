// Byte writers and the choice of form: vints, big-endian operands, typed items, refusing sinks, and the
// integer-or-real tests.
#include <climits>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "render/draw/pdl_forms.h"
#include "render/draw/pdl_writer.h"
#include "tests/render/pdl_test_support.h"

namespace { namespace MIREL_UNITY_ID {

using rendertest::B;
using rendertest::Bytes;
using rendertest::FirstDifference;
using rendertest::VectorSink;

// The most significant group comes first. The first byte holds a continuation bit, the sign in bit
// 6 and six bits of magnitude; later bytes hold a continuation bit and seven bits. So 200 = 1 *
// 128 + 72 becomes 81 48, and -200 differs just in the sign bit: C1 48.
TEST(PdlVarInt, GoldenBytesAroundEveryLengthThreshold) {
  struct Case {
    LONG value;
    Bytes expected;
  };
  // The length grows at 2^6, 2^13, 2^20 and 2^27, so the table has the values on both sides of
  // each step: 63 and 64, 8191 and 8192, 1048575 and 1048576, 134217727 and 134217728.
  const Case cases[] = {
      {0, B({0x00})},
      {5, B({0x05})},
      {-5, B({0x45})},                 // sign in bit 6
      {63, B({0x3F})},
      {-63, B({0x7F})},
      {64, B({0x80, 0x40})},           // continuation bit, leading group 0
      {-64, B({0xC0, 0x40})},
      {100, B({0x80, 0x64})},
      {200, B({0x81, 0x48})},
      {-200, B({0xC1, 0x48})},
      {8191, B({0xBF, 0x7F})},
      {8192, B({0x80, 0xC0, 0x00})},
      {-8192, B({0xC0, 0xC0, 0x00})},
      {1000000, B({0xBD, 0x84, 0x40})},
      {1048575, B({0xBF, 0xFF, 0x7F})},
      {1048576, B({0x80, 0xC0, 0x80, 0x00})},
      {134217727, B({0xBF, 0xFF, 0xFF, 0x7F})},
      {134217728, B({0x80, 0xC0, 0x80, 0x80, 0x00})},
      {INT_MAX, B({0x87, 0xFF, 0xFF, 0xFF, 0x7F})},
      // |INT32_MIN| = 2^31 needs the 64-bit magnitude: 8 in the leading group, then four zero groups.
      {INT_MIN, B({0xC8, 0x80, 0x80, 0x80, 0x00})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    VectorSink sink;
    ASSERT_EQ(pdl_PutVarInt(&sink.writer, c.value), 0);
    EXPECT_EQ(FirstDifference(sink.bytes, c.expected), "");
  }
}

TEST(PdlWriters, BigEndianOperands) {
  struct Case {
    const char* name;
    int (*put)(PdlWriter*);
    Bytes expected;
  };
  // Values wider than the operand lose their high bytes: u24 turns 0xAABBCCDD into BB CC DD.
  // Negative values are passed as DWORD, and their low 16 bits are the two's complement form, so
  // -32768 gives 80 00. A null pointer is accepted when the length is 0.
  const Case cases[] = {
      {"u8 keeps the low byte", [](PdlWriter* w) { return pdl_PutU8(w, 0x1234); }, B({0x34})},
      {"i16 -1", [](PdlWriter* w) { return pdl_PutU16(w, static_cast<DWORD>(-1)); }, B({0xFF, 0xFF})},
      {"i16 -32768", [](PdlWriter* w) { return pdl_PutU16(w, static_cast<DWORD>(-32768)); }, B({0x80, 0x00})},
      {"u24", [](PdlWriter* w) { return pdl_PutU24(w, 0xAABBCCDD); }, B({0xBB, 0xCC, 0xDD})},
      {"u32", [](PdlWriter* w) { return pdl_PutU32(w, 0x01020304); }, B({0x01, 0x02, 0x03, 0x04})},
      {"f32 1.0", [](PdlWriter* w) { return pdl_PutFloat(w, 1.0f); }, B({0x3F, 0x80, 0x00, 0x00})},
      {"f32 0.5", [](PdlWriter* w) { return pdl_PutFloat(w, 0.5f); }, B({0x3F, 0x00, 0x00, 0x00})},
      {"f32 -1.0", [](PdlWriter* w) { return pdl_PutFloat(w, -1.0f); }, B({0xBF, 0x80, 0x00, 0x00})},
      {"bytes", [](PdlWriter* w) { const BYTE b[] = {9, 8, 7}; return pdl_PutBytes(w, b, 3); }, B({9, 8, 7})},
      {"no bytes, no pointer", [](PdlWriter* w) { return pdl_PutBytes(w, nullptr, 0); }, B({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorSink sink;
    ASSERT_EQ(c.put(&sink.writer), 0);
    EXPECT_EQ(FirstDifference(sink.bytes, c.expected), "");
  }
}

TEST(PdlWriters, TypedItemsByTypeCode) {
  struct Case {
    DWORD type;
    Bytes expected;
  };
  // Four different bytes, so the output shows both how many low bytes a type keeps and their
  // order: one gives 78, two 56 78, three 34 56 78.
  const DWORD value = 0x12345678;
  const FLOAT real = 1.0f;
  const Case cases[] = {
      {0, B({0x34, 0x56, 0x78})}, {1, B({0x34, 0x56, 0x78})}, {2, B({0x78})},  {6, B({0x78})},
      {7, B({0x78})},             {12, B({0x78})},            {4, B({0x56, 0x78})}, {5, B({0x56, 0x78})},
      {9, B({0x56, 0x78})},       {10, B({0x56, 0x78})},      {13, B({0x56, 0x78})},
      {14, B({0x12, 0x34, 0x56, 0x78})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    VectorSink sink;
    // The count is 0 here and the item is still written, so the integer types do not depend on it.
    ASSERT_EQ(pdl_PutTypedItem(&sink.writer, c.type, &value, 0), 0);
    EXPECT_EQ(FirstDifference(sink.bytes, c.expected), "");
  }
  // The two real types read the value through a FLOAT pointer and write its four bytes, high byte
  // first.
  for (DWORD type : {3u, 11u}) {
    VectorSink sink;
    ASSERT_EQ(pdl_PutTypedItem(&sink.writer, type, &real, 0), 0);
    EXPECT_EQ(FirstDifference(sink.bytes, B({0x3F, 0x80, 0, 0})), "");
  }
  VectorSink sink;
  const BYTE raw[] = {1, 2, 3, 4, 5};
  // Type 8 copies the bytes as they are, and it is the one type in this test whose count sets the
  // length.
  ASSERT_EQ(pdl_PutTypedItem(&sink.writer, 8, raw, 5), 0);
  EXPECT_EQ(FirstDifference(sink.bytes, B({1, 2, 3, 4, 5})), "");

  const DWORD small = 0x1234;
  VectorSink one;
  ASSERT_EQ(pdl_PutTypedItem(&one.writer, 6, &small, 0), 0);
  EXPECT_EQ(FirstDifference(one.bytes, B({0x34})), "");
  VectorSink none;
  // Unknown type codes fail, 15 being the first after the highest known one, 14. A null value
  // fails for a known type as well, and none of the three calls may write a byte.
  EXPECT_EQ(pdl_PutTypedItem(&none.writer, 99, &value, 0), -1);
  EXPECT_EQ(pdl_PutTypedItem(&none.writer, 15, &value, 0), -1);
  EXPECT_EQ(pdl_PutTypedItem(&none.writer, 4, nullptr, 0), -1);
  EXPECT_TRUE(none.bytes.empty());
}

TEST(PdlWriters, RefusedOrShortWritesFail) {
  VectorSink full;
  // Three bytes are too few for a u32 or a five-byte vint but enough for a u16, so one sink can
  // show both refusal and success.
  full.limit = 3;
  EXPECT_EQ(pdl_PutU32(&full.writer, 1), -1);
  EXPECT_EQ(pdl_PutVarInt(&full.writer, 134217728), -1);  // five bytes
  // Succeeds only if the two refused values left at most one byte behind; a value sent byte by
  // byte would have filled the sink.
  EXPECT_EQ(pdl_PutU16(&full.writer, 1), 0);
  // A sink that takes fewer bytes than offered is a failure too.
  PdlWriter shortSink{[](void*, DWORD length, const BYTE*) { return static_cast<int>(length) - 1; }, nullptr};
  // The sink answers 1 for the 2 bytes offered. The result must equal the length, so a check for
  // negative numbers alone would not be enough.
  EXPECT_EQ(pdl_PutU16(&shortSink, 7), -1);
  EXPECT_EQ(pdl_PutU8(nullptr, 7), -1);
  // A writer without a function must be reported as a failure and not called; the same holds for
  // the null writer above.
  PdlWriter noFunction{nullptr, nullptr};
  EXPECT_EQ(pdl_PutFloat(&noFunction, 1.0f), -1);
}

TEST(PdlForms, IntegerOrRealTests) {
  const FLOAT nan = std::numeric_limits<FLOAT>::quiet_NaN();
  const FLOAT inf = std::numeric_limits<FLOAT>::infinity();
  struct Case {
    const char* name;
    bool actual;
    bool expected;
  };
  const LONG steps[] = {164, 90, 164, 90};
  // The step from 100 is exactly 32768, one more than the largest i16, although y does not move.
  const LONG farStep[] = {100 + 32768, 100};
  // From x = -5 the step is INT_MAX + 5, which overflows 32 bits; the difference has to be formed
  // in a wider type to be refused correctly.
  const LONG hugeStep[] = {INT_MAX, 0};
  // 12.00001 still counts as whole while 12.001 in the next array does not, so the tolerance lies
  // between these two.
  const FLOAT whole[] = {12.00001f, 7.0f};
  const FLOAT fractional[] = {12.0f, 12.001f};
  const FLOAT wide[] = {40000.0f};
  // The tests run while this table is built; the loop below only compares. The pixel fix cases
  // count sixteenths: 160 is 10 pixels, 161 is not whole, and 0x7FFF0 is 32767 * 16, the largest
  // accepted. For i16 and i8 the negative limit reaches one further than the positive: -32768 and
  // -128 fit, 32768 and 128 do not.
  const Case cases[] = {
      {"width 2.0", pdl_FitsInt16(2.0f), true},
      {"width 2.5", pdl_FitsInt16(2.5f), false},
      {"32767", pdl_FitsInt16(32767.0f), true},
      {"-32768", pdl_FitsInt16(-32768.0f), true},
      {"32768", pdl_FitsInt16(32768.0f), false},
      {"NaN", pdl_FitsInt16(nan), false},
      {"infinity", pdl_FitsInt16(inf), false},
      {"huge beyond int", pdl_FitsInt16(1e20f), false},
      {"miter 10", pdl_FitsInt8(10.0f), true},
      {"miter 127", pdl_FitsInt8(127.0f), true},
      {"miter 128", pdl_FitsInt8(128.0f), false},
      {"miter 200", pdl_FitsInt8(200.0f), false},
      {"miter -128", pdl_FitsInt8(-128.0f), true},
      {"fix 160", pdl_IsWholePixelFix(160), true},
      {"fix -32", pdl_IsWholePixelFix(-32), true},
      {"fix 161", pdl_IsWholePixelFix(161), false},
      {"fix 32767 px", pdl_IsWholePixelFix(0x7FFF0), true},
      {"fix 32768 px", pdl_IsWholePixelFix(0x80000), false},
      {"fix -32768 px", pdl_IsWholePixelFix(-0x80000), true},
      {"fix -32769 px", pdl_IsWholePixelFix(-0x80010), false},
      {"rect inside", pdl_RectFitsInt16(-32768, 0, 32767, 5), true},
      {"rect beyond", pdl_RectFitsInt16(0, 0, 32768, 5), false},
      {"deltas small", pdl_DeltasFitInt16(100, 100, steps, 2), true},
      {"first delta too far", pdl_DeltasFitInt16(100, 100, farStep, 1), false},
      {"delta beyond 32 bits", pdl_DeltasFitInt16(-5, 0, hugeStep, 1), false},
      {"advance 12.00001", pdl_IsWholeAdvance(12.00001f), true},
      {"advance 12.001", pdl_IsWholeAdvance(12.001f), false},
      {"advance -3", pdl_IsWholeAdvance(-3.0f), true},
      {"advance NaN", pdl_IsWholeAdvance(nan), false},
      {"advance beyond int", pdl_IsWholeAdvance(3e9f), false},
      {"run whole", pdl_GlyphRunIsInteger(10, 20, whole, 2), true},
      {"run with a fraction", pdl_GlyphRunIsInteger(10, 20, fractional, 2), false},
      // Whole but outside 16 bits: the i16 operands would wrap, so the run goes real.
      {"run position beyond 16 bits", pdl_GlyphRunIsInteger(40000, 20, whole, 2), false},
      {"run advance beyond 16 bits", pdl_GlyphRunIsInteger(10, 20, wide, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual, c.expected);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
