// The operator encoders: golden bytes of the catalogue's examples, every opcode read back through the job
// dump, and the failure of every encoder on a sink that refuses part of its bytes.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/draw/pdl_encoders.h"
#include "tests/render/pdl_test_support.h"

namespace { namespace MIREL_UNITY_ID {

using rendertest::B;
using rendertest::Bytes;
using rendertest::FirstDifference;
using rendertest::RunJobDump;
using rendertest::VectorSink;

using Encode = int (*)(PdlWriter*);

// The identity matrix, in the order in which the dump prints a matrix. The Cp, Db and Eg cases
// share it, and their expected text shows it as [1 0 0 1 0 0].
const FLOAT kIdentity[6] = {1, 0, 0, 1, 0, 0};

// One typed item after another; the first refused item ends the record.
struct Item {
  // The type code given to pdl_PutTypedItem, which fixes how many bytes go out. In the records
  // below 14 takes four bytes, 4 and 5 take two, 2 takes one, 3 is a real and 8 is a raw byte run.
  DWORD type;
  // Points at a DWORD for the integer types, at a FLOAT for type 3 and at the bytes themselves for
  // type 8. The caller keeps the storage, so the value must stay alive until PutItems returns.
  const void* value;
  // The byte length of a type 8 run. The other types have a fixed size and pass 0 here.
  DWORD count;
};
// Returns 0 or -1 as the encoders do, so a case can chain a record after its operator with a
// conditional. Stopping at the first refusal matters: NothingIsWrittenAfterARefusedWrite counts
// the writes of these records too.
int PutItems(PdlWriter* w, std::initializer_list<Item> items) {
  for (const Item& item : items) {
    if (pdl_PutTypedItem(w, item.type, item.value, item.count) != 0) return -1;
  }
  return 0;
}

// A closed square as an i16 outline record: 8 header bytes, 4 points, operations 1 2 2 2 5 6 in three bytes,
// one padding byte to 28.
int OutlineSquare(PdlWriter* w) {
  // The length in the header covers the whole record, itself included: 4 bytes for the header, 2 +
  // 2 for the two counts, 8 coordinates of 2 bytes and 4 operation bytes give 4 + 4 + 16 + 4 = 28.
  const DWORD header = 28, points = 4, operations = 6;
  // Four x,y pairs, the corners of a square of side 640. They are DWORDs because an integer item
  // is read through a DWORD pointer, although type 5 writes just the low two bytes.
  const DWORD xy[] = {0, 0, 640, 0, 640, 640, 0, 640};
  // Two operations to a byte, high half first: 0x12 0x22 0x56 reads as 1 2, 2 2, 5 6. The last
  // 0x22 is the padding byte; the operation count of 6 keeps it out of the list.
  const BYTE ops[] = {0x12, 0x22, 0x56, 0x22};
  return PutItems(w, {{14, &header, 0}, {4, &points, 0}, {4, &operations, 0}, {5, &xy[0], 0}, {5, &xy[1], 0},
                      {5, &xy[2], 0}, {5, &xy[3], 0}, {5, &xy[4], 0}, {5, &xy[5], 0}, {5, &xy[6], 0}, {5, &xy[7], 0},
                      {8, ops, 4}});
}

// A 9 x 10 bitmap record: 2 bytes a row, 20 data bytes, 18 + 20 = 38 rounded to 40 with two 0x11 bytes.
int Bitmap9x10(PdlWriter* w) {
  // The low part of the header is the record length, and the dump reads it back as length=40; the
  // bit above it is set here but not in the outline record. Nine pixels at one bit each need two
  // bytes a row. The fields before the data take 4 + 4 + 4 + 2 + 2 + 1 + 1 = 18 bytes.
  const DWORD header = 0x00400000 | 40, height = 10, width = 9, rowBytes = 2, one = 1;
  // The origin is written as two reals, type 3, unlike the i16 coordinates of the outline. The
  // dump shows it as origin=(0,-10).
  const FLOAT x = 0, y = -10;
  BYTE data[22] = {};
  // Bytes 0 to 19 are the ten rows; these two are the padding, and they are sent in the same type
  // 8 item as the rows.
  data[20] = data[21] = 0x11;
  return PutItems(w, {{14, &header, 0}, {3, &x, 0}, {3, &y, 0}, {4, &height, 0}, {4, &width, 0}, {2, &rowBytes, 0},
                      {2, &one, 0}, {8, data, sizeof data}});
}

// Compares complete byte strings, so a change in operand order, width or byte order shows up even
// if the dump were changed to match it.
TEST(PdlEncoders, GoldenBytesOfTheCatalogueExamples) {
  // Encode is a plain function pointer, and a lambda converts to one only if it captures nothing.
  // That is why operand arrays are declared inside the lambdas and not next to the table.
  struct Case {
    const char* name;
    Encode encode;
    Bytes expected;
  };
  // The expected bytes start with the two opcode letters in ASCII, so AM is 41 4D. The colour kind
  // sets the size of the colour: kind 4 sends 0xFF0000 as FF 00 00, kind 3 sends 0x808080 as the
  // single byte 80, and the real form An sends 0xFF as the float 1.0, 3F 80 00 00.
  const Case cases[] = {
      {"solid line", [](PdlWriter* w) { return pdl_EncodeAH(w, 1, 0, nullptr, 0); }, B({0x41, 0x48, 0x01})},
      {"dash 30 10",
       [](PdlWriter* w) {
         // Kind 6 is followed by an offset, a count and the lengths, while kind 1 in the case
         // above ends after the kind byte. The count takes one byte, the offset and each length
         // two.
         const LONG dash[] = {30, 10};
         return pdl_EncodeAH(w, 6, 0, dash, 2);
       },
       //      op          kind  offset      count length 30  length 10
       B({0x41, 0x48, 0x06, 0x00, 0x00, 0x02, 0x00, 0x1E, 0x00, 0x0A})},
      {"red fill", [](PdlWriter* w) { return pdl_EncodeAM(w, 2, 4, 0xFF0000); },
       B({0x41, 0x4D, 0x02, 0x04, 0xFF, 0x00, 0x00})},
      {"half grey pen", [](PdlWriter* w) { return pdl_EncodeAM(w, 1, 3, 0x808080); }, B({0x41, 0x4D, 0x01, 0x03, 0x80})},
      {"line width 2", [](PdlWriter* w) { return pdl_EncodeAD(w, 2); }, B({0x41, 0x44, 0x00, 0x02})},
      {"miter 10", [](PdlWriter* w) { return pdl_EncodeAG(w, 10); }, B({0x41, 0x47, 0x0A})},
      {"glyph store at 4160", [](PdlWriter* w) { return pdl_EncodeDL(w, 4160 / 64); }, B({0x44, 0x4C, 0x00, 0x41})},
      {"relative lines",
       [](PdlWriter* w) {
         // The deltas start from the given point (100,100): 164 - 100 = 64 and 90 - 100 = -10. The
         // second point repeats the first, so its deltas are 0 and 0. All of them are vints, hence
         // two bytes for 64 and one for -10.
         const LONG points[] = {164, 90, 164, 90};
         return pdl_EncodeB0(w, 100, 100, points, 2);
       },
       //      op          count       dx 64       dy -10 dx 0  dy 0
       B({0x42, 0x30, 0x00, 0x02, 0x80, 0x40, 0x4A, 0x00, 0x00})},
      {"rectangle", [](PdlWriter* w) { return pdl_EncodeCG(w, 10, 20, 30, 40); },
       B({0x43, 0x47, 0x00, 0x0A, 0x00, 0x14, 0x00, 0x1E, 0x00, 0x28})},
      {"job begin 2 1 0", [](PdlWriter* w) { return pdl_EncodeEA(w, 2, 1, 0); }, B({0x45, 0x41, 0x90})},
      {"integer glyph position",
       [](PdlWriter* w) { return pdl_EncodeDE(w, -1, 2); },
       //      op          x           y           kind  0           count
       B({0x44, 0x45, 0xFF, 0xFF, 0x00, 0x02, 0x01, 0x00, 0x00, 0x00, 0x01})},
      {"real glyph position",
       [](PdlWriter* w) { return pdl_EncodeDEReal(w, 1.0f, 0.5f); },
       B({0x44, 0x45, 0x3F, 0x80, 0, 0, 0x3F, 0x00, 0, 0, 0x01, 0, 0, 0, 0, 0x00, 0x01})},
      {"custom paper rounded to a tenth",
       [](PdlWriter* w) { return pdl_EncodeEc(w, 2, 1, 'Q', 2100.04f, 2970.0f); },
       //      op          mode  tray  'Q'   2100.0 f32              2970.0 f32
       B({0x45, 0x63, 0x02, 0x01, 0x51, 0x45, 0x03, 0x40, 0x00, 0x45, 0x39, 0xA0, 0x00})},
      {"real pattern colour",
       [](PdlWriter* w) { return pdl_EncodeAn(w, 0, 0, 2, 3, 0xFF, 7); },
       B({0x41, 0x6E, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x03, 0x3F, 0x80, 0, 0, 0x07})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorSink sink;
    // An assertion, not an expectation: after a failed encode the bytes would be a partial
    // operator and comparing them would say nothing. It ends the whole test, so later cases are
    // not run.
    ASSERT_EQ(c.encode(&sink.writer), 0);
    // FirstDifference returns an empty string for equal bytes, so a failure prints the offset and
    // the bytes around it.
    EXPECT_EQ(FirstDifference(sink.bytes, c.expected), "");
  }
}

// The kind is checked when the colour is about to be written, after the opcode and the earlier
// operands have gone out. A failure here therefore leaves a partial operator in the sink, unlike
// the argument errors in the next test.
TEST(PdlEncoders, ColourKindOtherThanGreyOrRgbFailsAfterTheKind) {
  struct Case {
    const char* name;
    Encode encode;
    // The prefix that has reached the sink when the kind is refused; the kind byte itself is its
    // last byte. For AM with kind 5 that is the opcode, target 02 and kind 05.
    Bytes written;
  };
  const Case cases[] = {
      {"AM", [](PdlWriter* w) { return pdl_EncodeAM(w, 2, 5, 0); }, B({0x41, 0x4D, 0x02, 0x05})},
      {"AQ", [](PdlWriter* w) { return pdl_EncodeAQ(w, 2, 1, 11, 0); }, B({0x41, 0x51, 0x02, 0x01, 0x0B})},
      {"AN (no hatch after the bad colour)", [](PdlWriter* w) { return pdl_EncodeAN(w, 1, 2, 1, 0, 0, 6); },
       B({0x41, 0x4E, 0x00, 0x01, 0x00, 0x02, 0x01, 0x00})},
      {"Ao (no pattern after the bad colour)",
       [](PdlWriter* w) {
         // A valid bitmap of 8 x 1 pixels, one byte, so the colour kind is the one thing left that
         // can make the call fail.
         const BYTE bits[1] = {};
         return pdl_EncodeAo(w, 0, 0, 1, 4 + 1, 0, 8, 1, bits);
       },
       B({0x41, 0x6F, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x05})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorSink sink;
    EXPECT_EQ(c.encode(&sink.writer), -1);
    // Checking the bytes as well as the status catches an encoder that reports the failure but
    // still sends the hatch or pattern operands.
    EXPECT_EQ(FirstDifference(sink.bytes, c.written), "");
  }
}

// These arguments must be checked before the opcode is written, because bytes already handed to a
// sink cannot be taken back.
TEST(PdlEncoders, BadArgumentsFailWithoutWriting) {
  struct Case {
    const char* name;
    Encode encode;
  };
  const Case cases[] = {
      {"points missing", [](PdlWriter* w) { return pdl_EncodeBP(w, nullptr, 2); }},
      {"advances missing", [](PdlWriter* w) {
         // Two codes need one advance between them, so a null advance array cannot be accepted
         // here.
         const WORD codes[] = {1, 2};
         return pdl_EncodeDD(w, 0, 0, nullptr, codes, 2);
       }},
      {"difference beyond 32 bits", [](PdlWriter* w) {
         // points + 2 skips the first pair, so the one encoded point is (INT32_MAX, 0). Its x
         // difference from INT32_MIN is 4294967295, which does not fit a LONG.
         const LONG points[] = {0, 0, INT32_MAX, 0};
         return pdl_EncodeB0(w, INT32_MIN, 0, points + 2, 1);
       }},
      {"second difference beyond 32 bits", [](PdlWriter* w) {
         // The first point equals the start, so its difference is 0 and fits; only the second one,
         // 4294967295, is too large. An encoder that checked while writing would already have sent
         // the opcode and the first deltas.
         const LONG points[] = {INT32_MIN, 0, INT32_MAX, 0};
         return pdl_EncodeB0(w, INT32_MIN, 0, points, 2);
       }},
      {"no image", [](PdlWriter* w) { return pdl_EncodeCq(w, nullptr); }},
      {"no matrix", [](PdlWriter* w) { return pdl_EncodeAA(w, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorSink sink;
    EXPECT_EQ(c.encode(&sink.writer), -1);
    EXPECT_TRUE(sink.bytes.empty());
  }
}

// One table drives three tests: the round trip through the dump, the byte limit test and the
// single refusal test. A new operator added to it is covered by all of them.
struct DumpCase {
  const char* name;
  Encode encode;
  // What the dump prints when the case starts at byte 0. Each line must open with eight hex digits
  // and end in a newline, since ShiftOffsets relies on both. Data that follows the operator gets
  // indented lines of its own.
  const char* expected;
};

// Every operator once (DE in both forms), with the raw data and glyph records that follow it.
const DumpCase kDumpCases[] = {
    {"AA", [](PdlWriter* w) { const SHORT m[6] = {1, 0, 0, -1, 0, 0}; return pdl_EncodeAA(w, m); },
     "00000000 AA m11=1 m12=0 m21=0 m22=-1 dx=0 dy=0\n"},
    {"Aa", [](PdlWriter* w) { const FLOAT m[6] = {1, 0, 0, 1, 0.5f, -2}; return pdl_EncodeAa(w, m); },
     "00000000 Aa matrix=[1 0 0 1 0.5 -2]\n"},
    {"AB", [](PdlWriter* w) { return pdl_EncodeAB(w, 10, 20, 30, -40); },
     "00000000 AB left=10 top=20 right=30 bottom=-40\n"},
    {"Ab", [](PdlWriter* w) { return pdl_EncodeAb(w, 0.5f, 1, 2, 3); }, "00000000 Ab left=0.5 top=1 right=2 bottom=3\n"},
    {"AC", pdl_EncodeAC, "00000000 AC\n"},
    {"AD", [](PdlWriter* w) { return pdl_EncodeAD(w, 2); }, "00000000 AD width=2\n"},
    {"Ad", [](PdlWriter* w) { return pdl_EncodeAd(w, 2.5f); }, "00000000 Ad width=2.5\n"},
    {"AE", [](PdlWriter* w) { return pdl_EncodeAE(w, 2); }, "00000000 AE cap=2\n"},
    {"AF", [](PdlWriter* w) { return pdl_EncodeAF(w, 3); }, "00000000 AF join=3\n"},
    {"AG", [](PdlWriter* w) { return pdl_EncodeAG(w, -5); }, "00000000 AG limit=-5\n"},
    {"Ag", [](PdlWriter* w) { return pdl_EncodeAg(w, 200); }, "00000000 Ag limit=200\n"},
    {"AH solid", [](PdlWriter* w) { return pdl_EncodeAH(w, 1, 0, nullptr, 0); }, "00000000 AH kind=1\n"},
    {"AH dash", [](PdlWriter* w) { const LONG d[] = {30, 10}; return pdl_EncodeAH(w, 6, 4, d, 2); },
     "00000000 AH kind=6 offset=4 count=2 lengths=30,10\n"},
    {"Ah dash", [](PdlWriter* w) { const FLOAT d[] = {2.5f, 1}; return pdl_EncodeAh(w, 6, 1.5f, d, 2); },
     "00000000 Ah kind=6 offset=1.5 count=2 lengths=2.5,1\n"},
    {"AI", [](PdlWriter* w) { return pdl_EncodeAI(w, 1); }, "00000000 AI value=1\n"},
    {"AJ", [](PdlWriter* w) { return pdl_EncodeAJ(w, 2); }, "00000000 AJ rule=2\n"},
    {"AK", [](PdlWriter* w) { return pdl_EncodeAK(w, 3); }, "00000000 AK mode=3\n"},
    {"AL", [](PdlWriter* w) { return pdl_EncodeAL(w, 2, 204); }, "00000000 AL kind=2 code=204\n"},
    {"AM", [](PdlWriter* w) { return pdl_EncodeAM(w, 2, 4, 0xFF0000); }, "00000000 AM target=2 kind=4 colour=FF0000\n"},
    {"AN", [](PdlWriter* w) { return pdl_EncodeAN(w, 5, -6, 2, 4, 0x00FF00, 6); },
     "00000000 AN x=5 y=-6 target=2 kind=4 colour=00FF00 hatch=6\n"},
    {"An", [](PdlWriter* w) { return pdl_EncodeAn(w, 0.5f, 1, 1, 3, 0xFF, 2); },
     "00000000 An x=0.5 y=1 target=1 kind=3 colour=1 hatch=2\n"},
    {"AO", [](PdlWriter* w) { const BYTE b[4] = {0xFF, 0x80, 0x00, 0x80}; return pdl_EncodeAO(w, 0, 0, 2, 3, 0, 9, 2, b); },
     "00000000 AO x=0 y=0 target=2 kind=3 colour=00 format=1 width=9 height=2 bits=4B\n"},
    {"Ao", [](PdlWriter* w) { const BYTE b[1] = {0xAA}; return pdl_EncodeAo(w, 1.5f, 2, 2, 4, 0x0000FF, 8, 1, b); },
     "00000000 Ao x=1.5 y=2 target=2 kind=4 colour=0,0,1 format=1 width=8 height=1 bits=1B\n"},
    {"AP", [](PdlWriter* w) { const BYTE p[6] = {1, 2, 3, 4, 5, 6}; return pdl_EncodeAP(w, 1, 2, 2, 4, 2, 1, p, 6); },
     "00000000 AP x=1 y=2 target=2 kind=4 bits=8 width=2 height=1 format=1 count=6 pixels=6B\n"},
    {"AQ", [](PdlWriter* w) { return pdl_EncodeAQ(w, 2, 1, 4, 0x102030); },
     "00000000 AQ target=2 mode=1 kind=4 colour=102030\n"},
    {"AR", pdl_EncodeAR, "00000000 AR\n"},
    {"AV", [](PdlWriter* w) { const BYTE p[6] = {0, 0, 0, 255, 255, 255}; return pdl_EncodeAV(w, 11, 2, p, 6); },
     "00000000 AV kind=11 bits=8 entries=2 count=6 palette=6B\n"},
    {"BA", pdl_EncodeBA, "00000000 BA\n"},
    {"BB", [](PdlWriter* w) { return pdl_EncodeBB(w, 3, -4); }, "00000000 BB x=3 y=-4\n"},
    {"Bb", [](PdlWriter* w) { return pdl_EncodeBb(w, 0.25f, 1); }, "00000000 Bb x=0.25 y=1\n"},
    {"BC", pdl_EncodeBC, "00000000 BC\n"},
    {"BD", pdl_EncodeBD, "00000000 BD\n"},
    {"BP", [](PdlWriter* w) { const LONG p[] = {1, 2, 3, 4}; return pdl_EncodeBP(w, p, 2); },
     "00000000 BP count=2 points=(1,2) (3,4)\n"},
    {"Bp", [](PdlWriter* w) { const FLOAT p[] = {0.5f, 0.5f}; return pdl_EncodeBp(w, p, 1); },
     "00000000 Bp count=1 points=(0.5,0.5)\n"},
    {"B0", [](PdlWriter* w) { const LONG p[] = {164, 90, 164, 90, -9000, 2000000}; return pdl_EncodeB0(w, 100, 100, p, 3); },
     "00000000 B0 count=3 deltas=(64,-10) (0,0) (-9164,1999910)\n"},
    {"BU", [](PdlWriter* w) { const LONG p[] = {1, 2, 3, 4, 5, 6}; return pdl_EncodeBU(w, p, 1); },
     "00000000 BU segments=1 points=(1,2) (3,4) (5,6)\n"},
    {"Bu", [](PdlWriter* w) { const FLOAT p[] = {0.5f, 1, 1.5f, 2, 2.5f, 3}; return pdl_EncodeBu(w, p, 1); },
     "00000000 Bu segments=1 points=(0.5,1) (1.5,2) (2.5,3)\n"},
    {"Cc", [](PdlWriter* w) { return pdl_EncodeCc(w, 10, 20, 5, 5, 0, 360); },
     "00000000 Cc cx=10 cy=20 rx=5 ry=5 start=0 end=360\n"},
    {"CG", [](PdlWriter* w) { return pdl_EncodeCG(w, 10, 20, 30, 40); }, "00000000 CG x0=10 y0=20 x1=30 y1=40\n"},
    {"Cg", [](PdlWriter* w) { return pdl_EncodeCg(w, 0.5f, 0.5f, 2, 2); }, "00000000 Cg x0=0.5 y0=0.5 x1=2 y1=2\n"},
    {"Cp with its bits",
     [](PdlWriter* w) {
       // Two bytes a row for 9 pixels, times 2 rows, is the count of 4 given to the operator. The
       // data has to follow, or in the joined stream the dump would take the next case's bytes for
       // it.
       const BYTE bits[4] = {};
       return pdl_EncodeCp(w, 1, 2, 9, 2, 1, kIdentity, 4) != 0 ? -1 : pdl_PutBytes(w, bits, 4);
     },
     "00000000 Cp x=1 y=2 width=9 height=2 polarity=1 matrix=[1 0 0 1 0 0] count=4\n"
     "0000002B   data mask image 4 bytes\n"},
    {"Cq with image data",
     [](PdlWriter* w) {
       // The members are filled by position: x, y, matrix, width, height, mask, mask bytes, data,
       // kind, palette entries, palette bytes, palette, bits per component, compression, data
       // bytes. Two pixels of three bytes make the 6 data bytes.
       const PdlImageOperands image{0, 0, {2, 0, 0, 3, 0, 0}, 2, 1, 1, 0, 2, 4, 0, 0, nullptr, 8, 1, 6};
       const BYTE data[6] = {};
       return pdl_EncodeCq(w, &image) != 0 ? -1 : pdl_PutBytes(w, data, 6);
     },
     "00000000 Cq x=0 y=0 matrix=[2 0 0 3 0 0] width=2 height=1 mask=1 data=2 kind=4 format=1 bpc=8 "
     "compression=1 databytes=6\n"
     "00000030   data image 6 bytes\n"},
    {"Cq with mask and palette",
     [](PdlWriter* w) {
       // Two entries of three bytes each, which gives the entry count 2 and the byte count 6 in
       // the operands.
       const BYTE palette[6] = {0, 0, 0, 255, 255, 255};
       const PdlImageOperands image{1.5f, 2, {1, 0, 0, 1, 0, 0}, 2, 1, 2, 1, 2, 11, 2, 6, palette, 1, 8, 3};
       // One mask byte and three image bytes in one write. The mask comes first, as the dump shows
       // by listing it at 0x40 and the image at 0x41.
       const BYTE raw[4] = {};
       return pdl_EncodeCq(w, &image) != 0 ? -1 : pdl_PutBytes(w, raw, 4);
     },
     "00000000 Cq x=1.5 y=2 matrix=[1 0 0 1 0 0] width=2 height=1 mask=2 reserved=0 maskbytes=1 data=2 kind=11 "
     "bits=8 entries=2 count=6 palette=6B format=1 bpc=1 compression=8 databytes=3\n"
     "00000040   data image mask 1 bytes\n"
     "00000041   data image 3 bytes\n"},
    {"Cq without data",
     [](PdlWriter* w) {
       // With data=1 the operator ends after that operand: the kind, bits and compression set here
       // do not appear in the dump, and no raw bytes follow.
       const PdlImageOperands image{0, 0, {1, 0, 0, 1, 0, 0}, 1, 1, 1, 0, 1, 4, 0, 0, nullptr, 8, 1, 0};
       return pdl_EncodeCq(w, &image);
     },
     "00000000 Cq x=0 y=0 matrix=[1 0 0 1 0 0] width=1 height=1 mask=1 data=1\n"},
    {"DA", [](PdlWriter* w) { return pdl_EncodeDA(w, 7); }, "00000000 DA font=7\n"},
    {"Db", [](PdlWriter* w) { return pdl_EncodeDb(w, kIdentity); }, "00000000 Db matrix=[1 0 0 1 0 0]\n"},
    {"DC", [](PdlWriter* w) { const WORD c[] = {0x41, 0x42}; return pdl_EncodeDC(w, 10, 20, 12, c, 2); },
     "00000000 DC x=10 y=20 kind=1 advance=12 count=4 codes=0041,0042\n"},
    {"Dc", [](PdlWriter* w) { const WORD c[] = {0x41}; return pdl_EncodeDc(w, 10.5f, 20, 12.5f, c, 1); },
     "00000000 Dc x=10.5 y=20 kind=1 advance=12.5 count=2 codes=0041\n"},
    {"DD",
     [](PdlWriter* w) {
       // One advance fewer than there are codes, as an advance lies between two glyphs: 3 codes
       // give n=2. The count of 6 after it is the length of the codes in bytes.
       const LONG a[] = {5, -6};
       const WORD c[] = {1, 2, 3};
       return pdl_EncodeDD(w, 1, 2, a, c, 3);
     },
     "00000000 DD x=1 y=2 kind=2 n=2 advances=5,-6 count=6 codes=0001,0002,0003\n"},
    {"Dd",
     [](PdlWriter* w) {
       const FLOAT a[] = {5.5f};
       // The code 0xFFFF shows that codes use the full 16 bits and are read back unsigned.
       const WORD c[] = {1, 0xFFFF};
       return pdl_EncodeDd(w, 1, 2, a, c, 2);
     },
     "00000000 Dd x=1 y=2 kind=2 n=1 advances=5.5 count=4 codes=0001,FFFF\n"},
    {"DE integer with an outline", [](PdlWriter* w) { return pdl_EncodeDE(w, 10, 20) != 0 ? -1 : OutlineSquare(w); },
     "00000000 DE x=10 y=20 kind=1 zero=0 count=1\n"
     "0000000B   glyph outline length=28 points=4 operations=6 coordinates=i16\n"},
    {"DE real with a bitmap", [](PdlWriter* w) { return pdl_EncodeDEReal(w, 10.5f, 20) != 0 ? -1 : Bitmap9x10(w); },
     "00000000 DE x=10.5 y=20 kind=1 zero=0 count=1\n"
     "00000011   glyph bitmap length=40 origin=(0,-10) width=9 height=10 rowbytes=2\n"},
    {"DH", [](PdlWriter* w) { return pdl_EncodeDH(w, 4160) != 0 ? -1 : Bitmap9x10(w); },
     "00000000 DH offset=4160\n"
     "00000006   glyph bitmap length=40 origin=(0,-10) width=9 height=10 rowbytes=2\n"},
    {"DL", [](PdlWriter* w) { return pdl_EncodeDL(w, 65) != 0 ? -1 : OutlineSquare(w); },
     "00000000 DL units=65\n"
     "00000004   glyph outline length=28 points=4 operations=6 coordinates=i16\n"},
    {"DI", [](PdlWriter* w) { return pdl_EncodeDI(w, 1, 2, 4160); }, "00000000 DI x=1 y=2 offset=4160\n"},
    {"Di", [](PdlWriter* w) { return pdl_EncodeDi(w, 1.5f, 2, 64); }, "00000000 Di x=1.5 y=2 offset=64\n"},
    {"DM", [](PdlWriter* w) { return pdl_EncodeDM(w, 1, 2, 65); }, "00000000 DM x=1 y=2 units=65\n"},
    {"Dm", [](PdlWriter* w) { return pdl_EncodeDm(w, 1.5f, -2, 1); }, "00000000 Dm x=1.5 y=-2 units=1\n"},
    {"EA", [](PdlWriter* w) { return pdl_EncodeEA(w, 2, 1, 0); }, "00000000 EA value=0x90\n"},
    {"EB", pdl_EncodeEB, "00000000 EB\n"},
    {"Ec", [](PdlWriter* w) { return pdl_EncodeEc(w, 1, 2, 'A', 100, 100); }, "00000000 Ec colour=1 tray=2 paper=65\n"},
    {"Ec custom", [](PdlWriter* w) { return pdl_EncodeEc(w, 2, 1, 'Q', 2100.04f, 2970.0f); },
     "00000000 Ec colour=2 tray=1 paper=81 width=2100 height=2970\n"},
    {"ED", pdl_EncodeED, "00000000 ED\n"},
    {"EE", [](PdlWriter* w) { return pdl_EncodeEE(w, reinterpret_cast<const BYTE*>("FORM1"), 5); },
     "00000000 EE count=5 name=\"FORM1\"\n"},
    {"EF", pdl_EncodeEF, "00000000 EF\n"},
    {"EH", [](PdlWriter* w) { return pdl_EncodeEH(w, reinterpret_cast<const BYTE*>("OV"), 2); },
     "00000000 EH select=1 count=2 name=\"OV\"\n"},
    {"Eg", [](PdlWriter* w) { return pdl_EncodeEg(w, reinterpret_cast<const BYTE*>("F"), 1, kIdentity, 0); },
     "00000000 Eg count=1 name=\"F\" matrix=[1 0 0 1 0 0] placement=0\n"},
    {"EP", [](PdlWriter* w) { return pdl_EncodeEP(w, reinterpret_cast<const BYTE*>("hi\x01"), 3); },
     "00000000 EP count=3 text=\"hi\\x01\"\n"},
    {"FA", [](PdlWriter* w) { return pdl_EncodeFA(w, 1, 200); }, "00000000 FA kind=1 value=200\n"},
    {"FB", pdl_EncodeFB, "00000000 FB\n"},
    {"FC", pdl_EncodeFC, "00000000 FC\n"},
    {"FE", [](PdlWriter* w) { return pdl_EncodeFE(w, 17); }, "00000000 FE value=17\n"},
    {"FF", [](PdlWriter* w) { return pdl_EncodeFF(w, 5); }, "00000000 FF flags=5\n"},
    {"FH", [](PdlWriter* w) { return pdl_EncodeFH(w, 1, 2); }, "00000000 FH a=1 b=2\n"},
    {"FI", [](PdlWriter* w) { return pdl_EncodeFI(w, 3); }, "00000000 FI value=3\n"},
};

// The expected text of a case placed at byte `base` of a longer stream: every line's offset moves by base.
std::string ShiftOffsets(const std::string& text, size_t base) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    char offset[16];
    // The text is parsed as hex and printed as at least eight upper-case hex digits, the form the
    // dump uses, so that the lines can be compared as strings.
    std::snprintf(offset, sizeof offset, "%08zX", std::stoul(line.substr(0, 8), nullptr, 16) + base);
    out += offset + line.substr(8) + "\n";
    at = end + 1;
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    // A last line without a newline is still kept, and a newline at the very end adds no empty
    // line. The second point lets the line count be compared exactly.
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// All operators written one after another into one stream and dumped once; each case's lines are compared
// with what it expects at its place in the stream.
TEST(PdlEncoders, EveryOperatorReadsBackThroughTheDump) {
  VectorSink sink;
  std::vector<std::vector<std::string>> expected;
  // The operators that paint read on a page with a paint mode: the stream opens with one, which is not compared.
  ASSERT_EQ(pdl_EncodeAK(&sink.writer, 1), 0);
  for (const DumpCase& c : kDumpCases) {
    // Must be read before the encode call, as the call itself grows sink.bytes.
    const size_t base = sink.bytes.size();
    ASSERT_EQ(c.encode(&sink.writer), 0) << c.name;
    // Kept per case rather than as one long list, so that a mismatch below is reported under the
    // name of its operator.
    expected.push_back(Lines(ShiftOffsets(c.expected, base)));
  }
  // RunJobDump leaves status alone if it cannot create the file or start the dump, so the -1 then
  // stays and the check below fails.
  int status = -1;
  const std::vector<std::string> actual = Lines(RunJobDump(sink.bytes, &status));
  EXPECT_EQ(status, 0);
  size_t line = 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(kDumpCases[i].name);
    for (const std::string& want : expected[i]) {
      // Guards the index into actual if the dump stopped early; a plain expectation would go on
      // and read past the end.
      ASSERT_LT(line, actual.size());
      EXPECT_EQ(actual[line++], want);
    }
  }
  // The dump must not print more than expected either, for instance extra lines after the last
  // operator.
  EXPECT_EQ(line, actual.size());
}

// A sink that refuses after n bytes: every encoder must report it, whichever of its writes meets the refusal.
TEST(PdlEncoders, EveryOperatorFailsOnASinkThatRefusesPartOfIt) {
  for (const DumpCase& c : kDumpCases) {
    SCOPED_TRACE(c.name);
    VectorSink whole;
    ASSERT_EQ(c.encode(&whole.writer), 0);
    // Runs from 0 to one byte less than the full length; at the full length the encoder would
    // succeed. AD takes 4 bytes, so it is tried with limits 0, 1, 2 and 3.
    for (size_t n = 0; n < whole.bytes.size(); ++n) {
      VectorSink cut;
      // The sink refuses a whole write that would pass the limit and stores none of it, so several
      // values of n can meet the same write.
      cut.limit = n;
      EXPECT_EQ(c.encode(&cut.writer), -1) << "refusing after " << n << " bytes";
    }
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// Refuses only its n-th write and would take every other one.
struct OneRefusal {
  // Counted from 0. The largest size_t stands for no refusal at all.
  size_t refuse;
  // Counts the refused write as well as the accepted ones, so it shows whether the encoder went on
  // after the refusal.
  size_t calls = 0;
  // The writer holds the address of this object, so a OneRefusal must be used where it was built;
  // a copy's writer would still update the original.
  PdlWriter writer{[](void* self, DWORD length, const BYTE*) {
                     auto* s = static_cast<OneRefusal*>(self);
                     // The old count is compared before it goes up. Success has to return the full
                     // length, because the writers treat a smaller number as a failure.
                     return s->calls++ == s->refuse ? -1 : static_cast<int>(length);
                   },
                   this};
};

// Once a write is refused the operator stops: later operands would otherwise follow a gap in the stream.
TEST(PdlEncoders, NothingIsWrittenAfterARefusedWrite) {
  for (const DumpCase& c : kDumpCases) {
    SCOPED_TRACE(c.name);
    // A first run without a refusal finds out how many writes the case makes; that number bounds
    // the loop below.
    OneRefusal count{static_cast<size_t>(-1)};
    ASSERT_EQ(c.encode(&count.writer), 0);
    for (size_t n = 0; n < count.calls; ++n) {
      OneRefusal sink{n};
      EXPECT_EQ(c.encode(&sink.writer), -1);
      // n accepted writes plus the refused one. This sink would accept a later write, so an
      // encoder that returns -1 but carries on is caught here by a higher count.
      EXPECT_EQ(sink.calls, n + 1) << "writes after refusing write " << n;
    }
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
