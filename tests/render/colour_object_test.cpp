// Tests of colour objects: the sRGB encoding, the tone object, ICC profiles (real ones from the system's free
// profile package, scanner tables written here, malformed files) and the grey gain.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "render/draw/clr_object.h"
#include "win/layer.h"

namespace { namespace MIREL_UNITY_ID {

using Bytes = std::vector<BYTE>;

// Where the system's free profile package puts its profiles, and where the tests see them.
constexpr const char* kSystemProfiles = "/usr/share/color/icc";
// A full path on a drive letter, because the loader refuses relative and network paths.
constexpr const WCHAR* kMountedProfiles = u"C:\\sysicc";

// --- A small profile writer -------------------------------------------------------------------------------------

void Put32(Bytes& b, DWORD v)
{
  // ICC files store numbers with the highest byte first, so 0x10000 is written as 00 01 00 00.
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<BYTE>(v >> s));
}
void Put16(Bytes& b, WORD v)
{
  b.push_back(static_cast<BYTE>(v >> 8));
  b.push_back(static_cast<BYTE>(v));
}
// Copies exactly four bytes, so shorter names need their trailing spaces, as in "XYZ " and "RGB ".
void PutTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// One entry of the tag table with its data. The signature must have four characters, because
// PutTag copies that many.
struct Tag {
  std::string signature;
  Bytes data;
};

// Coordinates are signed 16.16 fixed point: 0.9642 x 65536 rounds to 63190, or 0xF6D6. The cast
// goes through LONG so that a negative value keeps its two's complement bits. The tag is always 20
// bytes long: type, four zero bytes and three numbers.
Bytes XyzTag(double x, double y, double z)
{
  Bytes b;
  PutTag(b, "XYZ ");
  Put32(b, 0);
  for (double v : {x, y, z}) Put32(b, static_cast<DWORD>(static_cast<LONG>(std::lround(v * 65536))));
  return b;
}

// The entry count is at byte 8 and the entries start at byte 12. The count also decides the
// meaning: none is the identity, a single one is a gamma in 8.8 fixed point, and more are samples
// of the curve.
Bytes CurveTag(const std::vector<WORD>& entries)
{
  Bytes b;
  PutTag(b, "curv");
  Put32(b, 0);
  Put32(b, static_cast<DWORD>(entries.size()));
  for (WORD e : entries) Put16(b, e);
  return b;
}

// A scanner table: `grid` points a side, the three outputs of each node from `node`, identity input and
// output tables of `entries` entries (16-bit tables) or 256 (8-bit tables).
Bytes LutTag(bool wide, int grid, WORD entries,
             const std::function<std::array<double, 3>(double, double, double)>& node)
{
  // Type, zero bytes, channel counts, grid size and matrix take 48 bytes, with the grid size at
  // byte 10. In the 16-bit form the two entry counts follow at bytes 48 to 51. The
  // malformed-profile test patches these positions, so they must not move.
  Bytes b;
  PutTag(b, wide ? "mft2" : "mft1");
  Put32(b, 0);
  b.push_back(3);
  b.push_back(3);
  b.push_back(static_cast<BYTE>(grid));
  b.push_back(0);
  for (int i = 0; i < 9; ++i) Put32(b, i % 4 == 0 ? 0x10000 : 0);  // identity matrix, unused for RGB input
  // The 8-bit form has a fixed table length and stores no counts, so entries is ignored there and
  // callers pass 0.
  const int tableEntries = wide ? entries : 256;
  if (wide) {
    Put16(b, entries);
    Put16(b, entries);
  }
  // Writes one straight ramp for each of the three channels; it serves both as input and as output
  // tables. The 16-bit form needs at least 2 entries, since it divides by the count less one, and
  // at most 32769 for the product to fit an int.
  auto table = [&] {
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < tableEntries; ++i) {
        if (wide) {
          Put16(b, static_cast<WORD>(i * 65535 / (tableEntries - 1)));
        } else {
          b.push_back(static_cast<BYTE>(i));
        }
      }
    }
  };
  table();
  // Red varies slowest and blue fastest, the order in which the format lays out its grid. The grid
  // needs at least 2 points a side, otherwise the fractions become 0 / 0.
  for (int r = 0; r < grid; ++r) {
    for (int g = 0; g < grid; ++g) {
      for (int bl = 0; bl < grid; ++bl) {
        // Node values are fractions of the full 8- or 16-bit range.
        for (double v : node(r / (grid - 1.0), g / (grid - 1.0), bl / (grid - 1.0))) {
          // Clamping keeps a node slightly outside the range from wrapping round when it is cast
          // to BYTE or WORD.
          const double clamped = std::clamp(v, 0.0, 1.0);
          if (wide) {
            Put16(b, static_cast<WORD>(std::lround(clamped * 65535)));
          } else {
            b.push_back(static_cast<BYTE>(std::lround(clamped * 255)));
          }
        }
      }
    }
  }
  table();
  return b;
}

