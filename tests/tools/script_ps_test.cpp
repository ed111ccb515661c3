// The drawing-script converter: the sample document's PostScript has its pages, its page size, the text in the
// face's TrueType file at the script's size and positions, the rectangles and the photo's pixels; scripts it
// cannot convert name the line and the reason. No interpreter is run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/script.h"
#include "host/script_reader.h"
#include "tools/scriptps/script_ps.h"

namespace { namespace MIREL_UNITY_ID {

std::size_t Count(const std::string& text, const std::string& what)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

ScriptPsResult Convert(const std::string& script)
{
  ScriptPsResult result;
  EXPECT_TRUE(sps_ConvertScript(script, ScriptPsOptions{}, result)) << result.error;
  return result;
}

TEST(ScriptPs, SampleDocumentKeepsPagesFontsShapesAndPhoto)
{
  const char* source = std::getenv("MIREL_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::ifstream in(std::string(source) + "/data/sample_document/sample.script", std::ios::binary);
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(script.empty());
  const ScriptPsResult r = Convert(script);
  const std::string& ps = r.program;

  EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\n", 0), 0u);
  EXPECT_EQ(r.pages, 3);
  EXPECT_EQ(Count(ps, "%%Page: "), 3u);
  EXPECT_EQ(Count(ps, "showpage\n"), 3u);
  EXPECT_NE(ps.find("%%Pages: 3\n"), std::string::npos);
  EXPECT_NE(ps.find("<< /PageSize [612 792] >> setpagedevice"), std::string::npos);

  // The Japanese line under the photo is left out, and said so.
  EXPECT_EQ(r.omitted, (std::vector<std::string>{"line 99: text other than printable ASCII is left out"}));
  // The text face, found in its TrueType file, at 10 points with the flipped page turned back.
  ASSERT_GE(r.fonts.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(r.fonts[0].file)) << r.fonts[0].file;
  EXPECT_EQ(std::filesystem::path(r.fonts[0].file).extension(), ".ttf");
  EXPECT_EQ(Count(ps, "/" + r.fonts[0].postscriptName + " findfont [10 0 0 -10 0 0] makefont setfont\n"), 1u);
  EXPECT_EQ(sps_FontMap(r.fonts).rfind("/" + r.fonts[0].postscriptName + " (" + r.fonts[0].file + ") ;\n", 0), 0u);
  EXPECT_EQ(Count(ps, " T\n"), 70u);
  EXPECT_NE(ps.find("(Into the colour turns each trailer first of job paper turns.) 56 60 T\n"), std::string::npos);
  EXPECT_NE(ps.find(") 56 784.5 T\n"), std::string::npos);

  // Page 2: a thousand filled squares and a thousand outlined ones on their grid, in their colours.
  EXPECT_EQ(Count(ps, " rectfill\n"), 1000u);
  EXPECT_EQ(Count(ps, " rectstroke\n"), 1000u);
  EXPECT_NE(ps.find("48 60 10 10 rectfill\n"), std::string::npos);
  EXPECT_NE(ps.find("535.5 396 10 10 rectfill\n"), std::string::npos);
  EXPECT_NE(ps.find("535.5 766 10 10 rectstroke\n"), std::string::npos);
  EXPECT_NE(ps.find("0.784314 0.235294 0.235294 setrgbcolor\n"), std::string::npos);
  EXPECT_NE(ps.find("0.5 setlinewidth\n"), std::string::npos);

  // Page 3: the photo's 1200 x 1600 pixels over (40, 40)-(556, 728), top row first, red first.
  const std::string head =
      "gsave 40 40 translate 516 688 scale /DeviceRGB setcolorspace\n<< /ImageType 1 /Width 1200 /Height 1600 "
      "/BitsPerComponent 8 /Decode [0 1 0 1 0 1] /ImageMatrix [1200 0 0 1600 0 0] /DataSource currentfile >> "
      "image\n";
  const std::size_t at = ps.find(head);
  ASSERT_NE(at, std::string::npos);
  const std::size_t data = at + head.size(), bytes = 1200u * 1600u * 3u;
  ASSERT_GE(ps.size(), data + bytes);
  EXPECT_EQ(ps.compare(data + bytes, 10, "\ngrestore\n"), 0);
  std::string dib;
  host_MakePhoto(1200, 1600, 7, dib);
  const std::size_t topRow = 1599u * 3600u, bottomRow = 0;
  EXPECT_EQ(ps.substr(data, 3), (std::string{dib[topRow + 2], dib[topRow + 1], dib[topRow]}));
  EXPECT_EQ(ps.substr(data + bytes - 3, 3),
            (std::string{dib[bottomRow + 3599], dib[bottomRow + 3598], dib[bottomRow + 3597]}));
}

// The photo both sides draw is fixed by its size and seed: a faster way of making it must give these bytes
// (bottom row first, blue first, rows padded to four bytes with zeros).
TEST(ScriptPs, PhotoPixelsAreFixedBySizeAndSeed)
{
  std::string small;
  host_MakePhoto(5, 3, 1, small);
  const unsigned char expected[] = {53,  128, 80,  41,  121, 87,  41,  114, 64,  41,  115, 52,  41,  122, 77,  0,
                                    209, 159, 123, 212, 171, 136, 212, 164, 127, 224, 174, 138, 208, 158, 122, 0,
                                    234, 144, 94,  227, 137, 87,  234, 144, 94,  225, 135, 85,  237, 147, 97,  0};
  EXPECT_EQ(small, std::string(std::begin(expected), std::end(expected)));

  struct Case {
    int width, height;
    unsigned seed;
    std::size_t size;
    std::uint64_t hash;  // FNV-1a of every byte
  };
  const Case cases[] = {{1200, 1600, 7, 5760000, 0xd5c5b4be9c335a6bull}, {601, 803, 12345, 1448612, 0x0afebac51d4450cfull}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    std::string photo = "left over from an earlier image";
    host_MakePhoto(c.width, c.height, c.seed, photo);
    ASSERT_EQ(photo.size(), c.size);
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : photo) hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    EXPECT_EQ(hash, c.hash);
  }
}

TEST(ScriptPs, DrawingStateFollowsSaveRestoreAndRepeat)
{
  const ScriptPsResult r = Convert(
      "font \"Sans\" 12\nalign center baseline\ntext 100 50 \"a (b) \\\\c\"\nsave\npen none\nbrush solid 0 0 255\n"
      "repeat 2 1 20 0 rect 10 10 15 15\nrestore\nrect 1 2 3 4\nellipse 0 0 10 20\n");
  const std::string& ps = r.program;
  EXPECT_NE(ps.find("(a \\(b\\) \\\\c) 100 50 TC\n"), std::string::npos);
  // Without a pen the squares are filled only; after the restore the white brush and black pen paint both.
  EXPECT_NE(ps.find("0 0 1 setrgbcolor\n10 10 5 5 rectfill\n30 10 5 5 rectfill\n"), std::string::npos);
  EXPECT_EQ(Count(ps, "10 10 5 5 rectstroke"), 0u);
  EXPECT_NE(ps.find("1 1 1 setrgbcolor\n1 2 2 2 rectfill\n0 setlinewidth\n"), std::string::npos);
  EXPECT_NE(ps.find("0 0 0 setrgbcolor\n1 2 2 2 rectstroke\n"), std::string::npos);
  EXPECT_NE(ps.find("5 10 5 10 E fill\n"), std::string::npos);
  EXPECT_EQ(r.pages, 1);
}

TEST(ScriptPs, ScriptsItCannotConvertNameTheLine)
{
  struct Case {
    const char* name;
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"unknown command", "font \"Sans\" 10\nbezier 1 2 3 4 5 6 7 8\n", "line 2: \"bezier\" is not converted"},
      {"text before a font", "text 1 2 \"x\"\n", "line 1: text before a font is chosen"},
      {"opaque text boxes", "bkmode opaque\n", "line 1: \"opaque\" is not known here"},
      {"hatched brush", "brush hatch 2 0 0 0\n", "line 1: \"hatch\" is not known here"},
      {"restore without save", "restore\n", "line 1: restore without a save"},
      {"open quote", "text 1 2 \"x\n", "line 1: a quoted text is not closed"},
      {"bad number", "rect 1 2 x 4\n", "line 1: \"x\" is not a number"},
      {"a value too many", "rect 1 2 3 4 5\n", "line 1: \"5\" is one value too many"},
      {"nested repeat", "repeat 2 2 1 1 repeat 2 2 1 1 rect 0 0 1 1\n", "line 1: \"repeat\" is not converted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptPsResult r;
    EXPECT_FALSE(sps_ConvertScript(c.script, ScriptPsOptions{}, r));
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
    EXPECT_TRUE(r.program.empty());
  }
}

// Both readers of the script share its numbers: each word reads as strtod reads it, or is refused.
TEST(ScriptReader, NumbersReadAsStrtodReadsThem)
{
  struct Case {
    const char* word;
    bool number;
    double value;
  };
  const Case cases[] = {
      {"12", true, 12},          {"-3.25", true, -3.25},   {"0.1", true, 0.1},   {"5.", true, 5},
      {".5", true, 0.5},         {"-0", true, -0.0},       {"+7", true, 7},      {"1e3", true, 1000},
      {"0x10", true, 16},        {"-", false, 0},          {".", false, 0},      {"1.2.3", false, 0},
      {"nan", false, 0},         {"inf", false, 0},        {"12a", false, 0},    {"", false, 0},
      {"1234567890123456789012345678901234567890123456789012345678901234567890", true, 1.2345678901234568e69},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    ScriptReader r{{c.word}, 0, {}};
    double value = -1;
    std::string word;
    EXPECT_EQ(r.AnyNumber(value, word), c.number) << r.error;
    if (c.number) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(std::signbit(value), std::signbit(c.value));
    } else {
      EXPECT_EQ(r.error, script_Shown(c.word) + " is not a number");
    }
  }
}

// A 24-bit BMP of the photo's pixels: headers as given, then `pixels` (bottom-up rows, or top-down for a
// negative height).
std::string Bmp(std::int32_t width, std::int32_t height, const std::string& pixels, std::uint16_t bits = 24,
                std::uint32_t compression = 0)
{
  std::string out = "BM";
  const auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(i < 4 ? v >> (8 * i) & 0xFF : 0);
  };
  put(54 + static_cast<std::uint32_t>(pixels.size()), 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(static_cast<std::uint32_t>(width), 4);
  put(static_cast<std::uint32_t>(height), 4);
  put(1, 2);
  put(bits, 2);
  put(compression, 4);
  put(static_cast<std::uint32_t>(pixels.size()), 4);
  put(0, 16);
  return out + pixels;
}

// The benchmark's photos are BMP files of the seeded photo: read back (bottom-up or top-down rows) they are its
// pixels, and both readers draw them as the photo itself; a file that is no such picture is refused naming it.
TEST(ScriptPs, BmpPicturesReadAsThePhotoTheyHold)
{
  const std::string dir = ::testing::TempDir() + "/bmp-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  std::string photo;
  host_MakePhoto(5, 3, 1, photo);
  constexpr std::size_t kRow = 16;  // 5 pixels, padded to four bytes
  std::string topDown;
  for (int y = 2; y >= 0; --y) topDown += photo.substr(static_cast<std::size_t>(y) * kRow, kRow);
  const std::string photoProgram = Convert("image 0 0 50 30 photo 5 3 1\n").program;
  struct Good {
    const char* name;
    std::string file;
  };
  const Good good[] = {{"bottom-up", Bmp(5, 3, photo)}, {"top-down", Bmp(5, -3, topDown)}};
  for (const Good& g : good) {
    SCOPED_TRACE(g.name);
    const std::string path = dir + "/" + g.name + ".bmp";
    std::ofstream(path, std::ios::binary) << g.file;
    HostDib dib;
    dib.bits = "an earlier picture's pixels, longer than this one's";
    std::string error;
    ASSERT_TRUE(host_ReadBmp(path, dib, error)) << error;
    EXPECT_EQ(dib.bits, photo);
    EXPECT_EQ(dib.info.bmiHeader.biWidth, 5);
    EXPECT_EQ(dib.info.bmiHeader.biHeight, 3);
    EXPECT_EQ(Convert("image 0 0 50 30 bmp " + path + "\n").program, photoProgram);
  }
  struct Bad {
    const char* name;
    std::string file;
    const char* error;  // after the file's name
  };
  const Bad bad[] = {
      {"no file", "", nullptr},
      {"not a bitmap", "P6\n5 3\n255\n" + photo, " is not an uncompressed 24-bit BMP of a sensible size"},
      {"32 bits", Bmp(5, 3, photo, 32), " is not an uncompressed 24-bit BMP of a sensible size"},
      {"compressed", Bmp(5, 3, photo, 24, 1), " is not an uncompressed 24-bit BMP of a sensible size"},
      {"no height", Bmp(5, 0, ""), " is not an uncompressed 24-bit BMP of a sensible size"},
      {"too wide", Bmp(20000, 1, ""), " is not an uncompressed 24-bit BMP of a sensible size"},
      {"short of its pixels", Bmp(5, 3, photo.substr(0, 40)), " ends before its pixels do"},
      {"a huge picture in a small file", Bmp(16000, -16000, photo), " ends before its pixels do"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    std::string path = dir + "/" + b.name + ".bmp";
    std::replace(path.begin(), path.end(), ' ', '-');  // one word of the script
    if (!b.file.empty()) std::ofstream(path, std::ios::binary) << b.file;
    HostDib dib;
    std::string error;
    EXPECT_FALSE(host_ReadBmp(path, dib, error));
    EXPECT_EQ(error, b.error != nullptr ? path + b.error : "cannot open " + path);
    EXPECT_TRUE(dib.bits.empty()) << "nothing is allocated for pixels the file does not hold";
    ScriptPsResult r;
    EXPECT_FALSE(sps_ConvertScript("image 0 0 50 30 bmp " + path + "\n", ScriptPsOptions{}, r));
    EXPECT_EQ(r.error.rfind("line 1: " + error, 0), 0u) << r.error;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
