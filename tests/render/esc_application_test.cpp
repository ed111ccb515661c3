// The escapes any application may send, on the escape tests' PDEV: the standard escapes and their query
// answers, the feature table, image chunks passed through (sequence, checks, pieces, dropped images), the
// colour, duplex and N-up overrides and their application to the settings, and application data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/pipeline/esc_escape.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/job_plan.h"
#include "tests/render/esc_test_support.h"
#include "tools/jobdump/job_reader.h"

namespace { namespace MIREL_UNITY_ID {

using esctest::Bytes;
using esctest::ImageChunk;

constexpr WORD kIdNoCopyEscapes = 1333;
constexpr WORD kIdPassThrough = 1358;

class AppEscapes : public esctest::EscapePdevTest {
 protected:
  void SetUp() override
  {
    EscapePdevTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(esc_InitAppEscapeState(pdev_), 0);
  }

  LONG App(ULONG code, WORD sub, WORD value, ULONG outSize = 0, void* out = nullptr, DWORD recordSize = 8)
  {
    Bytes in(8);
    esctest::Put<DWORD>(in, 0, recordSize);
    esctest::Put<WORD>(in, 4, sub);
    esctest::Put<WORD>(in, 6, value);
    return Escape(code, 8, in.data(), outSize, out);
  }
  LONG ProtocolOn() { return App(ESC_APP_FEATURES, 1, 0); }
  LONG Chunk(const ImageChunk& c)
  {
    Bytes payload = c.Build();
    return In(ESC_APP_IMAGE, payload);
  }