Bytes Profile(const char* cls, const char* space, const char* connection, const std::vector<Tag>& tags,
              const char* signature = "acsp")
{
  // The header is 128 zero bytes with only the class, colour space, connection space and signature
  // filled in; the size follows at the end.
  Bytes b(128, 0);
  std::memcpy(&b[12], cls, 4);
  std::memcpy(&b[16], space, 4);
  std::memcpy(&b[20], connection, 4);
  std::memcpy(&b[36], signature, 4);
  Put32(b, static_cast<DWORD>(tags.size()));
  // The buffer already holds the header and the tag count, 132 bytes, so the first tag's data
  // starts right behind the table: with two tags at 132 + 24 = 156.
  DWORD offset = static_cast<DWORD>(b.size() + 12 * tags.size());
  for (const Tag& t : tags) {
    PutTag(b, t.signature.c_str());
    Put32(b, offset);
    Put32(b, static_cast<DWORD>(t.data.size()));
    // The table states the true size, but the next offset is rounded up to a multiple of 4. This
    // must match the padding in the loop below, or later offsets would point to the wrong place. A
    // curve of one entry is 14 bytes and takes up 16.
    offset += static_cast<DWORD>((t.data.size() + 3) / 4 * 4);
  }
  for (const Tag& t : tags) {
    b.insert(b.end(), t.data.begin(), t.data.end());
    b.resize((b.size() + 3) / 4 * 4, 0);
  }
  const DWORD size = static_cast<DWORD>(b.size());
  // The total size goes into bytes 0 to 3 only now, when all tags and their padding are in place.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<BYTE>(size >> (24 - 8 * i));
  return b;
}

// sRGB, as a reference the profiles below are made of.
double SrgbDecode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
constexpr double kD50[3] = {0.9642, 1.0, 0.8249};
// Linear sRGB to XYZ relative to D50.
constexpr double kSrgbD50[3][3] = {
    {0.4360747, 0.3850649, 0.1430804}, {0.2225045, 0.7168786, 0.0606169}, {0.0139322, 0.0971045, 0.7141733}};

// Decodes the channels to linear light, then applies the matrix. Each matrix row sums to about the
// D50 white, so 1, 1, 1 gives roughly 0.9642, 1.0, 0.8252.
std::array<double, 3> SrgbToXyz(double r, double g, double b)
{
  const double lin[3] = {SrgbDecode(r), SrgbDecode(g), SrgbDecode(b)};
  std::array<double, 3> xyz{};
  for (int i = 0; i < 3; ++i) xyz[i] = kSrgbD50[i][0] * lin[0] + kSrgbD50[i][1] * lin[1] + kSrgbD50[i][2] * lin[2];
  return xyz;
}

// The node encodings of the two connection spaces: XYZ as 1.15 fixed point, Lab as L / 100 and a, b + 128.
std::array<double, 3> XyzNode(double r, double g, double b)
{
  // In 1.15 fixed point 1.0 is 32768. LutTag multiplies by 65535 again, so a Y of 1.0 is stored as
  // exactly 32768 in the 16-bit form.
  auto xyz = SrgbToXyz(r, g, b);
  for (double& v : xyz) v = v * 32768 / 65535;
  return xyz;
}

std::array<double, 3> LabNode(double r, double g, double b)
{
  const auto xyz = SrgbToXyz(r, g, b);
  // The CIE function behind Lab: a cube root, with a straight line below about 0.00886. For black
  // it gives 16 / 116, which makes L exactly 0 in the next lines.
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  const double fx = f(xyz[0] / kD50[0]), fy = f(xyz[1] / kD50[1]), fz = f(xyz[2] / kD50[2]);
  // White gives L = 100, stored as 100 x 652.8 = 65280, and a neutral a or b of 0 is stored as 128
  // x 256 = 32768.
  const double l = 116 * fy - 16, a = 500 * (fx - fy), bb = 200 * (fy - fz);
  // 16-bit Lab: L x 652.8, a and b x 256 + 32768, as fractions of 65535.
  return {l * 652.8 / 65535, (a + 128) * 256 / 65535, (bb + 128) * 256 / 65535};
}

