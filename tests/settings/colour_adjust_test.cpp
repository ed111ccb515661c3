// Tests of the colour adjustment matrix, its application to blue-green-red pixels, the ICC test and grey.
#include "settings/colour_adjust.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "win/layer.h"

namespace { namespace MIREL_UNITY_ID {

// Checks the colour matrix by building it from brightness, saturation and contrast, sending
// three-byte pixels through it with Apply and comparing entries and bytes exactly, or within a
// small stated tolerance. Matrix entries and offsets are fixed-point numbers in which 65536 stands
// for 1. The grey test calls its conversion directly. The profile tests write small header files
// below a temporary root and pass their Windows paths to the check, so the root must be set before
// a file is written.
std::vector<BYTE> Apply(const ColorAdjustMatrix* m, std::vector<BYTE> pixels) {
  std::vector<BYTE> out(pixels.size(), 0xEE);
  util_ApplyColorMatrix(m, pixels.data(), out.data(), pixels.size() / 3);
  return out;
}

TEST(ColourMatrix, NeutralSettingsGiveIdentity) {
  ColorAdjustMatrix m{};
  ASSERT_EQ(util_BuildColorAdjustMatrix(&m, 0, 0, 0), 0);
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.m[r][k], r == k ? 65536 : 0) << r << "," << k;
    EXPECT_EQ(m.offset[r], 0);
  }
  std::vector<BYTE> all;
  // Each of the three expressions runs through all 256 byte values, so the identity is proved for
  // every value in every channel.
  for (int v = 0; v < 256; ++v) all.insert(all.end(), {BYTE(v), BYTE(255 - v), BYTE(v ^ 0x55)});
  EXPECT_EQ(Apply(&m, all), all);
  EXPECT_EQ(util_BuildColorAdjustMatrix(nullptr, 0, 0, 0), -1);
}

TEST(ColourMatrix, EntriesAreCutTowardZero) {
  struct Case {
    const char* name;
    SHORT brightness;
    SHORT saturation;
    SHORT contrast;
    LONG redRed;
    LONG redGreen;
    LONG offset;
  };
  // Brightness counts half: 100 adds 50 levels, and -200 is first limited to -100, which takes 50
  // away.
  static constexpr Case kCases[] = {
      // S = 2: 0.3 + 2 x 0.7 = 1.7; 0.59 - 2 x 0.59 = -0.59.
      {"saturation 100", 0, 100, 0, 111411, -38666, 0},
      {"saturation clamped", 0, 500, 0, 111411, -38666, 0},
      // S = 0.5: 0.3 + 0.5 x 0.7 = 0.65; 0.59 - 0.5 x 0.59 = 0.295.
      {"saturation -100", 0, -100, 0, 42598, 19333, 0},
      // L = 1.3: 1.3 x 0.3 + 0.7 = 1.09; 1.3 x 0.59 - 0.59 = 0.177; offset (1 - 1.3) x 255 = -76.5.
      {"contrast 100", 0, 0, 100, 71434, 11599, -5013504},
      {"brightness 100", 100, 0, 0, 65536, 0, 50 * 65536},
      {"brightness -200 clamped", -200, 0, 0, 65536, 0, -50 * 65536},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ColorAdjustMatrix m{};
    ASSERT_EQ(util_BuildColorAdjustMatrix(&m, c.brightness, c.saturation, c.contrast), 0);
    EXPECT_EQ(m.m[0][0], c.redRed);
    EXPECT_EQ(m.m[0][1], c.redGreen);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(m.offset[r], c.offset);
  }
}

TEST(ColourMatrix, DesaturatedGreyStaysGrey) {
  ColorAdjustMatrix m{};
  ASSERT_EQ(util_BuildColorAdjustMatrix(&m, 0, -100, 0), 0);
  // Three entries are cut separately and each loses less than 1, so a row's whole-number sum can
  // miss 65536 by at most 2.
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(m.m[r][0] + m.m[r][1] + m.m[r][2], 65536, 2) << "row " << r;
  for (int g = 0; g < 256; ++g) {
    SCOPED_TRACE(g);
    const std::vector<BYTE> out = Apply(&m, {BYTE(g), BYTE(g), BYTE(g)});
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[1], out[2]);
    EXPECT_NEAR(out[0], g, 1);
  }
}

TEST(ColourMatrix, BrightnessAndClamping) {
  ColorAdjustMatrix m{};
  ASSERT_EQ(util_BuildColorAdjustMatrix(&m, 100, 0, 0), 0);
  EXPECT_EQ(Apply(&m, {255, 255, 255, 0, 0, 0, 100, 150, 200}),
            (std::vector<BYTE>{255, 255, 255, 50, 50, 50, 150, 200, 250}));
  // White stays because 1.3 x 255 - 76.5 = 255, while black lands at -76.5 and is raised to 0.
  ASSERT_EQ(util_BuildColorAdjustMatrix(&m, 0, 0, 100), 0);
  EXPECT_EQ(Apply(&m, {255, 255, 255, 0, 0, 0}), (std::vector<BYTE>{255, 255, 255, 0, 0, 0}))
      << "contrast keeps white and clamps below zero";

  // Results of 0 and below become 0, 255 and above 255; 1 and 254 pass.
  ColorAdjustMatrix custom{};
  for (int r = 0; r < 3; ++r) custom.m[r][r] = 65536;
  struct Case {
    LONG offset;
    BYTE input;
    BYTE output;
  };
  // With the identity entries set above, only the offset acts: 5 - 10 = -5 becomes 0, 5 - 4 = 1 is
  // kept, and 254 + 1 reaches 255.
  static constexpr Case kCases[] = {{-10 * 65536, 5, 0}, {-4 * 65536, 5, 1}, {0, 254, 254}, {1 * 65536, 254, 255}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.offset / 65536);
    for (LONG& o : custom.offset) o = c.offset;
    EXPECT_EQ(Apply(&custom, {c.input, c.input, c.input})[0], c.output);
  }
}