  // The images in what was written since the last call: each Cq's declared length and the data after it.
  struct Written {
    std::vector<DWORD> declared;
    std::vector<Bytes> data;
    bool whole = false;
  };
  Written Images()
  {
    Written w;
    const std::vector<unsigned char> bytes(sink_.bytes.begin(), sink_.bytes.end());
    std::string error;
    w.whole = jobdump_ReadStream(
                  bytes,
                  [&](const JobItem& item) {
                    if (item.code != "Cq") return;
                    w.declared.push_back(static_cast<DWORD>(item.operands.at("databytes").values.at(0)));
                    const JobOperand& d = item.data.at("image");
                    w.data.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(d.offset),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(d.offset + d.size));
                  },
                  &error) == 0;
    sink_.bytes.clear();
    return w;
  }
};

TEST_F(AppEscapes, QueryAnswersFollowTheSettingsAndTheProtocol)
{
  struct Case {
    ULONG code;
    LONG before;  // protocol off, settings 1333 and 1358 off
    LONG after;   // protocol on, 1333 and 1358 on
  };
  const Case cases[] = {
      {ESC_QUERYESCSUPPORT, 0, 0}, {ESC_SETCOPYCOUNT, 999, 0}, {ESC_PASSTHROUGH, 0, 1},
      {ESC_GETTECHNOLOGY, 4209, 4209}, {ESC_APP_FEATURES, 1, 1}, {ESC_APP_IMAGE, 0, 1},
      {ESC_APP_COLOUR, 0, 1}, {ESC_APP_LAYOUT, 0, 1}, {ESC_APP_DATA, 0, 1},
      {4213, 0, 0}, {4215, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Query(c.code), c.before) << c.code;
  ASSERT_EQ(ProtocolOn(), 1);
  Set(kIdNoCopyEscapes, 1);
  Set(kIdPassThrough, 1);
  for (const Case& c : cases) EXPECT_EQ(Query(c.code), c.after) << c.code;
  EXPECT_EQ(App(ESC_APP_FEATURES, 2, 0), 1);
  EXPECT_EQ(Query(ESC_APP_IMAGE), 0);
}

TEST_F(AppEscapes, StandardEscapesCheckTheirBuffers)
{
  // No model maximum: the count stays as it was, and 0 still answers one copy written out.
  pdev_->copyCount = 3;
  DWORD copies = 50, out = 0;
  EXPECT_EQ(Escape(ESC_SETCOPYCOUNT, 4, &copies, 4, &out), 1);
  EXPECT_EQ(out, 3u);
  EXPECT_EQ(Escape(ESC_SETCOPYCOUNT, 4, &copies, 0, nullptr), 1);
  EXPECT_EQ(Escape(ESC_SETCOPYCOUNT, 4, &copies, 2, &out), -1);  // an output too small for the count
  EXPECT_EQ(Escape(ESC_SETCOPYCOUNT, 0, nullptr, 4, &out), -1);
  EXPECT_EQ(Escape(ESC_SETCOPYCOUNT, 2, &copies, 4, &out), -1);
  Set(kIdNoCopyEscapes, 1);
  EXPECT_EQ(Escape(ESC_SETCOPYCOUNT, 4, &copies, 4, &out), -1);

  EXPECT_EQ(Escape(ESC_PASSTHROUGH, 4, &copies, 0, nullptr), 0);
  char text[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(Escape(ESC_GETTECHNOLOGY, 1, text, sizeof text, text), 1);
  EXPECT_EQ(std::string(text), "MLQ");
  SetLastError(0);
  EXPECT_EQ(Escape(ESC_GETTECHNOLOGY, 1, text, 3, text), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Escape(ESC_GETTECHNOLOGY, 0, nullptr, sizeof text, text), 0);
}

// 4209: record size, sub-functions, the feature rows by protocol version and the model's equipment, and the
// identity value.
TEST_F(AppEscapes, FeatureRowsFollowTheVersionAndTheModel)
{
  EXPECT_EQ(App(ESC_APP_FEATURES, 1, 0, 0, nullptr, 12), -4);
  EXPECT_EQ(App(ESC_APP_FEATURES, 9, 0), -2);
  EXPECT_EQ(Escape(ESC_APP_FEATURES, 4, Bytes(4).data(), 0, nullptr), -1);
  Bytes answer(18);
  EXPECT_EQ(App(ESC_APP_FEATURES, 3, 0x1101, 17, answer.data()), -1);
  struct Case {
    const char* name;
    WORD feature;
    DWORD version;
    DWORD duplex;
    DWORD colourCapable;
    DWORD enforced;
    LONG result;
    WORD escape;
    DWORD flags;
  };
  const Case cases[] = {
      {"features", 0x1101, 0x01010501, 1, 1, 0, 1, 4209, 143},
      {"images 1.7.1", 0x1102, 0x01010701, 1, 1, 0, 1, 4210, 48},
      {"images 1.6.5", 0x1102, 0x01010605, 1, 1, 0, 1, 4210, 16},
      {"images 1.5.1", 0x1102, 0x01010501, 1, 1, 0, 1, 4210, 0},
      {"colour 1.5.1", 0x1103, 0x01010501, 1, 1, 0, -3, 0, 0},
      {"colour 1.6.1", 0x1103, 0x01010601, 1, 1, 0, 1, 4211, 31},
      {"colour, not capable", 0x1103, 0x01010601, 1, 0, 0, -3, 0, 0},
      {"colour, enforced", 0x1103, 0x01010601, 1, 1, 1, -3, 0, 0},
      {"layout with duplex", 0x1104, 0x01010501, 1, 1, 0, 1, 4212, 799},
      {"layout without duplex", 0x1104, 0x01010501, 0, 1, 0, 1, 4212, 787},
      {"data", 0x1108, 0x01010501, 1, 1, 0, 1, 4216, 1},
      {"version past the range", 0x1101, 0x0102000E, 1, 1, 0, -3, 0, 0},
      {"unknown", 0x1109, 0x01010501, 1, 1, 0, -3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdev_->appEscape.protocolVersion = c.version;
    pdev_->appEscape.duplexInstalled = c.duplex;
    pdev_->appEscape.colourCapable = c.colourCapable;
    pdev_->colorModeEnforced = c.enforced;
    std::fill(answer.begin(), answer.end(), 0);
    esctest::Put<DWORD>(answer, 0, 18);
    ASSERT_EQ(App(ESC_APP_FEATURES, 3, c.feature, 20, answer.data()), c.result);
    if (c.result != 1) continue;
    WORD escape = 0;
    DWORD flags = 0;
    std::memcpy(&escape, answer.data() + 4, 2);
    std::memcpy(&flags, answer.data() + 6, 4);
    EXPECT_EQ(escape, c.escape);
    EXPECT_EQ(flags, c.flags);
  }
  // Images are not offered while the copy escapes are off.
  Set(kIdNoCopyEscapes, 1);
  EXPECT_EQ(App(ESC_APP_FEATURES, 3, 0x1102, 18, answer.data()), -3);
  DWORD identity = 0;
  EXPECT_EQ(App(ESC_APP_FEATURES, 25989, 0, 4, &identity), 1);
  EXPECT_EQ(identity, kEscIdentityValue);
  EXPECT_EQ(App(ESC_APP_FEATURES, 25989, 0, 3, &identity), -1);
}

// 4210: ids run from the counter and wrap; a chunk out of sequence is refused; the image's data reaches the
// job unchanged, a long chunk in pieces; the page becomes a colour page.
TEST_F(AppEscapes, ImageChunksFollowTheirSequenceAndReachTheJobUnchanged)
{
  ImageChunk c;
  EXPECT_EQ(Chunk(c), 0);  // protocol off
  ASSERT_EQ(ProtocolOn(), 1);
  c.imageBytes = 6;
  c.data = {1, 2, 3, 4, 5, 6};
  c.id = 5;
  EXPECT_EQ(Chunk(c), -4);  // a first chunk must carry id 0
  c.id = 0;
  EXPECT_EQ(Chunk(c), 1);
  EXPECT_EQ(Chunk(c), 2);
  pdev_->appEscape.imageCounter = kEscImageIdLast;
  EXPECT_EQ(Chunk(c), 1);  // after 0x3FFF
  Images();

  // Three chunks, the middle one above a raw write's 0xFF00 bytes.
  Bytes image(0x1'2000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<BYTE>(i * 7 + (i >> 9));
  const size_t cuts[] = {0, 100, 100 + 0xFF80, image.size()};
  pdev_->job.pageColour = JOB_COLOUR_UNDECIDED;
  WORD id = 0;
  for (int i = 0; i < 3; ++i) {
    ImageChunk part;
    part.imageBytes = static_cast<DWORD>(image.size());
    part.offset = static_cast<DWORD>(cuts[i]);
    part.id = id;
    part.placed = i == 0;
    part.data.assign(image.begin() + static_cast<std::ptrdiff_t>(cuts[i]),
                     image.begin() + static_cast<std::ptrdiff_t>(cuts[i + 1]));
    const LONG result = Chunk(part);
    ASSERT_GT(result, 0) << i;
    id = static_cast<WORD>(result);
  }
  EXPECT_EQ(pdev_->appEscape.currentImage, 0);  // complete
  EXPECT_EQ(pdev_->job.pageColour, JOB_COLOUR_COLOUR);
  const Written w = Images();
  ASSERT_TRUE(w.whole);
  ASSERT_EQ(w.data.size(), 1u);
  EXPECT_EQ(w.declared[0], image.size());
  EXPECT_EQ(w.data[0], image);
}

TEST_F(AppEscapes, RefusedChunksLeaveTheSequenceAndTheStreamWhole)
{
  ASSERT_EQ(ProtocolOn(), 1);
  ImageChunk good;
  good.imageBytes = 4;
  good.data = {9, 9, 9, 9};
  struct Case {
    const char* name;
    ImageChunk chunk;
    LONG result;
  };
  auto with = [&](auto change) {
    ImageChunk c = good;
    change(c);
    return c;
  };
  const Case cases[] = {
      {"rotation 45", with([](ImageChunk& c) { c.rotation = 45; }), -5},
      {"compression 0", with([](ImageChunk& c) { c.compression = 0; }), -5},
      {"PNG of 16 bits", with([](ImageChunk& c) { c.compression = 5; c.bits = 16; }), -5},
      {"another raster operation", with([](ImageChunk& c) { c.rop = 0x00F00021; }), 0},
      {"more than declared", with([](ImageChunk& c) { c.imageBytes = 3; }), -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Chunk(c.chunk), c.result);
    EXPECT_TRUE(Images().data.empty());
  }
  // The bitmap header's size must be the description's.
  Bytes payload = good.Build();
  esctest::Put<LONG>(payload, 72 + 4, 5);
  EXPECT_EQ(In(ESC_APP_IMAGE, payload), -5);
  // The payload's own sizes: the total must be cjIn, the description must exist, data inside the payload.
  payload = good.Build();
  esctest::Put<DWORD>(payload, 0, static_cast<DWORD>(payload.size() + 1));
  EXPECT_EQ(In(ESC_APP_IMAGE, payload), -4);
  payload = good.Build();
  esctest::Put<DWORD>(payload, 8, 0);
  EXPECT_EQ(In(ESC_APP_IMAGE, payload), -5);
  payload = good.Build();
  esctest::Put<DWORD>(payload, 40 + 20, static_cast<DWORD>(payload.size() - 3));
  EXPECT_EQ(In(ESC_APP_IMAGE, payload), -4);
  // Every cut of a good payload (with its total made to match) is refused or taken, never read past.
  const Bytes whole = good.Build();
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    if (part.size() >= 4) esctest::Put<DWORD>(part, 0, static_cast<DWORD>(cut));
    EXPECT_LE(In(ESC_APP_IMAGE, part), 0) << cut;
  }
  EXPECT_TRUE(Images().data.empty());

  // An image dropped half-way keeps the stream readable: its missing bytes are zeros.
  ImageChunk first = good;
  first.imageBytes = 10;
  const LONG id = Chunk(first);
  ASSERT_GT(id, 0);
  ImageChunk wrongId = good;
  wrongId.offset = 4;
  wrongId.id = static_cast<WORD>(id + 1);
  EXPECT_EQ(Chunk(wrongId), -4);
  EXPECT_EQ(pdev_->appEscape.currentImage, 0);
  const Written w = Images();
  ASSERT_TRUE(w.whole);
  ASSERT_EQ(w.data.size(), 1u);
  EXPECT_EQ(w.data[0], (Bytes{9, 9, 9, 9, 0, 0, 0, 0, 0, 0}));
  // A chunk at the wrong offset is refused and the image stays current.
  ASSERT_GT(Chunk(first), 0);
  ImageChunk skipped = good;
  skipped.offset = 5;
  skipped.id = pdev_->appEscape.currentImage;
  EXPECT_EQ(Chunk(skipped), -4);
  EXPECT_NE(pdev_->appEscape.currentImage, 0);
}

TEST_F(AppEscapes, RotationTransformsTurnAndScale)
{
  struct Case {
    DWORD rotation;
    WORD destWidth, destHeight;
    std::vector<FLOAT> m;
  };
  const Case cases[] = {
      {0, 0, 0, {1, 0, 0, 1, 0, 0}},       {0, 20, 5, {2, 0, 0, 4, 0, 0}},
      {90, 20, 5, {0, -4, 2, 0, 0, 20}},   {180, 0, 0, {-1, 0, 0, -1, 40, 20}},
      {270, 20, 5, {0, 4, -2, 0, 40, 0}},
  };
  for (const Case& c : cases) {
    FLOAT m[6] = {};
    ASSERT_EQ(esc_RotationTransform(c.rotation, 40, 20, c.destWidth, c.destHeight, m), 0);
    EXPECT_EQ(std::vector<FLOAT>(m, m + 6), c.m) << c.rotation;
  }
  FLOAT m[6] = {};
  EXPECT_EQ(esc_RotationTransform(45, 40, 20, 0, 0, m), -1);
}

// 4211 and 4212: the overrides are refused where the state forbids them; applied at a page group they replace
// the settings, which the restore brings back.
TEST_F(AppEscapes, OverridesApplyToTheSettingsAndComeBack)
{
  pdev_->appEscape.protocolVersion = 0x01010601;
  pdev_->appEscape.colourCapable = 1;
  WORD mode = 0x1203;
  EXPECT_EQ(Escape(ESC_APP_COLOUR, 2, &mode, 0, nullptr), 0);  // protocol off
  ASSERT_EQ(ProtocolOn(), 1);
  EXPECT_EQ(Escape(ESC_APP_COLOUR, 2, &mode, 0, nullptr), -6);  // override off
  mode = 0x1201;
  pdev_->flags |= PDEV_DOC_OPEN;
  EXPECT_EQ(Escape(ESC_APP_COLOUR, 2, &mode, 0, nullptr), -6);
  pdev_->flags &= ~PDEV_DOC_OPEN;
  EXPECT_EQ(Escape(ESC_APP_COLOUR, 2, &mode, 0, nullptr), 1);
  mode = 0x1204;
  EXPECT_EQ(Escape(ESC_APP_COLOUR, 2, &mode, 0, nullptr), 1);
  LONG colourClass = 0;
  EXPECT_EQ(esc_OverrideColourClass(pdev_, &colourClass), 1);
  EXPECT_EQ(colourClass, JOB_COLOUR_COLOUR);
  mode = 0x1206;
  EXPECT_EQ(Escape(ESC_APP_COLOUR, 2, &mode, 0, nullptr), -3);

  Set(16, 2);
  Set(6, 0);
  WORD answer = 0;
  EXPECT_EQ(App(ESC_APP_LAYOUT, 0x1301, 0, 2, &answer), 1);
  EXPECT_EQ(answer, 0x1312);
  EXPECT_EQ(App(ESC_APP_LAYOUT, 0x1301, 0), -4);  // no output
  EXPECT_EQ(App(ESC_APP_LAYOUT, 0x1302, 0x1312), -6);  // dmFields lacks DM_DUPLEX
  EXPECT_EQ(App(ESC_APP_LAYOUT, 0x1302, 0x1311), 1);
  EXPECT_EQ(App(ESC_APP_LAYOUT, 0x1302, 0x1315), -5);
  EXPECT_EQ(App(ESC_APP_LAYOUT, 0x1304, 3), -5);
  EXPECT_EQ(App(ESC_APP_LAYOUT, 0x1304, 4), 1);
  EXPECT_EQ(App(ESC_APP_LAYOUT, 0x1305, 0), -3);
  EXPECT_EQ(App(ESC_APP_LAYOUT, 0x1301, 0, 2, &answer, 12), -4);

  Set(295, 1);
  Set(264, 0);
  Set(270, 2);
  ASSERT_EQ(esc_ApplyOverrides(pdev_), 0);
  EXPECT_EQ(job_Setting(pdev_, 16), 1);
  EXPECT_EQ(job_Setting(pdev_, 295), 4);
  EXPECT_EQ(job_Setting(pdev_, 264), 3);
  EXPECT_EQ(job_Setting(pdev_, 270), 0);  // the colour override is on
  EXPECT_EQ(App(ESC_APP_LAYOUT, 0x1303, 0, 2, &answer), 1);
  EXPECT_EQ(answer, 4);
  ASSERT_EQ(esc_ApplyOverrides(pdev_), 0);  // again: from the values saved first
  ASSERT_EQ(esc_RestoreOverrides(pdev_), 0);
  EXPECT_EQ(job_Setting(pdev_, 16), 2);
  EXPECT_EQ(job_Setting(pdev_, 295), 1);
  EXPECT_EQ(job_Setting(pdev_, 264), 0);
  EXPECT_EQ(job_Setting(pdev_, 270), 2);
  EXPECT_EQ(pdev_->appEscape.saved, 0u);
}

TEST_F(AppEscapes, ApplicationDataFillsTheApplicationBlob)
{
  auto data = [](DWORD length, DWORD extra) {
    Bytes b(4 + length + extra, 0x33);
    esctest::Put<DWORD>(b, 0, length);
    return b;
  };
  struct Case {
    const char* name;
    Bytes payload;
    LONG result;
    bool blob;
    DWORD length;
  };
  const Case cases[] = {
      {"eight bytes", data(8, 0), 1, true, 8},
      {"same length again", data(8, 2), 1, true, 8},
      {"two bytes drop it", data(2, 0), -1, false, 0},
      {"empty", data(0, 0), 1, true, 0},
      {"past the input", data(8, 0), -4, true, 0},
      {"over the limit", data(0xFFFD, 0), -4, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes payload = c.payload;
    if (std::string(c.name) == "past the input") payload.resize(payload.size() - 1);
    EXPECT_EQ(In(ESC_APP_DATA, payload), c.result);
    EXPECT_EQ(pdev_->applicationBlob.bytes != nullptr, c.blob);
    EXPECT_EQ(pdev_->applicationBlob.length, c.length);
  }
  Bytes short3 = {1, 2, 3};
  EXPECT_EQ(In(ESC_APP_DATA, short3), -1);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