std::vector<WORD> SrgbCurve(int entries)
{
  // Samples the decoding curve evenly from 0 to 1. At least two entries are needed, as the index
  // is divided by the count less one.
  std::vector<WORD> c(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i)
    c[static_cast<size_t>(i)] = static_cast<WORD>(std::lround(SrgbDecode(i / (entries - 1.0)) * 65535));
  return c;
}

// A monitor profile of sRGB's primaries and curves relative to D50.
std::vector<Tag> MatrixTags(const Bytes& curve)
{
  // Each colorant tag takes one column of the matrix, not a row. The order of the list matters to
  // the malformed-profile test, which finds the white point at index 0, red's coordinates at 1 and
  // red's curve at 4, and relies on a curve being last.
  return {{"wtpt", XyzTag(kD50[0], kD50[1], kD50[2])},
          {"rXYZ", XyzTag(kSrgbD50[0][0], kSrgbD50[1][0], kSrgbD50[2][0])},
          {"gXYZ", XyzTag(kSrgbD50[0][1], kSrgbD50[1][1], kSrgbD50[2][1])},
          {"bXYZ", XyzTag(kSrgbD50[0][2], kSrgbD50[1][2], kSrgbD50[2][2])},
          {"rTRC", curve},
          {"gTRC", curve},
          {"bTRC", curve}};
}

// --- Fixture ---------------------------------------------------------------------------------------------------

class ColourObjectTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // mkdtemp writes the final name over the X characters, so the template must be a writable
    // array.
    char rootTemplate[] = "/tmp/mirel_clr_XXXXXX";
    ASSERT_NE(::mkdtemp(rootTemplate), nullptr);
    root_ = rootTemplate;
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    std::filesystem::create_directories(root_ + "/c/icc");
    // A zeroed object has no table pointer. TearDown releases the object even after a test that
    // loaded nothing, so it must never start with stray bytes.
    std::memset(&object_, 0, sizeof object_);
  }
  void TearDown() override
  {
    clr_ReleaseColourObject(&object_);
    // Drops the mount that SystemProfiles adds, so that it does not reach the next test.
    plat_UnmountAll();
    std::filesystem::remove_all(root_);
  }

  // Writes the bytes as C:\icc\<name> and loads them into the object.
  LONG Load(const std::string& name, const Bytes& bytes)
  {
    // The stream is a temporary, destroyed at the end of this statement. The file is therefore
    // written and closed before the loader opens it, and an older file of the same name is
    // replaced.
    std::ofstream(root_ + "/c/icc/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The name is widened one character at a time, which is right for plain ASCII names only.
    const std::u16string path = u"C:\\icc\\" + std::u16string(name.begin(), name.end());
    return clr_LoadIccProfile(&object_, path.c_str());
  }

  // The object's output for one pixel given red, green, blue.
  std::array<int, 3> Convert(int r, int g, int b) const
  {
    // The object works on blue, green, red, so the channels are swapped here and swapped back in
    // the return value; the tests themselves can think in red, green, blue.
    const BYTE in[3] = {static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r)};
    BYTE out[3] = {};
    clr_ApplyColourObject(&object_, in, out, 1);
    return {out[2], out[1], out[0]};
  }

  void ExpectNear(const std::array<int, 3>& got, const std::array<int, 3>& want, int tolerance) const
  {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << "channel " << k;
  }

  // Greys come back as themselves; pure primaries keep their own channel on top. The white-point adaptation
  // leaks a little of each primary into the others (sRGB's blue gains about 0.047 of red, 61 once encoded).
  void ExpectSrgbLike(int greyTolerance) const
  {
    // Covers both ends and the dark greys, where the encoding curve is steepest and errors show
    // most.
    for (int v : {0, 32, 64, 128, 192, 255}) {
      SCOPED_TRACE(testing::Message() << "grey " << v);
      ExpectNear(Convert(v, v, v), {v, v, v}, greyTolerance);
    }
    // The limit of 80 leaves some room above the leak of 61, and 235 allows the same kind of loss
    // in the primary's own channel.
    const std::array<int, 3> red = Convert(255, 0, 0), green = Convert(0, 255, 0), blue = Convert(0, 0, 255);
    EXPECT_GE(red[0], 235);
    EXPECT_LE(std::max(red[1], red[2]), 80);
    EXPECT_GE(green[1], 235);
    EXPECT_LE(std::max(green[0], green[2]), 80);
    EXPECT_GE(blue[2], 235);
    EXPECT_LE(std::max(blue[0], blue[1]), 80);
  }

  std::string root_;
  ColourObject object_;
};