TEST(ColourMatrix, PixelsAreBlueGreenRed) {
  // Red output from blue input and blue output from red input: the bytes swap ends.
  ColorAdjustMatrix swap{};
  swap.m[0][2] = 65536;
  swap.m[1][1] = 65536;
  swap.m[2][0] = 65536;
  EXPECT_EQ(Apply(&swap, {10, 20, 30}), (std::vector<BYTE>{30, 20, 10}));
  // Only the red output row set: the third byte of each pixel.
  ColorAdjustMatrix redOnly{};
  redOnly.m[0][0] = 65536;
  EXPECT_EQ(Apply(&redOnly, {10, 20, 30}), (std::vector<BYTE>{0, 0, 30}));

  std::vector<BYTE> pixels = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(Apply(nullptr, pixels), pixels) << "no matrix copies";
  // Source and destination are the same buffer, so a pixel's three inputs must be read before its
  // first output is written. Otherwise the first pixel would come out as 3, 2, 3.
  util_ApplyColorMatrix(&swap, pixels.data(), pixels.data(), 2);
  EXPECT_EQ(pixels, (std::vector<BYTE>{3, 2, 1, 6, 5, 4})) << "in place";
  util_ApplyColorMatrix(&swap, nullptr, pixels.data(), 2);
  util_ApplyColorMatrix(&swap, pixels.data(), nullptr, 2);
}

TEST(ColourGrey, WeightedOrCommonValue) {
  const std::vector<BYTE> pixels = {10, 20, 30, 77, 77, 77, 255, 255, 254, 0, 255, 0, 255, 0, 255, 0, 0, 0};
  std::vector<BYTE> grey(6, 0xEE);
  util_RgbToGrey(pixels.data(), grey.data(), 3, 2);
  // Green alone gives 85, a third of 255, not the 0.59 that green carries in the matrix. Three
  // equal bytes keep their common value, as 77 does.
  EXPECT_EQ(grey, (std::vector<BYTE>{20, 77, 254, 85, 169, 0}));
  std::vector<BYTE> untouched(2, 0xEE);
  util_RgbToGrey(nullptr, untouched.data(), 1, 1);
  // This width times two rows overflows size_t; the call must leave the destination as it was,
  // just as with a null source.
  util_RgbToGrey(pixels.data(), untouched.data(), static_cast<size_t>(-1), 2);
  EXPECT_EQ(untouched, (std::vector<BYTE>{0xEE, 0xEE}));
}

class IccProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char rootTemplate[] = "/tmp/mirel_icc_XXXXXX";
    ASSERT_NE(::mkdtemp(rootTemplate), nullptr);
    root_ = rootTemplate;
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    std::filesystem::create_directories(root_ + "/c/icc");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Writes a profile header with the given tags and returns its Windows path.
  std::string Write(const std::string& name, const char* cls, const char* space, const char* pcs,
                    const char* signature, size_t bytes = 132) {
    std::vector<char> header(bytes, 0);
    auto put = [&](size_t offset, const char* tag) {
      // A tag that would pass the end is left out, which lets the empty case use the same helper.
      // With 131 bytes all four tags still fit, so only the length differs from a good header.
      if (offset + 4 <= header.size()) std::memcpy(header.data() + offset, tag, 4);
    };
    put(12, cls);
    put(16, space);
    put(20, pcs);
    put(36, signature);
    std::ofstream(root_ + "/c/icc/" + name, std::ios::binary).write(header.data(), static_cast<long>(header.size()));
    return "C:\\icc\\" + name;
  }

  std::string root_;
};

TEST_F(IccProfile, HeaderTagsDecide) {
  struct Case {
    const char* name;
    const char* cls;
    const char* space;
    const char* pcs;
    const char* signature;
    size_t bytes;
    LONG expected;
  };
  // Each refused row departs from a good header in one respect, so its code shows which check
  // answered. Tags are compared with case, as the refused "ACSP" shows.
  static constexpr Case kCases[] = {
      {"monitor", "mntr", "RGB ", "XYZ ", "acsp", 132, 1},
      {"scanner lab", "scnr", "RGB ", "Lab ", "acsp", 500, 1},
      {"nicc", "mntr", "RGB ", "XYZ ", "nicc", 132, 2},
      {"printer class", "prtr", "RGB ", "XYZ ", "acsp", 132, -6},
      {"cmyk space", "mntr", "CMYK", "XYZ ", "acsp", 132, -6},
      {"bad connection", "mntr", "RGB ", "RGB ", "acsp", 132, -7},
      {"bad signature", "mntr", "RGB ", "XYZ ", "ACSP", 132, -5},
      {"131 bytes", "mntr", "RGB ", "XYZ ", "acsp", 131, -3},
      {"empty", "mntr", "RGB ", "XYZ ", "acsp", 0, -3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(std::string(c.name) + ".icc", c.cls, c.space, c.pcs, c.signature, c.bytes);
    EXPECT_EQ(util_CheckIccProfileFile(path.c_str()), c.expected);
  }
  EXPECT_EQ(util_CheckIccProfileFile("C:\\icc\\missing.icc"), -2);
  EXPECT_EQ(util_CheckIccProfileFile(nullptr), -1);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
