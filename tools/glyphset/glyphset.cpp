// glyphset: writes the SHIFTJIS glyph set of the printer's Japanese faces as the renderer reads it from its
// resource file: which Unicode character each Shift-JIS code of the faces prints, in runs of consecutive
// characters.
//
// Usage: glyphset -o <output.bin> <ranges file>
// The ranges file lists the faces' codes, one range a line: "<first> <last>" in hexadecimal (0x...), anything after
// them and lines starting with '#' being comments. Each code of a range that the system's CP932 converter reads as
// one character, and that the character converts back to (its own code, not a second spelling of it), becomes a
// glyph whose handle is the code. Exit status 0, 1 for a bad ranges file or a converter that is missing, 2 for a
// bad command line.
//
// Output (little-endian): four u32 (the output's size, GS_16BIT_HANDLES, the glyph count, the run count); per run
// u16 first character, u16 glyph count, 4 zero bytes; then one u32 handle per glyph, run by run.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kFlag16BitHandles = 0x4;
constexpr std::uint32_t kLastCode = 0xFFFF;
constexpr std::size_t kRunMax = 0xFFFF;

struct Range {
  std::uint32_t first, last;
};

int Fail(const std::string& why) {
  std::fprintf(stderr, "glyphset: %s\n", why.c_str());
  return 1;
}

bool ReadRanges(const char* path, std::vector<Range>& ranges, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = std::string("cannot read ") + path;
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line);
    std::string first, last;
    if (!(words >> first) || first[0] == '#') continue;
    char* end1 = nullptr;
    char* end2 = nullptr;
    const unsigned long a = (words >> last) ? std::strtoul(first.c_str(), &end1, 16) : 0;
    const unsigned long b = end1 != nullptr ? std::strtoul(last.c_str(), &end2, 16) : 0;
    if (end1 == nullptr || *end1 != '\0' || end2 == nullptr || *end2 != '\0' || a > b || b > kLastCode) {
      error = std::string(path) + ":" + std::to_string(number) + ": a range is two codes, the first not above the last";
      return false;
    }
    ranges.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)});
  }
  return true;
}

// One conversion of a whole input; the bytes written, or -1 when the input is not one whole text.
int Convert(iconv_t cd, const char* in, std::size_t inLength, char* out, std::size_t room) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* from = const_cast<char*>(in);
  char* to = out;
  std::size_t inLeft = inLength, outLeft = room;
  if (iconv(cd, &from, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return -1;
  return static_cast<int>(room - outLeft);
}

void PutU32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void PutU16(std::vector<unsigned char>& out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[1]) != "-o") {
    std::fprintf(stderr, "usage: glyphset -o <output.bin> <ranges file>\n");
    return 2;
  }
  std::vector<Range> ranges;
  std::string error;
  if (!ReadRanges(argv[3], ranges, error)) return Fail(error);
  iconv_t toWide = iconv_open("UTF-16LE", "CP932");
  iconv_t fromWide = iconv_open("CP932", "UTF-16LE");
  if (toWide == reinterpret_cast<iconv_t>(-1) || fromWide == reinterpret_cast<iconv_t>(-1)) {
    return Fail("the system has no CP932 converter");
  }
  std::map<std::uint16_t, std::uint32_t> glyphs;  // character -> code, in character order
  for (const Range& r : ranges) {
    for (std::uint32_t code = r.first; code <= r.last; ++code) {
      const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code)};
      const bool wide = code > 0xFF;
      unsigned char utf16[8];
      if (Convert(toWide, wide ? bytes : bytes + 1, wide ? 2 : 1, reinterpret_cast<char*>(utf16), sizeof utf16) != 2) {
        continue;  // no character, or one outside the 16-bit range
      }
      const std::uint16_t c = static_cast<std::uint16_t>(utf16[0] | (utf16[1] << 8));
      char back[4];
      const int n = Convert(fromWide, reinterpret_cast<const char*>(utf16), 2, back, sizeof back);
      const std::uint32_t again = n == 1   ? static_cast<unsigned char>(back[0])
                                  : n == 2 ? (static_cast<unsigned char>(back[0]) << 8) | static_cast<unsigned char>(back[1])
                                           : 0;
      if (again == code) glyphs.emplace(c, code);
    }
  }
  iconv_close(toWide);
  iconv_close(fromWide);
  if (glyphs.empty()) return Fail("the ranges hold no character");

  // Runs of consecutive characters.
  std::vector<std::pair<std::uint16_t, std::uint32_t>> runs;  // first character, count
  std::uint32_t previous = 0;
  for (const auto& [c, code] : glyphs) {
    if (runs.empty() || c != previous + 1 || runs.back().second == kRunMax) {
      runs.push_back({c, 0});
    }
    ++runs.back().second;
    previous = c;
  }
  std::vector<unsigned char> out;
  const std::uint32_t size = static_cast<std::uint32_t>(16 + runs.size() * 8 + glyphs.size() * 4);
  PutU32(out, size);
  PutU32(out, kFlag16BitHandles);
  PutU32(out, static_cast<std::uint32_t>(glyphs.size()));
  PutU32(out, static_cast<std::uint32_t>(runs.size()));
  for (const auto& [first, count] : runs) {
    PutU16(out, first);
    PutU16(out, count);
    PutU32(out, 0);
  }
  for (const auto& [c, code] : glyphs) PutU32(out, code);

  const std::string path = argv[2];
  const std::string partial = path + ".part";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file) {
      std::remove(partial.c_str());
      return Fail("cannot write " + path);
    }
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    return Fail("cannot write " + path);
  }
  return 0;
}