// --- Encoding and tone object ----------------------------------------------------------------------------------

TEST(ColourEncode, SrgbTable)
{
  // The table turns linear light in 4096 steps into sRGB bytes. Index 2048 is 0.5001 linear, which
  // encodes to about 0.735, and times 255 that rounds to 188.
  const BYTE* t = clr_GetEncodeTable();
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[4095], 255);
  EXPECT_EQ(t[4090], 255) << "entries near the top";
  EXPECT_EQ(t[12], 10) << "linear segment: 12.92 x 12 / 4095 x 255 = 9.65";
  EXPECT_EQ(t[2048], 188);
  // The table must never fall, or a brighter input could come out darker. ASSERT stops at the
  // first drop instead of reporting each one.
  for (int i = 1; i < 4096; ++i) ASSERT_GE(t[i], t[i - 1]) << i;
}

TEST_F(ColourObjectTest, ToneObject)
{
  struct Case {
    LONG white, gamma;
    int in;
    std::array<int, 3> out;
    int tolerance;
  };
  // Gamma is given in tenths, so 22 means 2.2. Grey 128 is 0.502, and raised to 2.2 it is about
  // 0.2195, which the sRGB encoding brings back to 0.506 x 255 = 129. With gamma 10 the 0.502 is
  // encoded directly and gives 188.
  static constexpr Case kCases[] = {
      {6500, 10, 128, {188, 188, 188}, 1},  // linear curves, sRGB encoding brightens the mid-tones
      {6500, 22, 128, {129, 129, 129}, 1},  // a 2.2 curve nearly undoes the encoding
      {6500, 10, 0, {0, 0, 0}, 0},         {6500, 26, 255, {255, 255, 255}, 1},
      {5000, 10, 255, {255, 255, 255}, 0},  // white clamp: white stays white
      {9300, 18, 255, {255, 255, 255}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.white << " K, gamma " << c.gamma << ", grey " << c.in);
    ASSERT_EQ(clr_BuildToneObject(&object_, c.white, c.gamma), 0);
    EXPECT_EQ(object_.mode, kColourObjectMatrix);
    ExpectNear(Convert(c.in, c.in, c.in), c.out, c.tolerance);
  }
  // Warm and cool whites tint the near-white greys the clamp does not reach.
  ASSERT_EQ(clr_BuildToneObject(&object_, 5000, 10), 0);
  // Grey 200 is used because at 255 the clamp makes the white neutral, as the cases above show,
  // and no tint could be seen.
  const auto warm = Convert(200, 200, 200);
  EXPECT_GT(warm[0], warm[2]);
  ASSERT_EQ(clr_BuildToneObject(&object_, 9300, 10), 0);
  const auto cool = Convert(200, 200, 200);
  EXPECT_LT(cool[0], cool[2]);

  // Only certain whites and gammas are accepted: 7000 fails with a good gamma and 20 fails with a
  // good white. The object was usable just before, so a refused build must also reset the mode,
  // after which pixels pass through unchanged.
  for (auto [white, gamma] : {std::pair<LONG, LONG>{7000, 10}, {6500, 20}, {0, 0}}) {
    SCOPED_TRACE(testing::Message() << white << " " << gamma);
    EXPECT_EQ(clr_BuildToneObject(&object_, white, gamma), -1);
    EXPECT_EQ(object_.mode, kColourObjectUnusable);
    ExpectNear(Convert(1, 2, 3), {1, 2, 3}, 0);
  }
  EXPECT_EQ(clr_BuildToneObject(nullptr, 6500, 10), -1);
}

TEST_F(ColourObjectTest, ApplyKeepsBlueGreenRedOrderAndWorksInPlace)
{
  ASSERT_EQ(clr_BuildToneObject(&object_, 6500, 10), 0);
  // Full 128 in a single channel of each pixel shows a swapped order at once: the bright bytes
  // must stay at index 2 and index 3. The limit of 2 on the opposite channel leaves room for
  // rounding.
  Bytes pixels = {0, 0, 128, 128, 0, 0};  // red 128, then blue 128
  clr_ApplyColourObject(&object_, pixels.data(), pixels.data(), 2);
  EXPECT_EQ(pixels[2], 188);
  EXPECT_LE(pixels[0], 2);
  EXPECT_EQ(pixels[3], 188);
  EXPECT_LE(pixels[5], 2);

  // Without an object the pixels are copied as they are.
  Bytes copy = {1, 2, 3}, out(3);
  clr_ApplyColourObject(nullptr, copy.data(), out.data(), 1);
  EXPECT_EQ(out, copy);
}

