// The job dump as a reader: text lines and operators of a whole job, and hostile streams (cut at every
// length, unknown opcodes, damaged glyph records) that must stop it with the offset and a reason.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "render/draw/pdl_encoders.h"
#include "tests/render/pdl_test_support.h"
#include "tools/jobdump/job_reader.h"

namespace { namespace MIREL_UNITY_ID {

using rendertest::B;
using rendertest::Bytes;
using rendertest::RunJobDump;
using rendertest::VectorSink;

void Append(Bytes& to, const std::string& text) { to.insert(to.end(), text.begin(), text.end()); }

// The reader in process, for the many streams of the hostile cases.
std::string ReadInProcess(const Bytes& bytes, int* status) {
  std::string out;
  *status = jobdump_DumpStream(bytes, out);
  return out;
}

// A small job: header lines, version lines, job begin, one page with a rectangle and an image, job end and
// the trailer.
Bytes SmallJob() {
  Bytes job;
  Append(job, "\x1B%-12345X@PJL JOB NAME=\"a\"\n@PJL SET COPIES=1\r\n%QVMLQ-2.0.13%\n");
  VectorSink sink;
  const PdlImageOperands image{0, 0, {1, 0, 0, 1, 0, 0}, 1, 1, 1, 0, 2, 3, 0, 0, nullptr, 8, 1, 1};
  const BYTE pixel[1] = {0x80};
  const int r = pdl_EncodeEA(&sink.writer, 2, 1, 0) | pdl_EncodeEc(&sink.writer, 1, 2, 'A', 0, 0) |
                pdl_EncodeAK(&sink.writer, 2) | pdl_EncodeCG(&sink.writer, 1, 2, 3, 4) |
                pdl_EncodeCq(&sink.writer, &image) | pdl_PutBytes(&sink.writer, pixel, 1) |
                pdl_EncodeFB(&sink.writer) | pdl_EncodeED(&sink.writer) | pdl_EncodeEB(&sink.writer);
  EXPECT_EQ(r, 0);
  job.insert(job.end(), sink.bytes.begin(), sink.bytes.end());
  Append(job, "\x1B%-12345X@PJL EOJ\n");
  return job;
}

// The built tool, as later tests run it on job files.
TEST(JobDump, ReadsTextLinesAndOperatorsOfAWholeJob) {
  int status = -1;
  EXPECT_EQ(RunJobDump(SmallJob(), &status),
            "00000000 UEL\n"
            "00000009 PJL \"@PJL JOB NAME=\\\"a\\\"\"\n"
            "0000001B PJL \"@PJL SET COPIES=1\"\n"
            "0000002E PJL \"%QVMLQ-2.0.13%\"\n"
            "0000003D EA value=0x90\n"
            "00000040 Ec colour=1 tray=2 paper=65\n"
            "00000045 AK mode=2\n"
            "00000048 CG x0=1 y0=2 x1=3 y1=4\n"
            "00000052 Cq x=0 y=0 matrix=[1 0 0 1 0 0] width=1 height=1 mask=1 data=2 kind=3 format=1 bpc=8 "
            "compression=1 databytes=1\n"
            "00000082   data image 1 bytes\n"
            "00000083 FB\n"
            "00000085 ED\n"
            "00000087 EB\n"
            "00000089 UEL\n"
            "00000092 PJL \"@PJL EOJ\"\n");
  EXPECT_EQ(status, 0);
}

// A mask image header announcing 8 bytes of bits that never come.
Bytes CpWithoutItsBits() {
  VectorSink sink;
  const FLOAT identity[6] = {1, 0, 0, 1, 0, 0};
  EXPECT_EQ(pdl_EncodeCp(&sink.writer, 0, 0, 8, 8, 1, identity, 8), 0);
  return sink.bytes;
}

TEST(JobDump, HostileStreamsStopWithTheOffsetAndAReason) {
  struct Case {
    const char* name;
    Bytes input;
    std::string lastLine;
  };
  const Case cases[] = {
      {"unknown opcode", B({0x45, 0x42, 0x5A, 0x5A}), "00000002 error: unknown opcode 5A 5A"},
      {"lone byte", B({0x45, 0x42, 0x45}), "00000002 error: a lone byte where an opcode should start"},
      {"operand cut", B({0x41, 0x44, 0x00}), "00000002 error: width runs past the end of the file"},
      {"bad colour kind", B({0x41, 0x4D, 0x02, 0x07, 0x00}), "00000004 error: colour kind 7 is neither 3 nor 4"},
      {"text without a line end", B({'@', 'P', 'J', 'L'}), "00000000 error: text line without a line end"},
      {"odd glyph code bytes", B({0x44, 0x43, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0}),
       "0000000B error: glyph code byte count 3 is odd"},
      // A cover text of three characters whose Shift-JIS bytes hold two.
      {"text bytes against its characters",
       B({0x44, 0x64, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0x88, 0xB6, 0x90,
          0xE6}),
       "0000001F error: 4 text bytes hold 2 characters, not 3"},
      {"DE matching neither form", B({0x44, 0x45, 0, 0, 0, 0, 2, 0, 0, 0, 1}),
       "00000002 error: DE operands match neither of its forms"},
      // An outline of 4 points and 6 operations in i16 is 28 bytes, not 32.
      {"glyph length against its counts",
       B({0x44, 0x4C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x04, 0x00, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       "00000004 error: glyph record length 32 does not match its contents (28)"},
      {"bitmap row bytes against its width",
       B({0x44, 0x4C, 0x00, 0x01, 0x00, 0x40, 0x00, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0x09, 0x01, 0x01,
          0, 0, 0, 0}),
       "00000004 error: glyph bitmap row bytes 1 do not match width 9"},
      {"mask bits missing", CpWithoutItsBits(), "0000002B error: mask image runs past the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = -1;
    const std::string out = ReadInProcess(c.input, &status);
    EXPECT_EQ(status, 1);
    ASSERT_FALSE(out.empty());
    const size_t start = out.rfind('\n', out.size() - 2);
    EXPECT_EQ(out.substr(start == std::string::npos ? 0 : start + 1), c.lastLine + "\n");
  }
}

// The device paints BD, CG, Cg, Cc and clips with AC in the paint mode AK set last on the page, and each page
// starts without one: an operator of these before the page's first AK, or an AK of no mode, is refused there.
TEST(JobDump, PaintingBeforeAnyPaintModeOfThePageIsRefused) {
  const Bytes page = B({0x45, 0x63, 1, 2, 'A'});  // Ec
  const Bytes fill = B({0x41, 0x4B, 2});           // AK 2
  const Bytes rect = B({0x43, 0x47, 0, 1, 0, 2, 0, 3, 0, 4});
  const auto join = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct Case {
    const char* name;
    Bytes input;
    std::string lastLine;  // empty: read whole
  };
  const Case cases[] = {
      {"rectangle first", join({page, rect}), "00000005 error: CG needs a paint mode, and none (AK) is set on the page before it"},
      {"path painted", join({page, B({0x42, 0x41, 0x42, 0x42, 0, 1, 0, 1, 0x42, 0x43, 0x42, 0x44})}),
       "0000000F error: BD needs a paint mode, and none (AK) is set on the page before it"},
      {"clip to a path", join({page, B({0x42, 0x41, 0x42, 0x42, 0, 1, 0, 1, 0x41, 0x43})}),
       "0000000D error: AC needs a paint mode, and none (AK) is set on the page before it"},
      {"ellipse", join({page, B({0x43, 0x63}), Bytes(24, 0)}),
       "00000005 error: Cc needs a paint mode, and none (AK) is set on the page before it"},
      {"real rectangle", join({page, B({0x43, 0x67}), Bytes(16, 0)}),
       "00000005 error: Cg needs a paint mode, and none (AK) is set on the page before it"},
      {"the mode of the page before", join({page, fill, rect, page, rect}),
       "00000017 error: CG needs a paint mode, and none (AK) is set on the page before it"},
      {"mode 0", join({page, B({0x41, 0x4B, 0}), rect}),
       "00000005 error: paint mode 0 is none of 1 (stroke), 2 (fill), 3 (fill and stroke)"},
      {"fill mode first", join({page, fill, rect}), ""},
      {"stroke mode first", join({page, B({0x41, 0x4B, 1}), rect}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = -1;
    const std::string out = ReadInProcess(c.input, &status);
    if (c.lastLine.empty()) {
      EXPECT_EQ(status, 0) << out;
      continue;
    }
    EXPECT_EQ(status, 1);
    ASSERT_FALSE(out.empty());
    const size_t start = out.rfind('\n', out.size() - 2);
    EXPECT_EQ(out.substr(start == std::string::npos ? 0 : start + 1), c.lastLine + "\n");
  }
}

// A cover text run (one advance a character) in a Shift-JIS device font: a lead byte and its trail byte are one
// code, other bytes one each; one byte a character when the counts agree.
TEST(JobDump, CoverTextRunsReadAsTheirCharacterCodes) {
  struct Case {
    const char* name;
    Bytes input;
    std::string codes;
  };
  const Case cases[] = {
      {"Shift-JIS", B({0x44, 0x64, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0x88,
                       0xB6, 0x90, 0xE6, ':'}),
       "codes=88B6,90E6,003A\n"},
      {"one byte a character", B({0x44, 0x64, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0x88, 'A'}),
       "codes=0088,0041\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = -1;
    const std::string out = ReadInProcess(c.input, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.substr(out.find("codes=")), c.codes);
  }
}

// Every cut of a whole job either ends on an operator or text boundary (a clean dump) or stops with an error
// at or before the cut; the dump never reads past its input.
TEST(JobDump, EveryCutOfAJobIsReadSafely) {
  const Bytes job = SmallJob();
  int wholeStatus = -1;
  const std::string whole = ReadInProcess(job, &wholeStatus);
  ASSERT_EQ(wholeStatus, 0);
  for (size_t n = 0; n < job.size(); ++n) {
    SCOPED_TRACE(n);
    int status = -1;
    const std::string out = ReadInProcess(Bytes(job.begin(), job.begin() + static_cast<long>(n)), &status);
    if (status == 0) {
      EXPECT_EQ(whole.compare(0, out.size(), out), 0);  // a prefix of the whole dump
    } else {
      ASSERT_EQ(status, 1);
      const size_t at = out.rfind('\n', out.size() - 2);
      const std::string last = out.substr(at == std::string::npos ? 0 : at + 1);
      EXPECT_NE(last.find(" error: "), std::string::npos);
      EXPECT_LE(std::stoul(last.substr(0, 8), nullptr, 16), n);
    }
  }
}

// A job larger than the file reader's window, with operators, text lines and raw data lying across its
// edges: read from its file it dumps exactly as from memory, whole and cut at lengths around the edges.
TEST(JobDump, AJobFileDumpsAsItIsReadTheSameAsInMemory) {
  Bytes job;
  Append(job, "\x1B%-12345X@PJL JOB NAME=\"a\"\n");
  VectorSink sink;
  int r = 0;
  for (int i = 0; i < 9000; ++i) r |= pdl_EncodeCG(&sink.writer, i, 2, 3, 4);
  const Bytes pixels(70000, 0x5A);
  const PdlImageOperands image{0, 0, {1, 0, 0, 1, 0, 0}, 1000, 70, 1, 0, 2, 3, 0, 0, nullptr, 8, 1, 70000};
  r |= pdl_EncodeCq(&sink.writer, &image) | pdl_PutBytes(&sink.writer, pixels.data(), 70000);
  for (int i = 0; i < 20000; ++i) r |= pdl_EncodeAK(&sink.writer, 2);
  ASSERT_EQ(r, 0);
  job.insert(job.end(), sink.bytes.begin(), sink.bytes.end());
  Append(job, "\x1B%-12345X@PJL EOJ\n");
  ASSERT_GT(job.size(), 3u * 65536);

  const std::string path = testing::TempDir() + "jobdump_file_test.prn";
  const size_t cuts[] = {job.size(), 65535, 65536, 65537, 65541, 131075, job.size() - 3};
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(job.data(), 1, cut, file), cut);
    ASSERT_EQ(std::fclose(file), 0);
    int expectedStatus = -1;
    const std::string expected = ReadInProcess(Bytes(job.begin(), job.begin() + static_cast<long>(cut)), &expectedStatus);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(jobdump_DumpFile(path.c_str(), out), expectedStatus);
    std::string dumped(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    ASSERT_EQ(std::fread(dumped.data(), 1, dumped.size(), out), dumped.size());
    std::fclose(out);
    EXPECT_EQ(dumped, expected);
  }
  std::remove(path.c_str());

  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(jobdump_DumpFile(path.c_str(), out), 2);
  std::fclose(out);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
