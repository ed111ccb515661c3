// Text pictures for the model database's bitmap blocks: a readable source of named pictures whose rows are
// characters, each character a colour of a named colour table, turned into the packed 8-bit bitmaps that the
// picture records draw. Source:
//
//   // comment
//   COLORS <table>          then lines  "<character>" 0xRRGGBB   up to END
//   PICTURE <name> <table>  then rows   "<characters>"          up to END
//   ICON <name> <table>     the same rows, at most 32 x 32, made an icon picture (below)
//
// Magenta (0xFF00FF) is the colour a masked layer leaves transparent. An icon picture is the form option pictures
// take: the header gives twice the rows, the colour rows come first and a 1-bit mask follows them, bottom-up like
// the colours; a magenta pixel is set in the mask and black in the colours, so the icon shows what lies beneath.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace mdbpic {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kInfoHeader = 40;
constexpr std::uint32_t kColours = 256;
constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dpi
constexpr std::size_t kMaxSide = 1024;
constexpr std::size_t kMaxIconSide = 32;  // one 32-bit mask word a row
constexpr std::uint32_t kTransparent = 0xFF00FF;

// The pictures of a source, by name, as packed bitmaps (header, 256 colours, rows bottom-up padded to 4).
using Library = std::map<std::string, Bytes>;

inline Library& Pictures()
{
  static Library pictures;
  return pictures;
}

namespace detail {

inline void Put32(Bytes& b, std::uint32_t v)
{
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline std::string Trim(const std::string& s)
{
  const std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// The text between the first pair of double quotes of a line.
inline std::string Quoted(const std::string& line, const std::string& where)
{
  const std::size_t a = line.find('"');
  const std::size_t b = a == std::string::npos ? a : line.find('"', a + 1);
  if (b == std::string::npos) throw std::runtime_error(where + ": a quoted text expected");
  return line.substr(a + 1, b - a - 1);
}

inline Bytes Bitmap(const std::vector<std::string>& rows, const std::vector<std::uint32_t>& colours, bool icon)
{
  const auto width = static_cast<std::uint32_t>(rows.front().size());
  const auto height = static_cast<std::uint32_t>(rows.size());
  const std::uint32_t stride = (width + 3) / 4 * 4;
  const std::uint32_t maskStride = (width + 31) / 32 * 4;
  const auto transparent = [&](char c) { return colours[static_cast<std::uint8_t>(c)] == kTransparent; };
  Bytes b;
  Put32(b, kInfoHeader);
  Put32(b, width);
  Put32(b, icon ? 2 * height : height);
  b.push_back(1), b.push_back(0);  // planes
  b.push_back(8), b.push_back(0);  // bits per pixel
  Put32(b, 0);                     // no compression
  Put32(b, (stride + (icon ? maskStride : 0)) * height);
  Put32(b, kPixelsPerMetre);
  Put32(b, kPixelsPerMetre);
  Put32(b, kColours);
  Put32(b, 0);
  for (std::uint32_t c : colours) Put32(b, c);  // 0x00RRGGBB is blue, green, red, 0 in memory
  for (std::uint32_t r = height; r-- > 0;) {
    // Colour 0 is black in every table: no character names it.
    for (char c : rows[r]) b.push_back(icon && transparent(c) ? 0 : static_cast<std::uint8_t>(c));
    for (std::uint32_t x = width; x < stride; ++x) b.push_back(0);
  }
  if (!icon) return b;
  for (std::uint32_t r = height; r-- > 0;) {
    Bytes row(maskStride, 0);
    for (std::uint32_t x = 0; x < width; ++x) {
      if (transparent(rows[r][x])) row[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

}  // namespace detail

// Reads a picture source into Pictures(); throws with the line of the fault.
inline void Load(const std::string& text, const std::string& file)
{
  std::map<std::string, std::vector<std::uint32_t>> tables;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto where = [&] { return file + ":" + std::to_string(number); };
  while (std::getline(in, line)) {
    ++number;
    line = detail::Trim(line);
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    std::istringstream words(line);
    std::string keyword, name, table;
    words >> keyword >> name >> table;
    if (keyword == "COLORS" && !name.empty()) {
      std::vector<std::uint32_t>& colours = tables[name];
      colours.assign(kColours, 0);
      while (std::getline(in, line) && detail::Trim(line) != "END") {
        ++number;
        const std::string c = detail::Quoted(line, where());
        if (c.size() != 1) throw std::runtime_error(where() + ": a colour is named by one character");
        const std::size_t at = line.find("0x", line.rfind('"'));
        if (at == std::string::npos) throw std::runtime_error(where() + ": a colour 0xRRGGBB expected");
        colours[static_cast<std::uint8_t>(c[0])] = static_cast<std::uint32_t>(std::stoul(line.substr(at), nullptr, 16));
      }
      ++number;
    } else if ((keyword == "PICTURE" || keyword == "ICON") && !name.empty()) {
      const bool icon = keyword == "ICON";
      const std::size_t maxSide = icon ? kMaxIconSide : kMaxSide;
      const auto found = tables.find(table);
      if (found == tables.end()) throw std::runtime_error(where() + ": unknown colour table \"" + table + "\"");
      const std::string start = where();
      std::vector<std::string> rows;
      while (std::getline(in, line) && detail::Trim(line) != "END") {
        ++number;
        rows.push_back(detail::Quoted(line, where()));
        if (rows.back().empty() || rows.back().size() != rows.front().size() || rows.back().size() > maxSide) {
          throw std::runtime_error(where() + ": rows of one width (1-" + std::to_string(maxSide) + ") expected");
        }
      }
      ++number;
      if (rows.empty() || rows.size() > maxSide) {
        throw std::runtime_error(start + ": a picture of 1-" + std::to_string(maxSide) + " rows expected");
      }
      Pictures()[name] = detail::Bitmap(rows, found->second, icon);
    } else {
      throw std::runtime_error(where() + ": COLORS <table>, PICTURE <name> <table> or ICON <name> <table> expected");
    }
  }
}

// The bitmap of a named picture; throws for a name the source does not have.
inline const Bytes& Find(const std::string& name)
{
  const auto found = Pictures().find(name);
  if (found == Pictures().end()) throw std::runtime_error("no picture \"" + name + "\" in the picture source");
  return found->second;
}

}  // namespace mdbpic