// --- ICC profiles ----------------------------------------------------------------------------------------------

TEST_F(ColourObjectTest, CurvesOfTheTrcTags)
{
  struct Case {
    const char* name;
    Bytes curve;
    std::function<WORD(int)> expected;
  };
  // The ramp rises by 16 an entry, so its last value is 65520 and still fits a WORD.
  const std::vector<WORD> ramp4096 = [] {
    std::vector<WORD> v(4096);
    for (int i = 0; i < 4096; ++i) v[static_cast<size_t>(i)] = static_cast<WORD>(i * 16);
    return v;
  }();
  // Whatever the tag holds, the object keeps 256 entries of 16 bits. Without entries, i x 257
  // takes 255 to 65535. The single entry 0x0233 is 563 / 256 = 2.19921875. In the 4096-entry ramp,
  // i = 100 gives 25600 + 24000 / 255 = 25694, and with two entries i = 128 gives 1501, the
  // fraction being dropped.
  const Case kCases[] = {
      {"no entries: identity", CurveTag({}), [](int i) { return static_cast<WORD>(i * 257); }},
      {"one entry: gamma 0x0233", CurveTag({0x0233}),
       [](int i) { return static_cast<WORD>(65535 * std::pow(i / 255.0, 2.19921875)); }},
      {"256 entries as they are", CurveTag(SrgbCurve(256)),
       [](int i) { return SrgbCurve(256)[static_cast<size_t>(i)]; }},
      // Entry k at k x 4095 / 255 = 16.06k: 16k x 16 plus the fraction of the step of 16, truncated.
      {"4096 entries resampled", CurveTag(ramp4096),
       [](int i) { return static_cast<WORD>(i * 16 * 16 + (i * 16 * 15) / 255); }},
      {"two entries resampled", CurveTag({1000, 2000}), [](int i) { return static_cast<WORD>(1000 + 1000 * i / 255); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Tag> tags = MatrixTags(c.curve);
    ASSERT_EQ(Load("curve.icc", Profile("mntr", "RGB ", "XYZ ", tags)), 0);
    for (int i : {0, 1, 2, 17, 100, 128, 200, 254, 255}) {
      SCOPED_TRACE(i);
      // All three curve tags carry the same data, so the order of the channels plays no part in
      // this check.
      EXPECT_EQ(object_.curves[0][i], c.expected(i));
      EXPECT_EQ(object_.curves[2][i], c.expected(i));
    }
  }
}

TEST_F(ColourObjectTest, MatrixProfileOfSrgbReproducesSrgb)
{
  ASSERT_EQ(Load("srgb.icc", Profile("mntr", "RGB ", "XYZ ", MatrixTags(CurveTag(SrgbCurve(1024))))), 0);
  EXPECT_EQ(object_.mode, kColourObjectMatrix);
  EXPECT_EQ(object_.lut, nullptr);
  ExpectSrgbLike(2);
  // Covers three things at once: the second accepted signature, the scanner class without a table,
  // and a Lab connection, which is refused with -7 for a monitor profile.
  ASSERT_EQ(Load("nicc.icc", Profile("scnr", "RGB ", "Lab ", MatrixTags(CurveTag(SrgbCurve(256))), "nicc")), 0)
      << "a scanner profile without a table takes the matrix path";
  ExpectSrgbLike(2);
}

TEST_F(ColourObjectTest, ScannerTablesReproduceSrgb)
{
  struct Case {
    const char* name;
    bool wide;
    const char* connection;
    int grid;
    WORD entries;
    int tolerance;
  };
  // XYZ is linear light while the grid is spaced in encoded values, so interpolating between nodes
  // bends dark tones more than with Lab and needs a larger tolerance. In the 8-bit XYZ table white
  // reaches only 128 of 255, which leaves the fewest steps and so the loosest limit.
  static constexpr Case kCases[] = {
      {"mft2 Lab, grid 17", true, "Lab ", 17, 2, 3},
      {"mft2 XYZ, grid 9", true, "XYZ ", 9, 1024, 6},
      {"mft2 Lab, grid 33, long tables", true, "Lab ", 33, 4096, 3},
      {"mft1 Lab, grid 17", false, "Lab ", 17, 0, 6},
      {"mft1 XYZ, grid 17", false, "XYZ ", 17, 0, 10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The node function must match the connection space named in the header, because the loader
    // decodes the table by that name.
    const bool lab = std::strcmp(c.connection, "Lab ") == 0;
    const Bytes profile = Profile("scnr", "RGB ", c.connection,
                                  {{"wtpt", XyzTag(kD50[0], kD50[1], kD50[2])},
                                   {"A2B0", LutTag(c.wide, c.grid, c.entries, lab ? LabNode : XyzNode)}});
    ASSERT_EQ(Load("scanner.icc", profile), 0);
    EXPECT_EQ(object_.mode, kColourObjectTable);
    ASSERT_NE(object_.lut, nullptr);
    ExpectSrgbLike(c.tolerance);
  }
  // TearDown releases the same object once more, so releasing twice has to work.
  clr_ReleaseColourObject(&object_);
  EXPECT_EQ(object_.lut, nullptr);
  EXPECT_EQ(object_.mode, kColourObjectUnusable);
}

TEST_F(ColourObjectTest, MalformedAndRefusedProfiles)
{
  const Bytes curve = CurveTag({0x0233});
  const Bytes good = Profile("mntr", "RGB ", "XYZ ", MatrixTags(curve));
  // Gives a copy of the good profile with one change, so that each refusal comes from that change
  // alone.
  auto with = [&](std::function<void(Bytes&)> change) {
    Bytes b = good;
    change(b);
    return b;
  };
  // Start of a tag's table entry: 128 header bytes, the 4-byte count and 12 bytes for each earlier
  // entry. Inside it the signature is at 0, the offset at 4 and the size at 8.
  auto tagEntry = [](int tag) { return static_cast<size_t>(132 + 12 * tag); };
  // Builds a real table of grid 2 with two entries and then overwrites the stated sizes, so the
  // claims no longer match the data. LutTag could not build grid 0 or 1 or a single entry itself,
  // as it would divide by zero.
  auto scanner = [](int grid, WORD entries) {
    Bytes lut = LutTag(true, 2, 2, XyzNode);
    lut[10] = static_cast<BYTE>(grid);
    lut[48] = lut[50] = static_cast<BYTE>(entries >> 8);
    lut[49] = lut[51] = static_cast<BYTE>(entries);
    return Profile("scnr", "RGB ", "XYZ ", {{"wtpt", XyzTag(kD50[0], kD50[1], kD50[2])}, {"A2B0", lut}});
  };
  std::vector<Tag> noWhite = MatrixTags(curve);
  // Removes the white point, which MatrixTags puts first.
  noWhite.erase(noWhite.begin());
  std::vector<Tag> para = MatrixTags(curve);
  para[4].data = {'p', 'a', 'r', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0x33, 0};
  std::vector<Tag> shortXyz = MatrixTags(curve);
  // Sixteen bytes hold the tag's type and only two of its three coordinates.
  shortXyz[1].data.resize(16);
  std::vector<Tag> zeroWhite = MatrixTags(curve);
  zeroWhite[0].data = XyzTag(0, 0, 0);
  struct Case {
    const char* name;
    Bytes bytes;
    LONG expected;
  };
  // The codes tell how far the loader came: -3 for a file too short for its 132 bytes of header
  // and count, -5 for the signature, -6 for the colour spaces, -7 for the class or the tags. The
  // curve count case works because the last curve is 14 bytes padded to 16, so the eighth byte
  // from the end is the top byte of its count.
  const Case kCases[] = {
      {"the good one", good, 0},
      {"empty", {}, -3},
      {"header cut at 131", Bytes(good.begin(), good.begin() + 131), -3},
      {"bad signature", with([](Bytes& b) { std::memcpy(&b[36], "ACSP", 4); }), -5},
      {"CMYK space", with([](Bytes& b) { std::memcpy(&b[16], "CMYK", 4); }), -6},
      {"RGB connection space", with([](Bytes& b) { std::memcpy(&b[20], "RGB ", 4); }), -6},
      {"monitor with Lab connection", with([](Bytes& b) { std::memcpy(&b[20], "Lab ", 4); }), -7},
      {"printer class", with([](Bytes& b) { std::memcpy(&b[12], "prtr", 4); }), -7},
      {"tag count beyond the file", with([](Bytes& b) { b[128] = 0x10; }), -7},
      {"tag count of 2^32 - 1", with([](Bytes& b) { std::memset(&b[128], 0xFF, 4); }), -7},
      {"tag offset beyond the file", with([&](Bytes& b) { b[tagEntry(0) + 5] = 0x7F; }), -7},
      {"tag offset + size wraps 32 bits", with([&](Bytes& b) {
         // The offset becomes 0xFFFFFFFF and the size 32. Added in 32 bits they wrap to 31, which
         // would look as if it lay inside the file.
         std::memset(&b[tagEntry(0) + 4], 0xFF, 4);
         b[tagEntry(0) + 11] = 0x20;
       }),
       -7},
      {"tag size past the end", with([&](Bytes& b) { b[tagEntry(4) + 9] = 0x10; }), -7},
      {"curve count beyond its tag", with([&](Bytes& b) { b[b.size() - 8] = 0x40; }), -7},
      {"no white point", Profile("mntr", "RGB ", "XYZ ", noWhite), -7},
      {"parametric curve", Profile("mntr", "RGB ", "XYZ ", para), -7},
      {"short XYZ tag", Profile("mntr", "RGB ", "XYZ ", shortXyz), -7},
      {"white point of zero", Profile("mntr", "RGB ", "XYZ ", zeroWhite), -7},
      {"no tags", Profile("mntr", "RGB ", "XYZ ", {}), -7},
      {"scanner table, grid 2", scanner(2, 2), 0},
      {"scanner table, grid 1", scanner(1, 2), -7},
      {"scanner table, grid 0", scanner(0, 2), -7},
      {"scanner table, one entry", scanner(2, 1), -7},
      {"scanner table, grid 255 claimed", scanner(255, 2), -7},
      {"scanner table, 65535 entries claimed", scanner(2, 65535), -7},
      {"scanner table, no white", Profile("scnr", "RGB ", "XYZ ", {{"A2B0", LutTag(true, 2, 2, XyzNode)}}), -7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load("bad.icc", c.bytes), c.expected);
    // One object goes through all cases, so a refused file must also clear what an earlier good
    // one left behind, including the table of the grid 2 scanner.
    if (c.expected != 0) {
      EXPECT_EQ(object_.mode, kColourObjectUnusable);
      EXPECT_EQ(object_.lut, nullptr);
    }
  }
}

TEST_F(ColourObjectTest, ProfileCutAtEveryLength)
{
  const Bytes whole = Profile("scnr", "RGB ", "Lab ",
                              {{"wtpt", XyzTag(kD50[0], kD50[1], kD50[2])}, {"A2B0", LutTag(true, 3, 4, LabNode)}});
  ASSERT_EQ(Load("whole.icc", whole), 0);
  // The end of the last tag's data: past it only padding is cut.
  const size_t end = 132 + 12 + 12 + 20 + LutTag(true, 3, 4, LabNode).size();
  ASSERT_LE(end, whole.size());
  for (size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    const LONG r = Load("cut.icc", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
    // A cut at 438 or 439 still loads although the size in the header says 440, so that field does
    // not have to match the file's length.
    if (n < end) {
      EXPECT_TRUE(r == -3 || r == -7) << r;
    } else {
      EXPECT_EQ(r, 0);
    }
  }
}

TEST_F(ColourObjectTest, OnlyLocalFilesAreOpened)
{
  // The file exists, so the network and device paths below that name it are refused for their form
  // and not because nothing is there. The load also makes the object usable, which lets the mode
  // check in the loop mean something.
  ASSERT_EQ(Load("ok.icc", Profile("mntr", "RGB ", "XYZ ", MatrixTags(CurveTag({})))), 0);
  for (const char16_t* path :
       {u"\\\\server\\share\\ok.icc", u"//server/share/ok.icc", u"\\\\.\\C:\\icc\\ok.icc", u"\\\\?\\C:\\icc\\ok.icc",
        u"icc\\ok.icc", u"C:ok.icc", u"", u"C:\\icc\\missing.icc", u"C:\\icc"}) {
    SCOPED_TRACE(testing::Message() << std::string(path, path + std::char_traits<char16_t>::length(path)));
    EXPECT_EQ(clr_LoadIccProfile(&object_, path), -2);
    EXPECT_EQ(object_.mode, kColourObjectUnusable);
  }
  EXPECT_EQ(clr_LoadIccProfile(&object_, nullptr), -2);
  EXPECT_EQ(clr_LoadIccProfile(nullptr, u"C:\\icc\\ok.icc"), -2);
  // The file was written as ok.icc, so this also needs the platform layer to find names regardless
  // of case.
  EXPECT_EQ(clr_LoadIccProfile(&object_, u"c:/icc/OK.icc"), 0) << "forward slashes and any case";
}

TEST_F(ColourObjectTest, SystemProfiles)
{
  // The profiles come from the machine and not from the test, so their absence skips the test
  // instead of failing it.
  if (!std::filesystem::exists(std::string(kSystemProfiles) + "/sRGB.icc")) {
    GTEST_SKIP() << "the free ICC profile package is not installed";
  }
  ASSERT_TRUE(plat_Mount(kMountedProfiles, kSystemProfiles));
  struct Case {
    const char16_t* name;
    LONG expected;
    // A value of -1 marks a profile that is not sRGB, for which only black and white are compared.
    int greyTolerance;  // for profiles of sRGB
  };
  static constexpr Case kCases[] = {
      {u"sRGB.icc", 0, 3},                         // curves of 1024 entries
      {u"compatibleWithAdobeRGB1998.icc", 0, -1},  // one-entry gamma curves
      {u"LStar-RGB.icc", 0, -1},                   // curves of 256 entries
      {u"Gray.icc", -6, -1},                       // grey space
      {u"ITULab.icc", -6, -1},                     // Lab space
      {u"CineLogCurve.icc", -6, -1},               // abstract Lab to Lab
  };
  for (const Case& c : kCases) {
    const std::u16string path = std::u16string(kMountedProfiles) + u"\\" + c.name;
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    EXPECT_EQ(clr_LoadIccProfile(&object_, path.c_str()), c.expected);
    // A refused profile leaves the object unusable, so there is nothing to convert.
    if (c.expected != 0) continue;
    EXPECT_EQ(object_.mode, kColourObjectMatrix);
    ExpectNear(Convert(255, 255, 255), {255, 255, 255}, 2);
    ExpectNear(Convert(0, 0, 0), {0, 0, 0}, 1);
    if (c.greyTolerance >= 0) ExpectSrgbLike(c.greyTolerance);
  }
  // A wider gamut than sRGB: its saturated green lies outside and is clipped to sRGB's green.
  ASSERT_EQ(
      clr_LoadIccProfile(&object_, (std::u16string(kMountedProfiles) + u"\\compatibleWithAdobeRGB1998.icc").c_str()),
      0);
  const auto green = Convert(0, 255, 0);
  // This green has a negative share of sRGB's red, and clipping has to bring it to exactly 0
  // instead of letting it wrap to a bright value.
  EXPECT_EQ(green[0], 0);
  EXPECT_GE(green[1], 250);
  const auto mid = Convert(128, 128, 128);
  EXPECT_NEAR(mid[0], mid[2], 2) << "greys stay neutral";
}

// --- Grey gain -------------------------------------------------------------------------------------------------

TEST(ColourGreyGain, BrightnessAndContrast)
{
  struct Case {
    SHORT brightness, contrast;
    BYTE in, out;
  };
  // The cases fit 255 - (255 - in) x (1 + 0.3 x contrast / 100) + brightness / 2, clamped to 0 to
  // 255. For 50, -50 and input 100 that is 255 - 155 x 0.85 + 25 = 148.25, so 148. The order
  // matters: adding the brightness first would give 144.5.
  static constexpr Case kCases[] = {
      {0, 0, 128, 128},    {0, 0, 255, 255},   {0, 0, 0, 0},
      {100, 0, 128, 178},  {100, 0, 220, 255},                  // clamped at 255
      {-100, 0, 40, 0},                                         // clamped at 0
      {0, 100, 128, 90},   {0, 100, 255, 255}, {0, 100, 0, 0},  // contrast pivots on white
      {50, -50, 100, 148}, {500, 0, 128, 178},                  // inputs clamped to 100
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.brightness << " " << c.contrast << " " << int(c.in));
    GreyGain gain{};
    ASSERT_EQ(clr_BuildGreyGain(&gain, c.brightness, c.contrast), 0);
    BYTE out = 0;
    clr_ApplyGreyGain(&gain, &c.in, &out, 1);
    EXPECT_EQ(out, c.out);
  }
  EXPECT_EQ(clr_BuildGreyGain(nullptr, 0, 0), -1);
  const Bytes in = {1, 2, 3};
  Bytes out(3);
  // As with colour objects, a missing gain means a plain copy.
  clr_ApplyGreyGain(nullptr, in.data(), out.data(), 3);
  EXPECT_EQ(out, in);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
